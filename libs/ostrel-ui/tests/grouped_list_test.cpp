/*
 * Exercises the state of a grouped list whose groups can fold, without opening a window. A List
 * builds the entity, feeds it groups and counts the events it emits; a test changes the state
 * through update and then compares rows, selection, pending scroll request and counters. Two index
 * spaces meet here: items are numbered across all groups, folded or not, while rows number only
 * what is on show, headers included. Tests that walk a table of list cases build a new List for
 * each entry, so no state carries over.
 */
#include <gtest/gtest.h>
#include <ostrel_ui/grouped_list/grouped_list_state.hpp>
#include <ostrel_ui/init.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

namespace gl = ostrel_ui::grouped_list;
using gl::GroupedListEvent;
using gl::GroupedListState;
using gl::Row;
using Context = GroupedListState::Context;

// The argument is the group's position in the input, counting empty groups: with sizes 2, 0, 1 the
// last header is H(2).
Row H(std::size_t g) {
    return Row::header(g);
}
// The argument counts items across all groups: with sizes 2, 0, 1 the only item of the last group
// is I(2).
Row I(std::size_t i) {
    return Row::item(i);
}

// Groups "A", "B", … of the given sizes; items "a0", "a1", "c0", … named after their group.
GroupedListState::Input groups_of(std::vector<std::size_t> counts) {
    GroupedListState::Input input;
    for (std::size_t g = 0; g < counts.size(); ++g) {
        // Letters are counted up from 'A' and 'a', so more than 26 groups would leave the
        // alphabet.
        std::string key(1, char('A' + g));
        std::vector<gl::GroupedItem> items;
        for (std::size_t i = 0; i < counts[g]; ++i) {
            std::string id = std::string(1, char('a' + g)) + std::to_string(i);
            items.push_back({id, "Eintrag " + id});
        }
        input.emplace_back(gl::GroupHeader{key, "Gruppe " + key}, std::move(items));
    }
    return input;
}

// A list entity with its events counted.
struct List {
    // Members initialise in this order: the entity has to exist before events subscribes to it,
    // and the counters have to be set before the handler could touch them.
    ui_kit::Handle<GroupedListState> handle =
        ui_kit::App::current().make<GroupedListState>(GroupedListState());
    int changes = 0;
    std::vector<std::string> opened;
    // The handler holds this, so a List must stay where it was built; in a copied or moved one the
    // handler would still write to the old object.
    ui_kit::Subscription events =
        ui_kit::subscribe<GroupedListEvent>(handle, [this](const GroupedListEvent& e) {
            // Two kinds of event are told apart here; std::get in the else branch throws if some
            // other kind ever arrives.
            if (std::holds_alternative<GroupedListEvent::SelectionChanged>(e.value))
                ++changes;
            else
                opened.push_back(std::get<GroupedListEvent::Open>(e.value).id.str());
        });

    // The subscription is already in place when this body runs, so an event from the first
    // set_groups would be counted as well.
    explicit List(std::vector<std::size_t> counts) { set(groups_of(std::move(counts))); }

    template <class F> decltype(auto) update(F fn) {
        return handle.update([&](GroupedListState& s, Context& ctx) { return fn(s, ctx); });
    }
    void set(GroupedListState::Input input) {
        update([&](GroupedListState& s, Context& ctx) { s.set_groups(std::move(input), ctx); });
    }
    const GroupedListState& state() const { return handle.read(); }
};

TEST(GroupedListKeys, EachKeyNamesItsActionInsideTheListOnly) {
    auto& app = ui_kit::App::current();
    ostrel_ui::init(app);
    struct Case {
        const char* key;
        std::string_view action;
    } cases[] = {
        {"up", gl::MoveUp::name},    {"down", gl::MoveDown::name}, {"home", gl::MoveFirst::name},
        {"end", gl::MoveLast::name}, {"pageup", gl::PageUp::name}, {"pagedown", gl::PageDown::name},
        {"enter", gl::Open::name},   {"right", gl::Expand::name},  {"left", gl::Collapse::name},
        {"space", gl::Toggle::name},
    };
    for (const auto& c : cases) {
        auto key = ui_kit::Keystroke::parse(c.key);
        ASSERT_TRUE(key) << c.key;
        // The list's context sits inside another one here. The size is asserted before inside[0]
        // is read, because an empty result has no first element.
        auto inside = app.keymap().candidates(*key, {"People", "GroupedList"});
        ASSERT_EQ(inside.size(), 1U) << c.key;
        EXPECT_EQ(inside[0]->action.name(), c.action) << c.key;
        EXPECT_TRUE(app.keymap().candidates(*key, {"People"}).empty()) << c.key;
    }
    // Once per application, however often asked.
    gl::bind_keys(app);
    // A repeated binding would show up as a second candidate for the same key.
    auto up = app.keymap().candidates(*ui_kit::Keystroke::parse("up"), {"GroupedList"});
    EXPECT_EQ(up.size(), 1U);
}

