// The desktop hub with the system's services on a session bus of the test's own: the
// notification daemon's mock records what the hub sent and sends the clicks back, the
// status-notifier watcher lists the tray item, and the start-at-log-in entry lands in a
// temporary configuration directory.
#include "../../../../libs/ostrel-platform/tests/dbus_session.hpp"
#include "../log_env.hpp"
#include "event_loop.hpp"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/main/launch_channel.hpp>
#include <ostrel/platform/hub.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <string>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::platform {
namespace {

namespace kit = ui_kit::widgets;
using fixtures::settle;
using ostrel_platform::testing::DbusSession;

const QString notifications = QStringLiteral("org.freedesktop.Notifications");
const QString mock_path = QStringLiteral("/org/freedesktop/Notifications");
const QString mock_interface = QStringLiteral("org.freedesktop.DBus.Mock");
// Used as the bus name and also as the interface name in the calls to the watcher.
const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcher_path = QStringLiteral("/StatusNotifierWatcher");

// Runs the UI runtime's posted work and Qt's events until `done` holds, at most 15 s.
template <class F> bool wait_for(F&& done) {
    // Polls instead of sleeping a fixed time: it returns true as soon as `done` holds and false
    // after the time limit, so callers assert on the result.
    return QTest::qWaitFor(
        [&] {
            // Runs first on each poll, so that `done` sees the state after the posted work and not
            // before it.
            settle();
            return done();
        },
        15000);
}

// Each test starts the bus peers it needs, then calls start() for the window and the hub. From
// there it drives the hub through change() or through bus calls, and reads the outcome from
// state(), from `actions` and from what the peers report. The peers must be up before start(),
// because the hub meets the system's services while starting.
class HubDbusTest : public ostrel_test::LogDirTest {
protected:
    void SetUp() override {
        // The base comes first, since `env` and `dir` are used right after it.
        LogDirTest::SetUp();
        env.set("XDG_CONFIG_HOME", (dir.path() / "config").string());
    }

    void start_notification_daemon() {
        ASSERT_TRUE(session.start());
        ASSERT_TRUE(session.start_peer(QStringLiteral("/usr/bin/python3"),
                                       {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                        QStringLiteral("--template"),
                                        QStringLiteral("notification_daemon")},
                                       notifications));
    }

