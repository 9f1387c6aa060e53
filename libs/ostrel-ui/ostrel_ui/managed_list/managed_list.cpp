#include "ostrel_ui/managed_list/managed_list.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::managed_list {

namespace kit = ui_kit::widgets;

namespace {

double corner_radius() {
    return kit::Metrics::px(0.375);
}

// Qt has one role for lists, whose items can be chosen: the list box. A list of inert rows is
// told apart as a group of them. Its children are the rows' name parts, or the empty text, and
// not the frame and column around them, so that each option's place and their number are told.
class ListAccessible final : public QAccessibleWidget {
public:
    explicit ListAccessible(ManagedListWidget* list)
        : QAccessibleWidget(list, QAccessible::List), list_(list) {}
    QAccessible::Role role() const override {
        return list_->interactive() ? QAccessible::List : QAccessible::Grouping;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return QString::fromStdString(list_->list().label.value_or(std::string()));
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(parts().size()); }
    QAccessibleInterface* child(int index) const override {
        std::vector<QWidget*> all = parts();
        if (index < 0 || index >= int(all.size()))
            return nullptr;
        return QAccessible::queryAccessibleInterface(all[std::size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        std::vector<QWidget*> all = parts();
        auto it = std::find(all.begin(), all.end(), child ? child->object() : nullptr);
        return it == all.end() ? -1 : int(it - all.begin());
    }

private:
    std::vector<QWidget*> parts() const {
        std::vector<QWidget*> out;
        if (QWidget* empty = list_->empty_block())
            out.push_back(empty);
        for (ManagedRowWidget* row : list_->rows())
            out.push_back(row->name_part());
        return out;
    }

    ManagedListWidget* list_;
};

// The rows' column; its fills end one pixel inside the border's curve.
class Body final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent*) override {
        double radius = std::max(0.0, corner_radius() - 1);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

QAccessibleInterface* list_interface(const QString&, QObject* object) {
    if (auto* list = qobject_cast<ManagedListWidget*>(object))
        return new ListAccessible(list);
    return nullptr;
}

} // namespace

// The frame, drawn above the rows so that their fills stay inside its rounded corners.
class ManagedListWidget::Border final : public QWidget {
public:
    explicit Border(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        double radius = std::min(corner_radius(), std::min(box.width(), box.height()) / 2);
        p.setPen(QPen(kit::theme_color("border"), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, radius, radius);
    }
};

ManagedList& ManagedList::child(ManagedListItem item) {
    items.push_back(std::move(item));
    return *this;
}

ManagedList& ManagedList::with_label(std::string text) {
    label = std::move(text);
    return *this;
}

ManagedList& ManagedList::with_empty_text(std::string text) {
    empty_text = std::move(text);
    return *this;
}

ManagedList& ManagedList::with_click(RowHandler handler) {
    on_click = std::move(handler);
    return *this;
}

ManagedListWidget* ManagedList::render(QWidget* parent) const {
    return new ManagedListWidget(*this, parent);
}

ManagedListWidget::ManagedListWidget(const ManagedList& value, QWidget* parent)
    : QWidget(parent), value_(value), body_(new Body(this)), empty_(new QLabel(body_)),
      border_(new Border(this)) {
    static const bool installed = (QAccessible::installFactory(&list_interface), true);
    (void)installed;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* frame = new QVBoxLayout(this);
    // The rows lie inside the 1 px border.
    frame->setContentsMargins(1, 1, 1, 1);
    frame->setSpacing(0);
    frame->addWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    empty_->setObjectName("managed-list-empty");
    empty_->setTextFormat(Qt::PlainText);
    empty_->setWordWrap(true);
    column->addWidget(empty_);
    follow_direction();
    border_->raise();
    // The rows carry the theme's colours; a new theme gives them the new ones.
    theme_ = observe(ui_kit::App::current().theme_mode(), [this] {
        apply(ManagedList(value_));
        border_->update();
    });
    apply(value);
}

QWidget* ManagedListWidget::empty_block() const {
    return empty_->isVisibleTo(this) ? empty_ : nullptr;
}

void ManagedListWidget::apply(const ManagedList& value) {
    value_ = value;
    setObjectName(QString::fromStdString(value_.id.str()));

    bool show_empty = value_.items.empty() && value_.empty_text.has_value();
    empty_->setText(QString::fromStdString(value_.empty_text.value_or(std::string())));
    // In rem, so taken again with each theme.
    int pad = int(std::lround(kit::Metrics::scaled(12)));
    empty_->setContentsMargins(pad, pad, pad, pad);
    QFont font = empty_->font();
    font.setPixelSize(std::max(1, int(std::lround(kit::Metrics::px(0.875)))));
    empty_->setFont(font);
    QPalette palette = empty_->palette();
    palette.setColor(QPalette::WindowText, kit::theme_color("muted.foreground"));
    empty_->setPalette(palette);
    empty_->setVisible(show_empty);

    // Rows kept by index: focus, hover and selection stay with the row's element id.
    auto values = managed_rows(value_.items, value_.on_click, ui_kit::App::current().theme());
    auto* column = static_cast<QVBoxLayout*>(body_->layout());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i < rows_.size()) {
            rows_[i]->apply(values[i]);
            continue;
        }
        ManagedRowWidget* row = values[i].render(body_);
        column->addWidget(row);
        row->show();
        rows_.push_back(row);
    }
    // Out of the box at once, deleted later: a row's own button may have led here.
    while (rows_.size() > values.size()) {
        ManagedRowWidget* row = rows_.back();
        rows_.pop_back();
        column->removeWidget(row);
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
    body_->setVisible(show_empty || !rows_.empty());
    body_->updateGeometry();
    updateGeometry();
}

void ManagedListWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        follow_direction();
    QWidget::changeEvent(event);
}

void ManagedListWidget::follow_direction() {
    // At the start edge of the page, whichever way the text itself runs.
    bool rtl = layoutDirection() == Qt::RightToLeft;
    empty_->setAlignment(Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) |
                         Qt::AlignVCenter);
}

void ManagedListWidget::resizeEvent(QResizeEvent*) {
    border_->setGeometry(rect());
    border_->raise();
}

} // namespace ostrel_ui::managed_list
