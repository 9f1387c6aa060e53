// The desktop hub: the entity that connects the running program to the desktop. It turns new
// mail, failed sends, due reminders and the unread count into desktop notifications, notices in
// the main window or the tray's title; it takes what comes back from the desktop (notification
// clicks, tray entries, commands of later starts) from one channel and carries each out in the
// main window; and it keeps what the options show about these services. Main thread only: the
// desktop services report from their own threads through the channel.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel/main/launch_channel.hpp>
#include <ostrel/platform/platform_message.hpp>
#include <ostrel/shell/callbacks.hpp>
#include <ostrel/shell/module_kind.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <ostrel_core/mailto.hpp>
#include <ostrel_jmap/sync/status.hpp>
#include <ostrel_platform/autostart.hpp>
#include <ostrel_platform/desktop.hpp>
#include <ostrel_platform/limit.hpp>
#include <ostrel_platform/notify.hpp>
#include <ostrel_platform/tray.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel::shell {
class Shell;
}

namespace ostrel::platform {

using shell::ModuleKind;
using WindowHandle = ui_kit::widgets::WindowHandle;

inline constexpr std::string_view app_id = "hovrin";
inline constexpr std::string_view brand = "velkMail";

// ---- what the data sources hand to the hub ---------------------------------------------------

namespace desktop_event {
// The last message of a batch of `count` new ones.
struct NewMail {
    std::string sender;
    std::string subject;
    std::optional<std::string> message_id;
    std::size_t count = 1;
    bool operator==(const NewMail&) const = default;
};
struct Reminder {
    std::string id;
    std::string title;
    std::string when;
    std::optional<std::string> detail; // an event's location
    ModuleKind module = ModuleKind::Calendar;
    bool operator==(const Reminder&) const = default;
};
struct ReminderGone {
    std::string id;
    ModuleKind module = ModuleKind::Calendar;
    bool operator==(const ReminderGone&) const = default;
};
struct SendFailed {
    std::string sender;
    std::string subject;
    std::optional<std::string> message_id;
    bool operator==(const SendFailed&) const = default;
};
struct UnreadCount {
    std::uint32_t count = 0;
    bool operator==(const UnreadCount&) const = default;
};
} // namespace desktop_event

using DesktopEvent =
    std::variant<desktop_event::NewMail, desktop_event::Reminder, desktop_event::ReminderGone,
                 desktop_event::SendFailed, desktop_event::UnreadCount>;

// ---- notifications ---------------------------------------------------------------------------

enum class NotificationKind : std::uint8_t { NewMail = 0, Reminder = 1, SendFailed = 2, Info = 3 };
// "NewMail", "Reminder", "SendFailed", "Info": what the log prints.
std::string_view kind_name(NotificationKind kind);

struct NotificationRecord {
    std::string title;
    std::string body;
    std::string id; // "mail:…", "send-failed:…", "reminder:<module>:<item>" or "test"
    std::vector<std::pair<std::string, std::string>> actions; // (key, label)
    bool urgent = false;
    NotificationKind kind = NotificationKind::Info;
    bool operator==(const NotificationRecord&) const = default;
};

// None for ReminderGone and UnreadCount. Texts in the current language.
std::optional<NotificationRecord> build_notification(const DesktopEvent& event);
NotificationRecord test_notification();
// "reminder:<module>:<item>", the id of a reminder's notification.
std::string reminder_key(ModuleKind module, std::string_view item);
// What the notifier is handed: kind 0 new mail, 1 event reminder (and the test notification),
// 3 task reminder, 2 send failure; urgent becomes the critical urgency. The body is escaped for
// the notification server's markup, so that a subject holding "<b>" or "&amp;" shows as written.
ostrel_platform::notify::Notification to_notification(const NotificationRecord& record,
                                                      std::optional<ModuleKind> reminder_module);

// `platform-unavailable` with the limit's text as reason (`platform-disabled-by-system` for
// DisabledBySystem).
std::string unavailable_text(ostrel_platform::PlatformLimit limit);
// `platform-failed` with the error text.
std::string failed_text(std::string_view error);

// ---- what a click asks for -------------------------------------------------------------------

namespace hub_action {
struct Show {
    bool operator==(const Show&) const = default;
};
struct Open {
    ModuleKind module = ModuleKind::Mail;
    std::optional<std::string> id;
    bool operator==(const Open&) const = default;
};
struct Snooze {
    ModuleKind module = ModuleKind::Calendar;
    std::uint32_t minutes = 0;
    std::string id;
    bool operator==(const Snooze&) const = default;
};
struct Dismiss {
    ModuleKind module = ModuleKind::Calendar;
    std::string id;
    bool operator==(const Dismiss&) const = default;
};
struct Compose {
    bool operator==(const Compose&) const = default;
};
} // namespace hub_action

using HubAction = std::variant<hub_action::Show, hub_action::Open, hub_action::Snooze,
                               hub_action::Dismiss, hub_action::Compose>;

// A notification id and the action chosen on it; none when they ask for nothing known.
std::optional<HubAction> parse_action(std::string_view id,
                                      const std::optional<std::string>& action);

// ---- the desktop services, replaceable in tests ----------------------------------------------

// The tray item while it exists.
class HubTray {
public:
    virtual ~HubTray() = default;
    virtual std::expected<void, ostrel_platform::tray::TrayError> update(std::uint64_t unread,
                                                                         std::string title) = 0;
};
using TrayDone =
    std::function<void(std::expected<std::unique_ptr<HubTray>, ostrel_platform::tray::TrayError>)>;

struct HubServices {
    // Called once at start; the sink runs on the notifier's thread.
    std::function<std::unique_ptr<ostrel_platform::notify::DesktopNotifier>(
        ostrel_platform::notify::NotifierConfig, ostrel_platform::notify::EventSink)>
        make_notifier;
    // None when the start-at-log-in location is unknown.
    std::function<std::unique_ptr<ostrel_platform::autostart::Autostart>()> make_autostart;
    // `done` runs on the main thread; the model's sink on the tray's thread.
    std::function<void(ostrel_platform::tray::TrayModel, TrayDone)> spawn_tray;
    std::function<ostrel_platform::desktop::SessionInfo()> detect_session;

