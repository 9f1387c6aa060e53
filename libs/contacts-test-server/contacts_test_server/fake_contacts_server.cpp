#include "support/fakes.hpp"

#include <algorithm>
#include <contacts_test_server/fake_contacts_server.hpp>
#include <ostrel_jmap/http.hpp>
#include <test_support/tls_server.hpp>

namespace contacts_test_server {
namespace {

const Json* member(const Json& parent, std::string_view name) {
    if (!parent.is_object())
        return nullptr;
    const auto it = parent.find(name);
    return it == parent.end() ? nullptr : &*it;
}

std::string text(const Json& parent, std::string_view name) {
    const Json* v = member(parent, name);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

Json method_error(const std::string& type) {
    return Json::object({{"type", type}});
}

// A JMAP patch: each key a JSON pointer without its leading "/" ("~1" is "/", "~0" is "~");
// null removes the member.
void apply_patch(Json& object, const Json& patch) {
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        std::vector<std::string> path;
        std::string part;
        const std::string& key = it.key();
        for (std::size_t i = 0; i <= key.size(); ++i) {
            if (i == key.size() || key[i] == '/') {
                path.push_back(part);
                part.clear();
            } else if (key[i] == '~' && i + 1 < key.size()) {
                part.push_back(key[i + 1] == '1' ? '/' : '~');
                ++i;
            } else {
                part.push_back(key[i]);
            }
        }
        Json* at = &object;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            if (!at->is_object())
                *at = Json::object();
            at = &(*at)[path[i]];
        }
        if (!at->is_object())
            *at = Json::object();
        if (it->is_null())
            at->erase(path.back());
        else
            (*at)[path.back()] = *it;
    }
}

// The objects a /set call would change: created cards by uid and books by name, updated and
// destroyed ones by id.
std::vector<std::string> set_objects(const Json& call) {
    std::vector<std::string> objects;
    if (!call.is_array() || call.size() < 2 || !call[0].is_string())
        return objects;
    const std::string method = call[0];
    if (!method.ends_with("/set"))
        return objects;
    const bool book = method.starts_with("AddressBook");
    const Json& args = call[1];
    if (const Json* create = member(args, "create"); create != nullptr && create->is_object())
        for (const auto& object : *create)
            objects.push_back(text(object, book ? "name" : "uid"));
    if (const Json* update = member(args, "update"); update != nullptr && update->is_object())
        for (auto it = update->begin(); it != update->end(); ++it)
            objects.push_back(it.key());
    if (const Json* destroy = member(args, "destroy"); destroy != nullptr && destroy->is_array())
        for (const auto& id : *destroy)
            if (id.is_string())
                objects.push_back(id.get<std::string>());
    return objects;
}

bool book_read_only(const std::vector<Json>& books, const Json& card) {
    const Json* ids = member(card, "addressBookIds");
    if (ids == nullptr || !ids->is_object())
        return false;
    for (auto it = ids->begin(); it != ids->end(); ++it)
        for (const auto& b : books)
            if (text(b, "id") == it.key()) {
                const Json* rights = member(b, "myRights");
                const Json* write = rights != nullptr ? member(*rights, "mayWrite") : nullptr;
                if (write != nullptr && write->is_boolean() && !write->get<bool>())
                    return true;
            }
    return false;
}

} // namespace

FakeContactsServer::FakeContactsServer() {
    accounts["A"] = Account{"ich@firma.de", true, false, false, ""};
    books["A"] = {Json::object({{"id", "B1"}, {"name", "Kontakte"}, {"isDefault", true}})};
    server_ = std::make_unique<ostrel_test::TlsServer>([this](ostrel_test::Connection& conn,
                                                              const ostrel_test::Request& req) {
        bool drop = false;
        bool answered = false;
        std::string body;
        int status = 200;
        {
            std::unique_lock lock(mutex_);
            if (refuse) {
                conn.close();
                return;
            }
            const Json request =
                req.method == "GET" ? Json() : Json::parse(req.body, nullptr, false);
            if (!request.is_discarded() && !request.is_null())
                requests_.push_back(request);
            if (req.method == "GET") {
                body = session_json().dump();
            } else if (http_errors > 0) {
                --http_errors;
                status = 503;
                body = "unavailable";
            } else if (const auto refusal =
                           refuse_every_request ? refuse_every_request : refusal_of(request)) {
                answered = true;
                status = refusal->status;
                body =
                    refusal->problem.empty()
                        ? std::string("<html><body><h1>Nicht verfügbar</h1></body></html>")
                        : Json::object({{"type", "urn:ietf:params:jmap:error:" + refusal->problem},
                                        {"status", refusal->status}})
                              .dump();
            }
        }
        if (req.method != "GET" && status == 200 && !answered)
            body = handle_api(req.body, drop);
        if (drop) {
            // The answer breaks off after its first bytes. (Had no byte come at all on a
            // reused connection, libcurl would send the request once more by itself.)
            conn.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, body.size() / 2));
            conn.close();
            return;
        }
        conn.respond(status, body, {{"Content-Type", "application/json"}});
    });
    ostrel_test::TestPki::shared().trust();
}

