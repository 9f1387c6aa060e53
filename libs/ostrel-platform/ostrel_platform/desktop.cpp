/*
 * Works out the desktop session from environment variables and puts it into words. detect_session
 * gathers the variables; desktop_kind splits the two name lists and matches the pieces against the
 * tables, and describe_session joins the texts of the result. The split pieces are views into the
 * caller's strings, so those must live until desktop_kind returns. No display or bus is contacted:
 * the result says what the environment claims.
 */
#include "ostrel_platform/desktop.hpp"

#include <array>
#include <cstdlib>
#include <ostrel_core/check.hpp>
#include <ostrel_core/text.hpp>
#include <utility>
#include <vector>

namespace ostrel_platform::desktop {

namespace text = ostrel_core::text;

namespace {

using Id = DesktopKind::Id;

// Names must be in lower case, because the lookup lowers its input before an exact comparison. The
// size has to match the rows: a spare element would be an empty name with the id Kde, and a blank
// input would match it.
constexpr std::array<std::pair<std::string_view, Id>, 18> known_names{{
    {"kde", Id::Kde},
    {"plasma", Id::Kde},
    {"plasmax11", Id::Kde},
    {"kde-plasma", Id::Kde},
    {"plasmawayland", Id::Kde},
    {"gnome", Id::Gnome},
    {"gnome-xorg", Id::Gnome},
    {"gnome-wayland", Id::Gnome},
    {"gnome-classic", Id::Gnome},
    {"xfce", Id::Xfce},
    {"xfce4", Id::Xfce},
    {"xubuntu", Id::Xfce},
    {"cinnamon", Id::Cinnamon},
    {"x-cinnamon", Id::Cinnamon},
    {"mate", Id::Mate},
    {"lxqt", Id::Lxqt},
    {"unity", Id::Unity},
    {"unity7", Id::Unity},
}};

// Kept apart from the known names because these are tried only when no piece of either list is a
// known desktop.
constexpr std::array<std::string_view, 4> gnome_aliases{"pop", "ubuntu", "ubuntu-xorg",
                                                        "ubuntu-wayland"};

// Appends to out, so calling it for both variables keeps the pieces of the first list ahead of
// those of the second.
void split_names(std::optional<std::string_view> list, std::vector<std::string_view>& out) {
    if (!list) {
        return;
    }
    std::string_view rest = *list;
    for (;;) {
        const auto colon = rest.find(':');
        const std::string_view piece = text::trim(rest.substr(0, colon));
        // Empty pieces are dropped: "a::b" gives a and b, and a blank list gives nothing.
        if (!piece.empty()) {
            out.push_back(piece);
        }
        // Tested after the piece is stored, so the text behind the last colon, or a list without a
        // colon, is not lost.
        if (colon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(colon + 1);
    }
}

// A variable set to valid UTF-8 that is not blank; anything else counts as unset.
std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !text::is_valid_utf8(value)) {
        return std::nullopt;
    }
    // A copy, so a later change to the environment does not affect the value.
    return std::string(value);
}

bool env_set(const char* name) {
    const auto value = env_value(name);
    // A variable holding only white space counts as not set here.
    return value && !text::trim(*value).empty();
}

} // namespace

std::optional<DesktopKind> known_desktop(std::string_view name) {
    const std::string lower = text::ascii_lower(text::trim(name));
    // The whole name must match: "X-Cinnamon" is found through its lower-case form, while
    // "gnome-shell" is not.
    for (const auto& [known, id] : known_names) {
        if (lower == known) {
            return DesktopKind::of(id);
        }
    }
    return std::nullopt;
}

std::optional<DesktopKind> desktop_alias(std::string_view name) {
    const std::string lower = text::ascii_lower(text::trim(name));
    for (const auto alias : gnome_aliases) {
        if (lower == alias) {
            return DesktopKind::of(Id::Gnome);
        }
    }
    return std::nullopt;
}

