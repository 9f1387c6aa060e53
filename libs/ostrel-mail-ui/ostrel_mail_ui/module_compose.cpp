/*
 * Keeps a mail module's message-writing sessions: it starts them for new messages, answers,
 * forwards and stored drafts, shows them inline or in a window of their own, and saves, sends or
 * discards them. The module reaches this code through a table of callbacks, most of which queue
 * their work so it runs in a module update of its own. Sessions report back as events, which are
 * sorted by kind and lead to saving, sending, popping out or closing. Four stores share one
 * numeric key per session and have to stay in step: the entry list, the strong handles, the open
 * windows and the cached inline widgets. A separate pending key marks the new message shown when
 * no message is selected. Text still typed in a recipient field is committed before a session is
 * compared, saved or sent.
 */
#include "ostrel_mail_ui/module_compose.hpp"

#include <algorithm>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/compose_dialogs.hpp>
#include <ostrel_mail_ui/compose_view.hpp>
#include <ostrel_mail_ui/compose_window.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/editor_documents.hpp>
#include <ostrel_mail_ui/recipient_suggestions.hpp>
#include <ostrel_mail_ui/reply_texts.hpp>
#include <ostrel_mail_ui/send_later.hpp>
#include <ostrel_mail_ui/signatures.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_mail_ui/use_cases.hpp>
#include <rte_html/export.hpp>
#include <string>
#include <ui_kit/widgets/notifications.hpp>
#include <utility>
#include <variant>

