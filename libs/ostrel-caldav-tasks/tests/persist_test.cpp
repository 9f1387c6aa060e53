/*
 * Checks how the task store is turned into JSON documents, gathered into write batches and kept in
 * a SQLite file between runs. The document tests compare serialized text with literals and parse
 * it back, so a changed key order or null rule fails here. The batch tests call collect_changes
 * under the store's lock and look at which rows it picks. The file tests load a path into a
 * handle, may edit, shut down, and then reopen the path through read_file or a second handle.
 * Files that can't be used are expected beside the new one, under the same path with ".verworfen"
 * appended.
 */
#include "ostrel_caldav_tasks/persist.hpp"
#include "store_fixture.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <test_support/expected.hpp>

namespace {

using namespace store_fixture;
using namespace ostrel_caldav_tasks::persist;
namespace file = ostrel_store::file;
namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::SizeIs;

// A directory for one test, removed with all its content on scope exit. Locals are destroyed in
// reverse order, so declare it before the handles whose files lie in it.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the X characters in place, so the template must be a writable array.
        char tmpl[] = "/tmp/ostrel-tasks-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        // With an error_code, filesystem errors are reported instead of thrown; an exception
        // leaving a destructor would end the process.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Runs SQL through the sqlite3 command line program and returns what it printed. The SQL stands in
// double quotes and the path in single quotes of a shell command, so neither may contain its own
// kind of quote. stderr is joined to stdout, so an SQL error or a missing program shows up in the
// result.
std::string sqlite3_cli(const fs::path& db, const std::string& sql) {
    const std::string cmd = "sqlite3 -batch '" + db.string() + "' \"" + sql + "\" 2>&1";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        // The last round usually fills only part of the buffer, so n bytes are appended and not
        // the whole array.
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
            out.append(buf.data(), n);
        ::pclose(p);
    }
    return out;
}

// What the file holds, read after its writer has stopped.
file::Snapshot read_file(const fs::path& path) {
    auto store = file::Store::open(path);
    // EXPECT and not ASSERT, because ASSERT expands to a plain return and compiles only in void
    // functions. After a failure the caller goes on with an empty snapshot.
    EXPECT_TRUE(store.has_value());
    if (!store)
        return {};
    auto snap = (*store)->load();
    EXPECT_TRUE(snap.has_value());
    return snap.value_or(file::Snapshot{});
}

// Writes rows into a new store file, as an earlier run would have left them.
void seed(const fs::path& path, file::WriteBatch batch) {
    // A failed ASSERT leaves only this function, not the calling test. The store is closed on
    // return, before the code under test opens the same path.
    auto store = file::Store::open(path);
    ASSERT_TRUE(store.has_value());
    ASSERT_TRUE((*store)->write(batch).has_value());
}

// Builds an entry around an empty VCALENDAR, which serializes to just its BEGIN and END lines.
TaskEntry small_entry(std::string href, std::string list, std::optional<std::string> etag) {
    return {std::move(href), std::move(list), ical::Component{"VCALENDAR", {}, {}},
            std::move(etag)};
}

