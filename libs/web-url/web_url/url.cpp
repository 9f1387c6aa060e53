/*
 * Parses absolute URLs into a Url, writes one back as text and lets single parts be changed. parse
 * cleans the input and runs a state machine over its bytes, with a buffer that collects the
 * current part until a delimiter hands it on. Hosts go through parse_host, while credentials,
 * path, query and fragment are percent-encoded as they are stored, so href only has to join the
 * parts. The setters check first and return false with the Url unchanged when a change is not
 * allowed.
 */
#include <ostrel_core/text.hpp>
#include <web_url/percent.hpp>
#include <web_url/url.hpp>

namespace web_url {
namespace {

// Lies outside the range of a byte, so the end of input can pass through the same comparisons as a
// character.
constexpr int eof = -1;

bool is_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
char lower(int c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
}

// Exactly two characters, such as "C:" or "C|". The path state rewrites the second form to the
// first when it stores the segment.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
           (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}
// The escaped spellings count as dots too, because the path keeps "%2e" undecoded and would
// otherwise store it as an ordinary segment.
bool is_single_dot(std::string_view s) {
    return s == "." || ostrel_core::text::ascii_iequals(s, "%2e");
}
bool is_double_dot(std::string_view s) {
    return s == ".." || ostrel_core::text::ascii_iequals(s, ".%2e") ||
           ostrel_core::text::ascii_iequals(s, "%2e.") ||
           ostrel_core::text::ascii_iequals(s, "%2e%2e");
}

void shorten_path(Url& url) {
    if (url.scheme == "file" && url.path.size() == 1 &&
        is_normalized_windows_drive_letter(url.path[0])) {
        return;
    }
    if (!url.path.empty()) {
        url.path.pop_back();
    }
}

// Each state handles the byte at the pointer. Many of them step the pointer back when they switch,
// so that the next state sees the same byte again.
enum class State {
    SchemeStart,
    Scheme,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    PathOrAuthority,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// The input as a string of scalar values in UTF-8: malformed bytes become U+FFFD, leading and
// trailing C0 controls and spaces go, and so does every tab and newline.
std::string clean_input(std::string_view raw) {
    std::size_t begin = 0;
    std::size_t end = raw.size();
    // Trimming works on the raw bytes before any decoding, and begin < end keeps input made only
    // of spaces from running past its end.
    while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) {
        --end;
    }
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end;) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            // next_char moves i past the sequence it reads, so this branch has no increment of its
            // own.
            ostrel_core::text::append_utf8(out, ostrel_core::text::next_char(raw, i));
        }
    }
    return out;
}

} // namespace

// Compares exactly, so the scheme must already be in lower case; parse and set_scheme both lower
// it first.
bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

// "file" has no default port and neither do unknown schemes. An empty optional equals no port
// number, so comparing the result with a port is enough and an explicit port then stays.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

bool Url::is_special() const {
    return is_special_scheme(scheme);
}

