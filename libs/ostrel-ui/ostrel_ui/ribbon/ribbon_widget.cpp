#include "ostrel_ui/ribbon/ribbon_widget.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/tab_bar.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::ribbon {
namespace {

namespace kit = ui_kit::widgets;

constexpr double kBarHeight = 44;
constexpr double kCompactHeight = 40;
constexpr double kBarPadding = 6;
constexpr double kButtonHeight = 32;
constexpr double kIconSize = 20;
// With the gap before it, the 20 px the fitting counts for a caret.
constexpr double kCaretSize = 12;
// The divider's margin on either side; with its 1 px line and the row's gap it makes the 17 px
// the fitting counts.
constexpr double kDividerMargin = 6;
constexpr const char* kOverflowIcon = "icons/tabler/outline/dots.svg";

using ui_kit::widgets::theme_color;

int px(double value) {
    return int(std::lround(value));
}

// The kit's vertical separator: a 1 px line in `border`, 1.5 rem high.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("divider"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), theme_color("border"));
    }
};

} // namespace

// The card that holds the command row and the overflow button; it reports its width to the
// ribbon whenever it is resized.
class RibbonWidget::Bar final : public QWidget {
public:
    Bar(RibbonWidget* owner, QWidget* parent) : QWidget(parent), owner_(owner) {}
    bool framed = true;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        owner_->measured(float(event->size().width()));
    }
    void paintEvent(QPaintEvent*) override {
        if (!framed)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        double radius = kit::Metrics::px(0.5);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.fillPath(frame, theme_color("background"));
        painter.setPen(QPen(theme_color("border"), 1));
        painter.drawPath(frame);
    }

private:
    RibbonWidget* owner_;
};

// The command row. It places its dividers and buttons itself, at the widths the fitting
// counted, so what fits by the numbers fits on screen; children past its end are clipped.
class RibbonWidget::Row final : public QWidget {
public:
    explicit Row(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("command-row"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    void set_places(std::vector<Slot> places) {
        places_ = std::move(places);
        place();
    }
    const std::vector<Slot>& places() const { return places_; }

    QSize sizeHint() const override { return {0, px(kit::Metrics::scaled(kButtonHeight))}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    void place() {
        bool rtl = layoutDirection() == Qt::RightToLeft;
        double x = 0;
        auto put = [&](QWidget* w, double start, double width, double height) {
            int left = px(start), right = px(start + width);
            int top = px((this->height() - height) / 2);
            QRect box(left, top, right - left, px(height));
            if (rtl)
                box.moveLeft(this->width() - right);
            w->setGeometry(box);
        };
        for (const Slot& slot : places_) {
            if (slot.id.empty()) {
                x += kDividerMargin;
                put(slot.widget, x, 1, kit::Metrics::px(1.5));
                x += 1 + kDividerMargin + fit::kGap;
            } else {
                put(slot.widget, x, slot.width - fit::kGap, kit::Metrics::scaled(kButtonHeight));
                x += slot.width;
            }
        }
    }

    std::vector<Slot> places_;
};

RibbonWidget* Ribbon::render(QWidget* parent) const {
    return new RibbonWidget(*this, parent);
}

RibbonWidget::RibbonWidget(const Ribbon& value, QWidget* parent)
    : QWidget(parent), value_(value.id) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    tabs_box_ = new QWidget(this);
    auto* tabs_layout = new QHBoxLayout(tabs_box_);
    int half = px(kit::Metrics::px(0.5));
    tabs_layout->setContentsMargins(half, 0, half, 0);
    tabs_layout->setSpacing(0);
    column->addWidget(tabs_box_);

    bar_box_ = new QWidget(this);
    auto* bar_layout = new QHBoxLayout(bar_box_);
    bar_layout->setSpacing(0);
    bar_ = new Bar(this, bar_box_);
    bar_layout->addWidget(bar_);
    column->addWidget(bar_box_);

    auto* inner = new QHBoxLayout(bar_);
    inner->setContentsMargins(px(kBarPadding), 0, px(kBarPadding), 0);
    inner->setSpacing(px(fit::kGap));
    row_ = new Row(bar_);
    inner->addWidget(row_, 1);
    overflow_button_ = new kit::Button(bar_);
    overflow_button_->set_variant(kit::ButtonVariant::Ghost);
    overflow_button_->set_icon(kOverflowIcon, kIconSize);
    overflow_button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(overflow_button_, &QAbstractButton::clicked, this, [this] { open_overflow(); });
    inner->addWidget(overflow_button_, 0, Qt::AlignVCenter);

    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] {
        style_buttons();
        update();
        bar_->update();
    });
    apply(value);
}

