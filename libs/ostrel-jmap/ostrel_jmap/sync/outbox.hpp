#pragma once

// Outbox entries and their snapshots: one queued local operation with what is
// needed to undo it, stored in the cache table `outbox` under its sequence number.
//
//   OutboxEntry     {"write": MessageOp, "before": Message|null, "body": MessageBody|null,
//                    "outgoing": Draft|null, "snapshot": OutboxSnapshot|null}
//   OutboxSnapshot  {"folders": [FolderEntry], "messages": [Message], "added": [id]}

#include <optional>
#include <ostrel_jmap/model/json.hpp>
#include <ostrel_jmap/model/operations.hpp>
#include <ostrel_jmap/model/records.hpp>
#include <vector>

namespace ostrel_jmap::sync {

// The folder state saved with a folder operation that can be rolled back.
struct OutboxSnapshot {
    std::vector<model::FolderEntry> folders; // the complete folder list before the operation
    std::vector<model::Message> messages;    // records the operation changed or removed, as before
    std::vector<model::Id> added;            // ids of records the operation added
    bool operator==(const OutboxSnapshot&) const = default;
};

struct OutboxEntry {
    model::MessageOp write;                 // the operation to send
    std::optional<model::Message> before;   // the message as it was before the operation
    std::optional<model::MessageBody> body; // a body the operation took out of the engine
    std::optional<model::Draft> outgoing;   // the draft the operation concerns
    std::optional<OutboxSnapshot> snapshot; // folder state before a folder operation
    bool operator==(const OutboxEntry&) const = default;
};

} // namespace ostrel_jmap::sync

namespace ostrel_jmap::model {

template <> Json to_json_map<sync::OutboxSnapshot>(const sync::OutboxSnapshot& v);
template <> std::optional<sync::OutboxSnapshot> from_json_map<sync::OutboxSnapshot>(const Json& v);
template <> Json to_json_map<sync::OutboxEntry>(const sync::OutboxEntry& v);
template <> std::optional<sync::OutboxEntry> from_json_map<sync::OutboxEntry>(const Json& v);

} // namespace ostrel_jmap::model
