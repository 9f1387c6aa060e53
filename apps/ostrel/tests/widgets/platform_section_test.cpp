// The options' part for notifications and start against a desktop hub started with small
// in-process services: the rows the hub's state gives (the start-at-log-in table, the notes, the
// test button), the Help tab's record, and the section in the options view, where a switch's
// click runs the hub's setter and the hub's notification draws the section again.
#include "language_fixture.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/platform/hub.hpp>
#include <ostrel/platform/section.hpp>
#include <ostrel/shell/options/options_view.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <vector>

namespace ostrel::platform {
namespace {

namespace kit = ui_kit::widgets;
namespace notify = ostrel_platform::notify;
namespace autostart = ostrel_platform::autostart;
namespace tray = ostrel_platform::tray;
using fixtures::Language;
using ostrel_platform::PlatformLimit;
using Kind = autostart::AutostartState::Kind;

// What the fake services were asked and what they answer.
struct Desk {
    // Holds a value by default, which means notifications are available. A PlatformLimit in its
    // place is the other answer.
    notify::Availability probe;
    // Filled by each show(), failed ones included, so its size counts the attempts to send.
    std::vector<notify::Notification> shown;
    // Read at the time of each show(), so a test can change the answer between two clicks.
    std::expected<std::uint32_t, notify::NotifyError> show_result = 1u;
    // Read when the hub asks for its autostart service, so it has to be set before Hub::start.
    // HubFixture takes it as a constructor argument for that reason.
    bool with_autostart = true;
    // The second value tells whether the entry starts this program. Off goes with false here, the
    // same pair that disable() writes.
    autostart::AutostartState entry{Kind::Off, false};
    // The calls in order, as "enable", "enable hidden" or "disable". Reading the state leaves no
    // trace here.
    std::vector<std::string> autostart_calls;
    // Empty means the tray comes up. It is looked at on each spawn, so it can still be set after
    // the hub has started, as long as background running is switched on later.
    std::optional<tray::TrayError> tray_failure;
    int trays = 0;
};

// Answers inside the call itself: done runs before probe() or show() returns, so the hub has its
// result without a wait for any service.
class FakeNotifier final : public notify::DesktopNotifier {
public:
    explicit FakeNotifier(std::shared_ptr<Desk> desk) : desk_(std::move(desk)) {}
    void probe(notify::ProbeDone done) override { done(desk_->probe); }
    void show(notify::Notification notification, notify::ShowDone done) override {
        // Recorded before the answer is given, so the notification is in the list even when
        // show_result is an error.
        desk_->shown.push_back(std::move(notification));
        done(desk_->show_result);
    }
    void close(std::string, notify::CloseDone) override {}

private:
    std::shared_ptr<Desk> desk_;
};

// An entry that, once written, starts this program.
class FakeAutostart final : public autostart::Autostart {
public:
    explicit FakeAutostart(std::shared_ptr<Desk> desk) : desk_(std::move(desk)) {}
    autostart::AutostartResult<autostart::AutostartState> state() const override {
        return desk_->entry;
    }
    // Everything except Off counts as enabled, whichever program the entry starts.
    bool is_enabled() const override { return desk_->entry.kind != Kind::Off; }
    // Replaces the whole entry. An entry {Enabled, false} of another program becomes
    // {EnabledHidden, true} after enable(true), which is how turning the switch off and on
    // registers this program.
    autostart::AutostartResult<void> enable(bool hidden) override {
        desk_->autostart_calls.push_back(hidden ? "enable hidden" : "enable");
        desk_->entry = {hidden ? Kind::EnabledHidden : Kind::Enabled, true};
        return {};
    }
    autostart::AutostartResult<void> disable() override {
        desk_->autostart_calls.push_back("disable");
        desk_->entry = {Kind::Off, false};
        return {};
    }
    std::string location() const override { return "/autostart"; }

private:
    std::shared_ptr<Desk> desk_;
};

// Accepts every update and keeps nothing. What the tests look at is whether the hub has a tray at
// all.
class FakeTray final : public HubTray {
public:
    std::expected<void, tray::TrayError> update(std::uint64_t, std::string) override { return {}; }
};

// Each lambda holds its own shared pointer to the desk, so the desk lives as long as the services
// do, and a test that keeps the desk can steer a hub that is already running.
HubServices services(const std::shared_ptr<Desk>& desk) {
    HubServices s;
    // The configuration and the event sink are ignored, so no clicks or other events ever come
    // back from this notifier.
    s.make_notifier = [desk](notify::NotifierConfig, notify::EventSink) {
        return std::make_unique<FakeNotifier>(desk);
    };
    // The return type is spelled out because the two returns have different types, nullptr and a
    // pointer to the fake, and could not be deduced.
    s.make_autostart = [desk]() -> std::unique_ptr<autostart::Autostart> {
        // Null means the system has no start at log-in. The section then leaves out both of its
        // rows, whatever the hub's state says.
        if (!desk->with_autostart)
            return nullptr;
        return std::make_unique<FakeAutostart>(desk);
    };
    s.spawn_tray = [desk](tray::TrayModel, TrayDone done) {
        // Counted before the outcome is chosen, so failed starts are included.
        ++desk->trays;
        if (desk->tray_failure)
            done(std::unexpected(*desk->tray_failure));
        else
            done(std::make_unique<FakeTray>());
    };
    // A fixed session in place of the real one, so the running-on line reads "Linux, GNOME,
    // Wayland" on whatever desktop the tests run.
    s.detect_session = [] {
        ostrel_platform::desktop::SessionInfo info;
        info.desktop = ostrel_platform::desktop::DesktopKind::of(
            ostrel_platform::desktop::DesktopKind::Id::Gnome);
        info.session_type = ostrel_platform::desktop::SessionType::Wayland;
        info.session_bus = true;
        return info;
    };
    return s;
}

// Drains the app's own executor first and the kit's pending work after it. Tests that change
// something through the hub or a widget call this before they read the result.
void settle() {
    ui_kit::App::current().manual().run_until_idle();
    kit::testing::run_pending();
}

// A hub on a window of its own, started with the fakes above.
struct HubFixture {
    // Created before the hub, which gets its services from it, and shared with the fakes.
    std::shared_ptr<Desk> desk = std::make_shared<Desk>();
    // Loaded from nothing, so the preferences have their defaults. Tests below count on these:
    // mail and reminders on, background off, start_minimized on.
    ui_kit::Handle<ui_memory::UiMemory> memory = ui_kit::App::current().make<ui_memory::UiMemory>(
        ui_memory::UiMemory::load_from(std::nullopt));
    kit::WindowHandle window;
    // Optional so that the destructor can let go of the hub while the window still exists.
    std::optional<ui_kit::Handle<Hub>> hub;

