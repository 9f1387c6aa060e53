// What replies, replies to all and forwards start with: subject prefixes in both languages, the
// recipients without the user's own addresses, the identity they go out from, the quoted body,
// and a new message's body with a text.

#include <compose_fixture.hpp>
#include <document_print.hpp>
#include <gtest/gtest.h>
#include <ostrel_mail_ui/reply_texts.hpp>

namespace {

namespace doc = rte_model::doc;
namespace session = ostrel_mail_ui::session;
using ostrel_core::store::Address;
using ostrel_core::store::Message;
using session::ResponseKind;
using Strings = std::vector<std::string>;

Address at(std::string email, std::optional<std::string> name = std::nullopt) {
    return Address{std::move(email), std::move(name)};
}

// Subject and date keep their defaults; tests that need them set them afterwards.
Message message(Address from, std::vector<Address> to, std::vector<Address> cc = {}) {
    Message m;
    m.from = std::move(from);
    m.to = std::move(to);
    m.cc = std::move(cc);
    return m;
}

// Passes a plain block. The expected prints below show it as "S:", unlike the lines of a text,
// which print as "N:".
doc::Block signature_line(std::string_view text) {
    return doc::Block::plain(text);
}

} // namespace

// A known prefix of the right kind, in either language and any case tried here, is kept as
// written; otherwise the current language's prefix is put in front of the trimmed subject.
TEST(ReplyTexts, SubjectsGetTheirPrefixOnceInEitherLanguage) {
    struct Case {
        const char* language;
        ResponseKind kind;
        const char* subject;
        const char* expected;
    };
    // "RE:x" counts as prefixed without a space after the colon, but "Re : x" does not, because of
    // the space before it, and "Antw:" is not a known prefix. A reply does not accept "FW:" as its
    // own, nor a forward "Re:", so those get a second prefix. A blank subject leaves the prefix
    // with its trailing space.
    const Case cases[] = {
        {"en", ResponseKind::Reply, "  Re: Meeting  ", "Re: Meeting"},
        {"en", ResponseKind::Reply, "Meeting", "RE: Meeting"},
        {"de", ResponseKind::Reply, "Meeting", "AW: Meeting"},
        {"de", ResponseKind::ReplyAll, "Meeting", "AW: Meeting"},
        {"en", ResponseKind::Reply, "AW: Meeting", "AW: Meeting"},
        {"en", ResponseKind::ReplyAll, "RE:x", "RE:x"},
        {"en", ResponseKind::Reply, "Re : x", "RE: Re : x"},
        {"de", ResponseKind::Reply, "Antw: x", "AW: Antw: x"},
        {"en", ResponseKind::Reply, "FW: x", "RE: FW: x"},
        {"en", ResponseKind::Forward, "Re: Meeting", "FW: Re: Meeting"},
        {"de", ResponseKind::Forward, "Re: Meeting", "WG: Re: Meeting"},
        {"en", ResponseKind::Forward, "fwd: x", "fwd: x"},
        {"en", ResponseKind::Forward, "WG: x", "WG: x"},
        {"de", ResponseKind::Forward, "FW:x", "FW:x"},
        {"en", ResponseKind::Reply, "", "RE: "},
        {"de", ResponseKind::Forward, " \t", "WG: "},
    };
    for (const Case& c : cases) {
        // The language stays set after the call, so each case chooses its own before asking for
        // the subject.
        compose_fixture::use_language(c.language);
        EXPECT_EQ(session::response_subject(c.kind, c.subject), c.expected)
            << c.language << " " << c.subject;
    }
    // The last case leaves German set; this puts English back for tests that run later in the same
    // process.
    compose_fixture::use_language("en");
}

