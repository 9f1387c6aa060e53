// Task reminders through the desktop hub on a session bus of the test's own: the tasks module's
// clock on the virtual time announces what is due, the notification daemon's mock records the
// notifications and sends back the clicks, and the module over the real task store carries them
// out.
#include "../../../../libs/ostrel-platform/tests/dbus_session.hpp"
#include "../../../../libs/ostrel-tasks-ui/tests/task_store.hpp"
#include "../log_env.hpp"
#include "event_loop.hpp"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/main/hub_wiring.hpp>
#include <ostrel/main/launch_channel.hpp>
#include <ostrel/platform/hub.hpp>
#include <ostrel/shell/module_opener.hpp>
#include <ostrel/shell/tasks_slot.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <ostrel_tasks_ui/clock.hpp>
#include <ostrel_tasks_ui/tasks_module.hpp>
#include <string>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::platform {
namespace {

namespace kit = ui_kit::widgets;
namespace tm = ostrel_tasks_ui::module;
using fixtures::settle;
using ostrel_platform::testing::DbusSession;
using tm::TasksModule;
using namespace task_store;
using namespace std::chrono_literals;

const QString notifications = QStringLiteral("org.freedesktop.Notifications");
const QString mock_path = QStringLiteral("/org/freedesktop/Notifications");
// The mock offers this second interface on the same object; through it the test reads the recorded
// calls and has signals sent.
const QString mock_interface = QStringLiteral("org.freedesktop.DBus.Mock");

// This is 09:00 UTC, as Berlin is still one hour ahead in the middle of March.
constexpr std::int64_t k1000Berlin = 1741770000; // 2025-03-12 10:00:00 in Berlin, a Wednesday

// Waits in real time, up to 15 seconds, because the notification daemon is another process and the
// virtual clock has no hold on it. Settling at each poll lets replies from the bus reach the hub
// and the module.
template <class F> bool wait_for(F&& done) {
    return QTest::qWaitFor(
        [&] {
            settle();
            return done();
        },
        15000);
}

// A wall time on the test's one day, without a zone. Berlin in the module's date context turns
// 10:00:01 into one second after k1000Berlin.
CivilDateTime wall(int h, int m, int s = 0) {
    return {2025,
            3,
            12,
            static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(m),
            static_cast<std::uint8_t>(s),
            0};
}

// SetUp brings up the store, the bus and the daemon; the hub and the module wait for start(), so a
// test can fill the store first. Needs /usr/bin/python3 with the dbusmock module.
class TaskRemindersDbus : public ostrel_test::LogDirTest {
protected:
    void SetUp() override {
        LogDirTest::SetUp();
        env.set("XDG_CONFIG_HOME", (dir.path() / "config").string());
        store.three_lists();
        ASSERT_TRUE(session.start());
        ASSERT_TRUE(session.start_peer(QStringLiteral("/usr/bin/python3"),
                                       {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                        QStringLiteral("--template"),
                                        QStringLiteral("notification_daemon")},
                                       notifications));
    }

    // Also runs when SetUp has failed halfway, so it copes with a module, hub or window that was
    // never made. The wiring goes first, because its subscriptions tie the hub and the module
    // together and one of them writes to this fixture.
    void TearDown() override {
        wiring.clear();
        module.reset();
        hub.reset();
        if (window.window())
            window.window()->close();
        settle();
    }

    std::string add(Item item, std::optional<CivilDateTime> reminder) {
        const std::string href = store.add(item);
        // The reminder is set in a second step on the task as the store returns it, so the update
        // keeps what the store has filled in.
        Task t = *store->task(href);
        t.reminder = reminder;
        EXPECT_TRUE(store->update_task(t).has_value());
        return href;
    }