std::expected<Url, ParseError> parse(std::string_view raw) {
    const std::string input = clean_input(raw);
    Url url;
    State state = State::SchemeStart;
    // Holds the raw bytes of the current part in most states, but text that is already
    // percent-encoded in the path state.
    std::string buffer;
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;
    const std::size_t n = input.size();

    // The pointer steps back ("decrease pointer by 1") as the states reconsume, so it is signed.
    for (std::ptrdiff_t p = 0;; ++p) {
        // A state that sees the end and steps back leaves p at n - 1, so the loop goes on and the
        // next state sees the end as well. The loop stops once a state leaves p at n or beyond.
        const bool at_end = static_cast<std::size_t>(p) >= n;
        const int c = at_end ? eof : static_cast<unsigned char>(input[static_cast<std::size_t>(p)]);
        const std::string_view remaining =
            at_end ? std::string_view()
                   : std::string_view(input).substr(static_cast<std::size_t>(p) + 1);
        switch (state) {
        case State::SchemeStart:
            if (is_alpha(c)) {
                buffer += lower(c);
                state = State::Scheme;
            } else {
                return std::unexpected(ParseError::MissingScheme);
            }
            break;

        case State::Scheme:
            if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                buffer += lower(c);
            } else if (c == ':') {
                url.scheme = std::move(buffer);
                buffer.clear();
                if (url.scheme == "file") {
                    state = State::File;
                } else if (url.is_special()) {
                    state = State::SpecialAuthoritySlashes;
                } else if (remaining.starts_with('/')) {
                    state = State::PathOrAuthority;
                    ++p;
                } else {
                    // An opaque path is a single string, kept as the only element of path.
                    // OpaquePath appends to path[0], so the element has to exist before that state
                    // starts.
                    url.has_opaque_path = true;
                    url.path.assign(1, std::string());
                    state = State::OpaquePath;
                }
            } else {
                // Without a base URL there is nothing to resolve a schemeless text against.
                return std::unexpected(ParseError::MissingScheme);
            }
            break;

        case State::SpecialAuthoritySlashes:
            if (c == '/' && remaining.starts_with('/')) {
                ++p;
            } else {
                --p;
            }
            state = State::SpecialAuthorityIgnoreSlashes;
            break;

        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --p;
            }
            break;

        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --p;
            }
            break;

        case State::Authority:
            if (c == '@') {
                // Only the last '@' ends the credentials, so an earlier one belongs to them. In
                // "a@b@c" the first round stores "a" and the second turns "b" into "%40b", giving
                // the user name "a%40b" and the host "c".
                if (at_sign_seen) {
                    buffer.insert(0, "%40");
                }
                at_sign_seen = true;
                for (std::size_t i = 0; i < buffer.size(); ++i) {
                    // The first ':' separates user name and password and is dropped. Later ones
                    // are part of the password and become "%3A".
                    if (buffer[i] == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    append_percent_encoded(password_token_seen ? url.password : url.username,
                                           std::string_view(buffer).substr(i, 1),
                                           EncodeSet::Userinfo);
                }
                buffer.clear();
            } else if (c == eof || c == '/' || c == '?' || c == '#' ||
                       (url.is_special() && c == '\\')) {
                if (at_sign_seen && buffer.empty()) {
                    return std::unexpected(ParseError::MissingHost);
                }
                // What was collected since the last '@' is the host and port, not credentials. p
                // goes back by its length plus one, and the loop's ++p lands on its first byte.
                // This needs buffer to hold exactly one byte for each input byte read.
                p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::Host;
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::Host:
            // Inside brackets a colon belongs to an IPv6 address; outside them it starts the port.
            if (c == ':' && !inside_brackets) {
                if (buffer.empty()) {
                    return std::unexpected(ParseError::MissingHost);
                }
                auto host = parse_host(buffer, url.is_special());
                if (!host) {
                    return std::unexpected(host.error());
                }
                url.host = std::move(*host);
                buffer.clear();
                state = State::Port;
            } else if (c == eof || c == '/' || c == '?' || c == '#' ||
                       (url.is_special() && c == '\\')) {
                --p;
                if (url.is_special() && buffer.empty()) {
                    return std::unexpected(ParseError::MissingHost);
                }
                auto host = parse_host(buffer, url.is_special());
                if (!host) {
                    return std::unexpected(host.error());
                }
                url.host = std::move(*host);
                buffer.clear();
                state = State::PathStart;
            } else {
                if (c == '[') {
                    inside_brackets = true;
                } else if (c == ']') {
                    inside_brackets = false;
                }
                buffer += static_cast<char>(c);
            }
            break;

        case State::Port:
            if (is_digit(c)) {
                buffer += static_cast<char>(c);
            } else if (c == eof || c == '/' || c == '?' || c == '#' ||
                       (url.is_special() && c == '\\')) {
                if (!buffer.empty()) {
                    std::uint32_t port = 0;
                    for (char d : buffer) {
                        port = port * 10 + static_cast<std::uint32_t>(d - '0');
                        // Testing after each digit keeps the value from overflowing however many
                        // digits follow. Leading zeros do no harm: "0080" is 80.
                        if (port > 65535) {
                            return std::unexpected(ParseError::InvalidPort);
                        }
                    }
                    if (default_port(url.scheme) == port) {
                        url.port.reset();
                    } else {
                        url.port = static_cast<std::uint16_t>(port);
                    }
                    buffer.clear();
                }
                state = State::PathStart;
                --p;
            } else {
                return std::unexpected(ParseError::InvalidPort);
            }
            break;

        case State::File:
            // Set even when no slashes follow, so href writes "//" for every file URL: "file:x"
            // comes out with the path "/x" behind it.
            url.host = Host{};
            if (c == '/' || c == '\\') {
                state = State::FileSlash;
            } else {
                state = State::Path;
                --p;
            }
            break;

        case State::FileSlash:
            if (c == '/' || c == '\\') {
                state = State::FileHost;
            } else {
                state = State::Path;
                --p;
            }
            break;

        case State::FileHost:
            if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --p;
                if (is_windows_drive_letter(buffer)) {
                    // The drive letter is the first path segment; the buffer goes on into the path.
                    state = State::Path;
                } else if (buffer.empty()) {
                    url.host = Host{};
                    state = State::PathStart;
                } else {
                    auto host = parse_host(buffer, true);
                    if (!host) {
                        return std::unexpected(host.error());
                    }
                    // The test follows parse_host, which has lowered the name, so "LOCALHOST" is
                    // dropped as well.
                    if (host->kind == HostKind::Domain && host->name == "localhost") {
                        *host = Host{};
                    }
                    url.host = std::move(*host);
                    buffer.clear();
                    state = State::PathStart;
                }
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::PathStart:
            if (url.is_special()) {
                state = State::Path;
                if (c != '/' && c != '\\') {
                    --p;
                }
            } else if (c == '?') {
                url.query.emplace();
                state = State::Query;
            } else if (c == '#') {
                url.fragment.emplace();
                state = State::Fragment;
            } else if (c != eof) {
                state = State::Path;
                if (c != '/') {
                    --p;
                }
            }
            break;

        case State::Path:
            if (c == eof || c == '/' || (url.is_special() && c == '\\') || c == '?' || c == '#') {
                const bool slash = c == '/' || (url.is_special() && c == '\\');
                if (is_double_dot(buffer)) {
                    shorten_path(url);
                    // A dot segment at the very end leaves an empty segment, which keeps the
                    // closing slash: "/a/b/.." becomes "/a/".
                    if (!slash) {
                        url.path.emplace_back();
                    }
                } else if (is_single_dot(buffer) && !slash) {
                    url.path.emplace_back();
                } else if (!is_single_dot(buffer)) {
                    // Only the first segment of a file path can be a drive letter; "C|" is stored
                    // as "C:" so that shorten_path recognizes it.
                    if (url.scheme == "file" && url.path.empty() &&
                        is_windows_drive_letter(buffer)) {
                        buffer[1] = ':';
                    }
                    url.path.push_back(buffer);
                }
                buffer.clear();
                if (c == '?') {
                    url.query.emplace();
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment.emplace();
                    state = State::Fragment;
                }
            } else {
                const char ch = static_cast<char>(c);
                // Encoding single bytes is enough, since each byte of a multi-byte character is
                // escaped by itself.
                append_percent_encoded(buffer, std::string_view(&ch, 1), EncodeSet::Path);
            }
            break;

        case State::OpaquePath:
            if (c == '?') {
                url.query.emplace();
                state = State::Query;
            } else if (c == '#') {
                url.fragment.emplace();
                state = State::Fragment;
            } else if (c != eof) {
                const char ch = static_cast<char>(c);
                append_percent_encoded(url.path[0], std::string_view(&ch, 1), EncodeSet::C0Control);
            }
            break;

        case State::Query:
            if (c == eof || c == '#') {
                // The query is encoded in one go at its end. Special schemes also escape the
                // apostrophe.
                append_percent_encoded(*url.query, buffer,
                                       url.is_special() ? EncodeSet::SpecialQuery
                                                        : EncodeSet::Query);
                buffer.clear();
                if (c == '#') {
                    url.fragment.emplace();
                    state = State::Fragment;
                }
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::Fragment:
            if (c != eof) {
                const char ch = static_cast<char>(c);
                append_percent_encoded(*url.fragment, std::string_view(&ch, 1),
                                       EncodeSet::Fragment);
            }
            break;
        }
        // Tested after the switch, so the state that is current at the end still gets to handle
        // eof and store its buffer.
        if (p >= static_cast<std::ptrdiff_t>(n)) {
            break;
        }
    }
    return url;
}

