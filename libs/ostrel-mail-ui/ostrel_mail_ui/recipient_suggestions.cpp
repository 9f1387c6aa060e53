#include "ostrel_mail_ui/recipient_suggestions.hpp"

#include <ostrel_core/text.hpp>
#include <ostrel_mail_ui/quoting.hpp>
#include <string>
#include <utility>

namespace ostrel_mail_ui::session {

namespace text = ostrel_core::text;

std::vector<Recipient> merge_recipient_suggestions(std::vector<Recipient> book,
                                                   const std::vector<Recipient>& candidates,
                                                   std::string_view typed) {
    quoting::RecipientFilter filter;
    std::vector<Recipient> out;
    for (Recipient& entry : book)
        if (filter.keep_address(entry.address))
            out.push_back(std::move(entry));
    const std::string query = text::to_lower(text::trim(typed));
    if (query.empty())
        return out;
    const auto holds = [&](std::string_view s) {
        return text::to_lower(s).find(query) != std::string::npos;
    };
    for (const Recipient& candidate : candidates) {
        const bool matches = holds(candidate.address) || (candidate.name && holds(*candidate.name));
        if (matches && filter.keep_address(candidate.address))
            out.push_back(candidate);
    }
    return out;
}

Recipient outgoing_address(const Recipient& recipient) {
    return {std::string(text::trim(recipient.address)), recipient.name};
}

} // namespace ostrel_mail_ui::session
