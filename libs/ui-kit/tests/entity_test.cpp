#include <gtest/gtest.h>
#include <string>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

struct Counter {
    int value = 0;
};
struct Changed {
    int value;
};

class EntityTest : public ::testing::Test {
protected:
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
};

TEST_F(EntityTest, NotifiesAndEventsArriveInOrderAfterTheOutermostUpdate) {
    auto a = app->make<Counter>();
    auto b = app->make<Counter>();
    std::vector<std::string> seen;
    auto s1 = ui_kit::observe(a, [&] { seen.push_back("a notified"); });
    auto s2 = ui_kit::subscribe<Changed>(
        a, [&](const Changed& e) { seen.push_back("a changed " + std::to_string(e.value)); });
    auto s3 = ui_kit::observe(b, [&] { seen.push_back("b notified"); });

    a.update([&](Counter& state, ui_kit::UpdateContext<Counter>& ctx) {
        state.value = 1;
        ctx.emit(Changed{1});
        ctx.notify();
        b.update([&](Counter& inner, ui_kit::UpdateContext<Counter>& inner_ctx) {
            inner.value = 2;
            inner_ctx.notify();
        });
        ctx.emit(Changed{2});
        ctx.notify(); // coalesced with the first
        seen.push_back("update returns");
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"update returns", "a changed 1", "a notified",
                                              "b notified", "a changed 2"}));
}

TEST_F(EntityTest, EffectsOfObserversRunAfterTheEffectsBeforeThem) {
    auto a = app->make<Counter>();
    auto b = app->make<Counter>();
    std::vector<std::string> seen;
    auto chain = ui_kit::observe(a, [&] {
        seen.push_back("a");
        b.update([](Counter&, ui_kit::UpdateContext<Counter>& ctx) { ctx.notify(); });
    });
    auto tail = ui_kit::observe(b, [&] { seen.push_back("b"); });
    a.update([](Counter&, ui_kit::UpdateContext<Counter>& ctx) {
        ctx.notify();
        ctx.defer([](Counter& s, ui_kit::UpdateContext<Counter>&) { s.value = 7; });
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(a.read().value, 7);
}

TEST_F(EntityTest, DroppedSubscriptionHearsNothing) {
    auto a = app->make<Counter>();
    int calls = 0;
    {
        auto s = ui_kit::observe(a, [&] { ++calls; });
        a.update([](Counter&, ui_kit::UpdateContext<Counter>& ctx) { ctx.notify(); });
    }
    a.update([](Counter&, ui_kit::UpdateContext<Counter>& ctx) { ctx.notify(); });
    EXPECT_EQ(calls, 1);
}

TEST_F(EntityTest, UpdateReturnsTheResultOfItsFunction) {
    auto a = app->make<Counter>(Counter{41});
    int got = a.update([](Counter& s, ui_kit::UpdateContext<Counter>&) { return ++s.value; });
    EXPECT_EQ(got, 42);
}

TEST_F(EntityTest, WeakEndsWithTheLastHandle) {
    ui_kit::Weak<Counter> weak;
    {
        auto a = app->make<Counter>();
        weak = a.downgrade();
        EXPECT_TRUE(weak.upgrade().has_value());
    }
    EXPECT_FALSE(weak.upgrade().has_value());
}

using EntityDeathTest = EntityTest;

TEST_F(EntityDeathTest, NestedUpdateOfTheSameEntityIsFatal) {
    auto a = app->make<Counter>();
    EXPECT_DEATH(a.update([&](Counter&, ui_kit::UpdateContext<Counter>&) {
        a.update([](Counter&, ui_kit::UpdateContext<Counter>&) {});
    }),
                 "already being updated");
}

TEST_F(EntityDeathTest, UpdateOffTheMainThreadIsFatal) {
    auto a = app->make<Counter>();
    EXPECT_DEATH(
        std::thread([&] { a.update([](Counter&, ui_kit::UpdateContext<Counter>&) {}); }).join(),
        "off the main thread");
}

TEST_F(EntityTest, DroppedTaskNeverRunsAndADetachedOneDoes) {
    auto a = app->make<Counter>();
    a.update([](Counter&, ui_kit::UpdateContext<Counter>& ctx) {
        auto dropped = ctx.spawn_after(250, [](Counter& s, auto&) { s.value += 100; });
        ctx.spawn_after(250, [](Counter& s, auto&) { s.value += 1; }).detach();
    });
    app->manual().advance(249);
    EXPECT_EQ(a.read().value, 0);
    app->manual().advance(1);
    EXPECT_EQ(a.read().value, 1);
}

TEST_F(EntityTest, RepeatingTaskRunsUntilDroppedOrItsEntityIsGone) {
    auto a = app->make<Counter>();
    ui_kit::Task every = a.update([](Counter&, ui_kit::UpdateContext<Counter>& ctx) {
        return ctx.spawn_every(20'000, [](Counter& s, auto&) { ++s.value; });
    });
    app->manual().advance(60'000);
    EXPECT_EQ(a.read().value, 3);
    every.cancel();
    app->manual().advance(60'000);
    EXPECT_EQ(a.read().value, 3);

    int runs = 0;
    {
        auto gone = app->make<Counter>();
        gone.update([&](Counter&, ui_kit::UpdateContext<Counter>& ctx) {
            ctx.spawn_every(10, [&](Counter&, auto&) { ++runs; }).detach();
        });
    }
    app->manual().advance(100);
    EXPECT_EQ(runs, 0);
}

TEST_F(EntityTest, BackgroundResultIsAppliedInAnUpdateUnlessTheTaskWasDropped) {
    auto a = app->make<Counter>();
    ui_kit::Task kept = a.update([](Counter&, ui_kit::UpdateContext<Counter>& ctx) {
        return ctx.background([] { return 6 * 7; },
                              [](Counter& s, ui_kit::UpdateContext<Counter>& inner, int r) {
                                  s.value = r;
                                  inner.notify();
                              });
    });
    int notified = 0;
    auto s = ui_kit::observe(a, [&] { ++notified; });
    a.update([](Counter&, ui_kit::UpdateContext<Counter>& ctx) {
        auto dropped =
            ctx.background([] { return -1; }, [](Counter& st, auto&, int r) { st.value = r; });
    });
    app->manual().run_until_idle();
    EXPECT_EQ(a.read().value, 42);
    EXPECT_EQ(notified, 1);
}

} // namespace
