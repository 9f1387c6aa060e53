// A real compose session drawn inline and in its window: which header rows and actions show,
// the recipient problem inside the To row, the options row, the notices for an external request,
// an external reply and writing after hours, the attachment bar, the ribbon's commands by place
// and provider, typing into the fields and the body, and right to left.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <compose_fixture.hpp>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_mail_ui/compose_ribbon.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/compose_view.hpp>
#include <ostrel_mail_ui/compose_widgets.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/notice_bar/notice_bar.hpp>
#include <ostrel_ui/recipient_field/recipient_field.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <rich_text/editor_view.hpp>
#include <rich_text/positions.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>
#include <vector>

namespace {

namespace se = ostrel_mail_ui::session;
namespace rb = ostrel_ui::ribbon;
namespace kit = ui_kit::widgets;
namespace cs = ostrel_core::store;
using compose_fixture::use_language;
using ostrel_ui::recipient_field::Recipient;

// Wide enough for the whole ribbon to fit without its overflow menu.
constexpr int kWide = 1900;

// Returns the first `count` of three ready-made senders, so `count` must not exceed 3. The first
// two share account acc-1 and the third belongs to acc-2, which lets a test change the sender with
// or without changing the account. For a count of 0 the result is an empty list behind a non-null
// pointer, and show() treats that differently from no list.
se::IdentityChoices identities(std::size_t count) {
    auto list = std::make_shared<std::vector<se::IdentityChoice>>();
    const char* names[] = {"Ada Lovelace", "Ada (Team)", "Support"};
    const char* addresses[] = {"ada@example.org", "team@example.org", "help@other.example"};
    const char* accounts[] = {"acc-1", "acc-1", "acc-2"};
    for (std::size_t i = 0; i < count; ++i)
        list->push_back({names[i], addresses[i], cs::AccountId(accounts[i]), std::nullopt});
    return list;
}

// Builds an attachment whose content lives in memory, so the test needs no file on disk. The
// buffer really holds `size` bytes, which keeps the stated size and the content in agreement.
se::ComposeAttachment memory_attachment(std::string name, std::uint64_t size) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::size_t(size), 0x41);
    return {std::move(name), "application/octet-stream", se::MemorySource{bytes, "ref"}, size};
}

// Shared ground for the tests below: show() builds window, session, event subscription and view,
// change() and click() act on them, and part(), shown(), row_labels() and command() read the
// result. A test that loops over cases calls TearDown() itself between rounds, and gtest calls it
// once more at the end, so it must also cope with a window that is already gone or was never
// opened.
class ComposeViewTest : public testing::Test {
protected:
    // The tests compare labels and messages word for word in English, so the language is set again
    // before each of them.
    void SetUp() override { use_language("en"); }
    // Drops the subscription first, so closing the window can add nothing to `events`. The session
    // handle and the recorded events are left as they are: the next show() replaces the session,
    // but a loop that counts events per round has to clear the list itself.
    void TearDown() override {
        events_.reset();
        if (window.is_open())
            window.window()->close();
        // Deleting a null pointer does nothing, which is what a second TearDown() or a test that
        // skipped before show() relies on.
        delete window.window();
        kit::testing::run_pending();
    }

    // A session over `seed` shown in a window of its own at `place`.
    void show(se::ComposeSeed seed, se::Place place = se::Place::Inline,
              Qt::LayoutDirection direction = Qt::LeftToRight, int width = 900) {
        // Fills in one identity only when the seed carries no list at all. A seed with an empty
        // list keeps it, which is how the case of zero identities in the From row test gets
        // through.
        if (!seed.identities)
            seed.identities = identities(1);
        window = kit::open_window({"compose", width, 720});
        window.window()->setLayoutDirection(direction);
        // The order matters from here: the session is created with the window it belongs to, the
        // subscription listens before a view exists to raise events, and the view is built last
        // because it takes the session.
        session = se::ComposeSession::create(ui_kit::App::current(), std::move(seed), window);
        events_ = std::make_unique<ui_kit::Subscription>(ui_kit::subscribe<se::ComposeEvent>(
            *session, [this](const se::ComposeEvent& e) { events.push_back(e); }));
        view = new se::ComposeView(*session, place);
        window.window()->root().set_content(view);
        settle();
    }

    // Runs a set number of rounds instead of waiting for idle, so that work queued by one round
    // gets its turn in a later one. Anything that may take longer, such as reading files or a
    // focus change, is wrapped in eventually() with settle() called inside the condition.
    void settle() {
        for (int i = 0; i < 4; ++i)
            kit::testing::run_pending();
    }

