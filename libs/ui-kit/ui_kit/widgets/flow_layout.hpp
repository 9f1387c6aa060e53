// A layout that places its items in lines from the start edge and wraps onto a new line when the
// next item does not fit (toggle chips, tag rows). Each line is as high as its highest item, and
// the items of a line are centred on it. Right to left, lines start at the right edge.
#pragma once

#include <QLayout>
#include <QList>

namespace ui_kit::widgets {

class FlowLayout final : public QLayout {
public:
    // Spacings in logical pixels: between items of a line, and between lines.
    explicit FlowLayout(QWidget* parent = nullptr, int item_spacing = 0, int line_spacing = 0);
    ~FlowLayout() override;

    int item_spacing() const { return item_spacing_; }
    int line_spacing() const { return line_spacing_; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Every item on one line.
    QSize sizeHint() const override;
    // The widest item alone on its line.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (margins included); returns the height used. Only measures
    // unless `place` is set.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
    int item_spacing_;
    int line_spacing_;
};

} // namespace ui_kit::widgets
