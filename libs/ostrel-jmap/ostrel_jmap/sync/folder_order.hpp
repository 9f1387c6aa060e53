#pragma once

// Folder list order: the sort key the engine builds for each entry of its folder
// list. The list's order is the program's folder order; nobody sorts it again.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <ostrel_core/store.hpp>
#include <ostrel_jmap/model/records.hpp>
#include <span>
#include <string>
#include <vector>

namespace ostrel_jmap::sync {

// Members compare in declaration order; `name` byte-wise (a prefix first). `position` is
// unique, so no two keys of one list are equal.
struct FolderSortKey {
    std::uint64_t account_position = 0; // index in the account list; max when not listed
    std::uint32_t sort_order = 0;       // as the server gave it
    std::int32_t role_rank = 0;         // role_rank() of the folder's role
    std::string name;                   // the folder name, full Unicode lower-casing
    std::uint64_t position = 0;         // the entry's index before sorting

    friend std::strong_ordering operator<=>(const FolderSortKey&, const FolderSortKey&) = default;
    friend bool operator==(const FolderSortKey&, const FolderSortKey&) = default;
};

// Inbox 0, Drafts 1, Sent 2, Outbox 3, Trash 4, Archive 5, Junk 6, Other 7.
std::int32_t role_rank(model::FolderRole role) noexcept;

// The key of `entry`, which stands at `index` of the list; `accounts` is the engine's account
// list, searched from the start for the entry's account (byte comparison).
FolderSortKey folder_sort_key(std::span<const model::Identity> accounts,
                              const model::FolderEntry& entry, std::size_t index);

// Sorts the folder list by its keys (the engine's folder sort).
void sort_folder_entries(std::span<const model::Identity> accounts,
                         std::vector<model::FolderEntry>& entries);

// The same with the core's account records (only their ids are used).
FolderSortKey folder_sort_key(std::span<const model::Account> accounts,
                              const model::FolderEntry& entry, std::size_t index);
void sort_folder_entries(std::span<const model::Account> accounts,
                         std::vector<model::FolderEntry>& entries);

} // namespace ostrel_jmap::sync
