// The server work of the worker's later steps: body batches, background prefetch, folder
// listings page by page, the account extras, and the incremental changes with new-mail events.

#include <cstdio>
#include <fmt/format.h>
#include <iterator>
#include <ostrel_jmap/client/offline_window.hpp>
#include <ostrel_jmap/mail/account_extras.hpp>
#include <ostrel_jmap/mail/bodies.hpp>
#include <ostrel_jmap/mail/identities.hpp>
#include <ostrel_jmap/mail/mailbox.hpp>
#include <ostrel_jmap/sync/worker.hpp>

namespace ostrel_jmap::sync {

namespace {

using mail::api::MailError;
using Kind = MailError::Kind;

bool is_offline_or_signed_out(const MailError& e) {
    return e.kind == Kind::Offline || e.kind == Kind::SignInRequired;
}

std::optional<Instant> cutoff_now(const Engine& engine, Instant now) {
    const auto start = client::offline_window_start(engine.state().offline_window,
                                                    client::Instant{now.seconds, now.nanoseconds});
    if (!start) {
        return std::nullopt;
    }
    return Instant{start->seconds, start->nanos};
}

// The trace's start is a wall-clock instant, taken when the program set up the worker.
double seconds_since(std::chrono::system_clock::time_point start, Instant now) {
    const auto at = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(now.seconds) + std::chrono::nanoseconds(now.nanoseconds)));
    return std::chrono::duration<double>(at - start).count();
}

constexpr std::uint32_t kExtrasEvery = 75;
constexpr int kChangeRequestsPerAccount = 50;

} // namespace

StepOutcome fetch_body_batch(WorkerState& state, std::span<const Id> ids) {
    client::Handle& h = *state.handle;
    std::vector<Id> servers;
    {
        auto engine = h.read();
        for (const Id& id : ids) {
            servers.push_back(engine->server_id(id));
        }
    }
    auto fetched = mail::api::fetch_bodies(*state.session, servers);
    if (!fetched) {
        if (is_offline_or_signed_out(fetched.error())) {
            set_link_from(state, fetched.error());
        } else {
            auto engine = h.read();
            for (const Id& id : ids) {
                engine->mark_body_failed(id);
            }
        }
        return fetched.error();
    }
    set_link_from(state, std::nullopt);
    std::vector<Id> stored;
    bool again = false;
    {
        auto engine = h.change();
        for (const auto& [server, result] : *fetched) {
            for (std::size_t i = 0; i < ids.size(); ++i) {
                if (servers[i] != server) {
                    continue;
                }
                if (const auto* body = std::get_if<mail::api::body_fetch::Body>(&result)) {
                    engine->store_fetched_body(ids[i], body->body);
                    stored.push_back(ids[i]);
                } else if (std::holds_alternative<mail::api::body_fetch::Missing>(result)) {
                    engine->mark_body_failed(ids[i]);
                } else {
                    // Cut at the batch's cap: the single fetch brings it whole.
                    again = engine->request_body(ids[i], true) == BodyRequest::Queued || again;
                }
            }
        }
    }
    for (const Id& id : stored) {
        h.broadcast(engine_event::BodyReady{id});
    }
    return step::Continue{};
}

