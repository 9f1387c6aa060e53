// What a reply, a reply to all or a forward starts with: its subject, its recipients, the
// identity it is sent from and its body with the quoted message; and the body of a new message
// that comes with a text. Plain functions over plain records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/display_settings.hpp>
#include <ostrel_mail_ui/editor_documents.hpp>
#include <ostrel_mail_ui/response_kind.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_mail_ui::session {

using ostrel_mail_ui::ResponseKind;

// The trimmed subject, prefixed with "mail-compose-prefix-reply" or "-forward" unless it starts
// with one of the kind's prefixes already ("AW:", "RE:"; "WG:", "FW:", "FWD:"; any case).
std::string response_subject(ResponseKind kind, std::string_view subject);

struct ResponseRecipients {
    std::vector<ostrel_core::store::Address> to;
    std::vector<ostrel_core::store::Address> cc;
    bool operator==(const ResponseRecipients&) const = default;
};

// Nobody for a forward. A reply goes to the sender, or to the To recipients when the sender is
// one of `own`; a reply to all adds the To and Cc recipients. Own addresses are left out, every
// address comes once (in the first list it appears in), and a reply left without anybody goes
// back to the sender. Addresses compare trimmed and without letter case.
ResponseRecipients reply_recipients(ResponseKind kind, const ostrel_core::store::Message& source,
                                    const std::vector<std::string>& own);

// Among the identities of `account`: the preferred one, else the first whose address is one of
// `addresses` (where the answered message went), else the one with the account's own address,
// else the account's first; index 0 when the account has none.
std::size_t choose_identity(const std::vector<IdentityChoice>& identities, const AccountId& account,
                            std::string_view own_address,
                            const std::optional<ostrel_core::store::Id>& preferred,
                            const std::vector<ostrel_core::store::Address>& addresses);

// The quote-header lines of a reply or forward to `source`: from, sent, to, cc (only when there
// are any) and subject.
std::vector<editor::QuoteHeaderLine> quote_header(const ostrel_core::store::Message& source,
                                                  const list::DisplaySettings& settings);

// The body of a reply or forward: room to write, the signature, the header lines and the
// answered text (trailing white space dropped) as quotes.
rte_model::doc::Document quoted_body(std::vector<rte_model::doc::Block> signature,
                                     const ostrel_core::store::Message& source,
                                     std::string_view text, const list::DisplaySettings& settings);

// A new message's body: the text one paragraph per line, then an empty line and the signature;
// without a text, room to write above the signature.
rte_model::doc::Document body_with_text(const std::optional<std::string>& text,
                                        std::vector<rte_model::doc::Block> signature);

} // namespace ostrel_mail_ui::session
