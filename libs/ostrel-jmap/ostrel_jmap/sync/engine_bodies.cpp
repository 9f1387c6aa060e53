// The body cache of the engine: which bodies are in memory, in the cache file, stale, asked for
// or failed; the two fetch queues and the background prefetch plan; trimming memory back to its
// bound while the cache file keeps the bodies.

#include <algorithm>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap/sync/engine.hpp>

namespace ostrel_jmap::sync {

namespace {

std::string_view account_prefix(std::string_view id) {
    // Without a slash, find gives npos and the whole id is its own prefix.
    return id.substr(0, id.find('/'));
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool contains(const std::deque<Id>& queue, const Id& id) {
    return std::find(queue.begin(), queue.end(), id) != queue.end();
}

void remove_from(std::deque<Id>& queue, const Id& id) {
    // Removes every occurrence, and does nothing if the id is not queued.
    queue.erase(std::remove(queue.begin(), queue.end(), id), queue.end());
}

} // namespace

bool Engine::needs_network_fetch(const Id& id) const {
    // A stale copy in memory does not count as fresh. Despite its name, bodies_in_flight holds the
    // ids whose body is in the cache file: note_bodies_on_disk fills it, and trim_bodies relies on
    // it.
    const bool fresh_in_memory = s_.bodies.contains(id) && !s_.stale_bodies.contains(id);
    return !fresh_in_memory && !s_.bodies_in_flight.contains(id);
}

bool Engine::needs_prefetch(const Id& id) const {
    // Background fetching also leaves out ids made locally, bodies already asked for with priority
    // and bodies that failed before. Without the last check a failing body would be picked again
    // with each new plan.
    return needs_network_fetch(id) && !is_derived_id(id) && !contains(s_.body_queue_priority, id) &&
           !s_.failed_bodies.contains(id);
}

BodyRequest Engine::request_body(const Id& id, bool priority) {
    // Nothing is done for a body that is fresh in memory or for a message that is no longer known.
    if ((s_.bodies.contains(id) && !s_.stale_bodies.contains(id)) || !s_.messages.contains(id)) {
        return BodyRequest::Nothing;
    }
    // A stale body in memory is fetched again; loading its outdated copy once more would
    // never end.
    if (s_.bodies_in_flight.contains(id) && !s_.bodies.contains(id)) {
        // The insert doubles as a guard: the first request asks for the load, and repeats get
        // Nothing until store_loaded_body or requeue_body_fetch clears the mark.
        return s_.body_loads.insert(id).second ? BodyRequest::LoadFromDisk : BodyRequest::Nothing;
    }
    // A locally made id can be fetched only once a server id is known for it.
    if ((is_derived_id(id) && !s_.server_ids.contains(id)) ||
        contains(s_.body_queue_priority, id)) {
        return BodyRequest::Nothing;
    }
    if (priority) {
        // Taken out of the ordinary queue first, so that the same body is not fetched once from
        // each queue.
        remove_from(s_.body_queue, id);
        s_.body_queue_priority.push_back(id);
        return BodyRequest::Queued;
    }
    if (contains(s_.body_queue, id)) {
        return BodyRequest::Nothing;
    }
    s_.body_queue.push_back(id);
    return BodyRequest::Queued;
}

// For a body the cache file could not deliver after all. Both marks must go before the new
// request; with the disk mark still set, request_body would ask for the same load again.
BodyRequest Engine::requeue_body_fetch(const Id& id) {
    s_.body_loads.erase(id);
    s_.bodies_in_flight.erase(id);
    return request_body(id, true);
}

void Engine::touch_message(const Id& id) {
    // The counter only grows, so a larger tick means more recent use. trim_bodies drops the
    // smallest ticks first.
    s_.access_ticks[id] = ++s_.access_tick;
    // The set keeps touched_bodies free of duplicates, and only bodies in memory are listed.
    if (s_.bodies.contains(id) && s_.touched_set.insert(id).second) {
        s_.touched_bodies.push_back(id);
    }
}

void Engine::store_fetched_body(const Id& id, const mail::mapping::FetchedBody& fetched) {
    const SharedMessage* found = s_.messages.find(id);
    // The message can vanish while its body is being fetched. The body is then dropped, so that
    // none is kept without a message.
    if (!found) {
        return;
    }
    const model::Message& message = **found;
    const model::FolderEntry* folder = find_folder(message.folder);
    // A server draft becomes an editable one when its body arrives. An outgoing draft already here
    // wins, because it may hold local edits.
    if (folder && folder->folder.role == model::FolderRole::Drafts && !s_.outgoing.contains(id)) {
        model::Draft draft;
        draft.account = folder->folder.account;
        if (auto it = s_.identities.find(draft.account); it != s_.identities.end()) {
            for (const model::Identity& identity : it->second) {
                // The first identity with the sender's address is taken, ignoring ASCII case.
                // Without a match the identity keeps its default value.
                if (ascii_iequal(identity.address, message.from.email)) {
                    draft.identity = identity.id;
                    break;
                }
            }
        }
        draft.to = message.to;
        draft.cc = message.cc;
        draft.bcc = fetched.bcc;
        draft.subject = message.subject;
        draft.html = fetched.body.html.value_or("");
        draft.text = fetched.body.text;
        if (fetched.related) {
            // The server's id is translated, so the reply points at the message under the id used
            // here.
            draft.in_reply_to = local_id(Id(fetched.related->second));
            draft.relation = fetched.related->first;
        }
        // Images the HTML shows keep their content id, so that they go out inline again.
        for (const model::Attachment& a : fetched.body.attachments) {
            std::optional<std::string> content_id;
            if (a.inline_ && a.content_id && !a.content_id->empty()) {
                content_id = a.content_id;
            }
            // The draft refers to the attachment by message and attachment id and does not copy
            // its contents.
            draft.attachments.push_back(
                model::DraftAttachment{a.name, a.mime_type, a.size,
                                       model::attachment_source::Existing{id, a.id}, content_id});
        }
        draft.importance = message.importance;
        draft.request_read_receipt = fetched.body.receipt_to.has_value();
        s_.outgoing.insert(id, std::make_shared<const model::Draft>(std::move(draft)));
    }
    // Both marks are cleared whether or not the message is a draft: the body is now fresh, and a
    // disk load still under way is no longer awaited.
    s_.stale_bodies.erase(id);
    s_.body_loads.erase(id);
    s_.bodies.insert(id, fetched.body);
    s_.access_ticks[id] = ++s_.access_tick;
    trim_bodies();
}

// Takes a body read from the cache file. The load mark is cleared even if the body is then
// refused, or later requests for it would go unanswered.
void Engine::store_loaded_body(const Id& id, model::MessageBody body) {
    s_.body_loads.erase(id);
    // A load that finishes after a network fetch must not replace the newer body.
    if (!s_.messages.contains(id) || (s_.bodies.contains(id) && !s_.stale_bodies.contains(id))) {
        return;
    }
    // Stored without a change mark, since the file already has this body and need not be given it
    // again.
    s_.bodies.insert_unmarked(id, std::move(body));
    s_.access_ticks[id] = ++s_.access_tick;
    trim_bodies();
}

// Does nothing up to kBodiesMax and then cuts down to kBodiesKept, so that trimming does not run
// for every single body added.
void Engine::trim_bodies() {
    if (s_.bodies.size() <= kBodiesMax) {
        return;
    }
    std::vector<std::pair<std::uint64_t, Id>> candidates;
    for (const auto& [id, body] : s_.bodies.map()) {
        // Only bodies that are in the cache file and have no unsaved change may go, as they can be
        // loaded again. If too few qualify, memory stays above the bound for now.
        if (s_.bodies_in_flight.contains(id) && !s_.bodies.changed().contains(id)) {
            auto tick = s_.access_ticks.find(id);
            candidates.emplace_back(tick == s_.access_ticks.end() ? 0 : tick->second, id);
        }
    }
    // With 350 bodies in memory and 300 to keep, n would be 50. The difference is unsigned, so
    // kBodiesKept must not exceed kBodiesMax.
    const std::size_t n = s_.bodies.size() - kBodiesKept;
    auto order = [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first
                                  : std::string_view(a.second) < std::string_view(b.second);
    };
    if (candidates.size() > n) {
        // Only the n least recently used are needed, not their order, so a partial selection does
        // instead of a full sort. Equal ticks are decided by id, which makes the choice
        // repeatable.
        std::nth_element(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(n),
                         candidates.end(), order);
        candidates.resize(n);
    }
    for (const auto& [tick, id] : candidates) {
        // Removed without a change mark: the body leaves memory, but the cache file keeps it.
        s_.bodies.remove_unmarked(id);
        s_.access_ticks.erase(id);
    }
}

std::optional<Id> Engine::next_priority_body() {
    if (s_.body_queue_priority.empty()) {
        return std::nullopt;
    }
    Id id = s_.body_queue_priority.front();
    s_.body_queue_priority.pop_front();
    return id;
}

// Takes up to limit ids from the ordinary queue, all of one account, namely that of the first id
// still needing a fetch. With a limit of 2, the queue a/1, b/1, a/2, a/3 gives a/1 and a/2 and
// keeps b/1 and a/3 in order.
std::vector<Id> Engine::next_fetch_batch(std::size_t limit) {
    std::vector<Id> batch;
    std::deque<Id> kept;
    std::string prefix;
    for (Id& id : s_.body_queue) {
        // Ids that need no fetch by now leave the queue here.
        if (!needs_network_fetch(id)) {
            continue;
        }
        if (batch.empty() && limit > 0) {
            prefix = std::string(account_prefix(id));
            batch.push_back(std::move(id));
        } else if (!batch.empty() && batch.size() < limit && account_prefix(id) == prefix) {
            batch.push_back(std::move(id));
        } else {
            kept.push_back(std::move(id));
        }
    }
    s_.body_queue = std::move(kept);
    return batch;
}

std::vector<Id> Engine::next_prefetch_batch(std::size_t limit, std::optional<Instant> cutoff) {
    if (s_.paused || limit == 0) {
        return {};
    }
    PrefetchPlan& plan = s_.prefetch;
    // The plan is reused until the number of messages or the cutoff changes, or until it is marked
    // as not built. This avoids sorting all messages for each batch.
    if (!plan.built || plan.message_count != s_.messages.size() || plan.cutoff != cutoff) {
        struct Candidate {
            bool inbox;
            Instant date;
            Id id;
        };
        std::vector<Candidate> candidates;
        for (const auto& [id, message] : s_.messages.map()) {
            if (cutoff && message->date < *cutoff) {
                continue;
            }
            const model::FolderEntry* f = find_folder(message->folder);
            if (!f || f->folder.role == model::FolderRole::Trash ||
                f->folder.role == model::FolderRole::Junk || !needs_prefetch(id)) {
                continue;
            }
            candidates.push_back({f->folder.role == model::FolderRole::Inbox, message->date, id});
        }
        // Inbox first, then newest first, then by id so that equal dates have a fixed order. An
        // old Inbox message therefore comes before a newer one from another folder.
        std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
            if (a.inbox != b.inbox) {
                return a.inbox;
            }
            if (a.date != b.date) {
                return b.date < a.date;
            }
            return std::string_view(a.id) < std::string_view(b.id);
        });
        plan.ids.clear();
        for (Candidate& c : candidates) {
            plan.ids.push_back(std::move(c.id));
        }
        plan.built = true;
        plan.message_count = s_.messages.size();
        plan.cutoff = cutoff;
    }
    std::vector<Id> batch;
    std::vector<Id> aside;
    std::string prefix;
    while (batch.size() < limit && !plan.ids.empty()) {
        Id id = std::move(plan.ids.front());
        plan.ids.pop_front();
        // The plan can be older than the state: a message may have gone or its body arrived since.
        // Such ids are dropped here.
        if (!s_.messages.contains(id) || !needs_prefetch(id)) {
            continue;
        }
        if (batch.empty()) {
            prefix = std::string(account_prefix(id));
        } else if (account_prefix(id) != prefix) {
            aside.push_back(std::move(id));
            continue;
        }
        batch.push_back(std::move(id));
    }
    // Ids of other accounts met on the way go back to the front in their old order, so they lead
    // the next batch.
    return_to_plan(aside);
    return batch;
}

