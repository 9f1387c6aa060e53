// JMAP records into the mail model: folders, messages, bodies, categories, HTML text, trust.
#include <gtest/gtest.h>
#include <ostrel_jmap/mail/mapping.hpp>

namespace client = ostrel_jmap::client;
namespace model = ostrel_jmap::model;
namespace mapping = ostrel_jmap::mail::mapping;
using ostrel_core::store::AuthResult;
using ostrel_core::store::FolderRole;
using ostrel_core::store::Importance;
using ostrel_core::store::Relation;

namespace {

// The smallest message that maps: an id, one mailbox and a date. The date has an offset, so 08:00
// at +01:00 has to come out as 07:00 UTC.
client::Email email(std::map<std::string, bool> mailboxes = {{"b", true}}) {
    client::Email e;
    e.id = "M1";
    e.mailbox_ids = std::move(mailboxes);
    e.received_at = "2026-03-01T08:00:00+01:00";
    return e;
}

TEST(FolderFromMailbox, MapsFieldsRightsAndCaps) {
    client::Mailbox box;
    box.id = "MB1";
    box.name = " Projekte ";
    box.parent_id = "MB0";
    box.role = "Scheduled";
    box.sort_order = 7;
    // Larger than 32 bits can hold. The count is expected to stop at 4,294,967,295 and not to wrap
    // round to a small number.
    box.unread_emails = 5'000'000'000;
    box.total_emails = 12;
    const auto entry = mapping::folder_from_mailbox("A1", box);
    EXPECT_EQ(entry.folder.id, "A1/MB1");
    EXPECT_EQ(entry.folder.account, "A1");
    EXPECT_EQ(entry.folder.parent, std::optional<ostrel_core::SharedString>("A1/MB0"));
    EXPECT_EQ(entry.folder.name, " Projekte ");
    // The role "Scheduled" maps to Outbox, in spite of its capital letter.
    EXPECT_EQ(entry.folder.role, FolderRole::Outbox);
    EXPECT_EQ(entry.folder.unread, 4'294'967'295u);
    EXPECT_EQ(entry.folder.total, 12u);
    EXPECT_EQ(entry.sort_order, 7u);
    // No rights in the record means all rights are granted. A rights object that is there but has
    // nothing set, as in the next step, means none.
    EXPECT_EQ(entry.rights, (model::FolderRights{true, true, true, true, true}));
    box.my_rights = client::MailboxRights{};
    box.parent_id.reset();
    const auto none = mapping::folder_from_mailbox("A1", box);
    EXPECT_EQ(none.rights, model::FolderRights{});
    EXPECT_FALSE(none.folder.parent);
}

// The lookup ignores case but does not trim: "INBOX" is the inbox, " inbox" is not. Unknown roles
// and a missing role both become Other.
TEST(FolderRole, LowerCasedLookup) {
    const std::pair<std::optional<std::string_view>, FolderRole> cases[] = {
        {"INBOX", FolderRole::Inbox},     {"drafts", FolderRole::Drafts},
        {"Sent", FolderRole::Sent},       {"trash", FolderRole::Trash},
        {"archive", FolderRole::Archive}, {"junk", FolderRole::Junk},
        {"outbox", FolderRole::Outbox},   {"important", FolderRole::Other},
        {" inbox", FolderRole::Other},    {std::nullopt, FolderRole::Other},
    };
    for (const auto& [role, expected] : cases)
        EXPECT_EQ(mapping::folder_role(role), expected) << role.value_or("<none>");
}

TEST(MessageFromEmail, MapsTheSummary) {
    // A message may be in several mailboxes but has one folder here. The map is ordered by key:
    // "a" is skipped because its value is false, and "b" comes before "c", so the folder is A1/b.
    auto e = email({{"c", true}, {"a", false}, {"b", true}});
    // Two senders, of which the first is kept. Its name is trimmed, while the address keeps its
    // capitals.
    e.from = {{client::EmailAddress{"  Anna  ", "Anna@Example.org"},
               client::EmailAddress{"Bob", "bob@example.org"}}};
    // A missing name and one made of blanks both become no name.
    e.to = {{client::EmailAddress{std::nullopt, "x@example.org"},
             client::EmailAddress{"   ", "y@example.org"}}};
    e.subject = " Hallo ";
    e.preview = "eins\n  zwei";
    e.has_attachment = true;
    // The $color: and $label: spellings of "projekt" give one category, and "urlaub" counts
    // without a prefix. The empty "$label:" and "off", which is set to false, give none, and $seen
    // and $mdnsent become flags of the message.
    e.keywords = {
        {"$color:projekt", true}, {"$label:projekt", true}, {"$seen", true},    {"urlaub", true},
        {"$flagged", false},      {"$label:", true},        {"$mdnsent", true}, {"off", false}};
    // The two headers contradict each other on purpose: Importance says low, and X-Priority 1
    // stands for the highest. Importance wins.
    e.importance = "low";
    e.x_priority = "1";
    const auto m = mapping::message_from_email("A1", e);
    ASSERT_TRUE(m) << mapping::to_string(m.error());
    EXPECT_EQ(m->id, "A1/M1");
    EXPECT_EQ(m->folder, "A1/b");
    // 1772348400 is 2026-03-01 07:00 UTC, the helper's 08:00 less its offset of one hour.
    EXPECT_EQ(m->date, (model::Instant{1772348400, 0}));
    EXPECT_EQ(m->from, (model::Address{"Anna@Example.org", "Anna"}));
    EXPECT_EQ(m->to, (std::vector<model::Address>{{"x@example.org", std::nullopt},
                                                  {"y@example.org", std::nullopt}}));
    EXPECT_TRUE(m->cc.empty());
    EXPECT_EQ(m->subject, " Hallo ");
    // The line break and the blanks after it shrink to one blank in the preview, while the subject
    // above keeps its outer blanks.
    EXPECT_EQ(m->preview, "eins zwei");
    EXPECT_FALSE(m->unread);
    EXPECT_FALSE(m->flagged);
    EXPECT_TRUE(m->receipt_answered);
    EXPECT_TRUE(m->has_attachment);
    EXPECT_EQ(m->categories, (std::vector<std::string>{"projekt", "urlaub"}));
    EXPECT_EQ(m->importance, Importance::Low);
}

TEST(MessageFromEmail, UnreadFlagAndFailures) {
    auto e = email();
    auto m = mapping::message_from_email("A1", e);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->unread);
    EXPECT_EQ(m->from, model::Address{});
    EXPECT_EQ(m->importance, Importance::Normal);
    // A keyword that is listed as false counts as not set, so the message stays unread.
    e.keywords = {{"$seen", false}, {"$flagged", true}};
    // The fraction .5 has to arrive as 500,000,000 nanoseconds beside the same whole seconds.
    e.received_at = "2026-03-01T07:00:00.5Z";
    m = mapping::message_from_email("A1", e);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->unread);
    EXPECT_TRUE(m->flagged);
    EXPECT_EQ(m->date, (model::Instant{1772348400, 500'000'000}));

