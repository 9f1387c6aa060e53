/*
 * Drives the grouped list's widget in an open window with Qt mouse, key and accessibility calls,
 * and compares painted pixels with theme colours. Each test goes through show, which builds a
 * state, subscribes to its events and places the widget below a text field; the test then acts,
 * settles, and reads the state, the counters or a grabbed image. Theme, theme mode and icon assets
 * belong to the application and outlive the fixture, so TearDown resets them for the next test.
 */
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_ui/grouped_list/grouped_list.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <string>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace gl = ostrel_ui::grouped_list;
namespace kit = ui_kit::widgets;
using gl::GroupedListEvent;
using gl::GroupedListState;
using Context = GroupedListState::Context;

// Reads the theme in force at the time of the call, so expected colours follow set_rem and a
// change of mode.
QColor theme(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

// Compares channel by channel and ignores alpha. The default allows for small rounding
// differences; the searches for ink pass a larger value to skip faint edges.
bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Groups "A", "B", … of the given sizes; items "a0", "a1", … named after their group.
GroupedListState::Input groups_of(std::vector<std::size_t> counts) {
    GroupedListState::Input input;
    for (std::size_t g = 0; g < counts.size(); ++g) {
        std::string key(1, char('A' + g));
        std::vector<gl::GroupedItem> items;
        for (std::size_t i = 0; i < counts[g]; ++i) {
            std::string id = std::string(1, char('a' + g)) + std::to_string(i);
            items.push_back({id, "Kontakt " + id});
        }
        input.emplace_back(gl::GroupHeader{key, "Gruppe " + key}, std::move(items));
    }
    return input;
}

// Changes the rem through a light theme whose font size is px, which has to be loaded before it
// can be chosen by name. ASSERT_TRUE leaves only this function, so a caller carries on after a
// failure here.
void set_rem(double px) {
    auto& app = ui_kit::App::current();
    // The name carries the size, so different whole sizes get different themes. Fractions are cut
    // off: 16.5 would share its name with 16.
    std::string name = "rem " + std::to_string(int(px));
    std::string set = R"({"name": "test", "themes": [{"name": ")" + name +
                      R"(", "mode": "light", "font.size": )" + std::to_string(px) + "}]}";
    ASSERT_TRUE(app.themes().load_set(set));
    ASSERT_TRUE(app.themes().set_light(name));
    // The mode itself stays the same; the notify is there to make its observers run again with the
    // new theme.
    app.theme_mode().update([](ui_kit::ThemeMode&, auto& ctx) { ctx.notify(); });
}