    explicit HubFixture(bool with_autostart = true,
                        std::function<QWidget*(kit::Root&)> content = {}) {
        // Has to come before Hub::start, where the autostart service is made.
        desk->with_autostart = with_autostart;
        // The window comes first because the hub is given its handle. The content callback runs in
        // here, so it cannot use the hub yet.
        window = kit::open_window({"velkMail", 960, 720}, content);
        hub = Hub::start(HubStart{.shell = {},
                                  .ui_memory = memory,
                                  .actions = {},
                                  .launch = {},
                                  .system_notifications = true,
                                  .window = window,
                                  .services = services(desk),
                                  .quit = {}},
                         ui_kit::App::current());
        // Lets the work queued by the start finish, so tests begin from a hub at rest.
        settle();
    }
    // The hub goes first, as it was started with this window. The window may already be closed,
    // since SectionView closes it itself, hence the check. The last settle() keeps leftover work
    // out of the next test.
    ~HubFixture() {
        hub.reset();
        if (window.is_open())
            window.window()->close();
        settle();
    }

    const Hub& state() const { return hub->read(); }
    // Writes the hub's fields directly, past its setters, so no service is called and no
    // preference saved. The notify is what makes an open options view draw itself again.
    template <class F> void set(F fn) {
        hub->update([&](Hub& h, Hub::Ctx& ctx) {
            fn(h);
            ctx.notify();
        });
    }
    // Replaces all platform preferences at once: a flag that the caller leaves out goes back to
    // its default and does not keep its value. Nothing is notified, so this suits tests that
    // render the rows afterwards.
    void prefs(ui_memory::PlatformPrefs prefs) {
        memory.update(
            [&](ui_memory::UiMemory& m, ui_memory::UiMemory::Ctx&) { m.state.platform = prefs; });
    }
    // Computed anew from the hub's current state and the current language on each call. No widget
    // is involved.
    std::vector<SectionRow> rows() const { return render_section(state()); }
    // Finds switches only: a button's id gives null, as does a missing row. The pointer leads into
    // rows_ and is good only until the next call of row(), which replaces the list.
    const SwitchRow* row(const std::string& id) const {
        rows_ = rows();
        for (const SectionRow& r : rows_)
            if (const auto* s = std::get_if<SwitchRow>(&r); s && s->id == id)
                return s;
        return nullptr;
    }
    // Keeps the rows behind the pointer that row() returns. Mutable because row() is const.
    mutable std::vector<SectionRow> rows_;
};

// Works for switch and button rows alike, since both have an id.
std::vector<std::string> ids(const std::vector<SectionRow>& rows) {
    std::vector<std::string> out;
    for (const SectionRow& row : rows)
        out.push_back(std::visit([](const auto& r) { return r.id; }, row));
    return out;
}

// ---- rows --------------------------------------------------------------------------------------

TEST(PlatformRows, InOrderWithTheirLabelsSettersAndTheRememberedFlags) {
    HubFixture f;
    // Mixed on purpose: mail off and reminders on show that each switch reads its own flag.
    f.prefs({.notify_mail = false,
             .notify_reminders = true,
             .background = false,
             .start_minimized = false});
    // Enabled and pointing to this program is the state without a note, and it brings in the row
    // for starting without a window. Without an entry the list would be one row shorter.
    f.set([](Hub& h) {
        h.autostart_state = std::uint8_t(Kind::Enabled);
        h.autostart_points_here = true;
    });
    // A copy taken in English. It keeps its labels when the language changes further down.
    const std::vector<SectionRow> rows = f.rows();
    ASSERT_EQ(ids(rows), (std::vector<std::string>{"pf-notify-mail", "pf-notify-reminders",
                                                   "pf-autostart", "pf-autostart-minimized",
                                                   "pf-background", "pf-test-notification"}));
    // Compared as whole rows, setter included, so a switch wired to the wrong hub method fails
    // too. The background row is checked on its own below because it has a caption of its own.
    const std::vector<SwitchRow> expected{
        {"pf-notify-mail", "Notify me about new email", std::nullopt, false, &Hub::set_notify_mail},
        {"pf-notify-reminders", "Remind me of appointments and tasks", std::nullopt, true,
         &Hub::set_notify_reminders},
        {"pf-autostart", "Start when I sign in", std::nullopt, true, &Hub::set_autostart},
        {"pf-autostart-minimized", "Start without a window", std::nullopt, false,
         &Hub::set_start_minimized},
    };
    // std::get throws if a button stands where a switch belongs, which also fails the test.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::get<SwitchRow>(rows[i]), expected[i]) << expected[i].id;
    const auto& background = std::get<SwitchRow>(rows[4]);
    EXPECT_FALSE(background.checked);
    EXPECT_EQ(background.setter, &Hub::set_background);
    EXPECT_EQ(std::get<ButtonRow>(rows[5]),
              (ButtonRow{"pf-test-notification", "Send test notification", "Test notification",
                         std::nullopt, &Hub::send_test}));

    Language de("de");
    // The rows are rendered again here, as the label is chosen at rendering. The list from above
    // would still say "Notify me about new email".
    EXPECT_EQ(std::get<SwitchRow>(f.rows()[0]).label, "Bei neuer E-Mail benachrichtigen");
}

TEST(PlatformRows, TheStartAtLogInStatesAsOneTable) {
    struct Case {
        // The number as the hub stores it, a Kind cast to a byte.
        std::uint8_t state;
        bool points_here;
        bool shown_on;
        std::optional<std::string> note;
        bool minimized_row;
    };
    const std::string other =
        "The entry points to a different program file. Turn it off and on again to register "
        "this one.";
    const std::string blocked = "Starting at sign-in is turned off in the system settings.";
    const std::string all_users = "An administrator set up starting at sign-in for all users. "
                                  "Only an administrator can change it.";
    // States 255 and 2 show the switch off, with no note and no minimized row. For 0, 1 and 3 the
    // switch is on and points_here alone decides about the note. States 4 and 5 are on with a note
    // of their own, and 5 also drops the minimized row, because the user cannot change that entry.
    const std::vector<Case> cases = {
        {255, false, false, std::nullopt, false},
        {255, true, false, std::nullopt, false},
        {2, false, false, std::nullopt, false},
        {0, true, true, std::nullopt, true},
        {1, true, true, std::nullopt, true},
        {3, true, true, std::nullopt, true},
        {0, false, true, other, true},
        {1, false, true, other, true},
        {3, false, true, other, true},
        {4, true, true, blocked, true},
        {5, false, true, all_users, false},
        {5, true, true, all_users, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        SCOPED_TRACE(c.points_here);
        // A new hub for each case, so nothing is carried over from the one before.
        HubFixture f;
        f.set([&](Hub& h) {
            h.autostart_state = c.state;
            h.autostart_points_here = c.points_here;
        });
        const SwitchRow* row = f.row("pf-autostart");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->checked, c.shown_on);
        EXPECT_EQ(row->caption, c.note);
        // This second call of row() replaces the list that the pointer above leads into, so
        // everything read through that pointer has to come before it.
        EXPECT_EQ(f.row("pf-autostart-minimized") != nullptr, c.minimized_row);
    }
    // The service decides whether the two rows exist, not the state: even with Enabled in the hub,
    // neither is shown without an autostart service.
    HubFixture none(false);
    none.set([](Hub& h) { h.autostart_state = std::uint8_t(Kind::Enabled); });
    EXPECT_EQ(ids(none.rows()),
              (std::vector<std::string>{"pf-notify-mail", "pf-notify-reminders", "pf-background",
                                        "pf-test-notification"}));
}

TEST(PlatformRows, TheMailSwitchCarriesWhatTheNotifierAllows) {
    struct Case {
        // Two layers: an empty optional means no answer from the notifier yet, and the value
        // inside is either available or a limit. The first two cases show that neither waiting nor
        // available gives a note.
        std::optional<notify::Availability> status;
        std::optional<std::string> note;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {notify::Availability{}, std::nullopt},
        {std::unexpected(PlatformLimit::DisabledBySystem),
         "Notifications for velkMail are turned off in the system settings."},
        {std::unexpected(PlatformLimit::NoSessionBus),
         "Not available on this system: no notification service reachable (D-Bus)"},
        {std::unexpected(PlatformLimit::NotImplemented),
         "Not available on this system: not implemented here yet"},
    };
    HubFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note.value_or("none"));
        // One hub serves all cases, as each one overwrites the status. No settle() is needed,
        // because row() reads the hub's state and not widgets.
        f.set([&](Hub& h) { h.notifier_status = c.status; });
        EXPECT_EQ(f.row("pf-notify-mail")->caption, c.note);
        // The limit is told once, on the mail switch. The reminders row stays without a caption in
        // every case.
        EXPECT_EQ(f.row("pf-notify-reminders")->caption, std::nullopt);
    }
}

