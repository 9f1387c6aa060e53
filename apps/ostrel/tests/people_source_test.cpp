// The people proxy before a store is attached, with a contacts store attached and after it was
// detached again.

#include "fixed_token.hpp"
#include "log_env.hpp"
#include "source_loads.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <contacts_test_server/fake_contacts_server.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel/sources/people/contacts_store.hpp>
#include <ostrel/sources/people/people_load.hpp>
#include <ostrel/sources/people/people_proxy.hpp>
#include <ostrel/sources/people/people_reset.hpp>
#include <ostrel/sources/people/suggestions.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <test_support/threads.hpp>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

using namespace std::chrono_literals;
using contacts_test_server::FakeContactsServer;
using ostrel::sources::people::ContactsOpenerContext;
using ostrel::sources::people::open_contact_store;
using ostrel::sources::people::PeopleProxy;
using ostrel::sources::people::PeopleSource;
using ostrel::sources::people::PeopleWiring;
namespace host = ostrel::sources::host;
namespace contacts = ostrel_jmap_contacts::state;
namespace fields = ostrel_jmap_contacts::fields;
using Error = contacts::ContactStoreError;

// Drops the value type of a result, so that calls returning contacts, groups, books or nothing fit
// one table. An empty answer means the call succeeded.
template <class T> std::optional<Error> error_of(const contacts::StoreResult<T>& result) {
    if (result)
        return std::nullopt;
    return result.error();
}

// One changing call with fixed arguments and the error it must give while no store is attached.
// The operation's name is only there for the trace.
struct EditCase {
    const char* operation;
    std::function<std::optional<Error>(contacts::ContactStore&)> call;
    Error expected;
};

// Every change an empty proxy refuses, with the id passed in where the error names one.
const std::vector<EditCase>& edit_cases() {
    // Built on the first call and kept until the program ends, so the reference stays valid. The
    // ids differ from case to case, so an error naming the wrong one is noticed. Creating a group
    // or a book has no id to report: "Team" and "Verein" are refused with the errors about names
    // although neither is empty.
    static const std::vector<EditCase> cases = {
        {"create_contact",
         [](contacts::ContactStore& s) { return error_of(s.create_contact("A/B7", {})); },
         {Error::UnknownAddressBook{"A/B7"}}},
        {"update_contact",
         [](contacts::ContactStore& s) { return error_of(s.update_contact("A/c1", {})); },
         {Error::UnknownContact{"A/c1"}}},
        {"delete_contact",
         [](contacts::ContactStore& s) { return error_of(s.delete_contact("A/c2")); },
         {Error::UnknownContact{"A/c2"}}},
        {"set_favorite",
         [](contacts::ContactStore& s) { return error_of(s.set_favorite("A/c3", true)); },
         {Error::UnknownContact{"A/c3"}}},
        {"create_group",
         [](contacts::ContactStore& s) { return error_of(s.create_group("Team", {"A/c4"})); },
         {Error::GroupNameMissing{}}},
        {"update_group",
         [](contacts::ContactStore& s) { return error_of(s.update_group("A/g1", "Team", {})); },
         {Error::UnknownGroup{"A/g1"}}},
        {"delete_group",
         [](contacts::ContactStore& s) { return error_of(s.delete_group("A/g2")); },
         {Error::UnknownGroup{"A/g2"}}},
        {"create_address_book",
         [](contacts::ContactStore& s) { return error_of(s.create_address_book("Verein")); },
         {Error::AddressBookName{}}},
        {"rename_address_book",
         [](contacts::ContactStore& s) { return error_of(s.rename_address_book("A/B8", "X")); },
         {Error::UnknownAddressBook{"A/B8"}}},
        {"delete_address_book",
         [](contacts::ContactStore& s) { return error_of(s.delete_address_book("A/B9")); },
         {Error::UnknownAddressBook{"A/B9"}}},
        {"set_shares",
         [](contacts::ContactStore& s) {
             return error_of(s.set_shares("A/B10", {contacts::Share{"p1", true}}));
         },
         {Error::UnknownAddressBook{"A/B10"}}},
        {"toggle_favorite",
         [](contacts::ContactStore& s) { return error_of(s.toggle_favorite("A/c5")); },
         {Error::UnknownContact{"A/c5"}}},
    };
    return cases;
}

