// What a recipient field offers while the user types: the address book's suggestions, then the
// field's own candidates that match the text, without system addresses and each address once;
// and a recipient's address as it goes into the outgoing message.
#pragma once

#include <ostrel_ui/recipient_field/text_rules.hpp>
#include <string_view>
#include <vector>

namespace ostrel_mail_ui::session {

using ostrel_ui::recipient_field::Recipient;

// `book` in its order, then each candidate whose address or name holds the typed text (trimmed;
// letter case ignored in the Unicode sense); a blank text matches no candidate. An address comes
// once whatever its letter case, in the form it came first; "zentral@" and "noreply@" never.
std::vector<Recipient> merge_recipient_suggestions(std::vector<Recipient> book,
                                                   const std::vector<Recipient>& candidates,
                                                   std::string_view typed);

// The address trimmed, the name as it is.
Recipient outgoing_address(const Recipient& recipient);

} // namespace ostrel_mail_ui::session
