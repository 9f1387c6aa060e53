#pragma once

// The mail data source over the running engine: every operation runs one engine operation on
// the caller's thread under the engine lock; changes ask for a cache write as the lock is
// released, and operations that need the server wake the sync worker afterwards. Nothing here
// waits for the network.

#include <memory>
#include <ostrel_core/store/source.hpp>
#include <ostrel_jmap/client/handle.hpp>

namespace ostrel_jmap::client {

class EngineMailStore final : public ostrel_core::store::MailStore {
public:
    explicit EngineMailStore(std::shared_ptr<Handle> handle);

    const std::shared_ptr<Handle>& handle() const { return handle_; }

    // ---- queries ----
    std::vector<ostrel_core::store::Account> accounts() const override;
    std::vector<ostrel_core::store::Folder>
    folders(const ostrel_core::store::AccountId& account) const override;
    std::vector<ostrel_core::store::Message>
    folder_messages(const ostrel_core::store::FolderId& folder) const override;
    ostrel_core::store::SharedList
    message_list(const ostrel_core::store::FolderId& folder) const override;
    std::optional<ostrel_core::store::Message>
    message(const ostrel_core::store::MessageId& id) const override;
    std::optional<ostrel_core::store::MessageBody>
    body(const ostrel_core::store::MessageId& id) const override;
    std::optional<ostrel_core::store::MessageBody>
    open_message(const ostrel_core::store::MessageId& id) const override;
    void request_bodies(ostrel_core::store::Ids ids) const override;
    std::optional<ostrel_core::store::Draft>
    draft(const ostrel_core::store::MessageId& id) const override;
    std::vector<ostrel_core::store::Message>
    search_messages(const ostrel_core::store::SearchScope& scope,
                    std::string_view text) const override;
    std::vector<ostrel_core::store::Message>
    server_results(const ostrel_core::store::SearchScope& scope,
                   std::string_view text) const override;
    std::vector<ostrel_core::store::SharedMessage>
    search_shared(const ostrel_core::store::SearchScope& scope,
                  std::string_view text) const override;
    std::vector<ostrel_core::store::SharedMessage>
    server_results_shared(const ostrel_core::store::SearchScope& scope,
                          std::string_view text) const override;
    std::vector<ostrel_core::store::SharedMessage>
    messages_by_id(ostrel_core::store::Ids ids) const override;
    ostrel_core::store::LinkState link_state() const override;
    std::optional<ostrel_core::store::SendState>
    send_state(const ostrel_core::store::MessageId& id) const override;
    ostrel_core::store::AttachmentData attachment_data(const ostrel_core::store::MessageId& message,
                                                       std::string_view attachment) const override;
    ostrel_core::store::FolderActions
    folder_actions(const ostrel_core::store::FolderId& folder) const override;
    std::optional<ostrel_core::store::AccountLimits>
    limits(const ostrel_core::store::AccountId& account) const override;
    std::optional<ostrel_core::store::Quota>
    quota(const ostrel_core::store::AccountId& account) const override;
    std::optional<ostrel_core::store::Vacation>
    vacation(const ostrel_core::store::AccountId& account) const override;
    std::vector<ostrel_core::store::IdentityEntry>
    identities(const ostrel_core::store::AccountId& account) const override;

    // ---- commands ----
    void set_unread(ostrel_core::store::Ids ids, bool unread) const override;
    void set_flagged(ostrel_core::store::Ids ids, bool flagged) const override;
    void set_categories(ostrel_core::store::Ids ids,
                        const std::vector<std::string>& categories) const override;
    ostrel_core::store::R<void>
    move_messages(ostrel_core::store::Ids ids,
                  const ostrel_core::store::FolderId& target) const override;
    ostrel_core::store::R<void> delete_messages(ostrel_core::store::Ids ids) const override;
    ostrel_core::store::R<ostrel_core::store::MessageId>
    save_draft(const ostrel_core::store::Draft& draft,
               ostrel_core::store::Instant now) const override;
    ostrel_core::store::R<ostrel_core::store::MessageId>
    send_message(const ostrel_core::store::Draft& draft,
                 ostrel_core::store::Instant now) const override;
    ostrel_core::store::R<ostrel_core::store::MessageId>
    edit_failed_send(const ostrel_core::store::MessageId& id) const override;
    ostrel_core::store::R<void> retry_send(const ostrel_core::store::MessageId& id) const override;
    void sync_now() const override;
    void set_receipt_answered(const ostrel_core::store::MessageId& id) const override;
    ostrel_core::store::R<void>
    send_receipt(const ostrel_core::store::MessageId& id, ostrel_core::store::ReceiptMode mode,
                 const ostrel_core::store::ReceiptText& text) const override;
    ostrel_core::store::R<ostrel_core::store::MessageId>
    cancel_scheduled(const ostrel_core::store::MessageId& id) const override;
    ostrel_core::store::R<void>
    set_vacation(const ostrel_core::store::AccountId& account,
                 const ostrel_core::store::Vacation& vacation) const override;
    ostrel_core::store::R<ostrel_core::store::FolderId>
    create_folder(const ostrel_core::store::AccountId& account,
                  const std::optional<ostrel_core::store::FolderId>& parent,
                  std::string_view name) const override;
    ostrel_core::store::R<void> rename_folder(const ostrel_core::store::FolderId& folder,
                                              std::string_view name) const override;
    ostrel_core::store::R<void>
    move_folder(const ostrel_core::store::FolderId& folder,
                const std::optional<ostrel_core::store::FolderId>& parent) const override;
    ostrel_core::store::R<bool>
    delete_folder(const ostrel_core::store::FolderId& folder) const override;
    ostrel_core::store::R<void>
    mark_folder_read(const ostrel_core::store::FolderId& folder) const override;
    ostrel_core::store::R<void>
    empty_folder(const ostrel_core::store::FolderId& folder) const override;
    ostrel_core::store::R<std::vector<ostrel_core::store::MessageId>>
    copy_messages(ostrel_core::store::Ids ids,
                  const ostrel_core::store::FolderId& target) const override;

private:
    // Runs a change that may fail; wakes the worker after a success (or when it says so).
    template <class F> auto command(F&& f) const;
    // Queues one change per message under one engine lock and wakes the worker once if any of
    // them queued work. With `stop_at_refusal` the first refusal ends the loop and is returned;
    // without it refused messages are passed over.
    template <class F>
    ostrel_core::store::R<void> queue_each(ostrel_core::store::Ids ids, bool stop_at_refusal,
                                           F&& queue) const;

    std::shared_ptr<Handle> handle_;
};

// The engine's connection state as the mail module sees it.
ostrel_core::store::LinkState source_link_state(const sync::LinkState& state);

} // namespace ostrel_jmap::client
