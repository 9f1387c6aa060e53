#pragma once

// The contact editor: the modal dialog in which a contact is created in an address book or an
// existing one is changed. The entity holds one text input per field and per row (rows keep an
// id of their own, so their controls stay theirs when rows above go), the problems found at the
// last save, the duplicate warning and the store's error; saving reads the form back, checks the
// birthday, normalizes and validates with the contacts library's one implementation, looks for
// other contacts with the same address unless the user said "Save anyway", and creates or
// updates through the store. A successful save is an event; whoever opened the editor closes
// it. Main thread only.

#include "ostrel_people_ui/editor_rows.hpp"
#include "ostrel_people_ui/people_module.hpp"

#include <QPointer>
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/view.hpp>
#include <variant>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace ui_kit::widgets {
class Button;
class Dialog;
} // namespace ui_kit::widgets
namespace ostrel_ui::form_field {
class FormFieldWidget;
}

namespace ostrel_people_ui::editor {

using module::ContactEntry;
using module::EditTarget;
using module::PeopleSettings;
using ostrel_jmap_contacts::fields::AddressKind;
using ostrel_jmap_contacts::fields::Contact;
using ostrel_jmap_contacts::fields::ContactProblem;
using ostrel_jmap_contacts::fields::EmailKind;
using ostrel_jmap_contacts::fields::NameOrder;
using ostrel_jmap_contacts::fields::PhoneKind;
using ostrel_jmap_contacts::state::ContactStore;
using ostrel_jmap_contacts::state::ContactStoreError;
using Input = ui_kit::Handle<ui_kit::widgets::TextInputState>;
using StorePtr = std::shared_ptr<ContactStore>;

enum class KeyTag : std::uint8_t {
    Prefix,
    Given,
    Family,
    Suffix,
    Company,
    JobTitle,
    Department,
    Email, // the rows from here to Country carry their index
    Phone,
    Street,
    PostalCode,
    City,
    Region,
    Country,
    Birthday,
    Categories,
    Note,
};

// One input of the form; row keys name the row by its index in its list.
struct FieldKey {
    KeyTag tag = KeyTag::Given;
    std::size_t index = 0;

