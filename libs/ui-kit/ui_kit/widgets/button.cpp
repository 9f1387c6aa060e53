#include "ui_kit/widgets/button.hpp"

#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {
namespace {

constexpr const char* kCaretIcon = "icons/chevron-down.svg";

struct SizeSpec {
    double height, padding, icon, font;
};

// For a rem of 16 px.
SizeSpec spec(ButtonSize size) {
    switch (size) {
    case ButtonSize::Small:
        return {24, 8, 14, 12};
    case ButtonSize::Medium:
        break;
    case ButtonSize::Large:
        return {40, 16, 20, 16};
    }
    return {32, 12, 16, 14};
}

// What assistive technology reads of a kit button: its label (as painted, "&" included) or
// tooltip, its role, whether it is selected or on, and the press (and toggle) it offers.
class ButtonAccessible final : public QAccessibleWidget {
public:
    explicit ButtonAccessible(Button* button) : QAccessibleWidget(button, QAccessible::Button) {}

    Button* button() const { return static_cast<Button*>(widget()); }

    // On and off is a check box to assistive technology, as Qt reads a checkable button.
    QAccessible::Role role() const override {
        const QAccessible::Role role = button()->accessible_role();
        if (role == QAccessible::Button && (button()->toggle() || button()->isCheckable()))
            return QAccessible::CheckBox;
        return role;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return button()->text().isEmpty() ? button()->toolTip() : button()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (button()->toggle() || button()->isCheckable()) {
            s.checkable = true;
            s.checked = button()->toggle() ? button()->selected() : button()->isChecked();
        } else if (button()->selected() || role() == QAccessible::PageTab) {
            s.selectable = true;
            s.selected = button()->selected();
        }
        if (button()->isDown())
            s.pressed = true;
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (button()->isEnabled()) {
            names << pressAction();
            if (button()->toggle())
                names << toggleAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (!button()->isEnabled())
            return;
        if (name == pressAction() || (name == toggleAction() && button()->toggle()))
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* button_accessible(const QString&, QObject* object) {
    if (auto* button = qobject_cast<Button*>(object))
        return new ButtonAccessible(button);
    return nullptr;
}

} // namespace

Button::Button(QWidget* parent) : QAbstractButton(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(button_accessible);
        return true;
    }();
    (void)installed;
    // Reached with Tab, where its ring shows; a click leaves the focus where typing goes, so that
    // no command holds it unseen.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    theme_ = observe(App::current().theme_mode(), [this] { update(); });
}

void Button::changed() {
    updateGeometry();
    update();
}

void Button::set_variant(ButtonVariant variant) {
    if (variant_ == variant)
        return;
    variant_ = variant;
    update();
}

void Button::set_size(ButtonSize size) {
    if (size_ == size)
        return;
    size_ = size;
    changed();
}

void Button::set_label(std::string_view label) {
    QString text = QString::fromUtf8(label.data(), qsizetype(label.size()));
    if (this->text() == text)
        return;
    setText(text);
    // Qt makes a shortcut of the letter after an "&" ("Speichern & schließen" would answer
    // Alt+Space); keys go through the window's own dispatcher, and the label is painted as
    // written.
    setShortcut(QKeySequence());
    setAccessibleName(text.isEmpty() ? tooltip_ : QString());
    changed();
}

void Button::set_icon(std::string path, double icon_size) {
    if (icon_ == path && icon_size_ == icon_size)
        return;
    icon_ = std::move(path);
    icon_size_ = icon_size;
    changed();
}

double Button::icon_size() const {
    return icon_size_ > 0 ? icon_size_ : Metrics::scaled(spec(size_).icon);
}

void Button::set_icon_color(std::optional<Rgba> color) {
    if (icon_color_ == color)
        return;
    icon_color_ = color;
    update();
}

void Button::set_tooltip(std::string_view tooltip) {
    QString text = QString::fromUtf8(tooltip.data(), qsizetype(tooltip.size()));
    // Hover texts often name what a stranger wrote (a recipient, a file).
    tooltip_ = text;
    set_hover_text(this, text);
    setAccessibleName(this->text().isEmpty() ? text : QString());
}

void Button::set_caret(bool caret) {
    if (caret_ == caret)
        return;
    caret_ = caret;
    changed();
}

void Button::set_selected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        if (toggle_)
            changed.checked = true;
        else
            changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void Button::set_toggle(bool toggle) {
    toggle_ = toggle;
}

void Button::set_padding(double px) {
    if (padding_ == px)
        return;
    padding_ = px;
    changed();
}

void Button::set_gap(double px) {
    if (gap_ == px)
        return;
    gap_ = px;
    changed();
}

void Button::set_caret_size(double px) {
    if (caret_size_ == px)
        return;
    caret_size_ = px;
    changed();
}

void Button::set_colors(ButtonColors colors) {
    if (colors_ == colors)
        return;
    colors_ = std::move(colors);
    update();
}

void Button::set_content_start(bool start) {
    if (content_start_ == start)
        return;
    content_start_ = start;
    update();
}

void Button::set_radius(double px) {
    if (radius_ == px)
        return;
    radius_ = px;
    update();
}

double Button::height_px() const {
    return Metrics::scaled(spec(size_).height);
}

double Button::padding_px() const {
    return padding_ >= 0 ? padding_ : Metrics::scaled(spec(size_).padding);
}

double Button::gap_px() const {
    return gap_ >= 0 ? gap_ : Metrics::scaled(6);
}

double Button::caret_px() const {
    return caret_size_ > 0 ? caret_size_ : icon_size();
}

QFont Button::label_font() const {
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(Metrics::scaled(spec(size_).font)))));
    return f;
}