// Used both on a fresh proxy and after a detach, so the two states are held to the same answers.
// No store may be attached when it is called.
void expect_defaults(PeopleProxy& proxy) {
    EXPECT_TRUE(proxy.address_books().empty());
    EXPECT_TRUE(proxy.contacts_in_book("A/B1").empty());
    EXPECT_TRUE(proxy.shared_contacts_in_book("A/B1", "").empty());
    EXPECT_EQ(proxy.book_tally("A/B1"), contacts::BookTally{});
    EXPECT_EQ(proxy.contact("A/c1"), std::nullopt);
    // The shared variant reports a missing contact as a null pointer, where contact() gives an
    // empty optional.
    EXPECT_EQ(proxy.shared_contact("A/c1"), nullptr);
    EXPECT_TRUE(proxy.groups().empty());
    EXPECT_TRUE(proxy.share_targets().empty());
    EXPECT_TRUE(proxy.shares("A/B1").empty());
    EXPECT_TRUE(proxy.all_contacts().empty());
    EXPECT_EQ(proxy.address_book("A/B1"), std::nullopt);
    EXPECT_EQ(proxy.group("A/g1"), std::nullopt);
    EXPECT_TRUE(proxy.search("anna").empty());
    for (const auto& c : edit_cases()) {
        SCOPED_TRACE(c.operation);
        // A call that succeeds gives an empty optional and fails here too, not only one with a
        // different error.
        EXPECT_EQ(c.call(proxy), std::optional<Error>(c.expected));
    }
}

// Makes a new handle from a single account with the id A, without the opener, so these tests need
// neither a server nor a token.
std::shared_ptr<contacts::ContactsHandle> own_store() {
    return std::make_shared<contacts::ContactsHandle>(
        std::vector<contacts::ContactsAccount>{{"A", "Ich", true, false, false}}, false);
}

fields::Contact person(std::string given, std::string family) {
    fields::Contact c;
    c.given = std::move(given);
    c.family = std::move(family);
    return c;
}

TEST(PeopleProxy, BeforeAStoreIsAttachedEveryOperationGivesItsDefault) {
    PeopleProxy proxy;
    expect_defaults(proxy);
}

TEST(PeopleProxy, AnAttachedStoreAnswersEveryCallAndADetachBringsTheDefaultsBack) {
    PeopleProxy proxy;
    auto store = own_store();
    proxy.set_store(store);

    const auto book = proxy.create_address_book("Familie");
    // An assertion rather than an expectation, since the key is read through book from here on.
    ASSERT_TRUE(book);
    // The test changes through the proxy and looks at the store, and compares reads from both
    // sides. A call that ended in the proxy would leave the store unchanged.
    EXPECT_EQ(proxy.address_books(), store->address_books());
    EXPECT_EQ(proxy.address_book(book->key), store->address_book(book->key));
    const auto anna = proxy.create_contact(book->key, person("Anna", "Berg"));
    ASSERT_TRUE(anna);
    const auto bernd = proxy.create_contact(book->key, person("Bernd", "Ufer"));
    ASSERT_TRUE(bernd);
    EXPECT_EQ(store->contacts_in_book(book->key).size(), 2u);
    EXPECT_EQ(proxy.contacts_in_book(book->key), store->contacts_in_book(book->key));
    EXPECT_EQ(proxy.all_contacts(), store->all_contacts());

    ASSERT_TRUE(proxy.update_contact(anna->key, person("Anna", "Bergmann")));
    EXPECT_EQ(store->contact(anna->key)->family, "Bergmann");
    EXPECT_EQ(proxy.contact(anna->key), store->contact(anna->key));
    // The toggle returns the new state, so the first call on a contact that is no favorite gives
    // true.
    ASSERT_EQ(proxy.toggle_favorite(anna->key), contacts::StoreResult<bool>(true));
    EXPECT_TRUE(store->contact(anna->key)->favorite);
    ASSERT_TRUE(proxy.set_favorite(anna->key, false));
    EXPECT_FALSE(proxy.shared_contact(anna->key)->favorite);
    // The store's own cells are handed on, not copies.
    const auto listed = proxy.shared_contacts_in_book(book->key, "bergm");
    ASSERT_EQ(listed.size(), 1u);
    // This compares pointers, not contents: an equal copy of the contact would fail.
    EXPECT_EQ(listed[0], store->shared_contact(anna->key));
    ASSERT_TRUE(proxy.set_favorite(bernd->key, true));
    // The tally is the number of contacts and the keys of the favorites. Anna's mark was taken
    // away above, so of the two contacts only Bernd is listed.
    EXPECT_EQ(proxy.book_tally(book->key), (contacts::BookTally{2, {bernd->key}}));
    ASSERT_TRUE(proxy.set_favorite(bernd->key, false));

    const auto found = proxy.search("bergm");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->key, anna->key);

    const auto team = proxy.create_group("Team", {anna->key});
    // GoogleTest evaluates the streamed text only when the assertion fails, so error() is not
    // called on a result that holds a value.
    ASSERT_TRUE(team) << team.error().text_key();
    EXPECT_EQ(proxy.groups(), store->groups());
    ASSERT_TRUE(proxy.update_group(team->key, "Kern", {anna->key, bernd->key}));
    EXPECT_EQ(store->group(team->key)->name, "Kern");
    EXPECT_EQ(proxy.group(team->key), store->group(team->key));
    ASSERT_TRUE(proxy.delete_group(team->key));
    EXPECT_TRUE(store->groups().empty());

    ASSERT_TRUE(proxy.delete_contact(bernd->key));
    EXPECT_EQ(store->contact(bernd->key), std::nullopt);
    ASSERT_TRUE(proxy.rename_address_book(book->key, "Verwandte"));
    EXPECT_EQ(store->address_book(book->key)->name, "Verwandte");
    EXPECT_EQ(proxy.shares(book->key), store->shares(book->key));
    EXPECT_EQ(proxy.share_targets(), store->share_targets());
    // The store's own answer, not the proxy's default.
    EXPECT_EQ(error_of(proxy.create_address_book("")),
              std::optional<Error>(Error{Error::AddressBookName{}}));

    proxy.set_store(nullptr);
    // The test's own pointer is the only one left, so the proxy kept no hidden reference after the
    // detach.
    EXPECT_EQ(store.use_count(), 1);
    expect_defaults(proxy);
    // Detaching leaves the store's contents alone: the renamed book is still in it.
    EXPECT_EQ(store->address_books().size(), 1u);
}

