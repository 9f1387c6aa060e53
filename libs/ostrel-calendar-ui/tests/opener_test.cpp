// Opening appointment windows over the real calendar store in front of the in-process calendar
// server: what a window starts with (invitation, read-only, calendars, zones, focus), its title
// and size on a 1920 × 1080 screen, its pane widths handed on, and one window per appointment or
// occurrence, also through the calendar module.
#include "../../ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "occurrences.hpp"
#include "widget_environment.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/composed.hpp>
#include <ostrel_calendar_ui/context.hpp>
#include <ostrel_calendar_ui/event_view.hpp>
#include <ostrel_calendar_ui/opener.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <unistd.h>

namespace {

using namespace calendar_test;
namespace module = ostrel_calendar_ui::module;
namespace ew = ostrel_calendar_ui::event_window;
namespace kit = ui_kit::widgets;
namespace sp = ostrel_ui::split_panes;
namespace persist = ostrel_jmap_calendar::persist;
namespace sync = ostrel_jmap_calendar::sync;
using ostrel_test::FakeCalendarServer;
using Value = FakeCalendarServer::Value;
using Ctx = ew::EventWindow::Ctx;

// Before the application starts: one offscreen screen larger than the window. The file goes
// with the program.
struct LargeScreen {
    // The process id in the name keeps test programs that run at the same time from overwriting or
    // removing each other's file.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("calendar-opener-screen-" + std::to_string(::getpid()) + ".json");
    // Stays false if setenv fails. A constructor at namespace scope can't fail a test, so the
    // first test asserts this flag instead.
    bool set = false;

    // The stream is a temporary that dies at the end of its statement, so the JSON is flushed and
    // closed before the variable that points to it is set.
    LargeScreen() {
        std::ofstream(path) << R"({"screens": [{"name": "large", "x": 0, "y": 0, "width": 1920,
            "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        const std::string platform = "offscreen:configfile=" + path.string();
        // The 1 makes setenv replace a platform already set in the environment; without it the
        // tests would run on whatever screen that one offers.
        set = ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1) == 0;
    }
    // Uses the overload with an error code, so a file that is already gone can't throw out of the
    // destructor.
    ~LargeScreen() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};
// Constructed during static initialization, ahead of main, because Qt reads QT_QPA_PLATFORM only
// once, when the application object is built. Creating it inside a test would be too late.
const LargeScreen large_screen;

// Sets only the display zone and leaves the rest of the week configuration at its defaults.
// Fixture requests and the calendar module tests both use it, so they agree on the zone.
ostrel_calendar_ui::WeekConfig berlin() {
    ostrel_calendar_ui::WeekConfig config;
    config.display_zone = zone("Europe/Berlin");
    return config;
}

// A fresh server, store, client and pane state for each test that creates one. Events go to the
// server first and reach the store through a sync pass, so tests read what a real sync leaves
// behind. Members are destroyed in reverse order, which lets the client and the store go before
// the server.
struct Synced {
    FakeCalendarServer server;
    std::shared_ptr<persist::CalendarStore> store;
    std::shared_ptr<ostrel_jmap::client::Client> client;
    // The pane state on the module's side. Each request carries this handle, which is how widths
    // travel from one window to the next. It needs a running ui_kit::App when the fixture is
    // built.
    module::Panes panes = ui_kit::App::current().make<sp::SplitPanesState>(
        ostrel_calendar_ui::context::availability_panes());

    // The calendars must be on the server before the closing pass(), since that pass is what
    // brings them into the store.
    Synced() {
        // Set again for each fixture, because the language outlives a test: the screenshot test
        // ends in English, while most expected texts are German.
        EXPECT_TRUE(ostrel_i18n::set_language("de"));
        // A calendar shared read-only with the user comes before the own one.
        server.accounts["A"].calendars = {
            Value{{"id", "R"}, {"name", "Team"}, {"myRights", {{"mayWriteAll", false}}}},
            Value{{"id", "C1"}, {"name", "Eigen"}, {"myRights", {{"mayWriteAll", true}}}}};
        // The cache belongs to the same user who is the plain attendee in bob_organizes, which is
        // what makes that event somebody else's invitation.
        ostrel_jmap_calendar::cache::CalendarCache cache({"", "anna@example.org"},
                                                         zone("Europe/Berlin"));
        store = std::make_shared<persist::CalendarStore>(std::move(cache));
        client = server.client();
        pass();
    }
    // Closes the windows a test left open, then deletes their widgets, and only then shuts the
    // store down, so that no widget is left over a store that has ended.
    ~Synced() {
        for (const auto& w : kit::open_windows())
            (void)w.update([](kit::Window& window) {
                // Emptying the handler first means that nothing can hold the window open, not even
                // in a test that typed into its title.
                window.should_close = {};
                window.close();
            });
        // close() may leave deletion to the event loop, and none runs here. Sending the deferred
        // deletes by hand, with nullptr for all receivers, destroys the widgets now instead of
        // during a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        store->shutdown();
    }

