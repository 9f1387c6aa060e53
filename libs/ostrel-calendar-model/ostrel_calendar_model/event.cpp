#include "ostrel_calendar_model/event.hpp"

#include <algorithm>

namespace ostrel_calendar_model::event {

namespace {

char fold_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool same_address(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold_ascii(a[i]) != fold_ascii(b[i]))
            return false;
    }
    return true;
}

std::optional<ParticipationStatus> Event::participation_of(std::string_view address) const {
    for (const Participant& p : participants) {
        if (same_address(p.address, address))
            return p.status;
    }
    return std::nullopt;
}

bool Event::organized_by_other(std::string_view address) const {
    return organizer && !organizer->has_address(address);
}

void Event::set_override(const time::CivilDateTime& recurrence_id,
                         recurrence::RecurrenceOverride change) {
    std::erase_if(overrides, [&](const recurrence::RecurrenceOverride& o) {
        return o.recurrence_id == recurrence_id;
    });
    change.recurrence_id = recurrence_id;
    overrides.push_back(std::move(change));
    std::stable_sort(overrides.begin(), overrides.end(), [](const auto& x, const auto& y) {
        return x.recurrence_id < y.recurrence_id;
    });
}

Event Event::for_viewer(bool own_account) const {
    if (own_account || privacy == Privacy::Public)
        return *this;
    Event out;
    out.id = id;
    out.calendar_id = calendar_id;
    out.time_zone = time_zone;
    out.start = start;
    out.end = end;
    out.all_day = all_day;
    out.recurrence = recurrence;
    out.uid = uid;
    out.alert_acknowledged = alert_acknowledged;
    out.cancelled = cancelled;
    out.privacy = privacy;
    out.show_as = show_as;
    out.overrides.reserve(overrides.size());
    for (const recurrence::RecurrenceOverride& o : overrides) {
        recurrence::RecurrenceOverride kept;
        kept.recurrence_id = o.recurrence_id;
        kept.excluded = o.excluded;
        kept.start = o.start;
        kept.end = o.end;
        out.overrides.push_back(std::move(kept));
    }
    return out;
}

} // namespace ostrel_calendar_model::event

namespace ostrel_calendar_model::recurrence {

std::vector<Weekday> weekdays_from_mask(std::uint8_t mask) {
    std::vector<Weekday> out;
    for (int bit = 0; bit < 7; ++bit) {
        if (mask & (1u << bit))
            out.push_back(static_cast<Weekday>(bit));
    }
    return out;
}

const event::Event& Occurrence::event() const {
    static const event::Event none;
    return series ? *series : none;
}

bool Occurrence::operator==(const Occurrence& other) const {
    return index == other.index && recurrence_id == other.recurrence_id && start == other.start &&
           end == other.end && overridden == other.overridden &&
           (series == other.series || event() == other.event());
}

} // namespace ostrel_calendar_model::recurrence
