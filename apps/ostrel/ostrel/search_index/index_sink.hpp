// How the mail source feeds the full-text index. The engine is given the sink when it starts;
// the index, opened later in the background, is attached to the sink, which then indexes the
// engine's current content once and from then on passes on what each cache write changed.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_jmap/persist/thread.hpp>
#include <ostrel_search/index.hpp>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel::search_index {

// The engine read back for the index worker, through what the persistence thread handed over.
class EngineViewSource final : public ostrel_search::MessageSource {
public:
    explicit EngineViewSource(std::shared_ptr<ostrel_jmap::persist::EngineView> view);

    std::vector<ostrel_core::store::MessageId> message_ids() override;
    std::vector<ostrel_core::store::Message>
    messages(const std::vector<ostrel_core::store::MessageId>& ids) override;
    std::optional<ostrel_core::store::MessageBody>
    body(const ostrel_core::store::MessageId& id) override;

private:
    std::shared_ptr<ostrel_jmap::persist::EngineView> view_;
};

// Called by the engine's persistence thread; `attach` by the main thread. Changes before the
// index is attached are dropped: attaching indexes everything the engine then holds.
class IndexSink final : public ostrel_jmap::persist::ChangeListener {
public:
    // A second index replaces the first.
    void attach(ostrel_search::SearchIndex index);
    std::optional<ostrel_search::SearchIndex> index() const;

    void set_engine_view(std::shared_ptr<ostrel_jmap::persist::EngineView> view) override;
    void index_body(const ostrel_core::store::MessageId& message,
                    const ostrel_core::store::MessageBody& body) override;
    void remove_body(const ostrel_core::store::MessageId& message) override;
    void clear() override;
    void upsert_messages(std::span<const ostrel_core::store::Message> messages) override;
    void remove_messages(std::span<const ostrel_core::store::MessageId> messages) override;

private:
    mutable std::mutex mutex_;
    std::optional<ostrel_search::SearchIndex> index_;
    std::shared_ptr<ostrel_jmap::persist::EngineView> view_;
};

// A copy of a mail source's messages and of the bodies it holds locally, indexed once; for a
// mail source that is not the engine.
class MessageSnapshot final : public ostrel_search::MessageSource {
public:
    MessageSnapshot(
        std::vector<ostrel_core::store::Message> messages,
        std::vector<std::pair<ostrel_core::store::MessageId, ostrel_core::store::MessageBody>>
            bodies);

    std::vector<ostrel_core::store::MessageId> message_ids() override;
    std::vector<ostrel_core::store::Message>
    messages(const std::vector<ostrel_core::store::MessageId>& ids) override;
    std::optional<ostrel_core::store::MessageBody>
    body(const ostrel_core::store::MessageId& id) override;

private:
    std::mutex mutex_;
    std::vector<ostrel_core::store::Message> messages_;
    std::unordered_map<std::string_view, std::size_t> by_id_;
    std::unordered_map<std::string_view, ostrel_core::store::MessageBody> bodies_;
    std::vector<ostrel_core::store::MessageId> body_ids_; // own the keys of `bodies_`
};

// Every account, folder and message of `source` in its list order, with the bodies `body`
// gives; `body` is the pure read, so no fetch is queued for the others.
std::shared_ptr<MessageSnapshot> snapshot_input(const ostrel_core::store::MailSource& source);

} // namespace ostrel::search_index
