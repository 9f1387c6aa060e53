#pragma once

// The WebDAV XML of the task sync: a small scanner that finds elements by local name (the part
// after the last ":", whatever prefix or default namespace the server uses), reads their text
// with character references and CDATA, reads one attribute, escapes text for request bodies,
// and reads every `response` of a multistatus answer. No tree is built, no namespace resolved,
// no entity expanded (an entity reference stays text). Malformed input gives fewer or shorter
// results, never an error; every operation costs time linear in the text it is given.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_caldav_tasks::dav {

// One element found; both views borrow the scanned text.
struct Element {
    std::string_view tag;   // between "<" and ">": name, attributes, a trailing "/"
    std::string_view inner; // up to the matching end tag; the rest of the text when unclosed
};

struct DavResource {
    std::string href; // as received
    std::optional<std::string> etag;
    std::optional<std::string> display_name;
    std::optional<std::string> ctag;
    std::optional<std::string> calendar_data;
    bool is_calendar = false;
    std::vector<std::string> components; // supported components, upper case
    std::optional<bool> writable;        // none without a privilege set
    std::optional<std::string> principal;
    std::optional<std::string> home_set;
    friend bool operator==(const DavResource&, const DavResource&) = default;
};

// Every element of that local name, in document order; matches never overlap.
std::vector<Element> find_elements(std::string_view text, std::string_view name);
std::string_view local_name(std::string_view tag);
// The decoded, trimmed text of the first element of that name; none when absent or empty.
std::optional<std::string> text_of(std::string_view text, std::string_view name);
// The value of `name="…"` (any delimiter) in a tag, undecoded.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name);
// "&", "<", ">" and the double quote as references (the apostrophe stays).
std::string escape(std::string_view text);
DavResource parse_resource(const Element& response);
std::vector<DavResource> parse_multistatus(std::string_view body);
// Whether the body holds a multistatus element at all.
bool is_multistatus(std::string_view body);

} // namespace ostrel_caldav_tasks::dav
