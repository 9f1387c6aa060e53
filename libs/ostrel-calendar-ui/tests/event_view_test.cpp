// The appointment window as drawn, offscreen, over its real entity and the real calendar store
// synced from the in-process calendar server: one column or two panes by width and attendees,
// the ribbon of a new appointment, a meeting, an invitation and a read-only event, the rows that
// all-day, the zone and the recurrence show or hide, the three menus, and the availability
// grid's scrolling. Screenshots when OSTREL_CALENDAR_UI_SCREENSHOTS names a directory.
#include "../../ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "occurrences.hpp"
#include "widget_environment.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <filesystem>
#include <QGraphicsOpacityEffect>
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/composed.hpp>
#include <ostrel_calendar_ui/context.hpp>
#include <ostrel_calendar_ui/event_ribbon.hpp>
#include <ostrel_calendar_ui/event_view.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/recipient_field/recipient_field.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <scheduler/availability_grid.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

using namespace calendar_test;
using namespace ostrel_calendar_ui::event_window;
using ostrel_calendar_ui::WeekConfig;
using ostrel_calendar_ui::event_view::EventWindowView;
using ostrel_test::FakeCalendarServer;
using Value = FakeCalendarServer::Value;
namespace persist = ostrel_jmap_calendar::persist;
namespace sync = ostrel_jmap_calendar::sync;
namespace kit = ui_kit::widgets;
namespace rf = ostrel_ui::recipient_field;
namespace er = ostrel_calendar_ui::event_ribbon;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::ribbon::RibbonGroup;
using Ctx = EventWindow::Ctx;

// Only the zone is set, so the other settings keep their WeekConfig defaults, and the tests lean
// on them: with these settings an hour is 48 px wide and the working day begins at 08:00. A test
// that needs other hours copies this value and changes the copy.
WeekConfig berlin() {
    WeekConfig config;
    config.display_zone = zone("Europe/Berlin");
    return config;
}

// The store of anna@example.org over the server's writable "Eigen" and read-only "Team", with
// one appointment of hers on 2 March 10:00–11:00.
struct Store {
    FakeCalendarServer server;
    std::shared_ptr<persist::CalendarStore> store;
    std::shared_ptr<ostrel_jmap::client::Client> client;

    // The texts are registered and German is chosen first, because the tests compare labels
    // literally, such as "Speichern & schließen". The server is filled before the sync pass at the
    // end, so the store already holds both calendars and the appointment when the first window
    // opens.
    Store() {
        ostrel_calendar_ui::texts::register_resources();
        EXPECT_TRUE(ostrel_i18n::set_language("de"));
        // Whether a calendar is writable follows from its mayWriteAll right. The server's "C1" in
        // account "A" is "A/C1" on the client's side, which is the id that form_at and
        // Window::open use.
        server.accounts["A"].calendars = {
            Value{{"id", "C1"}, {"name", "Eigen"}, {"myRights", {{"mayWriteAll", true}}}},
            Value{{"id", "C2"}, {"name", "Team"}, {"myRights", {{"mayWriteAll", false}}}}};
        Value e = Value::parse(R"({"@type": "Event"})");
        e["title"] = "Planung";
        e["uid"] = "uid-planung";
        e["start"] = "2026-03-02T10:00:00";
        e["duration"] = "PT1H";
        e["timeZone"] = "Europe/Berlin";
        e["calendarIds"] = {{"C1", true}};
        server.add_event(e);
        ostrel_jmap_calendar::cache::CalendarCache cache({"Anna", "anna@example.org"},
                                                         zone("Europe/Berlin"));
        // Shared ownership, because the store is also handed to windows as their source and may be
        // wrapped by a CountingSource.
        store = std::make_shared<persist::CalendarStore>(std::move(cache));
        client = server.client();
        EXPECT_EQ(sync::run_pass(*store, *client), sync::PassEnd::Done);
    }
    // The destructor body runs before the members are destroyed, so the store is shut down while
    // the client and the server still exist.
    ~Store() { store->shutdown(); }

    // A person the server's directory knows and can give the availability of.
    void add_principal(const char* id, const char* address, const char* name) {
        // The list belongs to the in-process server and is changed under its mutex. A person added
        // here reaches the store with the next sync pass, so add people before learn_availability,
        // whose first pass reads the directory.
        const std::lock_guard lock(server.mutex);
        server.principals.push_back(
            Value{{"id", id}, {"email", address}, {"description", name}, {"type", "individual"}});
    }
    // What a window asks later is then answered from the cache: the directory is read, the
    // question asked and its answer fetched.
    void learn_availability(const std::vector<std::string>& addresses, Date first, int days) {
        // The end date is exclusive: 2 March with one day asks for 2 March up to 3 March. A window
        // asks for one day for its grid and for fourteen days for its suggestions, so a test
        // passes the length that it is going to check. The direct call drops its result, because
        // it serves only to put the question that the second pass answers.
        EXPECT_EQ(sync::run_pass(*store, *client), sync::PassEnd::Done);
        (void)store->availability(addresses, first, *model::time::add_days(first, days),
                                  zone("Europe/Berlin"), std::nullopt);
        EXPECT_EQ(sync::run_pass(*store, *client), sync::PassEnd::Done);
    }

    std::vector<model::calendar::Calendar> calendars() {
        auto all = store->calendars();
        // Writable calendars come first, and each group keeps the store's order because the
        // partition is stable. The calendar select follows this order, which is why "Team" is
        // expected at index 1.
        std::stable_partition(all.begin(), all.end(), [](const auto& c) { return c.writable; });
        return all;
    }
};

// Without a name the recipient carries an empty optional, not an empty string; the availability
// grid then labels the person's row with the address.
rf::Recipient person(std::string address, std::optional<std::string> name = std::nullopt) {
    return {std::move(address), std::move(name)};
}

// A busy period as the server answers it, in UTC, on a day of March 2026.
Value busy_utc(int day_of_month, int from_hour, int to_hour, const char* status = "confirmed") {
    // Berlin is one hour ahead of UTC until summer time begins on 29 March 2026, so 11 to 12 here
    // is 12:00 to 13:00 on the grid. The days used in these tests end at 15 March, well before the
    // change. The two-digit padding turns hour 8 into "08", as the date format requires.
    const auto at_hour = [&](int hour) {
        return fmt::format("2026-03-{:02}T{:02}:00:00Z", day_of_month, hour);
    };
    return Value{
        {"utcStart", at_hour(from_hour)}, {"utcEnd", at_hour(to_hour)}, {"busyStatus", status}};
}

// The store as the window's source, noting the length in days of each availability question.
class CountingSource final : public ostrel_calendar_ui::CalendarSource {
public:
    explicit CountingSource(std::shared_ptr<ostrel_calendar_ui::CalendarSource> inner)
        : inner_(std::move(inner)) {}

    // One entry per question in the order asked, never cleared, so a test compares the whole
    // history and appends what each step should add.
    std::vector<std::int64_t> asked;

    // The overrides forward to the inner source unchanged, and availability does so after noting
    // its question. A window over this source therefore behaves as it would over the store itself.
    model::event::CalendarUser identity() override { return inner_->identity(); }
    std::vector<model::calendar::Calendar> calendars() override { return inner_->calendars(); }
    std::vector<model::recurrence::Occurrence> occurrences(const Date& first, const Date& last,
                                                           const TimeZone& z) override {
        return inner_->occurrences(first, last, z);
    }
    std::optional<model::event::Event> event(std::string_view id) override {
        return inner_->event(id);
    }
    std::expected<std::string, ostrel_calendar_ui::CalendarError>
    create_event(model::event::Event e) override {
        return inner_->create_event(std::move(e));
    }
    std::expected<void, ostrel_calendar_ui::CalendarError>
    update_event(model::event::Event e) override {
        return inner_->update_event(std::move(e));
    }
    std::expected<void, ostrel_calendar_ui::CalendarError>
    delete_event(std::string_view id) override {
        return inner_->delete_event(id);
    }
    std::expected<void, ostrel_calendar_ui::CalendarError>
    move_event(std::string_view id, const CivilDateTime& start) override {
        return inner_->move_event(id, start);
    }
    std::expected<void, ostrel_calendar_ui::CalendarError>
    update_occurrence(std::string_view id, const CivilDateTime& occurrence,
                      const model::recurrence::OccurrencePatch& patch) override {
        return inner_->update_occurrence(id, occurrence, patch);
    }
    std::expected<void, ostrel_calendar_ui::CalendarError>
    respond_to_invitation(std::string_view id, std::uint8_t status) override {
        return inner_->respond_to_invitation(id, status);
    }
    std::expected<void, ostrel_calendar_ui::CalendarError>
    set_calendar_visible(std::string_view id, bool visible) override {
        return inner_->set_calendar_visible(id, visible);
    }
    ostrel_calendar_ui::Availability
    availability(const std::vector<std::string>& addresses, const Date& start, const Date& end,
                 const TimeZone& z, const std::optional<std::string>& exclude) override {
        using namespace std::chrono;
        // Going through sys_days gives a true day count across a month's end: 28 February to 1
        // March 2026 is 1. std::chrono::day is written out because the tests' own three-argument
        // day() is in scope as well.
        const auto days = [](const Date& d) {
            return sys_days(year_month_day(year(d.year), month(d.month), std::chrono::day(d.day)));
        };
        // Noted before the call is passed on, so a question counts whatever the answer is. From 2
        // March to 16 March this adds 14.
        asked.push_back((days(end) - days(start)).count());
        return inner_->availability(addresses, start, end, z, exclude);
    }
    std::vector<model::event::CalendarUser> search_people(std::string_view query) override {
        return inner_->search_people(query);
    }
    std::optional<std::string> event_id_for_uid(std::string_view uid) override {
        return inner_->event_id_for_uid(uid);
    }
    std::expected<void, ostrel_calendar_ui::CalendarError>
    acknowledge_alert(std::string_view id, const model::time::Instant& when) override {
        return inner_->acknowledge_alert(id, when);
    }

private:
    std::shared_ptr<ostrel_calendar_ui::CalendarSource> inner_;
};

