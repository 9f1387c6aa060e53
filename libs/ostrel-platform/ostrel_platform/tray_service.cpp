// The StatusNotifierItem and its dbusmenu menu, served over QtDBus on the thread "ostrel-tray".
// Hosts and panels are outside callers: every method checks its argument types and sizes.
#include "ostrel_platform/service_thread.hpp"
#include "ostrel_platform/tray.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <set>
#include <unistd.h>

namespace ostrel_platform::tray {
namespace {

// One icon image in the wire form (iiay): width, height, then four bytes per pixel, row by row.
// `bytes` must hold width·height·4 bytes, so a 24 by 24 icon has 2304 of them and a 48 by 48 one
// 9216.
struct Pixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes; // ARGB32 in network byte order
};
using PixmapList = QList<Pixmap>;

struct ToolTip {
    QString icon_name;
    PixmapList pixmaps;
    QString title;
    QString text;
};

// A node of the menu tree, sent as (ia{sv}av). A D-Bus signature cannot refer to itself, so the
// children do not travel as nested structures but each inside a variant.
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;
};

// One element of the GetGroupProperties answer, sent as (ia{sv}): the entry's id and the
// properties that were asked for.
struct MenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using MenuItemPropertiesList = QList<MenuItemProperties>;

} // namespace
} // namespace ostrel_platform::tray

// The macro specialises a Qt template and so has to stand at global scope, which is why both
// namespaces are closed above and opened again below. It must come before the first use of these
// types in a QVariant or in their registration.
Q_DECLARE_METATYPE(ostrel_platform::tray::Pixmap)
Q_DECLARE_METATYPE(ostrel_platform::tray::ToolTip)
Q_DECLARE_METATYPE(ostrel_platform::tray::MenuNode)
Q_DECLARE_METATYPE(ostrel_platform::tray::MenuItemProperties)

namespace ostrel_platform::tray {
namespace {

// The order of the fields here is the wire signature. It has to match the a(iiay) announced by
// ItemObject::introspect and the reading operator below; swapping two fields changes what a host
// receives.
QDBusArgument& operator<<(QDBusArgument& arg, const Pixmap& p) {
    arg.beginStructure();
    arg << p.width << p.height << p.bytes;
    arg.endStructure();
    return arg;
}
// Registering a type with QtDBus needs both directions, so this operator must exist even though
// the item only sends pixmaps.
const QDBusArgument& operator>>(const QDBusArgument& arg, Pixmap& p) {
    arg.beginStructure();
    arg >> p.width >> p.height >> p.bytes;
    arg.endStructure();
    return arg;
}
QDBusArgument& operator<<(QDBusArgument& arg, const ToolTip& t) {
    arg.beginStructure();
    arg << t.icon_name << t.pixmaps << t.title << t.text;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, ToolTip& t) {
    arg.beginStructure();
    arg >> t.icon_name >> t.pixmaps >> t.title >> t.text;
    arg.endStructure();
    return arg;
}
QDBusArgument& operator<<(QDBusArgument& arg, const MenuNode& node) {
    arg.beginStructure();
    arg << node.id << node.properties;
    // The element type is named explicitly so that an empty array still goes out as "av". The
    // entries below the root have no children, so this is the usual case.
    arg.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const MenuNode& child : node.children)
        arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}
// Only for the type's registration: we never read a layout.
const QDBusArgument& operator>>(const QDBusArgument& arg, MenuNode& node) {
    arg.beginStructure();
    arg >> node.id >> node.properties;
    arg.beginArray();
    // The children are read and dropped, so that the cursor stands at the end of the array before
    // endArray.
    while (!arg.atEnd()) {
        QDBusVariant ignored;
        arg >> ignored;
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}
QDBusArgument& operator<<(QDBusArgument& arg, const MenuItemProperties& item) {
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, MenuItemProperties& item) {
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.endStructure();
    return arg;
}

// Without these registrations QtDBus cannot marshal the types inside a QVariant, so this must run
// before the first reply. Each item calls it from its own thread; the once_flag lets one of them
// register and makes the others wait until it is done.
void register_types() {
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<Pixmap>();
        qDBusRegisterMetaType<PixmapList>();
        qDBusRegisterMetaType<ToolTip>();
        qDBusRegisterMetaType<MenuNode>();
        qDBusRegisterMetaType<MenuItemProperties>();
        qDBusRegisterMetaType<MenuItemPropertiesList>();
    });
}