TEST(PlatformRows, BackgroundRunningExplainsItselfAndEndsWithTheTrayFailure) {
    // The caption grows in a fixed order: this text stands alone while background running is off,
    // the sentence about minimizing joins it when the setting is on, and the tray's problem comes
    // last.
    const std::string text = "New email and reminders then arrive even when the window is "
                             "closed. Quit from the icon in the notification area.";
    const std::string minimizes = "Closing minimizes the window.";
    HubFixture f;
    EXPECT_EQ(f.row("pf-background")->caption, text);

    // Early enough although the hub is running: background is off by default, so no tray has been
    // asked for yet.
    f.desk->tray_failure = tray::TrayError{tray::tray_error::Failed{"kaputt"}};
    f.hub->update([](Hub& h, Hub::Ctx& ctx) { h.set_background(true, ctx); });
    settle();
    // Asserted and not just expected, since the next check dereferences it.
    ASSERT_TRUE(f.state().tray_problem.has_value());
    EXPECT_EQ(f.row("pf-background")->caption,
              text + " " + minimizes + " " + *f.state().tray_problem);
    // A failed tray does not undo the setting. The switch stays on and the caption explains the
    // trouble.
    EXPECT_TRUE(f.row("pf-background")->checked);

    // With the problem gone the sentence about minimizing remains, so it depends on the setting
    // and not on the failure.
    f.set([](Hub& h) { h.tray_problem.reset(); });
    EXPECT_EQ(f.row("pf-background")->caption, text + " " + minimizes);
    // A problem left from before is not shown while background running is off.
    f.prefs({.background = false});
    f.set([](Hub& h) { h.tray_problem = "alt"; });
    EXPECT_EQ(f.row("pf-background")->caption, text);
}

