/*
 * Turns the bytes of a mail into records: GMime parses them, StructureWalk sorts the parts into
 * text body, HTML body and attachments, and read_eml fills a record from these and the headers.
 * open_eml starts at the outermost message; read_eml calls itself for attached messages and
 * read_nested for files that look like one, which are parsed anew or handed to the msg reader.
 * Body text and attachment bytes are charged to one ReadContext shared by all levels. Much of the
 * rest makes up for input GMime refuses or misreads, such as split encoded words, unpadded base64
 * and odd addresses.
 */
#include <algorithm>
#include <mutex>
#include <ostrel_core/expected.hpp>
#include <ostrel_core/headers.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_mailfile/eml.hpp>
#include <ostrel_mailfile/msg.hpp>
#include <ostrel_mailfile/rtf.hpp>
#include <ostrel_mailfile/write.hpp>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>

namespace ostrel_mailfile::eml {

namespace text = ostrel_core::text;
namespace headers = ostrel_core::headers;
namespace store = ostrel_core::store;

namespace {

// parse_date gives none for a time outside these two values, both of which still pass, so such a
// date counts as unreadable.
constexpr std::int64_t earliest_date = -377'705'023'201;
constexpr std::int64_t latest_date = 253'402'207'200;

std::string_view as_text(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Good UTF-8 is returned as it is; anything else is decoded with loss and encoded again. Raw 8-bit
// bytes from headers and bodies end up here, so that what goes into a record is valid UTF-8.
std::string valid_utf8(std::string_view s) {
    if (text::is_valid_utf8(s)) {
        return std::string(s);
    }
    return text::encode_utf8(text::decode_utf8_lossy(s));
}

std::string trimmed(std::string_view s) {
    return std::string(text::trim(s));
}

// Takes off angle brackets of either direction and in any number at both ends: "<<a@b>" gives
// "a@b" and "<>" an empty view. The view points into the argument, whose owner must live on.
std::string_view trim_angles(std::string_view s) {
    while (!s.empty() && (s.front() == '<' || s.front() == '>')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == '<' || s.back() == '>')) {
        s.remove_suffix(1);
    }
    return s;
}

// The raw value of the last header named `name` of one header list.
const char* last_raw(GMimeHeaderList* list, std::string_view name) {
    if (!list) {
        return nullptr;
    }
    // The loop does not stop at a match, so a later header of the same name replaces an earlier
    // one. The pointer belongs to the list and must not be used after the message is gone.
    const char* found = nullptr;
    const int count = g_mime_header_list_get_count(list);
    for (int i = 0; i < count; ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
        const char* n = g_mime_header_get_name(h);
        if (n && text::ascii_iequals(n, name)) {
            found = g_mime_header_get_raw_value(h);
        }
    }
    return found;
}

// GMime keeps the Content-* headers of the root block with the root part and the others with
// the message.
const char* root_raw(GMimeMessage* message, std::string_view name) {
    if (const char* v = last_raw(g_mime_object_get_header_list(GMIME_OBJECT(message)), name)) {
        return v;
    }
    GMimeObject* root = g_mime_message_get_mime_part(message);
    return root ? last_raw(g_mime_object_get_header_list(root), name) : nullptr;
}

const char* part_raw(GMimeObject* part, std::string_view name) {
    return last_raw(g_mime_object_get_header_list(part), name);
}

// Drops the line breaks and nothing else: the blank or tab that begins a continuation line stays
// and keeps the words on both sides apart.
std::string unfold(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (char c : raw) {
        if (c != '\r' && c != '\n') {
            out.push_back(c);
        }
    }
    return out;
}

// ---- encoded words ----

bool is_lws(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Length of the encoded word at `i`, or 0.
std::size_t encoded_word_at(std::string_view s, std::size_t i) {
    // Checks the shape without decoding: a charset, B or Q, and a text, parted by question marks.
    // White space inside is refused and the text ends at its first question mark, so a damaged
    // word is left as plain text. `i` must not lie past the end of `s`.
    if (s.compare(i, 2, "=?") != 0) {
        return 0;
    }
    std::size_t j = i + 2;
    const std::size_t charset_start = j;
    while (j < s.size() && s[j] != '?' && !is_lws(s[j])) {
        ++j;
    }
    if (j == charset_start || j + 2 >= s.size() || s[j] != '?') {
        return 0;
    }
    const char enc = s[j + 1];
    if (!(enc == 'B' || enc == 'b' || enc == 'Q' || enc == 'q') || s[j + 2] != '?') {
        return 0;
    }
    j += 3;
    while (j < s.size() && s[j] != '?' && !is_lws(s[j])) {
        ++j;
    }
    if (j + 1 >= s.size() || s[j] != '?' || s[j + 1] != '=') {
        return 0;
    }
    return j + 2 - i;
}

// GMime needs a terminated string, which a view need not be, hence the copy. When GMime gives
// nothing back, the word is kept as written.
std::string decode_word(std::string_view word, GMimeParserOptions* options) {
    const std::string copy(word);
    gobject::Chars decoded(g_mime_utils_header_decode_text(options, copy.c_str()));
    return decoded ? std::string(decoded.get()) : copy;
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// Characters outside the alphabet are skipped; "=" ends a group, and a group cut short (no
// padding, or the end of the text) still gives the bytes its characters hold.
std::string decode_base64(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int count = 0;
    // Empties a group of fewer than four characters. Two hold 12 bits and give one byte after a
    // shift by 6 * 2 - 8 = 4; three hold 18 bits and give two, after shifts by 10 and 2. "QUI"
    // gathers 66824, which yields 65 and 66, "AB". One character alone has 6 bits, too few for a
    // byte, and yields nothing.
    const auto flush = [&] {
        if (count >= 2) {
            out.push_back(static_cast<char>((bits >> (6 * count - 8)) & 0xFF));
        }
        if (count == 3) {
            out.push_back(static_cast<char>((bits >> 2) & 0xFF));
        }
        bits = 0;
        count = 0;
    };
    for (char c : encoded) {
        // Reading goes on after the padding, so several base64 texts set one after another, each
        // padded for itself, are all decoded.
        if (c == '=') {
            flush();
            continue;
        }
        const int v = base64_value(c);
        if (v < 0) {
            continue;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<char>((bits >> 16) & 0xFF));
            out.push_back(static_cast<char>((bits >> 8) & 0xFF));
            out.push_back(static_cast<char>(bits & 0xFF));
            bits = 0;
            count = 0;
        }
    }
    flush();
    return out;
}

int hex_digit(char c) {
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

// An encoded word taken apart: its charset (without an RFC 2231 language) and its bytes.
struct WordBytes {
    std::string charset;
    std::string bytes;
};

WordBytes word_bytes(std::string_view word) {
    // "=?" charset "?" encoding "?" text "?=", as encoded_word_at found it.
    const std::size_t q1 = word.find('?', 2);
    const std::string_view charset = word.substr(2, q1 - 2);
    const char encoding = word[q1 + 1];
    // The 5 counts the three characters between charset and text and the two that close the word.
    // In "=?utf-8?Q?a?=" q1 is 7 and the size 13, which leaves 13 - 7 - 5 = 1 character, at
    // position 10.
    const std::string_view payload = word.substr(q1 + 3, word.size() - q1 - 5);
    // "utf-8*en" gives "utf-8"; when nothing stands before the star, the whole is kept. The
    // charset is put in lower case so that merge_encoded_words can compare neighbours directly.
    const std::string_view bare = charset.substr(0, charset.find('*'));
    WordBytes out{text::ascii_lower(bare.empty() ? charset : bare), {}};
    if (encoding == 'B' || encoding == 'b') {
        out.bytes = decode_base64(payload);
        return out;
    }
    out.bytes.reserve(payload.size());
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const char c = payload[i];
        // In Q encoding an underscore is a blank, and "=" with two hex digits is one byte, "=C3"
        // giving 0xC3. An "=" without two digits is kept as it stands, so a sloppy word loses no
        // text.
        if (c == '_') {
            out.bytes.push_back(' ');
        } else if (c == '=' && i + 2 < payload.size() && hex_digit(payload[i + 1]) >= 0 &&
                   hex_digit(payload[i + 2]) >= 0) {
            out.bytes.push_back(
                static_cast<char>(hex_digit(payload[i + 1]) * 16 + hex_digit(payload[i + 2])));
            i += 2;
        } else {
            out.bytes.push_back(c);
        }
    }
    return out;
}

// ---- the body structure of RFC 8621 ----

enum class Kind { Text, Html, Binary, Message, Multipart };

// A leaf of the MIME tree with what the walk learned about it. The object is borrowed from the
// message, so a PartRef must not outlive that message.
struct PartRef {
    GMimeObject* object = nullptr;
    Kind kind = Kind::Binary;
    bool inline_mark = false;
    std::string boundary; // of the enclosing multipart; empty for the root part
};

// The lists keep the order of the parts in the message, and one part may stand in several. A text
// part outside any multipart/alternative is listed for both bodies, and a picture that goes with
// one version of an alternative is in that body's list and among the attachments.
struct Structure {
    std::vector<PartRef> text;
    std::vector<PartRef> html;
    std::vector<PartRef> attachments;
};

// RFC 2045 reads a Content-Type without a subtype ("text") as text/plain, the default for a
// field it cannot read; GMime makes it application/octet-stream.
std::string lower_type(GMimeObject* part) {
    if (const char* raw = part_raw(part, "Content-Type")) {
        const std::string value = unfold(raw);
        const std::string_view head =
            text::trim(std::string_view(value).substr(0, value.find(';')));
        if (head.find('/') == std::string_view::npos && !GMIME_IS_MULTIPART(part) &&
            !GMIME_IS_MESSAGE_PART(part)) {
            return "text/plain";
        }
    }
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    if (!ct) {
        return "application/octet-stream";
    }
    const char* type = g_mime_content_type_get_media_type(ct);
    const char* sub = g_mime_content_type_get_media_subtype(ct);
    return text::ascii_lower(std::string(type ? type : "") + "/" + (sub ? sub : ""));
}

bool is_inline_media(std::string_view type) {
    return type.starts_with("image/") || type.starts_with("audio/") || type.starts_with("video/");
}

// GMime's class of the object is asked before the type string. A part that calls itself a
// multipart but that GMime did not build as one becomes Binary, since it has no children to ask
// for.
Kind kind_of(GMimeObject* part, std::string_view type) {
    if (GMIME_IS_MULTIPART(part)) {
        return Kind::Multipart;
    }
    if (GMIME_IS_MESSAGE_PART(part)) {
        return Kind::Message;
    }
    if (type == "text/plain") {
        return Kind::Text;
    }
    if (type == "text/html") {
        return Kind::Html;
    }
    return Kind::Binary;
}

// None means that the header is absent, which the walk treats differently from a header with some
// other value. The value comes in lower case, ready to be compared with "inline" and "attachment".
std::optional<std::string> disposition_of(GMimeObject* part) {
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(part);
    if (!d || !part_raw(part, "Content-Disposition")) {
        return std::nullopt;
    }
    const char* v = g_mime_content_disposition_get_disposition(d);
    return text::ascii_lower(v ? v : "");
}

// The "filename" parameter of Content-Disposition, else the "name" of Content-Type.
std::optional<std::string> file_name_of(GMimeObject* part, GMimeParserOptions* options) {
    const char* disposition = part_raw(part, "Content-Disposition");
    const char* type = part_raw(part, "Content-Type");
    // Once either raw header holds "=?", both are parsed again below from merged text, since a
    // character split between two words can be read only after they are joined. Without any, the
    // parameters GMime already parsed will do.
    const bool words =
        (disposition && std::string_view(disposition).find("=?") != std::string_view::npos) ||
        (type && std::string_view(type).find("=?") != std::string_view::npos);
    if (!words) {
        const char* f = g_mime_object_get_content_disposition_parameter(part, "filename");
        if (!f) {
            f = g_mime_object_get_content_type_parameter(part, "name");
        }
        if (f) {
            return valid_utf8(f);
        }
        return std::nullopt;
    }
    // Parsed again from the header with its encoded words merged (see merge_encoded_words).
    if (disposition) {
        const std::string merged = merge_encoded_words(unfold(disposition), options);
        gobject::Ptr<GMimeContentDisposition> d(
            g_mime_content_disposition_parse(options, merged.c_str()));
        if (d) {
            if (const char* f = g_mime_content_disposition_get_parameter(d.get(), "filename")) {
                return valid_utf8(f);
            }
        }
    }
    if (type) {
        const std::string merged = merge_encoded_words(unfold(type), options);
        gobject::Ptr<GMimeContentType> t(g_mime_content_type_parse(options, merged.c_str()));
        if (t) {
            if (const char* f = g_mime_content_type_get_parameter(t.get(), "name")) {
                return valid_utf8(f);
            }
        }
    }
    return std::nullopt;
}

class StructureWalk {
public:
    StructureWalk(GMimeParserOptions* options) : options_(options) {}

    Structure run(GMimeObject* root) {
        Structure s;
        std::vector<GMimeObject*> parts{root};
        // The root is walked as the sole child of a made-up multipart/mixed, so a message of one
        // part takes the same path as a nested one. Both body lists start open; a null pointer
        // later stands for a closed one.
        walk(parts, "mixed", "", false, &s.html, &s.text, s.attachments, 1);
        return s;
    }

private:
    // Places the parts of one multipart in order. The list pointers are passed by value: a level
    // may close a list for itself and for the multiparts it enters afterwards, while its caller's
    // pointers stay as they were. seen_ belongs to the whole walk and bounds the number of parts
    // visited, multiparts included; `level` bounds the recursion.
    void walk(const std::vector<GMimeObject*>& parts, const std::string& multipart_type,
              const std::string& boundary, bool in_alternative, std::vector<PartRef>* html,
              std::vector<PartRef>* text_body, std::vector<PartRef>& attachments,
              std::size_t level) {
        // The lengths before this multipart let the end of the function tell what it added to each
        // list; -1 marks a closed list.
        const std::ptrdiff_t text_length = text_body ? std::ssize(*text_body) : -1;
        const std::ptrdiff_t html_length = html ? std::ssize(*html) : -1;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (seen_ >= MimeParser::max_parts) {
                break;
            }
            ++seen_;
            GMimeObject* part = parts[i];
            const std::string type = lower_type(part);
            const Kind kind = kind_of(part, type);
            const auto disposition = disposition_of(part);
            PartRef ref{part, kind, false, boundary};
            // Without a disposition, a part inside multipart/related is shown in place.
            ref.inline_mark = disposition ? *disposition == "inline" : multipart_type == "related";
            if (kind == Kind::Multipart) {
                // A multipart nested too deeply is passed over with all it holds; it does not
                // become an attachment.
                if (level >= MimeParser::max_levels) {
                    continue;
                }
                GMimeMultipart* mp = GMIME_MULTIPART(part);
                std::vector<GMimeObject*> children;
                const int count = g_mime_multipart_get_count(mp);
                children.reserve(static_cast<std::size_t>(std::max(count, 0)));
                for (int c = 0; c < count; ++c) {
                    children.push_back(g_mime_multipart_get_part(mp, c));
                }
                const std::string sub = type.substr(type.find('/') + 1);
                const char* own = g_mime_multipart_get_boundary(mp);
                // The alternative mark is handed down, so a multipart/related inside an
                // alternative still knows that it belongs to one of several versions. The list
                // pointers go down as they stand now, narrowed or not.
                walk(children, sub, own ? own : "", in_alternative || sub == "alternative", html,
                     text_body, attachments, level + 1);
                continue;
            }
            const bool textual = type == "text/plain" || type == "text/html";
            // Decides whether a part is shown in the body. After the first part, a text with a
            // file name is an attachment, and in a multipart/related so is every later part, such
            // as the pictures its HTML refers to. An absent disposition compares unequal to
            // "attachment" and so rules nothing out. file_name_of is asked last because it may
            // have to parse headers again.
            const bool is_inline =
                disposition != "attachment" && (textual || is_inline_media(type)) &&
                (i == 0 || (multipart_type != "related" &&
                            (is_inline_media(type) || !file_name_of(part, options_))));
            if (!is_inline) {
                attachments.push_back(ref);
                continue;
            }
            // Direct children of an alternative are versions of one content, so each text goes to
            // its own list alone. Inline media cannot be chosen as either version and is kept as
            // an attachment.
            if (multipart_type == "alternative") {
                if (type == "text/plain") {
                    if (text_body) {
                        text_body->push_back(ref);
                    }
                } else if (type == "text/html") {
                    if (html) {
                        html->push_back(ref);
                    }
                } else {
                    attachments.push_back(ref);
                }
                continue;
            }
            std::vector<PartRef>* t = text_body;
            std::vector<PartRef>* h = html;
            // Deeper inside an alternative, the first text part shows which version this branch
            // is. After a text/html part the text list is closed, so a picture that follows goes
            // to the HTML list and, being missing from the text version, also to the attachments.
            if (in_alternative) {
                if (type == "text/plain") {
                    h = nullptr;
                }
                if (type == "text/html") {
                    t = nullptr;
                }
            }
            if (t) {
                t->push_back(ref);
            }
            if (h) {
                h->push_back(ref);
            }
            if ((!t || !h) && is_inline_media(type)) {
                attachments.push_back(ref);
            }
            // The local narrowing of RFC 8621 lasts for the rest of this multipart.
            text_body = t;
            html = h;
        }
        // An alternative that offered just one version lends it to the other list. With a lone
        // text/html part, html grows by one and text by none, so the part is copied to text, where
        // read_eml turns it into plain text. After that copy both lists have grown, so the second
        // test fails and nothing is copied back.
        if (multipart_type == "alternative" && text_body && html) {
            if (text_length == std::ssize(*text_body) && html_length != std::ssize(*html)) {
                for (std::ptrdiff_t i = html_length; i < std::ssize(*html); ++i) {
                    text_body->push_back((*html)[static_cast<std::size_t>(i)]);
                }
            }
            if (html_length == std::ssize(*html) && text_length != std::ssize(*text_body)) {
                for (std::ptrdiff_t i = text_length; i < std::ssize(*text_body); ++i) {
                    html->push_back((*text_body)[static_cast<std::size_t>(i)]);
                }
            }
        }
    }

    GMimeParserOptions* options_;
    std::size_t seen_ = 0;
};

// ---- contents ----

std::string stream_bytes(GMimeStream* stream) {
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len)
                 : std::string();
}

// The contents with the transfer encoding undone. Base64 is decoded here: GMime's decoder
// drops an incomplete last group, and senders leave off the final padding.
std::string decoded_content(GMimeObject* part) {
    if (!GMIME_IS_PART(part)) {
        return {};
    }
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (!content) {
        return {};
    }
    gobject::Ptr<GMimeStream> out(g_mime_stream_mem_new());
    GMimeStream* encoded = g_mime_data_wrapper_get_stream(content);
    // The stream is copied out still encoded. It is set back to its start before and after, so
    // that the whole content is read and a later reader of the same part also begins at the start.
    // Other encodings are undone by GMime's wrapper.
    if (encoded && g_mime_data_wrapper_get_encoding(content) == GMIME_CONTENT_ENCODING_BASE64) {
        g_mime_stream_reset(encoded);
        g_mime_stream_write_to_stream(encoded, out.get());
        g_mime_stream_reset(encoded);
        return decode_base64(stream_bytes(out.get()));
    }
    g_mime_data_wrapper_write_to_stream(content, out.get());
    return stream_bytes(out.get());
}

// Whether the headers of a message end their lines with CRLF.
bool uses_crlf(GMimeMessage* message) {
    // The first header's raw value keeps its line end and serves as the sample. When all headers
    // went to the root part, that part is asked instead; without any header the answer is LF.
    GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(message));
    if (!list || g_mime_header_list_get_count(list) == 0) {
        GMimeObject* root = g_mime_message_get_mime_part(message);
        list = root ? g_mime_object_get_header_list(root) : nullptr;
    }
    if (!list || g_mime_header_list_get_count(list) == 0) {
        return false;
    }
    const char* raw = g_mime_header_get_raw_value(g_mime_header_list_get_header_at(list, 0));
    return raw && std::string_view(raw).ends_with("\r\n");
}

