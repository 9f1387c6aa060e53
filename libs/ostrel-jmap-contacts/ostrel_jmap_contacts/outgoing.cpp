// Which queued operation goes out next, what is sent for it, and taking it out of the queue once
// its outcome is known (state.hpp, mapping.hpp).

#include <algorithm>
#include <ostrel_jmap/client/json_equal.hpp>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/state.hpp>

namespace ostrel_jmap_contacts {

mapping::Json mapping::card_patch(const mapping::Json& before, const mapping::Json& after) {
    using mapping::Json;
    const Json empty = Json::object();
    const Json& b = before.is_object() ? before : empty;
    const Json& a = after.is_object() ? after : empty;
    Json patch = Json::object();
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (it.key() == "id")
            continue;
        const auto old = b.find(it.key());
        if (old == b.end() || !ostrel_jmap::client::json_equal::equal(
                                  *old, *it, ostrel_jmap::client::json_equal::Numbers::SameKind))
            patch[it.key()] = *it;
    }
    for (auto it = b.begin(); it != b.end(); ++it)
        if (it.key() != "id" && !a.contains(it.key()))
            patch[it.key()] = nullptr;
    return patch;
}

namespace state {

Json book_patch(const AddressBook& before, const AddressBook& after) {
    Json patch = Json::object();
    if (before.name != after.name)
        patch["name"] = after.name;
    if (!json_equal(before.share_with, after.share_with))
        patch["shareWith"] = after.share_with;
    return patch;
}

namespace {

std::string key_of(const PendingOp& op) {
    return object_key(op.account(), op.object_id());
}

// The position of the next operation to send: the first one not held back by its card's
// conflict or by the pass.
std::optional<std::size_t> next_position(const ContactsState& s, const HeldBack& held = {}) {
    for (std::size_t i = 0; i < s.queue.size(); ++i) {
        const auto& op = s.queue[i];
        if ((s.conflicts.empty() || !op.is_card_op() || !s.conflicts.contains(key_of(op))) &&
            !held.holds(op))
            return i;
    }
    return std::nullopt;
}

} // namespace

bool HeldBack::holds(const PendingOp& op) const {
    if (accounts.contains(op.account()))
        return true;
    return (op.is_card_op() ? cards : books).contains(key_of(op));
}

std::optional<Outgoing> ContactsState::next_outgoing(const HeldBack& held) const {
    const auto at = next_position(*this, held);
    if (!at)
        return std::nullopt;
    const PendingOp& op = queue[*at];
    if (op.seq == 0)
        op.seq = ++last_seq;
    Json payload;
    std::visit(
        [&](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, PendingOp::Create> ||
                          std::is_same_v<T, PendingOp::Update>) {
                const std::string& id = op.object_id();
                for (const auto& card : cards)
                    if (card.account == o.account && card.id == id) {
                        if constexpr (std::is_same_v<T, PendingOp::Create>)
                            payload = card.raw;
                        else
                            payload = mapping::card_patch(o.before, card.raw);
                        break;
                    }
            } else if constexpr (std::is_same_v<T, PendingOp::BookCreate> ||
                                 std::is_same_v<T, PendingOp::BookUpdate>) {
                const std::string& id = op.object_id();
                for (const auto& book : books)
                    if (book.account == o.account && book.id == id) {
                        if constexpr (std::is_same_v<T, PendingOp::BookCreate>) {
                            payload = Json::object({{"name", book.name}});
                            if (!book.share_with.is_null())
                                payload["shareWith"] = book.share_with;
                        } else {
                            payload = book_patch(o.before, book);
                        }
                        break;
                    }
            }
        },
        op.op);
    return Outgoing{op, std::move(payload)};
}

std::optional<std::size_t> ContactsState::queued_position(std::uint64_t sent) const {
    if (sent == 0)
        return next_position(*this);
    for (std::size_t i = 0; i < queue.size(); ++i)
        if (queue[i].seq == sent)
            return i;
    return std::nullopt;
}

std::optional<PendingOp> ContactsState::take_next_outgoing(std::optional<std::uint64_t> sent) {
    const auto at = queued_position(sent.value_or(0));
    std::optional<PendingOp> taken;
    if (at) {
        taken = std::move(queue[*at]);
        queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(*at));
        changes.mark_queue();
    }
    answered();
    return taken;
}

void ContactsState::answered() {
    // A create whose answer was lost may wait behind a refused or conflicting change, and the
    // answer heard now may be that change's: while a create is queued, the flag stays, so every
    // create goes out with its look-up and none is made twice.
    const bool create_queued = std::any_of(queue.begin(), queue.end(), [](const PendingOp& op) {
        return std::holds_alternative<PendingOp::Create>(op.op) ||
               std::holds_alternative<PendingOp::BookCreate>(op.op);
    });
    if (!create_queued)
        set_unanswered(false);
}

} // namespace state
} // namespace ostrel_jmap_contacts
