// The calendar's invitation bar in the mail reading pane: a shown message with an invitation of
// the in-process calendar server, synced into the real calendar store, gets the bar above the
// message; its buttons answer through the calendar module and reach the server; an invitation
// the calendar does not hold yet is offered again until the calendar has it.
#include "../../../../libs/ostrel-jmap-calendar/tests/support/fake_calendar_server.hpp"
#include "event_loop.hpp"

#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostrel/shell/mail_slot.hpp>
#include <ostrel/wiring/invitation_bar.hpp>
#include <ostrel/wiring/invitation_retry.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_calendar/persist.hpp>
#include <ostrel_jmap_calendar/sync.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_ui/message_list/state.hpp>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::wiring {
namespace {

namespace kit = ui_kit::widgets;
namespace cs = ostrel_core::store;
namespace cal = ostrel_calendar_ui::module;
namespace persist = ostrel_jmap_calendar::persist;
using fixtures::settle;
using ostrel_test::FakeCalendarServer;
using Value = FakeCalendarServer::Value;

// Drives the mail reading pane and a calendar module side by side, with a fake calendar server
// behind the calendar store, and reads the bar back from the widget tree and from the mail
// module's notice. `SetUp` prepares server, store and calendar; `open` builds the mailbox and
// window and ties the two modules together; `pass` syncs store and server once. The UID
// `uid-Planung` in this text is the same as in the server's event, which lets the calendar match
// the invitation. Whether `pass` runs before or after `open` decides whether the calendar knows
// the event when the message is selected.
constexpr const char* kInvitation = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\n"
                                    "UID:uid-Planung\r\nORGANIZER:mailto:carl@example.org\r\n"
                                    "SUMMARY:Planung\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// The bar opens no appointment windows.
struct NoWindows final : cal::WindowOpener {
    std::optional<WindowId> open(cal::OpenRequest) override { return std::nullopt; }
    bool exists(WindowId) override { return false; }
    void activate(WindowId) override {}
};

// Files the bytes under the message id and attachment id that `mailbox` gives the invitation; with
// other ids the message would list an attachment without content. The vector copies the text, so
// the local string may go. It is separate from `mailbox` so that a test can deliver the bytes
// after the message is on screen.
void add_bytes(cs::Store& store) {
    const std::string text = kInvitation;
    const auto* data = reinterpret_cast<const std::byte*>(text.data());
    store.insert_attachment(cs::MessageId("inv"), "att-ics",
                            std::make_shared<std::vector<std::byte>>(data, data + text.size()));
}

// With `with_bytes` false the message still lists its attachment, but the store has no content for
// it, as with a download that is still to come.
std::shared_ptr<cs::Store> mailbox(bool with_bytes) {
    auto store = std::make_shared<cs::Store>();
    store->insert_account({"Anna", "anna@example.org", cs::AccountId("a")});
    store->insert_folder(
        {"Inbox", cs::FolderId("a/inbox"), cs::AccountId("a"), std::nullopt, 0, 0,
         cs::FolderRole::Inbox});
    for (const char* id : {"inv", "plain"}) {
        cs::Message m;
        m.id = cs::MessageId(id);
        m.folder = cs::FolderId("a/inbox");
        // Both messages carry the same instant, so their order in the list says nothing; tests
        // pick them by id.
        m.date = cs::Instant{1'800'000'000, 0};
        m.subject = std::string("Betreff ") + id;
        m.from = ostrel_core::Address{"carl@example.org", "Carl"};
        cs::MessageBody body;
        body.text = "Termin";
        // The comparison goes through std::string because `id` is a plain pointer, and == on two
        // pointers would compare addresses instead of text.
        if (std::string(id) == "inv")
            body.attachments = {{"att-ics", "invite.ics", "text/calendar; method=REQUEST",
                                 std::nullopt, 200, false}};
        store->insert_message(m, body);
    }
    if (with_bytes)
        add_bytes(*store);
    return store;
}

class InvitationBarTest : public testing::Test {
protected:
    void SetUp() override {
        // The assertions compare English sentences and button labels, so the language is fixed
        // before anything is built.
        ASSERT_TRUE(ostrel_i18n::set_language("en"));
        server.accounts["A"].calendars = {
            Value{{"id", "C1"}, {"name", "Eigen"}, {"myRights", {{"mayWriteAll", true}}}}};
        // The start and the PT1H duration are in the same zone as the week view below, so the bar
        // shows 10:00–11:00 without a shift. Anna's entry "a" has no participationStatus, which
        // the bar words as "none yet".
        Value e = Value::parse(R"({"@type": "Event", "title": "Planung", "uid": "uid-Planung",
            "start": "2026-04-01T10:00:00", "duration": "PT1H", "timeZone": "Europe/Berlin",
            "calendarIds": {"C1": true},
            "participants": {"o": {"email": "carl@example.org", "roles": {"owner": true}},
                             "a": {"email": "anna@example.org", "roles": {"attendee": true}}}})");
        event_id = server.add_event(e);
        calendar_store = std::make_shared<persist::CalendarStore>(
            ostrel_jmap_calendar::cache::CalendarCache(
                {"", "anna@example.org"}, *ostrel_calendar_model::time::TimeZone::named(
                                              "Europe/Berlin")));
        client = server.client();
        ostrel_calendar_ui::WeekConfig week;
        week.display_zone = *ostrel_calendar_model::time::TimeZone::named("Europe/Berlin");
        // The calendar starts on 25 March 2026, a week before the appointment on 1 April, so a
        // jump to the appointment's day shows as a changed anchor.
        calendar = cal::CalendarModule::create(ui_kit::App::current(), calendar_store, week,
                                               {2026, 3, 25}, std::make_shared<NoWindows>());
    }
    void TearDown() override {
        // The subscriptions go first, since their callback captures this fixture and they join two
        // modules that are about to end. The window closes next, `settle` runs what the closing
        // has queued, and the store is shut down last. A skipped test has opened no window, hence
        // the check.
        followed.clear();
        if (window.is_open())
            window.window()->close();
        settle();
        calendar_store->shutdown();
    }

    // Replaces mail store, mail module and window, so a second call in one test needs the old
    // subscriptions cleared and the old window closed first.
    void open(bool with_bytes) {
        mail_store = mailbox(with_bytes);
        mail = shell::mail_slot::create(ui_kit::App::current(), mail_store,
                                        shell::mail_slot::display_settings(std::nullopt));
        // `root` is caught while the window is being built and is borrowed from it; the lookups in
        // `bar` and `notices` are valid only while that window lives.
        window = kit::open_window({}, [&](kit::Root& r) {
            root = &r;
            return new ostrel_mail_ui::module::MailModuleView(*mail);
        });
        window.window()->resize(1300, 760);
        // The view needs the module and the module needs the window, so the window is handed over
        // once both exist.
        mail->update([&](auto& m, auto&) { m.set_window(window); });
        followed = follow_invitations(*mail, *calendar, [this](const kit::WindowHandle& w) {
            calendar_shown_in.push_back(w.id());
        });
        settle();
    }
    // Used in both directions: it brings the server's event into the store and carries a given
    // answer to the server. A failed ASSERT in a helper like this ends the helper, not the test
    // that called it.
    void pass() {
        ASSERT_EQ(ostrel_jmap_calendar::sync::run_pass(*calendar_store, *client),
                  ostrel_jmap_calendar::sync::PassEnd::Done);
    }
    void select(const char* id) {
        mail->read().message_list().update(
            [&](ostrel_ui::message_list::MessageListState& list, auto& ctx) {
                list.select_id(id, ctx);
            });
        settle();
        // Makes sure the selection has reached the mail module. Without this, a check that no bar
        // is shown could pass because no message was open.
        ASSERT_EQ(mail->read().selected_message(), cs::MessageId(id));
    }
    QWidget* bar() const { return kit::testing::find(root, ui_kit::ElementId("notice-app")); }
    // An absent widget and a hidden one both count as no bar.
    bool bar_shown() const { return bar() != nullptr && bar()->isVisible(); }
    // The loop runs inside each poll, because a result that is ready still has to be delivered to
    // the widgets before the bar can appear.
    bool eventually_bar() {
        return test_support::eventually([&] {
            settle();
            return bar_shown();
        });
    }
    // The "-" stands for a missing notice; it matches none of the expected sentences and makes a
    // failure message readable.
    std::string bar_text() const {
        return mail->read().app_notice() ? mail->read().app_notice()->text : std::string("-");
    }
    // The index is the zero-based position in the notice's actions: 0 is "Accept", 3 is "Show in
    // calendar". The bar has to be present, since the button is searched beneath it.
    void press(std::size_t index) {
        auto* button =
            kit::testing::find(bar(), ui_kit::ElementId("app-bar-action-" + std::to_string(index)));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        const auto& list = root->notifications();
        for (const auto id : list.ids())
            out.push_back(list.find(id)->text);
        return out;
    }

    FakeCalendarServer server;
    // The id the server gave the event, needed to look up the stored answer there.
    std::string event_id;
    std::shared_ptr<persist::CalendarStore> calendar_store;
    std::shared_ptr<ostrel_jmap::client::Client> client;
    std::optional<ui_kit::Handle<cal::CalendarModule>> calendar;
    std::shared_ptr<cs::Store> mail_store;
    std::optional<ui_kit::Handle<ostrel_mail_ui::module::MailModule>> mail;
    kit::WindowHandle window;
    kit::Root* root = nullptr;
    // Holds the link between mail and calendar; clearing it ends the link.
    std::vector<ui_kit::Subscription> followed;
    std::vector<std::uint64_t> calendar_shown_in;
};

TEST_F(InvitationBarTest, TheBarAnswersThroughTheCalendarAndShowsTheNewAnswer) {
    // Syncing before the window opens means the event is already in the store when the invitation
    // is selected.
    pass();
    open(true);
    select("plain");
    EXPECT_FALSE(bar_shown());
    select("inv");
    ASSERT_TRUE(eventually_bar());
    // Start and end of the sentence are checked separately; the wording of the day between them is
    // left open.
    EXPECT_TRUE(bar_text().starts_with("Meeting request “Planung”, ")) << bar_text();
    EXPECT_TRUE(bar_text().ends_with("10:00–11:00. Your response: none yet")) << bar_text();
    std::vector<std::string> labels;
    for (const auto& action : mail->read().app_notice()->actions)
        labels.push_back(action.label);
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Accept", "Tentative", "Decline", "Show in calendar"}));

    press(0);
    EXPECT_EQ(notices(), std::vector<std::string>{"Your response has been sent."});
    // The notice is already up before this pass; the server is asked afterwards, because the pass
    // is what takes the answer there.
    pass();
    EXPECT_EQ(server.event(event_id)["participants"]["a"]["participationStatus"], "accepted");
    // The source reports the change: the bar shows the answer.
    calendar->update([](cal::CalendarModule& m, auto& ctx) { m.on_source_changed(ctx); });
    settle();
    EXPECT_TRUE(bar_text().ends_with("Your response: Accepted")) << bar_text();
    EXPECT_TRUE(bar_shown());

    // "Show in calendar": the day of the appointment, and the calendar page forward.
    press(3);
    EXPECT_EQ(calendar->read().anchor(), (ostrel_calendar_model::time::Date{2026, 4, 1}));
    EXPECT_EQ(calendar_shown_in, std::vector<std::uint64_t>{window.id()});

    // Another message: its pane shows no bar.
    select("plain");
    EXPECT_FALSE(bar_shown());
}

TEST_F(InvitationBarTest, AnInvitationTheCalendarDoesNotHoldYetIsOfferedAgainUntilItDoes) {
    open(true);
    select("inv");
    settle();
    EXPECT_FALSE(bar_shown());
    // The first retry finds nothing either and must leave another one scheduled, or the advance
    // further down would bring no bar.
    ui_kit::App::current().manual().advance(kInvitationRetryDelay);
    settle();
    EXPECT_FALSE(bar_shown());
    // The calendar's first pass lands between two attempts.
    pass();
    // The attempt at selection and the one after the first delay have both missed; this one finds
    // the event.
    ui_kit::App::current().manual().advance(kInvitationRetryDelay);
    ASSERT_TRUE(eventually_bar());
    EXPECT_TRUE(bar_text().ends_with("Your response: none yet")) << bar_text();
}

TEST_F(InvitationBarTest, BytesThatArriveLaterAreFetchedOnTheNextAttempt) {
    // The reverse of the test above: the calendar has the event, but the attachment has no content
    // yet.
    pass();
    open(false);
    select("inv");
    settle();
    EXPECT_FALSE(bar_shown());
    // Goes into the same store the open window reads, so the message need not be selected again.
    add_bytes(*mail_store);
    ui_kit::App::current().manual().advance(kInvitationRetryDelay);
    ASSERT_TRUE(eventually_bar());
    EXPECT_TRUE(bar_text().starts_with("Meeting request “Planung”, ")) << bar_text();
}

// The reading pane with the bar of an unanswered invitation, in both languages and themes.
TEST_F(InvitationBarTest, Screenshots) {
    const char* dir = std::getenv("OSTREL_APP_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "set OSTREL_APP_SCREENSHOTS to a directory";
    pass();
    for (const char* language : {"en", "de"}) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            ASSERT_TRUE(ostrel_i18n::set_language(language));
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            // The same order as in `TearDown`, because each of the four rounds opens a window of
            // its own. In the first round there is nothing to close.
            followed.clear();
            if (window.is_open())
                window.window()->close();
            settle();
            open(true);
            select("inv");
            ASSERT_TRUE(eventually_bar());
            const std::string name =
                std::string(dir) + "/invitation-bar-" + language + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
            EXPECT_TRUE(kit::testing::grab(window.window(), 1).save(QString::fromStdString(name)));
            // Wide enough for the whole sentence beside the buttons.
            window.window()->resize(1800, 500);
            settle();
            // Drops the four characters of ".png" before adding the suffix:
            // "invitation-bar-en-dark.png" becomes "invitation-bar-en-dark-wide.png".
            const std::string wide = name.substr(0, name.size() - 4) + "-wide.png";
            EXPECT_TRUE(kit::testing::grab(window.window(), 1).save(QString::fromStdString(wide)));
        }
    }
    // Theme and language belong to the whole process, not to the fixture, so they are put back for
    // the tests that follow.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    ASSERT_TRUE(ostrel_i18n::set_language("en"));
}

} // namespace
} // namespace ostrel::wiring