class GroupedListViewTest : public ::testing::Test {
protected:
    void SetUp() override { ostrel_ui::icons::install_icon_assets(); }
    void TearDown() override {
        // The guard covers tests that have already closed their last window themselves.
        if (window.is_open())
            window.window()->close();
        // The resets stand here and not at the end of a test, because a failed assertion leaves
        // the test early.
        set_rem(16);
        ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
            m.choice = ui_kit::ThemeMode::Choice::System;
            ctx.notify();
        });
        kit::install_assets(nullptr);
    }

    // The list (below a text field that Tab leaves for it) in a window of `width` × 400.
    gl::GroupedList* show(std::vector<std::size_t> counts, int width = 600,
                          Qt::LayoutDirection direction = Qt::LeftToRight) {
        state = ui_kit::App::current().make<GroupedListState>(GroupedListState().with_texts(
            {"Kontakte", "Keine Kontakte", "Aufklappen", "Zuklappen"}));
        // The groups go in before the subscription exists, so the counters show only what happens
        // after the setup.
        update([&](GroupedListState& s, Context& ctx) { s.set_groups(groups_of(counts), ctx); });
        events = ui_kit::subscribe<GroupedListEvent>(*state, [this](const GroupedListEvent& e) {
            if (std::holds_alternative<GroupedListEvent::SelectionChanged>(e.value))
                ++changes;
            else
                opened.push_back(std::get<GroupedListEvent::Open>(e.value).id.str());
        });
        // The height of 440 is the field's 40 plus the list's 400; with margins and spacing at 0
        // nothing else takes room.
        window = kit::open_window({"velkMail", width, 440}, [&](kit::Root& root) {
            // Set on the root, because child widgets inherit the layout direction from their
            // parent.
            root.setLayoutDirection(direction);
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            // field and list are children of content and are deleted with it, so pointers kept
            // from an earlier show must not be used once its window is gone.
            field = new QLineEdit(content);
            field->setFixedHeight(40);
            layout->addWidget(field);
            list = new gl::GroupedList(*state, content);
            list->setFixedHeight(400);
            layout->addWidget(list);
            return content;
        });
        // Keyboard focus needs an active window. The wait is checked with EXPECT, because an
        // ASSERT macro needs a function that returns void and this one returns the list.
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        kit::testing::run_pending();
        kit::testing::run_pending();
        return list;
    }
    template <class F> void update(F fn) {
        state->update([&](GroupedListState& s, Context& ctx) { fn(s, ctx); });
    }
    // The first pass may queue further work, which the second one runs. Call it after a change and
    // before reading geometry, pixels or accessibility.
    void settle() {
        kit::testing::run_pending();
        kit::testing::run_pending();
    }
    // The rectangle comes from list->rows(). The tests use it for clicks on that widget and also
    // for pixels in an image of list, which fits only while the rows start at the list's top left
    // corner.
    QRectF row(std::size_t r) { return list->rows()->item_rect(r); }
    QPoint middle(std::size_t r) { return row(r).center().toPoint(); }
    QImage grab(double scale = 1) { return kit::testing::grab(list, scale); }

    std::optional<ui_kit::Handle<GroupedListState>> state;
    ui_kit::Subscription events;
    // show does not clear changes or opened, so a test that calls it more than once reads running
    // totals.
    int changes = 0;
    std::vector<std::string> opened;
    kit::WindowHandle window;
    QLineEdit* field = nullptr;
    gl::GroupedList* list = nullptr;
};

TEST_F(GroupedListViewTest, RowsAreMeasuredForTheWindowsRem) {
    struct Case {
        double rem;
        bool collapsible;
        double item, header;
    } cases[] = {{16, true, 52, 32}, {20, true, 65, 40}, {20, false, 65, 35}};
    for (const auto& c : cases) {
        set_rem(c.rem);
        show({1, 2});
        // The field is written directly, so rebuild_rows and notify have to follow before the new
        // header height can be seen.
        update([&](GroupedListState& s, Context& ctx) {
            s.collapsible = c.collapsible;
            s.rebuild_rows();
            ctx.notify();
        });
        settle();
        EXPECT_EQ(row(0).height(), c.header) << c.rem;
        EXPECT_EQ(row(1).height(), c.item) << c.rem;
        // Group B's header begins where A's only item ends, at 32 + 52 = 84 for a rem of 16.
        EXPECT_EQ(row(2).top(), c.header + c.item) << c.rem;
        // show puts a new window into the same member, so each round closes its own first.
        window.window()->close();
    }
}

