// What the server's answer to a sent operation does to the contacts state (state.hpp): an
// accepted create gives the object its server id, an edit made while the send was under way is
// queued as a follow-up, and a refusal takes the local edit back.

#include <algorithm>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/state.hpp>

namespace ostrel_jmap_contacts::state {
namespace {

using mapping::member;

CardEntry* find_card(ContactsState& st, std::string_view account, std::string_view id) {
    const auto at = st.card_index(object_key(account, id));
    return at ? &st.cards[*at] : nullptr;
}

AddressBook* find_book(ContactsState& st, std::string_view account, std::string_view id) {
    const auto at = st.book_index(object_key(account, id));
    return at ? &st.books[*at] : nullptr;
}

// Takes out the queued deletion of type `Destroy` of the object `id`.
template <class Destroy>
void drop_destroy(std::deque<PendingOp>& queue, std::string_view account, std::string_view id) {
    std::erase_if(queue, [&](const PendingOp& q) {
        const auto* d = std::get_if<Destroy>(&q.op);
        return d != nullptr && d->account == account && d->id == id;
    });
}

void set_id(Json& object, std::string_view id) {
    if (!object.is_object())
        object = Json::object();
    object["id"] = std::string(id);
}

// `before` with a sent patch applied: members sent as null are gone, the others replaced.
Json patched(Json before, const Json& patch) {
    if (!before.is_object() || !patch.is_object())
        return before;
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it->is_null())
            before.erase(it.key());
        else
            before[it.key()] = *it;
    }
    return before;
}

Json shares_of(const Json& payload) {
    const Json* shares = member(payload, "shareWith");
    return shares != nullptr && shares->is_object() && !shares->empty() ? *shares : Json();
}

// The same object with the member `from` renamed to `to` in its place.
Json renamed_member(const Json& object, std::string_view from, std::string_view to) {
    Json out = Json::object();
    for (auto it = object.begin(); it != object.end(); ++it)
        out[it.key() == from ? std::string(to) : it.key()] = *it;
    return out;
}

} // namespace

void ContactsState::record_alias(std::string_view account_id, std::string_view local_id,
                                 std::string_view server_id) {
    const auto prefix = std::string(account_id) + "/";
    for (auto& [key, value] : aliases)
        if (key.starts_with(prefix) && value == local_id)
            value = server_id;
    aliases[object_key(account_id, local_id)] = server_id;
    changes.mark_meta(SMALL_META);
}

void ContactsState::apply_op_accepted(std::optional<std::string> server_id, const Json& payload,
                                      const PendingOp* sent) {
    auto op = take_next_outgoing(sent != nullptr ? std::optional(sent->seq) : std::nullopt);
    if (!op) {
        if (sent == nullptr || sent->seq == 0)
            return;
        // The user removed the operation while it was under way; the queue stays as the user
        // left it, except that what the server has just created goes again, so that the next
        // pull does not bring it back.
        if (const auto* create = std::get_if<PendingOp::Create>(&sent->op); create && server_id) {
            Json removed = payload;
            set_id(removed, *server_id);
            // A deletion that would look the card up by its uid now knows its id.
            drop_destroy<PendingOp::Destroy>(queue, create->account, create->local_id);
            queue.push_back(
                {PendingOp::Destroy{create->account, *server_id, std::move(removed), {}}});
            changes.mark_queue();
        } else if (const auto* book = std::get_if<PendingOp::BookCreate>(&sent->op);
                   book && server_id) {
            const Json* name = member(payload, "name");
            AddressBook removed{book->account,
                                *server_id,
                                name != nullptr && name->is_string() ? name->get<std::string>()
                                                                     : std::string(),
                                true,
                                false,
                                shares_of(payload)};
            drop_destroy<PendingOp::BookDestroy>(queue, book->account, book->local_id);
            queue.push_back(
                {PendingOp::BookDestroy{book->account, *server_id, std::move(removed), {}}});
            changes.mark_queue();
        } else if (const auto* update = std::get_if<PendingOp::Update>(&sent->op)) {
            // The card was deleted during the send: its destroy was queued with the base of the
            // update, which the server's card no longer matches because of this very update.
            for (auto& queued : queue)
                if (auto* destroy = std::get_if<PendingOp::Destroy>(&queued.op);
                    destroy && destroy->account == update->account && destroy->id == update->id &&
                    destroy->base) {
                    destroy->base.reset();
                    changes.mark_queue();
                }
        }
        return;
    }
    std::visit(
        [&](auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, PendingOp::Create>) {
                if (!server_id)
                    return;
                mark_card(object_key(o.account, o.local_id));
                const auto new_key = object_key(o.account, *server_id);
                mark_card(new_key);
                changes.mark_meta(SMALL_META);
                unconfirmed.insert(new_key);
                if (CardEntry* card = find_card(*this, o.account, o.local_id)) {
                    card->id = *server_id;
                    card->changed();
                    set_id(card->raw, *server_id);
                    Json sent_card = payload;
                    set_id(sent_card, *server_id);
                    if (!json_equal(sent_card, card->raw)) {
                        queue.push_back({PendingOp::Update{o.account, *server_id,
                                                           std::move(sent_card), std::nullopt}});
                        changes.mark_queue();
                    }
                }
                record_alias(o.account, o.local_id, *server_id);
            } else if constexpr (std::is_same_v<T, PendingOp::Update>) {
                unconfirmed.insert(object_key(o.account, o.id));
                changes.mark_meta(SMALL_META);
                const CardEntry* card = find_card(*this, o.account, o.id);
                if (card == nullptr ||
                    json_equal(mapping::card_patch(o.before, card->raw), payload))
                    return;
                queue.push_back(
                    {PendingOp::Update{o.account, o.id, patched(o.before, payload), std::nullopt}});
                changes.mark_queue();
            } else if constexpr (std::is_same_v<T, PendingOp::Destroy>) {
                if (unconfirmed.erase(object_key(o.account, o.id)) > 0)
                    changes.mark_meta(SMALL_META);
            } else if constexpr (std::is_same_v<T, PendingOp::BookCreate>) {
                if (!server_id)
                    return;
                changes.mark_meta(SMALL_META);
                for (auto& card : cards) {
                    if (card.account != o.account)
                        continue;
                    const Json* ids = member(card.raw, "addressBookIds");
                    if (ids == nullptr || !ids->is_object() || !ids->contains(o.local_id))
                        continue;
                    card.changed();
                    card.raw["addressBookIds"] = renamed_member(*ids, o.local_id, *server_id);
                    mark_card(card.key());
                }
                if (AddressBook* book = find_book(*this, o.account, o.local_id)) {
                    book->id = *server_id;
                    AddressBook held = *book;
                    const Json* name = member(payload, "name");
                    held.name = name != nullptr && name->is_string() ? name->get<std::string>()
                                                                     : std::string();
                    held.share_with = shares_of(payload);
                    if (!(held == *book)) {
                        queue.push_back({PendingOp::BookUpdate{o.account, *server_id, held}});
                        changes.mark_queue();
                    }
                }
                record_alias(o.account, o.local_id, *server_id);
            } else if constexpr (std::is_same_v<T, PendingOp::BookUpdate>) {
                const AddressBook* book = find_book(*this, o.account, o.id);
                if (book == nullptr || json_equal(book_patch(o.before, *book), payload))
                    return;
                AddressBook held = o.before;
                if (const Json* name = member(payload, "name");
                    name != nullptr && name->is_string())
                    held.name = name->get<std::string>();
                if (payload.is_object() && payload.contains("shareWith"))
                    held.share_with = shares_of(payload);
                queue.push_back({PendingOp::BookUpdate{o.account, o.id, std::move(held)}});
                changes.mark_queue();
            }
            // BookDestroy: the server removed the book's cards with it.
        },
        op->op);
}

