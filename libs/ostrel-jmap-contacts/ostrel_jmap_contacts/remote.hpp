#pragma once

// The contacts sync's only way to the server: the JMAP calls on address books, contact cards and
// principals, the contacts accounts of the session, the records their answers are read into, and
// the interface through which the sync loop reaches them. Cards, books and patches travel as raw
// JSON objects; nothing here looks inside them except for a card's "id".
//
// Every call sends one request with one method call (the card changes and the principals may
// send several one after the other); a failure of a call of several requests discards what the
// earlier ones gave.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostrel_jmap/client/client.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_jmap_contacts::remote {

using Json = nlohmann::ordered_json;
namespace client = ostrel_jmap::client;

// One contacts account of the JMAP session.
struct ContactsAccount {
    std::string id; // the JMAP account id
    std::string name;
    bool personal = false;  // the user's own contacts account
    bool read_only = false; // the session marks the account read-only
    bool central = false;   // the organisation's central address book
    friend bool operator==(const ContactsAccount&, const ContactsAccount&) = default;
};

// Another user to whom address books can be shared.
struct Principal {
    std::string id;
    std::string name;
    std::string email;
    friend bool operator==(const Principal&, const Principal&) = default;
};

// ---- method responses ----------------------------------------------------------------------

// Entries in the order of the server's object.
using OrderedObjects = std::vector<std::pair<std::string, Json>>;

// Principal/get, AddressBook/get, ContactCard/get.
struct GetResponse {
    std::string state;
    std::vector<Json> list; // whole objects, in server order

    static client::json::Decoded<GetResponse> from_json(Json arguments);
    friend bool operator==(const GetResponse&, const GetResponse&) = default;
};

// AddressBook/set, ContactCard/set. A null or missing map is none; {} is an empty map.
struct SetResponse {
    std::optional<OrderedObjects> created;
    std::optional<OrderedObjects> not_created;
    std::optional<OrderedObjects> not_updated;
    std::optional<OrderedObjects> not_destroyed;

    static client::json::Decoded<SetResponse> from_json(Json arguments);
    friend bool operator==(const SetResponse&, const SetResponse&) = default;
};

// ContactCard/changes.
struct ChangesResponse {
    std::string new_state;
    bool has_more_changes = false;
    std::vector<std::string> created;
    std::vector<std::string> updated;
    std::vector<std::string> destroyed;

    static client::json::Decoded<ChangesResponse> from_json(Json arguments);
    friend bool operator==(const ChangesResponse&, const ChangesResponse&) = default;
};

// ---- errors and results --------------------------------------------------------------------

struct RemoteError {
    // What a failed request tells about sending it again.
    enum class Failure : std::uint8_t {
        Unreachable, // no answer, not signed in, sent elsewhere: the connection is at fault
        Busy,        // HTTP 5xx, 408, 429: the server may take it later
        Refused,     // any other 4xx or a refusal of the whole request: nothing was applied
        Unreadable,  // an answer that cannot be read: it may have been applied
    };
    // Every client failure that is not a method error, and a failed connect.
    struct Transport {
        std::string text;
        Failure failure = Failure::Unreachable;
        friend bool operator==(const Transport&, const Transport&) = default;
    };
    // A method error, a set error of the object, a create without a server id.
    struct Rejected {
        std::string text;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    // cannotCalculateChanges, or changes still incomplete after 20 requests.
    struct StateTooOld {
        friend bool operator==(const StateTooOld&, const StateTooOld&) = default;
    };
    std::variant<Transport, Rejected, StateTooOld> value;

