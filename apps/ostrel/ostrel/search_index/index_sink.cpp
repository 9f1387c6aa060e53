/*
 * Passes the engine's cache changes to the search index and lets the index read the engine's
 * content back. `IndexSink` holds the index and the engine view, which may arrive in either order;
 * whichever comes second causes an `EngineViewSource` over the view to be attached to the index.
 * One mutex guards both, and the change calls hold it while they talk to the index, so `attach`
 * cannot swap the index halfway through a change.
 */
#include "ostrel/search_index/index_sink.hpp"

namespace ostrel::search_index {

namespace store = ostrel_core::store;

EngineViewSource::EngineViewSource(std::shared_ptr<ostrel_jmap::persist::EngineView> view)
    : view_(std::move(view)) {}

std::vector<store::MessageId> EngineViewSource::message_ids() {
    return view_->message_ids();
}

std::vector<store::Message> EngineViewSource::messages(const std::vector<store::MessageId>& ids) {
    return view_->messages(ids);
}

std::optional<store::MessageBody> EngineViewSource::body(const store::MessageId& id) {
    return view_->body(id);
}

void IndexSink::attach(ostrel_search::SearchIndex index) {
    std::lock_guard lock(mutex_);
    index_ = std::move(index);
    if (view_) {
        index_->attach_source(std::make_shared<EngineViewSource>(view_));
    }
}

std::optional<ostrel_search::SearchIndex> IndexSink::index() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller uses it without holding the mutex.
    return index_;
}

void IndexSink::set_engine_view(std::shared_ptr<ostrel_jmap::persist::EngineView> view) {
    std::lock_guard lock(mutex_);
    view_ = std::move(view);
    // A null view is stored too, but attaches nothing; a later `attach` then gives its index no
    // source.
    if (index_ && view_) {
        index_->attach_source(std::make_shared<EngineViewSource>(view_));
    }
}

void IndexSink::index_body(const store::MessageId& message, const store::MessageBody& body) {
    std::lock_guard lock(mutex_);
    if (index_) {
        index_->body_stored(message, body);
    }
}

void IndexSink::remove_body(const store::MessageId& message) {
    std::lock_guard lock(mutex_);
    if (index_) {
        index_->body_removed(message);
    }
}

void IndexSink::clear() {
    std::lock_guard lock(mutex_);
    if (index_) {
        // Empties the index but keeps it and the view, so later changes still reach it.
        index_->reset();
    }
}

void IndexSink::upsert_messages(std::span<const store::Message> messages) {
    std::lock_guard lock(mutex_);
    if (index_ && !messages.empty()) {
        // The span only borrows the caller's messages, so they are copied into a container for the
        // index.
        index_->messages_stored({messages.begin(), messages.end()});
    }
}

void IndexSink::remove_messages(std::span<const store::MessageId> messages) {
    std::lock_guard lock(mutex_);
    if (index_ && !messages.empty()) {
        index_->messages_removed({messages.begin(), messages.end()});
    }
}

} // namespace ostrel::search_index
