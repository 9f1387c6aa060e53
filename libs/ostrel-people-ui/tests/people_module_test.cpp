/*
 * Drives the people module without any widget: commands run against a real contacts store, and the
 * tests compare the module's state and the events it sends. A test usually fills the store, calls
 * open() to create the module and subscribe to it, then acts through nav, select, query or run and
 * reads the result through m(). Events and editor requests land in the fixture's vectors. Deleting
 * takes two steps, as the dialog event carries a copy that is passed back to the confirming
 * command. Changes made directly in the store stand for changes made elsewhere, and several tests
 * follow them with a reload to let the module see them.
 */
#include "people_store.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/people_module.hpp>
#include <ostrel_people_ui/texts.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

using namespace people_store;
namespace pm = ostrel_people_ui::module;
namespace nav = pm::nav;
using pm::PeopleModule;

// The real store, counting the reads a rebuild of the list makes.
class CountingReads final : public ContactStore {
public:
    // Shares ownership of the handle, so the wrapped store lives as long as the module holds this
    // object.
    explicit CountingReads(std::shared_ptr<ContactsHandle> store) : s_(std::move(store)) {}
    // Counts calls, not rows. Writes, sharing calls and the single lookups contact() and
    // address_book() pass through uncounted, so a difference points to a reading of lists, groups,
    // searches or tallies.
    int reads = 0;

    std::vector<AddressBookInfo> address_books() override {
        ++reads;
        return s_->address_books();
    }
    std::vector<fields::ContactEntry> contacts_in_book(std::string_view k) override {
        ++reads;
        return s_->contacts_in_book(k);
    }
    // Left out of the count, unlike shared_contact() below.
    std::optional<fields::ContactEntry> contact(std::string_view k) override {
        return s_->contact(k);
    }
    std::vector<GroupInfo> groups() override {
        ++reads;
        return s_->groups();
    }
    StoreResult<fields::ContactEntry> create_contact(std::string_view b,
                                                     fields::Contact c) override {
        return s_->create_contact(b, std::move(c));
    }
    StoreResult<fields::ContactEntry> update_contact(std::string_view k,
                                                     fields::Contact c) override {
        return s_->update_contact(k, std::move(c));
    }
    StoreResult<void> delete_contact(std::string_view k) override { return s_->delete_contact(k); }
    StoreResult<void> set_favorite(std::string_view k, bool f) override {
        return s_->set_favorite(k, f);
    }
    StoreResult<GroupInfo> create_group(std::string_view n, std::vector<std::string> m) override {
        return s_->create_group(n, std::move(m));
    }
    StoreResult<GroupInfo> update_group(std::string_view k, std::string_view n,
                                        std::vector<std::string> m) override {
        return s_->update_group(k, n, std::move(m));
    }
    StoreResult<void> delete_group(std::string_view k) override { return s_->delete_group(k); }
    StoreResult<AddressBookInfo> create_address_book(std::string_view n) override {
        return s_->create_address_book(n);
    }
    StoreResult<void> rename_address_book(std::string_view k, std::string_view n) override {
        return s_->rename_address_book(k, n);
    }
    StoreResult<void> delete_address_book(std::string_view k) override {
        return s_->delete_address_book(k);
    }
    std::vector<Principal> share_targets() override { return s_->share_targets(); }
    std::vector<Share> shares(std::string_view k) override { return s_->shares(k); }
    StoreResult<void> set_shares(std::string_view k, std::vector<Share> l) override {
        return s_->set_shares(k, std::move(l));
    }
    std::optional<AddressBookInfo> address_book(std::string_view k) override {
        return s_->address_book(k);
    }
    std::optional<GroupInfo> group(std::string_view k) override {
        ++reads;
        return s_->group(k);
    }
    std::vector<std::shared_ptr<const fields::ContactEntry>> search(std::string_view q) override {
        ++reads;
        return s_->search(q);
    }
    std::shared_ptr<const fields::ContactEntry> shared_contact(std::string_view k) override {
        ++reads;
        return s_->shared_contact(k);
    }
    std::vector<std::shared_ptr<const fields::ContactEntry>>
    shared_contacts_in_book(std::string_view b, std::string_view q) override {
        ++reads;
        return s_->shared_contacts_in_book(b, q);
    }
    // Tallies count as well: a rebuild that only refreshed the numbers beside the books would
    // still be noticed.
    BookTally book_tally(std::string_view b) override {
        ++reads;
        return s_->book_tally(b);
    }

private:
    std::shared_ptr<ContactsHandle> s_;
};

