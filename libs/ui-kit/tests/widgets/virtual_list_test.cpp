#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <string>
#include <ui_kit/widgets/drag.hpp>
#include <ui_kit/widgets/focus_handle.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace w = ui_kit::widgets;

// Items of the given heights, each painted in one of two colours, named "item-<n>".
struct Striped final : w::VirtualListDelegate {
    std::vector<w::ItemRange> prepared;
    void prepare_range(w::ItemRange range) override { prepared.push_back(range); }
    void paint_item(QPainter& painter, const w::PaintedItem& item) override {
        painter.fillRect(item.rect, item.index % 2 ? QColor("#0000ff") : QColor("#ff0000"));
    }
    std::optional<ui_kit::ElementId> element_at(std::size_t index, QPointF) const override {
        return ui_kit::ElementId("item", index);
    }
    w::AccessibleItem accessible_item(std::size_t index) const override {
        return {QString("Eintrag %1").arg(index),
                QAccessible::ListItem,
                true,
                index == 2,
                false,
                int(index) + 1,
                7};
    }
};

w::ItemSizes sizes(std::vector<float> heights) {
    auto list = std::make_shared<std::vector<w::ItemSize>>();
    for (float h : heights)
        list->push_back({0, h});
    return list;
}

TEST(VirtualList, AsksForAndPaintsOnlyTheItemsInView) {
    Striped delegate;
    w::ScrollHandle scroll;
    w::VirtualList list(delegate, scroll);
    list.resize(200, 100);
    list.set_item_sizes(sizes({40, 40, 40, 40, 40}));
    EXPECT_EQ(list.visible_range(), (w::ItemRange{0, 3}));
    EXPECT_EQ(scroll.viewport(), QSizeF(200, 100));
    QImage image = w::testing::grab(&list, 2);
    EXPECT_EQ(image.size(), QSize(400, 200));
    EXPECT_EQ(w::testing::pixel(image, {10, 20}).name(), "#ff0000");
    EXPECT_EQ(w::testing::pixel(image, {10, 60}).name(), "#0000ff");

    scroll.set_offset({0, -70});
    w::testing::run_pending();
    EXPECT_EQ(list.visible_range(), (w::ItemRange{1, 5}));
    EXPECT_EQ(delegate.prepared.back(), (w::ItemRange{1, 5}));
    EXPECT_EQ(list.index_at({5, 5}), 1u); // 75 px into the content
    EXPECT_EQ(list.hit_test({5, 85})->str(), "item-3");
    // Beyond the end the offset is pulled back.
    scroll.set_offset({0, -500});
    w::testing::run_pending();
    EXPECT_EQ(scroll.offset().y(), -100);
}

TEST(VirtualList, BringsARequestedItemIntoViewOnlyAsFarAsNeeded) {
    struct Case {
        double offset;
        std::size_t item;
        w::ScrollStrategy strategy;
        double expected;
    };
    const Case cases[] = {
        {0, 3, w::ScrollStrategy::Nearest, -60},    // below: its bottom at the bottom
        {-120, 1, w::ScrollStrategy::Nearest, -40}, // above: its top at the top
        {-50, 1, w::ScrollStrategy::Nearest, -40},  // partly above
        {-40, 2, w::ScrollStrategy::Nearest, -40},  // in view: stays
        {0, 2, w::ScrollStrategy::Top, -80},
        {0, 9, w::ScrollStrategy::Nearest, 0}, // no such item
    };
    for (const Case& c : cases) {
        Striped delegate;
        w::ScrollHandle scroll;
        w::VirtualList list(delegate, scroll);
        list.resize(200, 100);
        list.set_item_sizes(sizes({40, 40, 40, 40, 40}));
        scroll.set_offset({0, c.offset});
        scroll.scroll_to_item(c.item, c.strategy);
        EXPECT_TRUE(scroll.pending().has_value());
        w::testing::run_pending();
        EXPECT_EQ(scroll.offset().y(), c.expected) << c.item << " from " << c.offset;
        EXPECT_FALSE(scroll.pending().has_value());
    }
}

TEST(VirtualList, TheScrollbarSitsAtTheEndEdgeAndNarrowsTheItems) {
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        Striped delegate;
        w::VirtualList list(delegate, w::ScrollHandle{});
        list.setLayoutDirection(direction);
        list.resize(200, 100);
        list.set_item_sizes(sizes({40, 40, 40, 40}));
        list.show();
        ASSERT_TRUE(list.scrollbar()->isVisible());
        int bar = list.scrollbar()->width();
        EXPECT_EQ(list.item_width(), 200 - bar);
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(list.scrollbar()->x(), 200 - bar);
            EXPECT_EQ(list.item_rect(0).x(), 0);
        } else {
            EXPECT_EQ(list.scrollbar()->x(), 0);
            EXPECT_EQ(list.item_rect(0).x(), bar);
        }
        list.set_item_sizes(sizes({40}));
        EXPECT_FALSE(list.scrollbar()->isVisible());
    }
}

TEST(VirtualList, AssistiveTechnologyReadsTheItemsTheDelegateDescribes) {
    Striped delegate;
    w::VirtualList list(delegate, w::ScrollHandle{});
    list.setAccessibleName("Nachrichten");
    list.resize(200, 100);
    list.set_item_sizes(sizes({40, 40, 40, 40, 40, 40, 40}));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::List);
    EXPECT_EQ(iface->text(QAccessible::Name), "Nachrichten");
    ASSERT_EQ(iface->childCount(), 7);
    QAccessibleInterface* item = iface->child(2);
    EXPECT_EQ(item->text(QAccessible::Name), "Eintrag 2");
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    EXPECT_TRUE(item->state().selected);
    EXPECT_FALSE(iface->child(1)->state().selected);
    EXPECT_TRUE(iface->child(6)->state().invisible);
    EXPECT_EQ(iface->indexOfChild(item), 2);
    auto* described = dynamic_cast<w::VirtualListItemAccessible*>(item);
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->item().position, 3);
    EXPECT_EQ(described->item().set_size, 7);
}

