/*
 * Carries dates, times and texts between the model and the widgets. Dates from a widget pass
 * through `date_from_widget`, which may give none; dates to a widget pass through
 * `date_to_widget`, which insists on a valid one. The field builders wrap the locale's formatting
 * and parsing in callbacks that convert on the way in and out, so the date widget deals only in
 * its own date type.
 */
#include "ostrel_calendar_ui/convert.hpp"

#include "ostrel_calendar_ui/texts.hpp"

#include <ostrel_core/check.hpp>
#include <string>
#include <vector>

namespace ostrel_calendar_ui::convert {

namespace time = ostrel_calendar_model::time;

scheduler::labels::SchedulerLabels scheduler_labels(const WeekConfig& config) {
    std::vector<std::string> months;
    for (int month = 1; month <= 12; ++month)
        months.push_back(texts::month_name(month, config));
    // The order is by weekday number and ignores the configured first weekday, which
    // `new_date_field` hands to its field separately.
    std::vector<std::string> weekdays;
    for (int weekday = 1; weekday <= 7; ++weekday)
        weekdays.push_back(texts::weekday_two_letter(weekday, config));
    auto labels = scheduler::labels::SchedulerLabels::from_texts(
        months, weekdays, texts::text("calendar-week-column"));
    // Must stay ahead of the dereference below, since `from_texts` can return nothing.
    ostrel_core::check::that(labels.has_value(), "zwölf Monate und sieben Wochentage");
    return std::move(*labels);
}

std::optional<time::Date> date_from_widget(const scheduler::labels::Date& date) {
    const int year = static_cast<int>(date.year());
    // The year test also protects the narrowing below: within the model's years the value fits 16
    // bits. A day such as 30 February fails `ok()`.
    if (!date.ok() || year < time::min_year || year > time::max_year)
        return std::nullopt;
    return time::Date{static_cast<std::int16_t>(year),
                      static_cast<std::uint8_t>(unsigned(date.month())),
                      static_cast<std::uint8_t>(unsigned(date.day()))};
}

scheduler::labels::Date date_to_widget(const time::Date& date) {
    const scheduler::labels::Date widget =
        date::year{date.year} / date::month{date.month} / date::day{date.day};
    // The caller must pass a date that exists; 31 April stops here instead of reaching a widget.
    ostrel_core::check::that(widget.ok(), "Kalenderdatum außerhalb der Widget-Daten");
    return widget;
}

std::string month_day_label(const scheduler::labels::Date& date, const WeekConfig& config) {
    const auto model_date = date_from_widget(date);
    return model_date ? texts::month_day_label(*model_date, config) : std::string();
}

ui_kit::Handle<scheduler::views::date_field::DateFieldState>
new_date_field(ui_kit::App& app, std::string id, const std::optional<time::Date>& initial,
               const time::Date& today, const WeekConfig& config, bool clearable) {
    namespace field = scheduler::views::date_field;
    field::DateFieldSetup setup;
    setup.labels = scheduler_labels(config);
    // The texts are assigned by position and are all strings, so a swapped pair would still
    // compile and show the wrong words.
    setup.texts = {
        texts::text("calendar-placeholder-date"),
        texts::text("calendar-open-calendar"),
        texts::text("calendar-previous-month"),
        texts::text("calendar-next-month"),
        texts::text("calendar-today"),
        texts::text("calendar-no-date"),
        texts::text("calendar-invalid-date"),
    };
    field::FormatFn format = [config](scheduler::labels::Date date) {
        const auto model_date = date_from_widget(date);
        return model_date ? texts::format_date(*model_date, config) : std::string();
    };
    field::ParseFn parse =
        [config](std::string_view text,
                 scheduler::labels::Date reference) -> scheduler::labels::OptionalDate {
        // A reference date beyond the model's years makes all input unreadable, even a date typed
        // in full.
        const auto model_reference = date_from_widget(reference);
        if (!model_reference)
            return std::nullopt;
        const auto parsed = texts::parse_date(text, *model_reference, config);
        if (!parsed)
            return std::nullopt;
        return date_to_widget(*parsed);
    };
    // The small month asks for whole weeks; a week beyond the model's years keeps its ISO number.
    field::WeekNumberFn week_number =
        [config](const scheduler::month::Week& week) -> std::uint32_t {
        // The first day alone decides. A week that begins in year 9999 and runs past its end is
        // still numbered by the configuration.
        const auto first = date_from_widget(week.days[0]);
        return first ? texts::week_number(*first, config) : week.iso_week;
    };

    scheduler::labels::OptionalDate initial_widget;
    if (initial)
        initial_widget = date_to_widget(*initial);
    auto state =
        field::DateFieldState::create(app, std::move(id), initial_widget, date_to_widget(today),
                                      std::move(setup), std::move(format), std::move(parse));
    // Turns a weekday counted from 1 into one counted from 0: 1 gives 7 % 7 = 0 and 7 gives 13 % 7
    // = 6. Adding 6 instead of subtracting 1 keeps the value from going negative.
    const std::uint8_t first_weekday = static_cast<std::uint8_t>((config.first_weekday + 6) % 7);
    // These settings are applied after creation but before the handle is returned, so the caller
    // gets a finished field. The lambda refers to locals of this function and moves `week_number`
    // out, so it can run only once and only during this call.
    state.update([&](field::DateFieldState& s, field::DateFieldState::Ctx& ctx) {
        s.with_week_number(std::move(week_number), ctx);
        s.set_first_weekday(first_weekday, ctx);
        s.set_optional(clearable, ctx);
    });
    return state;
}

// `initial` is in minutes since midnight, 570 for 9:30. Both sides use that unit, so the callbacks
// need no conversion as the date field's do.
ui_kit::Handle<scheduler::views::time_field::TimeFieldState>
new_time_field(ui_kit::App& app, std::string id, std::int32_t initial, const WeekConfig& config) {
    namespace field = scheduler::views::time_field;
    // Placeholder, button and error text, again matched by position.
    field::TimeFieldTexts field_texts{texts::text("calendar-placeholder-time"),
                                      texts::text("calendar-open-times"),
                                      texts::text("calendar-invalid-time")};
    field::FormatFn format = [config](field::MinuteOfDay minute) {
        return texts::format_time_of_day(minute, config);
    };
    field::ParseFn parse = [config](std::string_view text) {
        return texts::parse_time(text, config);
    };
    // 30 is the grid step in minutes.
    return field::TimeFieldState::create(app, std::move(id), initial, 30, std::move(field_texts),
                                         std::move(format), std::move(parse));
}

} // namespace ostrel_calendar_ui::convert
