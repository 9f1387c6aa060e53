// Folder, message, body, attachment and draft records; the cache rows.

#include "model_samples.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostrel_store/sqlite.hpp>
#include <unistd.h>

namespace m = ostrel_jmap::model;
using samples::keys;
using samples::parse;

namespace {

// Takes the record through both encodings, the Json object and the text. A refused read gives an
// empty optional, which is unequal to the record, so it fails here too. A member that the writer
// or reader drops is noticed when the record holds something other than the default there.
template <class T> void expect_round_trip(const T& record) {
    const m::Json j = m::to_json_map(record);
    EXPECT_EQ(m::from_json_map<T>(j), record) << j.dump();
    const std::string text = m::to_json_text(record);
    EXPECT_EQ(m::from_json_text<T>(text), record) << text;
    // Compact: the text is the object printed without whitespace.
    EXPECT_EQ(text, j.dump());
}

// `text` with the member `key` of the top-level object replaced by `value` (JSON text).
template <class T> std::optional<T> with(const T& record, const char* key, const char* value) {
    // Starting from a full record leaves the replaced member as the one thing that can make the
    // read fail. A key the record lacks is simply added.
    m::Json j = m::to_json_map(record);
    // Since `value` is JSON text, a string needs its own quotes: "5" is a number, while R"("5")"
    // would be a string.
    j[key] = parse(value);
    return m::from_json_map<T>(j);
}

// Erases the key altogether. That is a different input from an explicit null, which the tests
// write as with(record, key, "null"), and readers have to cope with both.
template <class T> std::optional<T> without(const T& record, const char* key) {
    m::Json j = m::to_json_map(record);
    j.erase(key);
    return m::from_json_map<T>(j);
}

} // namespace

TEST(RecordRoundTrip, EveryRecordReadsBackEqual) {
    expect_round_trip(m::Address{"a@b.c", "A"});
    // No name and an empty name are different values: the first is written as null, the second as
    // "", and neither may turn into the other.
    expect_round_trip(m::Address{"a@b.c", std::nullopt});
    expect_round_trip(m::Address{"a@b.c", ""});
    // The braces follow the field order name, address, id, while the JSON puts id first. Since
    // these are plain strings, swapping two of them would still compile.
    expect_round_trip(m::Identity{"Anna", "anna@example.com", "acc"});
    expect_round_trip(m::Account{"Anna", "anna@example.com", "acc"});
    expect_round_trip(samples::folder());
    m::Folder top = samples::folder();
    top.parent.reset();
    expect_round_trip(top);
    expect_round_trip(m::FolderRights{true, true, true, true, true});
    expect_round_trip(samples::folder_entry());
    expect_round_trip(samples::message());
    // A default record has empty strings, empty lists and a default date, and the reader must
    // accept what the writer makes of them.
    expect_round_trip(m::Message{});
    expect_round_trip(samples::attachment());
    expect_round_trip(samples::body());
    expect_round_trip(m::MessageBody{});
    expect_round_trip(samples::draft());
    expect_round_trip(m::Draft{});
    // The explicit AttachmentSource makes T the variant instead of its File alternative, so the
    // "art" tag is written and read as well.
    expect_round_trip(m::AttachmentSource(m::attachment_source::File{"/home/a/b c.txt"}));
    expect_round_trip(m::AttachmentSource(m::attachment_source::Existing{"acc/e1", "b1"}));
    expect_round_trip(samples::draft().attachments[0]);
    expect_round_trip(samples::draft().inline_images[0]);
}

TEST(RecordRoundTrip, EveryFolderRoleAndSignatureInABody) {
    for (int i = 0; i < 8; ++i) {
        m::Folder f = samples::folder();
        // The cast relies on the values 0 to 7 being roles with a written name. A role numbered 8
        // or higher is not reached until the loop bound grows with it.
        f.role = static_cast<m::FolderRole>(i);
        expect_round_trip(f);
    }
    m::MessageBody b = samples::body();
    // Both values differ from what the reader falls back to, none and Unknown, so losing either
    // member would make the comparison fail.
    b.signature = m::SignatureStatus::encrypted();
    b.arrival = m::Arrival::Internal;
    expect_round_trip(b);
}

