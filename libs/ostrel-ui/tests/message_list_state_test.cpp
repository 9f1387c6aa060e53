#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <ostrel_ui/message_list/state.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

using namespace ostrel_ui::message_list;
using Kind = MessageListEntry::Kind;
using Ctx = MessageListState::Context;

} // namespace

namespace ostrel_ui::message_list {
void PrintTo(const ScrollAnchor& a, std::ostream* os) {
    *os << a.id << " @ " << a.offset;
}
} // namespace ostrel_ui::message_list

namespace {

std::vector<MessageRow> plain_rows(std::size_t n) {
    std::vector<MessageRow> rows(n);
    for (std::size_t i = 0; i < n; ++i)
        rows[i].id = "m" + std::to_string(i);
    return rows;
}

// A list state holding `rows` in the groups `sizes` (one group of all rows when empty), with the
// events it emitted counted.
struct Fixture {
    ui_kit::Handle<MessageListState> list = ui_kit::App::current().make<MessageListState>();
    int changes = 0;
    std::vector<std::string> opened;
    ui_kit::Subscription events =
        ui_kit::subscribe<MessageListEvent>(list, [this](const MessageListEvent& e) {
            if (auto* open = std::get_if<MessageListEvent::Open>(&e.value))
                opened.push_back(open->id);
            else
                ++changes;
        });

