/*
 * Turns one allow-list entry into a title and a detail line: the title names the entry by its
 * strongest available field, and the detail adds what the title leaves out or shortens.
 */
#include "ostrel/shell/options/mapi.hpp"

#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string_view>
#include <vector>

namespace ostrel::shell::options::mapi {

namespace {

std::string part(std::string_view key, std::string_view name) {
    return ostrel_i18n::tr_args(key, {{"name", std::string(name)}});
}

} // namespace

AllowEntryLines allow_entry_lines(const AllowEntry& entry, bool show_account) {
    std::vector<std::string> parts;
    if (entry.path && entry.publisher)
        parts.push_back(part("options-mapi-publisher", *entry.publisher));
    // An entry with a hash is not called unsigned, even when it has no publisher.
    if (entry.path && !entry.publisher && !entry.sha256)
        parts.push_back(ostrel_i18n::tr("options-mapi-unsigned"));
    if (entry.sha256)
        parts.push_back(
            part("options-mapi-hash", ostrel_core::text::truncate_chars(*entry.sha256, 16)));
    if (show_account && entry.account && !ostrel_core::text::trim(*entry.account).empty())
        parts.push_back(
            part("options-mapi-account-detail", ostrel_core::text::trim(*entry.account)));

    AllowEntryLines lines;
    for (const auto& p : parts) {
        if (!lines.detail.empty())
            lines.detail += " · ";
        lines.detail += p;
    }
    // Path goes before publisher and publisher before hash. An entry with only a hash shows it
    // whole here and cut to 16 characters in the detail; one with none of the three keeps an empty
    // title.
    if (entry.path)
        lines.title = *entry.path;
    else if (entry.publisher)
        lines.title = part("options-mapi-publisher", *entry.publisher);
    else if (entry.sha256)
        lines.title = part("options-mapi-hash", *entry.sha256);
    return lines;
}

} // namespace ostrel::shell::options::mapi
