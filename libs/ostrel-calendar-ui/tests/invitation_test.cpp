// The bar over an invitation mail, built from the events of the in-process calendar server as
// synced into the real calendar store: which text and buttons each method and event give, and
// what the answers do to the server, the module and the window's notifications.
#include "../../ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "occurrences.hpp"
#include "widget_environment.hpp"

#include <gtest/gtest.h>
#include <ostrel_calendar_ui/composed.hpp>
#include <ostrel_calendar_ui/invitation.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

using namespace calendar_test;
using ostrel_calendar_ui::WeekConfig;
using ostrel_test::FakeCalendarServer;
using Value = FakeCalendarServer::Value;
namespace persist = ostrel_jmap_calendar::persist;
namespace sync = ostrel_jmap_calendar::sync;
namespace module = ostrel_calendar_ui::module;
namespace kit = ui_kit::widgets;
using module::CalendarModule;
using module::InvitationBar;

// The bar never opens appointment windows.
struct NoWindows final : module::WindowOpener {
    // Creating the module takes an opener, so this one stands in: it returns no id, and in keeping
    // with that exists() denies every id.
    std::optional<WindowId> open(module::OpenRequest) override { return std::nullopt; }
    bool exists(WindowId) override { return false; }
    void activate(WindowId) override {}
};

// Carl organizes, Anna (written in other letters) has not answered yet.
constexpr const char* kUnanswered =
    R"({"o": {"email": "carl@example.org", "roles": {"owner": true}},
        "a": {"email": "ANNA@Example.ORG", "roles": {"attendee": true}}})";
// Anna's entry has the key "a" here as in the unanswered set. The test of the answers reads her
// status back from the server under that key.
constexpr const char* kAccepted =
    R"({"o": {"email": "carl@example.org", "roles": {"owner": true}},
        "a": {"email": "anna@example.org", "roles": {"attendee": true},
              "participationStatus": "accepted"}})";
// Carl organizes, only Bob attends: a forwarded invitation.
constexpr const char* kForwarded =
    R"({"o": {"email": "carl@example.org", "roles": {"owner": true}},
        "b": {"email": "bob@example.org", "roles": {"attendee": true}}})";
// Anna organizes, Bob attends.
constexpr const char* kOwn =
    R"({"o": {"email": "Anna@example.org", "roles": {"owner": true}},
        "b": {"email": "bob@example.org", "roles": {"attendee": true}}})";

