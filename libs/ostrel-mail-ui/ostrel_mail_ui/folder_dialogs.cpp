#include "ostrel_mail_ui/folder_dialogs.hpp"

#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_ui/confirm_dialog/confirm_dialog.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <utility>

namespace ostrel_mail_ui::folder_dialogs {

namespace {

namespace text = ostrel_core::text;
namespace w = ui_kit::widgets;
using ostrel_i18n::tr;
using ostrel_i18n::tr_args;

bool forbidden(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == U'/' || c == U'\\';
}

} // namespace

w::Dialog* make_dialog(const w::WindowHandle& window, const std::string& title,
                       const std::string& confirm_label) {
    w::Window* win = window.window();
    if (!win)
        return nullptr;
    auto* dialog = new w::Dialog(win->root());
    dialog->set_title(title);
    dialog->set_texts({confirm_label, tr("mail-compose-cancel")});
    ostrel_ui::confirm_dialog::delete_when_closed(dialog);
    return dialog;
}

std::string_view name_error_key(FolderNameError error) {
    switch (error) {
    case FolderNameError::Empty:
        return "mail-folder-name-empty";
    case FolderNameError::TooLong:
        return "mail-folder-name-too-long";
    case FolderNameError::Forbidden:
        return "mail-folder-name-forbidden";
    case FolderNameError::Exists:
        break;
    }
    return "mail-folder-name-exists";
}

std::string name_error_text(FolderNameError error) {
    return tr(name_error_key(error));
}

std::expected<std::string, FolderNameError>
validate_folder_name(std::string_view input, std::span<const std::string> sibling_names) {
    if (!text::is_valid_utf8(input))
        return std::unexpected(FolderNameError::Forbidden);
    const std::string_view name = text::trim(input);
    if (name.empty())
        return std::unexpected(FolderNameError::Empty);
    std::size_t count = 0;
    bool refused = false;
    for (std::size_t i = 0; i < name.size();) {
        const char32_t c = text::next_char(name, i);
        refused = refused || forbidden(c);
        ++count;
    }
    if (count > max_folder_name_length)
        return std::unexpected(FolderNameError::TooLong);
    if (refused)
        return std::unexpected(FolderNameError::Forbidden);
    const std::string lower = text::to_lower(name);
    for (const std::string& sibling : sibling_names)
        if (text::to_lower(sibling) == lower)
            return std::unexpected(FolderNameError::Exists);
    return std::string(name);
}

std::vector<std::string> sibling_names(std::span<const Folder> folders, const AccountId& account,
                                       const std::optional<FolderId>& parent,
                                       const std::optional<FolderId>& except) {
    std::vector<std::string> out;
    for (const Folder& f : folders)
        if (f.account == account && f.parent == parent && f.id != except)
            out.push_back(f.name);
    return out;
}

NameDialog new_folder_request(const source::MailSource& source, const AccountId& account,
                              const std::optional<FolderId>& parent) {
    return {tr("mail-folder-new-title"), tr("mail-folder-create"), "",
            sibling_names(source.folders(account), account, parent),
            name_action::Create{account, parent}};
}

std::optional<NameDialog> rename_folder_request(const source::MailSource& source,
                                                const FolderId& folder) {
    const std::optional<Folder> f = source.folder(folder);
    if (!f)
        return std::nullopt;
    return NameDialog{tr("mail-folder-rename-title"), tr("mail-folder-rename-confirm"), f->name,
                      sibling_names(source.folders(f->account), f->account, f->parent, f->id),
                      name_action::Rename{f->id}};
}

std::optional<ConfirmDialog> delete_folder_request(const source::MailSource& source,
                                                   const FolderId& folder) {
    const std::optional<Folder> f = source.folder(folder);
    if (!f)
        return std::nullopt;
    return ConfirmDialog{tr("mail-folder-delete-title"),
                         tr_args("mail-folder-delete-question",
                                 {{"folder", module::folder_display_name(f->role, f->name)}}),
                         tr("mail-folder-delete-confirm")};
}

std::optional<ConfirmDialog> empty_folder_request(const source::MailSource& source,
                                                  const FolderId& folder) {
    const std::optional<Folder> f = source.folder(folder);
    if (!f)
        return std::nullopt;
    return ConfirmDialog{
        tr("mail-folder-empty-title"),
        texts::empty_question_text(module::folder_display_name(f->role, f->name), f->total),
        tr("mail-folder-empty-confirm")};
}

ui_kit::Handle<NameField> NameField::create(ui_kit::App& app, std::string initial_name) {
    w::TextInputState input;
    input.text = std::move(initial_name);
    input.placeholder = tr("mail-folder-name-placeholder");
    return ui_kit::Handle<NameField>::create_in(
        app, NameField{ui_kit::Handle<w::TextInputState>::create_in(app, std::move(input)), {}});
}

std::expected<std::string, FolderNameError>
NameField::confirm(std::span<const std::string> siblings, ui_kit::UpdateContext<NameField>& ctx) {
    auto name = validate_folder_name(input.read().text, siblings);
    std::optional<FolderNameError> now;
    if (!name)
        now = name.error();
    if (now != error) {
        error = now;
        ctx.notify();
    }
    return name;
}

NameFieldView::NameFieldView(ui_kit::Handle<NameField> field, QWidget* parent)
    : QWidget(parent), field_(std::move(field)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    input_ = new w::TextInput(field_.read().input, this);
    input_->setObjectName(QString::fromStdString(ui_kit::ElementId("folder-name-input").str()));
    error_ = w::plain(new QLabel(this));
    error_->setObjectName(QString::fromStdString(ui_kit::ElementId("folder-name-error").str()));
    error_->setWordWrap(true);
    column->addWidget(input_);
    column->addWidget(error_);
    changed_ = ui_kit::observe(field_, [this] { sync(); });
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { sync(); });
    sync();
}

