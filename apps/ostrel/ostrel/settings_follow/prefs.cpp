/*
 * Derives the week rules and the mail display settings from the settings and the host state. The
 * functions work on their arguments alone and keep nothing between calls. The lists in the result
 * sit behind pointers to const, so copies of DisplaySettings share them.
 */
#include "ostrel/settings_follow/prefs.hpp"

#include <algorithm>
#include <set>

namespace ostrel::settings_follow {

namespace {

bool valid_weekday(std::uint8_t day) {
    return day >= 1 && day <= 7;
}

} // namespace

ostrel_i18n::FormatSettings apply_week_prefs(ostrel_i18n::FormatSettings week,
                                             const shell::options::Settings& settings) {
    // A stored weekday outside 1 to 7 is ignored, and the language's first weekday stays.
    if (auto first = settings.calendar.first_weekday; first && valid_weekday(*first))
        week.first_weekday = *first;
    // A stored list replaces the language's work days even when it is empty or holds no valid day.
    if (const auto& days = settings.mail.work_days) {
        week.work_days.clear();
        std::copy_if(days->begin(), days->end(), std::back_inserter(week.work_days), valid_weekday);
    }
    const int first = week.first_weekday;
    // Days since the first weekday. With first 7, day 7 gives 0 and day 1 gives (1 - 7 + 7) % 7 =
    // 1, so 7 sorts before 1. Adding 7 keeps the remainder from going negative.
    auto distance = [first](std::uint8_t day) { return (day - first + 7) % 7; };
    std::stable_sort(week.work_days.begin(), week.work_days.end(),
                     [&](std::uint8_t a, std::uint8_t b) { return distance(a) < distance(b); });
    if (auto numbering = settings.calendar.week_numbering)
        week.week_one_contains_jan1 = *numbering == shell::options::WeekNumbering::FirstDay;
    return week;
}

std::shared_ptr<const std::vector<DisplayCategory>> display_categories(const MailHostState& host) {
    std::vector<DisplayCategory> categories;
    std::set<std::string_view> seen;
    for (const auto& category : host.categories) {
        auto named = ostrel_mail_ui::categories::localise_category(
            {category.keyword, category.names, category.colour}, host.language_tag);
        // A keyword is marked as seen only once it has a label, so an unlabelled entry does not
        // block a later labelled one with the same keyword.
        if (!named || seen.contains(category.keyword))
            continue;
        seen.insert(category.keyword);
        categories.push_back(std::move(*named));
    }
    return std::make_shared<const std::vector<DisplayCategory>>(std::move(categories));
}

DisplaySettings mail_prefs(const MailHostState& host, const shell::options::Settings& settings) {
    std::map<std::string, AccountSignatureEntry> signatures;
    for (const auto& [account, set] : settings.signatures)
        signatures[account] = {set.items, set.default_new, set.default_reply, {}};
    // Must follow the loop above, which assigns whole entries with an empty server list. An
    // account known only to the server gets an entry here with no signatures of its own.
    for (const auto& [account, list] : host.server_signatures)
        signatures[account].server_side = list;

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
    out.categories = display_categories(host);
    return out;
}

} // namespace ostrel::settings_follow
