// The sync pass and loop against the in-process calendar server.
#include "ostrel_jmap_calendar/sync.hpp"
#include "samples.hpp"
#include "support/fake_calendar_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_store/sqlite.hpp>
#include <test_support/eventually.hpp>

namespace {

using namespace ostrel_jmap_calendar;
using mapping::Json;
using ostrel_test::FakeCalendarServer;
using samples::json;
using sync::PassEnd;
using ::testing::ElementsAre;

struct Remote {
    FakeCalendarServer server;
    std::shared_ptr<persist::CalendarStore> store;
    std::shared_ptr<ostrel_jmap::client::Client> client;
    std::vector<std::uint8_t> kinds;
    std::vector<std::string> lines;

    Remote() {
        cache::CalendarCache c({"", "anna@example.org"}, samples::zone("Europe/Berlin"));
        store = std::make_shared<persist::CalendarStore>(std::move(c));
        store->listeners().add([this](std::uint8_t k) { kinds.push_back(k); });
        store->set_log([this](const std::string& line) { lines.push_back(line); });
        client = server.client();
    }
    PassEnd pass() { return sync::run_pass(*store, *client); }
    std::string add(const char* title) {
        Json e = json(R"({"@type": "Event", "start": "2025-03-07T09:00:00", "duration": "PT1H30M",
                          "timeZone": "Europe/Berlin", "calendarIds": {"C1": true}})");
        e["title"] = title;
        e["uid"] = std::string("uid-") + title;
        return server.add_event(e);
    }
    void rename(const std::string& id, const char* title) {
        auto e = *store->event("A/" + id);
        e.title = title;
        ASSERT_TRUE(store->update_event(e));
    }
    std::size_t queued() { return store->lock()->queue().size(); }
    void refuse(const std::string& key, FakeCalendarServer::Refusal refusal) {
        std::lock_guard lock(server.mutex);
        server.refusals[key] = std::move(refusal);
    }
};

TEST(CalendarSync, AChangeElsewhereUnderAQueuedUpdateIsAConflict) {
    for (const bool keep_mine : {true, false}) {
        Remote s;
        const auto id = s.add("Termin");
        ASSERT_EQ(s.pass(), PassEnd::Done);
        s.rename(id, "Meins");
        s.server.change_elsewhere(id, "Anderswo");
        ASSERT_EQ(s.pass(), PassEnd::Done);
        EXPECT_EQ(s.server.count("CalendarEvent/set"), 0u);
        EXPECT_THAT(s.kinds, ::testing::Contains(8));
        ASSERT_TRUE(s.store->resolve_conflict("A/" + id, keep_mine));
        ASSERT_EQ(s.pass(), PassEnd::Done);
        EXPECT_EQ(s.server.event(id)["title"], keep_mine ? "Meins" : "Anderswo");
        EXPECT_EQ(s.store->event("A/" + id)->title, keep_mine ? "Meins" : "Anderswo");
        EXPECT_EQ(s.queued(), 0u);
    }
}

TEST(CalendarSync, OwnEditsAndReorderedMembersAreNoConflict) {
    Remote s;
    const auto id = s.add("Termin");
    ASSERT_EQ(s.pass(), PassEnd::Done);
    s.server.reorder(id);
    s.rename(id, "Eins");
    ASSERT_EQ(s.pass(), PassEnd::Done);
    // Edit, send, edit again before any changes were fetched.
    s.rename(id, "Zwei");
    ASSERT_EQ(s.pass(), PassEnd::Done);
    // A lost answer: the server has the change, the pass does not know it.
    s.rename(id, "Drei");
    s.server.drop_after_set = true;
    EXPECT_EQ(s.pass(), PassEnd::Offline);
    EXPECT_EQ(s.store->status(), persist::kind::Offline);
    ASSERT_EQ(s.pass(), PassEnd::Done);
    EXPECT_TRUE(s.store->conflicts().empty());
    EXPECT_EQ(s.server.event(id)["title"], "Drei");
    EXPECT_EQ(s.queued(), 0u);
    // A moved 90-minute event stays 90 minutes.
    ASSERT_TRUE(s.store->move_event("A/" + id, samples::at(2025, 3, 8, 14)));
    ASSERT_EQ(s.pass(), PassEnd::Done);
    EXPECT_EQ(s.server.event(id)["duration"], "PT1H30M");
    EXPECT_EQ(s.server.event(id)["start"], "2025-03-08T14:00:00");
}

