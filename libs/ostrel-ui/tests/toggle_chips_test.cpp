#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_ui/toggle_chips/toggle_chips.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>
#include <vector>

namespace {

namespace w = ui_kit::widgets;
using namespace ostrel_ui::toggle_chips;
using Choice = ui_kit::ThemeMode::Choice;

void set_mode(Choice choice) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

// The working-week chips with one selected day, and the clicks they report.
struct Weekdays {
    std::vector<std::pair<std::size_t, bool>> reported;

    ToggleChips value(std::vector<bool> selected, bool with_handler = true) {
        static const char* const days[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
        ToggleChips chips{{}, ui_kit::ElementId("work-days"), "Arbeitstage", {}};
        for (std::size_t i = 0; i < selected.size(); ++i)
            chips.chips.push_back({days[i], std::string(days[i]) + "-Tipp", selected[i]});
        if (with_handler)
            chips.on_toggle = [this](std::size_t i, bool on) { reported.emplace_back(i, on); };
        return chips;
    }
};

// Lays the row out at `width` and the height it asks for there.
void lay_out(QWidget* row, int width) {
    row->resize(width, row->heightForWidth(width));
    row->layout()->setGeometry(row->rect());
}

class ToggleChipsTest : public ::testing::Test {
protected:
    void TearDown() override { set_mode(Choice::System); }
};

TEST_F(ToggleChipsTest, AClickReportsTheNegationOfTheStateTheChipWasGiven) {
    Weekdays days;
    std::unique_ptr<ToggleChipsWidget> row(days.value({true, false}).render());
    row->show();
    QTest::mouseClick(row->chip(0), Qt::LeftButton);
    QTest::mouseClick(row->chip(1), Qt::LeftButton);
    // Before the owner applies a new value, a second click reports the same.
    QTest::mouseClick(row->chip(1), Qt::LeftButton);
    using Report = std::pair<std::size_t, bool>;
    EXPECT_EQ(days.reported, (std::vector<Report>{{0, false}, {1, true}, {1, true}}));
    // The chips keep the state they were given.
    EXPECT_TRUE(row->chip(0)->isChecked());
    EXPECT_FALSE(row->chip(1)->isChecked());
    row->apply(days.value({true, true}));
    QTest::mouseClick(row->chip(1), Qt::LeftButton);
    EXPECT_EQ(days.reported.back(), (Report{1, false}));
}

TEST_F(ToggleChipsTest, WithoutAHandlerClicksChangeNothing) {
    Weekdays days;
    std::unique_ptr<ToggleChipsWidget> row(days.value({false}, false).render());
    row->show();
    QTest::mouseClick(row->chip(0), Qt::LeftButton);
    QTest::keyClick(row->chip(0), Qt::Key_Space);
    EXPECT_FALSE(row->chip(0)->isChecked());
    EXPECT_TRUE(days.reported.empty());
}

TEST_F(ToggleChipsTest, AnEmptyListRendersAnEmptyRow) {
    Weekdays days;
    std::unique_ptr<ToggleChipsWidget> row(days.value({}).render());
    EXPECT_EQ(row->chip_count(), 0u);
    EXPECT_EQ(row->objectName(), "work-days");
    EXPECT_TRUE(row->findChildren<ToggleChipButton*>().isEmpty());
}

TEST_F(ToggleChipsTest, ChipsAreCheckBoxesInALabelledGroup) {
    Weekdays days;
    std::unique_ptr<ToggleChipsWidget> row(days.value({true, false}).render());
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(row.get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "Arbeitstage");
    for (std::size_t i = 0; i < 2; ++i) {
        QAccessibleInterface* chip = QAccessible::queryAccessibleInterface(row->chip(i));
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->role(), QAccessible::CheckBox);
        EXPECT_TRUE(chip->state().checkable);
        EXPECT_EQ(bool(chip->state().checked), i == 0);
        EXPECT_EQ(chip->text(QAccessible::Name), i == 0 ? "Mo" : "Di");
        EXPECT_EQ(row->chip(i)->toolTip(), i == 0 ? "Mo-Tipp" : "Di-Tipp");
    }
    row->apply(days.value({false, true}));
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(row->chip(0))->state().checked);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(row->chip(1))->state().checked);
}

