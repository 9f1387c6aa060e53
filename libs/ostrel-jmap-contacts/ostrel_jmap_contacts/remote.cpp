#include <algorithm>
#include <fmt/format.h>
#include <ostrel_core/collections.hpp>
#include <ostrel_jmap_contacts/remote.hpp>
#include <type_traits>

namespace ostrel_jmap_contacts::remote {
namespace {

namespace json = client::json;

const std::initializer_list<std::string_view> contacts_using = {"urn:ietf:params:jmap:core",
                                                                CONTACTS_CAPABILITY};
const std::initializer_list<std::string_view> principals_using = {"urn:ietf:params:jmap:core",
                                                                  PRINCIPALS_CAPABILITY};

// A map of the server's object in member order: null is none, anything else but an object fails.
json::Decoded<std::optional<OrderedObjects>> read_ordered(const json::Input& in) {
    if (in.kind() == json::Kind::Null)
        return std::optional<OrderedObjects>();
    if (in.kind() != json::Kind::Object)
        return std::unexpected(in.invalid_type("a map"));
    OrderedObjects map;
    map.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        map.emplace_back(std::string(in.key(i)), in.member(i).to_value());
    return std::optional<OrderedObjects>(std::move(map));
}

const Json* member(const Json& parent, std::string_view name) {
    if (!parent.is_object())
        return nullptr;
    const auto it = parent.find(name);
    return it == parent.end() ? nullptr : &*it;
}

std::string string_or(const Json& parent, std::string_view name, std::string fallback) {
    const Json* v = member(parent, name);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::move(fallback);
}

// One request holding one call; the answer's arguments decoded as `T`.
template <class T>
RemoteResult<T> call(const client::Client& c, std::initializer_list<std::string_view> using_,
                     std::string_view method, Json arguments) {
    client::Request request(using_);
    const auto id = request.add_call(method, std::move(arguments));
    auto response = c.execute(request);
    if (!response)
        return std::unexpected(RemoteError::from_client(response.error()));
    auto args = client::take_arguments(*response, id);
    if (!args)
        return std::unexpected(RemoteError::from_client(args.error()));
    if constexpr (std::is_same_v<T, Json>) {
        return std::move(*args);
    } else {
        auto decoded = T::from_json(std::move(*args));
        if (!decoded)
            return std::unexpected(RemoteError::from_client(
                client::ClientError(client::ClientError::Malformed{decoded.error().message})));
        return std::move(*decoded);
    }
}

Json account_args(std::string_view account) {
    return Json::object({{"accountId", std::string(account)}});
}

RemoteResult<GetResponse> get_cards(const client::Client& c, std::string_view account, Json ids) {
    auto args = account_args(account);
    args["ids"] = std::move(ids);
    return call<GetResponse>(c, contacts_using, "ContactCard/get", std::move(args));
}

// The cards of the ids, in gets of at most `chunk` ids; their lists joined in order.
RemoteResult<std::vector<Json>> get_cards_in_chunks(const client::Client& c,
                                                    std::string_view account,
                                                    const std::vector<std::string>& ids,
                                                    std::optional<std::uint64_t> chunk) {
    std::vector<Json> cards;
    const std::size_t size = chunk && *chunk > 0 ? static_cast<std::size_t>(*chunk)
                                                 : std::max<std::size_t>(ids.size(), 1);
    for (std::size_t at = 0; at < ids.size(); at += size) {
        Json part = Json::array();
        for (std::size_t i = at; i < std::min(ids.size(), at + size); ++i)
            part.push_back(ids[i]);
        auto got = get_cards(c, account, std::move(part));
        if (!got)
            return std::unexpected(std::move(got.error()));
        for (auto& card : got->list)
            cards.push_back(std::move(card));
    }
    return cards;
}

RemoteResult<SetResponse> set_call(const client::Client& c, std::string_view method, Json args) {
    return call<SetResponse>(c, contacts_using, method, std::move(args));
}

RemoteError::Failure status_failure(std::uint16_t status) {
    if (status >= 500 || status == 408 || status == 429)
        return RemoteError::Failure::Busy;
    // 401 has been answered with a fresh token already; one more means signed out.
    if (status >= 400 && status != 401)
        return RemoteError::Failure::Refused;
    return RemoteError::Failure::Unreachable;
}

RemoteError::Failure failure_of(const client::ClientError& error) {
    if (const auto* http = error.get<client::ClientError::Http>())
        return status_failure(http->status);
    if (const auto* request = error.get<client::ClientError::Request>())
        return status_failure(request->status);
    if (error.is<client::ClientError::Malformed>() ||
        error.is<client::ClientError::MissingResponse>())
        return RemoteError::Failure::Unreadable;
    return RemoteError::Failure::Unreachable;
}

RemoteResult<std::string> created_id(RemoteResult<SetResponse> set) {
    if (!set)
        return std::unexpected(std::move(set.error()));
    if (auto error = first_set_error(set->not_created))
        return std::unexpected(std::move(*error));
    if (set->created)
        for (const auto& [key, object] : *set->created)
            if (key == CREATION_ID) {
                const Json* id = member(object, "id");
                if (id != nullptr && id->is_string())
                    return id->get<std::string>();
                break;
            }
    return std::unexpected(RemoteError{RemoteError::Rejected{"created ohne Kennung"}});
}

RemoteResult<void> updated(RemoteResult<SetResponse> set) {
    if (!set)
        return std::unexpected(std::move(set.error()));
    if (auto error = first_set_error(set->not_updated))
        return std::unexpected(std::move(*error));
    return {};
}

RemoteResult<void> destroyed(RemoteResult<SetResponse> set) {
    if (!set)
        return std::unexpected(std::move(set.error()));
    if (auto error = first_set_error(set->not_destroyed)) {
        // The server no longer has the object: it is destroyed all the same.
        if (error->text().starts_with("notFound"))
            return {};
        return std::unexpected(std::move(*error));
    }
    return {};
}

} // namespace

} // namespace ostrel_jmap_contacts::remote

