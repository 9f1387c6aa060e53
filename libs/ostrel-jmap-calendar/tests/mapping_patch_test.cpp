#include "ostrel_jmap/client/json_equal.hpp"
#include "ostrel_jmap_calendar/mapping.hpp"
#include "samples.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>

namespace {

using namespace ostrel_jmap_calendar::mapping;
using samples::at;
using samples::json;
using samples::keys;
using samples::meeting;
using samples::user;
using ::testing::ElementsAre;
namespace event = ostrel_calendar_model::event;
namespace recurrence = ostrel_calendar_model::recurrence;
namespace time = ostrel_calendar_model::time;

// The event as the server would hold it after creating it.
Json server_object(const event::Event& e) {
    Json object = create_object(e, user());
    object["id"] = "ev1";
    object["uid"] = e.uid;
    return object;
}

event::Event weekly_with_overrides() {
    auto e = meeting();
    e.recurrence = recurrence::RecurrenceRule{
        recurrence::RecurrenceEnd::never(), 1, recurrence::Frequency::Weekly, 0, {}};
    recurrence::RecurrenceOverride renamed;
    renamed.recurrence_id = at(2025, 3, 14, 9);
    renamed.start = at(2025, 3, 14, 9);
    renamed.end = at(2025, 3, 14, 10);
    renamed.title = "Sondertermin";
    e.overrides = {renamed};
    return e;
}

TEST(UpdatePatch, OnlyChangedMembers) {
    const auto before = meeting();
    auto after = before;
    after.title = "Neu";
    EXPECT_EQ(update_patch(before, after, server_object(before), user()),
              json(R"({"title": "Neu"})"));

    auto tagged = before;
    tagged.keywords = {"rot"};
    tagged.location = "Raum";
    EXPECT_EQ(update_patch(tagged, before, server_object(tagged), user()),
              json(R"({"keywords": null, "locations": null})"));

    auto html = before;
    html.description = "Text";
    html.description_html = "Text";
    auto plain = before;
    plain.description = "Text";
    EXPECT_EQ(update_patch(html, plain, server_object(html), user()), Json::object());

    EXPECT_EQ(update_patch(before, before, server_object(before), user()), Json::object());
}

TEST(UpdatePatch, AwayComesBackAsAwayAndBusyTakesTheMarkAway) {
    const auto berlin = samples::zone("Europe/Berlin");
    auto away = meeting();
    away.show_as = event::ShowAs::Away;
    const Json created = server_object(away);
    EXPECT_EQ(created["freeBusyStatus"], "busy");
    EXPECT_EQ(created["status"], "confirmed");
    EXPECT_EQ(event_from_json(created, "a1", berlin)->show_as, event::ShowAs::Away);

    auto busy = away;
    busy.show_as = event::ShowAs::Busy;
    const Json to_busy = update_patch(away, busy, created, user());
    EXPECT_EQ(to_busy, json(R"({"velkmail.example:showAs": null})"));
    Json stored = created;
    apply_patch(stored, to_busy);
    EXPECT_EQ(event_from_json(stored, "a1", berlin)->show_as, event::ShowAs::Busy);
    const Json back = update_patch(busy, away, stored, user());
    EXPECT_EQ(back, json(R"({"velkmail.example:showAs": "away"})"));
    // A busy event of a server that never saw the mark writes nothing of it.
    EXPECT_FALSE(server_object(busy).contains(std::string(SHOW_AS_PROPERTY)));
}

TEST(UpdatePatch, RecurrenceRuleRemovedAndSeriesMoved) {
    const auto series = weekly_with_overrides();
    auto single = series;
    single.recurrence.reset();
    single.overrides.clear();
    EXPECT_EQ(update_patch(series, single, server_object(series), user()),
              json(R"({"recurrenceRules": null, "recurrenceOverrides": null})"));

    // Moving the series sends every override again, also the unchanged one.
    auto moved = series;
    moved.start = at(2025, 3, 7, 10);
    moved.end = at(2025, 3, 7, 11);
    const Json patch = update_patch(series, moved, server_object(series), user());
    EXPECT_THAT(keys(patch), ElementsAre("start", "recurrenceOverrides/2025-03-14T09:00:00"));
    EXPECT_EQ(patch["recurrenceOverrides/2025-03-14T09:00:00"],
              json(R"({"title": "Sondertermin"})"));
}

TEST(UpdatePatch, OverridesAsPathsOrWholeObject) {
    auto series = weekly_with_overrides();
    series.overrides.clear();
    auto excluded = series;
    recurrence::RecurrenceOverride gone;
    gone.recurrence_id = at(2025, 3, 21, 9);
    gone.excluded = true;
    excluded.overrides = {gone};

    // The stored object has no "recurrenceOverrides": the whole object is sent.
    EXPECT_EQ(update_patch(series, excluded, server_object(series), user()),
              json(R"({"recurrenceOverrides": {"2025-03-21T09:00:00": {"excluded": true}}})"));
    // The stored object has one: paths.
    Json base = server_object(series);
    base["recurrenceOverrides"] = Json::object();
    EXPECT_EQ(update_patch(series, excluded, base, user()),
              json(R"({"recurrenceOverrides/2025-03-21T09:00:00": {"excluded": true}})"));
    // Restoring the occurrence removes the entry.
    EXPECT_EQ(update_patch(excluded, series, base, user()),
              json(R"({"recurrenceOverrides/2025-03-21T09:00:00": null})"));
}

TEST(OverrideObject, KeepsForeignMembersAndRemovesByMovingTheLast) {
    auto series = weekly_with_overrides();
    const Json base = json(R"({"recurrenceOverrides": {"2025-03-14T09:00:00": {
        "start": "2025-03-14T11:00:00", "locations/1/name": "Alt", "title": "Alt",
        "x-note": "bleibt", "duration": "PT3H", "x-last": 1}}})");
    recurrence::RecurrenceOverride o;
    o.recurrence_id = at(2025, 3, 14, 9);
    o.start = at(2025, 3, 14, 9);
    o.end = at(2025, 3, 14, 10);
    const Json out = write_recurrence_overrides(series, o, base);
    EXPECT_EQ(out, json(R"({"x-last": 1, "x-note": "bleibt"})"));
    EXPECT_THAT(keys(out), ElementsAre("x-last", "x-note"));

    o.location = "";
    o.end = at(2025, 3, 14, 9, 45);
    EXPECT_EQ(write_recurrence_overrides(series, o, std::nullopt),
              json(R"({"duration": "PT45M", "locations": null})"));
}

