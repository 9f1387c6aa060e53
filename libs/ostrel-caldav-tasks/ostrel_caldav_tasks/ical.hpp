#pragma once

// iCalendar text as raw content lines: unfolding and folding, the BEGIN/END nesting, the TEXT
// escapes and the comma list form. Parameters and values stay raw text, so a component read and
// written back keeps every property, parameter and sub-component this program does not know.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_caldav_tasks::ical {

// Deeper nesting than this makes a text malformed (tasks use three levels).
inline constexpr std::size_t kMaxDepth = 64;

struct Property {
    std::string name;   // upper case (ASCII)
    std::string params; // raw text between the first ";" and the value colon, without the ";"
    std::string value;  // raw text after the value colon, still escaped

    Property() = default;
    Property(std::string name, std::string params, std::string value)
        : name(std::move(name)), params(std::move(params)), value(std::move(value)) {}

    // Whether the parameter text holds `param`=`value`, both compared ASCII case-insensitively;
    // the text is split at every ";" and each parameter at its first "=" (quotes are not read).
    bool has_param(std::string_view param, std::string_view value) const;

    friend bool operator==(const Property&, const Property&) = default;
};

struct Component {
    std::string name; // upper case (ASCII), e.g. "VTODO"
    std::vector<Property> properties;
    std::vector<Component> children;

    // Replaces the first property of that name in its place and removes later ones of the
    // name; appends when there is none.
    void set_property(Property property);
    void remove_properties(std::string_view name);
    // The first property of that name, or none.
    const Property* first(std::string_view name) const;
    // The first child of exactly that name, or none.
    const Component* first_child(std::string_view name) const;
    Component* first_child(std::string_view name);

    friend bool operator==(const Component&, const Component&) = default;
};

// The first complete top-level component of the text; none when the text is malformed (a line
// without a value colon, a property outside any component, an END with nothing open, a
// component left open, no component at all, nesting beyond kMaxDepth). Lines after the end of
// that component are not read.
std::optional<Component> parse(std::string_view text);

// Appends the component's lines, folded, each ended by CRLF.
void write(const Component& component, std::string& out);
std::string write(const Component& component);

// Appends one unfolded line folded at 75 octets (never inside a character) and CRLF.
void fold_line(std::string_view line, std::string& out);

std::string escape_text(std::string_view text);
std::string unescape_text(std::string_view value);

// The comma-separated entries of a raw value, unescaped; blank entries dropped, the others kept
// untrimmed, in order.
std::vector<std::string> split_list(std::string_view value);

} // namespace ostrel_caldav_tasks::ical
