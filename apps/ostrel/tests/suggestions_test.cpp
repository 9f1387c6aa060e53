// The address suggestions the shell joins: the known correspondents read from the Sent folders and
// kept until the mail data changes, the compose window's mix of address book, correspondents and
// calendar directory, the appointment window's address book, and the contacts resolver of a store
// that is gone. The mail source and the directory are counting fakes; the address book is a real
// contacts store behind a counting wrapper.
#include "listing_mail_source.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/shell/suggestions.hpp>
#include <ostrel/sources/host/conflicts.hpp>
#include <ostrel/sources/people/people_load.hpp>
#include <ostrel/sources/wiring.hpp>
#include <ostrel_core/store/source.hpp>
#include <ostrel_jmap/client/handle.hpp>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::shell {
namespace {

namespace store = ostrel_core::store;
namespace contacts = ostrel_jmap_contacts::state;
namespace fields = ostrel_jmap_contacts::fields;
namespace cal = ostrel_calendar_ui;
namespace calmodel = ostrel_calendar_model;
using ostrel_core::Address;

// ---- fakes -----------------------------------------------------------------------------------

// Accounts, folders and messages as given; counts how often the accounts are read, which every
// reading of the correspondents starts with.
class FakeMail final : public ostrel_test::ListingMailSource {
public:
    std::vector<store::Account> account_list;
    std::vector<store::Folder> folder_list;
    // Messages stay in the order they were added, and the reading methods keep that order. The
    // check of two mails from the very same instant rests on it.
    std::vector<store::Message> messages;
    // Mutable because accounts() is const in the interface but has to count. It goes up by one per
    // call, not per account.
    mutable int reads = 0;

    // The folder ids are made of account and name, so account A gets A-sent and A-inbox. Tests
    // pass these ids to add() as plain text; a message under a mistyped id would belong to no
    // listed folder and stay unseen, without an error.
    void add_account(const std::string& id) {
        account_list.push_back({id, id + "@example.org", id});
        folder_list.push_back(folder(id, "sent", store::FolderRole::Sent));
        folder_list.push_back(folder(id, "inbox", store::FolderRole::Inbox));
    }
    // `seconds` and `nanos` together make the date, so two messages within one second can still be
    // put in order.
    void add(const std::string& folder_id, std::int64_t seconds, std::int32_t nanos,
             std::vector<Address> to, std::vector<Address> cc = {}) {
        store::Message m;
        // Ids count up from m0 and are unique as long as no message is removed from the list.
        m.id = "m" + std::to_string(messages.size());
        m.folder = folder_id;
        m.date = {seconds, nanos};
        m.to = std::move(to);
        m.cc = std::move(cc);
        messages.push_back(std::move(m));
    }

    std::vector<store::Account> accounts() const override {
        ++reads;
        return account_list;
    }
    std::vector<store::Folder> folders(const store::AccountId& account) const override {
        std::vector<store::Folder> out;
        for (const auto& f : folder_list)
            if (f.account == account)
                out.push_back(f);
        return out;
    }
    std::vector<store::Message> folder_messages(const store::FolderId& folder) const override {
        std::vector<store::Message> out;
        for (const auto& m : messages)
            if (m.folder == folder)
                out.push_back(m);
        return out;
    }
    // Each call builds a new list of new message objects, so a list handed out earlier does not
    // change when add() is called later.
    store::SharedList message_list(const store::FolderId& folder) const override {
        auto list = std::make_shared<std::vector<store::SharedMessage>>();
        for (auto& m : folder_messages(folder))
            list->push_back(std::make_shared<const store::Message>(std::move(m)));
        return list;
    }

private:
    static store::Folder folder(const std::string& account, const std::string& name,
                                store::FolderRole role) {
        store::Folder f;
        f.name = name;
        f.id = account + "-" + name;
        f.account = account;
        f.role = role;
        return f;
    }
};

// A real contacts store; counts the searches and the group reads the ranking makes.
class CountingContacts final : public contacts::ContactStore {
public:
    contacts::ContactsHandle inner{{{"A", "Ich", true, false, false}}, false};
    // Rises in search() and groups() alone. The other calls pass through uncounted, so zero proves
    // that neither of those two ran, not that the store was left alone altogether.
    int lookups = 0;