TEST(TaskCacheDocuments, EveryDocumentHasItsExactForm) {
    const TaskEntry t = small_entry("/l/x.ics", "/l/", "\"e\"");
    // The quotes belong to the etag itself, so they appear escaped in the JSON. Calendar lines end
    // in CRLF.
    EXPECT_EQ(
        dump(task_doc(t)),
        R"({"href":"/l/x.ics","list":"/l/","etag":"\"e\"","ical":"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"})");
    // A missing ctag is written as null rather than left out, and the umlaut stays as it is
    // instead of becoming an escape.
    EXPECT_EQ(dump(list_doc({"/l/", "Ä", std::nullopt, false})),
              R"({"href":"/l/","name":"Ä","writable":false,"ctag":null})");

    const TaskStoreHandle h = TaskStoreHandle::create(config());
    {
        Guard g = h.shared().lock();
        // synced and conflicts are filled out of order on purpose: "/z/" is given first but
        // expected last, so the text does not depend on the order of insertion.
        g->lists = {{kListA, "Aufgaben", "c1", true}};
        g->synced = {{"/z/", "2"}, {kListA, "c1"}};
        g->conflicts = {{"/l/y.ics", std::nullopt},
                        {"/l/x.ics", RemoteTask{"/l/x.ics", std::nullopt, "TEXT"}}};
        EXPECT_EQ(small_json(*g),
                  R"({"owner":"alice@example.com","home":"/dav/cal/alice%40example.com/",)"
                  R"("lists":[{"href":"/dav/cal/alice%40example.com/a/","name":"Aufgaben",)"
                  R"("writable":true,"ctag":"c1"}],"synced":{"/dav/cal/alice%40example.com/a/":)"
                  R"("c1","/z/":"2"}})");
        // Two kinds of absence stay apart: x.ics has a server copy without an etag, y.ics has no
        // server copy at all.
        EXPECT_EQ(conflicts_json(*g),
                  R"([{"href":"/l/x.ics","server":{"href":"/l/x.ics","etag":null,"ical":"TEXT"}},)"
                  R"({"href":"/l/y.ics","server":null}])");
    }

    const std::string task = R"({"href":"/l/x.ics","list":"/l/","etag":"\"e\"","ical":)"
                             R"("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"})";
    // Each sample is checked both ways: op_json must give the text, and parse_op must give back an
    // equal operation. Put comes twice because before may be null or a whole task document.
    const std::pair<QueuedOp, std::string> ops[] = {
        {Put{"/l/x.ics", std::nullopt}, R"({"op":"put","href":"/l/x.ics","before":null})"},
        {Put{"/l/x.ics", t}, R"({"op":"put","href":"/l/x.ics","before":)" + task + "}"},
        {Delete{t}, R"({"op":"delete","removed":)" + task + "}"},
        {MakeList{"/l/"}, R"({"op":"make_list","href":"/l/"})"},
        {RenameList{"/l/", "Alt"}, R"({"op":"rename_list","href":"/l/","before":"Alt"})"},
        {DeleteList{{"/l/", "L", "c", true}, {t}},
         R"({"op":"delete_list","list":{"href":"/l/","name":"L","writable":true,"ctag":"c"},)"
         R"("items":[)" +
             task + "]}"},
    };
    for (const auto& [op, json] : ops) {
        EXPECT_EQ(op_json(op), json);
        EXPECT_EQ(parse_op(json), op) << json;
    }
}

TEST(TaskCacheDocuments, BadSingleEntriesAreSkipped) {
    // A row needs a calendar text that parses; with a bad one or none at all the whole row is
    // dropped.
    EXPECT_EQ(parse_task_row(R"({"href":"/x","list":"/","ical":"no calendar"})"), std::nullopt);
    EXPECT_EQ(parse_task_row(R"({"href":"/x","list":"/"})"), std::nullopt);
    // An etag of the wrong type costs only the etag, not the task. Bare line feeds are accepted in
    // the calendar text.
    EXPECT_EQ(parse_task_row(R"({"href":"/x","list":"/","etag":5,"ical":"BEGIN:A\nEND:A\n"})"),
              (TaskEntry{"/x", "/", ical::Component{"A", {}, {}}, std::nullopt}));
    // A before that is present but unreadable rejects the operation, while a before that is left
    // out counts as null.
    EXPECT_EQ(parse_op(R"({"op":"put","href":"/x","before":{"list":"/"}})"), std::nullopt);
    EXPECT_EQ(parse_op(R"({"op":"put","href":"/x"})"), QueuedOp(Put{"/x", std::nullopt}));
    EXPECT_EQ(parse_op(R"({"op":"rename_list","href":"/l/"})"), QueuedOp(RenameList{"/l/", ""}));
    EXPECT_EQ(parse_op(R"({"op":"move","href":"/l/"})"), std::nullopt);
    EXPECT_EQ(parse_op(R"(["op","put"])"), std::nullopt);
    // The items 1 and {} are dropped one by one and the operation survives. The list shows the
    // defaults for absent keys: empty name, no ctag, writable.
    EXPECT_EQ(parse_op(R"({"op":"delete_list","list":{"href":"/l/"},"items":[1,{}]})"),
              QueuedOp(DeleteList{{"/l/", "", std::nullopt, true}, {}}));
    EXPECT_EQ(parse_list_doc(Json::parse(R"({"name":"x"})")), std::nullopt);
    // For "/a" the server copy has no calendar text, so the conflict stays but without a copy. The
    // entry without an href and the number 7 are dropped.
    EXPECT_THAT(parse_conflicts(R"([{"href":"/a","server":{"href":"/a","etag":"t"}},)"
                                R"({"server":null},{"href":"/b"},7])"),
                ElementsAre(std::pair<const std::string, Conflict>("/a", std::nullopt),
                            std::pair<const std::string, Conflict>("/b", std::nullopt)));
    // The brackets are balanced, so the refusal is about depth alone: 100 nested arrays are too
    // many, 10 are fine.
    std::string deep(100, '[');
    EXPECT_EQ(parse_json(deep + std::string(100, ']')), std::nullopt);
    EXPECT_TRUE(parse_json(std::string(10, '[') + std::string(10, ']')).has_value());
}

