#include "ui_kit/widgets/style.hpp"

#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTextEdit>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {

Style::Style() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

namespace {

// Fusion's outline is a shade darker than the window, lost against a dark one.
void draw_input_outline(const QStyleOption& option, QPainter* painter, bool focused) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(0.5, 0.5);
    painter->setPen(theme_color(focused ? "ring" : "input.border"));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option.rect).adjusted(0, 0, -1, -1), 2, 2);
    painter->restore();
}

} // namespace

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const {
    switch (element) {
    case PE_FrameLineEdit:
        draw_input_outline(*option, painter, option->state & State_HasFocus);
        return;
    case PE_Frame:
        // A multi-line text field is framed like a one-line one.
        if (qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)) {
            draw_input_outline(*option, painter, widget->hasFocus());
            return;
        }
        break;
    case PE_IndicatorCheckBox: {
        // Fusion outlines the box in a shade of the window colour and fills it with the base one:
        // an unchecked box vanished on the dark theme. The theme's colours are used instead.
        QStyleOptionButton box;
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
            box = *button;
        else
            static_cast<QStyleOption&>(box) = *option;
        box.palette.setColor(QPalette::Window, theme_color("muted.foreground"));
        box.palette.setColor(QPalette::Base, theme_color("background"));
        box.palette.setColor(QPalette::Text, theme_color("foreground"));
        QProxyStyle::drawPrimitive(element, &box, painter, widget);
        return;
    }
    case PE_PanelScrollAreaCorner:
        // Fusion frames the corner between two scroll bars, a box where the bars have none: it
        // continues their groove instead.
        painter->fillRect(option->rect, option->palette.window());
        painter->fillRect(option->rect, theme_color("scrollbar.background"));
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void Style::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                               QPainter* painter, const QWidget* widget) const {
    if (control == CC_ScrollBar)
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            draw_scroll_bar(*bar, painter, widget);
            return;
        }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    // A drop-down list's box is a choice field like a text field, outlined the same way.
    if (control == CC_ComboBox)
        draw_input_outline(*option, painter, option->state & State_HasFocus);
}

// Fusion fills groove and handle from the button colour and lightens the handle, which leaves a
// light bar on dark windows and a handle that hardly stands out on light ones.
void Style::draw_scroll_bar(const QStyleOptionSlider& bar, QPainter* painter,
                            const QWidget* widget) const {
    const bool horizontal = bar.orientation == Qt::Horizontal;
    auto part = [&](SubControl sc) {
        return proxy()->subControlRect(CC_ScrollBar, &bar, sc, widget);
    };
    auto active = [&](SubControl sc) {
        return (bar.activeSubControls & sc) && (bar.state & (State_MouseOver | State_Sunken));
    };

    painter->save();
    painter->fillRect(bar.rect, theme_color("scrollbar.background"));

    if (bar.subControls & SC_ScrollBarSlider) {
        const QRect slider = part(SC_ScrollBarSlider);
        // Inset across the bar, so the handle reads as a thumb on its track.
        const double inset = 2;
        const QRectF thumb = horizontal ? QRectF(slider).adjusted(0, inset, 0, -inset)
                                        : QRectF(slider).adjusted(inset, 0, -inset, 0);
        const double radius = std::min(thumb.width(), thumb.height()) / 2;
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme_color(active(SC_ScrollBarSlider)
                                          ? "scrollbar.thumb.hover.background"
                                          : "scrollbar.thumb.background"));
        painter->drawRoundedRect(thumb, radius, radius);
    }

    // The step buttons keep their place; their arrows are drawn in the muted text colour.
    const bool rtl = bar.direction == Qt::RightToLeft;
    struct Step {
        SubControl control;
        PrimitiveElement arrow;
    };
    const Step steps[] = {
        {SC_ScrollBarSubLine,
         horizontal ? (rtl ? PE_IndicatorArrowRight : PE_IndicatorArrowLeft) : PE_IndicatorArrowUp},
        {SC_ScrollBarAddLine, horizontal ? (rtl ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight)
                                         : PE_IndicatorArrowDown},
    };
    for (const Step& step : steps) {
        if (!(bar.subControls & step.control))
            continue;
        QStyleOption arrow = bar;
        arrow.rect = part(step.control);
        if (!arrow.rect.isValid())
            continue;
        if (active(step.control))
            painter->fillRect(arrow.rect, theme_color("secondary.hover.background"));
        const QColor ink = theme_color(active(step.control) ? "foreground" : "muted.foreground");
        arrow.palette.setColor(QPalette::WindowText, ink);
        arrow.palette.setColor(QPalette::ButtonText, ink);
        arrow.palette.setColor(QPalette::Text, ink);
        proxy()->drawPrimitive(step.arrow, &arrow, painter, widget);
    }
    painter->restore();
}

} // namespace ui_kit::widgets
