#pragma once

// The contact editor's repeated rows and its small rules: the kinds of e-mail addresses, phone
// numbers and postal addresses with their long labels (naming the row) and short labels (on the
// kind select), the kind a new row gets, the kind select with its menu, the name-order menu, and
// the retained widgets of one e-mail or phone row and of one address box. The widgets know no
// editor: their owner hands them the texts and what a click does. Main thread only.

#include <QFrame>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <ostrel_jmap_contacts/fields.hpp>
#include <span>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <vector>

class QLabel;

namespace ui_kit::widgets {
class Button;
class Icon;
class Menu;
class TextInput;
} // namespace ui_kit::widgets
namespace ostrel_ui::form_field {
class FormFieldWidget;
}

namespace ostrel_people_ui::editor_rows {

using ostrel_jmap_contacts::fields::AddressKind;
using ostrel_jmap_contacts::fields::EmailKind;
using ostrel_jmap_contacts::fields::NameOrder;
using ostrel_jmap_contacts::fields::PhoneKind;

inline constexpr std::array<EmailKind, 3> kEmailKinds = {EmailKind::Work, EmailKind::Private,
                                                         EmailKind::Other};
inline constexpr std::array<PhoneKind, 5> kPhoneKinds = {
    PhoneKind::Mobile, PhoneKind::Work, PhoneKind::Home, PhoneKind::Fax, PhoneKind::Other};
inline constexpr std::array<AddressKind, 3> kAddressKinds = {AddressKind::Work, AddressKind::Home,
                                                             AddressKind::Other};

// Message keys of the long labels ("Work email", "Home phone", "Work address").
std::string_view long_label_key(EmailKind kind);
std::string_view long_label_key(PhoneKind kind);
std::string_view long_label_key(AddressKind kind);
// Message keys of the short labels shown on the select ("Work", "Home", "Mobile" …).
std::string_view kind_label_key(EmailKind kind);
std::string_view kind_label_key(AddressKind kind);
std::string_view phone_kind_label_key(PhoneKind kind);

// The translated labels.
template <class Kind> std::string long_label(Kind kind);
std::string kind_label(EmailKind kind);
std::string kind_label(AddressKind kind);
std::string phone_kind_label(PhoneKind kind);

// The first kind of `list` that no row has; the last of `list` when every one is taken.
template <class Kind> Kind next_kind(std::span<const Kind> list, std::span<const Kind> used) {
    for (const Kind kind : list) {
        bool taken = false;
        for (const Kind u : used)
            taken = taken || u == kind;
        if (!taken)
            return kind;
    }
    return list.back();
}

// One entry per kind of the list, in list order, the current one checked; `choose` runs with
// the chosen kind.
struct KindChoice {
    std::string label;
    bool checked = false;
};
template <class Kind>
void kind_menu(ui_kit::widgets::Menu& menu, std::span<const Kind> list, Kind current,
               const std::function<std::string(Kind)>& label,
               const std::function<void(Kind)>& choose);

// The three name orders of the select: "as in settings" (no order of its own), given name
// first, family name first; the current one checked.
void name_order_menu(ui_kit::widgets::Menu& menu, std::optional<NameOrder> current,
                     const std::function<void(std::optional<NameOrder>)>& choose);
// The select's label for the current choice.
std::string name_order_label(std::optional<NameOrder> order);

// A drop-down button, 160 × 32 px, neither growing nor shrinking, tooltip "Type"; a click runs
// `open_menu`, which fills the menu anew each time.
class KindSelect final : public QWidget {
public:
    KindSelect(const std::string& element_id, std::function<void(ui_kit::widgets::Menu&)> fill,
               QWidget* parent = nullptr);
    void set_label(const std::string& label);
    ui_kit::widgets::Button* button() const { return button_; }

private:
    ui_kit::widgets::Button* button_;
    std::function<void(ui_kit::widgets::Menu&)> fill_;
};

// The 32 × 32 icon-only remove button; its tooltip names the row.
ui_kit::widgets::Button* remove_row_button(const std::string& element_id,
                                           std::function<void()> on_click,
                                           QWidget* parent = nullptr);
// "Remove …" with the row's long label.
std::string remove_row_text(std::string_view what);

// One e-mail or phone row: the kind select, the input taking the rest and the remove button on
// one line, and under it, when there is one, the problem line.
class ContactRow final : public QWidget {
public:
    ContactRow(KindSelect* select, ui_kit::widgets::TextInput* input,
               ui_kit::widgets::Button* remove, QWidget* parent = nullptr);
    // The select's label, the input's accessible name, the remove tooltip and the problem.
    void apply(const std::string& kind_label, const std::string& long_label,
               const std::optional<std::string>& problem);

    KindSelect* select() const { return select_; }
    ui_kit::widgets::TextInput* input() const { return input_; }
    ui_kit::widgets::Button* remove() const { return remove_; }
    QWidget* problem_line() const { return problem_; }

private:
    KindSelect* select_;
    ui_kit::widgets::TextInput* input_;
    ui_kit::widgets::Button* remove_;
    QWidget* problem_;
    QLabel* problem_text_;
    ui_kit::Subscription theme_;
};

// One postal address in a bordered box: the select at the start and the remove button at the
// end of its header, then street; postal code (128 px) and city; region and country.
class AddressBox final : public QFrame {
public:
    // `fields` in the order street, postal code, city, region, country.
    AddressBox(KindSelect* select, ui_kit::widgets::Button* remove,
               std::array<ostrel_ui::form_field::FormFieldWidget*, 5> fields,
               QWidget* parent = nullptr);
    void apply(const std::string& kind_label, const std::string& long_label);

    KindSelect* select() const { return select_; }
    ui_kit::widgets::Button* remove() const { return remove_; }
    ostrel_ui::form_field::FormFieldWidget* field(std::size_t part) const { return fields_[part]; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KindSelect* select_;
    ui_kit::widgets::Button* remove_;
    std::array<ostrel_ui::form_field::FormFieldWidget*, 5> fields_;
    ui_kit::Subscription theme_;
};

} // namespace ostrel_people_ui::editor_rows