    // A watcher alone is not enough for a tray: a host has to be registered with it too. The
    // test's own connection plays that host by taking a bus name and announcing it;
    // WithoutATrayHostTheReasonIsKept leaves this step out to get the failure.
    void start_watcher_and_host() {
        ASSERT_TRUE(session.start());
        ASSERT_TRUE(session.start_peer(QStringLiteral("status-notifier-watcher"), {}, watcher));
        const QString host = QStringLiteral("org.kde.StatusNotifierHost-test");
        ASSERT_TRUE(session.bus().registerService(host));
        QDBusMessage call = QDBusMessage::createMethodCall(
            watcher, watcher_path, watcher, QStringLiteral("RegisterStatusNotifierHost"));
        call << host;
        // The watcher takes its name a moment before it serves its methods.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // An error reply counts as not ready yet, so the same message is sent again until
                // a normal reply comes or the time runs out.
                return session.bus().call(call, QDBus::Block, 5000).type() ==
                       QDBusMessage::ReplyMessage;
            },
            5000));
    }

    // Starts the hub with the real system services on whatever session bus the environment names.
    // `background` is the stored setting for running on without a window, while `start_hidden`
    // holds for this launch only.
    void start(bool start_hidden, bool background) {
        auto& app = ui_kit::App::current();
        auto loaded = ui_memory::UiMemory::load_from(dir.path() / "ui-state.json");
        loaded.state.platform.background = background;
        // Both copies get the changed flag, so the memory starts with no difference between its
        // current and its saved state.
        loaded.saved = loaded.state;
        memory = app.make<ui_memory::UiMemory>(std::move(loaded));
        window = kit::open_window({"velkMail", 800, 600});
        // The hub gets both ends of the channel: a request sent from a tray click comes back to it
        // through the receiver, which is how `new_mail` gets counted.
        auto [tx, rx] = main::LaunchChannel::unbounded();
        HubStart start{
            .shell = {},
            .ui_memory = *memory,
            .actions = {.new_mail = [this](const WindowHandle&) { ++new_mail; },
                        .open_item = {},
                        .compose_request = {},
                        .open_files = {}},
            .launch = {.requests = std::move(rx),
                       .sender = std::move(tx),
                       .start_hidden = start_hidden,
                       .request = std::nullopt,
                       .files = {}},
            .system_notifications = true,
            .window = window,
            .services = HubServices::system(),
            .quit = {},
        };
        hub = Hub::start(std::move(start), app);
        // Keeps every action the hub emits from here on, in order, so tests can compare the whole
        // list and notice extra ones too.
        subscription = ui_kit::subscribe<HubAction>(
            *hub, [this](const HubAction& action) { actions.push_back(action); });
        // The notifier's status arrives later than Hub::start returns. Waiting for any value, an
        // error included, lets tests compare it at once, with or without a daemon.
        ASSERT_TRUE(wait_for([&] { return state().notifier_status.has_value(); }));
    }

    // The subscription goes first because its callback writes into this fixture, then the hub, and
    // only then the windows it was started with. The last settle() runs the work this leaves
    // behind while the fixture's members still exist.
    void TearDown() override {
        subscription.reset();
        hub.reset();
        // `other` stays empty unless to_background() ran, hence the null check.
        for (auto* w : {other.window(), window.window()})
            if (w)
                w->close();
        settle();
    }

    const Hub& state() const { return hub->read(); }
    // Runs `fn` inside an update of the hub and then settles, so work that `fn` posted is done
    // before the next expectation. Effects that cross the bus may take longer and need wait_for().
    template <class F> void change(F&& fn) {
        hub->update([&](Hub& h, Hub::Ctx& ctx) { fn(h, ctx); });
        settle();
    }
    // Puts the main window in the background by activating a second one, since only one window can
    // be active. It waits for the activation, as the hub's choice to notify depends on it.
    void to_background() {
        other = kit::open_window({"other", 200, 200});
        other.window()->activateWindow();
        QApplication::setActiveWindow(other.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(other.window()));
    }
    void to_front() {
        window.window()->activateWindow();
        QApplication::setActiveWindow(window.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    }

    // ---- the notification daemon's mock ----
    QDBusMessage mock_call(const QString& method, const QVariantList& args) {
        // Goes to the mock's control interface, not to the notification interface that the hub
        // itself calls.
        QDBusMessage call =
            QDBusMessage::createMethodCall(notifications, mock_path, mock_interface, method);
        call.setArguments(args);
        return session.bus().call(call, QDBus::Block, 10000);
    }
    // The arguments of each recorded call of `method`.
    std::vector<QVariantList> recorded(const QString& method) {
        // The mock answers with an array of structures, each a timestamp and the argument list of
        // one call. One Notify call, for example, gives a vector with one list of eight values.
        std::vector<QVariantList> calls;
        const QDBusMessage reply = mock_call(QStringLiteral("GetMethodCalls"), {method});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        if (reply.arguments().isEmpty())
            return calls;
        const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            arg.beginStructure();
            qulonglong timestamp = 0;
            QVariantList args;
            // Values must be read in the order they were written, so the timestamp is taken out
            // even though nobody uses it.
            arg >> timestamp >> args;
            arg.endStructure();
            calls.push_back(std::move(args));
        }
        arg.endArray();
        return calls;
    }
    // Makes the mock send a signal as the daemon would. `signature` gives the D-Bus types of
    // `args`: "us" stands for an unsigned number and a string, here the notification's id and the
    // key of the clicked button.
    void emit_signal(const QString& name, const QString& signature, const QVariantList& args) {
        QVariantList wrapped;
        for (const QVariant& a : args)
            wrapped << QVariant::fromValue(QDBusVariant(a));
        const QDBusMessage reply =
            mock_call(QStringLiteral("EmitSignal"), {notifications, name, signature, wrapped});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // ---- the watcher's item ----
    QStringList tray_items() {
        QDBusMessage call = QDBusMessage::createMethodCall(
            watcher, watcher_path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        call << watcher << QStringLiteral("RegisteredStatusNotifierItems");
        const QDBusMessage reply = session.bus().call(call, QDBus::Block, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
        // The property comes wrapped in a variant and is unwrapped first; value(0) turns a reply
        // without arguments into an empty list instead of reading out of range.
        return reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
    }
    // The item's bus name and object path as the watcher lists it.
    std::pair<QString, QString> tray_item() {
        const QStringList items = tray_items();
        EXPECT_EQ(items.size(), 1) << items.join(' ').toStdString();
        if (items.isEmpty())
            return {};
        // Bus names contain no slash, so the first one starts the path: ":1.7/StatusNotifierItem"
        // becomes ":1.7" and "/StatusNotifierItem". An entry that is a bare name gets the usual
        // path instead.
        const qsizetype slash = items.first().indexOf('/');
        if (slash < 0)
            return {items.first(), QStringLiteral("/StatusNotifierItem")};
        return {items.first().left(slash), items.first().mid(slash)};
    }
    // An empty `path` means the item's own object; the menu sits on the same bus name under
    // another path. The item is looked up on each call, so exactly one has to be registered at
    // that time.
    QDBusMessage call_item(const QString& path, const QString& interface, const QString& method,
                           const QVariantList& args) {
        const auto [service, item_path] = tray_item();
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path.isEmpty() ? item_path : path, interface, method);
        call.setArguments(args);
        return session.bus().call(call, QDBus::Block, 5000);
    }
    QString tray_title() {
        const QDBusMessage reply =
            call_item({}, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                      {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Title")});
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    // Declared first and therefore destroyed last of these members, so the bus outlives the
    // handles below.
    DbusSession session;
    std::optional<ui_kit::Handle<ui_memory::UiMemory>> memory;
    std::optional<ui_kit::Handle<Hub>> hub;
    ui_kit::Subscription subscription;
    kit::WindowHandle window;
    kit::WindowHandle other;
    std::vector<HubAction> actions;
    int new_mail = 0;
};

ostrel_core::store::Message message(const char* id, const char* name, const char* subject) {
    ostrel_core::store::Message m;
    m.id = id;
    m.from = ostrel_core::Address{std::string(id) + "@example.org", std::string(name)};
    m.subject = subject;
    return m;
}

TEST_F(HubDbusTest, TheDaemonReceivesOneNotificationForThreeNewMailsOnlyInTheBackground) {
    start_notification_daemon();
    start(false, false);
    EXPECT_EQ(state().notifier_status, ostrel_platform::notify::Availability{});
    ostrel_jmap::sync::engine_event::NewMail batch;
    batch.group.messages = {message("m1", "Bea", "One"), message("m2", "Carl", "Two"),
                            message("m3", "Anna", "Three")};

    // The active window's batch goes first on purpose: if it were sent after all, it would be
    // recorded before the second one and the count below would be 2.
    to_front();
    Hub::notify(hub->downgrade(), batch);
    to_background();
    Hub::notify(hub->downgrade(), batch);
    std::vector<QVariantList> calls;
    ASSERT_TRUE(wait_for([&] {
        calls = recorded(QStringLiteral("Notify"));
        return !calls.empty();
    }));
    // Anything the active window's batch had sent would have gone first.
    QTest::qWait(200);
    calls = recorded(QStringLiteral("Notify"));
    ASSERT_EQ(calls.size(), 1U);
    const QVariantList& args = calls[0];
    // The positions follow the Notify call: 0 is the program's name, 2 the icon, 3 the title, 4
    // the text and 5 the buttons.
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), "velkMail");
    EXPECT_EQ(args[2].toString(), "hovrin");
    EXPECT_EQ(args[3].toString(), "3 new emails");
    // The title counts the batch while the text names one message, the last of the three.
    EXPECT_EQ(args[4].toString(), "Anna: Three");
    // Buttons are a flat list of key and label pairs; "default" is the click on the notification
    // itself and has no label.
    EXPECT_EQ(args[5].toStringList(), (QStringList{"default", ""}));

    // A click on it comes back as an Open of that message in Mail.
    const uint id = 1;
    // The signal carries only an id and a key, so the hub must remember which message belongs to
    // notification 1. It is m3, the one named in the text.
    emit_signal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                {id, QStringLiteral("default")});
    ASSERT_TRUE(wait_for([&] { return !actions.empty(); }));
    EXPECT_EQ(actions, (std::vector<HubAction>{hub_action::Open{ModuleKind::Mail, "m3"}}));
}

TEST_F(HubDbusTest, AReminderCarriesItsButtonsAndASnoozeClickClosesIt) {
    start_notification_daemon();
    start(false, false);
    change([](Hub& h, Hub::Ctx& ctx) {
        h.handle_event(desktop_event::Reminder{"t1", "Taxes", "Task reminder", std::nullopt,
                                               ModuleKind::Tasks},
                       ctx);
    });
    std::vector<QVariantList> calls;
    ASSERT_TRUE(wait_for([&] {
        calls = recorded(QStringLiteral("Notify"));
        return !calls.empty();
    }));
    const QVariantList& args = calls[0];
    EXPECT_EQ(args[3].toString(), "Taxes");
    EXPECT_EQ(args[4].toString(), "Task reminder");
    // Ten strings make five pairs: the plain click, three snooze times and the dismissal. The key
    // carries the minutes, so 60 stays a number there while its label reads as an hour.
    EXPECT_EQ(args[5].toStringList(),
              (QStringList{"default", "", "a:snooze:5", "In 5 minutes", "a:snooze:15",
                           "In 15 minutes", "a:snooze:60", "In 1 hour", "a:dismiss", "Dismiss"}));
    // A nested map arrives still packed and has to be converted before a hint can be looked up.
    const auto hints = qdbus_cast<QVariantMap>(args[6].value<QDBusArgument>());
    EXPECT_EQ(hints.value("urgency").toUInt(), 2U);

    emit_signal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                {1U, QStringLiteral("a:snooze:15")});
    ASSERT_TRUE(wait_for([&] { return !actions.empty(); }));
    // The 15 comes from the clicked key, the module and "t1" from the reminder that was shown.
    EXPECT_EQ(actions, (std::vector<HubAction>{hub_action::Snooze{ModuleKind::Tasks, 15, "t1"}}));
    std::vector<QVariantList> closed;
    ASSERT_TRUE(wait_for([&] {
        closed = recorded(QStringLiteral("CloseNotification"));
        return !closed.empty();
    }));
    EXPECT_EQ(closed[0].value(0).toUInt(), 1U);
}

