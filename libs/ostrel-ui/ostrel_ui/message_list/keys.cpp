#include "ostrel_ui/message_list/keys.hpp"

#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace ostrel_ui::message_list {
namespace {

template <class... A> void add_actions(ui_kit::App& app) {
    (app.actions().add<A>(), ...);
}

} // namespace

void bind_keys(ui_kit::App& app) {
    add_actions<MoveUp, MoveDown, ExtendUp, ExtendDown, MoveFirst, MoveLast, ExtendFirst,
                ExtendLast, PageUp, PageDown, ExtendPageUp, ExtendPageDown, Open, SelectAll>(app);
    const std::string context(kKeyContext);
    app.keymap().bind({
        {"up", context, std::string(MoveUp::name)},
        {"down", context, std::string(MoveDown::name)},
        {"shift-up", context, std::string(ExtendUp::name)},
        {"shift-down", context, std::string(ExtendDown::name)},
        {"home", context, std::string(MoveFirst::name)},
        {"end", context, std::string(MoveLast::name)},
        {"shift-home", context, std::string(ExtendFirst::name)},
        {"shift-end", context, std::string(ExtendLast::name)},
        {"pageup", context, std::string(PageUp::name)},
        {"pagedown", context, std::string(PageDown::name)},
        {"shift-pageup", context, std::string(ExtendPageUp::name)},
        {"shift-pagedown", context, std::string(ExtendPageDown::name)},
        {"enter", context, std::string(Open::name)},
        {"ctrl-a", context, std::string(SelectAll::name)},
    });
}

} // namespace ostrel_ui::message_list
