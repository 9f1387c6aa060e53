#pragma once

// The appointment window's ribbon as it is drawn: the answer group of an invitation, the actions
// and options groups with their states, the three drop-down menus (show as, reminder,
// categories) and the description editor's groups behind them. Built anew on every draw from
// the window's entity; every click goes through a weak handle and ends in a redraw. Main thread.

#include "ostrel_calendar_ui/event_window.hpp"
#include "ostrel_calendar_ui/ribbon.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <vector>

namespace ostrel_calendar_ui::event_window {

// An answer command of an invitation, marked exactly when `current` (the user's participation
// status, none without a loaded event) equals `own`.
ostrel_ui::ribbon::RibbonCommand response_command(ostrel_ui::ribbon::ClickHandler click,
                                                  std::optional<std::uint8_t> current,
                                                  std::string_view id,
                                                  ostrel_ui::icons::AppIcon icon, std::string label,
                                                  std::string tooltip, std::uint8_t own);

} // namespace ostrel_calendar_ui::event_window

namespace ostrel_calendar_ui::event_ribbon {

// The reminder menu's values in menu order: none, at the start, then minutes before it.
inline constexpr std::array<std::optional<std::uint32_t>, 8> kReminderChoices = {
    std::nullopt, 0u, 5u, 15u, 30u, 60u, 120u, 1440u};

std::string show_as_label(model::event::ShowAs value);

// The five built-in names in the user's language, then the form's other categories in form
// order, each once.
std::vector<std::string> category_choices(const std::vector<std::string>& form_categories);

// The user's participation status in the loaded event, by the source's identity address;
// none without a loaded event.
std::optional<std::uint8_t> own_status(const event_window::EventWindow& window);

void show_as_menu(const ui_kit::Weak<event_window::EventWindow>& window,
                  ui_kit::widgets::Menu& menu);
void reminder_menu(const ui_kit::Weak<event_window::EventWindow>& window,
                   ui_kit::widgets::Menu& menu);
void categories_menu(const ui_kit::Weak<event_window::EventWindow>& window,
                     ui_kit::widgets::Menu& menu);

// "event-online-meeting", the actions group's third command: add, or remove when the form has a
// meeting link (then marked); disabled while read-only or busy, and for adding while the times
// cannot take a meeting, its tooltip saying why. None when the window does not offer meetings.
std::optional<ostrel_ui::ribbon::RibbonCommand>
meeting_command(const ui_kit::Handle<event_window::EventWindow>& window);

// The answer group (invitations only), the actions group and the options group.
std::vector<RibbonGroup> window_groups(const ui_kit::Handle<event_window::EventWindow>& window);

// "event-ribbon": `window_groups`, then the description editor's groups.
Ribbon window_ribbon(const ui_kit::Handle<event_window::EventWindow>& window);

} // namespace ostrel_calendar_ui::event_ribbon
