#include <algorithm>
#include <array>
#include <ostrel_core/headers.hpp>
#include <ostrel_core/rules_util.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel_core::headers {
namespace {

using store::AuthResult;
using store::Importance;
using store::Signature;
using store::SignatureKind;
using store::SignatureVerdict;

std::string_view unquote_pair(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

std::string trimmed_lower(std::string_view s) {
    return text::ascii_lower(text::trim(s));
}

std::optional<Importance> importance_of(std::string_view value) {
    const std::string_view t = text::trim(value);
    std::size_t n = 0;
    while (n < t.size() && (rules_util::is_ascii_alnum(t[n]) || t[n] == '-')) {
        ++n;
    }
    const std::string word = text::ascii_lower(t.substr(0, n));
    static constexpr std::array<std::string_view, 5> high = {"1", "2", "high", "highest", "urgent"};
    static constexpr std::array<std::string_view, 3> normal = {"3", "normal", "medium"};
    static constexpr std::array<std::string_view, 5> low = {"4", "5", "low", "lowest",
                                                            "non-urgent"};
    auto in = [&](const auto& list) { return std::ranges::find(list, word) != list.end(); };
    if (in(high)) {
        return Importance::High;
    }
    if (in(normal)) {
        return Importance::Normal;
    }
    if (in(low)) {
        return Importance::Low;
    }
    return std::nullopt;
}

AuthResult result_word(std::string_view word) {
    if (word == "pass") {
        return AuthResult::Pass;
    }
    if (word == "fail" || word == "hardfail") {
        return AuthResult::Fail;
    }
    if (word == "softfail") {
        return AuthResult::SoftFail;
    }
    if (word == "neutral") {
        return AuthResult::Neutral;
    }
    if (word == "policy") {
        return AuthResult::Policy;
    }
    if (word == "temperror") {
        return AuthResult::TempError;
    }
    if (word == "permerror") {
        return AuthResult::PermError;
    }
    return AuthResult::None;
}

bool joins_tightly(char32_t c) {
    return c == '=' || c == '/';
}

// Whitespace runs outside quotes become one space; none next to "=" or "/". RFC 8601 allows
// CFWS around the "." of ptype.property, so "policy . expired" is "policy.expired"; a "." in a
// value ("header.d=example.com. header.b=x") keeps its space.
std::string compact_clause(std::string_view clause) {
    std::string out;
    bool in_quotes = false;
    bool pending = false;
    bool token_has_value = false;
    for (char32_t c : rules_util::u32(clause)) {
        if (in_quotes) {
            text::append_utf8(out, c);
            if (c == '"') {
                in_quotes = false;
            }
            continue;
        }
        if (rules_util::ws(c)) {
            pending = true;
            continue;
        }
        if (pending) {
            auto tight = [&](char32_t x) {
                return joins_tightly(x) || (x == '.' && !token_has_value);
            };
            if (!tight(c) && !out.empty() && !tight(static_cast<unsigned char>(out.back()))) {
                out.push_back(' ');
                token_has_value = false;
            }
            pending = false;
        }
        text::append_utf8(out, c);
        if (c == '"') {
            in_quotes = true;
        } else if (c == '=') {
            token_has_value = true;
        }
    }
    return out;
}

// Controls, direction controls (U+061C, the Arabic letter mark, reorders text like the others)
// and the zero-width characters.
bool is_removed_from_file_name(char32_t c) {
    return text::is_control(c) || text::is_bidi_control(c) || (c >= 0x200B && c <= 0x200D) ||
           (c >= 0x2060 && c <= 0x2065) || c == 0xFEFF;
}

bool is_replaced_in_file_name(char32_t c) {
    return c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
}

bool is_reserved_device_name(std::u32string_view name) {
    const auto dot = name.find(U'.');
    const std::string stem =
        text::ascii_lower(rules_util::u8(rules_util::trim_end32(name.substr(0, dot))));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

constexpr std::size_t max_file_name_chars = 120;
constexpr std::size_t max_extension_chars = 16;
// What most Linux file systems allow in one name.
constexpr std::size_t max_file_name_bytes = 255;

std::size_t utf8_size(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The extension kept when a name is cut: 1 to 16 characters after the last ".", or none.
std::size_t kept_extension(std::u32string_view name) {
    const auto dot = name.rfind(U'.');
    if (dot == std::u32string_view::npos)
        return 0;
    const std::size_t k = name.size() - dot - 1;
    return k >= 1 && k <= max_extension_chars ? k : 0;
}

// Cut to at most 255 bytes of UTF-8 on a character boundary, the extension kept.
void cap_bytes(std::u32string& name) {
    std::size_t bytes = 0;
    for (char32_t c : name)
        bytes += utf8_size(c);
    if (bytes <= max_file_name_bytes)
        return;
    const std::size_t k = kept_extension(name);
    const std::size_t tail = k == 0 ? 0 : k + 1;
    std::size_t stem = name.size() - tail;
    while (stem > 0 && bytes > max_file_name_bytes) {
        bytes -= utf8_size(name[stem - 1]);
        --stem;
    }
    name.erase(stem, name.size() - tail - stem);
}

} // namespace

Importance parse_priority(std::optional<std::string_view> importance,
                          std::optional<std::string_view> x_priority,
                          std::optional<std::string_view> priority) {
    for (const auto& value : {importance, x_priority, priority}) {
        if (value) {
            if (auto found = importance_of(*value)) {
                return *found;
            }
        }
    }
    return Importance::Normal;
}

std::string strip_comments(std::string_view value) {
    std::string out;
    int depth = 0;
    bool in_quotes = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (depth == 0) {
            if (c == '\\') {
                out.push_back(c);
                if (i + 1 < value.size()) {
                    out.push_back(value[++i]);
                }
            } else if (c == '"') {
                in_quotes = !in_quotes;
                out.push_back(c);
            } else if (c == '(' && !in_quotes) {
                depth = 1;
            } else if (c == '\t' || c == '\n' || c == '\r') {
                out.push_back(' ');
            } else {
                out.push_back(c);
            }
        } else if (c == '\\') {
            ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) {
                out.push_back(' ');
            }
        }
    }
    return out;
}

std::vector<std::string> split_unquoted(std::string_view value, char separator) {
    std::vector<std::string> pieces(1);
    bool in_quotes = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\') {
            pieces.back().push_back(c);
            if (i + 1 < value.size()) {
                pieces.back().push_back(value[++i]);
            }
        } else if (c == '"') {
            in_quotes = !in_quotes;
            pieces.back().push_back(c);
        } else if (c == separator && !in_quotes) {
            pieces.emplace_back();
        } else {
            pieces.back().push_back(c);
        }
    }
    return pieces;
}

