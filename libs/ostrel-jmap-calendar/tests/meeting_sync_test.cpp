// The meeting wrapper over the real calendar store, with a scripted meetings service and an
// executor that runs jobs when asked.
#include "ostrel_calendar_model/meeting_sync.hpp"
#include "ostrel_jmap_calendar/persist.hpp"
#include "samples.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace ostrel_calendar_model::meeting_sync;
using ostrel_jmap_calendar::cache::CalendarCache;
using ostrel_jmap_calendar::mapping::Json;
using samples::at;
using samples::json;
using ::testing::ElementsAre;
namespace event = ostrel_calendar_model::event;

struct FakeMeetings : MeetingsAdapter {
    std::vector<std::string> calls;
    std::map<std::string, Meeting> meetings;
    std::optional<MeetingError> fail_update;
    std::optional<MeetingError> fail_remove;
    std::string next_link = "https://meet.example.org/neu";

    bool is_own_link(std::string_view link) const override {
        return link.starts_with("https://meet.example.org/");
    }
    std::expected<std::optional<Meeting>, MeetingError> get(std::string_view uid) override {
        calls.push_back("get " + std::string(uid));
        const auto found = meetings.find(std::string(uid));
        return found == meetings.end() ? std::nullopt : std::optional(found->second);
    }
    std::expected<Meeting, MeetingError> create(const MeetingDetails& d) override {
        calls.push_back("create " + d.title);
        return meetings[d.uid] = Meeting{d.uid, next_link};
    }
    std::expected<Meeting, MeetingError> update(const Meeting& m,
                                                const MeetingDetails& d) override {
        calls.push_back("update " + d.title + " " + std::to_string(d.attendees.size()));
        if (fail_update)
            return std::unexpected(*fail_update);
        return m;
    }
    std::expected<void, MeetingError> remove(std::string_view uid) override {
        calls.push_back("delete " + std::string(uid));
        if (fail_remove)
            return std::unexpected(*fail_remove);
        meetings.erase(std::string(uid));
        return {};
    }
};

// Holds the jobs until `run_all`, as a background thread would.
struct HeldExecutor : Executor {
    std::deque<std::pair<std::function<SyncOutcome()>, std::function<void(SyncOutcome)>>> jobs;
    void spawn(std::function<SyncOutcome()> job, std::function<void(SyncOutcome)> done) override {
        jobs.emplace_back(std::move(job), std::move(done));
    }
    void run_all() {
        while (!jobs.empty()) {
            auto [job, done] = std::move(jobs.front());
            jobs.pop_front();
            done(job());
        }
    }
};

struct Notices : Notifier {
    std::vector<SyncOutcome> outcomes;
    void notify(const SyncOutcome& o) override { outcomes.push_back(o); }
};

struct Fixture {
    std::shared_ptr<ostrel_jmap_calendar::persist::CalendarStore> store;
    std::shared_ptr<FakeMeetings> meetings = std::make_shared<FakeMeetings>();
    std::shared_ptr<HeldExecutor> executor = std::make_shared<HeldExecutor>();
    std::shared_ptr<Notices> notices = std::make_shared<Notices>();
    std::unique_ptr<MeetingSyncSource> source;

    Fixture() {
        CalendarCache c(samples::user(), samples::zone("Europe/Berlin"));
        c.set_identity(samples::user(), {{"me", {"", samples::user().address}, "P1", true}});
        c.apply_calendars("me", {json(R"({"id": "c1", "myRights": {"mayWriteAll": true}})")});
        Json object =
            json(R"({"id": "m1", "uid": "uid-m1", "title": "Planung", "calendarIds": {"c1": true},
            "start": "2025-03-07T09:00:00", "duration": "PT1H", "timeZone": "Europe/Berlin",
            "virtualLocations": {"velkmeet": {"name": "velkMeet", "uri": "https://meet.example.org/m1"}},
            "participants": {"o": {"calendarAddress": "mailto:anna@example.org", "roles": {"owner": true}},
                             "a": {"calendarAddress": "mailto:bob@example.org", "roles": {"attendee": true}},
                             "b": {"calendarAddress": "mailto:BOB@example.org", "roles": {"attendee": true}}}})");
        Json foreign = object;
        foreign["id"] = "f1";
        foreign["participants"]["o"]["calendarAddress"] = "mailto:chef@example.org";
        c.apply_server_objects("me", {object, foreign});
        store = std::make_shared<ostrel_jmap_calendar::persist::CalendarStore>(std::move(c));
        meetings->meetings["uid-m1"] = Meeting{"uid-m1", "https://meet.example.org/m1"};
        source = std::make_unique<MeetingSyncSource>(store, meetings, executor, notices, [] {
            return ostrel_calendar_model::time::Instant{1741330000, 0};
        });
    }
    event::Event get(const char* id) { return *source->event(id); }
};

