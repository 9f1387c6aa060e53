#pragma once

// SipHash, the keyed hash of short texts: unique identifiers and keyed lookups.

#include <cstdint>
#include <string_view>

namespace ostrel_core::siphash {

// SipHash-c-d of `message` under the key (k0, k1).
std::uint64_t hash(std::uint64_t k0, std::uint64_t k1, std::string_view message, int c_rounds,
                   int d_rounds);

} // namespace ostrel_core::siphash
