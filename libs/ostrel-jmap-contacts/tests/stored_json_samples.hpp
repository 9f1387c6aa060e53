#pragma once

// Texts of the contacts cache for comparing the cache's reader with the parse it stands in for:
// the fixture cards, cards as the state writes them, and texts at every edge of the grammar that
// one parser might read differently from the other (numbers, escapes, UTF-8, nesting, repeated
// keys, broken texts).

#include "card_samples.hpp"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <string>
#include <vector>

namespace stored_json_samples {

using Json = ostrel_jmap_contacts::mapping::Json;

inline std::string kind(const Json& v) {
    if (v.is_number_unsigned())
        return "unsigned";
    if (v.is_number_integer())
        return "signed";
    if (v.is_number_float())
        return "float";
    return v.type_name();
}

// Equal kinds all the way down: unsigned and signed integers apart, floats bit for bit, members
// in the same order.
inline testing::AssertionResult identical(const Json& a, const Json& b,
                                          const std::string& at = "") {
    if (a.type() != b.type())
        return testing::AssertionFailure() << at << ": " << kind(a) << " against " << kind(b);
    if (a.is_object()) {
        if (a.size() != b.size())
            return testing::AssertionFailure()
                   << at << ": " << a.size() << " members against " << b.size();
        auto x = a.begin();
        auto y = b.begin();
        for (; x != a.end(); ++x, ++y) {
            if (x.key() != y.key())
                return testing::AssertionFailure()
                       << at << ": key " << x.key() << " against " << y.key();
            if (auto same = identical(*x, *y, at + "/" + x.key()); !same)
                return same;
        }
        return testing::AssertionSuccess();
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return testing::AssertionFailure()
                   << at << ": " << a.size() << " elements against " << b.size();
        for (std::size_t i = 0; i < a.size(); ++i)
            if (auto same = identical(a[i], b[i], at + "/" + std::to_string(i)); !same)
                return same;
        return testing::AssertionSuccess();
    }
    if (a.is_number_float()) {
        if (std::bit_cast<std::uint64_t>(a.get<double>()) !=
            std::bit_cast<std::uint64_t>(b.get<double>()))
            return testing::AssertionFailure() << at << ": " << a.dump() << " against " << b.dump();
        return testing::AssertionSuccess();
    }
    if (a != b)
        return testing::AssertionFailure() << at << ": " << a.dump() << " against " << b.dump();
    return testing::AssertionSuccess();
}

inline std::string nested(std::size_t depth, const std::string& open, const std::string& close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += open;
    text += "1";
    for (std::size_t i = 0; i < depth; ++i)
        text += close;
    return text;
}

// An object of `count` members "k0"… whose keys in `again` come a second time at the end.
inline std::string with_repeated_keys(std::size_t count, const std::vector<std::size_t>& again) {
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    for (const auto i : again)
        text += "\"k" + std::to_string(i) + "\":\"again\",";
    text.back() = '}';
    return text;
}

inline std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& [name, card] : card_samples::cards().items()) {
        out.push_back(card.dump());
        out.push_back(card.dump(2));
    }
    namespace fields = ostrel_jmap_contacts::fields;
    fields::Contact c;
    c.given = "Jörg";
    c.family = "Öztürk-Groß";
    c.company = "Beispiel GmbH";
    c.emails = {{"jörg@beispiel.de", fields::EmailKind::Work}};
    c.phones = {{"+49 (030) 1234-56", fields::PhoneKind::Mobile}};
    c.note = "Zeile 1\nZeile 2\t\"zitiert\" \\ 😀";
    out.push_back(ostrel_jmap_contacts::mapping::new_contact_card(c, "b", "urn:1").dump());
    out.push_back(
        ostrel_jmap_contacts::mapping::new_group_card("Team", {"urn:1", "urn:2"}, "b", "urn:g")
            .dump());
    const std::vector<std::string> edges = {
        // numbers
        "0", "-0", "-0.0", "0.0", "1.5e3", "1E+2", "-1e-2", "18446744073709551615",
        "18446744073709551616", "9223372036854775807", "-9223372036854775808",
        "-9223372036854775809", "123456789012345678901234567890", "1e-400", "-1e-400", "1e400",
        "-1e400", "4.9e-324", "2.4e-324", "1.7976931348623157e308", "1.7976931348623159e308",
        "0.1000000000000000055511151231257827", "01", "1.", ".5", "+1", "-", "1e", "1e+", "NaN",
        "Infinity", "[1,-0,2.50,-7]",
        // strings and escapes
        R"("")", R"("\"\\\/\b\f\n\r\t")", R"("\u0000\u001f\u00e9\u20AC")", R"("\uD83D\uDE00")",
        R"("\ud83d\ude00")", R"("\uD800")", R"("\uDC00")", R"("\uD800\u0041")", R"("\uD800\uD800")",
        R"("\uD800x")", R"("\uD7FF\uE000")", R"("\u12")", R"("\uGGGG")", R"("\x")", R"("\\uD800")",
        "\"tab\there\"", "\"nl\nhere\"", "\"\x01\"", "\"\x7f\"",
        "\"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\"", "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"",
        "\"\xe2\x82\"", "\"\xf4\x90\x80\x80\"", "\"unterminated",
        // literals, roots and structure
        "true", "false", "null", "nul", "truex", "[true,false,null]", "{}", "[]", " \n\t\r{} \r\n",
        "", " ", "{", "[1,]", R"({"a":1,})", R"({"a" 1})", R"({a:1})", "[1 2]", "1 2", "[] []",
        "{}}", "{} x", "\xef\xbb\xbf{}", std::string("{}\0", 3), std::string("[\"a\0b\"]", 7),
        R"({"a":{"b":[{"c":null}]},"":"empty key"})",
        // repeated keys: among the first members, and past the first eight
        R"({"a":1,"b":2,"a":3})", R"({"a":1,"a":{"x":1},"a":[2]})", with_repeated_keys(8, {7}),
        with_repeated_keys(9, {0, 8}), with_repeated_keys(30, {2, 29, 15, 2}),
        // nesting at the limit and one past it
        nested(127, "[", "]"), nested(128, "[", "]"), nested(126, "{\"a\":", "}"),
        nested(127, "{\"a\":", "}"), nested(128, "{\"a\":", "}")};
    out.insert(out.end(), edges.begin(), edges.end());
    // A text larger than the reader keeps buffers for, between smaller ones.
    Json many = Json::array();
    for (std::size_t i = 0; i < 3000; ++i)
        many.push_back(
            ostrel_jmap_contacts::mapping::new_contact_card(c, "b", "urn:" + std::to_string(i)));
    out.push_back(many.dump());
    out.push_back(R"({"after":"the large text"})");
    return out;
}

} // namespace stored_json_samples
