#pragma once

// The mail engine: the one in-memory state of the mail side. It holds the accounts, the folder
// list with its counters, every known message, cached bodies, the drafts of outgoing messages
// and their send states, the mapping between local and server ids, the synchronisation progress
// and extras of each account, the server-search request and its hits, the download queues and
// the outbox of local operations.
//
// Local changes come first: a command changes the model at once and appends one entry to the
// outbox, holding what undoes it; the sync thread replays entries from the front and settles
// each with the server's answer. Server data is merged in without undoing pending local work.
//
// Not thread-safe: every operation expects the caller to hold the engine lock, does no I/O and
// never blocks. Queries never fail; unknown ids give none or empty lists. Commands return a
// `Problem` and then leave the engine unchanged.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_core/store/source.hpp>
#include <ostrel_jmap/cache/lists.hpp>
#include <ostrel_jmap/mail/frame.hpp>
#include <ostrel_jmap/mail/mailbox.hpp>
#include <ostrel_jmap/mail/mapping.hpp>
#include <ostrel_jmap/model/operations.hpp>
#include <ostrel_jmap/model/records.hpp>
#include <ostrel_jmap/persist/backend.hpp>
#include <ostrel_jmap/sync/local_ids.hpp>
#include <ostrel_jmap/sync/outbox.hpp>
#include <ostrel_jmap/sync/progress.hpp>
#include <ostrel_jmap/sync/tracked_map.hpp>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_jmap::sync {

using mail::api::AccountLimits;
using model::Problem;
using ostrel_core::store::Account;
using ostrel_core::store::Instant;
using ostrel_core::store::Quota;
using ostrel_core::store::R;
using ostrel_core::store::SearchScope;
using ostrel_core::store::SharedBytes;
using ostrel_core::store::SharedList;
using ostrel_core::store::SharedMessage;
// The out-of-office reply as the engine holds it.
using VacationReply = ostrel_core::store::Vacation;
using SharedDraft = std::shared_ptr<const model::Draft>;

// (message id, attachment id).
using AttachmentKey = std::pair<Id, std::string>;

// The role byte of a folder: 0 inbox … 7 other; 255 where the folder is unknown.
inline constexpr std::uint8_t kUnknownRole = 255;

// The id part of the account's local outbox folder, used when the server has none.
inline constexpr std::string_view kLocalOutboxSuffix = "/~postausgang";

namespace attachment_state {
struct Ready {
    SharedBytes bytes;
    bool operator==(const Ready&) const = default;
};
struct Pending {
    bool operator==(const Pending&) const = default;
};
struct Unknown {
    bool operator==(const Unknown&) const = default;
};
} // namespace attachment_state

struct AttachmentData {
    std::variant<attachment_state::Ready, attachment_state::Pending, attachment_state::Unknown>
        state;
    bool queued = false; // this call put the attachment into the download queue
    bool operator==(const AttachmentData&) const = default;
};

// One attachment to download.
struct AttachmentJob {
    Id message;
    model::Attachment attachment;
    bool operator==(const AttachmentJob&) const = default;
};

// The server-search request: the scope and the trimmed text (at least 3 characters).
struct SearchRequest {
    SearchScope scope;
    std::string text;
    bool operator==(const SearchRequest&) const = default;
};

// A changed out-of-office reply waiting to be saved.
struct VacationChange {
    Id account;
    VacationReply reply;
    bool operator==(const VacationChange&) const = default;
};

// What storing the local message of a draft replaced.
struct Replaced {
    std::optional<model::Message> message;
    std::optional<model::MessageBody> body;
    std::optional<model::Draft> draft;
};

// The queue of local operations: (sequence number, entry) pairs in sequence order.
struct Outbox {
    std::deque<std::pair<std::uint64_t, OutboxEntry>> entries;
    std::uint64_t next_seq = 0; // the sequence number of the next entry

    // Appends at the back under the next sequence number. Cannot fail.
    void enqueue(OutboxEntry entry) { entries.emplace_back(next_seq++, std::move(entry)); }
    bool empty() const noexcept { return entries.empty(); }
    std::size_t size() const noexcept { return entries.size(); }
};

