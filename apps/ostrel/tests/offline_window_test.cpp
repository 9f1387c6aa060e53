/*
 * Checks what follow_offline_window does to a client engine handle when the settings change and
 * when time passes. A test puts a value into the settings entity or pauses the engine by hand,
 * moves the virtual clock and then reads the engine's state back. The executor wrapper adds a
 * record of timer ids, so a test can also see the repeating resume end, which the engine's state
 * alone would not show.
 */
#include <gtest/gtest.h>
#include <ostrel/offline/offline_window.hpp>
#include <set>
#include <ui_kit/app.hpp>

namespace {

using namespace ostrel::offline;
using ostrel::shell::options::SettingsStore;
using namespace std::chrono_literals;

// The virtual clock, and which timers are armed.
class CountingExecutor final : public ui_kit::Executor {
public:
    bool post(std::function<void()> fn) override { return inner.post(std::move(fn)); }
    ui_kit::TimerId add_timer(std::chrono::milliseconds delay, bool repeat,
                              std::function<void()> fn) override {
        const ui_kit::TimerId id = inner.add_timer(delay, repeat, std::move(fn));
        // The id stays here until remove_timer is called, so the set counts timers not yet
        // removed, whether or not they have fired.
        armed.insert(id);
        return id;
    }
    void remove_timer(ui_kit::TimerId id) override {
        armed.erase(id);
        inner.remove_timer(id);
    }
    void run_background(std::function<void()> job) override {
        inner.run_background(std::move(job));
    }
    std::chrono::milliseconds now() const override { return inner.now(); }
    void shutdown() override { inner.shutdown(); }
    bool is_shut_down() const override { return inner.is_shut_down(); }

    ui_kit::ManualExecutor inner;
    std::set<ui_kit::TimerId> armed;
};

class OfflineWindowTest : public testing::Test {
protected:
    ui_kit::Handle<SettingsStore> settings_with(std::uint32_t months) {
        // The months are written before the store becomes an entity, so this first value reaches a
        // follower without any change notification.
        SettingsStore s;
        s.settings.mail.offline_months = months;
        return app.make<SettingsStore>(std::move(s));
    }
    void set_months(ui_kit::Handle<SettingsStore>& settings, std::uint32_t months) {
        settings.update([&](SettingsStore& s, SettingsStore::Context& ctx) {
            // Unlike settings_with, this goes through the store's update with its context, which
            // is what makes the followers of the entity run.
            s.update(ctx, [&](auto& all) { all.mail.offline_months = months; });
        });
    }
    // Both readers dereference engine, so neither may be called between engine.reset() and the
    // next assignment.
    std::optional<std::uint32_t> window() const { return engine->read()->state().offline_window; }
    bool paused() const { return engine->read()->state().paused; }

    std::shared_ptr<CountingExecutor> executor = std::make_shared<CountingExecutor>();
    // Members are initialised in the order of declaration, so executor has to stay above app,
    // which takes the pointer.
    ui_kit::App app{executor};
    std::shared_ptr<ostrel_jmap::client::Handle> engine =
        std::make_shared<ostrel_jmap::client::Handle>();
};

TEST_F(OfflineWindowTest, TheEngineFollowsTheMonthsWithZeroAsNoLimit) {
    struct Case {
        std::uint32_t months;
        std::optional<std::uint32_t> window;
    };
    for (const Case& c : {Case{0, std::nullopt}, Case{6, 6}, Case{120, 120}}) {
        SCOPED_TRACE(c.months);
        // A fresh engine for each round keeps the window of the previous case from making the next
        // one pass.
        engine = std::make_shared<ostrel_jmap::client::Handle>();
        auto settings = settings_with(c.months);
        (void)follow_offline_window(engine, settings);
        EXPECT_EQ(window(), c.window);
    }

    engine = std::make_shared<ostrel_jmap::client::Handle>();
    auto settings = settings_with(6);
    (void)follow_offline_window(engine, settings);
    // Starting from 6, the limit is first taken away and then set again, so both directions are
    // covered on one engine.
    for (const Case& c : {Case{0, std::nullopt}, Case{3, 3}}) {
        set_months(settings, c.months);
        EXPECT_EQ(window(), c.window) << c.months;
    }
    // Another setting notifies too and passes the window unchanged.
    engine->set_offline_months(9);
    // The engine was put to 9 by hand while the settings still say 3. Reading 3 afterwards proves
    // that this unrelated change wrote the window again.
    settings.update(
        [](SettingsStore& s, SettingsStore::Context& ctx) { s.set_work_hours(ctx, 420, 960); });
    EXPECT_EQ(window(), 3U);
}

TEST_F(OfflineWindowTest, ThePauseIsLiftedAtOnceAndEveryMinuteUntilTheEngineIsGone) {
    engine->set_paused(true);
    auto settings = settings_with(6);
    auto [started, retry] = follow_offline_window(engine, settings);
    EXPECT_FALSE(paused());
    EXPECT_FALSE(started().first);
    retry();

    engine->set_paused(true);
    // One millisecond short of the minute: 59 999 ms leave the pause in place, and the next 1 ms
    // completes 60 000 and lifts it.
    executor->inner.advance(59'999ms);
    EXPECT_TRUE(paused());
    executor->inner.advance(1ms);
    EXPECT_FALSE(paused());
    engine->set_paused(true);
    executor->inner.advance(60s);
    EXPECT_FALSE(paused());
    // After two wake-ups there is still a single timer, so repeats do not pile up.
    ASSERT_EQ(executor->armed.size(), 1U);

    // The settings entity outlives the engine, as in the program: only the two functions hold
    // it, and once they are gone the resume ends at its next wake-up.
    std::weak_ptr<ostrel_jmap::client::Handle> weak = engine;
    engine.reset();
    EXPECT_FALSE(weak.expired());
    started = {};
    retry = {};
    EXPECT_TRUE(weak.expired());
    // The timer outlives the engine until it fires once more, so the clock has to move before the
    // set can be empty.
    executor->inner.advance(60s);
    EXPECT_TRUE(executor->armed.empty());

    // A later engine follows the same settings; the dropped one is not revived by a change.
    engine = std::make_shared<ostrel_jmap::client::Handle>();
    (void)follow_offline_window(engine, settings);
    set_months(settings, 3);
    EXPECT_EQ(window(), 3U);
    EXPECT_TRUE(weak.expired());
}

} // namespace