// The organizer named is Carl, who organizes the stored invitations, unless given.
std::string ical(const char* method, const char* uid, const char* attendee = nullptr,
                 const char* organizer = "carl@example.org") {
    // Builds a minimal invitation. A null argument leaves its line out, which gives the cases
    // without method, UID or organizer. The summary "Egal" matches no stored title and there are
    // no times at all, so a title or time shown in the bar must come from the stored event and not
    // from the mail.
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    if (method)
        text += std::string("METHOD:") + method + "\r\n";
    text += "BEGIN:VEVENT\r\n";
    if (uid)
        text += std::string("UID:") + uid + "\r\n";
    if (organizer)
        text += std::string("ORGANIZER:mailto:") + organizer + "\r\n";
    // The PARTSTAT is fixed, as the tests that pass an attendee are about who sent the reply.
    if (attendee)
        text += std::string("ATTENDEE;PARTSTAT=ACCEPTED:mailto:") + attendee + "\r\n";
    return text + "SUMMARY:Egal\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Today is Wednesday 25 March 2026 in Berlin.
struct World {
    FakeCalendarServer server;
    std::shared_ptr<persist::CalendarStore> store;
    std::shared_ptr<ostrel_jmap::client::Client> client;
    // Optional, so that the destructor can let go of the module before it shuts the store down.
    std::optional<ui_kit::Handle<CalendarModule>> module;
    kit::WindowHandle window;
    WeekConfig week;

    World() {
        // The expected texts are German. The captions test switches to English and back again.
        EXPECT_TRUE(ostrel_i18n::set_language("de"));
        server.accounts["A"].calendars = {
            Value{{"id", "C1"}, {"name", "Eigen"}, {"myRights", {{"mayWriteAll", true}}}}};
        ostrel_jmap_calendar::cache::CalendarCache cache({"", "anna@example.org"},
                                                         zone("Europe/Berlin"));
        store = std::make_shared<persist::CalendarStore>(std::move(cache));
        client = server.client();
        // 05:00 in Tokyo is 22:00 of the day before in Berlin.
        add("Planung", "2026-04-01T05:00:00", "Asia/Tokyo", kUnanswered);
        add("Abgleich", "2026-03-26T10:00:00", "Europe/Berlin", kAccepted);
        add("Eigen", "2026-03-27T14:00:00", "Europe/Berlin", kOwn);
        add("Storniert", "2026-03-30T09:00:00", "Europe/Berlin", kUnanswered, "cancelled");
        add("Weitergeleitet", "2026-03-31T08:00:00", "Europe/Berlin", kForwarded);
        // The events are in the store before the module is created on it, so the tests start with
        // a module that can already find them.
        pass();
        week.display_zone = zone("Europe/Berlin");
        module = CalendarModule::create(ui_kit::App::current(), store, week, day(2026, 3, 25),
                                        std::make_shared<NoWindows>());
        // The content is an empty widget. The window is there for its notifications, through which
        // answers are confirmed or refused.
        window = kit::open_window({}, [](kit::Root&) { return new QWidget; });
    }
    // The order matters: the window closes first, then queued work runs while module and store
    // still exist, then the module lets go of the store, and the store shuts down last. The handle
    // may no longer have a window, hence the check.
    ~World() {
        if (auto* w = window.window())
            w->close();
        kit::testing::run_pending();
        module.reset();
        store->shutdown();
    }

    // Tests name events by title. The module knows them as "A/" plus the id kept here.
    std::map<std::string, std::string> ids; // title → server id
    // The participants are JSON text, one of the constants above. Without a status the event has
    // no such property; "Storniert" is the one event given one. As the uid is "uid-" plus the
    // title, ical() can refer to an event by its title.
    void add(const char* title, const char* start, const char* zone_name,
             const char* participants, const char* status = nullptr) {
        Value e = Value::parse(R"({"@type": "Event"})");
        e["title"] = title;
        e["uid"] = std::string("uid-") + title;
        e["start"] = start;
        e["duration"] = "PT1H";
        e["timeZone"] = zone_name;
        e["calendarIds"] = {{"C1", true}};
        e["participants"] = Value::parse(participants);
        if (status)
            e["status"] = status;
        ids[title] = server.add_event(e);
    }
    // Exchanges changes in both directions: it brings events and deletions from the server into
    // the store and sends stored answers to the server.
    void pass() { ASSERT_EQ(sync::run_pass(*store, *client), sync::PassEnd::Done); }

    // Carl organizes the invitations.
    std::optional<InvitationBar> bar(const std::string& text,
                                     std::string_view sender = "carl@example.org") {
        // Works on read access to the module, so building a bar changes nothing in it. The sender
        // is the address the mail came from, which is separate from the organizer written in the
        // text.
        return module::render_invitation_bar(module->read(), text, sender);
    }
    void answer(const std::string& title, std::uint8_t action) {
        // Answering needs the module for writing together with its context, which update() hands
        // in. An unknown title makes at() throw instead of passing on an empty id.
        module->update([&](CalendarModule& m, CalendarModule::Ctx& ctx) {
            module::answer_invitation(m, "A/" + ids.at(title), action, window, ctx);
        });
    }
    // The texts of the window's notifications, oldest first.
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        (void)window.update([&](kit::Window& w) {
            const auto& list = w.root().notifications();
            // The ids come from the same list just before, so find() has an entry for each of
            // them.
            for (const auto id : list.ids())
                out.push_back(list.find(id)->text);
        });
        return out;
    }
};

// Keeps the order of the buttons, so comparing the result checks their order as well as their
// number.
std::vector<std::uint8_t> actions(const InvitationBar& bar) {
    std::vector<std::uint8_t> out;
    for (const auto& b : bar.buttons)
        out.push_back(b.action);
    return out;
}

// The date goes through the application's own formatter, so the tests check which day is shown and
// not how a date is written. The times are given literally.
std::string when(const WeekConfig& week, Date date, const char* times) {
    return ostrel_calendar_ui::texts::format_date_medium(date, week) + ", " + times;
}

