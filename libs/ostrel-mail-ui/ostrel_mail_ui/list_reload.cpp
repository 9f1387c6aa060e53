/*
 * Turns the module's current folder, search text and settings into the rows, groups and row data
 * that the message list shows. A reload takes one of two paths: folder rows, or the stored hits of
 * an index search, rechecked, merged with server results and filtered. Both end in one shared row
 * array, which the groups are counted from and the row source holds. The search path also updates
 * the merge memory inside the search state, so a reload has effects beyond its return value. The
 * caller shows the returned content and may then trace the time.
 */
#include "ostrel_mail_ui/list_reload.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <unordered_map>
#include <utility>

namespace ostrel_mail_ui::list {
namespace {

namespace store = ostrel_core::store;
using store::SharedMessage;

std::vector<SharedMessage> filtered(std::vector<SharedMessage> list, ListFilter filter) {
    if (filter == ListFilter::All)
        return list;
    std::erase_if(list, [&](const SharedMessage& m) { return !filter_keeps(filter, *m); });
    return list;
}

// Reads the rows through the pointer, so `content.rows` must be set first. Labels and counts grow
// in step: entry i of both describes the same group.
void add_date_groups(ListContent& content, const DisplaySettings& display, CivilDate today) {
    for (Section& s : date_groups(display, today, *content.rows)) {
        content.labels.push_back(std::move(s.label));
        content.counts.push_back(s.count);
    }
}

std::vector<FolderId> draft_folders(const source::MailBackend& source) {
    std::vector<FolderId> out;
    for (const store::Account& account : source.accounts())
        for (const store::Folder& folder : source.folders(account.id))
            if (folder.role == store::FolderRole::Drafts)
                out.push_back(folder.id);
    return out;
}

} // namespace

// Example in relevance order: a first merge with index hit A and server result B remembers the
// order A, B. If the index then finds C, B and A, the order becomes A, B, C: `best` is A, C,
// `more` is still B, and only C is fresh.
MergedHits merge_results(MergeMemory& memory, std::span<const SharedMessage> index_hits,
                         std::span<const SharedMessage> server_results, bool by_date) {
    // An id found by both counts as an index hit.
    std::unordered_map<MessageId, SharedMessage> current;
    std::vector<std::pair<SharedMessage, bool>> taken; // message, from the server
    current.reserve(index_hits.size() + server_results.size());
    for (const SharedMessage& m : index_hits)
        if (current.emplace(m->id, m).second)
            taken.emplace_back(m, false);
    for (const SharedMessage& m : server_results)
        if (current.emplace(m->id, m).second)
            taken.emplace_back(m, true);

    // Only the order forgets an id that is no longer found. `seen` and `server_only` keep it, so
    // if it returns it goes to the end, is not fresh and keeps its server mark.
    std::erase_if(memory.order, [&](const MessageId& id) { return !current.contains(id); });
    IdSet placed(memory.order.begin(), memory.order.end());
    for (const auto& [m, from_server] : taken) {
        // A placed id is skipped before its origin is looked at, so a server result that the index
        // finds later does not jump groups.
        if (!placed.insert(m->id).second)
            continue;
        memory.order.push_back(m->id);
        if (from_server)
            memory.server_only.insert(m->id);
    }

    MergedHits out;
    // The first merge reports nothing as fresh, since every hit would be new then. This must run
    // before `seen` takes in the current order.
    if (memory.merged)
        for (const MessageId& id : memory.order)
            if (!memory.seen.contains(id))
                out.fresh.insert(id);
    memory.seen.insert(memory.order.begin(), memory.order.end());
    memory.merged = true;

    for (const MessageId& id : memory.order) {
        // The lookup cannot fail: ids without a current message were erased above, and the added
        // ones came from `current`.
        const SharedMessage& m = current.at(id);
        if (!by_date && memory.server_only.contains(id))
            out.more.push_back(m);
        else
            out.best.push_back(m);
    }
    // The remembered order gives way to the date order here; `more` is empty in this case, so
    // `best` holds every hit.
    if (by_date)
        std::ranges::sort(out.best, [](const SharedMessage& a, const SharedMessage& b) {
            return store::compare_messages(*a, *b) < 0;
        });
    return out;
}

Reload reload_rows(ListInputs& in) {
    Reload out;
    out.started = std::chrono::steady_clock::now();
    // Taken once and used for both the date groups and the row data, so a reload that runs across
    // midnight stays consistent.
    out.today = today(in.display);
    // Picks up changes to the folder record; when the source no longer returns the folder, the old
    // record stays in use.
    if (in.current_folder)
        if (auto fresh = in.source.folder(in.current_folder->id))
            in.current_folder = std::move(*fresh);

    const bool search_mode = in.search_index && !ostrel_core::text::trim(in.search_text).empty();
    ListContent content;
    RowData data;
    if (search_mode) {
        if (!in.current_folder)
            return out;
        const Folder& folder = *in.current_folder;
        // The text goes in untrimmed, so "foo" and "foo " are different searches: after typing the
        // space the list stays as it is until a result with that exact key is stored.
        SearchKey key{std::string(in.search_text), std::uint8_t(in.search_all_folders ? 1 : 0),
                      in.search_all_folders ? folder.account : folder.id, in.search_by_date};
        // A result of another search: keep the list until this search's hits arrive.
        if (!in.search.key || *in.search.key != key)
            return out;

        IdSet scope_folders;
        if (in.search_all_folders)
            for (const store::Folder& f : in.source.folders(folder.account))
                scope_folders.insert(f.id);
        // Stored hits can be older than the messages, so each one is tested against its present
        // folder and the query's filters. Without a query only the scope decides.
        auto still_hit = [&](const SharedMessage& m) {
            bool in_scope =
                in.search_all_folders ? scope_folders.contains(m->folder) : m->folder == folder.id;
            return in_scope && (!in.query || in.query->matches_filters(*m));
        };
        auto index_hits = in.source.messages_by_id(in.search.hits);
        std::erase_if(index_hits, [&](const SharedMessage& m) { return !still_hit(m); });
        const store::SearchScope scope =
            in.search_all_folders ? store::SearchScope(store::search_scope::Account{key.scope_id})
                                  : store::SearchScope(store::search_scope::Folder{key.scope_id});
        auto server = in.source.server_results_shared(scope, in.search_text);
        std::erase_if(server, [&](const SharedMessage& m) { return !still_hit(m); });

        // The list filter is applied after the merge, so the memory also records hits the filter
        // hides; changing the filter later does not make them fresh.
        MergedHits merged = merge_results(in.search.merge, index_hits, server, key.by_date);
        auto best = filtered(std::move(merged.best), in.filter);
        auto more = filtered(std::move(merged.more), in.filter);
        // Taken before `more` is appended, because it marks the border between the groups: 5 best
        // and 2 more give 7 rows with counts 5 and 2.
        const std::size_t best_count = best.size();
        best.insert(best.end(), more.begin(), more.end());
        content.rows = std::make_shared<const std::vector<SharedMessage>>(std::move(best));
        if (key.by_date) {
            add_date_groups(content, in.display, out.today);
        } else {
            content.labels = {ostrel_i18n::tr("mail-list-search-best"),
                              ostrel_i18n::tr("mail-list-search-more")};
            content.counts = {best_count, more.size()};
        }
        data.hits = in.search.details;
        data.fresh = std::move(merged.fresh);
    } else {
        // Without a folder the array is empty but not null, since the grouping below dereferences
        // it.
        content.rows = in.current_folder ? usecases::folder_rows(in.source, *in.current_folder,
                                                                 {std::string(in.search_text),
                                                                  in.search_all_folders, in.filter})
                                         : std::make_shared<const std::vector<SharedMessage>>();
        add_date_groups(content, in.display, out.today);
    }
    data.settings = in.display;
    data.draft_folders = draft_folders(in.source);
    data.rows = content.rows;
    data.answered = in.answered;
    data.today = out.today;
    content.row_source = std::make_shared<MailRows>(std::move(data));
    out.content = std::move(content);
    return out;
}

void show_content(const ListContent& content, ostrel_ui::message_list::MessageListState& state,
                  ostrel_ui::message_list::MessageListState::Context& ctx) {
    state.replace_rows(content.row_source, content.labels, content.counts, ctx);
}

bool list_trace_enabled() {
    // The static is initialised on the first call; later changes to the environment have no
    // effect.
    static const bool on = std::getenv("OSTREL_LIST_TRACE") != nullptr;
    return on;
}

void trace_reload(std::size_t count, std::chrono::steady_clock::time_point start) {
    if (!list_trace_enabled())
        return;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    fmt::print(stderr, "Liste neu gelesen: {} Nachrichten in {:.2f} ms\n", count, ms);
}

std::optional<MessageId> selected_message(const ostrel_ui::message_list::MessageListState& state) {
    auto key = state.cursor_row();
    if (!key)
        return std::nullopt;
    return MessageId(std::move(*key));
}

MessageId activated_message(std::string_view key) {
    return MessageId(std::string(key));
}

} // namespace ostrel_mail_ui::list