    // The first call creates the address book and keeps its key for the later ones. On failure
    // ASSERT_TRUE returns from this method alone: the test is marked as failed but goes on with
    // the contact missing.
    void add(std::string given, std::string family, std::vector<std::string> emails) {
        if (book.empty())
            book = inner.create_address_book("Kontakte").value().key;
        fields::Contact c;
        c.given = std::move(given);
        c.family = std::move(family);
        for (auto& e : emails)
            c.emails.push_back({std::move(e)});
        ASSERT_TRUE(inner.create_contact(book, c));
    }

    std::vector<std::shared_ptr<const fields::ContactEntry>> search(std::string_view q) override {
        ++lookups;
        return inner.search(q);
    }
    std::vector<contacts::GroupInfo> groups() override {
        ++lookups;
        return inner.groups();
    }
    std::vector<contacts::AddressBookInfo> address_books() override {
        return inner.address_books();
    }
    std::vector<fields::ContactEntry> contacts_in_book(std::string_view k) override {
        return inner.contacts_in_book(k);
    }
    std::optional<fields::ContactEntry> contact(std::string_view k) override {
        return inner.contact(k);
    }
    std::shared_ptr<const fields::ContactEntry> shared_contact(std::string_view k) override {
        return inner.shared_contact(k);
    }
    contacts::StoreResult<fields::ContactEntry> create_contact(std::string_view b,
                                                               fields::Contact c) override {
        return inner.create_contact(b, std::move(c));
    }
    contacts::StoreResult<fields::ContactEntry> update_contact(std::string_view k,
                                                               fields::Contact c) override {
        return inner.update_contact(k, std::move(c));
    }
    contacts::StoreResult<void> delete_contact(std::string_view k) override {
        return inner.delete_contact(k);
    }
    contacts::StoreResult<void> set_favorite(std::string_view k, bool f) override {
        return inner.set_favorite(k, f);
    }
    contacts::StoreResult<contacts::GroupInfo> create_group(std::string_view n,
                                                            std::vector<std::string> m) override {
        return inner.create_group(n, std::move(m));
    }
    contacts::StoreResult<contacts::GroupInfo> update_group(std::string_view k, std::string_view n,
                                                            std::vector<std::string> m) override {
        return inner.update_group(k, n, std::move(m));
    }
    contacts::StoreResult<void> delete_group(std::string_view k) override {
        return inner.delete_group(k);
    }
    contacts::StoreResult<contacts::AddressBookInfo>
    create_address_book(std::string_view n) override {
        return inner.create_address_book(n);
    }
    contacts::StoreResult<void> rename_address_book(std::string_view k,
                                                    std::string_view n) override {
        return inner.rename_address_book(k, n);
    }
    contacts::StoreResult<void> delete_address_book(std::string_view k) override {
        return inner.delete_address_book(k);
    }
    std::vector<contacts::Principal> share_targets() override { return inner.share_targets(); }
    std::vector<contacts::Share> shares(std::string_view k) override { return inner.shares(k); }
    contacts::StoreResult<void> set_shares(std::string_view k,
                                           std::vector<contacts::Share> s) override {
        return inner.set_shares(k, std::move(s));
    }
    std::optional<contacts::AddressBookInfo> address_book(std::string_view k) override {
        return inner.address_book(k);
    }
    std::optional<contacts::GroupInfo> group(std::string_view k) override { return inner.group(k); }

private:
    std::string book;
};

// The calendar server's directory: the people whose name or address holds the query as typed.
class FakeDirectory final : public cal::CalendarSource {
public:
    std::vector<calmodel::event::CalendarUser> people;
    int searches = 0;

