// The creation object of an outgoing message, the envelope parameters of a later send and the
// base64 codec of the stored inline images.
#include <gtest/gtest.h>
#include <ostrel_jmap/mail/outgoing.hpp>

namespace submit = ostrel_jmap::mail::submit;
namespace model = ostrel_jmap::model;
using Value = ostrel_jmap::client::json::Value;

namespace {

const model::Address kSender{"me@example.com", "Me"};
// The fraction is just below a full second so that rounding would show: the expected texts say
// 07:08:09, not 07:08:10.
const model::Instant kSent{1709622489, 999'000'000}; // 2024-03-05 07:08:09.999 UTC

// The smallest draft the tests start from: one recipient and plain text, without HTML, images or
// attachments. Each test adds what it is about, so a difference in the result comes from that
// addition.
model::Draft base_draft() {
    model::Draft d;
    d.account = "A";
    d.to = {{"bo@example.com", "Bo"}};
    d.subject = "Hi";
    d.text = "plain";
    return d;
}

// Only the content id varies. The image byte appears in none of the expected objects, which refer
// to an image by the blob id handed to `create`.
model::InlineImage image(std::string cid) {
    return model::InlineImage{std::move(cid), "image/png", "logo.png", {std::byte{1}}};
}

// The size and the path are filler: the expected parts show the name, the type and the blob id,
// but neither of these two.
model::DraftAttachment attachment(std::string name) {
    return model::DraftAttachment{std::move(name), "application/pdf", 10,
                                  model::attachment_source::File{"/tmp/x"}};
}

// Builds the whole object and returns it as compact JSON, so comparing strings also compares the
// order of the members. `attachments` and `inlines` are blob ids that belong by position to the
// draft's own lists. The mailbox, message id and time are fixed to keep the result reproducible.
std::string create(const model::Draft& d, std::vector<std::string> attachments = {},
                   std::vector<std::string> inlines = {},
                   std::optional<submit::ReplyReferences> refs = {},
                   const model::Address& sender = kSender) {
    return submit::email_create_object(d, sender, "MB", "mid@example.com", refs, attachments,
                                       inlines, kSent)
        .dump();
}

// The members every golden object below begins with.
constexpr const char* kHead =
    R"({"mailboxIds":{"MB":true},"keywords":{"$draft":true,"$seen":true},)"
    R"("from":[{"name":"Me","email":"me@example.com"}],"to":[{"name":"Bo","email":"bo@example.com"}],)"
    R"("subject":"Hi","sentAt":"2024-03-05T07:08:09Z","messageId":["mid@example.com"],)";

// A body part names its text by `partId`; the text itself stands under the same key in
// `bodyValues`. The two have to agree or the part has no content.
constexpr const char* kText = R"({"type":"text/plain","partId":"text"})";
constexpr const char* kHtml = R"({"type":"text/html","partId":"html"})";
constexpr const char* kImage =
    R"({"type":"image/png","blobId":"I1","name":"logo.png","disposition":"inline","cid":"c1"})";
constexpr const char* kShown =
    R"({"type":"image/png","blobId":"I2","name":"logo.png","disposition":"inline","cid":"c2"})";
// The same blob as in kShown, but as an ordinary attachment without a content id: the form it
// takes when there is no HTML to show it in.
constexpr const char* kShownFile =
    R"({"type":"image/png","blobId":"I2","name":"logo.png","disposition":"attachment"})";
constexpr const char* kPdf =
    R"({"type":"application/pdf","blobId":"B1","name":"a.pdf","disposition":"attachment"})";

// Pins the nesting of the containers: mixed around alternative around related, with the HTML
// innermost. A container appears only when there is something for it to hold, so plain text alone
// stays a single part.
TEST(CreationObject, GoldenBodyStructures) {
    auto html = base_draft();
    html.html = "<p>hi</p>";
    html.inline_images = {image("c1")};
    html.attachments = {attachment("a.pdf")};
    auto blank_html = html;
    // White space only, yet not an empty string, so a plain check for emptiness would take it for
    // HTML.
    blank_html.html = " \n\t ";
    auto text_attached = base_draft();
    text_attached.attachments = {attachment("a.pdf")};
    // The content id at the end is what sets this attachment apart from the PDF: with it the part
    // can move beside the HTML.
    const model::DraftAttachment shown{"logo.png", "image/png", 4,
                                       model::attachment_source::Existing{"A/E1", "I2"}, "c2"};
    auto html_shown = html;
    html_shown.inline_images.clear();
    // The image stands second in the list, so its blob id is also second in {"B1", "I2"}, although
    // the two parts end up in different containers.
    html_shown.attachments = {attachment("a.pdf"), shown};
    // Without the PDF no real attachment remains, and the expected structure has no
    // multipart/mixed around it.
    auto html_only_shown = html_shown;
    html_only_shown.attachments = {shown};
    auto text_shown = base_draft();
    text_shown.attachments = {shown};

    // The last of the three closing braces ends the whole creation object, as `bodyValues` is its
    // last member.
    const std::string text_values = R"("bodyValues":{"text":{"value":"plain"}}})";
    const std::string both_values =
        R"("bodyValues":{"text":{"value":"plain"},"html":{"value":"<p>hi</p>"}}})";
    // `actual` is already computed when the table is set up; the loop below only compares, and
    // prints the name of the case that differs.
    struct Case {
        const char* name;
        std::string actual;
        std::string body;
    } cases[] = {
        {"text only", create(base_draft()), std::string(kText) + "," + text_values},
        {"html", create(html),
         R"({"type":"multipart/alternative","subParts":[)" + std::string(kText) + "," + kHtml +
             "]}," + both_values},
        {"html with inline images", create(html, {}, {"I1"}),
         R"({"type":"multipart/alternative","subParts":[)" + std::string(kText) +
             R"(,{"type":"multipart/related","subParts":[)" + kHtml + "," + kImage + "]}]}," +
             both_values},
        {"html, inline images and attachments", create(html, {"B1"}, {"I1"}),
         R"({"type":"multipart/mixed","subParts":[{"type":"multipart/alternative","subParts":[)" +
             std::string(kText) + R"(,{"type":"multipart/related","subParts":[)" + kHtml + "," +
             kImage + "]}]}," + kPdf + "]}," + both_values},
        {"text with attachments", create(text_attached, {"B1"}),
         R"({"type":"multipart/mixed","subParts":[)" + std::string(kText) + "," + kPdf + "]}," +
             text_values},
        // Blank HTML is no HTML: the inline images are then referenced nowhere.
        {"blank html", create(blank_html, {}, {"I1"}), std::string(kText) + "," + text_values},
        // An image taken over from a stored draft goes beside the HTML under its content id.
        {"html with an image taken over", create(html_shown, {"B1", "I2"}),
         R"({"type":"multipart/mixed","subParts":[{"type":"multipart/alternative","subParts":[)" +
             std::string(kText) + R"(,{"type":"multipart/related","subParts":[)" + kHtml + "," +
             kShown + "]}]}," + kPdf + "]}," + both_values},
        {"html with only an image taken over", create(html_only_shown, {"I2"}),
         R"({"type":"multipart/alternative","subParts":[)" + std::string(kText) +
             R"(,{"type":"multipart/related","subParts":[)" + kHtml + "," + kShown + "]}]}," +
             both_values},
        {"text with an image taken over", create(text_shown, {"I2"}),
         R"({"type":"multipart/mixed","subParts":[)" + std::string(kText) + "," + kShownFile +
             "]}," + text_values},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, std::string(kHead) + R"("bodyStructure":)" + c.body) << c.name;
}

// The draft's lists and the blob ids come as separate arguments and may differ in length. A part
// is written only where both have an entry.
TEST(CreationObject, BlobListsPairUpToTheShorterList) {
    auto d = base_draft();
    d.attachments = {attachment("a.pdf"), attachment("b.pdf"), attachment("c.pdf")};
    // Three attachments but two blob ids: a.pdf takes B1, b.pdf takes B2, and c.pdf is left out
    // rather than written without a blob.
    auto two_of_three = submit::email_create_object(
        d, kSender, "MB", "m", {}, std::vector<std::string>{"B1", "B2"}, {}, kSent);
    const auto& parts = two_of_three["bodyStructure"]["subParts"];
    ASSERT_EQ(parts.size(), 3u); // the text, then two attachments
    EXPECT_EQ(parts[2]["name"], "b.pdf");
    EXPECT_EQ(parts[2]["blobId"], "B2");

    // The reverse case: ids without attachments. The ids alone bring in the multipart/mixed
    // container, which then holds just the text. The inline id has no effect because the draft has
    // no HTML.
    auto none = submit::email_create_object(base_draft(), kSender, "MB", "m", {},
                                            std::vector<std::string>{"B1", "B2"},
                                            std::vector<std::string>{"I1"}, kSent);
    EXPECT_EQ(none["bodyStructure"].dump(),
              R"({"type":"multipart/mixed","subParts":[)" + std::string(kText) + "]}");

    auto html = base_draft();
    html.html = "<b>x</b>";
    auto related = submit::email_create_object(html, kSender, "MB", "m", {}, {},
                                               std::vector<std::string>{"I1"}, kSent);
    // Index 0 is the plain text and index 1 the HTML branch. An inline id without an image brings
    // in multipart/related in the same way, with the HTML as its only part.
    EXPECT_EQ(related["bodyStructure"]["subParts"][1].dump(),
              R"({"type":"multipart/related","subParts":[)" + std::string(kHtml) + "]}");
}

TEST(CreationObject, AddressesReferencesAndOwnHeaders) {
    auto d = base_draft();
    // An empty recipient list leaves the member out instead of writing an empty array.
    d.to.clear();
    d.cc = {{"c@example.com", std::nullopt}};
    // A missing name and an empty one stay distinct: the first is written as null, as for the cc
    // address, the second as "".
    d.bcc = {{"b1@example.com", ""}, {"b2@example.com", "B Two"}};
    // The account ends at the first slash. The rest is the message id and may contain slashes
    // itself, so "acc/M1/x" becomes "M1/x".
    d.in_reply_to = ostrel_core::SharedString("acc/M1/x");
    d.importance = model::Importance::High;
    d.request_read_receipt = true;
    const auto o =
        submit::email_create_object(d, {"me@example.com", std::nullopt}, "MB", "m",
                                    submit::ReplyReferences{{"c"}, {"a", "b", "c"}}, {}, {}, kSent);
    EXPECT_FALSE(o.contains("to"));
    EXPECT_EQ(o["from"].dump(), R"([{"name":null,"email":"me@example.com"}])");
    EXPECT_EQ(o["cc"].dump(), R"([{"name":null,"email":"c@example.com"}])");
    EXPECT_EQ(o["bcc"].dump(), R"([{"name":"","email":"b1@example.com"},)"
                               R"({"name":"B Two","email":"b2@example.com"}])");
    EXPECT_EQ(o["inReplyTo"].dump(), R"(["c"])");
    EXPECT_EQ(o["references"].dump(), R"(["a","b","c"])");
    EXPECT_EQ(o["header:X-Ostrel-Related:asText"], "reply M1/x");
    EXPECT_EQ(o["header:Importance:asText"], "high");
    EXPECT_EQ(o["header:X-Priority:asText"], "1");
    // The receipt is requested for the sender's own address, in angle brackets.
    EXPECT_EQ(o["header:Disposition-Notification-To:asText"], "<me@example.com>");
    std::vector<std::string> keys;
    // Iteration follows the order in which the members were written. The expected list is not
    // alphabetical, so a JSON type that sorts its keys would fail here. "to" is absent because the
    // draft has no such recipient.
    for (const auto& [k, v] : o.items())
        keys.push_back(k);
    const std::vector<std::string> order = {"mailboxIds",
                                            "keywords",
                                            "from",
                                            "cc",
                                            "bcc",
                                            "subject",
                                            "sentAt",
                                            "messageId",
                                            "inReplyTo",
                                            "references",
                                            "header:X-Ostrel-Related:asText",
                                            "header:Importance:asText",
                                            "header:X-Priority:asText",
                                            "header:Disposition-Notification-To:asText",
                                            "bodyStructure",
                                            "bodyValues"};
    EXPECT_EQ(keys, order);

    // References without in-reply-to write neither member.
    const auto no_refs = submit::email_create_object(
        base_draft(), kSender, "MB", "m", submit::ReplyReferences{{}, {"a"}}, {}, {}, kSent);
    EXPECT_FALSE(no_refs.contains("inReplyTo"));
    EXPECT_FALSE(no_refs.contains("references"));
}

TEST(CreationObject, RelatedHeaderImportanceAndReceiptRequest) {
    // A row without `header` expects the member to be absent. The id needs text on both sides of
    // its slash: "acc/M1" gives "forward M1", while "M1", "acc/" and "/M1" give nothing. The
    // relation on its own writes nothing either.
    struct Related {
        std::optional<const char*> in_reply_to;
        model::Relation relation;
        std::optional<const char*> header;
    } related[] = {
        {"acc/M1/x", model::Relation::Reply, "reply M1/x"},
        {"acc/M1", model::Relation::Forward, "forward M1"},
        {"M1", model::Relation::Reply, std::nullopt},
        {"acc/", model::Relation::Reply, std::nullopt},
        {"/M1", model::Relation::Reply, std::nullopt},
        {std::nullopt, model::Relation::Forward, std::nullopt},
    };
    for (const auto& c : related) {
        auto d = base_draft();
        // Set only when the row has an id, so the last row tests a draft that answers nothing, not
        // one with an empty id.
        if (c.in_reply_to)
            d.in_reply_to = ostrel_core::SharedString(*c.in_reply_to);
        d.relation = c.relation;
        const auto o = submit::email_create_object(d, kSender, "MB", "m", {}, {}, {}, kSent);
        // The object is const, where `[]` must not be used for a missing member; `find` can tell
        // absence apart from a wrong value.
        const auto it = o.find("header:X-Ostrel-Related:asText");
        if (c.header)
            EXPECT_TRUE(it != o.end() && *it == *c.header) << c.in_reply_to.value_or("none");
        else
            EXPECT_TRUE(it == o.end()) << c.in_reply_to.value_or("none");
    }

    // Both headers come and go together. High gives "high" and "1", Low gives "low" and "5", and
    // Normal is expressed by writing neither.
    struct Priority {
        model::Importance importance;
        std::optional<const char*> importance_header, x_priority;
    } priorities[] = {{model::Importance::High, "high", "1"},
                      {model::Importance::Low, "low", "5"},
                      {model::Importance::Normal, std::nullopt, std::nullopt}};
    for (const auto& c : priorities) {
        auto d = base_draft();
        d.importance = c.importance;
        const auto o = submit::email_create_object(d, kSender, "MB", "m", {}, {}, {}, kSent);
        EXPECT_EQ(o.contains("header:Importance:asText"), c.importance_header.has_value());
        EXPECT_EQ(o.contains("header:X-Priority:asText"), c.x_priority.has_value());
        if (c.importance_header) {
            EXPECT_EQ(o["header:Importance:asText"], *c.importance_header);
            EXPECT_EQ(o["header:X-Priority:asText"], *c.x_priority);
        }
    }

    auto d = base_draft();
    d.request_read_receipt = true;
    // A sender with a name but no address cannot receive a receipt, so the header is dropped
    // although the draft asks for one.
    const auto o = submit::email_create_object(d, {"", "Nobody"}, "MB", "m", {}, {}, {}, kSent);
    EXPECT_FALSE(o.contains("header:Disposition-Notification-To:asText"));
}

TEST(HoldUntil, PresentExactlyForALaterSend) {
    // No time means no parameters at all, not an empty object.
    EXPECT_EQ(submit::hold_until_parameters(std::nullopt), std::nullopt);
    EXPECT_EQ(submit::hold_until_parameters(kSent)->dump(),
              R"({"HOLDUNTIL":"2024-03-05T07:08:09Z"})");
    // Five nanoseconds after the epoch: zero seconds is a valid time and must not be mistaken for
    // "not set". The fraction is cut off here as well.
    EXPECT_EQ(submit::hold_until_parameters(model::Instant{0, 5})->dump(),
              R"({"HOLDUNTIL":"1970-01-01T00:00:00Z"})");
}

// Copies the characters by length, not up to a terminator, so a zero byte would be kept and empty
// text gives an empty vector.
std::vector<std::byte> bytes(std::string_view s) {
    const auto b = std::as_bytes(std::span(s.data(), s.size()));
    return {b.begin(), b.end()};
}

// The lengths run from zero to six bytes and so meet each kind of ending twice. "fo" has 16 bits,
// which fill three characters of six bits with two zero bits to spare, and one "=" completes the
// group of four.
TEST(Base64, Rfc4648VectorsBothWays) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(submit::base64_encode(bytes(plain)), encoded) << plain;
        EXPECT_EQ(submit::base64_decode(encoded), bytes(plain)) << encoded;
    }
}