std::optional<std::pair<std::string, std::string>> parse_property(std::string_view item) {
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{text::ascii_lower(item.substr(0, eq)),
                     std::string(unquote_pair(text::trim(item.substr(eq + 1))))};
}

std::optional<MethodResult> parse_method_result(std::string_view clause) {
    const std::string compact = compact_clause(text::trim(clause));
    const auto pieces = split_unquoted(compact, ' ');
    auto it = std::ranges::find_if(pieces, [](const std::string& p) { return !p.empty(); });
    if (it == pieces.end()) {
        return std::nullopt;
    }
    const std::string_view head = *it;
    const auto eq = head.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    MethodResult r;
    const std::string_view method = head.substr(0, eq);
    r.method = trimmed_lower(method.substr(0, method.find('/')));
    r.result = result_word(text::ascii_lower(unquote_pair(text::trim(head.substr(eq + 1)))));
    for (++it; it != pieces.end(); ++it) {
        if (auto property = parse_property(*it)) {
            r.properties.push_back(std::move(*property));
        }
    }
    return r;
}

std::optional<AuthResults> parse_authentication_results(std::string_view value) {
    const auto pieces = split_unquoted(strip_comments(value), ';');
    const auto first = rules_util::u32(pieces.front());
    const auto trimmed = rules_util::trim32(first);
    std::size_t end = 0;
    while (end < trimmed.size() && !rules_util::ws(trimmed[end])) {
        ++end;
    }
    std::string id = rules_util::u8(trimmed.substr(0, end));
    if (id.size() > 1 && id.front() == '"' && id.back() == '"') {
        id = id.substr(1, id.size() - 2);
    }
    if (id.empty() || id.find('=') != std::string::npos) {
        return std::nullopt;
    }
    AuthResults r{std::move(id), {}};
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (auto m = parse_method_result(pieces[i])) {
            r.results.push_back(std::move(*m));
        }
    }
    return r;
}

store::SenderAuth AuthResults::verdict() const {
    auto of = [&](std::string_view method) {
        std::optional<AuthResult> first;
        for (const auto& m : results) {
            if (m.method != method) {
                continue;
            }
            if (m.result == AuthResult::Pass) {
                return AuthResult::Pass;
            }
            if (!first) {
                first = m.result;
            }
        }
        return first.value_or(AuthResult::None);
    };
    return {of("dkim"), of("spf"), of("dmarc")};
}

bool is_signature_type(std::string_view content_type) {
    const std::string t = trimmed_lower(content_type);
    return t == "application/pkcs7-signature" || t == "application/x-pkcs7-signature" ||
           t == "application/pgp-signature";
}

