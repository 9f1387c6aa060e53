// The appointment window's online meeting over the program's meetings adapter and a meeting
// service on the test HTTPS server, with the real calendar store synced from the in-process
// calendar server: adding asks for a subject and the attendee limit first and gives a new
// appointment its UID, removing deletes the room only this window made, the service's refusals
// and guest modes, the times the add command refuses, the unsaved-changes question's discard,
// and the meeting text of a saved appointment. Screenshots when OSTREL_MEETING_SCREENSHOTS
// names a directory.
#include "../../../../libs/ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "../portal_server.hpp"
#include "event_loop.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <ostrel/main/closures.hpp>
#include <ostrel/sources/meetings/calendar_meetings.hpp>
#include <ostrel/sources/meetings/meeting_follower.hpp>
#include <ostrel_calendar_model/meeting.hpp>
#include <ostrel_calendar_ui/context.hpp>
#include <ostrel_calendar_ui/event_ribbon.hpp>
#include <ostrel_calendar_ui/event_view.hpp>
#include <ostrel_calendar_ui/opener.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <regex>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace kit = ui_kit::widgets;
namespace cm = ostrel_calendar_ui::module;
namespace ew = ostrel_calendar_ui::event_window;
namespace er = ostrel_calendar_ui::event_ribbon;
namespace meetings = ostrel::sources::meetings;
namespace model = ostrel_calendar_model;
namespace persist = ostrel_jmap_calendar::persist;
using ostrel::fixtures::settle;
using ostrel_test::FakeCalendarServer;
using Json = FakeCalendarServer::Value;
using model::time::CivilDateTime;
using model::time::Date;
using model::time::TimeZone;
using Ctx = ew::EventWindow::Ctx;

// The looked-up zone is dereferenced unchecked, so the tests need Europe/Berlin to be known on the
// machine they run on.
TimeZone berlin() {
    return *TimeZone::named("Europe/Berlin");
}

// A time in March 2026, so at(2, 9) is Monday the 2nd at 09:00. The tests stay in the first half
// of the month, before summer time starts on the 29th, so Berlin is one hour ahead of UTC
// throughout.
CivilDateTime at(int d, int h, int mi = 0) {
    return CivilDateTime::at({2026, 3, static_cast<std::uint8_t>(d)}, static_cast<std::uint8_t>(h),
                             static_cast<std::uint8_t>(mi));
}

// A meeting service under "/api": rooms by UID on its own host, the status of each kind of
// request and the guest mode of its answers as the test sets them, every request recorded.
class MeetingService {
public:
    // The defaults describe a service that accepts everything and lets guests wait in the lobby.
    // Tests go back to them by assigning a fresh Script, which also drops a body set earlier.
    struct Script {
        int create = 201;
        int update = 200;
        int get = 200;
        std::string guests = "lobby";
        // Used only where the status allows a room: a status of 300 or more, or 204, is answered
        // before this is looked at.
        std::string body; // sent instead of a room when set
    };

    MeetingService()
        : server_(
              [this](ostrel_test::Connection& c, const ostrel_test::Request& r) { answer(c, r); }) {
        ostrel_test::TestPki::shared().trust();
    }

    // The API lies under "/api", but the join links are built from the bare origin. Both share one
    // host, which is what sets these links apart from the foreign ones in the tests.
    std::string base() const { return server_.origin() + "/api"; }
    std::string origin() const { return server_.origin(); }
    // The change runs while the mutex is held, so it must not call set again. Requests handled
    // afterwards see the whole change, never half of it.
    void set(std::function<void(Script&)> change) {
        std::lock_guard lock(mutex_);
        change(script_);
    }
    std::vector<ostrel_test::Request> requests() const { return server_.requests(); }
    // Method and target only, in the order recorded, such as "DELETE /api/meetings/<uid>".
    // Comparing the whole list also proves that nothing else was sent; bodies and headers are read
    // through requests().
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& r : server_.requests())
            out.push_back(r.method + " " + r.target);
        return out;
    }

private:
    // Picks a status from the method and target first, then answers either with a refusal or with
    // a room. A target that fits neither form keeps the 404.
    void answer(ostrel_test::Connection& c, const ostrel_test::Request& r) {
        Script s;
        {
            // The script is copied so that the lock is not held while the answer goes out.
            std::lock_guard lock(mutex_);
            s = script_;
        }
        const std::string item = "/api/meetings/";
        int status = 404;
        std::string uid;
        if (r.method == "POST" && r.target == "/api/meetings") {
            status = s.create;
            // Parsing without exceptions turns a broken body into a value that is not an object;
            // the UID then stays empty and the scripted status is still answered.
            const Json body = Json::parse(r.body, nullptr, false);
            if (body.is_object())
                uid = body.value("uid", "");
        } else if (r.target.starts_with(item)) {
            uid = r.target.substr(item.size());
            // PUT and GET follow the script. Any other method on a room, DELETE among them, gets
            // 204, so removing a room succeeds whatever the script says.
            status = r.method == "PUT" ? s.update : r.method == "GET" ? s.get : 204;
        }
        // Nothing from here on may be a room. Only a 400 carries a reason; the other refusals and
        // the 204 have an empty body.
        if (status >= 300 || status == 204) {
            c.respond(status, status == 400 ? R"({"reason":"zu lang"})" : "",
                      {{"Content-Type", "application/json"}});
            return;
        }
        std::string body = s.body;
        if (body.empty()) {
            // Numbers count the room answers, not the rooms: a PUT or GET answered with a room
            // takes one too, a DELETE or a scripted body does not. So POST, DELETE, POST gives
            // "/raum/1" and then "/raum/2".
            const int room = ++rooms_;
            body = Json{{"id", "m" + std::to_string(room)},
                        {"uid", uid},
                        {"join_url", origin() + "/raum/" + std::to_string(room)},
                        {"display_name", "Besprechung"},
                        {"guests", s.guests},
                        {"room_id", "r" + std::to_string(room)}}
                       .dump();
        }
        c.respond(status, body, {{"Content-Type", "application/json"}});
    }

    std::mutex mutex_;
    Script script_;
    // Raised outside the mutex; being atomic, it still gives two overlapping answers different
    // numbers.
    std::atomic<int> rooms_{0};
    // Declared last because its handler uses the mutex, the script and the counter: they exist
    // before the first request can arrive and are destroyed only after the server.
    ostrel_test::TlsServer server_;
};

