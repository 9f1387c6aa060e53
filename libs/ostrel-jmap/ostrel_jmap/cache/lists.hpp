#pragma once

// The engine's per-folder message lists: each folder's messages kept in display order
// (`compare_messages`: newest first, equal dates by id), brought up to date from the messages
// changed since the last request, and handed out as shared snapshots that stay valid and are
// handed out again until the list changes. Used only under the engine lock.

#include <memory>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_core/store/source.hpp>
#include <ostrel_jmap/sync/tracked_map.hpp>
#include <vector>

namespace ostrel_jmap::cache::lists {

using ostrel_core::store::SharedList;
using ostrel_core::store::SharedMessage;
using Id = ostrel_core::SharedString;

// The engine's message table and its change set (message id -> the version the lists hold,
// none for a message not yet in any list).
using MessageTable = sync::HashMap<Id, SharedMessage>;
using ChangeSet = sync::HashMap<Id, std::optional<SharedMessage>>;

// One folder's messages in display order. The list handed out is the list itself: the first
// change after handing it out moves the list to a new vector (copying it only while someone
// still holds the old one), so what was handed out never changes.
class FolderList {
public:
    const std::vector<SharedMessage>& messages() const noexcept;
    std::vector<SharedMessage>& edit();
    SharedList snapshot();

private:
    std::shared_ptr<std::vector<SharedMessage>> list_;
    bool handed_out_ = false;
};

class Lists {
public:
    // Every list from scratch.
    void rebuild_all(const MessageTable& table);
    // Only the lists the changed messages leave or enter. Up to 64 changes one by one, more in
    // bulk; both give the same lists.
    void rebuild(const ChangeSet& changes, const MessageTable& table);
    // Lists for the folders of `records` that have none yet (records loaded together, no id
    // twice), taking the records over; false, and no list changed, when one of those folders
    // already has a list.
    bool add_folders(std::vector<SharedMessage>&& records);
    // The same in two steps: the lists of `records` made apart (on any thread), then added.
    static sync::HashMap<Id, FolderList> group_folders(std::vector<SharedMessage>&& records);
    // The same of records of one folder already in display order, taken over as they are.
    static sync::HashMap<Id, FolderList> group_in_order(std::vector<SharedMessage>&& records);
    bool add_grouped(sync::HashMap<Id, FolderList>&& grouped);
    // The folder's list; an empty one for a folder without messages. The snapshot shares the
    // table's records and is never changed afterwards, so callers may keep it.
    SharedList get(const Id& folder);

private:
    void apply_each(const ChangeSet& changes, const MessageTable& table);
    void apply_bulk(const ChangeSet& changes, const MessageTable& table);

    sync::HashMap<Id, FolderList> folders_;
};

} // namespace ostrel_jmap::cache::lists