    e.received_at = "gestern";
    EXPECT_EQ(mapping::to_string(mapping::message_from_email("A1", e).error()),
              R"(BadTimestamp("gestern"))");
    // The missing mailbox is reported first.
    e.mailbox_ids = {{"a", false}};
    EXPECT_EQ(mapping::to_string(mapping::message_from_email("A1", e).error()),
              R"(NoMailbox("M1"))");
    e.mailbox_ids.clear();
    EXPECT_EQ(mapping::message_from_email("A1", e).error().kind,
              mapping::MappingError::Kind::NoMailbox);
}

TEST(KeywordCodec, PlainKeywordsRoundTrip) {
    // Capitals, blanks and bytes outside ASCII are written as "=" and two hex digits, while small
    // letters stay: B is =42, ü its two bytes =c3=bc, the blank =20, A =41. With capitals escaped,
    // the name's case does not hang on the case of the keyword.
    EXPECT_EQ(mapping::category_plain_keyword("Büro A"), "=42=c3=bcro=20=41");
    EXPECT_EQ(mapping::keyword_category("=42=c3=bcro=20=41"), "Büro A");
    for (const std::string name : {"Büro A", "a/b ~c", "x=y", "Ärger 100%", "plain-name_1.0"})
        EXPECT_EQ(mapping::keyword_category(mapping::category_plain_keyword(name)), name) << name;
    // Hex digits are read in either case, though the encoder writes small ones.
    EXPECT_EQ(mapping::keyword_category("=C3=BC"), "ü");
    // After "=" two characters are read as a number: "+A" is 10, a line feed, and the b that
    // follows stands for itself.
    EXPECT_EQ(mapping::keyword_category("a=+Ab"), "a\nb");
    EXPECT_EQ(mapping::keyword_category("=c3"), "=c3"); // not UTF-8 once decoded
    // What is no valid escape stays as it stands: "=zz", and an "=" with nothing after it.
    EXPECT_EQ(mapping::keyword_category("x=zz="), "x=zz=");
    // Prefixed keywords take another path than plain ones: the rest is trimmed and put in lower
    // case, and a blank rest gives no category.
    EXPECT_EQ(mapping::keyword_category("$label:  Reise "), "reise");
    EXPECT_EQ(mapping::keyword_category("$COLOR:rot"), "rot");
    EXPECT_FALSE(mapping::keyword_category("$label:"));
    EXPECT_FALSE(mapping::keyword_category("$label:   "));
    // System keywords and well-known flag words such as NonJunk are not categories, although the
    // latter has no "$" to mark it.
    EXPECT_FALSE(mapping::keyword_category("$answered"));
    EXPECT_FALSE(mapping::keyword_category("NonJunk"));
    EXPECT_FALSE(mapping::keyword_category(""));
}

