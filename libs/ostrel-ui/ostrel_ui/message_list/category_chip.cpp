#include "ostrel_ui/message_list/category_chip.hpp"

#include <QFontMetricsF>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/tag.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::message_list {
namespace {

namespace w = ui_kit::widgets;

double padding() {
    return w::Metrics::px(0.375);
}
double gap() {
    return w::Metrics::px(0.25);
}
double dot_size() {
    return w::Metrics::px(0.5);
}
double icon_size() {
    return w::Metrics::px(0.75);
}

} // namespace

Chip category_chip(const MessageCategory& category) {
    return {QString::fromStdString(category.name), category.colour, {}};
}

Chip attachment_chip(const std::string& text) {
    return {QString::fromStdString(text), std::nullopt, icons::path(icons::AppIcon::Paperclip)};
}

QFont chip_font(const QFont& base) {
    QFont font = base;
    font.setPixelSize(std::max(1, int(std::lround(w::Metrics::px(0.75)))));
    font.setWeight(QFont::Normal);
    return font;
}

double chip_height() {
    return w::Metrics::px(1.25);
}

double chip_width(const Chip& chip, const QFont& base) {
    double width = 2 * padding();
    int parts = 0;
    if (chip.dot) {
        width += dot_size();
        ++parts;
    }
    if (!chip.icon.empty()) {
        width += icon_size();
        ++parts;
    }
    if (!chip.text.isEmpty()) {
        width += QFontMetricsF(chip_font(base)).horizontalAdvance(chip.text);
        ++parts;
    }
    return width + gap() * std::max(0, parts - 1);
}

void paint_chip(QPainter& painter, const Chip& chip, const QFont& base, double start, double top,
                bool rtl) {
    const auto& theme = ui_kit::App::current().theme();
    auto colors = w::Tag::colors(w::Tag::Style::Secondary, theme);
    double width = chip_width(chip, base);
    double height = chip_height();
    QRectF box(rtl ? start - width : start, top, width, height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(w::qcolor(colors.border), 1));
    painter.setBrush(w::qcolor(colors.background));
    // The kit tag's corners, so that a painted chip and a tag widget look alike.
    double radius = std::min(w::Metrics::px(0.25), (height - 1) / 2);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // Parts from the start edge.
    double at = padding();
    auto place = [&](double part) {
        QRectF r(rtl ? box.right() - at - part : box.left() + at, top, part, height);
        at += part + gap();
        return r;
    };
    if (chip.dot) {
        QRectF r = place(dot_size());
        painter.setPen(Qt::NoPen);
        painter.setBrush(*chip.dot);
        painter.drawEllipse(
            QRectF(r.left(), r.center().y() - dot_size() / 2, dot_size(), dot_size()));
    }
    QColor text_color = w::qcolor(colors.foreground);
    if (!chip.icon.empty()) {
        QRectF r = place(icon_size());
        QPixmap icon =
            w::Icons::pixmap(chip.icon, icon_size(), text_color, w::Icons::ratio_of(painter));
        if (!icon.isNull())
            painter.drawPixmap(QPointF(r.left(), r.center().y() - icon_size() / 2), icon);
    }
    if (!chip.text.isEmpty()) {
        QFont font = chip_font(base);
        QRectF r = place(QFontMetricsF(font).horizontalAdvance(chip.text));
        painter.setFont(font);
        painter.setPen(text_color);
        painter.drawText(r.adjusted(-1, 0, 1, 0), Qt::AlignCenter, chip.text);
    }
    painter.restore();
}

} // namespace ostrel_ui::message_list
