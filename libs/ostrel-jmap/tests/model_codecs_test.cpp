// Timestamps, field readers, value codecs, row codecs of ids.

#include "model_samples.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <test_support/fuzz.hpp>

namespace m = ostrel_jmap::model;
using samples::keys;
using samples::parse;

namespace {

// Parses the text and decodes it, so the cases below can be written as plain JSON. The text itself
// has to be valid.
std::optional<m::SignatureStatus> signature(std::string_view text) {
    return m::from_json_map<m::SignatureStatus>(parse(text));
}

} // namespace

// ---- timestamps ----

TEST(Timestamp, WritesUtcWithZAndFractionOnlyWhenNeeded) {
    // The fraction is as long as it needs to be: none for 0, .5 for 500000000, all nine digits for
    // a single nanosecond. Leading zeros count and trailing ones are dropped.
    EXPECT_EQ(m::format_timestamp({1718810565, 0}), "2024-06-19T15:22:45Z");
    EXPECT_EQ(m::format_timestamp({1718810565, 500000000}), "2024-06-19T15:22:45.5Z");
    EXPECT_EQ(m::format_timestamp({1718810565, 1}), "2024-06-19T15:22:45.000000001Z");
    EXPECT_EQ(m::format_timestamp({1718810565, 120000000}), "2024-06-19T15:22:45.12Z");
    EXPECT_EQ(m::format_timestamp({0, 0}), "1970-01-01T00:00:00Z");
    // Seconds count backwards before 1970, so -1 is the last second of 1969.
    EXPECT_EQ(m::format_timestamp({-1, 0}), "1969-12-31T23:59:59Z");
    // 2000 is divisible by 400 and therefore a leap year, although it is a century year.
    EXPECT_EQ(m::format_timestamp({951782400, 0}), "2000-02-29T00:00:00Z");
}

TEST(Timestamp, NumericOffsetIsAppliedAndWrittenBackInUtc) {
    // 17:22:45 at +02:00 is 15:22:45 in UTC. An Instant does not hold the offset, so writing it
    // again cannot bring +02:00 back.
    const auto t = m::parse_timestamp("2024-06-19T17:22:45+02:00");
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, (m::Instant{1718810565, 0}));
    EXPECT_EQ(m::format_timestamp(*t), "2024-06-19T15:22:45Z");
    // A negative offset is added: 10:52:45 plus 4:30 gives 15:22:45, and the fraction is carried
    // over unchanged.
    EXPECT_EQ(m::parse_timestamp("2024-06-19T10:52:45.25-04:30"),
              (m::Instant{1718810565, 250000000}));
    // The separator and the zone letter may be lower case.
    EXPECT_EQ(m::parse_timestamp("2024-06-19t15:22:45z"), (m::Instant{1718810565, 0}));
}

TEST(Timestamp, ReadsFractionsToTheNanosecond) {
    EXPECT_EQ(m::parse_timestamp("2024-06-19T15:22:45.123456789Z"),
              (m::Instant{1718810565, 123456789}));
    // The tenth digit is cut off and does not make the text unreadable.
    EXPECT_EQ(m::parse_timestamp("2024-06-19T15:22:45.1234567891Z"),
              (m::Instant{1718810565, 123456789}));
    // Digits are scaled by their place: .1 is 100000000 nanoseconds, not 1.
    EXPECT_EQ(m::parse_timestamp("2024-06-19T15:22:45.1Z"), (m::Instant{1718810565, 100000000}));
}

TEST(Timestamp, RefusesTextThatIsNoRfc3339DateTime) {
    // The cases cover missing parts, days the calendar does not have, hour 24 and minute 60, a
    // point without digits, an offset without a colon, a two-digit year and extra characters
    // before or after. A time without an offset is refused too, because it names no instant.
    for (const char* bad :
         {"", "tomorrow", "2024-06-19", "2024-06-19T15:22:45", "2024-06-19T15:22Z",
          "2024-02-30T00:00:00Z", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z",
          "2024-06-19T24:00:00Z", "2024-06-19T15:60:00Z", "2024-06-19T15:22:45.Z",
          "2024-06-19T15:22:45+0200", "2024-06-19T15:22:45Zx", "24-06-19T15:22:45Z",
          " 2024-06-19T15:22:45Z"}) {
        EXPECT_FALSE(m::parse_timestamp(bad)) << bad;
    }
}

