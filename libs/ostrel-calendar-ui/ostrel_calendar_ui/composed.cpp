/*
 * Chooses a text key for each value of the event model and fills the key's named arguments, so
 * wording and word order stay in the text table. Strings enter through `with` and numbers through
 * `count` or `count_arg`. Larger texts are built from smaller ones: a finished sentence or range
 * becomes an argument of the next text. For the form, `problem_lines` sorts by `problem_area` and
 * words each entry with `problem_text`, so those two must cover the same kinds of problem. Nothing
 * here keeps state between calls.
 */
#include "ostrel_calendar_ui/composed.hpp"

#include "ostrel_calendar_ui/texts.hpp"

#include <array>
#include <ostrel_core/check.hpp>
#include <ostrel_core/text.hpp>
#include <type_traits>
#include <variant>

namespace ostrel_calendar_ui::texts {
namespace {

using model::event::Privacy;
using model::event::ShowAs;
using model::validate::EventProblem;

// The argument list for a text with a single number. The name is copied, so the view needs to live
// only for the call.
ostrel_i18n::Args count(std::string_view name, std::uint64_t value) {
    return {{std::string(name), count_arg(value)}};
}

// Looks up `key` with string arguments. Each value is copied into `args` before the lookup, so
// callers may pass views of locals or temporaries. Numbers should not come this way but through
// `count`.
std::string with(std::string_view key,
                 std::initializer_list<std::pair<const char*, std::string_view>> values) {
    ostrel_i18n::Args args;
    args.reserve(values.size());
    for (const auto& [name, value] : values)
        args.emplace_back(name, std::string(value));
    return text_with_args(key, args);
}

// Private and Secret count alike here, so the status word does not tell them apart.
bool is_private(const model::event::Event& event) {
    return event.privacy == Privacy::Private || event.privacy == Privacy::Secret;
}

// The switch has no default on purpose of the cases being complete: a value without a case runs
// into the check below it. A new problem needs a case here and one in `model_problem_area`.
std::string_view model_problem_key(EventProblem problem) {
    switch (problem) {
    case EventProblem::TitleMissing:
        return "calendar-error-title-missing";
    case EventProblem::EndBeforeStart:
        return "calendar-error-end-before-start";
    case EventProblem::RecurrenceWithoutOccurrence:
        return "calendar-error-recurrence-without-occurrence";
    case EventProblem::RecurrenceEndsBeforeStart:
        return "calendar-error-recurrence-ends-before-start";
    case EventProblem::TimeZoneMissing:
        return "calendar-error-time-zone-missing";
    case EventProblem::AttendeeAddressInvalid:
        return "calendar-error-attendee-address-invalid";
    }
    ostrel_core::check::unreachable("unbekanntes Problem der Terminprüfung");
}

// Several problems may share an area: a missing time zone stands with a wrong end under the times,
// and both recurrence problems stand under the repeat settings.
FormArea model_problem_area(EventProblem problem) {
    switch (problem) {
    case EventProblem::TitleMissing:
        return FormArea::Title;
    case EventProblem::EndBeforeStart:
    case EventProblem::TimeZoneMissing:
        return FormArea::Time;
    case EventProblem::RecurrenceWithoutOccurrence:
    case EventProblem::RecurrenceEndsBeforeStart:
        return FormArea::Repeat;
    case EventProblem::AttendeeAddressInvalid:
        return FormArea::Attendees;
    }
    ostrel_core::check::unreachable("unbekanntes Problem der Terminprüfung");
}

// Picks the wording by the type the variant holds. The last branch takes whatever type is left and
// reads its `text` member, so a new kind of problem needs its own branch before it, or it either
// fails to compile or reads as a bad address.
std::string problem_text(const event_window::FormProblem& problem) {
    using P = event_window::FormProblem;
    return std::visit(
        [](const auto& p) -> std::string {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, P::Model>)
                return text(model_problem_key(p.problem));
            else if constexpr (std::is_same_v<T, P::RepeatCount>)
                return text("calendar-error-repeat-count");
            else if constexpr (std::is_same_v<T, P::UntilMissing>)
                return text("calendar-error-date-missing");
            else
                return with("calendar-error-address", {{"address", p.text}});
        },
        problem.value);
}

} // namespace

std::string reminder_label(std::optional<std::uint32_t> minutes) {
    if (!minutes)
        return text("calendar-reminder-none");
    // Zero has to be caught before the divisions: it is a multiple of 1440 and would otherwise
    // read as 0 days.
    if (*minutes == 0)
        return text("calendar-reminder-at-start");
    // Only whole multiples move up to the larger unit. 2880 minutes give 2 days, 1500 are no whole
    // number of days and give 25 hours, and 90 stay 90 minutes.
    if (*minutes % 1440 == 0)
        return text_with_args("calendar-reminder-days", count("count", *minutes / 1440));
    if (*minutes % 60 == 0)
        return text_with_args("calendar-reminder-hours", count("count", *minutes / 60));
    return text_with_args("calendar-reminder-minutes", count("count", *minutes));
}

