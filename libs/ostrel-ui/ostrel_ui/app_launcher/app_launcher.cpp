#include "ostrel_ui/app_launcher/app_launcher.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <ostrel_ui/detail/text.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::app_launcher {
namespace {

namespace kit = ui_kit::widgets;
using detail::qstring;
using detail::sized;

QFont name_font(const QFont& font) {
    return sized(font, 0.875);
}

QFont detail_font(const QFont& font) {
    return sized(font, 0.75);
}

// The text column's height: the name's line, and the detail's when there is one.
double column_height(const LauncherEntry& entry, const QFont& font) {
    double h = QFontMetricsF(name_font(font)).height();
    if (!entry.detail.empty())
        h += QFontMetricsF(detail_font(font)).height();
    return h;
}

} // namespace

QSizeF entry_size(const LauncherEntry& entry, const QFont& font) {
    double text = QFontMetricsF(name_font(font)).horizontalAdvance(qstring(entry.name));
    if (!entry.detail.empty())
        text = std::max(text,
                        QFontMetricsF(detail_font(font)).horizontalAdvance(qstring(entry.detail)));
    double icon = kit::Metrics::scaled(kEntryIconSize);
    return {icon + kit::Metrics::scaled(kEntryGap) + text,
            std::max(icon, column_height(entry, font))};
}

void paint_entry(QPainter& painter, const QRectF& content, const kit::MenuItemLook& look,
                 const LauncherEntry& entry) {
    bool rtl = look.right_to_left;
    double icon = kit::Metrics::scaled(kEntryIconSize);
    double gap = kit::Metrics::scaled(kEntryGap);
    QRectF icon_box(rtl ? content.right() - icon : content.left(), content.center().y() - icon / 2,
                    icon, icon);
    QColor ink = kit::theme_color(entry.available ? "foreground" : "muted.foreground");
    QPixmap pixmap =
        kit::Icons::pixmap(icons::asset_str(entry.icon), icon, ink, kit::Icons::ratio_of(painter));
    if (!pixmap.isNull())
        painter.drawPixmap(icon_box, pixmap, QRectF(pixmap.rect()));

    double width = std::max(0.0, content.width() - icon - gap);
    double left = rtl ? content.left() : content.left() + icon + gap;
    double top = content.center().y() - column_height(entry, look.font) / 2;
    Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    auto line = [&](const QFont& font, const std::string& text, const QColor& color) {
        QFontMetricsF metrics(font);
        QRectF box(left, top, width, metrics.height());
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(box, int(start | Qt::AlignVCenter | Qt::TextSingleLine),
                         metrics.elidedText(qstring(text), Qt::ElideRight, width));
        top += metrics.height();
    };
    // Only the icon tells an unavailable entry; its name reads like any other.
    line(name_font(look.font), entry.name, look.enabled_text);
    if (!entry.detail.empty())
        line(detail_font(look.font), entry.detail, kit::theme_color("muted.foreground"));
}

kit::MenuItem menu_entry(const LauncherEntry& entry, const ChoiceHandler& on_choose) {
    std::function<void()> choose;
    if (on_choose)
        choose = [on_choose, entry] { on_choose(entry); };
    kit::MenuItem item(entry.name, std::move(choose));
    // The row's height follows from its own text; the menu's font is the application's.
    QSizeF size = entry_size(entry, QApplication::font("QMenu"));
    item.with_disabled(!entry.available)
        .with_paint(
            size.width(),
            [entry](QPainter& painter, const QRectF& content, const kit::MenuItemLook& look) {
                paint_entry(painter, content, look, entry);
            },
            size.height() + kit::Metrics::scaled(8));
    return item;
}

namespace {

void fill_rows(kit::Menu& menu, const std::vector<LauncherEntry>& entries,
               const std::string& empty_text,
               const std::function<ChoiceHandler(std::size_t)>& handler_of) {
    menu.min_width(std::max(menu.minimum_width(), kit::Metrics::scaled(kMenuMinWidth)));
    if (entries.empty()) {
        menu.item(kit::MenuItem(empty_text).with_disabled());
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        menu.item(menu_entry(entries[i], handler_of(i)));
}

} // namespace

void fill_menu(kit::Menu& menu, const std::vector<LauncherEntry>& entries,
               const std::string& empty_text, const ChoiceHandler& on_choose) {
    fill_rows(menu, entries, empty_text, [&](std::size_t) { return on_choose; });
}

void fill_menu(kit::Menu& menu, const std::vector<LauncherEntry>& entries,
               const std::string& empty_text, const IndexHandler& on_choose) {
    fill_rows(menu, entries, empty_text, [&](std::size_t i) -> ChoiceHandler {
        if (!on_choose)
            return {};
        return [on_choose, i](const LauncherEntry&) { on_choose(i); };
    });
}

kit::MenuBuilder launcher_menu(std::vector<LauncherEntry> entries, ChoiceHandler on_choose,
                               std::string empty_text) {
    return [entries = std::move(entries), on_choose = std::move(on_choose),
            empty_text = std::move(empty_text)](kit::Menu& menu) {
        fill_menu(menu, entries, empty_text, on_choose);
    };
}

kit::MenuBuilder launcher_menu(std::vector<LauncherEntry> entries, IndexHandler on_choose,
                               std::string empty_text) {
    return [entries = std::move(entries), on_choose = std::move(on_choose),
            empty_text = std::move(empty_text)](kit::Menu& menu) {
        fill_menu(menu, entries, empty_text, on_choose);
    };
}

AppLauncherWidget* AppLauncher::render(QWidget* parent) const {
    return new AppLauncherWidget(*this, parent);
}

AppLauncherWidget::AppLauncherWidget(const AppLauncher& value, QWidget* parent)
    : QWidget(parent), button_(new kit::Button(this)) {
    int side = int(std::lround(kit::Metrics::scaled(kButtonSize)));
    setFixedSize(side, side);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    button_->setObjectName("app-launcher");
    button_->set_variant(kit::ButtonVariant::Ghost);
    // The launcher sits on the dark title bar, in both themes.
    button_->set_colors({"sidebar.foreground", "sidebar.accent.background"});
    button_->set_icon(icons::path(icons::AppIcon::Apps), kit::Metrics::scaled(kButtonIconSize));
    button_->setFixedSize(side, side);
    setFocusProxy(button_);
    connect(button_, &QAbstractButton::clicked, this, [this] { open(); });
    apply(value);
}

void AppLauncherWidget::apply(const AppLauncher& value) {
    button_->set_tooltip(value.label);
    menu_ = value.menu;
}

void AppLauncherWidget::open() {
    // A copy: the builder may apply a new value to this launcher.
    kit::MenuBuilder build = menu_;
    kit::open_dropdown(button_, build);
}

} // namespace ostrel_ui::app_launcher
