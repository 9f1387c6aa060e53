#pragma once

// The navigation pane of the people module: the user's own address books and the favourites,
// the books shared with the user, and the contact groups, drawn with the shared section
// navigation from the module's navigation summary. Every item carries a text identifier made
// from its navigation entry; a click hands the parsed entry back to the owner.

#include <cstddef>
#include <functional>
#include <optional>
#include <ostrel_people_ui/contact_list.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/section_nav/section_nav.hpp>
#include <string>
#include <string_view>

namespace ostrel_people_ui::nav_pane {

using contact_list::NavEntry;
using contact_list::NavSummary;
using ostrel_ui::section_nav::SectionNav;
using ostrel_ui::section_nav::SectionNavItem;

// "book:" + id, "favorites", "group:" + id.
std::string nav_entry_id(const NavEntry& entry);

// Byte-exact and case-sensitive; the id after the prefix is kept whole, ":" and all.
std::optional<NavEntry> parse_nav_entry_id(std::string_view text);

// "Label, n items" in the current language; a count beyond the signed 64-bit range is passed as
// its largest value.
std::string nav_item_name(std::string_view label, std::size_t count);

SectionNavItem nav_item(std::string id, std::string label, ostrel_ui::icons::AppIcon icon,
                        std::size_t count);

// Named by its kind: its own name, or the default or central book's text.
SectionNavItem book_nav_item(const contact_list::AddressBookInfo& book, std::size_t count);

// The pane's whole value: element id "people-nav", the three sections, the item of `nav`
// selected. A click on an item whose id parses calls `on_entry`; others are ignored.
SectionNav nav_pane(const NavSummary& summary, const std::optional<NavEntry>& nav,
                    std::function<void(const NavEntry&)> on_entry);

} // namespace ostrel_people_ui::nav_pane
