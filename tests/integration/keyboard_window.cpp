// The main window with the keyboard alone, as someone who uses no pointer works, in the program's
// real launch at 1280 × 800 over alice's mail on the real Cyrus: the sign-in panel answered with
// Enter, the signed-in window left alone waking no timer, three notices beside the link status,
// the modules switched from the rail, a folder created and renamed through its dialogs, the first
// of three recipient chips removed, and a signature picked on the options page. Every
// key goes through the X server (xdotool) to the focused window; the test only reads what the
// window shows. Run S (skipped unless E2E_SHOTS names a directory) takes the screenshots of the
// panel, the main window with three notices, a dialog and the options, in the language and theme
// its environment gives. Runs under the Xvfb with openbox that signed-in-window-test prepares.
#include "window_steps.hpp"

#include <QAccessible>
#include <QAction>
#include <QEventLoop>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <gtest/gtest.h>
#include <map>
#include <ostrel/shell/options/settings.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap/client/client.hpp>
#include <string>
#include <ui_kit/widgets/notifications.hpp>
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
namespace kit = ui_kit::widgets;
using namespace std::chrono_literals;
using namespace ostrel_test::window;
using cyrus::env;
using Value = client::json::Value;

// ---- keys through the X server ----------------------------------------------------------------

bool run_command(const std::string& command) {
    const bool ok = std::system(command.c_str()) == 0;
    EXPECT_TRUE(ok) << command;
    return ok;
}

// The program sees the keys before the next step.
bool xkey(const std::string& keys) {
    const bool ok = run_command("xdotool key --clearmodifiers --delay 20 " + keys);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return ok;
}

bool xtype(const std::string& text) {
    const bool ok = run_command("xdotool type --clearmodifiers --delay 15 -- '" + text + "'");
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return ok;
}

// The focus widget's element id, with that of the nearest named widget above it.
std::string focus_name() {
    QWidget* w = QApplication::focusWidget();
    if (w == nullptr)
        return "nothing";
    std::string name = w->objectName().toStdString();
    for (QWidget* up = w->parentWidget(); up != nullptr; up = up->parentWidget())
        if (!up->objectName().isEmpty())
            return name + " in " + up->objectName().toStdString();
    return name;
}

// The focus is on the widget with this element id or inside it.
bool focus_on(const char* id) {
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget())
        if (w->objectName() == QLatin1String(id))
            return true;
    return false;
}

// Presses `key` until the focus is on `id`; false when the focus stops moving or never gets
// there within `limit` presses.
bool move_focus_to(const char* id, const char* key = "Tab", int limit = 150) {
    std::string path;
    for (int i = 0; i < limit && !focus_on(id); ++i) {
        QWidget* before = QApplication::focusWidget();
        path += " > " + focus_name();
        if (!xkey(key) || !within(5s, [&] { return QApplication::focusWidget() != before; })) {
            ADD_FAILURE() << key << " does not move the focus on from " << focus_name();
            return false;
        }
    }
    if (!focus_on(id))
        ADD_FAILURE() << key << " never reached " << id << ": …"
                      << path.substr(path.size() > 600 ? path.size() - 600 : 0);
    return focus_on(id);
}

// ---- the window's parts -----------------------------------------------------------------------

QWidget* anywhere(const char* id) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QWidget* w = kit::testing::find(top, ui_kit::ElementId(id));
        if (w != nullptr && w->isVisible())
            return w;
    }
    return nullptr;
}

void texts_of(QAccessibleInterface* a, std::string& out, int depth = 0) {
    if (a == nullptr || depth > 64)
        return;
    out += a->text(QAccessible::Name).toStdString() + "\n";
    for (int i = 0; i < a->childCount(); ++i)
        texts_of(a->child(i), out, depth + 1);
}

std::string texts_below(QWidget* w) {
    std::string out;
    if (w != nullptr)
        texts_of(QAccessible::queryAccessibleInterface(w), out);
    return out;
}

