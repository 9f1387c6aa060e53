// The writer thread of a document store.
#include "ostrel_core/thread_name.hpp"
#include "ostrel_store/file.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>

namespace ostrel_store::file {

using Clock = std::chrono::steady_clock;

namespace {

// The file itself is unusable (not a database, corrupt, too new), whatever is written into it.
bool file_is_broken(const Error& e) {
    if (std::holds_alternative<Error::TooNew>(e.value))
        return true;
    const auto* s = std::get_if<Error::Sqlite>(&e.value);
    return s && sqlite::Error{s->code, {}}.is_damage();
}

// Takes the refused entry out of `batch` and says what it was.
RefusedChange take_out(WriteBatch& batch, const Refusal& which, const Error& error) {
    RefusedChange out{which.table, {}, {}, error};
    switch (which.table) {
    case Refusal::Table::Meta:
        out.key = batch.meta[which.index].first;
        batch.meta.erase(batch.meta.begin() + static_cast<std::ptrdiff_t>(which.index));
        break;
    case Refusal::Table::Docs:
        out.kind = batch.docs[which.index].kind;
        out.key = batch.docs[which.index].id;
        batch.docs.erase(batch.docs.begin() + static_cast<std::ptrdiff_t>(which.index));
        break;
    case Refusal::Table::Queue:
        out.key = std::to_string(which.index);
        batch.queue->erase(batch.queue->begin() + static_cast<std::ptrdiff_t>(which.index));
        break;
    }
    return out;
}

// True when the written `batch` holds the key of `change`, so the file has its current value.
bool written(const WriteBatch& batch, const RefusedChange& change) {
    if (batch.full_rewrite)
        return true;
    switch (change.table) {
    case Refusal::Table::Meta:
        return std::ranges::any_of(batch.meta,
                                   [&](const auto& m) { return m.first == change.key; });
    case Refusal::Table::Docs:
        return std::ranges::any_of(
            batch.docs, [&](const auto& d) { return d.kind == change.kind && d.id == change.key; });
    case Refusal::Table::Queue:
        return batch.queue.has_value();
    }
    return false;
}

// Adds the refusals of this cycle to the held ones, one entry per key, the latest kept.
void note_refused(std::vector<RefusedChange>& held, const std::vector<RefusedChange>& now) {
    for (const RefusedChange& c : now) {
        std::erase_if(held, [&](const RefusedChange& h) {
            return h.table == c.table && h.kind == c.kind && h.key == c.key;
        });
        held.push_back(c);
    }
}

} // namespace

struct Writer::State {
    std::shared_ptr<Store> store;
    BatchFn incremental;
    BatchFn full;
    WriterOptions options;

    mutable std::mutex lock;
    std::condition_variable wake;
    bool pending = false;
    bool stop = false;
    WriterStatus status;

    // Returns `stop`. Waits for a notification, for stop, or until `retry_at` has come.
    bool wait(std::optional<Clock::time_point> retry_at) {
        std::unique_lock l(lock);
        while (!pending && !stop) {
            if (!retry_at) {
                wake.wait(l);
            } else if (wake.wait_until(l, *retry_at) == std::cv_status::timeout) {
                break;
            }
        }
        if (pending && !stop) {
            // Gather a burst of changes into one transaction.
            const auto deadline = Clock::now() + options.gather;
            while (!stop && wake.wait_until(l, deadline) != std::cv_status::timeout) {
            }
        }
        pending = false;
        return stop;
    }

    // Updates the status under the lock and reports it without any lock held.
    template <class F> void report(F&& change) {
        WriterStatus copy;
        {
            std::lock_guard l(lock);
            WriterStatus before = status;
            change(status);
            if (status == before)
                return;
            copy = status;
        }
        if (options.on_status)
            options.on_status(copy);
    }

    // Writes `batch`. An entry whose value the file refuses is taken out of it and added to
    // `refused`, and the rest is written; each round takes one entry out, so this ends.
    Status write_without_refused(WriteBatch& batch, std::vector<RefusedChange>& refused) {
        for (;;) {
            Refusal which;
            which.index = SIZE_MAX;
            Status r = store->write(batch, &which);
            if (r || !r.error().is_refusal() || which.index == SIZE_MAX)
                return r;
            refused.push_back(take_out(batch, which, r.error()));
        }
    }

