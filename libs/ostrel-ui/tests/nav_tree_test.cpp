#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_ui/drag/drag.hpp>
#include <ostrel_ui/init.hpp>
#include <ostrel_ui/message_list/view.hpp>
#include <ostrel_ui/nav_tree/nav_tree.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/executor.hpp>
#include <ui_kit/widgets/drag.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace w = ui_kit::widgets;
using namespace ostrel_ui::nav_tree;
using ostrel_ui::drag::DragItems;
using TreeCtx = w::TreeState::Context;
namespace ml = ostrel_ui::message_list;

// Account (Posteingang (Projekte (2026 (Januar))), Entwürfe), Archiv (2025), Papierkorb
std::vector<w::TreeNode> folders() {
    return {
        {"account",
         "anna@example.org",
         {{"inbox",
           "Posteingang",
           {{"projects", "Projekte", {{"2026", "2026", {{"jan", "Januar", {}}}}}}}},
          {"drafts", "Entwürfe", {}}}},
        {"archive", "Archiv", {{"2025", "2025", {}}}},
        {"trash", "Papierkorb", {}},
    };
}

std::vector<ml::MessageRow> messages(std::size_t n) {
    std::vector<ml::MessageRow> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i].id = "m" + std::to_string(i);
        out[i].sender = "Anna Berg";
        out[i].subject = "Quartalsbericht " + std::to_string(i);
        out[i].date = "09:40";
    }
    return out;
}

// Records the right presses that reach a widget, in the tree's coordinates.
struct PressLog final : QObject {
    QWidget* tree;
    std::vector<QPoint> presses;
    explicit PressLog(QWidget* t) : tree(t) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::RightButton)
                presses.push_back(
                    static_cast<QWidget*>(watched)->mapTo(tree, e->position().toPoint()));
        }
        return QObject::eventFilter(watched, event);
    }
};

// A window with the message list at the start and the navigation tree beside it.
struct Fixture {
    ui_kit::Handle<w::TreeState> state = ui_kit::App::current().make<w::TreeState>();
    ui_kit::Handle<ml::MessageListState> list;
    std::shared_ptr<ui_kit::ManualExecutor> clock = std::make_shared<ui_kit::ManualExecutor>();
    w::WindowHandle window;
    NavTreeView* tree = nullptr;
    ml::MessageListView* messages_view = nullptr;
    std::vector<std::string> selected;                      // on_select
    std::vector<std::pair<std::string, DragItems>> dropped; // on_drop
    std::vector<std::string> menus;                         // context_menu
    std::vector<std::string> refused;                       // can_drop is false here

