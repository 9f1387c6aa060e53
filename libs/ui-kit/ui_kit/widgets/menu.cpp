#include "ui_kit/widgets/menu.hpp"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <cmath>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/style.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {
namespace {

// Fusion's check column and the space it leaves before and after an item's text.
constexpr double kCheckColumn = 28;
constexpr double kEndPadding = 16;
constexpr double kIconSize = 16;
// Between the label and the key hint at the row's end.
constexpr double kHintGap = 24;

// Marks the actions of custom-drawn items, so the style leaves their content alone.
constexpr const char* kPaintedProperty = "ui_kit_painted";

// The popover colours of the theme; a disabled entry in the muted text colour and without the
// etched shadow Fusion draws under disabled text.
QPalette menu_palette(QPalette palette) {
    const Theme& theme = App::current().theme();
    auto c = [&](std::string_view name) { return qcolor(theme.color(name)); };
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, c("popover.background"));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, c("popover.foreground"));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, c("muted.foreground"));
    palette.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    return palette;
}

// Labels are data (a folder or a person named "R&D"), never mnemonics: Qt would take a lone "&"
// as one, drop it and underline the next letter.
QString menu_text(const std::string& label) {
    return QString::fromStdString(label).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

MenuItem::MenuItem(std::string label, std::function<void()> on_choose)
    : label(std::move(label)), on_choose(std::move(on_choose)) {}

MenuItem& MenuItem::with_icon(std::string path) {
    icon = std::move(path);
    return *this;
}

MenuItem& MenuItem::with_disabled(bool on) {
    disabled = on;
    return *this;
}

MenuItem& MenuItem::with_checked(bool on) {
    checked = on;
    return *this;
}

MenuItem& MenuItem::with_paint(double width, MenuPaint fn, double height) {
    paint_width = width;
    paint_height = height;
    paint = std::move(fn);
    return *this;
}

MenuItem& MenuItem::with_action(std::string name) {
    action = std::move(name);
    return *this;
}

Menu& Menu::item(MenuItem item) {
    entries_.emplace_back(std::move(item));
    return *this;
}

Menu& Menu::separator() {
    entries_.emplace_back(MenuSeparator{});
    return *this;
}

Menu& Menu::submenu(std::string label, MenuBuilder build, bool disabled) {
    entries_.emplace_back(Submenu{std::move(label), std::move(build), disabled});
    return *this;
}

Menu& Menu::min_width(double px) {
    min_width_ = px;
    return *this;
}

std::size_t Menu::item_count() const {
    return std::size_t(std::count_if(entries_.begin(), entries_.end(), [](const MenuEntry& e) {
        return !std::holds_alternative<MenuSeparator>(e);
    }));
}

// The kit's style, except that a custom-drawn row is as high as its content asks.
class MenuPopup::RowStyle final : public QProxyStyle {
public:
    explicit RowStyle(MenuPopup* popup) : QProxyStyle(new Style), popup_(popup) {
        setParent(popup);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem && widget == popup_) {
            if (popup_->sizing_height_ > 0)
                s.setHeight(std::max(s.height(), int(std::ceil(popup_->sizing_height_))));
            s.rwidth() += int(std::ceil(popup_->sizing_width_));
        }
        return s;
    }

private:
    MenuPopup* popup_;
};

MenuPopup::MenuPopup(const Menu& menu, QWidget* parent) : QMenu(parent) {
    if (parent)
        setLayoutDirection(parent->layoutDirection());
    setStyle(new RowStyle(this));
    setPalette(menu_palette(palette()));
    fill(menu);
}