    // Puts an event on the server, syncs it and returns the id it has in the store. The uid is
    // built from the title, so titles must be unique within one fixture. The calendar is given by
    // its server id, "C1", while the store calls it "A/C1".
    std::string add(const char* title, const char* calendar = "C1",
                    const char* time_zone = "Europe/Berlin", Value extra = Value::object()) {
        // Unless extra says otherwise, the event runs from 09:00 to 10:00 on 3 March 2026, as wall
        // time in its own time zone.
        Value e = Value::parse(R"({"@type": "Event", "start": "2026-03-03T09:00:00",
                                   "duration": "PT1H"})");
        e["title"] = title;
        e["uid"] = std::string("uid-") + title;
        e["timeZone"] = time_zone;
        e["calendarIds"] = {{calendar, true}};
        // Merged last, so extra can add properties such as participants and can also replace the
        // defaults set above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            e[it.key()] = it.value();
        server.add_event(e);
        // Until this pass the event exists only on the server, and the lookup by uid below would
        // have nothing to find.
        pass();
        return *store->event_id_for_uid(std::string("uid-") + title);
    }
    // Returns void because ASSERT_EQ leaves its function with a plain return. A failed pass
    // therefore ends this method but not its caller.
    void pass() { ASSERT_EQ(sync::run_pass(*store, *client), sync::PassEnd::Done); }

    // A request for a new appointment on 3 March, 14:00 to 14:30, seen from the day before at
    // minute 490, which is 08:10. Tests change single fields of the result before they open it.
    module::OpenRequest request() {
        module::OpenRequest r(panes);
        r.calendar_id = "A/C1";
        r.start = at(2026, 3, 3, 14, 0);
        r.end = at(2026, 3, 3, 14, 30);
        r.today = day(2026, 3, 2);
        r.now_minute = 8 * 60 + 10;
        r.source = store;
        r.week = berlin();
        return r;
    }
    // Builds on request() and adds what a stored event brings along. The start and end of the
    // request stay at 14:00 and 14:30 even though the event has times of its own.
    module::OpenRequest stored(const std::string& id,
                               std::optional<CivilDateTime> occurrence = std::nullopt) {
        module::OpenRequest r = request();
        r.event = store->event(id);
        // EXPECT rather than ASSERT, because a function that returns a value can't use ASSERT. The
        // check below then keeps a missing event from being dereferenced.
        EXPECT_TRUE(r.event) << id;
        if (r.event) {
            r.calendar_id = r.event->calendar_id;
            r.title = r.event->title;
            // Participants alone make an event a meeting, and that decides where the focus starts
            // in the window.
            r.meeting = !r.event->participants.empty();
        }
        // Empty stands for the event or series as a whole; a start time picks one occurrence,
        // which gets its own window.
        r.occurrence = occurrence;
        return r;
    }
};

// Extra properties for add(). The owner role makes Bob the organizer, and the user is an attendee
// who has not answered yet, so the window should offer answers instead of editing.
const Value bob_organizes = Value::parse(R"({"participants": {
    "o": {"@type": "Participant", "name": "Bob", "email": "bob@example.org",
          "roles": {"owner": true, "attendee": true}, "participationStatus": "accepted"},
    "a": {"@type": "Participant", "name": "Anna", "email": "anna@example.org",
          "roles": {"attendee": true}, "participationStatus": "needs-action"}}})");

// Keeps the order, so comparing the result checks the sequence of the calendars as well as which
// ones are there.
std::vector<std::string> ids(const std::vector<model::calendar::Calendar>& calendars) {
    std::vector<std::string> out;
    for (const auto& c : calendars)
        out.push_back(c.id);
    return out;
}

// Also keeps the order. A fixed offset has a name too, so it can be compared like a named zone.
std::vector<std::string> names(const std::vector<TimeZone>& zones) {
    std::vector<std::string> out;
    for (const auto& z : zones)
        out.push_back(z.name());
    return out;
}

std::string title_of(const kit::WindowHandle& window) {
    return window.window()->windowTitle().toStdString();
}

// Stands in for the keyboard. Setting the text alone would tell no listener, so the change event
// is emitted as well; the window title depends on it.
void type(const ew::EventWindow::Input& input, const std::string& text) {
    input.update([&](kit::TextInputState& s, auto& ctx) {
        s.text = text;
        ctx.emit(kit::TextInputEvent{kit::TextChanged{text}});
        ctx.notify();
    });
}