// An opaque path is returned as it is, without a leading slash. Otherwise each segment gets one in
// front, so an empty list gives "" and one empty segment gives "/".
std::string Url::path_text() const {
    if (has_opaque_path) {
        return path.empty() ? std::string() : path[0];
    }
    std::string out;
    for (const auto& segment : path) {
        out += '/';
        out += segment;
    }
    return out;
}

// Gives an empty string when there is no host; the port appears only if it is set, which parse
// never does for a default port.
std::string Url::host_and_port() const {
    if (!host) {
        return {};
    }
    std::string out = host->serialize();
    if (port) {
        out += ':';
        out += std::to_string(*port);
    }
    return out;
}

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        // A password without a user name is written as ":secret@", while two empty strings drop
        // the '@' altogether.
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) {
                out += ':';
                out += password;
            }
            out += '@';
        }
        out += host_and_port();
    }
    // Without a host, a path that starts with an empty segment would print as "//" and be read
    // back as an authority. "foo:/.//bar" has the segments "" and "bar", and the "/." keeps them a
    // path.
    if (!host && !has_opaque_path && path.size() > 1 && path[0].empty()) {
        out += "/.";
    }
    out += path_text();
    if (query) {
        out += '?';
        out += *query;
    }
    if (fragment) {
        out += '#';
        out += *fragment;
    }
    return out;
}

