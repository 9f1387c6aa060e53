/*
 * Turns one record into the text of an .eml file. render_eml writes the header lines and then
 * builds the body from the inside out: text_part and attachment_part make complete entities
 * (header lines, a blank line, content), and multipart wraps a list of them into an entity of the
 * same form, so that wrappers can nest. Names, subjects and ids from the record are encoded or
 * stripped of line breaks before they enter a header. No state is shared; multipart needs its
 * entities finished, because it searches them for a free boundary.
 */
#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <ostrel_core/text.hpp>
#include <ostrel_mailfile/write.hpp>

namespace ostrel_mailfile::write {

namespace text = ostrel_core::text;
namespace store = ostrel_core::store;

namespace {

constexpr std::size_t max_line = 998; // octets of a header line, CRLF not counted
// A multiple of 3, so a full chunk encodes without padding: 42 bytes give 56 base64 characters,
// and with the 12 of "=?UTF-8?B?" and "?=" the word has 68, below the 75 that RFC 2047 allows.
constexpr std::size_t max_word_bytes = 42;

constexpr std::string_view crlf = "\r\n";

// True for an empty string. CR and LF fail, which is how encode_header_text sends a value with
// line breaks to encoded_words, where they are dropped.
bool is_printable_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 0x20 && u < 0x7F) || u == '\t';
    });
}

// The text without control characters (CR and LF included).
std::string without_controls(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // next_char moves i past the character it returns, so the loop has no increment of its
        // own.
        const char32_t c = text::next_char(s, i);
        if (!text::is_control(c)) {
            text::append_utf8(out, c);
        }
    }
    return out;
}

std::string encoded_words(std::string_view s) {
    std::vector<std::string> chunks(1);
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = text::next_char(s, i);
        // Tab is white space; every other control character stays out of the header.
        if (c == U'\r' || c == U'\n' || (text::is_control(c) && c != U'\t')) {
            continue;
        }
        std::string bytes;
        text::append_utf8(bytes, c);
        // Each word must decode by itself, so a character is never split: a chunk of 40 bytes and
        // a character of 3 would make 43, and the character opens a new chunk.
        if (chunks.back().size() + bytes.size() > max_word_bytes) {
            chunks.emplace_back();
        }
        chunks.back() += bytes;
    }
    // Only the first chunk can be empty, when there was nothing to encode; the result is then an
    // empty string instead of an empty word.
    if (chunks.back().empty()) {
        chunks.pop_back();
    }
    std::string out;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (i > 0) {
            out += "\r\n ";
        }
        out += "=?UTF-8?B?" + base64(chunks[i]) + "?=";
    }
    return out;
}

// Folds before white space so that no line exceeds the limit; none when a run without white
// space is too long by itself.
std::optional<std::string> fold_at_white_space(std::string_view s, std::size_t prefix) {
    std::string out;
    std::size_t line = prefix;
    std::size_t i = 0;
    while (i < s.size()) {
        // The next piece: leading white space (kept on the continuation line) and a word.
        std::size_t j = i;
        while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) {
            ++j;
        }
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') {
            ++j;
        }
        const std::string_view piece = s.substr(i, j - i);
        // Every piece but the first starts with white space, so a break before it is a valid fold.
        // The first piece stays on the header's own line: after a prefix of 9, a first word of 990
        // octets would make 999, and the next check gives up.
        if (line + piece.size() > max_line && i > 0 && (piece[0] == ' ' || piece[0] == '\t')) {
            out += crlf;
            line = 0;
        }
        if (line + piece.size() > max_line) {
            return std::nullopt;
        }
        out += piece;
        line += piece.size();
        i = j;
    }
    return out;
}