FakeContactsServer::~FakeContactsServer() {
    release();
    server_.reset();
}

std::string FakeContactsServer::origin() const {
    return server_->origin();
}
std::string FakeContactsServer::session_url() const {
    return server_->url("/jmap/session");
}

Json FakeContactsServer::session_json() const {
    Json core = Json::object({{"maxSizeRequest", 10000000}, {"maxCallsInRequest", 16}});
    if (max_objects_in_get)
        core["maxObjectsInGet"] = *max_objects_in_get;
    Json accounts_json = Json::object();
    for (const auto& [id, a] : accounts) {
        Json caps = Json::object({{"urn:ietf:params:jmap:contacts", Json::object()}});
        if (a.principals)
            caps["urn:ietf:params:jmap:principals"] = Json::object();
        if (!a.owner_principal.empty())
            caps["urn:ietf:params:jmap:principals:owner"] =
                Json::object({{"principalId", a.owner_principal}});
        accounts_json[id] = Json::object({{"name", a.name},
                                          {"isPersonal", a.personal},
                                          {"isReadOnly", a.read_only},
                                          {"accountCapabilities", caps}});
    }
    Json primary = Json::object();
    if (primary_contacts)
        primary["urn:ietf:params:jmap:contacts"] = *primary_contacts;
    return Json::object(
        {{"capabilities", Json::object({{"urn:ietf:params:jmap:core", core},
                                        {"urn:ietf:params:jmap:contacts", Json::object()}})},
         {"accounts", accounts_json},
         {"primaryAccounts", primary},
         {"username", "ich@firma.de"},
         {"apiUrl", "/jmap/api"},
         {"downloadUrl", "/jmap/download/{accountId}/{blobId}/{name}?type={type}"},
         {"uploadUrl", "/jmap/upload/{accountId}/"},
         {"eventSourceUrl", "/jmap/events?types={types}"},
         {"state", "1"}});
}

std::optional<FakeContactsServer::RequestRefusal>
FakeContactsServer::refusal_of(const Json& request) const {
    const Json* calls = member(request, "methodCalls");
    if (refuse_requests_for.empty() || calls == nullptr || !calls->is_array())
        return std::nullopt;
    for (const auto& c : *calls)
        for (const auto& object : set_objects(c))
            if (const auto it = refuse_requests_for.find(object); it != refuse_requests_for.end())
                return it->second;
    return std::nullopt;
}

std::string FakeContactsServer::handle_api(const std::string& body, bool& drop) {
    const Json request = Json::parse(body, nullptr, false);
    Json responses = Json::array();
    if (!request.is_object() || !request.contains("methodCalls"))
        return Json::object({{"type", "urn:ietf:params:jmap:error:notRequest"}}).dump();
    for (const auto& c : request["methodCalls"]) {
        const std::string name = c[0];
        {
            std::unique_lock lock(mutex_);
            calls_.push_back(c);
            if (hold_ && *hold_ == name) {
                hold_.reset();
                held_ = true;
                cv_.notify_all();
                cv_.wait(lock, [this] { return released_; });
                released_ = false;
            }
        }
        std::unique_lock lock(mutex_);
        Json answer = call(name, c[1], drop);
        if (answer.contains("@error")) {
            responses.push_back(Json::array({"error", answer["@error"], c[2]}));
        } else {
            responses.push_back(Json::array({name, std::move(answer), c[2]}));
        }
    }
    return Json::object({{"methodResponses", responses}, {"sessionState", "1"}}).dump();
}

