/*
 * Runs the sign-in panel in a real window and checks what it shows, reads out, emits and focuses.
 * The fixture holds the panel entity, its view and a subscription that collects the emitted events
 * in a vector. Tests change the step or the problem through entity updates and then settle, so
 * that queued work has run before a widget is looked up or the events are compared. Widgets are
 * found by element id, and the same ids give the expected order in the layout. Most tests are
 * tables of cases; some keep one panel through all steps to catch leftovers, others take a fresh
 * one so that the events start empty.
 */
#include "language_fixture.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel/sign_in/panel.hpp>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::sign_in {
namespace {

namespace kit = ui_kit::widgets;
namespace testing = ui_kit::widgets::testing;
using fixtures::Language;

// The panel's view in an open window, with every event the panel emits.
struct PanelFixture {
    // Member order matters: the subscription comes last, so it is built after the panel and the
    // vector it refers to and destroyed before them.
    ui_kit::Handle<SignInPanel> panel = SignInPanel::create(ui_kit::App::current());
    QWidget* view = nullptr;
    kit::WindowHandle window;
    std::vector<SignInPanelEvent> events;
    ui_kit::Subscription listen = ui_kit::subscribe<SignInPanelEvent>(
        panel, [this](const SignInPanelEvent& e) { events.push_back(e); });

    // `view` gets its value inside the window's builder, so nothing may use it before that has
    // run.
    PanelFixture() {
        window = kit::open_window({"velkMail", 480, 640}, [&](kit::Root&) {
            view = sign_in_panel_view(panel, nullptr);
            return view;
        });
        // Focus and Enter need the active window.
        QApplication::setActiveWindow(window.window());
        // This has to be an EXPECT, because ASSERT_* returns from the function and a constructor
        // does not allow that.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        settle();
    }
    // The body runs before any member is destroyed, so closing the window and the work that
    // follows still find the panel and the event list alive.
    ~PanelFixture() {
        window.window()->close();
        settle();
    }

    // The app's queue is emptied first and the widgets' pending work after it, so widget work
    // caused by an entity update is done within the same call.
    void settle() {
        ui_kit::App::current().manual().run_until_idle();
        testing::run_pending();
    }
    // Settles before it returns, so the caller can look up the new step's widgets at once.
    void step(SignInStep step) {
        panel.update([&](SignInPanel& p, SignInPanel::Ctx& ctx) { p.set_step(step, ctx); });
        settle();
    }
    void problem(std::optional<std::string> text) {
        panel.update([&](SignInPanel& p, SignInPanel::Ctx& ctx) { p.set_problem(text, ctx); });
        settle();
    }
    // Looks only below the panel's view. The tests count on null for an element that the current
    // step does not have.
    QWidget* find(const char* id) const { return testing::find(view, ui_kit::ElementId(id)); }