    // Gives null both when no element has the id and when the element found is not a W. To prove
    // that an element is absent, use the plain QWidget form, where the second reason does not
    // arise.
    template <class W = QWidget> W* part(const std::string& id) const {
        return qobject_cast<W*>(kit::testing::find(view, ui_kit::ElementId(id)));
    }
    // Asks whether the widget would be visible if the view were, so the answer does not depend on
    // the window being on screen. An element that does not exist counts as not shown.
    bool shown(const std::string& id) const {
        QWidget* w = part(id);
        return w && w->isVisibleTo(view);
    }
    // Labels of the header rows, top to bottom.
    std::vector<std::string> row_labels() const {
        std::vector<std::string> out;
        // Rows come in the order of the child list, and that order is taken as top to bottom.
        // Hidden rows are skipped, and a visible row must contain a label by this name because the
        // pointer is used without a check.
        for (QWidget* row : view->header()->field_column()->findChildren<QWidget*>(
                 "compose-header-row", Qt::FindDirectChildrenOnly))
            if (row->isVisibleTo(view))
                out.push_back(
                    row->findChild<ostrel_ui::text_line::TextLine*>("compose-header-label")
                        ->text()
                        .toStdString());
        return out;
    }
    // Runs `fn` inside one session update, then notifies and lets the result be drawn. `fn`
    // therefore need not notify after setting a plain field such as `send_later`, and an empty
    // `fn` is a way to force another render.
    void change(const std::function<void(se::ComposeSession&, se::ComposeSession::Ctx&)>& fn) {
        session->update([&](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
            fn(s, ctx);
            ctx.notify();
        });
        settle();
    }
    // Presses the button with a real mouse event instead of calling its handler. The assertion
    // leaves only this function when the id is unknown, so the calling test carries on and fails
    // at its own checks.
    void click(const std::string& id) {
        auto* button = part<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // Rebuilds the ribbon's description from the session and looks the id up there, not among the
    // widgets. The result shows the state at the moment of the call, so a test calls it again
    // after a change. Null means the ribbon has no such command, which is different from a
    // disabled one.
    const rb::RibbonCommand* command(const std::string& id) const {
        for (const rb::RibbonGroup& group :
             se::compose_ribbon(*session, view->place() == se::Place::Inline ? "inline" : "window",
                                window.window()))
            for (const rb::RibbonCommand& c : group)
                if (c.id.str() == id) {
                    // The groups being walked are temporary, so the match is copied out before
                    // they go. A deque keeps the addresses of its elements when more are appended,
                    // so a pointer from an earlier call stays valid after later ones; a vector
                    // could move them.
                    commands_.push_back(c);
                    return &commands_.back();
                }
        return nullptr;
    }

    kit::WindowHandle window;
    std::optional<ui_kit::Handle<se::ComposeSession>> session;
    // Set by show() and of use only until TearDown(), which deletes the window that shows it. The
    // pointer is not reset to null in between.
    se::ComposeView* view = nullptr;
    // Grows in the order the session raised its events and is not emptied by show() or TearDown().
    std::vector<se::ComposeEvent> events;

private:
    // Kept as a pointer so that TearDown() can end the subscription ahead of the rest of the
    // fixture.
    std::unique_ptr<ui_kit::Subscription> events_;
    mutable std::deque<rb::RibbonCommand> commands_;
};

// The From row appears from the second identity on. With none or one there is nothing to choose,
// so To is the first row.
TEST_F(ComposeViewTest, FromRowOnlyWithTwoIdentities) {
    struct Case {
        std::size_t count;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {0, {"To", "Subject"}},
        {1, {"To", "Subject"}},
        {2, {"From", "To", "Subject"}},
    };
    for (const Case& c : cases) {
        se::ComposeSeed seed;
        seed.identities = identities(c.count);
        show(std::move(seed));
        EXPECT_EQ(row_labels(), c.rows) << c.count;
        if (c.count == 2) {
            auto* from = view->controls().from.data();
            ASSERT_NE(from, nullptr);
            EXPECT_EQ(from->count(), 2);
            EXPECT_EQ(from->itemText(0), "Ada Lovelace <ada@example.org>");
            EXPECT_EQ(from->currentIndex(), 0);
            EXPECT_EQ(from->accessibleName(), "From");
            // Choosing the other identity reaches the session.
            from->setCurrentIndex(1);
            // QComboBox does not send `activated` when code sets the index, only when a user picks
            // an entry. The test sends it by hand so that the change takes the same path as a real
            // choice.
            Q_EMIT from->activated(1);
            settle();
            EXPECT_EQ(session->read().from.read().selected, std::optional<std::size_t>(1));
        }
        TearDown();
    }
}

// A recipient in the seed's Cc list is enough to show the Cc row from the start and to take away
// its button. Bcc is empty in the seed, so its button stays until clicked, and the new row then
// appears between Cc and Subject.
TEST_F(ComposeViewTest, CcSeedShowsItsRowAndTheBccButtonStaysUntilClicked) {
    se::ComposeSeed seed;
    seed.cc = {{"cc@example.org", std::nullopt}};
    show(std::move(seed));
    EXPECT_EQ(row_labels(), (std::vector<std::string>{"To", "Cc", "Subject"}));
    EXPECT_FALSE(shown("show-cc"));
    ASSERT_TRUE(shown("show-bcc"));
    // The buttons sit in the To row.
    EXPECT_TRUE(view->controls().to_row->isAncestorOf(part("show-bcc")));
    click("show-bcc");
    EXPECT_EQ(row_labels(), (std::vector<std::string>{"To", "Cc", "Bcc", "Subject"}));
    // Once used, the button is gone from the view and not merely hidden, hence a check for null
    // and not for visibility.
    EXPECT_EQ(part("show-bcc"), nullptr);
}

TEST_F(ComposeViewTest, ShowCcButtonShowsTheRow) {
    show({});
    ASSERT_TRUE(shown("show-cc"));
    ASSERT_TRUE(shown("show-bcc"));
    click("show-cc");
    EXPECT_EQ(row_labels(), (std::vector<std::string>{"To", "Cc", "Subject"}));
    EXPECT_EQ(part("show-cc"), nullptr);
    EXPECT_TRUE(shown("show-bcc"));
    // The new row's field has the focus the vanished button held.
    QWidget* cc = session->read().cc_field.read().input.read().focus.widget();
    ASSERT_NE(cc, nullptr);
    // Asks the window for its focus widget and not QApplication, because the application's answer
    // is null while the window is not the active one.
    EXPECT_TRUE(test_support::eventually([&] {
        settle();
        return window.window()->focusWidget() == cc;
    }));
}

TEST_F(ComposeViewTest, OptionsRowListsTheOptionsThatAreOn) {
    struct Case {
        std::uint8_t importance;
        bool receipt;
        std::vector<std::string> chips; // empty: no Options row
    };
    // The cases run in turn on one session, so each also tests the step from the one before. Going
    // from the second to the third, for example, Low importance has to give way to High and the
    // receipt badge has to disappear.
    const Case cases[] = {
        {se::kImportanceNormal, false, {}},
        {se::kImportanceLow, true, {"Low importance", "Request read receipt"}},
        {se::kImportanceHigh, false, {"High importance"}},
        {se::kImportanceNormal, true, {"Request read receipt"}},
    };
    show({});
    for (const Case& c : cases) {
        change([&](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
            s.set_importance(c.importance, ctx);
            s.set_read_receipt(c.receipt, ctx);
        });
        const std::vector<std::string> rows = row_labels();
        const bool has_row = std::find(rows.begin(), rows.end(), "Options") != rows.end();
        EXPECT_EQ(has_row, !c.chips.empty()) << int(c.importance) << c.receipt;
        if (!has_row)
            continue;
        std::vector<std::string> chips;
        // Searches the whole Options row, so a badge left over from an earlier render would turn
        // up as an extra entry. The expected order is importance first, then the receipt.
        for (auto* badge : view->controls().options->findChildren<se::OptionBadge*>())
            chips.push_back(badge->text().toStdString());
        EXPECT_EQ(chips, c.chips);
        // When it is there, Options comes after Subject as the last header row.
        EXPECT_EQ(rows.back(), "Options");
    }
}

TEST_F(ComposeViewTest, RecipientProblemShowsInsideTheToRowUntilARecipientChanges) {
    show({});
    // The problem line exists from the start and is only hidden, so this test asks for visibility
    // where others look for null.
    EXPECT_FALSE(view->controls().problem->isVisibleTo(view));
    change([](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
        s.set_recipient_problem(cs::SendProblem{cs::send_problem::NoRecipient{}}, ctx);
    });
    ASSERT_TRUE(view->controls().problem->isVisibleTo(view));
    EXPECT_TRUE(view->controls().to_row->isAncestorOf(view->controls().problem));
    EXPECT_EQ(view->controls().problem_text->text(), "Enter at least one recipient.");
    // The problem line lies below the To field, within the To row.
    const QRect field = view->controls().to->geometry();
    const QRect line = view->controls().problem->geometry();
    // QRect::bottom() is the last row inside the rectangle, not the first one below it. A field
    // with top 0 and height 30 has bottom 29, so a line placed right under it starts at 30 and
    // passes.
    EXPECT_GE(line.top(), field.bottom());

    auto* input = view->controls().to->input();
    input->setFocus();
    // The comma at the end turns the typed address into a recipient, and that change of the list
    // clears the problem. TypingIntoToSubjectAndBodyReachesTheRecord shows that text without the
    // comma is not yet a recipient.
    QTest::keyClicks(input, "bob@example.org,");
    settle();
    EXPECT_FALSE(view->controls().problem->isVisibleTo(view));
}

// Each click must give exactly one event, in the order of the clicks. Discard only asks for
// closing: the view is still there afterwards, so the pop-out button can be clicked next. In a
// window of its own the header keeps Send alone out of these three.
TEST_F(ComposeViewTest, HeaderActionsByPlaceAndTheirEvents) {
    show({});
    EXPECT_TRUE(shown("send"));
    EXPECT_TRUE(shown("discard"));
    EXPECT_TRUE(shown("pop-out"));
    click("send");
    click("discard");
    click("pop-out");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<se::event::Send>(events[0]));
    EXPECT_TRUE(std::holds_alternative<se::event::CloseRequested>(events[1]));
    EXPECT_TRUE(std::holds_alternative<se::event::PopOut>(events[2]));
    TearDown();

    show({}, se::Place::Window);
    EXPECT_TRUE(shown("send"));
    EXPECT_EQ(part("discard"), nullptr);
    EXPECT_EQ(part("pop-out"), nullptr);
}