namespace ostrel_mail_ui::module_compose {

namespace {

namespace cs = ostrel_core::store;
namespace se = session;
namespace kit = ui_kit::widgets;
using ostrel_i18n::tr;
using sessions::SessionKind;

std::string trimmed(std::string_view s) {
    return std::string(ostrel_core::text::trim(s));
}

// Runs each recipient through `outgoing_address` first, so the name and address sent are those
// that function settles on and may differ from what the session holds.
std::vector<cs::Address> addresses(const std::vector<se::Recipient>& recipients) {
    std::vector<cs::Address> out;
    for (const se::Recipient& r : recipients) {
        se::Recipient sent = se::outgoing_address(r);
        out.push_back({std::move(sent.address), std::move(sent.name)});
    }
    return out;
}

std::vector<se::Recipient> recipients(const std::vector<cs::Address>& list) {
    std::vector<se::Recipient> out;
    for (const cs::Address& a : list)
        out.push_back({a.email, a.name});
    return out;
}

// The account a start writes from: the one owning `folder`, else the first; none without any.
std::optional<cs::Account> account_of(const MailModule& m,
                                      const std::optional<cs::Folder>& folder) {
    const auto& accounts = *m.accounts();
    if (accounts.empty())
        return std::nullopt;
    // A folder whose account is no longer listed falls through to the first account, so this
    // returns nothing just when there are no accounts at all.
    if (folder)
        for (const cs::Account& a : accounts)
            if (a.id == folder->account)
                return a;
    return accounts.front();
}

// Every account's identities, in account order; an account without any is one choice itself.
se::IdentityChoices identity_list(const MailModule& m) {
    std::vector<se::IdentityChoice> out;
    for (const cs::Account& a : *m.accounts()) {
        const auto ids = m.source()->identities(a.id);
        // The empty case adds the account itself with no identity id. An account with two
        // identities gives two choices, an account with none gives one, so `choose_identity` has
        // something to pick from whenever an account exists.
        if (ids.empty())
            out.push_back({a.name, a.email, a.id, std::nullopt});
        for (const cs::IdentityEntry& i : ids)
            out.push_back({i.name, i.address, a.id, i.id});
    }
    return std::make_shared<const std::vector<se::IdentityChoice>>(std::move(out));
}

// Looks the account up by its id text among the display settings' signatures. Both an account
// without an entry and an entry without a fitting signature give an empty block list, so callers
// can build the body without a special case.
std::vector<rte_model::doc::Block> start_signature(const MailModule& m,
                                                   const cs::AccountId& account, bool for_reply) {
    const auto& map = *m.display().signatures;
    const auto it = map.find(account.str());
    if (it == map.end())
        return {};
    return signatures::pick_signature(it->second, for_reply, {}, {})
        .value_or(std::vector<rte_model::doc::Block>{});
}

void focus_to(const ui_kit::Handle<se::ComposeSession>& session) {
    session.update([](se::ComposeSession& s, se::ComposeSession::Ctx&) { s.focus_to_field(); });
}

// Text still typed in To, Cc and Bcc becomes recipients, so that what is compared, saved or sent
// is what the user sees.
void commit_typed(const ui_kit::Handle<se::ComposeSession>& session) {
    session.update(
        [](se::ComposeSession& s, se::ComposeSession::Ctx& c) { s.commit_recipient_inputs(c); });
}

// The sender account's size limits with the attachment policy the module holds when asked (the
// one it had at the start once the module is gone). The policy applies even when the source
// knows no limits for the account. Holds the source, not the module.
std::shared_ptr<const se::AttachmentRulesProvider>
attachment_rules(const MailModule& m, ui_kit::Weak<MailModule> module) {
    return std::make_shared<const se::AttachmentRulesProvider>(
        [source = m.source(), module = std::move(module), policy = m.attachment_policy()](
            const cs::AccountId& account) -> std::optional<se::AttachmentRules> {
            // The two sizes start unset and stay so when the source reports no limits; the policy
            // is filled in either way. Both the policy and the limits are read again at each call,
            // so a change during a session takes effect at the next question.
            se::AttachmentRules rules{std::nullopt, std::nullopt, policy};
            if (const auto held = module.upgrade())
                rules.policy = held->read().attachment_policy();
            if (const auto limits = source->limits(account)) {
                rules.per_file = limits->max_attachment_size;
                rules.total = limits->max_total_size;
            }
            return rules;
        });
}

// What the recipient fields offer for typed text: the shell's address book first, then the
// addresses of the module's mail, merged by the recipient rules. The mail's addresses are taken
// when the session starts; the address book is asked at every keystroke.
ostrel_ui::recipient_field::SuggestionProvider recipient_suggestions(MailModule& m, Ctx& ctx) {
    std::vector<se::Recipient> candidates;
    for (const search::SearchContact& c : m.known_addresses(ctx))
        candidates.push_back({c.address, c.name});
    // The address book is optional twice over: the pointer may be null and the function behind it
    // may be empty. In either case the merge gets an empty first list and works from the mail's
    // addresses alone.
    return [book = m.contact_suggestions(),
            candidates = std::move(candidates)](std::string_view typed) {
        return se::merge_recipient_suggestions(
            book && *book ? (*book)(typed) : std::vector<se::Recipient>{}, candidates, typed);
    };
}

// Compares with the record the session began with, which saving here does not move. After a save a
// session can therefore be unchanged and still not untouched.
bool untouched(const se::ComposeSession& s) {
    return s.snapshot() == s.initial_record();
}

// Compares with the last saved record, which `save_draft` replaces. This decides whether a save is
// needed, while `untouched` decides whether a session can be reused.
bool changed(const se::ComposeSession& s) {
    return s.snapshot() != s.saved_record();
}

void show_problem(const ui_kit::Handle<se::ComposeSession>& session, se::RecipientProblem problem) {
    session.update([&](se::ComposeSession& s, se::ComposeSession::Ctx& c) {
        s.set_recipient_problem(std::move(problem), c);
    });
}

// The texts of a refused send time, in the order of the verdicts.
const char* send_time_error(cs::SendTimeVerdict verdict) {
    // A null result means the time is accepted. `send_session` tests the pointer itself, so a new
    // refusing verdict needs a text of its own here or it would pass as accepted.
    switch (verdict) {
    case cs::SendTimeVerdict::Unavailable:
        return "mail-compose-send-later-unavailable";
    case cs::SendTimeVerdict::InPast:
        return "mail-send-later-in-past";
    case cs::SendTimeVerdict::TooFar:
        return "mail-send-later-too-far";
    case cs::SendTimeVerdict::Ok:
        break;
    }
    return nullptr;
}

} // namespace

// Turns a session's record into the message that is both saved as a draft and sent. `answered`
// ends up in `in_reply_to` and also serves as the place to find attachments that do not name their
// message; `draft` is the stored draft this message takes the place of.
cs::Draft build_outgoing_message(const se::DraftRecord& record,
                                 const std::optional<MessageId>& answered, bool forward,
                                 const std::optional<MessageId>& draft) {
    cs::Draft out;
    out.to = addresses(record.to);
    out.cc = addresses(record.cc);
    out.bcc = addresses(record.bcc);
    out.subject = trimmed(record.subject);
    // The HTML and the pictures come from one export, so the content ids written in the markup
    // match the ones on the inline images added below. The plain text is made from the same body.
    rte_html::export_::HtmlExport exported = rte_html::export_::write_document_html(record.body);
    out.html = "<html><body style=\"margin:16px\">" + exported.html + "</body></html>";
    out.text = record.body.to_plain_text();
    // An attachment becomes either a path on disk or a reference into a stored message; no
    // attachment bytes are copied here.
    for (const se::ComposeAttachment& a : record.attachments) {
        cs::DraftAttachment d{a.name, a.mime_type, a.size, cs::attachment_source::File{}};
        if (const auto* file = std::get_if<se::FileSource>(&a.source))
            d.source = cs::attachment_source::File{file->path};
        else if (const auto* held = std::get_if<se::MemorySource>(&a.source);
                 held && (held->message || answered)) {
            // The attachment's own message wins over the answered one. A forward seeds its
            // attachments with an id and no message, so forwarding M gives a reference into M. An
            // opened draft names the message that holds the part, and that one is used even when
            // the draft answers M.
            d.source = cs::attachment_source::Existing{held->message ? *held->message : *answered,
                                                       held->reference};
            d.content_id = held->content_id;
        } else {
            continue; // bytes of our own without a message to take them from
        }
        out.attachments.push_back(std::move(d));
    }
    // An image without data is still added, with empty bytes, so its content id stays listed. The
    // loop converts one byte at a time because the export holds `std::uint8_t` and the draft holds
    // `std::byte`.
    for (const auto& image : exported.images) {
        cs::InlineImage inline_image{image.content_id, image.mime_type, image.file_name, {}};
        if (image.data)
            for (std::uint8_t b : *image.data)
                inline_image.data.push_back(static_cast<std::byte>(b));
        out.inline_images.push_back(std::move(inline_image));
    }
    out.account = record.account;
    out.identity = record.identity;
    out.in_reply_to = answered;
    out.relation = forward ? cs::Relation::Forward : cs::Relation::Reply;
    out.draft = draft;
    out.request_read_receipt = record.read_receipt;
    // The record keeps the importance as a bare number, so it is capped before the cast: 1 stays
    // 1, and 7 becomes 2.
    out.importance = static_cast<cs::Importance>(std::min<std::uint8_t>(record.importance, 2));
    return out;
}

// Builds the sessions object, fills the callback table and hands it to the module. `self_` is set
// right after construction because the event and window callbacks made later capture it as their
// weak pointer.
std::shared_ptr<ComposeSessions>
ComposeSessions::install(const ui_kit::Handle<MailModule>& module) {
    auto sessions = std::make_shared<ComposeSessions>(module.downgrade());
    sessions->self_ = sessions;
    sessions->open_window_ = [](const ui_kit::Handle<se::ComposeSession>& session,
                                ui_kit::App& app) {
        return compose_window::open_compose_window(session, app);
    };
    sessions->clock_ = module::now_instant;
    std::weak_ptr<ComposeSessions> weak = sessions;
    ui_kit::Weak<MailModule> weak_module = module.downgrade();
    // Runs `fn` in a fresh update of the module once the asking command has returned.
    auto later = [weak, weak_module](auto fn) {
        // What `fn` captured has to be held by value, since it runs after the caller returned. If
        // the module or the sessions are gone by then, the request is dropped silently.
        ui_kit::App::current().enqueue_effect([weak, weak_module, fn = std::move(fn)] {
            auto self = weak.lock();
            auto m = weak_module.upgrade();
            if (self && m)
                m->update([&](MailModule& mm, Ctx& ctx) { fn(*self, mm, ctx); });
        });
    };
    // The module owns its sessions through the starter.
    auto owner = [sessions](auto fn) {
        // Wraps a callback so that it carries a strong pointer to the sessions along with its own
        // work; the arguments are passed through unchanged.
        return [sessions, fn = std::move(fn)](auto&&... args) {
            return fn(std::forward<decltype(args)>(args)...);
        };
    };
    module::ComposeStarter starter;
    starter.new_message = [later](const WindowHandle& window) {
        later([window](ComposeSessions& s, MailModule& m, Ctx& ctx) {
            s.new_message(m, window, ctx);
        });
    };
    starter.start_response = [later](const MessageId& id, module::ResponseKind kind,
                                     const WindowHandle& window) {
        later([id, kind, window](ComposeSessions& s, MailModule& m, Ctx& ctx) {
            s.start_response(m, id, kind, window, ctx);
        });
    };
    starter.open_draft = [later](const MessageId& id, const WindowHandle& window) {
        later([id, window](ComposeSessions& s, MailModule& m, Ctx& ctx) {
            s.open_draft_session(m, id, window, ctx);
        });
    };
    // Answers at once because the caller needs the result, so it works on the sessions directly
    // instead of going through `later`. A session in its own window counts as not open here, as
    // `inline_session` leaves those out.
    starter.open_response = [weak](const std::optional<MessageId>& selected) {
        auto self = weak.lock();
        return self && self->inline_session(selected).has_value();
    };
    starter.focus_open_response = [weak](const std::optional<MessageId>& selected,
                                         const WindowHandle&) {
        auto self = weak.lock();
        if (!self || !selected)
            return false;
        // A session for the message, inline or in its own window, comes forward.
        const auto key = sessions::find_session(self->entries_, *selected);
        return key && self->activate_session(*key);
    };
    // The session is looked up when the queued work runs, not when the command was given, so a
    // session that ended or was popped out in between is left alone. Without a selected message
    // the pending new message is meant.
    starter.send_shown = [later](const std::optional<MessageId>& selected, const WindowHandle&) {
        later([selected](ComposeSessions& s, MailModule& m, Ctx& ctx) {
            const std::optional<std::uint64_t> key =
                selected ? sessions::find_session(s.entries_, *selected) : s.pending_;
            // A session in its own window sends from there.
            if (key && !s.windows_.contains(*key) && s.session(*key))
                s.send_session(m, *key, false, std::nullopt, ctx);
        });
    };
    starter.new_message_to = [later](const std::vector<module::Participant>& to,
                                     const WindowHandle& window) {
        later([to, window](ComposeSessions& s, MailModule& m, Ctx& ctx) {
            s.new_message_to(m, to, window, ctx);
        });
    };
    starter.new_message_with_files = [later](const std::vector<std::filesystem::path>& files,
                                             const WindowHandle& window) {
        later([files, window](ComposeSessions& s, MailModule& m, Ctx& ctx) {
            s.new_message_with_files(m, files, window, ctx);
        });
    };
    // Returns whether an inline session took the files. On false nothing was attached and the
    // caller still has them to deal with.
    starter.attach_to_shown = [weak](const std::optional<MessageId>& selected,
                                     const std::vector<std::filesystem::path>& files) {
        auto self = weak.lock();
        const auto key = self ? self->inline_session(selected) : std::nullopt;
        const auto s = key ? self->session(*key) : std::nullopt;
        if (!s)
            return false;
        s->update(
            [&](se::ComposeSession& x, se::ComposeSession::Ctx& c) { x.attach_files(files, c); });
        return true;
    };
    starter.compose_from_request = [later](module::ComposeRequest request,
                                           const WindowHandle& window) {
        later([request = std::move(request), window](ComposeSessions& s, MailModule& m, Ctx& ctx) {
            s.compose_from_request(m, request, window, ctx);
        });
    };
    starter.respond_from_file = [later](module::FileResponse response) {
        later([response = std::move(response)](ComposeSessions& s, MailModule& m, Ctx& ctx) {
            s.respond_from_file(m, response, ctx);
        });
    };
    // Both ids are carried along because the selection may have moved again before the queued work
    // runs; `selection_moved` compares `after` with the current selection for that reason.
    starter.selection_changed = [later](const std::optional<MessageId>& before,
                                        const std::optional<MessageId>& after,
                                        const WindowHandle& window) {
        later([before, after, window](ComposeSessions& s, MailModule& m, Ctx& ctx) {
            s.selection_moved(m, before, after, window, ctx);
        });
    };
    starter.opened = [later](const MessageId& id, const WindowHandle& window) {
        later([id, window](ComposeSessions& s, MailModule& m, Ctx& ctx) {
            s.opened(m, id, window, ctx);
        });
    };
    starter.settings_changed = [weak, source = module.read().source()](
                                   const list::DisplaySettings& display) {
        const auto self = weak.lock();
        if (!self)
            return;
        for (const sessions::SessionEntry& e : self->entries_)
            if (const auto s = self->session(e.key))
                s->update([&](se::ComposeSession& session, se::ComposeSession::Ctx& sctx) {
                    // The session keeps its own signature mode, so a reply stays on reply
                    // signatures and a new message on those for new messages.
                    session.set_signatures(display.signatures, session.signature_mode, sctx);
                    // The after-hours notice follows a changed working time or suggestion.
                    session.send_later = self->send_later_provider(source, display);
                    sctx.notify();
                });
    };
    // Drops the cached identity list; the next session started builds it anew from the accounts.
    // Sessions already open keep the shared list they were given.
    starter.source_changed = [weak] {
        if (const auto self = weak.lock())
            self->identities_.reset();
    };
    starter.popped_out = [weak](const std::optional<MessageId>& selected) {
        const auto self = weak.lock();
        if (!self || !selected)
            return false;
        const auto key = sessions::find_session(self->entries_, *selected);
        return key && self->windows_.contains(*key);
    };
    // Collects the messages that open sessions were started for, including drafts opened with a
    // message they answer. Sessions without such a message add nothing.
    starter.answered = [weak] {
        list::IdSet out;
        if (const auto self = weak.lock())
            for (const sessions::SessionEntry& e : self->entries_)
                if (e.source)
                    out.insert(*e.source);
        return out;
    };
    starter.inline_view = [weak](const std::optional<MessageId>& selected) -> QWidget* {
        auto self = weak.lock();
        return self ? self->inline_view(selected) : nullptr;
    };
    // Runs straight away rather than through `later`, so the drafts are saved and the windows
    // closed by the time the call returns.
    starter.save_open_sessions = [weak, weak_module] {
        auto self = weak.lock();
        auto m = weak_module.upgrade();
        if (self && m)
            m->update([&](MailModule& mm, Ctx& ctx) { self->save_open_sessions(mm, ctx); });
    };
    // This one callback holds the sessions strongly, the others weakly. Without it the sessions
    // would live only as long as the pointer returned here. No ownership cycle arises, as the
    // sessions hold the module weakly.
    starter.new_message = owner(std::move(starter.new_message));
    module.update([&](MailModule& m, Ctx&) { m.set_compose_starter(std::move(starter)); });
    return sessions;
}

// The pointer leads into `entries_`, so do not keep it across a call that may add or remove
// sessions; look the key up again instead. Null means the session has ended.
sessions::SessionEntry* ComposeSessions::entry(std::uint64_t key) {
    for (auto& e : entries_)
        if (e.key == key)
            return &e;
    return nullptr;
}
const sessions::SessionEntry* ComposeSessions::entry(std::uint64_t key) const {
    return const_cast<ComposeSessions*>(this)->entry(key);
}

std::optional<ui_kit::Handle<se::ComposeSession>>
ComposeSessions::session(std::uint64_t key) const {
    // `held_` has the strong handles while the entries have weak ones, so erasing a key here is
    // what lets go of a session. Callers get a handle of their own, which keeps the session alive
    // while they work with it.
    const auto it = held_.find(key);
    if (it == held_.end())
        return std::nullopt;
    return it->second.session;
}

// Finds the session the reading pane shows for a selection: the one belonging to the selected
// message, or the pending new message when nothing is selected.
std::optional<std::uint64_t>
ComposeSessions::inline_session(const std::optional<MessageId>& selected) const {
    const std::optional<std::uint64_t> key =
        selected ? sessions::find_session(entries_, *selected) : pending_;
    if (!key)
        return std::nullopt;
    const sessions::SessionEntry* e = entry(*key);
    // A session in its own window does not count as inline even though its message is selected,
    // and an entry whose session has already died is skipped.
    if (!e || windows_.contains(*key) || e->handle.expired())
        return std::nullopt;
    return key;
}

// Brings a session forward and puts the cursor in its editor. The result says whether the session
// exists, not whether anything moved: a window closed in the meantime still gives true.
bool ComposeSessions::activate_session(std::uint64_t key) const {
    const auto s = session(key);
    if (!s)
        return false;
    if (const auto w = session_window(key)) {
        // A window gone in the meantime: nothing to bring forward.
        if (!w->is_open())
            return true;
        (void)w->update([](kit::Window& shown) {
            shown.raise();
            shown.activateWindow();
        });
    }
    s->read().editor.read().focus(s->read().window().window());
    return true;
}

// Returns the widget for the inline session, creating it at the first request and reusing it
// later, so that typing state and cursor survive a repeated call. Null means there is nothing to
// show inline.
QWidget* ComposeSessions::inline_view(const std::optional<MessageId>& selected) {
    const std::optional<std::uint64_t> shown = inline_session(selected);
    // A block whose session went, or moved into its own window, goes with it.
    for (auto it = inline_views_.begin(); it != inline_views_.end();) {
        // The stored pointer is tested too, because Qt may already have destroyed the widget along
        // with its parent; such an entry is just removed.
        const bool keep = it->second && held_.contains(it->first) && !windows_.contains(it->first);
        if (!keep) {
            // `deleteLater` waits for the event loop, as this widget may still be in the middle of
            // handling the event that led here.
            if (it->second)
                it->second->deleteLater();
            it = inline_views_.erase(it);
        } else {
            ++it;
        }
    }
    if (!shown)
        return nullptr;
    if (const auto it = inline_views_.find(*shown); it != inline_views_.end())
        return it->second.data();
    const auto s = session(*shown);
    if (!s)
        return nullptr;
    QWidget* made = se::render_inline_compose(*s);
    inline_views_.emplace(*shown, made);
    // Once the block is shown and has made its fields (its first sync is queued before this).
    if (const auto it = first_focus_.find(*shown); it != first_focus_.end()) {
        // `made` is also the context object of the queued call, so Qt drops the call if the widget
        // is destroyed first and the raw pointer in the lambda is not used after that. The session
        // is held weakly, since it may end before the call runs.
        QMetaObject::invokeMethod(
            made,
            [weak = s->downgrade(), to_first = it->second, made] {
                const auto session = weak.upgrade();
                if (!session)
                    return;
                if (to_first)
                    focus_to(*session);
                else
                    session->read().editor.read().focus(made->window());
            },
            Qt::QueuedConnection);
        // The wish is used up once. A widget built again later for the same session then does not
        // pull the focus to itself.
        first_focus_.erase(it);
    }
    return made;
}

std::optional<WindowHandle> ComposeSessions::session_window(std::uint64_t key) const {
    const auto it = windows_.find(key);
    if (it == windows_.end())
        return std::nullopt;
    return it->second;
}

std::shared_ptr<const se::SendLaterProvider>
ComposeSessions::send_later_provider(std::shared_ptr<const cs::MailSource> source,
                                     const list::DisplaySettings& display) const {
    // Asks the sessions' clock at every call, so suggestions follow the time of day.
    return send_later::send_later_provider(std::move(source), display, [weak = self_]() -> cs::Instant {
        // The weak pointer keeps a session's provider from holding the sessions object alive.
        // Without that object, or without a clock set in it, the module's own clock is used.
        const auto self = weak.lock();
        return self && self->clock_ ? self->clock_() : module::now_instant();
    });
}

// The one place where a session comes into being: it creates it, gives it its settings, lists it
// under a new key and listens to its events. Callers set what is specific to them, such as
// `forward` or `draft`, afterwards through the returned key. The caller also decides whether the
// session becomes the pending one.
std::uint64_t ComposeSessions::register_session(MailModule& m, SessionKind kind,
                                                std::optional<MessageId> answered,
                                                se::ComposeSeed seed, se::SignatureMode mode,
                                                const WindowHandle& window, Ctx& ctx) {
    // Read before `seed` is moved into the session below; after the move its fields can no longer
    // be relied on.
    const bool to_first = seed.focus_recipients_first;
    if (!seed.suggest)
        seed.suggest = recipient_suggestions(m, ctx);
    auto handle = se::ComposeSession::create(ctx.app(), std::move(seed), window);
    handle.update([&](se::ComposeSession& s, se::ComposeSession::Ctx& sctx) {
        s.size_formatter =
            std::make_shared<const se::SizeFormatter>([display = m.display()](std::uint64_t bytes) {
                return list::format_size(display, bytes);
            });
        s.set_attachment_rules_provider(attachment_rules(m, module_), sctx);
        s.set_signatures(m.display().signatures, mode, sctx);
        s.send_later = send_later_provider(m.source(), m.display());
    });
    // Keys are handed out by counting up and are not reused, so a late event or window callback
    // for an ended session finds nothing instead of hitting another one. A message id could not
    // serve: a new message has none, and a draft's id may change when it is saved.
    const std::uint64_t key = next_key_++;
    sessions::SessionEntry e;
    e.handle = handle.downgrade();
    e.source = std::move(answered);
    e.key = key;
    e.kind = kind;
    entries_.push_back(std::move(e));
    // The key travels in the callback, and the sessions and the module are held weakly, so a
    // session's subscription does not keep either alive. The subscription is stored beside the
    // handle in `held_`, so both end together.
    auto events = ui_kit::subscribe<se::ComposeEvent>(handle, [weak = self_, module = module_,
                                                               key](const se::ComposeEvent& event) {
        auto self = weak.lock();
        auto mm = module.upgrade();
        if (self && mm)
            mm->update([&](MailModule& m2, Ctx& c) { self->on_session_event(m2, key, event, c); });
    });
    held_.emplace(key, Held{handle, std::move(events)});
    // An opened draft takes no focus, as `selection_moved` opens one when its row is merely
    // selected and the user may still be moving through the list.
    if (kind != SessionKind::OpenedDraft) {
        if (to_first)
            focus_to(handle);
        else
            handle.read().editor.read().focus(window.window());
        // The inline widget does not exist yet at this point, so the wish is kept under the key
        // and applied again by `inline_view` once it has built the widget.
        first_focus_[key] = to_first;
    }
    m.reload_message_list(ctx);
    return key;
}

// Starts an empty message in the reading pane, or returns to the pending one if nothing was
// written in it. Without an account nothing happens. `new_message_to` and `new_message_with_files`
// build on this and expect the result in `pending_`.
void ComposeSessions::new_message(MailModule& m, const WindowHandle& window, Ctx& ctx) {
    const auto account = account_of(m, m.current_folder());
    if (!account)
        return;
    if (!m.selected_message() && pending_) {
        // The pending new message is always inline: popping out ends its being pending.
        const auto s = session(*pending_);
        if (s)
            commit_typed(*s);
        // The commit just before makes typed text count. With an address typed in To but not yet
        // confirmed, the snapshot then differs from the initial record, so the message is kept and
        // a second one started.
        if (s && untouched(s->read())) {
            focus_to(*s);
            return;
        }
    }
    // Selection and reading pane are emptied first, because the pending message is the one shown
    // when no message is selected.
    m.message_list().update([](auto& list, auto& lctx) { list.clear_selection(lctx); });
    m.show_selected_message(std::nullopt, window, ctx);
    // Has to come before `pending_` gets the new key: `leave_session` saves or drops the earlier
    // message, which would otherwise lose its place without being saved.
    if (pending_)
        leave_session(m, *pending_, ctx);
    if (!identities_)
        identities_ = identity_list(m);
    se::ComposeSeed seed;
    seed.body = editor::document_from_plain_text(start_signature(m, account->id, false));
    seed.identities = identities_;
    // No identity and no received addresses are passed, so the choice rests on the account's id
    // and address. Drafts pass their stored identity and answers the addresses the message went
    // to.
    seed.chosen_identity =
        se::choose_identity(*identities_, account->id, account->email, std::nullopt, {});
    seed.focus_recipients_first = true;
    pending_ = register_session(m, SessionKind::NewMessage, std::nullopt, std::move(seed),
                                se::SignatureMode::NewMessage, window, ctx);
    ctx.notify();
}

// The part common to answering a listed message and one read from a file: recipients, subject,
// quoted body, identity and starting focus. Attachments are left to the callers, since the two
// cases get them from different places.
se::ComposeSeed ComposeSessions::response_seed(MailModule& m, const cs::Message& message,
                                               module::ResponseKind kind,
                                               const cs::Account& account,
                                               std::string_view quoted) {
    if (!identities_)
        identities_ = identity_list(m);
    std::vector<std::string> own = {account.email};
    for (const se::IdentityChoice& i : *identities_)
        if (i.account == account.id)
            own.push_back(i.address);
    const se::ResponseRecipients to = se::reply_recipients(kind, message, own);
    // To and Cc of the message being answered together, so the identity can be chosen by the
    // address the message was sent to.
    std::vector<cs::Address> sent_to = message.to;
    sent_to.insert(sent_to.end(), message.cc.begin(), message.cc.end());
    se::ComposeSeed seed;
    seed.to = recipients(to.to);
    seed.cc = recipients(to.cc);
    seed.subject = se::response_subject(kind, message.subject);
    seed.body = se::quoted_body(start_signature(m, account.id, true), message, quoted, m.display());
    seed.identities = identities_;
    seed.chosen_identity =
        se::choose_identity(*identities_, account.id, account.email, std::nullopt, sent_to);
    // A forward starts in the To field, an answer in the editor. `respond_from_file` overrides
    // this for an answer that comes out without recipients.
    seed.focus_recipients_first = kind == module::ResponseKind::Forward;
    seed.reply = kind != module::ResponseKind::Forward;
    return seed;
}

void ComposeSessions::start_response(MailModule& m, const MessageId& id, module::ResponseKind kind,
                                     const WindowHandle& window, Ctx& ctx) {
    const auto& rows = m.rows();
    if (!rows)
        return;
    // The request was queued, so the row may have gone since; then nothing is started. Rows can
    // also be null, hence the test in the predicate.
    const auto row = std::find_if(rows->begin(), rows->end(),
                                  [&](const cs::SharedMessage& r) { return r && r->id == id; });
    if (row == rows->end())
        return;
    const cs::Message& message = **row;
    // A message that already has a session gets no second one. The existing one comes forward as
    // it is, even if it was started as another kind of answer.
    if (const auto key = sessions::find_session(entries_, id)) {
        activate_session(*key);
        return;
    }
    const auto account = account_of(m, m.source()->folder(message.folder));
    if (!account)
        return;
    // The shown body belongs to the selected message, so it may be quoted only when that is the
    // message being answered. Otherwise the quoted text is empty and a forward starts without
    // attachments.
    const bool loaded = m.selected_message() == id && m.shown_body().has_value();
    const std::string quoted = loaded ? m.shown_body()->text : std::string();
    se::ComposeSeed seed = response_seed(m, message, kind, *account, quoted);
    // The files are not fetched: each is seeded with its id and no message, and
    // `build_outgoing_message` later points it at the answered message. An attachment without an
    // id could not be found that way and is left out.
    if (kind == module::ResponseKind::Forward && loaded)
        for (const cs::Attachment& a : m.shown_body()->attachments)
            if (!a.id.empty())
                seed.attachments.push_back(
                    {a.name, a.mime_type, se::MemorySource{nullptr, a.id}, a.size});
    const std::uint64_t key = register_session(m, SessionKind::Response, id, std::move(seed),
                                               se::SignatureMode::Reply, window, ctx);
    // Set after registering because the entry exists only from then on. `build_outgoing_message`
    // takes the relation of the message from this flag.
    entry(key)->forward = kind == module::ResponseKind::Forward;
    // Answering a sender the check warned about, the session says so; a forward never does.
    std::optional<std::string> warning;
    if (kind != module::ResponseKind::Forward && m.check_sender(message).warned)
        warning = texts::reply_external_text(message.from.email);
    // Called without a warning too, which then passes an empty value.
    session(key)->update([&](se::ComposeSession& s, se::ComposeSession::Ctx& sctx) {
        s.set_reply_warning(std::move(warning), sctx);
    });
    ctx.notify();
}

// Answers a message read from a file. It belongs to no folder here, so the account is that of the
// current folder, or the first one.
void ComposeSessions::respond_from_file(MailModule& m, module::FileResponse response, Ctx& ctx) {
    const auto account = account_of(m, m.current_folder());
    if (!account)
        return;
    const WindowHandle window = m.window();
    se::ComposeSeed seed =
        response_seed(m, response.message, response.kind, *account, response.quoted);
    // The file's message is no row here: focus goes where a user starts typing.
    seed.focus_recipients_first = response.kind == module::ResponseKind::Forward || seed.to.empty();
    // No answered message is recorded, so the result carries no `in_reply_to`, and its attachments
    // have to come as files on disk.
    const std::uint64_t key =
        register_session(m, SessionKind::Response, std::nullopt, std::move(seed),
                         se::SignatureMode::Reply, window, ctx);
    entry(key)->forward = response.kind == module::ResponseKind::Forward;
    if (!response.files.empty())
        session(key)->update([&](se::ComposeSession& s, se::ComposeSession::Ctx& sctx) {
            s.attach_files(std::move(response.files), sctx);
        });
    if (response.skipped > 0)
        m.push_notice(window, kit::Notification::error(ostrel_i18n::tr_args(
                                  "mail-compose-external-skipped",
                                  {{"count", texts::count_arg(response.skipped)}})));
    // The session is neither pending nor tied to a message in the list, so the reading pane would
    // have no way to show it. Its own window is where the user gets to see it.
    pop_out_session(m, key, ctx);
    ctx.notify();
}

// Moves the reading pane's session along with the selection. Going from M, which has a reply, to a
// draft D opens a session for D and then leaves the reply, which is saved if it changed.
void ComposeSessions::selection_moved(MailModule& m, const std::optional<MessageId>& before,
                                      const std::optional<MessageId>& after,
                                      const WindowHandle& window, Ctx& ctx) {
    // The session the reading pane showed, when it was shown inline.
    std::optional<std::uint64_t> left =
        before ? sessions::find_session(entries_, *before) : pending_;
    // A session in its own window stays as it is when the selection moves, so it is not treated as
    // left.
    if (left && (windows_.contains(*left) || !session(*left)))
        left.reset();
    // A selected draft is written on where it is shown, unless it moved on meanwhile.
    if (after && after == m.selected_message() && !sessions::find_session(entries_, *after) &&
        m.source()->draft(*after))
        open_draft_session(m, *after, window, ctx);
    // Looked up after the draft was opened, so that its new session counts. Without a selection
    // the pending message is the one shown.
    const std::optional<std::uint64_t> shown =
        after ? sessions::find_session(entries_, *after) : pending_;
    // One session can belong to both the old and the new selection; it stays on screen then and
    // must not be left.
    if (left && left != shown)
        leave_session(m, *left, ctx);
    ctx.notify();
}

void ComposeSessions::opened(MailModule& m, const MessageId& id, const WindowHandle&, Ctx& ctx) {
    // The match is confirmed against the entry's draft, because a session may also be found for a
    // message it answers. Only the session writing this very draft goes into a window.
    if (const auto key = sessions::find_session(entries_, id); key && entry(*key)->draft == id) {
        pop_out_session(m, *key, ctx);
        return;
    }
    if (const auto key = inline_session(m.selected_message())) {
        activate_session(*key);
        return;
    }
    // With no session to go to, the message is just read, so the body gets the focus.
    m.body_focus().focus();
}

void ComposeSessions::new_message_to(MailModule& m, const std::vector<module::Participant>& to,
                                     const WindowHandle& window, Ctx& ctx) {
    new_message(m, window, ctx);
    // `new_message` starts nothing when there is no account, so the pending session has to be
    // checked before the recipients are added. They go into the reused message if it was still
    // untouched.
    const auto s = pending_ ? session(*pending_) : std::nullopt;
    if (!s)
        return;
    std::vector<se::Recipient> list;
    for (const module::Participant& p : to)
        list.push_back({p.address, p.name});
    s->update([&](se::ComposeSession& x, se::ComposeSession::Ctx& c) {
        x.add_to_recipients(std::move(list), c);
    });
}

void ComposeSessions::new_message_with_files(MailModule& m,
                                             const std::vector<std::filesystem::path>& files,
                                             const WindowHandle& window, Ctx& ctx) {
    new_message(m, window, ctx);
    const auto s = pending_ ? session(*pending_) : std::nullopt;
    if (!s)
        return;
    s->update([&](se::ComposeSession& x, se::ComposeSession::Ctx& c) { x.attach_files(files, c); });
}

// Starts a message from an outside request such as a link, with recipients, text and files already
// given, and shows it in its own window.
void ComposeSessions::compose_from_request(MailModule& m, module::ComposeRequest request,
                                           const WindowHandle& window, Ctx& ctx) {
    const auto account = account_of(m, m.current_folder());
    if (!account)
        return;
    if (!identities_)
        identities_ = identity_list(m);
    se::ComposeSeed seed;
    // A link may name anybody as anything: its recipients show the addresses the message goes
    // to, not the names the link gave them.
    for (const cs::Address& a : request.to)
        seed.to.push_back({trimmed(a.email), std::nullopt});
    for (const cs::Address& a : request.cc)
        seed.cc.push_back({trimmed(a.email), std::nullopt});
    for (const cs::Address& a : request.bcc)
        seed.bcc.push_back({trimmed(a.email), std::nullopt});
    seed.subject = request.subject;
    // An empty body is passed as no text at all, so `body_with_text` can tell it from text that
    // was given.
    seed.body = se::body_with_text(request.body.empty() ? std::nullopt
                                                        : std::optional<std::string>(request.body),
                                   start_signature(m, account->id, false));
    seed.identities = identities_;
    seed.chosen_identity =
        se::choose_identity(*identities_, account->id, account->email, std::nullopt, {});
    // With a recipient given the user starts in the editor; without one, in To.
    seed.focus_recipients_first = seed.to.empty();
    const std::uint64_t key =
        register_session(m, SessionKind::NewMessage, std::nullopt, std::move(seed),
                         se::SignatureMode::NewMessage, window, ctx);
    session(key)->update([&](se::ComposeSession& s, se::ComposeSession::Ctx& sctx) {
        if (!request.files.empty())
            s.attach_files(std::move(request.files), sctx);
        // These files are not attached like the ones above but handed to the session as an offer.
        // The loader goes along only if the request brought one, so `loader` may stay null.
        if (!request.offer.empty()) {
            se::ExternalOffer offer;
            offer.files = std::move(request.offer);
            if (request.offer_loader)
                offer.loader = std::make_shared<const se::ExternalOffer::Loader>(
                    std::move(request.offer_loader));
            s.set_offer(std::move(offer), sctx);
        }
    });
    if (request.skipped > 0)
        m.push_notice(window, kit::Notification::error(ostrel_i18n::tr_args(
                                  "mail-compose-external-skipped",
                                  {{"count", texts::count_arg(request.skipped)}})));
    // The session was not made pending and answers no listed message, so the reading pane would
    // not show it. Popping it out also saves it as a draft first if it counts as changed, for
    // example through files attached above.
    pop_out_session(m, key, ctx);
    ctx.notify();
}

// Continues a stored draft. The session is filled from the draft and remembers its id, so that a
// later save or send names the draft it replaces.
void ComposeSessions::open_draft_session(MailModule& m, const MessageId& id,
                                         const WindowHandle& window, Ctx& ctx) {
    // Two sessions on one draft would each save over it, so the one already open comes forward
    // instead.
    for (const sessions::SessionEntry& e : entries_)
        if (e.draft == id) {
            activate_session(e.key);
            return;
        }
    const auto draft = m.source()->draft(id);
    if (!draft || m.accounts()->empty())
        return;
    // A folder with just the account filled in is enough for `account_of`. If the draft's account
    // is gone, the first account is used, which exists after the check above.
    cs::Folder owner;
    owner.account = draft->account;
    const auto account = account_of(m, owner);
    if (!identities_)
        identities_ = identity_list(m);
    se::ComposeSeed seed;
    seed.to = recipients(draft->to);
    seed.cc = recipients(draft->cc);
    seed.bcc = recipients(draft->bcc);
    seed.subject = draft->subject;
    // Each attachment stays where it is kept, in the message that holds it; a picture of the
    // body whose bytes are at hand is shown in it, else it stays an inline part as it was.
    std::vector<cs::InlineImage> images = draft->inline_images;
    for (const cs::DraftAttachment& a : draft->attachments) {
        if (const auto* file = std::get_if<cs::attachment_source::File>(&a.source)) {
            seed.attachments.push_back({a.name, a.mime_type, se::FileSource{file->path}, a.size});
            continue;
        }
        const auto& kept = std::get<cs::attachment_source::Existing>(a.source);
        // Parts with a content id belong to the body. When the bytes are ready the part becomes a
        // picture of the document, and the `continue` keeps it from being listed as an attachment
        // as well.
        if (a.content_id) {
            const cs::AttachmentData data =
                m.source()->attachment_data(kept.message, kept.attachment);
            const auto* ready = std::get_if<cs::attachment_data::Ready>(&data);
            if (ready && ready->bytes) {
                images.push_back({*a.content_id, a.mime_type, a.name, *ready->bytes});
                continue;
            }
        }
        // The holding message and the content id are kept, so `build_outgoing_message` can refer
        // to the same part again without its bytes.
        seed.attachments.push_back(
            {a.name, a.mime_type,
             se::MemorySource{nullptr, kept.attachment, kept.message, a.content_id}, a.size});
    }
    seed.body = editor::body_document(draft->html, draft->text, images);
    seed.identities = identities_;
    seed.chosen_identity =
        se::choose_identity(*identities_, account->id, account->email, draft->identity, {});
    seed.read_receipt = draft->request_read_receipt;
    seed.importance = static_cast<std::uint8_t>(draft->importance);
    seed.reply = draft->in_reply_to && draft->relation == cs::Relation::Reply;
    std::optional<MessageId> answered = draft->in_reply_to;
    if (answered && sessions::find_session(entries_, *answered))
        answered.reset();
    // The signature mode follows `answered` as it stands after the check above, so a draft whose
    // answered message already has a session uses the signatures for new messages.
    const se::SignatureMode mode =
        answered ? se::SignatureMode::Reply : se::SignatureMode::NewMessage;
    const std::uint64_t key = register_session(m, SessionKind::OpenedDraft, std::move(answered),
                                               std::move(seed), mode, window, ctx);
    // From here on the entry is known by its draft id: opening the same draft finds it, and saving
    // passes the id on as the draft being replaced.
    entry(key)->draft = id;
    entry(key)->forward = draft->relation == cs::Relation::Forward;
    ctx.notify();
}

// Takes what a session asks for and carries it out. Discarding and managing signatures come before
// the check for a live session, as both can still do something useful without one; the rest need
// it.
void ComposeSessions::on_session_event(MailModule& m, std::uint64_t key,
                                       const se::ComposeEvent& event, Ctx& ctx) {
    if (std::holds_alternative<se::event::Discard>(event)) {
        const sessions::SessionEntry* e = entry(key);
        std::optional<MessageId> deleted_draft;
        // The store is asked whether the draft still exists, so one deleted elsewhere does not
        // stop the discard. For a message that was not saved there is nothing to delete.
        if (e && e->draft && m.source()->draft(*e->draft)) {
            const auto s = session(key);
            const std::vector<MessageId> ids = {*e->draft};
            // A failed delete ends the handling here: the session stays open with its text, and
            // the user sees the reason.
            if (auto deleted = m.source()->delete_messages(ids); !deleted) {
                m.push_notice(s ? s->read().window() : WindowHandle{},
                              kit::Notification::error(source::error_text(deleted.error())));
                return;
            }
            deleted_draft = ids.front();
        }
        // The deleted draft's row goes as a sent one's does: its neighbour takes the selection.
        finish_session(m, key, ctx, deleted_draft);
        return;
    }
    // Without a live session the first account stands in for the sender's; with no account either,
    // the request has no target and nothing is emitted.
    if (std::holds_alternative<se::event::ManageSignatures>(event)) {
        const auto s = session(key);
        std::optional<cs::AccountId> account;
        if (s)
            account = s->read().sender_account();
        else if (!m.accounts()->empty())
            account = m.accounts()->front().id;
        if (account)
            ctx.emit(module::MailModuleEvent{module::ManageSignatures{*account}});
        return;
    }
    const auto s = session(key);
    if (!s)
        return;
    if (std::holds_alternative<se::event::Send>(event)) {
        send_session(m, key, false, std::nullopt, ctx);
    } else if (std::holds_alternative<se::event::SendAnyway>(event)) {
        send_session(m, key, true, std::nullopt, ctx);
    } else if (const auto* at = std::get_if<se::event::SendAt>(&event)) {
        send_session(m, key, false, at->time, ctx);
    } else if (const auto* anyway = std::get_if<se::event::SendAtAnyway>(&event)) {
        send_session(m, key, true, anyway->time, ctx);
    } else if (std::holds_alternative<se::event::PopOut>(event)) {
        pop_out_session(m, key, ctx);
    } else if (std::holds_alternative<se::event::CloseRequested>(event)) {
        const auto prepared = prepare_message(key);
        if (!prepared)
            return;
        // `prepare_message` has committed the typed recipients, so an address just typed counts as
        // a change and brings up the question.
        const bool is_changed = prepared->record != s->read().saved_record();
        // Nothing to lose means closing without asking. A session with a stored draft still asks
        // even if unchanged, since the draft could be kept or deleted.
        if (!is_changed && !entry(key)->draft) {
            finish_session(m, key, ctx);
            return;
        }
        // In the session's own window when it has one; a window gone asks nothing.
        compose_dialogs::open_discard_question(compose_dialogs::discard_question(is_changed),
                                               s->downgrade(), s->read().window());
    } else if (std::holds_alternative<se::event::SaveAndClose>(event)) {
        // A popped-out session's window closes with it: the notice goes to the main window.
        const WindowHandle window = windows_.contains(key) ? m.window() : s->read().window();
        // The session closes only after a successful save; `save_draft` has already shown the
        // error otherwise, and the text stays open.
        if (save_draft(m, key, ctx)) {
            m.push_notice(window, kit::Notification::info(tr("mail-notice-draft-saved")));
            finish_session(m, key, ctx);
        }
    } else if (std::holds_alternative<se::event::ChooseSendTime>(event)) {
        // In the session's own window when it has one; a window gone shows nothing.
        const cs::Instant now = clock_ ? clock_() : module::now_instant();
        // The dialog gets the limits of the sender chosen at this moment, with 0 when the source
        // knows none. `send_session` checks the chosen time again, so the dialog is not the last
        // word.
        const auto limits = m.source()->limits(s->read().sender_account());
        (void)send_later::open_send_later_dialog(
            *s, s->read().window(),
            send_later::DialogInputs{
                .days = send_later::opening_days(m.display(), now),
                .start = std::int32_t(m.display().work_start),
                .display = m.display(),
                .max_send_delay = limits ? limits->max_send_delay : 0,
                .clock = clock_ ? clock_ : std::function<cs::Instant()>(module::now_instant),
            });
    } else if (const auto* write = std::get_if<se::event::WriteTo>(&event)) {
        new_message_to(m, {module::Participant{std::nullopt, write->address}}, m.window(), ctx);
    }
}

// Sends a session, now or at `schedule`. Each refusal returns before the session is touched, so it
// stays open for correction; only a message the source accepted ends it. `confirmed` skips the
// question about a missing subject and nothing else.
void ComposeSessions::send_session(MailModule& m, std::uint64_t key, bool confirmed,
                                   std::optional<cs::Instant> schedule, Ctx& ctx) {
    auto prepared = prepare_message(key);
    if (!prepared)
        return;
    // One reading of the clock for the check and for the send.
    const cs::Instant now = clock_ ? clock_() : module::now_instant();
    const WindowHandle window = prepared->session.read().window();
    // Checked here even if a dialog offered the time, as it may have passed since. The limit
    // belongs to the account in the prepared message.
    if (schedule) {
        const auto limits = m.source()->limits(prepared->message.account);
        const cs::SendTimeVerdict verdict =
            cs::check_send_time(*schedule, now, limits ? limits->max_send_delay : 0);
        if (const char* refused = send_time_error(verdict)) {
            m.push_notice(window, kit::Notification::error(tr(refused)));
            return;
        }
        prepared->message.send_at = *schedule;
    }
    // Recipients are checked before the subject, so the user is not asked to confirm a message
    // that could not be sent anyway.
    if (auto problem = cs::check_recipients(prepared->message)) {
        show_problem(prepared->session, std::move(*problem));
        return;
    }
    if (!confirmed && !cs::has_subject(prepared->message)) {
        // The answer to the question is an event that comes back through `on_session_event` with
        // `confirmed` set. It repeats the time, so a message planned for tomorrow is not sent at
        // once, and the second pass prepares the message and checks the time anew.
        se::ComposeEvent answer = se::event::SendAnyway{};
        if (schedule)
            answer = se::event::SendAtAnyway{*schedule};
        compose_dialogs::open_no_subject_question(std::move(answer), prepared->session.downgrade(),
                                                  window);
        return;
    }
    const auto sent = m.source()->send_message(prepared->message, now);
    // An error about recipients is shown at the session's fields like a problem found above; other
    // errors become a notice.
    if (!sent) {
        if (const auto* refused = std::get_if<cs::mail_error::NotSendable>(&sent.error()))
            show_problem(prepared->session, refused->problem);
        else
            m.push_notice(window, kit::Notification::error(source::error_text(sent.error())));
        return;
    }
    // `finish_session` gets the id of the stored draft that was sent, so it can move the selection
    // on if that draft's row was selected.
    const std::optional<MessageId> replaced = prepared->message.draft;
    finish_session(m, key, ctx, replaced);
    // The session's window may have gone with it.
    const WindowHandle target = window.is_open() ? window : m.window();
    // A scheduled message gets a notice with its time. Otherwise a message the source still
    // reports a state for is announced as sending, and one without a state as sent; these two
    // share one notice key.
    if (schedule)
        m.push_notice(target, kit::Notification::success(texts::scheduled_notice_text(
                                  list::format_relative_date_time(m.display(), *schedule))));
    else if (m.source()->send_state(*sent))
        m.push_notice(target, kit::Notification::info(tr("mail-notice-sending"))
                                  .with_key(std::string(MailModule::kSendStateNotice)));
    else
        m.push_notice(target, kit::Notification::success(tr("mail-notice-sent"))
                                  .with_key(std::string(MailModule::kSendStateNotice)));
}

// Moves an inline session into its own window, or brings the window forward if there is one. The
// session itself stays the same, so its text, key and draft carry over.
void ComposeSessions::pop_out_session(MailModule& m, std::uint64_t key, Ctx& ctx) {
    if (windows_.contains(key)) {
        activate_session(key);
        return;
    }
    const auto s = session(key);
    if (!entry(key) || !s || !open_window_)
        return;
    commit_typed(*s);
    if (changed(s->read()))
        save_draft(m, key, ctx);
    // No window means no change: the key is not entered in `windows_`, so the session goes on
    // inline and stays pending if it was.
    const std::optional<WindowHandle> window = open_window_(*s, ctx.app());
    if (!window)
        return;
    windows_.emplace(key, *window);
    // Frees the place for a new message in the reading pane. Otherwise an empty selection would
    // still point at a session that is now elsewhere.
    if (pending_ == key)
        pending_.reset();
    // Closed while the module is busy (it closes windows itself): handled once it is done.
    (void)window->on_closed([weak = self_, module = module_, key] {
        // The callback knows the key, not the session, so it finds out when it runs whether there
        // is anything left to tidy up.
        ui_kit::App::current().enqueue_effect([weak, module, key] {
            auto self = weak.lock();
            auto mm = module.upgrade();
            if (self && mm)
                mm->update([&](MailModule& m2, Ctx& c) { self->window_gone(m2, key, c); });
        });
    });
    ctx.notify();
}

void ComposeSessions::window_gone(MailModule& m, std::uint64_t key, Ctx& ctx) {
    // Nothing to erase means `finish_session` or `save_open_sessions` closed the window itself and
    // has taken the session out, so this late call must not do it again.
    if (windows_.erase(key) == 0)
        return;
    const auto removed = sessions::remove_session(entries_, key);
    held_.erase(key);
    // The draft's session is over, so its row does not stay selected in the list.
    if (removed && removed->draft && removed->draft == m.selected_message())
        m.message_list().update([](auto& list, auto& lctx) { list.clear_selection(lctx); });
    m.reload_message_list(ctx);
    ctx.notify();
}

// Saves what changed in each open session and then closes the separate windows. Sessions shown
// inline are saved but stay open. A failed save gives a notice and the others still get their
// turn.
void ComposeSessions::save_open_sessions(MailModule& m, Ctx& ctx) {
    // The keys are copied first because saving reloads the message list, and the loop should not
    // depend on `entries_` staying untouched meanwhile. Each session is looked up again by its
    // key.
    std::vector<std::uint64_t> keys;
    for (const sessions::SessionEntry& e : entries_)
        keys.push_back(e.key);
    for (std::uint64_t key : keys) {
        const auto s = session(key);
        if (!s)
            continue;
        commit_typed(*s);
        if (changed(s->read()))
            save_draft(m, key, ctx);
    }
    // Closing runs each window's own goodbye, which takes its entry out.
    const auto windows = std::exchange(windows_, {});
    // `windows_` is already empty at this point, so the close callbacks that arrive later find no
    // key in `window_gone` and return.
    for (const auto& [key, window] : windows) {
        compose_window::close_compose_window(window);
        sessions::remove_session(entries_, key);
        held_.erase(key);
    }
}

// Gives the record and the message built from it, which belong together: `save_draft` stores the
// message and then marks that same record as saved. Empty when the entry or the session is gone,
// so a caller with a result may use `entry(key)` directly.
std::optional<ComposeSessions::Prepared> ComposeSessions::prepare_message(std::uint64_t key) const {
    const sessions::SessionEntry* e = entry(key);
    const auto s = session(key);
    if (!e || !s)
        return std::nullopt;
    commit_typed(*s);
    // The snapshot has to follow the commit above, or a typed address would be missing from the
    // message.
    se::DraftRecord record = s->read().snapshot();
    cs::Draft message = build_outgoing_message(record, e->source, e->forward, e->draft);
    return Prepared{std::move(record), std::move(message), *s};
}

// Stores the session as a draft and returns whether that worked. On failure neither the draft id
// nor the saved record moves, so the session still counts as changed and the next occasion tries
// again.
bool ComposeSessions::save_draft(MailModule& m, std::uint64_t key, Ctx& ctx) {
    auto prepared = prepare_message(key);
    if (!prepared)
        return false;
    auto saved = m.source()->save_draft(prepared->message, module::now_instant());
    if (!saved) {
        m.push_notice(prepared->session.read().window(),
                      kit::Notification::error(source::error_text(saved.error())));
        return false;
    }
    // The id returned by the store is kept, since it need not be the one passed in. The next save
    // then names this draft as the one to replace instead of adding another.
    entry(key)->draft = *saved;
    // The record taken before saving is marked as saved, not a new snapshot, so anything that
    // changed in between would still show up as a change.
    prepared->session.update([&](se::ComposeSession& x, se::ComposeSession::Ctx&) {
        x.set_saved_record(std::move(prepared->record));
    });
    m.reload_message_list(ctx);
    return true;
}

// Ends a session for good after sending, discarding or closing, and puts selection and focus in
// order. `replaced` names a draft whose row goes away; without it the draft, if there is one,
// stays in the list.
void ComposeSessions::finish_session(MailModule& m, std::uint64_t key, Ctx& ctx,
                                     std::optional<MessageId> replaced) {
    // The list takes the focus back only from the session the reading pane showed.
    const bool was_shown = inline_session(m.selected_message()) == key;
    // `was_shown` had to be read before this, as `inline_session` cannot find the session once its
    // entry is gone. The removed entry is kept for the look at its draft further down.
    const auto removed = sessions::remove_session(entries_, key);
    held_.erase(key);
    first_focus_.erase(key);
    if (pending_ == key)
        pending_.reset();
    if (const auto it = windows_.find(key); it != windows_.end()) {
        // The handle is copied because erasing destroys the stored one. The key goes before the
        // window closes, so that `window_gone` has nothing left to do for it.
        const WindowHandle window = it->second;
        windows_.erase(it);
        compose_window::close_compose_window(window);
    }
    // The sent draft's row goes from the list: its neighbour takes the selection.
    std::optional<MessageId> next;
    // The neighbour is worked out from the rows as they are before the reload, while the draft
    // still has its place among them. With rows A, B, C and B sent, `next_selection` gets all
    // three and B as the one going. Null rows are left out.
    if (replaced && replaced == m.selected_message() && m.rows()) {
        std::vector<MessageId> visible;
        for (const cs::SharedMessage& r : *m.rows())
            if (r)
                visible.push_back(r->id);
        const std::vector<MessageId> gone = {*replaced};
        next = usecases::next_selection(visible, gone);
    }
    m.reload_message_list(ctx);
    // Selected after the reload, so the choice is made in the list without the old draft.
    if (next)
        m.message_list().update([&](auto& list, auto& lctx) { list.select_id(next->str(), lctx); });
    // A closed session's draft that is selected no longer stays selected.
    else if (!replaced && removed && removed->draft && removed->draft == m.selected_message())
        m.message_list().update([](auto& list, auto& lctx) { list.clear_selection(lctx); });
    if (was_shown)
        m.message_list().read().focus.focus();
    ctx.notify();
}

// Called when the reading pane turns to something else. The session is dropped if nothing was
// written, else kept alive in the background and saved, so coming back to its message or draft
// finds it again.
void ComposeSessions::leave_session(MailModule& m, std::uint64_t key, Ctx& ctx) {
    if (pending_ == key)
        pending_.reset();
    const sessions::SessionEntry* e = entry(key);
    const auto s = session(key);
    if (!e || !s)
        return;
    commit_typed(*s);
    const se::DraftRecord now = s->read().snapshot();
    // An untouched answer is kept, as the user asked for it on that message; an untouched new
    // message or opened draft is dropped. The stored draft itself is not deleted by this.
    if (now == s->read().initial_record() && e->kind != SessionKind::Response) {
        sessions::remove_session(entries_, key);
        held_.erase(key);
        m.reload_message_list(ctx);
        return;
    }
    // Example: a new message with a subject typed is left for another row. It is no longer
    // pending, the save gives its entry a draft id, and the session stays in `held_`. Left again
    // without edits, it matches the saved record and is not written twice.
    if (now != s->read().saved_record())
        save_draft(m, key, ctx);
}

} // namespace ostrel_mail_ui::module_compose
