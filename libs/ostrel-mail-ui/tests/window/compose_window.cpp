// A compose session in a real X window (run by xvfb-run-test under Xvfb with openbox): a user
// clicks into the To field, the subject and the body and types on the keyboard, and the draft
// record holds what was typed. The compose window of a popped-out session opens centred, sends
// on Ctrl+Enter typed in its editor, and the window manager's close (alt+F4) closes it at once
// while unchanged, but leaves a changed one open and asks once. With OSTREL_MAIL_SCREENSHOTS
// set, the windows as the X server shows them are saved there.
#include "mail_window_main.hpp"
#include "window_test.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/compose_view.hpp>
#include <ostrel_mail_ui/compose_window.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/recipient_field/recipient_field.hpp>
#include <rich_text/editor_actions.hpp>
#include <rich_text/editor_view.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>
#include <vector>

namespace {

namespace se = ostrel_mail_ui::session;
namespace kit = ui_kit::widgets;
using window_test::eventually_in_loop;
using window_test::xdotool;

// Moves the pointer to the middle of `widget` and clicks there, as a user does.
bool click_into(QWidget* widget) {
    // The click lands at half the height and half the width, but never more than 40 pixels from
    // the left edge: a button 24 wide is hit at x = 12, a field 600 wide at x = 40. The point is
    // mapped to screen coordinates because xdotool moves the pointer on the screen, not within a
    // widget.
    const QPoint at =
        widget->mapToGlobal(QPoint(std::min(widget->width() / 2, 40), widget->height() / 2));
    // With --sync, xdotool returns only once the pointer has moved, so the click can't land at the
    // old place. If the move fails, no click is sent.
    return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}) &&
           xdotool({"click", "1"});
}

TEST(ComposeWindow, TypedRecipientSubjectAndBodyReachTheDraft) {
    ui_kit::App& app = ui_kit::App::current();
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
    se::ComposeSeed seed;
    auto identities = std::make_shared<std::vector<se::IdentityChoice>>();
    identities->push_back({"Ada", "ada@example.org", ostrel_core::store::AccountId("a"), {}});
    seed.identities = identities;
    auto window = kit::open_window({"velkMail", 900, 600});
    auto session = se::ComposeSession::create(app, std::move(seed), window);
    auto* view = new se::ComposeView(session, se::Place::Window);
    window.window()->root().set_content(view);
    // The typed keys go to whichever window has the keyboard focus, so the window must first be
    // exposed and then active before xdotool types anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    window.window()->activateWindow();
    ASSERT_TRUE(eventually_in_loop([&] { return window.window()->isActiveWindow(); }));
    // The To control is polled until it is there, since the lines below dereference it.
    ASSERT_TRUE(eventually_in_loop([&] { return view->controls().to != nullptr; }));

    ASSERT_TRUE(click_into(view->controls().to->input()));
    ASSERT_TRUE(eventually_in_loop([&] { return view->controls().to->input()->hasFocus(); }));
    // The comma and space end the address and turn it into a recipient. Without them the text
    // stays in the input, as AnAddressTypedButNotYetAChipKeepsTheWindowOpen shows.
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "bob@example.org, "}));
    EXPECT_TRUE(eventually_in_loop([&] { return session.read().snapshot().to.size() == 1; }));

    ASSERT_TRUE(click_into(view->controls().subject.data()));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "Lunch"}));
    // xdotool's keys come back as X events, which Qt handles only while its loop runs, so the
    // draft is polled instead of read once.
    EXPECT_TRUE(eventually_in_loop([&] { return session.read().snapshot().subject == "Lunch"; }));

    ASSERT_TRUE(click_into(view->editor_view()));
    // Focus is read from the session's editor state here, not from a Qt widget as with the To
    // field. Typing before it is set could send the first letters elsewhere.
    ASSERT_TRUE(eventually_in_loop([&] { return session.read().editor.read().focused; }));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "See you at noon"}));
    EXPECT_TRUE(eventually_in_loop([&] {
        // A substring search, so the check doesn't depend on what else the body text may hold
        // around the typed words.
        return session.read().snapshot().body.text().find("See you at noon") != std::string::npos;
    })) << session.read().snapshot().body.text();

    const se::DraftRecord record = session.read().snapshot();
    // Fatal on purpose: the next line indexes the first recipient, which must exist.
    ASSERT_EQ(record.to.size(), 1u);
    EXPECT_EQ(record.to[0].address, "bob@example.org");

    if (const char* dir = std::getenv("OSTREL_MAIL_SCREENSHOTS")) {
        const QPixmap shot = window.window()->screen()->grabWindow(window.window()->winId());
        EXPECT_TRUE(shot.save(QString(dir) + "/compose-x-window.png"));
    }
    window.window()->close();
}

