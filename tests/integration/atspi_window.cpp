// The main window as a screen reader meets it: the program's real launch at 1280 × 800 over
// alice's mail on the real Cyrus, with the session's accessibility bus running, read from another
// process over AT-SPI (atspi_read.py). In the sign-in page, each module, the compose view inline
// and popped out, and the new-folder dialog, every shown object that takes the focus has a name
// and a role that says what it is; typing into the message text with the bus on goes on; moving
// in the message list sends the focus events a screen reader speaks. Runs under the Xvfb with
// openbox that signed-in-window-test prepares.
#include "mail_seed.hpp"
#include "window_steps.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap/client/client.hpp>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
void start_steps() {
    ostrel_test::window::schedule_steps();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(start_steps)

namespace {

namespace client = ostrel_jmap::client;
namespace cyrus = ostrel_test::cyrus;
using namespace std::chrono_literals;
using namespace ostrel_test::window;
using cyrus::env;
using json = nlohmann::json;

std::string reader() {
    return env("E2E_ATSPI_READER");
}

bool run_command(const std::string& command) {
    const bool ok = std::system(command.c_str()) == 0;
    EXPECT_TRUE(ok) << command;
    return ok;
}

// ---- two messages of this run at the head of alice's inbox
// ---------------------------------------

client::json::Value jmap_call(const client::Client& jmap, const std::string& method,
                              client::json::Value args) {
    client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    const auto id = r.add_call(method, std::move(args));
    auto answer = jmap.execute(r);
    if (!answer)
        return client::json::Value::object();
    auto arguments = client::take_arguments(*answer, id);
    return arguments ? std::move(*arguments) : client::json::Value::object();
}

std::string inbox_of(const client::Client& jmap, const std::string& account) {
    const auto got =
        jmap_call(jmap, "Mailbox/get",
                  {{"accountId", account}, {"ids", nullptr}, {"properties", {"id", "role"}}});
    for (const auto& box : got.value("list", client::json::Value::array()))
        if (box.value("role", client::json::Value()) == "inbox")
            return box.value("id", "");
    return {};
}

void remove_seeded(const client::Client& jmap, const std::string& account) {
    const auto found = jmap_call(jmap, "Email/query",
                                 {{"accountId", account}, {"filter", {{"subject", "atspi-"}}}});
    const auto ids = found.value("ids", client::json::Value::array());
    if (!ids.empty())
        (void)jmap_call(jmap, "Email/set", {{"accountId", account}, {"destroy", ids}});
}

void seed_two_messages(const client::Client& jmap, const std::string& account) {
    const std::string inbox = inbox_of(jmap, account);
    ASSERT_FALSE(inbox.empty()) << "alice has no inbox";
    const std::time_t now = std::time(nullptr);
    client::json::Value emails = client::json::Value::object();
    for (int i = 0; i < 2; ++i) {
        const std::string subject = "atspi-" + std::to_string(i) + "-" + std::to_string(::getpid());
        auto blob = jmap.upload(account, "message/rfc822",
                                ostrel_test::mail_seed::raw_message(subject, false, false, now));
        ASSERT_TRUE(blob) << client::to_string(blob.error());
        // A week ahead, so that they head the inbox above other tests' mail.
        emails["m" + std::to_string(i)] = {
            {"blobId", blob->blob_id},
            {"mailboxIds", {{inbox, true}}},
            {"keywords", client::json::Value::object()},
            {"receivedAt", ostrel_test::mail_seed::utc_date(now + 7 * 86400 - 60 * i)}};
    }
    const auto got = jmap_call(jmap, "Email/import", {{"accountId", account}, {"emails", emails}});
    ASSERT_EQ(got.value("created", client::json::Value::object()).size(), 2U) << got.dump();
}

// ---- the window --------------------------------------------------------------------------------

// Keys through the X server to the focused window; the program sees them before the next step.
bool xkey(const std::string& keys) {
    const bool ok = run_command("xdotool key --clearmodifiers --delay 20 " + keys);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return ok;
}

QWidget* anywhere_shown(const char* id) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QWidget* w = ui_kit::widgets::testing::find(top, ui_kit::ElementId(id));
        if (w != nullptr && w->isVisible())
            return w;
    }
    return nullptr;
}

