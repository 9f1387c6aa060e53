#pragma once

// The message list's context menu: built anew each time it opens from what the module hands in
// (the selected messages, whether the shown message has an open reply, the categories and the
// move targets), first as a list of entries, then filled into the kit's menu. Each entry runs
// one of the module's operations, which acts on the selection of the moment it runs; an
// operation the module does not offer (yet) leaves its entry disabled rather than doing nothing.

#include <cstdint>
#include <functional>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/categories.hpp>
#include <ostrel_mail_ui/folder_operations.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <span>
#include <string>
#include <ui_kit/widgets/menu.hpp>
#include <vector>

class QPoint;
class QWidget;

namespace ostrel_mail_ui::list {

using ostrel_core::store::FolderId;
using ostrel_core::store::Message;

enum class MessageMenuCommand : std::uint8_t {
    NothingSelected, // a label, the menu's only entry
    Open,
    Reply,
    ReplyAll,
    Forward,
    Save, // "save as" for one message, "save to a folder" for several
    ToggleRead,
    Flag,
    Categories, // submenu
    Move,       // submenu
    Archive,
    Delete,
    Separator,
};

struct MessageMenuEntry {
    MessageMenuCommand command = MessageMenuCommand::Separator;
    std::string id;   // the text's key, e.g. "mail-menu-open"; empty for a separator
    std::string text; // empty for a separator
    bool enabled = false;
    bool checked = false;
    bool operator==(const MessageMenuEntry&) const = default;
};

// The module's operations behind the entries. Each enters the module's own update and works on
// the messages selected when it runs; each holds the module weakly and does nothing once it is
// gone. Opening a draft and the responses go through the compose starter: without one they stay
// empty.
struct MessageMenuActions {
    std::function<void()> open_message;                    // a message outside the drafts
    std::function<void()> open_draft;                      // a message in the drafts
    std::function<void(std::uint8_t kind)> start_response; // 0 reply, 1 reply all, 2 forward
    std::function<void()> save_message_as_file;            // one selected
    std::function<void()> save_messages_to_folder;         // several selected
    std::function<void()> toggle_read;                     // then reloads the list
    std::function<void()> toggle_flagged;                  // then reloads the list
    std::function<void()> archive_selected;
    std::function<void()> delete_selected;
    std::function<void(const FolderId&)> move_selection_to; // nothing while a reply is open
    // What the categories submenu acts on.
    categories::CategoryMenuHandle categories;
};

// What the menu is built from.
struct MessageMenuScene {
    const source::MailSource& source;
    std::span<const Message> selected; // in row order
    // The shown message (or, with nothing selected, the new message) has an open compose
    // session that is not being sent.
    bool open_response = false;
    std::span<const categories::Category> categories;            // the defined ones
    std::span<const folder_dialogs::MoveMenuEntry> move_targets; // the ribbon's move menu
};

// The entries in order. Nothing selected or an open response: the single disabled
// "mail-menu-nothing-selected". Otherwise Open, separator, Reply, Reply all, Forward,
// separator, Save, separator, Mark as read/unread, Follow up (checked when all are flagged),
// Categorize, separator, Move, Archive, Delete; Open and the responses need exactly one
// message, and every entry needs its operation.
std::vector<MessageMenuEntry> message_menu_entries(const MessageMenuScene& scene,
                                                   const MessageMenuActions& actions);

// Fills `menu` with the entries and their handlers; the two submenus are the categories menu
// of the selection and one entry per move target (disabled where the folder takes no messages).
void message_context_menu(const MessageMenuScene& scene, const MessageMenuActions& actions,
                          ui_kit::widgets::Menu& menu);

} // namespace ostrel_mail_ui::list
