// Replay bookkeeping: the front outbox operation in the server's ids, and settling it with the
// server's answer (confirm, record the new id, set the send state, or roll back).

#include <ostrel_jmap/sync/engine.hpp>

namespace ostrel_jmap::sync {

namespace {

using mail::api::MailError;
using mail::api::ReplaySuccess;

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

Problem problem_of(const MailError& error, const Id& message) {
    switch (error.kind) {
    case MailError::Kind::Offline:
        return model::mail_error::Offline{};
    case MailError::Kind::NotFound:
        return model::mail_error::UnknownMessage{message};
    case MailError::Kind::SenderNotAllowed:
        return model::mail_error::SenderNotAllowed{};
    case MailError::Kind::NotConfigured:
    case MailError::Kind::SignInRequired:
    case MailError::Kind::CannotCalculateChanges:
    case MailError::Kind::Method:
    case MailError::Kind::Failed:
        return model::mail_error::Rejected{};
    }
    return model::mail_error::Rejected{};
}

std::optional<model::MessageOp> Engine::next_replay_operation() const {
    if (s_.outbox.empty()) {
        return std::nullopt;
    }
    // A message the server never saw cannot be answered or replaced on the server.
    auto known = [&](const std::optional<Id>& id) -> std::optional<Id> {
        if (!id) {
            return std::nullopt;
        }
        if (const Id* server = s_.server_ids.find(*id)) {
            return *server;
        }
        if (is_derived_id(*id)) {
            return std::nullopt;
        }
        return id;
    };
    model::MessageOp op = s_.outbox.entries.front().second.write;
    std::visit(
        Overloaded{
            [&](model::message_op::SetUnread& o) { o.message = server_id(o.message); },
            [&](model::message_op::SetFlagged& o) { o.message = server_id(o.message); },
            [&](model::message_op::SetCategories& o) { o.message = server_id(o.message); },
            [&](model::message_op::SetReceiptAnswered& o) { o.message = server_id(o.message); },
            [&](model::message_op::SendReceipt& o) { o.message = server_id(o.message); },
            [&](model::message_op::Delete& o) { o.message = server_id(o.message); },
            [&](model::message_op::Move& o) {
                o.message = server_id(o.message);
                o.from = resolve_folder_id(o.from);
                o.to = resolve_folder_id(o.to);
            },
            [&](model::message_op::CancelScheduled& o) {
                o.message = server_id(o.message);
                o.drafts = resolve_folder_id(o.drafts);
            },
            [&](model::message_op::Copy& o) {
                o.source = server_id(o.source);
                o.target = resolve_folder_id(o.target);
            },
            [&](model::message_op::SaveDraft& o) {
                o.draft.in_reply_to = known(o.draft.in_reply_to);
                o.replaces = known(o.replaces);
            },
            [&](model::message_op::Send& o) {
                o.draft.in_reply_to = known(o.draft.in_reply_to);
                o.replaces = known(o.replaces);
            },
            [&](model::message_op::Folder& o) {
                std::visit(
                    Overloaded{
                        [&](model::folder_op::Create& f) {
                            if (f.parent) {
                                f.parent = resolve_folder_id(*f.parent);
                            }
                        },
                        [&](model::folder_op::Rename& f) {
                            f.folder = resolve_folder_id(f.folder);
                        },
                        [&](model::folder_op::Move& f) {
                            f.folder = resolve_folder_id(f.folder);
                            if (f.parent) {
                                f.parent = resolve_folder_id(*f.parent);
                            }
                        },
                        [&](model::folder_op::Delete& f) {
                            for (Id& folder : f.folders) {
                                folder = resolve_folder_id(folder);
                            }
                            if (f.trash) {
                                f.trash = resolve_folder_id(*f.trash);
                            }
                        },
                        [&](model::folder_op::MarkRead& f) {
                            f.folder = resolve_folder_id(f.folder);
                        },
                        [&](model::folder_op::Empty& f) { f.folder = resolve_folder_id(f.folder); },
                    },
                    o.write);
            },
        },
        op);
    return op;
}

void Engine::restore_from_entry(const Id& id, OutboxEntry entry) {
    std::optional<model::Message> current = message(id);
    if (!entry.before) {
        replace_message(current, std::nullopt);
        forget_message(id);
        return;
    }
    if (entry.body) {
        s_.bodies.insert(id, std::move(*entry.body));
    }
    if (entry.outgoing) {
        s_.outgoing.insert(id, std::make_shared<const model::Draft>(std::move(*entry.outgoing)));
    }
    replace_message(current, entry.before);
}

void Engine::apply_folder_result(const model::FolderOp& op, OutboxEntry& entry,
                                 const mail::api::ReplayResult& result) {
    if (const auto* error = std::get_if<MailError>(&result)) {
        (void)error;
        if (!entry.snapshot) {
            return;
        }
        OutboxSnapshot& snapshot = *entry.snapshot;
        s_.folders = std::move(snapshot.folders);
        for (const Id& added : snapshot.added) {
            forget_message(added);
        }
        for (model::Message& m : snapshot.messages) {
            const Id key = m.id;
            s_.messages.insert(key, std::make_shared<const model::Message>(std::move(m)));
        }
        return;
    }
    const auto& success = std::get<ReplaySuccess>(result);
    const auto* create = std::get_if<model::folder_op::Create>(&op);
    if (!create || !success.new_folder) {
        return;
    }
    const Id placeholder = create->folder;
    const Id created(*success.new_folder);
    for (model::FolderEntry& e : s_.folders) {
        if (e.folder.id == placeholder) {
            e.folder.id = created;
        }
        if (e.folder.parent && *e.folder.parent == placeholder) {
            e.folder.parent = created;
        }
    }
    std::vector<SharedMessage> moved;
    for (const auto& [id, m] : s_.messages.map()) {
        if (m->folder == placeholder) {
            moved.push_back(m);
        }
    }
    for (const SharedMessage& m : moved) {
        auto copy = std::make_shared<model::Message>(*m);
        copy->folder = created;
        const Id key = copy->id;
        s_.messages.insert(key, std::move(copy));
    }
    // Operations queued later with the placeholder are redirected.
    s_.folder_ids[placeholder] = created;
    if (s_.search) {
        if (auto* scope = std::get_if<ostrel_core::store::search_scope::Folder>(&s_.search->scope);
            scope && scope->folder == placeholder) {
            scope->folder = created;
        }
    }
}

void Engine::apply_replay_result(mail::api::ReplayResult result) {
    if (s_.outbox.empty()) {
        return;
    }
    auto [seq, entry] = std::move(s_.outbox.entries.front());
    s_.outbox.entries.pop_front();
    if (seq < s_.persisted_seq) {
        s_.outbox_removed.push_back(seq);
    }
    if (const auto* folder = std::get_if<model::message_op::Folder>(&entry.write)) {
        const model::FolderOp op = folder->write;
        apply_folder_result(op, entry, result);
        return;
    }
    const Id id = std::visit(
        [](const auto& op) -> Id {
            if constexpr (requires { op.message; }) {
                return op.message;
            } else {
                return Id();
            }
        },
        entry.write);
    const auto* success = std::get_if<ReplaySuccess>(&result);
    if (success) {
        auto record_new_id = [&] {
            if (success->new_message) {
                record_server_id(id, Id(*success->new_message));
            }
        };
        if (std::holds_alternative<model::message_op::SaveDraft>(entry.write)) {
            record_new_id();
            // Saves replay in order: this version reached the server after any refused one.
            if (const model::SendState* state = s_.delivery.find(id);
                state && std::holds_alternative<model::send_state::Failed>(*state)) {
                s_.delivery.remove(id);
            }
        } else if (std::holds_alternative<model::message_op::Copy>(entry.write)) {
            record_new_id();
        } else if (const auto* send = std::get_if<model::message_op::Send>(&entry.write)) {
            record_new_id();
            if (send->draft.send_at) {
                s_.delivery.insert(id, model::send_state::Scheduled{*send->draft.send_at});
            } else {
                s_.delivery.remove(id);
                s_.outgoing.remove(id);
                if (std::optional<model::Message> m = message(id)) {
                    model::Message filed = *m;
                    filed.folder = send->sent;
                    replace_message(m, filed);
                }
            }
        }
        return;
    }
    const MailError& error = std::get<MailError>(result);
    if (std::holds_alternative<model::message_op::Send>(entry.write)) {
        s_.delivery.insert(id, model::send_state::Failed{problem_of(error, id)});
        return;
    }
    if (std::holds_alternative<model::message_op::SaveDraft>(entry.write)) {
        // The draft's text exists nowhere else: it stays as the user left it, with the
        // problem shown, instead of being rolled back to an older version or dropped.
        if (s_.messages.contains(id) && s_.outgoing.contains(id)) {
            s_.delivery.insert(id, model::send_state::Failed{problem_of(error, id)});
        }
        return;
    }
    if (const auto* cancel = std::get_if<model::message_op::CancelScheduled>(&entry.write)) {
        const Instant at = cancel->at;
        restore_from_entry(id, std::move(entry));
        s_.delivery.insert(id, model::send_state::Scheduled{at});
        return;
    }
    restore_from_entry(id, std::move(entry));
}

} // namespace ostrel_jmap::sync
