// The discard and no-subject questions over a real session in an offscreen window: which
// buttons they show in which order and what each click makes the session tell the module.

#include "compose_fixture.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_mail_ui/compose_dialogs.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace se = ostrel_mail_ui::session;
namespace cd = ostrel_mail_ui::compose_dialogs;
namespace kit = ui_kit::widgets;
using compose_fixture::use_language;

class ComposeDialogs : public testing::Test {
protected:
    // The window comes first because the session is created with its handle, and the subscription
    // follows at once so that heard has what the session emits from then on.
    void SetUp() override {
        window = kit::open_window({}, [&](kit::Root&) { return new QWidget; });
        window.window()->resize(700, 500);
        kit::testing::run_pending();
        session = se::ComposeSession::create(ui_kit::App::current(), se::ComposeSeed{}, window);
        events = ui_kit::subscribe<se::ComposeEvent>(
            *session, [this](const se::ComposeEvent& e) { heard.push_back(e); });
        kit::testing::run_pending();
    }
    void TearDown() override {
        // The session goes before its window. A test may have closed the window itself, hence the
        // check before closing it.
        session.reset();
        if (window.is_open())
            window.window()->close();
        kit::testing::run_pending();
    }
    // The footer's buttons left to right: (element id, label).
    static std::vector<std::pair<std::string, std::string>> buttons(kit::Dialog* dialog) {
        std::vector<std::pair<std::string, std::string>> out;
        // findChildren answers in the order of the object tree, which need not be the order on
        // screen, so the buttons are sorted by their x position.
        auto found = dialog->footer()->findChildren<kit::Button*>();
        std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        // Hidden buttons stay in the tree and are left out here, as a user would not see them.
        for (auto* b : found)
            if (b->isVisible())
                out.emplace_back(b->objectName().toStdString(), b->text().toStdString());
        return out;
    }
    // A failed assertion leaves only this function, not the calling test. The pending work is run
    // before returning, so the caller can look at the result of the click straight away.
    static void click(kit::Dialog* dialog, const char* id) {
        auto* button = dialog->footer()->findChild<kit::Button*>(id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        kit::testing::run_pending();
    }

    kit::WindowHandle window;
    std::optional<ui_kit::Handle<se::ComposeSession>> session;
    // The subscription lasts as long as this object; assigning an empty one ends it.
    ui_kit::Subscription events;
    std::vector<se::ComposeEvent> heard;
};

TEST_F(ComposeDialogs, TheDiscardQuestionOffersSavingOnlyForAChangedMessage) {
    struct Case {
        const char* language;
        bool changed;
        std::string text;
        std::vector<std::pair<std::string, std::string>> buttons;
    };
    // Each language is tried with both states. A changed message gets three buttons, an unchanged
    // one only Cancel and Discard, and the text differs as well.
    const Case cases[] = {
        {"en",
         true,
         "This message has been changed. You can save it as a draft or discard it.",
         {{"discard-cancel", "Cancel"},
          {"discard-confirm", "Discard"},
          {"discard-save", "Save Draft"}}},
        {"en",
         false,
         "The saved draft will be permanently deleted.",
         {{"discard-cancel", "Cancel"}, {"discard-confirm", "Discard"}}},
        {"de",
         true,
         "Die Nachricht wurde geändert. Sie können sie als Entwurf speichern oder verwerfen.",
         {{"discard-cancel", "Abbrechen"},
          {"discard-confirm", "Verwerfen"},
          {"discard-save", "Entwurf speichern"}}},
        {"de",
         false,
         "Der gespeicherte Entwurf wird endgültig gelöscht.",
         {{"discard-cancel", "Abbrechen"}, {"discard-confirm", "Verwerfen"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.changed ? " changed" : " unchanged"));
        use_language(c.language);
        // The question is made after the language is set, since its text is already translated
        // when it is returned.
        const cd::DiscardQuestion question = cd::discard_question(c.changed);
        EXPECT_EQ(question.text, c.text);
        EXPECT_EQ(question.offer_save, c.changed);
        // The dialog gets a weak handle, so an open question does not keep the session alive.
        kit::Dialog* dialog = cd::open_discard_question(question, session->downgrade(), window);
        ASSERT_NE(dialog, nullptr);
        kit::testing::run_pending();
        EXPECT_EQ(kit::Dialog::open_in(window.window()), dialog);
        EXPECT_EQ(dialog->findChild<QLabel*>("discard-message")->text().toStdString(), c.text);
        // The answers are buttons of the question's own in the footer; the kit's standard OK
        // button stays hidden here.
        EXPECT_FALSE(dialog->ok_button()->isVisible());
        EXPECT_EQ(buttons(dialog), c.buttons);
        // Cancelling also closes the dialog, so the next case starts with none open in this
        // window.
        click(dialog, "discard-cancel");
        EXPECT_EQ(kit::Dialog::open_in(window.window()), nullptr);
    }
    // Cancel told the session nothing.
    EXPECT_TRUE(heard.empty());
    // The language holds for the whole process, so English is put back for the tests that follow.
    use_language("en");
}

TEST_F(ComposeDialogs, EachAnswerClosesTheQuestionAndTellsTheSessionOnce) {
    struct Case {
        const char* button;
        se::ComposeEvent event;
    };
    const Case cases[] = {
        {"discard-confirm", se::event::Discard{}},
        {"discard-save", se::event::SaveAndClose{}},
    };
    use_language("en");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The list is shared by all passes; emptying it makes the size check count this answer
        // alone.
        heard.clear();
        kit::Dialog* dialog =
            cd::open_discard_question(cd::discard_question(true), session->downgrade(), window);
        kit::testing::run_pending();
        click(dialog, c.button);
        EXPECT_EQ(kit::Dialog::open_in(window.window()), nullptr);
        // This has to be fatal, because front() on an empty vector is undefined.
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard.front(), c.event);
    }
    // Escape closes it like Cancel.
    heard.clear();
    kit::Dialog* dialog =
        cd::open_discard_question(cd::discard_question(true), session->downgrade(), window);
    kit::testing::run_pending();
    // The key goes to the save button itself, so an Escape that pressed the button would show up
    // as a SaveAndClose event.
    kit::testing::press(dialog->footer()->findChild<kit::Button*>("discard-save"), "escape");
    kit::testing::run_pending();
    EXPECT_EQ(kit::Dialog::open_in(window.window()), nullptr);
    EXPECT_TRUE(heard.empty());
}

