#include <QLabel>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <ui_kit/widgets/tag.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace w = ui_kit::widgets;
using Style = w::Tag::Style;

void set_mode(ui_kit::ThemeMode::Choice choice) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

struct StyleCase {
    const char* name;
    Style style;
    ui_kit::ThemeMode::Choice mode;
    const char* background;
    const char* text;
    const char* border;
};

void PrintTo(const StyleCase& c, std::ostream* os) {
    *os << c.name;
}

class TagStyles : public ::testing::TestWithParam<StyleCase> {
protected:
    void TearDown() override { set_mode(ui_kit::ThemeMode::Choice::System); }
};

TEST_P(TagStyles, PaintsTheStyleColoursAndGivesItsTextColourToTheText) {
    const StyleCase& c = GetParam();
    set_mode(c.mode);
    w::Tag tag;
    tag.set_style(c.style);
    tag.set_text("Projekt");
    tag.resize(tag.sizeHint());
    QImage image = w::testing::grab(&tag, 2);
    EXPECT_EQ(w::testing::pixel(image, {3, 10}).name(), c.background);
    EXPECT_EQ(w::testing::pixel(image, {tag.width() / 2.0, 0.25}).name(), c.border);
    auto* label = tag.findChild<QLabel*>("tag-label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->palette().color(QPalette::WindowText).name(), c.text);
}

using Choice = ui_kit::ThemeMode::Choice;
INSTANTIATE_TEST_SUITE_P(
    Tag, TagStyles,
    ::testing::Values(
        StyleCase{"SecondaryLight", Style::Secondary, Choice::Light, "#e9eef2", "#16232d",
                  "#d9e1e7"},
        StyleCase{"SecondaryDark", Style::Secondary, Choice::Dark, "#1b2731", "#eef3f6", "#2b3a47"},
        StyleCase{"WarningLight", Style::Warning, Choice::Light, "#9f6107", "#ffffff", "#9f6107"},
        StyleCase{"WarningDark", Style::Warning, Choice::Dark, "#facc15", "#0e1a22", "#facc15"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tag, ATagOnScreenTakesTheNewModesColoursAtOnce) {
    w::Tag tag;
    tag.set_text("Projekt");
    auto* label = tag.findChild<QLabel*>("tag-label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->palette().color(QPalette::WindowText).name(), "#16232d");
    set_mode(Choice::Dark);
    EXPECT_EQ(label->palette().color(QPalette::WindowText).name(), "#eef3f6");
    set_mode(Choice::System);
}

TEST(Tag, IsARemAndAQuarterHighWithItsPartsInsideTheEndPaddingInReadingOrder) {
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        w::Tag tag;
        tag.setLayoutDirection(direction);
        auto* dot = new QWidget(&tag);
        dot->setFixedSize(8, 8);
        tag.row()->addWidget(dot);
        tag.set_text("Projekt");
        tag.resize(tag.sizeHint());
        tag.layout()->activate();
        auto* label = tag.findChild<QLabel*>("tag-label");
        EXPECT_EQ(tag.height(), 20);
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(dot->x(), 6);
            EXPECT_EQ(label->x(), 6 + 8 + 4);
            EXPECT_EQ(tag.width() - label->geometry().right() - 1, 6);
        } else {
            EXPECT_EQ(tag.width() - dot->geometry().right() - 1, 6);
            EXPECT_EQ(label->geometry().right() + 1, dot->x() - 4);
            EXPECT_EQ(label->x(), 6);
        }
    }
}

} // namespace