QColor Button::background_color() const {
    bool pressed = isDown() && isEnabled();
    bool hover = hovered_ && isEnabled();
    if (!colors_.hover.empty() && !selected_ && (pressed || hover))
        return theme_color(colors_.hover);
    switch (variant_) {
    case ButtonVariant::Primary:
        if (pressed)
            return theme_color("primary.active.background");
        return theme_color(hover ? "primary.hover.background" : "primary.background");
    case ButtonVariant::Ghost:
        if (pressed || selected_)
            return theme_color("secondary.active.background");
        return hover ? theme_color("secondary.hover.background") : QColor(Qt::transparent);
    case ButtonVariant::Borderless:
        break;
    }
    if (pressed || selected_)
        return theme_color("list.active.background");
    return hover ? theme_color("list.hover.background") : QColor(Qt::transparent);
}

QColor Button::text_color() const {
    if (!colors_.text.empty())
        return theme_color(colors_.text);
    return theme_color(variant_ == ButtonVariant::Primary ? "primary.foreground" : "foreground");
}

QSize Button::sizeHint() const {
    double h = height_px();
    if (icon_only())
        return {int(std::ceil(h)), int(std::ceil(h))};
    double w = 2 * padding_px();
    int parts = 0;
    if (!icon_.empty()) {
        w += icon_size();
        ++parts;
    }
    if (!text().isEmpty()) {
        w += QFontMetricsF(label_font()).horizontalAdvance(text());
        ++parts;
    }
    if (caret_) {
        w += caret_px();
        ++parts;
    }
    w += std::max(0, parts - 1) * gap_px();
    return {int(std::ceil(w)), int(std::ceil(h))};
}

QSize Button::minimumSizeHint() const {
    if (icon_only() || text().isEmpty())
        return sizeHint();
    // The label may shrink to its ellipsis.
    QSize full = sizeHint();
    QFontMetricsF metrics(label_font());
    double shrink = metrics.horizontalAdvance(text()) - metrics.horizontalAdvance(QChar(0x2026));
    return {int(std::ceil(full.width() - std::max(0.0, shrink))), full.height()};
}