QWidget* RibbonWidget::command_row() const {
    return row_;
}

std::vector<QWidget*> RibbonWidget::dividers() const {
    std::vector<QWidget*> out;
    for (const Slot& slot : row_->places())
        if (slot.id.empty())
            out.push_back(slot.widget);
    return out;
}

void RibbonWidget::apply(const Ribbon& value) {
    value_ = value;
    setObjectName(QString::fromStdString(value.id.str()));

    if (value.tabs.empty()) {
        if (tab_bar_) {
            tab_bar_->hide();
            tab_bar_->setParent(nullptr);
            tab_bar_->deleteLater();
            tab_bar_ = nullptr;
        }
    } else {
        if (!tab_bar_) {
            tab_bar_ = new kit::TabBar(tabs_box_);
            tabs_box_->layout()->addWidget(tab_bar_);
            tab_bar_->on_select([this](std::size_t index) {
                if (auto fn = value_.on_tab)
                    fn(index, window());
            });
        }
        tab_bar_->setObjectName(QString::fromStdString(value.id.str() + "-tabs"));
        tab_bar_->set_selected(value.selected_tab);
        tab_bar_->set_tabs(value.tabs);
        tab_bar_->show();
    }
    tabs_box_->setVisible(tab_bar_ != nullptr);

    int half = value.compact ? 0 : px(kit::Metrics::px(0.5));
    bar_box_->layout()->setContentsMargins(half, 0, half, half);
    bar_->framed = !value.compact;
    bar_->setFixedHeight(px(value.compact ? kCompactHeight : kBarHeight));
    bar_->update();

    overflow_button_->setObjectName(QString::fromStdString(value.id.str() + "-overflow"));
    overflow_button_->set_tooltip(value.more_label);
    refit();
    update();
}

void RibbonWidget::measured(float width) {
    auto state = measured_width(window(), value_.id);
    if (store_width(state, width))
        refit();
}