// Where the first header of a message starts in the parsed bytes, or -1.
gint64 first_header_offset(GMimeMessage* message) {
    gint64 first = -1;
    GMimeObject* root = g_mime_message_get_mime_part(message);
    // Both lists are searched because a Content-* header may be the first line of the message, and
    // the smallest offset wins. A negative offset means that GMime has none for that header, so it
    // is passed over.
    for (GMimeHeaderList* list : {g_mime_object_get_header_list(GMIME_OBJECT(message)),
                                  root ? g_mime_object_get_header_list(root) : nullptr}) {
        const int count = list ? g_mime_header_list_get_count(list) : 0;
        for (int i = 0; i < count; ++i) {
            const gint64 at = g_mime_header_get_offset(g_mime_header_list_get_header_at(list, i));
            if (at >= 0 && (first < 0 || at < first)) {
                first = at;
            }
        }
    }
    return first;
}

// Where the body of a part starts in the parsed bytes: after the empty line that ends its
// header block; -1 when GMime kept no offset of its headers.
gint64 body_offset(GMimeObject* part, std::string_view source) {
    GMimeHeaderList* list = g_mime_object_get_header_list(part);
    const int count = list ? g_mime_header_list_get_count(list) : 0;
    gint64 last = -1;
    for (int i = 0; i < count; ++i) {
        last = std::max(last, g_mime_header_get_offset(g_mime_header_list_get_header_at(list, i)));
    }
    if (last < 0 || static_cast<std::uint64_t>(last) >= source.size()) {
        return -1;
    }
    // Looks for a line break followed at once by another, with a CR allowed between them. In "A:
    // b\r\n\r\nBody" the header is at 0, the first break at 5, the CR at 6 and the second break at
    // 7, so the body starts at 8. A folded line does not match, since a blank follows its break.
    for (std::size_t at = source.find('\n', static_cast<std::size_t>(last));
         at != std::string_view::npos; at = source.find('\n', at + 1)) {
        std::size_t next = at + 1;
        if (next < source.size() && source[next] == '\r') {
            ++next;
        }
        if (next >= source.size() || source[next] == '\n') {
            return static_cast<gint64>(std::min(next + 1, source.size()));
        }
    }
    return static_cast<gint64>(source.size());
}

