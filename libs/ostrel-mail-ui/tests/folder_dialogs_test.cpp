/*
 * Tests the folder dialogs from the inside out: first the name check as a plain function over
 * strings, then the requests that turn a folder of a source into the texts and data of a dialog,
 * and last the dialogs and the in-place rename, driven by key and mouse events in a window. The
 * window tests share one application object, which a global test environment makes before the
 * tests and destroys after them, and each opens a window of its own. Expected texts are English,
 * so a test sets the language before it compares one.
 */
#include "two_sources.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/folder_dialogs.hpp>
#include <ostrel_mail_ui/folder_operations.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace fd = ostrel_mail_ui::folder_dialogs;
namespace kit = ui_kit::widgets;
using fd::FolderNameError;

// The program's Application on the offscreen platform for the whole run.
class QtEnvironment final : public testing::Environment {
public:
    // The final 0 of setenv keeps a platform already chosen in the environment, so offscreen is
    // only the default. The variable has to be set before the application is constructed, because
    // Qt reads it then.
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Qt needs argc and argv to stay valid as long as the application object lives, which is
        // past the end of this function, hence the statics.
        static int argc = 1;
        static char name[] = "ostrel_mail_ui_folder_dialogs_test";
        static char* argv[] = {name, nullptr};
        kit::ApplicationOptions options;
        options.follow_desktop_appearance = false;
        application_ = std::make_unique<kit::Application>(argc, argv, options);
        QApplication::setFont(QFont("DejaVu Sans"));
    }
    // Ends the application while main is still running, not during static destruction, when parts
    // of Qt it needs may already be gone.
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<kit::Application> application_;
};

// GoogleTest takes ownership of the environment, so nothing here deletes it. The namespace-scope
// initialiser registers it before the tests start, which is when registration has to happen.
testing::Environment* const qt_environment = testing::AddGlobalTestEnvironment(new QtEnvironment);

// A void function because ASSERT_TRUE returns from the function it stands in. A failure therefore
// ends only this helper, and the calling test goes on.
void english() {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
}

// `n` counts pieces, not bytes: repeat("é", 120) is 240 bytes long, which lets the table below
// tell a limit on characters from a limit on bytes.
std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

TEST(FolderName, TheNameTable) {
    // The last sibling starts with U+0130, whose full lower case is two code points, i and the
    // combining dot U+0307. A comparison that maps one code point to one would miss the row "a
    // sibling by full lower case".
    const std::vector<std::string> siblings = {"Projekte", "Ärger", "İstanbul"};
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> accepted; // else `refused`
        // Read only when `accepted` is empty; rows with an accepted name leave it at its default.
        FolderNameError refused = FolderNameError::Empty;
    };
    // Trimming comes before the other checks: a tab or U+0085 at the end is dropped, but inside
    // the name it is refused, and 124 characters pass when four of them are outer blanks. The
    // literals with \x7f and \xff are split in two because a hex escape swallows the hex digits
    // after it, and b is one.
    const Case cases[] = {
        {"a plain name", "Berichte", "Berichte"},
        {"blanks around it trimmed", "  Berichte \t", "Berichte"},
        {"Unicode blanks trimmed", "\u3000Berichte\u00a0\u0085", "Berichte"},
        {"nothing", "", std::nullopt, FolderNameError::Empty},
        {"only blanks", "   \u2003", std::nullopt, FolderNameError::Empty},
        {"120 characters", repeat("x", 120), repeat("x", 120)},
        {"120 two-byte characters", repeat("é", 120), repeat("é", 120)},
        {"120 after trimming", "  " + repeat("x", 120) + "  ", repeat("x", 120)},
        {"121 characters", repeat("x", 121), std::nullopt, FolderNameError::TooLong},
        {"a slash", "a/b", std::nullopt, FolderNameError::Forbidden},
        {"a backslash", "a\\b", std::nullopt, FolderNameError::Forbidden},
        {"a tab inside", "a\tb", std::nullopt, FolderNameError::Forbidden},
        {"U+0085 inside", "a\u0085b", std::nullopt, FolderNameError::Forbidden},
        {"DEL",
         "a\x7f"
         "b",
         std::nullopt, FolderNameError::Forbidden},
        {"not UTF-8",
         "a\xff"
         "b",
         std::nullopt, FolderNameError::Forbidden},
        {"a sibling in other case", "projekte", std::nullopt, FolderNameError::Exists},
        {"a sibling in other case, non-ASCII", "äRGER", std::nullopt, FolderNameError::Exists},
        {"a sibling by full lower case", "i̇stanbul", std::nullopt, FolderNameError::Exists},
        {"a sibling after trimming", " Projekte ", std::nullopt, FolderNameError::Exists},
        {"a sibling's prefix", "Projekt", "Projekt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = fd::validate_folder_name(c.text, siblings);
        // An expected equals a plain value only if it holds a value, and equals std::unexpected
        // only if it holds an error, so both branches also check which of the two came back.
        if (c.accepted)
            EXPECT_EQ(got, *c.accepted);
        else
            EXPECT_EQ(got, std::unexpected(c.refused));
    }
}