// Inline, Tab stays among the text fields as well: F6 and Shift+F6 reach the header's actions,
// Show Cc and Bcc and the ribbon, where Tab walks them and Space presses one.
class InlineRegions : public ComposeViewTest {
public:
    void SetUp() override {
        ComposeViewTest::SetUp();
        // SetUp runs before each test, but the App it registers with is the same one throughout
        // the process. The static initialiser makes the registration happen once, on the first
        // test of this fixture.
        static const bool keys = [] {
            ostrel_mail_ui::register_texts_and_keys(ui_kit::App::current());
            return true;
        }();
        (void)keys;
    }
    // Shows an inline view and puts the keyboard focus on a chosen widget. The widget is passed as
    // a member function because it does not exist until show() has run. A failed assertion leaves
    // only this function, not the calling test.
    void show_active(QWidget* (InlineRegions::*first)() const, int width = kWide,
                     Qt::LayoutDirection direction = Qt::LeftToRight) {
        events.clear();
        show({}, se::Place::Inline, direction, width);
        // The provider answers that sending later is available, without any text or times. That is
        // enough to put an enabled send-later command into the ribbon, which the Tab order test
        // expects to reach.
        change([](se::ComposeSession& s, se::ComposeSession::Ctx&) {
            s.send_later = std::make_shared<const se::SendLaterProvider>([](const cs::AccountId&) {
                return std::optional<se::SendLaterInfo>(se::SendLaterInfo{{}, {}, {}, true});
            });
        });
        // QApplication::focusWidget() gives null unless a window of the application is active, and
        // the key tests read the focus from there. The window therefore has to be active before
        // the focus is set and checked.
        window.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
        QWidget* target = (this->*first)();
        target->setFocus();
        ASSERT_TRUE(test_support::eventually([&] {
            settle();
            return QApplication::focusWidget() == target;
        }));
    }
    QWidget* to() const { return view->controls().to->input(); }
    QWidget* body() const { return view->editor_view(); }
    // Gives a name in every state, so a failed comparison can print where the focus was. A widget
    // without an object name yields an empty string, and no focus at all yields "nothing".
    static std::string focused_name() {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName().toStdString() : std::string("nothing");
    }
    // Looks up the focused widget anew for each key, as a real keyboard would, so a row of calls
    // follows the focus wherever the last key moved it.
    void key(const char* keystroke) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        kit::testing::press(target, keystroke);
        settle();
    }
    // The focused widget's name after each Tab, once round the commands.
    std::vector<std::string> round_of_commands() {
        // Must start with the focus on a command. Each name is noted before Tab is pressed, so
        // with commands a, b and c the list is a, b, c and the focus is back on a. If Tab leaves
        // the commands, the loop stops early and the shorter list fails the caller's count.
        std::vector<std::string> reached;
        const std::size_t count = view->command_order().size();
        for (std::size_t i = 0; i < count; ++i) {
            if (qobject_cast<kit::Button*>(QApplication::focusWidget()) == nullptr)
                break;
            reached.push_back(focused_name());
            key("tab");
        }
        return reached;
    }
};

TEST_F(InlineRegions, F6FromTheFieldsAndShiftF6FromTheBodyReachTheCommands) {
    struct Row {
        QWidget* (InlineRegions::*from)() const;
        const char* keystroke;
        const char* lands_on;
    };
    // The rows describe a ring of three regions: fields, commands, body. F6 goes forward from the
    // fields to the commands and from the body round to the fields, and Shift+F6 goes the other
    // way. Entering the commands from either side lands on Send.
    const Row rows[] = {
        {&InlineRegions::to, "f6", "send"},
        {&InlineRegions::body, "shift-f6", "send"},
        {&InlineRegions::body, "f6", "compose-to-input"},
        {&InlineRegions::to, "shift-f6", "compose-editor"},
    };
    for (const Row& row : rows) {
        show_active(row.from);
        const std::string start = focused_name();
        key(row.keystroke);
        // The text "compose-to-input" only selects this branch. The To field is then compared by
        // its pointer, the other targets by their object name.
        if (std::string(row.lands_on) == "compose-to-input")
            EXPECT_EQ(QApplication::focusWidget(), to()) << start << " " << row.keystroke;
        else
            EXPECT_EQ(focused_name(), row.lands_on) << start << " " << row.keystroke;
        EXPECT_TRUE(events.empty());
        TearDown();
    }
}

TEST_F(InlineRegions, TabOnTheCommandsReachesEachInOrderAtEitherDirection) {
    // These ids must be reached in this order, but they need not be neighbours: the ribbon may
    // hold further commands between them.
    const std::vector<std::string> named = {"send",
                                            "discard",
                                            "pop-out",
                                            "show-cc",
                                            "show-bcc",
                                            "inline-send-later",
                                            "inline-attach",
                                            "inline-signature",
                                            "inline-importance-high",
                                            "inline-importance-low",
                                            "inline-receipt"};
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        show_active(&InlineRegions::to, kWide, direction);
        key("f6");
        const std::vector<std::string> reached = round_of_commands();
        EXPECT_EQ(reached.size(), view->command_order().size());
        auto at = reached.begin();
        for (const std::string& id : named) {
            // The search goes on from the last match, so an id that comes too early is not found.
            // With send, discard, x, pop-out reached, the first three names still match. After one
            // failure `at` is at the end and the later ids fail as well.
            at = std::find(at, reached.end(), id);
            EXPECT_NE(at, reached.end()) << id << " not reached in order";
        }
        // Tab went round: back on the first command, never into a field.
        EXPECT_EQ(focused_name(), "send");
        EXPECT_TRUE(events.empty());
        TearDown();
    }
    // At a usual width the commands that give way are behind the overflow button, which Tab
    // reaches as well.
    show_active(&InlineRegions::to, 640);
    key("f6");
    const std::vector<std::string> reached = round_of_commands();
    EXPECT_NE(std::ranges::find(reached, "compose-inline-overflow"), reached.end());
    EXPECT_NE(std::ranges::find(reached, "inline-attach"), reached.end());
}

TEST_F(InlineRegions, SpaceOnAHeaderActionReachedByKeysPressesIt) {
    struct Row {
        const char* id;
        std::size_t tabs;
        bool (*done)(const std::vector<se::ComposeEvent>&);
    };
    // Shift+F6 from the body lands on Send, so the second column counts the Tabs from there: none
    // for Send, one for Discard, two for Pop out. The check asks for exactly one event, so a key
    // that pressed twice or pressed a neighbour too would fail.
    const Row rows[] = {
        {"send", 0,
         [](const std::vector<se::ComposeEvent>& e) {
             return e.size() == 1 && std::holds_alternative<se::event::Send>(e[0]);
         }},
        {"discard", 1,
         [](const std::vector<se::ComposeEvent>& e) {
             return e.size() == 1 && std::holds_alternative<se::event::CloseRequested>(e[0]);
         }},
        {"pop-out", 2,
         [](const std::vector<se::ComposeEvent>& e) {
             return e.size() == 1 && std::holds_alternative<se::event::PopOut>(e[0]);
         }},
    };
    for (const Row& row : rows) {
        show_active(&InlineRegions::body);
        key("shift-f6");
        for (std::size_t i = 0; i < row.tabs; ++i)
            key("tab");
        // Stops the test if the Tabs ended somewhere else, because the Space below would then
        // press a different command and the event check would mislead.
        ASSERT_EQ(focused_name(), row.id);
        key("space");
        EXPECT_TRUE(row.done(events)) << row.id;
        TearDown();
    }
}

TEST_F(InlineRegions, ASpaceTypedInTheBodyNeverPressesACommand) {
    show_active(&InlineRegions::body);
    // Round the regions both ways and back into the body.
    for (const char* keystroke : {"f6", "f6", "f6", "shift-f6", "shift-f6", "shift-f6"})
        key(keystroke);
    ASSERT_EQ(QApplication::focusWidget(), body()) << focused_name();
    QTest::keyClicks(body(), "a b");
    key("space");
    // Tab out of the body goes to the To field and passes over the commands, so the Space that
    // follows is typed into a field.
    key("tab");
    EXPECT_EQ(QApplication::focusWidget(), to()) << focused_name();
    key("space");
    // The typed "a b" and the single Space after it must stand together in the body as "a b ".
    // Together with the empty event list and `show_cc` still false, this shows that no Space was
    // taken as a press.
    EXPECT_NE(session->read().snapshot().body.text().find("a b "), std::string::npos);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(session->read().show_cc);
}