// ---- records ---------------------------------------------------------------------------------

namespace ostrel_jmap::client::json {
using ostrel_jmap_contacts::remote::ChangesResponse;
using ostrel_jmap_contacts::remote::GetResponse;
using ostrel_jmap_contacts::remote::SetResponse;

template <> struct Record<GetResponse> {
    static const RecordLayout<GetResponse>& layout() {
        static const RecordLayout<GetResponse> l{
            "GetResponse",
            {field("state", &GetResponse::state), field("list", &GetResponse::list)}};
        return l;
    }
};
template <> struct Record<SetResponse> {
    static const RecordLayout<SetResponse>& layout() {
        const auto ordered = [](const Input& in) {
            return ostrel_jmap_contacts::remote::read_ordered(in);
        };
        static const RecordLayout<SetResponse> l{
            "SetResponse",
            {field("created", &SetResponse::created, ordered),
             field("notCreated", &SetResponse::not_created, ordered),
             field("notUpdated", &SetResponse::not_updated, ordered),
             field("notDestroyed", &SetResponse::not_destroyed, ordered)}};
        return l;
    }
};
template <> struct Record<ChangesResponse> {
    static const RecordLayout<ChangesResponse>& layout() {
        static const RecordLayout<ChangesResponse> l{
            "ChangesResponse",
            {required("newState", &ChangesResponse::new_state),
             field("hasMoreChanges", &ChangesResponse::has_more_changes),
             field("created", &ChangesResponse::created),
             field("updated", &ChangesResponse::updated),
             field("destroyed", &ChangesResponse::destroyed)}};
        return l;
    }
};
} // namespace ostrel_jmap::client::json

namespace ostrel_jmap_contacts::remote {

json::Decoded<GetResponse> GetResponse::from_json(Json arguments) {
    return json::from_value<GetResponse>(arguments);
}

json::Decoded<SetResponse> SetResponse::from_json(Json arguments) {
    return json::from_value<SetResponse>(arguments);
}

json::Decoded<ChangesResponse> ChangesResponse::from_json(Json arguments) {
    return json::from_value<ChangesResponse>(arguments);
}

RemoteError RemoteError::from_client(const client::ClientError& error) {
    if (const auto* method = error.get<client::ClientError::Method>()) {
        if (method->error.kind.kind == client::MethodErrorKind::Kind::CannotCalculateChanges)
            return {StateTooOld{}};
        return {Rejected{fmt::format("{}: {}", client::to_string(method->error.kind),
                                     method->error.description.value_or(""))}};
    }
    return {Transport{client::to_string(error), failure_of(error)}};
}

RemoteError::Failure RemoteError::failure() const {
    const auto* t = std::get_if<Transport>(&value);
    return t != nullptr ? t->failure : Failure::Unreachable;
}

std::string RemoteError::text() const {
    if (const auto* t = std::get_if<Transport>(&value))
        return t->text;
    if (const auto* r = std::get_if<Rejected>(&value))
        return r->text;
    return "stateTooOld";
}

std::optional<RemoteError> first_set_error(const std::optional<OrderedObjects>& errors) {
    if (!errors || errors->empty())
        return std::nullopt;
    const Json& e = errors->front().second;
    return RemoteError{RemoteError::Rejected{
        fmt::format("{}: {}", string_or(e, "type", "unknown"), string_or(e, "description", ""))}};
}

// ---- session readings ------------------------------------------------------------------------

std::vector<ContactsAccount> contact_accounts(const client::Client& c) {
    const auto& session = c.session();
    const auto primary_it = session.primary_accounts.find(std::string(CONTACTS_CAPABILITY));
    const std::optional<std::string> primary = primary_it == session.primary_accounts.end()
                                                   ? std::nullopt
                                                   : std::optional(primary_it->second);
    std::vector<ContactsAccount> list;
    for (const auto& [id, account] : session.accounts) {
        if (!account.account_capabilities.contains(std::string(CONTACTS_CAPABILITY)))
            continue;
        ContactsAccount a;
        a.id = id;
        a.name = account.name;
        a.personal = primary ? *primary == id : account.is_personal;
        a.read_only = account.is_read_only;
        a.central = ostrel_core::collections::is_central_collection(a.personal, a.name);
        list.push_back(std::move(a));
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const ContactsAccount& a, const ContactsAccount& b) {
                         if (a.personal != b.personal)
                             return a.personal;
                         if (a.central != b.central)
                             return !a.central;
                         return a.name < b.name;
                     });
    return list;
}

