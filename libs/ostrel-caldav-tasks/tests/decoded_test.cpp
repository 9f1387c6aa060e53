// The tasks the store reads out of its entries are kept between reads; after every kind of
// change the store makes or receives, what it answers must equal both a reading of its entries
// from scratch and what a store freshly opened over its cache file answers.
#include "fake_server.hpp"
#include "ostrel_caldav_tasks/fold.hpp"
#include "store_fixture.hpp"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

using namespace store_fixture;
using fake_server::FakeRemote;
using fake_server::Server;
namespace fs = std::filesystem;

constexpr Instant kNow{1'741'939'200, 0};
constexpr Date kToday{2025, 3, 14};

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/ostrel-tasks-read-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The last ones run across fields ("Milch", no note, category "haus"; "Milchreis", note
// "Notiz ..."), and one folds to an empty key (a lone combining accent) that every task holds.
const std::vector<std::string> kQueries = {"milch",   "MILCH",     "brot",      "haus",
                                           "server",  "von",       "neu",       "a",
                                           "strasse", "milchhaus", "reisnotiz", "\xCC\x81"};

// What the read operations answer, each sorted by href when `by_href` is set (a store read
// from its file holds its tasks in that order).
struct Answers {
    std::vector<Task> all;
    std::vector<std::vector<Task>> lists;
    std::vector<std::vector<Task>> searches;
    friend bool operator==(const Answers&, const Answers&) = default;
};

Answers answers(const TaskStoreHandle& h, bool by_href) {
    const auto order = [&](std::vector<Task> tasks) {
        if (by_href)
            std::ranges::sort(tasks, {}, &Task::href);
        return tasks;
    };
    Answers a;
    a.all = order(h.all_tasks());
    for (const std::string& list : {kListA, kListB, kReadOnly})
        a.lists.push_back(order(h.tasks(list)));
    for (const std::string& q : kQueries)
        a.searches.push_back(order(h.search(q)));
    return a;
}

// The same questions answered by reading every entry of the state now, field by field.
Answers answers_from_entries(const TaskStoreHandle& h) {
    std::vector<Task> all;
    {
        Guard g = h.shared().lock();
        const StoreState& s = g.view();
        for (const TaskEntry& e : s.tasks)
            if (auto t = s.task_of_entry(e))
                all.push_back(std::move(*t));
    }
    Answers a;
    a.all = all;
    for (const std::string& list : {kListA, kListB, kReadOnly}) {
        std::vector<Task> in;
        std::ranges::copy_if(all, std::back_inserter(in),
                             [&](const Task& t) { return t.list == list; });
        a.lists.push_back(std::move(in));
    }
    for (const std::string& q : kQueries) {
        const auto has = [&](std::string_view text) { return fold::folded_contains(text, q); };
        std::vector<Task> hits;
        std::ranges::copy_if(all, std::back_inserter(hits), [&](const Task& t) {
            return has(t.title) || has(t.note) ||
                   std::ranges::any_of(t.steps, [&](const TaskStep& s) { return has(s.title); }) ||
                   std::ranges::any_of(t.categories, has);
        });
        a.searches.push_back(std::move(hits));
    }
    return a;
}

// The server as the filled store was last synced with it.
std::shared_ptr<Server> server_of_filled_store() {
    auto server = std::make_shared<Server>();
    server->collections[kListA] = {"Aufgaben", 1, true, {}};
    server->collections[kListB] = {"Einkauf", 1, true, {}};
    server->collections[kReadOnly] = {"Geteilt", 1, false, {}};
    server->collections[kListA].resources = {
        {kListA + "one.ics", {"\"e1\"", vcalendar("one", "SUMMARY:Milch\r\nCATEGORIES:haus\r\n")}},
        {kListA + "two.ics",
         {"\"e2\"",
          vcalendar("two", "SUMMARY:Brot\r\nRRULE:FREQ=DAILY\r\nDUE;VALUE=DATE:20250310\r\n")}}};
    server->collections[kReadOnly].resources = {
        {kReadOnly + "three.ics", {"\"e3\"", vcalendar("three", "SUMMARY:Fremd\r\n")}}};
    return server;
}

// Asks every question once, so that the answers after a change come from what was kept.
void read_all(const TaskStoreHandle& h) {
    (void)answers(h, false);
}

void retitle(const TaskStoreHandle& h, const std::string& href, const std::string& title) {
    Task t = h.task(href).value();
    t.title = title;
    ASSERT_TRUE(h.update_task(t).has_value());
}

std::string create(const TaskStoreHandle& h, const std::string& list, const std::string& title) {
    TaskDraft d;
    d.list = list;
    d.title = title;
    d.note = "Notiz mit Milch";
    d.steps = {{"Straße fegen", false}};
    return h.create_task(d, kNow).value();
}

using Step = std::function<void(const TaskStoreHandle&, const fs::path&, Server&, FakeRemote&)>;

// `prepare` brings the store to where the change applies; the answers are read after it.
struct Change {
    std::string name;
    Step apply;
    Step prepare = [](auto&, auto&, auto&, auto&) {};
};

TEST(TaskStoreReads, AfterEveryKindOfChangeTheAnswersEqualAFreshReading) {
    const std::string one = kListA + "one.ics", two = kListA + "two.ics";
    const std::vector<Change> changes = {
        {"create", [&](auto& h, auto&, auto&, auto&) { create(h, kListB, "Milchreis"); }},
        {"update", [&](auto& h, auto&, auto&, auto&) { retitle(h, one, "Käse"); }},
        {"update of note, steps and categories",
         [&](auto& h, auto&, auto&, auto&) {
             Task t = h.task(two).value();
             t.note = "vom Server holen";
             t.steps = {{"Haus", true}};
             t.categories = {"neu"};
             ASSERT_TRUE(h.update_task(t).has_value());
         }},
        {"delete", [&](auto& h, auto&, auto&, auto&) { ASSERT_TRUE(h.delete_task(one)); }},
        {"complete with a next occurrence",
         [&](auto& h, auto&, auto&, auto&) {
             const auto next = h.complete_task(two, kNow, kToday, WorkingDays{});
             ASSERT_TRUE(next.has_value());
             EXPECT_TRUE(next->has_value());
         }},
        {"reopen", [&](auto& h, auto&, auto&, auto&) { ASSERT_TRUE(h.reopen_task(one)); },
         [&](auto& h, auto&, auto&, auto&) {
             ASSERT_TRUE(h.complete_task(one, kNow, kToday, WorkingDays{}).has_value());
         }},
        {"move",
         [&](auto& h, auto&, auto&, auto&) { ASSERT_TRUE(h.move_task(one, kListB).has_value()); }},
        {"list deletion",
         [&](auto& h, auto&, auto&, auto&) { ASSERT_TRUE(h.delete_list(kListB).has_value()); },
         [&](auto& h, auto&, auto&, auto&) { create(h, kListB, "Milch im Einkauf"); }},
        {"an entry edited in place under the lock",
         [&](auto& h, auto&, auto&, auto&) {
             Guard g = h.shared().lock();
             g->find_task(one)->calendar.first_child("VTODO")->set_property(
                 {"SUMMARY", "", "Milch direkt"});
             g->mark_task(one);
         }},
        {"changes from the server",
         [&](auto& h, auto&, Server& server, FakeRemote& remote) {
             server.put_elsewhere(one, vcalendar("one", "SUMMARY:Milch vom Server\r\n"));
             server.put_elsewhere(kListA + "four.ics", vcalendar("four", "SUMMARY:neu\r\n"));
             server.delete_elsewhere(two);
             ASSERT_TRUE(sync_pass(h, remote));
         }},
        {"a conflict resolved with the server's copy",
         [&](auto& h, auto&, auto&, auto&) { ASSERT_TRUE(h.resolve_conflict(one, false)); },
         [&](auto& h, auto&, Server& server, FakeRemote& remote) {
             server.put_elsewhere(one, vcalendar("one", "SUMMARY:Von drüben\r\n"));
             retitle(h, one, "Von hier");
             ASSERT_TRUE(sync_pass(h, remote));
             ASSERT_THAT(h.conflicts(), testing::SizeIs(1));
         }},
        {"a conflict resolved with the server's deletion",
         [&](auto& h, auto&, auto&, auto&) { ASSERT_TRUE(h.resolve_conflict(one, false)); },
         [&](auto& h, auto&, Server& server, FakeRemote& remote) {
             server.delete_elsewhere(one);
             retitle(h, one, "Von hier");
             ASSERT_TRUE(sync_pass(h, remote));
             ASSERT_THAT(h.conflicts(), testing::SizeIs(1));
         }},
        {"a reload from the file",
         [&](auto& h, const fs::path& path, auto&, auto&) {
             h.shutdown();
             const TaskStoreHandle other = TaskStoreHandle::create(config());
             other.load_cache(path);
             retitle(other, one, "Aus der Datei");
             ASSERT_TRUE(other.delete_task(two).has_value());
             other.shutdown();
             h.load_cache(path);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path path = dir.path / "aufgaben.sqlite";
        const auto server = server_of_filled_store();
        FakeRemote remote{server};
        const TaskStoreHandle h = filled(false);
        h.load_cache(path); // a new file, filled from the store
        read_all(h);
        c.prepare(h, path, *server, remote);
        const Answers before = answers(h, false);
        c.apply(h, path, *server, remote);
        const Answers after = answers(h, false);
        EXPECT_NE(after, before);
        EXPECT_EQ(after, answers_from_entries(h));
        h.shutdown();

        const TaskStoreHandle fresh = TaskStoreHandle::create(config());
        fresh.load_cache(path);
        EXPECT_EQ(answers(h, true), answers(fresh, true));
        fresh.shutdown();
    }
}

} // namespace
