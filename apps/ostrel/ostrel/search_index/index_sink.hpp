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

} // namespace ostrel::search_index
