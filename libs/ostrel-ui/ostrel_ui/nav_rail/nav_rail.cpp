#include "ostrel_ui/nav_rail/nav_rail.hpp"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <map>
#include <ostrel_ui/detail/contrast.hpp>
#include <ostrel_ui/detail/layout.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/metrics.hpp>

namespace ostrel_ui::nav_rail {
namespace {

namespace kit = ui_kit::widgets;
using detail::drop;
using detail::px;

} // namespace

// One entry: the mark space at the start edge, then the button centred in the rest of the row.
// The button is placed by hand so that right to left mirrors it to the pixel; a layout would
// round the odd half pixel towards the left in both directions.
class NavRailWidget::Row final : public QWidget {
public:
    explicit Row(const std::string& id, QWidget* rail) : QWidget(rail) {
        setFixedHeight(px(kRowHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button_ = new kit::Button(this);
        button_->setObjectName(QString::fromStdString(id));
        connect(button_, &QAbstractButton::clicked, this, [this] {
            // A copy: the handler may apply a new value to the rail.
            ClickHandler handler = on_click_;
            nav_rail::click(handler, this);
        });
    }

    void set(const NavRailItem& item) {
        style_entry_button(*button_, item.selected);
        button_->set_icon(icons::path(item.icon), kit::Metrics::scaled(24));
        button_->set_icon_color(item.selected ? std::nullopt : item.color);
        button_->set_tooltip(item.label);
        button_->setEnabled(!item.disabled);
        on_click_ = item.on_click;
        if (selected_ != item.selected) {
            selected_ = item.selected;
            update();
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange)
            place();
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        if (!selected_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        double w = kit::Metrics::scaled(kMarkWidth), h = kit::Metrics::scaled(kMarkHeight);
        double x = layoutDirection() == Qt::RightToLeft ? width() - w : 0;
        painter.setPen(Qt::NoPen);
        // The link colour, brought to 3:1 against the dark column it marks.
        const ui_kit::Theme& theme = ui_kit::App::current().theme();
        painter.setBrush(kit::qcolor(detail::readable_on(theme.color("link.foreground"),
                                                         theme.color("sidebar.background"), 3.0)));
        painter.drawRoundedRect(QRectF(x, (height() - h) / 2, w, h), w / 2, w / 2);
    }

private:
    void place() {
        int side = px(kRowHeight), mark = px(kMarkWidth);
        int x = mark + (width() - mark - side) / 2;
        if (layoutDirection() == Qt::RightToLeft)
            x = width() - x - side;
        button_->setGeometry(x, (height() - side) / 2, side, side);
    }

    kit::Button* button_;
    ClickHandler on_click_;
    bool selected_ = false;
};

void style_entry_button(kit::Button& button, bool selected) {
    button.set_variant(kit::ButtonVariant::Ghost);
    button.set_size(kit::ButtonSize::Large);
    button.set_selected(selected);
    // The variants' text colour is made for the page background, not for the dark column.
    button.set_colors(
        {selected ? "link.foreground" : "sidebar.foreground", "sidebar.accent.background"});
}

void click(const ClickHandler& handler, QWidget* from) {
    if (!handler)
        return;
    handler(kit::WindowHandle::of(from), ui_kit::App::current());
}

NavRailWidget* NavRail::render(QWidget* parent) const {
    return new NavRailWidget(*this, parent);
}

NavRailWidget::NavRailWidget(const NavRail& value, QWidget* parent) : QWidget(parent) {
    setObjectName("nav-rail");
    setFixedWidth(px(kRailWidth));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, px(8), 0, 0);
    column->setSpacing(px(4));
    column->addStretch(1);
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
    apply(value);
}

void NavRailWidget::apply(const NavRail& value) {
    // Rows by their button's element id, so that a kept button keeps its focus; an id named
    // twice takes a row of its own.
    std::multimap<std::string, Row*> existing;
    for (Row* row : rows_)
        existing.emplace(row->findChild<kit::Button*>()->objectName().toStdString(), row);
    auto* column = static_cast<QVBoxLayout*>(layout());
    for (Row* row : rows_)
        column->removeWidget(row);
    rows_.clear();
    for (const NavRailItem& item : value.items) {
        const std::string& id = item.id.str();
        Row* row = nullptr;
        if (auto it = existing.find(id); it != existing.end()) {
            row = it->second;
            existing.erase(it);
        } else {
            row = new Row(id, this);
        }
        row->setObjectName(
            QString::fromStdString(ui_kit::ElementId("nav-rail-row", rows_.size()).str()));
        row->set(item);
        column->insertWidget(int(rows_.size()), row);
        row->show();
        rows_.push_back(row);
    }
    // Deleted later, as one of them may hold the button whose click led here.
    for (auto& [id, row] : existing)
        drop(row);
    // Tab goes down the rail in its order, also past rows added or moved by a later render.
    for (std::size_t i = 1; i < rows_.size(); ++i)
        QWidget::setTabOrder(rows_[i - 1]->findChild<kit::Button*>(),
                             rows_[i]->findChild<kit::Button*>());
}

void NavRailWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kit::theme_color("title_bar.background"));
}

} // namespace ostrel_ui::nav_rail
