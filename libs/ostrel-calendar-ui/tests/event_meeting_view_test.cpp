// The online meeting as the appointment window draws it, offscreen, over the real window entity
// and calendar store and a meeting service that answers at once (the wire is the program's
// test's): the join button only for a link of the service, the guests switch only where it may
// change, the guests note, the error line inside the area and, without a link, under the
// location, and the ribbon's command. Screenshots when OSTREL_CALENDAR_UI_SCREENSHOTS names a
// directory.
#include "../../ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "occurrences.hpp"
#include "widget_environment.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <ostrel_calendar_ui/event_ribbon.hpp>
#include <ostrel_calendar_ui/event_view.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/testing.hpp>

namespace {

using namespace calendar_test;
using namespace ostrel_calendar_ui::event_window;
using ostrel_calendar_ui::event_view::EventWindowView;
using ostrel_test::FakeCalendarServer;
using Value = FakeCalendarServer::Value;
namespace kit = ui_kit::widgets;
namespace er = ostrel_calendar_ui::event_ribbon;
using Ctx = EventWindow::Ctx;

// The fake builds its room links from this host and recognises its own links by it, so a room it
// hands out always counts as the service's own.
constexpr const char* kService = "https://meet.example.org";

// Answers every call at once with a room of its own host and the guest mode the test set.
class ImmediateMeetings final : public MeetingsAdapter {
public:
    bool available() override { return true; }
    bool is_own_link(std::string_view link) override {
        return link.starts_with(std::string(kService) + "/");
    }
    MeetingResult<MeetingRoom> create(const MeetingRequest& request) override {
        // Every request is logged as its verb and the UID; the tests read this log to see what the
        // window asked for and in which order.
        return room("create " + request.uid);
    }
    MeetingResult<MeetingRoom> update(const MeetingRequest& request) override {
        return room("update " + request.uid);
    }
    // The room is built only for the log entry and then dropped. The removal still counts as a
    // call, so the number in the next room's link moves on by one.
    MeetingResult<void> remove(std::string_view uid) override {
        (void)room("remove " + std::string(uid));
        return {};
    }
    MeetingResult<std::optional<MeetingRoom>> get(std::string_view uid) override {
        // A room is found for every UID; this fake never answers that there is none.
        return std::optional<MeetingRoom>(room("get " + std::string(uid)));
    }

    void set_guests(GuestMode mode) {
        // The mode is copied into a room when the call is answered, so it has to be set before the
        // action that asks for the room; rooms already handed out keep theirs.
        std::lock_guard lock(mutex_);
        guests_ = mode;
    }
    std::vector<std::string> calls() const {
        // The copy is made under the lock, so a test can go through it while further calls are
        // still arriving.
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    MeetingRoom room(std::string call) {
        // One lock covers the entry and the count, so every call gets its own number: the first
        // link ends in /raum/1, the second in /raum/2.
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        return {std::string(kService) + "/raum/" + std::to_string(calls_.size()), guests_};
    }

    // Mutable because calls() is const and still has to lock.
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    GuestMode guests_ = GuestMode::Lobby;
};

// A calendar store filled once from a fake server. The server is declared first, so it is
// destroyed after the store that was filled from it.
struct Store {
    FakeCalendarServer server;
    std::shared_ptr<ostrel_jmap_calendar::persist::CalendarStore> store;

    Store() {
        // C1 may be written and C2 may not; the read-only window takes its event from C2.
        server.accounts["A"].calendars = {
            Value{{"id", "C1"}, {"name", "Eigen"}, {"myRights", {{"mayWriteAll", true}}}},
            Value{{"id", "C2"}, {"name", "Team"}, {"myRights", {{"mayWriteAll", false}}}}};
        store = std::make_shared<ostrel_jmap_calendar::persist::CalendarStore>(
            ostrel_jmap_calendar::cache::CalendarCache({"Anna", "anna@example.org"},
                                                       zone("Europe/Berlin")));
        // The pass runs here to its end, so the calendars are in the store before a window's setup
        // reads them. A constructor cannot use the ASSERT macros, hence EXPECT.
        EXPECT_EQ(ostrel_jmap_calendar::sync::run_pass(*store, *server.client()),
                  ostrel_jmap_calendar::sync::PassEnd::Done);
    }
    // The store is shut down while the server member still exists.
    ~Store() { store->shutdown(); }
};

// Chooses what Window::open builds: a draft, or a stored event that is editable, read-only, or
// another organiser's invitation.
enum class Mode { New, Stored, ReadOnly, Invitation };

// One appointment window with its view. The entity is created first, because the view is built
// over it, and the constructor settles, so a test can look at the widgets at once.
struct Window {
    ui_kit::Handle<EventWindow> window;
    std::unique_ptr<EventWindowView> view;

