// A compose session in a real X window (run by xvfb-run-test under Xvfb with openbox): a user
// clicks into the To field, the subject and the body and types on the keyboard, and the draft
// record holds what was typed. With OSTREL_MAIL_SCREENSHOTS set, the window as the X server
// shows it is saved there.
#include "window_test.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/compose_view.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/recipient_field/recipient_field.hpp>
#include <rich_text/editor_actions.hpp>
#include <rich_text/editor_view.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace se = ostrel_mail_ui::session;
namespace kit = ui_kit::widgets;
using window_test::eventually_in_loop;
using window_test::xdotool;

// Moves the pointer to the middle of `widget` and clicks there, as a user does.
bool click_into(QWidget* widget) {
    const QPoint at =
        widget->mapToGlobal(QPoint(std::min(widget->width() / 2, 40), widget->height() / 2));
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    window.window()->activateWindow();
    ASSERT_TRUE(eventually_in_loop([&] { return window.window()->isActiveWindow(); }));
    ASSERT_TRUE(eventually_in_loop([&] { return view->controls().to != nullptr; }));

    ASSERT_TRUE(click_into(view->controls().to->input()));
    ASSERT_TRUE(eventually_in_loop([&] { return view->controls().to->input()->hasFocus(); }));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "bob@example.org, "}));
    EXPECT_TRUE(eventually_in_loop([&] { return session.read().snapshot().to.size() == 1; }));

    ASSERT_TRUE(click_into(view->controls().subject.data()));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "Lunch"}));
    EXPECT_TRUE(eventually_in_loop([&] { return session.read().snapshot().subject == "Lunch"; }));

    ASSERT_TRUE(click_into(view->editor_view()));
    ASSERT_TRUE(eventually_in_loop([&] { return session.read().editor.read().focused; }));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "See you at noon"}));
    EXPECT_TRUE(eventually_in_loop([&] {
        return session.read().snapshot().body.text().find("See you at noon") != std::string::npos;
    })) << session.read().snapshot().body.text();

    const se::DraftRecord record = session.read().snapshot();
    ASSERT_EQ(record.to.size(), 1u);
    EXPECT_EQ(record.to[0].address, "bob@example.org");

    if (const char* dir = std::getenv("OSTREL_MAIL_SCREENSHOTS")) {
        const QPixmap shot = window.window()->screen()->grabWindow(window.window()->winId());
        EXPECT_TRUE(shot.save(QString(dir) + "/compose-x-window.png"));
    }
    window.window()->close();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ui_kit::widgets::ApplicationOptions options;
    options.follow_desktop_appearance = false;
    ui_kit::widgets::Application application(argc, argv, options);
    QApplication::setFont(QFont("DejaVu Sans"));
    ostrel_ui::icons::install_icon_assets();
    ostrel_mail_ui::texts::register_resources();
    ui_kit::widgets::input::bind_keys(ui_kit::App::current());
    rich_text::editor::bind_keys(ui_kit::App::current());
    return RUN_ALL_TESTS();
}
