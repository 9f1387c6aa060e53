// The theme chosen at start against a desktop portal on a private session bus: OSTREL_THEME
// when set, else the stored theme; following the desktop as long as the choice says so.
#include "../../../../libs/ostrel-platform/tests/dbus_session.hpp"

#include <QDBusVariant>
#include <QObject>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel/settings_follow/follow.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/appearance.hpp>

namespace {

using ostrel::shell::options::Settings;
using ostrel::shell::options::ThemeChoice;
using ui_kit::Appearance;
using Choice = ui_kit::ThemeMode::Choice;

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

// The portal's settings interface, answering the current colour scheme (1 prefers dark).
class Portal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 0;
public Q_SLOTS:
    QDBusVariant Read(const QString& name_space, const QString& key) {
        if (name_space != "org.freedesktop.appearance" || key != "color-scheme")
            return QDBusVariant(QVariant());
        // The value is wrapped twice, as a variant inside the reply's variant, while the signal
        // sent further down wraps it once. It has to be a uint, as D-Bus keeps the integer types
        // apart.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
    }
};

struct ThemeCase {
    const char* name;
    // No value leaves the variable unset, which is a different case from an empty string: unset
    // falls back to the stored theme, empty follows the desktop.
    std::optional<std::string> env;
    ThemeChoice stored;
    Choice expect_choice;
    // The effective theme while the desktop is light, and after it announced dark.
    Appearance expect_light_desktop;
    Appearance expect_dark_desktop;
};

// "Dark" with a capital is not read as the dark theme, or its light-desktop column would say Dark.
// In the fixed choices both columns hold the same theme, in the system ones they differ.
const ThemeCase kCases[] = {
    {"\"Dark\" follows the desktop and ignores the stored theme", "Dark", ThemeChoice::Dark,
     Choice::System, Appearance::Light, Appearance::Dark},
    {"an empty value follows the desktop", "", ThemeChoice::Light, Choice::System,
     Appearance::Light, Appearance::Dark},
    {"\"light\" wins over the stored theme and the desktop", "light", ThemeChoice::Dark,
     Choice::Light, Appearance::Light, Appearance::Light},
    {"unset: the stored dark stays dark", std::nullopt, ThemeChoice::Dark, Choice::Dark,
     Appearance::Dark, Appearance::Dark},
    {"unset: the stored system follows", std::nullopt, ThemeChoice::System, Choice::System,
     Appearance::Light, Appearance::Dark},
};

TEST(ThemeFollow, TheStartChoiceAndTheDesktopsColourScheme) {
    ostrel_platform::testing::DbusSession session;
    ASSERT_TRUE(session.start());
    Portal portal;
    ASSERT_TRUE(session.bus().registerObject(kPath, &portal, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(session.bus().registerService("org.freedesktop.portal.Desktop"));
    auto& app = ui_kit::App::current();
    auto& mode = app.theme_mode();

    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ostrel_platform::testing::ScopedEnv env;
        env.set("OSTREL_THEME", c.env);
        Settings settings;
        settings.general.theme = c.stored;
        EXPECT_EQ(ostrel::settings_follow::apply_initial_theme(app, settings), c.expect_choice);

        // The desktop starts dark and turns light, so each step is a change the kit hears.
        mode.update([](ui_kit::ThemeMode& m, auto& ctx) {
            m.system = Appearance::Light;
            ctx.notify();
        });
        // Set before the follower exists, so that its first query is answered with dark and the
        // wait below sees light turn into dark.
        portal.scheme = 1;
        // A connection of its own makes the follower reach the portal over the bus, as another
        // program would.
        auto client = QDBusConnection::connectToBus(
            QString::fromStdString(std::getenv("DBUS_SESSION_BUS_ADDRESS")), "client");
        auto follower = std::make_unique<ui_kit::widgets::DesktopAppearance>(client);
        // qWaitFor processes events while it waits; the portal lives on this same thread and could
        // not answer otherwise.
        ASSERT_TRUE(QTest::qWaitFor([&] { return mode.read().system == Appearance::Dark; }, 5000));
        auto announce = [&](uint scheme) {
            // The stored answer changes along with the signal, so a follower that asks again
            // instead of using the signal's value gets the same one.
            portal.scheme = scheme;
            auto changed = QDBusMessage::createSignal(kPath, kInterface, "SettingChanged");
            changed << QString("org.freedesktop.appearance") << QString("color-scheme")
                    << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
            ASSERT_TRUE(session.bus().send(changed));
        };
        announce(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return mode.read().system == Appearance::Light; }, 5000));
        EXPECT_EQ(mode.read().effective(), c.expect_light_desktop);
        announce(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return mode.read().system == Appearance::Dark; }, 5000));
        // system holds what the desktop says, effective what is shown: with the choice Light and a
        // dark desktop, the two differ.
        EXPECT_EQ(mode.read().effective(), c.expect_dark_desktop);

        // The follower goes before its connection, and dropping the name lets the next round open
        // a new one instead of getting the old one back.
        follower.reset();
        QDBusConnection::disconnectFromBus("client");
    }
}

} // namespace

#include "theme_follow_test.moc"