TEST(PeopleProxy, TheCalendarsPeopleSearchFindsTheAttachedContactsOncePerAddressInAnyCase) {
    auto people = std::make_shared<PeopleProxy>();
    // The calendar is wired before a store exists. Its suggestions ask the people proxy anew at
    // each search, which is why a later attach or detach takes effect without new wiring.
    ostrel::sources::calendar::CalendarProxy calendar(
        ostrel::sources::people::calendar_suggestions(people));
    EXPECT_TRUE(calendar.search_people("anna").empty());

    auto store = own_store();
    people->set_store(store);
    const auto book = people->create_address_book("Familie");
    ASSERT_TRUE(book);
    auto first = person("Anna", "Berg");
    // Differs only in case from the first address of the second contact. The two Annas have three
    // addresses between them, and the search gives two, keeping the spelling of the contact
    // created first.
    first.emails = {{"Anna@Firma.de"}};
    auto second = person("Anna", "Bergmann");
    second.emails = {{"anna@firma.de"}, {"anna.b@privat.de"}};
    auto other = person("Bernd", "Ufer");
    other.emails = {{"bernd@firma.de"}};
    for (auto* c : {&first, &second, &other})
        ASSERT_TRUE(people->create_contact(book->key, *c));

    const auto found = calendar.search_people("ANNA");
    std::vector<std::string> addresses;
    for (const auto& p : found)
        addresses.push_back(p.address);
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(addresses, (std::vector<std::string>{"Anna@Firma.de", "anna.b@privat.de"}));

    people->set_store(nullptr);
    EXPECT_TRUE(calendar.search_people("anna").empty());
}

// A store whose address-book list detaches it from the proxy, as a reset reached from inside a
// call would; it notes whether it was still held while it ran on.
class DetachingStore final : public contacts::ContactStore {
public:
    // All three are kept as references, so the proxy, the weak pointer and the flag have to
    // outlive the store. The weak pointer is still empty here, as it can be set only once the
    // shared pointer exists.
    DetachingStore(PeopleProxy& proxy, std::weak_ptr<DetachingStore>& self, bool& held)
        : proxy_(proxy), self_(self), held_(held) {}

