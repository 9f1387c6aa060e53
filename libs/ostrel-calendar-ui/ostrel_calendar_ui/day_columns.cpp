/*
 * Turns a list of days and a list of occurrences into the data of a day grid. For each day the
 * builder scans the occurrences, keeps those that touch the day and puts them in one of two lists:
 * timed items placed by minutes of that day, or all-day items with just a title and a colour.
 * Times are compared as civil date-times, without any zone conversion here. Formatted times of day
 * sit in a per-thread table that outlives a call and is emptied when the format settings change.
 */
#include "ostrel_calendar_ui/day_columns.hpp"

#include "ostrel_calendar_ui/composed.hpp"
#include "ostrel_calendar_ui/format.hpp"
#include "ostrel_calendar_ui/items.hpp"
#include "ostrel_calendar_ui/texts.hpp"
#include "ostrel_calendar_ui/view_key.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <ostrel_calendar_model/time.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel_calendar_ui::event_view {
namespace {

using model::time::CivilDateTime;
namespace grid = scheduler::views::time_grid;

// Takes the colour as 0xRRGGBB: 0x3366CC gives red 51, green 102, blue 204. Bits above the lowest
// 24 are dropped, and the colour is opaque.
QColor to_color(std::uint32_t rgb) {
    return QColor::fromRgb(static_cast<int>((rgb >> 16) & 0xFF),
                           static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
}

// 14:30 gives 14 * 60 + 30 = 870. The date is ignored, so a caller has to deal with times on other
// days first.
int minute_of(const CivilDateTime& t) {
    return t.hour * 60 + t.minute;
}

// `next` is none for the last day of the supported range, whose end no date-time reaches.
bool touches(const model::recurrence::Occurrence& o, const CivilDateTime& begin,
             const std::optional<CivilDateTime>& next) {
    const bool before_next = !next || o.start < *next;
    // An occurrence without length at exactly midnight would fail the overlap test below, as its
    // end is not after `begin`. Here its start alone decides, so it lands on the day it begins.
    if (o.start == o.end)
        return o.start >= begin && before_next;
    // Half-open overlap: 22:00 to 00:00 shows in the first day's column and not in that of the day
    // starting at that midnight.
    return before_next && o.end > begin;
}

bool working_day(const std::vector<std::uint8_t>& work_days, const model::time::Date& day) {
    const auto weekday = model::time::weekday(day); // Monday 0
    // `work_days` counts Monday as 1, hence the + 1: a Saturday has weekday 5 and matches the
    // entry 6. A date that yields no weekday counts as not working.
    return weekday &&
           std::find(work_days.begin(), work_days.end(), *weekday + 1) != work_days.end();
}

// The times of day of the blocks' detail lines, each formatted once per set of formats: the same
// times recur on many days and in every new record, and formatting one costs microseconds.
class TimesOfDay {
public:
    explicit TimesOfDay(const WeekConfig& config) : config_(config) {
        // Shared by the objects made on this thread, so texts formatted in one `day_columns` call
        // serve the next.
        thread_local Table table;
        table_ = &table;
        auto request = texts::formats_request(config);
        if (!table.settings || *table.settings != request) {
            table.settings = std::move(request);
            // Only the flags are reset; an old string stays in its slot until `at` overwrites it.
            std::fill(table.known.begin(), table.known.end(), false);
        }
    }

    std::string range(int start, int end) const { return texts::time_range(at(start), at(end)); }

private:
    struct Table {
        std::optional<ostrel_i18n::FormatSettings> settings;
        std::array<std::string, 1440> text;
        std::array<bool, 1440> known{};
    };

    // Formats a minute on first use. The returned reference stays valid while another slot is
    // filled, because the array never moves its strings; `range` relies on this when it holds two
    // at once.
    const std::string& at(int minute) const {
        const auto i = static_cast<std::size_t>(std::clamp(minute, 0, 1439));
        if (!table_->known[i]) {
            table_->text[i] = texts::format_time_of_day(minute, config_);
            table_->known[i] = true;
        }
        return table_->text[i];
    }

    // A reference, so the config must outlive this object.
    const WeekConfig& config_;
    Table* table_ = nullptr;
};

std::optional<std::string> location_text(const model::event::Event& event) {
    // A location that merely repeats the meeting link is replaced by a heading text. White space
    // around it is ignored for this comparison, but any other location is returned as stored.
    const std::string_view trimmed = ostrel_core::text::trim(event.location);
    if (!trimmed.empty() && event.meeting_link && trimmed == *event.meeting_link)
        return texts::text("calendar-meeting-heading");
    if (event.location.empty())
        return std::nullopt;
    return event.location;
}

} // namespace

std::vector<DayColumn> day_columns(const std::vector<model::time::Date>& days,
                                   const std::vector<model::recurrence::Occurrence>& occurrences,
                                   const std::vector<model::calendar::Calendar>& calendars,
                                   const WeekConfig& config, const model::time::Date& today) {
    std::vector<DayColumn> out;
    out.reserve(days.size());
    const TimesOfDay times(config);
    for (const auto& day : days) {
        DayColumn column;
        column.label = texts::day_column_for_date(day, config);
        column.spoken = texts::day_to_read(day, day == today, config);
        column.short_labels = texts::day_column_shorter_for_date(day, config);
        column.date = day;
        column.is_today = day == today;
        column.off_day = !working_day(config.work_days, day);

        const CivilDateTime begin = CivilDateTime::at(day);
        std::optional<CivilDateTime> next;
        if (const auto following = model::time::add_days(day, 1))
            next = CivilDateTime::at(*following);

        for (const auto& occurrence : occurrences) {
            if (!touches(occurrence, begin, next))
                continue;
            const auto& event = occurrence.event();
            const QColor color = to_color(views::calendar_color(calendars, event.calendar_id));
            const std::optional<std::string> status = texts::status_word(occurrence);
            std::string title = views::shown_title(event);

            // Length decides as well as the flag: 09:00 to 08:59 the next day is 1439 minutes and
            // stays in the grid, while 09:00 to 09:00 is 1440 and goes to the all-day row of each
            // day it touches.
            if (!event.all_day &&
                model::time::minutes_between(occurrence.start, occurrence.end) < 1440) {
                grid::TimedItem item;
                item.id = views::view_key(occurrence);
                // 22:00 to 01:30 becomes 1320 to 1440 in the first column and 0 to 90 in the
                // second.
                item.start = occurrence.start < begin ? 0 : minute_of(occurrence.start);
                item.end = !next || occurrence.end < *next ? minute_of(occurrence.end) : 1440;
                std::string when =
                    times.range(minute_of(occurrence.start), minute_of(occurrence.end));
                item.detail = texts::detail_line(status, when, location_text(event),
                                                 event.recurrence.has_value());
                // Moved only now, since `detail_line` above still needed the text.
                item.when = std::move(when);
                item.title = std::move(title);
                item.color = color;
                item.faded = event.show_as == model::event::ShowAs::Tentative;
                column.timed.push_back(std::move(item));
            } else {
                column.all_day.push_back({texts::title_with_status(title, status), color});
            }
        }
        out.push_back(std::move(column));
    }
    return out;
}

} // namespace ostrel_calendar_ui::event_view
