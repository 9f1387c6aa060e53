#pragma once

// The mail module's groups of the Home tab, built afresh from explicit inputs each time the shell
// draws the ribbon: enabling, tooltips, icons and toggled looks follow the selection. What a
// command does is a callback the module supplies (each holding the module weakly); an absent
// callback leaves its command disabled. Main thread only.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/categories.hpp>
#include <ostrel_mail_ui/folder_operations.hpp>
#include <ostrel_mail_ui/source.hpp>
#include <ostrel_mail_ui/use_cases.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <span>
#include <ui_kit/theme.hpp>
#include <vector>

namespace ostrel_mail_ui::ribbon {

using ostrel_core::store::Folder;
using ostrel_core::store::FolderId;
using ostrel_core::store::Message;
using ostrel_ui::ribbon::ClickHandler;
using ostrel_ui::ribbon::RibbonGroup;

// What the module knows when the ribbon is drawn.
struct RibbonInputs {
    std::vector<Message> selected; // the selected messages, list order
    // The shown message has an inline reply (or other compose session) that is not being sent.
    bool open_response = false;
    std::optional<Folder> current_folder;
    bool can_create_child = false; // the current folder's actions allow sub-folders
    bool search_all_folders = false;
    usecases::ListFilter filter = usecases::ListFilter::All;
    bool show_light = false;
    ui_kit::Appearance theme = ui_kit::Appearance::Light;
    std::vector<folder_dialogs::MoveMenuEntry> move_entries; // usecases::move_entries
    categories::CategoryMenuData categories;                 // of the selected messages
};

// What the commands do. Compose commands (new, reply, reply all, forward) stay disabled while
// their callback is absent (no compose starter installed).
struct RibbonActions {
    ClickHandler new_message;
    std::function<void(QWidget* window, std::uint8_t kind)> start_response; // 0 reply, 1 all, 2 fwd
    ClickHandler delete_selected;
    ClickHandler archive_selected;
    std::function<void(QWidget* window, const FolderId& target)> move_to;
    ClickHandler reply_with_meeting;
    ClickHandler toggle_read;
    ClickHandler toggle_flagged;
    std::function<void(QWidget* window, usecases::ListFilter filter)> set_filter;
    ClickHandler send_receive;
    // Opens the new-folder dialog below `parent` in `account`.
    std::function<void(QWidget* window, const ostrel_core::store::AccountId& account,
                       const FolderId& parent)>
        new_folder;
    ClickHandler toggle_show_light;
};

// The facts the enabling follows.
struct SelectionFacts {
    std::size_t count = 0;
    bool none_unread = true;
    bool all_flagged = false;
    bool message_disabled = true; // nothing selected or a reply open
    bool reply_disabled = true;   // not exactly one selected or a reply open
    bool in_trash = false;        // the current folder is the Trash and the search stays in it
};
SelectionFacts selection_facts(const RibbonInputs& in);

// The module's state as it is read at a build.
struct ModuleState {
    std::vector<ostrel_core::store::MessageId> selected; // list order
    std::optional<Folder> current_folder;
    bool open_response = false;
    bool search_all_folders = false;
    usecases::ListFilter filter = usecases::ListFilter::All;
    bool show_light = false;
    ui_kit::Appearance theme = ui_kit::Appearance::Light;
    std::span<const categories::Category> categories; // the display settings' definitions
    categories::CategoryMenuHandle category_handle;
};
// The inputs read from the source: the selected records (unknown ids dropped), whether the
// current folder takes sub-folders, the move entries and the categories menu data.
RibbonInputs read_inputs(const source::MailBackend& source, const ModuleState& state);

// Seven groups (new; delete, archive, move; the answers; read, categories, flag; filter;
// Send/Receive; new folder), and in the dark theme an eighth with the light display.
std::vector<RibbonGroup> home_groups(const RibbonInputs& in, const RibbonActions& actions);

} // namespace ostrel_mail_ui::ribbon
