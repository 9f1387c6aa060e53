/*
 * Works out what an attachment really is from its bytes and what its name claims to be, then
 * compares the two. Names are reduced to a normalised extension, while content is matched against
 * leading signatures and, failing those, examined as text. ZIP and compound files are searched
 * further for their container type and for macro or encryption markers. The order of the signature
 * tests matters, because the first match wins. Window sizes and caps bound parts of the work on
 * large or hostile-looking input, and all functions are free of shared state.
 */
#include <algorithm>
#include <array>
#include <initializer_list>
#include <ostrel_core/attachment_policy/inspect.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel_core::attachment_policy {
namespace {

namespace utf = ::ostrel_core::text;

constexpr std::size_t kPdfWindow = 1024;
constexpr std::size_t kTextWindow = 8192;
constexpr std::size_t kTextPrefixChars = 32;
constexpr std::size_t kMaxNameBytes = 1024;
constexpr std::size_t kMaxNames = 20000;
constexpr std::size_t kMaxNameTotal = 1048576;
constexpr std::size_t kMaxSignatures = 200000;
constexpr std::size_t kMaxExtensionBytes = 32;

// The offset is checked before the subtraction, because `bytes.size() - at` is unsigned and would
// wrap to a huge value for an offset past the end.
bool starts_with(Bytes bytes, std::initializer_list<std::uint8_t> sig, std::size_t at = 0) {
    if (at > bytes.size() || bytes.size() - at < sig.size()) {
        return false;
    }
    return std::equal(sig.begin(), sig.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

bool starts_with(Bytes bytes, std::string_view sig, std::size_t at = 0) {
    if (at > bytes.size() || bytes.size() - at < sig.size()) {
        return false;
    }
    return std::equal(sig.begin(), sig.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// An empty needle counts as found.
bool contains(Bytes bytes, Bytes needle) {
    if (needle.empty()) {
        return true;
    }
    return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

// The caller must ensure that `at + 1` is inside `bytes`; there is no check here.
std::uint16_t le16(Bytes bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Zero-width characters, direction marks and overrides, and the byte order mark: they do not show
// in a displayed name but would keep an extension from matching a list.
bool is_invisible_format(char32_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

// Upper-case letters are missing because the input has been lower-cased before. Non-ASCII
// characters fail too, as their UTF-8 bytes fall outside these ranges.
bool is_extension_char(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
}

// Control bytes that plain text does not carry (TAB, LF, FF, CR and ESC are allowed).
bool is_suspicious_control(std::uint8_t b) {
    return (b >= 0x01 && b <= 0x08) || b == 0x0B || (b >= 0x0E && b <= 0x1A) ||
           (b >= 0x1C && b <= 0x1F);
}

std::u32string decode_utf16(Bytes bytes, bool little_endian) {
    std::u32string out;
    // An odd trailing byte is ignored.
    const std::size_t units = bytes.size() / 2;
    out.reserve(units);
    auto unit = [&](std::size_t i) -> char32_t {
        const std::uint8_t a = bytes[2 * i];
        const std::uint8_t b = bytes[2 * i + 1];
        return little_endian ? static_cast<char32_t>(a | (b << 8))
                             : static_cast<char32_t>((a << 8) | b);
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Joins a surrogate pair, ten bits from each half: D83D DE00 gives 0x10000 + (0x3D
                // << 10) + 0x200 = 0x1F600.
                out.push_back(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A surrogate without its partner becomes the replacement character, so the result holds
        // no surrogates for the later UTF-8 encoding.
        out.push_back(u >= 0xD800 && u <= 0xDFFF ? U'\uFFFD' : u);
    }
    return out;
}

ContentKind html_or_text(const std::u32string& decoded) {
    std::size_t start = 0;
    // Leading white space and byte order marks are skipped so that they cannot hide an opening
    // tag.
    while (start < decoded.size() &&
           (decoded[start] == '\t' || decoded[start] == '\n' || decoded[start] == '\r' ||
            decoded[start] == ' ' || decoded[start] == 0xFEFF)) {
        ++start;
    }
    // The limit counts characters rather than bytes, and is applied after the skipping, so the
    // longest tag tested still fits completely.
    const std::size_t end = std::min(decoded.size(), start + kTextPrefixChars);
    const std::string p =
        utf::ascii_lower(utf::encode_utf8(std::u32string_view(decoded).substr(start, end - start)));
    const std::size_t n = p.size();
    const bool html =
        (n >= 14 && p.starts_with("<!doctype html")) ||
        (n >= 5 && (p.starts_with("<html") || p.starts_with("<head") || p.starts_with("<body"))) ||
        (n >= 7 && (p.starts_with("<script") || p.starts_with("<iframe"))) ||
        p.starts_with("<svg") || (n >= 5 && (p.starts_with("<meta") || p.starts_with("<hta:")));
    return html ? ContentKind::Html : ContentKind::Text;
}

std::string_view last_component(std::string_view name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

} // namespace

// Compares only the fields that carry meaning for the kind. Two plain ZIP results are equal
// whatever `active` holds, and two PNG results are equal whatever the container or macro fields
// hold.
bool Sniff::operator==(const Sniff& other) const {
    if (kind != other.kind) {
        return false;
    }
    if (kind == ContentKind::Zip) {
        return container == other.container &&
               (container == ZipContainer::Plain || active == other.active);
    }
    if (kind == ContentKind::Compound) {
        return macros == other.macros && encrypted == other.encrypted;
    }
    return true;
}

bool Sniff::has_macros() const {
    if (kind == ContentKind::Zip) {
        return container != ZipContainer::Plain && active;
    }
    return kind == ContentKind::Compound && macros;
}

// Accepts the spellings used in policy lists as well as bare extensions: " *.PDF " is trimmed,
// loses its star and dot, and becomes "pdf". The order is fixed, stars before dots, and a space
// left inside, as in ". pdf", makes the entry unusable.
std::optional<std::string> normalize_extension(std::string_view input) {
    std::string_view s = utf::trim(input);
    while (!s.empty() && s.front() == '*') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.front() == '.') {
        s.remove_prefix(1);
    }
    // The length is measured in bytes, after the prefix has been removed; 32 bytes are still
    // accepted.
    if (s.empty() || s.size() > kMaxExtensionBytes) {
        return std::nullopt;
    }
    std::string out = utf::ascii_lower(s);
    if (!std::all_of(out.begin(), out.end(), is_extension_char)) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> file_extension(std::string_view name) {
    // Both separators are honoured regardless of the platform, since names can come from other
    // systems.
    const auto sep = name.find_last_of("/\\");
    const std::string_view component = sep == std::string_view::npos ? name : name.substr(sep + 1);
    std::u32string chars = utf::decode_utf8_lossy(component);
    // Trailing dots and white space are dropped before the search for the last dot, so "setup.exe.
    // " still yields "exe" rather than an empty extension.
    while (!chars.empty() && (chars.back() == '.' || utf::is_white_space(chars.back()))) {
        chars.pop_back();
    }
    const auto dot = chars.find_last_of(U'.');
    if (dot == std::u32string::npos) {
        return std::nullopt;
    }
    // A name with nothing but white space before the dot has no extension, whereas ".pdf", with
    // the dot in first place, does yield "pdf".
    if (dot > 0 && std::all_of(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(dot),
                               [](char32_t c) { return utf::is_white_space(c); })) {
        return std::nullopt;
    }
    std::u32string extension;
    // Removing invisible characters makes "exe" with a zero-width space inside it compare equal to
    // plain "exe".
    for (char32_t c : std::u32string_view(chars).substr(dot + 1)) {
        if (!is_invisible_format(c)) {
            extension.push_back(c);
        }
    }
    return normalize_extension(utf::encode_utf8(extension));
}

// Yields the last path component with its extension in lower case, "dir/Report.PDF" becoming
// "Report.pdf", but only if the literal suffix agrees with what `file_extension` found.
// "report.pdf." is refused: its literal suffix is empty while the detected extension is "pdf". A
// name that starts with its only dot is refused as well.
std::optional<std::string> open_file_name(std::string_view name) {
    const auto extension = file_extension(name);
    if (!extension) {
        return std::nullopt;
    }
    const auto sep = name.find_last_of("/\\");
    const std::string_view component = sep == std::string_view::npos ? name : name.substr(sep + 1);
    const auto dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0 ||
        utf::ascii_lower(component.substr(dot + 1)) != *extension) {
        return std::nullopt;
    }
    std::string out(component.substr(0, dot));
    out += '.';
    out += *extension;
    return out;
}

ContentKind classify_text(Bytes bytes) {
    // UTF-16 has to be recognised before the loop below, because Latin text in that encoding has a
    // zero byte in every unit and would be taken for binary.
    if (bytes.size() >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        return html_or_text(decode_utf16(bytes.subspan(2), bytes[0] == 0xFF));
    }
    std::size_t controls = 0;
    for (std::uint8_t b : bytes) {
        if (b == 0) {
            return ContentKind::Binary;
        }
        if (is_suspicious_control(b)) {
            ++controls;
        }
    }
    // Tolerates up to one percent of control bytes: in a full window of 8192 bytes, 81 pass (8100)
    // and 82 do not (8200). In a text under 100 bytes a single one is enough for Binary.
    if (controls * 100 > bytes.size()) {
        return ContentKind::Binary;
    }
    const std::string_view as_text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return html_or_text(utf::decode_utf8_lossy(as_text));
}

Sniff sniff_content(Bytes bytes) {
    const std::size_t size = bytes.size();
    if (size == 0) {
        return Sniff::of(ContentKind::Empty);
    }
    if (size == 1) {
        return Sniff::of(classify_text(bytes));
    }
    // Executable signatures come first, so that a program with "%PDF-" near its start is not
    // reported as a PDF.
    if (starts_with(bytes, "MZ") || starts_with(bytes, "#!") ||
        starts_with(bytes, {0x7F, 'E', 'L', 'F'}) || starts_with(bytes, {0xFE, 0xED, 0xFA, 0xCE}) ||
        starts_with(bytes, {0xFE, 0xED, 0xFA, 0xCF}) ||
        starts_with(bytes, {0xCE, 0xFA, 0xED, 0xFE}) ||
        starts_with(bytes, {0xCF, 0xFA, 0xED, 0xFE}) ||
        starts_with(bytes, {0xCA, 0xFE, 0xBA, 0xBE})) {
        return Sniff::of(ContentKind::Executable);
    }
    if (starts_with(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) {
        return Sniff::of(ContentKind::Png);
    }
    if (starts_with(bytes, {0xFF, 0xD8, 0xFF})) {
        return Sniff::of(ContentKind::Jpeg);
    }
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) {
        return Sniff::of(ContentKind::Gif);
    }
    // RIFF is a general container, so the format name at offset 8 is needed to tell WebP from
    // other RIFF files.
    if (size >= 12 && starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8)) {
        return Sniff::of(ContentKind::Webp);
    }
    if (starts_with(bytes, {0x49, 0x49, 0x2A, 0x00}) ||
        starts_with(bytes, {0x4D, 0x4D, 0x00, 0x2A})) {
        return Sniff::of(ContentKind::Tiff);
    }
    if (starts_with(bytes, "{\\rtf")) {
        return Sniff::of(ContentKind::Rtf);
    }
    if (starts_with(bytes, {'P', 'K', 0x03, 0x04}) || starts_with(bytes, {'P', 'K', 0x05, 0x06}) ||
        starts_with(bytes, {'P', 'K', 0x07, 0x08})) {
        return Sniff::zip(inspect_zip(bytes));
    }
    if (starts_with(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) {
        // Compound files store their directory names in UTF-16LE, so the markers are searched in
        // that encoding across the entire content.
        return Sniff::compound(contains_utf16le(bytes, "_VBA_PROJECT") ||
                                   contains_utf16le(bytes, "Macros"),
                               contains_utf16le(bytes, "EncryptedPackage"));
    }
    // The PDF marker may stand anywhere in the first 1024 bytes, since leading bytes before the
    // header are tolerated. It is tested after the fixed signatures, so an archive that contains a
    // PDF near its start remains a ZIP.
    if (contains(bytes.first(std::min(size, kPdfWindow)), as_bytes("%PDF-"))) {
        return Sniff::of(ContentKind::Pdf);
    }
    if (size >= 14 && starts_with(bytes, "BM")) {
        return Sniff::of(ContentKind::Bmp);
    }
    // The text check sees at most the first 8192 bytes, so a zero byte further on does not turn
    // the result into Binary.
    return Sniff::of(classify_text(bytes.first(std::min(size, kTextWindow))));
}

// Collects names by scanning for header signatures instead of following the central directory, so
// it also works on a cut-off or damaged archive. An entry usually appears twice, from its local
// and its central header, and callers only ask whether some name matches.
std::vector<std::string> zip_entry_names(Bytes bytes) {
    std::vector<std::string> names;
    const std::size_t size = bytes.size();
    if (size < 4) {
        return names;
    }
    std::size_t total = 0;
    std::size_t signatures = 0;
    for (std::size_t pos = 0; pos + 1 < size; ++pos) {
        if (bytes[pos] != 'P' || bytes[pos + 1] != 'K') {
            continue;
        }
        // Each "PK" pair counts, even without a valid header behind it, which bounds the work on
        // content that repeats those two bytes.
        if (++signatures > kMaxSignatures) {
            break;
        }
        const std::size_t left = size - pos;
        std::size_t length_at = 0;
        std::size_t name_at = 0;
        // The minimum of 28 or 30 remaining bytes covers just the two-byte name length: offsets 26
        // and 27 in a local header, 28 and 29 in a central one. Whether the name itself fits is
        // tested separately.
        if (left >= 28 && bytes[pos + 2] == 0x03 && bytes[pos + 3] == 0x04) {
            length_at = 26;
            name_at = 30;
        } else if (left >= 30 && bytes[pos + 2] == 0x01 && bytes[pos + 3] == 0x02) {
            length_at = 28;
            name_at = 46;
        }
        if (name_at != 0) {
            const std::size_t length = le16(bytes, pos + length_at);
            // Testing `name_at <= left` first keeps `left - name_at` from wrapping. An empty,
            // overlong or truncated name is skipped as a whole, and the scan continues.
            if (length >= 1 && length <= kMaxNameBytes && name_at <= left &&
                length <= left - name_at) {
                const std::string_view raw(
                    reinterpret_cast<const char*>(bytes.data() + pos + name_at), length);
                names.push_back(utf::ascii_lower(utf::encode_utf8(utf::decode_utf8_lossy(raw))));
                // Counts the raw length from the archive, not that of the decoded name.
                total += length;
                if (names.size() >= kMaxNames || total >= kMaxNameTotal) {
                    break;
                }
            }
        }
        if (left < 6) {
            break;
        }
        ++pos; // the scan goes on two bytes after the signature
    }
    return names;
}

ZipInspection inspect_zip(Bytes bytes) {
    const std::vector<std::string> names = zip_entry_names(bytes);
    auto any = [&](auto&& predicate) { return std::any_of(names.begin(), names.end(), predicate); };
    // Names arrive in lower case, so "[Content_Types].xml" matches. This test precedes the
    // OpenDocument one and decides alone if it succeeds.
    if (any([](const std::string& n) { return n == "[content_types].xml"; })) {
        const bool active = any([](const std::string& n) {
            // VBA parts are recognised by the start of the last path component, so
            // "word/vbaProject.bin" matches in whichever folder it lies.
            const std::string_view c = last_component(n);
            return c.starts_with("vbaproject") || c.starts_with("vbadata") ||
                   c.starts_with("activex") || n.find("activex/") != std::string::npos;
        });
        return {ZipContainer::OfficeOpenXml, active};
    }
    // A "mimetype" entry alone is not enough. OpenDocument stores it uncompressed, so the media
    // type can be found directly in the archive's bytes.
    if (any([](const std::string& n) { return n == "mimetype"; }) &&
        contains(bytes, as_bytes("application/vnd.oasis.opendocument"))) {
        const bool active = any([](const std::string& n) {
            // Only folders at the root of the archive count here; "x/basic/" would not match.
            return n.starts_with("basic/") || n.starts_with("scripts/");
        });
        return {ZipContainer::OpenDocument, active};
    }
    return {ZipContainer::Plain, false};
}

// Builds the UTF-16LE form of the text and searches for it at any byte offset, with regard to
// case: "Ma" becomes 4D 00 61 00. Characters above 0xFFFF are written as a surrogate pair.
bool contains_utf16le(Bytes bytes, std::string_view text) {
    std::vector<std::uint8_t> needle;
    needle.reserve(text.size() * 2);
    for (char32_t c : utf::decode_utf8_lossy(text)) {
        auto push = [&](char32_t unit) {
            needle.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            needle.push_back(static_cast<std::uint8_t>(unit >> 8));
        };
        if (c >= 0x10000) {
            push(0xD800 + ((c - 0x10000) >> 10));
            push(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            push(c);
        }
    }
    return contains(bytes, needle);
}

// Expects `x` in normalised lower case. `Unchecked` means that no rule exists for the extension,
// and `classify` lets such a file keep its name-based verdict; only `Mismatch` blocks it.
ExtensionMatch content_matches_extension(std::string_view x, const Sniff& s) {
    if (s.kind == ContentKind::Empty) {
        return ExtensionMatch::Match;
    }
    const std::size_t length = utf::char_count(x);
    // Every extension listed below has two to five characters, so others can skip the comparisons.
    if (length < 2 || length > 5) {
        return ExtensionMatch::Unchecked;
    }
    auto in = [&](std::initializer_list<std::string_view> list) {
        return std::find(list.begin(), list.end(), x) != list.end();
    };
    auto fits = [](bool ok) { return ok ? ExtensionMatch::Match : ExtensionMatch::Mismatch; };
    using K = ContentKind;
    if (x == "pdf") {
        return fits(s.kind == K::Pdf);
    }
    if (x == "png") {
        return fits(s.kind == K::Png);
    }
    if (in({"jpg", "jpe", "jpeg", "jfif"})) {
        return fits(s.kind == K::Jpeg);
    }
    if (x == "gif") {
        return fits(s.kind == K::Gif);
    }
    if (x == "webp") {
        return fits(s.kind == K::Webp);
    }
    if (in({"bmp", "dib"})) {
        return fits(s.kind == K::Bmp);
    }
    if (in({"tif", "tiff"})) {
        return fits(s.kind == K::Tiff);
    }
    if (x == "rtf") {
        return fits(s.kind == K::Rtf);
    }
    if (in({"md", "txt", "csv", "tsv", "ics", "vcf", "eml", "log", "xml", "text", "ical", "json",
            "vcard"})) {
        // HTML content under one of these names is a mismatch, so a "txt" that opens with
        // "<script" is caught.
        return fits(s.kind == K::Text);
    }
    if (in({"htm", "html"})) {
        // Plain text is accepted too, because an HTML file may begin with something other than the
        // tags that `html_or_text` recognises.
        return fits(s.kind == K::Html || s.kind == K::Text);
    }
    if (x == "zip") {
        return fits(s.kind == K::Zip);
    }
    if (in({"odt", "ods", "odp", "odg", "odf", "ott", "ots", "otp", "otg"})) {
        return fits(s.kind == K::Zip && s.container == ZipContainer::OpenDocument);
    }
    if (in({"doc", "dot", "xls", "xlt", "ppt", "pot", "pps", "msg", "vsd"})) {
        return fits(s.kind == K::Compound);
    }
    if (in({"docx", "dotx", "xlsx", "xltx", "pptx", "potx", "ppsx", "sldx", "docm", "dotm", "xlsm",
            "xltm", "xlsb", "xlam", "pptm", "potm", "ppsm", "ppam", "sldm"})) {
        // A password-protected Office document is a compound file that wraps the encrypted
        // package, so that form is accepted beside the usual ZIP.
        return fits((s.kind == K::Zip && s.container == ZipContainer::OfficeOpenXml) ||
                    (s.kind == K::Compound && s.encrypted));
    }
    return ExtensionMatch::Unchecked;
}

} // namespace ostrel_core::attachment_policy