// The background prefetch order and what it was built for.
struct PrefetchPlan {
    std::deque<Id> ids;
    bool built = false;
    std::size_t message_count = 0;
    std::optional<Instant> cutoff;
};

using FolderCapabilities = ostrel_core::store::FolderActions;

// What a body request asks of its caller once the engine lock is released.
enum class BodyRequest : std::uint8_t { Nothing, LoadFromDisk, Queued };

// Everything the engine holds. Readable through `Engine::state()` (tests, snapshots); changed
// only by the engine's operations.
struct EngineState {
    // Accounts and folders.
    std::vector<Account> accounts;           // the order the session gave
    std::vector<model::FolderEntry> folders; // the folder order (sort_folders)
    HashMap<Id, Id> folder_ids;              // placeholder folder id -> server folder id

    // Messages and what is derived from them.
    TrackedMap<SharedMessage> messages; // journaled: the folder lists follow its changes
    cache::lists::Lists lists;
    TrackedMap<model::MessageBody> bodies;
    HashMap<Id, std::uint64_t> access_ticks;
    std::uint64_t access_tick = 0;
    std::vector<Id> touched_bodies;
    HashSet<Id> touched_set;
    HashSet<Id> stale_bodies;
    HashSet<Id> bodies_in_flight;
    HashSet<Id> bodies_refetch;
    std::deque<Id> body_queue_priority;
    std::deque<Id> body_queue;
    HashMap<AttachmentKey, SharedBytes> attachment_data;
    std::deque<AttachmentKey> attachment_queue;
    std::vector<AttachmentKey> attachments_to_persist;

    // Drafts, sending and ids.
    TrackedMap<SharedDraft> outgoing;
    TrackedMap<model::SendState> delivery;
    TrackedMap<Id> server_ids; // local id -> server id, only where they differ
    HashMap<Id, Id> local_ids; // the reverse of server_ids
    std::uint64_t next_local = 0;

    // Per account.
    HashMap<Id, SyncProgress> sync;
    HashMap<Id, std::optional<AccountLimits>> capabilities;
    HashMap<Id, Quota> quotas;
    HashMap<Id, VacationReply> vacations;
    std::optional<VacationChange> vacation_change;
    std::optional<VacationReply> vacation_before;
    HashMap<Id, std::vector<model::Identity>> identities;

    // Server search.
    std::optional<SearchRequest> search;
    std::vector<Id> search_hits; // local ids, server order
    bool search_due = false;

    // Outbox and persistence marks.
    Outbox outbox;
    std::uint64_t persisted_seq = 0; // entries below it are in the cache
    std::vector<std::uint64_t> outbox_removed;
    bool rewrite_all = false;
    bool retry_marked = false;

    // Body cache bookkeeping (`bodies_in_flight` above is the set of bodies the cache file
    // holds).
    HashSet<Id> body_loads;    // asked from the cache file, not delivered yet
    HashSet<Id> failed_bodies; // fetch failed; not prefetched again until cleared
    PrefetchPlan prefetch;
    bool compact = false; // the next write compacts the cache file

    // Settings that survive a reset.
    std::optional<std::uint32_t> offline_window = 12; // months; none: all mail
    bool paused = false;
};

// What `Engine::begin_loaded_cache` left for `Engine::finish_loaded_cache`.
struct LoadedRest {
    bool taken = true; // what `merge_loaded_cache` returns
    // The loaded messages in row order, the records the engine holds pointing into it; the
    // rows of `first` are in already.
    std::shared_ptr<const std::vector<model::Message>> rows;
    std::optional<Id> first;
};

// Takes in the rows of the folder shown first while the cache file is read, on a thread of
// the load, so that `Engine::begin_loaded_cache` finds them in a table and a list ready to be
// the engine's. Made by `Engine::first_folder_intake`; what it took is used only when it holds
// every loaded row, in the list the load returned, for the folder the engine shows first.
class FirstFolderIntake final : public persist::RowIntake {
public:
    void start(const std::vector<Account>& accounts, const std::vector<model::FolderEntry>& folders,
               std::size_t rows) override;
    void placed(std::span<const model::Message> rows, std::size_t first) override;
    // True when it took the rows of `first` out of `rows`, the loaded list: it was told of
    // every row, in order, where `rows` holds them.
    bool holds(const Id& first, const std::vector<model::Message>& rows) const;

private:
    friend class Engine;
    FirstFolderIntake(std::vector<Account> own, bool narrowed)
        : own_(std::move(own)), narrowed_(narrowed) {}

