// The wiring between the desktop hub, the calendar and tasks modules and the mail source: due
// reminders become the hub's reminder events, the snooze and dismiss buttons reach the module
// that owns the reminder, the calendar shows its own reminders while the desktop cannot, and the
// tray follows the unread count of the inboxes. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostrel/platform/hub.hpp>
#include <ostrel/sources/reminders.hpp>
#include <ostrel_core/store/source.hpp>
#include <string>
#include <ui_kit/entity.hpp>
#include <vector>

namespace ostrel::main {

template <class E> using Listener = std::function<void(const E&)>;
// Starts listening: `fn` for every event until the subscription is dropped.
template <class E> using EventFeed = std::function<ui_kit::Subscription(Listener<E>)>;
// Starts observing: `fn` after every change until the subscription is dropped.
using ChangeFeed = std::function<ui_kit::Subscription(std::function<void()>)>;

// The changes of an entity; nothing is observed once it is gone.
template <class T> ChangeFeed changes_of(const ui_kit::Handle<T>& handle) {
    return [weak = handle.downgrade()](std::function<void()> fn) -> ui_kit::Subscription {
        if (auto h = weak.upgrade()) {
            return ui_kit::observe(*h, std::move(fn));
        }
        return {};
    };
}

// The calendar and tasks modules' side. Each call runs in an update of its module and does
// nothing once the module is gone; an empty member is a module that does not offer it yet.
struct ReminderModules {
    struct Calendar {
        // On: the module shows due reminders in its own view.
        std::function<void(bool)> set_reminders_in_window;
        std::function<void(const std::string& id, std::uint32_t minutes)> snooze_reminder;
        std::function<void(const std::string& id)> dismiss_reminder;
        // The due alerts, one list per batch.
        EventFeed<std::vector<sources::calendar::DueReminder>> reminders;
    };
    struct Tasks {
        std::function<void(const std::string& id, std::uint32_t minutes)> snooze_reminder;
        std::function<void(const std::string& id)> dismiss_reminder;
        // One due task at a time.
        EventFeed<sources::tasks::TaskReminder> reminders;
    };
    Calendar calendar;
    Tasks tasks;
};

// Snooze and Dismiss of a calendar or task reminder to its module; everything else is ignored.
void route_reminder_action(const platform::HubAction& action, const ReminderModules& modules);

// The calendar shows its own reminders unless the desktop shows them and the user wants them.
void follow_reminder_display(const platform::Hub& hub, const ReminderModules& modules);

// The unread messages of every Inbox folder of every account; saturates at 4,294,967,295.
std::uint32_t unread_total(const ostrel_core::store::MailSource& source);

// `UnreadCount` in an update of the hub; nothing once it is gone.
void send_unread_count(const ui_kit::Weak<platform::Hub>& hub, std::uint32_t total);

// One reminder event per alert, each in an update of its own, in list order.
void on_calendar_reminders(const ui_kit::Weak<platform::Hub>& hub,
                           const std::vector<sources::calendar::DueReminder>& reminders);
void on_task_reminder(const ui_kit::Weak<platform::Hub>& hub,
                      const sources::tasks::TaskReminder& reminder);
void on_mail_source_changed(const ui_kit::Weak<platform::Hub>& hub,
                            const ostrel_core::store::MailSource& source);

// Listens to the modules' reminders and the hub's actions, sets the calendar's reminder display
// now and on every change of the hub, sends the unread count now and on every mail change. The
// subscriptions are to be kept for as long as the wiring should last. It updates the hub, so it
// must not run inside an update of the hub.
std::vector<ui_kit::Subscription>
wire_hub_and_modules(const ui_kit::Handle<platform::Hub>& hub, ReminderModules modules,
                     std::shared_ptr<const ostrel_core::store::MailSource> mail,
                     const ChangeFeed& mail_changes);

} // namespace ostrel::main
