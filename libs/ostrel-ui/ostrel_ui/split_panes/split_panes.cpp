#include "ostrel_ui/split_panes/split_panes.hpp"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <ostrel_core/check.hpp>
#include <ostrel_ui/split_panes/divider_keys.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/appearance.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::split_panes {
namespace {

namespace kit = ui_kit::widgets;
using Context = SplitPanesState::Context;

constexpr int handle_width = 9;
constexpr int handle_overhang = 4; // on each side of the 1 px separator
constexpr int line_left = 3;
constexpr int line_width = 3;
constexpr double value_step = 16;

QColor color(const char* name) {
    return kit::theme_color(name);
}

QString qstring(const SharedString& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The 1 px line between two panes.
class Separator final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), color("border"));
    }
};

// The handle as assistive technology sees it: the controlled pane's width between its limits.
class HandleAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit HandleAccessible(SplitHandle* handle)
        : QAccessibleWidget(handle, QAccessible::Separator), handle_(handle) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const auto& state = handle_->panes().entity().read();
            return qstring(state.panes()[state.controlled_pane(handle_->divider())].label);
        }
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override {
        const auto& state = handle_->panes().entity().read();
        return double(state.resolved()[state.controlled_pane(handle_->divider())]);
    }
    // A value asked for becomes the step that gives it, kept within the limits.
    void setCurrentValue(const QVariant& value) override {
        bool ok = false;
        const double wanted = value.toDouble(&ok);
        if (!ok || !std::isfinite(wanted))
            return;
        const auto& panes = handle_->panes().entity();
        const std::size_t divider = handle_->divider();
        panes.update([&](SplitPanesState& s, Context& ctx) {
            const std::size_t pane = s.controlled_pane(divider);
            const float change = float(wanted) - s.resolved()[pane];
            const float delta = pane < s.fill_pane() ? change : -change;
            s.adjust_divider(divider, DividerAdjust::by(delta), ctx);
        });
    }
    QVariant maximumValue() const override {
        const auto& state = handle_->panes().entity().read();
        return double(state.limits(handle_->divider()).second);
    }
    QVariant minimumValue() const override {
        const auto& state = handle_->panes().entity().read();
        return double(state.limits(handle_->divider()).first);
    }
    QVariant minimumStepSize() const override { return value_step; }

private:
    SplitHandle* handle_;
};

QAccessibleInterface* handle_interface(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(SplitHandle::staticMetaObject.className()))
        return new HandleAccessible(static_cast<SplitHandle*>(object));
    return nullptr;
}

} // namespace

SplitHandle::SplitHandle(SplitPanes& panes, std::size_t divider)
    : QWidget(&panes), panes_(panes), divider_(divider) {
    static const bool installed = [] {
        QAccessible::installFactory(&handle_interface);
        return true;
    }();
    (void)installed;
    setObjectName(QString::fromStdString(ui_kit::ElementId("split-handle", divider).str()));
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_Hover);
    panes.entity().read().divider_focus()[divider].track(this);
    attach_divider_keys(this, panes.entity().downgrade(), divider);
}

void SplitHandle::paintEvent(QPaintEvent*) {
    const auto& state = panes_.entity().read();
    const char* name = nullptr;
    if (state.dragging(divider_))
        name = "primary.active.background";
    else if (hovered_)
        name = "list.active.border";
    else if (hasFocus()) {
        auto* root = kit::Root::of(this);
        if (root && root->last_input_keyboard())
            name = "ring";
    }
    if (!name)
        return;
    QPainter painter(this);
    painter.fillRect(QRectF(line_left, 0, line_width, height()), color(name));
}

void SplitHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    panes_.begin_drag(divider_, event->globalPosition());
}

void SplitHandle::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    panes_.double_click(divider_);
}

void SplitHandle::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void SplitHandle::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void SplitHandle::focusInEvent(QFocusEvent*) {
    update();
}

void SplitHandle::focusOutEvent(QFocusEvent*) {
    update();
}

