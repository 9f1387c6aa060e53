/*
 * Joins the desktop's services to the main window: notifications, the tray item, the autostart
 * entry and the messages of further starts. Outward, an engine event becomes a desktop event, then
 * a record, then a system notification or a notice in the window. Inward, clicks and tray commands
 * go through the launch sender as platform messages, which the pump hands one by one to
 * `dispatch`. Answers of the notifier and the tray come back through `later`, which holds the hub
 * weakly. The unread count, the tray flags and the problem texts live in the hub, so a late answer
 * meets the current state.
 */
#include "ostrel/platform/hub.hpp"

#include <memory>
#include <ostrel/main/command_line.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/shell/shell.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>

namespace ostrel::platform {

namespace notify = ostrel_platform::notify;
namespace tray = ostrel_platform::tray;
namespace autostart = ostrel_platform::autostart;

// The hub's private members for the callbacks of its services.
struct HubParts {
    // The desktop services answer on the main thread, possibly while the call that asked them
    // is still inside an update of the hub: their outcome goes to a fresh update.
    template <class F> static void later(const ui_kit::Weak<Hub>& weak, F fn) {
        // The posted callable holds only the weak handle; an answer that comes after the hub is
        // gone is dropped without running `fn`.
        ui_kit::App::current().executor().post([weak, fn = std::move(fn)]() mutable {
            if (const auto hub = weak.upgrade())
                hub->update([&](Hub& h, Hub::Ctx& ctx) { fn(h, ctx); });
        });
    }

    // A hidden start wants the item even with background running switched off, as the window is
    // minimized then. `bring_to_front` clears that flag, and from the next check on the preference
    // decides alone.
    static bool tray_wanted(const Hub& hub) { return hub.started_hidden || hub.prefs().background; }

    // Before the probe has answered, `notifier_status` is empty and counts as available. A missing
    // notifier is not tested here: `show_record` reports it as an error, and `show` then falls
    // back to the window.
    static bool available(const Hub& hub) {
        return hub.system_notifications && (!hub.notifier_status || *hub.notifier_status);
    }

    static void read_autostart(Hub& hub) {
        // Both fields are reset before the read, so a missing service or a failed read leaves
        // "unknown" and not the previous answer.
        hub.autostart_state = autostart_unknown;
        hub.autostart_points_here = false;
        if (!hub.autostart_)
            return;
        if (const auto state = hub.autostart_->state()) {
            hub.autostart_state = static_cast<std::uint8_t>(state->kind);
            hub.autostart_points_here = state->this_program;
        }
    }

    // Hands the notification to the notifier; `done` in an update of the hub afterwards.
    static void show_record(
        Hub& hub, const NotificationRecord& record,
        std::function<void(Hub&, Hub::Ctx&, std::expected<std::uint32_t, notify::NotifyError>)>
            done) {
        // Even this failure, known at once, goes through `later`. Callers can rely on `done`
        // running after `show_record` has returned, whether there is a notifier or not.
        if (!hub.notifier_) {
            later(hub.self_, [done = std::move(done)](Hub& h, Hub::Ctx& ctx) {
                done(h, ctx,
                     std::unexpected(notify::notify_error::Unavailable{
                         ostrel_platform::PlatformLimit::NoSessionBus}));
            });
            return;
        }
        // Only reminders carry a module, found by parsing the id as a click without an action
        // would be; for the other kinds, or an id that does not parse to Open, it stays empty.
        std::optional<ModuleKind> module;
        if (record.kind == NotificationKind::Reminder) {
            if (const auto action = parse_action(record.id, std::nullopt)) {
                if (const auto* open = std::get_if<hub_action::Open>(&*action))
                    module = open->module;
            }
        }
        hub.notifier_->show(to_notification(record, module),
                            [weak = hub.self_, done = std::move(done)](
                                std::expected<std::uint32_t, notify::NotifyError> result) mutable {
                                // `done` is moved out of the callback here, so the callback is
                                // good for a single answer.
                                later(weak, [done = std::move(done), result = std::move(result)](
                                                Hub& h, Hub::Ctx& ctx) mutable {
                                    done(h, ctx, std::move(result));
                                });
                            });
    }

