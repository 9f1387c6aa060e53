/*
 * Paints a contact row straight onto the painter, without child widgets. Horizontal positions come
 * from one mirroring helper, so avatar, text and star are laid out by the same code in both
 * directions. The text gets the width that the avatar and an optional star leave. Fonts and
 * colours are looked up on each call, and the painter's state is restored at the end.
 */
#include "ostrel_people_ui/list_row.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>
#include <ostrel_ui/avatar/person_avatar.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_people_ui::list_row {
namespace {

namespace kit = ui_kit::widgets;

QColor color(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

void paint_row(QPainter& painter, const contact_list::RowModel& row,
               const ostrel_ui::grouped_list::ItemPaint& paint) {
    // Without a widget the row is painted left to right and in the default font.
    const bool rtl = paint.widget && paint.widget->layoutDirection() == Qt::RightToLeft;
    const double inset = kit::Metrics::scaled(kInset);
    const QRectF r = paint.rect.adjusted(inset, 0, -inset, 0);
    // Horizontal positions are measured from the start edge and mirrored for right to left.
    const auto span = [&](double from_start, double width) {
        // For a row from 0 to 300, a span starting at 44 with width 200 has its left edge at 44,
        // or at 300 - 44 - 200 = 56 when mirrored.
        const double left = rtl ? r.right() - from_start - width : r.left() + from_start;
        return QRectF(left, r.top(), width, r.height());
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    const auto colors =
        ostrel_ui::person_avatar::colors_of(row.avatar_key, ui_kit::App::current().theme());
    const QRectF column = span(0, kAvatarSize);
    const QRectF circle(column.left(), r.center().y() - kAvatarSize / 2, kAvatarSize, kAvatarSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::qcolor(colors.background));
    painter.drawEllipse(circle);
    QFont font = paint.widget ? paint.widget->font() : QFont();
    // Fixed like the avatar's size, so the initials keep their proportion to the circle when the
    // other text scales.
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(kit::qcolor(colors.foreground));
    painter.drawText(circle, Qt::AlignCenter, q(row.initials));

    const double star_room = row.favorite ? kStarSize + inset : 0;
    const double text_start = kAvatarSize + inset;
    // With a row width of 300 and an inset of 12 the text gets 300 - 44 = 256, or 228 beside a
    // star. The lower bound of 0 keeps a very narrow list from producing a negative width.
    const QRectF text = span(text_start, std::max(0.0, r.width() - text_start - star_room));
    const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    font.setPixelSize(kit::Metrics::scaled(14));
    font.setWeight(paint.selected ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(color("foreground"));
    // The name and the detail as one block in the row's middle.
    QFont detail_font = font;
    detail_font.setPixelSize(kit::Metrics::px(0.75));
    detail_font.setWeight(QFont::Normal);
    const double name_height = QFontMetricsF(font).height();
    const double detail_height = row.detail.empty() ? 0 : QFontMetricsF(detail_font).height();
    // An empty detail has height 0, which centres the name alone. With heights 20 and 16 around a
    // centre of 30, the block starts at 12.
    const double top = text.center().y() - (name_height + detail_height) / 2;
    painter.drawText(QRectF(text.left(), top, text.width(), name_height), align,
                     QFontMetricsF(font).elidedText(q(row.name), Qt::ElideRight, text.width()));
    if (!row.detail.empty()) {
        painter.setFont(detail_font);
        painter.setPen(color("muted.foreground"));
        painter.drawText(
            QRectF(text.left(), top + name_height, text.width(), detail_height), align,
            QFontMetricsF(detail_font).elidedText(q(row.detail), Qt::ElideRight, text.width()));
    }
    if (row.favorite) {
        const QRectF end = span(r.width() - kStarSize, kStarSize);
        const QRectF star(end.left(), r.center().y() - kStarSize / 2, kStarSize, kStarSize);
        const QPixmap pixmap = kit::Icons::pixmap(kStarIcon, kStarSize, color("muted.foreground"),
                                                  kit::Icons::ratio_of(painter));
        // The source is the pixmap's full pixel rectangle and the target is in logical units, so a
        // pixmap of any resolution fills the same 16 × 16 area.
        painter.drawPixmap(star, pixmap, QRectF(pixmap.rect()));
    }
    painter.restore();
}

} // namespace ostrel_people_ui::list_row