    std::vector<calmodel::event::CalendarUser> search_people(std::string_view query) override {
        ++searches;
        std::vector<calmodel::event::CalendarUser> out;
        for (const auto& p : people)
            if (p.name.find(query) != std::string::npos ||
                p.address.find(query) != std::string::npos)
                out.push_back(p);
        return out;
    }

    // From here on the interface is filled with empty answers and refusals, since the suggestions
    // need search_people alone.
    calmodel::event::CalendarUser identity() override { return {}; }
    std::vector<calmodel::calendar::Calendar> calendars() override { return {}; }
    std::vector<calmodel::recurrence::Occurrence>
    occurrences(const calmodel::time::Date&, const calmodel::time::Date&,
                const calmodel::time::TimeZone&) override {
        return {};
    }
    std::optional<calmodel::event::Event> event(std::string_view) override { return {}; }
    std::expected<std::string, cal::CalendarError> create_event(calmodel::event::Event) override {
        return refused();
    }
    std::expected<void, cal::CalendarError> update_event(calmodel::event::Event) override {
        return refused();
    }
    std::expected<void, cal::CalendarError> delete_event(std::string_view) override {
        return refused();
    }
    std::expected<void, cal::CalendarError>
    move_event(std::string_view, const calmodel::time::CivilDateTime&) override {
        return refused();
    }
    std::expected<void, cal::CalendarError>
    update_occurrence(std::string_view, const calmodel::time::CivilDateTime&,
                      const calmodel::recurrence::OccurrencePatch&) override {
        return refused();
    }
    std::expected<void, cal::CalendarError> respond_to_invitation(std::string_view,
                                                                  std::uint8_t) override {
        return refused();
    }
    std::expected<void, cal::CalendarError> set_calendar_visible(std::string_view, bool) override {
        return refused();
    }
    cal::Availability availability(const std::vector<std::string>&, const calmodel::time::Date&,
                                   const calmodel::time::Date&, const calmodel::time::TimeZone&,
                                   const std::optional<std::string>&) override {
        return {};
    }
    std::optional<std::string> event_id_for_uid(std::string_view) override { return {}; }
    std::expected<void, cal::CalendarError>
    acknowledge_alert(std::string_view, const calmodel::time::Instant&) override {
        return refused();
    }

private:
    // One error kind serves for all writes. std::unexpected converts to a std::expected of any
    // value type, so the same helper fits create_event, which returns a string, and the methods
    // that return void.
    static std::unexpected<cal::CalendarError> refused() {
        return std::unexpected(cal::CalendarError::of(cal::CalendarError::Kind::UnknownEvent));
    }
};

Address to(std::string email, std::optional<std::string> name = std::nullopt) {
    return {std::move(email), std::move(name)};
}

// For tests that check choice and order and leave the names aside.
std::vector<std::string> addresses(const std::vector<Suggestion>& list) {
    std::vector<std::string> out;
    for (const auto& s : list)
        out.push_back(s.address);
    return out;
}

// Leaves out the lower-case copies each entry also carries, so a test can compare the visible
// suggestions in list order.
std::vector<Suggestion> suggestions_of(const Correspondents& list) {
    std::vector<Suggestion> out;
    for (const auto& e : list.entries)
        out.push_back(e.suggestion);
    return out;
}

// ---- known correspondents --------------------------------------------------------------------

TEST(KnownCorrespondents, SentMailNewestFirstToBeforeCcEachAddressOnceInAnyCase) {
    FakeMail mail;
    mail.add_account("A");
    mail.add_account("B");
    mail.add("A-sent", 100, 0, {to("x@a.de")}, {to("y@a.de", "Yvonne")});
    // Same second, later sub-second: comes before the message above.
    mail.add("B-sent", 100, 500'000'000, {to("Z@b.de", "Zed")}, {to("X@A.de", "Xaver")});
    // The newest mail of all, but in the Inbox: it must not show up, even though its date would
    // put it first.
    mail.add("A-inbox", 900, 0, {to("inbox@a.de", "Not sent")});
    mail.add("A-sent", 50, 0, {to("y@A.DE", "Old Yvonne"), to("v@a.de")});
    // A blank address is no suggestion; a blank name is none.
    mail.add("A-sent", 150, 0, {to("  ")}, {to(" w@a.de ", " ")});
    // The very same instant: the listing's order.
    mail.add("A-sent", 150, 0, {to("u@a.de")});

    const std::vector<Suggestion> expected = {
        {"w@a.de", std::nullopt}, {"u@a.de", std::nullopt}, {"Z@b.de", "Zed"},
        {"X@A.de", "Xaver"},      {"y@a.de", "Yvonne"},     {"v@a.de", std::nullopt},
    };
    const auto listed = read_correspondents(mail);
    EXPECT_EQ(suggestions_of(listed), expected);
    EXPECT_EQ(listed.addresses, (std::vector<std::string>{"w@a.de", "u@a.de", "Z@b.de", "X@A.de",
                                                          "y@a.de", "v@a.de"}));
    EXPECT_EQ(listed.entries[2].lower_address, "z@b.de");
    EXPECT_EQ(listed.entries[2].lower_name, "zed");
}

TEST(KnownCorrespondents, StopAtTwoHundredAddressesOfTheNewestMail) {
    FakeMail mail;
    mail.add_account("A");
    // 700 messages listed out of date order: the newest 550 all to one address, the 150 before
    // them to two new addresses each.
    for (int j = 0; j < 700; ++j) {
        // 337 and 700 share no factor, so j * 337 % 700 hits each number from 0 to 699 once, in
        // scrambled order: 0, 337, 674, 311 and so on. i also serves as the date.
        const int i = (j * 337) % 700;
        // These 550 messages give a single entry, so a limit of 200 on messages read, instead of
        // on addresses found, would show as a list that is far too short.
        if (i >= 150)
            mail.add("A-sent", i, 0, {to("same@x.de")});
        else
            mail.add("A-sent", i, 0, {to("p" + std::to_string(2 * i) + "@x.de")},
                     {to("p" + std::to_string(2 * i + 1) + "@x.de")});
    }
    const auto listed = read_correspondents(mail);
    ASSERT_EQ(listed.entries.size(), max_correspondents);
    EXPECT_EQ(listed.addresses[0], "same@x.de");
    // Message 149 is the newest after those: 2 * 149 = 298 stands in To, 299 in Cc.
    EXPECT_EQ(listed.addresses[1], "p298@x.de");
    EXPECT_EQ(listed.addresses[2], "p299@x.de");
    EXPECT_EQ(listed.addresses.back(), "p100@x.de");
}

TEST(KnownCorrespondents, AreReadOnceAndAgainOnlyAfterTheMailDataChanged) {
    auto mail = std::make_shared<FakeMail>();
    mail->add_account("A");
    mail->add("A-sent", 10, 0, {to("old@x.de")});
    auto known = known_correspondents(mail);
    ostrel_jmap::client::Handle engine;
    // Ties the list to the engine's events; without this the broadcasts below could not mark it as
    // out of date.
    known->follow(engine);

    const auto first = known->list();
    EXPECT_EQ(known->list(), first);
    EXPECT_EQ(mail->reads, 1);

    mail->add("A-sent", 20, 0, {to("new@x.de")});
    namespace ev = ostrel_jmap::sync::engine_event;
    engine.broadcast(ev::BodyReady{});
    engine.broadcast(ev::AttachmentReady{});
    EXPECT_EQ(known->list(), first);
    EXPECT_EQ(mail->reads, 1);

    // Now the list is out of date: the next list() has to put the new mail first, and that second
    // reading then serves the calls after it.
    engine.broadcast(ev::MessagesChanged{});
    const auto second = known->list();
    EXPECT_EQ(mail->reads, 2);
    EXPECT_EQ(second->addresses, (std::vector<std::string>{"new@x.de", "old@x.de"}));
    EXPECT_EQ(known->list(), second);

    // The engine outlives the list: its listener then finds nothing to mark.
    known.reset();
    engine.broadcast(ev::FoldersChanged{});
}

// ---- compose suggestions ---------------------------------------------------------------------

struct Compose {
    // The members are shared because the providers hold the same objects while the tests look at
    // the counters and add mail afterwards.
    std::shared_ptr<FakeMail> mail = std::make_shared<FakeMail>();
    std::shared_ptr<CountingContacts> book = std::make_shared<CountingContacts>();
    std::shared_ptr<FakeDirectory> directory = std::make_shared<FakeDirectory>();
    std::shared_ptr<sources::calendar::CalendarProxy> calendar =
        std::make_shared<sources::calendar::CalendarProxy>();

