// A mail store that hands every query and command to an inner store. Tests derive from it and
// override only what they change (a refused copy, an offline link, a missing one-step command),
// so the rest keeps the real store's behaviour, defaults included.
#pragma once

#include <map>
#include <memory>
#include <ostrel_core/store/source.hpp>
#include <set>
#include <string>
#include <utility>

namespace mail_ui_test {

namespace cs = ostrel_core::store;

// Overrides in a derived class act only on calls made through the relay. When the inner store
// calls its own methods, it gets its own versions, so a test that changes one query must also
// override the related ones its code under test may use.
class RelayStore : public cs::MailStore {
public:
    // Shares ownership of the inner store, so a test can keep its own pointer and look at the
    // effects there. It must not be null, because the methods dereference it without a check.
    explicit RelayStore(std::shared_ptr<cs::MailStore> inner) : in_(std::move(inner)) {}

    std::vector<cs::Account> accounts() const override { return in_->accounts(); }
    std::vector<cs::Folder> folders(const cs::AccountId& a) const override {
        return in_->folders(a);
    }
    std::vector<cs::Message> folder_messages(const cs::FolderId& f) const override {
        return in_->folder_messages(f);
    }
    // Asked from the inner store directly, not built from folder_messages(); a test that changes a
    // folder's content has to override both, and folder_message_ids() as well.
    cs::SharedList message_list(const cs::FolderId& f) const override {
        return in_->message_list(f);
    }
    // Hands on the inner store's own pointer, not a copy of the vector, so a comparison of
    // pointers gives the same answer as without the relay.
    std::shared_ptr<const std::vector<cs::MessageId>>
    folder_message_ids(const cs::FolderId& f) const override {
        return in_->folder_message_ids(f);
    }
    std::optional<cs::Message> message(const cs::MessageId& id) const override {
        return in_->message(id);
    }
    std::optional<cs::MessageBody> body(const cs::MessageId& id) const override {
        return in_->body(id);
    }
    // Goes straight to the inner store and not through body(), so overriding body() alone leaves
    // this answer as it was. HeldBodies below overrides both for that reason.
    std::optional<cs::MessageBody> open_message(const cs::MessageId& id) const override {
        return in_->open_message(id);
    }
    void request_bodies(cs::Ids ids) const override { in_->request_bodies(ids); }
    std::optional<cs::Draft> draft(const cs::MessageId& id) const override {
        return in_->draft(id);
    }
    // The four searches, by value and shared, local and from the server, are relayed one by one;
    // changing the result of one leaves the other three alone.
    std::vector<cs::Message> search_messages(const cs::SearchScope& s,
                                             std::string_view t) const override {
        return in_->search_messages(s, t);
    }
    std::vector<cs::Message> server_results(const cs::SearchScope& s,
                                            std::string_view t) const override {
        return in_->server_results(s, t);
    }
    std::vector<cs::SharedMessage> search_shared(const cs::SearchScope& s,
                                                 std::string_view t) const override {
        return in_->search_shared(s, t);
    }
    std::vector<cs::SharedMessage> server_results_shared(const cs::SearchScope& s,
                                                         std::string_view t) const override {
        return in_->server_results_shared(s, t);
    }
    std::vector<cs::SharedMessage> messages_by_id(cs::Ids ids) const override {
        return in_->messages_by_id(ids);
    }
    // Overriding this changes only the reported state. Commands still reach the inner store and
    // succeed or fail as it decides.
    cs::LinkState link_state() const override { return in_->link_state(); }
    std::optional<cs::SendState> send_state(const cs::MessageId& id) const override {
        return in_->send_state(id);
    }
    cs::AttachmentData attachment_data(const cs::MessageId& m, std::string_view a) const override {
        return in_->attachment_data(m, a);
    }
    cs::FolderActions folder_actions(const cs::FolderId& f) const override {
        return in_->folder_actions(f);
    }
    // Independent of copy_messages(): a test that answers false here still has a working copy
    // command unless it overrides that too.
    bool can_copy() const override { return in_->can_copy(); }
    std::optional<cs::AccountLimits> limits(const cs::AccountId& a) const override {
        return in_->limits(a);
    }
    std::optional<cs::Quota> quota(const cs::AccountId& a) const override { return in_->quota(a); }
    std::optional<cs::Vacation> vacation(const cs::AccountId& a) const override {
        return in_->vacation(a);
    }
    std::vector<cs::IdentityEntry> identities(const cs::AccountId& a) const override {
        return in_->identities(a);
    }
    // This lookup, like folder_with_role() and account(), asks the inner store and does not search
    // folders() or accounts(). A folder that a test adds to or hides from the list is not added or
    // hidden here.
    std::optional<cs::Folder> folder(const cs::FolderId& id) const override {
        return in_->folder(id);
    }
    std::optional<cs::Folder> folder_with_role(const cs::AccountId& a,
                                               cs::FolderRole role) const override {
        return in_->folder_with_role(a, role);
    }
    std::optional<cs::Account> account(const cs::AccountId& id) const override {
        return in_->account(id);
    }

