/*
 * Turns reports of the parts into the view that the shell draws. The link_event functions build
 * tracker events, apply_link_events feeds them to the tracker at one moment, and refresh asks the
 * tracker for a summary, converts it through view_of and stores it if it differs from the last
 * view. Refresh also arms a timer that calls refresh again, so the view follows the clock between
 * reports. Retry and click callbacks are kept beside this and do not touch the tracker.
 */
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/main/log.hpp>
#include <string>

namespace ostrel::link_status {

namespace {

// The enum value doubles as the tracker's slot index, so it has to stay below source_count; the
// tracker ignores events for higher slots.
std::uint8_t part_byte(ModuleKind part) {
    return static_cast<std::uint8_t>(part);
}

std::string_view part_name(ModuleKind part) {
    switch (part) {
    case ModuleKind::Mail:
        return "Mail";
    case ModuleKind::Calendar:
        return "Calendar";
    case ModuleKind::People:
        return "People";
    case ModuleKind::Tasks:
        return "Tasks";
    }
    return "?";
}

// For the log: mail and tasks give "[Mail, Tasks]", no parts give "[]".
std::string part_list(const std::vector<ModuleKind>& parts) {
    std::string out = "[";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += part_name(parts[i]);
    }
    return out + "]";
}

LinkDetail detail_of(const LinkSummary& summary) {
    // The variant's type tells the cases apart: a byte is present for a failed summary, a Progress
    // for a syncing one. State 1 becomes not_configured, state 0 an ordinary failure.
    if (const auto* failed = std::get_if<std::uint8_t>(&summary.detail))
        return link_detail::Failure{*failed == state::failed_other};
    if (const auto* progress = std::get_if<Progress>(&summary.detail)) {
        // Kinds the tracker ranks lowest read as connecting, like the phase they rank with.
        switch (progress->kind) {
        case static_cast<std::int32_t>(Phase::Syncing):
            return link_detail::None{};
        case static_cast<std::int32_t>(Phase::Sending):
            // Undoes the cast to a signed count made in link_event::activity, so the count comes
            // back unchanged.
            return link_detail::Outbox{static_cast<std::uint32_t>(progress->count)};
        default:
            return link_detail::Connecting{};
        }
    }
    return link_detail::None{};
}

LinkView view_of(const LinkSummary& summary) {
    LinkView view;
    // The flag, not the value, decides: 0 is a valid time, while an absent last sync stays
    // nullopt.
    if (summary.has_last_sync)
        view.last_sync = summary.last_sync;
    for (std::uint8_t part : summary.affected)
        view.parts.push_back(static_cast<ModuleKind>(part));
    view.detail = detail_of(summary);
    // LinkKind and LinkState must keep the same numbers, as in SignIn 4 and SignInRequired 4. A
    // change to one enum needs the same change in the other.
    view.state = static_cast<LinkState>(summary.kind);
    return view;
}

} // namespace

std::string_view to_string(LinkState state) {
    switch (state) {
    case LinkState::Connected:
        return "Connected";
    case LinkState::Syncing:
        return "Syncing";
    case LinkState::Disconnected:
        return "Disconnected";
    case LinkState::Failed:
        return "Failed";
    case LinkState::SignInRequired:
        return "SignInRequired";
    }
    return "?";
}

namespace link_event {

LinkEvent activity(ModuleKind part, Phase phase, std::uint32_t count) {
    return SourceEvent::progress(
        part_byte(part), {static_cast<std::int32_t>(phase), static_cast<std::int32_t>(count)});
}
LinkEvent activity_ended(ModuleKind part) {
    return SourceEvent::plain(part_byte(part), EventKind::ProgressEnd);
}
LinkEvent synced(ModuleKind part, std::int64_t unix_seconds) {
    return SourceEvent::synced(part_byte(part), unix_seconds);
}
LinkEvent offline(ModuleKind part) {
    return SourceEvent::plain(part_byte(part), EventKind::Disconnected);
}
LinkEvent online(ModuleKind part) {
    return SourceEvent::plain(part_byte(part), EventKind::Connected);
}
LinkEvent needs_sign_in(ModuleKind part) {
    return SourceEvent::plain(part_byte(part), EventKind::SignIn);
}
LinkEvent problem(ModuleKind part, bool not_configured) {
    // A missing configuration travels as the second failure state, which detail_of turns back into
    // not_configured.
    return SourceEvent::set_state(part_byte(part),
                                  not_configured ? state::failed_other : state::failed);
}
LinkEvent reset(ModuleKind part) {
    return SourceEvent::plain(part_byte(part), EventKind::Reset);
}

} // namespace link_event

