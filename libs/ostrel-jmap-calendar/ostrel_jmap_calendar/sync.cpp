#include "ostrel_jmap_calendar/sync.hpp"

#include "ostrel_core/thread_name.hpp"
#include "ostrel_jmap/client/json_equal.hpp"

#include <fmt/format.h>

namespace ostrel_jmap_calendar::sync {

namespace kind = persist::kind;
using api::ApiError;
using cache::QueuedOperation;
using mapping::Json;
using ErrorKind = ApiError::Kind;

namespace {

PassEnd fail_pass(persist::CalendarStore& store, const ApiError& error) {
    if (error.kind == ErrorKind::NeedsSignIn) {
        store.set_status(kind::NeedsSignIn);
        return PassEnd::NeedsSignIn;
    }
    store.set_status(kind::Offline);
    return PassEnd::Offline;
}

bool passing(const ApiError& error) {
    return error.kind == ErrorKind::Offline || error.kind == ErrorKind::NeedsSignIn;
}

// The server already holds every value of the patch: the change arrived, its answer did not.
bool holds_patch(const Json& current, const Json& patch) {
    Json patched = current;
    mapping::apply_patch(patched, patch);
    return ostrel_jmap::client::json_equal::equal(patched, current);
}

std::optional<Json> fetch_or_none(const api::Client& client, std::string_view account,
                                  std::string_view id) {
    auto got = api::get_events(client, account, id);
    return got ? std::move(*got) : std::nullopt;
}

// What the sending goes on with after one operation: the next one, the next one while this one
// stays queued for a later pass, or nothing more in this pass.
enum class Step { Next, PassOver, Stop };

// Refusals after which an operation stops waiting in the queue and waits for the user.
constexpr std::uint32_t REFUSALS_BEFORE_CONFLICT = 3;

// What one pass learnt of the server. A refusal counts only when the server answered something
// else sensibly in the same pass: a maintenance page, a proxy's refusal or a stale address fails
// every request alike and says nothing about the operation.
struct PassLog {
    bool answered = false;
    std::optional<ApiError> failure; // the first failure that was not a passing one
    std::vector<std::pair<QueuedOperation, ApiError>> refusals;

