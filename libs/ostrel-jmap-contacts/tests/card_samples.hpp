#pragma once

// The card fixtures of tests/data: the examples of RFC 9553 and cards with other vendors' and
// unknown members.

#include <fstream>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

namespace card_samples {

using Json = ostrel_jmap_contacts::mapping::Json;

inline Json load(const std::string& file) {
    std::ifstream in(std::string(OSTREL_TEST_DATA) + "/" + file);
    if (!in)
        throw std::runtime_error("missing fixture " + file);
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
}

// The named cards of rfc9553_cards.json.
inline const Json& cards() {
    static const Json all = load("rfc9553_cards.json");
    return all;
}

inline const Json& card(const std::string& name) {
    return cards().at(name);
}

} // namespace card_samples