// Only the service name is handed to the watcher, so the item has to sit at the path that the
// StatusNotifierItem protocol expects. The menu's path is free, because hosts learn it from the
// item's "Menu" property.
const QString item_path = QStringLiteral("/StatusNotifierItem");
const QString menu_path = QStringLiteral("/MenuBar");
const QString item_interface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menu_interface = QStringLiteral("com.canonical.dbusmenu");
const QString properties_interface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString introspectable_interface = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString watcher_service = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcher_path = QStringLiteral("/StatusNotifierWatcher");
const QString invalid_args = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

// Limits on what a caller may ask for at once; our menu has five nodes and four properties.
constexpr qsizetype max_list = 64;
constexpr qsizetype max_name = 256;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// What the item shows, shared by the bus objects and the handle.
struct ItemState {
    // Guards the title, entries, unread flag, sink and `live`, which the main thread and the
    // service thread share. It is not recursive: code that holds it must not call send() or
    // service_ended().
    std::mutex mutex;
    std::string title;
    std::vector<MenuEntry> entries;
    bool unread = false;
    TraySink sink;
    // Goes from false to true once and never back. It is atomic so that it can be set and read
    // without the mutex.
    std::atomic<bool> ended{false};
    // A copy of the item's connection, to ask from the main thread whether it still stands.
    std::optional<QDBusConnection> live;

    // Also true before registration has succeeded and after stop(), since `live` is empty then. An
    // item therefore counts as running only between the end of ServiceSide::start and its stop().
    bool service_ended() {
        if (ended)
            return true;
        std::lock_guard lock(mutex);
        return !live || !live->isConnected();
    }

    // The sink is copied under the lock and called after the lock is released. A sink that leads
    // back into update() would otherwise block on the same mutex, and the copy keeps the function
    // alive during the call. A missing or empty sink is skipped.
    void send(TrayCommand command) {
        TraySink s;
        {
            std::lock_guard lock(mutex);
            s = sink;
        }
        if (s && *s)
            (*s)(command);
    }
};

// Draws the icon in two sizes for the host to choose from. The dot is part of the pixels, so a
// change of `unread` needs a freshly drawn list.
PixmapList icon_pixmaps(bool unread) {
    PixmapList list;
    for (int size : {24, 48}) {
        Pixmap p;
        p.width = size;
        p.height = size;
        const auto pixels = envelope_icon(static_cast<std::uint32_t>(size), unread);
        p.bytes.reserve(static_cast<qsizetype>(pixels.size() * 4));
        for (std::uint32_t argb : pixels) {
            // The bytes are taken by shifting, highest first, which gives network order on any
            // processor: 0xFF112233 becomes FF 11 22 33. Copying the integers as they lie in
            // memory would reverse them on a little-endian machine.
            p.bytes.append(static_cast<char>(argb >> 24));
            p.bytes.append(static_cast<char>((argb >> 16) & 0xFF));
            p.bytes.append(static_cast<char>((argb >> 8) & 0xFF));
            p.bytes.append(static_cast<char>(argb & 0xFF));
        }
        list.append(std::move(p));
    }
    return list;
}

// Properties.Get and dbusmenu's GetProperty answer with type "v". A plain QVariant would be sent
// as its content, for example "s", so the value needs this extra layer. The maps of GetAll do not,
// because QtDBus writes their values as variants itself.
QVariant wrap(const QVariant& value) {
    return QVariant::fromValue(QDBusVariant(value));
}

// Checked before any argument is read: a matching signature guarantees the number and types of the
// arguments, so that args.at(n) stays within range in the handlers.
bool has_signature(const QDBusMessage& message, const char* signature) {
    return message.signature() == QLatin1String(signature);
}

void reply(const QDBusConnection& connection, const QDBusMessage& message,
           const QVariantList& args = {}) {
    connection.send(message.createReply(args));
}

void reply_error(const QDBusConnection& connection, const QDBusMessage& message,
                 const QString& name, const QString& text) {
    connection.send(message.createErrorReply(name, text));
}

// A string list from an "as" argument, or nothing when it is too long.
std::optional<QStringList> bounded_names(const QVariant& value) {
    QStringList names = value.toStringList();
    if (names.size() > max_list)
        return std::nullopt;
    // Both limits are inclusive: 64 names of 256 characters pass, while a 65th name or a 257th
    // character refuses the whole list.
    for (const QString& name : names)
        if (name.size() > max_name)
            return std::nullopt;
    return names;
}

std::optional<QList<int>> bounded_ids(const QVariant& value) {
    // QtDBus delivers an "ai" argument as a QDBusArgument that is still packed, unlike "as", which
    // arrives as a QStringList. qdbus_cast unpacks it.
    QList<int> ids = qdbus_cast<QList<int>>(value);
    if (ids.size() > max_list)
        return std::nullopt;
    return ids;
}