TEST(TaskCacheBatches, OneEditWritesOneRowAndAQueueChangeOnlyTheQueue) {
    const TaskStoreHandle h = filled();
    Task t = *h.task(kListA + "one.ics");
    t.title = "neu";
    ASSERT_TRUE(h.update_task(t).has_value());
    Guard g = h.shared().lock();
    // With false only marked changes are collected; with true, further down, the whole state is.
    const file::WriteBatch edit = collect_changes(*g, false);
    ASSERT_THAT(edit.docs, SizeIs(1));
    EXPECT_EQ(edit.docs[0].id, t.href);
    EXPECT_EQ(parse_task_row(*edit.docs[0].json), *g->find_task(t.href));
    EXPECT_THAT(edit.meta, ElementsAre(std::pair<std::string, std::optional<std::string>>(
                               "small", small_json(*g))));
    ASSERT_TRUE(edit.queue.has_value());
    EXPECT_THAT(*edit.queue, SizeIs(1));
    EXPECT_FALSE(edit.full_rewrite);
    // Collecting uses up the marks, so a second call right after the first finds nothing to write.
    EXPECT_TRUE(collect_changes(*g, false).empty());

    g->mark_queue();
    const file::WriteBatch queue_only = collect_changes(*g, false);
    EXPECT_TRUE(queue_only.docs.empty());
    EXPECT_TRUE(queue_only.meta.empty());
    EXPECT_TRUE(queue_only.queue.has_value());

    // A task gone before its batch was built is deleted from the file.
    g->mark_task("/gone.ics");
    const file::WriteBatch gone = collect_changes(*g, false);
    // A document without JSON text stands for the deletion of that row.
    EXPECT_THAT(gone.docs, ElementsAre(file::WriteBatch::Doc{"task", "/gone.ics", std::nullopt}));

    // The calls before have used up the marks, so these rows come from the full state: one for
    // each task, plus two meta documents.
    const file::WriteBatch full = collect_changes(*g, true);
    EXPECT_TRUE(full.full_rewrite);
    EXPECT_THAT(full.docs, SizeIs(g->tasks.size()));
    EXPECT_THAT(full.meta, SizeIs(2));
}

