// The calendar's people search reaches the contacts through this: the ranked address suggestions
// of the people proxy, as calendar users. Until a contacts store is attached it finds nobody.
#pragma once

#include <cstddef>
#include <memory>
#include <ostrel/sources/calendar/proxy.hpp>
#include <ostrel/sources/people/people_proxy.hpp>

namespace ostrel::sources::people {

// At most `limit` people, 0: no limit. Main thread only, like the proxy it holds.
std::shared_ptr<const calendar::Suggestions>
calendar_suggestions(std::shared_ptr<contacts::ContactStore> people, std::size_t limit = 0);

} // namespace ostrel::sources::people