// The module over the real store, every event it sends and every editor it opens recorded.
struct Fixture : ::testing::Test {
    // Members are destroyed in reverse order, so the app, declared first, outlives the store, the
    // module and the subscriptions.
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    Store store;
    // Empty until open() or the test itself creates the module. m() and run() dereference it
    // unchecked, so neither may be used earlier.
    std::optional<ui_kit::Handle<PeopleModule>> module;
    std::vector<pm::Notice> notices;
    std::vector<pm::ConfirmDeleteContact> contact_dialogs;
    std::vector<pm::ConfirmDeleteGroup> group_dialogs;
    std::vector<pm::FocusTarget> focus;
    std::vector<std::vector<pm::Recipient>> mails;
    std::vector<pm::ContactEditorRequest> contact_editors;
    std::vector<pm::GroupEditorRequest> group_editors;
    std::size_t search_cleared = 0;
    // Declared last and so released first, before the vectors its callbacks write to.
    std::vector<ui_kit::Subscription> subscriptions;

    void SetUp() override {
        // The texts are registered before the language is chosen. German is set because the tests
        // compare complete German messages. A failed ASSERT in SetUp keeps the test body from
        // running.
        ostrel_people_ui::texts::register_resources();
        ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    }

    // Kept apart from SetUp so that a test can fill or change the store first; the module picks
    // its first entry and selection from what it finds on creation.
    void open() {
        // Instead of opening dialogs, the callbacks store the request. They capture the fixture,
        // which outlives the module it owns.
        pm::EditorOpener opener;
        opener.contact = [this](const pm::ContactEditorRequest& r) {
            contact_editors.push_back(r);
        };
        opener.group = [this](const pm::GroupEditorRequest& r) { group_editors.push_back(r); };
        module = PeopleModule::create(*app, store.handle, {}, opener);
        auto& h = *module;
        subscriptions.push_back(ui_kit::subscribe<pm::Notice>(
            h, [this](const pm::Notice& e) { notices.push_back(e); }));
        subscriptions.push_back(ui_kit::subscribe<pm::ConfirmDeleteContact>(
            h, [this](const pm::ConfirmDeleteContact& e) { contact_dialogs.push_back(e); }));
        subscriptions.push_back(ui_kit::subscribe<pm::ConfirmDeleteGroup>(
            h, [this](const pm::ConfirmDeleteGroup& e) { group_dialogs.push_back(e); }));
        subscriptions.push_back(ui_kit::subscribe<pm::FocusRequest>(
            h, [this](const pm::FocusRequest& e) { focus.push_back(e.target); }));
        subscriptions.push_back(
            ui_kit::subscribe<pm::PeopleEvent>(h, [this](const pm::PeopleEvent& e) {
                // std::get throws if the event carries anything but SendMail, so an unexpected
                // kind of event cannot pass unnoticed.
                mails.push_back(std::get<pm::PeopleEvent::SendMail>(e.value).recipients);
            }));
        subscriptions.push_back(ui_kit::subscribe<pm::SearchCleared>(
            h, [this](const pm::SearchCleared&) { ++search_cleared; }));
    }

    // Reads through the handle on each call, so checks after a command see the state it left
    // behind.
    const PeopleModule& m() const { return module->read(); }
    // Hands the module and its context to a callable inside one update. A test can issue several
    // commands in the same update this way.
    template <class F> void run(F&& f) {
        module->update([&](PeopleModule& mod, PeopleModule::Ctx& ctx) { f(mod, ctx); });
    }
    void nav(pm::NavEntry e) {
        run([&](auto& mod, auto& ctx) { mod.set_nav(std::move(e), ctx); });
    }
    void select(std::optional<std::string> id) {
        run([&](auto& mod, auto& ctx) { mod.select(std::move(id), ctx); });
    }
    void query(std::string text) {
        run([&](auto& mod, auto& ctx) { mod.set_query(std::move(text), ctx); });
    }
    // Gives empty text when there is no notice yet: back() on an empty vector would be undefined,
    // while the empty text simply fails the comparison.
    std::string last_notice() const { return notices.empty() ? "" : notices.back().text; }
    // Asks, then confirms with the dialog's copy.
    void delete_selected() {
        run([](auto& mod, auto& ctx) { mod.ask_delete(ctx); });
        // Ends only this helper, not the calling test, and keeps back() from being called on an
        // empty vector.
        ASSERT_FALSE(contact_dialogs.empty());
        // A copy rather than a reference, so the contact stays valid even if another dialog is
        // recorded meanwhile.
        const auto contact = contact_dialogs.back().contact;
        run([&](auto& mod, auto& ctx) { mod.delete_contact_confirmed(contact, ctx); });
    }
};

using PeopleModuleTest = Fixture;

