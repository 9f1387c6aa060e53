/*
 * Stateless helpers around the appointment form: a problem's wording, the measures of the split,
 * and the switching of keywords. The wording is taken from the form's own lines, and
 * `toggle_category` applies `toggle_keyword` to an event.
 */
#include "ostrel_calendar_ui/context.hpp"

#include "ostrel_calendar_ui/composed.hpp"
#include "ostrel_calendar_ui/texts.hpp"

#include <algorithm>

namespace ostrel_calendar_ui::context {

ostrel_core::SharedString problem_text(const event_window::FormProblem& problem) {
    // The line the form shows under the problem's area carries the one text table.
    const auto lines = texts::problem_lines({problem}, texts::problem_area(problem), QColor());
    // Filtering by the problem's own area keeps it, so one line is expected; the test guards
    // `front()` regardless. The colour passed above is never read.
    return lines.empty() ? ostrel_core::SharedString()
                         : ostrel_core::SharedString(lines.front().text);
}

// At their minimums the two panes need 480 + 360 = 840 in width, without the divider.
std::vector<ostrel_ui::split_panes::PaneDescriptor> availability_panes() {
    ostrel_ui::split_panes::PaneDescriptor form;
    form.spec.min = 480;
    form.spec.fill = true;
    ostrel_ui::split_panes::PaneDescriptor availability;
    availability.spec.default_width = 640;
    availability.spec.min = 360;
    availability.label = texts::text("calendar-panes-resize-availability");
    return {form, availability};
}

// Switching off and on again moves a keyword to the end: A, B becomes B, then B, A.
void toggle_keyword(std::vector<std::string>& keywords, std::string_view name) {
    const auto found = std::find(keywords.begin(), keywords.end(), name);
    if (found != keywords.end())
        keywords.erase(found);
    else
        keywords.emplace_back(name);
}

// Works on its own copy, so the caller must keep the returned event.
ostrel_calendar_model::event::Event toggle_category(ostrel_calendar_model::event::Event event,
                                                    std::string_view name) {
    toggle_keyword(event.keywords, name);
    return event;
}

} // namespace ostrel_calendar_ui::context