// The draft takes minutes since midnight, so 14 becomes 840. The end is whatever new_draft gives;
// a test that needs a certain length sets end_minute itself.
EventForm form_at(int hour) {
    return new_draft("A/C1", day(2026, 3, 2), hour * 60, zone("Europe/Berlin"));
}

// How a window is opened: a new appointment, an invitation of bob's, an event of the read-only
// calendar, or the second day of a daily series of her own.
enum class Mode { New, Invitation, ReadOnly, Occurrence };

// What else a window may be opened with: its week settings, a source in front of the store,
// its height.
struct Opening {
    // The members have defaults so that a test can name just the one it changes, as in
    // Opening{.height = 700}. Designated initializers must follow the order of declaration, and
    // the constructor that takes a Mode relies on mode being first.
    Mode mode = Mode::New;
    WeekConfig settings = berlin();
    std::shared_ptr<ostrel_calendar_ui::CalendarSource> source = nullptr;
    int height = 860;
};

struct Window {
    // Held by reference, so the Store has to outlive the window. The tests declare the store
    // first, and it is then destroyed last.
    Store& store;
    ui_kit::Handle<EventWindow> window;
    std::unique_ptr<EventWindowView> view;

    // The short form for tests that vary nothing but the mode. Opening{mode} fills the first
    // member and leaves settings, source and height at their defaults.
    Window(Store& s, EventForm form, int width, Mode mode = Mode::New)
        : Window(s, std::move(form), width, Opening{mode}) {}
    Window(Store& s, EventForm form, int width, Opening opening)
        : store(s), window(open(s, std::move(form), opening)) {
        // The size is set before show, so the first layout is already made for the wanted width
        // and the choice between one column and two panes is not made for some default size first.
        // The closing settle lets queued work run, and a test can look at the widgets straight
        // away.
        view = std::make_unique<EventWindowView>(window, nullptr);
        view->resize(width, opening.height);
        view->show();
        settle();
    }
    // The given form counts in Mode::New only. In the other modes it is replaced by a draft made
    // from the event built here, so what a test passes as form has no effect on them.
    static ui_kit::Handle<EventWindow> open(Store& s, EventForm form, const Opening& opening) {
        const Mode mode = opening.mode;
        EventWindowSetup setup;
        setup.source = opening.source ? opening.source : s.store;
        setup.settings = opening.settings;
        // A fixed clock, Monday 2 March 2026 at 08:00. The search for free times starts from it,
        // so the expected suggestions do not depend on the day the tests run.
        setup.now = at(2026, 3, 2, 8, 0);
        setup.calendars = s.calendars();
        setup.zones = {zone("Europe/Berlin"), zone("UTC"), zone("Europe/London"),
                       zone("Asia/Tokyo")};
        // The series runs daily from 2 March, 09:00 to 10:00, and the window is opened on the 3
        // March appointment. The form shows that single occurrence, while setup.event holds the
        // whole series and setup.occurrence names the start that the edit belongs to.
        if (mode == Mode::Occurrence) {
            auto series = event("A/E8", "Daily", at(2026, 3, 2, 9), at(2026, 3, 2, 10),
                                zone("Europe/Berlin"));
            model::recurrence::RecurrenceRule rule;
            rule.frequency = model::recurrence::Frequency::Daily;
            series.recurrence = rule;
            const auto second = at(2026, 3, 3, 9);
            form = draft_from_event(model::recurrence::occurrence_event(series, second),
                                    zone("Europe/Berlin"));
            setup.event = series;
            setup.occurrence = second;
        } else if (mode != Mode::New) {
            // This event is handed to the window directly and is never added to the server or the
            // store. It therefore does not show up as busy time on 2 March, unlike "Planung".
            auto e = event("A/E9", "Review", at(2026, 3, 2, 14), at(2026, 3, 2, 15),
                           zone("Europe/Berlin"), mode == Mode::ReadOnly ? "A/C2" : "A/C1");
            if (mode == Mode::Invitation) {
                // The organizer is someone else and the user is a participant who has answered
                // tentatively. That answer is what the ribbon is later expected to mark, and the
                // organizer's name appears in the note.
                e.organizer = model::event::CalendarUser{"Bob Berg", "bob@example.org"};
                model::event::Participant me;
                me.address = "anna@example.org";
                me.status = model::event::ParticipationStatus::Tentative;
                e.participants = {me};
            }
            form = draft_from_event(e, zone("Europe/Berlin"));
            setup.event = e;
            setup.invitation = mode == Mode::Invitation;
            // An invitation and an event of the read-only calendar both lock the form. The
            // invitation flag above is what tells them apart and brings the answer commands.
            setup.read_only = true;
        }
        setup.form = std::move(form);
        return EventWindow::create(ui_kit::App::current(), std::move(setup));
    }
    // The view goes first, while the entity it draws is still held by the window member. Widgets
    // handed to deleteLater would otherwise wait for an event loop, so their deletion is forced
    // here and nothing of this window lingers into the next case.
    ~Window() {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Work done in one round can queue more, as when a change notifies the view and the view then
    // lays itself out again. Three rounds carry such a chain through; reading the widgets without
    // settling could show the state before the change.
    void settle() {
        for (int round = 0; round < 3; ++round)
            kit::testing::run_pending();
    }
    // Changes the entity directly, past the widgets. The notify is sent even if fn does not send
    // one, because writing a plain field tells the view nothing. An empty fn is useful too: it
    // forces a redraw without a change.
    template <class F> void act(F&& fn) {
        window.update([&](EventWindow& w, Ctx& ctx) {
            fn(w, ctx);
            ctx.notify();
        });
        settle();
    }
    // Reads the entity's current state, so (*w).form shows what the form holds as opposed to what
    // is drawn.
    const EventWindow& operator*() const { return window.read(); }

    QWidget* find(const char* id) const {
        return kit::testing::find(view.get(), ui_kit::ElementId(id));
    }
    // True when the widget exists and neither it nor a parent below the view is hidden. A row that
    // was never built and a row that is hidden both count as not shown, so a test need not know
    // which of the two the view does.
    bool shown(const char* id) const {
        QWidget* w = find(id);
        return w && w->isVisibleTo(view.get());
    }
    // Looks among the buttons the ribbon has at this moment and returns null if none carries the
    // id. Ask again after a change that may alter the ribbon, as the save test does, instead of
    // keeping the pointer.
    kit::Button* command(const char* id) const {
        for (auto* b : view->ribbon()->findChildren<kit::Button*>())
            if (b->objectName() == id)
                return b;
        return nullptr;
    }
    // Collects the notes placed directly in the form, in child order, and leaves out hidden ones.
    // Lines nested deeper, such as those inside a field, are not searched. The form must exist,
    // since the result of find is used unchecked.
    std::vector<std::string> visible_notes() const {
        std::vector<std::string> out;
        for (auto* line : find("event-form")
                              ->findChildren<ostrel_ui::text_line::TextLine*>(
                                  QString(), Qt::FindDirectChildrenOnly))
            if (line->objectName() == "event-note" && line->isVisibleTo(view.get()))
                out.push_back(line->text().toStdString());
        return out;
    }
};

// The result points into the groups passed in, so it is valid only as long as they are. An unknown
// id gives null, which the ribbon test uses to show that a command is not offered.
const ostrel_ui::ribbon::RibbonCommand* command_in(const std::vector<RibbonGroup>& groups,
                                                   std::string_view id) {
    for (const auto& g : groups)
        for (const auto& c : g)
            if (c.id.str() == id)
                return &c;
    return nullptr;
}

std::vector<std::string> ids_of(const RibbonGroup& group) {
    std::vector<std::string> out;
    for (const auto& c : group)
        out.push_back(c.id.str());
    return out;
}

struct Menu {
    std::vector<std::string> labels;
    std::vector<std::string> checked;
    // Kept beside the labels because choose needs the entries' handlers, not just their texts.
    kit::Menu menu;
};

// Fills a menu exactly as a click on its button would have to, from a weak handle to the window.
// An entry that is not a MenuItem makes std::get throw and so fails the test. The result is a
// snapshot: after a choice the menu must be built again to see the new check marks.
Menu build(void (*fill)(const ui_kit::Weak<EventWindow>&, kit::Menu&), const Window& w) {
    Menu out;
    fill(w.window.downgrade(), out.menu);
    for (const auto& entry : out.menu.entries()) {
        const auto& item = std::get<kit::MenuItem>(entry);
        out.labels.push_back(item.label);
        // An item without a checked value counts as unchecked, the same as one set to false.
        if (item.checked.value_or(false))
            out.checked.push_back(item.label);
    }
    return out;
}

// Runs the handler of the entry with this label. A label that is not in the menu does nothing here
// and shows up in the checks that follow. Settling afterwards lets the ribbon take on the new
// value before its texts are read.
void choose(Window& w, const Menu& menu, std::string_view label) {
    for (const auto& entry : menu.menu.entries()) {
        const auto& item = std::get<kit::MenuItem>(entry);
        if (item.label == label)
            item.on_choose();
    }
    w.settle();
}

// --- Layout

TEST(EventView, TwoPanesOnlyFromTheWidthOnAndWithAnAttendee) {
    Store store;
    struct Case {
        int width;
        std::vector<rf::Recipient> required;
        std::vector<rf::Recipient> optional;
        bool panes;
    };
    // The limit is met from both sides: 1159 px stays one column even with an attendee, 1160 px
    // opens the panes, and 1160 px without attendees does not. The last case shows that an
    // optional attendee alone is enough.
    const std::vector<Case> cases = {
        {1159, {person("bob@example.org")}, {}, false},
        {1160, {person("bob@example.org")}, {}, true},
        {1160, {}, {}, false},
        {1280, {}, {person("carl@example.org")}, true},
    };
    for (const auto& c : cases) {
        EventForm form = form_at(14);
        form.required = c.required;
        form.optional = c.optional;
        Window w(store, form, c.width);
        EXPECT_EQ(w.view->two_panes(), c.panes) << c.width;
        // The two containers exclude each other: the form sits either in the panes or in the
        // single column, and it must be visible in both arrangements.
        EXPECT_EQ(w.shown("event-panes"), c.panes) << c.width;
        EXPECT_EQ(w.shown("event-body"), !c.panes) << c.width;
        EXPECT_EQ(w.shown("event-availability"), c.panes) << c.width;
        EXPECT_TRUE(w.shown("event-form")) << c.width;
        if (c.panes) {
            // Side by side: the form on the left, the availability to its right, both in view.
            const auto rect = [&](const char* id) {
                QWidget* widget = w.find(id);
                // Measured in the view's coordinates, so the two rectangles can be compared even
                // if the widgets have different parents.
                return QRect(widget->mapTo(w.view.get(), QPoint(0, 0)), widget->size());
            };
            const QRect form_rect = rect("event-form");
            const QRect availability = rect("event-availability");
            // QRect::right() is left plus width less one, so panes that touch still pass: a form
            // from 0 with a width of 480 ends at 479 and its neighbour may begin at 480.
            EXPECT_LE(form_rect.right(), availability.left()) << c.width;
            EXPECT_GE(form_rect.width(), 480) << c.width;
            EXPECT_LE(availability.right(), c.width) << c.width;
            EXPECT_EQ(form_rect.top(), availability.top()) << c.width;
        }
    }
}

TEST(EventView, TheLastAttendeeRemovedReturnsToOneColumnAndKeepsTheFields) {
    Store store;
    EventForm form = form_at(14);
    form.required = {person("bob@example.org")};
    Window w(store, form, 1280);
    ASSERT_TRUE(w.view->two_panes());
    // The pointer is compared after the layout has changed back. The same widget must still be
    // there, because a rebuilt one would lose the cursor and the undo history of what was typed.
    QWidget* title = w.find("event-title-input");
    w.window.read().required_field.update(
        [](rf::RecipientFieldState& s, auto& ctx) { s.remove_recipient(0, ctx); });
    w.settle();
    EXPECT_FALSE(w.view->two_panes());
    EXPECT_TRUE(w.shown("event-body"));
    EXPECT_FALSE(w.shown("event-panes"));
    EXPECT_EQ(w.find("event-title-input"), title);

    // Narrowing a wide meeting window below the limit gives up the second pane too.
    w.window.read().optional_field.update(
        [](rf::RecipientFieldState& s, auto& ctx) { s.add_recipients({person("c@x.org")}, ctx); });
    w.settle();
    EXPECT_TRUE(w.view->two_panes());
    // One pixel below the limit, with the attendee still present, so the width alone is the cause
    // this time.
    w.view->resize(1159, 860);
    w.settle();
    EXPECT_FALSE(w.view->two_panes());
}

TEST(EventView, TheFirstAttendeeOpensThePanesWithTheKeyboardStillInTheField) {
    Store store;
    Window w(store, form_at(14), 1280);
    // Offscreen there is no window manager to activate the window, and without an active window
    // QApplication::focusWidget() is null. Both calls are made so that the focus check below has
    // something to look at.
    w.view->activateWindow();
    QApplication::setActiveWindow(w.view.get());
    auto* field = static_cast<rf::RecipientField*>(w.find("event-required"));
    ASSERT_NE(field, nullptr);
    field->input()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field->input());
    w.window.read().required_field.update([](rf::RecipientFieldState& s, auto& ctx) {
        s.add_recipients({person("bob@example.org")}, ctx);
    });
    w.settle();
    ASSERT_TRUE(w.view->two_panes());
    // Qt hides a widget while it is given a new parent, and a hidden widget loses the focus. If
    // opening the panes moves the form, the focus has to be restored, or the user's next key after
    // the first address would go nowhere.
    EXPECT_EQ(QApplication::focusWidget(), field->input());
}