void MenuPopup::fill(const Menu& menu) {
    for (QAction* action : actions_)
        if (auto* sub = action->menu())
            sub->deleteLater();
    clear();
    actions_.clear();
    painted_.clear();
    hints_.clear();
    window_ = menu.window();
    had_window_ = window_ != nullptr;

    double widest = menu.minimum_width();
    double ratio = Metrics::device_pixel_ratio(this);
    QColor ink = palette().color(QPalette::Text);
    for (const MenuEntry& entry : menu.entries()) {
        if (std::holds_alternative<MenuSeparator>(entry)) {
            actions_.push_back(addSeparator());
        } else if (const auto* sub = std::get_if<Submenu>(&entry)) {
            auto* popup = new MenuPopup(Menu(menu.window()), this);
            popup->setTitle(menu_text(sub->label));
            QAction* action = addMenu(popup);
            action->setEnabled(!sub->disabled);
            // Built anew at each opening, as the top menu is.
            connect(popup, &QMenu::aboutToShow, popup,
                    [popup, window = QPointer<QWidget>(menu.window()), build = sub->build] {
                        Menu content(window.data());
                        if (build)
                            build(content);
                        popup->fill(content);
                    });
            actions_.push_back(action);
        } else {
            const auto& item = std::get<MenuItem>(entry);
            // The key is drawn by the menu, not put into the text after a tab: the text is the
            // entry's accessible name, which stays the label alone.
            QAction* action = addAction(menu_text(item.label));
            if (!item.action.empty() && App::exists())
                if (auto key = App::current().keymap().keystroke_for(item.action))
                    hints_.push_back({action, key_hint(*key)});
            action->setEnabled(!item.disabled);
            if (item.checked) {
                action->setCheckable(true);
                action->setChecked(*item.checked);
            }
            if (!item.icon.empty() && !item.paint) {
                // Drawn for this screen and for twice its ratio; Qt picks the sharper one.
                QIcon icon;
                for (double r : {ratio, 2 * ratio}) {
                    QPixmap pixmap = Icons::pixmap(item.icon, Metrics::scaled(kIconSize), ink, r);
                    if (!pixmap.isNull())
                        icon.addPixmap(pixmap);
                }
                action->setIcon(icon);
            }
            if (item.paint) {
                action->setProperty(kPaintedProperty, true);
                painted_.push_back({action, item.paint, item.paint_height});
                widest = std::max(widest, item.paint_width + kCheckColumn + kEndPadding);
            }
            connect(action, &QAction::triggered, this,
                    [this, handler = item.on_choose] { chosen(handler); });
            actions_.push_back(action);
        }
    }
    setMinimumWidth(int(std::ceil(widest)));
}

void MenuPopup::chosen(std::function<void()> handler) {
    if (!handler)
        return;
    // Qt hides the popup before it emits `triggered`; the handler runs on the next turn, once
    // nothing of the menu's own event handling is left on the stack.
    if (had_window_ && !window_)
        return;
    QObject* context = window_ ? static_cast<QObject*>(window_.data()) : qApp;
    QMetaObject::invokeMethod(context, std::move(handler), Qt::QueuedConnection);
}

MenuPopup* MenuPopup::submenu_of(QAction* action) const {
    return action ? qobject_cast<MenuPopup*>(action->menu()) : nullptr;
}

void MenuPopup::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    sizing_height_ = 0;
    sizing_width_ = 0;
    for (const Painted& p : painted_)
        if (p.action == action)
            sizing_height_ = p.height;
    for (const KeyHint& hint : hints_)
        if (hint.action == action)
            sizing_width_ = kHintGap + QFontMetricsF(font()).horizontalAdvance(hint.text);
    if (action && action->property(kPaintedProperty).toBool()) {
        option->text.clear();
        option->icon = QIcon();
    }
}

// The style outlines a menu and its separators in a shade of the popover's own colour, which in
// the dark theme is lost against the page behind: both take the theme's border colour.
void MenuPopup::paint_frame(const QRect& dirty) {
    const Theme& theme = App::current().theme();
    const QColor border = qcolor(theme.color("border"));
    const QColor background = qcolor(theme.color("popover.background"));
    QPainter painter(this);
    for (QAction* action : actions())
        if (action->isSeparator()) {
            const QRect box = actionGeometry(action);
            if (!box.isValid() || !dirty.intersects(box))
                continue;
            painter.fillRect(box, background);
            painter.fillRect(QRect(box.left() + 4, box.center().y(), box.width() - 8, 1), border);
        }
    // Edges filled a whole pixel wide, so at any scale they cover the frame and nothing inside.
    const int w = width();
    const int h = height();
    for (const QRect& edge :
         {QRect(0, 0, w, 1), QRect(0, h - 1, w, 1), QRect(0, 0, 1, h), QRect(w - 1, 0, 1, h)})
        painter.fillRect(edge, border);
}

