#pragma once

// The mail source interface: the one way mail is read (`MailSource`) and changed
// (`MailCommands`), and their combination `MailStore`. Implemented by the in-memory `Store` and
// by the adapter over the mail engine.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostrel_core/store.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_core::store {

using Ids = std::span<const MessageId>;
template <class T> using R = std::expected<T, MailSourceError>;
using SharedMessage = std::shared_ptr<const Message>;
using SharedList = std::shared_ptr<const std::vector<SharedMessage>>;
using SharedBytes = std::shared_ptr<const std::vector<std::byte>>;

// The attachment id that stands for the whole message (its RFC 5322 text).
inline constexpr std::string_view RAW_MESSAGE = "@raw-message";

namespace search_scope {
struct Folder {
    FolderId folder;
    bool operator==(const Folder&) const = default;
};
// All folders of the account.
struct Account {
    AccountId account;
    bool operator==(const Account&) const = default;
};
} // namespace search_scope

// Index 0/1 is the mail module's kind byte.
using SearchScope = std::variant<search_scope::Folder, search_scope::Account>;

namespace link_state {
struct Ready {
    bool operator==(const Ready&) const = default;
};
struct Connecting {
    bool operator==(const Connecting&) const = default;
};
struct Syncing {
    bool operator==(const Syncing&) const = default;
};
struct Offline {
    Instant since;
    bool operator==(const Offline&) const = default;
};
struct SignedOut {
    bool operator==(const SignedOut&) const = default;
};
struct NotConfigured {
    bool operator==(const NotConfigured&) const = default;
};
struct Failing {
    bool operator==(const Failing&) const = default;
};
} // namespace link_state

using LinkState = std::variant<link_state::Ready, link_state::Connecting, link_state::Syncing,
                               link_state::Offline, link_state::SignedOut,
                               link_state::NotConfigured, link_state::Failing>;

namespace attachment_data {
struct Ready {
    SharedBytes bytes;
    bool operator==(const Ready&) const = default;
};
// Asked for and on its way (only the engine reports it).
struct Pending {
    bool operator==(const Pending&) const = default;
};
struct Unavailable {
    bool operator==(const Unavailable&) const = default;
};
} // namespace attachment_data

using AttachmentData =
    std::variant<attachment_data::Ready, attachment_data::Pending, attachment_data::Unavailable>;

// What may be done with a folder. Also known as `FolderPermissions` and `FolderCapabilities`.
struct FolderActions {
    bool rename = false;
    bool delete_ = false; // JSON "delete"
    bool move = false;
    bool create_child = false;
    bool add_messages = false;
    bool empty = false;
    bool operator==(const FolderActions&) const = default;
};

enum class ReceiptMode : std::uint8_t { Manual, Automatic };

struct ReceiptText {
    std::string subject;
    std::string body;
    bool operator==(const ReceiptText&) const = default;
};

// The queries. They never fail: unknown ids give absent results or empty lists.
class MailSource {
public:
    virtual ~MailSource() = default;

    virtual std::vector<Account> accounts() const = 0;
    // Display order; an unknown account gives an empty list.
    virtual std::vector<Folder> folders(const AccountId& account) const = 0;
    // Canonical order (`compare_messages`).
    virtual std::vector<Message> folder_messages(const FolderId& folder) const = 0;
    // The same shared list is handed out until the folder changes.
    virtual SharedList message_list(const FolderId& folder) const = 0;
    // Default: the ids of `message_list`, in the same order.
    virtual std::shared_ptr<const std::vector<MessageId>>
    folder_message_ids(const FolderId& folder) const;
    virtual std::optional<Message> message(const MessageId& id) const = 0;
    // A pure read of what is local.
    virtual std::optional<MessageBody> body(const MessageId& id) const = 0;
    // Showing a message. Default: `body`.
    virtual std::optional<MessageBody> open_message(const MessageId& id) const { return body(id); }
    // Default: nothing.
    virtual void request_bodies(Ids) const {}
    virtual std::optional<Draft> draft(const MessageId& id) const = 0;
    // Text as typed.
    virtual std::vector<Message> search_messages(const SearchScope& scope,
                                                 std::string_view text) const = 0;
    // Default: empty.
    virtual std::vector<Message> server_results(const SearchScope&, std::string_view) const {
        return {};
    }
    // Default: `search_messages` with each record made shared.
    virtual std::vector<SharedMessage> search_shared(const SearchScope& scope,
                                                     std::string_view text) const;
    // Default: empty.
    virtual std::vector<SharedMessage> server_results_shared(const SearchScope&,
                                                             std::string_view) const {
        return {};
    }
    // Default: `message` of each id in order, unknown ids skipped.
    virtual std::vector<SharedMessage> messages_by_id(Ids ids) const;
    // Default: `Ready`.
    virtual LinkState link_state() const { return link_state::Ready{}; }
    virtual std::optional<SendState> send_state(const MessageId& id) const = 0;
    // Attachment id "@raw-message" means the whole message.
    virtual AttachmentData attachment_data(const MessageId& message,
                                           std::string_view attachment) const = 0;
    virtual FolderActions folder_actions(const FolderId& folder) const = 0;
    // Default: true.
    virtual bool can_copy() const { return true; }
    // None: the source knows no limits for the account.
    virtual std::optional<AccountLimits> limits(const AccountId& account) const = 0;
    virtual std::optional<Quota> quota(const AccountId& account) const = 0;
    virtual std::optional<Vacation> vacation(const AccountId& account) const = 0;
    // The server's order.
    virtual std::vector<IdentityEntry> identities(const AccountId& account) const = 0;
    // Default: the first id match among `folders` of each of `accounts`, in order.
    virtual std::optional<Folder> folder(const FolderId& id) const;
    // Default: the first folder of `folders(account)` with that role.
    virtual std::optional<Folder> folder_with_role(const AccountId& account, FolderRole role) const;
    // Default: the first entry of `accounts` with that id.
    virtual std::optional<Account> account(const AccountId& id) const;
};

