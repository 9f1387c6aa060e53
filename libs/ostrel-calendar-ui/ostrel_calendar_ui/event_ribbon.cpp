/*
 * Builds the ribbon of the appointment window from the state of its `EventWindow`, without keeping
 * any state of its own. `window_ribbon` takes the groups of `window_groups`, which asks
 * `meeting_command` for the optional meeting command, and appends the description editor's groups.
 * Commands and menu entries capture a weak handle, so a ribbon still on screen does not keep the
 * window's entity alive. A click changes the entity through `with_window` and asks for a redraw,
 * and the next ribbon shows the new state in its labels, marks and disabled commands.
 */
#include "ostrel_calendar_ui/event_ribbon.hpp"

#include "ostrel_calendar_ui/composed.hpp"
#include "ostrel_calendar_ui/context.hpp"
#include "ostrel_calendar_ui/description_editor.hpp"
#include "ostrel_calendar_ui/texts.hpp"

#include <algorithm>
#include <utility>

namespace ostrel_calendar_ui::event_window {

// The caller supplies both the status and the value it is compared with, so the three answers of
// one invitation can be built from the same `current`.
ostrel_ui::ribbon::RibbonCommand response_command(ostrel_ui::ribbon::ClickHandler click,
                                                  std::optional<std::uint8_t> current,
                                                  std::string_view id,
                                                  ostrel_ui::icons::AppIcon icon, std::string label,
                                                  std::string tooltip, std::uint8_t own) {
    auto command = module::calendar_ribbon_command(id, icon, std::move(label));
    command = module::calendar_ribbon_command_tooltip(std::move(command), std::move(tooltip));
    command = module::calendar_ribbon_command_action(std::move(command), std::move(click));
    // An empty `current` equals no value, so without a known status none of the answers is marked.
    command.with_selected(current == own);
    return command;
}

} // namespace ostrel_calendar_ui::event_window