TEST(CalendarSync, AnUnsureCreateIsFoundByItsUid) {
    Remote s;
    const auto template_id = s.add("Vorlage");
    ASSERT_EQ(s.pass(), PassEnd::Done);
    auto e = *s.store->event("A/" + template_id);
    e.id.clear();
    e.uid.clear();
    e.title = "Neu";
    const auto local = s.store->create_event(e);
    ASSERT_TRUE(local);
    s.server.drop_after_set = true;
    EXPECT_EQ(s.pass(), PassEnd::Offline);
    EXPECT_TRUE(
        std::get<cache::QueuedOperation::Create>(s.store->lock()->queue().front().kind).unsure);
    ASSERT_EQ(s.pass(), PassEnd::Done);
    EXPECT_EQ(s.server.creates, 1);
    EXPECT_EQ(s.queued(), 0u);
    EXPECT_EQ(s.store->event(*local)->title, "Neu");
}

TEST(CalendarSync, ACreateAnsweredWithoutAnIdStaysQueued) {
    Remote s;
    const auto template_id = s.add("Vorlage");
    ASSERT_EQ(s.pass(), PassEnd::Done);
    auto e = *s.store->event("A/" + template_id);
    e.id.clear();
    e.uid.clear();
    e.title = "Neu";
    const auto local = s.store->create_event(e);
    ASSERT_TRUE(local);
    {
        std::lock_guard lock(s.server.mutex);
        s.server.scripted = {json(R"([["CalendarEvent/set", {"created": {"new": {}}}, "c0"]])")};
    }
    EXPECT_EQ(s.pass(), PassEnd::Done);
    ASSERT_EQ(s.queued(), 1u);
    EXPECT_TRUE(
        std::get<cache::QueuedOperation::Create>(s.store->lock()->queue().front().kind).unsure);
    ASSERT_EQ(s.pass(), PassEnd::Done);
    EXPECT_EQ(s.server.creates, 1);
    EXPECT_EQ(s.queued(), 0u);
    EXPECT_EQ(s.store->event(*local)->title, "Neu");
}

TEST(CalendarSync, PassingFailuresKeepTheEditARefusalUndoesIt) {
    for (const char* failure : {"503", "429", "408", "serverUnavailable", "forbidden"}) {
        SCOPED_TRACE(failure);
        Remote s;
        const auto id = s.add("Termin");
        ASSERT_EQ(s.pass(), PassEnd::Done);
        s.rename(id, "Meins");
        s.kinds.clear();
        const std::string f = failure;
        if (f == "forbidden")
            s.server.set_error = f;
        else if (f == "serverUnavailable")
            s.server.method_error = f;
        else {
            // The status answers the first request of the pass: the fetch of the base.
            std::lock_guard lock(s.server.mutex);
            s.server.statuses = {std::stoi(f)};
        }
        const auto end = s.pass();
        if (f == "forbidden") {
            EXPECT_EQ(end, PassEnd::Done);
            EXPECT_EQ(s.queued(), 0u);
            EXPECT_EQ(s.store->event("A/" + id)->title, "Termin");
            EXPECT_THAT(s.kinds, ::testing::IsSupersetOf({7, 5}));
        } else {
            EXPECT_EQ(end, PassEnd::Offline);
            EXPECT_EQ(s.store->status(), persist::kind::Offline);
            EXPECT_EQ(s.queued(), 1u);
            EXPECT_EQ(s.store->event("A/" + id)->title, "Meins");
        }
    }
}

TEST(CalendarSync, LargeCalendarsLoadInPages) {
    Remote s;
    s.server.max_objects = 500;
    for (int i = 0; i < 1200; ++i)
        s.add(("T" + std::to_string(i)).c_str());
    ASSERT_EQ(s.pass(), PassEnd::Done);
    EXPECT_EQ(s.store->lock()->events().size(), 1200u);
    EXPECT_EQ(s.server.count("CalendarEvent/get"), 3u);
}

