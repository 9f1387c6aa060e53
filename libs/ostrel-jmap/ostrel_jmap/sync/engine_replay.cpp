// Replay bookkeeping: the front outbox operation in the server's ids, and settling it with the
// server's answer (confirm, record the new id, set the send state, or roll back).

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostrel_jmap/sync/engine.hpp>

namespace ostrel_jmap::sync {

namespace {

using mail::api::MailError;
using mail::api::ReplaySuccess;

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// What an operation changes on one message, as bits.
enum Aspect : std::uint8_t {
    kUnread = 1,
    kFlagged = 2,
    kCategories = 4,
    kReceipt = 8,
    kFolder = 16,
    kContent = 32, // everything else of the record, its body and its stored draft
    kGone = 64,    // the message is removed
};
constexpr std::uint8_t kWhole = kUnread | kFlagged | kCategories | kReceipt | kFolder | kContent;

std::uint8_t folder_op_changes(const model::FolderOp& op, const OutboxEntry& entry, const Id& id) {
    if (!entry.snapshot ||
        std::none_of(entry.snapshot->messages.begin(), entry.snapshot->messages.end(),
                     [&](const model::Message& m) { return m.id == id; })) {
        return 0;
    }
    return std::visit(Overloaded{
                          [](const model::folder_op::MarkRead&) -> std::uint8_t { return kUnread; },
                          [](const model::folder_op::Delete& d) -> std::uint8_t {
                              return d.trash ? kFolder : kGone;
                          },
                          [](const model::folder_op::Empty&) -> std::uint8_t { return kGone; },
                          [](const auto&) -> std::uint8_t { return 0; },
                      },
                      op);
}

std::uint8_t changes_of(const OutboxEntry& entry, const Id& id) {
    // A save or send that supersedes the message removes it.
    auto superseded = [&](const std::optional<Id>& replaces) -> std::uint8_t {
        return replaces && *replaces == id ? kGone : 0;
    };
    return std::visit(Overloaded{
                          [&](const model::message_op::SetUnread& o) -> std::uint8_t {
                              return o.message == id ? kUnread : 0;
                          },
                          [&](const model::message_op::SetFlagged& o) -> std::uint8_t {
                              return o.message == id ? kFlagged : 0;
                          },
                          [&](const model::message_op::SetCategories& o) -> std::uint8_t {
                              return o.message == id ? kCategories : 0;
                          },
                          [&](const model::message_op::SetReceiptAnswered& o) -> std::uint8_t {
                              return o.message == id ? kReceipt : 0;
                          },
                          [&](const model::message_op::SendReceipt& o) -> std::uint8_t {
                              return o.message == id ? kReceipt : 0;
                          },
                          [&](const model::message_op::Move& o) -> std::uint8_t {
                              return o.message == id ? kFolder : 0;
                          },
                          [&](const model::message_op::CancelScheduled& o) -> std::uint8_t {
                              return o.message == id ? kFolder | kContent : 0;
                          },
                          [&](const model::message_op::Delete& o) -> std::uint8_t {
                              return o.message == id ? kGone : 0;
                          },
                          [&](const model::message_op::SaveDraft& o) -> std::uint8_t {
                              return o.message == id ? kWhole : superseded(o.replaces);
                          },
                          [&](const model::message_op::Send& o) -> std::uint8_t {
                              return o.message == id ? kWhole : superseded(o.replaces);
                          },
                          [&](const model::message_op::Copy& o) -> std::uint8_t {
                              return o.message == id ? kWhole : 0;
                          },
                          [&](const model::message_op::Folder& o) -> std::uint8_t {
                              return folder_op_changes(o.write, entry, id);
                          },
                      },
                      entry.write);
}

// What the operations still queued change on the message: a refusal leaves that as it is,
// since those operations replay after it and their effect is what the server will show.
std::uint8_t later_changes(const Outbox& outbox, const Id& id) {
    std::uint8_t changes = 0;
    for (const auto& [seq, entry] : outbox.entries) {
        changes |= changes_of(entry, id);
    }
    return changes;
}

// Adds `delta` to a folder counter, which stays within 0 and 4,294,967,295.
void add_to_counter(std::uint32_t& counter, std::int64_t delta) {
    counter = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
        std::int64_t{counter} + delta, 0, std::numeric_limits<std::uint32_t>::max()));
}

void copy_aspects(const model::Message& from, model::Message& to, std::uint8_t aspects) {
    if (aspects & kContent) {
        // The content is every field that no other aspect names.
        const model::Message kept = to;
        to = from;
        copy_aspects(kept, to, kWhole & ~kContent & ~aspects);
        return;
    }
    if (aspects & kUnread) {
        to.unread = from.unread;
    }
    if (aspects & kFlagged) {
        to.flagged = from.flagged;
    }
    if (aspects & kCategories) {
        to.categories = from.categories;
    }
    if (aspects & kReceipt) {
        to.receipt_answered = from.receipt_answered;
    }
    if (aspects & kFolder) {
        to.folder = from.folder;
    }
}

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
    const std::uint8_t later = later_changes(s_.outbox, id);
    if (later & kGone) {
        return;
    }
    std::optional<model::Message> current = message(id);
    if (!entry.before) {
        replace_message(current, std::nullopt);
        forget_message(id);
        return;
    }
    const std::uint8_t own = changes_of(entry, id);
    model::Message restored = *entry.before;
    if (current && !(own & kGone)) {
        restored = *current;
        copy_aspects(*entry.before, restored, own & ~later);
    } else if (current) {
        copy_aspects(*current, restored, later);
    }
    if (!(later & kContent)) {
        if (entry.body) {
            s_.bodies.insert(id, std::move(*entry.body));
        }
        if (entry.outgoing) {
            s_.outgoing.insert(id,
                               std::make_shared<const model::Draft>(std::move(*entry.outgoing)));
        }
    }
    replace_message(current, restored);
}

