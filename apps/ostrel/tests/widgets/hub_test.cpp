// The desktop hub in a window of its own, with recording stand-ins for the notifier, the tray and
// the start-at-log-in entry: where each desktop event is shown, what a click, a tray entry or a
// later start's command does through the channel, the tray's coming and going, and the switches.
#include "../log_env.hpp"
#include "event_loop.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/main/launch_channel.hpp>
#include <ostrel/platform/hub.hpp>
#include <ostrel/shell/desktop_open.hpp>
#include <ostrel/shell/shell.hpp>
#include <ostrel/shell/shell_view.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <ostrel_core/mailto.hpp>
#include <string>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::platform {
namespace {

namespace kit = ui_kit::widgets;
namespace notify = ostrel_platform::notify;
namespace tray = ostrel_platform::tray;
namespace autostart = ostrel_platform::autostart;
namespace engine_event = ostrel_jmap::sync::engine_event;
using fixtures::settle;
using ostrel_platform::PlatformLimit;
using Command = instance::InstanceCommand;

// ---- stand-ins for the desktop services ------------------------------------------------------

struct NotifierLog {
    // One config is appended for each notifier the hub asks for, so the size also tells how often
    // it asked.
    std::vector<notify::NotifierConfig> configs;
    // The callback the hub handed over with its config. A test calls it to play a click or a
    // dismissal, the way the service would report one.
    notify::EventSink sink;
    int probes = 0;
    // None: the probe stays unanswered until the test answers it.
    std::optional<notify::Availability> probe_answer = notify::Availability{};
    // Filled only while probe_answer is none. The test then calls it itself, which lets it look at
    // the hub between the question and the answer.
    notify::ProbeDone pending_probe;
    // Given as the result of each show and not used up, so one value set by a test holds for the
    // later shows as well. The default is a success.
    std::expected<std::uint32_t, notify::NotifyError> show_answer = 1U;
    std::vector<notify::Notification> shown;
    std::vector<std::string> closed;
};

// Answers at once, inside the call, as a service might.
class FakeNotifier final : public notify::DesktopNotifier {
public:
    // The log is shared with the fixture and not owned by the fake, so a test can still read it
    // after the hub has destroyed its notifier.
    explicit FakeNotifier(std::shared_ptr<NotifierLog> log) : log_(std::move(log)) {}
    void probe(notify::ProbeDone done) override {
        ++log_->probes;
        if (log_->probe_answer)
            done(*log_->probe_answer);
        else
            log_->pending_probe = std::move(done);
    }
    // Records first and answers second: a notification that show_answer refuses is still listed in
    // shown. Tests of failures rely on this to tell "tried and refused" from "never tried".
    void show(notify::Notification n, notify::ShowDone done) override {
        log_->shown.push_back(std::move(n));
        if (done)
            done(log_->show_answer);
    }
    // Reports success for any key, including one that was never shown, so a test can check a close
    // without a show before it.
    void close(std::string key, notify::CloseDone done) override {
        log_->closed.push_back(std::move(key));
        if (done)
            done({});
    }

private:
    std::shared_ptr<NotifierLog> log_;
};

// What the fake tray saw and what it is to answer. It differs from the notifier's log in that
// registrations are not answered by themselves but wait in pending until a test lets them succeed
// or fail.
struct TrayLog {
    std::vector<tray::TrayModel> models;
    std::vector<TrayDone> pending;
    std::vector<std::pair<std::uint64_t, std::string>> updates;
    // A default-made expected<void> is a success; a test puts an error here to make the following
    // updates fail.
    std::expected<void, tray::TrayError> update_answer;
    // Number of FakeTray objects that exist now. Zero after a tray has arrived shows that the hub
    // really let go of it, which has_tray() alone could not prove.
    int alive = 0;
};

class FakeTray final : public HubTray {
public:
    explicit FakeTray(std::shared_ptr<TrayLog> log) : log_(std::move(log)) { ++log_->alive; }
    ~FakeTray() override { --log_->alive; }
    // The update is recorded even when the answer is an error, as with the notifier's show.
    std::expected<void, tray::TrayError> update(std::uint64_t unread, std::string title) override {
        log_->updates.emplace_back(unread, std::move(title));
        return log_->update_answer;
    }

private:
    std::shared_ptr<TrayLog> log_;
};

// Plays the stored log-in entry. state is what a read returns, and a successful enable or disable
// changes it, so a test can see whether the hub reads the entry back after writing.
struct AutostartLog {
    autostart::AutostartResult<autostart::AutostartState> state = autostart::AutostartState{};
    autostart::AutostartResult<void> answer;
    // The hidden flag of each enable; none for a disable.
    std::vector<std::optional<bool>> calls;
};

class FakeAutostart final : public autostart::Autostart {
public:
    explicit FakeAutostart(std::shared_ptr<AutostartLog> log) : log_(std::move(log)) {}
    autostart::AutostartResult<autostart::AutostartState> state() const override {
        return log_->state;
    }
    // A fixed answer. The tests steer through state(), which also carries the kind of the entry
    // and whether it points here.
    bool is_enabled() const override { return false; }
    // The call is recorded in any case, but the state changes only if answer is a success. With
    // hidden true the next state() gives EnabledHidden with the points-here flag set; after a
    // refusal it gives what was there before.
    autostart::AutostartResult<void> enable(bool hidden) override {
        log_->calls.emplace_back(hidden);
        if (log_->answer)
            log_->state =
                autostart::AutostartState{hidden ? autostart::AutostartState::Kind::EnabledHidden
                                                 : autostart::AutostartState::Kind::Enabled,
                                          true};
        return log_->answer;
    }
    // Logged as none to set it apart from enable(false), which logs false. A refused disable
    // leaves the entry as it was, so a later read still finds it enabled.
    autostart::AutostartResult<void> disable() override {
        log_->calls.emplace_back(std::nullopt);
        if (log_->answer)
            log_->state = autostart::AutostartState{};
        return log_->answer;
    }
    std::string location() const override { return "/tmp/autostart"; }

private:
    std::shared_ptr<AutostartLog> log_;
};

// ---- the fixture ------------------------------------------------------------------------------

struct HubSetup {
    bool start_hidden = false;
    bool background = false;
    // False gives the hub an empty weak handle in place of a shell; tests that look at modules or
    // open items by way of the shell set it.
    bool shell = false;
    // False leaves the make_autostart factory unset, so the hub has no start-at-log-in handle at
    // all, which is a different case from a handle whose read fails.
    bool autostart = true;
    bool quit = true;
    bool system_notifications = true;
    // None leaves the probe unanswered; an error value answers it with that limit. start() copies
    // this into the notifier's log.
    std::optional<notify::Availability> probe = notify::Availability{};
    std::optional<ostrel_core::mailto::ComposeRequest> request = std::nullopt;
    std::vector<std::filesystem::path> files = {};
};

// What the hub did to the outside: the callbacks handed over at start fill most of it, while
// actions collects the HubAction events the hub emits. One click can leave a trace in both.
struct Calls {
    int new_mail = 0;
    std::vector<std::pair<ModuleKind, std::string>> open_item;
    std::vector<ostrel_core::mailto::ComposeRequest> compose;
    std::vector<std::vector<std::filesystem::path>> files;
    int quits = 0;
    std::vector<HubAction> actions;
};

// Holds the hub together with the things it needs and the logs the tests read. Nothing exists
// until start() is called, since each test picks its own setup and may first replace a log or its
// answers.
class HubTest : public ostrel_test::LogDirTest {
protected:
    // Builds in the order of need: the stored choices, the window, the shell if wanted, the
    // services and the channel, then the hub. Tests with several cases call it again after
    // TearDown().
    void start(HubSetup setup = {}) {
        auto& app = ui_kit::App::current();
        auto loaded = ui_memory::UiMemory::load_from(dir.path() / "ui-state.json");
        loaded.state.platform.background = setup.background;
        // The preset goes into the saved copy too, so the two sides are equal at the start and the
        // preset does not look like a change made by the test.
        loaded.saved = loaded.state;
        memory = app.make<ui_memory::UiMemory>(std::move(loaded));
        window = kit::open_window({"velkMail", 800, 600});
        if (setup.shell) {
            // The shell gets no mail source, engine or settings: these tests need it only for the
            // module, the tab and the open pages the hub switches.
            shell::ShellInputs inputs{
                .mail_source = nullptr,
                .engine = nullptr,
                .settings = std::nullopt,
                .ui_memory = *memory,
                .launcher_loader = nullptr,
                .sign_in_view = {},
                .opener = std::make_shared<shell::RecordingOpener>(),
                .about = nullptr,
                .initial_module = ModuleKind::Mail,
                .start_hub = {},
                .module_sources = {},
                .mail_host = std::nullopt,
                .categories = {},
                .search_index = {},
                .attachment_policy = {},
                .picture_senders = std::nullopt,
            };
            shell = shell::Shell::create(std::move(inputs), window, app);
            (void)window.update([&](kit::Window& w) {
                w.root().set_content(new shell::ShellView(*shell, window));
            });
        }
        // This overwrites a probe_answer set in the log before start(). A test that prepares its
        // own answer must therefore pass it through the setup too, while show_answer is left
        // alone.
        notifier_log->probe_answer = setup.probe;

        HubServices services;
        // The factories copy the log pointer as it is now. Replacing notifier_log, tray_log or
        // autostart_log after start() would leave the running hub writing to the former log, so
        // tests swap logs before they start.
        services.make_notifier = [log = notifier_log](notify::NotifierConfig config,
                                                      notify::EventSink sink) {
            log->configs.push_back(std::move(config));
            log->sink = std::move(sink);
            return std::make_unique<FakeNotifier>(log);
        };
        if (setup.autostart)
            services.make_autostart = [log = autostart_log] {
                return std::make_unique<FakeAutostart>(log);
            };
        // Only queues the registration. The tray comes or fails when a test calls tray_arrives()
        // or tray_fails(), so the state in between can be checked.
        services.spawn_tray = [log = tray_log](tray::TrayModel model, TrayDone done) {
            log->models.push_back(std::move(model));
            log->pending.push_back(std::move(done));
        };
        // A fixed session keeps the hub's environment the same on whatever desktop the tests run.
        services.detect_session = [] {
            ostrel_platform::desktop::SessionInfo info;
            info.desktop = ostrel_platform::desktop::DesktopKind::of(
                ostrel_platform::desktop::DesktopKind::Id::Xfce);
            info.session_bus = true;
            return info;
        };

        auto [tx, rx] = main::LaunchChannel::unbounded();
        // Copies the sending end before tx is moved into the launch data below. The hub and the
        // test then send into the same channel, and the test can speak for the tray, a click or a
        // later start.
        sender.emplace(tx);
        // The callbacks hold a bare pointer to the fixture, so the hub must be gone before the
        // fixture is. TearDown() sees to that by resetting the hub.
        HubStart start{
            .shell = shell ? shell->downgrade() : ui_kit::Weak<shell::Shell>(),
            .ui_memory = *memory,
            .actions = {
                .new_mail = [this](const WindowHandle&) { ++calls.new_mail; },
                .open_item =
                    [this](ModuleKind module, const std::string& id, const WindowHandle&) {
                        calls.open_item.emplace_back(module, id);
                    },
                .compose_request =
                    [this](const ostrel_core::mailto::ComposeRequest& request,
                           const WindowHandle&) { calls.compose.push_back(request); },
                .open_files = [this](const std::vector<std::filesystem::path>& paths,
                                     const WindowHandle&) { calls.files.push_back(paths); }},
            .launch = {.requests = std::move(rx),
                       .sender = std::move(tx),
                       .start_hidden = setup.start_hidden,
                       .request = setup.request,
                       .files = setup.files},
            .system_notifications = setup.system_notifications,
            .window = window,
            .services = std::move(services),
            .quit = {},
        };
        // Without this the quit callback stays empty, and the hub has to end the application by
        // itself.
        if (setup.quit)
            start.quit = [this](const WindowHandle&) { ++calls.quits; };
        hub = Hub::start(std::move(start), app);
        // Subscribed before the settle() below, so actions emitted while that runs are recorded as
        // well.
        subscription = ui_kit::subscribe<HubAction>(
            *hub, [this](const HubAction& action) { calls.actions.push_back(action); });
        settle();
    }

