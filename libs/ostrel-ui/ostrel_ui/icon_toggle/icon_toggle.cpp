#include "ostrel_ui/icon_toggle/icon_toggle.hpp"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <cmath>
#include <ui_kit/widgets/button.hpp>

namespace ostrel_ui::icon_toggle {

namespace w = ui_kit::widgets;

IconToggleWidget* IconToggle::render(QWidget* parent) const {
    return new IconToggleWidget(*this, parent);
}

IconToggleWidget::IconToggleWidget(const IconToggle& value, QWidget* parent)
    : QWidget(parent), button_(new w::Button(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button_->set_variant(w::ButtonVariant::Ghost);
    // Checkable only so that assistive technology reads the state; `clicked` puts it back.
    button_->setCheckable(true);
    connect(button_, &QAbstractButton::clicked, this, [this] { clicked(); });
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(),
                             [this] { button_->set_icon_color(icon_color()); });
    apply(value);
}

void IconToggleWidget::apply(const IconToggle& value) {
    button_->setObjectName(QString::fromStdString(value.id.str()));
    on_toggle_ = value.on_toggle;
    on_color_ = value.on_color;
    on_ = value.on;
    disabled_ = value.disabled;
    int side = int(std::lround(value.size));
    button_->setFixedSize(side, side);
    setFixedSize(side, side);
    button_->set_icon(std::string(icons::asset_str(on_ ? value.icon_on : value.icon_off)),
                      value.icon_size);
    button_->set_icon_color(icon_color());
    button_->set_tooltip(value.tooltip.value_or(""));
    button_->setEnabled(!disabled_);
    QSignalBlocker block(button_);
    button_->setChecked(on_);
}

ui_kit::Rgba IconToggleWidget::icon_color() const {
    const ui_kit::Theme& theme = ui_kit::App::current().theme();
    if (!on_)
        return theme.color("muted.foreground");
    return on_color_.value_or(theme.color("link.foreground"));
}

void IconToggleWidget::clicked() {
    {
        QSignalBlocker block(button_);
        button_->setChecked(on_);
    }
    if (disabled_ || !on_toggle_)
        return;
    // The owner may apply a new value from inside its handler.
    OnToggle handler = on_toggle_;
    handler(!on_);
}

} // namespace ostrel_ui::icon_toggle