TEST(EventView, SaveCommandSendsOnceThereAreAttendees) {
    Store store;
    Window w(store, form_at(14), 1000);
    const kit::Button* save = w.command("event-save");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text().toStdString(), "Speichern & schließen");
    EXPECT_EQ(save->icon_path(), ostrel_ui::icons::path(AppIcon::Save));
    EXPECT_EQ(w.view->findChild<QWidget*>("event-title")->property("text").toString(), QString());

    w.window.read().required_field.update([](rf::RecipientFieldState& s, auto& ctx) {
        s.add_recipients({person("bob@example.org")}, ctx);
    });
    w.settle();
    // Fetched again, since the ribbon may have replaced its buttons when the attendee arrived. The
    // id stays "event-save" although text and icon now speak of sending.
    save = w.command("event-save");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text().toStdString(), "Senden");
    EXPECT_EQ(save->icon_path(), ostrel_ui::icons::path(AppIcon::Send));
}

TEST(EventView, TheTopBandCarriesTheWindowTitle) {
    Store store;
    EventForm form = form_at(14);
    Window w(store, form, 1000);
    auto* title = w.view->findChild<ostrel_ui::text_line::TextLine*>("event-title");
    ASSERT_NE(title, nullptr);
    // An empty title is replaced by "Unbenannt" in the band, while the title field itself stays
    // empty.
    EXPECT_EQ(title->text().toStdString(), "Unbenannt – Termin");
    EXPECT_EQ(title->parentWidget()->height(), 44);
    // Stands in for typing. Setting the text alone announces nothing, so TextChanged is emitted by
    // hand for the window that listens to it, and notify redraws the input. The same line object
    // is read afterwards, so the band must update it in place.
    w.window.read().title_input.update([](kit::TextInputState& s, auto& ctx) {
        s.text = "Team";
        ctx.emit(kit::TextInputEvent{kit::TextChanged{"Team"}});
        ctx.notify();
    });
    w.settle();
    EXPECT_EQ(title->text().toStdString(), "Team – Termin");
}

// --- Modes

