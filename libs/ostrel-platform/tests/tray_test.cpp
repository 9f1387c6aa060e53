/*
 * Checks the tray icon's pixels, menu entries and error texts directly, then drives a running tray
 * item over D-Bus the way a desktop panel would. The fixture starts a session bus and a
 * StatusNotifier watcher; a test that wants a tray must call `register_host` before `spawn`, since
 * the watcher alone does not count as a tray host. It then stores the result of `registered_item`
 * in `item_`, which `call_item`, `property` and `pixmaps` all use as their target. Clicks come
 * back through the sink of `Commands`, and answers that arrive later are awaited with qWaitFor,
 * which keeps the Qt event loop running.
 */
#include "dbus_session.hpp"

#include <QDBusArgument>
#include <QDBusVariant>
#include <mutex>
#include <ostrel_platform/tray.hpp>

namespace ostrel_platform::tray {
namespace {

using ostrel_platform::testing::DbusSession;
using ostrel_platform::testing::ScopedEnv;

// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const ::testing::Environment* const qt_env =
    ::testing::AddGlobalTestEnvironment(new ostrel_platform::testing::QtEnvironment);

// Colours are 0xAARRGGBB: 0xFF0F6CBD is opaque with red 0F, green 6C and blue BD. A fully
// transparent pixel is compared with plain 0.
constexpr std::uint32_t blue = 0xFF0F6CBD;
constexpr std::uint32_t red = 0xFFD13438;
constexpr std::uint32_t white = 0xFFFFFFFF;

// Pixels are stored row by row: row 5, column 18 of a 24-pixel icon is index 5 * 24 + 18 = 138.
// The checked `at` throws if the image is smaller than `size` says.
std::uint32_t at(const std::vector<std::uint32_t>& pixels, int size, int row, int column) {
    return pixels.at(static_cast<std::size_t>(row * size + column));
}

TEST(EnvelopeIcon, CornersBorderFaceAndBadge) {
    const auto plain = envelope_icon(24, false);
    // Fatal on purpose, since the lookups below rely on this size.
    ASSERT_EQ(plain.size(), 24u * 24u);
    EXPECT_EQ(at(plain, 24, 0, 0), 0u);
    EXPECT_EQ(at(plain, 24, 0, 12), blue);
    EXPECT_EQ(at(plain, 24, 23, 23), 0u);
    // The middle rows: a white face with the blue V of the flap, blue at the edge.
    bool white_seen = false;
    // The flap lines cross this row too, so one white pixel among columns 5 to 18 is enough.
    for (int column = 5; column < 19; ++column)
        white_seen = white_seen || at(plain, 24, 10, column) == white;
    EXPECT_TRUE(white_seen);
    EXPECT_EQ(at(plain, 24, 12, 12), blue);  // (0.52, 0.52): the V's point
    EXPECT_EQ(at(plain, 24, 15, 12), white); // below the point
    EXPECT_EQ(at(plain, 24, 8, 6), blue);    // on the left flap line
    EXPECT_EQ(at(plain, 24, 8, 12), white);  // between the flap lines
    EXPECT_EQ(at(plain, 24, 5, 18), blue);   // where the badge would be
    EXPECT_EQ(at(plain, 24, 12, 1), blue);   // the border, outside the face

    const auto unread = envelope_icon(24, true);
    // The pixel's centre is (18.5 / 24, 5.5 / 24) = (0.771, 0.229), about 0.015 from the badge's
    // centre at (0.76, 0.24), well inside the dot. The plain icon is blue at the same place.
    EXPECT_EQ(at(unread, 24, 5, 18), red);
    // Every pixel between 0.2 and 0.26 from the badge's centre is the transparent ring.
    int ring = 0;
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j) {
            // Half a pixel is added because distances are measured from pixel centres, in
            // fractions of the icon's side.
            const float y = (static_cast<float>(i) + 0.5f) / 24.0f;
            const float x = (static_cast<float>(j) + 0.5f) / 24.0f;
            const float d = std::hypot(x - 0.76f, y - 0.24f);
            // In pixels of this size the ring runs from 4.8 to 6.24. Row 5, column 12 lies in it:
            // its distance is about 0.239.
            if (d > 0.2f && d <= 0.26f) {
                ++ring;
                EXPECT_EQ(at(unread, 24, i, j), 0u) << i << "," << j;
            }
        }
    // Guards against a loop that checked nothing; the band has an area of about 50 pixels, a
    // little of it beyond the icon's edge.
    EXPECT_GT(ring, 10);
    // The badge leaves the rest of the border alone: this pixel is about 0.32 from its centre,
    // beyond the ring.
    EXPECT_EQ(at(unread, 24, 0, 12), blue);