Json FakeContactsServer::call(const std::string& method, const Json& args, bool& drop) {
    if (const auto it = method_errors.find(method); it != method_errors.end())
        return Json::object({{"@error", method_error(it->second)}});
    const std::string account = text(args, "accountId");
    if (!accounts.contains(account))
        return Json::object({{"@error", method_error("accountNotFound")}});
    Json result;
    if (method == "ContactCard/get")
        result = card_get(args);
    else if (method == "ContactCard/set")
        result = card_set(args);
    else if (method == "ContactCard/changes")
        result = card_changes(args);
    else if (method == "ContactCard/query")
        result = card_query(args);
    else if (method == "AddressBook/get")
        result = book_get(args);
    else if (method == "AddressBook/set")
        result = book_set(args);
    else if (method == "Principal/get")
        result = principal_get(args);
    else
        return Json::object({{"@error", method_error("unknownMethod")}});
    if (lose_answer_of && *lose_answer_of == method) {
        lose_answer_of.reset();
        drop = true;
    }
    return result;
}

bool FakeContactsServer::refused(Json& errors, const std::string& key) {
    if (!refuse_next_set)
        return false;
    errors[key] = std::move(*refuse_next_set);
    refuse_next_set.reset();
    return true;
}

void FakeContactsServer::log_change(const std::string& account, const std::string& id, int kind) {
    data_[account].log.push_back({++counter_, id, kind});
}

std::string FakeContactsServer::put_card(const std::string& account, Json card) {
    std::string id = text(card, "id");
    if (id.empty()) {
        id = "C" + std::to_string(++next_id_);
        card["id"] = id;
    }
    auto& list = data_[account].cards;
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const Json& c) { return text(c, "id") == id; });
    if (it != list.end()) {
        *it = std::move(card);
        log_change(account, id, 1);
    } else {
        list.push_back(std::move(card));
        log_change(account, id, 0);
    }
    return id;
}

void FakeContactsServer::remove_card(const std::string& account, const std::string& id) {
    auto& list = data_[account].cards;
    const auto before = list.size();
    std::erase_if(list, [&](const Json& c) { return text(c, "id") == id; });
    if (list.size() != before)
        log_change(account, id, 2);
}

std::optional<Json> FakeContactsServer::card(const std::string& account,
                                             const std::string& id) const {
    const auto it = data_.find(account);
    if (it == data_.end())
        return std::nullopt;
    for (const auto& c : it->second.cards)
        if (text(c, "id") == id)
            return c;
    return std::nullopt;
}

std::vector<Json> FakeContactsServer::cards(const std::string& account) const {
    const auto it = data_.find(account);
    return it == data_.end() ? std::vector<Json>() : it->second.cards;
}

std::string FakeContactsServer::card_state(const std::string& account) const {
    const auto it = data_.find(account);
    if (it == data_.end() || it->second.log.empty())
        return "s0";
    return "s" + std::to_string(it->second.log.back().number);
}

void FakeContactsServer::forget_changes(const std::string& account) {
    auto& d = data_[account];
    d.first_known = counter_;
}

Json FakeContactsServer::card_get(const Json& args) {
    const std::string account = text(args, "accountId");
    const auto& list = data_[account].cards;
    const Json none;
    const Json* ids_member = member(args, "ids");
    const Json& ids = ids_member != nullptr ? *ids_member : none;
    Json out = Json::array();
    Json not_found = Json::array();
    const std::size_t asked = ids.is_array() ? ids.size() : list.size();
    if (max_objects_in_get && asked > *max_objects_in_get)
        return Json::object({{"@error", method_error("requestTooLarge")}});
    if (ids.is_null()) {
        for (const auto& c : list)
            out.push_back(c);
    } else {
        for (const auto& id : ids) {
            const auto it = std::find_if(list.begin(), list.end(),
                                         [&](const Json& c) { return c["id"] == id; });
            if (it != list.end())
                out.push_back(*it);
            else
                not_found.push_back(id);
        }
    }
    return Json::object({{"accountId", account},
                         {"state", card_state(account)},
                         {"list", out},
                         {"notFound", not_found}});
}

