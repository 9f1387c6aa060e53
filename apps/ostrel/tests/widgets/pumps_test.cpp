/*
 * Feeds store events to event_pump and checks what comes out: the notices in a window, the
 * conflict query and the refreshes of a module. PumpFixture opens a window, makes a module and a
 * channel, then refreshes the module once and starts the pump within the same module update. A
 * test sends events through the channel, settles the app's manual queue on the main thread and
 * compares the recorded calls and notice texts. Effects must therefore be checked after a settle.
 * The last test puts a real task store with its listener in place of the recorded callbacks.
 */
#include "host_fixtures.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/sources/host/pumps.hpp>
#include <ostrel_caldav_tasks/store.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <thread>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <vector>

namespace ostrel::sources::host {
namespace {

namespace kit = ui_kit::widgets;

// The module entity; what the pump asks of it and of its store is noted by the fixture.
struct RecordingModule {
    // Read by the two tests that build their own callbacks; the tests on PumpFixture compare its
    // `calls` list instead, which also shows the order.
    int refreshes = 0;
};

// The callbacks given to the pump capture `this`, so a fixture must stay where it was built for as
// long as the pump can run.
struct PumpFixture {
    kit::WindowHandle window = kit::open_window({"velkMail", 800, 600});
    ui_kit::Handle<RecordingModule> module = ui_kit::App::current().make<RecordingModule>();
    // An empty list is a store without conflicts, nullopt a store that is gone. The callback reads
    // this member at each call, so a test may change it after construction.
    std::optional<std::vector<Conflict>> store_conflicts = std::vector<Conflict>{};
    std::optional<EventSender> sender;
    std::vector<std::string> calls;

    explicit PumpFixture(ModuleKind kind) {
        // Unbounded, so that a whole burst can be queued while the main thread still waits for the
        // sending thread.
        auto [tx, rx] = EventChannel::unbounded();
        sender.emplace(std::move(tx));
        ModuleEvents<RecordingModule> ops;
        ops.refresh = [this](RecordingModule& m, auto& ctx, const kit::WindowHandle&) {
            ++m.refreshes;
            calls.push_back("refresh");
            ctx.notify();
        };
        ops.conflicts = [this] {
            calls.push_back("conflicts");
            return store_conflicts;
        };
        // Does nothing: no test on this fixture presses a conflict's choice.
        ops.resolver =
            std::make_shared<const std::function<void(const std::string&, ConflictChoice)>>(
                [](const std::string&, ConflictChoice) {});
        module.update([&](RecordingModule& m, ui_kit::UpdateContext<RecordingModule>& ctx) {
            // The load step's first reading, then the pump.
            ops.refresh(m, ctx, window);
            // The pump gets a weak handle, so it does not keep the module alive. `ops` is moved
            // here, which is why the first refresh has to be called before it.
            event_pump(kind, std::move(rx), ctx.weak(), window, std::move(ops));
        });
    }
    // Settles while the members used by the callbacks still exist. A test may have closed the
    // window itself, hence the check.
    ~PumpFixture() {
        if (window.is_open())
            window.window()->close();
        settle();
    }