// Answers the host's calls on the item. It caches nothing: each property request builds the values
// anew from the shared ItemState, so a host sees a new title or badge as soon as it asks again
// after update().
class ItemObject : public QDBusVirtualObject {
public:
    explicit ItemObject(std::shared_ptr<ItemState> state) : state_(std::move(state)) {}

    // This text is kept in step with handleMessage() and properties() by hand. A property added
    // there has to be added here too, with the type under which it is really sent.
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierItem\">"
            "<property name=\"Category\" type=\"s\" access=\"read\"/>"
            "<property name=\"Id\" type=\"s\" access=\"read\"/>"
            "<property name=\"Title\" type=\"s\" access=\"read\"/>"
            "<property name=\"Status\" type=\"s\" access=\"read\"/>"
            "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
            "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>"
            "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
            "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
            "<property name=\"Menu\" type=\"o\" access=\"read\"/>"
            "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
            "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/>"
            "<signal name=\"NewToolTip\"/><signal name=\"NewStatus\">"
            "<arg name=\"status\" type=\"s\"/></signal>"
            "</interface>");
    }

    // True means that the message has been answered, with a result or an error; false hands it
    // back to QtDBus. Each path that returns true must therefore have sent exactly one reply.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString interface = message.interface();
        const QString member = message.member();
        const QVariantList args = message.arguments();
        if (interface == properties_interface) {
            if (member == QStringLiteral("Get") && has_signature(message, "ss")) {
                if (args.at(0).toString() != item_interface) {
                    reply_error(connection, message, invalid_args,
                                QStringLiteral("unbekannte Schnittstelle"));
                    return true;
                }
                const QVariantMap all = properties();
                auto it = all.find(args.at(1).toString());
                if (it == all.end()) {
                    reply_error(connection, message, invalid_args,
                                QStringLiteral("unbekannte Eigenschaft"));
                    return true;
                }
                reply(connection, message, {wrap(*it)});
                return true;
            }
            if (member == QStringLiteral("GetAll") && has_signature(message, "s")) {
                // An unknown interface gets an empty map here, whereas Get above answers it with
                // an error.
                reply(connection, message,
                      {args.at(0).toString() == item_interface ? properties() : QVariantMap{}});
                return true;
            }
            // Reached by Set, and also by a Get or GetAll whose arguments have the wrong types.
            reply_error(connection, message, invalid_args, QStringLiteral("nur lesbar"));
            return true;
        }
        // The interface is optional in a D-Bus method call, so a call without one is matched by
        // its member name alone.
        if (interface == item_interface || interface.isEmpty()) {
            const bool points = has_signature(message, "ii");
            if (member == QStringLiteral("Activate") && points) {
                // The reply goes out before the command, because the sink runs on this same thread
                // and the host would otherwise wait until it returns.
                reply(connection, message);
                state_->send(TrayCommand::Open);
                return true;
            }
            if ((member == QStringLiteral("SecondaryActivate") ||
                 member == QStringLiteral("ContextMenu")) &&
                points) {
                // Acknowledged without effect. The menu is not opened from here; the host draws it
                // from the object named in the "Menu" property.
                reply(connection, message);
                return true;
            }
            if (member == QStringLiteral("Scroll") && has_signature(message, "is")) {
                reply(connection, message);
                return true;
            }
        }
        // QtDBus takes over from here. That includes an Introspect call, which it answers with the
        // text from introspect().
        return false;
    }

private:
    QVariantMap properties() const {
        std::string title;
        bool unread = false;
        {
            // The lock covers only the two copies. The icons are drawn after it is released, so an
            // update() on the main thread does not wait for the drawing.
            std::lock_guard lock(state_->mutex);
            title = state_->title;
            unread = state_->unread;
        }
        const PixmapList pixmaps = icon_pixmaps(unread);
        ToolTip tip{QString(), {}, q(title), QString()};
        // "IconName" stays empty so that hosts use the pixmap, which carries the red dot. The
        // unused pixmap properties are sent as an empty PixmapList rather than an empty QVariant,
        // since the type is what gives them their a(iiay) signature. The title serves as the
        // tooltip's heading as well.
        return {
            {QStringLiteral("Category"), QStringLiteral("Communications")},
            {QStringLiteral("Id"), QStringLiteral("velkMail")},
            {QStringLiteral("Title"), q(title)},
            {QStringLiteral("Status"), QStringLiteral("Active")},
            {QStringLiteral("WindowId"), 0},
            {QStringLiteral("IconName"), QString()},
            {QStringLiteral("IconPixmap"), QVariant::fromValue(pixmaps)},
            {QStringLiteral("OverlayIconName"), QString()},
            {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(PixmapList{})},
            {QStringLiteral("AttentionIconName"), QString()},
            {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(PixmapList{})},
            {QStringLiteral("AttentionMovieName"), QString()},
            {QStringLiteral("ToolTip"), QVariant::fromValue(tip)},
            {QStringLiteral("ItemIsMenu"), false},
            {QStringLiteral("Menu"), QVariant::fromValue(QDBusObjectPath(menu_path))},
        };
    }

    std::shared_ptr<ItemState> state_;
};