TEST(KeywordCodec, CategoryChanges) {
    using Changes = std::vector<std::pair<std::string, bool>>;
    const std::vector<std::string> reise = {"reise"};
    // With the same name in both lists the addition wins: $label:reise is set to true and does not
    // appear again as false. The two other spellings are still cleared, so the category ends up
    // under one keyword.
    EXPECT_EQ(mapping::category_keyword_changes(reise, reise),
              (Changes{{"$label:reise", true}, {"$color:reise", false}, {"reise", false}}));
    const std::vector<std::string> add = {"Büro A", "   "};
    const std::vector<std::string> remove = {"Alt", " "};
    // Adding writes the $label: form alone, with the name made plain: "Büro A" becomes buero_a.
    // Removing clears all three forms a category may have been stored in, for "Alt" also the
    // escaped =41lt. Blank names are dropped from both lists.
    EXPECT_EQ(mapping::category_keyword_changes(add, remove), (Changes{{"$label:buero_a", true},
                                                                       {"$label:alt", false},
                                                                       {"$color:alt", false},
                                                                       {"=41lt", false}}));
}

TEST(ScopedIds, JoinAndSplit) {
    EXPECT_EQ(mapping::scoped_id("A1", "M/2"), "A1/M/2");
    using Pair = std::optional<std::pair<std::string_view, std::string_view>>;
    // The first slash separates account and object, so "a/b/c" is a and "b/c": an object id may
    // hold slashes, an account id may not. The result consists of views into the argument, which
    // has to outlive them.
    EXPECT_EQ(mapping::split_scoped_id("a/b/c"), (Pair{{"a", "b/c"}}));
    // Both halves have to be non-empty, so code that gets a pair can use either half without
    // checking it.
    EXPECT_EQ(mapping::split_scoped_id("acc/"), Pair{});
    EXPECT_EQ(mapping::split_scoped_id("/x"), Pair{});
    EXPECT_EQ(mapping::split_scoped_id("plain"), Pair{});
}

TEST(HtmlToText, BlocksSkippedElementsAndReferences) {
    // A closing block element ends the line, the style element goes with its content, and named
    // and numeric references are decoded.
    EXPECT_EQ(mapping::html_to_text("<p>Hallo&nbsp;Welt</p><style>p{color:red}</style>"
                                    "<div>Zweite&#x20;Zeile</div>"),
              "Hallo Welt\nZweite Zeile");
    // Any "<" opens a tag, even before a blank. This one has no ">", so the rest of the text goes
    // with it.
    EXPECT_EQ(mapping::html_to_text("a < b"), "a");
    // An unknown name and a number that is no Unicode character, such as the surrogate D800, are
    // left as written. "&#+65;" is read as 65 and gives A.
    EXPECT_EQ(mapping::html_to_text("x &foo; &#xD800; &#+65; &lt;&gt;&amp;&quot;&apos;"),
              "x &foo; &#xD800; A <>&\"'");
    // Two &nbsp; keep their width, but a run of ordinary white space, line break included, becomes
    // one blank.
    EXPECT_EQ(mapping::html_to_text("a&nbsp;&nbsp;b  \n  c"), "a  b c");
    // Element names match in any case. A script that is not closed hides everything up to the end.
    EXPECT_EQ(mapping::html_to_text("<HEAD><TITLE>t</TITLE></head>Body<br>next<SCRIPT>x"),
              "Body\nnext");
    // Blanks beside a break and empty lines between the blocks vanish, so two list items give two
    // lines.
    EXPECT_EQ(mapping::html_to_text("<ul><li>eins</li>\r\n<li> zwei </li></ul>"), "eins\nzwei");
    // A decoded reference is not read again: the "&" that comes out of &amp; does not start a new
    // one with the text after it.
    EXPECT_EQ(mapping::html_to_text("&amp;verylongname;"), "&verylongname;");
}