TEST(PlatformRows, NotesAreJoinedByOneSpaceAndNoneLeaveTheRowAsItWas) {
    // Starts with a caption, so the table can tell keeping it from replacing it.
    const SectionRow plain = SwitchRow{"pf-x", "X", "kept", true, &Hub::set_background};
    struct Case {
        std::vector<std::string> notes;
        std::optional<std::string> caption;
    };
    // An empty list keeps "kept". Any note replaces the caption and is not added to it: "a", "b c"
    // and "d" give "a b c d", with the space inside a note left alone.
    const std::vector<Case> cases = {
        {{}, "kept"},
        {{"a"}, "a"},
        {{"a", "b c", "d"}, "a b c d"},
    };
    for (const Case& c : cases) {
        SectionRow row = with_notes(plain, c.notes);
        EXPECT_EQ(std::get<SwitchRow>(row).caption, c.caption);
        EXPECT_EQ(std::get<SwitchRow>(row).label, "X");
    }
    // The same rules for a button row, which starts without a caption.
    const SectionRow button = ButtonRow{"pf-y", "Y", "", std::nullopt, &Hub::send_test};
    EXPECT_EQ(with_notes(button, {}), button);
    EXPECT_EQ(std::get<ButtonRow>(with_notes(button, {"s"})).caption, "s");
    // Without notes the caption is nullopt and not an empty string. The comparison of whole rows
    // would fail on the latter.
    EXPECT_EQ(switch_row("pf-z", "Z", {}, true, &Hub::set_autostart),
              (SectionRow{SwitchRow{"pf-z", "Z", std::nullopt, true, &Hub::set_autostart}}));
}

TEST(PlatformRows, TheTestButtonShowsTheStatusLine) {
    HubFixture f;
    // Shown word for word under the last row, the test button.
    f.set([](Hub& h) { h.status_line = "Nicht gesendet"; });
    EXPECT_EQ(std::get<ButtonRow>(f.rows().back()).caption, "Nicht gesendet");
}

