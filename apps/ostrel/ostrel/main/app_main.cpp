/*
 * Takes the program from its arguments to its exit status. app_main first settles what can end the
 * start early: a registration option, a missing display or an instance that takes the request
 * over. Only then does it run the event loop, with launch preparing language, themes and mail
 * before it opens the window. The shell receives start_hub as a callback and the hub is started
 * through it. All steps share one Running on app_main's stack, which callbacks hold by reference,
 * so it has to outlive the window.
 */
#include "ostrel/main/app_main.hpp"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostrel/adapters/fetchers.hpp>
#include <ostrel/browser_source/mail_host.hpp>
#include <ostrel/main/command_line.hpp>
#include <ostrel/main/hub_wiring.hpp>
#include <ostrel/main/language.hpp>
#include <ostrel/main/launch.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/main/log_internal.hpp>
#include <ostrel/main/mail_start.hpp>
#include <ostrel/main/module_start.hpp>
#include <ostrel/main/placement.hpp>
#include <ostrel/main/qt_messages.hpp>
#include <ostrel/main/texts.hpp>
#include <ostrel/platform/hub.hpp>
#include <ostrel/platform/section.hpp>
#include <ostrel/settings_follow/follow.hpp>
#include <ostrel/shell/about.hpp>
#include <ostrel/shell/calendar_slot.hpp>
#include <ostrel/shell/callbacks.hpp>
#include <ostrel/shell/desktop_open.hpp>
#include <ostrel/shell/module_opener.hpp>
#include <ostrel/shell/shell.hpp>
#include <ostrel/shell/shell_view.hpp>
#include <ostrel/shell/tasks_slot.hpp>
#include <ostrel/sources/calendar/proxy.hpp>
#include <ostrel/sources/meetings/calendar_meetings.hpp>
#include <ostrel/sources/meetings/meeting_follower.hpp>
#include <ostrel/ui_memory/bindings.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <ostrel/wiring/picture_senders.hpp>
#include <ostrel_core/check.hpp>
#include <ostrel_i18n/language.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/init.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <string>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::main {
namespace {

// What the launch keeps for the whole run.
struct Running {
    // Only the launch state exists from the start. The other members stay empty until app_main,
    // launch, open_main_window or start_hub fills them, and later steps dereference some of them
    // unchecked, so the order of those steps matters.
    explicit Running(LaunchState state) : launch(std::move(state)) {}
    LaunchState launch;
    MailSources mail;
    std::optional<ui_kit::Handle<shell::options::SettingsStore>> settings;
    std::optional<ui_kit::Handle<ui_memory::UiMemory>> memory;
    // Stays empty when the mail sources carry no sign-in.
    std::optional<ui_kit::Handle<browser_source::MailHost>> mail_host;
    std::optional<ui_kit::Handle<shell::Shell>> shell;
    std::optional<ui_kit::Handle<platform::Hub>> hub;
    std::optional<ui_kit::widgets::ClosedReaction> last_window;
};

// A null image means the resource is missing or unreadable; the caller then leaves the window icon
// unset and the start goes on.
std::optional<QImage> load_window_icon() {
    QImage image(QStringLiteral(":/ostrel/shell/logo.png"));
    if (image.isNull())
        return std::nullopt;
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// The desktop hub for the main window, with the shell's actions and what this start brought.
void start_hub(Running& running, const shell::HubRequest& request) {
    // Needs running.memory, which launch fills before it opens the window. The shell comes as a
    // weak handle, so each use upgrades it first and copes with a shell that is already gone.
    auto& app = ui_kit::App::current();
    auto& launch = running.launch;
    // Starts as an empty opener, so the open-item action below gets a valid pointer even when the
    // shell cannot be reached.
    auto opener = std::make_shared<shell::ModuleOpener>();
    ReminderModules reminders;
    if (const auto shell = request.shell.upgrade()) {
        opener = module_opener(shell->read());
        if (const auto& tasks = shell->read().tasks)
            reminders.tasks = shell::tasks_slot::reminder_hooks(*tasks);
        if (const auto& calendar = shell->read().calendar)
            reminders.calendar = shell::calendar_slot::reminder_hooks(*calendar);
    }
    // The launch data is handed over once: the request queue is moved, and std::exchange leaves
    // the request and the file list empty behind it, so this start's request cannot be carried out
    // twice. The sender is copied and stays with the launch state.
    platform::HubStart start{
        .shell = request.shell,
        .ui_memory = *running.memory,
        .actions = {.new_mail = request.new_mail,
                    .open_item = open_item_action(opener),
                    .compose_request = request.compose,
                    .open_files = request.open_files},
        .launch = {.requests = std::move(launch.requests),
                   .sender = launch.sender,
                   .start_hidden = launch.start_hidden,
                   .request = std::exchange(launch.request, std::nullopt),
                   .files = std::exchange(launch.files, {})},
        .system_notifications = true,
        .window = request.window,
        .services = platform::HubServices::system(),
        .quit = [shell = request.shell](
                    const ui_kit::widgets::WindowHandle& window) { shell::quit(shell, window); },
    };
    // The callback put into the request's cell holds the hub weakly, so engine events reaching it
    // do not keep a hub alive that the run has already released.
    auto hub = platform::Hub::start(std::move(start), app);
    *request.notify = [weak = hub.downgrade()](const ostrel_jmap::sync::EngineEvent& event) {
        platform::Hub::notify(weak, event);
    };
    if (const auto shell = request.shell.upgrade()) {
        // Stands in when the shell has no mail module: it accepts a listener and returns an empty
        // subscription, so the wiring below needs no special case.
        ChangeFeed mail_changes = [](std::function<void()>) { return ui_kit::Subscription{}; };
        if (shell->read().mail)
            mail_changes = changes_of(*shell->read().mail);
        auto wiring =
            wire_hub_and_modules(hub, std::move(reminders), running.mail.store, mail_changes);
        // The shell stores the hub weakly and takes over the wiring's subscriptions, which would
        // otherwise end with this function's local list.
        shell->update([&](shell::Shell& s, shell::Shell::Ctx& ctx) {
            s.platform = platform::platform_record(hub.downgrade());
            s.hub = hub.downgrade();
            for (auto& subscription : wiring)
                s.keep(std::move(subscription));
            ctx.notify();
        });
    }
    // The owning handle for the run. Until this line the local one keeps the hub alive, and
    // afterwards resetting this member gives up the run's hold on it.
    running.hub = hub;
}

// Mail host and shell are created inside the callback of open_window because both need a handle to
// the new frame. Whatever must outlast the callback is put into running or built.
void open_main_window(Running& running) {
    log(LogLevel::Info, "Fenster wird geöffnet ({} ms)", millis_since_start());
    auto& app = ui_kit::App::current();
    const auto& memory = *running.memory;
    // A copy, so the placement and the initial module come from the same remembered state even if
    // the memory changes while the window is being built.
    const ui_memory::UiState remembered = memory.read().state;
    std::optional<ui_kit::Handle<shell::Shell>> built;
    auto window = ui_kit::widgets::open_window(
        {"velkMail", 1200, 800}, [&](ui_kit::widgets::Root& root) -> QWidget* {
            auto& frame = static_cast<ui_kit::widgets::Window&>(*root.window());
            // Placed before the shell is created, against the displays present now, since the
            // remembered position may belong to a screen that is no longer attached.
            apply_placement(frame,
                            place_window(remembered.window, current_displays(), primary_display()));
            const ui_kit::widgets::WindowHandle handle(&frame);
            const auto opener = shell::system_opener();
            // The shell is built after the host; the host reaches it through this cell.
            auto shell_cell = std::make_shared<std::optional<ui_kit::Weak<shell::Shell>>>();
            // Without a sign-in no host is created, and the inputs below get a null loader and
            // empty fetchers in place of the portal's, so the shell can still open.
            if (running.mail.sign_in) {
                running.mail_host = browser_source::MailHost::create(
                    {.shared = running.mail.sign_in,
                     .engine = running.mail.handle,
                     .opener = opener,
                     .focus_mail =
                         [shell_cell](const ui_kit::widgets::WindowHandle& window) {
                             // The cell is empty until the shell has been created, so a focus
                             // request before that does nothing. It holds a weak handle because
                             // the shell is given the host; a strong one would let the two keep
                             // each other alive.
                             if (*shell_cell)
                                 shell::select_module(**shell_cell, shell::ModuleKind::Mail,
                                                      window);
                         }},
                    handle, app);
            }
            // Some of these callbacks refer to running and running.mail instead of copying them,
            // which is why both must stay in place while the shell exists.
            shell::ShellInputs inputs{
                .mail_source = running.mail.store,
                .engine = running.mail.handle,
                .settings = running.settings,
                .ui_memory = memory,
                // No application list without the portal's sign-in.
                .launcher_loader =
                    running.mail.sign_in
                        ? std::make_shared<const launcher::Loader>(adapters::portal_apps_fetcher(
                              adapters::api_base_of(running.mail.sign_in, false),
                              adapters::account_client(running.mail.sign_in)))
                        : nullptr,
                .sign_in_view = {},
                .opener = opener,
                .about = shell::about::data_rows(),
                .initial_module = shell::remembered_module(remembered.module),
                .start_hub = [&running](const shell::HubRequest& r) { start_hub(running, r); },
                .module_sources = [&mail = running.mail] { return module_source_inputs(mail); },
                .mail_host = running.mail_host,
                .categories = running.mail.sign_in
                                  ? adapters::categories_fetcher(
                                        adapters::api_base_of(running.mail.sign_in, false),
                                        adapters::account_client(running.mail.sign_in))
                                  : settings_follow::CategoryFetch{},
                .search_index = index_serving(running.mail),
                .attachment_policy =
                    running.mail.sign_in
                        ? adapters::policy_fetch(adapters::attachment_policy_fetcher(
                              adapters::api_base_of(running.mail.sign_in, false),
                              adapters::account_client(running.mail.sign_in),
                              adapters::attachment_policy_path()))
                        : settings_follow::PolicyFetch{},
                .picture_senders = wiring::picture_senders_path(),
            };
            // Created only after the host, which is one of its inputs, and before the view, which
            // displays it.
            built = shell::Shell::create(std::move(inputs), handle, app);
            // The appointment windows reach the signed-in account's meeting service, and the
            // meetings follow their appointments' later changes.
            if (const auto& calendar = built->read().calendar; calendar && running.mail.sign_in)
                sources::meetings::follow_meetings(
                    *calendar, built->read().calendar_proxy,
                    sources::meetings::make_meetings_adapter(running.mail.sign_in, false), handle);
            *shell_cell = built->downgrade();
            return new shell::ShellView(*built, handle);
        });
    // Set once open_window has returned. The callback has run by then and built holds the shell;
    // from here on running owns it.
    running.shell = built;
    log(LogLevel::Info, "Fenster offen ({} ms)", millis_since_start());
    (void)window.on_next_frame(
        [] { log(LogLevel::Info, "Erstes Bild nach {} ms", millis_since_start()); });
    (void)window.on_closed([&running] {
        // The hub goes first because it works on the shell, then the shell, then the mail host the
        // shell was given.
        running.hub.reset();
        running.shell.reset();
        running.mail_host.reset();
        // Without the hub nobody takes what later starts hand over: they start on their own.
        running.launch.guard.reset();
    });
}

// Runs once the application is up. Icons, texts, language, direction and themes are all in place
// before the first widget is built, and memory and mail are opened before the window that reads
// them.
void launch(Running& running, ui_kit::widgets::Application& application) {
    ostrel_ui::icons::install_icon_assets();
    ostrel_ui::init(application.app());
    register_texts_and_keys(application.app());
    // app_main creates the settings store before it starts the event loop, so the optional is
    // filled here.
    auto& settings = *running.settings;
    const auto formats =
        choose_language(settings_language_tag(settings.read().settings.general.language));
    // The chosen formats also go into the settings store, where readers of the settings find them
    // together with the user's own choices.
    settings.update([&](shell::options::SettingsStore& s, auto&) { s.system_formats = formats; });
    apply_language(formats.locale);
    // Before the first window, so that every widget starts in the language's direction.
    if (ostrel_i18n::is_right_to_left(formats.locale))
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // The inner call is this program's own function, not the kit's of the same name; it receives
    // quitting as an action to carry out. Registered before the window opens, so no close is
    // missed.
    running.last_window.emplace(ui_kit::widgets::on_window_closed(
        [] { on_window_closed([] { ui_kit::widgets::Application::quit(0); }); }));
    ostrel_ui::theme::install_themes(application.app());
    // Qt's own controls take their palette from the installed themes.
    application.apply_theme();
    // Has to come before open_main_window, which dereferences it, as does start_hub.
    running.memory = application.app().make<ui_memory::UiMemory>(ui_memory::UiMemory::load());
    // Opened with the trusted ids as they stand now; the call after it ties the open sources to
    // the settings store.
    running.mail = open_mail_sources(settings.read().settings.mail.trusted_authserv_ids);
    follow_mail_sources(running.mail, settings);
    if (const auto icon = load_window_icon())
        QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(*icon)));
    open_main_window(running);
    // Any value turns this on, even an empty one, because only the variable's presence is tested.
    // The failing check is queued, so it strikes from the running event loop and not inside
    // launch.
    if (std::getenv("OSTREL_TEST_PANIC") != nullptr) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] { ostrel_core::check::that(false, "Absichtlicher Absturz (OSTREL_TEST_PANIC)"); },
            Qt::QueuedConnection);
    }
}

} // namespace