// Default records are used so that unset members must appear too, as null or an empty list,
// instead of being left out. Comparing vectors makes the order count, and names such as "name"
// before "email" are not alphabetical, so Json has to keep insertion order.
TEST(MemberOrder, WritersEmitEveryKeyInTableOrder) {
    using V = std::vector<std::string>;
    EXPECT_EQ(keys(m::to_json_map(m::Address{})), (V{"name", "email"}));
    EXPECT_EQ(keys(m::to_json_map(m::Identity{})), (V{"id", "name", "address"}));
    EXPECT_EQ(keys(m::to_json_map(m::Account{})), (V{"id", "name", "address"}));
    EXPECT_EQ(keys(m::to_json_map(m::Folder{})),
              (V{"id", "account", "parent", "name", "role", "unread", "total"}));
    EXPECT_EQ(keys(m::to_json_map(m::FolderRights{})),
              (V{"rename", "delete", "create_child", "add_items", "remove_items"}));
    EXPECT_EQ(keys(m::to_json_map(m::FolderEntry{})), (V{"folder", "sort_order", "rights"}));
    EXPECT_EQ(keys(m::to_json_map(m::Message{})),
              (V{"id", "folder", "from", "to", "cc", "subject", "preview", "date", "unread",
                 "flagged", "has_attachment", "categories", "importance", "receipt_answered"}));
    EXPECT_EQ(keys(m::to_json_map(m::Attachment{})),
              (V{"id", "name", "size", "mime_type", "content_id", "inline"}));
    EXPECT_EQ(keys(m::to_json_map(m::MessageBody{})),
              (V{"html", "text", "attachments", "receipt_to", "return_path", "sender_auth",
                 "arrival", "signature", "truncated", "encoding_problem"}));
    EXPECT_EQ(keys(m::to_json_map(m::DraftAttachment{})),
              (V{"name", "mime_type", "size", "source", "content_id"}));
    EXPECT_EQ(keys(m::to_json_map(m::InlineImage{})),
              (V{"content_id", "mime_type", "name", "data"}));
    EXPECT_EQ(keys(m::to_json_map(m::Draft{})),
              (V{"account", "identity", "to", "cc", "bcc", "subject", "html", "text", "in_reply_to",
                 "relation", "attachments", "inline_images", "draft", "importance",
                 "request_read_receipt", "send_at"}));
}

// A tagged value is an object whose payload comes first and whose "art" names the case. Folder
// roles and relations have no payload, so the tag is their single member: Inbox is
// {"art":"Inbox"}, not a bare string as with importance and arrival.
TEST(MemberOrder, TagArtIsLast) {
    using V = std::vector<std::string>;
    EXPECT_EQ(
        keys(m::to_json_map(m::AttachmentSource(m::attachment_source::Existing{"acc/e1", "b1"}))),
        (V{"message", "attachment", "art"}));
    EXPECT_EQ(keys(m::to_json_map(m::AttachmentSource(m::attachment_source::File{"/x"}))),
              (V{"path", "art"}));
    EXPECT_EQ(keys(m::to_json_map(m::FolderRole::Inbox)), (V{"art"}));
    EXPECT_EQ(keys(m::to_json_map(m::Relation::Forward)), (V{"art"}));
}

TEST(WrittenForm, CompactTextOfAMessage) {
    m::Message msg;
    msg.id = "acc/e1";
    msg.folder = "acc/mb1";
    msg.from = m::Address{"a@b.c", std::nullopt};
    msg.subject = "S";
    msg.preview = "P";
    // 1718810565 seconds after the epoch is 15:22:45 UTC on 19 June 2024. With zero nanoseconds
    // the text has no fraction at all.
    msg.date = m::Instant{1718810565, 0};
    EXPECT_EQ(m::to_json_text(msg),
              R"({"id":"acc/e1","folder":"acc/mb1","from":{"name":null,"email":"a@b.c"},)"
              R"("to":[],"cc":[],"subject":"S","preview":"P","date":"2024-06-19T15:22:45Z",)"
              R"("unread":false,"flagged":false,"has_attachment":false,"categories":[],)"
              R"("importance":"Normal","receipt_answered":false})");
}

