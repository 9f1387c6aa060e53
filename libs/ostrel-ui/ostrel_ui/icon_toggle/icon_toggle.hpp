// A small square button showing one of two icons for an on/off state (the done mark and the star
// of task rows). It holds no state: a click asks the owner for the negation of the state the
// toggle was given, so two clicks before the owner applies a new value ask for the same. On, the
// icon is drawn in the given colour or `link.foreground`; off, always in `muted.foreground`. A
// render-once value; its retained widget takes each new value with `apply`.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/theme.hpp>

namespace ui_kit::widgets {
class Button;
}

namespace ostrel_ui::icon_toggle {

class IconToggleWidget;

// Called with the state asked for.
using OnToggle = std::function<void(bool on)>;

struct IconToggle {
    OnToggle on_toggle = {}; // without it a click does nothing
    std::optional<std::string> tooltip = {};
    ui_kit::ElementId id; // of the button
    float size = 0;       // width and height of the button, px
    float icon_size = 0;  // width and height of the icon, px
    std::optional<ui_kit::Rgba> on_color = {};
    icons::AppIcon icon_off{};
    icons::AppIcon icon_on{};
    bool on = false;       // as the owner holds it
    bool disabled = false; // drawn disabled, no click

    // A new widget showing this value, owned by `parent` (by the caller without one).
    IconToggleWidget* render(QWidget* parent = nullptr) const;
};

// Holds the kit's ghost button, which carries the element id.
class IconToggleWidget final : public QWidget {
    Q_OBJECT
public:
    explicit IconToggleWidget(const IconToggle& value, QWidget* parent = nullptr);
    void apply(const IconToggle& value);

    ui_kit::widgets::Button* button() const { return button_; }
    // The colour the icon is drawn in now.
    ui_kit::Rgba icon_color() const;

private:
    void clicked();

    ui_kit::widgets::Button* button_;
    OnToggle on_toggle_;
    std::optional<ui_kit::Rgba> on_color_;
    bool on_ = false;
    bool disabled_ = false;
    ui_kit::Subscription theme_;
};

} // namespace ostrel_ui::icon_toggle
