// The calendar's ribbon and the context menus of its views over events of the in-process
// calendar server, synced into the real calendar store: what each menu lists for which event and
// calendar, what a choice stores or hands to the module, and the ribbon's commands in each view.
// With OSTREL_CALENDAR_SCREENSHOTS set to a directory, the ribbon and the menus are saved there.
#include "../../ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "occurrences.hpp"
#include "widget_environment.hpp"

#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <ostrel_calendar_ui/menus.hpp>
#include <ostrel_calendar_ui/ribbon.hpp>
#include <ostrel_calendar_ui/view_key.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <string>
#include <ui_kit/widgets/testing.hpp>
#include <variant>
#include <vector>

namespace {

using namespace calendar_test;
using ostrel_calendar_ui::ViewKind;
using ostrel_calendar_ui::WeekConfig;
using ostrel_test::FakeCalendarServer;
using ostrel_ui::icons::AppIcon;
using Value = FakeCalendarServer::Value;
namespace persist = ostrel_jmap_calendar::persist;
namespace sync = ostrel_jmap_calendar::sync;
namespace module = ostrel_calendar_ui::module;
namespace kit = ui_kit::widgets;
using model::event::Privacy;
using model::event::ShowAs;
using module::CalendarModule;

// Stands in for real windows: each request is recorded and granted, so tests can check what the
// module asked for without a window appearing.
struct RecordingOpener final : module::WindowOpener {
    std::vector<module::OpenRequest> opened;
    WindowId next = 1;

    // Never refuses, so the module doesn't meet an empty result here. Ids count up from 1.
    std::optional<WindowId> open(module::OpenRequest request) override {
        opened.push_back(std::move(request));
        return next++;
    }
    // Each id counts as an open window and activating one leaves no trace; `opened` grows through
    // open() alone.
    bool exists(WindowId) override { return true; }
    void activate(WindowId) override {}
};

// Carl organizes, Anna attends.
constexpr const char* kInvitation =
    R"({"o": {"email": "carl@example.org", "roles": {"owner": true}},
        "a": {"email": "anna@example.org", "roles": {"attendee": true}}})";
// Starting on Monday 23 March, five daily occurrences end on Friday 27 March, so the whole series
// lies in the shown week.
constexpr const char* kDaily = R"([{"@type": "RecurrenceRule", "frequency": "daily", "count": 5}])";

// The week of Monday 23 March 2026, today Wednesday 25 March in Berlin; Anna's own calendar "C1"
// and the read-only "C2".
struct World {
    FakeCalendarServer server;
    // Shared with the module, so a test can read what a menu choice stored, or change the store
    // behind the module's back.
    std::shared_ptr<persist::CalendarStore> store;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    // Optional because it can be created only after the store is filled, and must be released
    // before the store shuts down.
    std::optional<ui_kit::Handle<CalendarModule>> module;
    // The ids carry the account prefix, as in "A/" followed by the server's id, which is the form
    // the store uses.
    std::map<std::string, std::string> ids; // name → event id
    std::vector<std::string> errors;
    std::vector<std::string> confirmations;
    std::vector<module::SeriesQuestion> questions;
    // The callbacks capture `this`, so a World must stay where it was built, and they are dropped
    // before the module.
    std::vector<ui_kit::Subscription> subscriptions;