    std::vector<contacts::AddressBookInfo> address_books() override {
        // The proxy lets go of its reference first. From here on the object lives only on what the
        // running call holds, so the check in the next line and the write to held_ depend on that
        // reference.
        proxy_.set_store(nullptr);
        held_ = !self_.expired();
        return {{"A/B1", "Familie", "Ich", false, true, contacts::BookKind::Default}};
    }
    // The remaining overrides only complete the interface so that the class can be instantiated;
    // the test needs address_books() alone.
    std::vector<fields::ContactEntry> contacts_in_book(std::string_view) override { return {}; }
    std::optional<fields::ContactEntry> contact(std::string_view) override { return {}; }
    std::vector<contacts::GroupInfo> groups() override { return {}; }
    contacts::StoreResult<fields::ContactEntry> create_contact(std::string_view,
                                                               fields::Contact) override {
        return {};
    }
    contacts::StoreResult<fields::ContactEntry> update_contact(std::string_view,
                                                               fields::Contact) override {
        return {};
    }
    contacts::StoreResult<void> delete_contact(std::string_view) override { return {}; }
    contacts::StoreResult<void> set_favorite(std::string_view, bool) override { return {}; }
    contacts::StoreResult<contacts::GroupInfo> create_group(std::string_view,
                                                            std::vector<std::string>) override {
        return {};
    }
    contacts::StoreResult<contacts::GroupInfo> update_group(std::string_view, std::string_view,
                                                            std::vector<std::string>) override {
        return {};
    }
    contacts::StoreResult<void> delete_group(std::string_view) override { return {}; }
    contacts::StoreResult<contacts::AddressBookInfo>
    create_address_book(std::string_view) override {
        return {};
    }
    contacts::StoreResult<void> rename_address_book(std::string_view, std::string_view) override {
        return {};
    }
    contacts::StoreResult<void> delete_address_book(std::string_view) override { return {}; }
    std::vector<contacts::Principal> share_targets() override { return {}; }
    std::vector<contacts::Share> shares(std::string_view) override { return {}; }
    contacts::StoreResult<void> set_shares(std::string_view,
                                           std::vector<contacts::Share>) override {
        return {};
    }
    std::optional<contacts::AddressBookInfo> address_book(std::string_view) override { return {}; }
    std::optional<contacts::GroupInfo> group(std::string_view) override { return {}; }

private:
    PeopleProxy& proxy_;
    std::weak_ptr<DetachingStore>& self_;
    bool& held_;
};

TEST(PeopleProxy, AStoreDetachedDuringItsOwnCallLivesUntilTheCallReturns) {
    PeopleProxy proxy;
    std::weak_ptr<DetachingStore> watched;
    bool held = false;
    {
        auto store = std::make_shared<DetachingStore>(proxy, watched, held);
        watched = store;
        proxy.set_store(store);
        store.reset(); // the proxy holds the only reference
        // Runs the override that detaches the store in the middle of this very call. The returned
        // list has to survive the end of the store, and it is read below.
        const auto books = proxy.address_books();
        ASSERT_EQ(books.size(), 1u);
        EXPECT_EQ(books[0].key, "A/B1");
        EXPECT_TRUE(held);
        // The call has returned: its own reference is gone and with it the store.
        EXPECT_TRUE(watched.expired());
    }
    EXPECT_TRUE(proxy.address_books().empty());
}

// ---- the opener ----------------------------------------------------------------------------

int sync_threads() {
    // Counts by thread name in the whole process, so a thread left by one test would upset the
    // counts of the next.
    return test_support::threads_named("ostrel-contacts-sync");
}

using Handle = std::shared_ptr<contacts::ContactsHandle>;

// Runs the real opener against a local fake server and a temporary directory. The server holds one
// contact, so a list of size 1 is the sign that a sync has come through.
class ContactOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Held until the end of SetUp, so it covers putting in the card.
        auto l = server.lock();
        server.put_card("A",
                        nlohmann::ordered_json::object(
                            {{"@type", "Card"},
                             {"kind", "individual"},
                             {"uid", "urn:anna"},
                             {"addressBookIds", nlohmann::ordered_json::object({{"B1", true}})},
                             {"name", nlohmann::ordered_json::object({{"full", "Anna"}})}}));
    }
    // Runs after the test body's locals, and with them its handles, are gone, but before the
    // fixture's members are destroyed. The server therefore still exists while a thread winds
    // down. Threads end on their own time, hence the polling.
    void TearDown() override {
        // No test leaves a sync thread for the next one.
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    }

    // An empty cache means a store without a file. The connection directory is separate from the
    // cache, so a test can look for one kind of file without meeting the other.
    ContactsOpenerContext context(std::optional<std::filesystem::path> cache) {
        ContactsOpenerContext c;
        c.cache_dir = std::move(cache);
        c.tokens = std::make_shared<FixedToken>();
        c.transport = ostrel_jmap::http::AgentTransport::create(5000ms);
        c.connection_dir = tmp.path() / "pim";
        // The login and the server's origin have to agree with connection(), since a remembered
        // connection is used without asking only if it fits the account.
        c.account = {"ich@firma.de", host::url_origin(server.session_url())};
        // Captures the fixture, so the context must not be used after the test has ended. The
        // counter tells whether the opener asked for a connection or took the one from the file.
        c.connect = [this]() -> std::expected<host::Connection, host::SourceState> {
            ++connects;
            return connection();
        };
        return c;
    }
    host::Connection connection() const { return {server.session_url(), "ich@firma.de"}; }
    // Has to name the same directory as connection_dir in context(), or it would look past the
    // file the opener writes.
    std::optional<host::Connection> remembered() const {
        return host::read_connection_file(tmp.path() / "pim");
    }

    // Reads the counter inside with_state, because the sync thread may be at work on the same
    // state.
    static std::uint64_t rounds(const Handle& handle) {
        return handle->shared()->with_state([](contacts::ContactsState& s) { return s.round; });
    }

    // Declared first and therefore destroyed last, after the directory and the counter.
    FakeContactsServer server;
    ostrel_test::TempDir tmp;
    // Atomic because the opener, and connect with it, can run in a background load while the test
    // thread reads the count.
    std::atomic<int> connects{0};
};