TEST_F(ComposeDialogs, SendAnywayRepeatsTheSendItWasAskedFor) {
    use_language("en");
    // The question is handed the event that a confirmation must emit. The second one carries a
    // time, and both of its numbers, 1'900'000'000 and 500, have to come back unchanged.
    const se::ComposeEvent answers[] = {se::event::SendAnyway{},
                                        se::event::SendAtAnyway{{1'900'000'000, 500}}};
    for (const se::ComposeEvent& answer : answers) {
        heard.clear();
        kit::Dialog* dialog = cd::open_no_subject_question(answer, session->downgrade(), window);
        ASSERT_NE(dialog, nullptr);
        kit::testing::run_pending();
        EXPECT_EQ(dialog->findChild<QLabel*>("no-subject-message")->text().toStdString(),
                  "This message has no subject.");
        // Unlike the discard question, this one uses the kit's OK button for its answer, under its
        // own label.
        EXPECT_EQ(dialog->ok_button()->text().toStdString(), "Send Anyway");
        QTest::mouseClick(dialog->ok_button(), Qt::LeftButton);
        kit::testing::run_pending();
        EXPECT_EQ(kit::Dialog::open_in(window.window()), nullptr);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard.front(), answer);
    }
    // A session gone by the answer hears nothing, and a closed window opens no question.
    kit::Dialog* dialog =
        cd::open_no_subject_question(se::event::SendAnyway{}, session->downgrade(), window);
    kit::testing::run_pending();
    heard.clear();
    events = {};
    // The dialog is still open and holds a weak handle only, so the click below finds no session
    // behind it.
    session.reset();
    kit::testing::run_pending();
    QTest::mouseClick(dialog->ok_button(), Qt::LeftButton);
    kit::testing::run_pending();
    EXPECT_TRUE(heard.empty());
    window.window()->close();
    kit::testing::run_pending();
    // With the window closed the call answers null, so callers must be ready for no dialog. The
    // empty session handle is not needed for that.
    EXPECT_EQ(cd::open_discard_question(cd::discard_question(false), {}, window), nullptr);
}

} // namespace
