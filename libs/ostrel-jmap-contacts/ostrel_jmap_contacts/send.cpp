// The send step of a sync round (state.hpp): queued operations go out one per request, oldest
// first; an update or deletion is checked against the server's card first and becomes a conflict
// rather than an overwrite when the card moved on. An operation the server refuses waits for the
// next pass while the others go on, and leaves the queue after refusals in several rounds in
// which the server answered otherwise, so that one bad change cannot stop the sync, nor a server
// that fails every request drop the queue. The state mutex is never held during a call.

#include <array>
#include <fmt/format.h>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/state.hpp>

namespace ostrel_jmap_contacts::state {
namespace {

using mapping::member;
using remote::RemoteError;

struct Accepted {
    std::optional<std::string> id;
};
struct Conflict {
    std::optional<Json> server;
};
using Outcome = std::variant<Accepted, Conflict, RemoteError>;
using Failure = RemoteError::Failure;

// The kind as the queue rows name it.
std::string_view kind_name(const PendingOp& op) {
    static constexpr std::array<std::string_view, 6> names = {
        "create", "update", "destroy", "book_create", "book_update", "book_destroy"};
    return names.at(op.op.index());
}

template <class T> Outcome accepted_or_error(const remote::RemoteResult<T>& result) {
    if (!result)
        return result.error();
    if constexpr (std::is_same_v<T, std::string>)
        return Accepted{*result};
    else
        return Accepted{};
}

class Pass {
public:
    Pass(Shared& shared, remote::ContactsRemote& remote) : shared_(shared), remote_(remote) {}

    template <class F> decltype(auto) locked(F&& f) {
        return shared_.with_state([&](ContactsState& st) -> decltype(auto) {
            struct Save {
                ContactsState& st;
                Shared& shared;
                ~Save() { save_if_dirty(st, shared); }
            } save{st, shared_};
            return std::forward<F>(f)(st);
        });
    }

    SendResult run() {
        for (;;) {
            auto next = locked([&](ContactsState& st) { return st.next_outgoing(held_); });
            if (!next)
                return result(SendEnd::Done);
            if (!shared_.begin_send())
                return result(SendEnd::Stopped);
            const auto end = send(*next);
            shared_.end_send();
            if (end)
                return result(*end);
        }
    }

    // Counts the refusals of a round that showed the server answering, and gives up those
    // refused often enough. True when an edit was taken back.
    bool settle(const std::vector<Refusal>& refused) {
        for (const auto& r : refused) {
            const auto refusals = locked([&](ContactsState& st) { return st.count_refusal(r.op); });
            if (refusals == 0)
                continue; // the user took it out meanwhile
            const auto key = object_key(r.op.account(), r.op.object_id());
            if (refusals >= REFUSALS_TO_GIVE_UP) {
                give_up(r.op, key, r.error);
                continue;
            }
            shared_.log(fmt::format("Kontakte: {} von {} abgelehnt ({}. Mal), bleibt in der "
                                    "Warteschlange: {}",
                                    kind_name(r.op), key, refusals, r.error.text()));
        }
        return changed_;
    }

private:
    SendResult result(SendEnd end) { return {end, changed_, std::move(refused_), answered_}; }

    // One operation, from its call to its outcome; a value ends the pass.
    std::optional<SendEnd> send(const Outgoing& out) {
        const bool creates = std::holds_alternative<PendingOp::Create>(out.op.op) ||
                             std::holds_alternative<PendingOp::BookCreate>(out.op.op);
        const bool unanswered_now = locked([&](ContactsState& st) {
            const bool was = st.unanswered;
            // Saved before the create goes out, so that a crash or kill during the call leads
            // to a look-up at the next start rather than to a second object.
            if (creates)
                st.set_unanswered(true);
            return was;
        });
        const Outcome outcome = call(out, unanswered_now);
        const PendingOp* sent = &out.op;
        if (!std::holds_alternative<RemoteError>(outcome) ||
            !std::get<RemoteError>(outcome).is<RemoteError::Transport>())
            answered_ = true;
        if (const auto* ok = std::get_if<Accepted>(&outcome)) {
            locked([&](ContactsState& st) { st.apply_op_accepted(ok->id, out.payload, sent); });
            return std::nullopt;
        }
        if (const auto* conflict = std::get_if<Conflict>(&outcome)) {
            locked([&](ContactsState& st) { st.record_conflict(conflict->server, sent); });
            shared_.listeners.notify({ContactsEvent::Conflicts{}});
            return std::nullopt;
        }
        const auto& error = std::get<RemoteError>(outcome);
        if (!error.is<RemoteError::Transport>()) {
            locked([&](ContactsState& st) { st.roll_back_op(sent); });
            changed_ = true;
            shared_.listeners.notify({ContactsEvent::Problem{error.text()}});
            return std::nullopt;
        }
        switch (error.failure()) {
        case Failure::Unreachable:
            locked([](ContactsState& st) { st.set_unanswered(true); });
            return SendEnd::Offline;
        case Failure::Busy:
            locked([](ContactsState& st) { st.set_unanswered(true); });
            // A create may have been made all the same; a pull now would bring it in beside the
            // local object before the next pass finds it by its uid or name.
            return creates ? SendEnd::Offline : SendEnd::Held;
        case Failure::Refused:
        case Failure::Unreadable:
            break;
        }
        return refused(out, error, creates, unanswered_now);
    }