    // The three parts overlap: an Anna, a no-reply address and entries matching `team` occur in
    // the book, in the mail and in the directory alike. That lets one query show the order of the
    // parts, the removal of duplicates and the limit.
    Compose() {
        book->add("Anna", "Berg", {"anna@firma.de"});
        book->add("Hans", "Müller", {"hans@firma.de"});
        book->add("Newsletter", "", {"noreply@firma.de"});
        for (const char* family : {"A", "B", "C", "D", "E", "F"})
            book->add("Team", family, {std::string("team") + family + "@firma.de"});

        mail->add_account("A");
        mail->add("A-sent", 90, 0,
                  {to("ANNA@firma.de", "Anna (Mail)"), to("jan@m.de", "jan müller")},
                  {to("zentral@firma.de"), to("noreply@shop.de", "Anna Shop")});
        mail->add("A-sent", 80, 0, {to("johanna@privat.de", "Johanna")});
        mail->add("A-sent", 70, 0,
                  {to("teamX@firma.de"), to("teamY@firma.de"), to("teamZ@firma.de")});

        // The third person matches `team` by name and address, so its absence from that query's
        // result is due to the limit of eight and not to the search.
        directory->people = {{"Anna Directory", "anna.dir@cal.de"},
                             {"Kalender", "noreply@cal.de"},
                             {"team", "team.dir@cal.de"}};
        // Makes the proxy answer from the directory. Tests without a calendar store pass another
        // proxy or none.
        calendar->set_store(directory);
    }