    // The session bus's notification service, the XDG autostart entry and the
    // StatusNotifierItem.
    static HubServices system();
};

// ---- the hub ---------------------------------------------------------------------------------

// The shell's four actions the hub calls; each may be empty.
struct HubActions {
    shell::WindowAction new_mail;
    // After the shell switched to the module.
    std::function<void(ModuleKind, const std::string&, const WindowHandle&)> open_item;
    shell::ComposeAction compose_request;
    shell::OpenFilesAction open_files;
};

// What the launch hands on: the channel's receiving end, whether this start asked to run
// hidden, and its own compose request and message files.
struct HubLaunch {
    std::optional<main::LaunchReceiver> requests;
    // The channel's sending end for the notifier and the tray; none: their clicks are lost.
    std::optional<main::LaunchSender> sender;
    bool start_hidden = false;
    std::optional<ostrel_core::mailto::ComposeRequest> request;
    std::vector<std::filesystem::path> files;
};

struct HubStart {
    ui_kit::Weak<shell::Shell> shell;
    ui_kit::Handle<ui_memory::UiMemory> ui_memory;
    HubActions actions;
    HubLaunch launch;
    bool system_notifications = true;
    WindowHandle window;
    HubServices services;
    // The shell's quit: called for the tray's Quit; none: the application quits.
    std::function<void(const WindowHandle&)> quit;
};

// Whether the system shows reminders, and whether the user wants them.
struct ReminderSettings {
    bool system_available = false;
    bool notify_reminders = true;
    bool operator==(const ReminderSettings&) const = default;
};

// 255: no start-at-log-in handle, or its state could not be read; else the state's kind.
inline constexpr std::uint8_t autostart_unknown = 255;

class Hub {
public:
    using Ctx = ui_kit::UpdateContext<Hub>;

