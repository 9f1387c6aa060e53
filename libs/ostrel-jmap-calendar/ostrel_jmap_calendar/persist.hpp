#pragma once

// The calendar store: the cache under its one lock, shared by the user interface, the sync
// thread and the writer of "kalender.sqlite"; its change listeners, sync status and sync signal;
// the rows of the file and how they are read back; loading the file at start and the batches
// the writer asks for.

#include "ostrel_jmap_calendar/cache.hpp"
#include "ostrel_store/file.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ostrel_jmap_calendar::persist {

namespace model = ostrel_calendar_model;
using cache::CalendarCache;
using cache::Json;

// Which events are written to the file: those ending at most `months_back` months before today
// and starting at most `months_ahead` months after it. Both at most 239,976.
struct OfflineWindow {
    std::optional<std::uint32_t> months_back;
    std::optional<std::uint32_t> months_ahead;

    bool windowed() const { return months_back || months_ahead; }
    bool operator==(const OfflineWindow&) const = default;
};

// Change kinds sent to the listeners.
namespace kind {
inline constexpr std::uint8_t Connected = 1;
inline constexpr std::uint8_t Offline = 2;
inline constexpr std::uint8_t NeedsSignIn = 3;
inline constexpr std::uint8_t Calendars = 4;
inline constexpr std::uint8_t Events = 5;
inline constexpr std::uint8_t People = 6;
inline constexpr std::uint8_t Refused = 7;
inline constexpr std::uint8_t Conflicts = 8;
} // namespace kind

class ChangeListeners {
public:
    void add(std::function<void(std::uint8_t)> callback);
    // Calls every callback in the order added, on the calling thread, with the list locked.
    void notify(std::uint8_t kind);

private:
    std::mutex lock_;
    std::vector<std::function<void(std::uint8_t)>> callbacks_;
};

class SyncSignal {
public:
    void request();
    // Returns when a request is pending or the time-out has passed; clears the request.
    void wait(std::chrono::milliseconds timeout);
    bool pending() const;

private:
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool requested_ = false;
};

class CalendarStore;

// The locked cache. Releasing it wakes the store's writer when anything was marked.
class CacheGuard {
public:
    CacheGuard(CalendarStore& store, std::unique_lock<std::mutex> lock);
    CacheGuard(CacheGuard&&) = default;
    ~CacheGuard();
    CalendarCache& operator*() const;
    CalendarCache* operator->() const;

private:
    CalendarStore* store_;
    std::unique_lock<std::mutex> lock_;
};

// Wakes the writer when the cache has marked changes; for callers that hold the guard longer.
void save_if_dirty(CalendarStore& store, CalendarCache& cache);

class CalendarStore final : public ostrel_calendar_ui::CalendarSource {
public:
    explicit CalendarStore(CalendarCache cache);
    ~CalendarStore();

    CacheGuard lock();
    ChangeListeners& listeners() { return listeners_; }
    SyncSignal& signal() { return signal_; }

    void set_status(std::uint8_t status);
    std::uint8_t status() const;

    // Filled once, when the file was opened.
    void set_writer(std::shared_ptr<ostrel_store::file::Writer> writer);
    std::shared_ptr<ostrel_store::file::Writer> writer() const;

    void shutdown();
    bool is_stopped() const { return stop_.load(); }

    // Lines for the program's log; none until the application sets it.
    void set_log(std::function<void(const std::string&)> log);
    void log(const std::string& line) const;

    // The file the writer writes, once it is known.
    void set_file_path(std::filesystem::path path);
    std::optional<std::filesystem::path> file_path() const;

    // Unsent work of another user that was set aside with its file, for the application's notice.
    void set_dropped_note(cache::DroppedWork note);
    std::optional<cache::DroppedWork> dropped_note() const;
    // The note once after each `set_dropped_note`, for the calendar's notice.
    std::optional<cache::DroppedWork> take_dropped_note() override;

    // ---- the calendar source's operations ----
    model::event::CalendarUser identity() override;
    std::vector<model::calendar::Calendar> calendars() override;
    std::vector<model::recurrence::Occurrence>
    occurrences(const model::time::Date& first, const model::time::Date& last,
                const model::time::TimeZone& zone) override;
    std::optional<model::event::Event> event(std::string_view id) override;
    std::expected<std::string, cache::CalendarError>
    create_event(model::event::Event event) override;
    std::expected<void, cache::CalendarError> update_event(model::event::Event event) override;
    std::expected<void, cache::CalendarError> delete_event(std::string_view id) override;
    std::expected<void, cache::CalendarError>
    move_event(std::string_view id, const model::time::CivilDateTime& start) override;
    std::expected<void, cache::CalendarError>
    update_occurrence(std::string_view id, const model::time::CivilDateTime& occurrence,
                      const model::recurrence::OccurrencePatch& patch) override;
    std::expected<void, cache::CalendarError> respond_to_invitation(std::string_view id,
                                                                    std::uint8_t status) override;
    std::expected<void, cache::CalendarError> set_calendar_visible(std::string_view id,
                                                                   bool visible) override;
    cache::AvailabilityAnswer availability(const std::vector<std::string>& addresses,
                                           const model::time::Date& start,
                                           const model::time::Date& end,
                                           const model::time::TimeZone& zone,
                                           const std::optional<std::string>& exclude) override;
    std::vector<cache::Person> search_people(std::string_view query) override;
    std::optional<std::string> event_id_for_uid(std::string_view uid) override;
    std::expected<void, cache::CalendarError>
    acknowledge_alert(std::string_view id, const model::time::Instant& at) override;