    // The ids of the shown elements, top to bottom.
    std::vector<std::string> shown() const {
        std::vector<std::string> ids;
        // Layout items without a widget, such as spacers, are passed over. `isVisible` also needs
        // the window itself to be shown, which the constructor has seen to.
        for (int i = 0; i < view->layout()->count(); ++i)
            if (QWidget* w = view->layout()->itemAt(i)->widget(); w && w->isVisible())
                ids.push_back(w->objectName().toStdString());
        return ids;
    }
    // For a missing element Qt returns no interface, and the marker text then makes the comparison
    // fail legibly instead of crashing the test.
    std::string name(const char* id) const {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(find(id));
        return a ? a->text(QAccessible::Name).toStdString() : "<no interface>";
    }
};

TEST(SignInPanel, EachStepShowsExactlyItsElementsInOrderAndTheNoticeOnlyWithAProblem) {
    struct Case {
        // The step can carry a message of its own, while `problem` is set on the panel separately.
        // They end up in different elements: the problem in "signin-notice", the address step's
        // message in "signin-error", the confirm step's in "signin-note".
        SignInStep step;
        std::optional<std::string> problem;
        std::vector<std::string> ids;
        // Element id and the accessible name it reads out.
        std::vector<std::pair<const char*, std::string>> names;
    };
    // The second row has both kinds of message at once: the notice stands directly below the
    // title, the error between the field and the button.
    const Case cases[] = {
        {AddressStep{},
         std::nullopt,
         {"signin-title", "signin-address-intro", "signin-address", "signin-continue"},
         {{"signin-title", "Sign in to velkMail"},
          {"signin-address", "E-mail address"},
          {"signin-continue", "Continue"}}},
        {AddressStep{"No mailbox is known for this address."},
         "Please sign in again.",
         {"signin-title", "signin-notice", "signin-address-intro", "signin-address", "signin-error",
          "signin-continue"},
         {{"signin-notice", "Please sign in again."},
          {"signin-error", "No mailbox is known for this address."}}},
        {LookingStep{},
         std::nullopt,
         {"signin-title", "signin-looking"},
         {{"signin-looking", "Looking for the sign-in service …"}}},
        {ConfirmStep{"Sign in as anna@example.org at https://id.example.org", std::nullopt},
         std::nullopt,
         {"signin-title", "signin-confirm", "signin-browser-hint", "signin-open-browser",
          "signin-back"},
         {{"signin-confirm", "Sign in as anna@example.org at https://id.example.org"},
          {"signin-browser-hint", "The sign-in opens in your browser."},
          {"signin-open-browser", "Sign in using the browser"},
          {"signin-back", "Different address"}}},
        {ConfirmStep{"Sign in as anna@example.org at https://id.example.org",
                     "The sign-in was not completed in time."},
         "Please sign in again.",
         {"signin-title", "signin-notice", "signin-confirm", "signin-browser-hint", "signin-note",
          "signin-open-browser", "signin-back"},
         {{"signin-note", "The sign-in was not completed in time."}}},
        {WaitingStep{},
         std::nullopt,
         {"signin-title", "signin-waiting", "signin-waiting-hint", "signin-copy-link",
          "signin-cancel"},
         {{"signin-waiting", "Waiting for the sign-in in the browser …"},
          {"signin-waiting-hint",
           "If the browser did not open, copy the link and open it yourself."},
          {"signin-copy-link", "Copy link"},
          {"signin-cancel", "Cancel"}}},
    };
    // One panel through every case, so each render also drops what the step before showed.
    PanelFixture f;
    for (const Case& c : cases) {
        // Two cases can end in the same id, so the suffix tells them apart: the address step gives
        // "signin-continue" and then "signin-continue with a problem".
        SCOPED_TRACE(c.ids.back() + (c.problem ? " with a problem" : ""));
        // Set in every case, also to nullopt, so that the notice of one case cannot still stand in
        // the next.
        f.problem(c.problem);
        f.step(c.step);
        EXPECT_EQ(f.shown(), c.ids);
        // `shown` leaves hidden widgets out, so it could not tell hidden from removed. A null
        // lookup proves that the element no longer exists below the view.
        for (const char* gone : {"signin-notice", "signin-error", "signin-note", "signin-continue",
                                 "signin-back", "signin-cancel", "signin-address"})
            if (std::find(c.ids.begin(), c.ids.end(), gone) == c.ids.end()) {
                EXPECT_EQ(f.find(gone), nullptr) << gone;
            }
        // A row lists only the names that are new in it; the title's name, for instance, is
        // checked in the first row alone.
        for (const auto& [id, name] : c.names)
            EXPECT_EQ(f.name(id), name) << id;
    }
}

TEST(SignInPanel, ErrorAndNoteLinesAreInTheThemesErrorColour) {
    PanelFixture f;
    f.step(AddressStep{"This is not a complete e-mail address."});
    // The theme's "background" colour is used for text here, which is why it is compared with the
    // WindowText role.
    const QColor error = kit::theme_color("danger.background");
    EXPECT_EQ(f.find("signin-error")->palette().color(QPalette::WindowText), error);
    // The intro is the counter-check: if every line had this colour, the comparison above would
    // prove nothing.
    EXPECT_NE(f.find("signin-address-intro")->palette().color(QPalette::WindowText), error);
    f.step(ConfirmStep{"Sign in as a@b.example at https://id.b.example", "The sign-in failed."});
    EXPECT_EQ(f.find("signin-note")->palette().color(QPalette::WindowText), error);

    // The helper is also called directly: without a text it gives no element at all, and with one
    // it passes the colour on as the theme's name for it, not as a resolved colour.
    EXPECT_EQ(optional_text_line(ui_kit::ElementId("signin-note"), std::nullopt, "foreground"),
              std::nullopt);
    const auto line = optional_text_line(ui_kit::ElementId("signin-note"), "x", "base.red");
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->kind, PanelElement::Kind::Text);
    EXPECT_EQ(line->text, "x");
    EXPECT_EQ(line->color, "base.red");
}

