// The verdicts of a shown message: authentication from real Authentication-Results values,
// signature and encryption, importance, and when a read receipt may be offered.

#include <gtest/gtest.h>
#include <optional>
#include <ostrel_core/headers.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/reading_state.hpp>
#include <string>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
using ostrel_mail_ui::reading::reading_state;
using ostrel_mail_ui::reading::ReadingState;

// Only the id, folder and sender are set; importance and the receipt flag keep their defaults,
// which the tables below count on when they expect 0 for a plain message. The folder id decides no
// verdict here: reading_state takes the role as its own argument, so the same message can also
// stand for mail in Junk or Sent.
cs::Message message_in(const char* folder) {
    cs::Message m;
    m.id = cs::MessageId("m1");
    m.folder = cs::FolderId(folder);
    m.from = {"carla@example.org", "Carla"};
    return m;
}

// The body's verdicts as the mail engine reads them from the header value.
cs::MessageBody body_with_auth(const std::string& authentication_results) {
    cs::MessageBody b;
    // Going through the real parser ties the expected verdicts to header text and not to results
    // set by hand. EXPECT is used because the ASSERT macros cannot leave a function that returns a
    // value; the code therefore runs on after a failed parse, and the check below keeps the empty
    // optional from being dereferenced.
    const auto parsed = ostrel_core::headers::parse_authentication_results(authentication_results);
    EXPECT_TRUE(parsed.has_value()) << authentication_results;
    if (parsed)
        b.sender_auth = parsed->verdict();
    return b;
}

// The table holds all 27 combinations of pass, fail and absent for the three methods, so a changed
// precedence between them shows up as a wrong row.
TEST(ReadingState, AuthFromDmarcSpfAndDkim) {
    // "-": the method is absent from the header.
    struct Case {
        const char* dmarc;
        const char* spf;
        const char* dkim;
        // 0 is no verdict, 1 verified, 2 failed.
        std::uint8_t auth;
    };
    const std::vector<Case> cases = {
        // DMARC passed: verified, whatever SPF and DKIM say.
        {"pass", "-", "-", 1},
        {"pass", "pass", "-", 1},
        {"pass", "fail", "-", 1},
        {"pass", "-", "pass", 1},
        {"pass", "pass", "pass", 1},
        {"pass", "fail", "pass", 1},
        {"pass", "-", "fail", 1},
        {"pass", "pass", "fail", 1},
        {"pass", "fail", "fail", 1},
        // DMARC failed: failed, whatever SPF and DKIM say.
        {"fail", "-", "-", 2},
        {"fail", "pass", "-", 2},
        {"fail", "fail", "-", 2},
        {"fail", "-", "pass", 2},
        {"fail", "pass", "pass", 2},
        {"fail", "fail", "pass", 2},
        {"fail", "-", "fail", 2},
        {"fail", "pass", "fail", 2},
        {"fail", "fail", "fail", 2},
        // No DMARC verdict: a failed SPF without a passing DKIM fails; nothing else decides.
        {"-", "-", "-", 0},
        {"-", "pass", "-", 0},
        {"-", "fail", "-", 2},
        {"-", "-", "pass", 0},
        {"-", "pass", "pass", 0},
        {"-", "fail", "pass", 0},
        {"-", "-", "fail", 0},
        {"-", "pass", "fail", 0},
        {"-", "fail", "fail", 2},
    };
    for (const Case& c : cases) {
        // Each case is spelled out as header text, starting with the name of the checking server.
        // With DMARC absent, SPF "fail" and DKIM "pass", a dkim=pass part and then an spf=fail
        // part are appended, and the result must be 0 because the passing DKIM offsets the failed
        // SPF.
        std::string header = "mx.example.org";
        // The C string is wrapped first, since == on two const char pointers compares addresses
        // and not text.
        if (std::string(c.dkim) != "-")
            header += std::string("; dkim=") + c.dkim + " header.d=example.org";
        if (std::string(c.spf) != "-")
            header += std::string("; spf=") + c.spf + " smtp.mailfrom=carla@example.org";
        if (std::string(c.dmarc) != "-")
            header += std::string("; dmarc=") + c.dmarc + " header.from=example.org";
        // With all three methods absent nothing was appended. The header syntax then wants the
        // word "none" after the server's name, so the row of three dashes still parses and must
        // give 0.
        if (header == "mx.example.org")
            header += "; none";
        // The Inbox role matters: in a folder of own mail, such as Sent, a failed result would
        // come out as 0, as the next test shows.
        const auto state =
            reading_state(message_in("inbox"), body_with_auth(header), cs::FolderRole::Inbox);
        EXPECT_EQ(state.auth, c.auth) << header;
    }
}

