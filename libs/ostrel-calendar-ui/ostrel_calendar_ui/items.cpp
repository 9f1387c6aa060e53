/*
 * Prepares occurrences, repeat values and calendars for display. month_items does most of the
 * work: for each occurrence it looks up the colour, settles the days covered and the two style
 * flags, and composes the title from the status and the start time. All three list functions emit
 * one element per input in the same order, so a position in the result can be traced back to its
 * source.
 */
#include "ostrel_calendar_ui/items.hpp"

#include "ostrel_calendar_ui/composed.hpp"
#include "ostrel_calendar_ui/texts.hpp"
#include "ostrel_calendar_ui/view_key.hpp"

#include <algorithm>
#include <ostrel_calendar_model/time.hpp>

namespace ostrel_calendar_ui::views {

std::uint32_t calendar_color(const std::vector<model::calendar::Calendar>& calendars,
                             std::string_view calendar_id) {
    for (const auto& calendar : calendars)
        if (calendar.id == calendar_id)
            return calendar.color;
    return kUnknownCalendarColor;
}

std::string shown_title(const model::event::Event& event) {
    // Both conditions are needed: a private event whose title is known still shows it, and a
    // public event without a title stays blank.
    if (event.privacy != model::event::Privacy::Public && event.title.empty())
        return texts::text("calendar-private-appointment");
    return event.title;
}

std::vector<MonthEntry> month_items(const std::vector<model::recurrence::Occurrence>& occurrences,
                                    const std::vector<model::calendar::Calendar>& calendars,
                                    const WeekConfig& config) {
    std::vector<MonthEntry> out;
    out.reserve(occurrences.size());
    for (const auto& occurrence : occurrences) {
        const auto& event = occurrence.event();
        MonthEntry entry;
        entry.id = view_key(occurrence);
        entry.start = occurrence.start.date();
        const model::time::Date last = model::time::last_covered_date(occurrence);
        // Raises the end to the start day should the last covered day lie before it.
        entry.end = std::max(entry.start, last);
        entry.color = calendar_color(calendars, event.calendar_id);
        // Emphasised when one of three things holds: all-day, at least 24 hours (1440 minutes), or
        // a last day other than the start day. An appointment from 22:00 to 02:00 lasts only 240
        // minutes and qualifies through the last test.
        entry.emphasized = event.all_day ||
                           model::time::minutes_between(occurrence.start, occurrence.end) >= 1440 ||
                           last != entry.start;
        entry.faded = event.show_as == model::event::ShowAs::Tentative;

        // The status joins the title first, so that a timed entry gets its start time around the
        // complete text.
        std::string title =
            texts::title_with_status(shown_title(event), texts::status_word(occurrence));
        if (event.all_day) {
            entry.title = std::move(title);
        } else {
            // Minutes after midnight, as format_time_of_day expects: 14:05 is 14 * 60 + 5 = 845.
            const int minute = occurrence.start.hour * 60 + occurrence.start.minute;
            entry.title = texts::month_timed(texts::format_time_of_day(minute, config), title);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace ostrel_calendar_ui::views

namespace ostrel_calendar_ui::event_window {

std::vector<std::string> repeat_labels(const std::vector<std::uint8_t>& values) {
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const std::uint8_t value : values) {
        switch (value) {
        case 0:
            out.push_back(texts::text("calendar-repeat-daily"));
            break;
        case 1:
            out.push_back(texts::text("calendar-repeat-weekly"));
            break;
        case 2:
            out.push_back(texts::text("calendar-repeat-monthly"));
            break;
        case 3:
            out.push_back(texts::text("calendar-repeat-yearly"));
            break;
        // Unknown values get a label too instead of being skipped; otherwise the labels would
        // shift against `values`.
        default:
            out.push_back(texts::text("calendar-repeat-none"));
            break;
        }
    }
    return out;
}

// The names come from texts::calendar_name and are not made unique, so a selection has to be
// matched by position and not by name.
std::vector<std::string>
calendar_names(const std::vector<ostrel_calendar_model::calendar::Calendar>& calendars) {
    std::vector<std::string> out;
    out.reserve(calendars.size());
    for (const auto& calendar : calendars)
        out.push_back(texts::calendar_name(calendar));
    return out;
}

} // namespace ostrel_calendar_ui::event_window