    explicit Fixture(int tree_width = 300, int tree_height = 400,
                     Qt::LayoutDirection direction = Qt::LeftToRight)
        : list(ui_kit::App::current().make<ml::MessageListState>(
              ml::MessageListState().with_drag_source(
                  {"mail-message",
                   std::make_shared<const std::function<std::string(std::size_t)>>(
                       [](std::size_t n) { return std::to_string(n) + " Nachrichten"; })}))) {
        static const bool keys = [] {
            ostrel_ui::init(ui_kit::App::current());
            return true;
        }();
        (void)keys;
        state.update([](w::TreeState& s, TreeCtx& ctx) {
            s.set_nodes(folders(), ctx);
            s.set_expanded("account", true, ctx);
        });
        list.update([](ml::MessageListState& s, ml::MessageListState::Context& ctx) {
            s.replace_rows(std::make_shared<ml::RowList>(messages(3)), {"Heute"}, {3}, ctx);
        });
        NavTree value = NavTree::make(state);
        value.copy_kinds = {"mail-message"};
        value.badge = std::make_shared<const NavTree::BadgeFn>([](std::string_view id) {
            if (id == "inbox")
                return NavBadge::count(12);
            if (id == "drafts")
                return NavBadge::bracketed(3);
            return NavBadge{};
        });
        value.on_select = std::make_shared<const NavTree::SelectFn>(
            [this](std::string_view id, QWidget*) { selected.emplace_back(id); });
        value.context_menu =
            std::make_shared<const NavTree::MenuFn>([this](std::string_view id, w::Menu& menu) {
                menus.emplace_back(id);
                menu.item(w::MenuItem("Umbenennen"));
            });
        value.drop_target = NavDropTarget{
            std::make_shared<const std::function<bool(std::string_view, const DragItems&)>>(
                [this](std::string_view id, const DragItems&) {
                    return std::ranges::find(refused, id) == refused.end();
                }),
            std::make_shared<
                const std::function<void(std::string_view, const DragItems&, QWidget*)>>(
                [this](std::string_view id, const DragItems& items, QWidget*) {
                    dropped.emplace_back(std::string(id), items);
                })};
        window = w::open_window({"velkMail", 300 + tree_width, tree_height}, [&](w::Root&) {
            auto* content = new QWidget;
            content->setLayoutDirection(direction);
            auto* layout = new QHBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            messages_view = ml::MessageList{list}.render();
            messages_view->setFixedWidth(300);
            layout->addWidget(messages_view);
            tree = value.render(nullptr, clock);
            tree->setFixedSize(tree_width, tree_height);
            layout->addWidget(tree);
            return content;
        });
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        settle();
    }
    ~Fixture() {
        w::DragController::instance().cancel();
        if (window.window())
            window.window()->close();
    }
    void settle() {
        for (int i = 0; i < 3; ++i)
            w::testing::run_pending();
    }
    std::size_t index(std::string_view id) const { return *state.read().index_of(id); }
    QRectF row(std::string_view id) const { return tree->rows()->item_rect(index(id)); }
    void click(QPointF at) {
        QTest::mouseClick(tree->rows(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        settle();
    }
    void expand(std::string_view id) {
        state.update([&](w::TreeState& s, TreeCtx& ctx) { s.set_expanded(id, true, ctx); });
        settle();
    }
    void select(std::string_view id) {
        state.update([&](w::TreeState& s, TreeCtx& ctx) { s.select_index(s.index_of(id), ctx); });
        settle();
    }
    // Sends a pointer event to whatever lies under `at` (the tree's coordinates).
    void pointer(QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* top = window.window();
        QPoint in_top = tree->mapTo(top, at);
        QWidget* under = top->childAt(in_top);
        if (!under)
            under = top;
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(under->mapFrom(top, in_top)), QPointF(top->mapToGlobal(in_top)),
                      button, held, mods);
        QApplication::sendEvent(under, &e);
    }
    // Presses a message in the list and pulls it out, over to the tree's point `at`.
    void drag_message_to(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* rows = messages_view->rows();
        QPoint start(100, int(rows->height() > 60 ? 40 : 10));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(start),
                          QPointF(rows->mapToGlobal(start)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(rows, &press);
        QPoint pulled = start + QPoint(30, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(pulled), QPointF(rows->mapToGlobal(pulled)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rows, &move);
        ASSERT_TRUE(w::DragController::instance().active());
        pointer(QEvent::MouseMove, at, mods);
    }
    QPoint mid(std::string_view id, double x = 150) const {
        return QPoint(int(x), int(row(id).center().y()));
    }
    bool expanded(std::string_view id) const { return state.read().is_expanded(id); }
};

class NavTreeTest : public ::testing::Test {};

// The pointer's shape as the user sees it: the drag's cursor over everything, else the arrow.
Qt::CursorShape drag_cursor() {
    QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

TEST_F(NavTreeTest, RowsIndentBy16PerLevelAndLeavesKeepTheToggleRoom) {
    struct Case {
        const char* id;
        std::size_t depth;
        double toggle_left; // 4 + 16 × depth
        double label_left;  // after the 24 px toggle and the 4 px gap
    };
    const Case cases[] = {
        {"account", 0, 4, 32},   {"inbox", 1, 20, 48}, {"drafts", 1, 20, 48}, // a leaf
        {"projects", 2, 36, 64}, {"2026", 3, 52, 80},  {"jan", 4, 68, 96},    // a leaf
    };
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        Fixture f(300, 400, direction);
        f.expand("inbox");
        f.expand("projects");
        f.expand("2026");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.id) + (direction == Qt::RightToLeft ? " rtl" : " ltr"));
            EXPECT_EQ(f.state.read().entries()[f.index(c.id)].depth, c.depth);
            QRectF row = f.row(c.id);
            RowLayout l = f.tree->row_layout(f.index(c.id), row);
            EXPECT_EQ(l.toggle.size(), QSizeF(24, 24));
            EXPECT_EQ(l.toggle.center().y(), row.center().y());
            if (direction == Qt::LeftToRight) {
                EXPECT_EQ(l.toggle.left() - row.left(), c.toggle_left);
                EXPECT_EQ(l.label.left() - row.left(), c.label_left);
            } else {
                EXPECT_EQ(row.right() - l.toggle.right(), c.toggle_left);
                EXPECT_EQ(row.right() - l.label.right(), c.label_left);
            }
            // The row is 28 px high, its end padded by 0.75 rem.
            EXPECT_EQ(row.height(), 28);
            if (direction == Qt::LeftToRight) {
                EXPECT_LE(l.label.right(), row.right() - 12);
            }
        }
        // The hit test names the toggle only on rows with children.
        auto toggle_at = [&](const char* id) {
            QRectF row = f.row(id);
            return f.tree->rows()->hit_test(f.tree->row_layout(f.index(id), row).toggle.center());
        };
        EXPECT_EQ(toggle_at("2026"), ui_kit::ElementId("nav-tree-toggle", f.index("2026")));
        EXPECT_EQ(toggle_at("jan"), ui_kit::ElementId("nav-tree-row", f.index("jan")));
    }
}