    std::vector<Account> own_; // the engine's accounts, taken when the file has none
    bool narrowed_;            // the engine keeps only its own accounts: nothing taken early
    // Of the last start:
    std::optional<Id> first_;
    std::shared_ptr<std::vector<model::Message>> rows_; // to hold the loaded list
    const model::Message* base_ = nullptr;              // where its rows stand
    std::size_t told_ = 0;
    bool whole_ = true; // every row so far came in order, in one list
    TrackedMap<SharedMessage>::Map table_;
    std::vector<SharedMessage> listed_;
    // The listed rows are in display order, or in its reverse (rows often come by date).
    bool newest_first_ = true;
    bool oldest_first_ = true;
};

class Engine {
public:
    explicit Engine(std::vector<Account> accounts);

    const EngineState& state() const noexcept { return s_; }

    // Back to a new engine with these accounts; the offline window and the pause stay.
    void reset(std::vector<Account> accounts);

    // ---- queries ----

    std::vector<Account> accounts() const { return s_.accounts; }
    std::vector<model::FolderEntry> folders() const { return s_.folders; }
    // Copies, newest first; equal dates by id.
    std::vector<model::Message> folder_messages(const Id& folder) const;
    // The folder's messages in display order, from the per-folder lists brought up to date from
    // the messages changed since the last call. The same list is handed out until the folder
    // changes; callers may keep it.
    SharedList message_list(const Id& folder);
    std::shared_ptr<const std::vector<Id>> folder_message_ids(const Id& folder);
    std::optional<model::Message> message(const Id& id) const;
    // The stored shared record, or null.
    SharedMessage shared_message(const Id& id) const;
    // Unknown ids are left out.
    std::vector<SharedMessage> messages_by_id(std::span<const Id> ids) const;
    std::optional<model::MessageBody> body(const Id& id) const;
    // Only for a message in a Drafts folder with a stored draft.
    std::optional<model::Draft> draft_of(const Id& id) const;
    // The stored draft of a draft or outgoing message, wherever it lies.
    std::optional<model::Draft> outgoing_draft(const Id& id) const;
    std::optional<model::SendState> delivery_state(const Id& id) const;
    // Queues the download of an attachment that is known but not held.
    AttachmentData attachment_data(const Id& message, std::string_view attachment);
    std::optional<AccountLimits> capabilities(const Id& account) const;
    std::optional<Quota> quota(const Id& account) const;
    std::optional<VacationReply> vacation(const Id& account) const;
    std::vector<model::Identity> identities(const Id& account) const;
    // The account's progress, or the default.
    SyncProgress sync_state(const Id& account) const;

    // Errors: Unsupported (the server offers no out-of-office reply for the account).
    R<void> set_vacation(const Id& account, VacationReply reply);
    // The account's limits as the session gives them; none: not known.
    void set_capabilities(const Id& account, std::optional<AccountLimits> limits);
    // True when the value changed.
    bool set_offline_window(std::optional<std::uint32_t> months) {
        return std::exchange(s_.offline_window, months) != months;
    }
    bool set_paused(bool paused) { return std::exchange(s_.paused, paused) != paused; }

    // ---- shared operations ----

