#pragma once

// The in-memory mail store: the mail source of a message-file window. It
// keeps everything in memory, talks to no server and is used from one thread; each table has
// its own access guard, so queries run through a shared reference while a command changes
// another table.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostrel_core/search/matching.hpp>
#include <ostrel_core/store.hpp>
#include <ostrel_core/store/guarded.hpp>
#include <ostrel_core/store/source.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ostrel_core::store {

class Store final : public MailStore {
public:
    // Every table empty, local number 0, limits with no sizes, no scheduled sending and no read
    // receipts.
    Store();

    // Construction (exclusive access, before the store is shared).
    void insert_account(Account account);
    void insert_identity(IdentityEntry entry);
    // Appends (the table is never sorted); the folder shows the counts of its id.
    void insert_folder(Folder folder);
    // Replaces an earlier body of the id; appends the message without looking for one of the
    // same id; clears the listing cache; counts it. Constant time, so building is linear.
    void insert_message(Message message, MessageBody body);
    // An existing entry of the pair is replaced.
    void insert_attachment(const MessageId& message, std::string_view attachment,
                           SharedBytes bytes);
    void insert_quota(const AccountId& account, Quota quota);
    void insert_vacation(const AccountId& account, Vacation vacation);
    // The one limits record, the same for every account.
    void set_limits(const AccountLimits& limits);

    // Single-id forms of the commands on id lists.
    std::vector<Message> query_messages(const SearchScope& scope, std::string_view text) const;
    R<void> move_message(const MessageId& id, const FolderId& target) const;
    R<void> remove_message(const MessageId& id) const;
    R<MessageId> copy_message(const MessageId& id, const FolderId& target) const;

    // MailSource
    std::vector<Account> accounts() const override;
    std::vector<Folder> folders(const AccountId& account) const override;
    std::vector<Message> folder_messages(const FolderId& folder) const override;
    SharedList message_list(const FolderId& folder) const override;
    std::optional<Message> message(const MessageId& id) const override;
    std::optional<MessageBody> body(const MessageId& id) const override;
    std::optional<Draft> draft(const MessageId& id) const override;
    std::vector<Message> search_messages(const SearchScope& scope,
                                         std::string_view text) const override;
    std::optional<SendState> send_state(const MessageId& id) const override;
    AttachmentData attachment_data(const MessageId& message,
                                   std::string_view attachment) const override;
    FolderActions folder_actions(const FolderId& folder) const override;
    std::optional<AccountLimits> limits(const AccountId& account) const override;
    std::optional<Quota> quota(const AccountId& account) const override;
    std::optional<Vacation> vacation(const AccountId& account) const override;
    std::vector<IdentityEntry> identities(const AccountId& account) const override;
    // Looked up by id, without copying the account's folder list.
    std::optional<Folder> folder(const FolderId& id) const override;
    std::optional<Folder> folder_with_role(const AccountId& account,
                                           FolderRole role) const override;

    // MailCommands
    void set_unread(Ids ids, bool unread) const override;
    void set_flagged(Ids ids, bool flagged) const override;
    void set_categories(Ids ids, const std::vector<std::string>& categories) const override;
    R<void> move_messages(Ids ids, const FolderId& target) const override;
    R<void> delete_messages(Ids ids) const override;
    R<MessageId> save_draft(const Draft& draft, Instant now) const override;
    R<MessageId> send_message(const Draft& draft, Instant now) const override;
    void set_receipt_answered(const MessageId& id) const override;
    R<void> send_receipt(const MessageId& id, ReceiptMode mode,
                         const ReceiptText& text) const override;
    R<MessageId> cancel_scheduled(const MessageId& id) const override;
    R<void> set_vacation(const AccountId& account, const Vacation& vacation) const override;
    R<FolderId> create_folder(const AccountId& account, const std::optional<FolderId>& parent,
                              std::string_view name) const override;
    R<void> rename_folder(const FolderId& folder, std::string_view name) const override;
    R<void> move_folder(const FolderId& folder,
                        const std::optional<FolderId>& parent) const override;
    R<bool> delete_folder(const FolderId& folder) const override;
    R<void> mark_folder_read(const FolderId& folder) const override;
    R<void> empty_folder(const FolderId& folder) const override;
    R<std::vector<MessageId>> copy_messages(Ids ids, const FolderId& target) const override;

private:
    template <class T> using Table = guarded::Guarded<T>;
    using AttachmentKey = std::pair<std::string, std::string>; // (message id, attachment id)

