// The sender check over the module's accounts, the internal domains, the directory and the
// shown body: what it gathers, which mail it leaves alone, and when it computes again.

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/sender_check.hpp>
#include <string>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace risk = ostrel_core::sender_risk;
namespace finding = ostrel_core::sender_risk::finding;
using namespace ostrel_mail_ui::sender_warning;

// A lookup with a fixed list of people that counts how often the check asks it.
class CountingDirectory final : public ostrel_mail_ui::module::AddressLookup {
public:
    std::vector<NamedAddress> people;
    // The tests read this as the number of computed checks: a check answered from the cache leaves
    // it unchanged. It is mutable because the lookup interface declares all() const.
    mutable int asked = 0;

    // Names are compared byte for byte, so "anna berg" does not match "Anna Berg". An unknown name
    // gives an empty list, and several people with one name are all returned. This call does not
    // touch the counter.
    std::vector<NamedAddress> matches(std::string_view name) const override {
        std::vector<NamedAddress> out;
        for (const NamedAddress& p : people)
            if (p.name == name)
                out.push_back(p);
        return out;
    }
    std::vector<std::string> all() const override {
        ++asked;
        std::vector<std::string> out;
        for (const NamedAddress& p : people)
            out.push_back(p.address);
        // Sorting makes the result independent of the order in which a test lists its people.
        // Duplicates stay in.
        std::ranges::sort(out);
        return out;
    }
};

// The id doubles as the display name, and the account is fixed to "a", the id of the fixture's
// only account.
cs::Folder folder(const char* id, cs::FolderRole role) {
    cs::Folder f;
    f.id = cs::FolderId(id);
    f.account = cs::AccountId("a");
    f.name = id;
    f.role = role;
    return f;
}

class SenderCheckTest : public testing::Test {
protected:
    // Members are initialised before this body runs, so accounts[0] is ready here although it is
    // declared further down. One folder per role lets a test pick the role simply by naming the
    // folder id.
    SenderCheckTest() {
        store.insert_account(accounts[0]);
        for (const cs::Folder& f :
             {folder("a/inbox", cs::FolderRole::Inbox), folder("a/drafts", cs::FolderRole::Drafts),
              folder("a/sent", cs::FolderRole::Sent), folder("a/outbox", cs::FolderRole::Outbox),
              folder("a/junk", cs::FolderRole::Junk)})
            store.insert_folder(f);
    }

    // Messages share the id "m1" unless a test passes another. Tests that need the check to see
    // different messages must give each its own id.
    static cs::Message from(const char* address, std::optional<std::string> name,
                            const char* folder_id = "a/inbox", const char* id = "m1") {
        cs::Message m;
        m.id = cs::MessageId(id);
        m.folder = cs::FolderId(folder_id);
        m.from = {address, std::move(name)};
        return m;
    }

    // Built from the members as they are at the moment of the call. A test changes a member first
    // and then calls context() again for the next check.
    CheckContext context() const {
        return {store, accounts, internal_domains, selected, shown_body};
    }

    cs::Store store;
    std::vector<cs::Account> accounts = {{"Anna", "anna@firma.de", cs::AccountId("a")}};
    std::vector<std::string> internal_domains;
    std::optional<cs::MessageId> selected;
    // This body counts for a message only while `selected` holds that message's id, so a test has
    // to set the two together.
    std::optional<cs::MessageBody> shown_body;
    SenderCheck check;
};

TEST_F(SenderCheckTest, OwnDomainsComeFromAccountsThenSettingsOnceEach) {
    const std::vector<cs::Account> two = {{"Anna", "anna@Firma.DE", cs::AccountId("a")},
                                          {"Team", "", cs::AccountId("t")}};
    // Both spellings of firma.de fold into the account's entry. "@@Zentrale.Example" loses both
    // signs and its capitals, which makes the next setting a duplicate. The text with a space and
    // the empty one are dropped, and the domain with an umlaut is kept in its ASCII form.
    const std::vector<std::string> settings = {
        "@firma.de",   " firma.de ", "@@Zentrale.Example", "zentrale.example",
        "kein domain", "",           "m\xC3\xBCller.de"};
    EXPECT_EQ(own_domains(two, settings),
              (std::vector<std::string>{"firma.de", "zentrale.example", "xn--mller-kva.de"}));
}

