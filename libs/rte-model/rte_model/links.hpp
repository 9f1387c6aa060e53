#pragma once

// Link detection in plain text (pasting, the word just typed, spell checking) and the
// normalisation of addresses typed into the link dialog. Offsets are UTF-8 byte offsets; every
// test is linear in the length of its text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rte_model::links {

struct DetectedLink {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string address; // begins with "https://", "http://" or "mailto:" (case as written)

    bool operator==(const DetectedLink&) const = default;
};

// A token separator: White_Space, U+2028 or U+FFFC.
bool is_separator(char32_t c);

// Every link in `text`, in text order, one at most per token.
std::vector<DetectedLink> find_links(std::string_view text);

// The link in the last token of `text` (the paragraph text before the caret).
std::optional<DetectedLink> link_before(std::string_view text);

// The link in one token, its surrounding punctuation trimmed; offsets into the token.
std::optional<DetectedLink> detect_link(std::string_view token);

// The address the link dialog stores for what the user typed; nothing when it is refused.
std::optional<std::string> normalize_link_address(std::string_view text);

// Leading white space removed, the text begins with "http://", "https://" or "mailto:" (ASCII
// case ignored).
bool has_link_scheme(std::string_view text);
bool is_email_address(std::string_view text);
// A domain, optionally with a port and followed by a path, query or fragment.
bool is_web_host(std::string_view text);
// At least two labels of letters, digits and inner "-"; the last of two or more letters.
bool is_domain(std::string_view text);

} // namespace rte_model::links
