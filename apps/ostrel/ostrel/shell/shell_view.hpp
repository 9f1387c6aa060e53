// The main window's content, drawn from the shell: the title band, the test-mode bar when the
// portal runs in test mode, the body and, while signed in with a link view, the status bar. The
// body is the options, the sign-in page, the backstage or the normal view (ribbon, rail and the
// current module), in that precedence. Every part is a retained widget brought to the shell's
// state on each sync; the module widgets are made once, when first shown, and kept. The sync
// also keeps the window's title in step with the module.
#pragma once

#include <QPointer>
#include <map>
#include <ostrel/shell/chrome.hpp>
#include <ostrel/shell/shell.hpp>
#include <set>
#include <ui_kit/widgets/view.hpp>
#include <ui_kit/widgets/window.hpp>

class QStackedLayout;

namespace ui_kit::widgets {
class Avatar;
}
namespace ostrel_ui::app_launcher {
class AppLauncherWidget;
}
namespace ostrel_ui::app_title_bar {
class AppTitleBarWidget;
}
namespace ostrel_ui::backstage {
class BackstageWidget;
}
namespace ostrel_ui::nav_rail {
class NavRailWidget;
}
namespace ostrel_ui::ribbon {
class RibbonWidget;
}
namespace ostrel_ui::welcome_page {
class WelcomePageWidget;
}

namespace ostrel::shell {

namespace options {
class OptionsView;
}

class ShellView final : public ui_kit::widgets::View<Shell> {
    Q_OBJECT
public:
    ShellView(ui_kit::Handle<Shell> shell, WindowHandle window, QWidget* parent = nullptr);

    ostrel_ui::app_title_bar::AppTitleBarWidget* title_bar() const { return title_bar_; }
    chrome::StatusBar* status_bar() const { return status_bar_; }
    // The body shown now.
    QWidget* body() const;
    QWidget* normal_view() const { return normal_; }
    // Nullptr until the normal view was first shown.
    ostrel_ui::ribbon::RibbonWidget* ribbon() const { return ribbon_; }
    ostrel_ui::nav_rail::NavRailWidget* rail() const { return rail_; }
    QWidget* module_area() const { return module_area_; }
    // The current module's widget, or the module-missing text.
    QWidget* module_widget() const;
    ostrel_ui::backstage::BackstageWidget* backstage() const { return backstage_; }
    options::OptionsView* options_view() const { return options_; }
    ostrel_ui::welcome_page::WelcomePageWidget* sign_in_page() const { return sign_in_; }

protected:
    void sync() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Notices stack above the status bar, so that the link status stays visible and clickable.
    void keep_notices_above_status();
    void sync_title(const Shell& shell);
    void sync_title_bar(const Shell& shell);
    void sync_test_mode(const Shell& shell);
    void sync_status(const Shell& shell);
    void sync_notice_scope(const Shell& shell);
    void show_options(const Shell& shell);
    void show_sign_in(const Shell& shell);
    void show_backstage(const Shell& shell);
    void show_normal(const Shell& shell);
    void show_module(const Shell& shell);
    void show_body(QWidget* body);

    WindowHandle window_;
    ostrel_ui::app_title_bar::AppTitleBarWidget* title_bar_;
    chrome::TestModeBar* test_bar_;
    QWidget* bodies_;
    QStackedLayout* body_stack_;
    chrome::StatusBar* status_bar_;

    QWidget* normal_;
    ostrel_ui::ribbon::RibbonWidget* ribbon_ = nullptr;
    ostrel_ui::nav_rail::NavRailWidget* rail_ = nullptr;
    QWidget* module_area_;
    QStackedLayout* module_stack_;
    std::map<ModuleKind, QPointer<QWidget>> modules_;
    QPointer<QWidget> missing_;

    ostrel_ui::backstage::BackstageWidget* backstage_ = nullptr;
    chrome::BackstagePage backstage_page_;
    options::OptionsView* options_ = nullptr;
    ostrel_ui::welcome_page::WelcomePageWidget* sign_in_ = nullptr;
    QPointer<QWidget> sign_in_panel_;

    // Handed to the title bar, which deletes what it is no longer given: made again when gone.
    QPointer<ostrel_ui::app_launcher::AppLauncherWidget> launcher_;
    QPointer<ui_kit::widgets::Avatar> avatar_;
    // The modules whose key handlers the title bar holds.
    std::set<ModuleKind> title_keys_;
};

} // namespace ostrel::shell