TEST(PlatformRows, RunningOnAndBackgroundState) {
    HubFixture f;
    EXPECT_EQ(running_on_text(f.state()), "Running on: Linux, GNOME, Wayland");
    {
        Language de("de");
        EXPECT_EQ(running_on_text(f.state()), "Läuft auf: Linux, GNOME, Wayland");
    }
    // Neither a desktop nor a display: the words are in the interface's language.
    const auto detected = f.state().environment;
    // Only these three fields change. The environment saved above is put back afterwards, so the
    // rest of the test runs on the detected one.
    f.set([](Hub& h) {
        h.environment.desktop = ostrel_platform::desktop::DesktopKind::of(
            ostrel_platform::desktop::DesktopKind::Id::Unknown);
        h.environment.session_type = ostrel_platform::desktop::SessionType::None;
        h.environment.wsl = true;
    });
    // The parts come in a fixed order: system, desktop, session. WSL is added at the end only when
    // its flag is set, and the first check above shows the line without it.
    EXPECT_EQ(running_on_text(f.state()), "Running on: Linux, unknown, no graphical session, WSL");
    {
        Language de("de");
        EXPECT_EQ(running_on_text(f.state()),
                  "Läuft auf: Linux, unbekannt, ohne grafische Sitzung, WSL");
    }
    f.set([&](Hub& h) { h.environment = detected; });
    // Running in the background: the setting on and the tray item there.
    const auto background = [](const Hub& hub) { return hub.prefs().background && hub.has_tray(); };
    EXPECT_FALSE(background(f.state()));
    f.hub->update([](Hub& h, Hub::Ctx& ctx) { h.set_background(true, ctx); });
    settle();
    ASSERT_TRUE(f.state().has_tray());
    EXPECT_TRUE(background(f.state()));

    // Started hidden, the tray stays with background running off.
    f.set([](Hub& h) { h.started_hidden = true; });
    f.hub->update([](Hub& h, Hub::Ctx& ctx) { h.set_background(false, ctx); });
    settle();
    EXPECT_TRUE(f.state().has_tray());
    EXPECT_FALSE(background(f.state()));

    // A second hub, because the first one already has its tray. The failure has to be on the desk
    // before set_background asks for one.
    HubFixture failed;
    failed.desk->tray_failure = tray::TrayError{tray::tray_error::Unavailable{}};
    failed.hub->update([](Hub& h, Hub::Ctx& ctx) { h.set_background(true, ctx); });
    settle();
    EXPECT_FALSE(background(failed.state()));
}

// ---- the Help tab ------------------------------------------------------------------------------

TEST(PlatformRecord, OneBellCommandThatSendsTheTestAndTheRunningOnText) {
    // The same action as the button in the options, but under an id of its own, as the Help tab's
    // command is a separate control.
    EXPECT_EQ(test_actions(), (std::vector<ButtonRow>{{"rb-test-notification", "Test notification",
                                                       "", std::nullopt, &Hub::send_test}}));
    // On the heap so that the hub can be destroyed in the middle of the test while the record and
    // its commands live on.
    auto f = std::make_unique<HubFixture>();
    // The record gets a weak handle and so does not keep the hub alive. The last steps of the test
    // rely on that.
    const shell::PlatformRecord record = platform_record(f->hub->downgrade());
    ASSERT_TRUE(record.help_commands);
    ASSERT_TRUE(record.running_on);
    // Kept in a variable because the command is clicked once more after the hub has gone.
    std::vector<ostrel_ui::ribbon::RibbonCommand> commands = record.help_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].id.str(), "rb-test-notification");
    EXPECT_EQ(commands[0].icon, ostrel_ui::icons::AppIcon::Bell);
    EXPECT_EQ(commands[0].label, "Test notification");
    EXPECT_EQ(record.running_on(), "Running on: Linux, GNOME, Wayland");
    {
        Language de("de");
        // The commands are made anew on each call, so they follow a language change. Those fetched
        // above keep the English label.
        EXPECT_EQ(record.help_commands()[0].label, "Test-Benachrichtigung");
    }

    ASSERT_TRUE(commands[0].on_click);
    commands[0].on_click(f->window.window());
    settle();
    ASSERT_EQ(f->desk->shown.size(), 1u);
    EXPECT_EQ(f->desk->shown[0].key, "test");

    // Destroys the hub and its window. The weak handles left in the record and in the command now
    // lead nowhere: the click must do nothing and the text must be empty.
    f.reset();
    commands[0].on_click(nullptr);
    EXPECT_EQ(record.running_on(), "");
}

// ---- the section in the options ----------------------------------------------------------------

class SectionView : public ::testing::Test {
protected:
    // The first drawing is done by hand, because the observer calls render() only when the
    // settings store changes. By now all members exist, so render() may use the store, the view
    // and the hub.
    SectionView() {
        render();
        settle();
    }
    ~SectionView() override {
        // Dropped before the window closes: the observer would otherwise call render(), which uses
        // the view inside that window. The fixture's own destructor runs later and finds the
        // window closed.
        observer = {};
        if (f.window.is_open())
            f.window.window()->close();
        settle();
    }

