// The rows of "kalender.sqlite", read back leniently, and loading and saving the cache.
#include "ostrel_jmap/client/json.hpp"
#include "ostrel_jmap_calendar/persist.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>

namespace ostrel_jmap_calendar::persist {

namespace time = model::time;
using ostrel_store::file::WriteBatch;

namespace {

// Lookups go through here so that a value that is not an object and a missing key both give null,
// which lets the readers below chain without checks of their own. The pointer refers into the
// object and lives no longer than it does.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Strict on purpose for rows read back: a missing member, the number 1 or the text "true" all
// count as false.
bool is_true(const Json* value) {
    return value && value->is_boolean() && value->get<bool>();
}

// A missing member and one of another type both become the empty string, so callers that must tell
// these apart test the member themselves.
std::string text_of(const Json* value) {
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<Json> parse(std::string_view text) {
    auto value = ostrel_jmap::client::json::parse(text);
    if (!value)
        return std::nullopt;
    return std::move(*value);
}

// Anything but an object gives a user with empty name and address. Such an address can't match the
// expected one in start, which refuses an empty expected address first.
model::event::CalendarUser user_from_json(const Json* value) {
    if (!value || !value->is_object())
        return {};
    return {text_of(member(*value, "name")), text_of(member(*value, "address"))};
}

// An absent value is written as an explicit null, which the readers turn back into an empty
// optional.
Json optional_json(const std::optional<Json>& value) {
    return value ? *value : Json(nullptr);
}

} // namespace

bool same_user_address(std::string_view a, std::string_view b) {
    // The fold keeps the length, so addresses of different length can't be equal.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

// ---- writing rows ----------------------------------------------------------------------------

Json person_to_json(std::string_view name, std::string_view address) {
    Json out = Json::object();
    out["name"] = name;
    out["address"] = address;
    return out;
}

// Builds the "small" meta row, whose member names must stay in step with read_small_document. It
// is written whole whenever one of its parts changes. The flag for a windowed file goes in as
// "trimmed" and decides at the next start whether the states are used.
std::string small_document(const CalendarCache& cache, bool windowed) {
    Json out = Json::object();
    out["user"] = person_to_json(cache.identity().name, cache.identity().address);
    Json accounts = Json::array();
    for (const auto& a : cache.account_list()) {
        Json entry = Json::object();
        entry["id"] = a.id;
        entry["owner"] = person_to_json(a.owner.name, a.owner.address);
        entry["personal"] = a.personal;
        // Null marks an account without a principal; principal_from_json accepts a string here and
        // leaves the optional empty for the rest.
        entry["principal"] = a.principal ? Json(*a.principal) : Json(nullptr);
        accounts.push_back(std::move(entry));
    }
    out["accounts"] = std::move(accounts);
    Json calendars = Json::object();
    for (const auto& [account, list] : cache.calendar_objects())
        calendars[account] = Json(list);
    out["calendars"] = std::move(calendars);
    Json states = Json::object();
    for (const auto& [account, state] : cache.states())
        states[account] = state;
    out["states"] = std::move(states);
    // The counter is saved together with the aliases, so a restored session carries on from it
    // instead of starting again at 0.
    out["next_local"] = cache.next_local();
    Json aliases = Json::object();
    for (const auto& [local, server] : cache.aliases())
        aliases[local] = server;
    out["aliases"] = std::move(aliases);
    Json directory = Json::array();
    for (const auto& d : cache.directory())
        directory.push_back(
            {{"person", person_to_json(d.name, d.address)}, {"principal", d.principal}});
    out["directory"] = std::move(directory);
    // Records that the event rows may be incomplete. It follows from the window being set, not
    // from whether an event was in fact left out.
    out["trimmed"] = windowed;
    Json acknowledged = Json::object();
    // Entries whose event has left the cache are dropped here, which keeps the row from growing
    // with ids of deleted events. A time that has no UTC text is skipped as well.
    for (const auto& [id, at] : cache.local_acknowledged())
        if (cache.events().contains(id))
            if (auto text = mapping::utc_text(at))
                acknowledged[id] = std::move(*text);
    out["acknowledged"] = std::move(acknowledged);
    return out.dump();
}

// Stores the id and the server's version of each conflict; a null server version is kept as a sign
// that there is none, not left out.
std::string conflicts_document(const CalendarCache& cache) {
    Json out = Json::array();
    for (const auto& [id, conflict] : cache.conflict_map())
        out.push_back({{"id", id}, {"server", optional_json(conflict.server)}});
    return out.dump();
}

namespace {

std::optional<time::Date> add_months(const time::Date& d, std::int64_t months) {
    // Counts months from year 0 with January as 0, so that adding months is plain addition. For 15
    // January 2024 and -1 the index is 24288 - 1 = 24287, which gives year 2023 and month 12.
    const std::int64_t index = static_cast<std::int64_t>(d.year) * 12 + (d.month - 1) + months;
    // Integer division rounds towards zero, so negative indexes are rounded down by hand. Index -1
    // gives -((1 + 11) / 12) = -1, and the month below becomes -1 + 12 + 1 = 12, December of year
    // -1.
    const std::int64_t year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    const int month = static_cast<int>(index - year * 12) + 1;
    // Checked before the year is narrowed to 16 bits, where a value out of range would turn into
    // another year.
    if (year < time::min_year || year > time::max_year)
        return std::nullopt;
    // A day the target month lacks is moved to its last day: 31 May plus one month gives 30 June.
    const auto last = time::days_in_month(static_cast<int>(year), month);
    return time::Date{static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month),
                      std::min<std::uint8_t>(d.day, last)};
}

// Both bounds are inclusive and look at different ends of the event: its end against the past
// limit, its start against the future one. A long event that began before the cutoff but ends on
// or after it is therefore kept. A bound that isn't set doesn't restrict anything.
bool in_window(const model::event::Event& e, const OfflineWindow& window, const time::Date& today) {
    if (window.months_back) {
        const auto cutoff = add_months(today, -static_cast<std::int64_t>(*window.months_back));
        if (!cutoff || e.end.date() < *cutoff)
            return false;
    }
    if (window.months_ahead) {
        const auto limit = add_months(today, *window.months_ahead);
        if (!limit || e.start.date() > *limit)
            return false;
    }
    return true;
}

} // namespace

// An empty result means either that the cache no longer has the event or that it falls outside the
// window; next_batch passes both on in the same way, as a key without a document.
std::optional<std::string> event_document(const CalendarCache& cache, std::string_view key,
                                          const OfflineWindow& window, const time::Date& today) {
    const auto found = cache.events().find(std::string(key));
    if (found == cache.events().end())
        return std::nullopt;
    const auto& e = found->second.event;
    // The window applies just to single events that nothing refers to. A recurring event is
    // written whatever its dates, since its first start and end say little about its later
    // occurrences, and one in use is kept because pending work depends on it.
    if (!e.recurrence && !cache.is_in_use(key) && !in_window(e, window, today))
        return std::nullopt;
    // The JSON object itself is written, not the parsed event, so members the model doesn't know
    // survive the round trip.
    return found->second.object.dump();
}

// The stored string is written as a JSON string, quotes included; start parses it and takes rows
// of that type alone.
std::optional<std::string> nonevent_document(const CalendarCache& cache, std::string_view key) {
    const auto found = cache.nonevents().find(std::string(key));
    if (found == cache.nonevents().end())
        return std::nullopt;
    return Json(found->second).dump();
}

// Turns one queued change into a row that operation_from_json can read. The "op" text selects the
// kind on the way back, so the two functions must change together.
Json operation_to_json(const QueuedOperation& operation) {
    Json out = Json::object();
    std::visit(
        [&out](const auto& op) {
            using T = std::decay_t<decltype(op)>;
            if constexpr (std::is_same_v<T, QueuedOperation::Create>) {
                out["op"] = "create";
                out["local"] = op.local;
                out["account"] = op.account;
                out["object"] = op.object;
                out["notify"] = op.notify;
                out["uid"] = op.uid;
                out["unsure"] = op.unsure;
            } else if constexpr (std::is_same_v<T, QueuedOperation::Update>) {
                out["op"] = "update";
                out["id"] = op.id;
                out["patch"] = op.patch;
                out["notify"] = op.notify;
                // Of the undo entry just the JSON object is saved; the parsed event is rebuilt
                // from it when the row is read.
                out["undo"] = op.undo.object;
                out["base"] = optional_json(op.base);
            } else if constexpr (std::is_same_v<T, QueuedOperation::Destroy>) {
                out["op"] = "destroy";
                out["id"] = op.id;
                out["notify"] = op.notify;
                out["undo"] = op.undo.object;
                out["base"] = optional_json(op.base);
            } else {
                // The last branch takes the one remaining kind, a calendar change. A new kind
                // added to the variant would land here too and needs its own branch above.
                out["op"] = "calendar";
                out["id"] = op.id;
                out["patch"] = op.patch;
                // This is the visibility before the change, kept for undoing it; the new value is
                // in the patch.
                out["visible"] = op.before.visible;
            }
        },
        operation.kind);
    return out;
}

// ---- reading rows ----------------------------------------------------------------------------

std::optional<QueuedOperation> operation_from_json(const Json& row, const CalendarCache& cache) {
    if (!row.is_object())
        return std::nullopt;
    const std::string op = text_of(member(row, "op"));
    const Json* id = member(row, "id");
    // A missing or malformed patch becomes an empty object and doesn't make the row unreadable.
    const auto patch = [&row] {
        const Json* p = member(row, "patch");
        return p && p->is_object() ? *p : Json::object();
    };
    // Gives nothing unless the id is a string with a readable scope and the saved object still
    // parses as an event. Without an undo entry the whole update or destroy is refused below.
    const auto undo = [&]() -> std::optional<cache::CachedEvent> {
        const Json* u = member(row, "undo");
        if (!id || !id->is_string() || !u)
            return std::nullopt;
        const auto scope = mapping::scope_of(id->get_ref<const std::string&>());
        if (!scope)
            return std::nullopt;
        // Undo entries are read as server data is, under the privacy rule of their account.
        auto e = cache.read_event(*u, *scope);
        if (!e)
            return std::nullopt;
        return cache::CachedEvent{std::move(*e), *u};
    };
    // A null and a missing member both mean that no base version is known.
    const auto base = [&row]() -> std::optional<Json> {
        const Json* b = member(row, "base");
        if (!b || b->is_null())
            return std::nullopt;
        return *b;
    };
    // A create has no undo entry, so it needs its local id, account, uid and object instead. The
    // two flags may be missing and then count as false.
    if (op == "create") {
        const Json* local = member(row, "local");
        const Json* account = member(row, "account");
        const Json* uid = member(row, "uid");
        const Json* object = member(row, "object");
        if (!local || !local->is_string() || !account || !account->is_string() || !uid ||
            !uid->is_string() || !object)
            return std::nullopt;
        return QueuedOperation{QueuedOperation::Create{
            local->get<std::string>(), account->get<std::string>(), uid->get<std::string>(),
            *object, is_true(member(row, "notify")), is_true(member(row, "unsure"))}};
    }
    if (op == "update" || op == "destroy") {
        // This also proves that the id is present and a string, which the unchecked uses of it
        // below rely on.
        auto entry = undo();
        if (!entry)
            return std::nullopt;
        if (op == "update")
            return QueuedOperation{QueuedOperation::Update{id->get<std::string>(), patch(), base(),
                                                           std::move(*entry),
                                                           is_true(member(row, "notify"))}};
        return QueuedOperation{QueuedOperation::Destroy{
            id->get<std::string>(), base(), std::move(*entry), is_true(member(row, "notify"))}};
    }
    if (op == "calendar") {
        if (!id || !id->is_string())
            return std::nullopt;
        // The change can be restored only while its calendar is in the cache, because the row
        // holds no more of the earlier state than the visibility.
        const auto& calendars = cache.calendars();
        const auto found = std::find_if(calendars.begin(), calendars.end(), [&](const auto& c) {
            return c.id == id->get_ref<const std::string&>();
        });
        if (found == calendars.end())
            return std::nullopt;
        // The earlier calendar is put together from the present one with the saved visibility set
        // back, so an undo doesn't bring back an old name or other old properties from the file.
        auto before = *found;
        before.visible = is_true(member(row, "visible"));
        return QueuedOperation{
            QueuedOperation::Calendar{id->get<std::string>(), patch(), std::move(before)}};
    }
    // An unknown or missing "op" drops this row and leaves the others readable.
    return std::nullopt;
}

std::optional<cache::DirectoryEntry> person_from_json(const Json& entry) {
    // The principal is the one required member; an entry without it is dropped, whereas a missing
    // person just leaves name and address empty.
    const Json* principal = member(entry, "principal");
    if (!principal || !principal->is_string())
        return std::nullopt;
    const auto person = user_from_json(member(entry, "person"));
    return cache::DirectoryEntry{person.name, person.address, principal->get<std::string>()};
}

// Only the id is required. A missing "personal" counts as false and a principal that isn't a
// string as none.
std::optional<cache::CalendarAccount> principal_from_json(const Json& entry) {
    const Json* id = member(entry, "id");
    if (!id || !id->is_string())
        return std::nullopt;
    cache::CalendarAccount account;
    account.id = id->get<std::string>();
    account.owner = user_from_json(member(entry, "owner"));
    account.personal = is_true(member(entry, "personal"));
    if (const Json* p = member(entry, "principal"); p && p->is_string())
        account.principal = p->get<std::string>();
    return account;
}

std::optional<std::pair<std::string, std::string>> keyed_string_from_json(std::string_view name,
                                                                          const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    return std::pair{std::string(name), value.get<std::string>()};
}

std::optional<std::pair<std::string, cache::Conflict>> conflict_from_json(const Json& element) {
    const Json* id = member(element, "id");
    if (!id || !id->is_string())
        return std::nullopt;
    const Json* server = member(element, "server");
    // Null and missing both leave this empty: the conflict is kept, but without a version from the
    // server.
    std::optional<Json> version;
    if (server && !server->is_null())
        version = *server;
    return std::pair{id->get<std::string>(),
                     cache::Conflict{id->get<std::string>(), std::move(version)}};
}

// Text that parses but isn't an object gives a document of defaults, whose empty user address then
// fails the user check in start.
std::optional<SmallDocument> read_small_document(std::string_view text) {
    const auto value = parse(text);
    if (!value)
        return std::nullopt;
    SmallDocument out;
    out.user = user_from_json(member(*value, "user"));
    if (const Json* accounts = member(*value, "accounts"); accounts && accounts->is_array())
        for (const Json& entry : *accounts)
            if (auto account = principal_from_json(entry))
                out.accounts.push_back(std::move(*account));
    // An account whose value isn't an array keeps its key with an empty list, so one bad entry
    // doesn't lose the other accounts.
    if (const Json* calendars = member(*value, "calendars"); calendars && calendars->is_object())
        for (auto it = calendars->begin(); it != calendars->end(); ++it)
            out.calendars[it.key()] =
                it->is_array() ? it->get<std::vector<Json>>() : std::vector<Json>{};
    // Both members are objects of strings and share one loop; the number picks the map they go
    // into. Values that aren't strings are skipped one by one.
    for (const auto& [name, target] : {std::pair{"states", 0}, std::pair{"aliases", 1}}) {
        const Json* object = member(*value, name);
        if (!object || !object->is_object())
            continue;
        for (auto it = object->begin(); it != object->end(); ++it) {
            auto pair = keyed_string_from_json(it.key(), it.value());
            if (!pair)
                continue;
            if (target == 0)
                out.states.insert(std::move(*pair));
            else
                out.aliases.insert(std::move(*pair));
        }
    }
    // Negative, fractional or textual numbers are ignored and leave the counter at 0.
    if (const Json* next = member(*value, "next_local"); next && next->is_number_unsigned())
        out.next_local = next->get<std::uint64_t>();
    if (const Json* directory = member(*value, "directory"); directory && directory->is_array())
        for (const Json& entry : *directory)
            if (auto person = person_from_json(entry))
                out.directory.push_back(std::move(*person));
    out.trimmed = is_true(member(*value, "trimmed"));
    if (const Json* acknowledged = member(*value, "acknowledged");
        acknowledged && acknowledged->is_object())
        for (auto it = acknowledged->begin(); it != acknowledged->end(); ++it)
            if (it->is_string())
                if (auto at = mapping::parse_rfc3339(it->get_ref<const std::string&>()))
                    out.acknowledged[it.key()] = *at;
    return out;
}

// Text that is not a JSON array gives an empty map, the same as no conflicts. When an id occurs
// twice the later element wins.
std::map<std::string, cache::Conflict> read_conflicts_document(std::string_view text) {
    std::map<std::string, cache::Conflict> out;
    const auto value = parse(text);
    if (!value || !value->is_array())
        return out;
    for (const Json& element : *value)
        if (auto conflict = conflict_from_json(element))
            out.insert_or_assign(conflict->first, std::move(conflict->second));
    return out;
}

// ---- batches ---------------------------------------------------------------------------------

time::Date today_in_zone(const time::TimeZone& zone) {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const std::int64_t seconds = now.time_since_epoch().count();
    const auto days = std::chrono::floor<std::chrono::days>(now);
    const std::chrono::year_month_day ymd{days};
    // Seconds since midnight UTC. Both values are rounded down, so this stays between 0 and 86399
    // even for a clock set before 1970. For 45296 the fields below become 12, 34 and 56.
    const std::int64_t rest = seconds - days.time_since_epoch().count() * 86400;
    const time::CivilDateTime utc{static_cast<std::int16_t>(static_cast<int>(ymd.year())),
                                  static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month())),
                                  static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day())),
                                  static_cast<std::uint8_t>(rest / 3600),
                                  static_cast<std::uint8_t>(rest % 3600 / 60),
                                  static_cast<std::uint8_t>(rest % 60),
                                  0};
    return time::convert_zone(utc, time::TimeZone::utc(), zone).date();
}

