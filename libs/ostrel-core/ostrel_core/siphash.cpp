/*
 * Folds a message into four 64-bit words of state, one little-endian word at a time, then xors
 * those words into the result, so the hash does not depend on the machine's byte order. The public
 * function only picks how the round counts are passed; one shared template does the work. Nothing
 * is kept between calls.
 */
#include <bit>
#include <cstring>
#include <ostrel_core/siphash.hpp>

namespace ostrel_core::siphash {
namespace {

struct State {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
};

// Eight bytes as a little-endian word, in one load.
std::uint64_t word(const char* p) {
    std::uint64_t m;
    // Copied rather than read through a cast pointer, since the text may start at any alignment.
    std::memcpy(&m, p, sizeof m);
    if constexpr (std::endian::native == std::endian::big) {
        m = __builtin_bswap64(m);
    }
    return m;
}

// The rounds as constants where they are known, so that the compiler unrolls them: the
// engine's tables hash every id with 1-3.
template <class C, class D>
std::uint64_t run(std::uint64_t k0, std::uint64_t k1, std::string_view message, C c_rounds,
                  D d_rounds) {
    State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
    auto compress = [&](std::uint64_t m) {
        s.v3 ^= m;
        for (int i = 0; i < c_rounds; ++i) {
            s.round();
        }
        s.v0 ^= m;
    };
    const char* p = message.data();
    const std::size_t full = message.size() / 8 * 8;
    for (std::size_t i = 0; i < full; i += 8) {
        compress(word(p + i));
    }
    // The length modulo 256 takes the top byte. At most seven bytes are left over, so they cannot
    // overlap it: 11 bytes give one full word, then three bytes under a top byte of 11.
    std::uint64_t last = static_cast<std::uint64_t>(message.size() & 0xFF) << 56;
    const std::size_t rest = message.size() - full;
    if (rest > 0) {
        char tail[8] = {};
        std::memcpy(tail, p + full, rest);
        last |= word(tail);
    }
    compress(last);
    s.v2 ^= 0xFF;
    for (int i = 0; i < d_rounds; ++i) {
        s.round();
    }
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

template <int N> struct Fixed {
    constexpr operator int() const { return N; }
};

} // namespace

std::uint64_t hash(std::uint64_t k0, std::uint64_t k1, std::string_view message, int c_rounds,
                   int d_rounds) {
    // The fixed counts change the speed, not the result: the general call below gives the same
    // hash.
    if (c_rounds == 1 && d_rounds == 3) {
        return run(k0, k1, message, Fixed<1>{}, Fixed<3>{});
    }
    if (c_rounds == 2 && d_rounds == 4) {
        return run(k0, k1, message, Fixed<2>{}, Fixed<4>{});
    }
    return run(k0, k1, message, c_rounds, d_rounds);
}

} // namespace ostrel_core::siphash
