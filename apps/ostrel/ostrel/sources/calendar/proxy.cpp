/*
 * Forwards the module's calendar calls to the attached store and supplies the answers while there
 * is none. Reads then give empty values, and changes give an error saying that the event or
 * calendar is unknown. Nothing is queued, so a change refused before the attach has to be made
 * again by the caller. `search_people` is the one call that does more than forward: it merges two
 * lists.
 */
#include "ostrel/sources/calendar/proxy.hpp"

#include <ostrel_core/text.hpp>
#include <set>
#include <utility>

namespace ostrel::sources::calendar {

namespace {

using Kind = CalendarError::Kind;

// The answer to changes that name an existing event: without a store `event` finds nothing, so no
// id can be known.
std::unexpected<CalendarError> unknown_event() {
    return std::unexpected(CalendarError::of(Kind::UnknownEvent));
}

// Serves both `create_event` and `set_calendar_visible`, although one returns a string and the
// other nothing: a `std::unexpected` converts to an `expected` of either value type.
std::unexpected<CalendarError> unknown_calendar() {
    return std::unexpected(CalendarError::of(Kind::UnknownCalendar));
}

} // namespace

// If the module replaces store A by B during a call into A, the slot holds B at once, while the
// running call's own reference keeps A alive until it returns.
void CalendarProxy::set_store(std::shared_ptr<ostrel_calendar_ui::CalendarSource> store) {
    // The old store goes after the slot holds the new one: its destructor may reach the module.
    auto previous = std::exchange(store_, std::move(store));
}

// None turns the suggestions off. A pointer that is given must hold a callable function, since
// `search_people` tests the pointer and not the function.
void CalendarProxy::set_suggestions(std::shared_ptr<const Suggestions> suggestions) {
    suggestions_ = std::move(suggestions);
}

model::event::CalendarUser CalendarProxy::identity() {
    if (auto store = store_)
        return store->identity();
    return {};
}

std::vector<model::calendar::Calendar> CalendarProxy::calendars() {
    if (auto store = store_)
        return store->calendars();
    return {};
}

std::vector<model::recurrence::Occurrence>
CalendarProxy::occurrences(const model::time::Date& first, const model::time::Date& last,
                           const model::time::TimeZone& zone) {
    if (auto store = store_)
        return store->occurrences(first, last, zone);
    return {};
}

std::optional<model::event::Event> CalendarProxy::event(std::string_view id) {
    if (auto store = store_)
        return store->event(id);
    return std::nullopt;
}

// Without a store `calendars` is empty, so there is no calendar the new event could go into; the
// event passed in is discarded.
std::expected<std::string, CalendarError> CalendarProxy::create_event(model::event::Event event) {
    if (auto store = store_)
        return store->create_event(std::move(event));
    return unknown_calendar();
}

std::expected<void, CalendarError> CalendarProxy::update_event(model::event::Event event) {
    if (auto store = store_)
        return store->update_event(std::move(event));
    return unknown_event();
}

std::expected<void, CalendarError> CalendarProxy::delete_event(std::string_view id) {
    if (auto store = store_)
        return store->delete_event(id);
    return unknown_event();
}

std::expected<void, CalendarError>
CalendarProxy::move_event(std::string_view id, const model::time::CivilDateTime& start) {
    if (auto store = store_)
        return store->move_event(id, start);
    return unknown_event();
}

std::expected<void, CalendarError>
CalendarProxy::update_occurrence(std::string_view id, const model::time::CivilDateTime& occurrence,
                                 const model::recurrence::OccurrencePatch& patch) {
    if (auto store = store_)
        return store->update_occurrence(id, occurrence, patch);
    return unknown_event();
}

std::expected<void, CalendarError> CalendarProxy::respond_to_invitation(std::string_view id,
                                                                        std::uint8_t status) {
    if (auto store = store_)
        return store->respond_to_invitation(id, status);
    return unknown_event();
}

std::expected<void, CalendarError> CalendarProxy::set_calendar_visible(std::string_view id,
                                                                       bool visible) {
    if (auto store = store_)
        return store->set_calendar_visible(id, visible);
    return unknown_calendar();
}

// The return type has no place for an error, so without a store the answer is a
// default-constructed `Availability`.
ostrel_calendar_ui::Availability
CalendarProxy::availability(const std::vector<std::string>& addresses,
                            const model::time::Date& start, const model::time::Date& end,
                            const model::time::TimeZone& zone,
                            const std::optional<std::string>& exclude) {
    if (auto store = store_)
        return store->availability(addresses, start, end, zone, exclude);
    return {};
}

// Asks the store's `search_people`, not the proxy's own, which calls this method and would
// otherwise recurse without end.
std::vector<Person> CalendarProxy::search_directory(std::string_view query) {
    if (auto store = store_)
        return store->search_people(query);
    return {};
}

std::vector<Person> CalendarProxy::search_people(std::string_view query) {
    std::vector<Person> people = search_directory(query);
    std::vector<Person> suggested;
    // The local copy keeps the function alive should `set_suggestions` replace it while it runs.
    if (auto suggestions = suggestions_)
        suggested = (*suggestions)(query);
    std::vector<Person> merged;
    std::set<std::string> taken;
    // The store's list goes first, so its entry wins over a suggestion with the same address. With
    // addresses A and B from the store and a and C from the suggestions, the insert of a fails
    // because A was already taken as a, and the result is A, B, C. Repeats within one list are
    // dropped in the same way, and the order inside each list is kept.
    for (auto* list : {&people, &suggested})
        for (auto& person : *list)
            if (taken.insert(ostrel_core::text::to_lower(person.address)).second)
                merged.push_back(std::move(person));
    return merged;
}

std::optional<std::string> CalendarProxy::event_id_for_uid(std::string_view uid) {
    if (auto store = store_)
        return store->event_id_for_uid(uid);
    return std::nullopt;
}

// An alert acknowledged while no store is attached is refused and not remembered for the store
// that comes later.
std::expected<void, CalendarError>
CalendarProxy::acknowledge_alert(std::string_view id, const model::time::Instant& at) {
    if (auto store = store_)
        return store->acknowledge_alert(id, at);
    return unknown_event();
}

std::optional<model::source::DroppedWork> CalendarProxy::take_dropped_note() {
    if (auto store = store_)
        return store->take_dropped_note();
    return std::nullopt;
}

} // namespace ostrel::sources::calendar