TEST_F(ContactOpenerTest, TheOpenedStoreSyncsIntoItsCacheFileAndItsLastReferenceStopsTheThread) {
    {
        auto opened = open_contact_store(context(tmp.path() / "cache"));
        ASSERT_TRUE(opened);
        // A reference to the handle inside opened, not a further owner. Leaving the block
        // therefore drops the last reference, which is what has to stop the thread without a call
        // to shutdown().
        const auto& handle = *opened;
        EXPECT_EQ(connects, 1);
        EXPECT_EQ(remembered(), connection());
        ASSERT_TRUE(test_support::eventually([&] { return handle->all_contacts().size() == 1; }));
        EXPECT_EQ(sync_threads(), 1);
        EXPECT_EQ(handle->all_contacts()[0].given, "Anna");
        EXPECT_TRUE(test_support::eventually(
            [&] { return std::filesystem::exists(tmp.path() / "cache" / "kontakte.sqlite"); }));
    }
    // TearDown sees the thread end.
}

TEST_F(ContactOpenerTest, WithoutACacheDirectoryNoStoreFileAppearsButTheConnectionIsKept) {
    auto opened = open_contact_store(context(std::nullopt));
    ASSERT_TRUE(opened);
    const auto& handle = *opened;
    // Waits for a completed round, not only for a contact, so that the opener and the sync have
    // had their chance to create a file before the test looks for one.
    ASSERT_TRUE(test_support::eventually([&] { return rounds(handle) >= 1; }));
    EXPECT_EQ(handle->all_contacts().size(), 1u);
    const auto sqlite = ostrel_test::sqlite_files(tmp.path());
    // The streamed front() is evaluated only when the check fails, that is, when the list has an
    // element.
    EXPECT_TRUE(sqlite.empty()) << sqlite.front();
    EXPECT_EQ(remembered(), connection());
    handle->shutdown();
}

TEST_F(ContactOpenerTest, AFittingConnectionFileSparesTheConnect) {
    // Same address and login as connect would give, so the file fits the account and the opener
    // has no need to ask.
    host::write_connection_file(tmp.path() / "pim", connection());
    auto opened = open_contact_store(context(tmp.path() / "cache"));
    ASSERT_TRUE(opened);
    ASSERT_TRUE(test_support::eventually([&] { return (*opened)->all_contacts().size() == 1; }));
    // Checked after the contact has arrived, so the sync has demonstrably worked with the
    // connection from the file alone.
    EXPECT_EQ(connects, 0);
}

TEST_F(ContactOpenerTest, AFailedConnectStartsNoStore) {
    auto c = context(tmp.path() / "cache");
    c.connect = []() -> std::expected<host::Connection, host::SourceState> {
        return std::unexpected(host::SourceState::Unreachable);
    };
    auto opened = open_contact_store(c);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), host::SourceState::Unreachable);
    // No polling here: the failed connect must not have started a thread at all, and by the same
    // rule neither a connection file nor the cache directory may exist.
    EXPECT_EQ(sync_threads(), 0);
    EXPECT_FALSE(remembered());
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "cache"));
}

TEST_F(ContactOpenerTest, ALoadAbandonedBeforeItsReplyLeavesNoSyncThread) {
    auto app = ui_kit::App::for_tests();
    // The context is captured by value, so the job has its own copy wherever it runs. The opened
    // store is its result, and giving up the load has to destroy that result together with the
    // last reference to the store.
    ASSERT_TRUE(ostrel_test::abandon_load<Handle>([c = context(tmp.path() / "cache")] {
        auto opened = open_contact_store(c);
        // The thread runs until the reply is dropped.
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 1; }));
        return opened;
    }));
    // Lets whatever is still queued on the main thread run, so that no pending reply keeps the
    // store alive.
    app->manual().run_until_idle();
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
}

