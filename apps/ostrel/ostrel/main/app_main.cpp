#include "ostrel/main/app_main.hpp"

#include <cstdio>
#include <optional>
#include <ostrel/main/command_line.hpp>
#include <ostrel/main/language.hpp>
#include <ostrel/main/launch.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/main/log_internal.hpp>
#include <ostrel/main/mail_start.hpp>
#include <ostrel/main/placement.hpp>
#include <ostrel/main/qt_messages.hpp>
#include <ostrel/main/texts.hpp>
#include <ostrel/main/tray_item.hpp>
#include <ostrel/settings_follow/follow.hpp>
#include <ostrel/shell/about.hpp>
#include <ostrel/shell/callbacks.hpp>
#include <ostrel/shell/desktop_open.hpp>
#include <ostrel/shell/shell.hpp>
#include <ostrel/shell/shell_view.hpp>
#include <ostrel/ui_memory/bindings.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <ostrel_platform/handoff.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <string>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::main {
namespace {

ui_kit::widgets::WindowHandle& main_window() {
    static ui_kit::widgets::WindowHandle handle;
    return handle;
}

// What the main window's shell is built from; filled by the start before any window opens.
struct ShellSources {
    const MailSources* mail = nullptr;
    std::optional<ui_kit::Handle<shell::options::SettingsStore>> settings;
    // The shell of the open main window, kept for as long as the window lives.
    std::optional<ui_kit::Handle<shell::Shell>> shell;
};

ShellSources& shell_sources() {
    static ShellSources sources;
    return sources;
}

void open_main_window() {
    if (main_window().activate())
        return;
    log(LogLevel::Info, "Fenster wird geöffnet ({} ms)", millis_since_start());
    auto& app = ui_kit::App::current();
    auto memory = app.make<ui_memory::UiMemory>(ui_memory::UiMemory::load());
    const ui_memory::UiState remembered = memory.read().state;
    std::optional<ui_kit::Handle<shell::Shell>> built;
    auto window = ui_kit::widgets::open_window(
        {"velkMail", 1200, 800}, [&](ui_kit::widgets::Root& root) -> QWidget* {
            auto& frame = static_cast<ui_kit::widgets::Window&>(*root.window());
            apply_placement(frame,
                            place_window(remembered.window, current_displays(), primary_display()));
            const ui_kit::widgets::WindowHandle handle(&frame);
            const auto& sources = shell_sources();
            shell::ShellInputs inputs{
                .mail_source = sources.mail ? sources.mail->store : nullptr,
                .engine = sources.mail ? sources.mail->handle : nullptr,
                .settings = sources.settings,
                .ui_memory = memory,
                // No application list without the portal's sign-in.
                .launcher_loader = nullptr,
                .sign_in_view = {},
                .opener = shell::system_opener(),
                .about = shell::about::data_rows(),
                .initial_module = shell::remembered_module(remembered.module),
            };
            built = shell::Shell::create(std::move(inputs), handle, app);
            return new shell::ShellView(*built, handle);
        });
    main_window() = window;
    shell_sources().shell = built;
    compose_hook() = [action = shell::hub_new_mail_action(
                          built->downgrade(), std::make_shared<const shell::MailHubHooks>())] {
        if (main_window().is_open())
            action(main_window());
    };

    log(LogLevel::Info, "Fenster offen ({} ms)", millis_since_start());
    (void)window.on_next_frame(
        [] { log(LogLevel::Info, "Erstes Bild nach {} ms", millis_since_start()); });
    (void)window.on_closed([] {
        shell_sources().shell.reset();
        compose_hook() = {};
        ui_kit::widgets::Application::quit(0);
    });
}

// The owner of the launch channel's drain.
struct Launcher {
    LaunchTargets targets;
};

struct Running {
    std::optional<ui_kit::Handle<Launcher>> launcher;
    ui_kit::Task drain;
    MailSources mail;
};

// What later starts hand over is carried out on the main thread from now on.
void follow_launches(LaunchReceiver& launches, Running& running) {
    LaunchTargets targets{[] {
                              open_main_window();
                              return main_window();
                          },
                          {}};
    running.launcher = ui_kit::App::current().make<Launcher>(Launcher{std::move(targets)});
    running.drain = launches.drain_on(*running.launcher, [weak = running.launcher->downgrade()](
                                                             std::vector<LaunchMessage>&& batch) {
        if (auto launcher = weak.upgrade()) {
            launcher->update([&](Launcher& l, auto&) {
                for (const auto& message : batch) {
                    if (const auto* c =
                            std::get_if<platform::platform_message::Command>(&message))
                        handle_instance_command(c->command, l.targets);
                }
            });
        }
    });
}

} // namespace

int app_main(int argc, char** argv) {
    init_logging();
    log_start_line();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const LaunchRequest request = parse_args(args);
    if (std::holds_alternative<LaunchRequest::Register>(request.value) ||
        std::holds_alternative<LaunchRequest::Unregister>(request.value)) {
        std::fputs("--register: nur unter Windows; unter Linux siehe packaging/linux/install.sh\n",
                   stderr);
        return 2;
    }
    const auto compose = stage_compose_request(request);

    if (auto problem = ui_kit::widgets::display_problem()) {
        log(LogLevel::Error, "Fenster konnte nicht geöffnet werden: {}", *problem);
        return 2;
    }
    ui_kit::widgets::ApplicationOptions options;
    options.message_sink = &route_qt_message;
    ui_kit::widgets::Application application(argc, argv, options);
    auto settings = settings_follow::create_settings_store(application.app());
    settings_follow::apply_initial_theme(application.app(), settings.read().settings);

    auto [launch_sender, launches] = LaunchChannel::unbounded();
    auto instance = single_instance(request, compose, args, std::move(launch_sender));
    if (instance.forwarded) {
        return 0;
    }
    clean_temporary_dirs();
    Running running;
    const int status = application.run([&] {
        ostrel_ui::theme::install_themes(application.app());
        ostrel_ui::icons::install_icon_assets();
        register_texts();
        const auto formats =
            choose_language(settings_language_tag(settings.read().settings.general.language));
        settings.update(
            [&](shell::options::SettingsStore& s, auto&) { s.system_formats = formats; });
        apply_language(formats.locale);
        // Qt's own controls take their palette from the installed themes.
        application.apply_theme();
        follow_launches(launches, running);
        running.mail = open_mail_sources();
        follow_mail_sources(running.mail, settings);
        shell_sources() = {&running.mail, settings, std::nullopt};
        // A hidden start shows only the tray item; its Open brings the window.
        if (!ostrel_platform::handoff::is_background_start(args))
            return open_main_window();
        start_tray_item({&open_main_window,
                         [] {
                             if (compose_hook())
                                 compose_hook()();
                         },
                         [] { ui_kit::widgets::Application::quit(0); }});
    });
    shell_sources() = {};
    running.mail.close();
    running = {};
    instance.guard.reset();
    return status;
}

} // namespace ostrel::main
