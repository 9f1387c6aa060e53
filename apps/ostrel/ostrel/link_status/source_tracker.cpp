/*
 * Folds the events of four sources into one summary that also depends on time. Apply only records
 * facts and instants in the slot of the source; summary judges all slots at a given moment, and
 * next_wakeup works out when that judgement may change by itself. Summary also writes the hold
 * that keeps syncing on show, so next_wakeup must be called after it with the same moment. Callers
 * should pass moments that do not go backwards, since the delays are differences between them.
 */
#include <algorithm>
#include <bit>
#include <ostrel/link_status/source_tracker.hpp>

namespace ostrel::link_status {

namespace {

using std::chrono::milliseconds;

constexpr Duration shown_after = milliseconds(500); // activity of a connected source
constexpr Duration held_for = milliseconds(800);    // a shown syncing summary
// Keeps a wait from being zero, and serves as the step past a deadline that is tested with a
// strict comparison.
constexpr Duration least_wait = milliseconds(1);

// Kind 2 outranks kind 1, which outranks every other kind.
int rank(const Progress& p) {
    return p.kind == 2 ? 2 : p.kind == 1 ? 1 : 0;
}

} // namespace

// ---- events ----

SourceEvent SourceEvent::progress(std::uint8_t source, Progress p) {
    // The step through uint32_t stops sign extension, which for a negative count would overwrite
    // the kind in the upper half. Kind 2 with count 5 packs as 0x0000000200000005.
    const auto high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.kind));
    const auto low = static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.count));
    return {EventKind::Progress, source, 0, high << 32 | low};
}

SourceEvent SourceEvent::synced(std::uint8_t source, std::int64_t value) {
    // Keeps all 64 bits, so a negative time survives the trip through the unsigned payload.
    return {EventKind::Synced, source, 0, std::bit_cast<std::uint64_t>(value)};
}

SourceEvent SourceEvent::set_state(std::uint8_t source, std::uint8_t state) {
    return {EventKind::SetState, source, state, 0};
}

SourceEvent SourceEvent::plain(std::uint8_t source, EventKind kind) {
    return {kind, source, 0, 0};
}

Progress SourceEvent::pair() const {
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(payload >> 32)),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(payload))};
}

std::int64_t SourceEvent::value() const {
    return std::bit_cast<std::int64_t>(payload);
}

// ---- tracker ----

void SourceTracker::apply(const SourceEvent& event, Instant now) {
    if (event.source >= source_count)
        return;
    Slot& slot = slots_[event.source];
    switch (event.kind) {
    case EventKind::Progress:
        slot.known = true;
        // Only the start of activity sets the clock. Later progress replaces kind and count
        // without restarting the 0.5 s wait, so steady updates cannot keep activity hidden.
        if (!slot.progress) {
            slot.progress_since = now;
            slot.progress_urgent = false;
        }
        slot.progress = event.pair();
        return;
    // Does not set known: an end from a source that has reported nothing else leaves it out of the
    // summary.
    case EventKind::ProgressEnd:
        slot.progress.reset();
        return;
    // A finished sync proves the link, so it also sets the state to connected and restarts the
    // stale period. Running activity stays until its own end event.
    case EventKind::Synced:
        slot.known = true;
        slot.state = state::connected;
        slot.last_sync = event.value();
        slot.synced_at = now;
        return;
    case EventKind::Disconnected:
        slot.known = true;
        slot.state = state::disconnected;
        return;
    case EventKind::Connected:
        // Activity that was waiting for the server is shown at once when the link comes back.
        if (slot.state != state::initial && slot.state != state::connected && slot.progress)
            slot.progress_urgent = true;
        slot.known = true;
        slot.state = state::connected;
        return;
    case EventKind::SignIn:
        slot.known = true;
        slot.state = state::sign_in;
        return;
    case EventKind::SetState:
        if (event.state > state::sign_in)
            return;
        slot.known = true;
        slot.state = event.state;
        return;
    case EventKind::Reset: {
        // The interval is a setting rather than a report, so it is carried over while everything
        // else in the slot returns to its defaults.
        const std::optional<Duration> stale_after = slot.stale_after;
        slot = Slot{};
        slot.stale_after = stale_after;
        return;
    }
    }
}

void SourceTracker::set_stale_after(std::uint8_t source, std::optional<Duration> after) {
    if (source < source_count)
        slots_[source].stale_after = after;
}

std::uint8_t SourceTracker::shown_state(const Slot& slot, Instant now) const {
    // Staleness is worked out at each call and never written to the slot. With an interval of 5
    // minutes and a sync at minute 10, the source still reads as connected at minute 25 exactly
    // and as disconnected after it. Running activity suspends the check.
    if (slot.state == state::connected && !slot.progress && slot.synced_at && slot.stale_after &&
        now > *slot.synced_at + 3 * *slot.stale_after)
        return state::disconnected;
    return slot.state;
}

