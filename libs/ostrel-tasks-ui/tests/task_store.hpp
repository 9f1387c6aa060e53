// The real task store over a temporary "aufgaben.sqlite", filled as a finished sync leaves it:
// lists and tasks with the hrefs the tests name, so that orders that end in the id can be
// checked.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_caldav_tasks/mapping.hpp>
#include <ostrel_caldav_tasks/store.hpp>
#include <string>
#include <vector>

namespace task_store {

using namespace ostrel_caldav_tasks;
using store::TaskStoreHandle;

inline const std::string kHome = "/dav/cal/anna/";
inline const std::string kListA = kHome + "a/"; // the first list: the default list
inline const std::string kListB = kHome + "b/";
inline const std::string kShared = kHome + "s/"; // read-only

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/ostrel-tasks-ui-test-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        EXPECT_NE(made, nullptr);
        path = made ? made : "/tmp";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// One task as a test writes it; `id` becomes the href "<list><id>.ics".
struct Item {
    std::string id;
    std::string list;
    std::string title;
    std::optional<Date> due = std::nullopt;
    TaskPriority priority = TaskPriority::Normal;
    bool important = false;
    std::optional<Instant> completed = std::nullopt;
    Instant created{};
    std::vector<TaskStep> steps = {};
    TaskRecurrence recurrence = TaskRecurrence::None;
    std::string note = {};
    std::vector<std::string> categories = {};
};

inline store::StoreConfig config(std::optional<std::string> cache) {
    store::StoreConfig c;
    c.home = kHome;
    c.default_list_name = "Aufgaben";
    c.user = "anna@example.com";
    c.cache_path = std::move(cache);
    return c;
}

inline Task task_of(const Item& item) {
    Task t;
    t.list = item.list;
    t.title = item.title;
    t.note = item.note;
    t.due = item.due;
    t.priority = item.priority;
    t.important = item.important;
    if (item.completed) {
        t.status = Completed{*item.completed};
        t.progress = 100;
    }
    t.created = item.created;
    t.steps = item.steps;
    t.recurrence = item.recurrence;
    t.categories = item.categories;
    return t;
}

class Store {
public:
    Store()
        : path_(dir_.path / "aufgaben.sqlite"), handle_(TaskStoreHandle::create(config(path_))) {
        handle_.load_cache(path_);
    }
    ~Store() { handle_.shutdown(); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const TaskStoreHandle& operator*() const { return handle_; }
    const TaskStoreHandle* operator->() const { return &handle_; }
    const std::filesystem::path& path() const { return path_; }

    // Lists A ("Aufgaben"), B ("Einkauf") and the read-only S ("Geteilt").
    void three_lists() const {
        store::Guard g = handle_.shared().lock();
        g->lists = {{kListA, "Aufgaben", "c1", true},
                    {kListB, "Einkauf", "c2", true},
                    {kShared, "Geteilt", "c3", false}};
        g->mark_key("small");
    }

    std::string add(const Item& item) const {
        store::Guard g = handle_.shared().lock();
        const std::string href = item.list + item.id + ".ics";
        g->tasks.push_back({href, item.list,
                            mapping::new_calendar(task_of(item), item.id, g->time_zone),
                            std::string("\"1\"")});
        g->mark_task(href);
        return href;
    }

private:
    TempDir dir_;
    std::filesystem::path path_;
    TaskStoreHandle handle_;
};

// The short id of a task href ("o1" of ".../a/o1.ics").
inline std::string short_id(const std::string& href) {
    const std::size_t slash = href.rfind('/');
    std::string id = href.substr(slash + 1);
    return id.substr(0, id.size() - 4);
}

} // namespace task_store