TEST_F(GroupedListViewTest, HeadersSelectionAndItsBarArePaintedAtTheStartEdge) {
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        show({2, 1}, 600, direction);
        update([](GroupedListState& s, Context& ctx) { s.select_id("a1", ctx); });
        settle();
        // The points below are the same for both scales, although the image at scale 2 measures
        // 1200 × 800.
        for (double scale : {1.0, 2.0}) {
            QImage image = grab(scale);
            EXPECT_EQ(image.size(), QSize(int(600 * scale), int(400 * scale)));
            // The rows are header, a0, a1, header, b0, so row 2 is the selected a1 and row 1 an
            // unselected item to compare with.
            QRectF header = row(0), selected = row(2), plain = row(1);
            // The bar follows the start edge: the left one, or the right one when the direction is
            // reversed. One pixel in must show the bar's colour and four pixels in the row's own
            // background, so the bar has to end in between.
            double start =
                direction == Qt::LeftToRight ? selected.left() + 1 : selected.right() - 1;
            double inside =
                direction == Qt::LeftToRight ? selected.left() + 4 : selected.right() - 4;
            double mid = selected.center().y();
            EXPECT_TRUE(near(kit::testing::pixel(image, {start, mid}), theme("list.active.border")))
                << direction << " " << scale;
            EXPECT_TRUE(
                near(kit::testing::pixel(image, {inside, mid}), theme("list.active.background")))
                << direction << " " << scale;
            EXPECT_TRUE(near(kit::testing::pixel(image, {start, plain.center().y()}),
                             theme("list.background")))
                << direction << " " << scale;
            // Taken two pixels below the header's top edge, to stay above its line of text.
            EXPECT_TRUE(near(kit::testing::pixel(image, {header.center().x(), header.top() + 2}),
                             theme("list.head.background")))
                << direction << " " << scale;
        }
        window.window()->close();
    }
}

// The ink of the chevron in the header's toggle: where its rightmost pixel lies against the
// toggle's vertical middle ("›" ends in its point, "‹" in its two arms).
struct Chevron {
    bool found = false;
    double start_y = 0, end_y = 0; // rows of the leftmost and rightmost ink
};
// Scans the box for pixels unlike ground and notes the row in which the leftmost and the rightmost
// one lie. On a tie the strict comparisons keep the upper row, so at the open end of the chevron
// the upper arm counts. Widget coordinates are used as image pixels, so the image has to be
// grabbed at scale 1.
Chevron chevron_in(const QImage& image, QRectF box, QColor ground) {
    Chevron c;
    // Any pixel beats these start values, so the first ink sets both ends. Without ink, found
    // stays false and both y values stay 0.
    int left = INT_MAX, right = -1;
    for (int y = int(box.top()); y < int(box.bottom()); ++y)
        for (int x = int(box.left()); x < int(box.right()); ++x) {
            // The wide tolerance drops pale edge pixels that are only partly covered by the
            // stroke.
            if (near(image.pixelColor(x, y), ground, 60))
                continue;
            c.found = true;
            if (x < left) {
                left = x;
                c.start_y = y;
            }
            if (x > right) {
                right = x;
                c.end_y = y;
            }
        }
    return c;
}

TEST_F(GroupedListViewTest, TheToggleFoldsItsGroupAndItsChevronFollowsTheDirection) {
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        show({2, 1}, 600, direction);
        // Folding A moves the rows below its header but not the header itself, so this rectangle
        // serves for both clicks.
        QRectF toggle = list->toggle_rect(row(0));
        if (direction == Qt::LeftToRight)
            EXPECT_EQ(toggle.left(), 8);
        else
            EXPECT_EQ(toggle.right(), row(0).right() - 8);
        EXPECT_EQ(list->rows()->hit_test(toggle.center())->str(), "grouped-list-header-0");
        QTest::mouseClick(list->rows(), Qt::LeftButton, {}, toggle.center().toPoint());
        settle();
        // Only A's two items have gone; b0 moves up to row 2 and keeps its item index 2.
        EXPECT_EQ(state->read().rows,
                  (std::vector<gl::Row>{gl::Row::header(0), gl::Row::header(1), gl::Row::item(2)}));
        // A click on the toggle folds the group and selects nothing.
        EXPECT_FALSE(state->read().selected);
        // Collapsed: "›" points to the end, its point at the end side, level with the middle.
        Chevron folded = chevron_in(grab(), toggle, theme("list.head.background"));
        ASSERT_TRUE(folded.found);
        double middle = toggle.center().y();
        // Left to right, the rightmost ink is the tip, close to the middle, and the leftmost
        // belongs to an arm, away from it. Right to left swaps the two.
        if (direction == Qt::LeftToRight) {
            EXPECT_LT(std::abs(folded.end_y - middle), 2.5);
            EXPECT_GT(std::abs(folded.start_y - middle), 2.5);
        } else {
            EXPECT_LT(std::abs(folded.start_y - middle), 2.5);
            EXPECT_GT(std::abs(folded.end_y - middle), 2.5);
        }
        auto* rows = QAccessible::queryAccessibleInterface(list->rows());
        // The name ends with what the toggle would do, not with the present state: folded A takes
        // the third text given to with_texts, open B the fourth.
        EXPECT_EQ(rows->child(0)->text(QAccessible::Name), "Gruppe A, Aufklappen");
        EXPECT_EQ(rows->child(1)->text(QAccessible::Name), "Gruppe B, Zuklappen");
        QTest::mouseClick(list->rows(), Qt::LeftButton, {}, toggle.center().toPoint());
        settle();
        EXPECT_EQ(state->read().rows.size(), 5U);
        window.window()->close();
    }
}

