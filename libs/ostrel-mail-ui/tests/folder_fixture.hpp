#pragma once

// Shared pieces of the folder tree's tests: the accounts and folders of a source as the module
// reads them, and a real source that refuses chosen copies and, when asked, cannot copy at all.

#include <cstddef>
#include <memory>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/folder_tree.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace folder_fixture {

namespace cs = ostrel_core::store;
namespace e = ostrel_core::store::mail_error;

// One entry per account, in the source's order, with its folders.
inline std::vector<ostrel_mail_ui::module::AccountFolders>
accounts_of(const cs::MailSource& source) {
    std::vector<ostrel_mail_ui::module::AccountFolders> out;
    for (const cs::Account& a : source.accounts())
        out.push_back({a.name, a.email, a.id, source.folders(a.id)});
    return out;
}

// Everything goes to the inner source, except that the copies numbered in `failing` (counted
// from 1 over every copy asked for) answer `Rejected`, and `can_copy` answers `copies`.
class CopyRefusing final : public cs::MailStore {
public:
    CopyRefusing(std::shared_ptr<cs::MailStore> inner, std::set<std::size_t> failing,
                 bool copies = true)
        : in_(std::move(inner)), failing_(std::move(failing)), copies_(copies) {}

    cs::R<std::vector<cs::MessageId>> copy_messages(cs::Ids ids,
                                                    const cs::FolderId& t) const override {
        if (failing_.contains(++copy_calls))
            return std::unexpected(e::Rejected{});
        return in_->copy_messages(ids, t);
    }
    bool can_copy() const override { return copies_; }
    cs::R<void> empty_folder(const cs::FolderId& f) const override { return in_->empty_folder(f); }
    std::optional<cs::Folder> folder(const cs::FolderId& id) const override {
        return in_->folder(id);
    }

    mutable std::size_t copy_calls = 0;

    std::vector<cs::Account> accounts() const override { return in_->accounts(); }
    std::vector<cs::Folder> folders(const cs::AccountId& a) const override {
        return in_->folders(a);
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

private:
    std::shared_ptr<cs::MailStore> in_;
    std::set<std::size_t> failing_;
    bool copies_;
};

} // namespace folder_fixture
