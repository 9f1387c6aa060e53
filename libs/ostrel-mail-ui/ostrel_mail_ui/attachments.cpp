/*
 * Draws the attachment strip and carries an attachment from the click to an opened file, a message
 * window or an error notice. attachment_chip judges the name and keeps the outcome in a shared
 * entry, whose menu calls back into MailModule. open_attachment judges the name again and asks for
 * the bytes, with open_waits_ holding the wait while they are pending. open_attachment_bytes then
 * judges name and content, and prepare_attachment_for_opening repeats that in the background
 * before it writes the file. finish_attachment_open ends the flow under the same notice key.
 */
#include "ostrel_mail_ui/attachments.hpp"

#include <QHBoxLayout>
#include <algorithm>
// GIO's headers name a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#include <ostrel_core/attachment_policy/inspect.hpp>
#include <ostrel_core/headers.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/attachment_notices.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/file_window.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <ostrel_platform/attachments.hpp>
#include <ui_kit/widgets/button.hpp>

namespace ostrel_mail_ui {

namespace {

namespace kit = ui_kit::widgets;
namespace policy = ostrel_core::attachment_policy;
namespace store = ostrel_core::store;
using module::MailModule;

constexpr int kWaitMs = 300;
// Together with kWaitMs this bounds the wait: 200 attempts, each 300 ms after the one before, make
// 60 000 ms, or one minute, plus the time the attempts themselves take.
constexpr int kMaxAttempts = 200;

// The policy's refusal: an error naming the file for a blocked one, the reason alone as a
// warning for one that may only be saved.
kit::Notification refusal(std::string_view name, const policy::Verdict& verdict) {
    return source::attachment_policy_notice(
        name, verdict.level == policy::AttachmentLevel::SaveOnly, verdict.reason);
}

// The policy's verdict by name and content of the name the file would be written under.
policy::Verdict open_verdict(const policy::AttachmentPolicy& rules, std::string_view shown,
                             const FileBytes& bytes) {
    const std::optional<std::string> written = policy::open_file_name(shown);
    // Without a name to write under there is nothing to classify, so the content is not looked at.
    if (!written)
        return {policy::AttachmentLevel::Blocked, policy::Reason::NoExtension};
    // Judges the name the file would get on disk, not the one shown, because the two can differ.
    return rules.classify(*written, bytes.octets());
}

// Deleter for memory that GLib allocated; such memory has to go back through g_free, not delete.
template <class T> struct GFree {
    void operator()(T* p) const { g_free(p); }
};
// Deleter that gives up one reference to a GObject; the object itself goes when its last reference
// does.
struct GUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};

} // namespace