// The objects the reader sees of this program, one JSON object each. The program answers the
// reader's calls from its event loop, which runs while the reader walks.
std::vector<json> read_tree() {
    QProcess walk;
    walk.start("/usr/bin/python3", {QString::fromStdString(reader()), "tree",
                                    QString::number(QCoreApplication::applicationPid())});
    const bool ended = within(120s, [&] { return walk.state() == QProcess::NotRunning; });
    if (!ended) {
        walk.kill();
        walk.waitForFinished(2000);
        ADD_FAILURE() << "the accessibility reader did not end";
        return {};
    }
    EXPECT_EQ(walk.exitCode(), 0) << walk.readAllStandardError().toStdString();
    std::vector<json> objects;
    for (const QByteArray& line : walk.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        json object = json::parse(line.toStdString(), nullptr, false);
        EXPECT_FALSE(object.is_discarded()) << line.toStdString();
        EXPECT_FALSE(object.contains("error")) << line.toStdString();
        if (!object.is_discarded())
            objects.push_back(std::move(object));
    }
    return objects;
}

bool has_state(const json& object, const char* state) {
    for (const json& s : object["states"])
        if (s == state)
            return true;
    return false;
}

// The element ids at the middle of an object's extents, innermost first, for failure messages.
std::string widget_at(const json& object) {
    const json& box = object["extents"];
    if (!box.is_array() || box.size() != 4)
        return {};
    const double ratio = main_window() ? main_window()->devicePixelRatioF() : 1.0;
    const QPoint middle(int((box[0].get<int>() + box[2].get<int>() / 2) / ratio),
                        int((box[1].get<int>() + box[3].get<int>() / 2) / ratio));
    std::string ids;
    for (QWidget* w = QApplication::widgetAt(middle); w != nullptr; w = w->parentWidget())
        if (!w->objectName().isEmpty()) {
            ids += (ids.empty() ? " at " : " in ") + w->objectName().toStdString();
            if (ids.size() > 80)
                break;
        }
    return ids;
}

// Roles that tell a screen reader nothing of what it can do with the object.
const std::set<std::string>& silent_roles() {
    static const std::set<std::string> roles = {"unknown", "filler", "invalid", "redundant object"};
    return roles;
}

// Every shown object that takes the focus has a name and a role that fits it; the windows are
// frames or dialogs.
void every_focusable_object_is_named(const std::string& stage) {
    const std::vector<json> objects = read_tree();
    ASSERT_FALSE(objects.empty()) << stage << ": the reader saw nothing of the program";
    std::size_t focusable = 0;
    std::string unnamed;
    std::string silent;
    std::string windows;
    for (const json& o : objects) {
        const std::string path = o["path"];
        const std::string role = o["role"];
        if (std::count(path.begin(), path.end(), '/') == 1 && role != "frame" && role != "dialog")
            windows += "\n  " + path;
        if (!has_state(o, "focusable") || !has_state(o, "showing"))
            continue;
        ++focusable;
        if (std::string(o["name"]).empty())
            unnamed += "\n  " + path + widget_at(o);
        if (silent_roles().contains(role))
            silent += "\n  " + path + widget_at(o);
    }
    EXPECT_GE(focusable, 3U) << stage << ": hardly anything takes the focus";
    EXPECT_TRUE(unnamed.empty()) << stage << ": focusable objects without a name:" << unnamed;
    EXPECT_TRUE(silent.empty()) << stage
                                << ": focusable objects whose role says nothing:" << silent;
    EXPECT_TRUE(windows.empty()) << stage << ": windows that are not frames or dialogs:" << windows;
}

void show_module(const char* rail, const char* module) {
    press(rail);
    ASSERT_TRUE(within(20s, [&] { return shown(module) != nullptr; })) << rail << ": no " << module;
}

