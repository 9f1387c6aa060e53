#include "ostrel_caldav_tasks/store/decoded.hpp"

#include "ostrel_caldav_tasks/fold.hpp"
#include "ostrel_caldav_tasks/mapping.hpp"
#include "ostrel_caldav_tasks/store.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace ostrel_caldav_tasks::store {

namespace {

DecodedTask decode(const TaskEntry& entry, const TimeZone& time_zone) {
    DecodedTask d{entry.href, entry.list, entry.calendar, nullptr, {}};
    const ical::Component* vtodo = entry.calendar.first_child("VTODO");
    if (!vtodo)
        return d;
    auto keyed = std::make_shared<KeyedTask>(
        KeyedTask{mapping::task_from_vtodo(*vtodo, entry.href, entry.list, time_zone), {}});
    const Task& t = keyed->task;
    keyed->title_key = fold::title_key(t.title);
    d.keys.reserve(2 + t.steps.size() + t.categories.size());
    d.keys.push_back(keyed->title_key);
    d.keys.push_back(fold::title_key(t.note));
    for (const TaskStep& s : t.steps)
        d.keys.push_back(fold::title_key(s.title));
    for (const std::string& c : t.categories)
        d.keys.push_back(fold::title_key(c));
    d.task = std::move(keyed);
    return d;
}

bool read_from(const DecodedTask& d, const TaskEntry& entry) {
    return d.href == entry.href && d.list == entry.list && d.calendar == entry.calendar;
}

} // namespace

void DecodedTasks::refresh(const std::vector<TaskEntry>& entries, const TimeZone& time_zone) {
    if (!time_zone_ || !(*time_zone_ == time_zone)) {
        slots_.clear();
        time_zone_ = time_zone;
        checked_ = false;
    }
    if (checked_ && slots_.size() == entries.size())
        return;

    std::vector<DecodedTask> next;
    next.reserve(entries.size());
    std::vector<bool> taken(slots_.size(), false);
    // Built on the first entry that is not where the last one left off (a removal or a move).
    std::unordered_multimap<std::string, std::size_t> by_href;
    bool indexed = false;
    std::size_t expected = 0; // the slot after the one the previous entry was matched with
    for (const TaskEntry& entry : entries) {
        std::optional<std::size_t> from;
        if (expected < slots_.size() && !taken[expected] && read_from(slots_[expected], entry)) {
            from = expected;
        } else {
            if (!indexed) {
                for (std::size_t j = 0; j < slots_.size(); ++j)
                    if (!taken[j])
                        by_href.emplace(slots_[j].href, j);
                indexed = true;
            }
            const auto [first, last] = by_href.equal_range(entry.href);
            for (auto it = first; it != last && !from; ++it)
                if (!taken[it->second] && read_from(slots_[it->second], entry))
                    from = it->second;
        }
        if (from) {
            taken[*from] = true;
            next.push_back(std::move(slots_[*from]));
            expected = *from + 1;
        } else {
            next.push_back(decode(entry, time_zone));
        }
    }
    slots_ = std::move(next);
    checked_ = true;
    indexed_ = false;
}

void DecodedTasks::build_index() {
    flat_.clear();
    key_end_.clear();
    key_slot_.clear();
    slot_first_key_.clear();
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        slot_first_key_.push_back(key_end_.size());
        for (const std::string& key : slots_[s].keys) {
            flat_ += key;
            key_end_.push_back(flat_.size());
            key_slot_.push_back(s);
        }
    }
    slot_first_key_.push_back(key_end_.size());
    indexed_ = true;
}

namespace {

// The first `needle` (not empty) in `text` from `from` on, or none. As std::string::find does:
// the first byte through memchr, then a compare, which is fastest for a typed word; once the
// compares have cost as much as the text is long, glibc's memmem, which stays linear in the
// worst case, takes over for the rest of the search.
class Finder {
public:
    Finder(std::string_view text, std::string_view needle)
        : text_(text), needle_(needle), budget_(text.size()) {}

    std::optional<std::size_t> next(std::size_t from) {
        const char* const base = text_.data();
        const std::size_t n = needle_.size();
        while (!linear_) {
            if (from + n > text_.size())
                return std::nullopt;
            const void* at = std::memchr(base + from, needle_.front(), text_.size() - n + 1 - from);
            if (at == nullptr)
                return std::nullopt;
            const auto p = static_cast<std::size_t>(static_cast<const char*>(at) - base);
            if (std::memcmp(base + p + 1, needle_.data() + 1, n - 1) == 0)
                return p;
            from = p + 1;
            budget_ = budget_ > n ? budget_ - n : 0;
            linear_ = budget_ == 0;
        }
        if (from >= text_.size())
            return std::nullopt;
        const void* at = ::memmem(base + from, text_.size() - from, needle_.data(), n);
        if (at == nullptr)
            return std::nullopt;
        return static_cast<std::size_t>(static_cast<const char*>(at) - base);
    }

private:
    std::string_view text_;
    std::string_view needle_;
    std::size_t budget_;
    bool linear_ = false;
};

} // namespace

std::vector<std::size_t> DecodedTasks::find(std::string_view query_key) {
    std::vector<std::size_t> hits;
    if (query_key.empty()) {
        // Every key holds the empty key.
        for (std::size_t s = 0; s < slots_.size(); ++s)
            if (slots_[s].task)
                hits.push_back(s);
        return hits;
    }
    if (!indexed_)
        build_index();
    const std::size_t n = query_key.size();
    Finder finder(flat_, query_key);
    std::size_t pos = 0;
    std::size_t k = 0; // the key `pos` lies in: matches come in order, so it only moves on
    while (pos < flat_.size()) {
        const auto found = finder.next(pos);
        if (!found)
            break;
        const std::size_t p = *found;
        while (key_end_[k] <= p)
            ++k;
        if (p + n <= key_end_[k]) {
            const std::size_t s = key_slot_[k];
            hits.push_back(s);
            pos = key_end_[slot_first_key_[s + 1] - 1]; // on to the next slot's keys
        } else {
            // A match here runs into the next key; so would any later one in this key.
            pos = key_end_[k];
        }
    }
    return hits;
}

} // namespace ostrel_caldav_tasks::store