std::optional<StepOutcome> prefetch_offline_bodies(WorkerState& state) {
    if (!state.config.prefetch || !state.persisting()) {
        return std::nullopt;
    }
    client::Handle& h = *state.handle;
    WorkerClock& clock = *state.clock;
    const auto t0 = clock.now();
    const std::size_t limit = mail::api::batch_size(*state.session);
    std::vector<Id> batch;
    std::string summary;
    {
        auto engine = h.read();
        batch = engine->next_prefetch_batch(limit, cutoff_now(*engine, clock.utc_now()));
        if (!batch.empty()) {
            if (std::optional<model::Message> m = engine->message(batch.front())) {
                // A sender's subject must not be able to forge or break trace lines.
                for (const char c : m->subject) {
                    const auto u = static_cast<unsigned char>(c);
                    if (u < 0x20 || u == 0x7F)
                        fmt::format_to(std::back_inserter(summary), "\\x{:02x}", u);
                    else
                        summary.push_back(c);
                }
            }
        }
    }
    const auto planning = clock.now() - t0;
    if (batch.empty()) {
        if (state.prefetch_trace) {
            std::fputs(fmt::format("vorabladen: fertig nach {} Anfragen, {:.1f} s\n",
                                   state.prefetch_trace->requests,
                                   seconds_since(state.prefetch_trace->start, clock.utc_now()))
                           .c_str(),
                       stderr);
            state.prefetch_trace.reset();
        }
        return std::nullopt;
    }
    const auto t1 = clock.now();
    StepOutcome outcome = fetch_body_batch(state, batch);
    if (const auto* e = std::get_if<MailError>(&outcome); e && is_offline_or_signed_out(*e)) {
        h.read()->return_to_plan(batch);
    }
    if (state.prefetch_trace) {
        ++state.prefetch_trace->requests;
        const auto now = clock.now();
        std::fputs(fmt::format(
                       "vorabladen: Anfrage {} mit {} Inhalten ({}), Auswahl {} µs, Anfrage {} ms, "
                       "{:.1f} s seit Start\n",
                       state.prefetch_trace->requests, batch.size(), summary,
                       std::chrono::duration_cast<std::chrono::microseconds>(planning).count(),
                       std::chrono::duration_cast<std::chrono::milliseconds>(now - t1).count(),
                       seconds_since(state.prefetch_trace->start, clock.utc_now()))
                       .c_str(),
                   stderr);
    }
    if (std::holds_alternative<step::Continue>(outcome)) {
        return step::Pause{};
    }
    return outcome;
}

std::optional<StepOutcome> load_folder_messages(WorkerState& state, bool urgent) {
    client::Handle& h = *state.handle;
    std::optional<Id> folder;
    std::uint64_t position = 0;
    {
        auto engine = h.read();
        for (const Id& account : state.accounts) {
            auto it = engine->state().sync.find(account);
            if (it == engine->state().sync.end() || !it->second.folders) {
                continue;
            }
            const SyncProgress& progress = it->second;
            for (const model::FolderEntry& e : engine->state().folders) {
                if (e.folder.account != account || is_derived_id(e.folder.id)) {
                    continue;
                }
                auto p = progress.progress.find(e.folder.id);
                if (urgent ? p == progress.progress.end()
                           : p != progress.progress.end() && !p->second.done) {
                    folder = e.folder.id;
                    position = p == progress.progress.end() ? 0 : p->second.fetched;
                    break;
                }
            }
            if (folder) {
                break;
            }
        }
    }
    if (!folder) {
        return std::nullopt;
    }
    const std::uint64_t page = urgent ? state.config.open_page : state.config.background_page;
    if (urgent) {
        h.set_progress(Activity::Kind::Working);
    }
    auto listed = mail::api::list_folder(*state.session, folder->str(), position, page);
    set_link_from(state, listed ? std::nullopt : std::optional(listed.error()));
    if (!listed) {
        if (urgent) {
            h.set_progress(Activity::Kind::Idle);
        }
        return StepOutcome(listed.error());
    }
    h.change()->apply_listing_page(*folder, *listed, page, state.config.listing_cap);
    h.broadcast(engine_event::MessagesChanged{});
    if (urgent) {
        h.set_progress(Activity::Kind::Idle);
    }
    return StepOutcome(step::Continue{});
}

void refresh_account_extras(WorkerState& state) {
    if (state.extras_loaded && state.extras_skips + 1 < kExtrasEvery) {
        ++state.extras_skips;
        return;
    }
    if (state.accounts.empty()) {
        state.extras_loaded = true;
        state.extras_skips = 0;
        return;
    }
    client::Handle& h = *state.handle;
    bool changed = false;
    bool loaded = true;
    for (std::size_t i = 0; i < state.accounts.size(); ++i) {
        const Id& account = state.accounts[i];
        auto quota = mail::api::get_quota(*state.session, account.str());
        auto identities = mail::api::get_identities(*state.session, account.str());
        if (quota) {
            std::optional<Quota> q;
            if (*quota) {
                q = Quota{(*quota)->used, (*quota)->hard_limit};
            }
            changed = h.change()->set_quota(account, q) || changed;
        }
        if (identities) {
            std::vector<model::Identity> list;
            for (const client::Identity& id : *identities) {
                list.push_back(model::Identity{id.name, id.email, Id(id.id)});
            }
            changed = h.change()->set_identities(account, std::move(list)) || changed;
        }
        if (i == 0) {
            auto vacation = mail::mailbox::get_vacation_response(*state.session, account.str());
            if (vacation) {
                changed = h.change()->set_server_vacation(account, *vacation) || changed;
            }
            loaded = quota.has_value() &&
                     !(!identities && is_offline_or_signed_out(identities.error())) &&
                     !(!vacation && is_offline_or_signed_out(vacation.error()));
        }
    }
    state.extras_loaded = loaded;
    state.extras_skips = 0;
    if (changed) {
        h.broadcast(engine_event::ExtrasChanged{});
    }
}