// Each row opens one kind of event and compares the derived mode. Invitation and read-only are
// separate: another organizer's event sets both, an event in a read-only calendar only the second,
// and a private event with a readable title neither.
TEST(WindowSetup, ModesFollowTheOrganizerAndTheCalendarsRights) {
    // Checked once, in the first test, so that a screen setup that failed shows up here and not
    // only as odd window sizes later.
    ASSERT_TRUE(large_screen.set);
    Synced s;
    const std::string own = s.add("Eigen");
    const std::string invited = s.add("Einladung", "C1", "Europe/Berlin", bob_organizes);
    const std::string shared = s.add("Geteilt", "R");
    const std::string secret = s.add("Geheim", "C1", "Europe/Berlin", Value{{"privacy", "secret"}});
    struct Case {
        const char* name;
        // Empty means a new appointment, which goes through request() instead of stored().
        std::optional<std::string> event;
        bool invitation;
        bool read_only;
        // The calendars offered, in order. A read-only calendar appears only if the event lies in
        // it, and then after the writable one, although the server lists it first.
        std::vector<std::string> calendars;
    };
    for (const Case& c : {
             Case{"new", std::nullopt, false, false, {"A/C1"}},
             Case{"own", own, false, false, {"A/C1"}},
             Case{"another organizer's", invited, true, true, {"A/C1"}},
             Case{"read-only calendar's", shared, false, true, {"A/C1", "A/R"}},
             Case{"secret, titled", secret, false, false, {"A/C1"}},
         }) {
        const ew::EventWindowSetup setup =
            module::window_setup(c.event ? s.stored(*c.event) : s.request());
        EXPECT_EQ(setup.invitation, c.invitation) << c.name;
        EXPECT_EQ(setup.read_only, c.read_only) << c.name;
        EXPECT_EQ(ids(setup.calendars), c.calendars) << c.name;
        // The setup carries an event exactly when a stored one was requested; for a new
        // appointment it must stay empty.
        EXPECT_EQ(setup.event.has_value(), c.event.has_value()) << c.name;
        // Put together from the request's today and now_minute: 2 March and 490 minutes give
        // 08:10.
        EXPECT_EQ(setup.now, at(2026, 3, 2, 8, 10)) << c.name;
    }
}

// The meeting crosses midnight on purpose: 23:00 to 00:15 must come out as minute 1380 on 3 March
// and minute 15 on 4 March, not as minute 1455 of the first day.
TEST(WindowSetup, ANewMeetingStartsWithItsTitleTimesAndRequiredAttendees) {
    Synced s;
    module::OpenRequest r = s.request();
    r.title = "Angebot";
    r.meeting = true;
    r.start = at(2026, 3, 3, 23, 0);
    r.end = at(2026, 3, 4, 0, 15);
    // The request puts the name first, the form's recipient puts it second. The empty name must
    // arrive as no name at all rather than as an empty one.
    r.attendees = {{"Bob", "bob@example.org"}, {"", "carla@example.org"}};
    const ew::EventWindowSetup setup = module::window_setup(std::move(r));
    EXPECT_EQ(setup.form.title, "Angebot");
    EXPECT_EQ(setup.form.calendar_id, "A/C1");
    EXPECT_EQ(setup.form.zone, zone("Europe/Berlin"));
    EXPECT_EQ(setup.form.start_date, day(2026, 3, 3));
    EXPECT_EQ(setup.form.start_minute, 23 * 60);
    EXPECT_EQ(setup.form.end_date, day(2026, 3, 4));
    EXPECT_EQ(setup.form.end_minute, 15);
    EXPECT_EQ(setup.form.required,
              (std::vector<ostrel_ui::recipient_field::Recipient>{
                  {"bob@example.org", "Bob"}, {"carla@example.org", std::nullopt}}));
    EXPECT_TRUE(setup.meeting_first);
    EXPECT_FALSE(setup.invitation);
    EXPECT_FALSE(setup.read_only);
}

// The list begins with the display zone, then the form's zone if it differs, then the usual zones.
// The row itself shows only when the two zones differ.
TEST(WindowSetup, ZonesStartWithTheDisplayAndFormZonesOnceAndTheRowShowsForAnotherZone) {
    const std::vector<std::string> usual = {"UTC",
                                            "Europe/London",
                                            "Europe/Athens",
                                            "America/New_York",
                                            "America/Chicago",
                                            "America/Los_Angeles",
                                            "Asia/Kolkata"};
    std::vector<std::string> berlin_first = {"Europe/Berlin"};
    berlin_first.insert(berlin_first.end(), usual.begin(), usual.end());
    // Asia/Tokyo closes the list here. Once it is the form's zone, as in the next list, it moves
    // up to second place and is not repeated at the end.
    berlin_first.push_back("Asia/Tokyo");
    EXPECT_EQ(names(module::window_zones(zone("Europe/Berlin"), zone("Europe/Berlin"))),
              berlin_first);
    std::vector<std::string> tokyo_second = {"Europe/Berlin", "Asia/Tokyo"};
    tokyo_second.insert(tokyo_second.end(), usual.begin(), usual.end());
    EXPECT_EQ(names(module::window_zones(zone("Europe/Berlin"), zone("Asia/Tokyo"))), tokyo_second);
    // A fixed offset is not among the usual zones, yet it gets the second place like any other
    // form zone, listed under its own name.
    EXPECT_EQ(names(module::window_zones(zone("Europe/Berlin"), offset(90)))[1], "+01:30");

    Synced s;
    struct Case {
        const char* zone;
        bool show_zone;
    };
    // The zone name doubles as the title, which gives the two events different uids.
    for (const Case& c : {Case{"Europe/Berlin", false}, Case{"Asia/Tokyo", true}}) {
        const auto opened = module::build_event_window(s.stored(s.add(c.zone, "C1", c.zone)),
                                                       ui_kit::App::current());
        ASSERT_TRUE(opened) << c.zone;
        const ew::EventWindow& w = opened->entity.read();
        EXPECT_EQ(w.show_zone, c.show_zone) << c.zone;
        // Guards the index on the next line, so a wrong selection fails the test instead of
        // reading past the list.
        ASSERT_LT(w.zone_index, w.zones.size());
        EXPECT_EQ(w.zones[w.zone_index], zone(c.zone)) << c.zone;
    }
    // An all-day appointment has no zone row.
    module::OpenRequest r = s.request();
    // Display and form zone differ here, which would show the row for a timed appointment. That
    // leaves all_day as the reason for it to stay hidden.
    r.week.display_zone = zone("Asia/Tokyo");
    auto setup = module::window_setup(std::move(r));
    setup.form.zone = zone("Europe/Berlin");
    setup.form.all_day = true;
    const auto window = ew::EventWindow::create(ui_kit::App::current(), std::move(setup));
    EXPECT_FALSE(window.read().show_zone);
}

