#pragma once
// JSON values compared by meaning: objects are equal when they hold the same members, whatever
// their order; arrays compare element by element; numbers by value. A server that sends the
// members of an object in another order has not changed it.
#include "ostrel_jmap/client/json.hpp"

namespace ostrel_jmap::client::json_equal {

bool equal(const json::Value& a, const json::Value& b);

} // namespace ostrel_jmap::client::json_equal
