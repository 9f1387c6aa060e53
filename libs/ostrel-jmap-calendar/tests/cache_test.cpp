#include "ostrel_jmap_calendar/cache.hpp"
#include "samples.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace ostrel_jmap_calendar;
using cache::CalendarCache;
using cache::QueuedOperation;
using mapping::Json;
using samples::at;
using samples::day;
using samples::json;
using ::testing::ElementsAre;
namespace event = ostrel_calendar_model::event;
namespace recurrence = ostrel_calendar_model::recurrence;
using Kind = cache::CalendarError::Kind;

const std::vector<mapping::CalendarAccount>& accounts() {
    static const std::vector<mapping::CalendarAccount> list = {
        {"me", {"", "anna@example.org"}, "P1", true},
        {"team", {"", "team@example.org"}, "P2", false}};
    return list;
}

Json server_event(const char* id, const char* calendar, const char* extra = "{}") {
    Json object = json(R"({"@type": "Event", "title": "Termin", "start": "2025-03-07T09:00:00",
                           "duration": "PT1H", "timeZone": "Europe/Berlin", "x-server": "kept"})");
    object["id"] = id;
    object["uid"] = std::string("uid-") + id;
    object["calendarIds"] = {{calendar, true}};
    const Json more = json(extra);
    for (auto it = more.begin(); it != more.end(); ++it)
        object[it.key()] = it.value();
    return object;
}

// A cache with the personal account "me" (calendars c1 and the read-only ro) and the shared
// account "team" (t1), tracking on, and the events me/e1 and team/s1.
CalendarCache filled() {
    CalendarCache c(samples::user(), samples::zone("Europe/Berlin"));
    c.set_identity(samples::user(), accounts());
    c.apply_calendars(
        "me",
        json(
            R"([{"id": "c1", "name": "Eigen", "myRights": {"mayWriteAll": true}, "isDefault": true},
        {"id": "ro", "name": "Nur lesen"}])")
            .get<std::vector<Json>>());
    c.apply_calendars("team",
                      json(R"([{"id": "t1", "name": "Team", "myRights": {"mayWriteAll": true}}])")
                          .get<std::vector<Json>>());
    c.apply_server_objects("me", {server_event("e1", "c1"), server_event("r1", "ro")});
    c.apply_server_objects("team", {server_event("s1", "t1")});
    c.changes().set_tracking(true);
    return c;
}

const QueuedOperation::Update& update_at(const CalendarCache& c, std::size_t i) {
    return std::get<QueuedOperation::Update>(c.queue().at(i).kind);
}

event::Event renamed(const CalendarCache& c, const char* id, const char* title) {
    auto e = *c.event(id);
    e.title = title;
    return e;
}

TEST(CacheServerData, ConflictsKeepTheUsersVersionAndRecordTheServers) {
    auto c = filled();
    ASSERT_TRUE(c.update_event(renamed(c, "me/e1", "Meins")));
    c.record_conflict(c.next_operation()->sequence, server_event("e1", "c1"));
    EXPECT_FALSE(c.next_operation());
    EXPECT_TRUE(c.is_in_use("me/e1"));

    EXPECT_TRUE(c.apply_event_changes(
        "me", {server_event("e1", "c1", R"({"title": "Neu am Server"})")}, {}));
    EXPECT_EQ(c.event("me/e1")->title, "Meins");
    EXPECT_EQ(c.conflict_map().at("me/e1").server->at("title"), "Neu am Server");

    // A full reload drops what the server no longer has, except the conflicted event, whose
    // conflict becomes deleted-on-server.
    c.apply_server_objects("me", {server_event("e2", "c1")});
    c.replace_account_events("me", {server_event("r1", "ro")});
    EXPECT_THAT(c.conflicts(), ElementsAre(cache::ConflictItem{"me/e1", "Meins", true}));
    std::vector<std::string> ids;
    for (const auto& [id, entry] : c.events())
        ids.push_back(id);
    EXPECT_THAT(ids, ElementsAre("me/e1", "me/r1", "team/s1"));
}

