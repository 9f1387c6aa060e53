#include <algorithm>
#include <limits>
#include <ostrel_jmap/mail/account_extras.hpp>
#include <ostrel_jmap/mail/bodies.hpp>
#include <ostrel_jmap/mail/mailbox.hpp>
#include <ostrel_jmap/mail/replay.hpp>
#include <ostrel_jmap/mail/search.hpp>
#include <ostrel_jmap/sync/worker.hpp>

namespace ostrel_jmap::sync {

namespace {

using mail::api::MailError;
using Kind = MailError::Kind;
using namespace std::chrono_literals;

class SystemWorkerClock final : public WorkerClock {
public:
    std::chrono::steady_clock::time_point now() override {
        return std::chrono::steady_clock::now();
    }
    Instant utc_now() override {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
        return Instant{seconds.count(), static_cast<std::int32_t>((since - seconds).count())};
    }
    bool wait(client::Handle& handle, std::chrono::nanoseconds timeout) override {
        return handle.wait(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout));
    }
};

bool is_offline_or_signed_out(const MailError& e) {
    return e.kind == Kind::Offline || e.kind == Kind::SignInRequired;
}

LinkState answered(const WorkerState& state) {
    if (state.synced_once) {
        return link_state::Connected{};
    }
    return link_state::Syncing{};
}

// The reduced rule of replays: only a lost connection or sign-in says something about the link.
void set_link_reduced(WorkerState& state, const std::optional<MailError>& error) {
    if (error && is_offline_or_signed_out(*error)) {
        set_link_from(state, error);
    } else {
        set_link_from(state, std::nullopt);
    }
}

const Id* message_of(const model::MessageOp& op) {
    return std::visit(
        [](const auto& o) -> const Id* {
            if constexpr (requires { o.message; }) {
                return &o.message;
            } else {
                return nullptr;
            }
        },
        op);
}

Id folder_of(const model::FolderOp& op) {
    return std::visit(
        [](const auto& f) -> Id {
            if constexpr (requires { f.folders; }) {
                return f.folders.empty() ? Id() : f.folders.front();
            } else {
                return f.folder;
            }
        },
        op);
}

model::Problem replay_problem(const MailError& error, const model::MessageOp& op) {
    const auto* folder = std::get_if<model::message_op::Folder>(&op);
    switch (error.kind) {
    case Kind::NotFound:
        if (folder) {
            return model::mail_error::UnknownFolder{folder_of(folder->write)};
        }
        return model::mail_error::UnknownMessage{message_of(op) ? *message_of(op) : Id()};
    case Kind::SenderNotAllowed:
        if (folder) {
            return model::mail_error::Rejected{};
        }
        return model::mail_error::SenderNotAllowed{};
    default:
        return model::mail_error::Rejected{};
    }
}

// Step a: one queued local operation.
std::optional<StepOutcome> replay_step(WorkerState& state) {
    client::Handle& h = *state.handle;
    std::optional<model::MessageOp> op;
    std::uint64_t sends = 0;
    {
        auto engine = h.read();
        op = engine->next_replay_operation();
        if (op && std::holds_alternative<model::message_op::Send>(*op)) {
            for (const auto& [seq, entry] : engine->state().outbox.entries) {
                sends += std::holds_alternative<model::message_op::Send>(entry.write);
            }
        }
    }
    if (!op) {
        return std::nullopt;
    }
    const bool is_send = std::holds_alternative<model::message_op::Send>(*op);
    if (is_send) {
        h.set_progress(Activity::Kind::Sending,
                       static_cast<std::uint32_t>(std::min<std::uint64_t>(
                           sends, std::numeric_limits<std::uint32_t>::max())));
    } else {
        h.set_progress(Activity::Kind::Working);
    }
    mail::api::ReplayResult result = mail::api::replay_outbox_operation(*state.session, *op);
    const MailError* error = std::get_if<MailError>(&result);
    if (error && is_offline_or_signed_out(*error)) {
        const MailError e = *error;
        ++state.replay_failures;
        state.replay_after =
            state.clock->now() + std::max<std::chrono::nanoseconds>(
                                     poll_period(state.config.interval, h.push_connected()),
                                     backoff(state.replay_failures - 1));
        set_link_from(state, e);
        h.set_progress(Activity::Kind::Idle);
        return StepOutcome(e);
    }
    set_link_reduced(state, std::nullopt);
    state.replay_failures = 0;
    state.replay_after.reset();
    const std::optional<MailError> failed = error ? std::optional(*error) : std::nullopt;
    // The local id of the message the operation was about, for the events.
    std::optional<Id> local;
    {
        auto engine = h.change();
        if (const Id* m = message_of(*op)) {
            local = engine->local_id(*m);
        }
        engine->apply_replay_result(std::move(result));
    }
    const bool folders = std::holds_alternative<model::message_op::Copy>(*op) ||
                         std::holds_alternative<model::message_op::Folder>(*op);
    if (!failed) {
        if (is_send || std::holds_alternative<model::message_op::SaveDraft>(*op)) {
            h.broadcast(engine_event::MessagesChanged{});
        }
        if (is_send && local) {
            h.broadcast(engine_event::MessageSent{*local});
        }
    } else {
        model::Problem problem = replay_problem(*failed, *op);
        if (is_send && local) {
            h.broadcast(engine_event::SendFailed{*local, problem});
        }
        h.broadcast(engine_event::OperationFailed{std::move(problem)});
    }
    if (folders) {
        h.broadcast(engine_event::FoldersChanged{});
    }
    h.set_progress(Activity::Kind::Idle);
    return StepOutcome(step::Continue{});
}

// Step b: a changed out-of-office reply.
std::optional<StepOutcome> vacation_step(WorkerState& state) {
    client::Handle& h = *state.handle;
    std::optional<VacationChange> change = h.read()->pending_vacation();
    if (!change) {
        return std::nullopt;
    }
    auto sent =
        mail::mailbox::set_vacation_response(*state.session, change->account.str(), change->reply);
    if (!sent && is_offline_or_signed_out(sent.error())) {
        set_link_from(state, sent.error());
        return StepOutcome(sent.error());
    }
    set_link_reduced(state, std::nullopt);
    h.change()->finish_vacation(*change, sent.has_value());
    if (!sent) {
        h.broadcast(engine_event::OperationFailed{model::mail_error::Rejected{}});
    }
    h.broadcast(engine_event::ExtrasChanged{});
    return StepOutcome(step::Continue{});
}

// Step c: the message the user opened.
std::optional<StepOutcome> opened_step(WorkerState& state) {
    client::Handle& h = *state.handle;
    std::optional<Id> id;
    Id server;
    {
        auto engine = h.read();
        id = engine->next_priority_body();
        if (id) {
            server = engine->server_id(*id);
        }
    }
    if (!id) {
        return std::nullopt;
    }
    auto fetched = mail::api::fetch_body(*state.session, server.str());
    set_link_from(state, fetched ? std::nullopt : std::optional(fetched.error()));
    if (!fetched) {
        if (fetched.error().kind == Kind::NotFound) {
            return StepOutcome(step::Continue{});
        }
        if (fetched.error().kind == Kind::Offline) {
            h.read()->request_body(*id, true);
        }
        return StepOutcome(fetched.error());
    }
    if (*fetched) {
        h.change()->store_fetched_body(*id, **fetched);
        h.broadcast(engine_event::BodyReady{*id});
    }
    return StepOutcome(step::Continue{});
}

// Step d: the bytes of an attachment.
std::optional<StepOutcome> attachment_step(WorkerState& state) {
    client::Handle& h = *state.handle;
    std::optional<AttachmentJob> job;
    Id server;
    {
        auto engine = h.read();
        job = engine->next_attachment_download();
        if (job) {
            server = engine->server_id(job->message);
        }
    }
    if (!job) {
        return std::nullopt;
    }
    if (state.cached_attachment) {
        if (std::optional<persist::Bytes> bytes =
                state.cached_attachment(job->message.str(), job->attachment.id)) {
            h.read()->store_attachment_data(job->message, job->attachment.id, *bytes);
            h.broadcast(engine_event::AttachmentReady{job->attachment.id, job->message});
            return StepOutcome(step::Continue{});
        }
    }
    auto bytes = mail::api::download_attachment(*state.session, server.str(), job->attachment);
    set_link_from(state, bytes ? std::nullopt : std::optional(bytes.error()));
    if (!bytes) {
        if (bytes.error().kind == Kind::NotFound) {
            return StepOutcome(step::Continue{});
        }
        return StepOutcome(bytes.error());
    }
    const auto* data = reinterpret_cast<const std::byte*>(bytes->data());
    h.change()->store_attachment(
        job->message, job->attachment.id,
        std::make_shared<const std::vector<std::byte>>(data, data + bytes->size()));
    h.broadcast(engine_event::AttachmentReady{job->attachment.id, job->message});
    return StepOutcome(step::Continue{});
}

// Step e: a batch of the normal body queue.
std::optional<StepOutcome> body_batch_step(WorkerState& state) {
    const std::size_t limit = mail::api::batch_size(*state.session);
    std::vector<Id> batch = state.handle->read()->next_fetch_batch(limit);
    if (batch.empty()) {
        return std::nullopt;
    }
    return fetch_body_batch(state, batch);
}

// Step f: the server search the user asked for.
std::optional<StepOutcome> search_step(WorkerState& state) {
    client::Handle& h = *state.handle;
    std::optional<SearchRequest> request = h.read()->take_due_search();
    if (!request) {
        return std::nullopt;
    }
    auto found = mail::api::search_messages(*state.session, request->scope, request->text, 200);
    set_link_from(state, found ? std::nullopt : std::optional(found.error()));
    if (!found) {
        h.read()->search_again(*request);
        return StepOutcome(found.error());
    }
    bool taken = false;
    {
        auto engine = h.change();
        if (engine->state().outbox.empty()) {
            taken = engine->apply_search_results(*request, std::move(*found));
        } else {
            engine->search_again(*request);
        }
    }
    if (taken) {
        h.broadcast(engine_event::MessagesChanged{});
    }
    return StepOutcome(step::Continue{});
}

// Step g: the folder list of an account never loaded.
std::optional<StepOutcome> new_account_step(WorkerState& state) {
    client::Handle& h = *state.handle;
    std::optional<Id> account;
    {
        auto engine = h.read();
        for (const Id& a : state.accounts) {
            auto it = engine->state().sync.find(a);
            if (it == engine->state().sync.end() || !it->second.folders) {
                account = a;
                break;
            }
        }
    }
    if (!account) {
        return std::nullopt;
    }
    h.set_progress(Activity::Kind::Working);
    auto list = mail::api::get_mailboxes(*state.session, account->str());
    set_link_from(state, list ? std::nullopt : std::optional(list.error()));
    if (!list) {
        h.set_progress(Activity::Kind::Idle);
        return StepOutcome(list.error());
    }
    h.change()->apply_folder_list(*account, std::move(list->state), std::move(list->folders));
    h.broadcast(engine_event::FoldersChanged{});
    h.set_progress(Activity::Kind::Idle);
    return StepOutcome(step::Continue{});
}

StepOutcome connect_step(WorkerState& state) {
    if (!state.connect) {
        return step::Idle{};
    }
    client::Handle& h = *state.handle;
    h.set_progress(Activity::Kind::Connecting);
    mail::api::MailResult<Connection> connection = state.connect();
    if (!connection) {
        set_link_from(state, connection.error());
        h.set_progress(Activity::Kind::Idle);
        return connection.error();
    }
    h.set_link_state(answered(state));
    state.offline_since.reset();
    state.accounts.clear();
    for (const Account& a : connection->accounts) {
        state.accounts.push_back(a.id);
    }
    {
        auto engine = h.change();
        engine->set_accounts(connection->accounts);
        for (const Account& a : connection->accounts) {
            engine->set_capabilities(
                a.id, mail::api::account_capabilities(*connection->mail, a.id.str()));
        }
    }
    state.session = std::move(connection->mail);
    state.extras_loaded = false;
    h.broadcast(engine_event::FoldersChanged{});
    h.set_progress(Activity::Kind::Idle);
    return step::Continue{};
}

StepOutcome pass_step(WorkerState& state, bool due) {
    using Step = std::optional<StepOutcome> (*)(WorkerState&);
    // A queued operation that keeps failing waits for its time; the changes pass waits with it,
    // since nothing the server changed is applied before the queue is empty.
    const bool held_back = state.replay_after && state.clock->now() < *state.replay_after &&
                           !state.handle->read()->state().outbox.empty();
    if (!held_back) {
        if (std::optional<StepOutcome> outcome = replay_step(state)) {
            return *outcome;
        }
    }
    for (Step s : {Step(vacation_step), Step(opened_step), Step(attachment_step),
                   Step(body_batch_step), Step(search_step), Step(new_account_step)}) {
        if (std::optional<StepOutcome> outcome = s(state)) {
            return *outcome;
        }
    }
    if (std::optional<StepOutcome> outcome = load_folder_messages(state, true)) {
        return *outcome;
    }
    client::Handle& h = *state.handle;
    // The first pass also asks for what changed on the server while the program was closed (a
    // cache holds the state it had then), and the folders count as up to date only after it:
    // waiting for the poll period left folders deleted meanwhile on show under "up to date".
    const bool first = !state.synced_once;
    if (first) {
        state.synced_once = true;
        h.set_link_state(link_state::Connected{});
    }
    if ((due || first) && !held_back) {
        h.set_progress(Activity::Kind::Working);
        refresh_account_extras(state);
        StepOutcome outcome = apply_changes(state);
        h.set_progress(Activity::Kind::Idle);
        return outcome;
    }
    if (first) {
        h.notify_status(status::LastSync{state.clock->utc_now()});
    }
    if (!state.extras_loaded) {
        refresh_account_extras(state);
    }
    if (std::optional<StepOutcome> outcome = load_folder_messages(state, false)) {
        return *outcome;
    }
    if (std::optional<StepOutcome> outcome = prefetch_offline_bodies(state)) {
        return *outcome;
    }
    return step::Idle{};
}

} // namespace