TEST_F(SenderCheckTest, OwnOutgoingMailIsNeverChecked) {
    // A look-alike of the organisation's domain would warn anywhere else.
    for (const char* f : {"a/drafts", "a/sent", "a/outbox"}) {
        // The folder id also serves as the message id, so each round asks about a new message and
        // cannot be answered from the previous round's entry.
        const CheckResult& r = check.check(from("chef@f\xD1\x96rma.de", "Chef", f, f), context());
        // The result is compared as a whole, so the external and warned flags are covered as well
        // as the finding.
        EXPECT_EQ(r, CheckResult{}) << f;
    }
    // The counter-check uses the same address in the inbox. Internal domains are empty here, so
    // firma.de is known only through Anna's account.
    const CheckResult& inbox = check.check(from("chef@f\xD1\x96rma.de", "Chef"), context());
    ASSERT_TRUE(inbox.finding.has_value());
    EXPECT_TRUE(std::holds_alternative<finding::Domain>(*inbox.finding));
    EXPECT_TRUE(inbox.warned);
}

TEST_F(SenderCheckTest, WithoutDirectoryOnlyTheDomainChecksFindSomething) {
    internal_domains = {"firma.de"};
    const cs::Message imitating = from("anna.berg@mail.example", "Anna Berg", "a/inbox", "m1");
    // Without a directory nothing connects the name Anna Berg with a colleague, so there is no
    // finding. The external flag needs only the domain, and mail.example is not an own one.
    EXPECT_FALSE(check.check(imitating, context()).finding.has_value());
    EXPECT_TRUE(check.check(imitating, context()).external);

    const cs::Message lookalike = from("x@firma-de.example", std::nullopt, "a/inbox", "m2");
    // "firma-de.example" only starts like "firma.de"; a swap of two letters is a look-alike.
    const cs::Message swapped = from("x@frima.de", std::nullopt, "a/inbox", "m3");
    EXPECT_FALSE(check.check(lookalike, context()).finding.has_value());
    const CheckResult& r = check.check(swapped, context());
    ASSERT_TRUE(r.finding.has_value());
    const auto* d = std::get_if<finding::Domain>(&*r.finding);
    ASSERT_NE(d, nullptr);
    // The second and third letters of "frima" are exchanged compared with "firma", and the finding
    // names the own domain that is being imitated.
    EXPECT_EQ(d->similar, std::optional<std::string>("firma.de"));

    // With the directory the same name is recognised as a colleague's.
    auto directory = std::make_shared<CountingDirectory>();
    directory->people = {{"Anna Berg", "anna.berg@firma.de"}};
    // The message and the context stay as they were, so the directory alone accounts for the
    // different answer.
    check.set_directory(directory);
    const CheckResult& named = check.check(imitating, context());
    ASSERT_TRUE(named.finding.has_value());
    const auto* n = std::get_if<finding::Name>(&*named.finding);
    ASSERT_NE(n, nullptr);
    // The last field is true for a person of the organisation. The warning text is chosen by it.
    EXPECT_EQ(*n,
              (finding::Name{"Anna Berg", "anna.berg@mail.example", "anna.berg@firma.de", true}));
}