std::string selected_folder() {
    for (QAccessibleInterface* a : folder_items())
        if (a->state().selected)
            return a->text(QAccessible::Name).toStdString();
    return {};
}

std::string folder_names() {
    std::string out;
    for (QAccessibleInterface* a : folder_items())
        out += (out.empty() ? "" : " | ") + a->text(QAccessible::Name).toStdString();
    return out;
}

bool folder_selected(const std::string& name) {
    const std::string row = selected_folder();
    return row == name || row.starts_with(name + ", ");
}

// Arrow keys in the focused folder tree until `name` is selected; Right opens the selected
// folder when `name` is not shown yet (a new folder below it).
bool select_folder_by_keys(const std::string& name) {
    for (int i = 0; i < 40 && !folder_selected(name); ++i)
        if (!xkey(folder_item(name) == nullptr ? "Right" : "Down"))
            return false;
    return folder_selected(name);
}

// Shift+F10 on the focused entry, then Down until the entry `label` is active, then Enter.
bool choose_by_keys(const std::string& label) {
    if (!xkey("shift+F10"))
        return false;
    QMenu* menu = nullptr;
    if (!within(10s, [&] { return (menu = open_menu()) != nullptr; })) {
        ADD_FAILURE() << "Shift+F10 opened no menu";
        return false;
    }
    std::string seen;
    for (int i = 0; i < 16; ++i) {
        if (QAction* active = menu->activeAction(); active && active->text().toStdString() == label)
            return xkey("Return") && within(5s, [] { return open_menu() == nullptr; });
        if (QAction* active = menu->activeAction())
            seen += " [" + active->text().toStdString() + "]";
        if (!xkey("Down"))
            return false;
    }
    ADD_FAILURE() << "no entry " << label << " in the menu:" << seen;
    xkey("Escape");
    return false;
}

QLineEdit* line_edit(const char* id) {
    return qobject_cast<QLineEdit*>(anywhere(id));
}

// ---- alice's mailboxes over JMAP ---------------------------------------------------------------

Value mailbox_list(const client::Client& jmap, const std::string& account) {
    client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    const auto call =
        r.add_call("Mailbox/get",
                   Value{{"accountId", account}, {"ids", nullptr}, {"properties", {"id", "name"}}});
    auto answer = jmap.execute(r);
    if (!answer)
        return Value::array();
    auto got = client::decode_emails(*answer, call); // a /get list as plain JSON
    return got ? Value(got->list) : Value::array();
}

bool has_mailbox(const client::Client& jmap, const std::string& account, const std::string& name) {
    for (const Value& box : mailbox_list(jmap, account))
        if (box.value("name", "") == name)
            return true;
    return false;
}

// The folders of these tests go, an earlier run's too, so that a run starts without them.
void remove_mailboxes(const client::Client& jmap, const std::string& account) {
    Value destroy = Value::array();
    for (const Value& box : mailbox_list(jmap, account)) {
        const std::string name = box.value("name", "");
        if (name.starts_with("Tastatur-") || name.starts_with("Ansicht-"))
            destroy.push_back(box.value("id", ""));
    }
    if (destroy.empty())
        return;
    client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
    r.add_call(
        "Mailbox/set",
        Value{{"accountId", account}, {"destroy", destroy}, {"onDestroyRemoveEmails", true}});
    (void)jmap.execute(r);
}

// Two signatures of alice's account, as the options page stores them; the first is the one
// shown when the page opens.
void write_signatures(const std::string& account) {
    namespace opt = ostrel::shell::options;
    opt::Settings settings;
    opt::AccountSignatures& set = settings.signatures[account];
    set.default_new = set.add("Kurz", "<p>Gruß, Alice</p>");
    set.default_reply = set.add("Ausführlich", "<p>Mit freundlichen Grüßen<br>Alice Beispiel</p>");
    ASSERT_TRUE(opt::write_settings(env("OSTREL_SETTINGS"), settings).has_value());
}