std::shared_ptr<WorkerClock> system_worker_clock() {
    static const std::shared_ptr<WorkerClock> clock = std::make_shared<SystemWorkerClock>();
    return clock;
}

std::chrono::seconds backoff(std::uint32_t failures_so_far) {
    const std::uint32_t k = std::min<std::uint32_t>(failures_so_far + 1, 6);
    return std::min(std::chrono::seconds(1 << k), std::chrono::seconds(60));
}

std::chrono::nanoseconds poll_period(std::chrono::nanoseconds interval, bool push_connected) {
    return push_connected ? client::at_least_one_minute(interval) : interval;
}

std::optional<std::chrono::nanoseconds> wait_after(const StepOutcome& outcome,
                                                   std::uint32_t failures) {
    if (std::holds_alternative<step::Pause>(outcome)) {
        return 200ms;
    }
    if (std::holds_alternative<MailError>(outcome)) {
        return backoff(failures);
    }
    return std::nullopt; // Continue and PassDone go on; Idle waits for the period (the loop)
}

void set_link_from(WorkerState& state, const std::optional<MailError>& error) {
    client::Handle& h = *state.handle;
    if (error && error->kind == Kind::Offline) {
        if (!state.offline_since) {
            state.offline_since = state.clock->utc_now();
        }
        h.set_link_state(link_state::Offline{*state.offline_since});
        return;
    }
    state.offline_since.reset();
    if (!error) {
        h.set_link_state(answered(state));
        return;
    }
    switch (error->kind) {
    case Kind::NotConfigured:
        h.set_link_state(link_state::NotConfigured{});
        return;
    case Kind::SignInRequired:
        h.set_link_state(link_state::SignInRequired{});
        return;
    case Kind::CannotCalculateChanges:
    case Kind::NotFound:
        h.set_link_state(answered(state));
        return;
    default:
        h.set_link_state(link_state::Failed{});
        return;
    }
}