ui_kit::Handle<LinkStatus> LinkStatus::create(ui_kit::App& app) {
    return app.make<LinkStatus>(app.now());
}

Instant LinkStatus::moment(const ui_kit::App& app) const {
    // Puts the creation at the clock's epoch: 2 s after creation the moment is Instant{} + 2 s.
    // Such moments compare with each other but not with Clock::now().
    return Instant{} + (app.now() - created_);
}

void LinkStatus::refresh(Context& ctx) {
    const Instant now = moment(ctx.app());
    std::optional<LinkView> next;
    // Has to run before next_wakeup below, because summary starts, keeps or drops the syncing hold
    // that next_wakeup reads.
    if (const auto summary = tracker_.summary(now))
        next = view_of(*summary);
    if (next != view_) {
        // Only a change of state is logged. An outbox count going from 3 to 2 stores and notifies
        // a new view without a log line, and so does a view that disappears.
        if (next && (!view_ || view_->state != next->state))
            main::log(main::LogLevel::Info, "Verbindung: {} ({})", to_string(next->state),
                      part_list(next->parts));
        view_ = std::move(next);
        ctx.notify();
    }

    // Replacing the task cancels the timer it held.
    const std::optional<Duration> wait = tracker_.next_wakeup(now);
    if (!wait) {
        check_ = ui_kit::Task();
        return;
    }
    // Rounded up so that the timer does not fire before the deadline: 1.4 ms becomes 2 ms, where 1
    // ms would find the view unchanged.
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*wait);
    check_ = ctx.spawn_after(static_cast<int>(delay.count()),
                             [](LinkStatus& status, Context& c) { status.refresh(c); });
}

void LinkStatus::set_stale_after(Duration after) {
    tracker_.set_stale_after(part_byte(ModuleKind::Mail), after);
}

void LinkStatus::set_retry_action(ModuleKind part, RetryAction action) {
    retry_actions_[part] = std::move(action);
}

void LinkStatus::remove_retry_action(ModuleKind part) {
    retry_actions_.erase(part);
}

bool LinkStatus::has_retry_action(ModuleKind part) const {
    // An empty function that was registered counts as present here, though retry_all skips it.
    return retry_actions_.contains(part);
}

void LinkStatus::retry_all() const {
    // A copy: an action may register or remove actions.
    const auto actions = retry_actions_;
    for (const auto& [part, action] : actions)
        if (action)
            action();
}

void LinkStatus::set_click_handler(ClickHandler handler) {
    click_handler_ = std::move(handler);
}

void LinkStatus::click() const {
    // A copy: the handler may replace itself.
    const ClickHandler handler = click_handler_;
    if (handler)
        handler(view_ ? static_cast<std::uint8_t>(view_->state) : std::uint8_t{255});
}

void apply_link_events(LinkStatus& status, std::span<const LinkEvent> events,
                       LinkStatus::Context& ctx) {
    // One moment serves the whole batch, so activity that begins and ends within it leaves no
    // trace in the view.
    const Instant now = status.moment(ctx.app());
    for (const LinkEvent& event : events)
        status.tracker_.apply(event, now);
    status.refresh(ctx);
}

void apply_link_events(const ui_kit::Weak<LinkStatus>& status, std::span<const LinkEvent> events) {
    // The upgraded handle keeps the status alive for the length of the update.
    if (const auto handle = status.upgrade())
        handle->update(
            [&](LinkStatus& s, LinkStatus::Context& ctx) { apply_link_events(s, events, ctx); });
}

} // namespace ostrel::link_status