// ---- the steps ---------------------------------------------------------------------------------

// The window at 1280 × 800 with the keyboard's focus.
void usual_size() {
    QWidget* window = main_window();
    window->showNormal();
    window->resize(1280, 800);
    window->move(0, 0);
    ASSERT_TRUE(within(10s, [&] { return window->width() == 1280 && window->height() == 800; }))
        << window->width() << "x" << window->height();
    ASSERT_TRUE(
        run_command("xdotool windowactivate --sync " + std::to_string(quint64(window->winId()))));
    ASSERT_TRUE(within(5s, [&] { return QApplication::activeWindow() == window; }));
}

std::string shot_suffix() {
    return "-" + env("OSTREL_LANG") + "-" + env("OSTREL_THEME");
}

// Tab to the address, type it, Enter; the panel then offers the browser with its button
// focused, and Enter there signs in.
void sign_in_by_keys(bool shots) {
    ASSERT_TRUE(within(20s, [] { return shown("signin-address") != nullptr; }))
        << "no sign-in panel";
    if (shots)
        shot("shell-signin" + shot_suffix());
    ASSERT_TRUE(move_focus_to("signin-address")) << "focus on " << focus_name();
    ASSERT_TRUE(xtype(kAddress));
    ASSERT_TRUE(xkey("Return"));
    ASSERT_TRUE(within(20s, [] { return shown("signin-open-browser") != nullptr; }))
        << "Enter in the address did not go on";
    ASSERT_TRUE(within(5s, [] { return focus_on("signin-open-browser"); }))
        << "the browser button has no focus but " << focus_name();
    if (shots)
        shot("shell-signin-confirm" + shot_suffix());
    ASSERT_TRUE(xkey("Return"));
    ASSERT_TRUE(within(60s, signed_in_window))
        << "Enter on the browser button did not sign in; the browser's steps: "
        << read_text(env("E2E_BROWSER_LOG"));
}

// Tab to each rail button and Enter: that module shows.
void modules_by_keys() {
    const std::pair<const char*, const char*> rails[] = {{"rail-calendar", "calendar-module"},
                                                         {"rail-people", "people-module"},
                                                         {"rail-tasks", "tasks-module"},
                                                         {"rail-mail", "mail-module"}};
    for (const auto& [rail, module] : rails) {
        ASSERT_TRUE(move_focus_to(rail)) << rail << ": focus on " << focus_name();
        ASSERT_TRUE(xkey("Return"));
        ASSERT_TRUE(within(20s, [&] { return shown(module) != nullptr; }))
            << "Enter on " << rail << " did not show " << module;
    }
}

