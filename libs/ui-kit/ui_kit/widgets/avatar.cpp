#include "ui_kit/widgets/avatar.hpp"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {
namespace {

// The first grapheme cluster of `word`, upper-cased.
QString first_character(QStringView word) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word.data(), int(word.size()));
    qsizetype end = finder.toNextBoundary();
    if (end <= 0)
        end = word.size();
    return word.left(end).toString().toUpper();
}

} // namespace

Avatar::Colors Avatar::neutral_colors(const Theme& theme) {
    Rgba primary = theme.color("primary.background");
    auto alpha = static_cast<std::uint8_t>(std::lround(primary.a * 0.14));
    return {primary.with_alpha(alpha), theme.color("link.foreground")};
}

QString Avatar::initials_of(QStringView name) {
    QStringView first, last;
    qsizetype i = 0;
    while (i < name.size()) {
        while (i < name.size() && name[i].isSpace())
            ++i;
        qsizetype start = i;
        while (i < name.size() && !name[i].isSpace())
            ++i;
        if (i > start) {
            if (first.isEmpty())
                first = name.mid(start, i - start);
            last = name.mid(start, i - start);
        }
    }
    if (first.isEmpty())
        return {};
    QString initials = first_character(first);
    if (last.data() != first.data())
        initials += first_character(last);
    return initials;
}

Avatar::Avatar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void Avatar::set_name(QStringView name) {
    setAccessibleName(name.trimmed().toString());
    set_initials(initials_of(name));
}

void Avatar::set_initials(const QString& initials) {
    if (initials_ == initials)
        return;
    initials_ = initials;
    update();
}

void Avatar::set_diameter(double px) {
    if (diameter_ == px)
        return;
    diameter_ = px;
    setFixedSize(sizeHint());
    update();
}

void Avatar::set_icon_path(std::string path) {
    if (icon_path_ == path)
        return;
    icon_path_ = std::move(path);
    update();
}

Avatar::Colors Avatar::colors() const {
    return neutral_colors(App::current().theme());
}

QFont Avatar::initials_font() const {
    QFont f = font();
    // Fractional pixel sizes (28.8 px) exist only as point sizes.
    double px = std::max(0.4 * diameter_, 12.0);
    f.setPointSizeF(px * 72.0 / logicalDpiY());
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize Avatar::sizeHint() const {
    int side = int(std::ceil(diameter_));
    return {side, side};
}

void Avatar::paintEvent(QPaintEvent*) {
    Colors c = colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF circle((width() - diameter_) / 2, (height() - diameter_) / 2, diameter_, diameter_);
    p.setPen(Qt::NoPen);
    p.setBrush(qcolor(c.background));
    p.drawEllipse(circle);
    if (!initials_.isEmpty()) {
        p.setFont(initials_font());
        p.setPen(qcolor(c.foreground));
        p.drawText(circle, Qt::AlignCenter, initials_);
        return;
    }
    double side = diameter_ / 2;
    QPixmap icon = Icons::pixmap(icon_path_, side, qcolor(c.foreground), Icons::ratio_of(p));
    if (!icon.isNull())
        p.drawPixmap(circle.center() - QPointF(side / 2, side / 2), icon);
}

} // namespace ui_kit::widgets