TEST(FolderName, EachRefusalHasItsText) {
    english();
    EXPECT_EQ(fd::name_error_text(FolderNameError::Empty), "The folder needs a name.");
    // The 120 in this text is the bound that the 120 and 121 character rows of the name table
    // test, so the limit and the text have to change together.
    EXPECT_EQ(fd::name_error_text(FolderNameError::TooLong),
              "The name is too long (120 characters at most).");
    EXPECT_EQ(fd::name_error_text(FolderNameError::Forbidden),
              "The name must not contain a slash or control characters.");
    EXPECT_EQ(fd::name_error_text(FolderNameError::Exists),
              "A folder with this name already exists here.");
}

class FolderRequests : public two_sources::BothSources {
protected:
    // Does not call a base SetUp, so the tests rely on `source` being there once the fixture is
    // constructed.
    void SetUp() override { english(); }
};

TEST_P(FolderRequests, SiblingsAreThoseAtThePlaceAndARenamedFolderIsNotItsOwn) {
    const cs::AccountId a("a");
    const fd::NameDialog top = fd::new_folder_request(*source, a, std::nullopt);
    EXPECT_EQ(top.title, "New folder");
    EXPECT_EQ(top.confirm_label, "Create");
    EXPECT_EQ(top.initial_name, "");
    EXPECT_EQ(top.action, fd::NameAction(fd::name_action::Create{a, std::nullopt}));
    // Asks the name check instead of comparing the whole list, so further top-level folders in the
    // test data do not disturb the test. q1 is free here because it lies below a/projekte, not at
    // the top.
    EXPECT_EQ(fd::validate_folder_name("PROJEKTE", top.sibling_names),
              std::unexpected(FolderNameError::Exists));
    EXPECT_EQ(fd::validate_folder_name("q1", top.sibling_names), "q1");

    // With a/projekte as the parent the answers swap: q1 is the only sibling and is taken in
    // either case, while a child may bear its parent's name.
    const fd::NameDialog below = fd::new_folder_request(*source, a, cs::FolderId("a/projekte"));
    EXPECT_EQ(below.sibling_names, std::vector<std::string>{"q1"});
    EXPECT_EQ(fd::validate_folder_name("Projekte", below.sibling_names), "Projekte");
    EXPECT_EQ(fd::validate_folder_name("Q1", below.sibling_names),
              std::unexpected(FolderNameError::Exists));

    const std::optional<fd::NameDialog> rename =
        fd::rename_folder_request(*source, cs::FolderId("a/projekte"));
    ASSERT_TRUE(rename.has_value());
    EXPECT_EQ(rename->title, "Rename folder");
    EXPECT_EQ(rename->confirm_label, "Rename");
    EXPECT_EQ(rename->initial_name, "projekte");
    EXPECT_EQ(rename->action, fd::NameAction(fd::name_action::Rename{cs::FolderId("a/projekte")}));
    // The folder's own name is missing from its siblings, so changing only the case, projekte to
    // PROJEKTE, is a valid rename. Were it in the list, the check would answer Exists, as it still
    // does for Inbox.
    EXPECT_EQ(fd::validate_folder_name("PROJEKTE", rename->sibling_names), "PROJEKTE");
    EXPECT_EQ(fd::validate_folder_name("Inbox", rename->sibling_names),
              std::unexpected(FolderNameError::Exists));
}

