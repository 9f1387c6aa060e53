#include "ostrel_jmap/client/json_equal.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_jmap::client::json_equal {

namespace {

using Member = std::pair<std::string_view, const json::Value*>;

std::vector<Member> sorted_members(const json::Value& object) {
    std::vector<Member> members;
    members.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it)
        members.emplace_back(it.key(), &it.value());
    std::sort(members.begin(), members.end(),
              [](const Member& x, const Member& y) { return x.first < y.first; });
    return members;
}

bool objects_equal(const json::Value& a, const json::Value& b, Numbers numbers) {
    if (a.size() != b.size())
        return false;
    // Small objects are matched directly; larger ones by their sorted keys, so that the cost
    // stays n log n for objects with many members.
    if (a.size() <= 8) {
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !equal(it.value(), *other, numbers))
                return false;
        }
        return true;
    }
    const auto left = sorted_members(a);
    const auto right = sorted_members(b);
    for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i].first != right[i].first || !equal(*left[i].second, *right[i].second, numbers))
            return false;
    return true;
}

// A value built in code may hold a non-negative number as signed: the kind goes by the sign.
enum class NumberKind { NonNegative, Negative, Floating };

NumberKind number_kind(const json::Value& v) {
    if (v.is_number_float())
        return NumberKind::Floating;
    if (v.is_number_unsigned())
        return NumberKind::NonNegative;
    return v.get<std::int64_t>() < 0 ? NumberKind::Negative : NumberKind::NonNegative;
}

} // namespace

bool equal(const json::Value& a, const json::Value& b, Numbers numbers) {
    if (a.is_object() || b.is_object())
        return a.is_object() && b.is_object() && objects_equal(a, b, numbers);
    if (a.is_array() || b.is_array()) {
        if (!a.is_array() || !b.is_array() || a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!equal(a[i], b[i], numbers))
                return false;
        return true;
    }
    if (numbers == Numbers::SameKind && a.is_number() && b.is_number() &&
        number_kind(a) != number_kind(b))
        return false;
    // Scalars: the library compares numbers of different kinds by value.
    return a == b;
}

} // namespace ostrel_jmap::client::json_equal