TEST(CalendarSync, RequestBodiesAsSent) {
    Remote s;
    const auto id = s.add("Termin");
    ASSERT_EQ(s.pass(), PassEnd::Done);
    s.rename(id, "Meins");
    const auto before = s.server.bodies.size();
    ASSERT_EQ(s.pass(), PassEnd::Done);
    const Json update = Json::parse(s.server.bodies.at(before + 1));
    EXPECT_EQ(update,
              json(R"({"using": ["urn:ietf:params:jmap:core", "urn:ietf:params:jmap:calendars",
        "urn:ietf:params:jmap:principals", "urn:ietf:params:jmap:principals:availability"],
        "methodCalls": [["CalendarEvent/set", {"update": {")" +
                   id + R"(": {"title": "Meins"}},
        "sendSchedulingMessages": false, "accountId": "A"}, "c0"]]})"));
    const Json changes = Json::parse(s.server.bodies.at(before + 4));
    EXPECT_EQ(changes["methodCalls"][1], json(R"(["CalendarEvent/get", {"accountId": "A",
        "#ids": {"resultOf": "c0", "name": "CalendarEvent/changes", "path": "/created"}}, "c1"])"));
    EXPECT_EQ(changes["methodCalls"][2][1]["#ids"]["path"], "/updated");
}

TEST(CalendarSync, AnotherUserDropsThePreviousWorkButKeepsItInACopy) {
    samples::TempDir dir;
    const auto path = dir.path / "kalender.sqlite";
    Remote s;
    persist::StartOptions start;
    start.expected_address = "anna@example.org";
    persist::start(s.store, path, start);
    const auto id = s.add("Termin");
    ASSERT_EQ(s.pass(), PassEnd::Done);
    s.rename(id, "Offline");
    s.server.username = "bert@example.org";
    s.client = s.server.client();
    s.kinds.clear();
    {
        std::lock_guard lock(s.server.mutex);
        s.server.statuses = {503}; // nothing of the new account answers yet
    }
    EXPECT_EQ(s.pass(), PassEnd::Offline);
    EXPECT_THAT(s.kinds, ::testing::IsSupersetOf({4, 5}));
    EXPECT_EQ(s.queued(), 0u);
    EXPECT_EQ(s.store->dropped_note(), (cache::DroppedWork{"anna@example.org", 1, 0}));
    s.store->shutdown();
    auto copy = ostrel_store::file::Store::open(path.string() + ".vorheriger-benutzer");
    ASSERT_TRUE(copy);
    EXPECT_EQ((*copy)->load()->queue.size(), 1u);
    auto file = ostrel_store::file::Store::open(path);
    EXPECT_TRUE((*file)->load()->queue.empty());
}

TEST(CalendarSync, StatusAndTheLoop) {
    Remote s;
    s.store->set_status(1);
    s.store->set_status(1);
    s.store->set_status(2);
    s.store->set_status(1);
    EXPECT_THAT(s.kinds, ElementsAre(1, 2, 1));

    // Requests during a pass give one more pass; a shutdown in the wait ends the thread at once.
    sync::LoopOptions options;
    options.wait = std::chrono::minutes(10);
    auto loop = std::make_unique<sync::SyncLoop>(s.store, s.client, options);
    ASSERT_TRUE(test_support::eventually([&] { return loop->passes() >= 1; }));
    {
        // Hold the server so that the next pass stands in its first request.
        std::unique_lock hold(s.server.mutex);
        const int before = s.server.arrived.load();
        s.store->signal().request();
        ASSERT_TRUE(test_support::eventually([&] { return s.server.arrived.load() != before; }));
        for (int i = 0; i < 3; ++i)
            s.store->signal().request();
    }
    ASSERT_TRUE(test_support::eventually([&] { return loop->passes() >= 3; }));
    // The third pass took the requests made during the second: none is left for a fourth.
    EXPECT_FALSE(s.store->signal().pending());
    EXPECT_EQ(loop->passes(), 3u);
    std::atomic<bool> ended{false};
    std::thread closer([&] {
        loop.reset();
        ended = true;
    });
    EXPECT_TRUE(test_support::eventually([&] { return ended.load(); }));
    closer.join();
    EXPECT_TRUE(s.store->is_stopped());
}

