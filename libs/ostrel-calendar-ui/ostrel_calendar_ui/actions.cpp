#include "ostrel_calendar_ui/actions.hpp"

#include "ostrel_calendar_ui/module.hpp"
#include "ostrel_calendar_ui/texts.hpp"

#include <string>
#include <ui_kit/actions.hpp>
#include <ui_kit/app.hpp>

namespace ostrel_calendar_ui::actions {

namespace time = model::time;

std::optional<time::Date> header_step(ViewKind view, const time::Date& anchor, int direction) {
    switch (view) {
    case ViewKind::Day:
        return time::add_days(anchor, direction);
    case ViewKind::Month:
        return module::add_months(time::Date{anchor.year, anchor.month, 1}, direction);
    case ViewKind::WorkWeek:
    case ViewKind::Week:
    case ViewKind::NextSevenDays:
        break;
    }
    return time::add_days(anchor, 7 * direction);
}

} // namespace ostrel_calendar_ui::actions

namespace ostrel_calendar_ui {

void bind_keys(ui_kit::App& app) {
    using namespace actions;
    auto& registry = app.actions();
    registry.add<ShowDay>();
    registry.add<ShowWorkWeek>();
    registry.add<ShowWeek>();
    registry.add<ShowMonth>();
    registry.add<GoToday>();
    registry.add<PreviousDay>();
    registry.add<NextDay>();
    registry.add<PreviousWeek>();
    registry.add<NextWeek>();
    registry.add<PreviousMonth>();
    registry.add<NextMonth>();
    registry.add<NewEvent>();
    registry.add<NewMeeting>();
    registry.add<SaveEvent>();
    registry.add<CloseEvent>();

    const std::string module(kKeyContext);
    app.keymap().bind({
        {"ctrl-alt-1", module, std::string(ShowDay::name)},
        {"ctrl-alt-2", module, std::string(ShowWorkWeek::name)},
        {"ctrl-alt-3", module, std::string(ShowWeek::name)},
        {"ctrl-alt-4", module, std::string(ShowMonth::name)},
        {"ctrl-t", module, std::string(GoToday::name)},
        {"left", module, std::string(PreviousDay::name)},
        {"right", module, std::string(NextDay::name)},
        {"alt-up", module, std::string(PreviousWeek::name)},
        {"alt-down", module, std::string(NextWeek::name)},
        {"alt-pageup", module, std::string(PreviousMonth::name)},
        {"alt-pagedown", module, std::string(NextMonth::name)},
        {"ctrl-shift-a", module, std::string(NewEvent::name)},
        {"ctrl-shift-q", module, std::string(NewMeeting::name)},
    });
    const std::string window(kEventKeyContext);
    app.keymap().bind({
        {"ctrl-s", window, std::string(SaveEvent::name)},
        {"escape", window, std::string(CloseEvent::name)},
    });
}

void init(ui_kit::App& app) {
    texts::register_resources();
    bind_keys(app);
}

} // namespace ostrel_calendar_ui