TEST(FocusHandle, FocusAskedForBeforeAWidgetTracksItIsGivenToTheWidget) {
    auto window = w::open_window({"velkMail", 200, 100}, [](w::Root&) { return new QWidget; });
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    auto handle = w::FocusHandle::tab_stop();
    handle.focus();
    EXPECT_TRUE(handle.focus_requested());
    auto* target = new QWidget(window.window()->root().content());
    target->show();
    handle.track(target);
    EXPECT_EQ(target->focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(handle.is_focused());
    EXPECT_FALSE(handle.focus_requested());
    window.window()->close();
}

void send_mouse(QWidget* widget, QEvent::Type type, QPointF pos, Qt::MouseButtons held) {
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

struct Parcel {
    int n;
};

// Counts the pointer moves that reach it.
class MoveCounter final : public QWidget {
public:
    explicit MoveCounter(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }
    int moves = 0;

protected:
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
};

TEST(DragController, AfterADropThePointerReachesTheWidgetUnderItAgain) {
    MoveCounter* source = nullptr;
    MoveCounter* target = nullptr;
    auto window = w::open_window({"velkMail", 300, 200}, [&](w::Root&) {
        auto* content = new QWidget;
        source = new MoveCounter(content);
        source->setGeometry(0, 0, 100, 200);
        target = new MoveCounter(content);
        target->setGeometry(150, 0, 150, 200);
        return content;
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    int drops = 0;
    w::DropTarget::attach(
        target, [](const w::DragValue&) { return true; },
        [&](const w::DragValue&, QPointF) { ++drops; });
    QWindow* handle = window.window()->windowHandle();
    auto at = [&](QWidget* w, QPoint p) { return w->mapTo(window.window(), p); };

    // Through the window, as the platform delivers them: the window remembers the pressed widget
    // until it sees the release.
    QTest::mousePress(handle, Qt::LeftButton, {}, at(source, {20, 30}));
    w::DragController::instance().start(source, w::DragValue::of(Parcel{1}), nullptr, {20, 30},
                                        {0, 0});
    QTest::mouseMove(handle, at(target, {40, 40}));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at(target, {40, 40}));
    EXPECT_EQ(drops, 1);
    EXPECT_FALSE(w::DragController::instance().active());

    int before = target->moves;
    source->moves = 0;
    QTest::mouseMove(handle, at(target, {60, 60}));
    QTest::mouseMove(handle, at(target, {70, 70}));
    EXPECT_GT(target->moves, before);
    EXPECT_EQ(source->moves, 0) << "moves still go to the widget the drag began on";
    window.window()->close();
}

TEST(DragController, ThePreviewFollowsThePointerAndTheTargetUnderItTakesTheValue) {
    QWidget* source = nullptr;
    QWidget* target = nullptr;
    auto window = w::open_window({"velkMail", 300, 200}, [&](w::Root&) {
        auto* content = new QWidget;
        source = new QWidget(content);
        source->setGeometry(0, 0, 100, 200);
        target = new QWidget(content);
        target->setGeometry(150, 0, 150, 200);
        return content;
    });
    std::vector<std::pair<int, QPointF>> drops;
    std::vector<bool> hovers;
    w::DropTarget::attach(
        target, [](const w::DragValue& v) { return v.get<Parcel>() != nullptr; },
        [&](const w::DragValue& v, QPointF p) { drops.emplace_back(v.get<Parcel>()->n, p); },
        [&](bool on) { hovers.push_back(on); });
    auto& drag = w::DragController::instance();

    for (bool drop : {true, false}) {
        drops.clear();
        hovers.clear();
        auto* preview = new QLabel("3");
        drag.start(source, w::DragValue::of(Parcel{3}), preview, {20, 30}, {5, 6});
        ASSERT_TRUE(drag.active_in(source));
        EXPECT_EQ(preview->parentWidget(), window.window()->root().drag_layer());
        EXPECT_EQ(preview->pos(), QPoint(15, 24));
        send_mouse(source, QEvent::MouseMove, {200, 50}, Qt::LeftButton);
        EXPECT_EQ(preview->pos(), QPoint(195, 44));
        EXPECT_EQ(hovers, std::vector<bool>{true});
        if (drop) {
            send_mouse(source, QEvent::MouseButtonRelease, {210, 60}, Qt::NoButton);
            ASSERT_EQ(drops.size(), 1u);
            EXPECT_EQ(drops[0].first, 3);
            EXPECT_EQ(drops[0].second, QPointF(60, 60));
        } else {
            drag.cancel();
            send_mouse(source, QEvent::MouseButtonRelease, {210, 60}, Qt::NoButton);
            EXPECT_TRUE(drops.empty());
        }
        EXPECT_FALSE(drag.active());
        EXPECT_EQ(hovers, (std::vector<bool>{true, false}));
        EXPECT_TRUE(window.window()->root().drag_layer()->findChildren<QLabel*>().isEmpty());
    }
    // A target that refuses the value's type is passed over.
    drag.start(source, w::DragValue::of(std::string("x")), nullptr, {20, 30}, {0, 0});
    send_mouse(source, QEvent::MouseMove, {200, 50}, Qt::LeftButton);
    EXPECT_EQ(drag.target(), nullptr);
    send_mouse(source, QEvent::MouseButtonRelease, {200, 50}, Qt::NoButton);
    EXPECT_TRUE(drops.empty());
    window.window()->close();
}

} // namespace
