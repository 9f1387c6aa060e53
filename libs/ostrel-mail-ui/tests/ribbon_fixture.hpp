#pragma once

// A real source behind a wrapper that counts the requests to synchronise now and reports a link
// state the test sets (by default the real source's).

#include <memory>
#include <optional>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <string>
#include <utility>
#include <vector>

namespace ribbon_fixture {

namespace cs = ostrel_core::store;

class Linked final : public cs::MailStore {
public:
    explicit Linked(std::shared_ptr<cs::MailStore> inner) : in_(std::move(inner)) {}

    // Stays as set; none: the real source's.
    std::optional<cs::LinkState> state;
    mutable int syncs = 0;

    cs::LinkState link_state() const override { return state ? *state : in_->link_state(); }
    void sync_now() const override {
        ++syncs;
        in_->sync_now();
    }
    cs::R<cs::FolderId> create_folder(const cs::AccountId& a, const std::optional<cs::FolderId>& p,
                                      std::string_view n) const override {
        return in_->create_folder(a, p, n);
    }
    cs::R<void> rename_folder(const cs::FolderId& f, std::string_view n) const override {
        return in_->rename_folder(f, n);
    }
    cs::R<bool> delete_folder(const cs::FolderId& f) const override {
        return in_->delete_folder(f);
    }
    cs::R<void> mark_folder_read(const cs::FolderId& f) const override {
        return in_->mark_folder_read(f);
    }
    cs::R<void> empty_folder(const cs::FolderId& f) const override { return in_->empty_folder(f); }
    cs::R<void> move_folder(const cs::FolderId& f,
                            const std::optional<cs::FolderId>& p) const override {
        return in_->move_folder(f, p);
    }

    std::vector<cs::Account> accounts() const override { return in_->accounts(); }
    std::vector<cs::Folder> folders(const cs::AccountId& a) const override {
        return in_->folders(a);
    }
    std::optional<cs::Folder> folder(const cs::FolderId& id) const override {
        return in_->folder(id);
    }
    std::vector<cs::Message> folder_messages(const cs::FolderId& f) const override {
        return in_->folder_messages(f);
    }
    cs::SharedList message_list(const cs::FolderId& f) const override {
        return in_->message_list(f);
    }
    std::optional<cs::Message> message(const cs::MessageId& id) const override {
        return in_->message(id);
    }
    std::optional<cs::MessageBody> body(const cs::MessageId& id) const override {
        return in_->body(id);
    }
    std::optional<cs::Draft> draft(const cs::MessageId& id) const override {
        return in_->draft(id);
    }
    std::vector<cs::Message> search_messages(const cs::SearchScope& s,
                                             std::string_view t) const override {
        return in_->search_messages(s, t);
    }
    std::optional<cs::SendState> send_state(const cs::MessageId& id) const override {
        return in_->send_state(id);
    }
    cs::AttachmentData attachment_data(const cs::MessageId& m, std::string_view a) const override {
        return in_->attachment_data(m, a);
    }
    cs::FolderActions folder_actions(const cs::FolderId& f) const override {
        return in_->folder_actions(f);
    }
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
    void set_unread(cs::Ids ids, bool v) const override { in_->set_unread(ids, v); }
    void set_flagged(cs::Ids ids, bool v) const override { in_->set_flagged(ids, v); }
    void set_categories(cs::Ids ids, const std::vector<std::string>& c) const override {
        in_->set_categories(ids, c);
    }
    cs::R<void> move_messages(cs::Ids ids, const cs::FolderId& t) const override {
        return in_->move_messages(ids, t);
    }
    cs::R<void> delete_messages(cs::Ids ids) const override { return in_->delete_messages(ids); }
    cs::R<cs::MessageId> save_draft(const cs::Draft& d, cs::Instant now) const override {
        return in_->save_draft(d, now);
    }
    cs::R<cs::MessageId> send_message(const cs::Draft& d, cs::Instant now) const override {
        return in_->send_message(d, now);
    }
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
    cs::R<std::vector<cs::MessageId>> copy_messages(cs::Ids ids,
                                                    const cs::FolderId& t) const override {
        return in_->copy_messages(ids, t);
    }

private:
    std::shared_ptr<cs::MailStore> in_;
};

} // namespace ribbon_fixture
