// The calendar's questions in an offscreen window: their buttons in order, the wide series
// question, answers that run once after the dialog closed, closing without an answer, and the
// module's delete questions acted out on the real calendar store.
#include "../../ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "occurrences.hpp"
#include "widget_environment.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/dialogs.hpp>
#include <ostrel_calendar_ui/view_key.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

using namespace calendar_test;
using ostrel_calendar_ui::SeriesScope;
using ostrel_test::FakeCalendarServer;
using Value = FakeCalendarServer::Value;
namespace kit = ui_kit::widgets;
namespace dialogs = ostrel_calendar_ui::dialogs;
namespace module = ostrel_calendar_ui::module;
namespace persist = ostrel_jmap_calendar::persist;

// A shown root window for one dialog at a time. Tests make a new one for each row, so no dialog,
// answer or notification carries over. The constructor sets German, so a test that wants another
// language has to set it after making the window.
struct Window {
    std::unique_ptr<kit::Root> root = std::make_unique<kit::Root>();
    Window() {
        EXPECT_TRUE(ostrel_i18n::set_language("de"));
        root->resize(1000, 640);
        root->show();
        // Lets the work queued by showing the window finish before a dialog is opened in it.
        kit::testing::run_pending();
    }
    // Null when no dialog is open, which is how the tests recognise that one has closed.
    kit::Dialog* open() { return kit::Dialog::open_in(root.get()); }
};

// The footer's buttons line by line, left to right: element id and label.
std::vector<std::string> buttons(kit::Dialog* dialog) {
    // findChildren follows the object tree and not the screen, so the buttons are sorted by
    // position.
    auto found = dialog->footer()->findChildren<kit::Button*>();
    std::sort(found.begin(), found.end(), [](auto* a, auto* b) {
        const QPoint pa = a->mapToGlobal(QPoint());
        const QPoint pb = b->mapToGlobal(QPoint());
        // The vertical position is compared first, so a footer that wraps onto a second line lists
        // its upper line before the lower one.
        return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
    });
    std::vector<std::string> out;
    for (auto* button : found)
        out.push_back(button->objectName().toStdString() + " " + button->text().toStdString());
    return out;
}

// Finds a footer button by its object name; the result is null if the footer has no such button.
kit::Button* button(kit::Dialog* dialog, const char* id) {
    return dialog->footer()->findChild<kit::Button*>(id);
}

// Measures the usual panel width on the unsaved-changes dialog instead of writing the number into
// the tests. The window lives only for this call.
int default_width() {
    Window w;
    auto* dialog = dialogs::open_unsaved_changes(w.root.get(), {});
    kit::testing::run_pending();
    return dialog->panel()->width();
}

TEST(CalendarDialogs, TheSeriesQuestionOffersFollowingOnlyWhenAskedAndThenIsWide) {
    const int usual = default_width();
    struct Row {
        bool offer_following;
        std::vector<std::string> buttons;
        int width;
    };
    // The width depends on the extra button: with the following choice the panel is 600 wide, and
    // without it the series question has the same width as other dialogs.
    const Row rows[] = {
        {true,
         {"series-cancel Abbrechen", "series-following Diesen und alle folgenden",
          "series-whole Die ganze Serie", "series-only-this Nur dieser Termin"},
         600},
        {false,
         {"series-cancel Abbrechen", "series-whole Die ganze Serie",
          "series-only-this Nur dieser Termin"},
         usual},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.offer_following);
        Window w;
        // The answer callback is left empty, as this test only looks at the dialog and presses
        // nothing.
        auto* dialog =
            dialogs::open_series_question(w.root.get(), "Frage?", row.offer_following, {});
        kit::testing::run_pending();
        EXPECT_EQ(dialog->findChild<QLabel*>("series-text")->text().toStdString(), "Frage?");
        EXPECT_EQ(buttons(dialog), row.buttons);
        EXPECT_EQ(dialog->panel()->width(), row.width);
        // The choice that touches the least, just this appointment, is the emphasised one; the
        // whole series must not be.
        EXPECT_TRUE(button(dialog, "series-only-this")->variant() == kit::ButtonVariant::Primary);
        EXPECT_TRUE(button(dialog, "series-whole")->variant() != kit::ButtonVariant::Primary);
    }
    // If the usual width were also 600, the width check above could not tell the two rows apart.
    EXPECT_NE(usual, 600);
}