// The folder tree's menu below the inbox: a new folder named in its dialog with Enter, then
// renamed the same way; the server has the new name.
void folder_by_keys(const client::Client& jmap, const std::string& account, const std::string& name,
                    const std::string& renamed, bool shots) {
    const std::string inbox = ostrel_i18n::tr("mail-folder-inbox");
    ASSERT_TRUE(within(60s, [&] { return folder_item(inbox) != nullptr; }))
        << "folders: " << folder_names();
    ASSERT_TRUE(move_focus_to("mail-folders")) << "focus on " << focus_name();
    ASSERT_TRUE(xkey("Home"));
    ASSERT_TRUE(select_folder_by_keys(inbox)) << "selected: " << selected_folder();

    ASSERT_TRUE(choose_by_keys(ostrel_i18n::tr("mail-folder-new")));
    ASSERT_TRUE(within(10s, [] { return focus_on("folder-name-input"); }))
        << "the new-folder dialog's input has no focus but " << focus_name();
    ASSERT_TRUE(xtype(name));
    if (shots)
        shot("shell-dialog" + shot_suffix());
    ASSERT_TRUE(xkey("Return"));
    ASSERT_TRUE(within(30s, [&] { return folder_item(name) != nullptr; }))
        << "Enter in the dialog made no folder " << name << ": " << folder_names();
    EXPECT_TRUE(within(5s, [] { return anywhere("folder-name-input") == nullptr; }));
    // Renamed (and the run ended) once the server has made it.
    ASSERT_TRUE(within(30s, [&] { return has_mailbox(jmap, account, name); }))
        << "the server has no folder " << name;
    if (shots)
        return;

    ASSERT_TRUE(move_focus_to("mail-folders")) << "focus on " << focus_name();
    ASSERT_TRUE(select_folder_by_keys(name)) << "selected: " << selected_folder();
    ASSERT_TRUE(choose_by_keys(ostrel_i18n::tr("mail-folder-rename")));
    QLineEdit* input = nullptr;
    ASSERT_TRUE(within(
        10s,
        [&] { return focus_on("folder-name-input") && (input = line_edit("folder-name-input")); }))
        << "the rename dialog's input has no focus but " << focus_name();
    EXPECT_EQ(input->text().toStdString(), name);
    ASSERT_TRUE(xkey("ctrl+a"));
    ASSERT_TRUE(xtype(renamed));
    ASSERT_TRUE(xkey("Return"));
    ASSERT_TRUE(within(
        30s, [&] { return folder_item(renamed) != nullptr && folder_item(name) == nullptr; }))
        << "Enter in the rename dialog did not rename: " << folder_names();
    EXPECT_TRUE(within(30s, [&] {
        return has_mailbox(jmap, account, renamed) && !has_mailbox(jmap, account, name);
    })) << "the server does not have the new name";
}

// Ctrl+N, three addresses, Shift+Tab back to the first chip's remove button, Enter: the other
// two stay. The message is then discarded with the keyboard too.
void chips_by_keys() {
    ASSERT_TRUE(move_focus_to("mail-folders")) << "focus on " << focus_name();
    ASSERT_TRUE(xkey("ctrl+n"));
    ASSERT_TRUE(within(10s, [] { return anywhere("compose-to") != nullptr; }))
        << "Ctrl+N opened no message";
    ASSERT_TRUE(within(5s, [] { return focus_on("compose-to"); }))
        << "Ctrl+N left the focus on " << focus_name();
    ASSERT_TRUE(xtype("eins@example.com, zwei@example.com, drei@example.com, "));
    ASSERT_TRUE(within(5s, [] { return anywhere("recipient-remove-2") != nullptr; }))
        << "three chips expected: " << texts_below(anywhere("compose-to"));
    ASSERT_TRUE(move_focus_to("recipient-remove-0", "shift+Tab", 6)) << "focus on " << focus_name();
    ASSERT_TRUE(xkey("Return"));
    const auto chips = [] { return texts_below(anywhere("compose-to")); };
    EXPECT_TRUE(within(5s,
                       [&] {
                           const std::string t = chips();
                           return t.find("eins@example.com") == std::string::npos &&
                                  t.find("zwei@example.com") != std::string::npos &&
                                  t.find("drei@example.com") != std::string::npos &&
                                  anywhere("recipient-remove-2") == nullptr;
                       }))
        << "after Enter on the first chip's remove button: " << chips();

    // Tab stays in the message's text fields: Ctrl+E leaves them for the search, and Tab goes
    // on from there to the discard button.
    ASSERT_TRUE(xkey("ctrl+e"));
    ASSERT_TRUE(move_focus_to("discard")) << "focus on " << focus_name();
    ASSERT_TRUE(xkey("Return"));
    if (within(3s, [] { return anywhere("discard-confirm") != nullptr; })) {
        ASSERT_TRUE(move_focus_to("discard-confirm")) << "focus on " << focus_name();
        ASSERT_TRUE(xkey("Return"));
    }
    EXPECT_TRUE(within(10s, [] { return anywhere("compose-to") == nullptr; }))
        << "the message was not discarded";
}

