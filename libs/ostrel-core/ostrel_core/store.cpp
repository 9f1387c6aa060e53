/*
 * Holds the rules for addresses, previews, send times, content ids and list order, as functions
 * that keep no state and report a refusal through their return value. Text is decoded to code
 * points where characters are counted or classified, and handled as bytes where ids are compared.
 * The recipient check walks a draft's address lists and puts each address through the validity
 * test, while the content-id functions share one way of removing angle brackets.
 */
#include <ostrel_core/check.hpp>
#include <ostrel_core/search/matching.hpp>
#include <ostrel_core/store.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel_core {

std::string Address::fmt() const {
    if (!name) {
        return email;
    }
    std::string out;
    out.reserve(name->size() + email.size() + 3);
    out.append(*name).append(" <").append(email).append(">");
    return out;
}

} // namespace ostrel_core

namespace ostrel_core::store {
namespace {

// Non-empty, no "." at either end, no "..".
bool dots_ok(std::u32string_view part) {
    // The empty test must stay first, because front and back need at least one character.
    return !part.empty() && part.front() != U'.' && part.back() != U'.' &&
           part.find(U"..") == std::u32string_view::npos;
}

// Refuses control characters, white space and the listed punctuation; other characters pass,
// including letters outside ASCII.
bool local_char_ok(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || text::is_white_space(c)) {
        return false;
    }
    switch (c) {
    case U'"':
    case U'(':
    case U')':
    case U',':
    case U':':
    case U';':
    case U'<':
    case U'>':
    case U'@':
    case U'[':
    case U']':
    case U'\\':
        return false;
    default:
        return true;
    }
}

// Removes every leading and trailing "<" and ">".
std::string_view strip_angles(std::string_view s) {
    while (!s.empty() && (s.front() == '<' || s.front() == '>')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == '<' || s.back() == '>')) {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace

std::string preview_text(std::string_view input) {
    constexpr std::size_t limit = 140;
    const std::u32string chars = text::decode_utf8_lossy(input);
    std::string out;
    // The limit counts code points, and one takes up to four bytes in UTF-8.
    out.reserve(std::min(input.size(), limit * 4));
    std::size_t count = 0;
    bool pending_space = false;
    for (char32_t c : chars) {
        if (count == limit) {
            break;
        }
        if (text::is_white_space(c)) {
            // A run of white space is only noted here and written before the next visible
            // character, so white space ending the input adds nothing. While the count is 0 it is
            // dropped: "  a \n b " gives "a b".
            pending_space = count > 0;
            continue;
        }
        if (pending_space) {
            out.push_back(' ');
            pending_space = false;
            if (++count == limit) {
                break;
            }
        }
        text::append_utf8(out, c);
        ++count;
    }
    return out;
}

Address normalized_address(std::string_view name, std::string_view email) {
    Address out{std::string(email), std::nullopt};
    const std::string_view trimmed = text::trim(name);
    if (!trimmed.empty()) {
        out.name = std::string(trimmed);
    }
    return out;
}

bool is_valid_address(const Address& address) {
    const std::u32string s = text::decode_utf8_lossy(address.email);
    // Splits at the first "@". A second one lands in the domain and fails the character test
    // there.
    const auto at = s.find(U'@');
    if (at == std::u32string::npos) {
        return false;
    }
    const std::u32string_view all(s);
    const auto local = all.substr(0, at);
    const auto domain = all.substr(at + 1);
    if (!dots_ok(local) || !dots_ok(domain)) {
        return false;
    }
    for (char32_t c : local) {
        if (!local_char_ok(c)) {
            return false;
        }
    }
    // Reading both ends is allowed here because the dot test has already refused an empty domain.
    if (domain.front() == U'-' || domain.back() == U'-') {
        return false;
    }
    for (char32_t c : domain) {
        if (c != U'-' && c != U'.' && !search::matching::is_alphanumeric(c)) {
            return false;
        }
    }
    return true;
}

bool has_subject(const Draft& draft) {
    return !text::trim(draft.subject).empty();
}

SendTimeVerdict check_send_time(Instant when, Instant now, std::uint64_t max_send_delay) {
    if (max_send_delay == 0) {
        return SendTimeVerdict::Unavailable;
    }
    std::int64_t seconds = 0;
    // With moments far enough apart the difference does not fit in 64 bits; its sign, taken from a
    // direct comparison, still decides the verdict.
    if (__builtin_sub_overflow(when.seconds, now.seconds, &seconds)) {
        return when.seconds < now.seconds ? SendTimeVerdict::InPast : SendTimeVerdict::TooFar;
    }
    // A part of a second short of the next whole one does not count.
    if (when.nanoseconds < now.nanoseconds && seconds > 0) {
        // From 9.5 s to 11.2 s the whole seconds differ by 2, but only 1.7 s lie between, so 1 is
        // counted.
        --seconds;
    }
    if (seconds <= 0) {
        return SendTimeVerdict::InPast;
    }
    // The cast keeps the value, since zero and negative differences have returned above. A delay
    // exactly equal to the limit is accepted.
    if (static_cast<std::uint64_t>(seconds) > max_send_delay) {
        return SendTimeVerdict::TooFar;
    }
    return SendTimeVerdict::Ok;
}

std::optional<SendProblem> check_recipients(const Draft& draft) {
    const RecipientRange recipients = recipients_iter(draft);
    // No recipients is a problem of its own; without this test an empty draft would pass, as the
    // loop would find nothing invalid.
    if (recipients.empty()) {
        return send_problem::NoRecipient{};
    }
    send_problem::InvalidRecipients invalid;
    for (const Address& address : recipients) {
        if (!is_valid_address(address)) {
            // Collects every bad address instead of stopping at the first, in the order To, Cc,
            // Bcc.
            invalid.addresses.push_back(address);
        }
    }
    if (invalid.addresses.empty()) {
        return std::nullopt;
    }
    return invalid;
}

bool attachment_has_content_id(const Attachment& attachment, std::string_view reference) {
    return attachment.content_id && same_content_id(reference, *attachment.content_id);
}

bool same_content_id(std::string_view reference, std::string_view content_id) {
    const std::string_view wanted = strip_angles(reference);
    // A reference that is empty once its brackets are gone, such as "<>", matches nothing, not
    // even an empty id.
    return !wanted.empty() && text::ascii_iequals(strip_angles(content_id), wanted);
}

bool attachment_referenced_in(const Attachment& attachment, std::string_view html) {
    if (!attachment.content_id) {
        return false;
    }
    const std::string_view id = strip_angles(*attachment.content_id);
    if (id.empty()) {
        return false;
    }
    // Both sides are lowered in ASCII only, so "CID:Logo" in the HTML matches the id "<logo>".
    const std::string needle = "cid:" + text::ascii_lower(id);
    return text::ascii_lower(html).find(needle) != std::string::npos;
}

std::strong_ordering compare_messages(const Message& a, const Message& b) noexcept {
    // The operands are swapped so that the later date comes first. The id settles equal dates,
    // which keeps the order the same whatever order the messages arrive in.
    if (const auto by_date = b.date <=> a.date; by_date != 0) {
        return by_date;
    }
    return a.id <=> b.id;
}

} // namespace ostrel_core::store
