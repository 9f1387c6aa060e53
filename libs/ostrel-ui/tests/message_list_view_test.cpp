#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_ui/drag/drag.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/init.hpp>
#include <ostrel_ui/message_list/view.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/drag.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace w = ui_kit::widgets;
using namespace ostrel_ui::message_list;
using Ctx = MessageListState::Context;
using Choice = ui_kit::ThemeMode::Choice;

QString theme_color(std::string_view name) {
    return w::qcolor(ui_kit::App::current().theme().color(name)).name();
}

void set_mode(Choice choice) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

std::vector<MessageRow> rows(std::size_t n) {
    std::vector<MessageRow> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i].id = "m" + std::to_string(i);
        out[i].sender = "Anna Berg " + std::to_string(i);
        out[i].subject = "Quartalsbericht " + std::to_string(i);
        out[i].preview = "Im Anhang findest du die Zahlen";
        out[i].date = "09:4" + std::to_string(i % 10);
    }
    return out;
}

MessageListTexts german() {
    return {"Nachrichten", "Ungelesen", "Anhang", "Markiert", "Keine Nachrichten"};
}

// A window holding a text field above the message list, the list's events counted.
struct Fixture {
    ui_kit::Handle<MessageListState> state;
    w::WindowHandle window;
    QLineEdit* field = nullptr;
    MessageListView* view = nullptr;
    std::vector<std::string> opened;
    int changes = 0;
    std::vector<std::pair<RowIndex, QPoint>> secondary; // row and point in the list
    ui_kit::Subscription events;

    explicit Fixture(std::vector<MessageRow> content, std::vector<std::size_t> groups = {},
                     int width = 600, int height = 400,
                     Qt::LayoutDirection direction = Qt::LeftToRight)
        : state(ui_kit::App::current().make<MessageListState>(
              MessageListState().with_texts(german()).with_drag_source(
                  {"mail-message", std::make_shared<const std::function<std::string(std::size_t)>>(
                                       [](std::size_t n) {
                                           return std::to_string(n) +
                                                  (n == 1 ? " Nachricht" : " Nachrichten");
                                       })}))) {
        static const bool keys = [] {
            ostrel_ui::init(ui_kit::App::current());
            return true;
        }();
        (void)keys;
        if (groups.empty() && !content.empty())
            groups = {content.size()};
        std::vector<std::string> labels = {"Heute", "Gestern", "Diese Woche"};
        labels.resize(std::max<std::size_t>(groups.size(), 1));
        state.update([&](MessageListState& s, Ctx& ctx) {
            s.replace_rows(std::make_shared<RowList>(std::move(content)), labels, groups, ctx);
        });
        events = ui_kit::subscribe<MessageListEvent>(state, [this](const MessageListEvent& e) {
            if (auto* open = std::get_if<MessageListEvent::Open>(&e.value))
                opened.push_back(open->id);
            else
                ++changes;
        });
        window = w::open_window({"velkMail", width, height + 30}, [&](w::Root&) {
            auto* content_widget = new QWidget;
            content_widget->setLayoutDirection(direction);
            auto* layout = new QVBoxLayout(content_widget);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            field = new QLineEdit;
            field->setFixedHeight(30);
            layout->addWidget(field);
            view = MessageList{state}.render();
            view->setFixedHeight(height);
            layout->addWidget(view);
            view->on_secondary_press([this](RowIndex r, QPointF global) {
                secondary.emplace_back(r, view->mapFromGlobal(global).toPoint());
            });
            return content_widget;
        });
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        settle();
    }
    ~Fixture() {
        if (window.window())
            window.window()->close();
    }
    void settle() {
        for (int i = 0; i < 3; ++i)
            w::testing::run_pending();
    }
    const MessageListState& s() const { return state.read(); }
    QImage grab(double scale = 1) {
        settle();
        return w::testing::grab(view, scale);
    }
    QPoint row_point(RowIndex r, double x = 100) {
        QRectF rect = view->rows()->item_rect(s().entry_of_row[r]);
        return QPoint(int(x), int(rect.center().y()));
    }
    void click(RowIndex r, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(view->rows(), Qt::LeftButton, mods, row_point(r));
        settle();
    }
    void press(std::string_view key) {
        w::testing::press(QApplication::focusWidget(), key);
        settle();
    }
};

