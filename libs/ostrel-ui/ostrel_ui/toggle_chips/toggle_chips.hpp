// A wrapping row of small on/off buttons (the weekday chips of the working-time options). The
// owner keeps the selection: it passes every chip's state with each value and is told of a click
// through one callback, with the chip's index and the negation of the state the chip was given.
// A chip never changes its own state, so two clicks before the owner applies a new value report
// the same state. A render-once value; its retained widget takes each new value with `apply`,
// keeping the chip widgets by index ("toggle-chip-0", …), so focus and hover stay with a
// position.
#pragma once

#include <QCheckBox>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/element_id.hpp>
#include <vector>

namespace ostrel_ui::toggle_chips {

class ToggleChipsWidget;

struct ToggleChip {
    std::string label = {};
    std::string tooltip = {};
    bool selected = false;
    bool operator==(const ToggleChip&) const = default;
};

// Called with the chip's index and the state asked for.
using OnToggle = std::function<void(std::size_t index, bool selected)>;

struct ToggleChips {
    std::vector<ToggleChip> chips = {}; // in reading order
    ui_kit::ElementId id;
    std::optional<std::string> label = {}; // the row's accessible label
    OnToggle on_toggle = {};               // without it clicks change nothing

    // A new widget showing this value, owned by `parent` (by the caller without one).
    ToggleChipsWidget* render(QWidget* parent = nullptr) const;
};

// One chip: a check box for assistive technology (checked is `selected`), painted as a rounded
// box 32 px high and at least 40 px wide; selected ones filled with `primary.background` and
// marked with a check icon before the label. While it has keyboard focus after keyboard input,
// its border is 2 px in `foreground`.
class ToggleChipButton final : public QCheckBox {
    Q_OBJECT
public:
    explicit ToggleChipButton(QWidget* parent = nullptr);

    void set_chip(const ToggleChip& chip);
    bool selected() const { return isChecked(); }
    // The border as painted now: its width in px and its colour.
    double border_width() const;
    QColor border_color() const;
    // `primary.foreground` when selected, else the inherited text colour.
    QColor text_color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    // The owner decides the state: a click only reports.
    void nextCheckState() override {}
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool focus_ring() const;
    bool hovered_ = false;
    ui_kit::Subscription theme_;
};

// The row: a group for assistive technology, chips 4 px apart and lines 4 px apart.
class ToggleChipsWidget final : public QWidget {
    Q_OBJECT
public:
    explicit ToggleChipsWidget(const ToggleChips& value, QWidget* parent = nullptr);
    void apply(const ToggleChips& value);

    std::size_t chip_count() const { return chips_.size(); }
    ToggleChipButton* chip(std::size_t index) const { return chips_.at(index); }

private:
    void clicked(std::size_t index);

    std::vector<ToggleChipButton*> chips_;
    OnToggle on_toggle_;
};

} // namespace ostrel_ui::toggle_chips