TEST(InvitationBar, TextAndButtonsFollowTheMethodAndTheStoredEvent) {
    World w;
    const WeekConfig& k = w.week;
    // The codes for accept, tentative and decline, followed by the one that shows the event in the
    // calendar.
    const std::vector<std::uint8_t> answers = {1, 2, 3, 255};
    const std::vector<std::uint8_t> show = {255};
    struct Case {
        const char* name;
        std::string ical;
        std::optional<std::string> text; // none: no bar
        std::vector<std::uint8_t> buttons;
        // Stays null in the cases without a bar, which the loop leaves before it looks the event
        // up.
        const char* event = nullptr;
        const char* sender = "carl@example.org";
    };
    // The bar names the address the message came from.
    const auto not_organizer = [](const char* sender) {
        return "Diese Nachricht von " + std::string(sender) +
               " stammt nicht vom Organisator des Termins.";
    };
    const std::vector<Case> cases = {
        {"unknown uid", ical("REQUEST", "uid-Fremd"), std::nullopt, {}},
        {"no uid", ical("REQUEST", nullptr), std::nullopt, {}},
        {"request, other case of the address, in the display zone", ical("REQUEST", "uid-Planung"),
         "Besprechungsanfrage „Planung“, " + when(k, day(2026, 3, 31), "22:00–23:00") +
             ". Ihre Antwort: noch keine",
         answers, "Planung"},
        {"request already accepted", ical("request", "uid-Abgleich"),
         "Besprechungsanfrage „Abgleich“, " + when(k, day(2026, 3, 26), "10:00–11:00") +
             ". Ihre Antwort: Zugesagt",
         answers, "Abgleich"},
        {"request without the user among the participants", ical("REQUEST", "uid-Weitergeleitet"),
         "Besprechungsanfrage „Weitergeleitet“, " + when(k, day(2026, 3, 31), "08:00–09:00") +
             ". Ihre Antwort: noch keine",
         answers, "Weitergeleitet"},
        {"request of an own event", ical("REQUEST", "uid-Eigen", nullptr, "anna@example.org"),
         "„Eigen“, " + when(k, day(2026, 3, 27), "14:00–15:00") + ", steht in Ihrem Kalender.",
         show, "Eigen", "anna@example.org"},
        {"request of a cancelled event", ical("REQUEST", "uid-Storniert"),
         "„Storniert“, " + when(k, day(2026, 3, 30), "09:00–10:00") + ", steht in Ihrem Kalender.",
         show, "Storniert"},
        {"cancel to the organizer", ical("CANCEL", "uid-Eigen", nullptr, "anna@example.org"),
         "Abgesagt: „Eigen“, " + when(k, day(2026, 3, 27), "14:00–15:00") + ".", show, "Eigen",
         "anna@example.org"},
        {"cancel of an invitation", ical("CANCEL", "uid-Planung"),
         "Abgesagt: „Planung“, " + when(k, day(2026, 3, 31), "22:00–23:00") + ".", show, "Planung"},
        {"reply from its attendee", ical("REPLY", "uid-Weitergeleitet", "bob@example.org"),
         "„Weitergeleitet“, " + when(k, day(2026, 3, 31), "08:00–09:00") +
             ", steht in Ihrem Kalender.",
         show, "Weitergeleitet", "Bob@example.org"},
        // A stranger who knows a UID learns nothing of the event and cannot act for it.
        {"cancel from a stranger",
         ical("CANCEL", "uid-Planung"),
         not_organizer("mallory@example.net"),
         {},
         "Planung",
         "mallory@example.net"},
        {"request from a stranger",
         ical("REQUEST", "uid-Planung"),
         not_organizer("mallory@example.net"),
         {},
         "Planung",
         "mallory@example.net"},
        {"request from an attendee",
         ical("REQUEST", "uid-Weitergeleitet"),
         not_organizer("bob@example.org"),
         {},
         "Weitergeleitet",
         "bob@example.org"},
        {"cancel of an own event from a stranger",
         ical("CANCEL", "uid-Eigen", nullptr, "anna@example.org"),
         not_organizer("carl@example.org"),
         {},
         "Eigen",
         "carl@example.org"},
        // The organizer's address naming someone else (or nobody) as organizer takes nothing over.
        {"request from the organizer naming another organizer",
         ical("REQUEST", "uid-Planung", nullptr, "mallory@example.net"),
         not_organizer("carl@example.org"),
         {},
         "Planung"},
        {"cancel from the organizer naming no organizer",
         ical("CANCEL", "uid-Planung", nullptr, nullptr),
         not_organizer("carl@example.org"),
         {},
         "Planung"},
        {"reply sent for its attendee by someone else",
         ical("REPLY", "uid-Weitergeleitet", "bob@example.org"),
         "Diese Antwort von mallory@example.net stammt nicht von einem Teilnehmer des Termins.",
         {},
         "Weitergeleitet",
         "mallory@example.net"},
        {"no method", ical(nullptr, "uid-Planung"),
         "„Planung“, " + when(k, day(2026, 3, 31), "22:00–23:00") + ", steht in Ihrem Kalender.",
         show, "Planung"},
    };
    for (const auto& c : cases) {
        // Adds the name of the case to failure messages, which would otherwise all point to the
        // same lines.
        SCOPED_TRACE(c.name);
        const auto bar = w.bar(c.ical, c.sender);
        // Has to end the test on a difference, because the text of the case is dereferenced below.
        // Past this check, a missing bar is the expected result.
        ASSERT_EQ(bar.has_value(), c.text.has_value());
        if (!bar)
            continue;
        EXPECT_EQ(bar->text, *c.text);
        EXPECT_EQ(actions(*bar), c.buttons);
        // The id is set in the refused cases too. There it is the empty list of buttons that
        // leaves the user nothing to do.
        EXPECT_EQ(bar->event_id, "A/" + w.ids.at(c.event));
    }
    // Building a bar shows no notification, whether or not the sender was accepted.
    EXPECT_TRUE(w.notices().empty());
}