TEST(CalendarDialogs, AnAnswerClosesTheDialogThenRunsOnceAndOtherClosingRunsNothing) {
    struct Row {
        const char* clicked; // none: closed by the kit's means
        std::optional<SeriesScope> answer;
    };
    // Cancel and closing by key both expect no answer at all, which is different from answering
    // with some default scope.
    const Row rows[] = {
        {"series-following", SeriesScope::Following},
        {"series-whole", SeriesScope::Whole},
        {"series-only-this", SeriesScope::OnlyThis},
        {"series-cancel", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.clicked ? row.clicked : "escape");
        Window w;
        std::vector<SeriesScope> answers;
        // Starts as true, so only a callback that really ran and found no open dialog can turn it
        // to false.
        bool open_while_answering = true;
        auto* dialog = dialogs::open_series_question(
            w.root.get(), "Frage?", true, [&](SeriesScope scope) {
                answers.push_back(scope);
                // Read inside the callback, because after run_pending the dialog is gone in either
                // case and the order could no longer be seen.
                open_while_answering = w.open() != nullptr;
            });
        kit::testing::run_pending();
        ASSERT_EQ(w.open(), dialog);
        if (row.clicked) {
            // The button is clicked twice before pending work runs, like a fast double click. The
            // pointer is fetched once and used for both clicks, and the second must not add
            // another answer.
            auto* pressed = button(dialog, row.clicked);
            pressed->click();
            pressed->click();
        } else {
            // The key press is sent to a button inside the dialog and not to the dialog itself,
            // and it must still close it.
            kit::testing::press(button(dialog, "series-whole"), "escape");
        }
        kit::testing::run_pending();
        EXPECT_EQ(w.open(), nullptr);
        if (row.answer) {
            // Comparing the whole list checks the scope and that it was reported exactly once.
            EXPECT_EQ(answers, std::vector<SeriesScope>{*row.answer});
            EXPECT_FALSE(open_while_answering);
        } else {
            EXPECT_TRUE(answers.empty());
        }
    }
}

