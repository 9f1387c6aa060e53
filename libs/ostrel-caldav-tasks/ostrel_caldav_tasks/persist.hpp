#pragma once

// The task cache "aufgaben.sqlite" (a German name that is part of the stored format): a
// document store holding the meta values "small" (owner, home, lists, synced collection tags)
// and "conflicts", one document of kind "task" per task, and one queue row per pending server
// operation. Values are compact JSON whose members keep the order written here.

#include "ostrel_caldav_tasks/store.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_caldav_tasks::persist {

using Json = nlohmann::ordered_json;

// Documents nested deeper than this are unreadable (ours use four levels).
inline constexpr int kMaxJsonDepth = 32;

// Opens the file, reads it into the store when it belongs to the store's user, turns change
// tracking on and starts the cache writer. Returns whether cached state was read. A file that
// is not ours or has no readable small document is set aside (".verworfen") before a new one
// is filled; when the file cannot be opened, or a read fails for a passing reason, the store
// runs without a file. Takes the store lock itself.
bool load(const store::TaskStoreHandle& handle, const std::filesystem::path& path);

// The writer's batch: the marked changes, or everything (with the full-rewrite flag) when
// `full` is set or a full rewrite is pending. Called under the store lock.
ostrel_store::file::WriteBatch collect_changes(store::StoreState& state, bool full);

// Compact JSON, invalid UTF-8 replaced.
std::string dump(const Json& json);
// A JSON text within the nesting limit; none otherwise.
std::optional<Json> parse_json(std::string_view text);

std::string small_json(const store::StoreState& state);
std::string conflicts_json(const store::StoreState& state);

Json list_doc(const store::ListEntry& list);
std::optional<store::ListEntry> parse_list_doc(const Json& json);
Json task_doc(const store::TaskEntry& task);
std::optional<store::TaskEntry> parse_task_doc(const Json& json);
// A task document as stored in its row.
std::optional<store::TaskEntry> parse_task_row(std::string_view text);
Json remote_task_doc(const store::RemoteTask& remote);
std::optional<store::RemoteTask> parse_remote_task(const Json& json);
std::string op_json(const store::QueuedOp& op);
std::optional<store::QueuedOp> parse_op(std::string_view text);

// The conflicts document read back; unreadable entries skipped.
std::map<std::string, store::Conflict> parse_conflicts(std::string_view text);

} // namespace ostrel_caldav_tasks::persist
