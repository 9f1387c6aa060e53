// The message list's state: where rows come from, the flattened list of date-group headers and
// message rows, the height of every entry, the cache of fetched rows, the scroll anchor kept
// across reloads, and the selection (cursor, anchor, selected rows) with its keyboard and pointer
// operations. Row indices (positions in the source) and entry indices (positions in `entries`,
// headers included) are never mixed: selection and cache use rows, heights and the virtual list
// use entries, `entry_of_row` converts. An entity; tested without widgets.
#pragma once

#include <QColor>
#include <QRectF>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostrel_ui/drag/drag.hpp>
#include <set>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/focus_handle.hpp>
#include <ui_kit/widgets/scroll_handle.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_ui::message_list {

using RowIndex = std::uint64_t;

struct MessageCategory {
    std::string name;
    std::optional<QColor> colour;
    bool operator==(const MessageCategory&) const = default;
};

struct Importance {
    enum class Level { High, Low };
    Level level = Level::High;
    std::string label;
    bool operator==(const Importance&) const = default;
};

// UTF-8 byte offsets into the preview; end exclusive.
struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

struct MessageRow {
    std::string id;
    std::string sender;
    std::string subject;
    std::string preview;
    std::string date;
    std::vector<ByteRange> highlights;
    std::vector<MessageCategory> categories;
    std::optional<Importance> importance;
    std::optional<std::string> badge;
    bool fresh = false;
    bool unread = false;
    bool has_attachment = false;
    bool flagged = false;
    bool operator==(const MessageRow&) const = default;
};

class MessageRowSource {
public:
    virtual ~MessageRowSource() = default;
    virtual std::size_t len() const = 0;
    bool is_empty() const { return len() == 0; }
    virtual std::optional<std::string> row_id(RowIndex row) const = 0;
    virtual std::vector<std::optional<RowIndex>>
    find_rows(const std::vector<std::string>& ids) const = 0;
    // An attachment or at least one category.
    virtual bool is_tall(RowIndex row) const = 0;
    virtual MessageRow row(RowIndex row) const = 0;
};

// The source of plain rows; where two rows share an id, the later one is found.
class RowList final : public MessageRowSource {
public:
    RowList() = default;
    explicit RowList(std::vector<MessageRow> rows) : rows_(std::move(rows)) {}
    std::size_t len() const override { return rows_.size(); }
    std::optional<std::string> row_id(RowIndex row) const override;
    std::vector<std::optional<RowIndex>>
    find_rows(const std::vector<std::string>& ids) const override;
    bool is_tall(RowIndex row) const override;
    MessageRow row(RowIndex row) const override;

private:
    std::vector<MessageRow> rows_;
};

struct MessageListEntry {
    enum class Kind { Header, Message };
    Kind kind = Kind::Message;
    std::uint64_t index = 0; // the group index of a header, the row index of a message
    static MessageListEntry header(std::uint64_t group) { return {Kind::Header, group}; }
    static MessageListEntry message(RowIndex row) { return {Kind::Message, row}; }
    bool operator==(const MessageListEntry&) const = default;
};

struct MessageListTexts {
    std::string name;       // the list's accessible name
    std::string unread;     // words of a row's accessible label
    std::string attachment; // also beside the paperclip of the attachment chip
    std::string flagged;
    std::string empty; // shown instead of the list when there are no rows
    bool operator==(const MessageListTexts&) const = default;
};

// Emitted to the owner: the selection changed, or the user asked to open a row.
struct MessageListEvent {
    struct SelectionChanged {
        bool operator==(const SelectionChanged&) const = default;
    };
    struct Open {
        std::string id;
        bool operator==(const Open&) const = default;
    };
    std::variant<SelectionChanged, Open> value;
    bool operator==(const MessageListEvent&) const = default;
};

struct Flattened {
    std::vector<MessageListEntry> entries;
    std::vector<std::size_t> entry_of_row;
    bool operator==(const Flattened&) const = default;
};

// Groups of size 0 get no header; a header's index is its position among all groups.
Flattened flatten_groups(const std::vector<std::size_t>& sizes);

enum class Move { Up, Down, First, Last, PageUp, PageDown };

struct Click {
    bool from_mouse = true;
    bool shift = false;
    bool secondary = false; // Control
    int count = 1;
};

struct ScrollAnchor {
    std::string id;
    float offset = 0; // how far the viewport top lies below the row's top
    bool operator==(const ScrollAnchor&) const = default;
};

inline constexpr std::size_t kRowCacheLimit = 512;

class MessageListState {
public:
    using Context = ui_kit::UpdateContext<MessageListState>;

    MessageListState();

    MessageListState with_texts(MessageListTexts texts) &&;
    MessageListState with_drag_source(drag::DragSource source) &&;

    std::optional<RowIndex> anchor;
    std::optional<RowIndex> cursor;
    std::set<RowIndex> selected;
    std::vector<std::string> group_labels;
    std::vector<MessageListEntry> entries;
    std::vector<std::size_t> entry_of_row;
    std::optional<float> rem_size;
    ui_kit::widgets::FocusHandle focus;
    MessageListTexts texts;
    std::optional<drag::DragSource> drag_source;
    std::shared_ptr<MessageRowSource> source;
    std::unordered_map<RowIndex, MessageRow> row_cache;
    ui_kit::widgets::ItemSizes heights;
    ui_kit::widgets::ScrollHandle scroll;
    std::shared_ptr<QRectF> bounds;
    bool keyboard_focus = false;

    // Builds the heights for `rem` unless they were built for it: 28, 72 or 96 px (tall rows)
    // at a rem of 16, scaled by rem / 16.
    void set_rem_size(float rem);
    // The row at the viewport's top and how far into it; nothing at the very top.
    std::optional<ScrollAnchor> row_at_offset() const;
    void row_top(RowIndex row, float offset);
    // Fetches the rows of the entries in `range` that are not cached; empties a cache that
    // holds more than 512 rows first.
    void render_range(ui_kit::widgets::ItemRange range);

    // The owner's reload: keeps selection, anchor, cursor and scroll position by id.
    void replace_rows(std::shared_ptr<MessageRowSource> new_source, std::vector<std::string> labels,
                      const std::vector<std::size_t>& group_sizes, Context& ctx);

    void move(Move move, bool extend, Context& ctx);
    void select_all(Context& ctx);
    void open(Context& ctx);
    void click_row(RowIndex row, const Click& click, Context& ctx);
    void ensure_selected(RowIndex row, Context& ctx);
    void clear_selection(Context& ctx);
    void select_id(const std::string& id, Context& ctx);
    std::optional<std::string> cursor_row() const;
    std::vector<std::string> selected_rows() const;
    // Rows per page: floor(viewport height / 72 × rem / 16) − 1, at least 1.
    std::size_t page_rows() const;

    // Height of entry `entry` and the sum of the heights before it.
    double entry_height(std::size_t entry) const;
    double entry_top(std::size_t entry) const;

private:
    struct Snapshot {
        std::set<RowIndex> selected;
        std::optional<RowIndex> anchor;
        std::optional<RowIndex> cursor;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const { return {selected, anchor, cursor}; }
    void changed_since(const Snapshot& before, Context& ctx);
    void move_to(RowIndex target);
    void extend_to(RowIndex target);
    void reveal_cursor();
};

} // namespace ostrel_ui::message_list
