/*
 * Turns the host text of a URL into a Host value and writes such a value back as text. parse_host
 * picks the route: brackets lead to the IPv6 parser, a non-special scheme to an opaque
 * percent-encoded name, and the rest to percent-decoding, IDNA and then either an IPv4 address or
 * a domain name. Failure travels back through std::expected or std::optional. The one piece of
 * state kept between calls is an ICU handle for each thread, opened when a name first needs it.
 */
#include <algorithm>
#include <fmt/format.h>
#include <memory>
#include <ostrel_core/text.hpp>
#include <unicode/uidna.h>
#include <web_url/percent.hpp>
#include <web_url/url.hpp>

namespace web_url {
namespace {

// '%' is not in this list, so an opaque host may keep escapes such as "%41"; the domain check
// below adds it.
bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

// Runs on the name after percent-decoding, so a '%' found here is a literal one, as "%25" decodes
// to "%".
bool is_forbidden_domain_code_point(unsigned char c) {
    return is_forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7F;
}

bool ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Gives 0 to 15, or -1 for a byte that is no hex digit; callers test the sign before they use the
// value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The views point into s, so its text must outlive the result. There is always at least one part:
// "" gives one empty part and "a." gives "a" and "". Callers rely on this when they use back()
// without a check.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = s.find('.', start);
        parts.push_back(
            s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or "0" octal. Values beyond 32 bits
// saturate, since they fail anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    if (s.empty()) {
        return std::nullopt;
    }
    int radix = 10;
    // A lone "0" is too short for either prefix and stays decimal. "0x" leaves no digits, so the
    // loop below does not run and the value is 0.
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : s) {
        const int d = hex_value(c);
        if (d < 0 || d >= radix) {
            return std::nullopt;
        }
        // Clamping at each digit keeps the sum far below 64 bits, at most 2^40 * 16 + 15. The cap
        // lies above 2^32, so a clamped value still fails the range checks in parse_ipv4.
        value = std::min<std::uint64_t>(value * static_cast<std::uint64_t>(radix) +
                                            static_cast<std::uint64_t>(d),
                                        std::uint64_t{1} << 40);
    }
    return value;
}

// Decides whether parse_host must treat a name as IPv4. One trailing dot is ignored, and only the
// last part counts: "foo.0x1" qualifies too and then fails in parse_ipv4 instead of becoming a
// domain.
bool ends_in_number(std::string_view s) {
    auto parts = split_dots(s);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const auto last = parts.back();
    // Digits are enough even where the number does not parse: "09" is bad octal, but it has to be
    // refused as an address, not accepted as a name.
    if (!last.empty() && std::all_of(last.begin(), last.end(), ascii_digit)) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

// Accepts one to four parts, where the last fills all the bytes the others leave. "127.1" has the
// parts 127 and 1, giving (127 << 24) + 1, which is 127.0.0.1.
std::expected<std::uint32_t, ParseError> parse_ipv4(std::string_view s) {
    auto parts = split_dots(s);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::unexpected(ParseError::InvalidHost);
    }
    std::vector<std::uint64_t> numbers;
    // An empty part gives no number, so "1..2" fails here. After the loop, numbers has one entry
    // for each part and is never empty.
    for (auto part : parts) {
        const auto n = parse_ipv4_number(part);
        if (!n) {
            return std::unexpected(ParseError::InvalidHost);
        }
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::unexpected(ParseError::InvalidHost);
        }
    }
    // With k parts the last one covers 5 - k bytes: four parts allow a last value below 2^8, a
    // single part one below 2^32.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) {
        return std::unexpected(ParseError::InvalidHost);
    }
    std::uint64_t ipv4 = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        ipv4 += numbers[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(ipv4);
}

