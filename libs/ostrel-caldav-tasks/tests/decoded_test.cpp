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
    // The same read as shared tasks; each must carry its title's key.
    std::vector<Task> shared_all;
    std::vector<std::vector<Task>> shared_lists;
    std::vector<std::vector<Task>> shared_searches;
    friend bool operator==(const Answers&, const Answers&) = default;
};

std::vector<Task> tasks_of(const std::vector<SharedTask>& shared) {
    std::vector<Task> out;
    for (const SharedTask& s : shared) {
        EXPECT_EQ(s->title_key, fold::title_key(s->task.title)) << s->task.href;
        out.push_back(s->task);
    }
    return out;
}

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
    a.shared_all = order(tasks_of(h.shared_tasks(std::nullopt, "  ")));
    for (const std::string& list : {kListA, kListB, kReadOnly})
        a.shared_lists.push_back(order(tasks_of(h.shared_tasks(list, ""))));
    for (const std::string& q : kQueries)
        a.shared_searches.push_back(order(tasks_of(h.shared_tasks(kListA, q))));
    return a;
}

// A field of the task holds the query, both folded.
bool holds(const Task& t, std::string_view q) {
    const auto has = [&](std::string_view text) { return fold::folded_contains(text, q); };
    return has(t.title) || has(t.note) ||
           std::ranges::any_of(t.steps, [&](const TaskStep& s) { return has(s.title); }) ||
           std::ranges::any_of(t.categories, has);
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
        std::vector<Task> hits;
        std::ranges::copy_if(all, std::back_inserter(hits),
                             [&](const Task& t) { return holds(t, q); });
        a.searches.push_back(std::move(hits));
    }
    a.shared_all = a.all;
    a.shared_lists = a.lists;
    a.shared_searches = a.searches;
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

// A search finds what a plain comparison of the folded fields finds, also where a long run of
// one letter makes every position a candidate (the search then goes on in linear time) and
// where a match would run from the title into the note.
TEST(TaskStoreReads, LongRunsOfOneLetterAreSearchedToTheEndWithinEachField) {
    const TaskStoreHandle h = filled(false);
    const std::string run(3000, 'a');
    const std::vector<std::pair<std::string, std::string>> fields = {
        {run, ""},          {run, run},           {run + "b", ""},    {"xaa", "ab"},
        {"Aab", run + "c"}, {run.substr(5), "b"}, {"Ära", run + "ab"}};
    for (std::size_t i = 0; i < 20; ++i)
        for (const auto& [title, note] : fields) {
            TaskDraft d;
            d.list = kListA;
            d.title = title;
            d.note = note;
            ASSERT_TRUE(h.create_task(d, kNow).has_value());
        }
    const std::vector<Task> all = h.all_tasks();
    const std::vector<std::string> queries = {
        "a", "aab", run.substr(0, 40) + "b", run + "c", "ab", "ära", run + "a", "xaab"};
    for (const std::string& q : queries) {
        std::vector<std::string> expected;
        for (const Task& t : all)
            if (holds(t, q))
                expected.push_back(t.href);
        std::vector<std::string> found;
        for (const Task& t : h.search(q))
            found.push_back(t.href);
        EXPECT_EQ(found, expected) << q.size() << " " << q.substr(0, 5);
    }
}

} // namespace