// What the server saw of one queued operation: its method, its arguments and its call id.
std::vector<Json> sets_after(const FakeCalendarServer& server, std::size_t from) {
    std::lock_guard lock(server.mutex);
    std::vector<Json> out;
    for (std::size_t i = from; i < server.bodies.size(); ++i) {
        Json body = Json::parse(server.bodies[i]);
        const std::string method = body["methodCalls"][0][0];
        if (method.ends_with("/set"))
            out.push_back(std::move(body));
    }
    return out;
}

Json body_of(const std::string& call) {
    return json(R"({"using": ["urn:ietf:params:jmap:core", "urn:ietf:params:jmap:calendars",
        "urn:ietf:params:jmap:principals", "urn:ietf:params:jmap:principals:availability"],
        "methodCalls": [)" +
                call + "]}");
}

TEST(CalendarSync, ARestartSendsTheQueueInItsOrder) {
    samples::TempDir dir;
    const auto path = dir.path / "kalender.sqlite";
    persist::StartOptions start;
    start.expected_address = "anna@example.org";
    start.today = [](const auto&) { return samples::day(2025, 3, 1); };
    Remote s;
    persist::start(s.store, path, start);
    const auto kept = s.add("Termin");
    const auto gone = s.add("Weg");
    ASSERT_EQ(s.pass(), PassEnd::Done);
    auto e = *s.store->event("A/" + kept);
    e.id.clear();
    e.uid.clear();
    e.title = "Neu";
    const auto local = s.store->create_event(e);
    ASSERT_TRUE(local);
    auto edited = *s.store->event(*local);
    edited.title = "Neu und geändert";
    ASSERT_TRUE(s.store->update_event(edited));
    ASSERT_TRUE(s.store->delete_event("A/" + gone));
    ASSERT_TRUE(s.store->set_calendar_visible("A/C1", false));
    s.store->shutdown();

    cache::CalendarCache c({"", "anna@example.org"}, samples::zone("Europe/Berlin"));
    s.store = std::make_shared<persist::CalendarStore>(std::move(c));
    ASSERT_TRUE(persist::start(s.store, path, start));
    const auto object =
        std::get<cache::QueuedOperation::Create>(s.store->lock()->queue().at(0).kind).object;
    const auto before = s.server.bodies.size();
    ASSERT_EQ(s.pass(), PassEnd::Done);
    EXPECT_EQ(s.queued(), 0u);
    const auto sets = sets_after(s.server, before);
    ASSERT_EQ(sets.size(), 4u);
    Json create = body_of(R"(["CalendarEvent/set", {"create": {"new": null},
        "sendSchedulingMessages": false, "accountId": "A"}, "c0"])");
    create["methodCalls"][0][1]["create"]["new"] = object;
    EXPECT_EQ(sets[0], create);
    EXPECT_EQ(object["title"], "Neu");
    const auto scoped = s.store->event_id_for_uid(object["uid"].get<std::string>());
    ASSERT_TRUE(scoped);
    const auto created = s.server.event(scoped->substr(2));
    EXPECT_EQ(created["title"], "Neu und geändert");
    EXPECT_EQ(sets[1]["methodCalls"][0][1]["update"].begin().key(), created["id"]);
    EXPECT_EQ(sets[2], body_of(R"(["CalendarEvent/set", {"destroy": [")" + gone + R"("],
        "sendSchedulingMessages": false, "accountId": "A"}, "c0"])"));
    EXPECT_EQ(sets[3], body_of(R"(["Calendar/set", {"update": {"C1": {"isVisible": false}},
        "accountId": "A"}, "c0"])"));
}

