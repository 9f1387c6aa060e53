/*
 * Builds the widgets of the people module and keeps them in step with its state in both
 * directions. The constructor makes the child states, builds the three panes on them, subscribes
 * to the children and to the module, and ends with a first sync. User input travels through act()
 * to an operation of the module, while sync() writes the module's query, rows, selection and card
 * into the children. Both directions compare before they write, so a value set by one side does
 * not come back as a new change. Parts keeps the child states and a record of what was last shown,
 * which lets a sync skip work.
 */
#include "ostrel_people_ui/people_view.hpp"

#include "ostrel_people_ui/card.hpp"
#include "ostrel_people_ui/commands.hpp"
#include "ostrel_people_ui/dialogs.hpp"
#include "ostrel_people_ui/list_row.hpp"
#include "ostrel_people_ui/menus.hpp"
#include "ostrel_people_ui/nav_pane.hpp"
#include "ostrel_people_ui/texts.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>
#include <ostrel_core/text.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/grouped_list/grouped_list.hpp>
#include <ostrel_ui/grouped_list/grouped_list_state.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/section_nav/section_nav.hpp>
#include <ostrel_ui/split_panes/split_panes.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/accessible_role.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_people_ui::panes {

namespace {

namespace kit = ui_kit::widgets;
namespace gl = ostrel_ui::grouped_list;
namespace icons = ostrel_ui::icons;
using module::CardScrollReset;
using module::ConfirmDeleteContact;
using module::ConfirmDeleteGroup;
using module::FocusRequest;
using module::FocusTarget;
using module::Notice;
using module::NoticeKind;
using module::SearchCleared;
using ostrel_ui::text_line::TextLine;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string tx(std::string_view key) {
    return ostrel_i18n::tr(key);
}

// Qt margins and heights are whole pixels, so the scaled length is rounded and not cut off: a
// scaled 10.5 becomes 11, where a plain cast would give 10.
int px(double px16) {
    return int(std::lround(kit::Metrics::scaled(px16)));
}

// The theme is asked at each call, so a repaint is enough to pick up new colours and no caller has
// to store one.
QColor color(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

// Runs fn on the module if it still exists, and does nothing once it is gone. Callbacks keep a
// weak handle and come through here, so a widget's handler never keeps the module alive. The
// callbacks capture locals by reference, so they must run before update() returns.
template <class F> void act(const ui_kit::Weak<PeopleModule>& weak, F fn) {
    if (const auto module = weak.upgrade())
        module->update([&](PeopleModule& m, PeopleModule::Ctx& ctx) { fn(m, ctx); });
}

// A column on a theme colour, with 1-pixel lines in the border colour at the chosen edges.
class Panel final : public QWidget {
public:
    Panel(const char* background, bool top_line, bool bottom_line, QWidget* parent = nullptr)
        : QWidget(parent), background_(background), top_(top_line), bottom_(bottom_line) {
        // The colours are looked up while painting, so a theme change needs only a repaint.
        theme_ = observe(ui_kit::App::current().theme_mode(), [this] { update(); });
    }

protected:
    // The lines are drawn after the fill, which would cover them otherwise. They lie inside the
    // panel, on its first and last pixel row, so a layout on the panel must leave that pixel free
    // in its margins.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (background_)
            painter.fillRect(rect(), color(background_));
        if (top_)
            painter.fillRect(QRect(0, 0, width(), 1), color("border"));
        if (bottom_)
            painter.fillRect(QRect(0, height() - 1, width(), 1), color("border"));
    }

private:
    // Not copied: the callers pass string literals, which live as long as the program. Null means
    // no fill, so the pane behind shows through, as in the search header and the status line.
    const char* background_;
    bool top_;
    bool bottom_;
    // The callback captures the panel, so the subscription is a member and goes away with it.
    ui_kit::Subscription theme_;
};

// Opens the list's context menu on a right click that no row took, so that the empty part of
// the list has the menu too. The list reports right presses on rows itself.
class EmptyAreaMenu final : public QObject {
public:
    // The parent owns the filter, so it is deleted with the list it serves.
    EmptyAreaMenu(QObject* parent, std::function<void(QPointF)> open)
        : QObject(parent), open_(std::move(open)) {}
    // Must be called between the press and the release of the same click; the release then leaves
    // the menu alone.
    void row_menu_opened() { row_took_ = true; }

protected:
    // Decides on the release, because only then is it known whether a row took the press. On a
    // row, the press clears the flag, the list's report sets it, and the release opens nothing. On
    // the empty part nobody sets it, so the release opens the menu.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress &&
            event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton)
            return false;
        // Each press starts afresh; without this, one click on a row would block the menu of the
        // empty part from then on.
        if (event->type() == QEvent::MouseButtonPress)
            row_took_ = false;
        else if (!row_took_)
            open_(mouse->globalPosition());
        // The event is only watched, never consumed, so the list still gets its own right presses.
        return false;
    }

