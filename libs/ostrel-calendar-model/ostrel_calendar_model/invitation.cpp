/*
 * Reads the scheduling method, UID, first attendee and organizer from raw iCalendar text and
 * decides whether a sender may speak for a stored event. The text is first unfolded into whole
 * lines, which are then walked once with a flag telling whether the walk is inside an event.
 * Values come out of single lines as views, so a line has to outlive the value taken from it; the
 * summary itself owns its strings. The final check combines that summary with the stored event and
 * keeps no state of its own.
 */
#include "ostrel_calendar_model/invitation.hpp"

#include <ostrel_core/text.hpp>
#include <vector>

namespace ostrel_calendar_model::invitation {

namespace {

// Works on ASCII bytes alone, whatever the locale, so the bytes of UTF-8 characters pass through
// unchanged.
char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

// The unfolded lines: cut at line feeds, one trailing carriage return dropped, a piece starting
// with a space or tab appended to the line before it.
std::vector<std::string> unfold(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (true) {
        const std::size_t lf = text.find('\n', pos);
        std::string_view piece =
            text.substr(pos, lf == std::string_view::npos ? text.npos : lf - pos);
        if (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        // The fold character goes and the rest is joined without a gap: "UID:ab" followed by " cd"
        // gives "UID:abcd". With no line before it, such a piece stays a line of its own, its
        // blank kept.
        if (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t') && !lines.empty())
            lines.back().append(piece.substr(1));
        else
            lines.emplace_back(piece);
        if (lf == std::string_view::npos)
            break;
        pos = lf + 1;
    }
    return lines;
}

ItipMethod method_of(std::string_view value) {
    std::string upper(value);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    if (upper == "REQUEST")
        return ItipMethod::Request;
    if (upper == "CANCEL")
        return ItipMethod::Cancel;
    if (upper == "REPLY")
        return ItipMethod::Reply;
    return ItipMethod::Other;
}

// The address of a calendar user value: "mailto:" (any case) cut off.
std::string_view address_of(std::string_view value) {
    // The length is tested first, so a shorter value is kept whole; a bare "mailto:" gives an
    // empty address.
    if (value.size() >= 7 && equal_ascii_case(value.substr(0, 7), "mailto:"))
        value.remove_prefix(7);
    return ostrel_core::text::trim(value);
}

} // namespace

std::optional<std::string_view> property_value(std::string_view line, std::string_view name) {
    // The first colon ends the name and its parameters, so later colons stay in the value:
    // "ATTENDEE;ROLE=CHAIR:mailto:x" gives "mailto:x".
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view property = line.substr(0, colon);
    if (const std::size_t semi = property.find(';'); semi != std::string_view::npos)
        property = property.substr(0, semi);
    if (!equal_ascii_case(property, name))
        return std::nullopt;
    return ostrel_core::text::trim(line.substr(colon + 1));
}

std::optional<ItipSummary> scan_itip(std::string_view text) {
    ItipMethod method = ItipMethod::Other;
    std::optional<std::string> uid;
    std::optional<std::string> attendee;
    std::optional<std::string> organizer;
    bool in_event = false;
    for (const std::string& line : unfold(text)) {
        if (equal_ascii_case(line, "BEGIN:VEVENT")) {
            in_event = true;
            continue;
        }
        if (equal_ascii_case(line, "END:VEVENT")) {
            // The first event with a UID ends the scan. One without a UID is dropped together with
            // its attendee and organizer, which would otherwise be credited to the next event.
            if (uid)
                break;
            attendee.reset();
            organizer.reset();
            in_event = false;
            continue;
        }
        if (!in_event) {
            if (const auto value = property_value(line, "METHOD"))
                method = method_of(*value);
            continue;
        }
        if (!uid) {
            if (const auto value = property_value(line, "UID"); value && !value->empty())
                uid = std::string(*value);
        }
        if (!attendee) {
            if (const auto value = property_value(line, "ATTENDEE"))
                attendee = std::string(address_of(*value));
        }
        if (!organizer) {
            if (const auto value = property_value(line, "ORGANIZER"))
                organizer = std::string(address_of(*value));
        }
    }
    // A UID read before the text breaks off still counts, even if END:VEVENT never came.
    if (!uid)
        return std::nullopt;
    std::string replying = method == ItipMethod::Reply && attendee ? std::move(*attendee) : "";
    return ItipSummary{std::move(*uid), method, std::move(replying),
                       organizer ? std::move(*organizer) : std::string()};
}

bool speaks_for(const ItipSummary& scan, const event::Event& stored, std::string_view sender) {
    // Refused before any comparison, so an empty sender cannot match an empty attendee.
    if (sender.empty())
        return false;
    if (scan.method == ItipMethod::Reply)
        return event::same_address(scan.attendee, sender) &&
               stored.participation_of(sender).has_value();
    // An organizer missing on either side means no, so a request cannot claim a stored event that
    // has none.
    return stored.organizer && stored.organizer->has_address(sender) && !scan.organizer.empty() &&
           stored.organizer->has_address(scan.organizer);
}

} // namespace ostrel_calendar_model::invitation
