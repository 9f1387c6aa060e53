// The small round colour marker of managed-list rows: 12 × 12 px, filled with one colour, no
// border. A transparent colour shows nothing but keeps the place. A render-once value; its
// retained widget takes each new value with `apply`.
#pragma once

#include <QWidget>
#include <ui_kit/theme.hpp>

namespace ostrel_ui::managed_list {

class ColorDotWidget;

struct ColorDot {
    ui_kit::Rgba colour;

    explicit ColorDot(ui_kit::Rgba colour) : colour(colour) {}
    ColorDotWidget* render(QWidget* parent = nullptr) const;
    bool operator==(const ColorDot&) const = default;
};

class ColorDotWidget final : public QWidget {
    Q_OBJECT
public:
    explicit ColorDotWidget(const ColorDot& value, QWidget* parent = nullptr);
    void apply(const ColorDot& value);
    ui_kit::Rgba colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui_kit::Rgba colour_;
};

} // namespace ostrel_ui::managed_list
