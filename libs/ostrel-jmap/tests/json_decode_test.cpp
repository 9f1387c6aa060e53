/*
 * Checks the JSON reader and the record decoding built on it, down to the wording and position of
 * each expected error. Two small record types are described by layouts, and texts pass through
 * from_text or, once parsed, through from_value into them; parse is also tested alone. The layouts
 * are specializations of a template in the enclosing namespace, so they stand between two unnamed
 * namespaces and before the first decoding that uses them. The last test mutates whole answers and
 * compares the reader with nlohmann's, so a deliberate difference in what is accepted has to be
 * excluded there.
 */
#include "decode_matchers.hpp"
#include "test_files.hpp"

#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostrel_jmap/client/email.hpp>
#include <ostrel_jmap/client/email_body.hpp>
#include <ostrel_jmap/client/json.hpp>
#include <ostrel_jmap/client/mailbox.hpp>
#include <ostrel_jmap/client/responses.hpp>
#include <ostrel_jmap/client/session.hpp>
#include <random>
#include <string>
#include <vector>

namespace ostrel_jmap::client::json {

namespace {

using test::FailsWithMessage;
using test::HasValue;
// Has no required field, unlike Probe, so {} and [] both decode to an empty one. The comparison
// lets tests check whole records at once.
struct Inner {
    std::string tag;
    bool operator==(const Inner&) const = default;
};

// One field of every kind.
struct Probe {
    std::string id;
    std::string name;
    std::optional<std::string> note;
    bool flag = false;
    // The two integer widths have separate upper bounds, 18446744073709551615 here and 4294967295
    // for the next one, both tested below.
    std::uint64_t big = 0;
    std::uint32_t small = 0;
    std::vector<std::string> tags;
    std::map<std::string, bool> marks;
    std::optional<Inner> inner;
    // Takes any JSON value whole. Null is its default, so an absent member and an explicit null
    // look the same here.
    Value extra;
    bool operator==(const Probe&) const = default;
};

} // namespace

template <> struct Record<Inner> {
    static const RecordLayout<Inner>& layout() {
        // Built on the first call and kept for the rest of the program, so the returned reference
        // stays valid.
        static const RecordLayout<Inner> layout{"Inner", {field("tag", &Inner::tag)}};
        return layout;
    }
};

template <> struct Record<Probe> {
    static const RecordLayout<Probe>& layout() {
        // The order of the entries is the order of elements in the positional form, and their
        // number appears in the message "with 10 elements". Adding or moving a field changes both.
        // The one required entry is id; the others fall back to the member's default.
        static const RecordLayout<Probe> layout{"Probe",
                                                {
                                                    required("id", &Probe::id),
                                                    field("name", &Probe::name),
                                                    field("note", &Probe::note),
                                                    field("flag", &Probe::flag),
                                                    field("big", &Probe::big),
                                                    field("small", &Probe::small),
                                                    field("tags", &Probe::tags),
                                                    field("marks", &Probe::marks),
                                                    field("inner", &Probe::inner),
                                                    field("extra", &Probe::extra),
                                                }};
        return layout;
    }
};

namespace {

json::Decoded<Probe> decode(std::string_view text) {
    return from_text<Probe>(text);
}

// The counterpart for values already parsed. There is no text behind them, so the expected
// messages end without a line and column.
json::Decoded<Probe> decode_value(const Value& value) {
    return from_value<Probe>(value);
}

TEST(JsonDecode, MissingKeysTakeDefaultsAndUnknownMembersAreSkipped) {
    // The unknown members hold every kind of JSON value, nested ones included, because skipping
    // has to find the end of each. The id stands between them, so reading must resume properly
    // after a skipped object.
    auto probe = from_text<Probe>(R"({"other": {"deep": [1, {"x": null}]}, "id": "m1",
        "more": [[], {}, "s", 1.5, -3, true, null]})");
    ASSERT_TRUE(probe) << probe.error().message;
    Probe expected;
    expected.id = "m1";
    EXPECT_EQ(*probe, expected);
    EXPECT_FALSE(probe->note.has_value());
    EXPECT_TRUE(probe->extra.is_null());
}

TEST(JsonDecode, NullIsAcceptedOnlyByOptionalFields) {
    auto probe = from_text<Probe>(R"({"id": "m1", "note": null, "inner": null})");
    ASSERT_TRUE(probe);
    EXPECT_FALSE(probe->note);
    EXPECT_FALSE(probe->inner);
    // Column 22 is where the null begins: the text before it, up to the space after the colon, is
    // 21 characters long. For marks, a letter longer, it is 23.
    EXPECT_THAT(decode(R"({"id": "m1", "name": null})"),
                FailsWithMessage("invalid type: null, expected a string at line 1 column 22"));
    EXPECT_THAT(decode(R"({"id": "m1", "flag": null})"),
                FailsWithMessage("invalid type: null, expected a boolean at line 1 column 22"));
    EXPECT_THAT(decode(R"({"id": "m1", "tags": null})"),
                FailsWithMessage("invalid type: null, expected a sequence at line 1 column 22"));
    EXPECT_THAT(decode(R"({"id": "m1", "marks": null})"),
                FailsWithMessage("invalid type: null, expected a map at line 1 column 23"));

    // Absent differs from empty.
    auto empty = from_text<Probe>(R"({"id": "", "note": "", "inner": {}})");
    // An empty string or an empty object still fills the optional; null and a missing key leave it
    // empty.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->note, std::optional<std::string>(""));
    EXPECT_EQ(empty->inner, std::optional<Inner>(Inner{}));
}

TEST(JsonDecode, UnsignedIntegers) {
    // The outcome is either the marker "decoded" or the start of the expected message, to which
    // the loop adds the position.
    struct Case {
        const char* field;
        const char* number;
        const char* outcome;
    };
    // The way a number is written decides its kind: 7.0 and 7e0 are floating point and refused
    // although their value is whole. 18446744073709551616 is one more than 64 bits hold, so it is
    // read as floating point and fails by type. 4294967296 is still an integer and fails for the
    // 32-bit field by value.
    const Case cases[] = {
        {"big", "7", "decoded"},
        {"big", "18446744073709551615", "decoded"},
        {"big", "-7", "invalid value: integer `-7`, expected u64"},
        {"big", "7.0", "invalid type: floating point `7.0`, expected u64"},
        {"big", "7e0", "invalid type: floating point `7.0`, expected u64"},
        {"big", "1e3", "invalid type: floating point `1000.0`, expected u64"},
        {"big", "1.5", "invalid type: floating point `1.5`, expected u64"},
        {"big", "18446744073709551616",
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {"big", "\"7\"", "invalid type: string \"7\", expected u64"},
        {"small", "7", "decoded"},
        {"small", "4294967295", "decoded"},
        {"small", "4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"small", "-7", "invalid value: integer `-7`, expected u32"},
        {"small", "7.0", "invalid type: floating point `7.0`, expected u32"},
        {"small", "true", "invalid type: boolean `true`, expected u32"},
    };
    for (const auto& c : cases) {
        // The column of the error is the first character of the number. For big the prefix
        // {"id":"x","big": has 16 characters, which gives column 17.
        const std::string prefix = std::string(R"({"id":"x",")") + c.field + "\":";
        const std::string text = prefix + c.number + "}";
        if (std::string_view(c.outcome) == "decoded")
            EXPECT_THAT(decode(text), HasValue()) << text;
        else
            EXPECT_THAT(decode(text),
                        FailsWithMessage(std::string(c.outcome) + " at line 1 column " +
                                         std::to_string(prefix.size() + 1)))
                << text;
    }
    EXPECT_EQ(from_text<Probe>(R"({"id":"x","big":7,"small":4294967295})")->big, 7u);
    EXPECT_EQ(from_text<Probe>(R"({"id":"x","small":4294967295})")->small, 4294967295u);

    // A parsed value built in code holds 7 as a signed integer: still accepted.
    EXPECT_EQ(from_value<Probe>(Value{{"id", "x"}, {"big", 7}})->big, 7u);
    // Values that did not come from text obey the same rules on sign, range and kind.
    EXPECT_THAT(decode_value(Value{{"id", "x"}, {"big", -7}}),
                FailsWithMessage("invalid value: integer `-7`, expected u64"));
    EXPECT_THAT(decode_value(Value{{"id", "x"}, {"small", 4294967296ull}}),
                FailsWithMessage("invalid value: integer `4294967296`, expected u32"));
    EXPECT_THAT(decode_value(Value{{"id", "x"}, {"big", 7.0}}),
                FailsWithMessage("invalid type: floating point `7.0`, expected u64"));
}

TEST(JsonDecode, MapsIterateInKeyByteOrderAndKeepTheLastOfARepeatedKey) {
    auto probe = from_text<Probe>(
        R"({"id":"x","marks":{"b":true,"a":false,"ab":true,"a":true,"\u00e9":false,"Z":true}})");
    ASSERT_TRUE(probe) << probe.error().message;
    std::vector<std::string> keys;
    for (const auto& [key, mark] : probe->marks)
        keys.push_back(key);
    // Strings compare by unsigned bytes: Z is 5A, a is 61, and é begins with C3, so it comes last.
    // A prefix such as a sorts before ab.
    EXPECT_EQ(keys, (std::vector<std::string>{"Z", "a", "ab", "b", "\u00e9"}));
    // The text gives a first as false and later as true. A map lets the later one win, whereas a
    // record refuses a repeated key.
    EXPECT_TRUE(probe->marks.at("a"));
}

TEST(JsonDecode, RepeatedRecordKeyFailsTheText) {
    // The position is that of the second key, column 11, not of its value. In the nested case
    // below the repeat fails although both values are equal.
    EXPECT_THAT(decode(R"({"id":"x","id":"y"})"),
                FailsWithMessage("duplicate field `id` at line 1 column 11"));
    EXPECT_THAT(decode(R"({"id":"x","inner":{"tag":"a","tag":"a"}})"),
                FailsWithMessage("duplicate field `tag` at line 1 column 30"));
    // Unknown keys may repeat.
    EXPECT_TRUE(from_text<Probe>(R"({"id":"x","u":1,"u":2})"));
}

TEST(JsonDecode, MissingRequiredFieldNamesTheKey) {
    // A field is known to be missing once the object ends, so the error points at the closing
    // brace, character 12.
    EXPECT_THAT(decode(R"({"name":"n"})"),
                FailsWithMessage("missing field `id` at line 1 column 12"));
    EXPECT_THAT(decode_value(Value::object()), FailsWithMessage("missing field `id`"));
}

TEST(JsonDecode, FirstFailingMemberEndsTheRecord) {
    // Members are decoded in the order of the text: the 1 for flag fails at column 18, and the -1
    // for big, wrong as well, goes unreported.
    EXPECT_THAT(
        decode(R"({"id":"x","flag":1,"big":-1})"),
        FailsWithMessage("invalid type: integer `1`, expected a boolean at line 1 column 18"));
    EXPECT_THAT(
        decode(R"({"id":"x","tags":["a",2]})"),
        FailsWithMessage("invalid type: integer `2`, expected a string at line 1 column 23"));
    EXPECT_THAT(
        decode(R"({"id":"x","inner":"s"})"),
        FailsWithMessage("invalid type: string \"s\", expected struct Inner at line 1 column 19"));
    // An array is a legal form of a record, so the complaint is about its first element, which
    // should be the string id, and not about the array.
    EXPECT_THAT(
        decode("[1]"),
        FailsWithMessage("invalid type: integer `1`, expected a string at line 1 column 2"));
    EXPECT_THAT(decode_value(Value(nullptr)),
                FailsWithMessage("invalid type: null, expected struct Probe"));
    EXPECT_THAT(decode("\"a\\\"b\""),
                FailsWithMessage(
                    "invalid type: string \"a\\\"b\", expected struct Probe at line 1 column 1"));
}

TEST(JsonDecode, PositionalForm) {
    // Elements fill the fields in layout order. A shorter array leaves the remaining ones at their
    // defaults, provided that the required id is there.
    auto short_form = from_text<Probe>(R"(["x", "n"])");
    ASSERT_TRUE(short_form);
    EXPECT_EQ(short_form->name, "n");
    EXPECT_FALSE(short_form->note);

    auto full = from_text<Probe>(R"(["x","n","t",true,1,2,["a"],{"k":true},{"tag":"g"},[null]])");
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ(full->inner, std::optional<Inner>(Inner{"g"}));
    EXPECT_EQ(full->extra, Value::parse("[null]"));

    // Fails because id is required; the empty array for Inner at the end of this test succeeds.
    EXPECT_THAT(
        decode("[]"),
        FailsWithMessage("invalid length 0, expected struct Probe with 10 elements at line 1 "
                         "column 2"));
    // Column 40 is the 5, the eleventh element for ten fields.
    EXPECT_THAT(decode("[\"x\",\"\",null,false,0,0,[],{},null,null,5]"),
                FailsWithMessage(
                    "invalid length 11, expected fewer elements in array at line 1 column 40"));
    EXPECT_THAT(decode_value(Value::array()),
                FailsWithMessage("invalid length 0, expected struct Probe with 10 elements"));
    EXPECT_EQ(from_text<Inner>("[]"), Inner{});
}

TEST(JsonDecode, WhiteSpaceAroundTheDocumentOnly) {
    EXPECT_TRUE(from_text<Probe>(" \t\r\n{\"id\":\"x\"}\n   "));
    EXPECT_THAT(decode("{\"id\":\"x\"} x"),
                FailsWithMessage("trailing characters at line 1 column 12"));
    EXPECT_THAT(decode("{\"id\":\"x\"}\n\n  {}"),
                FailsWithMessage("trailing characters at line 3 column 3"));
}

TEST(JsonDecode, NestingLimit) {
    auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    // The error below falls on the first bracket over the limit, at column 128, so 127 levels are
    // accepted.
    EXPECT_TRUE(parse(nested(max_depth)));
    EXPECT_EQ(parse(nested(max_depth + 1)).error().message,
              "recursion limit exceeded at line 1 column 128");

    // Counted from the root, through values a record keeps whole.
    auto record = [](std::size_t inner_depth) {
        return R"({"id":"x","extra":)" + std::string(inner_depth, '[') +
               std::string(inner_depth, ']') + "}";
    };
    // The record's own braces are the first level, which leaves max_depth - 1 for the arrays
    // inside. One more fails at column 145: 18 characters up to the colon after extra, then the
    // 127th bracket.
    EXPECT_TRUE(from_text<Probe>(record(max_depth - 1)));
    EXPECT_THAT(decode(record(max_depth)),
                FailsWithMessage("recursion limit exceeded at line 1 column 145"));
    // Mixed objects and arrays count alike.
    std::string mixed;
    for (std::size_t i = 0; i < 64; ++i)
        mixed += "{\"a\":[";
    for (std::size_t i = 0; i < 64; ++i)
        mixed += "]}";
    // 64 repetitions of two levels make 128, one too many. The last opening bracket is character
    // 64 * 6 = 384.
    EXPECT_EQ(parse(mixed).error().message, "recursion limit exceeded at line 1 column 384");
}

TEST(JsonDecode, SyntaxErrorsCarryTheirPosition) {
    struct Case {
        const char* text;
        const char* message;
    };
    // At the end of input the column is that of the last character read, hence 0 for an empty text
    // or right after a line feed. A number out of range is reported at its first character, a bad
    // escape at the character that spoiled it. The bytes ED A0 80 would encode a surrogate, which
    // UTF-8 forbids.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n", "EOF while parsing a value at line 2 column 0"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"\"ab", "EOF while parsing a string at line 1 column 3"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                     "column 3"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"[nulx]", "expected ident at line 1 column 5"},
        {"x", "expected value at line 1 column 1"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"[1e400]", "number out of range at line 1 column 2"},
        {"{\n  \"a\": [\n    1,\n    }", "expected value at line 4 column 5"},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error().message, c.message) << c.text;
    }
    // A well-formed text with a wrong type gets its position in the same way, counted over lines.
    EXPECT_THAT(decode("{\n  \"id\": null\n}"),
                FailsWithMessage("invalid type: null, expected a string at line 2 column 9"));
}

TEST(JsonDecode, ParsedValuesKeepKindsOrderAndTheLastOfARepeatedKey) {
    auto value = parse(R"({"b": 1, "a": [-7, 7.0, 18446744073709551616, 1e-400],
        "b": "\ud83d\ude00\u00e9\/", "n": null, "t": true})");
    ASSERT_TRUE(value) << value.error().message;
    // The repeated b keeps its first place but takes the last value. 18446744073709551616 has
    // become a double, and 1e-400, too small for one, becomes 0.0 without an error, unlike the too
    // large 1e400.
    EXPECT_EQ(value->dump(),
              R"({"b":"😀é/","a":[-7,7.0,1.8446744073709552e+19,0.0],"n":null,"t":true})");
    EXPECT_TRUE((*value)["a"][0].is_number_integer());
    EXPECT_TRUE((*value)["a"][1].is_number_float());
    EXPECT_TRUE(parse("7")->is_number_unsigned());
    // The sign of -0 is dropped and the result counts as unsigned.
    EXPECT_TRUE(parse("-0")->is_number_unsigned());
}

