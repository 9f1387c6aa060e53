// The desktop hub's pure parts: what each desktop event shows, what a click asks for, what the
// notifier is handed, the texts, and which mail-side events reach the desktop at all.
#include <gtest/gtest.h>
#include <ostrel/main/texts.hpp>
#include <ostrel/platform/hub.hpp>
#include <ostrel_i18n/translator.hpp>

namespace ostrel::platform {
namespace {

namespace engine_event = ostrel_jmap::sync::engine_event;
using ostrel_platform::PlatformLimit;

// The texts are registered before a language is chosen, and English is set again before each test,
// so the test that switches to German leaves nothing behind for the next one. A failed language
// change stops the test in SetUp.
class HubRecords : public ::testing::Test {
protected:
    void SetUp() override {
        main::register_texts();
        ASSERT_TRUE(ostrel_i18n::set_language("en"));
    }
};

using Actions = std::vector<std::pair<std::string, std::string>>;

// Pairs of the action key and its English label. The key is what comes back to parse_action on a
// click, so "snooze:15" must stay readable there as 15 minutes. The records are compared as a
// whole, which makes the order of the buttons part of the expectation.
const Actions reminder_buttons = {{"snooze:5", "In 5 minutes"},
                                  {"snooze:15", "In 15 minutes"},
                                  {"snooze:60", "In 1 hour"},
                                  {"dismiss", "Dismiss"}};

TEST_F(HubRecords, EachDesktopEventBuildsItsNotification) {
    using desktop_event::NewMail;
    using desktop_event::Reminder;
    using desktop_event::SendFailed;
    struct Case {
        const char* name;
        DesktopEvent event;
        // Empty for the events that update something else on the desktop, such as the unread
        // count, and show no notification.
        std::optional<NotificationRecord> record;
    };
    // The count decides the layout of new mail: with 3 the title is "3 new emails" and sender and
    // subject share the body as "Anna: Lunch", while with 1 the sender is the title and the
    // subject the body. The id carries the event's own id behind a prefix, and a missing one
    // leaves the bare prefix "mail:". A failed send joins sender and subject by a line break,
    // drops whichever is empty, and falls back to a fixed sentence when both are.
    const Case cases[] = {
        {"three new mails: the count, the last one's sender and subject",
         NewMail{"Anna", "Lunch", "m3", 3},
         NotificationRecord{
             "3 new emails", "Anna: Lunch", "mail:m3", {}, false, NotificationKind::NewMail}},
        {"one new mail: sender and subject as they are", NewMail{"Anna", "Lunch", "m1", 1},
         NotificationRecord{"Anna", "Lunch", "mail:m1", {}, false, NotificationKind::NewMail}},
        {"a new mail without an id", NewMail{"Anna", "Lunch", std::nullopt, 1},
         NotificationRecord{"Anna", "Lunch", "mail:", {}, false, NotificationKind::NewMail}},
        {"a reminder without a place: the time alone",
         Reminder{"e1", "Stand-up", "10:00", std::nullopt, ModuleKind::Calendar},
         NotificationRecord{"Stand-up", "10:00", "reminder:calendar:e1", reminder_buttons, true,
                            NotificationKind::Reminder}},
        {"a reminder with a place",
         Reminder{"e1", "Stand-up", "10:00", "Room 4", ModuleKind::Calendar},
         NotificationRecord{"Stand-up", "10:00, Room 4", "reminder:calendar:e1", reminder_buttons,
                            true, NotificationKind::Reminder}},
        {"an empty place counts as none",
         Reminder{"e1", "Stand-up", "10:00", "", ModuleKind::Calendar},
         NotificationRecord{"Stand-up", "10:00", "reminder:calendar:e1", reminder_buttons, true,
                            NotificationKind::Reminder}},
        {"a task reminder",
         Reminder{"t1", "Taxes", "Task reminder", std::nullopt, ModuleKind::Tasks},
         NotificationRecord{"Taxes", "Task reminder", "reminder:tasks:t1", reminder_buttons, true,
                            NotificationKind::Reminder}},
        {"a failed send with sender and subject", SendFailed{"Anna", "Lunch", "m9"},
         NotificationRecord{"Sending failed",
                            "Anna\nLunch",
                            "send-failed:m9",
                            {},
                            false,
                            NotificationKind::SendFailed}},
        {"a failed send with only a sender", SendFailed{"Anna", "", "m9"},
         NotificationRecord{
             "Sending failed", "Anna", "send-failed:m9", {}, false, NotificationKind::SendFailed}},
        {"a failed send with only a subject", SendFailed{"", "Lunch", "m9"},
         NotificationRecord{
             "Sending failed", "Lunch", "send-failed:m9", {}, false, NotificationKind::SendFailed}},
        {"a failed send with neither", SendFailed{"", "", "m9"},
         NotificationRecord{"Sending failed",
                            "The message is in the outbox with the error.",
                            "send-failed:m9",
                            {},
                            false,
                            NotificationKind::SendFailed}},
        {"a reminder that went", desktop_event::ReminderGone{"e1"}, std::nullopt},
        {"the unread count", desktop_event::UnreadCount{5}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(build_notification(c.event), c.record) << c.name;
}

TEST_F(HubRecords, TheNotificationTextsFollowTheLanguage) {
    // The language is read when a notification is built, so the same calls as in the English tests
    // now give German texts without registering anything again.
    ASSERT_TRUE(ostrel_i18n::set_language("de"));
    const auto mail = build_notification(desktop_event::NewMail{"Anna", "Essen", "m3", 3});
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->title, "3 neue E-Mails");
    const auto failed = build_notification(desktop_event::SendFailed{"", "", "m9"});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->title, "Senden fehlgeschlagen");
    EXPECT_EQ(failed->body, "Die Nachricht liegt mit dem Fehler im Postausgang.");
    const auto reminder = build_notification(
        desktop_event::Reminder{"e1", "Termin", "10:00", std::nullopt, ModuleKind::Calendar});
    ASSERT_TRUE(reminder);
    // The labels change with the language but the keys do not: a click on "In 5 Minuten" still
    // sends "snooze:5", which parse_action reads without knowing the language.
    EXPECT_EQ(reminder->actions, (Actions{{"snooze:5", "In 5 Minuten"},
                                          {"snooze:15", "In 15 Minuten"},
                                          {"snooze:60", "In 1 Stunde"},
                                          {"dismiss", "Schließen"}}));
    EXPECT_EQ(test_notification(),
              (NotificationRecord{"Test-Benachrichtigung von velkMail",
                                  "Wenn Sie das lesen, funktionieren die Benachrichtigungen.",
                                  "test",
                                  {},
                                  false,
                                  NotificationKind::Info}));
    EXPECT_EQ(tray_title(5), "velkMail: 5 ungelesen");
}

// The id says which notification was clicked and the action which button; no action means the
// notification itself was clicked. Both must fit together, and whatever does not gives nullopt
// instead of a guess.
TEST_F(HubRecords, AClickIsReadFromTheNotificationsIdAndTheChosenAction) {
    using A = std::optional<std::string>;
    struct Case {
        const char* id;
        A action;
        std::optional<HubAction> result;
    };
    // The minutes must be plain digits that fit 32 bits: 4294967295 is taken, while 4294967296 is
    // refused and not wrapped to 0, as are "-5", "5m" and an empty number. After the module name
    // the rest belongs to the item, so "reminder:tasks:a:b" names "a:b". Module names are
    // case-sensitive. An empty action is not the same as none: "test" alone shows the window,
    // "test" with "" gives nothing. Mail and the test notification accept no action at all, since
    // they are built without buttons.
    const Case cases[] = {
        {"reminder:tasks:t1", "snooze:15", hub_action::Snooze{ModuleKind::Tasks, 15, "t1"}},
        {"reminder:calendar:e1", "snooze:5", hub_action::Snooze{ModuleKind::Calendar, 5, "e1"}},
        {"reminder:calendar:e1", "snooze:4294967295",
         hub_action::Snooze{ModuleKind::Calendar, 4294967295U, "e1"}},
        {"reminder:tasks:t1", "snooze:x", std::nullopt},
        {"reminder:tasks:t1", "snooze:", std::nullopt},
        {"reminder:tasks:t1", "snooze:4294967296", std::nullopt},
        {"reminder:tasks:t1", "snooze:-5", std::nullopt},
        {"reminder:tasks:t1", "snooze:5m", std::nullopt},
        {"reminder:tasks:t1", "dismiss", hub_action::Dismiss{ModuleKind::Tasks, "t1"}},
        {"reminder:tasks:a:b", "dismiss", hub_action::Dismiss{ModuleKind::Tasks, "a:b"}},
        {"reminder:tasks:t1", "later", std::nullopt},
        {"reminder:calendar:e1", std::nullopt, hub_action::Open{ModuleKind::Calendar, "e1"}},
        {"reminder:mail:m1", std::nullopt, hub_action::Open{ModuleKind::Mail, "m1"}},
        {"reminder:notes:n1", std::nullopt, std::nullopt},
        {"reminder:notes:n1", "dismiss", std::nullopt},
        {"reminder:Tasks:t1", "dismiss", std::nullopt},
        {"reminder:calendar", std::nullopt, std::nullopt},
        {"mail:", std::nullopt, hub_action::Open{ModuleKind::Mail, std::nullopt}},
        {"mail:m1", std::nullopt, hub_action::Open{ModuleKind::Mail, "m1"}},
        {"send-failed:m2", std::nullopt, hub_action::Open{ModuleKind::Mail, "m2"}},
        {"mail:m1", "dismiss", std::nullopt},
        {"mail:m1", "snooze:5", std::nullopt},
        {"test", std::nullopt, hub_action::Show{}},
        {"test", "snooze:5", std::nullopt},
        {"test", "", std::nullopt},
        {"tasks:t1", std::nullopt, std::nullopt},
        {"no colon", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    // The absent action is printed as "(none)", so that a failure tells it apart from an empty
    // one.
    for (const Case& c : cases)
        EXPECT_EQ(parse_action(c.id, c.action), c.result)
            << c.id << " / " << c.action.value_or("(none)");
}

// Ties build_notification and parse_action together: an id written by the first must be read back
// by the second as the same module and item. A change to the id format in one of them alone fails
// here.
TEST_F(HubRecords, EveryBuiltNotificationOpensWhatItShowsWhenClicked) {
    const DesktopEvent events[] = {
        desktop_event::NewMail{"Anna", "Lunch", "m3", 3},
        desktop_event::Reminder{"e:1", "Stand-up", "10:00", std::nullopt, ModuleKind::Calendar},
        desktop_event::Reminder{"t1", "Taxes", "Task reminder", std::nullopt, ModuleKind::Tasks},
        desktop_event::SendFailed{"", "", "m9"},
    };
    // Matched to the events by index, so an entry added to one array needs its partner at the same
    // place in the other. The item "e:1" checks that a colon within an id survives the way out and
    // back.
    const std::optional<HubAction> expected[] = {
        hub_action::Open{ModuleKind::Mail, "m3"},
        hub_action::Open{ModuleKind::Calendar, "e:1"},
        hub_action::Open{ModuleKind::Tasks, "t1"},
        hub_action::Open{ModuleKind::Mail, "m9"},
    };
    for (std::size_t i = 0; i < std::size(events); ++i) {
        const auto record = build_notification(events[i]);
        // Fatal, because the next line reads the record's id.
        ASSERT_TRUE(record) << i;
        EXPECT_EQ(parse_action(record->id, std::nullopt), expected[i]) << record->id;
    }
}

// The record's kind is not enough to pick the notifier's number: both reminders have the kind
// Reminder, yet Calendar gives 1 and Tasks gives 3. That is why the module is passed beside the
// record. New mail and failed sends pass none and give 0 and 2, and the reminders alone carry
// urgency 1.
TEST_F(HubRecords, TheNotifierIsHandedTheKindAndUrgencyOfEachRecord) {
    struct Case {
        NotificationRecord record;
        std::optional<ModuleKind> module;
        std::uint8_t kind;
        std::uint8_t urgency;
    };
    // The records are dereferenced without a check, which holds as long as these events build a
    // notification; an event such as UnreadCount, which builds none, must not be added this way.
    const Case cases[] = {
        {*build_notification(desktop_event::NewMail{"Anna", "Lunch", "m1", 1}), std::nullopt, 0, 0},
        {*build_notification(desktop_event::Reminder{"e1", "Stand-up", "10:00", std::nullopt,
                                                     ModuleKind::Calendar}),
         ModuleKind::Calendar, 1, 1},
        {*build_notification(
             desktop_event::Reminder{"t1", "Taxes", "due", std::nullopt, ModuleKind::Tasks}),
         ModuleKind::Tasks, 3, 1},
        {*build_notification(desktop_event::SendFailed{"", "", "m9"}), std::nullopt, 2, 0},
    };
    for (const Case& c : cases) {
        const auto n = to_notification(c.record, c.module);
        EXPECT_EQ(n.title, c.record.title);
        EXPECT_EQ(n.body, c.record.body);
        // The id travels as the notifier's key, the value a later click is read from, so it must
        // arrive unchanged.
        EXPECT_EQ(n.key, c.record.id);
        EXPECT_EQ(n.actions, c.record.actions);
        EXPECT_EQ(n.kind, c.kind) << c.record.id;
        EXPECT_EQ(n.urgency, c.urgency) << c.record.id;
    }
}

// The server reads the body as markup: what a sender wrote is shown as written, never as a tag,
// an entity or a link; the title is plain text to the server and stays as it is.
TEST_F(HubRecords, TheBodyIsEscapedForTheServersMarkupAndTheTitleIsNot) {
    // The escape treats its input as plain text and does not look for entities already there: a
    // subject with "&amp;" comes out as "&amp;amp;", which the server shows again as the sender
    // wrote it. Quotes and apostrophes are replaced too, while letters outside ASCII pass as they
    // are.
    struct Case {
        std::string subject;
        std::string body;
    } cases[] = {
        {"Lunch", "Lunch"},
        {"<b>Urgent</b> & <a href=\"https://x.example\">click</a>",
         "&lt;b&gt;Urgent&lt;/b&gt; &amp; &lt;a "
         "href=&quot;https://x.example&quot;&gt;click&lt;/a&gt;"},
        {"Tom &amp; Jerry's", "Tom &amp;amp; Jerry&apos;s"},
        {"Grüße <img src=x>", "Grüße &lt;img src=x&gt;"},
    };
    for (const Case& c : cases) {
        // A count of 1 puts the sender in the title and the subject in the body, so one record
        // shows both treatments: "A <b>" stays raw and the subject is escaped.
        const auto record = build_notification(desktop_event::NewMail{"A <b>", c.subject, "m1", 1});
        ASSERT_TRUE(record);
        const auto n = to_notification(*record, std::nullopt);
        EXPECT_EQ(n.body, c.body) << c.subject;
        EXPECT_EQ(n.title, "A <b>");
    }
}

TEST_F(HubRecords, KindNamesAndTextsAreTheLoggedAndShownOnes) {
    EXPECT_EQ(kind_name(NotificationKind::NewMail), "NewMail");
    EXPECT_EQ(kind_name(NotificationKind::Reminder), "Reminder");
    EXPECT_EQ(kind_name(NotificationKind::SendFailed), "SendFailed");
    EXPECT_EQ(kind_name(NotificationKind::Info), "Info");

    struct Case {
        PlatformLimit limit;
        const char* text;
    };
    // The list names its cases as Case so that the compiler can deduce the type of the braced
    // list; it lives until the loop ends.
    for (const Case& c : {
             Case{PlatformLimit::NoSessionBus,
                  "Not available on this system: no notification service reachable (D-Bus)"},
             Case{PlatformLimit::NoTrayHost, "Not available on this system: no system tray in "
                                             "this session (no StatusNotifier host)"},
             Case{PlatformLimit::DisabledBySystem,
                  "Notifications for velkMail are turned off in the system settings."},
         })
        EXPECT_EQ(unavailable_text(c.limit), c.text);
    EXPECT_EQ(failed_text("Zeitüberschreitung"),
              "The notification could not be shown: Zeitüberschreitung");
    // At zero the count is left out altogether. The largest 32-bit count shows that the number is
    // neither cut nor read as negative, and that it is grouped in the way of the language.
    EXPECT_EQ(tray_title(0), "velkMail");
    EXPECT_EQ(tray_title(5), "velkMail: 5 unread");
    EXPECT_EQ(tray_title(4294967295U), "velkMail: 4,294,967,295 unread");
}

// Fills the fields the conversion is checked on and leaves the others at their defaults. A name of
// nullopt means the sender gave none, which is distinct from a blank one.
ostrel_core::store::Message message(std::string id, std::optional<std::string> name,
                                    std::string email, std::string subject) {
    ostrel_core::store::Message m;
    m.id = id;
    m.from = ostrel_core::Address{std::move(email), std::move(name)};
    m.subject = std::move(subject);
    return m;
}

// The order of the messages matters, because the last one supplies the sender, subject and id of
// the desktop event.
engine_event::NewMail batch(std::vector<ostrel_core::store::Message> messages) {
    engine_event::NewMail event;
    event.group.messages = std::move(messages);
    return event;
}

TEST_F(HubRecords, OnlyNewMailAndFailedSendsReachTheDesktop) {
    using desktop_event::NewMail;
    using desktop_event::SendFailed;
    struct Case {
        const char* name;
        ostrel_jmap::sync::EngineEvent event;
        // Whether the window is active. It holds back a failed send but not new mail, which is
        // converted either way.
        bool active;
        std::optional<DesktopEvent> result;
    };
    // The batch of three becomes one event with the count 3 and the data of "m3", and an empty
    // batch becomes none. A display name of blanks counts as missing, so " \t" gives way to the
    // address. The failed send carries just its id here, which leaves sender and subject empty and
    // leads build_notification to its fixed sentence.
    const Case cases[] = {
        {"the last of a batch, by its display name",
         batch({message("m1", "Bea", "bea@x", "One"), message("m2", "Carl", "carl@x", "Two"),
                message("m3", "Anna", "anna@x", "Three")}),
         false, NewMail{"Anna", "Three", "m3", 3}},
        {"a blank display name gives the address", batch({message("m1", " \t", "anna@x", "Hi")}),
         false, NewMail{"anna@x", "Hi", "m1", 1}},
        {"no display name gives the address", batch({message("m1", std::nullopt, "anna@x", "")}),
         false, NewMail{"anna@x", "", "m1", 1}},
        {"new mail while the window is active still converts",
         batch({message("m1", "Anna", "anna@x", "Hi")}), true, NewMail{"Anna", "Hi", "m1", 1}},
        {"an empty batch", batch({}), false, std::nullopt},
        {"a failed send in the background", engine_event::SendFailed{"m9", {}}, false,
         SendFailed{"", "", "m9"}},
        {"a failed send while the window is active", engine_event::SendFailed{"m9", {}}, true,
         std::nullopt},
        {"a sent message", engine_event::MessageSent{"m9"}, false, std::nullopt},
        {"changed folders", engine_event::FoldersChanged{}, false, std::nullopt},
    };
    // Called on the class without a Hub object, so the choice depends on the event and the flag
    // alone.
    for (const Case& c : cases)
        EXPECT_EQ(Hub::desktop_event_of(c.event, c.active), c.result) << c.name;
}

} // namespace
} // namespace ostrel::platform