TEST(Timestamp, EveryWrittenInstantReadsBack) {
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    const std::int64_t small = std::numeric_limits<std::int64_t>::min();
    // The values sit at the borders of the year format: the start of year 1, just before year 0,
    // the last second of 9999 and the first of 10000. The two ends of the 64-bit range catch
    // overflow in the calendar arithmetic of either direction.
    for (const m::Instant t :
         {m::Instant{0, 0}, m::Instant{1718810565, 999999999}, m::Instant{-62135596800, 0},
          m::Instant{-62167219201, 5}, m::Instant{253402300799, 0}, m::Instant{253402300800, 0},
          m::Instant{big, 999999999}, m::Instant{small, 0}}) {
        const auto text = m::format_timestamp(t);
        EXPECT_EQ(m::parse_timestamp(text), t) << text;
    }
    // Years past 9999 get a plus sign and negative years a minus, with at least four digits. The
    // reader has to accept these forms, or the round trip above would fail.
    EXPECT_EQ(m::format_timestamp({253402300800, 0}), "+10000-01-01T00:00:00Z");
    EXPECT_EQ(m::format_timestamp({-62167219201, 0}), "-0001-12-31T23:59:59Z");
}

// ---- field readers ----

TEST(FieldReaders, SharedStringGivesNothingForOtherTypes) {
    const auto v = parse(R"({"a": "x", "n": 5, "z": null})");
    // A value of another type, a null, a missing member and a container that is no object all look
    // the same to the caller: nothing.
    EXPECT_EQ(m::read_shared_string(v, "a"), std::optional<m::Id>("x"));
    EXPECT_FALSE(m::read_shared_string(v, "n"));
    EXPECT_FALSE(m::read_shared_string(v, "z"));
    EXPECT_FALSE(m::read_shared_string(v, "missing"));
    // The array contains "a" as an element, which must not be mistaken for a member of that name.
    EXPECT_FALSE(m::read_shared_string(parse(R"(["a"])"), "a"));
}

TEST(FieldReaders, OptionalSharedStringIsInvalidForOtherTypes) {
    const auto v = parse(R"({"parent": 5, "p": null, "q": "acc/1"})");
    // Two layers: the outer one says whether the member was acceptable, the inner one whether
    // there was a value. The 5 fails the outer layer, where read_shared_string would give nothing.
    EXPECT_FALSE(m::read_optional_shared_string(v, "parent").has_value());
    // Null and missing are acceptable and give an empty inner value. A caller has to look at both
    // layers to tell this from an id.
    EXPECT_EQ(m::read_optional_shared_string(v, "p").value(), std::optional<m::Id>());
    EXPECT_EQ(m::read_optional_shared_string(v, "missing").value(), std::optional<m::Id>());
    EXPECT_EQ(m::read_optional_shared_string(v, "q").value(), std::optional<m::Id>("acc/1"));
}

TEST(FieldReaders, StringField) {
    const auto v = parse(R"({"name": "Neu", "n": true})");
    EXPECT_EQ(m::read_string_field(v, "name"), std::optional<std::string>("Neu"));
    EXPECT_FALSE(m::read_string_field(v, "n"));
    EXPECT_FALSE(m::read_string_field(v, "x"));
}

