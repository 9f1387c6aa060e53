// Clearing the calendar module's offline storage: the link status no longer reaches the store,
// the module sees the proxy's defaults, the store is stopped and its files deleted.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/sources/calendar/calendar_load.hpp>
#include <ostrel/sources/clear.hpp>
#include <ui_kit/entity.hpp>

namespace ostrel::sources::calendar {

// Main thread. `done` gets the files that could not be deleted once the store has stopped and
// the rest are gone; the caller then refreshes the module and loads again.
void reset_calendar_source(CalendarSource& source,
                           const ui_kit::Weak<link_status::LinkStatus>& link,
                           const std::optional<std::filesystem::path>& cache_dir,
                           std::function<void(LeftFiles)> done);

} // namespace ostrel::sources::calendar
