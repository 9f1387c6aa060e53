#pragma once

// The running index of a mail store: its directory, the worker "ostrel-search-index" that
// applies the engine's changes, and searches over the last commit.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_search/document.hpp>
#include <ostrel_search/query.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_search {

struct OpenError {
    enum class Kind : std::uint8_t { Io, Engine };
    Kind kind = Kind::Io;
    std::string message;
    bool operator==(const OpenError&) const = default;
};

struct IndexStatus {
    std::uint64_t documents = 0;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> progress; // done, total
    bool operator==(const IndexStatus&) const = default;
};

// Where the worker reads whole records and bodies back; called from the worker thread.
class MessageSource {
public:
    virtual ~MessageSource() = default;
    virtual std::vector<ostrel_core::store::MessageId> message_ids() = 0;
    // Unknown ids are left out.
    virtual std::vector<ostrel_core::store::Message>
    messages(const std::vector<ostrel_core::store::MessageId>& ids) = 0;
    virtual std::optional<ostrel_core::store::MessageBody>
    body(const ostrel_core::store::MessageId& id) = 0;
};

struct IndexJob {
    struct Upsert {
        std::vector<ostrel_core::store::Message> messages;
    };
    struct Remove {
        std::vector<ostrel_core::store::MessageId> ids;
    };
    struct Body {
        ostrel_core::store::MessageId id;
        document::BodyText body;
    };
    struct BodyRemoved {
        ostrel_core::store::MessageId id;
    };
    struct Reset {};
    struct AttachSource {
        std::shared_ptr<MessageSource> source;
    };
    std::variant<Upsert, Remove, Body, BodyRemoved, Reset, AttachSource> job;
};

// What the mail engine tells the index after it wrote to the mail cache; never waits.
class IndexFeed {
public:
    virtual ~IndexFeed() = default;
    virtual void body_stored(const ostrel_core::store::MessageId& id,
                             const ostrel_core::store::MessageBody& body) const = 0;
    virtual void body_removed(const ostrel_core::store::MessageId& id) const = 0;
    virtual void reset() const = 0;
    virtual void
    messages_stored(const std::vector<ostrel_core::store::Message>& messages) const = 0;
    virtual void messages_removed(const std::vector<ostrel_core::store::MessageId>& ids) const = 0;
    virtual void attach_source(std::shared_ptr<MessageSource> source) const = 0;
};

// The index directory beside a mail store file: "postfach.sqlite" gives "postfach.suche".
std::filesystem::path mailbox_dir_name(const std::filesystem::path& store_file);

// A handle of one index; copies share it, and the worker ends when the last copy goes.
class SearchIndex final : public IndexFeed {
public:
    // Opens or rebuilds the index in `dir` (created 0700, its files 0600) and starts the worker.
    // Blocks while the index opens; never on the main thread.
    static std::expected<SearchIndex, OpenError> open(const std::filesystem::path& dir);

    IndexStatus status() const;
    // Over everything committed so far, on a database of its own.
    std::expected<query::SearchResults, std::string>
    search(const query::SearchRequest& request) const;

    void enqueue(IndexJob job) const;

    void body_stored(const ostrel_core::store::MessageId& id,
                     const ostrel_core::store::MessageBody& body) const override;
    void body_removed(const ostrel_core::store::MessageId& id) const override;
    void reset() const override;
    void messages_stored(const std::vector<ostrel_core::store::Message>& messages) const override;
    void messages_removed(const std::vector<ostrel_core::store::MessageId>& ids) const override;
    void attach_source(std::shared_ptr<MessageSource> source) const override;

    // Successful commits of the worker so far.
    std::uint64_t commits() const;

    struct Shared;
    struct WorkerHandle;

private:
    SearchIndex() = default;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<WorkerHandle> worker_;
};

} // namespace ostrel_search
