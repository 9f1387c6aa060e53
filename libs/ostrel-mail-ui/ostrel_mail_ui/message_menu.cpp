/*
 * Builds the message list's context menu in two steps. `message_menu_entries` decides from the
 * selection and the actions that are set which entries appear, their texts and whether they are
 * enabled. `message_context_menu` then walks those entries and adds a separator, a submenu or a
 * plain item for each, binding the matching action. Both steps choose the open action through
 * `open_action`, so the enabled state and the callback agree. Submenu contents are gathered up
 * front and shared with the callbacks that fill them.
 */
#include "ostrel_mail_ui/message_menu.hpp"

#include <QPoint>
#include <algorithm>
#include <memory>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/category_menu.hpp>
#include <utility>

namespace ostrel_mail_ui::list {
namespace {

namespace w = ui_kit::widgets;
using Command = MessageMenuCommand;

MessageMenuEntry entry(Command command, std::string id, bool enabled, bool checked = false) {
    // Translated before `id` is moved into the entry, since a moved-from string could be an empty
    // key.
    std::string text = ostrel_i18n::tr(id);
    return {command, std::move(id), std::move(text), enabled, checked};
}

// A default-constructed entry stands for the separator.
MessageMenuEntry separator() {
    return {};
}

bool in_drafts(const source::MailSource& source, const Message& message) {
    std::optional<ostrel_core::store::Folder> folder = source.folder(message.folder);
    // A folder the source doesn't know counts as no drafts folder, so its message opens for
    // reading.
    return folder && folder->role == ostrel_core::store::FolderRole::Drafts;
}

// Opening a draft continues it in a compose session; any other message opens for reading.
const std::function<void()>& open_action(const MessageMenuScene& scene,
                                         const MessageMenuActions& actions) {
    // The size test guards `front()`. The result is a reference into `actions` and must not
    // outlive it.
    return scene.selected.size() == 1 && in_drafts(scene.source, scene.selected.front())
               ? actions.open_draft
               : actions.open_message;
}

// One move target as the submenu shows it, fixed when the menu is built.
struct MoveItem {
    FolderId folder;
    std::string label;
    // Set when the target folder doesn't take added messages; the item is still listed.
    bool disabled = false;
};

} // namespace

std::vector<MessageMenuEntry> message_menu_entries(const MessageMenuScene& scene,
                                                   const MessageMenuActions& actions) {
    const std::size_t n = scene.selected.size();
    // Returning here also keeps an empty selection away from `all_of` below, which would be true
    // for it and show the flag as set.
    if (n == 0 || scene.open_response)
        return {entry(Command::NothingSelected, "mail-menu-nothing-selected", false)};
    const bool single = n == 1;
    const bool any_unread =
        std::ranges::any_of(scene.selected, [](const Message& m) { return m.unread; });
    const bool all_flagged =
        std::ranges::all_of(scene.selected, [](const Message& m) { return m.flagged; });
    // Replying and forwarding work on exactly one message, so a larger selection disables all
    // three entries.
    const bool respond = single && bool(actions.start_response);

    std::vector<MessageMenuEntry> entries;
    // The number of entries pushed below: eleven commands and four separators.
    entries.reserve(15);
    entries.push_back(
        entry(Command::Open, "mail-menu-open", single && bool(open_action(scene, actions))));
    entries.push_back(separator());
    entries.push_back(entry(Command::Reply, "mail-ribbon-reply", respond));
    entries.push_back(entry(Command::ReplyAll, "mail-ribbon-reply-all", respond));
    entries.push_back(entry(Command::Forward, "mail-ribbon-forward", respond));
    entries.push_back(separator());
    entries.push_back(
        single ? entry(Command::Save, "mail-message-save-as", bool(actions.save_message_as_file))
               : entry(Command::Save, "mail-message-save-many",
                       bool(actions.save_messages_to_folder)));
    entries.push_back(separator());
    // The label names what the toggle will do: one unread message among several read ones gives
    // "mark read", the same rule as `usecases::toggle_read`.
    entries.push_back(entry(Command::ToggleRead,
                            any_unread ? "mail-menu-mark-read" : "mail-menu-mark-unread",
                            bool(actions.toggle_read)));
    entries.push_back(
        entry(Command::Flag, "mail-ribbon-flag", bool(actions.toggle_flagged), all_flagged));
    entries.push_back(
        entry(Command::Categories, "mail-ribbon-categories", bool(actions.categories.target)));
    entries.push_back(separator());
    // With no targets the submenu would be empty, so the entry is disabled even if the action is
    // set.
    entries.push_back(entry(Command::Move, "mail-ribbon-move",
                            bool(actions.move_selection_to) && !scene.move_targets.empty()));
    entries.push_back(
        entry(Command::Archive, "mail-ribbon-archive", bool(actions.archive_selected)));
    entries.push_back(entry(Command::Delete, "mail-ribbon-delete", bool(actions.delete_selected)));
    return entries;
}

void message_context_menu(const MessageMenuScene& scene, const MessageMenuActions& actions,
                          w::Menu& menu) {
    // The returned vector lives until the loop ends. The reference is non-const so that each text
    // can be moved into its menu item.
    for (MessageMenuEntry& e : message_menu_entries(scene, actions)) {
        std::function<void()> run;
        switch (e.command) {
        case Command::Separator:
            menu.separator();
            // Continues the loop, not just the switch, so the plain item at the end of the body
            // isn't added too. The two submenu cases do the same.
            continue;
        case Command::Categories: {
            // Held by shared pointer so that the submenu callback keeps the data alive for as long
            // as it exists, independent of `scene`.
            auto data =
                std::make_shared<const categories::CategoryMenuData>(categories::category_menu_data(
                    scene.categories, scene.selected, actions.categories));
            menu.submenu(
                std::move(e.text), [data](w::Menu& sub) { categories::category_menu(*data, sub); },
                !e.enabled);
            continue;
        }
        case Command::Move: {
            auto items = std::make_shared<std::vector<MoveItem>>();
            items->reserve(scene.move_targets.size());
            // Whether a folder takes messages is asked here, once per target, and not again when
            // the submenu is filled.
            for (const folder_dialogs::MoveMenuEntry& target : scene.move_targets)
                items->push_back({target.folder, target.label,
                                  !scene.source.folder_actions(target.folder).add_messages});
            menu.submenu(
                std::move(e.text),
                [items = std::shared_ptr<const std::vector<MoveItem>>(std::move(items)),
                 move = actions.move_selection_to](w::Menu& sub) {
                    // Each item's callback copies the action and its folder id, so it needs
                    // neither the list nor this submenu callback afterwards.
                    for (const MoveItem& item : *items)
                        sub.item(w::MenuItem(item.label, [move, folder = item.folder] {
                                     move(folder);
                                 }).with_disabled(item.disabled));
                },
                !e.enabled);
            continue;
        }
        case Command::NothingSelected:
            break;
        case Command::Open:
            run = open_action(scene, actions);
            break;
        case Command::Reply:
        case Command::ReplyAll:
        case Command::Forward: {
            // Reply passes 0, reply to all 1 and forward 2 to `start_response`.
            const std::uint8_t kind = e.command == Command::Reply      ? 0
                                      : e.command == Command::ReplyAll ? 1
                                                                       : 2;
            // Wrapping an unset action would make `run` look callable although there is nothing
            // behind it.
            if (actions.start_response)
                run = [respond = actions.start_response, kind] { respond(kind); };
            break;
        }
        case Command::Save:
            // Splits on a single message exactly as the entry's label and enabled state do.
            run = scene.selected.size() == 1 ? actions.save_message_as_file
                                             : actions.save_messages_to_folder;
            break;
        case Command::ToggleRead:
            run = actions.toggle_read;
            break;
        case Command::Flag:
            run = actions.toggle_flagged;
            break;
        case Command::Archive:
            run = actions.archive_selected;
            break;
        case Command::Delete:
            run = actions.delete_selected;
            break;
        }
        // A disabled entry gets an empty callback besides its disabled look, so no action is bound
        // to it.
        w::MenuItem item(std::move(e.text), e.enabled ? std::move(run) : std::function<void()>());
        item.with_disabled(!e.enabled);
        // Flag is the one entry that passes a check state; the toggle for read state changes its
        // label instead.
        if (e.command == Command::Flag)
            item.with_checked(e.checked);
        menu.item(std::move(item));
    }
}

} // namespace ostrel_mail_ui::list
