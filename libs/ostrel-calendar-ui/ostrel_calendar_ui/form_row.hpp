#pragma once

// The labelled row of the appointment form: a fixed label cell beside a field cell that takes
// the rest of the width, with the row's problem lines under the field. Built anew on every draw.

#include "ostrel_calendar_ui/composed.hpp"

#include <QWidget>
#include <string_view>
#include <vector>

namespace ostrel_calendar_ui::event_view {

// Takes the recipient fields, text inputs and any other element alike; `field` and the lines
// become children of the row.
QWidget* form_row(std::string_view label, QWidget* field,
                  const std::vector<texts::ProblemLine>& problems, QWidget* parent = nullptr);

} // namespace ostrel_calendar_ui::event_view