// The message of a message part as it stands in the parsed bytes: from its first header to the
// line break before the next delimiter of the enclosing multipart (or to the end). When GMime
// kept no offsets, the message as GMime writes it again from what it kept (raw header values,
// encoded contents), with the file's line ends.
std::string message_bytes(GMimeObject* part, std::string_view source, std::string_view boundary) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
    gint64 start = inner ? first_header_offset(inner) : -1;
    if (start < 0) {
        // A message without a header block of its own (bounces quote bodies so): the part's
        // body as it stands, from the line after the part's header block.
        start = body_offset(part, source);
    }
    if (start >= 0 && static_cast<std::uint64_t>(start) <= source.size()) {
        const auto from = static_cast<std::size_t>(start);
        std::size_t end = source.size();
        if (!boundary.empty()) {
            // The line break before a delimiter is the delimiter's, even when it ends the
            // header block of an empty body.
            const auto delimiter =
                source.find("\n--" + std::string(boundary), from > 0 ? from - 1 : 0);
            if (delimiter != std::string_view::npos) {
                // With an empty body, the search begun one byte early finds the break that ends
                // the header block: from 100 and delimiter 99 give an end of 99, which the next
                // line lifts to 100. The result is then empty, where a negative length would have
                // wrapped round and taken the rest of the file.
                end = delimiter > from && source[delimiter - 1] == '\r' ? delimiter - 1 : delimiter;
                end = std::max(end, from);
            }
        }
        return std::string(source.substr(from, end - from));
    }
    if (!inner) {
        return {};
    }
    GMimeFormatOptions* format = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(format, uses_crlf(inner) ? GMIME_NEWLINE_FORMAT_DOS
                                                                      : GMIME_NEWLINE_FORMAT_UNIX);
    gobject::Ptr<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(inner), format, out.get());
    g_mime_format_options_free(format);
    return stream_bytes(out.get());
}

