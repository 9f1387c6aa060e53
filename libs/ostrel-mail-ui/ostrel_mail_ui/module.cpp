/*
 * Runs the mail view: one `MailModule` entity holds the current folder, the shown message, the
 * search and the settings, and pushes what follows from them into its child widgets. Child events,
 * menu entries and ribbon commands enter through a weak handle and an `update`, change the source
 * or the state, and mostly end in `reload_message_list`. `show_selected_message` starts the
 * reading pane and `load_selected_message` completes it when a body comes late. Source changes
 * enter through the `engine_*` methods. `create` must have set the source and the children before
 * the other methods run.
 */
#include <QApplication>
#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <html_view/fetch.hpp>
#include <limits>
#include <ostrel_core/check.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/body_links.hpp>
#include <ostrel_mail_ui/list_texts.hpp>
#include <ostrel_mail_ui/message_commands.hpp>
#include <ostrel_mail_ui/message_drag.hpp>
#include <ostrel_mail_ui/message_menu.hpp>
#include <ostrel_mail_ui/message_text.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/plain_text.hpp>
#include <ostrel_mail_ui/read_receipt.hpp>
#include <ostrel_mail_ui/reading_state.hpp>
#include <ostrel_mail_ui/ribbon.hpp>
#include <ostrel_mail_ui/search_query.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_mail_ui/use_cases.hpp>
#include <set>
#include <unordered_set>

namespace ostrel_mail_ui::module {

namespace cs = ostrel_core::store;
namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::message_list;
namespace sp = ostrel_ui::split_panes;
using ostrel_ui::search_field::SearchFieldState;

namespace {

// A body that takes longer shows the reading pane's loading state.
constexpr int kSlowLoadMs = 250;

// White space alone counts as no text; the search relies on this to tell a typed query from none.
bool blank(std::string_view text) {
    return ostrel_core::text::trim(text).empty();
}

// Folds A–Z and leaves other bytes as they are, so UTF-8 sequences stay intact. Unlike
// `reading::address_key` it does not trim.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return out;
}

// All three numbers are passed whichever text is chosen, so the status line and the search hits
// share one set of arguments.
ostrel_i18n::Args count_args(const ListCounts& counts) {
    return {{"count", texts::count_arg(counts.shown)},
            {"unread", texts::count_arg(counts.unread)},
            {"selected", texts::count_arg(counts.selected)}};
}

} // namespace

// ---- free functions ------------------------------------------------------------------------

cs::Instant now_instant() {
    // Rounding down, not towards zero, keeps the nanosecond part between 0 and 999,999,999 also
    // before 1970: −0.25 s becomes second −1 and 750,000,000 ns.
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    return {seconds.count(),
            static_cast<std::int32_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
}

// Uses the rule of a reply to all: the sender first, then To, then Cc, without blank or repeated
// addresses. The user's own address is not taken out here.
std::vector<Participant> meeting_participants(const cs::Message& message) {
    std::vector<Participant> out;
    // The returned vector lives until the loop ends, so its strings can be moved out.
    // `Participant` takes the name first, `Address` the address.
    for (ostrel_core::Address& a :
         session::reply_all_recipients(message.from, message.to, message.cc))
        out.push_back({std::move(a.name), std::move(a.email)});
    return out;
}

// Walks the messages of every folder given, per message the sender, then To, then Cc, and keeps
// each address once with the spelling and name it had first. The cost grows with the amount of
// mail, so the module keeps the result in `known_addresses_`.
std::vector<search::SearchContact> known_addresses(const source::MailSource& source,
                                                   const std::vector<AccountFolders>& accounts) {
    std::vector<search::SearchContact> out;
    std::unordered_set<std::string> seen;
    auto take = [&](const ostrel_core::Address& address) {
        if (!seen.insert(ascii_lower(address.email)).second)
            return;
        out.push_back({address.email, address.name});
    };
    for (const AccountFolders& entry : accounts)
        for (const cs::Folder& folder : entry.folders) {
            // A null list, for a folder the source has no messages for, adds nothing and does not
            // stop the walk.
            cs::SharedList messages = source.message_list(folder.id);
            if (!messages)
                continue;
            for (const cs::SharedMessage& m : *messages) {
                take(m->from);
                for (const ostrel_core::Address& a : m->to)
                    take(a);
                for (const ostrel_core::Address& a : m->cc)
                    take(a);
            }
        }
    return out;
}

// Stops at the first account that has folders and takes its inbox, or its first folder if it has
// no inbox. With a first account of 0 folders and a second of 5, the second decides. No result
// means that no account has a folder.
std::optional<Folder> first_folder(const std::vector<AccountFolders>& accounts) {
    for (const AccountFolders& entry : accounts) {
        if (entry.folders.empty())
            continue;
        auto inbox = std::ranges::find(entry.folders, cs::FolderRole::Inbox, &cs::Folder::role);
        return inbox != entry.folders.end() ? *inbox : entry.folders.front();
    }
    return std::nullopt;
}

std::vector<sp::PaneDescriptor> pane_specs() {
    return {
        {sp::PaneSpec{std::nullopt, 260, 160, false}, ostrel_i18n::tr("mail-panes-resize-folders")},
        {sp::PaneSpec{std::nullopt, 360, 240, false}, ostrel_i18n::tr("mail-panes-resize-list")},
        {sp::PaneSpec{std::nullopt, 0, 320, true}, {}},
    };
}

// A single selected row goes unmentioned; from two on the selection is counted. Unread 3 and
// selected 2 give "mail-list-status-unread-selected", unread 0 and selected 1 give
// "mail-list-status".
std::string list_status_text(const ListCounts& counts) {
    const bool unread = counts.unread > 0;
    const bool selected = counts.selected >= 2;
    const char* key =
        unread ? (selected ? "mail-list-status-unread-selected" : "mail-list-status-unread")
               : (selected ? "mail-list-status-selected" : "mail-list-status");
    return ostrel_i18n::tr_args(key, count_args(counts));
}

// Uses the same threshold of two selected rows as `list_status_text`. The unread count is passed
// along but does not choose the text.
std::string search_hits_text(const ListCounts& counts, bool all_folders) {
    const bool selected = counts.selected >= 2;
    const char* key = all_folders
                          ? (selected ? "mail-list-hits-all-selected" : "mail-list-hits-all")
                          : (selected ? "mail-list-hits-folder-selected" : "mail-list-hits-folder");
    return ostrel_i18n::tr_args(key, count_args(counts));
}

// Empty unless a search is on and the index is still being built. A total of 0 is caught here,
// before it would become a divisor below.
std::string indexing_suffix(const std::optional<IndexProgress>& progress, bool searching) {
    if (!progress || !progress->indexing || !searching || progress->total == 0)
        return {};
    // Keeps the share at 100 percent at most if `done` runs ahead: 12 of 10 counts as 10 of 10.
    // The division below rounds down, so 1 of 3 gives 33.
    const std::uint64_t done = std::min(progress->done, progress->total);
    // done × 100 may overflow for huge totals; the share is the same either way.
    const std::uint64_t percent =
        done <= std::numeric_limits<std::uint64_t>::max() / 100
            ? done * 100 / progress->total
            : done / (progress->total / 100 == 0 ? 1 : progress->total / 100);
    return " · " + ostrel_i18n::tr_args("mail-list-search-indexing",
                                        {{"percent", texts::count_arg(percent)}});
}

// Looks at the first account alone. The notice holds from `from`, inclusive, to `until`,
// exclusive, and a missing bound leaves that side open: without `from` it starts at once, without
// `until` it names no end.
std::optional<std::string> vacation_notice_text(const source::MailSource& source,
                                                const std::vector<Account>& accounts,
                                                const list::DisplaySettings& display,
                                                cs::Instant now) {
    if (accounts.empty())
        return std::nullopt;
    std::optional<cs::Vacation> vacation = source.vacation(accounts.front().id);
    if (!vacation || !vacation->enabled)
        return std::nullopt;
    if (vacation->from && now < *vacation->from)
        return std::nullopt;
    if (vacation->until && !(now < *vacation->until))
        return std::nullopt;
    if (vacation->until)
        return ostrel_i18n::tr_args("mail-vacation-notice-until",
                                    {{"end", list::format_date_time(display, *vacation->until)}});
    return ostrel_i18n::tr("mail-vacation-notice");
}

// No result means that the state needs no line. Otherwise the icon, the text and the retry flag
// are taken from the same state, so they fit together.
std::optional<SourceLine> source_line(const source::SourceState& state,
                                      const list::DisplaySettings& display, list::CivilDate today) {
    if (!source::shows_state_line(state))
        return std::nullopt;
    return SourceLine{source::state_line_icon(state), source::state_text(state, display, today),
                      source::offers_retry(state)};
}

} // namespace ostrel_mail_ui::module