TEST(PeopleAttach, TheStoreIsListenedToBeforeTheModuleReadsIt) {
    auto app = ui_kit::App::for_tests();
    auto [sink, stream] = host::event_channel();
    auto [events, module_events] = host::EventChannel::unbounded();
    PeopleSource source;
    auto handle = own_store();
    // Set inside the read callback, because a look at the proxy after the attach could not tell
    // which of the two came first.
    bool attached_at_read = false;
    ostrel::sources::people::attach_contact_store(
        source, handle, std::move(sink), std::move(events), [&] {
            // Without a store the proxy refuses to create a book, so success proves that it
            // already answers from the store while the module reads.
            attached_at_read = source.proxy->create_address_book("Familie").has_value();
            // What the sync thread reports while the module reads is not lost.
            handle->shared()->listeners.notify({contacts::ContactsEvent::Changed{}});
        });
    EXPECT_TRUE(attached_at_read);
    // Exactly one Changed is waiting although it was reported during the read: the listener was in
    // place before the callback ran.
    EXPECT_EQ(ostrel_test::drained(module_events, *app),
              std::vector<host::SourceEvent>{host::SourceEvent::Changed});
    EXPECT_EQ(source.running, handle);
}

TEST_F(ContactOpenerTest, ALoadedStoreIsAttachedByItsConnectStepAndAGoneSourceStopsIt) {
    auto app = ui_kit::App::for_tests();
    auto source = std::make_shared<PeopleSource>();
    int reads = 0;
    std::vector<host::EventStream> streams;
    std::vector<host::EventReceiver> receivers;
    // Gives each load its own wiring. The wiring must not keep the source alive, or source.reset()
    // below would not end the source and the late step would still attach.
    auto wiring = [&] {
        return PeopleWiring{source,
                            [&] {
                                auto [sink, stream] = host::event_channel();
                                auto [events, receiver] = host::EventChannel::unbounded();
                                // The receiving ends are kept outside the callback, or they would
                                // be gone as soon as it returns. The test later drains the first
                                // receiver.
                                streams.push_back(std::move(stream));
                                receivers.push_back(std::move(receiver));
                                return std::pair{std::move(sink), std::move(events)};
                            },
                            [&] { ++reads; }};
    };
    // The load only opens the store and hands back a step. Attaching and the module's read happen
    // when that step is run on the main thread.
    auto step = ostrel_test::await_load(
        ostrel::sources::people::load_contact_store(context(std::nullopt), wiring()), *app);
    ASSERT_TRUE(step);
    (*step)(host::WindowHandle{}, *app);
    EXPECT_EQ(reads, 1);
    ASSERT_TRUE(source->running);
    EXPECT_TRUE(
        test_support::eventually([&] { return source->proxy->all_contacts().size() == 1; }));
    // The change is looked for among all events heard so far, since the sync may report others as
    // well. What one attempt drains is not seen by the next.
    EXPECT_TRUE(test_support::eventually([&] {
        const auto heard = ostrel_test::drained(receivers.at(0), *app);
        return std::ranges::find(heard, host::SourceEvent::Changed) != heard.end();
    }));
    EXPECT_EQ(sync_threads(), 1);

    auto late = ostrel_test::await_load(
        ostrel::sources::people::load_contact_store(context(std::nullopt), wiring()), *app);
    ASSERT_TRUE(late);
    // One thread belongs to the attached store and one to the store that is loaded but not yet
    // attached.
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 2; }));
    source.reset();
    (*late)(host::WindowHandle{}, *app);
    // Still 1: the late step found no source, so it neither attached its store nor made the module
    // read.
    EXPECT_EQ(reads, 1);
    // The source's own store went with it; the late one is stopped by its step.
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
}