// Writing a reply inline in a window of 1280 x 800, the user closes a notice by its x with the
// pointer and goes on typing: the space is text in the body and nothing is sent.
TEST(ComposeWindow, ANoticeClosedWhileWritingInlineLeavesTheTypingInTheBody) {
    ui_kit::App& app = ui_kit::App::current();
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
    se::ComposeSeed seed;
    auto identities = std::make_shared<std::vector<se::IdentityChoice>>();
    identities->push_back({"Ada", "ada@example.org", ostrel_core::store::AccountId("a"), {}});
    seed.identities = identities;
    auto window = kit::open_window({"velkMail", 1280, 800});
    auto session = se::ComposeSession::create(app, std::move(seed), window);
    // Declared before the subscription, whose callback writes to it by reference. Locals are
    // destroyed in reverse order, so the subscription goes first.
    int sends = 0;
    auto events = ui_kit::subscribe<se::ComposeEvent>(session, [&](const se::ComposeEvent& e) {
        sends += std::holds_alternative<se::event::Send>(e) ? 1 : 0;
    });
    auto* view = new se::ComposeView(session, se::Place::Inline);
    window.window()->root().set_content(view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    // Activation is asked of the window manager here, and --sync waits for it. The check below
    // then waits until Qt has noticed as well.
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(window.window()->winId())}));
    ASSERT_TRUE(eventually_in_loop([&] { return window.window()->isActiveWindow(); }));

    ASSERT_TRUE(click_into(view->editor_view()));
    ASSERT_TRUE(eventually_in_loop([&] { return session.read().editor.read().focused; }));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "Gern"}));
    ASSERT_TRUE(eventually_in_loop(
        [&] { return session.read().snapshot().body.text().find("Gern") != std::string::npos; }));

    kit::Notifications& list = window.window()->root().notifications();
    const kit::NotificationId id = list.push(kit::Notification::success("Draft saved"));
    kit::NotificationEntry* entry = list.entry(id);
    ASSERT_NE(entry, nullptr);
    // The button's position is only worth clicking once it is shown, because click_into computes
    // the point from its current geometry.
    ASSERT_TRUE(eventually_in_loop([&] { return entry->dismiss_button()->isVisible(); }));
    ASSERT_TRUE(click_into(entry->dismiss_button()));
    // Once the list has dropped the notice, the click has been handled. Only then does the typing
    // go on, so its keys follow the closing of the notice.
    ASSERT_TRUE(eventually_in_loop([&] { return !list.contains(id); }));

    // The leading space matters: had the click left the focus on a button, a space would press it
    // instead of reaching the editor. "Gern" followed by " Anna" must read "Gern Anna" in the
    // body.
    ASSERT_TRUE(xdotool({"type", "--delay", "20", " Anna"}));
    EXPECT_TRUE(eventually_in_loop([&] {
        return session.read().snapshot().body.text().find("Gern Anna") != std::string::npos;
    })) << session.read().snapshot().body.text();
    // Checked after the polling above, so the loop has already handled the typed keys and any send
    // they set off would be counted.
    EXPECT_EQ(sends, 0);
    window.window()->close();
}