TEST(CalendarDialogs, AQuestionsTextThatLooksLikeMarkupShowsAsWritten) {
    const std::string hostile = kit::testing::hostile_text();
    struct Row {
        const char* label;
        std::function<kit::Dialog*(QWidget*)> open;
        const char* text_id;
    };
    // Both dialogs show text handed in by the caller, so each is opened with the same string. The
    // label names the row in failure messages, and text_id finds the label that displays the
    // string.
    const Row rows[] = {
        {"series",
         [&](QWidget* root) { return dialogs::open_series_question(root, hostile, true, {}); },
         "series-text"},
        {"delete",
         [&](QWidget* root) { return dialogs::open_window_delete_confirmation(root, hostile, {}); },
         "calendar-delete-text"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Window w;
        kit::Dialog* dialog = row.open(w.root.get());
        ASSERT_NE(dialog, nullptr);
        kit::testing::run_pending();
        // The label must hold the string unchanged, with nothing stripped or escaped.
        EXPECT_EQ(dialog->findChild<QLabel*>(row.text_id)->text().toStdString(), hostile);
        // Equal text alone would not show that it is drawn literally, so the whole window is
        // searched for widgets that could take the markers as markup. The expected result is an
        // empty list.
        for (const char* marker : {"<b></b>", "<table>"})
            EXPECT_EQ(kit::testing::markup_guesses(w.root.get(), marker),
                      std::vector<std::string>())
                << marker;
    }
}

TEST(CalendarDialogs, UnsavedChangesCancelKeepsDiscardAndSaveAnswer) {
    struct Row {
        const char* clicked;
        std::vector<std::string> ran;
    };
    // Cancel runs neither callback, and the other two buttons run their own and nothing else.
    const Row rows[] = {
        {"event-unsaved-cancel", {}},
        {"event-unsaved-discard", {"discard"}},
        {"event-unsaved-save", {"save"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.clicked);
        Window w;
        std::vector<std::string> ran;
        // The two callbacks are passed by position, discard first and save second. Swapping them
        // would still compile, and the row checks would catch it.
        auto* dialog = dialogs::open_unsaved_changes(
            w.root.get(), {[&] { ran.push_back("discard"); }, [&] { ran.push_back("save"); }});
        kit::testing::run_pending();
        EXPECT_EQ(dialog->findChild<QLabel*>("event-unsaved-text")->text().toStdString(),
                  "Der Termin hat ungespeicherte Änderungen.");
        EXPECT_EQ(buttons(dialog),
                  (std::vector<std::string>{"event-unsaved-cancel Abbrechen",
                                            "event-unsaved-discard Verwerfen",
                                            "event-unsaved-save Speichern"}));
        EXPECT_TRUE(button(dialog, "event-unsaved-save")->variant() ==
                    kit::ButtonVariant::Primary);
        button(dialog, row.clicked)->click();
        kit::testing::run_pending();
        // Each of the three buttons closes the dialog, also Cancel, which answers nothing.
        EXPECT_EQ(w.open(), nullptr);
        EXPECT_EQ(ran, row.ran);
    }
}

// The module shown in a window, over the real store.
struct Shown {
    Window window;
    FakeCalendarServer server;
    std::shared_ptr<persist::CalendarStore> store;
    std::optional<ui_kit::Handle<module::CalendarModule>> calendar;
    std::vector<ui_kit::Subscription> followed;

    // Opens no windows and knows of none, so the module has to ask its questions in the window it
    // is shown in.
    struct NoWindows final : module::WindowOpener {
        std::optional<WindowId> open(module::OpenRequest) override { return std::nullopt; }
        bool exists(WindowId) override { return false; }
        void activate(WindowId) override {}
    };

    // The order of the steps matters: the server is filled first, the sync pass brings its data
    // into the store, the module is created over the filled store, and last the dialogs are
    // connected to the module and the window.
    Shown() {
        // The single calendar grants write access, as the test deletes events from it.
        server.accounts["A"].calendars = {
            Value{{"id", "C1"}, {"name", "Eigen"}, {"myRights", {{"mayWriteAll", true}}}}};
        add("Einzel", nullptr);
        // Daily with a count of 3 from 25 March gives the 25th, 26th and 27th, all inside the week
        // that shown() reads.
        add("Serie", R"([{"@type": "RecurrenceRule", "frequency": "daily", "count": 3}])");
        ostrel_jmap_calendar::cache::CalendarCache cache({"", "anna@example.org"},
                                                         zone("Europe/Berlin"));
        // The cache is moved into the store, so from here on it is reached through the store
        // alone.
        store = std::make_shared<persist::CalendarStore>(std::move(cache));
        const auto client = server.client();
        // EXPECT is used because the ASSERT macros return from the function and cannot be used in
        // a constructor.
        EXPECT_EQ(ostrel_jmap_calendar::sync::run_pass(*store, *client),
                  ostrel_jmap_calendar::sync::PassEnd::Done);
        ostrel_calendar_ui::WeekConfig week;
        week.display_zone = zone("Europe/Berlin");
        calendar = module::CalendarModule::create(ui_kit::App::current(), store, week,
                                                  day(2026, 3, 25),
                                                  std::make_shared<NoWindows>());
        // The subscriptions are kept for as long as the module is in use; through them its
        // questions and messages appear in this window.
        followed = dialogs::follow_module(*calendar, window.root.get());
    }
    // Takes things down in the reverse order of the constructor: the subscriptions, then the
    // module, then the store. The window is still alive here, because members are destroyed only
    // after this body has run.
    ~Shown() {
        followed.clear();
        calendar.reset();
        store->shutdown();
    }
    // Adds an event of one hour at 09:00 Berlin time on 25 March. The uid is built from the title,
    // so titles have to differ. Without rules it is a single event.
    void add(const char* title, const char* rules) {
        Value e = Value::parse(R"({"@type": "Event"})");
        e["title"] = title;
        e["uid"] = std::string("uid-") + title;
        e["start"] = "2026-03-25T09:00:00";
        e["duration"] = "PT1H";
        e["timeZone"] = "Europe/Berlin";
        e["calendarIds"] = {{"C1", true}};
        if (rules)
            e["recurrenceRules"] = Value::parse(rules);
        server.add_event(e);
    }
    // Deletes the way a user does, from an occurrence in the module's view: the title and the day
    // give the view key that is passed to the module. If nothing matches, the ASSERT leaves only
    // this helper, so the caller has to check that a question really opened.
    void delete_from_view(const std::string& title, Date date) {
        std::string key;
        for (const auto& o : calendar->read().view_data().occurrences)
            if (o.event().title == title && o.start.date() == date)
                key = ostrel_calendar_ui::views::view_key(o);
        ASSERT_FALSE(key.empty());
        calendar->update([&](module::CalendarModule& m, auto& ctx) { m.delete_from_view(key, ctx); });
        // Gives the question time to open, so the caller can fetch it right away.
        kit::testing::run_pending();
    }
    // Reads from the store and not from the view, so the test sees what was really deleted. Each
    // entry is the title and the day, such as "Serie 25", sorted to make the comparison
    // independent of the store's order.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (const auto& o : store->occurrences(day(2026, 3, 23), day(2026, 3, 30),
                                                zone("Europe/Berlin")))
            out.push_back(fmt::format("{} {:02}", o.event().title, o.start.day));
        std::sort(out.begin(), out.end());
        return out;
    }
    // Counts the notifications in the window, which shows whether an action reported anything.
    int notifications() {
        return static_cast<int>(window.root->findChildren<kit::NotificationEntry*>().size());
    }
};

