#include "ostrel/sources/calendar/calendar_reset.hpp"

#include <memory>
#include <string>
#include <utility>

namespace ostrel::sources::calendar {

void reset_calendar_source(CalendarSource& source,
                           const ui_kit::Weak<link_status::LinkStatus>& link,
                           const std::optional<std::filesystem::path>& cache_dir,
                           std::function<void(LeftFiles)> done) {
    if (auto status = link.upgrade())
        status->update([](link_status::LinkStatus& s, link_status::LinkStatus::Context&) {
            s.remove_retry_action(shell::ModuleKind::Calendar);
        });
    source.proxy->set_store(nullptr);
    std::function<void()> stop;
    if (auto running = std::exchange(source.running, std::nullopt)) {
        // Emptied in place, so the wait for the thread is over before any file goes, however
        // often the job copies this function.
        auto box = std::make_shared<CalendarHandle>(std::move(*running));
        stop = [box] { *box = {}; };
    }
    clear_store_files(std::move(stop), cache_dir, std::string(kCacheFileName), std::move(done));
}

} // namespace ostrel::sources::calendar