// What the opened window draws: its ribbon commands left to right, its notes, its selects.
struct Drawn {
    // Neither pointer is owned, so the window must stay open while a Drawn is in use. The view is
    // null if the window holds none, and tests assert it before they call the methods that read
    // it.
    kit::Window* window;
    ostrel_calendar_ui::event_view::EventWindowView* view;

    // The search for the view goes through the window member, which works because window is
    // declared first and therefore initialized first.
    explicit Drawn(const module::OpenedEventWindow& opened)
        : window(opened.window.window()),
          view(window->findChild<ostrel_calendar_ui::event_view::EventWindowView*>()) {
        // Visibility and positions are read from real widgets, so the pending work has to run
        // before that. Several rounds also cover work that an earlier round queued.
        for (int round = 0; round < 3; ++round)
            kit::testing::run_pending();
    }
    // Commands are found by their "event-" name prefix and ordered by position, because
    // findChildren returns them in the order of the object tree, not as they stand on the screen.
    std::vector<kit::Button*> commands() const {
        QWidget* row = view->ribbon()->command_row();
        std::vector<kit::Button*> out;
        // isVisibleTo asks whether the button would show if the view did, so the answer doesn't
        // depend on the state of the window around it.
        for (auto* b : row->findChildren<kit::Button*>())
            if (b->objectName().startsWith("event-") && b->isVisibleTo(view))
                out.push_back(b);
        // Buttons can have different parents, so their own x values don't compare. Mapping both to
        // the row gives them a common origin.
        std::sort(out.begin(), out.end(), [&](QWidget* a, QWidget* b) {
            return a->mapTo(row, QPoint(0, 0)).x() < b->mapTo(row, QPoint(0, 0)).x();
        });
        return out;
    }
    std::vector<std::string> command_ids() const {
        std::vector<std::string> out;
        for (auto* b : commands())
            out.push_back(b->objectName().toStdString());
        return out;
    }
    // An absent or hidden command gives nullopt, which equals neither true nor false. A comparison
    // with either one therefore fails when the button is missing, instead of passing as disabled.
    std::optional<bool> enabled(const char* id) const {
        for (auto* b : commands())
            if (b->objectName() == id)
                return b->isEnabled();
        return std::nullopt;
    }
    // Hidden notes are left out, so an empty result means that the user sees none, even if the
    // widgets exist.
    std::vector<std::string> notes() const {
        std::vector<std::string> out;
        for (auto* line : view->findChildren<ostrel_ui::text_line::TextLine*>("event-note"))
            if (line->isVisibleTo(view))
                out.push_back(line->text().toStdString());
        return out;
    }
    QComboBox* select(const char* id) const { return view->findChild<QComboBox*>(id); }
    // Reads the entries of a hidden select as well, which the zone test relies on when its row is
    // not shown.
    static std::vector<std::string> items(const QComboBox* box) {
        std::vector<std::string> out;
        for (int i = 0; i < box->count(); ++i)
            out.push_back(box->itemText(i).toStdString());
        return out;
    }
};

