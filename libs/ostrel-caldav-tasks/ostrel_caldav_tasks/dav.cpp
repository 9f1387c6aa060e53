#include "ostrel_caldav_tasks/dav.hpp"

#include "ostrel_core/text.hpp"

#include <algorithm>
#include <cstdint>

namespace ostrel_caldav_tasks::dav {

namespace {

constexpr std::string_view kCdata = "<![CDATA[";

// The next position of `c` at or after `from`, remembered so that repeated questions with
// growing `from` cost one pass over the text in all.
class NextOf {
public:
    NextOf(std::string_view text, char c) : text_(text), c_(c) {}
    std::size_t at_or_after(std::size_t from) {
        if (none_after_ != std::string_view::npos && from >= none_after_)
            return std::string_view::npos;
        if (found_ != std::string_view::npos && found_ >= from)
            return found_;
        found_ = text_.find(c_, from);
        if (found_ == std::string_view::npos)
            none_after_ = from;
        return found_;
    }

private:
    std::string_view text_;
    char c_;
    std::size_t found_ = std::string_view::npos;
    std::size_t none_after_ = std::string_view::npos;
};

std::vector<Element> scan(std::string_view text, std::string_view name, std::size_t limit) {
    std::vector<Element> out;
    NextOf end_gt(text, '>');
    std::size_t cursor = 0;
    while (out.size() < limit) {
        const std::size_t lt = text.find('<', cursor);
        if (lt == std::string_view::npos)
            break;
        if (text.substr(lt + 1).starts_with(kCdata.substr(1))) {
            const std::size_t close = text.find("]]>", lt + kCdata.size());
            if (close == std::string_view::npos)
                break;
            cursor = close + 3;
            continue;
        }
        const std::size_t gt = text.find('>', lt + 1);
        if (gt == std::string_view::npos)
            break;
        const std::string_view tag = text.substr(lt + 1, gt - lt - 1);
        cursor = gt + 1;
        if (!tag.empty() && (tag.front() == '!' || tag.front() == '/' || tag.front() == '?'))
            continue;
        if (local_name(tag) != name)
            continue;
        if (tag.ends_with('/')) {
            out.push_back({tag, {}});
            continue;
        }
        const std::size_t content = gt + 1;
        std::size_t search = content;
        std::size_t end = std::string_view::npos;
        for (;;) {
            const std::size_t p = text.find("</", search);
            if (p == std::string_view::npos)
                break;
            const std::size_t close = end_gt.at_or_after(p + 2);
            const std::string_view end_tag = close == std::string_view::npos
                                                 ? text.substr(p + 2)
                                                 : text.substr(p + 2, close - p - 2);
            if (local_name(end_tag) == name) {
                end = p;
                break;
            }
            search = p + 2;
        }
        if (end == std::string_view::npos) {
            out.push_back({tag, text.substr(content)});
            break;
        }
        out.push_back({tag, text.substr(content, end - content)});
        cursor = end;
    }
    return out;
}

std::optional<Element> first_element(std::string_view text, std::string_view name) {
    auto found = scan(text, name, 1);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

bool holds_element(std::string_view text, std::string_view name) {
    return first_element(text, name).has_value();
}

std::optional<std::string> non_empty(std::string s) {
    if (s.empty())
        return std::nullopt;
    return s;
}

// The value of a numeric reference name ("#x41", "#65", one "+" allowed after the prefix).
std::optional<char32_t> numeric_reference(std::string_view name) {
    int base = 10;
    if (name.starts_with("#x")) {
        base = 16;
        name.remove_prefix(2);
    } else if (name.starts_with("#")) {
        name.remove_prefix(1);
    } else {
        return std::nullopt;
    }
    if (name.starts_with("+"))
        name.remove_prefix(1);
    if (name.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : name) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (value > 0xFFFF'FFFFu)
            return std::nullopt;
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return static_cast<char32_t>(value);
}

std::string decode_references(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    NextOf semicolon(s, ';');
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t amp = s.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, amp - i));
        const std::size_t semi = semicolon.at_or_after(amp + 1);
        bool decoded = false;
        if (semi != std::string_view::npos) {
            const std::string_view name = s.substr(amp + 1, semi - amp - 1);
            static constexpr std::pair<std::string_view, char> kNamed[] = {
                {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
            for (const auto& [n, c] : kNamed) {
                if (name == n) {
                    out.push_back(c);
                    decoded = true;
                    break;
                }
            }
            // The digits are read only up to the first character that is none, so many "&"
            // before one far ";" still cost one pass.
            if (!decoded && name.starts_with('#')) {
                if (const auto c = numeric_reference(name)) {
                    ostrel_core::text::append_utf8(out, *c);
                    decoded = true;
                }
            }
            if (decoded) {
                i = semi + 1;
                continue;
            }
        }
        out.push_back('&');
        i = amp + 1;
    }
    return out;
}

bool is_space(char32_t c) {
    return ostrel_core::text::is_white_space(c);
}

} // namespace

std::vector<Element> find_elements(std::string_view text, std::string_view name) {
    return scan(text, name, SIZE_MAX);
}

std::string_view local_name(std::string_view tag) {
    while (!tag.empty() && tag.front() == '/')
        tag.remove_prefix(1);
    std::size_t end = tag.size();
    for (std::size_t i = 0; i < tag.size();) {
        const std::size_t at = i;
        const char32_t c = ostrel_core::text::next_char(tag, i);
        if (c == '/' || c == '>' || is_space(c)) {
            end = at;
            break;
        }
    }
    const std::string_view token = tag.substr(0, end);
    const std::size_t colon = token.rfind(':');
    return colon == std::string_view::npos ? token : token.substr(colon + 1);
}

std::optional<std::string> text_of(std::string_view text, std::string_view name) {
    const auto element = first_element(text, name);
    if (!element)
        return std::nullopt;
    const std::string_view inner = ostrel_core::text::trim(element->inner);
    if (inner.starts_with(kCdata)) {
        std::string_view value = inner.substr(kCdata.size());
        if (value.size() > 2 && value.ends_with("]]>"))
            value.remove_suffix(3);
        return non_empty(std::string(value));
    }
    return non_empty(decode_references(inner));
}

std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
    const std::string pattern = std::string(name) + "=";
    const std::size_t at = tag.find(pattern);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::size_t delimiter = at + pattern.size();
    if (delimiter >= tag.size())
        return std::nullopt;
    const std::size_t end = tag.find(tag[delimiter], delimiter + 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    return tag.substr(delimiter + 1, end - delimiter - 1);
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

DavResource parse_resource(const Element& response) {
    const std::string_view r = response.inner;
    DavResource out;
    out.href = text_of(r, "href").value_or("");
    for (const Element& group : find_elements(r, "propstat")) {
        const std::string_view p = group.inner;
        if (const auto status = text_of(p, "status");
            status && status->find(" 200") == std::string::npos)
            continue;
        if (auto v = text_of(p, "getetag"))
            out.etag = std::move(v);
        if (auto v = text_of(p, "displayname"))
            out.display_name = std::move(v);
        if (auto v = text_of(p, "getctag"))
            out.ctag = std::move(v);
        if (auto v = text_of(p, "calendar-data"))
            out.calendar_data = std::move(v);
        if (const auto type = first_element(p, "resourcetype"))
            out.is_calendar = holds_element(type->inner, "calendar");
        if (const auto set = first_element(p, "supported-calendar-component-set")) {
            out.components.clear();
            for (const Element& comp : find_elements(set->inner, "comp")) {
                const auto name = attribute(comp.tag, "name");
                if (!name)
                    continue;
                std::string upper(*name);
                for (char& c : upper)
                    if (c >= 'a' && c <= 'z')
                        c = static_cast<char>(c - 'a' + 'A');
                out.components.push_back(std::move(upper));
            }
        }
        if (const auto principal = first_element(p, "current-user-principal"))
            if (auto v = text_of(principal->inner, "href"))
                out.principal = std::move(v);
        if (const auto home = first_element(p, "calendar-home-set"))
            if (auto v = text_of(home->inner, "href"))
                out.home_set = std::move(v);
        if (const auto privileges = first_element(p, "current-user-privilege-set"))
            out.writable = holds_element(privileges->inner, "write") ||
                           holds_element(privileges->inner, "write-content") ||
                           holds_element(privileges->inner, "all");
    }
    return out;
}

std::vector<DavResource> parse_multistatus(std::string_view body) {
    std::vector<DavResource> out;
    for (const Element& response : find_elements(body, "response"))
        out.push_back(parse_resource(response));
    return out;
}

bool is_multistatus(std::string_view body) {
    return first_element(body, "multistatus").has_value();
}

} // namespace ostrel_caldav_tasks::dav