class MessageListViewTest : public ::testing::Test {
protected:
    void SetUp() override { ostrel_ui::icons::install_icon_assets(); }
    void TearDown() override { set_mode(Choice::System); }
};

TEST_F(MessageListViewTest, EveryBindingRunsItsOperationThroughTheDispatcher) {
    struct Case {
        const char* key;
        std::optional<RowIndex> cursor_before;
        std::optional<RowIndex> cursor;
        std::set<RowIndex> selected;
    };
    // 30 rows in a 400 px list: a page is floor(400 / 72) − 1 = 4 rows.
    const Case cases[] = {
        {"down", 5, 6, {6}},
        {"up", 5, 4, {4}},
        {"shift-down", 5, 6, {5, 6}},
        {"shift-up", 5, 4, {4, 5}},
        {"home", 5, 0, {0}},
        {"end", 5, 29, {29}},
        {"shift-home", 5, 0, {0, 1, 2, 3, 4, 5}},
        {"shift-end", 27, 29, {27, 28, 29}},
        {"pageup", 5, 1, {1}},
        {"pagedown", 5, 9, {9}},
        {"shift-pageup", 5, 1, {1, 2, 3, 4, 5}},
        {"shift-pagedown", 5, 9, {5, 6, 7, 8, 9}},
        {"enter", 5, 5, {5}},
        {"ctrl-a", 5, 5, {}},
    };
    Fixture f(rows(30));
    for (const Case& c : cases) {
        f.state.update([&](MessageListState& s, Ctx&) {
            s.selected = {*c.cursor_before};
            s.anchor = c.cursor_before;
            s.cursor = c.cursor_before;
        });
        f.view->setFocus();
        f.opened.clear();
        f.press(c.key);
        EXPECT_EQ(f.s().cursor, c.cursor) << c.key;
        if (std::string(c.key) == "ctrl-a")
            EXPECT_EQ(f.s().selected.size(), 30u);
        else
            EXPECT_EQ(f.s().selected, c.selected) << c.key;
        if (std::string(c.key) == "enter")
            EXPECT_EQ(f.opened, std::vector<std::string>{"m5"});
        else
            EXPECT_TRUE(f.opened.empty()) << c.key;
    }
    // Enter without a cursor opens nothing.
    f.state.update([](MessageListState& s, Ctx& ctx) { s.clear_selection(ctx); });
    f.press("enter");
    EXPECT_TRUE(f.opened.empty());
}

