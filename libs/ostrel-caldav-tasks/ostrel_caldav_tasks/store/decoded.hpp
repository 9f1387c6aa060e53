#pragma once

// The cached entries read as tasks, so that listing and searching do not read every VTODO
// again. A copy is kept valid by comparison, not by trusting every writer to report: once
// anything may have changed the entries, the next read compares each entry with the one its
// task was read from and reads again only those that differ. Used only under the store lock.

#include "ostrel_caldav_tasks/ical.hpp"
#include "ostrel_caldav_tasks/task.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_caldav_tasks::store {

struct TaskEntry;

// A task as read from its entry, with the fold::title_key of its title. Shared and never
// changed: an entry that changes is read into a new one.
struct KeyedTask {
    Task task;
    std::string title_key;
};

// One entry as it was read: the fields the reading depends on, the task (none when the entry
// holds no VTODO) and the search keys of its title, note, step titles and categories.
struct DecodedTask {
    std::string href;
    std::string list;
    ical::Component calendar;
    std::shared_ptr<const KeyedTask> task;
    std::vector<std::string> keys;
};

class DecodedTasks {
public:
    // The entries may have changed since the last read.
    void invalidate() { checked_ = false; }

    // Brings the slots in line with the entries: reads the entries that changed since the last
    // call (all of them the first time) and drops what no entry holds any more.
    void refresh(const std::vector<TaskEntry>& entries, const TimeZone& time_zone);

    // One decoded task per entry, in the entries' order, as of the last refresh.
    const std::vector<DecodedTask>& tasks() const { return slots_; }

    // The indexes of the tasks() whose task holds `query_key` (a fold::title_key result) within
    // one of its keys, ascending.
    std::vector<std::size_t> find(std::string_view query_key);

private:
    void build_index();

    std::vector<DecodedTask> slots_;
    std::optional<TimeZone> time_zone_;
    bool checked_ = false;
    // Every key of every slot back to back, so that a search is one scan: where each key ends,
    // the slot of each key, and each slot's first key (one more at the end).
    std::string flat_;
    std::vector<std::size_t> key_end_;
    std::vector<std::size_t> key_slot_;
    std::vector<std::size_t> slot_first_key_;
    bool indexed_ = false;
};

} // namespace ostrel_caldav_tasks::store