// Takes the text between the brackets. p is the read position and piece the next slot to fill.
// Pieces that follow "::" are first stored right behind it, from slot compress on, and move to the
// end of the array once it is known how many there are.
std::expected<std::array<std::uint16_t, 8>, ParseError> parse_ipv6(std::string_view in) {
    const auto fail = std::unexpected(ParseError::InvalidHost);
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    // The -1 past the end allows looking ahead without separate bounds checks. The unsigned cast
    // keeps a byte such as 0xFF from turning into -1 as well.
    auto at = [&](std::size_t i) -> int {
        return i < in.size() ? static_cast<unsigned char>(in[i]) : -1;
    };
    if (at(p) == ':') {
        if (at(p + 1) != ':') {
            return fail;
        }
        p += 2;
        // "::" uses up one slot, which stays 0, so it stands for at least one zero piece.
        compress = ++piece;
    }
    while (at(p) != -1) {
        if (piece == 8) {
            return fail;
        }
        // The colon after a piece is consumed together with that piece, so one found here makes a
        // "::". If compress is already set, a second "::" would leave the length of both runs
        // open.
        if (at(p) == ':') {
            if (compress) {
                return fail;
            }
            ++p;
            compress = ++piece;
            continue;
        }
        std::uint32_t value = 0;
        std::size_t length = 0;
        // Four digits at most keep the value within 16 bits. A fifth digit stays at p and is
        // refused below, being neither a colon nor the end.
        while (length < 4 && at(p) != -1 && hex_value(static_cast<char>(at(p))) >= 0) {
            value = value * 16 + static_cast<std::uint32_t>(hex_value(static_cast<char>(at(p))));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) {
                return fail;
            }
            // The digits just read as hex are really the first decimal number, so p goes back to
            // read them again. The IPv4 tail fills two slots, hence the limit of 6.
            p -= length;
            if (piece > 6) {
                return fail;
            }
            int numbers_seen = 0;
            while (at(p) != -1) {
                std::optional<std::uint32_t> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return fail;
                    }
                }
                if (at(p) == -1 || !ascii_digit(static_cast<char>(at(p)))) {
                    return fail;
                }
                while (at(p) != -1 && ascii_digit(static_cast<char>(at(p)))) {
                    const auto number = static_cast<std::uint32_t>(at(p) - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        // Another digit after a leading zero: "01" is refused, while a plain "0"
                        // passes.
                        return fail;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) {
                        return fail;
                    }
                    ++p;
                }
                // Two decimal numbers share a slot: for 192.168 it goes from 0 to 192 and then to
                // 192 * 256 + 168, which is 0xC0A8.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            if (numbers_seen != 4) {
                return fail;
            }
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon at the end, as in "1:", is an error. With "1::" the second colon is
            // still there and the next round takes it.
            if (at(p) == -1) {
                return fail;
            }
        } else if (at(p) != -1) {
            return fail;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        // Moves the pieces behind "::" to the end, last one first. For "::1" compress is 1 and
        // piece is 2, so a single swap trades slot 1 with slot 7 and leaves zeros in between.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        // Without "::" all eight pieces must be present, which also refuses empty text.
        return fail;
    }
    return address;
}

constexpr std::size_t max_idna_input = 4096;

// Lets the unique_ptr below close its ICU handle when the owning thread ends.
struct IdnaCloser {
    void operator()(UIDNA* p) const { uidna_close(p); }
};

// UTS #46 ToASCII with the URL standard's flags: nontransitional, CheckBidi and CheckJoiners on,
// CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
    // Pure ASCII names without an "xn--" label skip ICU and are just lowercased, so the size limit
    // below does not touch them. An "xn--" label goes through ICU so that its Punycode is checked.
    bool needs_idna = false;
    for (auto label : split_dots(domain)) {
        if (label.size() >= 4 && ostrel_core::text::ascii_iequals(label.substr(0, 4), "xn--")) {
            needs_idna = true;
        }
    }
    for (char c : domain) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            needs_idna = true;
        }
    }
    if (!needs_idna) {
        return ostrel_core::text::ascii_lower(domain);
    }
    // ICU's UTS #46 processing grows faster than the length of the name: a name far beyond what
    // DNS can carry (253 bytes) is refused rather than processed.
    if (domain.size() > max_idna_input) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Opened once for each thread and then reused. Later calls skip the initializer and leave
    // status alone, which is why the pointer is what gets tested. A failed open leaves it null for
    // the rest of the thread.
    static thread_local std::unique_ptr<UIDNA, IdnaCloser> idna(
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status));
    if (!idna) {
        return std::nullopt;
    }
    // A first guess that suits most names. The input limit keeps it to 4096 * 4 + 64 = 16448
    // bytes, well within int32_t.
    std::string out(domain.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    auto length =
        uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()),
                               out.data(), static_cast<int32_t>(out.size()), &info, &status);
    // On overflow ICU returns the length it needs, so the second call gets a buffer that fits.
    // status must be reset first, because ICU functions do nothing when handed a failure code.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(length), '\0');
        info = UIDNA_INFO_INITIALIZER;
        status = U_ZERO_ERROR;
        length =
            uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()),
                                   out.data(), static_cast<int32_t>(out.size()), &info, &status);
    }
    // Length and hyphen problems arrive as bits in info.errors and are masked out here; any other
    // bit fails the name.
    constexpr std::uint32_t ignored =
        UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
        UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if (U_FAILURE(status) || (info.errors & ~ignored) != 0) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(length));
    // A name can vanish in the mapping: a lone soft hyphen, U+00AD, maps to nothing.
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

} // namespace

