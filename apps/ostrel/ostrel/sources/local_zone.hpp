// The system's time zone as the calendar model knows it: the zone the calendar and the task
// stores count their days in, and the one the pages show times in, so both agree.
#pragma once

#include <ostrel_calendar_model/time.hpp>

namespace ostrel::sources {

// The zone named by the system; UTC when the zone database has no entry for it.
ostrel_calendar_model::time::TimeZone local_zone();

} // namespace ostrel::sources
