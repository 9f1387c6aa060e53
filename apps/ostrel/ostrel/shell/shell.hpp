// The main window's shell: the entity behind the window's whole content. It builds the four
// modules, the link status and the chrome's entities, binds the remembered layout, and holds the
// view state the window shows: the current module, the ribbon tab, whether the backstage or the
// options are open, the sign-in state and the test mode. `ShellView` (shell_view.hpp) draws it.
//
// Every handler reaches the shell through a weak handle and does nothing once it is gone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel/launcher/launcher.hpp>
#include <ostrel/link_status/engine_follow.hpp>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/settings_follow/follow.hpp>
#include <ostrel/shell/account_list.hpp>
#include <ostrel/shell/desktop_open.hpp>
#include <ostrel/shell/module_kind.hpp>
#include <ostrel/shell/module_sources.hpp>
#include <ostrel/shell/module_views.hpp>
#include <ostrel/shell/options/mail_options.hpp>
#include <ostrel/shell/options/settings_store.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <ostrel_core/mailto.hpp>
#include <ostrel_core/store/source.hpp>
#include <ostrel_jmap/client/handle.hpp>
#include <ostrel_jmap/sync/status.hpp>
#include <ostrel_ui/account_card/account_card.hpp>
#include <string>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::platform {
class Hub;
}
namespace ostrel::browser_source {
class MailHost;
}
namespace ostrel_mail_ui::module {
class MailModule;
}
namespace ostrel_tasks_ui::module {
class TasksModule;
}
namespace ostrel::sources::tasks {
class TaskProxy;
}
namespace ostrel_people_ui::module {
class PeopleModule;
}
namespace ostrel::sources::people {
class PeopleProxy;
}
namespace ostrel_calendar_ui::module {
class CalendarModule;
}
namespace ostrel::sources::calendar {
class CalendarProxy;
}

