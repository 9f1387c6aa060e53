// The calendar store object, its listeners, status and signal, and the source operations that
// lock the cache, change it and ask for a sync pass.
#include "ostrel_jmap_calendar/persist.hpp"

namespace ostrel_jmap_calendar::persist {

void ChangeListeners::add(std::function<void(std::uint8_t)> callback) {
    const std::lock_guard lock(lock_);
    callbacks_.push_back(std::move(callback));
}

// Callbacks run one after another on the calling thread with the lock held, so a slow one holds up
// add and every other notify.
void ChangeListeners::notify(std::uint8_t kind) {
    const std::lock_guard lock(lock_);
    for (const auto& callback : callbacks_)
        callback(kind);
}

// The flag is set under the lock so that a waiter between its check and its sleep cannot miss it.
// Several requests before the next wait collapse into one.
void SyncSignal::request() {
    {
        const std::lock_guard lock(lock_);
        requested_ = true;
    }
    wake_.notify_all();
}

// Returns on a request or on the timeout without saying which. A request made before the call ends
// the wait at once, and the flag is cleared either way, so work should start after this returns.
void SyncSignal::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(lock_);
    wake_.wait_for(lock, timeout, [this] { return requested_; });
    requested_ = false;
}

bool SyncSignal::pending() const {
    const std::lock_guard lock(lock_);
    return requested_;
}

CacheGuard::CacheGuard(CalendarStore& store, std::unique_lock<std::mutex> lock)
    : store_(&store), lock_(std::move(lock)) {}

// The dirty check reads the cache, so it must come before the unlock. A guard whose lock was moved
// away owns nothing and skips both.
CacheGuard::~CacheGuard() {
    if (!lock_.owns_lock())
        return;
    save_if_dirty(*store_, store_->cache_);
    lock_.unlock();
}

// The reference is protected only while the guard lives; keeping it longer would read the cache
// without the lock.
CalendarCache& CacheGuard::operator*() const {
    return store_->cache_;
}
CalendarCache* CacheGuard::operator->() const {
    return &store_->cache_;
}

// Only wakes the writer and must be called with the cache locked. With no writer set, the changes
// simply stay pending.
void save_if_dirty(CalendarStore& store, CalendarCache& cache) {
    if (!cache.changes().pending())
        return;
    if (const auto writer = store.writer())
        writer->notify();
}

CalendarStore::CalendarStore(CalendarCache cache) : cache_(std::move(cache)) {}

CalendarStore::~CalendarStore() {
    // The writer's last batch reads this store, so it ends while the store is whole.
    if (const auto w = writer())
        w->shutdown();
}

// The mutex is not recursive: a thread that still holds a guard must not call another store method
// that locks the cache, or it deadlocks.
CacheGuard CalendarStore::lock() {
    return CacheGuard(*this, std::unique_lock(cache_lock_));
}

// Setting the same status again notifies no one. The status lock is released before the listeners
// run, so a callback can call status() without blocking on it.
void CalendarStore::set_status(std::uint8_t status) {
    {
        const std::lock_guard lock(status_lock_);
        if (status_ == status)
            return;
        status_ = status;
    }
    listeners_.notify(status);
}

std::uint8_t CalendarStore::status() const {
    const std::lock_guard lock(status_lock_);
    return status_;
}

// The first writer stays for the life of the store; later calls are ignored.
void CalendarStore::set_writer(std::shared_ptr<ostrel_store::file::Writer> writer) {
    const std::lock_guard lock(writer_lock_);
    if (!writer_)
        writer_ = std::move(writer);
}

// Hands out a shared copy, so the writer stays alive for the caller after the lock is released.
std::shared_ptr<ostrel_store::file::Writer> CalendarStore::writer() const {
    const std::lock_guard lock(writer_lock_);
    return writer_;
}

// The stop flag is set before the signal, so a thread woken by it already sees the flag. The
// destructor calls the writer's shutdown again, so that call must tolerate being repeated.
void CalendarStore::shutdown() {
    stop_.store(true);
    signal_.request();
    if (const auto w = writer())
        w->shutdown();
}

void CalendarStore::set_log(std::function<void(const std::string&)> log) {
    const std::lock_guard lock(note_lock_);
    log_ = std::move(log);
}

// The callback is copied under the lock and run outside it, so a slow log does not block the notes
// and the file path, which share note_lock_.
void CalendarStore::log(const std::string& line) const {
    std::function<void(const std::string&)> log;
    {
        const std::lock_guard lock(note_lock_);
        log = log_;
    }
    if (log)
        log(line);
}

// Resetting the taken mark lets a new note be handed out even if the previous one already was.
void CalendarStore::set_dropped_note(cache::DroppedWork note) {
    const std::lock_guard lock(note_lock_);
    dropped_note_ = std::move(note);
    note_taken_ = false;
}

// Hands out each note once: the first call finds the mark false and sets it, the second finds it
// true and returns nothing. dropped_note() still returns the note afterwards.
std::optional<cache::DroppedWork> CalendarStore::take_dropped_note() {
    const std::lock_guard lock(note_lock_);
    if (!dropped_note_ || std::exchange(note_taken_, true))
        return std::nullopt;
    return dropped_note_;
}