// The program's adapter over the service at `base`, signed in with a fixed token.
std::shared_ptr<meetings::MeetingsAdapter> program_adapter(const std::string& base) {
    // Account and address are handed over as functions, not values. The address is captured by
    // copy, since the caller's string may be gone by the time the adapter asks for it.
    auto adapter = std::make_shared<meetings::MeetingsAdapter>(
        [] { return ostrel_test::Portal::account(); }, [base] { return base; }, std::nullopt);
    // Waits for the look-up in progress to end, so a window opened next does not meet an adapter
    // still finding out about its service. The check is not fatal: after a timeout the adapter is
    // returned all the same.
    EXPECT_TRUE(test_support::eventually([&] { return !adapter->refreshing(); }));
    return adapter;
}

// The same, as the windows see it.
std::shared_ptr<ew::MeetingsAdapter> adapter_for(const std::string& base) {
    return meetings::calendar_meetings(program_adapter(base));
}

// Anna's calendar store over the server's writable "Eigen".
struct Calendar {
    // Declared before the store, so it is destroyed after it; the destructor shuts the store down
    // before either member goes.
    FakeCalendarServer server;
    std::shared_ptr<persist::CalendarStore> store;

    Calendar() {
        // Calendar "C1" of account "A" appears in the store as "A/C1", the id the windows and
        // events below use. The write permission is needed because the tests create and save
        // appointments in it.
        server.accounts["A"].calendars = {
            Json{{"id", "C1"}, {"name", "Eigen"}, {"myRights", {{"mayWriteAll", true}}}}};
        store = std::make_shared<persist::CalendarStore>(
            ostrel_jmap_calendar::cache::CalendarCache({"Anna", "anna@example.org"}, berlin()));
        // One pass must run to its end before a window opens, because it is what brings the
        // calendar into the store.
        EXPECT_EQ(ostrel_jmap_calendar::sync::run_pass(*store, *server.client()),
                  ostrel_jmap_calendar::sync::PassEnd::Done);
    }
    ~Calendar() { store->shutdown(); }

    // Looks in the store, not on the server, and gives nothing for an unknown UID. Tests use it to
    // see what a save really left behind.
    std::optional<model::event::Event> by_uid(const std::string& uid) {
        const auto id = store->event_id_for_uid(uid);
        return id ? store->event(*id) : std::nullopt;
    }
};

// An appointment window as the calendar opens it, with its OS window.
struct Window {
    ui_kit::Handle<ew::EventWindow> entity;
    kit::WindowHandle window;
    std::shared_ptr<int> done;

    // Builds the request the way the calendar would: a new appointment on 2 March from 09:00 to
    // 10:00, with the clock at 08:00 that day, unless an event is passed. Gives null when no
    // window was opened, so callers check the result before using it.
    static std::unique_ptr<Window>
    open(Calendar& calendar, std::shared_ptr<ew::MeetingsAdapter> m,
         std::optional<model::event::Event> event = std::nullopt,
         std::optional<CivilDateTime> occurrence = std::nullopt,
         std::shared_ptr<ostrel_calendar_ui::CalendarSource> source = nullptr) {
        auto& app = ui_kit::App::current();
        cm::OpenRequest request(app.make<ostrel_ui::split_panes::SplitPanesState>(
            ostrel_calendar_ui::context::availability_panes()));
        request.calendar_id = "A/C1";
        request.start = at(2, 9);
        request.end = at(2, 10);
        request.today = {2026, 3, 2};
        request.now_minute = 8 * 60;
        // Normally the window works on the store itself. A test can put another source in between,
        // as the one with the follower does.
        request.source = source ? std::move(source) : calendar.store;
        request.week.display_zone = berlin();
        request.meetings = std::move(m);
        // The form gets the description without the meeting text. The label must be the one given
        // to apply_meeting_text when the event was stored, or the text would not be recognised and
        // would stay in the description.
        if (event)
            request.event =
                model::meeting::strip_meeting_text(std::move(*event), "velkMeet-Besprechung");
        request.occurrence = occurrence;
        // Shared between the callback and this object, so the count can still be read after the
        // window has closed itself on saving.
        auto done = std::make_shared<int>(0);
        request.on_done = [done] { ++*done; };
        auto opened = cm::build_event_window(std::move(request), app);
        if (!opened)
            return nullptr;
        auto out = std::make_unique<Window>(opened->entity, opened->window, done);
        // Lets the requests the window starts on opening finish, such as asking for the guest mode
        // of a stored meeting, so the caller finds a window at rest.
        settle();
        return out;
    }
    Window(ui_kit::Handle<ew::EventWindow> e, kit::WindowHandle w, std::shared_ptr<int> d)
        : entity(std::move(e)), window(std::move(w)), done(std::move(d)) {}
    // The destructor closes the window, so there must be exactly one owner.
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Closes without a question; what the window started and not yet got back stays queued.
    ~Window() {
        // The OS window may be gone already, after a save or a discard. Otherwise the flag is set
        // first, because closing with unsaved changes would bring up the question and keep the
        // window open.
        if (auto* w = window.window()) {
            entity.update([](ew::EventWindow& w, Ctx&) { w.closing = true; });
            w->close();
        }
        // Qt leaves deferred deletions to the event loop. Asking for them by type here removes the
        // widgets before the next window or test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The tests hold a unique_ptr to this struct, which gives two levels: w->toggle() calls a
    // helper here, while (*w)->form goes through these operators to the appointment window's own
    // state.
    const ew::EventWindow& operator*() const { return entity.read(); }
    const ew::EventWindow* operator->() const { return &entity.read(); }
    // Changes the state, has the views redrawn and waits until everything that follows is done. A
    // test that wants to look in between, for instance while a request is running, calls
    // entity.update itself.
    template <class F> void act(F&& fn) {
        entity.update([&](ew::EventWindow& w, Ctx& ctx) {
            fn(w, ctx);
            ctx.notify();
        });
        settle();
    }
    // As typed: the input tells the window.
    void title(const std::string& text) {
        // Setting the text alone would change only the input. The emitted event is what tells the
        // window, as it does when someone types.
        entity.read().title_input.update([&](kit::TextInputState& s, auto& ctx) {
            s.text = text;
            ctx.emit(kit::TextInputEvent{kit::TextChanged{text}});
            ctx.notify();
        });
        settle();
    }
    // Replaces the whole list of required attendees, then reports the change as the field itself
    // would.
    void attendees(std::vector<ostrel_ui::recipient_field::Recipient> list) {
        entity.read().required_field.update([&](auto& s, auto& ctx) {
            s.with_recipients(std::move(list));
            ctx.emit(ostrel_ui::recipient_field::RecipientsChanged{});
            ctx.notify();
        });
        settle();
    }
    // One command both adds and removes: which of the two happens depends on whether the form has
    // a meeting link. Returns after the service's answer has been dealt with.
    void toggle() {
        act([](ew::EventWindow& w, Ctx& ctx) { w.toggle_online_meeting(ctx); });
    }
    void guests(bool on) {
        act([on](ew::EventWindow& w, Ctx& ctx) { w.set_meeting_guests(on, ctx); });
    }
    // Empty where no meeting is offered at all, which the tests keep apart from a command that is
    // there but disabled.
    std::optional<ostrel_ui::ribbon::RibbonCommand> command() const {
        return er::meeting_command(entity);
    }
    std::vector<std::string> actions_group() const {
        std::vector<std::string> ids;
        const auto groups = er::window_groups(entity);
        // An invitation has another group in front, so its actions sit at index 1 instead of 0.
        for (const auto& c : groups.at(w_invitation() ? 1 : 0))
            ids.push_back(c.id.str());
        return ids;
    }
    bool w_invitation() const { return entity.read().invitation; }

    QWidget* root() const { return &window.window()->root(); }
    QWidget* find(const char* id) const {
        return kit::testing::find(root(), ui_kit::ElementId(id));
    }
    bool shown(const char* id) const {
        QWidget* w = find(id);
        // Visibility is asked relative to the root, so the answer does not depend on whether the
        // window itself is on screen. A widget that does not exist counts as not shown.
        return w && w->isVisibleTo(root());
    }
    std::string line(const char* id) const {
        auto* w = dynamic_cast<ostrel_ui::text_line::TextLine*>(find(id));
        // A missing widget and one that is not a text line both read as an empty string, so an
        // expected empty text alone does not prove that the line exists.
        return w ? w->text().toStdString() : std::string();
    }
    // The meeting card's note line; empty when the card shows none.
    std::string note() const {
        QWidget* n = find("meeting-note");
        if (!n || !n->isVisibleTo(root()))
            return {};
        auto* t = n->findChild<ostrel_ui::text_line::TextLine*>();
        return t ? t->text().toStdString() : std::string();
    }
};

class EventMeeting : public testing::Test {
protected:
    // The expected texts are English, and the language is shared by the whole program, so it is
    // set anew for each test.
    void SetUp() override { ASSERT_TRUE(ostrel_i18n::set_language("en")); }

