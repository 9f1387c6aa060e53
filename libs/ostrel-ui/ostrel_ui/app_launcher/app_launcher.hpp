// The launcher of the main window: a 32 × 32 ghost button with the layout-grid icon whose tooltip
// is its label, opening a drop-down menu of the applications the user's portal offers. Each menu
// row is one launcher entry drawn by `paint_entry` (icon, name, optional second line); an entry
// that cannot be opened now is a disabled row with a dimmed icon. Choosing a row hands the owner a
// copy of its entry once the menu has closed; with no entries the menu holds one row with the
// owner's empty text. The menu is built anew each time it opens.
//
// A render-once value; its retained widget takes each new value with `apply`, keeping the button
// (and its focus).
#pragma once

#include <QWidget>
#include <cstddef>
#include <functional>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <ui_kit/widgets/menu.hpp>
#include <vector>

class QFont;
class QPainter;
class QRectF;

namespace ui_kit::widgets {
class Button;
}

namespace ostrel_ui::app_launcher {

class AppLauncherWidget;

struct LauncherEntry {
    std::string name;
    std::string detail; // second line, a state text for example; empty: none
    icons::AppIcon icon;
    bool available = true; // whether the application can be opened now

    bool operator==(const LauncherEntry&) const = default;
};

// Called with a copy of the chosen entry, after the menu has closed.
using ChoiceHandler = std::function<void(const LauncherEntry&)>;
// Called with the chosen entry's position, for an owner that keeps more per row than the entry.
using IndexHandler = std::function<void(std::size_t)>;

// For a rem of 16 px.
inline constexpr double kButtonSize = 32;
inline constexpr double kButtonIconSize = 20;
inline constexpr double kMenuMinWidth = 280;
inline constexpr double kEntryIconSize = 20;
inline constexpr double kEntryGap = 12;

// The room an entry's content needs: icon, gap and the wider of its two lines; as high as its
// text column, at least the icon.
QSizeF entry_size(const LauncherEntry& entry, const QFont& font);
// Draws the entry into `content`: the icon at the start edge in `foreground` (`muted.foreground`
// when unavailable), beside it the name in `enabled_text` whatever the state and, when there is
// one, the detail below it in `muted.foreground`; the column is centred on the icon.
void paint_entry(QPainter& painter, const QRectF& content,
                 const ui_kit::widgets::MenuItemLook& look, const LauncherEntry& entry);
// The menu row of one entry: drawn by `paint_entry`, disabled when unavailable, and calling
// `on_choose` with a copy of the entry.
ui_kit::widgets::MenuItem menu_entry(const LauncherEntry& entry, const ChoiceHandler& on_choose);
// Fills `menu`: at least 280 px wide, one row per entry in order, or one plain row with
// `empty_text` when there are none.
void fill_menu(ui_kit::widgets::Menu& menu, const std::vector<LauncherEntry>& entries,
               const std::string& empty_text, const ChoiceHandler& on_choose);
void fill_menu(ui_kit::widgets::Menu& menu, const std::vector<LauncherEntry>& entries,
               const std::string& empty_text, const IndexHandler& on_choose);
// A menu builder over copies of the entries, for `AppLauncher::menu`.
ui_kit::widgets::MenuBuilder
launcher_menu(std::vector<LauncherEntry> entries, ChoiceHandler on_choose,
              std::string empty_text = "The list of applications is not available right now.");
ui_kit::widgets::MenuBuilder
launcher_menu(std::vector<LauncherEntry> entries, IndexHandler on_choose,
              std::string empty_text = "The list of applications is not available right now.");

struct AppLauncher {
    std::string label = "Applications"; // the button's tooltip and accessible name
    ui_kit::widgets::MenuBuilder menu;  // fills the menu each time it opens

    AppLauncherWidget* render(QWidget* parent = nullptr) const;
};

class AppLauncherWidget final : public QWidget {
    Q_OBJECT
public:
    explicit AppLauncherWidget(const AppLauncher& value, QWidget* parent = nullptr);
    void apply(const AppLauncher& value);

    // "app-launcher"
    ui_kit::widgets::Button* button() const { return button_; }

private:
    void open();

    ui_kit::widgets::Button* button_;
    ui_kit::widgets::MenuBuilder menu_;
};

} // namespace ostrel_ui::app_launcher
