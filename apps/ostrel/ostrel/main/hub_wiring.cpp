/*
 * Connects the desktop hub with the calendar, the tasks and the mail source through callbacks held
 * by subscriptions. Towards the hub, reminders and unread counts pass through hand_to_hub, which
 * drops the event when the hub no longer exists. Away from it, hub actions go to
 * route_reminder_action and hub changes to follow_reminder_display. The callbacks share one
 * read-only ReminderModules, and the wiring lasts as long as the returned subscriptions are kept.
 */
#include "ostrel/main/hub_wiring.hpp"

#include <limits>
#include <utility>
#include <variant>

namespace ostrel::main {

namespace {

using platform::Hub;
using shell::ModuleKind;

void hand_to_hub(const ui_kit::Weak<Hub>& hub, const platform::DesktopEvent& event) {
    if (auto h = hub.upgrade()) {
        h->update([&](Hub& state, Hub::Ctx& ctx) { state.handle_event(event, ctx); });
    }
}

} // namespace

void route_reminder_action(const platform::HubAction& action, const ReminderModules& modules) {
    if (const auto* snooze = std::get_if<platform::hub_action::Snooze>(&action)) {
        // Owner and callback are tested together, because calling an empty std::function throws. A
        // calendar snooze without a calendar callback also fails the tasks test and is ignored, so
        // it never reaches the wrong module.
        if (snooze->module == ModuleKind::Calendar && modules.calendar.snooze_reminder) {
            modules.calendar.snooze_reminder(snooze->id, snooze->minutes);
        } else if (snooze->module == ModuleKind::Tasks && modules.tasks.snooze_reminder) {
            modules.tasks.snooze_reminder(snooze->id, snooze->minutes);
        }
    } else if (const auto* dismiss = std::get_if<platform::hub_action::Dismiss>(&action)) {
        if (dismiss->module == ModuleKind::Calendar && modules.calendar.dismiss_reminder) {
            modules.calendar.dismiss_reminder(dismiss->id);
        } else if (dismiss->module == ModuleKind::Tasks && modules.tasks.dismiss_reminder) {
            modules.tasks.dismiss_reminder(dismiss->id);
        }
    }
}

void follow_reminder_display(const Hub& hub, const ReminderModules& modules) {
    if (!modules.calendar.set_reminders_in_window) {
        return;
    }
    const platform::ReminderSettings settings = hub.reminder_settings();
    // Only when both settings are true does the calendar get false. With the system available but
    // notify_reminders off it gets true, so reminders still appear in its own view.
    modules.calendar.set_reminders_in_window(
        !(settings.system_available && settings.notify_reminders));
}

std::uint32_t unread_total(const ostrel_core::store::MailSource& source) {
    constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t total = 0;
    for (const ostrel_core::store::Account& account : source.accounts()) {
        for (const ostrel_core::store::Folder& folder : source.folders(account.id)) {
            if (folder.role != ostrel_core::store::FolderRole::Inbox) {
                continue;
            }
            // Compares with the room left before adding, since an unsigned sum would wrap. With a
            // total of 4,294,967,290 and 10 unread the room is 5, so the result is the maximum; a
            // 32-bit sum would have wrapped to 4.
            total = folder.unread > most - total ? most : total + folder.unread;
        }
    }
    return total;
}

void send_unread_count(const ui_kit::Weak<Hub>& hub, std::uint32_t total) {
    hand_to_hub(hub, platform::desktop_event::UnreadCount{total});
}

void on_calendar_reminders(const ui_kit::Weak<Hub>& hub,
                           const std::vector<sources::calendar::DueReminder>& reminders) {
    for (const sources::calendar::DueReminder& reminder : reminders) {
        hand_to_hub(hub,
                    sources::reminder_event(sources::calendar::reminder_notification(reminder)));
    }
}

void on_task_reminder(const ui_kit::Weak<Hub>& hub, const sources::tasks::TaskReminder& reminder) {
    hand_to_hub(hub, sources::reminder_event(sources::tasks::reminder_notification(reminder)));
}

void on_mail_source_changed(const ui_kit::Weak<Hub>& hub,
                            const ostrel_core::store::MailSource& source) {
    send_unread_count(hub, unread_total(source));
}

std::vector<ui_kit::Subscription>
wire_hub_and_modules(const ui_kit::Handle<Hub>& hub, ReminderModules modules,
                     std::shared_ptr<const ostrel_core::store::MailSource> mail,
                     const ChangeFeed& mail_changes) {
    // The callbacks hold the hub weakly, so they do not keep it alive themselves.
    const ui_kit::Weak<Hub> weak = hub.downgrade();
    // The callbacks run after this function has returned, so they share ownership of the modules
    // instead of referring to the parameter.
    auto shared = std::make_shared<const ReminderModules>(std::move(modules));
    std::vector<ui_kit::Subscription> kept;

    // An empty feed means there is nothing to subscribe to; calling it would throw.
    if (shared->calendar.reminders) {
        kept.push_back(shared->calendar.reminders(
            [weak](const std::vector<sources::calendar::DueReminder>& reminders) {
                on_calendar_reminders(weak, reminders);
            }));
    }
    if (shared->tasks.reminders) {
        kept.push_back(
            shared->tasks.reminders([weak](const sources::tasks::TaskReminder& reminder) {
                on_task_reminder(weak, reminder);
            }));
    }
    kept.push_back(
        ui_kit::subscribe<platform::HubAction>(hub, [shared](const platform::HubAction& action) {
            route_reminder_action(action, *shared);
        }));

    // Sets the starting state; the observer registered next covers later changes.
    follow_reminder_display(hub.read(), *shared);
    kept.push_back(ui_kit::observe(hub, [weak, shared] {
        if (auto h = weak.upgrade()) {
            follow_reminder_display(h->read(), *shared);
        }
    }));

    // Without a mail source no count is sent at all, not even zero. Without a change feed the
    // count is sent just once. The change callback shares ownership of the source, so the source
    // stays valid while that callback exists.
    if (mail) {
        send_unread_count(weak, unread_total(*mail));
        if (mail_changes) {
            kept.push_back(mail_changes([weak, mail] { on_mail_source_changed(weak, *mail); }));
        }
    }
    return kept;
}

} // namespace ostrel::main
