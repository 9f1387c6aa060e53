#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/appearance.hpp>
#include <unistd.h>

extern char** environ;

namespace {

namespace w = ui_kit::widgets;
using ui_kit::Appearance;

// A private session bus for the test: dbus-daemon prints its address on a pipe.
class SessionBus {
public:
    SessionBus() {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        std::string fd = std::to_string(fds[1]);
        std::string print = "--print-address=" + fd;
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                        const_cast<char*>("--nofork"), print.data(), nullptr};
        if (posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, argv, environ) != 0) {
            pid_ = 0;
            return;
        }
        ::close(fds[1]);
        char buf[512];
        ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
        ::close(fds[0]);
        if (n > 0)
            address_ = QString::fromUtf8(buf, n).trimmed();
    }
    ~SessionBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const QString& address() const { return address_; }

private:
    pid_t pid_ = 0;
    QString address_;
};

// The portal's settings interface, answering one colour scheme.
class FakePortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 1;
public Q_SLOTS:
    QDBusVariant Read(const QString& name_space, const QString& key) {
        if (name_space != "org.freedesktop.appearance" || key != "color-scheme")
            return QDBusVariant(QVariant());
        // The answer is a variant holding a variant, as the portal sends it.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
    }
};

TEST(DesktopAppearance, PortalColourSchemeBecomesTheSystemAppearanceAndFollowsItsChanges) {
    SessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    auto portal_bus = QDBusConnection::connectToBus(bus.address(), "portal");
    ASSERT_TRUE(portal_bus.isConnected());
    FakePortal portal;
    ASSERT_TRUE(portal_bus.registerObject("/org/freedesktop/portal/desktop", &portal,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portal_bus.registerService("org.freedesktop.portal.Desktop"));

    auto& mode = ui_kit::App::current().theme_mode();
    ASSERT_EQ(mode.read().system, Appearance::Light);
    auto client = QDBusConnection::connectToBus(bus.address(), "client");
    w::DesktopAppearance follower(client);
    EXPECT_TRUE(QTest::qWaitFor([&] { return mode.read().system == Appearance::Dark; }, 5000));

    auto changed = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                              "org.freedesktop.portal.Settings", "SettingChanged");
    changed << QString("org.freedesktop.appearance") << QString("color-scheme")
            << QVariant::fromValue(QDBusVariant(QVariant::fromValue(2u)));
    ASSERT_TRUE(portal_bus.send(changed));
    EXPECT_TRUE(QTest::qWaitFor([&] { return mode.read().system == Appearance::Light; }, 5000));

    QDBusConnection::disconnectFromBus("client");
    QDBusConnection::disconnectFromBus("portal");
}

TEST(DesktopAppearance, ColourSchemeValues) {
    EXPECT_EQ(w::appearance_of_color_scheme(QVariant::fromValue(1u)), Appearance::Dark);
    EXPECT_EQ(w::appearance_of_color_scheme(QVariant::fromValue(0u)), Appearance::Light);
    EXPECT_EQ(w::appearance_of_color_scheme(QVariant::fromValue(2u)), Appearance::Light);
    EXPECT_EQ(w::appearance_of_color_scheme(QVariant("dark")), std::nullopt);
    EXPECT_EQ(
        w::appearance_of_color_scheme(QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)))),
        Appearance::Dark);
}

} // namespace

#include "appearance_test.moc"