    // Each call makes a new list of correspondents with nothing read yet. It is tied to no engine,
    // so nothing tells it of mail that is added later.
    std::shared_ptr<const ostrel_ui::recipient_field::SuggestionProvider>
    provider(std::shared_ptr<sources::calendar::CalendarProxy> with) {
        return compose_suggestions(known_correspondents(mail), book, std::move(with));
    }
};

TEST(ComposeSuggestions, AddressBookThenCorrespondentsThenDirectoryPersonalOnlyOnceAtMostEight) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // `anna` also matches inside Johanna, while Anna Shop matches by name but has a no-reply
    // address. For `firma` the book holds nine contacts; without the newsletter's no-reply address
    // eight are left, just the limit. For `team` six from the book leave two places, so teamX and
    // teamY get in and teamZ does not.
    const Case cases[] = {
        // In the book and among the correspondents: once, where the book put it.
        {"anna", {"anna@firma.de", "johanna@privat.de", "anna.dir@cal.de"}},
        {"Anna", {"anna@firma.de", "johanna@privat.de", "anna.dir@cal.de"}},
        // Upper case finds the correspondent stored in lower case.
        {"MÜLLER", {"hans@firma.de", "jan@m.de"}},
        {"  privat ", {"johanna@privat.de"}},
        // A correspondent ranks first in the book, before the family names A to F; the book's
        // eight leave the correspondents no room.
        {"firma",
         {"anna@firma.de", "teamA@firma.de", "teamB@firma.de", "teamC@firma.de", "teamD@firma.de",
          "teamE@firma.de", "teamF@firma.de", "hans@firma.de"}},
        // Central and no-reply addresses from any of the three are never offered.
        {"noreply", {}},
        {"zentral", {}},
        // Six from the book, then the correspondents; the directory finds no room.
        {"team",
         {"teamA@firma.de", "teamB@firma.de", "teamC@firma.de", "teamD@firma.de", "teamE@firma.de",
          "teamF@firma.de", "teamX@firma.de", "teamY@firma.de"}},
        {"nobody", {}},
    };
    // One provider serves all rows, like the keystrokes in one window. With a new one per row, the
    // count of a single reading below could not hold.
    Compose c;
    const auto suggest = c.provider(c.calendar);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(addresses((*suggest)(k.text)), k.expected);
    }
    // The book's name goes with the address it gave.
    EXPECT_EQ((*suggest)("anna").front(), (Suggestion{"anna@firma.de", "Anna Berg"}));
    // All those keystrokes read the mail once.
    EXPECT_EQ(c.mail->reads, 1);
}

