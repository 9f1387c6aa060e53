#pragma once

// The calendar sync: one pass over the server (session, queue, calendars, events, people,
// availability) and the loop of the thread "ostrel-jmap-calendar-sync" that runs a pass at
// start, 30 seconds after the last one, or at once when asked, and until the cache file is open
// tries it again after each wait.

#include "ostrel_jmap_calendar/api.hpp"
#include "ostrel_jmap_calendar/persist.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace ostrel_jmap_calendar::sync {

enum class PassEnd : std::uint8_t { Done, Offline, NeedsSignIn };

// One pass against the connected client. A server that cannot be reached or refuses the sign-in
// ends the sending and the pull; the free/busy requests are still tried.
PassEnd run_pass(persist::CalendarStore& store, const api::Client& client);

struct LoopOptions {
    std::optional<std::filesystem::path> path; // kalender.sqlite; none: memory only
    persist::StartOptions start;
    std::chrono::milliseconds wait{30'000};
};

// What one turn of the loop runs.
using Pass = std::function<void(persist::CalendarStore&)>;

// The sync thread. Ends when the store is shut down; the destructor waits for it.
class SyncLoop {
public:
    SyncLoop(std::shared_ptr<persist::CalendarStore> store,
             std::shared_ptr<const api::Client> client, LoopOptions options);
    // For a client that connects later: `pass` runs in place of a pass with a fixed client, and
    // `options.start.expected_address` names the user whose file may be restored.
    SyncLoop(std::shared_ptr<persist::CalendarStore> store, Pass pass, LoopOptions options);
    ~SyncLoop();
    SyncLoop(const SyncLoop&) = delete;
    SyncLoop& operator=(const SyncLoop&) = delete;

    // Passes run so far.
    std::uint64_t passes() const { return passes_.load(); }

private:
    void run();
    // Restores and opens the file; false while it cannot be opened yet.
    bool open_file();

    std::shared_ptr<persist::CalendarStore> store_;
    std::shared_ptr<const api::Client> client_;
    Pass pass_;
    LoopOptions options_;
    std::atomic<std::uint64_t> passes_{0};
    std::string open_failure_; // the last failure to open the file that was logged
    std::thread thread_;
};

} // namespace ostrel_jmap_calendar::sync
