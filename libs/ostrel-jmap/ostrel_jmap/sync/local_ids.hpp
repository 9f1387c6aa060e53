#pragma once

// Local ids: ids that the engine makes for objects the server does not know yet.

#include <string_view>

namespace ostrel_jmap::sync {

// True when the id contains "/~" ("{}/~{}" for message copies, "{}/~o{}" for folders).
constexpr bool is_derived_id(std::string_view id) {
    return id.find("/~") != std::string_view::npos;
}

} // namespace ostrel_jmap::sync
