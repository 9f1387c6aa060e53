#pragma once

// The in-memory store as the index's message source, for the data mode without a mail engine.

#include <memory>
#include <mutex>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_search/index.hpp>

namespace ostrel_search {

// The store is used from one thread at a time: the worker reads it under `lock`, and whoever
// changes the store holds the same mutex while doing so.
class StoreSource final : public MessageSource {
public:
    StoreSource(std::shared_ptr<const ostrel_core::store::Store> store,
                std::shared_ptr<std::mutex> lock);

    // Account by account and folder by folder, each in the store's list order.
    std::vector<ostrel_core::store::MessageId> message_ids() override;
    std::vector<ostrel_core::store::Message>
    messages(const std::vector<ostrel_core::store::MessageId>& ids) override;
    std::optional<ostrel_core::store::MessageBody>
    body(const ostrel_core::store::MessageId& id) override;

private:
    std::shared_ptr<const ostrel_core::store::Store> store_;
    std::shared_ptr<std::mutex> lock_;
};

} // namespace ostrel_search