// A message written inline: its view read, and a character typed into its text with the bus
// on; then popped out into a window of its own and read there; then discarded.
void compose_inline_and_popped_out() {
    show_module("rail-mail", "mail-module");
    ASSERT_TRUE(within(60s, [] { return shown("mail-folders") != nullptr; }));
    main_window()->activateWindow();
    ASSERT_TRUE(xkey("ctrl+n"));
    QWidget* editor = nullptr;
    ASSERT_TRUE(within(10s, [&] { return (editor = anywhere_shown("compose-editor")) != nullptr; }))
        << "Ctrl+N opened no message";
    every_focusable_object_is_named("compose inline");
    click(editor);
    ASSERT_TRUE(within(
        5s, [&] { return editor->hasFocus() || editor->isAncestorOf(qApp->focusWidget()); }));
    ASSERT_TRUE(xkey("H i"));
    // Still here: typing with an assistive technology listening must not end the program.
    EXPECT_NE(anywhere_shown("compose-editor"), nullptr);

    press("pop-out");
    ASSERT_TRUE(within(10s, [] { return anywhere_shown("compose-window-body") != nullptr; }))
        << "Pop Out opened no window";
    every_focusable_object_is_named("compose window");
    QWidget* discard = nullptr;
    ASSERT_TRUE(
        within(10s, [&] { return (discard = anywhere_shown("window-discard")) != nullptr; }));
    click(discard);
    if (within(3s, [] { return anywhere_shown("discard-confirm") != nullptr; }))
        click(anywhere_shown("discard-confirm"));
    EXPECT_TRUE(within(10s, [] { return anywhere_shown("compose-window-body") == nullptr; }));
}

// The new-folder dialog from the folder tree's menu.
void new_folder_dialog() {
    show_module("rail-mail", "mail-module");
    QAccessibleInterface* inbox = nullptr;
    const std::string inbox_name = ostrel_i18n::tr("mail-folder-inbox");
    ASSERT_TRUE(within(60s, [&] { return (inbox = folder_item(inbox_name)) != nullptr; }));
    main_window()->activateWindow();
    xdotool_at(inbox->rect().center(), "click 3");
    QMenu* menu = nullptr;
    ASSERT_TRUE(within(10s, [&] { return (menu = open_menu()) != nullptr; })) << "no folder menu";
    const QString label = QString::fromStdString(ostrel_i18n::tr("mail-folder-new"));
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
        if (a->text().section('\t', 0, 0) == label)
            entry = a;
    ASSERT_NE(entry, nullptr) << "no entry " << label.toStdString();
    menu->setActiveAction(entry);
    ASSERT_TRUE(xkey("Return"));
    ASSERT_TRUE(within(10s, [] { return anywhere_shown("folder-name-input") != nullptr; }))
        << "no new-folder dialog";
    every_focusable_object_is_named("new-folder dialog");
    ASSERT_TRUE(xkey("Escape"));
    EXPECT_TRUE(within(5s, [] { return anywhere_shown("folder-name-input") == nullptr; }));
}

// Down in the message list: the reader hears the cursor row take the focus.
void message_list_speaks() {
    show_module("rail-mail", "mail-module");
    QWidget* list = nullptr;
    ASSERT_TRUE(within(60s,
                       [&] {
                           return (list = shown("mail-list")) != nullptr &&
                                  items(list, QAccessible::ListItem).size() >= 2;
                       }))
        << "the inbox shows fewer than two messages: " << list_names();
    QProcess listen;
    listen.start("/usr/bin/python3", {QString::fromStdString(reader()), "listen",
                                      QString::number(QCoreApplication::applicationPid())});
    ASSERT_TRUE(within(30s, [&] { return listen.canReadLine(); })) << "the listener did not start";
    EXPECT_EQ(listen.readLine().trimmed().toStdString(), "ready");
    main_window()->activateWindow();
    click_item(items(list, QAccessible::ListItem).front());
    ASSERT_TRUE(
        within(5s, [&] { return list->hasFocus() || list->isAncestorOf(qApp->focusWidget()); }));
    std::string heard;
    bool focus_on_row = false;
    bool selection = false;
    ASSERT_TRUE(xkey("Down"));
    within(10s, [&] {
        while (listen.canReadLine()) {
            const std::string line = listen.readLine().trimmed().toStdString();
            heard += "\n  " + line;
            const json event = json::parse(line, nullptr, false);
            if (event.is_discarded())
                continue;
            const std::string type = event.value("type", "");
            const std::string role = event.value("role", "");
            if (role == "list item" &&
                (type == "focus:" ||
                 (type == "object:state-changed:focused" && event.value("detail", 0) == 1)))
                focus_on_row = true;
            if (type == "object:selection-changed" ||
                (type == "object:state-changed:selected" && role == "list item"))
                selection = true;
        }
        return focus_on_row && selection;
    });
    listen.closeWriteChannel();
    if (!within(10s, [&] { return listen.state() == QProcess::NotRunning; }))
        listen.kill();
    EXPECT_TRUE(focus_on_row) << "Down in the message list: no focus event for a row; heard:"
                              << heard;
    EXPECT_TRUE(selection) << "Down in the message list: no selection event; heard:" << heard;
}