    // Where an action brings up the window, that happens before its hook runs, so the hook works
    // on a window already in front. Every action is emitted at the end, also when no hook is set
    // or the shell is gone.
    static void carry_out(Hub& hub, const HubAction& action, Hub::Ctx& ctx) {
        if (std::holds_alternative<hub_action::Show>(action)) {
            hub.bring_to_front();
        } else if (const auto* open = std::get_if<hub_action::Open>(&action)) {
            hub.bring_to_front();
            if (const auto shell = hub.shell_.upgrade()) {
                // An open options view is closed first. The module is selected after this update
                // has ended, since `select_module` is given the weak shell and not the one being
                // updated.
                shell->update([](shell::Shell& s, shell::Shell::Ctx& shell_ctx) {
                    if (s.options_open) {
                        s.options_open = false;
                        shell_ctx.notify();
                    }
                });
                shell::select_module(hub.shell_, open->module, hub.window_);
            }
            // An Open without an id stops at the module; with one, the item is opened after its
            // module was selected.
            if (open->id && hub.actions_.open_item)
                hub.actions_.open_item(open->module, *open->id, hub.window_);
        } else if (std::holds_alternative<hub_action::Compose>(action)) {
            hub.bring_to_front();
            if (hub.actions_.new_mail)
                hub.actions_.new_mail(hub.window_);
        }
        // Snooze and Dismiss belong to the modules, which hear of them through the event.
        ctx.emit(action);
    }

    static void click(Hub& hub, std::string_view id, const std::optional<std::string>& action,
                      Hub::Ctx& ctx) {
        if (const auto parsed = parse_action(id, action))
            carry_out(hub, *parsed, ctx);
    }

    static void open_files(Hub& hub, const std::vector<std::string>& entries) {
        // The entries are filtered first: if none is left, the window is not brought forward
        // either.
        const auto paths = main::message_files(entries);
        if (paths.empty())
            return;
        hub.bring_to_front();
        if (hub.actions_.open_files)
            hub.actions_.open_files(paths, hub.window_);
    }

    static void command(Hub& hub, const instance::InstanceCommand& command, Hub::Ctx& ctx) {
        using Command = instance::InstanceCommand;
        const auto& value = command.value;
        // Idle and Show return before the log line below, so only starts that hand over some work
        // are logged.
        if (std::holds_alternative<Command::Idle>(value))
            return;
        if (std::holds_alternative<Command::Show>(value)) {
            carry_out(hub, hub_action::Show{}, ctx);
            return;
        }
        // The payload stays out of the log: it names files and addresses.
        main::log(main::LogLevel::Info, "Übergabe eines weiteren Starts: {}", command.word());
        if (std::holds_alternative<Command::Compose>(value)) {
            carry_out(hub, hub_action::Compose{}, ctx);
        } else if (const auto* with = std::get_if<Command::ComposeWith>(&value)) {
            // Text that cannot be parsed becomes an empty request, so the user still gets to the
            // compose hook instead of seeing nothing happen.
            const auto request = ostrel_core::mailto::parse_compose_request(with->text)
                                     .value_or(ostrel_core::mailto::ComposeRequest{});
            hub.bring_to_front();
            if (hub.actions_.compose_request)
                hub.actions_.compose_request(request, hub.window_);
        } else if (const auto* open = std::get_if<Command::Open>(&value)) {
            open_files(hub, open->paths);
        } else if (const auto* activate = std::get_if<Command::Activate>(&value)) {
            click(hub, activate->key, activate->action, ctx);
        }
    }

    // `index` is the numeric value of the TrayCommand that `tray_sink` sent: 0 shows the window, 1
    // composes, any other value ends the program. The order of that enum and these numbers must
    // stay in step.
    static void tray_item(Hub& hub, std::uint8_t index, Hub::Ctx& ctx) {
        if (index == 0) {
            carry_out(hub, hub_action::Show{}, ctx);
        } else if (index == 1) {
            carry_out(hub, hub_action::Compose{}, ctx);
        } else if (hub.quit_) {
            hub.quit_(hub.window_);
        } else {
            ui_kit::widgets::Application::quit(0);
        }
    }

