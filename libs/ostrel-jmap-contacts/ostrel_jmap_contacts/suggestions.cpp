// Ranked recipient suggestions for a typed text (fields.hpp).

#include <algorithm>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <unordered_set>

namespace ostrel_jmap_contacts::fields {
namespace {

// `add_entry_addresses` with the address keys of `list` kept in `keys`, so that a long list is
// not lower-cased again for every row.
void add_addresses(std::vector<RankedAddress>& list, std::unordered_set<std::string>& keys,
                   std::span<const std::string> preferred, const ContactEntry& entry,
                   std::size_t max_rows) {
    const auto rows = std::min(max_rows, entry.emails.size());
    for (std::size_t i = 0; i < rows; ++i) {
        const auto address = ostrel_core::text::trim(entry.emails[i].address);
        if (address.empty())
            continue;
        auto key = address_key(address);
        if (keys.contains(key))
            continue;
        RankedAddress ranked;
        ranked.rank = entry.favorite ? 1 : 2;
        for (std::size_t p = 0; p < preferred.size(); ++p)
            if (address_key(preferred[p]) == key) {
                ranked.rank = 0;
                ranked.position = p;
                break;
            }
        ranked.sort_name = entry.sort_name;
        ranked.email_index = i;
        ranked.name = entry.display_name;
        ranked.address = std::string(address);
        list.push_back(std::move(ranked));
        keys.insert(std::move(key));
    }
}

} // namespace

void add_entry_addresses(std::vector<RankedAddress>& list, std::span<const std::string> preferred,
                         const ContactEntry& entry, std::size_t max_rows) {
    std::unordered_set<std::string> keys;
    for (const auto& r : list)
        keys.insert(address_key(r.address));
    add_addresses(list, keys, preferred, entry, max_rows);
}

std::vector<AddressSuggestion> rank_address_suggestions(state::ContactStore& store,
                                                        std::string_view text,
                                                        const SuggestionOptions& options) {
    const auto tokens = search_tokens(text);
    std::vector<AddressSuggestion> out;
    if (tokens.empty())
        return out;
    std::vector<RankedAddress> list;
    std::unordered_set<std::string> keys;
    for (const auto& entry : store.search(text))
        add_addresses(list, keys, options.preferred, entry, entry.emails.size());
    for (const auto& group : store.groups()) {
        const auto name = fold(group.name);
        const bool matches = std::all_of(tokens.begin(), tokens.end(), [&](const SearchToken& t) {
            return name.find(t.folded) != std::string::npos;
        });
        if (!matches)
            continue;
        for (const auto& key : group.members)
            if (const auto member = store.contact(key))
                add_addresses(list, keys, options.preferred, *member, 1);
    }
    // The order of a stable sort, with each sort name's initial found once rather than per
    // comparison, and only the first `limit` placed.
    std::vector<std::optional<std::string>> initials;
    initials.reserve(list.size());
    for (const auto& r : list)
        initials.push_back(initial_letter(r.sort_name));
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
        if (a.sort_name != b.sort_name)
            return a.sort_name < b.sort_name;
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
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({std::move(list[order[i]].name), std::move(list[order[i]].address)});
    return out;
}

} // namespace ostrel_jmap_contacts::fields