TEST(ApplyPatch, PathsCreateObjectsAndStopAtValues) {
    Json object =
        json(R"({"participants": {"p2": {"name": "B", "participationStatus": "needs-action"}},
                           "locations": null, "a": 1, "b": 2, "c": 3})");
    apply_patch(object, json(R"({"participants/p2/participationStatus": "accepted",
                                 "alerts/1/acknowledged": "2025-03-07T08:00:00Z",
                                 "locations/1/name": "X", "a": null})"));
    EXPECT_EQ(object["participants"],
              json(R"({"p2": {"name": "B", "participationStatus": "accepted"}})"));
    EXPECT_EQ(object["alerts"], json(R"({"1": {"acknowledged": "2025-03-07T08:00:00Z"}})"));
    EXPECT_TRUE(object["locations"].is_null());
    // The last member took the removed one's place.
    EXPECT_THAT(keys(object), ElementsAre("participants", "locations", "alerts", "b", "c"));
}

TEST(ParticipantKey, MatchesTheCalendarAddressIgnoringCase) {
    const Json object = json(R"({"participants": {"o": {"email": "x@example.org"},
        "me": {"calendarAddress": "MAILTO:Anna@EXAMPLE.org"}}})");
    EXPECT_EQ(participant_key(object, "anna@example.org"), "me");
    EXPECT_EQ(participant_key(object, "nobody@example.org"), std::nullopt);
}

// Applying the patch of A→B to the server's object of A reads back as B, over random edits.
TEST(UpdatePatch, AppliedToTheStoredObjectGivesTheEditedEvent) {
    std::mt19937 random(7);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto berlin = samples::zone("Europe/Berlin");
    for (int round = 0; round < 300; ++round) {
        auto original = weekly_with_overrides();
        if (pick(2))
            original.participants = {
                {"", "bob@example.org", false, event::ParticipationStatus::NeedsAction}};
        const Json stored = server_object(original);
        const auto a = event_from_json(stored, "a1", berlin);
        ASSERT_TRUE(a);
        auto b = *a;
        for (int edits = 1 + pick(4); edits > 0; --edits) {
            switch (pick(10)) {
            case 0:
                b.title = "T" + std::to_string(pick(100));
                break;
            case 1:
                b.location = pick(2) ? "" : "Raum " + std::to_string(pick(9));
                break;
            case 2: {
                const int shift = 15 * (pick(9) - 4);
                b.start = time::add_minutes(b.start, shift);
                b.end = time::add_minutes(b.end, shift + 30 * pick(3));
                break;
            }
            case 3:
                b.keywords = pick(2) ? std::vector<std::string>{}
                                     : std::vector<std::string>{"k" + std::to_string(pick(3))};
                break;
            case 4:
                b.alert_minutes =
                    pick(2) ? std::nullopt : std::optional<std::uint32_t>(5u * pick(10));
                break;
            case 5:
                b.show_as = static_cast<event::ShowAs>(pick(4));
                break;
            case 6:
                b.privacy = static_cast<event::Privacy>(pick(3));
                break;
            case 7: {
                recurrence::RecurrenceOverride o;
                o.recurrence_id = time::add_minutes(a->start, 7 * 1440 * (1 + pick(4)));
                o.excluded = pick(2);
                o.start = time::add_minutes(o.recurrence_id, o.excluded ? 0 : 60 * pick(2));
                o.end = o.excluded ? o.start : time::add_minutes(o.start, 30 * (1 + pick(3)));
                // An override that changes nothing the reader sees leaves no trace.
                if (!o.excluded)
                    o.title = "O" + std::to_string(pick(5));
                if (o.excluded) {
                    o.start = o.recurrence_id;
                    o.end = o.recurrence_id;
                }
                b.set_override(o.recurrence_id, o);
                break;
            }
            case 8:
                if (!b.overrides.empty())
                    b.overrides.erase(b.overrides.begin());
                break;
            case 9:
                // A first attendee makes the user the organizer of the meeting.
                if (!b.organizer)
                    b.organizer = user();
                b.participants.push_back({"Neu", "neu" + std::to_string(pick(3)) + "@example.org",
                                          pick(2) == 1,
                                          static_cast<event::ParticipationStatus>(pick(4))});
                std::stable_sort(
                    b.participants.begin(), b.participants.end(),
                    [](const auto& x, const auto& y) { return x.address < y.address; });
                b.participants.erase(std::unique(b.participants.begin(), b.participants.end(),
                                                 [](const auto& x, const auto& y) {
                                                     return x.address == y.address;
                                                 }),
                                     b.participants.end());
                break;
            }
        }
        Json patched = stored;
        apply_patch(patched, update_patch(*a, b, stored, user()));
        const auto read_back = event_from_json(patched, "a1", berlin);
        ASSERT_TRUE(read_back);
        EXPECT_EQ(*read_back, b) << "round " << round << "\npatch "
                                 << update_patch(*a, b, stored, user()).dump() << "\n"
                                 << patched.dump(1);
    }
}

} // namespace