    static void tray_arrived(Hub& hub,
                             std::expected<std::unique_ptr<HubTray>, tray::TrayError> result,
                             Hub::Ctx& ctx) {
        // Cleared before any return, because `refresh_tray` starts no new registration while it is
        // set. Leaving it set after an error would block the item for the rest of the run.
        hub.tray_pending_ = false;
        // Background running went off while the item was being registered.
        if (!tray_wanted(hub))
            return;
        if (!result) {
            const auto* unavailable =
                std::get_if<tray::tray_error::Unavailable>(&result.error().value);
            hub.tray_problem =
                unavailable ? unavailable_text(unavailable->limit) : result.error().fmt();
            ctx.notify();
            return;
        }
        hub.tray_ = std::move(*result);
        // The model's title dates from the request. If the count went from 0 to 4 during
        // registration, `handle_event` had no item to update, and this call makes up for it.
        if (hub.unread_count > 0)
            (void)hub.tray_->update(hub.unread_count, tray_title(hub.unread_count));
        hub.tray_problem.reset();
        ctx.notify();
    }

    static void start_pump(Hub& hub, const ui_kit::Handle<Hub>& handle) {
        if (!hub.requests_)
            return;
        hub.pump_ = hub.requests_->drain_on(
            handle, [weak = handle.downgrade()](std::vector<PlatformMessage>&& batch) {
                for (const PlatformMessage& message : batch) {
                    // The hub and its window are looked up anew for each message, since the one
                    // before may have closed the window or ended the program. The rest of the
                    // batch is dropped then.
                    const auto entity = weak.upgrade();
                    if (!entity || !entity->read().window_.is_open())
                        return;
                    entity->update([&](Hub& h, Hub::Ctx& ctx) { h.dispatch(message, ctx); });
                }
            });
    }

    // The sink holds its own sender and touches no member of the hub; the click is handled later,
    // when the pump drains the queue. Events other than Activated are ignored, and the result of
    // the send is discarded.
    static notify::EventSink notifier_sink(std::optional<main::LaunchSender> sender) {
        return std::make_shared<const std::function<void(const notify::NotifyEvent&)>>(
            [sender = std::move(sender)](const notify::NotifyEvent& event) mutable {
                const auto* activated = std::get_if<notify::notify_event::Activated>(&event);
                if (activated && sender)
                    (void)sender->try_send(
                        platform_message::NotificationAction{activated->key, activated->action});
            });
    }