    // Replaces the stored version `before` by `after` (either may be none), keeping the folder
    // counters in step; counters saturate at 0 and at 4,294,967,295.
    void replace_message(const std::optional<model::Message>& before,
                         const std::optional<model::Message>& after);
    // Removes every trace of the id except folder counters.
    void forget_message(const Id& id);
    // 0–7, or kUnknownRole when the message or its folder is unknown.
    std::uint8_t folder_role_of_message(const Id& id) const;
    Id local_id(const Id& server_id) const;
    Id server_id(const Id& local_id) const;
    void record_server_id(const Id& local_id, const Id& server_id);
    // The base, "/~" and the next counter value (the first is 1).
    Id derive_id(std::string_view base);
    std::optional<model::Attachment> attachment_entry(const Id& message,
                                                      std::string_view attachment) const;
    SyncProgress& sync_state_entry(const Id& account);
    // The server id of a folder created locally, or the id itself.
    Id resolve_folder_id(const Id& folder) const;
    // Appends a local operation at the back of the outbox.
    void enqueue(OutboxEntry entry) { s_.outbox.enqueue(std::move(entry)); }
    // Every entry queued so far is in the cache (a persist snapshot took it); entries that
    // leave the queue from now on are listed in `outbox_removed`.
    void mark_outbox_persisted() { s_.persisted_seq = s_.outbox.next_seq; }

    // ---- server data ----

    // The accounts of a new session. An account that is gone takes only its own data with it;
    // an empty list changes nothing.
    void set_accounts(std::vector<Account> accounts);
    void apply_folder_list(const Id& account, std::optional<std::string> state,
                           std::vector<model::FolderEntry> entries);
    void apply_folder_changes(const Id& account, const mail::api::FolderChanges& changes);
    void settle_folders(const Id& account);
    void sort_folders();
    // A page for a folder that is not known is dropped.
    void apply_listing_page(const Id& folder, const mail::api::FolderPage& page,
                            std::uint64_t requested, std::uint64_t max_per_folder);
    void store_server_message(model::Message record);
    void apply_message_changes(const Id& account, const mail::api::MessageChanges& changes);
    // The server cannot say what changed: the account's server messages are listed afresh.
    // Drafts, outgoing and failed messages and messages with derived ids stay.
    void drop_account_messages(const Id& account);
    // Copies of the records that count as new mail, oldest first.
    std::vector<model::Message> new_mail(std::span<const model::Message> records) const;
    bool set_quota(const Id& account, std::optional<Quota> quota);
    bool set_server_vacation(const Id& account, std::optional<VacationReply> reply);
    bool set_identities(const Id& account, std::vector<model::Identity> identities);
    std::optional<VacationChange> pending_vacation() const { return s_.vacation_change; }
    void finish_vacation(const VacationChange& sent, bool ok);
    std::optional<AttachmentJob> next_attachment_download();
    void requeue_attachment(AttachmentKey key);
    void store_attachment(const Id& message, std::string_view attachment, SharedBytes contents);

    // ---- local message operations ----
    // Ok(true): changed and queued; Ok(false): nothing queued.
    // Errors: UnknownMessage; queue_move also UnknownFolder (tested first) and Unsupported;
    // the receipts and queue_delete also Unsupported.

    R<bool> queue_set_unread(const Id& id, bool unread);
    R<bool> queue_set_flagged(const Id& id, bool flagged);
    // The complete new list, stored as passed.
    R<bool> queue_set_categories(const Id& id, std::vector<std::string> categories);
    R<bool> queue_set_receipt_answered(const Id& id);
    R<bool> queue_send_receipt(const Id& id, model::ReceiptMode mode, model::ReceiptText text);
    R<bool> queue_move(const Id& id, const Id& target);
    R<bool> queue_delete(const Id& id);

    // ---- drafts and sending ----

    // The id of the draft message. Errors: UnknownAccount, MissingFolder (Drafts).
    R<Id> queue_save_draft(const model::Draft& draft, Instant now);
    // The id of the outgoing message. Errors in the order checked: NotSendable (recipients,
    // then size), Unsupported or Rejected (send time), UnknownAccount, MissingFolder (Drafts,
    // Outbox, Sent).
    R<Id> queue_send(const model::Draft& draft, Instant now);
    R<ostrel_core::Address> sender_address(const model::Draft& draft) const;
    Replaced put_outgoing_message(const Id& id, const Id& folder,
                                  const ostrel_core::Address& sender, const model::Draft& draft,
                                  Instant now);

    // ---- failed and scheduled sends ----