    bool is_row() const { return tag >= KeyTag::Email && tag <= KeyTag::Country; }
    friend bool operator==(const FieldKey& a, const FieldKey& b) {
        return a.tag == b.tag && (!a.is_row() || a.index == b.index);
    }
};

enum class ProblemKind : std::uint8_t { Identity, Email, Date };
struct FieldProblem {
    FieldKey key;
    ProblemKind kind = ProblemKind::Identity;
    friend bool operator==(const FieldProblem&, const FieldProblem&) = default;
};

// The form as typed, untrimmed.
struct FormEmail {
    std::string address;
    EmailKind kind = EmailKind::Work;
    friend bool operator==(const FormEmail&, const FormEmail&) = default;
};
struct FormPhone {
    std::string number;
    PhoneKind kind = PhoneKind::Mobile;
    friend bool operator==(const FormPhone&, const FormPhone&) = default;
};
struct FormAddress {
    std::array<std::string, 5> parts; // street, postal code, city, region, country
    AddressKind kind = AddressKind::Work;
    friend bool operator==(const FormAddress&, const FormAddress&) = default;
};
struct ContactFormValues {
    std::string prefix, given, family, suffix, company, job_title, department;
    std::vector<FormEmail> emails;
    std::vector<FormPhone> phones;
    std::vector<FormAddress> addresses;
    std::string birthday;
    std::string categories;
    std::string note;
    std::optional<NameOrder> name_order; // none: as in settings
    friend bool operator==(const ContactFormValues&, const ContactFormValues&) = default;
};

// An empty row in each list that has none; the birthday in the user's date format; categories
// joined with ", "; a known country code as the country's name.
ContactFormValues form_values_from_fields(const Contact& fields, const PeopleSettings& settings);

// Per e-mail row, the index of its entry in the record, none for a blank row.
using EmailMapping = std::vector<std::optional<std::size_t>>;
struct FormRecord {
    Contact fields; // normalized
    EmailMapping mapping;
};
// The record of the form, or the one birthday problem; the favourite comes from `initial`.
std::variant<FormRecord, std::vector<FieldProblem>>
fields_from_form_values(const ContactFormValues& values, const Contact& initial,
                        const PeopleSettings& settings);

// Only a text with exactly three runs of digits is read, in the locale's order.
std::optional<ostrel_jmap_contacts::fields::Birthday>
parse_birthday(std::string_view text, const PeopleSettings& settings);

struct SaveError {
    struct Store {
        ContactStoreError error;
    };
    struct Invalid {
        std::vector<ContactProblem> problems;
    };
    struct Duplicates {
        std::vector<ContactEntry> contacts;
    };
    std::variant<Store, Invalid, Duplicates> value;
};
std::expected<ContactEntry, SaveError> save_contact(ContactStore& store, const EditTarget& target,
                                                    const Contact& fields, bool force);

std::string problem_text(ProblemKind kind, const std::string& example_date);
std::string duplicate_text(const std::vector<std::string>& names);
// The fields area's height limit for a window this high.
int fields_max_height(int viewport_height);

struct EditorEvent {
    struct Saved {
        ContactEntry contact;
        friend bool operator==(const Saved&, const Saved&) = default;
    };
    std::variant<Saved> value;
    friend bool operator==(const EditorEvent&, const EditorEvent&) = default;
};

// The view moves the keyboard focus into this input once it is drawn.
struct FocusInput {
    Input input;
};

struct EmailRow {
    Input input;
    std::uint64_t id = 0;
    EmailKind kind = EmailKind::Work;
    ui_kit::Subscription changed;
};
struct PhoneRow {
    Input input;
    std::uint64_t id = 0;
    PhoneKind kind = PhoneKind::Mobile;
    ui_kit::Subscription changed;
};
struct AddressRow {
    std::array<Input, 5> inputs; // street, postal code, city, region, country
    std::uint64_t id = 0;
    AddressKind kind = AddressKind::Work;
    std::vector<ui_kit::Subscription> changed;
};

// Where a change of a subscribed input comes from.
namespace origin {
struct Field {
    FieldKey key;
};
struct Email {
    std::uint64_t id;
};
struct Phone {
    std::uint64_t id;
};
struct Address {
    std::uint64_t id;
    std::size_t part;
};
} // namespace origin
using InputOrigin = std::variant<origin::Field, origin::Email, origin::Phone, origin::Address>;

class ContactEditor {
public:
    using Ctx = ui_kit::UpdateContext<ContactEditor>;

    // The entity with its inputs and rows, without a dialog.
    static ui_kit::Handle<ContactEditor> create(ui_kit::App& app, StorePtr store,
                                                PeopleSettings settings, EditTarget target,
                                                Contact fields);

    struct Opened {
        ui_kit::Handle<ContactEditor> editor;
        QPointer<ui_kit::widgets::Dialog> dialog;
    };
    // The editor in a modal dialog of `anchor`'s window; none when `anchor` lies in no window.
    // The dialog deletes itself once closed.
    static std::optional<Opened> open(QWidget* anchor, StorePtr store, PeopleSettings settings,
                                      EditTarget target, Contact fields);

    ContactEditor(StorePtr store, PeopleSettings settings, EditTarget target, Contact fields);

    std::string title() const;
    void save(Ctx& ctx);