namespace {

// The queue is written as a whole and in order, because later changes can build on earlier ones.
std::vector<std::string> queue_rows(const CalendarCache& cache) {
    std::vector<std::string> rows;
    rows.reserve(cache.queue().size());
    for (const auto& op : cache.queue())
        rows.push_back(operation_to_json(op).dump());
    return rows;
}

} // namespace

// Describes the complete cache for a file that is to be rewritten. The caller must hold the
// cache's lock throughout, so that the meta rows, queue and documents belong to the same moment.
WriteBatch full_batch(CalendarCache& cache, const OfflineWindow& window, const time::Date& today) {
    (void)cache.changes().take();
    WriteBatch batch;
    batch.full_rewrite = true;
    batch.meta.emplace_back("small", small_document(cache, window.windowed()));
    batch.meta.emplace_back("conflicts", conflicts_document(cache));
    batch.queue = queue_rows(cache);
    for (const auto& [key, entry] : cache.events())
        if (auto json = event_document(cache, key, window, today))
            batch.docs.push_back({"event", key, std::move(json)});
    for (const auto& [key, calendar] : cache.nonevents())
        batch.docs.push_back({"nonevent", key, Json(calendar).dump()});
    return batch;
}

// Called by the writer for its next batch. The lock is held from taking the marks until the rows
// are built, so no edit can fall between the two and be missed.
WriteBatch next_batch(const BatchSource& source) {
    auto cache = source.store->lock();
    const auto today = source.today(cache->time_zone());
    if (source.mode == BatchSource::Mode::FullSnapshot)
        return full_batch(*cache, source.window, today);
    // Taking the marks clears them, so from here on this batch is the one place that knows what
    // changed.
    auto marks = cache->changes().take();
    // Single marks are of no use once a full rewrite is asked for, for instance after a start that
    // restored nothing.
    if (marks.full_rewrite)
        return full_batch(*cache, source.window, today);
    WriteBatch batch;
    for (const auto& [kind, key] : marks.docs) {
        // The key is added even when there is no document for it, which is how an event that was
        // deleted or moved out of the window reaches the file.
        if (kind == "event")
            batch.docs.push_back({kind, key, event_document(*cache, key, source.window, today)});
        else if (kind == "nonevent")
            batch.docs.push_back({kind, key, nonevent_document(*cache, key)});
    }
    for (const auto& key : marks.meta) {
        if (key == "small")
            batch.meta.emplace_back(key, small_document(*cache, source.window.windowed()));
        else if (key == "conflicts")
            batch.meta.emplace_back(key, conflicts_document(*cache));
    }
    // The queue is set only when it changed; an empty queue that did change is still set, so that
    // sent operations leave the file.
    if (marks.queue_changed)
        batch.queue = queue_rows(*cache);
    return batch;
}