TEST(CalendarSync, OnlyAChangeThatSucceededAsksForAPass) {
    Remote s;
    const auto id = s.add("Termin");
    ASSERT_EQ(s.pass(), PassEnd::Done);
    auto& signal = s.store->signal();
    const auto requested = [&] {
        const auto started = std::chrono::steady_clock::now();
        signal.wait(std::chrono::milliseconds(150));
        return std::chrono::steady_clock::now() - started < std::chrono::milliseconds(150);
    };
    auto unknown = *s.store->event("A/" + id);
    unknown.id = "A/E404";
    auto backwards = *s.store->event("A/" + id);
    backwards.id.clear();
    backwards.uid.clear();
    std::swap(backwards.start, backwards.end);
    const std::pair<const char*, std::function<bool()>> refused[] = {
        {"create invalid", [&] { return bool(s.store->create_event(backwards)); }},
        {"update unknown", [&] { return bool(s.store->update_event(unknown)); }},
        {"delete unknown", [&] { return bool(s.store->delete_event("A/E404")); }},
        {"move unknown",
         [&] { return bool(s.store->move_event("A/E404", samples::at(2025, 3, 8, 14))); }},
        {"hide unknown", [&] { return bool(s.store->set_calendar_visible("A/C9", false)); }},
        {"answer unknown", [&] { return bool(s.store->respond_to_invitation("A/E404", 1)); }},
        {"no conflict", [&] { return s.store->resolve_conflict("A/" + id, true); }},
    };
    signal.wait(std::chrono::milliseconds(0));
    for (const auto& [name, change] : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(change());
        EXPECT_FALSE(requested());
    }
    s.rename(id, "Meins");
    EXPECT_TRUE(requested());
    // Nor does the server's refusal of a queued change, undone by the pass.
    s.server.set_error = "forbidden";
    ASSERT_EQ(s.pass(), PassEnd::Done);
    EXPECT_EQ(s.store->event("A/" + id)->title, "Termin");
    EXPECT_FALSE(requested());
}

const FakeCalendarServer::Refusal forbidden{403, "verboten"};

// The keys of the objects each /set after `from` carries, one list per request.
std::vector<std::vector<std::string>> set_objects(const FakeCalendarServer& server,
                                                  std::size_t from) {
    std::vector<std::vector<std::string>> out;
    for (const auto& body : sets_after(server, from)) {
        std::vector<std::string> keys;
        for (const auto& call : body["methodCalls"]) {
            const Json& args = call[1];
            for (const char* member : {"create", "update"})
                if (args.contains(member))
                    for (auto it = args[member].begin(); it != args[member].end(); ++it)
                        keys.push_back(it.key());
            if (args.contains("destroy"))
                for (const auto& id : args["destroy"])
                    keys.push_back(id.get<std::string>());
        }
        out.push_back(std::move(keys));
    }
    return out;
}

TEST(CalendarSync, ARefusedChangeWaitsWhileTheOthersAndTheServersChangesGetThrough) {
    struct Case {
        const char* name;
        FakeCalendarServer::Refusal refusal;
        const char* reason; // what the log names as the cause
    };
    const Case cases[] = {
        {"403", forbidden, "403"},
        {"request refused whole",
         {400, R"({"type": "urn:ietf:params:jmap:error:notRequest", "status": 400})"},
         "notRequest"},
        {"unreadable answer", {200, R"({"methodResponses": [)"}, "Malformed"},
    };
    for (const auto& [name, refusal, reason] : cases) {
        SCOPED_TRACE(name);
        Remote s;
        std::vector<std::string> good;
        for (int i = 0; i < 10; ++i)
            good.push_back(s.add(("Gut" + std::to_string(i)).c_str()));
        const auto bad = s.add("Abgelehnt");
        const auto elsewhere = s.add("Alt");
        ASSERT_EQ(s.pass(), PassEnd::Done);
        for (int i = 0; i < 10; ++i) {
            if (i == 5)
                s.rename(bad, "Meins");
            s.rename(good[i], ("Neu" + std::to_string(i)).c_str());
        }
        s.refuse(bad, refusal);
        s.server.change_elsewhere(elsewhere, "Neu am Server");
        const auto before = s.server.bodies.size();
        s.kinds.clear();

        for (int pass = 1; pass <= 3; ++pass) {
            SCOPED_TRACE(pass);
            ASSERT_EQ(s.pass(), PassEnd::Done);
            EXPECT_EQ(s.store->status(), persist::kind::Connected);
            EXPECT_EQ(s.store->event("A/" + elsewhere)->title, "Neu am Server");
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(s.server.event(good[i])["title"], "Neu" + std::to_string(i));
            EXPECT_EQ(s.store->conflicts().empty(), pass < 3);
        }
        EXPECT_EQ(s.store->event("A/" + elsewhere)->title, "Neu am Server");
        // Both versions stay: the user's in the calendar, the server's with the conflict.
        EXPECT_THAT(s.store->conflicts(), ElementsAre(cache::ConflictItem{"A/" + bad, "Meins"}));
        EXPECT_EQ(s.store->event("A/" + bad)->title, "Meins");
        EXPECT_EQ(s.store->lock()->conflict_map().at("A/" + bad).server->at("title"), "Abgelehnt");
        EXPECT_EQ(s.server.event(bad)["title"], "Abgelehnt");
        EXPECT_THAT(s.kinds, ::testing::Contains(persist::kind::Conflicts));
        EXPECT_THAT(s.lines, ::testing::Contains(::testing::AllOf(
                                 ::testing::HasSubstr("A/" + bad), ::testing::HasSubstr("Meins"),
                                 ::testing::HasSubstr("3-mal"), ::testing::HasSubstr(reason))));
        // Each change went in a request of its own, the refused one once a pass.
        const auto sent = set_objects(s.server, before);
        EXPECT_EQ(sent.size(), 13u);
        for (const auto& keys : sent)
            EXPECT_EQ(keys.size(), 1u);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), std::vector<std::string>{bad}), 3);
        // The user's way out: the server's version.
        ASSERT_TRUE(s.store->resolve_conflict("A/" + bad, false));
        ASSERT_EQ(s.pass(), PassEnd::Done);
        EXPECT_EQ(s.store->event("A/" + bad)->title, "Abgelehnt");
        EXPECT_EQ(s.queued(), 0u);
    }
}