std::string window_title(std::string_view title) {
    const std::string_view trimmed = ostrel_core::text::trim(title);
    // A title of nothing but white space is treated like an empty one.
    if (trimmed.empty())
        return text("calendar-event-window-untitled");
    return with("calendar-event-window-title", {{"title", trimmed}});
}

std::string day_column(std::string_view weekday, std::string_view day) {
    return with("calendar-day-column", {{"weekday", weekday}, {"day", day}});
}

std::string day_column_for_date(const model::time::Date& date, const WeekConfig& config) {
    // The model counts weekdays from 0 and the name lookup from 1, hence the + 1. A date for which
    // the model gives no weekday takes the name of number 1.
    const int weekday = model::time::weekday(date).value_or(0) + 1;
    return day_column(weekday_name(weekday, config), format_day_number(date.day, config));
}

std::vector<std::string> day_column_shorter_for_date(const model::time::Date& date,
                                                     const WeekConfig& config) {
    const int weekday = model::time::weekday(date).value_or(0) + 1;
    std::string day = format_day_number(date.day, config);
    // The elements of a braced list are evaluated from left to right, so `day` is still whole when
    // the first entry is composed and is moved from only afterwards.
    return {day_column(weekday_short(weekday, config), day), std::move(day)};
}

std::string time_range(std::string_view start, std::string_view end) {
    return with("calendar-time-range", {{"start", start}, {"end", end}});
}

// Both times are minutes since midnight, so 810 stands for 13:30.
std::string time_range_minutes(std::int32_t start, std::int32_t end, const WeekConfig& config) {
    return time_range(format_time_of_day(start, config), format_time_of_day(end, config));
}

std::string zone_label_text(std::string_view city, std::string_view zone) {
    return with("calendar-zone-label", {{"city", city}, {"zone", zone}});
}

std::string zone_label(const model::time::TimeZone& zone, const WeekConfig& config) {
    // database_name() is the IANA name of a named zone and "UTC" for UTC; a fixed offset has
    // none.
    const std::string name = std::string(zone.database_name().value_or("UTC"));
    const std::optional<std::string> city = zone_display_name(zone, config);
    if (!city)
        return name;
    return zone_label_text(*city, name);
}

std::string month_timed(std::string_view time, std::string_view title) {
    return with("calendar-month-timed", {{"time", time}, {"title", title}});
}

std::string title_with_status(std::string_view title, const std::optional<std::string>& status) {
    if (!status)
        return std::string(title);
    return with("calendar-title-with-status", {{"title", title}, {"status", *status}});
}

// The time is the one part that is always written. The status puts its separator after itself, the
// later parts put theirs in front, so the line neither begins nor ends with a separator whichever
// parts are missing. Status and series without a location give status, time, series with two
// separators.
std::string detail_line(const std::optional<std::string>& status, std::string_view time,
                        const std::optional<std::string>& location, bool recurring) {
    const std::string separator = text("calendar-detail-separator");
    std::string line;
    if (status) {
        line += *status;
        line += separator;
    }
    line += time;
    // Only a truly empty location is left out; one made of spaces still gets its place and
    // separator.
    if (location && !location->empty()) {
        line += separator;
        line += *location;
    }
    if (recurring) {
        line += separator;
        line += text("calendar-series-word");
    }
    return line;
}

std::optional<std::string> status_word(const model::recurrence::Occurrence& occurrence) {
    const model::event::Event& event = occurrence.event();
    // Cancellation is tested first and returns at once, so it hides both the show-as word and the
    // private word.
    if (event.cancelled)
        return text("calendar-status-word-cancelled");
    std::optional<std::string> show_as;
    switch (event.show_as) {
    case ShowAs::Free:
        if (!event.all_day)
            show_as = text("calendar-status-word-free");
        break;
    case ShowAs::Tentative:
        show_as = text("calendar-status-word-tentative");
        break;
    case ShowAs::Away:
        show_as = text("calendar-status-word-away");
        break;
    case ShowAs::Busy:
        break;
    }
    std::optional<std::string> private_word;
    // Without a title a private event gets no private word, though it may still get a show-as
    // word.
    if (is_private(event) && !event.title.empty())
        private_word = text("calendar-status-word-private");
    // A tentative, secret event with a title gets both words, the tentative one first. The comma
    // is fixed here and does not come from the text table.
    if (show_as && private_word)
        return *show_as + ", " + *private_word;
    if (show_as)
        return show_as;
    return private_word;
}

std::string calendar_name(const model::calendar::Calendar& calendar) {
    // The flag decides, so a name stored with such a calendar is not shown.
    if (calendar.server_default)
        return text("calendar-default-name");
    return calendar.name;
}