namespace ostrel::shell {

namespace about {
struct AboutInfo;
}
namespace options {
struct OptionsState;
}
using ThemeChoice = options::ThemeChoice;

enum class RibbonTab : std::uint8_t { File = 0, Home = 1, View = 2, Help = 3 };

// 0: a sign-in view exists and nobody is signed in; 1: signed in; 2: no sign-in view.
enum class SignInState : std::uint8_t { SignedOut = 0, SignedIn = 1, NoSignInView = 2 };

// What the window's body shows, highest precedence first.
enum class Body : std::uint8_t { Options, SignIn, Backstage, Normal };

struct TestMode {
    std::optional<std::string> note; // shown in the bar
    std::optional<std::string> sink; // where intercepted mail can be looked at
    bool operator==(const TestMode&) const = default;
};

// The portal's account-and-security page, once the mail host has told it; read by the
// backstage entries when the backstage is built.
using PortalCell = std::shared_ptr<std::optional<std::string>>;

// What the desktop integration offers the shell once its hub runs: the Help tab's commands and
// the "running on" text of the about dialog. Filled by the desktop hub's start.
struct PlatformRecord {
    std::function<std::vector<ostrel_ui::ribbon::RibbonCommand>()> help_commands;
    std::function<std::string()> running_on;
};

// The mail source's account cards for the backstage's information page.
using StatusProvider = std::function<std::vector<ostrel_ui::account_card::AccountCard>()>;
// The extra sections of the backstage, after the information column, in order; the backstage
// takes the widgets over.
using BackstageEntries = std::function<std::vector<QWidget*>()>;
// Signs out through the mail host; absent without one.
using MailHostAction = std::function<void(const WindowHandle&)>;
// What quitting asks of a part before the main window goes.
using QuitCallback = std::function<void(const WindowHandle&)>;

class Shell;
// What the shell hands the desktop hub's start: itself, its window and the three actions it
// offers the tray and later starts; `notify` is where the hub puts its entry for the mail side's
// desktop events.
struct HubRequest {
    ui_kit::Weak<Shell> shell;
    WindowHandle window;
    std::function<void(const WindowHandle&)> new_mail;
    std::function<void(const ostrel_core::mailto::ComposeRequest&, const WindowHandle&)> compose;
    std::function<void(const std::vector<std::filesystem::path>&, const WindowHandle&)> open_files;
    std::shared_ptr<std::optional<std::function<void(const ostrel_jmap::sync::EngineEvent&)>>>
        notify;
};

struct ShellInputs {
    // The mail data source; none: the mail module shows no accounts.
    std::shared_ptr<const ostrel_core::store::MailStore> mail_source;
    // Present only when the program runs against the server.
    std::shared_ptr<ostrel_jmap::client::Handle> engine;
    std::optional<ui_kit::Handle<options::SettingsStore>> settings;
    ui_kit::Handle<ui_memory::UiMemory> ui_memory;
    // The portal's application list; none: no launcher.
    std::shared_ptr<const launcher::Loader> launcher_loader;
    // The sign-in panel's widget maker; none: no sign-in view (state 2).
    std::function<QWidget*(QWidget* parent)> sign_in_view;
    std::shared_ptr<DesktopOpener> opener;
    // None: "rb-about" only notifies the version.
    std::shared_ptr<const about::AboutInfo> about;
    ModuleKind initial_module = ModuleKind::Mail;
    // Starts the desktop hub once the shell stands; none: no hub (tray, notifications).
    std::function<void(const HubRequest&)> start_hub;
    // What the calendar, people and task sources open with for whoever is signed in; none
    // while nobody is. Asked when the shell is built and after each sign-in. Absent: no server
    // to reach, no source hosts.
    std::function<std::optional<ModuleSourceInputs>()> module_sources;
    // The mail side's sign-in. With it, the sign-in view is its panel (unless `sign_in_view` is
    // given), sign-out goes through it and the shell follows its events.
    std::optional<ui_kit::Handle<browser_source::MailHost>> mail_host;
    // The organisation's category list, asked off the main thread when the shell is built and
    // after each sign-in; none: the mail module offers no categories.
    settings_follow::CategoryFetch categories;
    // Given the mail module, hands it the full-text index once that is open; none: no index
    // search.
    std::function<void(const ui_kit::Handle<ostrel_mail_ui::module::MailModule>&)> search_index;
    // The organisation's attachment policy, asked off the main thread when the shell is built
    // and after each sign-in; none: the built-in policy decides.
    settings_follow::PolicyFetch attachment_policy;
    // Where the senders whose remote pictures load without asking are kept between runs; none:
    // for this run only.
    std::optional<std::filesystem::path> picture_senders = std::nullopt;
};

class Shell {
public:
    using Ctx = ui_kit::UpdateContext<Shell>;

    // Builds the modules, the link status and everything the chrome needs, binds the remembered
    // layout and returns the shell entity. Main thread, once per main window.
    static ui_kit::Handle<Shell> create(ShellInputs inputs, const WindowHandle& window,
                                        ui_kit::App& app);

    Shell() = default;
    Shell(Shell&&) = delete;
    ~Shell();

    // ---- view state ---------------------------------------------------------------------
    ModuleKind module = ModuleKind::Mail;
    RibbonTab tab = RibbonTab::Home;
    bool backstage_open = false;
    bool options_open = false;
    ThemeChoice theme_choice = ThemeChoice::System;
    SignInState sign_in = SignInState::NoSignInView;
    std::optional<TestMode> test_mode;
    std::vector<std::string> account_labels;
    // The signed-in user as the mail host told it, and the account it remembers.
    std::optional<std::string> user_name;
    std::optional<std::string> user_address;
    std::optional<std::string> account;
    // Written by the render alone.
    std::string last_window_title;
    // Set by `quit`: closing the main window then closes it whatever the background option.
    bool quitting = false;
    // Called once each when the program quits, before the main window goes.
    std::vector<QuitCallback> quit_callbacks;

