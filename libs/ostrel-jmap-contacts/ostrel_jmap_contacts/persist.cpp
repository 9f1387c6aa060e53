#include <algorithm>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_jmap_contacts/persist.hpp>
#include <ostrel_jmap_contacts/slices.hpp>
#include <ostrel_jmap_contacts/stored_json.hpp>

namespace ostrel_jmap_contacts::persist {
namespace {

using mapping::member;

using state::AddressBook;
using state::CardEntry;
using state::ContactsAccount;
using state::PendingOp;
using state::Principal;

std::optional<std::string> string_member(const Json& parent, std::string_view name) {
    const Json* v = member(parent, name);
    if (v == nullptr || !v->is_string())
        return std::nullopt;
    return v->get<std::string>();
}

bool bool_member(const Json& parent, std::string_view name) {
    const Json* v = member(parent, name);
    return v != nullptr && v->is_boolean() && v->get<bool>();
}

// The cache's own texts, read under the same nesting limit as server answers. The load reads
// its cards on a few threads, each with its own reader.
std::optional<Json> parse(std::string_view text) {
    thread_local stored_json::Reader reader;
    return reader.parse(text);
}

template <class T, class F> std::vector<T> list_of(const Json* value, F read) {
    std::vector<T> out;
    if (value == nullptr || !value->is_array())
        return out;
    for (const auto& element : *value)
        if (auto item = read(element))
            out.push_back(std::move(*item));
    return out;
}

} // namespace

std::string compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// ---- records ---------------------------------------------------------------------------------

Json account_to_json(const ContactsAccount& a) {
    return Json::object({{"id", a.id},
                         {"name", a.name},
                         {"personal", a.personal},
                         {"read_only", a.read_only},
                         {"central", a.central}});
}

std::optional<ContactsAccount> account_from_json(const Json& value) {
    auto id = string_member(value, "id");
    if (!id)
        return std::nullopt;
    return ContactsAccount{std::move(*id), string_member(value, "name").value_or(""),
                           bool_member(value, "personal"), bool_member(value, "read_only"),
                           bool_member(value, "central")};
}

Json book_to_json(const AddressBook& b) {
    return Json::object({{"account", b.account},
                         {"id", b.id},
                         {"name", b.name},
                         {"editable", b.editable},
                         {"default", b.is_default},
                         {"share_with", b.share_with}});
}

std::optional<AddressBook> book_from_json(const Json& value) {
    auto account = string_member(value, "account");
    auto id = string_member(value, "id");
    if (!account || !id)
        return std::nullopt;
    const Json* share = member(value, "share_with");
    return AddressBook{std::move(*account),
                       std::move(*id),
                       string_member(value, "name").value_or(""),
                       bool_member(value, "editable"),
                       bool_member(value, "default"),
                       share != nullptr ? *share : Json()};
}

Json principal_to_json(const Principal& p) {
    return Json::object({{"id", p.id}, {"name", p.name}, {"email", p.email}});
}

std::optional<Principal> principal_from_json(const Json& value) {
    auto id = string_member(value, "id");
    if (!id)
        return std::nullopt;
    return Principal{std::move(*id), string_member(value, "name").value_or(""),
                     string_member(value, "email").value_or("")};
}

Json conflict_to_json(const std::string& key, const std::optional<Json>& server) {
    return Json::object({{"id", key}, {"server", server ? *server : Json()}});
}

std::optional<std::pair<std::string, std::optional<Json>>> conflict_from_json(const Json& value) {
    auto id = string_member(value, "id");
    if (!id)
        return std::nullopt;
    const Json* server = member(value, "server");
    std::optional<Json> version;
    if (server != nullptr && !server->is_null())
        version = *server;
    return std::pair(std::move(*id), std::move(version));
}

std::map<std::string, std::optional<Json>> conflicts_from_json(const Json& value) {
    std::map<std::string, std::optional<Json>> map;
    if (!value.is_array())
        return map;
    for (const auto& element : value)
        if (auto entry = conflict_from_json(element))
            map.insert_or_assign(std::move(entry->first), std::move(entry->second));
    return map;
}

ostrel_store::file::WriteBatch::Doc card_document(const CardEntry& card) {
    return {std::string(state::CARD_DOC), card.key(), compact(card.raw)};
}

std::optional<CardEntry> card_from_document(std::string_view id, std::string_view text) {
    const auto parts = state::split_key(id);
    if (!parts)
        return std::nullopt;
    auto raw = parse(text);
    if (!raw)
        return std::nullopt;
    return CardEntry{std::string(parts->first), std::string(parts->second), std::move(*raw),
                     nullptr};
}

std::unordered_map<std::string, std::string> string_map_from_json(const Json& value) {
    std::unordered_map<std::string, std::string> map;
    if (!value.is_object())
        return map;
    for (auto it = value.begin(); it != value.end(); ++it)
        if (it->is_string())
            map.insert_or_assign(it.key(), it->get<std::string>());
    return map;
}

std::unordered_set<std::string> string_set_from_json(const Json& value) {
    std::unordered_set<std::string> set;
    if (!value.is_array())
        return set;
    for (const auto& element : value)
        if (element.is_string())
            set.insert(element.get<std::string>());
    return set;
}

// ---- queue rows ------------------------------------------------------------------------------

Json queued_card_to_json(const CardEntry& card) {
    return Json::object({{"account", card.account}, {"id", card.id}, {"raw", card.raw}});
}

std::optional<CardEntry> queued_card_from_json(const Json& value) {
    auto account = string_member(value, "account");
    auto id = string_member(value, "id");
    const Json* raw = member(value, "raw");
    if (!account || !id || raw == nullptr)
        return std::nullopt;
    return CardEntry{std::move(*account), std::move(*id), *raw, nullptr};
}

Json op_to_json(const PendingOp& op) {
    const auto base = [](const std::optional<Json>& b) { return b ? *b : Json(); };
    Json row = std::visit(
        [&](const auto& o) -> Json {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, PendingOp::Create>)
                return Json::object(
                    {{"op", "create"}, {"account", o.account}, {"local_id", o.local_id}});
            else if constexpr (std::is_same_v<T, PendingOp::Update>)
                return Json::object({{"op", "update"},
                                     {"account", o.account},
                                     {"id", o.id},
                                     {"before", o.before},
                                     {"base", base(o.base)}});
            else if constexpr (std::is_same_v<T, PendingOp::Destroy>)
                return Json::object({{"op", "destroy"},
                                     {"account", o.account},
                                     {"id", o.id},
                                     {"removed", o.removed},
                                     {"base", base(o.base)}});
            else if constexpr (std::is_same_v<T, PendingOp::BookCreate>)
                return Json::object(
                    {{"op", "book_create"}, {"account", o.account}, {"local_id", o.local_id}});
            else if constexpr (std::is_same_v<T, PendingOp::BookUpdate>)
                return Json::object({{"op", "book_update"},
                                     {"account", o.account},
                                     {"id", o.id},
                                     {"before", book_to_json(o.before)}});
            else {
                Json cards = Json::array();
                for (const auto& c : o.cards)
                    cards.push_back(queued_card_to_json(c));
                return Json::object({{"op", "book_destroy"},
                                     {"account", o.account},
                                     {"id", o.id},
                                     {"removed", book_to_json(o.removed)},
                                     {"cards", std::move(cards)}});
            }
        },
        op.op);
    // Only when counted, so that rows stay as older versions wrote and read them.
    if (op.refusals > 0)
        row["refusals"] = op.refusals;
    return row;
}

