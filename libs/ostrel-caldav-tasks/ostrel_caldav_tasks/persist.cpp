/*
 * Keeps the task store's state in a local file, as JSON rows, and restores it at start. The file
 * holds two meta documents, "small" and "conflicts", one "task" document per task under its href,
 * and the queue of unsent operations in order. load reads these into the state if the file belongs
 * to the current user, then starts a writer. From then on the writer calls back, and
 * collect_changes turns the marks left in the state into a batch. State and marks are shared with
 * the rest of the store, so both are read under its lock.
 */
#include "ostrel_caldav_tasks/persist.hpp"

#include "ostrel_core/text.hpp"

namespace ostrel_caldav_tasks::persist {

namespace file = ostrel_store::file;
using namespace store;

namespace {

// Whether the nesting of arrays and objects stays within the limit, strings skipped; one pass.
bool depth_within(std::string_view text, int limit) {
    // Runs before the parser, so a too deeply nested value is never built. With a limit of 2,
    // "[[1]]" passes and "[[[1]]]" fails at the third bracket. Whether brackets match is left to
    // the parser.
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Points into `j` without copying, so the result is valid only while `j` lives unchanged. Null
// stands alike for a non-object, a missing key and a value that is not a string.
const std::string* string_at(const Json& j, std::string_view key) {
    if (!j.is_object())
        return nullptr;
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return nullptr;
    return it->get_ptr<const std::string*>();
}

// Counterpart of nullable: a JSON null, a missing key and a wrong type all read as none.
std::optional<std::string> optional_string(const Json& j, std::string_view key) {
    const std::string* s = string_at(j, key);
    return s ? std::optional<std::string>(*s) : std::nullopt;
}

Json nullable(const std::optional<std::string>& s) {
    return s ? Json(*s) : Json(nullptr);
}

// Relies on change tracking having been switched on, which load does just before the call.
void fill(StoreState& s) {
    // A new, empty file: every entry written as a change, so no full rewrite removes the
    // set-aside copy of the file it replaces.
    s.mark_key("small");
    s.mark_key("conflicts");
    for (const TaskEntry& t : s.tasks)
        s.mark_task(t.href);
    s.mark_queue();
}

// The pending marks are taken and dropped, since this batch already holds everything they could
// name. Called with the lock held, like collect_changes.
file::WriteBatch full_batch(StoreState& s) {
    (void)s.changes.take();
    file::WriteBatch b;
    b.full_rewrite = true;
    b.meta.emplace_back("small", small_json(s));
    b.meta.emplace_back("conflicts", conflicts_json(s));
    for (const TaskEntry& t : s.tasks)
        b.docs.push_back({"task", t.href, dump(task_doc(t))});
    // Set even when there are no operations: an empty list says the stored queue is now empty,
    // whereas an unset one, as in collect_changes, says it did not change.
    b.queue.emplace();
    for (const QueuedOp& op : s.queue)
        b.queue->push_back(op_json(op));
    return b;
}

} // namespace

// Compact output with non-ASCII characters left as they are. Invalid UTF-8, which can come in with
// text from the server, is replaced; by default the library would throw here.
std::string dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parse_json(std::string_view text) {
    if (!depth_within(text, kMaxJsonDepth))
        return std::nullopt;
    // With exceptions turned off, malformed text comes back as a discarded value, turned into none
    // below.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

Json list_doc(const ListEntry& list) {
    Json j = Json::object();
    j["href"] = list.href;
    j["name"] = list.name;
    j["writable"] = list.writable;
    j["ctag"] = nullable(list.ctag);
    return j;
}

// Without an href the entry is refused, as nothing could refer to it. The other fields have
// defaults: an empty name, writable, no ctag.
std::optional<ListEntry> parse_list_doc(const Json& j) {
    const std::string* href = string_at(j, "href");
    if (!href)
        return std::nullopt;
    ListEntry l;
    l.href = *href;
    l.name = optional_string(j, "name").value_or("");
    const auto w = j.find("writable");
    l.writable = w != j.end() && w->is_boolean() ? w->get<bool>() : true;
    l.ctag = optional_string(j, "ctag");
    return l;
}

Json task_doc(const TaskEntry& task) {
    Json j = Json::object();
    j["href"] = task.href;
    j["list"] = task.list;
    j["etag"] = nullable(task.etag);
    // The calendar is stored as iCalendar text inside the JSON string, so parse_task_doc needs
    // both parsers to succeed.
    j["ical"] = ical::write(task.calendar);
    return j;
}

std::optional<TaskEntry> parse_task_doc(const Json& j) {
    const std::string* href = string_at(j, "href");
    const std::string* list = string_at(j, "list");
    const std::string* text = string_at(j, "ical");
    if (!href || !list || !text)
        return std::nullopt;
    auto calendar = ical::parse(*text);
    if (!calendar)
        return std::nullopt;
    return TaskEntry{*href, *list, std::move(*calendar), optional_string(j, "etag")};
}

std::optional<TaskEntry> parse_task_row(std::string_view text) {
    const auto j = parse_json(text);
    return j ? parse_task_doc(*j) : std::nullopt;
}

Json remote_task_doc(const RemoteTask& remote) {
    Json j = Json::object();
    j["href"] = remote.href;
    j["etag"] = nullable(remote.etag);
    // The server's text is stored as received, not parsed and written anew as in task_doc;
    // parse_remote_task does not check it either.
    j["ical"] = remote.ical;
    return j;
}

std::optional<RemoteTask> parse_remote_task(const Json& j) {
    const std::string* href = string_at(j, "href");
    const std::string* text = string_at(j, "ical");
    if (!href || !text)
        return std::nullopt;
    return RemoteTask{*href, optional_string(j, "etag"), *text};
}

std::string small_json(const StoreState& s) {
    Json j = Json::object();
    // load compares this with the current user to decide whether the file may be used.
    j["owner"] = s.user;
    j["home"] = s.home;
    Json lists = Json::array();
    for (const ListEntry& l : s.lists)
        lists.push_back(list_doc(l));
    j["lists"] = std::move(lists);
    Json synced = Json::object();
    for (const auto& [href, ctag] : s.synced)
        synced[href] = ctag;
    j["synced"] = std::move(synced);
    return dump(j);
}

std::string conflicts_json(const StoreState& s) {
    Json j = Json::array();
    for (const auto& [href, server] : s.conflicts) {
        Json c = Json::object();
        c["href"] = href;
        // Null records a conflict without a server copy. The href is kept either way, so the
        // conflict itself survives a restart.
        c["server"] = server ? remote_task_doc(*server) : Json(nullptr);
        j.push_back(std::move(c));
    }
    return dump(j);
}

std::map<std::string, Conflict> parse_conflicts(std::string_view text) {
    std::map<std::string, Conflict> out;
    const auto j = parse_json(text);
    if (!j || !j->is_array())
        return out;
    for (const Json& c : *j) {
        const std::string* href = string_at(c, "href");
        if (!href)
            continue;
        // Stays none when "server" is null, missing or unreadable; the conflict is still recorded
        // under its href. For a repeated href the last entry wins.
        Conflict server;
        if (const auto it = c.find("server"); it != c.end() && it->is_object())
            server = parse_remote_task(*it);
        out.insert_or_assign(*href, std::move(server));
    }
    return out;
}

// The names under "op" and the keys beside them are the stored format, and parse_op looks for
// exactly these. Operations carry the earlier state they replace or remove, so it is still there
// after a restart. The final branch takes whatever type is not named above it, today DeleteList.
std::string op_json(const QueuedOp& op) {
    Json j = Json::object();
    std::visit(
        [&](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, Put>) {
                j["op"] = "put";
                j["href"] = o.href;
                j["before"] = o.before ? task_doc(*o.before) : Json(nullptr);
            } else if constexpr (std::is_same_v<T, Delete>) {
                j["op"] = "delete";
                j["removed"] = task_doc(o.removed);
            } else if constexpr (std::is_same_v<T, MakeList>) {
                j["op"] = "make_list";
                j["href"] = o.href;
            } else if constexpr (std::is_same_v<T, RenameList>) {
                j["op"] = "rename_list";
                j["href"] = o.href;
                j["before"] = o.before;
            } else {
                j["op"] = "delete_list";
                j["list"] = list_doc(o.list);
                Json items = Json::array();
                for (const TaskEntry& t : o.items)
                    items.push_back(task_doc(t));
                j["items"] = std::move(items);
            }
        },
        op);
    return dump(j);
}

// None for a row that cannot be read or names an unknown operation; load then leaves out that row
// and keeps the others in order.
std::optional<QueuedOp> parse_op(std::string_view text) {
    const auto parsed = parse_json(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json& j = *parsed;
    const std::string* op = string_at(j, "op");
    if (!op)
        return std::nullopt;
    if (*op == "put") {
        const std::string* href = string_at(j, "href");
        if (!href)
            return std::nullopt;
        const auto before = j.find("before");
        if (before == j.end() || before->is_null())
            return Put{*href, std::nullopt};
        // A "before" that is present but unreadable refuses the whole operation. Reading it as
        // none would make it look like a put that had no earlier version.
        auto entry = parse_task_doc(*before);
        if (!entry)
            return std::nullopt;
        return Put{*href, std::move(entry)};
    }
    if (*op == "delete") {
        const auto removed = j.find("removed");
        if (removed == j.end())
            return std::nullopt;
        auto entry = parse_task_doc(*removed);
        if (!entry)
            return std::nullopt;
        return Delete{std::move(*entry)};
    }
    if (*op == "make_list") {
        const std::string* href = string_at(j, "href");
        if (!href)
            return std::nullopt;
        return MakeList{*href};
    }
    if (*op == "rename_list") {
        const std::string* href = string_at(j, "href");
        if (!href)
            return std::nullopt;
        return RenameList{*href, optional_string(j, "before").value_or("")};
    }
    if (*op == "delete_list") {
        const auto list = j.find("list");
        const auto items = j.find("items");
        if (list == j.end() || items == j.end() || !items->is_array())
            return std::nullopt;
        auto entry = parse_list_doc(*list);
        if (!entry)
            return std::nullopt;
        DeleteList d{std::move(*entry), {}};
        // An unreadable item is left out while the deletion of the list itself is kept.
        for (const Json& item : *items)
            if (auto t = parse_task_doc(item))
                d.items.push_back(std::move(*t));
        return d;
    }
    return std::nullopt;
}

file::WriteBatch collect_changes(StoreState& s, bool full) {
    if (full)
        return full_batch(s);
    // Has to be asked before take() below, which hands over the marks and resets them.
    if (s.changes.full_rewrite())
        return full_batch(s);
    const file::Batch marks = s.changes.take();
    file::WriteBatch b;
    for (const auto& [kind, id] : marks.docs) {
        if (kind != "task")
            continue;
        // A mark carries just the href, and the content is looked up now. A task that exists is
        // written as it currently stands; one that is gone gets a document without text, which
        // stands for its removal. A task added and deleted between two batches thus ends as a
        // removal.
        if (const TaskEntry* t = s.find_task(id))
            b.docs.push_back({kind, id, dump(task_doc(*t))});
        else
            b.docs.push_back({kind, id, std::nullopt});
    }
    for (const std::string& key : marks.meta) {
        if (key == "small")
            b.meta.emplace_back(key, small_json(s));
        else if (key == "conflicts")
            b.meta.emplace_back(key, conflicts_json(s));
    }
    if (marks.queue_changed) {
        // The queue is replaced as a whole, as its rows have an order but no ids.
        b.queue.emplace();
        for (const QueuedOp& op : s.queue)
            b.queue->push_back(op_json(op));
    }
    return b;
}

// Returns true only when the state was filled from the user's own file. False covers a new,
// damaged or foreign file, where a writer still runs, and a file that could not be opened or read
// for now, where none is set and the store works from memory.
bool load(const TaskStoreHandle& handle, const std::filesystem::path& path) {
    Shared& shared = handle.shared();
    auto opened = file::Store::open(path);
    if (!opened)
        return false;
    std::shared_ptr<file::Store> db = std::move(*opened);

    file::Snapshot snapshot;
    if (auto read = db->load()) {
        snapshot = std::move(*read);
    } else if (read.error().is_transient() || !db->is_open()) {
        // The file may be sound and only busy: run without it rather than overwrite it.
        return false;
    } // otherwise the damaged file was set aside and the new one is empty

    std::string user;
    {
        // The name is copied so that the lock is not held during the parsing and file work that
        // follows.
        Guard g = shared.lock();
        user = g->user;
    }
    const bool empty = snapshot.meta.empty() && snapshot.docs.empty() && snapshot.queue.empty();
    std::optional<Json> small;
    if (const auto it = snapshot.meta.find("small"); it != snapshot.meta.end())
        small = parse_json(it->second);
    bool ours = false;
    if (small && small->is_object()) {
        const std::string* owner = string_at(*small, "owner");
        // The owner is compared without regard to ASCII case, so "Anna" and "anna" share a cache.
        ours = ostrel_core::text::ascii_iequals(owner ? *owner : std::string(), user);
    }
    // A file with no rows at all is simply new and is used as it is.
    if (!empty && !ours) {
        // Another user's file (with perhaps their unsent changes), or one without a readable
        // small document: kept aside, unseen, never overwritten in place.
        db.reset();
        // The store was released just above, so this function no longer holds the file open while
        // it is set aside and a fresh one is opened at the same path.
        file::discard_file(path);
        auto again = file::Store::open(path);
        if (!again)
            return false;
        db = std::move(*again);
    }

    {
        Guard g = shared.lock();
        // Comes before fill, whose marks are what gets the current state into the new file.
        g->changes.set_tracking(true);
        if (ours) {
            if (const std::string* home = string_at(*small, "home"))
                g->home = *home;
            // Each collection is cleared and refilled entry by entry; an entry that cannot be read
            // is skipped and does not cost the rest.
            g->lists.clear();
            if (const auto it = small->find("lists"); it != small->end() && it->is_array())
                for (const Json& l : *it)
                    if (auto entry = parse_list_doc(l))
                        g->lists.push_back(std::move(*entry));
            g->synced.clear();
            if (const auto it = small->find("synced"); it != small->end() && it->is_object())
                for (const auto& [href, ctag] : it->items())
                    if (ctag.is_string())
                        g->synced.insert_or_assign(href, ctag.get<std::string>());
            g->tasks.clear();
            for (const auto& [id, json] : snapshot.docs_of_kind("task"))
                if (auto entry = parse_task_row(json))
                    g->tasks.push_back(std::move(*entry));
            const auto c = snapshot.meta.find("conflicts");
            g->conflicts = c == snapshot.meta.end() ? std::map<std::string, Conflict>()
                                                    : parse_conflicts(c->second);
            g->queue.clear();
            for (const std::string& row : snapshot.queue)
                if (auto op = parse_op(row))
                    g->queue.push_back(std::move(*op));
        } else {
            fill(*g);
        }
    }

    // The shared state owns the writer through set_writer, and the writer owns these callbacks. A
    // strong pointer in them would close a circle and keep both alive for good.
    std::weak_ptr<Shared> weak = handle.shared_ptr();
    auto source = [weak](bool full) {
        return [weak, full]() -> file::WriteBatch {
            const auto s = weak.lock();
            if (!s)
                return {};
            // Marks and content are read under one lock, so a change falls either wholly into this
            // batch or into the next.
            Guard g = s->lock();
            return collect_changes(*g, full);
        };
    };
    // Started after the guard above has gone out of scope, because the callbacks take the same
    // lock. The first callback gives the marked changes, the second the whole state.
    auto writer = file::Writer::spawn(db, source(false), source(true));
    // Wakes the writer once for the marks fill may have left, which would otherwise wait for the
    // next change.
    writer->notify();
    shared.set_writer(std::move(writer));
    return ours;
}

} // namespace ostrel_caldav_tasks::persist
