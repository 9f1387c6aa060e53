// Test support: a small in-process JMAP mail server behind the scripted transport, holding
// emails, submissions, identities, mailboxes, uploaded blobs (some of them messages), a quota and
// an out-of-office reply, so that sends, draft saves, receipts and the sync passes can be run and
// retried against state that persists between requests. Changes made through its own calls (or
// the helpers below) are logged, so that Email/changes and Mailbox/changes can report them.
#pragma once

#include "fakes.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap/sync/worker.hpp>
#include <set>
#include <string>
#include <vector>

namespace ostrel_test {

class FakeMailServer {
public:
    using Value = ostrel_jmap::client::json::Value;

    static constexpr const char* kApi = "https://jmap.example/api/";
    static constexpr const char* kUpload = "https://jmap.example/upload/";
    static constexpr const char* kDownload = "https://jmap.example/download/";

    FakeMailServer() {
        transport->set_handler([this](const http::HttpRequest& r) { return handle(r); });
        mailboxes = {Value{{"id", "MI"}, {"role", "inbox"}},
                     Value{{"id", "MD"}, {"role", "drafts"}},
                     Value{{"id", "MS"}, {"role", "sent"}}};
        identities = {Value{{"id", "I1"}, {"name", " Me "}, {"email", "ME@example.com"}}};
    }

    // A session of the personal account "A" of "me@example.com".
    ostrel_jmap::client::Session session() const {
        ostrel_jmap::client::Session s;
        s.username = "me@example.com";
        s.api_url = kApi;
        s.upload_url = std::string(kUpload) + "{accountId}/";
        s.download_url = std::string(kDownload) + "{accountId}/{blobId}/{name}?type={type}";
        ostrel_jmap::client::SessionAccount a;
        a.name = "me@example.com";
        a.is_personal = true;
        a.account_capabilities["urn:ietf:params:jmap:mail"] = account_mail_capability;
        a.account_capabilities["urn:ietf:params:jmap:submission"] = Value::object();
        s.accounts["A"] = a;
        s.primary_accounts["urn:ietf:params:jmap:mail"] = "A";
        s.capabilities["urn:ietf:params:jmap:core"] = core_capability;
        s.capabilities["urn:ietf:params:jmap:mail"] = Value::object();
        if (quota) {
            s.capabilities["urn:ietf:params:jmap:quota"] = Value::object();
            s.accounts["A"].account_capabilities["urn:ietf:params:jmap:quota"] = Value::object();
        }
        if (vacation) {
            s.capabilities["urn:ietf:params:jmap:vacationresponse"] = Value::object();
            s.accounts["A"].account_capabilities["urn:ietf:params:jmap:vacationresponse"] =
                Value::object();
        }
        return s;
    }
    ostrel_jmap::client::Client client() const {
        return ostrel_jmap::client::Client(session(), transport,
                                           std::make_shared<CountingTokens>());
    }

    // ---- state ----
    std::map<std::string, Value> emails; // id -> object with "id", "mailboxIds", "keywords", …
    std::vector<std::string> arrival;    // email ids, oldest first
    std::map<std::string, Value> submissions;
    std::vector<Value> identities;
    std::vector<Value> mailboxes;
    std::map<std::string, std::string> blobs;
    std::map<std::string, Value> messages_in_blobs; // blob id -> its Email
    std::vector<Value> mdns;                        // the MDN objects MDN/send accepted
    int uploads = 0;
    Value core_capability = Value::object();
    Value account_mail_capability = Value::object();
    std::optional<Value> quota;    // the one Quota object; none: no quota capability
    std::optional<Value> vacation; // the VacationResponse; none: no capability for it

    // ---- behaviour ----
    std::string undo_status = "final";
    std::optional<Value> refuse_submission; // SetError for every submission creation
    std::optional<Value> submission_error;  // method error answering EmailSubmission/set
    int interrupt_at_submission = 0; // that many sends stop before the submission, answer lost
    // The next request holding this method is carried out, then its answer is lost.
    std::optional<std::string> lose_answer_of;
    std::set<std::string> failing_methods;            // answered with "serverFail"
    std::map<std::string, std::string> method_errors; // method -> error type it is answered with
    int time_out_uploads = 0;                         // that many uploads time out
    std::optional<std::size_t> max_changes;           // fewer changes per answer than asked

    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();

