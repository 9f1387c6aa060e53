#include <ostrel_core/siphash.hpp>

namespace ostrel_core::siphash {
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

std::uint64_t hash(std::uint64_t k0, std::uint64_t k1, std::string_view message, int c_rounds,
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

} // namespace ostrel_core::siphash