std::optional<std::uint64_t> max_objects_in_get(const client::Session& session) {
    const auto it = session.capabilities.find("urn:ietf:params:jmap:core");
    if (it == session.capabilities.end())
        return std::nullopt;
    const Json* max = member(it->second, "maxObjectsInGet");
    if (max == nullptr || !max->is_number_unsigned() || max->get<std::uint64_t>() == 0)
        return std::nullopt;
    return max->get<std::uint64_t>();
}

std::vector<std::string> own_principal_ids(const client::Session& session) {
    std::vector<std::string> ids;
    for (const auto& [id, account] : session.accounts) {
        if (!account.is_personal)
            continue;
        std::string own = id;
        const auto it = account.account_capabilities.find(std::string(OWNER_CAPABILITY));
        if (it != account.account_capabilities.end())
            if (const Json* p = member(it->second, "principalId"); p && p->is_string())
                own = p->get<std::string>();
        ids.push_back(std::move(own));
    }
    return ids;
}

// ---- the calls -------------------------------------------------------------------------------

RemoteResult<std::vector<Json>> get_address_books(const client::Client& c,
                                                  std::string_view account) {
    auto args = account_args(account);
    args["ids"] = nullptr;
    auto got = call<GetResponse>(c, contacts_using, "AddressBook/get", std::move(args));
    if (!got)
        return std::unexpected(std::move(got.error()));
    return std::move(got->list);
}

RemoteResult<GetResponse> get_all_cards(const client::Client& c, std::string_view account) {
    const auto max = max_objects_in_get(c.session());
    if (!max)
        return get_cards(c, account, nullptr);
    // A get of every card could exceed what the server answers in one get: read the state
    // first, so that changes made while paging come with the next changes, then page the ids.
    auto head = get_cards(c, account, Json::array());
    if (!head)
        return std::unexpected(std::move(head.error()));
    std::vector<std::string> ids;
    while (true) {
        auto args = account_args(account);
        args["position"] = ids.size();
        args["limit"] = *max;
        auto page = call<Json>(c, contacts_using, "ContactCard/query", std::move(args));
        if (!page)
            return std::unexpected(std::move(page.error()));
        const Json* found = member(*page, "ids");
        if (found == nullptr || !found->is_array() || found->empty())
            break;
        const auto before = ids.size();
        for (const auto& id : *found)
            if (id.is_string())
                ids.push_back(id.get<std::string>());
        if (ids.size() == before)
            break;
        const Json* total = member(*page, "total");
        if (total != nullptr && total->is_number_unsigned() &&
            ids.size() >= total->get<std::uint64_t>())
            break;
    }
    auto cards = get_cards_in_chunks(c, account, ids, max);
    if (!cards)
        return std::unexpected(std::move(cards.error()));
    return GetResponse{std::move(head->state), std::move(*cards)};
}

RemoteResult<CardChanges> card_changes(const client::Client& c, std::string_view account,
                                       std::string_view since_state) {
    std::string state(since_state);
    std::vector<std::string> changed;
    std::vector<std::string> gone;
    const auto contains = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    for (int requests = 1;; ++requests) {
        auto args = account_args(account);
        args["sinceState"] = state;
        auto got = call<ChangesResponse>(c, contacts_using, "ContactCard/changes", std::move(args));
        if (!got)
            return std::unexpected(std::move(got.error()));
        for (auto* ids : {&got->created, &got->updated})
            for (auto& id : *ids)
                if (!contains(changed, id))
                    changed.push_back(std::move(id));
        for (auto& id : got->destroyed) {
            std::erase(changed, id);
            if (!contains(gone, id))
                gone.push_back(std::move(id));
        }
        state = std::move(got->new_state);
        if (!got->has_more_changes)
            break;
        if (requests == 20)
            return std::unexpected(RemoteError{RemoteError::StateTooOld{}});
    }
    std::vector<Json> cards;
    if (!changed.empty()) {
        auto got = get_cards_in_chunks(c, account, changed, max_objects_in_get(c.session()));
        if (!got)
            return std::unexpected(std::move(got.error()));
        cards = std::move(*got);
    }
    return CardChanges{std::move(state), std::move(cards), std::move(gone)};
}

