/*
 * Runs the ribbon's commands on message ids against the mail source and turns the results into
 * notices or menu entries. The two toggles first resolve the ids to messages, derive one new value
 * from their combined state and write it to all of them. Delete, archive and move hand the work to
 * the shared use cases, word a notice from the outcome and pack both into a `CommandReport`.
 * `move_entries` builds on `move_targets`, which works out how deep each folder sits so that its
 * label can be indented.
 */
#include "ostrel_mail_ui/message_commands.hpp"

#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/message_text.hpp>
#include <ostrel_mail_ui/source_status.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <unordered_map>
#include <unordered_set>

namespace ostrel_mail_ui::usecases {
namespace {

using ostrel_core::store::Message;

// Keeps the order of `ids` and drops those the source doesn't know, so the result can be empty
// even when `ids` isn't.
std::vector<Message> known_messages(const MailBackend& source, Ids ids) {
    std::vector<Message> out;
    out.reserve(ids.size());
    for (const MessageId& id : ids) {
        if (std::optional<Message> m = source.message(id)) {
            out.push_back(std::move(*m));
        }
    }
    return out;
}

std::vector<MessageId> ids_of(const std::vector<Message>& messages) {
    std::vector<MessageId> out;
    out.reserve(messages.size());
    for (const Message& m : messages) {
        out.push_back(m.id);
    }
    return out;
}

CommandReport report(CommandOutcome outcome, std::optional<std::string> notice) {
    CommandReport r;
    // Read before `outcome` is moved into the report below. Three failures still give one error
    // text, that of the first.
    if (!outcome.failures.empty()) {
        r.error = source::error_text(outcome.failures.front());
    }
    r.notice = std::move(notice);
    r.outcome = std::move(outcome);
    return r;
}

} // namespace

std::uint8_t toggle_read(const MailBackend& source, Ids ids) {
    const std::vector<Message> found = known_messages(source, ids);
    if (found.empty()) {
        return kNoMessage;
    }
    bool any_unread = false;
    for (const Message& m : found) {
        any_unread = any_unread || m.unread;
    }
    // One value goes to the whole selection. With one read and one unread message `any_unread` is
    // true, so both are marked read and 0 comes back; with two read ones both become unread and 1
    // comes back.
    const bool unread = !any_unread;
    source.set_unread(ids_of(found), unread);
    return unread ? 1 : 0;
}

std::uint8_t toggle_flagged(const MailBackend& source, Ids ids) {
    const std::vector<Message> found = known_messages(source, ids);
    // Has to precede the loop: `all_flagged` starts true, so an empty list would count as fully
    // flagged and answer 0.
    if (found.empty()) {
        return kNoMessage;
    }
    bool all_flagged = true;
    for (const Message& m : found) {
        all_flagged = all_flagged && m.flagged;
    }
    // One flagged and one unflagged message make `all_flagged` false, so both end up flagged and 1
    // comes back.
    const bool flagged = !all_flagged;
    source.set_flagged(ids_of(found), flagged);
    return flagged ? 1 : 0;
}

std::vector<MoveTarget> move_targets(const source::MailSource& source,
                                     const source::AccountId& account,
                                     const std::optional<FolderId>& leave_out) {
    const std::vector<ostrel_core::store::Folder> folders = source.folders(account);
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // If an id occurs twice, the first folder keeps the entry and parent links lead to it.
        index.try_emplace(folders[i].id.str(), i);
    }
    // Depths are remembered as they are found, so each parent link is followed once overall; a
    // cycle ends where it closes.
    constexpr std::uint32_t unknown = UINT32_MAX;
    std::vector<std::uint32_t> depth(folders.size(), unknown);
    // Marks the folders of the current walk. Their depth is still `unknown`, so depth alone
    // couldn't tell a closing cycle from a folder not visited yet.
    std::vector<bool> on_path(folders.size(), false);
    std::vector<std::size_t> path;
    // Say B lies in A and A in Inbox, listed as B, A, Inbox. The walk from B collects all three,
    // finds no parent above Inbox and leaves `base` at 0; the reverse loop then gives Inbox 0, A 1
    // and B 2. The later starts at A and Inbox find their depths known and do nothing.
    for (std::size_t start = 0; start < folders.size(); ++start) {
        std::size_t at = start;
        std::uint32_t base = 0;
        while (depth[at] == unknown) {
            path.push_back(at);
            on_path[at] = true;
            const std::optional<FolderId>& parent = folders[at].parent;
            const auto up = parent ? index.find(parent->str()) : index.end();
            // If X and Y are each other's parent, the walk from X stops at Y, so Y gets 0 and X
            // gets 1.
            if (up == index.end() || on_path[up->second]) {
                base = 0;
                break;
            }
            at = up->second;
            // Tested here as well as in the loop condition, because `base` must carry on from the
            // known ancestor: below a parent at depth 2 the numbering starts at 3.
            if (depth[at] != unknown) {
                base = depth[at] + 1;
                break;
            }
        }
        // `path` runs from the start up to the topmost folder walked; that one has `base`.
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            depth[*it] = base++;
            // A mark left set would make a later walk take this folder for the end of a cycle and
            // restart at 0.
            on_path[*it] = false;
        }
        path.clear();
    }
    std::vector<MoveTarget> out;
    out.reserve(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const ostrel_core::store::Folder& f = folders[i];
        // Skipped only now, after the depths are known, so folders below it keep counting it as a
        // level.
        if (leave_out && f.id == *leave_out) {
            continue;
        }
        out.push_back({f.id, f.name, static_cast<std::uint8_t>(f.role), depth[i]});
    }
    return out;
}

