#pragma once

// The search field's text made into the query the index searches with: the core parses it and
// resolves folder and category names and relative dates against the module's folders,
// categories, clock, display zone and first weekday.

#include <chrono>
#include <cstdint>
#include <ostrel_core/search.hpp>
#include <ostrel_core/store.hpp>
#include <ostrel_i18n/format.hpp>
#include <span>
#include <string_view>
#include <vector>

namespace ostrel_mail_ui::categories {
struct Category;
}
namespace ostrel_mail_ui::list {
struct DisplaySettings;
}
namespace ostrel_mail_ui::module {
struct AccountFolders;
}

namespace ostrel_mail_ui::search {

struct QueryInputs {
    std::vector<ostrel_core::store::Folder> folders; // of all accounts, in module order
    std::vector<ostrel_core::search::CategoryEntry> categories;
    std::chrono::sys_seconds now{};
    ostrel_i18n::TimeZone zone = ostrel_i18n::TimeZone::utc(); // the display zone
    std::uint8_t first_weekday = 1;                            // 1 Monday … 7 Sunday
};

// The folder records of all accounts, accounts in the given order.
std::vector<ostrel_core::store::Folder>
all_folders(std::span<const module::AccountFolders> accounts);

// Each category under its id, found by its name in the user's language.
std::vector<ostrel_core::search::CategoryEntry>
category_entries(std::span<const categories::Category> categories);

// The folders of all accounts, the display settings' categories, zone and first weekday, and
// `now`.
QueryInputs query_inputs(std::span<const module::AccountFolders> accounts,
                         const list::DisplaySettings& settings, std::chrono::sys_seconds now);

// Today's date in the display zone and the context the names and dates resolve against.
ostrel_core::search::QueryContext query_context(const QueryInputs& inputs);

// The resolved query of an untrimmed text; never fails (what cannot be read is in `issues`).
// Day boundaries are those of the display zone, also for a zone that is a fixed offset.
ostrel_core::search::SearchQuery build_search_query(const QueryInputs& inputs,
                                                    std::string_view text);

} // namespace ostrel_mail_ui::search
