/*
 * Runs whole sync passes between a store and a fake server, and checks the requests sent, the
 * events raised and what stays queued. A pass first sends the queued operations in order, then
 * lists the collections, and reads entity tags and tasks just for lists whose tag has changed. The
 * order of the server's log is therefore asserted as closely as its content. Log and events pile
 * up until they are taken, so tests empty both before the step they measure. Most tests begin with
 * a clean pass, because the store starts without lists.
 */
#include "fake_server.hpp"
#include "store_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <test_support/expected.hpp>

namespace {

using namespace store_fixture;
using fake_server::FakeRemote;
using fake_server::Server;
using remote::CalDavError;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

constexpr Instant kNow{1'741'939'200, 0};

// The subscriber holds this object's address, so a Sync must stay where it was built: a copy's
// store would still report to the original's event list. The server has to be declared before the
// remote, whose initializer uses it.
struct Sync {
    std::shared_ptr<Server> server = std::make_shared<Server>();
    FakeRemote remote{server};
    TaskStoreHandle store = TaskStoreHandle::create(config());
    std::vector<TaskStoreEvent> events;

    Sync() {
        store.subscribe([this](const TaskStoreEvent& e) { events.push_back(e); });
        server->collections[kListA] = {"Aufgaben", 1, true, {}};
    }
    // True means the pass got to its end, even if the server refused something on the way. False
    // means it broke off, after a failure or a stop, and the rest waits for a later pass.
    bool pass() { return sync_pass(store, remote); }
    std::vector<TaskStoreEvent> take_events() { return std::exchange(events, {}); }
    // Puts the task on the server as another client would, so the store learns of it only through
    // a pass.
    std::string add_server_task(const std::string& list, const std::string& name,
                                const std::string& summary) {
        const std::string href = list + name + ".ics";
        server->put_elsewhere(href, vcalendar(name, "SUMMARY:" + summary + "\r\n"));
        return href;
    }
    // The result is dereferenced unchecked, so the list must already be in the store and writable
    // and the title not blank. For a list on the server this means that a pass has to come first.
    std::string create(const std::string& list, const std::string& title) {
        TaskDraft d;
        d.list = list;
        d.title = title;
        return *store.create_task(d, kNow);
    }
    void retitle(const std::string& href, const std::string& title) {
        Task t = *store.task(href);
        t.title = title;
        // On failure this leaves only the helper and not the calling test, which goes on with the
        // failure recorded.
        ASSERT_TRUE(store.update_task(t).has_value());
    }
    std::deque<QueuedOp> queue() { return store.shared().lock()->queue; }
    // An unknown href gives an empty entry without a failure, so a check for a missing etag should
    // go with another that the task is there.
    TaskEntry entry(const std::string& href) {
        Guard g = store.shared().lock();
        const TaskEntry* e = g->find_task(href);
        return e ? *e : TaskEntry{};
    }
    // Takes the server's lock itself. A list or resource that is gone throws here instead of
    // passing as an empty tag.
    std::string server_etag(const std::string& href) {
        std::lock_guard l(server->lock);
        return server->collections.at(list_href_of(href)).resources.at(href).etag;
    }
};

TEST(SyncPass, AFirstPassPullsEverythingAndAnUnchangedServerCostsOneRequest) {
    Sync s;
    const std::string href = s.add_server_task(kListA, "one", "Milch");
    EXPECT_TRUE(s.pass());
    EXPECT_THAT(s.server->take_log(), ElementsAre("list_lists " + kHome, "list_etags " + kListA,
                                                  "fetch_tasks " + kListA + " " + href));
    EXPECT_THAT(s.take_events(), ElementsAre(TaskStoreEvent(Changed{})));
    EXPECT_EQ(s.store.task(href)->title, "Milch");
    // Storing the server's tag with the task is what later lets a pass tell which tasks have
    // changed.
    EXPECT_EQ(s.entry(href).etag, s.server_etag(href));
    EXPECT_EQ(s.store.lists()[0].href, kListA);

    EXPECT_TRUE(s.pass());
    // The list's tag is the same as at the last read, so its entity tags are not even asked for.
    EXPECT_THAT(s.server->take_log(), ElementsAre("list_lists " + kHome));
    EXPECT_THAT(s.take_events(), IsEmpty());
}

TEST(SyncPass, AfterOneEditElsewhereOnlyThatListAndThatTaskAreRead) {
    Sync s;
    s.server->collections[kListB] = {"Einkauf", 1, true, {}};
    const std::string one = s.add_server_task(kListA, "one", "Milch");
    s.add_server_task(kListA, "two", "Brot");
    s.add_server_task(kListB, "three", "Käse");
    ASSERT_TRUE(s.pass());
    s.server->take_log();
    s.take_events();

    s.server->put_elsewhere(one, vcalendar("one", "SUMMARY:Hafermilch\r\n"));
    ASSERT_TRUE(s.pass());
    // List B is skipped because its tag is unchanged. In list A the tags are read, and task two,
    // whose tag still matches, is left out of the fetch.
    EXPECT_THAT(s.server->take_log(), ElementsAre("list_lists " + kHome, "list_etags " + kListA,
                                                  "fetch_tasks " + kListA + " " + one));
    EXPECT_EQ(s.store.task(one)->title, "Hafermilch");
    EXPECT_THAT(s.take_events(), ElementsAre(TaskStoreEvent(Changed{})));

    s.server->delete_elsewhere(one);
    ASSERT_TRUE(s.pass());
    // The task no longer appears among the server's tags and nothing is queued for it, so the
    // local copy goes too.
    EXPECT_EQ(s.store.task(one), std::nullopt);
}

TEST(SyncPass, EntityTagsOfUploadsGoBackInIfMatch) {
    Sync s;
    ASSERT_TRUE(s.pass());
    const std::string href = s.create(kListA, "Neu");
    s.server->take_log();
    ASSERT_TRUE(s.pass());
    const std::string first = s.server_etag(href);
    // The last word of the log line is the condition sent along: "-" stands for a create that
    // expects no resource at this href.
    EXPECT_EQ(s.server->take_log()[0], "put " + href + " -");
    EXPECT_EQ(s.entry(href).etag, first);
    EXPECT_THAT(s.queue(), IsEmpty());

    s.retitle(href, "Neuer");
    ASSERT_TRUE(s.pass());
    // Sending the tag of the first upload shows that it was stored from the answer. Without it the
    // server could not tell this edit from one based on an older version.
    EXPECT_EQ(s.server->take_log()[0], "put " + href + " " + first);
    EXPECT_EQ(s.entry(href).etag, s.server_etag(href));
    {
        std::lock_guard l(s.server->lock);
        EXPECT_THAT(s.server->collections[kListA].resources[href].ical,
                    testing::HasSubstr("SUMMARY:Neuer\r\n"));
    }
    // A task known to exist without a tag (an answer without ETag) is matched with "*".
    s.store.shared().lock()->find_task(href)->etag.reset();
    s.retitle(href, "Dritter");
    s.server->take_log();
    ASSERT_TRUE(s.pass());
    EXPECT_EQ(s.server->take_log()[0], "put " + href + " *");
    // The server now accepts uploads without returning a tag. The put must still count as done, or
    // it would be sent again on every pass.
    s.server->send_etags = false;
    s.retitle(href, "Vierter");
    ASSERT_TRUE(s.pass());
    EXPECT_EQ(s.queue().size(), 0u);
}

TEST(SyncPass, AnEditElsewhereBecomesAConflictAndLaterOperationsStillRun) {
    for (const bool keep_mine : {true, false}) {
        Sync s;
        const std::string href = s.add_server_task(kListA, "one", "Milch");
        ASSERT_TRUE(s.pass());
        // Made after the pull, so the store still holds the tag of the version before it and the
        // next put must fail its precondition.
        s.server->put_elsewhere(href, vcalendar("one", "SUMMARY:Von drüben\r\n"));
        const std::string theirs = s.server_etag(href);
        s.retitle(href, "Von hier");
        // Queued behind the put that will conflict, to show that one conflict does not hold up the
        // rest of the queue.
        const std::string other = s.create(kListA, "Danach");
        s.take_events();
        s.server->take_log();

        ASSERT_TRUE(s.pass());
        const auto log = s.server->take_log();
        // The put carries the outdated tag from the first pull, "100" in quotes. After the refusal
        // the server's copy is fetched for the conflict, and the later create follows.
        EXPECT_EQ(log[0], "put " + href + " \"" + std::to_string(100) + "\"");
        EXPECT_EQ(log[1], "fetch_tasks " + kListA + " " + href);
        EXPECT_EQ(log[2], "put " + other + " -");
        EXPECT_THAT(s.take_events(), testing::Contains(TaskStoreEvent(ConflictsChanged{})));
        // The last flag tells whether the resource is gone from the server. Here it still exists
        // with other content.
        EXPECT_THAT(s.store.conflicts(), ElementsAre(ConflictInfo{href, "Von hier", false}));
        // The conflicting put stays queued until the user decides, while the other one has been
        // sent.
        EXPECT_THAT(s.queue(), SizeIs(1));
        EXPECT_EQ(s.store.task(href)->title, "Von hier"); // a pull does not touch it

        ASSERT_TRUE(s.store.resolve_conflict(href, keep_mine));
        EXPECT_THAT(s.take_events(), ElementsAre(TaskStoreEvent(Changed{})));
        EXPECT_THAT(s.store.conflicts(), IsEmpty());
        ASSERT_TRUE(s.pass());
        const auto next = s.server->take_log();
        if (keep_mine) {
            // Keeping the local version rebases the put on the server's copy: it now goes out with
            // that copy's tag and overwrites it knowingly.
            EXPECT_EQ(next[0], "put " + href + " " + theirs);
            EXPECT_EQ(s.entry(href).etag, s.server_etag(href));
            EXPECT_EQ(s.store.task(href)->title, "Von hier");
        } else {
            // Taking the server's version drops the queued put, so the pass goes straight to its
            // listing.
            EXPECT_NE(next[0].substr(0, 3), "put");
            EXPECT_EQ(s.store.task(href)->title, "Von drüben");
            EXPECT_EQ(s.entry(href).etag, theirs);
        }
        EXPECT_THAT(s.queue(), IsEmpty());
    }
}

TEST(SyncPass, AChangeToATaskDeletedElsewhereIsRecreatedWhenKept) {
    Sync s;
    const std::string href = s.add_server_task(kListA, "one", "Milch");
    const std::string gone = s.add_server_task(kListA, "two", "Brot");
    ASSERT_TRUE(s.pass());
    s.server->delete_elsewhere(href);
    s.server->delete_elsewhere(gone);
    s.retitle(href, "Noch da");
    ASSERT_TRUE(s.store.delete_task(gone).has_value());
    ASSERT_TRUE(s.pass());
    // The delete of a resource that is gone already counts as done; the put is a conflict.
    EXPECT_THAT(s.store.conflicts(), ElementsAre(ConflictInfo{href, "Noch da", true}));
    ASSERT_TRUE(s.store.resolve_conflict(href, true));
    s.server->take_log();
    ASSERT_TRUE(s.pass());
    // The old tag belongs to a resource that no longer exists, so the upload goes out as a create.
    EXPECT_EQ(s.server->take_log()[0], "put " + href + " -");
    EXPECT_THAT(s.queue(), IsEmpty());

    // A queued delete of a task deleted elsewhere goes away when the local version is kept.
    {
        Guard g = s.store.shared().lock();
        // The pass above already finished the delete of this task, so the conflict and its queued
        // delete are set up by hand.
        g->conflicts[gone] = std::nullopt;
        g->queue.push_back(
            Delete{TaskEntry{gone, kListA, ical::Component{"VCALENDAR", {}, {}}, "\"x\""}});
    }
    ASSERT_TRUE(s.store.resolve_conflict(gone, true));
    EXPECT_THAT(s.queue(), IsEmpty());
}

TEST(SyncPass, AServerCopyThatIsNoTaskCannotBeTakenAndTheLocalTaskStays) {
    Sync s;
    const std::string href = s.add_server_task(kListA, "one", "Milch");
    ASSERT_TRUE(s.pass());
    // The href still exists, but its calendar now holds a journal entry and no VTODO, so no task
    // can be made from it.
    s.server->put_elsewhere(href, "BEGIN:VCALENDAR\r\nBEGIN:VJOURNAL\r\nEND:VJOURNAL\r\n"
                                  "END:VCALENDAR\r\n");
    const std::string theirs = s.server_etag(href);
    s.retitle(href, "Von hier");
    ASSERT_TRUE(s.pass());
    ASSERT_THAT(s.store.conflicts(), ElementsAre(ConflictInfo{href, "Von hier", false}));
    s.take_events();

    const auto taken = s.store.resolve_conflict(href, false);
    // The refused choice must leave everything open: no event, the local title, the conflict and
    // the queued put. Otherwise the user could not choose again.
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind, StoreError::Kind::UnreadableOnServer);
    EXPECT_THAT(message_keys(taken.error()), ElementsAre("tasks-error-unreadable-on-server"));
    EXPECT_THAT(s.take_events(), IsEmpty());
    EXPECT_EQ(s.store.task(href)->title, "Von hier");
    EXPECT_THAT(s.store.conflicts(), SizeIs(1));
    EXPECT_THAT(s.queue(), SizeIs(1));

    // Keeping the local version still works, over the server's etag.
    ASSERT_TRUE(s.store.resolve_conflict(href, true));
    s.server->take_log();
    ASSERT_TRUE(s.pass());
    EXPECT_EQ(s.server->take_log()[0], "put " + href + " " + theirs);
    EXPECT_EQ(s.store.task(href)->title, "Von hier");
}

TEST(SyncPass, ALostCreateAnswerIsRebasedOnTheServersCopyInTheSamePass) {
    Sync s;
    ASSERT_TRUE(s.pass());
    const std::string href = s.create(kListA, "Neu");
    // The upload reached the server, but its answer was lost.
    s.server->put_elsewhere(href, ical::write(s.entry(href).calendar));
    const std::string server_tag = s.server_etag(href);
    s.server->take_log();
    ASSERT_TRUE(s.pass());
    const auto log = s.server->take_log();
    // The create is refused because the href is taken. The fetched copy is the store's own
    // calendar, so the put is repeated with the server's tag and the user is not asked.
    EXPECT_EQ(log[0], "put " + href + " -");
    EXPECT_EQ(log[1], "fetch_tasks " + kListA + " " + href);
    EXPECT_EQ(log[2], "put " + href + " " + server_tag);
    EXPECT_THAT(s.store.conflicts(), IsEmpty());
    EXPECT_THAT(s.queue(), IsEmpty());
    EXPECT_EQ(s.entry(href).etag, s.server_etag(href));
}

// Fails the first request of operation `op` with `error` (later ones pass).
std::function<std::optional<CalDavError>(const std::string&, const std::string&)>
fail_once(std::string op, CalDavError error) {
    // The flag is shared because std::function copies its target and the lambda captures by value:
    // with a plain bool it could not be set, and each copy would fail once on its own. Requests of
    // other operations pass without using up the failure.
    auto done = std::make_shared<bool>(false);
    return [=](const std::string& o, const std::string&) -> std::optional<CalDavError> {
        if (o != op || *done)
            return std::nullopt;
        *done = true;
        return error;
    };
}

// The three kinds lead to different outcomes below. A failure ends the pass and keeps the change
// queued, a failed precondition on a task is a conflict, and a refusing status takes the local
// change back and lets the pass go on.
const CalDavError kFailed = CalDavError::failed("Unreachable");
const CalDavError kPrecondition = CalDavError::precondition_failed();
const CalDavError k403 = CalDavError::status(403);

struct FailureCase {
    const char* name;
    // Prepares a synced store with task "one" in list A and list B, and queues the change.
    std::function<void(Sync&)> change;
    // Left empty when the change installs its own failure hook, so that the loop does not replace
    // it.
    std::string op;
    CalDavError error;
    bool result;
    std::function<void(Sync&)> check;
    // Compared exactly and in order after check has run, so a check must not take the events
    // itself.
    std::vector<TaskStoreEvent> events;
};

TEST(SyncPass, EachAnswerOfTheServerIsHandledAsItsKindSays) {
    const std::string one = kListA + "one.ics";
    // Counts in the log without emptying it.
    const auto list_requests = [](Sync& s) {
        int n = 0;
        for (const auto& l : s.server->log)
            n += l.starts_with("list_lists");
        return n;
    };
    // Every case starts from lists A and B and task "one" in A, already synced. A refused answer
    // must not be read as an empty one: when listing the collections gives 404, both lists stay
    // although B is gone from the server.
    const std::vector<FailureCase> cases = {
        {"put fails: the pass ends and the change stays",
         [&](Sync& s) { s.retitle(one, "x"); },
         "put",
         kFailed,
         false,
         [&](Sync& s) {
             EXPECT_THAT(s.queue(), SizeIs(1));
             // No listing was asked for, so the pass ended before its pull.
             EXPECT_EQ(list_requests(s), 0);
         },
         {}},
        {"a refused new task disappears",
         [&](Sync& s) { s.create(kListA, "neu"); },
         "put",
         k403,
         true,
         [&](Sync& s) {
             // A refused create has no earlier version to return to, so only task one is left.
             EXPECT_THAT(s.store.tasks(kListA), SizeIs(1));
             EXPECT_THAT(s.queue(), IsEmpty());
         },
         {WriteRejected{false}}},
        {"a refused change returns without its etag and is read again",
         [&](Sync& s) { s.retitle(one, "x"); },
         "put",
         k403,
         true,
         [&](Sync& s) {
             EXPECT_EQ(s.store.task(one)->title, "Milch");
             // Without a tag the entry cannot match the server's, so the task is fetched when its
             // list is next read.
             EXPECT_EQ(s.entry(one).etag, std::nullopt);
         },
         {WriteRejected{false}}},
        {"a refused delete brings the task back",
         [&](Sync& s) { ASSERT_TRUE(s.store.delete_task(one).has_value()); },
         "delete",
         k403,
         true,
         [&](Sync& s) { EXPECT_TRUE(s.store.task(one).has_value()); },
         {WriteRejected{false}}},
        {"a delete with a failed precondition is a conflict",
         [&](Sync& s) { ASSERT_TRUE(s.store.delete_task(one).has_value()); },
         "delete",
         kPrecondition,
         true,
         [&](Sync& s) {
             // Unlike a plain refusal, this keeps the delete queued and waiting for a decision.
             EXPECT_THAT(s.store.conflicts(), SizeIs(1));
             EXPECT_THAT(s.queue(), SizeIs(1));
         },
         {ConflictsChanged{}}},
        {"the fetch after a failed precondition fails: the pass ends",
         [&](Sync& s) {
             s.retitle(one, "x");
             // Two operations have to fail in different ways here, which fail_once cannot do: the
             // first put by its precondition, then every fetch by a time-out.
             s.server->fail = [done = std::make_shared<int>(0)](
                                  const std::string& op,
                                  const std::string&) -> std::optional<CalDavError> {
                 if (op == "put" && (*done)++ == 0)
                     return CalDavError::precondition_failed();
                 if (op == "fetch_tasks")
                     return CalDavError::failed("Timeout");
                 return std::nullopt;
             };
         },
         "",
         kFailed,
         false,
         [&](Sync& s) {
             // Without the server's copy there is nothing to set against the local version, so no
             // conflict is recorded and the put is tried again later.
             EXPECT_THAT(s.store.conflicts(), IsEmpty());
             EXPECT_THAT(s.queue(), SizeIs(1));
         },
         {}},
        {"a new list refused by precondition goes with its tasks",
         [&](Sync& s) {
             const auto l = s.store.create_list("Garten");
             TaskDraft d;
             d.list = *l;
             d.title = "Gießen";
             ASSERT_TRUE(s.store.create_task(d, kNow).has_value());
         },
         "make_list",
         kPrecondition,
         true,
         [&](Sync& s) {
             EXPECT_THAT(s.store.lists(), SizeIs(2));
             EXPECT_THAT(s.store.all_tasks(), SizeIs(1));
         },
         // The task's upload into the collection that was never made is refused as well.
         {WriteRejected{true}, WriteRejected{false}}},
        {"a rename refused by precondition takes back the old name",
         [&](Sync& s) { ASSERT_TRUE(s.store.rename_list(kListB, "Markt").has_value()); },
         "rename_list",
         kPrecondition,
         true,
         [&](Sync& s) { EXPECT_EQ(s.store.lists()[1].name, "Einkauf"); },
         {WriteRejected{true}}},
        {"a refused list deletion brings the list and its tasks back",
         [&](Sync& s) {
             // The extra task and pass give the deletion a synced task to carry, so that its
             // return can be checked.
             s.add_server_task(kListB, "b1", "Käse");
             ASSERT_TRUE(s.pass());
             ASSERT_TRUE(s.store.delete_list(kListB).has_value());
         },
         "delete",
         k403,
         true,
         [&](Sync& s) {
             EXPECT_THAT(s.store.lists(), SizeIs(2));
             EXPECT_THAT(s.store.tasks(kListB), SizeIs(1));
         },
         {WriteRejected{false}}},
        {"listing the lists fails", [](Sync&) {}, "list_lists", kFailed, false, [](Sync&) {}, {}},
        {"listing the lists is refused: nothing merged",
         [&](Sync& s) { s.server->collections.erase(kListB); },
         "list_lists",
         CalDavError::status(404),
         true,
         [&](Sync& s) { EXPECT_THAT(s.store.lists(), SizeIs(2)); },
         {}},
        {"listing the tags of a list fails",
         [&](Sync& s) { s.server->put_elsewhere(one, vcalendar("one", "SUMMARY:neu\r\n")); },
         "list_etags",
         kFailed,
         false,
         [](Sync&) {},
         {}},
        {"a list whose tags are refused is skipped",
         [&](Sync& s) { s.server->put_elsewhere(one, vcalendar("one", "SUMMARY:neu\r\n")); },
         "list_etags",
         k403,
         true,
         [&](Sync& s) {
             EXPECT_EQ(s.store.task(one)->title, "Milch");
             // The tag of the last complete read is kept, so the next pass still sees the list as
             // changed and tries again. Recording the new one would hide the edit until the list
             // changed once more.
             EXPECT_EQ(s.store.shared().lock()->synced.at(kListA), "ctag-2");
         },
         {Changed{}}}, // the list's new tag
        {"a list whose tasks are refused is skipped",
         [&](Sync& s) { s.server->put_elsewhere(one, vcalendar("one", "SUMMARY:neu\r\n")); },
         "fetch_tasks",
         k403,
         true,
         [&](Sync& s) { EXPECT_EQ(s.store.task(one)->title, "Milch"); },
         {Changed{}}},
        {"a time-out of the server is a failure: the change waits",
         [&](Sync& s) { s.retitle(one, "x"); },
         "put",
         CalDavError::failed("HTTP 408"),
         false,
         [&](Sync& s) {
             // A 403 would have taken the change back. A time-out says nothing about the change
             // itself, so title and put both stay.
             EXPECT_THAT(s.queue(), SizeIs(1));
             EXPECT_EQ(s.store.task(one)->title, "x");
         },
         {}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sync s;
        s.server->collections[kListB] = {"Einkauf", 1, true, {}};
        s.add_server_task(kListA, "one", "Milch");
        ASSERT_TRUE(s.pass());
        // The change runs before the failure is installed, because some changes run a pass of
        // their own that must succeed.
        c.change(s);
        if (!c.op.empty())
            s.server->fail = fail_once(c.op, c.error);
        s.take_events();
        s.server->take_log();
        EXPECT_EQ(s.pass(), c.result);
        c.check(s);
        EXPECT_EQ(s.take_events(), c.events);
    }
}

TEST(SyncPass, AnEmptyServerGetsTheDefaultListOnce) {
    Sync s;
    s.server->collections.clear();
    ASSERT_TRUE(s.pass());
    // The new list's path is the configured name in lower case, while its display name keeps the
    // capital. Its tags are read within the same pass.
    EXPECT_THAT(s.server->take_log(),
                ElementsAre("list_lists " + kHome, "make_list " + kHome + "aufgaben/ Aufgaben",
                            "list_etags " + kHome + "aufgaben/"));
    EXPECT_THAT(s.store.lists(), ElementsAre(TaskList{kHome + "aufgaben/", "Aufgaben",
                                                      "alice@example.com", true, false}));
    // The list made here had no tag yet, so the next pass reads it once more.
    ASSERT_TRUE(s.pass());
    EXPECT_THAT(s.server->take_log(),
                ElementsAre("list_lists " + kHome, "list_etags " + kHome + "aufgaben/"));
    ASSERT_TRUE(s.pass());
    EXPECT_THAT(s.server->take_log(), ElementsAre("list_lists " + kHome));

    Sync refused;
    refused.server->collections.clear();
    refused.server->fail = fail_once("make_list", k403);
    // A refusal ends in a complete pass with no lists at all, while the unreachable server below
    // makes the pass fail.
    EXPECT_TRUE(refused.pass());
    EXPECT_THAT(refused.store.lists(), IsEmpty());
    Sync offline;
    offline.server->collections.clear();
    offline.server->fail = fail_once("make_list", kFailed);
    EXPECT_FALSE(offline.pass());
}

TEST(SyncPass, TheDefaultListIsTheFirstTheUserMayWriteTo) {
    Sync s;
    // Named first by the server, but shared with the user to read only.
    const std::string shared = kHome + "0-geteilt/";
    s.server->collections[shared] = {"Geteilt", 1, false, {}};
    ASSERT_TRUE(s.pass());
    const auto lists = s.store.lists();
    ASSERT_THAT(lists, SizeIs(2));
    // The writable list moves ahead of the shared one, since the first position marks the default
    // list. That is also why it alone cannot be removed.
    EXPECT_EQ(lists[0].href, kListA);
    EXPECT_FALSE(lists[0].removable);
    EXPECT_EQ(lists[1].href, shared);
    EXPECT_TRUE(lists[1].removable);
    EXPECT_EQ(s.store.delete_list(kListA).error().kind, StoreError::Kind::DefaultListRequired);
    // The next pass keeps that order.
    ASSERT_TRUE(s.pass());
    EXPECT_EQ(s.store.lists()[0].href, kListA);
}

TEST(SyncPass, AListMadeBeforeTheHomeWasKnownMovesToTheDiscoveredHome) {
    Sync s;
    const std::string home = "/dav/calendars/alice/";
    {
        std::lock_guard l(s.server->lock);
        s.server->home = home;
        s.server->collections.clear();
        s.server->collections[home + "a/"] = {"Aufgaben", 1, true, {}};
    }
    // The server makes lists only under its home.
    s.server->fail = [home](const std::string& op,
                            const std::string& what) -> std::optional<CalDavError> {
        // With this refusal in place, a request still aimed at the assumed home would lose the
        // list, so the test passes only if the paths are rewritten before sending.
        if (op == "make_list" && !what.starts_with(home))
            return CalDavError::status(403);
        return std::nullopt;
    };
    // Made at once after the sign-in, under the home the store assumed.
    const std::string made = *s.store.create_list("Reise");
    ASSERT_TRUE(made.starts_with(kHome));
    const std::string task = s.create(made, "Koffer");
    ASSERT_TRUE(s.pass());
    // Only the home prefix is exchanged: the generated last part of the path stays, now under
    // "/dav/calendars/alice/".
    const std::string moved = home + made.substr(kHome.size());
    std::vector<std::string> hrefs;
    for (const auto& list : s.store.lists())
        hrefs.push_back(list.href);
    EXPECT_THAT(hrefs, testing::UnorderedElementsAre(home + "a/", moved));
    EXPECT_TRUE(s.queue().empty());
    {
        std::lock_guard l(s.server->lock);
        ASSERT_TRUE(s.server->collections.contains(moved));
        EXPECT_EQ(s.server->collections.at(moved).name, "Reise");
        // The task's queued put has to move along with its list, or its upload would go to a
        // collection that does not exist.
        EXPECT_EQ(s.server->collections.at(moved).resources.size(), 1u);
    }
    // The old href no longer names anything in the store. The task is found under the new list
    // with the same file name.
    EXPECT_EQ(s.store.task(task), std::nullopt);
    EXPECT_EQ(s.store.task(moved + task.substr(made.size()))->title, "Koffer");
}

TEST(SyncPass, TheMergeKeepsLocalListChangesAndDropsWhatVanished) {
    Sync s;
    s.server->collections[kListB] = {"Einkauf", 1, true, {}};
    const std::string b1 = s.add_server_task(kListB, "b1", "Käse");
    ASSERT_TRUE(s.pass());
    ASSERT_TRUE(s.store.rename_list(kListA, "Meine").has_value());
    s.retitle(b1, "Emmentaler");
    // Nothing can be sent; the pull still sees the lists.
    s.server->fail = [](const std::string& op, const std::string&) -> std::optional<CalDavError> {
        if (op == "rename_list" || op == "put")
            return CalDavError::precondition_failed();
        return std::nullopt;
    };
    s.server->collections.erase(kListB);
    // The result is not checked, because only the merged state matters here.
    s.pass();
    const auto lists = s.store.lists();
    ASSERT_THAT(lists, SizeIs(1));
    EXPECT_EQ(lists[0].name, "Aufgaben");      // the refused rename was taken back
    EXPECT_EQ(s.store.task(b1), std::nullopt); // its list vanished, queued change or not
}

TEST(SyncPass, APutWhoseTaskIsGoneIsDroppedUnsent) {
    Sync s;
    ASSERT_TRUE(s.pass());
    // A put holds no content of its own to send, only an href and a before. Here no cached task
    // stands behind the href.
    s.store.shared().lock()->queue.push_back(Put{kListA + "ghost.ics", std::nullopt});
    s.server->take_log();
    ASSERT_TRUE(s.pass());
    EXPECT_THAT(s.server->take_log(), ElementsAre("list_lists " + kHome));
    EXPECT_THAT(s.queue(), IsEmpty());
}

TEST(SyncPass, AfterStopNoNewRequestIsSent) {
    Sync s;
    ASSERT_TRUE(s.pass());
    s.create(kListA, "a");
    s.create(kListA, "b");
    // The stop arrives while the first upload is under way. That request may finish, but neither
    // the second put nor the listing may follow, so the log holds one line and the pass reports
    // false.
    s.server->before = [&](const std::string&) { (void)s.store.shared().set_stop(); };
    s.server->take_log();
    EXPECT_FALSE(s.pass());
    EXPECT_THAT(s.server->take_log(), SizeIs(1));
    EXPECT_THAT(s.queue(), SizeIs(1)); // the first was accepted and recorded
}

} // namespace