// The commands. `set_unread`, `set_flagged`, `set_categories` and `set_receipt_answered` drop
// their errors; the others return them. Commands on id lists go through the ids in order and
// stop at the first failure: ids before it stay done, ids after it are not tried.
class MailCommands {
public:
    virtual ~MailCommands() = default;

    virtual void set_unread(Ids ids, bool unread) const = 0;
    virtual void set_flagged(Ids ids, bool flagged) const = 0;
    // Every id gets exactly this complete list.
    virtual void set_categories(Ids ids, const std::vector<std::string>& categories) const = 0;
    virtual R<void> move_messages(Ids ids, const FolderId& target) const = 0;
    // Deletes for good.
    virtual R<void> delete_messages(Ids ids) const = 0;
    // Reuses `draft.draft` only when that message lies in a Drafts folder.
    virtual R<MessageId> save_draft(const Draft& draft, Instant now) const = 0;
    // Sends at `draft.send_at` when it is set.
    virtual R<MessageId> send_message(const Draft& draft, Instant now) const = 0;
    // The new draft's id. Default: `Unsupported`.
    virtual R<MessageId> edit_failed_send(const MessageId& id) const;
    // Default: `Unsupported`.
    virtual R<void> retry_send(const MessageId& id) const;
    // Default: nothing.
    virtual void sync_now() const {}
    virtual void set_receipt_answered(const MessageId& id) const = 0;
    virtual R<void> send_receipt(const MessageId& id, ReceiptMode mode,
                                 const ReceiptText& text) const = 0;
    // The unchanged id, now in Drafts.
    virtual R<MessageId> cancel_scheduled(const MessageId& id) const = 0;
    virtual R<void> set_vacation(const AccountId& account, const Vacation& vacation) const = 0;
    virtual R<FolderId> create_folder(const AccountId& account,
                                      const std::optional<FolderId>& parent,
                                      std::string_view name) const = 0;
    virtual R<void> rename_folder(const FolderId& folder, std::string_view name) const = 0;
    // No parent: top level.
    virtual R<void> move_folder(const FolderId& folder,
                                const std::optional<FolderId>& parent) const = 0;
    // True: the mail was deleted for good; false: it went to the Trash.
    virtual R<bool> delete_folder(const FolderId& folder) const = 0;
    virtual R<void> mark_folder_read(const FolderId& folder) const = 0;
    virtual R<void> empty_folder(const FolderId& folder) const = 0;
    // The new ids in argument order.
    virtual R<std::vector<MessageId>> copy_messages(Ids ids, const FolderId& target) const = 0;
};

// Both halves, plus three operations built on them. Also known as `MailBackend`.
class MailStore : public MailSource, public MailCommands {
public:
    // The message, and the first folder with `role` of the account of the message's folder.
    R<std::pair<Message, Folder>> role_folder_of(const MessageId& id, FolderRole role) const;
    // True: it lay in the Trash and was deleted for good; false: it was moved to the Trash.
    R<bool> trash_message(const MessageId& id) const;
    // Moves to the Archive; never deletes.
    R<void> archive_message(const MessageId& id) const;
};

} // namespace ostrel_core::store