    // Size 0 still gives one pixel, never an empty image.
    EXPECT_EQ(envelope_icon(0, false).size(), 1u);
    EXPECT_EQ(envelope_icon(1, true).size(), 1u);
}

TEST(TrayMenu, OpenNewEmailSeparatorQuit) {
    TrayModel model{"velkMail", "Öffnen", "Neue E-Mail", "Beenden", nullptr};
    // The separator takes an id of its own, so Quit is 4 and not 3. The D-Bus test below clicks
    // entries by these same ids. Having no command, the separator carries nullopt.
    EXPECT_EQ(menu(model), (std::vector<MenuEntry>{
                               {1, false, "Öffnen", "mail-message", TrayCommand::Open},
                               {2, false, "Neue E-Mail", "mail-message-new", TrayCommand::Compose},
                               {3, true, "", "", std::nullopt},
                               {4, false, "Beenden", "application-exit", TrayCommand::Quit},
                           }));
}

TEST(TrayError, DisplayTexts) {
    EXPECT_EQ(TrayError{tray_error::Unavailable{PlatformLimit::NoTrayHost}}.fmt(),
              "Symbol im Infobereich nicht verfügbar: kein Infobereich (StatusNotifier) in "
              "dieser Sitzung");
    EXPECT_EQ(TrayError{tray_error::Unavailable{PlatformLimit::NoSessionBus}}.fmt(),
              "Symbol im Infobereich nicht verfügbar: kein D-Bus-Sitzungsbus, also kein "
              "Benachrichtigungsdienst");
    // A failure's own text follows the prefix unchanged. This is the message `update` must give
    // once the service has ended.
    EXPECT_EQ(TrayError{tray_error::Failed{"Der Dienst des Symbols ist beendet"}}.fmt(),
              "Symbol im Infobereich: Der Dienst des Symbols ist beendet");
}

// Records the commands the tray sends. The mutex allows the sink to be called on a different
// thread from the one that reads the list.
class Commands {
public:
    TraySink sink() {
        // The function holds a plain pointer to this object, so the object must outlive every call
        // through the sink.
        return std::make_shared<const std::function<void(TrayCommand)>>([this](TrayCommand c) {
            std::lock_guard lock(mutex_);
            commands_.push_back(c);
        });
    }
    std::vector<TrayCommand> take() {
        std::lock_guard lock(mutex_);
        // Leaves an empty list behind, so a later call returns only commands that arrived since.
        return std::exchange(commands_, {});
    }
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return commands_.size();
    }

private:
    std::mutex mutex_;
    std::vector<TrayCommand> commands_;
};

// One decoded menu node with the wire layout (ia{sv}av): id, properties, then children.
struct MenuNodeRead {
    int id = 0;
    QVariantMap properties;
    std::vector<MenuNodeRead> children;
};

// Reads a node depth first. The calls must follow the order of the wire layout, because each one
// advances the argument's read position even though the reference is const.
MenuNodeRead read_node(const QDBusArgument& arg) {
    MenuNodeRead node;
    arg.beginStructure();
    arg >> node.id >> node.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        // D-Bus signatures can't be recursive, so each child travels inside a variant. Qt hands
        // its structure over still undecoded, as another QDBusArgument, and the same function can
        // read it.
        node.children.push_back(read_node(child.variant().value<QDBusArgument>()));
    }
    arg.endArray();
    arg.endStructure();
    return node;
}