TEST_P(FolderRequests, QuestionsNameTheFolderAsShownAndAGoneFolderOpensNothing) {
    const auto del = fd::delete_folder_request(*source, cs::FolderId("a/trash"));
    ASSERT_TRUE(del.has_value());
    EXPECT_EQ(*del, (fd::ConfirmDialog{"Delete folder",
                                       "Delete the folder “Deleted Items” and all its subfolders?",
                                       "Delete"}));
    // The count in the question comes from the source: a/trash holds one message in the test data,
    // hence the singular. Another message there would change the expected text.
    const auto empty = fd::empty_folder_request(*source, cs::FolderId("a/trash"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, (fd::ConfirmDialog{
                          "Empty folder",
                          "Permanently delete 1 message in “Deleted Items”? This cannot be undone.",
                          "Delete permanently"}));
    // For an id the source does not know, the requests return an empty optional, so a caller must
    // check before it opens a dialog.
    const cs::FolderId gone("a/gone");
    EXPECT_FALSE(fd::rename_folder_request(*source, gone).has_value());
    EXPECT_FALSE(fd::delete_folder_request(*source, gone).has_value());
    EXPECT_FALSE(fd::empty_folder_request(*source, gone).has_value());
}

INSTANTIATE_TEST_SUITE_P(Sources, FolderRequests, testing::Bool(), two_sources::source_name);

// ---- the dialogs in a window ----

bool wait_for(const std::function<bool()>& done) {
    // The tests run on the GUI thread, so paints and focus changes make progress only while events
    // are processed. That is why it happens inside the polled condition, before each look at it.
    return test_support::eventually([&] {
        QCoreApplication::processEvents();
        return done();
    });
}

// Waits until the window painted a frame asked for now.
bool next_frame(const kit::WindowHandle& window) {
    bool painted = false;
    (void)window.on_next_frame([&] { painted = true; });
    return wait_for([&] { return painted; });
}

// A window that is open, active and painted once when the constructor returns. It must be active
// because QApplication::focusWidget reports the focus of the active window only. The destructor
// closes it even when a failed ASSERT leaves the test early.
struct DialogWindow {
    kit::WindowHandle window;

    DialogWindow() {
        english();
        window = kit::open_window({"velkMail", 640, 420}, [](kit::Root&) { return new QWidget; });
        QApplication::setActiveWindow(window.window());
        // EXPECT and not ASSERT, since GoogleTest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        EXPECT_TRUE(next_frame(window));
    }
    ~DialogWindow() { window.window()->close(); }
};

// Projekte is the single sibling, so typing projekte is refused as existing and other valid names
// pass.
fd::NameDialog request(std::string initial = "") {
    return {"New folder",
            "Create",
            std::move(initial),
            {"Projekte"},
            fd::name_action::Create{cs::AccountId("a"), std::nullopt}};
}

TEST(NameDialog, TheFocusMovesToTheInputOnceOnTheFirstFrame) {
    DialogWindow w;
    QPointer<kit::Dialog> dialog = fd::open_name_dialog(request("Alt"), w.window, {});
    ASSERT_TRUE(dialog);
    // qobject_cast gives null for a widget of another class, so the check after it also proves
    // what kind of content the dialog has.
    auto* view = qobject_cast<fd::NameFieldView*>(dialog->content());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->input()->text(), "Alt");
    EXPECT_EQ(view->input()->placeholderText(), "Folder name");
    EXPECT_EQ(view->input()->objectName(), "folder-name-input");
    EXPECT_EQ(dialog->ok_button()->text(), "Create");
    EXPECT_EQ(dialog->cancel_button()->text(), "Cancel");

    // Before the first frame the focus is elsewhere; the first frame brings it to the input.
    dialog->cancel_button()->setFocus();
    // Without this starting point the check after the frame would prove nothing, as the focus
    // might have been in the input all along.
    ASSERT_EQ(QApplication::focusWidget(), dialog->cancel_button());
    ASSERT_TRUE(next_frame(w.window));
    EXPECT_EQ(QApplication::focusWidget(), view->input());

    // Later frames leave the focus where the user put it.
    dialog->cancel_button()->setFocus();
    // A dialog that asked for the focus on each frame would pull it back to the input here.
    ASSERT_TRUE(next_frame(w.window));
    EXPECT_EQ(QApplication::focusWidget(), dialog->cancel_button());
}