    // The message and its draft when its send failed.
    std::optional<std::pair<model::Message, model::Draft>> failed_send(const Id& id) const;
    // Errors: UnknownMessage, MissingFolder.
    R<void> retry_failed_send(const Id& id);
    // The new draft's id. Errors: UnknownMessage, and those of queue_save_draft.
    R<Id> failed_send_to_draft(const Id& id);
    // Errors: UnknownMessage, Offline (the send has not reached the server), UnknownFolder,
    // MissingFolder.
    R<Id> queue_cancel_scheduled(const Id& id);
    // The scheduled sends whose time has come, now filed as sent.
    std::vector<Id> complete_due_sends(Instant now);

    // ---- server search ----

    // True when the request changed and a server search is due.
    bool set_search(const SearchScope& scope, std::string_view text);
    std::vector<SharedMessage> search_hits(const SearchScope& scope, std::string_view text) const;
    std::vector<model::Message> search_hit_messages(const SearchScope& scope,
                                                    std::string_view text) const;
    // Local matches and server hits, newest first.
    std::vector<SharedMessage> search(const SearchScope& scope, std::string_view text) const;
    // False (and nothing stored) when the request changed meanwhile.
    bool apply_search_results(const SearchRequest& request, std::vector<model::Message> records);
    void search_again(const SearchRequest& request);
    // The request when a server search is due; clears the due flag.
    std::optional<SearchRequest> take_due_search();

    // ---- body cache ----
    // In memory at most this many bodies before a trim, down to kBodiesKept.
    static constexpr std::size_t kBodiesMax = 400;
    static constexpr std::size_t kBodiesKept = 300;

    BodyRequest request_body(const Id& id, bool priority);
    // The cache file could not deliver the body it was thought to hold.
    BodyRequest requeue_body_fetch(const Id& id);
    void touch_message(const Id& id);
    // A body from the server; a message in Drafts without a stored draft gets one.
    void store_fetched_body(const Id& id, const mail::mapping::FetchedBody& fetched);
    // A body read back from the cache file.
    void store_loaded_body(const Id& id, model::MessageBody body);
    void trim_bodies();
    // The next ids of the normal queue, all of one account.
    std::vector<Id> next_fetch_batch(std::size_t limit);
    // The first id of the priority queue.
    std::optional<Id> next_priority_body();
    std::vector<Id> next_prefetch_batch(std::size_t limit, std::optional<Instant> cutoff);
    bool needs_network_fetch(const Id& id) const;
    bool needs_prefetch(const Id& id) const;
    void return_to_plan(std::span<const Id> ids);
    void mark_body_failed(const Id& id);
    // The offline settings changed: forget what is on disk and what failed.
    void clear_backoff();
    void store_attachment_data(const Id& message, std::string_view attachment,
                               std::span<const std::byte> bytes);
    // The cache file now holds these bodies; `evicted` left it.
    void note_bodies_on_disk(std::span<const Id> written, std::span<const Id> evicted);
    // The cache file holds these bodies; `stale` are outdated there and are fetched again.
    void note_cached_bodies(std::span<const Id> ids, std::span<const Id> stale);

    // ---- local folder operations and copies ----
    // Each checks first (nothing changes on a refusal), changes the folder list and messages at
    // once and queues one entry that can undo it. Folder ids are resolved first.

    R<Id> queue_create_folder(const Id& account, const std::optional<Id>& parent,
                              std::string_view name);
    R<void> queue_rename_folder(const Id& folder, std::string_view name);
    // None: the top level of the account.
    R<void> queue_move_folder(const Id& folder, const std::optional<Id>& parent);
    // True: the messages were removed for good (the folder lay in Trash); false: they went to
    // the account's Trash.
    R<bool> queue_delete_folder(const Id& folder);
    R<void> queue_empty_folder(const Id& folder);
    R<void> queue_mark_folder_read(const Id& folder);
    // The id of the copy.
    R<Id> queue_copy(const Id& message, const Id& target);
    // All false for an unknown folder.
    FolderCapabilities folder_capabilities(const Id& folder) const;

    // ---- cache file ----