namespace cw = ostrel_mail_ui::compose_window;

// Counts the close requests a window receives, whether it closes or not.
class CloseAttempts final : public QObject {
public:
    int count = 0;

protected:
    // Returning false passes the event on, so the filter only counts and the window itself still
    // decides whether it closes.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close)
            ++count;
        return false;
    }
};

// Fixture for the popped-out window. open() builds the main window, the session and the compose
// window and records the session's events; alt_f4() and close_requests() then let a test compare
// how often the window was told to close with how often the session asked about it.
class PoppedOut : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ostrel_i18n::set_language("en").has_value()); }
    // Also called by hand in Screenshots, after which gtest calls it again, so each step copes
    // with nothing being open. The same holds for a test that skips before open().
    void TearDown() override {
        // The subscription goes first, so that closing the windows neither records further events
        // nor opens a dialog in a window that is going away.
        events_.reset();
        if (window)
            cw::close_compose_window(*window);
        if (main_.is_open())
            main_.window()->close();
        (void)eventually_in_loop([&] { return !window || !window->is_open(); });
    }

    // A session of the module's window, popped out into a compose window, shown and active.
    void open(se::ComposeSeed seed) {
        auto identities = std::make_shared<std::vector<se::IdentityChoice>>();
        identities->push_back({"Ada", "ada@example.org", ostrel_core::store::AccountId("a"), {}});
        seed.identities = identities;
        main_ = kit::open_window({"velkMail", 400, 300});
        session = se::ComposeSession::create(ui_kit::App::current(), std::move(seed), main_);
        // Subscribed before the compose window is opened, so events sent while it opens are
        // recorded too. CtrlEnterTypedInTheEditorSends relies on this when it expects exactly one
        // event.
        events_ = std::make_unique<ui_kit::Subscription>(
            ui_kit::subscribe<se::ComposeEvent>(*session, [this](const se::ComposeEvent& e) {
                events.push_back(e);
                // The module's discard question.
                if (std::holds_alternative<se::event::CloseRequested>(e))
                    (new kit::Dialog(window->window()->root()))->open();
            }));
        window = cw::open_compose_window(*session, ui_kit::App::current());
        ASSERT_TRUE(window.has_value());
        // The cast gives null if the window's content is of another type, and the check below
        // stops there before root is used.
        root = qobject_cast<cw::ComposeWindow*>(window->window()->root().content());
        ASSERT_NE(root, nullptr);
        // The filter goes on before a test can send a close, so closes.count covers them from the
        // first one.
        window->window()->installEventFilter(&closes);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        ASSERT_TRUE(activate());
        // Tests click into the To field without a null check of their own, so open() waits for it
        // here.
        ASSERT_TRUE(eventually_in_loop([&] { return root->compose_view()->controls().to; }));
    }

    // True only when the window manager has activated the window and Qt reports it active. Keys
    // sent earlier could reach another window.
    bool activate() {
        return xdotool({"windowactivate", "--sync", QString::number(window->window()->winId())}) &&
               eventually_in_loop([&] { return window->window()->isActiveWindow(); });
    }

    // The window manager's close, as a user gives it.
    bool alt_f4() {
        // Success means that a new close event arrived, not that the window closed. With one close
        // already counted, it waits for the second. The window is activated anew each time because
        // the window manager closes the active one.
        const int before = closes.count;
        return activate() && xdotool({"key", "--clearmodifiers", "alt+F4"}) &&
               eventually_in_loop([&] { return closes.count > before; });
    }

    // Counts the session's questions among the recorded events, as opposed to closes.count, which
    // counts the window's close events. A changed draft closed three times gives 1 here and 3
    // there.
    int close_requests() const {
        int n = 0;
        for (const se::ComposeEvent& e : events)
            n += std::holds_alternative<se::event::CloseRequested>(e) ? 1 : 0;
        return n;
    }

    std::optional<ui_kit::Handle<se::ComposeSession>> session;
    // Still holds a handle after the window has closed, so tests can ask is_open(). Empty only
    // before open() and after an explicit reset.
    std::optional<kit::WindowHandle> window;
    // Points at the compose window's content and is set anew by open(); use it only while that
    // window exists.
    cw::ComposeWindow* root = nullptr;
    std::vector<se::ComposeEvent> events;
    CloseAttempts closes;

