// The wiring between a desktop hub (started with an in-process notifier) and recording calendar
// and tasks modules over the mail stand-in: which module a reminder button reaches, when the
// calendar shows its own reminders, the unread count of the inboxes with its saturation, and the
// reminders of the modules' feeds as notifications in their order.
#include "../listing_mail_source.hpp"
#include "event_loop.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <ostrel/main/hub_wiring.hpp>
#include <ostrel/platform/hub.hpp>
#include <ostrel/shell/mail_slot.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_jmap/model/values.hpp>
#include <string>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::main {
namespace {

namespace kit = ui_kit::widgets;
namespace notify = ostrel_platform::notify;
namespace store = ostrel_core::store;
using fixtures::settle;
using platform::Hub;
using sources::calendar::DueReminder;
using sources::tasks::TaskReminder;

// Saturation limit for the unread total. In 32 bits `most + 1` wraps to 0, so a plain sum would
// show up in the results as a tiny number.
constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();

// Answers the probe inside the call itself and keeps what it is asked to show. The hub owns the
// notifier through a unique_ptr, so the list is shared: a test can still read it after the hub is
// gone.
class RecordingNotifier final : public notify::DesktopNotifier {
public:
    RecordingNotifier(notify::Availability answer,
                      std::shared_ptr<std::vector<notify::Notification>> shown)
        : answer_(answer), shown_(std::move(shown)) {}
    void probe(notify::ProbeDone done) override { done(answer_); }
    // The number reported back is the list's size after the push, so the first notification gets 1
    // and the second 2. The callback may be empty and is tested before the call.
    void show(notify::Notification notification, notify::ShowDone done) override {
        shown_->push_back(std::move(notification));
        if (done)
            done(static_cast<std::uint32_t>(shown_->size()));
    }
    // Closing leaves the record alone, so `shown` holds everything ever shown, not what is still
    // on screen. The callback is dropped without being called.
    void close(std::string, notify::CloseDone) override {}

private:
    notify::Availability answer_;
    std::shared_ptr<std::vector<notify::Notification>> shown_;
};

// Where the modules' reminders come from in these tests.
struct ReminderFeeds {};

// Folders given as they are, unread counts included; nothing else.
class FixedFolders final : public ostrel_test::ListingMailSource {
public:
    // The outer index is the account: its position, written as a decimal string, becomes the
    // account id.
    explicit FixedFolders(std::vector<std::vector<store::Folder>> accounts)
        : accounts_(std::move(accounts)) {}