TEST_F(NavTreeTest, BadgesShowCountsAndBracketsAtTheRowEnd) {
    EXPECT_EQ(NavTreeView::badge_text(NavBadge::count(12)), "12");
    EXPECT_EQ(NavTreeView::badge_text(NavBadge::bracketed(3)), "[3]");
    EXPECT_EQ(NavTreeView::badge_text(NavBadge{}), "");
    Fixture f;
    QImage image = w::testing::grab(f.tree);
    auto inked = [&](QRectF box) {
        // The darkest pixel in the box: a count in the text colour, brackets muted.
        QColor darkest = Qt::white;
        for (int x = int(box.left()); x < int(box.right()); ++x)
            for (int y = int(box.top()); y < int(box.bottom()); ++y) {
                QColor c = w::testing::pixel(image, {x + 0.5, y + 0.5});
                if (c.lightness() < darkest.lightness())
                    darkest = c;
            }
        return darkest;
    };
    auto badge_box = [&](const char* id) {
        return f.tree->row_layout(f.index(id), f.row(id)).badge;
    };
    EXPECT_EQ(badge_box("inbox").right(), 300 - 12);
    EXPECT_GT(badge_box("drafts").width(), badge_box("inbox").width() / 2);
    QColor text = w::qcolor(ui_kit::App::current().theme().color("foreground"));
    QColor muted = w::qcolor(ui_kit::App::current().theme().color("muted.foreground"));
    EXPECT_LE(std::abs(inked(badge_box("inbox")).lightness() - text.lightness()), 12);
    EXPECT_LE(std::abs(inked(badge_box("drafts")).lightness() - muted.lightness()), 12);
    EXPECT_TRUE(f.tree->row_layout(f.index("trash"), f.row("trash")).badge.width() == 0);
}

