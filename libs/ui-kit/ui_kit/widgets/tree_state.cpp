#include "ui_kit/widgets/tree_state.hpp"

#include <algorithm>
#include <utility>

namespace ui_kit::widgets {

void bind_tree_keys(App& app) {
    if (app.actions().contains(TreeMoveUp::name))
        return;
    app.actions().add<TreeMoveUp>();
    app.actions().add<TreeMoveDown>();
    app.actions().add<TreeMoveFirst>();
    app.actions().add<TreeMoveLast>();
    app.actions().add<TreeMoveLeft>();
    app.actions().add<TreeMoveRight>();
    const std::string context(tree_key_context);
    const auto bind = [&](const char* keys, std::string_view action) {
        return KeyBinding{keys, context, std::string(action)};
    };
    app.keymap().bind({
        bind("up", TreeMoveUp::name),
        bind("down", TreeMoveDown::name),
        bind("home", TreeMoveFirst::name),
        bind("end", TreeMoveLast::name),
        bind("left", TreeMoveLeft::name),
        bind("right", TreeMoveRight::name),
    });
}

TreeState::TreeState() : focus(FocusHandle::tab_stop()) {}

void TreeState::set_nodes(std::vector<TreeNode> nodes, Context& ctx) {
    std::optional<std::string> keep = selected_id();
    nodes_ = std::move(nodes);
    rebuild(keep);
    ctx.notify();
}

std::optional<std::string> TreeState::selected_id() const {
    if (!selected_ || *selected_ >= entries_.size())
        return std::nullopt;
    return entries_[*selected_].id;
}

std::optional<std::size_t> TreeState::index_of(std::string_view id) const {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const TreeEntry& e) { return e.id == id; });
    if (it == entries_.end())
        return std::nullopt;
    return std::size_t(it - entries_.begin());
}

bool TreeState::is_expanded(std::string_view id) const {
    return expanded_.contains(id);
}

void TreeState::select_index(std::optional<std::size_t> index, Context& ctx) {
    if (index && *index >= entries_.size())
        index.reset();
    if (index)
        scroll.scroll_to_item(*index);
    if (index == selected_)
        return;
    selected_ = index;
    ctx.emit(TreeEvent{TreeEvent::SelectionChanged{selected_id()}});
    ctx.notify();
}

std::optional<std::string> TreeState::toggle_entry(std::size_t index, Context& ctx) {
    if (index >= entries_.size() || !entries_[index].has_children)
        return std::nullopt;
    std::string id = entries_[index].id;
    std::optional<std::string> keep = selected_id();
    bool expanded = !entries_[index].expanded;
    if (expanded)
        expanded_.insert(id);
    else
        expanded_.erase(id);
    rebuild(keep);
    ctx.emit(TreeEvent{TreeEvent::Toggled{id, expanded}});
    ctx.notify();
    if (!keep || selected_)
        return std::nullopt;
    // The selection lay under the node just collapsed.
    selected_ = index_of(id);
    ctx.emit(TreeEvent{TreeEvent::SelectionChanged{id}});
    return id;
}

void TreeState::set_expanded(std::string_view id, bool expanded, Context& ctx) {
    if (is_expanded(id) == expanded)
        return;
    std::optional<std::string> keep = selected_id();
    if (expanded)
        expanded_.emplace(id);
    else
        expanded_.erase(expanded_.find(id));
    rebuild(keep);
    if (keep && !selected_)
        ctx.emit(TreeEvent{TreeEvent::SelectionChanged{std::nullopt}});
    ctx.notify();
}

void TreeState::move_by(std::ptrdiff_t delta, Context& ctx) {
    if (entries_.empty() || delta == 0)
        return;
    std::ptrdiff_t last = std::ptrdiff_t(entries_.size()) - 1;
    std::ptrdiff_t to =
        selected_ ? std::clamp(std::ptrdiff_t(*selected_) + delta, std::ptrdiff_t(0), last)
                  : (delta > 0 ? 0 : last);
    select_index(std::size_t(to), ctx);
}

void TreeState::move_to_edge(bool last, Context& ctx) {
    if (!entries_.empty())
        select_index(last ? entries_.size() - 1 : 0, ctx);
}

void TreeState::move_out(Context& ctx) {
    if (!selected_)
        return;
    const TreeEntry& entry = entries_[*selected_];
    if (entry.has_children && entry.expanded)
        toggle_entry(*selected_, ctx);
    else if (entry.parent)
        select_index(*entry.parent, ctx);
}

void TreeState::move_in(Context& ctx) {
    if (!selected_)
        return;
    const TreeEntry& entry = entries_[*selected_];
    if (!entry.has_children)
        return;
    if (!entry.expanded)
        toggle_entry(*selected_, ctx);
    else
        select_index(*selected_ + 1, ctx);
}

void TreeState::rebuild(const std::optional<std::string>& keep) {
    entries_.clear();
    // Depth first without recursion: an owner's deep tree costs no stack.
    struct Frame {
        const std::vector<TreeNode>* nodes;
        std::size_t next;
        std::optional<std::size_t> parent;
    };
    std::vector<Frame> stack{{&nodes_, 0, std::nullopt}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.nodes->size()) {
            stack.pop_back();
            continue;
        }
        const TreeNode& node = (*top.nodes)[top.next++];
        bool open = !node.children.empty() && is_expanded(node.id);
        entries_.push_back(TreeEntry{node.id, node.label, stack.size() - 1, !node.children.empty(),
                                     open, top.parent});
        if (open)
            stack.push_back({&node.children, 0, entries_.size() - 1});
    }
    selected_ = keep ? index_of(*keep) : std::nullopt;
}

} // namespace ui_kit::widgets