Signature crypto_kind(std::string_view content_type, std::optional<std::string_view> smime_type,
                      std::span<const std::string> children) {
    const std::string t = trimmed_lower(content_type);
    if (t == "application/pkcs7-mime" || t == "application/x-pkcs7-mime") {
        if (smime_type && trimmed_lower(*smime_type) == "signed-data") {
            return Signature::signed_with(SignatureVerdict::SignedUnverified, SignatureKind::Smime);
        }
        return Signature::encrypted();
    }
    if (t == "multipart/encrypted") {
        return Signature::encrypted();
    }
    if (t == "multipart/signed") {
        auto any = [&](auto pred) {
            return std::ranges::any_of(
                children, [&](const std::string& c) { return pred(trimmed_lower(c)); });
        };
        if (any([](const std::string& c) {
                return c == "application/pkcs7-signature" || c == "application/x-pkcs7-signature";
            })) {
            return Signature::signed_with(SignatureVerdict::SignedUnverified, SignatureKind::Smime);
        }
        if (any([](const std::string& c) { return c == "application/pgp-signature"; })) {
            return Signature::signed_with(SignatureVerdict::SignedUnverified, SignatureKind::Pgp);
        }
    }
    return Signature::none();
}

std::optional<Address> first_address(std::string_view value) {
    // Only the first entry counts: the list is cut at its first comma outside quotes, as
    // `split_unquoted` would cut it, without copying the other entries of a long list.
    const std::string stripped = strip_comments(value);
    std::size_t end = 0;
    for (bool in_quotes = false; end < stripped.size(); ++end) {
        if (stripped[end] == '\\') {
            ++end;
        } else if (stripped[end] == '"') {
            in_quotes = !in_quotes;
        } else if (stripped[end] == ',' && !in_quotes) {
            break;
        }
    }
    const std::string_view entry =
        text::trim(std::string_view(stripped).substr(0, std::min(end, stripped.size())));
    Address a;
    if (const auto lt = entry.rfind('<'); lt != std::string_view::npos) {
        std::string_view rest = entry.substr(lt + 1);
        rest = rest.substr(0, rest.find('>'));
        a.email = std::string(text::trim(rest));
        const std::string_view name = text::trim(unquote_pair(text::trim(entry.substr(0, lt))));
        if (!name.empty()) {
            a.name = std::string(name);
        }
    } else {
        a.email = std::string(entry);
    }
    if (!store::is_valid_address(a)) {
        return std::nullopt;
    }
    return a;
}

std::string sanitize_file_name(std::string_view name, std::string_view fallback) {
    std::u32string chars = rules_util::u32(name);
    if (const auto sep = chars.find_last_of(U"/\\"); sep != std::u32string::npos) {
        chars.erase(0, sep + 1);
    }
    std::u32string cleaned;
    for (char32_t c : chars) {
        if (is_removed_from_file_name(c)) {
            continue;
        }
        cleaned.push_back(is_replaced_in_file_name(c) ? U'_' : c);
    }
    std::u32string_view s = rules_util::trim32(cleaned);
    while (!s.empty() && (s.back() == U'.' || s.back() == U' ')) {
        s.remove_suffix(1);
    }
    if (s.empty()) {
        return std::string(fallback);
    }
    std::u32string result(s);
    if (result.size() > max_file_name_chars) {
        const auto dot = result.rfind(U'.');
        const std::size_t k = dot == std::u32string::npos ? 0 : result.size() - dot - 1;
        if (dot != std::u32string::npos && k >= 1 && k <= max_extension_chars) {
            result = result.substr(0, max_file_name_chars - 1 - k) + U"." + result.substr(dot + 1);
        } else {
            result.resize(max_file_name_chars);
        }
    }
    if (is_reserved_device_name(result)) {
        result.insert(result.begin(), U'_');
    }
    cap_bytes(result);
    return rules_util::u8(result);
}

namespace {

std::string with_eml_extension(std::string base) {
    if (base.ends_with(".eml") || base.ends_with(".EML")) {
        base.resize(base.size() - 4);
    }
    return sanitize_file_name(base + ".eml", "message.eml");
}

} // namespace

std::string subject_eml_name(std::string_view subject) {
    std::u32string words;
    bool gap = false;
    for (char32_t c : rules_util::u32(subject)) {
        if (c == U'/' || c == U'\\') {
            c = U'_';
        }
        if (rules_util::ws(c)) {
            gap = !words.empty();
            continue;
        }
        if (gap) {
            words.push_back(U' ');
            gap = false;
        }
        words.push_back(c);
    }
    std::string base = sanitize_file_name(rules_util::u8(words), "");
    if (base.find_first_not_of('_') == std::string::npos) {
        return {};
    }
    return with_eml_extension(std::move(base));
}

std::string eml_file_name(std::string_view subject, std::string_view fallback_name) {
    std::string named = subject_eml_name(subject);
    if (!named.empty()) {
        return named;
    }
    return with_eml_extension(sanitize_file_name(fallback_name, "message"));
}

} // namespace ostrel_core::headers