    MeetingService service;
    Calendar calendar;
    // Needs the address of the service above, hence the order of the members. The fixture is built
    // afresh for every test, so request lists and room numbers start from nothing.
    std::shared_ptr<ew::MeetingsAdapter> adapter = adapter_for(service.base());
};

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Follows one new appointment through the whole cycle: refused locally, requested, shown, removed
// and requested again. The request list is compared at each stage, because the point is as much
// what is not sent as what is.
TEST_F(EventMeeting,
       AddingAsksForASubjectFirstThenMakesARoomThatRemovingDeletesAndAddingMakesAnew) {
    auto w = Window::open(calendar, adapter);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->actions_group(),
              (std::vector<std::string>{"event-save", "event-delete", "event-online-meeting"}));
    EXPECT_EQ(w->command()->label, "Add velkMeet meeting");

    // Nothing is sent while the form cannot make a request.
    for (const char* title : {"", "   "}) {
        w->title(title);
        w->toggle();
        EXPECT_EQ((*w)->meeting_error, "Please enter a subject first.") << title;
        EXPECT_TRUE(w->shown("event-meeting-note"));
        EXPECT_EQ(w->line("event-meeting-note"), "Please enter a subject first.");
    }
    // Thirty times eleven characters make 330, with two spaces in front. The request must carry
    // the trimmed title cut to 200 characters: eighteen whole words with their spaces are 198, and
    // then "Ab".
    w->title("  " + repeated("Abstimmung ", 30));
    std::vector<ostrel_ui::recipient_field::Recipient> crowd;
    // 251 different addresses, one above the limit of 250.
    for (int i = 0; i < 251; ++i)
        crowd.push_back({"p" + std::to_string(i) + "@example.org", std::nullopt});
    w->attendees(crowd);
    w->toggle();
    EXPECT_EQ((*w)->meeting_error, "An online meeting has at most 250 attendees.");
    EXPECT_TRUE(service.requests().empty());

    // The same address in two spellings. It must go out once, in the spelling that came first.
    w->attendees({{"Bert@Example.org", "Bert"}, {"bert@example.org", std::nullopt}});
    // Calls update directly, because the helper would wait for the answer and the busy state could
    // not be seen.
    w->entity.update([](ew::EventWindow& win, Ctx& ctx) { win.toggle_online_meeting(ctx); });
    // Until the service answers: busy, the command disabled and saying so.
    EXPECT_TRUE((*w)->meeting_busy);
    EXPECT_TRUE(w->command()->disabled);
    EXPECT_EQ(w->command()->tooltip, "Creating the meeting …");
    // A second add and the guests switch do nothing meanwhile.
    w->entity.update([](ew::EventWindow& win, Ctx& ctx) {
        win.toggle_online_meeting(ctx);
        win.set_meeting_guests(false, ctx);
    });
    EXPECT_TRUE((*w)->guests_allowed);
    settle();

    const std::string uid = (*w)->form.uid;
    // The window makes the UID itself, as a random version 4 UUID: the third group starts with 4
    // and the fourth with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(
        uid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    ASSERT_EQ(service.calls(), (std::vector<std::string>{"POST /api/meetings"}));
    const Json sent = Json::parse(service.requests()[0].body);
    EXPECT_EQ(sent["uid"], uid);
    EXPECT_EQ(sent["title"], repeated("Abstimmung ", 30).substr(0, 200));
    // Start and end are local times without an offset; the zone goes along by name in its own
    // field.
    EXPECT_EQ(sent["start"], "2026-03-02T09:00:00");
    EXPECT_EQ(sent["end"], "2026-03-02T10:00:00");
    EXPECT_EQ(sent["time_zone"], "Europe/Berlin");
    EXPECT_EQ(sent["attendees"], Json::array({"Bert@Example.org"}));
    EXPECT_EQ(sent["guests"], true);
    EXPECT_EQ(service.requests()[0].header("authorization"), "Bearer portal-token");