namespace {

std::optional<PendingOp> op_kind_from_json(const Json& value) {
    auto account = string_member(value, "account");
    const auto kind = string_member(value, "op");
    if (!account || !kind)
        return std::nullopt;
    const auto base = [&]() -> std::optional<Json> {
        const Json* b = member(value, "base");
        if (b == nullptr || b->is_null())
            return std::nullopt;
        return *b;
    };
    if (*kind == "create" || *kind == "book_create") {
        auto local = string_member(value, "local_id");
        if (!local)
            return std::nullopt;
        if (*kind == "create")
            return PendingOp{PendingOp::Create{std::move(*account), std::move(*local)}};
        return PendingOp{PendingOp::BookCreate{std::move(*account), std::move(*local)}};
    }
    auto id = string_member(value, "id");
    if (!id)
        return std::nullopt;
    if (*kind == "update" || *kind == "destroy") {
        const Json* json = member(value, *kind == "update" ? "before" : "removed");
        if (json == nullptr)
            return std::nullopt;
        if (*kind == "update")
            return PendingOp{PendingOp::Update{std::move(*account), std::move(*id), *json, base()}};
        return PendingOp{PendingOp::Destroy{std::move(*account), std::move(*id), *json, base()}};
    }
    if (*kind == "book_update") {
        const Json* before = member(value, "before");
        auto book = before != nullptr ? book_from_json(*before) : std::nullopt;
        if (!book)
            return std::nullopt;
        return PendingOp{
            PendingOp::BookUpdate{std::move(*account), std::move(*id), std::move(*book)}};
    }
    if (*kind == "book_destroy") {
        const Json* removed = member(value, "removed");
        auto book = removed != nullptr ? book_from_json(*removed) : std::nullopt;
        const Json* cards = member(value, "cards");
        if (!book || cards == nullptr || !cards->is_array())
            return std::nullopt;
        return PendingOp{PendingOp::BookDestroy{
            std::move(*account), std::move(*id), std::move(*book),
            list_of<CardEntry>(cards, [](const Json& c) { return queued_card_from_json(c); })}};
    }
    return std::nullopt;
}

} // namespace

