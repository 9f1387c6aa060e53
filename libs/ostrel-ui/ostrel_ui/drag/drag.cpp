#include "ostrel_ui/drag/drag.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <ui_kit/widgets/drag.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::drag {
namespace {

namespace w = ui_kit::widgets;

constexpr double kBoxHeight = 24;
constexpr double kPadding = 8;

QFont label_font(const QWidget* widget) {
    QFont font = widget->font();
    font.setPixelSize(std::max(1, int(std::lround(w::Metrics::px(0.875)))));
    return font;
}

} // namespace

QWidget* DragPreview::render(QWidget* parent) const {
    return new DragPreviewWidget(*this, parent);
}

DragPreviewWidget::DragPreviewWidget(const DragPreview& value, QWidget* parent)
    : QWidget(parent), value_(value) {
    setObjectName("drag-preview");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only the box is drawn; the padding shows what lies below.
    setAttribute(Qt::WA_TranslucentBackground);
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
    apply(value);
}

void DragPreviewWidget::apply(const DragPreview& value) {
    value_ = value;
    resize(sizeHint());
    update();
}

QString DragPreviewWidget::text() const {
    return value_.label ? QString::fromStdString(*value_.label) : QString();
}

QRectF DragPreviewWidget::box() const {
    QFontMetricsF metrics(label_font(this));
    double width = metrics.horizontalAdvance(text()) + 2 * kPadding;
    return QRectF(double(value_.offset_x) + kPreviewGap, double(value_.offset_y) + kPreviewGap,
                  width, kBoxHeight);
}

QSize DragPreviewWidget::sizeHint() const {
    QRectF b = box();
    return QSize(int(std::ceil(b.right())) + 1, int(std::ceil(b.bottom())) + 1);
}

void DragPreviewWidget::paintEvent(QPaintEvent*) {
    const auto& theme = ui_kit::App::current().theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF b = box().adjusted(0.5, 0.5, -0.5, -0.5);
    double radius = w::Metrics::px(0.375);
    painter.setPen(QPen(w::qcolor(theme.color("border")), 1));
    painter.setBrush(w::qcolor(theme.color("popover.background")));
    painter.drawRoundedRect(b, radius, radius);
    painter.setFont(label_font(this));
    painter.setPen(w::qcolor(theme.color("popover.foreground")));
    painter.drawText(box().adjusted(kPadding, 0, -kPadding, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

void start(QWidget* source, DragItems items, QPointF pointer, QPointF element_origin) {
    QPointF offset = pointer - element_origin;
    DragPreview preview{std::make_shared<const std::string>(items.label), float(offset.x()),
                        float(offset.y())};
    w::DragController::instance().start(source, w::DragValue::of(std::move(items)),
                                        preview.render(), pointer, offset);
}

} // namespace ostrel_ui::drag