    std::vector<store::Account> accounts() const override {
        std::vector<store::Account> out;
        for (std::size_t i = 0; i < accounts_.size(); ++i)
            out.push_back({"", "", store::AccountId(std::to_string(i))});
        return out;
    }
    std::vector<store::Folder> folders(const store::AccountId& account) const override {
        // Reverses the numbering made in `accounts()`, e.g. "1" gives `accounts_[1]`. An id that
        // doesn't start with a number makes `std::stoul` throw; a number past the end gives no
        // folders.
        const std::size_t i = std::stoul(account.str());
        return i < accounts_.size() ? accounts_[i] : std::vector<store::Folder>{};
    }
    std::vector<store::Message> folder_messages(const store::FolderId&) const override {
        return {};
    }
    // An empty list behind a non-null pointer. As no messages are available here, a non-zero total
    // can come only from the folders' own `unread` values.
    store::SharedList message_list(const store::FolderId&) const override {
        return std::make_shared<const std::vector<store::SharedMessage>>();
    }

private:
    std::vector<std::vector<store::Folder>> accounts_;
};

// Name and id both come from the role, so two inboxes made here share one id, even within an
// account. The cases with several inboxes therefore also need folders to be counted without
// merging equal ids.
store::Folder folder(store::FolderRole role, std::uint32_t unread) {
    store::Folder f;
    f.name = std::string(ostrel_jmap::model::folder_role_name(role));
    f.id = store::FolderId(f.name);
    f.unread = unread;
    f.role = role;
    return f;
}

// A hub on a window of its own, wired to recording modules, reminder feeds and the mail module.
struct Wired {
    // By default the probe succeeds and the source is a store made here with one empty inbox. The
    // callbacks below capture `this`, so a Wired must stay where it was constructed.
    explicit Wired(notify::Availability probe = {},
                   std::shared_ptr<const store::MailSource> source = nullptr) {
        window = kit::open_window({"velkMail", 800, 500});
        platform::HubServices services;
        // The factory holds its own copies of the probe answer and of the pointer to the list, and
        // so needs nothing from Wired when the hub calls it.
        services.make_notifier = [probe, shown = shown](notify::NotifierConfig, notify::EventSink) {
            return std::make_unique<RecordingNotifier>(probe, shown);
        };
        platform::HubStart start{.shell = {},
                                 .ui_memory = memory,
                                 .actions = {},
                                 .launch = {},
                                 .system_notifications = true,
                                 .window = window,
                                 .services = std::move(services),
                                 .quit = {}};
        hub = Hub::start(std::move(start), ui_kit::App::current());
        if (!source) {
            auto s = std::make_shared<store::Store>();
            s->insert_account({"Anna", "anna@example.org", "a"});
            s->insert_folder(
                {"Posteingang", "a-inbox", "a", std::nullopt, 0, 0, store::FolderRole::Inbox});
            // `source` points to const, so the same store is also kept here in writable form for
            // tests that add messages. With a source passed in, `mail_store` stays null.
            mail_store = s;
            source = s;
        }
        // The mail module is the change feed; the hub reads the source itself.
        mail = shell::mail_slot::create(ui_kit::App::current(), mail_store,
                                        shell::mail_slot::display_settings(std::nullopt));

        ReminderModules modules;
        // Every value is appended, so tests can look at the latest with `back()` while earlier
        // ones from the start-up do no harm.
        modules.calendar.set_reminders_in_window = [this](bool on) {
            calendar_shows.push_back(on);
        };
        modules.calendar.snooze_reminder = [this](const std::string& id, std::uint32_t minutes) {
            calls.push_back("calendar snooze " + id + " " + std::to_string(minutes));
        };
        modules.calendar.dismiss_reminder = [this](const std::string& id) {
            calls.push_back("calendar dismiss " + id);
        };
        modules.tasks.snooze_reminder = [this](const std::string& id, std::uint32_t minutes) {
            calls.push_back("tasks snooze " + id + " " + std::to_string(minutes));
        };
        modules.tasks.dismiss_reminder = [this](const std::string& id) {
            calls.push_back("tasks dismiss " + id);
        };
        // Both feeds subscribe to the one `feeds` object and are told apart by event type alone: a
        // vector of DueReminder for the calendar, a single TaskReminder for the tasks.
        modules.calendar.reminders = [this](Listener<std::vector<DueReminder>> fn) {
            return ui_kit::subscribe<std::vector<DueReminder>>(feeds, std::move(fn));
        };
        modules.tasks.reminders = [this](Listener<TaskReminder> fn) {
            return ui_kit::subscribe<TaskReminder>(feeds, std::move(fn));
        };
        // The returned subscriptions hold the wiring together; clearing `kept` ends it. Settling
        // here lets the first unread count and the first calendar setting arrive before a test
        // looks at them.
        kept = wire_hub_and_modules(*hub, std::move(modules), source, changes_of(*mail));
        settle();
    }
    // Subscriptions go first, so that no listener runs while the hub is being let go. The last
    // settle happens in the destructor's body, where the members captured by the callbacks still
    // exist.
    ~Wired() {
        kept.clear();
        hub.reset();
        if (window.is_open())
            window.window()->close();
        settle();
    }

    // E has to be exactly one of the two subscribed event types; an event of another type would
    // reach no listener.
    template <class E> void emit(E event) {
        feeds.update([&](ReminderFeeds&, ui_kit::UpdateContext<ReminderFeeds>& ctx) {
            ctx.emit(std::move(event));
        });
        settle();
    }
    // Goes through the hub's own dispatch instead of calling a module, so an entry in `calls`
    // shows that the wiring passed it on. No action stands for a notification activated without a
    // button.
    void click(const std::string& id, std::optional<std::string> action) {
        hub->update([&](Hub& h, Hub::Ctx& ctx) {
            h.dispatch(platform::platform_message::NotificationAction{id, std::move(action)}, ctx);
        });
        settle();
    }
    void notify_reminders(bool on) {
        hub->update([&](Hub& h, Hub::Ctx& ctx) { h.set_notify_reminders(on, ctx); });
        settle();
    }
    std::vector<std::string> shown_keys() const {
        std::vector<std::string> out;
        for (const notify::Notification& n : *shown)
            out.push_back(n.key);
        return out;
    }

