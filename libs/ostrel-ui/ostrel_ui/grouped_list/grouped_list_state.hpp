// The state behind a grouped list (contacts by group, tasks by list): groups of items flattened
// into header and item rows, groups that fold away, one selected item, the navigation behind the
// list's keys, and the row heights the view measures. The owner fills it with `set_groups`, reads
// the selection by item id and subscribes to `GroupedListEvent`. A plain entity on the main
// thread; it needs no widget, the handles it holds only carry focus and scroll requests to the
// widget that shows it. Item indices count over all items of all groups in order, collapsed or not.
#pragma once

#include <QRectF>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_core/store.hpp>
#include <set>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/focus_handle.hpp>
#include <ui_kit/widgets/scroll_handle.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <utility>
#include <variant>
#include <vector>

class QPainter;
class QWidget;

namespace ostrel_ui::grouped_list {

using ostrel_core::SharedString;

struct GroupHeader {
    SharedString key; // names the group in the collapsed set
    SharedString title;
    bool operator==(const GroupHeader&) const = default;
};

struct GroupedItem {
    SharedString id;    // the owner's
    SharedString label; // the row's accessible name
    bool operator==(const GroupedItem&) const = default;
};

struct Row {
    enum class Kind : std::uint8_t { Header, Item };
    Kind kind = Kind::Header;
    std::size_t index = 0; // group index for a header, item index for an item

    static Row header(std::size_t group) { return {Kind::Header, group}; }
    static Row item(std::size_t item) { return {Kind::Item, item}; }
    bool operator==(const Row&) const = default;
};

struct GroupedListTexts {
    SharedString name;     // the list's accessible name
    SharedString empty;    // shown when there are no items
    SharedString expand;   // the toggle of a collapsed group
    SharedString collapse; // the toggle of an expanded group
    bool operator==(const GroupedListTexts&) const = default;
};

struct GroupedListEvent {
    struct SelectionChanged {
        bool operator==(const SelectionChanged&) const = default;
    };
    struct Open {
        SharedString id;
        bool operator==(const Open&) const = default;
    };
    std::variant<SelectionChanged, Open> value;
    bool operator==(const GroupedListEvent&) const = default;
};

// What an item renderer is told about the row it paints into.
struct ItemPaint {
    QRectF rect; // the row, in the painter's coordinates
    bool selected = false;
    float height = 0;                // logical px
    const QWidget* widget = nullptr; // the painted list: direction, font, palette
};
// Paints an item row's content; the painter is clipped to the row and its background, selection
// bar and focus ring are already drawn.
using ItemRenderer = std::function<void(QPainter&, const GroupedItem&, const ItemPaint&)>;

// The label on one line, elided, in the theme's text colour.
void paint_label(QPainter& painter, const GroupedItem& item, const ItemPaint& paint);

enum class Edge { First, Last };

// The list's actions, bound in the key context "GroupedList".
struct MoveUp {
    static constexpr std::string_view name = "grouped_list::MoveUp";
};
struct MoveDown {
    static constexpr std::string_view name = "grouped_list::MoveDown";
};
struct MoveFirst {
    static constexpr std::string_view name = "grouped_list::MoveFirst";
};
struct MoveLast {
    static constexpr std::string_view name = "grouped_list::MoveLast";
};
struct PageUp {
    static constexpr std::string_view name = "grouped_list::PageUp";
};
struct PageDown {
    static constexpr std::string_view name = "grouped_list::PageDown";
};
struct Open {
    static constexpr std::string_view name = "grouped_list::Open";
};
// On a group header: opens a folded group; on an open one, steps onto its first item.
struct Expand {
    static constexpr std::string_view name = "grouped_list::Expand";
};
// On a group header: folds the group; on an item, steps onto its group's header.
struct Collapse {
    static constexpr std::string_view name = "grouped_list::Collapse";
};
// On a group header: folds or opens it; elsewhere the key goes on to the owner.
struct Toggle {
    static constexpr std::string_view name = "grouped_list::Toggle";
};

inline constexpr std::string_view key_context = "GroupedList";

// Registers the actions and their keys, once per application.
void bind_keys(ui_kit::App& app);

// Heights for a rem of 16 px: a header with a toggle, and one without (groups that cannot fold).
inline constexpr float header_height = 32;
inline constexpr float plain_header_height = 28;

class GroupedListState {
public:
    using Context = ui_kit::UpdateContext<GroupedListState>;
    using Input = std::vector<std::pair<GroupHeader, std::vector<GroupedItem>>>;

