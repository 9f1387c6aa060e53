#pragma once

// Timestamps of the model JSON: RFC 3339 text in UTC.

#include <optional>
#include <ostrel_core/store.hpp>
#include <string>
#include <string_view>

namespace ostrel_jmap::model {

using ostrel_core::store::Instant;

// "2024-06-19T15:22:45Z"; a fraction only when the nanoseconds are not zero, trailing zeros
// dropped. Years outside 0000–9999 are written with a sign ("+10000-…", "-0001-…") so that every
// instant reads back; RFC 3339 has no form for them. Cannot fail.
std::string format_timestamp(const Instant& t);

// RFC 3339 date-time: "T", "t" or a space between date and time, an optional fraction (digits
// beyond the ninth are dropped), "Z", "z" or a numeric offset, which is applied. Also reads the
// signed years that `format_timestamp` writes. A leap second (:60) reads as the next second.
std::optional<Instant> parse_timestamp(std::string_view text);

} // namespace ostrel_jmap::model