// special tells whether the URL's scheme is a special one. Brackets mean IPv6 either way, but
// empty input is an error only when special is set, and only then is the text decoded, lowercased
// and tested for IPv4.
std::expected<Host, ParseError> parse_host(std::string_view input, bool special) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']') || input.size() < 2) {
            return std::unexpected(ParseError::InvalidHost);
        }
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return std::unexpected(address.error());
        }
        return Host{.kind = HostKind::Ipv6, .name = {}, .ipv4 = 0, .ipv6 = *address};
    }
    if (!special) {
        for (char c : input) {
            if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
                return std::unexpected(ParseError::InvalidHost);
            }
        }
        if (input.empty()) {
            return Host{};
        }
        // C0Control leaves '%' and letters alone, so an opaque host keeps its escapes and its
        // case.
        return Host{.kind = HostKind::Opaque,
                    .name = percent_encode(input, EncodeSet::C0Control),
                    .ipv4 = 0,
                    .ipv6 = {}};
    }
    if (input.empty()) {
        return std::unexpected(ParseError::MissingHost);
    }
    // Percent-decoded bytes that are not UTF-8 become U+FFFD, which IDNA refuses.
    const std::string domain =
        ostrel_core::text::encode_utf8(ostrel_core::text::decode_utf8_lossy(percent_decode(input)));
    auto ascii = domain_to_ascii(domain);
    if (!ascii) {
        return std::unexpected(ParseError::InvalidHost);
    }
    // Has to follow the decoding, which can produce delimiters: "a%2Fb" has become "a/b" by now
    // and is refused.
    for (char c : *ascii) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
            return std::unexpected(ParseError::InvalidHost);
        }
    }
    // A name that ends in a number is an address or an error, never a domain: "1.2.3.4.5" fails.
    if (ends_in_number(*ascii)) {
        auto ipv4 = parse_ipv4(*ascii);
        if (!ipv4) {
            return std::unexpected(ipv4.error());
        }
        return Host{.kind = HostKind::Ipv4, .name = {}, .ipv4 = *ipv4, .ipv6 = {}};
    }
    return Host{.kind = HostKind::Domain, .name = std::move(*ascii), .ipv4 = 0, .ipv6 = {}};
}

// The IPv6 form includes its brackets, so a caller can append ":port" directly.
std::string Host::serialize() const {
    switch (kind) {
    case HostKind::Domain:
    case HostKind::Opaque:
        return name;
    case HostKind::Empty:
        return {};
    case HostKind::Ipv4:
        return fmt::format("{}.{}.{}.{}", ipv4 >> 24, (ipv4 >> 16) & 0xFF, (ipv4 >> 8) & 0xFF,
                           ipv4 & 0xFF);
    case HostKind::Ipv6: {
        // The first longest run of two or more zero pieces is written as "::".
        std::size_t best_start = 8;
        // Starting at 1 keeps a single zero piece from being shortened, and the strict comparison
        // below keeps the first of equal runs. If no run qualifies, best_start stays 8, an index
        // the output loop never reaches.
        std::size_t best_length = 1;
        for (std::size_t i = 0; i < 8;) {
            if (ipv6[i] != 0) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < 8 && ipv6[j] == 0) {
                ++j;
            }
            if (j - i > best_length) {
                best_start = i;
                best_length = j - i;
            }
            i = j;
        }
        std::string out = "[";
        bool ignore0 = false;
        for (std::size_t i = 0; i < 8; ++i) {
            if (ignore0 && ipv6[i] == 0) {
                continue;
            }
            ignore0 = false;
            // After a written piece the text already ends in ':', so one more completes the "::";
            // at index 0 both are needed. 2001:db8:0:0:1:0:0:1 becomes "[2001:db8::1:0:0:1]":
            // ignore0 ends at the first nonzero piece, so the later zeros are written out.
            if (i == best_start) {
                out += i == 0 ? "::" : ":";
                ignore0 = true;
                continue;
            }
            out += fmt::format("{:x}", ipv6[i]);
            if (i != 7) {
                out += ':';
            }
        }
        out += ']';
        return out;
    }
    }
    return {};
}

} // namespace web_url