TEST_F(GroupedListViewTest, AClickSelectsOnceAndADoubleClickOpensOnce) {
    show({2, 1});
    // Row 2 is a1, which is item 1; row 4, used below, is b0, item 2.
    QTest::mouseClick(list->rows(), Qt::LeftButton, {}, middle(2));
    settle();
    EXPECT_EQ(state->read().selected, 1U);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(opened.empty());
    // A double click brings more than one press, but the selection changes once, so changes goes
    // from 1 to 2.
    QTest::mouseDClick(list->rows(), Qt::LeftButton, {}, middle(4));
    settle();
    EXPECT_EQ(state->read().selected, 2U);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(opened, std::vector<std::string>{"b0"});
    EXPECT_TRUE(list->hasFocus());
    // The id is built from the item index 2, not from the row 4.
    EXPECT_EQ(list->rows()->hit_test(QPointF(middle(4)))->str(), "grouped-list-item-2");
    // The hand shows over what a click acts on.
    struct Spot {
        QPoint at;
        Qt::CursorShape shape;
    } spots[] = {
        {middle(1), Qt::PointingHandCursor},
        {QPoint(300, middle(0).y()), Qt::ArrowCursor},
        {list->toggle_rect(row(3)).center().toPoint(), Qt::PointingHandCursor},
    };
    // The last spot leaves the pointer on the toggle of row 3, and the hover check further down
    // relies on that, so a spot added after it would break the check.
    for (const auto& spot : spots) {
        QTest::mouseMove(list->rows(), spot.at);
        EXPECT_EQ(list->rows()->cursor().shape(), spot.shape) << spot.at.x() << "," << spot.at.y();
    }
    // The toggle under the pointer is filled as a ghost button is (in the dark theme, where the
    // fill differs from the header's).
    auto mode = [](ui_kit::ThemeMode::Choice choice) {
        ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
            m.choice = choice;
            ctx.notify();
        });
    };
    mode(ui_kit::ThemeMode::Choice::Dark);
    // If the two colours were alike, the pixel checks below could not tell a filled toggle from an
    // unfilled one.
    ASSERT_FALSE(near(theme("secondary.hover.background"), theme("list.head.background")));
    // A point near the toggle's edge, clear of the chevron, whose ink would cover the fill.
    QPointF toggle = list->toggle_rect(row(3)).topLeft() + QPointF(3, 12);
    EXPECT_TRUE(near(kit::testing::pixel(grab(), toggle), theme("secondary.hover.background")));
    QTest::mouseMove(list->rows(), middle(1));
    EXPECT_TRUE(near(kit::testing::pixel(grab(), toggle), theme("list.head.background")));
    mode(ui_kit::ThemeMode::Choice::System);
}

