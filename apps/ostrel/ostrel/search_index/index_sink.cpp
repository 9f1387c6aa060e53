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
    return index_;
}

void IndexSink::set_engine_view(std::shared_ptr<ostrel_jmap::persist::EngineView> view) {
    std::lock_guard lock(mutex_);
    view_ = std::move(view);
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
        index_->reset();
    }
}

void IndexSink::upsert_messages(std::span<const store::Message> messages) {
    std::lock_guard lock(mutex_);
    if (index_ && !messages.empty()) {
        index_->messages_stored({messages.begin(), messages.end()});
    }
}

void IndexSink::remove_messages(std::span<const store::MessageId> messages) {
    std::lock_guard lock(mutex_);
    if (index_ && !messages.empty()) {
        index_->messages_removed({messages.begin(), messages.end()});
    }
}

MessageSnapshot::MessageSnapshot(
    std::vector<store::Message> messages,
    std::vector<std::pair<store::MessageId, store::MessageBody>> bodies)
    : messages_(std::move(messages)) {
    for (std::size_t i = 0; i < messages_.size(); ++i) {
        by_id_.emplace(messages_[i].id.view(), i);
    }
    body_ids_.reserve(bodies.size());
    for (auto& [id, body] : bodies) {
        body_ids_.push_back(id);
        bodies_.emplace(body_ids_.back().view(), std::move(body));
    }
}

std::vector<store::MessageId> MessageSnapshot::message_ids() {
    std::lock_guard lock(mutex_);
    std::vector<store::MessageId> ids;
    ids.reserve(messages_.size());
    for (const store::Message& m : messages_) {
        ids.push_back(m.id);
    }
    return ids;
}

std::vector<store::Message> MessageSnapshot::messages(const std::vector<store::MessageId>& ids) {
    std::lock_guard lock(mutex_);
    std::vector<store::Message> out;
    for (const store::MessageId& id : ids) {
        if (auto it = by_id_.find(id.view()); it != by_id_.end()) {
            out.push_back(messages_[it->second]);
        }
    }
    return out;
}

std::optional<store::MessageBody> MessageSnapshot::body(const store::MessageId& id) {
    std::lock_guard lock(mutex_);
    if (auto it = bodies_.find(id.view()); it != bodies_.end()) {
        return it->second;
    }
    return std::nullopt;
}

std::shared_ptr<MessageSnapshot> snapshot_input(const store::MailSource& source) {
    std::vector<store::Message> messages;
    std::vector<std::pair<store::MessageId, store::MessageBody>> bodies;
    for (const store::Account& account : source.accounts()) {
        for (const store::Folder& folder : source.folders(account.id)) {
            for (store::Message& m : source.folder_messages(folder.id)) {
                if (auto body = source.body(m.id)) {
                    bodies.emplace_back(m.id, std::move(*body));
                }
                messages.push_back(std::move(m));
            }
        }
    }
    return std::make_shared<MessageSnapshot>(std::move(messages), std::move(bodies));
}

} // namespace ostrel::search_index