TEST(FieldReaders, TimeReadersDifferOnUnparsableText) {
    const auto v = parse(R"({"t": "tomorrow", "ok": "2024-06-19T15:22:45Z", "n": 5, "z": null})");
    // "send_at" of a draft: invalid; "now" and "at" of operations: nothing.
    EXPECT_FALSE(m::read_optional_time(v, "t").has_value());
    // The lenient reader folds bad text, a wrong type and absence into nothing, so its caller
    // cannot tell them apart.
    EXPECT_EQ(m::read_time_lenient(v, "t"), std::nullopt);
    EXPECT_FALSE(m::read_optional_time(v, "n").has_value());
    EXPECT_EQ(m::read_time_lenient(v, "n"), std::nullopt);
    // Even the strict reader accepts null and a missing member as no time.
    EXPECT_EQ(m::read_optional_time(v, "z").value(), std::optional<m::Instant>());
    EXPECT_EQ(m::read_optional_time(v, "missing").value(), std::optional<m::Instant>());
    EXPECT_EQ(m::read_time_lenient(v, "ok"), (m::Instant{1718810565, 0}));
    EXPECT_EQ(m::read_optional_time(v, "ok").value(),
              std::optional<m::Instant>(m::Instant{1718810565, 0}));
}

TEST(FieldReaders, ImportanceIsLenientAboutTextButNotAboutType) {
    const auto v = parse(R"({"a": "Low", "b": "High", "c": "high", "d": "LOW", "e": "Normal",
                             "f": 2, "g": null, "h": "x"})");
    // The names are matched exactly. "Low" and "High" select a level; other text such as "high" or
    // "x" falls back to Normal, as do null and a missing member. The number 2 is the one case that
    // counts as invalid, so Normal does not prove that the field said so.
    EXPECT_EQ(m::read_importance_field(v, "a"), m::Importance::Low);
    EXPECT_EQ(m::read_importance_field(v, "b"), m::Importance::High);
    EXPECT_EQ(m::read_importance_field(v, "c"), m::Importance::Normal);
    EXPECT_EQ(m::read_importance_field(v, "d"), m::Importance::Normal);
    EXPECT_EQ(m::read_importance_field(v, "e"), m::Importance::Normal);
    EXPECT_FALSE(m::read_importance_field(v, "f").has_value());
    EXPECT_EQ(m::read_importance_field(v, "g"), m::Importance::Normal);
    EXPECT_EQ(m::read_importance_field(v, "h"), m::Importance::Normal);
    EXPECT_EQ(m::read_importance_field(v, "missing"), m::Importance::Normal);
}

// The form is an object with the name under "art". There is no fallback here: wrong case, a plain
// string, a number, an empty object, null and a missing member all give nothing.
TEST(FieldReaders, ReceiptModeNeedsTheExactTaggedForm) {
    const auto v = parse(R"({"a": {"art": "Manual"}, "b": {"art": "Automatic"},
                             "c": {"art": "manual"}, "d": "Manual", "e": {"art": 1},
                             "f": {}, "g": null})");
    EXPECT_EQ(m::read_receipt_mode_field(v, "a"), m::ReceiptMode::Manual);
    EXPECT_EQ(m::read_receipt_mode_field(v, "b"), m::ReceiptMode::Automatic);
    for (const char* name : {"c", "d", "e", "f", "g", "missing"}) {
        EXPECT_FALSE(m::read_receipt_mode_field(v, name)) << name;
    }
}

TEST(FieldReaders, Relation) {
    const auto v = parse(R"({"a": {"art": "Reply"}, "b": {"art": "Forward"}, "c": "Reply",
                             "d": {"art": "forward"}})");
    EXPECT_EQ(m::read_relation_field(v, "a"), m::Relation::Reply);
    EXPECT_EQ(m::read_relation_field(v, "b"), m::Relation::Forward);
    // "Reply" as a plain string is not enough; the name has to sit under "art", in exact case.
    EXPECT_FALSE(m::read_relation_field(v, "c"));
    EXPECT_FALSE(m::read_relation_field(v, "d"));
    EXPECT_FALSE(m::read_relation_field(v, "missing"));
}