Json FakeContactsServer::card_set(const Json& args) {
    const std::string account = text(args, "accountId");
    const std::string old_state = card_state(account);
    Json created = Json::object();
    Json not_created = Json::object();
    Json updated = Json::object();
    Json not_updated = Json::object();
    Json destroyed = Json::array();
    Json not_destroyed = Json::object();
    const bool read_only = accounts[account].read_only;
    if (const Json* create = member(args, "create"))
        for (auto it = create->begin(); it != create->end(); ++it) {
            const auto error = create_errors.find(text(*it, "uid"));
            if (error != create_errors.end()) {
                not_created[it.key()] = error->second;
                continue;
            }
            if (refused(not_created, it.key()))
                continue;
            if (read_only || book_read_only(books[account], *it)) {
                not_created[it.key()] = Json::object({{"type", "forbidden"}});
                continue;
            }
            Json card = *it;
            card.erase("id");
            const auto id = put_card(account, std::move(card));
            created[it.key()] = omit_created_id ? Json::object() : Json::object({{"id", id}});
        }
    if (const Json* update = member(args, "update"))
        for (auto it = update->begin(); it != update->end(); ++it) {
            auto current = card(account, it.key());
            if (!current) {
                not_updated[it.key()] = Json::object({{"type", "notFound"}});
                continue;
            }
            if (refused(not_updated, it.key()))
                continue;
            if (read_only || book_read_only(books[account], *current)) {
                not_updated[it.key()] = Json::object({{"type", "forbidden"}});
                continue;
            }
            apply_patch(*current, *it);
            (*current)["id"] = it.key();
            put_card(account, std::move(*current));
            updated[it.key()] = nullptr;
        }
    if (const Json* destroy = member(args, "destroy"))
        for (const auto& id : *destroy) {
            auto current = card(account, id.get<std::string>());
            if (!current) {
                not_destroyed[id.get<std::string>()] = Json::object({{"type", "notFound"}});
                continue;
            }
            if (refused(not_destroyed, id.get<std::string>()))
                continue;
            remove_card(account, id.get<std::string>());
            destroyed.push_back(id);
        }
    return Json::object({{"accountId", account},
                         {"oldState", old_state},
                         {"newState", card_state(account)},
                         {"created", created},
                         {"updated", updated},
                         {"destroyed", destroyed},
                         {"notCreated", not_created},
                         {"notUpdated", not_updated},
                         {"notDestroyed", not_destroyed}});
}

Json FakeContactsServer::card_changes(const Json& args) {
    const std::string account = text(args, "accountId");
    const auto& d = data_[account];
    const std::string since = text(args, "sinceState");
    std::uint64_t from = 0;
    if (since.size() < 2 || since[0] != 's')
        return Json::object({{"@error", method_error("cannotCalculateChanges")}});
    from = std::stoull(since.substr(1));
    if (from < d.first_known || from > counter_)
        return Json::object({{"@error", method_error("cannotCalculateChanges")}});
    std::vector<const Change*> range;
    for (const auto& c : d.log)
        if (c.number > from)
            range.push_back(&c);
    bool more = false;
    if (max_changes_per_answer > 0 && range.size() > max_changes_per_answer) {
        range.resize(max_changes_per_answer);
        more = true;
    }
    std::vector<std::string> order;
    std::map<std::string, std::pair<int, int>> first_last;
    for (const auto* c : range) {
        if (!first_last.contains(c->id)) {
            order.push_back(c->id);
            first_last[c->id] = {c->kind, c->kind};
        }
        first_last[c->id].second = c->kind;
    }
    Json created = Json::array(), updated = Json::array(), destroyed = Json::array();
    for (const auto& id : order) {
        const auto [first, last] = first_last[id];
        if (last == 2)
            destroyed.push_back(id);
        else if (first == 0)
            created.push_back(id);
        else
            updated.push_back(id);
    }
    const std::string new_state =
        range.empty() ? since : "s" + std::to_string(range.back()->number);
    return Json::object({{"accountId", account},
                         {"oldState", since},
                         {"newState", new_state},
                         {"hasMoreChanges", more},
                         {"created", created},
                         {"updated", updated},
                         {"destroyed", destroyed}});
}

