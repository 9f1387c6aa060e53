#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostrel_core/uuid.hpp>
#include <sys/random.h>
#include <thread>

namespace ostrel_core {
namespace uuid_detail {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

struct State {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
};

} // namespace

std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::string_view message, int c_rounds,
                      int d_rounds) {
    State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
    auto compress = [&](std::uint64_t m) {
        s.v3 ^= m;
        for (int i = 0; i < c_rounds; ++i) {
            s.round();
        }
        s.v0 ^= m;
    };
    const std::size_t full = message.size() / 8 * 8;
    for (std::size_t i = 0; i < full; i += 8) {
        std::uint64_t m = 0;
        for (int k = 7; k >= 0; --k) {
            m = (m << 8) | static_cast<unsigned char>(message[i + static_cast<std::size_t>(k)]);
        }
        compress(m);
    }
    std::uint64_t last = static_cast<std::uint64_t>(message.size() & 0xFF) << 56;
    for (std::size_t k = 0; k < message.size() - full; ++k) {
        last |= static_cast<std::uint64_t>(static_cast<unsigned char>(message[full + k]))
                << (8 * k);
    }
    compress(last);
    s.v2 ^= 0xFF;
    for (int i = 0; i < d_rounds; ++i) {
        s.round();
    }
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::string format_uuid(std::uint64_t high, std::uint64_t low) {
    high = (high & ~std::uint64_t{0xF000}) | 0x4000;
    low = (low & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    auto hex = [&](std::uint64_t v, int from_nibble, int count) {
        for (int n = from_nibble; n < from_nibble + count; ++n) {
            out.push_back(digits[(v >> (60 - 4 * n)) & 0xF]);
        }
    };
    hex(high, 0, 8);
    out.push_back('-');
    hex(high, 8, 4);
    out.push_back('-');
    hex(high, 12, 4);
    out.push_back('-');
    hex(low, 0, 4);
    out.push_back('-');
    hex(low, 4, 12);
    return out;
}

} // namespace uuid_detail

namespace {

struct Keys {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

Keys draw_keys() {
    std::uint64_t buf[2] = {0, 0};
    auto* p = reinterpret_cast<unsigned char*>(buf);
    std::size_t got = 0;
    while (got < sizeof buf) {
        const ssize_t n = getrandom(p + got, sizeof buf - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (got < sizeof buf) {
        // Without the random source the identifiers must still differ between threads and runs.
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        const auto tid = std::hash<std::thread::id>{}(std::this_thread::get_id());
        buf[0] ^= static_cast<std::uint64_t>(now) * 0x9E3779B97F4A7C15ULL;
        buf[1] ^= static_cast<std::uint64_t>(tid) ^ reinterpret_cast<std::uintptr_t>(&got);
    }
    return {buf[0], buf[1]};
}

std::uint64_t next_value() {
    thread_local Keys keys = draw_keys();
    const std::uint64_t v = uuid_detail::siphash(keys.k0, keys.k1, {}, 1, 3);
    ++keys.k0;
    return v;
}

} // namespace

std::string new_uuid() {
    const std::uint64_t high = next_value();
    const std::uint64_t low = next_value();
    return uuid_detail::format_uuid(high, low);
}

} // namespace ostrel_core
