/*
 * Unpacks compressed RTF and turns RTF text into plain text and, where the RTF wraps HTML, into
 * that HTML. decompress checks the header against the caller's bound, then copies a stored payload
 * or expands an LZ one through a 4096-byte ring dictionary. to_html runs a Converter over RTF
 * text; its group stack decides which characters reach the output. When the text was marked as
 * made from HTML, the output is itself HTML, and html_to_text derives the plain text from it.
 * Malformed headers give no value, while truncated payloads and broken escapes cost only the part
 * affected.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <ostrel_core/check.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_mailfile/msg.hpp>
#include <ostrel_mailfile/rtf.hpp>

namespace ostrel_mailfile::rtf {

namespace text = ostrel_core::text;

namespace {

// The dictionary's preset text.
constexpr std::string_view preset =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
    "\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0"
    "\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";

// The length is also the position where the first unpacked byte is written, so back references in
// the data count on it. The assertion catches a changed length, but not an edit that keeps the
// length the same.
static_assert(preset.size() == 207);

// Each byte is widened before its shift, because a promoted int could not hold a high byte shifted
// by 24. Reading byte by byte also frees the caller from alignment and host byte order.
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Takes a decoded code point, not a byte: 0x85 and 0xA0 also occur as trailing bytes inside UTF-8
// sequences.
bool is_html_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// Takes the text between "&" and ";", so "#65" and "#x41" both give U+0041. No value means the
// caller leaves the reference in the text as written.
std::optional<char32_t> numeric_reference(std::string_view name) {
    // The minimum of two characters keeps digits non-empty, which the front() calls below need.
    if (name.size() < 2 || name[0] != '#') {
        return std::nullopt;
    }
    std::string_view digits = name.substr(1);
    int base = 10;
    if (digits.front() == 'x' || digits.front() == 'X') {
        base = 16;
        digits.remove_prefix(1);
    }
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        }
        if (d < 0) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
        // Testing after every digit keeps value small enough that the next multiplication by 16
        // cannot wrap 32 bits, however many digits follow.
        if (value > 0x10FFFF) {
            return std::nullopt;
        }
    }
    // Surrogates are not characters and have no valid UTF-8 form.
    if (value >= 0xD800 && value <= 0xDFFF) {
        return std::nullopt;
    }
    return static_cast<char32_t>(value);
}

// Returns the replacement as UTF-8. Names are matched exactly, and the caller passes them in their
// original case, so "&LT;" stays as text.
std::optional<std::string> named_reference(std::string_view name) {
    if (name == "lt") {
        return "<";
    }
    if (name == "gt") {
        return ">";
    }
    if (name == "amp") {
        return "&";
    }
    if (name == "quot") {
        return "\"";
    }
    if (name == "apos") {
        return "'";
    }
    if (name == "nbsp") {
        return "\xC2\xA0";
    }
    if (auto c = numeric_reference(name)) {
        std::string out;
        text::append_utf8(out, *c);
        return out;
    }
    return std::nullopt;
}

// Expects the name in lower case, with the slash of a closing tag in front. Headings break the
// line only where they close.
bool is_break_tag(std::string_view name) {
    static constexpr std::array<std::string_view, 12> names = {
        "br", "p", "/p", "tr", "/tr", "li", "/li", "div", "/div", "/h1", "/h2", "/h3"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::optional<std::string> decompress(std::string_view bytes, std::uint64_t bound) {
    return decompress(
        std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()),
        bound);
}

// Gives no value for a short header, a declared size above bound or an unknown type. A payload
// that ends early is not an error: what was unpacked so far is returned, shorter than the declared
// size.
std::optional<std::string> decompress(std::span<const std::byte> input, std::uint64_t bound) {
    const auto* in = reinterpret_cast<const unsigned char*>(input.data());
    // Covers the two size fields read next; the full 16-byte header is checked through end below.
    if (input.size() < 12) {
        return std::nullopt;
    }
    const std::uint64_t comp_size = le32(in);
    const std::uint64_t raw_size = le32(in + 4);
    if (raw_size > bound) {
        return std::nullopt;
    }
    // The size field does not count its own four bytes, hence the 4. The sum is done in 64 bits,
    // so a field of 0xFFFFFFFF cannot wrap, and the smaller of the two limits keeps every read
    // inside the input.
    const std::size_t end =
        static_cast<std::size_t>(std::min<std::uint64_t>(comp_size + 4, input.size()));
    if (end < 16) {
        return std::nullopt;
    }
    const std::string_view type(reinterpret_cast<const char*>(in + 8), 4);
    // This type marks a payload stored without compression, so it is copied as it is, up to the
    // declared size.
    if (type == "MELA") {
        const std::size_t n = std::min<std::size_t>(end - 16, static_cast<std::size_t>(raw_size));
        return std::string(reinterpret_cast<const char*>(in + 16), n);
    }
    if (type != "LZFu") {
        return std::nullopt;
    }
    // Zero-filled, so a reference to a position not yet written yields zero bytes rather than
    // indeterminate ones.
    std::array<unsigned char, 4096> dictionary{};
    std::memcpy(dictionary.data(), preset.data(), preset.size());
    std::size_t write = preset.size();
    std::string out;
    // The reservation is capped at 16 MiB, so a large declared size alone does not claim that much
    // memory; the string grows further if the data really arrives.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(raw_size, 16'777'216)));
    // Output may run a little past the declared size before the loop gives up; the surplus is cut
    // off after the loop.
    const std::uint64_t stop = raw_size + (raw_size == 0 ? 4097 : 4096);
    std::size_t pos = 16;
    while (pos < end) {
        const unsigned control = in[pos++];
        for (int bit = 0; bit < 8; ++bit) {
            // Control bits are used from the lowest up: a set bit announces a two-byte reference,
            // a clear bit one literal byte.
            if ((control >> bit) & 1U) {
                if (pos + 1 >= end) {
                    pos = end;
                    break;
                }
                const unsigned hi = in[pos];
                const unsigned lo = in[pos + 1];
                pos += 2;
                // Twelve bits of absolute dictionary position and four bits of length, which is
                // stored less 2. The bytes 0x01 0x23 give offset 0x012, or 18, and length 5;
                // lengths run from 2 to 17.
                std::size_t offset = (hi << 4) | (lo >> 4);
                const std::size_t length = (lo & 0x0F) + 2;
                // A reference to the current write position ends the data. With nothing written
                // yet that position is 207, so the bytes 0x0C 0xF0 stop at once. Moving pos beyond
                // end also ends the outer loop.
                if (offset == write) {
                    pos = end + 1; // end marker
                    break;
                }
                // Copies one byte at a time because source and target may overlap: an offset just
                // behind write repeats the last byte length times. Both positions wrap at 4096.
                for (std::size_t k = 0; k < length; ++k) {
                    const unsigned char c = dictionary[offset];
                    out.push_back(static_cast<char>(c));
                    dictionary[write] = c;
                    write = (write + 1) % 4096;
                    offset = (offset + 1) % 4096;
                }
            } else {
                if (pos >= end) {
                    break;
                }
                const unsigned char c = in[pos++];
                out.push_back(static_cast<char>(c));
                dictionary[write] = c;
                write = (write + 1) % 4096;
            }
            if (out.size() > stop) {
                pos = end + 1;
                break;
            }
        }
    }
    if (out.size() >= raw_size) {
        out.resize(static_cast<std::size_t>(raw_size));
    }
    return out;
}

// Walks the HTML once, dropping tags and the contents of style and script elements, resolving
// references and collapsing white space. The result is trimmed and ends in one newline, so empty
// input gives just a newline.
std::string html_to_text(std::string_view html) {
    // Serves case-insensitive matching of tag names. The index i is used in both strings, so the
    // lowered copy must keep every byte position.
    const std::string lower = text::ascii_lower(html);
    std::string out;
    out.reserve(html.size() / 2);
    const auto ends_with = [&](char c) { return !out.empty() && out.back() == c; };
    enum class Skip { None, Style, Script } skip = Skip::None;
    std::size_t i = 0;
    while (i < html.size()) {
        if (skip != Skip::None) {
            // Inside style or script only the matching closing tag counts; any other "<" or "&"
            // there is passed over as content.
            const std::string_view close = skip == Skip::Style ? "</style" : "</script";
            if (std::string_view(lower).substr(i).starts_with(close)) {
                const auto gt = html.find('>', i);
                i = gt == std::string_view::npos ? html.size() : gt + 1;
                skip = Skip::None;
            } else {
                text::next_char(html, i);
            }
            continue;
        }
        const char c = html[i];
        if (c == '<') {
            std::size_t j = i + 1;
            // The slash belongs to the name, so "</P>" is looked up as "/p".
            while (j < lower.size() && (is_alnum(lower[j]) || lower[j] == '/')) {
                ++j;
            }
            const std::string_view name = std::string_view(lower).substr(i + 1, j - i - 1);
            if (is_break_tag(name)) {
                // Adjacent breaks such as "</p><p>" share one newline.
                if (!ends_with('\n')) {
                    out.push_back('\n');
                }
            } else if (name == "style") {
                skip = Skip::Style;
            } else if (name == "script") {
                skip = Skip::Script;
            }
            const auto gt = html.find('>', i);
            i = gt == std::string_view::npos ? html.size() : gt + 1;
            continue;
        }
        if (c == '&') {
            // The ";" must lie within the next 10 bytes, and the look never splits a character.
            std::size_t window = std::min<std::size_t>(html.size(), i + 12);
            // Steps back over UTF-8 continuation bytes, so the cut falls at the start of a
            // character.
            while (window > i + 1 && window < html.size() &&
                   (static_cast<unsigned char>(html[window]) & 0xC0) == 0x80) {
                --window;
            }
            const std::string_view look = html.substr(i + 1, window - i - 1);
            const auto semi = look.find(';');
            if (semi != std::string_view::npos && semi < 10) {
                if (auto value = named_reference(look.substr(0, semi))) {
                    out += *value;
                    // Skips the "&", the name and the ";". For "&#8364;" semi is 5, so i moves by
                    // 7, the length of the whole reference.
                    i += semi + 2;
                    continue;
                }
            }
            // Not a known reference: the ampersand is kept and the following characters are read
            // as ordinary text.
            out.push_back('&');
            ++i;
            continue;
        }
        const std::size_t start = i;
        const char32_t ch = text::next_char(html, i);
        // White space written directly in the source collapses to a single space and vanishes
        // after a newline. A "&nbsp;" does not pass through here, so it stays a no-break space.
        if (is_html_space(ch)) {
            if (!ends_with(' ') && !ends_with('\n')) {
                out.push_back(' ');
            }
            continue;
        }
        out.append(html.substr(start, i - start));
    }
    const std::string_view trimmed = text::trim(out);
    std::string result(trimmed);
    result.push_back('\n');
    return result;
}

} // namespace ostrel_mailfile::rtf

namespace ostrel_mailfile::rtf {

namespace {

// Bounds the memory that nested braces can claim, since each open group holds a copy of the state.
constexpr std::size_t max_groups = 512;

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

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

// The byte of "\'xy": two hexadecimal digits, or "+" and one.
std::optional<unsigned char> hex_byte(char a, char b) {
    if (a == '+') {
        const int v = hex_value(b);
        return v < 0 ? std::nullopt : std::optional<unsigned char>(static_cast<unsigned char>(v));
    }
    const int hi = hex_value(a);
    const int lo = hex_value(b);
    if (hi < 0 || lo < 0) {
        return std::nullopt;
    }
    return static_cast<unsigned char>(hi * 16 + lo);
}

// Groups opened by these words hold data such as fonts, styles or pictures rather than body text,
// so act silences the whole group.
bool is_destination(std::string_view word) {
    static constexpr std::array<std::string_view, 18> words = {"info",
                                                               "pict",
                                                               "header",
                                                               "footer",
                                                               "object",
                                                               "fonttbl",
                                                               "rsidtbl",
                                                               "colortbl",
                                                               "xmlnstbl",
                                                               "mhtmltag",
                                                               "themedata",
                                                               "datastore",
                                                               "listtable",
                                                               "generator",
                                                               "stylesheet",
                                                               "latentstyles",
                                                               "listoverridetable",
                                                               "colorschememapping"};
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Reads RTF in one pass. The stack holds the state of each open group, with a base group that is
// never popped. Bytes of the document's code page gather in pending_ and are decoded together;
// every other output flushes them first, which keeps the text in order.
class Converter {
public:
    explicit Converter(bool html_mode) : html_mode_(html_mode) { stack_.push_back({}); }

    void run(std::string_view in) {
        std::size_t i = 0;
        while (i < in.size()) {
            const char c = in[i];
            if (c == '{') {
                flush_pending();
                if (stack_.size() >= max_groups) {
                    top().skip = true;
                } else {
                    // The new group starts as a copy of its parent and inherits skip, htmlrtf and
                    // uc. Changes made inside it disappear when "}" pops it.
                    stack_.push_back(top());
                }
                ignorable_ = false;
                ++i;
            } else if (c == '}') {
                flush_pending();
                // A surplus "}" must not remove the base group, because top() requires a non-empty
                // stack.
                if (stack_.size() > 1) {
                    stack_.pop_back();
                }
                ignorable_ = false;
                // Line ends in the RTF source are not text; breaks come from control words. They
                // leave pending_ alone, so a multi-byte character may continue on the next source
                // line.
                ++i;
            } else if (c == '\r' || c == '\n') {
                ++i;
            } else if (c == '\\') {
                if (i + 1 >= in.size()) {
                    break;
                }
                i = escape(in, i);
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                eight_bit(static_cast<unsigned char>(c));
                ++i;
            } else {
                push_char(static_cast<unsigned char>(c));
                ++i;
            }
        }
        flush_pending();
    }

    std::string& output() { return out_; }

private:
    RtfGroup& top() {
        ostrel_core::check::that(!stack_.empty(), "Stapel nie leer");
        return stack_.back();
    }

    // Text marked with htmlrtf exists only for RTF readers, so it is dropped when the HTML is
    // wanted and kept otherwise.
    bool suppressed() { return top().skip || (html_mode_ && top().htmlrtf); }

    // Must run before the group state or the code page changes, since both the decoding and the
    // test for suppression use the values in force now.
    void flush_pending() {
        if (pending_.empty()) {
            return;
        }
        // Decodes the run as a whole: in a double-byte code page one character arrives as two
        // separate bytes, which would mean nothing alone.
        const std::string decoded = msg::decode_code_page(pending_, code_page_);
        pending_.clear();
        if (!suppressed()) {
            out_ += decoded;
        }
    }

    void eight_bit(unsigned char b) {
        if (skip_count_ > 0) {
            --skip_count_;
        } else {
            pending_.push_back(static_cast<char>(b));
        }
    }

    void push_char(char32_t c) {
        flush_pending();
        if (skip_count_ > 0) {
            --skip_count_;
            return;
        }
        if (!suppressed()) {
            text::append_utf8(out_, c);
        }
    }

    // Like push_char, but for ready UTF-8. The whole string counts as one fallback character when
    // skipping.
    void emit(std::string_view s) {
        flush_pending();
        if (skip_count_ > 0) {
            --skip_count_;
            return;
        }
        if (!suppressed()) {
            out_ += s;
        }
    }

    // At a backslash with at least one byte after it; returns the position after the escape.
    std::size_t escape(std::string_view in, std::size_t i) {
        const char next = in[i + 1];
        if (is_letter(next)) {
            return control_word(in, i + 1);
        }
        switch (next) {
        case '\'':
            // All four characters are consumed even if the digits are invalid, in which case
            // nothing is added. An escape cut off by the end of the input ends the run.
            if (i + 3 < in.size()) {
                if (const auto b = hex_byte(in[i + 2], in[i + 3])) {
                    eight_bit(*b);
                }
                return i + 4;
            }
            return in.size();
        case '*':
            // Takes effect at the next control word, which control_word then treats as the name of
            // an optional destination.
            ignorable_ = true;
            break;
        case '\\':
        case '{':
        case '}':
            push_char(static_cast<unsigned char>(next));
            break;
        case '_':
            emit("\xE2\x80\x91");
            break;
        case '~':
            emit("\xC2\xA0");
            break;
        default: // "\-" and everything else
            break;
        }
        return i + 2;
    }

    // Parses letters, an optional signed number and one delimiting space, then acts on the word.
    // Returns the position of the first character after all that.
    std::size_t control_word(std::string_view in, std::size_t start) {
        std::size_t i = start;
        while (i < in.size() && is_letter(in[i])) {
            ++i;
        }
        const std::string_view word = in.substr(start, i - start);
        std::optional<std::int32_t> parameter;
        bool negative = false;
        if (i < in.size() && in[i] == '-') {
            negative = true;
            ++i;
        }
        const std::size_t digits_start = i;
        std::int64_t value = 0;
        bool fits = true;
        while (i < in.size() && is_digit(in[i])) {
            // Once the number leaves the 32-bit range, adding stops but its digits are still
            // consumed, so they do not leak into the text. The word then counts as having no
            // parameter.
            if (fits) {
                value = value * 10 + (in[i] - '0');
                fits = value <= (negative ? 2147483648LL : 2147483647LL);
            }
            ++i;
        }
        if (i > digits_start && fits) {
            parameter = static_cast<std::int32_t>(negative ? -value : value);
        }
        // Exactly one space belongs to the control word; a second one is text.
        if (i < in.size() && in[i] == ' ') {
            ++i;
        }
        flush_pending();
        if (ignorable_) {
            // After "\*" an optional group is silenced unless it is htmltag, whose content is the
            // original HTML and must reach the output.
            if (word != "htmltag") {
                top().skip = true;
            }
        } else {
            act(word, parameter);
        }
        ignorable_ = false;
        return i;
    }

    void act(std::string_view word, std::optional<std::int32_t> n) {
        if (word == "u") {
            if (n) {
                // The parameter is a signed 16-bit number, so code units above 32767 are written
                // as negatives: -3913 becomes 61623, or U+F0B7. The second modulo brings
                // non-negative values back into range.
                char32_t c = static_cast<char32_t>(((*n % 65536) + 65536) % 65536);
                if (c >= 0xD800 && c <= 0xDFFF) {
                    c = 0xFFFD;
                }
                push_char(c);
                skip_count_ = top().uc;
            }
        } else if (word == "uc") {
            // A negative count becomes 0, and the word without a number means 1.
            top().uc = n ? static_cast<std::uint32_t>(std::max(*n, 0)) : 1;
        } else if (word == "par" || word == "line") {
            emit("\n");
        } else if (word == "sect" || word == "page") {
            if (!html_mode_) {
                emit("\n");
            }
        } else if (word == "tab") {
            push_char(U'\t');
        } else if (word == "emspace" || word == "enspace" || word == "qmspace") {
            emit(" ");
        } else if (word == "lquote") {
            push_char(U'\u2018');
        } else if (word == "rquote") {
            push_char(U'\u2019');
        } else if (word == "ldblquote") {
            push_char(U'\u201C');
        } else if (word == "rdblquote") {
            push_char(U'\u201D');
        } else if (word == "bullet") {
            push_char(U'\u2022');
        } else if (word == "endash") {
            push_char(U'\u2013');
        } else if (word == "emdash") {
            push_char(U'\u2014');
        } else if (word == "htmlrtf") {
            // Only "\htmlrtf0" switches the marking off; the word without a number or with another
            // value switches it on.
            top().htmlrtf = !(n && *n == 0);
        } else if (word == "ansicpg") {
            if (n) {
                code_page_ = static_cast<std::uint32_t>(std::max(*n, 0));
            }
        } else if (is_destination(word)) {
            // Nested groups copy the flag, so everything inside stays silent until this group
            // closes.
            top().skip = true;
        }
    }

    bool html_mode_;
    std::vector<RtfGroup> stack_;
    std::string out_;
    std::string pending_;
    std::uint32_t code_page_ = 1252;
    std::uint32_t skip_count_ = 0;
    bool ignorable_ = false;
};

} // namespace

// The text member ends in a newline in both modes. The html member is filled only for RTF made
// from HTML whose output is not blank.
RtfBody to_html(std::string_view rtf) {
    // The marker is looked for only in the first 2048 bytes, so the same word further down in a
    // message does not switch the mode.
    const bool html_mode =
        rtf.size() > 8 && rtf.substr(0, 2048).find("\\fromhtml") != std::string_view::npos;
    Converter converter(html_mode);
    converter.run(rtf);
    std::string& out = converter.output();
    RtfBody body;
    if (html_mode) {
        // Must come before the move below, which takes the contents of out.
        body.text = html_to_text(out);
        if (!text::trim(out).empty()) {
            body.html = std::move(out);
        }
    } else {
        body.text = std::string(text::trim(out)) + "\n";
    }
    return body;
}

} // namespace ostrel_mailfile::rtf
