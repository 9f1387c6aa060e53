// Test support: an in-process JMAP calendar server on 127.0.0.1 over the test HTTPS server,
// holding accounts, calendars, events and principals, with a change log per account behind
// /changes and its own small patch code behind /set. Tests change things elsewhere, refuse or
// drop answers, refuse the changes of chosen objects, and read the request bodies it received.
#pragma once

#include "../../../ostrel-jmap/tests/support/fakes.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <ostrel_jmap/client/client.hpp>
#include <set>
#include <string>
#include <test_support/tls_server.hpp>
#include <vector>

namespace ostrel_test {

// Answers requests under one mutex, so accounts and scripted answers change in one step per
// request. Public helpers such as add_event and count lock it themselves and must not be called
// while the test holds it, because a std::mutex can't be locked twice by one thread. Event changes
// raise the account's state by one and add a log entry, which CalendarEvent/changes later replays.
class FakeCalendarServer {
public:
    using Value = ostrel_jmap::client::json::Value;

    // The state begins at 1, and an event change raises it first and then logs the new number, so
    // the first entry carries 2. Calendar/set leaves both alone.
    struct Account {
        std::vector<Value> calendars;
        std::map<std::string, Value> events;
        std::vector<std::pair<std::uint64_t, std::pair<std::string, char>>>
            log; // state, (id, c/u/d)
        std::uint64_t state = 1;
    };

    // A new server has account A, whose calendar C1 may be written, and the principal P2. The
    // owner principal P1 named in the session is not among the principals.
    FakeCalendarServer() : server_([this](Connection& c, const Request& r) { handle(c, r); }) {
        TestPki::shared().trust();
        accounts["A"].calendars = {
            Value{{"id", "C1"}, {"name", "Eigen"}, {"myRights", {{"mayWriteAll", true}}}}};
        principals = {Value{{"id", "P2"},
                            {"email", "bob@example.org"},
                            {"description", "Bob"},
                            {"type", "individual"}}};
    }

    // Reads username and max_objects at the moment of the call and without locking, so a test sets
    // them before it asks for a client. A session made earlier keeps the old values.
    ostrel_jmap::client::Session session() const {
        ostrel_jmap::client::Session s;
        s.username = username;
        s.api_url = server_.url("/api");
        ostrel_jmap::client::SessionAccount a;
        a.name = "anna@example.org";
        a.is_personal = true;
        a.account_capabilities["urn:ietf:params:jmap:calendars"] = Value::object();
        a.account_capabilities["urn:ietf:params:jmap:principals:owner"] = {{"principalId", "P1"}};
        s.accounts["A"] = a;
        s.primary_accounts["urn:ietf:params:jmap:calendars"] = "A";
        for (const char* c : {"urn:ietf:params:jmap:calendars", "urn:ietf:params:jmap:principals",
                              "urn:ietf:params:jmap:principals:availability"})
            s.capabilities[c] = Value::object();
        // The limit announced here is the one CalendarEvent/get enforces, so a client that obeys
        // it does not run into requestTooLarge when it asks by id.
        s.capabilities["urn:ietf:params:jmap:core"] = {{"maxObjectsInGet", max_objects}};
        return s;
    }
    std::shared_ptr<ostrel_jmap::client::Client> client() const {
        return std::make_shared<ostrel_jmap::client::Client>(
            session(), ostrel_jmap::http::AgentTransport::create(std::chrono::seconds(5)),
            std::make_shared<CountingTokens>());
    }

    // ---- state and scripting (lock `mutex` when a loop runs) ----
    mutable std::mutex mutex;
    std::map<std::string, Account> accounts;
    std::vector<Value> principals;
    // Besides limiting CalendarEvent/get, this caps the page size of CalendarEvent/query.
    std::uint64_t max_objects = 500;
    std::string username = "anna@example.org"; // of the sessions handed out from now on
    std::vector<std::string> bodies;           // every request body, in order
    std::vector<int> statuses;                 // answered instead of the next requests
    std::vector<Value> scripted; // "methodResponses" answered verbatim to the next requests
    std::optional<std::string> method_error; // the next request's first call answers with it
    std::optional<std::string> set_error;    // the next /set refuses its object with it
    bool drop_after_set = false;             // the next /set is applied, its answer lost
    bool garble_after_set = false;           // the next /set is applied, its answer cannot be read
    // A /set naming one of these keys (an event or calendar id it updates or destroys, the uid
    // of an event it creates) is answered with the status and body instead, on every try.
    struct Refusal {
        int status = 0;
        std::string body;
    };
    std::map<std::string, Refusal> refusals;
    std::map<std::string, Refusal> get_refusals; // the same for a /get naming an event id
    std::optional<Refusal> every;    // answered to every request, as a broken server or proxy does
    std::set<std::string> forbidden; // accounts whose every call is answered "forbidden"
    // Per principal id the busy periods ("utcStart", "utcEnd", "busyStatus") its availability
    // answers with, those overlapping the range asked; any other principal is busy all of it.
    std::map<std::string, std::vector<Value>> busy;
    // Counts events made through /set, not those from add_event, so a create sent twice after a
    // lost answer shows as 2.
    int creates = 0;
    std::atomic<int> arrived{0}; // requests that reached the server, counted before `mutex`