TEST(CacheServerData, DestroyedIdsNoneventsAndPrivacy) {
    auto c = filled();
    EXPECT_FALSE(c.apply_event_changes("me", {}, {"unbekannt"}));
    c.apply_server_objects("team",
                           {server_event("task", "t2", R"({"@type": "Task"})"),
                            server_event("p1", "t1", R"({"@type": "EVENT", "privacy": "private",
                                                                  "title": "Geheim", "location": "x"})")});
    EXPECT_EQ(c.nonevents().at("team/task"), "team/t2");
    EXPECT_FALSE(c.events().contains("team/task"));
    EXPECT_EQ(c.event("team/p1")->title, "");
    EXPECT_TRUE(c.apply_event_changes("team", {}, {"task"}));
    EXPECT_FALSE(c.nonevents().contains("team/task"));
}

TEST(CacheServerData, CalendarListsAndVisibility) {
    CalendarCache c(samples::user(), samples::zone("Europe/Berlin"));
    c.set_identity(samples::user(), accounts());
    c.changes().set_tracking(true);
    const auto list = json(R"([{"id": "b", "name": "beta"}, {"id": "a", "name": "Alpha"},
                               {"id": "tasks", "name": "Aufgaben"}])")
                          .get<std::vector<Json>>();
    EXPECT_TRUE(c.apply_calendars("me", list));
    EXPECT_TRUE(c.changes().take().meta == std::vector<std::string>{"small"});
    EXPECT_FALSE(c.apply_calendars("me", list));
    EXPECT_TRUE(c.changes().take().meta.empty());
    EXPECT_FALSE(c.apply_calendars("nobody", list));
    // A calendar holding only tasks is left out until an event is in it.
    c.apply_server_objects("me", {server_event("t", "tasks", R"({"@type": "Task"})")});
    std::vector<std::string> ids;
    for (const auto& cal : c.visible_calendar_list())
        ids.push_back(cal.id);
    EXPECT_THAT(ids, ElementsAre("me/a", "me/b"));
    c.apply_server_objects("me", {server_event("e", "tasks")});
    EXPECT_EQ(c.visible_calendar_list().size(), 3u);
    c.hidden_calendars().push_back("me/a");
    EXPECT_EQ(c.visible_calendar_list().size(), 2u);
}

TEST(CacheQueue, EditsDeletesAndTheirBases) {
    auto c = filled();
    ASSERT_TRUE(c.update_event(renamed(c, "me/e1", "Eins")));
    ASSERT_TRUE(c.update_event(renamed(c, "me/e1", "Zwei")));
    ASSERT_EQ(c.queue().size(), 2u);
    EXPECT_TRUE(update_at(c, 0).base.has_value());
    EXPECT_EQ(update_at(c, 0).patch, json(R"({"title": "Eins"})"));
    EXPECT_FALSE(update_at(c, 1).base.has_value());
    EXPECT_EQ(c.events().at("me/e1").object.at("x-server"), "kept");

    // Nothing changed: nothing queued.
    ASSERT_TRUE(c.update_event(*c.event("me/e1")));
    EXPECT_EQ(c.queue().size(), 2u);

    EXPECT_EQ(c.update_event(renamed(c, "me/r1", "x")).error().kind, Kind::ReadOnlyCalendar);
    EXPECT_EQ(c.delete_event("me/r1").error().kind, Kind::ReadOnlyCalendar);
    EXPECT_EQ(c.delete_event("me/zz").error().kind, Kind::UnknownEvent);
    auto moved = renamed(c, "me/e1", "x");
    moved.calendar_id = "team/t1";
    EXPECT_EQ(c.update_event(moved).error().kind, Kind::UnknownCalendar);
    auto invalid = renamed(c, "me/e1", "x");
    invalid.end = at(2025, 3, 7, 8);
    EXPECT_EQ(c.update_event(invalid).error().kind, Kind::InvalidEvent);
    EXPECT_EQ(c.queue().size(), 2u);

    ASSERT_TRUE(c.move_event("me/e1", at(2025, 3, 8, 14, 15)));
    EXPECT_EQ(c.event("me/e1")->end, at(2025, 3, 8, 15, 15));
}

