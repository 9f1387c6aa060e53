#pragma once

// The mail sync worker: the loop of the thread "ostrel-jmap-sync" that again and again picks the
// most urgent piece of server work (queued local operations first, then what the user looks at,
// then listings, changes and background prefetch), does exactly one, reports the result as a
// connection state, an activity and engine events, and then goes on or waits: the poll period
// when idle, 200 ms between prefetch batches, and a back-off of 2, 4 … 60 s after failures.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_jmap/client/handle.hpp>
#include <ostrel_jmap/mail/frame.hpp>
#include <ostrel_jmap/persist/backend.hpp>
#include <ostrel_jmap/sync/status.hpp>
#include <string_view>
#include <vector>

namespace ostrel_jmap::sync {

struct WorkerConfig {
    std::chrono::nanoseconds interval = std::chrono::seconds(4); // between incremental passes
    std::uint64_t open_page = 50;                                // first listing of a folder
    std::uint64_t background_page = 200;                         // each further listing
    std::uint64_t listing_cap = 5000;                            // messages kept per folder listing
    bool prefetch = true; // bodies fetched ahead for offline reading
};

// What the connect callback gives: the mail client of a fresh session and its mail accounts.
struct Connection {
    std::shared_ptr<mail::api::MailClient> mail;
    std::vector<Account> accounts;
};
using ConnectCallback = std::function<mail::api::MailResult<Connection>()>;

// Time as the worker sees it. The system form waits on the handle; tests give their own.
class WorkerClock {
public:
    virtual ~WorkerClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual Instant utc_now() = 0;
    // Waits until the handle is woken or `timeout` has passed; true when woken.
    virtual bool wait(client::Handle& handle, std::chrono::nanoseconds timeout) = 0;
};
std::shared_ptr<WorkerClock> system_worker_clock();

// The body-prefetch trace on standard error: when the program switched it on, and the requests
// made since.
struct PrefetchTrace {
    std::chrono::system_clock::time_point start;
    std::uint64_t requests = 0;
};

// Reads the bytes of an attachment from the cache file; none when it does not hold them.
using CachedAttachment =
    std::function<std::optional<persist::Bytes>(std::string_view message, std::string_view id)>;

struct WorkerState {
    std::optional<Instant> offline_since;
    std::vector<Id> accounts;
    std::shared_ptr<mail::api::MailClient> session;
    bool extras_loaded = false;
    std::uint32_t extras_skips = 0;
    WorkerConfig config;
    std::optional<PrefetchTrace> prefetch_trace;
    std::shared_ptr<client::Handle> handle;
    ConnectCallback connect; // none: work from the cache alone
    bool synced_once = false;
    // The front queued operation failed for a lost connection this many times in a row. It is
    // tried again only from `replay_after` on (a poll period, or the back-off of that many
    // failures when longer), so that a request that keeps timing out, such as a large upload on
    // a slow link, does not hold up the rest of the work meanwhile.
    std::uint32_t replay_failures = 0;
    std::optional<std::chrono::steady_clock::time_point> replay_after;
    std::shared_ptr<WorkerClock> clock = system_worker_clock();
    // Set while the cache file is written: bodies are then prefetched, and attachment bytes
    // looked up there first.
    CachedAttachment cached_attachment;
    std::function<bool()> persisting = [] { return false; };
};

// Runs until the handle's stop flag is seen.
void run_worker(WorkerState state);

// ---- one iteration, for the loop and its tests ----

// The steps of one look, in priority order; the first that finds work does one unit of it.
// `due`: the poll period has passed or a sync was requested.
StepOutcome run_step(WorkerState& state, bool due = false);

// How long to wait after an outcome; `failures` is the count of failures in a row so far.
// None: go on at once.
std::optional<std::chrono::nanoseconds> wait_after(const StepOutcome& outcome,
                                                   std::uint32_t failures);
// The back-off after the k-th failure in a row (k from 1): 2, 4, 8, 16, 32, then 60 s.
std::chrono::seconds backoff(std::uint32_t failures_so_far);
// The poll period: the interval, but at least 60 s while push is connected.
std::chrono::nanoseconds poll_period(std::chrono::nanoseconds interval, bool push_connected);

// Sets the connection state from a server result (full rule) and keeps offline_since.
void set_link_from(WorkerState& state, const std::optional<mail::api::MailError>& error);

// ---- the passes over the server ----

StepOutcome fetch_body_batch(WorkerState& state, std::span<const Id> ids);
std::optional<StepOutcome> prefetch_offline_bodies(WorkerState& state);
std::optional<StepOutcome> load_folder_messages(WorkerState& state, bool urgent);
void refresh_account_extras(WorkerState& state);
StepOutcome apply_changes(WorkerState& state);
std::vector<FolderGroup> group_by_folder(std::span<const model::Message> picked,
                                         const Engine& engine);

} // namespace ostrel_jmap::sync