    // An account name not seen before is created by the lookup and answers requests from then on.
    // Without an id in the object the next free one, such as E1, is assigned and returned.
    std::string add_event(Value object, const std::string& account = "A") {
        const std::lock_guard lock(mutex);
        return put(accounts[account], std::move(object), 'c');
    }
    // Acts as another client of account A would: the edit passes through put, so sequence,
    // updated, state and log all move. An unknown id throws.
    void change_elsewhere(const std::string& id, const std::string& title) {
        const std::lock_guard lock(mutex);
        auto& a = accounts["A"];
        Value e = a.events.at(id);
        e["title"] = title;
        put(a, std::move(e), 'u');
    }
    // Raises the state and logs the deletion, so the next CalendarEvent/changes names the id as
    // destroyed.
    void delete_elsewhere(const std::string& id) {
        const std::lock_guard lock(mutex);
        auto& a = accounts["A"];
        a.events.erase(id);
        a.log.push_back({++a.state, {id, 'd'}});
    }
    // The same members in reverse order, as a server may send them.
    void reorder(const std::string& id) {
        const std::lock_guard lock(mutex);
        Value& e = accounts["A"].events.at(id);
        Value reversed = Value::object();
        std::vector<std::string> keys;
        for (auto it = e.begin(); it != e.end(); ++it)
            keys.push_back(it.key());
        for (auto k = keys.rbegin(); k != keys.rend(); ++k)
            reversed[*k] = e[*k];
        // Neither state nor log is touched, so CalendarEvent/changes says nothing about the new
        // order and only a fresh /get shows it.
        e = std::move(reversed);
    }
    // Counts method calls, not requests: one request with two CalendarEvent/get calls adds 2.
    // Requests that were refused or answered from a script count too, since handle stores the body
    // first.
    std::size_t count(const std::string& method) const {
        const std::lock_guard lock(mutex);
        std::size_t n = 0;
        for (const auto& body : bodies) {
            const Value parsed = Value::parse(body);
            for (const auto& call : parsed["methodCalls"])
                n += call[0].get<std::string>() == method;
        }
        return n;
    }
    Value event(const std::string& id) const {
        const std::lock_guard lock(mutex);
        return accounts.at("A").events.at(id);
    }

private:
    // Stores the object and records the change; the caller must hold mutex. On a fresh server, a
    // first object without id or sequence becomes E1 with sequence 0 and an updated time ending in
    // second 11, and state 2 is logged. Putting that stored object again makes its sequence 1.
    std::string put(Account& a, Value object, char kind) {
        std::string id = object.contains("id") && object["id"].is_string()
                             ? object["id"].get<std::string>()
                             : "E" + std::to_string(++next_id_);
        object["id"] = id;
        object["sequence"] = object.contains("sequence") ? object["sequence"].get<int>() + 1 : 0;
        // The seconds run from 10 to 59, so the text keeps two digits and differs between
        // neighbouring states; it repeats after 50 of them.
        object["updated"] = "2025-01-01T00:00:" + std::to_string(10 + a.state % 50) + "Z";
        a.events[id] = std::move(object);
        a.log.push_back({++a.state, {id, kind}});
        return id;
    }

    // RFC 8620 patch: paths split at "/", missing objects created, null removes.
    static void patch(Value& object, const Value& changes) {
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            Value* at = &object;
            std::string path = it.key();
            std::size_t start = 0, slash;
            // For "alerts/k/acknowledged" the loop steps into alerts and then k, and acknowledged
            // is left as the last part. A key without a slash skips the loop and applies to the
            // object itself.
            while ((slash = path.find('/', start)) != std::string::npos) {
                at = &(*at)[path.substr(start, slash - start)];
                start = slash + 1;
            }
            const std::string last = path.substr(start);
            if (it->is_null())
                at->erase(last);
            else
                (*at)[last] = *it;
        }
    }

