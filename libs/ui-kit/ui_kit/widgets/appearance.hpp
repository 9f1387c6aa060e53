// Follows the desktop's light or dark appearance: the XDG desktop portal's setting
// "org.freedesktop.appearance" "color-scheme" (1 prefers dark; anything else, or no answer, is
// light) becomes `ThemeMode::system`, read once without waiting and then on every change.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>
#include <optional>
#include <ui_kit/theme.hpp>

namespace ui_kit::widgets {

// The appearance a portal value stands for; nothing for a value that is not a colour scheme.
std::optional<Appearance> appearance_of_color_scheme(const QVariant& value);

class DesktopAppearance final : public QObject {
    Q_OBJECT
public:
    // Asks the portal on `bus` (without waiting for the answer) and listens for changes. Without
    // a connected bus nothing happens: the system appearance stays light.
    explicit DesktopAppearance(QDBusConnection bus, QObject* parent = nullptr);

private Q_SLOTS:
    void setting_changed(const QDBusMessage& message);

private:
    void apply(const QVariant& value);
    QDBusConnection bus_;
};

} // namespace ui_kit::widgets