// The ribbon's file tab with Space, the options entry, the signatures section with the arrow
// keys, and Enter on the second signature: the editor shows that one.
void signature_by_keys(bool shots) {
    ASSERT_TRUE(move_focus_to("tab-0")) << "focus on " << focus_name();
    ASSERT_TRUE(focus_on("ribbon-tabs")) << "a tab-0 outside the ribbon: " << focus_name();
    ASSERT_TRUE(xkey("space"));
    ASSERT_TRUE(within(10s, [] { return shown("bs-options") != nullptr; }))
        << "Space on the file tab opened no backstage";
    ASSERT_TRUE(move_focus_to("bs-options")) << "focus on " << focus_name();
    ASSERT_TRUE(xkey("space"));
    ASSERT_TRUE(within(10s, [] { return shown("settings-nav") != nullptr; }))
        << "Space on the options entry opened no options";
    ASSERT_TRUE(move_focus_to("settings-nav")) << "focus on " << focus_name();
    const QString signatures = QString::fromStdString(ostrel_i18n::tr("options-signatures"));
    for (int i = 0; i < 12 && QApplication::focusWidget() &&
                    QApplication::focusWidget()->accessibleName() != signatures;
         ++i)
        ASSERT_TRUE(xkey("Down"));
    ASSERT_TRUE(within(10s, [] { return shown("opt-sig-list") != nullptr; }))
        << "the arrow keys did not reach the signatures";
    ASSERT_TRUE(move_focus_to("managed-row-name-1", "Tab", 40)) << "focus on " << focus_name();
    ASSERT_TRUE(xkey("Return"));
    EXPECT_TRUE(within(10s, [] {
        QLineEdit* name = line_edit("opt-sig-name");
        return name != nullptr && name->text() == "Ausführlich";
    })) << "Enter on the second signature did not open it";
    if (shots)
        shot("shell-options" + shot_suffix());
}

// Three notices at once: the link status beside them stays in sight and takes a click.
void three_notices() {
    QWidget* status = nullptr;
    ASSERT_TRUE(within(20s, [&] { return (status = shown("link-status")) != nullptr; }));
    kit::Notifications* notices = kit::Notifications::of(main_window());
    ASSERT_NE(notices, nullptr);
    notices->push(kit::Notification::error(ostrel_i18n::tr("mail-error-offline")));
    notices->push(kit::Notification::warning(ostrel_i18n::tr("mail-error-rejected")));
    notices->push(kit::Notification::info(ostrel_i18n::tr("mail-error-unknown-folder")));
    ASSERT_TRUE(within(5s, [&] { return notices->size() == 3U; }));
    const QPoint middle = status->mapToGlobal(status->rect().center());
    EXPECT_TRUE(within(5s, [&] {
        QWidget* at = QApplication::widgetAt(middle);
        return at != nullptr && (at == status || status->isAncestorOf(at));
    })) << "the notices cover the link status";
    shot("shell-notices" + shot_suffix());
    notices->clear();
}

// Timer events the program's objects take while the window is left alone for `span`; the timer
// that ends the span is not counted.
std::size_t timer_events_over(std::chrono::milliseconds span) {
    struct Count final : QObject {
        const QObject* end = nullptr;
        std::size_t events = 0;
        bool eventFilter(QObject* target, QEvent* event) override {
            if (event->type() == QEvent::Timer && target != end)
                ++events;
            return false;
        }
    } count;
    QTimer end;
    end.setSingleShot(true);
    count.end = &end;
    QEventLoop loop;
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    QApplication::instance()->installEventFilter(&count);
    end.start(span);
    loop.exec();
    QApplication::instance()->removeEventFilter(&count);
    return count.events;
}