namespace ostrel_calendar_ui::event_ribbon {

namespace {

namespace ew = event_window;
using ew::EventWindow;
using ostrel_ui::ribbon::ClickHandler;
using ostrel_ui::ribbon::RibbonCommand;
using Weak = ui_kit::Weak<EventWindow>;
using ShowAs = model::event::ShowAs;
using Privacy = model::event::Privacy;

// The order here is the order of the menu's entries. `show_as_menu` marks the one equal to the
// form's value, and a value outside this list would leave the menu without a mark.
constexpr std::array<ShowAs, 4> kShowAsChoices = {ShowAs::Free, ShowAs::Tentative, ShowAs::Busy,
                                                  ShowAs::Away};

// Runs `fn` on the window when it still exists, and redraws.
template <class F> void with_window(const Weak& weak, F fn) {
    // A window closed while a menu or a click was still pending gives no handle here, and the
    // click then does nothing.
    if (auto h = weak.upgrade())
        h->update([&](EventWindow& w, EventWindow::Ctx& ctx) {
            // The redraw follows the change within the same update, so the callbacks below need
            // not call `notify` themselves.
            fn(w, ctx);
            ctx.notify();
        });
}

// Turns an operation on the window into a click handler. The handler keeps its own copies of the
// weak handle and of `fn`, because it outlives the call that builds the ribbon; the clicked widget
// is of no interest to the operations.
template <class F> ClickHandler click(const Weak& weak, F fn) {
    return [weak, fn = std::move(fn)](QWidget*) { with_window(weak, fn); };
}

// The icon follows from the command's id and from whether the form has attendees. An id without an
// icon of its own gets the calendar icon, so a new command is still drawn.
RibbonCommand command(std::string_view id, std::string label, bool has_attendees) {
    const auto icon = event_command_icon(id, has_attendees).value_or(AppIcon::Calendar);
    return module::calendar_ribbon_command(id, icon, std::move(label));
}

// `key` is a text key, not the text itself: it is looked up here, in contrast to the label, which
// `command` receives already translated.
RibbonCommand with_tooltip(RibbonCommand c, std::string_view key) {
    return module::calendar_ribbon_command_tooltip(std::move(c), texts::text(key));
}

} // namespace

// Used for the menu's entries and for the current value in the ribbon's own label, so both read
// the same.
std::string show_as_label(ShowAs value) {
    switch (value) {
    case ShowAs::Free:
        return texts::text("calendar-show-as-free");
    case ShowAs::Tentative:
        return texts::text("calendar-show-as-tentative");
    case ShowAs::Away:
        return texts::text("calendar-show-as-away");
    case ShowAs::Busy:
        // Busy shares the return after the switch, which also gives a value outside the
        // enumerators a text.
        break;
    }
    return texts::text("calendar-show-as-busy");
}

// Names are compared exactly, so a category that differs from a built-in name just in case gets an
// entry of its own. The search includes the names added so far: with the form's categories A, B,
// A, the second A is found and skipped.
std::vector<std::string> category_choices(const std::vector<std::string>& form_categories) {
    std::vector<std::string> names = texts::category_names();
    for (const auto& name : form_categories)
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    return names;
}

// The status needs both the event and the source, since the source says which address is the
// user's. An event in which that address takes no part gives none as well.
std::optional<std::uint8_t> own_status(const EventWindow& window) {
    if (!window.event || !window.source)
        return std::nullopt;
    const auto status = window.event->participation_of(window.source->identity().address);
    if (!status)
        return std::nullopt;
    // As a plain number the status can be compared with the values 1, 2 and 3 that `window_groups`
    // gives to the answer commands.
    return static_cast<std::uint8_t>(*status);
}

// Fills the menu from the form as it is when the menu is built. The entries hold the weak handle
// and their value by copy, since they are chosen after this function has returned.
void show_as_menu(const Weak& window, ui_kit::widgets::Menu& menu) {
    const auto h = window.upgrade();
    if (!h)
        return;
    const ShowAs current = h->read().form.show_as;
    for (const ShowAs value : kShowAsChoices)
        menu.item(ui_kit::widgets::MenuItem(show_as_label(value), [window, value] {
                      with_window(window,
                                  [value](EventWindow& w, auto&) { w.form.show_as = value; });
                  }).with_checked(value == current));
}

// Works as `show_as_menu` does, with an optional number of minutes as the value.
void reminder_menu(const Weak& window, ui_kit::widgets::Menu& menu) {
    const auto h = window.upgrade();
    if (!h)
        return;
    // No reminder and a reminder at the start are different values: the empty entry is marked for
    // an empty optional, the 0 entry for 0. A loaded value outside the list, such as 10 minutes,
    // marks no entry, and the form keeps it until another is chosen.
    const std::optional<std::uint32_t> current = h->read().form.reminder;
    for (const auto value : kReminderChoices)
        menu.item(ui_kit::widgets::MenuItem(texts::reminder_label(value), [window, value] {
                      with_window(window,
                                  [value](EventWindow& w, auto&) { w.form.reminder = value; });
                  }).with_checked(value == current));
}

// Several categories can be checked at once, so a choice toggles one name and leaves the others,
// where the other two menus replace a single value.
void categories_menu(const Weak& window, ui_kit::widgets::Menu& menu) {
    const auto h = window.upgrade();
    if (!h)
        return;
    // A reference into the form, used just while the menu is filled. The entries copy their name
    // instead, because the form's list may have changed by the time one is chosen.
    const std::vector<std::string>& own = h->read().form.categories;
    for (const auto& name : category_choices(own)) {
        const bool checked = std::find(own.begin(), own.end(), name) != own.end();
        menu.item(ui_kit::widgets::MenuItem(name, [window, name] {
                      with_window(window, [&name](EventWindow& w, auto&) {
                          // The toggle works on the list as it is at the click, not on the check
                          // mark drawn earlier.
                          context::toggle_keyword(w.form.categories, name);
                      });
                  }).with_checked(checked));
    }
}

// One command serves both directions: the form's link decides its label, tooltip and mark, and
// `toggle_online_meeting` is called in either case.
std::optional<RibbonCommand> meeting_command(const ui_kit::Handle<EventWindow>& handle) {
    const EventWindow& w = handle.read();
    if (!w.meeting_offered())
        return std::nullopt;
    const bool attendees = !w.form.required.empty() || !w.form.optional.empty();
    const bool linked = w.form.meeting_link.has_value();
    RibbonCommand c = command(
        "event-online-meeting",
        texts::text(linked ? "calendar-meeting-remove" : "calendar-meeting-add"), attendees);
    // A running meeting operation blocks removing as well as adding, so a second click cannot
    // start another while the first is unanswered.
    bool disabled = w.read_only || w.meeting_busy;
    std::string tooltip;
    // The link is tested first, so the times never stand in the way of removing a meeting. An
    // appointment made all-day after its meeting was added can still lose it.
    if (linked) {
        tooltip = texts::text("calendar-meeting-remove-tooltip");
    } else if (w.meeting_busy) {
        tooltip = texts::text("calendar-meeting-busy");
    } else if (const auto problem = ew::meeting_time_problem(w.form)) {
        // The code of the problem is the index of its text: a meeting of 25 hours gives `TooLong`,
        // hence 3.
        tooltip = texts::meeting_problem_text(static_cast<std::uint8_t>(*problem));
        disabled = true;
    } else {
        tooltip = texts::text("calendar-meeting-add-tooltip");
    }
    c = module::calendar_ribbon_command_tooltip(std::move(c), std::move(tooltip));
    c = module::calendar_ribbon_command_action(
        std::move(c), click(handle.downgrade(),
                            [](EventWindow& win, auto& ctx) { win.toggle_online_meeting(ctx); }));
    c.with_selected(linked).with_disabled(disabled);
    return c;
}

// The groups are put in screen order, and the handlers share one weak handle taken from `handle`.
std::vector<RibbonGroup> window_groups(const ui_kit::Handle<EventWindow>& handle) {
    const EventWindow& w = handle.read();
    const Weak weak = handle.downgrade();
    const bool attendees = !w.form.required.empty() || !w.form.optional.empty();
    const bool read_only = w.read_only;
    std::vector<RibbonGroup> groups;

    if (w.invitation) {
        const std::optional<std::uint8_t> status = own_status(w);
        // Builds one answer from its text key; the tooltip's key is derived from it, so
        // `calendar-respond-accept` needs `calendar-respond-accept-tooltip` beside it. The lambda
        // borrows its surroundings by reference while the group is built, but the click handler
        // copies `value`, since it runs much later.
        const auto answer = [&](std::string_view id, std::string_view key, std::uint8_t value) {
            const std::string tip = std::string(key) + "-tooltip";
            return ew::response_command(
                click(weak, [value](EventWindow& win, auto& ctx) { win.respond(value, ctx); }),
                status, id, event_command_icon(id, attendees).value_or(AppIcon::Check),
                texts::text(key), texts::text(tip), value);
        };
        // The number passed is both what `respond` receives on a click and what is compared with
        // the user's status for the mark, so it must agree with the model's participation values.
        groups.push_back({answer("event-accept", "calendar-respond-accept", 1),
                          answer("event-tentative", "calendar-respond-tentative", 2),
                          answer("event-decline", "calendar-respond-decline", 3)});
    }

    // The save command's label depends on whether there are attendees, and its tooltip's key is
    // derived from the label's key, as for the answers.
    const SaveLook look = save_look(attendees);
    auto save = command("event-save", texts::text(look.label_key), attendees);
    save = with_tooltip(std::move(save), std::string(look.label_key) + "-tooltip");
    save = module::calendar_ribbon_command_action(
        std::move(save), click(weak, [](EventWindow& win, auto& ctx) { win.save(ctx); }));
    save.with_disabled(read_only);
    auto remove =
        with_tooltip(command("event-delete", texts::text("calendar-event-delete"), attendees),
                     "calendar-event-delete-tooltip");
    remove = module::calendar_ribbon_command_action(
        std::move(remove),
        click(weak, [](EventWindow& win, auto& ctx) { win.confirm_delete(ctx); }));
    // A new appointment has nothing to delete. A read-only one cannot be deleted either, except
    // for an invitation, where the command stays enabled although saving does not.
    remove.with_disabled(!w.event || (read_only && !w.invitation));
    RibbonGroup actions{std::move(save), std::move(remove)};
    if (auto meeting = meeting_command(handle))
        actions.push_back(std::move(*meeting));
    groups.push_back(std::move(actions));

    using ui_kit::widgets::Menu;
    // The command's label contains the current value, so a choice in the menu shows in the ribbon
    // after the redraw.
    auto show_as = command("event-show-as",
                           texts::text_with_args("calendar-event-show-as-command",
                                                 {{"current", show_as_label(w.form.show_as)}}),
                           attendees);
    show_as = module::calendar_ribbon_command_menu(std::move(show_as),
                                                   [weak](Menu& m) { show_as_menu(weak, m); });
    // One occurrence keeps the series' options: its patch cannot carry them.
    show_as.with_disabled(!w.editable(ew::FormPart::ShowAs));

    auto reminder =
        command("event-reminder",
                texts::text_with_args("calendar-event-reminder-command",
                                      {{"current", texts::reminder_label(w.form.reminder)}}),
                attendees);
    reminder = module::calendar_ribbon_command_menu(std::move(reminder),
                                                    [weak](Menu& m) { reminder_menu(weak, m); });
    // Asked per part of the form, because one occurrence of a series may allow some parts to be
    // changed and not others.
    reminder.with_disabled(!w.editable(ew::FormPart::Reminder));

    auto priv = command("event-private",
                        texts::text(w.form.privacy == Privacy::Secret ? "calendar-private-secret"
                                                                      : "calendar-private"),
                        attendees);
    priv = with_tooltip(std::move(priv), "calendar-private-tooltip");
    priv = module::calendar_ribbon_command_action(
        std::move(priv), click(weak, [](EventWindow& win, auto&) {
            // Whatever is not Private becomes Private. A secret appointment thus goes to Private
            // at the first click, to Public at the second and back to Private at the third; the
            // command never sets Secret.
            win.form.privacy =
                win.form.privacy == Privacy::Private ? Privacy::Public : Privacy::Private;
        }));
    // Secret counts as marked too; the label tells it apart from Private.
    priv.with_selected(w.form.privacy != Privacy::Public)
        .with_disabled(!w.editable(ew::FormPart::Privacy));

    auto series =
        with_tooltip(command("event-series", texts::text("calendar-event-series"), attendees),
                     "calendar-event-series-tooltip");
    // The click opens or closes the recurrence row and leaves the frequency alone. With a
    // frequency set, the command therefore stays marked even when `show_recurrence` is false.
    series = module::calendar_ribbon_command_action(
        std::move(series),
        click(weak, [](EventWindow& win, auto&) { win.show_recurrence = !win.show_recurrence; }));
    series.with_selected(w.form.frequency != ew::no_frequency || w.show_recurrence);
    series.with_disabled(w.editing_occurrence);

    auto categories =
        command("event-categories", texts::text("calendar-event-categories"), attendees);
    categories = module::calendar_ribbon_command_menu(
        std::move(categories), [weak](Menu& m) { categories_menu(weak, m); });
    categories.with_disabled(!w.editable(ew::FormPart::Categories));

    auto zone =
        with_tooltip(command("event-zone", texts::text("calendar-event-time-zone"), attendees),
                     "calendar-event-time-zone-tooltip");
    // Changes what the window shows, not the appointment, which is why this command has no
    // disabled state.
    zone = module::calendar_ribbon_command_action(
        std::move(zone),
        click(weak, [](EventWindow& win, auto&) { win.show_zone = !win.show_zone; }));
    zone.with_selected(w.show_zone);

    groups.push_back({std::move(show_as), std::move(reminder), std::move(priv), std::move(series),
                      std::move(categories), std::move(zone)});
    return groups;
}

// Puts the formatting commands behind the appointment's own groups, so that the window has a
// single ribbon.
Ribbon window_ribbon(const ui_kit::Handle<EventWindow>& window) {
    std::vector<RibbonGroup> groups = window_groups(window);
    const bool formatting = window.read().editable(ew::FormPart::Description);
    for (auto& group : event_window::description_ribbon(window.read().description_editor)) {
        // When the description cannot be edited its commands remain in place, disabled, and the
        // ribbon keeps its layout.
        if (!formatting)
            for (auto& c : group)
                c.with_disabled(true);
        groups.push_back(std::move(group));
    }
    return event_ribbon(std::move(groups));
}

} // namespace ostrel_calendar_ui::event_ribbon