// Compares the drawn window with the mode it should have. An invitation can be answered and
// deleted but not saved, a read-only calendar allows neither saving nor deleting, and the user's
// own event allows both.
TEST(EventWindowOpening, AnotherOrganizersEventAndAReadOnlyCalendarsEventAsDrawn) {
    Synced s;
    const std::string invited = s.add("Einladung", "C1", "Europe/Berlin", bob_organizes);
    const std::string shared = s.add("Geteilt", "R");
    struct Case {
        const char* name;
        std::string id;
        // Only the leftmost commands. What follows them in the ribbon is not compared, so commands
        // added further right don't break the test.
        std::vector<std::string> first;
        std::vector<std::string> notes;
        // options is the expected state of the four commands for show-as, reminder, private and
        // categories together.
        bool save, remove, options;
        std::vector<std::string> calendars;
        std::string calendar;
    };
    const std::vector<Case> cases = {
        {"another organizer's",
         invited,
         {"event-accept", "event-tentative", "event-decline", "event-save", "event-delete"},
         {"Einladung von Bob. Zeit und Inhalt ändert der Organisator."},
         false,
         true,
         false,
         {"Eigen"},
         "Eigen"},
        {"read-only calendar's",
         shared,
         {"event-save", "event-delete", "event-show-as"},
         {"Dieser Kalender ist schreibgeschützt. Der Termin kann nicht geändert werden."},
         false,
         false,
         false,
         {"Eigen", "Team"},
         "Team"},
        {"own",
         s.add("Eigen"),
         {"event-save", "event-delete", "event-show-as"},
         {},
         true,
         true,
         true,
         {"Eigen"},
         "Eigen"},
    };
    for (const auto& c : cases) {
        const auto opened = module::build_event_window(s.stored(c.id), ui_kit::App::current());
        ASSERT_TRUE(opened) << c.name;
        const Drawn d(*opened);
        ASSERT_NE(d.view, nullptr);
        const std::vector<std::string> ids = d.command_ids();
        // Makes sure that the slice below stays inside the list, since ids.begin() plus a larger
        // count would be invalid.
        ASSERT_GE(ids.size(), c.first.size()) << c.name;
        EXPECT_EQ(std::vector(ids.begin(), ids.begin() + std::ptrdiff_t(c.first.size())), c.first)
            << c.name;
        EXPECT_EQ(std::count(ids.begin(), ids.end(), "event-online-meeting"), 0) << c.name;
        EXPECT_EQ(d.notes(), c.notes) << c.name;
        EXPECT_EQ(d.enabled("event-save"), c.save) << c.name;
        EXPECT_EQ(d.enabled("event-delete"), c.remove) << c.name;
        // These commands may be missing from the row, so each is checked only if it is drawn. The
        // expectation after the loop demands at least show-as, which keeps the loop from passing
        // with nothing checked.
        for (const char* id :
             {"event-show-as", "event-reminder", "event-private", "event-categories"})
            if (const auto on = d.enabled(id)) {
                EXPECT_EQ(*on, c.options) << c.name << " " << id;
            }
        EXPECT_TRUE(d.enabled("event-show-as").has_value()) << c.name;
        // The select names the event's calendar even when that one is read-only, in which case it
        // is listed after the writable one.
        const QComboBox* calendar = d.select("event-calendar-select");
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(Drawn::items(calendar), c.calendars) << c.name;
        EXPECT_EQ(calendar->currentText().toStdString(), c.calendar) << c.name;
    }
}

// Checks the drawn select against the order that window_zones gives, and that either the row or
// the hint is visible, never both.
TEST(EventWindowOpening, TheZoneSelectListsTheDisplayZoneOnceAndShowsForAnotherZone) {
    Synced s;
    const auto week = berlin();
    // Labels come from the same function the UI has for them, so the test fixes the order and
    // choice of zones, not the wording.
    const auto labels = [&](const std::vector<const char*>& names) {
        std::vector<std::string> out;
        for (const char* n : names)
            out.push_back(ostrel_calendar_ui::texts::zone_label(zone(n), week));
        return out;
    };
    struct Case {
        const char* zone;
        bool shown;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {"Europe/Berlin", false,
         labels({"Europe/Berlin", "UTC", "Europe/London", "Europe/Athens", "America/New_York",
                 "America/Chicago", "America/Los_Angeles", "Asia/Kolkata", "Asia/Tokyo"})},
        {"Asia/Tokyo", true,
         labels({"Europe/Berlin", "Asia/Tokyo", "UTC", "Europe/London", "Europe/Athens",
                 "America/New_York", "America/Chicago", "America/Los_Angeles", "Asia/Kolkata"})},
    };
    for (const auto& c : cases) {
        const auto opened = module::build_event_window(s.stored(s.add(c.zone, "C1", c.zone)),
                                                       ui_kit::App::current());
        ASSERT_TRUE(opened) << c.zone;
        const Drawn d(*opened);
        const QComboBox* select = d.select("event-zone-select");
        ASSERT_NE(select, nullptr);
        EXPECT_EQ(select->isVisibleTo(d.view), c.shown) << c.zone;
        // Compared for the hidden select too: the list must be filled before the row is first
        // shown.
        EXPECT_EQ(Drawn::items(select), c.items) << c.zone;
        EXPECT_EQ(select->currentText().toStdString(), labels({c.zone})[0]) << c.zone;
        // The hint under the start stands in for the row.
        auto* hint = d.view->findChild<ostrel_ui::text_line::TextLine*>("event-zone-hint");
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->isVisibleTo(d.view), !c.shown) << c.zone;
    }
}

// The title uses the trimmed input: "  Team " gives "Team", and a lone space counts as no title
// and brings back the untitled text.
TEST(EventWindowOpening, TheTitleFollowsTheTitleInputInTheUsersLanguage) {
    Synced s;
    struct Case {
        const char* language;
        const char* untitled;
        const char* titled;
    };
    for (const Case& c : {Case{"de", "Unbenannt – Termin", "Team – Termin"},
                          Case{"en", "Untitled – Appointment", "Team – Appointment"}}) {
        ASSERT_TRUE(ostrel_i18n::set_language(c.language));
        const auto opened = module::build_event_window(s.request(), ui_kit::App::current());
        ASSERT_TRUE(opened);
        EXPECT_EQ(title_of(opened->window), c.untitled);
        // The entity must know the window it was put in, so both handles have to name the same
        // one.
        EXPECT_EQ(opened->entity.read().window.id(), opened->window.id());
        // No pending work runs between typing and the check, so the title has to change within the
        // input event itself.
        type(opened->entity.read().title_input, "  Team ");
        EXPECT_EQ(title_of(opened->window), c.titled);
        type(opened->entity.read().title_input, " ");
        EXPECT_EQ(title_of(opened->window), c.untitled);
    }
    // The loop ended in English, and the last expectation is German.
    ASSERT_TRUE(ostrel_i18n::set_language("de"));
    const auto opened =
        module::build_event_window(s.stored(s.add("Planung")), ui_kit::App::current());
    EXPECT_EQ(title_of(opened->window), "Planung – Termin");
}