    // Empty, nothing selected, a focus handle reached with Tab, a scroll handle of its own.
    GroupedListState();

    GroupedListState with_texts(GroupedListTexts texts) &&;
    GroupedListState with_item_renderer(ItemRenderer renderer) &&;

    // Replaces the groups; the selected item stays selected by id (none when its id is gone).
    // Collapsed groups stay collapsed by key. Emits nothing.
    void set_groups(Input groups, Context& ctx);
    std::optional<SharedString> selected_id() const;
    // The first item whose id has these bytes.
    std::optional<std::size_t> index_of(std::string_view id) const;
    // Selects the item (opening its group and scrolling to it), or clears the selection for none
    // or an unknown id. Emits nothing.
    void select_id(std::optional<std::string_view> id, Context& ctx);
    void set_collapsed(std::string_view key, bool collapsed, Context& ctx);
    void expand_all(Context& ctx);
    void scroll_to_selected(Context& ctx);

    // Moves the selection over the visible items, `delta` rows on, stopping at either end;
    // without a visible selection Down takes the first item and Up the last.
    void move_by(std::ptrdiff_t delta, Context& ctx);
    void move_to_edge(Edge edge, Context& ctx);
    // The arrow keys: one row on, stopping on the headers of groups that fold as well as on
    // items, so that a folded group can be reached and opened from the keyboard. Landing on an
    // item selects it; landing on a header leaves the selection as it is. Without a collapsible
    // list, or with nowhere to start from, the same as `move_by`.
    void step(std::ptrdiff_t delta, Context& ctx);
    // Enter: on a header folds or opens it, else `open`.
    void open(Context& ctx);
    // On the current header: fold (false), open (true) or flip its group; false when the keyboard
    // stands on no header.
    bool toggle_current(Context& ctx);
    bool expand_current(Context& ctx);
    bool collapse_current(Context& ctx);
    // From the selected item to its group's header; false without a visible selected item.
    bool step_to_header(Context& ctx);
    // The group whose header row the keyboard stands on.
    std::optional<std::size_t> current_group() const;
    // The row of group `group`'s header; none for a group without items.
    std::optional<std::size_t> row_of_header(std::size_t group) const;
    // Selects `item` when it is not selected yet (emitting and notifying), then scrolls to it.
    void select_item(std::size_t item, Context& ctx);
    // Items per PageUp or PageDown: one less than fit in the visible height, at least 1.
    std::size_t page_size() const;

    // The row showing item `item`; none while its group is collapsed.
    std::optional<std::size_t> row_of_item(std::size_t item) const;
    // The group holding item `item`.
    std::optional<std::size_t> group_of_item(std::size_t item) const;
    bool is_collapsed(std::size_t group) const;

    // Measures every row for `rem` unless that was done for it already; true when it measured.
    bool measure_rows(float rem);
    // Where the context menu of the selected item opens, in the coordinates `viewport` is kept
    // in: a third of the way in (at most 248 px) and level with the row's middle, kept inside
    // the viewport. None without a selected item in an open group or before the rows are measured.
    std::optional<QPointF> context_menu_point() const;

    // Flattens the groups into rows again; owners that change `collapsible` call it.
    void rebuild_rows();

    std::optional<std::size_t> selected;
    std::vector<GroupHeader> groups;
    std::vector<std::size_t> counts;
    std::vector<GroupedItem> items;
    std::vector<Row> rows;
    std::optional<float> measured_rem;
    ui_kit::widgets::FocusHandle focus;
    GroupedListTexts texts;
    std::set<SharedString, std::less<>> collapsed;
    std::shared_ptr<const ItemRenderer> render_item;
    ui_kit::widgets::ItemSizes row_sizes;
    ui_kit::widgets::ScrollHandle scroll;
    std::shared_ptr<QRectF> viewport;
    float item_height = 52;
    bool collapsible = true;
    bool focus_visible = false;
    // The key of the group header the keyboard stands on instead of the selected item; none
    // after any other move, a click or a selection by the owner.
    std::optional<SharedString> current_header;

private:
    void scroll_to_row(std::size_t row);
    void set_current_header(std::optional<SharedString> key, Context& ctx);

    std::vector<std::size_t> ends_; // running sum of `counts`
};

} // namespace ostrel_ui::grouped_list
