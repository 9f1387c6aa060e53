#include <fmt/format.h>
#include <ostrel_core/thread_name.hpp>
#include <ostrel_jmap/client/handle.hpp>
#include <ostrel_jmap/client/offline_window.hpp>
#include <ostrel_jmap/persist/sqlite.hpp>
#include <ostrel_jmap/persist/thread.hpp>

namespace ostrel_jmap::persist {

namespace {

using namespace std::chrono_literals;

// Changes arriving this soon after a write request join the same write.
constexpr auto kGather = 20ms;
// A write that failed without damage to the file is tried again after this pause.
constexpr auto kRetryDelay = 2s;

bool nothing_to_write(const WriteBatch& b) {
    return !b.wipe && !b.clear && !b.structure && b.message_changes.empty() &&
           b.outgoing_changes.empty() && b.delivery_changes.empty() &&
           b.server_id_changes.empty() && b.outbox_removed.empty() && b.outbox_added.empty() &&
           b.body_writes.empty() && b.touched.empty() && b.attachment_writes.empty();
}

std::optional<std::int64_t> cutoff_seconds(std::optional<std::uint32_t> months) {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto now = client::Instant{std::chrono::floor<std::chrono::seconds>(since).count(), 0};
    if (auto start = client::offline_window_start(months, now)) {
        return start->seconds;
    }
    return std::nullopt;
}

} // namespace

Persistence::Persistence(std::shared_ptr<client::Handle> handle, std::shared_ptr<Backend> backend,
                         LogSink log)
    : handle_(handle), backend_(std::move(backend)), log_(std::move(log)) {
    enabled_ = backend_ != nullptr;
}

Persistence::~Persistence() {
    stop();
}

std::shared_ptr<Backend> Persistence::open_cache(const std::filesystem::path& path,
                                                 std::uint64_t body_budget,
                                                 std::uint64_t attachment_budget) {
    auto opened = sqlite::Sqlite::open(path, body_budget, attachment_budget);
    if (!opened) {
        return nullptr;
    }
    return *opened;
}

LoadSummary Persistence::start(bool accounts_known) {
    LoadSummary summary;
    std::shared_ptr<client::Handle> handle = handle_.lock();
    if (!handle) {
        return summary;
    }
    if (backend_) {
        // The rows of the folder shown first are taken in while the file is read.
        std::unique_ptr<sync::FirstFolderIntake> intake;
        {
            auto engine = handle->read();
            intake = engine->first_folder_intake(accounts_known);
        }
        LoadResult loaded = backend_->load(intake.get());
        if (log_) {
            if (loaded.reset) {
                log_(1, fmt::format("Mail-Cache beschädigt, beiseitegelegt und neu angelegt{}",
                                    loaded.error ? ": " + loaded.error->message() : ""));
            }
            for (const DroppedRows& d : loaded.dropped) {
                log_(1,
                     fmt::format("Mail-Cache: {} Zeilen der Tabelle {} nicht übernommen{}", d.rows,
                                 d.table, d.unreadable ? " (Teile der Tabelle unlesbar)" : ""));
            }
        }
        if (loaded.cache) {
            summary.had_data = !loaded.cache->empty();
            // The folder shown first is listed before the other messages are taken in, and
            // the views hear of it at once.
            sync::LoadedRest rest;
            {
                auto engine = handle->read();
                rest = engine->begin_loaded_cache(std::move(*loaded.cache), accounts_known,
                                                  intake.get());
            }
            summary.taken = rest.taken;
            if (summary.had_data) {
                handle->broadcast(sync::engine_event::FoldersChanged{});
                handle->broadcast(sync::engine_event::MessagesChanged{});
            }
            {
                auto engine = handle->read();
                engine->finish_loaded_cache(std::move(rest));
            }
            if (!summary.taken) {
                request_write(); // the file is rewritten without the other accounts
            }
            if (summary.had_data) {
                handle->broadcast(sync::engine_event::MessagesChanged{});
                handle->wake();
            }
        }
        std::lock_guard lock(write_mutex_);
        size_ = backend_->size();
    }
    {
        auto view = std::make_shared<EngineView>(handle, weak_from_this());
        std::shared_ptr<ChangeListener> listener;
        {
            std::lock_guard lock(listener_mutex_);
            engine_view_ = view;
            listener = listener_;
        }
        if (listener) {
            listener->set_engine_view(std::move(view));
        }
    }
    if (!enabled()) {
        return summary;
    }
    std::weak_ptr<Persistence> self = weak_from_this();
    handle->set_persist_hook([self] {
        if (auto p = self.lock()) {
            p->request_write();
        }
    });
    handle->set_load_hook([self](const Id& id) {
        if (auto p = self.lock()) {
            p->request_body(id);
        }
    });
    handle->set_wipe_hook([self] {
        if (auto p = self.lock()) {
            p->request_wipe();
        }
    });
    try {
        thread_ = std::thread([this] {
            ostrel_core::thread_name::set("ostrel-jmap-persist");
            run();
        });
    } catch (const std::system_error&) {
        std::lock_guard lock(write_mutex_);
        turn_off("Mail-Cache-Thread nicht gestartet");
        return summary;
    }
    handle->record_start(summary);
    return summary;
}

void Persistence::stop() {
    {
        std::lock_guard lock(request_mutex_);
        stop_ = true;
    }
    request_cv_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void Persistence::request_write() {
    {
        std::lock_guard lock(request_mutex_);
        write_ = true;
    }
    request_cv_.notify_all();
}

void Persistence::request_body(const Id& message) {
    {
        std::lock_guard lock(request_mutex_);
        wanted_.push_back(message);
    }
    request_cv_.notify_all();
}

void Persistence::request_wipe() {
    {
        std::lock_guard lock(write_mutex_);
        reset_ = ResetState::Requested;
    }
    request_write();
}

bool Persistence::enabled() const {
    std::lock_guard lock(write_mutex_);
    return enabled_;
}

std::uint64_t Persistence::cache_size() const {
    std::lock_guard lock(write_mutex_);
    return size_;
}

void Persistence::set_listener(std::shared_ptr<ChangeListener> listener) {
    std::shared_ptr<EngineView> view;
    {
        std::lock_guard lock(listener_mutex_);
        listener_ = listener;
        view = engine_view_;
    }
    if (listener && view) {
        listener->set_engine_view(std::move(view));
    }
}

std::optional<ostrel_core::store::MessageBody> Persistence::cached_body(std::string_view message) {
    if (!backend_ || !enabled()) {
        return std::nullopt;
    }
    return backend_->body(message);
}

EngineView::EngineView(std::weak_ptr<client::Handle> handle, std::weak_ptr<Persistence> persistence)
    : handle_(std::move(handle)), persistence_(std::move(persistence)) {}

std::vector<Id> EngineView::message_ids() const {
    std::vector<Id> ids;
    if (std::shared_ptr<client::Handle> handle = handle_.lock()) {
        auto engine = handle->read();
        ids.reserve(engine->state().messages.map().size());
        for (const auto& [id, message] : engine->state().messages.map()) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::vector<ostrel_core::store::Message> EngineView::messages(std::span<const Id> ids) const {
    std::vector<ostrel_core::store::Message> out;
    if (std::shared_ptr<client::Handle> handle = handle_.lock()) {
        auto engine = handle->read();
        for (const sync::SharedMessage& m : engine->messages_by_id(ids)) {
            out.push_back(*m);
        }
    }
    return out;
}

std::optional<ostrel_core::store::MessageBody> EngineView::body(const Id& message) const {
    std::shared_ptr<client::Handle> handle = handle_.lock();
    if (!handle) {
        return std::nullopt;
    }
    if (auto held = handle->read()->body(message)) {
        return held;
    }
    // Not in memory: the cache file's copy, read without the engine lock.
    std::shared_ptr<Persistence> persistence = persistence_.lock();
    return persistence ? persistence->cached_body(message.view()) : std::nullopt;
}

std::optional<Bytes> Persistence::cached_attachment(std::string_view message,
                                                    std::string_view attachment) {
    if (!backend_ || !enabled()) {
        return std::nullopt;
    }
    return backend_->attachment(message, attachment);
}

void Persistence::run() {
    for (;;) {
        std::vector<Id> ids;
        bool stopping = false;
        {
            std::unique_lock lock(request_mutex_);
            request_cv_.wait(lock, [&] {
                return stop_ || !wanted_.empty() ||
                       (write_ && (!retry_at_ || std::chrono::steady_clock::now() >= *retry_at_));
            });
            if (wanted_.empty() && !stop_) {
                request_cv_.wait_for(lock, kGather, [&] { return stop_ || !wanted_.empty(); });
            }
            ids = std::exchange(wanted_, {});
            if (ids.empty()) {
                write_ = false;
            }
            stopping = stop_;
        }
        if (!ids.empty()) {
            load_bodies(ids);
        } else {
            write_pass();
        }
        if (stopping) {
            break;
        }
        // A write waiting for its retry time wakes the loop when that time comes.
        std::unique_lock lock(request_mutex_);
        if (retry_at_ && !stop_) {
            const auto at = *retry_at_;
            request_cv_.wait_until(lock, at, [&] { return stop_ || !wanted_.empty(); });
            if (std::chrono::steady_clock::now() >= at) {
                retry_at_.reset();
                write_ = true;
            }
        }
    }
    write_pass();
}

bool Persistence::write_batch(WriteBatch& batch, bool& retry) {
    retry = false;
    Result<std::vector<Id>> written = backend_->write(batch);
    if (written) {
        size_ = backend_->size();
        std::shared_ptr<client::Handle> handle = handle_.lock();
        if (handle && !written->empty()) {
            handle->read()->note_bodies_on_disk({}, *written);
        }
        std::shared_ptr<ChangeListener> listener;
        {
            std::lock_guard lock(listener_mutex_);
            listener = listener_;
        }
        if (listener) {
            if (batch.wipe || batch.clear) {
                listener->clear();
            }
            std::vector<ostrel_core::store::Message> upserts;
            std::vector<Id> removed;
            for (const auto& [id, message] : batch.message_changes) {
                if (message) {
                    upserts.push_back(*message);
                } else {
                    removed.push_back(id);
                }
            }
            listener->upsert_messages(upserts);
            listener->remove_messages(removed);
            for (const auto& [id, body] : batch.body_writes) {
                if (body) {
                    listener->index_body(id, *body);
                } else {
                    listener->remove_body(id);
                }
            }
            for (const Id& id : *written) {
                listener->remove_body(id);
            }
        }
        if (batch.structure) {
            last_lists_ = batch.structure;
        }
        return true;
    }
    last_lists_.reset();
    if (log_) {
        log_(1, fmt::format("Mail-Cache: Schreiben gescheitert: {}", written.error().message()));
    }
    if (!written.error().is_damage()) {
        retry = true;
        return false;
    }
    // Only a damaged file is set aside; the whole state then goes into the new one.
    if (!backend_->reset()) {
        turn_off("Mail-Cache nicht beschreibbar");
        return false;
    }
    WriteBatch full;
    full.wipe = true;
    if (reset_ == ResetState::None) {
        if (std::shared_ptr<client::Handle> handle = handle_.lock()) {
            full = handle->read()->take_snapshot();
        }
    }
    full.cutoff = batch.cutoff;
    Result<std::vector<Id>> again = backend_->write(full);
    if (!again) {
        turn_off("Mail-Cache nicht beschreibbar");
        return false;
    }
    size_ = backend_->size();
    if (reset_ == ResetState::Waiting) {
        reset_ = ResetState::None;
    }
    last_lists_ = full.structure;
    return true;
}

void Persistence::turn_off(std::string_view why) {
    enabled_ = false;
    if (log_) {
        log_(2, fmt::format("{}; die Post bleibt ab jetzt nur im Speicher", why));
    }
    std::shared_ptr<client::Handle> handle = handle_.lock();
    if (!handle) {
        return;
    }
    // Without the hook the engine drops its change marks instead of piling them up.
    handle->set_persist_hook({});
    handle->read()->discard_changes();
    handle->notify_status(sync::link_state::Failed{});
}

void Persistence::write_pass() {
    std::lock_guard lock(write_mutex_);
    std::shared_ptr<client::Handle> handle = handle_.lock();
    if (!enabled_ || !backend_ || !handle) {
        return;
    }
    WriteBatch batch;
    {
        auto engine = handle->read();
        batch = retry_full_ ? engine->take_snapshot() : engine->build_snapshot();
        batch.cutoff = cutoff_seconds(engine->state().offline_window);
    }
    retry_full_ = false;
    switch (reset_) {
    case ResetState::None:
        if (!batch.wipe && batch.structure && last_lists_ == batch.structure) {
            batch.structure.reset();
        }
        break;
    case ResetState::Requested:
        reset_ = ResetState::Waiting;
        batch = WriteBatch{};
        batch.wipe = true;
        break;
    case ResetState::Waiting:
        if (!batch.wipe) {
            return; // rows of the old content must not come back
        }
        reset_ = ResetState::None;
        break;
    }
    if (nothing_to_write(batch)) {
        return;
    }
    const ResetState before = reset_;
    bool retry = false;
    if (!write_batch(batch, retry) && retry) {
        // The changes of this batch are only in memory now: the next pass writes the whole
        // state, after a pause.
        retry_full_ = true;
        if (before == ResetState::Waiting && batch.wipe && batch.message_changes.empty()) {
            reset_ = ResetState::Requested;
        }
        std::lock_guard requests(request_mutex_);
        retry_at_ = std::chrono::steady_clock::now() + kRetryDelay;
        write_ = true;
    }
}

void Persistence::load_bodies(std::span<const Id> ids) {
    std::shared_ptr<client::Handle> handle = handle_.lock();
    if (!handle) {
        return;
    }
    bool wake = false;
    for (const Id& id : ids) {
        std::optional<ostrel_core::store::MessageBody> body;
        if (backend_ && enabled()) {
            body = backend_->body(id.str());
        }
        if (body) {
            handle->read()->store_loaded_body(id, std::move(*body));
            handle->broadcast(sync::engine_event::BodyReady{id});
        } else {
            wake = handle->read()->requeue_body_fetch(id) == sync::BodyRequest::Queued || wake;
        }
    }
    if (wake) {
        handle->wake();
    }
}

} // namespace ostrel_jmap::persist