    // The hub, the module on the virtual clock from 10:00 in Berlin with its clock running, and
    // the wiring the program makes between them.
    void start() {
        auto& app = ui_kit::App::current();
        // The virtual time at the start stands for 10:00:00 in Berlin; the module's clock adds
        // what has passed since.
        const auto origin = app.now();
        module = TasksModule::create(
            app, std::make_shared<store::TaskStoreHandle>(*store),
            [] {
                tm::DateContext c;
                c.formats = ostrel_i18n::FormatSettings::from_locale_tag("en-GB");
                c.working_days = {1, 2, 3, 4, 5};
                c.time_zone = *ostrel_caldav_tasks::TimeZone::named("Europe/Berlin");
                return c;
            }(),
            Date{2025, 3, 12},
            [&app, origin] {
                // Whole seconds only: after advance(20s) the module reads 10:00:20, and 1999 ms
                // would still count as one second.
                const auto ms = (app.now() - origin).count();
                return Instant{k1000Berlin + ms / 1000, 0};
            });

        auto loaded = ui_memory::UiMemory::load_from(dir.path() / "ui-state.json");
        memory = app.make<ui_memory::UiMemory>(std::move(loaded));
        window = kit::open_window({"velkMail", 800, 600});
        auto [tx, rx] = main::LaunchChannel::unbounded();
        auto opener = std::make_shared<shell::ModuleOpener>();
        // The way back from a click: open_item uses this opener, whose tasks slot leads to the
        // module.
        opener->tasks = shell::tasks_slot::open_task(*module);
        HubStart start{
            .shell = {},
            .ui_memory = *memory,
            .actions = {.new_mail = {},
                        .open_item = main::open_item_action(opener),
                        .compose_request = {},
                        .open_files = {}},
            .launch = {.requests = std::move(rx),
                       .sender = std::move(tx),
                       .start_hidden = false,
                       .request = std::nullopt,
                       .files = {}},
            .system_notifications = true,
            .window = window,
            .services = HubServices::system(),
            .quit = {},
        };
        hub = Hub::start(std::move(start), app);
        // The status can still be empty when Hub::start returns, so the modules are wired only
        // after it has come.
        ASSERT_TRUE(wait_for([&] { return hub->read().notifier_status.has_value(); }));
        main::ReminderModules modules;
        modules.tasks = shell::tasks_slot::reminder_hooks(*module);
        wiring = main::wire_hub_and_modules(*hub, std::move(modules), nullptr, {});
        // Counts the hub's actions so that click() can tell when its signal has arrived.
        wiring.push_back(
            ui_kit::subscribe<HubAction>(*hub, [this](const HubAction&) { ++actions; }));
        // Started last: a reminder announced before the wiring exists would have no listener.
        ostrel_tasks_ui::clock::run(module->downgrade());
        settle();
    }

    // The (title, body) of each Notify call so far, once `count` have come; a moment's wait
    // shows that no more follow.
    std::vector<std::pair<std::string, std::string>> notified(std::size_t count) {
        std::vector<std::pair<std::string, std::string>> out;
        // At least `count`, so a surplus call ends the wait too and then makes the comparison of
        // the returned list fail.
        EXPECT_TRUE(wait_for([&] { return notify_calls().size() >= count; })) << count;
        QTest::qWait(200);
        // In the arguments of Notify the summary is at index 3 and the body at index 4.
        for (const QVariantList& args : notify_calls())
            out.emplace_back(args.value(3).toString().toStdString(),
                             args.value(4).toString().toStdString());
        return out;
    }

    // Returns the calls since the daemon started, so the expected lists grow over the test. A
    // failed or empty reply gives an empty list, and a caller inside wait_for asks again.
    std::vector<QVariantList> notify_calls() {
        std::vector<QVariantList> calls;
        QDBusMessage call = QDBusMessage::createMethodCall(notifications, mock_path, mock_interface,
                                                           QStringLiteral("GetMethodCalls"));
        call.setArguments({QStringLiteral("Notify")});
        const QDBusMessage reply = session.bus().call(call, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return calls;
        // The reply is an array of structures, a timestamp with the call's arguments. Qt can't
        // convert it by itself, so it is unpacked step by step in the order of its signature; the
        // timestamp is read only to get past it.
        const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            arg.beginStructure();
            qulonglong timestamp = 0;
            QVariantList args;
            arg >> timestamp >> args;
            arg.endStructure();
            calls.push_back(std::move(args));
        }
        arg.endArray();
        return calls;
    }

