#include "ostrel_calendar_ui/series.hpp"

#include "ostrel_calendar_ui/view_key.hpp"

#include <ostrel_calendar_model/recurrence.hpp>
#include <utility>

namespace ostrel_calendar_ui::module {

namespace time = model::time;
namespace recurrence = model::recurrence;
using Kind = CalendarError::Kind;

namespace {

std::unexpected<CalendarError> unknown_event() {
    return std::unexpected(CalendarError::of(Kind::UnknownEvent));
}

// The first occurrence of the series just split off, found where the moved one was shown.
std::optional<recurrence::Occurrence> first_of_new_series(CalendarSource& source,
                                                          const recurrence::Occurrence& moved,
                                                          const std::string& new_id,
                                                          const time::TimeZone& display_zone) {
    const time::Date shown = moved.start.date();
    const time::Date first = time::add_days(shown, -1).value_or(shown);
    const time::Date end = time::add_days(shown, 1).value_or(shown);
    for (auto& candidate : source.occurrences(first, end, display_zone)) {
        if (candidate.event().id == new_id && candidate.recurrence_id == moved.recurrence_id)
            return std::move(candidate);
    }
    return std::nullopt;
}

// Moves the occurrence's series by the drag's shifts, or only the occurrence with `only_this`;
// with `with_own_times` an occurrence with times of its own moves along too.
std::expected<void, CalendarError> move_series(CalendarSource& source,
                                               const recurrence::Occurrence& occurrence,
                                               std::int64_t start_shift, std::int64_t end_shift,
                                               const time::TimeZone& display_zone,
                                               bool with_own_times, bool only_this = false);

} // namespace

std::expected<void, CalendarError> move_occurrence(CalendarSource& source,
                                                   const recurrence::Occurrence& occurrence,
                                                   SeriesScope scope, std::int64_t start_shift,
                                                   std::int64_t end_shift,
                                                   const time::TimeZone& display_zone) {
    if (scope == SeriesScope::Following && occurrence.event().recurrence) {
        auto split = split_series(source, occurrence.event().id, occurrence.recurrence_id);
        if (!split)
            return std::unexpected(std::move(split.error()));
        if (*split) {
            const auto first = first_of_new_series(source, occurrence, **split, display_zone);
            if (!first)
                return unknown_event();
            return move_series(source, *first, start_shift, end_shift, display_zone, true);
        }
    }

    return move_series(source, occurrence, start_shift, end_shift, display_zone, false,
                       scope == SeriesScope::OnlyThis);
}

namespace {

std::expected<void, CalendarError> move_series(CalendarSource& source,
                                               const recurrence::Occurrence& occurrence,
                                               std::int64_t start_shift, std::int64_t end_shift,
                                               const time::TimeZone& display_zone,
                                               bool with_own_times, bool only_this) {
    auto event = source.event(occurrence.event().id);
    if (!event)
        return unknown_event();

    time::CivilDateTime old_start = occurrence.start;
    time::CivilDateTime old_end = occurrence.end;
    time::CivilDateTime new_start = time::add_minutes(old_start, start_shift);
    time::CivilDateTime new_end = time::add_minutes(old_end, end_shift);
    if (event->time_zone) {
        // A drag moves the wall time the user saw; the event keeps the same instants in its own
        // zone, so an hour on screen is an hour of the event whatever the offsets.
        for (time::CivilDateTime* t : {&old_start, &old_end, &new_start, &new_end})
            *t = time::convert_zone(*t, display_zone, *event->time_zone);
    }
    if (new_end < new_start)
        new_end = new_start;

    if (only_this && event->recurrence) {
        model::event::Event edited = recurrence::occurrence_event(*event, occurrence.recurrence_id);
        edited.start = new_start;
        edited.end = new_end;
        // Against the series: the override replaces any earlier one of this occurrence whole,
        // so a title or location it already changed has to travel along.
        const auto patch = recurrence::occurrence_patch(*event, edited);
        return source.update_occurrence(event->id, occurrence.recurrence_id, patch);
    }

    const model::event::Event previous = *event;
    event->start = time::add_minutes(event->start, time::minutes_between(old_start, new_start));
    event->end = time::add_minutes(event->end, time::minutes_between(old_end, new_end));
    if (with_own_times && occurrence.overridden && event->recurrence) {
        // The occurrence dragged has times of its own, which carrying the overrides along
        // keeps: it goes where it was dropped. Carried here, the store carries nothing more.
        recurrence::carry_overrides(*event, previous);
        const time::CivilDateTime id = time::add_minutes(
            occurrence.recurrence_id, time::minutes_between(previous.start, event->start));
        for (auto& o : event->overrides) {
            if (o.recurrence_id == id && !o.excluded) {
                o.start = new_start;
                o.end = new_end;
            }
        }
    }
    return source.update_event(std::move(*event));
}

} // namespace

std::expected<std::optional<std::string>, CalendarError>
split_series(CalendarSource& source, std::string_view event_id,
             const time::CivilDateTime& recurrence_id) {
    const auto event = source.event(event_id);
    if (!event)
        return unknown_event();
    auto parts = recurrence::end_series_before(*event, recurrence_id);
    if (!parts)
        return std::optional<std::string>();
    if (auto ended = source.update_event(std::move(parts->first)); !ended)
        return std::unexpected(std::move(ended.error()));
    auto created = source.create_event(std::move(parts->second));
    if (!created)
        return std::unexpected(std::move(created.error()));
    return std::optional<std::string>(std::move(*created));
}

std::expected<void, CalendarError> delete_following(CalendarSource& source,
                                                    std::string_view event_id,
                                                    const time::CivilDateTime& recurrence_id) {
    const auto event = source.event(event_id);
    if (!event)
        return unknown_event();
    auto parts = recurrence::end_series_before(*event, recurrence_id);
    if (!parts)
        return source.delete_event(event->id);
    return source.update_event(std::move(parts->first));
}

} // namespace ostrel_calendar_ui::module

namespace ostrel_calendar_ui::views {

std::optional<model::recurrence::Occurrence>
find_occurrence(const std::vector<model::recurrence::Occurrence>& occurrences,
                std::string_view key) {
    for (const auto& occurrence : occurrences) {
        if (view_key(occurrence) == key)
            return occurrence;
    }
    return std::nullopt;
}

} // namespace ostrel_calendar_ui::views
