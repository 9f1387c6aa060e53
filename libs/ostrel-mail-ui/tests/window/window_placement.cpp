// The compose window and a message file's window in a real X window system (run by
// xvfb-run-test under Xvfb with openbox, on a 1200 × 760 and on a 1920 × 1080 screen): framed by
// the window manager, each lies on the screen with its frame, centred, 980 × 760 or as high as
// the screen leaves room for below the title bar.
#include "mail_window_main.hpp"
#include "window_test.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/compose_window.hpp>
#include <ostrel_mail_ui/file_window.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <rich_text/editor_actions.hpp>
#include <string>
#include <string_view>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace se = ostrel_mail_ui::session;
namespace cw = ostrel_mail_ui::compose_window;
namespace fw = ostrel_mail_ui::file_window;
namespace kit = ui_kit::widgets;
using window_test::eventually_in_loop;

// Writes a rectangle as position and size for the failure messages, for example "110,0 980x760".
std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// Lines end in CRLF as in a mail file, and the empty line parts the headers from the body. As a
// string_view it carries its length, without the literal's closing zero.
constexpr std::string_view eml = "From: Anna Berg <anna@example.org>\r\n"
                                 "To: bert@example.org\r\n"
                                 "Subject: Angebot\r\n"
                                 "Date: Wed, 11 Mar 2026 10:00:00 +0000\r\n"
                                 "MIME-Version: 1.0\r\n"
                                 "Content-Type: text/plain; charset=utf-8\r\n"
                                 "\r\n"
                                 "Das Angebot liegt bei.\r\n";

TEST(MailWindowPlacement, ComposeAndMessageFileWindowsLieOnTheScreenCentredWithTheirFrame) {
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
    // The main window the compose session comes from; the new windows go to its screen.
    kit::WindowHandle main = kit::open_window({"velkMail", 400, 300});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.window()));
    // Lives outside the cases so that the session outlasts the function that creates it. Whether
    // it is set also tells the clean-up below which kind of window is open.
    std::optional<ui_kit::Handle<se::ComposeSession>> session;

    struct Case {
        const char* what;
        // Opens the window when called, not when the table is built, so only one of them is open
        // at a time. An empty result means that opening failed.
        std::function<std::optional<kit::WindowHandle>()> open;
    };
    const Case cases[] = {
        {"compose window",
         [&]() -> std::optional<kit::WindowHandle> {
             se::ComposeSeed seed;
             auto identities = std::make_shared<std::vector<se::IdentityChoice>>();
             identities->push_back(
                 {"Ada", "ada@example.org", ostrel_core::store::AccountId("a"), {}});
             seed.identities = identities;
             session = se::ComposeSession::create(ui_kit::App::current(), std::move(seed), main);
             return cw::open_compose_window(*session, ui_kit::App::current());
         }},
        {"message file window",
         [&]() -> std::optional<kit::WindowHandle> {
             const auto* bytes = reinterpret_cast<const std::byte*>(eml.data());
             // The bytes are viewed in place, not copied. The result is checked before it is
             // dereferenced below.
             fw::ReadResult read = fw::read_bytes({bytes, eml.size()}, fw::MessageFileLimits{});
             if (!read)
                 return std::nullopt;
             fw::FileWindowData data;
             data.file_name = "angebot.eml";
             data.file = *read;
             data.opener = [](const std::filesystem::path&) { return false; };
             auto opened = fw::build_file_window(data);
             if (!opened)
                 return std::nullopt;
             return *opened;
         }},
    };
    for (const Case& c : cases) {
        const QRect area = main.window()->screen()->availableGeometry();
        const std::optional<kit::WindowHandle> opened = c.open();
        ASSERT_TRUE(opened && opened->is_open()) << c.what;
        QWidget* window = opened->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << c.what;
        // Polled as a whole, because the frame, the position and the size may settle one after
        // another once the window is shown.
        const auto fitted = [&] {
            const QRect frame = window->frameGeometry();
            const QPoint off = frame.center() - area.center();
            // Frame size minus window size is what the decoration takes. If that were 2 x 26, a
            // 1200 x 760 area would leave 1198 x 734 and the inside must be 980 x 734; a 1920 x
            // 1080 area leaves enough for the full 980 x 760.
            const QSize inside =
                QSize(980, 760).boundedTo(area.size() - (frame.size() - window->size()));
            // The frame must differ from the bare geometry, or a window not yet framed could pass
            // with a decoration of zero.
            return frame != window->geometry() && area.contains(frame) && std::abs(off.x()) <= 1 &&
                   std::abs(off.y()) <= 1 && window->size() == inside;
        };
        EXPECT_TRUE(eventually_in_loop(fitted))
            << c.what << ": frame " << text(window->frameGeometry()) << ", inside "
            << text(window->geometry()) << ", screen " << text(area);
        if (const char* dir = std::getenv("OSTREL_MAIL_SCREENSHOTS")) {
            bool painted = false;
            (void)opened->on_next_frame([&] { painted = true; });
            ASSERT_TRUE(eventually_in_loop([&] { return painted; }));
            // Window id 0 grabs the whole screen, so the picture shows where the window lies. The
            // area's width in the file name keeps runs on different screens apart, as in
            // "placement-compose-window-1920.png".
            const QPixmap shot = window->screen()->grabWindow(0);
            EXPECT_TRUE(shot.save(QString(dir) + "/placement-" + QString(c.what).replace(' ', '-') +
                                  "-" + QString::number(area.width()) + ".png"));
        }
        // Only the compose case sets the session. Resetting it here sends the next case to the
        // other branch, where the window is closed directly.
        if (session) {
            cw::close_compose_window(*opened);
            session.reset();
        } else {
            window->close();
        }
        // The next case starts only when this window is gone, so the two never share the screen.
        ASSERT_TRUE(eventually_in_loop([&] { return !opened->is_open(); })) << c.what;
    }
    // Closed last, since each round reads the screen area from it and the compose session is
    // created from it.
    main.window()->close();
}

} // namespace

int main(int argc, char** argv) {
    return run_mail_window_tests(argc, argv);
}
