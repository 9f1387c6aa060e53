// The steps of a window test that runs the program's real launch (ostrel::main::app_main) in its
// own process, on the X display, session bus and peers its script prepares: the steps run inside
// the program's event loop once the main window shows, find the window's parts by element id and
// through QAccessible, click them, take screenshots, and sign in through the panel at the test
// provider with the stand-in browser on PATH. Every wait is bounded.
//
// A test program includes this once and registers `schedule_steps` with
// Q_COREAPP_STARTUP_FUNCTION (through a function of its own: the macro takes no qualified name).
#pragma once

#include "cyrus_peer.hpp"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <ostrel/main/app_main.hpp>
#include <ostrel_jmap/client/sign_in_records.hpp>
#include <ostrel_jmap/client/vault.hpp>
#include <ostrel_jmap/http.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <utility>
#include <vector>

namespace ostrel_test::window {

using namespace std::chrono_literals;
using ostrel_test::cyrus::env;

inline constexpr const char* kAddress = "alice@example.com";

// ---- the steps inside the program's event loop ------------------------------------------------

inline std::function<void()>& pending_steps() {
    static std::function<void()> steps;
    return steps;
}

inline QWidget* main_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().startsWith("velkMail"))
            return w;
    return nullptr;
}

// Runs the pending steps once the main window shows, then closes it, which ends the program.
// A window that does not show within 30 s ends the program at once.
inline void run_steps_when_open(int tries_left = 1500) {
    if (main_window() == nullptr) {
        if (tries_left == 0) {
            ADD_FAILURE() << "the main window did not show";
            pending_steps() = {};
            QCoreApplication::exit(1);
            return;
        }
        QTimer::singleShot(20, [tries_left] { run_steps_when_open(tries_left - 1); });
        return;
    }
    auto steps = std::exchange(pending_steps(), {});
    steps();
    if (QWidget* w = main_window())
        w->close();
}

inline void schedule_steps() {
    if (pending_steps())
        QTimer::singleShot(0, [] { run_steps_when_open(); });
}

// One run of the program with `steps` inside its event loop; its exit status.
inline int run_program(std::function<void()> steps) {
    pending_steps() = std::move(steps);
    std::vector<std::string> args = {"ostrel"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return ostrel::main::app_main(int(args.size()), argv.data());
}

inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls with the event loop running, so that the program's work and X events go on meanwhile.
template <class F> bool within(std::chrono::milliseconds limit, F done) {
    return test_support::eventually(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            return done();
        },
        limit, 5ms);
}

// ---- the window's parts ----------------------------------------------------------------------

// The widget with this element id in the main window, when it is shown.
inline QWidget* shown(const char* id) {
    QWidget* window = main_window();
    if (window == nullptr)
        return nullptr;
    QWidget* w = ui_kit::widgets::testing::find(window, ui_kit::ElementId(id));
    return w != nullptr && w->isVisible() ? w : nullptr;
}

inline QString accessible_name(QWidget* w) {
    QAccessibleInterface* a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return a ? a->text(QAccessible::Name) : QString();
}

inline std::string name_of(const char* id) {
    return accessible_name(shown(id)).toStdString();
}

inline void collect(QAccessibleInterface* a, QAccessible::Role role,
                    std::vector<QAccessibleInterface*>& out, int depth = 0) {
    if (a == nullptr || depth > 64)
        return;
    if (a->role() == role)
        out.push_back(a);
    for (int i = 0; i < a->childCount(); ++i)
        collect(a->child(i), role, out, depth + 1);
}

// The accessible items of `role` below the widget, in order.
inline std::vector<QAccessibleInterface*> items(QWidget* root, QAccessible::Role role) {
    std::vector<QAccessibleInterface*> out;
    if (root != nullptr)
        collect(QAccessible::queryAccessibleInterface(root), role, out);
    return out;
}

inline void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

inline void press(const char* id) {
    QWidget* w = nullptr;
    ASSERT_TRUE(within(20s, [&] { return (w = shown(id)) != nullptr && w->isEnabled(); }))
        << "no button " << id;
    click(w);
}

// Clicks the middle of an accessible item's rectangle, in the widget that holds it.
inline void click_item(QAccessibleInterface* item) {
    ASSERT_NE(item, nullptr);
    const QPoint global = item->rect().center();
    QWidget* target = QApplication::widgetAt(global);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFromGlobal(global));
}

// The window as the X server shows it, at the screen's device pixels.
inline QImage grab_window() {
    QWidget* window = main_window();
    if (window == nullptr)
        return {};
    QApplication::processEvents();
    return window->screen()->grabWindow(window->winId()).toImage();
}

// A screenshot of the window as the X server shows it, into the test's directory (and the
// developer's, when E2E_SHOTS names one).
inline void shot(const std::string& stage) {
    const QImage pixels = grab_window();
    EXPECT_FALSE(pixels.isNull()) << "no screenshot of " << stage;
    for (const std::string& dir : {env("E2E_WORK") + "/shots", env("E2E_SHOTS")}) {
        if (dir.empty() || dir == "/shots")
            continue;
        std::filesystem::create_directories(dir);
        pixels.save(QString::fromStdString(dir + "/e2e-" + stage + ".png"));
    }
}

