/*
 * Sends desktop notifications over D-Bus from a thread of its own and turns the service's signals
 * back into events. NotifierImpl takes the calls on the main thread and queues each as a job on
 * NotifyState, which holds the connection and the id maps; the result returns through the thread's
 * mailbox. The first call that finds a bus address starts the thread and hands the state over
 * before its own job is queued. Signals skip the mailbox and reach the sink directly on the
 * service thread.
 */
#include "ostrel_platform/notify.hpp"

#include "ostrel_platform/service_thread.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <map>

namespace ostrel_platform::notify {
namespace {

using service_thread::ServiceThread;

const QString service_name = QStringLiteral("org.freedesktop.Notifications");
const QString object_path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface_name = QStringLiteral("org.freedesktop.Notifications");

// An action key longer than any we send is not ours.
constexpr qsizetype max_action_key = 1024;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Falls back to the D-Bus error name, so the text is empty only if the reply has neither.
std::string error_text(const QDBusMessage& reply) {
    QString text = reply.errorMessage();
    if (text.isEmpty())
        text = reply.errorName();
    return text.toStdString();
}

// Lives on the thread "ostrel-notifications": the connection, the signal subscription and the
// two maps are touched only there, so they need no lock.
class NotifyState : public QObject {
    Q_OBJECT

public:
    NotifyState(NotifierConfig config, EventSink sink, QString connection_name)
        : config_(std::move(config)), sink_(std::move(sink)),
          connection_name_(std::move(connection_name)) {}

    // Returns the open connection or makes it on first use. connection_ is set only after both
    // subscriptions have succeeded, so after a failure the next call starts again from the address
    // lookup.
    std::expected<QDBusConnection, NotifyError> service() {
        if (connection_)
            return *connection_;
        auto address = service_thread::session_bus_address();
        if (!address)
            return std::unexpected(notify_error::Unavailable{PlatformLimit::NoSessionBus});
        QDBusConnection connection = QDBusConnection::connectToBus(*address, connection_name_);
        if (!connection.isConnected()) {
            // Qt keeps a failed connection registered under its name; without this a retry would
            // get the dead one back.
            QDBusConnection::disconnectFromBus(connection_name_);
            return std::unexpected(notify_error::Unavailable{PlatformLimit::NoSessionBus});
        }
        for (const char* name : {"ActionInvoked", "NotificationClosed"}) {
            // The slot takes the raw message, so the argument types are checked in on_signal and
            // not by the subscription.
            if (!connection.connect(service_name, object_path, interface_name,
                                    QString::fromLatin1(name), this,
                                    SLOT(on_signal(QDBusMessage)))) {
                std::string text = error_text(QDBusMessage::createError(connection.lastError()));
                QDBusConnection::disconnectFromBus(connection_name_);
                return std::unexpected(notify_error::Failed{
                    text.empty() ? "Signale des Benachrichtigungsdienstes nicht abonniert" : text});
            }
        }
        connection_ = connection;
        body_markup_ = reads_body_markup(connection);
        return connection;
    }

    // A server that reads markup in bodies would take a stranger's "<b>" for markup and drop
    // what stands in tags; one that does not shows the text as it is.
    static bool reads_body_markup(QDBusConnection& connection) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service_name, object_path, interface_name, QStringLiteral("GetCapabilities"));
        QDBusMessage reply = connection.call(call, QDBus::Block, service_thread::call_timeout_ms);
        // No usable answer counts as no markup support, and bodies then go out unchanged.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        return reply.arguments().at(0).toStringList().contains(QStringLiteral("body-markup"));
    }