// UTF-7 decoded by ICU, which replaces a bad sequence and reads on; the system's converter
// stops at the first one and drops the rest.
std::string decode_utf7(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("UTF-7", &status);
    if (U_FAILURE(status) || !converter) {
        return valid_utf8(bytes);
    }
    // UTF-7 spends at least one byte on each UTF-16 unit, so the byte count is room enough, with
    // one more for the end mark.
    std::u16string units(bytes.size() + 1, u'\0');
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()),
                                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status)) {
        return valid_utf8(bytes);
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n;) {
        UChar32 c = 0;
        U16_NEXT(units.data(), i, n, c);
        // U16_NEXT passes an unpaired surrogate on as it is, and UTF-8 has no form for it, so
        // U+FFFD takes its place.
        text::append_utf8(out, U_IS_SURROGATE(c) ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

// A text part as UTF-8: its declared charset, else UTF-8 when the bytes are, else the
// parser's fallback charsets. Text declared UTF-8 stays UTF-8 with only its bad bytes replaced.
std::string part_text(GMimeObject* part, GMimeParserOptions* options) {
    const std::string bytes = decoded_content(part);
    const char* charset = g_mime_object_get_content_type_parameter(part, "charset");
    if (charset &&
        (text::ascii_iequals(charset, "utf-8") || text::ascii_iequals(charset, "utf8"))) {
        return valid_utf8(bytes);
    }
    if (charset && (text::ascii_iequals(charset, "utf-7") ||
                    text::ascii_iequals(charset, "unicode-1-1-utf-7"))) {
        return decode_utf7(bytes);
    }
    // The label us-ascii is treated like no label at all: bytes that form valid UTF-8 are taken as
    // that, and the rest goes to the fallback charsets at the end. For another charset GMime's
    // text part does the conversion, and the same fallback steps in when it gives nothing.
    const bool utf8_or_none = !charset || text::ascii_iequals(charset, "us-ascii");
    if (utf8_or_none && text::is_valid_utf8(bytes)) {
        return bytes;
    }
    if (!utf8_or_none && GMIME_IS_TEXT_PART(part)) {
        gobject::Chars converted(g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
        if (converted) {
            return valid_utf8(converted.get());
        }
    }
    gobject::Chars converted(
        g_mime_utils_decode_8bit(options, bytes.data(), static_cast<std::size_t>(bytes.size())));
    return valid_utf8(converted ? std::string_view(converted.get()) : std::string_view(bytes));
}

// Escapes the characters that HTML would read as markup, so that text from a sender shows as it
// was written. Carriage returns are dropped and line feeds become breaks, so a CRLF gives one
// break, not two.
std::string text_to_html(std::string_view plain) {
    std::string out;
    out.reserve(plain.size() + plain.size() / 8);
    for (char c : plain) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            break;
        case '\n':
            out += "<br>\n";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// Pictures and sound can stand before the text in a body list, so they are passed over. The result
// points into `list`, which must stay unchanged while it is used, and is null when the list holds
// no text.
const PartRef* first_textual(const std::vector<PartRef>& list) {
    for (const PartRef& r : list) {
        if (r.kind == Kind::Text || r.kind == Kind::Html) {
            return &r;
        }
    }
    return nullptr;
}

// "type/subtype" for an attachment, with the fallbacks of a missing Content-Type or subtype.
std::string attachment_type(GMimeObject* part) {
    const char* raw = part_raw(part, "Content-Type");
    if (!raw) {
        return "application/octet-stream";
    }
    const std::string value = unfold(raw);
    const std::string_view head = text::trim(std::string_view(value).substr(0, value.find(';')));
    // "Image" alone gives "image/octet-stream", and a blank value gives
    // "application/octet-stream". The raw header is looked at because GMime puts a type of its own
    // in place of one it cannot read.
    if (head.find('/') == std::string_view::npos) {
        return head.empty() ? "application/octet-stream"
                            : text::ascii_lower(head) + "/octet-stream";
    }
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    const char* type = ct ? g_mime_content_type_get_media_type(ct) : nullptr;
    const char* sub = ct ? g_mime_content_type_get_media_subtype(ct) : nullptr;
    return std::string(type ? type : "application") + "/" + (sub && *sub ? sub : "octet-stream");
}

// (type, smime-type) of a part; a missing subtype leaves a trailing "/".
std::pair<std::string, std::optional<std::string>> part_type(GMimeObject* part) {
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    std::string type;
    const char* raw = part_raw(part, "Content-Type");
    const std::string value = raw ? unfold(raw) : std::string();
    const std::string_view head = text::trim(std::string_view(value).substr(0, value.find(';')));
    // A value without a slash keeps its spelling and gets a bare slash, "multipart" becoming
    // "multipart/", where attachment_type would fill in a subtype. The caller thus sees that the
    // subtype was missing.
    if (raw && head.find('/') == std::string_view::npos) {
        type = std::string(head) + "/";
    } else if (ct) {
        const char* t = g_mime_content_type_get_media_type(ct);
        const char* s = g_mime_content_type_get_media_subtype(ct);
        type = std::string(t ? t : "") + "/" + (s ? s : "");
    }
    std::optional<std::string> smime;
    if (const char* p = ct ? g_mime_content_type_get_parameter(ct, "smime-type") : nullptr) {
        smime = p;
    }
    return {type, smime};
}

std::vector<std::string> part_types(GMimeObject* part) {
    std::vector<std::string> out;
    if (!GMIME_IS_MULTIPART(part)) {
        return out;
    }
    GMimeMultipart* mp = GMIME_MULTIPART(part);
    // Shares the walk's cap on parts. A child without a Content-Type leaves no entry, so positions
    // in the result need not match those of the children.
    const int count = std::min<int>(g_mime_multipart_get_count(mp), MimeParser::max_parts);
    for (int i = 0; i < count; ++i) {
        GMimeObject* child = g_mime_multipart_get_part(mp, i);
        if (part_raw(child, "Content-Type")) {
            out.push_back(part_type(child).first);
        }
    }
    return out;
}

std::optional<std::string> raw_header_text(const char* raw) {
    if (!raw) {
        return std::nullopt;
    }
    // Shrinks each run of white space to one blank and drops it at both ends: while `out` is empty
    // a run leaves no mark, and the mark of a trailing run is never acted on. Encoded words stay
    // encoded. A value of white space alone counts as absent.
    const std::u32string chars = text::decode_utf8_lossy(raw);
    std::string out;
    bool space = false;
    for (char32_t c : chars) {
        if (text::is_white_space(c)) {
            space = !out.empty();
            continue;
        }
        if (space) {
            out.push_back(' ');
            space = false;
        }
        text::append_utf8(out, c);
    }
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> content_id_of(GMimeObject* part) {
    const auto raw = raw_header_text(part_raw(part, "Content-ID"));
    if (!raw) {
        return std::nullopt;
    }
    const std::string_view id = trim_angles(*raw);
    if (id.empty()) {
        return std::nullopt;
    }
    return std::string(id);
}

// Decides whether parsed bytes deserve to be called a message. A Subject counts even when it is
// empty, From needs some text, and Date must be readable. For a nested file nothing else counts,
// while the outermost one may also pass on To, Message-ID or a Content-Type, so a mere MIME part
// found as an attachment is not opened as a mail.
bool has_key_headers(GMimeMessage* message, GMimeParserOptions* options, bool nested) {
    if (root_raw(message, "Subject")) {
        return true;
    }
    if (const char* from = root_raw(message, "From"); from && raw_header_text(from)) {
        return true;
    }
    if (const char* date = root_raw(message, "Date"); date && parse_date(unfold(date))) {
        return true;
    }
    if (nested) {
        return false;
    }
    if (const char* to = root_raw(message, "To"); to && raw_header_text(to)) {
        return true;
    }
    GMimeObject* root = g_mime_message_get_mime_part(message);
    (void)options;
    return root_raw(message, "Message-ID") || (root && part_raw(root, "Content-Type"));
}

std::optional<Address> convert_address(InternetAddress* address, GMimeParserOptions* options) {
    if (!INTERNET_ADDRESS_IS_MAILBOX(address)) {
        return std::nullopt;
    }
    const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
    std::string email = trimmed(valid_utf8(addr ? addr : ""));
    if (email.empty()) {
        return std::nullopt;
    }
    // A mailbox of words and no "@" ("From: =?koi8-r?B?…?=") is all the sender wrote: its
    // encoded words are text to show.
    if (email.find('@') == std::string::npos && email.find("=?") != std::string::npos) {
        email = trimmed(decode_header_text(email, options));
    }
    Address out{email, std::nullopt};
    if (const char* name = internet_address_get_name(address)) {
        std::string n = trimmed(valid_utf8(name));
        if (!n.empty()) {
            out.name = std::move(n);
        }
    }
    return out;
}

void flatten(InternetAddressList* list, std::vector<Address>& out, int level,
             GMimeParserOptions* options) {
    // The list is level 0, so members of groups are taken down to level 2 and deeper ones are
    // dropped, which also bounds the recursion.
    if (!list || level > 2) {
        return;
    }
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(a)) {
            flatten(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), out, level + 1,
                    options);
        } else if (auto converted = convert_address(a, options)) {
            out.push_back(std::move(*converted));
        }
    }
}

// The mailboxes of an address list, group members included: split at the commas and group
// marks that stand outside quoted strings, comments, angle brackets, domain literals and
// encoded words (senders leave commas in those).
std::vector<std::string_view> mailbox_texts(std::string_view value) {
    std::vector<std::string_view> out;
    std::size_t comment = 0;
    bool quoted = false;
    bool angle = false;
    bool literal = false;
    std::size_t start = 0;
    const auto piece = [&](std::size_t end) {
        const std::string_view p = text::trim(value.substr(start, end - start));
        if (!p.empty()) {
            out.push_back(p);
        }
        start = end + 1;
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\') {
            ++i;
        } else if (quoted) {
            quoted = c != '"';
        } else if (comment > 0) {
            comment += c == '(' ? 1 : 0;
            comment -= c == ')' ? 1 : 0;
        } else if (literal) {
            literal = c != ']';
        } else if (const std::size_t word = encoded_word_at(value, i); word > 0) {
            i += word - 1;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            comment = 1;
        } else if (c == '[') {
            literal = true;
        } else if (angle) {
            angle = c != '>';
        } else if (c == '<') {
            angle = true;
        } else if (c == ':') {
            start = i + 1; // a group's name is no mailbox
        } else if (c == ',' || c == ';') {
            piece(i);
        }
    }
    piece(value.size());
    return out;
}

// 8-bit text of a header as UTF-8 when it holds UTF-8 at all, its bad bytes replaced; text
// without any UTF-8 sequence is read in GMime's fallback charsets, the whole header at once, so
// that a local part reads in the charset its name does and a long list costs one conversion.
std::string best_utf8(std::string_view s, GMimeParserOptions* options) {
    if (text::is_valid_utf8(s)) {
        return std::string(s);
    }
    bool any_sequence = false;
    for (std::size_t i = 0; i < s.size() && !any_sequence;) {
        const std::size_t at = i;
        const char32_t c = text::next_char(s, i);
        // One well-formed character of more than one byte is taken as proof that the text is meant
        // as UTF-8. A lone 0xFC, as Latin-1 writes "ü", is no such character, so a header with
        // nothing better goes to the fallback charsets.
        any_sequence = i - at > 1 && c != U'\uFFFD';
    }
    if (any_sequence) {
        return valid_utf8(s);
    }
    gobject::Chars converted(g_mime_utils_decode_8bit(options, s.data(), s.size()));
    return valid_utf8(converted ? std::string_view(converted.get()) : s);
}

// Text with comments dropped; quoted strings opened too unless `keep_quotes`.
std::string without_comments(std::string_view s, bool keep_quotes) {
    std::string out;
    std::size_t comment = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // A backslash and the character after it are taken together, so an escaped quote or
        // parenthesis opens and closes nothing. With `keep_quotes` the backslash stays as well,
        // because find_unquoted scans the result again and needs it.
        if (c == '\\' && i + 1 < s.size()) {
            if (comment == 0) {
                if (keep_quotes) {
                    out.push_back(c);
                }
                out.push_back(s[i + 1]);
            }
            ++i;
        } else if (comment > 0) {
            comment += c == '(' ? 1 : 0;
            comment -= c == ')' ? 1 : 0;
        } else if (c == '"') {
            quoted = !quoted;
            if (keep_quotes) {
                out.push_back(c);
            }
        } else if (c == '(' && !quoted) {
            comment = 1;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Where `c` first stands outside quoted strings, or npos.
std::size_t find_unquoted(std::string_view s, char c) {
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
        } else if (s[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && s[i] == c) {
            return i;
        }
    }
    return std::string_view::npos;
}

// A mailbox GMime refused (a name of a lone ".", dots in a row in the local part, an encoded
// word before an address without angle brackets): the address in angle brackets, else the word
// with an "@"; the rest is the name. None when there is no address to keep.
std::optional<Address> loose_mailbox(std::string_view text, GMimeParserOptions* options) {
    // The quotes are kept at first, since an "@" or "<" inside a quoted name must not be taken for
    // the address. They are removed from the name once it has been cut out.
    const std::string bare = without_comments(text, true);
    const std::string_view mailbox = bare;
    std::string_view address;
    std::string name;
    if (const auto open = find_unquoted(mailbox, '<'); open != std::string_view::npos) {
        const auto close = mailbox.find('>', open);
        address = mailbox.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                                           : close - open - 1);
        name = std::string(mailbox.substr(0, open));
    } else {
        const auto at = find_unquoted(mailbox, '@');
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        std::size_t begin = at;
        while (begin > 0 && !is_lws(mailbox[begin - 1]) && mailbox[begin - 1] != '"') {
            --begin;
        }
        std::size_t end = at;
        while (end < mailbox.size() && !is_lws(mailbox[end]) && mailbox[end] != '"') {
            ++end;
        }
        address = mailbox.substr(begin, end - begin);
        name = std::string(mailbox.substr(0, begin)) + " " + std::string(mailbox.substr(end));
    }
    const std::string email = trimmed(valid_utf8(text::trim(address)));
    if (email.empty() || email.find('@') == std::string::npos) {
        return std::nullopt;
    }
    Address out{email, std::nullopt};
    const std::string decoded = trimmed(decode_header_text(without_comments(name, false), options));
    if (!decoded.empty()) {
        out.name = decoded;
    }
    return out;
}

std::vector<Address> header_addresses(GMimeMessage* message, std::string_view name,
                                      GMimeParserOptions* options) {
    const char* raw = root_raw(message, name);
    return raw ? parse_addresses(raw, options) : std::vector<Address>{};
}

// GMime's address parser descends once per group it opens, reads a whole field into one buffer,
// and takes time in the square of the entries of a list. Past these bounds a field of an address
// header is not handed to it as addresses.
constexpr std::size_t max_group_depth = 64;
constexpr std::size_t max_address_field = 256 * 1024;
// Counted as commas plus one, so 2000 entries pass and 2001 do not.
constexpr std::size_t max_address_entries = 2000;

// The order does not matter, because address_field_name wants a colon right after the name, give
// or take blanks, so at most one of them fits a line.
constexpr std::string_view address_fields[] = {
    "From",        "Sender",        "Reply-To",  "To",        "Cc",         "Bcc",
    "Resent-From", "Resent-Sender", "Resent-To", "Resent-Cc", "Resent-Bcc", "Resent-Reply-To",
};

// Colons that open groups outside quoted strings and comments, less the semicolons that close
// them; a route's colon counts too, which only makes the check stricter.
bool addresses_within_bounds(std::string_view value) {
    if (value.size() > max_address_field) {
        return false;
    }
    std::size_t depth = 0;
    std::size_t comment = 0;
    std::size_t entries = 1;
    bool quoted = false;
    bool literal = false; // a domain literal such as [IPv6:2001:db8::1]
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\') {
            ++i;
        } else if (quoted) {
            quoted = c != '"';
        } else if (literal) {
            literal = c != ']';
        } else if (comment > 0) {
            comment += c == '(' ? 1 : 0;
            comment -= c == ')' ? 1 : 0;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            comment = 1;
        } else if (c == '[') {
            literal = true;
        } else if (c == ':' && ++depth > max_group_depth) {
            return false;
        } else if (c == ';' && depth > 0) {
            // The test for a depth above 0 is needed because the counter is unsigned: a stray
            // semicolon would otherwise wrap it to a huge number, and the next colon would not
            // count from 0.
            --depth;
        } else if (c == ',' && ++entries > max_address_entries) {
            return false;
        }
    }
    return true;
}

