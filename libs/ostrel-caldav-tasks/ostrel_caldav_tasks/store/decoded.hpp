#pragma once

// The cached entries read as tasks, so that listing and searching do not read every VTODO
// again. A copy is kept valid by comparison, not by trusting every writer to report: once
// anything may have changed the entries, the next read compares each entry with the one its
// task was read from and reads again only those that differ. Used only under the store lock.

#include "ostrel_caldav_tasks/ical.hpp"
#include "ostrel_caldav_tasks/task.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_caldav_tasks::store {

struct TaskEntry;

// One entry as it was read: the fields the reading depends on, the task (none when the entry
// holds no VTODO) and the search keys of its title, note, step titles and categories.
struct DecodedTask {
    std::string href;
    std::string list;
    ical::Component calendar;
    std::optional<Task> task;
    std::vector<std::string> keys;
};

class DecodedTasks {
public:
    // The entries may have changed since the last read.
    void invalidate() { checked_ = false; }

    // One decoded task per entry, in the entries' order. Reads the entries that changed since
    // the last call (all of them the first time) and drops what no entry holds any more.
    const std::vector<DecodedTask>& of(const std::vector<TaskEntry>& entries,
                                       const TimeZone& time_zone);

private:
    std::vector<DecodedTask> slots_;
    std::optional<TimeZone> time_zone_;
    bool checked_ = false;
};

// Whether the task of the slot holds `query_key` (a fold::title_key result) in one of its
// search keys.
bool matches(const DecodedTask& slot, std::string_view query_key);

} // namespace ostrel_caldav_tasks::store