    // The braces make a JSON array of the word error and an object with the type, which is why
    // callers take element 1.
    static Value error(const std::string& type) { return {"error", {{"type", type}}}; }

    // Returns null when the call names no ids, which CalendarEvent/get takes as all events. A
    // reference with resultOf "0" and path "/created" reads the created list from the answer to
    // call 0 of the same request.
    Value resolve_ids(const Value& args, const std::map<std::string, Value>& answers) {
        if (args.contains("ids"))
            return args["ids"];
        if (!args.contains("#ids"))
            return nullptr;
        const Value& ref = args["#ids"];
        const Value& answer = answers.at(ref["resultOf"].get<std::string>());
        const std::string path = ref["path"].get<std::string>().substr(1);
        // An earlier call that ended in an error has no such member. The reference then gives an
        // empty list and not null, which would fetch all events.
        return answer.contains(path) ? answer[path] : Value::array();
    }

    // Returns the response name and its arguments; errors come back under the name error. drop is
    // set when a /set was applied but its answer is to break off.
    std::pair<std::string, Value> call(const std::string& name, const Value& args,
                                       const std::map<std::string, Value>& answers, bool& drop) {
        const std::string account = args.value("accountId", "");
        // Tested before the operator[] below, which would otherwise create an empty account for an
        // unknown id.
        if (!accounts.contains(account))
            return {"error", error("accountNotFound")[1]};
        if (forbidden.contains(account))
            return {"error", error("forbidden")[1]};
        Account& a = accounts[account];
        const std::string state = std::to_string(a.state);
        if (name == "Calendar/get")
            return {name, {{"state", state}, {"list", a.calendars}}};
        // Patches matching calendars in place and passes over unknown ids. Neither state nor log
        // moves, so only Calendar/get shows the change.
        if (name == "Calendar/set") {
            for (auto it = args["update"].begin(); it != args["update"].end(); ++it)
                for (auto& c : a.calendars)
                    if (c["id"] == it.key())
                        patch(c, *it);
            return {name, {{"updated", Value::object()}}};
        }
        if (name == "CalendarEvent/get") {
            const Value ids = resolve_ids(args, answers);
            Value list = Value::array();
            if (ids.is_null()) {
                // Above the limit a request for all events is refused as a whole; the list is not
                // cut short.
                if (a.events.size() > max_objects)
                    return {"error", {{"type", "requestTooLarge"}}};
                for (const auto& [id, e] : a.events)
                    list.push_back(e);
            } else {
                if (ids.size() > max_objects)
                    return {"error", {{"type", "requestTooLarge"}}};
                for (const auto& id : ids)
                    if (a.events.contains(id.get<std::string>()))
                        list.push_back(a.events.at(id.get<std::string>()));
            }
            return {name, {{"state", state}, {"list", list}}};
        }
        if (name == "CalendarEvent/query") {
            // An event matches when its uid equals the one in the filter. The two defaults differ,
            // so an event without uid does not match a filter without one. Ids come in map order,
            // where E10 stands before E2.
            Value ids = Value::array();
            for (const auto& [id, e] : a.events)
                if (!args.contains("filter") ||
                    e.value("uid", "") == args["filter"].value("uid", "?"))
                    ids.push_back(id);
            const std::size_t total = ids.size();
            const std::size_t position = args.value("position", 0u);
            // total counts all matches, while a page holds at most limit ids and at most
            // max_objects. With five matches, max_objects 2 and position 4 the page has one id.
            const std::size_t limit =
                std::min<std::size_t>(args.value("limit", total), max_objects);
            Value page = Value::array();
            for (std::size_t i = position; i < total && page.size() < limit; ++i)
                page.push_back(ids[i]);
            return {name, {{"ids", page}, {"total", total}}};
        }
        if (name == "CalendarEvent/changes") {
            const std::string since = args["sinceState"];
            const std::uint64_t from = std::stoull(since);
            // A state the account has not reached, or 0, can't be answered, so a test can provoke
            // this error with either.
            if (from > a.state || (from < 1))
                return {"error", {{"type", "cannotCalculateChanges"}}};
            const std::size_t max = args.value("maxChanges", 1000u);
            std::set<std::string> created, updated, destroyed;
            std::uint64_t reached = from;
            // Entries up to from are already known to the client. The limit counts ids over the
            // three sets, and reached stops at the last entry taken. From state 1, with maxChanges
            // 1 and entries 2 and 3 for different events, the answer ends at 2 and says that more
            // follows.
            for (const auto& [at, change] : a.log) {
                if (at <= from)
                    continue;
                if (created.size() + updated.size() + destroyed.size() >= max)
                    break;
                reached = at;
                const auto& [id, kind] = change;
                (kind == 'c' ? created : kind == 'u' ? updated : destroyed).insert(id);
            }
            // An id destroyed within this span is named only as destroyed, even if it was created
            // or updated before. Comparing addresses lets the destroyed set itself pass the
            // filter.
            const auto list = [&](const std::set<std::string>& s) {
                Value out = Value::array();
                for (const auto& id : s)
                    if (!destroyed.contains(id) || &s == &destroyed)
                        out.push_back(id);
                return out;
            };
            return {name,
                    {{"oldState", since},
                     {"newState", std::to_string(reached)},
                     {"hasMoreChanges", reached < a.state},
                     {"created", list(created)},
                     {"updated", list(updated)},
                     {"destroyed", list(destroyed)}}};
        }
        if (name == "CalendarEvent/set") {
            Value out = {{"newState", state}};
            // Applies nothing and answers once with the given type, under the key x whatever
            // object the request names.
            if (set_error) {
                const Value refused = {{"x", {{"type", *set_error}}}};
                set_error.reset();
                out[args.contains("create")   ? "notCreated"
                    : args.contains("update") ? "notUpdated"
                                              : "notDestroyed"] = refused;
                return {name, out};
            }
            if (args.contains("create")) {
                Value created = Value::object();
                for (auto it = args["create"].begin(); it != args["create"].end(); ++it) {
                    ++creates;
                    Value object = *it;
                    // The server picks the id, so one sent by the client is discarded; the answer
                    // maps the client's creation key to the new id.
                    object.erase("id");
                    created[it.key()] = {{"id", put(a, std::move(object), 'c')}};
                }
                out["created"] = created;
            }
            if (args.contains("update"))
                for (auto it = args["update"].begin(); it != args["update"].end(); ++it) {
                    // Refusal is per object: an unknown id lands in notUpdated while the other
                    // updates go ahead.
                    if (!a.events.contains(it.key())) {
                        out["notUpdated"][it.key()] = {{"type", "notFound"}};
                        continue;
                    }
                    Value e = a.events.at(it.key());
                    patch(e, *it);
                    put(a, std::move(e), 'u');
                }
            if (args.contains("destroy"))
                for (const auto& id : args["destroy"]) {
                    // erase returns 0 for an unknown id, which is reported without raising the
                    // state.
                    if (a.events.erase(id.get<std::string>()) == 0) {
                        out["notDestroyed"][id.get<std::string>()] = {{"type", "notFound"}};
                        continue;
                    }
                    a.log.push_back({++a.state, {id.get<std::string>(), 'd'}});
                }
            // Reached only after the changes were applied, so the data has moved on while the
            // client can't tell. The flags clear themselves, and a repeated /set is answered
            // normally.
            if (drop_after_set || garble_after_set) {
                drop = drop_after_set;
                garble = garble_after_set;
                drop_after_set = garble_after_set = false;
            }
            return {name, out};
        }
        if (name == "Principal/query") {
            // A filter in the request is ignored and all principals are listed.
            Value ids = Value::array();
            for (const auto& p : principals)
                ids.push_back(p["id"]);
            return {name, {{"ids", ids}, {"total", ids.size()}}};
        }
        if (name == "Principal/get") {
            return {name, {{"state", "1"}, {"list", principals}}};
        }
        if (name == "Principal/getAvailability") {
            const auto scripted_busy = busy.find(args.value("id", ""));
            // A principal without an entry is busy for the whole range, because the bounds asked
            // are sent back as one period. One with an empty list of periods is free.
            if (scripted_busy == busy.end())
                return {name,
                        {{"list", Value::array({{{"utcStart", args["utcStart"]},
                                                 {"utcEnd", args["utcEnd"]},
                                                 {"busyStatus", "confirmed"}}})}}};
            // The UTC texts share one form, so they compare as text.
            Value list = Value::array();
            // Both comparisons are strict, so a period that only touches the range, such as 09:00
            // to 10:00 against 10:00 to 11:00, is left out.
            for (const auto& period : scripted_busy->second)
                if (period["utcEnd"] > args["utcStart"] && period["utcStart"] < args["utcEnd"])
                    list.push_back(period);
            return {name, {{"list", list}}};
        }
        return {"error", {{"type", "unknownMethod"}}};
    }

