#pragma once

// The persistence of the mail engine: at start the cache file is loaded and merged into the
// engine; afterwards the thread "ostrel-jmap-persist" serves body loads from the file and
// writes the engine's changes, copied out under the engine lock and written outside it.
//
// A failed write is retried with the whole state on the next pass; only a damaged file is set
// aside (and then rewritten whole). Persistence is turned off only when even that fails; the
// log and the engine's status observers are told.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostrel_jmap/persist/backend.hpp>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

namespace ostrel_jmap::client {
class Handle;
}

namespace ostrel_jmap::persist {

class Persistence;

// The engine as the full-text index reads it back: the messages it holds, and a message's body
// from memory or else from the cache file. It holds the engine only weakly, so that the index
// never keeps it alive; once the engine is gone every answer is empty.
class EngineView {
public:
    EngineView(std::weak_ptr<client::Handle> handle, std::weak_ptr<Persistence> persistence);

    std::vector<Id> message_ids() const;
    // Unknown ids are left out.
    std::vector<ostrel_core::store::Message> messages(std::span<const Id> ids) const;
    std::optional<ostrel_core::store::MessageBody> body(const Id& message) const;

private:
    std::weak_ptr<client::Handle> handle_;
    std::weak_ptr<Persistence> persistence_;
};

// Told what each successful write changed (the full-text index).
class ChangeListener {
public:
    virtual ~ChangeListener() = default;
    // Where to read the engine back; handed over when persistence starts, or at registration
    // when it already runs.
    virtual void set_engine_view(std::shared_ptr<EngineView> view) = 0;
    virtual void index_body(const Id& message, const ostrel_core::store::MessageBody& body) = 0;
    virtual void remove_body(const Id& message) = 0;
    virtual void clear() = 0;
    virtual void upsert_messages(std::span<const ostrel_core::store::Message> messages) = 0;
    virtual void remove_messages(std::span<const Id> messages) = 0;
};

// The program's log: level 0 info, 1 warning, 2 error.
using LogSink = std::function<void(int level, std::string_view line)>;

class Persistence : public std::enable_shared_from_this<Persistence> {
public:
    // Without a backend nothing is persisted and body loads go to the server.
    Persistence(std::shared_ptr<client::Handle> handle, std::shared_ptr<Backend> backend,
                LogSink log = {});
    ~Persistence();
    Persistence(const Persistence&) = delete;
    Persistence& operator=(const Persistence&) = delete;

    // Opens the cache file (directories 0700, file 0600); none when it cannot be opened.
    static std::shared_ptr<Backend> open_cache(const std::filesystem::path& path,
                                               std::uint64_t body_budget = 268'435'456,
                                               std::uint64_t attachment_budget = 268'435'456);

    // Loads the cache into the engine, attaches itself to the handle and starts the thread.
    // Runs on the sync thread before the worker's loop.
    LoadSummary start(bool accounts_known);
    // Ends the thread after a last write; waits for it.
    void stop();

    // ---- requests (any thread; never with the request lock and the engine lock together) ----
    void request_write();
    void request_body(const Id& message);
    // Sign-out: the next write empties the file.
    void request_wipe();

    bool enabled() const;
    std::uint64_t cache_size() const;
    void set_listener(std::shared_ptr<ChangeListener> listener);
    std::optional<Bytes> cached_attachment(std::string_view message, std::string_view attachment);
    // The body the cache file holds for a message; none without one.
    std::optional<ostrel_core::store::MessageBody> cached_body(std::string_view message);

    // ---- the thread's two jobs, public for tests ----
    void write_pass();
    void load_bodies(std::span<const Id> ids);

private:
    enum class ResetState { None, Requested, Waiting };

    void run();
    bool write_batch(WriteBatch& batch, bool& retry);
    // For good, with `write_mutex_` held: logs it, lets the engine drop its change marks and
    // reports a failed state to the status observers, once.
    void turn_off(std::string_view why);

    std::weak_ptr<client::Handle> handle_;
    const std::shared_ptr<Backend> backend_;
    const LogSink log_;

    // Requests, under `request_mutex_`.
    mutable std::mutex request_mutex_;
    std::condition_variable request_cv_;
    std::vector<Id> wanted_;
    bool write_ = false;
    bool stop_ = false;
    std::optional<std::chrono::steady_clock::time_point> retry_at_;

    // The write job's own state, under `write_mutex_` (taken before the engine lock).
    mutable std::mutex write_mutex_;
    bool enabled_ = false;
    bool retry_full_ = false;
    ResetState reset_ = ResetState::None;
    std::optional<Structure> last_lists_;
    std::uint64_t size_ = 0;

    std::mutex listener_mutex_;
    std::shared_ptr<ChangeListener> listener_;
    std::shared_ptr<EngineView> engine_view_; // set by start

    std::thread thread_;
};

} // namespace ostrel_jmap::persist
