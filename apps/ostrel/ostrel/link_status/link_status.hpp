// The connection indicator of the main window as an entity. It owns the tracker that folds what
// the four parts (mail, calendar, people, tasks) report into one state, turns the tracker's
// summary into the view the shell draws, writes each change of state to the log, and keeps one
// timer armed for the next moment at which the view changes by the passage of time alone.
//
// Reports arrive as link events, in batches: `apply_link_events` applies a batch at one moment
// and refreshes once, so a burst of reports changes the view (and re-renders the shell) once.
// Moments count from the creation of the link status on the App's clock. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostrel/link_status/source_tracker.hpp>
#include <ostrel/shell/module_kind.hpp>
#include <span>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <variant>
#include <vector>

namespace ostrel::link_status {

using shell::ModuleKind;

enum class LinkState : std::uint8_t {
    Connected = 0,
    Syncing = 1,
    Disconnected = 2,
    Failed = 3,
    SignInRequired = 4,
};

// The name the log writes: "Connected", "Syncing", "Disconnected", "Failed", "SignInRequired".
std::string_view to_string(LinkState state);

namespace link_detail {
struct None {
    friend bool operator==(const None&, const None&) = default;
};
struct Connecting {
    friend bool operator==(const Connecting&, const Connecting&) = default;
};
struct Outbox {
    std::uint32_t count = 0; // messages still to send; 0 when the engine gave no count
    friend bool operator==(const Outbox&, const Outbox&) = default;
};
struct Failure {
    bool not_configured = false;
    friend bool operator==(const Failure&, const Failure&) = default;
};
} // namespace link_detail

// The index is the detail's value: 0 None … 3 Failure.
using LinkDetail = std::variant<link_detail::None, link_detail::Connecting, link_detail::Outbox,
                                link_detail::Failure>;

struct LinkView {
    std::optional<std::int64_t> last_sync; // Unix seconds, the latest of all parts
    std::vector<ModuleKind> parts;         // the parts behind the state; for Connected all known
    LinkDetail detail;
    LinkState state = LinkState::Connected;
    friend bool operator==(const LinkView&, const LinkView&) = default;
};

// A report of one part. The codes are the tracker's event kinds: 0 activity, 1 activity ended,
// 2 synced, 3 offline, 4 online, 5 sign-in needed, 6 problem (state 1 not configured, 0 failed),
// 7 reset.
using LinkEvent = SourceEvent;

// The phase of a running sync, as the activity's kind.
enum class Phase : std::int32_t { Connecting = 0, Syncing = 1, Sending = 2 };

namespace link_event {
LinkEvent activity(ModuleKind part, Phase phase, std::uint32_t count);
LinkEvent activity_ended(ModuleKind part);
LinkEvent synced(ModuleKind part, std::int64_t unix_seconds);
LinkEvent offline(ModuleKind part);
LinkEvent online(ModuleKind part);
LinkEvent needs_sign_in(ModuleKind part);
LinkEvent problem(ModuleKind part, bool not_configured);
LinkEvent reset(ModuleKind part);
} // namespace link_event

class LinkStatus {
public:
    using Context = ui_kit::UpdateContext<LinkStatus>;
    // Asks one part to sync now.
    using RetryAction = std::function<void()>;
    // Gets the state of the view as its byte (0 to 4), or 255 while there is no view.
    using ClickHandler = std::function<void(std::uint8_t state)>;

    // `created` is the App clock's instant that moments count from.
    explicit LinkStatus(std::chrono::milliseconds created) : created_(created) {}
    static ui_kit::Handle<LinkStatus> create(ui_kit::App& app);

    // Absent until a part has reported.
    const std::optional<LinkView>& view() const { return view_; }

    // Computes the view at the App clock's now. A new state is logged, a view that differs in
    // anything is stored and notified, and the one timer is re-armed for the next deadline (or
    // dropped when only a report can change the view).
    void refresh(Context& ctx);

    // Mail's expected sync interval: idle and otherwise healthy, mail counts as disconnected
    // three intervals after its last sync. Kept across resets.
    void set_stale_after(Duration after);

    void set_retry_action(ModuleKind part, RetryAction action);
    void remove_retry_action(ModuleKind part);
    bool has_retry_action(ModuleKind part) const;
    // Every registered action, in part order.
    void retry_all() const;

    void set_click_handler(ClickHandler handler);
    // Calls the click handler, when one is set, with the state byte.
    void click() const;

private:
    friend void apply_link_events(LinkStatus& status, std::span<const LinkEvent> events,
                                  Context& ctx);
    Instant moment(const ui_kit::App& app) const;

    SourceTracker tracker_;
    std::chrono::milliseconds created_;
    std::optional<LinkView> view_;
    ui_kit::Task check_;
    std::map<ModuleKind, RetryAction> retry_actions_;
    ClickHandler click_handler_;
};

// Applies the events in order, all at the moment read before the first, then refreshes once.
void apply_link_events(LinkStatus& status, std::span<const LinkEvent> events,
                       LinkStatus::Context& ctx);
// The same in an update of its own, for the follow tasks; nothing once the status is gone.
void apply_link_events(const ui_kit::Weak<LinkStatus>& status, std::span<const LinkEvent> events);

} // namespace ostrel::link_status
