#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostrel_core/siphash.hpp>
#include <ostrel_core/uuid.hpp>
#include <sys/random.h>
#include <thread>

namespace ostrel_core {
namespace uuid_detail {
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
    const std::uint64_t v = siphash::hash(keys.k0, keys.k1, {}, 1, 3);
    ++keys.k0;
    return v;
}

} // namespace

std::uint64_t random_u64() {
    return next_value();
}

std::string new_uuid() {
    const std::uint64_t high = next_value();
    const std::uint64_t low = next_value();
    return uuid_detail::format_uuid(high, low);
}

} // namespace ostrel_core
