// Ranked recipient suggestions for a typed text (fields.hpp).

#include <algorithm>
#include <memory>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <unordered_set>

namespace ostrel_jmap_contacts::fields {
namespace {

std::vector<std::string> address_keys(std::span<const std::string> addresses) {
    std::vector<std::string> keys;
    keys.reserve(addresses.size());
    for (const auto& a : addresses)
        keys.push_back(address_key(a));
    return keys;
}

// The rows `add_entry_addresses` appends, each handed to `add(rank, position, row, address)`,
// with the address keys seen so far kept in `keys` and those of the preferred addresses made
// once, so that a long list is not lower-cased again for every row.
template <class Add>
void new_rows(std::unordered_set<std::string>& keys, std::span<const std::string> preferred_keys,
              const ContactEntry& entry, std::size_t max_rows, Add&& add) {
    const auto rows = std::min(max_rows, entry.emails.size());
    for (std::size_t i = 0; i < rows; ++i) {
        const auto address = ostrel_core::text::trim(entry.emails[i].address);
        if (address.empty())
            continue;
        const auto [key, fresh] = keys.insert(address_key(address));
        if (!fresh)
            continue;
        std::size_t rank = entry.favorite ? 1 : 2;
        std::size_t position = 0;
        const auto preferred = std::find(preferred_keys.begin(), preferred_keys.end(), *key);
        if (preferred != preferred_keys.end()) {
            rank = 0;
            position = static_cast<std::size_t>(preferred - preferred_keys.begin());
        }
        add(rank, position, i, address);
    }
}

// A `RankedAddress` that points into its entry instead of copying its texts: only the few
// placed first are made into suggestions.
struct Candidate {
    std::size_t rank = 2;
    std::size_t position = 0;
    std::size_t email_index = 0;
    const ContactEntry* entry = nullptr;
    std::string_view address; // trimmed, in the entry
};

} // namespace

void add_entry_addresses(std::vector<RankedAddress>& list, std::span<const std::string> preferred,
                         const ContactEntry& entry, std::size_t max_rows) {
    std::unordered_set<std::string> keys;
    for (const auto& r : list)
        keys.insert(address_key(r.address));
    new_rows(
        keys, address_keys(preferred), entry, max_rows,
        [&](std::size_t rank, std::size_t position, std::size_t row, std::string_view address) {
            list.push_back(
                {rank, position, entry.sort_name, row, entry.display_name, std::string(address)});
        });
}

std::vector<AddressSuggestion> rank_address_suggestions(state::ContactStore& store,
                                                        std::string_view text,
                                                        const SuggestionOptions& options) {
    const auto tokens = search_tokens(text);
    std::vector<AddressSuggestion> out;
    if (tokens.empty())
        return out;
    const auto preferred_keys = address_keys(options.preferred);
    std::vector<Candidate> list;
    std::unordered_set<std::string> keys;
    const auto into_list = [&list](const ContactEntry& entry) {
        return [&list, &entry](std::size_t rank, std::size_t position, std::size_t row,
                               std::string_view address) {
            list.push_back({rank, position, row, &entry, address});
        };
    };
    // The candidates point into these, which stay untouched until the end.
    const auto pool = store.suggestion_pool(text);
    // Every entry gives a row or more: sized once instead of rehashed and moved while growing.
    keys.reserve(pool.found.size() + pool.members.size());
    list.reserve(pool.found.size() + pool.members.size());
    for (const auto& entry : pool.found)
        new_rows(keys, preferred_keys, *entry, entry->emails.size(), into_list(*entry));
    for (const auto& member : pool.members)
        new_rows(keys, preferred_keys, *member, 1, into_list(*member));
    // The order of a stable sort, with each sort name's initial found once rather than per
    // comparison, and only the first `limit` placed.
    std::vector<std::optional<std::string>> initials;
    initials.reserve(list.size());
    for (const auto& c : list)
        initials.push_back(initial_letter(c.entry->sort_name));
    const auto before = [&](std::size_t x, std::size_t y) {
        const auto& a = list[x];
        const auto& b = list[y];
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.rank == 0 && a.position != b.position)
            return a.position < b.position;
        const auto& ia = initials[x];
        const auto& ib = initials[y];
        if (ia.has_value() != ib.has_value())
            return ia.has_value();
        if (ia && *ia != *ib)
            return *ia < *ib;
        if (a.entry->sort_name != b.entry->sort_name)
            return a.entry->sort_name < b.entry->sort_name;
        if (a.email_index != b.email_index)
            return a.email_index < b.email_index;
        return x < y;
    };
    std::vector<std::size_t> order(list.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto count = options.limit == 0 ? list.size() : std::min(options.limit, list.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count),
                      order.end(), before);
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& c = list[order[i]];
        out.push_back({c.entry->display_name, std::string(c.address)});
    }
    return out;
}

} // namespace ostrel_jmap_contacts::fields
