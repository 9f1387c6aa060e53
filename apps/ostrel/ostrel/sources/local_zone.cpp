#include "ostrel/sources/local_zone.hpp"

#include <date/tz.h>
#include <exception>

namespace ostrel::sources {

ostrel_calendar_model::time::TimeZone local_zone() {
    using ostrel_calendar_model::time::TimeZone;
    try {
        if (const auto* zone = date::current_zone())
            if (auto named = TimeZone::named(zone->name()))
                return *named;
    } catch (const std::exception&) {
        // No zone database entry for the system's zone: the days are counted in UTC.
    }
    return TimeZone::utc();
}

} // namespace ostrel::sources