TEST_F(ComposeViewTest, OfferOfTwoFilesReadsBothAndAcceptingAttachesBoth) {
    QTemporaryDir dir;
    const std::string a = dir.filePath("a.txt").toStdString();
    const std::string b = dir.filePath("b.txt").toStdString();
    for (const std::string& path : {a, b}) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello");
    }
    for (bool accept : {true, false}) {
        show({});
        // This loader returns the paths it was given, unchanged. The files themselves exist in the
        // temporary folder, so accepting the offer can really read them.
        auto loader = std::make_shared<const se::ExternalOffer::Loader>(
            [](const std::vector<std::filesystem::path>& files) {
                return std::pair<std::vector<std::filesystem::path>, std::size_t>(files, 0);
            });
        change([&](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
            s.set_offer(se::ExternalOffer{{a, b}, loader}, ctx);
        });
        auto* notice = part("compose-offer");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisibleTo(view));
        const std::string expected =
            "This request wants to attach the following files: \n" + a + "\n" + b;
        EXPECT_EQ(se::render_offer(*session)->message, expected);
        click(accept ? "compose-offer-accept" : "compose-offer-ignore");
        // Reading may still be going on when the click returns, so the test waits up to ten
        // seconds. After accepting, the notice must be gone and both files attached; after
        // ignoring, the notice going away is enough.
        ASSERT_TRUE(test_support::eventually(
            [&] {
                settle();
                return part("compose-offer") == nullptr &&
                       (!accept || session->read().attachments.size() == 2);
            },
            std::chrono::seconds(10)));
        if (accept) {
            // The attachment is named after the file without its folder, and the order of the
            // offer is kept.
            EXPECT_EQ(session->read().attachments[0].name, "a.txt");
            EXPECT_EQ(session->read().attachments[1].name, "b.txt");
            ASSERT_EQ(view->attachment_bar()->chips().size(), 2u);
            EXPECT_TRUE(view->attachment_bar()->isVisibleTo(view));
        } else {
            EXPECT_TRUE(session->read().attachments.empty());
        }
        TearDown();
    }
}

// Before "Attach" the offer shows each file whole, however long its path, at a narrow width.
TEST_F(ComposeViewTest, TheOfferShowsEveryFileWholeBeforeAttach) {
    std::vector<std::filesystem::path> files;
    // The names hold no spaces, so the text cannot be broken between words. That makes it the hard
    // case for a narrow notice.
    for (const char* name : {"Quartalsbericht", "Protokoll", "Anhang"})
        files.push_back("/home/anna/Dokumente/Projekte/2026/Abteilung-Vertrieb-und-Marketing/" +
                        std::string(name) + "-mit-einem-sehr-langen-Namen-ohne-Leerzeichen.pdf");
    for (const auto& [place, width] :
         {std::pair{se::Place::Inline, 900}, std::pair{se::Place::Inline, 560},
          std::pair{se::Place::Window, 980}, std::pair{se::Place::Window, 560}}) {
        SCOPED_TRACE(width);
        show({}, place, Qt::LeftToRight, width);
        auto loader = std::make_shared<const se::ExternalOffer::Loader>(
            [](const std::vector<std::filesystem::path>& f) {
                return std::pair<std::vector<std::filesystem::path>, std::size_t>(f, 0);
            });
        change([&](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
            s.set_offer(se::ExternalOffer{files, loader}, ctx);
        });
        QWidget* notice = part("compose-offer");
        ASSERT_NE(notice, nullptr);
        settle();
        // The message as drawn: every line of it inside the widget that draws it, or the whole
        // list as its hover text.
        QWidget* message = nullptr;
        // The last match wins. findChildren lists a widget before the widgets inside it, so an
        // inner one that carries the text replaces the one around it.
        for (QWidget* w : notice->findChildren<QWidget*>())
            if (w->accessibleName().contains("Quartalsbericht"))
                message = w;
        ASSERT_NE(message, nullptr);
        const QString text = message->accessibleName();
        QFont font = message->font();
        font.setPixelSize(14);
        // Measures how high the text would be at the widget's real width if it could break at any
        // character. The height of 100000 only keeps the rectangle from limiting the result. If
        // five lines of 17 px were needed, the widget would have to be at least 85 px high.
        const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, message->width(), 100000),
                                                             Qt::TextWrapAnywhere, text);
        // Becomes false as soon as one path is absent from the tooltip. A complete tooltip makes
        // up for text that does not fit, so it is accepted as the other way to pass in each of the
        // three checks below.
        bool hover_lists_all = true;
        for (const auto& f : files)
            hover_lists_all =
                hover_lists_all && message->toolTip().contains(QString::fromStdString(f.string()));
        EXPECT_TRUE(message->height() >= needed.height() || hover_lists_all)
            << message->width() << "x" << message->height() << " needs " << needed.height();
        // Inside the view and the bar: nothing of it is cut off by what holds it.
        const QRect in_view(message->mapTo(view, QPoint(0, 0)), message->size());
        EXPECT_TRUE(view->rect().contains(in_view) || hover_lists_all)
            << "message at " << in_view.x() << "," << in_view.y() << " " << in_view.width() << "x"
            << in_view.height() << " in a view of " << view->width();
        const QRect in_bar(message->mapTo(notice, QPoint(0, 0)), message->size());
        EXPECT_TRUE(notice->rect().contains(in_bar) || hover_lists_all)
            << "bar " << notice->width() << "x" << notice->height();
        TearDown();
    }
}

// Accepting sends the proposed time on as an event and leaves the notice in place, which is why it
// can still be dismissed afterwards.
TEST_F(ComposeViewTest, DismissedAfterHoursNoticeStaysAway) {
    show({});
    se::SendLaterInfo info;
    info.after_hours_text = "You are writing outside your working hours. Send tomorrow at 08:00?";
    info.proposed = {1'800'000'000, 0};
    info.available = true;
    change([&](se::ComposeSession& s, se::ComposeSession::Ctx&) {
        s.send_later = std::make_shared<const se::SendLaterProvider>(
            [info](const cs::AccountId&) { return std::optional<se::SendLaterInfo>(info); });
    });
    ASSERT_TRUE(shown("compose-after-hours"));
    click("compose-after-hours-accept");
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<se::event::SendAt>(events[0]));
    EXPECT_EQ(std::get<se::event::SendAt>(events[0]).time, info.proposed);

    click("compose-after-hours-dismiss");
    EXPECT_EQ(part("compose-after-hours"), nullptr);
    // Still after hours at the next render: the notice stays away.
    change([](se::ComposeSession&, se::ComposeSession::Ctx&) {});
    EXPECT_EQ(part("compose-after-hours"), nullptr);
    // The provider still supplies the text, so it is the dismissal that hides the notice and not a
    // lack of something to say.
    EXPECT_TRUE(session->read().send_later_info()->after_hours_text.has_value());
}

TEST_F(ComposeViewTest, ReplyWarningShowsItsText) {
    show({});
    EXPECT_EQ(part("compose-reply-external"), nullptr);
    // Until a warning text is set, the notice does not exist in the view at all, as the check for
    // null above shows.
    change([](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
        s.set_reply_warning(std::string("You are replying to an external address: x@y.example."),
                            ctx);
    });
    EXPECT_TRUE(shown("compose-reply-external"));
}