// The contacts are added against the family order on purpose: the selection must be the first one
// as sorted, Adler before Zander, not the first one stored.
TEST_F(PeopleModuleTest, StartsOnTheFirstOwnBookWithItsFirstContactSelected) {
    store.person(kOwn, "Zoe", "Zander");
    const std::string anna = store.person(kOwn, "Anna", "Adler");
    store.person(kTeam, "Tina", "Team");
    open();
    EXPECT_EQ(m().nav(), pm::NavEntry{nav::Book{kOwn}});
    EXPECT_TRUE(m().sorted_by_family());
    EXPECT_EQ(m().selected(), anna);
    // Two, not three: the contact in the team book is not part of the shown book.
    EXPECT_EQ(m().listed_count(), 2u);
    EXPECT_EQ(m().row_models().at(anna).name, "Adler, Anna");
    EXPECT_EQ(m().summary().own_books.size(), 2u);
}

TEST_F(PeopleModuleTest, WithoutBooksNothingIsShownAndCommandsDoNothing) {
    // Empties the books in the store's state before the module is created, so there is no book to
    // start on.
    store.handle->shared()->with_state([](ContactsState& s) { s.books.clear(); });
    open();
    EXPECT_EQ(m().nav(), std::nullopt);
    EXPECT_EQ(m().listed_count(), 0u);
    // Without a selection and without a shown group these four have nothing to act on, and they
    // stay silent: no event, no editor, no notice.
    run([](auto& mod, auto& ctx) {
        mod.send_mail(ctx);
        mod.edit_selected(ctx);
        mod.ask_delete(ctx);
        mod.toggle_favorite(ctx);
    });
    EXPECT_TRUE(mails.empty());
    EXPECT_TRUE(contact_editors.empty());
    EXPECT_TRUE(contact_dialogs.empty());
    EXPECT_TRUE(notices.empty());
    // Creating is different: it needs a target book, and finding none is reported to the user.
    run([](auto& mod, auto& ctx) { mod.new_contact(ctx); });
    EXPECT_EQ(last_notice(), "Es gibt kein Adressbuch, in dem Sie Kontakte anlegen dürfen.");
}

TEST_F(PeopleModuleTest, SearchRebuildsPerKeystrokeAndEscapeEmptiesItKeepingTheSelection) {
    auto c = fields::Contact{};
    c.given = "Eva";
    c.family = "Kiss";
    // The stored number has brackets and a blank, while the queries are bare digits. "0301"
    // already spans both the bracket and the blank and still has to match.
    c.phones.push_back({"(030) 1234", fields::PhoneKind::Work});
    const std::string eva = store.add(kOwn, c);
    const std::string anna = store.person(kOwn, "Anna", "Adler");
    store.person(kOwn, "Bernd", "Both");
    open();
    select(eva);
    struct Step {
        const char* text;
        std::size_t listed;
        const char* empty_key;
    };
    // Typed one character at a time; the selection survives while listed.
    const std::vector<Step> steps = {
        {"0", 1, "people-list-empty"},          {"03", 1, "people-list-empty"},
        {"030", 1, "people-list-empty"},        {"0301", 1, "people-list-empty"},
        {"03012", 1, "people-list-empty"},      {"030123", 1, "people-list-empty"},
        {"030123x", 0, "people-list-no-match"}, {"   ", 3, "people-list-empty"},
    };
    // The trailing x ends the match and lists nobody. Three blanks filter nothing, so all 3
    // contacts are back, yet query() returns the text exactly as typed.
    for (const Step& s : steps) {
        query(s.text);
        EXPECT_EQ(m().query(), s.text);
        EXPECT_EQ(m().listed_count(), s.listed) << s.text;
    }
    query("030123");
    EXPECT_EQ(m().selected(), eva);
    // The count is cast to the signed type the text argument takes. A single hit also checks the
    // search status as a user would read it.
    EXPECT_EQ(ostrel_i18n::tr_args("people-list-search-status",
                                   {{"count", std::int64_t(m().listed_count())}}),
              "1 Treffer");
    query("030123x");
    EXPECT_EQ(m().empty_text_key(), "people-list-no-match");
    EXPECT_EQ(ostrel_i18n::tr(m().empty_text_key()), "Keine Treffer");
    query("eva");
    run([](auto& mod, auto& ctx) { mod.clear_search(ctx); });
    EXPECT_EQ(m().query(), "");
    EXPECT_EQ(m().listed_count(), 3u);
    // By family name this contact comes last of the three, so a selection that had been reset to
    // the first row would show here.
    EXPECT_EQ(m().selected(), eva);
    // Exactly one event, from clear_search(). None of the earlier queries sent one, not even the
    // one made of blanks.
    EXPECT_EQ(search_cleared, 1u);
    EXPECT_EQ(focus.back(), pm::FocusTarget::List);
    EXPECT_EQ(ostrel_i18n::tr_args("people-list-status", {{"count", std::int64_t(3)}}),
              "3 Kontakte");
    (void)anna;
}

