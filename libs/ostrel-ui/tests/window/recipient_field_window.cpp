// The recipient field in a real X window (run by xvfb-run-test under Xvfb with openbox): another
// application's window comes to the front while an address is half typed.
#include "window_test.hpp"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <gtest/gtest.h>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/recipient_field/recipient_field.hpp>
#include <ui_kit/widgets/overlay.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace rf = ostrel_ui::recipient_field;
namespace kit = ui_kit::widgets;
using window_test::eventually_in_loop;
using window_test::xdotool;

// The suggestion list is brought up by real typing, then a second process takes the front, and the
// half-typed "ann" must survive as plain text without becoming a recipient.
TEST(RecipientFieldWindow, AnotherApplicationInFrontKeepsTheTextAndHidesTheList) {
    ostrel_ui::icons::install_icon_assets();
    auto state = rf::RecipientFieldState::create(ui_kit::App::current());
    state.update([](rf::RecipientFieldState& s, auto&) {
        s.set_texts({"An", "Entfernen", "Ungültige Adresse"});
        // The callback ignores the query and offers Anna for whatever is typed, so the list's
        // appearance depends on the field alone.
        s.suggest_with([](std::string_view) {
            return std::vector<rf::Recipient>{{"anna@example.org", "Anna"}};
        });
    });
    rf::RecipientField* field = nullptr;
    auto window = kit::open_window({"velkMail", 420, 240}, [&](kit::Root&) {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        field = new rf::RecipientField(state);
        layout->addWidget(field);
        layout->addWidget(new QPushButton("Betreff"));
        layout->addStretch();
        return box;
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    window.window()->activateWindow();
    ASSERT_TRUE(eventually_in_loop([&] { return window.window()->isActiveWindow(); }));
    field->input()->setFocus();
    kit::testing::run_pending();
    for (const char* key : {"a", "n", "n"})
        kit::testing::press(field->input(), key);
    ASSERT_TRUE(eventually_in_loop([&] { return field->suggestions()->isVisible(); }));

    // A second run of this same executable owns the other window, so activation leaves this
    // process as a whole rather than passing between two of its own windows.
    QProcess other;
    other.start(QCoreApplication::applicationFilePath(), {"--other-application"});
    ASSERT_TRUE(other.waitForStarted());
    // The anchored pattern matches the exact title set in main. The search waits for that window
    // to appear, and windowactivate then acts on the window it found.
    ASSERT_TRUE(xdotool(
        {"search", "--sync", "--onlyvisible", "--name", "^Andere$", "windowactivate", "--sync"}));
    EXPECT_TRUE(eventually_in_loop([&] { return !window.window()->isActiveWindow(); }));
    EXPECT_TRUE(eventually_in_loop([&] { return !field->suggestions()->isVisible(); }));
    EXPECT_EQ(field->input()->text(), "ann");
    EXPECT_EQ(state.read().input.read().text, "ann");
    EXPECT_TRUE(state.read().recipients.empty());
    EXPECT_TRUE(state.read().suggestions.empty());

    // The child sits in its event loop until something ends it, so it is killed and waited for
    // before `other` goes out of scope.
    other.kill();
    other.waitForFinished();
    window.window()->close();
}

} // namespace

// The switch is looked for before run_tests, because the child builds its own QApplication, a
// process may hold just one, and the child must not run the tests again.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--other-application") {
            QApplication app(argc, argv);
            QWidget other;
            other.setWindowTitle("Andere");
            other.resize(300, 200);
            other.show();
            return app.exec();
        }
    }
    return window_test::run_tests(argc, argv);
}
