#pragma once

// The message list's reload as free functions the mail module calls: from the module's fields
// it builds the new rows array, the row source and the groups, or tells that the list keeps
// what it shows (a search whose results have not arrived). Also the list filter, the list
// events' targets and the trace switch. Main thread, like the mail source.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostrel_core/search.hpp>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/mail_rows.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <ostrel_mail_ui/use_cases.hpp>
#include <ostrel_ui/message_list/state.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_mail_ui::list {

using ostrel_core::store::Folder;
using ListFilter = usecases::ListFilter;

using usecases::filter_keeps;

// Which search a stored result belongs to.
struct SearchKey {
    std::string text;            // untrimmed, as typed
    std::uint8_t scope_kind = 0; // 0 the folder, 1 the folder's account
    ostrel_core::store::Id scope_id;
    bool by_date = false; // order: false relevance, true date
    bool operator==(const SearchKey&) const = default;
};

// What the merge of index hits and server results remembers between reloads of one search.
struct MergeMemory {
    std::vector<MessageId> order; // every hit placed, in order of first appearance
    IdSet server_only;            // ids that first appeared as server results
    IdSet seen;                   // every id placed when a merge ended
    bool merged = false;
    bool operator==(const MergeMemory&) const = default;
};

// The applied result of a search; written by the search, read (and its merge memory updated)
// by the reload.
struct SearchState {
    std::optional<SearchKey> key;
    std::vector<MessageId> hits; // the index's hit ids, in its order
    HitDetails details;
    MergeMemory merge;
};

// The merged hits of one reload.
struct MergedHits {
    std::vector<ostrel_core::store::SharedMessage> best;
    std::vector<ostrel_core::store::SharedMessage> more; // relevance order only
    IdSet fresh;
};

// Combines the index hits and the server results (both already checked for scope and query)
// with the search's memory: a hit keeps its place once shown, a result first seen from the
// server stays in `more`, hits new since the previous merge are fresh.
MergedHits merge_results(MergeMemory& memory,
                         std::span<const ostrel_core::store::SharedMessage> index_hits,
                         std::span<const ostrel_core::store::SharedMessage> server_results,
                         bool by_date);

// The module's fields the reload reads; `current_folder` and `search` are updated in place.
struct ListInputs {
    const source::MailBackend& source;
    const DisplaySettings& display;
    std::optional<Folder>& current_folder;
    std::string_view search_text;
    bool search_all_folders = false;
    ListFilter filter = ListFilter::All;
    bool search_index = false; // a full-text index is present: typed text is an index search
    bool search_by_date = false;
    SearchState& search;
    // The search's resolved query; when present, index hits and server results must still
    // satisfy its filters.
    const ostrel_core::search::SearchQuery* query = nullptr;
    const IdSet& answered; // answered ids of the compose sessions
};

// What the list shows after a reload.
struct ListContent {
    SharedList rows;                      // new array, shared records
    std::shared_ptr<MailRows> row_source; // holds `rows`
    std::vector<std::string> labels;      // one per group
    std::vector<std::size_t> counts;      // rows per group; 0: no header
};

struct Reload {
    std::chrono::steady_clock::time_point started; // for `trace_reload` once the list is shown
    CivilDate today{};
    std::optional<ListContent> content; // none: the list keeps what it shows, no notify
};

// The reload's steps up to the row source and groups. Search mode needs an index and a
// non-blank text; blank text ("   ") is folder mode.
Reload reload_rows(ListInputs& in);

// Hands the content to the list state, which keeps selection, cursor, anchor and scroll by
// message id.
void show_content(const ListContent& content, ostrel_ui::message_list::MessageListState& state,
                  ostrel_ui::message_list::MessageListState::Context& ctx);

// `OSTREL_LIST_TRACE` is present (any value); read once per process.
bool list_trace_enabled();
// Writes the timing line of a reload of `count` rows started at `start` when tracing is on; the
// module calls it after showing and notifying.
void trace_reload(std::size_t count, std::chrono::steady_clock::time_point start);

// Selection changed: the message to show, the cursor row's id; none empties the pane.
std::optional<MessageId> selected_message(const ostrel_ui::message_list::MessageListState& state);
// Row activated: the message to open.
MessageId activated_message(std::string_view key);

} // namespace ostrel_mail_ui::list
