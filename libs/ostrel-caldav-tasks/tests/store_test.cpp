/*
 * Runs the store's operations through their public handle on the filled fixture, with no server
 * involved. Each test calls one or more operations and then checks what they leave behind: cached
 * tasks and lists, queued work for the next sync, conflicts, the pending change mark and the
 * request for a sync. The helpers below lock the shared state for one call and hand out copies, so
 * a snapshot taken before an operation stays valid for comparison after it. Tests that need a
 * state no operation here produces write it into the locked state by hand.
 */
#include "store_fixture.hpp"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <test_support/expected.hpp>

namespace {

using namespace store_fixture;
using test_support::FailsWith;
using test_support::HasValue;
using testing::ElementsAre;
using testing::SizeIs;
using Kind = StoreError::Kind;

constexpr Instant kNow{1'741'939'200, 0}; // 2025-03-14T08:00:00Z
constexpr Date kToday{2025, 3, 14};
const WorkingDays kMonToFri = {1, 2, 3, 4, 5};

// The zero time-out turns the wait into a poll, so a test that expects no request does not block.
bool sync_requested(const TaskStoreHandle& h) {
    return h.shared().wait_for_request(std::chrono::nanoseconds(0));
}

// The fixture writes its lists and tasks directly and switches tracking on last, so a pending mark
// seen here comes from the operation under test and not from the filling.
bool marked(const TaskStoreHandle& h) {
    Guard g = h.shared().lock();
    return g->changes.pending();
}

std::deque<QueuedOp> queue_of(const TaskStoreHandle& h) {
    Guard g = h.shared().lock();
    return g->queue;
}

// The pointer from find_task leads into the shared state and holds only under the lock, so the
// entry is copied out. It also finds entries without a VTODO, such as bad.ics, for which task()
// gives nothing. A missing href records a failure and yields an empty entry, so the test can go on
// without following a null pointer.
TaskEntry cached(const TaskStoreHandle& h, std::string_view href) {
    Guard g = h.shared().lock();
    const TaskEntry* e = g->find_task(href);
    EXPECT_NE(e, nullptr) << href;
    return e ? *e : TaskEntry{};
}

TEST(TaskStoreReads, ListsTasksAndSearch) {
    const TaskStoreHandle h = filled();
    const auto lists = h.lists();
    ASSERT_THAT(lists, SizeIs(3));
    // The last two flags are writable and removable. The default list comes first and cannot be
    // removed, while the read-only one is shown as removable even though delete_list refuses it.
    EXPECT_EQ(lists[0], (TaskList{kListA, "Aufgaben", "alice@example.com", true, false}));
    EXPECT_EQ(lists[2], (TaskList{kReadOnly, "Geteilt", "alice@example.com", false, true}));

    EXPECT_THAT(h.all_tasks(), SizeIs(3)); // the entry without a VTODO is left out
    EXPECT_THAT(h.tasks(kListB), SizeIs(0));
    EXPECT_EQ(h.task(kListB + "bad.ics"), std::nullopt);
    ASSERT_TRUE(h.task(kListA + "one.ics").has_value());
    EXPECT_EQ(h.task(kListA + "one.ics")->title, "Milch");

    // A query of blanks finds nothing rather than everything. The next one is trimmed and folded
    // before it matches the category "haus" of task one, whose title does not contain it.
    EXPECT_THAT(h.search("   "), SizeIs(0));
    const auto found = h.search(" HAUS ");
    ASSERT_THAT(found, SizeIs(1));
    EXPECT_EQ(found[0].href, kListA + "one.ics");
    EXPECT_THAT(h.search("brot"), SizeIs(1));
    EXPECT_FALSE(sync_requested(h));
    EXPECT_FALSE(marked(h));
}

// Search folds both sides alike: case, the sharp s and the accents of either side do not
// keep a task from being found, in any of the fields searched.
TEST(TaskStoreReads, SearchFoldsCaseSharpSAndAccents) {
    // The new task puts one accented text into each searched field: title, note, step and
    // category. Each query below can therefore be traced to the field that has to match.
    const TaskStoreHandle h = filled();
    TaskDraft d;
    d.list = kListB;
    d.title = "Straße fegen";
    d.note = "Äpfel für den Kuchen";
    d.steps = {{"Crème brûlée", false}};
    d.categories = {"Œuvre"};
    const auto href = h.create_task(d, kNow);
    ASSERT_TRUE(href.has_value());
    struct Case {
        const char* query;
        bool found;
    };
    // The folded title reads "strasse fegen", so "strasse" is found but "strase", with one s, is
    // not. "Milch strasse" fails because no task holds the whole query: "Milch" is in task one and
    // "strasse" in the new one, and one matching word is not enough.
    const std::vector<Case> cases = {
        {"strasse", true},
        {"STRASSE", true},
        {"Straße", true},
        {" straße fegen ", true},
        {"apfel", true},
        {"fur den", true},
        {"CREME BRULEE", true},
        {"oeuvre", true},
        {"strase", false},
        {"äpfelx", false},
        {"Milch strasse", false},
        // A match never runs from one field into the next.
        {"fegenäpfel", false},
        {"kuchencreme", false},
        {"bruleeoeuvre", false},
    };
    for (const Case& c : cases) {
        const auto found = h.search(c.query);
        const bool hit = std::ranges::any_of(found, [&](const Task& t) { return t.href == *href; });
        EXPECT_EQ(hit, c.found) << c.query;
        // The upper bound also catches a query that wrongly brings in one of the fixture's own
        // tasks.
        EXPECT_LE(found.size(), 1u) << c.query;
    }
}

// A refused operation changes, marks and requests nothing; with several faults, the first
// check in the operation's order decides.
TEST(TaskStoreErrors, ARefusedOperationLeavesEverythingAsItWas) {
    struct Case {
        const char* name;
        std::function<std::optional<StoreError>(const TaskStoreHandle&)> call;
        Kind expected;
    };
    // The operations return different value types, so this takes any of them and keeps only the
    // error, which lets one table hold them all.
    auto error_of = [](const auto& r) -> std::optional<StoreError> {
        return r ? std::nullopt : std::optional(r.error());
    };
    auto draft = [](std::string list, std::string title) {
        TaskDraft d;
        d.list = std::move(list);
        d.title = std::move(title);
        return d;
    };
    // Several cases carry two faults to pin the order of checks. Creating looks at the list before
    // the title: "/x/" with an empty title gives UnknownList. Updating looks at the title first:
    // an unknown href without a title gives Invalid. Moving checks the target list, then the task,
    // then whether the source list is writable. Renaming checks the name before the list.
    const std::vector<Case> cases = {
        {"create in an unknown list",
         [&](auto& h) { return error_of(h.create_task(draft("/x/", ""), kNow)); },
         Kind::UnknownList},
        {"create untitled in a read-only list",
         [&](auto& h) { return error_of(h.create_task(draft(kReadOnly, ""), kNow)); },
         Kind::ReadOnlyList},
        {"create untitled",
         [&](auto& h) { return error_of(h.create_task(draft(kListA, " "), kNow)); }, Kind::Invalid},
        {"update an unknown task untitled",
         [&](auto& h) {
             Task t;
             t.href = "/nowhere.ics";
             return error_of(h.update_task(t));
         },
         Kind::Invalid},
        {"update an unknown task",
         [&](auto& h) {
             Task t;
             t.href = "/nowhere.ics";
             t.title = "x";
             return error_of(h.update_task(t));
         },
         Kind::UnknownTask},
        {"update in a read-only list",
         [&](auto& h) {
             // Starting from the stored task leaves the list's missing write permission as the
             // only fault.
             Task t = *h.task(kReadOnly + "three.ics");
             t.title = "changed";
             return error_of(h.update_task(t));
         },
         Kind::ReadOnlyList},
        {"delete unknown", [&](auto& h) { return error_of(h.delete_task("/x.ics")); },
         Kind::UnknownTask},
        {"delete read-only",
         [&](auto& h) { return error_of(h.delete_task(kReadOnly + "three.ics")); },
         Kind::ReadOnlyList},
        {"move unknown into an unknown list",
         [&](auto& h) { return error_of(h.move_task("/x.ics", "/nolist/")); }, Kind::UnknownList},
        {"move unknown into a read-only list",
         [&](auto& h) { return error_of(h.move_task("/x.ics", kReadOnly)); }, Kind::ReadOnlyList},
        {"move unknown", [&](auto& h) { return error_of(h.move_task("/x.ics", kListB)); },
         Kind::UnknownTask},
        {"move out of a read-only list",
         [&](auto& h) { return error_of(h.move_task(kReadOnly + "three.ics", kListB)); },
         Kind::ReadOnlyList},
        {"complete without a VTODO",
         [&](auto& h) {
             // bad.ics is cached in a writable list, yet without a VTODO it is no task to the
             // store, so the answer is the same as for an unknown href.
             return error_of(h.complete_task(kListB + "bad.ics", kNow, kToday, kMonToFri));
         },
         Kind::UnknownTask},
        {"complete read-only",
         [&](auto& h) {
             return error_of(h.complete_task(kReadOnly + "three.ics", kNow, kToday, kMonToFri));
         },
         Kind::ReadOnlyList},
        {"reopen without a VTODO",
         [&](auto& h) { return error_of(h.reopen_task(kListB + "bad.ics")); }, Kind::UnknownTask},
        {"create a blank list", [&](auto& h) { return error_of(h.create_list(" \t")); },
         Kind::ListNameMissing},
        {"rename to blank", [&](auto& h) { return error_of(h.rename_list("/nolist/", "")); },
         Kind::ListNameMissing},
        {"rename unknown", [&](auto& h) { return error_of(h.rename_list("/nolist/", "x")); },
         Kind::UnknownList},
        {"rename read-only", [&](auto& h) { return error_of(h.rename_list(kReadOnly, "x")); },
         Kind::ReadOnlyList},
        {"delete the default list", [&](auto& h) { return error_of(h.delete_list(kListA)); },
         Kind::DefaultListRequired},
        {"delete an unknown list", [&](auto& h) { return error_of(h.delete_list("/n/")); },
         Kind::UnknownList},
        {"delete a read-only list", [&](auto& h) { return error_of(h.delete_list(kReadOnly)); },
         Kind::ReadOnlyList},
    };
    for (const Case& c : cases) {
        // Each case gets its own store, so a change that slips through in one cannot hide or cause
        // a failure in the next.
        const TaskStoreHandle h = filled();
        const View before = view(h);
        const auto error = c.call(h);
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(error->kind, c.expected) << c.name;
        // The view covers lists, tasks, queue, conflicts, synced tags and home. The change mark
        // and the sync request are not part of it and are checked separately below.
        EXPECT_EQ(view(h), before) << c.name;
        EXPECT_FALSE(marked(h)) << c.name;
        EXPECT_FALSE(sync_requested(h)) << c.name;
    }

    // The default list refuses deletion as read-only first when it is not writable.
    const TaskStoreHandle h = filled();
    // The guard is a temporary that ends with this statement, so the lock is free again when
    // delete_list runs.
    h.shared().lock()->lists[0].writable = false;
    EXPECT_THAT(h.delete_list(kListA), FailsWith(StoreError{Kind::ReadOnlyList, {}}));
}

TEST(TaskStoreQueue, TwoUpdatesGiveOnePutWithTheFirstBefore) {
    const TaskStoreHandle h = filled();
    const TaskEntry original = cached(h, kListA + "one.ics");
    Task t = *h.task(kListA + "one.ics");
    t.title = "Milch und Honig";
    ASSERT_THAT(h.update_task(t), HasValue());
    EXPECT_TRUE(sync_requested(h));
    t.note = "schnell";
    ASSERT_THAT(h.update_task(t), HasValue());
    // The second update joins the queued put and leaves its before alone. That entry is what a
    // refused upload falls back to, so it has to be the state before the first edit and not the
    // one in between, which was never uploaded.
    EXPECT_THAT(queue_of(h), ElementsAre(QueuedOp(Put{original.href, original})));
    EXPECT_EQ(h.task(original.href)->note, "schnell");
    // The edit works on the stored calendar instead of writing a new one: the foreign PRODID and
    // the CATEGORIES line stay in place, SUMMARY is replaced where it stood, and DESCRIPTION is
    // added at the end.
    EXPECT_EQ(ical::write(cached(h, original.href).calendar),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VTODO\r\nUID:one\r\n"
              "SUMMARY:Milch und Honig\r\nCATEGORIES:haus\r\nDESCRIPTION:schnell\r\nEND:VTODO\r\n"
              "END:VCALENDAR\r\n");

    // Writing back what is there queues nothing, but still saves and asks for a sync.
    const TaskStoreHandle same = filled();
    ASSERT_THAT(same.update_task(*same.task(kListA + "one.ics")), HasValue());
    EXPECT_THAT(queue_of(same), SizeIs(0));
    EXPECT_TRUE(sync_requested(same));
}

TEST(TaskStoreQueue, CreateThenDeleteLeavesNothingQueuedAndNoConflict) {
    const TaskStoreHandle h = filled();
    TaskDraft d;
    d.list = kListB;
    d.title = "Neu";
    const auto href = h.create_task(d, kNow);
    ASSERT_THAT(href, HasValue());
    EXPECT_THAT(*href, testing::MatchesRegex(kListB + "[0-9a-f]{32}\\.ics"));
    // A put without a before marks a resource that is new to the server.
    EXPECT_THAT(queue_of(h), ElementsAre(QueuedOp(Put{*href, std::nullopt})));
    EXPECT_EQ(cached(h, *href).etag, std::nullopt);
    // Planted by hand so that the delete below has a conflict to clear.
    h.shared().lock()->conflicts[*href] = std::nullopt;

    ASSERT_THAT(h.delete_task(*href), HasValue());
    // The server has not heard of this task, so taking back the put is enough and no delete needs
    // to be sent.
    EXPECT_THAT(queue_of(h), SizeIs(0));
    EXPECT_TRUE(h.shared().lock()->conflicts.empty());
    EXPECT_EQ(h.task(*href), std::nullopt);
}

TEST(TaskStoreQueue, DeletingAnUploadedTaskQueuesOneDeleteWithItsEtag) {
    const TaskStoreHandle h = filled();
    Task t = *h.task(kListA + "one.ics");
    t.title = "x";
    ASSERT_THAT(h.update_task(t), HasValue());
    // Taken after the edit: the queued delete carries the entry as it last was, not the original.
    // The tag is still "e1" because a local edit does not touch it, and the delete needs it to
    // name the version it removes.
    const TaskEntry changed = cached(h, t.href);
    ASSERT_THAT(h.delete_task(t.href), HasValue());
    EXPECT_THAT(queue_of(h), ElementsAre(QueuedOp(Delete{changed})));
    EXPECT_EQ(changed.etag, "\"e1\"");
}

TEST(TaskStoreQueue, AMoveDeletesTheOldResourceAndCreatesTheNewOneWithTheSameUid) {
    const TaskStoreHandle h = filled();
    const TaskEntry old = cached(h, kListA + "one.ics");

    // Moving a task to the list it is already in succeeds and asks for a sync, but queues nothing.
    ASSERT_THAT(h.move_task(old.href, kListA), HasValue());
    EXPECT_THAT(queue_of(h), SizeIs(0));
    EXPECT_TRUE(sync_requested(h));

    ASSERT_THAT(h.move_task(old.href, kListB), HasValue());
    const std::string moved = kListB + "one.ics";
    // The resource keeps its file name under the new list. ElementsAre also fixes the order, with
    // the delete ahead of the put. The put has no before and the new entry no etag, because the
    // server does not know this href yet.
    EXPECT_THAT(queue_of(h),
                ElementsAre(QueuedOp(Delete{old}), QueuedOp(Put{moved, std::nullopt})));
    const TaskEntry now = cached(h, moved);
    EXPECT_EQ(now.list, kListB);
    EXPECT_EQ(now.etag, std::nullopt);
    EXPECT_EQ(now.calendar, old.calendar);
    EXPECT_EQ(h.task(old.href), std::nullopt);
}

TEST(TaskStoreQueue, CompletingADailyTaskQueuesItAndItsNextOccurrence) {
    const TaskStoreHandle h = filled();
    const TaskEntry before = cached(h, kListA + "two.ics");
    // The result has two layers: the outer one tells whether the operation succeeded, the inner
    // one holds the href of the next occurrence if there is one. Hence the double dereference
    // below.
    const auto next = h.complete_task(before.href, kNow, kToday, kMonToFri);
    ASSERT_THAT(next, HasValue());
    ASSERT_TRUE(next->has_value());
    EXPECT_THAT(**next, testing::MatchesRegex(kListA + "[0-9a-f]{32}\\.ics"));
    EXPECT_THAT(queue_of(h), ElementsAre(QueuedOp(Put{before.href, before}),
                                         QueuedOp(Put{**next, std::nullopt})));
    const Task done = *h.task(before.href);
    EXPECT_TRUE(done.is_completed());
    // The repetition passes to the new task. Were it left on the completed one, completing that
    // again could produce a second successor.
    EXPECT_EQ(done.recurrence, TaskRecurrence::None);
    const Task following = *h.task(**next);
    // The old due date is 10 March and today is 14 March. One daily step would give 11 March,
    // already past, so the new date is the first one after today. 15 March is a Saturday, so the
    // working days passed in do not hold back a plain daily rule.
    EXPECT_EQ(following.due, (Date{2025, 3, 15}));
    EXPECT_EQ(following.recurrence, TaskRecurrence::Daily);
    EXPECT_EQ(following.list, kListA);

    // Completing it again does nothing; reopening sets it back, without the repetition.
    const std::size_t queued = queue_of(h).size();
    EXPECT_THAT(h.complete_task(before.href, kNow, kToday, kMonToFri),
                test_support::HoldsValue(std::optional<std::string>()));
    EXPECT_THAT(queue_of(h), SizeIs(queued));
    ASSERT_THAT(h.reopen_task(before.href), HasValue());
    const Task reopened = *h.task(before.href);
    EXPECT_EQ(reopened.status, TaskStatus(NeedsAction{}));
    EXPECT_EQ(reopened.progress, 0);
    EXPECT_EQ(reopened.recurrence, TaskRecurrence::None);
    ASSERT_THAT(h.reopen_task(kListA + "one.ics"), HasValue());
    // Still two operations: reopening joined the put already queued for this task, and reopening
    // task one, which was not completed, changed nothing.
    EXPECT_THAT(queue_of(h), SizeIs(queued));
}

TEST(TaskStoreLists, CreateRenameAndDelete) {
    const TaskStoreHandle h = filled();
    const auto made = h.create_list("  Garten ");
    ASSERT_THAT(made, HasValue());
    EXPECT_THAT(*made, testing::MatchesRegex(kHome + "[0-9a-f]{32}/"));
    EXPECT_EQ(h.lists().back(), (TaskList{*made, "Garten", "alice@example.com", true, true}));
    // The operation carries only the href, so the rename that follows needs no operation of its
    // own.
    EXPECT_THAT(queue_of(h), ElementsAre(QueuedOp(MakeList{*made})));

    // Renaming a list that is still to be made, then deleting it, leaves nothing to send.
    ASSERT_THAT(h.rename_list(*made, "Beete"), HasValue());
    TaskDraft d;
    d.list = *made;
    d.title = "Gießen";
    ASSERT_THAT(h.create_task(d, kNow), HasValue());
    // These are the MakeList and the new task's put. Deleting the list must take back both, since
    // a put left behind would aim at a collection that does not exist.
    EXPECT_THAT(queue_of(h), SizeIs(2));
    ASSERT_THAT(h.delete_list(*made), HasValue());
    EXPECT_THAT(queue_of(h), SizeIs(0));
    EXPECT_THAT(h.lists(), SizeIs(3));
    EXPECT_THAT(h.all_tasks(), SizeIs(3));

    // Renaming to the same name queues nothing; a real rename keeps the first name as before.
    ASSERT_THAT(h.rename_list(kListB, " Einkauf"), HasValue());
    EXPECT_THAT(queue_of(h), SizeIs(0));
    EXPECT_TRUE(sync_requested(h));
    ASSERT_THAT(h.rename_list(kListB, "Markt"), HasValue());
    ASSERT_THAT(h.rename_list(kListB, "Laden"), HasValue());
    EXPECT_THAT(queue_of(h), ElementsAre(QueuedOp(RenameList{kListB, "Einkauf"})));
}

TEST(TaskStoreLists, DeletingASyncedListQueuesItWithItsTasks) {
    const TaskStoreHandle h = filled();
    // The only task in this list has no VTODO. It is hidden from readers but must still travel
    // with the deletion.
    const TaskEntry bad = cached(h, kListB + "bad.ics");
    {
        Guard g = h.shared().lock();
        // Conflicts in both lists and two operations for list B show that the deletion clears what
        // belongs to B and leaves A's conflict alone. The block ends before delete_list so that
        // the lock is released.
        g->conflicts[kListB + "x.ics"] = std::nullopt;
        g->conflicts[kListA + "one.ics"] = std::nullopt;
        g->queue.push_back(RenameList{kListB, "Alt"});
        g->queue.push_back(Put{kListB + "x.ics", std::nullopt});
    }
    ASSERT_THAT(h.delete_list(kListB), HasValue());
    // The list is recorded as the store last held it, under the name "Einkauf" and not the "Alt"
    // of the queued rename. That rename and the put for x.ics are both replaced by the one
    // deletion.
    ListEntry removed{kListB, "Einkauf", "c2", true};
    EXPECT_THAT(queue_of(h), ElementsAre(QueuedOp(DeleteList{removed, {bad}})));
    Guard g = h.shared().lock();
    EXPECT_EQ(g->conflicts.size(), 1u);
    // A tag left here would make the list look already read if it came back with the same tag.
    EXPECT_FALSE(g->synced.contains(kListB));
    EXPECT_EQ(g->find_task(bad.href), nullptr);
}

TEST(TaskStoreState, PrimitivesKeepTheQueueRules) {
    // The list is everything up to and including the last slash. A path without a slash comes back
    // unchanged.
    EXPECT_EQ(list_href_of("/a/b/c.ics"), "/a/b/");
    EXPECT_EQ(list_href_of("c.ics"), "c.ics");
    EXPECT_THAT(new_task_id(), testing::MatchesRegex("[0-9a-f]{32}"));
    EXPECT_NE(new_task_id(), new_task_id());

    // Two resources give no entry: text that is not iCalendar, and a calendar holding an event but
    // no VTODO. A VTODO with nothing but a UID, as in the third, is enough.
    EXPECT_EQ(entry_from_resource({"/l/x.ics", "\"e\"", "not ical"}, "/l/"), std::nullopt);
    EXPECT_EQ(entry_from_resource({"/l/x.ics", "\"e\"",
                                   "BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VEVENT\nEND:VCALENDAR\n"},
                                  "/l/"),
              std::nullopt);
    const auto e = entry_from_resource({"/l/x.ics", "\"e\"", vcalendar("x", "")}, "/l/");
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->etag, "\"e\"");
    EXPECT_EQ(e->list, "/l/");

    // Replacing a task whose calendar holds no VTODO writes and records nothing.
    const TaskStoreHandle h = filled();
    // The guard stays until the end of the test, so everything below works on the locked state
    // itself and not through the handle.
    Guard g = h.shared().lock();
    Task t;
    t.title = "x";
    g->replace_task(*g->task_index(kListB + "bad.ics"), t);
    EXPECT_TRUE(g->queue.empty());
    EXPECT_FALSE(g->changes.pending());
}

} // namespace