private:
    // The window the session is created from. TearDown closes it after the compose window.
    kit::WindowHandle main_;
    std::unique_ptr<ui_kit::Subscription> events_;
};

TEST_F(PoppedOut, OpensCentredOnTheScreen) {
    open({});
    QWidget* w = window->window();
    EXPECT_EQ(w->size(), QSize(980, 760));
    const QRect area = w->screen()->availableGeometry();
    // Until the window manager has added its frame, both rectangles are equal. Measuring before
    // that would check the bare window.
    ASSERT_TRUE(eventually_in_loop([&] { return w->frameGeometry() != w->geometry(); }))
        << "no frame from the window manager";
    // Once framed, the frame too lies on the screen, centred.
    const auto centred = [&] {
        // QRect::center() rounds to whole pixels, hence the tolerance of one pixel each way.
        const QPoint off = w->frameGeometry().center() - area.center();
        return area.contains(w->frameGeometry()) && std::abs(off.x()) <= 1 &&
               std::abs(off.y()) <= 1;
    };
    EXPECT_TRUE(eventually_in_loop(centred))
        << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
        << w->frameGeometry().width() << "x" << w->frameGeometry().height();
    // Checked again because framing and centring must not have resized the window's inside.
    EXPECT_EQ(w->size(), QSize(980, 760));
}

TEST_F(PoppedOut, UnchangedClosesAtOnceOnAltF4) {
    open({});
    ASSERT_TRUE(alt_f4());
    EXPECT_TRUE(eventually_in_loop([&] { return !window->is_open(); }));
    // An unchanged draft closes without the session asking anything.
    EXPECT_EQ(close_requests(), 0);
}

TEST_F(PoppedOut, ChangedStaysOpenAndAsksOnceHoweverOftenItIsClosed) {
    open({});
    ASSERT_TRUE(click_into(root->compose_view()->controls().subject.data()));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "Lunch"}));
    ASSERT_TRUE(eventually_in_loop([&] { return session->read().snapshot().subject == "Lunch"; }));
    // The title follows the subject. It is polled on its own, as the draft may have changed before
    // the title does.
    ASSERT_TRUE(eventually_in_loop(
        [&] { return window->window()->windowTitle() == QString::fromUtf8("Lunch – Message"); }));

    ASSERT_TRUE(alt_f4());
    ASSERT_TRUE(eventually_in_loop([&] { return close_requests() == 1; }));
    // The fixture's callback records the request and opens the dialog in one go, so the dialog is
    // there once the count is 1.
    EXPECT_NE(kit::Dialog::open_in(window->window()), nullptr);
    // Two more closes while the question is open: the window receives both, which makes three in
    // all, but the session must not ask again.
    ASSERT_TRUE(alt_f4());
    ASSERT_TRUE(alt_f4());
    EXPECT_EQ(closes.count, 3);
    EXPECT_EQ(close_requests(), 1);
    EXPECT_TRUE(window->is_open());
    EXPECT_TRUE(window->window()->isVisible());
}

TEST_F(PoppedOut, AnAddressTypedButNotYetAChipKeepsTheWindowOpen) {
    open({});
    ASSERT_TRUE(click_into(root->compose_view()->controls().to->input()));
    // No comma follows, so the address stays plain text in the input and isn't yet a recipient
    // when the window is closed.
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "bob@example.org"}));
    ASSERT_TRUE(eventually_in_loop(
        [&] { return root->compose_view()->controls().to->input()->text() == "bob@example.org"; }));
    ASSERT_TRUE(alt_f4());
    ASSERT_TRUE(eventually_in_loop([&] { return close_requests() == 1; }));
    EXPECT_TRUE(window->is_open());
    // The close has turned the typed text into a recipient, so the address counts as a change and
    // is kept in the draft.
    ASSERT_EQ(session->read().snapshot().to.size(), 1u);
    EXPECT_EQ(session->read().snapshot().to[0].address, "bob@example.org");
}