// Expects the scheme without its colon, since ':' is refused like any other foreign character. All
// checks come before the assignment.
bool Url::set_scheme(std::string_view value) {
    if (value.empty() || !is_alpha(static_cast<unsigned char>(value[0]))) {
        return false;
    }
    std::string lowered;
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
            return false;
        }
        lowered += lower(c);
    }
    // A special scheme can only be replaced by another special one, and a non-special one
    // likewise, because host and path were parsed by the rules of that group.
    if (is_special() != is_special_scheme(lowered)) {
        return false;
    }
    // Credentials and a port have no place in a file URL.
    if ((!username.empty() || !password.empty() || port) && lowered == "file") {
        return false;
    }
    // The other special schemes need a host, which a file URL with an empty one cannot supply.
    if (scheme == "file" && host && host->kind == HostKind::Empty) {
        return false;
    }
    scheme = std::move(lowered);
    // Must follow the assignment: going from https with port 80 to http makes the port the
    // default, and it is dropped.
    if (port && default_port(scheme) == *port) {
        port.reset();
    }
    return true;
}

namespace {
// Without a real host there is nothing for "user:password@" to stand in front of.
bool cannot_have_credentials(const Url& url) {
    return !url.host || url.host->kind == HostKind::Empty || url.scheme == "file";
}
} // namespace

// The value is encoded but '%' is kept, so existing escapes survive. An empty value clears the
// name.
bool Url::set_username(std::string_view value) {
    if (cannot_have_credentials(*this)) {
        return false;
    }
    username = percent_encode(value, EncodeSet::Userinfo);
    return true;
}

// Since ':' is in the Userinfo set, it cannot be mistaken for the separator that href writes.
bool Url::set_password(std::string_view value) {
    if (cannot_have_credentials(*this)) {
        return false;
    }
    password = percent_encode(value, EncodeSet::Userinfo);
    return true;
}

} // namespace web_url