TEST(SignInPanel, ContinueByClickOrEnterEmitsTheTrimmedAddressOnlyInTheAddressStep) {
    // `Entity` calls the panel's method directly, for the steps that have no Continue button to
    // click and no field to press Enter in.
    enum class Press { Click, Enter, Entity };
    struct Case {
        SignInStep step;
        std::string typed;
        Press press;
        std::vector<SignInPanelEvent> expected;
    };
    // Trimming covers more than ASCII: the no-break space and the em space in the second row go as
    // well. A blank address is still emitted, so three spaces become an event with an empty
    // string.
    const Case cases[] = {
        {AddressStep{}, "  anna@example.org\t", Press::Click, {PanelContinue{"anna@example.org"}}},
        {AddressStep{},
         "\u00a0anna@example.org\u2003",
         Press::Enter,
         {PanelContinue{"anna@example.org"}}},
        {AddressStep{"Das ist keine vollständige E-Mail-Adresse."},
         "   ",
         Press::Click,
         {PanelContinue{""}}},
        {AddressStep{}, "", Press::Enter, {PanelContinue{""}}},
        {LookingStep{}, "anna@example.org", Press::Entity, {}},
        {ConfirmStep{"x", std::nullopt}, "anna@example.org", Press::Entity, {}},
        {WaitingStep{}, "anna@example.org", Press::Entity, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.typed + "\" " + std::to_string(int(c.press)));
        // A fresh panel for each case, so the events start empty and no address is left from the
        // case before.
        PanelFixture f;
        // Filled before the step is set, so the address must survive the change. In the steps that
        // expect no event it is a full address, which shows that the step holds the event back and
        // not an empty text.
        f.panel.update(
            [&](SignInPanel& p, SignInPanel::Ctx& ctx) { p.fill_address(c.typed, ctx); });
        f.step(c.step);
        switch (c.press) {
        case Press::Click:
            QTest::mouseClick(f.find("signin-continue"), Qt::LeftButton);
            break;
        case Press::Enter: {
            // A static_cast keeps null as null, so the check below still catches a missing field.
            auto* field = static_cast<QLineEdit*>(f.find("signin-address"));
            ASSERT_NE(field, nullptr);
            // The field shows the address untrimmed; the spaces are dropped only for the event.
            EXPECT_EQ(field->text().toStdString(), c.typed);
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
            break;
        }
        case Press::Entity:
            f.panel.update([](SignInPanel& p, SignInPanel::Ctx& ctx) { p.press_continue(ctx); });
            break;
        }
        f.settle();
        EXPECT_EQ(f.events, c.expected);
    }

    // What the user types counts, not only what was filled in.
    PanelFixture f;
    auto* field = static_cast<QLineEdit*>(f.find("signin-address"));
    field->setFocus();
    QTest::keyClicks(field, " bob@example.org ");
    // Key_Enter is the one on the number pad; the cases above press Key_Return.
    QTest::keyClick(field, Qt::Key_Enter);
    f.settle();
    // The panel keeps the text as typed, with both spaces, while the event carries the trimmed
    // one.
    EXPECT_EQ(f.panel.read().address(), " bob@example.org ");
    EXPECT_EQ(f.events, (std::vector<SignInPanelEvent>{PanelContinue{"bob@example.org"}}));
}

TEST(SignInPanel, TheOtherButtonsEmitTheirEvents) {
    struct Case {
        SignInStep step;
        const char* button;
        SignInPanelEvent expected;
    };
    const Case cases[] = {
        {ConfirmStep{"x", std::nullopt}, "signin-open-browser", PanelOpenBrowser{}},
        {ConfirmStep{"x", "y"}, "signin-back", PanelBack{}},
        {WaitingStep{}, "signin-copy-link", PanelCopyLink{}},
        {WaitingStep{}, "signin-cancel", PanelCancel{}},
    };
    // The panel only emits and stays in its step, which is why the same button can be pressed
    // three times in a row, with one event each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        PanelFixture f;
        f.step(c.step);
        QTest::mouseClick(f.find(c.button), Qt::LeftButton);
        f.settle();
        EXPECT_EQ(f.events, std::vector<SignInPanelEvent>{c.expected});
        // The keyboard reaches the same: Enter, then Space, on the focused button.
        for (const char* key : {"enter", "space"}) {
            // Without this the event of the press before would still be in the list and the
            // comparison with a single event would fail.
            f.events.clear();
            QWidget* button = f.find(c.button);
            button->setFocus(Qt::TabFocusReason);
            ui_kit::widgets::testing::press(button, key);
            f.settle();
            EXPECT_EQ(f.events, std::vector<SignInPanelEvent>{c.expected}) << key;
        }
    }
}

TEST(SignInPanel, TheProblemNotifiesOnlyWhenItChanges) {
    PanelFixture f;
    int notified = 0;
    // `again` does not settle, so the count of 1 right after it means that the observer has
    // already run when the update returns.
    auto count = ui_kit::observe(f.panel, [&] { ++notified; });
    auto again = [&] {
        f.panel.update([](SignInPanel& p, SignInPanel::Ctx& ctx) { p.show_notice_again(ctx); });
    };
    again();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(f.panel.read().problem(), "Please sign in again.");
    again();
    // The same text by the other route: `set_problem` with what is already there is no change, so
    // the count stays at 1.
    f.problem("Please sign in again.");
    EXPECT_EQ(notified, 1);
    // The first call clears the problem and brings the count to 2; the second finds nothing to
    // clear.
    f.problem(std::nullopt);
    f.problem(std::nullopt);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(f.find("signin-notice"), nullptr);
}