    // A refusal that sending again will not change. The operation waits for the next pass, and
    // the later ones that may depend on it with it; the round's end counts it.
    std::optional<SendEnd> refused(const Outgoing& out, const RemoteError& error, bool creates,
                                   bool unanswered_now) {
        // An answer that cannot be read may hide an object that was made.
        const bool unsure = unanswered_now || error.failure() == Failure::Unreadable;
        if (creates)
            locked([&](ContactsState& st) { st.set_unanswered(unsure); });
        refused_.push_back({out.op, error});
        const auto key = object_key(out.op.account(), out.op.object_id());
        // Until the create is looked up again, nothing may clear `unanswered` or pull it in.
        if (creates && unsure)
            return SendEnd::Offline;
        if (out.op.is_card_op())
            held_.cards.insert(key);
        else if (std::holds_alternative<PendingOp::BookCreate>(out.op.op))
            held_.accounts.insert(out.op.account());
        else
            held_.books.insert(key);
        return std::nullopt;
    }

    void give_up(const PendingOp& op, const std::string& key, const RemoteError& error) {
        std::optional<Json> server;
        const auto fetch = [&](const std::string& id, const std::optional<Json>& base,
                               const Json& last_known) {
            if (is_local_id(id))
                return;
            auto card = remote_.get_card(op.account(), id);
            if (card)
                server = std::move(*card);
            else
                server = base ? *base : last_known;
        };
        if (const auto* update = std::get_if<PendingOp::Update>(&op.op))
            fetch(update->id, update->base, update->before);
        else if (const auto* destroy = std::get_if<PendingOp::Destroy>(&op.op))
            fetch(destroy->id, destroy->base, destroy->removed);
        const bool card = op.is_card_op();
        if (!locked([&](ContactsState& st) { return st.give_up_op(op, std::move(server)); }))
            return;
        shared_.log(fmt::format(
            "Kontakte: {} von {} {}-mal abgelehnt, {}: {}", kind_name(op), key, REFUSALS_TO_GIVE_UP,
            card ? "als Konflikt zurückgestellt" : "zurückgenommen", error.text()));
        if (card) {
            shared_.listeners.notify({ContactsEvent::Conflicts{}});
        } else {
            changed_ = true;
            shared_.listeners.notify({ContactsEvent::Problem{error.text()}});
        }
    }

    Outcome call(const Outgoing& out, bool unanswered_now) {
        const std::string& account = out.op.account();
        return std::visit(
            [&](const auto& o) -> Outcome {
                using T = std::decay_t<decltype(o)>;
                if constexpr (std::is_same_v<T, PendingOp::Create>) {
                    return created(
                        unanswered_now, [&] { return card_with_uid(account, out.payload); },
                        [&] { return remote_.create_card(account, out.payload); });
                } else if constexpr (std::is_same_v<T, PendingOp::Update>) {
                    // A card deleted on the server is a conflict: the user decides.
                    return checked(account, o.id, o.base, Conflict{}, [&] {
                        return accepted_or_error(remote_.update_card(account, o.id, out.payload));
                    });
                } else if constexpr (std::is_same_v<T, PendingOp::Destroy>) {
                    if (is_local_id(o.id))
                        return destroy_created_card(account, o.removed);
                    return checked(account, o.id, o.base, Accepted{}, [&] {
                        return accepted_or_error(remote_.destroy_card(account, o.id));
                    });
                } else if constexpr (std::is_same_v<T, PendingOp::BookCreate>) {
                    return created(
                        unanswered_now, [&] { return created_book(account, out.payload); },
                        [&] { return remote_.create_address_book(account, out.payload); });
                } else if constexpr (std::is_same_v<T, PendingOp::BookUpdate>) {
                    return accepted_or_error(
                        remote_.update_address_book(account, o.id, out.payload));
                } else {
                    if (is_local_id(o.id))
                        return destroy_created_book(account, o.removed.name);
                    return accepted_or_error(remote_.destroy_address_book(account, o.id));
                }
            },
            out.op.op);
    }

