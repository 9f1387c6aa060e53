#include <algorithm>
#include <ostrel_core/mdn.hpp>
#include <ostrel_core/rules_util.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel_core::mdn {
namespace {

constexpr std::string_view crlf = "\r\n";
constexpr std::size_t max_encoded_chunk_bytes = 45;
constexpr std::size_t base64_line_chars = 76;

bool is_c0_c1(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

std::u32string without_controls(std::string_view s) {
    std::u32string out;
    for (char32_t c : rules_util::u32(s)) {
        if (!is_c0_c1(c)) {
            out.push_back(c);
        }
    }
    return out;
}

std::string clean_trimmed(std::string_view s) {
    return rules_util::u8(rules_util::trim32(without_controls(s)));
}

bool is_ascii(std::u32string_view s) {
    return std::all_of(s.begin(), s.end(), [](char32_t c) { return c < 0x80; });
}

void line(std::string& out, std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    out += a;
    out += b;
    out += c;
    out += crlf;
}

// The address itself: what stands in the last "<" ">" of "Name <address>", else the text
// without angle brackets around it; trimmed.
std::string_view bare_address(std::string_view address) {
    std::string_view s = text::trim(address);
    if (s.ends_with('>')) {
        if (const auto open = s.rfind('<'); open != std::string_view::npos) {
            return text::trim(s.substr(open + 1, s.size() - open - 2));
        }
    }
    while (!s.empty() && (s.front() == '<' || s.front() == '>')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == '<' || s.back() == '>')) {
        s.remove_suffix(1);
    }
    return text::trim(s);
}

} // namespace

std::optional<std::string> address_domain(std::string_view address) {
    std::string_view s = text::trim(address);
    while (!s.empty() && (s.front() == '<' || s.front() == '>')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == '<' || s.back() == '>')) {
        s.remove_suffix(1);
    }
    const auto at = s.rfind('@');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view d = text::trim(s.substr(at + 1));
    while (!d.empty() && d.back() == '.') {
        d.remove_suffix(1);
    }
    if (d.empty()) {
        return std::nullopt;
    }
    return text::ascii_lower(d);
}

ReceiptCheck request_matches_sender(const ReceiptRequest& r) {
    if (r.folder_role == store::FolderRole::Junk) {
        return ReceiptCheck::Junk;
    }
    std::optional<std::string> reference;
    if (r.return_path) {
        reference = address_domain(*r.return_path);
    }
    const bool by_return_path = reference.has_value();
    if (!reference) {
        reference = address_domain(r.sender);
    }
    const auto notify = address_domain(r.notification_to);
    if (!notify || !reference || *notify != *reference) {
        return ReceiptCheck::ForeignDomain;
    }
    // A receipt to another address than the return path is not sent unasked, even within its
    // domain: the request may come from whoever wrote the header.
    if (by_return_path &&
        !text::ascii_iequals(bare_address(r.notification_to), bare_address(*r.return_path))) {
        return ReceiptCheck::ForeignAddress;
    }
    for (const Address& recipient : r.recipients) {
        const std::string_view email = text::trim(recipient.email);
        for (const std::string& own : r.own_addresses) {
            if (text::ascii_iequals(email, text::trim(own))) {
                return ReceiptCheck::Allowed;
            }
        }
    }
    return ReceiptCheck::NotAddressed;
}

std::string ascii_header_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c >= 0x20 && c <= 0x7E) {
            out.push_back(c);
        }
    }
    return std::string(text::trim(out));
}