TEST_F(ToggleChipsTest, ChipsKeepTheirMinimumWidthAndWrapWhenTheRowIsNarrow) {
    Weekdays days;
    ToggleChips value = days.value({false, false, false});
    value.chips[0].label = "M";
    std::unique_ptr<ToggleChipsWidget> row(value.render());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_GE(row->chip(i)->sizeHint().width(), 40) << i;
        EXPECT_EQ(row->chip(i)->sizeHint().height(), 32) << i;
    }
    int wide = row->chip(0)->sizeHint().width() + row->chip(1)->sizeHint().width() +
               row->chip(2)->sizeHint().width() + 2 * 4;
    lay_out(row.get(), wide);
    EXPECT_EQ(row->height(), 32);
    EXPECT_EQ(row->chip(2)->y(), 0);
    EXPECT_EQ(row->chip(1)->x(), row->chip(0)->width() + 4);

    int narrow = wide - 1;
    EXPECT_EQ(row->heightForWidth(narrow), 32 + 4 + 32);
    lay_out(row.get(), narrow);
    EXPECT_EQ(row->chip(1)->y(), 0);
    EXPECT_EQ(row->chip(2)->pos(), QPoint(0, 36));
}

TEST_F(ToggleChipsTest, ApplyKeepsTheChipWidgetsByPositionAndDropsTheRest) {
    Weekdays days;
    std::unique_ptr<ToggleChipsWidget> row(days.value({false, false, false}).render());
    ToggleChipButton* second = row->chip(1);
    EXPECT_EQ(second->objectName(), "toggle-chip-1");
    EXPECT_EQ(w::testing::find(row.get(), ui_kit::ElementId("toggle-chip", 2)), row->chip(2));
    ToggleChips fewer = days.value({true, true});
    fewer.chips[1].label = "Dienstag";
    row->apply(fewer);
    EXPECT_EQ(row->chip_count(), 2u);
    EXPECT_EQ(row->chip(1), second);
    EXPECT_EQ(second->text(), "Dienstag");
    EXPECT_EQ(w::testing::find(row.get(), ui_kit::ElementId("toggle-chip", 2)), nullptr);
}

struct LookCase {
    const char* name;
    Choice mode;
    bool selected;
    bool hovered;
    const char* background; // "" for none: the parent's colour shows
    const char* border;
    const char* text;
};

void PrintTo(const LookCase& c, std::ostream* os) {
    *os << c.name;
}

class ChipLooks : public ::testing::TestWithParam<LookCase> {
protected:
    void TearDown() override { set_mode(Choice::System); }
};

TEST_P(ChipLooks, FillBorderAndTextComeFromTheTheme) {
    const LookCase& c = GetParam();
    set_mode(c.mode);
    Weekdays days;
    w::Root root;
    root.resize(200, 60);
    auto* row = days.value({c.selected}).render(&root);
    row->move(10, 10);
    lay_out(row, row->sizeHint().width());
    ToggleChipButton* chip = row->chip(0);
    if (c.hovered) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(chip, &enter);
    }
    const char* parent = c.mode == Choice::Dark ? "#16232d" : "#ffffff";
    QPointF origin = chip->mapTo(&root, QPoint(0, 0));
    for (double scale : {1.0, 2.0}) {
        QImage image = w::testing::grab(&root, scale);
        // Inside, between the start padding and the content.
        EXPECT_EQ(w::testing::pixel(image, origin + QPointF(3, 16)).name(),
                  *c.background ? c.background : parent)
            << scale;
        EXPECT_EQ(w::testing::pixel(image, origin + QPointF(16, 0.5)).name(), c.border) << scale;
        EXPECT_EQ(w::testing::pixel(image, origin + QPointF(16, 31.5)).name(), c.border) << scale;
    }
    EXPECT_EQ(chip->border_width(), 1);
    EXPECT_EQ(chip->text_color().name(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    ToggleChips, ChipLooks,
    ::testing::Values(
        LookCase{"UnselectedLight", Choice::Light, false, false, "", "#d9e1e7", "#16232d"},
        LookCase{"UnselectedHoveredLight", Choice::Light, false, true, "#e9eef2", "#d9e1e7",
                 "#16232d"},
        LookCase{"SelectedLight", Choice::Light, true, false, "#91b508", "#91b508", "#16232d"},
        LookCase{"SelectedHoveredLight", Choice::Light, true, true, "#91b508", "#91b508",
                 "#16232d"},
        LookCase{"UnselectedDark", Choice::Dark, false, false, "", "#2b3a47", "#eef3f6"},
        LookCase{"UnselectedHoveredDark", Choice::Dark, false, true, "#22313d", "#2b3a47",
                 "#eef3f6"},
        LookCase{"SelectedDark", Choice::Dark, true, false, "#91b508", "#91b508", "#0e1a22"}),
    [](const auto& info) { return std::string(info.param.name); });

// The bounding box of the pixels nearer to `color` than to `fill`, in logical pixels.
QRectF ink(const QImage& image, const QColor& color, const QColor& fill) {
    auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (distance(c, color) < distance(c, fill))
                box |= QRect(x, y, 1, 1);
        }
    double s = image.devicePixelRatio();
    return QRectF(box.x() / s, box.y() / s, box.width() / s, box.height() / s);
}