// The length of the address header field name that starts `line` ("To" in "To : …"), with the
// colon; 0 when the line starts no such field.
std::size_t address_field_name(std::string_view line) {
    for (std::string_view name : address_fields) {
        // The line must be longer than the name, since at least a colon has to follow. "Tofu: x"
        // begins with "To", but the next character is neither blank nor colon, so the search goes
        // on with the other names.
        if (line.size() <= name.size() || !text::ascii_iequals(line.substr(0, name.size()), name)) {
            continue;
        }
        std::size_t j = name.size();
        while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) {
            ++j;
        }
        if (j < line.size() && line[j] == ':') {
            return j + 1;
        }
    }
    return 0;
}

bool mentions_message_part(std::string_view line) {
    constexpr std::string_view type = "message/rfc822";
    // Finds the type anywhere in a physical line, whatever its case and without parsing the
    // header. That way it is also seen when Content-Type is folded and the type stands on the
    // continuation line.
    for (std::size_t i = 0; i + type.size() <= line.size(); ++i) {
        if (text::ascii_iequals(line.substr(i, type.size()), type)) {
            return true;
        }
    }
    return false;
}

// A copy of `raw` where each address field past the bounds holds its text as one comment,
// which GMime skips without looking inside; none when every field is within them. Only the
// header blocks of messages are looked at: the file's own and those of attached messages, which
// GMime parses in the same pass (found after a part header naming message/rfc822). Lines of
// bodies and of part headers stay as they are.
std::optional<std::string> bounded_address_fields(std::string_view raw) {
    // An empty line ends a header block; it leads to MessageHeader when that block named
    // message/rfc822 and to Body otherwise. From Body, a line that begins with "--" leads to
    // PartHeader. The real boundaries are not known here, so a dashed line within a text switches
    // as well; address fields are still not looked at there.
    enum class Block { MessageHeader, PartHeader, Body };
    Block block = Block::MessageHeader;
    bool message_follows = false;
    std::optional<std::string> out;
    // Everything before `copied` is already in `out`. Stretches that stay as they are get appended
    // in one piece, when the next oversized field or the end is reached. While no field is too
    // large, nothing is copied.
    std::size_t copied = 0;
    std::size_t at = 0;
    while (at < raw.size()) {
        std::size_t line_end = raw.find('\n', at);
        line_end = line_end == std::string_view::npos ? raw.size() : line_end + 1;
        std::string_view line = raw.substr(at, line_end - at);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (block == Block::Body) {
            if (line.starts_with("--")) {
                block = Block::PartHeader;
                message_follows = false;
            }
            at = line_end;
            continue;
        }
        if (line.empty()) {
            block = message_follows ? Block::MessageHeader : Block::Body;
            message_follows = false;
            at = line_end;
            continue;
        }
        // Once set, the mark lasts until the empty line that ends the block, because other headers
        // may follow the one that named the type.
        message_follows = message_follows || mentions_message_part(line);
        const std::size_t name = block == Block::MessageHeader ? address_field_name(line) : 0;
        if (name == 0) {
            at = line_end;
            continue;
        }
        // The field runs on over continuation lines.
        std::size_t field_end = line_end;
        while (field_end < raw.size() && (raw[field_end] == ' ' || raw[field_end] == '\t')) {
            const std::size_t next = raw.find('\n', field_end);
            field_end = next == std::string_view::npos ? raw.size() : next + 1;
        }
        std::size_t value_end = field_end;
        while (value_end > at + name &&
               (raw[value_end - 1] == '\n' || raw[value_end - 1] == '\r')) {
            --value_end;
        }
        // The value ends before its last line break. That break stays outside the comment and is
        // copied with the next stretch, so the field still ends its line and the header after it
        // is not swallowed.
        const std::string_view value = raw.substr(at + name, value_end - at - name);
        if (!addresses_within_bounds(value)) {
            if (!out) {
                out.emplace();
                out->reserve(raw.size() + 64);
            }
            out->append(raw.substr(copied, at + name - copied));
            out->append(" (");
            for (char c : value) {
                // Without the backslash, a ")" in the value would close the comment early and
                // leave the rest to be parsed as addresses after all.
                if (c == '(' || c == ')' || c == '\\') {
                    out->push_back('\\');
                }
                out->push_back(c);
            }
            out->push_back(')');
            copied = value_end;
        }
        at = field_end;
    }
    if (out) {
        out->append(raw.substr(copied));
    }
    return out;
}

} // namespace