std::optional<LinkSummary> SourceTracker::summary(Instant now) {
    std::array<std::uint8_t, source_count> shown{};
    bool any = false;
    LinkSummary out;
    for (std::size_t i = 0; i < source_count; ++i) {
        const Slot& slot = slots_[i];
        if (!slot.known)
            continue;
        any = true;
        shown[i] = shown_state(slot, now);
        // The flag lets the first value in even when it is 0 or negative; after that only a larger
        // one replaces it.
        if (slot.last_sync && (!out.has_last_sync || *slot.last_sync > out.last_sync)) {
            out.has_last_sync = true;
            out.last_sync = *slot.last_sync;
        }
    }
    if (!any) {
        held_.reset();
        return std::nullopt;
    }
    // Picks by the shown state, so a stale source counts as disconnected. Walking the slots in
    // order keeps the result in slot order.
    auto sources_where = [&](auto&& pick) {
        std::vector<std::uint8_t> found;
        for (std::size_t i = 0; i < source_count; ++i)
            if (slots_[i].known && pick(shown[i]))
                found.push_back(static_cast<std::uint8_t>(i));
        return found;
    };

    // The order of the branches is the ranking. With mail disconnected and calendar signed out,
    // the summary is sign-in and lists only calendar.
    if (auto signed_out = sources_where([](std::uint8_t s) { return s == state::sign_in; });
        !signed_out.empty()) {
        out.kind = LinkKind::SignIn;
        out.affected = std::move(signed_out);
    } else if (auto failed = sources_where([](std::uint8_t s) { return s <= state::failed_other; });
               !failed.empty()) {
        out.kind = LinkKind::Failed;
        out.detail = shown[failed.front()];
        out.affected = std::move(failed);
    } else if (auto lost = sources_where([](std::uint8_t s) { return s == state::disconnected; });
               !lost.empty()) {
        out.kind = LinkKind::Disconnected;
        out.affected = std::move(lost);
    }
    // Filled only by the three branches above. Dropping the hold keeps an earlier syncing summary
    // from reappearing once the trouble is over.
    if (!out.affected.empty()) {
        held_.reset();
        return out;
    }

    // Activity that shows: a source not yet connected always, a connected one when its activity
    // has lasted 0.5 s or came back with the link.
    std::vector<std::uint8_t> busy;
    std::optional<Progress> dominant;
    // From here on a known source shows either initial or connected, as every other state has
    // returned above.
    for (std::size_t i = 0; i < source_count; ++i) {
        const Slot& slot = slots_[i];
        if (!slot.known)
            continue;
        std::optional<Progress> entry;
        // A source that is known but not yet connected counts as busy even without activity; the
        // default Progress has kind 0, which reads as connecting.
        if (shown[i] == state::initial)
            entry = slot.progress.value_or(Progress{});
        else if (slot.progress &&
                 (slot.progress_urgent || now - slot.progress_since >= shown_after))
            entry = slot.progress;
        if (!entry)
            continue;
        busy.push_back(static_cast<std::uint8_t>(i));
        // On equal rank the later slot wins: if slots 0 and 1 both run kind 1, the count shown is
        // that of slot 1.
        if (!dominant || rank(*entry) >= rank(*dominant))
            dominant = entry;
    }
    if (!busy.empty()) {
        // The first instant survives each renewal, so the hold runs from when syncing appeared,
        // not from its latest update.
        const Instant first_shown = held_ ? held_->first_shown : now;
        held_ = Held{busy, *dominant, first_shown};
        out.kind = LinkKind::Syncing;
        out.affected = std::move(busy);
        out.detail = *dominant;
        return out;
    }
    // Syncing first shown at 0 ms whose activity ends at 300 ms stays until 800 ms. Activity that
    // ends after 2 s has outlived the hold and gives way at once.
    if (held_ && now - held_->first_shown < held_for) {
        out.kind = LinkKind::Syncing;
        out.affected = held_->affected;
        out.detail = held_->detail;
        return out;
    }
    held_.reset();
    out.kind = LinkKind::Connected;
    out.affected = sources_where([](std::uint8_t) { return true; });
    return out;
}

// Collects the nearest of the pending deadlines: the end of the hold, a source going stale, and
// young activity becoming visible.
std::optional<Duration> SourceTracker::next_wakeup(Instant now) const {
    std::optional<Duration> soonest;
    auto consider = [&](Duration wait) {
        wait = std::max(wait, least_wait);
        if (!soonest || wait < *soonest)
            soonest = wait;
    };
    // Once the hold has run out, only the activity's end changes the view, and that is an event.
    if (held_ && held_->first_shown + held_for > now)
        consider(held_->first_shown + held_for - now);
    for (const Slot& slot : slots_) {
        // Time alone changes nothing for slots in other states.
        if (!slot.known || slot.state != state::connected)
            continue;
        if (!slot.progress && slot.synced_at && slot.stale_after) {
            const Instant stale_at = *slot.synced_at + 3 * *slot.stale_after;
            // The extra millisecond is needed because shown_state tests for strictly later than
            // stale_at; waking exactly then would still find the source connected.
            if (stale_at >= now)
                consider(stale_at + least_wait - now);
        } else if (slot.progress && !slot.progress_urgent &&
                   now - slot.progress_since < shown_after) {
            // No extra step here, since summary shows activity from exactly 0.5 s on. Activity
            // that began 200 ms ago gives a wait of 300 ms.
            consider(slot.progress_since + shown_after - now);
        }
    }
    return soonest;
}

} // namespace ostrel::link_status