TEST_F(ToggleChipsTest, ASelectedChipShowsTheCheckIconBeforeItsLabelMirroredRightToLeft) {
    Weekdays days;
    ToggleChips value = days.value({true, false});
    value.chips[0].label = "Mittwoch";
    value.chips[1].label = "Mittwoch";
    std::unique_ptr<ToggleChipsWidget> row(value.render());
    ToggleChipButton* selected = row->chip(0);
    ToggleChipButton* plain = row->chip(1);
    selected->resize(selected->sizeHint());
    plain->resize(plain->sizeHint());
    EXPECT_EQ(selected->width(), plain->width() + 16 + 4);
    QColor text = selected->text_color();
    for (double scale : {1.0, 2.0}) {
        selected->setLayoutDirection(Qt::LeftToRight);
        QImage ltr = w::testing::grab(selected, scale);
        selected->setLayoutDirection(Qt::RightToLeft);
        QImage rtl = w::testing::grab(selected, scale);
        // The icon's 16 px square sits at the start padding, where the ink begins.
        QColor fill("#91b508");
        QRectF left = ink(ltr, text, fill), right = ink(rtl, text, fill);
        EXPECT_NEAR(left.left(), 8 + 16 * 5 / 24.0, 1.5) << scale; // the check's first point
        EXPECT_NEAR(right.right(), selected->width() - 8 - 16 * 4 / 24.0, 1.5) << scale; // its last
        // The icon itself is drawn the same, only at the other end.
        int side = int(16 * scale), top = int((32 - 16) / 2 * scale);
        QRect start(int(8 * scale), top, side, side);
        QRect end(int((selected->width() - 8 - 16) * scale), top, side, side);
        EXPECT_EQ(ltr.copy(start), rtl.copy(end)) << scale;
        EXPECT_NE(ltr.copy(start), rtl.copy(start)) << scale;
    }
}

TEST_F(ToggleChipsTest, TheTwoPixelRingShowsAfterTabAndNeverAfterAClick) {
    Weekdays days;
    ToggleChipsWidget* row = nullptr;
    auto window = w::open_window({"velkMail", 300, 100}, [&](w::Root&) {
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        row = days.value({false, true}).render();
        layout->addWidget(row);
        layout->addStretch();
        return holder;
    });
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    ToggleChipButton* first = row->chip(0);
    ToggleChipButton* second = row->chip(1);
    auto ring_at = [](ToggleChipButton* chip) {
        // The outer pixel of the border and the one inside it.
        QImage image = w::testing::grab(chip, 2);
        return std::pair(w::testing::pixel(image, {0.25, 16}).name(),
                         w::testing::pixel(image, {1.25, 16}).name());
    };

    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_EQ(first->border_width(), 1);
    EXPECT_EQ(ring_at(first).first, "#d9e1e7");
    EXPECT_NE(ring_at(first).second, "#16232d");

    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_EQ(second->border_width(), 2);
    EXPECT_EQ(second->border_color().name(), "#16232d");
    EXPECT_EQ(ring_at(second), std::pair(QString("#16232d"), QString("#16232d")));
    EXPECT_EQ(first->border_width(), 1);

    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(second->border_width(), 1);
    EXPECT_EQ(ring_at(second).first, "#91b508");
    window.window()->close();
}

} // namespace
