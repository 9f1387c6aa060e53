/*
 * Checks how the arguments of JMAP method responses turn from parsed JSON into typed structs, and
 * the exact message when they do not. JSON text is first parsed to a Value and then converted by
 * from_value, so the failures expected here come from the conversion and not from JSON syntax. The
 * get, changes, query and set responses differ in which members are required, which take a default
 * and whether null counts as absent. Structs can also be given as arrays, whose elements are then
 * matched by position.
 */
#include "decode_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_jmap/client/responses.hpp>

namespace ostrel_jmap::client {
namespace {

using json::from_value;
using json::Value;
using test::FailsWithMessage;
using test::HasValue;

// The text has to be valid JSON, since a syntax error would arise in parse, before there is a
// Decoded to hold it.
template <class R> json::Decoded<R> decode(const char* arguments) {
    return from_value<R>(Value::parse(arguments));
}

TEST(MethodResponses, GetResponseOfParsedValues) {
    // With Value as the element type the entries stay raw, so null and "t" pass as list items
    // beside the object. accountId is not among the decoded members and is skipped.
    auto get = from_value<GetResponse<Value>>(Value::parse(
        R"({"accountId":"A1","state":"s1","list":[{"id":"e1","x":[1]},null,"t"],"notFound":["e9"]})"));
    ASSERT_TRUE(get) << get.error().message;
    EXPECT_EQ(get->state, "s1");
    ASSERT_EQ(get->list.size(), 3u);
    EXPECT_EQ(get->list[0].dump(), R"({"id":"e1","x":[1]})");
    EXPECT_TRUE(get->list[1].is_null());
    EXPECT_EQ(get->not_found, std::vector<std::string>{"e9"});

    // An empty list is fine, an absent one is not; an absent notFound reads as empty.
    auto empty = from_value<GetResponse<Value>>(Value::parse(R"({"state":"s","list":[]})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->list.empty());
    EXPECT_TRUE(empty->not_found.empty());
}

TEST(MethodResponses, GetResponseFailures) {
    using Get = GetResponse<Value>;
    EXPECT_THAT(decode<Get>(R"({"list":[]})"), FailsWithMessage("missing field `state`"));
    // With both members missing, state is the one reported.
    EXPECT_THAT(decode<Get>(R"({})"), FailsWithMessage("missing field `state`"));
    EXPECT_THAT(decode<Get>(R"({"state":"s"})"), FailsWithMessage("missing field `list`"));
    // Null is not the same as absent here: leaving notFound out gives an empty list, null is an
    // error.
    EXPECT_THAT(decode<Get>(R"({"state":"s","list":[],"notFound":null})"),
                FailsWithMessage("invalid type: null, expected a sequence"));
    EXPECT_THAT(decode<Get>(R"({"state":"s","list":[],"notFound":["a",7]})"),
                FailsWithMessage("invalid type: integer `7`, expected a string"));
    EXPECT_THAT(decode<Get>(R"("text")"),
                FailsWithMessage("invalid type: string \"text\", expected struct GetResponse"));
    EXPECT_THAT(decode<Get>("null"),
                FailsWithMessage("invalid type: null, expected struct GetResponse"));
    // Read by position as state, list, notFound. One element leaves the list missing; two are
    // enough, as the last case shows, because notFound has a default; a fourth is refused. The
    // message names the full count of 3 all the same.
    EXPECT_THAT(decode<Get>(R"(["s"])"),
                FailsWithMessage("invalid length 1, expected struct GetResponse with 3 "
                                 "elements"));
    EXPECT_THAT(decode<Get>(R"(["s",[],[],1])"),
                FailsWithMessage("invalid length 4, expected fewer elements in array"));
    EXPECT_THAT(decode<Get>(R"(["s",[null]])"), HasValue());
}

TEST(MethodResponses, ChangesResponse) {
    auto changes =
        from_value<ChangesResponse>(Value::parse(R"({"oldState":"zzz","newState":"s2"})"));
    ASSERT_TRUE(changes);
    // All but new_state keeps its default, which shows that oldState is not kept and that absent
    // lists and an absent flag read as empty and false.
    ChangesResponse expected;
    expected.new_state = "s2";
    EXPECT_EQ(*changes, expected);

    auto full = from_value<ChangesResponse>(Value::parse(
        R"({"accountId":"A","oldState":"s1","newState":"s2","hasMoreChanges":true,
            "created":["a"],"updated":["b","c"],"destroyed":[]})"));
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->has_more_changes);
    EXPECT_EQ(full->updated, (std::vector<std::string>{"b", "c"}));

    EXPECT_THAT(decode<ChangesResponse>(R"({"created":[]})"),
                FailsWithMessage("missing field `newState`"));
    // As with notFound, the defaults cover absent members only; an explicit null is a type error.
    EXPECT_THAT(decode<ChangesResponse>(R"({"newState":"s","hasMoreChanges":null})"),
                FailsWithMessage("invalid type: null, expected a boolean"));
    EXPECT_THAT(decode<ChangesResponse>(R"({"newState":"s","created":null})"),
                FailsWithMessage("invalid type: null, expected a sequence"));
    EXPECT_THAT(
        decode<ChangesResponse>("[]"),
        FailsWithMessage("invalid length 0, expected struct ChangesResponse with 5 elements"));
}

TEST(MethodResponses, QueryResponse) {
    // position holds an object although a number belongs there. It does no harm, because members
    // that are not decoded are not type-checked.
    auto query = from_value<QueryResponse>(
        Value::parse(R"({"ids":["m2","m1"],"total":12,"position":{"odd":true},"queryState":"q"})"));
    ASSERT_TRUE(query);
    EXPECT_EQ(*query, (QueryResponse{{"m2", "m1"}, 12}));
    // total takes null and absence alike as no value, unlike the lists of the other responses.
    EXPECT_FALSE(from_value<QueryResponse>(Value::parse(R"({"ids":[],"total":null})"))->total);
    EXPECT_FALSE(from_value<QueryResponse>(Value::parse(R"({"ids":[]})"))->total);
    // 2.5 fails by type and -1 by value: the one is no integer, the other an integer outside the
    // unsigned range.
    EXPECT_THAT(decode<QueryResponse>(R"({"ids":[],"total":2.5})"),
                FailsWithMessage("invalid type: floating point `2.5`, expected u64"));
    EXPECT_THAT(decode<QueryResponse>(R"({"ids":[],"total":-1})"),
                FailsWithMessage("invalid value: integer `-1`, expected u64"));
    EXPECT_THAT(decode<QueryResponse>(R"({"total":1})"), FailsWithMessage("missing field `ids`"));
    EXPECT_THAT(
        decode<QueryResponse>("[]"),
        FailsWithMessage("invalid length 0, expected struct QueryResponse with 2 elements"));
}

TEST(MethodResponses, SetResponse) {
    // No member is required, so an empty object gives a default SetResponse; a null map counts as
    // absent.
    auto empty = from_value<SetResponse>(Value::object());
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, SetResponse{});
    EXPECT_EQ(from_value<SetResponse>(Value::parse(R"({"notCreated":null})")), SetResponse{});

    auto set = from_value<SetResponse>(Value::parse(R"({
        "accountId":"A","newState":"s2","updated":{"m1":null},"destroyed":["m3"],
        "created":{"k2":{"id":"M2","blobId":"B2"},"k1":{"id":"M1"}},
        "notUpdated":{"m4":{"type":"invalidProperties","properties":["keywords"],"extra":{"a":1}}},
        "notDestroyed":{"m4":{"type":"notFound"},"m5":{"type":"forbidden"}}})"));
    ASSERT_TRUE(set) << set.error().message;
    ASSERT_TRUE(set->created);
    // The outer map is sorted by key, so k1 comes first although k2 was written first. The raw
    // objects inside keep their written order, with id before blobId.
    EXPECT_EQ(set->created->begin()->first, "k1");
    EXPECT_EQ(set->created->at("k2").dump(), R"({"id":"M2","blobId":"B2"})");
    EXPECT_FALSE(set->not_created);
    // Errors are kept as raw values, so members without a meaning here, such as extra, survive.
    EXPECT_EQ(set->not_updated->at("m4").dump(),
              R"({"type":"invalidProperties","properties":["keywords"],"extra":{"a":1}})");

    // notCreated, then notUpdated, then notDestroyed.
    EXPECT_EQ(set->error_for("m4")->at("type"), "invalidProperties");
    EXPECT_EQ(set->error_for("m5")->at("type"), "forbidden");
    EXPECT_FALSE(set->error_for("m1"));

    // An empty array does not pass for an empty map, though null does.
    EXPECT_THAT(decode<SetResponse>(R"({"notCreated":[]})"),
                FailsWithMessage("invalid type: sequence, expected a map"));
    EXPECT_THAT(decode<SetResponse>("7"),
                FailsWithMessage("invalid type: integer `7`, expected struct SetResponse"));
}

} // namespace
} // namespace ostrel_jmap::client