    // The changes since the last snapshot, as one write of the cache; the marks are taken.
    persist::WriteBatch build_snapshot();
    // The whole state as one write that replaces the file's content.
    persist::WriteBatch take_snapshot();
    // Drops the change marks (nothing is persisted).
    void discard_changes();
    // The cache read at start replaces the engine's state; the cached account list is taken
    // unless it is empty. With `check_accounts` the engine's own accounts then hold: the rows
    // of other accounts are dropped (false, and the next write rewrites the file).
    bool merge_loaded_cache(persist::LoadedCache cache, bool check_accounts);
    // `merge_loaded_cache` in two steps, so that the folder shown first can be listed before
    // the other messages are in: the first takes everything but those (and lists that folder),
    // the second, to follow at once, takes them. Until then the engine lacks them.
    // With `intake` given to the load of `cache`, the folder shown first comes from what it
    // took, if it holds that folder's rows.
    LoadedRest begin_loaded_cache(persist::LoadedCache cache, bool check_accounts,
                                  FirstFolderIntake* intake = nullptr);
    void finish_loaded_cache(LoadedRest rest);
    // An intake for the load whose cache `begin_loaded_cache` takes next.
    std::unique_ptr<FirstFolderIntake> first_folder_intake(bool check_accounts) const;
    // The folder the mail view shows first: of the first account that has folders, its first
    // inbox, else its first folder.
    std::optional<Id> first_shown_folder() const;
    // The same of these accounts and folders, the folders in the engine's order.
    static std::optional<Id> first_shown_folder(std::span<const Account> accounts,
                                                const std::vector<model::FolderEntry>& folders);
    void set_full_rewrite() { s_.rewrite_all = true; }

    // ---- replay bookkeeping ----

    // The front operation with its ids in the server's form; the entry stays queued.
    std::optional<model::MessageOp> next_replay_operation() const;
    // Settles the front entry with the server's answer (not for Offline or SignInRequired).
    void apply_replay_result(mail::api::ReplayResult result);
    // Puts back what the entry's operation changed on the message as the entry saved it, except
    // what operations still queued change: a later removal leaves the message removed, a later
    // edit of the draft keeps the edit, and a later flag or move keeps that flag or folder.
    void restore_from_entry(const Id& id, OutboxEntry entry);

private:
    const model::FolderEntry* find_folder(const Id& folder) const;
    model::FolderEntry* find_folder(const Id& folder);
    const model::FolderEntry* role_folder(const Id& account, model::FolderRole role) const;
    const Account* find_account(const Id& account) const;
    std::optional<ostrel_core::store::AccountLimits> core_limits(const Id& account) const;
    bool in_scope(const model::Message& message, const SearchScope& scope) const;
    void forget_account(const Id& account);
    void apply_folder_result(const model::FolderOp& op, OutboxEntry& entry,
                             const mail::api::ReplayResult& result);
    void restore_folder_snapshot(const model::FolderOp& op, OutboxSnapshot snapshot);
    // The messages of `rest.first` into the table, unmarked; how many there were, and their
    // lists grouped for `Lists::add_grouped`.
    std::pair<std::size_t, sync::HashMap<Id, cache::lists::FolderList>>
    take_first_folder(const LoadedRest& rest);
    // The same of what `intake` took while the cache was read.
    std::pair<std::size_t, sync::HashMap<Id, cache::lists::FolderList>>
    take_early(FirstFolderIntake& intake);

    EngineState s_;
    // The position of each folder id in `s_.folders` as last taken; a lookup checks the entry
    // there and takes the positions again when the list has changed under it.
    mutable std::unordered_map<Id, std::size_t> folder_positions_;
};

// The folder a sent message ends in: a scheduled send waits in the server's own outbox
// folder when it has one, anything else ends in the Sent folder. Errors: MissingFolder (Sent).
R<Id> sent_folder_for(std::span<const model::FolderEntry> folders, const model::Draft& draft);

// The (message id, attachment id) keys of the attachment bytes that the cache file keeps: every
// entry of the table but the whole messages ("@raw-message"), which are exported afresh. In
// table order.
std::vector<AttachmentKey>
snapshot_attachment_keys(const HashMap<AttachmentKey, SharedBytes>& attachment_data);

// The problem a refused operation is reported with.
Problem problem_of(const mail::api::MailError& error, const Id& message);

} // namespace ostrel_jmap::sync