TEST(CacheQueue, UntitledPrivateEventsOfTheUserTakeATitleWithheldOnesStayUntouched) {
    struct Case {
        const char* account;
        const char* calendar;
        const char* privacy;
        bool editable;
    };
    for (const auto& [account, calendar, privacy, editable] : {
             Case{"me", "c1", "private", true},
             Case{"me", "c1", "secret", true},
             Case{"team", "t1", "private", false},
             Case{"team", "t1", "secret", false},
         }) {
        SCOPED_TRACE(std::string(account) + " " + privacy);
        auto c = filled();
        Json object = server_event("u1", calendar);
        object.erase("title");
        object["privacy"] = privacy;
        c.apply_server_objects(account, {object});
        const std::string id = std::string(account) + "/u1";
        ASSERT_EQ(c.event(id)->title, "");
        const auto saved = c.update_event(renamed(c, id.c_str(), "Arzt"));
        if (editable) {
            ASSERT_TRUE(saved);
            EXPECT_EQ(c.event(id)->title, "Arzt");
            ASSERT_EQ(c.queue().size(), 1u);
            EXPECT_EQ(update_at(c, 0).patch, json(R"({"title": "Arzt"})"));
        } else {
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error().kind, Kind::DetailsWithheld);
            EXPECT_EQ(saved.error().fluent_key(), "calendar-error-details-withheld");
            EXPECT_TRUE(c.queue().empty());
        }
    }
}

TEST(CacheQueue, OfflineCreateCompletedLater) {
    auto c = filled();
    auto e = *c.event("me/e1");
    e.id.clear();
    e.uid = " ";
    const auto first = c.create_event(e);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "me/local-1");
    ASSERT_TRUE(c.create_event(e));
    const auto third = c.create_event(e);
    EXPECT_EQ(*third, "me/local-3");
    const auto& create = std::get<QueuedOperation::Create>(c.queue().at(2).kind);
    EXPECT_EQ(create.object.at("id"), "local-3");
    EXPECT_EQ(create.object.at("calendarIds"), json(R"({"c1": true})"));
    EXPECT_EQ(create.uid.size(), 36u);
    EXPECT_FALSE(create.notify);

    ASSERT_TRUE(c.update_event(renamed(c, "me/local-3", "Neu")));
    EXPECT_FALSE(update_at(c, 3).base.has_value());
    c.complete_operation(c.queue().at(0).sequence, "E1");
    c.complete_operation(c.queue().at(0).sequence, "E2");
    c.complete_operation(c.queue().at(0).sequence, "E9");
    EXPECT_EQ(update_at(c, 0).id, "me/E9");
    EXPECT_EQ(update_at(c, 0).undo.object.at("id"), "E9");
    EXPECT_EQ(update_at(c, 0).undo.event.id, "me/E9");
    EXPECT_EQ(c.resolve_id("me/local-3"), "me/E9");
    EXPECT_EQ(c.event("me/local-3")->title, "Neu");
    EXPECT_FALSE(c.events().contains("me/local-3"));
}

TEST(CacheQueue, RefusalsUndoAndReportsNameTheirOperation) {
    auto c = filled();
    const auto before = c.events().at("me/e1");
    ASSERT_TRUE(c.update_event(renamed(c, "me/e1", "Eins")));
    ASSERT_TRUE(c.delete_event("me/e1"));
    ASSERT_TRUE(c.update_event(renamed(c, "team/s1", "Team")));
    const auto sent = *c.next_operation();
    c.reject_operation(sent.sequence);
    EXPECT_EQ(c.events().at("me/e1"), before);
    ASSERT_EQ(c.queue().size(), 1u);
    EXPECT_EQ(update_at(c, 0).id, "team/s1");
    // A second report for the same operation finds nothing.
    c.reject_operation(sent.sequence);
    c.complete_operation(sent.sequence, "X");
    EXPECT_EQ(c.queue().size(), 1u);

    // The server's version after acceptance becomes the entry.
    auto server = server_event("s1", "t1", R"({"title": "Team", "sequence": 3})");
    c.complete_operation(c.next_operation()->sequence, std::nullopt, server);
    EXPECT_EQ(c.events().at("team/s1").object, server);
}

