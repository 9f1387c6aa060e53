#pragma once

// The bar above a mail message that carries a calendar invitation: what the stored event the
// invitation names says about it, the answers the user can give, and the way to the appointment
// in the calendar. Nothing is kept: the bar is built anew from the stored event each time it is
// asked for, so an answer shows once the source reports the change. Main thread only.

#include "ostrel_calendar_ui/module.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel_calendar_ui::module {

// The action codes of the bar's buttons.
inline constexpr std::uint8_t kInvitationAccept = 1;
inline constexpr std::uint8_t kInvitationTentative = 2;
inline constexpr std::uint8_t kInvitationDecline = 3;
inline constexpr std::uint8_t kInvitationShow = 255;

struct InvitationButton {
    std::string caption;
    std::uint8_t action = kInvitationShow;

    bool operator==(const InvitationButton&) const = default;
};

struct InvitationBar {
    std::string event_id; // of the stored event
    std::string text;
    std::vector<InvitationButton> buttons; // in display order

    bool operator==(const InvitationBar&) const = default;
};

// None without a UID in `ical`, or when no stored event carries it. A message whose `sender`
// (the mail's From address) may not speak for the stored event gets only a note saying so,
// without the event's title, time or any button.
std::optional<InvitationBar> render_invitation_bar(const CalendarModule& module,
                                                   std::string_view ical, std::string_view sender);

// A button of the bar: "show" moves the anchor to the event's start day (a vanished event
// changes nothing); an answer goes through the source, its confirmation or error shown in
// `window`, and after a success the module reads its data afresh. Other codes do nothing.
void answer_invitation(CalendarModule& module, std::string_view event_id, std::uint8_t action,
                       const ui_kit::widgets::WindowHandle& window, CalendarModule::Ctx& ctx);

} // namespace ostrel_calendar_ui::module
