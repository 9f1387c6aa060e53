#include <algorithm>
#include <ostrel_jmap/cache/lists.hpp>

namespace ostrel_jmap::cache::lists {

namespace {

using ostrel_core::store::CanonicalOrder;
using ostrel_core::store::compare_messages;

constexpr std::size_t kOneByOne = 64;

// Sorts on copies of the keys, so that the comparisons stay in one array instead of following
// every pointer to its record. Ids are unique within a folder, so the order is total and
// needs no stable sort.
void sort_list(std::vector<SharedMessage>& messages) {
    if (messages.size() < 2) {
        return;
    }
    struct Key {
        ostrel_core::store::Instant date;
        std::string_view id;
        std::uint32_t at;
    };
    std::vector<Key> keys;
    keys.reserve(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        keys.push_back({messages[i]->date, messages[i]->id.view(), static_cast<std::uint32_t>(i)});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.date != b.date) {
            return b.date < a.date; // newest first
        }
        return a.id < b.id;
    });
    std::vector<SharedMessage> sorted;
    sorted.reserve(messages.size());
    for (const Key& key : keys) {
        sorted.push_back(std::move(messages[key.at]));
    }
    messages = std::move(sorted);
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

void Lists::rebuild_all(const MessageTable& table) {
    for (auto& [folder, list] : folders_) {
        list = FolderList{};
    }
    // Records loaded together share one buffer per folder id: the folders seen last are found
    // by that buffer, without hashing the id's text for every message.
    constexpr std::size_t kRecent = 16;
    std::vector<std::pair<Id, FolderList*>> recent;
    for (const auto& [id, message] : table) {
        auto hit = std::find_if(recent.begin(), recent.end(), [&](const auto& entry) {
            return entry.first.same_buffer(message->folder);
        });
        if (hit == recent.end()) {
            if (recent.size() == kRecent) {
                recent.pop_back();
            }
            recent.emplace(recent.begin(), message->folder, &folders_[message->folder]);
            hit = recent.begin();
        }
        hit->second->edit().push_back(message);
    }
    for (auto it = folders_.begin(); it != folders_.end();) {
        if (it->second.messages().empty()) {
            it = folders_.erase(it);
        } else {
            sort_list(it->second.edit());
            ++it;
        }
    }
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
        auto& messages = it->second.edit();
        auto at = std::lower_bound(messages.begin(), messages.end(), p, CanonicalOrder{});
        if (at == messages.end() || compare_messages(**at, *p) != 0) {
            at = std::find_if(messages.begin(), messages.end(),
                              [&](const SharedMessage& m) { return m->id == p->id; });
            if (at == messages.end()) {
                continue;
            }
        }
        messages.erase(at);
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

void Lists::apply_bulk(const ChangeSet& changes, const MessageTable& table) {
    sync::HashMap<Id, sync::HashSet<Id>> leaving;
    for (const auto& [id, previous] : changes) {
        if (previous && *previous) {
            leaving[(*previous)->folder].insert((*previous)->id);
        }
    }
    for (const auto& [folder, ids] : leaving) {
        auto it = folders_.find(folder);
        if (it == folders_.end()) {
            continue;
        }
        std::erase_if(it->second.edit(),
                      [&](const SharedMessage& m) { return ids.contains(m->id); });
    }
    sync::HashSet<Id> touched;
    for (const auto& [id, previous] : changes) {
        auto current = table.find(id);
        if (current == table.end()) {
            continue;
        }
        FolderList& list = folders_[current->second->folder];
        list.edit().push_back(current->second);
        touched.insert(current->second->folder);
    }
    for (const Id& folder : touched) {
        sort_list(folders_[folder].edit());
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
