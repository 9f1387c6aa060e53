// A compose session in a window of its own, offscreen: the title follows the subject and is
// handed over only when it changed, Send and Discard lead the ribbon, Ctrl+Enter sends from any
// field while the other mail keys are left to the fields, the first focus, and the close guard
// (an unchanged message closes, a changed one stays and asks once while the question is open).

#include <QApplication>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <compose_fixture.hpp>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <large_screen.hpp>
#include <memory>
#include <optional>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/compose_view.hpp>
#include <ostrel_mail_ui/compose_window.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_ui/compose_header/compose_header.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/recipient_field/recipient_field.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <rich_text/editor_view.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/dispatcher.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>
#include <vector>

namespace {

namespace se = ostrel_mail_ui::session;
namespace cw = ostrel_mail_ui::compose_window;
namespace kit = ui_kit::widgets;
namespace cs = ostrel_core::store;
using compose_fixture::use_language;

// Counts the title changes a window receives.
class TitleChanges final : public QObject {
public:
    // Public so that a test can set it to zero once the window is up and count from there.
    int count = 0;

protected:
    // Returning false lets the event go on to the window, so watching changes nothing.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowTitleChange)
            ++count;
        return false;
    }
};

// open() builds a main window, a session and a compose window around it, and TearDown() takes them
// down again. Tests that loop over cases call both once per round, so TearDown() must cope with
// being run again by the framework when nothing is left. The recorded events outlive it: a loop
// whose rounds raise the same events clears them itself.
class ComposeWindowTest : public testing::Test {
public:
    void SetUp() override {
        use_language("en");
        // A function-local static runs its initializer once per process, so the keys are
        // registered a single time however many tests run.
        static const bool keys = [] {
            ostrel_mail_ui::register_texts_and_keys(ui_kit::App::current());
            return true;
        }();
        (void)keys;
    }
    // The order matters. The subscription goes first, so that nothing raised while closing is
    // recorded or opens another question; the dialogs are cancelled while their window still
    // stands; the session is let go after both windows.
    void TearDown() override {
        events_.reset();
        for (kit::Dialog* dialog : dialogs_)
            if (dialog)
                dialog->cancel();
        // Closes without the close guard, which would keep a window with a changed message open.
        if (window)
            cw::close_compose_window(*window);
        window.reset();
        // The content belongs to the window just closed, so the pointer must not be used until
        // open() sets it again.
        root = nullptr;
        if (main_.is_open())
            main_.window()->close();
        settle();
        session.reset();
        settle();
    }

    // A session made in the module's window, then opened in a compose window of its own.
    void open(se::ComposeSeed seed = {}) {
        // A seed without identities gets one sender, so tests name just the parts they care about.
        // A test that brings its own list keeps it.
        if (!seed.identities) {
            auto list = std::make_shared<std::vector<se::IdentityChoice>>();
            list->push_back({"Ada", "ada@example.org", cs::AccountId("acc-1"), std::nullopt});
            seed.identities = list;
        }
        // The session starts out in this window and is moved by open_compose_window() below, which
        // is why a test can check that it was told its new window.
        main_ = kit::open_window({"main", 400, 300});
        session = se::ComposeSession::create(ui_kit::App::current(), std::move(seed), main_);
        // Subscribed before the compose window opens, so an event raised during opening is
        // recorded too and the checks for no events cover it.
        events_ = std::make_unique<ui_kit::Subscription>(ui_kit::subscribe<se::ComposeEvent>(
            *session, [this](const se::ComposeEvent& e) { events.push_back(e); }));
        window = cw::open_compose_window(*session, ui_kit::App::current());
        ASSERT_TRUE(window.has_value());
        root = qobject_cast<cw::ComposeWindow*>(window->window()->root().content());
        ASSERT_NE(root, nullptr);
        // The filter comes after opening, so the count says nothing about the first title. Tests
        // that count set it to zero themselves.
        window->window()->installEventFilter(&titles);
        settle();
    }

    void settle() {
        // Work done in one pass can queue more for the next, as when a change asks for a render
        // that then moves the focus. The number of passes is fixed; whatever may take longer is
        // waited for with eventually().
        for (int i = 0; i < 4; ++i)
            kit::testing::run_pending();
    }

    // This and the accessors below go through root, so they hold between open() and TearDown() and
    // must be asked again after each new open().
    se::ComposeView* view() const { return root->compose_view(); }
    kit::TextInput* subject() const { return view()->controls().subject.data(); }
    kit::TextInput* to_input() const { return view()->controls().to->input(); }
    rich_text::editor::RichTextEditorView* editor() const { return view()->editor_view(); }

