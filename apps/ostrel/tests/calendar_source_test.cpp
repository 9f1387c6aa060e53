// The calendar proxy: its answers before a store is attached, the calls it hands on after, and
// the merged people search.
#include <fmt/format.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel/sources/calendar/proxy.hpp>
#include <string>
#include <vector>

namespace {

using namespace ostrel::sources::calendar;
using Kind = CalendarError::Kind;
using ::testing::ElementsAre;

// The text overloads turn the answers of the different operations into strings, so that one table
// of cases can hold and compare them all. A default-constructed user with two empty fields comes
// out as "|".
std::string text(const model::event::CalendarUser& user) {
    return user.name + "|" + user.address;
}
// Lists are compared by length alone, which is why the recording store answers with at least one
// entry where the proxy without a store gives none.
template <class T> std::string text(const std::vector<T>& list) {
    return fmt::format("{} entries", list.size());
}
// An empty optional reads "none", so a store's answer must be some other word for the table to
// tell the two apart.
std::string text(const std::optional<std::string>& value) {
    return value.value_or("none");
}
std::string text(const std::optional<model::event::Event>& event) {
    return event ? event->title : "none";
}
// The number of the error kind keeps two failures apart. The table builds its expected strings
// with the same cast, so reordering the kinds doesn't break the comparison.
std::string kind_text(const CalendarError& error) {
    return fmt::format("error {}", static_cast<int>(error.kind));
}
// Success carries no value here, so it becomes "ok". The overload below shows the returned string
// itself instead, which is how create_event's new id gets compared.
std::string text(const std::expected<void, CalendarError>& result) {
    return result ? "ok" : kind_text(result.error());
}
std::string text(const std::expected<std::string, CalendarError>& result) {
    return result ? *result : kind_text(result.error());
}

// Records each call with its first argument and answers with what no default is.
class RecordingSource final : public ostrel_calendar_ui::CalendarSource {
public:
    // Grows by one line per call, in call order. The tests read it through their own shared
    // pointer to see what the proxy passed on and what it kept to itself.
    std::vector<std::string> calls;

    model::event::CalendarUser identity() override {
        calls.push_back("identity");
        return {"Anna Berg", "anna@example.org"};
    }
    std::vector<model::calendar::Calendar> calendars() override {
        calls.push_back("calendars");
        return {model::calendar::Calendar{}};
    }
    // Two entries rather than one, so this answer differs from that of calendars as well as from
    // the empty default. Of the arguments, the first day alone is recorded; the unnamed ones are
    // ignored.
    std::vector<model::recurrence::Occurrence> occurrences(const model::time::Date& first,
                                                           const model::time::Date&,
                                                           const model::time::TimeZone&) override {
        calls.push_back(fmt::format("occurrences {}", first.day));
        return {model::recurrence::Occurrence{}, model::recurrence::Occurrence{}};
    }
    // The title is the same for any id. That the id arrived unchanged shows in the call log, not
    // in the answer.
    std::optional<model::event::Event> event(std::string_view id) override {
        calls.push_back(fmt::format("event {}", id));
        model::event::Event e;
        e.title = "Termin";
        return e;
    }
    std::expected<std::string, CalendarError> create_event(model::event::Event event) override {
        calls.push_back("create_event " + event.title);
        return "A/E1";
    }
    std::expected<void, CalendarError> update_event(model::event::Event event) override {
        calls.push_back("update_event " + event.title);
        return {};
    }
    // Fails on purpose, with a kind that differs from the proxy's own UnknownEvent. This shows
    // that an error from the store comes through as it is and isn't replaced by the default one.
    std::expected<void, CalendarError> delete_event(std::string_view id) override {
        calls.push_back(fmt::format("delete_event {}", id));
        return std::unexpected(CalendarError::of(Kind::ReadOnlyCalendar));
    }
    std::expected<void, CalendarError> move_event(std::string_view id,
                                                  const model::time::CivilDateTime&) override {
        calls.push_back(fmt::format("move_event {}", id));
        return {};
    }
    std::expected<void, CalendarError>
    update_occurrence(std::string_view id, const model::time::CivilDateTime&,
                      const model::recurrence::OccurrencePatch&) override {
        calls.push_back(fmt::format("update_occurrence {}", id));
        return {};
    }
    std::expected<void, CalendarError> respond_to_invitation(std::string_view id,
                                                             std::uint8_t status) override {
        // An std::uint8_t is formatted by fmt as a number, not as a character, so status 2 is
        // logged as "A/E1 2".
        calls.push_back(fmt::format("respond_to_invitation {} {}", id, status));
        return {};
    }
    std::expected<void, CalendarError> set_calendar_visible(std::string_view id,
                                                            bool visible) override {
        // A bool is formatted as a word, so hiding a calendar is logged as "A/C1 false".
        calls.push_back(fmt::format("set_calendar_visible {} {}", id, visible));
        return {};
    }
    ostrel_calendar_ui::Availability availability(const std::vector<std::string>& addresses,
                                                  const model::time::Date&,
                                                  const model::time::Date&,
                                                  const model::time::TimeZone&,
                                                  const std::optional<std::string>&) override {
        // at(0) throws on an empty list, so callers of this fake must pass at least one address.
        calls.push_back(fmt::format("availability {}", addresses.at(0)));
        return {{addresses.at(0), std::nullopt}};
    }
    // Returns the whole list whatever the query is. Filtering is not imitated, so what the merge
    // test sees removed was removed by the proxy.
    std::vector<Person> search_people(std::string_view query) override {
        calls.push_back(fmt::format("search_people {}", query));
        return people;
    }
    std::optional<std::string> event_id_for_uid(std::string_view uid) override {
        calls.push_back(fmt::format("event_id_for_uid {}", uid));
        return "A/E7";
    }
    std::expected<void, CalendarError> acknowledge_alert(std::string_view id,
                                                         const model::time::Instant&) override {
        calls.push_back(fmt::format("acknowledge_alert {}", id));
        return {};
    }
    std::optional<model::source::DroppedWork> take_dropped_note() override {
        calls.push_back("take_dropped_note");
        return model::source::DroppedWork{"bert@example.org", 2, 1};
    }