    // Every method call sent so far, as [name, arguments, id].
    std::vector<Value> calls() const {
        std::vector<Value> out;
        for (const auto& r : transport->sent())
            if (r.url == kApi) {
                const Value body = Value::parse(r.body);
                for (const auto& c : body["methodCalls"])
                    out.push_back(c);
            }
        return out;
    }
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (const auto& c : calls())
            out.push_back(c[0].get<std::string>());
        return out;
    }
    std::size_t count(std::string_view method) const {
        std::size_t n = 0;
        for (const auto& m : methods())
            n += m == method;
        return n;
    }
    std::vector<std::string> uploaded_bodies() const {
        std::vector<std::string> out;
        for (const auto& r : transport->sent())
            if (r.url.starts_with(kUpload))
                out.push_back(r.body);
        return out;
    }
    // The emails lying in a mailbox.
    std::vector<Value> in_mailbox(const std::string& mailbox) const {
        std::vector<Value> out;
        for (const auto& id : arrival)
            if (const auto& e = emails.at(id); e["mailboxIds"].contains(mailbox))
                out.push_back(e);
        return out;
    }

    // Adds a received or stored email; returns its id.
    std::string add_email(Value object) {
        const std::string id = "E" + std::to_string(++next_id_);
        object["id"] = id;
        if (!object.contains("keywords"))
            object["keywords"] = Value::object();
        emails[id] = std::move(object);
        arrival.push_back(id);
        email_log_.push_back({id, Change::Created});
        return id;
    }
    // Changes an email's members as a patch does ("keywords/$seen": true …).
    void update_email(const std::string& id, const Value& patch) {
        apply_patch(emails.at(id), patch);
        email_log_.push_back({id, Change::Updated});
    }
    bool remove_email(const std::string& id) { return destroy_email(id); }
    void add_mailbox(Value mailbox) {
        mailbox_log_.push_back({mailbox["id"].get<std::string>(), Change::Created});
        mailboxes.push_back(std::move(mailbox));
    }
    void remove_mailbox(const std::string& id) {
        std::erase_if(mailboxes, [&](const Value& m) { return m["id"] == id; });
        mailbox_log_.push_back({id, Change::Destroyed});
    }
    // The state a Mailbox/get answers with now.
    std::string mailbox_state() const { return "m" + std::to_string(mailbox_log_.size()); }

private:
    using Result = ScriptedTransport::Result;

    std::string email_state() const { return "e" + std::to_string(email_log_.size()); }

    Result handle(const http::HttpRequest& r) {
        if (r.url.starts_with(kUpload)) {
            if (time_out_uploads > 0) {
                --time_out_uploads;
                return std::unexpected(http::TransportErrorKind::timeout());
            }
            ++uploads;
            const std::string id = "B" + std::to_string(++next_blob_);
            blobs[id] = r.body;
            return http::HttpAnswer{
                Value{{"blobId", id}, {"size", r.body.size()}, {"type", "x"}}.dump(), {}, 200};
        }
        if (r.url.starts_with(kDownload)) {
            // ".../download/{account}/{blob}/{name}?type=…"
            const std::string rest = r.url.substr(std::string_view(kDownload).size());
            const std::size_t a = rest.find('/');
            const std::size_t b = rest.find('/', a + 1);
            const auto blob = blobs.find(rest.substr(a + 1, b - a - 1));
            if (a == std::string::npos || b == std::string::npos || blob == blobs.end())
                return http::HttpAnswer{"", {}, 404};
            return http::HttpAnswer{blob->second, {}, 200};
        }
        if (r.url != kApi)
            return http::HttpAnswer{"", {}, 404};
        const Value request = Value::parse(r.body);
        Value responses = Value::array();
        created_.clear();
        bool lose = false;
        for (const auto& call : request["methodCalls"]) {
            const std::string name = call[0];
            if (lose_answer_of == name) {
                lose = true;
                lose_answer_of.reset();
            }
            const std::string id = call[2];
            if (name == "EmailSubmission/set" && interrupt_at_submission > 0) {
                --interrupt_at_submission;
                return std::unexpected(http::TransportErrorKind::timeout());
            }
            if (const auto e = method_errors.find(name); e != method_errors.end()) {
                responses.push_back(Value::array({"error", Value{{"type", e->second}}, id}));
                continue;
            }
            if (failing_methods.contains(name) ||
                (name == "EmailSubmission/set" && submission_error)) {
                const Value error = failing_methods.contains(name) ? Value{{"type", "serverFail"}}
                                                                   : *submission_error;
                responses.push_back(Value::array({"error", error, id}));
                continue;
            }
            run(name, resolve(call[1], responses), id, responses);
        }
        if (lose)
            return std::unexpected(http::TransportErrorKind::timeout());
        return http::HttpAnswer{
            Value{{"methodResponses", responses}, {"sessionState", "s"}}.dump(), {}, 200};
    }

