// Ranked rows of recipient suggestions (ranking.hpp).

#include <algorithm>
#include <bit>
#include <functional>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/ranking.hpp>

namespace ostrel_jmap_contacts::ranking {

std::string order_key(std::string_view sort_name) {
    // A name with an initial: 0, the initial, 0, the name; one without: 1, the name. An initial
    // holds no 0 byte, so a shorter initial that begins a longer one sorts first, as it does
    // alone.
    std::string key;
    if (const auto initial = fields::initial_letter(sort_name)) {
        key.reserve(sort_name.size() + initial->size() + 2);
        key.push_back('\0');
        key += *initial;
        key.push_back('\0');
    } else {
        key.reserve(sort_name.size() + 1);
        key.push_back('\1');
    }
    key += sort_name;
    return key;
}

std::uint64_t order_head(std::string_view key) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i)
        head = (head << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return head;
}

std::size_t key_hash(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

KeyTable::KeyTable(std::size_t expected)
    : slots_(std::bit_ceil(std::max<std::size_t>(16, expected * 2))) {}

std::size_t KeyTable::slot_of(std::size_t hash, std::string_view key) const {
    const auto mask = slots_.size() - 1;
    for (auto i = hash & mask;; i = (i + 1) & mask) {
        const auto& s = slots_[i];
        if (s.key.empty() || (s.hash == hash && s.key == key))
            return i;
    }
}

void KeyTable::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const auto& s : old)
        if (!s.key.empty())
            slots_[slot_of(s.hash, s.key)] = s;
}

bool KeyTable::insert(std::size_t hash, std::string_view key, std::size_t value) {
    auto& slot = slots_[slot_of(hash, key)];
    if (!slot.key.empty())
        return false;
    slot = {hash, key, value};
    if (++size_ * 2 > slots_.size())
        grow();
    return true;
}

const std::size_t* KeyTable::find(std::size_t hash, std::string_view key) const {
    const auto& slot = slots_[slot_of(hash, key)];
    return slot.key.empty() ? nullptr : &slot.value;
}

namespace {

bool before(const Candidate& a, const Candidate& b) {
    if (a.rank != b.rank)
        return a.rank < b.rank;
    if (a.rank == 0 && a.position != b.position)
        return a.position < b.position;
    if (a.order_head != b.order_head)
        return a.order_head < b.order_head;
    if (a.order_key != b.order_key)
        return a.order_key < b.order_key;
    if (a.email_index != b.email_index)
        return a.email_index < b.email_index;
    return a.sequence < b.sequence;
}

} // namespace

Ranker::Ranker(std::span<const std::string> preferred, std::size_t expected_rows, std::size_t limit)
    : preferred_(preferred.size()), seen_(expected_rows), limit_(limit) {
    preferred_keys_.reserve(preferred.size());
    for (const auto& a : preferred)
        preferred_keys_.push_back(fields::address_key(a));
    // The first place of an address counts; the table views the keys, which stay put.
    for (std::size_t i = 0; i < preferred_keys_.size(); ++i)
        if (!preferred_keys_[i].empty())
            preferred_.insert(key_hash(preferred_keys_[i]), preferred_keys_[i], i);
    if (limit_ != 0)
        kept_.reserve(limit_);
}

void Ranker::offer(std::string_view key, std::size_t hash, bool favorite, std::uint64_t order_head,
                   std::string_view order_key, std::size_t email_index, std::size_t source) {
    if (key.empty() || !seen_.insert(hash, key))
        return;
    Candidate c{favorite ? 1u : 2u, 0, order_head, order_key, email_index, source, offered_++};
    if (!preferred_.empty())
        if (const auto* position = preferred_.find(hash, key)) {
            c.rank = 0;
            c.position = *position;
        }
    if (limit_ == 0) {
        kept_.push_back(c);
    } else if (kept_.size() < limit_) {
        kept_.push_back(c);
        std::push_heap(kept_.begin(), kept_.end(), before);
    } else if (before(c, kept_.front())) {
        std::pop_heap(kept_.begin(), kept_.end(), before);
        kept_.back() = c;
        std::push_heap(kept_.begin(), kept_.end(), before);
    }
}

std::vector<Candidate> Ranker::take() {
    if (limit_ == 0)
        std::sort(kept_.begin(), kept_.end(), before);
    else
        std::sort_heap(kept_.begin(), kept_.end(), before);
    return std::move(kept_);
}

} // namespace ostrel_jmap_contacts::ranking
