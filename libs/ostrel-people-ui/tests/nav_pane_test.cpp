// The navigation pane over the real store: identifiers and their parsing, the sections with
// their titles, names, counts and spoken names in both languages, and clicks on the widget.
#include "people_store.hpp"
#include "qt_app.hpp"

#include <QTest>
#include <limits>
#include <ostrel_people_ui/nav_pane.hpp>
#include <ostrel_ui/section_nav/section_nav.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>

namespace {

namespace np = ostrel_people_ui::nav_pane;
namespace nav = ostrel_people_ui::contact_list::nav;
namespace kit = ui_kit::widgets;
using ostrel_people_ui::contact_list::NavEntry;

// The counts the list's rebuild reads with the list.
ostrel_people_ui::contact_list::NavSummary
summary_of(ostrel_people_ui::contact_list::ContactStore& store) {
    // Only the summary half of the combined reading is returned; the list half is dropped.
    return ostrel_people_ui::contact_list::list_and_summary(store, std::nullopt, "", false).summary;
}

testing::Environment* const env =
    testing::AddGlobalTestEnvironment(new qt_app::Environment("ostrel_people_ui_nav_pane_test"));

// The keys include colons and empty text on purpose. Parsing may strip only the leading prefix, so
// a key such as "acc:1/book:x" has to come back whole.
TEST(NavEntryId, EntriesRoundTripAndOnlyExactPrefixesParse) {
    const std::vector<NavEntry> entries = {nav::Book{"me/b1"},   nav::Book{"acc:1/book:x"},
                                           nav::Book{""},        nav::Favorites{},
                                           nav::Group{"me/g:1"}, nav::Group{""}};
    for (const NavEntry& entry : entries)
        EXPECT_EQ(np::parse_nav_entry_id(np::nav_entry_id(entry)), entry)
            << np::nav_entry_id(entry);
    EXPECT_EQ(np::nav_entry_id(nav::Book{"a:b"}), "book:a:b");
    EXPECT_EQ(np::nav_entry_id(nav::Favorites{}), "favorites");
    EXPECT_EQ(np::nav_entry_id(nav::Group{"x"}), "group:x");
    // Near misses: another case, surrounding blanks, plural prefixes and prefixes without their
    // colon. None may be trimmed or completed into a valid entry, so each must give nullopt.
    for (const char* text : {"Favorites", "favorites ", " favorites", "books:x", "Book:x", "book",
                             "group", "groups:x", "", "fav"})
        EXPECT_EQ(np::parse_nav_entry_id(text), std::nullopt) << "'" << text << "'";
}

// The label is passed through as given in both languages; only the count's wording is translated.
// In both, 1 takes the singular, while the German rows show that 0 goes with the plural.
TEST(NavItemName, LabelAndCountWithThePluralOfTheCount) {
    struct Case {
        const char* language;
        std::size_t count;
        const char* name;
    };
    for (const Case& c : std::vector<Case>{{"de", 1, "Kunden, 1 Eintrag"},
                                           {"de", 3, "Kunden, 3 Einträge"},
                                           {"de", 0, "Kunden, 0 Einträge"},
                                           {"en", 1, "Kunden, 1 item"},
                                           {"en", 3, "Kunden, 3 items"}}) {
        qt_app::use_language(c.language);
        EXPECT_EQ(np::nav_item_name("Kunden", c.count), c.name);
    }
    qt_app::use_language("de");
    // The largest count the text can carry is that of a signed 64-bit number. A larger size_t is
    // held at this limit, so both calls must give the same text.
    const auto max = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(np::nav_item_name("K", std::numeric_limits<std::size_t>::max()),
              np::nav_item_name("K", max));
    // Not wrapped to a negative number.
    EXPECT_TRUE(
        np::nav_item_name("K", std::numeric_limits<std::size_t>::max()).starts_with("K, 9"));
}

// A flat, comparable copy of one section of the pane. The defaulted comparison covers the title,
// the items in their order and the empty text, so one EXPECT_EQ checks a whole pane.
struct Section {
    std::string title;
    std::vector<std::string> items; // "id|label|count|spoken"
    std::optional<std::string> empty;
    bool operator==(const Section&) const = default;
};

std::vector<Section> sections(const ostrel_ui::section_nav::SectionNav& pane) {
    std::vector<Section> out;
    for (const auto& group : pane.groups) {
        // A missing title becomes "?", so it shows up as a difference in the comparison.
        Section s{group.title.value_or("?"), {}, group.empty};
        // Each item becomes one string, such as "book:me/b1|Kontakte|2|Kontakte, 2 Einträge". A
        // missing count is written as 999, which keeps it apart from a real 0.
        for (const auto& item : group.items)
            s.items.push_back(item.id + "|" + item.label + "|" +
                              std::to_string(item.count.value_or(999)) + "|" +
                              item.spoken.value_or(""));
        out.push_back(std::move(s));
    }
    return out;
}

TEST(NavPane, OwnBooksThenFavouritesSharedBooksAndGroupsWithTheirCounts) {
    qt_app::use_language("de");
    // With false the store comes without books shared by others, which is why the second section
    // is expected to have no items.
    people_store::Store store(false);
    store.person(people_store::kOwn, "Anna", "Berg");
    store.person(people_store::kOwn, "Bernd", "Both");
    store.person(people_store::kPrivate, "Clara", "Zwei");
    // Only the pane's value is examined here, so the click handler is left empty and no widget is
    // built.
    auto pane = np::nav_pane(summary_of(*store), NavEntry{nav::Favorites{}}, {});
    EXPECT_EQ(pane.id, ui_kit::ElementId("people-nav"));
    EXPECT_EQ(pane.label, "Adressbücher und Listen");
    EXPECT_EQ(pane.selected, "favorites");
    // No shared books: the section is its title alone; no groups: the empty text.
    EXPECT_EQ(sections(pane),
              (std::vector<Section>{{"Meine Kontakte",
                                     {"book:me/b1|Kontakte|2|Kontakte, 2 Einträge",
                                      "book:me/b2|Privat|1|Privat, 1 Eintrag",
                                      "favorites|Favoriten|0|Favoriten, 0 Einträge"},
                                     std::nullopt},
                                    {"Freigegebene", {}, std::nullopt},
                                    {"Verteilerlisten", {}, "Noch keine Verteilerliste"}}));
    for (const auto& item : pane.groups[0].items)
        EXPECT_EQ(item.icon, item.id == "favorites" ? ostrel_ui::icons::AppIcon::Star
                                                    : ostrel_ui::icons::AppIcon::AddressBook);

    // With the others' books, a favourite and a group; English.
    qt_app::use_language("en");
    // The default store also holds the others' books, so the shared section gets items this time.
    people_store::Store full;
    const std::string anna = full.person(people_store::kOwn, "Anna", "Berg");
    const std::string bernd = full.person(people_store::kOwn, "Bernd", "Both");
    full.person(people_store::kCentral, "Info", "Firma");
    full.person(people_store::kTeam, "Tina", "Team");
    full.close(people_store::kTeam);
    // Gives the favourites entry its count of 1; in the first half of the test it was 0.
    ASSERT_TRUE(full->set_favorite(anna, true).has_value());
    const std::string group = full.group("Kunden", {anna, bernd});
    const auto summary = summary_of(*full);
    // The selection is handed over as an entry and comes out as the item id, here "group:"
    // followed by the group's key.
    const auto english = np::nav_pane(summary, NavEntry{nav::Group{group}}, {});
    const auto got = sections(english);
    // Fatal on purpose: the checks below index the sections as 0 for own books, 1 for shared ones
    // and 2 for groups.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].title, "My Contacts");
    EXPECT_EQ(got[0].items.back(), "favorites|Favorites|1|Favorites, 1 item");
    EXPECT_EQ(english.selected, "group:" + group);
    EXPECT_EQ(got[2].items,
              (std::vector<std::string>{"group:" + group + "|Kunden|2|Kunden, 2 items"}));
    EXPECT_EQ(english.groups[2].items[0].icon, ostrel_ui::icons::AppIcon::UsersGroup);
    // The central book is named by its kind wherever the summary files it.
    bool central = false;
    // All sections are searched, so the check does not depend on where the book is filed. The
    // closing "|" in the prefix keeps a longer key with the same beginning from matching.
    for (const auto& section : got)
        for (const auto& item : section.items)
            if (item.starts_with(std::string("book:") + people_store::kCentral + "|")) {
                // Cuts out the label and its separator: "Central contacts" has 16 characters, the
                // bar makes 17. Including the bar rules out a longer label.
                EXPECT_EQ(item.substr(item.find('|') + 1, 17), "Central contacts|");
                central = true;
            }
    // Without this flag the loop would pass without checking anything if the book were absent.
    EXPECT_TRUE(central);
    EXPECT_EQ(got[1].title, "Shared");
    EXPECT_FALSE(got[1].items.empty());
}

TEST(NavPane, BooksAreNamedByTheirKind) {
    qt_app::use_language("de");
    using ostrel_jmap_contacts::state::BookKind;
    // All three books carry the same name, so the differences come from the kind alone. An
    // ordinary book shows its own name; the default and the central one show a translated label
    // instead, in the spoken text as well.
    for (const auto& [kind, label] :
         std::vector<std::pair<BookKind, std::string>>{{BookKind::Ordinary, "Kunden"},
                                                       {BookKind::Default, "Kontakte"},
                                                       {BookKind::Central, "Zentrale Kontakte"}}) {
        ostrel_people_ui::contact_list::AddressBookInfo book;
        book.key = "a/b";
        book.name = "Kunden";
        book.kind = kind;
        const auto item = np::book_nav_item(book, 1);
        EXPECT_EQ(item.label, label);
        EXPECT_EQ(item.spoken, label + ", 1 Eintrag");
        EXPECT_EQ(item.id, "book:a/b");
    }
}

TEST(NavPaneWidget, AClickHandsTheParsedEntryBackAndAnUnknownIdNothing) {
    qt_app::use_language("de");
    people_store::Store store(false);
    store.person(people_store::kOwn, "Anna", "Berg");
    std::vector<NavEntry> chosen;
    // The handler stores a copy of each entry it is given, so the order of the clicks can be
    // compared at the end.
    auto value = np::nav_pane(summary_of(*store), NavEntry{nav::Book{people_store::kOwn}},
                              [&](const NavEntry& e) { chosen.push_back(e); });
    // Items whose ids do not parse, as an outside value might carry.
    value.groups[1].items.push_back(
        np::nav_item("Favorites", "F", ostrel_ui::icons::AppIcon::Star, 0));
    value.groups[1].items.push_back(
        np::nav_item("books:x", "X", ostrel_ui::icons::AppIcon::Star, 0));
    // The caller owns the widget that render() returns; the unique_ptr deletes it when the test
    // ends.
    std::unique_ptr<QWidget> widget(value.render());
    widget->resize(248, 400);
    // Shown before the clicks, so that the layout has given the buttons their places.
    widget->show();
    const auto click = [&](const std::string& id) {
        auto* button = qobject_cast<QAbstractButton*>(
            kit::testing::find(widget.get(), ui_kit::ElementId("section-nav", id)));
        // A failed ASSERT leaves only this lambda, not the test. That is enough to keep the click
        // from reaching a null button, and the id tells which item was missing.
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        // Work queued by the click is run before the next one, so the entries arrive one by one
        // and in order.
        kit::testing::run_pending();
    };
    click("favorites");
    click(std::string("book:") + people_store::kPrivate);
    click(std::string("book:") + people_store::kOwn); // the selected one reports too
    click("Favorites");
    click("books:x");
    // Five clicks leave three entries: the two unknown ids add nothing, not even an empty entry.
    EXPECT_EQ(chosen, (std::vector<NavEntry>{nav::Favorites{}, nav::Book{people_store::kPrivate},
                                             nav::Book{people_store::kOwn}}));
}

} // namespace