    // Arguments with "#name" result references replaced by the referenced member ("/ids",
    // "/created", …).
    static Value resolve(Value arguments, const Value& responses) {
        Value out = Value::object();
        for (auto& [k, v] : arguments.items()) {
            if (k.starts_with("#") && v.is_object() && v.contains("resultOf")) {
                const std::string member = v.value("path", std::string("/ids")).substr(1);
                for (const auto& r : responses)
                    if (r[2] == v["resultOf"])
                        out[k.substr(1)] = r[1].value(member, Value::array());
                continue;
            }
            out[k] = v;
        }
        return out;
    }

    std::string created_id(const std::string& reference) const {
        if (!reference.starts_with("#"))
            return reference;
        const auto it = created_.find(reference.substr(1));
        return it == created_.end() ? std::string() : it->second;
    }

    static void apply_patch(Value& object, const Value& patch) {
        for (const auto& [path, v] : patch.items()) {
            const auto slash = path.find('/');
            if (slash == std::string::npos) {
                object[path] = v;
                continue;
            }
            auto& map = object[path.substr(0, slash)];
            if (v.is_null())
                map.erase(path.substr(slash + 1));
            else
                map[path.substr(slash + 1)] = v;
        }
    }

    // A member of the arguments, or an empty value of the given kind (a copy, so that loops over
    // it do not outlive it).
    static Value arg(const Value& a, const char* key, Value otherwise) {
        return a.contains(key) && !a[key].is_null() ? a[key] : otherwise;
    }