TEST_F(ComposeViewTest, RemovingTheSecondOfThreeAttachmentsKeepsTheOthersInOrder) {
    se::ComposeSeed seed;
    // Two attachments share a name and differ in size, so removing by name could take the wrong
    // one. The sizes 1536 and 10 tell which of them is left.
    seed.attachments = {memory_attachment("same.txt", 1536), memory_attachment("same.txt", 10),
                        memory_attachment("third.txt", 20)};
    show(std::move(seed));
    ASSERT_TRUE(view->attachment_bar()->isVisibleTo(view));
    ASSERT_EQ(view->attachment_bar()->chips().size(), 3u);
    EXPECT_EQ(view->attachment_bar()->chips()[0]->size_text(), "1536");
    // The number in the id is the position in the current list. After this removal third.txt moves
    // from 2 to 1, so the same id removes it further down, and index 0 is left for the last one.
    click("attachment-remove-1");
    const auto& left = session->read().attachments;
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].size, 1536u);
    EXPECT_EQ(left[1].name, "third.txt");
    ASSERT_EQ(view->attachment_bar()->chips().size(), 2u);
    EXPECT_EQ(view->attachment_bar()->chips()[1]->name_text(), "third.txt");
    click("attachment-remove-1");
    click("attachment-remove-0");
    // The bar hides itself once the list is empty.
    EXPECT_FALSE(view->attachment_bar()->isVisibleTo(view));
}

