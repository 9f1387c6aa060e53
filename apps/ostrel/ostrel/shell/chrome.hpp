// The parts of the main window around the module, each built from plain values on every render
// of the shell: the ribbon with its tabs and the View and Help groups, the module rail, the
// backstage with its page (kept, and brought up to date), the status bar with the link-status
// indicator, the test-mode bar and the sign-in page. Texts come from the shell's resources;
// handlers are the owner's.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/shell/module_kind.hpp>
#include <ostrel/shell/options/settings_store.hpp>
#include <ostrel_ui/account_card/account_card.hpp>
#include <ostrel_ui/backstage/backstage.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/nav_rail/nav_rail.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <ostrel_ui/welcome_page/welcome_page.hpp>
#include <string>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ui_kit::widgets {
class Button;
}

namespace ostrel::shell::chrome {

using ui_kit::widgets::WindowHandle;
using ThemeChoice = options::ThemeChoice;

// ---- ribbon and rail -------------------------------------------------------------------------
struct RibbonInputs {
    std::uint8_t tab = 1; // File 0, Home 1, View 2, Help 3
    // The current module's Home groups (also shown for File, which never stays selected).
    std::vector<ostrel_ui::ribbon::RibbonGroup> module_groups;
    ThemeChoice theme = ThemeChoice::System;
    // The desktop integration's Help commands, after "rb-about".
    std::vector<ostrel_ui::ribbon::RibbonCommand> help_commands;
    std::function<void(std::size_t tab, const WindowHandle&)> on_tab;
    std::function<void(ThemeChoice, const WindowHandle&)> on_theme;
    std::function<void(const WindowHandle&)> on_about;
};
// "ribbon" with the tabs Datei, Start, Ansicht, Hilfe and the groups of the selected tab.
ostrel_ui::ribbon::Ribbon shell_ribbon(const RibbonInputs& in);
// The three theme items, the one of `current` checked; a choice calls `choose`.
ui_kit::widgets::MenuBuilder theme_menu(ThemeChoice current,
                                        std::function<void(ThemeChoice)> choose);

// "rail-mail", "rail-calendar", "rail-people", "rail-tasks"; the current one selected.
ostrel_ui::nav_rail::NavRail
shell_rail(ModuleKind current, std::function<void(ModuleKind, const WindowHandle&)> select);
// The name of a module: "E-Mail", "Kalender", "Personen", "Aufgaben".
std::string module_name(ModuleKind kind);

// "Dieses Modul ist nicht eingerichtet", padded, in the muted colour.
QWidget* module_missing(QWidget* parent = nullptr);

// ---- backstage -------------------------------------------------------------------------------
struct BackstageInputs {
    std::vector<ostrel_ui::account_card::AccountCard> cards;
    std::vector<std::string> account_labels; // rows only when there are no cards
    std::vector<QWidget*> entries;           // after the information column, taken over
    bool has_settings = false;               // else "bs-options" is disabled
    bool can_sign_out = false;               // "bs-sign-out" only then
    std::function<void(const WindowHandle&)> on_back;
    std::function<void(const WindowHandle&)> on_options;
    std::function<void(const WindowHandle&)> on_sign_out;
};
// The backstage's information page. Its widgets are made on the first render and brought up to
// date on each later one, so that the focus, a press and the place of assistive technology
// survive a render while the backstage is open.
class BackstagePage final {
public:
    BackstagePage() = default;
    // Deletes the widgets that were never handed to a backstage.
    ~BackstagePage();
    BackstagePage(const BackstagePage&) = delete;
    BackstagePage& operator=(const BackstagePage&) = delete;

    // Back, "bs-info" (selected), "bs-open" and "bs-print" (disabled), "bs-options" at the foot;
    // the page: the heading, the information column, then the entries.
    ostrel_ui::backstage::Backstage backstage(BackstageInputs in);

private:
    class Column;

    QPointer<QWidget> heading_;
    QPointer<QWidget> column_;
};
// What an account label's avatar takes its initials from: the name of "Name <address>", else
// the address in the brackets when nothing comes before them, else the whole label.
QString avatar_name(const std::string& label);
// The "bs-portal" section, whose button opens `address` (copied now) with `open`.
QWidget* portal_section(const std::string& address, std::function<void(const std::string&)> open,
                        QWidget* parent = nullptr);

// ---- status bar ------------------------------------------------------------------------------
struct Indicator {
    std::string label;   // the state, then " · " and the detail when there is one
    std::string tooltip; // with the last sync when it is known
    ostrel_ui::icons::AppIcon icon;
    std::string icon_color; // theme key
};
// The formatted last sync of `view`, when it lies in the date library's range and there are
// settings to format it with.
std::optional<std::string> last_sync_text(const link_status::LinkView& view,
                                          const options::SettingsStore* settings);
Indicator indicator(const link_status::LinkView& view, const std::optional<std::string>& last_sync);

// A row at the window's foot with the "link-status" ghost button at its end.
class StatusBar final : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);
    void apply(const Indicator& indicator, std::function<void()> on_click);
    ui_kit::widgets::Button* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui_kit::widgets::Button* button_;
    std::function<void()> on_click_;
    std::string icon_color_; // the indicator's theme key, resolved again on a theme change
    ui_kit::Subscription theme_;
};

// ---- test mode -------------------------------------------------------------------------------
// The warning-coloured bar: icon, bold text, the note (elided), and "test-mode-sink" when there
// is a sink.
class TestModeBar final : public QWidget {
    Q_OBJECT
public:
    explicit TestModeBar(QWidget* parent = nullptr);
    void apply(const std::optional<std::string>& note, bool has_sink,
               std::function<void()> on_sink);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Parts;
    Parts* parts_;
    std::function<void()> on_sink_;
    ui_kit::Subscription theme_;
};

// ---- sign-in page ----------------------------------------------------------------------------
// The welcome page with the logo, the sign-in panel (taken over) and the links "signin-options"
// (only with settings) and "signin-about".
ostrel_ui::welcome_page::WelcomePage
sign_in_page(QWidget* panel, bool has_settings, std::function<void(const WindowHandle&)> on_options,
             std::function<void(const WindowHandle&)> on_about);

} // namespace ostrel::shell::chrome