    void run(const std::string& name, const Value& a, const std::string& call, Value& responses) {
        const auto answer = [&](const std::string& n, Value args) {
            responses.push_back(Value::array({n, std::move(args), call}));
        };
        if (name == "Identity/get") {
            answer(name, Value{{"state", "i"}, {"list", identities}});
        } else if (name == "Mailbox/get") {
            Value list = Value::array();
            for (const auto& m : mailboxes)
                if (!a.contains("ids") || a["ids"].is_null() ||
                    std::find(a["ids"].begin(), a["ids"].end(), m["id"]) != a["ids"].end())
                    list.push_back(m);
            answer(name,
                   Value{{"state", "m" + std::to_string(mailbox_log_.size())}, {"list", list}});
        } else if (name == "Email/changes" || name == "Mailbox/changes") {
            changes(name, a, answer);
        } else if (name == "Quota/get") {
            answer(name, Value{{"state", "q"},
                               {"list", Value::array({*quota})},
                               {"notFound", Value::array()}});
        } else if (name == "VacationResponse/get") {
            answer(name, Value{{"state", "v"},
                               {"list", Value::array({*vacation})},
                               {"notFound", Value::array()}});
        } else if (name == "VacationResponse/set") {
            Value updated = Value::object();
            const Value update = arg(a, "update", Value::object());
            for (const auto& [id, patch] : update.items()) {
                apply_patch(*vacation, patch);
                updated[id] = nullptr;
            }
            answer(name, Value{{"updated", updated}});
        } else if (name == "Email/query") {
            const Value filter = arg(a, "filter", Value::object());
            // Newest arrival first, from "position", at most "limit".
            std::vector<std::string> matching;
            for (auto it = arrival.rbegin(); it != arrival.rend(); ++it)
                if (matches(emails[*it], filter))
                    matching.push_back(*it);
            const std::size_t position = arg(a, "position", Value(0)).get<std::size_t>();
            const std::size_t limit = arg(a, "limit", Value(1000)).get<std::size_t>();
            Value ids = Value::array();
            for (std::size_t i = position; i < matching.size() && ids.size() < limit; ++i)
                ids.push_back(matching[i]);
            answer(name, Value{{"ids", ids},
                               {"total", matching.size()},
                               {"queryState", "q"},
                               {"position", position}});
        } else if (name == "Email/get") {
            Value list = Value::array(), missing = Value::array();
            for (const auto& id : a["ids"]) {
                const auto it = emails.find(id);
                if (it == emails.end()) {
                    missing.push_back(id);
                    continue;
                }
                Value e{{"id", id}};
                for (const auto& p : a["properties"])
                    e[p.get<std::string>()] = it->second.value(p.get<std::string>(), Value());
                // Body values beyond the asked-for length are cut and marked so.
                if (a.contains("maxBodyValueBytes") && e["bodyValues"].is_object()) {
                    const std::size_t max = a["maxBodyValueBytes"].get<std::size_t>();
                    for (auto& [part, v] : e["bodyValues"].items())
                        if (v["value"].get<std::string>().size() > max) {
                            v["value"] = v["value"].get<std::string>().substr(0, max);
                            v["isTruncated"] = true;
                        }
                }
                list.push_back(e);
            }
            answer(name, Value{{"state", email_state()}, {"list", list}, {"notFound", missing}});
        } else if (name == "Email/parse") {
            // Blobs it holds that are no message are not parsable.
            Value parsed = Value::object(), not_parsable = Value::array(), missing = Value::array();
            for (const auto& id : a["blobIds"]) {
                const std::string blob = id;
                if (const auto m = messages_in_blobs.find(blob); m != messages_in_blobs.end()) {
                    Value e = Value::object();
                    for (const auto& p : a["properties"])
                        e[p.get<std::string>()] = m->second.value(p.get<std::string>(), Value());
                    parsed[blob] = e;
                } else if (blobs.contains(blob)) {
                    not_parsable.push_back(blob);
                } else {
                    missing.push_back(blob);
                }
            }
            answer(name,
                   Value{{"parsed", parsed}, {"notParsable", not_parsable}, {"notFound", missing}});
        } else if (name == "EmailSubmission/query") {
            Value ids = Value::array();
            for (const auto& [id, s] : submissions)
                for (const auto& e : a["filter"]["emailIds"])
                    if (s["emailId"] == e)
                        ids.push_back(id);
            answer(name, Value{{"ids", ids}});
        } else if (name == "Email/set" || name == "Email/import") {
            Value created = Value::object(), destroyed = Value::array(), updated = Value::object();
            Value not_destroyed = Value::object();
            const auto& creations = name == "Email/set" ? a.value("create", Value::object())
                                                        : a.value("emails", Value::object());
            for (const auto& [cid, object] : creations.items()) {
                Value stored = object;
                if (name == "Email/import") {
                    stored["messageId"] = Value::array({"imported"});
                    stored.erase("blobId");
                }
                const auto id = add_email(stored);
                created_[cid] = id;
                created[cid] = Value{{"id", id}};
            }
            const Value patches = arg(a, "update", Value::object());
            for (const auto& [id, patch] : patches.items()) {
                if (emails.contains(id)) {
                    update_email(id, patch);
                    updated[id] = nullptr;
                }
            }
            for (const auto& id : a.value("destroy", Value::array())) {
                if (destroy_email(id))
                    destroyed.push_back(id);
                else
                    not_destroyed[id.get<std::string>()] = Value{{"type", "notFound"}};
            }
            answer(name, Value{{"created", created},
                               {"updated", updated},
                               {"destroyed", destroyed},
                               {"notDestroyed", not_destroyed}});
        } else if (name == "EmailSubmission/set") {
            Value created = Value::object(), not_created = Value::object(),
                  destroyed = Value::array();
            std::map<std::string, std::string> new_submissions;
            const Value creations = arg(a, "create", Value::object());
            for (const auto& [cid, object] : creations.items()) {
                const std::string email = created_id(object["emailId"]);
                if (refuse_submission || email.empty() || !emails.contains(email)) {
                    not_created[cid] = refuse_submission.value_or(Value{{"type", "notFound"}});
                    continue;
                }
                const std::string id = "S" + std::to_string(++next_submission_);
                Value s = object;
                s["id"] = id;
                s["emailId"] = email;
                s["undoStatus"] = undo_status;
                submissions[id] = s;
                new_submissions[cid] = id;
                created[cid] = Value{{"id", id}, {"undoStatus", undo_status}};
            }
            const Value patches = arg(a, "update", Value::object());
            for (const auto& [id, patch] : patches.items())
                if (submissions.contains(id))
                    apply_patch(submissions[id], patch);
            for (const auto& id : a.value("destroy", Value::array()))
                if (submissions.erase(id))
                    destroyed.push_back(id);
            answer(
                name,
                Value{{"created", created}, {"notCreated", not_created}, {"destroyed", destroyed}});
            // The implicit Email/set of the success actions, under the same call id.
            Value updated = Value::object(), gone = Value::array();
            const Value updates = arg(a, "onSuccessUpdateEmail", Value::object());
            for (const auto& [ref, patch] : updates.items())
                if (const auto s = new_submissions.find(ref.substr(1));
                    s != new_submissions.end()) {
                    const std::string email = submissions[s->second]["emailId"];
                    apply_patch(emails[email], patch);
                    updated[email] = nullptr;
                }
            for (const auto& ref : a.value("onSuccessDestroyEmail", Value::array()))
                if (const auto s = new_submissions.find(ref.get<std::string>().substr(1));
                    s != new_submissions.end()) {
                    const std::string email = submissions[s->second]["emailId"];
                    if (destroy_email(email))
                        gone.push_back(email);
                }
            if (!updated.empty() || !gone.empty())
                answer("Email/set", Value{{"updated", updated}, {"destroyed", gone}});
        } else if (name == "MDN/send") {
            Value sent = Value::object(), not_sent = Value::object();
            std::map<std::string, std::string> answered; // creation id -> Email id
            bool known_identity = false;
            for (const auto& i : identities)
                known_identity = known_identity || i["id"] == a["identityId"];
            const Value requests = arg(a, "send", Value::object());
            for (const auto& [cid, mdn] : requests.items()) {
                const std::string email = mdn.value("forEmailId", std::string());
                if (!known_identity || !emails.contains(email)) {
                    not_sent[cid] = Value{{"type", known_identity ? "notFound" : "forbiddenFrom"}};
                    continue;
                }
                mdns.push_back(mdn);
                answered[cid] = email;
                sent[cid] = Value::object();
            }
            answer(name, Value{{"sent", sent}, {"notSent", not_sent}});
            Value updated = Value::object();
            const Value updates = arg(a, "onSuccessUpdateEmail", Value::object());
            for (const auto& [ref, patch] : updates.items())
                if (const auto e = answered.find(ref.substr(1)); e != answered.end()) {
                    apply_patch(emails[e->second], patch);
                    updated[e->second] = nullptr;
                }
            if (!updated.empty())
                answer("Email/set", Value{{"updated", updated}});
        } else {
            answer("error", Value{{"type", "unknownMethod"}});
        }
    }

