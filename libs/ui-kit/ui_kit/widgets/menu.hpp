// The kit's popup menus. A `Menu` is a plain list of entries (items, separators, submenus) that a
// builder fills each time the menu opens; `popup_menu` shows it at a point and `open_dropdown`
// under its trigger, both through `QMenu::popup()` without a nested event loop. A chosen item's
// handler runs once, on the event loop's next turn after the popup has closed, so a handler may
// open a dialog, move focus or rebuild the widget that opened the menu.
#pragma once

#include <QMenu>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QPainter;

namespace ui_kit::widgets {

class Menu;

// What a custom-drawn item needs to draw its content like the kit's own labels.
struct MenuItemLook {
    QFont font;          // the menu's font
    QColor text;         // the text colour of the item's current state
    QColor enabled_text; // the colour `text` would be if the item were enabled
    bool active = false; // under the pointer or the keyboard selection
    bool disabled = false;
    bool right_to_left = false; // the menu's layout: content starts at the right edge
};

// Draws an item's content into `content`, the room the kit leaves beside the check column.
using MenuPaint = std::function<void(QPainter&, const QRectF& content, const MenuItemLook&)>;
// Appends the entries of a menu (or submenu) each time it opens.
using MenuBuilder = std::function<void(Menu&)>;

struct MenuItem {
    std::string label;               // also the accessible name of a custom-drawn item
    std::string icon;                // an asset path; empty for none
    std::function<void()> on_choose; // without it a choice does nothing
    bool disabled = false;
    std::optional<bool> checked; // set: the item shows a check mark state
    MenuPaint paint;             // set: draws the content instead of icon and label
    double paint_width = 0;      // px the custom content needs
    double paint_height = 0;     // px the custom content needs; the row is never lower than plain
    std::string action;          // set: the key bound to this action shows at the row's end

    explicit MenuItem(std::string label, std::function<void()> on_choose = {});
    MenuItem& with_icon(std::string path);
    MenuItem& with_disabled(bool disabled = true);
    MenuItem& with_checked(bool checked);
    MenuItem& with_paint(double width, MenuPaint paint, double height = 0);
    // The action the entry runs, by its full name ("rich_text::Cut"), for its key hint.
    MenuItem& with_action(std::string name);
};

struct MenuSeparator {};

struct Submenu {
    std::string label;
    MenuBuilder build; // called each time the submenu opens
    bool disabled = false;
};

using MenuEntry = std::variant<MenuItem, MenuSeparator, Submenu>;

class Menu {
public:
    // `window` is the window the menu opens for; builders may read it.
    explicit Menu(QWidget* window = nullptr) : window_(window) {}

    Menu& item(MenuItem item);
    Menu& separator();
    Menu& submenu(std::string label, MenuBuilder build, bool disabled = false);
    // The popup is at least this wide (px).
    Menu& min_width(double px);

    QWidget* window() const { return window_; }
    const std::vector<MenuEntry>& entries() const { return entries_; }
    // Items and submenus; separators do not count.
    std::size_t item_count() const;
    double minimum_width() const { return min_width_; }

private:
    QWidget* window_;
    std::vector<MenuEntry> entries_;
    double min_width_ = 0;
};

// The QMenu that shows a `Menu`. It deletes itself once closed (a submenu with its parent).
class MenuPopup final : public QMenu {
    Q_OBJECT
public:
    explicit MenuPopup(const Menu& menu, QWidget* parent = nullptr);

    // The QAction of each entry in order (separators included).
    const std::vector<QAction*>& entry_actions() const { return actions_; }
    // The submenu popup of a submenu entry, built when it first opens.
    MenuPopup* submenu_of(QAction* action) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paint_frame(const QRect& dirty);
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;

private:
    class RowStyle;
    struct Painted {
        QAction* action;
        MenuPaint paint;
        double height;
    };
    // A key drawn at the row's end beside the label, so that the label alone names the entry.
    struct KeyHint {
        QAction* action;
        QString text;
    };
    void paint_hints(QPainter& painter, const QRect& dirty);
    void fill(const Menu& menu);
    void chosen(std::function<void()> handler);

    std::vector<QAction*> actions_;
    std::vector<Painted> painted_;
    std::vector<KeyHint> hints_;
    // The height and the extra width (room for a key hint) asked for by the item whose style
    // option was made last: Qt measures each row right after making its option.
    mutable double sizing_height_ = 0;
    mutable double sizing_width_ = 0;
    // A choice made just before its window closes is dropped with the window.
    QPointer<QWidget> window_;
    bool had_window_ = false;
};

// Opens `menu` with its top start corner at `global` (logical screen coordinates).
MenuPopup* popup_menu(const Menu& menu, QPoint global, QWidget* parent);
// Builds a menu for `trigger`'s window and opens it under the trigger, its start edge on the
// trigger's; the popup's object name is "dropdown-menu:" and the trigger's object name.
MenuPopup* open_dropdown(QWidget* trigger, const MenuBuilder& build, double min_width = 0);

} // namespace ui_kit::widgets
