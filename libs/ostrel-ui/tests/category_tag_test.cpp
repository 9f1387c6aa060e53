#include <QPainter>
#include <gtest/gtest.h>
#include <ostrel_ui/message_list/category_chip.hpp>
#include <ui_kit/widgets/tag.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace ml = ostrel_ui::message_list;
namespace kit = ui_kit::widgets;

// The chip painted at the top left of an image of `size` at `scale`, on a clear ground.
QImage painted(const ml::Chip& chip, QSize size, double scale) {
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    ml::paint_chip(p, chip, QFont(), 0, 0, false);
    return image;
}

TEST(CategoryTag, IsTheKitsTagInShapeColoursAndSizeWithADotOnlyForAColouredCategory) {
    ml::Chip coloured = ml::category_chip({"Projekt", QColor("#2563eb")});
    ml::Chip plain = ml::category_chip({"Projekt", std::nullopt});
    EXPECT_FALSE(plain.dot.has_value());
    EXPECT_DOUBLE_EQ(ml::chip_height(), 20);
    EXPECT_DOUBLE_EQ(ml::chip_width(coloured, QFont()) - ml::chip_width(plain, QFont()), 8 + 4);

    kit::Tag tag;
    tag.setAttribute(Qt::WA_NoSystemBackground);
    tag.setAttribute(Qt::WA_TranslucentBackground);
    QSize size(int(ml::chip_width(plain, QFont())), 20);
    tag.setFixedSize(size);
    for (double scale : {1.0, 2.0}) {
        QImage chip = painted(plain, size, scale);
        QImage kit_tag(size * scale, QImage::Format_ARGB32_Premultiplied);
        kit_tag.setDevicePixelRatio(scale);
        kit_tag.fill(Qt::transparent);
        tag.render(&kit_tag, {}, {}, QWidget::DrawChildren);
        // Corners, edges and the middle of the box, away from the text.
        for (QPointF at : {QPointF(1.5, 1.5), QPointF(1, 10), QPointF(2.5, 0.5), QPointF(1.5, 18.5),
                           QPointF(3, 10)})
            EXPECT_EQ(kit::testing::pixel(chip, at), kit::testing::pixel(kit_tag, at))
                << scale << " at " << at.x() << "," << at.y();
    }
}

} // namespace
