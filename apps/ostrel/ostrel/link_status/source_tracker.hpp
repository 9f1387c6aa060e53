// The one link status of the window, folded from the four data sources. Each source reports its
// own state through small events; the tracker keeps one slot per source, `summary` turns the
// slots into what the shell shows (sign-in beats failed beats disconnected beats syncing beats
// connected), and `next_wakeup` says when that may change without a new event, so that the shell
// can arm one timer. A short burst of activity on a connected source never flickers into
// "syncing", and once shown, "syncing" stays for at least 0.8 s.
//
// Times are instants of the shell's monotonic clock, handed in by the caller; the tracker reads
// no clock of its own. Not thread-safe: the shell uses it from its main thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace ostrel::link_status {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;

inline constexpr std::size_t source_count = 4;

// The state byte of a source slot.
namespace state {
inline constexpr std::uint8_t failed = 0;
inline constexpr std::uint8_t failed_other = 1; // a second kind of failure
inline constexpr std::uint8_t initial = 2;      // not connected since the start or a reset
inline constexpr std::uint8_t connected = 3;
inline constexpr std::uint8_t disconnected = 4;
inline constexpr std::uint8_t sign_in = 5; // sign-in required
} // namespace state

// Running activity of a source: its kind (2 outranks 1, which outranks 0) and a count.
struct Progress {
    std::int32_t kind = 0;
    std::int32_t count = 0;
    friend bool operator==(const Progress&, const Progress&) = default;
};

enum class EventKind : std::uint8_t {
    Progress = 0,     // activity began or moved on (the pair)
    ProgressEnd = 1,  // activity ended
    Synced = 2,       // a sync finished (the 64-bit value)
    Disconnected = 3, // the server cannot be reached
    Connected = 4,
    SignIn = 5,   // sign-in required
    SetState = 6, // the state byte as given (0 to 5)
    Reset = 7,    // the source starts over
};

// One report of a source, 16 bytes: the pair of a progress event and the value of a synced event
// share the payload. Build it with the named constructors.
struct SourceEvent {
    EventKind kind = EventKind::Reset;
    std::uint8_t source = 0; // slot index, 0 to 3
    std::uint8_t state = 0;  // of SetState
    std::uint64_t payload = 0;

    static SourceEvent progress(std::uint8_t source, Progress p);
    static SourceEvent synced(std::uint8_t source, std::int64_t value);
    static SourceEvent set_state(std::uint8_t source, std::uint8_t state);
    // Progress end, disconnected, connected, sign-in or reset.
    static SourceEvent plain(std::uint8_t source, EventKind kind);

    Progress pair() const;
    std::int64_t value() const;

    friend bool operator==(const SourceEvent&, const SourceEvent&) = default;
};
static_assert(sizeof(SourceEvent) == 16);

enum class LinkKind : std::uint8_t {
    Connected = 0,
    Syncing = 1,
    Disconnected = 2,
    Failed = 3,
    SignIn = 4,
};

// What the shell shows.
struct LinkSummary {
    bool has_last_sync = false;
    std::int64_t last_sync = 0;         // the largest of the shown sources; 0 when none has one
    std::vector<std::uint8_t> affected; // the sources the kind applies to, in slot order
    // Failed: the state (0 or 1) of the first failed source; Syncing: the dominant progress;
    // otherwise nothing.
    std::variant<std::monostate, std::uint8_t, Progress> detail;
    LinkKind kind = LinkKind::Connected;
    friend bool operator==(const LinkSummary&, const LinkSummary&) = default;
};

class SourceTracker {
public:
    // Updates the slot the event names. An event for a slot past 3, of an unknown kind, or
    // setting a state past 5 is a fault of its sender and changes nothing.
    void apply(const SourceEvent& event, Instant now);

    // Three times `after` past its last synced event, a connected source that saw nothing since
    // counts as disconnected; nothing turns that off. Kept across resets of the source.
    void set_stale_after(std::uint8_t source, std::optional<Duration> after);

    // The summary at `now`, or nothing when no source has reported since its start or reset.
    // Remembers a syncing summary, so that it is shown for at least 0.8 s.
    std::optional<LinkSummary> summary(Instant now);

    // How long after `now` `summary` may answer differently without a new event (at least 1 ms),
    // or nothing when only an event can change it.
    std::optional<Duration> next_wakeup(Instant now) const;

private:
    struct Slot {
        std::optional<std::int64_t> last_sync;
        std::optional<Progress> progress;
        Instant progress_since{};
        bool progress_urgent = false;
        std::optional<Instant> synced_at;
        std::optional<Duration> stale_after;
        bool known = false;
        std::uint8_t state = state::initial;
    };
    struct Held {
        std::vector<std::uint8_t> affected;
        Progress detail;
        Instant first_shown{};
    };

    std::uint8_t shown_state(const Slot& slot, Instant now) const;

    std::array<Slot, source_count> slots_{};
    std::optional<Held> held_;
};

} // namespace ostrel::link_status