    Window(Store& s, std::shared_ptr<MeetingsAdapter> meetings, Mode mode,
           std::optional<std::string> link, int width = 900)
        : window(open(s, std::move(meetings), mode, std::move(link))) {
        view = std::make_unique<EventWindowView>(window, nullptr);
        view->resize(width, 860);
        view->show();
        settle();
    }
    ~Window() {
        // The view goes first, then the deletions it has put off are carried out here, so that no
        // widget of this window is left over when the next one opens.
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Static, because it runs in the constructor's initialiser list before the rest of the object
    // exists.
    static ui_kit::Handle<EventWindow> open(Store& s, std::shared_ptr<MeetingsAdapter> meetings,
                                            Mode mode, std::optional<std::string> link) {
        EventWindowSetup setup;
        setup.source = s.store;
        setup.settings.display_zone = zone("Europe/Berlin");
        setup.now = at(2026, 3, 2, 8, 0);
        setup.calendars = s.store->calendars();
        setup.zones = {zone("Europe/Berlin")};
        setup.meetings = std::move(meetings);
        // This draft is used for a new appointment only; the other modes replace it with one made
        // from the stored event.
        EventForm form = new_draft("A/C1", day(2026, 3, 2), 14 * 60, zone("Europe/Berlin"));
        if (mode != Mode::New) {
            auto e = event("A/E9", "Review", at(2026, 3, 2, 14), at(2026, 3, 2, 15),
                           zone("Europe/Berlin"), mode == Mode::ReadOnly ? "A/C2" : "A/C1");
            e.uid = "uid-review";
            // The UID, link and organiser are set before the draft is made from the event, so that
            // form and event agree.
            e.meeting_link = link;
            if (mode == Mode::Invitation)
                e.organizer = model::event::CalendarUser{"Bob Berg", "bob@example.org"};
            form = draft_from_event(e, zone("Europe/Berlin"));
            setup.event = e;
            setup.invitation = mode == Mode::Invitation;
            // An invitation is read-only too; the flag above is what tells it from an event in a
            // calendar without write rights.
            setup.read_only = mode == Mode::ReadOnly || mode == Mode::Invitation;
        } else {
            // A subject is needed, as turning on the meeting is otherwise refused with the request
            // to enter one first.
            form.title = "Quartalsplanung";
            form.meeting_link = link;
        }
        setup.form = std::move(form);
        return EventWindow::create(ui_kit::App::current(), std::move(setup));
    }

    void settle() {
        // Work that is run may queue more work, such as a redraw after a change, so one round
        // would not be enough.
        for (int round = 0; round < 3; ++round)
            kit::testing::run_pending();
    }
    // Until the background work the window started has come back.
    bool settled(const std::function<bool(const EventWindow&)>& done) {
        // Each look runs the pending work first, because the result of a background call reaches
        // the window that way and no event loop is running here.
        return test_support::eventually([&] {
            settle();
            return done(window.read());
        });
    }
    // Changes the entity as the program would, then notifies and settles. Without the notification
    // a field written directly, such as meeting_error, would not be drawn by the time the test
    // looks.
    template <class F> void act(F&& fn) {
        window.update([&](EventWindow& w, Ctx& ctx) {
            fn(w, ctx);
            ctx.notify();
        });
        settle();
    }
    bool shown(const char* id) const {
        QWidget* w = kit::testing::find(view.get(), ui_kit::ElementId(id));
        // Visibility is asked relative to the view, so a widget inside a hidden area counts as not
        // shown, and so does one that does not exist.
        return w && w->isVisibleTo(view.get());
    }
    std::string line(const char* id) const {
        // The text is returned even if the line is hidden, so the tests ask shown() as well.
        auto* w = view->findChild<ostrel_ui::text_line::TextLine*>(id);
        return w ? w->text().toStdString() : std::string();
    }
    // The meeting card's note line; empty when the card shows none.
    std::string note() const {
        QWidget* n = kit::testing::find(view.get(), ui_kit::ElementId("meeting-note"));
        if (!n || !n->isVisibleTo(view.get()))
            return {};
        auto* t = n->findChild<ostrel_ui::text_line::TextLine*>();
        return t ? t->text().toStdString() : std::string();
    }
};

TEST(EventMeetingView, TheAreaOffersJoinForTheServicesLinksAndTheSwitchWhereItMayChange) {
    ASSERT_TRUE(ostrel_i18n::set_language("en"));
    Store store;
    auto meetings = std::make_shared<ImmediateMeetings>();
    const std::string own = std::string(kService) + "/raum/9";
    const std::string unchecked = "This link does not belong to your platform and is not opened.";
    struct Case {
        const char* name;
        Mode mode;
        std::shared_ptr<MeetingsAdapter> adapter;
        std::optional<std::string> link;
        // What must be seen: the meeting area, the join button, the note about a foreign link, the
        // guests switch, and whether the ribbon has a command.
        bool area, join, unchecked, guests, command;
    };
    // Without a service no link can be recognised, so even the own link gets the note and no join
    // button. Read-only windows keep join but lose the switch, and an invitation loses the command
    // as well.
    const std::vector<Case> cases = {
        {"new, no link", Mode::New, meetings, std::nullopt, false, false, false, false, true},
        {"new, own link", Mode::New, meetings, own, true, true, false, true, true},
        {"stored, own link", Mode::Stored, meetings, own, true, true, false, true, true},
        {"stored, foreign link", Mode::Stored, meetings, "https://other.example/r/1", true, false,
         true, true, true},
        {"no service", Mode::Stored, nullptr, own, true, false, true, false, false},
        {"read-only", Mode::ReadOnly, meetings, own, true, true, false, false, true},
        {"invitation", Mode::Invitation, meetings, own, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        Window w(store, c.adapter, c.mode, c.link);
        EXPECT_EQ(w.shown("event-meeting"), c.area) << c.name;
        EXPECT_EQ(w.shown("meeting-join"), c.join) << c.name;
        // The whole text is compared, so a different note in the card does not count as this one.
        EXPECT_EQ(w.note() == unchecked, c.unchecked) << c.name;
        EXPECT_EQ(w.shown("event-meeting-guests"), c.guests) << c.name;
        EXPECT_EQ(er::meeting_command(w.window).has_value(), c.command) << c.name;
    }
    // Only a stored meeting of the service's own that the window may change is asked about.
    EXPECT_TRUE(test_support::eventually([&] { return !meetings->calls().empty(); }));
    EXPECT_EQ(meetings->calls(), (std::vector<std::string>{"get uid-review"}));
}

TEST(EventMeetingView, TheGuestsNoteTheErrorLineAndTheNoteWithoutLink) {
    ASSERT_TRUE(ostrel_i18n::set_language("en"));
    Store store;
    auto meetings = std::make_shared<ImmediateMeetings>();
    // Set before the meeting is created, since the created room carries the mode to the window.
    meetings->set_guests(GuestMode::Off);
    Window w(store, meetings, Mode::New, std::nullopt);
    // Without a link the toggle creates a meeting, and with one it removes it; the same call is
    // used for both below.
    w.act([](EventWindow& win, Ctx& ctx) { win.toggle_online_meeting(ctx); });
    // The link and the guest mode are there only once the answer is back, which the busy flag
    // shows.
    ASSERT_TRUE(w.settled([](const EventWindow& win) { return !win.meeting_busy; }));
    ASSERT_TRUE(w.window.read().form.meeting_link);
    EXPECT_EQ(w.note(), "Guests without an account are turned off for your organisation: only "
                        "colleagues can join.");
    EXPECT_FALSE(w.shown("event-meeting-guests"));
    EXPECT_FALSE(w.shown("event-meeting-error"));

    // The error is written straight into the window, so this part tests the drawing alone and
    // needs no failing service.
    w.act([](EventWindow& win, Ctx&) { win.meeting_error = "The meeting service is busy."; });
    EXPECT_TRUE(w.shown("event-meeting-error"));
    EXPECT_EQ(w.line("event-meeting-error"), "The meeting service is busy.");
    // While there is a link the error belongs in the area, and the line under the location must
    // stay away.
    EXPECT_FALSE(w.shown("event-meeting-note"));

    // Removed, the area goes; a later problem shows under the location instead.
    w.act([](EventWindow& win, Ctx& ctx) { win.toggle_online_meeting(ctx); });
    EXPECT_FALSE(w.shown("event-meeting"));
    w.act([](EventWindow& win, Ctx& ctx) {
        // The subject is emptied in the form and in its text field, so neither of them still holds
        // the old one when the toggle checks it.
        win.form.title = "";
        win.title_input.update([](kit::TextInputState& s, auto& c) { s.set_text("", c); });
        win.toggle_online_meeting(ctx);
    });
    EXPECT_TRUE(w.shown("event-meeting-note"));
    EXPECT_EQ(w.line("event-meeting-note"), "Please enter a subject first.");
    // The create and the delete of its room; the subject's problem asked nothing.
    EXPECT_TRUE(test_support::eventually([&] { return meetings->calls().size() == 2; }));
    const std::vector<std::string> calls = meetings->calls();
    // Stops here if the count is wrong, because the next lines index the list. Only the verbs are
    // compared, as the test does not set the new draft's UID.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].starts_with("create "));
    EXPECT_TRUE(calls[1].starts_with("remove "));
}

TEST(EventMeetingView, Screenshots) {
    const char* dir = std::getenv("OSTREL_CALENDAR_UI_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "set OSTREL_CALENDAR_UI_SCREENSHOTS to a directory";
    std::filesystem::create_directories(dir);
    Store store;
    auto meetings = std::make_shared<ImmediateMeetings>();
    // Two languages, two themes and five pictures give twenty files, named like
    // meeting-own-de-light.png.
    for (const char* language : {"de", "en"}) {
        ASSERT_TRUE(ostrel_i18n::set_language(language));
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            const std::string suffix =
                std::string("-") + language + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
            // Settles first so that the picture shows the latest change. The assertion leaves only
            // this lambda, not the test.
            const auto save = [&](Window& w, const char* name) {
                w.settle();
                ASSERT_TRUE(
                    kit::testing::grab(w.view.get(), 1)
                        .save(QString::fromStdString(std::string(dir) + "/" + name + suffix)));
            };
            {
                // The mode is set again in each round, because the block below leaves it at Off.
                // Each block closes its window before the next one opens.
                meetings->set_guests(GuestMode::Lobby);
                Window w(store, meetings, Mode::New, std::nullopt, 1280);
                w.act([](EventWindow& win, Ctx& ctx) { win.toggle_online_meeting(ctx); });
                ASSERT_TRUE(w.settled([](const EventWindow& win) { return !win.meeting_busy; }));
                save(w, "meeting-own");
                w.act([](EventWindow& win, Ctx&) {
                    // The text is looked up rather than written out, so the picture shows it in
                    // the language of this round.
                    win.meeting_error =
                        ostrel_calendar_ui::texts::text("calendar-meeting-conflict");
                });
                save(w, "meeting-error");
            }
            {
                meetings->set_guests(GuestMode::Off);
                Window w(store, meetings, Mode::New, std::nullopt, 1280);
                w.act([](EventWindow& win, Ctx& ctx) { win.toggle_online_meeting(ctx); });
                ASSERT_TRUE(w.settled([](const EventWindow& win) { return !win.meeting_busy; }));
                save(w, "meeting-guests-off");
            }
            {
                Window w(store, meetings, Mode::Stored, "https://other.example/r/1", 1280);
                save(w, "meeting-foreign");
            }
            {
                Window w(store, meetings, Mode::New, std::nullopt, 1280);
                w.act([](EventWindow& win, Ctx&) { win.form.all_day = true; });
                save(w, "meeting-all-day");
            }
        }
    }
    // The theme belongs to the application and would otherwise stay dark for tests that run later
    // in the same process.
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
}

} // namespace
