#pragma once

// The people module's entity: which book, the favourites or which contact group the list shows,
// the search text, the order, the list as shown with its row models and selection, the
// navigation counts, and the handle of the contact store. Every operation reads or changes the
// contacts through the store, rebuilds the list when something changed, reports its outcome as
// one notice and hands the keyboard focus back to the list. Main thread only; the contacts
// source calls `reload` after each change the sync reports.
//
// What only the views can do (show a notice, open a confirmation dialog, move focus, scroll the
// card back up) goes out as an event; the editors are opened through the injected opener.

#include "ostrel_people_ui/contact_list.hpp"
#include "ostrel_people_ui/postal.hpp"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_jmap_contacts/fields.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <ostrel_ui/split_panes/split_panes_state.hpp>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ostrel_people_ui::module {

using contact_list::ListGroup;
using contact_list::NavEntry;
using contact_list::NavSummary;
using contact_list::Recipient;
using contact_list::RowModel;
using ostrel_jmap_contacts::fields::Contact;
using ostrel_jmap_contacts::fields::ContactEntry;
using ostrel_jmap_contacts::state::ContactStore;
using ostrel_jmap_contacts::state::ContactStoreError;
using ostrel_jmap_contacts::state::GroupInfo;
using postal::PeopleSettings;
namespace nav = contact_list::nav;

// What a rebuild does with the selection.
namespace hint {
struct None {
    friend bool operator==(const None&, const None&) = default;
};
struct Keep { // the current selection, if it is still listed
    friend bool operator==(const Keep&, const Keep&) = default;
};
struct Select {
    std::string id;
    friend bool operator==(const Select&, const Select&) = default;
};
} // namespace hint
using SelectionHint = std::variant<hint::None, hint::Keep, hint::Select>;

// ---- events --------------------------------------------------------------------------------

struct PeopleEvent {
    // A new message to these recipients, never empty, in order.
    struct SendMail {
        std::vector<Recipient> recipients;
        friend bool operator==(const SendMail&, const SendMail&) = default;
    };
    std::variant<SendMail> value;
    friend bool operator==(const PeopleEvent&, const PeopleEvent&) = default;
};

enum class NoticeKind { Information, Success, Error };
struct Notice {
    NoticeKind kind = NoticeKind::Information;
    std::string text;
    friend bool operator==(const Notice&, const Notice&) = default;
};

// Ask before deleting: the dialog keeps its own copy of what it deletes.
struct ConfirmDeleteContact {
    ContactEntry contact;
    std::string question;
    friend bool operator==(const ConfirmDeleteContact&, const ConfirmDeleteContact&) = default;
};
struct ConfirmDeleteGroup {
    GroupInfo group;
    std::string question;
    friend bool operator==(const ConfirmDeleteGroup&, const ConfirmDeleteGroup&) = default;
};

enum class FocusTarget { List, Search };
struct FocusRequest {
    FocusTarget target = FocusTarget::List;
    friend bool operator==(const FocusRequest&, const FocusRequest&) = default;
};
// The selection changed: the card starts at its top again.
struct CardScrollReset {
    friend bool operator==(const CardScrollReset&, const CardScrollReset&) = default;
};
// The search text was emptied by the module; the view's input follows.
struct SearchCleared {
    friend bool operator==(const SearchCleared&, const SearchCleared&) = default;
};

// ---- the editors, opened by whoever builds them --------------------------------------------

namespace target {
struct New {
    std::string book_id;
    friend bool operator==(const New&, const New&) = default;
};
struct Existing {
    std::string contact_id;
    friend bool operator==(const Existing&, const Existing&) = default;
};
} // namespace target
using EditTarget = std::variant<target::New, target::Existing>;

struct ContactEditorRequest {
    EditTarget target;
    Contact fields;
    PeopleSettings settings;
    friend bool operator==(const ContactEditorRequest&, const ContactEditorRequest&) = default;
};
struct GroupEditorRequest {
    std::optional<GroupInfo> group; // none: a new list
    bool sort_by_family = true;
    PeopleSettings settings;
    friend bool operator==(const GroupEditorRequest&, const GroupEditorRequest&) = default;
};
struct EditorOpener {
    std::function<void(const ContactEditorRequest&)> contact;
    std::function<void(const GroupEditorRequest&)> group;
};

// ---- texts ---------------------------------------------------------------------------------

// The translated text of the error's kind; what it carries plays no part.
std::string error_text(const ContactStoreError& error);
// At most 60 grapheme clusters: a longer name becomes its first 59, trailing white space
// removed, and "…".
std::string message_name(std::string_view name);
// The name the delete question shows: the name parts in the contact's order ("as set" taking
// the settings'), else the stored display name.
std::string question_name(const ContactEntry& contact, const PeopleSettings& settings);

// ---- the entity ----------------------------------------------------------------------------

class PeopleModule {
public:
    using Ctx = ui_kit::UpdateContext<PeopleModule>;
    using StorePtr = std::shared_ptr<ContactStore>;
    using Panes = ui_kit::Handle<ostrel_ui::split_panes::SplitPanesState>;

