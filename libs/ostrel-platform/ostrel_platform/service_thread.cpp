/*
 * Runs jobs on one named Qt thread and brings outcomes back to the main thread, both through
 * queued calls. Jobs are addressed to anchor_, which lives on the service thread, and outcomes to
 * main_context_, which the mailbox forgets when the owner goes. start must come before run,
 * because it creates the anchor.
 */
#include "ostrel_platform/service_thread.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <ostrel_core/thread_name.hpp>

namespace ostrel_platform::service_thread {
namespace {

std::optional<QString> env(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so the address lookup moves on to its next source.
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return QString::fromUtf8(value);
}

class NamedThread : public QThread {
public:
    explicit NamedThread(std::string name) : name_(std::move(name)) {}

protected:
    void run() override {
        ostrel_core::thread_name::set(name_);
        exec();
    }

private:
    std::string name_;
};

} // namespace

std::optional<QString> session_bus_address() {
    if (auto address = env("DBUS_SESSION_BUS_ADDRESS"))
        return address;
    if (auto runtime = env("XDG_RUNTIME_DIR")) {
        const QString socket = *runtime + QStringLiteral("/bus");
        if (QFileInfo(socket).exists())
            return QStringLiteral("unix:path=") + socket;
    }
    if (env("DISPLAY"))
        return QStringLiteral("autolaunch:");
    return std::nullopt;
}

void ServiceThread::Mailbox::post(std::function<void()> fn) {
    std::lock_guard lock(mutex);
    // Queued under the lock, so the destructor cannot destroy the target between the check and the
    // call.
    if (main != nullptr)
        QMetaObject::invokeMethod(main, std::move(fn), Qt::QueuedConnection);
}

ServiceThread::ServiceThread(std::string name)
    : name_(std::move(name)), mailbox_(std::make_shared<Mailbox>()),
      main_context_(std::make_unique<QObject>()) {
    mailbox_->main = main_context_.get();
}

ServiceThread::~ServiceThread() {
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->main = nullptr;
    }
    if (thread_ == nullptr)
        return;
    // Queued behind the earlier jobs, which therefore still run. The lambda owns what it needs,
    // since this object is gone by then.
    QMetaObject::invokeMethod(
        anchor_,
        [anchor = anchor_, job = std::move(last_job_)] {
            if (job)
                job();
            delete anchor;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
}

void ServiceThread::start() {
    if (thread_ != nullptr)
        return;
    thread_ = new NamedThread(name_);
    anchor_ = new QObject;
    // Queued calls run on the thread their receiver lives on; without the move, jobs would run on
    // the main thread.
    anchor_->moveToThread(thread_);
    // The thread object belongs to the main thread: it goes once the thread has ended.
    QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    thread_->start();
}

void ServiceThread::run(std::function<void()> job) {
    QMetaObject::invokeMethod(anchor_, std::move(job), Qt::QueuedConnection);
}

void ServiceThread::later(std::function<void()> fn) const {
    QTimer::singleShot(0, main_context_.get(), std::move(fn));
}

} // namespace ostrel_platform::service_thread
