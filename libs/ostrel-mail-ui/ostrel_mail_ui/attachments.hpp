#pragma once

// The attachment strip of the reading pane: one chip per attachment showing the policy's
// verdict before any click, its menu ("Open", "Save as …") and the road from "Open" to a file
// the desktop opens from private storage.

#include <QWidget>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostrel_core/attachment_policy.hpp>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/file_bytes.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <vector>

namespace ostrel_mail_ui::reading {

// What one chip offers, shared by its dropdown and its context menu.
struct AttachmentEntry {
    ui_kit::Weak<module::MailModule> module;
    ostrel_core::store::MessageId message_id; // shared text
    ostrel_core::store::Attachment attachment;
    std::optional<std::string> reason; // the policy's reason in the current language
    bool can_save = false;
    bool can_open = false;
};

// The chip's face under the policy by the attachment's safe file name: label "name · size" (and
// " · Not permitted by your organization" when blocked), its icon's asset path and tooltip; the
// entry carries that name.
struct AttachmentChip {
    std::string label;
    std::string icon;
    std::string tooltip;
    std::shared_ptr<const AttachmentEntry> entry;
};
AttachmentChip attachment_chip(const ui_kit::Handle<module::MailModule>& module,
                               const ostrel_core::store::MessageId& message,
                               const ostrel_core::store::Attachment& attachment);

// One widget per attachment, in order: "attachment-area-<i>" (its context menu) around the
// button "attachment-<i>" (its dropdown).
std::vector<QWidget*>
render_attachment_area(const ui_kit::Handle<module::MailModule>& module,
                       const ostrel_core::store::MessageId& message,
                       const std::vector<ostrel_core::store::Attachment>& attachments);

// The chip's menu: the blocked label, "Open", "Save as …" and the reason, as the entry allows.
void attachment_policy_actions(const std::shared_ptr<const AttachmentEntry>& entry,
                               ui_kit::widgets::Menu& menu,
                               const ui_kit::widgets::WindowHandle& window);

// The end of "Open": the written file to the desktop, or the error notice. Either ends the
// notice listed under `notice_key` (a "Loading" notice of the same attachment).
void finish_attachment_open(module::MailModule& module,
                            const std::expected<std::filesystem::path, std::string>& result,
                            std::string_view name, const ui_kit::widgets::WindowHandle& window,
                            std::string_view notice_key = {});

} // namespace ostrel_mail_ui::reading

namespace ostrel_mail_ui::source {

// The attachment at `position` of its list with a name to show: a part whose name leaves
// nothing usable is named "Message.eml" ("mail-message-file-default-name") when it holds a
// message, else "Attachment <position + 1>" ("mail-attachment-default-name").
ostrel_core::store::Attachment named_attachment(ostrel_core::store::Attachment attachment,
                                                std::size_t position);

// The policy's verdict by name for the safe file name `shown`; a name that could only be opened
// under a name other than itself (`open_file_name`) is refused as having no clear extension.
ostrel_core::attachment_policy::Verdict
attachment_verdict(const ostrel_core::attachment_policy::AttachmentPolicy& policy,
                   std::string_view shown);

// The desktop's content type for the file's name alone, never for its content; empty when the
// name does not say.
std::string content_type_of_name(const std::filesystem::path& path);

// Opens the file with the default application of `content_type_of_name`; false when there is
// none or it did not start.
bool open_as_named_type(const std::filesystem::path& path);

// Off the main thread: the safe name, its form "<stem>.<judged extension>", the policy by that
// name and content (only openable files), and the bytes written under it in a fresh folder of
// the private attachment directory; the file's path, whose name is the one judged.
std::expected<std::filesystem::path, std::string>
prepare_attachment_for_opening(const ostrel_core::attachment_policy::AttachmentPolicy& policy,
                               std::string_view name, const FileBytes& bytes);

} // namespace ostrel_mail_ui::source
