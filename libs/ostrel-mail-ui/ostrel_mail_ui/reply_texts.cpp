/*
 * Prepares what a reply or forward starts with: its subject, recipients, sending identity, quote
 * header and body. The functions keep no state and can be called in any order; quoted_body calls
 * quote_header itself. Address comparisons go through the reading helpers, while reply_recipients
 * also keeps its own set of normalized addresses to drop duplicates.
 */
#include "ostrel_mail_ui/reply_texts.hpp"

#include <algorithm>
#include <array>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/body_links.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/message_text.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <unordered_set>
#include <utility>

namespace ostrel_mail_ui::session {

namespace {

namespace doc = rte_model::doc;
namespace text = ostrel_core::text;
using ostrel_core::store::Address;

// The length test comes first, so a subject shorter than the prefix, such as "R", never matches.
bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && text::ascii_iequals(s.substr(0, prefix.size()), prefix);
}

// Removes Unicode white space at the end only.
std::string_view trim_end(std::string_view s) {
    const std::string_view both = text::trim(s);
    if (both.empty())
        return {};
    // Relies on trim returning a view into s: the pointer difference is the length of the leading
    // white space. For "  ab " that is 2, plus 2 for "ab", so the first 4 characters stay and the
    // indentation survives. The all-blank case returns earlier because there is no text to measure
    // from.
    return s.substr(0, static_cast<std::size_t>(both.data() - s.data()) + both.size());
}

void tag_signature(std::vector<doc::Block>& blocks) {
    for (doc::Block& block : blocks)
        block.kind = doc::Signature{};
}

} // namespace

std::string response_subject(ResponseKind kind, std::string_view subject) {
    // German and English prefixes both count, whatever the interface language. Only those of the
    // same kind do: replying to "re: Plan" leaves the subject as it is, while replying to "WG:
    // Plan" still puts the reply prefix in front.
    static constexpr std::array<std::string_view, 2> reply_prefixes = {"AW:", "RE:"};
    static constexpr std::array<std::string_view, 3> forward_prefixes = {"WG:", "FW:", "FWD:"};
    const std::string_view trimmed = text::trim(subject);
    const bool forward = kind == ResponseKind::Forward;
    const auto has = [&](std::string_view prefix) { return starts_with_ascii_ci(trimmed, prefix); };
    if (forward ? std::any_of(forward_prefixes.begin(), forward_prefixes.end(), has)
                : std::any_of(reply_prefixes.begin(), reply_prefixes.end(), has))
        return std::string(trimmed);
    return texts::prefixed_subject(
        ostrel_i18n::tr(forward ? "mail-compose-prefix-forward" : "mail-compose-prefix-reply"),
        trimmed);
}

ResponseRecipients reply_recipients(ResponseKind kind, const ostrel_core::store::Message& source,
                                    const std::vector<std::string>& own) {
    ResponseRecipients out;
    if (kind == ResponseKind::Forward)
        return out;
    std::unordered_set<std::string> added;
    // The set is shared by To and Cc, so the first list to take an address keeps it; that is why
    // To is filled before Cc. Keys are trimmed and lower-cased, but the address is stored as it
    // came.
    const auto add = [&](const Address& address, std::vector<Address>& target) {
        if (reading::address_in_list(own, address.email))
            return;
        if (added.insert(text::to_lower(text::trim(address.email))).second)
            target.push_back(address);
    };
    const bool all = kind == ResponseKind::ReplyAll;
    // For a message from A to the user and B with C in Cc, a reply goes to A alone; reply-all puts
    // A and B in To and C in Cc.
    if (!reading::address_in_list(own, source.from.email)) {
        add(source.from, out.to);
        if (all)
            for (const Address& a : source.to)
                add(a, out.to);
    } else {
        // Answering one's own message continues the conversation with its recipients.
        for (const Address& a : source.to)
            add(a, out.to);
    }
    if (all)
        for (const Address& a : source.cc)
            add(a, out.cc);
    // Reached when every candidate was one of the user's own addresses, as in a note to oneself.
    // The sender is pushed directly because add would drop it again.
    if (out.to.empty())
        out.to.push_back(source.from);
    return out;
}

// Tries, in order, the preferred identity, one whose address is among the given addresses, one
// with the account's own address, then the account's first. The result is an index into
// identities; it is 0 when the account has none, even if the list is empty, so a caller must check
// for that before indexing.
std::size_t choose_identity(const std::vector<IdentityChoice>& identities, const AccountId& account,
                            std::string_view own_address,
                            const std::optional<ostrel_core::store::Id>& preferred,
                            const std::vector<Address>& addresses) {
    const auto first = [&](auto&& matches) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < identities.size(); ++i)
            if (identities[i].account == account && matches(identities[i]))
                return i;
        return std::nullopt;
    };
    if (preferred)
        if (auto i = first([&](const IdentityChoice& c) { return c.identity == preferred; }))
            return *i;
    // The identities form the outer loop, so their order decides, not that of the addresses: with
    // identities a, b and addresses b, a the result is a.
    if (!addresses.empty())
        if (auto i = first([&](const IdentityChoice& c) {
                return std::any_of(addresses.begin(), addresses.end(), [&](const Address& a) {
                    return reading::same_address(c.address, a.email);
                });
            }))
            return *i;
    if (auto i = first(
            [&](const IdentityChoice& c) { return reading::same_address(c.address, own_address); }))
        return *i;
    return first([](const IdentityChoice&) { return true; }).value_or(0);
}

std::vector<editor::QuoteHeaderLine> quote_header(const ostrel_core::store::Message& source,
                                                  const list::DisplaySettings& settings) {
    using ostrel_i18n::tr;
    std::vector<editor::QuoteHeaderLine> lines;
    lines.push_back({tr("mail-compose-quote-from"), source.from.fmt()});
    lines.push_back(
        {tr("mail-compose-quote-sent"), list::format_long_date_time(settings, source.date)});
    lines.push_back({tr("mail-compose-quote-to"), reading::join_mailboxes(source.to)});
    // Without Cc recipients the line is left out; the To line stays even when it has no
    // recipients.
    if (!source.cc.empty())
        lines.push_back({tr("mail-compose-quote-cc"), reading::join_mailboxes(source.cc)});
    lines.push_back({tr("mail-compose-quote-subject"), source.subject});
    return lines;
}

doc::Document quoted_body(std::vector<doc::Block> signature,
                          const ostrel_core::store::Message& source, std::string_view text,
                          const list::DisplaySettings& settings) {
    return editor::reply_document(std::move(signature), quote_header(source, settings),
                                  trim_end(text));
}

doc::Document body_with_text(const std::optional<std::string>& text,
                             std::vector<doc::Block> signature) {
    // Tagging comes before the branch so that both results carry a marked signature.
    tag_signature(signature);
    // No text and an empty text differ: only the former takes this path, while an empty string is
    // built below and still gets the separator before a signature.
    if (!text)
        return editor::document_from_plain_text(std::move(signature));
    std::vector<doc::Block> blocks = doc::Document::from_plain_text(*text).blocks();
    if (!signature.empty()) {
        // A default block separates text and signature. It goes into blocks, not signature, so it
        // is not tagged as part of the signature.
        blocks.emplace_back();
        for (doc::Block& block : signature)
            blocks.push_back(std::move(block));
    }
    return doc::Document::from_blocks(std::move(blocks));
}

} // namespace ostrel_mail_ui::session