    // The subscription goes before the hub it listens to, and the hub before its window. Tests
    // with several cases call this after each case and the framework calls it once more at the
    // end, so it must bear a second run: empty optionals reset to nothing and a missing window is
    // skipped.
    void TearDown() override {
        subscription.reset();
        hub.reset();
        for (auto* w : {other.window(), window.window()})
            if (w)
                w->close();
        settle();
    }

    const Hub& state() const { return hub->read(); }
    // Runs fn on the hub with its context and then settles, so work the change has put off is done
    // before the caller checks anything.
    template <class F> void change(F&& fn) {
        hub->update([&](Hub& h, Hub::Ctx& ctx) { fn(h, ctx); });
        settle();
    }
    // Hands the event straight to handle_event(), past the conversion from engine events that
    // Hub::notify() does.
    void event(const DesktopEvent& e) {
        change([&](Hub& h, Hub::Ctx& ctx) { h.handle_event(e, ctx); });
    }
    // Takes the road of the tray, the notifier and later starts: into the channel and, during
    // settle(), out of it at the hub. A failed ASSERT leaves this helper only, not the test that
    // called it.
    void send(PlatformMessage message) {
        ASSERT_TRUE(sender->try_send(std::move(message)));
        settle();
    }
    void command(Command::Open open) { send(platform_message::Command{Command{std::move(open)}}); }