TEST_F(MessageListViewTest, ShiftF10PressesTheSecondaryButtonInTheCursorRow) {
    struct Case {
        const char* key;
        int width;
        std::optional<RowIndex> cursor;
        double scroll; // px scrolled down before the key
        bool press;
        int want_x;
        int want_y; // in the list; −1: the cursor row's middle
    };
    const Case cases[] = {
        {"shift-f10", 600, 2, 0, true, 200, -1},          {"menu", 900, 2, 0, true, 248, -1},
        {"shift-f10", 600, 2, 1500, true, 200, 0}, // cursor row above the view: its top limit
        {"shift-f10", 600, 28, 0, true, 200, 399}, // below it: the bottom limit
        {"ctrl-shift-f10", 600, 2, 0, false, 0, 0},       {"shift-menu", 600, 2, 0, false, 0, 0},
        {"shift-f10", 600, std::nullopt, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        Fixture f(rows(30), {}, c.width);
        f.state.update([&](MessageListState& s, Ctx&) {
            s.cursor = c.cursor;
            if (c.cursor)
                s.selected = {*c.cursor};
            s.scroll.set_offset({0, -c.scroll});
        });
        f.settle();
        int want_y = c.want_y;
        if (c.cursor && want_y < 0)
            want_y = int(f.row_point(*c.cursor).y());
        f.view->setFocus();
        f.press(c.key);
        if (!c.press) {
            EXPECT_TRUE(f.secondary.empty()) << c.key;
            continue;
        }
        ASSERT_EQ(f.secondary.size(), 1u) << c.key << " " << c.scroll;
        EXPECT_EQ(f.secondary[0].second.x(), c.want_x) << c.key;
        EXPECT_NEAR(f.secondary[0].second.y(), want_y, 1) << c.key << " " << c.scroll;
        if (c.scroll == 0) {
            EXPECT_EQ(f.secondary[0].first, *c.cursor);
        }
        // The cursor row was asked into view at the same time.
        EXPECT_EQ(f.s().selected.size(), 1u);
    }
}

TEST_F(MessageListViewTest, PaintsHeadersSelectionAndTallRows) {
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto content = rows(4);
        content[1].has_attachment = true;
        content[1].categories = {{"Projekt", QColor("#d03030")}};
        content[3].unread = true;
        Fixture f(std::move(content), {2, 2}, 600, 400, direction);
        f.click(1);
        QImage image = f.grab(2);
        EXPECT_EQ(image.size(), QSize(1200, 800));
        bool rtl = direction == Qt::RightToLeft;
        double start = rtl ? 599 : 0.5;
        double inside = rtl ? 590 : 10;
        // Header 0: 28 px.
        EXPECT_EQ(w::testing::pixel(image, {inside, 14}).name(),
                  theme_color("list.head.background"));
        EXPECT_EQ(w::testing::pixel(image, {300, 27.5}).name(), theme_color("border"));
        // Row 0 (28…100) plain, row 1 (100…196) tall and selected.
        EXPECT_EQ(w::testing::pixel(image, {inside, 60}).name(), theme_color("list.background"));
        EXPECT_EQ(w::testing::pixel(image, {inside, 150}).name(),
                  theme_color("list.active.background"));
        EXPECT_EQ(w::testing::pixel(image, {start, 150}).name(), theme_color("list.active.border"));
        EXPECT_EQ(w::testing::pixel(image, {rtl ? 597.5 : 2.5, 150}).name(),
                  theme_color("list.active.background"));
        // Header 1 right after the tall row.
        EXPECT_EQ(w::testing::pixel(image, {inside, 210}).name(),
                  theme_color("list.head.background"));
        // The category dot: red pixels in the chip line of row 1 (its last 28 px).
        int red = 0;
        for (int y = 2 * 168; y < 2 * 192; ++y)
            for (int x = 0; x < 1200; ++x) {
                QColor p = image.pixelColor(x, y);
                red += p.red() > 180 && p.green() < 90 && p.blue() < 90;
            }
        EXPECT_GT(red, 20) << (rtl ? "rtl" : "ltr");
    }
}

TEST_F(MessageListViewTest, TheAttachmentChipHoldsThePaperclip) {
    // Without the attachment word the chip holds the icon alone, before any category chip.
    for (const char* category : {"", "Projekt"}) {
        auto content = rows(1);
        content[0].has_attachment = true;
        if (*category)
            content[0].categories = {{category, std::nullopt}};
        Fixture f(std::move(content));
        f.state.update([](MessageListState& s, Ctx& ctx) {
            s.texts.attachment.clear();
            ctx.notify();
        });
        EXPECT_EQ(f.s().heights->at(1).height, 96);
        QImage image = f.grab(2);
        // The chip line of the tall row (28…124) starts at 28 + 8 + 20 + 20 + 16 + 4 = 96; the
        // icon 6 px into the chip, whose start is at 12 + 32 + 12 = 56.
        QColor chip = w::qcolor(ui_kit::App::current().theme().color("secondary.background"));
        QColor ink = w::qcolor(ui_kit::App::current().theme().color("secondary.foreground"));
        int inked = 0;
        for (int y = 2 * 100; y < 2 * 112; ++y)
            for (int x = 2 * 62; x < 2 * 74; ++x) {
                QColor p = image.pixelColor(x, y);
                inked += std::abs(p.lightness() - ink.lightness()) <
                         std::abs(p.lightness() - chip.lightness());
            }
        EXPECT_GT(inked, 8) << category;
    }
}

