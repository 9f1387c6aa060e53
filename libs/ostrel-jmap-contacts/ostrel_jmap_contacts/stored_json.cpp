#include <algorithm>
#include <bit>
#include <ostrel_jmap/client/json.hpp>
#include <ostrel_jmap_contacts/stored_json.hpp>
#include <simdjson.h>
#include <string>
#include <unordered_map>

namespace ostrel_jmap_contacts::stored_json {
namespace {

namespace client_json = ostrel_jmap::client::json;

// Buffers are kept for texts up to this size; a larger text gets a parser of its own.
constexpr std::size_t KEPT_CAPACITY = std::size_t{1} << 16;
constexpr std::size_t MIN_CAPACITY = 4096;
// Up to this many members a repeated key is looked for among the members read so far.
constexpr std::size_t SCANNED_MEMBERS = 8;

std::size_t member_at(const std::vector<std::pair<const std::string, Json>>& members,
                      const std::unordered_map<std::string_view, std::size_t>& index,
                      std::string_view key) {
    if (members.size() <= SCANNED_MEMBERS) {
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i].first == key)
                return i;
        return members.size();
    }
    const auto it = index.find(key);
    return it == index.end() ? members.size() : it->second;
}

// Builds the JSON library's value in one pass. False for an element this code does not know,
// which the caller then reads the other way.
bool convert(simdjson::dom::element from, Json& to) {
    using simdjson::dom::element_type;
    switch (from.type()) {
    case element_type::OBJECT: {
        const simdjson::dom::object object = from.get_object().value_unsafe();
        // simdjson's count stops at 2^24 - 1; below it the members never move, so that the
        // index may view their keys.
        if (object.size() >= 0xFFFFFF)
            return false;
        to = Json::object();
        auto& members = static_cast<Json::object_t::Container&>(to.get_ref<Json::object_t&>());
        members.reserve(object.size());
        // A key given twice keeps its first place and its last value, as the cache's parse
        // does; the keys of a large object are found through an index.
        std::unordered_map<std::string_view, std::size_t> index;
        for (const auto field : object) {
            const std::string_view key = field.key;
            const std::size_t at = member_at(members, index, key);
            Json value;
            if (!convert(field.value, value))
                return false;
            if (at < members.size()) {
                members[at].second = std::move(value);
                continue;
            }
            members.emplace_back(std::string(key), std::move(value));
            if (members.size() == SCANNED_MEMBERS + 1)
                for (std::size_t i = 0; i < members.size(); ++i)
                    index.emplace(members[i].first, i);
            else if (members.size() > SCANNED_MEMBERS + 1)
                index.emplace(members.back().first, members.size() - 1);
        }
        return true;
    }
    case element_type::ARRAY: {
        // A copy: the result of get_array does not outlive the loop's head.
        const simdjson::dom::array array = from.get_array().value_unsafe();
        to = Json::array();
        auto& elements = to.get_ref<Json::array_t&>();
        elements.reserve(array.size());
        for (const auto element : array) {
            elements.emplace_back();
            if (!convert(element, elements.back()))
                return false;
        }
        return true;
    }
    case element_type::STRING:
        to = std::string(from.get_string().value_unsafe());
        return true;
    case element_type::INT64: {
        // The cache's parse reads every integer from 0 up (-0 too) as unsigned.
        const std::int64_t n = from.get_int64().value_unsafe();
        if (n >= 0)
            to = static_cast<std::uint64_t>(n);
        else
            to = n;
        return true;
    }
    case element_type::UINT64:
        to = from.get_uint64().value_unsafe();
        return true;
    case element_type::DOUBLE:
        to = from.get_double().value_unsafe();
        return true;
    case element_type::BOOL:
        to = from.get_bool().value_unsafe();
        return true;
    case element_type::NULL_VALUE:
        to = nullptr;
        return true;
    }
    return false;
}

} // namespace

struct Reader::Parser {
    simdjson::dom::parser kept;
};

Reader::Reader() : parser_(std::make_unique<Parser>()) {}

Reader::~Reader() = default;

namespace {

// simdjson's reading of the text, nesting limited as in the cache's parse (a text past it is
// refused there as well).
std::optional<Json> read_with(simdjson::dom::parser& dom, std::string_view text,
                              std::size_t capacity) {
    if ((dom.capacity() < text.size() || dom.max_depth() != client_json::max_depth) &&
        dom.allocate(capacity, client_json::max_depth) != simdjson::SUCCESS)
        return std::nullopt;
    simdjson::dom::element root;
    if (dom.parse(text.data(), text.size(), true).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    Json value;
    if (!convert(root, value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Json> Reader::parse(std::string_view text) {
    if (text.size() <= KEPT_CAPACITY) {
        // The kept buffers grow by doubling: texts a little longer each would otherwise cost an
        // allocation each.
        const auto capacity =
            std::max(std::bit_ceil(std::max(text.size(), MIN_CAPACITY)), parser_->kept.capacity());
        if (auto value = read_with(parser_->kept, text, capacity))
            return value;
    } else {
        simdjson::dom::parser own;
        if (auto value = read_with(own, text, text.size()))
            return value;
    }
    // What simdjson refuses (integers past 64 bits, numbers out of range, broken texts) is
    // settled by the cache's own parse.
    auto value = client_json::parse(text);
    if (!value)
        return std::nullopt;
    return std::move(*value);
}

} // namespace ostrel_jmap_contacts::stored_json