    // A method error is a sane server's answer; anything else may be the failure of all.
    void failed(const ApiError& error) {
        if (error.kind == ErrorKind::Method)
            answered = true;
        else if (!failure)
            failure = error;
    }
};

std::string describe(persist::CalendarStore& store, const QueuedOperation& op) {
    if (const auto* calendar = std::get_if<QueuedOperation::Calendar>(&op.kind))
        return fmt::format("Kalender „{}“ ({})", calendar->before.name, calendar->id);
    const std::string& id = *op.event_id();
    std::string title;
    if (const auto e = store.lock()->event(id))
        title = e->title;
    else if (const auto* destroy = std::get_if<QueuedOperation::Destroy>(&op.kind))
        title = destroy->undo.event.title;
    return fmt::format("Termin „{}“ ({})", title, id);
}

// The server refused the operation in a way a retry meets again: a 4xx, a request refused
// whole, an answer that cannot be read. It stays queued while the changes of other events go
// on; whether the refusal counts is decided at the end of the pass.
Step refused(persist::CalendarStore& store, const QueuedOperation& op, const ApiError& error,
             PassLog& pass) {
    // An answer that could not be read may hide a create that happened.
    store.lock()->mark_unsure(op.sequence);
    pass.failed(error);
    pass.refusals.emplace_back(op, error);
    return Step::PassOver;
}

// The last refusal of an operation: a calendar's setting goes back to the server's, an event
// change waits as a conflict beside the server's version.
std::optional<PassEnd> give_up(persist::CalendarStore& store, const api::Client& client,
                               const QueuedOperation& op, const ApiError& error,
                               std::uint32_t times) {
    const std::string what = describe(store, op);
    if (std::holds_alternative<QueuedOperation::Calendar>(op.kind)) {
        store.lock()->reject_operation(op.sequence);
        store.listeners().notify(kind::Refused);
        store.listeners().notify(kind::Calendars);
        store.log(fmt::format("Kalender: {} {}-mal abgelehnt, Änderung zurückgenommen: {}", what,
                              times, error.text));
        return std::nullopt;
    }
    std::optional<Json> server;
    if (!std::holds_alternative<QueuedOperation::Create>(op.kind)) {
        const auto* update = std::get_if<QueuedOperation::Update>(&op.kind);
        const auto* destroy = std::get_if<QueuedOperation::Destroy>(&op.kind);
        // The version the change was made on stands in when the server's cannot be read.
        server = update ? update->undo.object : destroy->undo.object;
        const auto split = mapping::split_scoped_id(*op.event_id());
        api::ApiResult<std::optional<Json>> current =
            std::unexpected(ApiError{ErrorKind::Other, "keine Serverkennung", std::nullopt});
        if (split)
            current = api::get_events(client, split->first, split->second);
        if (current) {
            server = std::move(*current);
        } else if (passing(current.error())) {
            return fail_pass(store, current.error());
        } else {
            store.log(fmt::format("Kalender: Serverfassung von {} nicht lesbar, die zuletzt "
                                  "bekannte gilt: {}",
                                  what, current.error().text));
        }
    }
    store.lock()->record_conflict(op.sequence, std::move(server));
    store.listeners().notify(kind::Conflicts);
    store.log(fmt::format("Kalender: {} {}-mal abgelehnt, wartet als Konflikt auf eine "
                          "Entscheidung, beide Fassungen bleiben: {}",
                          what, times, error.text));
    return std::nullopt;
}

// Counts the pass's refusals when the server was otherwise sane; a pass without a single good
// answer counts nothing and ends as a failure, the operations staying queued.
std::optional<PassEnd> count_refusals(persist::CalendarStore& store, const api::Client& client,
                                      const PassLog& pass) {
    if (!pass.answered) {
        if (!pass.failure)
            return std::nullopt;
        if (pass.refusals.empty())
            store.log(fmt::format("Kalender: keine brauchbare Antwort des Servers: {}",
                                  pass.failure->text));
        else
            store.log(fmt::format("Kalender: keine brauchbare Antwort des Servers, {} abgelehnte "
                                  "Änderungen bleiben ungezählt in der Warteschlange: {}",
                                  pass.refusals.size(), pass.failure->text));
        store.set_status(kind::Offline);
        return PassEnd::Offline;
    }
    for (const auto& [op, error] : pass.refusals) {
        // Gone meanwhile (resolved, undone, another user): there is nothing to count.
        const std::uint32_t times = store.lock()->note_refusal(op.sequence);
        if (times == 0)
            continue;
        if (times < REFUSALS_BEFORE_CONFLICT) {
            store.log(fmt::format("Kalender: {} vom Server abgelehnt ({}. Mal), bleibt in der "
                                  "Warteschlange: {}",
                                  describe(store, op), times, error.text));
            continue;
        }
        if (auto end = give_up(store, client, op, error, times))
            return end;
    }
    return std::nullopt;
}

// The outcome of a send that failed: a method refusal undoes the change, a passing failure keeps
// it first in the queue and ends sending for this pass.
Step failed_send(persist::CalendarStore& store, const QueuedOperation& op, const ApiError& error,
                 std::optional<PassEnd>& end, PassLog& pass) {
    if (error.kind == ErrorKind::Method) {
        pass.answered = true;
        store.lock()->reject_operation(op.sequence);
        store.listeners().notify(kind::Refused);
        store.listeners().notify(std::holds_alternative<QueuedOperation::Calendar>(op.kind)
                                     ? kind::Calendars
                                     : kind::Events);
        return Step::Next;
    }
    if (!passing(error))
        return refused(store, op, error, pass);
    // Neither adds to nor ends the operation's refusals: a busy server says nothing of it.
    store.lock()->mark_unsure(op.sequence);
    end = fail_pass(store, error);
    store.log(fmt::format("Kalender: Änderung bleibt in der Warteschlange: {}", error.text));
    return Step::Stop;
}

void accepted(persist::CalendarStore& store, bool created) {
    store.set_status(kind::Connected);
    if (created)
        store.listeners().notify(kind::Events);
}

Step send_one(persist::CalendarStore& store, const api::Client& client, const QueuedOperation& op,
              std::optional<PassEnd>& end, PassLog& pass) {
    const auto failed = [&](const ApiError& error) {
        return failed_send(store, op, error, end, pass);
    };
    const auto done = [&](std::optional<std::string> id, std::optional<Json> object) {
        pass.answered = true;
        store.lock()->complete_operation(op.sequence, std::move(id), std::move(object));
        return Step::Next;
    };
    if (const auto* create = std::get_if<QueuedOperation::Create>(&op.kind)) {
        if (create->unsure) {
            auto found = api::query_events(client, create->account, create->uid);
            if (!found)
                return failed(found.error());
            if (*found) {
                auto object = fetch_or_none(client, create->account, **found);
                const auto step = done(**found, std::move(object));
                accepted(store, true);
                return step;
            }
        }
        auto id = api::create_event(client, create->account, create->object, create->notify);
        if (!id)
            return failed(id.error());
        auto object = fetch_or_none(client, create->account, *id);
        const auto step = done(*id, std::move(object));
        accepted(store, true);
        return step;
    }
    if (const auto* calendar = std::get_if<QueuedOperation::Calendar>(&op.kind)) {
        const auto split = mapping::split_scoped_id(calendar->id);
        if (!split) {
            store.lock()->reject_operation(op.sequence);
            return Step::Next;
        }
        auto sent = api::set_calendars(client, split->first, split->second, calendar->patch);
        if (!sent)
            return failed(sent.error());
        const auto step = done(std::nullopt, std::nullopt);
        accepted(store, false);
        return step;
    }
    const auto* update = std::get_if<QueuedOperation::Update>(&op.kind);
    const auto* destroy = std::get_if<QueuedOperation::Destroy>(&op.kind);
    const auto split = mapping::split_scoped_id(*op.event_id());
    if (!split) {
        store.lock()->reject_operation(op.sequence);
        return Step::Next;
    }
    const auto& [account, server_id] = *split;
    const auto& base = update ? update->base : destroy->base;
    if (base) {
        auto current = api::get_events(client, account, server_id);
        if (!current)
            return failed(current.error());
        if (!*current && destroy) {
            // Already gone: a retried delete whose answer was lost.
            const auto step = done(std::nullopt, std::nullopt);
            accepted(store, false);
            return step;
        }
        if (!*current || !ostrel_jmap::client::json_equal::equal(**current, *base)) {
            if (update && *current && holds_patch(**current, update->patch)) {
                const auto step = done(std::nullopt, std::move(*current));
                accepted(store, false);
                return step;
            }
            pass.answered = true;
            store.lock()->record_conflict(op.sequence, std::move(*current));
            store.listeners().notify(kind::Conflicts);
            return Step::Next;
        }
    }
    if (update) {
        auto sent = api::update_event(client, account, server_id, update->patch, update->notify);
        if (!sent)
            return failed(sent.error());
        auto object = fetch_or_none(client, account, server_id);
        const auto step = done(std::nullopt, std::move(object));
        accepted(store, false);
        return step;
    }
    auto sent = api::destroy_event(client, account, server_id, destroy->notify);
    if (!sent && sent.error().method != ostrel_jmap::client::MethodErrorKind::Kind::NotFound)
        return failed(sent.error());
    const auto step = done(std::nullopt, std::nullopt);
    accepted(store, false);
    return step;
}

std::optional<PassEnd> send_queue(persist::CalendarStore& store, const api::Client& client,
                                  PassLog& pass) {
    std::optional<PassEnd> end;
    std::set<std::uint64_t> passed_over;
    while (true) {
        const std::optional<QueuedOperation> op = store.lock()->next_operation(passed_over);
        if (!op)
            return std::nullopt;
        switch (send_one(store, client, *op, end, pass)) {
        case Step::Stop:
            return end;
        case Step::PassOver:
            passed_over.insert(op->sequence);
            break;
        case Step::Next:
            break;
        }
    }
}

// Server changes the pull leaves for later: those of an event with a change still queued (the
// change's outcome brings the server's version), and the server's copy of a create whose answer
// was lost, so that the event does not show twice.
class Waiting {
public:
    explicit Waiting(const cache::CalendarCache& c) {
        for (const auto& op : c.queue()) {
            const std::string* id = op.event_id();
            if (!id || c.conflict_map().contains(*id))
                continue;
            ids_.insert(*id);
            if (const auto* create = std::get_if<QueuedOperation::Create>(&op.kind);
                create && create->unsure)
                uids_.insert(create->uid);
        }
    }
    bool holds(std::string_view account, const Json& object) const {
        const std::string id = mapping::str_field(object, "id");
        if (!id.empty() && ids_.contains(mapping::scoped_id(account, id)))
            return true;
        const std::string uid = mapping::str_field(object, "uid");
        return !uid.empty() && uids_.contains(uid);
    }
    bool holds(std::string_view account, const std::string& id) const {
        return ids_.contains(mapping::scoped_id(account, id));
    }

private:
    std::set<std::string> ids_;
    std::set<std::string> uids_;
};

// Takes out of the list what waits; true when something did.
template <class T>
bool hold_back(const Waiting& waiting, std::string_view account, std::vector<T>& items) {
    return std::erase_if(items, [&](const T& item) { return waiting.holds(account, item); }) > 0;
}

// Changes since the stored state, or everything when there is none or the server cannot tell.
// What waits for the queue is fetched again in a later pass: the state stays where it was.
std::optional<PassEnd> fetch_events(persist::CalendarStore& store, const api::Client& client,
                                    const std::string& account, PassLog& pass) {
    std::optional<std::string> state;
    {
        auto c = store.lock();
        if (const auto found = c->states().find(account); found != c->states().end())
            state = found->second;
    }
    bool full = !state;
    bool held = false;
    while (state) {
        auto changes = api::event_changes(client, account, *state);
        if (!changes) {
            if (changes.error().kind == ErrorKind::CannotCalculateChanges) {
                pass.answered = true;
                full = true;
                break;
            }
            if (passing(changes.error()))
                return fail_pass(store, changes.error());
            pass.failed(changes.error());
            if (pass.answered)
                store.lock()->set_state(account, std::nullopt);
            return std::nullopt;
        }
        pass.answered = true;
        bool changed = false;
        {
            auto c = store.lock();
            const Waiting waiting(*c);
            held |= hold_back(waiting, account, changes->events);
            held |= hold_back(waiting, account, changes->destroyed);
            changed = c->apply_event_changes(account, changes->events, changes->destroyed);
            if (!held)
                c->set_state(account, changes->new_state);
        }
        if (changed)
            store.listeners().notify(kind::Events);
        if (!changes->has_more_changes)
            return std::nullopt;
        state = changes->new_state;
    }
    if (!full)
        return std::nullopt;
    auto all = api::get_all_events(client, account);
    if (!all) {
        if (passing(all.error()))
            return fail_pass(store, all.error());
        pass.failed(all.error());
        return std::nullopt;
    }
    pass.answered = true;
    {
        auto c = store.lock();
        const Waiting waiting(*c);
        held = hold_back(waiting, account, all->events);
        c->replace_account_events(account, all->events);
        c->set_state(account, held ? std::nullopt : std::optional(all->state));
    }
    store.listeners().notify(kind::Events);
    return std::nullopt;
}

// The calendars, then the events of every account; an unreachable server ends it.
std::optional<PassEnd> pull(persist::CalendarStore& store, const api::Client& client,
                            const std::vector<mapping::CalendarAccount>& accounts, PassLog& pass) {
    for (const auto& account : accounts) {
        auto calendars = api::get_calendars(client, account.id);
        if (!calendars) {
            if (passing(calendars.error()))
                return fail_pass(store, calendars.error());
            pass.failed(calendars.error());
            continue;
        }
        pass.answered = true;
        if (store.lock()->apply_calendars(account.id, *calendars))
            store.listeners().notify(kind::Calendars);
    }
    for (const auto& account : accounts)
        if (auto end = fetch_events(store, client, account.id, pass))
            return end;
    return std::nullopt;
}

} // namespace

PassEnd run_pass(persist::CalendarStore& store, const api::Client& client) {
    const auto user = api::identity(client);
    auto accounts = api::calendar_accounts(client);
    std::optional<cache::DroppedWork> dropped;
    std::optional<ostrel_store::file::WriteBatch> previous;
    const auto file = store.file_path();
    {
        auto c = store.lock();
        const auto& cached = c->identity().address;
        if (!cached.empty() && !persist::same_user_address(cached, user.address)) {
            // The previous user's unsent work is copied aside before the file is rewritten.
            if (file && (!c->queue().empty() || !c->conflict_map().empty()))
                previous = persist::full_batch(*c, {}, persist::today_in_zone(c->time_zone()));
            dropped = c->reset_for_user(user, accounts);
        } else {
            c->set_identity(user, accounts);
        }
    }
    if (previous && !persist::keep_copy(*file, *previous))
        store.log("Kalender: ungesendete Änderungen des vorherigen Benutzers nicht beiseitegelegt");
    if (dropped) {
        if (dropped->operations > 0 || dropped->conflicts > 0) {
            store.log(fmt::format(
                "Kalender: anderer Benutzer, {} ungesendete Änderungen und {} Konflikte von {} "
                "verworfen",
                dropped->operations, dropped->conflicts, dropped->previous_address));
            store.set_dropped_note(*dropped);
        }
        store.listeners().notify(kind::Calendars);
        store.listeners().notify(kind::Events);
    }

    PassLog pass;
    // An unreachable server or a refused sign-in ends the sending and the pull; the free/busy
    // requests are still tried, so that an answer that can be had is not held back.
    std::optional<PassEnd> end = send_queue(store, client, pass);
    if (!end)
        end = pull(store, client, accounts, pass);

    const auto personal =
        std::find_if(accounts.begin(), accounts.end(), [](const auto& a) { return a.personal; });
    if (!end && personal != accounts.end()) {
        auto principals = api::query_principals(client, personal->id);
        if (!principals && passing(principals.error()))
            end = fail_pass(store, principals.error());
        else if (principals)
            pass.answered = true;
        else
            pass.failed(principals.error());
        if (principals && store.lock()->set_directory(*principals))
            store.listeners().notify(kind::People);
    }

    const auto requests = store.lock()->take_availability_requests();
    bool answers_changed = false;
    for (const auto& key : requests) {
        auto answer = api::get_availability(client, key.account, key.principal, key.start, key.end);
        if (!answer && passing(answer.error())) {
            end = fail_pass(store, answer.error());
            break;
        }
        std::optional<std::vector<Json>> stored;
        if (answer) {
            pass.answered = true;
            stored = std::move(*answer);
        } else {
            pass.failed(answer.error());
        }
        answers_changed |= store.lock()->store_availability(key, std::move(stored));
    }
    if (answers_changed)
        store.listeners().notify(kind::People);
    if (end)
        return *end;
    if (auto refused = count_refusals(store, client, pass))
        return *refused;
    store.set_status(kind::Connected);
    return PassEnd::Done;
}

SyncLoop::SyncLoop(std::shared_ptr<persist::CalendarStore> store,
                   std::shared_ptr<const api::Client> client, LoopOptions options)
    : store_(std::move(store)), client_(std::move(client)),
      pass_([client = client_](persist::CalendarStore& s) { run_pass(s, *client); }),
      options_(std::move(options)) {
    thread_ = std::thread([this] { run(); });
}

SyncLoop::SyncLoop(std::shared_ptr<persist::CalendarStore> store, Pass pass, LoopOptions options)
    : store_(std::move(store)), pass_(std::move(pass)), options_(std::move(options)) {
    thread_ = std::thread([this] { run(); });
}

SyncLoop::~SyncLoop() {
    store_->shutdown();
    if (thread_.joinable())
        thread_.join();
}

bool SyncLoop::open_file() {
    persist::StartOptions start = options_.start;
    start.logged_failure = &open_failure_;
    if (start.expected_address.empty() && client_)
        start.expected_address = api::identity(*client_).address;
    if (persist::start(store_, options_.path, std::move(start))) {
        store_->listeners().notify(kind::Calendars);
        store_->listeners().notify(kind::Events);
        bool conflicts = false;
        {
            auto c = store_->lock();
            persist::save_if_dirty(*store_, *c);
            conflicts = !c->conflict_map().empty();
        }
        if (conflicts)
            store_->listeners().notify(kind::Conflicts);
    }
    return store_->writer() != nullptr;
}

void SyncLoop::run() {
    ostrel_core::thread_name::set("ostrel-jmap-calendar-sync");
    bool file_open = !options_.path || open_file();
    while (!store_->is_stopped()) {
        pass_(*store_);
        ++passes_;
        if (store_->is_stopped())
            break;
        store_->signal().wait(options_.wait);
        // The user may be known now, or the file readable again; edits made meanwhile go in.
        if (!file_open && !store_->is_stopped())
            file_open = open_file();
    }
}

} // namespace ostrel_jmap_calendar::sync