TEST_F(SenderCheckTest, ComputedAgainOnceTheBodyOfTheShownMessageArrives) {
    internal_domains = {"firma.de"};
    auto directory = std::make_shared<CountingDirectory>();
    check.set_directory(directory);
    const cs::Message internal = from("chef@firma.de", "Chef");
    // Selecting the message now means that the body set later is taken as this message's own.
    selected = internal.id;

    // Before the body: nothing says the internal address came from outside.
    EXPECT_FALSE(check.check(internal, context()).finding.has_value());
    EXPECT_FALSE(check.check(internal, context()).finding.has_value());
    EXPECT_EQ(directory->asked, 1) << "a repeated render costs no new check";

    // The body: it came in from outside and the server could not verify the sender.
    cs::MessageBody body;
    body.arrival = cs::Arrival::External;
    shown_body = body;
    // No take() comes before this call: the arrival of the body alone must make the cached answer
    // stale. The directory count then goes from 1 to 2.
    const CheckResult& spoofed = check.check(internal, context());
    ASSERT_TRUE(spoofed.finding.has_value());
    EXPECT_EQ(*spoofed.finding, risk::SenderFinding(finding::Spoofed{"firma.de"}));
    EXPECT_EQ(directory->asked, 2);

    // A verified body clears it; a body shown for another message does not count as this one's.
    body.sender_auth.dmarc = cs::AuthResult::Pass;
    shown_body = body;
    // The entry is dropped by hand, so the next check has to compute with the changed body.
    check.take();
    EXPECT_FALSE(check.check(internal, context()).finding.has_value());
    // The body is external and unverified again, which gave the spoofed finding above. With
    // another message selected it must not be held against this one.
    selected = cs::MessageId("other");
    shown_body->sender_auth = {};
    check.take();
    EXPECT_FALSE(check.check(internal, context()).finding.has_value());
}

TEST_F(SenderCheckTest, ANewDirectoryOrTakingTheEntryEmptiesTheCache) {
    auto first = std::make_shared<CountingDirectory>();
    check.set_directory(first);
    const cs::Message m = from("carla@example.org", "Carla");
    (void)check.check(m, context());
    // take() hands out the cached entry and leaves the cache empty, so a second call has nothing
    // to return.
    EXPECT_TRUE(check.take().has_value());
    EXPECT_FALSE(check.take().has_value()) << "taken once";
    (void)check.check(m, context());
    EXPECT_EQ(first->asked, 2);

    auto second = std::make_shared<CountingDirectory>();
    // If the old entry survived this call, the new directory would not be asked at all. Of the two
    // checks that follow, the first computes and the second reuses.
    check.set_directory(second);
    (void)check.check(m, context());
    (void)check.check(m, context());
    EXPECT_EQ(second->asked, 1);
    // Another message replaces the entry.
    (void)check.check(from("dora@example.org", "Dora", "a/inbox", "m2"), context());
    (void)check.check(m, context());
    // Traced: 1 after the first check of m, 2 after "m2", 3 when m returns. The cache holds a
    // single entry, not one per message.
    EXPECT_EQ(second->asked, 3);
}

// A display name that shows another address than the one the message comes from.
TEST(ForeignAddressInName, OnlyAnAddressOtherThanTheSendersCounts) {
    struct Case {
        const char* name;
        const char* address;
        // The address as the function returns it, or nullopt when the name shows no foreign one.
        std::optional<std::string> found;
    };
    // Capitals and surrounding spaces make no difference when an address is compared with the
    // sender's. "user@localhost" has no dot in its domain and is not counted. The sender's own
    // address at the start of a name does not end the search, so the ceo's address after it is
    // still found.
    const Case cases[] = {
        {"ceo@example.org", "evil@attacker.example", "ceo@example.org"},
        {"Chef (chef@example.org)", "chef@attacker.example", "chef@example.org"},
        {"\"Bank <service@bank.example>\"", "x@phish.example", "service@bank.example"},
        {"Bob (bob@partner.example)", " BOB@Partner.example ", std::nullopt},
        {"bob@partner.example", "bob@partner.example", std::nullopt},
        {"Anna Berg", "anna@example.org", std::nullopt},
        {"Team @ Marketing", "team@example.org", std::nullopt},
        {"user@localhost", "x@example.org", std::nullopt},
        {"", "x@example.org", std::nullopt},
        {"bob@partner.example; ceo@example.org", "bob@partner.example", "ceo@example.org"},
        // Compatibility forms read as what they show.
        {"ceo\uFF20example\uFF0Eorg", "evil@attacker.example", "ceo@example.org"},
        {"Chef \uFF08chef\uFF20example.org\uFF09", "x@attacker.example", "chef@example.org"},
        {"\uFF42\uFF4F\uFF42@partner.example", "bob@partner.example", std::nullopt},
        {"Team \uFF20 Marketing", "team@example.org", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foreign_address_in_name(c.name, c.address), c.found);
    }
}

} // namespace
