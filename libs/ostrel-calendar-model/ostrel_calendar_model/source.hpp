#pragma once

// What the calendar views read and change calendar data through, and what they are told when a
// change is refused.

#include "ostrel_calendar_model/availability.hpp"
#include "ostrel_calendar_model/calendar.hpp"
#include "ostrel_calendar_model/event.hpp"
#include "ostrel_calendar_model/validate.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_calendar_model::source {

struct CalendarError {
    enum class Kind : std::uint8_t {
        UnknownEvent,
        UnknownCalendar,
        ReadOnlyCalendar,
        InvalidEvent,
        NotInvited,
        NotRecurring,
        // A reduced copy of another owner's private event: saving it would wipe what is hidden.
        DetailsWithheld,
    };
    Kind kind = Kind::UnknownEvent;
    std::vector<validate::EventProblem> problems; // InvalidEvent only

    static CalendarError of(Kind kind) { return {kind, {}}; }
    // The key of the text the calendar module shows for the kind.
    std::string_view fluent_key() const;

    bool operator==(const CalendarError&) const = default;
};

// Unsent work of another user that gave way to this user's data, so that it is never lost
// unseen: that user's address and how many changes and conflicts were set aside.
struct DroppedWork {
    std::string previous_address;
    std::size_t operations = 0;
    std::size_t conflicts = 0;

    bool operator==(const DroppedWork&) const = default;
};

} // namespace ostrel_calendar_model::source

namespace ostrel_calendar_ui {

namespace model = ostrel_calendar_model;
using model::source::CalendarError;

// Per asked address its busy periods; none: nothing is known about that person.
using Availability = std::vector<
    std::pair<std::string, std::optional<std::vector<model::availability::BusyPeriod>>>>;

// The fifteen operations of calendar data, in their fixed order.
class CalendarSource {
public:
    virtual ~CalendarSource() = default;

    virtual model::event::CalendarUser identity() = 0;
    virtual std::vector<model::calendar::Calendar> calendars() = 0;
    virtual std::vector<model::recurrence::Occurrence>
    occurrences(const model::time::Date& first, const model::time::Date& last,
                const model::time::TimeZone& zone) = 0;
    virtual std::optional<model::event::Event> event(std::string_view id) = 0;
    virtual std::expected<std::string, CalendarError> create_event(model::event::Event event) = 0;
    virtual std::expected<void, CalendarError> update_event(model::event::Event event) = 0;
    virtual std::expected<void, CalendarError> delete_event(std::string_view id) = 0;
    virtual std::expected<void, CalendarError>
    move_event(std::string_view id, const model::time::CivilDateTime& start) = 0;
    virtual std::expected<void, CalendarError>
    update_occurrence(std::string_view id, const model::time::CivilDateTime& occurrence,
                      const model::recurrence::OccurrencePatch& patch) = 0;
    virtual std::expected<void, CalendarError> respond_to_invitation(std::string_view id,
                                                                     std::uint8_t status) = 0;
    virtual std::expected<void, CalendarError> set_calendar_visible(std::string_view id,
                                                                    bool visible) = 0;
    virtual Availability availability(const std::vector<std::string>& addresses,
                                      const model::time::Date& start, const model::time::Date& end,
                                      const model::time::TimeZone& zone,
                                      const std::optional<std::string>& exclude) = 0;
    // (name, address) pairs.
    virtual std::vector<model::event::CalendarUser> search_people(std::string_view query) = 0;
    virtual std::optional<std::string> event_id_for_uid(std::string_view uid) = 0;
    virtual std::expected<void, CalendarError>
    acknowledge_alert(std::string_view id, const model::time::Instant& at) = 0;
    // The work set aside for the user's notice, handed out once; none from a source that
    // sets nothing aside.
    virtual std::optional<model::source::DroppedWork> take_dropped_note() { return std::nullopt; }
};

} // namespace ostrel_calendar_ui