namespace ostrel_mail_ui::module {

// ---- the entity ----------------------------------------------------------------------------

struct MailModule::Children {
    ui_kit::Handle<kit::TreeState> tree;
    ui_kit::Handle<ml::MessageListState> list;
    ui_kit::Handle<SearchFieldState> search;
    ui_kit::Handle<sp::SplitPanesState> panes;
    // The subscriptions live and end with the widgets they listen to, as both are members here.
    // Their handlers hold the module weakly.
    ui_kit::Subscription tree_events;
    ui_kit::Subscription list_events;
    ui_kit::Subscription search_events;
};

namespace {

// Fills the widget's struct by position, so a change of the field order on either side can swap
// labels without a compile error.
ml::MessageListTexts list_widget_texts() {
    list::ListTexts t = list::message_list_texts();
    return {std::move(t.name), std::move(t.unread), std::move(t.attachment), std::move(t.flagged),
            std::move(t.empty)};
}

} // namespace

// Makes the child widgets first, then subscribes to them, and last fills the module inside a
// single `update`. The module is therefore not complete until that update has run, and the handle
// is returned after it.
ui_kit::Handle<MailModule> MailModule::create(ui_kit::App& app, SourceHandle source,
                                              list::DisplaySettings display) {
    // A null source is a mistake of the caller and stops here, because the methods below use
    // `source_` without testing it.
    ostrel_core::check::that(source != nullptr, "mail module without a source");
    auto handle = app.make<MailModule>();
    auto tree = app.make<kit::TreeState>();
    auto list_state = app.make<ml::MessageListState>(ml::MessageListState()
                                                         .with_texts(list_widget_texts())
                                                         .with_drag_source(message_drag_source()));
    auto search = SearchFieldState::create(app);
    search.update([](SearchFieldState& field, SearchFieldState::Ctx&) {
        field.label = ostrel_i18n::tr("mail-search-suggestions");
    });
    search.read().input.update([](kit::TextInputState& input, auto& ctx) {
        input.placeholder = ostrel_i18n::tr("mail-list-search-placeholder");
        ctx.notify();
    });
    auto panes = app.make<sp::SplitPanesState>(pane_specs());

    // The handlers take this weak handle. A strong one, held by a subscription that the module
    // itself owns, would form a cycle and keep the module alive for good.
    const auto weak = handle.downgrade();
    auto children =
        std::make_shared<Children>(Children{tree, list_state, search, panes, {}, {}, {}});
    // The event's content is ignored; `on_folder_tree_event` reads the tree's state after it
    // instead.
    children->tree_events = ui_kit::subscribe<kit::TreeEvent>(tree, [weak](const kit::TreeEvent&) {
        if (auto module = weak.upgrade())
            module->update([](MailModule& m, Ctx& ctx) { m.on_folder_tree_event(m.window_, ctx); });
    });
    // A list event brings no window along, so the module's own is used for notices and compose.
    children->list_events =
        ui_kit::subscribe<ml::MessageListEvent>(list_state, [weak](const ml::MessageListEvent& e) {
            if (auto module = weak.upgrade())
                module->update(
                    [&](MailModule& m, Ctx& ctx) { m.on_message_list_event(e, m.window_, ctx); });
        });
    children->search_events = ui_kit::subscribe<ostrel_ui::search_field::SearchFieldEvent>(
        search, [weak](const ostrel_ui::search_field::SearchFieldEvent& e) {
            auto module = weak.upgrade();
            if (!module)
                return;
            if (const auto* query = std::get_if<ostrel_ui::search_field::Query>(&e)) {
                module->update(
                    [&](MailModule& m, Ctx& ctx) { m.set_search_text(query->text, ctx); });
                return;
            }
            // Dismissed: the field empties, the folder shows again and the list takes the keys.
            module->update([](MailModule& m, Ctx& ctx) {
                m.children->search.update([](SearchFieldState& field, SearchFieldState::Ctx& c) {
                    field.set_text(std::string(), c);
                });
                // Called directly, without waiting for the field to report its new text. Should
                // that report come as well, `set_search_text` finds the text unchanged and
                // returns.
                m.set_search_text(std::string(), ctx);
                m.children->list.read().focus.focus();
            });
        });

    // The order in here counts: `read_accounts` needs `source_`, the folder lists need the
    // accounts, and the rebuilds need `children` and the current folder.
    handle.update([&](MailModule& m, Ctx& ctx) {
        m.source_ = std::move(source);
        m.self_ = weak;
        m.display_ = std::move(display);
        m.children = std::move(children);
        m.read_accounts();
        const std::vector<AccountFolders> accounts = m.accounts_with_folders();
        m.today_ = list::today(m.display_);
        // Later policy changes are written into this same object, so whoever holds the pointer
        // sees them.
        m.shared_policy_ = std::make_shared<ostrel_core::attachment_policy::AttachmentPolicy>(
            m.attachment_policy_);
        // The first rebuild selects the current folder's item.
        m.current_folder_ = first_folder(accounts);
        m.rebuild_folder_tree(accounts, ctx);
        m.rebuild_search_suggestions(accounts);
        // The provider shares the `suggestions_` object instead of copying it.
        // `rebuild_search_suggestions` assigns into that object, so the field gets new data
        // without a new provider.
        m.children->search.update([data = m.suggestions_](SearchFieldState& field,
                                                          SearchFieldState::Ctx&) {
            field.provider = std::make_shared<const ostrel_ui::search_field::SuggestionProvider>(
                [data](std::string_view text) { return search::search_suggestions(text, *data); });
        });
        // Without a folder there is nothing to list yet; `on_source_changed` picks one once the
        // source has some.
        if (m.current_folder_) {
            m.show_selected_message(std::nullopt, m.window_, ctx);
            m.reload_message_list(ctx);
        }
    });
    return handle;
}

const ui_kit::Handle<kit::TreeState>& MailModule::folder_tree() const {
    return children->tree;
}
const ui_kit::Handle<ml::MessageListState>& MailModule::message_list() const {
    return children->list;
}
const ui_kit::Handle<SearchFieldState>& MailModule::search_field() const {
    return children->search;
}
const ui_kit::Handle<sp::SplitPanesState>& MailModule::panes() const {
    return children->panes;
}

// The shared vector is replaced only when the accounts differ, and is not edited in place. Whoever
// holds the former pointer keeps a consistent list.
void MailModule::read_accounts() {
    std::vector<Account> fresh = source_->accounts();
    if (!accounts_ || *accounts_ != fresh)
        accounts_ = std::make_shared<const std::vector<Account>>(std::move(fresh));
}

// ---- source events -------------------------------------------------------------------------

void MailModule::engine_operation_failed(const source::MailSourceError& error,
                                         const WindowHandle& window, Ctx& ctx) {
    show_source_error(error, window, ctx);
}

void MailModule::engine_message_sent(const WindowHandle& window, Ctx& ctx) {
    notify_sent(window, ctx);
}

// The flag is ignored: the reading pane is read afresh in either case.
void MailModule::engine_reading_changed(bool, const WindowHandle& window, Ctx& ctx) {
    refresh_reading_pane(window, ctx);
}

void MailModule::engine_data_changed(const WindowHandle& window, Ctx& ctx) {
    on_source_changed(window, ctx);
}

// Falls back to the module's own window when the given one has closed, as can happen when an
// operation ends after its dialog. A notice that brings its own scope keeps it; the others get the
// module's.
void MailModule::push_notice(const WindowHandle& window, kit::Notification notice) const {
    const WindowHandle& target = window.is_open() ? window : window_;
    if (notice.scope.empty())
        notice.scope = std::string(kNoticeScope);
    (void)target.update([&](kit::Window& w) { w.root().notifications().push(std::move(notice)); });
}

void MailModule::show_source_error(const source::MailSourceError& error, const WindowHandle& window,
                                   Ctx&) {
    push_notice(window, kit::Notification::error(source::error_text(error)));
}

void MailModule::notify_sent(const WindowHandle& window, Ctx&) {
    push_notice(window, kit::Notification::success(ostrel_i18n::tr("mail-notice-sent"))
                            .with_key(std::string(kSendStateNotice)));
}

// The lighter of the two refreshes: it leaves the tree and the list alone. A message that is gone
// is deselected first, so that `load_selected_message` finds nothing to load for it.
void MailModule::refresh_reading_pane(const WindowHandle& window, Ctx& ctx) {
    // A selected message that is gone empties the reading pane; one still there loads afresh.
    if (selected_message_ && !source_->message(*selected_message_))
        show_selected_message(std::nullopt, window, ctx);
    load_selected_message(window, ctx);
    resume_pending_attachment(window, ctx);
    ctx.notify();
}

// The full refresh after a change in the source. The accounts come first, as the folders are read
// per account. The open folders are saved before the tree is rebuilt, or those opened since the
// last save would close.
void MailModule::on_source_changed(const WindowHandle& window, Ctx& ctx) {
    // A message moved to another folder is checked again.
    (void)sender_check_.take();
    read_accounts();
    // The compose hooks are optional functions, so each is tested before it is called.
    if (compose_.source_changed)
        compose_.source_changed();
    const std::vector<AccountFolders> accounts = accounts_with_folders();
    remember_folder_expansion(ctx);
    rebuild_folder_tree(accounts, ctx);
    // Dropped before `rebuild_search_suggestions` further down, which captures this cache; in the
    // other order the suggestions would go on with the old addresses.
    known_addresses_.reset();
    if (current_folder_ && source_->folder(current_folder_->id)) {
        reload_message_list(ctx);
    } else {
        pick_first_folder(window, ctx);
    }
    rebuild_search_suggestions(accounts);
    // The list reload works from the hits kept in `search_state_`. An index search under way is
    // therefore run again, without the typing delay, to take in the changed mail.
    if (search_index_ && !blank(search_text_))
        update_search(false, ctx);
    if (selected_message_ && !source_->message(*selected_message_))
        show_selected_message(std::nullopt, window, ctx);
    load_selected_message(window, ctx);
    resume_pending_attachment(window, ctx);
    ctx.notify();
}

// Folders asked per account in account order, as a fresh module does.
void MailModule::pick_first_folder(const WindowHandle& window, Ctx& ctx) {
    current_folder_ = first_folder(accounts_with_folders());
    if (current_folder_) {
        // `current_folder_` is already set here. If selecting the row raises a tree event,
        // `select_folder` finds the folder current and returns.
        children->tree.update([&](kit::TreeState& tree, kit::TreeState::Context& tctx) {
            if (auto row = tree.index_of(folder_item_id(current_folder_->id.view())))
                tree.select_index(*row, tctx);
        });
    }
    // The selection is a set of row indices, so it is cleared before the rows of another folder
    // take those places.
    children->list.update([](ml::MessageListState& list, ml::MessageListState::Context& lctx) {
        list.clear_selection(lctx);
    });
    show_selected_message(std::nullopt, window, ctx);
    reload_message_list(ctx);
}

// The common end of folder operations and delivery commands. An error becomes a notice, and the
// tree and the list are rebuilt on success and on failure alike, so they show what the source now
// holds.
void MailModule::finish_operation(const std::optional<source::MailSourceError>& error,
                                  const WindowHandle& window, Ctx& ctx) {
    if (error)
        push_notice(window, kit::Notification::error(source::error_text(*error)));
    const std::vector<AccountFolders> accounts = accounts_with_folders();
    remember_folder_expansion(ctx);
    rebuild_folder_tree(accounts, ctx);
    reload_message_list(ctx);
    ctx.notify();
}

// ---- folders -------------------------------------------------------------------------------

std::vector<AccountFolders> MailModule::accounts_with_folders() const {
    // One entry per account, in account order, with the folders asked from the source on each
    // call. Before the accounts were read the result is empty.
    std::vector<AccountFolders> out;
    if (!accounts_)
        return out;
    out.reserve(accounts_->size());
    for (const Account& account : *accounts_)
        out.push_back({account.name, account.email, account.id, source_->folders(account.id)});
    return out;
}

bool MailModule::remember_folder_expansion(Ctx&) {
    return ostrel_mail_ui::module::remember_folder_expansion(children->tree.read(),
                                                             expanded_folders_, folder_nodes_);
}

// Goes from the data to the tree in steps: drop favourites of deleted folders, ask what each
// folder allows, build fresh nodes, and let `show_folder_tree` bring the widget in line. The nodes
// are built from `expanded_folders_`, so a caller that wants to keep what the user opened calls
// `remember_folder_expansion` first.
void MailModule::rebuild_folder_tree(const std::vector<AccountFolders>& accounts, Ctx& ctx) {
    // A deleted folder's favourite is not kept, neither shown nor remembered.
    if (ostrel_mail_ui::module::drop_deleted_favourites(favourites_, folder_nodes_, accounts))
        ctx.notify();
    // Filled as a new map and then put in place whole, so a holder of the former pointer does not
    // see it change.
    auto capabilities = std::make_shared<FolderCapabilities>();
    for (const AccountFolders& account : accounts)
        for (const Folder& folder : account.folders)
            capabilities->emplace(folder.id, source_->folder_actions(folder.id));
    folder_capabilities_ = std::move(capabilities);
    std::vector<FolderNode> fresh = folder_tree_nodes(accounts, favourites_, expanded_folders_,
                                                      ostrel_i18n::tr("mail-folder-favorites"));
    std::optional<FolderId> current;
    if (current_folder_)
        current = current_folder_->id;
    const bool replaced =
        children->tree.update([&](kit::TreeState& tree, kit::TreeState::Context& tctx) {
            return show_folder_tree(tree, tctx, folder_nodes_, std::move(fresh), expanded_folders_,
                                    current);
        });
    if (replaced)
        ++tree_replacements_;
}

// Tree events are handled alike, from the tree's state after them: a change in what is open asks
// for a redraw, and a selected folder row becomes the current folder. Choosing the current folder
// again ends in the early return of `select_folder`.
void MailModule::on_folder_tree_event(const WindowHandle& window, Ctx& ctx) {
    if (remember_folder_expansion(ctx))
        ctx.notify();
    const kit::TreeState& tree = children->tree.read();
    std::optional<std::string> selected = tree.selected_id();
    if (std::optional<FolderId> folder =
            selected ? parse_folder_tree_id(*selected) : std::nullopt) {
        select_folder(*folder, window, ctx);
        return;
    }
    // An account row or the favourites root holds the keys' cursor; the current folder stays.
    // A click there gives the selection back (`folder_tree_clicked`).
    if (!selected)
        reselect_current_folder();
}

// A click on a folder row is left to `on_folder_tree_event`. Only a row that stands for no folder
// gives the selection back to the current one.
void MailModule::folder_tree_clicked(std::string_view item, Ctx&) {
    if (!parse_folder_tree_id(item))
        reselect_current_folder();
}

// `reselect_after_event` names the row to select again; without an answer the tree's selection
// stays as it is. A named row that the tree does not hold is skipped.
void MailModule::reselect_current_folder() {
    if (std::optional<std::string> item = reselect_after_event(
            children->tree.read(),
            current_folder_ ? std::optional<FolderId>(current_folder_->id) : std::nullopt)) {
        children->tree.update([&](kit::TreeState& t, kit::TreeState::Context& tctx) {
            if (auto row = t.index_of(*item))
                t.select_index(*row, tctx);
        });
    }
}

// Returns early for the folder already current, which also ends the round trip when the module's
// own selection raises a tree event, and for an id the source does not know. The reading pane is
// emptied before the new rows load, so no message of the former folder stays shown.
void MailModule::select_folder(const FolderId& folder, const WindowHandle& window, Ctx& ctx) {
    if (current_folder_ && current_folder_->id == folder)
        return;
    std::optional<Folder> found = source_->folder(folder);
    if (!found)
        return;
    current_folder_ = std::move(found);
    show_selected_message(std::nullopt, window, ctx);
    reload_message_list(ctx);
    // The current folder is the search's scope: a search under way searches the new one.
    if (searching())
        update_search(false, ctx);
}

void MailModule::toggle_favourite(const FolderId& folder, Ctx& ctx) {
    ostrel_mail_ui::module::toggle_favourite(favourites_, folder);
    remember_folder_expansion(ctx);
    rebuild_folder_tree(accounts_with_folders(), ctx);
    ctx.notify();
}

// Builds the same scene as `drop_on_folder`, so the check during the drag and the drop itself
// judge from the same inputs. The folders are asked from the source on each call.
bool MailModule::can_drop_on_folder(std::string_view target,
                                    const ostrel_ui::drag::DragItems& items) const {
    const std::vector<AccountFolders> accounts = accounts_with_folders();
    const DropScene scene{*source_, accounts,
                          current_folder_ ? std::optional<FolderId>(current_folder_->id)
                                          : std::nullopt,
                          search_all_folders_};
    return ostrel_mail_ui::module::can_drop_on_folder(scene, target, items);
}

// Runs the drop through the free function of the same name and then brings the module in line with
// its result. The rows and the current folder go in as they are before the drop.
void MailModule::drop_on_folder(std::string_view target, const ostrel_ui::drag::DragItems& items,
                                bool copy_modifier, const WindowHandle& window, Ctx& ctx) {
    const std::vector<AccountFolders> accounts = accounts_with_folders();
    const DropScene scene{*source_, accounts,
                          current_folder_ ? std::optional<FolderId>(current_folder_->id)
                                          : std::nullopt,
                          search_all_folders_};
    // The ids in row order, taken before the drop runs. After a move the rows would no longer tell
    // what stood next to the moved messages.
    std::vector<MessageId> visible;
    if (rows_) {
        visible.reserve(rows_->size());
        for (const cs::SharedMessage& m : *rows_)
            visible.push_back(m->id);
    }
    DropResult result =
        ostrel_mail_ui::module::drop_on_folder(scene, target, items, copy_modifier, visible);
    // Three results need work: copied messages reload the list and keep the selection, moved ones
    // also select the next message and focus the list, and a moved folder ends like the other
    // folder operations. Any other result falls through without a reload.
    if (auto* copied = std::get_if<drop_result::Copied>(&result)) {
        for (kit::Notification& notice : copied->notices)
            push_notice(window, std::move(notice));
        reload_message_list(ctx);
        ctx.notify();
    } else if (auto* moved = std::get_if<drop_result::Moved>(&result)) {
        // Reloaded before the selection, so that `select_id` looks for the next message among the
        // rows that remain.
        reload_message_list(ctx);
        if (moved->result.next_selection)
            children->list.update(
                [&](ml::MessageListState& list, ml::MessageListState::Context& lctx) {
                    list.select_id(moved->result.next_selection->str(), lctx);
                });
        for (kit::Notification& notice : moved->result.notices)
            push_notice(window, std::move(notice));
        children->list.read().focus.focus();
        ctx.notify();
    } else if (auto* folder = std::get_if<drop_result::FolderMoved>(&result)) {
        // Turns the result into an optional error: success gives none, and `finish_operation` then
        // shows no notice.
        finish_operation(folder->result ? std::nullopt : std::optional(folder->result.error()),
                         window, ctx);
    }
}

// ---- folder commands ------------------------------------------------------------------------

folder_dialogs::Completion MailModule::completion(const WindowHandle& window) const {
    // Makes the two callbacks that a folder operation reports to: one shows a notice, the other
    // ends the operation in the module. Both may run after the dialog has closed. The notice needs
    // just a window and falls back to the module's; the end needs the module and does nothing once
    // that is gone.
    const ui_kit::Weak<MailModule> weak = self_;
    const WindowHandle fallback = window_;
    return folder_dialogs::Completion{
        [weak, window, fallback](kit::Notification notice) {
            const WindowHandle& target = window.is_open() ? window : fallback;
            notice.in_scope(std::string(kNoticeScope));
            (void)target.update(
                [&](kit::Window& w) { w.root().notifications().push(std::move(notice)); });
        },
        [weak, window](const std::optional<source::MailSourceError>& error) {
            if (auto module = weak.upgrade())
                module->update(
                    [&](MailModule& m, Ctx& ctx) { m.finish_operation(error, window, ctx); });
        }};
}

// Turns the model's entries into menu items in the same order. A command whose account or folder
// is missing from the model gets an empty handler, while the entry's own `enabled` flag decides
// whether it can be chosen.
void MailModule::folder_menu(std::string_view item, kit::Menu& menu,
                             const WindowHandle& window) const {
    using folder_dialogs::FolderCommand;
    const folder_dialogs::FolderMenu model =
        folder_dialogs::folder_menu(*source_, menu_target(item), favourites_);
    const ui_kit::Weak<MailModule> weak = self_;
    for (const folder_dialogs::FolderMenuEntry& entry : model.entries) {
        if (entry.command == FolderCommand::Separator) {
            menu.separator();
            continue;
        }
        std::function<void()> choose;
        const std::optional<FolderId> folder =
            model.folder ? std::optional(model.folder->id) : std::nullopt;
        const std::optional<source::AccountId> account = model.account;
        // Each choice runs after the menu closed, outside any update of the module.
        auto with = [weak](auto fn) {
            // The function gets the module through `read`, not `update`. The folder operations
            // report to a completion that enters the module with an `update` of its own, and one
            // held here would be around it.
            return [weak, fn] {
                if (auto module = weak.upgrade())
                    fn(module->read());
            };
        };
        switch (entry.command) {
        // Needs the account alone. The model's folder is handed on as the parent, and stays empty
        // when the menu belongs to no folder.
        case FolderCommand::NewFolder:
            if (account)
                choose = with([account, folder, window](const MailModule& m) {
                    m.new_folder_dialog(*account, folder, window);
                });
            break;
        case FolderCommand::Rename:
            if (folder)
                choose = with([folder, window](const MailModule& m) {
                    m.rename_folder_dialog(*folder, window);
                });
            break;
        case FolderCommand::Delete:
            if (folder)
                choose = with([folder, window](const MailModule& m) {
                    m.delete_folder_dialog(*folder, window);
                });
            break;
        case FolderCommand::Empty:
            if (folder)
                choose = with([folder, window](const MailModule& m) {
                    m.empty_folder_dialog(*folder, window);
                });
            break;
        case FolderCommand::MarkAllRead:
            if (folder)
                choose = with(
                    [folder, window](const MailModule& m) { m.mark_folder_read(*folder, window); });
            break;
        case FolderCommand::FavoriteAdd:
        case FolderCommand::FavoriteRemove:
            // Changes the module's own state and not the source, so this choice goes through
            // `update` instead of `with`.
            if (folder)
                choose = [weak, folder] {
                    if (auto module = weak.upgrade())
                        module->update(
                            [&](MailModule& m, Ctx& ctx) { m.toggle_favourite(*folder, ctx); });
                };
            break;
        case FolderCommand::Separator:
            break;
        }
        menu.item(kit::MenuItem(entry.text, std::move(choose)).with_disabled(!entry.enabled));
    }
}

void MailModule::new_folder_dialog(const source::AccountId& account,
                                   const std::optional<FolderId>& parent,
                                   const WindowHandle& window) const {
    // The dialog's action keeps its own source handle and completion. It does not go through the
    // module, so the name can still be acted on if the module ends while the dialog is open.
    SourceHandle source = source_;
    folder_dialogs::Completion done = completion(window);
    folder_dialogs::open_name_dialog(
        folder_dialogs::new_folder_request(*source_, account, parent), window,
        [source, done](const folder_dialogs::NameAction& action, const std::string& name) {
            folder_dialogs::run_name_action(*source, action, name, done);
        });
}

void MailModule::rename_folder_dialog(const FolderId& folder, const WindowHandle& window) const {
    // The request is made from the folder as it is now; if none comes back, no dialog opens.
    std::optional<folder_dialogs::NameDialog> request =
        folder_dialogs::rename_folder_request(*source_, folder);
    if (!request)
        return;
    SourceHandle source = source_;
    folder_dialogs::Completion done = completion(window);
    folder_dialogs::open_name_dialog(
        std::move(*request), window,
        [source, done](const folder_dialogs::NameAction& action, const std::string& name) {
            folder_dialogs::run_name_action(*source, action, name, done);
        });
}

namespace {

using FolderCommand = void (*)(const source::MailBackend&, const FolderId&,
                               const folder_dialogs::Completion&);

// The delete and empty questions: asked only while the folder exists, run on confirmation.
void confirm_folder_command(std::optional<folder_dialogs::ConfirmDialog> request,
                            const MailModule::SourceHandle& source, const FolderId& folder,
                            const WindowHandle& window, folder_dialogs::Completion done,
                            FolderCommand command) {
    if (!request)
        return;
    // The command runs when the user confirms, after this function has returned, so it gets copies
    // of the source handle, the folder id and the completion.
    folder_dialogs::open_confirm_dialog(
        *request, window, [source, folder, done, command] { command(*source, folder, done); });
}

} // namespace

void MailModule::delete_folder_dialog(const FolderId& folder, const WindowHandle& window) const {
    confirm_folder_command(folder_dialogs::delete_folder_request(*source_, folder), source_, folder,
                           window, completion(window), &folder_dialogs::delete_folder);
}

void MailModule::empty_folder_dialog(const FolderId& folder, const WindowHandle& window) const {
    confirm_folder_command(folder_dialogs::empty_folder_request(*source_, folder), source_, folder,
                           window, completion(window), &folder_dialogs::empty_folder);
}

// Asks no question first, unlike delete and empty; the outcome comes back through the same kind of
// completion.
void MailModule::mark_folder_read(const FolderId& folder, const WindowHandle& window) const {
    folder_dialogs::mark_folder_read(*source_, folder, completion(window));
}

// ---- the in-place rename -------------------------------------------------------------------

void MailModule::start_inline_rename(const WindowHandle& window, Ctx& ctx) {
    // `InlineRename` judges whether the selected row can be renamed, and no input is made if it
    // refuses. Otherwise an input with the present name is made, watched and focused.
    // `commit_inline_rename` and `cancel_inline_rename` are the two ends, and both take the input
    // down.
    std::optional<std::string> item = children->tree.read().selected_id();
    if (!item || !inline_rename_.start(*source_, *item))
        return;
    auto input = ctx.app().make<kit::TextInputState>();
    // The text is set before the subscription below, so filling in the present name does not reach
    // the handler as an edit.
    input.update([&](kit::TextInputState& state, auto& ictx) {
        state.set_text(inline_rename_.initial_text(), ictx);
    });
    const ui_kit::Weak<MailModule> weak = self_;
    rename_events_ = ui_kit::subscribe<kit::TextInputEvent>(
        input, [weak, window](const kit::TextInputEvent& event) {
            auto module = weak.upgrade();
            if (!module)
                return;
            // Carries the decision out of the update, so that the commit is queued after the
            // module has been left.
            bool commit = false;
            module->update([&](MailModule& m, Ctx&) {
                commit =
                    m.inline_rename_.on_input(event) == folder_dialogs::InlineRename::Step::Commit;
            });
            if (!commit)
                return;
            // The input is still sending its event; it goes once that is done.
            QMetaObject::invokeMethod(
                qApp,
                [weak, window] {
                    // The module may have ended between queueing and running, so the weak handle
                    // is tried again.
                    if (auto m = weak.upgrade())
                        m->update(
                            [&](MailModule& mm, Ctx& c) { mm.commit_inline_rename(window, c); });
                },
                Qt::QueuedConnection);
        });
    rename_input_ = input;
    input.read().focus.focus();
    ctx.notify();
}

// Acts once per rename: a second queued commit finds no input, or no active rename, and returns.
// The text is read before the input is dropped.
void MailModule::commit_inline_rename(const WindowHandle& window, Ctx& ctx) {
    if (!rename_input_ || !inline_rename_.active())
        return;
    const std::string text = rename_input_->read().text;
    const folder_dialogs::InlineCommit commit = inline_rename_.commit(*source_, text);
    // The subscription ends before the input does, so whatever the input sends while it loses the
    // focus and goes away cannot ask for another commit.
    rename_events_ = {};
    rename_input_.reset();
    children->tree.read().focus.focus();
    ctx.notify();
    // The rename ends in the completion, which enters this module again; it runs after this
    // update.
    const ui_kit::Weak<MailModule> weak = self_;
    SourceHandle source = source_;
    folder_dialogs::Completion done = completion(window);
    QMetaObject::invokeMethod(
        qApp,
        [source, commit, done] { folder_dialogs::apply_inline_commit(*source, commit, done); },
        Qt::QueuedConnection);
}

// Takes the input down as the commit does, but runs no operation. With no rename to cancel it
// leaves the focus where it is.
void MailModule::cancel_inline_rename(Ctx& ctx) {
    if (!inline_rename_.cancel())
        return;
    rename_events_ = {};
    rename_input_.reset();
    children->tree.read().focus.focus();
    ctx.notify();
}

// The stored strings are turned into ids before the comparison, so a list that comes to the same
// ids causes no rebuild.
void MailModule::set_favourites(const std::vector<std::string>& favourites, Ctx& ctx) {
    std::vector<FolderId> ids = stored_favourites(favourites);
    if (ids == favourites_)
        return;
    favourites_ = std::move(ids);
    remember_folder_expansion(ctx);
    rebuild_folder_tree(accounts_with_folders(), ctx);
    ctx.notify();
}

// The given state wins. Unlike the other rebuilds, this one does not save the tree's present
// expansion first, as that could overwrite what was just set.
void MailModule::set_expanded_folders(const std::map<std::string, bool>& expanded, Ctx& ctx) {
    expanded_folders_ = ExpandedFolders(expanded.begin(), expanded.end());
    rebuild_folder_tree(accounts_with_folders(), ctx);
    ctx.notify();
}

// The counterpart of `set_favourites`: the ids as strings, in the order of the favourites.
std::vector<std::string> MailModule::favourite_ids() const {
    std::vector<std::string> out;
    out.reserve(favourites_.size());
    for (const FolderId& id : favourites_)
        out.push_back(id.str());
    return out;
}

std::vector<std::pair<std::string, bool>> MailModule::expanded_folder_entries() const {
    return ostrel_mail_ui::module::expanded_folder_entries(expanded_folders_);
}

// ---- the list ------------------------------------------------------------------------------

void MailModule::reload_message_list(Ctx& ctx) {
    // `reload_rows` turns folder, search, filter and settings into rows, and `show_content` puts
    // them into the widget. This is where `rows_` gets its value, so a change in the source shows
    // in the list only after a call. Without new content the rows and the widget stay as they are,
    // but today's date is taken over.
    const auto start = std::chrono::steady_clock::now();
    // Without the compose hook no message counts as answered.
    const list::IdSet answered = compose_.answered ? compose_.answered() : list::IdSet{};
    const bool indexed = search_index_ != nullptr;
    // The query goes in as a pointer into `search_query_`, or null without an index or a query.
    // `in` must therefore not outlive this call.
    list::ListInputs in{*source_,
                        display_,
                        current_folder_,
                        search_text_,
                        search_all_folders_,
                        list_filter_,
                        indexed,
                        search_by_date_,
                        search_state_,
                        indexed && search_query_ ? &*search_query_ : nullptr,
                        answered};
    list::Reload reload = list::reload_rows(in);
    today_ = reload.today;
    if (!reload.content)
        return;
    rows_ = reload.content->rows;
    // Counted once per reload and kept, so that `list_status` need not walk the rows each time it
    // is asked.
    unread_rows_ = rows_ ? static_cast<std::uint64_t>(std::ranges::count_if(
                               *rows_, [](const cs::SharedMessage& m) { return m->unread; }))
                         : 0;
    children->list.update([&](ml::MessageListState& state, ml::MessageListState::Context& lctx) {
        list::show_content(*reload.content, state, lctx);
    });
    ctx.notify();
    list::trace_reload(rows_ ? rows_->size() : 0, start);
}

// Changes the shown message, or empties the pane when there is no id. In order: compose is told,
// the former message's loading state is reset, the source is asked for the body, and the body is
// shown or its wait begins. Prefetching, marking as read and the receipt request come last. The
// message already shown returns at once, so callers need not compare first.
void MailModule::show_selected_message(std::optional<MessageId> id, const WindowHandle& window,
                                       Ctx& ctx) {
    if (selected_message_ == id)
        return;
    // Swaps in the new id and keeps the old one, as the compose hook gets both. The module already
    // holds the new message when the hook runs.
    std::optional<MessageId> before = std::exchange(selected_message_, std::move(id));
    if (compose_.selection_changed)
        compose_.selection_changed(before, selected_message_, window.is_open() ? window : window_);
    show_light_ = false;
    load_started_.reset();
    loading_message_.reset();
    slow_load_ = false;
    // The former message's timer is given up. `arm_skeleton` also compares the id when it fires,
    // so a late timer cannot mark another message as slow.
    slow_load_task_ = {};
    shown_body_.reset();
    // Null means that the body is not at hand yet; `load_selected_message` asks again when the
    // source reports a change.
    if (selected_message_)
        shown_body_ = source_->open_message(*selected_message_);
    // Called without a body too, so that the former message's text does not stay on screen while
    // the new one loads.
    show_body_content();
    if (selected_message_ && !shown_body_) {
        load_started_ = ctx.app().now();
        loading_message_ = selected_message_;
        arm_skeleton(*selected_message_, kSlowLoadMs, ctx);
    }
    if (selected_message_) {
        prefetch_around(*selected_message_);
        mark_read_on_open(*selected_message_, ctx);
        // Does nothing while the body is missing; `load_selected_message` calls it again once the
        // body is there.
        answer_receipt_request(window_, ctx);
    }
    ctx.notify();
}

void MailModule::arm_skeleton(const MessageId& id, int ms, Ctx& ctx) {
    // Due only for the request it was started for; a timer that fires a little early waits on.
    slow_load_task_ = ctx.spawn_after(ms, [id](MailModule& m, Ctx& c) {
        if (!m.loading_message_ || *m.loading_message_ != id || !m.load_started_ || m.slow_load_)
            return;
        const auto waited = c.app().now() - *m.load_started_;
        // A timer that wakes after 240 ms is armed again for the remaining 10, so the loading
        // state does not appear before the full 250.
        if (waited < std::chrono::milliseconds(kSlowLoadMs)) {
            m.arm_skeleton(id, static_cast<int>(kSlowLoadMs - waited.count()), c);
            return;
        }
        m.slow_load_ = true;
        c.notify();
    });
}

// Chooses the HTML for the shown body, then makes the view at its first use or hands the text to
// the one that exists. Without a body the text is empty, which clears an existing view and creates
// no new one.
void MailModule::show_body_content() {
    std::string html;
    if (shown_body_) {
        // A message shown again keeps what the user got for it: its text after a failed
        // layout, or the oversized HTML asked for.
        if (selected_message_ && plain_fallback_id_ == selected_message_)
            html = reading::plain_text_to_html(shown_body_->text);
        else if (selected_message_ && shown_anyway_id_ == selected_message_ && shown_body_->html)
            html = *shown_body_->html;
        else
            html = reading::display_html(*shown_body_);
    }
    if (!html_view_) {
        // No worker thread until there is something to lay out.
        if (html.empty())
            return;
        html_view_ = html_view::view::HtmlView::create(std::move(html));
        // Labels and image loader are set as soon as the view exists. If no loader was handed in,
        // pictures are fetched by the https loader.
        html_view_->update(
            [&](html_view::view::HtmlView& view, html_view::view::HtmlView::Context& c) {
                view.set_labels(c, reading::html_view_labels());
                view.set_image_loader(c, image_loader_ ? image_loader_
                                                       : html_view::fetch::https_loader());
            });
        // Subscribed once, when the view is made; later texts go into the same view, so its events
        // keep arriving here.
        html_events_ = ui_kit::subscribe<html_view::view::HtmlViewEvent>(
            *html_view_, [weak = self_](const html_view::view::HtmlViewEvent& e) {
                if (auto module = weak.upgrade())
                    module->update([&](MailModule& m, Ctx& ctx) { m.on_html_view_event(e, ctx); });
            });
        return;
    }
    html_view_->update([&](html_view::view::HtmlView& view, html_view::view::HtmlView::Context& c) {
        view.set_labels(c, reading::html_view_labels());
        view.set_html(c, std::move(html));
    });
}

// Stored for a view that is made later and passed on at once to one that exists, so it can be
// called before or after the first message is shown.
void MailModule::set_image_loader(html_view::fetch::ImageLoader loader) {
    image_loader_ = std::move(loader);
    if (html_view_)
        html_view_->update(
            [&](html_view::view::HtmlView& view, html_view::view::HtmlView::Context& c) {
                view.set_image_loader(c, image_loader_);
            });
}

void MailModule::on_html_view_event(const html_view::view::HtmlViewEvent& event, Ctx& ctx) {
    namespace ev = html_view::view::events;
    // The branch is chosen per event type at compile time. A type without a branch compiles to
    // nothing, so a new kind of event is ignored here until it gets one.
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ev::MailtoActivated>)
                open_mail_link(e.address, window_, ctx);
            else if constexpr (std::is_same_v<E, ev::RemotePicturesBlocked>)
                ctx.notify(); // the pane reads the count from the view
            else if constexpr (std::is_same_v<E, ev::LayoutApplied>)
                on_body_shown(ctx);
            else if constexpr (std::is_same_v<E, ev::SaveImageRequested>)
                save_body_image(e.url, e.bytes, window_, ctx);
            else if constexpr (std::is_same_v<E, ev::RenderFailed>)
                show_plain_fallback(ctx);
            // Hovering, opening a web link, a refused link and copying change nothing here.
        },
        event);
}