void CalendarStore::set_file_path(std::filesystem::path path) {
    const std::lock_guard lock(note_lock_);
    file_path_ = std::move(path);
}

std::optional<std::filesystem::path> CalendarStore::file_path() const {
    const std::lock_guard lock(note_lock_);
    return file_path_;
}

std::optional<cache::DroppedWork> CalendarStore::dropped_note() const {
    const std::lock_guard lock(note_lock_);
    return dropped_note_;
}

// A change that succeeded asks for a sync pass, after the lock is released.
template <class R> R CalendarStore::changed(R result) {
    // A failed result changed nothing worth sending and passes through without a request.
    if (result)
        signal_.request();
    return result;
}

// The temporary guard lives until the return value has been built, so the result is taken under
// the lock. The other one-line readers rely on the same rule.
model::event::CalendarUser CalendarStore::identity() {
    return lock()->identity();
}

std::vector<model::calendar::Calendar> CalendarStore::calendars() {
    return lock()->visible_calendar_list();
}

std::vector<model::recurrence::Occurrence>
CalendarStore::occurrences(const model::time::Date& first, const model::time::Date& last,
                           const model::time::TimeZone& zone) {
    return lock()->occurrences(first, last, zone);
}

std::optional<model::event::Event> CalendarStore::event(std::string_view id) {
    return lock()->event(id);
}

std::expected<std::string, cache::CalendarError>
CalendarStore::create_event(model::event::Event e) {
    // The guard is a temporary that ends with this statement, so the writer has been told and the
    // cache unlocked before changed asks for a sync. Joining the two lines would signal with the
    // lock still held. The other changing methods follow the same pattern.
    auto result = lock()->create_event(std::move(e));
    return changed(std::move(result));
}

std::expected<void, cache::CalendarError> CalendarStore::update_event(model::event::Event e) {
    auto result = lock()->update_event(std::move(e));
    return changed(std::move(result));
}

std::expected<void, cache::CalendarError> CalendarStore::delete_event(std::string_view id) {
    auto result = lock()->delete_event(id);
    return changed(std::move(result));
}

std::expected<void, cache::CalendarError>
CalendarStore::move_event(std::string_view id, const model::time::CivilDateTime& start) {
    auto result = lock()->move_event(id, start);
    return changed(std::move(result));
}

std::expected<void, cache::CalendarError>
CalendarStore::update_occurrence(std::string_view id, const model::time::CivilDateTime& occurrence,
                                 const model::recurrence::OccurrencePatch& patch) {
    auto result = lock()->update_occurrence(id, occurrence, patch);
    return changed(std::move(result));
}

std::expected<void, cache::CalendarError>
CalendarStore::respond_to_invitation(std::string_view id, std::uint8_t status) {
    auto result = lock()->respond_to_invitation(id, status);
    return changed(std::move(result));
}

std::expected<void, cache::CalendarError> CalendarStore::set_calendar_visible(std::string_view id,
                                                                              bool visible) {
    auto result = lock()->set_calendar_visible(id, visible);
    return changed(std::move(result));
}

cache::AvailabilityAnswer CalendarStore::availability(const std::vector<std::string>& addresses,
                                                      const model::time::Date& start,
                                                      const model::time::Date& end,
                                                      const model::time::TimeZone& zone,
                                                      const std::optional<std::string>& exclude) {
    // The answer comes straight from the cache and may be incomplete. Whether requests are still
    // open is read under the same lock as the answer, and the sync is requested only after the
    // inner scope has released it.
    bool ask = false;
    cache::AvailabilityAnswer answer;
    {
        auto cache = lock();
        answer = cache->availability(addresses, start, end, zone, exclude);
        ask = cache->has_unanswered_requests();
    }
    if (ask)
        signal_.request();
    return answer;
}

std::vector<cache::Person> CalendarStore::search_people(std::string_view query) {
    return lock()->search_people(query);
}

std::optional<std::string> CalendarStore::event_id_for_uid(std::string_view uid) {
    return lock()->event_id_for_uid(uid);
}

std::expected<void, cache::CalendarError>
CalendarStore::acknowledge_alert(std::string_view id, const model::time::Instant& at) {
    auto result = lock()->acknowledge_alert(id, at);
    return changed(std::move(result));
}

// Unlike the other changes, this one also tells the listeners. They run after the lock is
// released, so a callback can read the store again without deadlock. If nothing was resolved,
// neither listeners nor sync are triggered.
bool CalendarStore::resolve_conflict(std::string_view id, bool keep_mine) {
    const bool resolved = lock()->resolve_conflict(id, keep_mine);
    if (resolved) {
        listeners_.notify(kind::Events);
        signal_.request();
    }
    return resolved;
}

std::vector<cache::ConflictItem> CalendarStore::conflicts() {
    return lock()->conflicts();
}

} // namespace ostrel_jmap_calendar::persist
