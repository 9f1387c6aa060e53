#include <ostrel_jmap/sync/outbox.hpp>

namespace ostrel_jmap::model {

template <> Json to_json_map<sync::OutboxSnapshot>(const sync::OutboxSnapshot& v) {
    Json out = Json::object();
    out["folders"] = list_to_json<FolderEntry>(v.folders);
    out["messages"] = list_to_json<Message>(v.messages);
    out["added"] = ids_to_json(v.added);
    return out;
}

template <> std::optional<sync::OutboxSnapshot> from_json_map<sync::OutboxSnapshot>(const Json& v) {
    auto folders = read_list_field_with<FolderEntry>(
        v, "folders", [](const Json& e) { return from_json_map<FolderEntry>(e); });
    auto messages = read_list_field_with<Message>(
        v, "messages", [](const Json& e) { return from_json_map<Message>(e); });
    auto added = read_id_list_field(v, "added");
    if (!folders || !messages || !added) {
        return std::nullopt;
    }
    return sync::OutboxSnapshot{std::move(*folders), std::move(*messages), std::move(*added)};
}

template <> Json to_json_map<sync::OutboxEntry>(const sync::OutboxEntry& v) {
    Json out = Json::object();
    out["write"] = to_json_map(v.write);
    out["before"] = optional_record_to_json(v.before);
    out["body"] = optional_record_to_json(v.body);
    out["outgoing"] = optional_record_to_json(v.outgoing);
    out["snapshot"] = optional_record_to_json(v.snapshot);
    return out;
}

template <> std::optional<sync::OutboxEntry> from_json_map<sync::OutboxEntry>(const Json& v) {
    auto write = read_required_record<MessageOp>(v, "write");
    auto before = read_optional_record<Message>(v, "before");
    auto body = read_optional_record<MessageBody>(v, "body");
    auto outgoing = read_optional_record<Draft>(v, "outgoing");
    auto snapshot = read_optional_record<sync::OutboxSnapshot>(v, "snapshot");
    if (!write || !before || !body || !outgoing || !snapshot) {
        return std::nullopt;
    }
    return sync::OutboxEntry{std::move(*write), std::move(*before), std::move(*body),
                             std::move(*outgoing), std::move(*snapshot)};
}

} // namespace ostrel_jmap::model
