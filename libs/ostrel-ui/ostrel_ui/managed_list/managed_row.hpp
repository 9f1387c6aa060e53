// A row of the managed list (the framed lists of the options pages): an optional leading colour
// dot, the name cut with an ellipsis and an optional muted detail, then the row's own buttons at
// its end. At least 40 px high; rows after the first are parted by a 1 px line on top. The
// selected row is filled, semibold and marked by a 3 px bar at its start edge. With a click
// handler the name part is a tab stop with a focus ring that Enter and Space activate, a list-box
// option with a press action for assistive technology, and the row is filled under the pointer;
// without one the row is inert and its name part a static text. Either way assistive technology
// hears the name part by the row's name and detail, with the row's buttons as its children, and as
// a child of the managed list it lies in. A render-once value; its retained widget takes each new
// value with `apply`, keeping the buttons by element id.
#pragma once

#include <QWidget>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/managed_list/color_dot.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ui_kit::widgets {
class Button;
}

namespace ostrel_ui::managed_list {

class ManagedRowWidget;

// One of the row's buttons at its end, an icon-only ghost button named by its tooltip.
struct RowButton {
    ui_kit::ElementId id;
    icons::AppIcon icon;
    std::string tooltip;
    std::function<void()> on_click;
};

struct ManagedListItem {
    std::vector<RowButton> trailing;
    std::string key; // given to the list's handler on a click
    std::string name;
    std::optional<std::string> detail;
    std::optional<ColorDot> leading;
    bool selected = false;
};

using RowHandler =
    std::function<void(const std::string& key, ui_kit::widgets::WindowHandle window, ui_kit::App&)>;

struct ManagedRow {
    ManagedListItem item;
    std::size_t index = 0;
    std::size_t count = 1;
    RowHandler on_click; // empty: the row is not interactive
    ui_kit::Rgba primary;
    ui_kit::Rgba border;
    ui_kit::Rgba active;
    ui_kit::Rgba hover;
    ui_kit::Rgba muted;

    ManagedRowWidget* render(QWidget* parent = nullptr) const;
};

// One row per item, in order, with the list's handler and the theme's colours.
std::vector<ManagedRow> managed_rows(const std::vector<ManagedListItem>& items,
                                     const RowHandler& on_click, const ui_kit::Theme& theme);

class ManagedRowWidget final : public QWidget {
    Q_OBJECT
public:
    explicit ManagedRowWidget(const ManagedRow& value, QWidget* parent = nullptr);
    void apply(const ManagedRow& value);

    const ManagedRow& row() const { return row_; }
    bool interactive() const { return bool(row_.on_click); }
    bool hovered() const { return hovered_; }
    // The name part, "managed-row-name" i.
    QWidget* name_part() const;
    // The buttons at the row's end, in order.
    std::vector<QWidget*> buttons() const;
    QColor background() const;
    // Runs the list's handler as a click on the name does; nothing for an inert row.
    void press();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    class NamePart;
    class Text;

    ManagedRow row_;
    bool hovered_ = false;
    NamePart* name_part_;
    ColorDotWidget* leading_ = nullptr;
    Text* name_;
    Text* detail_;
    QWidget* trailing_;
    std::map<std::string, ui_kit::widgets::Button*> buttons_;
    std::map<std::string, std::function<void()>> on_button_;
};

} // namespace ostrel_ui::managed_list