std::string base64_encode(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto at = [&](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
    };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out.push_back(alphabet[v >> 18 & 63]);
        out.push_back(alphabet[v >> 12 & 63]);
        out.push_back(alphabet[v >> 6 & 63]);
        out.push_back(alphabet[v & 63]);
    }
    if (const std::size_t left = bytes.size() - i; left > 0) {
        const std::uint32_t v = at(i) << 16 | (left == 2 ? at(i + 1) << 8 : 0);
        out.push_back(alphabet[v >> 18 & 63]);
        out.push_back(alphabet[v >> 12 & 63]);
        out.push_back(left == 2 ? alphabet[v >> 6 & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string encode_header_text(std::string_view text) {
    const std::u32string chars = without_controls(text);
    if (is_ascii(chars)) {
        return rules_util::u8(chars);
    }
    std::string out;
    std::string chunk;
    auto flush = [&] {
        if (!out.empty()) {
            out += "\r\n ";
        }
        out += "=?UTF-8?B?" + base64_encode(chunk) + "?=";
        chunk.clear();
    };
    for (char32_t c : chars) {
        std::string one;
        text::append_utf8(one, c);
        if (chunk.size() + one.size() > max_encoded_chunk_bytes) {
            flush();
        }
        chunk += one;
    }
    if (!chunk.empty()) {
        flush();
    }
    return out;
}

std::string format_mailbox(const Address& address) {
    const std::string email = clean_trimmed(address.email);
    const std::u32string name =
        address.name ? std::u32string(rules_util::trim32(without_controls(*address.name)))
                     : std::u32string();
    if (name.empty()) {
        return "<" + email + ">";
    }
    std::string part;
    if (is_ascii(name)) {
        part.push_back('"');
        for (char32_t c : name) {
            if (c == '\\' || c == '"') {
                part.push_back('\\');
            }
            part.push_back(static_cast<char>(c));
        }
        part.push_back('"');
    } else {
        part = encode_header_text(rules_util::u8(name));
    }
    return part + " <" + email + ">";
}

std::string build_mdn(const MdnMessage& m) {
    // The caller chooses the boundary; keeping it to printable ASCII keeps it on its lines.
    const std::string b = ascii_header_value(m.boundary);
    std::string out;
    line(out, "From: ", format_mailbox(m.from));
    line(out, "To: <", clean_trimmed(m.to), ">");
    line(out, "Subject: ", encode_header_text(m.subject));
    line(out, "Date: ", ascii_header_value(m.date));
    line(out, "Message-ID: <", ascii_header_value(m.message_id), ">");
    std::optional<std::string> original_id;
    if (m.original_message_id) {
        original_id = ascii_header_value(*m.original_message_id);
        line(out, "In-Reply-To: <", *original_id, ">");
        line(out, "References: <", *original_id, ">");
    }
    if (m.automatic) {
        line(out, "Auto-Submitted: auto-replied");
    }
    line(out, "MIME-Version: 1.0");
    line(out, "Content-Type: multipart/report; report-type=disposition-notification; boundary=\"",
         b, "\"");
    line(out, "");
    line(out, "--", b);
    line(out, "Content-Type: text/plain; charset=utf-8");
    line(out, "Content-Transfer-Encoding: base64");
    line(out, "");

    std::string body;
    for (std::size_t i = 0; i < m.text.size(); ++i) {
        if (m.text[i] == '\r' && i + 1 < m.text.size() && m.text[i + 1] == '\n') {
            continue;
        }
        if (m.text[i] == '\n') {
            body += crlf;
        } else {
            body.push_back(m.text[i]);
        }
    }
    const std::string encoded = base64_encode(body);
    for (std::size_t i = 0; i < encoded.size(); i += base64_line_chars) {
        line(out, std::string_view(encoded).substr(i, base64_line_chars));
    }

    line(out, "--", b);
    line(out, "Content-Type: message/disposition-notification");
    line(out, "");
    line(out, "Reporting-UA: ", ascii_header_value(m.reporting_ua));
    if (m.original_recipient) {
        std::string v = ascii_header_value(*m.original_recipient);
        if (v.size() >= 7 && v.starts_with("rfc822;")) {
            v = std::string(text::trim(std::string_view(v).substr(7)));
        }
        if (!v.empty()) {
            line(out, "Original-Recipient: rfc822;", v);
        }
    }
    line(out, "Final-Recipient: rfc822;", ascii_header_value(m.final_recipient));
    if (original_id) {
        line(out, "Original-Message-ID: <", *original_id, ">");
    }
    line(out, m.automatic ? "Disposition: automatic-action/MDN-sent-automatically; displayed"
                          : "Disposition: manual-action/MDN-sent-manually; displayed");
    line(out, "");
    line(out, "--", b, "--");
    return out;
}

} // namespace ostrel_core::mdn