TEST(WrittenForm, BodyAlwaysCarriesSignatureAndSenderAuth) {
    const auto j = m::to_json_map(m::MessageBody{});
    // ASSERT ends the test here if the member is missing, because the next line looks inside it.
    ASSERT_TRUE(j.contains("signature"));
    EXPECT_EQ(m::dump_compact(j["signature"]), R"({"art":"None"})");
    EXPECT_EQ(m::dump_compact(j["sender_auth"]), R"({"dkim":"None","spf":"None","dmarc":"None"})");
    EXPECT_EQ(j["arrival"], "Unknown");
    EXPECT_TRUE(j["html"].is_null());
}

TEST(WrittenForm, InlineImageDataIsBase64) {
    const auto j = m::to_json_map(samples::draft().inline_images[0]);
    // The bytes become one JSON string, not an array of numbers.
    EXPECT_EQ(j["data"], "AP8Q");
}

TEST(WrittenForm, AccountAddressHoldsTheEmail) {
    EXPECT_EQ(m::to_json_text(m::Account{"Anna", "anna@example.com", "acc"}),
              R"({"id":"acc","name":"Anna","address":"anna@example.com"})");
    // An empty address is a value and reads as such; a missing one refuses the whole account. Nor
    // is a number accepted as an id.
    EXPECT_EQ(m::from_json_text<m::Account>(R"({"id":"a","name":"N","address":""})"),
              (m::Account{"N", "", "a"}));
    EXPECT_FALSE(m::from_json_text<m::Account>(R"({"id":"a","name":"N"})"));
    EXPECT_FALSE(m::from_json_text<m::Identity>(R"({"id":5,"name":"N","address":"x"})"));
}

// ---- reader edge cases ----

TEST(FolderReader, Parent) {
    const m::Folder f = samples::folder();
    m::Folder top = f;
    top.parent.reset();
    EXPECT_TRUE(m::to_json_map(top)["parent"].is_null());
    // Null and a missing key both mean a folder without a parent. A value of another type is not
    // treated as absent but refuses the folder.
    EXPECT_EQ(with(f, "parent", "null"), top);
    EXPECT_EQ(without(f, "parent"), top);
    EXPECT_FALSE(with(f, "parent", "5"));
}

// The role has no fallback: wrong case, a bare string, null or a missing key each refuse the
// folder. Extra members beside "art" do no harm.
TEST(FolderReader, RoleMustBeAnExactTaggedName) {
    const m::Folder f = samples::folder();
    EXPECT_FALSE(with(f, "role", R"({"art": "inbox"})"));
    EXPECT_FALSE(with(f, "role", R"("Inbox")"));
    EXPECT_FALSE(without(f, "role"));
    EXPECT_FALSE(with(f, "role", "null"));
    EXPECT_EQ(with(f, "role", R"({"art": "Inbox", "extra": 1})")->role, m::FolderRole::Inbox);
}

TEST(FolderReader, RequiredMembersAndCounts) {
    const m::Folder f = samples::folder();
    for (const char* key : {"id", "account", "name", "unread", "total"}) {
        EXPECT_FALSE(without(f, key)) << key;
        EXPECT_FALSE(with(f, key, "null")) << key;
    }
    // Counts are unsigned 32-bit numbers. Out-of-range input must be refused, not wrapped: -1
    // would turn into 4294967295, and 4294967296 into 0.
    EXPECT_FALSE(with(f, "unread", "-1"));
    EXPECT_FALSE(with(f, "total", "4294967296"));
    EXPECT_FALSE(with(f, "name", "5"));
}

TEST(FolderEntryReader, SortOrderIsACount) {
    const m::FolderEntry e = samples::folder_entry();
    EXPECT_EQ(with(e, "sort_order", "4294967295")->sort_order, 4294967295u);
    EXPECT_FALSE(with(e, "sort_order", "4294967296"));
    EXPECT_FALSE(with(e, "sort_order", "-1"));
    // Whole in value, but written with a fraction, so JSON parsing makes it a floating-point
    // number and the reader refuses it.
    EXPECT_FALSE(with(e, "sort_order", "3.0"));
    EXPECT_FALSE(without(e, "sort_order"));
}