    // The order matters: the calendars and events go to the server, one sync pass brings them into
    // the store, and then the module is created over the filled store.
    World() {
        EXPECT_TRUE(ostrel_i18n::set_language("de"));
        // The write right decides what the menus offer: C1 allows changes, C2 doesn't.
        server.accounts["A"].calendars = {
            Value{{"id", "C1"}, {"name", "Eigen"}, {"myRights", {{"mayWriteAll", true}}}},
            Value{{"id", "C2"}, {"name", "Team"}, {"myRights", {{"mayWriteAll", false}}}}};
        // The cache belongs to the address that kInvitation lists as attendee, which makes Carl's
        // event one that Anna doesn't organize.
        ostrel_jmap_calendar::cache::CalendarCache cache({"", "anna@example.org"},
                                                         zone("Europe/Berlin"));
        store = std::make_shared<persist::CalendarStore>(std::move(cache));
        // "Wichtig" is one of the five categories offered for other events too, while "Beta" and
        // "Alpha" are carried by this event alone. Their order isn't alphabetical, so the tests
        // notice if it gets lost.
        add("secret", "Geheim", "2026-03-25T10:00:00", [](Value& e) {
            e["privacy"] = "secret";
            e["keywords"] = {{"Wichtig", true}, {"Beta", true}, {"Alpha", true}};
        });
        add("public", "Offen", "2026-03-26T09:00:00", [](Value&) {});
        add("invitation", "Einladung", "2026-03-26T14:00:00",
            [](Value& e) { e["participants"] = Value::parse(kInvitation); });
        add("read-only", "Team", "2026-03-27T11:00:00", [](Value& e) {
            e["calendarIds"] = {{"C2", true}};
        });
        // Private and without a title, this event gets a menu with nothing but "Öffnen", although
        // it lies in the writable C1.
        add("withheld", "", "2026-03-27T15:00:00", [](Value& e) { e["privacy"] = "private"; });
        add("series", "Serie", "2026-03-23T08:00:00",
            [](Value& e) { e["recurrenceRules"] = Value::parse(kDaily); });
        // Everything must arrive in this one pass; the tests run no other.
        EXPECT_EQ(sync::run_pass(*store, *server.client()), sync::PassEnd::Done);

        WeekConfig week;
        week.display_zone = zone("Europe/Berlin");
        module =
            CalendarModule::create(ui_kit::App::current(), store, week, day(2026, 3, 25), opener);
        subscriptions.push_back(ui_kit::subscribe<module::ErrorNotice>(
            *module, [this](const module::ErrorNotice& e) { errors.push_back(e.text); }));
        subscriptions.push_back(ui_kit::subscribe<module::ConfirmDelete>(
            *module,
            [this](const module::ConfirmDelete& c) { confirmations.push_back(c.event_id); }));
        subscriptions.push_back(ui_kit::subscribe<module::SeriesQuestion>(
            *module, [this](const module::SeriesQuestion& q) { questions.push_back(q); }));
    }
    // Takes things down in reverse: first the callbacks that point into this World, then the
    // module that uses the store, then the store itself.
    ~World() {
        subscriptions.clear();
        module.reset();
        store->shutdown();
    }

    // Starts from a one-hour event in Berlin time in C1. `more` runs after these defaults and can
    // replace them, as "read-only" does with its calendar.
    template <class F> void add(const char* name, const char* title, const char* start, F more) {
        Value e = Value::parse(R"({"@type": "Event"})");
        e["title"] = title;
        e["uid"] = std::string("uid-") + name;
        e["start"] = start;
        e["duration"] = "PT1H";
        e["timeZone"] = "Europe/Berlin";
        e["calendarIds"] = {{"C1", true}};
        more(e);
        ids[name] = "A/" + server.add_event(e);
    }

    const CalendarModule& state() const { return module->read(); }
    // Commands need the module's context, which exists only inside update(), so tests call them
    // through here.
    template <class F> void act(F fn) {
        module->update([&](CalendarModule& m, CalendarModule::Ctx& ctx) { fn(m, ctx); });
    }
    // Returns a copy, so a value taken before a command can be compared with one taken after it.
    // The event must still be in the store, as the result is dereferenced unchecked.
    model::event::Event stored(const char* name) { return *store->event(ids.at(name)); }