TEST(GroupedListRows, GroupsFlattenIntoHeadersAndTheirOpenItems) {
    struct Case {
        std::vector<std::size_t> counts;
        // Keys of the groups to fold. Folding B changes no rows, because an empty group has no
        // header row to begin with.
        std::vector<std::string> collapsed;
        // When false, the folded set has no effect on the rows: one case folds A, yet both of its
        // items stay.
        bool collapsible;
        std::vector<Row> rows;
    } cases[] = {
        {{2, 0, 1}, {}, true, {H(0), I(0), I(1), H(2), I(2)}},
        // Item indices of later groups stay put while A is folded.
        {{2, 0, 1}, {"A"}, true, {H(0), H(2), I(2)}},
        {{2, 0, 1}, {"A", "C"}, true, {H(0), H(2)}},
        {{2, 0, 1}, {"B"}, true, {H(0), I(0), I(1), H(2), I(2)}},
        {{2, 0, 1}, {"A"}, false, {H(0), I(0), I(1), H(2), I(2)}},
        {{0, 0}, {}, true, {}},
        {{}, {}, true, {}},
    };
    for (const auto& c : cases) {
        List list(c.counts);
        list.update([&](GroupedListState& s, Context& ctx) {
            // Assigning the field does not touch the rows by itself, hence the rebuild_rows after
            // it.
            s.collapsible = c.collapsible;
            s.rebuild_rows();
            for (const auto& key : c.collapsed)
                s.set_collapsed(key, true, ctx);
        });
        EXPECT_EQ(list.state().rows, c.rows)
            << ::testing::PrintToString(c.counts) << " " << ::testing::PrintToString(c.collapsed);
        // Checks the reverse lookup on the same table: item 2 is in row 4 while A is open and in
        // row 2 once A is folded.
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            if (c.rows[r].kind == Row::Kind::Item) {
                EXPECT_EQ(list.state().row_of_item(c.rows[r].index), r);
            }
        }
    }
}

TEST(GroupedListRows, CollapsingChangesRowsOnlyWhenTheSetChanges) {
    List list({2, 0, 1});
    int notifies = 0;
    auto watch = ui_kit::observe(list.handle, [&] { ++notifies; });
    list.update([](GroupedListState& s, Context& ctx) { s.set_collapsed("A", true, ctx); });
    EXPECT_EQ(notifies, 1);
    // Neither of these two calls alters the folded set, since A is already in it and X never was,
    // so the count stays at 1.
    list.update([](GroupedListState& s, Context& ctx) { s.set_collapsed("A", true, ctx); });
    list.update([](GroupedListState& s, Context& ctx) { s.set_collapsed("X", false, ctx); });
    EXPECT_EQ(notifies, 1);
    // Item 0 still exists but has no row while A is folded, so the lookup comes back empty.
    EXPECT_FALSE(list.state().row_of_item(0));
    list.update([](GroupedListState& s, Context& ctx) { s.expand_all(ctx); });
    EXPECT_EQ(notifies, 2);
    EXPECT_EQ(list.state().rows, (std::vector<Row>{H(0), I(0), I(1), H(2), I(2)}));
    list.update([](GroupedListState& s, Context& ctx) { s.expand_all(ctx); });
    EXPECT_EQ(notifies, 2);
    // Folding and unfolding notify observers but emit no SelectionChanged.
    EXPECT_EQ(list.changes, 0);
}

enum class Key { Up, Down, Home, End, PageUp, PageDown };