// ---- start -----------------------------------------------------------------------------------

bool keep_copy(const std::filesystem::path& path, const WriteBatch& batch) {
    std::filesystem::path aside = path.string() + ".vorheriger-benutzer";
    // Tries the plain name, then the endings -2 to -99, and so finds the first free one of 99
    // names.
    for (int n = 2; std::filesystem::exists(aside) && n < 100; ++n)
        aside = path.string() + ".vorheriger-benutzer-" + std::to_string(n);
    // True only when all the names are taken; an earlier copy is then left alone and the caller
    // gets a failure.
    if (std::filesystem::exists(aside))
        return false;
    auto copy = ostrel_store::file::Store::open(aside);
    if (!copy)
        return false;
    // Works on its own copy of the batch, since the flag set next must not change the caller's.
    WriteBatch whole = batch;
    whole.full_rewrite = true;
    return (*copy)->write(whole).has_value();
}

namespace {

// Carries the rows over as raw text without parsing them, so rows this program can't read also
// reach the copy.
WriteBatch snapshot_batch(const ostrel_store::file::Snapshot& snapshot) {
    WriteBatch batch;
    for (const auto& [key, value] : snapshot.meta)
        batch.meta.emplace_back(key, value);
    for (const auto& [kind, rows] : snapshot.docs)
        for (const auto& [id, json] : rows)
            batch.docs.push_back({kind, id, json});
    batch.queue = snapshot.queue;
    return batch;
}

} // namespace