    // Sends the notification and records the id the service gave it. Both maps change only after a
    // good reply, so a failed call leaves the earlier notification under this key known and
    // replaceable.
    std::expected<std::uint32_t, NotifyError> show(const Notification& n) {
        auto connection = service();
        if (!connection)
            return std::unexpected(connection.error());
        // 0 asks the service for a new notification; a known key passes its old id instead.
        std::uint32_t replaces = 0;
        if (auto it = ids_.find(n.key); it != ids_.end())
            replaces = it->second;

        // Every urgency from 1 up is critical: level 2 with time-out 0, which means it does not
        // expire. The rest get level 1 and -1, which leaves the time-out to the server.
        const bool critical = n.urgency >= 1;
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"), q(config_.desktop_entry));
        // A uchar travels as a D-Bus byte, the type the notification specification sets for
        // urgency; a plain int would not.
        hints.insert(QStringLiteral("urgency"),
                     QVariant::fromValue(static_cast<uchar>(critical ? 2 : 1)));
        if (n.kind == 0)
            hints.insert(QStringLiteral("category"), QStringLiteral("email.arrived"));
        else if (n.kind == 2)
            hints.insert(QStringLiteral("category"), QStringLiteral("email.bounced"));

        // Keys and labels alternate in one flat list. "default" stands for a click on the
        // notification itself; the prefix keeps our ids apart from it, so an action with the id
        // "default" is sent as "a:default".
        QStringList actions{QStringLiteral("default"), QString()};
        for (const auto& [id, label] : n.actions) {
            actions << QStringLiteral("a:") + q(id);
            actions << q(label);
        }
        const QString icon = q(config_.icon_path.value_or(config_.desktop_entry));

        QDBusMessage call = QDBusMessage::createMethodCall(
            service_name, object_path, interface_name, QStringLiteral("Notify"));
        // The arguments must form the signature susssasa{sv}i, hence the casts to uint and int.
        // Only the body is escaped, because the specification allows markup there and not in the
        // title: "<b>" becomes "&lt;b&gt;".
        call << q(config_.application_name) << static_cast<uint>(replaces) << icon << q(n.title)
             << (body_markup_ ? q(n.body).toHtmlEscaped() : q(n.body)) << actions << hints
             << static_cast<int>(critical ? 0 : -1);
        QDBusMessage reply = connection->call(call, QDBus::Block, service_thread::call_timeout_ms);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::unexpected(notify_error::Failed{error_text(reply)});
        // Checked before the id is read, so that at(0) has an argument to return.
        if (reply.signature() != QStringLiteral("u"))
            return std::unexpected(
                notify_error::Failed{"unerwartete Antwort des Benachrichtigungsdienstes"});
        const std::uint32_t id = reply.arguments().at(0).toUInt();

        auto [it, inserted] = ids_.try_emplace(n.key, id);
        // The service may answer a replacement with a new id. If 7 became 9, keys_ drops 7, so a
        // late close signal for 7 finds nothing and cannot report the newer notification as
        // dismissed.
        if (!inserted && it->second != id) {
            keys_.erase(it->second);
            it->second = id;
        }
        keys_[id] = n.key;
        return id;
    }

    // An unknown key counts as closed already and succeeds without touching the bus. The maps stay
    // unchanged here; the NotificationClosed signal clears them in on_signal.
    std::expected<void, NotifyError> close(const std::string& key) {
        auto it = ids_.find(key);
        if (it == ids_.end())
            return {};
        const std::uint32_t id = it->second;
        auto connection = service();
        if (!connection)
            return std::unexpected(connection.error());
        QDBusMessage call = QDBusMessage::createMethodCall(
            service_name, object_path, interface_name, QStringLiteral("CloseNotification"));
        call << static_cast<uint>(id);
        QDBusMessage reply = connection->call(call, QDBus::Block, service_thread::call_timeout_ms);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::unexpected(notify_error::Failed{error_text(reply)});
        return {};
    }

    void shut_down() {
        if (connection_) {
            // Qt closes a connection only when no copy of it is left, so ours goes before the name
            // is removed.
            connection_.reset();
            QDBusConnection::disconnectFromBus(connection_name_);
        }
    }

public Q_SLOTS:
    // The service's signals are outside input: anything of another shape is dropped.
    void on_signal(const QDBusMessage& message) {
        if (message.interface() != interface_name)
            return;
        const QList<QVariant> args = message.arguments();
        if (message.member() == QStringLiteral("NotificationClosed")) {
            // The signature also guarantees the two arguments read below.
            if (message.signature() != QStringLiteral("uu"))
                return;
            const std::uint32_t id = args.at(0).toUInt();
            const std::uint32_t reason = args.at(1).toUInt();
            auto it = keys_.find(id);
            // An id we did not record may belong to another program's notification.
            if (it == keys_.end())
                return;
            // The key is moved out first, since the erase destroys the entry and the event still
            // needs it.
            std::string key = std::move(it->second);
            keys_.erase(it);
            if (auto k = ids_.find(key); k != ids_.end() && k->second == id)
                ids_.erase(k);
            // Reason 2 is a dismissal by the user. Expiry (1) and a close by call (3) clear the
            // maps as well but send no event.
            if (reason == 2)
                deliver(notify_event::Dismissed{std::move(key)});
        } else if (message.member() == QStringLiteral("ActionInvoked")) {
            if (message.signature() != QStringLiteral("us"))
                return;
            const std::uint32_t id = args.at(0).toUInt();
            const QString action_key = args.at(1).toString();
            if (action_key.size() > max_action_key)
                return;
            std::optional<std::string> action;
            // "default" gives an Activated without an action and "a:reply" one with the action
            // "reply"; other keys are dropped.
            if (action_key == QStringLiteral("default"))
                action = std::nullopt;
            else if (action_key.startsWith(QStringLiteral("a:")))
                action = action_key.mid(2).toStdString();
            else
                return;
            auto it = keys_.find(id);
            if (it == keys_.end())
                return;
            // The key is copied, not moved: the entry must last until the close signal, which
            // still needs it.
            deliver(notify_event::Activated{it->second, std::move(action)});
        }
    }

private:
    // Runs the sink on the service thread, so a slow sink holds up the queued jobs. Both the
    // pointer and the function behind it may be empty.
    void deliver(const NotifyEvent& event) const {
        if (sink_ && *sink_)
            (*sink_)(event);
    }