// Serves the menu as a tree of one level: the root with id 0 and the entries of ItemState below
// it. The entries are set once, in TrayItem's constructor, which is why the revision is a constant
// and no layout change is ever reported.
class MenuObject : public QDBusVirtualObject {
public:
    explicit MenuObject(std::shared_ptr<ItemState> state) : state_(std::move(state)) {}

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"com.canonical.dbusmenu\">"
            "<property name=\"Version\" type=\"u\" access=\"read\"/>"
            "<property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
            "<property name=\"Status\" type=\"s\" access=\"read\"/>"
            "<property name=\"IconThemePath\" type=\"as\" access=\"read\"/>"
            "<method name=\"GetLayout\"><arg type=\"i\" name=\"parentId\" direction=\"in\"/>"
            "<arg type=\"i\" name=\"recursionDepth\" direction=\"in\"/>"
            "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
            "<arg type=\"u\" name=\"revision\" direction=\"out\"/>"
            "<arg type=\"(ia{sv}av)\" name=\"layout\" direction=\"out\"/></method>"
            "<method name=\"GetGroupProperties\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
            "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
            "<arg type=\"a(ia{sv})\" name=\"properties\" direction=\"out\"/></method>"
            "<method name=\"GetProperty\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
            "<arg type=\"s\" name=\"name\" direction=\"in\"/>"
            "<arg type=\"v\" name=\"value\" direction=\"out\"/></method>"
            "<method name=\"Event\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
            "<arg type=\"s\" name=\"eventId\" direction=\"in\"/>"
            "<arg type=\"v\" name=\"data\" direction=\"in\"/>"
            "<arg type=\"u\" name=\"timestamp\" direction=\"in\"/></method>"
            "<method name=\"EventGroup\"><arg type=\"a(isvu)\" name=\"events\" direction=\"in\"/>"
            "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
            "<method name=\"AboutToShow\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
            "<arg type=\"b\" name=\"needUpdate\" direction=\"out\"/></method>"
            "<method name=\"AboutToShowGroup\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
            "<arg type=\"ai\" name=\"updatesNeeded\" direction=\"out\"/>"
            "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
            "<signal name=\"ItemsPropertiesUpdated\">"
            "<arg type=\"a(ia{sv})\" name=\"updatedProps\"/>"
            "<arg type=\"a(ias)\" name=\"removedProps\"/></signal>"
            "<signal name=\"LayoutUpdated\"><arg type=\"u\" name=\"revision\"/>"
            "<arg type=\"i\" name=\"parent\"/></signal>"
            "<signal name=\"ItemActivationRequested\"><arg type=\"i\" name=\"id\"/>"
            "<arg type=\"u\" name=\"timestamp\"/></signal>"
            "</interface>");
    }

    // Each method follows the same order: check the signature, check the sizes, then build the
    // answer. A failed check ends in bad_args(), before any command is run.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString interface = message.interface();
        const QString member = message.member();
        const QVariantList args = message.arguments();
        if (interface == properties_interface) {
            if (member == QStringLiteral("Get") && has_signature(message, "ss")) {
                const QVariantMap all = menu_properties();
                auto it = all.find(args.at(1).toString());
                if (args.at(0).toString() != menu_interface || it == all.end())
                    reply_error(connection, message, invalid_args,
                                QStringLiteral("unbekannte Eigenschaft"));
                else
                    reply(connection, message, {wrap(*it)});
                return true;
            }
            if (member == QStringLiteral("GetAll") && has_signature(message, "s")) {
                reply(
                    connection, message,
                    {args.at(0).toString() == menu_interface ? menu_properties() : QVariantMap{}});
                return true;
            }
            reply_error(connection, message, invalid_args, QStringLiteral("nur lesbar"));
            return true;
        }
        if (interface != menu_interface && !interface.isEmpty())
            return false;

        if (member == QStringLiteral("GetLayout")) {
            if (!has_signature(message, "iias"))
                return bad_args(connection, message);
            auto names = bounded_names(args.at(2));
            if (!names)
                return bad_args(connection, message);
            const int parent = args.at(0).toInt();
            const int depth = args.at(1).toInt();
            std::optional<MenuNode> node = layout(parent, depth, *names);
            if (!node) {
                reply_error(connection, message, invalid_args, QStringLiteral("unbekannte Id"));
                return true;
            }
            // The revision is a uint so that it is sent as "u"; a plain int would go out as "i"
            // and break the announced signature.
            reply(connection, message, {QVariant::fromValue(revision), QVariant::fromValue(*node)});
            return true;
        }
        if (member == QStringLiteral("GetGroupProperties")) {
            if (!has_signature(message, "aias"))
                return bad_args(connection, message);
            auto ids = bounded_ids(args.at(0));
            auto names = bounded_names(args.at(1));
            if (!ids || !names)
                return bad_args(connection, message);
            MenuItemPropertiesList list;
            const auto entries = menu_entries();
            // The answer follows the order of the requested ids. An id that no entry has is left
            // out without an error, and an id named twice is answered twice.
            for (int id : *ids)
                for (const MenuEntry& entry : entries)
                    if (entry.id == id)
                        list.append({id, entry_properties(entry, *names)});
            reply(connection, message, {QVariant::fromValue(list)});
            return true;
        }
        if (member == QStringLiteral("GetProperty")) {
            if (!has_signature(message, "is") || args.at(1).toString().size() > max_name)
                return bad_args(connection, message);
            for (const MenuEntry& entry : menu_entries()) {
                if (entry.id != args.at(0).toInt())
                    continue;
                // The empty name list means no filter, so the lookup sees every property of the
                // entry. Asking the separator for "label" finds nothing and ends in the error
                // below, just like an unknown id.
                const QVariantMap props = entry_properties(entry, {});
                auto it = props.find(args.at(1).toString());
                if (it != props.end()) {
                    reply(connection, message, {wrap(*it)});
                    return true;
                }
            }
            reply_error(connection, message, invalid_args,
                        QStringLiteral("unbekannte Eigenschaft"));
            return true;
        }
        if (member == QStringLiteral("Event")) {
            if (!has_signature(message, "isvu") || args.at(1).toString().size() > max_name)
                return bad_args(connection, message);
            // As with Activate, the caller gets its answer before the command runs on this thread.
            reply(connection, message);
            event(args.at(0).toInt(), args.at(1).toString());
            return true;
        }
        if (member == QStringLiteral("EventGroup")) {
            if (!has_signature(message, "a(isvu)"))
                return bad_args(connection, message);
            // It has to be const: QDBusArgument chooses between reading and writing by constness,
            // and the non-const beginArray and endArray belong to writing.
            const QDBusArgument arg = args.at(0).value<QDBusArgument>();
            std::vector<std::pair<int, QString>> events;
            QList<int> errors;
            arg.beginArray();
            while (!arg.atEnd()) {
                // Tested before an element is read, so a 65th event refuses the whole group. As
                // nothing runs until the loop is over, a refused group has no effect at all.
                if (events.size() >= static_cast<std::size_t>(max_list))
                    return bad_args(connection, message);
                int id = 0;
                QString event_id;
                QDBusVariant data;
                uint timestamp = 0;
                arg.beginStructure();
                // The data and the timestamp are not used, but they must be read to bring the
                // cursor to the end of the structure.
                arg >> id >> event_id >> data >> timestamp;
                arg.endStructure();
                if (event_id.size() > max_name)
                    return bad_args(connection, message);
                // An unknown id is reported to the caller yet still stored; event() finds no entry
                // for it and does nothing. With ids 1 and 9, the answer lists 9 and the event for
                // 1 still runs.
                if (!known(id))
                    errors.append(id);
                events.emplace_back(id, event_id);
            }
            arg.endArray();
            reply(connection, message, {QVariant::fromValue(errors)});
            for (const auto& [id, event_id] : events)
                event(id, event_id);
            return true;
        }
        if (member == QStringLiteral("AboutToShow")) {
            if (!has_signature(message, "i"))
                return bad_args(connection, message);
            // False tells the host that its copy of the menu is still current; the entries do not
            // change while the item runs.
            reply(connection, message, {false});
            return true;
        }
        if (member == QStringLiteral("AboutToShowGroup")) {
            if (!has_signature(message, "ai"))
                return bad_args(connection, message);
            auto ids = bounded_ids(args.at(0));
            if (!ids)
                return bad_args(connection, message);
            QList<int> errors;
            for (int id : *ids)
                if (!known(id))
                    errors.append(id);
            reply(connection, message,
                  {QVariant::fromValue(QList<int>{}), QVariant::fromValue(errors)});
            return true;
        }
        return false;
    }