TEST(EventView, ModesSetTheRibbonAndTheNotes) {
    Store store;
    struct Case {
        Mode mode;
        std::vector<std::string> first_group;
        std::vector<std::string> notes;
        bool save_enabled;
        bool delete_enabled;
        bool options_enabled; // show as, reminder, private, categories
    };
    // A new appointment has nothing to delete yet, so delete is grey there. An invitation can be
    // deleted but not saved, since its content is the organizer's. An event of the read-only
    // calendar allows neither.
    const std::vector<Case> cases = {
        {Mode::New, {"event-save", "event-delete"}, {}, true, false, true},
        {Mode::Invitation,
         {"event-accept", "event-tentative", "event-decline"},
         {"Einladung von Bob Berg. Zeit und Inhalt ändert der Organisator."},
         false,
         true,
         false},
        {Mode::ReadOnly,
         {"event-save", "event-delete"},
         {"Dieser Kalender ist schreibgeschützt. Der Termin kann nicht geändert werden."},
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        Window w(store, form_at(14), 1000, c.mode);
        // These are the groups as values, computed from the window's state without drawing. The
        // drawn button is compared with them separately at the end of the loop.
        const auto groups = er::window_groups(w.window);
        ASSERT_FALSE(groups.empty());
        EXPECT_EQ(ids_of(groups.front()), c.first_group);
        EXPECT_EQ(command_in(groups, "event-online-meeting"), nullptr);
        EXPECT_EQ(w.visible_notes(), c.notes);
        // The save command must exist in each of the three modes, as it is used without a null
        // check. For an invitation it is not in the first group, which holds the answers, but it
        // is still present and grey.
        EXPECT_EQ(!command_in(groups, "event-save")->disabled, c.save_enabled);
        EXPECT_EQ(!command_in(groups, "event-delete")->disabled, c.delete_enabled);
        for (const char* id :
             {"event-show-as", "event-reminder", "event-private", "event-categories"})
            EXPECT_EQ(!command_in(groups, id)->disabled, c.options_enabled) << id;
        // These two commands reveal rows and change no data by themselves, so they stay usable
        // even where the form is locked.
        for (const char* id : {"event-series", "event-zone"})
            EXPECT_FALSE(command_in(groups, id)->disabled) << id;
        // The drawn ribbon follows the value.
        ASSERT_NE(w.command("event-save"), nullptr);
        EXPECT_EQ(w.command("event-save")->isEnabled(), c.save_enabled);
    }
}

TEST(EventView, OneOccurrenceGreysOutWhatItsPatchCannotCarry) {
    Store store;
    const std::vector<const char*> carried = {"event-title-input", "event-location"};
    const std::vector<const char*> kept = {"event-required",         "event-optional",
                                           "event-all-day",          "event-calendar-select",
                                           "event-frequency-select", "event-description-editor"};
    const std::vector<const char*> options = {"event-show-as", "event-reminder", "event-private",
                                              "event-categories", "event-series"};
    // The new appointment is the control. The same widgets must be enabled there, which proves
    // that it is the single occurrence that greys them, not the way the form is built.
    for (const Mode mode : {Mode::New, Mode::Occurrence}) {
        const bool one = mode == Mode::Occurrence;
        Window w(store, form_at(14), 1000, mode);
        for (const char* id : carried) {
            ASSERT_NE(w.find(id), nullptr) << id;
            EXPECT_TRUE(w.find(id)->isEnabled()) << id;
        }
        for (const char* id : kept) {
            ASSERT_NE(w.find(id), nullptr) << id;
            EXPECT_EQ(w.find(id)->isEnabled(), !one) << id;
        }
        // What draws no disabled state of its own is drawn at half opacity; a select box greys
        // itself.
        for (const char* id : {"event-required", "event-optional", "event-all-day",
                               "event-description-editor", "event-calendar-select"}) {
            // A widget without an effect gives null, and qobject_cast passes null through. So a
            // new appointment must have no effect at all, and not merely one at full opacity.
            const auto* faded = qobject_cast<QGraphicsOpacityEffect*>(w.find(id)->graphicsEffect());
            const bool select = std::string_view(id) == "event-calendar-select";
            EXPECT_EQ(faded != nullptr, one && !select) << id;
            if (faded) {
                EXPECT_EQ(faded->opacity(), 0.5) << id;
            }
        }
        const auto groups = er::window_groups(w.window);
        // Title and location can still be changed for the one appointment, so saving stays
        // possible. The series command, usable in the other modes, is grey here because a single
        // occurrence has no rule of its own to edit.
        EXPECT_FALSE(command_in(groups, "event-save")->disabled);
        for (const char* id : options)
            EXPECT_EQ(command_in(groups, id)->disabled, one) << id;
        // The series note would claim the change reaches every appointment.
        EXPECT_TRUE(w.visible_notes().empty());
    }
}

TEST(EventView, AttendeeFieldsSuggestThePeopleOfTheSourceAndNameTheirChipButtons) {
    Store store;
    // Bob enters as an attendee of an appointment, one of the people the source can suggest. The
    // roles and the mailto address follow the shape the calendar server delivers.
    Value e = Value::parse(R"({"@type": "Event", "participants": {
        "b": {"calendarAddress": "mailto:bob@example.org", "name": "Bob Berg",
              "roles": {"attendee": true}}}})");
    e["title"] = "Runde";
    e["uid"] = "uid-runde";
    e["start"] = "2026-03-03T10:00:00";
    e["duration"] = "PT1H";
    e["timeZone"] = "Europe/Berlin";
    e["calendarIds"] = {{"C1", true}};
    store.server.add_event(e);
    // The store was synced once when it was built, before this event existed. Without a second
    // pass it would not know the event.
    ASSERT_EQ(sync::run_pass(*store.store, *store.client), sync::PassEnd::Done);
    Window w(store, form_at(14), 1000);
    const auto& required = (*w).required_field.read();
    EXPECT_EQ(required.texts.label, "Teilnehmer");
    EXPECT_EQ(required.texts.remove, "Entfernen");
    EXPECT_EQ(required.texts.invalid, "Ungültige Adresse");
    EXPECT_EQ((*w).optional_field.read().texts.label, "Optional");
    // Both fields are tried, because each has its own input and list of suggestions. "bo" must
    // match bob and nobody else, so exactly one suggestion is expected and the user herself is not
    // among them.
    for (const auto* field : {&(*w).required_field, &(*w).optional_field}) {
        field->read().input.update([](kit::TextInputState& s, auto& ctx) {
            s.text = "bo";
            ctx.emit(kit::TextInputEvent{kit::TextChanged{"bo"}});
            ctx.notify();
        });
        w.settle();
        const auto& offered = field->read().suggestions;
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_EQ(offered[0].address, "bob@example.org");
        EXPECT_TRUE(offered[0].name.has_value());
    }
}

TEST(EventView, TheInvitationMarksTheUsersAnswerAndItsCalendarIsListedLast) {
    Store store;
    Window w(store, form_at(14), 1000, Mode::Invitation);
    const auto groups = er::window_groups(w.window);
    EXPECT_FALSE(command_in(groups, "event-accept")->selected);
    // The user's own participant entry says tentative, so just this one of the three answers is
    // marked.
    EXPECT_TRUE(command_in(groups, "event-tentative")->selected);
    EXPECT_FALSE(command_in(groups, "event-decline")->selected);

    Window ro(store, form_at(14), 1000, Mode::ReadOnly);
    auto* select = static_cast<QComboBox*>(ro.find("event-calendar-select"));
    ASSERT_NE(select, nullptr);
    ASSERT_EQ(select->count(), 2);
    // The event lies in "A/C2". The store helper puts the read-only "Team" behind the writable
    // "Eigen", hence index 1 of 2.
    EXPECT_EQ(select->currentIndex(), 1);
    EXPECT_EQ(select->currentText().toStdString(), "Team");
}

// --- Rows

TEST(EventView, AllDayHidesTheTimesAndTheZoneHint) {
    Store store;
    Window w(store, form_at(14), 1000);
    EXPECT_TRUE(w.shown("event-start-time"));
    EXPECT_TRUE(w.shown("event-end-time"));
    EXPECT_TRUE(w.shown("event-zone-hint"));
    auto* all_day = static_cast<QCheckBox*>(w.find("event-all-day"));
    ASSERT_NE(all_day, nullptr);
    // Clicked through the widget and not set on the entity, so the path from the box to the form
    // and back to the hidden rows is covered.
    all_day->click();
    w.settle();
    EXPECT_TRUE((*w).form.all_day);
    EXPECT_FALSE(w.shown("event-start-time"));
    EXPECT_FALSE(w.shown("event-end-time"));
    EXPECT_FALSE(w.shown("event-zone-hint"));
    // The times stay in the form, only hidden.
    EXPECT_EQ((*w).form.start_minute, 14 * 60);
}

TEST(EventView, TheAllDayBoxStandsOutFromTheFormInBothThemes) {
    Store store;
    for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
        // The theme belongs to the application and not to one window. It is changed before the
        // window is built, and the test puts Light back at its end so that later tests do not
        // inherit Dark.
        ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
            m.choice = choice;
            ctx.notify();
        });
        Window w(store, form_at(14), 1000);
        auto* box = static_cast<QCheckBox*>(w.find("event-all-day"));
        ASSERT_NE(box, nullptr);
        QStyleOptionButton option;
        // The style places the indicator from the widget's size and state, and initFrom copies
        // these into the option. The resulting rectangle is in the box's own coordinates and
        // serves directly as a pixel position in the picture below.
        option.initFrom(box);
        const QRect indicator =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QImage image = kit::testing::grab(box, 1);
        // The outline's left edge, half way down, against the form behind the box.
        const QColor outline = image.pixelColor(indicator.left(), indicator.center().y());
        const QColor form = kit::theme_color("background");
        // QColor lightness runs from 0 to 255. An outline of 180 on a form of 255 differs by 75
        // and passes; one of 210 differs by 45 and fails. The absolute difference lets one limit
        // serve a light and a dark background.
        EXPECT_GT(std::abs(outline.lightness() - form.lightness()), 60)
            << (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") << " "
            << outline.name().toStdString() << " on " << form.name().toStdString();
    }
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
}

