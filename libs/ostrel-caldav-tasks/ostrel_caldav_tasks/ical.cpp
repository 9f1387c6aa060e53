/*
 * Turns iCalendar text into a tree of components and back. Reading joins the folded lines, splits
 * each at its value colon and keeps a stack of open components, moving each finished one into its
 * parent; writing walks the tree with its own stack and sends each line through the folding step.
 * Values pass through both ways untouched, so callers apply the escape, unescape and list
 * functions themselves. Names are upper-cased on reading and compared exactly afterwards, so
 * lookups need upper-case names.
 */
#include "ostrel_caldav_tasks/ical.hpp"

#include "ostrel_core/text.hpp"

#include <algorithm>

namespace ostrel_caldav_tasks::ical {

namespace {

// Changes only the bytes a to z, whatever the locale; bytes of non-ASCII characters stay as they
// are.
std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The position of the value colon: the first ":" outside double quotes.
std::optional<std::size_t> value_colon(std::string_view line) {
    // In ATTENDEE;CN="a:b":mailto:x the colon at index 14 lies inside quotes, so the result is 17.
    // A quote that is never closed hides every later colon, and parse then rejects the text.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return std::nullopt;
}

// The content lines of the text, continuation pieces joined to the line before them.
std::vector<std::string> unfold(std::string_view text) {
    // The join works on bytes, before any character is looked at, so a character that another
    // program split across a fold becomes whole again.
    std::vector<std::string> lines;
    std::size_t at = 0;
    // The last piece needs no line break after it: end becomes text.size(), at moves one past that
    // and the loop stops.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(at, end - at);
        at = end + 1;
        if (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        if (piece.empty())
            continue;
        // Only one white space character belongs to the fold; further ones are content. "SUM"
        // followed by " MARY:x" gives "SUMMARY:x". A leading continuation with no line before it
        // becomes a line of its own.
        if ((piece.front() == ' ' || piece.front() == '\t') && !lines.empty())
            lines.back().append(piece.substr(1));
        else
            lines.emplace_back(piece);
    }
    return lines;
}

// Empties the buffer after use, so that write can build its next line in the same string.
void write_line(std::string& line, std::string& out) {
    fold_line(line, out);
    line.clear();
}

} // namespace

bool Property::has_param(std::string_view param, std::string_view wanted) const {
    std::string_view rest = params;
    // Takes one parameter per round; a piece without "=" is passed over. With "VALUE=DATE;TZID=X"
    // the first round tests VALUE against DATE and the second TZID against X. The whole value must
    // match, so a quoted value differs from the same text unquoted.
    for (;;) {
        const std::size_t semi = rest.find(';');
        const std::string_view one = rest.substr(0, semi);
        if (const std::size_t eq = one.find('='); eq != std::string_view::npos) {
            if (ostrel_core::text::ascii_iequals(one.substr(0, eq), param) &&
                ostrel_core::text::ascii_iequals(one.substr(eq + 1), wanted))
                return true;
        }
        if (semi == std::string_view::npos)
            return false;
        rest.remove_prefix(semi + 1);
    }
}

void Component::set_property(Property property) {
    auto it = std::ranges::find(properties, property.name, &Property::name);
    if (it == properties.end()) {
        properties.push_back(std::move(property));
        return;
    }
    // Copied before the move below, because the loop still needs the name to recognise later
    // duplicates.
    const std::string name = property.name;
    *it = std::move(property);
    const auto first = static_cast<std::size_t>(it - properties.begin());
    // Closes the gaps in one pass and keeps the order: setting A in [A, B, A, C] skips index 2,
    // moves C from 3 to 2 and cuts the list to three entries.
    std::size_t out = first + 1;
    for (std::size_t i = first + 1; i < properties.size(); ++i) {
        if (properties[i].name == name)
            continue;
        if (out != i)
            properties[out] = std::move(properties[i]);
        ++out;
    }
    properties.resize(out);
}

void Component::remove_properties(std::string_view name) {
    std::erase_if(properties, [&](const Property& p) { return p.name == name; });
}

// The pointer refers into the properties vector, so adding, replacing or removing properties can
// invalidate it.
const Property* Component::first(std::string_view name) const {
    auto it = std::ranges::find(properties, name, &Property::name);
    return it == properties.end() ? nullptr : &*it;
}

const Component* Component::first_child(std::string_view name) const {
    auto it = std::ranges::find(children, name, &Component::name);
    return it == children.end() ? nullptr : &*it;
}

// Lets the caller edit the child in place; the pointer holds only until the children vector
// changes.
Component* Component::first_child(std::string_view name) {
    auto it = std::ranges::find(children, name, &Component::name);
    return it == children.end() ? nullptr : &*it;
}

std::optional<Component> parse(std::string_view text) {
    // The components begun but not yet ended, outermost first; new properties and finished
    // children go to the last one.
    std::vector<Component> open;
    for (std::string& line : unfold(text)) {
        const auto colon = value_colon(line);
        if (!colon)
            return std::nullopt;
        const std::string_view head = std::string_view(line).substr(0, *colon);
        const std::size_t semi = head.find(';');
        std::string name = ascii_upper(head.substr(0, semi));
        if (name == "BEGIN") {
            // With 64 components open, one more BEGIN fails the whole parse.
            if (open.size() >= kMaxDepth)
                return std::nullopt;
            open.push_back({ascii_upper(std::string_view(line).substr(*colon + 1)), {}, {}});
        } else if (name == "END") {
            if (open.empty())
                return std::nullopt;
            Component done = std::move(open.back());
            open.pop_back();
            // Closing the outermost component ends the parse at once, so a second top-level
            // component is ignored.
            if (open.empty())
                return done;
            open.back().children.push_back(std::move(done));
        } else {
            if (open.empty())
                return std::nullopt;
            // For summary;LANGUAGE=en:Milk the name is SUMMARY, the parameters are LANGUAGE=en and
            // the value is Milk.
            std::string params =
                semi == std::string_view::npos ? std::string() : std::string(head.substr(semi + 1));
            open.back().properties.emplace_back(std::move(name), std::move(params),
                                                line.substr(*colon + 1));
        }
    }
    return std::nullopt;
}

void write(const Component& component, std::string& out) {
    // Iterative, so even a deep tree built in memory cannot exhaust the stack.
    struct Frame {
        const Component* c;
        std::size_t next_child;
    };
    std::vector<Frame> stack;
    std::string line;
    // Writes all properties before the first child, so a property that stood after a sub-component
    // in the read text comes out ahead of it.
    auto begin = [&](const Component& c) {
        line.append("BEGIN:").append(c.name);
        write_line(line, out);
        for (const Property& p : c.properties) {
            line.append(p.name);
            if (!p.params.empty())
                line.append(";").append(p.params);
            line.append(":").append(p.value);
            write_line(line, out);
        }
        stack.push_back({&c, 0});
    };
    begin(component);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next_child < top.c->children.size()) {
            // The index advances before begin pushes a frame, because the push may reallocate the
            // stack and leave top dangling. child refers into the component tree and is not
            // affected.
            const Component& child = top.c->children[top.next_child++];
            begin(child);
            continue;
        }
        line.append("END:").append(top.c->name);
        write_line(line, out);
        stack.pop_back();
    }
}

