// The engine and the cache file: the changes of one write taken from the change marks, the
// whole state for a rewrite, and the cached state merged in at start.

#include <algorithm>
#include <iterator>
#include <ostrel_core/side_by_side.hpp>
#include <ostrel_core/thread_name.hpp>
#include <ostrel_jmap/mail/bodies.hpp>
#include <ostrel_jmap/sync/engine.hpp>
#include <ostrel_jmap/sync/folder_order.hpp>
#include <ostrel_jmap/sync/seeded_hash.hpp>

namespace ostrel_jmap::sync {

namespace {

// Below this many rows per helper a thread costs more than it saves.
constexpr std::size_t kRowsPerHelper = 8192;
constexpr std::size_t kMaxIntakeHelpers = 4;

template <class V, class Out, class Convert>
void take_marks(TrackedMap<V>& table, Out& out, Convert convert) {
    for (const Id& id : table.take_changed()) {
        const V* value = table.find(id);
        out.emplace_back(id, value ? std::optional(convert(*value)) : std::nullopt);
    }
}

template <class V> void mark_all(TrackedMap<V>& table) {
    for (const auto& [id, value] : table.map()) {
        table.mark_changed(id);
    }
}

} // namespace

std::vector<AttachmentKey>
snapshot_attachment_keys(const HashMap<AttachmentKey, SharedBytes>& attachment_data) {
    std::vector<AttachmentKey> keys;
    keys.reserve(attachment_data.size());
    for (const auto& [key, bytes] : attachment_data) {
        if (key.second != mail::api::RAW_MESSAGE_ATTACHMENT) {
            keys.push_back(key);
        }
    }
    return keys;
}

persist::WriteBatch Engine::build_snapshot() {
    if (s_.rewrite_all) {
        // The file is emptied first: everything the engine holds is written again.
        s_.bodies_in_flight.clear();
        mark_all(s_.messages);
        mark_all(s_.bodies);
        mark_all(s_.outgoing);
        mark_all(s_.delivery);
        mark_all(s_.server_ids);
        s_.persisted_seq = 0;
        s_.outbox_removed.clear();
        s_.attachments_to_persist = snapshot_attachment_keys(s_.attachment_data);
    }
    persist::WriteBatch batch;
    for (const auto& [seq, entry] : s_.outbox.entries) {
        if (seq >= s_.persisted_seq) {
            batch.outbox_added.emplace_back(static_cast<std::int64_t>(seq), entry);
        }
    }
    mark_outbox_persisted();
    for (std::uint64_t seq : std::exchange(s_.outbox_removed, {})) {
        batch.outbox_removed.push_back(static_cast<std::int64_t>(seq));
    }
    for (AttachmentKey& key : std::exchange(s_.attachments_to_persist, {})) {
        if (auto it = s_.attachment_data.find(key); it != s_.attachment_data.end() && it->second) {
            const persist::Bytes& bytes = *it->second;
            batch.attachment_writes.push_back(
                persist::AttachmentWrite{key.second, key.first, bytes, bytes.size()});
        }
    }
    take_marks(s_.bodies, batch.body_writes, [](const model::MessageBody& b) { return b; });
    for (const auto& [id, body] : batch.body_writes) {
        if (body) {
            s_.bodies_in_flight.insert(id);
            if (const SharedMessage* m = s_.messages.find(id)) {
                batch.received[id] = (*m)->date.seconds;
            }
        } else {
            s_.bodies_in_flight.erase(id);
        }
    }
    trim_bodies();
    batch.wipe = std::exchange(s_.rewrite_all, false);
    batch.clear = std::exchange(s_.compact, false);
    persist::Structure lists;
    lists.accounts = s_.accounts;
    lists.folders = s_.folders;
    for (const auto& [account, progress] : s_.sync) {
        lists.sync.emplace(account, progress);
    }
    for (const auto& [local, server] : s_.folder_ids) {
        lists.folder_ids.emplace(local, server);
    }
    lists.next_local = s_.next_local;
    batch.structure = std::move(lists);
    take_marks(s_.messages, batch.message_changes, [](const SharedMessage& m) { return *m; });
    take_marks(s_.outgoing, batch.outgoing_changes, [](const SharedDraft& d) { return *d; });
    take_marks(s_.delivery, batch.delivery_changes, [](const model::SendState& d) { return d; });
    take_marks(s_.server_ids, batch.server_id_changes, [](const Id& id) { return id; });
    batch.touched = std::exchange(s_.touched_bodies, {});
    return batch;
}

persist::WriteBatch Engine::take_snapshot() {
    s_.rewrite_all = true;
    return build_snapshot();
}

void Engine::discard_changes() {
    (void)s_.messages.take_changed();
    (void)s_.bodies.take_changed();
    (void)s_.outgoing.take_changed();
    (void)s_.delivery.take_changed();
    (void)s_.server_ids.take_changed();
    mark_outbox_persisted();
    s_.outbox_removed.clear();
    s_.rewrite_all = false;
    s_.compact = false;
    s_.attachments_to_persist.clear();
    s_.touched_bodies.clear();
}

bool Engine::merge_loaded_cache(persist::LoadedCache cache, bool check_accounts) {
    LoadedRest rest = begin_loaded_cache(std::move(cache), check_accounts);
    const bool taken = rest.taken;
    finish_loaded_cache(std::move(rest));
    return taken;
}

std::optional<Id> Engine::first_shown_folder() const {
    return first_shown_folder(s_.accounts, s_.folders);
}

std::optional<Id> Engine::first_shown_folder(std::span<const Account> accounts,
                                             const std::vector<model::FolderEntry>& folders) {
    for (const Account& account : accounts) {
        const model::FolderEntry* first = nullptr;
        for (const model::FolderEntry& e : folders) {
            if (e.folder.account != account.id) {
                continue;
            }
            if (e.folder.role == model::FolderRole::Inbox) {
                return e.folder.id;
            }
            if (!first) {
                first = &e;
            }
        }
        if (first) {
            return first->folder.id;
        }
    }
    return std::nullopt;
}

std::pair<std::size_t, HashMap<Id, cache::lists::FolderList>>
Engine::take_first_folder(const LoadedRest& rest) {
    const std::vector<model::Message>& rows = *rest.rows;
    const Id& folder = *rest.first;
    // Each helper takes a stretch of rows into a table and a list of its own; hashing the ids,
    // making the entries and counting the references then run side by side, and the engine's
    // table takes the entries over without hashing them again.
    const std::size_t helpers_at_most = std::max<std::size_t>(
        1, std::min(ostrel_core::thread_name::usable_cores(), kMaxIntakeHelpers));
    const std::size_t parts =
        std::clamp<std::size_t>(rows.size() / kRowsPerHelper, 1, helpers_at_most);
    // Apart by a cache line, so that the helpers' tables do not share one.
    struct alignas(64) Part {
        TrackedMap<SharedMessage>::Map table;
        std::vector<SharedMessage> listed;
    };
    std::vector<Part> taken;
    taken.reserve(parts);
    for (std::size_t i = 0; i < parts; ++i) {
        taken.push_back(Part{s_.messages.empty_like(), {}});
    }
    const auto take = [&](std::size_t i) {
        // A count of its own per helper: one shared by all would pass between their caches for
        // every record.
        const std::shared_ptr<const std::vector<model::Message>> owner(
            rest.rows.get(), [keep = rest.rows](const std::vector<model::Message>*) {});
        const std::size_t from = rows.size() * i / parts;
        const std::size_t to = rows.size() * (i + 1) / parts;
        Part& part = taken[i];
        // The last stretch's table becomes the engine's, with room for all messages.
        part.table.reserve(i + 1 == parts ? rows.size() : to - from);
        part.listed.reserve(to - from);
        for (std::size_t row = from; row < to; ++row) {
            const model::Message& m = rows[row];
            if (m.folder == folder) {
                part.listed.emplace_back(owner, &m);
                part.table.insert_or_assign(m.id, part.listed.back());
            }
        }
    };
    ostrel_core::side_by_side(parts, "ostrel-msg-take", take);
    std::size_t count = 0;
    for (const Part& part : taken) {
        count += part.listed.size();
    }
    // The engine's table takes the stretches' entries while this thread groups the list.
    HashMap<Id, cache::lists::FolderList> grouped;
    const std::size_t sides = taken.size() > 1 ? 2 : 1;
    ostrel_core::side_by_side(sides, "ostrel-msg-take", [&](std::size_t k) {
        if (k == 0) {
            std::vector<SharedMessage> listed;
            listed.reserve(count);
            for (Part& part : taken) {
                std::move(part.listed.begin(), part.listed.end(), std::back_inserter(listed));
            }
            grouped = cache::lists::Lists::group_folders(std::move(listed));
        }
        if (k == 1 || sides == 1) {
            // The later stretch first: an id met twice keeps its last row, as when taken in
            // order.
            for (auto part = taken.rbegin(); part != taken.rend(); ++part) {
                s_.messages.merge_unmarked(part->table);
            }
        }
    });
    return {count, std::move(grouped)};
}

std::unique_ptr<FirstFolderIntake> Engine::first_folder_intake(bool check_accounts) const {
    // As `begin_loaded_cache` decides it.
    const bool narrowed = check_accounts && !s_.accounts.empty();
    return std::unique_ptr<FirstFolderIntake>(new FirstFolderIntake(s_.accounts, narrowed));
}

void FirstFolderIntake::start(const std::vector<Account>& accounts,
                              const std::vector<model::FolderEntry>& folders, std::size_t rows) {
    // The accounts and folder order `begin_loaded_cache` gives the engine.
    const std::vector<Account>& shown = accounts.empty() ? own_ : accounts;
    std::vector<model::FolderEntry> sorted = folders;
    sort_folder_entries(std::span<const Account>(shown), sorted);
    first_ = narrowed_ ? std::nullopt : Engine::first_shown_folder(shown, sorted);
    rows_ = std::make_shared<std::vector<model::Message>>();
    base_ = nullptr;
    told_ = 0;
    whole_ = true;
    // With room for all messages: the table becomes the engine's.
    table_ = TrackedMap<SharedMessage>::Map(first_ ? rows : 0, SeededHash{});
    listed_.clear();
    newest_first_ = true;
    oldest_first_ = true;
}

void FirstFolderIntake::placed(std::span<const model::Message> rows, std::size_t first) {
    if (!first_ || !whole_ || rows.empty()) {
        return;
    }
    if (first != told_ || (told_ > 0 && rows.data() != base_ + told_)) {
        whole_ = false;
        return;
    }
    if (told_ == 0) {
        base_ = rows.data();
    }
    told_ += rows.size();
    // In row order, as `take_first_folder` takes them: an id met twice keeps its last row.
    for (const model::Message& m : rows) {
        if (m.folder == *first_) {
            if (!listed_.empty()) {
                // Here, while the rows are at hand, not by a sort looking at each again.
                const auto order = ostrel_core::store::compare_messages(*listed_.back(), m);
                newest_first_ = newest_first_ && order <= 0;
                oldest_first_ = oldest_first_ && order >= 0;
            }
            SharedMessage shared(rows_, &m);
            table_.insert_or_assign(m.id, shared);
            listed_.push_back(std::move(shared));
        }
    }
}

bool FirstFolderIntake::holds(const Id& first, const std::vector<model::Message>& rows) const {
    return first_ == first && whole_ && told_ == rows.size() &&
           (rows.empty() || base_ == rows.data());
}

std::pair<std::size_t, HashMap<Id, cache::lists::FolderList>>
Engine::take_early(FirstFolderIntake& intake) {
    std::vector<SharedMessage>& listed = intake.listed_;
    const std::size_t count = listed.size();
    s_.messages.take_unmarked(std::move(intake.table_));
    if (intake.newest_first_) {
        return {count, cache::lists::Lists::group_in_order(std::move(listed))};
    }
    if (intake.oldest_first_) {
        std::reverse(listed.begin(), listed.end());
        return {count, cache::lists::Lists::group_in_order(std::move(listed))};
    }
    return {count, cache::lists::Lists::group_folders(std::move(listed))};
}

LoadedRest Engine::begin_loaded_cache(persist::LoadedCache cache, bool check_accounts,
                                      FirstFolderIntake* intake) {
    // With the accounts known, a cache that also holds other accounts still gives up only
    // those accounts' rows: unsent mail of the known accounts must not go with them.
    std::vector<Account> own = s_.accounts;
    const bool narrowed = check_accounts && !own.empty();
    bool foreign = false;
    if (narrowed) {
        auto known = [&](const Id& id) {
            return std::any_of(own.begin(), own.end(),
                               [&](const Account& a) { return a.id == id; });
        };
        foreign = std::any_of(cache.accounts.begin(), cache.accounts.end(),
                              [&](const Account& a) { return !known(a.id); }) ||
                  std::any_of(cache.sync.begin(), cache.sync.end(),
                              [&](const auto& entry) { return !known(entry.first); });
    }
    std::vector<Account> accounts = cache.accounts.empty() ? own : std::move(cache.accounts);
    reset(std::move(accounts));

    s_.folders = std::move(cache.folders);
    for (auto& [account, progress] : cache.sync) {
        s_.sync.emplace(account, std::move(progress));
    }
    for (auto& [local, server] : cache.folder_ids) {
        s_.folder_ids.emplace(local, server);
    }
    s_.next_local = cache.next_local;
    for (auto& [id, body] : cache.derived_bodies) {
        s_.bodies.insert_unmarked(id, std::move(body));
    }
    for (const Id& id : cache.body_ids) {
        s_.bodies_in_flight.insert(id);
    }
    // The file does not hand out outdated bodies: they are fetched from the server.
    for (const Id& id : cache.stale_body_ids) {
        s_.stale_bodies.insert(id);
    }
    for (auto& [id, draft] : cache.outgoing) {
        s_.outgoing.insert_unmarked(id, std::make_shared<const model::Draft>(std::move(draft)));
    }
    for (auto& [id, state] : cache.delivery) {
        s_.delivery.insert_unmarked(id, std::move(state));
    }
    for (auto& [local, server] : cache.server_ids) {
        s_.local_ids[server] = local;
        s_.server_ids.insert_unmarked(local, server);
    }
    for (auto& [seq, entry] : cache.outbox) {
        s_.outbox.entries.emplace_back(static_cast<std::uint64_t>(seq), std::move(entry));
    }
    s_.outbox.next_seq = s_.outbox.entries.empty() ? 0 : s_.outbox.entries.back().first + 1;
    mark_outbox_persisted();
    sort_folders();

    LoadedRest rest;
    rest.taken = !foreign;
    // Dropping the other accounts needs every message in first.
    rest.first = narrowed ? std::nullopt : first_shown_folder();
    const bool early = intake && rest.first && intake->holds(*rest.first, cache.messages);
    // The records share the loaded rows' one allocation instead of each moving into its own.
    if (early) {
        // Moved, the list keeps its rows where the intake's records point.
        *intake->rows_ = std::move(cache.messages);
        rest.rows = std::move(intake->rows_);
    } else {
        rest.rows = std::make_shared<const std::vector<model::Message>>(std::move(cache.messages));
    }
    const std::vector<model::Message>& rows = *rest.rows;
    if (!rest.first) {
        s_.messages.reserve(rows.size());
        for (const model::Message& m : rows) {
            s_.messages.insert_unmarked(m.id, SharedMessage(rest.rows, &m));
        }
        s_.messages.drop_journal(); // the first list is built from the whole table
    } else {
        auto [listed, grouped] = early ? take_early(*intake) : take_first_folder(rest);
        // An id met twice leaves the list to a build from the whole table.
        if (s_.messages.size() == listed && s_.lists.add_grouped(std::move(grouped))) {
            (void)s_.messages.take_journal(); // from now on the lists follow the changes
        } else {
            s_.messages.drop_journal();
        }
    }
    if (narrowed) {
        set_accounts(std::move(own));
    }
    if (foreign) {
        s_.rewrite_all = true; // the file loses the other accounts' rows as well
    }
    return rest;
}

void Engine::finish_loaded_cache(LoadedRest rest) {
    if (!rest.first) {
        return; // all taken at once
    }
    const std::vector<model::Message>& rows = *rest.rows;
    const bool listing = s_.messages.has_journal();
    std::vector<SharedMessage> added;
    if (listing) {
        added.reserve(rows.size());
    }
    // Built when an id is met again: the last row of each id taken in the first step.
    std::optional<HashMap<Id, std::size_t>> first_rows;
    bool twice = false;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const model::Message& m = rows[row];
        if (m.folder == *rest.first) {
            continue;
        }
        SharedMessage shared(rest.rows, &m);
        if (!s_.messages.contains(m.id)) {
            s_.messages.insert_unmarked(m.id, shared);
            if (listing) {
                added.push_back(std::move(shared));
            }
            continue;
        }
        // The later row wins, as when every row is taken in order.
        twice = true;
        if (!first_rows) {
            first_rows.emplace();
            for (std::size_t at = 0; at < rows.size(); ++at) {
                if (rows[at].folder == *rest.first) {
                    (*first_rows)[rows[at].id] = at;
                }
            }
        }
        const auto earlier = first_rows->find(m.id);
        if (earlier == first_rows->end() || earlier->second < row) {
            s_.messages.insert_unmarked(m.id, std::move(shared));
        }
    }
    if (listing && (twice || !s_.lists.add_folders(std::move(added)))) {
        s_.messages.drop_journal();
    }
}

} // namespace ostrel_jmap::sync