    // The view key of the occurrence of `name` on `date` in the shown week.
    std::string key(const char* name, Date date = day(2026, 3, 23)) const {
        // The date picks an occurrence of a series; for a single event it is ignored. That is why
        // key("secret") works with the default of 23 March although the event is on the 25th.
        for (const auto& o : state().view_data().occurrences)
            if (o.event().id == ids.at(name) &&
                (o.event().recurrence ? o.start.date() == date : true))
                return ostrel_calendar_ui::views::view_key(o);
        // Marks the test as failed but lets it go on with an empty key, for which the menu is
        // empty.
        ADD_FAILURE() << "no occurrence of " << name;
        return {};
    }
    // The menu shows the state at the time of the call; after a change it has to be built again to
    // show new check marks.
    kit::Menu event_menu(const std::string& view_key) const {
        kit::Menu menu;
        module::event_context_menu(*module, view_key, menu);
        return menu;
    }
};

// One line per entry: "-" a separator, "> label" a submenu, "[x]"/"[ ]" a check item.
std::vector<std::string> describe(const kit::Menu& menu) {
    std::vector<std::string> out;
    for (const kit::MenuEntry& e : menu.entries()) {
        if (std::holds_alternative<kit::MenuSeparator>(e)) {
            out.push_back("-");
        } else if (const auto* sub = std::get_if<kit::Submenu>(&e)) {
            out.push_back("> " + sub->label);
        } else {
            const auto& item = std::get<kit::MenuItem>(e);
            // `checked` is optional: without a value the item has no box at all, which differs
            // from an unchecked one.
            out.push_back((item.checked ? (*item.checked ? "[x] " : "[ ] ") : "") + item.label);
        }
    }
    return out;
}

// The submenu `label` as it is built when it opens.
kit::Menu submenu(const kit::Menu& menu, const std::string& label) {
    kit::Menu out;
    for (const kit::MenuEntry& e : menu.entries())
        if (const auto* sub = std::get_if<kit::Submenu>(&e); sub && sub->label == label) {
            // The entries come from the builder at this moment, so they can be newer than the menu
            // that holds the submenu.
            sub->build(out);
            return out;
        }
    ADD_FAILURE() << "no submenu " << label;
    return out;
}

// Looks at the menu's own items, not into submenus, and runs the first with this label. The
// function returns void because ASSERT_TRUE needs that; a failure there leaves this function, not
// the calling test.
void choose(const kit::Menu& menu, const std::string& label) {
    for (const kit::MenuEntry& e : menu.entries())
        if (const auto* item = std::get_if<kit::MenuItem>(&e); item && item->label == label) {
            ASSERT_TRUE(item->on_choose) << label;
            item->on_choose();
            return;
        }
    ADD_FAILURE() << "no item " << label;
}

using Lines = std::vector<std::string>;

// Three things shorten the menu: an event organized by someone else keeps opening and deleting,
// while a read-only calendar or withheld details leave opening alone.
TEST(CalendarEventMenu, ItsItemsFollowTheEventTheOrganizerAndTheCalendar) {
    struct Row {
        const char* name;
        Lines top;
        Lines show_as;    // empty: no such submenu
        Lines categories; // empty: no such submenu
    };
    const Lines editable = {"Öffnen",       "-", "[ ] Privat", "> Anzeigen als",
                            "> Kategorien", "-", "Löschen"};
    // None of the events sets a free-busy state, so "Gebucht" is the checked default.
    const Lines busy = {"[ ] Frei", "[ ] Mit Vorbehalt", "[x] Gebucht", "[ ] Abwesend"};
    const Row rows[] = {
        {"secret",
         {"Öffnen", "-", "[x] Privat (geheim)", "> Anzeigen als", "> Kategorien", "-", "Löschen"},
         busy,
         {"[x] Wichtig", "[ ] Privat", "[ ] Planung", "[ ] Kunde", "[ ] Reise", "[x] Beta",
          "[x] Alpha"}},
        {"public",
         editable,
         busy,
         {"[ ] Wichtig", "[ ] Privat", "[ ] Planung", "[ ] Kunde", "[ ] Reise"}},
        {"series", editable, busy, {}},
        {"invitation", {"Öffnen", "-", "Löschen"}, {}, {}},
        {"read-only", {"Öffnen"}, {}, {}},
        {"withheld", {"Öffnen"}, {}, {}},
    };
    World w;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The date matters for "series" alone, where it picks Wednesday's occurrence.
        const kit::Menu menu = w.event_menu(w.key(row.name, day(2026, 3, 25)));
        EXPECT_EQ(describe(menu), row.top);
        // An empty list skips the look into the submenu; whether the submenu exists is settled by
        // the comparison of `top`.
        if (!row.show_as.empty()) {
            EXPECT_EQ(describe(submenu(menu, "Anzeigen als")), row.show_as);
        }
        if (!row.categories.empty()) {
            EXPECT_EQ(describe(submenu(menu, "Kategorien")), row.categories);
        }
    }
    // A deleted event, or a key naming none, leaves the menu empty.
    EXPECT_TRUE(w.event_menu("A/nothing#0").entries().empty());
    EXPECT_TRUE(w.event_menu("").entries().empty());
    // Asking for the menu of an unknown event is no error and shows no notice.
    EXPECT_TRUE(w.errors.empty());
}

