#include "ostrel_jmap/client/json_equal.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using ostrel_jmap::client::json::Value;
using ostrel_jmap::client::json_equal::equal;

Value parse(const char* text) {
    return Value::parse(text);
}

struct Case {
    const char* a;
    const char* b;
    bool same;
};

TEST(JsonEqual, ObjectsIgnoreMemberOrderAtEveryDepth) {
    const Case cases[] = {
        {R"({"a":1,"b":2})", R"({"b":2,"a":1})", true},
        {R"({"x":{"a":[1,{"p":true,"q":null}],"b":"t"}})",
         R"({"x":{"b":"t","a":[1,{"q":null,"p":true}]}})", true},
        {R"({"a":1})", R"({"a":1,"b":2})", false},
        {R"({"a":1,"b":2})", R"({"a":1,"c":2})", false},
        {R"({"a":{"b":1}})", R"({"a":{"b":2}})", false},
        {R"([1,2])", R"([2,1])", false},
        {R"({"a":1})", R"([["a",1]])", false},
        {R"({"n":1})", R"({"n":1.0})", true},
        {R"({"n":-1})", R"({"n":1})", false},
        {R"({"s":"1"})", R"({"s":1})", false},
        {R"(null)", R"({})", false},
        {R"({})", R"({})", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(equal(parse(c.a), parse(c.b)), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(equal(parse(c.b), parse(c.a)), c.same) << c.b << " vs " << c.a;
    }
}

TEST(JsonEqual, LargeObjectsInReverseOrderAreEqual) {
    Value a = Value::object();
    Value b = Value::object();
    for (int i = 0; i < 50; ++i)
        a["k" + std::to_string(i)] = i;
    for (int i = 49; i >= 0; --i)
        b["k" + std::to_string(i)] = i;
    EXPECT_TRUE(equal(a, b));
    b["k7"] = 8;
    EXPECT_FALSE(equal(a, b));
}

TEST(JsonEqual, NumbersOfOneKindOnlyWhenAskedFor) {
    using ostrel_jmap::client::json_equal::Numbers;
    const Case cases[] = {
        {"1", "1", true},
        {"1", "1.0", false},
        {"1.0", "1.00", true},
        {"0", "-0", true}, // the integer zero, whatever sign was written
        {"-1", "-1", true},
        {"-1", "1", false},
        {"18446744073709551615", "-1", false},
        {"1e2", "100", false},
        {"true", "1", false},
        {R"({"x":{"a":[{"p":1,"q":2}],"b":null}})", R"({"x":{"b":null,"a":[{"q":2,"p":1}]}})",
         true},
        {R"({"x":{"a":[{"p":1,"q":2}]}})", R"({"x":{"a":[{"q":2,"p":1.0}]}})", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(equal(parse(c.a), parse(c.b), Numbers::SameKind), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(equal(parse(c.b), parse(c.a), Numbers::SameKind), c.same) << c.b << " vs " << c.a;
    }
    // A non-negative integer set from a signed value is the parsed unsigned one.
    EXPECT_TRUE(equal(Value(std::int64_t{5}), parse("5"), Numbers::SameKind));
    EXPECT_TRUE(equal(Value(std::int64_t{-5}), parse("-5"), Numbers::SameKind));
    EXPECT_FALSE(equal(Value(5.0), parse("5"), Numbers::SameKind));
}

} // namespace