TEST(NameDialog, ARefusedNameKeepsItOpenWithTheReasonAndAValidOneClosesIt) {
    DialogWindow w;
    std::vector<std::pair<fd::NameAction, std::string>> confirmed;
    QPointer<kit::Dialog> dialog = fd::open_name_dialog(
        request(), w.window, [&](const fd::NameAction& action, const std::string& name) {
            confirmed.emplace_back(action, name);
        });
    ASSERT_TRUE(dialog);
    auto* view = qobject_cast<fd::NameFieldView*>(dialog->content());
    // Lets the one-time focus move of the first frame pass before the test sets the focus itself.
    ASSERT_TRUE(next_frame(w.window));
    EXPECT_FALSE(view->error_label()->isVisible());

    struct Refusal {
        const char* typed;
        const char* reason;
    };
    for (const Refusal& r : {Refusal{"a/b", "The name must not contain a slash or control "
                                            "characters."},
                             Refusal{"projekte", "A folder with this name already exists here."},
                             Refusal{"  ", "The folder needs a name."}}) {
        SCOPED_TRACE(r.typed);
        view->input()->setFocus();
        // Selecting everything makes the typed name replace the one before. Otherwise projekte
        // would be added to a/b, and the slash would be the reason for the refusal instead of the
        // sibling.
        view->input()->selectAll();
        QTest::keyClicks(view->input(), r.typed);
        // The user leaves the focus in the input and confirms with the button's shortcut path.
        dialog->ok_button()->click();
        // The QPointer turns null when the dialog is deleted, so it is tested before is_open is
        // called through it.
        EXPECT_TRUE(dialog && dialog->is_open());
        EXPECT_TRUE(view->error_label()->isVisible());
        EXPECT_EQ(view->error_label()->text().toStdString(), r.reason);
        ASSERT_TRUE(next_frame(w.window));
        // click() does not move the focus as a mouse press may, so this shows that neither the
        // refusal nor the next frame takes it out of the input.
        EXPECT_EQ(QApplication::focusWidget(), view->input());
    }
    EXPECT_TRUE(confirmed.empty());

    view->input()->selectAll();
    QTest::keyClicks(view->input(), "  Berichte ");
    QTest::mouseClick(dialog->ok_button(), Qt::LeftButton);
    // The callback has run by the time the click returns, so there is no waiting. It receives the
    // checked name, not the typed text: the blanks around Berichte are gone.
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0].second, "Berichte");
    EXPECT_EQ(confirmed[0].first,
              fd::NameAction(fd::name_action::Create{cs::AccountId("a"), std::nullopt}));
    // Closed, and gone once the event loop ran.
    EXPECT_TRUE(wait_for([&] { return dialog.isNull(); }));
    EXPECT_EQ(kit::Dialog::open_in(w.window.window()), nullptr);
}

TEST(ConfirmDialog, OkRunsTheActionOnceAndCancelNothing) {
    DialogWindow w;
    const fd::ConfirmDialog question{"Delete folder", "Delete the folder “x”?", "Delete"};
    int ran = 0;
    QPointer<kit::Dialog> cancelled = fd::open_confirm_dialog(question, w.window, [&] { ++ran; });
    ASSERT_TRUE(cancelled);
    auto* message = qobject_cast<QLabel*>(cancelled->content());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text().toStdString(), "Delete the folder “x”?");
    EXPECT_EQ(cancelled->ok_button()->text(), "Delete");
    QTest::mouseClick(cancelled->cancel_button(), Qt::LeftButton);
    EXPECT_TRUE(wait_for([&] { return cancelled.isNull(); }));
    // Counted only after the dialog is gone, so an action started while it closes would be noticed
    // too.
    EXPECT_EQ(ran, 0);

    QPointer<kit::Dialog> accepted = fd::open_confirm_dialog(question, w.window, [&] { ++ran; });
    // Hidden with its window (minimised, say), the question is still there afterwards.
    w.window.window()->hide();
    // Gives whatever reacts to the hiding through the event queue a chance to run before the
    // window is shown again.
    QCoreApplication::processEvents();
    w.window.window()->show();
    ASSERT_TRUE(next_frame(w.window));
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(accepted->is_open());
    QTest::mouseClick(accepted->ok_button(), Qt::LeftButton);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(wait_for([&] { return accepted.isNull(); }));

    // A default-constructed handle belongs to no window. Opening then gives null instead of a
    // dialog, so callers have to allow for that.
    kit::WindowHandle closed;
    EXPECT_EQ(fd::open_confirm_dialog(question, closed, [&] { ++ran; }), nullptr);
}

