#include "state_samples.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/persist.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <unistd.h>

namespace ostrel_jmap_contacts::state {
namespace {

namespace fs = std::filesystem;
using state_samples::person;
using state_samples::sample;

std::vector<fields::ContactEntry>
values(const std::vector<std::shared_ptr<const fields::ContactEntry>>& entries) {
    std::vector<fields::ContactEntry> list;
    for (const auto& e : entries)
        list.push_back(*e);
    return list;
}

// The sample written to a fresh cache file and loaded back as the sync thread would.
ContactsState reloaded(ContactsState s) {
    std::string templ = (fs::temp_directory_path() / "ostrel-prepared.XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
        ADD_FAILURE() << "no temporary directory";
        return {};
    }
    const fs::path path = fs::path(templ) / "kontakte.sqlite";
    {
        auto shared = std::make_shared<Shared>(std::vector<ContactsAccount>{}, false);
        EXPECT_EQ(persist::start(shared, path), persist::CacheStart::NotApplied);
        shared->with_state([&](ContactsState& st) {
            s.changes = st.changes;
            st = std::move(s);
            st.changes.mark_full_rewrite();
            save_if_dirty(st, *shared);
        });
        shared->writer()->shutdown();
    }
    auto shared = std::make_shared<Shared>(std::vector<ContactsAccount>{}, false);
    EXPECT_EQ(persist::start(shared, path), persist::CacheStart::Applied);
    if (auto writer = shared->writer())
        writer->shutdown();
    auto loaded = shared->with_state([](ContactsState& st) { return st; });
    fs::remove_all(templ);
    return loaded;
}

Json server_card(const ContactsState& s, std::string_view key, std::string full) {
    Json card = s.cards[*s.card_index(key)].raw;
    card["name"] = Json::object({{"full", std::move(full)}});
    return card;
}

TEST(PreparedIndex, StaysEqualToOneBuiltFromNothingAfterEveryKindOfChange) {
    struct Case {
        const char* name;
        std::function<void(ContactsState&)> change;
    };
    const std::vector<Case> cases = {
        {"a contact is added",
         [](ContactsState& s) {
             auto c = person("Dora");
             c.emails = {{"dora@x.de", fields::EmailKind::Private}};
             ASSERT_TRUE(s.create_contact("me/b2", c));
         }},
        {"a contact's name and addresses are edited",
         [](ContactsState& s) {
             auto c = person("Anna Neu");
             c.emails = {{"neu@berg.de", fields::EmailKind::Work}};
             ASSERT_TRUE(s.update_contact("me/c1", c));
         }},
        {"a contact is deleted", [](ContactsState& s) { ASSERT_TRUE(s.delete_contact("me/c1")); }},
        {"a group's members change",
         [](ContactsState& s) { ASSERT_TRUE(s.update_group("me/g1", "Team Süd", {"me/c3"})); }},
        {"a group is created",
         [](ContactsState& s) {
             ASSERT_TRUE(s.create_group("Neu", {"me/c1", "me/c3"}));
         }},
        {"a favourite is set",
         [](ContactsState& s) { ASSERT_TRUE(s.set_favorite("me/c2", true)); }},
        {"an address book is deleted",
         [](ContactsState& s) { ASSERT_TRUE(s.delete_address_book("me/b2")); }},
        {"the server's changes are applied",
         [](ContactsState& s) {
             auto renamed = server_card(s, "me/c2", "Bernd Server");
             auto added = state_samples::card("c7", "urn:c7", {"b1"}, "Neu Sieben", "n@x.de");
             ASSERT_TRUE(s.apply_card_changes(
                 "me", {"s2", {std::move(renamed), std::move(added)}, {"c3"}}));
         }},
        {"the server's full list is applied",
         [](ContactsState& s) {
             ASSERT_TRUE(s.apply_all_cards("me", "s3",
                                           {server_card(s, "me/c1", "Anna Voll"),
                                            state_samples::card("c8", "urn:c8", {"b2"}, "Acht")}));
         }},
        {"a conflict is resolved for the server",
         [](ContactsState& s) {
             ASSERT_TRUE(s.update_contact("me/c1", person("Anna Lokal")));
             const auto sent = s.next_outgoing();
             ASSERT_TRUE(sent);
             s.record_conflict(server_card(s, "me/c1", "Anna Server"), &sent->op);
             ASSERT_TRUE(s.resolve_conflict("me/c1", false));
         }},
        {"a key is held twice, then its second card edited in place",
         [](ContactsState& s) {
             s.cards.push_back(s.cards[*s.card_index("me/c1")]);
             (void)s.prepared();
             s.cards.back().raw["name"] = Json::object({{"full", "Anna Zweit"}});
             s.cards.back().changed();
             (void)s.prepared();
             s.cards.front().raw["name"] = Json::object({{"full", "Anna Erst"}});
             s.cards.front().changed();
         }},
        {"two cards change places",
         [](ContactsState& s) { std::swap(s.cards[0], s.cards[s.cards.size() - 2]); }},
        {"a card is put first and the last one removed",
         [](ContactsState& s) {
             s.cards.pop_back();
             s.cards.insert(
                 s.cards.begin(),
                 {"me", "c9", state_samples::card("c9", "urn:c9", {"b1"}, "Neun"), nullptr});
         }},
        {"the state is reloaded from its cache",
         [](ContactsState& s) { s = reloaded(std::move(s)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = sample();
        const PreparedIndex before = s.prepared();
        c.change(s);
        const PreparedIndex after = s.prepared();
        EXPECT_EQ(after, s.prepare_from_scratch());
        if (std::string_view(c.name) != "the state is reloaded from its cache") {
            EXPECT_NE(after, before);
        } else {
            EXPECT_EQ(after.cards.size(), before.cards.size()); // the cards came back
        }
        EXPECT_EQ(before.cards.size(), sample().cards.size());
    }
}

TEST(PreparedIndex, AnswersTheStoreAsAScanOfEveryBookWould) {
    ContactsHandle handle({}, false);
    handle.shared()->with_state([](ContactsState& s) {
        s = sample();
        auto& bernd = s.cards[*s.card_index("me/c2")];
        bernd.raw["phones"] = Json::object({{"p1", Json::object({{"number", "(030) 1234"}})}});
        bernd.changed();
    });
    ASSERT_TRUE(handle.set_favorite("team/t9", true)); // a local favourite of a read-only book
    // "030123" is found through the phone digits alone, not in any text.
    for (const std::string_view query : {"a", "bernd", "team", "@", "berg anna", "x.de", "zzz",
                                         "030123", "both 030123", "030123 zzz"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(values(handle.search(query)), values(handle.ContactStore::search(query)));
    }
    EXPECT_EQ(handle.search("b").size(), 3u); // Anna, and Bernd of both books
    EXPECT_EQ(handle.search("030123").size(), 2u);
    for (const std::string_view key : {"me/c1", "me/g1", "team/t9", "me/none"}) {
        SCOPED_TRACE(key);
        const auto shared = handle.shared_contact(key);
        EXPECT_EQ(shared ? std::optional(*shared) : std::nullopt, handle.contact(key));
        EXPECT_EQ(handle.contact(key),
                  handle.shared()->with_state(
                      [&](ContactsState& s) -> std::optional<fields::ContactEntry> {
                          const auto i = s.card_index(key);
                          if (!i || mapping::is_group(s.cards[*i].raw))
                              return std::nullopt;
                          return s.contact_entry(s.cards[*i]);
                      }));
    }
    // An entry is shared as the state keeps it; only a local favourite needs a copy of its own.
    const auto anna = handle.shared_contact("me/c1");
    const auto tina = handle.shared_contact("team/t9");
    handle.shared()->with_state([&](ContactsState& s) {
        EXPECT_EQ(anna, s.cards[*s.card_index("me/c1")].entry);
        EXPECT_NE(tina, s.cards[*s.card_index("team/t9")].entry);
    });
}

// A book's contacts for a query, shared from the index, are those the plain reading of the book
// with the library's match gives, in its order; cells are handed out as the state keeps them.
TEST(PreparedIndex, ABooksSharedContactsForAQueryAreTheMatchesOfThePlainReading) {
    ContactsHandle handle({}, false);
    handle.shared()->with_state([](ContactsState& s) {
        s = sample();
        auto& bernd = s.cards[*s.card_index("me/c2")];
        bernd.raw["phones"] = Json::object({{"p1", Json::object({{"number", "(030) 1234"}})}});
        bernd.changed();
        // A book whose account is no longer listed, which the index leaves out.
        s.books.push_back({"gone", "x1", "Alt", true, false, Json()});
        s.cards.push_back(
            {"gone", "x9", state_samples::card("x9", "urn:x9", {"x1"}, "Xaver Alt"), nullptr});
    });
    ASSERT_TRUE(handle.set_favorite("team/t9", true)); // a local favourite of a read-only book
    const auto values = [](const std::vector<std::shared_ptr<const fields::ContactEntry>>& list) {
        std::vector<fields::ContactEntry> out;
        for (const auto& e : list)
            out.push_back(*e);
        return out;
    };
    for (const std::string_view book :
         {"me/b1", "me/b2", "team/t1", "zentral/z1", "gone/x1", "me/none", "nokey"})
        for (const std::string_view query : {"", " \t ", "b", "bernd", "berg anna", "030123",
                                             "both 030123", "x.de", "zzz", "alt"}) {
            SCOPED_TRACE(std::string(book) + " " + std::string(query));
            EXPECT_EQ(values(handle.shared_contacts_in_book(book, query)),
                      values(handle.ContactStore::shared_contacts_in_book(book, query)));
            EXPECT_EQ(handle.book_tally(book), handle.ContactStore::book_tally(book));
        }
    EXPECT_EQ(handle.book_tally("team/t1"), (BookTally{1, {"team/t9"}})); // the local favourite
    ASSERT_TRUE(handle.set_favorite("me/c2", true));
    EXPECT_EQ(handle.book_tally("me/b2"), (BookTally{2, {"me/c2"}}));
    EXPECT_EQ(handle.book_tally("me/b2"), handle.ContactStore::book_tally("me/b2"));
    EXPECT_EQ(handle.shared_contacts_in_book("me/b2", "").size(), 2u);
    EXPECT_EQ(handle.shared_contacts_in_book("gone/x1", "xaver").size(), 1u);
    EXPECT_TRUE(handle.shared_contacts_in_book("team/t1", "")[0]->favorite);
    const auto anna = handle.shared_contacts_in_book("me/b1", "anna");
    ASSERT_EQ(anna.size(), 1u);
    EXPECT_EQ(anna[0], handle.shared_contact("me/c1"));
}

TEST(PreparedIndex, AReadAfterAnyChangeToTheSharedStateSeesTheChange) {
    ContactsHandle handle({}, false);
    handle.shared()->with_state([](ContactsState& s) { s = sample(); });
    ASSERT_EQ(handle.search("anna").size(), 1u);
    // Changed in place, as the sync thread changes a card, between two reads of the handle.
    handle.shared()->with_state([](ContactsState& s) {
        auto& anna = s.cards[*s.card_index("me/c1")];
        anna.raw["name"] = Json::object({{"full", "Hanne Berg"}});
        anna.changed();
    });
    EXPECT_EQ(handle.search("hanne").size(), 1u);
    EXPECT_EQ(values(handle.search("anna")),
              values(handle.ContactStore::search("anna"))); // the address stays
    handle.shared()->with_state([](ContactsState& s) { s.cards.erase(s.cards.begin()); });
    EXPECT_TRUE(handle.search("hanne").empty());
    for (const std::string_view query : {"anna", "bernd", "b"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(values(handle.search(query)), values(handle.ContactStore::search(query)));
    }
}

TEST(PreparedIndex, ALargeAnswerComesInBookOrderWithLocalFavouritesShown) {
    // Enough hits that the answer is copied on several threads.
    ContactsHandle handle({}, false);
    handle.shared()->with_state([](ContactsState& s) {
        s = sample();
        for (int i = 0; i < 3000; ++i) {
            const auto id = "m" + std::to_string(i);
            s.cards.push_back({"me", id,
                               state_samples::card(id, "urn:" + id, {i % 3 == 0 ? "b1" : "b2"},
                                                   "Tina Viele" + std::to_string(i),
                                                   "viele" + std::to_string(i) + "@team.de"),
                               nullptr});
        }
    });
    ASSERT_TRUE(handle.set_favorite("team/t9", true)); // a local favourite of a read-only book
    for (const std::string_view query : {"viele", "tina", "team.de", "e"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(values(handle.search(query)), values(handle.ContactStore::search(query)));
    }
    const auto tinas = handle.search("tina");
    ASSERT_EQ(tinas.size(), 3001u);
    EXPECT_EQ(tinas.front()->key, "me/m0"); // book "b1" first
    EXPECT_EQ(tinas.back()->key, "team/t9");
    EXPECT_TRUE(tinas.back()->favorite);
    // The found entries are the store's own cells, not copies; only a local favourite is one.
    EXPECT_EQ(tinas.front(), handle.shared_contact("me/m0"));
    EXPECT_EQ(tinas[1], handle.shared_contact(tinas[1]->key));
}

} // namespace
} // namespace ostrel_jmap_contacts::state