TEST(CalendarSync, EachKindOfChangeRefusedThreeTimesIsSetAside) {
    for (const std::string change : {"create", "update then delete", "delete", "calendar"}) {
        SCOPED_TRACE(change);
        Remote s;
        const auto id = s.add("Termin");
        ASSERT_EQ(s.pass(), PassEnd::Done);
        std::string local;
        if (change == "create") {
            auto e = *s.store->event("A/" + id);
            e.id.clear();
            e.uid = "uid-neu";
            e.title = "Neu";
            local = *s.store->create_event(e);
            s.refuse("uid-neu", forbidden);
        } else if (change == "calendar") {
            ASSERT_TRUE(s.store->set_calendar_visible("A/C1", false));
            s.refuse("C1", forbidden);
        } else {
            if (change == "update then delete")
                s.rename(id, "Meins");
            ASSERT_TRUE(s.store->delete_event("A/" + id));
            s.refuse(id, forbidden);
        }
        const auto before = s.server.bodies.size();
        s.kinds.clear();
        for (int pass = 1; pass <= 3; ++pass) {
            // A server that cannot tell its changes once: everything is fetched again.
            if (pass == 2)
                s.store->lock()->set_state("A", std::nullopt);
            ASSERT_EQ(s.pass(), PassEnd::Done);
            EXPECT_EQ(s.queued(), pass < 3 || change != "calendar"
                                      ? 1u + (change == "update then delete")
                                      : 0u);
        }
        if (change == "create") {
            // Never created on the server: the user's event waits as if deleted there.
            EXPECT_THAT(s.store->conflicts(), ElementsAre(cache::ConflictItem{local, "Neu", true}));
            EXPECT_EQ(s.store->event(local)->title, "Neu");
            EXPECT_EQ(s.server.creates, 0);
        } else if (change == "calendar") {
            EXPECT_TRUE(s.store->lock()->calendars().at(0).visible);
            EXPECT_THAT(s.kinds, ::testing::IsSupersetOf(
                                     {persist::kind::Refused, persist::kind::Calendars}));
            EXPECT_TRUE(s.store->conflicts().empty());
        } else {
            EXPECT_THAT(s.store->conflicts(),
                        ElementsAre(cache::ConflictItem{"A/" + id, "Termin", false}));
            EXPECT_FALSE(s.store->event("A/" + id));
            EXPECT_EQ(s.server.event(id)["title"], "Termin");
        }
        EXPECT_EQ(set_objects(s.server, before).size(), 3u);
        EXPECT_THAT(s.lines, ::testing::Contains(::testing::HasSubstr("3-mal")));
    }
}