// Three outcomes are kept apart. Text or a number in place of the object grants no rights, a
// missing or null member refuses the entry, and so does an object holding a right that is not a
// boolean.
TEST(FolderEntryReader, RightsOfTheWrongTypeReadAsAllFalse) {
    const m::FolderEntry e = samples::folder_entry();
    EXPECT_EQ(with(e, "rights", R"("alles")")->rights, m::FolderRights{});
    EXPECT_EQ(with(e, "rights", "5")->rights, m::FolderRights{});
    EXPECT_FALSE(without(e, "rights"));
    EXPECT_FALSE(with(e, "rights", "null"));
    EXPECT_FALSE(with(e, "rights", R"({"rename": 1})"));
    // Rights not named in the object are false. The second field is the one stored under "delete",
    // which as a C++ keyword cannot be a field name.
    EXPECT_EQ(with(e, "rights", R"({"delete": true})")->rights,
              (m::FolderRights{false, true, false, false, false}));
    EXPECT_FALSE(with(e, "folder", R"("x")"));
}

TEST(AddressReader, Name) {
    // Email is required and name is optional, with null and missing treated alike. A name of the
    // wrong type refuses the address instead of being dropped.
    EXPECT_EQ(m::from_json_map<m::Address>(parse(R"({"email": "a@b.c"})")),
              (m::Address{"a@b.c", std::nullopt}));
    EXPECT_EQ(m::from_json_map<m::Address>(parse(R"({"email": "a@b.c", "name": null})")),
              (m::Address{"a@b.c", std::nullopt}));
    EXPECT_FALSE(m::from_json_map<m::Address>(parse(R"({"email": "a@b.c", "name": 5})")));
    EXPECT_FALSE(m::from_json_map<m::Address>(parse(R"({"name": "A"})")));
}

// One unreadable address refuses the whole message, even inside a list: entries are not skipped,
// so no recipient disappears unnoticed. A bare string is not taken as an email either.
TEST(MessageReader, AddressesThatDoNotReadSpoilTheMessage) {
    const m::Message msg = samples::message();
    EXPECT_FALSE(with(msg, "from", R"({"email": "a@b.c", "name": 5})"));
    EXPECT_FALSE(with(msg, "to", R"([{"email": "a@b.c", "name": 5}])"));
    EXPECT_FALSE(with(msg, "cc", R"([{"email": "a@b.c", "name": 5}])"));
    EXPECT_FALSE(with(msg, "from", R"("a@b.c")"));
    EXPECT_FALSE(without(msg, "from"));
}

TEST(MessageReader, MissingListsAreEmpty) {
    m::Message msg = samples::message();
    m::Json j = m::to_json_map(msg);
    j.erase("to");
    j.erase("cc");
    // Null stands for an empty list just as a missing key does. A single string is not wrapped
    // into a list, and one element of the wrong type refuses the message.
    j["categories"] = nullptr;
    const auto back = m::from_json_map<m::Message>(j);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->to.empty());
    EXPECT_TRUE(back->cc.empty());
    EXPECT_TRUE(back->categories.empty());
    EXPECT_FALSE(with(msg, "to", R"("bob@example.com")"));
    EXPECT_FALSE(with(msg, "categories", R"(["a", 1])"));
}

TEST(MessageReader, Importance) {
    const m::Message msg = samples::message();
    // Names match by exact case, so "high" is unknown text and reads as Normal. That leniency
    // covers text and a missing key; a number still refuses the message.
    EXPECT_EQ(with(msg, "importance", R"("high")")->importance, m::Importance::Normal);
    EXPECT_EQ(with(msg, "importance", R"("low")")->importance, m::Importance::Normal);
    EXPECT_EQ(without(msg, "importance")->importance, m::Importance::Normal);
    EXPECT_FALSE(with(msg, "importance", "2"));
}

TEST(MessageReader, Flags) {
    const m::Message msg = samples::message();
    for (const char* key : {"unread", "flagged", "has_attachment", "receipt_answered"}) {
        EXPECT_FALSE(with(msg, key, R"("true")")) << key;
        EXPECT_FALSE(with(msg, key, R"("false")")) << key;
        EXPECT_FALSE(with(msg, key, "0")) << key;
        EXPECT_FALSE(with(msg, key, "1")) << key;
        // These two checks test that the optional holds a message, not that the flag is true. The
        // flag itself comes out false, as the checks after the loop show for "unread" and
        // "flagged".
        EXPECT_TRUE(without(msg, key)) << key;
        EXPECT_TRUE(with(msg, key, "null")) << key;
    }
    EXPECT_FALSE(without(msg, "unread")->unread);
    EXPECT_FALSE(with(msg, "flagged", "null")->flagged);
}