    // Returns the first refusal the request runs into, or null. It is asked before the calls are
    // carried out, so one refused object stops the whole request with nothing applied. The pointer
    // leads into the refusal maps, so it is good only while mutex is held and the maps stay as
    // they are.
    const Refusal* refusal_for(const Value& body) const {
        for (const auto& m : body["methodCalls"]) {
            // Only ids written out in the call are looked at; those passed by back reference are
            // not resolved yet at this point.
            if (m[0] == "CalendarEvent/get" && m[1].contains("ids") && m[1]["ids"].is_array())
                for (const auto& id : m[1]["ids"])
                    if (const auto found = get_refusals.find(id.get<std::string>());
                        found != get_refusals.end())
                        return &found->second;
            // Matches Calendar/set as well as CalendarEvent/set, so a change to a calendar can be
            // refused by its id too.
            if (!m[0].get<std::string>().ends_with("/set"))
                continue;
            const Value& args = m[1];
            std::vector<std::string> keys;
            if (args.contains("update"))
                for (auto it = args["update"].begin(); it != args["update"].end(); ++it)
                    keys.push_back(it.key());
            if (args.contains("destroy"))
                for (const auto& id : args["destroy"])
                    keys.push_back(id.get<std::string>());
            if (args.contains("create"))
                for (const auto& object : args["create"])
                    keys.push_back(object.value("uid", ""));
            for (const auto& key : keys)
                if (const auto found = refusals.find(key); found != refusals.end())
                    return &found->second;
        }
        return nullptr;
    }

