#pragma once

// Due reminders of occurrences and the bookkeeping of snoozed, dismissed and announced ones.
// The state lives as long as the program runs, on the UI thread; it is not persisted.

#include "ostrel_calendar_model/event.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ostrel_calendar_model::reminders {

struct Reminder {
    std::string event_id;
    std::string title;
    std::string location;
    time::CivilDateTime occurrence; // the recurrence id, in the event's zone
    time::CivilDateTime start;      // in the display zone

    bool operator==(const Reminder&) const = default;
};

struct ReminderKey {
    std::string event_id;
    time::CivilDateTime occurrence;

    bool operator==(const ReminderKey&) const = default;
};

struct ReminderKeyHash {
    std::size_t operator()(const ReminderKey& key) const;
};

// The reminders due at `now` (display zone), sorted by start, then event id.
std::vector<Reminder> due_reminders(const std::vector<recurrence::Occurrence>& occurrences,
                                    const time::CivilDateTime& now, const time::TimeZone& display);

class ReminderState {
public:
    // The reminders neither dismissed nor snoozed beyond `now`, in order.
    std::vector<Reminder> visible(std::vector<Reminder> reminders,
                                  const time::CivilDateTime& now) const;
    // The reminders not announced before; they count as announced from now on.
    std::vector<Reminder> take_unannounced(const std::vector<Reminder>& reminders);
    // Hides the reminder until `minutes` after `now`; it is announced again afterwards.
    void snooze(const Reminder& reminder, const time::CivilDateTime& now, std::int64_t minutes);
    // Hides the reminder until the program ends.
    void dismiss(const Reminder& reminder);

private:
    std::unordered_set<ReminderKey, ReminderKeyHash> dismissed_;
    std::unordered_map<ReminderKey, time::CivilDateTime, ReminderKeyHash> snoozed_;
    std::unordered_set<ReminderKey, ReminderKeyHash> announced_;
};

} // namespace ostrel_calendar_model::reminders