// Runs in this order: open and read the file, check its user, put foreign or unjoinable work
// aside, fill or merge the cache, then start the writer. Each early return comes before the writer
// exists, so until then the caller can try again later.
bool start(const std::shared_ptr<CalendarStore>& store,
           const std::optional<std::filesystem::path>& path, StartOptions options) {
    if (!path)
        return false;
    // A file retried after each wait logs a failure once, not at every try.
    const auto failed = [&](std::string line) {
        if (options.logged_failure && *options.logged_failure == line)
            return false;
        store->log(line);
        if (options.logged_failure)
            *options.logged_failure = std::move(line);
        return false;
    };
    // Whose calendar the file holds cannot be checked yet: it stays as it is.
    if (options.expected_address.empty())
        return failed("Kalender: kein Benutzer bekannt, die Kalenderdatei bleibt unberührt");
    auto opened = ostrel_store::file::Store::open(*path, {}, options.store);
    if (!opened)
        return failed(fmt::format("Kalender: Datei nicht geöffnet: {}", opened.error().message()));
    std::shared_ptr<ostrel_store::file::Store> file = std::move(*opened);
    ostrel_store::file::Snapshot snapshot;
    // After damage the snapshot stays empty, so the code below finds no user, restores nothing and
    // asks for a full rewrite.
    if (auto loaded = file->load()) {
        snapshot = std::move(*loaded);
    } else if (loaded.error().is_damage()) {
        store->log(fmt::format("Kalender: beschädigte Datei beiseitegelegt: {}",
                               loaded.error().message()));
    } else {
        // A passing failure: the file may be sound, so it is neither set aside nor rewritten.
        return failed(fmt::format("Kalender: Datei nicht gelesen, sie wird später wieder "
                                  "versucht: {}",
                                  loaded.error().message()));
    }

    std::optional<SmallDocument> small;
    if (const auto found = snapshot.meta.find("small"); found != snapshot.meta.end())
        small = read_small_document(found->second);
    // A missing or unreadable "small" row counts as not the same user, because nothing then says
    // whose rows these are.
    const bool same_user =
        small && same_user_address(small->user.address, options.expected_address);
    if (small && !same_user && !snapshot.queue.empty()) {
        // Another user's unsent changes are kept with their file, not overwritten.
        const cache::DroppedWork note{small->user.address, snapshot.queue.size(),
                                      read_conflicts_document(snapshot.meta.contains("conflicts")
                                                                  ? snapshot.meta.at("conflicts")
                                                                  : std::string("[]"))
                                          .size()};
        store->log(
            fmt::format("Kalender: Datei von {} mit {} ungesendeten Änderungen beiseitegelegt",
                        note.previous_address, note.operations));
        // The copy has to succeed before the writer starts, since the first full rewrite replaces
        // the rows it was made from.
        if (!keep_copy(*path, snapshot_batch(snapshot)))
            return failed("Kalender: Datei nicht beiseitegelegt, sie bleibt unberührt");
        store->set_dropped_note(note);
    }

    // Opened late: edits made meanwhile are this run's newest work and stay; the file's unsent
    // work of the same user was made earlier and goes ahead of them. What cannot be joined
    // (creates with local ids of their own, changes of those, conflicts, a delete of an event
    // this run changed) is kept in a copy beside the file, written outside the lock.
    std::vector<QueuedOperation> earlier;
    std::vector<std::string> aside;
    std::size_t aside_conflicts = 0;
    bool merge = false;
    bool restored = false;
    {
        auto cache = store->lock();
        // Unsent changes or conflicts in the cache mean that this session already has work which
        // installing the file's content would overwrite, so the two are merged instead.
        merge = same_user && (!cache->queue().empty() || !cache->conflict_map().empty());
        if (merge) {
            const auto conflicts = read_conflicts_document(snapshot.meta.contains("conflicts")
                                                               ? snapshot.meta.at("conflicts")
                                                               : std::string("[]"));
            aside_conflicts = conflicts.size();
            for (const auto& row : snapshot.queue) {
                const auto value = parse(row);
                auto op = value ? operation_from_json(*value, *cache) : std::nullopt;
                if (!op)
                    continue;
                const std::string* id = op->event_id();
                // A change without an event id, or one to an event the server knows, can go ahead
                // of this session's queue. Creates stay out, as do changes to ids containing
                // "/local-", changes to events in conflict and deletes of events this session has
                // in use.
                const bool joinable =
                    !std::holds_alternative<QueuedOperation::Create>(op->kind) &&
                    (!id || (id->find("/local-") == std::string::npos && !conflicts.contains(*id) &&
                             !(std::holds_alternative<QueuedOperation::Destroy>(op->kind) &&
                               cache->is_in_use(*id))));
                if (joinable)
                    earlier.push_back(std::move(*op));
                else
                    aside.push_back(row);
            }
        } else if (same_user) {
            cache::LoadedContent content;
            content.user = small->user;
            content.accounts = small->accounts;
            content.calendar_objects = small->calendars;
            // A trimmed file lacks some of the events its states cover. Going on from those states
            // would leave the gaps unfilled, so they are left out and the sync has to start
            // without them.
            if (!small->trimmed)
                content.states = small->states;
            content.next_local = small->next_local;
            content.aliases = small->aliases;
            content.directory = small->directory;
            content.acknowledged = small->acknowledged;
            for (const auto& [id, json] : snapshot.docs_of_kind("nonevent")) {
                const auto value = parse(json);
                if (value && value->is_string())
                    content.nonevents[id] = value->get<std::string>();
            }
            for (const auto& [id, json] : snapshot.docs_of_kind("event")) {
                // The account an event belongs to is read from its key; rows with a key that has
                // no scope or with unreadable JSON are skipped.
                const auto scope = mapping::scope_of(id);
                auto value = parse(json);
                if (scope && value)
                    content.events.emplace_back(std::string(*scope), std::move(*value));
            }
            if (const auto found = snapshot.meta.find("conflicts"); found != snapshot.meta.end())
                content.conflicts = read_conflicts_document(found->second);
            // Must come before the queue is read: operation_from_json looks up calendars and the
            // accounts' privacy rule in the cache filled here.
            cache->install_loaded(std::move(content));
            std::vector<QueuedOperation> operations;
            for (const auto& row : snapshot.queue) {
                const auto value = parse(row);
                if (!value)
                    continue;
                if (auto op = operation_from_json(*value, *cache))
                    operations.push_back(std::move(*op));
            }
            cache->install_queue(std::move(operations));
            (void)cache->changes().take();
            restored = true;
        }
        if (!merge) {
            // Tracking starts once the loaded content is in place, so from here on edits are
            // marked for the writer. When merging this waits until the queues are joined.
            cache->changes().set_tracking(true);
            if (!restored)
                cache->changes().mark_full_rewrite();
        }
    }
    if (merge) {
        if (!aside.empty() || aside_conflicts > 0) {
            WriteBatch copy = snapshot_batch(snapshot);
            // The copy keeps all documents and meta rows, conflicts among them, but of the queue
            // just the rows that weren't joined; the others live on in this session.
            copy.queue = aside;
            if (!keep_copy(*path, copy))
                return failed("Kalender: Datei nicht beiseitegelegt, sie bleibt unberührt");
            store->log(fmt::format("Kalender: {} ungesendete Änderungen und {} Konflikte der "
                                   "Datei ließen sich nicht mit denen dieser Sitzung "
                                   "zusammenführen, sie liegen in einer Kopie neben ihr",
                                   aside.size(), aside_conflicts));
        }
        // Counted now because the list is moved into the cache below.
        const std::size_t joined = earlier.size();
        {
            auto cache = store->lock();
            cache->put_queue_ahead(std::move(earlier));
            cache->changes().set_tracking(true);
            // The file still has its old rows while the cache holds this session's content and the
            // joined queue, so single marks would not bring the two in line.
            cache->changes().mark_full_rewrite();
        }
        if (joined > 0)
            store->log(fmt::format("Kalender: {} ungesendete Änderungen der Datei gehen den "
                                   "Änderungen dieser Sitzung voran",
                                   joined));
    }

    const auto source = [&](BatchSource::Mode mode) {
        // Each source holds its own copy of the window and the clock function but a bare pointer
        // to the store. Capturing the shared pointer would form a cycle, as the store owns the
        // writer and the writer owns its sources.
        return [s = BatchSource{options.window, store.get(), mode, options.today}] {
            return next_batch(s);
        };
    };
    auto writer = ostrel_store::file::Writer::spawn(file, source(BatchSource::Mode::Changes),
                                                    source(BatchSource::Mode::FullSnapshot),
                                                    std::move(options.writer));
    // Asks for a first batch at once, so a full rewrite marked above doesn't wait for the next
    // edit.
    writer->notify();
    // After a success the remembered line is forgotten, so the same failure is logged again if it
    // comes back later.
    if (options.logged_failure)
        options.logged_failure->clear();
    store->set_writer(std::move(writer));
    store->set_file_path(*path);
    // False here doesn't mean failure: after a merge or with a new file the writer runs, but
    // nothing was restored.
    return restored;
}

} // namespace ostrel_jmap_calendar::persist