void MailModule::open_mail_link(std::string_view target, const WindowHandle& window, Ctx&) {
    // Compose gets the address without a display name. A target that yields no address does
    // nothing, and neither does a click when the compose hook is missing.
    const std::optional<std::string> address = reading::mail_link_address(target);
    if (!address || !compose_.new_message_to)
        return;
    compose_.new_message_to({Participant{std::nullopt, *address}}, window);
}

// Runs after each applied layout: first the pictures, then the look for an invitation.
// `invitation_checked_id_` keeps a further layout of the same message, for example after its
// pictures were allowed, from announcing the invitation twice. It holds one id, so the
// announcement can come again after another message's invitation.
void MailModule::on_body_shown(Ctx& ctx) {
    allow_trusted_images(ctx);
    if (selected_message_ && shown_body_ && invitation_checked_id_ != selected_message_) {
        if (std::optional<cs::Attachment> invitation =
                reading::find_invitation(shown_body_->attachments)) {
            std::optional<std::string> text;
            const cs::AttachmentData data =
                source_->attachment_data(*selected_message_, invitation->id);
            // If the bytes are not ready, `text` stays empty and the event goes out all the same,
            // so its receiver has to expect an invitation without text.
            if (const auto* ready = std::get_if<cs::attachment_data::Ready>(&data);
                ready && ready->bytes) {
                const std::string_view bytes(reinterpret_cast<const char*>(ready->bytes->data()),
                                             ready->bytes->size());
                // Decoding and encoding again makes valid UTF-8 out of whatever bytes the
                // attachment holds.
                text = ostrel_core::text::encode_utf8(ostrel_core::text::decode_utf8_lossy(bytes));
            }
            const std::optional<cs::Message> message = source_->message(*selected_message_);
            // Looked for once per message, whether the bytes were there or not.
            invitation_checked_id_ = selected_message_;
            ctx.emit(MailModuleEvent{Invitation{*selected_message_, std::move(*invitation),
                                                std::move(text),
                                                message ? message->from.email : std::string()}});
        }
    }
    ctx.notify();
}