    explicit Fixture(std::vector<MessageRow> rows, std::vector<std::size_t> sizes = {},
                     float rem = 16) {
        if (sizes.empty())
            sizes = {rows.size()};
        std::vector<std::string> labels(sizes.size(), "Heute");
        list.update([&](MessageListState& s, Ctx& ctx) {
            s.replace_rows(std::make_shared<RowList>(std::move(rows)), labels, sizes, ctx);
            s.set_rem_size(rem);
        });
        changes = 0;
    }
    void run(const std::function<void(MessageListState&, Ctx&)>& fn) { list.update(fn); }
    const MessageListState& state() const { return list.read(); }
};

TEST(MessageListRows, GroupsFlattenToHeadersAndRowsAndEmptyGroupsVanish) {
    using E = MessageListEntry;
    struct Case {
        std::vector<std::size_t> sizes;
        std::vector<E> entries;
        std::vector<std::size_t> entry_of_row;
    };
    const Case cases[] = {
        {{2, 0, 1},
         {E::header(0), E::message(0), E::message(1), E::header(2), E::message(2)},
         {1, 2, 4}},
        {{0, 0}, {}, {}},
        {{3}, {E::header(0), E::message(0), E::message(1), E::message(2)}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        Flattened f = flatten_groups(c.sizes);
        EXPECT_EQ(f.entries, c.entries);
        EXPECT_EQ(f.entry_of_row, c.entry_of_row);
    }
}

TEST(MessageListRows, HeightsFollowTheRemAndAreBuiltOncePerRem) {
    auto rows = plain_rows(3);
    rows[1].categories = {{"Projekt", std::nullopt}}; // tall without attachment
    rows[2].has_attachment = true;
    Fixture f(std::move(rows), {1, 2});
    auto heights_at = [&](float rem) {
        f.run([&](MessageListState& s, Ctx&) { s.set_rem_size(rem); });
        std::vector<float> out;
        for (const auto& size : *f.state().heights)
            out.push_back(size.height);
        return out;
    };
    EXPECT_EQ(heights_at(16), (std::vector<float>{28, 72, 28, 96, 96}));
    auto built = f.state().heights;
    heights_at(16);
    EXPECT_EQ(f.state().heights, built); // the same list: not rebuilt
    EXPECT_EQ(heights_at(20), (std::vector<float>{35, 90, 35, 120, 120}));
    EXPECT_NE(f.state().heights, built);
}

TEST(MessageListRows, TheRowCacheNeverHoldsMoreThan512RowsAndOneRange) {
    Fixture f(plain_rows(5000));
    std::size_t most = 0;
    for (std::size_t i = 0; i < 600; ++i) {
        std::size_t begin = (i * 37) % 4980;
        f.run([&](MessageListState& s, Ctx&) { s.render_range({begin, begin + 12}); });
        most = std::max(most, f.state().row_cache.size());
        ASSERT_TRUE(f.state().row_cache.contains(f.state().entries[begin + 1].index));
    }
    EXPECT_LE(most, kRowCacheLimit + 12);
    EXPECT_GT(most, kRowCacheLimit); // it was emptied only once it had passed the limit
    // An entry past the source's rows is not fetched.
    f.run([&](MessageListState& s, Ctx&) {
        s.row_cache.clear();
        s.render_range({0, 99999});
    });
    EXPECT_EQ(f.state().row_cache.size(), 5000u);
}

TEST(MessageListRows, TheScrollAnchorIsKeptByIdAcrossAReload) {
    // Two groups of four rows: header 0 at 0, rows 0-3 at 28…316, header 1 at 316, row 4 at 344.
    Fixture f(plain_rows(8), {4, 4});
    auto scroll_to = [&](double y) {
        f.run([&](MessageListState& s, Ctx&) { s.scroll.set_offset({0, -y}); });
    };
    scroll_to(0);
    EXPECT_EQ(f.state().row_at_offset(), std::nullopt); // at the top
    scroll_to(50);
    EXPECT_EQ(f.state().row_at_offset(), (ScrollAnchor{"m0", 22}));
    scroll_to(320); // inside the second header: its first row, above the viewport top
    auto anchor = f.state().row_at_offset();
    EXPECT_EQ(anchor, (ScrollAnchor{"m4", -24}));

    // A reload that puts two rows before m4's group: restoring shows the header again.
    auto rows = plain_rows(10);
    rows[8].id = "x8";
    rows[9].id = "x9";
    std::rotate(rows.begin(), rows.begin() + 8, rows.end()); // x8 x9 m0 … m7
    f.run([&](MessageListState& s, Ctx& ctx) {
        s.replace_rows(std::make_shared<RowList>(rows), {"Heute", "Gestern"}, {6, 4}, ctx);
    });
    // Header 1 now starts at 28 + 6 × 72 = 460, m4 at 488: the viewport is 4 px into the header
    // as before.
    EXPECT_EQ(f.state().scroll.offset().y(), -464);
    EXPECT_EQ(f.state().row_at_offset(), (ScrollAnchor{"m4", -24}));

    // A reload without the anchor's message leaves the offset alone.
    scroll_to(500);
    auto kept = f.state().row_at_offset();
    ASSERT_TRUE(kept.has_value());
    auto others = plain_rows(3);
    for (auto& r : others)
        r.id = "y" + r.id;
    f.run([&](MessageListState& s, Ctx& ctx) {
        s.replace_rows(std::make_shared<RowList>(others), {"Heute"}, {3}, ctx);
    });
    EXPECT_EQ(f.state().scroll.offset().y(), -500);
}

TEST(MessageListRows, AReloadKeepsTheSelectionByIdAndTellsWhenItsSizeChanged) {
    Fixture f(plain_rows(5));
    f.run([](MessageListState& s, Ctx&) {
        s.selected = {1, 3};
        s.anchor = 1;
        s.cursor = 3;
    });
    auto rows = plain_rows(5);
    std::swap(rows[0], rows[3]); // m3 first
    f.run([&](MessageListState& s, Ctx& ctx) {
        s.replace_rows(std::make_shared<RowList>(rows), {"Heute"}, {5}, ctx);
    });
    EXPECT_EQ(f.state().selected, (std::set<RowIndex>{0, 1}));
    EXPECT_EQ(f.state().anchor, 1u);
    EXPECT_EQ(f.state().cursor, 0u);
    EXPECT_EQ(f.changes, 0);
    rows.erase(rows.begin()); // m3 gone
    f.run([&](MessageListState& s, Ctx& ctx) {
        s.replace_rows(std::make_shared<RowList>(rows), {"Heute"}, {4}, ctx);
    });
    EXPECT_EQ(f.state().selected, (std::set<RowIndex>{0}));
    EXPECT_EQ(f.state().cursor, std::nullopt);
    EXPECT_EQ(f.changes, 1);
}

using Step = std::function<void(MessageListState&, Ctx&)>;
Step key(Move m, bool extend = false) {
    return [=](MessageListState& s, Ctx& ctx) { s.move(m, extend, ctx); };
}
Step click(RowIndex r, Click c = {}) {
    return [=](MessageListState& s, Ctx& ctx) { s.click_row(r, c, ctx); };
}
Step ctrl_click(RowIndex r) {
    return click(r, Click{true, false, true, 1});
}
Step select_all() {
    return [](MessageListState& s, Ctx& ctx) { s.select_all(ctx); };
}

struct SelectionCase {
    const char* name;
    std::size_t rows;
    std::set<RowIndex> selected;
    std::optional<RowIndex> anchor, cursor;
    std::vector<Step> steps;
    std::set<RowIndex> want_selected;
    std::optional<RowIndex> want_anchor, want_cursor;
    int want_changes;
    std::vector<std::string> want_opened = {};
};

TEST(MessageListSelection, OperationsGiveTheirTargetsAndOneEventPerChange) {
    auto right_press = [](RowIndex r) -> Step {
        return [=](MessageListState& s, Ctx& ctx) { s.ensure_selected(r, ctx); };
    };
    const SelectionCase cases[] = {
        {"down from none", 10, {}, {}, {}, {key(Move::Down)}, {0}, 0, 0, 1},
        {"up from none", 10, {}, {}, {}, {key(Move::Up)}, {9}, 9, 9, 1},
        {"page down from none", 10, {}, {}, {}, {key(Move::PageDown)}, {0}, 0, 0, 1},
        {"up at row 0", 10, {0}, 0, 0, {key(Move::Up)}, {0}, 0, 0, 0},
        {"end then down", 10, {}, {}, {}, {key(Move::Last), key(Move::Down)}, {9}, 9, 9, 1},
        {"shift-down twice, shift-up thrice",
         10,
         {3},
         3,
         3,
         {key(Move::Down, true), key(Move::Down, true)},
         {3, 4, 5},
         3,
         5,
         2},
        {"then shift-up thrice",
         10,
         {3, 4, 5},
         3,
         5,
         {key(Move::Up, true), key(Move::Up, true), key(Move::Up, true)},
         {2, 3},
         3,
         2,
         3},
        {"ctrl-clicks 1 4 7, shift-click 9",
         10,
         {},
         {},
         {},
         {ctrl_click(1), ctrl_click(4), ctrl_click(7), click(9, Click{true, true, false, 1})},
         {7, 8, 9},
         7,
         9,
         4},
        {"ctrl-click on the only selected row", 10, {4}, 4, 4, {ctrl_click(4)}, {}, 4, 4, 1},
        {"a click from the keyboard ignores modifiers",
         10,
         {1},
         1,
         1,
         {click(5, Click{false, true, true, 1})},
         {5},
         5,
         5,
         1},
        {"select all with a stale cursor", 20, {}, 3, 50, {select_all()}, {}, 0, 19, 1},
        {"select all on an empty list", 0, {}, {}, {}, {select_all()}, {}, {}, {}, 0},
        {"right-press inside a selection",
         10,
         {2, 3, 4},
         2,
         4,
         {right_press(3)},
         {2, 3, 4},
         2,
         4,
         0},
        {"right-press outside it", 10, {2, 3, 4}, 2, 4, {right_press(7)}, {7}, 7, 7, 1},
        {"clearing an empty selection",
         10,
         {},
         {},
         {},
         {[](MessageListState& s, Ctx& ctx) { s.clear_selection(ctx); }},
         {},
         {},
         {},
         0},
        {"double click opens",
         10,
         {},
         {},
         {},
         {click(6, Click{true, false, false, 2})},
         {6},
         6,
         6,
         1,
         {"m6"}},
        {"triple click does not",
         10,
         {6},
         6,
         6,
         {click(6, Click{true, false, false, 3})},
         {6},
         6,
         6,
         0},
        {"enter opens the cursor row",
         10,
         {2},
         2,
         2,
         {[](MessageListState& s, Ctx& ctx) { s.open(ctx); }},
         {2},
         2,
         2,
         0,
         {"m2"}},
        {"enter without cursor",
         10,
         {},
         {},
         {},
         {[](MessageListState& s, Ctx& ctx) { s.open(ctx); }},
         {},
         {},
         {},
         0},
        {"select_id",
         10,
         {},
         {},
         {},
         {[](MessageListState& s, Ctx& ctx) {
             s.select_id("m8", ctx);
             s.select_id("nope", ctx);
         }},
         {8},
         8,
         8,
         1},
    };
    for (const SelectionCase& c : cases) {
        Fixture f(plain_rows(c.rows));
        f.run([&](MessageListState& s, Ctx&) {
            s.selected = c.selected;
            s.anchor = c.anchor;
            s.cursor = c.cursor;
        });
        if (c.name == std::string("select all with a stale cursor")) {
            EXPECT_EQ(f.state().source->len(), 20u);
        }
        for (const Step& step : c.steps)
            f.run(step);
        if (c.name == std::string("select all with a stale cursor")) {
            std::set<RowIndex> all;
            for (RowIndex r = 0; r < 20; ++r)
                all.insert(r);
            EXPECT_EQ(f.state().selected, all) << c.name;
        } else {
            EXPECT_EQ(f.state().selected, c.want_selected) << c.name;
        }
        EXPECT_EQ(f.state().anchor, c.want_anchor) << c.name;
        EXPECT_EQ(f.state().cursor, c.want_cursor) << c.name;
        EXPECT_EQ(f.changes, c.want_changes) << c.name;
        EXPECT_EQ(f.opened, c.want_opened) << c.name;
    }
}

TEST(MessageListSelection, MovesBringTheCursorIntoViewAndTheFirstRowBringsItsHeader) {
    Fixture f(plain_rows(10), {4, 6});
    struct Case {
        Move move;
        std::size_t want_item;
    };
    // Rows 0-3 are entries 1-4; header 1 is entry 5; rows 4-9 are entries 6-11.
    const Case cases[] = {{Move::First, 0}, {Move::Down, 2}, {Move::Last, 11}, {Move::Up, 10}};
    for (const Case& c : cases) {
        f.run([&](MessageListState& s, Ctx& ctx) { s.move(c.move, false, ctx); });
        ASSERT_TRUE(f.state().scroll.pending().has_value());
        EXPECT_EQ(f.state().scroll.pending()->index, c.want_item);
    }
    // Up at row 0 changes nothing but still asks for the header.
    f.run([](MessageListState& s, Ctx& ctx) {
        s.move(Move::First, false, ctx);
        s.scroll.take_pending();
        s.move(Move::Up, false, ctx);
    });
    ASSERT_TRUE(f.state().scroll.pending().has_value());
    EXPECT_EQ(f.state().scroll.pending()->index, 0u);
    // Select all never scrolls.
    f.run([](MessageListState& s, Ctx& ctx) {
        s.scroll.take_pending();
        s.select_all(ctx);
    });
    EXPECT_FALSE(f.state().scroll.pending().has_value());
}

TEST(MessageListSelection, APageIsTheRowsThatFitLessOne) {
    struct Case {
        double viewport;
        float rem;
        std::size_t rows;
    };
    const Case cases[] = {{400, 16, 4}, {100, 16, 1}, {0, 16, 1}, {450, 20, 4}, {1e30, 16, 0}};
    for (const Case& c : cases) {
        Fixture f(plain_rows(3), {}, c.rem);
        f.run([&](MessageListState& s, Ctx&) { s.scroll.set_viewport({300, c.viewport}); });
        if (c.rows == 0)
            EXPECT_GT(f.state().page_rows(), 1000000u);
        else
            EXPECT_EQ(f.state().page_rows(), c.rows) << c.viewport;
    }
    Fixture f(plain_rows(30));
    f.run([](MessageListState& s, Ctx& ctx) {
        s.scroll.set_viewport({300, 400});
        s.cursor = 10;
        s.move(Move::PageDown, false, ctx);
    });
    EXPECT_EQ(f.state().cursor, 14u);
    f.run([](MessageListState& s, Ctx& ctx) { s.move(Move::PageUp, true, ctx); });
    EXPECT_EQ(f.state().cursor, 10u);
    EXPECT_EQ(f.state().selected, (std::set<RowIndex>{10, 11, 12, 13, 14}));
}

TEST(MessageListSelection, SelectedRowsSkipRowsBeyondTheSource) {
    Fixture f(plain_rows(10));
    f.run([](MessageListState& s, Ctx&) {
        s.selected = {2, 30};
        s.cursor = 30;
    });
    EXPECT_EQ(f.state().selected_rows(), std::vector<std::string>{"m2"});
    EXPECT_EQ(f.state().cursor_row(), std::nullopt);
}

} // namespace
