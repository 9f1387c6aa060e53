#include "ostrel_ui/recipient_field/text_rules.hpp"

#include <ostrel_core/store.hpp>
#include <ostrel_core/text.hpp>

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

bool is_valid_address(std::string_view address) {
    // The same rule as the send check, so a chip never passes what sending refuses.
    return ostrel_core::store::is_valid_address(
        ostrel_core::store::Address{std::string(address), std::nullopt});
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