    // ---- what the render reads ----------------------------------------------------------
    ModuleViews views;
    ModuleActionMap actions;
    std::optional<ui_kit::Handle<link_status::LinkStatus>> link_status;
    std::optional<ui_kit::Handle<launcher::Launcher>> launcher;
    std::optional<ui_kit::Handle<options::SettingsStore>> settings;
    std::function<QWidget*(QWidget* parent)> sign_in_view;
    std::shared_ptr<options::OptionsState> options;
    std::shared_ptr<const about::AboutInfo> about;
    std::optional<PlatformRecord> platform;
    // The desktop hub once it runs; the options show its section.
    std::optional<ui_kit::Weak<platform::Hub>> hub;
    // The options' offline rows, as the data sources provide them: not offered until then.
    options::OfflineLock offline_lock = options::OfflineNotOffered{};
    std::function<std::optional<std::uint64_t>()> offline_size;
    std::function<void(const WindowHandle&)> clear_offline;
    // Whether a module store holds changes the server lacks: what clearing the offline storage
    // would lose (the mail cache, and with it the outbox, stays).
    std::function<bool()> offline_unsent;
    // Whether the outbox or a module store holds changes the server lacks: what signing out
    // would lose.
    std::function<bool()> sign_out_unsent;
    std::shared_ptr<DesktopOpener> opener;
    StatusProvider status_provider;
    BackstageEntries backstage_entries;
    MailHostAction mail_host_action;
    PortalCell portal = std::make_shared<std::optional<std::string>>();

    // ---- the modules ---------------------------------------------------------------------
    std::optional<ui_kit::Handle<ostrel_mail_ui::module::MailModule>> mail;
    std::optional<ui_kit::Handle<ostrel_calendar_ui::module::CalendarModule>> calendar;
    // The calendar data the calendar module reads, to which each calendar source attaches its
    // store.
    std::shared_ptr<sources::calendar::CalendarProxy> calendar_proxy;
    std::optional<ui_kit::Handle<ostrel_people_ui::module::PeopleModule>> people;
    // The contacts the people module reads, to which each people source attaches its store.
    std::shared_ptr<sources::people::PeopleProxy> people_proxy;
    std::optional<ui_kit::Handle<ostrel_tasks_ui::module::TasksModule>> tasks;
    // The store the tasks module reads, to which each task source attaches its store.
    std::shared_ptr<sources::tasks::TaskProxy> task_proxy;

    // ---- operations ---------------------------------------------------------------------
    // Which body the window shows now.
    Body body() const;
    bool signed_out() const { return sign_in == SignInState::SignedOut; }
    // The current module's place text, or its name; none while signed out.
    std::optional<std::string> title_place() const;

    // Focuses the current module once the window's current update is over.
    void focus_active_module(const WindowHandle& window, Ctx& ctx) const;
    // Opens the about dialog in the window, with the platform text when there is one.
    void show_about(const WindowHandle& window) const;
    // Notifies only when the labels changed.
    void set_account_labels(std::vector<std::string> labels, Ctx& ctx);
    // Stores the choice, switches the kit's theme (every window) and, with a settings store,
    // stores it there.
    void set_theme(ThemeChoice choice, Ctx& ctx);
    // Keeps an observation for as long as the shell lives.
    void keep(ui_kit::Subscription subscription);

