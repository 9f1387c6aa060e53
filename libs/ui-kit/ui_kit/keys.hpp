// Keystrokes ("ctrl-shift-a", "shift-f10", "escape") and key-context predicates ("MessageList",
// "Mail > TextInput") in their written forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui_kit {

// A key name and the modifiers ctrl, alt, shift and super. The key is the unshifted key in
// lower case: a letter or digit ("a", "7"), a punctuation character ("-", ","), or a named key
// ("escape", "enter", "tab", "backspace", "delete", "insert", "home", "end", "pageup",
// "pagedown", "up", "down", "left", "right", "space", "menu", "f1" … "f24").
struct Keystroke {
    std::string key;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;

    // Modifiers in any order, then the key, joined by "-"; nothing for an unknown key or
    // modifier, a repeated modifier or an empty text.
    static std::optional<Keystroke> parse(std::string_view text);
    // The canonical form: modifiers in the order ctrl, alt, shift, super.
    std::string to_string() const;
    bool operator==(const Keystroke&) const = default;
};

// True for the names `Keystroke::parse` accepts as a key.
bool is_key_name(std::string_view key);

// The key a shifted symbol lies on, on the US layout key events are read by (">" → "."), else
// `c` itself. Key events and written bindings both name keys this way, so "ctrl-shift->" and
// "ctrl-shift-." are one binding.
char unshifted_symbol(char c);

// Context names from outer to inner; "A > B" holds when B lies below A in the context path
// (anywhere below, not only directly). An empty predicate holds everywhere, at depth -1.
class ContextPredicate {
public:
    // Nothing when a name is empty or not made of letters, digits and "_".
    static std::optional<ContextPredicate> parse(std::string_view text);

    // The depth (index in `path`, root first) of the deepest place where the predicate holds,
    // or nothing when it does not hold.
    std::optional<int> match(const std::vector<std::string>& path) const;

    const std::vector<std::string>& names() const { return names_; }
    bool operator==(const ContextPredicate&) const = default;

private:
    std::vector<std::string> names_;
};

} // namespace ui_kit
