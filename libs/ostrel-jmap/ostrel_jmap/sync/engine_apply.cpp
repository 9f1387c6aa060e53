// Merging server data into the engine: accounts, folders, listings, changes, extras and
// downloaded attachments. Pending local work stays authoritative.

#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap/sync/engine.hpp>
#include <ostrel_jmap/sync/folder_order.hpp>

namespace ostrel_jmap::sync {

namespace {

// Whether a composite id ("<account>/<rest>") belongs to the account.
bool of_account(std::string_view id, std::string_view account) {
    // The id must be longer than the account plus the slash, which also keeps the index in range.
    // For account "a1", "a1/x" passes (4 > 3 and a slash at index 2), "a10/x" fails on the
    // character at index 2, and "a1/" fails on length because nothing follows the slash.
    return id.size() > account.size() + 1 && id.starts_with(account) && id[account.size()] == '/';
}

// The ids an outbox entry is about, for dropping the entries of an account that is gone.
bool entry_of_account(const OutboxEntry& entry, std::string_view account) {
    // Two nested visits: the outer one picks the kind of write, the inner one the kind of folder
    // operation. Folder operations are matched by folder id, all other writes by message id.
    return std::visit(
        [&](const auto& op) {
            using T = std::decay_t<decltype(op)>;
            if constexpr (std::is_same_v<T, model::message_op::Folder>) {
                return std::visit(
                    [&](const auto& f) {
                        using F = std::decay_t<decltype(f)>;
                        if constexpr (std::is_same_v<F, model::folder_op::Delete>) {
                            // A delete carries a whole subtree, and only its first folder is
                            // looked at to find the account. An empty list belongs to no account,
                            // so front() is not reached for it.
                            return !f.folders.empty() && of_account(f.folders.front(), account);
                        } else {
                            return of_account(f.folder, account);
                        }
                    },
                    op.write);
            } else {
                return of_account(op.message, account);
            }
        },
        entry.write);
}

} // namespace

void Engine::forget_account(const Id& account) {
    // Ids are collected first because forgetting a message changes the maps being walked. One id
    // can be collected more than once, as a message, a draft and a send state, so the loop below
    // has to tolerate repeats.
    std::vector<Id> gone;
    for (const auto& [id, message] : s_.messages.map()) {
        // The folder is tested as well as the id, so a message counts as part of the account when
        // either of the two carries its prefix.
        if (of_account(id, account) || of_account(message->folder, account)) {
            gone.push_back(id);
        }
    }
    // Outgoing drafts and send states of messages no longer listed.
    for (const auto& [id, draft] : s_.outgoing.map()) {
        // A draft names its account outright, which catches drafts whose own id does not start
        // with the account.
        if (of_account(id, account) || draft->account == account) {
            gone.push_back(id);
        }
    }
    for (const auto& [id, state] : s_.delivery.map()) {
        if (of_account(id, account)) {
            gone.push_back(id);
        }
    }
    for (const Id& id : gone) {
        forget_message(id);
        s_.bodies.mark_changed(id); // a body cached on disk only goes with its message
    }
    std::erase_if(s_.folders,
                  [&](const model::FolderEntry& e) { return e.folder.account == account; });
    std::erase_if(s_.folder_ids, [&](const auto& e) { return of_account(e.first, account); });
    auto& entries = s_.outbox.entries;
    for (auto it = entries.begin(); it != entries.end();) {
        if (entry_of_account(it->second, account)) {
            // Only sequence numbers below persisted_seq are noted in outbox_removed; later entries
            // are simply erased. With persisted_seq 10, entry 7 is noted and entry 12 is not. The
            // number has to be read before the erase, which invalidates the iterator.
            if (it->first < s_.persisted_seq) {
                s_.outbox_removed.push_back(it->first);
            }
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    s_.sync.erase(account);
    s_.capabilities.erase(account);
    s_.quotas.erase(account);
    s_.vacations.erase(account);
    s_.identities.erase(account);
    // The pending change and the reply kept for undoing it belong together, so both go. Left
    // behind, the change would make set_server_vacation refuse replies for this account if it came
    // back.
    if (s_.vacation_change && s_.vacation_change->account == account) {
        s_.vacation_change.reset();
        s_.vacation_before.reset();
    }
    if (s_.search) {
        // A folder scope has no account field and is matched by its id prefix; the other scopes
        // name their account directly.
        const bool inside = std::visit(
            [&](const auto& scope) {
                using T = std::decay_t<decltype(scope)>;
                if constexpr (std::is_same_v<T, ostrel_core::store::search_scope::Folder>) {
                    return of_account(scope.folder, account);
                } else {
                    return scope.account == account;
                }
            },
            s_.search->scope);
        // Hits and the due flag are dropped along with the search, so no result of the vanished
        // account stays behind it.
        if (inside) {
            s_.search.reset();
            s_.search_hits.clear();
            s_.search_due = false;
        }
    }
}

void Engine::set_accounts(std::vector<Account> accounts) {
    // A session without accounts is no statement about which accounts exist.
    if (accounts.empty()) {
        return;
    }
    // Accounts to forget come from two places: the previous account list and the sync progress,
    // which can name an account that list lacks. With accounts a and b, progress for a and c, and
    // a new list of just a, both b and c are forgotten. The list is built in full before anything
    // is forgotten, since forget_account erases from s_.sync.
    std::vector<Id> missing;
    auto listed = [&](const Id& id) {
        return std::any_of(accounts.begin(), accounts.end(),
                           [&](const Account& a) { return a.id == id; });
    };
    for (const Account& a : s_.accounts) {
        if (!listed(a.id)) {
            missing.push_back(a.id);
        }
    }
    for (const auto& [id, progress] : s_.sync) {
        if (!listed(id) && std::find(missing.begin(), missing.end(), id) == missing.end()) {
            missing.push_back(id);
        }
    }
    // The lambda above reads the parameter by reference, so the move has to come after its last
    // use.
    s_.accounts = std::move(accounts);
    for (const Id& id : missing) {
        forget_account(id);
    }
    sort_folders(); // the folder order follows the account order
}

void Engine::apply_folder_list(const Id& account, std::optional<std::string> state,
                               std::vector<model::FolderEntry> entries) {
    // A full list replaces what was known: every folder of the account goes, the local Outbox
    // included, and settle_folders adds an Outbox again if the new entries bring none. Folders of
    // other accounts stay.
    std::erase_if(s_.folders,
                  [&](const model::FolderEntry& e) { return e.folder.account == account; });
    for (model::FolderEntry& e : entries) {
        s_.folders.push_back(std::move(e));
    }
    settle_folders(account);
    // An absent state is stored as such and replaces an older one, so the remembered state always
    // belongs to the list just applied.
    sync_state_entry(account).folders = std::move(state);
}

void Engine::apply_folder_changes(const Id& account, const mail::api::FolderChanges& changes) {
    // Hashed, so that an answer naming many folders costs time in step with its size.
    HashSet<std::string_view> destroyed(changes.destroyed.begin(), changes.destroyed.end());
    // Removal comes before the position index is built, because erasing shifts the elements and
    // would make stored positions wrong.
    std::erase_if(s_.folders, [&](const model::FolderEntry& e) {
        return destroyed.contains(e.folder.id.view());
    });
    HashMap<Id, std::size_t> position;
    for (std::size_t i = 0; i < s_.folders.size(); ++i) {
        position.try_emplace(s_.folders[i].folder.id, i);
    }
    for (const model::FolderEntry& e : changes.folders) {
        if (auto it = position.find(e.folder.id); it != position.end()) {
            s_.folders[it->second] = e;
        } else {
            // New folders are indexed as they are appended, so a second record for the same id in
            // one answer overwrites the first instead of adding a duplicate. With three folders
            // known, the first new one gets position 3.
            position.emplace(e.folder.id, s_.folders.size());
            s_.folders.push_back(e);
        }
    }
    settle_folders(account);
    sync_state_entry(account).folders = changes.new_state;
}

// Brings everything that depends on the folder list back in line with it: the Outbox, the order,
// the messages and the listing progress. Both ways of applying server folders end here, before
// they record the new state.
void Engine::settle_folders(const Id& account) {
    // The local Outbox has to exist before the set of present folders is built further down.
    // Otherwise the messages waiting in it would count as orphans and be forgotten.
    if (!role_folder(account, model::FolderRole::Outbox)) {
        model::FolderEntry outbox;
        outbox.folder.id = Id(fmt::format("{}{}", account.view(), kLocalOutboxSuffix));
        outbox.folder.account = account;
        outbox.folder.role = model::FolderRole::Outbox;
        // An Outbox made anew starts with the messages that already point at its fixed id, counted
        // in 64 bits and capped at the largest 32-bit value instead of wrapping.
        std::uint64_t total = 0;
        for (const auto& [id, message] : s_.messages.map()) {
            if (message->folder == outbox.folder.id) {
                ++total;
            }
        }
        outbox.folder.total = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
        outbox.rights = model::FolderRights{true, true, true, true, true};
        s_.folders.push_back(std::move(outbox));
    }
    sort_folders();
    HashSet<Id> present;
    for (const model::FolderEntry& e : s_.folders) {
        present.insert(e.folder.id);
    }
    std::vector<Id> orphans;
    for (const auto& [id, message] : s_.messages.map()) {
        // The prefix check limits the sweep to this account, so messages of an account whose
        // folders are not loaded yet are left alone.
        if (of_account(message->folder, account) && !present.contains(message->folder)) {
            orphans.push_back(id);
        }
    }
    for (const Id& id : orphans) {
        forget_message(id);
    }
    // Progress of a vanished folder is dropped too. If the same id turned up again, its listing
    // would start from zero and not count as done.
    std::erase_if(sync_state_entry(account).progress,
                  [&](const auto& e) { return !present.contains(e.first); });
}

void Engine::sort_folders() {
    sort_folder_entries(std::span<const Account>(s_.accounts), s_.folders);
}

// The one way for server records to enter the message map, used by listings and changes alike. It
// replaces a record stored under the same id.
void Engine::store_server_message(model::Message record) {
    // The id is translated first, so that the send state and the existing record are looked up
    // under the name the engine uses locally.
    record.id = local_id(record.id);
    if (const model::SendState* state = s_.delivery.find(record.id);
        state && std::holds_alternative<model::send_state::Scheduled>(*state)) {
        // While a send is scheduled, the message stays in the folder it is shown in here, whatever
        // folder the server reports. The other fields are taken from the server.
        if (const SharedMessage* local = s_.messages.find(record.id)) {
            record.folder = (*local)->folder;
        } else {
            const model::FolderEntry* folder = find_folder(record.folder);
            const std::string_view view = record.folder.view();
            // For an unknown folder the account is read from the id: "a1/f9" gives "a1". An id
            // without a slash is taken whole, because substr with npos keeps everything.
            const Id account = folder ? folder->folder.account : Id(view.substr(0, view.find('/')));
            if (const model::FolderEntry* outbox =
                    role_folder(account, model::FolderRole::Outbox)) {
                record.folder = outbox->folder.id;
            }
        }
    }
    // The key is copied out beforehand because the order in which call arguments are evaluated is
    // not fixed; the record could be moved from before its id was read.
    const Id key = record.id;
    s_.messages.insert(key, std::make_shared<const model::Message>(std::move(record)));
}

void Engine::apply_listing_page(const Id& folder, const mail::api::FolderPage& page,
                                std::uint64_t requested, std::uint64_t max_per_folder) {
    const model::FolderEntry* entry = find_folder(folder);
    // The folder may have gone while the page was on its way. The page is then dropped whole,
    // without storing messages or progress.
    if (!entry) {
        return;
    }
    const Id account = entry->folder.account;
    for (const model::Message& m : page.messages) {
        store_server_message(m);
    }
    SyncProgress& progress = sync_state_entry(account);
    // Only the first page sets the state. Keeping the oldest one means that changes made while
    // later pages were loading are still reported by the next request for changes; taking the
    // newest would skip them.
    if (!progress.messages) {
        progress.messages = page.state;
    }
    FetchProgress& fetch = progress.progress[folder];
    fetch.fetched += page.messages.size();
    // A short page ends the listing, and so does reaching the smaller of the folder total and the
    // limit. With pages of 100, a total of 1000 and a limit of 500, the fifth page makes 500 >=
    // 500. A page of 40 ends it at once, and so does an empty one.
    fetch.done = page.messages.size() < requested ||
                 fetch.fetched >= std::min<std::uint64_t>(page.total, max_per_folder);
}

void Engine::apply_message_changes(const Id& account, const mail::api::MessageChanges& changes) {
    // Removals run before updates, so a message named in both lists ends up stored.
    for (const std::string& destroyed : changes.destroyed) {
        const Id id(destroyed);
        if (s_.server_ids.contains(id)) {
            continue; // a local id that merely looks like the destroyed server id
        }
        forget_message(local_id(id));
    }
    for (const model::Message& m : changes.messages) {
        store_server_message(m);
    }
    // The state moves on only after the changes are in, so it does not run ahead of the messages
    // held here.
    sync_state_entry(account).messages = changes.new_state;
}

void Engine::drop_account_messages(const Id& account) {
    // Membership goes by the folder a message is in, not by its id prefix. Messages in a folder
    // that is not listed are therefore left alone.
    HashSet<Id> folders;
    for (const model::FolderEntry& e : s_.folders) {
        if (e.folder.account == account) {
            folders.insert(e.folder.id);
        }
    }
    std::vector<Id> gone;
    for (const auto& [id, message] : s_.messages.map()) {
        if (!folders.contains(message->folder)) {
            continue;
        }
        // Only a copy the server holds can be listed again; local work has no other copy.
        const bool local_work = s_.outgoing.contains(id) || s_.delivery.contains(id) ||
                                is_derived_id(id) || s_.server_ids.contains(id);
        if (!local_work) {
            gone.push_back(id);
        }
    }
    for (const Id& id : gone) {
        forget_message(id);
    }
    SyncProgress& progress = sync_state_entry(account);
    // With the state gone, the next listing page supplies a fresh one, and with the progress gone
    // every folder counts as not yet fetched. The folder list and its own state are kept.
    progress.messages.reset();
    progress.progress.clear();
}

// Picks the records worth announcing. It has to run before the same records are stored, because a
// message already in the map is not counted as new.
std::vector<model::Message> Engine::new_mail(std::span<const model::Message> records) const {
    HashMap<Id, const model::FolderEntry*> folders;
    for (const model::FolderEntry& e : s_.folders) {
        folders.try_emplace(e.folder.id, &e);
    }
    std::vector<model::Message> out;
    for (const model::Message& r : records) {
        if (!r.unread) {
            continue;
        }
        auto found = folders.find(r.folder);
        const model::FolderEntry* folder = found == folders.end() ? nullptr : found->second;
        if (folder) {
            const Account* account = find_account(folder->folder.account);
            // Mail from the account's own address is not news, for example a copy of a sent
            // message. Letter case is ignored for ASCII letters only.
            if (account && account->email.size() == r.from.email.size() &&
                ostrel_core::text::ascii_iequals(account->email, r.from.email)) {
                continue;
            }
        }
        if (s_.messages.contains(local_id(r.id))) {
            continue;
        }
        if (!folder) {
            continue;
        }
        const model::FolderRole role = folder->folder.role;
        // Unread mail that lands in any other role, such as Trash, Junk or Drafts, is not
        // announced.
        if (role != model::FolderRole::Inbox && role != model::FolderRole::Archive &&
            role != model::FolderRole::Other) {
            continue;
        }
        out.push_back(r);
    }
    // Oldest first; the stable sort keeps records with the same date in the order they came.
    std::stable_sort(out.begin(), out.end(), [](const model::Message& a, const model::Message& b) {
        return a.date < b.date;
    });
    return out;
}

bool Engine::set_quota(const Id& account, std::optional<Quota> quota) {
    if (!quota) {
        // Returns true only if there was a quota to remove, so repeating the call reports no
        // change.
        return s_.quotas.erase(account) > 0;
    }
    auto [it, inserted] = s_.quotas.try_emplace(account, *quota);
    if (inserted) {
        return true;
    }
    // Compared before the assignment, which would otherwise make the two equal and hide the
    // change.
    const bool changed = !(it->second == *quota);
    it->second = *quota;
    return changed;
}

bool Engine::set_server_vacation(const Id& account, std::optional<VacationReply> reply) {
    if (s_.vacation_change && s_.vacation_change->account == account) {
        return false; // the user's unsaved change wins
    }
    if (!reply) {
        return s_.vacations.erase(account) > 0;
    }
    auto [it, inserted] = s_.vacations.try_emplace(account, *reply);
    if (inserted) {
        return true;
    }
    const bool changed = !(it->second == *reply);
    it->second = std::move(*reply);
    return changed;
}

bool Engine::set_identities(const Id& account, std::vector<model::Identity> identities) {
    auto it = s_.identities.find(account);
    // A missing entry and an empty list mean the same, so an empty list for an unknown account is
    // no change. The comparison has to precede the move below, which empties the parameter.
    const bool changed = it == s_.identities.end() ? !identities.empty() : it->second != identities;
    if (identities.empty()) {
        s_.identities.erase(account);
    } else {
        s_.identities[account] = std::move(identities);
    }
    return changed;
}

void Engine::finish_vacation(const VacationChange& sent, bool ok) {
    // The pending change is taken out first and put back only if it differs from what was sent.
    // With nothing pending, a late answer has no effect.
    std::optional<VacationChange> taken = std::exchange(s_.vacation_change, std::nullopt);
    if (!taken) {
        return;
    }
    if (*taken == sent) {
        // A failed save puts the earlier reply back. In either case the kept copy is then dropped,
        // since no change is pending any more.
        if (!ok && s_.vacation_before) {
            s_.vacations[sent.account] = *s_.vacation_before;
        }
        s_.vacation_before.reset();
        return;
    }
    // Edited again while the save was under way: the newer change stays pending.
    s_.vacation_change = std::move(taken);
    // The server now holds the sent reply, so that is what a failure of the newer change must
    // return to. After a failed save the older copy remains the right one.
    if (ok) {
        s_.vacation_before = sent.reply;
    }
}

std::optional<AttachmentJob> Engine::next_attachment_download() {
    // Attachments that can no longer be found are skipped and leave the queue for good, so one
    // outdated key does not hold up those behind it.
    while (!s_.attachment_queue.empty()) {
        AttachmentKey key = std::move(s_.attachment_queue.front());
        s_.attachment_queue.pop_front();
        if (std::optional<model::Attachment> a = attachment_entry(key.first, key.second)) {
            return AttachmentJob{std::move(key.first), std::move(*a)};
        }
    }
    return std::nullopt;
}

void Engine::requeue_attachment(AttachmentKey key) {
    // Goes to the front, so the attachment is the next one tried and does not lose its place to
    // later requests.
    s_.attachment_queue.push_front(std::move(key));
}

void Engine::store_attachment(const Id& message, std::string_view attachment,
                              SharedBytes contents) {
    AttachmentKey key{message, std::string(attachment)};
    // The raw message is held in memory only; every other attachment is also listed for writing to
    // disk. The key is copied here because it is moved into the map below.
    if (attachment != "@raw-message") {
        s_.attachments_to_persist.push_back(key);
    }
    s_.attachment_data[std::move(key)] = std::move(contents);
}

} // namespace ostrel_jmap::sync