    // ---- the sign-in's reactions (main/sign_in_reactions.hpp) ---------------------------
    // Marks the shell signed in (when it was not: navigation back to the module, focus).
    void mark_signed_in(const WindowHandle& window, Ctx& ctx);
    // Clears the mark (when set) and the navigation: the sign-in page shows.
    void mark_signed_out(Ctx& ctx);
    // After a sign-in: `fresh` (a sign-in made in the panel) opens the sources for the signed-in
    // account, replacing those of another account; each host not ready loads again.
    void connect_sources(bool fresh, const WindowHandle& window, ui_kit::App& app);
    // After sign-out: the sources stop and each host shows SignIn.
    void sign_out_sources();
    const ModuleHosts& module_hosts() const { return module_hosts_; }
    // Fetches the organisation's categories for the mail module; a load still running is
    // dropped. Nothing without a category fetch or a settings store.
    void load_categories();
    // Fetches the organisation's attachment policy for the mail module (the built-in one until
    // it arrives); a load still running is dropped. Nothing without a policy fetch or a settings
    // store.
    void load_attachment_policy();

private:
    friend struct ShellParts;
    // Observations, followers and tasks that live as long as the shell.
    std::vector<ui_kit::Subscription> subscriptions_;
    std::optional<link_status::EngineFollower> engine_follower_;
    std::optional<ModuleSources> module_sources_;
    // The account the open sources belong to.
    std::optional<std::string> sources_account_;
    ModuleHosts module_hosts_;
    std::function<std::optional<ModuleSourceInputs>()> open_sources_;
    std::vector<ui_kit::Task> tasks_;
    settings_follow::CategoryFetch category_fetch_;
    settings_follow::PolicyFetch policy_fetch_;
    ui_kit::Task policy_load_;
    std::optional<settings_follow::MailFollow> mail_follow_;
    std::optional<ui_kit::Handle<settings_follow::MailTarget>> mail_target_;
    ui_kit::Task category_load_;
};

// The module a remembered name opens ("people": People); any other name, or none, opens Mail.
ModuleKind remembered_module(const std::optional<std::string>& name);

// ---- handlers (each holds only a weak handle and notifies the shell) -------------------------
// Switches module: clears the backstage, selects Home, focuses the module.
void select_module(const ui_kit::Weak<Shell>& shell, ModuleKind module, const WindowHandle& window);
// 0 (File) opens the backstage and keeps the tab; 1 to 3 select that tab; larger changes
// nothing; the module is focused in every case.
void select_ribbon_tab(const ui_kit::Weak<Shell>& shell, std::size_t index,
                       const WindowHandle& window);
void close_backstage(const ui_kit::Weak<Shell>& shell, const WindowHandle& window);
void open_options(const ui_kit::Weak<Shell>& shell, const WindowHandle& window);
// The options' back action: closes them and focuses the module.
void close_options(const ui_kit::Weak<Shell>& shell, const WindowHandle& window);
// Compose's "manage signatures": the options open on the signatures of `account` (the id's
// text); an account the page does not list leaves the page on the one it shows.
void open_signatures(const ui_kit::Weak<Shell>& shell, const std::string& account);
// The options' clear command: the shell's clear callback, the notice "options-offline-cleared"
// in the window, and the shell rendered again for the new size.
void offline_cleared_action(const ui_kit::Weak<Shell>& shell, const WindowHandle& window);
void sign_out_click(const ui_kit::Weak<Shell>& shell, const WindowHandle& window);
// With about data, the about dialog; without, a notification "velkMail 0.1.0" (and the
// platform text on a second line).
// The theme menus' choice: `Shell::set_theme`.
void choose_theme(const ui_kit::Weak<Shell>& shell, ThemeChoice choice);
void about_command_click(const ui_kit::Weak<Shell>& shell, const WindowHandle& window);
// The quit commands: marks the shell quitting and, on the next turn of the event loop, calls
// each quit callback once and closes the main window.
void quit(const ui_kit::Weak<Shell>& shell, const WindowHandle& window);
// The main window's close request: true when the shell quits or the background option is off;
// with it on, the window is minimised instead and stays open.
bool close_requested(const Shell& shell, const ui_memory::UiMemory& memory,
                     const WindowHandle& window);
// The text of that notification: the version, then the platform record's line.
std::string about_notification_text(const std::optional<std::string>& running_on);

} // namespace ostrel::shell