// Mutated server answers: the reader never crashes or hangs, accepts exactly the texts the
// library accepts (below the nesting limit) and builds the same values.
TEST(JsonDecode, MutatedTextsAgreeWithTheLibrary) {
    const std::vector<std::string> seeds = {
        ostrel_jmap::testing::read_test_file("rfc/session.json"),
        ostrel_jmap::testing::read_test_file("rfc/email_get.json"),
        ostrel_jmap::testing::read_test_file("cyrus/email_get.json"),
        R"({"a":[-0,1.5e-3,18446744073709551616,"\ud83d\ude00\u00e9\n",true,null],"a":{}})",
    };
    // Mostly characters with a meaning in JSON, plus a control character, the two bytes of é,
    // which are valid just as a pair, and FF, which does not occur in UTF-8.
    const std::string alphabet = "{}[]\",:-+.eE0123456789 \t\n\\/untrfalsnul\x01\xc3\xa9\xff";
    // The fixed seed makes a failure repeat with the same standard library; the distribution used
    // below may give other numbers in another one.
    std::mt19937 random(20261218);
    // Gives an index from 0 to n - 1. n must not be 0, since n - 1 would wrap around; the edit
    // loop therefore stops as soon as the text is empty.
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int round = 0; round < 4000; ++round) {
        std::string text = seeds[pick(seeds.size())];
        const std::size_t edits = 1 + pick(4);
        for (std::size_t e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = pick(text.size());
            switch (pick(5)) {
            case 0:
                text[at] = alphabet[pick(alphabet.size())];
                break;
            case 1:
                text.insert(at, 1, alphabet[pick(alphabet.size())]);
                break;
            case 2:
                text.erase(at, 1 + pick(8));
                // erase stops at the end of the text, so a count reaching past it does no harm.
                break;
            case 3:
                // Copies up to 40 bytes of the text to another place, which can repeat keys or
                // deepen the nesting.
                text.insert(at, text.substr(pick(text.size()), 1 + pick(40)));
                break;
            default:
                // Cuts the text off at a random place, possibly to nothing.
                text.resize(at);
            }
        }
        const auto ours = parse(text);
        const bool theirs = nlohmann::ordered_json::accept(text);
        // The nesting limit belongs to this reader and not to the library, so a text refused for
        // it says nothing about agreement.
        if (!ours && ours.error().message.starts_with("recursion limit exceeded"))
            continue;
        ASSERT_EQ(ours.has_value(), theirs) << text << "\n" << (ours ? "" : ours.error().message);
        if (ours) {
            // ordered_json compares members in order, so the position kept for a repeated key has
            // to match too.
            ASSERT_EQ(*ours, nlohmann::ordered_json::parse(text)) << text;
        } else {
            // Any other failure has to carry a position.
            ASSERT_NE(ours.error().message.find(" at line "), std::string::npos);
        }
        // The records over the same text fail cleanly or decode.
        (void)from_text<Session>(text);
        // Each response is decoded as every type, whatever method it names, so mismatched
        // arguments are tried as well.
        if (auto envelope = from_text<RawResponse>(text))
            for (const auto& response : envelope->method_responses) {
                (void)from_value<GetResponse<EmailBody>>(response.arguments);
                (void)from_value<GetResponse<Email>>(response.arguments);
                (void)from_value<GetResponse<Mailbox>>(response.arguments);
                (void)from_value<SetResponse>(response.arguments);
            }
    }
}

} // namespace
} // namespace ostrel_jmap::client::json
