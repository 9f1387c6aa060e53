#include "ostrel_people_ui/commands.hpp"

#include <string>
#include <ui_kit/app.hpp>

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

} // namespace ostrel_people_ui::commands