    // Commands are const in the interface just like queries, so a derived store that records calls
    // needs mutable members, as LateAttachments has.
    void set_unread(cs::Ids ids, bool v) const override { in_->set_unread(ids, v); }
    void set_flagged(cs::Ids ids, bool v) const override { in_->set_flagged(ids, v); }
    void set_categories(cs::Ids ids, const std::vector<std::string>& c) const override {
        in_->set_categories(ids, c);
    }
    // The result is passed back as it is, so a refusal by the inner store reaches the caller with
    // its error.
    cs::R<void> move_messages(cs::Ids ids, const cs::FolderId& t) const override {
        return in_->move_messages(ids, t);
    }
    cs::R<void> delete_messages(cs::Ids ids) const override { return in_->delete_messages(ids); }
    // The caller's time is passed on and no clock is read here, so tests keep control of it.
    cs::R<cs::MessageId> save_draft(const cs::Draft& d, cs::Instant now) const override {
        return in_->save_draft(d, now);
    }
    cs::R<cs::MessageId> send_message(const cs::Draft& d, cs::Instant now) const override {
        return in_->send_message(d, now);
    }
    cs::R<cs::MessageId> edit_failed_send(const cs::MessageId& id) const override {
        return in_->edit_failed_send(id);
    }
    cs::R<void> retry_send(const cs::MessageId& id) const override { return in_->retry_send(id); }
    void sync_now() const override { in_->sync_now(); }
    void set_receipt_answered(const cs::MessageId& id) const override {
        in_->set_receipt_answered(id);
    }
    cs::R<void> send_receipt(const cs::MessageId& id, cs::ReceiptMode m,
                             const cs::ReceiptText& t) const override {
        return in_->send_receipt(id, m, t);
    }
    cs::R<cs::MessageId> cancel_scheduled(const cs::MessageId& id) const override {
        return in_->cancel_scheduled(id);
    }
    cs::R<void> set_vacation(const cs::AccountId& a, const cs::Vacation& v) const override {
        return in_->set_vacation(a, v);
    }
    // A parent of nullopt is relayed as such and left for the inner store to interpret.
    cs::R<cs::FolderId> create_folder(const cs::AccountId& a, const std::optional<cs::FolderId>& p,
                                      std::string_view n) const override {
        return in_->create_folder(a, p, n);
    }
    cs::R<void> rename_folder(const cs::FolderId& f, std::string_view n) const override {
        return in_->rename_folder(f, n);
    }
    cs::R<void> move_folder(const cs::FolderId& f,
                            const std::optional<cs::FolderId>& p) const override {
        return in_->move_folder(f, p);
    }
    cs::R<bool> delete_folder(const cs::FolderId& f) const override {
        return in_->delete_folder(f);
    }
    cs::R<void> mark_folder_read(const cs::FolderId& f) const override {
        return in_->mark_folder_read(f);
    }
    cs::R<void> empty_folder(const cs::FolderId& f) const override { return in_->empty_folder(f); }
    // The ids go on in one call, not message by message, so the inner store answers for the copy
    // as a whole.
    cs::R<std::vector<cs::MessageId>> copy_messages(cs::Ids ids,
                                                    const cs::FolderId& t) const override {
        return in_->copy_messages(ids, t);
    }

protected:
    // Protected so that derived stores can reach the inner store directly, past their own
    // overrides.
    std::shared_ptr<cs::MailStore> in_;
};

// A relay whose bodies of `pending` are not there until the test takes them out, as bodies
// still on their way from the server.
class HeldBodies : public RelayStore {
public:
    using RelayStore::RelayStore;
    // Message ids in the text form of str(). Once a test erases an id, the next query for it gets
    // the inner store's answer; nothing here announces the change.
    std::set<std::string> pending;

    // nullopt for a held id is decided before the inner store is asked, so the inner store sees no
    // query for it.
    std::optional<cs::MessageBody> body(const cs::MessageId& id) const override {
        if (pending.contains(id.str()))
            return std::nullopt;
        return RelayStore::body(id);
    }
    // Calls the override above, so a held body is missing on both paths. The inner store's
    // open_message() is not called at all, even for ids that are not held.
    std::optional<cs::MessageBody> open_message(const cs::MessageId& id) const override {
        return body(id);
    }
};

// A relay whose attachment bytes come late: each attachment id answers "on its way" for as many
// queries as `pending_for` says, then "absent" when it is in `absent_after`, else the real bytes.
// Every query is counted.
class LateAttachments : public RelayStore {
public:
    using RelayStore::RelayStore;
    // Mutable because the const query counts it down. An id without an entry, or with 0, is not
    // delayed.
    mutable std::map<std::string, int> pending_for;
    // Looked at only after the count in pending_for is used up.
    std::set<std::string> absent_after;
    // Counts pending and absent answers as well as real ones.
    mutable std::map<std::string, int> queries;

    // With pending_for["a"] = 2 and "a" in absent_after, queries one and two give Pending and the
    // third and later ones Unavailable; after three, queries["a"] is 3. The message id is not part
    // of the key, so equal attachment ids in two messages share one countdown.
    cs::AttachmentData attachment_data(const cs::MessageId& m, std::string_view a) const override {
        // The maps and the set are keyed by std::string with the default ordering, which cannot be
        // searched by a string_view.
        const std::string key(a);
        ++queries[key];
        // find adds no entry for an unknown id, and the test for more than 0 stops the countdown
        // at zero.
        if (auto it = pending_for.find(key); it != pending_for.end() && it->second > 0) {
            --it->second;
            return cs::attachment_data::Pending{};
        }
        if (absent_after.contains(key))
            return cs::attachment_data::Unavailable{};
        return RelayStore::attachment_data(m, a);
    }
};

} // namespace mail_ui_test
