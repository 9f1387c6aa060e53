#include "ostrel_calendar_model/recurrence.hpp"
#include "ostrel_calendar_model/reminders.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ostrel_calendar_model;
using reminders::Reminder;
using time::CivilDateTime;

CivilDateTime at(int d, int h, int mi = 0) {
    return {2024,
            6,
            static_cast<std::uint8_t>(d),
            static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(mi),
            0,
            0};
}

const time::TimeZone utc = time::TimeZone::utc();

recurrence::Occurrence occurrence(std::string id, CivilDateTime start, CivilDateTime end,
                                  std::optional<std::uint32_t> alert) {
    event::Event e;
    e.id = std::move(id);
    e.title = "T";
    e.alert_minutes = alert;
    e.time_zone = utc;
    recurrence::Occurrence o;
    o.series = std::make_shared<const event::Event>(std::move(e));
    o.recurrence_id = start;
    o.start = start;
    o.end = end;
    return o;
}

bool due_at(const recurrence::Occurrence& o, CivilDateTime now) {
    return !reminders::due_reminders({o}, now, utc).empty();
}

TEST(Reminders, DueWindow) {
    const auto o = occurrence("a/1", at(3, 10), at(3, 11), 15);
    EXPECT_FALSE(due_at(o, at(3, 9, 44)));
    EXPECT_TRUE(due_at(o, at(3, 9, 45)));
    EXPECT_TRUE(due_at(o, at(3, 10, 59)));
    EXPECT_FALSE(due_at(o, at(3, 11)));
    const auto zero = occurrence("a/2", at(3, 10), at(3, 10), 0);
    EXPECT_FALSE(due_at(zero, at(3, 9, 59)));
    EXPECT_TRUE(due_at(zero, at(3, 10)));
    EXPECT_FALSE(due_at(zero, at(3, 10, 1)));
    EXPECT_FALSE(due_at(occurrence("a/3", at(3, 10), at(3, 11), std::nullopt), at(3, 10)));
    auto cancelled = o;
    auto e = o.event();
    e.cancelled = true;
    cancelled.series = std::make_shared<const event::Event>(std::move(e));
    EXPECT_FALSE(due_at(cancelled, at(3, 10)));
}

TEST(Reminders, AcknowledgedAlertSuppressesOnlyEarlierTriggers) {
    event::Event e;
    e.id = "a/1";
    e.time_zone = utc;
    e.start = at(3, 10);
    e.end = at(3, 11);
    e.alert_minutes = 15;
    e.recurrence = recurrence::RecurrenceRule{};
    e.alert_acknowledged = time::to_timestamp(at(3, 9, 45), utc);
    const auto list = recurrence::expand(e, {2024, 6, 3}, {2024, 6, 5}, utc);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(reminders::due_reminders(list, at(3, 10), utc).empty());
    const auto next = reminders::due_reminders(list, at(4, 10), utc);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].occurrence, at(4, 10));
}

TEST(Reminders, SortByStartThenEventId) {
    const std::vector<recurrence::Occurrence> list = {
        occurrence("b", at(3, 10), at(3, 11), 30), occurrence("a/2", at(3, 10), at(3, 11), 30),
        occurrence("a", at(3, 10), at(3, 11), 30), occurrence("z", at(3, 9, 50), at(3, 11), 30)};
    const auto due = reminders::due_reminders(list, at(3, 10), utc);
    ASSERT_EQ(due.size(), 4u);
    EXPECT_EQ(due[0].event_id, "z");
    EXPECT_EQ(due[1].event_id, "a");
    EXPECT_EQ(due[2].event_id, "a/2");
    EXPECT_EQ(due[3].event_id, "b");
}

TEST(Reminders, SnoozeAndDismiss) {
    const auto first = occurrence("a/1", at(3, 10), at(3, 11), 15);
    auto second = occurrence("a/1", at(4, 10), at(4, 11), 15);
    const Reminder r = reminders::due_reminders({first}, at(3, 10), utc).at(0);
    const Reminder r2 = reminders::due_reminders({second}, at(4, 10), utc).at(0);
    reminders::ReminderState state;
    EXPECT_EQ(state.take_unannounced({r, r2}).size(), 2u);
    EXPECT_TRUE(state.take_unannounced({r, r2}).empty());

    state.snooze(r, at(3, 10), 5);
    EXPECT_TRUE(state.visible({r}, at(3, 10, 4)).empty());
    EXPECT_EQ(state.visible({r, r2}, at(3, 10, 4)), std::vector<Reminder>{r2});
    EXPECT_EQ(state.visible({r}, at(3, 10, 5)).size(), 1u);
    EXPECT_EQ(state.take_unannounced({r, r2}), std::vector<Reminder>{r});
    EXPECT_TRUE(state.take_unannounced({r}).empty());

    state.dismiss(r2);
    state.snooze(r2, at(4, 10), 5);
    EXPECT_TRUE(state.visible({r2}, at(4, 11)).empty());
    EXPECT_EQ(state.visible({r, r2}, at(4, 11)), std::vector<Reminder>{r});
}

} // namespace
