#include "ostrel_ui/recipient_field/text_rules.hpp"

#include <ostrel_core/text.hpp>
#include <unicode/uchar.h>

namespace ostrel_ui::recipient_field {

namespace text = ostrel_core::text;

Split split_recipients(std::string_view input) {
    Split out;
    bool in_quotes = false;
    bool in_angle = false;
    std::size_t start = 0;
    // Every character that matters is ASCII, so a byte walk never splits a UTF-8 sequence.
    for (std::size_t i = 0; i < input.size(); ++i) {
        char c = input[i];
        if (c == '"') {
            in_quotes = !in_quotes;
        } else if (c == '<' && !in_quotes) {
            in_angle = true;
        } else if (c == '>' && !in_quotes) {
            in_angle = false;
        } else if ((c == '\n' || c == '\r' || c == ',' || c == ';') && !in_quotes && !in_angle) {
            out.tokens.push_back(input.substr(start, i - start));
            start = i + 1;
        }
    }
    out.rest = input.substr(start);
    return out;
}

std::optional<Recipient> parse_recipient(std::string_view token) {
    std::string_view t = text::trim(token);
    if (t.empty())
        return std::nullopt;
    if (t.back() == '>') {
        if (auto open = t.rfind('<'); open != std::string_view::npos) {
            std::string_view name = text::trim(t.substr(0, open));
            while (!name.empty() && name.front() == '"')
                name.remove_prefix(1);
            while (!name.empty() && name.back() == '"')
                name.remove_suffix(1);
            name = text::trim(name);
            Recipient r;
            r.address = std::string(text::trim(t.substr(open + 1, t.size() - open - 2)));
            if (!name.empty())
                r.name = std::string(name);
            return r;
        }
    }
    return Recipient{std::string(t), std::nullopt};
}

namespace {

bool forbidden_in_local(char32_t c) {
    if (c <= 31 || (c >= 127 && c <= 159) || text::is_white_space(c))
        return true;
    switch (c) {
    case '<':
    case '>':
    case '(':
    case ')':
    case ',':
    case ';':
    case ':':
    case '"':
    case '[':
    case ']':
    case '\\':
    case '@':
        return true;
    default:
        return false;
    }
}

bool allowed_in_domain(char32_t c) {
    return c == '-' || c == '.' || u_isalnum(UChar32(c));
}

} // namespace

bool is_valid_address(std::string_view address) {
    auto at = address.find('@');
    if (at == std::string_view::npos)
        return false;
    std::string_view local = address.substr(0, at);
    std::string_view domain = address.substr(at + 1);
    if (local.empty() || local.front() == '.' || local.back() == '.' ||
        local.find("..") != std::string_view::npos)
        return false;
    if (domain.empty() || domain.front() == '.' || domain.front() == '-' || domain.back() == '.' ||
        domain.back() == '-' || domain.find("..") != std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < local.size();)
        if (forbidden_in_local(text::next_char(local, i)))
            return false;
    for (std::size_t i = 0; i < domain.size();)
        if (!allowed_in_domain(text::next_char(domain, i)))
            return false;
    return true;
}

std::string display_form(const Recipient& r) {
    if (!r.name)
        return r.address;
    const std::string& name = *r.name;
    if (name.find_first_of(",;<>") == std::string::npos)
        return name + " <" + r.address + ">";
    return "\"" + name + "\" <" + r.address + ">";
}

bool same_address(std::string_view a, std::string_view b) {
    return text::to_lower(a) == text::to_lower(b);
}

} // namespace ostrel_ui::recipient_field