// One image of the IconPixmap property, with the wire layout (iiay).
struct PixmapRead {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};

// Each test gets a new session with a watcher but no host. Registering the host is left to the
// test, so that its absence can be tested as well.
class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its bus or watcher.
        ASSERT_TRUE(session_.start());
        ASSERT_TRUE(session_.start_peer(QStringLiteral("status-notifier-watcher"), {},
                                        QStringLiteral("org.kde.StatusNotifierWatcher")));
    }

    // Claims a host name on the bus and announces it to the watcher, which is what lets `spawn`
    // succeed.
    void register_host() {
        const QString host = QStringLiteral("org.kde.StatusNotifierHost-test");
        ASSERT_TRUE(session_.bus().registerService(host));
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                           QStringLiteral("/StatusNotifierWatcher"),
                                           QStringLiteral("org.kde.StatusNotifierWatcher"),
                                           QStringLiteral("RegisterStatusNotifierHost"));
        call << host;
        // The watcher takes its name a moment before it serves its methods.
        QDBusMessage reply;
        // An error reply counts as "not yet" and the call is repeated. `reply` lives outside the
        // lambda so that the last error can be printed if the wait runs out.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                reply = session_.bus().call(call, QDBus::Block, 5000);
                return reply.type() == QDBusMessage::ReplyMessage;
            },
            5000))
            << reply.errorName().toStdString() << ": " << reply.errorMessage().toStdString();
    }

    // Turns the callback of `spawn_tray` into a return value. The outer optional separates "no
    // answer yet" from an answer that is itself an error.
    std::expected<TrayHandle, TrayError> spawn(std::string title = "velkMail") {
        std::optional<std::expected<TrayHandle, TrayError>> result;
        spawn_tray(
            TrayModel{std::move(title), "Öffnen", "Neue E-Mail", "Beenden", commands_.sink()},
            [&](std::expected<TrayHandle, TrayError> r) { result.emplace(std::move(r)); });
        // A sleeping wait would not do: qWaitFor processes Qt events while it polls, so a callback
        // delivered through the event loop can arrive.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
        if (!result)
            return std::unexpected(TrayError{tray_error::Failed{"no answer"}});
        return std::move(*result);
    }

    // The item as the watcher lists it: its bus name and object path.
    std::pair<QString, QString> registered_item() {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierWatcher"),
            QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.kde.StatusNotifierWatcher")
             << QStringLiteral("RegisteredStatusNotifierItems");
        QDBusMessage reply = session_.bus().call(call, QDBus::Block, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
        // Properties.Get wraps its value in a variant, hence the two steps of unwrapping. An error
        // reply ends up as an empty list here instead of crashing.
        const QStringList items =
            reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
        EXPECT_EQ(items.size(), 1) << items.join(' ').toStdString();
        if (items.isEmpty())
            return {};
        const QString entry = items.first();
        // Splits the entry at its first slash: ":1.7/StatusNotifierItem" gives ":1.7" and
        // "/StatusNotifierItem". An entry without a slash is a bus name alone and gets the
        // standard object path.
        const qsizetype slash = entry.indexOf('/');
        if (slash < 0)
            return {entry, QStringLiteral("/StatusNotifierItem")};
        return {entry.left(slash), entry.mid(slash)};
    }

    // Sends a blocking call to the item's bus name; `item_` must be filled first. An empty `path`
    // means the item's own object, while menu calls pass the menu's path. Errors come back as
    // ordinary messages, so tests can expect a refusal.
    QDBusMessage call_item(const QString& path, const QString& interface, const QString& method,
                           const QVariantList& args) {
        auto [service, item_path] = item_;
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path.isEmpty() ? item_path : path, interface, method);
        call.setArguments(args);
        return session_.bus().call(call, QDBus::Block, 5000);
    }

    // Reads a property of the item afresh on each call, so it can be polled. A failed read marks
    // the test as failed and gives an invalid QVariant.
    QVariant property(const QString& name) {
        QDBusMessage reply =
            call_item({}, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                      {QStringLiteral("org.kde.StatusNotifierItem"), name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // Decodes the array of images; the field order is fixed by the layout (iiay).
    std::vector<PixmapRead> pixmaps() {
        std::vector<PixmapRead> list;
        const QDBusArgument arg = property(QStringLiteral("IconPixmap")).value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            PixmapRead p;
            arg.beginStructure();
            arg >> p.width >> p.height >> p.bytes;
            arg.endStructure();
            list.push_back(p);
        }
        arg.endArray();
        return list;
    }

    // The four bytes of a pixel of the 24-pixel image, alpha first.
    static std::uint32_t pixel24(const PixmapRead& p, int row, int column) {
        // Four bytes per pixel: row 5, column 18 starts at byte (5 * 24 + 18) * 4 = 552.
        const auto* b =
            reinterpret_cast<const unsigned char*>(p.bytes.constData()) + (row * 24 + column) * 4;
        // Assembled with shifts, so the result does not depend on the host's byte order: FF 0F 6C
        // BD gives 0xFF0F6CBD, which is `blue`.
        return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
               (std::uint32_t{b[2]} << 8) | b[3];
    }

    DbusSession session_;
    Commands commands_;
    // Bus name and object path of the item under test; empty until the test assigns it.
    std::pair<QString, QString> item_;
};

TEST_F(TrayTest, TheWatcherListsTheItemWithItsIdTitleAndIcons) {
    register_host();
    auto handle = spawn();
    ASSERT_TRUE(handle.has_value()) << handle.error().fmt();
    item_ = registered_item();
    ASSERT_FALSE(item_.first.isEmpty());

    EXPECT_EQ(property(QStringLiteral("Id")).toString(), "velkMail");
    EXPECT_EQ(property(QStringLiteral("Title")).toString(), "velkMail");
    EXPECT_EQ(property(QStringLiteral("Menu")).value<QDBusObjectPath>().path(), "/MenuBar");
    auto icons = pixmaps();
    // Two sizes are published, 24 first. Pixels are checked only on that one, because `pixel24`
    // assumes rows of 24.
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0].width, 24);
    EXPECT_EQ(icons[0].height, 24);
    EXPECT_EQ(icons[0].bytes.size(), 24 * 24 * 4);
    EXPECT_EQ(icons[1].width, 48);
    EXPECT_EQ(icons[1].bytes.size(), 48 * 48 * 4);
    EXPECT_EQ(pixel24(icons[0], 0, 0), 0u);
    EXPECT_EQ(pixel24(icons[0], 0, 12), blue);
    EXPECT_EQ(pixel24(icons[0], 5, 18), blue);
    EXPECT_EQ(pixel24(icons[0], 5, 12), blue);
    EXPECT_EQ(pixel24(icons[0], 12, 12), blue);
    EXPECT_EQ(pixel24(icons[0], 15, 12), white);

    ASSERT_TRUE(handle->update(3, "velkMail: 3 ungelesen").has_value());
    // The title shows when the update has become visible on the bus; the icons are read again only
    // after that, since the earlier list is a decoded copy.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return property(QStringLiteral("Title")).toString() == "velkMail: 3 ungelesen"; },
        5000));
    icons = pixmaps();
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(pixel24(icons[0], 5, 18), red);
    // Blue before the update and transparent now, so the ring really cuts into the envelope.
    EXPECT_EQ(pixel24(icons[0], 5, 12), 0u); // the ring around the dot

    // A count of 0 takes the badge away again, and the pixel under it is blue once more.
    ASSERT_TRUE(handle->update(0, "velkMail").has_value());
    EXPECT_EQ(property(QStringLiteral("Title")).toString(), "velkMail");
    EXPECT_EQ(pixel24(pixmaps()[0], 5, 18), blue);
}

