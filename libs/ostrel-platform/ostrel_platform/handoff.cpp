// The pure rules of the hand-off: start arguments, paths given as text, safe file names and the
// compose-request lines. The file-system side lives in handoff_batches.cpp.
#include "ostrel_platform/handoff.hpp"

#include "ostrel_platform/files.hpp"

#include <fcntl.h>
#include <ostrel_core/mailto.hpp>
#include <ostrel_core/text.hpp>
#include <vector>

namespace ostrel_platform::handoff {

namespace text = ostrel_core::text;

namespace {

// The extension of the last component ("a/b.eml" → "eml"); nothing without a ".".
std::optional<std::string_view> last_extension(std::string_view path) {
    const auto slash = path.rfind('/');
    // Only the last component counts: "a.eml/b" has no extension, while ".eml" yields "eml".
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    return last.substr(dot + 1);
}

bool is_message_file(std::string_view path) {
    const auto ext = last_extension(path);
    return ext && (text::ascii_iequals(*ext, "eml") || text::ascii_iequals(*ext, "msg"));
}

bool is_dropped_from_name(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) // controls
           || c == 0x061C                        // Arabic letter mark
           || (c >= 0x200B && c <= 0x200F)       // zero-width characters and marks
           || (c >= 0x202A && c <= 0x202E)       // embeddings and overrides
           || (c >= 0x2060 && c <= 0x2069)       // word joiner, invisible operators, isolates
           || c == 0xFEFF;                       // zero-width no-break space
}

bool is_replaced_in_name(char32_t c) {
    return c == U'<' || c == U'>' || c == U':' || c == U'"' || c == U'|' || c == U'?' || c == U'*';
}

// Position of the "." that starts a short extension (at most 10 characters), if the name has
// one; a name whose only "." is its first character has none.
std::optional<std::size_t> short_extension_dot(std::u32string_view s) {
    const auto dot = s.rfind(U'.');
    if (dot == std::u32string_view::npos || dot == 0) {
        return std::nullopt;
    }
    // Characters after the dot: "a.jpeg" gives 4 and counts as an extension; "a." gives 0 and does
    // not, and neither does an 11-character tail.
    const std::size_t n = s.size() - dot - 1;
    if (n == 0 || n > 10) {
        return std::nullopt;
    }
    return dot;
}

std::size_t utf8_size(std::u32string_view s) {
    std::size_t n = 0;
    for (const char32_t c : s) {
        // Bytes by code point range: "a" takes 1, "é" 2, a CJK character such as U+4E2D 3, and an
        // emoji beyond U+FFFF 4.
        n += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return n;
}

// The longest prefix of `s` whose UTF-8 form fits `budget` bytes.
std::u32string_view fit_bytes(std::u32string_view s, std::size_t budget) {
    std::size_t used = 0;
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        const std::size_t n = utf8_size(s.substr(i, 1));
        // Stops before a character that would not fit whole, so the cut never splits a UTF-8
        // sequence. With a budget of 251 and 3-byte characters, 83 of them (249 bytes) are kept.
        if (used + n > budget) {
            break;
        }
        used += n;
    }
    return s.substr(0, i);
}

bool is_reserved_device_name(std::u32string_view name) {
    // The part before the first dot decides, so "con.tar.gz" is reserved just like "CON". Without
    // a dot, find gives npos and the whole name is the stem.
    const std::u32string_view stem = name.substr(0, name.find(U'.'));
    std::string upper;
    for (const char32_t c : stem) {
        if (c >= 0x80) {
            return false;
        }
        const char a = static_cast<char>(c);
        upper.push_back(a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a);
    }
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") {
        return true;
    }
    // Exactly one digit must follow: "lpt1" matches, "COM10" has five characters and does not.
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           upper[3] >= '0' && upper[3] <= '9';
}

} // namespace

// ---- start arguments and paths ----

