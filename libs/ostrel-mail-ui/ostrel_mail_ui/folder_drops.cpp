#include "ostrel_mail_ui/folder_drops.hpp"

#include <ostrel_mail_ui/texts.hpp>
#include <unordered_map>

namespace ostrel_mail_ui::module {

namespace {

using Notification = ui_kit::widgets::Notification;

// Every folder of every account by id; an id listed twice names its first folder, as in the tree.
class FolderIndex {
public:
    explicit FolderIndex(std::span<const AccountFolders> accounts) {
        for (const AccountFolders& entry : accounts)
            for (const Folder& folder : entry.folders)
                by_id_.emplace(folder.id, &folder);
    }
    const Folder* find(const FolderId& id) const {
        auto it = by_id_.find(id);
        return it == by_id_.end() ? nullptr : it->second;
    }
    std::size_t size() const { return by_id_.size(); }

private:
    std::unordered_map<FolderId, const Folder*> by_id_;
};

// Whether `target` lies below `dragged`, walking up the parent links at most once per folder;
// a walk that runs out of steps went round a circle and counts as below.
bool below(const FolderIndex& index, const Folder& target, const FolderId& dragged) {
    const Folder* at = &target;
    for (std::size_t step = 0; step <= index.size(); ++step) {
        if (!at->parent)
            return false;
        if (*at->parent == dragged)
            return true;
        at = index.find(*at->parent);
        if (!at)
            return false;
    }
    return true;
}

bool can_move_folder(const DropScene& scene, const FolderId& target,
                     const ostrel_ui::drag::DragItems& items) {
    if (items.ids.empty())
        return false;
    const std::optional<FolderId> dragged_id = parse_folder_tree_id(items.ids.front());
    if (!dragged_id || !scene.source.folder_actions(target).create_child)
        return false;
    const FolderIndex index(scene.accounts);
    const Folder* dragged = index.find(*dragged_id);
    const Folder* onto = index.find(target);
    if (!dragged || !onto || dragged->account != onto->account)
        return false;
    if (dragged->parent == onto->id || onto->id == dragged->id)
        return false;
    return !below(index, *onto, dragged->id);
}

std::vector<MessageId> message_ids(const ostrel_ui::drag::DragItems& items) {
    std::vector<MessageId> out;
    out.reserve(items.ids.size());
    for (const std::string& id : items.ids)
        out.emplace_back(id);
    return out;
}

} // namespace

bool can_drop_on_folder(const DropScene& scene, std::string_view target,
                        const ostrel_ui::drag::DragItems& items) {
    const std::optional<FolderId> folder = parse_folder_tree_id(target);
    if (!folder)
        return false;
    if (items.kind == message_drag_kind) {
        if (!scene.source.folder_actions(*folder).add_messages)
            return false;
        return !scene.current_folder || scene.search_all_folders ||
               *scene.current_folder != *folder;
    }
    if (items.kind == folder_drag_kind)
        return can_move_folder(scene, *folder, items);
    return false;
}

CopyOutcome copy_messages_one_by_one(const MailBackend& source, std::span<const MessageId> ids,
                                     const FolderId& target) {
    CopyOutcome out;
    for (const MessageId& id : ids) {
        auto copied = source.copy_messages(std::span<const MessageId>(&id, 1), target);
        if (copied)
            ++out.copied;
        else
            out.last_failure = copied.error();
    }
    return out;
}

std::vector<Notification> copy_notices(const CopyOutcome& outcome, std::string_view folder) {
    std::vector<Notification> out;
    if (outcome.copied > 0)
        out.push_back(
            usecases::info_notification(texts::copied_notice_text(outcome.copied, folder)));
    if (outcome.last_failure)
        out.push_back(usecases::error_notification(source::error_text(*outcome.last_failure)));
    return out;
}

std::string target_folder_name(const MailBackend& source, const FolderId& target) {
    std::optional<Folder> folder = source.folder(target);
    return folder ? folder_display_name(folder->role, folder->name) : std::string();
}

MoveResult move_messages_with_notice(const MailBackend& source, std::span<const MessageId> visible,
                                     std::span<const MessageId> ids, const FolderId& target) {
    usecases::CommandOutcome outcome = usecases::move_messages(source, visible, ids, target);
    MoveResult out;
    out.next_selection = std::move(outcome.next_selection);
    if (auto notice = usecases::move_notice(outcome, target_folder_name(source, target)))
        out.notices.push_back(usecases::info_notification(std::move(*notice)));
    if (!outcome.failures.empty())
        out.notices.push_back(
            usecases::error_notification(source::error_text(outcome.failures.front())));
    return out;
}

DropResult drop_on_folder(const DropScene& scene, std::string_view target,
                          const ostrel_ui::drag::DragItems& items, bool copy_modifier,
                          std::span<const MessageId> visible) {
    if (!can_drop_on_folder(scene, target, items))
        return drop_result::Refused{};
    const FolderId folder = *parse_folder_tree_id(target);
    if (items.kind == folder_drag_kind) {
        const FolderId dragged = *parse_folder_tree_id(items.ids.front());
        return drop_result::FolderMoved{scene.source.move_folder(dragged, folder)};
    }
    const std::vector<MessageId> ids = message_ids(items);
    if (copy_modifier && scene.source.can_copy()) {
        CopyOutcome outcome = copy_messages_one_by_one(scene.source, ids, folder);
        std::vector<Notification> notices =
            copy_notices(outcome, target_folder_name(scene.source, folder));
        return drop_result::Copied{std::move(outcome), std::move(notices)};
    }
    return drop_result::Moved{move_messages_with_notice(scene.source, visible, ids, folder)};
}

} // namespace ostrel_mail_ui::module
