#include "ostrel_ui/init.hpp"

#include <ostrel_ui/grouped_list/grouped_list_state.hpp>
#include <ostrel_ui/message_list/keys.hpp>
#include <ui_kit/widgets/tree_state.hpp>

namespace ostrel_ui {

void init(ui_kit::App& app) {
    message_list::bind_keys(app);
    grouped_list::bind_keys(app);
    ui_kit::widgets::bind_tree_keys(app);
}

} // namespace ostrel_ui
