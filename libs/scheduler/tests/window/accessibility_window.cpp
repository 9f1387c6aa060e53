// The calendar widgets' lists with an assistive technology listening (run by atspi-run-test:
// Xvfb, openbox and an accessibility bus of its own, Qt's bridge switched on). The time field's
// list tells the committed time's row as the focus when it opens and again each time a key steps
// the time, reads it as selected, gives the focus back to the field when it closes, and its rows
// offer a press that picks them. The availability grid's keys move its cursor row, told as the
// focus and ringed.
#include "window_test.hpp"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <optional>
#include <scheduler/availability_grid.hpp>
#include <scheduler/time_field.hpp>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/accessibility_testing.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace tf = scheduler::views::time_field;
namespace kit = ui_kit::widgets;
using E = QAccessible::Event;
using tf::MinuteOfDay;
using window_test::eventually_in_loop;

std::string hhmm(MinuteOfDay m) {
    return fmt::format("{:02}:{:02}", m / 60, m % 60);
}

std::optional<std::int32_t> read_hhmm(std::string_view text) {
    if (text.size() != 5 || text[2] != ':')
        return std::nullopt;
    return ((text[0] - '0') * 10 + (text[1] - '0')) * 60 + (text[3] - '0') * 10 + (text[4] - '0');
}

class TimeListWindow : public testing::Test {
protected:
    ui_kit::Handle<tf::TimeFieldState> state = tf::TimeFieldState::create(
        ui_kit::App::current(), "start-time", 540, 30, {}, hhmm, read_hhmm);
    kit::WindowHandle window;
    tf::TimeField* field = nullptr;

    void SetUp() override {
        ASSERT_TRUE(eventually_in_loop([] { return QAccessible::isActive(); }))
            << "no accessibility bus";
        window = kit::open_window({"velkMail", 420, 480}, [&](kit::Root&) {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            field = new tf::TimeField(state);
            field->setFixedWidth(200);
            layout->addWidget(field, 0, Qt::AlignLeading);
            layout->addStretch();
            return box;
        });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
        window.window()->activateWindow();
        ASSERT_TRUE(eventually_in_loop([&] { return window.window()->isActiveWindow(); }));
        field->input()->setFocus();
        settle();
    }
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            kit::testing::run_pending();
        }
    }
    void press(const char* keystroke) {
        kit::testing::press(field->input(), keystroke);
        settle();
    }
    QAccessibleInterface* rows() const {
        return QAccessible::queryAccessibleInterface(field->list()->rows());
    }
    // The names of the list's rows in a state.
    template <class F> std::vector<std::string> rows_that(F flag) const {
        std::vector<std::string> out;
        QAccessibleInterface* list = rows();
        for (int i = 0; i < list->childCount(); ++i)
            if (flag(list->child(i)->state()))
                out.push_back(list->child(i)->text(QAccessible::Name).toStdString());
        return out;
    }
    std::vector<std::string> focused_rows() const {
        return rows_that([](const QAccessible::State& s) { return bool(s.focused); });
    }
    // The focus events for rows of the list, by name.
    static std::vector<std::string> row_focus(const kit::testing::AccessibleEventRecorder& at) {
        std::vector<std::string> out;
        for (const auto& event : at.of(E::Focus))
            if (event.role == QAccessible::ListItem)
                out.push_back(event.name.toStdString());
        return out;
    }
};