    const std::string first = service.origin() + "/raum/1";
    EXPECT_EQ((*w)->form.meeting_link, first);
    // Remembers that this window made the room and that no save has confirmed it yet. Removing the
    // meeting or discarding the changes deletes the room only while this is set.
    EXPECT_EQ((*w)->pending_meeting_uid, uid);
    EXPECT_FALSE((*w)->meeting_busy);
    EXPECT_EQ((*w)->meeting_error, std::nullopt);
    EXPECT_EQ(w->command()->label, "Remove meeting");
    EXPECT_TRUE(w->command()->selected);
    EXPECT_FALSE(w->command()->disabled);
    EXPECT_TRUE(w->shown("event-meeting"));
    EXPECT_EQ(w->line("meeting-subtitle"), first);
    EXPECT_TRUE(w->shown("meeting-join"));
    EXPECT_EQ(w->note(), "");
    EXPECT_FALSE(w->shown("event-meeting-note"));
    auto* guests = qobject_cast<QCheckBox*>(w->find("event-meeting-guests"));
    ASSERT_NE(guests, nullptr);
    EXPECT_TRUE(guests->isVisibleTo(w->root()));
    EXPECT_TRUE(guests->isChecked());

    // The form now has a link, so the same command removes it and, the room being this window's
    // own, sends the DELETE.
    w->toggle();
    EXPECT_EQ((*w)->form.meeting_link, std::nullopt);
    EXPECT_EQ((*w)->pending_meeting_uid, std::nullopt);
    EXPECT_FALSE(w->shown("event-meeting"));
    EXPECT_FALSE(w->shown("event-meeting-guests"));
    EXPECT_EQ(service.calls(),
              (std::vector<std::string>{"POST /api/meetings", "DELETE /api/meetings/" + uid}));

    // The UID stays with the appointment over removing and adding; only the room is new. Its
    // number is 2 because the DELETE in between took none.
    w->toggle();
    EXPECT_EQ((*w)->form.uid, uid);
    EXPECT_EQ((*w)->form.meeting_link, service.origin() + "/raum/2");
    EXPECT_EQ((*w)->pending_meeting_uid, uid);
    EXPECT_EQ(service.calls().size(), 3u);
    EXPECT_EQ(service.calls().back(), "POST /api/meetings");
}

// A 403 means that this user gets no meetings at all, so the command disappears instead of showing
// an error. The other refusals keep it, as the next test checks.
TEST_F(EventMeeting, AServiceRefusingMeetingsHidesTheCommandWithoutAWord) {
    service.set([](MeetingService::Script& s) { s.create = 403; });
    auto w = Window::open(calendar, adapter);
    ASSERT_TRUE(w);
    w->title("Planung");
    w->toggle();
    EXPECT_EQ(service.calls(), (std::vector<std::string>{"POST /api/meetings"}));
    EXPECT_TRUE((*w)->meetings_unavailable);
    EXPECT_EQ((*w)->meeting_error, std::nullopt);
    EXPECT_EQ((*w)->form.meeting_link, std::nullopt);
    EXPECT_FALSE(w->command());
    EXPECT_EQ(w->actions_group(), (std::vector<std::string>{"event-save", "event-delete"}));
    EXPECT_FALSE(w->shown("event-meeting-note"));
}

TEST_F(EventMeeting, OtherRefusalsOfANewRoomShowTheirTextAndLeaveTheFormWithoutLink) {
    struct Case {
        const char* name;
        std::function<void(MeetingService::Script&)> script;
        const char* text;
    };
    // A complete room except that its link points to another host than the service. The answer
    // itself succeeds with 201, so it is the link that gets it refused.
    const std::string foreign = Json{
        {"id", "m1"},
        {"uid", "u"},
        {"join_url", "https://meet.example.org/raum/1"},
        {"guests", "lobby"}}.dump();
    const std::vector<Case> cases = {
        {"conflict", [](auto& s) { s.create = 409; },
         "This appointment already has a meeting of another organiser."},
        {"rate limited", [](auto& s) { s.create = 429; },
         "The meeting service is busy right now. Please try again later."},
        {"unauthorised", [](auto& s) { s.create = 401; }, "Please sign in again."},
        {"bad request", [](auto& s) { s.create = 400; },
         "The online meeting could not be created."},
        {"server error", [](auto& s) { s.create = 500; },
         "The online meeting could not be created."},
        {"no join link", [](auto& s) { s.body = R"({"id":"m1","guests":"lobby"})"; },
         "The online meeting could not be created."},
        {"not json", [](auto& s) { s.body = "<html>"; },
         "The online meeting could not be created."},
        {"foreign link", [&](auto& s) { s.body = foreign; },
         "This link does not belong to your platform and is not opened."},
    };
    for (const Case& c : cases) {
        service.set([&](MeetingService::Script& s) {
            // Starts from the defaults each time; otherwise the body of an earlier case would also
            // answer the later ones.
            s = MeetingService::Script{};
            c.script(s);
        });
        auto w = Window::open(calendar, adapter);
        ASSERT_TRUE(w);
        w->title("Planung");
        w->toggle();
        // Whatever the reason, a failed request must leave the form as if nothing had been asked:
        // no link, no room to delete later, no busy state, and a command that can be tried again.
        EXPECT_EQ((*w)->meeting_error, c.text) << c.name;
        EXPECT_EQ((*w)->form.meeting_link, std::nullopt) << c.name;
        EXPECT_EQ((*w)->pending_meeting_uid, std::nullopt) << c.name;
        EXPECT_FALSE((*w)->meeting_busy) << c.name;
        EXPECT_FALSE((*w)->meetings_unavailable) << c.name;
        EXPECT_EQ(w->line("event-meeting-note"), c.text) << c.name;
        ASSERT_TRUE(w->command()) << c.name;
        EXPECT_EQ(w->command()->label, "Add velkMeet meeting") << c.name;
    }

    // A service that cannot be reached.
    std::string gone;
    {
        // Lives only for this block. Its address stays behind with nobody listening on it, which
        // gives a real connection failure.
        MeetingService closed;
        gone = closed.base();
    }
    auto unreachable = adapter_for(gone);
    auto w = Window::open(calendar, unreachable);
    ASSERT_TRUE(w);
    w->title("Planung");
    w->toggle();
    EXPECT_EQ((*w)->meeting_error, "The meeting service cannot be reached.");
}

