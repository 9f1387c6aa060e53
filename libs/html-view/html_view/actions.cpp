/*
 * Registers the actions of the HTML view with the application, then binds keys to them in the
 * view's key context. PageUp doubles as the sign that both steps have run, so a later call for the
 * same application returns without adding a second set.
 */
#include <html_view/actions.hpp>
#include <ui_kit/app.hpp>

namespace html_view {

void bind_keys(ui_kit::App& app) {
    // The registered actions mark the application as done.
    if (app.actions().contains(PageUp::name))
        return;
    // PageUp must stay among the actions added here, because the test above looks for its name.
    app.actions().add<PageUp>();
    app.actions().add<PageDown>();
    app.actions().add<ScrollHome>();
    app.actions().add<ScrollEnd>();
    app.actions().add<LineUp>();
    app.actions().add<LineDown>();
    app.actions().add<ActivateLink>();
    app.actions().add<Cancel>();
    app.actions().add<Copy>();
    app.actions().add<SelectAll>();
    app.actions().add<NextLink>();
    app.actions().add<PreviousLink>();
    const std::string context(key_context);
    const auto bind = [&](const char* keys, std::string_view action) {
        return ui_kit::KeyBinding{keys, context, std::string(action)};
    };
    // An action may have several keys: pageup and shift-space both lead to PageUp, for example.
    app.keymap().bind({
        bind("pageup", PageUp::name),
        bind("shift-space", PageUp::name),
        bind("pagedown", PageDown::name),
        bind("space", PageDown::name),
        bind("home", ScrollHome::name),
        bind("ctrl-home", ScrollHome::name),
        bind("end", ScrollEnd::name),
        bind("ctrl-end", ScrollEnd::name),
        bind("up", LineUp::name),
        bind("down", LineDown::name),
        bind("enter", ActivateLink::name),
        bind("escape", Cancel::name),
        bind("ctrl-c", Copy::name),
        bind("ctrl-insert", Copy::name),
        bind("ctrl-a", SelectAll::name),
        bind("tab", NextLink::name),
        bind("shift-tab", PreviousLink::name),
    });
}

} // namespace html_view
