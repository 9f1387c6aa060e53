// The calendar's key bindings as the start registers them, and where the header's back and
// forward buttons lead in each view.
#include "occurrences.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <ostrel_calendar_ui/actions.hpp>
#include <string>
#include <ui_kit/actions.hpp>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

using calendar_test::day;
using ostrel_calendar_ui::ViewKind;
namespace actions = ostrel_calendar_ui::actions;

TEST(CalendarKeys, FifteenBindingsInTheirOrderEachOnlyInItsContext) {
    const auto app = ui_kit::App::for_tests();
    ostrel_calendar_ui::bind_keys(*app);
    struct Row {
        const char* key;
        const char* context;
        const char* action;
    };
    // The rows stand in the order of registration, because the loop compares each binding's order
    // with that of the row before. A binding added or moved in bind_keys needs its row at the same
    // place here.
    const Row rows[] = {
        {"ctrl-alt-1", "OstrelCalendar", "ostrel_calendar::ShowDay"},
        {"ctrl-alt-2", "OstrelCalendar", "ostrel_calendar::ShowWorkWeek"},
        {"ctrl-alt-3", "OstrelCalendar", "ostrel_calendar::ShowWeek"},
        {"ctrl-alt-4", "OstrelCalendar", "ostrel_calendar::ShowMonth"},
        {"ctrl-t", "OstrelCalendar", "ostrel_calendar::GoToday"},
        {"left", "OstrelCalendar", "ostrel_calendar::PreviousDay"},
        {"right", "OstrelCalendar", "ostrel_calendar::NextDay"},
        {"alt-up", "OstrelCalendar", "ostrel_calendar::PreviousWeek"},
        {"alt-down", "OstrelCalendar", "ostrel_calendar::NextWeek"},
        {"alt-pageup", "OstrelCalendar", "ostrel_calendar::PreviousMonth"},
        {"alt-pagedown", "OstrelCalendar", "ostrel_calendar::NextMonth"},
        {"ctrl-shift-a", "OstrelCalendar", "ostrel_calendar::NewEvent"},
        {"ctrl-shift-q", "OstrelCalendar", "ostrel_calendar::NewMeeting"},
        {"ctrl-s", "OstrelCalendarEvent", "ostrel_calendar_event::SaveEvent"},
        {"escape", "OstrelCalendarEvent", "ostrel_calendar_event::CloseEvent"},
    };
    // Empty for the first row, which has no predecessor to be compared with.
    std::optional<std::uint64_t> previous;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        const auto keystroke = ui_kit::Keystroke::parse(row.key);
        // A fatal check, since the keystroke is dereferenced right below.
        ASSERT_TRUE(keystroke);
        // The context list mimics a focus inside the calendar or the event window, nested in the
        // shell. Exactly one candidate is demanded: none would make front() invalid, and two would
        // mean a competing binding for the same key.
        const auto found = app->keymap().candidates(*keystroke, {"Shell", row.context});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found.front()->action.name(), row.action);
        if (previous) {
            EXPECT_GT(found.front()->order, *previous);
        }
        previous = found.front()->order;
        // Neither global nor in the other context.
        const std::string other =
            std::string(row.context) == "OstrelCalendar" ? "OstrelCalendarEvent" : "OstrelCalendar";
        EXPECT_TRUE(app->keymap().candidates(*keystroke, {"Shell"}).empty());
        EXPECT_TRUE(app->keymap().candidates(*keystroke, {"Shell", other}).empty());
    }
}

TEST(CalendarKeys, TheHeaderStepsByTheViewsUnit) {
    struct Row {
        ViewKind view;
        calendar_test::Date anchor;
        int direction;
        std::optional<calendar_test::Date> expected;
    };
    // A month step lands on the first of the neighbouring month, so 31 January forward gives 1
    // February and never a day the target month lacks. The day view moves by one day; week, work
    // week and next seven days move by seven, so 30 December 2026 leads to 6 January 2027. A step
    // past year 9999 or before -9999 gives nullopt: 28 December 9999 plus seven days would fall in
    // year 10000.
    const Row rows[] = {
        {ViewKind::Month, day(2027, 1, 31), 1, day(2027, 2, 1)},
        {ViewKind::Month, day(2027, 3, 31), -1, day(2027, 2, 1)},
        {ViewKind::Month, day(2026, 12, 15), 1, day(2027, 1, 1)},
        {ViewKind::Month, day(2027, 1, 15), -1, day(2026, 12, 1)},
        {ViewKind::Month, day(-1, 1, 10), -1, day(-2, 12, 1)},
        {ViewKind::Month, day(9999, 12, 5), 1, std::nullopt},
        {ViewKind::Month, day(-9999, 1, 5), -1, std::nullopt},
        {ViewKind::Day, day(2027, 1, 31), 1, day(2027, 2, 1)},
        {ViewKind::Day, day(2027, 3, 1), -1, day(2027, 2, 28)},
        {ViewKind::Week, day(2026, 12, 30), 1, day(2027, 1, 6)},
        {ViewKind::WorkWeek, day(2027, 1, 6), -1, day(2026, 12, 30)},
        {ViewKind::NextSevenDays, day(2027, 1, 31), 1, day(2027, 2, 7)},
        {ViewKind::Week, day(9999, 12, 28), 1, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.view));
        // Packs the anchor into one number for the failure message: 31 January 2027 reads
        // 20270131. Negative years look odd, as 10 January of year -1 gives -9890.
        SCOPED_TRACE(row.anchor.year * 10000 + row.anchor.month * 100 + row.anchor.day);
        EXPECT_EQ(actions::header_step(row.view, row.anchor, row.direction), row.expected);
    }
}

} // namespace