StepOutcome run_step(WorkerState& state, bool due) {
    return state.session ? pass_step(state, due) : connect_step(state);
}

void run_worker(WorkerState state) {
    client::Handle& h = *state.handle;
    WorkerClock& clock = *state.clock;
    auto last_pass = clock.now();
    bool requested = false;
    std::uint32_t failures = 0;
    while (!h.stopping()) {
        requested = h.take_sync_requested() || requested;
        const auto now = clock.now();
        const auto period = poll_period(state.config.interval, h.push_connected());
        const bool due = now >= last_pass + period;
        if (h.take_reset_requested() && state.connect) {
            state.session.reset();
            state.accounts.clear();
            state.synced_once = false;
            state.offline_since.reset();
            state.extras_loaded = false;
            state.replay_failures = 0;
            state.replay_after.reset();
            {
                auto engine = h.change();
                engine->reset(engine->accounts());
                engine->set_full_rewrite();
            }
            h.broadcast(engine_event::FoldersChanged{});
        }
        StepOutcome outcome = run_step(state, due || requested);
        if (const auto* e = std::get_if<MailError>(&outcome);
            e && e->kind == Kind::SignInRequired) {
            state.session.reset();
        }
        if (std::holds_alternative<step::PassDone>(outcome)) {
            h.notify_status(status::LastSync{clock.utc_now()});
            last_pass = clock.now();
            requested = false;
            failures = 0;
            continue;
        }
        if (std::holds_alternative<step::Continue>(outcome)) {
            failures = 0;
            continue;
        }
        if (std::holds_alternative<step::Idle>(outcome)) {
            // Without a connection the period never ends in a pass: start the next one, so
            // that the loop waits instead of spinning.
            const auto now_after = clock.now();
            if (last_pass + period <= now_after) {
                last_pass = now_after;
            }
            clock.wait(h, last_pass + period - now_after);
            continue;
        }
        const std::chrono::nanoseconds timeout = *wait_after(outcome, failures);
        const bool woken = clock.wait(h, timeout);
        if (std::holds_alternative<MailError>(outcome)) {
            failures = woken ? 0 : failures + 1;
        } else {
            failures = 0;
        }
    }
}

} // namespace ostrel_jmap::sync