// Each key hint at its row's end, in the muted text colour (the highlighted text colour on the
// active row, where the muted one would be lost).
void MenuPopup::paint_hints(QPainter& painter, const QRect& dirty) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    painter.setFont(font());
    for (const KeyHint& hint : hints_) {
        const QRect box = actionGeometry(hint.action);
        if (!box.isValid() || !dirty.intersects(box))
            continue;
        const bool disabled = !hint.action->isEnabled();
        const bool active = activeAction() == hint.action && !disabled;
        QColor ink = active ? palette().color(QPalette::Active, QPalette::HighlightedText)
                            : theme_color("muted.foreground");
        if (disabled)
            ink = palette().color(QPalette::Disabled, QPalette::Text);
        painter.setPen(ink);
        const QRectF room = rtl ? QRectF(box).adjusted(kEndPadding, 0, -kCheckColumn, 0)
                                : QRectF(box).adjusted(kCheckColumn, 0, -kEndPadding, 0);
        const Qt::Alignment end = rtl ? Qt::AlignLeft : Qt::AlignRight;
        painter.drawText(room, int(end | Qt::AlignVCenter | Qt::TextSingleLine), hint.text);
    }
}

void MenuPopup::paintEvent(QPaintEvent* event) {
    QMenu::paintEvent(event);
    paint_frame(event->rect());
    if (!hints_.empty()) {
        QPainter painter(this);
        paint_hints(painter, event->rect());
    }
    if (painted_.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    bool rtl = layoutDirection() == Qt::RightToLeft;
    for (const Painted& item : painted_) {
        QAction* action = item.action;
        QRect box = actionGeometry(action);
        if (!box.isValid() || !event->rect().intersects(box))
            continue;
        QRectF content = rtl ? QRectF(box).adjusted(kEndPadding, 0, -kCheckColumn, 0)
                             : QRectF(box).adjusted(kCheckColumn, 0, -kEndPadding, 0);
        MenuItemLook look;
        look.font = font();
        look.active = activeAction() == action;
        look.disabled = !action->isEnabled();
        look.right_to_left = rtl;
        QPalette::ColorRole role =
            look.active && !look.disabled ? QPalette::HighlightedText : QPalette::Text;
        look.enabled_text = palette().color(QPalette::Active, role);
        look.text = palette().color(look.disabled ? QPalette::Disabled : QPalette::Active, role);
        painter.save();
        painter.setClipRect(content);
        item.paint(painter, content, look);
        painter.restore();
    }
}

MenuPopup* popup_menu(const Menu& menu, QPoint global, QWidget* parent) {
    auto* popup = new MenuPopup(menu, parent);
    QObject::connect(popup, &QMenu::aboutToHide, popup, &QObject::deleteLater);
    popup->popup(global);
    return popup;
}

MenuPopup* open_dropdown(QWidget* trigger, const MenuBuilder& build, double min_width) {
    Menu menu(trigger->window());
    menu.min_width(min_width);
    if (build)
        build(menu);
    auto* popup = new MenuPopup(menu, trigger);
    popup->setObjectName(QStringLiteral("dropdown-menu:") + trigger->objectName());
    QObject::connect(popup, &QMenu::aboutToHide, popup, &QObject::deleteLater);
    // Right to left, the popup's end edge lines up with the trigger's: Qt takes the point as the
    // top left corner in both directions.
    QPoint at = trigger->mapToGlobal(QPoint(0, trigger->height()));
    if (trigger->layoutDirection() == Qt::RightToLeft)
        at.rx() += trigger->width() - std::max(popup->sizeHint().width(), popup->minimumWidth());
    popup->popup(at);
    return popup;
}

} // namespace ui_kit::widgets
