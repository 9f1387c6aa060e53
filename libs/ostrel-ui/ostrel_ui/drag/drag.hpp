// Dragging items between the program's lists and trees: a list's drag source (the kind its drop
// targets compare and the label for a number of items), the one drag value of the widget library,
// and the preview that follows the pointer, a small framed label 12 px right of and below it.
#pragma once

#include <QPointF>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace ostrel_ui::drag {

struct DragSource {
    std::string kind; // "mail-message" for messages
    std::shared_ptr<const std::function<std::string(std::size_t count)>> label;

    std::string label_for(std::size_t count) const {
        return label && *label ? (*label)(count) : "";
    }
};

struct DragItems {
    std::vector<std::string> ids; // in ascending row order
    std::string kind;
    std::string label;
    bool operator==(const DragItems&) const = default;
};

// The label's box is drawn at the pointer plus 12 px on both axes, whatever the offset.
inline constexpr double kPreviewGap = 12;

struct DragPreview {
    std::shared_ptr<const std::string> label;
    float offset_x = 0; // the pointer's offset inside the dragged element when the drag started
    float offset_y = 0;

    QWidget* render(QWidget* parent = nullptr) const;
};

// The drawn preview: padded by the offset plus 12 px, then the label box, 24 px high with 8 px at
// both ends, a 1 px `border` frame of radius 0.375 rem, `popover.background` and
// `popover.foreground`, text 0.875 rem.
class DragPreviewWidget final : public QWidget {
    Q_OBJECT
public:
    explicit DragPreviewWidget(const DragPreview& value, QWidget* parent = nullptr);
    void apply(const DragPreview& value);

    // The label box in the widget's coordinates.
    QRectF box() const;
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DragPreview value_;
    ui_kit::Subscription theme_;
};

// Starts a drag of `items` from `source` with the pointer at `pointer` (in `source`'s
// coordinates) inside an element whose top left is at `element_origin`.
void start(QWidget* source, DragItems items, QPointF pointer, QPointF element_origin);

} // namespace ostrel_ui::drag