    // A click on notification `id`: "default" opens it, "a:…" is one of its buttons.
    void click(uint id, const char* action) {
        // Read before the signal goes out, so an action that arrives quickly is not missed.
        const int before = actions;
        // EmitSignal expects an array of variants, hence the wrapping. The signature "us" given
        // below then types them as an unsigned number and a string, which is what ActionInvoked
        // carries.
        QVariantList wrapped{QVariant::fromValue(QDBusVariant(id)),
                             QVariant::fromValue(QDBusVariant(QString::fromLatin1(action)))};
        QDBusMessage call = QDBusMessage::createMethodCall(notifications, mock_path, mock_interface,
                                                           QStringLiteral("EmitSignal"));
        call.setArguments(
            {notifications, QStringLiteral("ActionInvoked"), QStringLiteral("us"), wrapped});
        const QDBusMessage reply = session.bus().call(call, QDBus::Block, 10000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        ASSERT_TRUE(wait_for([&] { return actions > before; })) << action;
        settle();
    }

    void advance(std::chrono::milliseconds by) {
        ui_kit::App::current().manual().advance(by);
        settle();
    }

    Store store;
    DbusSession session;
    std::optional<ui_kit::Handle<TasksModule>> module;
    std::optional<ui_kit::Handle<ui_memory::UiMemory>> memory;
    std::optional<ui_kit::Handle<Hub>> hub;
    std::vector<ui_kit::Subscription> wiring;
    kit::WindowHandle window;
    int actions = 0;
};

using Shown = std::vector<std::pair<std::string, std::string>>;

TEST_F(TaskRemindersDbus, DueRemindersAreNotifiedOnceAndTheirButtonsReachTheirTask) {
    const std::string r = add({"r", kListA, "File taxes", Date{2025, 3, 12}}, wall(10, 0, 1));
    const std::string o = add({"o", kListA, "Call Bea", Date{2025, 3, 10}}, wall(10, 0, 1));
    const std::string p = add({"p", kListB, "Buy stamps"}, wall(10, 0, 1));
    // Completed, with a reminder that was due an hour before the start: "Paid" must not appear in
    // the lists below.
    add({"done", kListA, "Paid", Date{2025, 3, 12}, TaskPriority::Normal, false,
         Instant{1741700000, 0}},
        wall(9, 0));
    start();
    EXPECT_TRUE(notify_calls().empty()); // a second early at the start

    // The next tick: one notification per due task, with its title and due text.
    advance(20s);
    // The body depends on the due date: the 12th is today, the 10th is overdue, and a task without
    // a date gets the general text. The position in this list is also the id used for the clicks,
    // counted from 1.
    const Shown first = {{"File taxes", "Today"},
                         {"Call Bea", "Overdue: Mon, 10 Mar"},
                         {"Buy stamps", "Task reminder"}};
    EXPECT_EQ(notified(3), first);
    // Takes the clock to 10:01:20; the reminders are still set in the store but must not be
    // announced again.
    advance(1min);
    EXPECT_EQ(notified(3), first);

    // Opening one shows it selected in All.
    click(2, "default");
    EXPECT_EQ(module->read().nav(), tm::NavSelection(tm::nav::View{tm::SmartView::All}));
    EXPECT_EQ(module->read().selected(), o);

    // Dismissing removes that task's reminder.
    click(2, "a:dismiss");
    // Checked in the store itself: the click has changed the second task, while the first keeps
    // its reminder.
    EXPECT_FALSE(store->task(o)->reminder.has_value());
    EXPECT_EQ(store->task(r)->reminder, wall(10, 0, 1));

    // Snoozed for 15 minutes, only that task comes back, a quarter of an hour after the click.
    click(1, "a:snooze:15");
    // Snoozed at 10:01:20, the task is due again at 10:16:20. This step ends at 10:15:50, half a
    // minute too early, and the next one at 10:16:30.
    advance(14min + 30s);
    EXPECT_EQ(notified(3), first);
    advance(40s);
    Shown again = first;
    again.emplace_back("File taxes", "Today");
    EXPECT_EQ(notified(4), again);
    // Half an hour on, the snoozed reminder has not come a second time.
    advance(30min);
    EXPECT_EQ(notified(4), again);

    // A completed task's notification opens it in Completed.
    ASSERT_TRUE(
        store->complete_task(p, Instant{k1000Berlin, 0}, Date{2025, 3, 12}, {}).has_value());
    // The notification is older than the completion, so the click must go by the task's present
    // state to end up in Completed and not in All.
    click(3, "default");
    EXPECT_EQ(module->read().nav(), tm::NavSelection(tm::nav::View{tm::SmartView::Completed}));
    EXPECT_EQ(module->read().selected(), p);
}

} // namespace
} // namespace ostrel::platform
