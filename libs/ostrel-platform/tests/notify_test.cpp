/*
 * Runs the desktop notifier against a mock notification service on a session bus and checks both
 * directions of the traffic. The fixture starts the bus, then the service, then the notifier.
 * Tests show or close notifications, turn the Qt event loop until the callback has answered, and
 * read back from the mock which D-Bus calls arrived. For the other direction they have the mock
 * emit signals and compare the events that reach the sink. The last test does without the fixture,
 * to see how the notifier answers when there is no bus.
 */
#include "dbus_session.hpp"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostrel_platform/notify.hpp>

namespace ostrel_platform::notify {
namespace {

using ostrel_platform::testing::DbusSession;
using ostrel_platform::testing::ScopedEnv;

// Registered during static initialization because googletest wants environments before the tests
// run. It takes ownership of the pointer, so nothing here deletes it.
const ::testing::Environment* const qt_env =
    ::testing::AddGlobalTestEnvironment(new ostrel_platform::testing::QtEnvironment);

const QString mock_path = QStringLiteral("/org/freedesktop/Notifications");
// The mock's control interface, on the same object path as the notification interface. Through it
// the tests read recorded calls, emit signals and replace methods.
const QString mock_interface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString notify_interface = QStringLiteral("org.freedesktop.Notifications");

// One call as the mock recorded it.
struct RecordedCall {
    // In the order of the D-Bus signature. For Notify: 0 program name, 1 replaced id, 2 icon, 3
    // summary, 4 body, 5 actions, 6 hints, 7 timeout.
    QVariantList args;
};

// Collects what the notifier reports. The mutex lets the sink be called from a thread other than
// the one that reads. The sink keeps a bare pointer to this object, which must therefore outlive
// whatever calls it.
class Events {
public:
    EventSink sink() {
        return std::make_shared<const std::function<void(const NotifyEvent&)>>(
            [this](const NotifyEvent& e) {
                std::lock_guard lock(mutex_);
                events_.push_back(e);
            });
    }
    std::vector<NotifyEvent> take() {
        std::lock_guard lock(mutex_);
        // Reads and empties in one locked step, so an event that arrives in between cannot be
        // lost.
        return std::exchange(events_, {});
    }
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return events_.size();
    }

private:
    std::mutex mutex_;
    std::vector<NotifyEvent> events_;
};

class NotifyTest : public ::testing::Test {
protected:
    void SetUp() override { start({}); }

    // The stand-in service, with the capabilities it names when `capabilities` is given.
    void start(const QString& capabilities) {
        // A failed ASSERT leaves only this function, but as SetUp calls it, googletest then skips
        // the test body, and no test runs with a null notifier_.
        ASSERT_TRUE(session_.start());
        QStringList args{QStringLiteral("-m"), QStringLiteral("dbusmock"),
                         QStringLiteral("--template"), QStringLiteral("notification_daemon")};
        // For "body actions" the parameter reads {"capabilities": "body actions"}. Without it the
        // template's own capabilities apply.
        if (!capabilities.isEmpty())
            args << QStringLiteral("--parameters")
                 << QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities);
        ASSERT_TRUE(session_.start_peer(QStringLiteral("/usr/bin/python3"), args,
                                        QStringLiteral("org.freedesktop.Notifications")));
        // Created last, when the bus and the service are already up.
        notifier_ = Notifier::create(NotifierConfig{}, events_.sink());
    }