TEST(ConfirmDialog, AFolderNameThatLooksLikeMarkupShowsAsWritten) {
    DialogWindow w;
    // A QLabel by default guesses from its text whether it is rich text, so a folder name with
    // tags could be drawn as markup. The name goes into the title and the message to cover both
    // places.
    const std::string name = kit::testing::hostile_text();
    const fd::ConfirmDialog question{"Delete " + name, "Delete the folder “" + name + "”?",
                                     "Delete"};
    QPointer<kit::Dialog> dialog = fd::open_confirm_dialog(question, w.window, {});
    ASSERT_TRUE(dialog);
    // text() returns the string as it was set, however the label draws it, so this alone does not
    // show that the tags stay visible; the loop below looks at that.
    EXPECT_EQ(qobject_cast<QLabel*>(dialog->content())->text().toStdString(), question.message);
    for (const char* marker : {"<b></b>", "<table>"})
        EXPECT_EQ(kit::testing::markup_guesses(w.window.window(), marker),
                  std::vector<std::string>())
            << marker;
}

// The in-place rename hosted over a real input, as the folder pane does: its events decide,
// Escape cancels.
TEST(InlineRename, EnterCommitsEscapeCancelsAndAnUnchangedNameJustCloses) {
    DialogWindow w;
    auto source = two_sources::memory_source();
    fd::InlineRename rename;
    std::vector<fd::InlineCommit> ended;
    auto state = ui_kit::Handle<kit::TextInputState>::create_in(ui_kit::App::current());
    kit::TextInput* input = nullptr;
    QWidget* elsewhere = nullptr;
    auto* root_content = w.window.window()->root().content();
    input = new kit::TextInput(state, root_content);
    // A second input gives the focus somewhere to go, since losing it is one of the ways a rename
    // ends. Both are children of the root content, which deletes them.
    elsewhere = new kit::TextInput(
        ui_kit::Handle<kit::TextInputState>::create_in(ui_kit::App::current()), root_content);
    input->show();
    elsewhere->show();
    // on_input only says what an event means for the rename; the host reads the text and calls
    // commit when told to. The lambda refers to locals declared before `events`, so they outlive
    // the subscription.
    ui_kit::Subscription events =
        ui_kit::subscribe<kit::TextInputEvent>(state, [&](const kit::TextInputEvent& e) {
            if (rename.on_input(e) == fd::InlineRename::Step::Commit)
                ended.push_back(rename.commit(*source, state.read().text));
        });
    // Escape comes as an action and not through the subscription above, so the host has to connect
    // it to cancel itself.
    kit::on_action<kit::input::Escape>(
        input, ui_kit::Phase::Bubble,
        [&](const auto&, ui_kit::KeyHandlerContext&) { rename.cancel(); });
    // Starts a round with the focus elsewhere and the pending events handled, so a focus loss left
    // from the round before cannot end the new rename. The text is set after start, because
    // initial_text belongs to the rename just started.
    auto begin = [&] {
        elsewhere->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(rename.start(*source, "ordner:a/projekte"));
        state.update(
            [&](kit::TextInputState& s, auto& ctx) { s.set_text(rename.initial_text(), ctx); });
        input->setFocus();
        ASSERT_TRUE(wait_for([&] { return input->hasFocus(); }));
    };

    begin();
    input->selectAll();
    QTest::keyClicks(input, "Akten");
    kit::testing::press(input, "enter");
    ASSERT_TRUE(wait_for([&] { return ended.size() == 1; }));
    EXPECT_EQ(ended[0],
              fd::InlineCommit(fd::inline_commit::Rename{cs::FolderId("a/projekte"), "Akten"}));

    // Escape, then the focus going away: nothing is committed.
    begin();
    // The text is changed first, so a commit that slipped through would be a rename to a new name.
    // `ended` must stay at one entry although the focus then leaves the input.
    QTest::keyClicks(input, "X");
    kit::testing::press(input, "escape");
    EXPECT_FALSE(rename.active());
    elsewhere->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.size(), 1u);

    // The text is still the initial name, so Enter ends the rename with Closed and there is no new
    // name to send to the source.
    begin();
    kit::testing::press(input, "enter");
    ASSERT_TRUE(wait_for([&] { return ended.size() == 2; }));
    EXPECT_EQ(ended[1], fd::InlineCommit(fd::inline_commit::Closed{}));

    // Leaving the input once it had the focus commits as Enter does.
    begin();
    input->selectAll();
    QTest::keyClicks(input, "Akten2");
    elsewhere->setFocus();
    ASSERT_TRUE(wait_for([&] { return ended.size() == 3; }));
    EXPECT_EQ(ended[2],
              fd::InlineCommit(fd::inline_commit::Rename{cs::FolderId("a/projekte"), "Akten2"}));
    EXPECT_EQ(source->folder(cs::FolderId("a/projekte"))->name, "projekte"); // commit only decides
}

} // namespace
