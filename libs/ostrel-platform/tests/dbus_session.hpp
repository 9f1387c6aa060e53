// A private session bus for the D-Bus tests: a dbus-daemon of the test's own, the peers the
// test starts on it (the notification mock, the tray watcher), and a connection of the test to
// call them. The bus address goes into DBUS_SESSION_BUS_ADDRESS while the session lives.
#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel_platform::testing {

// One QCoreApplication for the test program: the D-Bus modules deliver on its event loop.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "ostrel-platform-test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
};

// Environment variables set for one scope and put back afterwards.
class ScopedEnv {
public:
    void set(const char* name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class DbusSession {
public:
    // Starts the daemon; false (with a gtest failure) when it does not come up.
    bool start() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                              QStringLiteral("--print-address=1")});
        daemon_.start();
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) {
            ADD_FAILURE() << "dbus-daemon did not start";
            return false;
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        env_.set("DBUS_SESSION_BUS_ADDRESS", address_.toStdString());
        static int counter = 0;
        name_ = QStringLiteral("test-bus-%1").arg(++counter);
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, name_));
        if (!bus_->isConnected()) {
            ADD_FAILURE() << "cannot connect to the test bus";
            return false;
        }
        return true;
    }

    // Starts a peer on the bus and waits until it owns `bus_name`.
    bool start_peer(const QString& program, const QStringList& args, const QString& bus_name) {
        auto& peer = peers_.emplace_back(std::make_unique<QProcess>());
        peer->setProgram(program);
        peer->setArguments(args);
        peer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer->start();
        if (!peer->waitForStarted(5000)) {
            ADD_FAILURE() << program.toStdString() << " did not start";
            return false;
        }
        if (!QTest::qWaitFor([&] { return bus_->interface()->isServiceRegistered(bus_name); },
                             10000)) {
            ADD_FAILURE() << bus_name.toStdString() << " did not appear on the bus";
            return false;
        }
        return true;
    }

    // Ends the daemon: every connection to it breaks.
    void stop_daemon() {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    ~DbusSession() {
        for (auto& peer : peers_) {
            peer->kill();
            peer->waitForFinished(5000);
        }
        if (bus_)
            QDBusConnection::disconnectFromBus(name_);
        stop_daemon();
    }

    QDBusConnection& bus() { return *bus_; }

private:
    QProcess daemon_;
    QString address_;
    QString name_;
    std::unique_ptr<QDBusConnection> bus_;
    std::vector<std::unique_ptr<QProcess>> peers_;
    ScopedEnv env_;
};

} // namespace ostrel_platform::testing
