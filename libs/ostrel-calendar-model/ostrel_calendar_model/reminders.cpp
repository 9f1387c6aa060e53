#include "ostrel_calendar_model/reminders.hpp"

#include <algorithm>
#include <functional>

namespace ostrel_calendar_model::reminders {

namespace {

ReminderKey key_of(const Reminder& r) {
    return {r.event_id, r.occurrence};
}

// Whether the alert was acknowledged at or after this occurrence's trigger.
bool acknowledged(const recurrence::Occurrence& o, const time::TimeZone& display) {
    const event::Event& e = o.event();
    if (!e.alert_minutes || !e.alert_acknowledged)
        return false;
    const auto trigger = time::to_timestamp(
        time::add_minutes(o.start, -static_cast<std::int64_t>(*e.alert_minutes)), display);
    return trigger && !(*e.alert_acknowledged < *trigger);
}

} // namespace

std::size_t ReminderKeyHash::operator()(const ReminderKey& key) const {
    const time::CivilDateTime& t = key.occurrence;
    std::size_t h = std::hash<std::string>{}(key.event_id);
    const std::uint64_t packed = (std::uint64_t(std::uint16_t(t.year)) << 48) |
                                 (std::uint64_t(t.month) << 40) | (std::uint64_t(t.day) << 32) |
                                 (std::uint64_t(t.hour) << 24) | (std::uint64_t(t.minute) << 16) |
                                 (std::uint64_t(t.second) << 8);
    h ^= std::hash<std::uint64_t>{}(packed) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= std::hash<std::uint32_t>{}(t.nanosecond) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

std::vector<Reminder> due_reminders(const std::vector<recurrence::Occurrence>& occurrences,
                                    const time::CivilDateTime& now, const time::TimeZone& display) {
    std::vector<Reminder> out;
    for (const recurrence::Occurrence& o : occurrences) {
        const event::Event& e = o.event();
        if (acknowledged(o, display) || e.cancelled || !e.alert_minutes)
            continue;
        const time::CivilDateTime trigger =
            time::add_minutes(o.start, -static_cast<std::int64_t>(*e.alert_minutes));
        const time::CivilDateTime until = std::max(o.start, o.end);
        const bool due = (!(now < trigger) && now < until) || now == o.start;
        if (due)
            out.push_back({e.id, e.title, e.location, o.recurrence_id, o.start});
    }
    std::stable_sort(out.begin(), out.end(), [](const Reminder& a, const Reminder& b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.event_id < b.event_id;
    });
    return out;
}

std::vector<Reminder> ReminderState::visible(std::vector<Reminder> reminders,
                                             const time::CivilDateTime& now) const {
    std::erase_if(reminders, [&](const Reminder& r) {
        const ReminderKey key = key_of(r);
        if (dismissed_.contains(key))
            return true;
        const auto it = snoozed_.find(key);
        return it != snoozed_.end() && now < it->second;
    });
    return reminders;
}

std::vector<Reminder> ReminderState::take_unannounced(const std::vector<Reminder>& reminders) {
    std::vector<Reminder> out;
    for (const Reminder& r : reminders) {
        if (announced_.insert(key_of(r)).second)
            out.push_back(r);
    }
    return out;
}

void ReminderState::snooze(const Reminder& reminder, const time::CivilDateTime& now,
                           std::int64_t minutes) {
    const ReminderKey key = key_of(reminder);
    snoozed_.insert_or_assign(key, time::add_minutes(now, minutes));
    announced_.erase(key);
}

void ReminderState::dismiss(const Reminder& reminder) {
    const ReminderKey key = key_of(reminder);
    snoozed_.erase(key);
    dismissed_.insert(key);
}

} // namespace ostrel_calendar_model::reminders