// Centring on 1920 × 1080 gives (1920 − 1280) / 2 = 320 from the left and (1080 − 860) / 2 = 110
// from the top.
TEST(EventWindowOpening, TheWindowIs1280By860CentredOnTheScreen) {
    Synced s;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Fails early if the configured screen did not take effect, because the position below holds
    // for this size only.
    ASSERT_EQ(area.size(), QSize(1920, 1080));
    const auto opened = module::build_event_window(s.request(), ui_kit::App::current());
    ASSERT_TRUE(opened);
    const kit::WindowHandle* window = &opened->window;
    const kit::Window& w = *window->window();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.size(), QSize(1280, 860));
    EXPECT_EQ(w.pos(), QPoint(320, 110));
}

// The third case never sets meeting itself: stored() derives it from the participants, and the
// focus must then follow as for a new meeting.
TEST(EventWindowOpening, TheFocusStartsInTheTitleOrForAMeetingInTheRequiredAttendees) {
    Synced s;
    const std::string team = s.add("Runde", "C1", "Europe/Berlin", bob_organizes);
    struct Case {
        const char* name;
        module::OpenRequest request;
        bool in_required;
    };
    module::OpenRequest meeting = s.request();
    meeting.meeting = true;
    for (const Case& c :
         {Case{"new appointment", s.request(), false}, Case{"new meeting", meeting, true},
          Case{"event with participants", s.stored(team), true}}) {
        const auto opened = module::build_event_window(c.request, ui_kit::App::current());
        ASSERT_TRUE(opened) << c.name;
        const ew::EventWindow& w = opened->entity.read();
        // The window's focus widget, or the focus waiting for its widget.
        const auto holds = [](const kit::FocusHandle& f) {
            return f.focus_requested() ||
                   (f.widget() && f.widget()->window()->focusWidget() == f.widget());
        };
        // Both fields are checked in each case, so a focus that lands in neither or is claimed by
        // both fails too.
        EXPECT_EQ(holds(w.title_input.read().focus), !c.in_required) << c.name;
        EXPECT_EQ(holds(w.required_field.read().input.read().focus), c.in_required) << c.name;
        EXPECT_EQ(w.title_input.read().placeholder, "Titel hinzufügen") << c.name;
        EXPECT_EQ(w.location_input.read().placeholder, "Ort oder Raum") << c.name;
    }
}

// The requests are picked for values that are converted on their way into the form: an HTML
// description, a category, a recurrence rule, prefilled attendees and an invitation. None of that
// may count as an edit when the window closes.
TEST(EventWindowOpening, OpenedAndClosedUnchangedAsksNothing) {
    Synced s;
    const std::string described = s.add("Notiz", "C1", "Europe/Berlin",
                                        Value::parse(R"({"description": "<p>Erste <b>Zeile</b></p>",
                         "descriptionContentType": "text/html",
                         "keywords": {"Blau": true}, "recurrenceRules": [{"@type":
                         "RecurrenceRule", "frequency": "weekly", "count": 4}]})"));
    module::OpenRequest meeting = s.request();
    meeting.meeting = true;
    meeting.title = "Angebot";
    meeting.attendees = {{"Bob", "bob@example.org"}};
    // Taken by value: elements of an initializer list are const, and the body changes the request
    // and then moves it into the window.
    for (module::OpenRequest r : {s.request(), meeting, s.stored(described),
                                  s.stored(s.add("Fremd", "C1", "Europe/Berlin", bob_organizes))}) {
        // Counted per window. Closing without a change must not report the window as done.
        int done = 0;
        r.on_done = [&done] { ++done; };
        const auto opened = module::build_event_window(std::move(r), ui_kit::App::current());
        ASSERT_TRUE(opened);
        kit::Window* w = opened->window.window();
        // close() returns false when the window refuses, as it would if it stopped to ask about
        // unsaved input.
        EXPECT_TRUE(w->close());
        EXPECT_FALSE(kit::Dialog::open_in(&w->root()));
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(done, 0);
    }
}

