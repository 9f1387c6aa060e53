#pragma once

// Opening appointment windows: the state a window starts with, made from what the module asks
// for, the OS window around it, and the module's opener that never shows one appointment (or one
// occurrence of it) in two windows. Main thread.

#include "ostrel_calendar_ui/event_window.hpp"
#include "ostrel_calendar_ui/module.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel_calendar_ui::module {

inline constexpr int event_window_width = 1280;
inline constexpr int event_window_height = 860;

// The writable calendars in source order, then the form's own calendar when it is not among
// them (a read-only event still shows where it lives).
std::vector<model::calendar::Calendar>
window_calendars(const std::vector<model::calendar::Calendar>& all, std::string_view calendar_id);

// The display zone, the form's zone, then the usual zones the zone database knows, each once.
std::vector<model::time::TimeZone> window_zones(const model::time::TimeZone& display,
                                                const model::time::TimeZone& form_zone);

// The window's starting state: the form of a new appointment or of the stored event, whether it
// is an invitation or read-only, and the calendars and zones it offers.
event_window::EventWindowSetup window_setup(OpenRequest request);

struct OpenedEventWindow {
    ui_kit::Handle<event_window::EventWindow> entity;
    ui_kit::widgets::WindowHandle window;
};

// Builds the appointment window's entity and its OS window, 1280 × 860 within the screen and
// centred on it, titled after the appointment; the entity lives until the window closes. None
// without a widget application.
std::optional<OpenedEventWindow> build_event_window(OpenRequest request, ui_kit::App& app);

// The opener the module uses: a stored event, or one occurrence of it, that already has a
// window brings that window to the front instead of opening another.
std::shared_ptr<WindowOpener> make_window_opener(ui_kit::App& app);

} // namespace ostrel_calendar_ui::module
