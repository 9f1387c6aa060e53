/*
 * Keeps the contact list, its counts and the selection in step with the store, the navigation
 * entry, the search text and the sort order. An operation changes one of these and then usually
 * runs rebuild_list, which reads the store and ends in apply_hint, where the selection is settled
 * and the views are notified; typing in the search only filters what was read last. A failed store
 * write becomes an error notice and leaves the list as it was. Deleting takes two steps, a
 * question sent out as an event and a later call with the confirmed copy. Editors report a save
 * through a subscription that holds the module weakly.
 */
#include "ostrel_people_ui/people_module.hpp"

#include "ostrel_people_ui/card_model.hpp"
#include "ostrel_people_ui/contact_editor.hpp"
#include "ostrel_people_ui/group_editor.hpp"
#include "ostrel_people_ui/texts.hpp"

#include <algorithm>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <utility>

namespace ostrel_people_ui::module {
namespace {

namespace fields = ostrel_jmap_contacts::fields;
namespace sp = ostrel_ui::split_panes;
using ostrel_jmap_contacts::state::BookKind;

// Navigation, list, and the card taking the rest.
std::vector<sp::PaneDescriptor> people_panes() {
    using sp::PaneSpec;
    return {{PaneSpec{std::nullopt, 248, 160, false}, ostrel_i18n::tr("people-panes-resize-nav")},
            {PaneSpec{std::nullopt, 340, 240, false}, ostrel_i18n::tr("people-panes-resize-list")},
            {PaneSpec{std::nullopt, 0, 320, true}, {}}};
}

// The questions and notices that name a contact or group are built here, so a very long name is
// shortened in each of them.
std::string with_name(std::string_view key, std::string_view name) {
    return ostrel_i18n::tr_args(key, {{"name", message_name(name)}});
}

// The id after `id` in `ids`, the one before when it is the last; none when it is the only one
// or not there.
std::optional<std::string> neighbour(const std::vector<std::string>& ids, std::string_view id) {
    const auto it = std::ranges::find(ids, id);
    if (it == ids.end())
        return std::nullopt;
    // In {a, b, c}, b gives c and c gives b. The result is a copy, so it stays valid when the list
    // it came from is rebuilt.
    if (it + 1 != ids.end())
        return *(it + 1);
    if (it != ids.begin())
        return *(it - 1);
    return std::nullopt;
}

SelectionHint select_or_none(std::optional<std::string> id) {
    if (id)
        return hint::Select{std::move(*id)};
    // With this hint apply_hint picks the first listed contact, or nothing while a group is shown.
    return hint::None{};
}

} // namespace

std::string error_text(const ContactStoreError& error) {
    return ostrel_i18n::tr(error.text_key());
}

std::string message_name(std::string_view name) {
    return card::shorten(name, 60);
}

std::string question_name(const ContactEntry& contact, const PeopleSettings& settings) {
    const bool family_first =
        fields::family_first(contact, settings.name_order == fields::NameOrder::FamilyGiven);
    std::string name = fields::display_name(fields::name_parts(contact), family_first);
    // Name parts that yield no text fall back to the stored display name, so the question still
    // names the contact.
    return name.empty() ? contact.display_name : name;
}

ui_kit::Handle<PeopleModule> PeopleModule::create(ui_kit::App& app, StorePtr store,
                                                  PeopleSettings settings, EditorOpener opener) {
    // Has to come before people_panes, which already looks up translated texts.
    texts::register_resources();
    auto panes = app.make<sp::SplitPanesState>(people_panes());
    auto handle = app.make<PeopleModule>(std::move(store), std::move(settings), std::move(opener),
                                         std::move(panes));
    // The first rebuild needs an update context, which the constructor does not have. Until it has
    // run, the row model pointer refers to an empty map and can be dereferenced.
    handle.update([](PeopleModule& m, Ctx& ctx) {
        m.nav_ = m.default_entry();
        m.rebuild_list(hint::None{}, ctx);
    });
    return handle;
}

// The cache is built from the members, not from the `settings` parameter, which has been moved
// from by then. This relies on `settings_` and `sort_by_family_` being declared before
// `list_cache_`.
PeopleModule::PeopleModule(StorePtr store, PeopleSettings settings, EditorOpener opener,
                           Panes panes)
    : store_(std::move(store)), settings_(std::move(settings)), opener_(std::move(opener)),
      panes_(std::move(panes)), sort_by_family_(settings_.sort_by_family),
      list_cache_(settings_, sort_by_family_) {}

std::optional<NavEntry> PeopleModule::default_entry() const {
    const auto books = store_->address_books();
    for (const auto& book : books)
        if (!book.shared)
            return nav::Book{book.key};
    if (!books.empty())
        return nav::Book{books.front().key};
    return std::nullopt;
}

bool PeopleModule::writable(const ContactEntry& contact) const {
    // Looked up at each call, so a change of rights counts at once, and a contact whose book is
    // gone counts as not writable.
    const auto book = store_->address_book(contact.book);
    return book && book->writable;
}

std::vector<std::string> PeopleModule::listed_ids() const {
    return contact_list::listed_ids(list_groups_);
}

std::size_t PeopleModule::listed_count() const {
    std::size_t n = 0;
    for (const auto& g : list_groups_)
        n += g.contacts.size();
    return n;
}

std::string_view PeopleModule::empty_text_key() const {
    // Trimming only chooses the text: a query of two spaces counts as no search here, while
    // `query_` keeps its spaces.
    return ostrel_core::text::trim(query_).empty() ? "people-list-empty" : "people-list-no-match";
}

std::optional<ContactEntry> PeopleModule::selected_contact() const {
    if (!selected_)
        return std::nullopt;
    // The selection is only an id. If its contact has left the store, this gives none although
    // `selected_` is still set.
    return store_->contact(*selected_);
}

std::optional<GroupInfo> PeopleModule::shown_group() const {
    if (!nav_)
        return std::nullopt;
    const auto* group = std::get_if<nav::Group>(&*nav_);
    if (!group)
        return std::nullopt;
    return store_->group(group->id);
}

void PeopleModule::notice(NoticeKind kind, std::string text, Ctx& ctx) {
    ctx.emit(Notice{kind, std::move(text)});
}

void PeopleModule::error(const ContactStoreError& e, Ctx& ctx) {
    notice(NoticeKind::Error, error_text(e), ctx);
}

void PeopleModule::set_selected(std::optional<std::string> id, Ctx& ctx) {
    // Selecting the same contact again must not scroll the card, so a reload that keeps the
    // selection leaves the reader's place alone. The views are not notified here; both callers do
    // that afterwards.
    if (id == selected_)
        return;
    selected_ = std::move(id);
    ctx.emit(CardScrollReset{});
}

bool PeopleModule::listed(std::string_view id) const {
    for (const auto& group : list_groups_)
        for (const auto& contact : group.contacts)
            if (contact->key == id)
                return true;
    return false;
}

void PeopleModule::rebuild_list(const SelectionHint& hint, Ctx& ctx) {
    // A cache serves one sort order only, so a changed order replaces it before anything is read
    // through it.
    if (list_cache_.sort_by_family() != sort_by_family_)
        list_cache_ = contact_list::ListCache(settings_, sort_by_family_);
    auto read = contact_list::list_and_summary(*store_, nav_, query_, list_cache_);
    summary_ = std::move(read.summary);
    list_groups_ = std::move(read.groups);
    // Taken after the read, which may have added rows for contacts seen for the first time.
    row_models_ = list_cache_.rows();
    apply_hint(hint, ctx);
}

// A wanted contact that is still listed wins. Otherwise a shown group ends with no selection, so
// that the card and the commands concern the group itself, and any other entry takes its first
// listed contact. For example, when a search in a book hides the selected contact, the selection
// moves to the first match. Taking that first contact relies on a list group never being empty.
void PeopleModule::apply_hint(const SelectionHint& hint, Ctx& ctx) {
    std::optional<std::string> wanted;
    if (const auto* s = std::get_if<hint::Select>(&hint))
        wanted = s->id;
    else if (std::holds_alternative<hint::Keep>(hint))
        wanted = selected_;
    // Asked of the cache, so that a long list is not read entry by entry.
    if (wanted && list_cache_.listed(*wanted))
        set_selected(std::move(wanted), ctx);
    else if (nav_ && std::holds_alternative<nav::Group>(*nav_))
        set_selected(std::nullopt, ctx);
    else if (!list_groups_.empty())
        set_selected(list_groups_.front().contacts.front()->key, ctx);
    else
        set_selected(std::nullopt, ctx);
    ctx.notify();
}

void PeopleModule::reload(Ctx& ctx) {
    bool exists = false;
    if (nav_) {
        if (const auto* book = std::get_if<nav::Book>(&*nav_))
            exists = store_->address_book(book->id).has_value();
        else if (const auto* group = std::get_if<nav::Group>(&*nav_))
            exists = store_->group(group->id).has_value();
        else
            exists = true;
    }
    // Also true when there was no entry at all, so a first book that arrives with a later sync
    // gets shown. The search text and the sort order stay as they are.
    if (!exists)
        nav_ = default_entry();
    rebuild_list(hint::Keep{}, ctx);
}

void PeopleModule::focus_list(Ctx& ctx) {
    ctx.emit(FocusRequest{FocusTarget::List});
}

void PeopleModule::focus_search(Ctx& ctx) {
    ctx.emit(FocusRequest{FocusTarget::Search});
}

void PeopleModule::set_nav(NavEntry entry, Ctx& ctx) {
    // An unset entry differs from every entry, so the first choice always rebuilds. The search
    // text stays and filters the new entry too.
    if (nav_ != entry) {
        nav_ = std::move(entry);
        rebuild_list(hint::None{}, ctx);
    }
    focus_list(ctx);
}

void PeopleModule::set_query(std::string text, Ctx& ctx) {
    if (text == query_)
        return;
    query_ = std::move(text);
    // The counts and the entry's contacts change only with the store, after which the module
    // rebuilds: a keystroke filters what the last rebuild read.
    list_groups_ = list_cache_.filter(query_);
    apply_hint(hint::Keep{}, ctx);
}

void PeopleModule::clear_search(Ctx& ctx) {
    // Sent even when `query_` is already empty; only the rebuild depends on there being a text to
    // clear.
    ctx.emit(SearchCleared{});
    if (!query_.empty()) {
        query_.clear();
        rebuild_list(hint::Keep{}, ctx);
    }
    focus_list(ctx);
}

void PeopleModule::sort_by_given(Ctx& ctx) {
    // Only a real change of order costs a rebuild, which then replaces the cache; the focus
    // returns to the list either way.
    if (sort_by_family_) {
        sort_by_family_ = false;
        rebuild_list(hint::Keep{}, ctx);
    }
    focus_list(ctx);
}

void PeopleModule::sort_by_family(Ctx& ctx) {
    if (!sort_by_family_) {
        sort_by_family_ = true;
        rebuild_list(hint::Keep{}, ctx);
    }
    focus_list(ctx);
}

void PeopleModule::select(std::optional<std::string> id, Ctx& ctx) {
    // Unlike a rebuild, which may choose the first contact instead, an unlisted id here clears the
    // selection.
    if (id && !listed(*id))
        id.reset();
    set_selected(std::move(id), ctx);
    ctx.notify();
}

void PeopleModule::open(std::string id, Ctx& ctx) {
    // Selecting comes first because edit_selected takes its contact from the selection, not from
    // an argument.
    select(std::move(id), ctx);
    edit_selected(ctx);
}

void PeopleModule::new_contact(Ctx& ctx) {
    std::optional<std::string> book_id;
    if (nav_)
        if (const auto* book = std::get_if<nav::Book>(&*nav_)) {
            // The shown book is preferred if it can be written, whatever its kind. For a read-only
            // book, a group or the favourites, the first writable book in the store's order is
            // used, shared ones included but the central one left out.
            const auto info = store_->address_book(book->id);
            if (info && info->writable)
                book_id = info->key;
        }
    if (!book_id)
        for (const auto& book : store_->address_books())
            if (book.writable && book.kind != BookKind::Central) {
                book_id = book.key;
                break;
            }
    if (!book_id) {
        notice(NoticeKind::Error, ostrel_i18n::tr("people-error-no-address-book"), ctx);
        focus_list(ctx);
        return;
    }
    Contact empty;
    empty.name_order = std::nullopt; // "as set"
    open_contact_editor({target::New{std::move(*book_id)}, std::move(empty), settings_}, ctx);
}

void PeopleModule::open_contact_editor(const ContactEditorRequest& request, Ctx& ctx) {
    // With an injected opener nothing is subscribed here and `editor_` stays untouched, so the
    // opener's side has to call contact_saved itself after a save.
    if (opener_.contact) {
        opener_.contact(request);
        return;
    }
    auto opened = editor::ContactEditor::open(window_, store_, request.settings, request.target,
                                              request.fields);
    // Returning before replace_editor leaves an editor that is already open as it was.
    if (!opened)
        return;
    // The handler holds the module weakly, so a save that arrives after the module is gone is
    // dropped.
    auto saved = ui_kit::subscribe<editor::EditorEvent>(
        opened->editor, [weak = ctx.weak()](const editor::EditorEvent& event) {
            const auto& done = std::get<editor::EditorEvent::Saved>(event.value);
            if (const auto h = weak.upgrade())
                h->update([&](PeopleModule& m, Ctx& c) { m.contact_saved(done.contact, c); });
        });
    replace_editor(opened->dialog, std::move(saved));
}

void PeopleModule::new_group(Ctx& ctx) {
    // A list is kept in a writable book of the user's own account; without one it is refused
    // now, not after it was typed.
    const auto books = store_->address_books();
    // Stricter than for a new contact: a shared book does not count here even if it can be
    // written.
    const bool room = std::any_of(books.begin(), books.end(),
                                  [](const auto& book) { return book.writable && !book.shared; });
    if (!room) {
        notice(NoticeKind::Error, ostrel_i18n::tr("people-error-no-address-book"), ctx);
        focus_list(ctx);
        return;
    }
    open_group_editor(std::nullopt, ctx);
}

void PeopleModule::open_group_editor(std::optional<GroupInfo> group, Ctx& ctx) {
    if (opener_.group) {
        opener_.group({std::move(group), sort_by_family_, settings_});
        return;
    }
    namespace ge = group_editor;
    // Read before `group` is moved into the editor. The save handler needs it later to choose
    // between the "created" and the "saved" notice.
    const bool created = !group;
    auto editor = ge::GroupEditor::open(store_, settings_, sort_by_family_, std::move(group),
                                        window_, ctx.app());
    if (!editor)
        return;
    auto saved = ui_kit::subscribe<ge::GroupEditorEvent::Saved>(
        *editor, [weak = ctx.weak(), created](const ge::GroupEditorEvent::Saved& event) {
            if (const auto h = weak.upgrade())
                h->update([&](PeopleModule& m, Ctx& c) { m.group_saved(event.group, created, c); });
        });
    replace_editor(editor->read().dialog(), std::move(saved));
}

void PeopleModule::replace_editor(ui_kit::widgets::Dialog* dialog, ui_kit::Subscription saved) {
    // The old editor has to be closed before the new one is stored, otherwise close_editor would
    // cancel the dialog just opened.
    close_editor();
    editor_ = dialog;
    editor_saved_ = std::move(saved);
}

void PeopleModule::close_editor() {
    // The subscription goes first, so nothing the old dialog sends while it is cancelled reaches
    // the module. The dialog pointer becomes null by itself when the dialog is destroyed, hence
    // the test before it is used.
    editor_saved_.reset();
    if (editor_ && editor_->is_open())
        editor_->cancel();
    editor_ = nullptr;
}

void PeopleModule::edit_selected(Ctx& ctx) {
    if (const auto contact = selected_contact()) {
        if (writable(*contact))
            open_contact_editor({target::Existing{contact->key}, contact->to_contact(), settings_},
                                ctx);
        // A selected contact that cannot be written ends here too; it must not fall through to
        // editing the group it is shown in.
        return;
    }
    if (auto group = shown_group())
        open_group_editor(std::move(group), ctx);
}

void PeopleModule::ask_delete(Ctx& ctx) {
    if (auto contact = selected_contact()) {
        if (!writable(*contact))
            return;
        // Built before the event, which moves the contact away. The event carries the full
        // contact, so the confirmed deletion does not depend on what is selected by then.
        std::string question =
            with_name("people-delete-question", question_name(*contact, settings_));
        ctx.emit(ConfirmDeleteContact{std::move(*contact), std::move(question)});
        return;
    }
    // Reached only without a selected contact, so inside a group a selected member takes
    // precedence over the group.
    ask_delete_group(ctx);
}

void PeopleModule::ask_delete_group(Ctx& ctx) {
    if (auto group = shown_group()) {
        std::string question = with_name("people-group-delete-question", group->name);
        ctx.emit(ConfirmDeleteGroup{std::move(*group), std::move(question)});
    }
}

void PeopleModule::delete_contact_confirmed(const ContactEntry& contact, Ctx& ctx) {
    // Read before the store deletes, while the contact still has a place in the list. Deleting b
    // from {a, b, c} then selects c, and deleting c selects b.
    const auto ids = listed_ids();
    if (const auto done = store_->delete_contact(contact.key); !done) {
        error(done.error(), ctx);
    } else {
        // If the list no longer showed the contact when the deletion was confirmed, there is no
        // neighbour to move to, and the current selection is kept.
        if (std::ranges::find(ids, contact.key) == ids.end())
            rebuild_list(hint::Keep{}, ctx);
        else
            rebuild_list(select_or_none(neighbour(ids, contact.key)), ctx);
        notice(NoticeKind::Information,
               with_name("people-message-contact-deleted", contact.display_name), ctx);
    }
    focus_list(ctx);
}

void PeopleModule::delete_group_confirmed(const GroupInfo& group, Ctx& ctx) {
    if (const auto done = store_->delete_group(group.key); !done) {
        error(done.error(), ctx);
    } else {
        // Only the deletion of the group being shown moves the navigation; otherwise the current
        // entry stays.
        if (nav_ == NavEntry{nav::Group{group.key}})
            nav_ = default_entry();
        rebuild_list(hint::None{}, ctx);
        notice(NoticeKind::Information, with_name("people-message-group-deleted", group.name), ctx);
    }
    focus_list(ctx);
}

void PeopleModule::toggle_favorite(Ctx& ctx) {
    if (!selected_)
        return;
    // A copy, because the rebuild below may change `selected_`.
    const std::string id = *selected_;
    if (const auto done = store_->toggle_favorite(id); !done) {
        error(done.error(), ctx);
    } else {
        // The list still has its state from before the toggle here, so the neighbour is found even
        // if the contact is about to drop out of it.
        const auto next = neighbour(listed_ids(), id);
        rebuild_list(hint::Keep{}, ctx);
        // In the favourites {a, b, c}, unmarking b makes the first rebuild fall back to a; the
        // second one then selects c, the neighbour remembered above. In a list where the contact
        // stays, one rebuild is enough.
        if (!listed(id))
            rebuild_list(select_or_none(next), ctx);
    }
    focus_list(ctx);
}

void PeopleModule::send_mail(Ctx& ctx) {
    if (!nav_)
        return;
    // Gets both the selection and the shown entry. If no recipients come back, no event is sent,
    // which keeps the promise that its list is never empty.
    auto list = contact_list::recipients(*store_, selected_, *nav_);
    if (!list.empty())
        ctx.emit(PeopleEvent{PeopleEvent::SendMail{std::move(list)}});
}

void PeopleModule::contact_saved(const ContactEntry& contact, Ctx& ctx) {
    close_editor();
    rebuild_list(hint::Select{contact.key}, ctx);
    // The saved contact is not in the current list, for example because the search hides it or it
    // belongs to another book. The search is then dropped and the contact's own book shown, and
    // the second rebuild tries the selection again.
    if (selected_ != contact.key) {
        ctx.emit(SearchCleared{});
        query_.clear();
        nav_ = nav::Book{contact.book};
        rebuild_list(hint::Select{contact.key}, ctx);
    }
    notice(NoticeKind::Success, with_name("people-message-contact-saved", contact.display_name),
           ctx);
    focus_list(ctx);
}

void PeopleModule::group_saved(const GroupInfo& group, bool created, Ctx& ctx) {
    close_editor();
    nav_ = nav::Group{group.key};
    // Without a hint a shown group starts with no contact selected, so edit and delete then act on
    // the group just saved.
    rebuild_list(hint::None{}, ctx);
    notice(NoticeKind::Success,
           with_name(created ? "people-message-group-created" : "people-message-group-saved",
                     group.name),
           ctx);
    focus_list(ctx);
}

} // namespace ostrel_people_ui::module