TEST_F(GroupedListViewTest, KeysMoveAndEnterOpens) {
    show({2, 1});
    list->setFocus();
    // Nothing is selected yet, so Enter has no item to open.
    kit::testing::press(list, "enter");
    EXPECT_TRUE(opened.empty());
    // The third Down stands on the second group's header, the fourth on its item.
    for (int i = 0; i < 4; ++i)
        kit::testing::press(list, "down");
    EXPECT_EQ(state->read().selected, 2U);
    kit::testing::press(list, "home");
    EXPECT_EQ(state->read().selected, 0U);
    kit::testing::press(list, "end");
    kit::testing::press(list, "enter");
    EXPECT_EQ(opened, std::vector<std::string>{"b0"});
    // The four Downs give three changes, since the stop on the header gives none; Home and End add
    // one each.
    EXPECT_EQ(changes, 5);
}

// As in a tree: the arrows stop on group headers too, so that a folded group can be reached;
// Right, Enter or Space opens it, Left folds it or steps from an item up to its header, Right on
// an open header steps onto its first item. Standing on a header leaves the selection alone, and
// Enter there opens no item.
TEST_F(GroupedListViewTest, ArrowKeysReachGroupHeadersThatOpenAndFoldByKeyboard) {
    show({2, 1});
    update([](GroupedListState& s, Context& ctx) { s.set_collapsed("B", true, ctx); });
    list->setFocus();
    settle();
    // Each entry holds the state after its key and starts where the previous one ended, so entries
    // cannot be reordered. With B folded there are four rows at first: header, a0, a1, header.
    struct Step {
        const char* key;
        // Stays 2 while Left steps from b0 to its header and then folds the group, so a selected
        // item may be hidden.
        std::optional<std::size_t> selected;
        const char* header; // the group the keyboard stands on; "" for none
        std::size_t rows;
    } steps[] = {
        {"down", 0, "", 4},   {"down", 1, "", 4},  {"down", 1, "B", 4},  {"right", 1, "B", 5},
        {"down", 2, "", 5},   {"left", 2, "B", 5}, {"left", 2, "B", 4},  {"space", 2, "B", 5},
        {"enter", 2, "B", 4}, {"up", 1, "", 4},    {"up", 0, "", 4},     {"up", 0, "A", 4},
        {"up", 0, "A", 4},    {"left", 0, "A", 2}, {"right", 0, "A", 4}, {"right", 0, "", 4},
    };
    int n = 0;
    for (const Step& step : steps) {
        kit::testing::press(list, step.key);
        settle();
        const GroupedListState& s = state->read();
        const std::string header = s.current_header ? s.current_header->str() : "";
        EXPECT_EQ(s.selected, step.selected) << n << " " << step.key;
        EXPECT_EQ(header, step.header) << n << " " << step.key;
        EXPECT_EQ(s.rows.size(), step.rows) << n << " " << step.key;
        // An empty string starts with its terminator, so steps that stand on an item skip this
        // check.
        if (*step.header != 0) {
            // Assistive technology hears which header has the keyboard.
            auto* rows = QAccessible::queryAccessibleInterface(list->rows());
            // The letter gives the group, 'B' - 'A' = 1, and the row is then looked up, because
            // folding shifts it: B's header is in row 3 while A is open and in row 1 while A is
            // folded.
            const std::size_t at = *s.row_of_header(std::size_t(*step.header - 'A'));
            EXPECT_TRUE(rows->child(int(at))->state().focused) << n;
        }
        ++n;
    }
    // The selection ran through 0, 1, 2, 1, 0. The last Right steps onto a0, which is still
    // selected, and adds no event.
    EXPECT_EQ(changes, 5);
    EXPECT_TRUE(opened.empty());
    kit::testing::press(list, "enter");
    EXPECT_EQ(opened, std::vector<std::string>{"a0"});

    // Where groups do not fold, the headers are no stops and Left, Right and Space go on.
    window.window()->close();
    show({2, 1});
    update([](GroupedListState& s, Context& ctx) {
        s.collapsible = false;
        s.rebuild_rows();
        ctx.notify();
    });
    list->setFocus();
    settle();
    // Three Downs now reach b0 without a stop on its header; Left and Space then change nothing.
    for (const char* key : {"down", "down", "down", "left", "space"})
        kit::testing::press(list, key);
    EXPECT_EQ(state->read().selected, 2U);
    EXPECT_FALSE(state->read().current_header);
    EXPECT_EQ(state->read().rows.size(), 5U);
}

