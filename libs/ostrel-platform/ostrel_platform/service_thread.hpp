// The named thread that speaks D-Bus for the notifications and the tray item, so that no bus
// call waits on the main thread. Jobs run on it in the order given; their outcomes come back to
// the main thread and are dropped once the owner is gone.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QThread;

namespace ostrel_platform::service_thread {

// Time-out of every call the service thread makes.
inline constexpr int call_timeout_ms = 5000;

// The session bus address this environment names: DBUS_SESSION_BUS_ADDRESS, else the
// user's bus socket in XDG_RUNTIME_DIR, else X11 autolaunch when there is a display; nothing
// when there is no way to reach a session bus.
std::optional<QString> session_bus_address();

class ServiceThread {
public:
    // Made on the main thread (a QCoreApplication must exist); starts nothing.
    explicit ServiceThread(std::string name);
    // Asks the thread to run `last_job` and end; never waits for it.
    ~ServiceThread();
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    bool started() const { return thread_ != nullptr; }
    void start();
    // Runs `job` on the service thread after the jobs given before. Only after start().
    void run(std::function<void()> job);
    // From any thread: runs `fn` on the main thread, unless the owner is gone by then.
    void reply(std::function<void()> fn) const { mailbox_->post(std::move(fn)); }
    // Main thread: runs `fn` on the next turn of the main loop (an outcome known at once).
    void later(std::function<void()> fn) const;
    // The job the thread runs last, to free what lives on it.
    void set_last_job(std::function<void()> job) { last_job_ = std::move(job); }

    struct Mailbox {
        std::mutex mutex;
        QObject* main = nullptr; // null once the owner is gone
        void post(std::function<void()> fn);
    };

    // For jobs that outlive this object: `reply` through it.
    std::shared_ptr<Mailbox> mailbox() const { return mailbox_; }

private:
    std::string name_;
    std::shared_ptr<Mailbox> mailbox_;
    std::unique_ptr<QObject> main_context_;
    QThread* thread_ = nullptr;
    QObject* anchor_ = nullptr; // lives on the service thread
    std::function<void()> last_job_;
};

} // namespace ostrel_platform::service_thread
