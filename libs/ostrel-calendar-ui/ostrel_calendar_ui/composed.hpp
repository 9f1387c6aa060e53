#pragma once

// Displayed texts composed of several calendar texts and of values formatted through the formats
// service: reminder labels, the appointment window's title, day and time headings, the status
// words and detail lines of the views, zone labels, invitation sentences, the availability
// summary, the texts of online-meeting problems and of a failed meeting follow-up, and the
// problem lines of the appointment form. Looked up at the moment of display; nothing is cached.

#include "ostrel_calendar_ui/form_problem.hpp"
#include "ostrel_calendar_ui/format.hpp"

#include <QColor>
#include <cstdint>
#include <optional>
#include <ostrel_calendar_model/calendar.hpp>
#include <ostrel_calendar_model/event.hpp>
#include <ostrel_calendar_model/meeting_sync.hpp>
#include <ostrel_i18n/format.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_calendar_ui::texts {

// None, at the start, whole days, whole hours, else minutes, tested in that order.
std::string reminder_label(std::optional<std::uint32_t> minutes);
// The title without white space at either end, or the untitled text when nothing remains.
std::string window_title(std::string_view title);

std::string day_column(std::string_view weekday, std::string_view day);
// The full weekday name and the day of the month as a number of the locale.
std::string day_column_for_date(const model::time::Date& date, const WeekConfig& config);
// What a narrow day column shows instead, longest first: the abbreviated weekday with the day,
// then the day alone.
std::vector<std::string> day_column_shorter_for_date(const model::time::Date& date,
                                                     const WeekConfig& config);
std::string time_range(std::string_view start, std::string_view end);
std::string time_range_minutes(std::int32_t start, std::int32_t end, const WeekConfig& config);
std::string zone_label_text(std::string_view city, std::string_view zone);
// "City (Area/City)" when the locale names the zone's city, else the zone's name ("UTC" for
// UTC and for a fixed offset).
std::string zone_label(const model::time::TimeZone& zone, const WeekConfig& config);
std::string month_timed(std::string_view time, std::string_view title);
// The title alone without a status word.
std::string title_with_status(std::string_view title, const std::optional<std::string>& status);
// Status word, time, location (when not empty), the series word: whichever are present, joined
// by the detail separator.
std::string detail_line(const std::optional<std::string>& status, std::string_view time,
                        const std::optional<std::string>& location, bool recurring);
// "Cancelled" alone; else the show-as word (none for busy, and none for a free all-day event)
// and the private word (private or secret with a title), joined by ", ".
std::optional<std::string> status_word(const model::recurrence::Occurrence& occurrence);
// The default name's text for a calendar the server made on its own, else its name.
std::string calendar_name(const model::calendar::Calendar& calendar);
// Important, Personal, Planning, Customer, Travel.
std::vector<std::string> category_names();
// `answer` 0 none yet, 1 accepted, 2 tentative, 3 declined; other values read as none yet.
std::string invitation_request(std::string_view title, std::string_view when, std::uint8_t answer);
std::string invitation_cancelled(std::string_view title, std::string_view when);
std::string invitation_other(std::string_view title, std::string_view when);
// The message that may not speak for its event, naming the address it came from: a reply
// ("calendar-invitation-not-attendee") or any other method ("calendar-invitation-not-organizer").
std::string invitation_not_speaking(bool reply, std::string_view sender);
std::string suggestion_slot(std::string_view day, std::string_view time);
// The medium date and the range of the two times of day.
std::string day_and_time_range(const model::time::Date& date, const ostrel_i18n::CivilTime& start,
                               const ostrel_i18n::CivilTime& end, const WeekConfig& config);
// All free or how many of all, followed by the count of people without information when there
// are any.
std::string availability_summary(std::uint64_t free, std::uint64_t total, std::uint64_t unknown);
// 0 failed, 1 title missing, 2, 3 and 5 too long (a time an online meeting cannot take), 4 too
// many attendees; any other code reads as failed.
std::string meeting_problem_text(std::uint8_t code);
// The notice after a save whose online-meeting follow-up failed; none for every other outcome.
std::optional<std::string> meeting_sync_warning(const model::meeting_sync::SyncOutcome& outcome);

// The four places of the appointment form under which problems are shown.
enum class FormArea : std::uint8_t { Title, Attendees, Time, Repeat };

// One line of text under a form area.
struct ProblemLine {
    std::string text;
    QColor color;
    double size_rem = 0.75;

    bool operator==(const ProblemLine&) const = default;
};

// The area an entry of the problem list is shown under.
FormArea problem_area(const event_window::FormProblem& problem);
// One line per entry of `area`, in list order.
std::vector<ProblemLine> problem_lines(const std::vector<event_window::FormProblem>& problems,
                                       FormArea area, const QColor& color);

} // namespace ostrel_calendar_ui::texts