namespace module {

FileOpener desktop_file_opener() {
    return [](const std::filesystem::path& path) { return source::open_as_named_type(path); };
}

// Each way out answers the click: a refusal, the attached message, a wait already running, the
// opened bytes, a Loading notice or an error. The order matters: the verdict by name comes before
// any bytes are asked for, and the check for a running wait comes before a new one is started.
void MailModule::open_attachment(const MessageId& message, const store::Attachment& attachment,
                                 const WindowHandle& window, Ctx& ctx) {
    const std::string key = source::attachment_notice_key(attachment.id);
    const std::string shown = source::attachment_file_name(attachment.name);
    // Only the name is known here. An Open verdict is provisional, and open_attachment_bytes
    // judges again once the content is there.
    const policy::Verdict by_name = source::attachment_verdict(attachment_policy_, shown);
    if (by_name.level != policy::AttachmentLevel::Open) {
        push_notice(window, refusal(shown, by_name).with_key(key));
        return;
    }
    // A message attached to one of a message file shows in place.
    if (attached_messages_) {
        // The map is keyed by message id and attachment id together, the same pair that
        // open_waits_ uses.
        const auto inner = attached_messages_->find({message.str(), attachment.id});
        if (inner != attached_messages_->end()) {
            show_selected_message(inner->second, window, ctx);
            ctx.notify();
            return;
        }
    }
    // A second "Open" while the first still waits joins it.
    if (open_waits_.contains({message.str(), attachment.id}))
        return;
    // Three outcomes follow: Ready opens at once, Pending starts the wait, and anything else falls
    // through to the unavailable notice at the end.
    const source::AttachmentData data = source_->attachment_data(message, attachment.id);
    if (const auto* ready = std::get_if<store::attachment_data::Ready>(&data)) {
        open_attachment_bytes(attachment, FileBytes::of(ready->bytes), window, ctx);
        return;
    }
    if (std::holds_alternative<store::attachment_data::Pending>(data)) {
        // The notice carries the attachment's key, so that the result, whichever it is, can
        // replace or withdraw it.
        push_notice(window, kit::Notification::info(
                                ostrel_i18n::tr_args("mail-attachment-loading", {{"name", shown}}))
                                .with_key(key));
        wait_for_attachment(message, attachment, window, ctx);
        return;
    }
    push_notice(
        window,
        kit::Notification::error(ostrel_i18n::tr("mail-attachment-unavailable")).with_key(key));
}

// Runs one delayed attempt and arms itself again until the bytes arrive, the source gives up, the
// window closes or the attempts run out. The entry in open_waits_ stands for the whole wait, so
// every way of ending it has to erase the entry; one left behind would make open_attachment ignore
// later clicks on this attachment.
void MailModule::wait_for_attachment(const MessageId& message, const store::Attachment& attachment,
                                     const WindowHandle& window, Ctx& ctx) {
    const std::pair<std::string, std::string> key{message.str(), attachment.id};
    // The first call creates the entry; a re-arming call finds the same one and replaces only its
    // task, so the attempt count carries on.
    OpenWait& wait = open_waits_[key];
    // The callback outlives this call, so it captures copies of the ids, the attachment and the
    // window handle, and gets the module as an argument.
    wait.task = ctx.spawn_after(kWaitMs, [key, message, attachment, window](MailModule& m, Ctx& c) {
        const auto it = m.open_waits_.find(key);
        // No entry means that the wait has ended in the meantime, and there is nothing left to
        // answer.
        if (it == m.open_waits_.end())
            return;
        // The window that asked has closed (an empty handle never named one).
        if (window.id() != 0 && !window.is_open()) {
            m.open_waits_.erase(it);
            return;
        }
        ++it->second.attempts;
        // True means the attempt has settled the matter, either by handing the bytes on or by
        // showing an error, and not that the file opened.
        if (m.retry_attachment_open(message, attachment, window, c)) {
            m.open_waits_.erase(key);
            return;
        }
        // A minute without the bytes: said, not left unanswered.
        if (it->second.attempts >= kMaxAttempts) {
            m.open_waits_.erase(key);
            m.push_notice(window,
                          kit::Notification::error(ostrel_i18n::tr("mail-attachment-unavailable"))
                              .with_key(source::attachment_notice_key(attachment.id)));
            return;
        }
        m.wait_for_attachment(message, attachment, window, c);
    });
}

// Asks the source once more. False is kept for Pending alone, the one state in which another
// attempt makes sense; Ready and unavailable both return true and thereby end the wait.
bool MailModule::retry_attachment_open(const MessageId& message,
                                       const store::Attachment& attachment,
                                       const WindowHandle& window, Ctx& ctx) {
    const source::AttachmentData data = source_->attachment_data(message, attachment.id);
    if (const auto* ready = std::get_if<store::attachment_data::Ready>(&data)) {
        open_attachment_bytes(attachment, FileBytes::of(ready->bytes), window, ctx);
        return true;
    }
    if (std::holds_alternative<store::attachment_data::Pending>(data))
        return false;
    push_notice(window, kit::Notification::error(ostrel_i18n::tr("mail-attachment-unavailable"))
                            .with_key(source::attachment_notice_key(attachment.id)));
    return true;
}

// Both the direct path and the wait end here with the complete bytes. A name that passed
// open_attachment can still be refused, because this verdict also takes the content into account.
void MailModule::open_attachment_bytes(const store::Attachment& attachment, FileBytes bytes,
                                       const WindowHandle& window, Ctx& ctx) {
    const std::string shown = source::attachment_file_name(attachment.name);
    const std::string key = source::attachment_notice_key(attachment.id);
    const policy::Verdict verdict = open_verdict(attachment_policy_, shown, bytes);
    if (verdict.level != policy::AttachmentLevel::Open) {
        push_notice(window, refusal(shown, verdict).with_key(key));
        return;
    }
    if (file_window::is_message_attachment(shown)) {
        // Its window, or the reason it has none, is the answer.
        source::withdraw_notice(window, key);
        file_window::open_attachment_bytes(shown, std::move(bytes), *this, window, ctx);
        return;
    }
    // Judging and writing the file happen away from the main thread, so the work gets its own
    // copies of the rules and the name and takes over the bytes. The second function receives the
    // module again and reports the result there.
    ctx.background(
           [rules = attachment_policy_, name = shown, bytes = std::move(bytes)] {
               return source::prepare_attachment_for_opening(rules, name, bytes);
           },
           [name = shown, key, window](MailModule& m, Ctx&,
                                       std::expected<std::filesystem::path, std::string> path) {
               reading::finish_attachment_open(m, path, name, window, key);
           })
        .detach();
}

void MailModule::open_message_files(const std::vector<std::filesystem::path>& paths,
                                    const WindowHandle& window, Ctx& ctx) {
    // Paths that are not message files are left out without a notice; if none remain, no window is
    // asked for.
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& path : paths)
        if (file_window::is_message_attachment(path.filename().string()))
            files.push_back(path);
    if (!files.empty())
        file_window::open_message_files(files, *this, window, ctx);
}

