/*
 * Computes the data of the availability grid for one day, without touching a widget. People and
 * busy answers are walked in step, and each pair gives a row whose status is judged over the
 * proposed time while its blocks cover the whole shown day. Counts of free and unknown people
 * gathered on the way feed the summary line. Blocks and proposal are cut by the same
 * `clip_to_day`, so they share one scale of minutes from 0 to 1440.
 */
#include "ostrel_calendar_ui/event_availability.hpp"

#include "ostrel_calendar_ui/composed.hpp"
#include "ostrel_calendar_ui/texts.hpp"

#include <algorithm>
#include <ostrel_calendar_model/availability.hpp>

namespace ostrel_calendar_ui::event_availability {
namespace {

using model::availability::AttendeeAvailability;
using model::availability::BusyStatus;
using model::time::CivilDateTime;
namespace grid = scheduler::views::availability_grid;

// Busy people have no counter: they are what remains of the number of rows after `free` and
// `unknown`.
struct Rows {
    std::vector<AvailabilityRow> rows;
    std::uint64_t free = 0;
    std::uint64_t unknown = 0;
};

std::string person_label(const event_window::AvailabilityPerson& person) {
    // The address stands in for an empty name. A required person gets this label bare, while the
    // other roles wrap it in a translated text.
    const std::string& label = person.name.empty() ? person.address : person.name;
    switch (person.role) {
    case event_window::PersonRole::Myself:
        return texts::text_with_args("calendar-availability-myself", {{"name", label}});
    case event_window::PersonRole::Optional:
        return texts::text_with_args("calendar-availability-optional", {{"name", label}});
    case event_window::PersonRole::Required:
        break;
    }
    return label;
}

// Expects a span already cut to the shown day; of the period itself only the status is read.
grid::AvailabilityBlock block_of(const model::availability::BusyPeriod& period,
                                 const MinuteSpan& span) {
    grid::AvailabilityBlock block;
    block.start = span.first;
    block.end = span.second;
    switch (period.status) {
    case BusyStatus::Tentative:
        block.label = texts::text("calendar-availability-block-tentative");
        block.style = grid::BlockStyle::Light;
        break;
    case BusyStatus::Busy:
        block.label = texts::text("calendar-availability-block-busy");
        block.style = grid::BlockStyle::Solid;
        break;
    // Any status other than tentative and busy is shown as away.
    default:
        block.label = texts::text("calendar-availability-block-away");
        block.style = grid::BlockStyle::Outline;
        break;
    }
    return block;
}

Rows make_rows(const model::time::Date& day,
               const std::vector<event_window::AvailabilityPerson>& people,
               const Availability& free_busy, const CivilDateTime& span_start,
               const CivilDateTime& span_end) {
    Rows out;
    // The bound keeps both lists in range when their lengths differ. A person left without a
    // partner gets no row and is missing from the summary's counts too.
    const std::size_t count = std::min(people.size(), free_busy.size());
    out.rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& busy = free_busy[i].second;
        // Asks about the proposed time, not the day: someone busy from 09:00 to 10:00 can be free
        // for a proposal at 14:00 and still gets the morning block.
        const AttendeeAvailability status =
            model::availability::attendee_availability(busy, span_start, span_end);
        AvailabilityRow row;
        row.name = person_label(people[i]);
        switch (status) {
        case AttendeeAvailability::Free:
            row.subtitle = texts::text("calendar-availability-status-free");
            ++out.free;
            break;
        case AttendeeAvailability::Busy:
            row.subtitle = texts::text("calendar-availability-status-busy");
            row.strong_subtitle = true;
            break;
        case AttendeeAvailability::Unknown:
            row.subtitle = texts::text("calendar-availability-status-unknown");
            row.note = texts::text("calendar-availability-no-information");
            ++out.unknown;
            break;
        }
        // Without an answer there are no periods to draw. With one, periods that miss the day are
        // left out by `clip_to_day`.
        if (busy)
            for (const auto& period : *busy)
                if (const auto span = clip_to_day(day, period.start, period.end))
                    row.blocks.push_back(block_of(period, *span));
        out.rows.push_back(std::move(row));
    }
    return out;
}

} // namespace

std::optional<MinuteSpan> clip_to_day(const model::time::Date& day, const CivilDateTime& start,
                                      const CivilDateTime& end) {
    const CivilDateTime begin = CivilDateTime::at(day);
    // The last day of the supported range has no following midnight; nothing lies after it.
    std::optional<CivilDateTime> next;
    if (const auto following = model::time::add_days(day, 1))
        next = CivilDateTime::at(*following);
    // Touching the day's edge is not enough: a start at the next midnight belongs to the following
    // day, and an end at this midnight to the day before.
    if ((next && start >= *next) || end <= begin)
        return std::nullopt;
    // 22:00 to 02:00 gives {1320, 1440} on the first day and {0, 120} on the second.
    const std::int32_t first = start < begin ? 0 : start.hour * 60 + start.minute;
    const std::int32_t last = next && end >= *next ? 1440 : end.hour * 60 + end.minute;
    // Catches empty and reversed intervals inside the day, which pass the test above: 10:00 to
    // 10:00 gives 600 and 600, so none.
    if (first >= last)
        return std::nullopt;
    return MinuteSpan{first, last};
}

AvailabilityView availability_view(const model::time::Date& day,
                                   const std::vector<event_window::AvailabilityPerson>& people,
                                   const Availability& free_busy, const CivilDateTime& span_start,
                                   const CivilDateTime& span_end) {
    Rows rows = make_rows(day, people, free_busy, span_start, span_end);
    AvailabilityView view;
    // Has to come before the rows are moved out on the next line, because it reads their number.
    view.summary = texts::availability_summary(rows.free, rows.rows.size(), rows.unknown);
    view.rows = std::move(rows.rows);
    view.proposal = clip_to_day(day, span_start, span_end);
    return view;
}

} // namespace ostrel_calendar_ui::event_availability