TEST(ReplyTexts, RecipientsLeaveOutTheUserAndComeOnce) {
    // The blanks and the capitals are deliberate input: the user's addresses have to be recognised
    // whatever their case and surrounding spaces.
    const Strings own = {" Anna@Example.org ", "anna.berg@example.org"};
    const Address anna = at("anna@example.org", "Anna");
    const Address ben = at("ben@example.org", "Ben");
    const Address carl = at("carl@example.org");
    const Address dora = at("dora@example.org", "Dora");
    struct Case {
        const char* what;
        ResponseKind kind;
        Message source;
        std::vector<Address> to;
        std::vector<Address> cc;
    };
    // In the third case To loses anna as the user's own and the second Carl as a twin; Cc loses
    // CARL and ben, who are already in To, and anna.berg, also the user's own. That leaves ben and
    // carl in To and dora in Cc, in their first spelling. When the sender is the user, the
    // message's own To takes the sender's place, and Cc is kept only for a reply to all.
    const Case cases[] = {
        {"reply: the sender", ResponseKind::Reply, message(ben, {anna, carl}, {dora}), {ben}, {}},
        {"reply all: sender and To, then Cc",
         ResponseKind::ReplyAll,
         message(ben, {anna, carl}, {dora}),
         {ben, carl},
         {dora}},
        {"reply all: in both lists or in another case, once and in To",
         ResponseKind::ReplyAll,
         message(
             ben, {anna, carl, at("Carl@Example.org ")},
             {at("CARL@example.org"), dora, at("ben@EXAMPLE.org"), at("anna.berg@example.org")}),
         {ben, carl},
         {dora}},
        {"reply to one's own message: its To",
         ResponseKind::Reply,
         message(at("ANNA@example.org "), {carl, dora}, {ben}),
         {carl, dora},
         {}},
        {"reply all to one's own message: To and Cc",
         ResponseKind::ReplyAll,
         message(at("ANNA@example.org "), {carl, anna}, {ben}),
         {carl},
         {ben}},
        {"every address the user's own: back to the sender",
         ResponseKind::ReplyAll,
         message(anna, {at("anna.berg@example.org")}, {at(" anna@example.org")}),
         {anna},
         {}},
        {"a forward: nobody", ResponseKind::Forward, message(ben, {anna, carl}, {dora}), {}, {}},
    };
    // The lists are compared as vectors, so the order of the recipients counts too.
    for (const Case& c : cases) {
        const auto got = session::reply_recipients(c.kind, c.source, own);
        EXPECT_EQ(got.to, c.to) << c.what;
        EXPECT_EQ(got.cc, c.cc) << c.what;
    }
}