TEST(MessageReader, Date) {
    const m::Message msg = samples::message();
    EXPECT_FALSE(without(msg, "date"));
    EXPECT_FALSE(with(msg, "date", "null"));
    EXPECT_FALSE(with(msg, "date", R"("gestern")"));
    // The same instant as a plain number of seconds is refused; the date must be text.
    EXPECT_FALSE(with(msg, "date", "1718810565"));
    // 17:22:45.5 at offset +02:00 is 15:22:45.5 UTC, hence the same 1718810565 seconds plus
    // 500000000 nanoseconds. The offset itself is not kept.
    EXPECT_EQ(with(msg, "date", R"("2024-06-19T17:22:45.5+02:00")")->date,
              (m::Instant{1718810565, 500000000}));
    // The cache reads the date with SQLite's strftime('%s', …): ISO 8601 text.
    EXPECT_EQ(m::to_json_map(msg)["date"], "2024-06-19T15:22:45.123456789Z");
}

TEST(MessageReader, UnknownKeysAreIgnoredAndOrderDoesNotMatter) {
    const m::Message msg = samples::message();
    EXPECT_EQ(with(msg, "zusatz", R"({"x": [1, 2]})"), msg);
    m::Json reversed = m::Json::object();
    const m::Json j = m::to_json_map(msg);
    const auto names = keys(j);
    // Inserting the keys from last to first gives an object with its top level reversed; nested
    // objects keep their order.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        reversed[*it] = j[*it];
    }
    EXPECT_EQ(m::from_json_map<m::Message>(reversed), msg);
}

TEST(BodyReader, ArrivalAndSignature) {
    const m::MessageBody b = samples::body();
    // Arrival behaves like importance: text that is not an exact name falls back, here to Unknown,
    // while a number refuses the body.
    EXPECT_EQ(with(b, "arrival", R"("internal")")->arrival, m::Arrival::Unknown);
    EXPECT_EQ(with(b, "arrival", R"("Internal")")->arrival, m::Arrival::Internal);
    EXPECT_FALSE(with(b, "arrival", "1"));
    EXPECT_EQ(without(b, "arrival")->arrival, m::Arrival::Unknown);
    EXPECT_EQ(without(b, "signature")->signature, m::SignatureStatus::none());
    EXPECT_EQ(with(b, "signature", "null")->signature, m::SignatureStatus::none());
    // A missing or null signature means none, but anything else must be an object with an "art"
    // tag. There is no fallback, so a malformed signature is not mistaken for an unsigned body.
    EXPECT_FALSE(with(b, "signature", R"("Encrypted")"));
    EXPECT_FALSE(with(b, "signature", R"({"kind": "Pgp"})"));
}

TEST(BodyReader, SenderAuth) {
    const m::MessageBody b = samples::body();
    EXPECT_EQ(without(b, "sender_auth")->sender_auth, m::SenderAuth{});
    EXPECT_EQ(with(b, "sender_auth", "null")->sender_auth, m::SenderAuth{});
    // A value that is not an object reads as the default, as with folder rights, but here null and
    // a missing key do so too. Inside an object, an unknown word such as "PASS" gives the default
    // result, and a number refuses the body.
    EXPECT_EQ(with(b, "sender_auth", R"([1, 2])")->sender_auth, m::SenderAuth{});
    EXPECT_FALSE(with(b, "sender_auth", R"({"spf": 3})"));
    EXPECT_EQ(with(b, "sender_auth", R"({"dkim": "PASS"})")->sender_auth, m::SenderAuth{});
}

TEST(BodyReader, OtherMembers) {
    const m::MessageBody b = samples::body();
    EXPECT_FALSE(without(b, "text"));
    EXPECT_EQ(without(b, "html")->html, std::nullopt);
    EXPECT_FALSE(with(b, "html", "1"));
    EXPECT_EQ(without(b, "attachments")->attachments.size(), 0u);
    EXPECT_EQ(with(b, "attachments", "null")->attachments.size(), 0u);
    EXPECT_FALSE(with(b, "attachments", R"({"id": "x"})"));
    // An attachment without its required members, such as size, refuses the list and with it the
    // body.
    EXPECT_FALSE(with(b, "attachments", R"([{"id": "x"}])"));
    EXPECT_EQ(with(b, "receipt_to", "null")->receipt_to, std::nullopt);
    EXPECT_FALSE(with(b, "receipt_to", R"("a@b.c")"));
    EXPECT_FALSE(with(b, "return_path", "false"));
}