    // The call `proceed` when the server's card is still the one the change started from;
    // `gone` when the server deleted it; a conflict when it moved on.
    template <class Proceed>
    Outcome checked(const std::string& account, const std::string& id,
                    const std::optional<Json>& base, Outcome gone, Proceed&& proceed) {
        auto check = check_base(remote_, account, id, base);
        if (std::holds_alternative<BaseCheck::Proceed>(check.value))
            return proceed();
        if (std::holds_alternative<BaseCheck::Gone>(check.value))
            return gone;
        if (auto* differs = std::get_if<BaseCheck::Differs>(&check.value))
            return Conflict{std::move(differs->server)};
        return std::get<BaseCheck::Failed>(check.value).error;
    }

    // The server's id of the card with the uid of `card`; none when it has no such card or
    // `card` has no uid.
    remote::RemoteResult<std::optional<std::string>> card_with_uid(const std::string& account,
                                                                   const Json& card) {
        const Json* uid = member(card, "uid");
        if (uid == nullptr || !uid->is_string())
            return std::optional<std::string>();
        return remote_.query_cards(account, uid->get<std::string>());
    }

    // A create: resent after a lost answer (`look`), what `find` finds counts as the created
    // object; otherwise `create` makes it.
    template <class Find, class Create> Outcome created(bool look, Find&& find, Create&& create) {
        if (look) {
            auto found = find();
            if (!found)
                return found.error();
            if (*found)
                return Accepted{**found};
        }
        return accepted_or_error(create());
    }

    // An object deleted here while its create had no answer: what `find` finds on the server
    // is destroyed; nothing found means the create never arrived.
    template <class Find, class Destroy> Outcome destroy_found(Find&& find, Destroy&& destroy) {
        auto found = find();
        if (!found)
            return found.error();
        if (!*found)
            return Accepted{};
        return accepted_or_error(destroy(**found));
    }

    // A card deleted here while its create had no answer, found by its uid.
    Outcome destroy_created_card(const std::string& account, const Json& removed) {
        return destroy_found(
            [&] { return card_with_uid(account, removed); },
            [&](const std::string& id) { return remote_.destroy_card(account, id); });
    }

    // The same for a book, found by its name as a resent create finds it.
    Outcome destroy_created_book(const std::string& account, const std::string& name) {
        return destroy_found(
            [&] {
                return created_book(account, Json::object({{"name", name}}));
            },
            [&](const std::string& id) { return remote_.destroy_address_book(account, id); });
    }

    // A create whose answer was lost may have been applied: a book of the same name that the
    // state does not know is taken as the one created.
    remote::RemoteResult<std::optional<std::string>> created_book(const std::string& account,
                                                                  const Json& payload) {
        const Json* name = member(payload, "name");
        if (name == nullptr || !name->is_string())
            return std::optional<std::string>();
        auto list = remote_.get_address_books(account);
        if (!list)
            return std::unexpected(std::move(list.error()));
        return locked([&](ContactsState& st) -> std::optional<std::string> {
            for (const auto& object : *list) {
                const Json* id = member(object, "id");
                const Json* other = member(object, "name");
                if (id == nullptr || !id->is_string() || other == nullptr || *other != *name)
                    continue;
                const auto& text = id->get_ref<const std::string&>();
                const bool known =
                    std::any_of(st.books.begin(), st.books.end(), [&](const AddressBook& b) {
                        return b.account == account && b.id == text;
                    });
                if (!known)
                    return text;
            }
            return std::nullopt;
        });
    }

    Shared& shared_;
    remote::ContactsRemote& remote_;
    bool changed_ = false;
    HeldBack held_;
    std::vector<Refusal> refused_;
    bool answered_ = false;
};

} // namespace

BaseCheck check_base(remote::ContactsRemote& remote, std::string_view account, std::string_view id,
                     const std::optional<Json>& base) {
    if (!base)
        return {BaseCheck::Proceed{}};
    auto card = remote.get_card(account, id);
    if (!card)
        return {BaseCheck::Failed{std::move(card.error())}};
    if (!*card)
        return {BaseCheck::Gone{}};
    if (json_equal(**card, *base))
        return {BaseCheck::Proceed{}};
    return {BaseCheck::Differs{std::move(**card)}};
}

SendResult send_pending(Shared& shared, remote::ContactsRemote& remote) {
    return Pass(shared, remote).run();
}

bool settle_refusals(Shared& shared, remote::ContactsRemote& remote, const SendResult& sent,
                     bool answered) {
    if (sent.refused.empty() || !(answered || sent.answered))
        return false;
    return Pass(shared, remote).settle(sent.refused);
}

} // namespace ostrel_jmap_contacts::state