TEST_F(MessageListViewTest, AnEmptySourceShowsOnlyTheEmptyText) {
    Fixture f({});
    f.settle();
    EXPECT_TRUE(f.view->empty_text()->isVisible());
    EXPECT_EQ(f.view->empty_text()->text(), "Keine Nachrichten");
    EXPECT_FALSE(f.view->rows()->isVisible());
}

TEST_F(MessageListViewTest, TheFocusRingFollowsKeyboardInput) {
    Fixture f(rows(5));
    auto ring_at = [&](QPointF p) { return w::testing::pixel(f.grab(), p).name(); };
    QString ring = theme_color("ring");
    f.field->setFocus();
    f.press("tab");
    ASSERT_TRUE(f.view->hasFocus());
    EXPECT_TRUE(f.s().keyboard_focus);
    EXPECT_EQ(ring_at({1, 200}), ring); // the whole list outlined
    f.press("down");
    EXPECT_EQ(f.s().cursor, 0u);
    EXPECT_NE(ring_at({1, 200}), ring);
    EXPECT_EQ(ring_at({1, 60}), ring); // row 0 (28…100) outlined
    f.click(2);
    EXPECT_FALSE(f.s().keyboard_focus);
    EXPECT_NE(ring_at({1, 60}), ring);
    EXPECT_NE(ring_at({1, 28 + 2 * 72 + 36}), ring);
    f.press("up");
    EXPECT_EQ(f.s().cursor, 1u);
    EXPECT_EQ(ring_at({1, 28 + 72 + 36}), ring);
}

TEST_F(MessageListViewTest, AssistiveTechnologyReadsEachRowsMarksAndPlace) {
    auto content = rows(3);
    content[1].unread = true;
    content[1].flagged = true;
    content[1].sender = "sender";
    content[1].subject = "subject";
    content[1].date = "date";
    Fixture f(std::move(content));
    f.click(1);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(f.view->rows());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), "Nachrichten");
    ASSERT_EQ(list->childCount(), 4); // the header and three rows
    EXPECT_EQ(list->child(0)->role(), QAccessible::Heading);
    auto* row = dynamic_cast<w::VirtualListItemAccessible*>(list->child(2));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name), "Ungelesen, Markiert, sender, subject, date");
    EXPECT_TRUE(row->state().selected);
    EXPECT_EQ(row->item().position, 2);
    EXPECT_EQ(row->item().set_size, 3);
    EXPECT_FALSE(list->child(1)->state().selected);
}