SplitPanes::SplitPanes(ui_kit::Handle<SplitPanesState> state, std::vector<QWidget*> panes,
                       QWidget* parent)
    : View(std::move(state), parent), panes_(std::move(panes)) {
    const auto& s = entity().read();
    ostrel_core::check::that(panes_.size() == s.pane_count(), "one widget per pane expected");
    setObjectName("split-panes");
    for (std::size_t i = 0; i < panes_.size(); ++i) {
        if (i > 0) {
            auto* line = new Separator(this);
            line->setObjectName(
                QString::fromStdString(ui_kit::ElementId("split-separator", i - 1).str()));
            separators_.push_back(line);
        }
        panes_[i]->setParent(this);
        panes_[i]->show();
    }
    for (std::size_t i = 0; i + 1 < panes_.size(); ++i)
        handles_.push_back(new SplitHandle(*this, i));
    // Tab reaches the handles in the order they are seen, after the panes before them.
    for (std::size_t i = 0; i + 1 < panes_.size(); ++i) {
        setTabOrder(panes_[i], handles_[i]);
        setTabOrder(handles_[i], panes_[i + 1]);
    }
}

SplitPanes::~SplitPanes() {
    if (filtering_)
        qApp->removeEventFilter(this);
}

float SplitPanes::row_x(QPointF global_point) const {
    const auto x = float(global_point.x());
    return layoutDirection() == Qt::RightToLeft ? -x : x;
}

void SplitPanes::sync() {
    place();
    for (auto* handle : handles_)
        handle->update();
}

void SplitPanes::resizeEvent(QResizeEvent*) {
    place();
}

void SplitPanes::place() {
    const std::size_t n = panes_.size();
    const float extent = std::max(float(width()) - float(n - 1), 0.0F);
    entity().update([&](SplitPanesState& s, Context&) { s.set_extent(extent); });
    const auto& state = entity().read();
    const std::vector<float> widths = state.resolved();
    const std::size_t fill = state.fill_pane();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int full = width();
    const int h = height();
    // Start-edge offsets, mirrored at the end.
    const auto put = [&](QWidget* w, double start, double length) {
        const int x0 = int(std::lround(start));
        const int w0 = std::max(int(std::lround(start + length)) - x0, 0);
        w->setGeometry(rtl ? full - x0 - w0 : x0, 0, w0, h);
    };
    double at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) {
            put(separators_[i - 1], at, 1);
            at += 1;
        }
        put(panes_[i], at, widths[i]);
        at += widths[i];
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        double start = 0;
        if (i < fill) {
            start = std::accumulate(widths.begin(), widths.begin() + std::ptrdiff_t(i) + 1, 0.0) +
                    double(i) - handle_overhang;
        } else {
            const double end =
                std::accumulate(widths.begin() + std::ptrdiff_t(i) + 1, widths.end(), 0.0) +
                double(n - 2 - i) - handle_overhang;
            start = full - end - handle_width;
        }
        put(handles_[i], start, handle_width);
        handles_[i]->raise();
    }
}

void SplitPanes::begin_drag(std::size_t divider, QPointF global_point) {
    entity().update(
        [&](SplitPanesState& s, Context&) { s.begin_drag(divider, row_x(global_point)); });
    if (!filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
    handles_[divider]->update();
}

void SplitPanes::double_click(std::size_t divider) {
    entity().update([&](SplitPanesState& s, Context& ctx) {
        s.drop_drag();
        s.adjust_divider(divider, DividerAdjust::to_default(), ctx);
    });
}

void SplitPanes::end_drag() {
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    entity().update([](SplitPanesState& s, Context& ctx) { s.end_drag(ctx); });
    for (auto* handle : handles_)
        handle->update();
}

bool SplitPanes::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // An event passed on to the parents comes by again; the second time changes nothing.
    if (!widget || widget->window() != window() || !entity().read().dragging())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonRelease) {
        if (mouse->button() == Qt::LeftButton)
            end_drag();
        return false;
    }
    if (mouse->buttons() & Qt::LeftButton) {
        const float x = row_x(mouse->globalPosition());
        entity().update([&](SplitPanesState& s, Context&) { s.drag_to(x); });
        place();
    } else {
        end_drag();
    }
    return false;
}

} // namespace ostrel_ui::split_panes
