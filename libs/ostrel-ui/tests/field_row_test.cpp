#include <QLabel>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_ui/field_row/field_row.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::field_row::FieldRow;
using ostrel_ui::field_row::FieldRowWidget;

class FieldRowTest : public ::testing::Test {
protected:
    FieldRowWidget* show(const FieldRow& value, int width,
                         Qt::LayoutDirection direction = Qt::LeftToRight) {
        root = std::make_unique<kit::Root>();
        root->setLayoutDirection(direction);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* row = value.render();
        layout->addWidget(row);
        layout->addStretch();
        root->set_content(content);
        root->resize(width, 200);
        root->show();
        kit::testing::run_pending();
        return row;
    }
    QRect in_row(QWidget* row, QWidget* w) { return {w->mapTo(row, QPoint(0, 0)), w->size()}; }
    QLabel* line(FieldRowWidget* row, int i) {
        return row->findChild<QLabel*>(QString("field-row-value-%1").arg(i));
    }

    std::unique_ptr<kit::Root> root;
};

TEST_F(FieldRowTest, TheLabelColumnKeepsItsWidthAndAnEmptyLabelRemovesIt) {
    const std::string long_value(400, 'x');
    struct Case {
        const char* name;
        FieldRow value;
        int label_width; // 0: no label column
    };
    const Case cases[] = {
        {"short value", FieldRow("E-Mail").value("anna@example.org"), 112},
        {"long value", FieldRow("Notiz").value(long_value), 112},
        {"no values", FieldRow("Telefon"), 112},
        {"own width", FieldRow("Adresse").value("Hauptstraße 1").with_label_width(80), 80},
        {"empty label", FieldRow("").value(long_value), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldRowWidget* row = show(c.value, 360);
        EXPECT_EQ(row->width(), 360);
        QRect values = in_row(row, row->value_column());
        if (c.label_width == 0) {
            EXPECT_FALSE(row->label()->isVisible());
            EXPECT_EQ(values.left(), 0);
        } else {
            ASSERT_TRUE(row->label()->isVisible());
            EXPECT_EQ(in_row(row, row->label()).left(), 0);
            EXPECT_EQ(row->label()->width(), c.label_width);
            EXPECT_EQ(values.left(), c.label_width + 12);
        }
        // The values take what is left, however long, and wrap inside it.
        EXPECT_EQ(values.right(), 359);
        if (!c.value.values.empty()) {
            EXPECT_LE(line(row, 0)->width(), values.width());
        }
    }
}

TEST_F(FieldRowTest, ValueLinesStackInOrderAndKeepTheirWidgetsAcrossValues) {
    FieldRow value("Telefon");
    value.value("+49 30 1234").values_from({"+49 170 555", "+49 40 9876"});
    FieldRowWidget* row = show(value, 400);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(line(row, i), nullptr);
    EXPECT_EQ(line(row, 0)->text(), "+49 30 1234");
    EXPECT_EQ(line(row, 1)->text(), "+49 170 555");
    EXPECT_EQ(line(row, 2)->text(), "+49 40 9876");
    EXPECT_LT(in_row(row, line(row, 0)).bottom(), in_row(row, line(row, 1)).top());
    EXPECT_LT(in_row(row, line(row, 1)).bottom(), in_row(row, line(row, 2)).top());

    // One line fewer: the first two keep their widgets, the third goes.
    QLabel* first = line(row, 0);
    FieldRow fewer("Telefon");
    fewer.value("+49 30 1234").value("+49 170 555");
    row->apply(fewer);
    kit::testing::run_pending();
    EXPECT_EQ(line(row, 0), first);
    EXPECT_EQ(line(row, 2), nullptr);
}

TEST_F(FieldRowTest, RightToLeftTheLabelColumnStandsAtTheRightEdge) {
    FieldRowWidget* row = show(FieldRow("E-Mail").value("anna@example.org"), 360, Qt::RightToLeft);
    EXPECT_EQ(in_row(row, row->label()).right(), 359);
    EXPECT_EQ(in_row(row, row->value_column()).right(), 359 - 112 - 12);
    EXPECT_EQ(in_row(row, row->value_column()).left(), 0);
}

TEST_F(FieldRowTest, TheLabelIsMutedAndTheValuesInTheTextColour) {
    FieldRowWidget* row = show(FieldRow("E-Mail").value("anna@example.org"), 360);
    const auto& theme = ui_kit::App::current().theme();
    EXPECT_EQ(row->label()->palette().color(QPalette::WindowText),
              kit::qcolor(theme.color("muted.foreground")));
    EXPECT_EQ(line(row, 0)->palette().color(QPalette::WindowText),
              kit::qcolor(theme.color("foreground")));
}

} // namespace