// The menu popup open on screen.
inline QMenu* open_menu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// xdotool on the X server, at global logical coordinates; `then` follows the pointer's move.
inline void xdotool_at(QPoint global, const std::string& then) {
    const double ratio = main_window()->devicePixelRatioF();
    const std::string command = "xdotool mousemove --sync " +
                                std::to_string(int(global.x() * ratio)) + " " +
                                std::to_string(int(global.y() * ratio)) + " " + then;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The program sees the pointer there before the next step.
    EXPECT_TRUE(within(5s, [&] { return (QCursor::pos() - global).manhattanLength() <= 2; }));
    QApplication::processEvents();
}

// ---- the mail module's parts ------------------------------------------------------------------

inline std::vector<QAccessibleInterface*> folder_items() {
    return items(shown("mail-folders"), QAccessible::TreeItem);
}

// The folder tree's row of `name` (its name, or its name and unread count).
inline QAccessibleInterface* folder_item(const std::string& name) {
    for (QAccessibleInterface* a : folder_items()) {
        const std::string row = a->text(QAccessible::Name).toStdString();
        if (row == name || row.starts_with(name + ", "))
            return a;
    }
    return nullptr;
}

// The message list's rows, for failure messages.
inline std::string list_names() {
    std::string out;
    for (QAccessibleInterface* a : items(shown("mail-list"), QAccessible::ListItem))
        out += (out.empty() ? "" : " | ") + a->text(QAccessible::Name).toStdString();
    return out;
}

// The real-server window tests need the peers and the script's display and work directory.
inline void require_window_peers(std::initializer_list<const char*> names) {
    for (const char* name : names)
        ASSERT_FALSE(env(name).empty())
            << name
            << " is not set: the peers are not running (tests/peers/up); "
               "OSTREL_SKIP_PEER_TESTS=1 skips the real-server tests";
    ASSERT_FALSE(env("E2E_WORK").empty()) << "run by signed-in-window-test";
    ASSERT_FALSE(env("DISPLAY").empty());
}

// ---- the sign-in -----------------------------------------------------------------------------

inline bool signed_in_window() {
    return shown("status-bar") != nullptr && shown("signin-panel") == nullptr &&
           shown("ribbon") != nullptr && shown("nav-rail") != nullptr;
}

// How the panel is reached: empty, with the address from before, or already looking it up.
enum class Panel { Empty, Filled, Looking };

// Types the address with key events when the field is empty, continues unless the panel looks
// the account up on its own, and signs in at the browser; fails unless the window then shows
// the signed-in body.
inline void sign_in_through_panel(Panel panel, const std::string& stage) {
    if (panel == Panel::Empty) {
        QWidget* field = nullptr;
        ASSERT_TRUE(within(10s, [&] { return (field = shown("signin-address")) != nullptr; }));
        auto* edit = qobject_cast<QLineEdit*>(field);
        ASSERT_NE(edit, nullptr);
        edit->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(edit, kAddress);
        EXPECT_EQ(edit->text().toStdString(), kAddress);
    }
    if (panel != Panel::Looking)
        press("signin-continue");
    ASSERT_TRUE(within(20s, [] { return shown("signin-open-browser") != nullptr; }))
        << "the panel did not confirm the account";
    EXPECT_NE(name_of("signin-confirm").find(kAddress), std::string::npos)
        << name_of("signin-confirm");
    shot(stage + "-confirm");
    press("signin-open-browser");
    ASSERT_TRUE(within(60s, signed_in_window))
        << "not signed in; the browser's steps: " << read_text(env("E2E_BROWSER_LOG"));
}

// ---- the provider and the vault ----------------------------------------------------------------

inline std::shared_ptr<ostrel_jmap::http::Transport> provider_transport() {
    static auto transport = ostrel_jmap::http::AgentTransport::create(20s);
    return transport;
}

// A form posted to the provider; its answer's body, or nothing when it did not answer 200.
inline std::optional<std::string>
post_to_provider(const std::string& path, std::vector<std::pair<std::string, std::string>> form) {
    namespace http = ostrel_jmap::http;
    auto answer = provider_transport()->send(
        http::HttpRequest::post(env("OSTREL_TEST_OIDC_ISSUER") + path,
                                "application/x-www-form-urlencoded", http::form_encode(form)));
    if (!answer || answer->status != 200)
        return std::nullopt;
    return answer->body;
}

// The saved sign-in in the Secret Service of the test bus.
inline std::optional<ostrel_jmap::client::SavedSignIn> saved_sign_in() {
    namespace client = ostrel_jmap::client;
    client::SecretServiceVault vault{std::string(client::kVaultService)};
    auto saved = client::SavedSignIn::load(vault, env("OSTREL_VAULT_ENTRY"));
    return saved && *saved ? std::optional(**saved) : std::nullopt;
}

inline void forget_saved_sign_in() {
    namespace client = ostrel_jmap::client;
    client::SecretServiceVault vault{std::string(client::kVaultService)};
    (void)vault.remove(env("OSTREL_VAULT_ENTRY"));
}

// The provider's session of the saved sign-in (it stays the same across refreshes).
inline std::string provider_session(const ostrel_jmap::client::SavedSignIn& saved) {
    auto body = post_to_provider("/test/session", {{"refresh_token", saved.refresh_token}});
    std::smatch m;
    static const std::regex session(R"re("session":\s*"([0-9a-f]+)")re");
    return body && std::regex_search(*body, m, session) ? std::string(m[1]) : std::string();
}

} // namespace ostrel_test::window
