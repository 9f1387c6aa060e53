#pragma once

// The people module's named actions and their keys.

#include <string_view>
#include <ui_kit/dispatcher.hpp>
#include <ui_kit/entity.hpp>
#include <vector>

class QWidget;

namespace ui_kit {
class App;
}
namespace ostrel_people_ui::module {
class PeopleModule;
}

namespace ostrel_people_ui::commands {

namespace actions {
#define OSTREL_PEOPLE_UI_ACTION(Type, text)                                                        \
    struct Type {                                                                                  \
        static constexpr std::string_view name = text;                                             \
    };
OSTREL_PEOPLE_UI_ACTION(NewContact, "people::NewContact")
OSTREL_PEOPLE_UI_ACTION(DeleteContact, "people::DeleteContact")
OSTREL_PEOPLE_UI_ACTION(FocusSearch, "people::FocusSearch")
#undef OSTREL_PEOPLE_UI_ACTION
} // namespace actions

// The key context of the module's root element, and the one the grouped list declares inside it.
inline constexpr std::string_view kKeyContext = "People";
inline constexpr std::string_view kListKeyContext = "People > GroupedList";

// Registers the three actions and, as one batch, ctrl-n, ctrl-e and ctrl-f in "People" and delete
// in "People > GroupedList": in the search field Delete keeps deleting characters.
void bind_keys(ui_kit::App& app);

// The handlers of the module's root element: new contact runs `new_contact`, delete runs
// `ask_delete`, focus search asks for the search field. Each reaches the module through the weak
// reference and does nothing once it is gone.
std::vector<ui_kit::ActionHandler>
action_handlers(const ui_kit::Weak<module::PeopleModule>& module);

// Makes `root` the module's root element: the key context "People" with those handlers.
void install_actions(QWidget* root, const ui_kit::Weak<module::PeopleModule>& module);

} // namespace ostrel_people_ui::commands