std::vector<FolderGroup> group_by_folder(std::span<const model::Message> picked,
                                         const Engine& engine) {
    std::vector<FolderGroup> groups;
    for (const model::Message& m : picked) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const FolderGroup& g) { return g.folder.id == m.folder; });
        if (it == groups.end()) {
            FolderGroup group;
            group.folder.id = m.folder;
            for (const model::FolderEntry& e : engine.state().folders) {
                if (e.folder.id == m.folder) {
                    group.folder = e.folder;
                    break;
                }
            }
            groups.push_back(std::move(group));
            it = groups.end() - 1;
        }
        it->messages.push_back(m);
    }
    return groups;
}

StepOutcome apply_changes(WorkerState& state) {
    client::Handle& h = *state.handle;
    std::vector<Id> due;
    {
        auto engine = h.change();
        due = engine->complete_due_sends(state.clock->utc_now());
    }
    if (!due.empty()) {
        h.broadcast(engine_event::MessagesChanged{});
        for (const Id& id : due) {
            h.broadcast(engine_event::MessageSent{id});
        }
    }
    for (const Id& account : state.accounts) {
        for (int request = 0; request < kChangeRequestsPerAccount; ++request) {
            std::optional<std::string> folders_state;
            std::optional<std::string> messages_state;
            {
                auto engine = h.read();
                auto it = engine->state().sync.find(account);
                if (it == engine->state().sync.end()) {
                    break;
                }
                folders_state = it->second.folders;
                messages_state = it->second.messages;
            }
            auto changes = mail::api::fetch_changes(
                *state.session, account.str(),
                folders_state ? std::optional<std::string_view>(*folders_state) : std::nullopt,
                messages_state ? std::optional<std::string_view>(*messages_state) : std::nullopt);
            if (!changes) {
                set_link_from(state, changes.error());
                return changes.error();
            }
            set_link_from(state, std::nullopt);
            std::vector<EngineEvent> events;
            bool more = false;
            {
                auto engine = h.change();
                if (!engine->state().outbox.empty()) {
                    return step::Continue{};
                }
                if (changes->mailboxes) {
                    const auto& part = *changes->mailboxes;
                    if (!part) {
                        if (part.error().kind != Kind::CannotCalculateChanges) {
                            return part.error();
                        }
                        engine->sync_state_entry(account).folders.reset();
                        more = true;
                    } else {
                        if (!part->folders.empty() || !part->destroyed.empty()) {
                            events.emplace_back(engine_event::FoldersChanged{});
                        }
                        engine->apply_folder_changes(account, *part);
                        more = more || part->has_more_changes;
                    }
                }
                if (changes->emails) {
                    const auto& part = *changes->emails;
                    if (!part) {
                        if (part.error().kind != Kind::CannotCalculateChanges) {
                            return part.error();
                        }
                        engine->drop_account_messages(account);
                        events.emplace_back(engine_event::MessagesChanged{});
                    } else {
                        if (!part->messages.empty() || !part->destroyed.empty()) {
                            events.emplace_back(engine_event::MessagesChanged{});
                        }
                        if (state.synced_once) {
                            const std::vector<model::Message> fresh =
                                engine->new_mail(part->messages);
                            for (FolderGroup& g : group_by_folder(fresh, *engine)) {
                                events.emplace_back(engine_event::NewMail{std::move(g)});
                            }
                        }
                        engine->apply_message_changes(account, *part);
                        more = more || part->has_more_changes;
                    }
                }
            }
            for (EngineEvent& event : events) {
                h.broadcast(std::move(event));
            }
            if (!more) {
                break;
            }
        }
    }
    return step::PassDone{};
}

} // namespace ostrel_jmap::sync