    // Does what the program around the view would do: gathers the inputs and applies them to the
    // existing view. It may be called repeatedly, and with_hub decides whether the platform
    // section has a hub to show.
    void render() {
        shell::options::OptionsInputs in;
        in.settings = &store.read();
        in.section = "general";
        if (with_hub)
            in.hub = f.hub->downgrade();
        view->apply(in);
    }
    // Null when no widget has the id, which tests use to show that a control is gone.
    QWidget* find(const std::string& id) const {
        return kit::testing::find(f.window.window(), ui_kit::ElementId(id));
    }
    // Null for a missing widget and also for one of another type.
    SwitchButton* switch_at(const std::string& id) const {
        return qobject_cast<SwitchButton*>(find(id));
    }
    bool shown(const std::string& id) const {
        QWidget* w = find(id);
        // isVisibleTo() asks whether the widget would show along with its window, so the answer
        // does not depend on the window being on screen. A missing widget and a hidden one both
        // give false.
        return w && w->isVisibleTo(f.window.window());
    }
    // Labels and captions of the shown rows and headings, from the top.
    std::vector<std::string> texts() const {
        QWidget* top = f.window.window();
        std::vector<std::pair<int, std::string>> found;
        for (QLabel* label : top->findChildren<QLabel*>()) {
            const QString name = label->objectName();
            // The names keep out everything but headings, labels and captions. The running-on line
            // has the id "pf-running-on" and is not collected, so it is checked separately.
            if (!label->isVisibleTo(top) || !name.startsWith("settings-") ||
                name == "settings-title")
                continue;
            // Mapped to the window, since labels in different rows have different parents and
            // their own y values could not be compared.
            found.emplace_back(label->mapTo(top, QPoint(0, 0)).y(), label->text().toStdString());
        }
        // findChildren() follows the widget tree, not the screen, hence the sort by height. It is
        // stable, so labels at the same height keep the order in which they were found.
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> out;
        for (auto& [y, text] : found)
            out.push_back(std::move(text));
        return out;
    }
    // Climbs from the control to its row and reads the description there. A missing control, a row
    // without a description and a hidden description all give nullopt.
    std::optional<std::string> caption_of(const std::string& control) const {
        QWidget* w = find(control);
        // The name of the holder around the control, "settings-row-control", begins like a row's
        // name too. Without the second condition the climb would stop there, below the row, and
        // could miss the description.
        for (QWidget* p = w; p; p = p->parentWidget())
            if (p->objectName().startsWith("settings-row-") &&
                !p->objectName().startsWith("settings-row-control")) {
                auto* label = p->findChild<QLabel*>("settings-row-description");
                if (!label || !label->isVisibleTo(f.window.window()))
                    return std::nullopt;
                return label->text().toStdString();
            }
        return std::nullopt;
    }
    void click(QWidget* widget) {
        // A failed assertion in a helper ends only the helper. The test itself goes on after it.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        // Lets the whole round finish before the caller looks: the hub's setter, its notification
        // and the new drawing.
        settle();
    }

    // Settings without anything saved, so each test sees the defaults.
    ui_kit::Handle<shell::options::SettingsStore> store =
        ui_kit::App::current().make<shell::options::SettingsStore>(
            shell::options::SettingsStore::load_from(std::nullopt, ostrel_i18n::FormatSettings{}));
    // Has to be declared before the fixture below. Opening the window there assigns this pointer,
    // and an initializer that ran later would set it back to null.
    shell::options::OptionsView* view = nullptr;
    // Runs while this object is still being built, so it may touch only members declared above it.
    HubFixture f{true, [this](kit::Root&) {
                     view = new shell::options::OptionsView;
                     return view;
                 }};
    bool with_hub = true;
    // Declared last, so it starts to observe when all that render() uses is there.
    ui_kit::Subscription observer = ui_kit::observe(store, [this] { render(); });
};

TEST_F(SectionView, TheGeneralSectionHoldsTheHeadingTheSwitchesAndTheRunningOnLine) {
    const std::vector<std::string> all = texts();
    // In the order on screen. "Test notification" is the row's label, while the button's own text
    // is checked further down. The row for starting without a window is missing because there is
    // no entry yet.
    const std::vector<std::string> expected{
        "Language",
        "Takes effect after the next start.",
        "Theme",
        "Notifications and startup",
        "Controls when velkMail notifies you through the system and whether it starts when you "
        "sign in.",
        "Notify me about new email",
        "Remind me of appointments and tasks",
        "Start when I sign in",
        "Keep running in the background when closed",
        "New email and reminders then arrive even when the window is closed. Quit from the icon in "
        "the notification area.",
        "Test notification",
    };
    EXPECT_EQ(all, expected);
    ASSERT_TRUE(shown("pf-running-on"));
    EXPECT_EQ(qobject_cast<QLabel*>(find("pf-running-on"))->text(),
              "Running on: Linux, GNOME, Wayland");
    for (const char* id :
         {"pf-notify-mail", "pf-notify-reminders", "pf-autostart", "pf-background"})
        EXPECT_TRUE(shown(id)) << id;
    // No entry yet: off, and nothing to start without a window.
    EXPECT_FALSE(switch_at("pf-autostart")->isChecked());
    EXPECT_FALSE(shown("pf-autostart-minimized"));
    EXPECT_TRUE(switch_at("pf-notify-mail")->isChecked());
    EXPECT_FALSE(switch_at("pf-background")->isChecked());
    auto* test = qobject_cast<kit::Button*>(find("pf-test-notification"));
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->text(), "Send test notification");

    // The switch paints itself, so it has to tell assistive technology what it is: a check box,
    // named by its row's label and with its current state.
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(find("pf-notify-mail"));
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->role(), QAccessible::CheckBox);
    EXPECT_EQ(a11y->text(QAccessible::Name), "Notify me about new email");
    EXPECT_TRUE(a11y->state().checked);

    // Without a hub the whole section goes, heading included, and the general settings stay. The
    // same view is used again, so this also covers removing rows that were already drawn.
    with_hub = false;
    render();
    settle();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Language", "Takes effect after the next start.",
                                                 "Theme"}));
    EXPECT_FALSE(shown("pf-running-on"));
    EXPECT_EQ(find("pf-notify-mail"), nullptr);
}

