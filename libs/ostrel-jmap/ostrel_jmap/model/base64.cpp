#include <array>
#include <cstdint>
#include <ostrel_jmap/model/base64.hpp>

namespace ostrel_jmap::model {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_values() {
    std::array<std::int8_t, 256> v{};
    for (auto& x : v) {
        x = -1;
    }
    for (int i = 0; i < 64; ++i) {
        v[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    v[static_cast<unsigned char>('-')] = 62;
    v[static_cast<unsigned char>('_')] = 63;
    return v;
}

constexpr auto values = make_values();

bool skipped(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string base64_encode(std::span<const std::byte> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const auto n = (std::to_integer<std::uint32_t>(bytes[i]) << 16) |
                       (std::to_integer<std::uint32_t>(bytes[i + 1]) << 8) |
                       std::to_integer<std::uint32_t>(bytes[i + 2]);
        out.push_back(alphabet[n >> 18 & 63]);
        out.push_back(alphabet[n >> 12 & 63]);
        out.push_back(alphabet[n >> 6 & 63]);
        out.push_back(alphabet[n & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const auto n = std::to_integer<std::uint32_t>(bytes[i]) << 16;
        out.push_back(alphabet[n >> 18 & 63]);
        out.push_back(alphabet[n >> 12 & 63]);
        out.append("==");
    } else if (rest == 2) {
        const auto n = (std::to_integer<std::uint32_t>(bytes[i]) << 16) |
                       (std::to_integer<std::uint32_t>(bytes[i + 1]) << 8);
        out.push_back(alphabet[n >> 18 & 63]);
        out.push_back(alphabet[n >> 12 & 63]);
        out.push_back(alphabet[n >> 6 & 63]);
        out.push_back('=');
    }
    return out;
}

std::optional<std::vector<std::byte>> base64_decode(std::string_view text) {
    std::vector<std::byte> out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int count = 0; // data characters in the current group of four
    bool padding = false;
    for (const char c : text) {
        if (skipped(c)) {
            continue;
        }
        if (c == '=') {
            padding = true;
            continue;
        }
        const std::int8_t v = values[static_cast<unsigned char>(c)];
        if (v < 0 || padding) {
            return std::nullopt;
        }
        acc = acc << 6 | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<std::byte>(acc >> 16 & 0xFF));
            out.push_back(static_cast<std::byte>(acc >> 8 & 0xFF));
            out.push_back(static_cast<std::byte>(acc & 0xFF));
            acc = 0;
            count = 0;
        }
    }
    if (count == 1) {
        return std::nullopt;
    }
    if (count == 2) {
        out.push_back(static_cast<std::byte>(acc >> 4 & 0xFF));
    } else if (count == 3) {
        out.push_back(static_cast<std::byte>(acc >> 10 & 0xFF));
        out.push_back(static_cast<std::byte>(acc >> 2 & 0xFF));
    }
    return out;
}

} // namespace ostrel_jmap::model
