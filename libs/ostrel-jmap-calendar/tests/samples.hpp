/*
 * Builds the small values the calendar tests compare: dates, zones, parsed JSON, a sample meeting
 * and temporary directories. The builders do not check their input, so callers pass values known
 * to be valid. PrintTo stands in the namespace of Event because GoogleTest finds it there by
 * argument-dependent lookup.
 */
#pragma once
// Small builders shared by the calendar tests.
#include "ostrel_calendar_model/event.hpp"
#include "ostrel_jmap_calendar/mapping.hpp"

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace samples {

using ostrel_jmap_calendar::mapping::Json;
namespace model = ostrel_calendar_model;

// The casts cut a value silently to its field, so month 257 would become 1.
inline model::time::CivilDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return {static_cast<std::int16_t>(y),
            static_cast<std::uint8_t>(mo),
            static_cast<std::uint8_t>(d),
            static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(mi),
            static_cast<std::uint8_t>(s),
            0};
}

inline model::time::Date day(int y, int mo, int d) {
    return {static_cast<std::int16_t>(y), static_cast<std::uint8_t>(mo),
            static_cast<std::uint8_t>(d)};
}

// The name must be one the lookup knows, since its result is used directly.
inline model::time::TimeZone zone(const char* name) {
    return *model::time::TimeZone::named(name);
}

inline const model::event::CalendarUser& user() {
    static const model::event::CalendarUser u{"Anna Berg", "anna@example.org"};
    return u;
}

inline Json json(const std::string& text) {
    return Json::parse(text);
}

// A file that can't be opened yields empty text, and the parse then throws.
inline Json fixture(const std::string& name) {
    std::ifstream in(std::string(OSTREL_TEST_DATA) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
}

// A one-hour meeting in Berlin in the calendar a1/cal-7.
inline model::event::Event meeting() {
    model::event::Event e;
    e.id = "a1/ev1";
    e.calendar_id = "a1/cal-7";
    e.title = "Planung";
    e.time_zone = zone("Europe/Berlin");
    e.start = at(2025, 3, 7, 9, 0);
    e.end = at(2025, 3, 7, 10, 0);
    e.uid = "uid-1";
    return e;
}

// Keeps the order in which the object iterates, so a test can compare member order.
inline std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.push_back(it.key());
    return out;
}

} // namespace samples

namespace ostrel_calendar_model::event {
// Failures show the event as the object it writes, with the fields that object leaves out.
inline void PrintTo(const Event& e, std::ostream* out) {
    auto object = ostrel_jmap_calendar::mapping::create_object(e, samples::user());
    object["id"] = e.id;
    object["uid"] = e.uid;
    object["x-organizer"] =
        e.organizer ? e.organizer->name + " <" + e.organizer->address + ">" : "-";
    object["x-cancelled"] = e.cancelled;
    // -1 marks an event without an acknowledged alert and keeps it apart from second 0.
    object["x-acknowledged"] = e.alert_acknowledged ? e.alert_acknowledged->seconds : -1;
    object["x-zone"] = e.time_zone ? e.time_zone->name() : "-";
    *out << object.dump();
}
} // namespace ostrel_calendar_model::event

#include <cstdlib>
#include <filesystem>

namespace samples {

// A directory of its own, removed at the end of the test.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp replaces the six X in place, so it needs a writable string.
        std::string name =
            (std::filesystem::temp_directory_path() / "ostrel-calendar-XXXXXX").string();
        path = ::mkdtemp(name.data());
    }
    ~TempDir() {
        // Passing an error code keeps remove_all from throwing out of the destructor on a file
        // system error.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace samples