    // Counts the recorded events that hold the alternative E, over everything since the list was
    // last cleared.
    template <class E> int count() const {
        int n = 0;
        for (const se::ComposeEvent& e : events)
            n += std::holds_alternative<E>(e) ? 1 : 0;
        return n;
    }

    // Adds at the caret, so a second call goes on from the first: "Lunch" and then " " leaves
    // "Lunch ". Renders wait until the whole text is in.
    void type(QWidget* widget, const char* text) {
        widget->setFocus();
        QTest::keyClicks(widget, text);
        settle();
    }

    // What the mail module does on CloseRequested: its discard question, in the window.
    void ask_on_close_request() {
        // Takes the place of the subscription made in open() instead of joining it; with both
        // alive each event would be recorded twice. It needs the session, so it is called after
        // open().
        events_ = std::make_unique<ui_kit::Subscription>(
            ui_kit::subscribe<se::ComposeEvent>(*session, [this](const se::ComposeEvent& e) {
                events.push_back(e);
                if (std::holds_alternative<se::event::CloseRequested>(e)) {
                    auto* dialog = new kit::Dialog(window->window()->root());
                    dialog->open();
                    dialogs_.push_back(dialog);
                }
            }));
    }

    std::optional<ui_kit::Handle<se::ComposeSession>> session;
    std::optional<kit::WindowHandle> window;
    // Not owned; null unless a compose window is open.
    cw::ComposeWindow* root = nullptr;
    std::vector<se::ComposeEvent> events;
    TitleChanges titles;

private:
    kit::WindowHandle main_;
    std::unique_ptr<ui_kit::Subscription> events_;
    // QPointer turns null when its dialog is destroyed, so entries from earlier rounds can stay in
    // the list.
    std::vector<QPointer<kit::Dialog>> dialogs_;
};

TEST_F(ComposeWindowTest, TitleIsTheTrimmedSubjectOrUntitledInBothLanguages) {
    struct Case {
        const char* language;
        const char* subject;
        const char* title;
    };
    // A subject of nothing but spaces and a tab counts as empty. The spaces around "Lunch on
    // Friday?" are cut while those inside stay.
    const Case cases[] = {
        {"en", "", "Untitled – Message"},
        {"en", "  \t ", "Untitled – Message"},
        {"en", "  Lunch on Friday? ", "Lunch on Friday? – Message"},
        {"de", "", "Unbenannt – Nachricht"},
        {"de", "Mittagessen", "Mittagessen – Nachricht"},
    };
    for (const Case& c : cases) {
        use_language(c.language);
        se::ComposeSeed seed;
        seed.subject = c.subject;
        open(std::move(seed));
        // The same title must show up in three places: as computed from the session, on the
        // platform window, and in the text the compose window draws itself.
        EXPECT_EQ(cw::window_title(session->read()), c.title) << c.subject;
        EXPECT_EQ(window->window()->windowTitle().toStdString(), c.title) << c.subject;
        EXPECT_EQ(root->title_text()->text().toStdString(), c.title) << c.subject;
        // The next round's open() needs the old windows and session gone. The framework's own call
        // after the last round then finds nothing to close.
        TearDown();
    }
}