TEST(AttachmentReader, Members) {
    const m::Attachment a = samples::attachment();
    EXPECT_FALSE(without(a, "id"));
    EXPECT_FALSE(without(a, "size"));
    EXPECT_FALSE(with(a, "size", "-3"));
    EXPECT_FALSE(with(a, "size", "1.5"));
    EXPECT_EQ(without(a, "content_id")->content_id, std::nullopt);
    // This member is a keyword in C++, hence the trailing underscore on the field. Missing, it
    // reads as false.
    EXPECT_FALSE(without(a, "inline")->inline_);
    EXPECT_FALSE(m::read_attachment_list(parse(R"({})")));
    EXPECT_EQ(m::read_attachment_list(parse("[]")), std::vector<m::Attachment>{});
    // The same attachment twice must come back twice: the list is not reduced to distinct ids.
    const auto list = m::attachments_to_json(std::vector<m::Attachment>{a, a});
    EXPECT_EQ(m::read_attachment_list(list), (std::vector<m::Attachment>{a, a}));
}

TEST(DraftReader, Relation) {
    const m::Draft d = samples::draft();
    EXPECT_FALSE(without(d, "relation"));
    EXPECT_FALSE(with(d, "relation", "null"));
    EXPECT_FALSE(with(d, "relation", R"("Reply")"));
    EXPECT_FALSE(with(d, "relation", R"({"art": "reply"})"));
    EXPECT_EQ(with(d, "relation", R"({"art": "Reply"})")->relation, m::Relation::Reply);
}

TEST(DraftReader, SendAt) {
    const m::Draft d = samples::draft();
    // Null or a missing key means no send time. Text that is not a date must refuse the draft,
    // since reading it as empty would silently lose the requested time.
    EXPECT_FALSE(with(d, "send_at", R"("tomorrow")"));
    EXPECT_FALSE(with(d, "send_at", "1718900000"));
    EXPECT_EQ(with(d, "send_at", "null")->send_at, std::nullopt);
    EXPECT_EQ(without(d, "send_at")->send_at, std::nullopt);
    // Trailing zeros of the fraction are dropped: half a second is written ".5", not ".500000000".
    EXPECT_EQ(m::to_json_map(d)["send_at"], "2024-06-20T16:13:20.5Z");
}

TEST(DraftReader, OptionalIdsAndLists) {
    const m::Draft d = samples::draft();
    for (const char* key : {"identity", "in_reply_to", "draft"}) {
        EXPECT_FALSE(with(d, key, "7")) << key;
        EXPECT_TRUE(with(d, key, "null")) << key;
    }
    // The email is missing, so the address does not read and the draft is refused.
    EXPECT_FALSE(with(d, "bcc", R"([{"name": "x"}])"));
    EXPECT_TRUE(without(d, "inline_images")->inline_images.empty());
    EXPECT_FALSE(without(d, "account"));
    EXPECT_FALSE(without(d, "html"));
}

TEST(DraftReader, AttachmentSources) {
    const m::Draft d = samples::draft();
    // A File source needs its path. The failure passes from the source to the attachment and on to
    // the draft, and the next check repeats it one level down.
    EXPECT_FALSE(
        with(d, "attachments",
             R"([{"name": "a", "mime_type": "t", "size": 1, "source": {"art": "File"}}])"));
    EXPECT_FALSE(m::from_json_map<m::DraftAttachment>(
        parse(R"({"name": "a", "mime_type": "t", "size": 1, "source": {"art": "File"}})")));
    EXPECT_FALSE(m::from_json_map<m::AttachmentSource>(parse(R"({"art": "file", "path": "/x"})")));
    // The case is chosen by the tag alone; a "path" member does not imply File.
    EXPECT_FALSE(m::from_json_map<m::AttachmentSource>(parse(R"({"path": "/x"})")));
    EXPECT_FALSE(m::from_json_map<m::AttachmentSource>(
        parse(R"({"art": "Existing", "message": "acc/e1"})")));
}