DesktopKind desktop_kind(std::optional<std::string_view> first,
                         std::optional<std::string_view> second) {
    std::vector<std::string_view> names;
    split_names(first, names);
    split_names(second, names);
    // Two full passes, so a known name late in the list beats an alias early in it: "ubuntu:Unity"
    // gives Unity, though "ubuntu" alone would give GNOME.
    for (const auto name : names) {
        if (auto kind = known_desktop(name)) {
            return *kind;
        }
    }
    for (const auto name : names) {
        if (auto kind = desktop_alias(name)) {
            return *kind;
        }
    }
    if (names.empty()) {
        return DesktopKind::of(Id::Unknown);
    }
    // The first piece keeps its spelling, so "Sway" alone gives Other with the name "Sway". The
    // copy is needed because the piece is only a view.
    return DesktopKind::other(std::string(names.front()));
}

SessionInfo detect_session() {
    SessionInfo info;
    // Both strings stay in this scope because desktop_kind works on views into them.
    const auto current = env_value("XDG_CURRENT_DESKTOP");
    const auto session = env_value("DESKTOP_SESSION");
    info.desktop = desktop_kind(current ? std::optional<std::string_view>(*current) : std::nullopt,
                                session ? std::optional<std::string_view>(*session) : std::nullopt);

    const auto type = env_value("XDG_SESSION_TYPE");
    const std::string_view trimmed = type ? text::trim(*type) : std::string_view{};
    // A recognised session type wins over the display variables. Any other value, such as "tty",
    // is treated like a missing one and falls through to them.
    if (text::ascii_iequals(trimmed, "x11")) {
        info.session_type = SessionType::X11;
    } else if (text::ascii_iequals(trimmed, "wayland")) {
        // WAYLAND_DISPLAY is asked before DISPLAY because a Wayland session often sets both, the
        // second for X11 programs running through Xwayland.
        info.session_type = SessionType::Wayland;
    } else if (env_set("WAYLAND_DISPLAY")) {
        info.session_type = SessionType::Wayland;
    } else if (env_set("DISPLAY")) {
        info.session_type = SessionType::X11;
    } else {
        info.session_type = SessionType::None;
    }

    // Either variable is enough.
    info.wsl = env_set("WSL_DISTRO_NAME") || env_set("WSL_INTEROP");
    // The runtime directory counts too, since the session bus socket commonly lies there when no
    // address is given. It is a hint that a bus exists, not a proof.
    info.session_bus = env_set("DBUS_SESSION_BUS_ADDRESS") || env_set("XDG_RUNTIME_DIR");
    info.system = SystemKind::Linux;
    return info;
}

std::string_view system_text(SystemKind system) {
    switch (system) {
    case SystemKind::Windows:
        return "Windows";
    case SystemKind::Linux:
        return "Linux";
    case SystemKind::MacOs:
        return "macOS";
    }
    // The switch has no default, so a compiler can warn about an enumerator that lacks a case.
    // This line is reached only by a value outside the enumeration.
    ostrel_core::check::unreachable("SystemKind");
}

// Returns an owned string, unlike its two neighbours, because for Other the text comes from the
// argument and not from a literal.
std::string desktop_text(const DesktopKind& desktop) {
    switch (desktop.id) {
    case Id::Kde:
        return "KDE Plasma";
    case Id::Gnome:
        return "GNOME";
    case Id::Xfce:
        return "Xfce";
    case Id::Cinnamon:
        return "Cinnamon";
    case Id::Mate:
        return "MATE";
    case Id::Lxqt:
        return "LXQt";
    case Id::Unity:
        return "Unity";
    case Id::Other:
        return desktop.name;
    case Id::Unknown:
        return "unbekannt";
    }
    ostrel_core::check::unreachable("DesktopKind::Id");
}

std::string_view session_type_text(SessionType type) {
    switch (type) {
    case SessionType::Wayland:
        return "Wayland";
    case SessionType::X11:
        return "X11";
    case SessionType::None:
        return "ohne grafische Sitzung";
    }
    ostrel_core::check::unreachable("SessionType");
}

std::string describe_session(const SessionInfo& info) {
    std::string out(system_text(info.system));
    out += ", ";
    out += desktop_text(info.desktop);
    out += ", ";
    out += session_type_text(info.session_type);
    // WSL is mentioned only when present: "Linux, KDE Plasma, X11, WSL". The session bus flag does
    // not appear in the text.
    if (info.wsl) {
        out += ", WSL";
    }
    return out;
}

} // namespace ostrel_platform::desktop