void ContactsState::roll_back_op(const PendingOp* sent) {
    auto op = take_next_outgoing(sent != nullptr ? std::optional(sent->seq) : std::nullopt);
    if (!op)
        return;
    changes.mark_meta(SMALL_META);
    std::visit(
        [&](auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, PendingOp::Create>) {
                std::erase_if(cards, [&](const CardEntry& c) {
                    if (c.account != o.account || c.id != o.local_id)
                        return false;
                    mark_card(c.key());
                    return true;
                });
            } else if constexpr (std::is_same_v<T, PendingOp::Update>) {
                mark_card(object_key(o.account, o.id));
                if (CardEntry* card = find_card(*this, o.account, o.id)) {
                    card->changed();
                    card->raw = std::move(o.before);
                }
            } else if constexpr (std::is_same_v<T, PendingOp::Destroy>) {
                // A card whose create had no answer stays deleted: were it restored under its
                // local id, the server's copy that refused to go would come in beside it.
                if (is_local_id(o.id))
                    return;
                mark_card(object_key(o.account, o.id));
                cards.push_back({o.account, o.id, std::move(o.removed), nullptr});
            } else if constexpr (std::is_same_v<T, PendingOp::BookCreate>) {
                std::erase_if(books, [&](const AddressBook& b) {
                    return b.account == o.account && b.id == o.local_id;
                });
                const AddressBook gone{o.account, o.local_id, {}, true, false, Json()};
                std::vector<std::string> removed;
                std::erase_if(cards, [&](const CardEntry& c) {
                    if (!card_in_book(c, gone))
                        return false;
                    mark_card(c.key());
                    removed.push_back(c.id);
                    return true;
                });
                std::erase_if(queue, [&](const PendingOp& q) {
                    if (q.concerns_book(o.account, o.local_id))
                        return true;
                    return q.is_card_op() && q.account() == o.account &&
                           std::find(removed.begin(), removed.end(), q.object_id()) !=
                               removed.end();
                });
            } else if constexpr (std::is_same_v<T, PendingOp::BookUpdate>) {
                if (AddressBook* book = find_book(*this, o.account, o.id))
                    *book = std::move(o.before);
            } else if constexpr (std::is_same_v<T, PendingOp::BookDestroy>) {
                if (is_local_id(o.id))
                    return; // as for a card
                books.push_back(std::move(o.removed));
                for (auto& card : o.cards) {
                    mark_card(card.key());
                    card.changed();
                    cards.push_back(std::move(card));
                }
                // Cards that stayed in other books lost this one locally; the account's next
                // pull fetches every card again and gives it back to them.
                states.erase(o.account);
            }
        },
        op->op);
}

std::uint32_t ContactsState::count_refusal(const PendingOp& sent) {
    const auto at = queued_position(sent.seq);
    if (!at)
        return 0;
    changes.mark_queue();
    return ++queue[*at].refusals;
}

bool ContactsState::give_up_op(const PendingOp& sent, std::optional<Json> server) {
    const auto at = queued_position(sent.seq);
    if (!at)
        return false;
    // A create still without an answer is looked up all the same when it goes out again.
    const bool waiting = unanswered;
    if (!queue[*at].is_card_op()) {
        // Books have no conflicts to show: the edit is taken back as after a rejection.
        roll_back_op(&sent);
    } else {
        const auto op = take_next_outgoing(sent.seq);
        conflicts[object_key(op->account(), op->object_id())] = std::move(server);
        changes.mark_meta(CONFLICTS_META);
    }
    set_unanswered(waiting);
    return true;
}

} // namespace ostrel_jmap_contacts::state