TEST(FieldReaders, SignatureFieldMissingOrNullIsNone) {
    const auto v = parse(R"({"s": null, "t": "Encrypted", "u": {"art": "Encrypted"}})");
    // Null and missing stand for an unsigned message, but a plain string is an error although its
    // text is a known name.
    EXPECT_EQ(m::read_signature_field(v, "s"), m::SignatureStatus::none());
    EXPECT_EQ(m::read_signature_field(v, "missing"), m::SignatureStatus::none());
    EXPECT_FALSE(m::read_signature_field(v, "t").has_value());
    EXPECT_EQ(m::read_signature_field(v, "u"), m::SignatureStatus::encrypted());
}

TEST(FieldReaders, FolderRoleFieldMissingIsInvalid) {
    const auto v = parse(R"({"a": {"art": "Junk"}, "b": {"art": "junk"}, "c": null})");
    // Unlike the signature field, there is no default to fall back on: null and a missing role are
    // invalid, just like the lower-case "junk".
    EXPECT_EQ(m::read_folder_role_field(v, "a"), m::FolderRole::Junk);
    EXPECT_FALSE(m::read_folder_role_field(v, "b").has_value());
    EXPECT_FALSE(m::read_folder_role_field(v, "c").has_value());
    EXPECT_FALSE(m::read_folder_role_field(v, "missing").has_value());
    EXPECT_EQ(m::read_role_field(v, "a"), m::FolderRole::Junk);
    EXPECT_FALSE(m::read_role_field(v, "missing"));
}

