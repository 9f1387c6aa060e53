// Read receipts: which requests may be answered without asking, and the worded receipt in both
// languages with the address of the account that holds the message.

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/read_receipt.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <relay_store.hpp>
#include <string>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
using ostrel_mail_ui::reading::build_read_receipt;
using ostrel_mail_ui::reading::ReadReceipt;
using ostrel_mail_ui::reading::receipt_request_plausible;

// 2026-11-10 05:54 and 2026-11-12 17:30, UTC.
constexpr cs::Instant kSent{1794290040, 0};
// One time lies in the morning and the other in the afternoon, so the English receipt has to show
// both AM and PM and the German one a 24-hour clock.
constexpr cs::Instant kShown{1794504600, 0};

// One row of test data that is split in two: message_of takes the sender, recipients and folder,
// body_of the receipt address and the return path. An empty optional means that the mail carries
// no such header.
struct Mail {
    const char* id;
    const char* folder;
    const char* from;
    std::vector<const char*> to;
    std::vector<const char*> cc;
    std::optional<const char*> receipt_to;
    std::optional<const char*> return_path;
};

cs::Message message_of(const Mail& mail) {
    cs::Message m;
    m.id = cs::MessageId(mail.id);
    m.folder = cs::FolderId(mail.folder);
    m.from = {mail.from, "Carla Berg"};
    // A recipient given as "" still becomes an entry with an empty address, which is not the same
    // as no recipient. The case of the account without address depends on this.
    for (const char* a : mail.to)
        m.to.push_back({a, std::nullopt});
    for (const char* a : mail.cc)
        m.cc.push_back({a, std::nullopt});
    // Subject and date are the same for all mails because the expected receipts quote them word
    // for word.
    m.subject = "Angebot für März";
    m.date = kSent;
    return m;
}

cs::MessageBody body_of(const Mail& mail) {
    cs::MessageBody b;
    b.text = "Hallo";
    // The request travels with the body, not with the message, so it cannot be judged before the
    // body is there.
    if (mail.receipt_to)
        b.receipt_to = cs::Address{*mail.receipt_to, std::nullopt};
    if (mail.return_path)
        b.return_path = *mail.return_path;
    return b;
}

// Two accounts, one of them holding a Junk folder, and the messages given.
std::shared_ptr<cs::Store> store_with(const std::vector<Mail>& mails) {
    auto store = std::make_shared<cs::Store>();
    store->insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
    store->insert_account({"Firma", "Bert.Lang@firma.example", cs::AccountId("b")});
    // The empty address is there to be compared with an empty recipient, which must not count as a
    // match.
    store->insert_account({"Ohne Adresse", "", cs::AccountId("c")});
    // The id serves as the name too, since no test here looks at folder names.
    const auto folder = [&](const char* id, const char* account, cs::FolderRole role) {
        cs::Folder f;
        f.id = cs::FolderId(id);
        f.name = id;
        f.account = cs::AccountId(account);
        f.role = role;
        store->insert_folder(f);
    };
    folder("a/inbox", "a", cs::FolderRole::Inbox);
    folder("a/junk", "a", cs::FolderRole::Junk);
    folder("b/projects", "b", cs::FolderRole::Other);
    folder("c/inbox", "c", cs::FolderRole::Inbox);
    // A mail may name a folder that was not inserted above, such as "x/gone". It is stored all the
    // same, but no account can be found through its folder.
    for (const Mail& mail : mails)
        store->insert_message(message_of(mail), body_of(mail));
    return store;
}

// A remote source whose bodies have not arrived yet.
class BodiesPending final : public mail_ui_test::RelayStore {
public:
    using RelayStore::RelayStore;
    // Everything but the body still comes from the wrapped store, so the message is known while
    // its body is missing.
    std::optional<cs::MessageBody> body(const cs::MessageId&) const override {
        return std::nullopt;
    }
};