TEST_F(PeopleModuleTest, DeletingPicksTheNextThePreviousOrNothing) {
    const std::string a = store.person(kOwn, "Anna", "Adler");
    const std::string b = store.person(kOwn, "Berta", "Berg");
    const std::string c = store.person(kOwn, "Carla", "Christ");
    open();
    // The list is a, b, c by family name. Removing b from the middle moves c into its place, so c
    // is selected.
    select(b);
    delete_selected();
    EXPECT_EQ(m().selected(), c);
    delete_selected();
    EXPECT_EQ(m().selected(), a); // the last one: the one before
    // The message puts the given name first, although the rows are sorted and written by family
    // name.
    EXPECT_EQ(last_notice(), "„Carla Christ“ wurde gelöscht.");
    delete_selected();
    EXPECT_EQ(m().selected(), std::nullopt); // the only one
    EXPECT_EQ(m().listed_count(), 0u);
    EXPECT_EQ(focus.back(), pm::FocusTarget::List);
}

TEST_F(PeopleModuleTest, TheDeleteDialogAsksWithTheNameAndReportsTheDeletion) {
    store.person(kOwn, "Anna", "Berg");
    open();
    // Asking deletes nothing; it only sends the dialog event. The question and the contact travel
    // together, so the confirmation acts on the contact that was asked about.
    run([](auto& mod, auto& ctx) { mod.ask_delete(ctx); });
    ASSERT_EQ(contact_dialogs.size(), 1u);
    EXPECT_EQ(contact_dialogs[0].question,
              "„Anna Berg“ wird endgültig gelöscht und aus allen Verteilerlisten entfernt.");
    const auto contact = contact_dialogs[0].contact;
    run([&](auto& mod, auto& ctx) { mod.delete_contact_confirmed(contact, ctx); });
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, pm::NoticeKind::Information);
    EXPECT_EQ(notices[0].text, "„Anna Berg“ wurde gelöscht.");
    // Gone meanwhile: the store's error, and the list stays as it was.
    const std::string bernd = store.person(kOwn, "Bernd", "Both");
    // The new contact was stored behind the module's back and is listed only after this reload.
    // The list was empty before, so the contact also becomes the selected one, and ask_delete
    // needs no select().
    run([](auto& mod, auto& ctx) { mod.reload(ctx); });
    run([](auto& mod, auto& ctx) { mod.ask_delete(ctx); });
    const auto copy = contact_dialogs.back().contact;
    // Deleted in the store between the question and the confirmation. The module learns of it only
    // through the error its own deletion gets back.
    ASSERT_TRUE(store.handle->delete_contact(bernd));
    run([&](auto& mod, auto& ctx) { mod.delete_contact_confirmed(copy, ctx); });
    EXPECT_EQ(notices.back().kind, pm::NoticeKind::Error);
    EXPECT_EQ(notices.back().text, "Den Kontakt gibt es nicht mehr.");
    // The failed deletion does not rebuild the list: the row stays, still selected, until
    // something reads the store again.
    EXPECT_EQ(m().listed_ids(), std::vector<std::string>{bernd});
    EXPECT_EQ(m().selected(), bernd);
}

TEST_F(PeopleModuleTest, NamesInMessagesAreCutAfterSixtyClusters) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // Exactly at the limit, so it stays whole. One more character gives 59 and the ellipsis, which
    // is 60 again.
    const std::string sixty(60, 'a');
    // Three bytes in UTF-8, yet one visible character. Sixty of them are 180 bytes and must stay
    // whole, which a limit in bytes or code points would get wrong.
    const std::string e_acute = "e\xCC\x81"; // one cluster, two characters
    std::string sixty_clusters;
    for (int i = 0; i < 60; ++i)
        sixty_clusters += e_acute;
    // In the third case 58 letters, a blank and "bc" make 61 clusters. The cut after 59 would end
    // on the blank, which is dropped before the ellipsis, leaving 58 letters. In the last case the
    // cut falls at 59 times 3, or 177 bytes, never inside a cluster.
    const std::vector<Case> cases = {
        {sixty, sixty},
        {sixty + "b", std::string(59, 'a') + "…"},
        {std::string(58, 'a') + " bc", std::string(58, 'a') + "…"},
        {sixty_clusters, sixty_clusters},
        {sixty_clusters + "x", sixty_clusters.substr(0, 59 * e_acute.size()) + "…"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pm::message_name(c.name), c.shown) << c.name;
    // And in the notice itself.
    store.person(kOwn, std::string(61, 'x'), "");
    open();
    delete_selected();
    EXPECT_EQ(last_notice(), "„" + std::string(59, 'x') + "…“ wurde gelöscht.");
}

