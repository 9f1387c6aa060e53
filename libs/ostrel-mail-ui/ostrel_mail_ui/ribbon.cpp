/*
 * Turns a snapshot of the module's state into ribbon groups in two steps. read_inputs copies
 * records and folder facts out of the backend, and home_groups builds the commands from that copy
 * alone, with selection_facts deciding what the selection allows. Commands signal "cannot act"
 * through an empty handler or menu, which the two helpers turn into a disabled look. Handlers and
 * menus capture their data by value, because they run after the inputs and actions they were built
 * from may be gone.
 */
#include "ostrel_mail_ui/ribbon.hpp"

#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/category_menu.hpp>
#include <ostrel_mail_ui/message_commands.hpp>
#include <ostrel_ui/icons/app_icon.hpp>

namespace ostrel_mail_ui::ribbon {
namespace {

using ostrel_core::store::FolderRole;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::ribbon::RibbonCommand;
using ui_kit::widgets::Menu;
using ui_kit::widgets::MenuItem;

std::string tr(std::string_view key) {
    return ostrel_i18n::tr(key);
}

// `label` is a translation key, looked up on every build, while `id` is used as it stands.
RibbonCommand command(const char* id, AppIcon icon, std::string_view label) {
    return RibbonCommand(ui_kit::ElementId(id), icon, tr(label));
}

// A command that acts through `handler`; disabled when asked or when nothing would act.
RibbonCommand& acting(RibbonCommand& c, ClickHandler handler, bool disabled) {
    // An empty handler counts as disabled, so callers can pass an absent callback straight
    // through. The result is a reference, which callers copy into a group while their local
    // command is still alive.
    if (disabled || !handler) {
        return c.with_disabled();
    }
    return c.with_on_click(std::move(handler));
}

// A menu command: with the menu while enabled, else a bare caret.
RibbonCommand& menu_or_caret(RibbonCommand& c, ostrel_ui::ribbon::MenuBuilder menu, bool disabled) {
    if (disabled || !menu) {
        return c.with_dropdown().with_disabled();
    }
    return c.with_menu(std::move(menu));
}

} // namespace

SelectionFacts selection_facts(const RibbonInputs& in) {
    SelectionFacts f;
    f.count = in.selected.size();
    // Starts false for an empty selection, which would otherwise count as all flagged. One flagged
    // and one unflagged message give false.
    f.all_flagged = f.count > 0;
    for (const Message& m : in.selected) {
        // A single unread message settles it: one read and one unread give false, so the read
        // command then offers "mark read".
        f.none_unread = f.none_unread && !m.unread;
        f.all_flagged = f.all_flagged && m.flagged;
    }
    const bool open = f.count > 0 && in.open_response;
    // Three selected messages with no reply open leave the message commands enabled and the reply
    // commands disabled.
    f.message_disabled = f.count == 0 || open;
    f.reply_disabled = f.count != 1 || open;
    // A search over all folders may list messages from elsewhere, so the current folder then says
    // nothing about them.
    f.in_trash =
        in.current_folder && in.current_folder->role == FolderRole::Trash && !in.search_all_folders;
    return f;
}

RibbonInputs read_inputs(const source::MailBackend& source, const ModuleState& state) {
    RibbonInputs in;
    for (const ostrel_core::store::SharedMessage& m : source.messages_by_id(state.selected)) {
        // Ids without a record come back as null. The selection facts count the records found, not
        // the ids: three ids with one unknown make a count of 2.
        if (m) {
            in.selected.push_back(*m);
        }
    }
    in.open_response = state.open_response;
    in.current_folder = state.current_folder;
    // Without a current folder the test stops before its id is read, and the result is false.
    in.can_create_child =
        state.current_folder && source.folder_actions(state.current_folder->id).create_child;
    in.search_all_folders = state.search_all_folders;
    in.filter = state.filter;
    in.show_light = state.show_light;
    in.theme = state.theme;
    // Folders that take no messages (the Outbox) are no move target.
    in.move_entries =
        usecases::move_entries(source, state.current_folder, state.search_all_folders);
    std::erase_if(in.move_entries, [&](const folder_dialogs::MoveMenuEntry& e) {
        return !source.folder_actions(e.folder).add_messages;
    });
    // Has to follow the loop above, since the menu data is worked out from the records in
    // `in.selected`.
    in.categories =
        categories::category_menu_data(state.categories, in.selected, state.category_handle);
    return in;
}

// Groups appear in the order they are pushed. A command that cannot act is disabled rather than
// left out, so positions hold steady while the selection changes.
std::vector<RibbonGroup> home_groups(const RibbonInputs& in, const RibbonActions& actions) {
    const SelectionFacts f = selection_facts(in);
    std::vector<RibbonGroup> groups;

    {
        RibbonCommand c = command("rb-new", AppIcon::MailPlus, "mail-ribbon-new-mail");
        c.with_tooltip(tr("mail-ribbon-new-mail-tip"));
        groups.push_back({acting(c, actions.new_message, false)});
    }

    {
        RibbonGroup g;
        RibbonCommand del = command("rb-delete", AppIcon::Trash, "mail-ribbon-delete");
        del.with_tooltip(
            tr(f.in_trash ? "mail-ribbon-delete-forever-tip" : "mail-ribbon-delete-tip"));
        g.push_back(acting(del, actions.delete_selected, f.message_disabled));

        RibbonCommand archive = command("rb-archive", AppIcon::Archive, "mail-ribbon-archive");
        archive.with_tooltip(tr("mail-ribbon-archive-tip"));
        g.push_back(acting(archive, actions.archive_selected, f.message_disabled));

        RibbonCommand move = command("rb-move", AppIcon::FolderMove, "mail-ribbon-move");
        ostrel_ui::ribbon::MenuBuilder move_menu;
        // A lambda around an absent callback would itself be non-empty and enable the command, so
        // the callback is tested before it is wrapped.
        if (actions.move_to) {
            move_menu = [entries = in.move_entries, move_to = actions.move_to](Menu& menu) {
                // The entries' callbacks receive no window, so the menu's own is taken while the
                // menu is being built.
                QWidget* window = menu.window();
                for (const folder_dialogs::MoveMenuEntry& e : entries) {
                    menu.item(MenuItem(e.label, [move_to, window, folder = e.folder] {
                        move_to(window, folder);
                    }));
                }
            };
        }
        g.push_back(menu_or_caret(move, std::move(move_menu), f.message_disabled));
        groups.push_back(std::move(g));
    }

    {
        RibbonGroup g;
        struct Answer {
            const char* id;
            AppIcon icon;
            const char* label;
            const char* tip;
            // Passed to start_response as it is; the numbers have to stay equal to the values of
            // ResponseKind.
            std::uint8_t kind;
        };
        static constexpr Answer answers[] = {
            {"rb-reply", AppIcon::Reply, "mail-ribbon-reply", "mail-ribbon-reply-tip", 0},
            {"rb-reply-all", AppIcon::ReplyAll, "mail-ribbon-reply-all",
             "mail-ribbon-reply-all-tip", 1},
            {"rb-forward", AppIcon::Forward, "mail-ribbon-forward", "mail-ribbon-forward-tip", 2},
        };
        for (const Answer& a : answers) {
            RibbonCommand c = command(a.id, a.icon, a.label);
            c.with_tooltip(tr(a.tip));
            ClickHandler handler;
            // Tested before wrapping, as with the move menu: the wrapper is never empty.
            if (actions.start_response) {
                handler = [start = actions.start_response, kind = a.kind](QWidget* window) {
                    start(window, kind);
                };
            }
            // Forward follows the replies' rule too: with two messages selected all three are
            // disabled.
            g.push_back(acting(c, std::move(handler), f.reply_disabled));
        }
        RibbonCommand meeting =
            command("rb-reply-meeting", AppIcon::CalendarPlus, "mail-ribbon-reply-meeting");
        meeting.with_tooltip(tr("mail-ribbon-reply-meeting-tip"));
        g.push_back(acting(meeting, actions.reply_with_meeting, f.reply_disabled));
        groups.push_back(std::move(g));
    }

    {
        RibbonGroup g;
        // Icon and tooltip follow the same fact. With nothing selected none_unread is still true,
        // so the disabled command shows its "mark unread" form.
        RibbonCommand read = command("rb-read", f.none_unread ? AppIcon::Mail : AppIcon::MailOpened,
                                     "mail-ribbon-read-unread");
        read.with_tooltip(
            tr(f.none_unread ? "mail-ribbon-mark-unread-tip" : "mail-ribbon-mark-read-tip"));
        g.push_back(acting(read, actions.toggle_read, f.message_disabled));

        RibbonCommand cats = command("rb-category", AppIcon::Tags, "mail-ribbon-categories");
        // This builder is never empty, so only the selection decides whether the menu is offered.
        ostrel_ui::ribbon::MenuBuilder cat_menu = [data = in.categories](Menu& menu) {
            categories::category_menu(data, menu);
        };
        g.push_back(menu_or_caret(cats, std::move(cat_menu), f.message_disabled));

        RibbonCommand flag = command("rb-flag", AppIcon::Flag, "mail-ribbon-flag");
        flag.with_tooltip(tr(f.all_flagged ? "mail-ribbon-unflag-tip" : "mail-ribbon-flag-tip"))
            .with_selected(f.all_flagged);
        g.push_back(acting(flag, actions.toggle_flagged, f.message_disabled));
        groups.push_back(std::move(g));
    }

    {
        RibbonCommand filter = command("rb-filter", AppIcon::Filter, "mail-ribbon-filter");
        // Looks pressed while any filter other than All is in force, whatever is selected.
        filter.with_selected(in.filter != usecases::ListFilter::All);
        ostrel_ui::ribbon::MenuBuilder filter_menu;
        if (actions.set_filter) {
            filter_menu = [current = in.filter, set = actions.set_filter](Menu& menu) {
                QWidget* window = menu.window();
                usecases::filter_menu(
                    current, [set, window](usecases::ListFilter chosen) { set(window, chosen); },
                    menu);
            };
        }
        groups.push_back({menu_or_caret(filter, std::move(filter_menu), false)});
    }

    {
        RibbonCommand sync = command("rb-sync", AppIcon::Refresh, "mail-ribbon-sync");
        sync.with_tooltip(tr("mail-ribbon-sync-tip"));
        groups.push_back({acting(sync, actions.send_receive, false)});
    }

    {
        RibbonCommand folder = command("rb-new-folder", AppIcon::FolderPlus, "mail-folder-new");
        ClickHandler handler;
        // The handler stays empty unless all three hold, and that alone disables the command.
        // Account and parent are copied now, so a click creates below the folder that was current
        // at this build.
        if (in.current_folder && in.can_create_child && actions.new_folder) {
            handler = [create = actions.new_folder, account = in.current_folder->account,
                       parent = in.current_folder->id](QWidget* window) {
                create(window, account, parent);
            };
        }
        groups.push_back({acting(folder, std::move(handler), false)});
    }

    // The only group that comes and goes; being last, it shifts no other. Icon and texts name the
    // display a click switches to, while the pressed look tells that the light one is on.
    if (in.theme == ui_kit::Appearance::Dark) {
        RibbonCommand light =
            command("rb-show-light", in.show_light ? AppIcon::Moon : AppIcon::Sun,
                    in.show_light ? "mail-reading-show-dark" : "mail-reading-show-light");
        light
            .with_tooltip(
                tr(in.show_light ? "mail-reading-show-dark-tip" : "mail-reading-show-light-tip"))
            .with_icon_only()
            .with_selected(in.show_light);
        // Shares the replies' condition: exactly one message selected and no reply open.
        groups.push_back({acting(light, actions.toggle_show_light, f.reply_disabled)});
    }
    return groups;
}

} // namespace ostrel_mail_ui::ribbon