// Follows the widths in a circle: from the module into the first window, back to the module after
// a change there, and from there into the second window.
TEST(EventWindowOpening, PaneWidthsGoBackToTheModuleAndOnToTheNextWindow) {
    Synced s;
    // Counts the change events on the module's state, not on the window's. Restoring below must
    // not raise it, or the count of 1 further down would be off.
    int module_changes = 0;
    const auto counted = ui_kit::subscribe<sp::SizesChanged>(
        s.panes, [&](const sp::SizesChanged&) { ++module_changes; });
    s.panes.update([](sp::SplitPanesState& p, auto& c) { p.restore_sizes({0, 500}, c); });

    const auto first = module::build_event_window(s.request(), ui_kit::App::current());
    ASSERT_TRUE(first);
    // The window works on a state of its own, as the different ids show, and starts with the
    // module's widths.
    const auto own = first->entity.read().panes;
    EXPECT_EQ(own.read().sizes(), (std::vector<float>{0, 500}));
    EXPECT_NE(own.id(), s.panes.id());

    // A change in the window is written through to the module and announced there once.
    own.update([](sp::SplitPanesState& p, auto& c) { p.set_sizes({0, 420}, c); });
    EXPECT_EQ(s.panes.read().sizes(), (std::vector<float>{0, 420}));
    EXPECT_EQ(module_changes, 1);
    // The same widths again are no change for the module.
    own.update([](sp::SplitPanesState& p, auto& c) { p.set_sizes({0, 420}, c); });
    EXPECT_EQ(module_changes, 1);

    // Opened after the change, so it must start with 420 and not with the 500 restored at the
    // beginning.
    const auto second = module::build_event_window(s.request(), ui_kit::App::current());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->entity.read().panes.read().sizes(), (std::vector<float>{0, 420}));
}

// A window is identified by the event together with its occurrence. The whole series, two of its
// days and a single event each get one window, and asking again returns the id that is already
// open.
TEST(WindowOpener, OneWindowPerEventAndPerOccurrence) {
    Synced s;
    const std::string series =
        s.add("Serie", "C1", "Europe/Berlin",
              Value::parse(
                  R"({"recurrenceRules": [{"@type": "RecurrenceRule", "frequency": "daily"}]})"));
    const std::string single = s.add("Einzeln");
    const auto opener = module::make_window_opener(ui_kit::App::current());

    const auto whole = opener->open(s.stored(series));
    ASSERT_TRUE(whole);
    EXPECT_EQ(opener->open(s.stored(series)), whole);
    // The series runs daily from 3 March, so 5 March is its third occurrence and 6 March its
    // fourth.
    const auto third = opener->open(s.stored(series, at(2026, 3, 5, 9, 0)));
    const auto fourth = opener->open(s.stored(series, at(2026, 3, 6, 9, 0)));
    ASSERT_TRUE(third && fourth);
    EXPECT_NE(*third, *whole);
    EXPECT_NE(*fourth, *third);
    // The same occurrence in a newly built request must still find its window, so the match goes
    // by value and not by request object.
    EXPECT_EQ(opener->open(s.stored(series, at(2026, 3, 5, 9, 0))), third);
    const auto other = opener->open(s.stored(single));
    const auto new_one = opener->open(s.request());
    // New appointments have no event to be recognized by, so two equal requests open two windows.
    const auto new_two = opener->open(s.request());
    ASSERT_TRUE(other && new_one && new_two);
    EXPECT_NE(*new_one, *new_two);
    // The whole series, the third and fourth occurrence, the single event and two new appointments
    // make six; the repeated requests added none.
    EXPECT_EQ(kit::open_windows().size(), 6u);

    for (const auto id : {*whole, *third, *fourth, *other, *new_one, *new_two})
        EXPECT_TRUE(opener->exists(id)) << id;
    kit::WindowHandle first;
    // Looks the window up by id, so the test does not depend on the order in which open windows
    // are listed.
    for (const auto& w : kit::open_windows())
        if (w.id() == *whole)
            first = w;
    ASSERT_TRUE(first.window()->close());
    // Closing one window must forget that one only; the occurrence of the same series stays open.
    EXPECT_FALSE(opener->exists(*whole));
    EXPECT_TRUE(opener->exists(*third));
    const auto again = opener->open(s.stored(series));
    ASSERT_TRUE(again);
    // A closed window is not revived: the series opens under a new id, and the count goes from
    // five back to six.
    EXPECT_NE(*again, *whole);
    EXPECT_EQ(kit::open_windows().size(), 6u);
}

// The same rule seen from the calendar module: a second request for an open event adds no window,
// neither on the screen nor in the module's own list.
TEST(WindowOpener, TheModuleOpeningAnEventTwiceBringsItsWindowBack) {
    Synced s;
    const std::string id = s.add("Planung");
    const auto calendar =
        module::CalendarModule::create(ui_kit::App::current(), s.store, berlin(), day(2026, 3, 2),
                                       module::make_window_opener(ui_kit::App::current()));
    calendar.update([&](module::CalendarModule& m, auto& c) { m.open_event(id, c); });
    ASSERT_EQ(kit::open_windows().size(), 1u);
    // A copy of the handle, kept because its id is still compared after the window has closed.
    const kit::WindowHandle window = kit::open_windows().front();
    EXPECT_EQ(title_of(window), "Planung – Termin");
    calendar.update([&](module::CalendarModule& m, auto& c) { m.open_event(id, c); });
    EXPECT_EQ(kit::open_windows().size(), 1u);
    EXPECT_EQ(calendar.read().open_windows().size(), 1u);

    ASSERT_TRUE(window.window()->close());
    calendar.update([&](module::CalendarModule& m, auto& c) { m.open_event(id, c); });
    ASSERT_EQ(kit::open_windows().size(), 1u);
    EXPECT_NE(kit::open_windows().front().id(), window.id());
}