std::optional<PendingOp> op_from_json(const Json& value) {
    auto op = op_kind_from_json(value);
    if (!op)
        return std::nullopt;
    const Json* refusals = member(value, "refusals");
    if (refusals != nullptr && refusals->is_number_unsigned())
        op->refusals = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(refusals->get<std::uint64_t>(), state::REFUSALS_TO_GIVE_UP));
    return op;
}

std::vector<std::string> queue_rows(const std::deque<PendingOp>& queue) {
    std::vector<std::string> rows;
    rows.reserve(queue.size());
    for (const auto& op : queue)
        rows.push_back(compact(op_to_json(op)));
    return rows;
}

// ---- documents and batches -------------------------------------------------------------------

Json small_document(const state::ContactsState& s) {
    Json accounts = Json::array();
    for (const auto& a : s.accounts)
        accounts.push_back(account_to_json(a));
    Json books = Json::array();
    for (const auto& b : s.books)
        books.push_back(book_to_json(b));
    Json states = Json::object();
    for (const auto& [k, v] : s.states)
        states[k] = v;
    Json aliases = Json::object();
    for (const auto& [k, v] : s.aliases)
        aliases[k] = v;
    Json principals = Json::array();
    for (const auto& p : s.principals)
        principals.push_back(principal_to_json(p));
    std::vector<std::string> unconfirmed(s.unconfirmed.begin(), s.unconfirmed.end());
    std::sort(unconfirmed.begin(), unconfirmed.end());
    return Json::object({{"accounts", std::move(accounts)},
                         {"books", std::move(books)},
                         {"states", std::move(states)},
                         {"aliases", std::move(aliases)},
                         {"next_local", s.next_local},
                         {"principals", std::move(principals)},
                         {"unanswered", s.unanswered},
                         {"unconfirmed", unconfirmed}});
}

std::string conflicts_document(const state::ContactsState& s) {
    Json list = Json::array();
    for (const auto& [key, server] : s.conflicts)
        list.push_back(conflict_to_json(key, server));
    return compact(list);
}

ostrel_store::file::WriteBatch full_batch(state::ContactsState& s) {
    (void)s.changes.take();
    ostrel_store::file::WriteBatch batch;
    batch.meta.emplace_back(std::string(state::SMALL_META), compact(small_document(s)));
    batch.meta.emplace_back(std::string(state::CONFLICTS_META), conflicts_document(s));
    batch.docs.reserve(s.cards.size());
    for (const auto& card : s.cards)
        batch.docs.push_back(card_document(card));
    batch.queue = queue_rows(s.queue);
    batch.full_rewrite = true;
    return batch;
}

