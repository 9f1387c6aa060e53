// Due reminders of tasks and events as the desktop hub's record and event: the texts copied, a
// task without a due text named in the current language, an empty location as no place, and the
// owning module carried along.
#include <gtest/gtest.h>
#include <optional>
#include <ostrel/main/texts.hpp>
#include <ostrel/sources/reminders.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>

namespace ostrel::sources {
namespace {

using shell::ModuleKind;

class Reminders : public testing::Test {
protected:
    void SetUp() override {
        main::register_texts();
        ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
    }
};

TEST_F(Reminders, ATaskReminderIsKeyedByItsIdWithItsDueTextAndNoPlace) {
    const tasks::TaskReminder task{"task-7", "Steuer abgeben", "heute 17:00"};
    EXPECT_EQ(tasks::reminder_notification(task),
              (ReminderRecord{"task-7", "Steuer abgeben", "heute 17:00", std::nullopt,
                              ModuleKind::Tasks}));
}

TEST_F(Reminders, ATaskWithoutDueTextGetsTheTaskReminderTextOfTheCurrentLanguage) {
    const tasks::TaskReminder task{"task-8", "Blumen gießen", ""};
    EXPECT_EQ(tasks::reminder_notification(task).body, "Task reminder");
    ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    EXPECT_EQ(tasks::reminder_notification(task).body, "Erinnerung an eine Aufgabe");
}

TEST_F(Reminders, AnEventReminderHasItsLocationAsPlaceOnlyWhenThereIsOne) {
    struct Case {
        calendar::DueReminder due;
        std::optional<std::string> place;
    };
    for (const Case& c : {
             Case{{"ev-1@1700000000", "Planung", "10:00–11:00", "Raum 3"}, "Raum 3"},
             Case{{"ev-2@1700000000", "Telefonat", "12:00", ""}, std::nullopt},
         }) {
        EXPECT_EQ(
            calendar::reminder_notification(c.due),
            (ReminderRecord{c.due.key, c.due.title, c.due.time, c.place, ModuleKind::Calendar}))
            << c.due.key;
    }
}

TEST_F(Reminders, TheHubEventNamesTheOwningModuleAndThePlaceAsDetail) {
    struct Case {
        ReminderRecord record;
        platform::desktop_event::Reminder event;
    };
    for (const Case& c : {
             Case{calendar::reminder_notification({"ev-1", "Planung", "10:00", "Raum 3"}),
                  {"ev-1", "Planung", "10:00", "Raum 3", ModuleKind::Calendar}},
             Case{tasks::reminder_notification({"task-7", "Steuer", "heute"}),
                  {"task-7", "Steuer", "heute", std::nullopt, ModuleKind::Tasks}},
         }) {
        EXPECT_EQ(reminder_event(c.record), c.event) << c.record.key;
    }
}

} // namespace
} // namespace ostrel::sources