    // Decides the answer in a set order: every, then statuses, then scripted, then the refusals,
    // and only then the real calls. With statuses {503} the next request gets 503 and changes
    // nothing, and the one after it is handled normally. The lock is held until the answer is
    // written.
    void handle(Connection& c, const Request& r) {
        ++arrived;
        std::unique_lock lock(mutex);
        bodies.push_back(r.body);
        if (every) {
            c.respond(every->status, every->body);
            return;
        }
        if (!statuses.empty()) {
            const int status = statuses.front();
            statuses.erase(statuses.begin());
            c.respond(status, "busy");
            return;
        }
        if (!scripted.empty()) {
            // A scripted answer is sent without parsing the request, so the accounts stay as they
            // are.
            const Value responses = std::move(scripted.front());
            scripted.erase(scripted.begin());
            c.respond(200, Value{{"methodResponses", responses}, {"sessionState", "s"}}.dump());
            return;
        }
        const Value body = Value::parse(r.body);
        if (const Refusal* refusal = refusal_for(body)) {
            c.respond(refusal->status, refusal->body);
            return;
        }
        Value responses = Value::array();
        std::map<std::string, Value> answers;
        bool drop = false;
        for (const auto& m : body["methodCalls"]) {
            const std::string id = m[2];
            // Only the first call is replaced by the error; later calls of the same request are
            // still carried out.
            if (method_error) {
                responses.push_back({"error", {{"type", *method_error}}, id});
                method_error.reset();
                continue;
            }
            auto [name, args] = call(m[0], m[1], answers, drop);
            // Kept under the call's id so that a later call in this request can refer to it
            // through #ids.
            answers[id] = args;
            responses.push_back({name, args, id});
        }
        // Checked before drop, so with both flags set the client gets the unreadable page. This
        // flag is a member and has to be cleared here, whereas drop begins anew with each request.
        if (garble) {
            garble = false;
            c.respond(200, "<html><body>Wartung</body></html>");
            return;
        }
        if (drop) {
            // The answer breaks off: the change is applied, the client never learns it.
            c.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"methodResponses\"");
            c.close();
            return;
        }
        c.respond(200, Value{{"methodResponses", responses}, {"sessionState", "s"}}.dump());
    }

    // Shared by all accounts, so an assigned number is not used again in another account.
    std::uint64_t next_id_ = 0;
    bool garble = false; // the /set of the request being answered asked for an unreadable answer
    // Declared last, so it is destroyed first, while the members its handler uses still exist.
    TlsServer server_;
};

} // namespace ostrel_test
