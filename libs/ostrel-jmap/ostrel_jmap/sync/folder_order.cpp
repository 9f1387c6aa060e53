#include <algorithm>
#include <limits>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap/sync/folder_order.hpp>
#include <utility>

namespace ostrel_jmap::sync {

std::int32_t role_rank(model::FolderRole role) noexcept {
    using model::FolderRole;
    switch (role) {
    case FolderRole::Inbox:
        return 0;
    case FolderRole::Drafts:
        return 1;
    case FolderRole::Sent:
        return 2;
    case FolderRole::Outbox:
        return 3;
    case FolderRole::Trash:
        return 4;
    case FolderRole::Archive:
        return 5;
    case FolderRole::Junk:
        return 6;
    case FolderRole::Other:
        break;
    }
    return 7;
}

namespace {

template <class A>
FolderSortKey key_of(std::span<const A> accounts, const model::FolderEntry& entry,
                     std::size_t index) {
    std::uint64_t account_position = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        if (accounts[i].id.view() == entry.folder.account.view()) {
            account_position = i;
            break;
        }
    }
    return FolderSortKey{account_position, entry.sort_order, role_rank(entry.folder.role),
                         ostrel_core::text::to_lower(entry.folder.name), index};
}

template <class A>
void sort_entries(std::span<const A> accounts, std::vector<model::FolderEntry>& entries) {
    if (entries.size() < 2) {
        return;
    }
    std::vector<std::pair<FolderSortKey, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        keys.emplace_back(key_of(accounts, entries[i], i), i);
    }
    std::sort(keys.begin(), keys.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<model::FolderEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& [key, i] : keys) {
        sorted.push_back(std::move(entries[i]));
    }
    entries = std::move(sorted);
}

} // namespace

FolderSortKey folder_sort_key(std::span<const model::Identity> accounts,
                              const model::FolderEntry& entry, std::size_t index) {
    return key_of(accounts, entry, index);
}

FolderSortKey folder_sort_key(std::span<const model::Account> accounts,
                              const model::FolderEntry& entry, std::size_t index) {
    return key_of(accounts, entry, index);
}

void sort_folder_entries(std::span<const model::Identity> accounts,
                         std::vector<model::FolderEntry>& entries) {
    sort_entries(accounts, entries);
}

void sort_folder_entries(std::span<const model::Account> accounts,
                         std::vector<model::FolderEntry>& entries) {
    sort_entries(accounts, entries);
}

} // namespace ostrel_jmap::sync
