/*
 * Checks how JSON answers for mailboxes, identities, quotas, vacation settings and blobs become
 * client structs, and how a list of quotas is filtered. Literal JSON goes through Value::parse and
 * from_value, while the first test reads its answer from a file and decodes it in two stages,
 * first the method envelope and then its arguments. Failures are compared with message texts, so a
 * reworded decoder message breaks these tests. The tests share no state and can run in any order.
 */
#include "decode_matchers.hpp"
#include "test_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_jmap/client/mailbox.hpp>
#include <ostrel_jmap/client/responses.hpp>
#include <ostrel_jmap/client/session.hpp>

namespace ostrel_jmap::client {
namespace {

using json::from_value;
using json::Value;
using test::FailsWithMessage;
using test::HasValue;

// Hands back the Decoded result itself, not its value, so the matchers can look at the error. R
// must be named at the call, since nothing in the text argument lets it be deduced.
template <class R> json::Decoded<R> decode(const char* text) {
    return from_value<R>(Value::parse(text));
}

// The Mailbox/get answer of RFC 8621 section 2.6.
TEST(MailRecords, RfcMailboxGetAnswer) {
    auto calls = json::from_text<std::vector<MethodResponse>>(
        testing::read_test_file("rfc/mailbox_get.json"));
    // The ASSERT forms end the test on failure, because the lines after them dereference the
    // result and index into it.
    ASSERT_TRUE(calls) << calls.error().message;
    ASSERT_EQ(calls->size(), 1u);
    EXPECT_EQ((*calls)[0].call_id, "0");
    auto get = from_value<GetResponse<Mailbox>>((*calls)[0].arguments);
    ASSERT_TRUE(get) << get.error().message;
    EXPECT_EQ(get->state, "78540");
    EXPECT_TRUE(get->not_found.empty());
    ASSERT_EQ(get->list.size(), 2u);

    // The values are positional, so a reordering of the fields in Mailbox or MailboxRights has to
    // be carried over here.
    Mailbox inbox{"MB23cfa8094c0f41e6",
                  "Inbox",
                  std::nullopt,
                  "inbox",
                  10,
                  16307,
                  13905,
                  MailboxRights{false, false, true, true, true}};
    EXPECT_EQ(get->list[0], inbox);
    Mailbox important{"MB674cc24095db49ce",
                      "Important mail",
                      std::nullopt,
                      std::nullopt,
                      20,
                      12,
                      2,
                      MailboxRights{true, true, true, true, true}};
    EXPECT_EQ(get->list[1], important);
}

TEST(MailRecords, Mailbox) {
    auto bare = from_value<Mailbox>(Value::parse(R"({"id":"m"})"));
    ASSERT_TRUE(bare);
    // Fields absent from the JSON keep the defaults of the struct, so an object with just an id
    // equals a default Mailbox with that id set.
    Mailbox expected;
    expected.id = "m";
    EXPECT_EQ(*bare, expected);

    // 4294967295 is the largest 32-bit value and is kept; one more is refused instead of wrapping
    // round to 0.
    EXPECT_EQ(from_value<Mailbox>(Value::parse(R"({"id":"m","sortOrder":4294967295})"))->sort_order,
              4294967295u);
    EXPECT_THAT(decode<Mailbox>(R"({"id":"m","sortOrder":4294967296})"),
                FailsWithMessage("invalid value: integer `4294967296`, expected u32"));
    EXPECT_THAT(decode<Mailbox>(R"({"id":"m","sortOrder":-1})"),
                FailsWithMessage("invalid value: integer `-1`, expected u32"));
    // An explicit null is not the same as an absent name: the bare object above decodes, this one
    // fails.
    EXPECT_THAT(decode<Mailbox>(R"({"id":"m","name":null})"),
                FailsWithMessage("invalid type: null, expected a string"));
    EXPECT_THAT(decode<Mailbox>(R"({"name":"x"})"), FailsWithMessage("missing field `id`"));
    EXPECT_THAT(decode<Mailbox>(R"({"id":"m","myRights":"all"})"),
                FailsWithMessage("invalid type: string \"all\", expected struct MailboxRights"));
    EXPECT_THAT(decode<Mailbox>("[]"),
                FailsWithMessage("invalid length 0, expected struct Mailbox with 8 elements"));
    // An array fills the fields by position, id first and name second, and may stop early: two of
    // eight elements are enough, whereas the empty array above lacks the required id.
    EXPECT_EQ(from_value<Mailbox>(Value::parse(R"(["m","n"])"))->name, "n");

    auto rights = [](const char* text) {
        return from_value<Mailbox>(Value::parse(text)).value().my_rights;
    };
    EXPECT_EQ(rights(R"({"id":"m","myRights":{"mayDelete":true}})"),
              (MailboxRights{false, true, false, false, false}));
    // These four rights leave all five flags false, yet the result is a present MailboxRights,
    // unlike the null below, which gives no rights object at all.
    EXPECT_EQ(rights(R"({"id":"m","myRights":{"mayReadItems":true,"maySetSeen":true,
                        "maySetKeywords":true,"maySubmit":true}})"),
              MailboxRights{});
    EXPECT_EQ(rights(R"({"id":"m","myRights":null})"), std::nullopt);