// One entry serves three states: choosing it on a secret event lowers that to private, and
// choosing it again makes the event public.
TEST(CalendarEventMenu, ASecretEventChosenPrivateStaysPrivateThenTurnsPublic) {
    World w;
    const std::string key = w.key("secret");
    (void)w.state().view_data();
    choose(w.event_menu(key), "Privat (geheim)");
    EXPECT_EQ(w.stored("secret").privacy, Privacy::Private);
    // Checked before view_data() is read again, since that would refill the cache the change has
    // just dropped.
    EXPECT_FALSE(w.state().has_view_cache());
    // Index 2 is the privacy entry, after "Öffnen" and the separator.
    EXPECT_EQ(describe(w.event_menu(key))[2], "[x] Privat");

    // The label has lost its "(geheim)", so the item must be looked up under the new one in a new
    // menu.
    choose(w.event_menu(key), "Privat");
    EXPECT_EQ(w.stored("secret").privacy, Privacy::Public);
    EXPECT_EQ(describe(w.event_menu(key))[2], "[ ] Privat");
    EXPECT_TRUE(w.errors.empty());
}

TEST(CalendarEventMenu, TheChosenShowAsIsStoredForTheWholeSeries) {
    struct Row {
        const char* label;
        ShowAs stored;
    };
    // Away has no JMAP form: the store keeps it as busy.
    const Row rows[] = {
        {"Frei", ShowAs::Free}, {"Mit Vorbehalt", ShowAs::Tentative}, {"Gebucht", ShowAs::Busy}};
    World w;
    // Taken once and used for every row: changing the event doesn't change the key of its
    // occurrence.
    const std::string wednesday = w.key("series", day(2026, 3, 25));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        choose(submenu(w.event_menu(wednesday), "Anzeigen als"), row.label);
        const auto series = w.stored("series");
        EXPECT_EQ(series.show_as, row.stored);
        // Chosen on Wednesday's occurrence, the value goes into the series itself and leaves no
        // exception for that day.
        EXPECT_TRUE(series.overrides.empty());
        std::size_t shown = 0;
        for (const auto& o : w.state().view_data().occurrences)
            if (o.event().id == series.id) {
                ++shown;
                EXPECT_EQ(o.event().show_as, row.stored);
            }
        // Makes sure the loop above compared all five occurrences and didn't pass for want of any.
        EXPECT_EQ(shown, 5u);
        // The submenu offers the stored value checked.
        const Lines items = describe(submenu(w.event_menu(wednesday), "Anzeigen als"));
        EXPECT_EQ(std::count(items.begin(), items.end(), std::string("[x] ") + row.label), 1);
    }
    EXPECT_TRUE(w.errors.empty());
}