void MailModule::drop_files(const std::vector<std::filesystem::path>& paths,
                            const WindowHandle& window, Ctx& ctx) {
    if (paths.empty())
        return;
    // The compose hook may be unset. When it is set it is asked first, and a true result means it
    // has taken the files, so nothing else happens with this drop.
    if (compose_.attach_to_shown && compose_.attach_to_shown(selected_message_, paths))
        return;
    // One other file among the paths is enough to make this false: two message files and a picture
    // go together to a new message, not to separate windows.
    const bool all_messages = std::ranges::all_of(paths, [](const std::filesystem::path& path) {
        return file_window::is_message_attachment(path.filename().string());
    });
    // A message file's window opens message files from its own attachments, not from drops.
    if (all_messages && !attached_messages_) {
        file_window::open_message_files(paths, *this, window, ctx);
        return;
    }
    if (compose_.new_message_with_files)
        compose_.new_message_with_files(paths, window);
}

} // namespace module

namespace reading {

AttachmentChip attachment_chip(const ui_kit::Handle<MailModule>& handle,
                               const store::MessageId& message,
                               const store::Attachment& attachment) {
    const MailModule& m = handle.read();
    // What is shown is what the policy judges and what "Open" and "Save as …" use.
    const std::string shown = source::attachment_file_name(attachment.name);
    // The verdict rests on the name alone, as the content may not have been loaded yet, so a chip
    // that offers Open can still end in a refusal.
    const policy::Verdict verdict = source::attachment_verdict(m.attachment_policy(), shown);
    auto entry = std::make_shared<AttachmentEntry>();
    // A weak handle lets a chip or an open menu outlive the module without keeping it alive.
    entry->module = handle.downgrade();
    entry->message_id = message;
    entry->attachment = attachment;
    // The copy gets the shown name, so opening and saving start from the name the user saw and the
    // policy judged.
    entry->attachment.name = shown;
    if (verdict.reason)
        entry->reason = source::attachment_policy_reason(verdict.reason);
    // The levels form a ladder: Blocked permits neither action, SaveOnly permits saving, and Open
    // permits both.
    entry->can_save = verdict.level != policy::AttachmentLevel::Blocked;
    entry->can_open = verdict.level == policy::AttachmentLevel::Open;

    AttachmentChip chip;
    chip.label = shown + " · " + list::format_size(m.display(), attachment.size);
    switch (verdict.level) {
    case policy::AttachmentLevel::Blocked:
        chip.label += " · " + ostrel_i18n::tr("mail-attachment-policy-blocked");
        chip.icon = "icons/tabler/outline/lock.svg";
        chip.tooltip = entry->reason.value_or("");
        break;
    case policy::AttachmentLevel::SaveOnly:
        chip.icon = "icons/tabler/outline/alert-triangle.svg";
        chip.tooltip = entry->reason.value_or("");
        break;
    case policy::AttachmentLevel::Open:
        chip.icon = "icons/tabler/outline/paperclip.svg";
        chip.tooltip = ostrel_i18n::tr("mail-reading-attachment-menu-tip");
        break;
    }
    chip.entry = std::move(entry);
    return chip;
}

void attachment_policy_actions(const std::shared_ptr<const AttachmentEntry>& entry, kit::Menu& menu,
                               const kit::WindowHandle& window) {
    if (!entry->can_save) {
        menu.item(kit::MenuItem(ostrel_i18n::tr("mail-attachment-policy-blocked")).with_disabled());
        menu.separator();
    }
    // Wraps an action for the menu. The entry is captured by shared pointer and the window by
    // value, because the item may be chosen after this function has returned.
    const auto run = [entry, window](auto fn) {
        return [entry, window, fn] {
            // If the module is gone by the time the item is chosen, the click does nothing.
            if (auto module = entry->module.upgrade())
                module->update([&](MailModule& m, MailModule::Ctx& ctx) {
                    fn(m, entry->message_id, entry->attachment, window, ctx);
                });
        };
    };
    // Both actions stay in the menu and are greyed out when not permitted, so the layout is the
    // same for each verdict.
    menu.item(kit::MenuItem(ostrel_i18n::tr("mail-reading-attachment-open"),
                            run([](MailModule& m, const store::MessageId& id,
                                   const store::Attachment& a, const kit::WindowHandle& w,
                                   MailModule::Ctx& ctx) { m.open_attachment(id, a, w, ctx); }))
                  .with_disabled(!entry->can_open));
    menu.item(kit::MenuItem(ostrel_i18n::tr("mail-attachment-save-tip"),
                            run([](MailModule& m, const store::MessageId& id,
                                   const store::Attachment& a, const kit::WindowHandle& w,
                                   MailModule::Ctx& ctx) { m.save_attachment(id, a, w, ctx); }))
                  .with_disabled(!entry->can_save));
    if (entry->reason && !entry->reason->empty()) {
        menu.separator();
        menu.item(kit::MenuItem(*entry->reason).with_disabled());
    }
}

std::vector<QWidget*> render_attachment_area(const ui_kit::Handle<MailModule>& module,
                                             const store::MessageId& message,
                                             const std::vector<store::Attachment>& attachments) {
    std::vector<QWidget*> out;
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        // The index gives unnamed parts their number, so the list has to arrive in the order in
        // which it is shown.
        const AttachmentChip chip =
            attachment_chip(module, message, source::named_attachment(attachments[i], i));
        auto* area = new QWidget;
        area->setObjectName(QString("attachment-area-%1").arg(i));
        auto* layout = new QHBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* button = new kit::Button;
        button->setObjectName(QString("attachment-%1").arg(i));
        button->set_size(kit::ButtonSize::Small);
        button->set_icon(chip.icon, 16);
        button->set_label(chip.label);
        button->set_tooltip(chip.tooltip);
        // It opens a menu.
        button->set_caret(true);
        layout->addWidget(button);
        const std::shared_ptr<const AttachmentEntry> entry = chip.entry;
        // The window is looked up on the click, since the area has no parent yet while it is being
        // built. The button is also the context object, so Qt drops the connection when the button
        // is destroyed.
        QObject::connect(button, &QAbstractButton::clicked, button, [button, entry] {
            const kit::WindowHandle window = kit::WindowHandle::of(button);
            kit::open_dropdown(button, [entry, window](kit::Menu& menu) {
                attachment_policy_actions(entry, menu, window);
            });
        });
        // Qt emits customContextMenuRequested only under this policy.
        area->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(area, &QWidget::customContextMenuRequested, area,
                         [area, entry](const QPoint& at) {
                             const kit::WindowHandle window = kit::WindowHandle::of(area);
                             kit::Menu menu(area->window());
                             attachment_policy_actions(entry, menu, window);
                             // The signal gives the position in the area's own coordinates, while
                             // the popup is placed on the screen.
                             kit::popup_menu(menu, area->mapToGlobal(at), area->window());
                         });
        out.push_back(area);
    }
    // The areas are returned without a parent; the caller has to place them in a widget that owns
    // them, or delete them.
    return out;
}

