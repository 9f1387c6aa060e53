#pragma once

// The folder dialogs: the rule for folder names, the name field shown in the new-folder and
// rename dialogs, and the two kinds of dialog on the kit's `Dialog` (a name, or a yes/no
// question). What each dialog asks is built from the source by the request functions; what a
// confirmed dialog does is the caller's (see folder_operations.hpp). Main thread only.

#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <span>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>
#include <vector>

class QLabel;

namespace ui_kit::widgets {
class Dialog;
}

namespace ostrel_mail_ui::folder_dialogs {

using ostrel_core::store::Folder;
using source::AccountId;
using source::FolderId;

enum class FolderNameError : std::uint8_t { Empty, TooLong, Forbidden, Exists };

// Characters (scalar values) a name may hold after trimming.
inline constexpr std::size_t max_folder_name_length = 120;

// "mail-folder-name-empty", "-too-long", "-forbidden", "-exists".
std::string_view name_error_key(FolderNameError error);
// The text shown under the input, in the current language.
std::string name_error_text(FolderNameError error);

// The name without surrounding Unicode white space, or why it is refused: nothing left, more
// than 120 characters, a control character, "/" or "\" (text that is not UTF-8 counts as
// forbidden), or the same full lower-case form as a sibling's name.
std::expected<std::string, FolderNameError>
validate_folder_name(std::string_view text, std::span<const std::string> sibling_names);

// The names of `folders` under `parent` (both absent, or the same id) in `account`, source
// order, `except` left out.
std::vector<std::string> sibling_names(std::span<const Folder> folders, const AccountId& account,
                                       const std::optional<FolderId>& parent,
                                       const std::optional<FolderId>& except = {});

namespace name_action {
struct Create {
    AccountId account;
    std::optional<FolderId> parent;
    bool operator==(const Create&) const = default;
};
struct Rename {
    FolderId folder;
    bool operator==(const Rename&) const = default;
};
} // namespace name_action
// What a confirmed name is used for.
using NameAction = std::variant<name_action::Create, name_action::Rename>;

// The request that opens a name dialog.
struct NameDialog {
    std::string title;
    std::string confirm_label;
    std::string initial_name;
    std::vector<std::string> sibling_names; // taken once, when the dialog opens
    NameAction action;
    bool operator==(const NameDialog&) const = default;
};

// The texts of a yes/no question.
struct ConfirmDialog {
    std::string title;
    std::string message;
    std::string confirm_label;
    bool operator==(const ConfirmDialog&) const = default;
};

// "New folder" in `account` under `parent`: empty name, the siblings at that place.
NameDialog new_folder_request(const source::MailSource& source, const AccountId& account,
                              const std::optional<FolderId>& parent);
// "Rename folder" with the folder's stored name; the folder is not its own sibling. None when
// the source does not know the folder.
std::optional<NameDialog> rename_folder_request(const source::MailSource& source,
                                                const FolderId& folder);
// The delete question, naming the folder by its display name; none for an unknown folder.
std::optional<ConfirmDialog> delete_folder_request(const source::MailSource& source,
                                                   const FolderId& folder);
// The empty question with the folder's display name and total count; none for an unknown
// folder.
std::optional<ConfirmDialog> empty_folder_request(const source::MailSource& source,
                                                  const FolderId& folder);

// The entity inside a name dialog: the input and the reason of the last refused confirmation.
struct NameField {
    ui_kit::Handle<ui_kit::widgets::TextInputState> input;
    std::optional<FolderNameError> error;

    // A field whose input holds `initial_name`, with the placeholder "Folder name".
    static ui_kit::Handle<NameField> create(ui_kit::App& app, std::string initial_name);

    // Validates the input's text against `siblings`; a refusal is kept in `error`, an accepted
    // name clears it.
    std::expected<std::string, FolderNameError> confirm(std::span<const std::string> siblings,
                                                        ui_kit::UpdateContext<NameField>& ctx);
};

// The input and, while the field holds an error, its text below it in the theme's danger
// colour.
class NameFieldView final : public QWidget {
    Q_OBJECT
public:
    explicit NameFieldView(ui_kit::Handle<NameField> field, QWidget* parent = nullptr);

    ui_kit::widgets::TextInput* input() const { return input_; }
    QLabel* error_label() const { return error_; }

private:
    void sync();

    ui_kit::Handle<NameField> field_;
    ui_kit::widgets::TextInput* input_;
    QLabel* error_;
    ui_kit::Subscription changed_;
    ui_kit::Subscription theme_;
};

// Called with the action and the validated name once a name dialog is confirmed.
using NameConfirmed = std::function<void(const NameAction& action, const std::string& name)>;

// A dialog in the window's root with the title and the OK label (Cancel "mail-compose-cancel"),
// deleted once it closes; nullptr when the window is gone.
ui_kit::widgets::Dialog* make_dialog(const ui_kit::widgets::WindowHandle& window,
                                     const std::string& title, const std::string& confirm_label);

// Opens the name dialog in the window: OK validates the input against the siblings and either
// shows the reason and stays open, or closes and hands the name on. The focus moves to the input
// once, on the dialog's first frame. The dialog belongs to the window and goes once closed;
// nullptr when the window is gone.
ui_kit::widgets::Dialog* open_name_dialog(NameDialog request,
                                          const ui_kit::widgets::WindowHandle& window,
                                          NameConfirmed confirmed);

// Opens a yes/no question in the window; OK closes it and runs `action`. Same lifetime as the
// name dialog.
ui_kit::widgets::Dialog* open_confirm_dialog(const ConfirmDialog& request,
                                             const ui_kit::widgets::WindowHandle& window,
                                             std::function<void()> action);

} // namespace ostrel_mail_ui::folder_dialogs