// The switch shows what the service last agreed to, not what was last clicked. Each step changes
// the script first and then clicks, so the result can only come from the answer.
TEST_F(EventMeeting, TheGuestsSwitchFollowsTheServiceAndARefusedChangePutsItBack) {
    auto w = Window::open(calendar, adapter);
    ASSERT_TRUE(w);
    w->title("Planung");
    w->toggle();
    ASSERT_TRUE((*w)->form.meeting_link);
    const std::string uid = (*w)->form.uid;

    w->guests(false);
    ASSERT_EQ(service.calls().back(), "PUT /api/meetings/" + uid);
    const Json off = Json::parse(service.requests().back().body);
    EXPECT_EQ(off["guests"], false);
    // A change names the room by the UID in the target, so the body does not repeat it.
    EXPECT_FALSE(off.contains("uid"));
    EXPECT_FALSE((*w)->guests_allowed);
    EXPECT_FALSE(qobject_cast<QCheckBox*>(w->find("event-meeting-guests"))->isChecked());

    // The service refuses: the switch is as it was, the reason shows in the meeting area.
    service.set([](auto& s) { s.update = 500; });
    w->guests(true);
    EXPECT_FALSE((*w)->guests_allowed);
    EXPECT_EQ((*w)->meeting_error, "The online meeting could not be created.");
    EXPECT_TRUE(w->shown("event-meeting-error"));

    // Switched on, the service answers that guests are off for the organisation.
    service.set([](auto& s) {
        s.update = 200;
        s.guests = "off";
    });
    w->guests(true);
    EXPECT_EQ(Json::parse(service.requests().back().body)["guests"], true);
    EXPECT_FALSE((*w)->guests_allowed);
    // Two separate facts: guests are not allowed in this meeting, and the organisation has them
    // turned off. The second replaces the switch by a note, since clicking it could not help.
    EXPECT_TRUE((*w)->guests_off);
    EXPECT_EQ((*w)->meeting_error, std::nullopt);
    EXPECT_FALSE(w->shown("event-meeting-guests"));
    EXPECT_EQ(w->note(),
              "Guests without an account are turned off for your organisation: only colleagues "
              "can join.");

    // Made longer than a day, the switch asks nothing and stays.
    service.set([](auto& s) { s.guests = "lobby"; });
    auto w2 = Window::open(calendar, adapter);
    ASSERT_TRUE(w2);
    w2->title("Klausur");
    w2->toggle();
    const std::size_t sent = service.requests().size();
    // From 2 March 09:00 to 3 March 10:01 is 25 hours and one minute, over the limit of 24 hours.
    // The room was made while the times still fitted.
    w2->act([](ew::EventWindow& win, Ctx& ctx) {
        win.on_date_changed(ew::DateSlot::End, Date{2026, 3, 3}, ctx);
        win.on_time_changed(ew::TimeSlot::End, 10 * 60 + 1, ctx);
    });
    w2->guests(false);
    EXPECT_TRUE((*w2)->guests_allowed);
    EXPECT_EQ((*w2)->meeting_error,
              "Online meetings are only available for timed appointments of at most 24 hours.");
    // The refusal comes from the window itself: the count is the same as before the click.
    EXPECT_EQ(service.requests().size(), sent);
}

// Runs the refusals that have their own wording against a change to an existing room. Unlike a
// refused new room, the link must survive, because the room is still there.
TEST_F(EventMeeting, ARefusedGuestsChangeShowsItsTextOrForbiddenNoneAndPutsTheSwitchBack) {
    struct Case {
        int status;
        // Empty for the 403, which is refused without a word.
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {403, std::nullopt},
        {404, "The online meeting could not be created."},
        {409, "This appointment already has a meeting of another organiser."},
        {429, "The meeting service is busy right now. Please try again later."},
        {401, "Please sign in again."},
    };
    for (const Case& c : cases) {
        service.set([](auto& s) { s = MeetingService::Script{}; });
        auto w = Window::open(calendar, adapter);
        ASSERT_TRUE(w);
        w->title("Planung");
        w->toggle();
        ASSERT_TRUE((*w)->form.meeting_link) << c.status;
        // An earlier text goes with the next answer whatever it is.
        w->act([](ew::EventWindow& win, Ctx&) { win.meeting_error = "vorher"; });
        service.set([&](auto& s) { s.update = c.status; });
        w->guests(false);
        EXPECT_EQ(service.calls().back(), "PUT /api/meetings/" + (*w)->form.uid) << c.status;
        EXPECT_TRUE((*w)->guests_allowed) << c.status;
        EXPECT_EQ((*w)->meeting_error, c.text) << c.status;
        EXPECT_FALSE((*w)->meeting_busy) << c.status;
        EXPECT_TRUE(qobject_cast<QCheckBox*>(w->find("event-meeting-guests"))->isChecked())
            << c.status;
        EXPECT_TRUE((*w)->form.meeting_link) << c.status;
        // A refusal makes the adapter look the service up again before it is offered anew.
        EXPECT_TRUE(test_support::eventually([&] { return adapter->available(); }));
        EXPECT_TRUE(w->command()) << c.status;
    }
}

// The request for a series says until when the room is needed, as a moment in UTC and not as a
// local time.
TEST_F(EventMeeting, ASeriesWithAnEndSendsTheEndOfItsLastAppointment) {
    auto w = Window::open(calendar, adapter);
    ASSERT_TRUE(w);
    w->title("Jour fixe");
    w->act([](ew::EventWindow& win, Ctx&) {
        // The rule needs both fields: how often it repeats, and that it ends after a number of
        // times. The number itself comes from the input below.
        win.form.frequency = 1; // weekly
        win.form.repeat_end = ew::RepeatEnd::Count;
    });
    // The count is the input's, as typed.
    w->entity.read().repeat_count_input.update([](kit::TextInputState& s, auto& ctx) {
        s.text = "3";
        ctx.emit(kit::TextInputEvent{kit::TextChanged{"3"}});
    });
    settle();
    w->toggle();
    ASSERT_EQ(service.calls(), (std::vector<std::string>{"POST /api/meetings"}));
    // Three Mondays from 2 March, 09:00 to 10:00 in Berlin: the last ends 09:00 UTC on the 16th.
    EXPECT_EQ(Json::parse(service.requests()[0].body)["recurrence_until"], "2026-03-16T09:00:00Z");
}