TEST_F(PeopleModuleTest, UnmarkingAFavouriteInFavouritesSelectsItsNeighbour) {
    // Adds a contact already marked as a favourite to the given book. The three lie in two books,
    // which shows that the favourites view gathers across books.
    auto fav = [&](std::string given, std::string book) {
        fields::Contact c;
        c.given = std::move(given);
        c.favorite = true;
        return store.add(book, c);
    };
    const std::string a = fav("Anna", kOwn);
    const std::string b = fav("Berta", kPrivate);
    const std::string c = fav("Carla", kOwn);
    open();
    nav(nav::Favorites{});
    EXPECT_EQ(m().listed_ids(), (std::vector<std::string>{a, b, c}));
    select(b);
    // Unmarking takes the row out of this view just as a deletion would, so the selection follows
    // the same rule: c moves into the place of b.
    run([](auto& mod, auto& ctx) { mod.toggle_favorite(ctx); });
    EXPECT_EQ(m().listed_ids(), (std::vector<std::string>{a, c}));
    EXPECT_EQ(m().selected(), c);
    run([](auto& mod, auto& ctx) { mod.toggle_favorite(ctx); });
    EXPECT_EQ(m().selected(), a); // the last: the one before
    run([](auto& mod, auto& ctx) { mod.toggle_favorite(ctx); });
    EXPECT_EQ(m().selected(), std::nullopt);
    // Marking and unmarking are not announced, whatever happens to the selection.
    EXPECT_TRUE(notices.empty());
    // In a book the selection stays.
    nav(nav::Book{kOwn});
    select(c);
    // The earlier toggles had unmarked all three, so this one marks c again; that is why one
    // favourite is counted at the end. The row stays listed in its book, so the selection has no
    // reason to move.
    run([](auto& mod, auto& ctx) { mod.toggle_favorite(ctx); });
    EXPECT_EQ(m().selected(), c);
    EXPECT_TRUE(m().row_models().at(c).favorite);
    EXPECT_EQ(m().summary().favorites, 1u);
}

TEST_F(PeopleModuleTest, AFavouriteOfAReadOnlyBookIsKeptWithoutAnError) {
    const std::string tina = store.person(kTeam, "Tina", "Team");
    // Closed only after the contact is in it. From here on the book is read-only for the module.
    store.close(kTeam);
    open();
    nav(nav::Book{kTeam});
    ASSERT_EQ(m().selected(), tina);
    // Editing and deleting are refused for such a contact, but the favourite mark is still
    // accepted and shown in the row.
    run([](auto& mod, auto& ctx) { mod.toggle_favorite(ctx); });
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(m().row_models().at(tina).favorite);
}

TEST_F(PeopleModuleTest, AReloadAfterADeletionElsewhereSelectsTheFirstAndInAGroupNothing) {
    const std::string a = store.person(kOwn, "Anna", "Adler");
    const std::string b = store.person(kOwn, "Berta", "Berg");
    const std::string c = store.person(kOwn, "Carla", "Christ");
    const std::string group = store.group("Team", {a, b, c});
    open();
    select(b);
    // Removed directly in the store, so the module does not know which row was taken away by whom.
    // After the reload it takes the first contact, a; its own deletion of b would have chosen c.
    ASSERT_TRUE(store.handle->delete_contact(b));
    run([](auto& mod, auto& ctx) { mod.reload(ctx); });
    EXPECT_EQ(m().selected(), a);
    // A group opens with no contact selected, so that commands can apply to the group itself.
    nav(nav::Group{group});
    EXPECT_EQ(m().selected(), std::nullopt);
    select(c);
    // Deleting the contact also removes it from the group. The selection is not moved to another
    // member, which would turn the next command from the group to a person.
    ASSERT_TRUE(store.handle->delete_contact(c));
    run([](auto& mod, auto& ctx) { mod.reload(ctx); });
    EXPECT_EQ(m().selected(), std::nullopt);
    EXPECT_EQ(m().listed_ids(), std::vector<std::string>{a});
    // The shown group deleted elsewhere: back to the first own book.
    ASSERT_TRUE(store.handle->delete_group(group));
    run([](auto& mod, auto& ctx) { mod.reload(ctx); });
    EXPECT_EQ(m().nav(), pm::NavEntry{nav::Book{kOwn}});
    EXPECT_EQ(m().selected(), a);
}

