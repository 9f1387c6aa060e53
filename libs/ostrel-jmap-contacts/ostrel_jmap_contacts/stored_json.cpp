#include <algorithm>
#include <bit>
#include <ostrel_jmap/client/json.hpp>
#include <ostrel_jmap/model/json_dom.hpp>
#include <ostrel_jmap_contacts/stored_json.hpp>
#include <simdjson.h>
#include <string>

namespace ostrel_jmap_contacts::stored_json {
namespace {

namespace client_json = ostrel_jmap::client::json;

// Buffers are kept for texts up to this size; a larger text gets a parser of its own.
constexpr std::size_t KEPT_CAPACITY = std::size_t{1} << 16;
constexpr std::size_t MIN_CAPACITY = 4096;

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
    if (!ostrel_jmap::model::dom::to_json(root, value))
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