// Shows remote pictures unasked when the sender is in `trusted_picture_senders_` and the message's
// `auth` state is 1; being in the list is not enough by itself. The message is looked up in
// `rows_`, so one that is shown without a row gets no pictures this way.
void MailModule::allow_trusted_images(Ctx& ctx) {
    if (!selected_message_ || !shown_body_ || !html_view_ || !rows_)
        return;
    const auto row = std::ranges::find_if(
        *rows_, [&](const cs::SharedMessage& m) { return m->id == *selected_message_; });
    if (row == rows_->end())
        return;
    const cs::Message& message = **row;
    const reading::ReadingState state = reading::reading_state(
        message, shown_body_, reading::folder_role(*source_, message.folder));
    const auto& view = html_view_->read();
    // Pictures already allowed, or none to load, end it here. This runs after each layout, so
    // without the first test an allowance could lead to a layout and that to the next allowance.
    if (view.remote_images_allowed() || view.remote_image_count() == 0 || state.auth != 1 ||
        !reading::address_in_list(trusted_picture_senders_, message.from.email))
        return;
    show_remote_pictures(ctx);
}

// Tried once per message: if the plain text fails to render as well, the second event finds the id
// already set and returns instead of going round again. `show_body_content` reads the same id and
// shows the text when the message is opened again.
void MailModule::show_plain_fallback(Ctx& ctx) {
    if (!selected_message_ || !shown_body_ || !html_view_ ||
        plain_fallback_id_ == selected_message_)
        return;
    std::string html = reading::plain_text_to_html(shown_body_->text);
    plain_fallback_id_ = selected_message_;
    html_view_->update([&](html_view::view::HtmlView& view, html_view::view::HtmlView::Context& c) {
        view.set_html(c, std::move(html));
    });
    ctx.notify();
}

