/*
 * Reads the portal's colour scheme and writes it to the App's theme mode. The first answer and
 * later change signals both end in apply(), which converts the value and notifies observers only
 * when the appearance differs.
 */
#include "ui_kit/widgets/appearance.hpp"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <ui_kit/app.hpp>

namespace ui_kit::widgets {
namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

} // namespace

std::optional<Appearance> appearance_of_color_scheme(const QVariant& value) {
    // At most four wrappers are removed; a value nested deeper fails the type test below.
    QVariant v = value;
    // Read answers a variant inside a variant; a signal carries one.
    for (int depth = 0; depth < 4 && v.canConvert<QDBusVariant>() &&
                        v.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        v = v.value<QDBusVariant>().variant();
    if (v.metaType() != QMetaType::fromType<uint>() && v.metaType() != QMetaType::fromType<int>())
        return std::nullopt;
    // 0 and 2 both give Light.
    return v.toUInt() == 1 ? Appearance::Dark : Appearance::Light;
}

DesktopAppearance::DesktopAppearance(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected())
        return;
    // Subscribing before the read means a change made while the answer is under way is not missed.
    bus_.connect(kService, kPath, kInterface, "SettingChanged", this,
                 SLOT(setting_changed(QDBusMessage)));
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Read");
    read << QString(kNamespace) << QString(kKey);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
    // With `this` as context and parent, the callback cannot run after this object is gone.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QVariant> reply = *w;
        if (!reply.isError())
            apply(reply.value());
        // The watcher is still emitting its signal here, so it must not be deleted directly.
        w->deleteLater();
    });
}

void DesktopAppearance::setting_changed(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    // The signal covers all portal settings; others are ignored.
    if (args.size() == 3 && args[0].toString() == kNamespace && args[1].toString() == kKey)
        apply(args[2]);
}

void DesktopAppearance::apply(const QVariant& value) {
    auto appearance = appearance_of_color_scheme(value);
    // An unusable value or a missing App leaves the mode untouched.
    if (!appearance || !App::exists())
        return;
    App::current().theme_mode().update([&](ThemeMode& mode, UpdateContext<ThemeMode>& ctx) {
        if (mode.system == *appearance)
            return;
        mode.system = *appearance;
        ctx.notify();
    });
}

} // namespace ui_kit::widgets