TEST_F(EventMeeting, ANewRoomOfAnOrganisationWithoutGuestsTurnsTheSwitchOff) {
    service.set([](auto& s) { s.guests = "off"; });
    auto w = Window::open(calendar, adapter);
    ASSERT_TRUE(w);
    w->title("Planung");
    w->toggle();
    EXPECT_TRUE((*w)->guests_off);
    EXPECT_FALSE((*w)->guests_allowed);
    EXPECT_EQ(w->note(), "Guests without an account are turned off for your organisation: only "
                         "colleagues can join.");
    EXPECT_FALSE(w->shown("event-meeting-guests"));
    // Later requests ask for no guests.
    service.set([](auto& s) { s.guests = "lobby"; });
    // The first click removes the room, the second asks for a new one. The service allows guests
    // again by then, so the false in the request can only come from what the window has
    // remembered.
    w->toggle();
    w->toggle();
    EXPECT_EQ(Json::parse(service.requests().back().body)["guests"], false);
}

TEST_F(EventMeeting, TheAddCommandIsDisabledForTimesNoMeetingCanTakeAndAbsentWhereNoneIsOffered) {
    struct Case {
        const char* name;
        std::function<void(ew::EventWindow&, Ctx&)> change;
        bool disabled;
    };
    // Gives a change that moves the end to a day and a minute of that day, by the same calls a
    // changed field makes. The start stays at 2 March, 09:00.
    const auto end_at = [](int d, int minute) {
        return [=](ew::EventWindow& win, Ctx& ctx) {
            win.on_date_changed(ew::DateSlot::End, Date{2026, 3, static_cast<std::uint8_t>(d)},
                                ctx);
            win.on_time_changed(ew::TimeSlot::End, minute, ctx);
        };
    };
    // The limit is inclusive: 3 March 09:00 is exactly 24 hours and allowed, 09:01 is not. The
    // other cases are an empty span, no times of day, and a zone that is an offset without a name,
    // while a request names its zone.
    const std::vector<Case> cases = {
        {"an hour", [](auto&, auto&) {}, false},
        {"exactly 24 hours", end_at(3, 9 * 60), false},
        {"24 hours and a minute", end_at(3, 9 * 60 + 1), true},
        {"end at the start", end_at(2, 9 * 60), true},
        {"all day", [](ew::EventWindow& win, Ctx&) { win.form.all_day = true; }, true},
        {"a fixed offset",
         [](ew::EventWindow& win, Ctx&) {
             win.form.zone = *TimeZone::fixed(std::chrono::hours(2));
         },
         true},
    };
    for (const Case& c : cases) {
        auto w = Window::open(calendar, adapter);
        ASSERT_TRUE(w);
        w->act(c.change);
        const auto command = w->command();
        ASSERT_TRUE(command) << c.name;
        EXPECT_EQ(command->disabled, c.disabled) << c.name;
        // The tooltip gives the reason while disabled, so the command explains itself without
        // being clicked.
        EXPECT_EQ(command->tooltip,
                  c.disabled ? "Online meetings are only available for timed appointments of at "
                               "most 24 hours."
                             : "Adds a link for joining an online meeting to this appointment.")
            << c.name;
    }

    // No service, an invitation, one occurrence of a series: no command at all.
    auto without = Window::open(calendar, nullptr);
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->command());
    auto invitation = model::event::Event{};
    invitation.id = "A/E9";
    invitation.calendar_id = "A/C1";
    invitation.title = "Review";
    invitation.uid = "uid-review";
    invitation.start = at(2, 14);
    invitation.end = at(2, 15);
    invitation.time_zone = berlin();
    // The organizer is someone other than the calendar's user, which is what makes the window
    // treat the event as an invitation.
    invitation.organizer = model::event::CalendarUser{"Bob", "bob@example.org"};
    auto invited = Window::open(calendar, adapter, invitation);
    ASSERT_TRUE(invited);
    EXPECT_TRUE((*invited)->invitation);
    EXPECT_FALSE(invited->command());
    auto series = invitation;
    // Without an organizer the event is the user's own again. It repeats weekly from Monday 2
    // March, so 9 March at 14:00 is its second appointment, and the window edits only that one.
    series.organizer.reset();
    series.recurrence = model::recurrence::RecurrenceRule{};
    series.recurrence->frequency = model::recurrence::Frequency::Weekly;
    auto occurrence = Window::open(calendar, adapter, series, at(9, 14));
    ASSERT_TRUE(occurrence);
    EXPECT_TRUE((*occurrence)->editing_occurrence);
    EXPECT_FALSE(occurrence->command());
    // Opening windows for appointments without a link and reading their commands must not cause a
    // request.
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(EventMeeting, DiscardingTheChangesDeletesTheRoomMadeForThem) {
    auto w = Window::open(calendar, adapter);
    ASSERT_TRUE(w);
    w->title("Planung");
    w->toggle();
    const std::string uid = (*w)->form.uid;
    ASSERT_TRUE((*w)->form.meeting_link);

    // The window refuses to close and asks about the unsaved changes instead. The room is deleted
    // only once the answer is to discard them.
    EXPECT_FALSE(w->window.window()->close());
    settle();
    auto* discard = qobject_cast<QAbstractButton*>(w->find("event-unsaved-discard"));
    ASSERT_NE(discard, nullptr);
    discard->click();
    settle();
    EXPECT_FALSE(w->window.is_open());
    EXPECT_EQ(service.calls(),
              (std::vector<std::string>{"POST /api/meetings", "DELETE /api/meetings/" + uid}));
    // Counts calls of the done callback, which a discard must not make because nothing was saved.
    EXPECT_EQ(*w->done, 0);
}

TEST_F(EventMeeting, AWindowClosedDuringTheRequestDropsTheAnswerAndKeepsTheRoom) {
    auto w = Window::open(calendar, adapter);
    ASSERT_TRUE(w);
    w->title("Planung");
    // Started without waiting, so the request is still open when the window goes.
    w->entity.update([](ew::EventWindow& win, Ctx& ctx) { win.toggle_online_meeting(ctx); });
    const ui_kit::Weak<ew::EventWindow> weak = w->entity.downgrade();
    // Closes without the question. No handle is left here, so the expired weak reference shows
    // that the waiting answer does not keep the window alive either.
    w.reset();
    settle();
    EXPECT_TRUE(weak.expired());
    // Only the POST: nobody decided against the room, so closing like this sends no DELETE, in
    // contrast to a discard.
    EXPECT_EQ(service.calls(), (std::vector<std::string>{"POST /api/meetings"}));
}

