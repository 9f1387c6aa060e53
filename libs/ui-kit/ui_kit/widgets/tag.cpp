#include "ui_kit/widgets/tag.hpp"

#include <QLabel>
#include <QPainter>
#include <cmath>
#include <ostrel_core/check.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {

Tag::Colors Tag::colors(Style style, const Theme& theme) {
    switch (style) {
    case Style::Secondary:
        return {theme.color("secondary.background"), theme.color("secondary.foreground"),
                theme.color("border")};
    case Style::Warning:
        return {theme.color("warning.background"), theme.color("warning.foreground"),
                theme.color("warning.background")};
    }
    ostrel_core::check::unreachable("Tag::Style");
}

Tag::Tag(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this)) {
    int end = int(std::lround(Metrics::px(0.375)));
    row_->setContentsMargins(end, 0, end, 0);
    row_->setSpacing(int(std::lround(Metrics::px(0.25))));
    setFixedHeight(int(std::lround(Metrics::px(1.25))));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    apply_colors();
    theme_ = observe(App::current().theme_mode(), [this] { apply_colors(); });
}

void Tag::set_style(Style style) {
    if (style_ == style)
        return;
    style_ = style;
    apply_colors();
}

void Tag::set_text(const QString& text) {
    if (!label_) {
        label_ = plain(new QLabel(this));
        label_->setObjectName("tag-label");
        row_->addWidget(label_);
    }
    if (label_->text() != text)
        label_->setText(text);
}

QString Tag::text() const {
    return label_ ? label_->text() : QString();
}

void Tag::apply_colors() {
    QPalette palette = this->palette();
    QColor text = qcolor(colors(style_, App::current().theme()).foreground);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    setPalette(palette);
    update();
}

void Tag::paintEvent(QPaintEvent*) {
    Colors c = colors(style_, App::current().theme());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1 px border lies inside the box.
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    double radius = std::min(Metrics::px(0.25), box.height() / 2);
    p.setPen(QPen(qcolor(c.border), 1));
    p.setBrush(qcolor(c.background));
    p.drawRoundedRect(box, radius, radius);
}

} // namespace ui_kit::widgets