struct ConflictCase {
    bool deleted_elsewhere;
    bool keep_mine;
    bool only_destroy;
};

TEST(CacheConflicts, EachResolution) {
    const ConflictCase cases[] = {
        {false, true, false}, {false, false, false}, {true, true, false},
        {true, false, false}, {true, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.deleted_elsewhere << k.keep_mine << k.only_destroy);
        auto c = filled();
        if (k.only_destroy)
            ASSERT_TRUE(c.delete_event("me/e1"));
        else
            ASSERT_TRUE(c.update_event(renamed(c, "me/e1", "Meins")));
        ASSERT_TRUE(c.update_event(renamed(c, "team/s1", "Anderes")));
        const auto held = *c.next_operation();
        const auto server = server_event("e1", "c1", R"({"title": "Server"})");
        c.record_conflict(held.sequence,
                          k.deleted_elsewhere ? std::nullopt : std::optional(server));
        // A conflict never blocks other events.
        EXPECT_EQ(*c.next_operation()->event_id(), "team/s1");
        ASSERT_TRUE(c.resolve_conflict("me/e1", k.keep_mine));
        EXPECT_FALSE(c.resolve_conflict("me/e1", k.keep_mine));
        // A report for the held operation after a resolution that removed it changes nothing.
        if (k.deleted_elsewhere || !k.keep_mine) {
            const auto queue_before = c.queue();
            const auto events_before = c.events();
            c.reject_operation(held.sequence);
            c.complete_operation(held.sequence, "X");
            EXPECT_EQ(c.queue(), queue_before);
            EXPECT_EQ(c.events(), events_before);
        }

        if (!k.deleted_elsewhere && k.keep_mine) {
            EXPECT_EQ(c.event("me/e1")->title, "Meins");
            EXPECT_FALSE(update_at(c, 0).base.has_value());
            EXPECT_EQ(*c.next_operation()->event_id(), "me/e1");
        } else if (!k.keep_mine) {
            EXPECT_EQ(c.queue().size(), 1u);
            EXPECT_EQ(c.event("me/e1") ? c.event("me/e1")->title : "-",
                      k.deleted_elsewhere ? "-" : "Server");
        } else if (k.only_destroy) {
            EXPECT_EQ(c.queue().size(), 1u);
            EXPECT_FALSE(c.event("me/e1"));
        } else {
            const auto& create = std::get<QueuedOperation::Create>(c.queue().back().kind);
            EXPECT_EQ(create.local, "me/local-1");
            EXPECT_TRUE(create.unsure);
            EXPECT_EQ(create.uid, "uid-e1");
            EXPECT_EQ(create.object.at("title"), "Meins");
            EXPECT_EQ(c.resolve_id("me/e1"), "me/local-1");
            EXPECT_EQ(c.event("me/e1")->title, "Meins");
        }
    }
}