ostrel_store::file::WriteBatch changed_batch(state::ContactsState& s) {
    auto marks = s.changes.take();
    if (marks.full_rewrite)
        return full_batch(s);
    ostrel_store::file::WriteBatch batch;
    std::vector<std::string> ids;
    for (auto& [kind, id] : marks.docs)
        if (kind == state::CARD_DOC)
            ids.push_back(std::move(id));
    std::unordered_map<std::string, std::size_t> table;
    if (ids.size() >= 16)
        for (std::size_t i = 0; i < s.cards.size(); ++i)
            table.try_emplace(s.cards[i].key(), i);
    for (auto& id : ids) {
        const CardEntry* card = nullptr;
        if (ids.size() >= 16) {
            if (const auto it = table.find(id); it != table.end())
                card = &s.cards[it->second];
        } else if (const auto parts = state::split_key(id)) {
            for (const auto& c : s.cards)
                if (c.account == parts->first && c.id == parts->second) {
                    card = &c;
                    break;
                }
        }
        if (card != nullptr)
            batch.docs.push_back(card_document(*card));
        else
            batch.docs.push_back({std::string(state::CARD_DOC), std::move(id), std::nullopt});
    }
    for (const auto& key : marks.meta) {
        if (key == state::SMALL_META)
            batch.meta.emplace_back(key, compact(small_document(s)));
        else if (key == state::CONFLICTS_META)
            batch.meta.emplace_back(key, conflicts_document(s));
    }
    if (marks.queue_changed)
        batch.queue = queue_rows(s.queue);
    return batch;
}

ostrel_store::file::WriteBatch BatchSource::next_batch() const {
    const auto shared = shared_.lock();
    if (!shared)
        return {};
    return shared->with_state(
        [&](state::ContactsState& s) { return full_ ? full_batch(s) : changed_batch(s); });
}

// ---- start -----------------------------------------------------------------------------------

namespace {

const ContactsAccount* primary_of(const std::vector<ContactsAccount>& list) {
    for (const auto& a : list)
        if (a.personal)
            return &a;
    return list.empty() ? nullptr : &list.front();
}

// The cards of the file with what the index keeps of each, in the file's order; bad rows are left
// out.
struct LoadedCards {
    std::vector<CardEntry> cards;
    std::vector<std::shared_ptr<const state::PreparedCard>> prepared;
};

// Takes the card rows while the file is read: helper threads parse each piece of rows and prepare
// its cards for the index while later rows are still read. Both depend only on the card and the
// name order, which the file does not change.
class CardLoad {
public:
    explicit CardLoad(bool family_first)
        : family_first_(family_first), stream_([this](Piece& p) { work(p); }) {}

    ostrel_store::file::DocStream stream() {
        return {std::string(state::CARD_DOC),
                [this](std::string id, std::string json) { take(std::move(id), std::move(json)); },
                [this] {
                    piece_.reset();
                    (void)stream_.finish();
                }};
    }

    LoadedCards finish() {
        hand_over();
        auto pieces = stream_.finish();
        std::size_t count = 0;
        for (const auto& piece : pieces)
            count += piece->cards.size();
        LoadedCards out;
        out.cards.reserve(count);
        out.prepared.reserve(count);
        for (auto& piece : pieces)
            for (std::size_t i = 0; i < piece->cards.size(); ++i)
                if (piece->cards[i]) {
                    out.cards.push_back(std::move(*piece->cards[i]));
                    out.prepared.push_back(std::move(piece->prepared[i]));
                }
        return out;
    }

private:
    // Small enough that the helpers start early, large enough that handing over costs little.
    static constexpr std::size_t PIECE_ROWS = 128;

    struct Piece {
        std::vector<std::pair<std::string, std::string>> rows;
        std::vector<std::optional<CardEntry>> cards;
        std::vector<std::shared_ptr<const state::PreparedCard>> prepared;
    };

    void take(std::string id, std::string json) {
        if (!piece_) {
            piece_ = std::make_unique<Piece>();
            piece_->rows.reserve(PIECE_ROWS);
        }
        piece_->rows.emplace_back(std::move(id), std::move(json));
        if (piece_->rows.size() == PIECE_ROWS)
            hand_over();
    }

    void hand_over() {
        if (!piece_)
            return;
        const auto items = piece_->rows.size();
        stream_.add(std::move(piece_), items);
    }

    void work(Piece& p) const {
        p.cards.resize(p.rows.size());
        p.prepared.resize(p.rows.size());
        for (std::size_t i = 0; i < p.rows.size(); ++i) {
            p.cards[i] = card_from_document(p.rows[i].first, p.rows[i].second);
            if (p.cards[i])
                p.prepared[i] = state::ContactsState::prepared_card(*p.cards[i], family_first_);
        }
    }