    NotifierConfig config_;
    EventSink sink_;
    QString connection_name_;
    std::optional<QDBusConnection> connection_;
    bool body_markup_ = false;
    // Maps a key to its latest id, with keys_ as the way back for signals; a change of id must
    // update both.
    std::map<std::string, std::uint32_t> ids_;
    std::map<std::uint32_t, std::string> keys_;
};

// Qt looks connections up by name across the process. Two notifiers with one name would share a
// connection, and shutting one down would affect the other.
QString next_connection_name() {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("ostrel-notifications-%1").arg(++counter);
}

// The main-thread side. It may touch the state directly only until the thread starts; after that
// the state is used and freed by jobs.
class NotifierImpl final : public DesktopNotifier {
public:
    NotifierImpl(NotifierConfig config, EventSink sink)
        : thread_("ostrel-notifications"),
          state_(new NotifyState(std::move(config), std::move(sink), next_connection_name())) {}

    ~NotifierImpl() override {
        // thread_ is destroyed after this body, so started() still tells who has to free the
        // state.
        if (!thread_.started())
            delete state_;
        // Otherwise the thread frees the state after the calls still queued.
    }

    void probe(ProbeDone done) override {
        dispatch(std::move(done), [](NotifyState& state) -> Availability {
            auto connection = state.service();
            if (connection)
                return {};
            if (auto* unavailable = std::get_if<notify_error::Unavailable>(&connection.error()))
                return std::unexpected(unavailable->limit);
            // Availability has no room for a text, so a Failed is reported as a missing session
            // bus.
            return std::unexpected(PlatformLimit::NoSessionBus);
        });
    }

    void show(Notification notification, ShowDone done) override {
        dispatch(std::move(done),
                 [n = std::move(notification)](NotifyState& state) { return state.show(n); });
    }

    void close(std::string key, CloseDone done) override {
        dispatch(std::move(done),
                 [key = std::move(key)](NotifyState& state) { return state.close(key); });
    }

private:
    // Without any session bus the answer is known at once and no thread starts.
    template <typename Done, typename Job> void dispatch(Done done, Job job) {
        using Result = std::invoke_result_t<Job, NotifyState&>;
        // Until the thread runs, each call looks for an address again, so a bus that turns up
        // later is still found.
        if (!thread_.started()) {
            if (!service_thread::session_bus_address()) {
                Result result = unavailable<Result>();
                thread_.later([done = std::move(done), result] {
                    if (done)
                        done(result);
                });
                return;
            }
            // Qt lets an object be moved only from its current thread, except that one without a
            // thread can be taken by any. So the state is released here and the service thread
            // takes it in its first job.
            state_->moveToThread(nullptr);
            thread_.start();
            hand_state_to_thread();
        }
        // Captures the mailbox and the state but not this, because the job may run after the
        // notifier is gone; the mailbox then drops the outcome.
        thread_.run([mailbox = thread_.mailbox(), state = state_, done = std::move(done),
                     job = std::move(job)]() mutable {
            Result result = job(*state);
            mailbox->post([done = std::move(done), result] {
                if (done)
                    done(result);
            });
        });
    }

    // The probe reports the bare limit, while show and close wrap it in a NotifyError.
    template <typename Result> static Result unavailable() {
        if constexpr (std::is_same_v<Result, Availability>)
            return std::unexpected(PlatformLimit::NoSessionBus);
        else
            return std::unexpected(notify_error::Unavailable{PlatformLimit::NoSessionBus});
    }

    void hand_state_to_thread();

    ServiceThread thread_;
    NotifyState* state_;
};

void NotifierImpl::hand_state_to_thread() {
    NotifyState* state = state_;
    thread_.run([state] { state->moveToThread(QThread::currentThread()); });
    // Only stored here; the ServiceThread destructor queues it behind the remaining jobs, so none
    // of them meets a deleted state.
    thread_.set_last_job([state] {
        state->shut_down();
        delete state;
    });
}

} // namespace

std::unique_ptr<DesktopNotifier> Notifier::create(NotifierConfig config, EventSink sink) {
    return std::make_unique<NotifierImpl>(std::move(config), std::move(sink));
}

} // namespace ostrel_platform::notify

#include "notify.moc"