    bool resolve_conflict(std::string_view id, bool keep_mine);
    std::vector<cache::ConflictItem> conflicts();

private:
    friend class CacheGuard;
    friend void save_if_dirty(CalendarStore&, CalendarCache&);
    template <class R> R changed(R result);

    ChangeListeners listeners_;
    std::mutex cache_lock_;
    CalendarCache cache_;
    mutable std::mutex writer_lock_;
    std::shared_ptr<ostrel_store::file::Writer> writer_;
    mutable std::mutex status_lock_;
    std::uint8_t status_ = 0;
    SyncSignal signal_;
    std::atomic<bool> stop_{false};
    mutable std::mutex note_lock_;
    std::function<void(const std::string&)> log_;
    std::optional<cache::DroppedWork> dropped_note_;
    bool note_taken_ = false;
    std::optional<std::filesystem::path> file_path_;
};

// ---- rows of the file ------------------------------------------------------------------------

struct SmallDocument {
    model::event::CalendarUser user;
    std::vector<cache::CalendarAccount> accounts;
    std::map<std::string, std::vector<Json>> calendars;
    std::map<std::string, std::string> states;
    std::uint64_t next_local = 0;
    std::unordered_map<std::string, std::string> aliases;
    std::vector<cache::DirectoryEntry> directory;
    bool trimmed = false;
    std::map<std::string, model::time::Instant> acknowledged;
};

std::string small_document(const CalendarCache& cache, bool windowed);
std::string conflicts_document(const CalendarCache& cache);
std::optional<std::string> event_document(const CalendarCache& cache, std::string_view key,
                                          const OfflineWindow& window,
                                          const model::time::Date& today);
std::optional<std::string> nonevent_document(const CalendarCache& cache, std::string_view key);
Json operation_to_json(const QueuedOperation& operation);
std::optional<QueuedOperation> operation_from_json(const Json& row, const CalendarCache& cache);
Json person_to_json(std::string_view name, std::string_view address);
std::optional<cache::DirectoryEntry> person_from_json(const Json& entry);
std::optional<cache::CalendarAccount> principal_from_json(const Json& entry);
std::optional<std::pair<std::string, std::string>> keyed_string_from_json(std::string_view name,
                                                                          const Json& value);
std::optional<std::pair<std::string, cache::Conflict>> conflict_from_json(const Json& element);
// None when the text is not JSON; every member falls back to its default.
std::optional<SmallDocument> read_small_document(std::string_view text);
std::map<std::string, cache::Conflict> read_conflicts_document(std::string_view text);

// ---- loading and saving ----------------------------------------------------------------------

using Today = std::function<model::time::Date(const model::time::TimeZone&)>;
model::time::Date today_in_zone(const model::time::TimeZone& zone);

struct BatchSource {
    enum class Mode { Changes, FullSnapshot };
    OfflineWindow window;
    // Not an owner: the store owns the writer that owns this source, and ends the writer
    // (with its last batch) before it goes.
    CalendarStore* store = nullptr;
    Mode mode = Mode::Changes;
    Today today = today_in_zone;
};

ostrel_store::file::WriteBatch next_batch(const BatchSource& source);
ostrel_store::file::WriteBatch full_batch(CalendarCache& cache, const OfflineWindow& window,
                                          const model::time::Date& today);

struct StartOptions {
    OfflineWindow window;
    // The address whose calendar may be restored: the session's user, else the saved
    // sign-in's. Without one nothing is restored or written.
    std::string expected_address;
    Today today = today_in_zone;
    ostrel_store::file::StoreOptions store;
    ostrel_store::file::WriterOptions writer;
    // The failure an earlier try logged, kept up to date: met again, it is not logged again.
    std::string* logged_failure = nullptr;
};

// Restores the cache from the file when it belongs to the expected user and starts the writer;
// true when something was restored.
bool start(const std::shared_ptr<CalendarStore>& store,
           const std::optional<std::filesystem::path>& path, StartOptions options);

// Writes every row of `batch` into a file of its own beside `path`
// ("<path>.vorheriger-benutzer", numbered when taken), where another user's unsent work stays.
bool keep_copy(const std::filesystem::path& path, const ostrel_store::file::WriteBatch& batch);

// The ASCII-only case fold the user check compares addresses with.
bool same_user_address(std::string_view a, std::string_view b);

} // namespace ostrel_jmap_calendar::persist
