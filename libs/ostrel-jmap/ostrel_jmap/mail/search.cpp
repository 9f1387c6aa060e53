/*
 * Turns a search text into a JMAP filter and fetches the newest matching messages. search_filter
 * parses the text into terms, maps each through condition to a filter condition or to nothing, and
 * joins the results with AND. search_messages takes account and mailbox from the scope, then sends
 * the query and the get for its hits in one request. A term without a condition is dropped rather
 * than reported, so the result can be wider than the text asked for.
 */
#include "ostrel_jmap/mail/search.hpp"

#include "ostrel_jmap/mail/api.hpp"
#include "ostrel_jmap/mail/mailbox.hpp"
#include "ostrel_jmap/mail/mapping.hpp"
#include "ostrel_jmap/model/time.hpp"

#include <algorithm>
#include <ostrel_core/categories.hpp>
#include <ostrel_core/search.hpp>

namespace ostrel_jmap::mail::api {

namespace {

using client::json::Value;
namespace search = ostrel_core::search;
namespace term = ostrel_core::search::term;

// The list must not be empty; the callers that could end up with no condition return nullopt
// before they get here. A list of one is wrapped all the same.
Value either(std::vector<Value> conditions) {
    Value op = Value::object();
    op["operator"] = "OR";
    op["conditions"] = std::move(conditions);
    return op;
}

Value single(const char* key, Value value) {
    Value condition = Value::object();
    condition[key] = std::move(value);
    return condition;
}

// A quoted term keeps its quotation marks, which JMAP reads as a phrase to be matched as a whole.
// Recipients need two conditions, as the filter has separate ones for "to" and "cc". Every scope
// gives a condition, so the result is never empty.
std::optional<Value> text_condition(const term::Text& t) {
    const std::string v = t.quoted ? "\"" + t.text + "\"" : t.text;
    switch (t.scope) {
    case search::scope::Sender:
        return single("from", v);
    case search::scope::Recipients:
        return either({single("to", v), single("cc", v)});
    case search::scope::Subject:
        return single("subject", v);
    default:
        return single("text", v);
    }
}

// The keywords a category is stored under on the server: "$label:" with its slug, and the
// older "velk_kat_" form. Its display name is no keyword of any message.
std::optional<Value> category_condition(const term::Categories& c) {
    std::vector<std::string> keywords;
    const auto add = [&](std::string keyword) {
        if (!keyword.empty() &&
            std::find(keywords.begin(), keywords.end(), keyword) == keywords.end())
            keywords.push_back(std::move(keyword));
    };
    // A message may carry either form of the keyword, so both are asked for and one match is
    // enough. Two categories give at most four keywords, fewer when a label is missing, a keyword
    // is empty or two of them coincide.
    for (const auto& value : c.values) {
        if (auto label = ostrel_core::categories::label_keyword(value))
            add(std::move(*label));
        add(ostrel_core::categories::legacy_category_keyword(value));
    }
    auto conditions = keyword_conditions(keywords);
    if (conditions.empty())
        return std::nullopt;
    return either(std::move(conditions));
}

std::optional<Value> folder_condition(const term::Folders& f, std::string_view account_id) {
    std::vector<std::string_view> ids;
    ids.reserve(f.ids.size());
    for (const auto& id : f.ids)
        ids.push_back(id.view());
    // Folders that give no condition for this account drop the whole term, as an OR needs at least
    // one entry.
    auto conditions = mailbox_conditions(ids, account_id);
    if (conditions.empty())
        return std::nullopt;
    return either(std::move(conditions));
}

// In JMAP "after" includes its instant and "before" excludes it, so the range runs from r.from up
// to but not including r.until. An open end is left out of the condition.
std::optional<Value> date_condition(const term::TimeRange& r) {
    if (!r.from && !r.until)
        return std::nullopt;
    Value condition = Value::object();
    if (r.from)
        condition["after"] = model::format_timestamp(*r.from);
    if (r.until)
        condition["before"] = model::format_timestamp(*r.until);
    return condition;
}

std::optional<Value> condition(const search::Term& t, std::string_view account_id) {
    if (const auto* x = std::get_if<term::Text>(&t))
        return text_condition(*x);
    if (const auto* x = std::get_if<term::HasAttachment>(&t))
        return single("hasAttachment", x->value);
    // Unread is the absence of "$seen", so the two keyword conditions are swapped compared with
    // "$flagged" below.
    if (const auto* x = std::get_if<term::Unread>(&t))
        return x->value ? single("notKeyword", "$seen") : single("hasKeyword", "$seen");
    if (const auto* x = std::get_if<term::Flagged>(&t))
        return x->value ? single("hasKeyword", "$flagged") : single("notKeyword", "$flagged");
    if (const auto* x = std::get_if<term::Categories>(&t))
        return category_condition(*x);
    if (const auto* x = std::get_if<term::Folders>(&t))
        return folder_condition(*x, account_id);
    if (const auto* x = std::get_if<term::TimeRange>(&t))
        return date_condition(*x);
    return std::nullopt; // names and dates that were not resolved
}

} // namespace

std::optional<Value> search_filter(std::string_view text, std::string_view account_id,
                                   std::optional<std::string_view> mailbox_id) {
    const auto query = search::parse_query(text).narrow(search::now_local({}));
    std::vector<Value> conditions;
    for (const auto& t : query.terms)
        if (auto c = condition(t, account_id))
            conditions.push_back(std::move(*c));
    // Checked before the mailbox is added; otherwise a text without any usable term would match
    // everything in that mailbox.
    if (conditions.empty())
        return std::nullopt;
    if (mailbox_id)
        conditions.push_back(single("inMailbox", std::string(*mailbox_id)));
    // A lone condition is sent without an operator around it. One term gives {"text": "x"} for an
    // account, while the same term in a folder gives an AND of two conditions.
    if (conditions.size() == 1)
        return std::move(conditions.front());
    Value all = Value::object();
    all["operator"] = "AND";
    all["conditions"] = std::move(conditions);
    return all;
}

MailResult<std::vector<model::Message>> search_messages(const MailClient& mail,
                                                        const sync::SearchScope& scope,
                                                        std::string_view text,
                                                        std::uint64_t limit) {
    // Both are views into the id held by scope, so they are valid for as long as the caller's
    // scope is.
    std::string_view account_id;
    std::optional<std::string_view> mailbox_id;
    if (const auto* folder = std::get_if<ostrel_core::store::search_scope::Folder>(&scope)) {
        const auto parts = mapping::split_scoped_id(folder->folder.view());
        if (!parts)
            return std::unexpected(MailError::of(MailError::Kind::NotFound));
        account_id = parts->first;
        mailbox_id = parts->second;
    } else {
        account_id = std::get<ostrel_core::store::search_scope::Account>(scope).account.view();
    }
    auto filter = search_filter(text, account_id, mailbox_id);
    // Text that gives no condition is a successful search with no hits, not an error.
    if (!filter)
        return std::vector<model::Message>();

    auto request = new_request(kMailCapabilities);
    Value query = Value::object();
    query["accountId"] = std::string(account_id);
    query["filter"] = std::move(*filter);
    Value sort = Value::object();
    sort["property"] = "receivedAt";
    // The sort has to happen on the server, because the limit cuts the list after sorting: with a
    // limit of 50 these are the 50 newest hits, not any 50.
    sort["isAscending"] = false;
    query["sort"] = Value::array({sort});
    query["limit"] = limit;
    const auto query_call = request.add_call("Email/query", std::move(query));
    const auto get_call =
        add_get_by_reference(request, "Email", account_id, query_call, "Email/query", "/ids",
                             client::EMAIL_LIST_PROPERTIES);
    auto response = execute(mail, request);
    if (!response)
        return std::unexpected(response.error());
    // Looked at before the get, which depends on the query's ids and would otherwise report only
    // its unresolved reference.
    if (auto ids = client::decode_query(*response, query_call); !ids)
        return std::unexpected(classify_error(std::move(ids.error())));
    auto summaries = client::decode_email_summaries(*response, get_call);
    if (!summaries)
        return std::unexpected(classify_error(std::move(summaries.error())));
    return map_emails(account_id, summaries->list);
}

} // namespace ostrel_jmap::mail::api
