// What the calendar shows when the source refuses a change.
#include "widget_environment.hpp"

#include <gtest/gtest.h>
#include <ostrel_calendar_ui/source.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

using ostrel_calendar_ui::CalendarError;
using Kind = CalendarError::Kind;
namespace source = ostrel_calendar_ui::source;
namespace kit = ui_kit::widgets;

TEST(CalendarSourceErrors, EachKindHasItsText) {
    struct Case {
        Kind kind;
        const char* german;
        const char* english;
    };
    // Each kind is checked in both languages. Two kinds share one text on purpose of the last row:
    // the user is told that the calendar is read-only and not that details are held back.
    const std::vector<Case> cases = {
        {Kind::UnknownEvent, "Den Termin gibt es nicht mehr.",
         "This appointment no longer exists."},
        {Kind::UnknownCalendar, "Den Kalender gibt es nicht mehr.",
         "This calendar no longer exists."},
        {Kind::ReadOnlyCalendar, "Der Kalender ist schreibgeschützt.",
         "The calendar is read-only."},
        {Kind::InvalidEvent, "Der Termin ist unvollständig.", "The appointment is incomplete."},
        {Kind::NotInvited, "Sie sind zu diesem Termin nicht eingeladen.",
         "You are not invited to this appointment."},
        {Kind::NotRecurring, "Der Termin ist keine Serie.", "The appointment is not a series."},
        // Another owner's private event, of which the user sees only the busy time.
        {Kind::DetailsWithheld, "Der Kalender ist schreibgeschützt.", "The calendar is read-only."},
    };
    for (const char* language : {"de", "en"}) {
        // error_text() looks its text up in the current language, so that has to be set before the
        // calls.
        ASSERT_TRUE(ostrel_i18n::set_language(language));
        for (const auto& c : cases) {
            const auto expected = std::string(language) == "de" ? c.german : c.english;
            EXPECT_EQ(source::error_text(CalendarError::of(c.kind)), expected);
            // The notification must carry the same text as error_text() and offer no buttons, as
            // there is nothing to choose after a refusal.
            const auto notice = source::error_notification(CalendarError::of(c.kind));
            EXPECT_EQ(notice.kind, kit::NotificationKind::Error);
            EXPECT_EQ(notice.text, expected);
            EXPECT_TRUE(notice.buttons.empty());
        }
    }
}

TEST(CalendarSourceErrors, AnInvalidEventShowsOnlyThatItIsIncomplete) {
    ASSERT_TRUE(ostrel_i18n::set_language("de"));
    using ostrel_calendar_model::validate::EventProblem;
    // The two problems travel with the error but do not change the text, which is the one for
    // InvalidEvent without any problems.
    const CalendarError error{Kind::InvalidEvent,
                              {EventProblem::TitleMissing, EventProblem::EndBeforeStart}};
    EXPECT_EQ(source::error_text(error), "Der Termin ist unvollständig.");
}

TEST(CalendarSourceErrors, TheNotificationGoesToTheWindowOfTheAction) {
    ASSERT_TRUE(ostrel_i18n::set_language("de"));
    kit::Root root;
    auto* content = new QWidget;
    // The button sits inside the content, so show_error() has to find the window from a nested
    // widget and not just from the window itself.
    auto* button = new QWidget(content);
    root.set_content(content);
    root.resize(600, 400);
    root.show();
    EXPECT_TRUE(source::show_error(button, CalendarError::of(Kind::ReadOnlyCalendar)));
    auto& list = root.notifications();
    // Stops on any other count, since front() needs at least one id.
    ASSERT_EQ(list.size(), 1u);
    const auto* shown = list.find(list.ids().front());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->kind, kit::NotificationKind::Error);
    EXPECT_EQ(shown->text, "Der Kalender ist schreibgeschützt.");

    // A widget outside any Root, and a null one, have no place for the notification. show_error()
    // then answers false, and the list of the other window keeps its single entry.
    QWidget orphan;
    EXPECT_FALSE(source::show_error(&orphan, CalendarError::of(Kind::UnknownEvent)));
    EXPECT_FALSE(source::show_error(nullptr, CalendarError::of(Kind::UnknownEvent)));
    EXPECT_EQ(list.size(), 1u);
    // Pending work runs here while the root and its notification still exist.
    kit::testing::run_pending();
}

} // namespace