    // Public so that a test can put its own people in before searching. The single default entry
    // gives the table's "1 entries".
    std::vector<Person> people = {{"Bob Brandt", "bob@example.org"}};
};

model::event::Event titled(const char* title) {
    model::event::Event e;
    e.title = title;
    return e;
}

// One row per operation. The same call runs against the proxy without a store, with one and after
// detaching, so both expected strings sit side by side; they must differ, or the row couldn't show
// which side answered.
struct Case {
    const char* operation;
    std::function<std::string(ostrel_calendar_ui::CalendarSource&)> call;
    std::string before;   // with no store attached
    std::string attached; // answered by the recording store
};

// The order of the rows matters: the test runs them from top to bottom and expects the store's log
// in that same order. take_dropped_note has no row, as it has a test of its own.
std::vector<Case> cases() {
    // The zone, the day and the time are captured by value in the lambdas below, because the
    // returned rows outlive this function. A capture by reference would dangle. Day 7 is what the
    // log later shows as "occurrences 7".
    const auto zone = model::time::TimeZone::utc();
    const model::time::Date day{2025, 3, 7};
    const model::time::CivilDateTime at{2025, 3, 7, 9};
    // Without a store, operations on an event answer UnknownEvent, while create_event and
    // set_calendar_visible answer UnknownCalendar.
    const std::string unknown_event = fmt::format("error {}", int(Kind::UnknownEvent));
    const std::string unknown_calendar = fmt::format("error {}", int(Kind::UnknownCalendar));
    return {
        {"identity", [](auto& s) { return text(s.identity()); }, "|", "Anna Berg|anna@example.org"},
        {"calendars", [](auto& s) { return text(s.calendars()); }, "0 entries", "1 entries"},
        {"occurrences", [=](auto& s) { return text(s.occurrences(day, day, zone)); }, "0 entries",
         "2 entries"},
        {"event", [](auto& s) { return text(s.event("A/E1")); }, "none", "Termin"},
        {"create_event", [](auto& s) { return text(s.create_event(titled("Neu"))); },
         unknown_calendar, "A/E1"},
        {"update_event", [](auto& s) { return text(s.update_event(titled("Anders"))); },
         unknown_event, "ok"},
        {"delete_event", [](auto& s) { return text(s.delete_event("A/E1")); }, unknown_event,
         fmt::format("error {}", int(Kind::ReadOnlyCalendar))},
        {"move_event", [=](auto& s) { return text(s.move_event("A/E1", at)); }, unknown_event,
         "ok"},
        {"update_occurrence", [=](auto& s) { return text(s.update_occurrence("A/E1", at, {})); },
         unknown_event, "ok"},
        {"respond_to_invitation", [](auto& s) { return text(s.respond_to_invitation("A/E1", 2)); },
         unknown_event, "ok"},
        {"set_calendar_visible",
         [](auto& s) { return text(s.set_calendar_visible("A/C1", false)); }, unknown_calendar,
         "ok"},
        {"availability",
         [=](auto& s) {
             return text(s.availability({"bob@example.org"}, day, day, zone, std::nullopt));
         },
         "0 entries", "1 entries"},
        {"search_people", [](auto& s) { return text(s.search_people("bo")); }, "0 entries",
         "1 entries"},
        {"event_id_for_uid", [](auto& s) { return text(s.event_id_for_uid("uid-1")); }, "none",
         "A/E7"},
        {"acknowledge_alert",
         [](auto& s) {
             return text(s.acknowledge_alert("A/E1", model::time::Instant{60, 0}));
         },
         unknown_event, "ok"},
    };
}

TEST(CalendarProxy, WithoutAStoreEachOperationGivesItsDefaultAndWithOneTheStoresAnswer) {
    const auto table = cases();
    // Stops the test if a row was added or lost. A new operation needs a row, this count, a line
    // in the expected log below and the final count changed together.
    ASSERT_EQ(table.size(), 15u);
    CalendarProxy proxy;
    for (const auto& c : table)
        EXPECT_EQ(c.call(proxy), c.before) << c.operation;

    // The test keeps its own reference, so the log can still be read after the proxy has let go of
    // the store.
    auto store = std::make_shared<RecordingSource>();
    proxy.set_store(store);
    for (const auto& c : table)
        EXPECT_EQ(c.call(proxy), c.attached) << c.operation;
    // ElementsAre demands exactly these entries in this order, so a call that is forwarded twice,
    // left out or given another first argument fails here even if its answer was right.
    EXPECT_THAT(store->calls,
                ElementsAre("identity", "calendars", "occurrences 7", "event A/E1",
                            "create_event Neu", "update_event Anders", "delete_event A/E1",
                            "move_event A/E1", "update_occurrence A/E1",
                            "respond_to_invitation A/E1 2", "set_calendar_visible A/C1 false",
                            "availability bob@example.org", "search_people bo",
                            "event_id_for_uid uid-1", "acknowledge_alert A/E1"));

    // Detached again, the defaults come back and the store hears nothing more.
    proxy.set_store(nullptr);
    for (const auto& c : table)
        EXPECT_EQ(c.call(proxy), c.before) << c.operation;
    // Still 15 after a third pass through the table: the log has one entry per row from the
    // attached pass and none from the passes before and after it.
    EXPECT_EQ(store->calls.size(), 15u);
}

// The calendar's notice of another user's set-aside changes reaches the module through the proxy.
TEST(CalendarProxy, HandsOnTheStoresNoteOfSetAsideWork) {
    CalendarProxy proxy;
    EXPECT_EQ(proxy.take_dropped_note(), std::nullopt);
    auto store = std::make_shared<RecordingSource>();
    proxy.set_store(store);
    // The note must arrive with all its fields equal, and the log below shows that a single
    // request to the proxy asked the store once.
    EXPECT_EQ(proxy.take_dropped_note(), (model::source::DroppedWork{"bert@example.org", 2, 1}));
    EXPECT_THAT(store->calls, ElementsAre("take_dropped_note"));
}

TEST(CalendarProxy, ReplacingTheStoreReleasesTheOldOne) {
    CalendarProxy proxy;
    auto first = std::make_shared<RecordingSource>();
    // A weak pointer watches the store without keeping it alive, so it expires as soon as the last
    // owner is gone.
    std::weak_ptr<RecordingSource> watched = first;
    // Moving gives up the test's own reference and leaves the proxy's. With a copy, the local
    // pointer would keep the store alive and the check below would fail.
    proxy.set_store(std::move(first));
    proxy.set_store(std::make_shared<RecordingSource>());
    EXPECT_TRUE(watched.expired());
}

// The store's people come first; an address in both lists, in any letter case, is listed once
// with the store's name.
TEST(CalendarProxy, PeopleSearchMergesStoreAndAddressBookWithoutDuplicates) {
    // Filled by the callback through a reference, so it is declared before the suggestions and the
    // proxy and is destroyed after them.
    std::vector<std::string> asked;
    // The entries cover three cases: Bob clashes with the store's Bob in ASCII letter case, Carla
    // appears twice within the address book itself, and Ärger differs from the store's entry in a
    // letter outside ASCII.
    auto suggestions = std::make_shared<const Suggestions>([&](std::string_view query) {
        asked.emplace_back(query);
        return std::vector<Person>{{"Bob aus dem Adressbuch", "BOB@Example.org"},
                                   {"Carla Cruz", "carla@example.org"},
                                   {"Carla doppelt", "Carla@example.org"},
                                   {"Ärger", "ÄRGER@example.org"}};
    });
    // The other tests construct the proxy without suggestions; there a search with no store finds
    // nobody.
    CalendarProxy proxy(suggestions);

    // Without a store the address book still answers.
    EXPECT_THAT(proxy.search_people("b"),
                ElementsAre(Person{"Bob aus dem Adressbuch", "BOB@Example.org"},
                            Person{"Carla Cruz", "carla@example.org"},
                            Person{"Ärger", "ÄRGER@example.org"}));

    auto store = std::make_shared<RecordingSource>();
    // Both entries share an address with the address book apart from letter case, but have other
    // names, so the result shows whose name was kept.
    store->people = {{"Bob Brandt", "bob@example.org"}, {"ärger", "ärger@example.org"}};
    proxy.set_store(store);
    // Of the four suggestions one is left: Bob and Ärger are dropped in favour of the store's
    // entries, "Carla doppelt" in favour of the earlier Carla. Folding ASCII letters alone would
    // list Ärger twice.
    EXPECT_THAT(proxy.search_people("b"), ElementsAre(Person{"Bob Brandt", "bob@example.org"},
                                                      Person{"ärger", "ärger@example.org"},
                                                      Person{"Carla Cruz", "carla@example.org"}));
    // The address book is asked once per search with the unchanged query, also when a store is
    // attached.
    EXPECT_THAT(asked, ElementsAre("b", "b"));
}

} // namespace
