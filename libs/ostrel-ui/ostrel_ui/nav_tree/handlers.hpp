// The navigation tree's small handlers: the toggle of one entry, and the keyboard's way to the
// selected node's context menu, a right click in the middle of its row delivered on the loop's
// next turn.
#pragma once

#include <QPoint>
#include <Qt>
#include <cstddef>
#include <optional>
#include <ostrel_ui/context_menu_key.hpp>
#include <ostrel_ui/nav_tree/nav_tree.hpp>
#include <string>
#include <ui_kit/widgets/tree_state.hpp>

class QWidget;

namespace ostrel_ui::nav_tree {

// Flips the expansion of entry `index` (nothing for a leaf or an index past the end), keeping
// the selection by id; the id of the toggled node when it took the selection.
std::optional<std::string> toggle_entry(const ui_kit::Handle<ui_kit::widgets::TreeState>& state,
                                        std::size_t index);

using ostrel_ui::is_context_menu_key;

// Where the keyboard opens the selected node's menu, in the window: the row's middle, clamped
// into the tree's last painted bounds, 124 px in or the middle of a narrower tree. None without a
// selection. A tree under 1 px high takes its top.
std::optional<QPoint> context_menu_point(const ui_kit::widgets::TreeState& state,
                                         const Dwell& dwell, float row_height);

using ostrel_ui::click_secondary_later;

} // namespace ostrel_ui::nav_tree