void Engine::restore_folder_snapshot(const model::FolderOp& op, OutboxSnapshot snapshot) {
    // The folder list as it is now, with only this operation undone: later folder operations
    // and server changes stay, and so do the counters where they left their mark.
    auto saved = [&](const Id& folder) -> const model::FolderEntry* {
        for (const model::FolderEntry& e : snapshot.folders) {
            if (e.folder.id == folder) {
                return &e;
            }
        }
        return nullptr;
    };
    auto changed_later = [&](const Id& folder, auto kind) {
        using Kind = decltype(kind);
        return std::any_of(s_.outbox.entries.begin(), s_.outbox.entries.end(), [&](const auto& e) {
            const auto* later = std::get_if<model::message_op::Folder>(&e.second.write);
            const auto* same = later ? std::get_if<Kind>(&later->write) : nullptr;
            return same && same->folder == folder;
        });
    };
    auto loaded = [&](const Id& folder, bool unread_only) {
        return std::count_if(snapshot.messages.begin(), snapshot.messages.end(),
                             [&](const model::Message& m) {
                                 return m.folder == folder && (m.unread || !unread_only);
                             });
    };
    // What the operation set on a folder's counters beyond its loaded messages comes back; the
    // loaded messages count again as they are put back below.
    auto give_back = [&](const Id& folder, bool total) {
        model::FolderEntry* now = find_folder(folder);
        const model::FolderEntry* old = saved(folder);
        if (!now || !old) {
            return;
        }
        add_to_counter(now->folder.unread, std::int64_t{old->folder.unread} - loaded(folder, true));
        if (total) {
            add_to_counter(now->folder.total,
                           std::int64_t{old->folder.total} - loaded(folder, false));
        }
    };
    std::visit(Overloaded{
                   [&](const model::folder_op::Create& c) {
                       std::erase_if(s_.folders, [&](const model::FolderEntry& e) {
                           return e.folder.id == c.folder;
                       });
                   },
                   [&](const model::folder_op::Rename& r) {
                       model::FolderEntry* now = find_folder(r.folder);
                       const model::FolderEntry* old = saved(r.folder);
                       if (now && old && !changed_later(r.folder, model::folder_op::Rename{})) {
                           now->folder.name = old->folder.name;
                       }
                   },
                   [&](const model::folder_op::Move& mv) {
                       model::FolderEntry* now = find_folder(mv.folder);
                       const model::FolderEntry* old = saved(mv.folder);
                       if (now && old && !changed_later(mv.folder, model::folder_op::Move{})) {
                           now->folder.parent = old->folder.parent;
                       }
                   },
                   [&](const model::folder_op::Delete& d) {
                       for (const Id& folder : d.folders) {
                           const model::FolderEntry* old = saved(folder);
                           if (!old || find_folder(folder)) {
                               continue;
                           }
                           model::FolderEntry back = *old;
                           add_to_counter(back.folder.total, -loaded(folder, false));
                           add_to_counter(back.folder.unread, -loaded(folder, true));
                           s_.folders.push_back(std::move(back));
                       }
                   },
                   [&](const model::folder_op::MarkRead& r) { give_back(r.folder, false); },
                   [&](const model::folder_op::Empty& e) { give_back(e.folder, true); },
               },
               op);
    sort_folders();
    for (const Id& added : snapshot.added) {
        replace_message(message(added), std::nullopt);
        forget_message(added);
    }
    for (model::Message& m : snapshot.messages) {
        const std::uint8_t later = later_changes(s_.outbox, m.id);
        std::optional<model::Message> current = message(m.id);
        std::optional<model::Message> restored = std::move(m);
        if (later & kGone) {
            restored = current;
        } else if (current) {
            copy_aspects(*current, *restored, later);
        }
        if (restored != current) {
            replace_message(current, restored);
        }
    }
}

void Engine::apply_folder_result(const model::FolderOp& op, OutboxEntry& entry,
                                 const mail::api::ReplayResult& result) {
    if (std::holds_alternative<MailError>(result)) {
        if (entry.snapshot) {
            restore_folder_snapshot(op, std::move(*entry.snapshot));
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
        // A later edit or removal of the draft stands, and the old send time with it is gone.
        const bool rescheduled = !(later_changes(s_.outbox, id) & (kContent | kGone));
        restore_from_entry(id, std::move(entry));
        if (rescheduled) {
            s_.delivery.insert(id, model::send_state::Scheduled{at});
        }
        return;
    }
    restore_from_entry(id, std::move(entry));
}

} // namespace ostrel_jmap::sync
