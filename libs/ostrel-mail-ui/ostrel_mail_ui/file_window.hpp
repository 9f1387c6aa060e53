#pragma once

// Saved messages (.eml, Outlook .msg) in windows of their own: read off the main thread, loaded
// into an in-memory store, and shown by a mail module of the window's own through the same
// reading pane as the main window, with "Back" to an enclosing message and "Save as .eml …".

#include <QWidget>
#include <expected>
#include <filesystem>
#include <memory>
#include <ostrel_mail_ui/file_bytes.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mailfile/lib.hpp>
#include <string>
#include <string_view>
#include <ui_kit/widgets/view.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>
#include <vector>

namespace ostrel_ui::notice_bar {
class NoticeBarWidget;
}
namespace ui_kit::widgets {
class Button;
}

namespace ostrel_mail_ui::reading {
class ReadingPane;
}

namespace ostrel_mail_ui::file_window {

using ui_kit::widgets::WindowHandle;

// 150 MiB a file, depth 8, 200 messages, 400 MiB decoded, 8 MiB of text.
using MessageFileLimits = ostrel_mailfile::ReadLimits;

// The file could not be read from disk.
struct Unreadable {
    bool operator==(const Unreadable&) const = default;
};
using OpenError = std::variant<ostrel_mailfile::ReadError, Unreadable>;
using SharedFile = std::shared_ptr<const ostrel_mailfile::ParsedFile>;
using ReadResult = std::expected<SharedFile, OpenError>;

// True for a name ending in ".eml" or ".msg", ASCII case ignored.
bool is_message_attachment(std::string_view name);

// The reason's text in the current language.
std::string open_error_text(const OpenError& error);

// The background job of a path: its size from the metadata (too large: not read), then the
// whole file read and parsed.
ReadResult read_path(const std::filesystem::path& path, const MessageFileLimits& limits);
ReadResult read_bytes(std::span<const std::byte> bytes, const MessageFileLimits& limits);

// "{subject} – Message", the file name standing in for a blank subject.
std::string window_title(std::string_view subject, std::string_view file_name);

// Each path read in a background job of its own; each result opens its window, or shows its
// error in `window`. Results for a module or window that is gone are dropped.
void open_message_files(const std::vector<std::filesystem::path>& paths, module::MailModule& module,
                        const WindowHandle& window, module::MailModule::Ctx& ctx);
// An attached message's bytes, parsed in the background and shown as `name`.
void open_attachment_bytes(std::string name, FileBytes bytes, module::MailModule& module,
                           const WindowHandle& window, module::MailModule::Ctx& ctx);
// The error notice "mail-file-open-failed", or a new window with the asking module's display
// settings, attachment policy and file opener.
void show_opened_file(module::MailModule& module, std::string_view file_name, ReadResult result,
                      const WindowHandle& window, module::MailModule::Ctx& ctx);

// The window's content: toolbar ("file-back" for an inner message, "file-save-eml"), the notice
// "file-notice", and the reading pane of its own module. Escape and Ctrl+W close the window;
// Ctrl+R, Ctrl+Shift+R and Ctrl+F answer the shown message as its reading pane's buttons do.
class FileWindow final : public ui_kit::widgets::View<module::MailModule> {
public:
    FileWindow(ui_kit::Handle<module::MailModule> module, std::string file_name, SharedFile file,
               QWidget* parent = nullptr);

    // The shown message's index in the file: the module's shown message, else the first.
    std::size_t current_index() const;
    // "Back": the enclosing message of the shown one.
    void back();
    // "Save as .eml …": the file's own bytes for the first message of an .eml, else the message
    // written anew; the module's save flow from there.
    void save_as_eml();

    const std::string& file_name() const { return file_name_; }
    const SharedFile& file() const { return file_; }
    reading::ReadingPane* reading_pane() const { return pane_; }

protected:
    void sync() override;

private:
    void install_keys(QWidget* content);

    std::string file_name_;
    SharedFile file_;
    std::string title_;
    ui_kit::widgets::Button* back_ = nullptr;
    ui_kit::widgets::Button* save_ = nullptr;
    ostrel_ui::notice_bar::NoticeBarWidget* notice_ = nullptr;
    // The notice's text as last applied; a change of language applies it again.
    std::string notice_text_;
    reading::ReadingPane* pane_ = nullptr;
};

// What the opening step prepared for a window.
struct FileWindowData {
    std::string file_name;
    SharedFile file;
    list::DisplaySettings display;
    ostrel_core::attachment_policy::AttachmentPolicy policy;
    module::FileOpener opener;
    // The main window's side of a reply, reply all or forward started in the file's window;
    // without it the file's window starts none.
    std::function<void(module::FileResponse)> respond;
};

// What the file's module hands to the main window for a response to `id`, a row of its list:
// the quote from the shown body, and for a forward the attachments written as files into a new
// batch of the compose hand-off directory, those that could not be read or written counted.
// None when `id` is no row.
std::optional<module::FileResponse>
file_response(const module::MailModule& file_module, const module::MessageId& id,
              module::ResponseKind kind, const std::optional<std::filesystem::path>& handoff_dir);

// A window of 980 × 760 centred on the screen: a module over the file's store (its first
// message shown), the window view and the kit's root around it.
std::expected<WindowHandle, std::string> build_file_window(const FileWindowData& data);

} // namespace ostrel_mail_ui::file_window