private:
    static constexpr uint revision = 1;

    // Returns true, meaning "answered", so that a handler can send the error and leave in one
    // statement.
    static bool bad_args(const QDBusConnection& connection, const QDBusMessage& message) {
        reply_error(connection, message, invalid_args, QStringLiteral("ungültige Argumente"));
        return true;
    }

    static QVariantMap menu_properties() {
        return {{QStringLiteral("Version"), QVariant::fromValue(uint{3})},
                {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
                {QStringLiteral("Status"), QStringLiteral("normal")},
                {QStringLiteral("IconThemePath"), QStringList{}}};
    }

    // Returns a copy, so callers can loop over the entries and send commands without holding the
    // mutex.
    std::vector<MenuEntry> menu_entries() const {
        std::lock_guard lock(state_->mutex);
        return state_->entries;
    }

    // The root's id 0 is valid although no MenuEntry carries it.
    bool known(int id) const {
        if (id == 0)
            return true;
        for (const MenuEntry& entry : menu_entries())
            if (entry.id == id)
                return true;
        return false;
    }

    static QVariantMap entry_properties(const MenuEntry& entry, const QStringList& names) {
        QVariantMap props;
        if (entry.separator) {
            props.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            props.insert(QStringLiteral("label"), q(entry.label));
            props.insert(QStringLiteral("icon-name"), q(entry.icon_name));
        }
        props.insert(QStringLiteral("enabled"), true);
        props.insert(QStringLiteral("visible"), true);
        // An empty list keeps everything, as dbusmenu asks for. Otherwise only the named
        // properties stay: for {"label"}, a normal entry keeps its label and the separator ends up
        // with an empty map. erase() returns the next element, so the loop must not advance again.
        if (!names.isEmpty())
            for (auto it = props.begin(); it != props.end();)
                it = names.contains(it.key()) ? std::next(it) : props.erase(it);
        return props;
    }

    // Any parent other than 0 is a leaf, so its depth does not matter. For the root, depth 0 gives
    // the root alone, while 1 and -1 give the same full tree, as there is only one level. The
    // result is empty for an unknown parent. The name filter applies to the entries, not to the
    // root's own property.
    std::optional<MenuNode> layout(int parent, int depth, const QStringList& names) const {
        const auto entries = menu_entries();
        if (parent != 0) {
            for (const MenuEntry& entry : entries)
                if (entry.id == parent)
                    return MenuNode{entry.id, entry_properties(entry, names), {}};
            return std::nullopt;
        }
        MenuNode root;
        root.id = 0;
        root.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        if (depth != 0)
            for (const MenuEntry& entry : entries)
                root.children.append({entry.id, entry_properties(entry, names), {}});
        return root;
    }

    // Only a click runs a command; other events, such as hovering, are ignored, and so are entries
    // without a command.
    void event(int id, const QString& event_id) {
        if (event_id != QStringLiteral("clicked"))
            return;
        for (const MenuEntry& entry : menu_entries())
            if (entry.id == id && entry.command)
                state_->send(*entry.command);
    }

    std::shared_ptr<ItemState> state_;
};

