// The contact row as painted into an image: the avatar's colour at the start, the star only on a
// favourite and at the end, the name bolder when selected, mirrored for right to left, at scale
// 1 and 2 in both themes.
#include "qt_app.hpp"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostrel_people_ui/list_row.hpp>
#include <ostrel_ui/avatar/person_avatar.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

// The initializer runs before main, so GoogleTest knows the environment by the time RUN_ALL_TESTS
// starts. GoogleTest also takes ownership of it, so the pointer must never be deleted here.
testing::Environment* const env =
    testing::AddGlobalTestEnvironment(new qt_app::Environment("ostrel_people_ui_list_row_test"));

namespace kit = ui_kit::widgets;
namespace lr = ostrel_people_ui::list_row;
using ostrel_people_ui::contact_list::RowModel;

constexpr int kWidth = 340;
constexpr int kHeight = 52;

// Changes the theme of the one current app, so it holds for all later painting until the next
// call. Pending work is run before returning because callers read theme colours and paint straight
// away.
void set_dark(bool dark) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& mode, auto& ctx) {
        mode.choice = dark ? ui_kit::ThemeMode::Choice::Dark : ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    kit::testing::run_pending();
}

QColor theme_color(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

QImage paint(const RowModel& row, bool selected, bool rtl, double scale) {
    QWidget widget;
    widget.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // The image is allocated in device pixels, while the painter works in logical ones once the
    // ratio is set. At scale 2 that is 680 by 104 pixels, still addressed as 340 by 52. The ratio
    // must be set before the painter is opened on the image.
    QImage image(QSize(kWidth, kHeight) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(theme_color("background"));
    QPainter painter(&image);
    lr::paint_row(painter, row, {QRectF(0, 0, kWidth, kHeight), selected, kHeight, &widget});
    // Painting has to finish while the image is still in place; the local painter would otherwise
    // still be active on it when it is returned.
    painter.end();
    return image;
}

// Pixels of `rect` (logical) far from the background.
int ink(const QImage& image, QRectF rect) {
    const QColor bg = theme_color("background");
    int count = 0;
    // Samples sit at the centres of logical pixels, so the number of samples does not grow with
    // the scale. A 16 by 16 area gives 256 at scale 1 and at scale 2, and one threshold serves
    // both.
    for (double y = rect.top() + 0.5; y < rect.bottom(); y += 1)
        for (double x = rect.left() + 0.5; x < rect.right(); x += 1) {
            const QColor c = kit::testing::pixel(image, QPointF(x, y));
            // The addition binds tighter than the comparison, so each sample adds 0 or 1. Channel
            // differences of 20, 20 and 20 sum to 60 and do not count; 21, 20 and 20 do.
            count += std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) +
                         std::abs(c.blue() - bg.blue()) >
                     60;
        }
    return count;
}

TEST(ListRow, AvatarStarAndTextSitWhereTheDirectionPutsThem) {
    const char* shots = std::getenv("OSTREL_PEOPLE_SHOTS");
    const RowModel favourite{"me/1", "Berg, Anna", "Acme", "AB", "anna@berg.de", true};
    RowModel plain = favourite;
    plain.favorite = false;
    plain.detail.clear();
    for (bool dark : {false, true}) {
        set_dark(dark);
        // Looked up after the theme switch, since the colours depend on the theme, and with the
        // same address the row model carries.
        const QColor avatar = kit::qcolor(
            ostrel_ui::person_avatar::colors_of("anna@berg.de", ui_kit::App::current().theme())
                .background);
        for (double scale : {1.0, 2.0})
            for (bool rtl : {false, true}) {
                SCOPED_TRACE(std::string(dark ? "dark" : "light") + " x" +
                             std::to_string(int(scale)) + (rtl ? " rtl" : " ltr"));
                const QImage image = paint(favourite, false, rtl, scale);
                EXPECT_EQ(image.size(), QSize(kWidth, kHeight) * scale);
                if (shots)
                    image.save(QString("%1/list-row-%2-x%3-%4.png")
                                   .arg(shots)
                                   .arg(dark ? "dark" : "light")
                                   .arg(int(scale))
                                   .arg(rtl ? "rtl" : "ltr"));
                // The avatar's colour just inside its edge, at the start.
                const double start = rtl ? kWidth - 12 - 4 : 12 + 4;
                EXPECT_EQ(kit::testing::pixel(image, QPointF(start, kHeight / 2.0)), avatar);
                // The star's 16 by 16 area starts at x 312 from left to right and at 12 when
                // mirrored; 18 above and 18 below centre it in the height of 52.
                const QRectF end_room(rtl ? 12 : kWidth - 12 - 16, 18, 16, 16);
                EXPECT_GT(ink(image, end_room), 10);
                EXPECT_EQ(ink(paint(plain, false, rtl, scale), end_room), 0);
                // The name beside the avatar, the detail below it.
                const QRectF text(rtl ? 12 + 16 + 12 : 12 + 32 + 12, 0, 244, kHeight);
                EXPECT_GT(ink(image, text.adjusted(0, 0, 0, -kHeight / 2.0)), 30);
                EXPECT_GT(ink(image, text.adjusted(0, kHeight / 2.0, 0, 0)), 20);
            }
    }
    set_dark(false);
    // Selected rows draw the name heavier.
    const QRectF name(12 + 32 + 12, 0, 200, kHeight / 2.0);
    EXPECT_GT(ink(paint(favourite, true, false, 1), name),
              ink(paint(favourite, false, false, 1), name));
}

} // namespace
