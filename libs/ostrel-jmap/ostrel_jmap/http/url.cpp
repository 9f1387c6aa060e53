// URL text helpers of the transport: origin, redirect target, encodings.
#include <ostrel_jmap/http.hpp>

namespace ostrel_jmap::http {

std::optional<std::string> origin(std::string_view url) {
    const auto sep = url.find("://");
    if (sep == std::string_view::npos) {
        return std::nullopt;
    }
    const auto start = sep + 3;
    auto end = url.find_first_of("/?#", start);
    if (end == std::string_view::npos) {
        end = url.size();
    }
    if (end == start) {
        return std::nullopt;
    }
    return std::string(url.substr(0, end));
}

std::optional<std::string> redirect_target(std::string_view current, std::string_view location) {
    const auto here = origin(current);
    if (!here) {
        return std::nullopt;
    }
    if (location.starts_with('/') && (location == "/" || !location.starts_with("//"))) {
        return *here + std::string(location);
    }
    const auto there = origin(location);
    if (there && *there == *here) {
        return std::string(location);
    }
    return std::nullopt;
}

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

void percent_encode(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0f]);
        }
    }
}

std::string percent_encoded(std::string_view text) {
    std::string out;
    percent_encode(text, out);
    return out;
}

namespace {

template <class Pairs> std::string form_encode_impl(const Pairs& pairs) {
    std::string out;
    bool first = true;
    for (const auto& [name, value] : pairs) {
        if (!first) {
            out.push_back('&');
        }
        first = false;
        percent_encode(name, out);
        out.push_back('=');
        percent_encode(value, out);
    }
    return out;
}

} // namespace

std::string
form_encode(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
    return form_encode_impl(pairs);
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    return form_encode_impl(pairs);
}

} // namespace ostrel_jmap::http
