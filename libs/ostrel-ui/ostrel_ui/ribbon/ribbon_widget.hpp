// The retained widget of a `Ribbon`: the tab row (only with tabs), then the bar with the command
// row and the overflow button. The bar measures itself in `resizeEvent` and fits at once, so the
// first painted frame is already fitted; an unchanged width lays nothing out again. Command
// buttons are kept by element id across values; those that overflow are taken out of the row.
#pragma once

#include <QWidget>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <utility>
#include <vector>

namespace ui_kit::widgets {
class Button;
class TabBar;
} // namespace ui_kit::widgets

namespace ostrel_ui::ribbon {

class RibbonWidget final : public QWidget {
    Q_OBJECT
public:
    explicit RibbonWidget(const Ribbon& value, QWidget* parent = nullptr);
    void apply(const Ribbon& value);

    // What the last fit moved to the overflow menu, in order.
    const std::vector<std::shared_ptr<const OverflowEntry>>& overflow() const { return overflow_; }
    // The row that holds the dividers and the buttons that fit.
    QWidget* command_row() const;
    // The dividers in the row, in order, each standing before the command it separates.
    std::vector<QWidget*> dividers() const;
    // How often the commands were fitted anew, after a value or a changed width.
    std::size_t fit_count() const { return fits_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Bar;
    class Row;
    struct Slot {
        std::string id; // empty for a divider
        QWidget* widget;
        float width; // the fitted cost, the gap after it included
    };

    void refit();
    void measured(float width);
    void style_buttons();
    void clicked(ui_kit::widgets::Button* button);
    void open_overflow();

    Ribbon value_;
    QWidget* tabs_box_;
    ui_kit::widgets::TabBar* tab_bar_ = nullptr;
    QWidget* bar_box_;
    Bar* bar_;
    Row* row_;
    ui_kit::widgets::Button* overflow_button_;
    std::vector<std::pair<std::string, ui_kit::widgets::Button*>> buttons_; // in display order
    std::map<ui_kit::widgets::Button*, RibbonCommand> commands_;
    std::vector<std::shared_ptr<const OverflowEntry>> overflow_;
    std::size_t fits_ = 0;
    ui_kit::Subscription theme_;
};

} // namespace ostrel_ui::ribbon