TEST(ComposeSuggestions, BlankTextLooksUpNothing) {
    Compose c;
    const auto suggest = c.provider(c.calendar);
    // The last row is a no-break space and an ideographic space. Both lie outside ASCII, so a trim
    // that knows ASCII alone would take them for text and start a search.
    for (const char* blank : {"", "   ", "\t\n", "\u00a0\u3000"}) {
        // PrintToString shows tabs and line breaks as escapes, so the failing row can be
        // recognised in the message.
        SCOPED_TRACE(testing::PrintToString(blank));
        EXPECT_TRUE((*suggest)(blank).empty());
    }
    // An empty result could also come from a search that found nothing; the three counters show
    // that no part was asked.
    EXPECT_EQ(c.mail->reads, 0);
    EXPECT_EQ(c.book->lookups, 0);
    EXPECT_EQ(c.directory->searches, 0);
}

TEST(ComposeSuggestions, WithoutACalendarStoreTheOtherTwoPartsStillAppear) {
    Compose c;
    auto unconnected = std::make_shared<sources::calendar::CalendarProxy>();
    // The attendee provider in the proxy's slot is not asked: it is the book once more.
    unconnected->set_suggestions(attendee_suggestions(c.book));
    // First a proxy without a store, then a null pointer: in both cases there is no directory to
    // ask, and neither may cost the other results.
    for (const auto& calendar :
         {unconnected, std::shared_ptr<sources::calendar::CalendarProxy>()}) {
        const auto suggest = c.provider(calendar);
        EXPECT_EQ(addresses((*suggest)("anna")),
                  (std::vector<std::string>{"anna@firma.de", "johanna@privat.de"}));
    }
    // The fixture's directory does hold a match for `anna`, but only c.calendar leads to it, and
    // that proxy is not handed over here.
    EXPECT_EQ(c.directory->searches, 0);
}

TEST(ComposeSuggestions, ANewSentMessageIsOfferedOnceTheEngineReportedTheChange) {
    Compose c;
    auto known = known_correspondents(c.mail);
    ostrel_jmap::client::Handle engine;
    known->follow(engine);
    // The provider shares `known` with this test, so the engine's events reach the very list the
    // provider reads. The null proxy leaves the directory out.
    const auto suggest = compose_suggestions(known, c.book, nullptr);
    // This first query has the mail read. Without it the new message would be found by the first
    // reading, and the test would show nothing about the event.
    EXPECT_TRUE((*suggest)("gerda").empty());
    c.mail->add("A-sent", 100, 0, {to("gerda@x.de", "Gerda")});
    EXPECT_TRUE((*suggest)("gerda").empty());
    engine.broadcast(ostrel_jmap::sync::engine_event::MessageSent{});
    EXPECT_EQ((*suggest)("GERDA"), (std::vector<Suggestion>{{"gerda@x.de", "Gerda"}}));
    // One reading for the first query and one after MessageSent. The query between them was
    // answered from the old list, which is why it found nothing.
    EXPECT_EQ(c.mail->reads, 2);
}

