/*
 * Ties the module's named actions to keys and to the module's methods. `bind_keys` does the part
 * that concerns the whole app, actions and key map, while `install_actions` prepares one root
 * widget with its key context and handlers. The action names and context strings join the two
 * halves, so both take them from the same constants.
 */
#include "ostrel_people_ui/commands.hpp"

#include "ostrel_people_ui/people_module.hpp"

#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <utility>

namespace ostrel_people_ui::commands {

void bind_keys(ui_kit::App& app) {
    using namespace actions;
    app.actions().add<NewContact>();
    app.actions().add<DeleteContact>();
    app.actions().add<FocusSearch>();
    const std::string people(kKeyContext);
    const std::string list(kListKeyContext);
    app.keymap().bind({
        {"ctrl-n", people, std::string(NewContact::name)},
        {"ctrl-e", people, std::string(FocusSearch::name)},
        {"ctrl-f", people, std::string(FocusSearch::name)},
        {"delete", list, std::string(DeleteContact::name)},
    });
}

std::vector<ui_kit::ActionHandler>
action_handlers(const ui_kit::Weak<module::PeopleModule>& module) {
    using module::PeopleModule;
    // Captures `module` by reference because it is used within this call only; the inner lambda
    // copies the weak reference, since the handler outlives the call.
    const auto handler = [&module](std::string_view name,
                                   void (PeopleModule::*op)(PeopleModule::Ctx&)) {
        return ui_kit::ActionHandler{
            std::string(name), ui_kit::Phase::Bubble,
            [module, op](const ui_kit::ActionValue&, ui_kit::KeyHandlerContext&) {
                // The upgraded handle keeps the module alive while the method runs.
                if (const auto h = module.upgrade())
                    h->update([op](PeopleModule& m, PeopleModule::Ctx& ctx) { (m.*op)(ctx); });
            }};
    };
    return {handler(actions::NewContact::name, &PeopleModule::new_contact),
            handler(actions::DeleteContact::name, &PeopleModule::ask_delete),
            handler(actions::FocusSearch::name, &PeopleModule::focus_search)};
}

void install_actions(QWidget* root, const ui_kit::Weak<module::PeopleModule>& module) {
    ui_kit::widgets::set_key_context(root, kKeyContext);
    // Iterated by reference so that each handler can be moved into the widget.
    for (auto& handler : action_handlers(module))
        ui_kit::widgets::detail::add_action_handler(root, std::move(handler));
}

} // namespace ostrel_people_ui::commands
