/*
 * Serves the index with message ids, messages and bodies from a shared store, holding the shared
 * mutex for the whole of each call. The lock is released between calls, so the store may change
 * between listing ids and fetching their messages.
 */
#include <ostrel_search/store_source.hpp>

namespace ostrel_search {

using namespace ostrel_core::store;

StoreSource::StoreSource(std::shared_ptr<const Store> store, std::shared_ptr<std::mutex> lock)
    : store_(std::move(store)), lock_(std::move(lock)) {}

std::vector<MessageId> StoreSource::message_ids() {
    std::lock_guard guard(*lock_);
    std::vector<MessageId> ids;
    for (const Account& account : store_->accounts()) {
        for (const Folder& folder : store_->folders(account.id)) {
            for (const Message& m : store_->folder_messages(folder.id)) {
                ids.push_back(m.id);
            }
        }
    }
    return ids;
}

std::vector<Message> StoreSource::messages(const std::vector<MessageId>& ids) {
    std::lock_guard guard(*lock_);
    std::vector<Message> out;
    out.reserve(ids.size());
    for (const MessageId& id : ids) {
        // An id the store no longer has is skipped, so the result may be shorter than `ids` and
        // must not be matched to it by position.
        if (auto m = store_->message(id)) {
            out.push_back(std::move(*m));
        }
    }
    return out;
}

std::optional<MessageBody> StoreSource::body(const MessageId& id) {
    std::lock_guard guard(*lock_);
    return store_->body(id);
}

} // namespace ostrel_search