TEST(FieldReaders, Lists) {
    const auto v = parse(R"({"a": ["x", "y"], "b": [], "c": ["x", 1], "d": "x", "e": null})");
    // Null and missing read as an empty list. One element of the wrong type spoils the whole list
    // instead of being skipped, so ["x", 1] gives nothing, and a single string is not taken as a
    // list of one.
    EXPECT_EQ(m::read_list_field(v, "a"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(m::read_list_field(v, "b"), std::vector<std::string>{});
    EXPECT_FALSE(m::read_list_field(v, "c"));
    EXPECT_FALSE(m::read_list_field(v, "d"));
    EXPECT_EQ(m::read_list_field(v, "e"), std::vector<std::string>{});
    EXPECT_EQ(m::read_list_field(v, "missing"), std::vector<std::string>{});
    // The id variant follows the same rule for a bad element and differs in the element type of
    // its result.
    EXPECT_EQ(m::read_id_list_field(v, "a"), (std::vector<m::Id>{"x", "y"}));
    EXPECT_FALSE(m::read_id_list_field(v, "c"));
}

TEST(FieldKinds, CountsAndSizes) {
    const auto v = parse(R"({"max": 4294967295, "over": 4294967296, "neg": -1, "frac": 3.0,
                             "text": "3", "big": 18446744073709551615,
                             "bigger": 18446744073709551616, "z": null})");
    // 4294967295 is the largest 32-bit value. One more gives nothing instead of wrapping to 0, and
    // 3.0 is refused although it is whole. Null and missing give nothing either: a count has no
    // default.
    EXPECT_EQ(m::read_count(v, "max"), 4294967295u);
    EXPECT_FALSE(m::read_count(v, "over"));
    EXPECT_FALSE(m::read_count(v, "neg"));
    EXPECT_FALSE(m::read_count(v, "frac"));
    EXPECT_FALSE(m::read_count(v, "text"));
    EXPECT_FALSE(m::read_count(v, "z"));
    EXPECT_FALSE(m::read_count(v, "missing"));
    // The largest 64-bit value is still read exactly. One more no longer fits an integer, and it
    // is refused instead of being rounded.
    EXPECT_EQ(m::read_size(v, "big"), 18446744073709551615ull);
    EXPECT_FALSE(m::read_size(v, "bigger"));
    EXPECT_FALSE(m::read_size(v, "neg"));
}

TEST(FieldKinds, FlagsAreOnlyBooleans) {
    const auto v = parse(R"({"t": true, "f": false, "s": "true", "o": 1, "z": 0, "n": null})");
    // EXPECT_EQ with false needs a result that holds false, while EXPECT_FALSE needs a result that
    // holds nothing. Null and missing are of the first kind, the string and the numbers 1 and 0 of
    // the second.
    EXPECT_EQ(m::read_flag(v, "t"), true);
    EXPECT_EQ(m::read_flag(v, "f"), false);
    EXPECT_FALSE(m::read_flag(v, "s"));
    EXPECT_FALSE(m::read_flag(v, "o"));
    EXPECT_FALSE(m::read_flag(v, "z"));
    EXPECT_EQ(m::read_flag(v, "n"), false);
    EXPECT_EQ(m::read_flag(v, "missing"), false);
}

// ---- value codecs ----

TEST(SignatureStatus, WritesArtThenKind) {
    // Comparing the dumped text, not the parsed value, also pins the order of the members.
    const auto valid = m::to_json_map(
        m::SignatureStatus::signed_with(m::SignatureVerdict::SignedValid, m::SignatureKind::Pgp));
    EXPECT_EQ(m::dump_compact(valid), R"({"art":"SignedValid","kind":"Pgp"})");
    EXPECT_EQ(m::dump_compact(m::to_json_map(m::SignatureStatus::encrypted())),
              R"({"art":"Encrypted"})");
    // The absence of a signature is written out as "None", and without a kind, as for Encrypted.
    EXPECT_EQ(m::dump_compact(m::to_json_map(m::SignatureStatus::none())), R"({"art":"None"})");
    EXPECT_EQ(m::dump_compact(m::to_json_map(m::SignatureStatus::signed_with(
                  m::SignatureVerdict::SignedUnverified, m::SignatureKind::Smime))),
              R"({"art":"SignedUnverified","kind":"Smime"})");
}

TEST(SignatureStatus, ReadsLeniently) {
    // A signed verdict needs a known kind; without one, or with "pgp" in lower case, it falls back
    // to none. Encrypted ignores the kind, and an unknown art reads as none.
    EXPECT_EQ(signature(R"({"art": "SignedValid"})"), m::SignatureStatus::none());
    EXPECT_EQ(signature(R"({"art": "Encrypted", "kind": "Pgp"})"), m::SignatureStatus::encrypted());
    EXPECT_EQ(signature(R"({"art": "None"})"), m::SignatureStatus::none());
    EXPECT_EQ(signature(R"({"art": "Quatsch", "kind": "Pgp"})"), m::SignatureStatus::none());
    EXPECT_EQ(signature(R"({"art": "SignedInvalid", "kind": "Smime"})"),
              m::SignatureStatus::signed_with(m::SignatureVerdict::SignedInvalid,
                                              m::SignatureKind::Smime));
    EXPECT_EQ(signature(R"({"art": "SignedValid", "kind": "pgp"})"), m::SignatureStatus::none());
    // Leniency ends at the shape: without a string under "art" there is no result at all, not even
    // none.
    EXPECT_FALSE(signature(R"({"kind": "Pgp"})"));
    EXPECT_FALSE(signature(R"("Encrypted")"));
    EXPECT_FALSE(signature(R"({"art": 3})"));
}

TEST(SignatureStatus, RoundTripsEveryVariant) {
    using V = m::SignatureVerdict;
    std::vector<m::SignatureStatus> all = {m::SignatureStatus::none(),
                                           m::SignatureStatus::encrypted()};
    // Three verdicts with two kinds give six signed forms, eight statuses with the two added
    // above.
    for (auto verdict : {V::SignedUnverified, V::SignedValid, V::SignedInvalid}) {
        for (auto kind : {m::SignatureKind::Smime, m::SignatureKind::Pgp}) {
            all.push_back(m::SignatureStatus::signed_with(verdict, kind));
        }
    }
    for (const auto& s : all) {
        EXPECT_EQ(m::from_json_map<m::SignatureStatus>(m::to_json_map(s)), s);
    }
}

TEST(SenderAuth, AlwaysWritesAllThreeInOrder) {
    // All three members are written even when they hold the default, so the text does not depend
    // on which results are set.
    const auto j = m::to_json_map(m::SenderAuth{});
    EXPECT_EQ(m::dump_compact(j), R"({"dkim":"None","spf":"None","dmarc":"None"})");
    // Three different values, so that two members swapped in the writer or the reader would show.
    const m::SenderAuth a{m::AuthResult::TempError, m::AuthResult::Neutral, m::AuthResult::Policy};
    EXPECT_EQ(m::from_json_map<m::SenderAuth>(m::to_json_map(a)), a);
}

TEST(SenderAuth, ReadsLeniently) {
    // One member of the wrong type fails the whole value, even with a good "Pass" beside it.
    EXPECT_FALSE(m::from_json_map<m::SenderAuth>(parse(R"({"dkim": "Pass", "spf": 1})")));
    // Unknown text such as "pass" reads as None, just like the missing spf, and does not stop
    // dmarc from being read.
    EXPECT_EQ(m::from_json_map<m::SenderAuth>(parse(R"({"dkim": "pass", "dmarc": "Fail"})")),
              (m::SenderAuth{m::AuthResult::None, m::AuthResult::None, m::AuthResult::Fail}));
    EXPECT_EQ(m::from_json_map<m::SenderAuth>(parse(R"({"spf": null})")), m::SenderAuth{});
    // An array has none of the three members and gives the default, where a signature status of
    // the wrong shape gives nothing.
    EXPECT_EQ(m::from_json_map<m::SenderAuth>(parse(R"(["Pass"])")), m::SenderAuth{});
}

TEST(AuthResult, EveryNameRoundTrips) {
    // Casts 0 to 7, so it relies on the enumerators being numbered without gaps; one added at the
    // end is not covered until the bound is raised.
    for (int i = 0; i < 8; ++i) {
        const auto r = static_cast<m::AuthResult>(i);
        EXPECT_EQ(m::from_json_map<m::AuthResult>(m::to_json_map(r)), r);
    }
    // Unknown text becomes None, but a number is no result at all.
    EXPECT_EQ(m::from_json_map<m::AuthResult>(m::Json("softfail")), m::AuthResult::None);
    EXPECT_FALSE(m::from_json_map<m::AuthResult>(m::Json(1)));
}

TEST(PlainAndTaggedValues, WrittenForms) {
    // Two written forms: Importance and Arrival are plain strings, while ReceiptMode, Relation and
    // FolderRole are objects with the name under "art". Readers of the tagged kind refuse the
    // plain string, so changing a form here makes stored text unreadable.
    EXPECT_EQ(m::to_json_map(m::Importance::Low), m::Json("Low"));
    EXPECT_EQ(m::to_json_map(m::Importance::Normal), m::Json("Normal"));
    EXPECT_EQ(m::to_json_map(m::Arrival::Internal), m::Json("Internal"));
    EXPECT_EQ(m::dump_compact(m::to_json_map(m::ReceiptMode::Automatic)), R"({"art":"Automatic"})");
    EXPECT_EQ(m::dump_compact(m::to_json_map(m::Relation::Reply)), R"({"art":"Reply"})");
    EXPECT_EQ(m::dump_compact(m::to_json_map(m::FolderRole::Outbox)), R"({"art":"Outbox"})");
    // The same cast over 0 to 7 as for AuthResult, with the same need to raise the bound when a
    // role is added.
    for (int i = 0; i < 8; ++i) {
        const auto role = static_cast<m::FolderRole>(i);
        EXPECT_EQ(m::from_json_map<m::FolderRole>(m::to_json_map(role)), role);
    }
    EXPECT_FALSE(m::from_json_map<m::FolderRole>(parse(R"({"art": "inbox"})")));
    EXPECT_FALSE(m::from_json_map<m::FolderRole>(parse(R"("Inbox")")));
}

// ---- id rows and text forms ----

TEST(IdRows, ParseJsonText) {
    // The text has to be one complete JSON string; a number, null, an object, an open string and
    // empty text give nothing.
    EXPECT_EQ(m::parse_json_text(R"("acc/mb1")"), std::optional<m::Id>("acc/mb1"));
    EXPECT_EQ(m::parse_json_text(R"("a\"\u00e4")"), std::optional<m::Id>("a\"\xC3\xA4"));
    EXPECT_FALSE(m::parse_json_text("5"));
    EXPECT_FALSE(m::parse_json_text("null"));
    EXPECT_FALSE(m::parse_json_text(R"({"a":1})"));
    EXPECT_FALSE(m::parse_json_text(R"("unterminated)"));
    EXPECT_FALSE(m::parse_json_text(""));
}

TEST(IdRows, SharedStringToJsonText) {
    EXPECT_EQ(m::shared_string_to_json_text(m::Id("acc/mb1")), R"("acc/mb1")");
    EXPECT_EQ(m::shared_string_to_json_text(m::Id("a\"b\\c\n\x01\xC3\xA4")),
              "\"a\\\"b\\\\c\\n\\u0001\xC3\xA4\"");
    const m::Id id("x/~3");
    EXPECT_EQ(m::parse_json_text(m::shared_string_to_json_text(id)), id);
}

TEST(TextForms, NotJsonOrNoObjectReadsAsNothing) {
    // Broken syntax and a wrong top-level type give the same empty result, and so does text after
    // a complete object.
    EXPECT_FALSE(m::from_json_text<m::Message>("{"));
    EXPECT_FALSE(m::from_json_text<m::Message>(""));
    EXPECT_FALSE(m::from_json_text<m::Message>("[]"));
    EXPECT_FALSE(m::from_json_text<m::FolderRights>("\"x\""));
    EXPECT_FALSE(m::from_json_text<m::Message>("{} trailing"));
}

TEST(TextForms, WriterCannotFailOnInvalidUtf8) {
    m::Message msg = samples::message();
    // The byte FF cannot occur in UTF-8. The writer puts U+FFFD, the bytes EF BF BD, in its place,
    // so the row stays readable but the original byte is lost.
    msg.subject = "a\xFF";
    const auto text = m::to_json_text(msg);
    const auto back = m::from_json_text<m::Message>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->subject, "a\xEF\xBF\xBD");
}