TEST_F(EventMeeting, SavingKeepsTheRoomAndStoresTheMeetingText) {
    auto w = Window::open(calendar, adapter);
    ASSERT_TRUE(w);
    w->title("Planung");
    w->toggle();
    const std::string uid = (*w)->form.uid;
    const std::string link = *(*w)->form.meeting_link;
    // Saving makes the room the appointment's own: the pending UID is cleared, so closing
    // afterwards deletes nothing.
    w->act([](ew::EventWindow& win, Ctx& ctx) { win.save(ctx); });
    EXPECT_EQ((*w)->pending_meeting_uid, std::nullopt);
    EXPECT_EQ(*w->done, 1);
    EXPECT_FALSE(w->window.is_open());
    EXPECT_EQ(service.calls(), (std::vector<std::string>{"POST /api/meetings"}));

    const auto stored = calendar.by_uid(uid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->meeting_link, link);
    // The form's description was empty, so the stored one is just the label, a colon and the link.
    EXPECT_EQ(stored->description, "velkMeet-Besprechung: " + link);
    // The event model puts the link itself into a blank location.
    EXPECT_EQ(stored->location, link);
}

// This window did not make the room, so it may neither delete it on removal nor assume its guest
// mode. It asks for the mode on opening.
TEST_F(EventMeeting, AStoredMeetingAsksForItsGuestsAndRemovingItSendsNoDeleteButSavesWithout) {
    model::event::Event event;
    event.calendar_id = "A/C1";
    event.title = "Raum";
    event.uid = "uid-raum";
    event.start = at(4, 9);
    event.end = at(4, 10);
    event.time_zone = berlin();
    event.location = "Raum 3";
    event.description = "Tagesordnung";
    event.meeting_link = service.origin() + "/raum/7";
    // Stored with the meeting text in the description, as a saved appointment has it, so that
    // opening the window has something to strip.
    const auto id = calendar.store->create_event(
        model::meeting::apply_meeting_text(event, "velkMeet-Besprechung"));
    ASSERT_TRUE(id);
    const auto loaded = calendar.store->event(*id);
    ASSERT_TRUE(loaded);
    ASSERT_NE(loaded->description.find("/raum/7"), std::string::npos);

    // Without an answer to go by, the switch stays on.
    for (const int status : {404, 500}) {
        service.set([&](auto& s) { s.get = status; });
        auto unknown = Window::open(calendar, adapter, *loaded);
        ASSERT_TRUE(unknown);
        EXPECT_EQ(service.calls().back(), "GET /api/meetings/uid-raum") << status;
        EXPECT_TRUE((*unknown)->guests_allowed) << status;
        EXPECT_EQ((*unknown)->meeting_error, std::nullopt) << status;
    }
    service.set([](auto& s) { s.get = 200; });
    // The two windows above have each asked once. From here the test compares with this count
    // instead of a fixed number.
    const std::size_t asked = service.requests().size();

    // Its room lets nobody wait in the lobby: the switch shows off.
    service.set([](auto& s) { s.guests = "other"; });
    auto w = Window::open(calendar, adapter, *loaded);
    ASSERT_TRUE(w);
    EXPECT_EQ(service.requests().size(), asked + 1);
    EXPECT_EQ(service.calls().back(), "GET /api/meetings/uid-raum");
    EXPECT_FALSE((*w)->guests_allowed);
    EXPECT_FALSE(qobject_cast<QCheckBox*>(w->find("event-meeting-guests"))->isChecked());
    EXPECT_EQ((*w)->form.description, "Tagesordnung");

    w->toggle();
    EXPECT_EQ((*w)->form.meeting_link, std::nullopt);
    w->act([](ew::EventWindow& win, Ctx& ctx) { win.save(ctx); });
    // Neither removing nor saving has sent anything since the one GET on opening. Cancelling a
    // stored meeting is left to the follower, which this window does not have.
    EXPECT_EQ(service.requests().size(), asked + 1);
    const auto saved = calendar.by_uid("uid-raum");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->meeting_link, std::nullopt);
    EXPECT_EQ(saved->description, "Tagesordnung");
    // The location was not blank, so the link was not put into it, and removing the meeting leaves
    // it alone.
    EXPECT_EQ(saved->location, "Raum 3");
}

TEST_F(EventMeeting, BehindTheFollowerARemovedMeetingIsCancelledOnceTheAppointmentIsSaved) {
    model::event::Event event;
    event.calendar_id = "A/C1";
    event.title = "Raum";
    event.uid = "uid-raum";
    event.start = at(4, 9);
    event.end = at(4, 10);
    event.time_zone = berlin();
    event.meeting_link = service.origin() + "/raum/7";
    const auto id = calendar.store->create_event(
        model::meeting::apply_meeting_text(event, "velkMeet-Besprechung"));
    ASSERT_TRUE(id);
    auto status = ostrel::main::meeting_status_channel();
    // Wraps the store and stands in for it as the window's source. It sees the save, notices that
    // the link is gone and cancels the meeting through its own adapter, on a background thread
    // pool.
    const auto follower = std::make_shared<model::meeting_sync::MeetingSyncSource>(
        calendar.store, meetings::sync_meetings(program_adapter(service.base())),
        ostrel::main::background_runner(ui_kit::App::current().shared_executor()), status.sink);

    auto w = Window::open(calendar, adapter, calendar.store->event(*id), std::nullopt, follower);
    ASSERT_TRUE(w);
    w->toggle();
    ASSERT_EQ((*w)->form.meeting_link, std::nullopt);
    w->act([](ew::EventWindow& win, Ctx& ctx) { win.save(ctx); });
    EXPECT_EQ(*w->done, 1);
    // The DELETE comes after the save and from the background, so the test polls for it. A check
    // right after saving could be too early.
    const auto cancelled = [&] {
        const auto calls = service.calls();
        return std::find(calls.begin(), calls.end(), "DELETE /api/meetings/uid-raum") !=
               calls.end();
    };
    EXPECT_TRUE(test_support::eventually(cancelled));
    // Read from the store itself, which shows that the save went through the follower and not
    // merely into it.
    ASSERT_TRUE(calendar.by_uid("uid-raum"));
    EXPECT_EQ(calendar.by_uid("uid-raum")->meeting_link, std::nullopt);
}

