// The state behind a painted tree: nodes with children, which of them are expanded, the visible
// entries they flatten into, one selected entry kept by id, and the moves behind the tree's arrow
// keys. A plain entity on the main thread; the handles it holds only carry focus and scroll
// requests to the widget that shows it. Toggling goes through `toggle_entry`, which emits
// `TreeEvent::Toggled` for owners that remember expanded nodes.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/focus_handle.hpp>
#include <ui_kit/widgets/scroll_handle.hpp>
#include <variant>
#include <vector>

namespace ui_kit::widgets {

struct TreeNode {
    std::string id; // unique within the tree
    std::string label;
    std::vector<TreeNode> children;
    bool operator==(const TreeNode&) const = default;
};

// One visible row.
struct TreeEntry {
    std::string id;
    std::string label;
    std::size_t depth = 0; // 0 for top-level nodes
    bool has_children = false;
    bool expanded = false;
    std::optional<std::size_t> parent; // entry index of the parent row
    bool operator==(const TreeEntry&) const = default;
};

struct TreeEvent {
    struct Toggled {
        std::string id;
        bool expanded = false;
        bool operator==(const Toggled&) const = default;
    };
    struct SelectionChanged {
        std::optional<std::string> id;
        bool operator==(const SelectionChanged&) const = default;
    };
    std::variant<Toggled, SelectionChanged> value;
    bool operator==(const TreeEvent&) const = default;
};

// The tree's actions, bound in the key context "Tree". Left and right follow what the user sees:
// in a right-to-left tree the view swaps them.
struct TreeMoveUp {
    static constexpr std::string_view name = "tree::MoveUp";
};
struct TreeMoveDown {
    static constexpr std::string_view name = "tree::MoveDown";
};
struct TreeMoveFirst {
    static constexpr std::string_view name = "tree::MoveFirst";
};
struct TreeMoveLast {
    static constexpr std::string_view name = "tree::MoveLast";
};
struct TreeMoveLeft {
    static constexpr std::string_view name = "tree::MoveLeft";
};
struct TreeMoveRight {
    static constexpr std::string_view name = "tree::MoveRight";
};

inline constexpr std::string_view tree_key_context = "Tree";

// Registers the six actions and their keys, once per application.
void bind_tree_keys(App& app);

class TreeState {
public:
    using Context = UpdateContext<TreeState>;

    // Empty, nothing selected, a focus handle reached with Tab, a scroll handle of its own.
    TreeState();

    // Replaces the nodes; expanded nodes stay expanded and the selection stays by id (none when
    // its node is gone or now hidden). Emits nothing.
    void set_nodes(std::vector<TreeNode> nodes, Context& ctx);
    const std::vector<TreeNode>& nodes() const { return nodes_; }
    const std::vector<TreeEntry>& entries() const { return entries_; }

    std::optional<std::size_t> selected_index() const { return selected_; }
    std::optional<std::string> selected_id() const;
    // The visible entry showing node `id`.
    std::optional<std::size_t> index_of(std::string_view id) const;
    bool is_expanded(std::string_view id) const;

    // Selects entry `index` (none or past the end clears), scrolling to it; emits
    // `SelectionChanged` and notifies when the selection changed.
    void select_index(std::optional<std::size_t> index, Context& ctx);
    // Flips the expansion of entry `index`; past the end or without children nothing changes.
    // The entry selected before stays selected by id; when it was hidden by the collapse the
    // toggled entry is selected instead and its id returned.
    std::optional<std::string> toggle_entry(std::size_t index, Context& ctx);
    // Expands or collapses node `id` wherever it is, visible or not, without a toggle event.
    void set_expanded(std::string_view id, bool expanded, Context& ctx);

    // The arrow keys. Up and down move over the visible entries and stop at the ends; without a
    // selection down takes the first entry and up the last.
    void move_by(std::ptrdiff_t delta, Context& ctx);
    void move_to_edge(bool last, Context& ctx);
    // Collapses an expanded entry, else moves to its parent.
    void move_out(Context& ctx);
    // Expands a collapsed entry with children, else moves to its first child.
    void move_in(Context& ctx);

    FocusHandle focus;
    ScrollHandle scroll;

private:
    void rebuild(const std::optional<std::string>& keep);

    std::vector<TreeNode> nodes_;
    std::set<std::string, std::less<>> expanded_;
    std::vector<TreeEntry> entries_;
    std::optional<std::size_t> selected_;
};

} // namespace ui_kit::widgets