// Availability arrives in three steps: opening the window asks for it, a sync pass fetches it, and
// the change notice makes the window read it. The test looks at the grid after each step.
TEST(WindowOpener, AvailabilityTheServerAnswersLaterReachesTheOpenWindowOnTheSourcesChange) {
    Synced s;
    {
        // The lock lives in a block of its own, so it is released before the window and the sync
        // pass below turn to the server.
        const std::lock_guard lock(s.server.mutex);
        // Bob is busy from 12:00 to 13:00 in Berlin.
        s.server.busy["P2"] = {Value{{"utcStart", "2026-03-03T11:00:00Z"},
                                     {"utcEnd", "2026-03-03T12:00:00Z"},
                                     {"busyStatus", "confirmed"}}};
    }
    // The test and the module share this opener. The window is opened through it directly, not by
    // the module, and the module's notice must reach it all the same.
    const auto opener = module::make_window_opener(ui_kit::App::current());
    const auto calendar = module::CalendarModule::create(ui_kit::App::current(), s.store, berlin(),
                                                         day(2026, 3, 2), opener);
    module::OpenRequest r = s.request();
    r.meeting = true;
    r.attendees = {{"Bob", "bob@example.org"}};
    ASSERT_TRUE(opener->open(std::move(r)));
    ASSERT_EQ(kit::open_windows().size(), 1u);
    auto* view = kit::open_windows()
                     .front()
                     .window()
                     ->findChild<ostrel_calendar_ui::event_view::EventWindowView*>();
    ASSERT_NE(view, nullptr);
    const auto settle = [] {
        for (int round = 0; round < 3; ++round)
            kit::testing::run_pending();
    };
    // The panes and the grid exist in their final form only after the pending work has run.
    settle();
    ASSERT_TRUE(view->two_panes());
    // The attendee's row is the second of two. The size is checked with EXPECT and again with if,
    // because a lambda that returns a value can't use ASSERT, and rows[1] must not be read without
    // it.
    const auto bobs_blocks = [&] {
        const auto& rows = view->grid()->grid().rows;
        EXPECT_EQ(rows.size(), 2u);
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        if (rows.size() == 2)
            for (const auto& b : rows[1].blocks)
                out.emplace_back(b.start, b.end);
        return out;
    };
    // Asked while the window opened: not known yet, and the sync fetches it meanwhile.
    EXPECT_EQ(bobs_blocks(), (std::vector<std::pair<std::int32_t, std::int32_t>>{}));
    // The answer is in the store after this pass, but the grid still shows nothing: new data alone
    // doesn't redraw the window.
    s.pass();
    settle();
    EXPECT_EQ(bobs_blocks(), (std::vector<std::pair<std::int32_t, std::int32_t>>{}));

    calendar.update([](module::CalendarModule& m, auto& ctx) { m.on_source_changed(ctx); });
    settle();
    // Blocks count minutes of the day in the display zone. Berlin is one hour ahead of UTC in
    // early March, so 11:00 UTC is 12:00 there, or minute 720, and the end is minute 780.
    EXPECT_EQ(bobs_blocks(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{720, 780}}));
}

// The whole window as opened for a new appointment and for another organizer's meeting.
TEST(EventWindowOpening, Screenshots) {
    // Read before the fixture is built, so an ordinary run skips the test without starting a
    // server.
    const char* dir = std::getenv("OSTREL_CALENDAR_UI_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "set OSTREL_CALENDAR_UI_SCREENSHOTS to a directory";
    Synced s;
    const std::string invited = s.add("Einladung", "C1", "Europe/Berlin", bob_organizes);
    for (const char* language : {"de", "en"}) {
        // Two languages, two themes and two windows give eight pictures, named like
        // event-window-new-de-dark.png.
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            ASSERT_TRUE(ostrel_i18n::set_language(language));
            // The theme belongs to the application, so it is set before a window is built;
            // notify() tells those who depend on it.
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            const std::string suffix =
                std::string(language) + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
            // Opens, draws, saves and closes one window. The failed ASSERT inside leaves only this
            // lambda, so the remaining pictures are still taken.
            const auto shoot = [&](const char* name, module::OpenRequest request) {
                const auto opened =
                    module::build_event_window(std::move(request), ui_kit::App::current());
                ASSERT_TRUE(opened);
                kit::Window* w = opened->window.window();
                for (int round = 0; round < 3; ++round)
                    kit::testing::run_pending();
                // Saving does not create the directory, so it must exist already; otherwise the
                // expectation fails.
                EXPECT_TRUE(kit::testing::grab(w, 1).save(
                    QString::fromStdString(std::string(dir) + "/" + name + "-" + suffix)));
                (void)opened->window.update([](kit::Window& window) {
                    window.should_close = {};
                    window.close();
                });
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            };
            shoot("event-window-new", s.request());
            shoot("event-window-invitation", s.stored(invited));
        }
    }
    // The theme outlives the fixture, and no other test sets it, so it goes back to light here.
    // The language needs no such step, as each fixture sets it.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
}

} // namespace
