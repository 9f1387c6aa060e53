/*
 * Turns written keystrokes and context predicates into values, and matches predicates against a
 * context path. Both parsers consume the text from the left, one separator at a time, and return
 * nothing at the first part they cannot accept. With shift held, a symbol is reduced to its
 * unshifted key after validation, so different spellings of one binding compare equal.
 */
#include "ui_kit/keys.hpp"

#include <charconv>

namespace ui_kit {
namespace {

constexpr std::string_view kNamedKeys[] = {
    "escape", "enter",    "tab", "backspace", "delete", "insert", "home",  "end",
    "pageup", "pagedown", "up",  "down",      "left",   "right",  "space", "menu"};

// Parallel tables: a character here shares its key with the one at the same index of the next
// table, so edits must keep both aligned. For example, '>' and '.' are both at index 18.
constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
constexpr std::string_view kUnshifted = "1234567890-=[]\\;',./`";

bool is_function_key(std::string_view key) {
    if (key.size() < 2 || key.size() > 3 || key[0] != 'f')
        return false;
    int n = 0;
    auto [end, ec] = std::from_chars(key.data() + 1, key.data() + key.size(), n);
    // The test for a leading zero turns away "f05"; the comparison with the end turns away
    // trailing characters, as in "f1a".
    return ec == std::errc() && end == key.data() + key.size() && key[1] != '0' && n >= 1 &&
           n <= 24;
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

} // namespace

bool is_key_name(std::string_view key) {
    if (key.size() == 1) {
        unsigned char c = static_cast<unsigned char>(key[0]);
        // Printable ASCII without capitals: a binding names the unshifted key.
        return c > 0x20 && c < 0x7f && !(c >= 'A' && c <= 'Z');
    }
    for (auto named : kNamedKeys)
        if (key == named)
            return true;
    return is_function_key(key);
}

char unshifted_symbol(char c) {
    const auto at = kShifted.find(c);
    return at == std::string_view::npos ? c : kUnshifted[at];
}

std::optional<Keystroke> Keystroke::parse(std::string_view text) {
    Keystroke k;
    while (true) {
        auto dash = text.find('-');
        // The key itself may be "-": "ctrl--".
        if (dash == std::string_view::npos || dash == 0)
            break;
        // For "ctrl-shift->" the loop takes "ctrl", then "shift", and leaves ">", which becomes
        // "." below.
        std::string_view mod = text.substr(0, dash);
        bool* flag = mod == "ctrl"    ? &k.ctrl
                     : mod == "alt"   ? &k.alt
                     : mod == "shift" ? &k.shift
                     : mod == "super" ? &k.super
                                      : nullptr;
        if (flag == nullptr || *flag)
            return std::nullopt;
        *flag = true;
        text.remove_prefix(dash + 1);
    }
    if (!is_key_name(text))
        return std::nullopt;
    k.key = std::string(text);
    // A shifted symbol names its key with shift held, as a key event does.
    if (k.shift && k.key.size() == 1)
        k.key[0] = unshifted_symbol(k.key[0]);
    return k;
}

std::string Keystroke::to_string() const {
    std::string out;
    if (ctrl)
        out += "ctrl-";
    if (alt)
        out += "alt-";
    if (shift)
        out += "shift-";
    if (super)
        out += "super-";
    return out + key;
}

std::optional<ContextPredicate> ContextPredicate::parse(std::string_view text) {
    ContextPredicate p;
    if (trim_spaces(text).empty())
        return p;
    while (true) {
        auto gt = text.find('>');
        // With no '>' left, `gt` is npos and the substring is the whole rest. A trailing '>' as in
        // "Mail >" leaves an empty name, which fails.
        std::string_view name = trim_spaces(text.substr(0, gt));
        if (name.empty())
            return std::nullopt;
        for (char c : name)
            if (!is_name_char(c))
                return std::nullopt;
        p.names_.emplace_back(name);
        if (gt == std::string_view::npos)
            break;
        text.remove_prefix(gt + 1);
    }
    return p;
}

std::optional<int> ContextPredicate::match(const std::vector<std::string>& path) const {
    if (names_.empty())
        return -1;
    // The deepest place of the last name whose outer names all appear above it, in order.
    for (int j = static_cast<int>(path.size()) - 1; j >= 0; --j) {
        if (path[j] != names_.back())
            continue;
        // Taking the nearest match for each outer name leaves the most path for the remaining
        // ones. With "Mail > TextInput" on the path Mail, Pane, TextInput, `j` is 2, `want` drops
        // from 0 to -1 at index 0, and 2 is returned.
        int want = static_cast<int>(names_.size()) - 2;
        for (int i = j - 1; i >= 0 && want >= 0; --i)
            if (path[i] == names_[want])
                --want;
        if (want < 0)
            return j;
    }
    return std::nullopt;
}

} // namespace ui_kit