TEST(DraftReader, PathThatIsNoUtf8ComesBackWithReplacementCharacters) {
    // The literal is split because a hex escape takes in every hex digit that follows, so "\xFFb"
    // would be read as one longer escape.
    const m::AttachmentSource source = m::attachment_source::File{"/tmp/a\xFF"
                                                                  "b"};
    const auto back = m::from_json_text<m::AttachmentSource>(m::to_json_text(source));
    ASSERT_TRUE(back);
    // The byte FF is not valid UTF-8 and becomes U+FFFD, the three bytes EF BF BD, so 8 bytes come
    // back as 10. The path differs from the one written, which is why expect_round_trip cannot be
    // used here.
    EXPECT_EQ(std::get<m::attachment_source::File>(*back).path.native(), "/tmp/a\xEF\xBF\xBD"
                                                                         "b");
}

TEST(DraftReader, InlineImageData) {
    const m::InlineImage img = samples::draft().inline_images[0];
    // In the raw literal, \n is a JSON escape, so the decoder sees a real line break after the
    // data and must ignore it.
    EXPECT_EQ(with(img, "data", R"("AP8Q\n")"), img);
    EXPECT_EQ(with(img, "data", R"("AP8Q")"), img);
    // One base64 character carries 6 bits, too few for a byte. The next check has a character
    // outside the alphabet.
    EXPECT_FALSE(with(img, "data", R"("A")"));
    EXPECT_FALSE(with(img, "data", R"("A*8Q")"));
    EXPECT_FALSE(with(img, "data", "5"));
    EXPECT_FALSE(without(img, "data"));
    EXPECT_EQ(with(img, "data", R"("")")->data.size(), 0u);
}

TEST(RowTexts, EachCacheRecordReadsFromItsText) {
    EXPECT_EQ(m::from_json_text<m::FolderEntry>(m::to_json_text(samples::folder_entry())),
              samples::folder_entry());
    EXPECT_EQ(m::from_json_text<m::Draft>(m::to_json_text(samples::draft())), samples::draft());
    EXPECT_FALSE(m::from_json_text<m::MessageBody>(R"({"html": null})"));
    // Text that does not parse gives an empty optional like any other refused read, so callers
    // need no separate path for broken JSON.
    EXPECT_FALSE(m::from_json_text<m::FolderEntry>("not json"));
    EXPECT_FALSE(m::from_json_text<m::Draft>("[1]"));
    // Text is the one member a body cannot do without. Comparing the whole record checks the
    // default of every other field; the braces follow the field order, which starts with text,
    // unlike the JSON.
    EXPECT_EQ(m::from_json_text<m::MessageBody>(R"({"text": "t"})"),
              (m::MessageBody{"t",
                              {},
                              std::nullopt,
                              std::nullopt,
                              std::nullopt,
                              {},
                              false,
                              false,
                              m::Arrival::Unknown,
                              {}}));
}

// The cache's migration reads these members with SQLite's JSON and date functions.
TEST(RowTexts, MembersTheCacheReadsWithSqlite) {
    // The process id keeps test processes running at the same time from sharing one database file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("model-records-" + std::to_string(::getpid()) + ".sqlite");
    {
        // The inner block ends the lifetime of the statement and then of the connection before the
        // file is removed.
        auto db = ostrel_store::sqlite::Connection::open(path);
        ASSERT_TRUE(db);
        // strftime returns text, so the cast is needed to read the seconds as an integer.
        // json_type gives SQL NULL for a missing member and 'null' for a JSON null, so the
        // expected names prove that the member is there with the right type.
        auto st = db->prepare("SELECT CAST(strftime('%s', json_extract(?1, '$.date')) AS INTEGER), "
                              "json_type(?2, '$.signature'), json_type(?3, '$.progress')");
        ASSERT_TRUE(st);
        m::Message msg = samples::message();
        ASSERT_TRUE(st->bind_text(1, m::to_json_text(msg)));
        ASSERT_TRUE(st->bind_text(2, m::to_json_text(m::MessageBody{})));
        // A default SyncProgress must still write "progress" as an array.
        ASSERT_TRUE(st->bind_text(3, m::to_json_text(ostrel_jmap::sync::SyncProgress{})));
        ASSERT_EQ(st->step(), true);
        // The message's date has a nine-digit fraction. SQLite has to accept that form, and '%s'
        // yields whole seconds, so the comparison is with the seconds field alone.
        EXPECT_EQ(st->column_int64(0), msg.date.seconds);
        EXPECT_EQ(st->column_text(1), "object");
        EXPECT_EQ(st->column_text(2), "array");
    }
    std::filesystem::remove(path);
}
