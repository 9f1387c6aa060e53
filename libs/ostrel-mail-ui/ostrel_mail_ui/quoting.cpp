/*
 * Splits message text into paragraphs, one per line, each with a quote depth, and filters
 * recipients. `body_paragraphs` keeps the depth the text already has, `answered_paragraphs` puts
 * everything one level deeper, and both leave the markers to `quoted`.
 */
#include <algorithm>
#include <ostrel_core/collections.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_mail_ui/quoting.hpp>

namespace ostrel_mail_ui::quoting {
namespace {

// The largest value the `std::uint8_t` depth can hold; without the limit, 256 would wrap round to
// 0.
constexpr std::size_t kMaxDepth = 255;

// Counts the leading ">" (the whole run is dropped, the count saturates) and drops one space
// after them when `always_space` or at least one ">" was found.
Paragraph quoted(std::string_view line, std::size_t base, bool always_space) {
    std::size_t n = 0;
    while (n < line.size() && line[n] == '>') {
        ++n;
    }
    std::string_view rest = line.substr(n);
    if ((n > 0 || always_space) && !rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    // With base 1, ">> hi" gives depth 3 and the text "hi".
    const std::size_t depth = std::min(base + n, kMaxDepth);
    return Paragraph{std::string(rest), static_cast<std::uint8_t>(depth)};
}

} // namespace

// Empty text gives no paragraphs, and a final newline adds none: "a\n" gives just "a".
std::vector<Paragraph> body_paragraphs(std::string_view text) {
    std::vector<Paragraph> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        std::string_view line = text.substr(start, last ? std::string_view::npos : end - start);
        if (!last && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        out.push_back(line.starts_with('>') ? quoted(line, 0, false)
                                            : Paragraph{std::string(line), 0});
        if (last) {
            break;
        }
        start = end + 1;
    }
    return out;
}

// Gives at least one paragraph: empty text becomes an empty one at depth 1, and "a\n" gives "a"
// and an empty one.
std::vector<Paragraph> answered_paragraphs(std::string_view text) {
    std::vector<Paragraph> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            out.push_back(quoted(text.substr(start), 1, true));
            return out;
        }
        out.push_back(quoted(text.substr(start, end - start), 1, true));
        start = end + 1;
    }
}

// Not a pure test: an accepted address is remembered, so asking again, in whatever letter case,
// gives false. Addresses that are not personal are turned away before they are recorded.
bool RecipientFilter::keep_address(std::string_view address) {
    return ostrel_core::collections::is_personal_address(address) &&
           seen_.insert(ostrel_core::text::to_lower(address)).second;
}

} // namespace ostrel_mail_ui::quoting