TEST_F(PeopleModuleTest, NewContactsGoToTheShownWritableBookElseTheFirstWritableOrdinaryOne) {
    store.person(kTeam, "Tina", "Team");
    store.close(kTeam);
    open();
    struct Case {
        pm::NavEntry shown;
        const char* book;
    };
    // Each row pairs the shown entry with the book a new contact should go to. The read-only team
    // book and the favourites, which are no book, both fall back to the first own book.
    const std::vector<Case> cases = {
        {nav::Book{kPrivate}, kPrivate},
        {nav::Book{kTeam}, kOwn},
        {nav::Book{kCentral}, kCentral}, // shown and writable
        {nav::Favorites{}, kOwn},
    };
    for (const Case& c : cases) {
        nav(c.shown);
        run([](auto& mod, auto& ctx) { mod.new_contact(ctx); });
        // Fatal, because back() is called on the vector in the next checks.
        ASSERT_FALSE(contact_editors.empty());
        EXPECT_EQ(contact_editors.back().target, pm::EditTarget{pm::target::New{c.book}});
        // The editor starts with an empty contact; nothing is taken over from the selected one,
        // and no name order is fixed in advance.
        EXPECT_EQ(contact_editors.back().fields, fields::Contact{});
        EXPECT_EQ(contact_editors.back().fields.name_order, std::nullopt);
    }
    EXPECT_TRUE(notices.empty());
}

TEST_F(PeopleModuleTest, OnlyReadOnlyOrCentralBooksLeaveNowhereToCreate) {
    store.close(kTeam);
    store.handle->shared()->with_state([](ContactsState& s) {
        // Removes the user's own books, which leaves the read-only team book and the central one.
        // It happens before open(), so the module never sees the removed books.
        std::erase_if(s.books, [](const AddressBook& b) { return b.account == "me"; });
    });
    open();
    // The central book only takes contacts while it is the one shown.
    nav(nav::Book{kTeam});
    run([](auto& mod, auto& ctx) { mod.new_contact(ctx); });
    // Favourites name no book, and the central one is not used as a fallback, so this is refused
    // like the read-only book before it.
    nav(nav::Favorites{});
    run([](auto& mod, auto& ctx) { mod.new_contact(ctx); });
    EXPECT_TRUE(contact_editors.empty());
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].kind, pm::NoticeKind::Error);
    EXPECT_EQ(notices[1].text, "Es gibt kein Adressbuch, in dem Sie Kontakte anlegen dürfen.");
    // A new list is refused the same way before its dialog opens, even with the central book
    // shown: lists live only in the user's own books.
    nav(nav::Book{kCentral});
    run([](auto& mod, auto& ctx) { mod.new_group(ctx); });
    // The refusal comes from the command itself: the opener must not be called at all, or the user
    // would fill in a dialog that could not be saved.
    EXPECT_TRUE(group_editors.empty());
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[2].kind, pm::NoticeKind::Error);
    EXPECT_EQ(notices[2].text, notices[1].text);
}

TEST_F(PeopleModuleTest, ANewListOpensItsDialogWhenAnOwnBookCanTakeIt) {
    open();
    run([](auto& mod, auto& ctx) { mod.new_group(ctx); });
    EXPECT_EQ(group_editors.size(), 1u);
    EXPECT_TRUE(notices.empty());
}

TEST_F(PeopleModuleTest, EditOpensWritableContactsAndTheShownGroupWhenNothingIsSelected) {
    auto c = fields::Contact{};
    c.given = "Anna";
    c.family = "Berg";
    c.emails.push_back({"anna@berg.de", fields::EmailKind::Private});
    const std::string anna = store.add(kOwn, c);
    const std::string tina = store.person(kTeam, "Tina", "Team");
    store.close(kTeam);
    const std::string group = store.group("Team", {anna});
    open();
    // No select() is needed: opening the module has selected the first contact of the first own
    // book.
    run([](auto& mod, auto& ctx) { mod.edit_selected(ctx); });
    ASSERT_EQ(contact_editors.size(), 1u);
    EXPECT_EQ(contact_editors[0].target, pm::EditTarget{pm::target::Existing{anna}});
    // Compared with the stored contact, converted to its editable form, so the editor must receive
    // all of its fields and not just the name.
    EXPECT_EQ(contact_editors[0].fields, store->contact(anna)->to_contact());
    // Read-only: nothing opens, nothing is said.
    nav(nav::Book{kTeam});
    // Makes sure the commands below meet a read-only contact; with nothing selected they would
    // stay silent for another reason.
    ASSERT_EQ(m().selected(), tina);
    run([](auto& mod, auto& ctx) {
        mod.edit_selected(ctx);
        mod.ask_delete(ctx);
    });
    EXPECT_EQ(contact_editors.size(), 1u);
    EXPECT_TRUE(contact_dialogs.empty());
    EXPECT_TRUE(notices.empty());
    // A group with nothing selected: edit and delete act on the group.
    nav(nav::Group{group});
    run([](auto& mod, auto& ctx) {
        mod.edit_selected(ctx);
        mod.ask_delete(ctx);
    });
    ASSERT_EQ(group_editors.size(), 1u);
    EXPECT_EQ(group_editors[0].group, store->group(group));
    // The member dialog receives the list's current order, by family name unless it has been
    // changed.
    EXPECT_TRUE(group_editors[0].sort_by_family);
    ASSERT_EQ(group_dialogs.size(), 1u);
    EXPECT_EQ(group_dialogs[0].question,
              "Die Liste „Team“ wird gelöscht. Die Kontakte selbst bleiben erhalten.");
    // Enter on a member opens the member.
    run([&](auto& mod, auto& ctx) { mod.open(anna, ctx); });
    EXPECT_EQ(contact_editors.size(), 2u);
    run([](auto& mod, auto& ctx) { mod.new_group(ctx); });
    // An empty group marks the request as one for a new list, even while an existing group is
    // shown.
    EXPECT_EQ(group_editors.back().group, std::nullopt);
}