    // Another window takes the focus: the hub's window is in the background.
    void to_background() {
        // Kept in a member, because the window has to stay open for the hub's window to stay in
        // the background. TearDown() closes it.
        other = kit::open_window({"other", 200, 200});
        activate(other);
        ASSERT_FALSE(state().window_active());
    }
    void to_front() {
        activate(window);
        ASSERT_TRUE(state().window_active());
    }
    // Activation is a request the window system answers later, so this waits for it. Without the
    // wait the hub could still see the former focus when the next event comes.
    static void activate(const kit::WindowHandle& w) {
        w.window()->activateWindow();
        QApplication::setActiveWindow(w.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.window()));
    }
    bool minimized() const { return window.window()->windowState() & Qt::WindowMinimized; }

    // The window's notices as (title, text, error).
    struct Notice {
        std::string title;
        std::string text;
        bool error = false;
        bool operator==(const Notice&) const = default;
    };
    // Reads the notices in the list's own order, so tests can compare positions. A notice without
    // a title comes out with an empty one, as in the checks of the test notification.
    std::vector<Notice> notices() const {
        std::vector<Notice> out;
        auto& list = window.window()->root().notifications();
        for (const auto id : list.ids()) {
            const auto* n = list.find(id);
            out.push_back(
                {n->title.value_or(""), n->text, n->kind == kit::NotificationKind::Error});
        }
        return out;
    }
    // The log lines from line `from` on that hold `part`.
    std::size_t count_lines(std::string_view part, std::size_t from = 0) const {
        const auto all = lines();
        // The start is capped at the number of lines, so a from beyond the end counts nothing
        // instead of stepping past the vector.
        return static_cast<std::size_t>(std::count_if(
            all.begin() + std::min(from, all.size()), all.end(),
            [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }
    // Answers the oldest pending tray registration with a tray item.
    void tray_arrives() {
        ASSERT_FALSE(tray_log->pending.empty());
        // Moved out and erased before it is called. The callback runs hub code, which could queue
        // another registration, and that must not disturb the entry being answered.
        auto done = std::move(tray_log->pending.front());
        tray_log->pending.erase(tray_log->pending.begin());
        // The new object raises alive by one; whether it stays so depends on the hub keeping the
        // tray or dropping it.
        done(std::make_unique<FakeTray>(tray_log));
        settle();
    }
    void tray_fails(tray::TrayError error) {
        ASSERT_FALSE(tray_log->pending.empty());
        auto done = std::move(tray_log->pending.front());
        tray_log->pending.erase(tray_log->pending.begin());
        done(std::unexpected(std::move(error)));
        settle();
    }
    const ui_memory::PlatformPrefs& prefs() const { return memory->read().state.platform; }

    std::shared_ptr<NotifierLog> notifier_log = std::make_shared<NotifierLog>();
    std::shared_ptr<TrayLog> tray_log = std::make_shared<TrayLog>();
    std::shared_ptr<AutostartLog> autostart_log = std::make_shared<AutostartLog>();
    // The handles are optional because they exist only after start(). The shell stays empty unless
    // the setup asks for one.
    std::optional<ui_kit::Handle<ui_memory::UiMemory>> memory;
    std::optional<ui_kit::Handle<shell::Shell>> shell;
    std::optional<ui_kit::Handle<Hub>> hub;
    std::optional<main::LaunchSender> sender;
    ui_kit::Subscription subscription;
    kit::WindowHandle window;
    kit::WindowHandle other;
    Calls calls;
};

ostrel_core::store::Message message(const char* id, const char* name, const char* subject) {
    ostrel_core::store::Message m;
    m.id = id;
    m.from = ostrel_core::Address{std::string(id) + "@example.org", std::string(name)};
    m.subject = subject;
    return m;
}

// The order matters: the notification is built from the last message, here m3 by Anna, and not
// from the first.
engine_event::NewMail three_new_mails() {
    engine_event::NewMail batch;
    batch.group.messages = {message("m1", "Bea", "One"), message("m2", "Carl", "Two"),
                            message("m3", "Anna", "Three")};
    return batch;
}

// The reminder most tests use. Its time and place are joined to "10:00, Room 4" as the text, and
// its notification key is reminder:calendar:e1.
const desktop_event::Reminder stand_up{"e1", "Stand-up", "10:00", "Room 4", ModuleKind::Calendar};

// ---- start -----------------------------------------------------------------------------------

TEST_F(HubTest, StartCreatesTheNotifierProbesItOnceAndHandsOnTheLaunchsRequestAndFilesOnce) {
    ostrel_core::mailto::ComposeRequest request;
    request.to = {"a@x"};
    start({.request = request, .files = {"/tmp/a.eml", "/tmp/b.msg"}});
    ASSERT_EQ(notifier_log->configs.size(), 1U);
    EXPECT_EQ(notifier_log->configs[0],
              (notify::NotifierConfig{"hovrin", "velkMail", std::nullopt}));
    EXPECT_EQ(notifier_log->probes, 1);
    EXPECT_EQ(state().notifier_status, notify::Availability{});
    EXPECT_EQ(state().environment.desktop.id, ostrel_platform::desktop::DesktopKind::Id::Xfce);
    EXPECT_EQ(calls.compose, (std::vector<ostrel_core::mailto::ComposeRequest>{request}));
    EXPECT_EQ(calls.files,
              (std::vector<std::vector<std::filesystem::path>>{{"/tmp/a.eml", "/tmp/b.msg"}}));
    EXPECT_FALSE(state().started_hidden);
    EXPECT_FALSE(minimized());
    // A second round of the event loop: the launch's request and files must have been used up by
    // the first and not be handed on again.
    settle();
    EXPECT_EQ(calls.compose.size(), 1U);
    EXPECT_EQ(calls.files.size(), 1U);
}

TEST_F(HubTest, UntilTheProbeAnswersTheSystemCountsAsAvailable) {
    start({.probe = std::nullopt});
    EXPECT_EQ(state().notifier_status, std::nullopt);
    // The first value says whether the system can show reminders, the second whether the user
    // wants them. With the probe still open the first is true, so nothing is reported as missing
    // too early.
    EXPECT_EQ(state().reminder_settings(), (ReminderSettings{true, true}));
    ASSERT_TRUE(notifier_log->pending_probe);
    // The late answer arrives as an error. Only the first value drops to false; the user's switch
    // is untouched until it is set two steps further on.
    notifier_log->pending_probe(std::unexpected(PlatformLimit::NoSessionBus));
    settle();
    EXPECT_EQ(state().notifier_status,
              notify::Availability(std::unexpected(PlatformLimit::NoSessionBus)));
    EXPECT_EQ(state().reminder_settings(), (ReminderSettings{false, true}));
    change([](Hub& h, Hub::Ctx& ctx) { h.set_notify_reminders(false, ctx); });
    EXPECT_EQ(state().reminder_settings(), (ReminderSettings{false, false}));
}

TEST_F(HubTest, WithoutSystemNotificationsEveryNoticeStaysInTheWindow) {
    start({.system_notifications = false});
    // The fake answers its probe as available here, so it is the start's own setting that rules
    // the system out. The reminder is then shown in the window, not lost.
    EXPECT_FALSE(state().reminder_settings().system_available);
    event(stand_up);
    EXPECT_TRUE(notifier_log->shown.empty());
    EXPECT_EQ(notices(), (std::vector<Notice>{{"Stand-up", "10:00, Room 4", false}}));
}

// ---- where notifications go ------------------------------------------------------------------

TEST_F(HubTest, ThreeNewMailsInTheBackgroundGiveOneNotificationOfTheLast) {
    start();
    // New mail is announced only while the window is in the background, so the focus has to move
    // before the batch is sent.
    to_background();
    Hub::notify(hub->downgrade(), three_new_mails());
    settle();
    ASSERT_EQ(notifier_log->shown.size(), 1U);
    const auto& shown = notifier_log->shown[0];
    EXPECT_EQ(shown.title, "3 new emails");
    // The title counts the whole batch, while body and key come from the last message. A click on
    // the notification therefore leads to m3.
    EXPECT_EQ(shown.body, "Anna: Three");
    EXPECT_EQ(shown.key, "mail:m3");
    EXPECT_EQ(shown.kind, 0);
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(count_lines("Benachrichtigung NewMail: System true, Fenster false"), 1U);
}

TEST_F(HubTest, NewMailWhileTheWindowIsActiveIsShownNowhere) {
    start();
    to_front();
    Hub::notify(hub->downgrade(), three_new_mails());
    settle();
    EXPECT_TRUE(notifier_log->shown.empty());
    EXPECT_TRUE(notices().empty());
    // The decision is logged even when both places are ruled out, so the log can explain why
    // nothing was seen.
    EXPECT_EQ(count_lines("Benachrichtigung NewMail: System false, Fenster false"), 1U);
}

TEST_F(HubTest, WhereEachEventGoesByWindowSettingsAndService) {
    struct Case {
        const char* name;
        DesktopEvent event;
        bool active;
        bool available;
        bool notify_mail;
        bool notify_reminders;
        // The expected outcome: system for one notification handed to the service, notice for the
        // one in the window. Both can be empty, but no case has both.
        bool system;
        std::optional<Notice> notice;
    };
    const desktop_event::NewMail mail{"Anna", "Hi", "m1", 1};
    const desktop_event::SendFailed failed{"", "", "m9"};
    const Notice failed_notice{"Sending failed", "The message is in the outbox with the error.",
                               true};
    // The rules behind the table: mail and reminders go to the window if the service is missing,
    // and nowhere if their switch is off. Reminders ignore the focus. A failed send ignores the
    // switches, as the last case with both off shows, and goes to the window when that is active
    // or the service is missing.
    const Case cases[] = {
        {"mail in the background", mail, false, true, true, true, true, std::nullopt},
        {"mail without the service", mail, false, false, true, true, false,
         Notice{"Anna", "Hi", false}},
        {"mail switched off", mail, false, true, false, true, false, std::nullopt},
        {"mail switched off, no service", mail, false, false, false, true, false, std::nullopt},
        {"reminder in front", stand_up, true, true, true, true, true, std::nullopt},
        {"reminder without the service", stand_up, true, false, true, true, false,
         Notice{"Stand-up", "10:00, Room 4", false}},
        {"reminders switched off", stand_up, false, true, true, false, false, std::nullopt},
        {"reminders switched off, no service", stand_up, false, false, true, false, false,
         std::nullopt},
        {"failed send in the background", failed, false, true, true, true, true, std::nullopt},
        {"failed send in front", failed, true, true, true, true, false, failed_notice},
        {"failed send without the service", failed, false, false, false, false, false,
         failed_notice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notifier_log = std::make_shared<NotifierLog>();
        if (!c.available)
            notifier_log->probe_answer = std::unexpected(PlatformLimit::NoSessionBus);
        // The answer is passed on through the setup, since start() would otherwise put the default
        // "available" in its place.
        start({.probe = notifier_log->probe_answer});
        change([&](Hub& h, Hub::Ctx& ctx) {
            h.set_notify_mail(c.notify_mail, ctx);
            h.set_notify_reminders(c.notify_reminders, ctx);
        });
        // Set after the start and the switches, because start() opens a new window and the focus
        // has to be settled when the event comes.
        if (c.active)
            to_front();
        else
            to_background();
        event(c.event);
        EXPECT_EQ(notifier_log->shown.size(), c.system ? 1U : 0U);
        const auto listed = notices();
        EXPECT_EQ(listed.size(), c.notice ? 1U : 0U);
        // The size check above does not stop the test, so an empty list must not be indexed here.
        if (c.notice && !listed.empty()) {
            EXPECT_EQ(listed[0], *c.notice);
        }
        TearDown();
    }
}

TEST_F(HubTest, AReminderShowsItsFourButtonsInOrderAndUrgent) {
    start();
    // There is no place in this reminder, so the body is the bare text without a comma after it.
    event(desktop_event::Reminder{"t1", "Taxes", "Task reminder", std::nullopt, ModuleKind::Tasks});
    ASSERT_EQ(notifier_log->shown.size(), 1U);
    const auto& shown = notifier_log->shown[0];
    EXPECT_EQ(shown.key, "reminder:tasks:t1");
    EXPECT_EQ(shown.body, "Task reminder");
    // The first half of each pair is the action id the service sends back on a click. "snooze:15"
    // returns in just this form and is taken apart into fifteen minutes, so the ids here and the
    // parsing have to change together.
    EXPECT_EQ(shown.actions,
              (std::vector<std::pair<std::string, std::string>>{{"snooze:5", "In 5 minutes"},
                                                                {"snooze:15", "In 15 minutes"},
                                                                {"snooze:60", "In 1 hour"},
                                                                {"dismiss", "Dismiss"}}));
    EXPECT_EQ(shown.urgency, 1);
    EXPECT_EQ(shown.kind, 3);
    EXPECT_EQ(count_lines("Benachrichtigung Reminder: System true, Fenster false"), 1U);
}

// Only a test notification or a start-at-log-in change clears the failure the options show.
TEST_F(HubTest, AShownNotificationLeavesTheLastFailureStanding) {
    start();
    // Written straight into the field to stand for a failure that happened earlier; the successful
    // show that follows must not touch it.
    change([](Hub& h, Hub::Ctx&) { h.status_line = "earlier failure"; });
    event(desktop_event::Reminder{"t1", "Taxes", "Task reminder", std::nullopt, ModuleKind::Tasks});
    ASSERT_EQ(notifier_log->shown.size(), 1U);
    EXPECT_EQ(state().status_line, "earlier failure");
}

TEST_F(HubTest, AFailedShowKeepsItsReasonAndShowsTheNoticeInTheWindow) {
    struct Case {
        notify::NotifyError error;
        std::string status;
    };
    const Case cases[] = {
        {notify::notify_error::Unavailable{PlatformLimit::DisabledBySystem},
         "Notifications for velkMail are turned off in the system settings."},
        {notify::notify_error::Unavailable{PlatformLimit::NoSessionBus},
         "Not available on this system: no notification service reachable (D-Bus)"},
        {notify::notify_error::Failed{"Zeit abgelaufen"},
         "The notification could not be shown: Zeit abgelaufen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        notifier_log = std::make_shared<NotifierLog>();
        // start() replaces only the probe's answer, so this refusal is still in place when the
        // reminder is shown.
        notifier_log->show_answer = std::unexpected(c.error);
        start();
        event(stand_up);
        // One attempt reached the service and was refused. The hub does not try again but keeps
        // the reason in status_line and shows the same text in the window.
        EXPECT_EQ(notifier_log->shown.size(), 1U);
        EXPECT_EQ(state().status_line, c.status);
        EXPECT_EQ(notices(), (std::vector<Notice>{{"Stand-up", "10:00, Room 4", false}}));
        TearDown();
    }
}

TEST_F(HubTest, AReminderThatWentClosesItsNotification) {
    start();
    // The key to close is built from module and id alone, the same way as when the reminder was
    // shown, so the hub needs no record of it.
    event(desktop_event::ReminderGone{"t1", ModuleKind::Tasks});
    EXPECT_EQ(notifier_log->closed, (std::vector<std::string>{"reminder:tasks:t1"}));
}

// Shown in the window (the desktop refused it), a reminder's notice goes when the reminder goes;
// the notices of other reminders stay.
TEST_F(HubTest, AReminderThatWentTakesItsNoticeOutOfTheWindow) {
    // With each show refused, both reminders end up as notices in the window, where they can be
    // told apart by their titles.
    notifier_log->show_answer =
        std::unexpected(notify::notify_error::Unavailable{PlatformLimit::DisabledBySystem});
    start();
    event(stand_up);
    event(desktop_event::Reminder{"t1", "Taxes", "Task reminder", std::nullopt, ModuleKind::Tasks});
    ASSERT_EQ(notices().size(), 2U);
    // The first reminder goes while the second stays, which shows that the notice is found by the
    // reminder and not by its place at the end of the list.
    event(desktop_event::ReminderGone{"e1", ModuleKind::Calendar});
    ASSERT_EQ(notices().size(), 1U);
    EXPECT_EQ(notices()[0].title, "Taxes");
    event(desktop_event::ReminderGone{"t1", ModuleKind::Tasks});
    EXPECT_TRUE(notices().empty());
}

TEST_F(HubTest, TheTestNotificationReportsItsOutcomeInTheWindowAndTheStatusLine) {
    start();
    change([](Hub& h, Hub::Ctx&) { h.status_line = "old"; });
    change([](Hub& h, Hub::Ctx& ctx) { h.send_test(ctx); });
    ASSERT_EQ(notifier_log->shown.size(), 1U);
    EXPECT_EQ(notifier_log->shown[0].key, "test");
    // A successful test wipes the older failure from the status line; a normal notification would
    // have left it.
    EXPECT_EQ(state().status_line, std::nullopt);
    EXPECT_EQ(notices(), (std::vector<Notice>{
                             {"", "The test notification was handed to the system.", false}}));

    notifier_log->show_answer =
        std::unexpected(notify::notify_error::Unavailable{PlatformLimit::DisabledBySystem});
    change([](Hub& h, Hub::Ctx& ctx) { h.send_test(ctx); });
    const std::string text = "Notifications for velkMail are turned off in the system settings.";
    EXPECT_EQ(state().status_line, text);
    const auto listed = notices();
    // The notice of the first, successful test is still in the list, so the failure is the second
    // entry, without a title and marked as an error.
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[1], (Notice{"", text, true}));
}

// ---- what comes back through the channel ------------------------------------------------------

TEST_F(HubTest, TrayOpenBringsAHiddenStartsWindowForwardAndClearsTheFlag) {
    start({.start_hidden = true});
    EXPECT_TRUE(state().started_hidden);
    EXPECT_TRUE(minimized());
    // Tray items travel as numbers: 0 opens the window, 1 writes a new email and 2 quits.
    send(platform_message::TrayItem{0});
    EXPECT_FALSE(state().started_hidden);
    EXPECT_FALSE(minimized());
    EXPECT_TRUE(window.window()->isVisible());
    EXPECT_EQ(calls.actions, (std::vector<HubAction>{hub_action::Show{}}));
}

TEST_F(HubTest, TrayOpenMapsAWindowThatWasHidden) {
    start();
    // A hidden window is not a minimized one: it has to be shown again, and clearing the minimized
    // state alone would leave it out of sight.
    window.window()->hide();
    send(platform_message::TrayItem{0});
    EXPECT_TRUE(window.window()->isVisible());
    EXPECT_FALSE(minimized());
}

TEST_F(HubTest, TrayNewEmailComposesAndQuitCallsTheQuit) {
    start({.start_hidden = true});
    send(platform_message::TrayItem{1});
    EXPECT_EQ(calls.new_mail, 1);
    EXPECT_FALSE(state().started_hidden);
    EXPECT_EQ(calls.actions, (std::vector<HubAction>{hub_action::Compose{}}));
    send(platform_message::TrayItem{2});
    EXPECT_EQ(calls.quits, 1);
    // Quitting goes to the callback alone and emits no action, so the one recorded action is still
    // the compose from before.
    EXPECT_EQ(calls.actions.size(), 1U);
}

TEST_F(HubTest, TheTraysMenuAndTheNotifiersClicksReachTheHubThroughTheChannel) {
    start({.start_hidden = true, .shell = true});
    ASSERT_EQ(tray_log->models.size(), 1U);
    // The model carries the way back to the hub. Without a sink the menu would be shown but its
    // entries would reach nobody.
    ASSERT_TRUE(tray_log->models[0].event_sink);
    (*tray_log->models[0].event_sink)(tray::TrayCommand::Compose);
    settle();
    EXPECT_EQ(calls.new_mail, 1);

    ASSERT_TRUE(notifier_log->sink);
    (*notifier_log->sink)(notify::notify_event::Dismissed{"mail:m1"});
    (*notifier_log->sink)(notify::notify_event::Activated{"reminder:tasks:t1", "snooze:15"});
    settle();
    // Only the activated reminder is closed. The dismissed mail notification is gone already, so
    // it causes neither a close nor an action.
    EXPECT_EQ(notifier_log->closed, (std::vector<std::string>{"reminder:tasks:t1"}));
    EXPECT_EQ(calls.actions,
              (std::vector<HubAction>{hub_action::Compose{},
                                      hub_action::Snooze{ModuleKind::Tasks, 15, "t1"}}));
}

TEST_F(HubTest, NotificationClicksCarryOutWhatTheyAskFor) {
    using A = std::optional<std::string>;
    struct Case {
        const char* id;
        // None is a click on the notification itself; a value is the id of the button that was
        // pressed.
        A action;
        std::optional<HubAction> emitted;
        bool closed;
        bool forward;
        std::optional<ModuleKind> module;
        std::vector<std::pair<ModuleKind, std::string>> opened;
    };
    // With a button the notification is closed, even if the button cannot be understood, as
    // "snooze:x" shows. A click on the body closes nothing, brings the window forward and opens
    // the module. An empty id after "mail:" opens the module without an item, and an unknown
    // module such as notes does nothing at all.
    const Case cases[] = {
        {"reminder:tasks:t1",
         "snooze:15",
         hub_action::Snooze{ModuleKind::Tasks, 15, "t1"},
         true,
         false,
         std::nullopt,
         {}},
        {"reminder:tasks:t1", "snooze:x", std::nullopt, true, false, std::nullopt, {}},
        {"reminder:calendar:e1",
         "dismiss",
         hub_action::Dismiss{ModuleKind::Calendar, "e1"},
         true,
         false,
         std::nullopt,
         {}},
        {"reminder:calendar:e1",
         std::nullopt,
         hub_action::Open{ModuleKind::Calendar, "e1"},
         false,
         true,
         ModuleKind::Calendar,
         {{ModuleKind::Calendar, "e1"}}},
        {"mail:",
         std::nullopt,
         hub_action::Open{ModuleKind::Mail, std::nullopt},
         false,
         true,
         ModuleKind::Mail,
         {}},
        {"send-failed:m9",
         std::nullopt,
         hub_action::Open{ModuleKind::Mail, "m9"},
         false,
         true,
         ModuleKind::Mail,
         {{ModuleKind::Mail, "m9"}}},
        {"test", std::nullopt, hub_action::Show{}, false, true, std::nullopt, {}},
        {"test", "default", std::nullopt, true, false, std::nullopt, {}},
        {"reminder:notes:n1", std::nullopt, std::nullopt, false, false, std::nullopt, {}},
        {"mail:m1", "dismiss", std::nullopt, true, false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " / " + c.action.value_or("(none)"));
        calls = {};
        notifier_log = std::make_shared<NotifierLog>();
        start({.start_hidden = true, .shell = true});
        // The module shown before: the backstage and the options open on the People module.
        shell->update([](shell::Shell& s, shell::Shell::Ctx& ctx) {
            // A module and tab different from the expected ones, with both pages open, so a switch
            // by the click can be told from a state that was right all along.
            s.module = ModuleKind::People;
            s.tab = shell::RibbonTab::View;
            s.backstage_open = true;
            s.options_open = true;
            ctx.notify();
        });
        settle();
        send(platform_message::NotificationAction{c.id, c.action});
        EXPECT_EQ(calls.actions,
                  c.emitted ? std::vector<HubAction>{*c.emitted} : std::vector<HubAction>{});
        EXPECT_EQ(notifier_log->closed,
                  c.closed ? std::vector<std::string>{c.id} : std::vector<std::string>{});
        // The hidden flag and the minimized window go together: a snooze or dismiss leaves the
        // user undisturbed, and anything that opens something clears both.
        EXPECT_EQ(state().started_hidden, !c.forward);
        EXPECT_EQ(minimized(), !c.forward);
        const auto& s = shell->read();
        if (c.module) {
            EXPECT_EQ(s.module, *c.module);
            // Changing the module alone would not be enough: the backstage and the options would
            // still cover it, so the hub closes both and goes back to the Home tab.
            EXPECT_EQ(s.tab, shell::RibbonTab::Home);
            EXPECT_FALSE(s.backstage_open);
            EXPECT_FALSE(s.options_open);
        } else {
            EXPECT_EQ(s.module, ModuleKind::People);
            EXPECT_TRUE(s.options_open);
        }
        EXPECT_EQ(calls.open_item, c.opened);
        TearDown();
        // TearDown() leaves the shell handle standing, so it is released here before the next case
        // builds its own.
        shell.reset();
    }
}

TEST_F(HubTest, LaterStartsCommandsAreCarriedOutAndLoggedWithoutTheirPayload) {
    ostrel_core::mailto::ComposeRequest request;
    request.to = {"a@x"};
    // A word that occurs nowhere else in the test, so finding it in the log would prove that the
    // payload was written there.
    request.subject = "Geheim";
    struct Case {
        Command command;
        const char* word; // logged; none for show and idle
        int new_mail;
        std::vector<ostrel_core::mailto::ComposeRequest> compose;
        std::vector<HubAction> actions;
        bool forward;
    };
    // Text that cannot be read as a request still opens a message, an empty one, rather than being
    // dropped. Compose-with goes through the compose callback and emits no action, unlike the
    // plain compose.
    const Case cases[] = {
        {Command{Command::Idle{}}, nullptr, 0, {}, {}, false},
        {Command{Command::Show{}}, nullptr, 0, {}, {hub_action::Show{}}, true},
        {Command{Command::Compose{}}, "compose", 1, {}, {hub_action::Compose{}}, true},
        {Command{Command::ComposeWith{request.to_text()}}, "compose-with", 0, {request}, {}, true},
        {Command{Command::ComposeWith{"kein Auftrag"}}, "compose-with", 0, {{}}, {}, true},
        {Command{Command::Activate{"reminder:tasks:t1", "snooze:15"}},
         "activate",
         0,
         {},
         {hub_action::Snooze{ModuleKind::Tasks, 15, "t1"}},
         false},
        {Command{Command::Activate{"test", std::nullopt}},
         "activate",
         0,
         {},
         {hub_action::Show{}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.encode());
        calls = {};
        start({.start_hidden = true});
        // Taken after the start, so lines written by earlier cases or while starting are not
        // counted for this command.
        const auto from = lines().size();
        send(platform_message::Command{c.command});
        EXPECT_EQ(calls.new_mail, c.new_mail);
        EXPECT_EQ(calls.compose, c.compose);
        EXPECT_EQ(calls.actions, c.actions);
        EXPECT_EQ(state().started_hidden, !c.forward);
        EXPECT_EQ(count_lines("Übergabe eines weiteren Starts: ", from), c.word ? 1U : 0U);
        if (c.word) {
            EXPECT_EQ(count_lines(std::string("Übergabe eines weiteren Starts: ") + c.word, from),
                      1U);
        }
        // Counted from the first line on purpose: the subject must not turn up anywhere, including
        // what was logged by the cases before.
        EXPECT_EQ(count_lines("Geheim"), 0U);
        // A click handed over by a later start closes nothing.
        EXPECT_TRUE(notifier_log->closed.empty());
        TearDown();
    }
}

TEST_F(HubTest, OpenTakesAtMostTwentyMessageFiles) {
    start({.start_hidden = true});
    std::vector<std::string> entries;
    std::vector<std::filesystem::path> expected;
    // Of m0 to m24 the first twenty are expected, m0 to m19. The other five are cut off without
    // the whole command being refused.
    for (int i = 0; i < 25; ++i) {
        entries.push_back("/tmp/m" + std::to_string(i) + ".eml");
        if (i < 20)
            expected.emplace_back(entries.back());
    }
    command(Command::Open{entries});
    EXPECT_EQ(calls.files, (std::vector<std::vector<std::filesystem::path>>{expected}));
    EXPECT_FALSE(state().started_hidden);
}

TEST_F(HubTest, OpenSkipsOptionsAndRefusedEntriesWithoutCountingThem) {
    start({.start_hidden = true});
    // The option and the text file are passed over; the file address is accepted and comes out as
    // a plain path. It takes the first of the twenty places.
    std::vector<std::string> entries = {"--x", "/tmp/notes.txt", "file://localhost/tmp/a.eml"};
    for (int i = 0; i < 22; ++i)
        entries.push_back("/tmp/m" + std::to_string(i) + ".msg");
    command(Command::Open{entries});
    ASSERT_EQ(calls.files.size(), 1U);
    ASSERT_EQ(calls.files[0].size(), 20U);
    EXPECT_EQ(calls.files[0][0], "/tmp/a.eml");
    // One place is taken by a.eml, which leaves nineteen for m0 to m18. Had the two skipped
    // entries been counted, the last would be m16.
    EXPECT_EQ(calls.files[0][19], "/tmp/m18.msg");
}

TEST_F(HubTest, AnOpenWithNothingToOpenNeitherOpensNorRaises) {
    start({.start_hidden = true});
    // Once with just an option and once with an unsuitable file: if no entry is left, the command
    // ends before the window is touched, so a hidden start stays hidden.
    command(Command::Open{{"--x"}});
    command(Command::Open{{"--background", "/tmp/notes.txt"}});
    EXPECT_TRUE(calls.files.empty());
    EXPECT_TRUE(state().started_hidden);
    EXPECT_TRUE(minimized());
}

// ---- the tray ----------------------------------------------------------------------------------

TEST_F(HubTest, WithoutBackgroundOrHiddenStartThereIsNoTray) {
    start();
    EXPECT_TRUE(tray_log->models.empty());
    EXPECT_FALSE(state().has_tray());
    // No tray is wanted here, which is not a problem to report; a reason is set only when a wanted
    // tray fails.
    EXPECT_EQ(state().tray_problem, std::nullopt);
}

TEST_F(HubTest, AHiddenStartOrBackgroundRunningRegistersTheTray) {
    // Each setup has just one of the two reasons, so either alone must be enough to ask for the
    // tray.
    for (const HubSetup& setup : {HubSetup{.start_hidden = true}, HubSetup{.background = true}}) {
        SCOPED_TRACE(setup.start_hidden ? "hidden" : "background");
        tray_log = std::make_shared<TrayLog>();
        start(setup);
        ASSERT_EQ(tray_log->models.size(), 1U);
        const auto& model = tray_log->models[0];
        EXPECT_EQ(model.title, "velkMail");
        EXPECT_EQ(model.open_label, "Open");
        EXPECT_EQ(model.compose_label, "New email");
        EXPECT_EQ(model.quit_label, "Quit");
        // The request is out but unanswered. Until the tray arrives the hub must not count on it.
        EXPECT_FALSE(state().has_tray());
        tray_arrives();
        EXPECT_TRUE(state().has_tray());
        // There is no unread count to show yet, so the arrival by itself sends no update.
        EXPECT_TRUE(tray_log->updates.empty());
        TearDown();
    }
}

TEST_F(HubTest, TheUnreadCountReachesTheTraysTitleOncePerChange) {
    start({.background = true});
    // This count comes before there is a tray to show it. The hub keeps it and passes it on when
    // the tray arrives; the equal count after that sends nothing.
    event(desktop_event::UnreadCount{5});
    tray_arrives();
    event(desktop_event::UnreadCount{5});
    event(desktop_event::UnreadCount{0});
    using Updates = std::vector<std::pair<std::uint64_t, std::string>>;
    // Two updates from three events: 5 on arrival and 0 at the end. At zero the title is the bare
    // name, without a number.
    EXPECT_EQ(tray_log->updates, (Updates{{5, "velkMail: 5 unread"}, {0, "velkMail"}}));
    EXPECT_EQ(state().unread_count, 0U);

    tray_log->update_answer = std::unexpected(tray::TrayError{tray::tray_error::Failed{"weg"}});
    event(desktop_event::UnreadCount{7});
    EXPECT_EQ(state().tray_problem, "Symbol im Infobereich: weg");
    // The count is kept although the tray refused the update; the failure leaves its trace in
    // tray_problem instead.
    EXPECT_EQ(state().unread_count, 7U);
}

TEST_F(HubTest, ATrayThatCannotBeRegisteredLeavesItsReason) {
    struct Case {
        tray::TrayError error;
        std::string problem;
    };
    const Case cases[] = {
        {tray::TrayError{tray::tray_error::Failed{"kaputt"}}, "Symbol im Infobereich: kaputt"},
        {tray::TrayError{tray::tray_error::Unavailable{PlatformLimit::NoTrayHost}},
         "Not available on this system: no system tray in this session (no StatusNotifier "
         "host)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        tray_log = std::make_shared<TrayLog>();
        start({.background = true});
        // The answer comes after start() has returned, so the reason has to be stored for the
        // options to show later and cannot be a result of the start.
        tray_fails(c.error);
        EXPECT_FALSE(state().has_tray());
        EXPECT_EQ(state().tray_problem, c.problem);
        // Switching background running off clears the reason.
        change([](Hub& h, Hub::Ctx& ctx) { h.set_background(false, ctx); });
        EXPECT_EQ(state().tray_problem, std::nullopt);
        TearDown();
    }
}

TEST_F(HubTest, BackgroundRunningSwitchesTheTrayAndStoresTheChoice) {
    start();
    change([](Hub& h, Hub::Ctx& ctx) { h.set_background(true, ctx); });
    EXPECT_TRUE(prefs().background);
    ASSERT_EQ(tray_log->models.size(), 1U);
    // A second refresh while the first registration is pending registers nothing more.
    change([](Hub& h, Hub::Ctx& ctx) { h.set_background(true, ctx); });
    EXPECT_EQ(tray_log->models.size(), 1U);
    tray_arrives();
    EXPECT_TRUE(state().has_tray());
    change([](Hub& h, Hub::Ctx& ctx) { h.set_background(false, ctx); });
    EXPECT_FALSE(prefs().background);
    EXPECT_FALSE(state().has_tray());
    // The hub has destroyed its tray object, not just stopped reporting it.
    EXPECT_EQ(tray_log->alive, 0);
}

TEST_F(HubTest, ATrayArrivingAfterItStoppedBeingWantedIsDropped) {
    start();
    change([](Hub& h, Hub::Ctx& ctx) { h.set_background(true, ctx); });
    // Switched off while the registration is still pending. It cannot be called back, so the hub
    // has to decide again when the answer comes.
    change([](Hub& h, Hub::Ctx& ctx) { h.set_background(false, ctx); });
    tray_arrives();
    EXPECT_FALSE(state().has_tray());
    EXPECT_EQ(tray_log->alive, 0);
    // Wanted again: a new registration.
    change([](Hub& h, Hub::Ctx& ctx) { h.set_background(true, ctx); });
    // The dropped registration no longer counts as pending. If it did, switching on again would
    // wait for an answer that had already come.
    EXPECT_EQ(tray_log->models.size(), 2U);
}

TEST_F(HubTest, AHiddenStartKeepsItsTrayWithBackgroundRunningOff) {
    start({.start_hidden = true});
    // A window started hidden is reached through the tray, so switching background running off
    // must not take the tray away while the start is still hidden.
    tray_arrives();
    change([](Hub& h, Hub::Ctx& ctx) { h.set_background(false, ctx); });
    EXPECT_TRUE(state().has_tray());
    // Brought forward, it is no longer a hidden start: the next refresh removes the tray.
    send(platform_message::TrayItem{0});
    // Coming forward clears the hidden flag but leaves the tray in place; it takes this refresh to
    // weigh the reasons anew, and now neither holds.
    change([](Hub& h, Hub::Ctx& ctx) { h.refresh_tray(ctx); });
    EXPECT_FALSE(state().has_tray());
}

TEST_F(HubTest, WithoutAQuitCallbackTheTraysQuitEndsTheApplication) {
    start({.quit = false});
    // The application's quit leaves the running event loop with status 0.
    QEventLoop loop;
    // Put off with a zero timer so that it runs inside loop.exec(). A quit sent before the loop is
    // running would have no loop to end.
    QTimer::singleShot(0, &loop, [&] {
        EXPECT_TRUE(sender->try_send(platform_message::TrayItem{2}));
        settle();
    });
    // A way out if the quit never comes: after ten seconds the loop ends with 99, and the check
    // for 0 fails instead of the test hanging.
    QTimer::singleShot(10000, &loop, [&] { loop.exit(99); });
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_EQ(calls.quits, 0);
    EXPECT_TRUE(calls.actions.empty());
}

// ---- start at log-in and the switches -------------------------------------------------------

TEST_F(HubTest, TheStartAtLogInStateIsReadAsItsKind) {
    using Kind = autostart::AutostartState::Kind;
    struct Case {
        std::optional<autostart::AutostartResult<autostart::AutostartState>>
            state; // none: no handle
        std::uint8_t byte;
        bool here;
    };
    // Whether the entry points here is taken over as it is read, apart from the kind: EnabledOther
    // can have it set and EnabledHidden can lack it. A failed read and a missing handle both give
    // 255 and false, so has_autostart() is what tells them apart.
    const Case cases[] = {
        {autostart::AutostartState{Kind::Enabled, true}, 0, true},
        {autostart::AutostartState{Kind::EnabledHidden, false}, 1, false},
        {autostart::AutostartState{Kind::Off, false}, 2, false},
        {autostart::AutostartState{Kind::EnabledOther, true}, 3, true},
        {autostart::AutostartState{Kind::Blocked, false}, 4, false},
        {autostart::AutostartState{Kind::ForAllUsers, false}, 5, false},
        {std::unexpected(
             autostart::AutostartError{autostart::AutostartError::Io{ostrel_platform::IoError{}}}),
         255, false},
        {std::nullopt, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.byte));
        autostart_log = std::make_shared<AutostartLog>();
        if (c.state)
            autostart_log->state = *c.state;
        // With no state there is to be no handle either, so the factory is left out rather than
        // set to fail.
        start({.autostart = c.state.has_value()});
        EXPECT_EQ(state().has_autostart(), c.state.has_value());
        EXPECT_EQ(state().autostart_state, c.byte);
        EXPECT_EQ(state().autostart_points_here, c.here);
        TearDown();
    }
}

TEST_F(HubTest, SwitchingStartAtLogInWritesTheEntryAndReadsItBack) {
    start();
    change([](Hub& h, Hub::Ctx& ctx) {
        h.status_line = "old";
        h.set_autostart(true, ctx);
    });
    // The stored start-without-window flag (on by default) goes into the entry.
    EXPECT_EQ(autostart_log->calls, (std::vector<std::optional<bool>>{true}));
    // enable(true) makes the fake report EnabledHidden, which is 1. The hub was not told this by
    // the write; it had to read the entry again.
    EXPECT_EQ(state().autostart_state, 1);
    EXPECT_TRUE(state().autostart_points_here);
    EXPECT_EQ(state().status_line, std::nullopt);

    autostart_log->answer = std::unexpected(
        autostart::AutostartError{autostart::AutostartError::Other{"schreibgeschützt"}});
    // The write is refused, so the entry is still EnabledHidden. Reading it back keeps the switch
    // at what is really stored and not at what was asked for.
    change([](Hub& h, Hub::Ctx& ctx) { h.set_autostart(false, ctx); });
    EXPECT_EQ(state().status_line, "Autostart-Eintrag: schreibgeschützt");
    EXPECT_EQ(state().autostart_state, 1);
}

TEST_F(HubTest, StartWithoutWindowRewritesOnlyAnExistingEntry) {
    using Kind = autostart::AutostartState::Kind;
    struct Case {
        Kind kind;
        bool rewritten;
    };
    // An entry for all users counts as existing and is rewritten too. Off and Blocked are not:
    // writing there would turn on a start at log-in the user did not ask for by changing this
    // flag.
    for (const Case c : {Case{Kind::Enabled, true}, Case{Kind::EnabledHidden, true},
                         Case{Kind::EnabledOther, true}, Case{Kind::ForAllUsers, true},
                         Case{Kind::Off, false}, Case{Kind::Blocked, false}}) {
        SCOPED_TRACE(int(c.kind));
        autostart_log = std::make_shared<AutostartLog>();
        autostart_log->state = autostart::AutostartState{c.kind, true};
        start();
        change([](Hub& h, Hub::Ctx& ctx) { h.set_start_minimized(false, ctx); });
        EXPECT_FALSE(prefs().start_minimized);
        // The choice is stored in every case, but the entry is written only where there is one,
        // with a single enable(false) that carries the new flag.
        EXPECT_EQ(autostart_log->calls, c.rewritten ? std::vector<std::optional<bool>>{false}
                                                    : std::vector<std::optional<bool>>{});
        TearDown();
    }
}

TEST_F(HubTest, WithoutAStartAtLogInHandleTheSwitchLeavesTheStateUnknown) {
    start({.autostart = false});
    change([](Hub& h, Hub::Ctx& ctx) { h.set_autostart(true, ctx); });
    EXPECT_EQ(state().autostart_state, autostart_unknown);
    // Without a handle there is nothing to write to; the log stays empty because no fake was ever
    // made.
    EXPECT_TRUE(autostart_log->calls.empty());
}

TEST_F(HubTest, TheNotificationSwitchesGoToTheUiMemoryAndNotify) {
    start();
    int notified = 0;
    // Observing counts each notification of a change, apart from the emitted actions. The options
    // need it to draw a switch anew, and each of the two calls must give exactly one.
    auto observed = ui_kit::observe(*hub, [&] { ++notified; });
    change([](Hub& h, Hub::Ctx& ctx) { h.set_notify_mail(false, ctx); });
    EXPECT_FALSE(prefs().notify_mail);
    change([](Hub& h, Hub::Ctx& ctx) { h.set_notify_reminders(false, ctx); });
    EXPECT_FALSE(prefs().notify_reminders);
    EXPECT_EQ(notified, 2);
}

} // namespace
} // namespace ostrel::platform
