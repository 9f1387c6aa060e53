// How the tests print iCalendar values in failure messages.
#pragma once

#include "ostrel_caldav_tasks/ical.hpp"

#include <ostream>

namespace ostrel_caldav_tasks::ical {

inline void PrintTo(const Property& p, std::ostream* os) {
    *os << p.name << (p.params.empty() ? "" : ";") << p.params << ":" << p.value;
}

inline void PrintTo(const Component& c, std::ostream* os) {
    *os << write(c);
}

} // namespace ostrel_caldav_tasks::ical