// Returns the looked-up names, not their keys. The order of the keys below is the order of the
// result.
std::vector<std::string> category_names() {
    std::vector<std::string> names;
    for (const char* key :
         {"calendar-category-important", "calendar-category-private", "calendar-category-planning",
          "calendar-category-customer", "calendar-category-travel"})
        names.push_back(text(key));
    return names;
}

std::string invitation_request(std::string_view title, std::string_view when, std::uint8_t answer) {
    // The position in this array is the answer code, so the order must not change.
    static constexpr std::array<const char*, 4> answers = {
        "calendar-invitation-answer-none", "calendar-invitation-answer-accepted",
        "calendar-invitation-answer-tentative", "calendar-invitation-answer-declined"};
    // The bound is tested before the array is read: code 3 takes the last entry, while 4 or 200
    // fall back to entry 0.
    const std::string answer_text = text(answers[answer < answers.size() ? answer : 0]);
    return with("calendar-invitation-request",
                {{"title", title}, {"when", when}, {"answer", answer_text}});
}

std::string invitation_cancelled(std::string_view title, std::string_view when) {
    return with("calendar-invitation-cancelled", {{"title", title}, {"when", when}});
}

std::string invitation_other(std::string_view title, std::string_view when) {
    return with("calendar-invitation-other", {{"title", title}, {"when", when}});
}

// The key names the role the sender lacks: attendee for a reply, organizer for everything else.
std::string invitation_not_speaking(bool reply, std::string_view sender) {
    return with(reply ? "calendar-invitation-not-attendee" : "calendar-invitation-not-organizer",
                {{"address", sender}});
}

std::string suggestion_slot(std::string_view day, std::string_view time) {
    return with("calendar-suggestion-slot", {{"day", day}, {"time", time}});
}

// Only hour and minute of the two times are read, and the one date stands for both ends of the
// range.
std::string day_and_time_range(const model::time::Date& date, const ostrel_i18n::CivilTime& start,
                               const ostrel_i18n::CivilTime& end, const WeekConfig& config) {
    return suggestion_slot(
        format_date_medium(date, config),
        time_range_minutes(start.hour * 60 + start.minute, end.hour * 60 + end.minute, config));
}

std::string availability_summary(std::uint64_t free, std::uint64_t total, std::uint64_t unknown) {
    std::string summary;
    // People without information are not subtracted from the total. With 2 free, 3 in total and 1
    // unknown, the text says 2 of 3 and the unknown one is added below. 0 of 0 counts as all free.
    if (free == total)
        summary = text_with_args("calendar-availability-all-free", count("total", free));
    else
        summary = text_with_args("calendar-availability-some-free",
                                 {{"free", count_arg(free)}, {"total", count_arg(total)}});
    if (unknown == 0)
        return summary;
    const std::string unknown_text =
        text_with_args("calendar-availability-unknown", count("count", unknown));
    // The two parts are finished sentences by now; this text only sets how they are joined.
    return with("calendar-availability-summary-with-unknown",
                {{"summary", summary}, {"unknown", unknown_text}});
}

// The code is a plain number, not an enum, so the default branch is needed: it takes 0 and every
// code without a case of its own.
std::string meeting_problem_text(std::uint8_t code) {
    switch (code) {
    case 1:
        return text("calendar-meeting-title-missing");
    case 2:
    case 3:
    case 5:
        return text("calendar-meeting-too-long");
    case 4:
        return text("calendar-meeting-too-many");
    default:
        return text("calendar-meeting-failed");
    }
}

std::optional<std::string> meeting_sync_warning(const model::meeting_sync::SyncOutcome& outcome) {
    // `get_if` gives null for every outcome other than a failure, which ends the function without
    // a notice.
    const auto* failed = std::get_if<model::meeting_sync::SyncOutcome::Failed>(&outcome.value);
    if (!failed)
        return std::nullopt;
    return text(failed->cancelling ? "calendar-meeting-sync-cancel-failed"
                                   : "calendar-meeting-sync-update-failed");
}

// Must give an area for each kind that `problem_text` can word. The last branch takes the count
// and end-date problems of the repetition, and a new kind without its own branch would land there
// unnoticed.
FormArea problem_area(const event_window::FormProblem& problem) {
    using P = event_window::FormProblem;
    return std::visit(
        [](const auto& p) -> FormArea {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, P::Model>)
                return model_problem_area(p.problem);
            else if constexpr (std::is_same_v<T, P::Address>)
                return FormArea::Attendees;
            else
                return FormArea::Repeat;
        },
        problem.value);
}

// Each problem has exactly one area, so asking once for each of the four areas yields every
// problem once. Equal problems are not merged and give equal lines.
std::vector<ProblemLine> problem_lines(const std::vector<event_window::FormProblem>& problems,
                                       FormArea area, const QColor& color) {
    std::vector<ProblemLine> lines;
    for (const auto& problem : problems)
        if (problem_area(problem) == area)
            lines.push_back({problem_text(problem), color, 0.75});
    return lines;
}

} // namespace ostrel_calendar_ui::texts