// A problem line is read on the form, so its text must stand out from it in either theme.
TEST(EventView, ProblemLinesAreReadableOnTheFormInBothThemes) {
    Store store;
    namespace validate = ostrel_calendar_model::validate;
    const std::vector<FormProblem> problems = {
        {FormProblem::Model{validate::EventProblem::TitleMissing}}};
    for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
        ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
            m.choice = choice;
            ctx.notify();
        });
        Window w(store, form_at(14), 1000);
        // The problem is put into the window directly, so no attempt to save is needed to bring
        // the line up.
        w.act([&](EventWindow& ew, Ctx&) { ew.problems = problems; });
        // The expected wording comes from the same function that makes the texts, so the test
        // follows a changed translation. A missing title must give exactly one line in the title
        // area.
        const auto lines = ostrel_calendar_ui::texts::problem_lines(
            problems, ostrel_calendar_ui::texts::FormArea::Title, QColor());
        ASSERT_EQ(lines.size(), 1u);
        const ostrel_ui::text_line::TextLine* shown = nullptr;
        for (auto* line : w.view->findChildren<ostrel_ui::text_line::TextLine*>())
            if (line->isVisible() && line->text() == QString::fromStdString(lines[0].text))
                shown = line;
        ASSERT_NE(shown, nullptr) << lines[0].text;
        const QImage image =
            kit::testing::grab(const_cast<QWidget*>(static_cast<const QWidget*>(shown)), 1);
        const int form = kit::theme_color("background").lightness();
        int most = 0;
        // The strongest contrast of any pixel counts. Most pixels of a text line are background
        // and the glyph edges are blended, so an average would say little. Text in the form's own
        // colour would give a value near 0.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                most = std::max(most, std::abs(image.pixelColor(x, y).lightness() - form));
        EXPECT_GT(most, 60) << (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light");
    }
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
}

TEST(EventView, TheZoneRowFollowsTheZoneCommandForTimedAppointments) {
    Store store;
    struct Case {
        const char* zone;
        bool all_day;
        bool row;
        bool hint;
    };
    // The display zone is Berlin. A timed appointment in that zone gets just the hint, one in
    // Tokyo gets the full row, and an all-day appointment gets neither, since a whole day has no
    // clock time to place in a zone.
    const std::vector<Case> cases = {
        {"Europe/Berlin", false, false, true},
        {"Asia/Tokyo", false, true, false},
        {"Asia/Tokyo", true, false, false},
    };
    for (const auto& c : cases) {
        EventForm form = new_draft("A/C1", day(2026, 3, 2), 600, zone(c.zone));
        form.all_day = c.all_day;
        Window w(store, form, 1000);
        EXPECT_EQ(w.shown("event-zone-select"), c.row) << c.zone;
        EXPECT_EQ(w.shown("event-zone-hint"), c.hint) << c.zone;
    }
    Window w(store, form_at(14), 1000);
    // The zone command's flag opens the row even though the zone is the display zone, and the hint
    // gives way to it. The select must then show Berlin, already chosen.
    w.act([](EventWindow& win, Ctx&) { win.show_zone = true; });
    EXPECT_TRUE(w.shown("event-zone-select"));
    EXPECT_FALSE(w.shown("event-zone-hint"));
    EXPECT_EQ(static_cast<QComboBox*>(w.find("event-zone-select"))->currentText().toStdString(),
              ostrel_calendar_ui::texts::zone_label(zone("Europe/Berlin"), berlin()));
}

TEST(EventView, TheRepeatRowShowsTheUntilFieldOrTheCount) {
    Store store;
    struct Case {
        std::uint8_t frequency;
        RepeatEnd end;
        bool show_recurrence;
        bool row, end_select, until, count;
    };
    // The row appears if the series command was used or a frequency is set; either is enough. The
    // end select needs a frequency, and of the two end fields at most one is shown, as the chosen
    // end demands.
    const std::vector<Case> cases = {
        {no_frequency, RepeatEnd::Never, false, false, false, false, false},
        {no_frequency, RepeatEnd::Never, true, true, false, false, false},
        {1, RepeatEnd::Never, false, true, true, false, false},
        {1, RepeatEnd::Until, false, true, true, true, false},
        {1, RepeatEnd::Count, false, true, true, false, true},
    };
    for (const auto& c : cases) {
        Window w(store, form_at(14), 1000);
        // Index 0 of the select is "Keine", so the frequencies sit one place further down:
        // frequency 1, weekly, is index 2. The marker for no frequency is mapped to 0 separately.
        const std::size_t frequency_index = c.frequency == no_frequency ? 0 : c.frequency + 1u;
        // The enum's value doubles as the position in the end select, so the order of RepeatEnd
        // and that of the entries must stay the same.
        const auto end_index = static_cast<std::size_t>(c.end);
        w.act([&](EventWindow& win, Ctx& ctx) {
            win.show_recurrence = c.show_recurrence;
            // The frequency is chosen before its end, the order in which a user meets the two
            // selects, as the second is not shown until the first has a value.
            win.on_select_changed(SelectSlot::Frequency, frequency_index, ctx);
            win.on_select_changed(SelectSlot::RepeatEnd, end_index, ctx);
        });
        const std::string at = std::to_string(c.frequency) + "/" + std::to_string(end_index);
        EXPECT_EQ(w.shown("event-frequency-select"), c.row) << at;
        EXPECT_EQ(w.shown("event-repeat-end-select"), c.end_select) << at;
        EXPECT_EQ(w.shown("event-repeat-until"), c.until) << at;
        EXPECT_EQ(w.shown("event-repeat-count"), c.count) << at;
    }
}

TEST(EventView, AChosenRepeatEndReachesTheFormThroughItsSelect) {
    Store store;
    Window w(store, form_at(14), 1000);
    // Without a frequency the row is hidden by default, so it is opened first; the keys are meant
    // for a visible select.
    w.act([](EventWindow& win, Ctx&) { win.show_recurrence = true; });
    auto* frequency = static_cast<QComboBox*>(w.find("event-frequency-select"));
    ASSERT_NE(frequency, nullptr);
    ASSERT_EQ(frequency->count(), 5);
    // Chosen with the keyboard: "Keine", "Täglich", then "Wöchentlich".
    QTest::keyClick(frequency, Qt::Key_Down);
    QTest::keyClick(frequency, Qt::Key_Down);
    w.settle();
    // Two steps down from "Keine" reach index 2, which the form stores as frequency 1.
    EXPECT_EQ((*w).form.frequency, 1);
    EXPECT_EQ(frequency->currentText().toStdString(), "Wöchentlich");
    auto* end = static_cast<QComboBox*>(w.find("event-repeat-end-select"));
    ASSERT_TRUE(w.shown("event-repeat-end-select"));
    // The entries run never, count, until. One step down gives the count and the next one the
    // date, and the fields below swap with them.
    QTest::keyClick(end, Qt::Key_Down);
    w.settle();
    EXPECT_EQ((*w).form.repeat_end, RepeatEnd::Count);
    EXPECT_TRUE(w.shown("event-repeat-count"));
    EXPECT_FALSE(w.shown("event-repeat-until"));
    QTest::keyClick(end, Qt::Key_Down);
    w.settle();
    EXPECT_EQ((*w).form.repeat_end, RepeatEnd::Until);
    EXPECT_TRUE(w.shown("event-repeat-until"));
    EXPECT_FALSE(w.shown("event-repeat-count"));
}

// --- Menus

TEST(EventView, TheReminderMenuOffersEightValuesAndOneDay) {
    Store store;
    Window w(store, form_at(14), 1000);
    const Menu menu = build(&er::reminder_menu, w);
    ASSERT_EQ(menu.labels.size(), 8u);
    EXPECT_EQ(menu.labels.front(), "Keine");
    EXPECT_EQ(menu.labels.back(), "1 Tag");
    EXPECT_EQ(menu.checked, std::vector<std::string>{menu.labels[3]}); // 15 minutes
    choose(w, menu, "1 Tag");
    // One day is stored in minutes, 24 * 60 = 1440. The ribbon button shows the same value as
    // text.
    EXPECT_EQ((*w).form.reminder, 1440u);
    EXPECT_EQ(w.command("event-reminder")->text().toStdString(), "Erinnerung: 1 Tag");
    choose(w, build(&er::reminder_menu, w), "Keine");
    // No reminder is an empty optional and not 0 minutes.
    EXPECT_EQ((*w).form.reminder, std::nullopt);
    EXPECT_EQ(build(&er::reminder_menu, w).checked, std::vector<std::string>{"Keine"});
}