void Button::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Button::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Button::focusInEvent(QFocusEvent* event) {
    // Focus moved here while the pointer was in use (a closed popup or notice passing it on)
    // shows no ring.
    Root* root = Root::of(this);
    if (!root || root->last_input_keyboard() || root->pointer_inputs() == 0)
        seen_at_ = root ? root->pointer_inputs() : 0;
    else
        seen_at_.reset();
    QAbstractButton::focusInEvent(event);
}

void Button::keyPressEvent(QKeyEvent* event) {
    // Qt's abstract button answers Space only; a desktop button answers Enter as well.
    const int key = event->key();
    const bool presses = key == Qt::Key_Space || key == Qt::Key_Select || key == Qt::Key_Return ||
                         key == Qt::Key_Enter;
    if (presses && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Held unseen: this key shows the ring (the window now counts it as keyboard input)
        // and presses nothing; the next one does.
        Root* root = Root::of(this);
        const std::uint64_t pointer = root ? root->pointer_inputs() : 0;
        if (seen_at_ != pointer) {
            event->accept();
            if (!event->isAutoRepeat())
                seen_at_ = pointer;
            update();
            return;
        }
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void Button::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = App::current().theme();
    QRectF box = QRectF(rect());
    double radius = std::min(radius_ >= 0 ? radius_ : theme.radius() * 0.6, box.height() / 2);

    if (!isEnabled())
        painter.setOpacity(0.5);
    QColor fill = background_color();
    if (fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, fill);
    }
    Root* root = Root::of(this);
    if (hasFocus() && root && root->last_input_keyboard()) {
        QPen ring(qcolor(theme.color("ring")), 2);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    }

    double scale = Icons::ratio_of(painter);
    QColor ink = text_color();
    QColor icon_ink = icon_color_ ? qcolor(*icon_color_) : ink;
    double icon = icon_size();
    double gap = gap_px();
    double pad = icon_only() ? 0 : padding_px();

    // Lay out from the start edge; mirrored at the end for right to left.
    QFont f = label_font();
    QFontMetricsF metrics(f);
    double caret = caret_px();
    double fixed = (icon_.empty() ? 0 : icon) + (caret_ ? caret : 0);
    int parts = int(!icon_.empty()) + int(!text().isEmpty()) + int(caret_);
    double room = box.width() - 2 * pad - fixed - std::max(0, parts - 1) * gap;
    QString label = text().isEmpty()
                        ? QString()
                        : metrics.elidedText(text(), Qt::ElideRight, std::max(0.0, room));
    double label_w = label.isEmpty() ? 0 : metrics.horizontalAdvance(label);
    double content = fixed + label_w + std::max(0, parts - 1) * gap;
    double x = content_start_ ? pad : std::max(pad, (box.width() - content) / 2);
    bool rtl = layoutDirection() == Qt::RightToLeft;
    auto place = [&](double start, double w) { return rtl ? box.width() - start - w : start; };
    double cy = box.height() / 2;

    if (!icon_.empty()) {
        QPixmap pixmap = Icons::pixmap(icon_, icon, icon_ink, scale);
        if (!pixmap.isNull())
            painter.drawPixmap(QPointF(place(x, icon), std::round(cy - icon / 2)), pixmap);
        x += icon + gap;
    }
    if (!label.isEmpty()) {
        painter.setFont(f);
        painter.setPen(ink);
        QRectF text_box(place(x, label_w), 0, label_w, box.height());
        painter.drawText(text_box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label);
        x += label_w + gap;
    }
    if (caret_) {
        QPixmap pixmap = Icons::pixmap(kCaretIcon, caret, ink, scale);
        if (!pixmap.isNull())
            painter.drawPixmap(QPointF(place(x, caret), std::round(cy - caret / 2)), pixmap);
    }
}

} // namespace ui_kit::widgets
