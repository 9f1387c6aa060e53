#include "ostrel_ui/app_title_bar/app_title_bar.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <ostrel_ui/detail/handover.hpp>
#include <ostrel_ui/detail/layout.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/widgets/window.hpp>
#include <ui_kit/widgets/window_context.hpp>

namespace ostrel_ui::app_title_bar {
namespace {

namespace kit = ui_kit::widgets;
using detail::bare;
using detail::clear;
using detail::px;
using text_line::TextLine;

} // namespace

// A part of the bar that keeps the pointer: presses its elements leave to it (on their gaps, or
// on a disabled or inert element) end here instead of reaching the bar and moving the window.
class AppTitleBarWidget::Blocking final : public QWidget {
public:
    Blocking(const char* id, QWidget* parent) : QWidget(parent) {
        setObjectName(id);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        bare(new QHBoxLayout(this), 0);
    }

    // Shows `elements` in order; each is taken into this part.
    void place(detail::HandedOver& held, const std::vector<QWidget*>& elements) {
        auto* layout = static_cast<QHBoxLayout*>(this->layout());
        clear(layout);
        held.place(this, elements,
                   [layout](QWidget* element) { layout->addWidget(element, 0, Qt::AlignVCenter); });
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
};

AppTitleBar& AppTitleBar::end_item(QWidget* element) {
    end_items.emplace_back(element);
    return *this;
}

AppTitleBarWidget* AppTitleBar::render(QWidget* parent) const {
    return new AppTitleBarWidget(*this, parent);
}

AppTitleBarWidget::AppTitleBarWidget(const AppTitleBar& value, QWidget* parent) : QWidget(parent) {
    setObjectName("app-title-bar");
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // The title, the spacers, the gaps and the end padding are the row's own area, which leaves
    // presses to the bar. No layout of the bar's own: the row may be wider than the bar.
    row_ = new QWidget(this);
    row_->setObjectName("app-title-bar-row");
    auto* row = bare(new QHBoxLayout(row_), 0);

    leading_box_ = new Blocking("app-title-bar-leading", row_);
    row->addWidget(leading_box_, 0, Qt::AlignVCenter);
    title_ = new TextLine(16, 600, "sidebar.foreground", TextLine::Mode::Whole, row_);
    title_->setObjectName("app-title-bar-title");
    row->addWidget(title_, 0, Qt::AlignVCenter);
    start_ = new Blocking("app-title-bar-start", row_);
    row->addWidget(start_, 0, Qt::AlignVCenter);
    // Zero basis: the two spacers share the free space equally and take none when there is none.
    auto spacer = [&](const char* id) {
        auto* w = new QWidget(row_);
        w->setObjectName(id);
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        row->addWidget(w, 1);
    };
    spacer("app-title-bar-spacer-0");
    center_box_ = new Blocking("app-title-bar-center", row_);
    center_box_->setFixedWidth(kCenterWidth);
    row->addWidget(center_box_, 0, Qt::AlignVCenter);
    spacer("app-title-bar-spacer-1");
    end_ = new Blocking("app-title-bar-end", row_);
    row->addWidget(end_, 0, Qt::AlignVCenter);

    theme_ = observe(ui_kit::App::current().theme_mode(), [this] {
        apply_metrics();
        update();
    });
    apply(value);
}

void AppTitleBarWidget::apply(const AppTitleBar& value) {
    apply_metrics();
    title_->set_text(QString::fromStdString(value.title));

    auto present = [](const std::vector<QPointer<QWidget>>& items) {
        std::vector<QWidget*> out;
        for (const auto& item : items)
            out.push_back(item.data());
        return out;
    };
    // Moving the focused element to another part would take its focus away.
    detail::KeepFocus keep_focus(this);
    leading_box_->place(held_, {value.leading.data()});
    start_->place(held_, present(value.start_items));
    center_box_->place(held_, {value.center.data()});
    end_->place(held_, present(value.end_items));
    // Those no longer listed are deleted later: one may be the element whose click led here.
    held_.finish();
    // A part left out takes no gap either; the two groups stay, even when empty.
    leading_box_->setVisible(held_.count(leading_box_) > 0);
    center_box_->setVisible(held_.count(center_box_) > 0);
}

void AppTitleBarWidget::apply_metrics() {
    auto* row = static_cast<QHBoxLayout*>(row_->layout());
    int gap = px(12);
    row->setSpacing(gap);
    // The row's end padding keeps the last element off the window's edge (the start padding is
    // `place_row`'s); a layout's margins do not follow the direction by themselves.
    bool rtl = layoutDirection() == Qt::RightToLeft;
    row->setContentsMargins(rtl ? gap : 0, 0, rtl ? 0 : gap, 0);
    start_->layout()->setSpacing(px(4));
    end_->layout()->setSpacing(gap);
    title_->updateGeometry();
    place_row();
}

// The bar asks for no width of its own, so that the window can get narrower than its content:
// once the spacers take nothing, the row keeps its least width and the bar cuts off its end.
QSize AppTitleBarWidget::sizeHint() const {
    return {kStartPadding + row_->sizeHint().width(), kHeight};
}

QSize AppTitleBarWidget::minimumSizeHint() const {
    return {0, kHeight};
}

void AppTitleBarWidget::place_row() {
    int width = std::max(this->width() - kStartPadding, row_->minimumSizeHint().width());
    int x = layoutDirection() == Qt::RightToLeft ? this->width() - kStartPadding - width
                                                 : kStartPadding;
    row_->setGeometry(x, 0, width, height());
}

bool AppTitleBarWidget::event(QEvent* event) {
    // The row's content changed its size: a new least width, and a new hint for the parent.
    if (event->type() == QEvent::LayoutRequest) {
        place_row();
        updateGeometry();
    }
    return QWidget::event(event);
}

void AppTitleBarWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        apply_metrics();
    QWidget::changeEvent(event);
}

void AppTitleBarWidget::resizeEvent(QResizeEvent*) {
    place_row();
}

void AppTitleBarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kit::theme_color("title_bar.background"));
}

// The window manager gets the pointer once it moves, not at the press: a manager that took a
// quick click's move request after the button was already up would go on moving the window
// until the next click, and swallow that click.
void AppTitleBarWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton)
        press_at_ = event->globalPosition();
}

void AppTitleBarWidget::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!press_at_ || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->globalPosition() - *press_at_).manhattanLength() <
        QApplication::startDragDistance())
        return;
    press_at_.reset();
    kit::WindowContext::of(this)->start_system_move();
}

void AppTitleBarWidget::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    press_at_.reset();
}

void AppTitleBarWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    press_at_.reset();
    if (event->button() == Qt::LeftButton)
        kit::WindowContext::of(this)->toggle_maximized();
}

} // namespace ostrel_ui::app_title_bar
