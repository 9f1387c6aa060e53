#include "ostrel/settings_follow/prefs.hpp"

#include <algorithm>
#include <array>
#include <ostrel_core/text.hpp>
#include <set>

namespace ostrel::settings_follow {

using ostrel_core::text::ascii_iequals;
using ostrel_core::text::trim;

namespace {

bool valid_weekday(std::uint8_t day) {
    return day >= 1 && day <= 7;
}

} // namespace

ostrel_i18n::FormatSettings apply_week_prefs(ostrel_i18n::FormatSettings week,
                                             const shell::options::Settings& settings) {
    if (auto first = settings.calendar.first_weekday; first && valid_weekday(*first))
        week.first_weekday = *first;
    if (const auto& days = settings.mail.work_days) {
        week.work_days.clear();
        std::copy_if(days->begin(), days->end(), std::back_inserter(week.work_days), valid_weekday);
    }
    const int first = week.first_weekday;
    auto distance = [first](std::uint8_t day) { return (day - first + 7) % 7; };
    std::stable_sort(week.work_days.begin(), week.work_days.end(),
                     [&](std::uint8_t a, std::uint8_t b) { return distance(a) < distance(b); });
    if (auto numbering = settings.calendar.week_numbering)
        week.week_one_contains_jan1 = *numbering == shell::options::WeekNumbering::FirstDay;
    return week;
}

std::uint8_t colour_index(std::string_view name) {
    static constexpr std::array<std::string_view, 7> kNames = {"red",  "orange", "yellow", "green",
                                                               "teal", "blue",   "purple"};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name)
            return static_cast<std::uint8_t>(i);
    }
    return kDefaultColour;
}

std::optional<std::string> category_label(const ostrel_jmap::services::PortalCategory& category,
                                          std::string_view language_tag) {
    const std::string_view language = language_tag.substr(0, language_tag.find_first_of("-_"));
    auto usable = [](const auto& label) { return !trim(label.second).empty(); };
    auto find = [&](auto matches) -> std::optional<std::string> {
        for (const auto& label : category.names) {
            if (usable(label) && matches(label.first))
                return std::string(trim(label.second));
        }
        return std::nullopt;
    };
    if (auto own = find([&](std::string_view code) { return ascii_iequals(code, language); }))
        return own;
    if (auto english = find([](std::string_view code) { return ascii_iequals(code, "en"); }))
        return english;
    return find([](std::string_view) { return true; });
}

DisplaySettings mail_prefs(const MailHostState& host, const shell::options::Settings& settings) {
    std::map<std::string, AccountSignatureEntry> signatures;
    for (const auto& [account, set] : settings.signatures)
        signatures[account] = {set.items, set.default_new, set.default_reply, {}};
    for (const auto& [account, list] : host.server_signatures)
        signatures[account].server_side = list;

    std::vector<DisplayCategory> categories;
    std::set<std::string_view> seen;
    for (const auto& category : host.categories) {
        auto label = category_label(category, host.language_tag);
        if (!label || seen.contains(category.keyword))
            continue;
        seen.insert(category.keyword);
        categories.push_back({category.keyword, std::move(*label), colour_index(category.colour)});
    }

    const auto& mail = settings.mail;
    DisplaySettings out;
    out.host_text = host.host_text;
    out.work_start = mail.work_start;
    out.work_end = mail.work_end;
    out.internal_domains = std::make_shared<const std::vector<std::string>>(mail.internal_domains);
    out.mark_read_on_open = mail.mark_read_on_open;
    out.read_receipts = mail.read_receipts;
    out.mark_external = mail.mark_external;
    out.signatures =
        std::make_shared<const std::map<std::string, AccountSignatureEntry>>(std::move(signatures));
    out.categories = std::make_shared<const std::vector<DisplayCategory>>(std::move(categories));
    return out;
}

} // namespace ostrel::settings_follow