    static tray::TraySink tray_sink(std::optional<main::LaunchSender> sender) {
        return std::make_shared<const std::function<void(tray::TrayCommand)>>(
            [sender = std::move(sender)](tray::TrayCommand command) mutable {
                if (sender)
                    (void)sender->try_send(
                        platform_message::TrayItem{static_cast<std::uint8_t>(command)});
            });
    }
};

namespace {

// The system's tray item behind the hub's interface.
class SystemTray final : public HubTray {
public:
    explicit SystemTray(tray::TrayHandle handle) : handle_(std::move(handle)) {}
    std::expected<void, tray::TrayError> update(std::uint64_t unread, std::string title) override {
        return handle_.update(unread, std::move(title));
    }

private:
    tray::TrayHandle handle_;
};

std::string show_failure_text(const notify::NotifyError& error) {
    if (const auto* unavailable = std::get_if<notify::notify_error::Unavailable>(&error))
        return unavailable_text(unavailable->limit);
    // Anything that is not Unavailable is taken to be Failed. `std::get` throws for any other
    // alternative, so a new kind of error needs a branch of its own above.
    return failed_text(std::get<notify::notify_error::Failed>(error).text);
}

} // namespace

HubServices HubServices::system() {
    HubServices services;
    services.make_notifier = [](notify::NotifierConfig config, notify::EventSink sink) {
        return notify::Notifier::create(std::move(config), std::move(sink));
    };
    services.make_autostart = []() -> std::unique_ptr<autostart::Autostart> {
        // A creation error is reduced to a null pointer, which the hub treats like a missing
        // service: the state reads as unknown and `set_autostart` changes nothing.
        auto created = autostart::create();
        if (!created)
            return nullptr;
        return std::move(*created);
    };
    services.spawn_tray = [](tray::TrayModel model, TrayDone done) {
        tray::spawn_tray(
            std::move(model),
            [done = std::move(done)](std::expected<tray::TrayHandle, tray::TrayError> result) {
                if (!result) {
                    done(std::unexpected(std::move(result.error())));
                    return;
                }
                done(std::make_unique<SystemTray>(std::move(*result)));
            });
    };
    services.detect_session = [] { return ostrel_platform::desktop::detect_session(); };
    return services;
}

ui_kit::Handle<Hub> Hub::start(HubStart start, ui_kit::App& app) {
    auto handle = app.make<Hub>();
    handle.update([&](Hub& hub, Ctx& ctx) {
        // Set before the services are made, because the probe, the tray registration and
        // `show_record` all copy this weak handle into their callbacks.
        hub.self_ = handle.downgrade();
        hub.shell_ = std::move(start.shell);
        hub.ui_memory_ = std::move(start.ui_memory);
        hub.actions_ = std::move(start.actions);
        hub.quit_ = std::move(start.quit);
        hub.window_ = start.window;
        hub.services_ = std::move(start.services);
        // The sender has to be in place before the notifier and the tray are set up below: their
        // sinks copy it, and a sink built with an empty sender would forward nothing.
        hub.sender_ = std::move(start.launch.sender);
        hub.requests_ = std::move(start.launch.requests);
        hub.system_notifications = start.system_notifications;

        if (hub.services_.detect_session)
            hub.environment = hub.services_.detect_session();
        if (hub.services_.make_notifier) {
            hub.notifier_ = hub.services_.make_notifier(
                notify::NotifierConfig{std::string(app_id), std::string(brand), std::nullopt},
                HubParts::notifier_sink(hub.sender_));
        }
        if (hub.notifier_) {
            hub.notifier_->probe([weak = hub.self_](notify::Availability availability) {
                HubParts::later(weak, [availability](Hub& h, Ctx& probe_ctx) {
                    h.notifier_status = availability;
                    probe_ctx.notify();
                });
            });
        }
        // Has to be set before `refresh_tray`, which reads it through `tray_wanted` and would
        // otherwise make no item for a hidden start without background running.
        hub.started_hidden = start.launch.start_hidden;
        if (hub.started_hidden) {
            (void)hub.window_.update([](ui_kit::widgets::Window& w) {
                w.setWindowState(w.windowState() | Qt::WindowMinimized);
            });
        }
        HubParts::start_pump(hub, handle);
        if (hub.services_.make_autostart)
            hub.autostart_ = hub.services_.make_autostart();
        HubParts::read_autostart(hub);
        hub.refresh_tray(ctx);

        if (start.launch.request) {
            // The hook is deferred because the hub is still inside its setup update here. The
            // request is moved into the callable, as `start` is gone once this function returns.
            ctx.defer([request = std::move(*start.launch.request)](Hub& h, Ctx&) {
                if (h.actions_.compose_request)
                    h.actions_.compose_request(request, h.window_);
            });
        }
        if (!start.launch.files.empty()) {
            ctx.defer([files = std::move(start.launch.files)](Hub& h, Ctx&) {
                if (h.actions_.open_files)
                    h.actions_.open_files(files, h.window_);
            });
        }
    });
    return handle;
}

Hub::~Hub() = default;

// Works without an update for as long as it can: whether the window is active goes into the
// translation, and an event that yields no desktop event ends here.
void Hub::notify(const ui_kit::Weak<Hub>& hub, const ostrel_jmap::sync::EngineEvent& event) {
    const auto handle = hub.upgrade();
    if (!handle)
        return;
    const auto desktop = desktop_event_of(event, handle->read().window_active());
    if (!desktop)
        return;
    handle->update([&](Hub& h, Ctx& ctx) { h.handle_event(*desktop, ctx); });
}

void Hub::handle_event(const DesktopEvent& event, Ctx& ctx) {
    if (const auto* unread = std::get_if<desktop_event::UnreadCount>(&event)) {
        // An unchanged count returns early, so neither the tray item nor the observers hear of it.
        if (unread->count == unread_count)
            return;
        // Stored even without an item; `refresh_tray` and `tray_arrived` read it for the title and
        // the badge.
        unread_count = unread->count;
        if (tray_) {
            if (auto result = tray_->update(unread_count, tray_title(unread_count)); !result)
                tray_problem = result.error().fmt();
        }
        ctx.notify();
        return;
    }
    if (const auto* gone = std::get_if<desktop_event::ReminderGone>(&event)) {
        // This key must equal the id of the reminder's record, because `push_notice` uses that id
        // as the key of the window's notice and the loop below compares the two.
        const std::string key = reminder_key(gone->module, gone->id);
        if (notifier_) {
            notifier_->close(key, {});
        }
        // The window's notice of that reminder goes with it as well.
        (void)window_.update([&](ui_kit::widgets::Window& w) {
            auto& list = w.root().notifications();
            for (const auto id : list.ids())
                if (const auto* shown = list.find(id); shown && shown->key == key)
                    list.remove(id);
        });
        return;
    }
    const auto record = build_notification(event);
    if (!record)
        return;
    const bool active = window_active();
    const bool system_ok = HubParts::available(*this);
    const auto wanted = prefs();
    // At most one of the two becomes true. New mail while the window is active sets neither; new
    // mail behind another window gives a system notification, or a notice in the window if the
    // system has none to offer.
    bool system = false;
    bool window = false;
    switch (record->kind) {
    case NotificationKind::NewMail:
        if (wanted.notify_mail && !active) {
            system = system_ok;
            window = !system_ok;
        }
        break;
    case NotificationKind::Reminder:
        // Unlike new mail, a reminder is shown even when the window is active.
        if (wanted.notify_reminders) {
            system = system_ok;
            window = !system_ok;
        }
        break;
    case NotificationKind::SendFailed:
    case NotificationKind::Info:
        // These two kinds ask no preference and always appear in one place: in the window when it
        // is active or the system cannot show them, otherwise in the system.
        system = system_ok && !active;
        window = !system;
        break;
    }
    main::log(main::LogLevel::Info, "Benachrichtigung {}: System {}, Fenster {}",
              kind_name(record->kind), system, window);
    if (system)
        show(*record, ctx);
    if (window)
        push_notice(*record);
}

void Hub::show(const NotificationRecord& record, Ctx&) {
    HubParts::show_record(
        *this, record,
        [record](Hub& h, Ctx& ctx, std::expected<std::uint32_t, notify::NotifyError> result) {
            if (result)
                return;
            h.status_line = show_failure_text(result.error());
            ctx.notify();
            h.push_notice(record);
        });
}

void Hub::dispatch(const PlatformMessage& message, Ctx& ctx) {
    if (const auto* clicked = std::get_if<platform_message::NotificationAction>(&message)) {
        // Only a click on a named action closes the notification here; a click without an action
        // goes straight on to `click`.
        if (clicked->action && notifier_)
            notifier_->close(clicked->id, {});
        HubParts::click(*this, clicked->id, clicked->action, ctx);
    } else if (const auto* item = std::get_if<platform_message::TrayItem>(&message)) {
        HubParts::tray_item(*this, item->index, ctx);
    } else if (const auto* command = std::get_if<platform_message::Command>(&message)) {
        HubParts::command(*this, command->command, ctx);
    }
}

void Hub::refresh_tray(Ctx&) {
    if (!HubParts::tray_wanted(*this)) {
        // Dropping the pointer gives up the item. A registration still under way is not touched:
        // `tray_arrived` checks again whether the item is wanted.
        tray_.reset();
        tray_problem.reset();
        return;
    }
    if (tray_ || tray_pending_ || !services_.spawn_tray)
        return;
    // Set before the request goes out, so another refresh during registration does not ask for a
    // second item.
    tray_pending_ = true;
    tray::TrayModel model{tray_title(unread_count), ostrel_i18n::tr("platform-tray-open"),
                          ostrel_i18n::tr("platform-tray-compose"),
                          ostrel_i18n::tr("platform-tray-quit"), HubParts::tray_sink(sender_)};
    services_.spawn_tray(
        std::move(model),
        [weak = self_](std::expected<std::unique_ptr<HubTray>, tray::TrayError> result) {
            // Shared: a posted callable must be copyable.
            auto shared = std::make_shared<decltype(result)>(std::move(result));
            HubParts::later(weak, [shared](Hub& h, Ctx& ctx) {
                HubParts::tray_arrived(h, std::move(*shared), ctx);
            });
        });
}

// Goes straight to `show_record`, past the preferences, the availability check and the window's
// activity, so the test reports what the notifier itself answers. Without a notifier the user gets
// the error notice.
void Hub::send_test(Ctx& ctx) {
    HubParts::show_record(
        *this, test_notification(),
        [](Hub& h, Ctx& done_ctx, std::expected<std::uint32_t, notify::NotifyError> result) {
            ui_kit::widgets::Notification notice;
            if (result) {
                h.status_line.reset();
                notice = ui_kit::widgets::Notification::info(ostrel_i18n::tr("platform-test-sent"));
            } else {
                h.status_line = show_failure_text(result.error());
                notice = ui_kit::widgets::Notification::error(*h.status_line);
            }
            (void)h.window_.update([&](ui_kit::widgets::Window& w) {
                w.root().notifications().push(std::move(notice));
            });
            done_ctx.notify();
        });
    ctx.notify();
}

void Hub::set_autostart(bool on, Ctx& ctx) {
    if (autostart_) {
        // The current start-minimized preference becomes part of the entry, which is why
        // `set_start_minimized` comes back here when that preference changes.
        const auto result =
            on ? autostart_->enable(prefs().start_minimized) : autostart_->disable();
        if (result)
            status_line.reset();
        else
            status_line = result.error().message();
    }
    // The state is read back from the service, not derived from `on`, so after a failed change the
    // hub shows what is really registered.
    HubParts::read_autostart(*this);
    ctx.notify();
}

void Hub::set_start_minimized(bool on, Ctx& ctx) {
    // The preference is stored first, because the rewrite below takes it from `prefs()`.
    if (ui_memory_) {
        ui_memory_->update([on](ui_memory::UiMemory& m, ui_memory::UiMemory::Ctx& c) {
            m.set_start_minimized(on, c);
        });
    }
    ctx.notify();
    using Kind = autostart::AutostartState::Kind;
    // Only a state in this list leads to a rewrite. With any other state the new preference is
    // stored but no entry is written, so this option never turns autostart on by itself.
    const auto rewritten = {Kind::Enabled, Kind::EnabledHidden, Kind::EnabledOther,
                            Kind::ForAllUsers};
    for (const Kind kind : rewritten) {
        if (autostart_state == static_cast<std::uint8_t>(kind)) {
            set_autostart(true, ctx);
            return;
        }
    }
}

void Hub::set_background(bool on, Ctx& ctx) {
    if (ui_memory_) {
        ui_memory_->update(
            [on](ui_memory::UiMemory& m, ui_memory::UiMemory::Ctx& c) { m.set_background(on, c); });
    }
    ctx.notify();
    // Comes after the preference is stored, since `tray_wanted` reads it. Switching off during a
    // hidden start keeps the item until the window has been brought forward and the tray is
    // refreshed again.
    refresh_tray(ctx);
}

void Hub::set_notify_mail(bool on, Ctx& ctx) {
    if (ui_memory_) {
        ui_memory_->update([on](ui_memory::UiMemory& m, ui_memory::UiMemory::Ctx& c) {
            m.set_notify_mail(on, c);
        });
    }
    ctx.notify();
}

void Hub::set_notify_reminders(bool on, Ctx& ctx) {
    if (ui_memory_) {
        ui_memory_->update([on](ui_memory::UiMemory& m, ui_memory::UiMemory::Ctx& c) {
            m.set_notify_reminders(on, c);
        });
    }
    ctx.notify();
}

ReminderSettings Hub::reminder_settings() const {
    // Uses the same availability test as `handle_event`, so until the probe answers this too
    // reports system notifications as available if they are switched on.
    return ReminderSettings{HubParts::available(*this), prefs().notify_reminders};
}

void Hub::bring_to_front() {
    // Cleared whatever `activate` returns. The tray item is not touched here; the next
    // `refresh_tray` takes the new value into account.
    started_hidden = false;
    (void)window_.activate();
}

bool Hub::window_active() const {
    const auto* window = window_.window();
    // A window that no longer exists counts as not active, so new mail is then treated as arriving
    // unseen.
    return window != nullptr && window->isActiveWindow();
}

void Hub::push_notice(const NotificationRecord& record) const {
    // Only a failed send is shown as an error; reminders, new mail and plain information share the
    // info style.
    auto notice = record.kind == NotificationKind::SendFailed
                      ? ui_kit::widgets::Notification::error(record.body)
                      : ui_kit::widgets::Notification::info(record.body);
    notice.with_title(record.title);
    // A reminder's notice is found again by its key when the reminder goes.
    if (record.kind == NotificationKind::Reminder)
        notice.with_key(record.id);
    (void)window_.update(
        [&](ui_kit::widgets::Window& w) { w.root().notifications().push(std::move(notice)); });
}

} // namespace ostrel::platform
