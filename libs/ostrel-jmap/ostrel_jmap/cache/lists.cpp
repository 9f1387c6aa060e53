#include <algorithm>
#include <optional>
#include <ostrel_jmap/cache/lists.hpp>

namespace ostrel_jmap::cache::lists {

namespace {

using ostrel_core::store::CanonicalOrder;
using ostrel_core::store::compare_messages;

constexpr std::size_t kOneByOne = 64;

// Sorts `messages` from `from` on copies of the keys, so that the comparisons stay in one array
// instead of following every pointer to its record. Ids are unique within a folder, so the
// order is total and needs no stable sort.
void sort_tail(std::vector<SharedMessage>& messages, std::size_t from = 0) {
    if (messages.size() < from + 2) {
        return;
    }
    struct Key {
        ostrel_core::store::Instant date;
        std::string_view id;
        std::size_t at;
    };
    std::vector<Key> keys;
    keys.reserve(messages.size() - from);
    for (std::size_t i = from; i < messages.size(); ++i) {
        keys.push_back({messages[i]->date, messages[i]->id.view(), i});
    }
    const auto before = [](const Key& a, const Key& b) {
        if (a.date != b.date) {
            return b.date < a.date; // newest first
        }
        return a.id < b.id;
    };
    // Loaded messages often come in the order of their dates, either way round: that costs a
    // look at each, not a sort.
    if (std::is_sorted(keys.begin(), keys.end(), before)) {
        return;
    }
    if (std::is_sorted(keys.rbegin(), keys.rend(), before)) {
        std::reverse(messages.begin() + static_cast<std::ptrdiff_t>(from), messages.end());
        return;
    }
    std::sort(keys.begin(), keys.end(), before);
    std::vector<SharedMessage> sorted;
    sorted.reserve(keys.size());
    for (const Key& key : keys) {
        sorted.push_back(std::move(messages[key.at]));
    }
    std::move(sorted.begin(), sorted.end(), messages.begin() + static_cast<std::ptrdiff_t>(from));
}

// Where `p`, a version the list holds, stands in `messages`.
std::optional<std::size_t> position(const std::vector<SharedMessage>& messages,
                                    const SharedMessage& p) {
    auto at = std::lower_bound(messages.begin(), messages.end(), p, CanonicalOrder{});
    if (at == messages.end() || compare_messages(**at, *p) != 0) {
        at = std::find_if(messages.begin(), messages.end(),
                          [&](const SharedMessage& m) { return m->id == p->id; });
        if (at == messages.end()) {
            return std::nullopt;
        }
    }
    return static_cast<std::size_t>(at - messages.begin());
}

} // namespace

const std::vector<SharedMessage>& FolderList::messages() const noexcept {
    static const std::vector<SharedMessage> none;
    return list_ ? *list_ : none;
}

std::vector<SharedMessage>& FolderList::edit() {
    if (!list_) {
        list_ = std::make_shared<std::vector<SharedMessage>>();
    } else if (handed_out_) {
        list_ = list_.use_count() == 1
                    ? std::make_shared<std::vector<SharedMessage>>(std::move(*list_))
                    : std::make_shared<std::vector<SharedMessage>>(*list_);
    }
    handed_out_ = false;
    return *list_;
}

SharedList FolderList::snapshot() {
    if (!list_) {
        list_ = std::make_shared<std::vector<SharedMessage>>();
    }
    handed_out_ = true;
    return list_;
}

namespace {

// Appends each record to its folder's list in `folders`, as `take` hands it over (a copy, or
// the record itself when the caller gives up its own). Records loaded together share one buffer
// per folder id: the folders seen last are found by that buffer, without hashing the id's text
// for every message.
template <class Records, class Take>
void group(Records& records, Take&& take, sync::HashMap<Id, FolderList>& folders) {
    constexpr std::size_t kRecent = 16;
    std::vector<std::pair<Id, FolderList*>> recent;
    for (auto& entry : records) {
        SharedMessage message = take(entry);
        auto hit = std::find_if(recent.begin(), recent.end(), [&](const auto& seen) {
            return seen.first.same_buffer(message->folder);
        });
        if (hit == recent.end()) {
            if (recent.size() == kRecent) {
                recent.pop_back();
            }
            recent.emplace(recent.begin(), message->folder, &folders[message->folder]);
            hit = recent.begin();
        }
        hit->second->edit().push_back(std::move(message));
    }
    for (auto& [folder, list] : folders) {
        sort_tail(list.edit());
    }
}

} // namespace

void Lists::rebuild_all(const MessageTable& table) {
    folders_.clear();
    group(
        table, [](const auto& entry) { return entry.second; }, folders_);
}

bool Lists::add_folders(std::vector<SharedMessage>&& records) {
    return add_grouped(group_folders(std::move(records)));
}

sync::HashMap<Id, FolderList> Lists::group_folders(std::vector<SharedMessage>&& records) {
    sync::HashMap<Id, FolderList> grouped;
    group(
        records, [](SharedMessage& m) { return std::move(m); }, grouped);
    records.clear();
    return grouped;
}

sync::HashMap<Id, FolderList> Lists::group_in_order(std::vector<SharedMessage>&& records) {
    sync::HashMap<Id, FolderList> grouped;
    if (!records.empty()) {
        const Id folder = records.front()->folder;
        grouped[folder].edit() = std::move(records);
    }
    records.clear();
    return grouped;
}

bool Lists::add_grouped(sync::HashMap<Id, FolderList>&& added) {
    if (std::any_of(added.begin(), added.end(),
                    [&](const auto& entry) { return folders_.contains(entry.first); })) {
        return false;
    }
    // Not `merge`: the maps' hashes are seeded apart, and merged nodes keep the old hash.
    for (auto& [folder, list] : added) {
        folders_.emplace(folder, std::move(list));
    }
    return true;
}

void Lists::rebuild(const ChangeSet& changes, const MessageTable& table) {
    if (changes.size() <= kOneByOne) {
        apply_each(changes, table);
    } else {
        apply_bulk(changes, table);
    }
}

void Lists::apply_each(const ChangeSet& changes, const MessageTable& table) {
    for (const auto& [id, previous] : changes) {
        if (!previous || !*previous) {
            continue;
        }
        const SharedMessage& p = *previous;
        auto it = folders_.find(p->folder);
        if (it == folders_.end() || it->second.messages().empty()) {
            continue;
        }
        const auto at = position(it->second.messages(), p);
        if (!at) {
            continue;
        }
        auto& messages = it->second.edit();
        messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    for (const auto& [id, previous] : changes) {
        auto current = table.find(id);
        if (current == table.end()) {
            continue;
        }
        const SharedMessage& m = current->second;
        FolderList& list = folders_[m->folder];
        auto& messages = list.edit();
        auto at = std::lower_bound(messages.begin(), messages.end(), m, CanonicalOrder{});
        if (at != messages.end() && compare_messages(**at, *m) == 0) {
            *at = m;
        } else {
            messages.insert(at, m);
        }
    }
}

// Leaving records are found at their places in display order and cut out in one pass per
// folder; entering ones are sorted among themselves and merged in, so a folder costs what it
// holds once, not a sort.
void Lists::apply_bulk(const ChangeSet& changes, const MessageTable& table) {
    sync::HashMap<Id, std::vector<std::size_t>> leaving;
    for (const auto& [id, previous] : changes) {
        if (!previous || !*previous) {
            continue;
        }
        auto it = folders_.find((*previous)->folder);
        if (it == folders_.end()) {
            continue;
        }
        if (const auto at = position(it->second.messages(), *previous)) {
            leaving[(*previous)->folder].push_back(*at);
        }
    }
    for (const auto& [folder, places] : leaving) {
        auto& messages = folders_.find(folder)->second.edit();
        for (const std::size_t at : places) {
            messages[at].reset();
        }
        std::erase_if(messages, [](const SharedMessage& m) { return !m; });
    }
    sync::HashMap<Id, std::size_t> entering; // folder -> where its new records start
    for (const auto& [id, previous] : changes) {
        auto current = table.find(id);
        if (current == table.end()) {
            continue;
        }
        const SharedMessage& m = current->second;
        auto& messages = folders_[m->folder].edit();
        entering.try_emplace(m->folder, messages.size());
        messages.push_back(m);
    }
    for (const auto& [folder, from] : entering) {
        auto& messages = folders_[folder].edit();
        sort_tail(messages, from);
        std::inplace_merge(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(from),
                           messages.end(), CanonicalOrder{});
    }
}

SharedList Lists::get(const Id& folder) {
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
        return std::make_shared<const std::vector<SharedMessage>>();
    }
    return it->second.snapshot();
}

} // namespace ostrel_jmap::cache::lists
