#include <ostrel_core/dates.hpp>

namespace ostrel_core::dates {

std::uint8_t weekday_number(date::year_month_day date) {
    return static_cast<std::uint8_t>(date::weekday(date::sys_days(date)).iso_encoding());
}

DateGroup classify_date(date::year_month_day today, date::year_month_day date,
                        std::uint8_t first_weekday) {
    using Kind = DateGroup::Kind;
    const date::sys_days t(today);
    const date::sys_days d(date);
    if (d > t)
        return DateGroup::of_kind(Kind::Future);
    const auto w = (t - d).count();
    if (w == 0)
        return DateGroup::of_kind(Kind::Today);
    if (w == 1)
        return DateGroup::of_kind(Kind::Yesterday);
    // Days since the current week began, 0 … 6.
    const int since_week_start = ((weekday_number(today) - first_weekday) % 7 + 7) % 7;
    if (w <= since_week_start)
        return DateGroup::of_weekday(weekday_number(date));
    if (w <= since_week_start + 7)
        return DateGroup::of_kind(Kind::LastWeek);
    if (date.year() == today.year() && date.month() == today.month())
        return DateGroup::of_kind(Kind::EarlierThisMonth);
    return DateGroup::of_month(static_cast<std::int16_t>(static_cast<int>(date.year())),
                               static_cast<std::uint8_t>(static_cast<unsigned>(date.month())));
}

} // namespace ostrel_core::dates