void finish_attachment_open(MailModule& m,
                            const std::expected<std::filesystem::path, std::string>& result,
                            std::string_view name, const kit::WindowHandle& window,
                            std::string_view notice_key) {
    // Evaluated left to right: a file must have been written, an opener must be set, and only then
    // is it run. A failure at any of the three leads to the same notice, which names the file but
    // leaves out the error text in the result.
    if (result && m.file_opener() && m.file_opener()(*result)) {
        // The program that shows the file is the answer; a "Loading" notice ends with it.
        source::withdraw_notice(window, notice_key);
        return;
    }
    m.push_notice(
        window, kit::Notification::error(ostrel_i18n::tr_args("mail-reading-attachment-open-failed",
                                                              {{"name", std::string(name)}}))
                    .with_key(std::string(notice_key)));
}

} // namespace reading

namespace source {

store::Attachment named_attachment(store::Attachment attachment, std::size_t position) {
    // An empty fallback makes the sanitizer's result empty when nothing usable remains. Otherwise
    // the attachment goes back with its name untouched, and cleaning it is left to
    // attachment_file_name.
    if (!ostrel_core::headers::sanitize_file_name(attachment.name, "").empty())
        return attachment;
    // MIME types are case-insensitive, so "Message/RFC822" with spaces around it counts as a
    // message too.
    const std::string_view type = ostrel_core::text::trim(attachment.mime_type);
    if (ostrel_core::text::ascii_iequals(type, "message/rfc822") ||
        ostrel_core::text::ascii_iequals(type, "message/global"))
        attachment.name = ostrel_core::headers::eml_file_name(
            "", ostrel_i18n::tr("mail-message-file-default-name"));
    else
        attachment.name =
            ostrel_i18n::tr("mail-attachment-default-name") + " " + std::to_string(position + 1);
    return attachment;
}

policy::Verdict attachment_verdict(const policy::AttachmentPolicy& rules, std::string_view shown) {
    const policy::Verdict verdict = rules.lookup_extension(shown);
    // Only an Open verdict is tightened here; a SaveOnly file needs no name to be opened under and
    // keeps its level and reason.
    if (verdict.level == policy::AttachmentLevel::Open && !policy::open_file_name(shown))
        return {policy::AttachmentLevel::Blocked, policy::Reason::NoExtension};
    return verdict;
}

std::string content_type_of_name(const std::filesystem::path& path) {
    gboolean uncertain = FALSE;
    // With no data and a length of 0, GIO has only the name to go by. Just the last path component
    // is passed, so the folders have no influence.
    std::unique_ptr<gchar, GFree<gchar>> type(
        g_content_type_guess(path.filename().c_str(), nullptr, 0, &uncertain));
    // A guess that GIO itself marks as uncertain counts as no type, and open_as_named_type then
    // declines to open the file.
    if (!type || uncertain)
        return {};
    return type.get();
}

bool open_as_named_type(const std::filesystem::path& path) {
    const std::string type = content_type_of_name(path);
    if (type.empty())
        return false;
    // FALSE also accepts applications that take only local paths and not URIs.
    std::unique_ptr<GAppInfo, GUnref> app(g_app_info_get_default_for_type(type.c_str(), FALSE));
    if (!app)
        return false;
    std::unique_ptr<gchar, GFree<gchar>> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri)
        return false;
    // A one-element list on the stack that borrows the URI; it needs no freeing, but uri has to
    // live until the launch call returns.
    GList uris{uri.get(), nullptr, nullptr};
    GError* error = nullptr;
    const bool launched = g_app_info_launch_uris(app.get(), &uris, nullptr, &error) != FALSE;
    // GIO hands over ownership of the error, so it is freed here; callers learn only that the
    // launch failed.
    if (error != nullptr)
        g_error_free(error);
    return launched;
}

