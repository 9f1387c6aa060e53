#pragma once

// Test support: an in-process JMAP contacts server over HTTPS on 127.0.0.1 (the TLS test server
// of libs/test-support), since no server in Debian speaks the JMAP contacts methods. It holds
// accounts, address books, cards with a change log, and principals, answers the session,
// AddressBook/get and /set, ContactCard/get, /set, /changes and /query, and Principal/get, and
// can be told to fail: method errors, set errors, HTTP 5xx, whole requests refused for an object
// they would change or all of them, an answer lost after a set was applied, a refused connection,
// or a call held until the test releases it. Tests script it, change its data as another client
// would, and read the method calls it received.
//
// `ClientRemote` is the contacts remote over a real JMAP client of this server, as the app's
// adapter builds it.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostrel_jmap_contacts/remote.hpp>
#include <set>
#include <string>
#include <vector>

namespace ostrel_test {
class TlsServer;
}

namespace contacts_test_server {

using Json = nlohmann::ordered_json;

class FakeContactsServer {
public:
    struct Account {
        std::string name;
        bool personal = false;
        bool read_only = false;
        bool principals = false;     // has the principals capability
        std::string owner_principal; // principals:owner "principalId"; empty: none
    };

    // One personal account "A" ("ich@firma.de") with the default book "B1".
    FakeContactsServer();
    ~FakeContactsServer();
    FakeContactsServer(const FakeContactsServer&) = delete;
    FakeContactsServer& operator=(const FakeContactsServer&) = delete;

    std::string origin() const;
    std::string session_url() const;

    // ---- data (lock with `lock()` when the server may be in use) ----
    std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }
    std::map<std::string, Account> accounts;
    std::optional<std::string> primary_contacts = "A";
    std::optional<std::uint64_t> max_objects_in_get;
    std::uint64_t max_changes_per_answer = 0;       // 0: all in one answer
    std::map<std::string, std::vector<Json>> books; // per account
    std::vector<Json> principals;

    // Adds or replaces a card (the server gives an "id" when it has none); returns its id.
    std::string put_card(const std::string& account, Json card);
    void remove_card(const std::string& account, const std::string& id);
    std::optional<Json> card(const std::string& account, const std::string& id) const;
    std::vector<Json> cards(const std::string& account) const;
    // The state string the changes of an account have reached.
    std::string card_state(const std::string& account) const;
    // Forgets the change log, so that every older state can no longer be calculated from.
    void forget_changes(const std::string& account);

    // ---- faults ----
    std::map<std::string, std::string> method_errors; // method → error type, every time
    std::map<std::string, Json> create_errors;        // card uid or book name → SetError
    std::optional<Json> refuse_next_set; // the next object a /set would change gets this SetError
    int http_errors = 0;                 // that many API requests answered with 503
    // A request with a /set call that would change one of these objects (a card's id or uid, a
    // book's id or name) is answered whole with `status`, every time and before anything is
    // applied: with a JMAP problem document when `problem` names its type ("notRequest"), else
    // with an HTML page.
    struct RequestRefusal {
        int status = 403;
        std::string problem;
    };
    std::map<std::string, RequestRefusal> refuse_requests_for;
    // Every API request is answered so, as by a maintenance page or a proxy in front of the
    // server; the session still comes.
    std::optional<RequestRefusal> refuse_every_request;
    bool refuse = false;          // every request is dropped without an answer
    bool omit_created_id = false; // created objects are answered without their "id"
    // The next request with this method is applied and its answer breaks off half-way.
    std::optional<std::string> lose_answer_of;
    // The next call of this method waits until `release` (its request is recorded first).
    void hold(const std::string& method);
    void wait_held();
    void release();

    // ---- what was received ----
    // Every method call, as [name, arguments, id].
    std::vector<Json> calls() const;
    std::vector<std::string> methods() const;
    std::size_t count(const std::string& method) const;
    // Every API request whose body was JSON, refused ones included, as received.
    std::vector<Json> requests() const;
    void forget_calls();
    // HTTP requests received, refused ones included.
    std::size_t request_count() const;

private:
    struct Change {
        std::uint64_t number;
        std::string id;
        int kind; // 0 created, 1 updated, 2 destroyed
    };
    struct AccountCards {
        std::vector<Json> cards;
        std::vector<Change> log;
        std::uint64_t first_known = 0; // the oldest state number changes can be told from
    };

    std::string handle_api(const std::string& body, bool& drop);
    // The refusal of `request` by `refuse_requests_for`, if any.
    std::optional<RequestRefusal> refusal_of(const Json& request) const;
    Json session_json() const;
    Json call(const std::string& method, const Json& args, bool& drop);
    Json card_get(const Json& args);
    Json card_set(const Json& args);
    Json card_changes(const Json& args);
    Json card_query(const Json& args);
    Json book_get(const Json& args);
    Json book_set(const Json& args);
    Json principal_get(const Json& args);
    void log_change(const std::string& account, const std::string& id, int kind);
    // Moves `refuse_next_set` into `errors` under `key`; false when there is none.
    bool refused(Json& errors, const std::string& key);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::string, AccountCards> data_;
    std::uint64_t counter_ = 0;
    std::uint64_t next_id_ = 0;
    std::optional<std::string> hold_;
    bool held_ = false;
    bool released_ = false;
    std::vector<Json> calls_;
    std::vector<Json> requests_;
    std::unique_ptr<ostrel_test::TlsServer> server_;
};

// The contacts remote over one lazily created JMAP client of the fake server (or any session
// URL), with a bearer token that is never checked.
class ClientRemote final : public ostrel_jmap_contacts::remote::ContactsRemote {
public:
    explicit ClientRemote(std::string session_url);
    ~ClientRemote() override;

    using RemoteError = ostrel_jmap_contacts::remote::RemoteError;
    template <class T> using Result = ostrel_jmap_contacts::remote::RemoteResult<T>;

    Result<void> connect() override;
    std::vector<ostrel_jmap_contacts::remote::ContactsAccount> contact_accounts() override;
    Result<std::vector<Json>> get_address_books(std::string_view account) override;
    Result<ostrel_jmap_contacts::remote::GetResponse>
    get_all_cards(std::string_view account) override;
    Result<ostrel_jmap_contacts::remote::CardChanges> card_changes(std::string_view account,
                                                                   std::string_view since) override;
    Result<std::string> create_card(std::string_view account, const Json& card) override;
    Result<std::optional<std::string>> query_cards(std::string_view account,
                                                   std::string_view uid) override;
    Result<std::optional<Json>> get_card(std::string_view account, std::string_view id) override;
    Result<void> update_card(std::string_view account, std::string_view id,
                             const Json& patch) override;
    Result<void> destroy_card(std::string_view account, std::string_view id) override;
    Result<std::string> create_address_book(std::string_view account, const Json& book) override;
    Result<void> update_address_book(std::string_view account, std::string_view id,
                                     const Json& patch) override;
    Result<void> destroy_address_book(std::string_view account, std::string_view id) override;
    Result<std::vector<ostrel_jmap_contacts::remote::Principal>> get_principals() override;

    // The client once connected.
    const ostrel_jmap::client::Client* client() const;

private:
    Result<void> connect_locked();
    // Under the lock: connects when no client is held yet, then makes the call.
    template <class F> auto forward(F&& call) -> decltype(call());
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace contacts_test_server