TEST(MeetingSync, ChangesReachTheMeeting) {
    Fixture f;
    auto e = f.get("me/m1");
    ASSERT_TRUE(f.source->update_event(e));
    EXPECT_TRUE(f.executor->jobs.empty());
    e.title = "Neu";
    ASSERT_TRUE(f.source->update_event(e));
    f.executor->run_all();
    // Addresses that differ in case count once, the first in the event's order.
    EXPECT_THAT(f.meetings->calls, ElementsAre("get uid-m1", "update Neu 1"));
    e.participants.push_back({"", " kein-at ", false, event::ParticipationStatus::NeedsAction});
    e.participants.push_back(
        {"", " carla@example.org ", false, event::ParticipationStatus::NeedsAction});
    EXPECT_EQ(meeting_details(e, {0, 0})->attendees,
              (std::vector<std::string>{"BOB@example.org", "carla@example.org"}));

    // An occurrence edit, another organizer's event and a 25-hour event start nothing.
    f.meetings->calls.clear();
    ostrel_calendar_model::recurrence::OccurrencePatch p{"x", std::nullopt, at(2025, 3, 7, 9),
                                                         at(2025, 3, 7, 10)};
    (void)f.source->update_occurrence("me/m1", at(2025, 3, 7, 9), p);
    auto foreign = f.get("me/f1");
    foreign.title = "Fremd";
    ASSERT_TRUE(f.source->update_event(foreign));
    e = f.get("me/m1");
    e.end = at(2025, 3, 8, 10);
    ASSERT_TRUE(f.source->update_event(e));
    e.end = at(2025, 3, 7, 11);
    e.all_day = true;
    e.time_zone.reset();
    (void)f.source->update_event(e);
    EXPECT_TRUE(f.executor->jobs.empty());
}

TEST(MeetingSync, RemovingCancellingOrDeletingCancelsByTheOldUid) {
    for (int way = 0; way < 2; ++way) {
        Fixture f;
        auto e = f.get("me/m1");
        if (way == 0) {
            e.meeting_link.reset();
            ASSERT_TRUE(f.source->update_event(e));
        } else {
            ASSERT_TRUE(f.source->delete_event("me/m1"));
        }
        f.executor->run_all();
        EXPECT_THAT(f.meetings->calls, ElementsAre("delete uid-m1")) << way;
    }
    // A cancelled event arrives from the server; the change that saw it cancels as well.
    const auto e = Fixture().get("me/m1");
    auto cancelled = e;
    cancelled.cancelled = true;
    EXPECT_EQ(action_for_change(e, cancelled, {0, 0}),
              (MeetingAction{MeetingAction::Delete{"uid-m1"}}));
}

TEST(MeetingSync, AFailureLeavesTheEventAndReachesTheNotifier) {
    Fixture f;
    f.meetings->fail_update = MeetingError{7};
    auto e = f.get("me/m1");
    e.title = "Neu";
    ASSERT_TRUE(f.source->update_event(e));
    f.executor->run_all();
    EXPECT_EQ(f.get("me/m1").title, "Neu");
    ASSERT_EQ(f.notices->outcomes.size(), 1u);
    EXPECT_EQ(f.notices->outcomes[0].notice_key(), "calendar-meeting-sync-update-failed");
    f.meetings->fail_remove = MeetingError{9};
    ASSERT_TRUE(f.source->delete_event("me/m1"));
    f.executor->run_all();
    EXPECT_EQ(f.notices->outcomes.back().notice_key(), "calendar-meeting-sync-cancel-failed");
}

TEST(MeetingSync, ANewLinkIsWrittenOnlyWhileTheUserKeptTheOldOne) {
    for (const bool user_changed_link : {false, true}) {
        Fixture f;
        f.meetings->meetings.clear(); // deleted on the service
        auto e = f.get("me/m1");
        e.title = "Neu";
        ASSERT_TRUE(f.source->update_event(e));
        if (user_changed_link) {
            auto changed = f.get("me/m1");
            changed.meeting_link = "https://meet.example.org/eigen";
            // Straight to the store, as another window would, while the job is out.
            ASSERT_TRUE(f.store->update_event(changed));
        }
        f.executor->run_all();
        EXPECT_EQ(f.get("me/m1").meeting_link, user_changed_link ? "https://meet.example.org/eigen"
                                                                 : "https://meet.example.org/neu");
        ASSERT_EQ(f.notices->outcomes.size(), 1u);
    }
}

TEST(MeetingSync, JobsOfOneEventRunInOrder) {
    Fixture f;
    auto e = f.get("me/m1");
    e.title = "Eins";
    ASSERT_TRUE(f.source->update_event(e));
    e.title = "Zwei";
    ASSERT_TRUE(f.source->update_event(e));
    // The second job waits for the first.
    EXPECT_EQ(f.executor->jobs.size(), 1u);
    f.executor->run_all();
    EXPECT_THAT(f.meetings->calls,
                ElementsAre("get uid-m1", "update Eins 1", "get uid-m1", "update Zwei 1"));
}

} // namespace
