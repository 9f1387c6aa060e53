#pragma once

// The message list's row source of one reload: the shared rows array, the display settings and
// what marks a row (draft folders, answered ids, search hits, fresh hits). Immutable once built
// and shared by the module, the list state and whatever paints rows; rows are built on demand,
// one per call of `row`, and nothing of them is kept.

#include <cstddef>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_core/store/source.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/display_settings.hpp>
#include <ostrel_ui/message_list/state.hpp>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ostrel_mail_ui::list {

using ostrel_core::store::FolderId;
using ostrel_core::store::Message;
using ostrel_core::store::MessageId;
using ostrel_core::store::SharedList;
using ostrel_ui::message_list::ByteRange;
using ostrel_ui::message_list::MessageRow;
using ostrel_ui::message_list::RowIndex;

using IdSet = std::unordered_set<MessageId>;

// What a search found in one message: the snippet shown as its preview and the highlighted
// byte ranges in it.
struct HitDetail {
    std::string snippet;
    std::vector<ByteRange> highlights;
    bool operator==(const HitDetail&) const = default;
};
using HitDetails = std::unordered_map<MessageId, HitDetail>;

// Everything a row source reads; the reload fills it.
struct RowData {
    DisplaySettings settings;
    std::vector<FolderId> draft_folders; // every account's drafts folders
    SharedList rows;                     // the module's array itself; null counts as empty
    IdSet answered;                      // messages a compose session replies to or forwards
    HitDetails hits;                     // search mode only
    IdSet fresh;                         // search mode only: hits new since the last merge
    CivilDate today{};
};

// The preview a row shows: the stored one, or, when that is markup (a server that previews an
// HTML-only message from its source), the text between its tags with the common entities
// decoded and what style, script, head and comments hold left out, in at most 140 characters.
// One pass over the preview.
std::string row_preview(std::string_view preview);

class MailRows final : public ostrel_ui::message_list::MessageRowSource {
public:
    explicit MailRows(RowData data);

    // Indices at or beyond `len` give an empty key, no tall row and an empty row.
    std::size_t len() const override;
    // The message id of row `i`.
    std::string key(RowIndex i) const;
    // Per key, in order: the first row with that message id; empty keys are never found. More
    // than 8 keys are looked up in one pass over the rows.
    std::vector<std::optional<RowIndex>> positions_of(std::span<const std::string> keys) const;
    // An attachment or at least one category.
    bool is_tall(RowIndex i) const override;
    MessageRow row(RowIndex i) const override;

    // The list widget's names for `key` and `positions_of`.
    std::optional<std::string> row_id(RowIndex i) const override;
    std::vector<std::optional<RowIndex>>
    find_rows(const std::vector<std::string>& ids) const override;

    const RowData& data() const { return data_; }

private:
    RowData data_;
};

// The row of one message as the list shows it.
MessageRow message_row(const RowData& data, const Message& message);

} // namespace ostrel_mail_ui::list