// ---- base64 ----

TEST(Base64, EncodesStandardAlphabetWithPadding) {
    auto bytes = [](std::string_view s) {
        std::vector<std::byte> out;
        for (char c : s) {
            out.push_back(static_cast<std::byte>(c));
        }
        return out;
    };
    EXPECT_EQ(m::base64_encode(bytes("")), "");
    // One byte fills two digits and two padding signs, two bytes three digits and one sign, three
    // bytes four digits without padding.
    EXPECT_EQ(m::base64_encode(bytes("f")), "Zg==");
    EXPECT_EQ(m::base64_encode(bytes("fo")), "Zm8=");
    EXPECT_EQ(m::base64_encode(bytes("foo")), "Zm9v");
    EXPECT_EQ(m::base64_encode(bytes("foob")), "Zm9vYg==");
    // FB FF splits into the six-bit values 62, 63 and 60, which brings in both '+' and '/', the
    // digits in which the standard and the URL alphabet differ.
    EXPECT_EQ(m::base64_encode(std::vector<std::byte>{std::byte{0xFB}, std::byte{0xFF}}), "+/8=");
    EXPECT_EQ(m::base64_decode("Zm9vYg=="), bytes("foob"));
    // Reading is more lenient than writing: padding may be missing, white space may stand
    // anywhere, even before the '=', and '-' and '_' are taken for '+' and '/'.
    EXPECT_EQ(m::base64_decode("Zm9vYg"), bytes("foob"));
    EXPECT_EQ(m::base64_decode("Zm9v\r\nYmE =\t"), bytes("fooba"));
    EXPECT_EQ(m::base64_decode("-_8"), (std::vector<std::byte>{std::byte{0xFB}, std::byte{0xFF}}));
    EXPECT_EQ(m::base64_decode(""), bytes(""));
    // A single digit left over carries six bits, too few for a byte. Digits after padding and
    // characters outside the alphabets are refused as well.
    EXPECT_FALSE(m::base64_decode("Zm9vY"));
    EXPECT_FALSE(m::base64_decode("Zg==Zg=="));
    EXPECT_FALSE(m::base64_decode("Zm9*"));
}

