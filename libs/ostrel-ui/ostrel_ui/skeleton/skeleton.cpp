#include "ostrel_ui/skeleton/skeleton.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::skeleton {
namespace {

constexpr double kGap = 12;
constexpr double kSpacing = 10;
constexpr double kBarHeight = 10;
constexpr double kBarRadius = 5;
constexpr double kBlockRadius = 4;
constexpr double kMinBarWidth = 0.05;
// Far beyond any screen, and small enough for a widget's height.
constexpr double kMaxBlockHeight = 100000;

double bottom(const std::vector<SkeletonBox>& boxes) {
    return boxes.empty() ? 0 : boxes.back().top + boxes.back().height;
}

} // namespace

std::vector<SkeletonBox> layout(const std::vector<SkeletonLine>& lines) {
    std::vector<SkeletonBox> boxes;
    bool first_shape = true;
    auto add = [&](SkeletonBox::Kind kind, double height, double width, double radius) {
        boxes.push_back({kind, bottom(boxes), height, width, radius});
    };
    for (const auto& line : lines) {
        if (line.kind == SkeletonLine::Kind::Gap) {
            add(SkeletonBox::Kind::Gap, kGap, 1, 0);
            continue;
        }
        if (!first_shape)
            add(SkeletonBox::Kind::Spacer, kSpacing, 1, 0);
        first_shape = false;
        if (line.kind == SkeletonLine::Kind::Text) {
            // Written so that NaN, too, becomes the narrowest bar.
            double width =
                line.value >= kMinBarWidth ? std::min(double(line.value), 1.0) : kMinBarWidth;
            add(SkeletonBox::Kind::Bar, kBarHeight, width, kBarRadius);
        } else {
            // A negative or NaN height draws nothing but keeps the spacing.
            double height = line.value > 0 ? std::min(double(line.value), kMaxBlockHeight) : 0;
            add(SkeletonBox::Kind::Block, height, 1, kBlockRadius);
        }
    }
    return boxes;
}

double pulse_opacity(double progress) {
    return kStillOpacity + 0.225 * std::sin(2 * std::numbers::pi * progress);
}

SkeletonWidget* Skeleton::render(QWidget* parent) const {
    return new SkeletonWidget(*this, parent);
}

SkeletonWidget::SkeletonWidget(const Skeleton& value, QWidget* parent,
                               ui_kit::AnimationClock* clock)
    : QWidget(parent), value_(value), boxes_(ostrel_ui::skeleton::layout(value.lines)),
      clock_(clock ? clock : &ui_kit::App::current().animations()) {
    setObjectName(QString::fromStdString(value_.id.str()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    follow_clock();
}

void SkeletonWidget::apply(const Skeleton& value) {
    if (value == value_)
        return;
    bool pulse_changed = value.id != value_.id || value.animate != value_.animate;
    if (value.lines != value_.lines) {
        boxes_ = ostrel_ui::skeleton::layout(value.lines);
        updateGeometry();
    }
    value_ = value;
    setObjectName(QString::fromStdString(value_.id.str()));
    if (pulse_changed)
        follow_clock();
    update();
}

void SkeletonWidget::follow_clock() {
    pulse_ = value_.animate && isVisible() ? clock_->hold(value_.id, [this] { update(); })
                                           : ui_kit::AnimationClock::Hold();
}

void SkeletonWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (pulse_.is_empty())
        follow_clock();
}

void SkeletonWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    pulse_.reset();
}

double SkeletonWidget::opacity() const {
    return value_.animate ? pulse_opacity(clock_->progress(value_.id, kPulsePeriod))
                          : kStillOpacity;
}

QSize SkeletonWidget::sizeHint() const {
    return {0, int(std::min(std::ceil(bottom(boxes_)), double(QWIDGETSIZE_MAX)))};
}

void SkeletonWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui_kit::widgets::theme_color("skeleton.background"));
    const double column = width();
    for (const auto& box : boxes_) {
        if (box.kind == SkeletonBox::Kind::Gap || box.kind == SkeletonBox::Kind::Spacer ||
            box.height <= 0)
            continue;
        double w = column * box.width;
        double x = isRightToLeft() ? column - w : 0;
        painter.drawRoundedRect(QRectF(x, box.top, w, box.height), box.radius, box.radius);
    }
}

} // namespace ostrel_ui::skeleton
