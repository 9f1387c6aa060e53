#include <algorithm>
#include <ostrel_core/mailto.hpp>
#include <ostrel_core/rules_util.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel_core::mailto {
namespace {

using rules_util::u32;
using rules_util::u8;

int hex_value(char c) {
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

bool is_line_control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

std::string lossy(std::string_view bytes) {
    return u8(u32(bytes));
}

std::string path_text(const std::filesystem::path& p) {
    return lossy(p.native());
}

void append_escaped(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
        case '\t':
            out += "%09";
            break;
        case '\n':
            out += "%0A";
            break;
        case '\r':
            out += "%0D";
            break;
        case '%':
            out += "%25";
            break;
        default:
            out.push_back(c);
        }
    }
}

void append_line(std::string& out, std::string_view key, std::string_view value) {
    out.push_back('\n');
    out += key;
    out.push_back('\t');
    append_escaped(out, value);
}

bool is_address_forbidden(char32_t c) {
    return c == '<' || c == '>' || c == ',' || c == ';' || c == '"' || rules_util::ws(c);
}

bool address_ok(std::string_view address) {
    const auto at = address.find('@');
    if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    if (at == 0 || at + 1 == address.size()) {
        return false;
    }
    const auto chars = u32(address);
    return std::none_of(chars.begin(), chars.end(), is_address_forbidden);
}

std::string_view strip_quotes_both_ends(std::string_view s) {
    while (!s.empty() && s.front() == '"') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == '"') {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace

std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return lossy(bytes);
}

std::string clean_line(std::string_view text) {
    std::u32string out;
    for (char32_t c : u32(text)) {
        if (c == '\t' || c == '\n' || c == '\r') {
            out.push_back(U' ');
        } else if (!is_line_control(c)) {
            out.push_back(c);
        }
    }
    return u8(rules_util::trim32(out));
}

std::string normalize_body(std::string_view text) {
    const auto in = u32(text);
    std::u32string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c == '\r') {
            if (i + 1 < in.size() && in[i + 1] == '\n') {
                ++i;
            }
            c = '\n';
        }
        if (c != '\t' && c != '\n' && (c <= 0x1F || (c >= 0x7F && c <= 0x9F))) {
            continue;
        }
        out.push_back(c);
        if (out.size() == max_body_chars) {
            break;
        }
    }
    return u8(out);
}

std::string truncate_chars(std::string_view text, std::size_t n) {
    return std::string(text::truncate_chars(text, n));
}

std::optional<std::string> normalize_message_id(std::string_view text) {
    const std::string cleaned = clean_line(text);
    if (cleaned.empty()) {
        return std::nullopt;
    }
    std::string_view id = cleaned;
    if (id.front() == '<' && text::char_count(id) > 1 && id.back() == '>') {
        id = id.substr(1, id.size() - 2);
    }
    if (id.find('@') == std::string_view::npos || id.size() > max_message_id_bytes ||
        rules_util::has_white_space(id) || id.find_first_of("<>") != std::string_view::npos) {
        return std::nullopt;
    }
    return "<" + std::string(id) + ">";
}