    static std::string lower(std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    static bool contains_text(const Value& member, const Value& text) {
        return member.is_string() &&
               lower(member.get<std::string>()).find(lower(text.get<std::string>())) !=
                   std::string::npos;
    }
    // An Email/query filter: operators, "inMailbox", and "text"/"subject" as a case-blind
    // substring of the subject; other conditions are not checked.
    static bool matches(const Value& email, const Value& filter) {
        if (filter.contains("operator")) {
            const std::string op = filter["operator"];
            std::size_t hits = 0;
            for (const auto& c : filter["conditions"])
                hits += matches(email, c);
            const std::size_t n = filter["conditions"].size();
            return op == "AND" ? hits == n : op == "OR" ? hits > 0 : hits == 0;
        }
        if (filter.contains("inMailbox") &&
            !email["mailboxIds"].contains(filter["inMailbox"].get<std::string>()))
            return false;
        for (const char* key : {"text", "subject"})
            if (filter.contains(key) &&
                !contains_text(email.value("subject", Value()), filter[key]))
                return false;
        return true;
    }

    bool destroy_email(const std::string& id) {
        if (!emails.erase(id))
            return false;
        std::erase(arrival, id);
        email_log_.push_back({id, Change::Destroyed});
        return true;
    }

    enum class Change { Created, Updated, Destroyed };
    struct Logged {
        std::string id;
        Change change;
    };

    // Foo/changes from the log: the state is the prefix "e" or "m" and the number of changes
    // logged; an unknown state cannot be calculated.
    template <class Answer> void changes(const std::string& name, const Value& a, Answer& answer) {
        const bool email = name == "Email/changes";
        const std::vector<Logged>& log = email ? email_log_ : mailbox_log_;
        const std::string prefix = email ? "e" : "m";
        const std::string since = arg(a, "sinceState", Value("")).get<std::string>();
        std::size_t from = 0;
        if (!since.starts_with(prefix) || since.size() == 1 ||
            since.find_first_not_of("0123456789", 1) != std::string::npos ||
            (from = std::stoul(since.substr(1))) > log.size()) {
            answer("error", Value{{"type", "cannotCalculateChanges"}});
            return;
        }
        std::size_t max = arg(a, "maxChanges", Value(1000)).get<std::size_t>();
        if (max_changes)
            max = std::min(max, *max_changes);
        const std::size_t to = std::min(log.size(), from + max);
        std::vector<std::string> created, updated, destroyed;
        for (std::size_t i = from; i < to; ++i) {
            const Logged& l = log[i];
            const bool made_here = std::find(created.begin(), created.end(), l.id) != created.end();
            if (l.change == Change::Created) {
                created.push_back(l.id);
            } else if (l.change == Change::Updated) {
                if (!made_here && std::find(updated.begin(), updated.end(), l.id) == updated.end())
                    updated.push_back(l.id);
            } else {
                std::erase(created, l.id);
                std::erase(updated, l.id);
                if (!made_here)
                    destroyed.push_back(l.id);
            }
        }
        answer(name, Value{{"accountId", "A"},
                           {"oldState", since},
                           {"newState", prefix + std::to_string(to)},
                           {"hasMoreChanges", to < log.size()},
                           {"created", created},
                           {"updated", updated},
                           {"destroyed", destroyed}});
    }

    std::vector<Logged> email_log_;
    std::vector<Logged> mailbox_log_;

    std::map<std::string, std::string> created_; // creation id -> id, within one request
    int next_id_ = 0;
    int next_blob_ = 0;
    int next_submission_ = 0;
};

// A received email from ann@example.org as its summary members, lying in `mailbox`.
inline FakeMailServer::Value email_summary(const std::string& subject, const std::string& received,
                                           const std::string& mailbox = "MI") {
    using Value = FakeMailServer::Value;
    return Value{{"mailboxIds", {{mailbox, true}}},
                 {"receivedAt", received},
                 {"subject", subject},
                 {"from", {{{"email", "ann@example.org"}}}},
                 {"to", Value::array()},
                 {"cc", Value::array()},
                 {"preview", ""},
                 {"hasAttachment", false},
                 {"size", 100}};
}

// What a worker's connect callback gives for the server's account "A", reached through `client`.
inline ostrel_jmap::sync::Connection connection_to_a(ostrel_jmap::client::Client client) {
    return ostrel_jmap::sync::Connection{
        std::make_shared<ostrel_jmap::mail::api::MailClient>(std::move(client)),
        {ostrel_jmap::sync::Account{"me@example.com", "me@example.com",
                                    ostrel_core::SharedString("A")}}};
}

} // namespace ostrel_test