    static RemoteError from_client(const client::ClientError& error);
    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    // Unreachable for the kinds other than Transport, which say nothing about the request.
    Failure failure() const;
    // The text of Transport and Rejected; "stateTooOld" for StateTooOld.
    std::string text() const;
    friend bool operator==(const RemoteError&, const RemoteError&) = default;
};

template <class T> using RemoteResult = std::expected<T, RemoteError>;

struct CardChanges {
    std::string new_state;
    std::vector<Json> cards;            // the created and updated cards, fetched
    std::vector<std::string> destroyed; // without repeats
    friend bool operator==(const CardChanges&, const CardChanges&) = default;
};

// ---- the calls -----------------------------------------------------------------------------

inline constexpr std::string_view CONTACTS_CAPABILITY = "urn:ietf:params:jmap:contacts";
inline constexpr std::string_view PRINCIPALS_CAPABILITY = "urn:ietf:params:jmap:principals";
inline constexpr std::string_view OWNER_CAPABILITY = "urn:ietf:params:jmap:principals:owner";
// The creation id of every create.
inline constexpr std::string_view CREATION_ID = "neu";

// The session's contacts accounts: personal first, then non-central before central, then by name.
std::vector<ContactsAccount> contact_accounts(const client::Client& client);

// The session's "maxObjectsInGet"; none when the session gives none.
std::optional<std::uint64_t> max_objects_in_get(const client::Session& session);

// Errors of every call: Transport, Rejected, StateTooOld.
RemoteResult<std::vector<Json>> get_address_books(const client::Client& client,
                                                  std::string_view account);
// All cards. With a "maxObjectsInGet" the state is read by a get of no ids, then the ids are
// paged with ContactCard/query and fetched in chunks of at most that many.
RemoteResult<GetResponse> get_all_cards(const client::Client& client, std::string_view account);
// Up to 20 ContactCard/changes requests, then the changed cards (in chunks, as above).
RemoteResult<CardChanges> card_changes(const client::Client& client, std::string_view account,
                                       std::string_view since_state);
// The server id of the new card.
RemoteResult<std::string> create_card(const client::Client& client, std::string_view account,
                                      const Json& card);
// The first card id whose "uid" is `uid`.
RemoteResult<std::optional<std::string>>
query_cards(const client::Client& client, std::string_view account, std::string_view uid);
RemoteResult<std::optional<Json>> get_card(const client::Client& client, std::string_view account,
                                           std::string_view id);
RemoteResult<void> update_card(const client::Client& client, std::string_view account,
                               std::string_view id, const Json& patch);
// A card the server no longer has counts as destroyed.
RemoteResult<void> destroy_card(const client::Client& client, std::string_view account,
                                std::string_view id);
RemoteResult<std::string> create_address_book(const client::Client& client,
                                              std::string_view account, const Json& book);
RemoteResult<void> update_address_book(const client::Client& client, std::string_view account,
                                       std::string_view id, const Json& patch);
// With its cards ("onDestroyRemoveContents").
RemoteResult<void> destroy_address_book(const client::Client& client, std::string_view account,
                                        std::string_view id);
// Other persons of every account with the principals capability, without the user's own.
RemoteResult<std::vector<Principal>> get_principals(const client::Client& client);

// The "type: description" rejection of the first entry of a set-error map, if any.
std::optional<RemoteError> first_set_error(const std::optional<OrderedObjects>& errors);

// The principal ids that are the user's own.
std::vector<std::string> own_principal_ids(const client::Session& session);

// What the sync loop talks to; the app implements it over one lazily created client. Calls on
// one object never overlap.
class ContactsRemote {
public:
    virtual ~ContactsRemote() = default;
    virtual RemoteResult<void> connect() = 0;
    // Never fails; empty while no client is held.
    virtual std::vector<ContactsAccount> contact_accounts() = 0;
    virtual RemoteResult<std::vector<Json>> get_address_books(std::string_view account) = 0;
    virtual RemoteResult<GetResponse> get_all_cards(std::string_view account) = 0;
    virtual RemoteResult<CardChanges> card_changes(std::string_view account,
                                                   std::string_view since_state) = 0;
    virtual RemoteResult<std::string> create_card(std::string_view account, const Json& card) = 0;
    virtual RemoteResult<std::optional<std::string>> query_cards(std::string_view account,
                                                                 std::string_view uid) = 0;
    virtual RemoteResult<std::optional<Json>> get_card(std::string_view account,
                                                       std::string_view id) = 0;
    virtual RemoteResult<void> update_card(std::string_view account, std::string_view id,
                                           const Json& patch) = 0;
    virtual RemoteResult<void> destroy_card(std::string_view account, std::string_view id) = 0;
    virtual RemoteResult<std::string> create_address_book(std::string_view account,
                                                          const Json& book) = 0;
    virtual RemoteResult<void> update_address_book(std::string_view account, std::string_view id,
                                                   const Json& patch) = 0;
    virtual RemoteResult<void> destroy_address_book(std::string_view account,
                                                    std::string_view id) = 0;
    virtual RemoteResult<std::vector<Principal>> get_principals() = 0;
};

} // namespace ostrel_jmap_contacts::remote