TEST_F(SectionView, ASwitchRunsTheHubsSetterAndTheHubsNotificationDrawsItAgain) {
    SwitchButton* mail = switch_at("pf-notify-mail");
    click(mail);
    EXPECT_FALSE(f.memory.read().state.platform.notify_mail);
    // The redraw has to update the switch in place. A new widget would lose the keyboard focus and
    // leave this pointer dangling for the lines below.
    EXPECT_EQ(switch_at("pf-notify-mail"), mail);
    EXPECT_FALSE(mail->isChecked());
    click(mail);
    EXPECT_TRUE(f.memory.read().state.platform.notify_mail);
    EXPECT_TRUE(mail->isChecked());

    click(switch_at("pf-background"));
    EXPECT_TRUE(f.memory.read().state.platform.background);
    EXPECT_TRUE(f.state().has_tray());
    EXPECT_TRUE(switch_at("pf-background")->isChecked());
    // The added sentence shows that the caption is drawn again along with the switch, not just its
    // checked state.
    EXPECT_EQ(caption_of("pf-background"),
              "New email and reminders then arrive even when the window is closed. Quit from the "
              "icon in the notification area. Closing minimizes the window.");

    // Keyboard: space on the focused switch.
    SwitchButton* reminders = switch_at("pf-notify-reminders");
    // A key event is sent straight to the widget, and the focus makes this the situation of a real
    // user.
    reminders->setFocus();
    QTest::keyClick(reminders, Qt::Key_Space);
    settle();
    EXPECT_FALSE(f.memory.read().state.platform.notify_reminders);
    EXPECT_FALSE(reminders->isChecked());

    // A screen reader's toggle reaches the hub too, and the switch stays as the hub says.
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(reminders);
    ASSERT_NE(a11y, nullptr);
    ASSERT_NE(a11y->actionInterface(), nullptr);
    // Takes neither the mouse nor the keyboard path. The space key left the flag off, so this
    // toggle has to bring it back on.
    a11y->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    EXPECT_TRUE(f.memory.read().state.platform.notify_reminders);
    EXPECT_TRUE(switch_at("pf-notify-reminders")->isChecked());
}

TEST_F(SectionView, StartAtLogInOfAnotherProgramIsRegisteredAgainByOffAndOn) {
    // As read at the start from an entry of another program file.
    f.desk->entry = {Kind::Enabled, false};
    // The desk alone is not enough, as the hub read its entry at the start. Its own fields are set
    // to match, and the notify redraws the open view.
    f.set([](Hub& h) {
        h.autostart_state = std::uint8_t(Kind::Enabled);
        h.autostart_points_here = false;
    });
    settle();
    ASSERT_TRUE(shown("pf-autostart"));
    EXPECT_TRUE(switch_at("pf-autostart")->isChecked());
    EXPECT_EQ(caption_of("pf-autostart"),
              "The entry points to a different program file. Turn it off and on again to register "
              "this one.");
    EXPECT_TRUE(shown("pf-autostart-minimized"));

    click(switch_at("pf-autostart"));
    EXPECT_FALSE(switch_at("pf-autostart")->isChecked());
    // The note goes although the entry still does not point here: when the switch is off there is
    // nothing to correct.
    EXPECT_EQ(caption_of("pf-autostart"), std::nullopt);
    EXPECT_FALSE(shown("pf-autostart-minimized"));

    click(switch_at("pf-autostart"));
    // "enable hidden" and not "enable", because start_minimized is on by default. The new entry
    // points to this program, so the note does not come back.
    EXPECT_EQ(f.desk->autostart_calls, (std::vector<std::string>{"disable", "enable hidden"}));
    EXPECT_TRUE(switch_at("pf-autostart")->isChecked());
    EXPECT_EQ(caption_of("pf-autostart"), std::nullopt);
    ASSERT_TRUE(shown("pf-autostart-minimized"));
    EXPECT_TRUE(switch_at("pf-autostart-minimized")->isChecked());

    // The entry is written again with the new flag.
    click(switch_at("pf-autostart-minimized"));
    EXPECT_FALSE(f.memory.read().state.platform.start_minimized);
    EXPECT_EQ(f.desk->autostart_calls.back(), "enable");
    EXPECT_FALSE(switch_at("pf-autostart-minimized")->isChecked());
}