MimeParser::MimeParser() {
    static std::once_flag once;
    // GMime needs its setup before first use. call_once runs it for the first parser made in the
    // process and lets parsers made at the same time in other threads wait until it is done.
    std::call_once(once, [] { g_mime_init(); });
    options_ = g_mime_parser_options_new();
}

MimeParser::~MimeParser() {
    g_mime_parser_options_free(options_);
}

ParsedMessage::ParsedMessage(GByteArray* borrowed, gobject::Ptr<GMimeMessage> message,
                             std::vector<std::byte> owned)
    : owned_(std::move(owned)), borrowed_(borrowed), message_(std::move(message)) {}

// Taking the pointer away from `other` leaves its destructor nothing to release, so the wrapper is
// given up just once. Moving a vector keeps its buffer in place, so a stream that reads from
// owned_ still points at the right bytes.
ParsedMessage::ParsedMessage(ParsedMessage&& other) noexcept
    : owned_(std::move(other.owned_)), borrowed_(std::exchange(other.borrowed_, nullptr)),
      message_(std::move(other.message_)) {}

ParsedMessage::~ParsedMessage() {
    // The message (and with it the stream over the bytes) goes first; then the wrapper is
    // released without its data, which belongs to the caller.
    message_.reset();
    if (borrowed_) {
        (void)g_byte_array_steal(borrowed_, nullptr); // frees the wrapper, returns their bytes
    }
}

