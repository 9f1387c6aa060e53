#include "ostrel_ui/quick_add/quick_add.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::quick_add {
namespace {

namespace kit = ui_kit::widgets;

int px(double px16) {
    return int(std::lround(kit::Metrics::scaled(px16)));
}

} // namespace

QuickAddView::QuickAddView(ui_kit::Handle<QuickAddState> state, QWidget* parent)
    : View(state, parent) {
    setObjectName("quick-add");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(px(40));
    auto* row = new QHBoxLayout(this);
    // The 1 px frame lies inside the padding.
    row->setContentsMargins(px(12), 1, px(12), 1);
    row->setSpacing(px(8));
    icon_ = new kit::Icon(this);
    icon_->setObjectName("quick-add-icon");
    icon_->set_icon_size(kit::Metrics::scaled(20));
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    input_ = new kit::TextInput(state.read().input, this);
    input_->setFrame(false);
    input_->setMinimumWidth(0);
    input_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(input_, 1, Qt::AlignVCenter);
    sync();
}

void QuickAddView::sync() {
    const QuickAddState& s = entity().read();
    icon_->set_path(icons::path(s.icon));
    icon_->set_color_name(s.read_only ? "muted.foreground" : "link.foreground");
    if (input_->isReadOnly() != s.read_only)
        input_->setReadOnly(s.read_only);
    // The field draws on the line's own background.
    QPalette palette = input_->palette();
    const ui_kit::Theme& theme = ui_kit::App::current().theme();
    palette.setColor(QPalette::Base, kit::qcolor(theme.color("background")));
    palette.setColor(QPalette::Text, kit::qcolor(theme.color("foreground")));
    input_->setPalette(palette);
    update();
}

void QuickAddView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ui_kit::Theme& theme = ui_kit::App::current().theme();
    double radius = kit::Metrics::scaled(6);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(frame, kit::qcolor(theme.color("background")));
    painter.setPen(QPen(kit::qcolor(theme.color("border")), 1));
    painter.drawPath(frame);
}

QuickAddView* QuickAdd::render(QWidget* parent) const {
    return new QuickAddView(state, parent);
}

} // namespace ostrel_ui::quick_add