// Makes the state calls for a key directly, with neither keymap nor widget involved, so the table
// below tests the movement alone.
void press(GroupedListState& s, Key key, Context& ctx) {
    switch (key) {
    case Key::Up:
        return s.move_by(-1, ctx);
    case Key::Down:
        return s.move_by(1, ctx);
    case Key::Home:
        return s.move_to_edge(gl::Edge::First, ctx);
    case Key::End:
        return s.move_to_edge(gl::Edge::Last, ctx);
    case Key::PageUp:
        // The page size is made signed before the minus; negating the unsigned value would wrap
        // round to a huge number.
        return s.move_by(-std::ptrdiff_t(s.page_size()), ctx);
    case Key::PageDown:
        return s.move_by(std::ptrdiff_t(s.page_size()), ctx);
    }
}

TEST(GroupedListMoves, KeysMoveOverTheVisibleItemsAndScrollToTheirRow) {
    // A selection hidden in a folded group counts as none, so Down takes the first visible item
    // and Up the last. With sizes 2, 3 and A folded, Up from item 1 lands on item 4, which is row
    // 4 behind two headers and items 2 and 3.
    struct Case {
        const char* what;
        std::vector<std::size_t> counts;
        std::vector<std::string> collapsed;
        std::optional<std::size_t> from;
        Key key;
        std::optional<std::size_t> to;
        int events;
        // Requested even when the selection cannot move: Down at the last item emits nothing but
        // still asks for row 4.
        std::optional<std::size_t> scrolled; // the row asked for
    } cases[] = {
        {"down from none", {2, 0, 1}, {}, {}, Key::Down, 0, 1, 0},
        {"up from none", {2, 0, 1}, {}, {}, Key::Up, 2, 1, 4},
        {"down over a header", {2, 0, 1}, {}, 1, Key::Down, 2, 1, 4},
        {"up over a header", {2, 0, 1}, {}, 2, Key::Up, 1, 1, 2},
        // The first item brings its header along.
        {"up to the first", {2, 0, 1}, {}, 1, Key::Up, 0, 1, 0},
        {"down at the last", {2, 0, 1}, {}, 2, Key::Down, 2, 0, 4},
        {"up at the first", {2, 0, 1}, {}, 0, Key::Up, 0, 0, 0},
        {"down from a folded group", {2, 0, 1}, {"A"}, 0, Key::Down, 2, 1, 2},
        {"up from a folded group", {2, 3}, {"A"}, 1, Key::Up, 4, 1, 4},
        {"home", {2, 0, 1}, {}, 2, Key::Home, 0, 1, 0},
        {"end", {2, 0, 1}, {}, 0, Key::End, 2, 1, 4},
        {"home from none", {2, 3}, {}, {}, Key::Home, 0, 1, 0},
        {"end of an open group", {2, 3}, {"B"}, 0, Key::End, 1, 1, 2},
        // 300 px of 52 px rows: five fit, a page is four items (headers do not count).
        {"page down", {3, 10}, {}, 0, Key::PageDown, 4, 1, 6},
        {"page down stops at the end", {3, 2}, {}, 2, Key::PageDown, 4, 1, 6},
        {"page up", {3, 10}, {}, 8, Key::PageUp, 4, 1, 6},
        {"page up stops at the start", {3, 10}, {}, 2, Key::PageUp, 0, 1, 0},
        {"leftover selection in an empty list", {0, 0}, {}, 3, Key::Up, {}, 1, {}},
        {"nothing in an empty list", {}, {}, {}, Key::Down, {}, 0, {}},
    };
    for (const auto& c : cases) {
        List list(c.counts);
        list.update([&](GroupedListState& s, Context& ctx) {
            for (const auto& key : c.collapsed)
                s.set_collapsed(key, true, ctx);
            // Writing the field directly emits no event, so changes is still 0 when the key is
            // pressed.
            s.selected = c.from;
            // The viewport gives page_size its height; take_pending then drops any request left
            // from the setup, so a later one can only come from the key.
            s.scroll.set_viewport(QSizeF(400, 300));
            (void)s.scroll.take_pending();
        });
        list.update([&](GroupedListState& s, Context& ctx) { press(s, c.key, ctx); });
        EXPECT_EQ(list.state().selected, c.to) << c.what;
        EXPECT_EQ(list.changes, c.events) << c.what;
        auto pending = list.state().scroll.pending();
        // Compares the row alone and turns a missing request into nullopt, as the empty lists
        // expect.
        EXPECT_EQ(pending ? std::optional(pending->index) : std::nullopt, c.scrolled) << c.what;
    }
}

