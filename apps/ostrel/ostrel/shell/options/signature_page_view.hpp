// The signatures section as the user sees it: the account select (with more than one account)
// and the two default selects (once the account has a signature) as rows, then the page below
// them: the signatures with their marks, the formatting ribbon and the editor of the selected
// one, "New signature", its name and its delete button; without signatures the sentence that
// says so, "Use template" and "New signature". The widgets are kept from one render to the next,
// so the editor and the name field keep their focus and what is typed into them.
#pragma once

#include "ostrel/shell/options/signature_page.hpp"

#include <QObject>
#include <QPointer>
#include <ui_kit/entity.hpp>

class QLabel;
class QWidget;

namespace ostrel_ui::settings_view {
struct SettingsSection;
}
namespace ostrel_ui::managed_list {
class ManagedListWidget;
}
namespace ostrel_ui::ribbon {
class RibbonWidget;
}
namespace ostrel_ui::form_field {
class FormFieldWidget;
}
namespace rich_text::editor {
class RichTextEditorView;
}
namespace ui_kit::widgets {
class Button;
class Dialog;
class TextInput;
} // namespace ui_kit::widgets

namespace ostrel::shell::options::signatures {

class SignatureRows final : public QObject {
public:
    explicit SignatureRows(ui_kit::Handle<SignaturePage> page, QObject* parent = nullptr);
    // An open prompt lives in the window's root; it goes with the rows.
    ~SignatureRows() override;

    // Appends the rows and the page for the account shown.
    void fill(ostrel_ui::settings_view::SettingsSection& section);
    // Closes an open deletion prompt without deleting.
    void cancel_prompt();

    const ui_kit::Handle<SignaturePage>& page() const { return page_; }
    ui_kit::widgets::Dialog* prompt() const { return prompt_.data(); }

private:
    QWidget* page_widget(const Settings& settings);
    void build();
    void apply_ribbon();
    void create(bool from_template);
    void ask_delete();

    ui_kit::Handle<SignaturePage> page_;
    QPointer<ui_kit::widgets::Button> account_;
    QPointer<ui_kit::widgets::Button> default_new_;
    QPointer<ui_kit::widgets::Button> default_reply_;
    QPointer<QWidget> column_;
    bool handed_out_ = false;
    QLabel* note_ = nullptr;
    QWidget* empty_buttons_ = nullptr;
    ui_kit::widgets::Button* template_ = nullptr;
    QLabel* list_heading_ = nullptr;
    ostrel_ui::managed_list::ManagedListWidget* list_ = nullptr;
    QWidget* ribbon_box_ = nullptr;
    ostrel_ui::ribbon::RibbonWidget* ribbon_ = nullptr;
    ostrel_ui::form_field::FormFieldWidget* editor_field_ = nullptr;
    QWidget* editor_frame_ = nullptr;
    rich_text::editor::RichTextEditorView* editor_ = nullptr;
    QWidget* new_row_ = nullptr;
    ui_kit::widgets::Button* new_ = nullptr;
    ostrel_ui::form_field::FormFieldWidget* name_field_ = nullptr;
    ui_kit::widgets::TextInput* name_ = nullptr;
    QWidget* delete_row_ = nullptr;
    ui_kit::widgets::Button* delete_ = nullptr;
    QPointer<ui_kit::widgets::Dialog> prompt_;
    ui_kit::Subscription editor_events_;
    ui_kit::Subscription theme_;
};

} // namespace ostrel::shell::options::signatures