    // Lookups: the first record whose id is equal byte for byte.
    std::optional<Account> find_account(const AccountId& id) const;
    std::optional<Folder> find_folder(const FolderId& id) const;
    std::optional<Folder> role_folder(const AccountId& account, FolderRole role) const;
    std::vector<Folder> all_folders() const;
    bool has_message(const MessageId& id) const;
    bool is_scheduled(const MessageId& id) const;
    // The message exists and a folder with its folder id has role Drafts.
    bool in_drafts_folder(const MessageId& id) const;

    // "lokal-N" and "ordner-N" from the one local number, skipping ids in use.
    MessageId new_message_id() const;
    FolderId new_folder_id() const;

    // Bookkeeping at the end of changes. The folder counters are kept per change: `count` adds
    // one message to (or, with -1, takes it from) the counters of its folder id and shows them in
    // the folders of that id; `recount` counts the whole message table again and is left to
    // the commands that change many messages or the folder table at once.
    void count(const Message& message, int delta) const;
    void recount() const;
    // Appends a folder that shows the counters of its id.
    void add_folder(Folder folder) const;
    void clear_cache() const;
    void patch_cache(const Message& before, const Message& after) const;
    // Changes the first message with the id in place, then patches and recounts. False when
    // there is no such message.
    bool change_message(const MessageId& id, const std::function<void(Message&)>& change) const;

    // Files a draft as a message with `id` in `folder`, dated `now`.
    void write_draft_message(const MessageId& id, const FolderId& folder, const Account& account,
                             const Draft& draft, Instant now) const;
    // Removes the messages of the folders and their bodies and saved drafts.
    void drop_messages_in(const std::vector<FolderId>& folders) const;
    // The folded search texts of a message and its body, made when it is stored or its texts
    // change (`replaces`: of the message that had the id); a query folds only messages without
    // them. An id held by two messages keeps none.
    void fold_texts(const Message& message, const MessageBody* body, bool replaces) const;
    void drop_folded(const MessageId& id) const;

    Table<std::vector<Account>> accounts_{"accounts"};
    Table<std::vector<IdentityEntry>> identities_{"identities"};
    Table<std::map<AttachmentKey, SharedBytes, std::less<>>> attachments_{"attachment bytes"};
    Table<std::vector<std::pair<AccountId, Quota>>> quotas_{"quotas"};
    Table<std::vector<Folder>> folders_{"folders"};
    Table<std::vector<Message>> messages_{"messages"};
    struct Count {
        std::uint32_t total = 0;
        std::uint32_t unread = 0;
    };
    // Per folder id, also of ids without a folder: the counters of the message table.
    Table<std::unordered_map<FolderId, Count>> counts_{"folder counters"};
    // Per folder id, the positions of its folders in `folders_`.
    Table<std::unordered_map<FolderId, std::vector<std::size_t>>> folder_rows_{"folder positions"};
    Table<std::unordered_map<FolderId, SharedList>> listing_cache_{"folder listing cache"};
    Table<std::unordered_map<MessageId, MessageBody>> bodies_{"bodies"};
    Table<std::unordered_map<MessageId, Draft>> saved_drafts_{"saved drafts"};
    Table<std::unordered_map<MessageId, search::matching::FoldedTexts>> folded_{
        "folded search texts"};
    Table<std::unordered_set<MessageId>> shared_ids_{"ids held by several messages"};
    Table<std::uint64_t> local_number_{"local number", 0};
    AccountLimits limits_;
    Table<std::unordered_map<MessageId, Instant>> scheduled_{"scheduled sends"};
    Table<std::vector<std::pair<AccountId, Vacation>>> vacations_{"out-of-office"};
};

} // namespace ostrel_core::store