bool is_background_start(std::span<const std::string> args) {
    bool hidden = false;
    for (const std::string& raw : args) {
        const std::string arg = files::lossy_text(raw);
        // One argument that asks for a window settles the answer, wherever it stands:
        // "--minimized" followed by "/tmp/a.eml" gives false. That is why the flag is only
        // remembered and returned after the whole list has been seen.
        if (ostrel_core::mailto::is_mailto(arg) || arg.starts_with("--compose") ||
            file_argument(arg)) {
            return false;
        }
        hidden = hidden || arg == "--minimized" || arg == "--background";
    }
    return hidden;
}

bool is_background_start() {
    // /proc/self/cmdline: the arguments, each ended by a NUL byte; the first is the program.
    auto fd = files::open_fd("/proc/self/cmdline", O_RDONLY);
    // An unreadable argument list gives false, so the start is treated as an ordinary one and not
    // as hidden.
    if (!fd) {
        return false;
    }
    const auto bytes = files::read_up_to(fd->get(), 16 * 1024 * 1024);
    if (!bytes) {
        return false;
    }
    std::vector<std::string> args;
    std::size_t start = 0;
    // "app\0--minimized\0" splits into "app" and "--minimized". Two NUL bytes in a row yield an
    // empty argument, and a last piece without its NUL runs to the end of the data.
    while (start < bytes->size()) {
        auto end = bytes->find('\0', start);
        if (end == std::string::npos) {
            end = bytes->size();
        }
        args.emplace_back(bytes->substr(start, end - start));
        start = end + 1;
    }
    // The program name has to go first, since a program path ending in ".eml" would otherwise
    // count as a message file. The guard covers an empty list, where erasing begin() is undefined.
    if (!args.empty()) {
        args.erase(args.begin());
    }
    return is_background_start(args);
}

// Judges the text alone: the file need not exist, a relative path is accepted, and
// is_allowed_source is not consulted here.
std::optional<std::filesystem::path> file_argument(std::string_view arg) {
    if (arg.size() > 1 && arg.starts_with("--")) {
        return std::nullopt;
    }
    std::string path;
    if (arg.starts_with("file://")) {
        std::string_view rest = arg.substr(7);
        if (rest.size() > 8 && rest.starts_with("localhost")) {
            rest.remove_prefix(9);
        }
        if (rest.empty() || rest.front() != '/') {
            return std::nullopt;
        }
        path = ostrel_core::mailto::percent_decode(rest);
    } else {
        path = std::string(arg);
    }
    if (!is_message_file(path)) {
        return std::nullopt;
    }
    return std::filesystem::path(std::move(path));
}

std::optional<std::filesystem::path> path_from_text(std::string_view raw) {
    const std::string_view t = text::trim(raw);
    std::string path;
    // The scheme is compared in any ASCII case. Text without "file:" is refused if it contains
    // "://" and is otherwise taken as a plain path, with no percent-decoding.
    if (text::char_count(t) >= 6 && text::ascii_iequals(t.substr(0, 5), "file:")) {
        if (t.size() < 8 || t.substr(5, 2) != "//") {
            return std::nullopt;
        }
        std::string_view link;
        if (t[7] == '/') {
            link = t.substr(7);
        } else {
            if (text::char_count(t) <= 16 || !text::ascii_iequals(t.substr(7, 9), "localhost")) {
                return std::nullopt;
            }
            link = t.substr(16);
        }
        path = ostrel_core::mailto::percent_decode(link);
    } else if (t.find("://") != std::string_view::npos) {
        return std::nullopt;
    } else {
        path = std::string(t);
    }
    std::filesystem::path p(std::move(path));
    if (!is_allowed_source(p)) {
        return std::nullopt;
    }
    return p;
}

// Works on the path's text and never touches the disk, so it cannot see where links lead.
// copy_file therefore calls it twice, on the given path and on the one the kernel resolved.
bool is_allowed_source(const std::filesystem::path& path) {
    if (!path.is_absolute()) {
        return false;
    }
    const std::string as_text = files::lossy_text(path.native());
    if (as_text.starts_with("//") || as_text.starts_with("\\\\")) {
        return false;
    }
    std::optional<std::string> first;
    for (const auto& part : path.relative_path()) {
        const std::string& name = part.native();
        // Refused at any depth, because "/tmp/../proc/x" would otherwise pass with "tmp" as its
        // first component.
        if (name == "..") {
            return false;
        }
        // "." and empty components name no directory, so "/./proc" is still /proc.
        if (!first && !name.empty() && name != ".") {
            first = name;
        }
    }
    // Whole components are compared, so "/dev" and "/dev/null" are refused while "/devel/a"
    // passes. "/" has no first component and passes too.
    return !(first && (*first == "dev" || *first == "proc" || *first == "sys"));
}

