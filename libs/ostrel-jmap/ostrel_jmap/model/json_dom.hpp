// Parsing a stored JSON text with simdjson (not part of the interface): the one parse behind
// `parse_text` and the readers that decode a text straight into its record.
//
// Stored texts come from a file that anyone with access to it may have written: the parse is
// linear, checks UTF-8 once, limits nesting to 128 arrays or objects, and reads an integer past
// 64 bits as a floating-point number, as the JSON library does.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>

namespace ostrel_jmap::model::dom {

inline constexpr std::size_t max_depth = 128;

// The root of `text` parsed by `parser`, or nothing when the text is not JSON or nests too
// deeply. The root lives until the parser's next parse; `rewritten` holds the text when integers
// past 64 bits had to be written as floats, and must live as long.
std::optional<simdjson::dom::element> parse(simdjson::dom::parser& parser, std::string_view text,
                                            std::string& rewritten);

// The JSON library's value of a parsed element, built in one pass: a key given twice keeps its
// first place and its last value, and an integer from 0 up is unsigned, as the JSON library
// reads them. False for an object of 2^24 members or more, which simdjson cannot count.
bool to_json(simdjson::dom::element from, nlohmann::ordered_json& to);

// This thread's parser for texts up to 1 MiB, whose buffers are kept between texts; a larger
// text gets `own`, so that no thread keeps a large buffer after it.
simdjson::dom::parser& parser_for(std::string_view text, simdjson::dom::parser& own);

// The last value of each of `names` among the members of `object` (a key given twice counts
// with its last value, as the JSON library keeps it), JSON null counting as missing. `found[i]`
// is the value of `names[i]`; members of other names are skipped.
template <std::size_t N>
void members(simdjson::dom::object object, const std::string_view (&names)[N],
             std::optional<simdjson::dom::element> (&found)[N]) {
    const auto is = [](std::string_view name, std::string_view key) {
        if (name.size() != key.size())
            return false;
        for (std::size_t k = 0; k < key.size(); ++k)
            if (name[k] != key[k])
                return false;
        return true;
    };
    // Our own writer puts the members in the order of `names`: the name after the last one
    // found is tried first, so that a stored row costs one comparison per member.
    std::size_t next = 0;
    for (const auto field : object) {
        const std::string_view key = field.key;
        std::size_t at = next;
        if (!is(names[at], key)) {
            at = N;
            for (std::size_t i = 0; i < N; ++i) {
                if (is(names[i], key)) {
                    at = i;
                    break;
                }
            }
            if (at == N)
                continue;
        }
        if (field.value.type() == simdjson::dom::element_type::NULL_VALUE)
            found[at].reset();
        else
            found[at] = field.value;
        next = at + 1 == N ? 0 : at + 1;
    }
}

} // namespace ostrel_jmap::model::dom