// The table compares whole ReadingState values, so a field that is set when it should stay 0 fails
// a case just as a missing verdict does.
TEST(ReadingState, EachVerdictFromMessageBodyAndFolder) {
    const cs::Message plain = message_in("inbox");
    cs::MessageBody verified = body_with_auth("mx.example.org; dmarc=pass");
    // The body is taken by value, so the change lands in a copy and the shared bodies stay as they
    // are for the other cases.
    auto with = [](cs::MessageBody b, auto change) {
        change(b);
        return b;
    };
    // Starts from a new copy of plain each time; otherwise the high importance of one case would
    // leak into the next.
    auto msg = [&](auto change) {
        cs::Message m = plain;
        change(m);
        return m;
    };
    // The address alone makes the request: no return path is set here and the message names no
    // recipients, yet the Inbox case wants offer_receipt 1. How plausible a request is does not
    // enter this verdict.
    const cs::MessageBody receipt = with(cs::MessageBody{}, [](cs::MessageBody& b) {
        b.receipt_to = ostrel_core::Address{"carla@example.org", {}};
    });
    struct Case {
        const char* what;
        cs::Message message;
        // nullopt is a message shown without its body. Importance is then the one verdict still
        // expected, because it is read from the message.
        std::optional<cs::MessageBody> body;
        cs::FolderRole role;
        ReadingState want;
    };
    // Fields: offer_receipt, encrypted, truncated, encoding_problem, importance, auth, signature.
    const std::vector<Case> cases = {
        {"no body: only the importance",
         msg([](cs::Message& m) { m.importance = cs::Importance::High; }),
         std::nullopt,
         cs::FolderRole::Inbox,
         {0, 0, 0, 0, 1, 0, 0}},
        {"no body, receipt answered or not: nothing",
         plain,
         std::nullopt,
         cs::FolderRole::Inbox,
         {0, 0, 0, 0, 0, 0, 0}},
        {"importance normal",
         plain,
         cs::MessageBody{},
         cs::FolderRole::Inbox,
         {0, 0, 0, 0, 0, 0, 0}},
        {"importance high",
         msg([](cs::Message& m) { m.importance = cs::Importance::High; }),
         cs::MessageBody{},
         cs::FolderRole::Inbox,
         {0, 0, 0, 0, 1, 0, 0}},
        {"importance low",
         msg([](cs::Message& m) { m.importance = cs::Importance::Low; }),
         cs::MessageBody{},
         cs::FolderRole::Inbox,
         {0, 0, 0, 0, 2, 0, 0}},
        {"encrypted: no signature mark",
         plain,
         with(cs::MessageBody{},
              [](cs::MessageBody& b) { b.signature = cs::Signature::encrypted(); }),
         cs::FolderRole::Inbox,
         {0, 1, 0, 0, 0, 0, 0}},
        {"signed, valid",
         plain,
         with(cs::MessageBody{},
              [](cs::MessageBody& b) {
                  // The number follows the verdict: valid gives 1, invalid 2, unverified 3. The
                  // kind of signature varies between the cases but has no field of its own in the
                  // result.
                  b.signature = cs::Signature::signed_with(cs::SignatureVerdict::SignedValid,
                                                           cs::SignatureKind::Smime);
              }),
         cs::FolderRole::Inbox,
         {0, 0, 0, 0, 0, 0, 1}},
        {"signed, invalid",
         plain,
         with(cs::MessageBody{},
              [](cs::MessageBody& b) {
                  b.signature = cs::Signature::signed_with(cs::SignatureVerdict::SignedInvalid,
                                                           cs::SignatureKind::Pgp);
              }),
         cs::FolderRole::Inbox,
         {0, 0, 0, 0, 0, 0, 2}},
        {"signed, not checked",
         plain,
         with(cs::MessageBody{},
              [](cs::MessageBody& b) {
                  b.signature = cs::Signature::signed_with(cs::SignatureVerdict::SignedUnverified,
                                                           cs::SignatureKind::Smime);
              }),
         cs::FolderRole::Inbox,
         {0, 0, 0, 0, 0, 0, 3}},
        {"truncated and badly encoded",
         plain,
         with(cs::MessageBody{},
              [](cs::MessageBody& b) {
                  // Both flags are set in one case, and each must reach its own field without
                  // hiding the other.
                  b.truncated = true;
                  b.encoding_problem = true;
              }),
         cs::FolderRole::Inbox,
         {0, 0, 1, 1, 0, 0, 0}},
        {"a receipt request in the inbox",
         plain,
         receipt,
         cs::FolderRole::Inbox,
         {1, 0, 0, 0, 0, 0, 0}},
        {"the same, already answered",
         msg([](cs::Message& m) { m.receipt_answered = true; }),
         receipt,
         cs::FolderRole::Inbox,
         {0, 0, 0, 0, 0, 0, 0}},
        {"a receipt request in Junk", plain, receipt, cs::FolderRole::Junk, {0, 0, 0, 0, 0, 0, 0}},
        {"a receipt request in a folder the source does not know",
         plain,
         receipt,
         cs::FolderRole::Other,
         {1, 0, 0, 0, 0, 0, 0}},
        {"verified in the inbox", plain, verified, cs::FolderRole::Inbox, {0, 0, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reading_state(c.message, c.body, c.role), c.want) << c.what;

    // Own mail: neither authentication nor a receipt offer, but the signature still counts.
    cs::MessageBody own = with(receipt, [](cs::MessageBody& b) {
        // The body carries failed authentication, a receipt request and a valid signature at once,
        // so that each 0 expected below is something held back and not something that was never
        // there.
        b.sender_auth = {cs::AuthResult::Fail, cs::AuthResult::Fail, cs::AuthResult::Fail};
        b.signature =
            cs::Signature::signed_with(cs::SignatureVerdict::SignedValid, cs::SignatureKind::Smime);
    });
    for (const cs::FolderRole role :
         {cs::FolderRole::Drafts, cs::FolderRole::Sent, cs::FolderRole::Outbox}) {
        const ReadingState s = reading_state(plain, own, role);
        EXPECT_EQ(s.auth, 0) << int(role);
        EXPECT_EQ(s.offer_receipt, 0) << int(role);
        EXPECT_EQ(s.signature, 1) << int(role);
    }
    // The same body in the Inbox gives 2, which shows that the zeros above come from the folder's
    // role.
    EXPECT_EQ(reading_state(plain, own, cs::FolderRole::Inbox).auth, 2);
}

TEST(ReadingState, FolderRoleFromTheSourceAndOtherForAnUnknownFolder) {
    cs::Store store;
    store.insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
    cs::Folder sent;
    sent.id = cs::FolderId("a/sent");
    sent.account = cs::AccountId("a");
    sent.name = "Sent";
    sent.role = cs::FolderRole::Sent;
    store.insert_folder(sent);
    EXPECT_EQ(ostrel_mail_ui::reading::folder_role(store, cs::FolderId("a/sent")),
              cs::FolderRole::Sent);
    // An id the store does not hold gives Other and no error. Such a folder counts as ordinary
    // incoming mail: the table above still offers a receipt for Other.
    EXPECT_EQ(ostrel_mail_ui::reading::folder_role(store, cs::FolderId("gone")),
              cs::FolderRole::Other);
}

} // namespace