// A store that goes with its source or in a load step nobody runs is stopped off the main
// thread: the main thread is back while the store's send is still held by the server. A send held
// for 10 s is let go by the test and counts as a wait of the main thread.
TEST_F(ContactOpenerTest, TheMainThreadNeverWaitsForASendInFlight) {
    auto app = ui_kit::App::for_tests();
    const auto cache = tmp.path() / "cache";
    // Long enough that only the test ends the held send.
    auto c = context(cache);
    c.transport = ostrel_jmap::http::AgentTransport::create(60s);
    // The first way runs the step and then drops the source that owns the store. The second drops
    // the step while it still holds the store. Both rounds use the same cache and server.
    for (const char* way : {"source gone", "step not run"}) {
        SCOPED_TRACE(way);
        // A card created while the server drops every request waits in the cache's queue.
        {
            auto opened = open_contact_store(c);
            ASSERT_TRUE(opened);
            const Handle handle = *opened;
            // The first sync has to finish before the server starts to refuse, because the new
            // card needs the key of a synced address book.
            ASSERT_TRUE(
                test_support::eventually([&] { return handle->address_books().size() == 1; }));
            {
                auto l = server.lock();
                server.refuse = true;
            }
            // Succeeds although the server refuses requests: the card is accepted locally and its
            // send stays in the queue of the cache file for the next store.
            ASSERT_TRUE(handle->create_contact(handle->address_books()[0].key, person("Dora", "")));
            ostrel::sources::people::shut_down_contacts(handle);
        }
        // The old thread has to be gone before the same cache is opened again, and before the
        // counts below can speak for the new store alone.
        ASSERT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
        {
            auto l = server.lock();
            server.refuse = false;
        }
        // Counted before the load, as the second round starts with the sends of the first already
        // on record. The hold is set before the load too, so the queued card cannot slip through.
        const auto sent = server.count("ContactCard/set");
        server.hold("ContactCard/set");

        auto source = std::make_shared<PeopleSource>();
        auto step = ostrel_test::await_load(
            ostrel::sources::people::load_contact_store(
                c, PeopleWiring{source,
                                [] {
                                    auto [sink, stream] = host::event_channel();
                                    auto [events, receiver] = host::EventChannel::unbounded();
                                    return std::pair{std::move(sink), std::move(events)};
                                },
                                {}}),
            *app);
        ASSERT_TRUE(step);
        // From here on a send has reached the server and is being held, the situation in which
        // stopping the store could block.
        ASSERT_TRUE(
            test_support::eventually([&] { return server.count("ContactCard/set") > sent; }));

        // These four are declared before the watchdog so that they outlive it: on an early return
        // the jthread joins in its destructor and may still use them.
        std::mutex lock;
        std::condition_variable cv;
        bool back = false;
        bool let_go = false;
        std::jthread watchdog([&] {
            std::unique_lock l(lock);
            // If the main thread hangs in the stop, it cannot release the server itself. After 10
            // s the watchdog does so and notes it, and the test fails instead of hanging.
            if (!cv.wait_for(l, 10s, [&] { return back; })) {
                let_go = true;
                server.release();
            }
        });
        if (std::string_view(way) == "source gone") {
            (*step)(host::WindowHandle{}, *app);
            ASSERT_TRUE(source->running);
            source.reset();
        } else {
            // The assignment destroys the loaded step, and with it the store that it would have
            // attached.
            step = std::unexpected(host::SourceState::Failed);
        }
        {
            // The flag is set under the lock, so the watchdog cannot miss the change between
            // testing it and going to sleep.
            std::lock_guard l(lock);
            back = true;
        }
        cv.notify_all();
        // Joined before let_go is read, since the watchdog writes it from its own thread.
        watchdog.join();
        EXPECT_FALSE(let_go);
        // The thread is still there because its send is still held. The main thread thus came back
        // without waiting for it.
        EXPECT_EQ(sync_threads(), 1);
        // Skipped when the watchdog has already released the server.
        if (!let_go)
            server.release();
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    }
}

TEST_F(ContactOpenerTest, AResetStopsTheStoreAndTakesOnlyTheModulesFilesAndTheConnection) {
    auto app = ui_kit::App::for_tests();
    const auto cache = tmp.path() / "cache";
    auto c = context(cache);
    // Puts the connection file into the cache directory, so the reset works in one folder that
    // holds its own files next to those of others.
    c.connection_dir = cache;
    auto opened = open_contact_store(c);
    ASSERT_TRUE(opened);
    PeopleSource source;
    source.running = *opened;
    source.proxy->set_store(*opened);
    // Drops the test's own reference. The store is now held by the source and its proxy, and the
    // reset has to let go of both for the thread to end.
    opened->reset();
    ASSERT_TRUE(test_support::eventually([&] { return source.proxy->all_contacts().size() == 1; }));
    ASSERT_TRUE(test_support::eventually(
        [&] { return std::filesystem::exists(cache / "kontakte.sqlite"); }));
    // The store's own companions are in use, the -shm mapped: writing them would crash the store.
    ASSERT_TRUE(test_support::eventually([&] {
        return std::filesystem::exists(cache / "kontakte.sqlite-wal") &&
               std::filesystem::exists(cache / "kontakte.sqlite-shm");
    }));
    // Files of other modules in the same folder, which the reset has to leave in place.
    for (const char* name : {"kalender.sqlite", "aufgaben.sqlite", "mail.sqlite"})
        std::ofstream(cache / name) << "x";
    ASSERT_TRUE(std::filesystem::exists(cache / "pim-verbindung.json"));

    auto status = ostrel::link_status::LinkStatus::create(*app);
    status.update(
        [](ostrel::link_status::LinkStatus& s, ostrel::link_status::LinkStatus::Context&) {
            // Two modules get a retry action, so that the check below can tell removing the one
            // for People from clearing them all.
            s.set_retry_action(ostrel::shell::ModuleKind::People, [] {});
            s.set_retry_action(ostrel::shell::ModuleKind::Calendar, [] {});
        });

    std::optional<ostrel::sources::LeftFiles> left;
    ostrel::sources::people::reset_people_source(
        source, status.downgrade(), cache,
        [&](ostrel::sources::LeftFiles files) { left = std::move(files); });
    EXPECT_TRUE(test_support::eventually([&] {
        // The result comes back through the main thread's queue, so each attempt has to run the
        // executor; waiting alone would not bring it.
        app->manual().run_until_idle();
        return left.has_value();
    }));
    // The reset has reported, and its list of files that could not be removed is empty.
    EXPECT_EQ(left, std::optional<ostrel::sources::LeftFiles>(ostrel::sources::LeftFiles{}));
    EXPECT_FALSE(source.running);
    EXPECT_TRUE(source.proxy->all_contacts().empty());
    EXPECT_FALSE(status.read().has_retry_action(ostrel::shell::ModuleKind::People));
    EXPECT_TRUE(status.read().has_retry_action(ostrel::shell::ModuleKind::Calendar));
    // The folder is listed only after the thread has ended, as until then it could still create a
    // file.
    ASSERT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    // The stopped thread wrote nothing back.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cache))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no particular order, so the names are sorted before the
    // comparison. Comparing the whole list also catches leftover companions of the database and
    // the connection file.
    std::ranges::sort(names);
    EXPECT_EQ(names,
              (std::vector<std::string>{"aufgaben.sqlite", "kalender.sqlite", "mail.sqlite"}));
}