Json FakeContactsServer::card_query(const Json& args) {
    const std::string account = text(args, "accountId");
    std::vector<std::string> ids;
    const Json* filter = member(args, "filter");
    for (const auto& c : data_[account].cards)
        if (filter == nullptr || text(*filter, "uid").empty() ||
            text(c, "uid") == text(*filter, "uid"))
            ids.push_back(text(c, "id"));
    const Json* pos = member(args, "position");
    const Json* lim = member(args, "limit");
    const std::size_t position = pos != nullptr ? pos->get<std::size_t>() : 0;
    const std::size_t limit = lim != nullptr ? lim->get<std::size_t>() : ids.size();
    Json page = Json::array();
    for (std::size_t i = position; i < ids.size() && i < position + limit; ++i)
        page.push_back(ids[i]);
    return Json::object({{"accountId", account},
                         {"queryState", card_state(account)},
                         {"position", position},
                         {"total", ids.size()},
                         {"ids", page}});
}

Json FakeContactsServer::book_get(const Json& args) {
    const std::string account = text(args, "accountId");
    return Json::object({{"accountId", account},
                         {"state", "b1"},
                         {"list", books[account]},
                         {"notFound", Json::array()}});
}

Json FakeContactsServer::book_set(const Json& args) {
    const std::string account = text(args, "accountId");
    auto& list = books[account];
    Json created = Json::object(), not_created = Json::object();
    Json updated = Json::object(), not_updated = Json::object();
    Json destroyed = Json::array(), not_destroyed = Json::object();
    if (const Json* create = member(args, "create"))
        for (auto it = create->begin(); it != create->end(); ++it) {
            const auto error = create_errors.find(text(*it, "name"));
            if (error != create_errors.end()) {
                not_created[it.key()] = error->second;
                continue;
            }
            if (refused(not_created, it.key()))
                continue;
            Json book = *it;
            const std::string id = "B" + std::to_string(++next_id_ + 100);
            book["id"] = id;
            list.push_back(book);
            created[it.key()] = omit_created_id ? Json::object() : Json::object({{"id", id}});
        }
    if (const Json* update = member(args, "update"))
        for (auto it = update->begin(); it != update->end(); ++it) {
            auto found = std::find_if(list.begin(), list.end(),
                                      [&](const Json& b) { return text(b, "id") == it.key(); });
            if (found == list.end()) {
                not_updated[it.key()] = Json::object({{"type", "notFound"}});
                continue;
            }
            if (refused(not_updated, it.key()))
                continue;
            apply_patch(*found, *it);
            updated[it.key()] = nullptr;
        }
    if (const Json* destroy = member(args, "destroy"))
        for (const auto& id : *destroy) {
            const std::string book = id.get<std::string>();
            const auto found = std::find_if(list.begin(), list.end(),
                                            [&](const Json& b) { return text(b, "id") == book; });
            if (found == list.end()) {
                not_destroyed[book] = Json::object({{"type", "notFound"}});
                continue;
            }
            if (refused(not_destroyed, book))
                continue;
            list.erase(found);
            const auto held = data_[account].cards;
            for (auto card : held) {
                Json& ids = card["addressBookIds"];
                if (!ids.is_object() || !ids.contains(book))
                    continue;
                ids.erase(book);
                if (ids.empty())
                    remove_card(account, text(card, "id"));
                else
                    put_card(account, card);
            }
            destroyed.push_back(book);
        }
    return Json::object({{"accountId", account},
                         {"created", created},
                         {"updated", updated},
                         {"destroyed", destroyed},
                         {"notCreated", not_created},
                         {"notUpdated", not_updated},
                         {"notDestroyed", not_destroyed}});
}

Json FakeContactsServer::principal_get(const Json& args) {
    return Json::object({{"accountId", text(args, "accountId")},
                         {"state", "p1"},
                         {"list", principals},
                         {"notFound", Json::array()}});
}

void FakeContactsServer::hold(const std::string& method) {
    std::lock_guard lock(mutex_);
    hold_ = method;
    held_ = false;
    released_ = false;
}

void FakeContactsServer::wait_held() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return held_; });
}

void FakeContactsServer::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        held_ = false;
    }
    cv_.notify_all();
}

std::vector<Json> FakeContactsServer::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeContactsServer::methods() const {
    std::vector<std::string> out;
    for (const auto& c : calls())
        out.push_back(c[0].get<std::string>());
    return out;
}

std::size_t FakeContactsServer::count(const std::string& method) const {
    const auto m = methods();
    return static_cast<std::size_t>(std::count(m.begin(), m.end(), method));
}

