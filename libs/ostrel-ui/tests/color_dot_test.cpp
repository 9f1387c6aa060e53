#include <QHBoxLayout>
#include <gtest/gtest.h>
#include <ostrel_ui/managed_list/color_dot.hpp>
#include <ui_kit/widgets/testing.hpp>

namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::managed_list::ColorDot;

TEST(ColorDot, ARoundTwelvePixelDotInItsColour) {
    auto* dot = ColorDot(ui_kit::Rgba{0x15, 0x80, 0x3d, 255}).render();
    std::unique_ptr<QWidget> owner(dot);
    EXPECT_EQ(dot->size(), QSize(12, 12));
    for (double scale : {1.0, 2.0}) {
        QImage image(QSize(12, 12) * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        dot->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(kit::testing::pixel(image, {6, 6}).name(), "#15803d") << scale;
        EXPECT_EQ(kit::testing::pixel(image, {6, 6}).alpha(), 255) << scale;
        EXPECT_EQ(kit::testing::pixel(image, {6, 0.5}).name(), "#15803d") << scale;
        EXPECT_EQ(kit::testing::pixel(image, {0.5, 0.5}).alpha(), 0) << scale;
        EXPECT_EQ(kit::testing::pixel(image, {11.5, 11.5}).alpha(), 0) << scale;
    }
    dot->apply(ColorDot(ui_kit::Rgba{0xc6, 0x28, 0x28, 128}));
    EXPECT_EQ(dot->colour(), (ui_kit::Rgba{0xc6, 0x28, 0x28, 128}));
}

TEST(ColorDot, ATransparentDotDrawsNothingAndKeepsItsPlace) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* before = new QWidget;
    before->setFixedSize(10, 12);
    auto* after = new QWidget;
    after->setFixedSize(10, 12);
    auto* dot = ColorDot(ui_kit::Rgba{0x15, 0x80, 0x3d, 0}).render();
    layout->addWidget(before);
    layout->addWidget(dot);
    layout->addWidget(after);
    layout->addStretch();
    row.resize(100, 12);
    row.show();
    EXPECT_EQ(dot->size(), QSize(12, 12));
    EXPECT_EQ(after->x() - before->geometry().right() - 1, 12);
    QImage image(QSize(12, 12), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    dot->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x << "," << y;
}

} // namespace
