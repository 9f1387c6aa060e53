// Ranked recipient suggestions for a typed text (fields.hpp), and a store's own ranking when it
// keeps no index (state.hpp).

#include <algorithm>
#include <deque>
#include <memory>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/ranking.hpp>
#include <ostrel_jmap_contacts/state.hpp>

namespace ostrel_jmap_contacts {

namespace fields {

void add_entry_addresses(std::vector<RankedAddress>& list, std::span<const std::string> preferred,
                         const ContactEntry& entry, std::size_t max_rows) {
    const auto rows = std::min(max_rows, entry.emails.size());
    for (std::size_t i = 0; i < rows; ++i) {
        const auto address = ostrel_core::text::trim(entry.emails[i].address);
        if (address.empty())
            continue;
        const auto key = address_key(address);
        if (std::any_of(list.begin(), list.end(),
                        [&](const RankedAddress& r) { return address_key(r.address) == key; }))
            continue;
        std::size_t rank = entry.favorite ? 1 : 2;
        std::size_t position = 0;
        for (std::size_t p = 0; p < preferred.size(); ++p)
            if (address_key(preferred[p]) == key) {
                rank = 0;
                position = p;
                break;
            }
        list.push_back(
            {rank, position, entry.sort_name, i, entry.display_name, std::string(address)});
    }
}

std::vector<AddressSuggestion> rank_address_suggestions(state::ContactStore& store,
                                                        std::string_view text,
                                                        const SuggestionOptions& options) {
    if (search_tokens(text).empty())
        return {};
    return store.address_suggestions(text, options);
}

} // namespace fields

namespace state {

std::vector<fields::AddressSuggestion>
ContactStore::address_suggestions(std::string_view text, const fields::SuggestionOptions& options) {
    const auto tokens = fields::search_tokens(text);
    if (tokens.empty())
        return {};
    // The found entries with all their rows, then the first row of each member of a group whose
    // folded name holds every word.
    std::vector<std::pair<std::shared_ptr<const fields::ContactEntry>, std::size_t>> entries;
    for (auto& entry : search(text)) {
        const auto rows = entry->emails.size();
        entries.emplace_back(std::move(entry), rows);
    }
    for (const auto& group : groups()) {
        const auto name = fields::fold(group.name);
        if (!std::all_of(tokens.begin(), tokens.end(), [&](const fields::SearchToken& t) {
                return name.find(t.folded) != std::string::npos;
            }))
            continue;
        for (const auto& key : group.members)
            if (auto member = shared_contact(key))
                entries.emplace_back(std::move(member), 1);
    }
    // The ranker views the keys: a deque keeps them where they are while it grows.
    std::deque<std::string> keys;
    ranking::Ranker ranker(options.preferred, entries.size(), options.limit);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const auto& [entry, max_rows] = entries[e];
        const auto& order = keys.emplace_back(ranking::order_key(entry->sort_name));
        const auto head = ranking::order_head(order);
        const auto rows = std::min(max_rows, entry->emails.size());
        for (std::size_t i = 0; i < rows; ++i) {
            const auto& key = keys.emplace_back(fields::address_key(entry->emails[i].address));
            ranker.offer(key, ranking::key_hash(key), entry->favorite, head, order, i, e);
        }
    }
    std::vector<fields::AddressSuggestion> out;
    for (const auto& c : ranker.take()) {
        const auto& entry = *entries[c.source].first;
        out.push_back({entry.display_name,
                       std::string(ostrel_core::text::trim(entry.emails[c.email_index].address))});
    }
    return out;
}

} // namespace state

} // namespace ostrel_jmap_contacts