TEST(HeaderParameter, FindsTheNamedParameter) {
    constexpr std::string_view kValue =
        "application/pkcs7-mime; name=smime.p7m; smime-type=signed-data";
    EXPECT_EQ(mapping::header_parameter(kValue, "SMIME-TYPE"), "signed-data");
    // The bare "x" has no "=" and is passed over. Blanks round the "=" and the quotes are not part
    // of the value.
    EXPECT_EQ(mapping::header_parameter("a/b; x; smime-type = \"signed-data\" ", "smime-type"),
              "signed-data");
    // What stands before the first semicolon is the header's main value, so it is not matched even
    // if it looks like a parameter.
    EXPECT_FALSE(mapping::header_parameter("smime-type=x", "smime-type"));
    EXPECT_FALSE(mapping::header_parameter("a/b; name=x", "smime-type"));
}

TEST(ParseRelated, ReplyOrForwardWithAnId) {
    // Blanks round both words are ignored, but the word itself must be in lower case: "Reply M1"
    // is refused below.
    EXPECT_EQ(mapping::parse_related(" forward  M1-x "),
              (std::pair<Relation, std::string>{Relation::Forward, "M1-x"}));
    EXPECT_EQ(mapping::parse_related("reply M_2"),
              (std::pair<Relation, std::string>{Relation::Reply, "M_2"}));
    EXPECT_FALSE(mapping::parse_related("Reply M1"));
    // A slash separates account and message in scoped ids, and an id that holds one is turned down
    // here.
    EXPECT_FALSE(mapping::parse_related("reply a/b"));
    EXPECT_FALSE(mapping::parse_related("reply"));
    EXPECT_FALSE(mapping::parse_related("reply  "));
}

// Only the block the receiving server put on top counts: a header below the first one it did
// not write may have come with the message.
TEST(AuthenticationResults, OnlyTheTrustedBlockOnTopCounts) {
    struct Case {
        const char* name;
        std::vector<std::string> headers;
        model::SenderAuth expected;
    };
    // All three results at their default, None: the expected outcome whenever no trusted header
    // stands on top.
    const model::SenderAuth none{};
    // In the first row both top headers come from mx1 and are read together: dkim fails in one and
    // passes in the other, which gives Pass. The third header is a stranger's and ends the block,
    // so its dmarc result stays out. In the later rows the block ends before it starts.
    const Case cases[] = {
        {"one block of two headers",
         {"MX1; dkim=fail header.d=example.org; spf=pass smtp.mailfrom=example.org",
          "mx1; dkim=pass", "evil.example; dmarc=pass"},
         {AuthResult::Pass, AuthResult::Pass, AuthResult::None}},
        {"a stranger's header on top", {"evil.example; dkim=pass; spf=pass; dmarc=pass"}, none},
        {"a trusted id below a stranger's header",
         {"evil.example; spf=fail", "mx1; dkim=pass; spf=pass; dmarc=pass"},
         none},
        {"a trusted id below a damaged header", {"not a header ;;;", "mx1; dkim=pass"}, none},
        {"a longer id", {"mx10; dkim=pass"}, none},
    };
    // The blank is deliberate: configured ids are trimmed, and compared without regard to case, as
    // MX1 in the first row shows. The whole id has to match, so mx10 is not mx1.
    const std::vector<std::string> trusted = {" mx1"};
    for (const Case& c : cases) {
        EXPECT_EQ(mapping::sender_auth(c.headers, trusted), c.expected) << c.name;
        // With no trusted ids even the same good headers yield nothing.
        EXPECT_EQ(mapping::sender_auth(c.headers, {}), none) << c.name;
    }
}

// Derives the blob id from the part id, so part "3" has blob "B3". A multipart node gets neither,
// having no content of its own to fetch.
client::BodyPart part(std::string type, std::optional<std::string> id = std::nullopt) {
    client::BodyPart p;
    p.type = std::move(type);
    p.part_id = id;
    p.blob_id = id ? std::optional<std::string>("B" + *id) : std::nullopt;
    return p;
}

// A signed message as a server lists it: the signature part is in the structure and also among the
// attachments, next to a real PDF. The content id has doubled angle brackets and blanks round it,
// to test the clean-up.
client::EmailBody signed_body() {
    client::EmailBody b;
    b.id = "M1";
    auto root = part("multipart/signed");
    root.sub_parts = std::vector<client::BodyPart>{part("text/plain", "1"),
                                                   part("application/pgp-signature", "2")};
    b.body_structure = root;
    b.text_body = {part("text/plain", "1")};
    b.body_values["1"] = client::BodyValue{"Hallo", false, false};
    b.attachments = {part("application/pgp-signature", "2"), part("application/pdf", "3")};
    b.attachments[1].name = "a.pdf";
    b.attachments[1].cid = " <<img1@x>> ";
    b.attachments[1].disposition = "inline";
    b.attachments[1].size = 42;
    return b;
}