std::string write(const Component& component) {
    std::string out;
    write(component, out);
    return out;
}

void fold_line(std::string_view line, std::string& out) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t from = i;
        (void)ostrel_core::text::next_char(line, i);
        const std::size_t len = i - from;
        // Octets are counted, and the space that starts a continuation counts as one, so 200 ASCII
        // bytes become pieces of 75, 74 and 51. A two-byte character at count 74 moves to the next
        // piece whole.
        if (count + len > 75) {
            out.append("\r\n ");
            count = 1;
        }
        out.append(line.substr(from, len));
        count += len;
    }
    out.append("\r\n");
}

std::string escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the added backslashes are not escaped again. A line feed becomes
    // a backslash and "n", which keeps the value on one content line; carriage returns are
    // dropped, so CRLF gives a single escape.
    for (const char c : text) {
        switch (c) {
        case '\\':
            out.append("\\\\");
            break;
        case ';':
            out.append("\\;");
            break;
        case ',':
            out.append("\\,");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string unescape_text(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out.push_back(value[i]);
            continue;
        }
        // A lone backslash at the end has nothing to escape and is dropped.
        if (i + 1 == value.size())
            break;
        // Consuming the pair together keeps an escaped backslash followed by "n" from being read
        // as a line break.
        const char next = value[++i];
        out.push_back(next == 'n' || next == 'N' ? '\n' : next);
    }
    return out;
}

std::vector<std::string> split_list(std::string_view value) {
    std::vector<std::string> out;
    auto finish = [&](std::string_view raw) {
        std::string piece = unescape_text(raw);
        if (!ostrel_core::text::trim(piece).empty())
            out.push_back(std::move(piece));
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            // Skips the escaped character, so a\,b,c splits into "a,b" and "c". Splitting must
            // come before unescaping, or the two kinds of comma would look alike.
            ++i;
        } else if (value[i] == ',') {
            finish(value.substr(start, i - start));
            start = i + 1;
        }
    }
    finish(value.substr(std::min(start, value.size())));
    return out;
}

} // namespace ostrel_caldav_tasks::ical