TEST_F(PoppedOut, CtrlEnterTypedInTheEditorSends) {
    se::ComposeSeed seed;
    seed.body = rte_model::doc::Document::from_plain_text("See you");
    open(std::move(seed));
    // Nothing is clicked: the editor is expected to take the focus by itself when the window
    // opens.
    ASSERT_TRUE(eventually_in_loop([&] { return session->read().editor.read().focused; }));
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+Return"}));
    ASSERT_TRUE(eventually_in_loop([&] { return !events.empty(); }));
    // Exactly one: neither opening with a filled body nor the key press may add another event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<se::event::Send>(events[0]));
    // The shortcut must not also act as a plain Enter and put a line break into the body that is
    // sent.
    EXPECT_EQ(session->read().snapshot().body.text(), "See you");
}

// The theme belongs to the application, not to one window, so a choice made here outlasts the test
// unless it is set back.
void set_theme(ui_kit::ThemeMode::Choice choice) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

TEST_F(PoppedOut, Screenshots) {
    const char* dir = std::getenv("OSTREL_MAIL_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "set OSTREL_MAIL_SCREENSHOTS to a directory";
    using C = ui_kit::ThemeMode::Choice;
    struct Shot {
        const char* language;
        C theme;
        const char* name;
    };
    const Shot shots[] = {{"en", C::Light, "en-light"},
                          {"en", C::Dark, "en-dark"},
                          {"de", C::Light, "de-light"},
                          {"de", C::Dark, "de-dark"}};
    for (const Shot& shot : shots) {
        // Set before open(), so the window is built with this language's texts. It replaces the
        // English that SetUp chose.
        ASSERT_TRUE(ostrel_i18n::set_language(shot.language).has_value());
        set_theme(shot.theme);
        se::ComposeSeed seed;
        seed.to = {{"bob@example.org", std::string("Bob Builder")}};
        // One side is made a std::string so that the characters are compared; two const char*
        // would compare addresses.
        seed.subject = shot.language == std::string("de") ? "Quartalszahlen" : "Quarterly numbers";
        seed.body = rte_model::doc::Document::from_plain_text(
            "Hi Bob,\n\nthe numbers are attached.\n\nAda");
        open(std::move(seed));
        session->update([&](se::ComposeSession& s, se::ComposeSession::Ctx& ctx) {
            s.set_reply_warning(ostrel_i18n::tr_args("mail-compose-reply-external",
                                                     {{"address", "bob@example.org"}}),
                                ctx);
        });
        // The warning is set after the window opened, so its element has to turn up before the
        // picture is taken.
        ASSERT_TRUE(eventually_in_loop(
            [&] { return kit::testing::find(root, ui_kit::ElementId("compose-reply-external")); }));
        // Painted with everything in place.
        bool painted = false;
        (void)window->on_next_frame([&] { painted = true; });
        ASSERT_TRUE(eventually_in_loop([&] { return painted; }));
        const QPixmap shot_image =
            window->window()->screen()->grabWindow(window->window()->winId());
        EXPECT_TRUE(shot_image.save(QString(dir) + "/compose-window-" + shot.name + ".png"));
        // Closes both windows so that the next round starts afresh. The recorded events and the
        // window handle are cleared here as well, since TearDown leaves them.
        TearDown();
        events.clear();
        window.reset();
    }
    // Puts back the light theme the program starts with, for tests that run later in the same
    // process. The language needs no such step, as SetUp sets it each time.
    set_theme(C::Light);
}

} // namespace

int main(int argc, char** argv) {
    return run_mail_window_tests(argc, argv);
}
