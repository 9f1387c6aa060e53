#pragma once

// Every date the mail views show: the date groups the message list is cut into and their
// labels, a row's date text, the header, relative and long forms of a moment, and the
// formatting and parsing wrappers over the display settings' formats. Each call converts the
// moment into the display zone again (daylight saving included) and takes the formatter set of
// the calling thread for the settings' format settings; nothing is cached here. Only `today`
// and the relative form without a given day read the system clock. Any thread; the texts come
// from the current translator.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_core/dates.hpp>
#include <ostrel_core/store.hpp>
#include <ostrel_i18n/format.hpp>
#include <ostrel_mail_ui/display_settings.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_mail_ui::list {

using ostrel_core::dates::DateGroup;
using ostrel_i18n::CivilDate;
using ostrel_i18n::CivilTime;

// A heading of the message list and the number of consecutive rows under it (at least 1).
struct Section {
    std::string label;
    std::size_t count = 0;
    bool operator==(const Section&) const = default;
};

// The relative form of a moment, for notices whose variants select on `day`.
struct RelativeDateTime {
    std::string weekday; // full name
    std::string date;    // "mail-weekday-and-date": abbreviated weekday and date
    std::string time;
    std::string_view day; // "today", "tomorrow" or "other" (yesterday too); static text
    bool operator==(const RelativeDateTime&) const = default;
};

// Today's date in the display zone, from the system clock.
CivilDate today(const DisplaySettings& settings);

// The civil date and time of `instant` in the display zone (seconds; the nanoseconds are below
// a minute's resolution and ignored).
std::pair<CivilDate, CivilTime> local_date_time(const DisplaySettings& settings,
                                                ostrel_core::store::Instant instant);

DateGroup date_group(const DisplaySettings& settings, CivilDate today,
                     ostrel_core::store::Instant instant);

// "Upcoming", "Today", "Yesterday", the weekday's full name, "Last Week", "Earlier This
// Month", or the month and year.
std::string group_label(const DisplaySettings& settings, DateGroup group);

// The runs of equal groups over `count` rows whose group `group_at` gives, in row order. Each
// run's end is found by halving over the rows after its start, so `group_at` is called
// O(runs × log count) times; that relies on every group forming one contiguous run. Rows in
// another order still give runs that cover every row once, each at least one row long.
std::vector<std::pair<DateGroup, std::size_t>>
group_runs(std::size_t count, const std::function<DateGroup(std::size_t)>& group_at);

// The message list's sections over `rows`, newest first as the data source keeps a folder.
std::vector<Section>
date_groups(const DisplaySettings& settings, CivilDate today,
            std::span<const std::shared_ptr<const ostrel_core::store::Message>> rows);

// The date column of a message row: the time alone today; the abbreviated weekday and time
// yesterday and earlier in the current week; the date otherwise, the future included.
std::string row_date_text(const DisplaySettings& settings, CivilDate today,
                          ostrel_core::store::Instant instant);

// "mail-date-header": abbreviated weekday, date and time ("Tue 11/10/2026 5:54 AM").
std::string format_date_time(const DisplaySettings& settings, ostrel_core::store::Instant instant);

// Against today from the system clock, or against the given day.
RelativeDateTime format_relative_date_time(const DisplaySettings& settings,
                                           ostrel_core::store::Instant instant);
RelativeDateTime format_relative_date_time(const DisplaySettings& settings, CivilDate today,
                                           ostrel_core::store::Instant instant);

// "mail-date-long": the long date with weekday, and the time.
std::string format_long_date_time(const DisplaySettings& settings,
                                  ostrel_core::store::Instant instant);

// The display settings' formats, nothing added.
std::string format_date(const DisplaySettings& settings, CivilDate date);
std::string month_name(const DisplaySettings& settings, std::int8_t month);
std::string weekday_short(const DisplaySettings& settings, std::uint8_t weekday);
std::uint8_t week_number(const DisplaySettings& settings, CivilDate date);
std::string format_minutes(const DisplaySettings& settings, std::int64_t minutes);
std::optional<CivilDate> parse_date(const DisplaySettings& settings, std::string_view text,
                                    CivilDate reference);
std::optional<CivilTime> parse_time(const DisplaySettings& settings, std::string_view text);
std::string format_size(const DisplaySettings& settings, std::uint64_t bytes);

} // namespace ostrel_mail_ui::list
