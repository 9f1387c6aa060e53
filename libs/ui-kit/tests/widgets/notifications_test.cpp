/*
 * Tests the notification list that every window's Root holds: push, replace and remove, and how
 * the shown entries are placed, painted, timed, focused and read out. Most tests open a window
 * through Fixture, push values built with Notification, and keep the returned ids, through which
 * they reach the shown entries. Entries taken out leave the list at once but are deleted later, so
 * tests of their end flush deferred deletions. Times run on a ManualExecutor moved by hand, which
 * avoids real waiting. The theme is shared by the whole process, so tests that change it set it
 * back to light.
 */
#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <ui_kit/executor.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace w = ui_kit::widgets;
using w::Notification;
using w::NotificationId;

// The mode belongs to the shared application. A caller that switches to dark has to switch back,
// or later tests compare against other colours.
void set_mode(ui_kit::ThemeMode::Choice choice) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

// Every channel is judged on its own: with a tolerance of 8, a red of 200 is near 208 but not near
// 209, whatever green and blue do.
bool near(QColor a, QColor b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Makes a light theme of these fields (name, font size, colours) the one in use, for as long as
// the guard lives; then a theme with the built-in values again.
struct LightTheme {
    // The loading is done in a function because the ASSERT macros return from the function they
    // stand in, which a constructor or destructor does not allow.
    explicit LightTheme(const std::string& fields) { load(fields); }
    ~LightTheme() { load(R"("name": "Built-in again", "mode": "light")"); }

    // The fields are pasted between the braces of a single theme, so they have to be JSON members
    // without braces of their own. Choosing the theme as the light one is not enough; the mode is
    // set to light too, so that it is in use.
    static void load(const std::string& fields) {
        auto& themes = ui_kit::App::current().themes();
        auto names = themes.load_set(R"({"name": "test", "themes": [{)" + fields + "}]}");
        ASSERT_TRUE(names.has_value());
        ASSERT_TRUE(themes.set_light(names->front()));
        set_mode(ui_kit::ThemeMode::Choice::Light);
    }
};

// A warning as a write conflict gives it: title, text and two buttons.
Notification conflict(int n) {
    // The number goes into the text and into both button ids, which keeps several conflicts apart.
    // No key is set, so every call can be pushed as an entry of its own.
    std::string suffix = std::to_string(n);
    return Notification::warning("„Termin " + suffix +
                                 "“ wurde inzwischen auf dem Server geändert.")
        .with_title("Changed elsewhere")
        .button(
            ui_kit::ElementId("conflict-keep-mine", std::uint64_t(n)), "Keep my version", [] {},
            true)
        .button(ui_kit::ElementId("conflict-take-server", std::uint64_t(n)), "Use server version",
                [] {});
}

// A window whose content is a column with a button at its top.
struct Fixture {
    w::WindowHandle window;
    // Part of the window's content and owned by it. Tests use it as the place where the focus
    // starts or goes to outside the list.
    QPushButton* behind = nullptr;

    // The direction is set on the root before the content is made, so the list lays itself out in
    // that direction from its first entry on.
    explicit Fixture(Qt::LayoutDirection direction = Qt::LeftToRight) {
        window = w::open_window({"velkMail", 800, 600}, [&](w::Root& root) {
            root.setLayoutDirection(direction);
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            behind = new QPushButton("Hinten");
            layout->addWidget(behind);
            layout->addStretch();
            return box;
        });
        QApplication::setActiveWindow(window.window());
        // EXPECT and not ASSERT, because a constructor cannot be left by the latter.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
    }
    // A test may have deleted the window itself; the handle then gives null and there is nothing
    // to close.
    ~Fixture() {
        if (window.window())
            window.window()->close();
    }

    w::Root& root() { return window.window()->root(); }
    // The list belongs to the root and goes with it; it must not be used after the window is gone.
    w::Notifications& list() { return root().notifications(); }
    // The place of an entry in the coordinates of the list, which the tests compare directly with
    // those of the root. An unknown id gives an empty rectangle instead of a crash, so a test
    // should check for that before it trusts the numbers.
    QRect box(NotificationId id) {
        w::NotificationEntry* entry = list().entry(id);
        return entry ? entry->geometry() : QRect();
    }
};

TEST(Notifications, TwoPushesStackInPushOrderAtTheBottomEndCorner) {
    Fixture f;
    NotificationId first = f.list().push(Notification::info("Erste Meldung"));
    NotificationId second = f.list().push(Notification::error("Zweite Meldung"));
    EXPECT_EQ(f.list().ids(), (std::vector<NotificationId>{first, second}));
    // Placed right after the push, without a turn of the event loop in between.
    QRect a = f.box(first), b = f.box(second);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    // One column, the first pushed on top, the last 16 px above the bottom and end edges.
    EXPECT_EQ(a.x(), b.x());
    EXPECT_LT(a.bottom(), b.top());
    // QRect::bottom() is the last row inside. In a root 600 high it is 583, and adding 1 gives
    // 584, which is 600 less the 16 of margin.
    EXPECT_EQ(b.bottom() + 1, f.root().height() - 16);
    EXPECT_EQ(b.right() + 1, f.root().width() - 16);
    EXPECT_EQ(a.width(), 360);
}

// A bar at the window's bottom keeps its height clear: the stack sits 16 px above it, set before
// or after the pushes, and the pointer reaches the bar through the layer.
TEST(Notifications, TheStackStaysAboveTheBottomInset) {
    Fixture f;
    // Pushed before the inset is set, so the test also covers an entry that has to move up.
    NotificationId first = f.list().push(Notification::info("Erste Meldung"));
    f.list().set_bottom_inset(28);
    NotificationId second = f.list().push(Notification::warning("Zweite Meldung"));
    NotificationId third = f.list().push(Notification::error("Dritte Meldung"));
    const int bar_top = f.root().height() - 28;
    EXPECT_EQ(f.box(third).bottom() + 1, bar_top - 16);
    for (NotificationId id : {first, second, third}) {
        EXPECT_LT(f.box(id).bottom(), bar_top) << id.value;
        // The layer's mask decides where it catches the pointer. A point 10 pixels into the bar
        // must lie outside it even in the columns of the entries.
        EXPECT_FALSE(f.list().mask().contains(QPoint(f.box(id).center().x(), bar_top + 10)));
    }
    // Taking the inset away moves the stack back down without a new push.
    f.list().set_bottom_inset(0);
    EXPECT_EQ(f.box(third).bottom() + 1, f.root().height() - 16);
}

TEST(Notifications, EachKindIsDrawnInItsColourAtScaleOneAndTwoLightAndDark) {
    // The colour is the name of a theme colour and not a value, since the value differs between
    // light and dark.
    struct Case {
        Notification notification;
        const char* colour;
    };
    const std::vector<Case> cases = {
        {Notification::info("Information"), "info.background"},
        {Notification::success("Gespeichert"), "success.background"},
        {Notification::warning("Achtung"), "warning.background"},
        {Notification::error("Der Server hat die Änderung abgelehnt"), "danger.background"},
    };
    Fixture f;
    std::vector<NotificationId> ids;
    // All four are pushed once, before any mode is set, and stay on screen through every round
    // below.
    for (const Case& c : cases)
        ids.push_back(f.list().push(c.notification));
    // Shown entries take a new theme at once.
    for (auto mode : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
        set_mode(mode);
        for (double scale : {1.0, 2.0}) {
            // The image grows with the scale, but the positions passed to pixel() stay the same in
            // both rounds.
            QImage image = w::testing::grab(&f.root(), scale);
            EXPECT_EQ(image.width(), int(f.root().width() * scale));
            for (std::size_t i = 0; i < cases.size(); ++i) {
                SCOPED_TRACE(cases[i].colour);
                QRect box = f.box(ids[i]);
                // 2.5 from the left edge falls into the coloured bar. The next sample, 8.5 from
                // the left and near the bottom, lies past the bar and beside the text, where only
                // the background shows.
                QColor bar = w::testing::pixel(image, QPointF(box.left() + 2.5, box.center().y()));
                EXPECT_TRUE(near(bar, w::theme_color(cases[i].colour))) << bar.name().toStdString();
                QColor inside =
                    w::testing::pixel(image, QPointF(box.left() + 8.5, box.bottom() - 4.5));
                EXPECT_TRUE(near(inside, w::theme_color("popover.background")))
                    << inside.name().toStdString();
            }
        }
    }
    // Left dark, the shared application would change the colours other tests expect.
    set_mode(ui_kit::ThemeMode::Choice::Light);
}

TEST(Notifications, AButtonRunsItsHandlerOnceAndOnlyItsEntryGoes) {
    Fixture f;
    int kept = 0, taken = 0;
    // A bystander that shows whether the click takes out more than its own entry.
    NotificationId other = f.list().push(Notification::info("Andere"));
    NotificationId id = f.list().push(
        Notification::warning("„Termin“ wurde inzwischen geändert.")
            .with_title("Changed elsewhere")
            .button(
                ui_kit::ElementId("conflict-keep-mine"), "Keep my version", [&] { ++kept; }, true)
            .button(ui_kit::ElementId("conflict-take-server"), "Use server version",
                    [&] { ++taken; }));
    // A guarded pointer, because the button outlives its entry's removal from the list only until
    // the deferred deletion.
    QPointer<QWidget> button =
        f.list().entry(id)->button(ui_kit::ElementId("conflict-take-server"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(kept, 0);
    // The handler merely counts, so it is the click itself that removes the entry.
    EXPECT_FALSE(f.list().contains(id));
    EXPECT_EQ(f.list().ids(), std::vector<NotificationId>{other});
    // A second click that reaches the button before it is deleted runs nothing.
    if (button)
        static_cast<QAbstractButton*>(button.data())->click();
    EXPECT_EQ(taken, 1);
    // Deferred deletions wait for an event loop, and none runs here, so they are carried out by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(button.isNull());
}

TEST(Notifications, DismissRemovesOnlyThatEntry) {
    Fixture f;
    NotificationId a = f.list().push(Notification::info("Eins"));
    NotificationId b = f.list().push(Notification::info("Zwei"));
    NotificationId c = f.list().push(Notification::info("Drei"));
    // The last one pushed stands in the corner, so it must not move when the one above it goes;
    // only the first comes down.
    QRect last = f.box(c);
    QTest::mouseClick(f.list().entry(b)->dismiss_button(), Qt::LeftButton);
    EXPECT_EQ(f.list().ids(), (std::vector<NotificationId>{a, c}));
    // The rest close up towards the corner.
    EXPECT_EQ(f.box(c), last);
    EXPECT_LT(f.box(a).bottom(), f.box(c).top());
    // An id that is no longer listed is reported with false and changes nothing.
    EXPECT_FALSE(f.list().remove(b));
}

// A dismissed entry waits for its deletion; its window may be gone before that, and a theme
// change meanwhile must not reach the list that went with it.
TEST(Notifications, AnEntryTakenOutLeavesNoThemeFollowerBehindItsClosedWindow) {
    QPointer<w::NotificationEntry> entry;
    {
        Fixture f;
        const NotificationId id = f.list().push(Notification::info("Weg"));
        entry = f.list().entry(id);
        f.list().clear();
        ASSERT_TRUE(entry) << "deleted later, not at once";
        // The window goes while the entry still waits for its deletion. The fixture's destructor
        // then finds no window left to close.
        delete f.window.window();
    }
    // Two changes, so that followers are notified at least once whatever the mode was, and the
    // mode ends up light.
    set_mode(ui_kit::ThemeMode::Choice::Dark);
    set_mode(ui_kit::ThemeMode::Choice::Light);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(entry);
}

TEST(Notifications, AKeyOrAnIdReplacesItsEntryInPlace) {
    Fixture f;
    NotificationId one = f.list().push(Notification::warning("„A“").with_key("conflict:1"));
    NotificationId two = f.list().push(Notification::warning("„B“").with_key("conflict:2"));
    NotificationId again = f.list().push(Notification::warning("„A“ neu").with_key("conflict:1"));
    // The second push under a key returns the id of the entry already shown, so an id kept by the
    // caller stays valid.
    EXPECT_EQ(again, one);
    EXPECT_EQ(f.list().ids(), (std::vector<NotificationId>{one, two}));
    EXPECT_EQ(f.list().find(one)->text, "„A“ neu");
    // The widget has to follow too, not only the stored value: its accessible name is the new
    // text.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.list().entry(one))->text(QAccessible::Name),
              "„A“ neu");

    // Replacing by id may change the kind as well, and the entry keeps its place in the order.
    EXPECT_TRUE(f.list().replace(two, Notification::success("fertig")));
    EXPECT_EQ(f.list().find(two)->kind, w::NotificationKind::Success);
    EXPECT_EQ(f.list().ids(), (std::vector<NotificationId>{one, two}));
    EXPECT_TRUE(f.list().remove(two));
    // Replacing an entry that has gone does not bring it back; the call returns false.
    EXPECT_FALSE(f.list().replace(two, Notification::info("zu spät")));
    // Without a key every push is an entry of its own.
    f.list().push(Notification::info("x"));
    f.list().push(Notification::info("x"));
    // The entry left from before, plus the two with the same text.
    EXPECT_EQ(f.list().size(), 3u);
}

TEST(Notifications, AHandlerMayPushASuccessorUnderTheSameKey) {
    Fixture f;
    // A lambda cannot name itself, so it is passed to itself as an argument. The handler keeps a
    // reference to it, which stays valid because the lambda lives until the end of the test, and
    // it copies the round number.
    auto push = [&](auto& self, int round) -> void {
        f.list().push(Notification::warning("Runde " + std::to_string(round))
                          .with_key("conflict:7")
                          .button(ui_kit::ElementId("conflict-keep-mine"), "Keep",
                                  [&self, round] { self(self, round + 1); }));
    };
    push(push, 1);
    NotificationId first = f.list().ids().front();
    QTest::mouseClick(f.list().entry(first)->button(ui_kit::ElementId("conflict-keep-mine")),
                      Qt::LeftButton);
    ASSERT_EQ(f.list().size(), 1u);
    NotificationId next = f.list().ids().front();
    // The entry whose button was pressed is on its way out and does not count as the holder of the
    // key. The push therefore makes a new entry with a new id, which survives the removal of the
    // old one.
    EXPECT_NE(next, first);
    EXPECT_EQ(f.list().find(next)->text, "Runde 2");
}

TEST(Notifications, EntriesSurviveNewContentAndStayAboveIt) {
    Fixture f;
    NotificationId id = f.list().push(Notification::info("Bleibt"));
    auto* fresh = new QPushButton("Neu");
    // Replaces the content the fixture made; the list is no part of that content and has to stay
    // as it is.
    f.root().set_content(fresh);
    w::testing::run_pending();
    ASSERT_TRUE(f.list().contains(id));
    w::NotificationEntry* entry = f.list().entry(id);
    EXPECT_TRUE(entry->isVisible());
    QPoint centre = f.box(id).center();
    QWidget* hit = f.root().childAt(centre);
    // childAt() gives the innermost widget, which may be a label inside the entry and not the
    // entry itself.
    EXPECT_TRUE(hit == entry || entry->isAncestorOf(hit));
    // Outside the entries the pointer reaches the content.
    EXPECT_EQ(f.root().childAt(QPoint(20, fresh->geometry().center().y())), fresh);
}

TEST(Notifications, AnOpenDialogStaysAboveTheList) {
    Fixture f;
    auto* dialog = new w::Dialog(f.root());
    dialog->set_title("Frage");
    dialog->open();
    // Pushed after the dialog has opened, which is when a new layer could end up on top of it.
    NotificationId id = f.list().push(Notification::info("Darunter"));
    QWidget* hit = f.root().childAt(f.box(id).center());
    // The hit is taken at the entry's own centre, so the dialog has to cover the corner where the
    // entry stands.
    EXPECT_TRUE(hit == dialog || dialog->isAncestorOf(hit));
    // New content goes below both.
    f.root().set_content(new QPushButton("Neu"));
    hit = f.root().childAt(f.root().rect().center());
    EXPECT_TRUE(hit == dialog || dialog->isAncestorOf(hit));
    hit = f.root().childAt(f.box(id).center());
    EXPECT_TRUE(hit == dialog || dialog->isAncestorOf(hit));
    dialog->cancel();
}

TEST(Notifications, TabReachesTheButtonsAndSpaceOnDismissRemovesTheEntry) {
    Fixture f;
    int runs = 0;
    NotificationId id = f.list().push(
        Notification::info("Mit Knopf").button(ui_kit::ElementId("note-open"), "Open", [&] {
            ++runs;
        }));
    w::NotificationEntry* entry = f.list().entry(id);
    // Starts outside the list, so the Tab key has to find its own way into the entry.
    f.behind->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> seen;
    // The limit keeps a broken Tab order from looping for ever; the check after the loop then
    // reports it.
    for (int i = 0; i < 6 && QApplication::focusWidget() != entry->dismiss_button(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen.push_back(QApplication::focusWidget());
    }
    ASSERT_EQ(QApplication::focusWidget(), entry->dismiss_button());
    // The entry's own button must come before its dismiss button on the way.
    EXPECT_NE(std::find(seen.begin(), seen.end(), entry->button(ui_kit::ElementId("note-open"))),
              seen.end());
    QTest::keyClick(entry->dismiss_button(), Qt::Key_Space);
    EXPECT_FALSE(f.list().contains(id));
    // Dismissing an entry is no answer to it, so the handler of its button does not run.
    EXPECT_EQ(runs, 0);
}

// However an entry goes while typing was under way, the focus goes back to the text: the
// Space typed next is text and never presses the command that follows in the Tab order.
TEST(Notifications, AnEntryThatGoesGivesTheFocusBackToTheTextAndASpaceTypesThere) {
    // Four ways out: the mouse, the dismiss button by key, the entry's own button by key, and
    // removal by code while the focus is inside the entry.
    enum class Close { ClickDismiss, TabToDismissAndSpace, TabToButtonAndEnter, OwnerRemoves };
    for (Close how : {Close::ClickDismiss, Close::TabToDismissAndSpace, Close::TabToButtonAndEnter,
                      Close::OwnerRemoves}) {
        SCOPED_TRACE(int(how));
        QLineEdit* text = nullptr;
        w::Button* send = nullptr;
        auto window = w::open_window({"velkMail", 800, 600}, [&](w::Root&) {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            text = new QLineEdit;
            send = new w::Button;
            send->set_label("Senden");
            // First in the Tab order: where Qt would pass the focus on to after the last entry.
            layout->addWidget(send);
            layout->addWidget(text);
            layout->addStretch();
            return box;
        });
        QApplication::setActiveWindow(window.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
        w::Notifications& list = window.window()->root().notifications();
        NotificationId id = list.push(Notification::success("Entwurf gespeichert")
                                          .button(ui_kit::ElementId("note-open"), "Öffnen", [] {}));
        w::NotificationEntry* entry = list.entry(id);
        QWidget* own = entry->button(ui_kit::ElementId("note-open"));
        // Typing first makes the text field the place where the focus was before the entry got it.
        text->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(text, "Hallo");
        // Limited to 8 steps for the same reason as any search by Tab: a target that cannot be
        // reached must fail and not hang.
        const auto tab_to = [&](QWidget* target) {
            for (int i = 0; i < 8 && QApplication::focusWidget() != target; ++i)
                w::testing::press(QApplication::focusWidget(), "tab");
            ASSERT_EQ(QApplication::focusWidget(), target);
        };
        switch (how) {
        case Close::ClickDismiss:
            QTest::mouseClick(entry->dismiss_button(), Qt::LeftButton);
            break;
        case Close::TabToDismissAndSpace:
            tab_to(entry->dismiss_button());
            w::testing::press(entry->dismiss_button(), "space");
            break;
        case Close::TabToButtonAndEnter:
            tab_to(own);
            w::testing::press(own, "enter");
            break;
        case Close::OwnerRemoves:
            tab_to(own);
            // Removed from outside while its button holds the focus, so no key or click of the
            // entry itself can restore it.
            list.remove(id);
            break;
        }
        w::testing::run_pending();
        EXPECT_FALSE(list.contains(id));
        // Created only now, so it counts nothing but the effect of the Space pressed below.
        QSignalSpy sent(send, &QAbstractButton::clicked);
        ASSERT_EQ(QApplication::focusWidget(), text);
        w::testing::press(QApplication::focusWidget(), "space");
        EXPECT_EQ(sent.count(), 0);
        // Five letters and one space: the text must come back without being selected, since a
        // typed Space would replace a selection and leave only itself.
        EXPECT_EQ(text->text(), "Hallo ");
        window.window()->close();
    }
}

// Information and success go by themselves after their time on the list's clock; errors,
// warnings and anything with a button to act on stay.
TEST(Notifications, InformationAndSuccessGoAfterTheirTimeAndTheRestStay) {
    struct Case {
        const char* name;
        Notification value;
        // Whether the entry goes by itself. The last row is a success, which would go, and stays
        // only because it has a button.
        bool goes;
    } cases[] = {
        {"success", Notification::success("Entwurf gespeichert"), true},
        {"information", Notification::info("3 Nachrichten verschoben"), true},
        {"error", Notification::error("Senden fehlgeschlagen"), false},
        {"warning", Notification::warning("Offline"), false},
        {"success with a button",
         Notification::success("Gesendet").button(ui_kit::ElementId("undo"), "Rückgängig", [] {}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto clock = std::make_shared<ui_kit::ManualExecutor>();
        // Set before the push, so the time of the entry is counted on the manual clock from its
        // first moment.
        f.list().set_executor(clock);
        NotificationId id = f.list().push(c.value);
        // One millisecond short of its time nothing may have gone yet; the next millisecond
        // decides.
        clock->advance(w::kLinger - std::chrono::milliseconds(1));
        EXPECT_TRUE(f.list().contains(id));
        clock->advance(1);
        EXPECT_EQ(f.list().contains(id), !c.goes);
        // Long enough to show that the entries that stay do not merely have a longer time.
        clock->advance(std::chrono::minutes(20));
        EXPECT_EQ(f.list().contains(id), !c.goes);
        f.list().set_executor(nullptr);
    }
}

// The pointer over an entry or the focus in it holds it; once they leave, its whole time runs
// again. New content under the same key starts the time again too.
TEST(Notifications, AnEntryUnderThePointerOrHoldingTheFocusStaysLonger) {
    for (const char* hold : {"pointer", "focus", "new content"}) {
        SCOPED_TRACE(hold);
        Fixture f;
        auto clock = std::make_shared<ui_kit::ManualExecutor>();
        f.list().set_executor(clock);
        NotificationId id =
            f.list().push(Notification::success("Entwurf gespeichert").with_key("draft"));
        w::NotificationEntry* entry = f.list().entry(id);
        // Uses up part of the time before the hold begins. If the rest were resumed later instead
        // of the whole time starting again, the entry would go too early for the check one
        // millisecond before the end.
        clock->advance(4000);
        const std::string how = hold;
        if (how == "pointer") {
            // Sent by hand, because the test has no real pointer to move; the positions do not
            // matter here.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(entry, &enter);
        } else if (how == "focus") {
            entry->dismiss_button()->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(entry->dismiss_button()->hasFocus());
        } else {
            // The same key replaces the entry in place, so the pointer to it taken above is still
            // good afterwards.
            f.list().push(Notification::success("Entwurf wieder gespeichert").with_key("draft"));
        }
        if (how != "new content") {
            // While it is held, the entry does not count at all, so even five minutes leave it in
            // place.
            EXPECT_FALSE(entry->counting());
            clock->advance(std::chrono::minutes(5));
            EXPECT_TRUE(f.list().contains(id));
            if (how == "pointer") {
                QEvent leave(QEvent::Leave);
                QApplication::sendEvent(entry, &leave);
            } else {
                // Moving the focus out of the entry is the counterpart of the pointer leaving it.
                f.behind->setFocus(Qt::TabFocusReason);
            }
        }
        // From here the three ways are the same: a full time has just begun.
        EXPECT_TRUE(entry->counting());
        clock->advance(w::kLinger - std::chrono::milliseconds(1));
        EXPECT_TRUE(f.list().contains(id));
        clock->advance(1);
        EXPECT_FALSE(f.list().contains(id));
        f.list().set_executor(nullptr);
    }
}

TEST(Notifications, AssistiveTechnologyHearsANamedNotificationAndNamedButtons) {
    Fixture f;
    NotificationId plain = f.list().push(Notification::error("Der Server hat abgelehnt"));
    NotificationId titled =
        f.list().push(Notification::warning("„A“ wurde geändert.").with_title("Changed elsewhere"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f.list().entry(plain));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Notification);
    // Without a title the text itself is the name; with one, the title is the name and the text
    // becomes the description, so neither is lost.
    EXPECT_EQ(a->text(QAccessible::Name), "Der Server hat abgelehnt");
    QAccessibleInterface* b = QAccessible::queryAccessibleInterface(f.list().entry(titled));
    EXPECT_EQ(b->text(QAccessible::Name), "Changed elsewhere");
    EXPECT_EQ(b->text(QAccessible::Description), "„A“ wurde geändert.");
    // Asks again at every call, so it sees a text changed after the entry was made.
    auto dismiss_name = [&] {
        return QAccessible::queryAccessibleInterface(f.list().entry(plain)->dismiss_button())
            ->text(QAccessible::Name);
    };
    EXPECT_EQ(dismiss_name(), "Dismiss");
    // Entries already on screen take the new wording too.
    f.list().set_texts({"Schließen"});
    EXPECT_EQ(dismiss_name(), "Schließen");
}

TEST(Notifications, RightToLeftTheStackAndTheBarStandAtTheLeft) {
    Fixture f(Qt::RightToLeft);
    NotificationId id = f.list().push(Notification::error("Fehler"));
    QRect box = f.box(id);
    // The stack changes sides with the direction but keeps its margin of 16.
    EXPECT_EQ(box.left(), 16);
    QImage image = w::testing::grab(&f.root(), 1);
    // The bar is expected at the right edge now; the same distance from the left edge must show
    // something else.
    QColor end = w::testing::pixel(image, QPointF(box.right() - 1.5, box.center().y()));
    QColor start = w::testing::pixel(image, QPointF(box.left() + 2.5, box.center().y()));
    EXPECT_TRUE(near(end, w::theme_color("danger.background"))) << end.name().toStdString();
    EXPECT_FALSE(near(start, w::theme_color("danger.background")));
    // The dismiss button at the entry's left; the text, though it runs left to right, ends at
    // the entry's right, inside the bar's room.
    w::NotificationEntry* entry = f.list().entry(id);
    QWidget* dismiss = entry->dismiss_button();
    EXPECT_LT(dismiss->geometry().center().x(), box.width() / 2);
    // Grows to the bounds of all pixels that differ clearly from the background. The scan leaves
    // out 40 pixels at the left, where the dismiss button is, and the bar at the right.
    QRect text;
    QColor background = w::theme_color("popover.background");
    for (int y = 4; y < box.height() - 4; ++y)
        for (int x = 40; x < box.width() - 8; ++x)
            if (!near(w::testing::pixel(image, QPointF(box.x() + x + 0.5, box.y() + y + 0.5)),
                      background, 60))
                text |= QRect(x, y, 1, 1);
    // An empty rectangle would mean that no text was found, and the distances below would say
    // nothing.
    ASSERT_FALSE(text.isEmpty());
    // 12 px padding, the 4 px bar and the 16 px icon with its 8 px gap.
    EXPECT_GE(box.width() - 1 - text.right(), 12 + 4 + 16 + 8);
    // The sum is 40, with 3 pixels of slack for the space beside the last glyph. In an entry 360
    // wide the last inked column has to lie between 316 and 319.
    EXPECT_LE(box.width() - 1 - text.right(), 12 + 4 + 16 + 8 + 3);
}

TEST(Notifications, OfFindsTheListOfTheWidgetsWindow) {
    Fixture f;
    EXPECT_EQ(w::Notifications::of(f.behind), &f.list());
    // A widget outside any such window has no list, and the caller gets null.
    QWidget orphan;
    EXPECT_EQ(w::Notifications::of(&orphan), nullptr);
    // Nothing listed: the layer is out of the way.
    EXPECT_FALSE(f.list().isVisible());
    NotificationId id = f.list().push(Notification::info("da"));
    // The layer shows itself with the first entry and hides again with the last.
    EXPECT_TRUE(f.list().isVisible());
    f.list().remove(id);
    EXPECT_FALSE(f.list().isVisible());
}

TEST(Notifications, ALongTextWrapsAndTheEntryGrowsToHoldIt) {
    Fixture f;
    NotificationId short_one = f.list().push(Notification::info("Kurz"));
    // Holds a line break of its own and then far more words than fit on one line, so both kinds of
    // wrapping count.
    std::string text = "velkMail 0.1.0\nRunning on: ";
    for (int i = 0; i < 12; ++i)
        text += "Wayland-Sitzung ";
    NotificationId long_one = f.list().push(Notification::info(text));
    // The height alone grows; the width is the same for short and long texts.
    EXPECT_GT(f.box(long_one).height(), 2 * f.box(short_one).height());
    EXPECT_EQ(f.box(long_one).width(), f.box(short_one).width());
}

TEST(Notifications, MoreThanTheWindowHoldsShowsTheNewestAndTabReachesOnlyThose) {
    Fixture f;
    std::vector<NotificationId> ids;
    // Eight of the tall two-button entries, more than a window of this size can show at once.
    for (int i = 0; i < 8; ++i)
        ids.push_back(f.list().push(conflict(i)));
    ASSERT_EQ(f.list().size(), 8u);
    // The window without its margin of 16 on each side; a shown entry has to fit in whole and may
    // not be cut off.
    QRect inside = f.root().rect().adjusted(16, 16, -16, -16);
    std::size_t shown = 0;
    // The ids run from oldest to newest. Once one entry is shown, all after it have to be shown as
    // well.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        w::NotificationEntry* entry = f.list().entry(ids[i]);
        if (!entry->isVisible()) {
            // Only older entries wait.
            EXPECT_EQ(shown, 0u);
            continue;
        }
        ++shown;
        EXPECT_TRUE(inside.contains(entry->geometry())) << entry->geometry().top();
    }
    // The two limits make sure that the list really overflows and still shows more than a single
    // entry; without them the checks below could pass on nothing.
    EXPECT_GE(shown, 2u);
    ASSERT_LT(shown, 8u);
    EXPECT_EQ(f.box(ids.back()).bottom() + 1, f.root().height() - 16);

    // Null for a focus outside the list, such as the button of the content.
    auto owner = [&](QWidget* widget) -> w::NotificationEntry* {
        for (NotificationId id : ids)
            if (f.list().entry(id)->isAncestorOf(widget))
                return f.list().entry(id);
        return nullptr;
    };
    std::set<QWidget*> reached;
    f.behind->setFocus(Qt::TabFocusReason);
    // At most seven entries are shown, with three stops each, plus the button of the content: 22
    // stops. Forty presses go all the way round, and the set counts a stop visited twice only
    // once.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (w::NotificationEntry* entry = owner(focus)) {
            EXPECT_TRUE(entry->isVisible()) << entry->objectName().toStdString();
            reached.insert(focus);
        }
    }
    // Two buttons and dismiss in every shown entry.
    EXPECT_EQ(reached.size(), 3 * shown);

    // As the newest go, the older ones come into sight.
    NotificationId oldest_shown = ids[8 - shown];
    // With three of eight shown, ids[5] to ids[7] are in view. Taking out ids[7] makes room for
    // ids[4], while ids[5] stays.
    f.list().remove(ids.back());
    EXPECT_TRUE(f.list().entry(ids[8 - shown - 1])->isVisible());
    EXPECT_TRUE(f.list().entry(oldest_shown)->isVisible());
}

// An entry of one part of the window waits while another part is shown: hidden, out of the
// stack's room and with its time stopped. It comes back in its place, and its whole time runs
// from then. Entries of no part, and a list that shows no part, show everything.
TEST(Notifications, AnEntryOfAnotherPartOfTheWindowWaitsUntilItsPartIsShown) {
    Fixture f;
    auto clock = std::make_shared<ui_kit::ManualExecutor>();
    f.list().set_executor(clock);
    // The part is chosen before the pushes, so the first entries are shown and counting at once.
    f.list().show_scope("mail");
    NotificationId saved = f.list().push(Notification::info("Entwurf gespeichert").in_scope("mail"));
    NotificationId failed =
        f.list().push(Notification::error("Verschieben fehlgeschlagen").in_scope("mail"));
    NotificationId everywhere = f.list().push(Notification::warning("Offline"));
    // Half of the time passes while the entry is shown, so that a later return with only the rest
    // of the time would be noticed.
    clock->advance(w::kLinger / 2);

    f.list().show_scope("calendar");
    EXPECT_FALSE(f.list().entry(saved)->isVisible());
    EXPECT_FALSE(f.list().entry(failed)->isVisible());
    // Hidden entries stay in the list; what stops is the time.
    EXPECT_FALSE(f.list().entry(saved)->counting());
    ASSERT_TRUE(f.list().entry(everywhere)->isVisible());
    // The one left takes the corner; the hidden ones are out of the pointer's way too.
    EXPECT_EQ(f.box(everywhere).bottom() + 1, f.root().height() - 16);
    EXPECT_TRUE(f.list().mask().contains(f.box(everywhere).center()));
    // A hidden entry keeps its old geometry, so its former centre can be tested: the mask no
    // longer covers it.
    EXPECT_FALSE(f.list().mask().contains(f.box(saved).center()));
    NotificationId there =
        f.list().push(Notification::error("Termin nicht gespeichert").in_scope("calendar"));
    EXPECT_TRUE(f.list().entry(there)->isVisible());
    // Far longer than its time, but none of it counts for an entry that is hidden.
    clock->advance(std::chrono::minutes(20));
    EXPECT_TRUE(f.list().contains(saved));

    f.list().show_scope("mail");
    EXPECT_TRUE(f.list().entry(saved)->isVisible());
    EXPECT_TRUE(f.list().entry(failed)->isVisible());
    EXPECT_FALSE(f.list().entry(there)->isVisible());
    // Both are back in their old order, with the error below the information pushed before it.
    EXPECT_LT(f.box(saved).bottom(), f.box(failed).top());
    // A whole time from the return, not the half that was left when the entry was hidden.
    clock->advance(w::kLinger - std::chrono::milliseconds(1));
    EXPECT_TRUE(f.list().contains(saved));
    clock->advance(1);
    EXPECT_FALSE(f.list().contains(saved));

    f.list().show_scope("");
    EXPECT_TRUE(f.list().entry(there)->isVisible());
    EXPECT_TRUE(f.list().entry(failed)->isVisible());
    // What a part's entries concern is gone: they go, the others stay.
    f.list().remove_scope("mail");
    // The information from the mail part has gone by its time already, so the error is the one
    // taken out here. The entry of no part and the one of the calendar stay in push order.
    EXPECT_EQ(f.list().ids(), (std::vector<NotificationId>{everywhere, there}));
    f.list().set_executor(nullptr);
}

TEST(Notifications, TextIsInThePopoverColourFromTheStart) {
    // The two colours differ on purpose, so a label that took the general foreground would be
    // black and not red. The theme is loaded before the window opens; nothing here changes it
    // after the entry is made.
    LightTheme theme(R"("name": "Red on popover", "mode": "light",
                        "colors": {"popover.foreground": "#ff0000", "foreground": "#000000"})");
    Fixture f;
    NotificationId id = f.list().push(conflict(1));
    for (const char* name : {"notification-title", "notification-text"}) {
        SCOPED_TRACE(name);
        // The labels are found by object name, so those names are part of what this test relies
        // on.
        auto* label = f.list().entry(id)->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor("#ff0000"));
    }
}

TEST(Notifications, ShownEntriesTakeANewThemesSizes) {
    Fixture f;
    NotificationId id = f.list().push(Notification::info("Größer"));
    auto* text = f.list().entry(id)->findChild<QLabel*>("notification-text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->font().pixelSize(), 14);
    // Loaded while the entry is on screen, in contrast to the test above. The guard is declared
    // after the fixture and so puts the built-in theme back while the window is still open.
    LightTheme theme(R"("name": "Large", "mode": "light", "font.size": 20)");
    // 0.875 rem of text; 360 px wide and 16 px from the corner at a rem of 16.
    EXPECT_EQ(text->font().pixelSize(), 18);
    // Sizes scale with the font size of 20: 0.875 times 20 is 17.5, rounded to 18; the width is
    // 360 / 16 * 20 = 450; the margin of 16 becomes 20, and the padding of 12 becomes 15.
    EXPECT_EQ(f.box(id).width(), 450);
    EXPECT_EQ(f.box(id).bottom() + 1, f.root().height() - 20);
    EXPECT_EQ(f.list().entry(id)->layout()->contentsMargins().top(), 15);
}

TEST(Notifications, EntriesThatGoAreFreedWithAllTheirParts) {
    // Under the address sanitizer anything of an entry left behind is reported as a leak.
    Fixture f;
    // Watches the entries without owning them; a pointer that is not null at the end marks an
    // entry that was never deleted.
    std::vector<QPointer<QWidget>> gone;
    for (int i = 0; i < 20; ++i) {
        NotificationId id = f.list().push(conflict(i));
        gone.emplace_back(f.list().entry(id));
        // Removed right after the push, so the list never holds more than one entry while the
        // removed ones wait for their deletion.
        f.list().remove(id);
    }
    // Carries out the waiting deletions in one go, since no event loop runs in between.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget>& entry : gone)
        EXPECT_TRUE(entry.isNull());
}

} // namespace