TEST_F(TrayTest, TheMenuListsItsEntriesAndClicksSendTheirCommands) {
    register_host();
    auto handle = spawn();
    ASSERT_TRUE(handle.has_value()) << handle.error().fmt();
    item_ = registered_item();
    const QString menu = property(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    const QString dbusmenu = QStringLiteral("com.canonical.dbusmenu");

    // Asks for the root (0), all levels below it (-1) and, with an empty name list, all
    // properties.
    QDBusMessage layout =
        call_item(menu, dbusmenu, QStringLiteral("GetLayout"), {0, -1, QStringList{}});
    ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
    // Argument 0 is the layout's revision and argument 1 the root node. The signature is checked
    // first because `read_node` decodes blindly by that shape.
    ASSERT_EQ(layout.signature(), "u(ia{sv}av)");
    MenuNodeRead root = read_node(layout.arguments().at(1).value<QDBusArgument>());
    EXPECT_EQ(root.id, 0);
    // Fatal, because the loop below indexes four children.
    ASSERT_EQ(root.children.size(), 4u);
    const std::vector<std::pair<QString, QString>> expected = {
        {QString::fromUtf8("Öffnen"), "mail-message"},
        {"Neue E-Mail", "mail-message-new"},
        {"", ""},
        {"Beenden", "application-exit"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& props = root.children[i].properties;
        EXPECT_EQ(root.children[i].id, static_cast<int>(i + 1));
        EXPECT_EQ(props.value("label").toString(), expected[i].first) << i;
        EXPECT_EQ(props.value("icon-name").toString(), expected[i].second) << i;
        // Ordinary entries have no "type" or an empty one; a missing key also reads as an empty
        // string.
        EXPECT_EQ(props.value("type").toString(), i == 2 ? "separator" : "") << i;
        EXPECT_TRUE(props.value("enabled").toBool());
        EXPECT_TRUE(props.value("visible").toBool());
        EXPECT_FALSE(props.contains("shortcut"));
        EXPECT_FALSE(props.contains("icon-data"));
    }

    // Input of the wrong shape or size is refused and sends nothing.
    EXPECT_EQ(call_item(menu, dbusmenu, QStringLiteral("GetLayout"), {QStringLiteral("0")}).type(),
              QDBusMessage::ErrorMessage);
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many << QStringLiteral("label");
    EXPECT_EQ(call_item(menu, dbusmenu, QStringLiteral("GetLayout"), {0, -1, many}).type(),
              QDBusMessage::ErrorMessage);
    // The third argument of Event has to be a variant, so even an empty value is wrapped.
    const QVariant no_data = QVariant::fromValue(QDBusVariant(QString()));
    // A click on Open, but with a bare string in place of the variant. Had it been carried out, an
    // extra Open would head the list of commands checked at the end.
    EXPECT_EQ(call_item(menu, dbusmenu, QStringLiteral("Event"),
                        {1, QStringLiteral("clicked"), QStringLiteral("x"), 0u})
                  .type(),
              QDBusMessage::ErrorMessage);
    // A valid call with an event other than a click gets a normal reply but sends no command.
    ASSERT_EQ(call_item(menu, dbusmenu, QStringLiteral("Event"),
                        {1, QStringLiteral("hovered"), no_data, 0u})
                  .type(),
              QDBusMessage::ReplyMessage);
    // Id 3 is the separator: the click is accepted and sends nothing.
    ASSERT_EQ(call_item(menu, dbusmenu, QStringLiteral("Event"),
                        {3, QStringLiteral("clicked"), no_data, 0u})
                  .type(),
              QDBusMessage::ReplyMessage);

    for (int id : {1, 2, 4})
        ASSERT_EQ(call_item(menu, dbusmenu, QStringLiteral("Event"),
                            {id, QStringLiteral("clicked"), no_data, 0u})
                      .type(),
                  QDBusMessage::ReplyMessage);
    const QString sni = QStringLiteral("org.kde.StatusNotifierItem");
    // Both activations are answered, yet the list below allows just one Open from the two
    // together.
    ASSERT_EQ(call_item({}, sni, QStringLiteral("SecondaryActivate"), {0, 0}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_EQ(call_item({}, sni, QStringLiteral("Activate"), {0, 0}).type(),
              QDBusMessage::ReplyMessage);
    // Waits for at least four, so a surplus command ends the wait too and then fails the exact
    // comparison. Nothing was taken earlier, so that comparison also covers the calls that had to
    // stay silent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return commands_.size() >= 4; }, 5000));
    EXPECT_EQ(commands_.take(), (std::vector<TrayCommand>{TrayCommand::Open, TrayCommand::Compose,
                                                          TrayCommand::Quit, TrayCommand::Open}));
}

// The watcher from SetUp is running but `register_host` is left out, and that alone must make the
// tray unavailable.
TEST_F(TrayTest, WithoutAHostThereIsNoTray) {
    auto handle = spawn();
    ASSERT_FALSE(handle.has_value());
    EXPECT_EQ(handle.error(), TrayError{tray_error::Unavailable{PlatformLimit::NoTrayHost}});
    EXPECT_EQ(handle.error().fmt(), "Symbol im Infobereich nicht verfügbar: kein Infobereich "
                                    "(StatusNotifier) in dieser Sitzung");
}

TEST_F(TrayTest, OnceTheServiceEndedUpdateFails) {
    register_host();
    auto handle = spawn();
    ASSERT_TRUE(handle.has_value()) << handle.error().fmt();
    session_.stop_daemon();
    // Starts out as success, so only an error returned by `update` can end the wait.
    std::expected<void, TrayError> result;
    // The tray may notice the lost bus only after a while, so updates are repeated until one is
    // refused.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            result = handle->update(1, "velkMail: 1 ungelesen");
            return !result.has_value();
        },
        5000));
    EXPECT_EQ(result.error().fmt(), "Symbol im Infobereich: Der Dienst des Symbols ist beendet");
}

// Does without the fixture, whose SetUp would start a watcher. It covers a bus without a watcher
// first, then no bus at all.
TEST(TrayWithoutWatcher, NoWatcherMeansNoTrayAndNoBusMeansNoSessionBus) {
    {
        // The inner scope destroys this session before the environment is changed for the second
        // half.
        DbusSession session;
        ASSERT_TRUE(session.start());
        std::optional<std::expected<TrayHandle, TrayError>> result;
        spawn_tray(TrayModel{"velkMail", "Öffnen", "Neue E-Mail", "Beenden", nullptr},
                   [&](std::expected<TrayHandle, TrayError> r) { result.emplace(std::move(r)); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
        ASSERT_FALSE(result->has_value());
        EXPECT_EQ(result->error(), TrayError{tray_error::Unavailable{PlatformLimit::NoTrayHost}});
    }
    ScopedEnv env;
    // Each of these can lead a D-Bus client to a session bus: the address directly,
    // XDG_RUNTIME_DIR through its `bus` socket and DISPLAY through X11 autolaunch. All three have
    // to go.
    env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    env.set("DISPLAY", std::nullopt);
    env.set("XDG_RUNTIME_DIR", std::nullopt);
    std::optional<std::expected<TrayHandle, TrayError>> result;
    spawn_tray(TrayModel{"velkMail", "Öffnen", "Neue E-Mail", "Beenden", nullptr},
               [&](std::expected<TrayHandle, TrayError> r) { result.emplace(std::move(r)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error(), TrayError{tray_error::Unavailable{PlatformLimit::NoSessionBus}});
}

} // namespace
} // namespace ostrel_platform::tray
