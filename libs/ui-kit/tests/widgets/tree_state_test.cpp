#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/tree_state.hpp>
#include <vector>

namespace {

namespace w = ui_kit::widgets;
using Ctx = w::TreeState::Context;

// inbox (a, b (b1)), sent, archive (2024)
std::vector<w::TreeNode> folders() {
    return {
        {"inbox", "Posteingang", {{"a", "A", {}}, {"b", "B", {{"b1", "B1", {}}}}}},
        {"sent", "Gesendet", {}},
        {"archive", "Archiv", {{"2024", "2024", {}}}},
    };
}

struct Tree {
    ui_kit::Handle<w::TreeState> state = ui_kit::App::current().make<w::TreeState>();
    std::vector<w::TreeEvent> events;
    ui_kit::Subscription sub = ui_kit::subscribe<w::TreeEvent>(
        state, [this](const w::TreeEvent& e) { events.push_back(e); });

    explicit Tree(std::vector<std::string> expanded = {}) {
        state.update([&](w::TreeState& s, Ctx& ctx) {
            s.set_nodes(folders(), ctx);
            for (const auto& id : expanded)
                s.set_expanded(id, true, ctx);
        });
        events.clear();
    }
    std::vector<std::string> visible() const {
        std::vector<std::string> out;
        for (const auto& e : state.read().entries())
            out.push_back(e.id + ":" + std::to_string(e.depth));
        return out;
    }
    void select(std::string_view id) {
        state.update([&](w::TreeState& s, Ctx& ctx) { s.select_index(s.index_of(id), ctx); });
        events.clear();
    }
    std::optional<std::string> toggle(std::size_t index) {
        auto r =
            state.update([&](w::TreeState& s, Ctx& ctx) { return s.toggle_entry(index, ctx); });
        return r;
    }
};

TEST(TreeState, FlattensExpandedNodesDepthFirstWithDepthAndParents) {
    Tree t({"inbox", "b"});
    EXPECT_EQ(t.visible(),
              (std::vector<std::string>{"inbox:0", "a:1", "b:1", "b1:2", "sent:0", "archive:0"}));
    const auto& e = t.state.read().entries();
    EXPECT_TRUE(e[0].has_children && e[0].expanded);
    EXPECT_FALSE(e[1].has_children);
    EXPECT_EQ(e[3].parent, std::optional<std::size_t>(2));
    EXPECT_FALSE(e[5].expanded);
    EXPECT_EQ(e[5].parent, std::nullopt);
}

TEST(TreeState, TogglesKeepTheSelectionByIdOrSelectTheCollapsedAncestor) {
    struct Case {
        const char* name;
        std::vector<std::string> expanded;
        std::optional<std::string> selected;
        std::size_t toggled;
        std::optional<std::string> moved_to; // what toggle_entry reports
        std::optional<std::size_t> selected_after;
        bool toggled_event;
    };
    const Case cases[] = {
        {"collapsing the selection's ancestor selects it",
         {"inbox", "b"},
         "b1",
         0,
         "inbox",
         0,
         true},
        {"collapsing a nearer ancestor selects that one", {"inbox", "b"}, "b1", 2, "b", 2, true},
        {"a parent above keeps the selection by id",
         {"inbox"},
         "archive",
         0,
         std::nullopt,
         2,
         true},
        {"expanding above moves the selected row down", {}, "archive", 0, std::nullopt, 4, true},
        {"collapsing a sibling calls nothing", {"inbox", "archive"}, "a", 4, std::nullopt, 1, true},
        {"a leaf changes nothing", {"inbox"}, "b", 1, std::nullopt, 2, false},
        {"an index past the end changes nothing", {"inbox"}, "b", 9, std::nullopt, 2, false},
        {"without a selection none is made",
         {"inbox"},
         std::nullopt,
         0,
         std::nullopt,
         std::nullopt,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t(c.expanded);
        if (c.selected)
            t.select(*c.selected);
        auto before = t.visible();
        EXPECT_EQ(t.toggle(c.toggled), c.moved_to);
        EXPECT_EQ(t.state.read().selected_index(), c.selected_after);
        bool toggled = false;
        for (const auto& e : t.events)
            toggled = toggled || std::holds_alternative<w::TreeEvent::Toggled>(e.value);
        EXPECT_EQ(toggled, c.toggled_event);
        if (!c.toggled_event) {
            EXPECT_EQ(t.visible(), before);
        }
    }
}

TEST(TreeState, TheToggleEventNamesTheNodeAndItsNewState) {
    Tree t({"inbox"});
    t.toggle(0);
    t.toggle(0);
    ASSERT_EQ(t.events.size(), 2u);
    EXPECT_EQ(t.events[0], (w::TreeEvent{w::TreeEvent::Toggled{"inbox", false}}));
    EXPECT_EQ(t.events[1], (w::TreeEvent{w::TreeEvent::Toggled{"inbox", true}}));
}

TEST(TreeState, ArrowMovesWalkVisibleRowsAndOpenOrCloseNodes) {
    enum class Op { Up, Down, First, Last, Out, In };
    struct Case {
        const char* name;
        std::vector<std::string> expanded;
        std::optional<std::string> selected;
        Op op;
        std::optional<std::string> selected_after;
        std::vector<std::string> visible_after; // empty: unchanged
    };
    const Case cases[] = {
        {"down without a selection takes the first", {}, std::nullopt, Op::Down, "inbox", {}},
        {"up without a selection takes the last", {}, std::nullopt, Op::Up, "archive", {}},
        {"down walks into an open node", {"inbox"}, "inbox", Op::Down, "a", {}},
        {"down stops at the end", {}, "archive", Op::Down, "archive", {}},
        {"up stops at the start", {}, "inbox", Op::Up, "inbox", {}},
        {"end takes the last visible", {"archive"}, "inbox", Op::Last, "2024", {}},
        {"home takes the first", {}, "sent", Op::First, "inbox", {}},
        {"out collapses an open node",
         {"inbox"},
         "inbox",
         Op::Out,
         "inbox",
         {"inbox:0", "sent:0", "archive:0"}},
        {"out from a child goes to its parent", {"inbox", "b"}, "b1", Op::Out, "b", {}},
        {"out on a top-level leaf stays", {}, "sent", Op::Out, "sent", {}},
        {"in opens a closed node",
         {},
         "archive",
         Op::In,
         "archive",
         {"inbox:0", "sent:0", "archive:0", "2024:1"}},
        {"in on an open node goes to its first child", {"archive"}, "archive", Op::In, "2024", {}},
        {"in on a leaf stays", {}, "sent", Op::In, "sent", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t(c.expanded);
        if (c.selected)
            t.select(*c.selected);
        auto before = t.visible();
        t.state.update([&](w::TreeState& s, Ctx& ctx) {
            switch (c.op) {
            case Op::Up:
                return s.move_by(-1, ctx);
            case Op::Down:
                return s.move_by(1, ctx);
            case Op::First:
                return s.move_to_edge(false, ctx);
            case Op::Last:
                return s.move_to_edge(true, ctx);
            case Op::Out:
                return s.move_out(ctx);
            case Op::In:
                return s.move_in(ctx);
            }
        });
        EXPECT_EQ(t.state.read().selected_id(), c.selected_after);
        EXPECT_EQ(t.visible(), c.visible_after.empty() ? before : c.visible_after);
    }
}

TEST(TreeState, NewNodesKeepExpansionAndSelectionById) {
    Tree t({"archive"});
    t.select("2024");
    auto nodes = folders();
    nodes.erase(nodes.begin()); // the inbox is gone
    t.state.update([&](w::TreeState& s, Ctx& ctx) { s.set_nodes(nodes, ctx); });
    EXPECT_EQ(t.visible(), (std::vector<std::string>{"sent:0", "archive:0", "2024:1"}));
    EXPECT_EQ(t.state.read().selected_index(), std::optional<std::size_t>(2));
    nodes.pop_back();
    t.state.update([&](w::TreeState& s, Ctx& ctx) { s.set_nodes(nodes, ctx); });
    EXPECT_EQ(t.state.read().selected_index(), std::nullopt);
}

TEST(TreeState, ADeepChainFlattensWithoutRecursion) {
    w::TreeNode root{"n0", "n0", {}};
    w::TreeNode* at = &root;
    std::vector<std::string> ids{"n0"};
    for (int i = 1; i < 5000; ++i) {
        at->children.push_back({"n" + std::to_string(i), "", {}});
        at = &at->children.back();
        ids.push_back(at->id);
    }
    Tree t;
    t.state.update([&](w::TreeState& s, Ctx& ctx) {
        s.set_nodes({root}, ctx);
        for (const auto& id : ids)
            s.set_expanded(id, true, ctx);
    });
    ASSERT_EQ(t.state.read().entries().size(), 5000u);
    EXPECT_EQ(t.state.read().entries().back().depth, 4999u);
}

} // namespace
