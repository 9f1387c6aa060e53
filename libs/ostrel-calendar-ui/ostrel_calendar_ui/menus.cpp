/*
 * Builds the calendar's ribbon groups and context menus and carries out the edits chosen in the
 * event menu. Click handlers hold copies of keys and values and enter the module through `run_on`,
 * so they act on its state at click time, while labels, check marks and the choice of entries are
 * fixed when the menu or ribbon is built. An edit passes through `change_event`, which reads the
 * event from the source, alters that copy and stores it, and ends in the module's `after_change`.
 */
#include "ostrel_calendar_ui/menus.hpp"

#include "ostrel_calendar_ui/composed.hpp"
#include "ostrel_calendar_ui/context.hpp"
#include "ostrel_calendar_ui/ribbon.hpp"
#include "ostrel_calendar_ui/texts.hpp"
#include "ostrel_calendar_ui/view_key.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <ostrel_core/check.hpp>
#include <string>
#include <unordered_set>
#include <utility>

namespace ostrel_calendar_ui::module {
namespace {

namespace event = model::event;
using ostrel_ui::ribbon::RibbonGroup;
using ui_kit::widgets::Menu;
using ui_kit::widgets::MenuItem;
using Ref = ui_kit::Weak<CalendarModule>;

// Runs `fn` in an update of the module, unless the module is gone by then.
template <class F> void run_on(const Ref& ref, const F& fn) {
    // The strong handle lives until the update is over, so the module stays alive while `fn` runs.
    if (const auto handle = ref.upgrade())
        handle->update([&](CalendarModule& m, CalendarModule::Ctx& ctx) { fn(m, ctx); });
}

// The closure is not mutable and may be called more than once, so `fn` must be callable as const
// and must not use up its captures.
template <class F> std::function<void()> chosen(Ref ref, F fn) {
    return [ref = std::move(ref), fn = std::move(fn)] { run_on(ref, fn); };
}

// The counterpart of `chosen` for ribbon buttons; the clicked widget is dropped because the
// handlers need only the module.
template <class F> ostrel_ui::ribbon::ClickHandler clicked(Ref ref, F fn) {
    return [ref = std::move(ref), fn = std::move(fn)](QWidget*) { run_on(ref, fn); };
}

RibbonCommand command(std::string_view id, std::string_view label_key,
                      std::string_view tooltip_key) {
    // Each id passed here needs an entry in `module_command_icon`; the check stands before the
    // dereference, so a new command without an icon shows up as soon as the ribbon is built.
    const auto icon = module_command_icon(id);
    ostrel_core::check::that(icon.has_value(), "a calendar ribbon command without an icon");
    RibbonCommand c = calendar_ribbon_command(id, *icon, texts::text(label_key));
    // An empty key means no tooltip, as for the next seven days, and skips the text lookup.
    if (!tooltip_key.empty())
        c = calendar_ribbon_command_tooltip(std::move(c), texts::text(tooltip_key));
    return c;
}

struct ViewButton {
    std::string_view id;
    std::string_view label;
    std::string_view tooltip;
    ViewKind view;
};

// The order here is the order of the buttons in the ribbon. The next seven days are left out
// because that button sits in the group with today and has an action of its own.
constexpr std::array<ViewButton, 4> kViewButtons = {{
    {"calendar-view-day", "calendar-ribbon-view-day", "calendar-ribbon-view-day-tooltip",
     ViewKind::Day},
    {"calendar-view-work-week", "calendar-ribbon-view-work-week",
     "calendar-ribbon-view-work-week-tooltip", ViewKind::WorkWeek},
    {"calendar-view-week", "calendar-ribbon-view-week", "calendar-ribbon-view-week-tooltip",
     ViewKind::Week},
    {"calendar-view-month", "calendar-ribbon-view-month", "calendar-ribbon-view-month-tooltip",
     ViewKind::Month},
}};

// The index is the stored value: `show_as_menu` casts it and hands it to `set_show_as`, so the
// order must follow `event::ShowAs`. Index 2, for example, is the busy label and is stored as 2.
constexpr std::array<std::string_view, 4> kShowAsKeys = {
    "calendar-show-as-free", "calendar-show-as-tentative", "calendar-show-as-busy",
    "calendar-show-as-away"};

// The module's new appointment with `date` and `minute` as the selected slot; a click on the
// slot already selected would open one of its own.
void new_at(CalendarModule& m, Date date, std::int32_t minute, bool meeting,
            CalendarModule::Ctx& ctx) {
    // `new_event` takes its start from the selected slot, so the selection has to move first. With
    // minute 540 selected, a choice at 540 goes straight to `new_event`, while one at 600 first
    // selects 600 with a single click.
    if (m.selected_slot() != Slot{date, minute})
        m.click_slot(date, minute, 1, ctx);
    m.new_event(meeting, ctx);
}

// Fetches the event of the key, applies `change` and stores it; the cache and the reminders
// follow in every case.
template <class F>
void change_event(CalendarModule& m, std::string_view view_key, CalendarModule::Ctx& ctx,
                  const F& change) {
    // The view key is reduced to the id of its event, so a key of one occurrence leads to the
    // event that holds the whole series.
    auto found = m.source().event(views::event_id_of_key(view_key));
    if (!found) {
        m.error_key("calendar-error-unknown-event", ctx);
        // An empty result counts as success, so no second error is shown, but the cache is still
        // dropped and the vanished event leaves the view at the next read.
        m.after_change({}, ctx);
        return;
    }
    // `change` receives the fetched event and must return it complete, since the returned value is
    // what gets stored. A refusal by the source is reported in `after_change`.
    m.after_change(m.source().update_event(change(std::move(*found))), ctx);
}

void show_as_menu(const Ref& ref, const std::string& key, event::ShowAs current, Menu& menu) {
    for (std::size_t i = 0; i < kShowAsKeys.size(); ++i) {
        // The handler copies the number, because the click comes long after the loop has ended.
        const auto value = static_cast<std::uint8_t>(i);
        menu.item(MenuItem(texts::text(kShowAsKeys[i]),
                           chosen(ref,
                                  [key, value](CalendarModule& m, CalendarModule::Ctx& ctx) {
                                      set_show_as(m, key, value, ctx);
                                  }))
                      .with_checked(static_cast<std::uint8_t>(current) == value));
    }
}

// The five built-in names, then the event's own ones not listed yet, in the event's order.
void categories_menu(const Ref& ref, const std::string& key,
                     const std::vector<std::string>& carried, Menu& menu) {
    // `names`, `listed` and `has` hold views into `builtin` and `carried`, so both must stay alive
    // and unchanged to the end of the function. The handlers outlive them and therefore take a
    // string of their own.
    const std::vector<std::string> builtin = texts::category_names();
    std::vector<std::string_view> names(builtin.begin(), builtin.end());
    std::unordered_set<std::string_view> listed(names.begin(), names.end());
    // The set also removes repeats within the event's own list: a name carried twice gets one row,
    // and a carried built-in name gets no second one.
    for (const auto& name : carried)
        if (listed.insert(name).second)
            names.push_back(name);
    // The match is exact, so a carried name that differs from a built-in one only in case has its
    // own checked row and leaves the built-in row unchecked.
    const std::unordered_set<std::string_view> has(carried.begin(), carried.end());
    for (const auto& name : names)
        menu.item(MenuItem(std::string(name),
                           chosen(ref,
                                  [key, name = std::string(name)](CalendarModule& m,
                                                                  CalendarModule::Ctx& ctx) {
                                      toggle_category(m, key, name, ctx);
                                  }))
                      .with_checked(has.contains(name)));
}

} // namespace

std::vector<RibbonGroup> ribbon_groups(const ui_kit::Handle<CalendarModule>& handle) {
    // The view is read once for the whole ribbon, so the next seven days and the four view buttons
    // agree and at most one of them is marked.
    const ViewKind view = handle.read().view();
    const Ref ref = handle.downgrade();
    std::vector<RibbonGroup> groups;

    RibbonGroup create;
    create.push_back(calendar_ribbon_command_action(
        command("calendar-new-event", "calendar-ribbon-new-event",
                "calendar-ribbon-new-event-tooltip"),
        clicked(ref,
                [](CalendarModule& m, CalendarModule::Ctx& ctx) { m.new_event(false, ctx); })));
    create.push_back(calendar_ribbon_command_action(
        command("calendar-new-meeting", "calendar-ribbon-new-meeting",
                "calendar-ribbon-new-meeting-tooltip"),
        clicked(ref, [](CalendarModule& m, CalendarModule::Ctx& ctx) { m.new_event(true, ctx); })));
    groups.push_back(std::move(create));

    RibbonGroup go;
    go.push_back(calendar_ribbon_command_action(
        command("calendar-today", "calendar-today", "calendar-ribbon-today-tooltip"),
        clicked(ref, [](CalendarModule& m, CalendarModule::Ctx& ctx) { m.go_to_today(ctx); })));
    RibbonCommand seven = calendar_ribbon_command_action(
        command("calendar-next-seven", "calendar-ribbon-next-seven-days", {}),
        clicked(ref,
                [](CalendarModule& m, CalendarModule::Ctx& ctx) { m.show_next_seven_days(ctx); }));
    seven.with_selected(view == ViewKind::NextSevenDays);
    go.push_back(std::move(seven));
    groups.push_back(std::move(go));

    RibbonGroup kinds;
    for (const auto& button : kViewButtons) {
        // `set_view` changes the kind of view and leaves the anchor date alone, so a switch from
        // month to day shows the day of the anchor.
        RibbonCommand c = calendar_ribbon_command_action(
            command(button.id, button.label, button.tooltip),
            clicked(ref, [kind = button.view](CalendarModule& m, CalendarModule::Ctx& ctx) {
                m.set_view(kind, ctx);
            }));
        c.with_selected(view == button.view);
        kinds.push_back(std::move(c));
    }
    groups.push_back(std::move(kinds));
    return groups;
}

void event_context_menu(const ui_kit::Handle<CalendarModule>& handle, std::string_view view_key,
                        Menu& menu) {
    const CalendarModule& m = handle.read();
    // `e` below refers into `found`, which therefore has to live as long as the menu is being
    // filled.
    const auto found = m.source().event(views::event_id_of_key(view_key));
    if (!found)
        return;
    const event::Event& e = *found;
    const Ref ref = handle.downgrade();
    // The handlers run after this call has returned, when the text behind `view_key` may be gone,
    // so each one captures this copy.
    const std::string key(view_key);

    // Opening goes through the question of scope, so an occurrence of a series the user may change
    // asks first and other events open at once.
    menu.item(MenuItem(texts::text("calendar-menu-open"),
                       chosen(ref, [key](CalendarModule& mod, CalendarModule::Ctx& ctx) {
                           mod.ask_series_scope(key, ctx);
                       })));
    // In a read-only or unknown calendar, or when the details are withheld, Open stays the single
    // entry.
    if (!event_is_editable(e, m.view_data().calendars))
        return;
    menu.separator();
    // For a meeting organized by somebody else the user's own markings are left out and Delete
    // follows directly, which is why the second separator belongs inside this block.
    if (!e.organized_by_other(m.source().identity().address)) {
        // Private and secret events are both shown checked; the label tells them apart.
        const bool secret = e.privacy == event::Privacy::Secret;
        menu.item(MenuItem(texts::text(secret ? "calendar-private-secret" : "calendar-private"),
                           chosen(ref,
                                  [key](CalendarModule& mod, CalendarModule::Ctx& ctx) {
                                      toggle_private(mod, key, ctx);
                                  }))
                      .with_checked(e.privacy != event::Privacy::Public));
        // The submenu is filled by a callback, so it captures copies and not references to the
        // locals of this function.
        menu.submenu(
            texts::text("calendar-menu-show-as"),
            [ref, key, current = e.show_as](Menu& sub) { show_as_menu(ref, key, current, sub); });
        menu.submenu(texts::text("calendar-event-categories"),
                     [ref, key, carried = e.keywords](Menu& sub) {
                         categories_menu(ref, key, carried, sub);
                     });
        menu.separator();
    }
    // Nothing is deleted here yet: `delete_from_view` first emits a confirmation or, for a series,
    // the question of scope.
    menu.item(MenuItem(texts::text("calendar-event-delete"),
                       chosen(ref, [key](CalendarModule& mod, CalendarModule::Ctx& ctx) {
                           mod.delete_from_view(key, ctx);
                       })));
}

void slot_context_menu(const ui_kit::Handle<CalendarModule>& handle, Date date, std::int32_t minute,
                       Menu& menu) {
    const Ref ref = handle.downgrade();
    // The slot is selected only when an entry is chosen, in `new_at`; opening the menu leaves the
    // selection as it was.
    for (const bool meeting : {false, true})
        menu.item(MenuItem(
            texts::text(meeting ? "calendar-menu-new-meeting" : "calendar-menu-new-event"),
            chosen(ref, [date, minute, meeting](CalendarModule& m, CalendarModule::Ctx& ctx) {
                new_at(m, date, minute, meeting, ctx);
            })));
}

void toggle_private(CalendarModule& m, std::string_view view_key, CalendarModule::Ctx& ctx) {
    change_event(m, view_key, ctx, [](event::Event e) {
        // Private turns into public, and both public and secret turn into private.
        e.privacy =
            e.privacy == event::Privacy::Private ? event::Privacy::Public : event::Privacy::Private;
        return e;
    });
}

void set_show_as(CalendarModule& m, std::string_view view_key, std::uint8_t value,
                 CalendarModule::Ctx& ctx) {
    // The value arrives as a bare number and is cast to the enum below, so it is checked first; 3
    // passes and 4 does not.
    ostrel_core::check::that(value <= static_cast<std::uint8_t>(event::ShowAs::Away),
                             "a show-as value out of range");
    change_event(m, view_key, ctx, [value](event::Event e) {
        e.show_as = static_cast<event::ShowAs>(value);
        return e;
    });
}

void toggle_category(CalendarModule& m, std::string_view view_key, std::string_view name,
                     CalendarModule::Ctx& ctx) {
    // Capturing the view `name` is enough, because `change_event` runs the lambda before it
    // returns.
    change_event(m, view_key, ctx,
                 [name](event::Event e) { return context::toggle_category(std::move(e), name); });
}

} // namespace ostrel_calendar_ui::module