std::string in_quotes(std::string_view value) {
    return "\"" + std::string(value) + "\"";
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Counts from 0000-03-01, so that a leap day is the last day of its year, in eras of 400 years
// (146097 days). Day 0 becomes 719468: era 4, day 135080 of the era, year 369 of the era, day 306
// of a year that began in March 1969. That is month index 10, January, and the last line adds 1 to
// the year: 1970-01-01.
Civil civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

std::string format_date(std::int64_t seconds) {
    static constexpr std::array<std::string_view, 7> days = {"Thu", "Fri", "Sat", "Sun",
                                                             "Mon", "Tue", "Wed"};
    static constexpr std::array<std::string_view, 12> months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::int64_t day = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need a correction: -1 gives day 0 and
    // rest -1, which become day -1 and 86399, or 23:59:59 on 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        --day;
    }
    const Civil c = civil_from_days(day);
    // The table starts with Thursday because day 0 was one. Adding 7 keeps the index positive: day
    // -1 gives 6, "Wed".
    const auto weekday = static_cast<std::size_t>(((day % 7) + 7) % 7);
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} +0000", days[weekday], c.day,
                       months[c.month - 1], c.year, rest / 3600, rest / 60 % 60, rest % 60);
}

// The result points into the record, so it must not outlive attachment_data. An unknown id gives
// null, and render_eml then leaves the part out.
const SharedBytes* bytes_of(const FileRecord& record, std::string_view id) {
    for (const auto& [key, bytes] : record.attachment_data) {
        if (key == id) {
            return &bytes;
        }
    }
    return nullptr;
}

std::string_view as_text(const SharedBytes& bytes) {
    return bytes ? std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())
                 : std::string_view();
}

// CRLF lines of at most 998 octets without NUL.
bool is_8bit_text(std::string_view s) {
    std::size_t line = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\0' || (c == '\n' && (i == 0 || s[i - 1] != '\r')) ||
            (c == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))) {
            return false;
        }
        // The CR is counted with its line, hence the limit of one more: 998 octets and a CR make
        // 999 and pass, 999 octets and a CR make 1000 and fail.
        line = c == '\n' ? 0 : line + 1;
        if (line > max_line + 1) {
            return false;
        }
    }
    return true;
}

// The boundary, or a variant of it that no entity contains: an attached message written by
// this writer uses the same boundaries. The variant differs early ("=_1_mixed_ostrel") so that
// neither boundary is a prefix of the other.
std::string unique_boundary(std::string_view base, const std::vector<std::string>& entities) {
    std::string boundary(base);
    // Ends because the entities are finite and every round tries a new number. Base64 lines
    // contain no hyphen, so a clash can come only from entity headers, inner delimiters or a
    // message written unencoded.
    for (int n = 1;; ++n) {
        const std::string delimiter = "--" + boundary;
        const bool clash = std::any_of(entities.begin(), entities.end(), [&](const std::string& e) {
            return e.find(delimiter) != std::string::npos;
        });
        if (!clash) {
            return boundary;
        }
        // Drops the first character of the base, which has to be "=", and puts it back before the
        // number. An empty base would make substr throw.
        boundary = "=_" + std::to_string(n) + std::string(base.substr(1));
    }
}

bool is_token_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) {
        return false;
    }
    return std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

} // namespace

// Keeps a stored type from adding parameters or header lines: "text/plain; x=y" fails on the
// semicolon and the space, "a/b/c" on the second slash.
bool is_token_media_type(std::string_view type) {
    const auto slash = type.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == type.size()) {
        return false;
    }
    const std::string_view a = type.substr(0, slash);
    const std::string_view b = type.substr(slash + 1);
    return std::all_of(a.begin(), a.end(), is_token_char) &&
           std::all_of(b.begin(), b.end(), is_token_char);
}

