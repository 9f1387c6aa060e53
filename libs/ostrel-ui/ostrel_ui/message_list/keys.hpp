// The message list's commands: unit actions in the namespace `message_list`, bound in the key
// context "MessageList" that the list's container declares.
#pragma once

#include <string_view>

namespace ui_kit {
class App;
}

namespace ostrel_ui::message_list {

#define OSTREL_UI_MESSAGE_LIST_ACTION(Type, text)                                                  \
    struct Type {                                                                                  \
        static constexpr std::string_view name = text;                                             \
    };
OSTREL_UI_MESSAGE_LIST_ACTION(MoveUp, "message_list::MoveUp")
OSTREL_UI_MESSAGE_LIST_ACTION(MoveDown, "message_list::MoveDown")
OSTREL_UI_MESSAGE_LIST_ACTION(ExtendUp, "message_list::ExtendUp")
OSTREL_UI_MESSAGE_LIST_ACTION(ExtendDown, "message_list::ExtendDown")
OSTREL_UI_MESSAGE_LIST_ACTION(MoveFirst, "message_list::MoveFirst")
OSTREL_UI_MESSAGE_LIST_ACTION(MoveLast, "message_list::MoveLast")
OSTREL_UI_MESSAGE_LIST_ACTION(ExtendFirst, "message_list::ExtendFirst")
OSTREL_UI_MESSAGE_LIST_ACTION(ExtendLast, "message_list::ExtendLast")
OSTREL_UI_MESSAGE_LIST_ACTION(PageUp, "message_list::PageUp")
OSTREL_UI_MESSAGE_LIST_ACTION(PageDown, "message_list::PageDown")
OSTREL_UI_MESSAGE_LIST_ACTION(ExtendPageUp, "message_list::ExtendPageUp")
OSTREL_UI_MESSAGE_LIST_ACTION(ExtendPageDown, "message_list::ExtendPageDown")
OSTREL_UI_MESSAGE_LIST_ACTION(Open, "message_list::Open")
OSTREL_UI_MESSAGE_LIST_ACTION(SelectAll, "message_list::SelectAll")
#undef OSTREL_UI_MESSAGE_LIST_ACTION

inline constexpr std::string_view kKeyContext = "MessageList";

// Registers the 14 actions and their bindings, in this order: up, down, shift-up, shift-down,
// home, end, shift-home, shift-end, pageup, pagedown, shift-pageup, shift-pagedown, enter, ctrl-a.
void bind_keys(ui_kit::App& app);

} // namespace ostrel_ui::message_list
