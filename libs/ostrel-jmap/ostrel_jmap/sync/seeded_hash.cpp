#include <cerrno>
#include <ostrel_core/siphash.hpp>
#include <ostrel_jmap/sync/seeded_hash.hpp>
#include <sys/random.h>

namespace ostrel_jmap::sync {

SeededHash::SeededHash() {
    std::uint64_t keys[2] = {0, 0};
    auto* out = reinterpret_cast<unsigned char*>(keys);
    std::size_t got = 0;
    while (got < sizeof keys) {
        const ssize_t n = getrandom(out + got, sizeof keys - got, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break; // no random source: a fixed key still hashes correctly
        }
        got += static_cast<std::size_t>(n);
    }
    k0_ = keys[0];
    k1_ = keys[1];
}

std::size_t SeededHash::operator()(std::string_view text) const {
    return static_cast<std::size_t>(ostrel_core::siphash::hash(k0_, k1_, text, 1, 3));
}

std::size_t SeededHash::operator()(
    const std::pair<ostrel_core::SharedString, std::string>& key) const {
    const std::uint64_t a = ostrel_core::siphash::hash(k0_, k1_, key.first.view(), 1, 3);
    const std::uint64_t b = ostrel_core::siphash::hash(k1_, k0_, key.second, 1, 3);
    return static_cast<std::size_t>(a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2)));
}

} // namespace ostrel_jmap::sync