TEST_F(GroupedListViewTest, TheFocusRingShowsAfterKeysAndGoesWithAClick) {
    show({2, 1});
    QColor ring = theme("ring");
    // Grabs a new image on each call, so it shows the list as it is at that moment.
    auto ring_at = [&](QPointF p) { return near(kit::testing::pixel(grab(), p), ring); };
    field->setFocus();
    settle();
    // Two headers of 32 and three items of 52 end at y = 220, so a point at y = 300 lies below the
    // rows and can only show a ring around the whole list.
    EXPECT_FALSE(ring_at({1, 300}));
    kit::testing::press(field, "tab");
    settle();
    ASSERT_TRUE(list->hasFocus());
    EXPECT_TRUE(ring_at({1, 300})) << "the whole list, nothing selected";
    kit::testing::press(list, "down");
    settle();
    EXPECT_FALSE(ring_at({1, 300}));
    EXPECT_TRUE(ring_at({row(1).center().x(), row(1).top() + 1})) << "the selected row";
    QTest::mouseClick(list->rows(), Qt::LeftButton, {}, middle(2));
    settle();
    EXPECT_FALSE(ring_at({row(2).center().x(), row(2).top() + 1}));
    // The flag lives in the shared state, and the click has to clear it although the list can
    // still take keys.
    EXPECT_FALSE(state->read().focus_visible);
    kit::testing::press(list, "down");
    settle();
    EXPECT_TRUE(ring_at({row(3).center().x(), row(3).top() + 1})) << "the group's header";
    // a1 is still the selected item, but the ring marks where the keyboard stands, which is now
    // the header below it.
    EXPECT_FALSE(ring_at({row(2).center().x(), row(2).top() + 1}));
    kit::testing::press(list, "down");
    settle();
    EXPECT_TRUE(ring_at({row(4).center().x(), row(4).top() + 1}));
    // A key that leaves the selection where it is brings it back too.
    QTest::mouseClick(list->rows(), Qt::LeftButton, {}, middle(4));
    settle();
    EXPECT_FALSE(ring_at({row(4).center().x(), row(4).top() + 1}));
    // b0 is the last row, so Down cannot move on; the key press alone turns the ring on again.
    kit::testing::press(list, "down");
    settle();
    EXPECT_TRUE(ring_at({row(4).center().x(), row(4).top() + 1}));
}

