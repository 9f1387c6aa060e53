// Sync conflicts (state.hpp): a local change whose card the server changed or deleted since the
// change started waits, with the server's version kept beside it, until the user keeps the
// local change or takes the server's version.

#include <algorithm>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/state.hpp>

namespace ostrel_jmap_contacts::state {

// Files the server's version against the card of the queued operation `sent`; a null `sent` is
// looked up under sequence number 0. Nothing is recorded when that operation is no longer queued
// or does not concern a card. An empty `server` stands for a card deleted there, and a second
// conflict on the same card replaces the stored version.
void ContactsState::record_conflict(std::optional<Json> server, const PendingOp* sent) {
    const auto at = queued_position(sent != nullptr ? sent->seq : 0);
    if (!at || !queue[*at].is_card_op())
        return;
    PendingOp& op = queue[*at];
    conflicts[object_key(op.account(), op.object_id())] = std::move(server);
    changes.mark_meta(CONFLICTS_META);
    // The server answered the change itself: earlier refusals no longer run on.
    if (op.refusals > 0) {
        op.refusals = 0;
        changes.mark_queue();
    }
    answered();
}

std::vector<ConflictInfo> ContactsState::conflict_list() const {
    std::vector<ConflictInfo> list;
    for (const auto& [key, server] : conflicts) {
        ConflictInfo info{key, {}, !server.has_value()};
        // The server's version gives the name just until a local card is found, whose name wins.
        // With neither a local card nor a server version the name stays empty.
        const Json* named = server ? &*server : nullptr;
        if (const auto parts = split_key(key))
            for (const auto& card : cards)
                if (card.account == parts->first && card.id == parts->second) {
                    named = &card.raw;
                    break;
                }
        if (named != nullptr) {
            if (mapping::is_group(*named))
                info.name = mapping::card_name(*named);
            else
                info.name = fields::ContactEntry::build(mapping::contact_from_card(*named), key, "",
                                                        family_first)
                                .display_name;
        }
        list.push_back(std::move(info));
    }
    return list;
}

bool ContactsState::resolve_conflict(std::string_view given, bool keep_local) {
    std::string key(given);
    // A caller may still hold the key from before the card got a new id. The alias stores the new
    // id alone, so the account is taken from the old key.
    if (const auto alias = aliases.find(key); alias != aliases.end()) {
        if (const auto parts = split_key(key))
            key = object_key(parts->first, alias->second);
    }
    const auto entry = conflicts.find(key);
    if (entry == conflicts.end())
        return false;
    // Moved out first, because erasing the entry destroys the value that the rest of the method
    // decides by.
    const std::optional<Json> server = std::move(entry->second);
    conflicts.erase(entry);
    changes.mark_meta(CONFLICTS_META);
    changes.mark_queue();
    const auto parts = split_key(key);
    if (!parts)
        return true;
    const std::string account_id(parts->first);
    const std::string id(parts->second);

    // Taking the server's version drops the queued operations on the card, then makes the local
    // copy match: removed if the server has none, overwritten if both exist, added back if it was
    // deleted here.
    if (!keep_local) {
        std::erase_if(queue, [&](const PendingOp& op) { return op.concerns_card(account_id, id); });
        mark_card(key);
        if (unconfirmed.erase(key) > 0)
            changes.mark_meta(SMALL_META);
        if (const auto at = card_index(key)) {
            if (!server) {
                cards.erase(cards.begin() + static_cast<std::ptrdiff_t>(*at));
            } else {
                cards[*at].changed();
                cards[*at].raw = *server;
            }
        } else if (server) {
            cards.push_back({account_id, id, *server, nullptr});
        }
        return true;
    }

    // The server has no card left to update, so a kept edit becomes a new local card under a fresh
    // id. A kept deletion is already fulfilled and leaves nothing to send.
    if (!server) {
        bool had_destroy = false;
        std::erase_if(queue, [&](const PendingOp& op) {
            if (!op.concerns_card(account_id, id))
                return false;
            had_destroy = had_destroy || std::holds_alternative<PendingOp::Destroy>(op.op);
            return true;
        });
        if (unconfirmed.erase(key) > 0)
            changes.mark_meta(SMALL_META);
        if (const auto at = card_index(key)) {
            mark_card(key);
            Json card = std::move(cards[*at].raw);
            cards.erase(cards.begin() + static_cast<std::ptrdiff_t>(*at));
            if (!had_destroy) {
                // The old id belongs to the card the server deleted and must not travel with the
                // new one.
                if (card.is_object())
                    card.erase("id");
                const auto index = insert_local_card(account_id, std::move(card));
                aliases[key] = cards[index].id;
            }
        }
        return true;
    }

    // Queued operations stay in place but lose the base they started from, since the user has now
    // chosen the local change over the server's version.
    bool queued = false;
    for (auto& op : queue) {
        if (!op.concerns_card(account_id, id))
            continue;
        queued = true;
        if (auto* update = std::get_if<PendingOp::Update>(&op.op))
            update->base.reset();
        else if (auto* destroy = std::get_if<PendingOp::Destroy>(&op.op))
            destroy->base.reset();
    }
    // A change the server kept refusing left the queue: the local copy goes out once more, over
    // the server's.
    if (!queued) {
        // If both copies are equal by now, nothing is sent. A missing local card means the change
        // to send again is a deletion.
        if (const auto at = card_index(key)) {
            if (!json_equal(cards[*at].raw, *server))
                queue.push_back({PendingOp::Update{account_id, id, *server, std::nullopt}});
        } else {
            queue.push_back({PendingOp::Destroy{account_id, id, *server, std::nullopt}});
        }
    }
    return true;
}

} // namespace ostrel_jmap_contacts::state