TEST_F(NavTreeTest, ClicksSelectAndToggleReportingOnlyAMovedSelection) {
    struct Case {
        const char* name;
        const char* selected;               // before the click
        const char* clicked;                // a row's toggle
        std::vector<std::string> on_select; // reported
        const char* selected_after;
    };
    const Case cases[] = {
        {"collapsing the selection's ancestor selects it", "projects", "inbox", {"inbox"}, "inbox"},
        {"a parent above keeps the selection", "trash", "inbox", {}, "trash"},
        {"collapsing a node beside the selection calls nothing", "drafts", "archive", {}, "drafts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.expand("inbox");
        f.expand("archive");
        f.select(c.selected);
        QPointF toggle = f.tree->row_layout(f.index(c.clicked), f.row(c.clicked)).toggle.center();
        f.click(toggle);
        EXPECT_EQ(f.selected, c.on_select);
        EXPECT_EQ(f.state.read().selected_id(), std::optional<std::string>(c.selected_after));
        EXPECT_FALSE(f.expanded(c.clicked));
    }
    // A click on a row away from its toggle selects it and reports it once.
    Fixture f;
    f.click(f.mid("trash"));
    EXPECT_EQ(f.selected, (std::vector<std::string>{"trash"}));
    EXPECT_EQ(f.state.read().selected_id(), std::optional<std::string>("trash"));
}

TEST_F(NavTreeTest, MessagesDraggedOverACollapsedFolderOpenItAfter700Ms) {
    Fixture f;
    f.drag_message_to(f.mid("archive"));
    EXPECT_EQ(f.tree->dwell().read().hovered, std::optional<std::string>("archive"));
    f.clock->advance(699);
    EXPECT_FALSE(f.expanded("archive"));
    // Moving within the row keeps the wait.
    f.pointer(QEvent::MouseMove, f.mid("archive", 60) + QPoint(0, 5));
    f.clock->advance(1);
    EXPECT_TRUE(f.expanded("archive"));
    EXPECT_TRUE(f.selected.empty());
}

TEST_F(NavTreeTest, AnotherRowRestartsTheWaitAndLeavingTheTreeEndsIt) {
    {
        Fixture f;
        f.drag_message_to(f.mid("inbox"));
        f.clock->advance(500);
        f.pointer(QEvent::MouseMove, f.mid("archive"));
        f.clock->advance(500);
        EXPECT_FALSE(f.expanded("inbox"));
        EXPECT_FALSE(f.expanded("archive"));
        f.clock->advance(200);
        EXPECT_TRUE(f.expanded("archive"));
        EXPECT_FALSE(f.expanded("inbox"));
    }
    {
        // An open node or a leaf starts no wait but still takes the hover.
        Fixture f;
        f.drag_message_to(f.mid("inbox"));
        f.clock->advance(300);
        f.pointer(QEvent::MouseMove, f.mid("trash"));
        EXPECT_EQ(f.tree->dwell().read().hovered, std::optional<std::string>("trash"));
        f.clock->advance(1000);
        EXPECT_FALSE(f.expanded("inbox"));
    }
    {
        Fixture f;
        f.refused = {"trash"};
        f.drag_message_to(f.mid("trash"));
        EXPECT_EQ(drag_cursor(), Qt::ForbiddenCursor);
        f.pointer(QEvent::MouseMove, f.mid("archive"));
        // Out over the message list: the hover, the wait and the cursor are gone.
        f.pointer(QEvent::MouseMove, QPoint(-100, 50));
        EXPECT_EQ(f.tree->dwell().read().hovered, std::nullopt);
        EXPECT_EQ(drag_cursor(), Qt::ArrowCursor);
        f.clock->advance(1000);
        EXPECT_FALSE(f.expanded("archive"));
    }
}

TEST_F(NavTreeTest, TheCursorShowsCopyMoveOrRefusal) {
    struct Case {
        const char* name;
        std::vector<std::string> copy_kinds;
        bool refused;
        Qt::KeyboardModifiers mods;
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {"ctrl over an allowed target with a listed kind",
         {"mail-message"},
         false,
         Qt::ControlModifier,
         Qt::DragCopyCursor},
        {"without ctrl", {"mail-message"}, false, Qt::NoModifier, Qt::ArrowCursor},
        {"ctrl with a kind not listed", {"contact"}, false, Qt::ControlModifier, Qt::ArrowCursor},
        {"refused with ctrl", {"mail-message"}, true, Qt::ControlModifier, Qt::ForbiddenCursor},
        {"refused without", {"mail-message"}, true, Qt::NoModifier, Qt::ForbiddenCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        NavTree value = f.tree->value();
        value.copy_kinds = c.copy_kinds;
        f.tree->apply(value);
        if (c.refused)
            f.refused = {"trash"};
        f.drag_message_to(f.mid("trash"), c.mods);
        EXPECT_EQ(drag_cursor(), c.cursor);
    }
}

TEST_F(NavTreeTest, ADropCallsOnDropOnceAndEndsTheDwell) {
    {
        Fixture f;
        f.drag_message_to(f.mid("trash"));
        f.pointer(QEvent::MouseButtonRelease, f.mid("trash"));
        ASSERT_EQ(f.dropped.size(), 1u);
        EXPECT_EQ(f.dropped[0].first, "trash");
        EXPECT_EQ(f.dropped[0].second.ids, (std::vector<std::string>{"m0"}));
        EXPECT_EQ(f.dropped[0].second.kind, "mail-message");
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the drag's cursor stays";
    }
    {
        // Dropped on a collapsed folder within 700 ms: it does not open afterwards, and a later
        // drag over it waits again.
        Fixture f;
        f.drag_message_to(f.mid("archive"));
        f.clock->advance(300);
        f.pointer(QEvent::MouseButtonRelease, f.mid("archive"));
        ASSERT_EQ(f.dropped.size(), 1u);
        EXPECT_EQ(f.tree->dwell().read().hovered, std::nullopt);
        f.clock->advance(1000);
        EXPECT_FALSE(f.expanded("archive"));
        f.drag_message_to(f.mid("archive"));
        f.clock->advance(700);
        EXPECT_TRUE(f.expanded("archive"));
    }
    {
        // Where can_drop fails nothing is dropped.
        Fixture f;
        f.refused = {"trash"};
        f.drag_message_to(f.mid("trash"));
        f.pointer(QEvent::MouseButtonRelease, f.mid("trash"));
        EXPECT_TRUE(f.dropped.empty());
    }
}

TEST_F(NavTreeTest, RowsAreDraggedAsOneItemWhenTheSourceAllowsIt) {
    for (bool allowed : {true, false}) {
        Fixture f;
        NavTree value = f.tree->value();
        value.drag_source = NavDragSource{
            {"mail-folder", std::make_shared<const std::function<std::string(std::size_t)>>(
                                [](std::size_t n) { return std::to_string(n) + " Ordner"; })},
            std::make_shared<const std::function<bool(std::string_view)>>(
                [allowed](std::string_view id) { return allowed && id == "archive"; })};
        f.tree->apply(value);
        f.settle();
        QWidget* rows = f.tree->rows();
        QPoint start = f.mid("archive");
        QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, 40)),
                         QPointF(rows->mapToGlobal(start + QPoint(0, 40))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rows, &move);
        auto& drag = w::DragController::instance();
        EXPECT_EQ(drag.active(), allowed);
        if (allowed) {
            const auto* items = drag.value()->get<DragItems>();
            ASSERT_NE(items, nullptr);
            EXPECT_EQ(*items, (DragItems{{"archive"}, "mail-folder", "1 Ordner"}));
        }
        drag.cancel();
    }
}

