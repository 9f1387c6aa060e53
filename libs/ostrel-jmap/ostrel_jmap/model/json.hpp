#pragma once

// The model JSON: the JSON tree, the text forms, the field readers
// and the generic record codec entry points.
//
// The records are the core's records, which cannot carry members of this library, so each
// record's JSON form is a pair of free function templates here, specialised per record:
// `to_json_map(x)` / `from_json_map<X>(v)` (std::optional<X>) for JSON values, and
// `to_json_text(x)` / `from_json_text<X>(text)` for texts. A reader that can only tell a value
// from an invalid one returns nothing for invalid.
// Field readers with three outcomes return `Read<std::optional<T>>`: an error for invalid, an
// empty optional for "nothing/absent".

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_jmap/model/time.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_jmap::model {

// Insertion-ordered objects: writers insert in their fixed member order.
using Json = nlohmann::ordered_json;

using ostrel_core::SharedString;
using ostrel_core::store::Id;

// The "invalid" outcome of a field reader: the record being read is unreadable.
struct Invalid {
    bool operator==(const Invalid&) const = default;
};
template <class T> using Read = std::expected<T, Invalid>;

// The member `name` of `v`, or null when `v` is no object, lacks it, or it is JSON null.
const Json* member(const Json& v, std::string_view name);

// Compact text: no whitespace, members in insertion order, invalid UTF-8 replaced by U+FFFD.
// Cannot fail.
std::string dump_compact(const Json& v);

// One JSON value, or nothing on a syntax error, invalid UTF-8, nesting deeper than 128 arrays
// or objects (an integer past 64 bits reads as a floating-point number). Linear in the size of
// the text; no exceptions.
std::optional<Json> parse_text(std::string_view text);

// ---- generic record codecs ----

// Writer of a record or value, defined for each record type next to its declaration; other
// types do not compile. (Explicit template instances rather than overloads, so that the
// templates below find writers declared after them.)
template <class T> Json to_json_map(const T& value) = delete;

// Reader of a record or value: the record, or nothing. Defined like `to_json_map`.
template <class T> std::optional<T> from_json_map(const Json& v) = delete;

// Text to record (the cache rows): text that is not JSON, a JSON value that is no object,
// or a value the reader cannot read gives nothing. Nothing is logged.
template <class T> std::optional<T> from_json_text(std::string_view text) {
    auto v = parse_text(text);
    if (!v || !v->is_object()) {
        return std::nullopt;
    }
    return from_json_map<T>(*v);
}

// Record to text: the writer's object printed compactly. Cannot fail.
template <class T> std::string to_json_text(const T& record) {
    return dump_compact(to_json_map(record));
}

// ---- list fields of stored records ----

// A list member of a stored record: missing or null gives an empty list, an array gives its
// elements read by `element` (a callable from a value to std::optional<T>); anything else, or
// one unreadable element, makes the field unreadable (nothing).
template <class T, class F>
std::optional<std::vector<T>> read_list_field_with(const Json& object, std::string_view key,
                                                   F element) {
    std::vector<T> list;
    if (!object.is_object())
        return list;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return list;
    if (!found->is_array())
        return std::nullopt;
    list.reserve(found->size());
    for (const auto& value : *found) {
        std::optional<T> item = element(value);
        if (!item)
            return std::nullopt;
        list.push_back(std::move(*item));
    }
    return list;
}

// Lists of JSON strings, as owned and as shared strings.
std::optional<std::vector<std::string>> read_list_field(const Json& object, std::string_view key);
std::optional<std::vector<ostrel_core::SharedString>> read_id_list_field(const Json& object,
                                                                         std::string_view key);

// The `folder_ids` and `server_ids` rows: a JSON string gives its text; a syntax error or any
// other JSON type gives nothing.
std::optional<Id> parse_json_text(std::string_view text);

// The id as one JSON string literal.
std::string shared_string_to_json_text(const SharedString& id);

// ---- field readers ----
// Each takes a JSON value V (normally the object being read) and a member name; a member is
// missing when V is no object or has no such member, and JSON null counts as missing.

// Missing or null: nothing; a string: its text; any other type: nothing.
// (Also called read_id_field.)
std::optional<Id> read_shared_string(const Json& v, std::string_view name);

// Missing or null: no id; a string: the id; any other type: invalid. (Also called
// read_optional_id_field.)
Read<std::optional<Id>> read_optional_shared_string(const Json& v, std::string_view name);

// Missing or null: nothing; a string: an owned copy; any other type: nothing.
// (Also called read_text_field.)
std::optional<std::string> read_string_field(const Json& v, std::string_view name);

// Missing or null: no time; a string that parses: the instant; anything else: invalid.
// (Also called read_optional_timestamp_field.)
Read<std::optional<Instant>> read_optional_time(const Json& v, std::string_view name);

// A string that parses: the instant; everything else (also missing, null): nothing.
// (Also called read_timestamp_field.)
std::optional<Instant> read_time_lenient(const Json& v, std::string_view name);

// read_list_field and read_id_list_field (missing or null: empty list; an array of strings:
// the texts; anything else: nothing) come with the wire records' small readers.

// ---- field kinds ----
// Each returns nothing where the table says "fails".

// Required text.
std::optional<std::string> read_required_text(const Json& v, std::string_view name);
// Required text held as a shared id.
std::optional<Id> read_required_id(const Json& v, std::string_view name);
// Optional text: missing or null absent; a string; any other type fails.
Read<std::optional<std::string>> read_optional_text(const Json& v, std::string_view name);
// Flag: missing or null false; true or false; any other type fails.
std::optional<bool> read_flag(const Json& v, std::string_view name);
// Count: a JSON integer 0–4294967295.
std::optional<std::uint32_t> read_count(const Json& v, std::string_view name);
// Size: a JSON integer 0–18446744073709551615.
std::optional<std::uint64_t> read_size(const Json& v, std::string_view name);
// Timestamp: a string that parses; missing, null, other types and unparsable text fail.
std::optional<Instant> read_timestamp(const Json& v, std::string_view name);

// A value as an unsigned integer, when it is a JSON integer from 0 to `max`.
std::optional<std::uint64_t> as_unsigned(const Json& v, std::uint64_t max);

// Required record: missing or null fails; any other value goes to the record's reader (which
// reads a non-object like an object without keys).
template <class T> std::optional<T> read_required_record(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return std::nullopt;
    }
    return from_json_map<T>(*m);
}

// Optional record: missing or null absent; otherwise the record's reader must yield it.
template <class T>
Read<std::optional<T>> read_optional_record(const Json& v, std::string_view name) {
    const Json* m = member(v, name);
    if (!m) {
        return std::optional<T>();
    }
    std::optional<T> r = from_json_map<T>(*m);
    if (!r) {
        return std::unexpected(Invalid{});
    }
    return r;
}

// Writers of the field kinds.
Json id_to_json(const SharedString& id);
Json optional_id_to_json(const std::optional<Id>& id);
Json optional_text_to_json(const std::optional<std::string>& text);
Json timestamp_to_json(const Instant& t);
Json optional_timestamp_to_json(const std::optional<Instant>& t);
Json texts_to_json(std::span<const std::string> texts);
Json ids_to_json(std::span<const Id> ids);

template <class T> Json list_to_json(std::span<const T> items) {
    Json out = Json::array();
    for (const T& item : items) {
        out.push_back(to_json_map(item));
    }
    return out;
}

template <class T> Json optional_record_to_json(const std::optional<T>& record) {
    return record ? to_json_map(*record) : Json(nullptr);
}

} // namespace ostrel_jmap::model