TEST(InvitationBar, ButtonCaptionsInBothLanguages) {
    World w;
    std::vector<std::string> german;
    const auto bar = w.bar(ical("REQUEST", "uid-Planung"));
    // The captions follow the order of the codes 1, 2, 3 and 255, which ties each caption to its
    // action.
    for (const auto& b : bar->buttons)
        german.push_back(b.caption);
    EXPECT_EQ(german, (std::vector<std::string>{"Zusagen", "Mit Vorbehalt", "Absagen",
                                                "Im Kalender zeigen"}));
    ASSERT_TRUE(ostrel_i18n::set_language("en"));
    // A bar holds finished text, so after the change of language it is built anew.
    const auto english = w.bar(ical("REQUEST", "uid-Planung"));
    std::vector<std::string> captions;
    for (const auto& b : english->buttons)
        captions.push_back(b.caption);
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Accept", "Tentative", "Decline", "Show in calendar"}));
    // The date in between depends on the formatter for the language, so beginning and end are
    // checked on their own. The quotation marks change with the language as well.
    EXPECT_TRUE(english->text.starts_with("Meeting request “Planung”, "));
    EXPECT_TRUE(english->text.ends_with(". Your response: none yet"));
    // The language is not part of World and would outlast it, so the test puts it back itself.
    ASSERT_TRUE(ostrel_i18n::set_language("de"));
}