TEST(CalendarSync, OnlyPassesWithOtherwiseGoodAnswersCountARefusal) {
    // A busy server and one that fails every request alike say nothing of the change: the count
    // goes on from where it was.
    enum class Answer { Refused, Busy, AllRefused };
    Remote s;
    const auto id = s.add("Termin");
    ASSERT_EQ(s.pass(), PassEnd::Done);
    s.rename(id, "Meins");
    const std::pair<Answer, PassEnd> answers[] = {
        {Answer::Refused, PassEnd::Done},       {Answer::Busy, PassEnd::Offline},
        {Answer::AllRefused, PassEnd::Offline}, {Answer::Refused, PassEnd::Done},
        {Answer::Busy, PassEnd::Offline},       {Answer::AllRefused, PassEnd::Offline},
    };
    s.refuse(id, forbidden);
    for (const auto& [answer, end] : answers) {
        {
            std::lock_guard lock(s.server.mutex);
            if (answer == Answer::Busy)
                s.server.statuses = {503};
            if (answer == Answer::AllRefused)
                s.server.every = forbidden;
        }
        ASSERT_EQ(s.pass(), end);
        s.server.every.reset();
        EXPECT_TRUE(s.store->conflicts().empty());
        EXPECT_EQ(s.queued(), 1u);
    }
    ASSERT_EQ(s.pass(), PassEnd::Done);
    EXPECT_THAT(s.store->conflicts(), ElementsAre(cache::ConflictItem{"A/" + id, "Meins"}));
}

TEST(CalendarSync, AServerFailingEveryRequestAlikeLeavesTheQueueWhole) {
    const FakeCalendarServer::Refusal failures[] = {
        {200, "<html><body>Wartungsarbeiten</body></html>"},
        {403, "<html><body>Zugriff verweigert</body></html>"},
        {404, "<html><body>Nicht gefunden</body></html>"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.status);
        Remote s;
        const auto id = s.add("Termin");
        ASSERT_EQ(s.pass(), PassEnd::Done);
        auto e = *s.store->event("A/" + id);
        e.id.clear();
        e.uid = "uid-neu";
        e.title = "Neu";
        const auto local = s.store->create_event(e);
        ASSERT_TRUE(local);
        s.rename(id, "Meins");
        ASSERT_TRUE(s.store->set_calendar_visible("A/C1", false));
        s.server.every = failure;
        for (int pass = 1; pass <= 10; ++pass) {
            SCOPED_TRACE(pass);
            ASSERT_EQ(s.pass(), PassEnd::Offline);
            EXPECT_EQ(s.store->status(), persist::kind::Offline);
            EXPECT_EQ(s.queued(), 3u);
            EXPECT_TRUE(s.store->conflicts().empty());
            EXPECT_FALSE(s.store->lock()->calendars().at(0).visible);
        }
        s.server.every.reset();
        ASSERT_EQ(s.pass(), PassEnd::Done);
        EXPECT_EQ(s.store->status(), persist::kind::Connected);
        EXPECT_EQ(s.queued(), 0u);
        EXPECT_EQ(s.server.creates, 1);
        EXPECT_EQ(s.server.event(id)["title"], "Meins");
        EXPECT_EQ(s.server.accounts.at("A").calendars.at(0)["isVisible"], false);
        EXPECT_EQ(s.store->event(*local)->title, "Neu");
    }
}

TEST(CalendarSync, AChangeWhoseServerVersionCannotBeReadStillEndsAsAConflict) {
    Remote s;
    const auto id = s.add("Termin");
    ASSERT_EQ(s.pass(), PassEnd::Done);
    s.rename(id, "Meins");
    {
        std::lock_guard lock(s.server.mutex);
        s.server.get_refusals[id] = forbidden;
    }
    for (int pass = 1; pass <= 3; ++pass)
        ASSERT_EQ(s.pass(), PassEnd::Done);
    // The last version known of the server stands for it.
    EXPECT_THAT(s.store->conflicts(), ElementsAre(cache::ConflictItem{"A/" + id, "Meins"}));
    EXPECT_EQ(s.store->lock()->conflict_map().at("A/" + id).server->at("title"), "Termin");
    EXPECT_THAT(s.lines, ::testing::Contains(::testing::HasSubstr("nicht lesbar")));
    EXPECT_THAT(s.lines, ::testing::Contains(::testing::HasSubstr("3-mal")));
}

