/*
 * Merges two lists of recipient suggestions and passes the result through one filter, and trims an
 * address for sending. Neither function keeps state between calls.
 */
#include "ostrel_mail_ui/recipient_suggestions.hpp"

#include <ostrel_core/text.hpp>
#include <ostrel_mail_ui/conversions.hpp>
#include <ostrel_mail_ui/message_text.hpp>
#include <ostrel_mail_ui/quoting.hpp>
#include <span>
#include <string>
#include <utility>

namespace ostrel_mail_ui::session {

namespace text = ostrel_core::text;

std::vector<Recipient> merge_recipient_suggestions(std::vector<Recipient> book,
                                                   const std::vector<Recipient>& candidates,
                                                   std::string_view typed) {
    // The book's entries and the matching candidates pass one filter, so an address the book
    // gave is not offered again.
    const std::string query = text::to_lower(text::trim(typed));
    if (!query.empty())
        for (const Recipient& candidate : candidates)
            if (module::address_matches(query, candidate.address, candidate.name))
                book.push_back(candidate);
    quoting::RecipientFilter filter;
    // The span views the storage of book, so every candidate must be appended before this line; a
    // later push_back could reallocate and leave the span dangling.
    std::span<const Recipient> remaining(book);
    std::vector<Recipient> out;
    // One filter object serves the whole loop, so what it has seen in the book's entries also
    // applies to the candidates behind them.
    while (std::optional<Recipient> next = conversions::next_recipient_candidate(remaining, filter))
        out.push_back(std::move(*next));
    return out;
}

Recipient outgoing_address(const Recipient& recipient) {
    return {std::string(text::trim(recipient.address)), recipient.name};
}

} // namespace ostrel_mail_ui::session