// The session's accessibility bus, started on the peers' session bus before the program looks
// for it, and stopped afterwards with the bus daemon it started (in a session of their own). A
// bus an earlier run left behind, when it ended without stopping it, is stopped first: its
// address lies in that run's removed directory.
class AccessibilityBus {
public:
    AccessibilityBus() {
        const std::string owner =
            "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
            "--method org.freedesktop.DBus.GetConnectionUnixProcessID org.a11y.Bus 2>/dev/null";
        (void)std::system(
            ("p=$(" + owner +
             " | tr -dc 0-9); [ -z \"$p\" ] || kill -- -\"$p\" \"$p\" 2>/dev/null; true")
                .c_str());
        const std::string pid_file = env("E2E_WORK") + "/atspi-bus.pid";
        started_ = std::system(("setsid /usr/libexec/at-spi-bus-launcher --launch-immediately "
                                ">/dev/null 2>&1 & echo $! >'" +
                                pid_file + "'")
                                   .c_str()) == 0;
        pid_ = read_text(pid_file);
        while (!pid_.empty() && (pid_.back() == '\n' || pid_.back() == ' '))
            pid_.pop_back();
        const std::string ask = "gdbus call --session --dest org.a11y.Bus --object-path "
                                "/org/a11y/bus --method org.a11y.Bus.GetAddress >/dev/null 2>&1";
        started_ =
            started_ && !pid_.empty() &&
            test_support::eventually([&] { return std::system(ask.c_str()) == 0; }, 20s, 50ms);
    }
    ~AccessibilityBus() {
        if (!pid_.empty())
            (void)std::system(("kill -- -" + pid_ + " 2>/dev/null").c_str());
    }
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;
    bool started() const { return started_; }

private:
    bool started_ = false;
    std::string pid_;
};

class AccessibleWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!env("OSTREL_SKIP_PEER_TESTS").empty())
            GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)";
        require_window_peers({"OSTREL_TEST_DISCOVERY", "OSTREL_TEST_OIDC_ISSUER",
                              "OSTREL_CYRUS_URL", "OSTREL_TEST_DBUS"});
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(reader().empty()) << "E2E_ATSPI_READER names no reader";
        ASSERT_EQ(std::system("/usr/bin/python3 -c 'import pyatspi' 2>/dev/null"), 0)
            << "python3-pyatspi is needed";
        ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is needed";
    }
};

TEST_F(AccessibleWindow, A_EveryModuleComposeAndADialogReadOverTheAccessibilityBus) {
    auto signed_in = cyrus::sign_in();
    ASSERT_TRUE(signed_in);
    remove_seeded(signed_in->client, signed_in->account);
    seed_two_messages(signed_in->client, signed_in->account);
    if (HasFatalFailure())
        return;
    AccessibilityBus bus;
    ASSERT_TRUE(bus.started()) << "the accessibility bus did not start";
    // Qt's bridge follows the bus's own switch; the desktop that would set it is not running.
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    ASSERT_TRUE(post_to_provider("/test/discovery", {}));
    forget_saved_sign_in();
    const int status = run_program([&] {
        QWidget* window = main_window();
        window->showNormal();
        window->resize(1280, 800);
        window->move(0, 0);
        ASSERT_TRUE(within(10s, [&] { return window->width() == 1280; }));
        ASSERT_TRUE(run_command("xdotool windowactivate --sync " +
                                std::to_string(quint64(window->winId()))));
        ASSERT_TRUE(within(20s, [] { return shown("signin-address") != nullptr; }));
        every_focusable_object_is_named("sign-in page");
        sign_in_through_panel(Panel::Empty, "atspi");
        if (HasFatalFailure())
            return;
        const std::pair<const char*, const char*> modules[] = {{"rail-mail", "mail-module"},
                                                               {"rail-calendar", "calendar-module"},
                                                               {"rail-people", "people-module"},
                                                               {"rail-tasks", "tasks-module"}};
        for (const auto& [rail, module] : modules) {
            show_module(rail, module);
            if (HasFatalFailure())
                return;
            every_focusable_object_is_named(module);
        }
        for (const auto& step :
             {compose_inline_and_popped_out, new_folder_dialog, message_list_speaks}) {
            step();
            if (HasFatalFailure())
                return;
        }
    });
    EXPECT_EQ(status, 0);
    forget_saved_sign_in();
    remove_seeded(signed_in->client, signed_in->account);
}

} // namespace