// Every kind of pending change, written by the writer, loads in a new store as the same state.
TEST(TaskCacheFile, PendingChangesSurviveARestart) {
    TempDir dir;
    const fs::path path = dir.path / "aufgaben.sqlite";
    // Lives outside the block because it is compared after the first handle is gone.
    View written;
    {
        const TaskStoreHandle h = filled(false);
        h.load_cache(path); // a new file: nothing read
        Task t = *h.task(kListA + "one.ics");
        t.title = "geändert";
        ASSERT_TRUE(h.update_task(t).has_value());
        TaskDraft d;
        d.list = kListB;
        d.title = "neu";
        ASSERT_TRUE(h.create_task(d, Instant{1, 0}).has_value());
        ASSERT_TRUE(h.move_task(kListA + "two.ics", kListB).has_value());
        const auto list = h.create_list("Garten");
        ASSERT_TRUE(list.has_value());
        ASSERT_TRUE(h.rename_list(kListB, "Markt").has_value());
        {
            // The state is changed directly here, so the marks must be set by hand;
            // collect_changes goes by them. The inner block releases the lock before the store is
            // read again.
            Guard g = h.shared().lock();
            g->queue.push_back(DeleteList{{"/old/", "Alt", std::nullopt, true},
                                          {small_entry("/old/a.ics", "/old/", "\"x\"")}});
            g->conflicts[kListA + "one.ics"] = RemoteTask{kListA + "one.ics", "\"s\"", "SERVER"};
            g->conflicts[kListA + "zz.ics"] = std::nullopt;
            g->mark_key("conflicts");
            g->mark_queue();
        }
        written = view(h);
        // Makes sure that the comparison after the restart is not one between two empty queues.
        EXPECT_THAT(written.queue, SizeIs(7));
        h.shutdown();
    }
    // This handle starts from the configuration alone, so the tasks and changes it shows later
    // come from the file.
    const TaskStoreHandle again = TaskStoreHandle::create(config());
    std::vector<std::string> seen;
    // Subscribed before loading, or the events of the load would be missed. Each text holds the
    // event's index, the number of lists and the number of conflicts.
    again.subscribe([&](const TaskStoreEvent& e) {
        // Reading the store inside the callback must not deadlock.
        seen.push_back(std::to_string(e.index()) + ":" + std::to_string(again.lists().size()) +
                       ":" + std::to_string(again.conflicts().size()));
    });
    again.load_cache(path);
    // Tasks come back in the order of their hrefs, as the file keeps them.
    std::ranges::sort(written.tasks, {}, &TaskEntry::href);
    EXPECT_EQ(view(again), written);
    // Both callbacks see four lists and two conflicts, so the loaded state is complete before the
    // first event goes out.
    EXPECT_THAT(seen, ElementsAre("0:4:2", "2:4:2"));
    again.shutdown();
}

TEST(TaskCacheFile, ANewFileHoldsTheSmallAndConflictsDocumentsAfterLoading) {
    TempDir dir;
    const fs::path path = dir.path / "aufgaben.sqlite";
    const TaskStoreHandle h = TaskStoreHandle::create(config());
    std::vector<TaskStoreEvent> seen;
    h.subscribe([&](const TaskStoreEvent& e) { seen.push_back(e); });
    // No edit follows, so the two documents must be written because of the load itself.
    h.load_cache(path);
    h.shutdown();
    EXPECT_TRUE(seen.empty());
    const file::Snapshot snap = read_file(path);
    EXPECT_EQ(snap.meta.at("conflicts"), "[]");
    EXPECT_EQ(snap.meta.at("small"), R"({"owner":"alice@example.com","home":)"
                                     R"("/dav/cal/alice%40example.com/","lists":[],"synced":{}})");
}

TEST(TaskCacheFile, ADamagedFileIsSetAsideAndANewOneFilled) {
    // Two kinds of damage: text that is no database, and a valid database holding a trigger that
    // the store did not create.
    for (const bool trigger : {false, true}) {
        TempDir dir;
        const fs::path path = dir.path / "aufgaben.sqlite";
        if (trigger) {
            // An empty batch is enough to create the tables, which the trigger needs.
            seed(path, {});
            const std::string out = sqlite3_cli(
                path, "CREATE TRIGGER plant AFTER INSERT ON docs BEGIN DELETE FROM queue; END;");
            // Any output means that the trigger may not be in place, and the rest would then test
            // an unaltered file.
            ASSERT_EQ(out, "");
        } else {
            std::ofstream(path) << "this is not a database, just text that is long enough";
        }
        const TaskStoreHandle h = filled(false);
        h.load_cache(path);
        h.shutdown();
        EXPECT_TRUE(fs::exists(path.string() + ".verworfen")) << trigger;
        const file::Snapshot snap = read_file(path);
        EXPECT_TRUE(snap.meta.contains("small")) << trigger;
        EXPECT_TRUE(snap.meta.contains("conflicts")) << trigger;
        // Neither damaged file held a task, so these four rows come from the handle's memory.
        EXPECT_THAT(snap.docs_of_kind("task"), SizeIs(4)) << trigger;
    }
}