TEST(CalendarEventMenu, ACategoryToggledTwiceRestoresTheList) {
    struct Row {
        const char* category;
        Lines after_first;
        const char* listed; // its line in the menu after the first choice; none: not listed
        Lines after_second; // a carried name comes back at the end
    };
    // Removing and adding again doesn't always restore the order, as names are appended. "Wichtig"
    // goes from first to last place, while "Planung" and "Alpha" end where they began or were.
    const Row rows[] = {
        {"Planung",
         {"Wichtig", "Beta", "Alpha", "Planung"},
         "[x] Planung",
         {"Wichtig", "Beta", "Alpha"}},
        {"Wichtig", {"Beta", "Alpha"}, "[ ] Wichtig", {"Beta", "Alpha", "Wichtig"}},
        {"Alpha", {"Wichtig", "Beta"}, nullptr, {"Wichtig", "Beta", "Alpha"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.category);
        // A new World per row, because each row leaves its changes in the store.
        World w;
        const std::string key = w.key("secret");
        ASSERT_EQ(w.stored("secret").keywords, (Lines{"Wichtig", "Beta", "Alpha"}));
        choose(submenu(w.event_menu(key), "Kategorien"), row.category);
        EXPECT_EQ(w.stored("secret").keywords, row.after_first);
        // Built after the first choice, so it shows the new list.
        const kit::Menu categories = submenu(w.event_menu(key), "Kategorien");
        const Lines items = describe(categories);
        if (row.listed) {
            EXPECT_EQ(std::count(items.begin(), items.end(), row.listed), 1);
            choose(categories, row.category);
        } else {
            // A removed name of its own is offered no more; the command still takes it.
            EXPECT_EQ(items.size(), 6u);
            // Calls the command directly, as there is no item left to choose. Of the seven
            // entries, the five general ones and "Beta" remain.
            w.act([&](CalendarModule& m, auto& ctx) {
                module::toggle_category(m, key, row.category, ctx);
            });
        }
        EXPECT_EQ(w.stored("secret").keywords, row.after_second);
        EXPECT_TRUE(w.errors.empty());
    }
}

// A single event is opened at once and its deletion needs a confirmation; for a series, both first
// raise a question.
TEST(CalendarEventMenu, OpenAndDeleteGoThroughTheModule) {
    World w;
    choose(w.event_menu(w.key("public")), "Öffnen");
    ASSERT_EQ(w.opener->opened.size(), 1u);
    ASSERT_TRUE(w.opener->opened[0].event);
    EXPECT_EQ(w.opener->opened[0].event->id, w.ids.at("public"));

    choose(w.event_menu(w.key("series", day(2026, 3, 24))), "Öffnen");
    EXPECT_EQ(w.questions.size(), 1u);
    // Still the one window from before: the question is raised instead of opening anything.
    EXPECT_EQ(w.opener->opened.size(), 1u);

    choose(w.event_menu(w.key("public")), "Löschen");
    EXPECT_EQ(w.confirmations, Lines{w.ids.at("public")});
    choose(w.event_menu(w.key("series", day(2026, 3, 24))), "Löschen");
    EXPECT_EQ(w.questions.size(), 2u);
    // The menu merely asked for confirmation, so nothing has been deleted yet.
    EXPECT_TRUE(w.store->event(w.ids.at("public")));
    EXPECT_TRUE(w.errors.empty());
}

TEST(CalendarEventMenu, AVanishedEventOrARefusalIsShownAndTheCacheDropped) {
    World w;
    const std::string key = w.key("public");
    // Built before the deletion, so its items outlive the event, as when a menu is open while the
    // event disappears.
    const kit::Menu menu = w.event_menu(key);
    const kit::Menu categories = submenu(menu, "Kategorien");
    // Deletes in the store directly, past the module, whose menu items still carry the old key.
    ASSERT_TRUE(w.store->delete_event(w.ids.at("public")));
    struct Row {
        const char* name;
        std::function<void()> run;
    };
    // The "Anzeigen als" submenu is built only when its row runs, after the deletion, and must
    // still offer "Frei"; the categories were built beforehand.
    const Row rows[] = {
        {"privacy", [&] { choose(menu, "Privat"); }},
        {"show as", [&] { choose(submenu(menu, "Anzeigen als"), "Frei"); }},
        {"category", [&] { choose(categories, "Reise"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so that exactly one message per choice is expected. Reading
        // view_data() next fills the cache, without which its drop couldn't be seen.
        w.errors.clear();
        (void)w.state().view_data();
        row.run();
        EXPECT_EQ(w.errors, Lines{"Den Termin gibt es nicht mehr."});
        EXPECT_FALSE(w.state().has_view_cache());
    }

    // The menu offers nothing that changes a read-only calendar's event; the store refuses it.
    const auto before = w.stored("read-only");
    w.errors.clear();
    // Goes past the menu to the commands themselves, so the refusal tested is the store's and not
    // a missing entry.
    w.act([&](CalendarModule& m, auto& ctx) {
        module::toggle_private(m, w.key("read-only"), ctx);
        module::set_show_as(m, w.key("read-only"), 0, ctx);
        module::toggle_category(m, w.key("read-only"), "Reise", ctx);
    });
    // Three equal messages, one for each command.
    EXPECT_EQ(w.errors, Lines(3, "Der Kalender ist schreibgeschützt."));
    EXPECT_EQ(w.stored("read-only"), before);
}

// The slot given is minute 14 * 60 + 30 = 870, or 14:30, and the request must run for half an hour
// to 15:00. The two items differ in the meeting flag alone, and a selection made earlier changes
// nothing.
TEST(CalendarSlotMenu, ItsTwoItemsOpenAnAppointmentOrAMeetingAtTheSlot) {
    struct Row {
        const char* label;
        bool selected_before; // the slot was selected already
        bool meeting;
    };
    const Row rows[] = {
        {"Neuer Termin", false, false},
        {"Neue Besprechung", false, true},
        {"Neuer Termin", true, false},
        {"Neue Besprechung", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.label) + (row.selected_before ? ", selected" : ""));
        World w;
        const Date friday = day(2026, 3, 27);
        if (row.selected_before)
            w.act(
                [&](CalendarModule& m, auto& ctx) { m.click_slot(friday, 14 * 60 + 30, 1, ctx); });
        kit::Menu menu;
        module::slot_context_menu(*w.module, friday, 14 * 60 + 30, menu);
        EXPECT_EQ(describe(menu), (Lines{"Neuer Termin", "Neue Besprechung"}));
        choose(menu, row.label);
        ASSERT_EQ(w.opener->opened.size(), 1u);
        const auto& request = w.opener->opened[0];
        EXPECT_EQ(request.start, at(2026, 3, 27, 14, 30));
        EXPECT_EQ(request.end, at(2026, 3, 27, 15, 0));
        EXPECT_EQ(request.meeting, row.meeting);
        // The new appointment goes to the writable calendar, not to the read-only C2.
        EXPECT_EQ(request.calendar_id, "A/C1");
        // No event in the request means a new appointment instead of an existing one.
        EXPECT_FALSE(request.event);
    }
}

// "id label | tooltip" with " on" when marked.
Lines describe(const std::vector<ostrel_ui::ribbon::RibbonGroup>& groups) {
    Lines out;
    for (const auto& group : groups) {
        for (const auto& c : group) {
            std::string line = c.id.str() + " " + c.label;
            if (c.tooltip)
                line += " | " + *c.tooltip;
            if (c.selected)
                line += " on";
            out.push_back(line);
        }
        // Closes every group, the last one too, so the number of bars is the number of groups.
        out.push_back("|");
    }
    return out;
}

TEST(CalendarModuleRibbon, ThreeGroupsWithTheCurrentViewMarked) {
    // Looked up with at(), which throws for a command not listed here, so a new command needs a
    // line in this map as well.
    const std::map<std::string, AppIcon> icons = {
        {"calendar-new-event", AppIcon::CalendarPlus},
        {"calendar-new-meeting", AppIcon::Users},
        {"calendar-today", AppIcon::CalendarCheck},
        {"calendar-next-seven", AppIcon::CalendarDue},
        {"calendar-view-day", AppIcon::SinglePane},
        {"calendar-view-work-week", AppIcon::Columns},
        {"calendar-view-week", AppIcon::CalendarWeek},
        {"calendar-view-month", AppIcon::Grid},
    };
    struct Row {
        ViewKind view;
        const char* marked;
    };
    const Row rows[] = {
        {ViewKind::Day, "calendar-view-day"},
        {ViewKind::WorkWeek, "calendar-view-work-week"},
        {ViewKind::Week, "calendar-view-week"},
        {ViewKind::Month, "calendar-view-month"},
        {ViewKind::NextSevenDays, "calendar-next-seven"},
    };
    World w;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.marked);
        w.act([&](CalendarModule& m, auto& ctx) { m.set_view(row.view, ctx); });
        // The groups are built anew after each change of view; the mark isn't updated in groups
        // already built.
        const auto groups = module::ribbon_groups(*w.module);
        Lines expected = {
            "calendar-new-event Neuer Termin | Neuer Termin (Strg+Umschalt+A)",
            "calendar-new-meeting Neue Besprechung | Neue Besprechung (Strg+Umschalt+Q)",
            "|",
            "calendar-today Heute | Heute (Strg+T)",
            "calendar-next-seven Nächste 7 Tage",
            "|",
            "calendar-view-day Tag | Tagesansicht (Strg+Alt+1)",
            "calendar-view-work-week Arbeitswoche | Arbeitswoche (Strg+Alt+2)",
            "calendar-view-week Woche | Woche (Strg+Alt+3)",
            "calendar-view-month Monat | Monat (Strg+Alt+4)",
            "|",
        };
        // The space after the id makes the whole id match and not just the beginning of a longer
        // one.
        for (auto& line : expected)
            if (line.starts_with(std::string(row.marked) + " "))
                line += " on";
        EXPECT_EQ(describe(groups), expected);
        std::size_t marked = 0;
        for (const auto& group : groups)
            for (const auto& c : group) {
                EXPECT_EQ(c.icon, icons.at(c.id.str())) << c.id.str();
                EXPECT_TRUE(c.on_click) << c.id.str();
                EXPECT_FALSE(c.menu) << c.id.str();
                marked += c.selected ? 1 : 0;
            }
        EXPECT_EQ(marked, 1u);
    }
    EXPECT_TRUE(ostrel_i18n::set_language("en"));
    // The shortcut in the tooltip is translated too: "Strg+Umschalt" becomes "Ctrl+Shift".
    EXPECT_EQ(module::ribbon_groups(*w.module)[0][0].tooltip,
              std::optional<std::string>("New Appointment (Ctrl+Shift+A)"));
    // The language is shared by the whole process, so it is set back for whatever runs next.
    EXPECT_TRUE(ostrel_i18n::set_language("de"));
}

// Each command starts from the month view on 12 May, away from today. "Heute" thus moves the date
// and keeps the view, "Nächste 7 Tage" changes both, and the view commands keep the date.
TEST(CalendarModuleRibbon, EachCommandActsOnTheModule) {
    struct Row {
        const char* id;
        ViewKind view;
        bool back_to_today;
        int opened; // -1 none, else the meeting flag of the one window opened
    };
    const Row rows[] = {
        {"calendar-new-event", ViewKind::Month, false, 0},
        {"calendar-new-meeting", ViewKind::Month, false, 1},
        {"calendar-today", ViewKind::Month, true, -1},
        {"calendar-next-seven", ViewKind::NextSevenDays, true, -1},
        {"calendar-view-day", ViewKind::Day, false, -1},
        {"calendar-view-work-week", ViewKind::WorkWeek, false, -1},
        {"calendar-view-week", ViewKind::Week, false, -1},
        {"calendar-view-month", ViewKind::Month, false, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        World w;
        const Date elsewhere = day(2026, 5, 12);
        w.act([&](CalendarModule& m, auto& ctx) {
            m.set_view(ViewKind::Month, ctx);
            m.set_anchor(elsewhere, ctx);
        });
        bool found = false;
        for (const auto& group : module::ribbon_groups(*w.module))
            for (const auto& c : group)
                if (c.id.str() == row.id) {
                    found = true;
                    c.on_click(nullptr);
                }
        // Without this, an id missing from the ribbon would pass in the rows that expect little or
        // no change.
        ASSERT_TRUE(found);
        EXPECT_EQ(w.state().view(), row.view);
        EXPECT_EQ(w.state().anchor(), row.back_to_today ? day(2026, 3, 25) : elsewhere);
        if (row.opened < 0) {
            EXPECT_TRUE(w.opener->opened.empty());
        } else {
            ASSERT_EQ(w.opener->opened.size(), 1u);
            EXPECT_EQ(w.opener->opened[0].meeting, row.opened == 1);
        }
    }
}

// Runs only on request. One World serves all four pairings of language and theme, so menus and
// ribbon are built again in each round.
TEST(CalendarMenus, Screenshots) {
    const char* dir = std::getenv("OSTREL_CALENDAR_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "set OSTREL_CALENDAR_SCREENSHOTS to a directory";
    World w;
    for (const char* language : {"en", "de"}) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            // Set inside the loop because creating the World has switched to German.
            EXPECT_TRUE(ostrel_i18n::set_language(language));
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            // Gives names such as "calmenus-ribbon-en-light.png", so no pairing overwrites
            // another's pictures.
            const std::string suffix =
                std::string(language) + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
            const auto save = [&](QWidget* widget, const char* name) {
                // Several rounds, since handling pending work can queue more, such as a layout
                // followed by a repaint.
                for (int round = 0; round < 3; ++round)
                    kit::testing::run_pending();
                // The directory must exist already: saving doesn't create it, and a failed save
                // fails the test.
                EXPECT_TRUE(kit::testing::grab(widget, 1).save(
                    QString::fromStdString(std::string(dir) + "/" + name + "-" + suffix)));
            };

            QWidget host;
            host.resize(1300, 80);
            ostrel_ui::ribbon::Ribbon ribbon(ui_kit::ElementId("calendar-ribbon"));
            ribbon.with_groups(module::ribbon_groups(*w.module));
            auto* bar = ribbon.render(&host);
            bar->setGeometry(0, 0, 1300, 80);
            host.show();
            save(bar, "calmenus-ribbon");

            const kit::Menu menu = w.event_menu(w.key("secret"));
            auto* popup = new kit::MenuPopup(menu);
            popup->popup(QPoint(0, 0));
            save(popup, "calmenus-event");
            // Index 4 is "Kategorien"; the separator counts, after "Öffnen" (0), the separator
            // (1), the privacy entry (2) and "Anzeigen als" (3).
            auto* categories = popup->submenu_of(popup->entry_actions()[4]);
            ASSERT_TRUE(categories);
            categories->popup(QPoint(0, 0));
            save(categories, "calmenus-categories");
            popup->close();

            kit::Menu slot;
            // Minute 600 is 10:00.
            module::slot_context_menu(*w.module, day(2026, 3, 25), 600, slot);
            auto* slot_popup = new kit::MenuPopup(slot);
            slot_popup->popup(QPoint(0, 0));
            save(slot_popup, "calmenus-slot");
            slot_popup->close();
            kit::testing::run_pending();
        }
    }
    // Theme and language belong to the process, not to the World, and are put back by hand.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    EXPECT_TRUE(ostrel_i18n::set_language("de"));
}

} // namespace
