// Saving one attachment or one message through the save dialog: the policy's verdict on the
// name, the bytes at hand or a parked request until they come, the dialog, the write off the
// main thread and its notice.

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>
#include <ostrel_core/attachment_policy.hpp>
#include <ostrel_core/attachment_policy/inspect.hpp>
#include <ostrel_core/headers.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/attachment_notices.hpp>
#include <ostrel_mail_ui/module.hpp>

namespace ostrel_mail_ui::module {

namespace {

namespace policy = ostrel_core::attachment_policy;
namespace store = ostrel_core::store;
namespace kit = ui_kit::widgets;

using store::RAW_MESSAGE;

// All or nothing: a failed write leaves no half-written file behind.
bool write_file(const QString& path, const FileBytes& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The user's files only.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(reinterpret_cast<const char*>(bytes.data.data()),
                   static_cast<qint64>(bytes.data.size())) !=
            static_cast<qint64>(bytes.data.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The notice of bytes that cannot come: a whole message or an attachment.
kit::Notification unavailable_notice(std::string_view attachment_id) {
    return kit::Notification::error(ostrel_i18n::tr(attachment_id == RAW_MESSAGE
                                                        ? "mail-message-unavailable"
                                                        : "mail-attachment-unavailable"))
        .with_key(source::attachment_notice_key(attachment_id));
}

// The save dialog in the download directory offering `name`; the picked path is written in the
// background (after the policy's check of the picked name, when `rules` are given) and the
// outcome shown in `window`. Holds the module weakly.
void save_through_dialog(const ui_kit::Weak<MailModule>& weak, const WindowHandle& window,
                         std::string name, FileBytes bytes,
                         std::optional<policy::AttachmentPolicy> rules) {
    auto* dialog = new QFileDialog(window.window(), QString(),
                                   QString::fromStdString(source::download_directory().string()));
    dialog->setObjectName("save-dialog");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(QString::fromStdString(name));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(
        dialog, &QFileDialog::fileSelected, dialog,
        [weak, window, name = std::move(name), bytes = std::move(bytes),
         rules = std::move(rules)](const QString& path) {
            auto module = weak.upgrade();
            if (!module)
                return;
            module->update([&](MailModule&, MailModule::Ctx& c) {
                c.background(
                     [path, bytes, rules, name] {
                         if (rules) {
                             // The picked name when it says what the file is, else the offered
                             // one: a blocked extension typed in the dialog is not written.
                             std::string picked = QFileInfo(path).fileName().toStdString();
                             if (!policy::file_extension(picked))
                                 picked = name;
                             if (rules->classify(picked, bytes.octets()).level ==
                                 policy::AttachmentLevel::Blocked)
                                 return false;
                         }
                         return write_file(path, bytes);
                     },
                     [name, window](MailModule& m, MailModule::Ctx&, bool saved) {
                         m.push_notice(window, reading::attachment_saved_notice(saved, name));
                     })
                    .detach();
            });
        });
    dialog->open();
}

} // namespace

void MailModule::save_attachment_bytes(std::string suggested, FileBytes bytes,
                                       const WindowHandle& window, Ctx& ctx) {
    std::string name = source::attachment_file_name(suggested);
    const policy::Verdict verdict = attachment_policy_.classify(name, bytes.octets());
    if (verdict.level == policy::AttachmentLevel::Blocked) {
        push_notice(window, source::attachment_policy_notice(name, false, verdict.reason));
        return;
    }
    // The policy of this moment decides, also for the name picked in the dialog.
    save_through_dialog(ctx.weak(), window.is_open() ? window : window_, std::move(name),
                        std::move(bytes), attachment_policy_);
}

void MailModule::save_message_bytes(std::string file_name, FileBytes bytes,
                                    const WindowHandle& window, Ctx&) {
    save_through_dialog(self_, window.is_open() ? window : window_, std::move(file_name),
                        std::move(bytes), std::nullopt);
}

void MailModule::run_attachment_action(std::uint8_t action, const store::Attachment& attachment,
                                       const MessageId&, FileBytes bytes,
                                       const WindowHandle& window, Ctx& ctx) {
    // Only saving is offered: copying files to the clipboard has no platform here.
    if (action != 0)
        return;
    if (attachment.id == RAW_MESSAGE)
        save_message_bytes(attachment.name, std::move(bytes), window, ctx);
    else
        save_attachment_bytes(attachment.name, std::move(bytes), window, ctx);
}

void MailModule::save_attachment(const MessageId& message, const store::Attachment& attachment,
                                 const WindowHandle& window, Ctx& ctx) {
    const source::AttachmentData data = source_->attachment_data(message, attachment.id);
    if (const auto* ready = std::get_if<store::attachment_data::Ready>(&data)) {
        run_attachment_action(0, attachment, message, FileBytes::of(ready->bytes), window, ctx);
        return;
    }
    if (std::holds_alternative<store::attachment_data::Pending>(data)) {
        // One parked save at a time: a later one replaces it, and its notice with it.
        if (pending_attachment_)
            source::withdraw_notice(
                window, source::attachment_notice_key(pending_attachment_->attachment.id));
        push_notice(window,
                    kit::Notification::info(ostrel_i18n::tr_args("mail-attachment-loading",
                                                                 {{"name", attachment.name}}))
                        .with_key(source::attachment_notice_key(attachment.id)));
        pending_attachment_ = PendingAttachment{message, attachment, 0};
        return;
    }
    push_notice(window, unavailable_notice(attachment.id));
}

void MailModule::resume_pending_attachment(const WindowHandle& window, Ctx& ctx) {
    if (!pending_attachment_)
        return;
    const source::AttachmentData data =
        source_->attachment_data(pending_attachment_->message, pending_attachment_->attachment.id);
    if (std::holds_alternative<store::attachment_data::Pending>(data))
        return;
    const PendingAttachment pending = std::move(*pending_attachment_);
    pending_attachment_.reset();
    if (const auto* ready = std::get_if<store::attachment_data::Ready>(&data)) {
        // The bytes came: the save dialog, or the policy's refusal, is the answer.
        source::withdraw_notice(window, source::attachment_notice_key(pending.attachment.id));
        run_attachment_action(pending.action, pending.attachment, pending.message,
                              FileBytes::of(ready->bytes), window, ctx);
        return;
    }
    push_notice(window, unavailable_notice(pending.attachment.id));
}

void MailModule::save_message_as_file(const MessageId& id, const WindowHandle& window, Ctx& ctx) {
    const std::optional<store::Message> message = source_->message(id);
    store::Attachment raw;
    raw.id = std::string(RAW_MESSAGE);
    raw.name =
        ostrel_core::headers::eml_file_name(message ? message->subject : std::string(),
                                            ostrel_i18n::tr("mail-message-file-default-name"));
    raw.mime_type = "message/rfc822";
    save_attachment(id, raw, window, ctx);
}

} // namespace ostrel_mail_ui::module