// ---- safe file names ----

void replace_forbidden_chars(std::string_view in, std::string& out) {
    // next_char moves i past the character it decodes, so a dropped one needs no step of its own.
    // Output is added to what `out` already holds.
    std::size_t i = 0;
    while (i < in.size()) {
        const char32_t c = text::next_char(in, i);
        if (is_dropped_from_name(c)) {
            continue;
        }
        text::append_utf8(out, is_replaced_in_name(c) ? U'_' : c);
    }
}

std::string safe_file_name(std::string_view name) {
    // Both separators count, whatever the platform: "C:\docs\a.txt" becomes "a.txt". A name that
    // ends in a separator becomes empty here and "attachment" at the end.
    if (const auto sep = name.find_last_of("/\\"); sep != std::string_view::npos) {
        name.remove_prefix(sep + 1);
    }
    std::string cleaned;
    replace_forbidden_chars(name, cleaned);
    const std::u32string all = text::decode_utf8_lossy(text::trim(cleaned));
    std::u32string_view s = all;
    while (!s.empty() && (s.back() == U'.' || s.back() == U' ')) {
        s.remove_suffix(1);
    }

    std::u32string result(s);
    if (result.size() > max_name_chars) {
        if (const auto dot = short_extension_dot(result)) {
            // The stem gives way to the extension. A 130-character name ending in ".eml" has n =
            // 3, so it keeps 120 - 1 - 3 = 116 characters plus the 4 of ".eml", 120 in all.
            const std::size_t n = result.size() - *dot - 1;
            result = result.substr(0, max_name_chars - 1 - n) + result.substr(*dot);
        } else {
            result.resize(max_name_chars);
        }
    }
    // File systems count bytes: 120 characters of a CJK name are 360 of them.
    if (utf8_size(result) > max_name_bytes) {
        if (const auto dot = short_extension_dot(result)) {
            const std::u32string_view ext = std::u32string_view(result).substr(*dot);
            // Cannot underflow: the dot and at most 10 characters take at most 41 bytes. For 116
            // CJK characters plus ".eml" (352 bytes) the budget is 251, so 83 characters stay and
            // the result has 253 bytes.
            const std::size_t budget = max_name_bytes - utf8_size(ext);
            result =
                std::u32string(fit_bytes(std::u32string_view(result).substr(0, *dot), budget)) +
                std::u32string(ext);
        } else {
            result = std::u32string(fit_bytes(result, max_name_bytes));
        }
    }

    // Checked on the shortened name, since that is the one that reaches the disk: "con.txt"
    // becomes "_con.txt".
    if (is_reserved_device_name(result)) {
        result.insert(result.begin(), U'_');
    }
    if (result.empty() || result == U"." || result == U"..") {
        return "attachment";
    }
    return text::encode_utf8(result);
}

// ---- compose-request lines ----

void append_field(std::string& out, std::string_view key, std::string_view value) {
    // The key is written as it is, so it must not contain a TAB or line break itself.
    out.append(key);
    out.push_back('\t');
    for (const char c : value) {
        switch (c) {
        // The escape sign is escaped too, otherwise a literal "%09" in a value would read back as
        // a TAB. "50%" followed by a TAB is written as "50%25%09", and a value with line breaks
        // stays on one line.
        case '%':
            out.append("%25");
            break;
        case '\t':
            out.append("%09");
            break;
        case '\n':
            out.append("%0A");
            break;
        case '\r':
            out.append("%0D");
            break;
        default:
            out.push_back(c);
        }
    }
    out.push_back('\n');
}

} // namespace ostrel_platform::handoff
