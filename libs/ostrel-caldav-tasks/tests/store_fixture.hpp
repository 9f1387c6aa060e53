// A task store filled as a finished sync would leave it, for the store, cache and sync tests.
#pragma once

#include "ical_print.hpp"
#include "ostrel_caldav_tasks/store.hpp"

#include <gtest/gtest.h>
#include <string>

namespace store_fixture {

using namespace ostrel_caldav_tasks;
using namespace ostrel_caldav_tasks::store;

inline const std::string kHome = "/dav/cal/alice%40example.com/";
inline const std::string kListA = kHome + "a/";
inline const std::string kListB = kHome + "b/";
inline const std::string kReadOnly = kHome + "shared/";

inline std::string vcalendar(std::string_view uid, std::string_view vtodo_lines) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VTODO\r\nUID:" +
           std::string(uid) + "\r\n" + std::string(vtodo_lines) + "END:VTODO\r\nEND:VCALENDAR\r\n";
}

inline TaskEntry entry(std::string list, std::string name, std::string_view vtodo_lines,
                       std::optional<std::string> etag) {
    auto calendar = ical::parse(vcalendar(name, vtodo_lines));
    EXPECT_TRUE(calendar.has_value());
    return {list + name + ".ics", std::move(list), calendar.value_or(ical::Component{}),
            std::move(etag)};
}

inline StoreConfig config() {
    StoreConfig c;
    c.home = kHome;
    c.default_list_name = "Aufgaben";
    c.user = "alice@example.com";
    return c;
}

// Two writable lists and a read-only one; tasks "one" and "two" in A (uploaded), "three" in
// the read-only list, and "bad" in B whose calendar holds no VTODO.
inline TaskStoreHandle filled(bool tracking = true) {
    TaskStoreHandle h = TaskStoreHandle::create(config());
    Guard g = h.shared().lock();
    g->lists = {{kListA, "Aufgaben", "c1", true},
                {kListB, "Einkauf", "c2", true},
                {kReadOnly, "Geteilt", "c3", false}};
    g->tasks = {entry(kListA, "one", "SUMMARY:Milch\r\nCATEGORIES:haus\r\n", "\"e1\""),
                entry(kListA, "two",
                      "SUMMARY:Brot\r\nRRULE:FREQ=DAILY\r\nDUE;VALUE=DATE:20250310\r\n", "\"e2\""),
                entry(kReadOnly, "three", "SUMMARY:Fremd\r\n", "\"e3\"")};
    g->tasks.push_back(
        {kListB + "bad.ics", kListB, ical::Component{"VCALENDAR", {}, {}}, "\"e4\""});
    g->synced = {{kListA, "c1"}, {kListB, "c2"}, {kReadOnly, "c3"}};
    g->changes.set_tracking(tracking);
    return h;
}

// What a test compares to see that nothing changed.
struct View {
    std::vector<ListEntry> lists;
    std::vector<TaskEntry> tasks;
    std::deque<QueuedOp> queue;
    std::map<std::string, Conflict> conflicts;
    std::map<std::string, std::string> synced;
    std::string home;
    friend bool operator==(const View&, const View&) = default;
};

inline View view(const TaskStoreHandle& h) {
    Guard g = h.shared().lock();
    return {g->lists, g->tasks, g->queue, g->conflicts, g->synced, g->home};
}

inline std::size_t index_of(const TaskStoreHandle& h, std::string_view href) {
    Guard g = h.shared().lock();
    return g->task_index(href).value_or(SIZE_MAX);
}

} // namespace store_fixture
