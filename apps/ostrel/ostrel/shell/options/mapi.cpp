#include "ostrel/shell/options/mapi.hpp"

#include <ostrel_i18n/translator.hpp>
#include <string_view>
#include <vector>

namespace ostrel::shell::options::mapi {

namespace {

std::string_view trimmed(std::string_view s) {
    constexpr std::string_view kBlanks = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

std::string part(std::string_view key, std::string_view name) {
    return ostrel_i18n::tr_args(key, {{"name", std::string(name)}});
}

} // namespace

AllowEntryLines allow_entry_lines(const AllowEntry& entry, bool show_account) {
    std::vector<std::string> parts;
    if (entry.path && entry.publisher)
        parts.push_back(part("options-mapi-publisher", *entry.publisher));
    if (entry.path && !entry.publisher && !entry.sha256)
        parts.push_back(ostrel_i18n::tr("options-mapi-unsigned"));
    if (entry.sha256)
        parts.push_back(part("options-mapi-hash", std::string_view(*entry.sha256).substr(0, 16)));
    if (show_account && entry.account && !trimmed(*entry.account).empty())
        parts.push_back(part("options-mapi-account-detail", trimmed(*entry.account)));

    AllowEntryLines lines;
    for (const auto& p : parts) {
        if (!lines.detail.empty())
            lines.detail += " · ";
        lines.detail += p;
    }
    if (entry.path)
        lines.title = *entry.path;
    else if (entry.publisher)
        lines.title = part("options-mapi-publisher", *entry.publisher);
    else if (entry.sha256)
        lines.title = part("options-mapi-hash", *entry.sha256);
    return lines;
}

} // namespace ostrel::shell::options::mapi
