// The mail module's open compose sessions: starting a new message, a reply, a reply to all or a
// forward from the selection or from outside, and carrying out what a session asks for (send
// now or later, close, discard, save, a window of its own).
// Installed into a module as its compose starter; the module's commands reach it from there and
// run in a fresh update of the module, once the command that asked has returned. Main thread
// only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <QPointer>
#include <QWidget>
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

    // A new message to these people, or with these files; dropped without an account.
    void new_message_to(MailModule& m, const std::vector<module::Participant>& to,
                        const WindowHandle& window, Ctx& ctx);
    void new_message_with_files(MailModule& m, const std::vector<std::filesystem::path>& files,
                                const WindowHandle& window, Ctx& ctx);
    // A request from outside, in a compose window of its own; files that could not be taken
    // over are reported.
    void compose_from_request(MailModule& m, module::ComposeRequest request,
                              const WindowHandle& window, Ctx& ctx);
    // A response started in a message-file window: never inline, in a window of its own, the
    // forwarded attachments as the files written for it.
    void respond_from_file(MailModule& m, module::FileResponse response, Ctx& ctx);

    // The stored draft `id` as a session of its own, brought forward when one edits it already.
    // Its answered message is dropped when another session answers or edits that one.
    void open_draft_session(MailModule& m, const MessageId& id, const WindowHandle& window,
                            Ctx& ctx);

    // ---- following the selection ----
    // The session shown for `before` is let go when `after` shows another; a selected stored
    // draft without a session becomes one.
    void selection_moved(MailModule& m, const std::optional<MessageId>& before,
                         const std::optional<MessageId>& after, const WindowHandle& window,
                         Ctx& ctx);
    // A row was opened: its draft's session goes into a window, an inline session takes the
    // focus, else the reading pane does.
    void opened(MailModule& m, const MessageId& id, const WindowHandle& window, Ctx& ctx);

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
    // The checks (send time, recipients, subject unless `confirmed`), then the source's send;
    // a sent session goes and a notice says how far it got.
    void send_session(MailModule& m, std::uint64_t key, bool confirmed,
                      std::optional<ostrel_core::store::Instant> schedule, Ctx& ctx);
    // Into a window of its own, saved first when changed; one that has a window is brought
    // forward.
    void pop_out_session(MailModule& m, std::uint64_t key, Ctx& ctx);
    // Every changed session saved as a draft, then every session window closed (on quit).
    void save_open_sessions(MailModule& m, Ctx& ctx);
    std::optional<WindowHandle> session_window(std::uint64_t key) const;
    // The inline compose block of the session shown for the message, made on first need; blocks
    // of sessions no longer shown inline are let go.
    QWidget* inline_view(const std::optional<MessageId>& selected);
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
    // The session goes: out of the list (and the pending new message), its window closed, the
    // list read again and focused. `replaced`, the draft a sent message replaced, hands its row's
    // selection on to a neighbour.
    void finish_session(MailModule& m, std::uint64_t key, Ctx& ctx,
                        std::optional<MessageId> replaced = std::nullopt);
    // The reading pane stops showing the session: an untouched new message or opened draft
    // goes without trace; a changed session is saved when it changed since its last save.
    void leave_session(MailModule& m, std::uint64_t key, Ctx& ctx);

    // How a session window is opened, and what time it is (tests put their own clock in).
    using WindowOpener = std::function<std::optional<WindowHandle>(
        const ui_kit::Handle<session::ComposeSession>&, ui_kit::App&)>;
    void set_clock(std::function<ostrel_core::store::Instant()> clock) { clock_ = std::move(clock); }

private:
    void window_gone(MailModule& m, std::uint64_t key, Ctx& ctx);
    session::ComposeSeed response_seed(MailModule& m, const ostrel_core::store::Message& message,
                                       module::ResponseKind kind,
                                       const ostrel_core::store::Account& account,
                                       std::string_view quoted);
    std::uint64_t register_session(MailModule& m, sessions::SessionKind kind,
                                   std::optional<MessageId> answered, session::ComposeSeed seed,
                                   session::SignatureMode mode, const WindowHandle& window,
                                   Ctx& ctx);
    sessions::SessionEntry* entry(std::uint64_t key);
    const sessions::SessionEntry* entry(std::uint64_t key) const;
    // The send-later offers over the module's source and these settings, at the sessions' time.
    std::shared_ptr<const session::SendLaterProvider>
    send_later_provider(std::shared_ptr<const ostrel_core::store::MailSource> source,
                        const list::DisplaySettings& display) const;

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
    // Sessions shown in a window of their own.
    std::map<std::uint64_t, WindowHandle> windows_;
    std::map<std::uint64_t, QPointer<QWidget>> inline_views_;
    // Sessions whose first focus (true: the To field, false: the body) waits for their inline
    // block to be shown, since a hidden field does not take the focus.
    std::map<std::uint64_t, bool> first_focus_;
    WindowOpener open_window_;
    std::function<ostrel_core::store::Instant()> clock_;
};

} // namespace ostrel_mail_ui::module_compose
