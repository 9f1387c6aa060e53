#pragma once

// Small functions of the appointment form that the calendar module shares with the appointment
// window: the text of a form problem, the two panes of the split between the form and the
// availability, and switching a category of an event on or off. Main thread.

#include "ostrel_calendar_ui/form_problem.hpp"

#include <ostrel_calendar_model/event.hpp>
#include <ostrel_core/store.hpp>
#include <ostrel_ui/split_panes/split_panes_state.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_calendar_ui::context {

ostrel_core::SharedString problem_text(const event_window::FormProblem& problem);

// The form, which takes the remaining width, then the availability pane.
std::vector<ostrel_ui::split_panes::PaneDescriptor> availability_panes();

// Removes the first keyword equal to `name` byte for byte, the others keeping their order, or
// appends `name` when there is none.
void toggle_keyword(std::vector<std::string>& keywords, std::string_view name);
ostrel_calendar_model::event::Event toggle_category(ostrel_calendar_model::event::Event event,
                                                    std::string_view name);

} // namespace ostrel_calendar_ui::context