std::string base64(std::string_view bytes) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Without the unsigned casts, bytes from 0x80 up could be sign-extended and spoil the
        // higher bits of n.
        const auto n = (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                       (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    // One byte left gives two characters and "==", two bytes give three and "=": C3 BC becomes
    // "w7w=".
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) {
            n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64_lines(std::string_view bytes) {
    const std::string encoded = base64(bytes);
    std::string out;
    out.reserve(encoded.size() + (encoded.size() / 76 + 1) * 2);
    for (std::size_t i = 0; i < encoded.size(); i += 76) {
        // 76 characters hold 57 bytes. append stops at the end of the text, so the last line may
        // be shorter; it gets its CRLF too, and empty input gives no line at all.
        out.append(encoded, i, 76);
        out += crlf;
    }
    return out;
}

// Tries the most readable form first: unchanged, then folded, then encoded. After "Subject: "
// (prefix 9) a printable value of up to 989 octets stays as it is.
std::string encode_header_text(std::string_view value, std::size_t prefix) {
    if (is_printable_ascii(value)) {
        if (prefix + value.size() <= max_line) {
            return std::string(value);
        }
        if (auto folded = fold_at_white_space(value, prefix)) {
            return *std::move(folded);
        }
    }
    return encoded_words(value);
}

std::string format_address(const Address& address) {
    const std::string email = without_controls(address.email);
    if (!address.name || address.name->empty()) {
        return email;
    }
    const std::string& name = *address.name;
    std::string display;
    // Letters, digits and spaces need no quoting. Other printable ASCII, such as a comma, which
    // would otherwise split an address list, goes in quotes; everything else, a tab included, is
    // encoded.
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ' ';
    });
    // A name that would not fit on one header line goes into encoded words, each on its own.
    constexpr std::size_t longest_plain_name = 900;
    if (plain && name.size() <= longest_plain_name) {
        display = name;
    } else if (is_printable_ascii(name) && name.find('\t') == std::string::npos &&
               name.size() <= longest_plain_name) {
        std::string q = name;
        // Quotes and backslashes are replaced, not escaped, so nothing in the name can end the
        // quoted string early.
        std::replace(q.begin(), q.end(), '"', '_');
        std::replace(q.begin(), q.end(), '\\', '_');
        display = in_quotes(q);
    } else {
        display = encoded_words(name);
    }
    return email.empty() ? display : display + " <" + email + ">";
}

std::string address_list(const std::vector<Address>& addresses) {
    std::string out;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (i > 0) {
            // Each address starts its own folded line, so the number of recipients does not
            // lengthen any line.
            out += ",\r\n ";
        }
        out += format_address(addresses[i]);
    }
    return out;
}

// The body is labelled UTF-8 but not converted, so it must be UTF-8 already. Line ends become CRLF
// before encoding, as MIME requires of text: "a\nb\r\nc" becomes "a\r\nb\r\nc". A CR without LF is
// kept.
std::string text_part(std::string_view media_type, std::string_view body) {
    std::string normalised;
    normalised.reserve(body.size() + body.size() / 32);
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            continue; // the LF that follows becomes CRLF
        }
        if (body[i] == '\n') {
            normalised += crlf;
        } else {
            normalised.push_back(body[i]);
        }
    }
    return "Content-Type: " + std::string(media_type) +
           "; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64_lines(normalised);
}