TEST_F(PeopleModuleTest, DeletingTheShownGroupReturnsToTheFirstOwnBook) {
    const std::string anna = store.person(kOwn, "Anna", "Berg");
    const std::string group = store.group("Team", {anna});
    open();
    nav(nav::Group{group});
    run([](auto& mod, auto& ctx) { mod.ask_delete(ctx); });
    ASSERT_EQ(group_dialogs.size(), 1u);
    // Taken by value, because the same copy is confirmed a second time below, after the group is
    // gone.
    const auto copy = group_dialogs[0].group;
    run([&](auto& mod, auto& ctx) { mod.delete_group_confirmed(copy, ctx); });
    EXPECT_EQ(m().nav(), pm::NavEntry{nav::Book{kOwn}});
    EXPECT_EQ(last_notice(), "Die Liste „Team“ wurde gelöscht.");
    // The move to the book also selects its first contact, whereas the group had none selected.
    EXPECT_EQ(m().selected(), anna);
    EXPECT_TRUE(m().summary().groups.empty());
    // The second confirmation finds no such group in the store. The user gets the store's error as
    // a notice and no second message of success.
    run([&](auto& mod, auto& ctx) { mod.delete_group_confirmed(copy, ctx); });
    EXPECT_EQ(last_notice(), "Die Verteilerliste gibt es nicht mehr.");
}

TEST_F(PeopleModuleTest, SendMailGoesToTheSelectedContactOrTheGroupsMembersWithAddresses) {
    const std::string anna = store.person(kOwn, "Anna", "Berg", "anna@berg.de");
    const std::string bernd = store.person(kOwn, "Bernd", "Both");
    const std::string clara = store.person(kPrivate, "Clara", "Christ", "clara@c.de");
    // The members are given in neither the order of creation nor that of family names, so the
    // recipients' order can only come from the group.
    const std::string group = store.group("Team", {clara, bernd, anna});
    open();
    // This contact has no address. The command sends no event at all, rather than one without
    // recipients.
    select(bernd);
    run([](auto& mod, auto& ctx) { mod.send_mail(ctx); });
    EXPECT_TRUE(mails.empty());
    select(anna);
    run([](auto& mod, auto& ctx) { mod.send_mail(ctx); });
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0], (std::vector<pm::Recipient>{{"Anna Berg", "anna@berg.de"}}));
    nav(nav::Group{group});
    // With nothing selected the mail goes to the whole group. The member without an address is
    // left out, so three members give two recipients.
    run([](auto& mod, auto& ctx) { mod.send_mail(ctx); });
    ASSERT_EQ(mails.size(), 2u);
    const pm::Recipient to_anna{"Anna Berg", "anna@berg.de"};
    const pm::Recipient to_clara{"Clara Christ", "clara@c.de"};
    // In the list's order, whatever order their ids have.
    EXPECT_EQ(mails[1], (std::vector<pm::Recipient>{to_clara, to_anna}));
    // The same two people the other way round: the recipients must turn round as well, which a
    // fixed sort would not do.
    const std::string turned = store.group("Umgekehrt", {anna, clara});
    nav(nav::Group{turned});
    run([](auto& mod, auto& ctx) { mod.send_mail(ctx); });
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails[2], (std::vector<pm::Recipient>{to_anna, to_clara}));
}