QString next_connection_name() {
    static std::atomic<unsigned> counter{0};
    // Qt keeps connections by name for the whole process, and a second item under the same name
    // would get the first one's connection. The counter gives each its own, starting with
    // "ostrel-tray-1".
    return QStringLiteral("ostrel-tray-%1").arg(++counter);
}

// What lives on the thread "ostrel-tray": the connection and the two bus objects.
class ServiceSide {
public:
    // Runs on the thread that creates the TrayItem, so nothing tied to the bus is made here. The
    // connection and the two objects are created in start(), on the service thread, and so belong
    // to it.
    explicit ServiceSide(std::shared_ptr<ItemState> state)
        : state_(std::move(state)), connection_name_(next_connection_name()) {}

    // Works in a fixed order: connect, put up the two objects, take a name, ask for a host,
    // register. The objects must be there before the registration, because a host may query them
    // at once. A step that fails simply returns; what has been set up by then is taken down by
    // stop().
    std::expected<void, TrayError> start() {
        register_types();
        auto address = service_thread::session_bus_address();
        if (!address)
            return unavailable(PlatformLimit::NoSessionBus);
        QDBusConnection connection = QDBusConnection::connectToBus(*address, connection_name_);
        if (!connection.isConnected()) {
            // Qt keeps a failed connection under its name too. `connection_` is still empty at
            // this point, so stop() would not remove it.
            QDBusConnection::disconnectFromBus(connection_name_);
            return unavailable(PlatformLimit::NoSessionBus);
        }
        // Must be set before the first call(), which uses it without a check.
        connection_ = connection;
        item_ = std::make_unique<ItemObject>(state_);
        menu_ = std::make_unique<MenuObject>(state_);
        if (!connection.registerVirtualObject(item_path, item_.get()) ||
            !connection.registerVirtualObject(menu_path, menu_.get()))
            return unavailable(PlatformLimit::NoSessionBus);

        static std::atomic<unsigned> items{0};
        // The process id and a counter make the name unique on the bus, even with several items in
        // one process: process 1234 gets "org.kde.StatusNotifierItem-1234-1" for its first.
        const QString service =
            QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(++items);
        QDBusMessage request = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
        request << service << uint{4}; // do not queue
        QDBusMessage named = call(request);
        // 1 is the bus's answer for "you now own the name". Any other number means that the name
        // belongs to someone else. The signature is tested first, so that at(0) exists.
        if (named.type() != QDBusMessage::ReplyMessage || named.signature() != "u" ||
            named.arguments().at(0).toUInt() != 1)
            return unavailable(PlatformLimit::NoSessionBus);

        // No watcher, or one that knows no host that would show the item: no tray here.
        QDBusMessage host = QDBusMessage::createMethodCall(
            watcher_service, watcher_path, properties_interface, QStringLiteral("Get"));
        host << watcher_service << QStringLiteral("IsStatusNotifierHostRegistered");
        QDBusMessage answer = call(host);
        if (answer.type() != QDBusMessage::ReplyMessage || answer.signature() != "v" ||
            !answer.arguments().at(0).value<QDBusVariant>().variant().toBool())
            return unavailable(PlatformLimit::NoTrayHost);
        QDBusMessage registration =
            QDBusMessage::createMethodCall(watcher_service, watcher_path, watcher_service,
                                           QStringLiteral("RegisterStatusNotifierItem"));
        registration << service;
        if (call(registration).type() != QDBusMessage::ReplyMessage)
            return unavailable(PlatformLimit::NoTrayHost);
        // Set last, and only on success: from here on service_ended() is false and update()
        // accepts changes. The lock is needed because the main thread reads `live`.
        std::lock_guard lock(state_->mutex);
        state_->live = connection;
        return {};
    }