TEST(EventView, TheShowAsMenuChecksTheFormsValue) {
    Store store;
    Window w(store, form_at(14), 1000);
    const Menu menu = build(&er::show_as_menu, w);
    EXPECT_EQ(menu.labels,
              (std::vector<std::string>{"Frei", "Mit Vorbehalt", "Gebucht", "Abwesend"}));
    EXPECT_EQ(menu.checked, std::vector<std::string>{"Gebucht"});
    // The choice must arrive in both places, the form and the label of the ribbon button, which
    // carries the current value.
    choose(w, menu, "Abwesend");
    EXPECT_EQ((*w).form.show_as, model::event::ShowAs::Away);
    EXPECT_EQ(w.command("event-show-as")->text().toStdString(), "Anzeigen als: Abwesend");
}

TEST(EventView, CategoriesAreTheFiveThenTheFormsOwnChecked) {
    Store store;
    EventForm form = form_at(14);
    // One name of the user's own and one of the five fixed ones, in the opposite order to the
    // menu. "Kunde" must not be listed twice, "Projekt X" is appended, and the checked labels come
    // in menu order, not in the form's.
    form.categories = {"Projekt X", "Kunde"};
    Window w(store, form, 1000);
    const Menu menu = build(&er::categories_menu, w);
    EXPECT_EQ(menu.labels, (std::vector<std::string>{"Wichtig", "Privat", "Planung", "Kunde",
                                                     "Reise", "Projekt X"}));
    EXPECT_EQ(menu.checked, (std::vector<std::string>{"Kunde", "Projekt X"}));
    // Choosing a checked category removes it. The next choice uses a freshly built menu, and the
    // new category goes to the end of the form's list.
    choose(w, menu, "Kunde");
    EXPECT_EQ((*w).form.categories, std::vector<std::string>{"Projekt X"});
    choose(w, build(&er::categories_menu, w), "Reise");
    EXPECT_EQ((*w).form.categories, (std::vector<std::string>{"Projekt X", "Reise"}));
}

TEST(EventView, TogglingACategoryRemovesTheFirstEqualEntryOnly) {
    struct Case {
        std::vector<std::string> before;
        const char* name;
        std::vector<std::string> after;
    };
    // A name not yet present is appended. With {"a", "Reise", "b", "Reise"} the entry at index 1
    // goes and the later one stays. The last case shows that capitals matter: "reise" is a
    // different category, so "Reise" is added beside it.
    const std::vector<Case> cases = {
        {{}, "Reise", {"Reise"}},
        {{"a", "Reise", "b", "Reise"}, "Reise", {"a", "b", "Reise"}},
        {{"reise"}, "Reise", {"reise", "Reise"}},
    };
    // A copy of the case, because the function changes its list in place and the table is const.
    for (auto c : cases) {
        ostrel_calendar_ui::context::toggle_keyword(c.before, c.name);
        EXPECT_EQ(c.before, c.after);
    }
}

TEST(EventView, PrivateSeriesAndZoneCommandsToggle) {
    Store store;
    Window w(store, form_at(14), 1000);
    const auto click = [&](const char* id) {
        // The groups are computed anew for each click, so the handler belongs to the current
        // state. They are a temporary that lives until the end of this statement, long enough for
        // the handler to run.
        command_in(er::window_groups(w.window), id)->on_click(w.view.get());
        w.settle();
    };
    click("event-private");
    EXPECT_EQ((*w).form.privacy, model::event::Privacy::Private);
    EXPECT_TRUE(command_in(er::window_groups(w.window), "event-private")->selected);
    click("event-private");
    EXPECT_EQ((*w).form.privacy, model::event::Privacy::Public);
    // No frequency has been chosen, yet the select appears: the command opens the row and leaves
    // the form's recurrence alone.
    click("event-series");
    EXPECT_TRUE((*w).show_recurrence);
    EXPECT_TRUE(w.shown("event-frequency-select"));
    click("event-zone");
    EXPECT_TRUE((*w).show_zone);
    EXPECT_TRUE(w.shown("event-zone-select"));
}

// --- Availability

TEST(EventView, BackScrollsBeforeTheWorkingStartAndAPickedTimeDoesNotScroll) {
    Store store;
    EventForm form = form_at(14);
    form.required = {person("bob@example.org", "Bob")};
    Window w(store, form, 1280);
    ASSERT_TRUE(w.view->two_panes());
    // The grid counts its offset leftwards; the scroll bar shows what it applied.
    const auto offset = [&] {
        // Each reading also checks that the scroll bar agrees with the handle. An offset that was
        // stored but not applied, or cut off by the bar's range, would fail here.
        EXPECT_EQ(w.view->grid()->scroll_area()->horizontalScrollBar()->value(),
                  -w.view->grid()->grid().scroll_handle->offset().x());
        return -w.view->grid()->grid().scroll_handle->offset().x();
    };
    const auto press = [&](const char* id) {
        static_cast<QAbstractButton*>(w.find(id))->click();
        w.settle();
    };
    // Opened: one hour before the appointment's 14:00, at 48 px an hour.
    EXPECT_DOUBLE_EQ(offset(), 13 * 48.0);

    press("event-availability-back");
    // The offset counts days from the appointment's own date. From 2 March, -1 shows 1 March, a
    // day without the appointment's start, so the scroll position falls back to the working hours.
    EXPECT_EQ((*w).availability_offset, -1);
    EXPECT_EQ((*w).availability_day(), day(2026, 3, 1));
    EXPECT_DOUBLE_EQ(offset(), 7 * 48.0); // working start 08:00, less an hour

    // Forward again: the appointment's day, so its start counts once more.
    w.view->grid()->scroll_area()->horizontalScrollBar()->setValue(0);
    // The bar was moved to 0 beforehand, so the expected 13 * 48 = 624 can only come from the day
    // change scrolling again, not from a position left over.
    press("event-availability-forward");
    EXPECT_EQ((*w).availability_day(), day(2026, 3, 2));
    EXPECT_DOUBLE_EQ(offset(), 13 * 48.0);
    press("event-availability-back");
    EXPECT_DOUBLE_EQ(offset(), 7 * 48.0);

    // 10:00 clicked in the grid, where the user sees it.
    auto* timeline = w.view->grid()->timeline();
    // The id ends in the minute of the day, 600 for 10:00. The rectangle is in the timeline's
    // coordinates, the same ones the mouse click takes.
    const QRectF slot = timeline->element_rect("event-availability-grid-time-600");
    ASSERT_FALSE(slot.isNull());
    QTest::mouseClick(timeline, Qt::LeftButton, {}, slot.center().toPoint());
    w.settle();
    // The picked time belongs to the day on view, so the appointment moves to 1 March. That day is
    // now its own, so the offset returns to 0 while the grid keeps showing the same date.
    EXPECT_EQ((*w).form.start_date, day(2026, 3, 1));
    EXPECT_EQ((*w).form.start_minute, 600);
    EXPECT_EQ((*w).form.end_minute, 630);
    EXPECT_EQ((*w).availability_offset, 0);
    // Scrolling to an hour before the new start would give 9 * 48 = 432. It must stay at 336, or
    // the grid would jump away under the user's mouse.
    EXPECT_DOUBLE_EQ(offset(), 7 * 48.0);
}