TEST(CacheEdits, InvitationsRemindersOccurrencesAndVisibility) {
    auto c = filled();
    const char* invited = R"({"privacy": "private", "title": "Geheim",
        "participants": {"o": {"calendarAddress": "mailto:team@example.org", "roles": {"owner": true}},
                         "a": {"calendarAddress": "mailto:ANNA@example.org", "roles": {"attendee": true}}}})";
    c.apply_server_objects("team", {server_event("inv", "t1", invited)});
    ASSERT_TRUE(c.respond_to_invitation("team/inv", 1));
    ASSERT_TRUE(c.respond_to_invitation("team/inv", 1));
    ASSERT_EQ(c.queue().size(), 1u);
    EXPECT_EQ(update_at(c, 0).patch, json(R"({"participants/a/participationStatus": "accepted"})"));
    EXPECT_TRUE(update_at(c, 0).notify);
    EXPECT_EQ(c.event("team/inv")->title, "");
    EXPECT_TRUE(c.event("team/inv")->participants.empty());
    EXPECT_EQ(c.respond_to_invitation("me/e1", 1).error().kind, Kind::NotInvited);

    const char* alert = R"({"alerts": {"k": {"trigger": {"offset": "-PT15M"}}}})";
    c.apply_server_objects("me", {server_event("al", "c1", alert)});
    c.apply_server_objects("team", {server_event("al", "t1", alert)});
    const ostrel_calendar_model::time::Instant ten{1741338000, 0};
    ASSERT_TRUE(c.acknowledge_alert("me/al", ten));
    ASSERT_TRUE(c.acknowledge_alert("me/al", {ten.seconds - 60, 0}));
    ASSERT_TRUE(c.acknowledge_alert("team/al", ten));
    ASSERT_EQ(c.queue().size(), 2u);
    EXPECT_EQ(update_at(c, 1).patch, json(R"({"alerts/k/acknowledged": "2025-03-07T09:00:00Z"})"));
    ASSERT_TRUE(c.acknowledge_alert("me/al", {ten.seconds + 1, 0}));
    EXPECT_EQ(c.queue().size(), 3u);

    c.apply_server_objects("me",
                           {server_event("d", "c1", R"({"recurrenceRules": [{"frequency": "daily"}],
                                                               "recurrenceOverrides": {}})")});
    recurrence::OccurrencePatch gone;
    gone.excluded = true;
    ASSERT_TRUE(c.update_occurrence("me/d", at(2025, 3, 9, 9), gone));
    EXPECT_EQ(std::get<QueuedOperation::Update>(c.queue().back().kind).patch,
              json(R"({"recurrenceOverrides/2025-03-09T09:00:00": {"excluded": true}})"));
    recurrence::OccurrencePatch backwards{std::nullopt, std::nullopt, at(2025, 3, 9, 9),
                                          at(2025, 3, 9, 8, 59, 59)};
    EXPECT_EQ(
        c.update_occurrence("me/d", at(2025, 3, 9, 9), backwards).error(),
        (cache::CalendarError{Kind::InvalidEvent,
                              {ostrel_calendar_model::validate::EventProblem::EndBeforeStart}}));
    EXPECT_EQ(c.update_occurrence("me/e1", at(2025, 3, 9, 9), gone).error().kind,
              Kind::NotRecurring);

    const auto queued = c.queue().size();
    ASSERT_TRUE(c.set_calendar_visible("me/c1", false));
    ASSERT_TRUE(c.set_calendar_visible("me/c1", false));
    EXPECT_EQ(c.queue().size(), queued + 1);
    EXPECT_EQ(c.calendar_objects().at("me").at(0).at("isVisible"), false);
    EXPECT_EQ(c.set_calendar_visible("me/none", true).error().kind, Kind::UnknownCalendar);
    c.reject_operation(c.queue().back().sequence);
    EXPECT_TRUE(c.calendars().at(0).visible);
    EXPECT_EQ(c.calendar_objects().at("me").at(0).at("isVisible"), true);
}