    QDBusMessage mock_call(const QString& method, const QVariantList& args) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), mock_path, mock_interface, method);
        call.setArguments(args);
        // Blocks for up to ten seconds without turning the event loop. A failure comes back as a
        // message of error type, so callers check the type.
        return session_.bus().call(call, QDBus::Block, 10000);
    }

    std::vector<RecordedCall> recorded(const QString& method) {
        QDBusMessage reply = mock_call(QStringLiteral("GetMethodCalls"), {method});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        std::vector<RecordedCall> calls;
        // The failed EXPECT above does not stop the function, and at(0) must not be read from an
        // empty list.
        if (reply.arguments().isEmpty())
            return calls;
        // The const matters: on a non-const QDBusArgument, beginStructure() would pick the
        // overload that writes.
        const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            arg.beginStructure();
            qulonglong timestamp = 0;
            RecordedCall call;
            // The timestamp is not used, but the fields of a structure can only be read in order.
            arg >> timestamp >> call.args;
            arg.endStructure();
            calls.push_back(std::move(call));
        }
        arg.endArray();
        return calls;
    }

    // Returns once the mock has answered the request. The signal itself is handled later, so
    // callers must let the event loop run before they look for an event. Variants let arguments of
    // different types, such as an id and a text, travel in one list, with `signature` naming the
    // types the signal carries.
    void emit_signal(const QString& name, const QString& signature, const QVariantList& args) {
        QVariantList wrapped;
        for (const QVariant& a : args)
            wrapped << QVariant::fromValue(QDBusVariant(a));
        QDBusMessage reply =
            mock_call(QStringLiteral("EmitSignal"), {notify_interface, name, signature, wrapped});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Makes the callback interface synchronous: the event loop turns until the callback has filled
    // `result`. After ten seconds without one, the test fails and the caller gets the error "no
    // answer" instead of an empty optional.
    std::expected<std::uint32_t, NotifyError> show(const Notification& n) {
        std::optional<std::expected<std::uint32_t, NotifyError>> result;
        notifier_->show(n, [&](auto r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(std::unexpected(notify_error::Failed{"no answer"}));
    }

    std::expected<void, NotifyError> close(const std::string& key) {
        std::optional<std::expected<void, NotifyError>> result;
        notifier_->close(key, [&](auto r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(std::unexpected(notify_error::Failed{"no answer"}));
    }

    // Leaves kind and urgency at their defaults, which the tests expect to go out as category
    // "email.arrived" and urgency 1.
    static Notification mail(std::string key) {
        Notification n;
        n.title = "Anna Berg";
        n.body = "Termin morgen";
        n.key = std::move(key);
        return n;
    }

    // Members are destroyed in reverse order: the notifier goes first, while the event store its
    // sink points to and the bus still exist.
    DbusSession session_;
    Events events_;
    std::unique_ptr<DesktopNotifier> notifier_;
};

QVariantMap hints_of(const RecordedCall& call) {
    // The hints are a D-Bus dictionary, which Qt leaves packed in a QDBusArgument; the simple
    // types arrive as ordinary variants.
    return qdbus_cast<QVariantMap>(call.args.at(6).value<QDBusArgument>());
}

TEST_F(NotifyTest, NotifyCarriesTheProgramsNamesHintsActionsAndTheReplacedId) {
    Notification first = mail("mail:1");
    first.actions = {{"s5", "In 5 Minuten"}};
    auto first_id = show(first);
    ASSERT_TRUE(first_id.has_value());
    // Same key as before but no actions, so this call must carry the first id and lose the "a:s5"
    // entry.
    auto second_id = show(mail("mail:1"));
    ASSERT_TRUE(second_id.has_value());

    Notification bounce = mail("send:1");
    bounce.kind = 2;
    bounce.urgency = 1;
    ASSERT_TRUE(show(bounce).has_value());
    Notification reminder = mail("reminder:1");
    reminder.kind = 1;
    ASSERT_TRUE(show(reminder).has_value());

    auto calls = recorded(QStringLiteral("Notify"));
    ASSERT_EQ(calls.size(), 4u);
    const auto& a = calls[0].args;
    ASSERT_EQ(a.size(), 8);
    EXPECT_EQ(a[0].toString(), "velkMail");
    // toUInt() would also convert a signed number, so the type is checked by itself: the D-Bus
    // signature demands an unsigned id.
    EXPECT_EQ(a[1].metaType(), QMetaType::fromType<uint>());
    EXPECT_EQ(a[1].toUInt(), 0u);
    EXPECT_EQ(a[2].toString(), "hovrin");
    EXPECT_EQ(a[3].toString(), "Anna Berg");
    EXPECT_EQ(a[4].toString(), "Termin morgen");
    // Keys and labels alternate. "default" stands for a click on the notification itself and has
    // no label; the program's own key "s5" goes out with the prefix "a:".
    EXPECT_EQ(a[5].toStringList(),
              (QStringList{"default", "", "a:s5", QString::fromUtf8("In 5 Minuten")}));
    EXPECT_EQ(a[7].metaType(), QMetaType::fromType<int>());
    EXPECT_EQ(a[7].toInt(), -1);
    QVariantMap hints = hints_of(calls[0]);
    EXPECT_EQ(hints.value("desktop-entry").toString(), "hovrin");
    // The hint has to be a single byte; an int of the same value would be another D-Bus type.
    EXPECT_EQ(hints.value("urgency").metaType(), QMetaType::fromType<uchar>());
    EXPECT_EQ(hints.value("urgency").toUInt(), 1u);
    EXPECT_EQ(hints.value("category").toString(), "email.arrived");

    // The second of one key replaces the first.
    EXPECT_EQ(calls[1].args[1].toUInt(), *first_id);
    EXPECT_EQ(calls[1].args[5].toStringList(), (QStringList{"default", ""}));

    hints = hints_of(calls[2]);
    EXPECT_EQ(hints.value("urgency").toUInt(), 2u);
    EXPECT_EQ(hints.value("category").toString(), "email.bounced");
    // Zero means that the notification does not expire, while the -1 of the first call leaves the
    // time to the server.
    EXPECT_EQ(calls[2].args[7].toInt(), 0);
    EXPECT_EQ(calls[2].args[1].toUInt(), 0u);

    hints = hints_of(calls[3]);
    EXPECT_FALSE(hints.contains("category"));
    EXPECT_EQ(hints.value("urgency").toUInt(), 1u);
}

// A subject from a stranger is shown as written: escaped for a server that reads markup in the
// body, as it is for one that does not.
class NotifyPlainServerTest : public NotifyTest {
protected:
    // The list lacks "body-markup". The base SetUp is not called, as it would start a bus and a
    // service of its own.
    void SetUp() override { start(QStringLiteral("body actions")); }
};

TEST_F(NotifyTest, AStrangersTextIsEscapedForAServerThatReadsMarkup) {
    Notification n = mail("mail:1");
    n.title = "<b>Anna</b>";
    n.body = "<b></b>Chef & Co";
    ASSERT_TRUE(show(n).has_value());
    auto calls = recorded(QStringLiteral("Notify"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[3].toString(), "<b>Anna</b>") << "the summary is never markup";
    // The ampersand has to be escaped before the angle brackets, or "&lt;" would end up as
    // "&amp;lt;".
    EXPECT_EQ(calls[0].args[4].toString(), "&lt;b&gt;&lt;/b&gt;Chef &amp; Co");
}

TEST_F(NotifyPlainServerTest, AStrangersTextGoesAsItIsToAServerThatReadsNoMarkup) {
    Notification n = mail("mail:1");
    n.body = "<b></b>Chef & Co";
    ASSERT_TRUE(show(n).has_value());
    auto calls = recorded(QStringLiteral("Notify"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[4].toString(), "<b></b>Chef & Co");
}

TEST_F(NotifyTest, SignalsBecomeEventsOnlyForOurIdsAndActionKeys) {
    auto id = show(mail("mail:7"));
    ASSERT_TRUE(id.has_value());
    const uint ours = *id;
    // An id the service has not given out in this test.
    const uint foreign = ours + 100;

    // Dropped: a key of another form, an unknown id, a body of the wrong shape.
    emit_signal("ActionInvoked", "us", {ours, QStringLiteral("snooze")});
    emit_signal("ActionInvoked", "us", {foreign, QStringLiteral("default")});
    emit_signal("ActionInvoked", "ss", {QStringLiteral("1"), QStringLiteral("default")});
    // The prefix is right here, but the key is far too long to be accepted.
    emit_signal("ActionInvoked", "us", {ours, QStringLiteral("a:") + QString(5000, 'a')});
    emit_signal("NotificationClosed", "us", {ours, QStringLiteral("2")});
    // The first signal that counts. Signals of one sender arrive in order, so once its event is
    // there, the dropped ones before it have been dealt with.
    emit_signal("ActionInvoked", "us", {ours, QStringLiteral("a:s5")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return events_.size() >= 1; }, 5000));
    emit_signal("ActionInvoked", "us", {ours, QStringLiteral("default")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return events_.size() >= 2; }, 5000));
    // Reason 2 is a dismissal by the user. It has to come last, because closing ends the link
    // between id and key.
    emit_signal("NotificationClosed", "uu", {ours, 2u});
    ASSERT_TRUE(QTest::qWaitFor([&] { return events_.size() >= 3; }, 5000));
    // Gives a surplus event time to show up before the list is compared as a whole.
    QTest::qWait(100);
    EXPECT_EQ(events_.take(),
              (std::vector<NotifyEvent>{notify_event::Activated{"mail:7", "s5"},
                                        notify_event::Activated{"mail:7", std::nullopt},
                                        notify_event::Dismissed{"mail:7"}}));
}

TEST_F(NotifyTest, ClosedByCallOrExpiryFreesTheKeyWithoutAnEvent) {
    // Reason 1 is expiry and 3 a close by call.
    for (uint reason : {1u, 3u}) {
        auto id = show(mail("mail:9"));
        ASSERT_TRUE(id.has_value());
        emit_signal("NotificationClosed", "uu", {*id, reason});
        // No event is expected that could be waited for, so a fixed pause lets the signal take
        // effect.
        QTest::qWait(300);
        ASSERT_TRUE(show(mail("mail:9")).has_value());
        auto calls = recorded(QStringLiteral("Notify"));
        ASSERT_FALSE(calls.empty());
        // Zero shows that the key was forgotten; otherwise the old id would be sent for
        // replacement. The mock keeps the calls of both rounds, so the last one is the one just
        // made.
        EXPECT_EQ(calls.back().args[1].toUInt(), 0u) << "reason " << reason;
    }
    QTest::qWait(200);
    EXPECT_EQ(events_.size(), 0u);
}

TEST_F(NotifyTest, CloseSendsTheIdOfTheKeyAndNothingForAnUnknownKey) {
    auto id = show(mail("mail:3"));
    ASSERT_TRUE(id.has_value());
    // An unknown key counts as success, yet no call may reach the service.
    ASSERT_TRUE(close("never-shown").has_value());
    EXPECT_TRUE(recorded(QStringLiteral("CloseNotification")).empty());
    ASSERT_TRUE(close("mail:3").has_value());
    auto calls = recorded(QStringLiteral("CloseNotification"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0].toUInt(), *id);
}

TEST_F(NotifyTest, ProbeFindsTheServiceAndAServiceErrorIsFailed) {
    std::optional<Availability> probed;
    notifier_->probe([&](Availability a) { probed = a; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return probed.has_value(); }, 5000));
    EXPECT_TRUE(probed->has_value());

    // Replaces the mock's Notify. The signature "susssasa{sv}i" spells its eight arguments, and
    // the new body raises an error whose message, not its name, must come back in Failed.
    QDBusMessage added = mock_call(QStringLiteral("AddMethod"),
                                   {notify_interface, QStringLiteral("Notify"),
                                    QStringLiteral("susssasa{sv}i"), QStringLiteral("u"),
                                    QStringLiteral("raise dbus.exceptions.DBusException('voll', "
                                                   "name='org.example.Full')")});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage);
    auto result = show(mail("mail:1"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), NotifyError(notify_error::Failed{"voll"}));
}

TEST_F(NotifyTest, ASlowServiceDoesNotHoldTheMainThread) {
    // The new Notify sleeps for three seconds before it answers 41.
    QDBusMessage added =
        mock_call(QStringLiteral("AddMethod"),
                  {notify_interface, QStringLiteral("Notify"), QStringLiteral("susssasa{sv}i"),
                   QStringLiteral("u"), QStringLiteral("import time\ntime.sleep(3)\nret = 41")});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage);

    int ticks = 0;
    QTimer timer;
    timer.setInterval(16);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    std::optional<std::expected<std::uint32_t, NotifyError>> result;
    QElapsedTimer clock;
    clock.start();
    // Called directly and not through the fixture's show(), because the wait below has to sample
    // the tick count.
    notifier_->show(mail("mail:1"), [&](auto r) { result = r; });
    // While the reply is held the main loop keeps turning.
    int ticks_while_held = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Taken once, at the first check after 2.5 seconds, while the service still sleeps. At
            // 16 ms a tick, about 156 are possible; asking for more than 50 leaves room for a slow
            // machine. If no sample were taken, -1 would fail the test.
            if (clock.elapsed() >= 2500 && ticks_while_held < 0)
                ticks_while_held = ticks;
            return result.has_value();
        },
        10000));
    // Shows that the answer really was held back; otherwise the tick count would prove nothing.
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_GT(ticks_while_held, 50);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, 41u);
}