TEST_F(PeopleModuleTest, ASavedContactIsSelectedEvenInAnotherBookWithTheSearchCleared) {
    store.person(kOwn, "Anna", "Berg");
    open();
    query("anna");
    // Writes to the store directly, as the editor would have done, while the module still shows
    // another book with a search that does not match the new name.
    const auto made = store.handle->create_contact(kPrivate, [] {
        fields::Contact c;
        c.given = "Zora";
        return c;
    }());
    ASSERT_TRUE(made);
    // The saved entry carries its key and book. The module moves to that book and drops the
    // search; otherwise the new contact might not be listed and could not be selected.
    run([&](auto& mod, auto& ctx) { mod.contact_saved(*made, ctx); });
    EXPECT_EQ(m().nav(), pm::NavEntry{nav::Book{kPrivate}});
    EXPECT_EQ(m().query(), "");
    EXPECT_EQ(search_cleared, 1u);
    EXPECT_EQ(m().selected(), made->key);
    // Saving is reported as a success, while a deletion is reported as plain information.
    EXPECT_EQ(notices.back().kind, pm::NoticeKind::Success);
    EXPECT_EQ(notices.back().text, "„Zora“ wurde gespeichert.");
    // A group saved: it is shown with nothing selected.
    const std::string group = store.group("Neu", {made->key});
    // The flag says whether the group is new. It changes only the wording: true gives "angelegt",
    // false gives "gespeichert".
    run([&](auto& mod, auto& ctx) { mod.group_saved(*store->group(group), true, ctx); });
    EXPECT_EQ(m().nav(), pm::NavEntry{nav::Group{group}});
    EXPECT_EQ(m().selected(), std::nullopt);
    EXPECT_EQ(last_notice(), "Die Liste „Neu“ wurde angelegt.");
    run([&](auto& mod, auto& ctx) { mod.group_saved(*store->group(group), false, ctx); });
    EXPECT_EQ(last_notice(), "Die Liste „Neu“ wurde gespeichert.");
}

TEST_F(PeopleModuleTest, SortingChangesOnlyOnAChangeAndKeepsTheSelection) {
    // The two orders are exact opposites here: by family name z comes first, by given name a does.
    // An order that did not change would be seen at once.
    const std::string a = store.person(kOwn, "Anna", "Zander");
    const std::string z = store.person(kOwn, "Zoe", "Adler");
    open();
    EXPECT_EQ(m().listed_ids(), (std::vector<std::string>{z, a}));
    select(a);
    run([](auto& mod, auto& ctx) { mod.sort_by_given(ctx); });
    EXPECT_FALSE(m().sorted_by_family());
    EXPECT_EQ(m().listed_ids(), (std::vector<std::string>{a, z}));
    EXPECT_EQ(m().selected(), a);
    // The order also decides how a row is written: given name first here, and "Zander, Anna" again
    // after switching back.
    EXPECT_EQ(m().row_models().at(a).name, "Anna Zander");
    run([](auto& mod, auto& ctx) { mod.sort_by_family(ctx); });
    EXPECT_EQ(m().row_models().at(a).name, "Zander, Anna");
    EXPECT_EQ(focus.back(), pm::FocusTarget::List);
}

// Typing filters what the last rebuild read: no keystroke reads the store, in a book or a
// group. A reload reads it again, and a contact added meanwhile is found from then on.
TEST_F(PeopleModuleTest, KeystrokesFilterTheLastReadingWithoutReadingTheStore) {
    const std::string eva = store.person(kOwn, "Eva", "Kiss");
    const std::string anna = store.person(kOwn, "Anna", "Adler");
    const std::string group = store.group("Team", {eva, anna});
    const auto counting = std::make_shared<CountingReads>(store.handle);
    // Created here rather than through open(), since the module must get the counting store.
    // Nothing is subscribed and no editor is set up, so the recording vectors stay empty in this
    // test.
    module = PeopleModule::create(*app, counting, {});
    struct Step {
        const char* text;
        std::size_t listed;
    };
    // The query may match inside a word: "a" finds both contacts, one of them only by the last
    // letter of the given name. "k" finds one, by the family name.
    const std::vector<Step> steps = {{"a", 2},    {"ad", 1}, {"adl", 1},
                                     {"adlx", 0}, {"", 2},   {"k", 1}};
    for (const pm::NavEntry& entry :
         {pm::NavEntry{nav::Book{kOwn}}, pm::NavEntry{nav::Group{group}}}) {
        nav(entry);
        // The first round ends with "k" still in the search. It is emptied before the counter is
        // read, so both rounds start alike.
        query("");
        // Taken after nav(), because changing the entry does read the store. Being above 0 proves
        // that the module really reads through the counting wrapper.
        const int before = counting->reads;
        EXPECT_GT(before, 0);
        for (const Step& s : steps) {
            query(s.text);
            EXPECT_EQ(m().listed_count(), s.listed) << s.text;
        }
        // Checked after all the steps, including the way back from no hits to the full list, which
        // has to come from memory too. The index tells a book from a group on failure.
        EXPECT_EQ(counting->reads, before) << entry.index();
    }
    nav(nav::Book{kOwn});
    query("bo");
    EXPECT_EQ(m().listed_count(), 0u);
    store.person(kOwn, "Bernd", "Both");
    // The search "bo" stays in force over the reload, so the new contact is listed at once without
    // typing again.
    run([](auto& mod, auto& ctx) { mod.reload(ctx); });
    EXPECT_EQ(m().listed_count(), 1u);
    query("b");
    EXPECT_EQ(m().listed_count(), 1u);
    // The count beside the book ignores the search: 3 contacts in the book while only 1 is listed.
    EXPECT_EQ(m().summary().own_books.front().second, 3u);
}

} // namespace