// Built on the log fixture, whose lines() gives the program's log. It adds no wait for sync
// threads, so each test shuts its store down and waits for the thread itself.
class ContactOpenerLogTest : public ostrel_test::LogDirTest {
protected:
    FakeContactsServer server;
};

TEST_F(ContactOpenerLogTest, ASessionThatCannotBeFetchedIsLoggedOnceForItsRounds) {
    {
        auto l = server.lock();
        // Set before the store is opened, so that the very first fetch of the session fails as
        // well.
        server.refuse = true;
    }
    ContactsOpenerContext c;
    c.tokens = std::make_shared<FixedToken>();
    c.transport = ostrel_jmap::http::AgentTransport::create(5000ms);
    c.account = {"ich@firma.de", host::url_origin(server.session_url())};
    // Answers without asking the server, which is why opening succeeds although every request is
    // refused. The failure first appears in the sync thread.
    c.connect = [this]() -> std::expected<host::Connection, host::SourceState> {
        return host::Connection{server.session_url(), "ich@firma.de"};
    };
    auto opened = open_contact_store(c);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(test_support::eventually([&] { return server.request_count() >= 1; }));
    // Two more rounds; the second one's fetch has failed once the third one asks.
    for (int i = 0; i < 2; ++i) {
        // Taken before the sync is requested. Read afterwards, it could already include the new
        // request, and the wait would look for one more that need not come.
        const auto before = server.request_count();
        (*opened)->request_sync();
        ASSERT_TRUE(test_support::eventually([&] { return server.request_count() > before; }));
    }
    std::vector<std::string> fetches;
    for (const auto& line : lines())
        if (line.find("JMAP-Sitzung") != std::string::npos)
            fetches.push_back(line);
    // At least three rounds have asked in vain, and one line stands for them all. This has to be
    // an assertion because the next check reads the first element.
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_NE(fetches[0].find(server.session_url()), std::string::npos) << fetches[0];
    (*opened)->shutdown();
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
}

TEST_F(ContactOpenerLogTest, TheContactsStatesLinesReachTheProgramsLog) {
    ContactsOpenerContext c;
    c.tokens = std::make_shared<FixedToken>();
    c.transport = ostrel_jmap::http::AgentTransport::create(5000ms);
    c.account = {"ich@firma.de", host::url_origin(server.session_url())};
    c.connect = [this]() -> std::expected<host::Connection, host::SourceState> {
        return host::Connection{server.session_url(), "ich@firma.de"};
    };
    auto opened = open_contact_store(c);
    ASSERT_TRUE(opened);
    // What the sender writes when it sets a contact aside after its third refusal.
    (*opened)->shared()->log(
        "Kontakte: Ändern von A/c1 3-mal abgelehnt, als Konflikt zurückgestellt");
    // Reads the log afresh at each attempt, so the line may arrive some time after the call that
    // wrote it.
    const auto logged = [&] {
        for (const auto& line : lines())
            if (line.find("A/c1 3-mal abgelehnt") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(test_support::eventually(logged));
    (*opened)->shutdown();
    EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
}

} // namespace
