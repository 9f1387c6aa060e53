// Saving bytes the module already holds (a picture of the body): the policy's verdict on the
// name, the save dialog, the write off the main thread and its notice.

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <ostrel_core/attachment_policy.hpp>
#include <ostrel_core/attachment_policy/inspect.hpp>
#include <ostrel_mail_ui/attachment_notices.hpp>
#include <ostrel_mail_ui/module.hpp>

namespace ostrel_mail_ui::module {

namespace {

namespace policy = ostrel_core::attachment_policy;

policy::Verdict verdict_of(const policy::AttachmentPolicy& rules, std::string_view name,
                           const std::string& bytes) {
    return rules.classify(name,
                          {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// All or nothing: a failed write leaves no half-written file behind.
bool write_file(const QString& path, const std::string& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The user's files only.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

void MailModule::save_bytes_as(std::string suggested, std::shared_ptr<const std::string> bytes,
                               const WindowHandle& window, Ctx& ctx) {
    std::string name = source::attachment_file_name(suggested);
    const policy::Verdict verdict = verdict_of(attachment_policy_, name, *bytes);
    if (verdict.level == policy::AttachmentLevel::Blocked) {
        push_notice(window, source::attachment_policy_notice(name, false, verdict.reason));
        return;
    }
    const WindowHandle& target = window.is_open() ? window : window_;
    auto* dialog = new QFileDialog(target.window(), QString(),
                                   QString::fromStdString(source::download_directory().string()));
    dialog->setObjectName("save-dialog");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(QString::fromStdString(name));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The name typed in the dialog is checked again: a blocked extension is not written.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [weak = ctx.weak(), bytes, name, rules = attachment_policy_,
                      window = target](const QString& path) {
                         auto module = weak.upgrade();
                         if (!module)
                             return;
                         module->update([&](MailModule&, Ctx& c) {
                             c.background(
                                  [path, bytes, rules, name] {
                                      // The picked name when it says what the file is, else the
                                      // offered one.
                                      std::string picked = QFileInfo(path).fileName().toStdString();
                                      if (!policy::file_extension(picked))
                                          picked = name;
                                      if (verdict_of(rules, picked, *bytes).level ==
                                          policy::AttachmentLevel::Blocked)
                                          return false;
                                      return write_file(path, *bytes);
                                  },
                                  [name, window](MailModule& m, Ctx&, bool saved) {
                                      m.push_notice(window,
                                                    reading::attachment_saved_notice(saved, name));
                                  })
                                 .detach();
                         });
                     });
    dialog->open();
}

} // namespace ostrel_mail_ui::module
