// The kit's widget style: Fusion, except for the parts Fusion shades from the window colour,
// which on the dark theme all but vanish. Text fields (one-line and multi-line) and drop-down
// lists are outlined in the theme's input border (its ring while focused), check boxes take the
// theme's colours, and scroll bars its groove and handle. Colours are read from the current theme
// as they are drawn, so a theme change needs only a repaint.
#pragma once

#include <QProxyStyle>

class QStyleOptionSlider;

namespace ui_kit::widgets {

class Style final : public QProxyStyle {
public:
    Style();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;

private:
    void draw_scroll_bar(const QStyleOptionSlider& bar, QPainter* painter,
                         const QWidget* widget) const;
};

} // namespace ui_kit::widgets
