// The mail module's open compose sessions: starting a new message, a reply, a reply to all or a
// forward from the selection, and carrying out what a session asks for (close, discard, save).
// Installed into a module as its compose starter; the module's commands reach it from there and
// run in a fresh update of the module, once the command that asked has returned. Main thread
// only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/session_list.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel_mail_ui::module_compose {

using module::MailModule;
using ostrel_core::store::MessageId;
using ui_kit::widgets::WindowHandle;
using Ctx = MailModule::Ctx;

// The outgoing record of a session's snapshot: recipients' addresses and the subject trimmed,
// the body as HTML in the mail wrapper with its pictures as inline images and as plain text,
// the message it answers or forwards and the stored draft it replaces. A forwarded attachment
// (held by reference, without bytes) is taken from the answered message.
ostrel_core::store::Draft build_outgoing_message(const session::DraftRecord& record,
                                                 const std::optional<MessageId>& answered,
                                                 bool forward,
                                                 const std::optional<MessageId>& draft);

class ComposeSessions {
public:
    // Sessions for `module`, installed as its compose starter.
    static std::shared_ptr<ComposeSessions> install(const ui_kit::Handle<MailModule>& module);

    explicit ComposeSessions(ui_kit::Weak<MailModule> module) : module_(std::move(module)) {}

    // ---- starting ----
    // With nothing selected and the new message shown still untouched, only its To field takes
    // the focus. Otherwise the selection is cleared, the shown new message let go (dropped when
    // untouched, else kept and saved when changed since its last save) and a fresh one starts.
    void new_message(MailModule& m, const WindowHandle& window, Ctx& ctx);
    // A response to `id`, a row of the current list: an open session for it is brought
    // forward instead. Quotes the loaded body's text; a forward carries the body's attachments
    // only when the body is loaded.
    void start_response(MailModule& m, const MessageId& id, module::ResponseKind kind,
                        const WindowHandle& window, Ctx& ctx);

    // The stored draft `id` as a session of its own, brought forward when one edits it already.
    // Its answered message is dropped when another session answers or edits that one.
    void open_draft_session(MailModule& m, const MessageId& id, const WindowHandle& window,
                            Ctx& ctx);

    // ---- finding and showing ----
    // The session shown for the message (none: the new message), when shown inline.
    std::optional<std::uint64_t> inline_session(const std::optional<MessageId>& selected) const;
    // Brings the session to the user: its body editor takes the focus. False for an unknown key.
    bool activate_session(std::uint64_t key) const;
    const std::vector<sessions::SessionEntry>& entries() const { return entries_; }
    std::optional<ui_kit::Handle<session::ComposeSession>> session(std::uint64_t key) const;
    std::optional<std::uint64_t> pending_new_message() const { return pending_; }

    // ---- the session's requests ----
    void on_session_event(MailModule& m, std::uint64_t key, const session::ComposeEvent& event,
                          Ctx& ctx);
    // Typed addresses committed, the snapshot read and turned into the outgoing record; none
    // for an unknown key.
    struct Prepared {
        session::DraftRecord record;
        ostrel_core::store::Draft message;
        ui_kit::Handle<session::ComposeSession> session;
    };
    std::optional<Prepared> prepare_message(std::uint64_t key) const;
    // Stores the session as a draft: the entry takes the stored draft's id and the session its
    // saved record, and the list is read again. A refusal is an error notice; false.
    bool save_draft(MailModule& m, std::uint64_t key, Ctx& ctx);
    // The session goes: out of the list (and the pending new message), the list read again and
    // focused.
    void finish_session(MailModule& m, std::uint64_t key, Ctx& ctx);
    // The reading pane stops showing the session: an untouched new message or opened draft
    // goes without trace; a changed session is saved when it changed since its last save.
    void leave_session(MailModule& m, std::uint64_t key, Ctx& ctx);

private:
    std::uint64_t register_session(MailModule& m, sessions::SessionKind kind,
                                   std::optional<MessageId> answered, session::ComposeSeed seed,
                                   session::SignatureMode mode, const WindowHandle& window,
                                   Ctx& ctx);
    sessions::SessionEntry* entry(std::uint64_t key);
    const sessions::SessionEntry* entry(std::uint64_t key) const;

    ui_kit::Weak<MailModule> module_;
    std::weak_ptr<ComposeSessions> self_;
    std::vector<sessions::SessionEntry> entries_;
    // The sessions live as long as their entries.
    struct Held {
        ui_kit::Handle<session::ComposeSession> session;
        ui_kit::Subscription events;
    };
    std::map<std::uint64_t, Held> held_;
    std::uint64_t next_key_ = 0;
    std::optional<std::uint64_t> pending_;
    session::IdentityChoices identities_;
};

} // namespace ostrel_mail_ui::module_compose
