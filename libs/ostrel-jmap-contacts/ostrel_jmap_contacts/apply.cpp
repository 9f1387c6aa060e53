// Server results folded into the contacts state (state.hpp): what the user changed and has not
// sent yet wins for the time being, and a card in conflict keeps its local version while the
// conflict records the server's newest one.

#include <algorithm>
#include <ostrel_jmap_contacts/state.hpp>
#include <unordered_map>
#include <unordered_set>

namespace ostrel_jmap_contacts::state {
namespace {

// The first account marked personal wins, else the first one listed, and only an empty list gives
// null. The pointer goes into the given vector, so it must not be used after that vector is moved
// or changed.
const ContactsAccount* primary_of(const std::vector<ContactsAccount>& list) {
    for (const auto& a : list)
        if (a.personal)
            return &a;
    return list.empty() ? nullptr : &list.front();
}

// The result is a view into the card's own string, so a caller has to copy it before the card is
// moved. A card that is no object, or whose id is missing or not a string, gives nullopt.
std::optional<std::string_view> id_of(const Json& card) {
    if (!card.is_object())
        return std::nullopt;
    const auto it = card.find("id");
    if (it == card.end() || !it->is_string())
        return std::nullopt;
    return std::string_view(it->get_ref<const std::string&>());
}

} // namespace

bool ContactsState::pending_card_op(std::string_view account_id, std::string_view id) const {
    return std::any_of(queue.begin(), queue.end(),
                       [&](const PendingOp& op) { return op.concerns_card(account_id, id); });
}

// Returns true only when the list of cards changed; an update to a conflict alone gives false. The
// caller looks up found and position against the current cards, and position counts only when
// found is true.
bool ContactsState::merge_server_card(std::string_view account_id, std::string id, Json card,
                                      bool found, std::size_t position, bool pending) {
    const auto key = object_key(account_id, id);
    // Conflicts are looked at before pending, so a card that has both still gets the newest server
    // version recorded. An empty stored version stands for a card gone from the server, and it is
    // filled again if the card comes back. An equal version marks nothing.
    if (const auto conflict = conflicts.find(key); conflict != conflicts.end()) {
        if (!conflict->second || !json_equal(*conflict->second, card)) {
            conflict->second = std::move(card);
            changes.mark_meta(CONFLICTS_META);
        }
        return false;
    }
    // The server's card is dropped here, not stored, and the key stays in unconfirmed because the
    // erase comes later.
    if (pending)
        return false;
    // This happens even when the card turns out equal below, so a call can mark the meta data and
    // still return false.
    if (unconfirmed.erase(key) > 0)
        changes.mark_meta(SMALL_META);
    if (only_in_trusted_books(account_id, card)) {
        if (!found)
            return false;
        // Erasing moves every later card down by one index, so a caller that keeps positions
        // across calls has to correct them, as apply_all_cards does.
        cards.erase(cards.begin() + static_cast<std::ptrdiff_t>(position));
        mark_card(key);
        return true;
    }
    if (found) {
        auto& entry = cards[position];
        if (json_equal(entry.raw, card))
            return false;
        entry.changed();
        entry.raw = std::move(card);
        mark_card(key);
        return true;
    }
    // The id is moved away here; key was built from it at the top and is still good for mark_card.
    cards.push_back({std::string(account_id), std::move(id), std::move(card), nullptr});
    mark_card(key);
    return true;
}

// Removals run before the cards, so an id found in both lists is dropped first and then added back
// from the card, leaving it present. The new state is stored even if no card changed.
bool ContactsState::apply_card_changes(std::string_view account_id, remote::CardChanges result) {
    bool changed = false;
    for (const auto& id : result.destroyed) {
        const auto key = object_key(account_id, id);
        if (const auto conflict = conflicts.find(key); conflict != conflicts.end()) {
            // The conflict stays and so does the local card; only the server's side is emptied. A
            // repeated removal finds it empty already and marks nothing.
            if (conflict->second) {
                conflict->second.reset();
                changes.mark_meta(CONFLICTS_META);
            }
            continue;
        }
        if (pending_card_op(account_id, id))
            continue;
        const auto before = cards.size();
        std::erase_if(cards, [&](const CardEntry& c) {
            if (c.account != account_id || c.id != id)
                return false;
            mark_card(key);
            return true;
        });
        changed = changed || cards.size() != before;
        if (unconfirmed.erase(key) > 0)
            changes.mark_meta(SMALL_META);
    }
    for (auto& card : result.cards) {
        const auto id = id_of(card);
        if (!id)
            continue;
        // The id is a view into card, which is moved below, so it is copied first.
        std::string card_id(*id);
        // The position is searched anew for each card, because the merge before it may have added
        // or erased one.
        std::optional<std::size_t> position;
        for (std::size_t i = 0; i < cards.size(); ++i)
            if (cards[i].account == account_id && cards[i].id == card_id) {
                position = i;
                break;
            }
        // Worked out before the call, since card_id is moved in the same argument list.
        const bool pending = pending_card_op(account_id, card_id);
        // The operator |= makes the merge run for each card, while a short-circuiting || would
        // skip it once changed is true.
        changed |= merge_server_card(account_id, std::move(card_id), std::move(card),
                                     position.has_value(), position.value_or(0), pending);
    }
    states[std::string(account_id)] = std::move(result.new_state);
    changes.mark_meta(SMALL_META);
    return changed;
}

bool ContactsState::apply_all_cards(std::string_view account_id, std::string new_state,
                                    std::vector<Json> list) {
    // One pass over the queue collects the ids, which saves a scan of the queue for each card.
    std::unordered_set<std::string> pending;
    for (const auto& op : queue)
        if (op.is_card_op() && op.account() == account_id)
            pending.insert(op.object_id());
    // What the filter leaves out is absent from fetched_ids too, so the steps below treat it like
    // a card the server did not send.
    auto fetched = trusted_card_filter(*this, account_id, std::move(list));
    std::unordered_set<std::string> fetched_ids;
    fetched_ids.reserve(fetched.size());
    for (const auto& [id, card] : fetched)
        fetched_ids.insert(id);
    bool noted = false;
    // A conflict of this account whose card was not fetched loses its server version, but the
    // conflict itself stays. Other accounts and keys that cannot be split are passed over.
    for (auto& [key, server] : conflicts) {
        const auto parts = split_key(key);
        if (!parts || parts->first != account_id ||
            fetched_ids.contains(std::string(parts->second)))
            continue;
        if (server) {
            server.reset();
            noted = true;
        }
    }
    if (noted)
        changes.mark_meta(CONFLICTS_META);
    const auto before = cards.size();
    std::erase_if(cards, [&](const CardEntry& c) {
        if (c.account != account_id || pending.contains(c.id) || fetched_ids.contains(c.id))
            return false;
        mark_card(c.key());
        return true;
    });
    bool changed = cards.size() != before;
    // Built after the erase above, which shifts indexes.
    std::unordered_map<std::string, std::size_t> positions;
    for (std::size_t i = 0; i < cards.size(); ++i)
        if (cards[i].account == account_id)
            positions.emplace(cards[i].id, i);
    for (auto& [id, card] : fetched) {
        const auto it = positions.find(id);
        const bool found = it != positions.end();
        const std::size_t position = found ? it->second : 0;
        const bool is_pending = pending.contains(id);
        const auto count = cards.size();
        changed |= merge_server_card(account_id, id, std::move(card), found, position, is_pending);
        // The size tells what the merge did: smaller means erased at position, larger means
        // appended, equal means replaced or left alone. With a at 0, b at 1 and c at 2, losing b
        // moves c to 1 and leaves a at 0.
        if (cards.size() < count) {
            // A held card was only in trusted books and went: later positions moved up.
            positions.erase(id);
            for (auto& [other, at] : positions)
                if (at > position)
                    --at;
        } else if (cards.size() > count) {
            // Recorded so that a second card with the same id replaces this one and is not
            // appended again.
            positions.emplace(id, cards.size() - 1);
        }
    }
    states[std::string(account_id)] = std::move(new_state);
    changes.mark_meta(SMALL_META);
    return changed;
}

bool ContactsState::apply_accounts(std::vector<ContactsAccount> list) {
    // An empty list says nothing about the user's data (a session without the contacts
    // capability for a moment): nothing is reset or dropped, and the list is asked for again.
    if (list.empty() && !accounts.empty())
        return false;
    accounts_known = true;
    if (list == accounts)
        return false;
    // Both pointers go into the vectors and are used only before list is moved.
    const ContactsAccount* old_primary = primary_of(accounts);
    const ContactsAccount* new_primary = primary_of(list);
    // A first list takes this branch too, so data already held for a listed account survives. If
    // the primary account differs, everything is cleared, even for an old account that is still
    // listed.
    if (accounts.empty() ||
        (new_primary != nullptr && old_primary != nullptr && new_primary->id == old_primary->id)) {
        // This reads the new list, so every use has to come before list is moved into accounts.
        const auto listed = [&](std::string_view id) {
            return std::any_of(list.begin(), list.end(),
                               [&](const ContactsAccount& a) { return a.id == id; });
        };
        const auto books_before = books.size();
        const auto cards_before = cards.size();
        const auto queue_before = queue.size();
        std::erase_if(books, [&](const AddressBook& b) { return !listed(b.account); });
        std::erase_if(cards, [&](const CardEntry& c) {
            if (listed(c.account))
                return false;
            mark_card(c.key());
            return true;
        });
        std::erase_if(states, [&](const auto& s) { return !listed(s.first); });
        std::erase_if(queue, [&](const PendingOp& op) { return !listed(op.account()); });
        std::erase_if(conflicts, [&](const auto& c) {
            const auto parts = split_key(c.first);
            return !parts || !listed(parts->first);
        });
        // Only lost books, cards or queued operations count for the result. A new account alone,
        // or a dropped state or conflict, is marked for saving but returns false.
        const bool dropped = books.size() != books_before || cards.size() != cards_before ||
                             queue.size() != queue_before;
        accounts = std::move(list);
        changes.mark_meta(SMALL_META);
        changes.mark_queue();
        changes.mark_meta(CONFLICTS_META);
        return dropped;
    }
    // Another user's data: everything of the old one goes, and the file is rewritten whole.
    books.clear();
    cards.clear();
    queue.clear();
    states.clear();
    aliases.clear();
    conflicts.clear();
    unconfirmed.clear();
    principals.clear();
    local_favorites.clear();
    unanswered = false;
    round = 0;
    accounts = std::move(list);
    changes.mark_full_rewrite();
    return true;
}

} // namespace ostrel_jmap_contacts::state