    void run();
    void cycle_loop();
};

void Writer::State::run() {
    ostrel_core::thread_name::set("ostrel-store-writer");
    try {
        cycle_loop();
    } catch (const std::exception& e) {
        report([&](WriterStatus& s) {
            s.state = WriterStatus::State::Ended;
            s.last_error = Error{Error::Io{std::string("writer stopped: ") + e.what()}};
            s.unsaved = true;
        });
    } catch (...) {
        report([&](WriterStatus& s) {
            s.state = WriterStatus::State::Ended;
            s.last_error = Error{Error::Io{"writer stopped by an unknown exception"}};
            s.unsaved = true;
        });
    }
    // The thread drops its store, callables and hook when it ends.
    store.reset();
    incremental = nullptr;
    full = nullptr;
    options.on_status = nullptr;
}

void Writer::State::cycle_loop() {
    std::optional<WriteBatch> carry; // changes of a failed write, kept for the retry
    bool need_full = false;          // the complete state is to be written next
    bool fresh_file = false;         // set aside and made anew, and no write has taken yet
    std::optional<Clock::time_point> retry_at;
    auto delay = options.retry_first;
    int attempts_after_stop = 0;

    for (;;) {
        const bool stop_seen = wait(retry_at);
        WriteBatch batch;
        if (need_full) {
            batch = full();
            batch.full_rewrite = true;
            carry.reset();
        } else {
            batch = incremental();
            if (carry) {
                carry->merge(std::move(batch));
                batch = std::move(*carry);
                carry.reset();
            }
        }

        std::vector<RefusedChange> refused_now;
        Status r = write_without_refused(batch, refused_now);
        bool set_aside = false;
        if (!r && fresh_file && r.error().is_damage() && !file_is_broken(r.error())) {
            // The new file refuses the state as the old one did: the cause is in the state, and
            // setting the file aside again would only replace the copy of the old one.
            need_full = true;
        } else if (!r && (r.error().is_damage() ||
                          std::holds_alternative<Error::Closed>(r.error().value))) {
            // A damaged file is set aside and the complete state written into a new one.
            // Without a connection the file is only opened again.
            const bool closed = std::holds_alternative<Error::Closed>(r.error().value);
            Status recovered = closed ? store->reopen() : store->recreate();
            set_aside = !closed && recovered.has_value();
            if (recovered) {
                batch = full();
                batch.full_rewrite = true;
                r = write_without_refused(batch, refused_now);
            } else {
                r = std::unexpected(recovered.error());
            }
            need_full = !r.has_value();
            fresh_file = set_aside && need_full;
        } else if (!r) {
            // Busy, full, read-only, I/O: the file is sound; the same changes are retried.
            carry = std::move(batch);
        }

        if (r) {
            need_full = false;
            fresh_file = false;
            retry_at.reset();
            delay = options.retry_first;
            report([&](WriterStatus& s) {
                s.state = stop_seen ? WriterStatus::State::Ended : WriterStatus::State::Ok;
                s.consecutive_failures = 0;
                std::erase_if(s.refused, [&](const auto& c) { return written(batch, c); });
                note_refused(s.refused, refused_now);
                s.unsaved = !s.refused.empty();
                if (set_aside)
                    ++s.set_asides;
            });
            if (stop_seen)
                return;
            continue;
        }

        const bool give_up = stop_seen && ++attempts_after_stop >= options.final_attempts;
        report([&](WriterStatus& s) {
            s.state = give_up ? WriterStatus::State::Ended : WriterStatus::State::Failing;
            s.last_error = r.error();
            ++s.consecutive_failures;
            s.unsaved = true;
            note_refused(s.refused, refused_now);
            if (set_aside)
                ++s.set_asides;
        });
        if (give_up)
            return;
        retry_at = Clock::now() + (stop_seen ? std::chrono::milliseconds(50) : delay);
        delay = std::min(delay * 2, options.retry_max);
    }
}

std::shared_ptr<Writer> Writer::spawn(std::shared_ptr<Store> store, BatchFn incremental,
                                      BatchFn full, WriterOptions options) {
    auto state = std::make_shared<State>();
    state->store = std::move(store);
    state->incremental = std::move(incremental);
    state->full = std::move(full);
    state->options = std::move(options);
    std::shared_ptr<Writer> writer(new Writer(state));
    try {
        writer->thread_.emplace([state] { state->run(); });
    } catch (const std::system_error& e) {
        std::lock_guard l(state->lock);
        state->status.state = WriterStatus::State::Ended;
        state->status.last_error = Error{Error::Io{e.what()}};
    }
    return writer;
}

Writer::~Writer() {
    shutdown();
}

void Writer::notify() {
    {
        std::lock_guard l(state_->lock);
        state_->pending = true;
    }
    state_->wake.notify_all();
}

void Writer::shutdown() {
    {
        std::lock_guard l(state_->lock);
        state_->stop = true;
    }
    state_->wake.notify_all();
    std::optional<std::thread> t;
    {
        std::lock_guard l(thread_lock_);
        t.swap(thread_);
    }
    if (t && t->joinable()) {
        if (t->get_id() == std::this_thread::get_id())
            t->detach(); // asked from the writer's own status hook
        else
            t->join();
    }
}

WriterStatus Writer::status() const {
    std::lock_guard l(state_->lock);
    return state_->status;
}

} // namespace ostrel_store::file
