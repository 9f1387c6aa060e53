#include <functional>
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

// Many widgets observe one entity and let go in every order: those kept hear each change once,
// in the order they began to listen, however many have gone before them; one dropped during a
// delivery hears nothing more, and one added then hears from the next change on.
TEST_F(EntityTest, ManyObserversDroppedInAnyOrderLeaveTheOthersHearingInOrder) {
    auto a = app->make<Counter>();
    const auto change = [&] {
        a.update([](Counter& s, ui_kit::UpdateContext<Counter>& ctx) {
            ++s.value;
            ctx.notify();
            ctx.emit(Changed{s.value});
        });
    };
    constexpr int n = 300;
    std::vector<int> heard;
    std::vector<int> events;
    std::function<void(int)> on_heard;
    std::vector<ui_kit::Subscription> subs(n);
    std::vector<ui_kit::Subscription> evs(n);
    for (int i = 0; i < n; ++i) {
        subs[std::size_t(i)] = ui_kit::observe(a, [&, i] {
            heard.push_back(i);
            if (on_heard)
                on_heard(i);
        });
        evs[std::size_t(i)] =
            ui_kit::subscribe<Changed>(a, [&, i](const Changed&) { events.push_back(i); });
    }
    // Every third from the front, then the last half from the back: past the point where the
    // lists are compacted, and again.
    for (int i = 0; i < n; i += 3) {
        subs[std::size_t(i)].reset();
        evs[std::size_t(i)].reset();
    }
    for (int i = n - 1; i >= n / 2; --i) {
        subs[std::size_t(i)].reset();
        evs[std::size_t(i)].reset();
    }
    std::vector<int> kept;
    for (int i = 0; i < n / 2; ++i)
        if (i % 3 != 0)
            kept.push_back(i);
    change();
    EXPECT_EQ(heard, kept);
    EXPECT_EQ(events, kept);

    // The first kept one drops the second and adds a newcomer while the change is delivered.
    ui_kit::Subscription newcomer;
    bool added = false;
    const int first = kept[0];
    const int second = kept[1];
    on_heard = [&](int i) {
        if (i != first || added)
            return;
        added = true;
        subs[std::size_t(second)].reset();
        newcomer = ui_kit::observe(a, [&] { heard.push_back(n); });
    };
    kept.erase(kept.begin() + 1);
    heard.clear();
    change();
    EXPECT_EQ(heard, kept);
    kept.push_back(n);
    heard.clear();
    change();
    EXPECT_EQ(heard, kept);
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