TEST_F(NavTreeTest, ShiftF10PressesMidRowOfTheSelectionClampedIntoTheTree) {
    struct Case {
        const char* name;
        int width;
        int height;
        const char* selected;
        std::optional<double> scroll; // set after the selection brought it into view
        const char* keys;
        std::optional<QPoint> press;
    };
    // Rows of 28 px: account 0, inbox 1, drafts 2, archive 3, trash 4.
    const Case cases[] = {
        {"a wide tree: 124 px in", 300, 400, "archive", std::nullopt, "shift-f10",
         QPoint(124, 3 * 28 + 14)},
        {"a narrow tree: its middle", 200, 400, "inbox", std::nullopt, "shift-f10",
         QPoint(100, 28 + 14)},
        {"the menu key", 300, 400, "account", std::nullopt, "menu", QPoint(124, 14)},
        {"scrolled out below: the bottom pixel row", 300, 60, "trash", 0.0, "shift-f10",
         QPoint(124, 59)},
        {"scrolled out above: the top", 300, 60, "account", -80.0, "shift-f10", QPoint(124, 0)},
        {"shift with the menu key", 300, 400, "archive", std::nullopt, "shift-menu", std::nullopt},
        {"ctrl-shift-f10", 300, 400, "archive", std::nullopt, "ctrl-shift-f10", std::nullopt},
        {"f10 alone", 300, 400, "archive", std::nullopt, "f10", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.width, c.height);
        f.select(c.selected);
        if (c.scroll) {
            f.tree->rows()->scroll_handle().set_offset(QPointF(0, *c.scroll));
            f.settle();
        }
        PressLog log(f.tree);
        f.tree->rows()->installEventFilter(&log);
        f.tree->setFocus();
        w::testing::press(f.tree, c.keys);
        f.settle();
        if (c.press) {
            ASSERT_EQ(log.presses.size(), 1u);
            EXPECT_EQ(log.presses[0], *c.press);
            ASSERT_EQ(f.menus.size(), 1u);
            // The press lands on a row; scrolled out, on the edge row in view.
            EXPECT_TRUE(f.state.read().selected_id().has_value());
        } else {
            EXPECT_TRUE(log.presses.empty());
            EXPECT_TRUE(f.menus.empty());
        }
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(top))
                top->close();
    }
}

