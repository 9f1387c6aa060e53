// The calendar's reminders on a virtual clock over the real calendar store: when an occurrence
// is due, what the announcement carries, snoozing, dismissing with the acknowledgement reaching
// the server and holding after a restart, opening, and the recomputation after changes.
#include "reminders_fixture.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace reminders_test;
using Strings = std::vector<std::string>;

Strings titles(const module::ReminderNotices& e) {
    Strings out;
    for (const auto& n : e.notices)
        out.push_back(n.title);
    return out;
}

// A reminder is due from its trigger up to, but not including, the end of the event. For
// "Besprechung" that is 9:45 to 11:00, so it is still due at 10:59 and gone at 11:00.
TEST(CalendarReminders, DueFromTheTriggerUntilTheEndAnnouncedOnceAndNeverWhenCancelled) {
    World w;
    w.add(event_json("Besprechung", "2026-03-25T10:00:00", "PT1H", "-PT15M"));
    // Same times as "Besprechung" but cancelled, so it must appear in none of the rows.
    w.add(event_json("Abgesagt", "2026-03-25T10:00:00", "PT1H", "-PT15M", true));
    // Began yesterday evening, runs until noon.
    w.add(event_json("Nacht", "2026-03-24T22:00:00", "PT14H", "-PT15M"));
    // Trigger, start and end coincide. It is still due in that one minute, 10:00, and gone at
    // 10:01.
    w.add(event_json("Kurz", "2026-03-26T10:00:00", "PT0S", "PT0S"));
    // Without an alert there is no trigger, so the event is absent from the rows too.
    w.add(event_json("Ohne", "2026-03-25T10:00:00", "PT1H", nullptr));
    w.pass();
    w.start();
    struct Row {
        int day, hour, minute;
        Strings due;
        Strings announced; // newly, at this minute
    };
    // The rows run in order on one world, so what is newly announced depends on the rows before.
    // "Nacht", which began the evening before, is listed ahead of "Besprechung".
    const Row rows[] = {
        {25, 9, 44, {"Nacht"}, {"Nacht"}},
        {25, 9, 45, {"Nacht", "Besprechung"}, {"Besprechung"}},
        {25, 10, 59, {"Nacht", "Besprechung"}, {}},
        {25, 11, 0, {"Nacht"}, {}},
        {25, 12, 0, {}, {}},
        {26, 9, 59, {}, {}},
        {26, 10, 0, {"Kurz"}, {"Kurz"}},
        {26, 10, 1, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(fmt::format("{:02}. {:02}:{:02}", row.day, row.hour, row.minute));
        // Leaves just this minute's announcements to compare.
        w.announced.clear();
        w.at_time(row.day, row.hour, row.minute);
        EXPECT_EQ(w.due_titles(), row.due);
        // When nothing is new, no announcement is sent at all, not one with an empty list.
        if (row.announced.empty()) {
            EXPECT_TRUE(w.announced.empty());
        } else {
            ASSERT_EQ(w.announced.size(), 1u);
            EXPECT_EQ(titles(w.announced[0]), row.announced);
        }
    }
}

TEST(CalendarReminders, TheFirstLoopTurnAndTheMinuteTickAnnounceWithKeyWhenLocationCalendarAndInstant) {
    World w;
    w.add(event_json("Besprechung", "2026-03-25T10:00:00", "PT1H", "-PT15M", false, "Raum 1"));
    w.pass();
    // Set before start() so that the reminder is already five minutes past its trigger when the
    // module is created.
    w.set_now(25, 9, 50);
    w.start();
    // Creating the module computes nothing yet. An announcement made at that point would come
    // before anyone could subscribe.
    EXPECT_TRUE(w.state().due().empty());
    // Due at start: announced at the main loop's first turn, after the subscriber is there.
    w.app->manual().advance(std::chrono::milliseconds(0));
    ASSERT_EQ(w.state().due().size(), 1u);
    ASSERT_EQ(w.announced.size(), 1u);
    // This advances the application's timers, not the world's clock, which stays at 9:50. The
    // reminder must not be announced a second time.
    w.app->manual().advance(std::chrono::seconds(20));
    ASSERT_EQ(w.announced.size(), 1u);
    ASSERT_EQ(w.announced[0].notices.size(), 1u);
    const auto& notice = w.announced[0].notices[0];
    const std::string id = w.state().due()[0].event_id;
    // The key joins the event id and the occurrence's local date and time, which tells occurrences
    // of one series apart.
    EXPECT_EQ(notice.key, id + "@2026-03-25T10:00:00");
    EXPECT_EQ(notice.title, "Besprechung");
    EXPECT_EQ(notice.when, "Mi., 25. März, 10:00–11:00");
    EXPECT_EQ(notice.location, "Raum 1");
    EXPECT_EQ(notice.calendar, "Eigen");
    // start is Berlin wall time, while instant below is the same moment as an absolute time.
    EXPECT_EQ(notice.start, at(2026, 3, 25, 10, 0));
    // 09:00 UTC.
    EXPECT_EQ(notice.instant, (model::time::Instant{1774429200, 0}));
}

TEST(CalendarReminders, KeysNameTheRecurrenceIdWithSecondsAndFractionsOnlyWhenThere) {
    struct Row {
        CivilDateTime occurrence;
        const char* key;
    };
    CivilDateTime with_seconds = at(2025, 3, 4, 9, 30);
    with_seconds.second = 7;
    CivilDateTime with_fraction = at(2025, 3, 4, 9, 30);
    // 250,000,000 nanoseconds are a quarter of a second and show as ".25", with the trailing zeros
    // dropped. The first row shows that seconds are written even when they are zero.
    with_fraction.nanosecond = 250'000'000;
    const Row rows[] = {
        {at(2025, 3, 4, 9, 30), "A/e1@2025-03-04T09:30:00"},
        {with_seconds, "A/e1@2025-03-04T09:30:07"},
        {with_fraction, "A/e1@2025-03-04T09:30:00.25"},
    };
    for (const auto& row : rows) {
        // The key is built from the event id and the occurrence alone, so neither a world nor a
        // module is needed.
        model::reminders::Reminder r;
        r.event_id = "A/e1";
        r.occurrence = row.occurrence;
        EXPECT_EQ(module::reminder_key(r), row.key);
    }
}

TEST(CalendarReminders, SnoozedFiveMinutesItComesBackAndIsAnnouncedAgain) {
    World w;
    w.add(event_json("Besprechung", "2026-03-25T10:00:00", "PT1H", "-PT15M"));
    w.pass();
    w.start();
    w.at_time(25, 9, 50);
    ASSERT_EQ(w.announced.size(), 1u);
    // Kept in a variable because key_of fails once the reminder is no longer due.
    const std::string key = w.key_of("Besprechung");
    // Snoozed at 9:50 for five minutes, it is due again at 9:55, still before the event ends at
    // 11:00.
    w.act([&](CalendarModule& m, auto& ctx) { m.snooze_reminder(key, 5, ctx); });
    EXPECT_TRUE(w.state().due().empty());
    // A key that is not due changes nothing.
    w.act([&](CalendarModule& m, auto& ctx) { m.snooze_reminder(key, 60, ctx); });
    w.at_time(25, 9, 54);
    EXPECT_TRUE(w.state().due().empty());
    EXPECT_EQ(w.announced.size(), 1u);
    // Had the second call with 60 minutes taken effect, the reminder would stay away until 10:50.
    w.at_time(25, 9, 55);
    EXPECT_EQ(w.due_titles(), Strings{"Besprechung"});
    ASSERT_EQ(w.announced.size(), 2u);
    EXPECT_EQ(titles(w.announced[1]), Strings{"Besprechung"});
    // Back from the snooze it is announced once, and the following tick adds nothing.
    w.at_time(25, 9, 56);
    EXPECT_EQ(w.announced.size(), 2u);
}

TEST(CalendarReminders, DismissedItIsAcknowledgedOnTheServerAndStaysAwayAfterARestart) {
    World w;
    // This is the id in the server's own event table, used below to look at the stored alert. The
    // module is addressed by the reminder's key instead.
    const std::string server_id =
        w.add(event_json("Besprechung", "2026-03-25T10:00:00", "PT1H", "-PT15M"));
    w.add(event_json("Zweite", "2026-03-25T10:00:00", "PT30M", "-PT15M"));
    w.pass();
    w.start();
    w.at_time(25, 9, 50);
    ASSERT_EQ(w.due_titles(), (Strings{"Besprechung", "Zweite"}));
    const std::string key = w.key_of("Besprechung");
    w.act([&](CalendarModule& m, auto& ctx) { m.dismiss_reminder(key, ctx); });
    EXPECT_EQ(w.due_titles(), Strings{"Zweite"});
    // Dismissing changes the local store first; this second pass takes the acknowledgement to the
    // server.
    w.pass();
    {
        // The block gives the server's mutex back before a later pass talks to the server again.
        const std::lock_guard lock(w.server.mutex);
        const auto& alert = w.server.accounts["A"].events.at(server_id)["alerts"]["a1"];
        ASSERT_TRUE(alert.contains("acknowledged"));
        // The moment of the dismissal in UTC: 9:50 in Berlin is 08:50Z.
        EXPECT_EQ(alert["acknowledged"], "2026-03-25T08:50:00Z");
    }
    // The event runs until 11:00, so without the acknowledgement this tick would make the reminder
    // due again.
    w.at_time(25, 9, 51);
    EXPECT_EQ(w.due_titles(), Strings{"Zweite"});

    // A new start with a store read afresh from the server.
    w.store->shutdown();
    // The new store starts empty, so the dismissal can be known after the restart solely through
    // what the server returns.
    w.store = World::fresh_store();
    w.pass();
    // The new module has announced nothing yet, so "Zweite" is announced again; clearing makes
    // that the one entry.
    w.announced.clear();
    w.start();
    w.at_time(25, 9, 52);
    EXPECT_EQ(w.due_titles(), Strings{"Zweite"});
    ASSERT_EQ(w.announced.size(), 1u);
    EXPECT_EQ(titles(w.announced[0]), Strings{"Zweite"});
}

TEST(CalendarReminders, OpeningDismissesWhatIsDueAndOpensEvenWhenNotDue) {
    World w;
    w.add(event_json("Besprechung", "2026-03-25T10:00:00", "PT1H", "-PT15M"));
    w.pass();
    w.start();
    w.at_time(25, 9, 50);
    const std::string key = w.key_of("Besprechung");
    // Key and id are both read here, because opening removes the reminder from the due list.
    const std::string id = w.state().due()[0].event_id;
    w.act([&](CalendarModule& m, auto& ctx) { m.open_reminder(key, ctx); });
    EXPECT_TRUE(w.state().due().empty());
    ASSERT_EQ(w.opener->opened.size(), 1u);
    ASSERT_TRUE(w.opener->opened[0].event);
    EXPECT_EQ(w.opener->opened[0].event->id, id);
    EXPECT_TRUE(w.store->event(id)->alert_acknowledged);
    // No longer due, its window closed: it opens all the same.
    w.opener->closed.insert(1);
    // The id 1 marked as closed is the one the opener returned for the first window. The key is
    // enough to find the event again, although its reminder was dismissed.
    w.act([&](CalendarModule& m, auto& ctx) { m.open_reminder(key, ctx); });
    ASSERT_EQ(w.opener->opened.size(), 2u);
    EXPECT_EQ(w.opener->opened[1].event->id, id);
    EXPECT_TRUE(w.errors.empty());
    // This key names an event the store does not have, so the user gets an error notice, in German
    // as the world's default language.
    w.act(
        [](CalendarModule& m, auto& ctx) { m.open_reminder("A/fehlt@2026-03-25T10:00:00", ctx); });
    EXPECT_EQ(w.errors, Strings{"Den Termin gibt es nicht mehr."});
}

// The clock stays at 9:50 and no further tick runs, so each change in the due list below comes
// from the action itself.
TEST(CalendarReminders, ChangesThroughTheModuleTheSourceOrAWindowRecomputeAtOnce) {
    World w;
    w.add(event_json("Besprechung", "2026-03-25T10:00:00", "PT1H", "-PT15M"));
    w.add(event_json("Zweite", "2026-03-25T10:00:00", "PT30M", "-PT15M"));
    w.pass();
    w.start();
    w.at_time(25, 9, 50);
    ASSERT_EQ(w.due_titles(), (Strings{"Besprechung", "Zweite"}));

    // A delete through the module.
    const std::string first = w.state().due()[0].event_id;
    w.act([&](CalendarModule& m, auto& ctx) { m.delete_event(first, ctx); });
    EXPECT_EQ(w.due_titles(), Strings{"Zweite"});

    // An appointment window the module opened deletes and completes.
    const std::string second = w.state().due()[0].event_id;
    w.act([&](CalendarModule& m, auto& ctx) { m.open_event(second, ctx); });
    ASSERT_EQ(w.opener->opened.size(), 1u);
    // Deletes directly in the store, past the module, so the module still lists the reminder until
    // the window reports completion through on_done.
    ASSERT_TRUE(w.store->delete_event(second));
    EXPECT_EQ(w.due_titles(), Strings{"Zweite"});
    w.opener->opened[0].on_done();
    EXPECT_TRUE(w.state().due().empty());

    // New data reported by the source.
    w.add(event_json("Neu", "2026-03-25T10:00:00", "PT1H", "-PT30M"));
    w.pass();
    w.announced.clear();
    w.act([](CalendarModule& m, auto& ctx) { m.on_source_changed(ctx); });
    EXPECT_EQ(w.due_titles(), Strings{"Neu"});
    ASSERT_EQ(w.announced.size(), 1u);

    // Hiding the panel leaves the reminders computed and announced.
    w.add(event_json("Spaet", "2026-03-25T10:30:00", "PT1H", "-PT45M"));
    w.pass();
    w.announced.clear();
    // The panel is hidden before the change is reported, so the recomputation runs with it already
    // off.
    w.act([](CalendarModule& m, auto& ctx) {
        m.set_show_reminders(false, ctx);
        m.on_source_changed(ctx);
    });
    EXPECT_FALSE(w.state().show_reminders());
    EXPECT_EQ(w.due_titles(), (Strings{"Neu", "Spaet"}));
    ASSERT_EQ(w.announced.size(), 1u);
    // "Neu" was announced earlier and is still due, so the new announcement holds just "Spaet".
    EXPECT_EQ(titles(w.announced[0]), Strings{"Spaet"});
}

} // namespace