    void settle() { ui_kit::App::current().manual().run_until_idle(); }
    // Sends from a store thread of its own, all before the main thread looks.
    void send_from_store(std::vector<SourceEvent> events) {
        std::thread store([&] {
            for (SourceEvent e : events)
                EXPECT_TRUE(sender->try_send(e));
        });
        // Joining before settling makes a burst one wake-up: the pump finds the complete batch
        // queued. Settling between two sends would give two wake-ups.
        store.join();
        settle();
    }
    // Drops the refresh made by the constructor, so that a test compares just what its own events
    // caused.
    void forget_calls() { calls.clear(); }
    kit::Notifications& list() { return window.window()->root().notifications(); }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (auto id : list().ids())
            out.push_back(list().find(id)->text);
        return out;
    }
};

// English wordings: the tests comparing them need English as the interface language.
const std::string kWriteFailed = "The server rejected the change; it has been undone.";
const std::string kWriteConflict = "The task was changed elsewhere in the meantime. Your change "
                                   "was not saved; the current version is shown now.";

TEST(EventPump, TheStartRefreshesTheModuleOnceBeforeAnyEvent) {
    PumpFixture f(ModuleKind::Tasks);
    // The single "refresh" is the constructor's own call; settling without an event shows that the
    // pump adds none at its start.
    f.settle();
    EXPECT_EQ(f.calls, std::vector<std::string>{"refresh"});
}

TEST(EventPump, FiveChangedAndOneWriteFailedGiveOneNoticeOneConflictCheckAndOneRefresh) {
    for (ModuleKind kind : {ModuleKind::Calendar, ModuleKind::People, ModuleKind::Tasks}) {
        PumpFixture f(kind);
        f.forget_calls();
        using E = SourceEvent;
        f.send_from_store(
            {E::Changed, E::Changed, E::WriteFailed, E::Changed, E::Changed, E::Changed});
        // Six events, two calls: WriteFailed asks for the conflict check, and the refresh that
        // each of the six would need is made once, last.
        EXPECT_EQ(f.calls, (std::vector<std::string>{"conflicts", "refresh"})) << int(kind);
        // Asserted, because the next check reads the first id of the list.
        ASSERT_EQ(f.texts(), std::vector<std::string>{kWriteFailed});
        EXPECT_EQ(f.list().find(f.list().ids()[0])->kind, kit::NotificationKind::Error);
    }
}

TEST(EventPump, EachEventByItselfGivesItsNoticeThenTheConflictsThenTheRefresh) {
    struct Case {
        ModuleKind kind;
        SourceEvent event;
        std::optional<std::string> notice;
        bool checks_conflicts;
    };
    using E = SourceEvent;
    // Changed refreshes without looking at conflicts. WriteConflict has a notice of its own for
    // tasks; for the calendar and people the conflict list alone reports it.
    const Case cases[] = {
        {ModuleKind::Tasks, E::Changed, std::nullopt, false},
        {ModuleKind::Tasks, E::Conflicts, std::nullopt, true},
        {ModuleKind::Tasks, E::WriteFailed, kWriteFailed, true},
        {ModuleKind::Tasks, E::WriteConflict, kWriteConflict, true},
        {ModuleKind::Calendar, E::Changed, std::nullopt, false},
        {ModuleKind::Calendar, E::WriteFailed, kWriteFailed, true},
        {ModuleKind::Calendar, E::WriteConflict, std::nullopt, true},
        {ModuleKind::People, E::Conflicts, std::nullopt, true},
        {ModuleKind::People, E::WriteConflict, std::nullopt, true},
    };
    for (const Case& c : cases) {
        PumpFixture f(c.kind);
        // The last value says whether the task was deleted elsewhere; false gives the "was
        // changed" wording. The conflict is there in each case, so a plain Changed would show it
        // if the pump asked.
        f.store_conflicts = std::vector<Conflict>{{"k1", "Planung", false}};
        f.forget_calls();
        f.send_from_store({c.event});
        // For Tasks with WriteFailed this builds "conflicts", "refresh" and expects two texts, the
        // notice and then the conflict. For Calendar with Changed it builds "refresh" and expects
        // no text.
        std::vector<std::string> calls;
        if (c.checks_conflicts)
            calls.push_back("conflicts");
        calls.push_back("refresh");
        const std::string which = std::to_string(int(c.kind)) + "/" + std::to_string(int(c.event));
        EXPECT_EQ(f.calls, calls) << which;
        // The notice comes before the conflict it is followed by.
        std::vector<std::string> shown;
        if (c.notice)
            shown.push_back(*c.notice);
        if (c.checks_conflicts)
            shown.push_back("\u201cPlanung\u201d was changed elsewhere in the meantime. Which "
                            "version should apply?");
        EXPECT_EQ(f.texts(), shown) << which;
    }
}

TEST(EventPump, TheWriteNoticesAreWordedInTheInterfaceLanguage) {
    std::optional<kit::Notification> failed, conflict;
    {
        // The notices are made while German is set and compared after this scope, so their texts
        // must be fixed when they are made.
        fixtures::Language language("de");
        failed = write_notice(ModuleKind::People, SourceEvent::WriteFailed);
        conflict = write_notice(ModuleKind::Tasks, SourceEvent::WriteConflict);
    }
    ASSERT_TRUE(failed && conflict);
    EXPECT_EQ(failed->text, "Der Server hat die Änderung abgelehnt; sie wurde zurückgenommen.");
    EXPECT_EQ(conflict->text, "Die Aufgabe wurde inzwischen an anderer Stelle geändert. Ihre "
                              "Änderung wurde nicht gespeichert; angezeigt wird jetzt der neue "
                              "Stand.");
    EXPECT_EQ(conflict->kind, kit::NotificationKind::Error);
    EXPECT_FALSE(conflict->title.has_value());
    EXPECT_TRUE(conflict->buttons.empty());
}

TEST(EventPump, AWriteFailureWithoutConflictsShowsOnlyItsNotice) {
    PumpFixture f(ModuleKind::Tasks);
    f.send_from_store({SourceEvent::WriteFailed});
    EXPECT_EQ(f.texts(), std::vector<std::string>{kWriteFailed});
    // A store that is gone has no list to show either.
    f.store_conflicts.reset();
    // The one notice counted afterwards is still the write failure from the first send.
    f.send_from_store({SourceEvent::Conflicts});
    EXPECT_EQ(f.list().size(), 1u);
}

TEST(EventPump, EventsOfSeparateWakeUpsAreAppliedEach) {
    PumpFixture f(ModuleKind::Calendar);
    f.forget_calls();
    f.send_from_store({SourceEvent::Changed});
    f.send_from_store({SourceEvent::Changed});
    // Two sends with a settle after each give two refreshes, where one burst of two would give
    // one.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"refresh", "refresh"}));
}

TEST(EventPump, AfterTheWindowClosedThePumpEndsAtTheNextEventWithoutTouchingTheModule) {
    PumpFixture f(ModuleKind::Tasks);
    f.settle();
    f.forget_calls();
    f.window.window()->close();
    f.window.window()->deleteLater();
    // Carries out the deletion requested by deleteLater() now, so that the handle really points at
    // no window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(f.window.is_open());
    // Closing the window does not wake the pump: it still waits on its channel, so the send below
    // succeeds and is what makes it end.
    EXPECT_FALSE(f.sender->receiver_gone());
    f.send_from_store({SourceEvent::WriteFailed});
    EXPECT_TRUE(f.calls.empty());
    EXPECT_TRUE(f.sender->receiver_gone()) << "the pump let go of its channel";
}

// Replacing the fixture's handle drops the strong reference to the old module; the pump's weak one
// then leads nowhere.
TEST(EventPump, OnceTheModuleIsGoneThePumpEndsAtTheNextEvent) {
    PumpFixture f(ModuleKind::People);
    f.settle();
    f.forget_calls();
    // Only the module goes; the window stays open.
    f.module = ui_kit::App::current().make<RecordingModule>();
    f.send_from_store({SourceEvent::Changed});
    EXPECT_TRUE(f.calls.empty());
    EXPECT_TRUE(f.window.is_open());
    EXPECT_TRUE(f.sender->receiver_gone()) << "the pump let go of its channel";
}

TEST(EventPump, WhenItsChannelClosesThePumpEndsAndLetsGoOfWhatItHolds) {
    kit::WindowHandle window = kit::open_window({"velkMail", 400, 300});
    auto module = ui_kit::App::current().make<RecordingModule>();
    auto held = std::make_shared<int>(0);
    // Expires when the last copy of the refresh function is destroyed, which shows from outside
    // whether the pump has let go of it.
    const std::weak_ptr<int> watch = held;
    auto [tx, rx] = EventChannel::unbounded();
    std::optional<EventSender> sender(std::move(tx));
    ModuleEvents<RecordingModule> ops;
    ops.refresh = [held](RecordingModule& m, auto&, const kit::WindowHandle&) { ++m.refreshes; };
    // From here the copy captured by the refresh function is the only one that keeps the value
    // alive.
    held.reset();
    module.update([&](RecordingModule& m, ui_kit::UpdateContext<RecordingModule>& ctx) {
        // The load step's first reading, then the pump.
        ops.refresh(m, ctx, window);
        // Moved and not copied: a copy of the functions left in this test would keep `watch` from
        // expiring.
        event_pump(ModuleKind::Calendar, std::move(rx), ctx.weak(), window, std::move(ops));
    });
    auto settle = [] { ui_kit::App::current().manual().run_until_idle(); };
    settle();
    EXPECT_TRUE(sender->try_send(SourceEvent::Changed));
    settle();
    // One refresh from the load step, one from the Changed event.
    EXPECT_EQ(module.read().refreshes, 2);
    EXPECT_FALSE(watch.expired());

    // Destroying the only sender closes the channel; the module and the window both stay.
    sender.reset();
    settle();
    EXPECT_TRUE(watch.expired()) << "the pump still holds its module's functions";
    EXPECT_TRUE(window.is_open());
    window.window()->close();
    settle();
}

// The real task store behind its change listener: a conflict it records reaches the window,
// and the choice made there reaches the store, whose change refreshes the module.
TEST(EventPumpOnTheTaskStore, ItsConflictIsShownAndTheChoiceResolvesItInTheStore) {
    namespace tasks = ostrel_caldav_tasks::store;
    tasks::StoreConfig config;
    config.home = "/dav/cal/anna/";
    config.default_list_name = "Aufgaben";
    config.user = "anna";
    const tasks::TaskStoreHandle store = tasks::TaskStoreHandle::create(config);
    auto list = store.create_list("Aufgaben");
    ASSERT_TRUE(list.has_value());
    ostrel_caldav_tasks::TaskDraft draft;
    draft.list = *list;
    draft.title = "Steuererklärung";
    auto href = store.create_task(draft, ostrel_caldav_tasks::Instant{1, 0});
    ASSERT_TRUE(href.has_value());

    kit::WindowHandle window = kit::open_window({"velkMail", 800, 600});
    auto module = ui_kit::App::current().make<RecordingModule>();
    auto [sink, feed] = event_channel();
    auto [events, receiver] = EventChannel::unbounded();
    listen_to_tasks(store, std::move(sink), std::move(events));
    std::vector<std::string> resolved;
    ModuleEvents<RecordingModule> ops;
    ops.refresh = [](RecordingModule& m, auto&, const kit::WindowHandle&) { ++m.refreshes; };
    // The href travels as the conflict's id, so the resolver gets back the key under which the
    // store knows the task.
    ops.conflicts = [store] {
        std::vector<Conflict> out;
        for (const tasks::ConflictInfo& c : store.conflicts())
            out.push_back({c.href, c.title, c.deleted});
        return std::optional(out);
    };
    // `resolved` is captured by reference, so it has to outlive the window whose buttons can call
    // this.
    ops.resolver = std::make_shared<const std::function<void(const std::string&, ConflictChoice)>>(
        [store, &resolved](const std::string& id, ConflictChoice choice) {
            resolved.push_back(id);
            (void)store.resolve_conflict(id, choice == ConflictChoice::KeepMine);
        });
    module.update([&](RecordingModule& m, ui_kit::UpdateContext<RecordingModule>& ctx) {
        // The load step's first reading, then the pump.
        ops.refresh(m, ctx, window);
        event_pump(ModuleKind::Tasks, std::move(receiver), ctx.weak(), window, std::move(ops));
    });
    auto settle = [] { ui_kit::App::current().manual().run_until_idle(); };
    settle();
    ASSERT_EQ(module.read().refreshes, 1);

    // The server deleted the task meanwhile.
    store.shared().lock()->conflicts[*href] = std::nullopt;
    // Writing into the map tells no listener, so the change is announced by hand. An entry without
    // a value stands for a task the server no longer has, which gives the "was deleted" wording.
    // The lock above is a temporary and is released before this call.
    store.shared().notify(tasks::ConflictsChanged{});
    settle();
    kit::Notifications& shown = window.window()->root().notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.find(shown.ids()[0])->text,
              "\u201cSteuererklärung\u201d was deleted elsewhere in the meantime. Which version "
              "should apply?");
    EXPECT_EQ(module.read().refreshes, 2);

    // Presses the notice's real button, so the path from the window through the resolver into the
    // store is covered.
    QTest::mouseClick(shown.entry(shown.ids()[0])->button(ui_kit::ElementId("conflict-keep-mine")),
                      Qt::LeftButton);
    settle();
    EXPECT_EQ(resolved, std::vector<std::string>{*href});
    EXPECT_TRUE(store.conflicts().empty());
    EXPECT_TRUE(store.task(*href).has_value()) << "my version stays";
    EXPECT_EQ(shown.size(), 0u);
    // A lower bound, because how many wake-ups the store's events make after the choice is not
    // fixed.
    EXPECT_GE(module.read().refreshes, 3) << "the store's change refreshed the module";
    window.window()->close();
    settle();
}

} // namespace
} // namespace ostrel::sources::host
