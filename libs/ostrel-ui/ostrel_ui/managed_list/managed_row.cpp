#include "ostrel_ui/managed_list/managed_row.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <ostrel_ui/managed_list/managed_list.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/metrics.hpp>

namespace ostrel_ui::managed_list {

namespace kit = ui_kit::widgets;

// One line of text, cut with an ellipsis when the row leaves it less room than it needs.
class ManagedRowWidget::Text final : public QWidget {
public:
    explicit Text(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    void set(const QString& text, double rem, int weight, QColor color) {
        QFont f = font();
        f.setPixelSize(std::max(1, int(std::lround(kit::Metrics::px(rem)))));
        f.setWeight(QFont::Weight(weight));
        if (text_ == text && f == font_ && color == color_)
            return;
        text_ = text;
        font_ = f;
        color_ = color;
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override {
        QFontMetricsF m(font_);
        return {int(std::ceil(m.horizontalAdvance(text_))), int(std::ceil(m.height()))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font_);
        p.setPen(color_);
        QString shown = QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, width());
        Qt::Alignment start = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        p.drawText(rect(), int(start | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    }

private:
    QString text_;
    QFont font_;
    QColor color_;
};

// The name part: a tab stop with a 2 px ring after keyboard input when the list is interactive.
class ManagedRowWidget::NamePart final : public QWidget {
public:
    explicit NamePart(ManagedRowWidget* row) : QWidget(row), row_(row) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    ManagedRowWidget* row() const { return row_; }
    QSize minimumSizeHint() const override { return {0, QWidget::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        kit::Root* root = kit::Root::of(this);
        if (!hasFocus() || !root || !root->last_input_keyboard())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kit::qcolor(row_->row().primary), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            row_->interactive()) {
            event->accept();
            row_->press();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        if (activates && row_->interactive() &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            if (!event->isAutoRepeat())
                row_->press();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    ManagedRowWidget* row_;
};

namespace {

// A list-box option of an interactive list, a static text of an inert one; Qt gives a plain
// widget no role of its own. Asked each time, as Qt keeps the interface while the list may gain
// or lose its handler. The options are the list's own children, so that assistive technology
// can tell their place and number.
class NameAccessible final : public QAccessibleWidget {
public:
    explicit NameAccessible(QWidget* part, const ManagedRowWidget* row)
        : QAccessibleWidget(part, QAccessible::Client), row_(row) {}
    QAccessible::Role role() const override {
        return row_->interactive() ? QAccessible::ListItem : QAccessible::StaticText;
    }
    QString text(QAccessible::Text t) const override {
        const ManagedListItem& item = row_->row().item;
        if (t == QAccessible::Name)
            return QString::fromStdString(item.name);
        if (t == QAccessible::Description)
            return QString::fromStdString(item.detail.value_or(std::string()));
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (row_->interactive()) {
            s.selectable = true;
            s.selected = row_->row().item.selected;
        }
        return s;
    }
    QAccessibleInterface* parent() const override {
        for (QWidget* w = row_->parentWidget(); w; w = w->parentWidget())
            if (qobject_cast<ManagedListWidget*>(w))
                return QAccessible::queryAccessibleInterface(w);
        return QAccessibleWidget::parent();
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (row_->interactive())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && row_->interactive()) {
            const_cast<ManagedRowWidget*>(row_)->press();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
    int childCount() const override { return int(row_->buttons().size()); }
    QAccessibleInterface* child(int index) const override {
        std::vector<QWidget*> buttons = row_->buttons();
        if (index < 0 || index >= int(buttons.size()))
            return nullptr;
        return QAccessible::queryAccessibleInterface(buttons[std::size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        std::vector<QWidget*> buttons = row_->buttons();
        auto it = std::find(buttons.begin(), buttons.end(), child ? child->object() : nullptr);
        return it == buttons.end() ? -1 : int(it - buttons.begin());
    }

private:
    const ManagedRowWidget* row_;
};

QAccessibleInterface* name_interface(const QString&, QObject* object) {
    auto* part = qobject_cast<QWidget*>(object);
    if (!part || !part->objectName().startsWith(QLatin1String("managed-row-name-")))
        return nullptr;
    auto* row = qobject_cast<ManagedRowWidget*>(part->parentWidget());
    if (!row)
        return nullptr;
    return new NameAccessible(part, row);
}

} // namespace

ManagedRowWidget* ManagedRow::render(QWidget* parent) const {
    return new ManagedRowWidget(*this, parent);
}

std::vector<ManagedRow> managed_rows(const std::vector<ManagedListItem>& items,
                                     const RowHandler& on_click, const ui_kit::Theme& theme) {
    std::vector<ManagedRow> rows;
    rows.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        rows.push_back({items[i], i, items.size(), on_click, theme.color("primary.background"),
                        theme.color("border"), theme.color("list.active.background"),
                        theme.color("list.hover.background"), theme.color("muted.foreground")});
    return rows;
}

ManagedRowWidget::ManagedRowWidget(const ManagedRow& value, QWidget* parent)
    : QWidget(parent), name_part_(new NamePart(this)), name_(new Text(name_part_)),
      detail_(new Text(name_part_)), trailing_(new QWidget(this)) {
    static const bool installed = [] {
        QAccessible::installFactory(&name_interface);
        return true;
    }();
    (void)installed;
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(int(std::lround(kit::Metrics::scaled(40))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(name_part_, 1);
    layout->addWidget(trailing_, 0);
    auto* name_row = new QHBoxLayout(name_part_);
    int pad = int(std::lround(kit::Metrics::scaled(12)));
    name_row->setContentsMargins(pad, 0, pad, 0);
    name_row->setSpacing(int(std::lround(kit::Metrics::scaled(8))));
    name_row->addWidget(name_, 0);
    name_row->addWidget(detail_, 0);
    name_row->addStretch(1);
    auto* buttons = new QHBoxLayout(trailing_);
    buttons->setContentsMargins(0, 0, int(std::lround(kit::Metrics::scaled(8))), 0);
    buttons->setSpacing(int(std::lround(kit::Metrics::scaled(4))));
    apply(value);
}

QWidget* ManagedRowWidget::name_part() const {
    return name_part_;
}

std::vector<QWidget*> ManagedRowWidget::buttons() const {
    std::vector<QWidget*> out;
    for (const RowButton& b : row_.item.trailing)
        if (auto it = buttons_.find(b.id.str()); it != buttons_.end())
            if (std::find(out.begin(), out.end(), it->second) == out.end())
                out.push_back(it->second);
    return out;
}

void ManagedRowWidget::apply(const ManagedRow& value) {
    row_ = value;
    const ManagedListItem& item = row_.item;
    // The top line lies inside the row, above its content.
    static_cast<QHBoxLayout*>(layout())->setContentsMargins(0, row_.index > 0 ? 1 : 0, 0, 0);
    name_part_->setObjectName(
        QString::fromStdString(ui_kit::ElementId("managed-row-name", row_.index).str()));
    bool on = interactive();
    name_part_->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    if (on)
        name_part_->setCursor(Qt::PointingHandCursor);
    else
        name_part_->unsetCursor();
    if (!on)
        hovered_ = false;

    if (item.leading && !leading_) {
        leading_ = item.leading->render(name_part_);
        static_cast<QHBoxLayout*>(name_part_->layout())->insertWidget(0, leading_);
    } else if (!item.leading && leading_) {
        delete leading_;
        leading_ = nullptr;
    }
    if (leading_)
        leading_->apply(*item.leading);

    const ui_kit::Theme& theme = ui_kit::App::current().theme();
    int weight = item.selected ? 600 : 400;
    name_->set(QString::fromStdString(item.name), 0.875, weight,
               kit::qcolor(theme.color("foreground")));
    detail_->setVisible(item.detail.has_value());
    detail_->set(QString::fromStdString(item.detail.value_or(std::string())), 0.75, weight,
                 kit::qcolor(row_.muted));

    // Buttons kept by element id; their text stays at normal weight in a semibold row.
    std::map<std::string, kit::Button*> kept;
    auto* buttons = static_cast<QHBoxLayout*>(trailing_->layout());
    on_button_.clear();
    for (const RowButton& b : item.trailing) {
        kit::Button* button = nullptr;
        if (auto it = buttons_.find(b.id.str()); it != buttons_.end()) {
            button = it->second;
            buttons_.erase(it);
        } else {
            button = new kit::Button(trailing_);
            button->setObjectName(QString::fromStdString(b.id.str()));
            button->set_variant(kit::ButtonVariant::Ghost);
            button->set_size(kit::ButtonSize::Small);
            connect(button, &kit::Button::clicked, this, [this, id = b.id.str()] {
                auto it = on_button_.find(id);
                if (it == on_button_.end() || !it->second)
                    return;
                // A copy: the handler may give this row a new value and its buttons with it.
                std::function<void()> handler = it->second;
                handler();
            });
        }
        button->set_icon(icons::path(b.icon));
        button->set_tooltip(b.tooltip);
        buttons->removeWidget(button);
        buttons->addWidget(button);
        kept[b.id.str()] = button;
        on_button_[b.id.str()] = b.on_click;
    }
    // Out of the row at once, deleted later: it may be the button whose click led here.
    for (auto& [id, button] : buttons_) {
        buttons->removeWidget(button);
        button->hide();
        button->setParent(nullptr);
        button->deleteLater();
    }
    buttons_ = std::move(kept);
    trailing_->setVisible(!item.trailing.empty());
    update();
}

QColor ManagedRowWidget::background() const {
    if (row_.item.selected)
        return kit::qcolor(row_.active);
    if (hovered_ && interactive())
        return kit::qcolor(row_.hover);
    return Qt::transparent;
}

void ManagedRowWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor fill = background();
    if (fill.alpha() > 0)
        p.fillRect(rect(), fill);
    if (row_.index > 0)
        p.fillRect(QRect(0, 0, width(), 1), kit::qcolor(row_.border));
    if (!row_.item.selected)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    double bar = kit::Metrics::scaled(3);
    double inset = kit::Metrics::scaled(8);
    double x = layoutDirection() == Qt::RightToLeft ? width() - bar : 0;
    double radius = kit::Metrics::px(0.25);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::qcolor(row_.primary));
    p.drawRoundedRect(QRectF(x, inset, bar, height() - 2 * inset), std::min(radius, bar / 2),
                      std::min(radius, bar / 2));
}

void ManagedRowWidget::enterEvent(QEnterEvent* event) {
    hovered_ = interactive();
    update();
    QWidget::enterEvent(event);
}

void ManagedRowWidget::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void ManagedRowWidget::press() {
    if (!row_.on_click)
        return;
    const auto window = kit::WindowHandle::of(this);
    // A copy: the handler may rebuild the list and this row with it.
    RowHandler handler = row_.on_click;
    std::string key = row_.item.key;
    handler(key, window, ui_kit::App::current());
}

} // namespace ostrel_ui::managed_list