std::size_t FakeContactsServer::request_count() const {
    return server_->request_count();
}

std::vector<Json> FakeContactsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeContactsServer::forget_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    requests_.clear();
}

// ---- the remote over a real client -----------------------------------------------------------

namespace remote = ostrel_jmap_contacts::remote;

struct ClientRemote::Impl {
    std::string url;
    std::mutex mutex;
    std::optional<ostrel_jmap::client::Client> client;
};

ClientRemote::ClientRemote(std::string session_url) : impl_(std::make_unique<Impl>()) {
    impl_->url = std::move(session_url);
}

ClientRemote::~ClientRemote() = default;

ClientRemote::Result<void> ClientRemote::connect() {
    std::lock_guard lock(impl_->mutex);
    return connect_locked();
}

ClientRemote::Result<void> ClientRemote::connect_locked() {
    if (impl_->client)
        return {};
    auto transport = ostrel_jmap::http::AgentTransport::create(std::chrono::milliseconds(5000));
    auto client = ostrel_jmap::client::Client::fetch_session(
        transport, std::make_shared<ostrel_test::CountingTokens>(), impl_->url);
    if (!client)
        return std::unexpected(RemoteError::from_client(client.error()));
    impl_->client.emplace(std::move(*client));
    return {};
}

const ostrel_jmap::client::Client* ClientRemote::client() const {
    return impl_->client ? &*impl_->client : nullptr;
}

template <class F> auto ClientRemote::forward(F&& call) -> decltype(call()) {
    std::lock_guard lock(impl_->mutex);
    if (auto connected = connect_locked(); !connected)
        return std::unexpected(std::move(connected.error()));
    return call();
}

std::vector<remote::ContactsAccount> ClientRemote::contact_accounts() {
    std::lock_guard lock(impl_->mutex);
    return impl_->client ? remote::contact_accounts(*impl_->client)
                         : std::vector<remote::ContactsAccount>();
}

ClientRemote::Result<std::vector<Json>> ClientRemote::get_address_books(std::string_view a) {
    return forward([&] { return remote::get_address_books(*impl_->client, a); });
}

ClientRemote::Result<remote::GetResponse> ClientRemote::get_all_cards(std::string_view a) {
    return forward([&] { return remote::get_all_cards(*impl_->client, a); });
}

ClientRemote::Result<remote::CardChanges> ClientRemote::card_changes(std::string_view a,
                                                                     std::string_view since) {
    return forward([&] { return remote::card_changes(*impl_->client, a, since); });
}

ClientRemote::Result<std::string> ClientRemote::create_card(std::string_view a, const Json& c) {
    return forward([&] { return remote::create_card(*impl_->client, a, c); });
}

ClientRemote::Result<std::optional<std::string>> ClientRemote::query_cards(std::string_view a,
                                                                           std::string_view uid) {
    return forward([&] { return remote::query_cards(*impl_->client, a, uid); });
}

ClientRemote::Result<std::optional<Json>> ClientRemote::get_card(std::string_view a,
                                                                 std::string_view id) {
    return forward([&] { return remote::get_card(*impl_->client, a, id); });
}

ClientRemote::Result<void> ClientRemote::update_card(std::string_view a, std::string_view id,
                                                     const Json& patch) {
    return forward([&] { return remote::update_card(*impl_->client, a, id, patch); });
}

ClientRemote::Result<void> ClientRemote::destroy_card(std::string_view a, std::string_view id) {
    return forward([&] { return remote::destroy_card(*impl_->client, a, id); });
}

ClientRemote::Result<std::string> ClientRemote::create_address_book(std::string_view a,
                                                                    const Json& b) {
    return forward([&] { return remote::create_address_book(*impl_->client, a, b); });
}

ClientRemote::Result<void>
ClientRemote::update_address_book(std::string_view a, std::string_view id, const Json& patch) {
    return forward([&] { return remote::update_address_book(*impl_->client, a, id, patch); });
}

ClientRemote::Result<void> ClientRemote::destroy_address_book(std::string_view a,
                                                              std::string_view id) {
    return forward([&] { return remote::destroy_address_book(*impl_->client, a, id); });
}

ClientRemote::Result<std::vector<remote::Principal>> ClientRemote::get_principals() {
    return forward([&] { return remote::get_principals(*impl_->client); });
}

} // namespace contacts_test_server