private:
    std::function<void(QPointF)> open_;
    bool row_took_ = false;
};

// Translated at the time of the call, so the texts have to be built again after a language change;
// sync_list() does so whenever it hands over groups.
gl::GroupedListTexts list_texts(std::string_view empty_key) {
    return {tx("people-list-name"), tx(empty_key), {}, {}};
}

// The row's model when the list has one for the item, else its label alone.
void paint_row(QPainter& painter, const gl::GroupedItem& item, const gl::ItemPaint& paint,
               const std::unordered_map<std::string, module::RowModel>* rows) {
    // An item's id is the contact's key, which is also the key of the module's row map. The map
    // itself must exist, even if it is empty.
    const auto it = rows->find(std::string(item.id.view()));
    if (it == rows->end())
        gl::paint_label(painter, item, paint);
    else
        list_row::paint_row(painter, it->second, paint);
}

} // namespace

std::string row_spoken_label(bool favorite, std::string_view name, std::string_view detail) {
    std::vector<std::string> parts;
    if (favorite)
        parts.push_back(tx("people-list-favorite"));
    parts.emplace_back(name);
    if (!detail.empty())
        parts.emplace_back(detail);
    const std::string separator = tx("people-list-separator");
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Tests the index and not whether the text so far is empty, so an empty name keeps its
        // place: with ", " as separator, "" and "Acme" give ", Acme".
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

std::string status_text(std::string_view query, std::size_t count) {
    // A query of blanks alone does not count as a search, so "  " still gives the plain contact
    // count.
    const bool searching = !ostrel_core::text::trim(query).empty();
    return ostrel_i18n::tr_args(searching ? "people-list-search-status" : "people-list-status",
                                {{"count", texts::count_arg(count)}});
}

// Fields are filled by position in the constructor, so a new field needs its initializer at the
// same place there.
struct PeopleView::Parts {
    ui_kit::Handle<kit::TextInputState> search;
    ui_kit::Handle<gl::GroupedListState> list;
    // What the panes show now, so that a sync changes only what changed.
    std::optional<contact_list::NavSummary> shown_summary;
    // The outer level tells whether anything was applied yet; the inner one is the module's own
    // value, which can itself be empty. A single level would confuse "nothing chosen" with "never
    // shown".
    std::optional<std::optional<module::NavEntry>> shown_nav;
    std::string shown_nav_language;
    // Shared with the list's row painter: the module's rows as last synced.
    std::shared_ptr<std::shared_ptr<const std::unordered_map<std::string, module::RowModel>>> rows;
    // The list's item of each contact listed since the rows or the language last changed, so
    // that a keystroke builds no label again; the entry is held, so that its address stays its.
    struct Item {
        contact_list::SharedContact contact;
        gl::GroupedItem item;
    };
    std::unordered_map<const contact_list::ContactEntry*, Item> items;
    // The row map the cached labels were made from, compared by pointer. Changed rows must
    // therefore arrive in a new map: one altered in place would leave the old labels standing.
    // Holding it also keeps its address from being reused by a later map.
    std::shared_ptr<const std::unordered_map<std::string, module::RowModel>> items_rows;
    std::string items_language;
    // The list as last handed to the list's state: its contacts by group, and its empty text.
    std::vector<
        std::pair<std::optional<std::string>, std::vector<const contact_list::ContactEntry*>>>
        shown_groups;
    std::string shown_empty_key;
};

PeopleView::PeopleView(const ui_kit::Handle<PeopleModule>& module, QWidget* parent)
    : View(module, parent) {
    setObjectName("people-module");
    ui_kit::App& app = ui_kit::App::current();
    const PeopleModule& m = module.read();
    // A pointer to a pointer: the row painter captures the outer one, and sync_list() replaces the
    // inner one. The painter thus sees new rows without being installed again.
    auto rows =
        std::make_shared<std::shared_ptr<const std::unordered_map<std::string, module::RowModel>>>(
            m.shared_row_models());
    // Made before the panes, since build_list_pane() hands the search and list states to their
    // widgets.
    parts_ = std::make_unique<Parts>(
        Parts{app.make<kit::TextInputState>(),
              app.make<gl::GroupedListState>(
                  gl::GroupedListState()
                      .with_texts(list_texts(m.empty_text_key()))
                      .with_item_renderer([rows](QPainter& painter, const gl::GroupedItem& item,
                                                 const gl::ItemPaint& paint) {
                          paint_row(painter, item, paint, rows->get());
                      })),
              std::nullopt,
              std::nullopt,
              {},
              rows,
              {},
              nullptr,
              {},
              {},
              {}});
    parts_->list.update([](gl::GroupedListState& s, auto&) { s.item_height = 52; });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The braces fix the order of evaluation from left to right, which is also the order of the
    // panes. The builders set the widget members that the subscriptions and sync() use later.
    split_ = new ostrel_ui::split_panes::SplitPanes(m.panes(),
                                                    {build_nav(), build_list_pane(), build_card()});
    split_->setObjectName("people-panes");
    layout->addWidget(split_, 1);
    commands::install_actions(this, module.downgrade());

    subscribe_children();
    subscribe_module();
    // Comes last because it writes to the navigation, the search input, the status line and the
    // card, all of which must exist by now.
    sync();
}

// Defined here, where Parts is a complete type, as the unique_ptr needs it to delete the object.
PeopleView::~PeopleView() = default;

const ui_kit::Handle<gl::GroupedListState>& PeopleView::list_state() const {
    return parts_->list;
}

QWidget* PeopleView::build_nav() {
    auto* pane = new Panel("muted.background", false, false);
    pane->setObjectName("people-nav-pane");
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const PeopleModule& m = entity().read();
    // Rendered with no handler for a chosen entry. Nothing is recorded as shown yet, so the
    // constructor's sync applies the pane again, this time with the handler.
    nav_ = nav_pane::nav_pane(m.summary(), m.nav(), {}).render(pane);
    column->addWidget(nav_, 1);
    return pane;
}

QWidget* PeopleView::build_list_pane() {
    auto* pane = new Panel("background", false, false);
    pane->setObjectName("people-list-pane");
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto weak = entity().downgrade();

    auto* header = new Panel(nullptr, false, true, pane);
    header->setObjectName("people-search-header");
    auto* header_column = new QVBoxLayout(header);
    // The extra pixel at the bottom is the panel's border line.
    header_column->setContentsMargins(px(8), px(8), px(8), px(8) + 1);
    search_ = new kit::TextInput(parts_->search, header);
    search_->setObjectName("people-search");
    search_->set_icon(icons::path(icons::AppIcon::Search));
    search_->setMinimumHeight(px(32));
    header_column->addWidget(search_);
    // The query belongs to the module, so Escape asks the module to clear it and does not touch
    // the input's text itself.
    kit::on_action<kit::input::Escape>(
        search_, ui_kit::Phase::Bubble, [weak](const auto&, ui_kit::KeyHandlerContext&) {
            act(weak, [](PeopleModule& m, auto& ctx) { m.clear_search(ctx); });
        });
    column->addWidget(header);

    auto* area = new QWidget(pane);
    area->setObjectName("people-list");
    auto* area_column = new QVBoxLayout(area);
    area_column->setContentsMargins(0, 0, 0, 0);
    list_ = new gl::GroupedList(parts_->list, area);
    // Shared by both ways to the menu, a press on a row and a release on the empty part. The menu
    // is filled anew at each opening, from the module as it is then.
    const auto open_menu = [this, weak](QPointF global) {
        const auto module = weak.upgrade();
        if (!module)
            return;
        kit::Menu menu(window());
        menus::context_menu(*module, menu);
        kit::popup_menu(menu, global.toPoint(), window());
    };
    auto* empty_area = new EmptyAreaMenu(list_, open_menu);
    // An event filter sees an event before the widget does. That is what lets the press reset the
    // flag before the list reports a row for the same press.
    list_->rows()->installEventFilter(empty_area);
    list_->on_secondary_press([open_menu, empty_area](std::size_t, QPointF global) {
        // Marked before the menu opens, so that a release arriving while the menu is up already
        // finds the flag set.
        empty_area->row_menu_opened();
        open_menu(global);
    });
    area_column->addWidget(list_);
    column->addWidget(area, 1);

    auto* status = new Panel(nullptr, true, false, pane);
    status->setObjectName("people-status-line");
    status->setFixedHeight(px(28));
    auto* status_row = new QHBoxLayout(status);
    // The top margin of 1 keeps the text off the panel's border line.
    status_row->setContentsMargins(px(12), 1, px(12), 0);
    status_ = new TextLine(12, 400, "muted.foreground", TextLine::Mode::Elide, status);
    status_->setObjectName("people-list-status");
    status_row->addWidget(status_, 1);
    column->addWidget(status);
    return pane;
}

QWidget* PeopleView::build_card() {
    auto* pane = new Panel("background", false, false);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    card_scroll_ = new QScrollArea(pane);
    card_scroll_->setObjectName("people-card");
    ui_kit::widgets::set_accessible_role(card_scroll_, QAccessible::Pane);
    card_scroll_->setFrameShape(QFrame::NoFrame);
    // The card follows the viewport's size when the scroll area is resized; sync_card() handles a
    // change of content.
    card_scroll_->setWidgetResizable(true);
    card_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    card_scroll_->viewport()->setAutoFillBackground(false);
    // Created without a parent, since setWidget() takes ownership.
    card_ = new card::CardPane;
    card_scroll_->setWidget(card_);
    // After `setWidget`, which turns filling on: the pane's own colour shows through, whatever
    // the palette says.
    card_->setAutoFillBackground(false);
    column->addWidget(card_scroll_, 1);

    const auto weak = entity().downgrade();
    // Turns an operation of the module that takes only the context into a callback without
    // arguments, holding the module weakly.
    const auto op = [weak](void (PeopleModule::*fn)(PeopleModule::Ctx&)) {
        return [weak, fn] { act(weak, [fn](PeopleModule& m, auto& ctx) { (m.*fn)(ctx); }); };
    };
    // The actions are matched by position: mail, edit, delete, favorite, edit group, delete group.
    // Swapping two of the same type would compile and wire the wrong buttons.
    card_->set_actions({op(&PeopleModule::send_mail), op(&PeopleModule::edit_selected),
                        op(&PeopleModule::ask_delete), op(&PeopleModule::toggle_favorite),
                        [weak] {
                            // The group as the store has it now, while it is still shown.
                            act(weak, [](PeopleModule& m, auto& ctx) {
                                if (auto group = m.shown_group())
                                    m.open_group_editor(std::move(group), ctx);
                            });
                        },
                        op(&PeopleModule::ask_delete_group)});
    return pane;
}

void PeopleView::subscribe_children() {
    const auto weak = entity().downgrade();
    subscriptions_.push_back(ui_kit::subscribe<kit::TextInputEvent>(
        parts_->search, [weak](const kit::TextInputEvent& event) {
            const auto* changed = std::get_if<kit::TextChanged>(&event);
            if (!changed)
                return;
            act(weak, [&](PeopleModule& m, auto& ctx) {
                // Text written by sync() equals the query already, so if it is reported as a
                // change it stops here and does not start another search.
                if (changed->text != m.query())
                    m.set_query(changed->text, ctx);
            });
        }));
    subscriptions_.push_back(ui_kit::subscribe<gl::GroupedListEvent>(
        parts_->list, [weak, list = parts_->list](const gl::GroupedListEvent& event) {
            // An open event names its own contact. For other events the list's present selection
            // is read instead, so the event's kind does not matter.
            if (const auto* open = std::get_if<gl::GroupedListEvent::Open>(&event.value)) {
                const std::string id(open->id.view());
                act(weak, [&](PeopleModule& m, auto& ctx) { m.open(id, ctx); });
                return;
            }
            // Stays empty when nothing is selected, and that is passed on too, so clearing the
            // selection in the list clears it in the module.
            std::optional<std::string> id;
            if (const auto selected = list.read().selected_id())
                id = std::string(selected->view());
            act(weak, [&](PeopleModule& m, auto& ctx) {
                // Ends the echo of sync_list(): when the module selects "a" and the list is set to
                // "a", the list's event finds both equal and calls nothing.
                if (m.selected() != id)
                    m.select(id, ctx);
            });
        }));
}

void PeopleView::subscribe_module() {
    const auto weak = entity().downgrade();
    subscriptions_.push_back(ui_kit::subscribe<Notice>(entity(), [this](const Notice& notice) {
        // With no notifications to be found for this view, the notice is dropped.
        kit::Notifications* notifications = kit::Notifications::of(this);
        if (!notifications)
            return;
        switch (notice.kind) {
        case NoticeKind::Information:
            notifications->push(kit::Notification::info(notice.text));
            break;
        case NoticeKind::Success:
            notifications->push(kit::Notification::success(notice.text));
            break;
        case NoticeKind::Error:
            notifications->push(kit::Notification::error(notice.text));
            break;
        }
    }));
    // The event carries the question ready to show. The dialog gets the module weakly, so leaving
    // it open does not keep the module alive.
    subscriptions_.push_back(ui_kit::subscribe<ConfirmDeleteContact>(
        entity(), [this, weak](const ConfirmDeleteContact& event) {
            dialogs::delete_contact_dialog(this, weak, event.contact, event.question);
        }));
    subscriptions_.push_back(ui_kit::subscribe<ConfirmDeleteGroup>(
        entity(), [this, weak](const ConfirmDeleteGroup& event) {
            dialogs::delete_group_dialog(this, weak, event.group, event.question);
        }));
    subscriptions_.push_back(
        ui_kit::subscribe<FocusRequest>(entity(), [this](const FocusRequest& request) {
            if (request.target == FocusTarget::Search) {
                search_->setFocus(Qt::ShortcutFocusReason);
            } else {
                // Goes through focus_list() and not straight to the widget, so the list is brought
                // up to date first.
                focus_list();
            }
        }));
    // sync_card() does not move the scroll bar itself, so a return to the top has to be asked for
    // with this event.
    subscriptions_.push_back(ui_kit::subscribe<CardScrollReset>(
        entity(), [this](const auto&) { card_scroll_->verticalScrollBar()->setValue(0); }));
    // Empties the input at once, without waiting for a sync; an input that is empty already is
    // left untouched.
    subscriptions_.push_back(ui_kit::subscribe<SearchCleared>(entity(), [this](const auto&) {
        parts_->search.update([](kit::TextInputState& s, auto& ctx) {
            if (!s.text.empty())
                s.set_text("", ctx);
        });
    }));
}

// A focus request can arrive before the view has synced with the change that caused it. Syncing
// the list first makes the focus land on the present rows and selection.
void PeopleView::focus_list() {
    sync_list(entity().read());
    list_->setFocus(Qt::OtherFocusReason);
}

void PeopleView::sync() {
    const PeopleModule& m = entity().read();
    sync_nav(m);
    parts_->search.update([&](kit::TextInputState& s, auto& ctx) {
        const std::string placeholder = tx("people-list-search");
        // The text is looked up at each sync, so a new language reaches the input. The placeholder
        // is a plain field, hence the explicit notify after writing it.
        if (s.placeholder != placeholder) {
            s.placeholder = placeholder;
            ctx.notify();
        }
        // While the user types, the query already equals the text and the input is left alone.
        // Only a query changed elsewhere is written back.
        if (s.text != m.query())
            s.set_text(m.query(), ctx);
    });
    search_->setAccessibleName(q(tx("people-list-search")));
    sync_list(m);
    status_->set_text(q(status_text(m.query(), m.listed_count())));
    sync_card(m);
    update();
}

void PeopleView::sync_nav(const PeopleModule& m) {
    const std::string language = ostrel_i18n::current_language().value_or("");
    // The language counts as well: after a switch the summary and the entry may be equal, yet the
    // pane has to be built again.
    if (parts_->shown_summary == m.summary() && parts_->shown_nav == m.nav() &&
        parts_->shown_nav_language == language)
        return;
    parts_->shown_summary = m.summary();
    parts_->shown_nav = m.nav();
    parts_->shown_nav_language = language;
    const auto weak = entity().downgrade();
    nav_->apply(nav_pane::nav_pane(m.summary(), m.nav(), [weak](const module::NavEntry& entry) {
        act(weak, [&](PeopleModule& mod, auto& ctx) { mod.set_nav(entry, ctx); });
    }));
}

// Works in three steps: drop cached items that no longer hold, hand over the groups if they differ
// from those shown, then match the selection. Most of the cost lies in the second step, which the
// comparison avoids where it can.
void PeopleView::sync_list(const PeopleModule& m) {
    *parts_->rows = m.shared_row_models();
    const auto& rows = **parts_->rows;
    const std::string language = ostrel_i18n::current_language().value_or("");
    // Both sides are shared pointers, so this compares which map it is, not its contents.
    const bool relabel = parts_->items_rows != *parts_->rows || parts_->items_language != language;
    if (relabel) {
        // This may free entries that shown_groups still points to. Those pointers are only ever
        // compared, never followed, and a relabel skips even the comparison.
        parts_->items.clear();
        parts_->items_rows = *parts_->rows;
        parts_->items_language = language;
    }
    // A keystroke that lists what is shown already (or the same rows again) hands nothing on.
    bool same = !relabel && parts_->shown_empty_key == m.empty_text_key() &&
                parts_->shown_groups.size() == m.list_groups().size();
    // The group counts were found equal before the loop starts, so the same index is valid on both
    // sides; the loop stops at the first difference.
    for (std::size_t g = 0; same && g < m.list_groups().size(); ++g) {
        const module::ListGroup& group = m.list_groups()[g];
        const auto& shown = parts_->shown_groups[g];
        // The sizes are checked first because std::equal gets no end for its second range.
        // Contacts are compared by address, so a changed contact counts as different only when it
        // comes as a new entry.
        same = shown.first == group.label && shown.second.size() == group.contacts.size() &&
               std::equal(
                   group.contacts.begin(), group.contacts.end(), shown.second.begin(),
                   [](const auto& contact, const auto* entry) { return contact.get() == entry; });
    }
    if (!same) {
        parts_->shown_groups.clear();
        parts_->shown_empty_key = m.empty_text_key();
        gl::GroupedListState::Input input;
        for (const module::ListGroup& group : m.list_groups()) {
            std::vector<gl::GroupedItem> items;
            std::vector<const contact_list::ContactEntry*> entries;
            items.reserve(group.contacts.size());
            entries.reserve(group.contacts.size());
            for (const auto& contact : group.contacts) {
                // One lookup both finds and inserts; the label is built only for a contact not yet
                // in the cache.
                auto [at, made] = parts_->items.try_emplace(contact.get());
                if (made) {
                    // A contact without a row model is read out by its display name, just as
                    // paint_row() then draws the bare label.
                    const auto it = rows.find(contact->key);
                    const std::string label =
                        it != rows.end() ? row_spoken_label(it->second.favorite, it->second.name,
                                                            it->second.detail)
                                         : contact->display_name;
                    at->second = {contact, {contact->key, label}};
                }
                // Copied, since the cached item must survive for the next time this contact is
                // listed.
                items.push_back(at->second.item);
                entries.push_back(contact.get());
            }
            const std::string title = contact_list::group_label_text(group.label);
            // A group without a label gets "#" as its id; the title to show is worked out
            // separately.
            input.emplace_back(gl::GroupHeader{group.label.value_or("#"), title}, std::move(items));
            parts_->shown_groups.emplace_back(group.label, std::move(entries));
        }
        // Texts and groups go in within one update, so the list does not show new groups with the
        // old empty text.
        parts_->list.update([&](gl::GroupedListState& s, gl::GroupedListState::Context& ctx) {
            s.texts = list_texts(m.empty_text_key());
            s.set_groups(std::move(input), ctx);
        });
    }
    // Runs even when the groups are unchanged, since the selection can move alone. It follows the
    // groups so that a newly listed contact is there to be selected.
    parts_->list.update([&](gl::GroupedListState& s, gl::GroupedListState::Context& ctx) {
        const auto shown = s.selected_id();
        const std::optional<std::string_view> wanted =
            m.selected() ? std::optional<std::string_view>(*m.selected()) : std::nullopt;
        // Two empty values count as equal, so a list with no selection is not told again to select
        // nothing.
        if ((shown ? std::optional(shown->view()) : std::nullopt) != wanted)
            s.select_id(wanted, ctx);
    });
}

void PeopleView::sync_card(const PeopleModule& m) {
    // The card's scroll area is its Tab stop.
    if (const QString name = QString::fromStdString(ostrel_i18n::tr("people-card-name"));
        card_scroll_->accessibleName() != name)
        card_scroll_->setAccessibleName(name);
    // The content is rebuilt at each sync and compared as a whole; if equal, the card and its
    // scroll position stay as they are.
    const auto content = card::card_content(m.store(), m.selected(), m.nav(), m.settings());
    if (content == card_->content())
        return;
    card_->show_content(content);
    // The scroll area sizes its widget only on its own resize: a card that grew or shrank gets
    // its height at the viewport's width now, so that the scroll range follows.
    const int width = card_scroll_->viewport()->width();
    // At least the viewport's height, so a short card still fills the pane. With a viewport of 400
    // by 600, a card needing 900 becomes 400 by 900 and scrolls, while one needing 350 becomes 400
    // by 600.
    card_->resize(width,
                  std::max(card_scroll_->viewport()->height(), card_->heightForWidth(width)));
}

void PeopleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color("background"));
}

PeopleView* render_panes(const ui_kit::Handle<PeopleModule>& module, QWidget* parent) {
    auto* view = new PeopleView(module, parent);
    // The module receives the view only after construction has finished, first sync included. The
    // view belongs to its parent as usual in Qt, or to the caller when there is none.
    module.update([view](PeopleModule& m, auto&) { m.set_window(view); });
    return view;
}

} // namespace ostrel_people_ui::panes
