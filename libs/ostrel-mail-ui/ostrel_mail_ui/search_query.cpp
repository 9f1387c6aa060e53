/*
 * Turns typed search text into a resolved query in two steps: the core parses the text, then
 * narrows the result against a context of folders, categories, today's date and zone. QueryInputs
 * carries copies of the folders and category names, so a query can be built from it alone. Zones
 * given as a bare offset need a third step, which moves the resolved date ranges after narrowing.
 */
#include "ostrel_mail_ui/search_query.hpp"

#include <ostrel_mail_ui/categories.hpp>
#include <ostrel_mail_ui/display_settings.hpp>
#include <ostrel_mail_ui/folder_tree.hpp>
#include <variant>

namespace ostrel_mail_ui::search {

namespace core = ostrel_core::search;
using ostrel_i18n::TimeZone;

std::vector<ostrel_core::store::Folder>
all_folders(std::span<const module::AccountFolders> accounts) {
    std::vector<ostrel_core::store::Folder> folders;
    for (const module::AccountFolders& account : accounts)
        folders.insert(folders.end(), account.folders.begin(), account.folders.end());
    return folders;
}

std::vector<core::CategoryEntry>
category_entries(std::span<const categories::Category> categories) {
    std::vector<core::CategoryEntry> entries;
    entries.reserve(categories.size());
    for (const categories::Category& category : categories)
        entries.push_back({category.id, {category.name}});
    return entries;
}

// Dereferences `settings.categories`, which must therefore be set.
QueryInputs query_inputs(std::span<const module::AccountFolders> accounts,
                         const list::DisplaySettings& settings, std::chrono::sys_seconds now) {
    return QueryInputs{all_folders(accounts), category_entries(*settings.categories), now,
                       settings.time_zone, settings.first_weekday};
}

core::QueryContext query_context(const QueryInputs& inputs) {
    core::QueryContext context;
    context.folders = inputs.folders;
    context.categories = inputs.categories;
    // A fixed offset has no zone record of the core's kind: its days are resolved in UTC and
    // moved afterwards (build_search_query).
    if (const auto* named = std::get_if<TimeZone::Named>(&inputs.zone.value()))
        context.zone = *named;
    // Taken from local time for a fixed offset too: at 23:00 UTC with an offset of two hours,
    // today is already the next calendar day.
    context.today = core::CivilDate(date::floor<date::days>(inputs.zone.to_local(inputs.now)));
    context.week_start = inputs.first_weekday;
    return context;
}

core::SearchQuery build_search_query(const QueryInputs& inputs, std::string_view text) {
    const core::SearchQuery parsed = core::parse_query(text);
    core::SearchQuery query = parsed.narrow(query_context(inputs));
    const auto* fixed = std::get_if<TimeZone::FixedOffset>(&inputs.zone.value());
    if (fixed == nullptr || fixed->offset.count() == 0)
        return query;
    // Midnight at an offset east of UTC comes that much earlier than UTC midnight. `narrow`
    // gives one term per term, so the date terms are found by position.
    const auto shift = [&](std::optional<ostrel_core::store::Instant>& at) {
        // An open end stays open. With an offset of 7200 seconds, a bound at 86400 becomes 79200,
        // two hours earlier.
        if (at)
            at->seconds -= fixed->offset.count();
    };
    // The parsed terms show which ranges came from a date term. A range with another origin is not
    // moved, and a date term that did not resolve to a range is left as it is.
    for (std::size_t i = 0; i < parsed.terms.size() && i < query.terms.size(); ++i) {
        if (!std::holds_alternative<core::term::Date>(parsed.terms[i]))
            continue;
        if (auto* range = std::get_if<core::term::TimeRange>(&query.terms[i])) {
            shift(range->from);
            shift(range->until);
        }
    }
    return query;
}

} // namespace ostrel_mail_ui::search
