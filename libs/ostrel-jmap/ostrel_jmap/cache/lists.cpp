#include <algorithm>
#include <ostrel_jmap/cache/lists.hpp>

namespace ostrel_jmap::cache::lists {

namespace {

using ostrel_core::store::CanonicalOrder;
using ostrel_core::store::compare_messages;

constexpr std::size_t kOneByOne = 64;

void sort_list(std::vector<SharedMessage>& messages) {
    if (messages.size() > 1) {
        std::stable_sort(messages.begin(), messages.end(), CanonicalOrder{});
    }
}

} // namespace

void Lists::rebuild_all(const MessageTable& table) {
    for (auto& [folder, list] : folders_) {
        list.messages.clear();
        list.snapshot.reset();
    }
    for (const auto& [id, message] : table) {
        folders_[message->folder].messages.push_back(message);
    }
    for (auto it = folders_.begin(); it != folders_.end();) {
        if (it->second.messages.empty()) {
            it = folders_.erase(it);
        } else {
            sort_list(it->second.messages);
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
        if (it == folders_.end() || it->second.messages.empty()) {
            continue;
        }
        auto& messages = it->second.messages;
        auto at = std::lower_bound(messages.begin(), messages.end(), p, CanonicalOrder{});
        if (at == messages.end() || compare_messages(**at, *p) != 0) {
            at = std::find_if(messages.begin(), messages.end(),
                              [&](const SharedMessage& m) { return m->id == p->id; });
            if (at == messages.end()) {
                continue;
            }
        }
        messages.erase(at);
        it->second.snapshot.reset();
    }
    for (const auto& [id, previous] : changes) {
        auto current = table.find(id);
        if (current == table.end()) {
            continue;
        }
        const SharedMessage& m = current->second;
        FolderList& list = folders_[m->folder];
        auto at = std::lower_bound(list.messages.begin(), list.messages.end(), m, CanonicalOrder{});
        if (at != list.messages.end() && compare_messages(**at, *m) == 0) {
            *at = m;
        } else {
            list.messages.insert(at, m);
        }
        list.snapshot.reset();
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
        std::erase_if(it->second.messages,
                      [&](const SharedMessage& m) { return ids.contains(m->id); });
        it->second.snapshot.reset();
    }
    sync::HashSet<Id> touched;
    for (const auto& [id, previous] : changes) {
        auto current = table.find(id);
        if (current == table.end()) {
            continue;
        }
        FolderList& list = folders_[current->second->folder];
        list.messages.push_back(current->second);
        list.snapshot.reset();
        touched.insert(current->second->folder);
    }
    for (const Id& folder : touched) {
        sort_list(folders_[folder].messages);
    }
}

SharedList Lists::get(const Id& folder) {
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
        return std::make_shared<const std::vector<SharedMessage>>();
    }
    if (!it->second.snapshot) {
        it->second.snapshot =
            std::make_shared<const std::vector<SharedMessage>>(it->second.messages);
    }
    return it->second.snapshot;
}

} // namespace ostrel_jmap::cache::lists