TEST(TaskCacheFile, AnotherUsersFileIsSetAsideUnseenAndItsQueueKept) {
    TempDir dir;
    const fs::path path = dir.path / "aufgaben.sqlite";
    // A queued change of another user: it must not be loaded for alice, yet must not be lost
    // either.
    const std::string bob_queue = op_json(Put{"/dav/cal/bob/a/x.ics", std::nullopt});
    seed(path, {{{"small", R"({"owner":"bob","home":"/h/","lists":[{"href":"/b/"}]})"}},
                {},
                std::vector<std::string>{bob_queue},
                false});
    const TaskStoreHandle h = TaskStoreHandle::create(config());
    std::vector<TaskStoreEvent> seen;
    h.subscribe([&](const TaskStoreEvent& e) { seen.push_back(e); });
    h.load_cache(path);
    // Bob's file names a list "/b/", which must not appear here.
    EXPECT_TRUE(h.lists().empty());
    EXPECT_TRUE(seen.empty());
    h.shutdown();

    const file::Snapshot now = read_file(path);
    EXPECT_TRUE(now.queue.empty());
    EXPECT_THAT(now.meta.at("small"), testing::HasSubstr("\"owner\":\"alice@example.com\""));
    const file::Snapshot aside = read_file(path.string() + ".verworfen");
    EXPECT_THAT(aside.queue, ElementsAre(bob_queue));
}

TEST(TaskCacheFile, AnOwnerDifferingInAsciiCaseLoadsAndBadRowsAreSkipped) {
    TempDir dir;
    const fs::path path = dir.path / "aufgaben.sqlite";
    const std::string good = dump(task_doc(small_entry("/l/a.ics", "/l/", std::nullopt)));
    // Each part pairs something usable with a flaw: a list without an href, a numeric synced
    // value, conflicts that are no JSON, two broken task rows and an unknown operation.
    seed(path, {{{"small", R"({"owner":"Alice@Example.COM","home":"/dav/cal/moved/",)"
                           R"("lists":[{"href":"/l/","name":"L"},{"name":"no href"}],)"
                           R"("synced":{"/l/":"7","/m/":3}})"},
                 {"conflicts", "not json"}},
                {{"task", "/l/a.ics", good},
                 {"task", "/l/b.ics", R"({"href":"/l/b.ics","list":"/l/","ical":"x"})"},
                 {"task", "/l/c.ics", "{"}},
                std::vector<std::string>{R"({"op":"make_list","href":"/l/"})", R"({"op":"?"})"},
                false});
    const TaskStoreHandle h = TaskStoreHandle::create(config());
    h.load_cache(path);
    const View v = view(h);
    // The home stored in the file replaces the configured one.
    EXPECT_EQ(v.home, "/dav/cal/moved/");
    EXPECT_THAT(v.lists, ElementsAre(ListEntry{"/l/", "L", std::nullopt, true}));
    EXPECT_THAT(v.tasks, ElementsAre(small_entry("/l/a.ics", "/l/", std::nullopt)));
    EXPECT_THAT(v.queue, ElementsAre(QueuedOp(MakeList{"/l/"})));
    // Unreadable conflicts count as none and do not condemn the file, unlike an unreadable small
    // document.
    EXPECT_TRUE(v.conflicts.empty());
    // The value for "/m/" was the number 3 and not a string, so that entry is dropped.
    EXPECT_EQ(v.synced, (std::map<std::string, std::string>{{"/l/", "7"}}));
    h.shutdown();
    // Skipped rows are not damage: the file stays in use under its own name.
    EXPECT_FALSE(fs::exists(path.string() + ".verworfen"));
}

TEST(TaskCacheFile, AFileWithoutAReadableSmallDocumentIsSetAside) {
    TempDir dir;
    const fs::path path = dir.path / "aufgaben.sqlite";
    // The small document is cut off, so there is no owner to compare with the user.
    seed(path, {{{"small", "[1,2"}}, {}, std::nullopt, false});
    const TaskStoreHandle h = filled(false);
    h.load_cache(path);
    h.shutdown();
    // The database as such is intact, so the file set aside can still be opened and read.
    EXPECT_TRUE(read_file(path.string() + ".verworfen").meta.contains("small"));
    EXPECT_THAT(read_file(path).docs_of_kind("task"), SizeIs(4));
}

} // namespace
