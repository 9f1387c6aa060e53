// Ranked recipient suggestions for a typed text (fields.hpp).

#include <algorithm>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <type_traits>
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

// `add_entry_addresses` with the address keys of `list` kept in `keys` and those of `preferred`
// made once, so that a long list is not lower-cased again for every row. An entry the caller
// gives up (an rvalue) lends its texts instead of having them copied: its names to the row
// looked at last, each row's address to that row.
template <class Entry>
void add_addresses(std::vector<RankedAddress>& list, std::unordered_set<std::string>& keys,
                   std::span<const std::string> preferred_keys, Entry&& entry,
                   std::size_t max_rows) {
    constexpr bool owned =
        std::is_rvalue_reference_v<Entry&&> && !std::is_const_v<std::remove_reference_t<Entry>>;
    const auto rows = std::min(max_rows, entry.emails.size());
    for (std::size_t i = 0; i < rows; ++i) {
        const auto address = ostrel_core::text::trim(entry.emails[i].address);
        if (address.empty())
            continue;
        const auto [key, fresh] = keys.insert(address_key(address));
        if (!fresh)
            continue;
        const auto preferred = std::find(preferred_keys.begin(), preferred_keys.end(), *key);
        RankedAddress ranked;
        ranked.rank = entry.favorite ? 1 : 2;
        if (preferred != preferred_keys.end()) {
            ranked.rank = 0;
            ranked.position = static_cast<std::size_t>(preferred - preferred_keys.begin());
        }
        ranked.email_index = i;
        // A row's address serves that row alone: taken when it needs no trimming.
        if (owned && address.size() == entry.emails[i].address.size())
            ranked.address = std::move(entry.emails[i].address);
        else
            ranked.address = std::string(address);
        if (owned && i + 1 == rows) {
            ranked.sort_name = std::move(entry.sort_name);
            ranked.name = std::move(entry.display_name);
        } else {
            ranked.sort_name = entry.sort_name;
            ranked.name = entry.display_name;
        }
        list.push_back(std::move(ranked));
    }
}

} // namespace

void add_entry_addresses(std::vector<RankedAddress>& list, std::span<const std::string> preferred,
                         const ContactEntry& entry, std::size_t max_rows) {
    std::unordered_set<std::string> keys;
    for (const auto& r : list)
        keys.insert(address_key(r.address));
    add_addresses(list, keys, address_keys(preferred), entry, max_rows);
}

std::vector<AddressSuggestion> rank_address_suggestions(state::ContactStore& store,
                                                        std::string_view text,
                                                        const SuggestionOptions& options) {
    const auto tokens = search_tokens(text);
    std::vector<AddressSuggestion> out;
    if (tokens.empty())
        return out;
    const auto preferred_keys = address_keys(options.preferred);
    std::vector<RankedAddress> list;
    std::unordered_set<std::string> keys;
    for (auto& entry : store.search(text)) {
        const auto rows = entry.emails.size();
        add_addresses(list, keys, preferred_keys, std::move(entry), rows);
    }
    for (const auto& group : store.groups()) {
        const auto name = fold(group.name);
        const bool matches = std::all_of(tokens.begin(), tokens.end(), [&](const SearchToken& t) {
            return name.find(t.folded) != std::string::npos;
        });
        if (!matches)
            continue;
        for (const auto& key : group.members)
            if (auto member = store.contact(key))
                add_addresses(list, keys, preferred_keys, std::move(*member), 1);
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