// ---- texts from the file ----

TEST(JsonText, RowsNestedPastTheLimitAreUnreadableNotACrash) {
    const std::string row = m::to_json_text(samples::message());
    // The plain row has to read back first, or the empty results below would prove nothing about
    // nesting.
    ASSERT_EQ(m::from_json_text<m::Message>(row), samples::message());
    // Cuts off the closing brace and appends one more member. The leading comma needs a row that
    // already has a member.
    auto with_member = [&](const std::string& value) {
        return row.substr(0, row.size() - 1) + R"(,"ignored":)" + value + "}";
    };
    // 126 arrays inside the row's object make 127 levels, which are still read; the unknown member
    // is ignored and the message is unchanged. 128 arrays make 129 levels and are refused.
    EXPECT_EQ(
        m::from_json_text<m::Message>(with_member(std::string(126, '[') + std::string(126, ']'))),
        samples::message());
    EXPECT_EQ(
        m::from_json_text<m::Message>(with_member(std::string(128, '[') + std::string(128, ']'))),
        std::nullopt);
    // Half a million levels could exhaust the stack of a recursive parser, so the limit has to
    // take effect during parsing and not afterwards.
    EXPECT_EQ(m::from_json_text<m::Message>(
                  with_member(std::string(500'000, '[') + std::string(500'000, ']'))),
              std::nullopt);
}

TEST(JsonText, ManyMembersReadInLinearTimeAndAKeyGivenTwiceKeepsItsLastValue) {
    // The last value wins but the member keeps its first place, which is why a comes before b in
    // the text.
    const auto twice = m::parse_text(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(m::dump_compact(*twice), R"({"a":3,"b":2})");
    const std::string row = m::to_json_text(samples::message());
    // Adds n different unknown members, k0, k1 and so on, so no two names collide and a search for
    // duplicates has to go through all of them.
    auto with_keys = [&](std::size_t n) {
        std::string s = row.substr(0, row.size() - 1);
        for (std::size_t i = 0; i < n; ++i)
            s += ",\"k" + std::to_string(i) + "\":0";
        return s + "}";
    };
    EXPECT_EQ(m::from_json_text<m::Message>(with_keys(100)), samples::message());
    // Looking for an earlier member of the same name by scanning would make the time grow with the
    // square of the count and push the growth over the bound.
    EXPECT_LT(
        test_support::fuzz::growth(
            with_keys, [](std::string_view in) { (void)m::from_json_text<m::Message>(in); }, 5'000),
        24.0);
    // The reader refuses bytes that are not UTF-8, whereas the writer replaces them.
    EXPECT_EQ(m::parse_text("{\"a\":\"\xFF\"}"), std::nullopt) << "not UTF-8";
    EXPECT_EQ(m::parse_text("[1] x"), std::nullopt);
    // Numbers come out as the JSON library reads them, integers past 64 bits as floats.
    for (const char* text :
         {R"([-9223372036854775809, -9223372036854775808, 18446744073709551615,
                                 18446744073709551616, 1e2, -0, 0.5, "18446744073709551616"])",
          R"({"n":123456789012345678901234567890,"s":"\"9999999999999999999999\""})"})
        EXPECT_EQ(m::parse_text(text), m::Json::parse(text)) << text;
}
