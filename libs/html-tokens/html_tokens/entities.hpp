#pragma once

// Named character references of HTML ("&amp;", "&notin;", the legacy forms without ";").

#include <cstddef>
#include <string_view>

namespace html_tokens {

// Longest name that equals the leading part of `text` (the text after "&"), or an empty view.
// The name includes its ";" when it has one.
struct ReferenceMatch {
    std::string_view name;
    std::string_view value; // UTF-8
};
ReferenceMatch match_named_reference(std::string_view text);

namespace detail {
struct NamedReference {
    std::string_view name;
    std::string_view value;
};
extern const NamedReference named_references[];
extern const std::size_t named_reference_count;
} // namespace detail

} // namespace html_tokens
