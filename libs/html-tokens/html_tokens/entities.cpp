#include <algorithm>
#include <html_tokens/entities.hpp>

namespace html_tokens {
namespace {

constexpr std::size_t longest_name = 32;

bool is_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

const detail::NamedReference* find(std::string_view name) {
    const auto* begin = detail::named_references;
    const auto* end = begin + detail::named_reference_count;
    const auto* it =
        std::lower_bound(begin, end, name, [](const detail::NamedReference& r, std::string_view n) {
            return r.name < n;
        });
    return it != end && it->name == name ? it : nullptr;
}

} // namespace

ReferenceMatch match_named_reference(std::string_view text) {
    // Names are letters and digits, some ending in ";": only such a prefix can match, and no name
    // is longer than 32 bytes, so the search costs a bounded number of lookups.
    std::size_t run = 0;
    while (run < text.size() && run < longest_name && is_alnum(text[run])) {
        ++run;
    }
    if (run < text.size() && text[run] == ';' && run < longest_name) {
        if (const auto* r = find(text.substr(0, run + 1))) {
            return {r->name, r->value};
        }
    }
    for (std::size_t len = run; len > 0; --len) {
        if (const auto* r = find(text.substr(0, len))) {
            return {r->name, r->value};
        }
    }
    return {};
}

} // namespace html_tokens
