#include <QKeySequence>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_ui/init.hpp>
#include <ostrel_ui/nav_tree/handlers.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

namespace w = ui_kit::widgets;
using namespace ostrel_ui::nav_tree;

TEST(NavTreeKeys, EachArrowNamesItsActionInsideTheTreeOnly) {
    auto& app = ui_kit::App::current();
    ostrel_ui::init(app);
    struct Case {
        const char* key;
        std::string_view action;
    } cases[] = {
        {"up", w::TreeMoveUp::name},      {"down", w::TreeMoveDown::name},
        {"home", w::TreeMoveFirst::name}, {"end", w::TreeMoveLast::name},
        {"left", w::TreeMoveLeft::name},  {"right", w::TreeMoveRight::name},
    };
    for (const auto& c : cases) {
        auto key = ui_kit::Keystroke::parse(c.key);
        ASSERT_TRUE(key) << c.key;
        auto inside = app.keymap().candidates(*key, {"Mail", "Tree"});
        ASSERT_EQ(inside.size(), 1U) << c.key;
        EXPECT_EQ(inside[0]->action.name(), c.action) << c.key;
        EXPECT_TRUE(app.keymap().candidates(*key, {"Mail"}).empty()) << c.key;
    }
    w::bind_tree_keys(app);
    EXPECT_EQ(app.keymap().candidates(*ui_kit::Keystroke::parse("up"), {"Tree"}).size(), 1U);
}

TEST(NavTreeHandlers, OnlyMenuAloneAndShiftF10OpenTheMenu) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool opens;
    };
    const Case cases[] = {
        {Qt::Key_Menu, Qt::NoModifier, true},
        {Qt::Key_F10, Qt::ShiftModifier, true},
        {Qt::Key_Menu, Qt::ShiftModifier, false},
        {Qt::Key_F10, Qt::NoModifier, false},
        {Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier, false},
        {Qt::Key_F10, Qt::ShiftModifier | Qt::AltModifier, false},
        {Qt::Key_F10, Qt::ShiftModifier | Qt::MetaModifier, false},
        {Qt::Key_Menu, Qt::ControlModifier, false},
        {Qt::Key_F9, Qt::ShiftModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | int(c.mods)).toString().toStdString());
        EXPECT_EQ(is_context_menu_key(c.key, c.mods), c.opens);
    }
}

TEST(NavTreeHandlers, TheMenuPointIsMidRowClampedIntoTheTree) {
    struct Case {
        const char* name;
        QRectF bounds;
        double scroll;
        std::optional<std::size_t> selected;
        std::optional<QPoint> point;
    };
    // Rows of 28 px; the tree's top left at (300, 40) in its window.
    const Case cases[] = {
        {"wider than 248 px: 124 px in", {300, 40, 300, 400}, 0, 2, QPoint(424, 40 + 56 + 14)},
        {"narrower: its middle", {300, 40, 200, 400}, 0, 1, QPoint(400, 40 + 28 + 14)},
        {"scrolled: the row moves up", {300, 40, 300, 400}, -28, 2, QPoint(424, 40 + 28 + 14)},
        {"scrolled out above: the top", {300, 40, 300, 100}, -280, 2, QPoint(424, 40)},
        {"below the bottom: its last pixel row", {300, 40, 300, 100}, 0, 9, QPoint(424, 139)},
        {"under 1 px high: the top", {300, 40, 300, 0.5}, 0, 3, QPoint(424, 40)},
        {"no selection: nothing", {300, 40, 300, 400}, 0, std::nullopt, std::nullopt},
    };
    std::vector<w::TreeNode> nodes;
    for (int i = 0; i < 12; ++i)
        nodes.push_back({"n" + std::to_string(i), "Ordner", {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = ui_kit::App::current().make<w::TreeState>();
        state.update([&](w::TreeState& s, w::TreeState::Context& ctx) {
            s.set_nodes(nodes, ctx);
            s.select_index(c.selected, ctx);
        });
        state.read().scroll.set_offset(QPointF(0, c.scroll));
        Dwell dwell;
        dwell.bounds = c.bounds;
        EXPECT_EQ(context_menu_point(state.read(), dwell, 28), c.point);
    }
}

TEST(NavTreeHandlers, ToggleEntryFlipsOnlyEntriesWithChildren) {
    auto state = ui_kit::App::current().make<w::TreeState>();
    state.update([](w::TreeState& s, w::TreeState::Context& ctx) {
        s.set_nodes({{"a", "A", {{"a1", "A1", {}}}}, {"b", "B", {}}}, ctx);
        s.set_expanded("a", true, ctx);
        s.select_index(1, ctx);
    });
    EXPECT_EQ(toggle_entry(state, 2), std::nullopt); // the leaf b
    EXPECT_EQ(toggle_entry(state, 7), std::nullopt);
    EXPECT_EQ(state.read().entries().size(), 3u);
    EXPECT_EQ(toggle_entry(state, 0), std::optional<std::string>("a"));
    EXPECT_EQ(state.read().selected_id(), std::optional<std::string>("a"));
    EXPECT_EQ(state.read().entries().size(), 2u);
}

} // namespace