    // Creates the hub for the main window: notifier, start-at-log-in handle, tray as the
    // settings ask, the channel's pump; a hidden start minimises the window. The launch's own
    // request and files go to their actions after the current update.
    static ui_kit::Handle<Hub> start(HubStart start, ui_kit::App& app);

    Hub() = default;
    Hub(Hub&&) = delete;
    ~Hub();

    // A mail-side event (new mail, a failed send) to `handle_event`; nothing once the hub is
    // gone or for any other event.
    static void notify(const ui_kit::Weak<Hub>& hub, const ostrel_jmap::sync::EngineEvent& event);
    // The conversion `notify` makes; none for events the desktop does not show.
    static std::optional<DesktopEvent> desktop_event_of(const ostrel_jmap::sync::EngineEvent& event,
                                                        bool window_active);

    // The one entry for every desktop event.
    void handle_event(const DesktopEvent& event, Ctx& ctx);
    // Hands the record to the notifier; a failure is kept in `status_line` and the record shown
    // in the window instead.
    void show(const NotificationRecord& record, Ctx& ctx);
    // One message of the channel: what it asks for is carried out in the main window, and a
    // notification click or tray entry that reads as a HubAction is emitted.
    void dispatch(const PlatformMessage& message, Ctx& ctx);

    // Creates or removes the tray item as `background` and the hidden start ask.
    void refresh_tray(Ctx& ctx);
    void send_test(Ctx& ctx);
    void set_autostart(bool on, Ctx& ctx);
    void set_start_minimized(bool on, Ctx& ctx);
    void set_background(bool on, Ctx& ctx);
    void set_notify_mail(bool on, Ctx& ctx);
    void set_notify_reminders(bool on, Ctx& ctx);
    ReminderSettings reminder_settings() const;

    // Brings the window out of the taskbar or tray and in front; clears `started_hidden`.
    void bring_to_front();
    bool window_active() const;
    // A notice in the main window's list.
    void push_notice(const NotificationRecord& record) const;

    // ---- state (read by the options section and tests) ------------------------------------
    std::optional<std::string> tray_problem;
    std::optional<std::string> status_line;
    ostrel_platform::desktop::SessionInfo environment;
    // None until the first probe answered.
    std::optional<ostrel_platform::notify::Availability> notifier_status;
    std::uint32_t unread_count = 0;
    std::uint8_t autostart_state = autostart_unknown;
    bool autostart_points_here = false;
    bool started_hidden = false;
    bool system_notifications = true;
    bool has_tray() const { return tray_ != nullptr; }
    bool has_autostart() const { return autostart_ != nullptr; }
    // The four switches as the UI memory holds them; their defaults before `start`.
    ui_memory::PlatformPrefs prefs() const {
        return ui_memory_ ? ui_memory_->read().state.platform : ui_memory::PlatformPrefs{};
    }

private:
    friend struct HubParts;
    ui_kit::Weak<Hub> self_;
    ui_kit::Weak<shell::Shell> shell_;
    std::optional<ui_kit::Handle<ui_memory::UiMemory>> ui_memory_;
    HubActions actions_;
    std::function<void(const WindowHandle&)> quit_;
    WindowHandle window_;
    HubServices services_;
    std::optional<main::LaunchSender> sender_;
    std::unique_ptr<ostrel_platform::notify::DesktopNotifier> notifier_;
    std::unique_ptr<ostrel_platform::autostart::Autostart> autostart_;
    std::unique_ptr<HubTray> tray_;
    bool tray_pending_ = false;
    // The channel's receiving end; the pump only borrows it.
    std::optional<main::LaunchReceiver> requests_;
    std::optional<ui_kit::Task> pump_;
};

// The tray's title: the brand at 0, `platform-tray-unread` above.
std::string tray_title(std::uint32_t unread);

} // namespace ostrel::platform
