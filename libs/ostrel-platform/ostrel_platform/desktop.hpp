// Which desktop session the program runs in: the desktop environment, the display protocol,
// whether a session bus and WSL are there. Read from the environment only, once when the desktop
// hub starts; the options show it as one short text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_platform::desktop {

struct DesktopKind {
    enum class Id : std::uint8_t { Kde, Gnome, Xfce, Cinnamon, Mate, Lxqt, Unity, Other, Unknown };
    Id id = Id::Unknown;
    std::string name; // Other only: the name as the session wrote it

    static DesktopKind of(Id id) { return DesktopKind{id, {}}; }
    static DesktopKind other(std::string name) { return DesktopKind{Id::Other, std::move(name)}; }

    bool operator==(const DesktopKind&) const = default;
};

enum class SystemKind : std::uint8_t { Windows = 0, Linux = 1, MacOs = 2 };
enum class SessionType : std::uint8_t { Wayland = 0, X11 = 1, None = 2 };

struct SessionInfo {
    DesktopKind desktop;
    bool wsl = false;
    bool session_bus = false;
    SystemKind system = SystemKind::Linux;
    SessionType session_type = SessionType::None;

    bool operator==(const SessionInfo&) const = default;
};

// From the two colon-separated name lists (XDG_CURRENT_DESKTOP, DESKTOP_SESSION): a known name
// first, then a distribution alias, then Other with the first name; no names: Unknown.
DesktopKind desktop_kind(std::optional<std::string_view> first,
                         std::optional<std::string_view> second);
// kde, gnome, xfce, … (trimmed, ASCII case ignored).
std::optional<DesktopKind> known_desktop(std::string_view name);
// pop and the ubuntu names, which run GNOME.
std::optional<DesktopKind> desktop_alias(std::string_view name);

SessionInfo detect_session();

// "Linux, GNOME, Wayland" and ", WSL" when it runs there.
std::string describe_session(const SessionInfo& info);

std::string_view system_text(SystemKind system);
// "KDE Plasma", "GNOME", …, the name itself for Other, "unbekannt" for Unknown.
std::string desktop_text(const DesktopKind& desktop);
std::string_view session_type_text(SessionType type);

} // namespace ostrel_platform::desktop