TEST(CalendarDialogs, TheModulesDeleteQuestionsAskInItsWindowAndActOnTheStore) {
    Shown s;
    // A series asks which part; Just this one hides only that day.
    s.delete_from_view("Serie", day(2026, 3, 26));
    auto* question = s.window.open();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->findChild<QLabel*>("series-text")->text().toStdString(),
              "Dieser Termin gehört zu einer Serie. Was möchten Sie löschen?");
    // Four buttons mean that the following choice is offered here.
    EXPECT_EQ(buttons(question).size(), 4u);
    button(question, "series-only-this")->click();
    kit::testing::run_pending();
    // Only the 26th is gone; the days before and after it remain.
    EXPECT_EQ(s.shown(), (std::vector<std::string>{"Einzel 25", "Serie 25", "Serie 27"}));

    // A single event is confirmed; Cancel leaves it and says nothing, Delete deletes it.
    s.delete_from_view("Einzel", day(2026, 3, 25));
    auto* confirm = s.window.open();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->findChild<QLabel*>("calendar-delete-text")->text().toStdString(),
              "Der Termin wird gelöscht.");
    // Cancelling must leave both the events and the notifications untouched, which the next checks
    // confirm.
    confirm->cancel_button()->click();
    kit::testing::run_pending();
    EXPECT_EQ(s.shown(), (std::vector<std::string>{"Einzel 25", "Serie 25", "Serie 27"}));
    EXPECT_EQ(s.notifications(), 0);
    // Asks again from the start, as the cancelled dialog is closed and its pointer must not be
    // used any more.
    s.delete_from_view("Einzel", day(2026, 3, 25));
    s.window.open()->ok_button()->click();
    kit::testing::run_pending();
    EXPECT_EQ(s.shown(), (std::vector<std::string>{"Serie 25", "Serie 27"}));

    // The whole series; a refused change shows its text in the module's window.
    s.delete_from_view("Serie", day(2026, 3, 27));
    // The question was opened from the 27th, but the answer also removes the 25th, an earlier day
    // of the same series.
    button(s.window.open(), "series-whole")->click();
    kit::testing::run_pending();
    EXPECT_TRUE(s.shown().empty());
    // Calls the module directly with an id the store does not have, as no occurrence in the view
    // could lead to it. The refusal has to appear as a message.
    s.calendar->update(
        [](module::CalendarModule& m, auto& ctx) { m.delete_event("A/gone", ctx); });
    kit::testing::run_pending();
    // Searches all labels of the window for the text, so the test does not depend on which widget
    // shows the message.
    const auto entries = s.window.root->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](QLabel* l) {
        return l->text() == QString::fromUtf8("Den Termin gibt es nicht mehr.");
    }));
}

// Writes pictures for people to look at and compares nothing. It runs only when the environment
// names a directory, and otherwise counts as skipped.
TEST(CalendarDialogs, Screenshots) {
    const char* dir = std::getenv("OSTREL_CALENDAR_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "set OSTREL_CALENDAR_SCREENSHOTS to a directory";
    for (const char* language : {"en", "de"}) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            // Language and theme end up in the file name, for example
            // calmodule-series-de-dark.png, so the four combinations do not overwrite each other.
            const std::string suffix =
                std::string(language) + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
            const auto shoot = [&](const char* name, auto open) {
                Window w;
                // Has to come after the window is made, since its constructor sets German, and
                // before the dialog opens and takes its texts.
                EXPECT_TRUE(ostrel_i18n::set_language(language));
                open(w.root.get());
                // Several rounds, so that work queued by earlier work is also done before the
                // picture is taken.
                for (int round = 0; round < 3; ++round)
                    kit::testing::run_pending();
                // A picture that cannot be saved, for instance because the directory does not
                // exist, fails the test.
                EXPECT_TRUE(kit::testing::grab(w.root.get(), 1)
                                .save(QString::fromStdString(std::string(dir) + "/" + name +
                                                             "-" + suffix)));
            };
            shoot("calmodule-series", [](QWidget* root) {
                dialogs::open_series_question(
                    root, ostrel_calendar_ui::texts::text("calendar-series-move-text"), true, {});
            });
            shoot("calmodule-series-meeting", [](QWidget* root) {
                dialogs::open_series_question(
                    root, ostrel_calendar_ui::texts::text("calendar-series-question-text"), false,
                    {});
            });
            shoot("calmodule-unsaved",
                  [](QWidget* root) { dialogs::open_unsaved_changes(root, {}); });
            shoot("calmodule-delete", [](QWidget* root) {
                dialogs::open_window_delete_confirmation(
                    root, ostrel_calendar_ui::texts::text("calendar-delete-series-text"), {});
            });
        }
    }
    // Theme and language belong to the whole process, so light and German are set again for tests
    // that run later.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    EXPECT_TRUE(ostrel_i18n::set_language("de"));
}

} // namespace
