#pragma once

// The application launcher: entries built from the portal discovery document, and the state
// that keeps the last loaded list and the last load failure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_core::portal {

enum class AppState { Ready, Disturbed, SettingUp, Other };

// One application of the portal document, as the discovery mapping delivers it.
struct PortalApp {
    std::string id;
    std::string name;
    std::string generic_name;
    std::string icon;
    std::optional<std::string> url;
    std::optional<std::string> hint;
    bool is_tool = false; // the document's kind is "tool"
    AppState state = AppState::Other;
    bool operator==(const PortalApp&) const = default;
};

// One menu entry: `url` only when it can be opened, `status` only when it cannot.
struct LauncherEntry {
    std::string id;
    std::string title;
    std::string subtitle;
    std::string icon;
    std::optional<std::string> url;
    std::optional<std::string> status;
    bool is_start = false; // the portal start page
    bool operator==(const LauncherEntry&) const = default;
};

namespace reason {
// The portal could not be reached (connection, TLS or time-out).
struct Transport {
    bool operator==(const Transport&) const = default;
};
// The portal answered with this HTTP status.
struct HttpStatus {
    std::uint16_t status = 0;
    bool operator==(const HttpStatus&) const = default;
};
} // namespace reason

using UnavailableReason = std::variant<reason::Transport, reason::HttpStatus>;

namespace load_failure {
struct Unavailable {
    UnavailableReason reason;
    bool operator==(const Unavailable&) const = default;
};
struct Malformed {
    bool operator==(const Malformed&) const = default;
};
} // namespace load_failure

using LoadFailure = std::variant<load_failure::Unavailable, load_failure::Malformed>;

// The outcome of a load: the list, or why there is none.
using LoadResult = std::variant<std::vector<LauncherEntry>, LoadFailure>;

// A loaded list was stored; `changed` tells whether it differs from the one before.
struct ListApplied {
    bool changed = false;
    bool operator==(const ListApplied&) const = default;
};

// What `LauncherState::apply` changed: nothing (the same failure again), a list, or a new
// failure.
using Applied = std::variant<std::monostate, ListApplied, LoadFailure>;

struct LauncherState {
    std::optional<std::vector<LauncherEntry>> list;
    std::optional<LoadFailure> failure;

    Applied apply(LoadResult result);
};

// "bereit", "gestoert", "einrichtung" (trimmed, case-sensitive); anything else is Other.
AppState parse_app_state(std::string_view text);

std::vector<LauncherEntry> launcher_entries(std::optional<std::string_view> portal_url,
                                            const std::optional<std::vector<PortalApp>>& apps);

} // namespace ostrel_core::portal
