// The sync pass: replays the queue one operation at a time, then lists the task lists and pulls
// what changed by collection and entity tags. No request runs under the store lock: every step
// takes the lock, reads or changes the state, and lets go before the next request.
#include "ostrel_caldav_tasks/remote.hpp"
#include "ostrel_caldav_tasks/store.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace ostrel_caldav_tasks::store {

namespace {

using remote::CalDavError;
using remote::CalDavRemote;

// Nothing when there is no VTODO or it has no UID; callers must not take two missing UIDs for a
// match.
std::optional<std::string> uid_of(const ical::Component& calendar) {
    const ical::Component* vtodo = calendar.first_child("VTODO");
    if (!vtodo)
        return std::nullopt;
    const ical::Property* uid = vtodo->first("UID");
    return uid ? std::optional<std::string>(uid->value) : std::nullopt;
}

// Tells the pull that a list the server still reports has been deleted here and must not come
// back.
bool holds_delete_list(const StoreState& s, std::string_view href) {
    return std::ranges::any_of(s.queue, [&](const QueuedOp& op) {
        const auto* d = std::get_if<DeleteList>(&op);
        return d && d->list.href == href;
    });
}

// Removes the operation equal to `op`; whether it was still queued.
bool take_out(StoreState& s, const QueuedOp& op) {
    // Searched by value, because the queue may have changed while the request ran without the
    // lock. An operation replaced in the meantime no longer compares equal and stays queued.
    const auto it = std::ranges::find(s.queue, op);
    if (it == s.queue.end())
        return false;
    s.queue.erase(it);
    return true;
}

// An operation with the content to send, all read under one lock, so that the request can run
// without it.
struct Copy {
    QueuedOp op;
    std::string body; // of a Put
    std::string name; // of a MakeList or RenameList
};

// Continue goes on to the next operation, Done means that nothing in the queue can be sent now,
// and Offline ends the pass with the rest still queued.
enum class Next { Continue, Done, Offline };

// Takes the first operation that may go now; none when the queue holds no such operation. A
// Put whose task is gone is dropped unsent: an empty body would only be refused.
std::optional<Copy> next_operation(Shared& shared) {
    Guard g = shared.lock();
    for (auto it = g->queue.begin(); it != g->queue.end();) {
        const QueuedOp& op = *it;
        const bool list_op = std::holds_alternative<MakeList>(op) ||
                             std::holds_alternative<RenameList>(op) ||
                             std::holds_alternative<DeleteList>(op);
        // A task operation in conflict is passed over and stays queued, while later ones may go
        // ahead of it. List operations are not held back.
        if (!list_op && g->conflicts.contains(key_of(op))) {
            ++it;
            continue;
        }
        // The operation is copied, not removed: it leaves the queue only once the server has
        // answered, so a lost connection loses nothing.
        Copy c{op, {}, {}};
        if (const auto* put = std::get_if<Put>(&op)) {
            const TaskEntry* task = g->find_task(put->href);
            if (!task) {
                it = g->queue.erase(it);
                g->mark_queue();
                continue;
            }
            // Written out now and kept, since accepted compares this text with the task to see
            // whether it changed during the upload.
            c.body = ical::write(task->calendar);
        } else if (const auto* make = std::get_if<MakeList>(&op)) {
            // The name is the current one, so renames made after the operation was queued are
            // included.
            if (const ListEntry* l = g->find_list(make->href))
                c.name = l->name;
        } else if (const auto* rename = std::get_if<RenameList>(&op)) {
            if (const ListEntry* l = g->find_list(rename->href))
                c.name = l->name;
        }
        return c;
    }
    return std::nullopt;
}

// Settles an operation the server took. The state may have moved on during the request, so the
// operation and the task are both looked up again.
void accepted(Shared& shared, const Copy& c, const std::optional<std::string>& new_etag) {
    Guard g = shared.lock();
    if (take_out(*g, c.op))
        g->mark_queue();
    const auto* put = std::get_if<Put>(&c.op);
    if (!put)
        return;
    // The task may have been deleted or moved while it was being uploaded; there is then no entry
    // to give the etag to.
    TaskEntry* task = g->find_task(put->href);
    if (!task)
        return;
    // May be none when the server sent no etag; a pull then counts the task as changed and fetches
    // it.
    task->etag = new_etag;
    g->mark_task(put->href);
    if (ical::write(task->calendar) != c.body) {
        // Changed while the upload ran: the newer content goes next, based on what was sent.
        TaskEntry before = *task;
        // If version A was sent and the task is now B, the new Put carries B with A and its etag
        // as the earlier version. The next upload is thus checked against what the server just
        // stored, and a refusal goes back to A.
        if (auto sent = ical::parse(c.body))
            before.calendar = std::move(*sent);
        before.etag = new_etag;
        g->queue_put(put->href, std::move(before));
    }
}

// Undoes locally what the server would not take, so that the cache does not keep showing a change
// that will never arrive.
void refused(Shared& shared, const Copy& c, bool precondition_failed) {
    {
        Guard g = shared.lock();
        (void)take_out(*g, c.op);
        g->mark_queue();
        g->mark_key("small");
        std::visit(
            [&](const auto& op) {
                using T = std::decay_t<decltype(op)>;
                if constexpr (std::is_same_v<T, Put>) {
                    // The refused version goes out first. With an earlier version, that one takes
                    // its place; a task that was new simply disappears.
                    std::erase_if(g->tasks, [&](const TaskEntry& t) { return t.href == op.href; });
                    g->mark_task(op.href);
                    if (op.before) {
                        TaskEntry back = *op.before;
                        back.etag.reset(); // the next pull reads the server's copy again
                        g->tasks.push_back(std::move(back));
                    }
                } else if constexpr (std::is_same_v<T, Delete>) {
                    g->mark_task(op.removed.href);
                    // The deleted entry comes back as it was, etag included.
                    g->tasks.push_back(op.removed);
                } else if constexpr (std::is_same_v<T, MakeList>) {
                    // Only the list goes here; tasks left without a list are removed when a pull
                    // is applied.
                    std::erase_if(g->lists, [&](const ListEntry& l) { return l.href == op.href; });
                } else if constexpr (std::is_same_v<T, RenameList>) {
                    if (ListEntry* l = g->find_list(op.href))
                        l->name = op.before;
                } else {
                    // The list returns at the end, so the default list at the front stays the
                    // same, and its tasks come back with it.
                    g->lists.push_back(op.list);
                    for (const TaskEntry& item : op.items) {
                        g->mark_task(item.href);
                        g->tasks.push_back(item);
                    }
                }
            },
            c.op);
    }
    // Sent after the lock is released, so a listener that reads the store does not meet it held.
    shared.notify(WriteRejected{precondition_failed});
}

// A failed precondition on a task: the server's copy changed or vanished.
Next precondition_failed(Shared& shared, CalDavRemote& remote, const Copy& c) {
    // For a Put or a Delete, the only operations that get here, the key is the task's href.
    const std::string href = key_of(c.op);
    const std::string list = list_href_of(href);
    if (shared.stopped())
        return Next::Offline;
    std::optional<RemoteTask> server;
    auto fetched = remote.fetch_tasks(list, {href});
    // Without a connection nothing is decided: the operation stays queued and meets the same
    // answer in the next pass.
    if (!fetched && fetched.error().is_failed())
        return Next::Offline;
    // `server` stays empty when the answer lacks the task or the fetch was refused; the conflict
    // is then recorded without a server copy.
    if (fetched) {
        const auto it = std::ranges::find(*fetched, href, &RemoteTask::href);
        if (it != fetched->end())
            server = *it;
    }
    {
        Guard g = shared.lock();
        // Null after a local delete, which then always ends as a conflict.
        const TaskEntry* local = g->find_task(href);
        const auto local_uid = local ? uid_of(local->calendar) : std::nullopt;
        std::optional<ical::Component> server_calendar;
        if (server)
            server_calendar = ical::parse(server->ical);
        const auto server_uid = server_calendar ? uid_of(*server_calendar) : std::nullopt;
        const auto* put = std::get_if<Put>(&c.op);
        // Three things must hold: the upload was for a new task, both sides have a UID, and the
        // UIDs are equal. A different task at the same href is a conflict.
        if (put && !put->before && local_uid && server_uid && *local_uid == *server_uid) {
            // An earlier upload whose answer was lost: the server holds this very task.
            const auto it = std::ranges::find(g->queue, c.op);
            // Rewritten in its place in the queue as an update of the server's copy. The next turn
            // sends the local content again, this time with the server's etag.
            if (it != g->queue.end()) {
                TaskEntry before = *local;
                before.calendar = std::move(*server_calendar);
                before.etag = server->etag;
                *it = Put{href, std::move(before)};
            }
            g->mark_queue();
            return Next::Continue;
        }
        // From here next_operation skips this task's operations, so Continue does not send the
        // same one again.
        g->conflicts[href] = server;
        g->mark_key("conflicts");
    }
    shared.notify(ConflictsChanged{});
    return Next::Continue;
}

// `href` under `to` instead of `from`, when it lies under `from`.
bool move_under(std::string& href, const std::string& from, const std::string& to) {
    // With `from` "/a/l/" and `to` "/b/l/", "/a/l/x.ics" becomes "/b/l/x.ics"; an href outside
    // `from` is left as it is.
    if (!href.starts_with(from))
        return false;
    href = to + href.substr(from.size());
    return true;
}

// A list made before the home was known was named under the old home; until it reaches the
// server it moves to the new one, with its tasks and the operations queued for them.
void rebase_new_lists(StoreState& s, const std::string& old_home) {
    for (QueuedOp& op : s.queue) {
        // Only a list whose MakeList is still waiting may move; one the server already has keeps
        // its href.
        auto* make = std::get_if<MakeList>(&op);
        if (!make || !make->href.starts_with(old_home))
            continue;
        // A copy, because the loop over the queue below also rewrites this MakeList's own href.
        const std::string from = make->href;
        // With the old home "/" and the new one "/dav/u/", "/abc/" becomes "/dav/u/abc/".
        const std::string to = s.home + from.substr(old_home.size());
        // Nothing to do when the href stays the same, and a list already at the new href must not
        // get a twin.
        if (from == to || s.find_list(to))
            continue;
        if (ListEntry* list = s.find_list(from))
            list->href = to;
        for (TaskEntry& t : s.tasks) {
            if (t.list != from)
                continue;
            // Marked under the old href here and under the new one below, since the entry vanishes
            // from one and appears at the other.
            s.mark_task(t.href);
            t.list = to;
            (void)move_under(t.href, from, to);
            s.mark_task(t.href);
        }
        // Changes operations in place and adds or removes none, so the outer loop over the same
        // queue stays valid.
        for (QueuedOp& other : s.queue)
            std::visit(
                [&](auto& o) {
                    using T = std::decay_t<decltype(o)>;
                    if constexpr (std::is_same_v<T, Put>) {
                        (void)move_under(o.href, from, to);
                    } else if constexpr (std::is_same_v<T, Delete>) {
                        (void)move_under(o.removed.href, from, to);
                        (void)move_under(o.removed.list, from, to);
                    } else if constexpr (std::is_same_v<T, MakeList> ||
                                         std::is_same_v<T, RenameList>) {
                        (void)move_under(o.href, from, to);
                    } else if constexpr (std::is_same_v<T, DeleteList>) {
                        (void)move_under(o.list.href, from, to);
                        for (TaskEntry& item : o.items) {
                            (void)move_under(item.href, from, to);
                            (void)move_under(item.list, from, to);
                        }
                    }
                },
                other);
        s.mark_queue();
    }
}

// Takes over the home the remote discovered; true when it differed.
bool adopt_home(Shared& shared, CalDavRemote& remote) {
    // No home discovered yet: the present one stays.
    const auto home = remote.home_path();
    if (!home)
        return false;
    Guard g = shared.lock();
    if (g->home == *home)
        return false;
    // The new home must be in the state before the lists are moved, as rebase_new_lists takes it
    // from there; the old one is needed to find them.
    const std::string old_home = std::exchange(g->home, *home);
    rebase_new_lists(*g, old_home);
    g->mark_key("small");
    return true;
}

Next replay_one(Shared& shared, CalDavRemote& remote) {
    auto c = next_operation(shared);
    if (!c)
        return Next::Done;
    // Stopping counts as being offline; the operation has not left the queue.
    if (shared.stopped())
        return Next::Offline;
    // Starts as a success without an etag, so that operations other than a Put pass none on to
    // accepted.
    remote::Result<std::optional<std::string>> etag = std::nullopt;
    std::optional<CalDavError> error;
    std::visit(
        [&](const auto& op) {
            using T = std::decay_t<decltype(op)>;
            remote::Result<void> done;
            if constexpr (std::is_same_v<T, Put>) {
                std::optional<std::string> match;
                // A change to a known task is tied to its etag, or to "*", which in HTTP matches
                // whatever copy exists, when the etag is not known. A new task passes no match.
                if (op.before)
                    match = op.before->etag.value_or("*");
                etag = remote.put_task(op.href, c->body, std::move(match));
                if (!etag)
                    error = etag.error();
                // Leaves the lambda before `done` is looked at, since a Put reports through
                // `etag`.
                return;
            } else if constexpr (std::is_same_v<T, Delete>) {
                done = remote.remove(op.removed.href, op.removed.etag);
            } else if constexpr (std::is_same_v<T, MakeList>) {
                done = remote.make_list(op.href, c->name);
            } else if constexpr (std::is_same_v<T, RenameList>) {
                done = remote.rename_list(op.href, c->name);
            } else {
                // Deletes the list whatever its version on the server.
                done = remote.remove(op.list.href, std::nullopt);
            }
            if (!done)
                error = done.error();
        },
        c->op);
    if (!error) {
        accepted(shared, *c, etag ? *etag : std::nullopt);
        return Next::Continue;
    }
    // No answer that settles the operation, so it stays queued and the whole pass stops, which
    // also keeps the order.
    if (error->is_failed())
        return Next::Offline;
    // Only tasks can be in conflict; a list operation with a failed precondition is undone as
    // refused.
    const bool task_op =
        std::holds_alternative<Put>(c->op) || std::holds_alternative<Delete>(c->op);
    if (error->is_precondition_failed() && task_op)
        return precondition_failed(shared, remote, *c);
    // A list made before the first connect was named under a home the server does not have;
    // with the home known now it is sent again under that one.
    if (std::holds_alternative<MakeList>(c->op) && adopt_home(shared, remote))
        return Next::Continue;
    refused(shared, *c, error->is_precondition_failed());
    return Next::Continue;
}

// What one list brought, gathered without the lock and applied later in one step.
struct Pulled {
    ListEntry list;
    // Every href the server listed, changed or not, so that a cached task missing here can be
    // recognised as deleted.
    std::set<std::string> listing;
    // Only tasks that are new or whose etag differs.
    std::vector<RemoteTask> fetched;
};

} // namespace

