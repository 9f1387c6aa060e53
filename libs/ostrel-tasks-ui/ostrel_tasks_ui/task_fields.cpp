/*
 * Adapts the scheduler's date and time fields to the tasks module. The factories wrap the module's
 * format and parse callbacks in the function types the fields expect, converting values and ranges
 * on the way. date_field also hands its new field to follow_week, which can be called again later
 * when the week settings change. The callbacks are made from the given date context at that
 * moment, so a later change to the context does not reach them by itself.
 */
#include "ostrel_tasks_ui/task_fields.hpp"

#include "ostrel_tasks_ui/convert.hpp"

#include <algorithm>
#include <ostrel_i18n/format.hpp>
#include <ostrel_i18n/translator.hpp>
#include <scheduler/labels.hpp>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_tasks_ui::convert {

namespace {

namespace df = scheduler::views::date_field;
namespace tf = scheduler::views::time_field;

std::string tr(std::string_view key) {
    return ostrel_i18n::tr(key);
}

// Names are gathered by number, months 1 to 12 and weekdays 1 to 7, and their position in the
// vectors is their meaning. If no labels can be made from them, the setup keeps its default
// labels.
df::DateFieldSetup date_setup(const module::DateContext& dates) {
    const auto formats = ostrel_i18n::Formats::for_settings(dates.formats);
    std::vector<std::string> months;
    std::vector<std::string> weekdays;
    for (int m = 1; m <= 12; ++m)
        months.push_back(formats->month_name(std::int8_t(m)));
    for (int d = 1; d <= 7; ++d)
        weekdays.push_back(formats->weekday_short(ostrel_i18n::Weekday(d)));
    df::DateFieldSetup setup;
    if (auto labels = scheduler::labels::SchedulerLabels::from_texts(months, weekdays,
                                                                     tr("tasks-date-week-column")))
        setup.labels = std::move(*labels);
    // Filled by position: all are strings, so two swapped texts would still compile.
    setup.texts = {tr("tasks-date-placeholder"),    tr("tasks-date-open"),
                   tr("tasks-date-previous-month"), tr("tasks-date-next-month"),
                   tr("tasks-date-today"),          tr("tasks-date-clear"),
                   tr("tasks-date-invalid")};
    return setup;
}

} // namespace

DateFieldHandle date_field(ui_kit::App& app, std::string id, ostrel_caldav_tasks::Date today,
                           const module::DateContext& dates) {
    df::FormatFn format = format_date_callback(dates);
    ParseDate parse_callback = parse_date_callback(dates);
    // The parse callback is moved into the closure, which must own it because the field outlives
    // this call.
    df::ParseFn parse = [parse_callback = std::move(parse_callback)](
                            std::string_view text, df::Date reference) -> df::OptionalDate {
        return parse_callback(text, reference);
    };
    // Starts with no date; today serves only as the reference.
    auto field = df::DateFieldState::create(app, std::move(id), std::nullopt, to_widget_date(today),
                                            date_setup(dates), std::move(format), std::move(parse));
    field.update([&](df::DateFieldState& f, df::DateFieldState::Ctx& ctx) {
        // A task's dates may be removed, so an emptied field means no date.
        f.set_optional(true, ctx);
    });
    follow_week(field, dates);
    return field;
}

void follow_week(const DateFieldHandle& field, const module::DateContext& dates) {
    // Turns weekdays 1 to 7 into the field's 0 to 6, so 1 becomes 0 and 7 becomes 6. A value out
    // of range, such as 0 or 9, falls back to 0.
    const std::uint8_t first =
        dates.first_weekday >= 1 && dates.first_weekday <= 7 ? dates.first_weekday - 1 : 0;
    field.update([&](df::DateFieldState& f, df::DateFieldState::Ctx& ctx) {
        f.set_first_weekday(first, ctx);
        WeekNumber week = week_number_callback(dates);
        f.with_week_number(
            [week = std::move(week)](const df::Week& w) -> std::uint32_t {
                // The number of a row is that of its first day, so it depends on the first weekday
                // set above. A day without a week number yields 0.
                return week(w.days[0]).value_or(0);
            },
            ctx);
    });
}

TimeFieldHandle time_field(ui_kit::App& app, std::string id, std::int64_t minutes,
                           const module::DateContext& dates) {
    FormatTime format_callback = format_time_callback(dates);
    ParseTime parse_callback = parse_time_callback(dates);
    tf::FormatFn format = [format_callback = std::move(format_callback)](tf::MinuteOfDay m) {
        // Clamped while still signed: -5 becomes 0 and 1440 becomes 1439. Cast first, a negative
        // minute would turn into a huge unsigned number.
        return format_callback(std::uint32_t(std::clamp(m, 0, 1439)));
    };
    tf::ParseFn parse = [parse_callback = std::move(parse_callback)](
                            std::string_view text) -> std::optional<std::int32_t> {
        // Text that cannot be parsed stays "no value" instead of turning into midnight, which is
        // the valid minute 0.
        const auto parsed = parse_callback(text);
        if (!parsed)
            return std::nullopt;
        return std::int32_t(*parsed);
    };
    tf::TimeFieldTexts texts{tr("tasks-time-placeholder"), tr("tasks-time-open"),
                             tr("tasks-time-invalid")};
    return tf::TimeFieldState::create(app, std::move(id), tf::clamp_minutes(minutes), 30,
                                      std::move(texts), std::move(format), std::move(parse));
}

void set_date_field_value(const DateFieldHandle& field,
                          std::optional<ostrel_caldav_tasks::Date> date) {
    // The missing date is kept apart from the conversion, so an empty task date reaches the field
    // as empty.
    std::optional<df::Date> value;
    if (date)
        value = to_widget_date(*date);
    field.update(
        [&](df::DateFieldState& f, df::DateFieldState::Ctx& ctx) { f.set_date(value, ctx); });
}

} // namespace ostrel_tasks_ui::convert
