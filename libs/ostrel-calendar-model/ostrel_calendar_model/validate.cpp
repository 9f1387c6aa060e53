#include "ostrel_calendar_model/validate.hpp"

#include <ostrel_core/text.hpp>
#include <unicode/uchar.h>

namespace ostrel_calendar_model::validate {

namespace {

namespace text = ostrel_core::text;

bool allowed_in_local_part(char32_t c) {
    if (text::is_white_space(c) || c <= 0x1f || (c >= 0x7f && c <= 0x9f))
        return false;
    return std::u32string_view(U"<>(),;:\"[]\\@").find(c) == std::u32string_view::npos;
}

bool allowed_in_domain(char32_t c) {
    if (c == '-' || c == '.')
        return true;
    const auto cp = static_cast<UChar32>(c);
    return u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool all_chars(std::string_view s, bool (*allowed)(char32_t)) {
    for (std::size_t i = 0; i < s.size();) {
        if (!allowed(text::next_char(s, i)))
            return false;
    }
    return true;
}

} // namespace

bool is_plausible_address(std::string_view address) {
    const std::size_t at = address.find('@');
    if (at == std::string_view::npos)
        return false;
    const std::string_view local = address.substr(0, at);
    const std::string_view domain = address.substr(at + 1);
    if (local.empty() || local.front() == '.' || local.back() == '.' ||
        local.find("..") != std::string_view::npos)
        return false;
    if (domain.empty() || domain.front() == '.' || address.back() == '.' ||
        domain.find("..") != std::string_view::npos)
        return false;
    if (domain.front() == '-' || address.back() == '-')
        return false;
    return all_chars(local, allowed_in_local_part) && all_chars(domain, allowed_in_domain);
}

std::expected<void, std::vector<EventProblem>> validate_event(const event::Event& event) {
    std::vector<EventProblem> problems;
    if (text::trim(event.title).empty())
        problems.push_back(EventProblem::TitleMissing);
    if (event.end < event.start || (event.all_day && event.end == event.start))
        problems.push_back(EventProblem::EndBeforeStart);
    if (!event.all_day && !event.time_zone)
        problems.push_back(EventProblem::TimeZoneMissing);
    for (const event::Participant& p : event.participants) {
        if (!is_plausible_address(p.address)) {
            problems.push_back(EventProblem::AttendeeAddressInvalid);
            break;
        }
    }
    if (event.recurrence) {
        const recurrence::RecurrenceRule& rule = *event.recurrence;
        if (rule.interval == 0)
            problems.push_back(EventProblem::RecurrenceWithoutOccurrence);
        else if (rule.end.kind == recurrence::RecurrenceEnd::Kind::Until &&
                 rule.end.until.date() < event.start.date())
            problems.push_back(EventProblem::RecurrenceEndsBeforeStart);
        else if (rule.end.kind == recurrence::RecurrenceEnd::Kind::Count && rule.end.count == 0)
            problems.push_back(EventProblem::RecurrenceWithoutOccurrence);
    }
    if (!problems.empty())
        return std::unexpected(std::move(problems));
    return {};
}

} // namespace ostrel_calendar_model::validate

namespace ostrel_calendar_model::event {

EventDraft EventDraft::from_event(const Event& event) {
    EventDraft d;
    d.time_zone = event.time_zone;
    d.calendar_id = event.calendar_id;
    d.title = event.title;
    d.location = event.location;
    d.description = event.description;
    d.description_html = event.description_html;
    d.keywords = event.keywords;
    d.participants = event.participants;
    d.overrides = event.overrides;
    d.uid = event.uid;
    d.organizer = event.organizer;
    d.meeting_link = event.meeting_link;
    d.alert_minutes = event.alert_minutes;
    d.recurrence = event.recurrence;
    d.start = event.start;
    d.end = event.end;
    d.all_day = event.all_day;
    d.privacy = event.privacy;
    d.show_as = event.show_as;
    if (event.all_day) {
        time::Date last = time::add_days(event.end.date(), -1).value_or(event.end.date());
        last = std::max(last, event.start.date());
        d.end = time::CivilDateTime::at(last);
    }
    return d;
}

std::expected<Event, std::vector<validate::EventProblem>> EventDraft::build(EventDraft draft) {
    Event e;
    if (draft.all_day) {
        e.start = time::CivilDateTime::at(draft.start.date());
        e.end =
            time::CivilDateTime::at(time::add_days(draft.end.date(), 1).value_or(draft.end.date()));
    } else {
        e.time_zone = std::move(draft.time_zone);
        e.start = draft.start;
        e.end = draft.end;
    }
    e.all_day = draft.all_day;
    e.title = std::string(ostrel_core::text::trim(draft.title));
    e.location = std::string(ostrel_core::text::trim(draft.location));
    e.calendar_id = std::move(draft.calendar_id);
    e.description = std::move(draft.description);
    e.description_html = std::move(draft.description_html);
    e.keywords = std::move(draft.keywords);
    e.participants = std::move(draft.participants);
    if (draft.recurrence)
        e.overrides = std::move(draft.overrides);
    e.recurrence = std::move(draft.recurrence);
    e.uid = std::move(draft.uid);
    e.organizer = std::move(draft.organizer);
    e.meeting_link = std::move(draft.meeting_link);
    e.alert_minutes = draft.alert_minutes;
    e.privacy = draft.privacy;
    e.show_as = draft.show_as;
    if (auto checked = validate::validate_event(e); !checked)
        return std::unexpected(std::move(checked.error()));
    return e;
}

} // namespace ostrel_calendar_model::event