TEST(GroupedListMoves, APageIsOneItemLessThanFitsAndAtLeastOne) {
    // item_height holds for a rem of 16 and scales with it: at rem 20, 52 becomes 65, four whole
    // rows fit into 300, and the page is 3. At height 100 only one row fits, and the lower bound
    // keeps the page at 1 so that the key still moves.
    struct Case {
        double height;
        float item_height;
        float rem;
        std::size_t page;
    } cases[] = {
        {300, 52, 16, 4}, {100, 52, 16, 1}, {52, 52, 16, 1},    {0, 52, 16, 1},
        {300, 52, 20, 3}, {560, 56, 16, 9}, {1000, 52, 16, 18},
    };
    for (const auto& c : cases) {
        List list({3});
        list.update([&](GroupedListState& s, Context&) {
            s.item_height = c.item_height;
            // Measuring comes after item_height is set, because the page is worked out from the
            // scaled height.
            s.measure_rows(c.rem);
            s.scroll.set_viewport(QSizeF(400, c.height));
        });
        EXPECT_EQ(list.state().page_size(), c.page) << c.height << " " << c.rem;
    }
}

TEST(GroupedListGroups, NewGroupsKeepTheSelectionByIdWithoutAnEvent) {
    List list({2, 0, 1});
    list.update([](GroupedListState& s, Context& ctx) {
        s.set_collapsed("C", true, ctx);
        s.select_id("a1", ctx);
    });
    EXPECT_EQ(list.state().selected, 1U);
    // a1 moves to index 3; C stays folded by its key although it is now the first group.
    GroupedListState::Input input;
    input.emplace_back(gl::GroupHeader{"C", "Gruppe C"},
                       std::vector<gl::GroupedItem>{{"c0", "c0"}, {"c1", "c1"}});
    input.emplace_back(gl::GroupHeader{"B", "Gruppe B"}, std::vector<gl::GroupedItem>{});
    input.emplace_back(gl::GroupHeader{"A", "Gruppe A"},
                       std::vector<gl::GroupedItem>{{"a9", "a9"}, {"a1", "a1"}});
    list.set(input);
    EXPECT_EQ(list.state().selected, 3U);
    EXPECT_EQ(list.state().selected_id(), gl::SharedString("a1"));
    // C is folded and B is empty, which leaves C's header, then A's header as group 2 with items 2
    // and 3.
    EXPECT_EQ(list.state().rows, (std::vector<Row>{H(0), H(2), I(2), I(3)}));
    EXPECT_FALSE(list.state().measured_rem);

    // The only item is now a0. The selected id is gone, so the selection is cleared, again without
    // an event.
    list.set(groups_of({1}));
    EXPECT_FALSE(list.state().selected);
    EXPECT_FALSE(list.state().selected_id());
    EXPECT_EQ(list.changes, 0);
}

TEST(GroupedListGroups, SelectingAnIdOpensItsGroupAndScrollsToIt) {
    List list({2, 0, 3});
    list.update([](GroupedListState& s, Context& ctx) {
        s.set_collapsed("A", true, ctx);
        s.set_collapsed("C", true, ctx);
        // Unfolds C but leaves A folded. c1 is item 3 after a0, a1 and c0; with A's items hidden,
        // its row is 3 too.
        s.select_id("c1", ctx);
    });
    EXPECT_EQ(list.state().selected, 3U);
    EXPECT_EQ(list.state().collapsed, (std::set<gl::SharedString, std::less<>>{"A"}));
    EXPECT_EQ(list.state().rows, (std::vector<Row>{H(0), H(2), I(2), I(3), I(4)}));
    ASSERT_TRUE(list.state().scroll.pending());
    EXPECT_EQ(list.state().scroll.pending()->index, 3U);

    // An id found in no group clears the selection instead of keeping the old one.
    list.update([](GroupedListState& s, Context& ctx) { s.select_id("nirgends", ctx); });
    EXPECT_FALSE(list.state().selected);
    list.update([](GroupedListState& s, Context& ctx) { s.select_id("a0", ctx); });
    EXPECT_EQ(list.state().selected, 0U);
    // a0 sits in row 1, yet row 0 is requested, just as when a key moves to the first item.
    EXPECT_EQ(list.state().scroll.pending()->index, 0U);
    list.update([](GroupedListState& s, Context& ctx) { s.select_id(std::nullopt, ctx); });
    EXPECT_FALSE(list.state().selected);
    // select_id changes the selection without emitting SelectionChanged, unlike the moves made
    // through press.
    EXPECT_EQ(list.changes, 0);
}