TEST(BodyFromEmail, SignedMessageDropsItsSignaturePart) {
    // The root type multipart/signed marks the message as signed, and the signature part is then
    // kept from the list of attachments.
    const auto fetched = mapping::body_from_email(signed_body(), {});
    EXPECT_TRUE(fetched.body.signature.is_signed());
    ASSERT_EQ(fetched.body.attachments.size(), 1u);
    // " <<img1@x>> " loses its blanks and all its brackets, which leaves the bare id. The final
    // true comes from the disposition "inline".
    EXPECT_EQ(fetched.body.attachments[0],
              (model::Attachment{"B3", "a.pdf", "application/pdf", "img1@x", 42, true}));
    auto unsigned_body = signed_body();
    // Only the structure changes; the list of attachments is the same. As the message no longer
    // counts as signed, its signature file is listed as an ordinary attachment.
    unsigned_body.body_structure = part("multipart/mixed");
    const auto listed = mapping::body_from_email(unsigned_body, {});
    EXPECT_EQ(listed.body.signature, model::SignatureStatus::none());
    ASSERT_EQ(listed.body.attachments.size(), 2u);
    EXPECT_EQ(listed.body.attachments[0].mime_type, "application/pgp-signature");
}

TEST(BodyFromEmail, TextHtmlHeadersAndFlags) {
    client::EmailBody b;
    b.id = "M1";
    // Part 9 has no entry in body_values and is passed over. The values of 1 and 2 are joined with
    // a line break, in the order of the parts.
    b.html_body = {part("TEXT/HTML", "1"), part("text/html", "9"), part("text/html", "2")};
    b.text_body = {part("text/plain", "7")}; // no value: ignored
    // Each of the two values sets a different flag, and both flags are expected on the body: one
    // affected part is enough.
    b.body_values["1"] = client::BodyValue{"<p>Eins</p>", false, true};
    b.body_values["2"] = client::BodyValue{"<p>Zwei</p>", true, false};
    // Looks like part 7 but has another key. Values are found by the exact part id, so "other"
    // must not turn up in the text.
    b.body_values["7x"] = client::BodyValue{"other", true, true};
    b.keywords = {{"$draft", true}};
    b.bcc = {{client::EmailAddress{" B ", "b@example.org"}}};
    b.related = "reply M7";
    b.disposition_notification_to = "Anna <anna@example.org>";
    b.return_path = "<bounce@example.org>";
    b.authentication_results = {{"mx.example.org; spf=pass"}};
    const std::vector<std::string> trusted = {"MX.example.org"};
    const auto fetched = mapping::body_from_email(b, trusted);
    EXPECT_EQ(fetched.body.html, "<p>Eins</p>\n<p>Zwei</p>");
    // The only text part has no value, so the text is made from the HTML instead.
    EXPECT_EQ(fetched.body.text, "Eins\nZwei");
    EXPECT_TRUE(fetched.body.truncated);
    EXPECT_TRUE(fetched.body.encoding_problem);
    EXPECT_EQ(fetched.body.receipt_to, (model::Address{"anna@example.org", "Anna"}));
    EXPECT_EQ(fetched.body.return_path, "bounce@example.org");
    EXPECT_EQ(fetched.body.sender_auth.spf, AuthResult::Pass);
    // The arrival is judged with the trusted ids: the same message read without any gives Unknown
    // further down, though its headers have not changed.
    EXPECT_EQ(fetched.body.arrival, model::Arrival::External);
    EXPECT_EQ(fetched.bcc, (std::vector<model::Address>{{"b@example.org", "B"}}));
    EXPECT_EQ(fetched.related, (std::pair<Relation, std::string>{Relation::Reply, "M7"}));
    EXPECT_TRUE(fetched.draft);

    const auto untrusted = mapping::body_from_email(b, {});
    EXPECT_EQ(untrusted.body.arrival, model::Arrival::Unknown);
    EXPECT_EQ(untrusted.body.sender_auth, model::SenderAuth{});

    // A record with no fields set maps without an error. The text is empty, while the HTML is
    // absent, so callers can tell that there was none.
    client::EmailBody empty;
    const auto nothing = mapping::body_from_email(empty, trusted);
    EXPECT_EQ(nothing.body.text, "");
    EXPECT_FALSE(nothing.body.html);
    EXPECT_FALSE(nothing.body.truncated);
    EXPECT_FALSE(nothing.draft);
    EXPECT_FALSE(nothing.related);
}

} // namespace
