/*
 * Takes the contacts store out of use and has its cache file cleared, in that order: the proxy
 * lets go first, then the sync is told to stop, and `clear_store_files` gets the job that waits
 * for the thread's end.
 */
#include "ostrel/sources/people/people_reset.hpp"

#include <string>
#include <utility>

namespace ostrel::sources::people {

void reset_people_source(PeopleSource& source, const ui_kit::Weak<link_status::LinkStatus>& link,
                         const std::optional<std::filesystem::path>& cache_dir,
                         std::function<void(LeftFiles)> done) {
    if (auto status = link.upgrade())
        status->update([](link_status::LinkStatus& s, link_status::LinkStatus::Context&) {
            s.remove_retry_action(shell::ModuleKind::People);
        });
    source.proxy->set_store(nullptr);
    std::function<void()> stop;
    // With no store running `stop` stays empty, and `clear_store_files` is called all the same.
    if (auto running = std::exchange(source.running, nullptr)) {
        // Raised here, so the thread sends nothing more while the job below waits for it.
        running->shared()->stop.exchange(true);
        running->shared()->signal.request();
        stop = [running = std::move(running)] { shut_down_contacts(running); };
    }
    clear_store_files(std::move(stop), cache_dir, std::string(kContactStoreFile), std::move(done));
}

} // namespace ostrel::sources::people
