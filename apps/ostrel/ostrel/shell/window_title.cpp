/*
 * Chooses between the translated title pattern, filled with the place, and the build's brand when
 * there is no place.
 */
#include <ostrel/main/build_info.hpp>
#include <ostrel/shell/window_title.hpp>
#include <ostrel_i18n/translator.hpp>

namespace ostrel::shell {

std::string window_title(const std::optional<std::string>& place) {
    if (!place)
        return std::string(main::build_info().brand);
    return ostrel_i18n::tr_args("shell-window-title", {{"place", *place}});
}

} // namespace ostrel::shell
