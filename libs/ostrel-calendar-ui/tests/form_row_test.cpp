/*
 * Builds a labelled form row with no problem lines and then with two, lays it out at fixed widths
 * and compares the resulting pixel geometry. Both passes share one set of checks, which read the
 * field cell's children in layout order: the field first, then one line per problem.
 */
#include "widget_environment.hpp"

#include <QLayout>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/form_row.hpp>
#include <ui_kit/widgets/metrics.hpp>

namespace {

using ostrel_calendar_ui::event_view::form_row;
using ostrel_calendar_ui::texts::ProblemLine;

// The row's direct children in layout order: the label cell, then the field cell.
std::vector<QWidget*> cells(QWidget* row) {
    std::vector<QWidget*> out;
    // A layout item without a widget, such as a spacer, returns null here and is skipped.
    for (int i = 0; i < row->layout()->count(); ++i)
        if (QWidget* w = row->layout()->itemAt(i)->widget())
            out.push_back(w);
    return out;
}

TEST(FormRow, FieldAndProblemLinesStackFourPixelsApartBesideAFixedLabel) {
    // The pixel values below hold only at this rem: a problem line of 0.75 rem is 0.75 * 16 = 12
    // px high type.
    ASSERT_EQ(ui_kit::widgets::Metrics::rem(), 16.0);
    const QColor red(0xDC, 0x26, 0x26);
    const std::vector<std::vector<ProblemLine>> cases = {
        {},
        {{"Bitte einen Titel eingeben.", red, 0.75},
         {"Die Adresse „x“ ist keine E-Mail-Adresse.", red, 0.75}},
    };
    for (const auto& problems : cases) {
        SCOPED_TRACE(problems.size());
        auto* field = new QLineEdit;
        field->setFixedHeight(32);
        std::unique_ptr<QWidget> row(form_row("Titel", field, problems));
        row->resize(600, row->sizeHint().height());
        row->show();
        // Forces the layout to run now, so the geometry can be read without waiting for events.
        row->layout()->activate();

        const auto parts = cells(row.get());
        ASSERT_EQ(parts.size(), 2u);
        const QWidget* label = parts[0];
        const QWidget* column = parts[1];
        EXPECT_EQ(label->accessibleName(), "Titel");
        EXPECT_EQ(label->geometry(), QRect(0, 0, 120, 32));
        // 12 px between the cells; the field cell takes the rest of the width.
        EXPECT_EQ(column->x(), 132);
        EXPECT_EQ(column->width(), 600 - 132);

        ASSERT_EQ(field->parentWidget(), column);
        EXPECT_EQ(field->geometry(), QRect(0, 0, 600 - 132, 32));
        std::vector<QWidget*> lines;
        for (int i = 1; i < column->layout()->count(); ++i)
            lines.push_back(column->layout()->itemAt(i)->widget());
        // Must stop the test on a mismatch, because the loop below indexes both vectors together.
        ASSERT_EQ(lines.size(), problems.size());
        // QRect::bottom() is top + height - 1, so the 32 px field gives 32 and the first line sits
        // at y 36.
        int top = field->geometry().bottom() + 1;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i]->accessibleName().toStdString(), problems[i].text);
            EXPECT_EQ(lines[i]->y(), top + 4);
            EXPECT_EQ(lines[i]->font().pixelSize(), 12);
            top = lines[i]->geometry().bottom() + 1;
        }
        // Wider rows give the field cell alone the extra width.
        row->resize(900, row->height());
        row->layout()->activate();
        EXPECT_EQ(label->width(), 120);
        EXPECT_EQ(column->width(), 900 - 132);
    }
}

} // namespace