// Hands over the HTML part whatever its size, past the limit that `display_html` keeps. The
// remembered id makes `show_body_content` do the same later, unless the message also fell back to
// plain text, which is tested first.
void MailModule::show_large_anyway(Ctx& ctx) {
    if (!selected_message_ || !shown_body_ || !shown_body_->html || !html_view_)
        return;
    shown_anyway_id_ = selected_message_;
    std::string html = *shown_body_->html;
    html_view_->update([&](html_view::view::HtmlView& view, html_view::view::HtmlView::Context& c) {
        view.set_html(c, std::move(html));
    });
    ctx.notify();
}

void MailModule::save_body_image(std::string_view url,
                                 const std::shared_ptr<const std::string>& bytes,
                                 const WindowHandle& window, Ctx& ctx) {
    // Without bytes there is nothing to write, so the user gets a notice and no file is made.
    if (!bytes) {
        push_notice(window,
                    kit::Notification::error(ostrel_i18n::tr("mail-attachment-unavailable")));
        return;
    }
    save_attachment_bytes(reading::image_file_name(url, *bytes), FileBytes::of(bytes), window, ctx);
}

void MailModule::set_app_notice(std::optional<AppNotice> notice, Ctx& ctx) {
    app_notice_ = std::move(notice);
    ctx.notify();
}

// Asks for the bodies of up to five neighbours, the nearest first and the following row before the
// previous one. At row 0 of 3 the steps 1, −1, 2, −2, 3 leave rows 1 and 2. A message without a
// row has no neighbours, and nothing is asked.
void MailModule::prefetch_around(const MessageId& id) const {
    if (!rows_)
        return;
    const auto& rows = *rows_;
    const auto at =
        std::ranges::find_if(rows, [&](const cs::SharedMessage& m) { return m->id == id; });
    if (at == rows.end())
        return;
    // Signed, because the steps back from the first rows go below zero, which an unsigned index
    // would turn into a huge number.
    const auto index = static_cast<std::ptrdiff_t>(at - rows.begin());
    const auto size = static_cast<std::ptrdiff_t>(rows.size());
    std::vector<MessageId> ids;
    for (const std::ptrdiff_t step : {1, -1, 2, -2, 3}) {
        const std::ptrdiff_t other = index + step;
        if (other >= 0 && other < size)
            ids.push_back(rows[static_cast<std::size_t>(other)]->id);
    }
    if (!ids.empty())
        source_->request_bodies(ids);
}

// Marks the message as read if the setting asks for it, at most one row is selected and the
// message is still unread. The last test also spares a reload each time a message already read is
// opened.
void MailModule::mark_read_on_open(const MessageId& id, Ctx& ctx) {
    // While several rows are selected the pane shows their count, not the message.
    if (!display_.mark_read_on_open || children->list.read().selected.size() > 1)
        return;
    const std::optional<cs::Message> message = source_->message(id);
    if (!message || !message->unread)
        return;
    const MessageId ids[] = {id};
    source_->set_unread(ids, false);
    reload_message_list(ctx);
}

// Completes `show_selected_message` for a body that was not at hand. It is called after each
// source change and returns at once when a body is shown already or no message is selected.
void MailModule::load_selected_message(const WindowHandle&, Ctx& ctx) {
    if (shown_body_ || !selected_message_)
        return;
    shown_body_ = source_->open_message(*selected_message_);
    if (!shown_body_)
        return;
    show_body_content();
    // `load_state_` keeps how the wait went: 1 below 250 ms, 2 from 250 ms on or once the loading
    // state was shown. A body that was there at once has no start time and leaves the value as it
    // is.
    if (load_started_) {
        const bool late = slow_load_ || ctx.app().now() - *load_started_ >=
                                            std::chrono::milliseconds(kSlowLoadMs);
        load_state_ = late ? 2 : 1;
    }
    load_started_.reset();
    loading_message_.reset();
    slow_load_ = false;
    slow_load_task_ = {};
    answer_receipt_request(window_, ctx);
    ctx.notify();
}

// Settles a receipt request without the user, for settings other than Ask. Never records it as
// answered and sends nothing; otherwise an automatic receipt goes out. The reading state is worked
// out from the body, so this is tried on selection and again when a late body arrives.
void MailModule::answer_receipt_request(const WindowHandle&, Ctx& ctx) {
    if (!selected_message_ || !shown_body_ || display_.read_receipts == list::ReadReceipts::Ask)
        return;
    const std::optional<cs::Message> message = source_->message(*selected_message_);
    if (!message)
        return;
    const reading::ReadingState state = reading::reading_state(
        *message, shown_body_, reading::folder_role(*source_, message->folder));
    if (state.offer_receipt != 1)
        return;
    const MessageId id = *selected_message_;
    bool sent = false;
    if (display_.read_receipts == list::ReadReceipts::Never) {
        source_->set_receipt_answered(id);
    } else {
        // Only a request that plainly comes from the sender goes out unasked; anything else,
        // and a send the source refuses, is left to the notice.
        if (!reading::receipt_request_plausible(*source_, id))
            return;
        const cs::R<void> done = source_->send_receipt(
            id, cs::ReceiptMode::Automatic,
            reading::build_read_receipt(*source_, display_, id, now_instant()));
        if (!done)
            return;
        sent = true;
    }
    // Goes out for a declined request as well, with `sent` false, so the receiver can tell the two
    // apart.
    ctx.emit(MailModuleEvent{ReceiptAnswered{id, sent}});
    reload_message_list(ctx);
}

// Carries out the user's own answer and returns whether the request is settled. Declining just
// records the answer in the source. A failed send returns false before the notice is marked as
// handled, so the user can try again.
bool MailModule::send_read_receipt(const MessageId& id, bool send, const WindowHandle& window,
                                   Ctx& ctx) {
    if (send) {
        const cs::R<void> done = source_->send_receipt(
            id, cs::ReceiptMode::Manual,
            reading::build_read_receipt(*source_, display_, id, now_instant()));
        if (!done) {
            if (std::holds_alternative<cs::mail_error::Unsupported>(done.error()))
                push_notice(window, kit::Notification::warning(
                                        ostrel_i18n::tr("mail-reading-receipt-send-unsupported")));
            else
                push_notice(window, kit::Notification::error(source::error_text(done.error())));
            ctx.emit(MailModuleEvent{ReceiptAnswered{id, false}});
            // The request stays open, and so does its notice.
            return false;
        }
    } else {
        source_->set_receipt_answered(id);
    }
    ctx.emit(MailModuleEvent{ReceiptAnswered{id, send}});
    // Marks this message's receipt notice as dealt with, by the same set that `dismiss_notice`
    // uses for the other kinds.
    handled_notices_.insert({id.str(), kReceiptNotice});
    reload_message_list(ctx);
    ctx.notify();
    return true;
}

// Goes to the message's folder, selects its row and shows it. If the source does not know the
// message or its folder, it returns false before anything has changed.
bool MailModule::reveal_message(const MessageId& id, const WindowHandle& window, Ctx& ctx) {
    const std::optional<cs::Message> message = source_->message(id);
    if (!message)
        return false;
    const std::optional<Folder> folder = source_->folder(message->folder);
    if (!folder)
        return false;
    // The tree's row is selected first and `select_folder` is called in any case: if the tree's
    // event has already changed the folder, the call returns early.
    children->tree.update([&](kit::TreeState& tree, kit::TreeState::Context& tctx) {
        if (auto row = tree.index_of(folder_item_id(folder->id.view())))
            tree.select_index(*row, tctx);
    });
    select_folder(folder->id, window, ctx);
    // `select_folder` does not reload when the folder was current before. Without this reload a
    // message that has just come into it might have no row for `select_id` to find.
    reload_message_list(ctx);
    children->list.update([&](ml::MessageListState& list, ml::MessageListState::Context& lctx) {
        list.select_id(id.str(), lctx);
    });
    // Called directly as well, so the message is shown even when a filter or a search leaves it
    // without a row.
    show_selected_message(id, window, ctx);
    return true;
}