TEST(CacheAvailability, RequestsAndAnswers) {
    auto c = filled();
    c.set_directory(json(R"([{"id": "P9", "email": "dora@example.org", "description": "Dora"}])")
                        .get<std::vector<Json>>());
    const auto berlin = samples::zone("Europe/Berlin");
    const std::vector<std::string> who = {"ANNA@example.org", "team@example.org",
                                          "dora@example.org", "x@example.org"};
    auto answer =
        c.availability(who, day(2025, 3, 7), day(2025, 3, 8), berlin, std::string("me/r1"));
    ASSERT_EQ(answer.size(), 4u);
    EXPECT_EQ(answer[0].second->size(), 1u); // e1; r1 is the event being edited
    EXPECT_FALSE(answer[1].second);
    EXPECT_FALSE(answer[2].second);
    EXPECT_FALSE(answer[3].second);
    EXPECT_TRUE(c.has_unanswered_requests());
    (void)c.availability(who, day(2025, 3, 7), day(2025, 3, 8), berlin, std::nullopt);
    const auto requests = c.take_availability_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0],
              (cache::AvailabilityKey{"me", "P2", "2025-03-06T23:00:00Z", "2025-03-07T23:00:00Z"}));
    for (const auto& key : requests)
        EXPECT_TRUE(c.store_availability(key, std::vector<Json>{}));
    EXPECT_FALSE(c.store_availability(requests[0], std::vector<Json>{}));
    answer = c.availability(who, day(2025, 3, 7), day(2025, 3, 8), berlin, std::nullopt);
    EXPECT_EQ(answer[1].second, std::vector<ostrel_calendar_model::availability::BusyPeriod>{});
    EXPECT_FALSE(answer[2].second);
    EXPECT_FALSE(c.has_unanswered_requests());
}

TEST(CacheQueries, UidPeopleAndOccurrences) {
    auto c = filled();
    c.apply_server_objects("team", {server_event("a0", "t1", R"({"uid": "same"})")});
    c.apply_server_objects("me", {server_event("z9", "c1", R"({"uid": "same"})"),
                                  server_event("z8", "c1", R"({"uid": "same", "participants": {
            "o": {"calendarAddress": "mailto:bo@example.org", "name": "Bo Organizer", "roles": {"owner": true}},
            "u": {"calendarAddress": "mailto:anna@example.org", "name": "Ich", "roles": {"attendee": true}},
            "b": {"calendarAddress": "mailto:x@example.org", "name": "Robot", "roles": {"attendee": true}}}})"),
                                  server_event("z7", "c1", R"({"participants": {
            "b": {"calendarAddress": "mailto:BO@example.org", "name": "Bo again", "roles": {"attendee": true}}}})")});
    EXPECT_EQ(c.event_id_for_uid("same"), "me/z8");
    EXPECT_EQ(c.event_id_for_uid("SAME"), std::nullopt);
    const auto people = c.search_people("  BO ");
    EXPECT_THAT(people, ElementsAre(cache::Person{"Bo again", "BO@example.org"},
                                    cache::Person{"Robot", "x@example.org"}));
    EXPECT_TRUE(c.search_people(" \t").empty());
    EXPECT_TRUE(c.search_people("anna").empty());

    ASSERT_TRUE(c.set_calendar_visible("team/t1", false));
    std::vector<std::string> ids;
    for (const auto& o :
         c.occurrences(day(2025, 3, 7), day(2025, 3, 8), samples::zone("Europe/Berlin")))
        ids.push_back(o.event().id);
    EXPECT_THAT(ids, ElementsAre("me/e1", "me/r1", "me/z7", "me/z8", "me/z9"));
}

TEST(CacheLifecycle, ResetForAnotherUserReportsWhatItDropped) {
    auto c = filled();
    ASSERT_TRUE(c.update_event(renamed(c, "me/e1", "Eins")));
    ASSERT_TRUE(c.update_event(renamed(c, "team/s1", "Zwei")));
    c.record_conflict(c.next_operation()->sequence, std::nullopt);
    const auto held = c.next_operation()->sequence;
    c.hidden_calendars().push_back("me/c1");
    const auto dropped =
        c.reset_for_user({"", "bert@example.org"}, {{"b", {"", "bert@example.org"}, {}, true}});
    EXPECT_EQ(dropped, (cache::DroppedWork{"anna@example.org", 2, 1}));
    EXPECT_TRUE(c.events().empty());
    EXPECT_TRUE(c.queue().empty());
    EXPECT_THAT(c.hidden_calendars(), ElementsAre("me/c1"));
    EXPECT_TRUE(c.changes().full_rewrite());
    c.complete_operation(held, "X");
    EXPECT_TRUE(c.events().empty());
}

} // namespace