void Engine::return_to_plan(std::span<const Id> ids) {
    // Inserted as a block: p and q returned to a plan holding x give p, q, x.
    s_.prefetch.ids.insert(s_.prefetch.ids.begin(), ids.begin(), ids.end());
}

void Engine::mark_body_failed(const Id& id) {
    s_.failed_bodies.insert(id);
}

void Engine::clear_backoff() {
    std::vector<Id> local;
    for (const auto& [id, body] : s_.bodies.map()) {
        if (is_derived_id(id)) {
            local.push_back(id);
        }
    }
    for (const Id& id : local) {
        s_.bodies.remove_unmarked(id);
    }
    s_.bodies_in_flight.clear();
    s_.stale_bodies.clear();
    s_.body_loads.clear();
    s_.access_ticks.clear();
    s_.attachment_data.clear();
    s_.failed_bodies.clear();
    // Forces a new plan at the next prefetch, even if the message count and the cutoff are
    // unchanged. Together with the emptied failure list, this gives bodies that failed another
    // try.
    s_.prefetch.built = false;
    s_.compact = true;
}

void Engine::store_attachment_data(const Id& message, std::string_view attachment,
                                   std::span<const std::byte> bytes) {
    // Copies the bytes, so the caller's buffer may go afterwards. Unlike store_attachment, this
    // does not list the attachment for writing to disk.
    s_.attachment_data.insert_or_assign(
        AttachmentKey{message, std::string(attachment)},
        std::make_shared<const std::vector<std::byte>>(bytes.begin(), bytes.end()));
}

void Engine::note_bodies_on_disk(std::span<const Id> written, std::span<const Id> evicted) {
    for (const Id& id : written) {
        s_.bodies_in_flight.insert(id);
    }
    // Evictions are applied last, so an id in both lists ends up as not on disk.
    for (const Id& id : evicted) {
        s_.bodies_in_flight.erase(id);
    }
}

void Engine::note_cached_bodies(std::span<const Id> ids, std::span<const Id> stale) {
    for (const Id& id : ids) {
        s_.bodies_in_flight.insert(id);
    }
    // Stale ids can be on disk as well: the old body may be shown from the file, but it does not
    // count as fresh.
    for (const Id& id : stale) {
        s_.stale_bodies.insert(id);
    }
}

} // namespace ostrel_jmap::sync