std::expected<std::filesystem::path, std::string>
prepare_attachment_for_opening(const policy::AttachmentPolicy& rules, std::string_view name,
                               const FileBytes& bytes) {
    const std::string shown = attachment_file_name(name);
    const std::optional<std::string> file_name = policy::open_file_name(shown);
    const auto refused = std::unexpected("Anhang von der Richtlinie nicht zum Öffnen zugelassen");
    // The test for a missing name comes first, as the classification dereferences it. Anything but
    // Open is refused, so a SaveOnly file is not written either.
    if (!file_name ||
        rules.classify(*file_name, bytes.octets()).level != policy::AttachmentLevel::Open)
        return refused;
    const std::optional<std::filesystem::path> dir =
        ostrel_platform::attachments::attachments_dir();
    if (!dir)
        return std::unexpected("keine Ablage für Anhänge");
    // The path that comes back decides the name used from here on, so the checks below look at it
    // and not at the requested name.
    auto path = ostrel_platform::attachments::store_bytes(*dir, *file_name, bytes.view());
    if (!path)
        return std::unexpected(path.error().text);
    // The desktop reads the type from the written name: it must be the one judged.
    if (policy::open_file_name(path->filename().string()) != path->filename().string() ||
        policy::file_extension(path->filename().string()) != policy::file_extension(*file_name)) {
        // The error_code overload keeps a failed removal from throwing; the answer stays a refusal
        // either way.
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
        return refused;
    }
    return *path;
}

} // namespace source

} // namespace ostrel_mail_ui
