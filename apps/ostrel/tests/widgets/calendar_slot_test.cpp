// The calendar slot of the shell: the week, clock and working time the module gets from the
// formats and settings, today in the display zone, the calendar page over the calendar proxy
// (inside the source host's view when there is one) with its Home tab's groups only while the
// source is ready, the shell's focus call reaching the page, and the hub's reminder hooks.
#include "event_loop.hpp"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/shell/calendar_slot.hpp>
#include <ostrel/shell/module_sources.hpp>
#include <ostrel/sources/calendar/proxy.hpp>
#include <ostrel/sources/local_zone.hpp>
#include <ostrel_calendar_ui/views.hpp>
#include <string>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::shell {
namespace {

namespace kit = ui_kit::widgets;
namespace cm = ostrel_calendar_ui::module;
namespace time = ostrel_calendar_model::time;
using calendar_slot::CalendarModule;
using fixtures::settle;

// Checks the calendar_slot functions against a live module, without a server. A Slot builds the
// proxy, the module and two empty maps; install fills the maps, and the tests then read the page,
// its ribbon and its actions back under ModuleKind::Calendar, so install has to run before any
// lookup. Signals and focus changes arrive through the event loop, which is why settle stands
// between an act and its check. The two table tests need no Slot, since week_config and
// local_today are called directly.
std::vector<std::string> ribbon_ids(const ModuleView& view) {
    std::vector<std::string> ids;
    for (const auto& group : view.ribbon(kit::WindowHandle{}))
        for (const auto& command : group)
            ids.push_back(command.id.str());
    return ids;
}

// Builds a store whose formats come from the locale tag alone, then runs the change inside the
// store's own update, so the settings are complete before week_config reads them.
ui_kit::Handle<options::SettingsStore>
settings_of(const char* locale, const std::function<void(options::Settings&)>& change) {
    auto store =
        ui_kit::App::current().make<options::SettingsStore>(options::SettingsStore::load_from(
            std::nullopt, ostrel_i18n::FormatSettings::from_locale_tag(locale)));
    store.update([&](options::SettingsStore& s, options::SettingsStore::Context& ctx) {
        s.update(ctx, change);
    });
    return store;
}

TEST(CalendarSlot, TheWeekFollowsTheFormatsAndTheSettings) {
    struct Case {
        const char* name;
        const char* locale;
        std::function<void(options::Settings&)> change;
        // Compared as a vector, so the order counts: the days are listed from the first day of the
        // week on.
        std::vector<std::uint8_t> work_days;
        std::uint8_t first_weekday;
        // 0 is expected for the German formats, 1 for the US ones and for WeekNumbering::FirstDay.
        std::uint8_t week_number_style;
        bool hour24;
        std::int32_t work_start, work_end;
    };
    const std::vector<Case> cases = {
        {"German formats, nothing set",
         "de-DE",
         [](options::Settings&) {},
         {1, 2, 3, 4, 5},
         1,
         0,
         true,
         480,
         1020},
        {"US formats, nothing set",
         "en-US",
         [](options::Settings&) {},
         {1, 2, 3, 4, 5},
         7,
         1,
         false,
         480,
         1020},
        {"German formats, week, days and working time set",
         "de-DE",
         [](options::Settings& s) {
             // Overrides the 1 that de-DE gives in the first case, while hour24 still follows the
             // formats and stays true.
             s.calendar.first_weekday = 7;
             s.calendar.week_numbering = options::WeekNumbering::FirstDay;
             // Set in ascending order, but with 7 as the first weekday the result must start
             // there: {2, 3, 7} becomes {7, 2, 3}.
             s.mail.work_days = std::vector<std::uint8_t>{2, 3, 7};
             s.mail.work_start = 450;
             s.mail.work_end = 990;
         },
         {7, 2, 3},
         7,
         1,
         true,
         450,
         990},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handle is a temporary that lives until the end of this statement, so week must hold
        // its own values from here on.
        const auto week = calendar_slot::week_config(settings_of(c.locale, c.change));
        EXPECT_EQ(week.work_days, c.work_days);
        EXPECT_EQ(week.first_weekday, c.first_weekday);
        EXPECT_EQ(week.week_number_style, c.week_number_style);
        EXPECT_EQ(week.hour24, c.hour24);
        EXPECT_EQ(week.work_start, c.work_start);
        EXPECT_EQ(week.work_end, c.work_end);
        // The zone is the same in every case: neither the locale nor the changed settings may move
        // it.
        EXPECT_TRUE(week.display_zone == sources::local_zone());
    }
    // Without a settings store: the interface language's week, the default working time.
    const auto plain = calendar_slot::week_config(std::nullopt);
    // Only the working time and the zone are checked, because the weekdays here depend on the
    // interface language of the machine running the test.
    EXPECT_EQ(plain.work_start, 480);
    EXPECT_EQ(plain.work_end, 1020);
    EXPECT_TRUE(plain.display_zone == sources::local_zone());
}

// One instant read in several zones must give different dates. 1798760000 is 84800 seconds past
// midnight UTC, or 23:33:20, so one hour more in Berlin reaches the new year, while New York, five
// hours behind, stays on the 31st. The negative row needs rounding down: -30 divided by 86400
// truncates to day 0, which is 1970-01-01, but must count as day -1.
TEST(CalendarSlot, TodayIsTheDateInTheZone) {
    const auto berlin = *time::TimeZone::named("Europe/Berlin");
    const auto new_york = *time::TimeZone::named("America/New_York");
    struct Case {
        std::int64_t seconds;
        time::TimeZone zone;
        time::Date today;
    };
    const std::vector<Case> cases = {
        {1798760000, time::TimeZone::utc(), {2026, 12, 31}}, // 2026-12-31 23:33:20 UTC
        {1798760000, berlin, {2027, 1, 1}},                  // 00:33 in Berlin
        {1798760000, new_york, {2026, 12, 31}},              // 18:33 in New York
        {1798675200, new_york, {2026, 12, 30}},              // 2026-12-31 00:00 UTC
        {-30, time::TimeZone::utc(), {1969, 12, 31}},        // before the epoch
    };
    for (const Case& c : cases) {
        // The zone name is part of the trace because three rows share the same seconds.
        SCOPED_TRACE(std::to_string(c.seconds) + " " + c.zone.name());
        EXPECT_EQ(calendar_slot::local_today(c.zone, {c.seconds, 0}), c.today);
    }
}

// The member order matters: module is initialised from proxy, so proxy must come first.
// Destruction runs the other way, so the maps filled by install go before the module they were
// made for.
struct Slot {
    std::shared_ptr<sources::calendar::CalendarProxy> proxy =
        std::make_shared<sources::calendar::CalendarProxy>();
    ui_kit::Handle<CalendarModule> module = calendar_slot::create(
        ui_kit::App::current(), proxy, calendar_slot::week_config(std::nullopt));
    ModuleViews views;
    ModuleActionMap actions;
};

// Each block uses its own Slot, so the second install starts from empty maps and a new module.
TEST(CalendarSlot, ThePageAndItsRibbonWithoutAHostAndBehindOne) {
    {
        Slot s;
        // Leaving out the time argument makes local_today use the current time, which must match
        // what the module set for itself on creation.
        EXPECT_EQ(s.module.read().today(), calendar_slot::local_today(sources::local_zone()));
        EXPECT_EQ(s.module.read().view(), ostrel_calendar_ui::ViewKind::Week);
        calendar_slot::install(s.views, s.actions, s.module, std::nullopt);
        const ModuleView& view = s.views.at(ModuleKind::Calendar);
        EXPECT_EQ(view.type_name, "ostrel_calendar_ui::module::CalendarModule");
        const auto ids = ribbon_ids(view);
        EXPECT_FALSE(ids.empty());
        EXPECT_NE(std::find(ids.begin(), ids.end(), "calendar-new-event"), ids.end());
        // Made without a parent, so the unique_ptr is the sole owner; a widget with a Qt parent
        // would be deleted by that parent as well.
        std::unique_ptr<QWidget> page(view.make_widget(nullptr));
        EXPECT_EQ(page->objectName(), "calendar-module");
        // The object name is only a string, so the cast also proves that the page itself, not a
        // wrapper, is returned when there is no host.
        EXPECT_NE(dynamic_cast<ostrel_calendar_ui::views::CalendarView*>(page.get()), nullptr);
        ASSERT_TRUE(s.actions.contains(ModuleKind::Calendar));
        EXPECT_EQ(s.actions.at(ModuleKind::Calendar).place(), std::nullopt);
    }
    {
        Slot s;
        const ModuleHosts hosts = make_module_hosts(ui_kit::App::current());
        calendar_slot::install(s.views, s.actions, s.module, hosts.calendar);
        const ModuleView& view = s.views.at(ModuleKind::Calendar);
        // Signed out: the host's page, and nothing to act on.
        EXPECT_TRUE(ribbon_ids(view).empty());
        std::unique_ptr<QWidget> shown(view.make_widget(nullptr));
        // Behind a host the returned widget is the host's view. The page must still exist as a
        // descendant, which findChild finds at any depth.
        EXPECT_NE(shown->objectName(), "calendar-module");
        EXPECT_NE(shown->findChild<QWidget*>("calendar-module"), nullptr);
    }
}

TEST(CalendarSlot, TheShellsFocusCallGoesIntoThePage) {
    Slot s;
    calendar_slot::install(s.views, s.actions, s.module, std::nullopt);
    // Filled by the builder below, which runs while the window opens; the window's widget tree
    // owns the page, and this pointer only observes it.
    QWidget* page = nullptr;
    kit::WindowHandle window = kit::open_window({"velkMail", 1200, 700}, [&](kit::Root&) {
        page = s.views.at(ModuleKind::Calendar).make_widget(nullptr);
        return page;
    });
    QApplication::setActiveWindow(window.window());
    // Qt gives keyboard focus only within the active window, so without this wait the checks below
    // could see no focus widget at all.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    settle();
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    // Establishes that the page does not hold the focus yet, or the check after the call would
    // prove nothing. isAncestorOf returns false for null, so having no focus widget passes.
    ASSERT_FALSE(page->isAncestorOf(QApplication::focusWidget()));
    s.actions.at(ModuleKind::Calendar).focus(window);
    settle();
    // A widget is not its own ancestor, so the focus must have landed on a child inside the page,
    // not on the page itself.
    EXPECT_TRUE(page->isAncestorOf(QApplication::focusWidget()));
    // Closed and settled here so that the window's remaining events run while the Slot behind the
    // page still exists.
    window.window()->close();
    settle();
}

// The hooks and the subscription are declared outside the inner block so that they outlive the
// module. The vector comes before the subscription because the callback writes to it by reference
// and must not outlast it.
TEST(CalendarSlot, TheReminderHooksReachTheModuleWhileItLives) {
    std::vector<std::vector<sources::calendar::DueReminder>> told;
    main::ReminderModules::Calendar hooks;
    ui_kit::Subscription listening;
    {
        Slot s;
        hooks = calendar_slot::reminder_hooks(s.module);
        // All four hooks must be callable before the first one is used, as calling an empty
        // std::function throws.
        ASSERT_TRUE(hooks.set_reminders_in_window && hooks.snooze_reminder &&
                    hooks.dismiss_reminder && hooks.reminders);
        EXPECT_TRUE(s.module.read().show_reminders());
        hooks.set_reminders_in_window(false);
        EXPECT_FALSE(s.module.read().show_reminders());
        hooks.set_reminders_in_window(true);
        EXPECT_TRUE(s.module.read().show_reminders());

        listening = hooks.reminders(
            [&](const std::vector<sources::calendar::DueReminder>& due) { told.push_back(due); });
        // Emits the event straight from the module without adding anything to its due list, so
        // due() can still be expected empty further down.
        s.module.update([](CalendarModule&, CalendarModule::Ctx& ctx) {
            cm::ReminderNotices notices;
            notices.notices.push_back(
                {"E1@2026-03-25T10:00", "Planung", "in 15 Minuten", "Raum 1", "Eigen", {}, {}});
            notices.notices.push_back({"E2", "Ohne Ort", "jetzt", "", "Eigen", {}, {}});
            ctx.emit(std::move(notices));
        });
        settle();
        // Two notices in one event must arrive as one call holding both. The assertion also guards
        // the index on the next line.
        ASSERT_EQ(told.size(), 1u);
        // Only the first four values of each notice are passed on; "Eigen" and the two empty ones
        // after it are dropped.
        EXPECT_EQ(told[0], (std::vector<sources::calendar::DueReminder>{
                               {"E1@2026-03-25T10:00", "Planung", "in 15 Minuten", "Raum 1"},
                               {"E2", "Ohne Ort", "jetzt", ""}}));
        // Keys the module does not hold change nothing.
        hooks.snooze_reminder("unknown", 5);
        hooks.dismiss_reminder("unknown");
        calendar_slot::open_reminder(s.module)("unknown");
        settle();
        EXPECT_TRUE(s.module.read().due().empty());
    }
    // Lets the work left over from dropping the last module handle run before the hooks are tried
    // again.
    settle();
    // The module is gone: every hook does nothing, and there is nothing to listen to.
    hooks.set_reminders_in_window(false);
    hooks.snooze_reminder("E2", 5);
    hooks.dismiss_reminder("E2");
    const ui_kit::Subscription none =
        hooks.reminders([&](const std::vector<sources::calendar::DueReminder>&) {});
    // Still the single call from the living module: neither the late hooks nor the second
    // subscription added one.
    EXPECT_EQ(told.size(), 1u);
}

} // namespace
} // namespace ostrel::shell
