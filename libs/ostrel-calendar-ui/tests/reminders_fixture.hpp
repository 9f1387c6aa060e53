// The calendar module over events of the in-process calendar server synced into the real
// calendar store, with a clock the test sets: what the reminder tests and the reminders panel's
// tests run on. "Today" is Wednesday 25 March 2026 in Berlin (UTC+1).
#pragma once

#include "../../ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "occurrences.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_calendar_ui/module.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <set>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace reminders_test {

using namespace calendar_test;
using ostrel_test::FakeCalendarServer;
using Value = FakeCalendarServer::Value;
namespace module = ostrel_calendar_ui::module;
namespace persist = ostrel_jmap_calendar::persist;
namespace sync = ostrel_jmap_calendar::sync;
using module::CalendarModule;

// Stands in for the program's windows: it keeps the requests so that tests can inspect them or
// call their on_done. A test closes a window by putting its id into closed.
struct RecordingOpener final : module::WindowOpener {
    std::vector<module::OpenRequest> opened;
    std::set<WindowId> closed;
    std::optional<WindowId> open(module::OpenRequest request) override {
        opened.push_back(std::move(request));
        // The size after the push serves as the id, so opened[0] has id 1 and opened[1] has id 2.
        return opened.size();
    }
    // Any id not listed in closed counts as existing, including one that was not handed out.
    bool exists(WindowId window) override { return !closed.contains(window); }
    void activate(WindowId) override {}
};

// An event of calendar C1 with a reminder `alert` minutes before its start ("-PT15M").
inline Value event_json(const char* title, const char* start, const char* duration,
                        const char* alert, bool cancelled = false, const char* location = nullptr) {
    Value e = Value::parse(R"({"@type": "Event"})");
    e["title"] = title;
    // Derived from the title, so two events with the same title would share a uid; tests give
    // their events different titles.
    e["uid"] = std::string("uid-") + title;
    e["start"] = start;
    e["duration"] = duration;
    e["timeZone"] = "Europe/Berlin";
    // C1 is the calendar that World's constructor sets up in account A.
    e["calendarIds"] = {{"C1", true}};
    // Null leaves the alerts out altogether, whereas "PT0S" is a reminder at the start itself.
    if (alert)
        e["alerts"] = {
            {"a1",
             {{"@type", "Alert"}, {"trigger", {{"@type", "OffsetTrigger"}, {"offset", alert}}}}}};
    if (cancelled)
        e["status"] = "cancelled";
    if (location)
        e["locations"] = {{"l1", {{"@type", "Location"}, {"name", location}}}};
    return e;
}

// Usual order: add events, pass() to sync them into the store, start() to create the module, then
// at_time() to move the clock and tick. start() may be called again on the same world to play a
// restart.
struct World {
    // Headless unless the test runs in an application of its own.
    std::unique_ptr<ui_kit::App> own_app;
    // Not owned: it points to own_app or to the application already running.
    ui_kit::App* app = nullptr;
    FakeCalendarServer server;
    std::shared_ptr<persist::CalendarStore> store;
    std::shared_ptr<ostrel_jmap::client::Client> client;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    // The module's clock reads this member through a callback that captures the world, so the
    // world must outlive the module.
    model::time::Instant now;
    std::optional<ui_kit::Handle<CalendarModule>> module;
    std::vector<module::ReminderNotices> announced;
    std::vector<std::string> errors;
    std::vector<ui_kit::Subscription> subscriptions;

    explicit World(bool headless = true, const char* language = "de") {
        if (headless)
            own_app = ui_kit::App::for_tests();
        app = headless ? own_app.get() : &ui_kit::App::current();
        ostrel_calendar_ui::texts::register_resources();
        // EXPECT because GoogleTest's fatal assertions return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(ostrel_i18n::set_language(language));
        server.accounts["A"].calendars = {
            Value{{"id", "C1"}, {"name", "Eigen"}, {"myRights", {{"mayWriteAll", true}}}}};
        client = server.client();
        store = fresh_store();
        // 9:00 lies before the 9:45 trigger that most tests use, so their reminders begin as not
        // yet due.
        set_now(25, 9, 0);
    }
    ~World() {
        // Subscriptions go first because their callbacks write into this world, then the module
        // that uses the store, and the store is shut down last.
        subscriptions.clear();
        module.reset();
        store->shutdown();
    }

    // An empty store for the same account. Static, so that a test can swap it in and read
    // everything again from the server.
    static std::shared_ptr<persist::CalendarStore> fresh_store() {
        ostrel_jmap_calendar::cache::CalendarCache cache({"", "anna@example.org"},
                                                         zone("Europe/Berlin"));
        return std::make_shared<persist::CalendarStore>(std::move(cache));
    }
    // Takes Berlin wall time: 10:00 on 25 March becomes 09:00 UTC. It moves the clock alone;
    // reminders are recomputed by a tick or another change.
    void set_now(int day_of_march, int hour, int minute) {
        now = *model::time::to_timestamp(at(2026, 3, day_of_march, hour, minute),
                                         zone("Europe/Berlin"));
    }
    std::string add(Value e) { return server.add_event(e); }
    // Carries changes both ways, server events into the store and local acknowledgements up to the
    // server. A module that is already running is told separately through on_source_changed.
    void pass() { ASSERT_EQ(sync::run_pass(*store, *client), sync::PassEnd::Done); }

    // A module over the store as it is, like the program's start.
    const CalendarModule& start() {
        // Drops the subscriptions to a former module before that module is replaced.
        subscriptions.clear();
        ostrel_calendar_ui::WeekConfig week;
        week.display_zone = zone("Europe/Berlin");
        module = CalendarModule::create(*app, store, week, day(2026, 3, 25), opener,
                                        [this] { return now; });
        // Both lists keep growing across ticks and restarts, so a test that counts from a certain
        // point clears them first.
        subscriptions.push_back(ui_kit::subscribe<module::ReminderNotices>(
            *module, [this](const module::ReminderNotices& e) { announced.push_back(e); }));
        subscriptions.push_back(ui_kit::subscribe<module::ErrorNotice>(
            *module, [this](const module::ErrorNotice& e) { errors.push_back(e.text); }));
        return state();
    }
    const CalendarModule& state() { return module->read(); }
    template <class F> void act(F fn) {
        module->update([&](CalendarModule& m, CalendarModule::Ctx& ctx) { fn(m, ctx); });
    }
    // The clock moved to that minute and the module's minute tick run.
    void at_time(int day_of_march, int hour, int minute) {
        // The clock is set before the tick because the tick reads it.
        set_now(day_of_march, hour, minute);
        act([](CalendarModule& m, auto& ctx) { m.tick(ctx); });
    }
    // Keeps the module's order, so tests can compare the sequence as well as the content.
    std::vector<std::string> due_titles() {
        std::vector<std::string> out;
        for (const auto& r : state().due())
            out.push_back(r.title);
        return out;
    }
    // Works while the reminder is due, so take the key before snoozing, dismissing or opening.
    // With equal titles the first match wins.
    std::string key_of(const std::string& title) {
        for (const auto& r : state().due())
            if (r.title == title)
                return module::reminder_key(r);
        // ADD_FAILURE because this function returns a value, which a fatal assertion does not
        // allow.
        ADD_FAILURE() << title << " is not due";
        return {};
    }
};

} // namespace reminders_test