// The first attachment with the content id wins. The pointer leads into `body` and is valid only
// as long as that is unchanged.
const cs::Attachment* inline_attachment(const cs::MessageBody& body, std::string_view reference) {
    for (const cs::Attachment& a : body.attachments)
        if (cs::attachment_has_content_id(a, reference))
            return &a;
    return nullptr;
}

// Answers the view's requests for pictures that the message carries itself. No matching
// attachment, or one that is unavailable, is answered with no value, a ready one with its bytes.
// One still loading gets no answer yet, so this has to be called again after the source changed.
void MailModule::supply_inline_images() const {
    if (!html_view_ || !shown_body_ || !selected_message_)
        return;
    const std::vector<std::string> pending = html_view_->read().pending_inline_images();
    std::vector<std::pair<std::string, std::optional<std::string>>> answers;
    for (const std::string& reference : pending) {
        const cs::Attachment* match = inline_attachment(*shown_body_, reference);
        if (!match) {
            answers.emplace_back(reference, std::nullopt);
            continue;
        }
        const cs::AttachmentData data = source_->attachment_data(*selected_message_, match->id);
        if (const auto* ready = std::get_if<cs::attachment_data::Ready>(&data)) {
            std::string bytes;
            if (ready->bytes)
                bytes.assign(reinterpret_cast<const char*>(ready->bytes->data()),
                             ready->bytes->size());
            answers.emplace_back(reference, std::move(bytes));
        } else if (std::holds_alternative<cs::attachment_data::Unavailable>(data)) {
            answers.emplace_back(reference, std::nullopt);
        }
        // Still on its way: a later change asks again.
    }
    if (answers.empty())
        return;
    // The answers are gathered first and handed over in one update, so the view is not held while
    // the source is asked.
    html_view_->update([&](html_view::view::HtmlView& view, html_view::view::HtmlView::Context& c) {
        for (auto& [reference, bytes] : answers)
            view.set_inline_image(c, reference, std::move(bytes));
    });
}

// The key is the message together with the kind, so dismissing one notice leaves the message's
// others in place. A repeat inserts nothing and causes no redraw.
void MailModule::dismiss_notice(const MessageId& id, std::uint8_t kind, Ctx& ctx) {
    if (handled_notices_.insert({id.str(), kind}).second)
        ctx.notify();
}

void MailModule::show_remote_pictures(Ctx& ctx) {
    if (!html_view_)
        return;
    html_view_->update([](html_view::view::HtmlView& view, html_view::view::HtmlView::Context& c) {
        view.allow_remote_images(c);
    });
    ctx.notify();
}

// Shows the pictures now whether or not the address was in the list, but adds and announces it
// once. A blank address ends it before pictures are allowed.
void MailModule::trust_picture_sender(std::string_view address, Ctx& ctx) {
    const std::string_view trimmed = ostrel_core::text::trim(address);
    if (trimmed.empty())
        return;
    // Asked before the list grows; afterwards the address would be found in it and the event would
    // not go out.
    const bool known = reading::address_in_list(trusted_picture_senders_, trimmed);
    if (!known)
        trusted_picture_senders_.emplace_back(trimmed);
    show_remote_pictures(ctx);
    if (!known)
        ctx.emit(MailModuleEvent{TrustedPictureSender{std::string(trimmed)}});
}

// Replaces the list with the given one, trimmed and without blanks or repeats; the first spelling
// of an address is kept. The shown message is then judged again, so its pictures may appear at
// once. Pictures already allowed are not taken back.
void MailModule::set_trusted_picture_senders(const std::vector<std::string>& senders, Ctx& ctx) {
    trusted_picture_senders_.clear();
    // A set of the address rule's keys keeps a long kept list linear.
    std::unordered_set<std::string> seen;
    for (const std::string& address : senders) {
        const std::string_view trimmed = ostrel_core::text::trim(address);
        if (!trimmed.empty() && seen.insert(reading::address_key(trimmed)).second)
            trusted_picture_senders_.emplace_back(trimmed);
    }
    allow_trusted_images(ctx);
    ctx.notify();
}

// The delivery commands share their end: `finish_operation` shows an error if there is one and
// rebuilds the tree and the list either way.
void MailModule::retry_delivery(const MessageId& id, const WindowHandle& window, Ctx& ctx) {
    const cs::R<void> done = source_->retry_send(id);
    finish_operation(done ? std::nullopt : std::optional(done.error()), window, ctx);
}

void MailModule::edit_failed_delivery(const MessageId& id, const WindowHandle& window, Ctx& ctx) {
    const cs::R<MessageId> done = source_->edit_failed_send(id);
    // Rebuilds the tree and the list first, so that the draft's folder is in the tree when
    // `reveal_message` looks for its row.
    finish_operation(done ? std::nullopt : std::optional(done.error()), window, ctx);
    // The draft it became is shown, in its folder.
    if (done)
        (void)reveal_message(*done, window, ctx);
}

void MailModule::cancel_delivery(const MessageId& id, const WindowHandle& window, Ctx& ctx) {
    const cs::R<MessageId> done = source_->cancel_scheduled(id);
    // `finish_operation` reports errors alone, so the success is told here.
    if (done)
        push_notice(window, kit::Notification::info(ostrel_i18n::tr("mail-delivery-cancelled")));
    finish_operation(done ? std::nullopt : std::optional(done.error()), window, ctx);
}

// Holds for the shown message: `show_selected_message` sets it back when another one is chosen.
void MailModule::toggle_show_light(Ctx& ctx) {
    show_light_ = !show_light_;
    ctx.notify();
}

// Opening shows the message and moves the focus on, while a changed selection shows it and leaves
// the focus alone. Other kinds of list events change nothing here.
void MailModule::on_message_list_event(const ml::MessageListEvent& event,
                                       const WindowHandle& window, Ctx& ctx) {
    if (const auto* open = std::get_if<ml::MessageListEvent::Open>(&event.value)) {
        open_message(list::activated_message(open->id), window, ctx);
        return;
    }
    if (std::holds_alternative<ml::MessageListEvent::SelectionChanged>(event.value)) {
        // Kept because `show_selected_message` returns early for the same message and then does
        // not mark it as read. The comparison below catches that case.
        const std::optional<MessageId> before = selected_message_;
        show_selected_message(list::selected_message(children->list.read()), window, ctx);
        // Back from several rows to the one under the cursor: the pane shows it now.
        if (selected_message_ && selected_message_ == before)
            mark_read_on_open(*selected_message_, ctx);
        // The ribbon follows every selection, also one that shows the same message.
        ctx.notify();
    }
}

void MailModule::open_message(const MessageId& id, const WindowHandle& window, Ctx& ctx) {
    show_selected_message(id, window, ctx);
    // The compose sessions decide where the focus goes once the selection settled.
    if (compose_.opened)
        compose_.opened(id, window);
    else
        body_focus_.focus();
    ctx.notify();
}

// The commands ask this when they run, so they act on the selection of that moment and not on the
// one a menu was built for. The ids come from the widget itself; `selected_messages` looks the
// same selection up in `rows_`.
std::vector<MessageId> MailModule::selected_message_ids() const {
    std::vector<MessageId> out;
    for (std::string& key : children->list.read().selected_rows())
        out.emplace_back(std::move(key));
    return out;
}

// Needs exactly one selected message; with none or several nothing is sent. Indices past the end
// of `rows_` do not count.
void MailModule::reply_with_meeting(Ctx& ctx) {
    const ml::MessageListState& list = children->list.read();
    // The pointers lead into the shared rows, so the list must not be reloaded while they are in
    // use.
    std::vector<const cs::Message*> picked;
    for (ml::RowIndex row : list.selected)
        if (rows_ && row < rows_->size())
            picked.push_back((*rows_)[row].get());
    if (picked.size() != 1)
        return;
    ctx.emit(MailModuleEvent{
        MeetingRequest{picked.front()->subject, meeting_participants(*picked.front())}});
}

// Delete, archive and move take the same course: refuse while a response is open, take the
// selection, run the command, then `complete_command`. `visible_ids` is read before the command
// runs, while the rows still hold the messages that are about to go.
void MailModule::delete_selected(const WindowHandle& window, Ctx& ctx) {
    // A response being written keeps the message it answers.
    if (selected_message_ && compose_.open_response && compose_.open_response(selected_message_))
        return;
    const std::vector<MessageId> selected = selected_message_ids();
    if (selected.empty())
        return;
    const usecases::CommandReport report =
        usecases::delete_command(*source_, visible_ids(), selected);
    complete_command(report.outcome.next_selection, report.notifications(), window, ctx);
}

std::vector<MessageId> MailModule::visible_ids() const {
    std::vector<MessageId> visible;
    if (rows_) {
        visible.reserve(rows_->size());
        for (const cs::SharedMessage& m : *rows_)
            visible.push_back(m->id);
    }
    return visible;
}

// Reloads first, because the next message's row has to be found among the remaining ones. Without
// a next message the selection is left to the reload. The focus goes to the list last, so the
// keyboard can carry on from the new row.
void MailModule::complete_command(const std::optional<MessageId>& next,
                                  std::vector<kit::Notification> notices,
                                  const WindowHandle& window, Ctx& ctx) {
    reload_message_list(ctx);
    if (next)
        children->list.update([&](ml::MessageListState& list, ml::MessageListState::Context& lctx) {
            list.select_id(next->str(), lctx);
        });
    for (kit::Notification& notice : notices)
        push_notice(window, std::move(notice));
    children->list.read().focus.focus();
    ctx.notify();
}

// Follows the course of `delete_selected`, but asks `open_response()` also when no message is
// shown, so an open new message holds it back too.
void MailModule::archive_selected(const WindowHandle& window, Ctx& ctx) {
    if (open_response())
        return;
    const std::vector<MessageId> selected = selected_message_ids();
    if (selected.empty())
        return;
    const usecases::CommandReport report =
        usecases::archive_command(*source_, visible_ids(), selected);
    complete_command(report.outcome.next_selection, report.notifications(), window, ctx);
}

void MailModule::move_selection_to(const FolderId& target, const WindowHandle& window, Ctx& ctx) {
    if (open_response())
        return;
    const std::vector<MessageId> selected = selected_message_ids();
    if (selected.empty())
        return;
    const usecases::CommandReport report =
        usecases::move_command(*source_, visible_ids(), selected, target);
    complete_command(report.outcome.next_selection, report.notifications(), window, ctx);
}

// The result is not needed, as the reload reads the new state from the source. The selection is
// not touched here, so the next call acts on the same messages.
void MailModule::toggle_read_selected(Ctx& ctx) {
    (void)usecases::toggle_read(*source_, selected_message_ids());
    reload_message_list(ctx);
    ctx.notify();
}

void MailModule::toggle_flagged_selected(Ctx& ctx) {
    (void)usecases::toggle_flagged(*source_, selected_message_ids());
    reload_message_list(ctx);
    ctx.notify();
}

// Choosing the filter already in use costs no reload.
void MailModule::set_list_filter(list::ListFilter filter, Ctx& ctx) {
    if (filter == list_filter_)
        return;
    list_filter_ = filter;
    reload_message_list(ctx);
    ctx.notify();
}