TEST_F(ComposeWindowTest, TitleFollowsTheSubjectAndIsHandedOverOnlyWhenItChanged) {
    open();
    EXPECT_EQ(window->window()->windowTitle().toStdString(), "Untitled – Message");
    titles.count = 0;

    type(subject(), "Lunch");
    EXPECT_EQ(window->window()->windowTitle().toStdString(), "Lunch – Message");
    EXPECT_EQ(root->title_text()->text().toStdString(), "Lunch – Message");
    // Five letters but one title change: the pending renders run after the last key, so the title
    // goes from "Untitled" to "Lunch" in one step.
    EXPECT_EQ(titles.count, 1);

    // A trailing space leaves the trimmed subject, and so the title, as it was.
    type(subject(), " ");
    // The subject itself keeps the space; trimming is done for the title alone.
    EXPECT_EQ(session->read().snapshot().subject, "Lunch ");
    EXPECT_EQ(titles.count, 1);

    // Renders without a new title hand nothing over, even when the platform title was changed
    // behind the window's back.
    window->window()->setWindowTitle("elsewhere");
    titles.count = 0;
    // A bare notify asks for a render with nothing changed. The platform title is now "elsewhere",
    // so handing "Lunch – Message" over again would be a real change and would be counted.
    session->update([](se::ComposeSession&, se::ComposeSession::Ctx& ctx) { ctx.notify(); });
    settle();
    EXPECT_EQ(titles.count, 0);
    // The comparison is made against the title last handed over, not against what the platform
    // shows.
    EXPECT_EQ(root->shown_title(), "Lunch – Message");

    subject()->selectAll();
    QTest::keyClick(subject(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(window->window()->windowTitle().toStdString(), "Untitled – Message");
    // Counted from zero again: emptying the subject gives a new title, which is handed over
    // although the platform title had been changed.
    EXPECT_EQ(titles.count, 1);
}

TEST_F(ComposeWindowTest, OpensAtItsSizeInItsOwnWindowWithTheSessionToldSo) {
    open();
    EXPECT_EQ(window->window()->size(), QSize(980, 760));
    // The session was created with the main window, so equal ids show that it was moved to the new
    // one.
    EXPECT_EQ(session->read().window().id(), window->id());
    EXPECT_EQ(root->window_handle().id(), window->id());
    EXPECT_EQ(view()->place(), se::Place::Window);
    // The body editor has the first focus.
    EXPECT_EQ(window->window()->focusWidget(), editor());
}

TEST_F(ComposeWindowTest, RecipientsFirstPutsTheFirstFocusInTo) {
    se::ComposeSeed seed;
    seed.focus_recipients_first = true;
    open(std::move(seed));
    EXPECT_EQ(window->window()->focusWidget(), to_input());
}

// Send leads the window's ribbon, so Tab must stay among the text fields and a space typed
// there must never reach a command.
TEST_F(ComposeWindowTest, TabWalksTheTextFieldsAndSpacesTypedThereNeverPressACommand) {
    se::ComposeSeed seed;
    seed.focus_recipients_first = true;
    open(std::move(seed));
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // walk starts with activating this one.
    window->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto name = [&] {
        return focused() ? focused()->objectName().toStdString() : std::string("nothing");
    };
    // Activation and the first focus can arrive after several rounds of events, so the start of
    // the walk is waited for.
    ASSERT_TRUE(test_support::eventually([&] {
        settle();
        return focused() == to_input();
    })) << name();
    // Sends Tab to whatever has the focus at that moment and returns where the focus went, so each
    // step starts from the result of the one before.
    const auto tab = [&](bool back) {
        QTest::keyClick(focused(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        settle();
        return focused();
    };
    EXPECT_EQ(tab(false), subject()) << name();
    QTest::keyClicks(focused(), "Plan for the week");
    QTest::keyClick(focused(), Qt::Key_Space);
    settle();
    // The space pressed on its own is in the subject too, untrimmed. Had the focus been on Send,
    // it would have pressed the button.
    EXPECT_EQ(session->read().snapshot().subject, "Plan for the week ");
    EXPECT_EQ(tab(false), editor()) << name();
    QTest::keyClicks(focused(), "See you then");
    settle();
    EXPECT_NE(session->read().snapshot().body.text().find("See you then"), std::string::npos);
    // The way back visits the same fields in reverse: body, subject, To.
    EXPECT_EQ(tab(true), subject()) << name();
    EXPECT_EQ(tab(true), to_input()) << name();
    EXPECT_EQ(count<se::event::Send>(), 0);
    EXPECT_EQ(count<se::event::CloseRequested>(), 0);
}

// Tab stays among the text fields, so F6 and Shift+F6 move between the fields, the commands and
// the body; on the commands Tab walks them all, each showing its focus ring, and Space presses
// the one that has the focus.
class ComposeWindowRegions : public ComposeWindowTest {
public:
    // Opens the window and returns once the focus is where the test starts from, in To or in the
    // body. Region keys count from the focused widget, so pressing one earlier would start from
    // somewhere else.
    void open_active(bool recipients_first) {
        se::ComposeSeed seed;
        seed.focus_recipients_first = recipients_first;
        open(std::move(seed));
        // Sending later is offered, so that its command takes the focus too.
        session->update([](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
            s.send_later = std::make_shared<const se::SendLaterProvider>([](const cs::AccountId&) {
                return std::optional<se::SendLaterInfo>(se::SendLaterInfo{{}, {}, {}, true});
            });
            ctx.notify();
        });
        window->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        // The cast gives both branches a common type, since the two are different widget classes.
        QWidget* first = recipients_first ? static_cast<QWidget*>(to_input()) : editor();
        ASSERT_TRUE(test_support::eventually([&] {
            settle();
            return QApplication::focusWidget() == first;
        })) << focused_name();
    }
    static std::string focused_name() {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName().toStdString() : std::string("nothing");
    }
    // The target is looked up anew for each key, so a series of keys follows the focus as it
    // moves.
    void key(const char* keystroke) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        kit::testing::press(target, keystroke);
        settle();
    }
    // Whether `button` shows its focus ring: the ring colour on its start edge.
    static bool ring_shown(QWidget* button) {
        // Looks one pixel in from the left edge at half the height and allows a difference below
        // 40 per channel. Drawing the ring elsewhere on the button would need another sample
        // point.
        const QImage image = kit::testing::grab(button);
        const QColor seen = kit::testing::pixel(image, QPointF(1, button->height() / 2.0));
        const QColor ring = kit::theme_color("ring");
        return std::abs(seen.red() - ring.red()) < 40 &&
               std::abs(seen.green() - ring.green()) < 40 &&
               std::abs(seen.blue() - ring.blue()) < 40;
    }
};

TEST_F(ComposeWindowRegions, RegionKeysMoveBetweenTheFieldsTheCommandsAndTheBody) {
    struct Row {
        bool from_to; // else from the body
        std::vector<const char*> keys;
        const char* lands_on;
    };
    // F6 goes fields, commands, body and round again; Shift+F6 goes the other way. From To, one F6
    // lands on Send, the second in the body, the third back in To. The commands are entered at
    // Send from either side.
    const Row rows[] = {
        {true, {"f6"}, "window-send"},
        {true, {"shift-f6"}, "compose-editor"},
        {false, {"f6"}, "to"},
        {false, {"shift-f6"}, "window-send"},
        {true, {"f6", "f6"}, "compose-editor"},
        {true, {"f6", "shift-f6"}, "to"},
        {true, {"f6", "f6", "f6"}, "to"},
        {false, {"shift-f6", "shift-f6", "shift-f6"}, "compose-editor"},
        // Back to the field that was left, not to the first.
        {true, {"tab", "f6", "f6", "f6"}, "compose-subject"},
        {true, {"tab", "shift-f6", "shift-f6", "shift-f6"}, "compose-subject"},
    };
    for (const Row& row : rows) {
        // Spells out the start and the keys for a failure message, such as "to f6 f6 ".
        const std::string trace = std::string(row.from_to ? "to" : "body") + " " + [&] {
            std::string k;
            for (const char* key : row.keys)
                k += std::string(key) + " ";
            return k;
        }();
        open_active(row.from_to);
        for (const char* keystroke : row.keys)
            key(keystroke);
        // The To row is checked by its inner input, which takes the focus; the other places are
        // found by their element ids.
        QWidget* expected = std::string(row.lands_on) == "to"
                                ? static_cast<QWidget*>(to_input())
                                : kit::testing::find(root, ui_kit::ElementId(row.lands_on));
        ASSERT_NE(expected, nullptr) << row.lands_on;
        EXPECT_EQ(QApplication::focusWidget(), expected) << trace << "-> " << focused_name();
        // Passing over Send and the other commands with the region keys must not press one.
        EXPECT_TRUE(events.empty()) << trace;
        TearDown();
    }
}

TEST_F(ComposeWindowRegions, TabOnTheCommandsReachesEveryMessageCommandWithItsFocusRing) {
    for (const bool from_to : {true, false}) {
        SCOPED_TRACE(from_to ? "from To" : "from the body");
        open_active(from_to);
        // The commands lie one F6 after the fields and one Shift+F6 before the body, so both
        // starts arrive at the first command.
        key(from_to ? "f6" : "shift-f6");
        // The view's own order sets the length of the walk, so a command added to it is covered
        // without a change here.
        const std::vector<QWidget*> commands = view()->command_order();
        ASSERT_FALSE(commands.empty());
        std::vector<std::string> reached;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            QWidget* focused = QApplication::focusWidget();
            // A stop on something that is not a button means Tab left the commands; the walk ends
            // there and names the widget.
            ASSERT_NE(qobject_cast<kit::Button*>(focused), nullptr) << focused_name();
            EXPECT_TRUE(ring_shown(focused)) << focused_name();
            reached.push_back(focused_name());
            key("tab");
        }
        // Round the row and back to the first.
        EXPECT_EQ(QApplication::focusWidget(), commands.front()) << focused_name();
        // One step back from the first goes round to the last, so the row is closed in both
        // directions.
        key("shift-tab");
        EXPECT_EQ(QApplication::focusWidget(), commands.back()) << focused_name();
        // The message commands in their order, among the formatting ones.
        const std::vector<std::string> named = {"window-send",
                                                "window-discard",
                                                "window-send-later",
                                                "window-attach",
                                                "window-signature",
                                                "window-importance-high",
                                                "window-importance-low",
                                                "window-receipt",
                                                "show-cc",
                                                "show-bcc"};
        // Each search starts where the previous one ended, so the names must come in this order
        // while other commands may stand between them. Once a name is missing, those after it are
        // reported as well.
        auto at = reached.begin();
        for (const std::string& id : named) {
            at = std::find(at, reached.end(), id);
            EXPECT_NE(at, reached.end()) << id << " not reached in order";
        }
        EXPECT_TRUE(events.empty());
        TearDown();
    }
}

TEST_F(ComposeWindowRegions, SpaceOnACommandReachedByKeysPressesIt) {
    struct Row {
        const char* id;
        // The condition gets the fixture, so it can look at events, session or focus, whichever
        // shows that the command took effect.
        std::function<bool(ComposeWindowRegions&)> done;
    };
    // Send and CloseRequested are each expected from a single row, so their counts come out as 1
    // although the events are not cleared between rounds.
    const Row rows[] = {
        {"window-send", [](ComposeWindowRegions& t) { return t.count<se::event::Send>() == 1; }},
        {"window-discard",
         [](ComposeWindowRegions& t) { return t.count<se::event::CloseRequested>() == 1; }},
        {"window-importance-high",
         [](ComposeWindowRegions& t) {
             return t.session->read().importance == se::kImportanceHigh;
         }},
        {"window-importance-low",
         [](ComposeWindowRegions& t) {
             return t.session->read().importance == se::kImportanceLow;
         }},
        {"window-receipt", [](ComposeWindowRegions& t) { return t.session->read().read_receipt; }},
        // The row shown takes the focus, so what is typed next is an address.
        {"show-cc",
         [](ComposeWindowRegions& t) {
             // The row's control is tested before its input is used, because the flag in the
             // session can be set before the view has built the row.
             return t.session->read().show_cc && t.view()->controls().cc &&
                    QApplication::focusWidget() == t.view()->controls().cc->input();
         }},
        {"show-bcc",
         [](ComposeWindowRegions& t) {
             return t.session->read().show_bcc && t.view()->controls().bcc &&
                    QApplication::focusWidget() == t.view()->controls().bcc->input();
         }},
    };
    for (const Row& row : rows) {
        open_active(true);
        key("f6");
        // The walk is bounded by the number of commands, so an id that is missing ends the loop,
        // and the assertion below names where the focus stopped.
        for (std::size_t i = 0; i < view()->command_order().size() && focused_name() != row.id; ++i)
            key("tab");
        ASSERT_EQ(focused_name(), row.id);
        key("space");
        // Polled, since the row's control and its focus may come later than the key itself.
        EXPECT_TRUE(test_support::eventually([&] {
            settle();
            return row.done(*this);
        })) << row.id;
        TearDown();
    }
}

// Coming back by F6 keeps what the field holds and where its caret was.
TEST_F(ComposeWindowRegions, BackInAFieldByRegionKeysTheTextTypedGoesOnWhereItWas) {
    for (const char* keystroke : {"f6", "shift-f6"}) {
        open_active(true);
        key("tab");
        ASSERT_EQ(QApplication::focusWidget(), subject()) << focused_name();
        QTest::keyClicks(subject(), "Plan");
        // There are three regions, so three presses in one direction come back to the field that
        // was left.
        for (int i = 0; i < 3; ++i)
            key(keystroke);
        ASSERT_EQ(QApplication::focusWidget(), subject()) << keystroke << " " << focused_name();
        // The result tells how the focus came back: selected text would be replaced and leave "
        // B", and a caret at the start would give " BPlan".
        QTest::keyClicks(subject(), " B");
        settle();
        EXPECT_EQ(session->read().snapshot().subject, "Plan B") << keystroke;
        TearDown();
    }
}

// However the region keys went round, a space typed in the body is text.
TEST_F(ComposeWindowRegions, ASpaceTypedInTheBodyAfterTheRegionKeysNeverPressesACommand) {
    for (const char* keystroke : {"f6", "shift-f6"}) {
        open_active(false);
        // One full round from the body through the fields and the commands, or the other way, back
        // to the body.
        for (int i = 0; i < 3; ++i)
            key(keystroke);
        ASSERT_EQ(QApplication::focusWidget(), editor()) << keystroke << " " << focused_name();
        QTest::keyClicks(editor(), "a b");
        key("space");
        key("enter");
        // "a b" and the space sent on its own make "a b ". The search leaves open what Enter adds
        // after it.
        EXPECT_NE(session->read().snapshot().body.text().find("a b "), std::string::npos)
            << keystroke;
        EXPECT_TRUE(events.empty()) << keystroke;
        // A space that reached the commands could also have changed the session without an event,
        // as the importance toggles and the Cc button do.
        EXPECT_EQ(session->read().importance, se::kImportanceNormal);
        EXPECT_FALSE(session->read().show_cc);
        TearDown();
    }
}

// Files a file manager drops on the compose window are attached, in their order; a drag of no
// local file is not taken.
TEST_F(ComposeWindowTest, FilesDroppedOnTheWindowAreAttached) {
    open();
    QTemporaryDir dir;
    std::vector<std::string> paths;
    for (const char* name : {"plan.pdf", "notes.txt"}) {
        paths.push_back(dir.filePath(name).toStdString());
        // The file object ends with each round, which flushes and closes it, so the content is on
        // disk before the drop.
        QFile file(QString::fromStdString(paths.back()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello");
    }
    // Plays a drag as Qt delivers it: first the enter, and the drop just when the enter was
    // accepted. Returns whether the files were taken.
    const auto drop = [&](const QList<QUrl>& urls) {
        // The events hold a pointer to this data, so it has to live until both have been
        // delivered.
        QMimeData data;
        data.setUrls(urls);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(QPoint(40, 40), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(root, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(40, 40), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(root, &dropped);
        return dropped.isAccepted();
    };
    // A web address names no local file, so the drag is refused on entering and no drop is sent.
    EXPECT_FALSE(drop({QUrl("https://example.org/plan.pdf")}));
    ASSERT_TRUE(drop({QUrl::fromLocalFile(QString::fromStdString(paths[0])),
                      QUrl::fromLocalFile(QString::fromStdString(paths[1]))}));
    // Attaching goes on after the drop has been accepted, so the list is polled for up to ten
    // seconds.
    ASSERT_TRUE(test_support::eventually(
        [&] {
            settle();
            return session->read().attachments.size() == 2;
        },
        std::chrono::seconds(10)));
    // The order is that of the drop; sorting by name would put "notes.txt" first.
    EXPECT_EQ(session->read().attachments[0].name, "plan.pdf");
    EXPECT_EQ(session->read().attachments[1].name, "notes.txt");
}

TEST_F(ComposeWindowTest, SendAndDiscardLeadTheRibbonInBothLanguages) {
    struct Case {
        const char* language;
        const char* send;
        const char* tip;
        const char* discard;
    };
    const Case cases[] = {
        {"en", "Send", "Send (Ctrl+Enter)", "Discard"},
        {"de", "Senden", "Senden (Strg+Enter)", "Verwerfen"},
    };
    for (const Case& c : cases) {
        use_language(c.language);
        open();
        // The ribbon is checked twice: here as the value it is built from, and further down as the
        // buttons found in the window.
        const ostrel_ui::ribbon::Ribbon ribbon =
            se::compose_ribbon_value(*session, se::Place::Window, window->window());
        EXPECT_EQ(ribbon.id.str(), "compose-window");
        ASSERT_FALSE(ribbon.groups.empty());
        const ostrel_ui::ribbon::RibbonGroup& first = ribbon.groups.front();
        // Exactly two commands stand in the leading group, so one more added there fails here even
        // if Send and Discard keep their places.
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(first[0].id.str(), "window-send");
        EXPECT_EQ(first[1].id.str(), "window-discard");
        // The session's own groups follow.
        ASSERT_GT(ribbon.groups.size(), 1u);

        auto* send =
            qobject_cast<kit::Button*>(kit::testing::find(root, ui_kit::ElementId("window-send")));
        auto* discard = qobject_cast<kit::Button*>(
            kit::testing::find(root, ui_kit::ElementId("window-discard")));
        ASSERT_NE(send, nullptr);
        ASSERT_NE(discard, nullptr);
        EXPECT_EQ(send->text().toStdString(), c.send);
        EXPECT_EQ(send->toolTip().toStdString(), c.tip);
        EXPECT_EQ(send->icon_path(), ostrel_ui::icons::path(ostrel_ui::icons::AppIcon::Send));
        // The line above ties the button to the AppIcon entry; this one fixes the file that entry
        // stands for.
        EXPECT_EQ(send->icon_path(), "icons/tabler/outline/send.svg");
        EXPECT_EQ(discard->text().toStdString(), c.discard);
        EXPECT_EQ(discard->icon_path(), "icons/tabler/outline/trash.svg");

        QTest::mouseClick(send, Qt::LeftButton);
        settle();
        // Discard merely asks: it raises CloseRequested and leaves the window open. Nobody answers
        // here, since ask_on_close_request() was not called.
        QTest::mouseClick(discard, Qt::LeftButton);
        settle();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_TRUE(std::holds_alternative<se::event::Send>(events[0]));
        EXPECT_TRUE(std::holds_alternative<se::event::CloseRequested>(events[1]));
        // TearDown() keeps the recorded events, and the next language expects exactly two again.
        events.clear();
        TearDown();
    }
}

TEST_F(ComposeWindowTest, HeaderHasSendButNeitherDiscardNorPopOut) {
    open();
    // The header's own button has the id "send", apart from the ribbon's "window-send".
    EXPECT_NE(kit::testing::find(root, ui_kit::ElementId("send")), nullptr);
    EXPECT_EQ(kit::testing::find(root, ui_kit::ElementId("discard")), nullptr);
    EXPECT_EQ(kit::testing::find(root, ui_kit::ElementId("pop-out")), nullptr);
}

TEST_F(ComposeWindowTest, CtrlEnterSendsFromEveryFieldAndTheOtherMailKeysDoNothingToMail) {
    struct Case {
        const char* target;
        const char* key;
        int sends;
    };
    const Case cases[] = {
        {"editor", "ctrl-enter", 1},    {"subject", "ctrl-enter", 1}, {"to", "ctrl-enter", 1},
        {"editor", "ctrl-r", 0},        {"subject", "ctrl-r", 0},     {"editor", "ctrl-shift-r", 0},
        {"subject", "ctrl-shift-r", 0}, {"editor", "ctrl-f", 0},      {"subject", "ctrl-f", 0},
        {"editor", "ctrl-n", 0},        {"subject", "ctrl-n", 0},     {"to", "ctrl-e", 0},
    };
    for (const Case& c : cases) {
        se::ComposeSeed seed;
        seed.body = rte_model::doc::Document::from_plain_text("Hello");
        open(std::move(seed));
        // Looked up by name after open(), because each round has new widgets and a pointer kept in
        // the table would be stale.
        QWidget* target = std::string(c.target) == "editor"    ? editor()
                          : std::string(c.target) == "subject" ? static_cast<QWidget*>(subject())
                                                               : to_input();
        target->setFocus();
        // Taken before the key, so that a line break which Ctrl+Enter might leave in the body
        // would show as a difference.
        const std::string body = session->read().snapshot().body.text();
        kit::testing::press(target, c.key);
        settle();
        EXPECT_EQ(count<se::event::Send>(), c.sends) << c.target << " " << c.key;
        if (c.sends == 0) {
            EXPECT_TRUE(events.empty()) << c.target << " " << c.key;
        } else {
            // Taken by the window: nothing reached the editor's text.
            EXPECT_EQ(session->read().snapshot().body.text(), body) << c.target;
        }
        events.clear();
        TearDown();
    }
}

TEST_F(ComposeWindowTest, MailKeysOtherThanSendPassOnToTheTextFields) {
    open();
    for (const char* key : {"ctrl-r", "ctrl-shift-r", "ctrl-f", "ctrl-n", "ctrl-e", "delete"}) {
        // Asks the keymap directly along the subject's dispatch path. A result that is not
        // consumed means no binding took the key, so it stays with the text field.
        const auto result =
            ui_kit::dispatch(ui_kit::App::current().keymap(), kit::dispatch_path(subject()),
                             *ui_kit::Keystroke::parse(key));
        EXPECT_FALSE(result.consumed()) << key << " taken by " << result.action.value_or("");
    }
    // Delete edits the text as anywhere else.
    type(subject(), "Lunch");
    // With the caret at the start, Delete removes the "L" and leaves "unch", and no message is
    // deleted.
    subject()->setCursorPosition(0);
    kit::testing::press(subject(), "delete");
    settle();
    EXPECT_EQ(session->read().snapshot().subject, "unch");
    EXPECT_TRUE(events.empty());
}

TEST_F(ComposeWindowTest, ClosingAsksOnlyWhenSomethingWouldBeLost) {
    struct Case {
        const char* name;
        std::function<void(ComposeWindowTest&)> change;
        bool closes;
    };
    // Closing is refused while the message differs from the saved record. Text still in the To
    // input counts as a change although it is not a recipient yet. Saving the current snapshot
    // makes the two equal, so the last case closes again.
    const Case cases[] = {
        {"unchanged", [](ComposeWindowTest&) {}, true},
        {"subject typed", [](ComposeWindowTest& t) { t.type(t.subject(), "Lunch"); }, false},
        {"body typed",
         [](ComposeWindowTest& t) {
             // The click puts the caret into the body as a user would, before type() sets the
             // focus and sends the keys.
             QTest::mouseClick(t.editor(), Qt::LeftButton, {}, QPoint(20, 10));
             t.type(t.editor(), "Hi");
         },
         false},
        {"address typed, not yet a chip",
         [](ComposeWindowTest& t) { t.type(t.to_input(), "bob@example.org"); }, false},
        {"changed, then saved",
         [](ComposeWindowTest& t) {
             t.type(t.subject(), "Lunch");
             t.session->update([](se::ComposeSession& s, se::ComposeSession::Ctx&) {
                 s.set_saved_record(s.snapshot());
             });
         },
         true},
    };
    for (const Case& c : cases) {
        open();
        ask_on_close_request();
        c.change(*this);
        // The change itself must raise nothing, so that the counts below come from closing alone.
        ASSERT_TRUE(events.empty()) << c.name;
        // QWidget::close() returns whether the window accepted the close, so the guard's answer
        // can be read at once.
        EXPECT_EQ(window->window()->close(), c.closes) << c.name;
        settle();
        EXPECT_EQ(window->is_open(), !c.closes) << c.name;
        if (c.closes) {
            EXPECT_TRUE(events.empty()) << c.name;
            // The window is gone, so its handle is dropped and TearDown() does not close it a
            // second time.
            window.reset();
            TearDown();
            continue;
        }
        // The first refused close raises one request, and the subscriber answers it with the
        // dialog found on the next line.
        EXPECT_EQ(count<se::event::CloseRequested>(), 1) << c.name;
        ASSERT_NE(kit::Dialog::open_in(window->window()), nullptr) << c.name;
        // Closing again while the question is open stacks nothing.
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(window->window()->close()) << c.name;
        settle();
        EXPECT_EQ(count<se::event::CloseRequested>(), 1) << c.name;
        EXPECT_TRUE(window->is_open()) << c.name;
        // Once the question is answered with Cancel, the next close asks again.
        kit::Dialog::open_in(window->window())->cancel();
        EXPECT_FALSE(window->window()->close()) << c.name;
        settle();
        EXPECT_EQ(count<se::event::CloseRequested>(), 2) << c.name;
        events.clear();
        TearDown();
    }
}

TEST_F(ComposeWindowTest, ATypedAddressBecomesARecipientWhenTheWindowIsClosed) {
    open();
    type(to_input(), "bob@example.org");
    EXPECT_TRUE(session->read().snapshot().to.empty());
    // The close is refused because the message has changed, yet the attempt turns the typed text
    // into a recipient. The question, and a save that may follow it, thus see the address.
    EXPECT_FALSE(window->window()->close());
    const se::DraftRecord record = session->read().snapshot();
    ASSERT_EQ(record.to.size(), 1u);
    EXPECT_EQ(record.to[0].address, "bob@example.org");
}

TEST_F(ComposeWindowTest, WithoutItsSessionOrWindowClosingIsAllowed) {
    open();
    // The message has to be changed, or the last check below would be true as well and show
    // nothing.
    type(subject(), "Lunch");
    // With no session there is no message to lose, and with no window there is nowhere to ask;
    // either one allows closing. Both present and a changed message give false.
    EXPECT_TRUE(cw::may_close(ui_kit::Weak<se::ComposeSession>(), *window));
    EXPECT_TRUE(cw::may_close(session->downgrade(), kit::WindowHandle()));
    EXPECT_FALSE(cw::may_close(session->downgrade(), *window));
}

TEST_F(ComposeWindowTest, TheModuleClosesAChangedWindowWithoutAQuestion) {
    open();
    type(subject(), "Lunch");
    // The way out for the module once it has decided: it does not go through the guard, so the
    // changed subject neither stops it nor raises CloseRequested.
    cw::close_compose_window(*window);
    settle();
    EXPECT_FALSE(window->is_open());
    EXPECT_TRUE(events.empty());
    // Drops the handle of the closed window, so TearDown() does not close it again.
    window.reset();
}

TEST_F(ComposeWindowTest, ReplyWarningShowsUnderTheHeaderOnlyWhenThereIsOne) {
    open();
    // With no warning the notice does not exist at all; it is not merely hidden.
    EXPECT_EQ(kit::testing::find(root, ui_kit::ElementId("compose-reply-external")), nullptr);
    session->update([](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
        s.set_reply_warning(std::string("You are replying to an external address: x@y.example."),
                            ctx);
    });
    settle();
    QWidget* notice = kit::testing::find(root, ui_kit::ElementId("compose-reply-external"));
    ASSERT_NE(notice, nullptr);
    // Asked relative to root, so the answer does not depend on whether the window itself is on the
    // screen.
    EXPECT_TRUE(notice->isVisibleTo(root));
    const int header_bottom = view()->header()->geometry().bottom();
    // bottom() is the last row inside the rectangle, so a top greater than it means the two do not
    // overlap.
    EXPECT_GT(notice->geometry().top(), header_bottom);
    // The ribbon stands above the header, the body below it.
    EXPECT_LT(view()->ribbon()->mapTo(view(), QPoint()).y(), view()->header()->geometry().top());
    // Completes the order from top to bottom: ribbon, header, notice, body.
    QWidget* body = kit::testing::find(root, ui_kit::ElementId("compose-window-body"));
    ASSERT_NE(body, nullptr);
    EXPECT_GT(body->geometry().top(), notice->geometry().bottom());
}

} // namespace
