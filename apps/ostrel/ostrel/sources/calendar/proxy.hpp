// The calendar module's data source. The module exists before the calendar store can be opened
// (that needs a sign-in and a server, off the main thread), so it is given this proxy, which
// answers with empty results and not-found errors until the store is attached and then hands
// every call on. Its people search adds the address book's suggestions to the store's.
//
// Main thread only. Each call takes its own reference to the store before calling it, so a
// store replaced meanwhile stays alive until that call returns, and the store may call back
// into the module.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_calendar_model/source.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::sources::calendar {

namespace model = ostrel_calendar_model;
using ostrel_calendar_ui::CalendarError;
using Person = model::event::CalendarUser;
// Ranked address-book suggestions for a query.
using Suggestions = std::function<std::vector<Person>(std::string_view query)>;

class CalendarProxy final : public ostrel_calendar_ui::CalendarSource {
public:
    explicit CalendarProxy(std::shared_ptr<const Suggestions> suggestions = nullptr)
        : suggestions_(std::move(suggestions)) {}

    // Releases the previous store; none detaches.
    void set_store(std::shared_ptr<ostrel_calendar_ui::CalendarSource> store);
    void set_suggestions(std::shared_ptr<const Suggestions> suggestions);

    model::event::CalendarUser identity() override;
    std::vector<model::calendar::Calendar> calendars() override;
    std::vector<model::recurrence::Occurrence>
    occurrences(const model::time::Date& first, const model::time::Date& last,
                const model::time::TimeZone& zone) override;
    std::optional<model::event::Event> event(std::string_view id) override;
    std::expected<std::string, CalendarError> create_event(model::event::Event event) override;
    std::expected<void, CalendarError> update_event(model::event::Event event) override;
    std::expected<void, CalendarError> delete_event(std::string_view id) override;
    std::expected<void, CalendarError> move_event(std::string_view id,
                                                  const model::time::CivilDateTime& start) override;
    std::expected<void, CalendarError>
    update_occurrence(std::string_view id, const model::time::CivilDateTime& occurrence,
                      const model::recurrence::OccurrencePatch& patch) override;
    std::expected<void, CalendarError> respond_to_invitation(std::string_view id,
                                                             std::uint8_t status) override;
    std::expected<void, CalendarError> set_calendar_visible(std::string_view id,
                                                            bool visible) override;
    ostrel_calendar_ui::Availability
    availability(const std::vector<std::string>& addresses, const model::time::Date& start,
                 const model::time::Date& end, const model::time::TimeZone& zone,
                 const std::optional<std::string>& exclude) override;
    // The store's people, then the suggestions; an address met before, in any letter case, is
    // left out.
    std::vector<Person> search_people(std::string_view query) override;
    // The store's people alone, the calendar server's directory; empty until a store is attached.
    std::vector<Person> search_directory(std::string_view query);
    std::optional<std::string> event_id_for_uid(std::string_view uid) override;
    std::expected<void, CalendarError> acknowledge_alert(std::string_view id,
                                                         const model::time::Instant& at) override;
    std::optional<model::source::DroppedWork> take_dropped_note() override;

private:
    std::shared_ptr<ostrel_calendar_ui::CalendarSource> store_;
    std::shared_ptr<const Suggestions> suggestions_;
};

} // namespace ostrel::sources::calendar
