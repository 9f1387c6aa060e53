// URL text helpers of the transport: origin, redirect target, encodings.
#include <algorithm>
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

std::string
fill_template(std::string_view url_template,
              std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::size_t longest = 0;
    for (const auto& [name, value] : values)
        longest = std::max(longest, name.size());
    std::string out;
    out.reserve(url_template.size());
    std::size_t at = 0;
    while (at < url_template.size()) {
        const std::size_t open = url_template.find('{', at);
        if (open == std::string_view::npos) {
            out.append(url_template.substr(at));
            break;
        }
        out.append(url_template.substr(at, open - at));
        // Only as far as the longest name, so a run of "{" without "}" stays linear.
        const std::string_view ahead = url_template.substr(open + 1, longest + 1);
        const std::size_t close = ahead.find('}');
        const std::pair<std::string_view, std::string_view>* found = nullptr;
        if (close != std::string_view::npos)
            for (const auto& entry : values)
                if (entry.first == ahead.substr(0, close))
                    found = &entry;
        if (found != nullptr) {
            out.append(found->second);
            at = open + close + 2;
        } else {
            out.push_back('{');
            at = open + 1;
        }
    }
    return out;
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
