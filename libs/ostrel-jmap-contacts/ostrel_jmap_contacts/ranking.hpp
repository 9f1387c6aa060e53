#pragma once

// The ranking of recipient suggestions, shared by a store that reads its entries and by the
// contacts index, which reads its own tables: an order key per sort name, the address keys seen
// so far, and the choice of the best rows, which keeps no more of them than it hands out.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_jmap_contacts::ranking {

// The sort name as one byte string that compares as the suggestions order names: those with a
// letter first, then by initial, then by bytes.
std::string order_key(std::string_view sort_name);

// The key's first eight bytes, zero-padded, as a number that orders as they do: most rows are
// placed without reading their key.
std::uint64_t order_head(std::string_view key);

std::size_t key_hash(std::string_view key);

// Keys (never empty) with a value each, viewed, not copied; open addressing, grown when half full.
class KeyTable {
public:
    explicit KeyTable(std::size_t expected = 0);
    // False, and nothing changed, when the key is there already.
    bool insert(std::size_t hash, std::string_view key, std::size_t value = 0);
    const std::size_t* find(std::size_t hash, std::string_view key) const;
    bool empty() const { return size_ == 0; }

private:
    struct Slot {
        std::size_t hash = 0;
        std::string_view key; // empty: a free slot
        std::size_t value = 0;
    };
    std::size_t slot_of(std::size_t hash, std::string_view key) const;
    void grow();
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

struct Candidate {
    std::size_t rank = 2;     // 0 preferred, 1 favourite, 2 any other
    std::size_t position = 0; // in the preferred addresses, when rank is 0
    std::uint64_t order_head = 0;
    std::string_view order_key;
    std::size_t email_index = 0; // over all e-mail rows of the entry
    std::size_t source = 0;      // the caller's entry
    std::size_t sequence = 0;    // earlier rows first among equals
};

// One e-mail row after another, each address once (the first row wins), and the best `limit`
// (0: all) of them in order.
class Ranker {
public:
    Ranker(std::span<const std::string> preferred, std::size_t expected_rows, std::size_t limit);
    // A row whose key is empty (a blank address) or was offered before is left out.
    void offer(std::string_view key, std::size_t hash, bool favorite, std::uint64_t order_head,
               std::string_view order_key, std::size_t email_index, std::size_t source);
    // Best first.
    std::vector<Candidate> take();

private:
    std::vector<std::string> preferred_keys_;
    KeyTable preferred_;
    KeyTable seen_;
    std::size_t limit_;
    std::size_t offered_ = 0;
    std::vector<Candidate> kept_; // while limited, a heap with the last of them on top
};

} // namespace ostrel_jmap_contacts::ranking