TEST(SignInPanel, TextsFollowALanguageChangeAtTheNextRender) {
    // Has to stand before the fixture, so that the panel's first render is already in German.
    Language language("de");
    PanelFixture f;
    // This pointer is used again after the language change, so the test also needs the render to
    // keep the field and not build a new one.
    auto* field = static_cast<QLineEdit*>(f.find("signin-address"));
    auto label = [&](const char* id) { return static_cast<kit::Button*>(f.find(id))->text(); };
    EXPECT_EQ(f.name("signin-title"), "Bei velkMail anmelden");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.find("signin-title"))->role(),
              QAccessible::Heading);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.find("signin-address-intro"))->role(),
              QAccessible::StaticText);
    EXPECT_EQ(label("signin-continue").toStdString(), "Weiter");
    EXPECT_EQ(field->placeholderText().toStdString(), "E-Mail-Adresse");
    f.panel.update([](SignInPanel& p, SignInPanel::Ctx& ctx) { p.show_notice_again(ctx); });
    f.settle();
    EXPECT_EQ(f.name("signin-notice"), "Bitte melden Sie sich erneut an.");

    ASSERT_TRUE(ostrel_i18n::set_language("en"));
    // The address step is already showing; setting it again serves to bring about the next render,
    // in which the texts are fetched anew.
    f.step(AddressStep{});
    EXPECT_EQ(f.name("signin-title"), "Sign in to velkMail");
    EXPECT_EQ(label("signin-continue").toStdString(), "Continue");
    EXPECT_EQ(field->placeholderText().toStdString(), "E-mail address");
    EXPECT_EQ(f.name("signin-address"), "E-mail address");
    f.step(WaitingStep{});
    EXPECT_EQ(label("signin-cancel").toStdString(), "Cancel");
}

TEST(SignInPanel, TabRunsThroughFieldAndButtonAndTheFocusStaysInThePanelAcrossSteps) {
    PanelFixture f;
    QWidget* field = f.find("signin-address");
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(f.find("signin-continue")->hasFocus());

    // Continue pressed from the keyboard: the looking step has no control, then Confirm's first
    // button takes the focus.
    f.step(LookingStep{});
    EXPECT_TRUE(f.view->hasFocus());
    f.step(ConfirmStep{"x", std::nullopt});
    EXPECT_TRUE(f.find("signin-open-browser")->hasFocus());
    QTest::keyClick(f.find("signin-open-browser"), Qt::Key_Tab);
    EXPECT_TRUE(f.find("signin-back")->hasFocus());
    // The focused Back button goes away with its step, and the address field has to take over the
    // focus.
    f.step(AddressStep{});
    EXPECT_TRUE(f.find("signin-address")->hasFocus());
}

TEST(SignInPanel, EverySignInTextResolvesInGermanAndEnglish) {
    // The list is kept by hand, so a new sign-in text is covered only once its key is added here.
    const char* keys[] = {"signin-title",
                          "signin-again",
                          "signin-address-intro",
                          "signin-address-placeholder",
                          "signin-continue",
                          "signin-looking",
                          "signin-browser-hint",
                          "signin-open-browser",
                          "signin-back",
                          "signin-waiting",
                          "signin-waiting-hint",
                          "signin-cancel",
                          "signin-copy-link",
                          "signin-link-copied",
                          "signin-problem-address",
                          "signin-problem-unknown",
                          "signin-problem-unreachable",
                          "signin-problem-failed",
                          "signin-problem-timeout",
                          "signin-page-title",
                          "signin-page-success-heading",
                          "signin-page-success",
                          "signin-page-close-hint",
                          "signin-page-cancelled-heading",
                          "signin-page-cancelled",
                          "signin-page-failure-heading",
                          "signin-page-failure"};
    struct Case {
        const char* tag;
        const char* footer;
    };
    for (const Case& c : {Case{"de", "Wolke · betrieben von Ihrer Organisation"},
                          Case{"en", "Wolke · run by your organisation"}}) {
        Language language(c.tag);
        for (const char* key : keys) {
            const std::string text = ostrel_i18n::tr(key);
            // A text equal to its key counts as missing.
            EXPECT_NE(text, key) << c.tag;
            // A term or variable left unresolved shows as braces.
            EXPECT_EQ(text.find('{'), std::string::npos) << key << ": " << text;
        }
        // The footer is not in the list above because it needs an argument; the full comparison
        // shows that the platform's name was put in.
        EXPECT_EQ(ostrel_i18n::tr_args("signin-page-footer", {{"platform", std::string("Wolke")}}),
                  c.footer);
    }
}

} // namespace
} // namespace ostrel::sign_in
