/*
 * Runs the folder commands against the mail source and builds the folder menu, and keeps the state
 * of the in-place rename. A command calls the source at once, passes a notice to
 * `Completion::notify` if it has one, then hands the error or its absence to `Completion::finish`,
 * so a reload in `finish` sees the source after the change. The in-place rename goes `start`,
 * `on_input`, then `commit` or `cancel`. `commit` only decides: its result has to go through
 * `apply_inline_commit` for the source to be changed or a refusal to be shown.
 */
#include "ostrel_mail_ui/folder_operations.hpp"

#include <algorithm>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/message_text.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_mail_ui/use_cases.hpp>
#include <unordered_map>
#include <utility>

namespace ostrel_mail_ui::folder_dialogs {

namespace {

namespace cs = ostrel_core::store;
using ostrel_i18n::tr;
using ostrel_i18n::tr_args;

// Reduces a source result of whatever value type to what `finish` takes: a value becomes nullopt,
// otherwise the error is copied out.
std::optional<MailSourceError> error_of(const auto& result) {
    if (result)
        return std::nullopt;
    return result.error();
}

// Both callbacks are optional: calling an empty std::function would throw std::bad_function_call,
// hence the test here and in `finish`.
void notify(const Completion& done, ui_kit::widgets::Notification notice) {
    if (done.notify)
        done.notify(std::move(notice));
}

void finish(const Completion& done, const std::optional<MailSourceError>& error) {
    if (done.finish)
        done.finish(error);
}

// The one key serves twice, as the entry's id and as the lookup for its translated text, so
// renaming a key changes both.
FolderMenuEntry entry(FolderCommand command, std::string_view key, bool enabled) {
    return {command, std::string(key), tr(key), enabled};
}

// The member defaults of `FolderMenuEntry` already describe a separator: command Separator, empty
// texts, disabled.
FolderMenuEntry separator() {
    return {};
}

} // namespace

void create_folder(const MailBackend& source, const AccountId& account,
                   const std::optional<FolderId>& parent, std::string_view name,
                   const Completion& done) {
    finish(done, error_of(source.create_folder(account, parent, name)));
}

void rename_folder(const MailBackend& source, const FolderId& folder, std::string_view name,
                   const Completion& done) {
    finish(done, error_of(source.rename_folder(folder, name)));
}

void delete_folder(const MailBackend& source, const FolderId& folder, const Completion& done) {
    finish(done, error_of(source.delete_folder(folder)));
}

void empty_folder(const MailBackend& source, const FolderId& folder, const Completion& done) {
    // The value is the number of messages removed. With 12 removed the notice says 12 before
    // `finish` runs; with 0 or an error there is no notice, and the error goes to `finish`.
    const auto emptied = usecases::empty_folder_messages(source, folder);
    if (emptied && *emptied > 0)
        notify(done, usecases::info_notification(
                         tr_args("mail-folder-emptied", {{"count", texts::count_arg(*emptied)}})));
    finish(done, error_of(emptied));
}

void mark_folder_read(const MailBackend& source, const FolderId& folder, const Completion& done) {
    // The unread ids are gathered before the source is told anything, since afterwards they may no
    // longer count as unread. Both the fallback and the notice rest on this list: with 3 unread of
    // 10 messages the fallback makes 3 calls and the notice says 3.
    std::vector<cs::MessageId> unread;
    for (const cs::Message& m : source.folder_messages(folder))
        if (m.unread)
            unread.push_back(m.id);
    if (!source.mark_folder_read(folder))
        for (const cs::MessageId& id : unread)
            source.set_unread(cs::Ids(&id, 1), false);
    if (!unread.empty())
        notify(done, usecases::info_notification(tr_args(
                         "mail-folder-marked-read", {{"count", texts::count_arg(unread.size())}})));
    finish(done, std::nullopt);
}

void run_name_action(const MailBackend& source, const NameAction& action, std::string_view name,
                     const Completion& done) {
    // std::get throws std::bad_variant_access for an alternative other than Rename, so a further
    // kind of action needs its own branch before the else.
    if (const auto* create = std::get_if<name_action::Create>(&action))
        create_folder(source, create->account, create->parent, name, done);
    else
        rename_folder(source, std::get<name_action::Rename>(action).folder, name, done);
}

// Stops at the first folder that grants the right; an account without folders gives false.
bool can_create_in_account(const source::MailSource& source, const AccountId& account) {
    const std::vector<Folder> folders = source.folders(account);
    return std::ranges::any_of(
        folders, [&](const Folder& f) { return source.folder_actions(f.id).create_child; });
}

FolderMenu folder_menu(const source::MailSource& source, const module::MenuTarget& target,
                       std::span<const FolderId> favourites) {
    FolderMenu menu;
    std::optional<Folder> folder;
    if (target.folder)
        folder = source.folder(*target.folder);
    // Reached for an item that names no folder and for a folder the source no longer knows. In the
    // second case `menu_target` has set no account, so the single entry is disabled.
    if (!folder) {
        menu.account = target.account;
        menu.entries.push_back(
            entry(FolderCommand::NewFolder, "mail-folder-new",
                  target.account && can_create_in_account(source, *target.account)));
        return menu;
    }
    const cs::FolderActions rights = source.folder_actions(folder->id);
    menu.account = folder->account;
    menu.entries.push_back(entry(FolderCommand::NewFolder, "mail-folder-new", rights.create_child));
    menu.entries.push_back(entry(FolderCommand::Rename, "mail-folder-rename", rights.rename));
    menu.entries.push_back(entry(FolderCommand::Delete, "mail-folder-delete", rights.delete_));
    menu.entries.push_back(separator());
    menu.entries.push_back(
        entry(FolderCommand::MarkAllRead, "mail-folder-mark-all-read", folder->unread != 0));
    // Empty is left out rather than greyed, unlike the entries above it, so the menu has 7 or 8
    // entries, separators included. A folder with 5 read messages shows a disabled "mark all read"
    // and, with the right, Empty.
    if (folder->total != 0 && rights.empty)
        menu.entries.push_back(entry(FolderCommand::Empty, "mail-folder-empty", true));
    menu.entries.push_back(separator());
    const bool favourite = std::ranges::find(favourites, folder->id) != favourites.end();
    menu.entries.push_back(
        favourite ? entry(FolderCommand::FavoriteRemove, "mail-folder-favorite-remove", true)
                  : entry(FolderCommand::FavoriteAdd, "mail-folder-favorite-add", true));
    // Has to come last: the entries above still read the folder's rights, counts and id through
    // `folder`.
    menu.folder = std::move(folder);
    return menu;
}

bool InlineRename::start(const source::MailSource& source, std::string_view item_id) {
    const std::optional<FolderId> id = module::parse_folder_tree_id(item_id);
    if (!id)
        return false;
    const std::optional<Folder> folder = source.folder(*id);
    if (!folder || !source.folder_actions(folder->id).rename)
        return false;
    // Reached only when every check has passed, so a false return leaves a rename that was already
    // running as it was. The item id is kept as given, so a rename begun on a favourite row stays
    // in that row while `folder` names the folder itself.
    running_ = Running{std::string(item_id), folder->id, folder->name, false};
    return true;
}

// This and the two accessors below throw std::bad_optional_access when no rename runs, so ask
// `active()` first. The references end with `commit`, `cancel` or the next successful `start`.
const std::string& InlineRename::item_id() const {
    return running_.value().item_id;
}

const FolderId& InlineRename::folder() const {
    return running_.value().folder;
}

const std::string& InlineRename::initial_text() const {
    return running_.value().initial_text;
}

InlineRename::Step InlineRename::on_input(const ui_kit::widgets::TextInputEvent& event) {
    if (!running_)
        return Step::None;
    using namespace ui_kit::widgets;
    if (std::holds_alternative<TextChanged>(event))
        return Step::None;
    if (std::holds_alternative<FocusGained>(event)) {
        running_->focused = true;
        return Step::None;
    }
    // A focus lost before it was ever gained is the input being set up, not the user leaving.
    if (std::holds_alternative<FocusLost>(event))
        return running_->focused ? Step::Commit : Step::None;
    // Whatever is not a text or focus event commits, which covers Enter; an event type added later
    // would commit too unless handled above.
    return Step::Commit;
}

InlineCommit InlineRename::commit(const source::MailSource& source, std::string_view text) {
    if (!running_)
        return inline_commit::Closed{};
    // The state is cleared before anything is decided, so a refused name ends the rename as well.
    // It also makes a late focus loss harmless: after Enter has committed, `on_input` answers None
    // and a second `commit` gives Closed.
    const Running ended = std::move(*running_);
    running_.reset();
    const std::optional<Folder> folder = source.folder(ended.folder);
    if (!folder)
        return inline_commit::Dropped{};
    // Compared with the name the source has now, not with `initial_text`: " Work " closes quietly
    // when the folder is called "Work".
    if (ostrel_core::text::trim(text) == folder->name)
        return inline_commit::Closed{};
    // The siblings are read at this moment, so a folder that appeared during typing is taken into
    // account.
    auto name =
        validate_folder_name(text, sibling_names(source.folders(folder->account), folder->account,
                                                 folder->parent, folder->id));
    if (!name)
        return inline_commit::Refused{name.error()};
    return inline_commit::Rename{folder->id, std::move(*name)};
}

bool InlineRename::cancel() {
    const bool was = running_.has_value();
    running_.reset();
    return was;
}

void apply_inline_commit(const MailBackend& source, const InlineCommit& commit,
                         const Completion& done) {
    if (const auto* refused = std::get_if<inline_commit::Refused>(&commit))
        notify(done, usecases::error_notification(name_error_text(refused->error)));
    else if (const auto* rename = std::get_if<inline_commit::Rename>(&commit))
        rename_folder(source, rename->folder, rename->name, done);
}

} // namespace ostrel_mail_ui::folder_dialogs
