/*
 * Maps each PlatformLimit to two fixed strings, a translation key and a German phrase. Both
 * switches name every enumerator and have no default, so a compiler that warns about unhandled
 * enumerators points here when one is added. The views refer to string literals and stay valid for
 * the whole run.
 */
#include "ostrel_platform/limit.hpp"

namespace ostrel_platform {

std::string_view text_key(PlatformLimit limit) {
    switch (limit) {
    case PlatformLimit::NotImplemented:
        return "platform-limit-not-implemented";
    case PlatformLimit::Unverified:
        return "platform-limit-unverified";
    case PlatformLimit::NoSessionBus:
        return "platform-limit-no-session-bus";
    case PlatformLimit::NoDesktop:
        return "platform-limit-no-desktop";
    case PlatformLimit::GnomeExtension:
        return "platform-limit-gnome-extension";
    case PlatformLimit::NoTrayHost:
        return "platform-limit-no-tray-host";
    case PlatformLimit::WaylandRaise:
        return "platform-limit-wayland-raise";
    case PlatformLimit::MacBundle:
        return "platform-limit-mac-bundle";
    // This key has no "limit-" part, so keys cannot be built from one common prefix.
    case PlatformLimit::DisabledBySystem:
        return "platform-disabled-by-system";
    }
    // Reached only by a value outside the enumerators, for example 9 cast to PlatformLimit.
    return "platform-limit-not-implemented";
}

std::string_view display_text(PlatformLimit limit) {
    switch (limit) {
    case PlatformLimit::NotImplemented:
        return "auf dieser Plattform noch nicht umgesetzt";
    case PlatformLimit::Unverified:
        return "nach Dokumentation gebaut, auf dieser Plattform ungeprüft";
    case PlatformLimit::NoSessionBus:
        return "kein D-Bus-Sitzungsbus, also kein Benachrichtigungsdienst";
    case PlatformLimit::NoDesktop:
        return "keine Desktop-Umgebung erkannt";
    case PlatformLimit::GnomeExtension:
        return "GNOME zeigt Symbole nur mit der Erweiterung AppIndicator";
    case PlatformLimit::NoTrayHost:
        return "kein Infobereich (StatusNotifier) in dieser Sitzung";
    case PlatformLimit::WaylandRaise:
        return "Wayland lässt Fenster nicht selbst nach vorn holen";
    case PlatformLimit::MacBundle:
        return "macOS verlangt ein signiertes App-Bundle";
    case PlatformLimit::DisabledBySystem:
        return "in den Einstellungen des Systems abgeschaltet";
    }
    // The same fallback as in text_key, so key and phrase agree for an unknown value.
    return "auf dieser Plattform noch nicht umgesetzt";
}

} // namespace ostrel_platform