    // The bus connection is gone: the item cannot be shown any more.
    bool ended() const { return !connection_ || !connection_->isConnected(); }

    // The signals carry no values; they only tell hosts to read the properties again. The new
    // state must therefore be in ItemState before this is called.
    void announce() {
        if (!connection_)
            return;
        for (const char* name : {"NewTitle", "NewIcon", "NewToolTip"})
            connection_->send(
                QDBusMessage::createSignal(item_path, item_interface, QString::fromLatin1(name)));
    }

    // Also works when start() failed halfway or never ran. The copy in `live` and `connection_`
    // are both dropped before disconnectFromBus, since Qt closes a connection only when no copy is
    // left. The objects are unregistered before they are destroyed, so that no message can reach a
    // deleted one.
    void stop() {
        {
            std::lock_guard lock(state_->mutex);
            state_->live.reset();
        }
        if (connection_) {
            connection_->unregisterObject(item_path);
            connection_->unregisterObject(menu_path);
            connection_.reset();
            QDBusConnection::disconnectFromBus(connection_name_);
        }
        item_.reset();
        menu_.reset();
    }

private:
    static std::unexpected<TrayError> unavailable(PlatformLimit limit) {
        return std::unexpected(TrayError{tray_error::Unavailable{limit}});
    }

    // Blocks this thread until the answer or the timeout, so it must not be used from the main
    // thread. A failure comes back as a message of another type than ReplyMessage, which the
    // callers test.
    QDBusMessage call(const QDBusMessage& message) {
        return connection_->call(message, QDBus::Block, service_thread::call_timeout_ms);
    }

    std::shared_ptr<ItemState> state_;
    QString connection_name_;
    std::optional<QDBusConnection> connection_;
    std::unique_ptr<ItemObject> item_;
    std::unique_ptr<MenuObject> menu_;
};

// Items whose registration is still under way, kept alive until the answer (main thread only).
std::set<std::shared_ptr<TrayItem>>& pending() {
    static std::set<std::shared_ptr<TrayItem>> items;
    return items;
}

} // namespace