RemoteResult<std::string> create_card(const client::Client& c, std::string_view account,
                                      const Json& card) {
    auto args = account_args(account);
    args["create"] = Json::object({{std::string(CREATION_ID), card}});
    return created_id(set_call(c, "ContactCard/set", std::move(args)));
}

RemoteResult<std::optional<std::string>>
query_cards(const client::Client& c, std::string_view account, std::string_view uid) {
    auto args = account_args(account);
    args["filter"] = Json::object({{"uid", std::string(uid)}});
    auto got = call<Json>(c, contacts_using, "ContactCard/query", std::move(args));
    if (!got)
        return std::unexpected(std::move(got.error()));
    const Json* ids = member(*got, "ids");
    if (ids == nullptr || !ids->is_array() || ids->empty() || !ids->front().is_string())
        return std::optional<std::string>();
    return std::optional<std::string>(ids->front().get<std::string>());
}

RemoteResult<std::optional<Json>> get_card(const client::Client& c, std::string_view account,
                                           std::string_view id) {
    auto got = get_cards(c, account, Json::array({std::string(id)}));
    if (!got)
        return std::unexpected(std::move(got.error()));
    for (auto& card : got->list) {
        const Json* card_id = member(card, "id");
        if (card_id != nullptr && card_id->is_string() && *card_id == id)
            return std::optional<Json>(std::move(card));
    }
    return std::optional<Json>();
}

RemoteResult<void> update_card(const client::Client& c, std::string_view account,
                               std::string_view id, const Json& patch) {
    auto args = account_args(account);
    args["update"] = Json::object({{std::string(id), patch}});
    return updated(set_call(c, "ContactCard/set", std::move(args)));
}

RemoteResult<void> destroy_card(const client::Client& c, std::string_view account,
                                std::string_view id) {
    auto args = account_args(account);
    args["destroy"] = Json::array({std::string(id)});
    return destroyed(set_call(c, "ContactCard/set", std::move(args)));
}

RemoteResult<std::string> create_address_book(const client::Client& c, std::string_view account,
                                              const Json& book) {
    auto args = account_args(account);
    args["create"] = Json::object({{std::string(CREATION_ID), book}});
    return created_id(set_call(c, "AddressBook/set", std::move(args)));
}

RemoteResult<void> update_address_book(const client::Client& c, std::string_view account,
                                       std::string_view id, const Json& patch) {
    auto args = account_args(account);
    args["update"] = Json::object({{std::string(id), patch}});
    return updated(set_call(c, "AddressBook/set", std::move(args)));
}

RemoteResult<void> destroy_address_book(const client::Client& c, std::string_view account,
                                        std::string_view id) {
    auto args = account_args(account);
    args["destroy"] = Json::array({std::string(id)});
    args["onDestroyRemoveContents"] = true;
    return destroyed(set_call(c, "AddressBook/set", std::move(args)));
}

RemoteResult<std::vector<Principal>> get_principals(const client::Client& c) {
    const auto& session = c.session();
    const auto own = own_principal_ids(session);
    std::vector<Principal> found;
    for (const auto& [id, account] : session.accounts) {
        if (!account.account_capabilities.contains(std::string(PRINCIPALS_CAPABILITY)))
            continue;
        auto args = account_args(id);
        args["ids"] = nullptr;
        auto got = call<GetResponse>(c, principals_using, "Principal/get", std::move(args));
        if (!got)
            return std::unexpected(std::move(got.error()));
        for (const auto& entry : got->list) {
            const Json* pid = member(entry, "id");
            if (pid == nullptr || !pid->is_string())
                continue;
            const auto& text = pid->get_ref<const std::string&>();
            if (std::find(own.begin(), own.end(), text) != own.end() ||
                std::any_of(found.begin(), found.end(),
                            [&](const Principal& p) { return p.id == text; }))
                continue;
            Principal p{text, string_or(entry, "name", ""), string_or(entry, "email", "")};
            if (ostrel_core::collections::is_personal_owner(p.name, p.email))
                found.push_back(std::move(p));
        }
    }
    return found;
}

} // namespace ostrel_jmap_contacts::remote