// Parses over the caller's bytes without copying them, so they must outlive the result, whose
// contents are still read from them later. When an address field is past the bounds, a changed
// copy is parsed instead and handed to the result to own.
ParsedMessage MimeParser::parse(std::span<const std::byte> bytes) const {
    std::vector<std::byte> bounded;
    if (auto copy = bounded_address_fields(as_text(bytes))) {
        const auto* data = reinterpret_cast<const std::byte*>(copy->data());
        bounded.assign(data, data + copy->size());
        bytes = bounded;
    }
    // A wrapper around the caller's bytes: GMime only reads them, and the stream does not own
    // the array.
    GByteArray* borrowed = g_byte_array_new_take(
        const_cast<guint8*>(reinterpret_cast<const guint8*>(bytes.data())), bytes.size());
    gobject::Ptr<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(borrowed));
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
    gobject::Ptr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    gobject::Ptr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options_));
    // The references held here are given up before the result is built; the message keeps its own
    // to what it still has to read. GMime may give no message at all, which is why callers test
    // the result first.
    parser.reset();
    stream.reset();
    return ParsedMessage(borrowed, std::move(message), std::move(bounded));
}

std::optional<std::string> header_text(GMimeMessage* message, std::string_view name) {
    return raw_header_text(root_raw(message, name));
}

std::string merge_encoded_words(std::string_view raw, GMimeParserOptions* options) {
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t first = encoded_word_at(raw, i);
        if (first == 0) {
            out.push_back(raw[i++]);
            continue;
        }
        // A run: encoded words separated only by linear white space.
        std::vector<std::string_view> words{raw.substr(i, first)};
        std::size_t end = i + first;
        for (;;) {
            std::size_t j = end;
            while (j < raw.size() && is_lws(raw[j])) {
                ++j;
            }
            // Words belong to one run only when white space parts them. For words that touch, j
            // equals `end`, the run stops, and the outer loop starts a new one. The white space
            // inside a run is dropped, since RFC 2047 does not show it between encoded words.
            const std::size_t next = j > end ? encoded_word_at(raw, j) : 0;
            if (next == 0) {
                break;
            }
            words.push_back(raw.substr(j, next));
            end = j + next;
        }
        // A single word needs no joining and is left as it is for GMime to decode later.
        if (words.size() == 1) {
            out.append(words.front());
        } else {
            // The bytes of adjacent words of one charset are decoded together: senders split a
            // character between two words.
            std::string joined;
            WordBytes pending;
            // The gathered bytes go back into a word as base64, which can carry any byte, so B and
            // Q words of one charset mix freely. When one UTF-8 word ends in C3 and the next
            // begins with A4, GMime now sees both bytes at once and reads "ä".
            const auto decode_pending = [&] {
                const std::string word =
                    "=?" + pending.charset + "?B?" + write::base64(pending.bytes) + "?=";
                joined += decode_word(word, options);
            };
            for (std::size_t w = 0; w < words.size(); ++w) {
                WordBytes next = word_bytes(words[w]);
                // Bytes of different charsets cannot be decoded together, so a change decodes what
                // was gathered so far. The last group has no successor and is decoded after the
                // loop.
                if (w > 0 && next.charset != pending.charset) {
                    decode_pending();
                    pending = std::move(next);
                } else if (w == 0) {
                    pending = std::move(next);
                } else {
                    pending.bytes += next.bytes;
                }
            }
            decode_pending();
            // The run goes back as one UTF-8 word, not as bare text, so that commas, quotes or
            // brackets in it are not taken for syntax when the result is parsed as an address or a
            // parameter.
            out += "=?UTF-8?B?" + write::base64(joined) + "?=";
        }
        i = end;
    }
    return out;
}

// Unfolds the value, merges runs of encoded words and lets GMime decode the words that remain.
// When GMime gives nothing, the merged text itself is the answer.
std::string decode_header_text(std::string_view raw, GMimeParserOptions* options) {
    const std::string merged = merge_encoded_words(unfold(raw), options);
    gobject::Chars decoded(g_mime_utils_header_decode_text(options, merged.c_str()));
    return valid_utf8(decoded ? std::string_view(decoded.get()) : std::string_view(merged));
}

std::vector<Address> parse_addresses(std::string_view raw, GMimeParserOptions* options) {
    // Tested here as well, since the value need not come from a message whose fields were bounded
    // by parse. A list past the limits gives no addresses at all, not a shortened list.
    if (!addresses_within_bounds(raw)) {
        return {};
    }
    const std::string value = best_utf8(unfold(raw), options);
    std::vector<Address> out;
    // Each mailbox is handed to GMime alone, so that one it refuses costs only itself.
    for (std::string_view mailbox : mailbox_texts(value)) {
        const std::string readable(mailbox);
        const std::string merged = merge_encoded_words(readable, options);
        gobject::Ptr<InternetAddressList> list(
            internet_address_list_parse(options, merged.c_str()));
        const std::size_t before = out.size();
        flatten(list.get(), out, 0, options);
        // No growth means that GMime found no mailbox in this piece. loose_mailbox then gets the
        // text from before the merge, because it merges and decodes the name itself.
        if (out.size() == before) {
            if (auto kept = loose_mailbox(readable, options)) {
                out.push_back(std::move(*kept));
            }
        }
    }
    return out;
}

std::optional<std::int64_t> parse_date(std::string_view value) {
    const std::string copy(value);
    GDateTime* parsed = g_mime_utils_header_decode_date(copy.c_str());
    if (!parsed) {
        return std::nullopt;
    }
    const std::int64_t seconds = g_date_time_to_unix(parsed);
    g_date_time_unref(parsed);
    if (seconds < earliest_date || seconds > latest_date) {
        return std::nullopt;
    }
    return seconds;
}

// Parser and message are locals that live until read_eml returns, which it needs, as its parts and
// options are borrowed from them. The outermost record has no parent and depth 0.
Read<std::size_t> open_eml(std::span<const std::byte> bytes, ReadContext& context) {
    const MimeParser parser;
    const ParsedMessage message = parser.parse(bytes);
    if (!message || !has_key_headers(message.get(), parser.options(), false)) {
        return std::unexpected(read_error::NotAMessage{});
    }
    return read_eml(parser, message.get(), as_text(bytes), std::nullopt, 0, context);
}

// Has three outcomes: an index when the bytes were read as a message, an empty optional when they
// are not one and the attachment stays plain data, and an error for the caller to pass on.
Read<std::optional<std::size_t>> read_nested(const MimeParser& parser,
                                             std::span<const std::byte> bytes, std::size_t parent,
                                             std::uint64_t depth, ReadContext& context) {
    if (has_cfb_signature(bytes)) {
        const std::size_t before = context.records.size();
        auto index = msg::open_msg(bytes, context, parent, depth);
        if (index) {
            return std::optional<std::size_t>(*index);
        }
        // TooMuch concerns the budget shared by the whole read, so it is not passed off as one
        // unreadable attachment. After another failure, the records added since `before` are cut
        // off again, so that no half-filled one stays behind.
        if (std::holds_alternative<read_error::TooMuch>(index.error())) {
            return std::unexpected(index.error());
        }
        context.truncate_records(before);
        return std::optional<std::size_t>();
    }
    const ParsedMessage message = parser.parse(bytes);
    if (!message || !has_key_headers(message.get(), parser.options(), true)) {
        return std::optional<std::size_t>();
    }
    auto index = read_eml(parser, message.get(), as_text(bytes), parent, depth, context);
    if (!index) {
        return std::unexpected(index.error());
    }
    return std::optional<std::size_t>(*index);
}