TEST_F(GroupedListViewTest, ContextMenuKeysReachTheSecondaryPressOfTheSelectedRow) {
    struct Case {
        int width;
        // Modifiers have to match exactly: Ctrl added to Shift+F10, or Shift added to the menu
        // key, opens nothing.
        const char* key;
        bool select;
        bool opens;
        // Distance from the list's left edge, a third of its width up to 248; unused where nothing
        // opens.
        int x;
    } cases[] = {
        {900, "shift-f10", true, true, 248}, {600, "shift-f10", true, true, 200},
        {600, "menu", true, true, 200},      {600, "ctrl-shift-f10", true, false, 0},
        {600, "shift-menu", true, false, 0}, {600, "shift-f10", false, false, 0},
    };
    for (const auto& c : cases) {
        show({2, 1}, c.width);
        // The callback fills this through a reference, so the window is closed at the end of the
        // round, before the vector goes out of scope.
        std::vector<std::pair<std::size_t, QPointF>> pressed;
        list->on_secondary_press(
            [&](std::size_t item, QPointF global) { pressed.emplace_back(item, global); });
        list->setFocus();
        if (c.select)
            update([](GroupedListState& s, Context& ctx) { s.select_id("a1", ctx); });
        settle();
        kit::testing::press(list, c.key);
        settle();
        // An ASSERT and not an EXPECT, because pressed[0] below needs an entry to exist.
        ASSERT_EQ(pressed.size(), c.opens ? 1U : 0U) << c.width << c.key;
        if (c.opens) {
            EXPECT_EQ(pressed[0].first, 1U);
            // The callback gets a screen position, which depends on where the window stands, so it
            // is mapped back before it is compared.
            QPointF local = list->mapFromGlobal(pressed[0].second);
            EXPECT_EQ(local.x(), c.x);
            // Row 2 is a1, whose middle is at 32 + 52 + 26 = 110.
            EXPECT_EQ(local.y(), row(2).center().y());
        }
        window.window()->close();
    }
}

TEST_F(GroupedListViewTest, ARightPressSelectsTheRowUnderThePointerForTheOwnersMenu) {
    show({2, 1});
    std::vector<std::size_t> pressed;
    list->on_secondary_press([&](std::size_t item, QPointF) { pressed.push_back(item); });
    // Press and release are sent one after the other, and the callback has to run once for the
    // pair.
    QTest::mousePress(list->rows(), Qt::RightButton, {}, middle(4));
    QTest::mouseRelease(list->rows(), Qt::RightButton, {}, middle(4));
    settle();
    EXPECT_EQ(pressed, std::vector<std::size_t>{2});
    EXPECT_EQ(state->read().selected, 2U);
    // Unlike select_id, a right press emits SelectionChanged; it opens nothing, though.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(opened.empty());
}

TEST_F(GroupedListViewTest, AssistiveTechnologyReadsItemsAsASelectableSet) {
    show({2, 1});
    update([](GroupedListState& s, Context& ctx) { s.select_id("b0", ctx); });
    settle();
    auto* rows = QAccessible::queryAccessibleInterface(list->rows());
    EXPECT_EQ(rows->text(QAccessible::Name), "Kontakte");
    // Headers count as children as well: two headers and three items.
    ASSERT_EQ(rows->childCount(), 5);
    // The place within the set is read through item(), hence the cast; a null result would mean
    // that the row has another accessible type.
    auto* item = dynamic_cast<kit::VirtualListItemAccessible*>(rows->child(4));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(QAccessible::Name), "Kontakt b0");
    EXPECT_TRUE(item->state().selected);
    // Counted from 1 over the items of all groups, leaving headers out: b0 is child 4 but the
    // third of three items.
    EXPECT_EQ(item->item().position, 3);
    EXPECT_EQ(item->item().set_size, 3);
    EXPECT_FALSE(rows->child(1)->state().selected);
    EXPECT_EQ(rows->child(3)->role(), QAccessible::Heading);
}

TEST_F(GroupedListViewTest, AListWithoutItemsShowsOnlyTheEmptyText) {
    // Both groups exist but hold no items, so neither of them gets a header row.
    show({0, 0});
    EXPECT_FALSE(list->rows()->isVisible());
    QImage image = grab();
    QColor ground = theme("list.background");
    // Collects the bounds of everything unlike the background. Without any such pixel, left and
    // top would pass their checks as INT_MAX, which is why bottom is asserted first.
    int left = INT_MAX, top = INT_MAX, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!near(image.pixelColor(x, y), ground, 20)) {
                left = std::min(left, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, 0) << "the empty text is drawn";
    EXPECT_GE(left, 16);
    EXPECT_GE(top, 16);
    // With the ink between y = 16 and y = 46 there is room for the text but for nothing further
    // down, such as a group header.
    EXPECT_LT(bottom, 16 + 30);
}

} // namespace