// The language is set for the whole process, and build_read_receipt gets no language argument, so
// this must run before a receipt is built. The ASSERT leaves just this helper on failure; the
// calling test goes on.
void use_language(const char* language) {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

// The locale is passed with the settings, apart from the language, so a test has to set both to
// the same one.
ostrel_mail_ui::list::DisplaySettings settings_in(const char* locale) {
    ostrel_mail_ui::list::DisplaySettings settings;
    settings.locale = locale;
    return settings;
}

// A request is plausible when the message is not in Junk, an account's address stands in To or Cc,
// and the receipt goes to the sender's domain. That domain is the return path's if there is one,
// otherwise From's. With From at example.com and a return path at mailer.example.net, a receipt to
// mailer.example.net passes; with a return path at bulk.example.net, one to example.com fails.
// Letter case and surrounding blanks do not count.
TEST(ReadReceipt, OnlyAPlausibleRequestIsAnsweredWithoutAsking) {
    struct Case {
        const char* name;
        Mail mail;
        bool plausible;
    };
    const std::vector<Case> cases = {
        {"request to the sender, user in To",
         {"m", "a/inbox", "carla@example.com", {"anna@example.org"}, {}, "carla@example.com", {}},
         true},
        {"another account's address in Cc, other letter case and blanks",
         {"m",
          "b/projects",
          "carla@example.com",
          {"team@example.com"},
          {" bert.lang@FIRMA.example "},
          "receipts@Example.COM",
          {}},
         true},
        {"the return path's domain decides over From",
         {"m",
          "a/inbox",
          "carla@example.com",
          {"anna@example.org"},
          {},
          "bounces@mailer.example.net",
          "bounces@mailer.example.net"},
         true},
        {"a folder the source does not know counts as an ordinary one",
         {"m", "x/gone", "carla@example.com", {"anna@example.org"}, {}, "carla@example.com", {}},
         true},
        {"user in Bcc only",
         {"m", "a/inbox", "carla@example.com", {"team@example.com"}, {}, "carla@example.com", {}},
         false},
        {"an account without address matches no empty recipient",
         {"m", "c/inbox", "carla@example.com", {""}, {}, "carla@example.com", {}},
         false},
        {"request to another domain than the sender's",
         {"m",
          "a/inbox",
          "carla@example.com",
          {"anna@example.org"},
          {},
          "track@receipts.example.net",
          {}},
         false},
        {"request to the sender's domain, but the return path is elsewhere",
         {"m",
          "a/inbox",
          "carla@example.com",
          {"anna@example.org"},
          {},
          "carla@example.com",
          "bounce@bulk.example.net"},
         false},
        {"message in Junk",
         {"m", "a/junk", "carla@example.com", {"anna@example.org"}, {}, "carla@example.com", {}},
         false},
        {"no request",
         {"m", "a/inbox", "carla@example.com", {"anna@example.org"}, {}, {}, {}},
         false},
    };
    for (const Case& c : cases) {
        // Each case has a store of its own, so the id "m" can be used again.
        const auto store = store_with({c.mail});
        EXPECT_EQ(receipt_request_plausible(*store, cs::MessageId("m")), c.plausible) << c.name;
        // An unknown id is refused even where the case itself is plausible.
        EXPECT_FALSE(receipt_request_plausible(*store, cs::MessageId("other"))) << c.name;
        // The same mail with its body held back must be refused too, including the plausible ones:
        // without the body nothing is known of a request.
        const BodiesPending pending(store);
        EXPECT_FALSE(receipt_request_plausible(pending, cs::MessageId("m"))) << c.name;
    }
}

TEST(ReadReceipt, WordedWithTheAccountAddressInBothLanguages) {
    // The second and third mail have no recipients, so an address in their receipts can come from
    // nowhere but the account that owns the folder.
    const auto store = store_with({
        {"inbox",
         "a/inbox",
         "carla@example.com",
         {"anna@example.org"},
         {},
         "carla@example.com",
         {}},
        {"projects", "b/projects", "carla@example.com", {}, {}, "carla@example.com", {}},
        {"lost", "x/gone", "carla@example.com", {}, {}, "carla@example.com", {}},
    });

    use_language("en");
    const ReadReceipt inbox = build_read_receipt(*store, settings_in("en"), "inbox", kShown);
    EXPECT_EQ(inbox.subject, "Read: Angebot für März");
    // U+202F, a narrow no-break space, stands before AM and PM, and an ordinary space there would
    // fail the comparison. The escape takes exactly four hex digits, so the A of AM is not read as
    // part of it.
    EXPECT_EQ(inbox.body, "Your message\n"
                          "\n"
                          "    To: anna@example.org\n"
                          "    Subject: Angebot für März\n"
                          "    Sent: Tue 11/10/2026 5:54\u202FAM\n"
                          "\n"
                          "was displayed on Thu 11/12/2026 5:30\u202FPM. This only confirms that "
                          "the message was displayed on the recipient's screen, not that it was "
                          "read or understood.");
    const ReadReceipt lost = build_read_receipt(*store, settings_in("en"), "lost", kShown);
    // No account is found for the unknown folder, so the To line stays with nothing after its
    // label and the rest of the receipt is still written.
    EXPECT_NE(lost.body.find("\n    To: \n    Subject: Angebot"), std::string::npos) << lost.body;
    // An unknown message gives a default receipt rather than a text with gaps.
    EXPECT_EQ(build_read_receipt(*store, settings_in("en"), "unknown", kShown), ReadReceipt{});

    use_language("de");
    // The account's address appears with the capitals it was stored with, although matching it
    // against recipients ignores letter case.
    const ReadReceipt projects = build_read_receipt(*store, settings_in("de"), "projects", kShown);
    EXPECT_EQ(projects.subject, "Gelesen: Angebot für März");
    EXPECT_EQ(projects.body, "Ihre Nachricht\n"
                             "\n"
                             "    An: Bert.Lang@firma.example\n"
                             "    Betreff: Angebot für März\n"
                             "    Gesendet: Di 10.11.2026 05:54\n"
                             "\n"
                             "wurde am Do 12.11.2026 17:30 angezeigt. Das bestätigt nur, dass die "
                             "Nachricht auf dem Bildschirm des Empfängers angezeigt wurde, nicht, "
                             "dass sie gelesen oder verstanden wurde.");
}

} // namespace