// Returns copies, so a menu or ribbon built from them does not change with a later reload. Indices
// past the end of `rows_` are skipped.
std::vector<cs::Message> MailModule::selected_messages() const {
    std::vector<cs::Message> out;
    const ml::MessageListState& list = children->list.read();
    for (ml::RowIndex row : list.selected)
        if (rows_ && row < rows_->size())
            out.push_back(*(*rows_)[row]);
    return out;
}

// False without the compose hook. When no message is shown the hook gets an empty id and answers
// for the new message.
bool MailModule::open_response() const {
    return compose_.open_response && compose_.open_response(selected_message_);
}

namespace {

// A command of the ribbon or the menu: enters the module's update with the window it came from.
template <class F> auto module_command(const ui_kit::Weak<MailModule>& weak, F fn) {
    // The closure owns its copy of `fn` and the weak handle, so it may outlive the ribbon it was
    // made for and does nothing once the module has ended.
    return [weak, fn](QWidget* widget) {
        auto module = weak.upgrade();
        if (!module)
            return;
        // Without a widget the handle is empty, and `push_notice` then turns to the module's own
        // window.
        const WindowHandle window = widget ? WindowHandle::of(widget) : WindowHandle();
        module->update([&](MailModule& m, MailModule::Ctx& ctx) { fn(m, window, ctx); });
    };
}

} // namespace

// Gathers the module's state, lets `read_inputs` add what the source knows, and wires each button
// to a command. The result is a picture of this moment, so a change must `notify` for the ribbon
// to follow. Without their compose hooks the new message and response actions stay empty.
std::vector<ostrel_ui::ribbon::RibbonGroup> MailModule::ribbon(const WindowHandle&) const {
    namespace rb = ostrel_mail_ui::ribbon;
    const ui_kit::Weak<MailModule> weak = self_;
    rb::ModuleState state;
    state.current_folder = current_folder_;
    state.open_response = open_response();
    state.search_all_folders = search_all_folders_;
    state.filter = list_filter_;
    state.show_light = show_light_;
    state.theme = ui_kit::App::current().theme().appearance();
    if (display_.categories)
        state.categories = *display_.categories;
    state.category_handle = category_handle();
    rb::RibbonInputs in = rb::read_inputs(*source_, state);
    // The selected rows themselves: a search's server hits have no record in the source.
    in.selected = selected_messages();
    // Worked out after `in.selected` was replaced, since it is built from the selected messages.
    in.categories =
        categories::category_menu_data(state.categories, in.selected, state.category_handle);

    rb::RibbonActions actions;
    if (compose_.new_message)
        actions.new_message = module_command(
            weak, [](MailModule& m, const WindowHandle& w, Ctx& ctx) { m.new_message(w, ctx); });
    if (compose_.start_response)
        actions.start_response = [weak](QWidget* widget, std::uint8_t kind) {
            // A command made by `module_command` takes the widget and nothing else, so `kind` is
            // bound first and the command called on the spot. The move target and the filter are
            // passed in the same way.
            module_command(weak, [kind](MailModule& m, const WindowHandle& w, Ctx& ctx) {
                m.respond(static_cast<ResponseKind>(kind), w, ctx);
            })(widget);
        };
    actions.delete_selected = module_command(
        weak, [](MailModule& m, const WindowHandle& w, Ctx& ctx) { m.delete_selected(w, ctx); });
    actions.archive_selected = module_command(
        weak, [](MailModule& m, const WindowHandle& w, Ctx& ctx) { m.archive_selected(w, ctx); });
    actions.move_to = [weak](QWidget* widget, const FolderId& target) {
        module_command(weak, [target](MailModule& m, const WindowHandle& w, Ctx& ctx) {
            m.move_selection_to(target, w, ctx);
        })(widget);
    };
    actions.reply_with_meeting = module_command(
        weak, [](MailModule& m, const WindowHandle&, Ctx& ctx) { m.reply_with_meeting(ctx); });
    actions.toggle_read = module_command(
        weak, [](MailModule& m, const WindowHandle&, Ctx& ctx) { m.toggle_read_selected(ctx); });
    actions.toggle_flagged = module_command(
        weak, [](MailModule& m, const WindowHandle&, Ctx& ctx) { m.toggle_flagged_selected(ctx); });
    actions.set_filter = [weak](QWidget* widget, usecases::ListFilter filter) {
        module_command(weak, [filter](MailModule& m, const WindowHandle&, Ctx& ctx) {
            m.set_list_filter(filter, ctx);
        })(widget);
    };
    actions.send_receive = module_command(
        weak, [](MailModule& m, const WindowHandle& w, Ctx& ctx) { m.send_receive(w, ctx); });
    actions.toggle_show_light = module_command(
        weak, [](MailModule& m, const WindowHandle&, Ctx& ctx) { m.toggle_show_light(ctx); });
    // The dialog's confirmation enters the module on its own, so no update is held here.
    actions.new_folder = [weak](QWidget* widget, const cs::AccountId& account,
                                const FolderId& parent) {
        if (auto module = weak.upgrade())
            module->read().new_folder_dialog(account, parent,
                                             widget ? WindowHandle::of(widget) : WindowHandle());
    };
    return rb::home_groups(in, actions);
}

// Describes the selection in a scene and hands it over with the operations. The scene refers to
// the locals here, so it must not be kept after the call. The operations stay with the menu and
// hold the weak handle and the window instead.
void MailModule::message_menu(kit::Menu& menu, const WindowHandle& window) const {
    const ui_kit::Weak<MailModule> weak = self_;
    const std::vector<cs::Message> selected = selected_messages();
    const std::vector<folder_dialogs::MoveMenuEntry> targets =
        usecases::move_entries(*source_, current_folder_, search_all_folders_);
    // Stands for the categories when the settings bring none. It is a named local, since a span of
    // a temporary would point to nothing after the statement.
    const std::vector<categories::Category> none;
    const list::MessageMenuScene scene{
        *source_, selected, open_response(),
        display_.categories ? std::span<const categories::Category>(*display_.categories)
                            : std::span<const categories::Category>(none),
        targets};
    auto run = [weak, window](auto fn) {
        // Makes a handler without arguments out of a function that needs the module and the
        // window. The update begins when the entry is chosen, not when the menu is built.
        return [weak, window, fn] {
            if (auto module = weak.upgrade())
                module->update([&](MailModule& m, Ctx& ctx) { fn(m, window, ctx); });
        };
    };
    list::MessageMenuActions actions;
    if (compose_.start_response)
        actions.start_response = [run](std::uint8_t kind) {
            run([kind](MailModule& m, const WindowHandle& w, Ctx& ctx) {
                m.respond(static_cast<ResponseKind>(kind), w, ctx);
            })();
        };
    if (compose_.open_draft)
        actions.open_draft = run([](MailModule& m, const WindowHandle& w, Ctx&) {
            // Both are tested again when the entry runs, as the shown message may have changed
            // since the menu was built.
            if (m.selected_message_ && m.compose_.open_draft)
                m.compose_.open_draft(*m.selected_message_, w);
        });
    // The selection is read when the entry runs; if it is no longer exactly one message, nothing
    // opens.
    actions.open_message = run([](MailModule& m, const WindowHandle& w, Ctx& ctx) {
        if (const std::vector<MessageId> ids = m.selected_message_ids(); ids.size() == 1)
            m.open_message(ids.front(), w, ctx);
    });
    actions.toggle_read =
        run([](MailModule& m, const WindowHandle&, Ctx& ctx) { m.toggle_read_selected(ctx); });
    actions.toggle_flagged =
        run([](MailModule& m, const WindowHandle&, Ctx& ctx) { m.toggle_flagged_selected(ctx); });
    actions.archive_selected =
        run([](MailModule& m, const WindowHandle& w, Ctx& ctx) { m.archive_selected(w, ctx); });
    actions.delete_selected =
        run([](MailModule& m, const WindowHandle& w, Ctx& ctx) { m.delete_selected(w, ctx); });
    actions.move_selection_to = [run](const FolderId& target) {
        run([target](MailModule& m, const WindowHandle& w, Ctx& ctx) {
            m.move_selection_to(target, w, ctx);
        })();
    };
    actions.save_message_as_file = run([](MailModule& m, const WindowHandle& w, Ctx& ctx) {
        if (const std::vector<MessageId> ids = m.selected_message_ids(); ids.size() == 1)
            m.save_message_as_file(ids.front(), w, ctx);
    });
    actions.save_messages_to_folder = run([](MailModule& m, const WindowHandle& w, Ctx& ctx) {
        if (std::vector<MessageId> ids = m.selected_message_ids(); !ids.empty())
            m.save_messages_to_folder(std::move(ids), w, ctx);
    });
    actions.categories = category_handle();
    list::message_context_menu(scene, actions, menu);
}

// The target is a function, so the source and the selection are looked up when it is called and
// not when the handle is made. It also brings a callback that reloads the list after the
// categories changed. No value means that the module has ended.
categories::CategoryMenuHandle MailModule::category_handle() const {
    const ui_kit::Weak<MailModule> weak = self_;
    categories::CategoryMenuHandle handle;
    handle.target = [weak]() -> std::optional<categories::CategoryMenuHandle::Target> {
        auto module = weak.upgrade();
        if (!module)
            return std::nullopt;
        return categories::CategoryMenuHandle::Target{
            module->read().source(), module->read().selected_message_ids(), [weak] {
                if (auto m = weak.upgrade())
                    m->update([](MailModule& mm, Ctx& ctx) { mm.reload_message_list(ctx); });
            }};
    };
    return handle;
}

void MailModule::send_receive(const WindowHandle& window, Ctx& ctx) {
    kit::Notification notice = usecases::send_receive(*source_, display_);
    reload_message_list(ctx);
    push_notice(window, std::move(notice));
    ctx.notify();
}

void MailModule::focus_search() const {
    children->search.read().input.read().focus.focus();
}

// False means that there is no compose hook and nothing was done. `respond` and `send_shown` use
// the same sign.
bool MailModule::new_message(const WindowHandle& window, Ctx& ctx) {
    if (!compose_.new_message)
        return false;
    compose_.new_message(window);
    ctx.notify();
    return true;
}

// A response already open for the shown message gets the focus instead of a second one being
// started. Otherwise a new one starts if exactly one message is the target. With several selected
// nothing starts, yet the result is true, as the command was handled.
bool MailModule::respond(ResponseKind kind, const WindowHandle& window, Ctx& ctx) {
    if (!compose_.start_response)
        return false;
    if (compose_.focus_open_response && compose_.focus_open_response(selected_message_, window))
        return true;
    std::vector<MessageId> selected = selected_message_ids();
    // A message file window shows its message without selecting a row for it.
    if (selected.empty() && selected_message_)
        selected.push_back(*selected_message_);
    if (selected.size() == 1)
        compose_.start_response(selected.front(), kind, window);
    ctx.notify();
    return true;
}

bool MailModule::send_shown(const WindowHandle& window, Ctx& ctx) {
    if (!compose_.send_shown)
        return false;
    compose_.send_shown(selected_message_, window);
    ctx.notify();
    return true;
}

// Gathered at the first call and kept until `on_source_changed` drops it, so the returned
// reference should not be held across a source change.
const std::vector<search::SearchContact>& MailModule::known_addresses(Ctx&) {
    if (!known_addresses_)
        known_addresses_ =
            ostrel_mail_ui::module::known_addresses(*source_, accounts_with_folders());
    return *known_addresses_;
}

// ---- search --------------------------------------------------------------------------------