TEST_F(TimeListWindow, KeysThatStepTheTimeTellItsRowAsTheFocus) {
    kit::testing::AccessibleEventRecorder at;
    // Opened from its button, the list tells the current time's row.
    QTest::mouseClick(field->open_button(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(field->list_shown());
    EXPECT_EQ(row_focus(at), std::vector<std::string>{"09:00"});
    EXPECT_EQ(focused_rows(), std::vector<std::string>{"09:00"});
    field->input()->setFocus();
    settle();

    struct Key {
        const char* keystroke;
        const char* row; // the focused row after it
    };
    const Key keys[] = {{"down", "09:30"}, {"down", "10:00"}, {"up", "09:30"}};
    for (const Key& key : keys) {
        SCOPED_TRACE(key.keystroke);
        at.clear();
        press(key.keystroke);
        EXPECT_EQ(row_focus(at), std::vector<std::string>{key.row});
        EXPECT_EQ(focused_rows(), std::vector<std::string>{key.row});
        EXPECT_EQ(rows_that([](const QAccessible::State& s) { return bool(s.selected); }),
                  std::vector<std::string>{key.row});
        EXPECT_FALSE(at.of(E::StateChanged).empty());
        EXPECT_EQ(at.of(E::Selection).size(), 1u);
        EXPECT_TRUE(at.all_proper());
    }

    // A time off the grid has a row of its own, which pushes the later rows down: the next step
    // lands on the row where it stood and is told all the same.
    at.clear();
    state.update(
        [](tf::TimeFieldState& s, tf::TimeFieldState::Ctx& ctx) { s.set_minutes(550, ctx); });
    settle();
    EXPECT_EQ(focused_rows(), std::vector<std::string>{"09:10"});
    at.clear();
    press("down");
    EXPECT_EQ(row_focus(at), std::vector<std::string>{"09:30"});
    EXPECT_EQ(focused_rows(), std::vector<std::string>{"09:30"});

    // Closed, the list gives the focus back to the input.
    at.clear();
    press("escape");
    ASSERT_FALSE(field->list_shown());
    ASSERT_FALSE(at.of(E::Focus).empty());
    EXPECT_EQ(at.of(E::Focus).back().role, QAccessible::EditableText);
    // Stepping with the list closed tells no row.
    at.clear();
    press("down");
    EXPECT_TRUE(row_focus(at).empty());
}

TEST_F(TimeListWindow, ARowsPressPicksItsTime) {
    QTest::mouseClick(field->open_button(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(field->list_shown());
    QAccessibleInterface* ten = rows()->child(20);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->text(QAccessible::Name), "10:00");
    ASSERT_NE(ten->actionInterface(), nullptr);
    EXPECT_EQ(ten->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
    ten->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(state.read().minutes, 600);
    EXPECT_FALSE(field->list_shown());
    EXPECT_TRUE(field->input()->hasFocus());
}

TEST(AvailabilityGridWindow, KeysTellTheCursorRowAsTheFocusAndRingIt) {
    namespace ag = scheduler::views::availability_grid;
    ASSERT_TRUE(eventually_in_loop([] { return QAccessible::isActive(); }))
        << "no accessibility bus";
    ag::AvailabilityGrid g = ag::AvailabilityGrid::create("ag");
    for (const char* name : {"Anna Holm (me)", "Ben Ortiz", "Room 2 (optional)"}) {
        ag::AvailabilityRow row;
        row.name = name;
        row.subtitle = "free";
        g.rows.push_back(row);
    }
    g.rows[1].subtitle = "busy";
    ag::AvailabilityGridView* view = nullptr;
    kit::WindowHandle window = kit::open_window({"velkMail", 900, 300}, [&](kit::Root&) {
        view = new ag::AvailabilityGridView;
        view->set_grid(g);
        return view;
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    window.window()->activateWindow();
    ASSERT_TRUE(eventually_in_loop([&] { return window.window()->isActiveWindow(); }));
    QAccessibleInterface* people = QAccessible::queryAccessibleInterface(view->people());
    ASSERT_NE(people, nullptr);

    kit::testing::AccessibleEventRecorder at;
    view->people()->setFocus(Qt::TabFocusReason);
    // After Qt has told of the column, its cursor row is the focus.
    ASSERT_TRUE(eventually_in_loop([&] {
        const auto focus = at.of(E::Focus);
        return !focus.empty() && focus.back().role == QAccessible::ListItem;
    }));
    EXPECT_EQ(at.of(E::Focus).back().name, "Anna Holm (me), free");
    at.clear();
    kit::testing::press(view->people(), "down");
    QApplication::processEvents();
    ASSERT_EQ(at.of(E::Focus).size(), 1u);
    EXPECT_EQ(at.of(E::Focus)[0].name, "Ben Ortiz, busy");
    EXPECT_EQ(at.of(E::Focus)[0].child, 1);
    EXPECT_TRUE(people->child(1)->state().focused);
    EXPECT_TRUE(at.all_proper());
    // The key showed the ring around that row.
    const QImage shot = kit::testing::grab(view->people(), 1.0);
    const QRectF row = view->people()->row_rect(1);
    const QColor ring = kit::qcolor(ui_kit::App::current().theme().color("ring"));
    EXPECT_EQ(kit::testing::pixel(shot, QPointF(row.left() + 1, row.center().y())), ring);
    EXPECT_NE(kit::testing::pixel(shot, QPointF(row.left() + 1, row.center().y() + 32)), ring);
    if (const char* dir = std::getenv("OSTREL_SCHEDULER_SCREENSHOTS")) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            QApplication::processEvents();
            const bool dark = choice == ui_kit::ThemeMode::Choice::Dark;
            for (const double scale : {1.0, 2.0})
                kit::testing::grab(view, scale)
                    .save(QString::fromStdString(std::string(dir) + "/availability-cursor-" +
                                                 (dark ? "dark" : "light") + "-" +
                                                 std::to_string(int(scale)) + "x.png"));
        }
    }
    window.window()->close();
}

} // namespace

int main(int argc, char** argv) {
    return window_test::run_tests(argc, argv);
}