// ---- attendee suggestions --------------------------------------------------------------------

TEST(AttendeeSuggestions, TheBookAloneAtMostEightThroughTheCalendarProxy) {
    Compose c;
    // With A to F from the fixture this makes nine Team contacts, one above the limit of eight, so
    // teamI has to be missing below.
    for (const char* family : {"G", "H", "I"})
        c.book->add("Team", family, {std::string("team") + family + "@firma.de"});
    // This proxy has no store set, so search_people has to answer from the suggestions it was
    // given.
    sources::calendar::CalendarProxy calendar;
    calendar.set_suggestions(attendee_suggestions(c.book));

    std::vector<std::string> found;
    for (const auto& person : calendar.search_people("team"))
        found.push_back(person.address);
    // Sorted by name: the correspondents (teamX…) are neither preferred nor added.
    EXPECT_EQ(found, (std::vector<std::string>{"teamA@firma.de", "teamB@firma.de", "teamC@firma.de",
                                               "teamD@firma.de", "teamE@firma.de", "teamF@firma.de",
                                               "teamG@firma.de", "teamH@firma.de"}));
    // Johanna and Anna Directory would match as well, but they come from the mail and the
    // directory, neither of which this provider is given.
    const auto anna = calendar.search_people("anna");
    ASSERT_EQ(anna.size(), 1u);
    EXPECT_EQ(anna.front(), (calmodel::event::CalendarUser{"Anna Berg", "anna@firma.de"}));
    EXPECT_EQ(c.mail->reads, 0);
}

// ---- the contacts resolver -------------------------------------------------------------------

TEST(ContactsConflictResolver, ResolvesInTheRunningStoreAndDoesNothingOnceItIsClosed) {
    // Closed ends the running store but leaves the source in place. SourceGone drops both, so the
    // resolver also has to cope with a source that no longer exists.
    enum class After { Running, Closed, SourceGone };
    struct Case {
        const char* name;
        After after;
        bool resolved;
    };
    const Case cases[] = {
        {"running", After::Running, true},
        {"closed by the sign-out", After::Closed, false},
        {"source gone", After::SourceGone, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto source = std::make_shared<sources::people::PeopleSource>();
        // The test keeps its own pointer, so the store lives on after running.reset() and its
        // state can still be checked. The resolver therefore has to go by what the source holds as
        // running, not by whether the store object still exists.
        auto opened = std::make_shared<contacts::ContactsHandle>(
            std::vector<contacts::ContactsAccount>{{"A", "Ich", true, false, false}}, false);
        // Puts the conflict straight into the state. The entry's value is std::nullopt; the key
        // A/c1 alone is enough for conflicts() not to be empty.
        opened->shared()->with_state(
            [](contacts::ContactsState& s) { s.conflicts["A/c1"] = std::nullopt; });
        int told = 0;
        // Added after the conflict was put in, so `told` counts only what the resolver sets off.
        opened->shared()->listeners.add([&told](const contacts::ContactsEvent&) { ++told; });
        source->running = opened;
        // Taken while the store still runs. The store is closed only afterwards, so the resolver
        // has to look for it at the time of the call.
        const auto resolver = sources::people_store_ops(source).resolver;

        if (k.after == After::Closed)
            source->running.reset();
        if (k.after == After::SourceGone) {
            source->running.reset();
            source.reset();
        }
        (*resolver)("A/c1", sources::host::ConflictChoice::TakeServer);

        // The three effects go together: a resolved conflict leaves the list, the listeners are
        // told once and the signal is raised. Once the store is closed, none of them may happen.
        EXPECT_EQ(opened->conflicts().empty(), k.resolved);
        EXPECT_EQ(told, k.resolved ? 1 : 0);
        EXPECT_EQ(opened->shared()->signal.pending(), k.resolved);
    }
}

} // namespace
} // namespace ostrel::shell
