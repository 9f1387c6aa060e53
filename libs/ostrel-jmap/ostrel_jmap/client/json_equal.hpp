#pragma once
// JSON values compared by meaning: objects are equal when they hold the same members, whatever
// their order; arrays compare element by element; numbers by value. A server that sends the
// members of an object in another order has not changed it.
#include "ostrel_jmap/client/json.hpp"

namespace ostrel_jmap::client::json_equal {

// How numbers compare: by value (1 equals 1.0), or only within one kind: a non-negative
// integer, a negative integer, a floating-point number (1 differs from 1.0; the contacts cache
// keeps a server's card as it was written).
enum class Numbers { ByValue, SameKind };

bool equal(const json::Value& a, const json::Value& b, Numbers numbers = Numbers::ByValue);

} // namespace ostrel_jmap::client::json_equal
