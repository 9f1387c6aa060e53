#pragma once

// The two facts the reading pane needs of a received iCalendar part: its scheduling method and
// the UID of its event. A shallow, single pass: lines are unfolded and property names compared;
// dates, parameters, escapes and nesting are not read. What it finds never changes an event by
// itself, and it speaks for a stored event only when its sender may (`speaks_for`).

#include "ostrel_calendar_model/event.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_calendar_model::invitation {

enum class ItipMethod : std::uint8_t { Request = 0, Cancel = 1, Reply = 2, Other = 3 };

struct ItipSummary {
    std::string uid; // never empty
    ItipMethod method = ItipMethod::Other;
    // Of a reply: the address of its first attendee, without "mailto:"; empty otherwise.
    std::string attendee;
    // The address of the event's ORGANIZER, without "mailto:"; empty without one.
    std::string organizer;

    bool operator==(const ItipSummary&) const = default;
};

// The value of `line` when its property name (parameters cut off) equals `name` ignoring ASCII
// case, trimmed of white space; none otherwise.
std::optional<std::string_view> property_value(std::string_view line, std::string_view name);

// The method outside any event and the first non-empty UID inside a VEVENT; none without one.
std::optional<ItipSummary> scan_itip(std::string_view text);

// Whether a message from `sender` may speak for `stored`, the event with its UID: a reply only
// when its attendee is the sender and a participant of the event, every other method only when
// both the sender and the ORGANIZER it names are the event's organizer (a message from the
// organizer's address naming another organizer would take the event over). Addresses compare
// with ASCII case folded.
bool speaks_for(const ItipSummary& scan, const event::Event& stored, std::string_view sender);

} // namespace ostrel_calendar_model::invitation
