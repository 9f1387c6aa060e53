#pragma once

// A table of the engine that remembers what changed: every insert and removal puts its key into
// `changed` (what the next persist snapshot writes or deletes), and while a journal is present,
// the first change of a key records the value it had before (what the folder lists were built
// from).

#include <functional>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_jmap/sync/seeded_hash.hpp>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ostrel_jmap::sync {

using Id = ostrel_core::SharedString;

template <class K, class V> using HashMap = std::unordered_map<K, V, SeededHash, std::equal_to<>>;
template <class K> using HashSet = std::unordered_set<K, SeededHash, std::equal_to<>>;

template <class V> class TrackedMap {
public:
    using Map = HashMap<Id, V>;
    // Key -> the value before its first change since the journal was started (none: new key).
    using Journal = HashMap<Id, std::optional<V>>;

    const Map& map() const noexcept { return map_; }
    std::size_t size() const noexcept { return map_.size(); }
    bool empty() const noexcept { return map_.empty(); }
    bool contains(const Id& key) const { return map_.contains(key); }
    // The stored value, or nullptr; valid until the next change of the table.
    const V* find(const Id& key) const {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }

    // Inserts or replaces.
    void insert(const Id& key, V value) {
        auto it = map_.find(key);
        note(key, it == map_.end() ? std::nullopt : std::optional<V>(it->second));
        if (it == map_.end()) {
            map_.emplace(key, std::move(value));
        } else {
            it->second = std::move(value);
        }
    }

    // The removed value; none (and no change recorded) when the key was not there.
    std::optional<V> remove(const Id& key) {
        auto it = map_.find(key);
        if (it == map_.end()) {
            return std::nullopt;
        }
        std::optional<V> old(std::move(it->second));
        map_.erase(it);
        note(key, old);
        return old;
    }

    // Room for `n` keys without growing on the way.
    void reserve(std::size_t n) { map_.reserve(n); }
    // Inserts or replaces without a change mark (a value that came from the cache file).
    void insert_unmarked(const Id& key, V value) { map_.insert_or_assign(key, std::move(value)); }
    // An empty table hashing as this one does, so that `merge_unmarked` need not hash again.
    Map empty_like() const { return Map(0, map_.hash_function()); }
    // Takes over the entries of `other` (made by `empty_like`) whose keys the table lacks,
    // without change marks; the others stay in `other`. An empty table takes `other` whole
    // when that has at least its room.
    void merge_unmarked(Map& other) {
        if (map_.empty() && other.bucket_count() >= map_.bucket_count()) {
            map_.swap(other);
        } else {
            map_.merge(other);
        }
    }
    // Takes `other` without change marks: whole, its hasher too, in place of an empty table;
    // else entry by entry, replacing those of the same keys.
    void take_unmarked(Map&& other) {
        if (map_.empty()) {
            map_ = std::move(other);
            return;
        }
        for (auto& [key, value] : other) {
            map_.insert_or_assign(key, std::move(value));
        }
    }
    // Removes without a change mark (the cache file keeps its row).
    void remove_unmarked(const Id& key) { map_.erase(key); }

    // Records a key for the next snapshot without a change of the value (a row to delete).
    void mark_changed(const Id& key) { changed_.insert(key); }

    const HashSet<Id>& changed() const noexcept { return changed_; }
    // Hands the changed keys to a snapshot and starts an empty set.
    HashSet<Id> take_changed() { return std::exchange(changed_, HashSet<Id>{}); }

    bool has_journal() const noexcept { return journal_.has_value(); }
    // Takes the journal out and starts an empty one: changes from now on are recorded.
    std::optional<Journal> take_journal() { return std::exchange(journal_, Journal{}); }
    // Drops the journal: the next reader has to build from the whole table.
    void drop_journal() { journal_.reset(); }

private:
    void note(const Id& key, const std::optional<V>& before) {
        changed_.insert(key);
        if (journal_) {
            journal_->try_emplace(key, before);
        }
    }

    Map map_;
    HashSet<Id> changed_;
    std::optional<Journal> journal_;
};

} // namespace ostrel_jmap::sync