// An owner whose selection holds folders only puts it back on the inbox when another row takes it,
// as the mail module does with an account row: the menu is still the pressed row's.
TEST_F(NavTreeTest, TheMenuIsForTheRowPressedWhereverTheOwnerMovesTheSelection) {
    struct Case {
        const char* name;
        const char* selected; // before
        const char* pressed;  // a right press mid-row; none: Shift+F10
        const char* menu;
        const char* selected_after;
        std::vector<std::string> on_select; // a press that moved the selection is the pointer's
    };
    const Case cases[] = {
        {"the account row, handed back to the inbox",
         "drafts",
         "account",
         "account",
         "inbox",
         {"account"}},
        {"the archive, handed back to the inbox",
         "trash",
         "archive",
         "archive",
         "inbox",
         {"archive"}},
        {"a folder the owner keeps", "inbox", "drafts", "drafts", "drafts", {"drafts"}},
        {"the selected row pressed again", "trash", "trash", "trash", "trash", {}},
        {"shift-f10 on the selected folder", "trash", nullptr, "trash", "trash", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.select(c.selected);
        ui_kit::Subscription folders_only =
            ui_kit::subscribe<w::TreeEvent>(f.state, [&f](const w::TreeEvent& e) {
                const auto* changed = std::get_if<w::TreeEvent::SelectionChanged>(&e.value);
                if (!changed ||
                    (changed->id && *changed->id != "account" && *changed->id != "archive"))
                    return;
                f.state.update([](w::TreeState& s, TreeCtx& ctx) {
                    s.select_index(s.index_of("inbox"), ctx);
                });
            });
        if (c.pressed) {
            QTest::mouseClick(f.tree->rows(), Qt::RightButton, Qt::NoModifier, f.mid(c.pressed));
        } else {
            f.tree->setFocus();
            w::testing::press(f.tree, "shift-f10");
        }
        f.settle();
        EXPECT_EQ(f.menus, (std::vector<std::string>{c.menu}));
        EXPECT_EQ(f.state.read().selected_id(), std::optional<std::string>(c.selected_after));
        EXPECT_EQ(f.selected, c.on_select);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(top))
                top->close();
    }
}

TEST_F(NavTreeTest, ArrowKeysMoveTheSelectionAndMirrorRightToLeft) {
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "rtl" : "ltr");
        Fixture f(300, 400, direction);
        f.select("inbox");
        f.tree->setFocus();
        const char* open = direction == Qt::RightToLeft ? "left" : "right";
        const char* close = direction == Qt::RightToLeft ? "right" : "left";
        w::testing::press(f.tree, open);
        f.settle();
        EXPECT_TRUE(f.expanded("inbox"));
        w::testing::press(f.tree, open);
        w::testing::press(f.tree, "down");
        f.settle();
        EXPECT_EQ(f.state.read().selected_id(), std::optional<std::string>("drafts"));
        w::testing::press(f.tree, close);
        f.settle();
        EXPECT_EQ(f.state.read().selected_id(), std::optional<std::string>("account"));
        // Keyboard moves are not reported as clicks.
        EXPECT_TRUE(f.selected.empty());
    }
}

} // namespace

namespace {

TEST_F(NavTreeTest, TheRenamedRowShowsTheFieldWhichKeepsItsKeys) {
    Fixture f;
    f.select("inbox");
    auto input = ui_kit::App::current().make<w::TextInputState>();
    input.update([](w::TextInputState& s, auto& ctx) { s.set_text("Entwürfe", ctx); });
    NavTree value = f.tree->value();
    value.renaming = NavRename{"drafts", input};
    f.tree->apply(value);
    f.settle();
    w::TextInput* field = f.tree->rename_input();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    // In the label's place on the renamed row.
    QRectF label = f.tree->row_layout(f.index("drafts"), f.row("drafts")).label;
    QRect at = field->geometry();
    EXPECT_EQ(at.left(), int(label.left()));
    EXPECT_TRUE(f.row("drafts").contains(QRectF(at).center()));
    // At the rows' text size, 0.875 rem.
    EXPECT_EQ(field->font().pixelSize(), 14);
    field->setFocus();
    f.settle();
    field->selectAll();
    QTest::keyClicks(field, "Rechnungen");
    for (const char* key : {"left", "right", "up", "down", "home", "end"})
        w::testing::press(field, key);
    f.settle();
    EXPECT_EQ(input.read().text, "Rechnungen");
    EXPECT_EQ(field->cursorPosition(), 10);
    // The tree neither moved its selection nor folded.
    EXPECT_EQ(f.state.read().selected_id(), std::optional<std::string>("inbox"));
    EXPECT_TRUE(f.expanded("account"));
    // Folded away, the field hides; back in view, it follows its row; without a rename it goes.
    f.state.update([](w::TreeState& s, TreeCtx& ctx) { s.toggle_entry(0, ctx); });
    f.settle();
    EXPECT_FALSE(field->isVisible());
    f.state.update([](w::TreeState& s, TreeCtx& ctx) { s.toggle_entry(0, ctx); });
    f.settle();
    EXPECT_TRUE(field->isVisible());
    value.renaming.reset();
    f.tree->apply(value);
    f.settle();
    EXPECT_EQ(f.tree->rename_input(), nullptr);
}

} // namespace