std::string attachment_part(const store::Attachment& attachment, std::string_view bytes,
                            bool inline_flag) {
    const std::string type = is_token_media_type(attachment.mime_type)
                                 ? attachment.mime_type
                                 : std::string("application/octet-stream");
    const std::string type_prefix = "Content-Type: " + type + "; name=\"";
    // The extra 1 leaves room for the closing quote. Encoded words contain neither quotes nor
    // backslashes, so the replacements below change only plain names.
    std::string name = encode_header_text(attachment.name, type_prefix.size() + 1);
    std::replace(name.begin(), name.end(), '"', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    std::string out = type_prefix + name + "\"\r\n";
    if (inline_flag && attachment.content_id) {
        std::string_view id = *attachment.content_id;
        // The stored id may or may not have its angle brackets; stripping them first means exactly
        // one pair is written.
        while (!id.empty() && (id.front() == '<' || id.front() == '>')) {
            id.remove_prefix(1);
        }
        while (!id.empty() && (id.back() == '<' || id.back() == '>')) {
            id.remove_suffix(1);
        }
        out += "Content-ID: <" + without_controls(id) + ">\r\n";
        out += "Content-Disposition: inline; filename=" + in_quotes(name) + "\r\n";
    } else {
        out += "Content-Disposition: attachment; filename=" + in_quotes(name) + "\r\n";
    }
    if (text::ascii_iequals(type, "message/rfc822")) {
        // A message may not be base64 (RFC 2046): other readers would take the base64 text
        // for the message. It is written as it stands.
        out += "Content-Transfer-Encoding: ";
        // A message with bare LF line ends, for example, is declared "binary", because "8bit"
        // promises CRLF lines of limited length.
        out += is_8bit_text(bytes) ? "8bit" : "binary";
        out += "\r\n\r\n";
        out += bytes; // the line break before the next delimiter belongs to the delimiter
        return out;
    }
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += base64_lines(bytes);
    return out;
}

// Entities must begin with their own header lines. The result does too, so it can be an entity of
// another multipart or follow the message headers directly.
std::string multipart(std::string_view subtype, std::string_view base_boundary,
                      const std::vector<std::string>& entities) {
    const std::string boundary = unique_boundary(base_boundary, entities);
    std::string out = "Content-Type: multipart/" + std::string(subtype) +
                      "; boundary=" + in_quotes(boundary) + "\r\n\r\n";
    for (const std::string& e : entities) {
        out += "--" + std::string(boundary) + "\r\n" + e + "\r\n";
    }
    out += "--" + std::string(boundary) + "--\r\n";
    return out;
}

std::string render_eml(const FileRecord& record) {
    const store::Message& m = record.message;
    const store::MessageBody& b = record.body;
    std::string out;
    if (!m.from.email.empty() || m.from.name) {
        out += "From: " + format_address(m.from) + "\r\n";
    }
    if (!m.to.empty()) {
        out += "To: " + address_list(m.to) + "\r\n";
    }
    if (!m.cc.empty()) {
        out += "Cc: " + address_list(m.cc) + "\r\n";
    }
    // A default Instant means no date, and the header is left out.
    if (m.date != store::Instant{}) {
        out += "Date: " + format_date(m.date.seconds) + "\r\n";
    }
    out += "Subject: " + encode_header_text(m.subject, 9) + "\r\n";
    if (m.importance == store::Importance::Low) {
        out += "Importance: low\r\nX-Priority: 5\r\n";
    } else if (m.importance == store::Importance::High) {
        out += "Importance: high\r\nX-Priority: 1\r\n";
    }
    if (b.receipt_to) {
        out += "Disposition-Notification-To: " + format_address(*b.receipt_to) + "\r\n";
    }
    out += "MIME-Version: 1.0\r\n";

    std::vector<const store::Attachment*> related;
    std::vector<const store::Attachment*> mixed;
    for (const store::Attachment& a : b.attachments) {
        // Without an id there is no way to look up the bytes.
        if (a.id.empty()) {
            continue;
        }
        // Attachments the HTML refers to travel beside it in multipart/related; all others go into
        // the outer multipart/mixed.
        if (b.html && store::attachment_referenced_in(a, *b.html)) {
            related.push_back(&a);
        } else {
            mixed.push_back(&a);
        }
    }
    const auto parts_of = [&](const std::vector<const store::Attachment*>& list, bool inline_flag,
                              std::vector<std::string>& entities) {
        for (const store::Attachment* a : list) {
            if (const SharedBytes* bytes = bytes_of(record, a->id)) {
                entities.push_back(attachment_part(*a, as_text(*bytes), inline_flag));
            }
        }
    };

    std::string body = text_part("text/plain", b.text);
    if (b.html) {
        std::string h = text_part("text/html", *b.html);
        if (!related.empty()) {
            // The HTML goes first, because readers take the first part of multipart/related as its
            // root.
            std::vector<std::string> entities{std::move(h)};
            parts_of(related, true, entities);
            h = multipart("related", "=_related_ostrel", entities);
        }
        // The plain text comes first, because readers show the last alternative they support. The
        // full nesting is mixed(alternative(text, related(html, images)), files), and layers
        // without content are omitted.
        body = multipart("alternative", "=_alt_ostrel", {std::move(body), std::move(h)});
    }
    if (!mixed.empty()) {
        std::vector<std::string> entities{std::move(body)};
        parts_of(mixed, false, entities);
        body = multipart("mixed", "=_mixed_ostrel", entities);
    }
    // No blank line here: body starts with its own Content-Type, which completes the message
    // header.
    out += body;
    return out;
}

} // namespace ostrel_mailfile::write
