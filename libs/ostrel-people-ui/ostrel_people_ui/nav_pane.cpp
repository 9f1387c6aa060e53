/*
 * Translates between navigation entries and a section navigation widget value, in both directions.
 * On the way out, each book, group and the favourites becomes an item whose text id names its
 * entry; on the way back, a click delivers that id and it is parsed into an entry again. The
 * writer and the parser of the ids share the three constants below and have to change together, or
 * clicks and the selected mark stop matching. Nothing is kept between calls: the pane is computed
 * from its arguments.
 */
#include "ostrel_people_ui/nav_pane.hpp"

#include <algorithm>
#include <limits>
#include <ostrel_i18n/translator.hpp>

namespace ostrel_people_ui::nav_pane {

namespace nav = contact_list::nav;
using ostrel_jmap_contacts::state::BookKind;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::section_nav::SectionNavGroup;

namespace {

constexpr std::string_view kBook = "book:";
constexpr std::string_view kGroup = "group:";
constexpr std::string_view kFavorites = "favorites";

} // namespace

std::string nav_entry_id(const NavEntry& entry) {
    // Whatever is neither a book nor a group ends at the last line as the favourites, so a further
    // kind of entry would need its own test and prefix here and in the parser.
    if (const auto* book = std::get_if<nav::Book>(&entry))
        return std::string(kBook) + book->id;
    if (const auto* group = std::get_if<nav::Group>(&entry))
        return std::string(kGroup) + group->id;
    return std::string(kFavorites);
}

std::optional<NavEntry> parse_nav_entry_id(std::string_view text) {
    if (text == kFavorites)
        return NavEntry{nav::Favorites{}};
    // Only the prefix is cut off: "book:a:b" loses its first five characters and gives the book id
    // "a:b". "book:" alone still parses, to a book with an empty id.
    if (text.starts_with(kBook))
        return NavEntry{nav::Book{std::string(text.substr(kBook.size()))}};
    if (text.starts_with(kGroup))
        return NavEntry{nav::Group{std::string(text.substr(kGroup.size()))}};
    return std::nullopt;
}

std::string nav_item_name(std::string_view label, std::size_t count) {
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Clamped before the cast, since a larger unsigned value would turn negative as a signed one.
    const auto clamped = static_cast<std::int64_t>(std::min<std::uint64_t>(count, max));
    return ostrel_i18n::tr_args("people-nav-item-name",
                                {{"label", std::string(label)}, {"count", clamped}});
}

SectionNavItem nav_item(std::string id, std::string label, AppIcon icon, std::size_t count) {
    SectionNavItem item;
    item.icon = icon;
    // The widget shows at most a 32-bit count; the spoken name carries the whole number.
    item.count = static_cast<std::uint32_t>(
        std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
    // Built while `label` still holds its text, as the move below takes it. With 5000000000
    // contacts the badge value is 4294967295 but the spoken name says 5000000000.
    item.spoken = nav_item_name(label, count);
    item.id = std::move(id);
    item.label = std::move(label);
    return item;
}

SectionNavItem book_nav_item(const contact_list::AddressBookInfo& book, std::size_t count) {
    std::string label;
    switch (book.kind) {
    case BookKind::Default:
        label = ostrel_i18n::tr("people-nav-default-book");
        break;
    case BookKind::Central:
        label = ostrel_i18n::tr("people-nav-central-book");
        break;
    case BookKind::Ordinary:
        label = book.name;
        break;
    }
    return nav_item(nav_entry_id(nav::Book{book.key}), std::move(label), AppIcon::AddressBook,
                    count);
}

SectionNav nav_pane(const NavSummary& summary, const std::optional<NavEntry>& entry,
                    std::function<void(const NavEntry&)> on_entry) {
    SectionNav pane(ui_kit::ElementId("people-nav"));
    pane.label = ostrel_i18n::tr("people-nav-name");
    pane.selected = entry ? nav_entry_id(*entry) : std::string();

    SectionNavGroup own;
    own.title = ostrel_i18n::tr("people-nav-own-books");
    for (const auto& [book, count] : summary.own_books)
        own.items.push_back(book_nav_item(book, count));
    // The favourites close the user's own section and are there even without any own book. The id
    // equals what nav_entry_id gives for the favourites, which is how the item gets marked as
    // selected.
    own.items.push_back(nav_item(std::string(kFavorites), ostrel_i18n::tr("people-nav-favorites"),
                                 AppIcon::Star, summary.favorites));
    pane.groups.push_back(std::move(own));

    SectionNavGroup shared;
    shared.title = ostrel_i18n::tr("people-nav-shared-books");
    for (const auto& [book, count] : summary.shared_books)
        shared.items.push_back(book_nav_item(book, count));
    pane.groups.push_back(std::move(shared));

    SectionNavGroup groups;
    groups.title = ostrel_i18n::tr("people-nav-groups");
    groups.empty = ostrel_i18n::tr("people-nav-no-groups");
    for (const auto& [group, count] : summary.groups)
        groups.items.push_back(
            nav_item(nav_entry_id(nav::Group{group.key}), group.name, AppIcon::UsersGroup, count));
    pane.groups.push_back(std::move(groups));

    pane.on_select = [on_entry = std::move(on_entry)](const std::string& id,
                                                      ui_kit::widgets::WindowHandle, ui_kit::App&) {
        // An empty `on_entry` is allowed and makes clicks do nothing; calling it unchecked would
        // throw.
        if (const auto parsed = parse_nav_entry_id(id); parsed && on_entry)
            on_entry(*parsed);
    };
    return pane;
}

} // namespace ostrel_people_ui::nav_pane