    void add_email_row(Ctx& ctx);
    void add_phone_row(Ctx& ctx);
    void add_address_row(Ctx& ctx);
    void remove_email_row(std::uint64_t id, Ctx& ctx);
    void remove_phone_row(std::uint64_t id, Ctx& ctx);
    void remove_address_row(std::uint64_t id, Ctx& ctx);
    void set_email_kind(std::uint64_t id, EmailKind kind, Ctx& ctx);
    void set_phone_kind(std::uint64_t id, PhoneKind kind, Ctx& ctx);
    void set_address_kind(std::uint64_t id, AddressKind kind, Ctx& ctx);
    void set_name_order(std::optional<NameOrder> order, Ctx& ctx);
    void on_input_changed(const InputOrigin& origin, Ctx& ctx);
    // Focus to the first problem's input, then the list replaces the problems.
    void show_problems(std::vector<FieldProblem> problems, Ctx& ctx);

    std::string field_label(FieldKey key) const;
    std::optional<Input> find_input(FieldKey key) const;
    std::optional<std::string> field_problem_text(FieldKey key) const;
    ContactFormValues form_values() const;

    const EditTarget& target() const { return target_; }
    const PeopleSettings& settings() const { return settings_; }
    const std::vector<std::pair<FieldKey, Input>>& fields() const { return fields_; }
    const std::vector<EmailRow>& email_rows() const { return email_rows_; }
    const std::vector<PhoneRow>& phone_rows() const { return phone_rows_; }
    const std::vector<AddressRow>& address_rows() const { return address_rows_; }
    const std::vector<FieldProblem>& problems() const { return problems_; }
    const std::optional<std::vector<std::string>>& duplicates() const { return duplicates_; }
    const std::optional<std::string>& error() const { return error_; }
    const Input& categories() const { return categories_; }
    const Input& note() const { return note_; }
    std::optional<NameOrder> name_order() const { return name_order_; }
    const std::string& example_date() const { return example_date_; }

private:
    Input new_text_input(std::string text, std::string placeholder, InputOrigin origin);
    Input push_email_row(std::string address, EmailKind kind);
    Input push_phone_row(std::string number, PhoneKind kind);
    Input push_address_row(const FormAddress& address);
    void focus(const Input& input, Ctx& ctx);
    ui_kit::Subscription take_pending();

    ui_kit::Weak<ContactEditor> self_;
    // The subscriptions of a row's inputs until the row takes them.
    std::vector<ui_kit::Subscription> pending_;
    EditTarget target_;
    PeopleSettings settings_;
    Contact initial_fields_;
    std::vector<std::pair<FieldKey, Input>> fields_;
    std::vector<ui_kit::Subscription> field_changes_;
    std::vector<EmailRow> email_rows_;
    std::vector<PhoneRow> phone_rows_;
    std::vector<AddressRow> address_rows_;
    std::vector<FieldProblem> problems_;
    std::optional<std::vector<std::string>> duplicates_;
    std::optional<std::string> error_;
    StorePtr store_;
    Input categories_;
    Input note_;
    std::uint64_t next_row_id_ = 0;
    std::optional<NameOrder> name_order_;
    std::string example_date_;
};

// The dialog body: notices, the scrolling fields "contact-editor-fields" and, handed to the
// dialog, the footer with Cancel and Save.
class ContactEditorView final : public ui_kit::widgets::View<ContactEditor> {
public:
    explicit ContactEditorView(const ui_kit::Handle<ContactEditor>& editor,
                               QWidget* parent = nullptr);
    ~ContactEditorView() override;

    QWidget* footer() const { return footer_; }
    QScrollArea* fields_area() const { return scroll_; }
    ui_kit::widgets::Button* save_button() const { return save_; }
    ui_kit::widgets::Button* cancel_button() const { return cancel_; }
    // Brings the widgets to the entity now instead of on the next turn.
    void sync_now() { sync(); }

protected:
    void sync() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Parts;
    void sync_rows(const ContactEditor& e);
    void fit_height();

    std::unique_ptr<Parts> parts_;
    QScrollArea* scroll_ = nullptr;
    QPointer<QWidget> footer_;
    ui_kit::widgets::Button* cancel_ = nullptr;
    ui_kit::widgets::Button* save_ = nullptr;
    QPointer<QWidget> watched_window_;
};

} // namespace ostrel_people_ui::editor
