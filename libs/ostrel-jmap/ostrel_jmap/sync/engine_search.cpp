// Server search: the request the user interface sets, the hits the server returns for it, and
// the merged answer from local matches and server hits.

#include <algorithm>
#include <ostrel_core/search.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap/sync/engine.hpp>

namespace ostrel_jmap::sync {

namespace {

// Holds one server search request at a time and merges its hits with local matches. set_search
// stores the request and marks it due, take_due_search hands it out once per mark, and
// apply_search_results keeps the returned ids as long as that request still stands. Requests are
// compared by scope and trimmed text throughout, so a late answer to an earlier request is
// dropped.
bool same_request(const SearchRequest& request, const SearchScope& scope, std::string_view text) {
    return request.scope == scope && request.text == text;
}

} // namespace

// A message whose folder is not in the folder list is outside an account scope, but a folder scope
// compares ids alone and needs no entry.
bool Engine::in_scope(const model::Message& message, const SearchScope& scope) const {
    if (const auto* folder = std::get_if<ostrel_core::store::search_scope::Folder>(&scope)) {
        return message.folder == folder->folder;
    }
    const auto& account = std::get<ostrel_core::store::search_scope::Account>(scope);
    const model::FolderEntry* f = find_folder(message.folder);
    return f && f->folder.account == account.account;
}

bool Engine::set_search(const SearchScope& scope, std::string_view text) {
    const std::string_view trimmed = ostrel_core::text::trim(text);
    // Counted after trimming, so "  ab " has two characters and ends the search; the due mark goes
    // too, or it would outlive its request.
    if (ostrel_core::text::char_count(trimmed) < 3) {
        s_.search.reset();
        s_.search_hits.clear();
        s_.search_due = false;
        return false;
    }
    // " abc " after "abc" is the same request, so its hits stay and no new search becomes due.
    if (s_.search && same_request(*s_.search, scope, trimmed)) {
        return false;
    }
    s_.search = SearchRequest{scope, std::string(trimmed)};
    s_.search_hits.clear();
    s_.search_due = true;
    return true;
}

std::vector<SharedMessage> Engine::search_hits(const SearchScope& scope,
                                               std::string_view text) const {
    std::vector<SharedMessage> out;
    if (!s_.search || !same_request(*s_.search, scope, ostrel_core::text::trim(text))) {
        return out;
    }
    for (const Id& id : s_.search_hits) {
        // Hits are kept as ids and looked up on each call, so one whose message has gone or has
        // left the scope drops out here.
        if (SharedMessage m = shared_message(id); m && in_scope(*m, scope)) {
            out.push_back(std::move(m));
        }
    }
    return out;
}

std::vector<model::Message> Engine::search_hit_messages(const SearchScope& scope,
                                                        std::string_view text) const {
    std::vector<model::Message> out;
    for (const SharedMessage& m : search_hits(scope, text)) {
        out.push_back(*m);
    }
    return out;
}

std::vector<SharedMessage> Engine::search(const SearchScope& scope, std::string_view text) const {
    std::vector<model::Folder> folders;
    folders.reserve(s_.folders.size());
    for (const model::FolderEntry& e : s_.folders) {
        folders.push_back(e.folder);
    }
    const ostrel_core::search::SearchQuery query =
        ostrel_core::search::parse_query(text).narrow(ostrel_core::search::now_local(folders));
    std::vector<SharedMessage> out;
    HashSet<Id> listed;
    for (const auto& [id, message] : s_.messages.map()) {
        if (!in_scope(*message, scope)) {
            continue;
        }
        ostrel_core::search::MatchTarget target{*message, {}, {}};
        if (const model::MessageBody* body = s_.bodies.find(id)) {
            target.body_text = body->text;
            target.attachments = body->attachments;
        }
        if (query.matches(target)) {
            out.push_back(message);
            listed.insert(id);
        }
    }
    // A server hit counts even where the local query did not match, for example when the body is
    // not held here; `listed` keeps a message found both ways from appearing twice.
    for (SharedMessage& hit : search_hits(scope, text)) {
        if (!listed.contains(hit->id)) {
            listed.insert(hit->id);
            out.push_back(std::move(hit));
        }
    }
    std::sort(out.begin(), out.end(), ostrel_core::store::CanonicalOrder{});
    return out;
}

bool Engine::apply_search_results(const SearchRequest& request,
                                  std::vector<model::Message> records) {
    if (!s_.search || !(*s_.search == request)) {
        return false;
    }
    std::vector<Id> hits;
    hits.reserve(records.size());
    for (model::Message& record : records) {
        const Id id = local_id(record.id);
        // A message already held is kept as it is; the search record does not overwrite it.
        if (!s_.messages.contains(id)) {
            store_server_message(std::move(record));
        }
        hits.push_back(id);
    }
    s_.search_hits = std::move(hits);
    return true;
}

void Engine::search_again(const SearchRequest& request) {
    if (s_.search && *s_.search == request) {
        s_.search_due = true;
    }
}

std::optional<SearchRequest> Engine::take_due_search() {
    // The mark is cleared even when no request is set. The request itself stays, because the
    // answer is checked against it.
    const bool due = std::exchange(s_.search_due, false);
    if (!due || !s_.search) {
        return std::nullopt;
    }
    return s_.search;
}

} // namespace ostrel_jmap::sync