void MailModule::set_search_text(std::string text, Ctx& ctx) {
    if (text == search_text_)
        return;
    search_text_ = std::move(text);
    // With an index the list keeps its rows until the results arrive, after the typing delay. In
    // the other cases it is reloaded at once.
    if (search_index_ && !blank(search_text_)) {
        update_search(true, ctx);
    } else {
        // Blank text shows the folder; without an index the reload asks the source.
        search_task_ = {};
        reload_message_list(ctx);
    }
    ctx.notify();
}

// Built from the folders, the settings and the present second, so the same text may give a
// different query at another time.
ostrel_core::search::SearchQuery MailModule::search_query(std::string_view text) const {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return search::build_search_query(search::query_inputs(accounts_with_folders(), display_, now),
                                      text);
}

// The category names are gathered now, the people later: the contacts function is handed over
// without being called here, so a rebuild does not walk the mail. It gets copies of what it needs
// and does not refer to the module.
void MailModule::rebuild_search_suggestions(std::vector<AccountFolders> accounts) {
    std::vector<std::string> category_names;
    if (display_.categories)
        for (const categories::Category& c : *display_.categories)
            category_names.push_back(c.name);
    // Read once, when a suggestion first needs people: the addresses known by then, else every
    // folder's.
    search::ContactSource contacts = [source = source_, accounts, known = known_addresses_]() {
        return known ? *known : ostrel_mail_ui::module::known_addresses(*source, accounts);
    };
    *suggestions_ =
        search::search_suggestion_data(accounts, std::move(category_names), std::move(contacts));
}

// Starts an index search for the present text, scope and order. Blank text or no folder drops the
// pending task instead. The request is put together now, even when it waits for the delay, and its
// results come back through `apply_search_results`.
void MailModule::update_search(bool delay, Ctx& ctx) {
    if (!search_index_)
        return;
    if (!current_folder_ || blank(search_text_)) {
        search_task_ = {};
        return;
    }
    const Folder& folder = *current_folder_;
    // Names the search by text, scope and order. A search of all folders has the account's id
    // where the other has the folder's, and the 1 or 0 before it keeps the two apart.
    list::SearchKey key{search_text_, std::uint8_t(search_all_folders_ ? 1 : 0),
                        search_all_folders_ ? folder.account : folder.id, search_by_date_};
    search::SearchRequest request;
    if (search_all_folders_) {
        // All folders means those of the current folder's account, not those of the other
        // accounts.
        for (const Folder& f : source_->folders(folder.account))
            request.folders.push_back(f.id);
    } else {
        request.folders.push_back(folder.id);
    }
    search_query_ = search_query(search_text_);
    request.query = *search_query_;
    request.order = search_by_date_ ? search::SearchOrder::Date : search::SearchOrder::Relevance;
    // Each search takes a new number when it is set up, and results with an older one are dropped.
    // If search 4 ends after search 5, the hits of 5 stay.
    const std::uint64_t generation = ++search_generation_;
    // The index is shared with the job; the job owns its request.
    auto run = [generation, key = std::move(key), request = std::move(request),
                index = search_index_](MailModule&, Ctx& c) mutable {
        const auto started = std::chrono::steady_clock::now();
        return c.background(
            [index, request = std::move(request)] {
                // `begin` times the index alone, while `started` also covers the wait for the
                // background job and the list reload.
                const auto begin = std::chrono::steady_clock::now();
                search::SearchOutcome outcome = index->search(request);
                return std::pair(std::move(outcome), std::chrono::steady_clock::now() - begin);
            },
            [generation, key = std::move(key),
             started](MailModule& m, Ctx& cc,
                      std::pair<search::SearchOutcome, std::chrono::nanoseconds> result) {
                m.apply_search_results(std::move(result.first), generation, key, started,
                                       result.second, cc);
            });
    };
    // `run` moves its key and request into the job, so it may be called once; the branch for no
    // delay therefore returns before the delayed one.
    if (!delay) {
        search_task_ = run(*this, ctx);
        return;
    }
    // A newer keystroke replaces this task while it waits.
    search_task_ = ctx.spawn_after(search::kSearchDelayMs,
                                   [run = std::make_shared<decltype(run)>(std::move(run))](
                                       MailModule& m, Ctx& c) { m.search_task_ = (*run)(m, c); });
}

// Takes the results back in the module's update. They replace the hits in `search_state_`, and the
// reload then builds the rows from that state.
void MailModule::apply_search_results(search::SearchOutcome outcome, std::uint64_t generation,
                                      const list::SearchKey& key,
                                      std::chrono::steady_clock::time_point started,
                                      std::chrono::nanoseconds took, Ctx& ctx) {
    // A newer search runs, or this one failed: the list keeps what it shows.
    if (!outcome || generation != search_generation_)
        return;
    // Another text, scope or order begins with an empty state, so nothing of the former search
    // carries over. The same search run again keeps the state and has just its hits and details
    // replaced.
    if (!search_state_.key || *search_state_.key != key) {
        search_state_ = {};
        search_state_.key = key;
    }
    search_state_.hits.clear();
    search_state_.details.clear();
    // The order of the outcome becomes the order of `hits`. Details are kept by id and exist only
    // for hits with an excerpt.
    for (search::SearchHit& hit : *outcome) {
        if (!hit.excerpt.empty()) {
            list::HitDetail detail;
            detail.snippet = std::move(hit.excerpt);
            for (const auto& [start, end] : hit.ranges)
                detail.highlights.push_back({start, end});
            // The id is copied here because `hits` still needs it; the line further down moves it.
            search_state_.details.insert_or_assign(hit.id, std::move(detail));
        }
        search_state_.hits.push_back(std::move(hit.id));
    }
    reload_message_list(ctx);
    ctx.notify();
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    search::trace_search(rows_ ? rows_->size() : 0, ms(took),
                         ms(std::chrono::steady_clock::now() - started));
}

// The kept hits came from the former index, so they are dropped, and a search under way runs on
// the new one without the typing delay.
void MailModule::set_search_index(std::shared_ptr<const search::SearchIndex> index, Ctx& ctx) {
    search_index_ = std::move(index);
    search_state_ = {};
    if (!blank(search_text_))
        update_search(false, ctx);
    ctx.notify();
}

// The order is part of the index request, so the search has to run again. Without an index the
// reload gets the flag itself.
void MailModule::toggle_search_order(Ctx& ctx) {
    search_by_date_ = !search_by_date_;
    if (search_index_)
        update_search(false, ctx);
    else
        reload_message_list(ctx);
    ctx.notify();
}

// The scope is part of the request as well, so an index search under way runs again; otherwise a
// reload with the new flag is enough.
void MailModule::toggle_search_all_folders(Ctx& ctx) {
    search_all_folders_ = !search_all_folders_;
    if (search_index_ && !blank(search_text_))
        update_search(false, ctx);
    else
        reload_message_list(ctx);
    ctx.notify();
}

// ---- settings ------------------------------------------------------------------------------

void MailModule::set_display_settings(list::DisplaySettings display, Ctx& ctx) {
    // Equal settings return here and spare the work below. Otherwise the kept sender check is
    // given up, as the internal domains are among the settings, and then compose, the suggestions
    // and the list follow.
    if (display == display_)
        return;
    display_ = std::move(display);
    (void)sender_check_.take();
    if (compose_.settings_changed)
        compose_.settings_changed(display_);
    // The categories come with the settings.
    rebuild_search_suggestions(accounts_with_folders());
    reload_message_list(ctx);
    ctx.notify();
}

void MailModule::set_attachment_policy(
    const ostrel_core::attachment_policy::AttachmentPolicy& policy, Ctx& ctx) {
    if (policy == attachment_policy_)
        return;
    // The module's own copy and the shared one are kept in step. The shared object is written in
    // place; a new one would leave earlier holders with the old policy.
    attachment_policy_ = policy;
    *shared_policy_ = policy;
    ctx.notify();
}

void MailModule::set_contact_suggestions(std::shared_ptr<const ContactSuggestions> provider) {
    contact_suggestions_ = std::move(provider);
}

void MailModule::set_address_lookup(std::shared_ptr<const AddressLookup> lookup, Ctx& ctx) {
    sender_check_.set_directory(std::move(lookup));
    ctx.notify();
}

const sender_warning::CheckResult& MailModule::check_sender(const cs::Message& message) const {
    // The empty lists stand for accounts and domains that are not there. Being static they outlive
    // the call, so references to them stay valid.
    static const std::vector<Account> no_accounts;
    static const std::vector<std::string> no_domains;
    const std::vector<Account>& accounts = accounts_ ? *accounts_ : no_accounts;
    const std::vector<std::string>& domains =
        display_.internal_domains ? *display_.internal_domains : no_domains;
    return sender_check_.check(message,
                               {*source_, accounts, domains, selected_message_, shown_body_});
}

// ---- source line and notice ----------------------------------------------------------------

void MailModule::retry_source(Ctx& ctx) {
    // Asks for a sync and redraws; the list is not reloaded here.
    source_->sync_now();
    ctx.notify();
}

// ---- what the list pane shows --------------------------------------------------------------

bool MailModule::searching() const {
    return !blank(search_text_);
}

// A search goes before the folder. With neither, the title is empty.
std::string MailModule::list_title() const {
    if (searching())
        return ostrel_i18n::tr("mail-list-search-results");
    if (!current_folder_)
        return {};
    return folder_display_name(current_folder_->role, current_folder_->name);
}

std::string MailModule::list_status() const {
    // Collects the numbers for the line below the list, then chooses between the search text, with
    // the indexing share added, and the folder text.
    ListCounts counts;
    counts.shown = rows_ ? rows_->size() : 0;
    counts.unread = unread_rows_;
    // Selected indices past the rows do not count; no id is built for this.
    const ml::MessageListState& list = children->list.read();
    const std::size_t len = list.source ? list.source->len() : 0;
    // The selection is ordered, so `lower_bound` cuts off the indices past the end: with 10 rows
    // and 2, 9 and 12 selected, the count is 2. Without a list source the length is 0 and nothing
    // counts.
    counts.selected = static_cast<std::uint64_t>(
        std::distance(list.selected.begin(), list.selected.lower_bound(len)));
    if (searching()) {
        // Stays empty when there is no index or it reports no progress, and `indexing_suffix` then
        // adds nothing.
        std::optional<IndexProgress> progress;
        if (search_index_)
            if (const auto p = search_index_->progress())
                progress = IndexProgress{true, p->done, p->total};
        return search_hits_text(counts, search_all_folders_) + indexing_suffix(progress, true);
    }
    return list_status_text(counts);
}

// ---- for the shell -------------------------------------------------------------------------

std::vector<ostrel_ui::account_card::AccountCard> MailModule::source_status() const {
    // Before a sign-in the engine lists one account with neither name nor address; it is no
    // account of the user's and gets no card.
    std::vector<Account> shown;
    if (accounts_)
        for (const Account& account : *accounts_)
            if (!blank(account.name) || !blank(account.email))
                shown.push_back(account);
    return account_cards(*source_, shown, display_);
}

// Names the current folder also during a search, unlike `list_title`.
std::optional<std::string> MailModule::place() const {
    if (!current_folder_)
        return std::nullopt;
    return folder_display_name(current_folder_->role, current_folder_->name);
}

void MailModule::focus(const WindowHandle&) const {
    // The focus stays where it is if it is already inside the module, so a half-typed search keeps
    // the keys; otherwise the list gets them. A widget does not count as its own ancestor, so the
    // root is compared separately.
    QWidget* root = focus_handle_.widget();
    QWidget* focused = QApplication::focusWidget();
    if (root && focused && (focused == root || root->isAncestorOf(focused)))
        return;
    children->list.read().focus.focus();
}

} // namespace ostrel_mail_ui::module
