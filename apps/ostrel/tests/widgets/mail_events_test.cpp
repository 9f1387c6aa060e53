/*
 * Checks how events from the mail engine, gathered into batches, turn into calls on a mail module.
 * The table test hands finished batches straight to apply_engine_batch, while the other tests
 * broadcast events from a second thread through a real engine handle and let a drain pick them up.
 * The recording module, the batch listener and the follow-up write into one shared log, so a
 * single comparison checks both the calls and their order. The manual executor decides when the
 * drain runs: events are sent first, then run_until_idle lets them be handled.
 */
#include <gtest/gtest.h>
#include <memory>
#include <ostrel/jmap_source/mail_events.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <thread>
#include <ui_kit/app.hpp>
#include <vector>

namespace ostrel::jmap_source {
namespace {

namespace ev = ostrel_jmap::sync::engine_event;
namespace kit = ui_kit::widgets;
using Log = std::vector<std::string>;

// Records what the drain asks of the mail module, into a log it shares with the batch listener.
struct RecordingModule {
    using Ctx = ui_kit::UpdateContext<RecordingModule>;
    // Shared, so that the log outlives the module and can still be read after the module has been
    // released.
    std::shared_ptr<Log> log = std::make_shared<Log>();

    void engine_operation_failed(const ostrel_core::store::MailSourceError&, const WindowHandle&,
                                 Ctx&) {
        log->push_back("error notice");
    }
    void engine_message_sent(const WindowHandle&, Ctx&) { log->push_back("sent notice"); }
    void engine_reading_changed(bool flag, const WindowHandle&, Ctx&) {
        log->push_back(flag ? "reading pane, redraw" : "reading pane");
    }
    void engine_data_changed(const WindowHandle&, Ctx&) { log->push_back("rebuild"); }
};
// A handler that no longer fits the concept stops the build at this line.
static_assert(EngineBatchTarget<RecordingModule>);

ui_kit::ManualExecutor& clock() {
    return ui_kit::App::current().manual();
}

// One event of each kind the table needs, by kind.
EngineEvent event(std::size_t kind) {
    // The numbers 6 and 7 must equal what index() returns for these events, because the listener
    // logs e.index() and the tests expect "listener 6" and "listener 7". Any number from 9 up
    // gives ExtrasChanged.
    switch (kind) {
    case 0:
        return ev::FoldersChanged{};
    case 1:
        return ev::MessagesChanged{};
    case 2:
        return ev::BodyReady{};
    case 3:
        return ev::AttachmentReady{};
    case 4:
        return ev::OperationFailed{};
    case 5:
        return ev::MessageSent{};
    case 6:
        return ev::SendFailed{};
    case 7:
        return ev::NewMail{};
    case 8:
        return ev::LinkStateChanged{};
    default:
        return ev::ExtrasChanged{};
    }
}

EngineBatch batch_of(std::initializer_list<std::size_t> kinds) {
    EngineBatch batch;
    for (const auto kind : kinds)
        batch.push_back(event(kind));
    return batch;
}

TEST(MailEvents, ABatchGivesItsNoticesInOrderThenExactlyOneRefresh) {
    struct Case {
        const char* batch;
        EngineBatch events;
        Log calls;
    };
    // Notices keep their order and repeat: {4, 5, 4} gives error, sent, error. Refreshes collapse
    // to the strongest one needed: in {2, 3, 2} one attachment turns the reading pane refresh into
    // a redraw, and in {2, 8} the rebuild takes the place of the reading pane refresh.
    const Case cases[] = {
        {"attachment ready alone", batch_of({3}), {"reading pane, redraw"}},
        {"body ready alone", batch_of({2, 2}), {"reading pane"}},
        {"bodies and an attachment", batch_of({2, 3, 2}), {"reading pane, redraw"}},
        {"a failure and a folder change", batch_of({4, 0}), {"error notice", "rebuild"}},
        {"sent and failed",
         batch_of({4, 5, 4}),
         {"error notice", "sent notice", "error notice", "rebuild"}},
        {"a body and a link state", batch_of({2, 8}), {"rebuild"}},
        {"new mail", batch_of({7}), {"rebuild"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batch);
        // A new module for each case, so each starts with an empty log.
        auto module = ui_kit::App::current().make<RecordingModule>();
        module.update([&](RecordingModule& m, RecordingModule::Ctx& ctx) {
            apply_engine_batch(c.events, m, WindowHandle{}, ctx);
        });
        EXPECT_EQ(*module.read().log, c.calls);
    }
}

// The drain on a real engine handle and an open window; the listener and the follow-up write
// into the module's log.
struct DrainFixture {
    std::unique_ptr<ostrel_jmap::client::Handle> engine =
        std::make_unique<ostrel_jmap::client::Handle>();
    kit::WindowHandle window = kit::open_window({"velkMail", 400, 300});
    ui_kit::Handle<RecordingModule> module = ui_kit::App::current().make<RecordingModule>();
    // Initialised from the module, so it must stay declared after it.
    std::shared_ptr<Log> log = module.read().log;

    DrainFixture(bool with_listener = true) {
        MailDrainOptions options;
        // Both callbacks capture the log pointer and not the fixture, so they do not depend on the
        // fixture's lifetime.
        if (with_listener)
            options.batch_listener = std::make_shared<BatchListener>(
                [log = log](const EngineEvent& e, Window&, ui_kit::App&) {
                    log->push_back("listener " + std::to_string(e.index()));
                });
        options.follow_up = [log = log] { log->push_back("follow-up"); };
        mail_event_drain(listen_to_engine(*engine), module.downgrade(), window, std::move(options));
    }
    // The executor runs once more while the engine, module and log still exist, since members are
    // destroyed only after this body. A test may have closed the window already, hence the check.
    ~DrainFixture() {
        if (window.is_open())
            window.window()->close();
        clock().run_until_idle();
    }
    // From the engine's own thread, with the main thread held until all have been sent.
    void send(std::initializer_list<std::size_t> kinds) {
        std::vector<std::size_t> list(kinds);
        std::thread engine_thread([&] {
            for (const auto kind : list)
                engine->broadcast(event(kind));
        });
        engine_thread.join();
        clock().run_until_idle();
    }
};

TEST(MailEvents, TheBatchListenerSeesNewMailAndFailedSendsBeforeTheModuleSeesTheBatch) {
    DrainFixture f;
    // The listener picks out 6, 7 and 6 in their order. Of the rest, 5 gives the sent notice, and
    // the whole batch shares one rebuild and one follow-up.
    f.send({0, 6, 2, 7, 5, 6});
    EXPECT_EQ(*f.log, (Log{"listener 6", "listener 7", "listener 6", "sent notice", "rebuild",
                           "follow-up"}));
}

TEST(MailEvents, ABurstOfEventsIsOneBatchAndOneRefresh) {
    DrainFixture f(false);
    std::vector<std::size_t> burst(500, 1);
    std::thread engine_thread([&] {
        for (const auto kind : burst)
            f.engine->broadcast(event(kind));
    });
    engine_thread.join();
    clock().run_until_idle();
    EXPECT_EQ(*f.log, (Log{"rebuild", "follow-up"}));

    // A later event forms a batch of its own, with its own refresh and follow-up.
    f.send({3});
    EXPECT_EQ(*f.log, (Log{"rebuild", "follow-up", "reading pane, redraw", "follow-up"}));
}

TEST(MailEvents, AClosedWindowOrAReleasedModuleEndsTheDrain) {
    struct Case {
        const char* end;
        void (*finish)(DrainFixture&);
        Log next_batch; // the batch listener runs before the module is looked up
    };
    // Assigning a new module drops the fixture's handle to the old one, and the drain was given
    // just a downgraded handle. f.log still points to the old module's log.
    const Case cases[] = {
        {"window closed", [](DrainFixture& f) { f.window.window()->close(); }, {}},
        {"module released",
         [](DrainFixture& f) { f.module = ui_kit::App::current().make<RecordingModule>(); },
         {"listener 6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        DrainFixture f;
        f.send({0});
        ASSERT_EQ(*f.log, (Log{"rebuild", "follow-up"}));
        f.log->clear();

        c.finish(f);
        clock().run_until_idle();
        f.send({6, 1});
        EXPECT_EQ(*f.log, c.next_batch);
        // The log is not cleared in between, so a drain still running would add a second "listener
        // 6".
        f.send({6, 1});
        EXPECT_EQ(*f.log, c.next_batch) << "the drain has ended";
    }
}

} // namespace
} // namespace ostrel::jmap_source
