// The module rail: the narrow dark column at the window's start edge with one square icon button
// per module. Every row keeps a 3 px mark space at its start, filled in the link colour for the
// selected entry only, so the buttons of all rows stay in one column; the label is the button's
// tooltip and accessible name. A render-once value; its retained widget takes each new value
// with `apply`, keeping the buttons by element id.
//
// `NavRailItem` is also the entry of the backstage's navigation column, and `style_entry_button`
// the one look both use: the backstage and the rail sit on the same dark surface.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ui_kit::widgets {
class Button;
}

namespace ostrel_ui::nav_rail {

class NavRailWidget;

// Called with the window of the clicked entry (empty outside a kit window) and the application.
using ClickHandler = std::function<void(ui_kit::widgets::WindowHandle window, ui_kit::App&)>;

struct NavRailItem {
    icons::AppIcon icon;
    ui_kit::ElementId id; // the button's
    std::string label;
    ClickHandler on_click; // empty: a click does nothing
    bool selected = false;
    bool disabled = false;
    std::optional<ui_kit::Rgba> color; // the rail's icon colour while not selected
};

struct NavRail {
    std::vector<NavRailItem> items; // top to bottom

    NavRailWidget* render(QWidget* parent = nullptr) const;
};

// For a rem of 16 px.
inline constexpr double kRailWidth = 56;
inline constexpr double kRowHeight = 40;
inline constexpr double kMarkWidth = 3;
inline constexpr double kMarkHeight = 24;

// The rail's and the backstage's entry look: ghost, 40 px high, text and icon in the surface's
// foreground, the link colour when selected, the surface's accent fill under the pointer.
void style_entry_button(ui_kit::widgets::Button& button, bool selected);
// Calls `handler`, if any, with the window `from` lies in.
void click(const ClickHandler& handler, QWidget* from);

class NavRailWidget final : public QWidget {
    Q_OBJECT
public:
    explicit NavRailWidget(const NavRail& value, QWidget* parent = nullptr);
    void apply(const NavRail& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Row;

    std::vector<Row*> rows_;
    ui_kit::Subscription theme_;
};

} // namespace ostrel_ui::nav_rail