Read<std::size_t> read_eml(const MimeParser& parser, GMimeMessage* message, std::string_view source,
                           std::optional<std::size_t> parent, std::uint64_t depth,
                           ReadContext& context) {
    GMimeParserOptions* options = parser.options();
    const ReadLimits& limits = context.limits();
    // The record is made before any attachment is read, so a message comes ahead of those found
    // inside it. The index is kept instead of a reference because nested reads add to the same
    // vector and may move its elements.
    const std::size_t index = context.new_record(parent);
    GMimeObject* root = g_mime_message_get_mime_part(message);
    const Structure structure = root ? StructureWalk(options).run(root) : Structure{};

    // Bodies.
    std::string plain;
    // The first textual part may be an HTML part, lent by an alternative that had no plain text or
    // listed for both bodies; it is then converted, so that `plain` never holds markup source.
    if (const PartRef* first = first_textual(structure.text)) {
        plain = part_text(first->object, options);
        if (first->kind == Kind::Html) {
            plain = rtf::html_to_text(plain);
        }
    }
    bool truncated = cut_text(plain, limits.max_text);
    std::optional<std::string> html;
    // A message of plain text lists its part for HTML as well, so a list that is not empty proves
    // nothing; a real HTML part is asked for. Its presence also means that first_textual finds
    // something, so `first` needs no null test.
    const bool has_html = std::any_of(structure.html.begin(), structure.html.end(),
                                      [](const PartRef& r) { return r.kind == Kind::Html; });
    if (has_html) {
        const PartRef* first = first_textual(structure.html);
        std::string h = part_text(first->object, options);
        if (first->kind == Kind::Text) {
            h = text_to_html(h);
        }
        // cut_text stands first so that it runs even when the plain text was cut already. The
        // other way round, the short circuit would leave the HTML at full length.
        truncated = cut_text(h, limits.max_text) || truncated;
        html = std::move(h);
    }
    if (!context.charge(plain.size()) || !context.charge(html ? html->size() : 0)) {
        return std::unexpected(read_error::TooMuch{});
    }

    // Attachments.
    std::vector<store::Attachment> attachments;
    std::vector<std::pair<std::string, SharedBytes>> data;
    std::vector<std::pair<std::string, std::size_t>> nested;
    for (std::size_t p = 0; p < structure.attachments.size(); ++p) {
        const PartRef& ref = structure.attachments[p];
        GMimeObject* part = ref.object;
        const bool is_message = ref.kind == Kind::Message;
        GMimeMessage* inner =
            is_message ? g_mime_message_part_get_message(GMIME_MESSAGE_PART(part)) : nullptr;
        std::string fallback = "Anhang " + std::to_string(p + 1);
        if (is_message) {
            const char* raw_subject = inner ? root_raw(inner, "Subject") : nullptr;
            const std::string subject =
                raw_subject ? trimmed(decode_header_text(raw_subject, options)) : std::string();
            fallback = subject.empty() ? "Nachricht.eml" : subject + ".eml";
        }
        store::Attachment a;
        // The number is the position in the structure's list, and signature parts are passed over
        // only afterwards: if the second of three is one, the ids are a0 and a2. `data` and
        // `nested` are keyed by the same id, so code must not treat the number as an index into
        // them.
        a.id = "a" + std::to_string(p);
        a.name = headers::sanitize_file_name(file_name_of(part, options).value_or(""), fallback);
        a.mime_type = attachment_type(part);
        if (headers::is_signature_type(a.mime_type)) {
            continue;
        }
        std::string bytes =
            is_message ? message_bytes(part, source, ref.boundary) : decoded_content(part);
        if (!context.charge(bytes.size())) {
            return std::unexpected(read_error::TooMuch{});
        }
        a.content_id = content_id_of(part);
        a.size = bytes.size();
        // Being marked inline is not enough: without a Content-ID the HTML has no name by which to
        // refer to the part, so it counts as an ordinary attachment and also sets has_attachment.
        a.inline_ = a.content_id.has_value() && ref.inline_mark;
        SharedBytes shared = share_bytes(bytes);
        bytes.clear();
        // At the depth or record limit the attachment is still kept with its bytes; it is just not
        // opened as a message.
        if (depth < limits.max_depth && context.records.size() < limits.max_records) {
            std::optional<std::size_t> child;
            // A message part was parsed along with its parent, so its object is read as it is,
            // with the same source. Another part is tried when its name or type suggests a
            // message, and has to be parsed from its decoded bytes.
            if (is_message) {
                if (inner) {
                    OSTREL_TRY(r, read_eml(parser, inner, source, index, depth + 1, context));
                    child = *r;
                }
            } else if (is_message_file_name(a.name) ||
                       text::ascii_iequals(a.mime_type, "message/rfc822")) {
                OSTREL_TRY(r, read_nested(parser, *shared, index, depth + 1, context));
                child = *r;
            }
            if (child) {
                nested.emplace_back(a.id, *child);
            }
        }
        // Moved only now, because read_nested above still reads the bytes through `shared`.
        data.emplace_back(a.id, std::move(shared));
        attachments.push_back(std::move(a));
    }

    // Headers, read last; `records` may have grown, so the record is looked up again.
    FileRecord& record = context.records[index];
    store::Message& m = record.message;
    store::MessageBody& b = record.body;
    const auto header = [&](std::string_view name) { return header_text(message, name); };
    const auto importance = header("Importance");
    const auto x_priority = header("X-Priority");
    const auto priority = header("Priority");
    m.importance = headers::parse_priority(importance, x_priority, priority);
    if (const auto dnt = header("Disposition-Notification-To")) {
        b.receipt_to = headers::first_address(*dnt);
    }
    if (const auto rp = header("Return-Path")) {
        const std::string_view path = trim_angles(*rp);
        if (!path.empty()) {
            b.return_path = std::string(path);
        }
    }
    const auto from = header_addresses(message, "From", options);
    if (!from.empty()) {
        m.from = from.front();
    }
    // A Date that is there but cannot be read gives 0, while without the header the field keeps
    // the value the new record started with.
    if (const char* date = root_raw(message, "Date")) {
        m.date = store::Instant{parse_date(unfold(date)).value_or(0), 0};
    }
    if (const char* subject = root_raw(message, "Subject")) {
        m.subject = trimmed(decode_header_text(subject, options));
    }
    m.to = header_addresses(message, "To", options);
    m.cc = header_addresses(message, "Cc", options);
    // The preview is made from `plain` and the flag from `attachments`, so both have to be worked
    // out before the moves below empty them.
    m.preview = preview_text(plain);
    m.has_attachment = std::any_of(attachments.begin(), attachments.end(),
                                   [](const store::Attachment& a) { return !a.inline_; });
    b.text = std::move(plain);
    b.html = std::move(html);
    b.truncated = truncated;
    if (root && part_raw(root, "Content-Type")) {
        // The root's type, its smime-type and the types of its direct children are what
        // crypto_kind judges by. A root without a Content-Type of its own leaves the signature as
        // it was.
        const auto [type, smime] = part_type(root);
        const std::vector<std::string> children = part_types(root);
        b.signature = headers::crypto_kind(type, smime, children);
    }
    b.attachments = std::move(attachments);
    record.attachment_data = std::move(data);
    record.nested = std::move(nested);
    return index;
}

} // namespace ostrel_mailfile::eml
