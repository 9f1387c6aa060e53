/*
 * Tests how the desktop is named and how a session is described from environment variables. The
 * first test passes the two name lists directly to desktop_kind; the second sets real variables,
 * calls detect_session and compares the sentence that describe_session builds from the result.
 * Both run through tables, so a new rule is best covered by adding a row.
 */
#include "platform_fixtures.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostrel_platform/desktop.hpp>

using namespace ostrel_platform::desktop;
using platform_test::ScopedEnv;
using Id = DesktopKind::Id;

TEST(DesktopKind, KnownNamesThenAliasesThenTheFirstName) {
    using Lists = std::pair<std::optional<std::string_view>, std::optional<std::string_view>>;
    // Known names are searched in both lists before aliases such as "ubuntu" or "Pop" are tried,
    // and the first non-empty name is the last resort. So "ubuntu" alone gives GNOME, but with
    // "plasma" in the second list it gives KDE. Lists are split at colons, parts are trimmed, and
    // letter case does not matter for known names.
    const std::vector<std::pair<Lists, DesktopKind>> cases = {
        {{"ubuntu:GNOME", std::nullopt}, DesktopKind::of(Id::Gnome)},
        {{"ubuntu", std::nullopt}, DesktopKind::of(Id::Gnome)},
        {{"Pop", std::nullopt}, DesktopKind::of(Id::Gnome)},
        {{"ubuntu", "plasma"}, DesktopKind::of(Id::Kde)}, // a known name in the second list first
        {{"X-Cinnamon", std::nullopt}, DesktopKind::of(Id::Cinnamon)},
        {{std::nullopt, "plasmawayland"}, DesktopKind::of(Id::Kde)},
        {{"XFCE", std::nullopt}, DesktopKind::of(Id::Xfce)},
        {{"mate", std::nullopt}, DesktopKind::of(Id::Mate)},
        {{"LXQt", std::nullopt}, DesktopKind::of(Id::Lxqt)},
        {{"Unity7", std::nullopt}, DesktopKind::of(Id::Unity)},
        {{"sway", std::nullopt}, DesktopKind::other("sway")},
        {{"sway", "Hyprland"}, DesktopKind::other("sway")},
        {{"", "Hyprland"}, DesktopKind::other("Hyprland")},
        {{" : KDE: ", std::nullopt}, DesktopKind::of(Id::Kde)},
        {{"", ""}, DesktopKind::of(Id::Unknown)},
        {{std::nullopt, std::nullopt}, DesktopKind::of(Id::Unknown)},
        {{" : ", " "}, DesktopKind::of(Id::Unknown)},
    };
    for (const auto& [lists, expected] : cases) {
        EXPECT_EQ(desktop_kind(lists.first, lists.second), expected)
            << lists.first.value_or("(none)") << " / " << lists.second.value_or("(none)");
    }
}

TEST(DetectSession, ReadsTheEnvironment) {
    struct Case {
        std::vector<std::pair<const char*, std::optional<std::string>>> env;
        std::string text;
        bool session_bus;
    };
    // Every variable the detection reads, unset unless a case sets it.
    const std::vector<const char*> all = {"XDG_CURRENT_DESKTOP",
                                          "DESKTOP_SESSION",
                                          "XDG_SESSION_TYPE",
                                          "WAYLAND_DISPLAY",
                                          "DISPLAY",
                                          "WSL_DISTRO_NAME",
                                          "WSL_INTEROP",
                                          "DBUS_SESSION_BUS_ADDRESS",
                                          "XDG_RUNTIME_DIR"};
    // A session type of wayland or x11 wins over the display variables, in any case and with
    // blanks around it. Another type such as "tty" decides nothing, so DISPLAY then gives X11.
    // Values made only of blanks count as unset.
    const std::vector<Case> cases = {
        {{{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}, {"XDG_SESSION_TYPE", "wayland"}},
         "Linux, GNOME, Wayland",
         false},
        {{{"DESKTOP_SESSION", "plasmawayland"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         "Linux, KDE Plasma, Wayland",
         false},
        {{{"XDG_CURRENT_DESKTOP", "sway"}, {"XDG_SESSION_TYPE", "tty"}, {"DISPLAY", ":0"}},
         "Linux, sway, X11",
         false},
        {{{"XDG_SESSION_TYPE", " WayLand "}, {"DISPLAY", ":0"}},
         "Linux, unbekannt, Wayland",
         false},
        {{{"XDG_SESSION_TYPE", "X11"}, {"WAYLAND_DISPLAY", "w"}}, "Linux, unbekannt, X11", false},
        {{}, "Linux, unbekannt, ohne grafische Sitzung", false},
        {{{"WSL_INTEROP", "/run/WSL/1_interop"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/x"}},
         "Linux, unbekannt, ohne grafische Sitzung, WSL",
         true},
        {{{"WSL_DISTRO_NAME", "  "}, {"XDG_RUNTIME_DIR", ""}, {"DISPLAY", " "}},
         "Linux, unbekannt, ohne grafische Sitzung",
         false},
        {{{"XDG_RUNTIME_DIR", "/run/user/1"}, {"XDG_CURRENT_DESKTOP", "KDE\xFF"}},
         "Linux, unbekannt, ohne grafische Sitzung", // not UTF-8: as if unset
         true},
    };
    for (const auto& c : cases) {
        // The list starts with every variable unset, so the environment of the machine that runs
        // the test cannot leak into a case.
        ScopedEnv::Vars vars;
        for (const char* name : all) {
            vars.emplace_back(name, std::nullopt);
        }
        for (const auto& [name, value] : c.env) {
            // The search result is dereferenced without comparing it to the end, so a case may
            // only use variables that are listed in "all".
            std::ranges::find(vars, std::string_view(name), [](const auto& v) {
                return std::string_view(v.first);
            })->second = value;
        }
        // Must stay alive until detect_session has run, because its destructor puts the old values
        // back.
        ScopedEnv env(vars);
        const SessionInfo info = detect_session();
        EXPECT_EQ(describe_session(info), c.text);
        // Either DBUS_SESSION_BUS_ADDRESS or a non-empty XDG_RUNTIME_DIR is enough for a session
        // bus; the cases set one or the other.
        EXPECT_EQ(info.session_bus, c.session_bus) << c.text;
        EXPECT_EQ(info.system, SystemKind::Linux);
    }
}