TEST(CalendarSync, ACreateWhoseAnswerCouldNotBeReadShowsOnce) {
    Remote s;
    const auto id = s.add("Termin");
    const auto other = s.add("Anderes");
    ASSERT_EQ(s.pass(), PassEnd::Done);
    auto e = *s.store->event("A/" + id);
    e.id.clear();
    e.uid = "uid-neu";
    e.title = "Neu";
    const auto local = s.store->create_event(e);
    ASSERT_TRUE(local);
    s.server.garble_after_set = true;
    s.server.change_elsewhere(other, "Neu am Server");
    const auto copies = [&] {
        std::size_t n = 0;
        for (const auto& [key, entry] : s.store->lock()->events())
            n += entry.event.uid == "uid-neu";
        return n;
    };
    ASSERT_EQ(s.pass(), PassEnd::Done);
    EXPECT_EQ(s.server.creates, 1);
    EXPECT_EQ(copies(), 1u);
    EXPECT_EQ(s.store->event("A/" + other)->title, "Neu am Server");
    ASSERT_EQ(s.pass(), PassEnd::Done);
    EXPECT_EQ(s.server.creates, 1);
    EXPECT_EQ(s.queued(), 0u);
    EXPECT_EQ(copies(), 1u);
    EXPECT_EQ(s.store->event(*local)->title, "Neu");
}

TEST(CalendarSync, EditsMadeWhileTheFileCannotBeReadReachItOnceItOpens) {
    samples::TempDir dir;
    const auto path = dir.path / "kalender.sqlite";
    Remote s;
    std::vector<std::string> ids;
    for (const char* title : {"Eins", "Zwei", "Drei"})
        ids.push_back(s.add(title));
    sync::LoopOptions options;
    options.path = path;
    options.start.expected_address = "anna@example.org";
    options.start.store.busy_timeout = std::chrono::milliseconds(50);
    options.wait = std::chrono::minutes(10);
    // An earlier run's file, with the events as they were.
    persist::start(s.store, path, options.start);
    ASSERT_EQ(s.pass(), PassEnd::Done);
    s.store->shutdown();
    s.store = std::make_shared<persist::CalendarStore>(
        cache::CalendarCache({"", "anna@example.org"}, samples::zone("Europe/Berlin")));

    auto locker = std::make_optional(ostrel_store::sqlite::Connection::open(path));
    ASSERT_TRUE(*locker);
    ASSERT_TRUE((*locker)->exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"));

    std::mutex lock;
    int unread = 0;
    s.store->set_log([&](const std::string& line) {
        const std::lock_guard guard(lock);
        unread += line.find("Datei nicht") != std::string::npos;
    });
    const auto attempts = [&] {
        const std::lock_guard guard(lock);
        return unread;
    };
    auto loop = std::make_unique<sync::SyncLoop>(s.store, s.client, options);
    ASSERT_TRUE(test_support::eventually([&] { return loop->passes() >= 1; }));
    EXPECT_EQ(attempts(), 1);
    {
        // Out of reach from now on: the edits stay queued.
        std::lock_guard hold(s.server.mutex);
        s.server.statuses.assign(10'000, 503);
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
        s.rename(ids[i], ("Offline " + std::to_string(i)).c_str());
    // The edits ask for a pass, which tries the file again first; the same failure is not
    // logged again.
    ASSERT_TRUE(test_support::eventually([&] { return loop->passes() >= 2; }));
    EXPECT_EQ(attempts(), 1);
    EXPECT_FALSE(s.store->writer());
    locker.reset(); // readable again
    s.store->signal().request();
    ASSERT_TRUE(test_support::eventually([&] { return s.store->writer() != nullptr; }));
    loop.reset();

    cache::CalendarCache c({"", "anna@example.org"}, samples::zone("Europe/Berlin"));
    auto restarted = std::make_shared<persist::CalendarStore>(std::move(c));
    ASSERT_TRUE(persist::start(restarted, path, options.start));
    EXPECT_EQ(restarted->lock()->queue().size(), 3u);
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(restarted->event("A/" + ids[i])->title, "Offline " + std::to_string(i));
    restarted->shutdown();
}

} // namespace