std::vector<std::string> split_recipients(std::string_view text) {
    std::vector<std::string> pieces;
    std::string current;
    bool in_quotes = false;
    bool in_angle = false;
    for (char c : text) {
        if (c == '"') {
            in_quotes = !in_quotes;
        } else if (!in_quotes && c == '<') {
            in_angle = true;
        } else if (!in_quotes && c == '>') {
            in_angle = false;
        } else if (!in_quotes && !in_angle && (c == ',' || c == ';')) {
            pieces.push_back(std::move(current));
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    pieces.push_back(std::move(current));
    return pieces;
}

std::optional<std::string> parse_recipient(std::string_view entry) {
    const std::string e = clean_line(entry);
    if (text::char_count(e) > max_recipient_chars) {
        return std::nullopt;
    }
    std::string name;
    std::string address;
    const auto lt = e.rfind('<');
    if (lt != std::string::npos && !e.empty() && e.back() == '>') {
        std::string_view n = text::trim(std::string_view(e).substr(0, lt));
        name = std::string(text::trim(strip_quotes_both_ends(n)));
        address = std::string(text::trim(std::string_view(e).substr(lt + 1, e.size() - lt - 2)));
    } else {
        address = e;
    }
    if (!address_ok(address)) {
        return std::nullopt;
    }
    std::erase(name, '"');
    if (name.empty()) {
        return address;
    }
    if (name.find_first_of(",;<>") != std::string::npos) {
        return "\"" + name + "\" <" + address + ">";
    }
    return name + " <" + address + ">";
}

void push_recipients(std::vector<std::string>& list, std::string_view text) {
    if (list.size() >= max_recipients) {
        return;
    }
    std::optional<std::string> held;
    // A held text longer than any entry can be is only remembered as such: the entry it joins is
    // rejected anyway, and joining a long run of pieces would cost the square of its length.
    bool held_overlong = false;
    for (const std::string& raw : split_recipients(text)) {
        std::string piece = clean_line(raw);
        if (piece.empty()) {
            continue;
        }
        if (held_overlong) {
            held_overlong = piece.find('@') == std::string::npos;
            continue;
        }
        if (held) {
            piece = *held + ", " + piece;
            held.reset();
        }
        if (piece.find('@') == std::string::npos) {
            if (piece.size() > 4 * max_recipient_chars) {
                held_overlong = true;
            } else {
                held = std::move(piece);
            }
            continue;
        }
        auto entry = parse_recipient(piece);
        if (!entry) {
            continue;
        }
        const bool listed = std::any_of(list.begin(), list.end(), [&](const std::string& other) {
            return text::ascii_iequals(other, *entry);
        });
        if (listed) {
            continue;
        }
        list.push_back(std::move(*entry));
        if (list.size() >= max_recipients) {
            return;
        }
    }
}

std::string ComposeRequest::to_text() const {
    std::string out(compose_header);
    for (const auto& v : to) {
        append_line(out, "to", v);
    }
    for (const auto& v : cc) {
        append_line(out, "cc", v);
    }
    for (const auto& v : bcc) {
        append_line(out, "bcc", v);
    }
    if (!subject.empty()) {
        append_line(out, "subject", subject);
    }
    if (!body.empty()) {
        append_line(out, "body", body);
    }
    if (in_reply_to) {
        append_line(out, "in-reply-to", *in_reply_to);
    }
    for (const auto& p : attach) {
        append_line(out, "attach", path_text(p));
    }
    for (const auto& p : offer) {
        append_line(out, "offer", path_text(p));
    }
    for (const auto& v : skipped) {
        append_line(out, "skipped", v);
    }
    return out;
}

std::optional<ComposeRequest> parse_compose_request(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const std::vector<std::string_view> lines = rules_util::split_lines(text);
    if (rules_util::trim_end(lines.front()) != compose_header) {
        return std::nullopt;
    }
    ComposeRequest r;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, tab);
        const std::string value = percent_decode(line.substr(tab + 1));
        if (key == "to") {
            push_recipients(r.to, value);
        } else if (key == "cc") {
            push_recipients(r.cc, value);
        } else if (key == "bcc") {
            push_recipients(r.bcc, value);
        } else if (key == "subject") {
            r.subject = truncate_chars(clean_line(value), max_subject_chars);
        } else if (key == "body") {
            r.body = normalize_body(value);
        } else if (key == "in-reply-to") {
            r.in_reply_to = normalize_message_id(value);
        } else if (key == "attach") {
            std::string v = clean_line(value);
            if (!v.empty()) {
                r.attach.emplace_back(std::move(v));
            }
        } else if (key == "offer") {
            if (r.offer.size() < max_offers) {
                std::string v = clean_line(value);
                if (!v.empty()) {
                    r.offer.emplace_back(std::move(v));
                }
            }
        } else if (key == "skipped") {
            r.skipped.push_back(clean_line(value));
        }
    }
    return r;
}

bool is_mailto(std::string_view text) {
    return rules_util::starts_with_ascii_ci(text, "mailto:");
}

std::expected<ComposeRequest, MailtoError> parse_mailto(std::string_view text) {
    if (text.size() > max_mailto_bytes) {
        return std::unexpected(MailtoError::TooLong);
    }
    std::string_view s = text::trim(text);
    if (!is_mailto(s)) {
        return std::unexpected(MailtoError::NotMailto);
    }
    s.remove_prefix(7);
    if (const auto hash = s.find('#'); hash != std::string_view::npos) {
        s = s.substr(0, hash);
    }
    std::string_view path = s;
    std::string_view query;
    if (const auto q = s.find('?'); q != std::string_view::npos) {
        path = s.substr(0, q);
        query = s.substr(q + 1);
    }
    ComposeRequest r;
    push_recipients(r.to, percent_decode(path));

    std::optional<std::string> subject;
    std::optional<std::string> body;
    std::optional<std::string> in_reply_to;
    for (;;) {
        const auto amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        if (!piece.empty()) {
            std::string_view raw_name = piece;
            std::string_view raw_value;
            if (const auto eq = piece.find('='); eq != std::string_view::npos) {
                raw_name = piece.substr(0, eq);
                raw_value = piece.substr(eq + 1);
            }
            const std::string name = text::ascii_lower(text::trim(percent_decode(raw_name)));
            std::string value = percent_decode(raw_value);
            if (name == "to") {
                push_recipients(r.to, value);
            } else if (name == "cc") {
                push_recipients(r.cc, value);
            } else if (name == "bcc") {
                push_recipients(r.bcc, value);
            } else if (name == "subject") {
                if (!subject) {
                    subject = std::move(value);
                }
            } else if (name == "body") {
                if (!body) {
                    body = std::move(value);
                }
            } else if (name == "in-reply-to") {
                if (!in_reply_to) {
                    in_reply_to = std::move(value);
                }
            } else if (name == "attach" || name == "attachment" || name == "attachments") {
                std::string v = clean_line(value);
                if (!v.empty() && r.offer.size() < max_offers) {
                    r.offer.emplace_back(std::move(v));
                }
            }
        }
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    if (subject) {
        r.subject = truncate_chars(clean_line(*subject), max_subject_chars);
    }
    if (body) {
        r.body = normalize_body(*body);
    }
    if (in_reply_to) {
        r.in_reply_to = normalize_message_id(*in_reply_to);
    }
    return r;
}

} // namespace ostrel_core::mailto