// The main thread's side of the item. It shares ItemState with the service thread and reaches
// ServiceSide only through jobs, which run on that thread.
class TrayItem {
public:
    explicit TrayItem(const TrayModel& model)
        : state_(std::make_shared<ItemState>()), thread_("ostrel-tray"),
          side_(new ServiceSide(state_)) {
        // Written without the lock, which is fine only because the thread does not start until the
        // end of this constructor.
        state_->title = model.title;
        state_->entries = menu(model);
        state_->sink = model.event_sink;
        // The pointer is copied so that the job does not capture `this`: it may run when the
        // TrayItem is already being destroyed. Deleting the ServiceSide there keeps its Qt objects
        // on the thread that made them.
        ServiceSide* side = side_;
        thread_.set_last_job([side] {
            side->stop();
            delete side;
        });
        thread_.start();
    }

    // The members go after this line, the thread before the state. ServiceSide and the bus objects
    // hold their own shares of ItemState, so it lasts as long as they need it.
    ~TrayItem() { state_->ended = true; }

    // The job holds only a weak reference and the mailbox, so it neither prolongs the item's life
    // nor touches the TrayItem from the service thread. Until the answer arrives, pending() is
    // what keeps the item alive.
    void start(std::weak_ptr<TrayItem> self, SpawnDone done) {
        thread_.run([side = side_, mailbox = thread_.mailbox(), self = std::move(self),
                     done = std::move(done)]() mutable {
            auto result = side->start();
            // Carries the result back to the main thread. If the item is gone by then, `done` is
            // dropped without being called.
            mailbox->post([self, done = std::move(done), result] {
                auto item = self.lock();
                if (!item)
                    return;
                // From here the local `item` is the last owner. Leaving without passing it on,
                // because there is no callback or the start failed, destroys the item and ends its
                // service; on success it moves into the handle.
                pending().erase(item);
                if (!done)
                    return;
                if (!result) {
                    item->state_->ended = true;
                    done(std::unexpected(result.error()));
                    return;
                }
                done(TrayHandle(std::move(item)));
            });
        });
    }

    // Does not wait for the bus: success means that the change is stored and its announcement
    // queued. A connection that the job finds broken sets `ended`, so the next call fails.
    std::expected<void, TrayError> update(std::uint64_t unread, std::string title) {
        if (state_->service_ended())
            return std::unexpected(TrayError{tray_error::Failed{std::string(service_ended_text)}});
        {
            std::lock_guard lock(state_->mutex);
            // Only zero or not zero counts: 1 and 50 show the same badge, and 0 removes it.
            state_->unread = unread != 0;
            state_->title = std::move(title);
        }
        // The raw pointer stays valid because the ServiceSide is deleted by the thread's last job,
        // after this one. The job is queued after the new state is stored, so a host that reacts
        // to the signals reads the new values.
        thread_.run([side = side_, state = state_] {
            if (side->ended())
                state->ended = true;
            else
                side->announce();
        });
        return {};
    }

private:
    std::shared_ptr<ItemState> state_;
    service_thread::ServiceThread thread_;
    ServiceSide* side_; // freed by the thread's last job
};

TrayHandle::TrayHandle(std::shared_ptr<TrayItem> item) : item_(std::move(item)) {}
// The handle is the item's only owner once spawn_tray has delivered it, so destroying it or
// assigning another to it takes the icon away.
TrayHandle::~TrayHandle() = default;
TrayHandle::TrayHandle(TrayHandle&&) noexcept = default;
TrayHandle& TrayHandle::operator=(TrayHandle&&) noexcept = default;

std::expected<void, TrayError> TrayHandle::update(std::uint64_t unread, std::string title) {
    // True for a handle that has been moved from; it reports an ended service instead of following
    // a null pointer.
    if (!item_)
        return std::unexpected(TrayError{tray_error::Failed{std::string(service_ended_text)}});
    return item_->update(unread, std::move(title));
}

void spawn_tray(TrayModel model, SpawnDone done) {
    if (!service_thread::session_bus_address()) {
        // The failure is delivered through the event loop rather than at once, so `done` never
        // runs before spawn_tray has returned, on this path as on the other. The application
        // object as context makes it run on the main thread.
        QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done)] {
            if (done)
                done(std::unexpected(
                    TrayError{tray_error::Unavailable{PlatformLimit::NoSessionBus}}));
        });
        return;
    }
    auto item = std::make_shared<TrayItem>(model);
    // Must come before start(), which keeps only a weak reference. Without this entry the item
    // would die with the local variable when the function returns, and `done` would never be
    // called.
    pending().insert(item);
    item->start(item, std::move(done));
}

} // namespace ostrel_platform::tray