std::vector<folder_dialogs::MoveMenuEntry>
move_entries(const source::MailSource& source,
             const std::optional<ostrel_core::store::Folder>& current, bool all_folders) {
    std::vector<folder_dialogs::MoveMenuEntry> out;
    if (!current) {
        return out;
    }
    // A search over all folders can show messages from elsewhere, so the current folder is then a
    // target like the others.
    const std::optional<FolderId> leave_out =
        all_folders ? std::nullopt : std::optional<FolderId>(current->id);
    for (const MoveTarget& t : move_targets(source, current->account, leave_out)) {
        out.push_back(
            {t.folder, module::indented_folder_label(
                           static_cast<ostrel_core::store::FolderRole>(t.role), t.name, t.depth)});
    }
    return out;
}

std::vector<ui_kit::widgets::Notification> CommandReport::notifications() const {
    std::vector<ui_kit::widgets::Notification> out;
    if (notice) {
        out.push_back(info_notification(*notice));
    }
    if (error) {
        out.push_back(error_notification(*error));
    }
    return out;
}

CommandReport delete_command(const MailBackend& source, Ids visible, Ids selected) {
    CommandOutcome outcome = delete_messages(source, visible, selected);
    // Worded before `outcome` is moved from in the return statement; archive and move keep the
    // same order.
    std::optional<std::string> notice = delete_notice(outcome);
    return report(std::move(outcome), std::move(notice));
}

CommandReport archive_command(const MailBackend& source, Ids visible, Ids selected) {
    CommandOutcome outcome = archive_messages(source, visible, selected);
    std::optional<std::string> notice = archive_notice(outcome);
    return report(std::move(outcome), std::move(notice));
}

CommandReport move_command(const MailBackend& source, Ids visible, Ids selected,
                           const FolderId& target) {
    CommandOutcome outcome = move_messages(source, visible, selected, target);
    // Looked up just for the notice, after the move has run, so an unknown target here affects the
    // wording alone.
    const std::optional<ostrel_core::store::Folder> folder = source.folder(target);
    const std::string name =
        folder ? module::folder_display_name(folder->role, folder->name) : target.str();
    std::optional<std::string> notice = move_notice(outcome, name);
    return report(std::move(outcome), std::move(notice));
}

const std::vector<FilterEntry>& filter_entries() {
    // Built once, which works across languages because it holds translation keys; `filter_menu`
    // translates them on each call.
    static const std::vector<FilterEntry> all = {
        {ListFilter::All, "mail-ribbon-filter-all"},
        {ListFilter::Unread, "mail-ribbon-filter-unread"},
        {ListFilter::Flagged, "mail-ribbon-filter-flagged"},
        {ListFilter::HasAttachment, "mail-ribbon-filter-attachments"},
        {ListFilter::HighImportance, "mail-ribbon-filter-important"},
    };
    return all;
}

void filter_menu(ListFilter current, const std::function<void(ListFilter)>& choose,
                 ui_kit::widgets::Menu& menu) {
    for (const FilterEntry& entry : filter_entries()) {
        const ListFilter filter = entry.filter;
        // The callback owns copies of `choose` and `filter`, so it doesn't depend on this call's
        // arguments still existing when the item is chosen. With an empty `choose` the item does
        // nothing.
        menu.item(ui_kit::widgets::MenuItem(ostrel_i18n::tr(entry.key), [choose, filter] {
                      if (choose) {
                          choose(filter);
                      }
                  }).with_checked(filter == current));
    }
}

ui_kit::widgets::Notification send_receive(const MailBackend& source,
                                           const list::DisplaySettings& display) {
    source.sync_now();
    // Read after the sync request, so the notice is based on the state found once `sync_now` has
    // returned.
    const source::SourceState state = source.link_state();
    if (std::holds_alternative<ostrel_core::store::link_state::Ready>(state) ||
        std::holds_alternative<ostrel_core::store::link_state::Syncing>(state)) {
        return info_notification(ostrel_i18n::tr("mail-notice-sync-done"));
    }
    return ui_kit::widgets::Notification::warning(source::state_text_full(state, display));
}

} // namespace ostrel_mail_ui::usecases