TEST(EventView, TheUsersBusyTimeMakesTheSummarySemibold) {
    Store store;
    // 10:00 falls into the user's own "Planung" from 10:00 to 11:00, which is the single block
    // expected in her row, starting at minute 600.
    EventForm form = form_at(10);
    form.required = {person("bob@example.org", "Bob")};
    Window w(store, form, 1280);
    const auto& grid = w.view->grid()->grid();
    ASSERT_EQ(grid.rows.size(), 2u);
    const auto me = store.store->identity();
    EXPECT_EQ(std::string(grid.rows[0].name), (me.name.empty() ? me.address : me.name) + " (ich)");
    ASSERT_EQ(grid.rows[0].blocks.size(), 1u);
    EXPECT_EQ(grid.rows[0].blocks[0].start, 600);
    auto* summary =
        w.view->findChild<ostrel_ui::text_line::TextLine*>("event-availability-summary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text_font().weight(), QFont::DemiBold);

    // At 14:00 she is free; bob's time is not known, so no row is busy.
    w.act([](EventWindow& win, Ctx&) {
        set_draft_start(win.form, at(2026, 3, 2, 14), zone("Europe/Berlin"));
    });
    EXPECT_EQ(summary->text_font().weight(), QFont::Normal);
}

TEST(EventView, PeopleAreTheUserFirstThenEachAddressOnce) {
    Store store;
    EventForm form = form_at(14);
    // Written in capitals, the user's address must still be recognised as hers and not give her a
    // second row. Bob appears again among the optional attendees with spaces around a lower-case
    // address; the first entry wins, with its spelling, name and role.
    form.required = {person("ANNA@example.org"), person("Bob@Example.org", "Bob")};
    form.optional = {person("  bob@example.org "), person("carl@example.org")};
    const auto me = store.store->identity();
    ASSERT_EQ(me.address, "anna@example.org");
    const auto people = availability_people(*store.store, form);
    const std::vector<AvailabilityPerson> expected = {
        {me.name, PersonRole::Myself, me.address},
        {"Bob", PersonRole::Required, "Bob@Example.org"},
        {"", PersonRole::Optional, "carl@example.org"},
    };
    EXPECT_EQ(people, expected);
}

TEST(EventView, SuggestionsStayWithinTheWorkingDay) {
    Store store;
    WeekConfig config = berlin();
    config.work_start = 9 * 60;
    config.work_end = 17 * 60;
    struct Case {
        int end_minute;
        bool all_day;
        bool any;
    };
    // Starting at 09:00, an end at 17:30 makes 510 minutes, more than the 480 of the working day,
    // so nothing fits. An end at 17:00 fills the day exactly and still fits. An all-day
    // appointment gets no suggestions.
    const std::vector<Case> cases = {
        {17 * 60 + 30, false, false},
        {17 * 60, false, true},
        {10 * 60, true, false},
    };
    for (const auto& c : cases) {
        EventForm form = form_at(9);
        form.end_minute = c.end_minute;
        form.all_day = c.all_day;
        const auto found =
            free_time_suggestions(*store.store, form, config, at(2026, 3, 2, 8), std::nullopt);
        EXPECT_EQ(!found.empty(), c.any) << c.end_minute;
        EXPECT_LE(found.size(), 5u);
    }
}

TEST(EventView, PickingASuggestionMovesTheAppointmentAndKeepsItsLength) {
    Store store;
    EventForm form = form_at(10);
    // Ninety minutes, a length a new draft does not have by itself, so a suggestion that reset the
    // end to the default would be noticed.
    form.end_minute = 11 * 60 + 30;
    form.required = {person("bob@example.org", "Bob")};
    Window w(store, form, 1280);
    auto* first = static_cast<QAbstractButton*>(w.find("event-suggestion-0"));
    ASSERT_NE(first, nullptr);
    first->click();
    w.settle();
    const auto span = form_span((*w).form, zone("Europe/Berlin"));
    // The user is busy from 10:00 to 11:00 that day, so the current start cannot be the time
    // offered.
    EXPECT_NE(span.first, at(2026, 3, 2, 10));
    const auto minutes = [](const CivilDateTime& t) { return t.hour * 60 + t.minute; };
    EXPECT_EQ(minutes(span.second) - minutes(span.first), 90);
}

TEST(EventView, TheGridHasOneRowPerPersonTheUserFirst) {
    Store store;
    const auto me = store.store->identity();
    const std::string myself = (me.name.empty() ? me.address : me.name) + " (ich)";
    struct Case {
        const char* name;
        std::vector<rf::Recipient> required;
        std::vector<rf::Recipient> optional;
        std::vector<std::string> rows;
    };
    // The same person under two spellings gets one row, labelled with the first spelling when
    // there is no name. The user is not listed again when she is among the attendees, and an
    // optional attendee is marked in the label.
    const std::vector<Case> cases = {
        {"the user as a required attendee", {person("Anna@Example.org")}, {}, {myself}},
        {"one address twice",
         {person("BOB@EXAMPLE.ORG")},
         {person("  bob@example.org  ")},
         {myself, "BOB@EXAMPLE.ORG"}},
        {"an optional attendee",
         {},
         {person("carl@example.org", "Carl")},
         {myself, "Carl (optional)"}},
    };
    for (const auto& c : cases) {
        EventForm form = form_at(14);
        form.required = c.required;
        form.optional = c.optional;
        Window w(store, form, 1280);
        ASSERT_TRUE(w.view->two_panes()) << c.name;
        std::vector<std::string> rows;
        for (const auto& row : w.view->grid()->grid().rows)
            rows.push_back(std::string(row.name));
        EXPECT_EQ(rows, c.rows) << c.name;
        // The column of people is drawn by a widget of its own beside the timeline, so its count
        // is checked against the rows to keep the two in step.
        EXPECT_EQ(w.view->grid()->people()->part_count(), c.rows.size()) << c.name;
    }
}

TEST(EventView, BusyBlocksComeFromTheServersAnswerAndABusyRowIsSemibold) {
    Store store;
    {
        // The braces end the lock before learn_availability makes the client talk to this same
        // server.
        const std::lock_guard lock(store.server.mutex);
        // 12:00 to 13:00 and, tentatively, 16:00 to 17:00 in Berlin.
        store.server.busy["P2"] = {busy_utc(2, 11, 12), busy_utc(2, 15, 16, "tentative")};
    }
    // The question covers the user and bob for 2 March alone, the day the grid shows. The answer
    // is in the cache before the window opens, so its blocks are there at the first drawing.
    store.learn_availability({"anna@example.org", "bob@example.org"}, day(2026, 3, 2), 1);
    EventForm form = form_at(12);
    form.required = {person("bob@example.org", "Bob")};
    Window w(store, form, 1280);
    const auto& grid = w.view->grid()->grid();
    ASSERT_EQ(grid.rows.size(), 2u);
    const auto& bob = grid.rows[1];
    EXPECT_EQ(std::string(bob.name), "Bob");
    ASSERT_EQ(bob.blocks.size(), 2u);
    // 11:00 UTC is 12:00 in Berlin, minute 720, and 15:00 UTC is minute 960. The confirmed period
    // is drawn solid and the tentative one light.
    EXPECT_EQ(std::pair(bob.blocks[0].start, bob.blocks[0].end), std::pair(720, 780));
    EXPECT_EQ(bob.blocks[0].style, scheduler::views::availability_grid::BlockStyle::Solid);
    EXPECT_EQ(std::pair(bob.blocks[1].start, bob.blocks[1].end), std::pair(960, 1020));
    EXPECT_EQ(bob.blocks[1].style, scheduler::views::availability_grid::BlockStyle::Light);
    EXPECT_EQ(bob.blocks[0].color, kit::theme_color("base.blue"));
    EXPECT_TRUE(bob.strong_subtitle);
    EXPECT_FALSE(w.view->grid()->timeline()->block_rect(1, 0).isEmpty());
    auto* summary =
        w.view->findChild<ostrel_ui::text_line::TextLine*>("event-availability-summary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text_font().weight(), QFont::DemiBold);

    // At 13:00 both are free.
    w.act([](EventWindow& win, Ctx&) {
        // Bob's first period ends at 13:00 and the appointment begins at 13:00. Touching is not
        // overlapping, so his row and the summary go back to normal weight.
        set_draft_start(win.form, at(2026, 3, 2, 13), zone("Europe/Berlin"));
    });
    EXPECT_FALSE(w.view->grid()->grid().rows[1].strong_subtitle);
    EXPECT_EQ(summary->text_font().weight(), QFont::Normal);
}

TEST(EventView, AvailabilityIsAskedWhenShownAndForOtherPeopleOrDaysOnly) {
    Store store;
    const auto source = std::make_shared<CountingSource>(store.store);
    EventForm form = form_at(14);
    form.required = {person("bob@example.org", "Bob")};
    Window w(store, form, 1280, Opening{.source = source});
    ASSERT_TRUE(w.view->two_panes());
    // The shown day, then the fourteen days of the search.
    std::vector<std::int64_t> expected = {1, 14};
    EXPECT_EQ(source->asked, expected);

    // Redraws of the same people and day ask nothing: a title typed, a new start that day, a
    // time picked in the grid.
    w.window.read().title_input.update([](kit::TextInputState& s, auto& ctx) {
        s.text = "Runde";
        ctx.emit(kit::TextInputEvent{kit::TextChanged{"Runde"}});
        ctx.notify();
    });
    w.settle();
    w.window.read().start_time_field.update([](auto& f, auto& ctx) { f.pick(15 * 60, ctx); });
    w.settle();
    // Makes sure the new time really arrived. Had the pick been ignored, the unchanged list of
    // questions below would prove nothing.
    ASSERT_EQ((*w).form.start_minute, 15 * 60);
    (*w.view->grid()->grid().on_slot_click)(9 * 60, scheduler::ClickEvent{});
    w.settle();
    ASSERT_EQ((*w).form.start_minute, 9 * 60);
    EXPECT_EQ(source->asked, expected);

    w.window.read().optional_field.update([](rf::RecipientFieldState& s, auto& ctx) {
        s.add_recipients({person("carl@example.org")}, ctx);
    });
    w.settle();
    // A new person affects both the day on view and the search, so both are asked again, for three
    // people now.
    expected.insert(expected.end(), {1, 14});
    EXPECT_EQ(source->asked, expected);
    EXPECT_EQ(w.view->grid()->grid().rows.size(), 3u);

    // Another day shown; the search still starts at the window's now, so it is not asked.
    static_cast<QAbstractButton*>(w.find("event-availability-back"))->click();
    w.settle();
    static_cast<QAbstractButton*>(w.find("event-availability-forward"))->click();
    w.settle();
    // Two steps, back and forward, give two questions of one day. Returning to 2 March asks once
    // more although that day was asked about before.
    expected.insert(expected.end(), {1, 1});
    EXPECT_EQ(source->asked, expected);

    // Hidden, nothing is asked; shown again, it asks afresh.
    w.view->resize(1159, 860);
    w.settle();
    ASSERT_FALSE(w.view->two_panes());
    // Forces a redraw while the single column is in place. The pane that needs the answers is
    // hidden, so the list must not grow.
    w.act([](EventWindow&, Ctx&) {});
    EXPECT_EQ(source->asked, expected);
    w.view->resize(1280, 860);
    w.settle();
    ASSERT_TRUE(w.view->two_panes());
    expected.insert(expected.end(), {1, 14});
    EXPECT_EQ(source->asked, expected);
}

TEST(EventView, SuggestionsAreTheWorkingTimesFreeForTheUserAndTheRequiredAttendees) {
    // Working time 09:00 to 17:00 every day, so a whole working day fits once a day. The user
    // is busy on 2 March from 10:00 to 11:00; the window opens on 2 March at 08:00.
    WeekConfig config = berlin();
    // Every weekday counts as a working day, so the expected days run on without a gap for the
    // weekend of 7 and 8 March.
    config.work_days = {1, 2, 3, 4, 5, 6, 7};
    config.work_start = 9 * 60;
    config.work_end = 17 * 60;
    const std::string hint = "Alle Pflicht-Teilnehmer sind frei. Klicken übernimmt die Zeit.";
    const std::string none =
        "In den nächsten zwei Wochen gibt es keine gemeinsame freie Zeit in der Arbeitszeit.";
    struct Case {
        const char* name;
        int end_minute;
        bool all_day;
        bool bob_optional;
        int bob_busy_days; // from 2 March on, 12:00 to 13:00
        std::vector<int> days;
    };
    // The fourteen days searched are 2 to 15 March. "Planung" rules out 2 March, so the first five
    // free days are 3 to 7. With bob busy on thirteen days, 2 to 14 March, just the 15th is left;
    // with fourteen, none is. As an optional attendee he holds nothing back.
    const std::vector<Case> cases = {
        {"longer than the working day", 17 * 60 + 30, false, false, 0, {}},
        {"the working day", 17 * 60, false, false, 0, {3, 4, 5, 6, 7}},
        {"all day", 17 * 60, true, false, 0, {}},
        {"a busy optional attendee", 17 * 60, false, true, 14, {3, 4, 5, 6, 7}},
        {"a required attendee free on the last day only", 17 * 60, false, false, 13, {15}},
        {"a required attendee busy every day", 17 * 60, false, false, 14, {}},
    };
    for (const auto& c : cases) {
        // A fresh store for each case, so that the busy times of one do not carry over into the
        // next.
        Store store;
        {
            const std::lock_guard lock(store.server.mutex);
            auto& periods = store.server.busy["P2"];
            for (int d = 0; d < c.bob_busy_days; ++d)
                periods.push_back(busy_utc(2 + d, 11, 12));
        }
        // Fourteen days, the length the search asks for, so its answer is already in the cache
        // when the window opens.
        store.learn_availability({"anna@example.org", "bob@example.org"}, day(2026, 3, 2), 14);
        EventForm form = form_at(9);
        form.end_minute = c.end_minute;
        form.all_day = c.all_day;
        // A reference into the form, so that the same line below adds bob to whichever list the
        // case wants.
        auto& bobs_list = c.bob_optional ? form.optional : form.required;
        bobs_list.push_back(person("bob@example.org", "Bob"));
        Window w(store, form, 1280, Opening{.settings = config});
        ASSERT_TRUE(w.view->two_panes()) << c.name;

        std::vector<std::string> wanted;
        for (int d : c.days)
            wanted.push_back(ostrel_calendar_ui::texts::day_and_time_range(day(2026, 3, d), {9, 0},
                                                                           {17, 0}, config));
        std::vector<std::string> shown;
        // Counts upwards until an id has no visible button. Checking visibility as well means that
        // a button left over from a longer list, but hidden, is not counted.
        for (std::size_t i = 0;; ++i) {
            const auto id = ui_kit::ElementId("event-suggestion", i).str();
            auto* button = w.view->findChild<kit::Button*>(QString::fromStdString(id));
            if (!button || !button->isVisibleTo(w.view.get()))
                break;
            shown.push_back(button->text().toStdString());
        }
        EXPECT_EQ(shown, wanted) << c.name;
        auto* line = w.view->findChild<ostrel_ui::text_line::TextLine*>("event-suggestions-line");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text().toStdString(), c.days.empty() ? none : hint) << c.name;
    }
}

TEST(EventView, AnHourIs48PxWideWithThe24HourClockElse72) {
    Store store;
    for (const bool hour24 : {true, false}) {
        WeekConfig config = berlin();
        config.hour24 = hour24;
        EventForm form = form_at(14);
        form.required = {person("bob@example.org")};
        Window w(store, form, 1280, Opening{.settings = config});
        const float hour = hour24 ? 48 : 72;
        EXPECT_EQ(w.view->grid()->grid().hour_width, hour) << hour24;
        const QRectF slot =
            w.view->grid()->timeline()->element_rect("event-availability-grid-time-840");
        // A slot stands for half an hour, so it is 24 px wide with the 24-hour clock and 36 px
        // with the 12-hour clock, whose longer labels need the room.
        EXPECT_NEAR(slot.width(), hour / 2, 1e-6) << hour24;
        // Scrolled to 13:00, an hour before the start.
        EXPECT_DOUBLE_EQ(w.view->grid()->scroll_area()->horizontalScrollBar()->value(), 13 * hour)
            << hour24;
    }
}

// --- Screenshots

TEST(EventView, Screenshots) {
    const char* dir = std::getenv("OSTREL_CALENDAR_UI_SCREENSHOTS");
    // Without the variable the test is reported as skipped and no files are written.
    if (!dir)
        GTEST_SKIP() << "set OSTREL_CALENDAR_UI_SCREENSHOTS to a directory";
    std::filesystem::create_directories(dir);
    Store store;
    // Three attendees whose busy times the server knows.
    store.add_principal("P3", "carl@example.org", "Carl");
    store.add_principal("P4", "dora@example.org", "Dora Dorn");
    {
        const std::lock_guard lock(store.server.mutex);
        store.server.busy["P2"] = {busy_utc(2, 8, 10), busy_utc(2, 13, 14, "tentative")};
        store.server.busy["P3"] = {busy_utc(2, 9, 11, "unavailable")};
        store.server.busy["P4"] = {busy_utc(2, 12, 15)};
    }
    // An open window asks for the day of its grid and for the two weeks of its suggestions. Both
    // are learned ahead, so that neither is still unanswered in the pictures.
    for (const int days : {1, 14})
        store.learn_availability(
            {"anna@example.org", "bob@example.org", "carl@example.org", "dora@example.org"},
            day(2026, 3, 2), days);
    for (const char* language : {"de", "en"}) {
        ASSERT_TRUE(ostrel_i18n::set_language(language));
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            // Language and theme are part of the file name, as in "event-new-de-dark.png", so the
            // four rounds do not overwrite one another.
            const std::string suffix =
                std::string("-") + language + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
            // Settles once more before taking the picture. A file that cannot be written fails the
            // test, but the remaining pictures are still taken.
            const auto save = [&](Window& w, const char* name) {
                w.settle();
                EXPECT_TRUE(
                    kit::testing::grab(w.view.get(), 1)
                        .save(QString::fromStdString(std::string(dir) + "/" + name + suffix)));
            };
            {
                // Each window has a block of its own, so it is gone before the next one opens and
                // before the theme or the language changes.
                Window w(store, form_at(14), 1000);
                save(w, "event-new");
            }
            {
                Window w(store, form_at(14), 1280, Mode::Occurrence);
                save(w, "event-occurrence");
            }
            {
                EventForm form = form_at(10);
                form.title = "Quartalsplanung";
                form.location = "Raum 2.14";
                form.required = {person("bob@example.org", "Bob Berg")};
                form.optional = {person("carl@example.org")};
                form.categories = {"Kunde"};
                Window w(store, form, 1280);
                save(w, "event-meeting");
            }
            // The same meeting on both sides of the 1160 px limit: two panes at 1280 px, and at
            // 1000 px a single column in a lower window.
            for (const auto& [width, height] : {std::pair(1280, 860), std::pair(1000, 700)}) {
                EventForm form = form_at(10);
                form.title = "Quartalsplanung mit allen Teams";
                form.required = {person("bob@example.org", "Bob Berg"),
                                 person("dora@example.org", "Dora Dorn")};
                form.optional = {person("carl@example.org")};
                Window w(store, form, width, Opening{.height = height});
                save(w, fmt::format("event-three-{}x{}", width, height).c_str());
            }
            {
                Window w(store, form_at(14), 1000, Mode::Invitation);
                save(w, "event-invitation");
            }
        }
    }
    // Theme and language hold for the whole process. Both are set back, because the other tests
    // count on the light theme and on German texts.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    ASSERT_TRUE(ostrel_i18n::set_language("de"));
}

} // namespace