void TaskStoreHandle::update_home(remote::CalDavRemote& remote) const {
    (void)adopt_home(*shared_, remote);
}

// False when the pass was stopped or lost the connection; true also when the server answered but
// refused to name its lists.
bool sync_pass(const TaskStoreHandle& handle, CalDavRemote& remote) {
    Shared& shared = handle.shared();
    handle.update_home(remote);

    // Local changes go out before anything is read, so the pull sees their result.
    for (;;) {
        const Next next = replay_one(shared, remote);
        if (next == Next::Offline)
            return false;
        if (next == Next::Done)
            break;
    }

    if (shared.stopped())
        return false;
    auto listed = remote.list_lists();
    if (!listed)
        return !listed.error().is_failed();
    // Asked again because the listing may have revealed the home; new lists must have their final
    // hrefs before they are compared with the server's.
    handle.update_home(remote);
    std::vector<ListEntry> server_lists = std::move(*listed);
    // An account without lists gets a default one, but only if there is none locally and a name
    // for it is set.
    if (server_lists.empty()) {
        std::string href, name;
        bool none_local = false;
        {
            Guard g = shared.lock();
            href = g->home + "aufgaben/";
            name = g->default_list_name;
            none_local = g->lists.empty();
        }
        if (none_local && !name.empty()) {
            if (shared.stopped())
                return false;
            // If the server refuses, the pass goes on without a list. If it agrees, the list is
            // handled below as if the server had reported it.
            auto made = remote.make_list(href, name);
            if (made)
                server_lists.push_back({href, name, std::nullopt, true});
            else if (made.error().is_failed())
                return false;
        }
    }

    std::vector<Pulled> pulled;
    for (const ListEntry& list : server_lists) {
        std::map<std::string, std::optional<std::string>> local;
        bool unchanged = false;
        {
            Guard g = shared.lock();
            const auto synced = g->synced.find(list.href);
            // An equal collection tag means nothing in the list changed. A list without a tag is
            // always looked at.
            unchanged = list.ctag && synced != g->synced.end() && synced->second == *list.ctag;
            // Tasks with a queued operation are left out and so count as changed; whether their
            // fetched copy is used is decided when the pull is applied.
            for (const TaskEntry& t : g->tasks)
                if (t.list == list.href && !g->queued(t.href))
                    local.emplace(t.href, t.etag);
        }
        if (unchanged)
            continue;
        if (shared.stopped())
            return false;
        auto listing = remote.list_etags(list.href);
        if (!listing) {
            if (listing.error().is_failed())
                return false;
            // Only this list is skipped. Its recorded tag stays as it was, so the next pass tries
            // again.
            continue;
        }
        Pulled p{list, {}, {}};
        std::vector<std::string> changed;
        for (const auto& [href, etag] : *listing) {
            p.listing.insert(href);
            const auto it = local.find(href);
            // Fetched when the server gives no etag, the task is not among the local ones, it has
            // no local etag, or the two differ.
            if (!etag || it == local.end() || !it->second || *it->second != *etag)
                changed.push_back(href);
        }
        if (!changed.empty()) {
            if (shared.stopped())
                return false;
            auto fetched = remote.fetch_tasks(list.href, changed);
            if (!fetched) {
                if (fetched.error().is_failed())
                    return false;
                continue;
            }
            p.fetched = std::move(*fetched);
        }
        // Kept even when nothing was fetched, as deletions and the new tag still have to be
        // applied.
        pulled.push_back(std::move(p));
    }

    bool changed = false;
    {
        Guard g = shared.lock();
        // Copies to compare with at the end, so that saving and notifying happen only on a real
        // difference.
        const std::vector<ListEntry> old_lists = g->lists;
        const std::vector<TaskEntry> old_tasks = g->tasks;
        const std::map<std::string, std::string> old_synced = g->synced;

        std::vector<ListEntry> lists;
        for (const ListEntry& l : server_lists) {
            if (holds_delete_list(*g, l.href))
                continue;
            const ListEntry* cached = g->find_list(l.href);
            // A waiting operation, such as a rename, makes the local name win over the server's,
            // which is still the old one.
            if (cached && g->queued(l.href))
                lists.push_back({l.href, cached->name, l.ctag, cached->writable});
            else
                lists.push_back(l);
        }
        for (const ListEntry& l : g->lists) {
            const bool reported =
                std::ranges::find(server_lists, l.href, &ListEntry::href) != server_lists.end();
            // A list the server does not name is dropped unless something is queued for it, such
            // as the MakeList that will create it.
            if (!reported && g->queued(l.href))
                lists.push_back(l);
        }
        // The default list is the first one the user may write to, not a shared read-only list
        // the server happens to name first.
        if (const auto own = std::ranges::find(lists, true, &ListEntry::writable);
            own != lists.end() && own != lists.begin())
            std::rotate(lists.begin(), own, std::next(own));
        // With read-only R before the writable A and B, the rotation has turned R, A, B into A, R,
        // B. With no writable list the order stays.
        g->lists = std::move(lists);

        for (const Pulled& p : pulled) {
            // A queued task is kept although the server does not list it: it may be new and not
            // yet uploaded.
            std::erase_if(g->tasks, [&](const TaskEntry& t) {
                const bool gone =
                    t.list == p.list.href && !p.listing.contains(t.href) && !g->queued(t.href);
                if (gone)
                    g->mark_task(t.href);
                return gone;
            });
            for (const RemoteTask& f : p.fetched) {
                // Checked again under this lock, because the user may have changed the task since
                // it was fetched.
                if (g->queued(f.href))
                    continue;
                auto entry = entry_from_resource(f, p.list.href);
                if (!entry)
                    continue;
                if (TaskEntry* cached = g->find_task(f.href)) {
                    // An equal entry is left alone, so it is not marked for nothing.
                    if (*cached == *entry)
                        continue;
                    *cached = std::move(*entry);
                } else {
                    g->tasks.push_back(std::move(*entry));
                }
                g->mark_task(f.href);
            }
            // This tag was read before the etags. If the list changed in between, the recorded tag
            // is the older one and the next pass looks again.
            if (p.list.ctag)
                g->synced[p.list.href] = *p.list.ctag;
            else
                g->synced.erase(p.list.href);
        }
        const auto has_list = [&](std::string_view href) { return g->find_list(href) != nullptr; };
        // Comes after the pulled tasks are added, so it also catches those of a list that was
        // deleted here during the pull.
        std::erase_if(g->tasks, [&](const TaskEntry& t) {
            const bool orphan = !has_list(t.list);
            if (orphan)
                g->mark_task(t.href);
            return orphan;
        });
        std::erase_if(g->synced, [&](const auto& s) { return !has_list(s.first); });
        if (g->lists != old_lists || g->synced != old_synced)
            g->mark_key("small");
        // Tags alone do not count: they are saved, but listeners hear only of changed lists or
        // tasks.
        changed = g->lists != old_lists || g->tasks != old_tasks;
    }
    if (changed)
        shared.notify(Changed{});
    return true;
}

} // namespace ostrel_caldav_tasks::store