TEST(NotifyWithoutBus, EveryCallIsUnavailableAndNoThreadStarts) {
    ScopedEnv env;
    // All three go before the notifier is created, since a session bus can also be found through
    // the X display or a socket in the runtime directory.
    env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    env.set("DISPLAY", std::nullopt);
    env.set("XDG_RUNTIME_DIR", std::nullopt);
    Events events;
    auto notifier = Notifier::create(NotifierConfig{}, events.sink());

    std::optional<Availability> probed;
    std::optional<std::expected<std::uint32_t, NotifyError>> shown;
    std::optional<std::expected<void, NotifyError>> closed;
    notifier->probe([&](Availability a) { probed = a; });
    notifier->show(Notification{}, [&](auto r) { shown = r; });
    notifier->close("mail:1", [&](auto r) { closed = r; });
    // Even without a bus each callback has to be called, though it may come only once the event
    // loop turns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probed && shown && closed; }, 5000));
    EXPECT_EQ(*probed, Availability(std::unexpected(PlatformLimit::NoSessionBus)));
    const NotifyError no_bus = notify_error::Unavailable{PlatformLimit::NoSessionBus};
    EXPECT_EQ(*shown, (std::expected<std::uint32_t, NotifyError>(std::unexpected(no_bus))));
    EXPECT_EQ(*closed, (std::expected<void, NotifyError>(std::unexpected(no_bus))));

    // Linux lists each thread of the process here with its name in "comm". Names are cut to 15
    // bytes there, so a prefix is compared: rfind(..., 0) gives 0 only for a match at the start.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        EXPECT_NE(name.rfind("ostrel-notif", 0), 0u) << name;
    }
}

} // namespace
} // namespace ostrel_platform::notify