    // Initialised here because the constructor's body already copies this pointer into the
    // notifier factory.
    std::shared_ptr<std::vector<notify::Notification>> shown =
        std::make_shared<std::vector<notify::Notification>>();
    ui_kit::Handle<ui_memory::UiMemory> memory = ui_kit::App::current().make<ui_memory::UiMemory>(
        ui_memory::UiMemory::load_from(std::nullopt));
    ui_kit::Handle<ReminderFeeds> feeds = ui_kit::App::current().make<ReminderFeeds>();
    kit::WindowHandle window;
    // Optional because the hub is made in the constructor's body and has to be released before the
    // other members, by the destructor or by a test.
    std::optional<ui_kit::Handle<Hub>> hub;
    std::shared_ptr<store::Store> mail_store;
    std::optional<ui_kit::Handle<shell::mail_slot::MailModule>> mail;
    std::vector<std::string> calls;
    std::vector<bool> calendar_shows;
    std::vector<ui_kit::Subscription> kept;
};

TEST(HubWiring, AReminderButtonReachesOnlyTheModuleThatOwnsTheReminder) {
    struct Case {
        const char* id;
        std::optional<std::string> action;
        std::vector<std::string> calls;
    };
    // An id reads "reminder:", module, ":", reminder id; "reminder:tasks:t-1" with "snooze:15"
    // becomes "tasks snooze t-1 15". Empty lists mark what must reach neither module: minutes that
    // are no number, other modules, a missing action and ids that are no reminders.
    const std::vector<Case> cases = {
        {"reminder:tasks:t-1", "snooze:15", {"tasks snooze t-1 15"}},
        {"reminder:calendar:e-1", "snooze:60", {"calendar snooze e-1 60"}},
        {"reminder:calendar:e-1", "dismiss", {"calendar dismiss e-1"}},
        {"reminder:tasks:t-1", "dismiss", {"tasks dismiss t-1"}},
        {"reminder:tasks:t-1", "snooze:x", {}},
        {"reminder:mail:m-1", "dismiss", {}},
        {"reminder:people:p-1", "dismiss", {}},
        {"reminder:people:p-1", "snooze:5", {}},
        {"reminder:calendar:e-1", std::nullopt, {}},
        {"mail:m-1", std::nullopt, {}},
        {"test", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // A new Wired for each case starts with empty `calls`, so nothing carries over from the
        // case before.
        Wired w;
        w.click(c.id, c.action);
        EXPECT_EQ(w.calls, c.calls) << c.id << " " << c.action.value_or("(none)");
    }
}

TEST(HubWiring, TheCalendarShowsItsOwnRemindersUnlessTheDesktopShowsThem) {
    struct Case {
        notify::Availability probe;
        bool notify_reminders;
        bool calendar_shows;
    };
    // The calendar stays quiet in just one combination: the probe succeeded and reminder
    // notifications are on. A failed probe outweighs the setting, whatever its reason.
    const std::vector<Case> cases = {
        {{}, true, false},
        {{}, false, true},
        {std::unexpected(ostrel_platform::PlatformLimit::NoSessionBus), true, true},
        {std::unexpected(ostrel_platform::PlatformLimit::NoSessionBus), false, true},
        {std::unexpected(ostrel_platform::PlatformLimit::DisabledBySystem), true, true},
    };
    for (const Case& c : cases) {
        Wired w(c.probe);
        w.notify_reminders(c.notify_reminders);
        // Stops the test here if nothing was recorded, since `back()` on an empty vector is
        // undefined.
        ASSERT_FALSE(w.calendar_shows.empty());
        EXPECT_EQ(w.calendar_shows.back(), c.calendar_shows)
            << c.probe.has_value() << " " << c.notify_reminders;
    }
}

TEST(HubWiring, SwitchingReminderNotificationsOffShowsTheCalendarsRemindersAtOnce) {
    Wired w;
    ASSERT_FALSE(w.calendar_shows.empty());
    // No setting has been touched yet, so this also fixes the starting state: reminder
    // notifications are on.
    EXPECT_FALSE(w.calendar_shows.back());
    w.notify_reminders(false);
    EXPECT_TRUE(w.calendar_shows.back());
    w.notify_reminders(true);
    EXPECT_FALSE(w.calendar_shows.back());
}

TEST(HubWiring, TheUnreadTotalCountsTheInboxesOfAllAccountsAndSaturates) {
    using Role = store::FolderRole;
    struct Case {
        const char* name;
        std::vector<std::vector<store::Folder>> accounts;
        std::uint32_t total;
    };
    // In the first case 3 + 4 gives 7 and the archive's 10 is left out. Within one account, `most
    // - 1` plus 2 already passes the limit and the 5 after it must not move the total; wrapping
    // sums would end at 5. The other roles add up to 28 and must still give 0.
    const std::vector<Case> cases = {
        {"two accounts",
         {{folder(Role::Inbox, 3), folder(Role::Archive, 10)}, {folder(Role::Inbox, 4)}},
         7},
        {"saturated", {{folder(Role::Inbox, most)}, {folder(Role::Inbox, 1)}}, most},
        {"saturated within one account",
         {{folder(Role::Inbox, most - 1), folder(Role::Inbox, 2), folder(Role::Inbox, 5)}},
         most},
        {"other roles",
         {{folder(Role::Drafts, 1), folder(Role::Sent, 2), folder(Role::Trash, 3),
           folder(Role::Archive, 4), folder(Role::Junk, 5), folder(Role::Outbox, 6),
           folder(Role::Other, 7)}},
         0},
        {"no accounts", {}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unread_total(FixedFolders(c.accounts)), c.total) << c.name;
    }

    // The first count reaches the hub with the wiring.
    Wired w({}, std::make_shared<FixedFolders>(cases[1].accounts));
    EXPECT_EQ(w.hub->read().unread_count, most);
}

TEST(HubWiring, EveryChangeOfTheMailSideSendsTheUnreadCountAgain) {
    Wired w;
    EXPECT_EQ(w.hub->read().unread_count, 0u);
    for (int i = 0; i < 2; ++i) {
        store::Message m;
        m.id = "m-" + std::to_string(i);
        m.folder = "a-inbox";
        m.unread = true;
        w.mail_store->insert_message(m, {});
    }
    // Two inserts are followed by one announcement, and the hub must arrive at 2: the count is
    // read afresh from the source, not raised by one per change.
    w.mail->update([&](shell::mail_slot::MailModule& m, shell::mail_slot::MailModule::Ctx& ctx) {
        m.engine_data_changed(w.window, ctx);
    });
    settle();
    EXPECT_EQ(w.hub->read().unread_count, 2u);

    // Once the wiring is dropped, the count stays where it was.
    w.kept.clear();
    store::Message m;
    m.id = "m-late";
    m.folder = "a-inbox";
    m.unread = true;
    w.mail_store->insert_message(m, {});
    // The store now holds three unread messages and the change is announced as before, so a hub
    // still at 2 shows that the dropped subscription was what carried the count.
    w.mail->update([&](shell::mail_slot::MailModule& m, shell::mail_slot::MailModule::Ctx& ctx) {
        m.engine_data_changed(w.window, ctx);
    });
    settle();
    EXPECT_EQ(w.hub->read().unread_count, 2u);
}

TEST(HubWiring, TheModulesRemindersBecomeNotificationsInTheirOrder) {
    Wired w;
    // One event carries three reminders, and each becomes a notification of its own, in list
    // order.
    w.emit(std::vector<DueReminder>{{"e-1", "Planung", "10:00", "Raum 3"},
                                    {"e-2", "Telefonat", "11:00", ""},
                                    {"e-3", "Mittag", "12:00", ""}});
    w.emit(TaskReminder{"t-1", "Steuer", ""});
    EXPECT_EQ(w.shown_keys(),
              (std::vector<std::string>{"reminder:calendar:e-1", "reminder:calendar:e-2",
                                        "reminder:calendar:e-3", "reminder:tasks:t-1"}));
    // Ends the test on a wrong count, because the indexing below isn't bounds-checked.
    ASSERT_EQ(w.shown->size(), 4u);
    // Time and place are joined with a comma.
    EXPECT_EQ((*w.shown)[0].body, "10:00, Raum 3");
    EXPECT_EQ((*w.shown)[3].body, "Task reminder");
    EXPECT_EQ((*w.shown)[3].kind, 3);

    // An empty list shows nothing; once the hub is gone a reminder goes nowhere.
    w.emit(std::vector<DueReminder>{});
    EXPECT_EQ(w.shown->size(), 4u);
    // The subscriptions in `kept` are still alive here, so the next event does reach the wiring
    // and has to cope with a hub that no longer exists.
    w.hub.reset();
    w.emit(TaskReminder{"t-2", "Später", ""});
    EXPECT_EQ(w.shown->size(), 4u);
}

} // namespace
} // namespace ostrel::main