void NameFieldView::sync() {
    const std::optional<FolderNameError>& error = field_.read().error;
    error_->setVisible(error.has_value());
    error_->setText(error ? QString::fromStdString(name_error_text(*error)) : QString());
    const ui_kit::Rgba c = ui_kit::App::current().theme().color("danger.background");
    QPalette palette = error_->palette();
    palette.setColor(QPalette::WindowText, QColor(c.r, c.g, c.b, c.a));
    error_->setPalette(palette);
}

w::Dialog* open_name_dialog(NameDialog request, const w::WindowHandle& window,
                            NameConfirmed confirmed) {
    w::Dialog* dialog = make_dialog(window, request.title, request.confirm_label);
    if (!dialog)
        return nullptr;
    auto field = NameField::create(ui_kit::App::current(), request.initial_name);
    auto* view = new NameFieldView(field);
    dialog->set_content(view);
    // Kept by the dialog's handlers: the siblings as they were when it opened.
    auto shared = std::make_shared<NameDialog>(std::move(request));
    auto accepted = std::make_shared<std::optional<std::string>>();
    dialog->on_ok([field, shared, accepted] {
        auto name = field.update([&](NameField& f, ui_kit::UpdateContext<NameField>& ctx) {
            return f.confirm(shared->sibling_names, ctx);
        });
        if (!name)
            return false;
        *accepted = std::move(*name);
        return true;
    });
    dialog->open([shared, accepted, confirmed = std::move(confirmed)] {
        if (*accepted && confirmed)
            confirmed(shared->action, **accepted);
    });
    // Once, on the first frame; after that the focus stays where the user puts it, also when a
    // refused name keeps the dialog open.
    QPointer<w::TextInput> input = view->input();
    QPointer<w::Dialog> guard = dialog;
    (void)window.on_next_frame([input, guard] {
        if (input && guard && guard->is_open())
            input->setFocus(Qt::OtherFocusReason);
    });
    return dialog;
}

w::Dialog* open_confirm_dialog(const ConfirmDialog& request, const w::WindowHandle& window,
                               std::function<void()> action) {
    w::Dialog* dialog = make_dialog(window, request.title, request.confirm_label);
    if (!dialog)
        return nullptr;
    auto* message = w::plain(new QLabel(QString::fromStdString(request.message)));
    message->setObjectName(
        QString::fromStdString(ui_kit::ElementId("folder-confirm-message").str()));
    message->setWordWrap(true);
    dialog->set_content(message);
    dialog->open([action = std::move(action)] {
        if (action)
            action();
    });
    return dialog;
}

} // namespace ostrel_mail_ui::folder_dialogs
