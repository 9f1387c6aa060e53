// The calendar's invitation bar over a mail message: when the mail module announces a shown
// message with a calendar invitation, its text is fetched (with the retries of the invitation
// task while the calendar may still be connecting) and the calendar module's bar becomes the
// mail module's notice for that message. The bar is built again whenever the calendar module
// changes, so an answer shows once the calendar source reports it.
#pragma once

#include <functional>
#include <ostrel_calendar_ui/invitation.hpp>
#include <ostrel_calendar_ui/module.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::wiring {

using MailModuleHandle = ui_kit::Handle<ostrel_mail_ui::module::MailModule>;
using CalendarModuleHandle = ui_kit::Handle<ostrel_calendar_ui::module::CalendarModule>;
// Brings the calendar page forward in the window.
using ShowCalendar = std::function<void(const ui_kit::widgets::WindowHandle&)>;

// The bar as the notice of `message`: its text with the calendar icon and one action per
// button, in order. An action answers through the calendar module after the press has been
// handled; "show" also brings the calendar forward. Nothing once the module is gone.
ostrel_mail_ui::module::AppNotice
invitation_notice(const ostrel_core::store::MessageId& message,
                  const ostrel_calendar_ui::module::InvitationBar& bar,
                  const ui_kit::Weak<ostrel_calendar_ui::module::CalendarModule>& calendar,
                  ShowCalendar show_calendar);

// For as long as the subscriptions are kept; holds only weak handles.
std::vector<ui_kit::Subscription> follow_invitations(const MailModuleHandle& mail,
                                                     const CalendarModuleHandle& calendar,
                                                     ShowCalendar show_calendar);

} // namespace ostrel::wiring