// The choice falls through in this order: a preferred identity of the account, one whose address
// is among the message's addresses, the one with the account's own address, the account's first,
// and at last index 0.
TEST(ReplyTexts, TheIdentityIsTheOneTheMessageWentTo) {
    using ostrel_core::store::Id;
    // Account a's identities start at index 1, behind one of account b, so an answer that ignores
    // the account or merely falls back to 0 shows up as a wrong number.
    const std::vector<session::IdentityChoice> identities = {
        {"Ben", "ben@b.org", Id("b"), Id("ib")},
        {"Info", "info@a.org", Id("a"), Id("ia1")},
        {"Anna", "anna@a.org", Id("a"), Id("ia2")},
        {"Team", "team@a.org", Id("a"), Id("ia3")},
    };
    struct Case {
        const char* what;
        const char* account;
        const char* own;
        std::optional<Id> preferred;
        std::vector<Address> addresses;
        std::size_t index;
    };
    const Case cases[] = {
        {"the draft's identity", "a", "anna@a.org", Id("ia3"), {at("info@a.org")}, 3},
        {"a preferred one of another account does not count", "a", "anna@a.org", Id("ib"), {}, 2},
        {"an unknown preferred one does not count", "a", "anna@a.org", Id("zz"), {}, 2},
        {"where the message went", "a", "anna@a.org", std::nullopt, {at(" TEAM@a.org ")}, 3},
        {"the first identity in list order",
         "a",
         "anna@a.org",
         std::nullopt,
         {at("team@a.org"), at("info@a.org")},
         1},
        {"another account's address does not count",
         "a",
         "anna@a.org",
         std::nullopt,
         {at("ben@b.org")},
         2},
        {"the account's own address", "a", " ANNA@A.org", std::nullopt, {}, 2},
        {"else the account's first", "a", "x@a.org", std::nullopt, {}, 1},
        {"an account without identities", "c", "c@c.org", std::nullopt, {at("team@a.org")}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            session::choose_identity(identities, Id(c.account), c.own, c.preferred, c.addresses),
            c.index)
            << c.what;
    // 0 is also the answer for an empty list, so a caller has to check for that before using it as
    // an index.
    EXPECT_EQ(session::choose_identity({}, Id("a"), "a@a.org", std::nullopt, {}), 0u);
}

TEST(ReplyTexts, TheQuotedBodyHasTheHeaderAndTheTextInEitherLanguage) {
    Message source = message(at("ben@example.org", "Ben Kurz"),
                             {at("anna@example.org", "Anna"), at("carl@example.org")});
    // The blanks show that the header quotes the subject untrimmed, unlike response_subject(); the
    // print has them after the space that follows the label.
    source.subject = "  Frage ";
    source.date = {1'767'261'600, 0}; // 2026-01-01 10:00 UTC
    ostrel_mail_ui::list::DisplaySettings settings;
    // The locale is set apart from the language chosen by use_language(). Both are switched
    // together here, so that labels and date come out in one language.
    settings.locale = "de-DE";

    compose_fixture::use_language("de");
    // A line without a marker is already a quote of depth 1, and each ">" adds one, so ">>älter"
    // prints as Q3. The blank lines at the end of the text give no quotes. The signature stands
    // between the room to write and the header.
    EXPECT_EQ(document_print::print(session::quoted_body({signature_line("Gruß")}, source,
                                                         "Hallo\n> alt\n>>älter\n\n \n", settings)),
              (Strings{"N:", "N:", "S:'Gruß'", "H:*Von:*' Ben Kurz <ben@example.org>'",
                       "H:*Gesendet:*' Donnerstag, 1. Januar 2026 10:00'",
                       "H:*An:*' Anna <anna@example.org>; carl@example.org'",
                       "H:*Betreff:*'   Frage '", "Q1:'Hallo'", "Q2:'alt'", "Q3:'älter'"}));

    // With Cc the line comes before the subject; an empty To still has its line, an empty body
    // one empty quote.
    compose_fixture::use_language("en");
    settings.locale = "en-US";
    source.to.clear();
    source.cc = {at("dora@example.org", "Dora"), at("erik@example.org")};
    // Without a signature the header follows the two empty blocks directly. The time has a narrow
    // no-break space, U+202F, before AM, so a plain space in the expected text would not match.
    EXPECT_EQ(document_print::print(session::quoted_body({}, source, " \n", settings)),
              (Strings{"N:", "N:", "H:*From:*' Ben Kurz <ben@example.org>'",
                       "H:*Sent:*' Thursday, January 1, 2026 10:00\u202FAM'", "H:*To:*' '",
                       "H:*Cc:*' Dora <dora@example.org>; erik@example.org'",
                       "H:*Subject:*'   Frage '", "Q1:"}));
}

TEST(ReplyTexts, ANewMessagesBodyWithAText) {
    const std::vector<doc::Block> signature = {signature_line("Gruß")};
    struct Case {
        const char* what;
        // nullopt means no text was given; the cases below expect the same blocks for it as for an
        // empty text.
        std::optional<std::string> text;
        std::vector<doc::Block> signature;
        Strings blocks;
    };
    // "Hello\n" splits into "Hello" and an empty line; a further empty block then sets the
    // signature apart, which makes two "N:" before "S:". Without a signature that separating block
    // is left out, so "a\nb" gives just its two lines. Even with neither text nor signature one
    // empty block remains to write in.
    const Case cases[] = {
        {"nothing", std::nullopt, {}, {"N:"}},
        {"a signature only", std::nullopt, signature, {"N:", "N:", "S:'Gruß'"}},
        {"a text ending in a line feed",
         "Hello\n",
         signature,
         {"N:'Hello'", "N:", "N:", "S:'Gruß'"}},
        {"lines without a signature", "a\nb", {}, {"N:'a'", "N:'b'"}},
        {"an empty text", "", {}, {"N:"}},
        {"an empty text with a signature", "", signature, {"N:", "N:", "S:'Gruß'"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(document_print::print(session::body_with_text(c.text, c.signature)), c.blocks)
            << c.what;
}
