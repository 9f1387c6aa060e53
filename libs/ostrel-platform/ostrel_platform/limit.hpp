// Why a desktop feature is not available here: shared by the notifications, the tray item and
// the session detection. The hub shows the text key's translation; the display text is the
// fixed German form used in error texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrel_platform {

enum class PlatformLimit : std::uint8_t {
    NotImplemented = 0,
    Unverified = 1,
    NoSessionBus = 2,
    NoDesktop = 3,
    GnomeExtension = 4,
    NoTrayHost = 5,
    WaylandRaise = 6,
    MacBundle = 7,
    DisabledBySystem = 8,
};

std::string_view text_key(PlatformLimit limit);
std::string_view display_text(PlatformLimit limit);

} // namespace ostrel_platform
