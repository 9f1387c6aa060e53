// Drafts and sending: saving a draft, queueing a send, and the life of a send state afterwards
// (retry, back to a draft, taking back a scheduled send, finishing due scheduled sends).

#include <fmt/format.h>
#include <ostrel_core/store/send.hpp>
#include <ostrel_jmap/sync/engine.hpp>

namespace ostrel_jmap::sync {

namespace {

// Turns drafts into outbox operations and carries messages through their send states.
// queue_save_draft and queue_send make their checks first, then write message, body and draft
// through put_outgoing_message and enqueue the operation together with the values it replaced. The
// delivery table says where a send stands: failed_send finds the Failed ones for retry_failed_send
// and failed_send_to_draft, while Scheduled ones end in queue_cancel_scheduled or
// complete_due_sends. Message, body, draft and delivery state share one id, so a step that drops
// or moves a message has to keep these tables in agreement.
template <class T> R<T> fail(Problem p) {
    return std::unexpected(std::move(p));
}

constexpr auto kDrafts = static_cast<std::uint8_t>(model::FolderRole::Drafts);

} // namespace

// Picks the folder a sent message is filed in. A draft with a send time goes to the account's
// Outbox if that is not the local one; otherwise, and for an immediate send, it is the first
// folder with the Sent role. An account without a Sent folder gives MissingFolder.
R<Id> sent_folder_for(std::span<const model::FolderEntry> folders, const model::Draft& draft) {
    auto first = [&](model::FolderRole role) -> const model::FolderEntry* {
        for (const model::FolderEntry& e : folders) {
            if (e.folder.account == draft.account && e.folder.role == role) {
                return &e;
            }
        }
        return nullptr;
    };
    if (draft.send_at) {
        // The local Outbox is known by its id, the account id followed by the suffix. It is not a
        // target for the operation, so a match here falls through to Sent.
        const std::string local = fmt::format("{}{}", draft.account.view(), kLocalOutboxSuffix);
        if (const model::FolderEntry* outbox = first(model::FolderRole::Outbox);
            outbox && outbox->folder.id != local) {
            return outbox->folder.id;
        }
    }
    if (const model::FolderEntry* sent = first(model::FolderRole::Sent)) {
        return sent->folder.id;
    }
    return fail<Id>(model::mail_error::MissingFolder{draft.account, model::FolderRole::Sent});
}

R<ostrel_core::Address> Engine::sender_address(const model::Draft& draft) const {
    const Account* account = find_account(draft.account);
    if (!account) {
        return fail<ostrel_core::Address>(model::mail_error::UnknownAccount{draft.account});
    }
    // The account's own address is the starting value and stays in use when the draft names no
    // identity or one that is not in the list.
    ostrel_core::Address sender{account->email, account->name};
    if (draft.identity) {
        auto it = s_.identities.find(draft.account);
        if (it != s_.identities.end()) {
            for (const model::Identity& identity : it->second) {
                if (identity.id == *draft.identity) {
                    sender =
                        ostrel_core::store::normalized_address(identity.name, identity.address);
                    break;
                }
            }
        }
    }
    return sender;
}

// Writes the message, body and draft for `id`, replacing what was there, and returns the earlier
// values so that the caller can put them in the outbox entry. For a new id these are empty.
Replaced Engine::put_outgoing_message(const Id& id, const Id& folder,
                                      const ostrel_core::Address& sender, const model::Draft& draft,
                                      Instant now) {
    Replaced replaced;
    replaced.message = message(id);
    model::Message m;
    m.id = id;
    m.folder = folder;
    m.from = sender;
    m.to = draft.to;
    m.cc = draft.cc;
    m.subject = draft.subject;
    m.preview = ostrel_core::store::preview_text(draft.text);
    m.date = now;
    m.unread = false;
    // The draft carries neither flag nor categories, so both are taken over from the earlier
    // version; without this, saving a draft again would lose them.
    m.flagged = replaced.message ? replaced.message->flagged : false;
    m.has_attachment = !draft.attachments.empty();
    m.categories = replaced.message ? replaced.message->categories : std::vector<std::string>{};
    m.importance = draft.importance;
    m.receipt_answered = false;
    replace_message(replaced.message, m);

    model::MessageBody body;
    body.text = draft.text;
    if (!draft.html.empty()) {
        body.html = draft.html;
    }
    for (const model::DraftAttachment& a : draft.attachments) {
        model::Attachment entry;
        // An attachment that already exists keeps its id; for other sources the entry's id stays
        // at its default.
        if (const auto* existing = std::get_if<model::attachment_source::Existing>(&a.source)) {
            entry.id = existing->attachment;
        }
        entry.name = a.name;
        entry.size = a.size;
        entry.mime_type = a.mime_type;
        body.attachments.push_back(std::move(entry));
    }
    replaced.body = s_.bodies.remove(id);
    s_.bodies.insert(id, std::move(body));
    if (std::optional<SharedDraft> old = s_.outgoing.remove(id)) {
        replaced.draft = **old;
    }
    s_.outgoing.insert(id, std::make_shared<const model::Draft>(draft));
    return replaced;
}

R<Id> Engine::queue_save_draft(const model::Draft& draft, Instant now) {
    R<ostrel_core::Address> sender = sender_address(draft);
    if (!sender) {
        return fail<Id>(std::move(sender.error()));
    }
    const model::FolderEntry* drafts = role_folder(draft.account, model::FolderRole::Drafts);
    if (!drafts) {
        return fail<Id>(model::mail_error::MissingFolder{draft.account, model::FolderRole::Drafts});
    }
    const Id drafts_id = drafts->folder.id;
    // Saving again reuses the id while the message is still in Drafts, so the row is replaced in
    // place. If it has left Drafts, or was never saved, the draft gets a new id.
    const Id id = draft.draft && folder_role_of_message(*draft.draft) == kDrafts
                      ? *draft.draft
                      : derive_id(draft.account.view());
    model::Draft stored = draft;
    // The stored copy must not name the draft it came from; the operation carries that id
    // separately, from the untouched parameter.
    stored.draft.reset();
    Replaced prev = put_outgoing_message(id, drafts_id, *sender, stored, now);
    // The problem of an earlier refused save no longer describes this version.
    if (const model::SendState* state = s_.delivery.find(id);
        state && std::holds_alternative<model::send_state::Failed>(*state)) {
        s_.delivery.remove(id);
    }
    enqueue(OutboxEntry{
        model::message_op::SaveDraft{id, std::move(stored), draft.draft, drafts_id, now},
        std::move(prev.message), std::move(prev.body), std::move(prev.draft), std::nullopt});
    return id;
}

// Every check and folder lookup comes before the first change to the tables, so an error return
// leaves the saved draft and the outbox as they were.
R<Id> Engine::queue_send(const model::Draft& draft, Instant now) {
    if (std::optional<model::RecipientProblem> problem =
            ostrel_core::store::check_recipients(draft)) {
        return fail<Id>(model::mail_error::NotSendable{std::move(*problem)});
    }
    const std::optional<ostrel_core::store::AccountLimits> limits = core_limits(draft.account);
    // Without known limits, the account's sendable and delay checks are skipped and just the
    // recipient check above applies.
    if (limits) {
        if (std::optional<model::RecipientProblem> problem =
                ostrel_core::store::send::check_sendable(*limits, draft)) {
            return fail<Id>(model::mail_error::NotSendable{std::move(*problem)});
        }
        if (draft.send_at) {
            using ostrel_core::store::send::SendDelay;
            switch (ostrel_core::store::send::check_send_delay(*draft.send_at, now, *limits)) {
            case SendDelay::Acceptable:
                break;
            case SendDelay::NotAllowed:
                return fail<Id>(model::mail_error::Unsupported{});
            case SendDelay::NotInFuture:
            case SendDelay::TooFar:
                return fail<Id>(model::mail_error::Rejected{});
            }
        }
    }
    R<ostrel_core::Address> sender = sender_address(draft);
    if (!sender) {
        return fail<Id>(std::move(sender.error()));
    }
    const model::FolderEntry* drafts = role_folder(draft.account, model::FolderRole::Drafts);
    if (!drafts) {
        return fail<Id>(model::mail_error::MissingFolder{draft.account, model::FolderRole::Drafts});
    }
    const model::FolderEntry* outbox = role_folder(draft.account, model::FolderRole::Outbox);
    if (!outbox) {
        return fail<Id>(model::mail_error::MissingFolder{draft.account, model::FolderRole::Outbox});
    }
    R<Id> sent = sent_folder_for(s_.folders, draft);
    if (!sent) {
        return sent;
    }
    const Id drafts_id = drafts->folder.id;
    const Id outbox_id = outbox->folder.id;
    if (draft.draft && folder_role_of_message(*draft.draft) == kDrafts) {
        // The saved draft leaves the Drafts folder; the server copy goes through `replaces`.
        const Id& saved = *draft.draft;
        // Removed from all four tables, so that no body, draft or save problem stays behind under
        // an id that has no message.
        replace_message(message(saved), std::nullopt);
        s_.bodies.remove(saved);
        s_.outgoing.remove(saved);
        s_.delivery.remove(saved);
    }
    // A send gets a new id even when the draft was saved. Sending saved draft A as B removes A
    // here, puts B in the Outbox, and queues a Send for B that names A as the draft it replaces.
    const Id id = derive_id(draft.account.view());
    Replaced prev = put_outgoing_message(id, outbox_id, *sender, draft, now);
    if (draft.send_at) {
        s_.delivery.insert(id, model::send_state::Scheduled{*draft.send_at});
    } else {
        s_.delivery.insert(id, model::send_state::Sending{});
    }
    enqueue(OutboxEntry{
        model::message_op::Send{id, draft, draft.draft, drafts_id, std::move(*sent), now},
        std::move(prev.message), std::move(prev.body), std::move(prev.draft), std::nullopt});
    return id;
}

// ---- failed and scheduled sends ----

std::optional<std::pair<model::Message, model::Draft>> Engine::failed_send(const Id& id) const {
    const model::SendState* state = s_.delivery.find(id);
    if (!state || !std::holds_alternative<model::send_state::Failed>(*state)) {
        return std::nullopt;
    }
    // A draft whose save was refused carries its problem the same way, but was never sent.
    if (folder_role_of_message(id) == kDrafts) {
        return std::nullopt;
    }
    // A retry needs the message for its date and the draft for its content, so a failed send
    // lacking either is reported as not found.
    std::optional<model::Message> m = message(id);
    std::optional<model::Draft> d = outgoing_draft(id);
    if (!m || !d) {
        return std::nullopt;
    }
    return std::pair{std::move(*m), std::move(*d)};
}

R<void> Engine::retry_failed_send(const Id& id) {
    std::optional<std::pair<model::Message, model::Draft>> failed = failed_send(id);
    if (!failed) {
        return fail<void>(model::mail_error::UnknownMessage{id});
    }
    auto& [m, draft] = *failed;
    const model::FolderEntry* drafts = role_folder(draft.account, model::FolderRole::Drafts);
    if (!drafts) {
        return fail<void>(
            model::mail_error::MissingFolder{draft.account, model::FolderRole::Drafts});
    }
    R<Id> sent = sent_folder_for(s_.folders, draft);
    if (!sent) {
        return fail<void>(std::move(sent.error()));
    }
    if (draft.send_at) {
        s_.delivery.insert(id, model::send_state::Scheduled{*draft.send_at});
    } else {
        s_.delivery.insert(id, model::send_state::Sending{});
    }
    // Copied out first: the braces below are evaluated from left to right, so `draft` has already
    // been moved from when this argument is reached.
    std::optional<Id> replaces = draft.draft;
    // The message keeps its id and its first date. The tables still hold its content, so there are
    // no replaced values to hand over.
    enqueue(OutboxEntry{model::message_op::Send{id, std::move(draft), std::move(replaces),
                                                drafts->folder.id, std::move(*sent), m.date},
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    return {};
}

R<Id> Engine::failed_send_to_draft(const Id& id) {
    std::optional<std::pair<model::Message, model::Draft>> failed = failed_send(id);
    if (!failed) {
        return fail<Id>(model::mail_error::UnknownMessage{id});
    }
    // The draft is saved before the failed message is removed. If the save cannot be queued, the
    // failed send is still there with its text.
    R<Id> draft = queue_save_draft(failed->second, failed->first.date);
    if (!draft) {
        return draft;
    }
    // The returned id is the draft's; the failed send's own id is forgotten here.
    replace_message(message(id), std::nullopt);
    forget_message(id);
    return draft;
}

R<Id> Engine::queue_cancel_scheduled(const Id& id) {
    const model::SendState* state = s_.delivery.find(id);
    const auto* scheduled = state ? std::get_if<model::send_state::Scheduled>(state) : nullptr;
    if (!scheduled) {
        return fail<Id>(model::mail_error::UnknownMessage{id});
    }
    // A derived id with no server id is not yet known to the server, so there is nothing there to
    // cancel and the call gives Offline.
    if (!s_.server_ids.contains(id) && is_derived_id(id)) {
        return fail<Id>(model::mail_error::Offline{});
    }
    std::optional<model::Message> m = message(id);
    if (!m) {
        return fail<Id>(model::mail_error::UnknownMessage{id});
    }
    const model::FolderEntry* folder = find_folder(m->folder);
    if (!folder) {
        return fail<Id>(model::mail_error::UnknownFolder{m->folder});
    }
    const model::FolderEntry* drafts =
        role_folder(folder->folder.account, model::FolderRole::Drafts);
    if (!drafts) {
        return fail<Id>(
            model::mail_error::MissingFolder{folder->folder.account, model::FolderRole::Drafts});
    }
    // Copied now because `scheduled` points into the delivery table, and the entry is removed
    // below.
    const Instant at = scheduled->at;
    const Id drafts_id = drafts->folder.id;
    std::optional<model::Draft> old_draft = outgoing_draft(id);
    if (old_draft) {
        model::Draft unscheduled = *old_draft;
        // With the send time left in, sending the draft again would schedule it again. The entry
        // queued below keeps the earlier draft, time included.
        unscheduled.send_at.reset();
        s_.outgoing.insert(id, std::make_shared<const model::Draft>(std::move(unscheduled)));
    }
    s_.delivery.remove(id);
    model::Message moved = *m;
    moved.folder = drafts_id;
    replace_message(m, moved);
    // `m` is moved from last, after replace_message has used it as the old version.
    enqueue(OutboxEntry{model::message_op::CancelScheduled{id, drafts_id, at}, std::move(m),
                        std::nullopt, std::move(old_draft), std::nullopt});
    return id;
}

// Ends the scheduled sends whose time has come and files them under Sent. The result lists each id
// whose state was cleared, including those whose message or folder was not found and so were not
// moved.
std::vector<Id> Engine::complete_due_sends(Instant now) {
    std::vector<Id> due;
    for (const auto& [id, state] : s_.delivery.map()) {
        const auto* scheduled = std::get_if<model::send_state::Scheduled>(&state);
        // A send at exactly `now` counts as due: with `now` at 1000, times 999 and 1000 are taken
        // and 1001 waits. One the server has no id for stays Scheduled whatever its time.
        if (scheduled && scheduled->at <= now &&
            (s_.server_ids.contains(id) || !is_derived_id(id))) {
            due.push_back(id);
        }
    }
    // Ids are collected first because the loop below removes entries from the table being walked;
    // sorting makes the order independent of the table's.
    std::sort(due.begin(), due.end());
    for (const Id& id : due) {
        s_.delivery.remove(id);
        s_.outgoing.remove(id);
        std::optional<model::Message> m = message(id);
        if (!m) {
            continue;
        }
        const model::FolderEntry* folder = find_folder(m->folder);
        if (!folder) {
            continue;
        }
        // Without a Sent folder the message stays in its present folder, though its draft and send
        // state are already gone.
        if (const model::FolderEntry* sent =
                role_folder(folder->folder.account, model::FolderRole::Sent)) {
            model::Message filed = *m;
            filed.folder = sent->folder.id;
            replace_message(m, filed);
        }
    }
    return due;
}

} // namespace ostrel_jmap::sync