    const bool family_first_;
    std::unique_ptr<Piece> piece_;
    slices::Stream<Piece> stream_;
};

// Puts the file's contents into the state; false when the file is not to be applied.
bool apply_snapshot(state::ContactsState& s, const ostrel_store::file::Snapshot& snap,
                    LoadedCards loaded) {
    const auto small_row = snap.meta.find(std::string(state::SMALL_META));
    if (small_row == snap.meta.end())
        return false;
    const auto small = parse(small_row->second);
    if (!small)
        return false;
    auto accounts = list_of<ContactsAccount>(member(*small, "accounts"),
                                             [](const Json& v) { return account_from_json(v); });
    if (s.accounts.empty()) {
        s.accounts = std::move(accounts);
    } else {
        const auto* mine = primary_of(s.accounts);
        const auto* theirs = primary_of(accounts);
        if (theirs == nullptr || mine == nullptr || mine->id != theirs->id)
            return false;
    }
    s.books = list_of<AddressBook>(member(*small, "books"),
                                   [](const Json& v) { return book_from_json(v); });
    const Json* states = member(*small, "states");
    s.states = states != nullptr ? string_map_from_json(*states) : decltype(s.states){};
    const Json* aliases = member(*small, "aliases");
    s.aliases = aliases != nullptr ? string_map_from_json(*aliases) : decltype(s.aliases){};
    const Json* next = member(*small, "next_local");
    s.next_local = next != nullptr && next->is_number_unsigned() ? next->get<std::uint64_t>() : 0;
    s.unanswered = bool_member(*small, "unanswered");
    s.principals = list_of<Principal>(member(*small, "principals"),
                                      [](const Json& v) { return principal_from_json(v); });
    const Json* unconfirmed = member(*small, "unconfirmed");
    s.unconfirmed =
        unconfirmed != nullptr ? string_set_from_json(*unconfirmed) : decltype(s.unconfirmed){};
    s.cards = std::move(loaded.cards);
    s.conflicts.clear();
    if (const auto row = snap.meta.find(std::string(state::CONFLICTS_META)); row != snap.meta.end())
        if (const auto list = parse(row->second))
            s.conflicts = conflicts_from_json(*list);
    s.queue.clear();
    for (const auto& text : snap.queue)
        if (const auto value = parse(text))
            if (auto op = op_from_json(*value))
                s.queue.push_back(std::move(*op));
    s.adopt_prepared(std::move(loaded.prepared));
    return true;
}

} // namespace

CacheStart start(const std::shared_ptr<state::Shared>& shared, const std::filesystem::path& path,
                 ostrel_store::file::StoreOptions options) {
    auto store = ostrel_store::file::Store::open(path, {}, options);
    if (!store)
        return store.error().is_transient() ? CacheStart::Unavailable : CacheStart::Off;
    const bool family_first =
        shared->with_state([](const state::ContactsState& s) { return s.family_first; });
    CardLoad cards(family_first);
    auto snapshot = (*store)->load(cards.stream());
    auto loaded = cards.finish();
    if (!snapshot && snapshot.error().is_transient())
        return CacheStart::Unavailable; // never rewrite a file that could not be read now
    // A damaged file was set aside and replaced by an empty one: start from nothing.
    const ostrel_store::file::Snapshot empty;
    const auto& snap = snapshot ? *snapshot : empty;
    if (!snapshot)
        loaded = {};

    const bool applied = shared->with_state([&](state::ContactsState& s) {
        const bool ok = apply_snapshot(s, snap, std::move(loaded));
        s.changes.set_tracking(true);
        if (!ok)
            s.changes.mark_full_rewrite();
        return ok;
    });
    std::weak_ptr<state::Shared> weak = shared;
    auto writer = ostrel_store::file::Writer::spawn(
        *store, [source = BatchSource(weak, false)] { return source.next_batch(); },
        [source = BatchSource(weak, true)] { return source.next_batch(); });
    writer->notify();
    if (!shared->set_writer(writer))
        writer->shutdown();
    return applied ? CacheStart::Applied : CacheStart::NotApplied;
}

} // namespace ostrel_jmap_contacts::persist