TEST(MeetingFollower, ClientErrorsKeepTheKindsTheFollowerTellsApart) {
    using E = ostrel_jmap::meetings::MeetingError;
    // The numbers are compared as they stand, so renumbering the kinds breaks this test even if
    // both sides still agree by name. An unexpected status such as 502 has a kind of its own.
    const std::vector<std::pair<E, std::uint32_t>> cases = {
        {E{E::NotAvailable{}}, 0}, {E{E::SignIn{}}, 1},   {E{E::Rejected{"x"}}, 2},
        {E{E::NotFound{}}, 3},     {E{E::Conflict{}}, 4}, {E{E::Unreachable{}}, 6},
        {E{E::Status{502}}, 9},
    };
    for (const auto& [error, kind] : cases)
        EXPECT_EQ(meetings::sync_error(error).kind, kind) << kind;
}

// The card may show that there is a link, but offers no button to join. As the room is not on this
// service, asking for its guest mode would make no sense, and the request list stays empty.
TEST_F(EventMeeting, ALinkOfAnotherHostIsOnlyNamedAndNeverAskedAbout) {
    model::event::Event event;
    event.calendar_id = "A/C1";
    event.title = "Fremd";
    event.uid = "uid-fremd";
    event.start = at(5, 9);
    event.end = at(5, 10);
    event.time_zone = berlin();
    event.meeting_link = "https://meet.example.org/raum/1";
    const auto id = calendar.store->create_event(event);
    ASSERT_TRUE(id);
    auto w = Window::open(calendar, adapter, calendar.store->event(*id));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->shown("event-meeting"));
    EXPECT_FALSE(w->shown("meeting-join"));
    EXPECT_EQ(w->note(),
              "This link does not belong to your platform and is not opened.");
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(EventMeeting, TheModuleHandsItsServiceToEveryWindowItOpensFromThenOn) {
    // Takes the place of what opens windows and keeps only the adapter of each request. Returning
    // nothing tells the module that no window came up, so it has none to find or activate later.
    struct Recording final : cm::WindowOpener {
        std::vector<std::shared_ptr<ew::MeetingsAdapter>> handed;
        std::optional<WindowId> open(cm::OpenRequest request) override {
            handed.push_back(request.meetings);
            return std::nullopt;
        }
        bool exists(WindowId) override { return false; }
        void activate(WindowId) override {}
    };
    auto opener = std::make_shared<Recording>();
    ostrel_calendar_ui::WeekConfig week;
    week.display_zone = berlin();
    auto module = cm::CalendarModule::create(ui_kit::App::current(), calendar.store, week,
                                             {2026, 3, 2}, opener);
    model::event::Event stored;
    stored.calendar_id = "A/C1";
    stored.title = "Raum";
    stored.start = at(4, 9);
    stored.end = at(4, 10);
    stored.time_zone = berlin();
    const auto id = calendar.store->create_event(stored);
    ASSERT_TRUE(id);
    // The order is the test: the first request is made before the service is set and carries null,
    // the next two, a new appointment and a stored one, carry the adapter.
    module.update([&](cm::CalendarModule& m, cm::CalendarModule::Ctx& ctx) {
        m.new_event(true, ctx);
        m.set_meetings(adapter);
        m.new_event(false, ctx);
        m.open_event(*id, ctx);
    });
    settle();
    EXPECT_EQ(module.read().meetings(), adapter);
    EXPECT_EQ(opener->handed,
              (std::vector<std::shared_ptr<ew::MeetingsAdapter>>{nullptr, adapter, adapter}));
}

TEST_F(EventMeeting, Screenshots) {
    const char* dir = std::getenv("OSTREL_MEETING_SCREENSHOTS");
    // Off unless the directory is named, so a normal run writes no files.
    if (!dir)
        GTEST_SKIP() << "set OSTREL_MEETING_SCREENSHOTS to a directory";
    std::filesystem::create_directories(dir);
    for (const char* language : {"de", "en"}) {
        ASSERT_TRUE(ostrel_i18n::set_language(language));
        // Two languages, two themes and four views give sixteen images, named like
        // "meeting-error-de-dark.png".
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            const std::string suffix =
                std::string("-") + language + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
            const auto save = [&](const Window& w, const char* name) {
                // Everything outstanding is drawn first, or the image could show the state before
                // the last change.
                settle();
                w.window.window()->grab().save(
                    QString::fromStdString(std::string(dir) + "/" + name + suffix));
            };
            // The round before left guests switched off, so the script is reset before the
            // ordinary view is taken.
            service.set([](auto& s) { s = MeetingService::Script{}; });
            {
                auto w = Window::open(calendar, adapter);
                ASSERT_TRUE(w);
                w->window.window()->resize(1280, 860);
                w->title("Quartalsplanung");
                w->attendees({{"bert@example.org", "Bert Bauer"}});
                w->toggle();
                save(*w, "meeting");
                // The text is set straight into the state, so it is the same German sentence in
                // both languages; the image is about where it appears.
                w->entity.update([](ew::EventWindow& win, Ctx& ctx) {
                    win.meeting_error = "Der Besprechungsdienst ist nicht erreichbar.";
                    ctx.notify();
                });
                save(*w, "meeting-error");
            }
            service.set([](auto& s) { s.guests = "off"; });
            {
                auto w = Window::open(calendar, adapter);
                ASSERT_TRUE(w);
                w->window.window()->resize(1280, 860);
                w->title("Quartalsplanung");
                w->toggle();
                save(*w, "meeting-guests-off");
            }
            {
                auto w = Window::open(calendar, adapter);
                ASSERT_TRUE(w);
                w->window.window()->resize(1280, 860);
                w->title("Klausurtagung");
                w->act([](ew::EventWindow& win, Ctx&) { win.form.all_day = true; });
                save(*w, "meeting-all-day");
            }
        }
    }
    // Language and theme belong to the whole program and outlive the fixture, so they are put back
    // for the tests that run later.
    ASSERT_TRUE(ostrel_i18n::set_language("en"));
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
}

} // namespace
