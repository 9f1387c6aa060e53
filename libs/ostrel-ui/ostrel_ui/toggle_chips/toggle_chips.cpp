#include "ostrel_ui/toggle_chips/toggle_chips.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QSignalBlocker>
#include <cmath>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ui_kit/widgets/flow_layout.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::toggle_chips {
namespace {

namespace w = ui_kit::widgets;

constexpr double kHeight = 32;
constexpr double kMinWidth = 40;
constexpr double kPadding = 8;
constexpr double kGap = 4;
constexpr double kIcon = 16;

using ui_kit::widgets::theme_color;

// The row is a group for assistive technology; Qt gives a plain widget no role of its own.
QAccessibleInterface* group_interface(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(ToggleChipsWidget::staticMetaObject.className()) &&
        object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    return nullptr;
}

} // namespace

ToggleChipsWidget* ToggleChips::render(QWidget* parent) const {
    return new ToggleChipsWidget(*this, parent);
}

ToggleChipButton::ToggleChipButton(QWidget* parent) : QCheckBox(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
}

void ToggleChipButton::set_chip(const ToggleChip& chip) {
    QSignalBlocker block(this);
    QString label = QString::fromStdString(chip.label);
    bool resized = label != text() || chip.selected != isChecked();
    if (label != text())
        setText(label);
    ui_kit::widgets::set_hover_text(this, QString::fromStdString(chip.tooltip));
    if (chip.selected != isChecked())
        setChecked(chip.selected);
    if (resized) {
        updateGeometry();
        update();
    }
}

bool ToggleChipButton::focus_ring() const {
    w::Root* root = w::Root::of(const_cast<ToggleChipButton*>(this));
    return hasFocus() && root && root->last_input_keyboard();
}

double ToggleChipButton::border_width() const {
    return focus_ring() ? 2 : 1;
}

QColor ToggleChipButton::border_color() const {
    if (focus_ring())
        return theme_color("foreground");
    return theme_color(isChecked() ? "primary.background" : "border");
}

QColor ToggleChipButton::text_color() const {
    return isChecked() ? theme_color("primary.foreground") : palette().color(QPalette::WindowText);
}

QSize ToggleChipButton::sizeHint() const {
    double width = 2 * kPadding + QFontMetricsF(font()).horizontalAdvance(text());
    if (isChecked())
        width += kIcon + kGap;
    return {int(std::ceil(std::max(width, kMinWidth))), int(kHeight)};
}

bool ToggleChipButton::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void ToggleChipButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QCheckBox::enterEvent(event);
}

void ToggleChipButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QCheckBox::leaveEvent(event);
}

void ToggleChipButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double border = border_width();
    // The border lies inside the chip.
    QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    double radius = w::Metrics::px(0.375);
    QColor fill = Qt::transparent;
    if (isChecked())
        fill = theme_color("primary.background");
    else if (hovered_)
        fill = theme_color("list.hover.background");
    p.setPen(QPen(border_color(), border));
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);

    QColor color = text_color();
    QFontMetricsF metrics(font());
    double content = metrics.horizontalAdvance(text()) + (isChecked() ? kIcon + kGap : 0);
    // Content centred in the chip, laid from the start edge, on whole pixels so that the icon
    // stays sharp.
    double start = std::round((width() - content) / 2);
    bool rtl = layoutDirection() == Qt::RightToLeft;
    auto span = [&](double from, double length) { return rtl ? width() - from - length : from; };
    if (isChecked()) {
        QPixmap icon = w::Icons::pixmap(icons::asset_str(icons::AppIcon::Check), kIcon, color,
                                        w::Icons::ratio_of(p));
        if (!icon.isNull())
            p.drawPixmap(QPointF(span(start, kIcon), (height() - kIcon) / 2), icon);
        start += kIcon + kGap;
    }
    double text_width = metrics.horizontalAdvance(text());
    p.setPen(color);
    p.drawText(QRectF(span(start, text_width), 0, text_width, height()), Qt::AlignCenter, text());
}

ToggleChipsWidget::ToggleChipsWidget(const ToggleChips& value, QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&group_interface);
        return true;
    }();
    (void)installed;
    new w::FlowLayout(this, int(kGap), int(kGap));
    apply(value);
}

void ToggleChipsWidget::apply(const ToggleChips& value) {
    setObjectName(QString::fromStdString(value.id.str()));
    QString label = value.label ? QString::fromStdString(*value.label) : QString();
    if (accessibleName() != label)
        setAccessibleName(label);
    on_toggle_ = value.on_toggle;
    while (chips_.size() > value.chips.size()) {
        delete chips_.back();
        chips_.pop_back();
    }
    while (chips_.size() < value.chips.size()) {
        std::size_t index = chips_.size();
        auto* chip = new ToggleChipButton(this);
        chip->setObjectName(QString::fromStdString(ui_kit::ElementId("toggle-chip", index).str()));
        connect(chip, &QAbstractButton::clicked, this, [this, index] { clicked(index); });
        layout()->addWidget(chip);
        chips_.push_back(chip);
    }
    for (std::size_t i = 0; i < value.chips.size(); ++i)
        chips_[i]->set_chip(value.chips[i]);
}

void ToggleChipsWidget::clicked(std::size_t index) {
    if (!on_toggle_ || index >= chips_.size())
        return;
    // The owner may apply a new value from inside its handler.
    OnToggle handler = on_toggle_;
    handler(index, !chips_[index]->selected());
}

} // namespace ostrel_ui::toggle_chips