// All three go before start(): without the address, a session bus can still be found through the
// runtime directory or the X display, and the test would then talk to the real desktop.
TEST_F(HubDbusTest, WithoutASessionBusAReminderIsShownInTheWindow) {
    env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    env.set("DISPLAY", std::nullopt);
    env.set("XDG_RUNTIME_DIR", std::nullopt);
    start(false, false);
    EXPECT_EQ(state().notifier_status, ostrel_platform::notify::Availability(std::unexpected(
                                           ostrel_platform::PlatformLimit::NoSessionBus)));
    EXPECT_FALSE(state().reminder_settings().system_available);
    change([](Hub& h, Hub::Ctx& ctx) {
        h.handle_event(
            desktop_event::Reminder{"e1", "Stand-up", "10:00", "Room 4", ModuleKind::Calendar},
            ctx);
    });
    // With no daemon to take it, the reminder lands in the window's own list, and its time and
    // place are joined with a comma.
    auto& list = window.window()->root().notifications();
    ASSERT_EQ(list.size(), 1U);
    const auto* notice = list.find(list.ids()[0]);
    EXPECT_EQ(notice->title, "Stand-up");
    EXPECT_EQ(notice->text, "10:00, Room 4");
}

TEST_F(HubDbusTest, TheTrayItemComesWithBackgroundRunningShowsTheUnreadCountAndOpens) {
    start_watcher_and_host();
    start(false, false);
    settle();
    // The peers are ready but background running is off, so no item is registered, and that does
    // not count as a tray problem.
    EXPECT_TRUE(tray_items().isEmpty());
    EXPECT_EQ(state().tray_problem, std::nullopt);

    change([](Hub& h, Hub::Ctx& ctx) { h.set_background(true, ctx); });
    // Registration runs over the bus, so the item appears some time after the setting changes; on
    // failure the hub's own reason is printed.
    ASSERT_TRUE(wait_for([&] { return state().has_tray(); })) << state().tray_problem.value_or("");
    EXPECT_EQ(tray_title(), "velkMail");
    change([](Hub& h, Hub::Ctx& ctx) { h.handle_event(desktop_event::UnreadCount{5}, ctx); });
    ASSERT_TRUE(wait_for([&] { return tray_title() == "velkMail: 5 unread"; }));

    // New email in the menu reaches the new-mail action through the channel.
    const QString menu = QStringLiteral("/MenuBar");
    const QVariant no_data = QVariant::fromValue(QDBusVariant(QString()));
    // The arguments are the menu entry's id, the event's name, its data and a time. Entry 2 is the
    // new email; entry 1, used in the next test, opens the window.
    ASSERT_EQ(call_item(menu, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
                        {2, QStringLiteral("clicked"), no_data, 0U})
                  .type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(wait_for([&] { return new_mail == 1; }));
    EXPECT_EQ(actions, (std::vector<HubAction>{hub_action::Compose{}}));

    // The hub drops its tray at once, but the watcher hears of it over the bus, so only the second
    // check has to wait.
    change([](Hub& h, Hub::Ctx& ctx) { h.set_background(false, ctx); });
    EXPECT_FALSE(state().has_tray());
    ASSERT_TRUE(wait_for([&] { return tray_items().isEmpty(); }));
}

TEST_F(HubDbusTest, AHiddenStartsTrayOpenShowsTheWindowAndClearsTheFlag) {
    start_watcher_and_host();
    // Background running is off here, yet the tray must come: with the window minimized at the
    // start, it is the way back to it.
    start(true, false);
    EXPECT_TRUE(window.window()->windowState() & Qt::WindowMinimized);
    ASSERT_TRUE(wait_for([&] { return state().has_tray(); })) << state().tray_problem.value_or("");
    ASSERT_EQ(
        call_item(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                  QStringLiteral("Event"),
                  {1, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0U})
            .type(),
        QDBusMessage::ReplyMessage);
    ASSERT_TRUE(wait_for([&] { return !state().started_hidden; }));
    EXPECT_FALSE(window.window()->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(actions, (std::vector<HubAction>{hub_action::Show{}}));
}

TEST_F(HubDbusTest, WithoutATrayHostTheReasonIsKept) {
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(session.start_peer(QStringLiteral("status-notifier-watcher"), {}, watcher));
    // Background running is on, so the hub asks for a tray and meets a watcher that has no host.
    start(false, true);
    ASSERT_TRUE(wait_for([&] { return state().tray_problem.has_value(); }));
    EXPECT_FALSE(state().has_tray());
    EXPECT_EQ(state().tray_problem,
              "Not available on this system: no system tray in this session (no StatusNotifier "
              "host)");
}

TEST_F(HubDbusTest, StartAtLogInWritesTheEntryForThisProgram) {
    ASSERT_TRUE(session.start());
    start(false, false);
    ASSERT_TRUE(state().has_autostart());
    // The checks in this test show the values: 2 while the entry is off, 1 for a start without a
    // window and 0 for a start with one.
    EXPECT_EQ(state().autostart_state, 2);
    change([](Hub& h, Hub::Ctx& ctx) { h.set_autostart(true, ctx); });
    EXPECT_EQ(state().status_line, std::nullopt);
    // The start without a window is stored as on.
    EXPECT_EQ(state().autostart_state, 1);
    EXPECT_TRUE(state().autostart_points_here);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "config" / "autostart" / "hovrin.desktop"));
    change([](Hub& h, Hub::Ctx& ctx) { h.set_start_minimized(false, ctx); });
    EXPECT_EQ(state().autostart_state, 0);
    // Turning it off removes the file again, and the state goes back to 2 from 0.
    change([](Hub& h, Hub::Ctx& ctx) { h.set_autostart(false, ctx); });
    EXPECT_EQ(state().autostart_state, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "config" / "autostart" / "hovrin.desktop"));
}

} // namespace
} // namespace ostrel::platform