namespace {

TEST_F(NavTreeTest, AnAllowedTargetRowIsHighlightedWhileItemsAreOverIt) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "allowed");
        Fixture f;
        if (refused)
            f.refused = {"trash"};
        f.drag_message_to(f.mid("trash"));
        f.settle();
        QRectF row = f.row("trash");
        auto fill = [&] {
            return w::testing::pixel(w::testing::grab(f.tree->rows()),
                                     {row.right() - 30, row.top() + 4})
                .name();
        };
        QString accent =
            w::qcolor(ui_kit::App::current().theme().color("accent.background")).name();
        QString border =
            w::qcolor(ui_kit::App::current().theme().color("primary.background")).name();
        EXPECT_EQ(fill() == accent, !refused);
        QColor edge = w::testing::pixel(w::testing::grab(f.tree->rows()),
                                        {row.right() - 30, row.top() + 0.5});
        EXPECT_EQ(edge.name() == border, !refused);
        // Below the last row nothing takes the drop: no row stays marked.
        f.pointer(QEvent::MouseMove, QPoint(150, f.tree->height() - 4));
        f.settle();
        EXPECT_NE(fill(), accent);
        EXPECT_EQ(drag_cursor(), Qt::ForbiddenCursor);
        w::DragController::instance().cancel();
        f.settle();
        EXPECT_NE(fill(), accent);
    }
}

TEST_F(NavTreeTest, RowsAreTreeItemsNamedByLabelAndBadge) {
    Fixture f;
    f.select("inbox");
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(f.tree->rows());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 5);
    struct Case {
        int child;
        QString name;
        bool selected;
        bool expandable;
        bool expanded;
    };
    const Case cases[] = {
        {0, "anna@example.org", false, true, true},
        {1, "Posteingang, 12", true, true, false},
        {2, "Entwürfe, [3]", false, false, false},
        {4, "Papierkorb", false, false, false},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* item = list->child(c.child);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::TreeItem);
        EXPECT_EQ(item->text(QAccessible::Name), c.name);
        const QAccessible::State state = item->state();
        EXPECT_EQ(bool(state.selected), c.selected);
        EXPECT_EQ(bool(state.expandable), c.expandable) << c.name.toStdString();
        EXPECT_EQ(bool(state.expanded), c.expandable && c.expanded) << c.name.toStdString();
        EXPECT_EQ(bool(state.collapsed), c.expandable && !c.expanded) << c.name.toStdString();
    }
    // Opened, the inbox's row says so, and its child follows it.
    f.state.update([](w::TreeState& s, TreeCtx& ctx) { s.set_expanded("inbox", true, ctx); });
    f.settle();
    EXPECT_TRUE(list->child(1)->state().expanded);
    EXPECT_EQ(list->child(2)->text(QAccessible::Name), "Projekte");
    EXPECT_TRUE(list->child(2)->state().collapsed);
}

} // namespace

namespace {

TEST_F(NavTreeTest, TheSelectedRowIsRingedOnlyAfterKeyboardInput) {
    Fixture f;
    f.tree->setFocus();
    f.click(f.mid("inbox"));
    QString ring = w::qcolor(ui_kit::App::current().theme().color("ring")).name();
    auto edge = [&](const char* id) {
        QRectF row = f.row(id);
        return w::testing::pixel(w::testing::grab(f.tree->rows()),
                                 {row.left() + 0.5, row.center().y()})
            .name();
    };
    EXPECT_NE(edge("inbox"), ring);
    w::testing::press(f.tree, "down");
    f.settle();
    ASSERT_EQ(f.state.read().selected_id(), std::optional<std::string>("drafts"));
    EXPECT_EQ(edge("drafts"), ring);
    EXPECT_NE(edge("inbox"), ring);
    f.click(f.mid("trash"));
    EXPECT_NE(edge("trash"), ring);
}

} // namespace