// Decoding accepts missing or surplus padding, white space anywhere and both alphabets, even mixed
// in one text. It refuses characters of neither alphabet, data after padding and a lone last
// character.
TEST(Base64, LenientDecoding) {
    // "Q" stands for 16, or 010000. Two of them make 010000010000: the first eight bits are 0x41
    // and the remaining four are dropped.
    const std::vector<std::byte> a = {std::byte{0x41}};
    // "-" or "+" is 62, "_" or "/" is 63 and "8" is 60. Together that is 111110 111111 111100,
    // which gives 0xFB, 0xFF and two spare bits.
    const std::vector<std::byte> fbff = {std::byte{0xFB}, std::byte{0xFF}};
    // `nullopt` is a refusal and differs from an empty vector: white space and padding alone
    // decode successfully to nothing. A single "Q" has six bits, too few for a byte. The last text
    // ends in a byte above 127, which is negative where `char` is signed and must be refused, not
    // used as an index.
    const std::pair<const char*, std::optional<std::vector<std::byte>>> cases[] = {
        {"QQ", a},
        {"QQ==", a},
        {"QQ=", a},
        {"Q Q\n= =", a},
        {"QQ===\r\n", a},
        {"-_8", fbff},
        {"+/8", fbff},
        {"+_8=", fbff},
        {" \t=\n", std::vector<std::byte>{}},
        {"Q", std::nullopt},
        {"QQ=Q", std::nullopt},
        {"*QQ", std::nullopt},
        {"QQ*", std::nullopt},
        {"Q*Q=", std::nullopt},
        {"QUJD\x80", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(submit::base64_decode(text), expected) << text;
}

} // namespace
