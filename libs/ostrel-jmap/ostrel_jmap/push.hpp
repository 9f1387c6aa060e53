#pragma once
// Push over the JMAP event source: the expanded stream URL, the server-sent-event line parser,
// which events wake the mail sync, one stream, and the loop of the "ostrel-jmap-push" thread
// that reconnects with back-off until its stop flag is raised. Push only wakes the sync; it
// never fetches anything itself.
#include "ostrel_jmap/client/auth.hpp"
#include "ostrel_jmap/client/session.hpp"
#include "ostrel_jmap/http.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_jmap::push {

// What the client asks the event source for.
struct PushParams {
    std::vector<std::string> types;
    std::chrono::nanoseconds ping{0}; // only whole seconds are sent

    // "Email", "Mailbox", "EmailDelivery" and a ping every 30 seconds.
    static PushParams defaults();
    bool operator==(const PushParams&) const = default;
};

// Everything one push thread needs; owned by it.
struct EventSourceConnection {
    std::string url;
    std::chrono::nanoseconds read_timeout{0}; // ping + 15 seconds
    std::shared_ptr<http::Transport> transport;
    std::shared_ptr<client::TokenSource> tokens;
};

enum class EventSourceError {
    NoEventSource,   // the session has no event-source URL
    ForeignEndpoint, // the expanded URL is not on the origin of the API URL
    Unsupported,     // the transport cannot stream
};

std::string_view to_string(EventSourceError e);

// Expands the session's event-source template and checks its origin.
std::expected<EventSourceConnection, EventSourceError>
event_source_url(const client::Session& session, std::shared_ptr<http::Transport> transport,
                 std::shared_ptr<client::TokenSource> tokens, const PushParams& params);

// ---- server-sent events ----------------------------------------------------------------------

struct SseEvent {
    std::string name;
    std::string data;
    std::optional<std::string> last_event_id;
    bool operator==(const SseEvent&) const = default;
};
struct SseComment {
    bool operator==(const SseComment&) const = default;
};
struct SseRetry {
    std::chrono::milliseconds delay{0};
    bool operator==(const SseRetry&) const = default;
};
using SseItem = std::variant<SseEvent, SseComment, SseRetry>;

// The state of one stream. Each line costs time linear in its length; the data of one event
// grows only by what its lines bring.
class EventStreamParser {
public:
    // One line without its line end; an item when the line completes one.
    std::optional<SseItem> feed_line(std::string_view line);

private:
    std::string event_name_;
    std::string data_;
    bool data_seen_ = false;
    std::optional<std::string> last_event_id_; // kept across events
    bool seen_line_ = false;
};

// Only "state" events whose change touches mail (or cannot be read) wake the sync.
bool event_wants_sync(const SseEvent& event);

// ---- one stream ------------------------------------------------------------------------------

// Why one stream ended.
struct StreamEnd {
    struct Stopped {
        bool operator==(const Stopped&) const = default;
    };
    struct Closed {
        bool operator==(const Closed&) const = default;
    };
    struct Unauthorized {
        bool operator==(const Unauthorized&) const = default;
    };
    struct Auth {
        client::AuthError error;
        bool operator==(const Auth&) const = default;
    };
    struct Transport {
        http::TransportErrorKind kind;
        bool operator==(const Transport&) const = default;
    };
    struct Http {
        std::uint16_t status = 0;
        bool operator==(const Http&) const = default;
    };
    using Variant = std::variant<Stopped, Closed, Unauthorized, Auth, Transport, Http>;
    Variant value;

    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    bool operator==(const StreamEnd&) const = default;
};

struct StreamOutcome {
    StreamEnd end;
    std::optional<std::chrono::milliseconds> retry; // the last "retry" of this stream
    bool received = false;                          // at least one item was parsed
    bool operator==(const StreamOutcome&) const = default;
};

// How a stream talks to its owner.
class PushObserver {
public:
    virtual ~PushObserver() = default;
    // True when a stream was answered with 200; false when such a stream ended unstopped.
    virtual void connected(bool flag) = 0;
    // An event that should wake the sync.
    virtual void changed() = 0;
    // Asked before a stream is opened, after every line read and before every wait slice.
    virtual bool should_stop() = 0;
    // Every parsed item, before it is handled.
    virtual void on_item(const SseItem& item) = 0;
};

// Opens the stream, reads it to its end and reports to `observer`. Never fails otherwise.
StreamOutcome stream_events(const EventSourceConnection& connection, PushObserver& observer);

// ---- the push loop ---------------------------------------------------------------------------

// A shared flag, raised from any thread any number of times.
class StopFlag {
public:
    void raise() const { flag_->store(true); }
    bool raised() const { return flag_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};

// What the push thread may touch of the mail engine: two flags and the wake-up of the sync
// worker. The engine's shared state implements it; push holds it only weakly.
class SyncSignals {
public:
    virtual ~SyncSignals() = default;
    virtual void set_push_connected(bool flag) = 0;
    // Sets sync requested and wakes the sync worker.
    virtual void request_sync() = 0;
    virtual bool closing() const = 0;
};

// The observer of the engine's push thread.
class EngineObserver final : public PushObserver {
public:
    EngineObserver(std::weak_ptr<SyncSignals> engine, StopFlag stop);

    void connected(bool flag) override;
    void changed() override;
    bool should_stop() override { return is_stopped(); }
    void on_item(const SseItem&) override {}

    // The stop flag is raised, or the engine is gone or closing.
    bool is_stopped() const;

private:
    std::weak_ptr<SyncSignals> engine_;
    StopFlag stop_;
};

// Waits the given time; tests hand in one that only records.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
Sleeper real_sleeper();

// The wait after a stream: the back-off 2^min(attempt, 6) seconds capped at 60, or the server's
// retry capped at 60, whichever is longer.
std::chrono::milliseconds reconnect_delay(unsigned attempt,
                                          std::optional<std::chrono::milliseconds> retry);

// Streams, waits and reconnects until `observer` asks to stop; waits in slices of 200 ms.
void run_push_loop(const EventSourceConnection& connection, PushObserver& observer,
                   const Sleeper& sleep = real_sleeper());

// Starts the detached thread "ostrel-jmap-push" running the loop with an EngineObserver and
// gives its stop flag. The program stops when the thread cannot be created.
StopFlag start_push_thread(EventSourceConnection connection, std::weak_ptr<SyncSignals> engine);

} // namespace ostrel_jmap::push