void RibbonWidget::refit() {
    ++fits_;
    std::optional<float> space = fit::space_for(measured_width(window(), value_.id).read().width);

    // Every label is measured anew, icon-only ones too.
    QFont label_font = font();
    std::vector<std::vector<float>> widths, bare_widths;
    for (const RibbonGroup& group : value_.groups) {
        auto& row = widths.emplace_back();
        auto& bare = bare_widths.emplace_back();
        for (const RibbonCommand& command : group) {
            const float label = label_width(label_font, command.label);
            row.push_back(fit::command_width({label, command.has_caret(), command.icon_only}));
            bare.push_back(fit::command_width({label, command.has_caret(), true}));
        }
    }
    fit::Fit result = value_.kept_groups.empty()
                          ? fit::fit(widths, space)
                          : fit::fit_keeping(widths, space, value_.kept_groups, bare_widths);

    // Buttons are kept by element id; a repeated id takes the next kept button of that id.
    std::multimap<std::string, kit::Button*> old(buttons_.begin(), buttons_.end());
    for (const Slot& slot : row_->places())
        if (slot.id.empty()) {
            slot.widget->hide();
            slot.widget->deleteLater();
        }
    buttons_.clear();

    std::vector<Slot> places;
    commands_.clear();
    for (const fit::Placed& placed : result.shown) {
        const RibbonCommand& command = value_.groups[placed.group][placed.position];
        if (placed.divider)
            places.push_back({std::string(), new Divider(row_), 0});
        const std::string& id = command.id.str();
        kit::Button* button = nullptr;
        if (auto it = old.find(id); it != old.end()) {
            button = it->second;
            old.erase(it);
        } else {
            button = new kit::Button(row_);
            button->setObjectName(QString::fromStdString(id));
            button->set_variant(kit::ButtonVariant::Ghost);
            connect(button, &QAbstractButton::clicked, this, [this, button] { clicked(button); });
        }
        // A command that gave up its label keeps it as its hover text.
        commands_.emplace(button, command).first->second.icon_only |= placed.icon_only;
        buttons_.emplace_back(id, button);
        places.push_back({id, button,
                          (placed.icon_only ? bare_widths : widths)[placed.group][placed.position]});
    }
    // Out of the row at once; deleted later, as one may be the button whose click led here.
    for (auto& [id, button] : old) {
        button->hide();
        button->setParent(nullptr);
        button->deleteLater();
    }

    overflow_.clear();
    for (const fit::Overflowed& gone : result.overflow) {
        const RibbonCommand& command = value_.groups[gone.group][gone.position];
        overflow_.push_back(std::make_shared<const OverflowEntry>(
            OverflowEntry{command.icon, command.label, command.menu, command.on_click,
                          command.disabled, gone.starts_group}));
    }
    bool more = !overflow_.empty() || static_cast<bool>(value_.extra_menu);
    if (overflow_button_->isVisibleTo(bar_) != more) {
        overflow_button_->setVisible(more);
        // Laid out now rather than on the next turn, so the frame painted next is fitted.
        bar_->layout()->invalidate();
        bar_->layout()->activate();
    }

    row_->set_places(std::move(places));
    style_buttons();
    for (const Slot& slot : row_->places())
        slot.widget->show();
}

void RibbonWidget::style_buttons() {
    const ui_kit::Rgba link_rgba = ui_kit::App::current().theme().color("link.foreground");
    for (const Slot& slot : row_->places()) {
        if (slot.id.empty())
            continue;
        auto* button = static_cast<kit::Button*>(slot.widget);
        auto it = commands_.find(button);
        if (it == commands_.end())
            continue;
        const RibbonCommand& command = it->second;
        button->set_icon(icons::path(command.icon), kIconSize);
        button->set_icon_color(command.icon_color ? *command.icon_color : link_rgba);
        button->set_label(command.icon_only ? std::string() : command.label);
        // The fitted width already holds the 0.625 rem (icon-only 0.5 rem) padding and the
        // button centres its content in it; no padding of its own keeps a label from being cut
        // by a pixel of rounding.
        button->set_padding(0);
        button->set_gap(kit::Metrics::px(0.5));
        button->set_caret_size(kCaretSize);
        button->set_tooltip(command.hover_text().value_or(std::string()));
        button->set_caret(command.has_caret());
        button->set_toggle(command.toggle);
        button->set_selected(command.selected);
        button->setEnabled(!command.disabled);
    }
    overflow_button_->set_icon_color(link_rgba);
}

void RibbonWidget::clicked(ui_kit::widgets::Button* button) {
    auto it = commands_.find(button);
    if (it == commands_.end())
        return;
    // Copies: a handler may apply a new value, which replaces the commands.
    MenuBuilder menu = it->second.menu;
    ClickHandler on_click = it->second.on_click;
    if (menu)
        kit::open_dropdown(button, menu);
    else if (on_click)
        on_click(window());
}

void RibbonWidget::open_overflow() {
    kit::open_dropdown(overflow_button_,
                       [entries = overflow_, extra = value_.extra_menu](kit::Menu& menu) {
                           overflow_menu(menu, entries, extra);
                       });
}

void RibbonWidget::paintEvent(QPaintEvent*) {
    if (value_.compact)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), theme_color("title_bar.background"));
}

} // namespace ostrel_ui::ribbon
