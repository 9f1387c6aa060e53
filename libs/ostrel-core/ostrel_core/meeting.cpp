#include <date/tz.h>
#include <exception>
#include <ostrel_core/meeting.hpp>
#include <ostrel_core/rules_util.hpp>
#include <ostrel_core/text.hpp>
#include <vector>

namespace ostrel_core::meeting {
namespace {

using rules_util::split_lines;

std::string_view trim_end(std::string_view s) {
    return rules_util::trim_end(s);
}

constexpr std::int64_t seconds_per_day = 86'400;

} // namespace

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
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
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string label_line(std::string_view label, std::string_view link) {
    return std::string(label) + ": " + std::string(link);
}

std::string meeting_link_html(std::string_view label, std::string_view link) {
    const std::string l = escape_html(link);
    return "<p>" + escape_html(label) + ": <a href=\"" + l + "\">" + l + "</a></p>";
}

bool is_meeting_label(std::string_view text) {
    const std::string_view t = text::trim(text);
    return text::ascii_iequals(t, label) || text::ascii_iequals(t, short_label);
}

std::optional<std::string> label_value(std::string_view line, std::string_view label) {
    const std::string_view t = text::trim(line);
    if (!t.starts_with(label) || t.size() <= label.size()) {
        return std::nullopt;
    }
    std::string_view rest = t.substr(label.size());
    if (rest.front() != ':' || rest.size() < 2) {
        return std::nullopt;
    }
    rest.remove_prefix(1);
    const auto after_colon = rules_util::u32(text::truncate_chars(rest, 1));
    if (after_colon.empty() || !rules_util::ws(after_colon.front())) {
        return std::nullopt;
    }
    const std::string_view value = rules_util::trim_start(rest);
    if (value.size() < 8 || !value.starts_with("https://") || rules_util::has_white_space(value)) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> find_label_value(std::string_view text, std::string_view label) {
    for (std::string_view line : split_lines(text)) {
        if (auto v = label_value(line, label)) {
            return v;
        }
    }
    return std::nullopt;
}

std::string with_line(std::string_view text, std::string_view line) {
    for (std::string_view l : split_lines(text)) {
        if (text::trim(l) == line) {
            return std::string(text);
        }
    }
    const std::string_view head = trim_end(text);
    if (head.empty()) {
        return std::string(line);
    }
    return std::string(head) + "\n\n" + std::string(line);
}

std::string add_meeting_to_description(std::string_view html, std::string_view label,
                                       std::string_view link) {
    const std::string p = meeting_link_html(label, link);
    if (html.find(p) != std::string_view::npos) {
        return std::string(html);
    }
    return std::string(trim_end(html)) + p;
}

std::string strip_meeting_lines(std::string_view text, std::string_view label) {
    std::string out;
    bool first = true;
    for (std::string_view line : split_lines(text)) {
        if (label_value(line, label)) {
            continue;
        }
        if (!first) {
            out.push_back('\n');
        }
        out += line;
        first = false;
    }
    return std::string(trim_end(out));
}

std::string strip_meeting_html(std::string_view html, std::string_view label) {
    const std::string prefix = "<p>" + escape_html(label) + ": <a href=\"https://";
    // One pass instead of searching the whole text again after each removal. `out` never holds a
    // whole prefix, so the first prefix of the text as it stands ends where `out` first ends with
    // one, also a prefix formed across a removal. No "</p>" can start inside the prefix, so the
    // one that closes it lies in the unread rest.
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        out.push_back(html[i++]);
        if (out.size() < prefix.size() || out.back() != prefix.back() ||
            std::string_view(out).substr(out.size() - prefix.size()) != prefix) {
            continue;
        }
        const auto close = html.find("</p>", i);
        if (close == std::string_view::npos) {
            break;
        }
        out.resize(out.size() - prefix.size());
        i = close + 4;
    }
    out.append(html.substr(i));
    return std::string(trim_end(out));
}

std::string strip_meeting_location(std::string_view location, std::string_view label,
                                   std::optional<std::string_view> link) {
    if (link && text::trim(location) == *link) {
        return {};
    }
    std::string out;
    bool first = true;
    for (std::size_t start = 0;;) {
        const auto sep = location.find("; ", start);
        const std::string_view piece = location.substr(start, sep - start);
        if (!label_value(piece, label)) {
            if (!first) {
                out += "; ";
            }
            out += piece;
            first = false;
        }
        if (sep == std::string_view::npos) {
            break;
        }
        start = sep + 2;
    }
    return std::string(text::trim(out));
}

std::string trimmed_or(std::string_view text, std::string_view fallback) {
    const std::string_view t = text::trim(text);
    return std::string(t.empty() ? fallback : t);
}

std::optional<HttpsUrl> parse_https_url(std::string_view text) {
    const std::string_view t = text::trim(text);
    constexpr std::string_view scheme = "https://";
    if (!t.starts_with(scheme)) {
        return std::nullopt;
    }
    const std::string_view after = t.substr(scheme.size());
    const auto end = after.find_first_of("/?#");
    const std::string_view authority = after.substr(0, end);
    if (authority.empty() || authority.find_first_of("@\\") != std::string_view::npos) {
        return std::nullopt;
    }
    HttpsUrl url;
    url.rest = std::string(end == std::string_view::npos ? std::string_view{} : after.substr(end));
    std::string_view host = authority;
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        if (port.empty()) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (char c : port) {
            if (!rules_util::is_ascii_digit(c)) {
                return std::nullopt;
            }
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            if (value > 0xFFFF) {
                return std::nullopt;
            }
        }
        url.port = static_cast<std::uint16_t>(value);
        host = authority.substr(0, colon);
    }
    if (host.empty() || host.find('.') == std::string_view::npos || host.front() == '.' ||
        host.back() == '.') {
        return std::nullopt;
    }
    for (char c : host) {
        if (!rules_util::is_ascii_alnum(c) && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    url.host = text::ascii_lower(host);
    return url;
}

bool is_meeting_link(std::string_view link, std::string_view service_url) {
    const auto l = parse_https_url(link);
    const auto s = parse_https_url(service_url);
    if (!l || !s) {
        return false;
    }
    return l->host == s->host && l->port == s->port && l->rest.size() >= 2 && l->rest[0] == '/' &&
           l->rest[1] != '?' && l->rest[1] != '#';
}

std::optional<MeetingProblem> check_meeting_span(CivilDateTime start, CivilDateTime end,
                                                 std::string_view zone) {
    const date::time_zone* tz = nullptr;
    try {
        tz = date::locate_zone(zone);
    } catch (const std::exception&) {
        return MeetingProblem::InvalidTime;
    }
    // Beyond the years the civil calendar of the date library covers, nothing can be placed.
    constexpr auto first = date::local_days{date::year{-32767} / 1 / 1};
    constexpr auto last = date::local_days{date::year{32767} / 1 / 1};
    auto place = [&](CivilDateTime t) -> std::optional<std::int64_t> {
        if (t < first || t >= last) {
            return std::nullopt;
        }
        try {
            // first: the only offset, the one before a gap, or the first of a repeated time.
            const date::local_info info = tz->get_info(t);
            return (t.time_since_epoch() - info.first.offset).count();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    const auto s = place(start);
    const auto e = place(end);
    if (!s || !e) {
        return MeetingProblem::InvalidTime;
    }
    const std::int64_t d = *e - *s;
    if (d <= 0) {
        return MeetingProblem::EndNotAfterStart;
    }
    if (d > seconds_per_day) {
        return MeetingProblem::TooLong;
    }
    return std::nullopt;
}

} // namespace ostrel_core::meeting