void send_mouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST_F(MessageListViewTest, DraggingTakesTheSelectionOnlyWhenTheRowIsInIt) {
    struct Case {
        std::set<RowIndex> selected;
        RowIndex pressed;
        int press_x;
        std::vector<std::string> ids;
        std::string label;
        bool escape;
    };
    const Case cases[] = {
        {{1, 2, 4}, 3, 40, {"m3"}, "1 Nachricht", false},
        {{1, 2, 4}, 2, 300, {"m1", "m2", "m4"}, "3 Nachrichten", false},
        {{1, 2, 4}, 4, 500, {"m1", "m2", "m4"}, "3 Nachrichten", true},
    };
    for (const Case& c : cases) {
        Fixture f(rows(6));
        auto* target = new QWidget(f.view->window());
        target->setGeometry(0, 0, 10, 10);
        std::vector<ostrel_ui::drag::DragItems> dropped;
        w::DropTarget::attach(
            f.window.window()->root().content(),
            [](const w::DragValue& v) { return v.get<ostrel_ui::drag::DragItems>() != nullptr; },
            [&](const w::DragValue& v, QPointF) {
                dropped.push_back(*v.get<ostrel_ui::drag::DragItems>());
            });
        f.state.update([&](MessageListState& s, Ctx&) {
            s.selected = c.selected;
            s.anchor = *c.selected.begin();
            s.cursor = *c.selected.rbegin();
        });
        f.settle();
        QWidget* list = f.view->rows();
        QPoint start = f.row_point(c.pressed, c.press_x);
        send_mouse(list, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        QPoint moved = start + QPoint(30, 40);
        send_mouse(list, QEvent::MouseMove, moved, Qt::NoButton, Qt::LeftButton);
        auto& drag = w::DragController::instance();
        ASSERT_TRUE(drag.active());
        const auto* items = drag.value()->get<ostrel_ui::drag::DragItems>();
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(items->ids, c.ids);
        EXPECT_EQ(items->kind, "mail-message");
        EXPECT_EQ(items->label, c.label);
        // The label box sits 12 px right of and below the pointer, wherever the row was pressed.
        auto* preview = dynamic_cast<ostrel_ui::drag::DragPreviewWidget*>(drag.preview());
        ASSERT_NE(preview, nullptr);
        QWidget* root = &f.window.window()->root();
        QPointF pointer = list->mapTo(root, moved);
        QPointF box = preview->mapTo(root, preview->box().topLeft().toPoint());
        EXPECT_EQ(box - pointer, QPointF(12, 12));
        EXPECT_EQ(preview->text(), QString::fromStdString(c.label));
        if (c.escape) {
            f.press("escape");
            EXPECT_FALSE(drag.active());
            send_mouse(list, QEvent::MouseButtonRelease, moved, Qt::LeftButton, Qt::NoButton);
            EXPECT_TRUE(dropped.empty());
        } else {
            send_mouse(list, QEvent::MouseButtonRelease, moved, Qt::LeftButton, Qt::NoButton);
            ASSERT_EQ(dropped.size(), 1u);
            EXPECT_EQ(dropped[0].ids, c.ids);
        }
        // The drag changed no selection.
        EXPECT_EQ(f.s().selected, c.selected);
    }
}

TEST_F(MessageListViewTest, AFreshRowFadesInOver250MsAndKeepsItsProgressWhenRowsMoveDown) {
    ui_kit::ManualExecutor executor;
    ui_kit::AnimationClock clock(executor);
    auto content = rows(2);
    content[0].fresh = true;
    ui_kit::Handle<MessageListState> state = ui_kit::App::current().make<MessageListState>();
    state.update([&](MessageListState& s, Ctx& ctx) {
        s.replace_rows(std::make_shared<RowList>(content), {"Heute"}, {2}, ctx);
        s.selected = {0};
    });
    MessageListView view(state, nullptr, &clock);
    view.resize(400, 300);
    view.show();
    w::testing::run_pending();
    w::testing::run_pending();
    QColor background(theme_color("list.background"));
    QColor selected(theme_color("list.active.background"));
    auto channel_at = [&](double y) {
        w::testing::run_pending();
        return w::testing::pixel(w::testing::grab(&view), {200, y});
    };
    auto mix = [&](double t) {
        return QColor(
            int(std::lround(background.red() + (selected.red() - background.red()) * t)),
            int(std::lround(background.green() + (selected.green() - background.green()) * t)),
            int(std::lround(background.blue() + (selected.blue() - background.blue()) * t)));
    };
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    };
    EXPECT_TRUE(near(channel_at(40), background)) << channel_at(40).name().toStdString();
    executor.advance(125);
    EXPECT_NEAR(view.fade_opacity("m0"), 0.5, 0.07);
    EXPECT_TRUE(near(channel_at(40), mix(0.5))) << channel_at(40).name().toStdString();
    // Two rows arrive above: the fade follows m0 and goes on where it was.
    auto more = rows(4);
    more[2].id = "m0";
    more[2].fresh = true;
    more[0].id = "n0";
    more[1].id = "n1";
    more[3].id = "m1";
    state.update([&](MessageListState& s, Ctx& ctx) {
        s.replace_rows(std::make_shared<RowList>(more), {"Heute"}, {4}, ctx);
    });
    w::testing::run_pending();
    EXPECT_NEAR(view.fade_opacity("m0"), 0.5, 0.07);
    executor.advance(125);
    EXPECT_EQ(view.fade_opacity("m0"), 1.0);
    EXPECT_TRUE(near(channel_at(28 + 2 * 72 + 36), selected));
    EXPECT_EQ(fade_id("m0"), fade_id(std::string("m0")));
    EXPECT_NE(fade_id("m0"), fade_id("m1"));
}

} // namespace