int app_main(int argc, char** argv) {
    // Logging comes first, so that every later step, including a failed start, can write to the
    // log.
    init_logging();
    log_start_line();
    // Skips the program name only if there is one: argc 3 gives two arguments, argc 1 or 0 an
    // empty list.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const LaunchRequest request = parse_args(args);
    // Answered before the display check, so these options give their message on a machine without
    // a display too.
    if (std::holds_alternative<LaunchRequest::Register>(request.value) ||
        std::holds_alternative<LaunchRequest::Unregister>(request.value)) {
        std::fputs("--register: nur unter Windows; unter Linux siehe packaging/linux/install.sh\n",
                   stderr);
        return 2;
    }
    auto compose = launch_request(request);

    // Asked before the application object exists, because Qt ends the process itself when it finds
    // no usable display platform; this way the reason is logged and the status is 2.
    if (auto problem = ui_kit::widgets::display_problem()) {
        log(LogLevel::Error, "Fenster konnte nicht geöffnet werden: {}", *problem);
        return 2;
    }
    ui_kit::widgets::ApplicationOptions options;
    options.message_sink = &route_qt_message;
    ui_kit::widgets::Application application(argc, argv, options);
    // The channel needs the application's executor, so the instance check comes after it.
    auto instance = single_instance(request, std::move(compose), args);
    // Leaves before the clean-up and before any settings or mail are opened, so a start that was
    // handed over does not touch what the running instance uses.
    if (instance.forwarded)
        return 0;
    clean_temp_dirs_at_start();
    // Declared after the application, so that it is also destroyed before it on return.
    Running running(std::move(instance.state));
    running.settings = settings_follow::create_settings_store(application.app());
    settings_follow::apply_initial_theme(application.app(), running.settings->read().settings);
    // Blocks until the event loop ends, so the references captured here stay valid throughout.
    const int status = application.run([&] { launch(running, application); });
    // Repeats the releases of the window's close callback for a loop that ended without it;
    // resetting an empty optional does nothing. Users go before what they use: hub, shell and mail
    // host first, then the mail sources.
    running.hub.reset();
    running.shell.reset();
    running.mail_host.reset();
    // Closed explicitly while the sources are still whole, and only then dropped by the empty
    // assignment.
    running.mail.close();
    running.mail = {};
    running.memory.reset();
    running.settings.reset();
    // Released last, after mail, memory and settings, unless the close callback has already let it
    // go.
    running.launch.guard.reset();
    return status;
}

} // namespace ostrel::main