    // One bad mailbox fails the whole answer.
    EXPECT_THAT(decode<GetResponse<Mailbox>>(
                    R"({"state":"s","list":[{"id":"a"},{"id":"b","name":null},{"id":"c"}]})"),
                FailsWithMessage("invalid type: null, expected a string"));
}

TEST(MailRecords, IdentityQuotaVacationBlob) {
    // Members without a field in Identity are skipped whatever their value, so a null replyTo
    // passes where a null email fails.
    EXPECT_EQ(from_value<Identity>(Value::parse(R"({"id":"i","replyTo":null,"mayDelete":true})")),
              (Identity{"i", "", ""}));
    EXPECT_THAT(decode<Identity>(R"({"id":"i","email":null})"),
                FailsWithMessage("invalid type: null, expected a string"));
    EXPECT_THAT(decode<Identity>("[]"),
                FailsWithMessage("invalid length 0, expected struct Identity with 3 elements"));

    EXPECT_EQ(from_value<Quota>(Value::parse(R"({"id":"q","name":"n","resourceType":"octets"})")),
              (Quota{"octets", "", 0, 0, {}}));
    EXPECT_THAT(decode<Quota>(R"({"types":null})"),
                FailsWithMessage("invalid type: null, expected a sequence"));
    EXPECT_THAT(decode<Quota>(R"({"types":["Mail",1]})"),
                FailsWithMessage("invalid type: integer `1`, expected a string"));
    // No field of Quota is required, so even the empty array decodes, to a default Quota.
    EXPECT_EQ(from_value<Quota>(Value::array()), Quota{});

    Vacation enabled;
    enabled.is_enabled = true;
    EXPECT_EQ(from_value<Vacation>(Value::parse(R"({"id":"singleton","isEnabled":true})")),
              enabled);
    // Dates are kept as plain text and not checked at decoding; a null date becomes an empty
    // optional.
    auto dated = from_value<Vacation>(
        Value::parse(R"({"isEnabled":false,"fromDate":"not a date","toDate":null})"));
    EXPECT_EQ(dated->from_date, "not a date");
    EXPECT_FALSE(dated->to_date);
    EXPECT_THAT(decode<Vacation>(R"({"isEnabled":null})"),
                FailsWithMessage("invalid type: null, expected a boolean"));

    // The id has no place in Blob and is dropped, but blobId is required.
    EXPECT_EQ(from_value<Blob>(Value::parse(R"({"id":"M1","blobId":"B1"})")), Blob{"B1"});
    EXPECT_THAT(decode<Blob>(R"({"id":"M1"})"), FailsWithMessage("missing field `blobId`"));
    EXPECT_THAT(decode<Blob>("[]"),
                FailsWithMessage("invalid length 0, expected struct Blob with 1 element"));
}

TEST(MailRecords, StorageQuotas) {
    const std::vector<Quota> quotas = {
        {"count", "account", 1, 100, {}},       {"octets", "account", 1, 0, {}},
        {"octets", "domain", 5, 500, {"Mail"}}, {"", "account", 1, 100, {}},
        {"octets", "account", 7, 700, {}},
    };
    // Kept are quotas counted in octets with a limit above zero, in input order. The count entry,
    // the octets entry with limit 0 and the one with an empty type drop out, leaving limits 500
    // and 700; a domain scope or a list of types does not exclude a quota.
    const auto kept = storage_quotas(quotas);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].hard_limit, 500u);
    EXPECT_EQ(kept[1].hard_limit, 700u);
}

} // namespace
} // namespace ostrel_jmap::client