    // Shows the first own book (else the first book, else nothing) and rebuilds with no hint.
    static ui_kit::Handle<PeopleModule> create(ui_kit::App& app, StorePtr store,
                                               PeopleSettings settings, EditorOpener opener = {});

    PeopleModule(StorePtr store, PeopleSettings settings, EditorOpener opener, Panes panes);

    // ---- called by the shell and the contacts source
    // The navigation entry checked against the store (a vanished one falls back to the
    // default), then a rebuild keeping the selection.
    void reload(Ctx& ctx);
    const Panes& panes() const { return panes_; }
    void focus_list(Ctx& ctx);
    // The widget in whose window the editors open when no opener was given; the panes set it.
    void set_window(QWidget* window) { window_ = window; }

    // ---- called by the module's panes
    void set_nav(NavEntry entry, Ctx& ctx);
    // The search input's whole text, untrimmed.
    void set_query(std::string text, Ctx& ctx);
    void clear_search(Ctx& ctx);
    void sort_by_given(Ctx& ctx);
    void sort_by_family(Ctx& ctx);
    // The grouped list's selection (a click or a key); an id that is not listed selects nothing.
    void select(std::optional<std::string> id, Ctx& ctx);
    // The grouped list's Enter on a row.
    void open(std::string id, Ctx& ctx);
    void focus_search(Ctx& ctx);

    // ---- commands
    void new_contact(Ctx& ctx);
    void new_group(Ctx& ctx);
    void edit_selected(Ctx& ctx);
    void open_group_editor(std::optional<GroupInfo> group, Ctx& ctx);
    // The injected opener, else the contact editor in the panes' window.
    void open_contact_editor(const ContactEditorRequest& request, Ctx& ctx);
    void ask_delete(Ctx& ctx);
    void ask_delete_group(Ctx& ctx);
    void toggle_favorite(Ctx& ctx);
    void send_mail(Ctx& ctx);

    // ---- results of dialogs
    void contact_saved(const ContactEntry& contact, Ctx& ctx);
    void group_saved(const GroupInfo& group, bool created, Ctx& ctx);
    void delete_contact_confirmed(const ContactEntry& contact, Ctx& ctx);
    void delete_group_confirmed(const GroupInfo& group, Ctx& ctx);

    void rebuild_list(const SelectionHint& hint, Ctx& ctx);

    // ---- state for the views
    ContactStore& store() const { return *store_; }
    const PeopleSettings& settings() const { return settings_; }
    const std::optional<NavEntry>& nav() const { return nav_; }
    const NavSummary& summary() const { return summary_; }
    const std::string& query() const { return query_; }
    bool sorted_by_family() const { return sort_by_family_; }
    const std::vector<ListGroup>& list_groups() const { return list_groups_; }
    const std::unordered_map<std::string, RowModel>& row_models() const { return *row_models_; }
    // The same map, shared: the list's painter keeps it instead of a copy per keystroke. It may
    // hold rows of contacts not listed; a new one comes only when a contact is seen first.
    std::shared_ptr<const std::unordered_map<std::string, RowModel>> shared_row_models() const {
        return row_models_;
    }
    const std::optional<std::string>& selected() const { return selected_; }
    // The listed ids in display order.
    std::vector<std::string> listed_ids() const;
    std::size_t listed_count() const;
    // "people-list-no-match" while the trimmed query is not empty, else "people-list-empty".
    std::string_view empty_text_key() const;
    // The selected contact as the store has it now.
    std::optional<ContactEntry> selected_contact() const;
    // The shown group as the store has it now (none unless a group is shown).
    std::optional<GroupInfo> shown_group() const;
    // The editor dialog opened last, until it closes or reports its save.
    ui_kit::widgets::Dialog* editor() const { return editor_.data(); }

private:
    std::optional<NavEntry> default_entry() const;
    // The contact's book exists and may be written.
    bool writable(const ContactEntry& contact) const;
    void notice(NoticeKind kind, std::string text, Ctx& ctx);
    void error(const ContactStoreError& e, Ctx& ctx);
    void set_selected(std::optional<std::string> id, Ctx& ctx);
    // The selection after the list changed, then the views told.
    void apply_hint(const SelectionHint& hint, Ctx& ctx);
    bool listed(std::string_view id) const;
    // At most one editor: a new one closes the one before.
    void replace_editor(ui_kit::widgets::Dialog* dialog, ui_kit::Subscription saved);
    void close_editor();

    StorePtr store_;
    PeopleSettings settings_;
    EditorOpener opener_;
    Panes panes_;
    std::optional<NavEntry> nav_;
    NavSummary summary_;
    std::string query_;
    bool sort_by_family_ = true;
    std::vector<ListGroup> list_groups_;
    // Kept across rebuilds for the sort order it was made for.
    contact_list::ListCache list_cache_;
    std::shared_ptr<const std::unordered_map<std::string, RowModel>> row_models_ =
        std::make_shared<const std::unordered_map<std::string, RowModel>>();
    std::optional<std::string> selected_;
    QPointer<QWidget> window_;
    QPointer<ui_kit::widgets::Dialog> editor_;
    ui_kit::Subscription editor_saved_;
};

using ModuleRef = ui_kit::Weak<PeopleModule>;

} // namespace ostrel_people_ui::module