// Signed in, with the mail module shown and every folder up to date, the window left alone
// wakes (next to) never: what starts timers at the sign-in is over after a second and a half,
// and the two seconds after it hold no more than a stray one-shot.
void idle_mail_window() {
    ASSERT_TRUE(within(20s, [] { return shown("mail-module") != nullptr; })) << "no mail module";
    const std::string synced = ostrel_i18n::tr("shell-link-detail-connected");
    ASSERT_TRUE(within(60s, [&] {
        return texts_below(anywhere("link-status")).find(synced) != std::string::npos;
    })) << "the link status never says: " << synced;
    const std::size_t settling = timer_events_over(1500ms);
    const std::size_t idle = timer_events_over(2000ms);
    std::cout << "timer events: " << settling << " in 1.5 s after the sync, " << idle
              << " in the 2 s after that\n";
    EXPECT_LE(idle, 3U) << "wake-ups of an idle window";
}

class KeyboardWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!env("OSTREL_SKIP_PEER_TESTS").empty())
            GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)";
        require_window_peers({"OSTREL_TEST_DISCOVERY", "OSTREL_TEST_OIDC_ISSUER",
                              "OSTREL_CYRUS_URL", "OSTREL_TEST_DBUS"});
        if (HasFatalFailure())
            return;
        ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is needed";
    }
};

TEST_F(KeyboardWindow, A_SignInModulesFolderChipsAndSignatureByKeyboardAlone) {
    auto signed_in = cyrus::sign_in();
    ASSERT_TRUE(signed_in);
    const std::string tag = std::to_string(::getpid());
    const std::string name = "Tastatur-" + tag;
    const std::string renamed = name + "-neu";
    remove_mailboxes(signed_in->client, signed_in->account);
    write_signatures(signed_in->account);
    if (!HasFatalFailure()) {
        ASSERT_TRUE(post_to_provider("/test/discovery", {}));
        forget_saved_sign_in();
        const int status = run_program([&] {
            usual_size();
            if (HasFatalFailure())
                return;
            for (const auto& step : std::vector<std::function<void()>>{
                     [] { sign_in_by_keys(false); },
                     [] { idle_mail_window(); },
                     [] { three_notices(); },
                     [] { modules_by_keys(); },
                     [&] {
                         folder_by_keys(signed_in->client, signed_in->account, name, renamed,
                                        false);
                     },
                     [] { chips_by_keys(); },
                     [] { signature_by_keys(false); },
                 }) {
                step();
                if (HasFatalFailure())
                    return;
            }
        });
        EXPECT_EQ(status, 0);
    }
    remove_mailboxes(signed_in->client, signed_in->account);
    forget_saved_sign_in();
}

// The screens, in the language and theme of the run's environment.
TEST_F(KeyboardWindow, S_ScreensOfThePanelNoticesADialogAndTheOptions) {
    if (env("E2E_SHOTS").empty())
        GTEST_SKIP() << "set E2E_SHOTS to a directory for the screenshots";
    auto signed_in = cyrus::sign_in();
    ASSERT_TRUE(signed_in);
    const std::string name = "Ansicht-" + std::to_string(::getpid());
    remove_mailboxes(signed_in->client, signed_in->account);
    write_signatures(signed_in->account);
    if (!HasFatalFailure()) {
        ASSERT_TRUE(post_to_provider("/test/discovery", {}));
        forget_saved_sign_in();
        const int status = run_program([&] {
            usual_size();
            if (HasFatalFailure())
                return;
            for (const auto& step : std::vector<std::function<void()>>{
                     [] { sign_in_by_keys(true); },
                     [&] { folder_by_keys(signed_in->client, signed_in->account, name, "", true); },
                     [] { three_notices(); },
                     [] { signature_by_keys(true); },
                 }) {
                step();
                if (HasFatalFailure())
                    return;
            }
        });
        EXPECT_EQ(status, 0);
    }
    remove_mailboxes(signed_in->client, signed_in->account);
    forget_saved_sign_in();
}

} // namespace
