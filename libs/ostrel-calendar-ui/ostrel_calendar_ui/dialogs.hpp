#pragma once

// The calendar's modal questions, each a dialog of the kit on the dialog layer of the window
// that asks: the series question, the delete confirmations of the module and of the appointment
// window, and the unsaved-changes question. An answer first closes its dialog, then runs the
// caller's continuation, at most once; Cancel, Escape and any other closing by the kit run
// nothing. Asking on a widget that is in no window with the kit's root ends the process.
// Main thread only.

#include "ostrel_calendar_ui/module.hpp"
#include "ostrel_calendar_ui/series.hpp"

#include <functional>
#include <string>
#include <ui_kit/entity.hpp>
#include <vector>

class QWidget;

namespace ui_kit::widgets {
class Dialog;
}

namespace ostrel_calendar_ui::dialogs {

// The width of the series question when it offers "this and all following".
inline constexpr double kSeriesQuestionWideWidth = 600;

// `text` is already translated. Buttons left to right: cancel, following (when offered), whole,
// only this (the primary one).
ui_kit::widgets::Dialog* open_series_question(QWidget* window, const std::string& text,
                                              bool offer_following,
                                              std::function<void(SeriesScope)> then);

// Confirming deletes the event through the module, which shows any error.
ui_kit::widgets::Dialog*
open_delete_confirmation(QWidget* window, std::string event_id,
                         const ui_kit::Weak<module::CalendarModule>& module);

// The appointment window's confirmation with the text the window chose.
ui_kit::widgets::Dialog* open_window_delete_confirmation(QWidget* window, const std::string& text,
                                                         std::function<void()> confirm);

struct UnsavedAnswers {
    std::function<void()> discard;
    std::function<void()> save;
};
// Buttons left to right: cancel, discard, save (the primary one).
ui_kit::widgets::Dialog* open_unsaved_changes(QWidget* window, UnsavedAnswers answers);

// Shows the module's questions and error notices in the window of `window` for as long as the
// subscriptions are kept; nothing once that widget is gone.
std::vector<ui_kit::Subscription>
follow_module(const ui_kit::Handle<module::CalendarModule>& module, QWidget* window);

} // namespace ostrel_calendar_ui::dialogs