TEST(GroupedListGroups, OpenNamesTheSelectedItemAndNothingWithout) {
    List list({2, 0, 1});
    list.update([](GroupedListState& s, Context& ctx) { s.open(ctx); });
    EXPECT_TRUE(list.opened.empty());
    list.update([](GroupedListState& s, Context& ctx) {
        s.select_id("c0", ctx);
        s.open(ctx);
    });
    EXPECT_EQ(list.opened, (std::vector<std::string>{"c0"}));
    list.update([](GroupedListState& s, Context& ctx) {
        s.selected = 7; // left over from groups the owner changed by hand
        s.open(ctx);
    });
    // Index 7 lies past the three items, so the second open adds nothing to the one already
    // recorded.
    EXPECT_EQ(list.opened.size(), 1U);
    EXPECT_EQ(list.state().index_of("a1"), 1U);
    // Ids are compared with regard to case.
    EXPECT_EQ(list.state().index_of("A1"), std::nullopt);
}

TEST(GroupedListHeights, RowsAreMeasuredOncePerRem) {
    struct Case {
        float rem;
        bool collapsible;
        // Pixels after scaling by rem / 16. A header is 32 where groups fold and 28 where they do
        // not, so at rem 20 it becomes 40 or 35.
        float item, header;
    } cases[] = {
        {16, true, 52, 32},
        {20, true, 65, 40},
        {16, false, 52, 28},
        {20, false, 65, 35},
    };
    for (const auto& c : cases) {
        List list({2, 1});
        list.update([&](GroupedListState& s, Context&) {
            s.collapsible = c.collapsible;
            s.rebuild_rows();
            EXPECT_TRUE(s.measure_rows(c.rem));
        });
        const auto sizes = list.state().row_sizes;
        ASSERT_EQ(sizes->size(), 5U);
        EXPECT_EQ((*sizes)[0].height, c.header) << c.rem;
        EXPECT_EQ((*sizes)[1].height, c.item) << c.rem;
        // The rows are header, a0, a1, header, b0, so index 3 is the second header.
        EXPECT_EQ((*sizes)[3].height, c.header) << c.rem;
        EXPECT_EQ(list.state().measured_rem, c.rem);
        list.update([&](GroupedListState& s, Context&) { EXPECT_FALSE(s.measure_rows(c.rem)); });
        EXPECT_EQ(list.state().row_sizes, sizes); // the same list, not built again
    }
}

TEST(GroupedListContextMenu, OpensAThirdInAtMost248PxLevelWithTheRowInsideTheList) {
    struct Case {
        const char* what;
        // The menu opens a third of this width in, up to the cap: 900 / 3 = 300 becomes 248, while
        // 600 gives 200.
        double width;
        std::string select;
        double scrolled; // px scrolled down
        std::vector<std::string> collapsed;
        // Counted from the same origin as viewport, whose corner is at 10, 20. The y is the row's
        // middle, held inside the list: b9's middle would be 20 + 662, so it is pulled up to 419.
        std::optional<QPointF> point;
    } cases[] = {
        {"wide", 900, "a1", 0, {}, QPointF(10 + 248, 20 + 32 + 52 + 26)},
        {"narrow", 600, "a1", 0, {}, QPointF(10 + 200, 20 + 32 + 52 + 26)},
        {"scrolled", 600, "a1", 50, {}, QPointF(10 + 200, 20 + 32 + 52 + 26 - 50)},
        {"scrolled out above", 600, "a0", 500, {}, QPointF(10 + 200, 20)},
        {"below", 600, "b9", 0, {}, QPointF(10 + 200, 20 + 400 - 1)},
        {"folded group", 600, "a1", 0, {"A"}, std::nullopt},
        {"no selection", 600, "", 0, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        List list({2, 10});
        list.update([&](GroupedListState& s, Context& ctx) {
            // Selecting comes before folding, because select_id would unfold the group again and
            // the folded case needs an item that is selected but hidden.
            if (!c.select.empty())
                s.select_id(c.select, ctx);
            for (const auto& key : c.collapsed)
                s.set_collapsed(key, true, ctx);
            s.measure_rows(16);
            *s.viewport = QRectF(10, 20, c.width, 400);
            // Scrolling down is a negative offset.
            s.scroll.set_offset(QPointF(0, -c.scrolled));
        });
        EXPECT_EQ(list.state().context_menu_point(), c.point) << c.what;
    }
}

} // namespace
