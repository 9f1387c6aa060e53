#pragma once

// Random version-4 UUID texts.

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel_core {

// A fresh identifier "xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx" (lower-case hex). Unique, not
// secret: drawn from a keyed SipHash-1-3 whose two keys come once per thread from getrandom(2).
std::string new_uuid();

// The next value of the same per-thread source: unique and not predictable from earlier ones.
std::uint64_t random_u64();

namespace uuid_detail {
// The UUID text of two 64-bit values, with the version and variant bits set.
std::string format_uuid(std::uint64_t high, std::uint64_t low);
} // namespace uuid_detail

} // namespace ostrel_core