TEST_F(SectionView, TheTestButtonSendsAndAFailureShowsUnderIt) {
    // Set after the start, so the hub itself still takes the notifier for available. Only the
    // answer to this one send fails.
    f.desk->show_result = std::unexpected(
        notify::NotifyError{notify::notify_error::Unavailable{PlatformLimit::DisabledBySystem}});
    click(find("pf-test-notification"));
    // The attempt is recorded even though it fails, so a count of one proves that the button
    // reached the notifier.
    ASSERT_EQ(f.desk->shown.size(), 1u);
    EXPECT_EQ(caption_of("pf-test-notification"),
              "Notifications for velkMail are turned off in the system settings.");

    // A value means success. The next send then has to clear the old failure line and not leave it
    // under the button.
    f.desk->show_result = 7u;
    click(find("pf-test-notification"));
    EXPECT_EQ(f.desk->shown.size(), 2u);
    EXPECT_EQ(caption_of("pf-test-notification"), std::nullopt);
}

// ---- the switch's look ---------------------------------------------------------------------

TEST(SwitchLook, OnIsTheAccentWithTheKnobAtTheEndOffIsGreyAtTheStartMirroredRightToLeft) {
    kit::WindowHandle window = kit::open_window({"velkMail", 200, 100});
    SwitchButton* button = nullptr;
    (void)window.update([&](kit::Window& w) {
        button = new SwitchButton(&w.root());
        button->move(20, 20);
        // No layout manages this button, so it has to be given its size by hand.
        button->resize(button->sizeHint());
        button->show();
    });
    settle();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->sizeHint(), QSize(40, 24));
    struct Case {
        bool on;
        bool rtl;
        double scale;
        const char* track;
        bool knob_at_right;
    };
    // The knob is on the right exactly when on and rtl differ: on and left-to-right gives right,
    // on and right-to-left gives left. The track's colour depends on on alone. The last two cases
    // repeat this at double scale.
    const std::vector<Case> cases = {
        {true, false, 1, "#91b508", true}, {false, false, 1, "#bdbdbd", false},
        {true, true, 1, "#91b508", false}, {false, true, 1, "#bdbdbd", true},
        {true, false, 2, "#91b508", true}, {false, true, 2, "#bdbdbd", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.on) + " " + std::to_string(c.rtl) + " " +
                     std::to_string(c.scale));
        button->setLayoutDirection(c.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        button->set_on(c.on);
        const QImage image = kit::testing::grab(button, c.scale);
        // The button is 40 wide, so a grab at scale 2 has 80 pixels. The points below stay in the
        // button's own units at either scale.
        EXPECT_EQ(image.width(), int(40 * c.scale));
        const QRectF track = button->track();
        const QPointF knob = button->knob_center();
        EXPECT_EQ(knob.x() > track.center().x(), c.knob_at_right);
        // The track beside the knob, on the other half; the knob itself.
        const QPointF beside(c.knob_at_right ? track.left() + 6 : track.right() - 6,
                             track.center().y());
        EXPECT_EQ(kit::testing::pixel(image, beside).name(), c.track);
        EXPECT_EQ(kit::testing::pixel(image, knob).name(), "#ffffff");
    }
    window.window()->close();
    settle();
}

TEST(SwitchLook, TheRingShowsOnlyAfterKeyboardInputAndTheDarkThemeGreysTheTrack) {
    kit::KeyFilter keys;
    // Installed on the application, so it sees the key and mouse events of all widgets. The
    // switches depend on it to tell keyboard from mouse input.
    qApp->installEventFilter(&keys);
    kit::WindowHandle window = kit::open_window({"velkMail", 200, 100});
    SwitchButton* first = nullptr;
    SwitchButton* second = nullptr;
    (void)window.update([&](kit::Window& w) {
        first = new SwitchButton(&w.root());
        second = new SwitchButton(&w.root());
        // The first switch spans 10 to 50 and the second starts at 80, so they do not overlap.
        first->setGeometry(QRect(QPoint(10, 10), first->sizeHint()));
        second->setGeometry(QRect(QPoint(80, 10), second->sizeHint()));
        first->show();
        second->show();
    });
    // Needed before the focus checks, since hasFocus() is true only in the active window.
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    // Just outside the track's start.
    const QPointF edge(1, 12);
    // A click gives the focus but no ring, so focus alone must not draw it.
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_FALSE(first->focus_ring());
    EXPECT_NE(kit::testing::pixel(kit::testing::grab(first, 2), edge).name(), "#557000");

    // Tab moves the focus to the second switch, created right after the first. Now that the last
    // input was a key, the ring has to show there.
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_TRUE(second->focus_ring());
    EXPECT_EQ(kit::testing::pixel(kit::testing::grab(second, 2), edge).name(), "#557000");

    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Dark;
        ctx.notify();
    });
    // Only expected, not asserted: after a failure the test must still go on to set the theme
    // back. The second switch is off, so this is the dark theme's grey and not its accent.
    EXPECT_EQ(second->track_color().name(), "#616161");
    // The theme belongs to the whole application and would otherwise stay dark for the tests that
    // run after this one.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::System;
        ctx.notify();
    });
    window.window()->close();
    settle();
}

} // namespace
} // namespace ostrel::platform