// Each round takes the bar and the counts, answers, looks at the notification, syncs, and then
// compares the server, the bar and the module's view cache with what was there before.
TEST(InvitationBar, AnswersReachTheServerOnceAndAreConfirmed) {
    World w;
    struct Case {
        const char* name;
        const char* title;
        std::uint8_t action;
        const char* notice;
        // Zero where the same answer is already stored: the user still gets the confirmation, but
        // nothing goes to the server.
        std::size_t sets; // CalendarEvent/set calls the next pass sends
        const char* status_on_server; // Anna's on the fake afterwards; none: refused
    };
    // The cases share one World and build on each other, so their order counts. Planung is
    // accepted first and then made tentative. Abgleich is accepted from the start, which makes the
    // second case a repetition, and is declined later.
    const std::vector<Case> cases = {
        {"accept", "Planung", 1, "Ihre Antwort wurde gesendet.", 1, "accepted"},
        {"already stored", "Abgleich", 1, "Ihre Antwort wurde gesendet.", 0, "accepted"},
        {"tentative after accepting", "Planung", 2, "Ihre Antwort wurde gesendet.", 1,
         "tentative"},
        {"decline", "Abgleich", 3, "Ihre Antwort wurde gesendet.", 1, "declined"},
        {"not among the participants", "Weitergeleitet", 1,
         "Sie sind zu diesem Termin nicht eingeladen.", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = w.bar(ical("REQUEST", (std::string("uid-") + c.title).c_str()));
        ASSERT_TRUE(before);
        (void)w.module->read().view_data();
        // Reading the view data has just filled the cache. Without that, the later check that an
        // answer drops it would prove nothing.
        ASSERT_TRUE(w.module->read().has_view_cache());
        // Notifications and requests pile up over the cases, so each case compares with the counts
        // from before its answer.
        const std::size_t notices = w.notices().size();
        const std::size_t sets = w.server.count("CalendarEvent/set");

        w.answer(c.title, c.action);
        // Read before the sync, so the confirmation does not wait for the server.
        const auto shown = w.notices();
        ASSERT_EQ(shown.size(), notices + 1);
        EXPECT_EQ(shown.back(), c.notice);
        w.pass();
        EXPECT_EQ(w.server.count("CalendarEvent/set"), sets + c.sets);
        const auto after = w.bar(ical("REQUEST", (std::string("uid-") + c.title).c_str()));
        ASSERT_TRUE(after);
        // Anna is not among the participants of this event, so there is no status to look up.
        if (!c.status_on_server) {
            // A refused answer: the bar stays as it was, the data is not read again.
            EXPECT_EQ(*after, *before);
            EXPECT_TRUE(w.module->read().has_view_cache());
            continue;
        }
        // The cache is dropped even if the answer was already stored. The refused case shows that
        // a sync without changes leaves it alone, so it is the answer that drops it.
        EXPECT_FALSE(w.module->read().has_view_cache());
        // Reads the fake server's own copy, so the answer must have made the whole way and not
        // just changed the store.
        EXPECT_EQ(w.server.event(w.ids.at(c.title))["participants"]["a"]["participationStatus"],
                  c.status_on_server);
        // The word the bar shows for the status: "tentative" becomes "Mit Vorbehalt", and
        // "declined", the one value left in the cases, "Abgesagt".
        const std::string word = std::string(c.status_on_server) == "accepted"    ? "Zugesagt"
                                 : std::string(c.status_on_server) == "tentative" ? "Mit Vorbehalt"
                                                                                  : "Abgesagt";
        EXPECT_TRUE(after->text.ends_with("Ihre Antwort: " + word)) << after->text;
    }
}

// Showing an event goes through the same call as answering, with its own code. What it changes is
// the module's anchor date.
TEST(InvitationBar, ShowMovesTheAnchorToTheStartDayInTheDisplayZone) {
    World w;
    w.answer("Planung", module::kInvitationShow);
    // 05:00 on 1 April in Tokyo is the evening of 31 March in Berlin.
    EXPECT_EQ(w.module->read().anchor(), day(2026, 3, 31));
    w.answer("Abgleich", module::kInvitationShow);
    EXPECT_EQ(w.module->read().anchor(), day(2026, 3, 26));

    // Gone from the server: the bar goes, and showing it changes nothing.
    w.server.delete_elsewhere(w.ids.at("Abgleich"));
    // The store learns of the deletion in this pass. Until then it would still find the event.
    w.pass();
    EXPECT_FALSE(w.bar(ical("REQUEST", "uid-Abgleich")));
    // Moves the anchor away from 26 March first. Otherwise the anchor would already stand on the
    // day of the deleted event, and a wrong move there would go unnoticed.
    w.answer("Planung", module::kInvitationShow);
    // The title is still in ids, so the call reaches the module with an id that the store no
    // longer has.
    w.answer("Abgleich", module::kInvitationShow);
    EXPECT_EQ(w.module->read().anchor(), day(2026, 3, 31));
    // Unknown codes do nothing either.
    w.answer("Planung", 7);
    EXPECT_EQ(w.module->read().anchor(), day(2026, 3, 31));
    // Showing an event, a deleted event and an unknown code all pass without a notification,
    // unlike an answer that is refused.
    EXPECT_TRUE(w.notices().empty());
}

} // namespace
