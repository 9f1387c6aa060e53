#pragma once

// Reading the texts of the contacts cache into JSON values, fast enough for a load of many
// cards. The result is what `ostrel_jmap::client::json::parse` gives for the same text, value
// for value and kind for kind, and a text that parse refuses is refused here too: texts are read
// by simdjson and built into the JSON library's values in one pass; a text simdjson refuses
// (integers past 64 bits, numbers out of range, broken texts) goes through that parse, which
// settles it.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace ostrel_jmap_contacts::stored_json {

using Json = nlohmann::ordered_json;

// Keeps its buffers between texts; one per thread.
class Reader {
public:
    Reader();
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The value, or none when the text is not JSON or nests deeper than the cache allows.
    std::optional<Json> parse(std::string_view text);

private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
};

} // namespace ostrel_jmap_contacts::stored_json