TEST_F(ComposeViewTest, RibbonCommandsFollowThePlaceAndTheProvider) {
    for (se::Place place : {se::Place::Inline, se::Place::Window}) {
        show({}, place, Qt::LeftToRight, kWide);
        const std::string p = place == se::Place::Inline ? "inline" : "window";
        EXPECT_NE(part(p + "-attach"), nullptr) << p;
        // The ids carry the place as a prefix, so a view must not contain commands of the other
        // place.
        EXPECT_EQ(part(place == se::Place::Inline ? "window-attach" : "inline-attach"), nullptr);
        EXPECT_NE(part(place == se::Place::Inline ? "compose-inline" : "compose-window"), nullptr);
        // No provider: no send-later command at all.
        EXPECT_EQ(command(p + "-send-later"), nullptr);

        // The provider captures this variable by reference, so assigning to it changes the answer
        // without installing a new provider. It must outlive each call of the provider; TearDown()
        // at the end of the round therefore comes while it is still in scope.
        std::optional<se::SendLaterInfo> answer;
        change([&](se::ComposeSession& s, se::ComposeSession::Ctx&) {
            s.send_later = std::make_shared<const se::SendLaterProvider>(
                [&answer](const cs::AccountId&) { return answer; });
        });
        EXPECT_EQ(command(p + "-send-later"), nullptr) << "no answer for the account";

        // From here the server gives an answer but does not offer the feature. The command then
        // appears disabled, with a tooltip for the reason and no menu, although the answer already
        // holds a time to choose.
        answer = se::SendLaterInfo{{{"Tomorrow 08:00", {1'800'000'000, 0}}}, {}, {}, false};
        // command() would see the new answer without this, but the button in the view is only
        // brought up to date by a render.
        change([](se::ComposeSession&, se::ComposeSession::Ctx&) {});
        const rb::RibbonCommand* unavailable = command(p + "-send-later");
        ASSERT_NE(unavailable, nullptr);
        EXPECT_TRUE(unavailable->disabled);
        EXPECT_FALSE(static_cast<bool>(unavailable->menu));
        EXPECT_EQ(unavailable->tooltip,
                  std::optional<std::string>("The server does not offer scheduled sending."));
        auto* button = part<kit::Button>(p + "-send-later");
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled());

        answer->available = true;
        change([](se::ComposeSession&, se::ComposeSession::Ctx&) {});
        const rb::RibbonCommand* offered = command(p + "-send-later");
        ASSERT_NE(offered, nullptr);
        EXPECT_FALSE(offered->disabled);
        ASSERT_TRUE(static_cast<bool>(offered->menu));
        kit::Menu menu;
        // Fills a menu just as opening it would and chooses the first entry. An empty menu or a
        // separator in first position makes at() or std::get throw, which fails the test.
        offered->menu(menu);
        std::get<kit::MenuItem>(menu.entries().at(0)).on_choose();
        settle();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(std::get<se::event::SendAt>(events[0]).time, (cs::Instant{1'800'000'000, 0}));
        TearDown();
        // TearDown() keeps the recorded events, and the next round again expects exactly one.
        events.clear();
    }
}

TEST_F(ComposeViewTest, SendLaterFollowsTheChosenSendersServer) {
    se::ComposeSeed seed;
    seed.identities = identities(3);
    show(std::move(seed), se::Place::Window, Qt::LeftToRight, kWide);
    change([](se::ComposeSession& s, se::ComposeSession::Ctx&) {
        // Answers by account: available for acc-1, not for acc-2. Of the three identities, 0 and 1
        // belong to acc-1 and 2 to acc-2, so going from 0 to 2 disables the command and going on
        // to 1 enables it again, although 1 is not the sender the test began with.
        s.send_later = std::make_shared<const se::SendLaterProvider>([](const cs::AccountId& a) {
            return std::optional<se::SendLaterInfo>(
                se::SendLaterInfo{{}, {}, {}, a == cs::AccountId("acc-1")});
        });
    });
    ASSERT_NE(command("window-send-later"), nullptr);
    EXPECT_FALSE(command("window-send-later")->disabled);
    auto* from = view->controls().from.data();
    ASSERT_NE(from, nullptr);
    from->setCurrentIndex(2);
    Q_EMIT from->activated(2);
    settle();
    EXPECT_TRUE(command("window-send-later")->disabled);
    EXPECT_FALSE(part<kit::Button>("window-send-later")->isEnabled());
    // The other identity of the first account offers it again.
    from->setCurrentIndex(1);
    Q_EMIT from->activated(1);
    settle();
    EXPECT_TRUE(part<kit::Button>("window-send-later")->isEnabled());
}

TEST_F(ComposeViewTest, ImportanceTogglesAreNeverBothOn) {
    show({}, se::Place::Inline, Qt::LeftToRight, kWide);
    const std::string clicks[] = {"inline-importance-high", "inline-importance-low",
                                  "inline-importance-low", "inline-importance-high",
                                  "inline-importance-high"};
    // The result after each click above. High turns on, Low replaces it, Low again goes back to
    // Normal, High turns on, and High again goes back to Normal. Clicking the active toggle is
    // thus the way to Normal.
    const std::uint8_t after[] = {se::kImportanceHigh, se::kImportanceLow, se::kImportanceNormal,
                                  se::kImportanceHigh, se::kImportanceNormal};
    for (std::size_t i = 0; i < std::size(clicks); ++i) {
        // Fetched again in each round, so the handler that runs was built from the session as the
        // previous click left it.
        const rb::RibbonCommand* c = command(clicks[i]);
        ASSERT_NE(c, nullptr);
        c->on_click(window.window());
        settle();
        const std::uint8_t importance = session->read().importance;
        EXPECT_EQ(importance, after[i]) << i;
        const bool high = command("inline-importance-high")->selected;
        const bool low = command("inline-importance-low")->selected;
        EXPECT_FALSE(high && low);
        EXPECT_EQ(high, importance == se::kImportanceHigh);
        EXPECT_EQ(low, importance == se::kImportanceLow);
        // Beyond the ribbon's description, the drawn button has to show the same state.
        auto* button = part<kit::Button>("inline-importance-high");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->selected(), high);
    }
}

TEST_F(ComposeViewTest, TypingIntoToSubjectAndBodyReachesTheRecord) {
    se::ComposeSeed seed;
    seed.to = {{"first@example.org", std::string("First")}};
    seed.subject = "Plans";
    show(std::move(seed));
    auto* to = view->controls().to->input();
    to->setFocus();
    QTest::keyClicks(to, "second@example.org");
    settle();
    // Typed but not committed: not yet a recipient.
    EXPECT_EQ(session->read().snapshot().to.size(), 1u);
    QTest::keyClick(to, Qt::Key_Comma);
    settle();

    auto* subject = view->controls().subject.data();
    subject->setFocus();
    // Moves the caret to the end without selecting anything, so the typed text is added to "Plans"
    // and neither replaces it nor lands in front of it.
    subject->end(false);
    QTest::keyClicks(subject, " for May");
    settle();

    auto* body = view->editor_view();
    // The click gives the body the focus and a caret, as a user would, before the keys are sent to
    // it.
    QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(20, 10));
    settle();
    QTest::keyClicks(body, "Hello");
    settle();

    const se::DraftRecord record = session->read().snapshot();
    ASSERT_EQ(record.to.size(), 2u);
    EXPECT_EQ(record.to[1].address, "second@example.org");
    EXPECT_EQ(record.subject, "Plans for May");
    EXPECT_NE(record.body.text().find("Hello"), std::string::npos) << record.body.text();
}

TEST_F(ComposeViewTest, RightToLeftMirrorsLabelsAndActions) {
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        show({}, se::Place::Inline, direction);
        // The seed has a single identity and so no From row, which makes the first header row the
        // To row. Its label can therefore be compared with the To field.
        QWidget* row = view->header()->field_column()->findChild<QWidget*>("compose-header-row");
        auto* label = row->findChild<QWidget*>("compose-header-label");
        // Middle points in the view's own coordinates are compared, and there x grows to the right
        // in both layout directions. In a mirrored layout the label must therefore have the larger
        // x and Send must lie in the left half.
        const int label_x = label->mapTo(view, QPoint(label->width() / 2, 0)).x();
        const int field_x =
            view->controls().to->mapTo(view, QPoint(view->controls().to->width() / 2, 0)).x();
        QWidget* send = part("send");
        const int send_x = send->mapTo(view, QPoint(send->width() / 2, 0)).x();
        if (direction == Qt::LeftToRight) {
            EXPECT_LT(label_x, field_x);
            EXPECT_GT(send_x, view->width() / 2);
        } else {
            EXPECT_GT(label_x, field_x);
            EXPECT_LT(send_x, view->width() / 2);
        }
        TearDown();
    }
}

TEST_F(ComposeViewTest, RibbonFollowsTheEditorsStyleAtTheCaret) {
    show({}, se::Place::Inline, Qt::LeftToRight, kWide);
    auto* bold = part<kit::Button>("inline-bold");
    ASSERT_NE(bold, nullptr);
    EXPECT_FALSE(bold->selected());
    auto* body = view->editor_view();
    QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(20, 10));
    settle();
    // Nothing is selected, so Ctrl+B applies to what is typed next. After "Loud" the caret stands
    // behind bold text, and the ribbon has to show that.
    kit::testing::press(body, "ctrl-b");
    QTest::keyClicks(body, "Loud");
    settle();
    EXPECT_TRUE(part<kit::Button>("inline-bold")->selected());
    // The click goes back through the ribbon: bold is off again for what follows.
    QTest::mouseClick(part<kit::Button>("inline-bold"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(part<kit::Button>("inline-bold")->selected());
}

TEST_F(ComposeViewTest, ClicksAfterTheSessionHasGoneDoNothing) {
    se::ComposeSeed seed;
    seed.attachments = {memory_attachment("a.txt", 1)};
    show(std::move(seed));
    // Ribbon groups and header actions are collected while the session lives and are used after it
    // has gone. Their handlers must find out for themselves that there is nothing left to act on.
    std::vector<rb::RibbonGroup> groups = se::compose_ribbon(*session, "inline", window.window());
    const auto offer = se::render_offer(*session);
    EXPECT_FALSE(offer.has_value());
    se::HeaderControls controls;
    auto header = se::render_recipient_rows(*session, se::Place::Inline, controls, window.window());
    // These rows were made for this call alone and belong to no view, so the test deletes them
    // itself while the window still exists.
    delete controls.to_row.data();
    delete controls.subject.data();
    ui_kit::Weak<se::ComposeSession> weak = session->downgrade();
    TearDown();
    session.reset();
    // The groups and the header are still in scope here. That the session cannot be reached any
    // more proves that none of their handlers keeps it alive; one that held a strong handle would
    // fail at this point.
    ASSERT_FALSE(weak.upgrade().has_value());
    // Runs only the importance and receipt commands from the ribbon, and with no window to act on.
    for (const rb::RibbonGroup& group : groups)
        for (const rb::RibbonCommand& c : group)
            if (c.on_click &&
                (c.id.str().starts_with("inline-importance") || c.id.str() == "inline-receipt"))
                c.on_click(nullptr);
    for (const auto& action : header.actions)
        action.on_click();
    EXPECT_TRUE(events.empty());
}

// A long text scrolls inside the body, inline and in the window: the header stays where it is,
// the body stays inside the window, and the line being typed stays in sight.
TEST_F(ComposeViewTest, TheBodyScrollsAndTheTypedLineStaysInSight) {
    for (se::Place place : {se::Place::Inline, se::Place::Window}) {
        SCOPED_TRACE(place == se::Place::Inline ? "inline" : "window");
        show({}, place, Qt::LeftToRight, 980);
        auto* scroll = part<QScrollArea>("compose-editor-scroll");
        ASSERT_NE(scroll, nullptr);
        auto* editor = view->editor_view();
        ASSERT_TRUE(scroll->isAncestorOf(editor));
        editor->setFocus();
        settle();
        QWidget* subject = part("compose-subject");
        // Noted before any typing and compared at the end: if the whole page scrolled instead of
        // the body, the subject field would have moved.
        const QPoint subject_at = subject->mapTo(window.window(), QPoint(0, 0));
        // Takes the caret's place in the editor and maps it into the visible part of the scroll
        // area, where both its top and its bottom must lie. In a viewport 400 px high, a caret 20
        // px high at y 1200 is in sight when the editor is scrolled by 820: its top is then at 380
        // and its bottom at 400.
        const auto caret_shown = [&] {
            const auto& e = session->read().editor.read();
            const auto caret = rich_text::layout::caret_rect(*e.layout, e.state.selection().head);
            const QPoint top = editor->mapTo(scroll->viewport(), QPoint(0, int(caret.y)));
            return top.y() >= 0 && top.y() + int(caret.height) <= scroll->viewport()->height();
        };
        for (int line = 1; line <= 60; ++line) {
            QTest::keyClicks(editor, QString("Line %1").arg(line));
            kit::testing::press(editor, "enter");
            settle();
            // Checked after each Enter, when the caret stands on the new empty line, and not once
            // after the last. A view that catches up late is thus noticed at the line where it
            // happened.
            ASSERT_TRUE(caret_shown()) << "line " << line;
        }
        EXPECT_NE(session->read().snapshot().body.text().find("Line 60"), std::string::npos);
        EXPECT_EQ(subject->mapTo(window.window(), QPoint(0, 0)), subject_at);
        const QRect body(scroll->mapTo(window.window(), QPoint(0, 0)), scroll->size());
        EXPECT_TRUE(window.window()->rect().contains(body)) << body.bottom();
        TearDown();
    }
}

// At the usual sizes (the reading pane of a 1280 px main window, the 980 px compose window) the
// message's commands stay in the row and formatting gives way to the overflow menu.
TEST_F(ComposeViewTest, AtUsualSizesTheMessageCommandsStayAndFormattingGivesWay) {
    struct Case {
        se::Place place;
        int width;
        const char* prefix;
    };
    for (const Case& c :
         {Case{se::Place::Inline, 640, "inline"}, Case{se::Place::Window, 980, "window"}}) {
        SCOPED_TRACE(c.prefix);
        show({}, c.place, Qt::LeftToRight, c.width);
        const std::string p = c.prefix;
        for (const std::string& id : {p + "-attach", p + "-signature", p + "-importance-high"})
            EXPECT_TRUE(shown(id)) << id;
        // The window has room for both importance toggles beside Send.
        if (c.place == se::Place::Window) {
            // Both entries have to be std::string, since a braced list in a range-based for needs
            // a single type.
            for (const std::string& id : {std::string("window-send"), p + "-importance-low"})
                EXPECT_TRUE(shown(id)) << id;
        }
        EXPECT_TRUE(
            shown(std::string(c.place == se::Place::Inline ? "compose-inline" : "compose-window") +
                  "-overflow"));
        TearDown();
    }
}

// The hint is about answering inside a quote: it shows only while the body holds one.
TEST_F(ComposeViewTest, TheQuoteHintShowsOnlyWhileAReplysBodyHoldsAQuote) {
    namespace doc = rte_model::doc;
    // One quoted paragraph, shared by the table below and by the live case at the end of the test.
    doc::Block quoted = doc::Block::plain("alt");
    quoted.kind = doc::Quote{1};
    struct Case {
        const char* name;
        bool reply;
        bool quote;
        bool hint;
    };
    // The hint needs both conditions: a reply and a quote in the body. A quote alone, as in a
    // forward, is not enough, and neither is a reply without one.
    const Case cases[] = {
        {"a new message", false, false, false},
        {"a forward, which quotes the message too", false, true, false},
        {"a new message with a pasted quote", false, true, false},
        {"a reply", true, true, true},
        {"a reply whose quote was taken out", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        se::ComposeSeed seed;
        seed.reply = c.reply;
        seed.body = c.quote ? doc::Document::from_blocks({doc::Block::plain(""), quoted})
                            : doc::Document::from_plain_text("Hallo");
        show(std::move(seed));
        EXPECT_EQ(shown("compose-hint"), c.hint);
        TearDown();
    }

    se::ComposeSeed reply;
    reply.reply = true;
    reply.body = doc::Document::from_blocks({doc::Block::plain(""), quoted});
    show(std::move(reply));
    EXPECT_TRUE(shown("compose-hint"));
    // Deletes the whole text in the open editor. The hint must vanish in the same view, so it has
    // to follow the current body and not the seed the session started with.
    session->read().editor.update([](auto& e, auto& cx) {
        e.select_all(cx);
        e.delete_backward(cx);
    });
    settle();
    EXPECT_FALSE(shown("compose-hint"));
}

// Takes over red, green and blue and leaves out the alpha value, since the colours it is compared
// with are opaque pixels of a picture.
QColor theme_color(const char* name) {
    const ui_kit::Rgba c = ui_kit::App::current().theme().color(name);
    return QColor(c.r, c.g, c.b);
}

// Allows each channel to differ by up to 24 of 255. A red of 220 passes for an expected 200, while
// 230 does not.
void expect_near(const QColor& actual, const QColor& expected, const std::string& what) {
    EXPECT_NEAR(actual.red(), expected.red(), 24) << what;
    EXPECT_NEAR(actual.green(), expected.green(), 24) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), 24) << what;
}

TEST_F(ComposeViewTest, BorderLinesAndTheProblemAreDrawnInTheThemeColours) {
    // Each theme is drawn at both scales with a new session and view, so a line that disappears or
    // blurs at one of the four combinations is found.
    for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
        ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
            m.choice = choice;
            ctx.notify();
        });
        for (double scale : {1.0, 2.0}) {
            // A reply's body, so that the hint line under it shows.
            se::ComposeSeed reply;
            rte_model::doc::Block quoted = rte_model::doc::Block::plain("alt");
            quoted.kind = rte_model::doc::Quote{1};
            reply.body = rte_model::doc::Document::from_blocks({quoted});
            reply.reply = true;
            show(std::move(reply));
            change([](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
                s.set_recipient_problem(cs::SendProblem{cs::send_problem::NoRecipient{}}, ctx);
            });
            const std::string what =
                std::string(choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + " x" +
                std::to_string(int(scale));
            const QImage image = kit::testing::grab(view, scale);
            QWidget* hint = part("compose-hint");
            const QPoint hint_top = hint->mapTo(view, QPoint(hint->width() / 2, 0));
            expect_near(kit::testing::pixel(image, QPointF(hint_top) + QPointF(0, 0.5)),
                        theme_color("border"), "hint line " + what);
            QWidget* box = part("compose-ribbon-box");
            const QPoint box_top = box->mapTo(view, QPoint(box->width() / 2, 0));
            // The last row of the box is at height minus one; the height itself would already lie
            // below it.
            const QPoint box_bottom = box->mapTo(view, QPoint(box->width() / 2, box->height() - 1));
            expect_near(kit::testing::pixel(image, QPointF(box_top) + QPointF(0, 0.5)),
                        theme_color("border"), "ribbon top " + what);
            expect_near(kit::testing::pixel(image, QPointF(box_bottom) + QPointF(0, 0.5)),
                        theme_color("border"), "ribbon bottom " + what);
            // The problem text carries the highlight colour: its darkest (light theme) or
            // brightest (dark theme) pixels are that colour, not the plain text colour.
            auto* text = view->controls().problem_text.data();
            const QRect area(text->mapTo(view, QPoint(0, 0)), text->size());
            const QColor danger = theme_color("danger.background");
            // Smoothed letters consist largely of mixed colours, so one pixel close to the theme
            // colour is enough. The search covers the first 120 px of the text and ends both loops
            // at the first match.
            bool found = false;
            for (int y = area.top(); y < area.bottom() && !found; ++y)
                for (int x = area.left(); x < area.left() + 120 && !found; ++x) {
                    const QColor c = kit::testing::pixel(image, QPointF(x + 0.5, y + 0.5));
                    found = std::abs(c.red() - danger.red()) < 24 &&
                            std::abs(c.green() - danger.green()) < 24 &&
                            std::abs(c.blue() - danger.blue()) < 24;
                }
            EXPECT_TRUE(found) << "problem text " << what;
            TearDown();
        }
    }
    // The theme belongs to the App and would otherwise stay dark for the tests that run after this
    // one.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
}

// A menu entry reduced to what can be compared, so that a whole menu can be checked against a
// written list.
struct MenuLine {
    std::string label; // "---" for a separator
    // Empty for an entry without a check mark, as distinct from false, which is an entry that can
    // be checked and is not.
    std::optional<bool> checked;
    bool disabled = false;
    bool operator==(const MenuLine&) const = default;
};

// Runs the builder on an empty menu, so the lines show the session's state at this call. An entry
// that is not a MenuItem is written as a separator.
std::vector<MenuLine> lines_of(const kit::MenuBuilder& build) {
    kit::Menu menu;
    build(menu);
    std::vector<MenuLine> out;
    for (const kit::MenuEntry& entry : menu.entries()) {
        if (const auto* item = std::get_if<kit::MenuItem>(&entry))
            out.push_back({item->label, item->checked, item->disabled});
        else
            out.push_back({"---", std::nullopt, false});
    }
    return out;
}

// Chooses the first entry with this label in a freshly built menu. If there is none, the failure
// is recorded and the test goes on, because the function returns in the ordinary way.
void choose_entry(const kit::MenuBuilder& build, const std::string& label) {
    kit::Menu menu;
    build(menu);
    for (const kit::MenuEntry& entry : menu.entries())
        if (const auto* item = std::get_if<kit::MenuItem>(&entry); item && item->label == label)
            return item->on_choose();
    ADD_FAILURE() << "no entry " << label;
}

TEST_F(ComposeViewTest, SignatureMenuOffersTheSenderAccountsSignatures) {
    show({});
    const std::string none = "No signature";
    const std::string manage = "Manage signatures …";
    // An account without signatures.
    EXPECT_EQ(lines_of(se::signature_menu(*session)),
              (std::vector<MenuLine>{{none, true, false},
                                     {"---", std::nullopt, false},
                                     {manage, std::nullopt, false}}));

    // The key is the account of the single identity that show() supplies, so these signatures
    // belong to the current sender.
    auto settings = std::make_shared<ostrel_mail_ui::list::SignatureMap>();
    (*settings)["acc-1"].items = {{"work", "Work", "<p>Ada Lovelace, Analytical Engines</p>"},
                                  {"short", "Short", "<p>Ada</p>"}};
    // Offering signatures does not choose one: after this call "No signature" is still the checked
    // entry.
    change([&](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
        s.set_signatures(settings, se::SignatureMode::NewMessage, ctx);
    });
    EXPECT_EQ(lines_of(se::signature_menu(*session)),
              (std::vector<MenuLine>{{"Work", false, false},
                                     {"Short", false, false},
                                     {"---", std::nullopt, false},
                                     {none, true, false},
                                     {"---", std::nullopt, false},
                                     {manage, std::nullopt, false}}));

    choose_entry(se::signature_menu(*session), "Work");
    settle();
    EXPECT_NE(session->read().editor.read().state.document().text().find("Analytical Engines"),
              std::string::npos);
    EXPECT_EQ(lines_of(se::signature_menu(*session))[0], (MenuLine{"Work", true, false}));
    // With two signatures the positions are Work 0, Short 1, separator 2, "No signature" 3,
    // separator 4 and the manage entry 5. The checks by index here and at the end of the test
    // depend on that.
    EXPECT_EQ(lines_of(se::signature_menu(*session))[3], (MenuLine{none, false, false}));

    choose_entry(se::signature_menu(*session), none);
    settle();
    // Going back to no signature has to take the inserted text out of the body again, not just
    // move the check mark.
    EXPECT_EQ(session->read().editor.read().state.document().text().find("Analytical Engines"),
              std::string::npos);

    choose_entry(se::signature_menu(*session), manage);
    settle();
    // Managing is passed on as an event. It is the only one so far, so choosing a signature or
    // none raised no event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<se::event::ManageSignatures>(events[0]));

    // A signature the account must use leaves nothing to choose but the options.
    (*settings)["acc-1"].items[1].first_choice = true;
    // The map was changed through the shared pointer, and the session is told again so that it
    // works with the new state. Now both signatures and "No signature" are disabled, at 0, 1 and
    // 3, and the manage entry at 5 stays open.
    change([&](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
        s.set_signatures(settings, se::SignatureMode::NewMessage, ctx);
    });
    const std::vector<MenuLine> fixed = lines_of(se::signature_menu(*session));
    ASSERT_EQ(fixed.size(), 6u);
    EXPECT_TRUE(fixed[0].disabled);
    EXPECT_TRUE(fixed[1].disabled);
    EXPECT_TRUE(fixed[3].disabled);
    EXPECT_FALSE(fixed[5].disabled);
}

// Changes the theme of the whole App, so a caller has to set Light again when it is done.
void set_theme(ui_kit::ThemeMode::Choice choice) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

// Pictures to look at: OSTREL_MAIL_SCREENSHOTS=<directory>.
TEST_F(ComposeViewTest, Screenshots) {
    // Without the variable the test is skipped before it opens a window, so an ordinary run writes
    // no pictures.
    const char* dir = std::getenv("OSTREL_MAIL_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "set OSTREL_MAIL_SCREENSHOTS to a directory";
    struct Shot {
        const char* language;
        ui_kit::ThemeMode::Choice theme;
        double scale;
        Qt::LayoutDirection direction;
        se::Place place;
        const char* name;
    };
    using C = ui_kit::ThemeMode::Choice;
    const Shot shots[] = {
        {"en", C::Light, 1, Qt::LeftToRight, se::Place::Inline, "inline-en-light"},
        {"en", C::Dark, 1, Qt::LeftToRight, se::Place::Inline, "inline-en-dark"},
        {"de", C::Light, 1, Qt::LeftToRight, se::Place::Inline, "inline-de-light"},
        {"de", C::Dark, 2, Qt::LeftToRight, se::Place::Inline, "inline-de-dark-x2"},
        {"en", C::Light, 2, Qt::RightToLeft, se::Place::Inline, "inline-rtl-x2"},
        {"en", C::Light, 1, Qt::LeftToRight, se::Place::Window, "window-en-light"},
    };
    for (const Shot& shot : shots) {
        // Language and theme come before show(), and the after-hours text further down is
        // translated at the moment it is built, so it too depends on this order.
        use_language(shot.language);
        set_theme(shot.theme);
        se::ComposeSeed seed;
        seed.identities = identities(2);
        // The second recipient is the one the problem set below names as invalid, so the field and
        // the message in the picture agree.
        seed.to = {{"bob@example.org", std::string("Bob Builder")}, {"not an address", {}}};
        seed.cc = {{"carol@example.org", std::nullopt}};
        seed.subject = "Quarterly numbers";
        seed.body = rte_model::doc::Document::from_plain_text(
            "Hi Bob,\n\nthe numbers are attached.\n\nAda");
        seed.attachments = {memory_attachment("numbers.xlsx", 48'213),
                            memory_attachment("notes.txt", 1536)};
        seed.importance = se::kImportanceHigh;
        seed.read_receipt = true;
        show(std::move(seed), shot.place, shot.direction, 820);
        change([](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
            s.set_recipient_problem(
                cs::SendProblem{cs::send_problem::InvalidRecipients{{{"not an address", {}}}}},
                ctx);
            // The offer is only drawn here and is not accepted, so it needs no loader and its
            // paths need not exist.
            s.set_offer(se::ExternalOffer{{"/home/ada/a.pdf", "/home/ada/b.pdf"}, nullptr}, ctx);
            se::SendLaterInfo info;
            info.after_hours_text = ostrel_i18n::tr_args(
                "mail-compose-after-hours", {{"day", "tomorrow"}, {"date", ""}, {"time", "08:00"}});
            info.available = true;
            s.send_later = std::make_shared<const se::SendLaterProvider>(
                [info](const cs::AccountId&) { return std::optional<se::SendLaterInfo>(info); });
        });
        // Makes the window higher than the 720 px of show(), since the problem, several notices
        // and the attachments all take room above or below the body.
        window.window()->resize(820, 900);
        settle();
        const QImage image = kit::testing::grab(window.window(), shot.scale);
        // The folder has to exist already: QImage::save does not create it but returns false,
        // which fails the expectation.
        EXPECT_TRUE(image.save(QString(dir) + "/compose-" + shot.name + ".png")) << shot.name;
        TearDown();
    }
    set_theme(C::Light);
    use_language("en");

    // A new message as a user types it, the whole ribbon in view.
    se::ComposeSeed seed;
    seed.importance = se::kImportanceHigh;
    show(std::move(seed), se::Place::Inline, Qt::LeftToRight, kWide);
    window.window()->resize(kWide, 520);
    auto* to = view->controls().to->input();
    to->setFocus();
    // The comma completes the first address as a recipient, while the second stays as unfinished
    // text, so the picture shows both states of the field.
    QTest::keyClicks(to, "bob@example.org, carol@exa");
    settle();
    view->controls().subject->setFocus();
    QTest::keyClicks(view->controls().subject.data(), "Lunch on Friday?");
    QTest::mouseClick(view->editor_view(), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::keyClicks(view->editor_view(), "Shall we try the new place?");
    settle();
    EXPECT_TRUE(
        kit::testing::grab(window.window(), 1).save(QString(dir) + "/compose-typed-wide.png"));
}

} // namespace
