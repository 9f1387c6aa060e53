#include <gtest/gtest.h>
#include <ostrel/link_status/source_tracker.hpp>

namespace {

using namespace ostrel::link_status;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The injected clock: instants counted from an arbitrary start.
const Instant t0 = Instant{} + seconds(1000);
Instant at(milliseconds ms) {
    return t0 + ms;
}

SourceEvent plain(std::uint8_t source, EventKind kind) {
    return SourceEvent::plain(source, kind);
}

TEST(SourceEvent, CarriesItsPairOrValueInSixteenBytes) {
    const auto p = SourceEvent::progress(3, {-2, 2'147'483'647});
    EXPECT_EQ(p.kind, EventKind::Progress);
    EXPECT_EQ(p.source, 3);
    EXPECT_EQ(p.pair(), (Progress{-2, 2'147'483'647}));
    EXPECT_EQ(SourceEvent::synced(1, -5).value(), -5);
    EXPECT_EQ(SourceEvent::synced(1, INT64_MAX).value(), INT64_MAX);
    EXPECT_EQ(SourceEvent::set_state(2, 1).state, 1);
}

TEST(SourceTracker, TheKindOfHighestPriorityWinsAndNamesOnlyItsSources) {
    struct Case {
        const char* name;
        std::vector<SourceEvent> events;
        LinkKind kind;
        std::vector<std::uint8_t> affected;
        std::variant<std::monostate, std::uint8_t, Progress> detail;
    };
    const std::vector<Case> cases = {
        {"sign-in beats failed",
         {SourceEvent::set_state(0, 1), plain(1, EventKind::SignIn), plain(2, EventKind::Connected),
          SourceEvent::set_state(3, 0)},
         LinkKind::SignIn,
         {1},
         {}},
        {"failed beats disconnected; detail is the first failed state",
         {plain(0, EventKind::Disconnected), SourceEvent::set_state(1, 1),
          SourceEvent::set_state(3, 0)},
         LinkKind::Failed,
         {1, 3},
         std::uint8_t{1}},
        {"disconnected beats syncing",
         {plain(0, EventKind::Disconnected), SourceEvent::progress(1, {2, 5}),
          plain(2, EventKind::Disconnected)},
         LinkKind::Disconnected,
         {0, 2},
         {}},
        {"syncing beats connected: a source not yet connected shows as syncing",
         {plain(0, EventKind::Connected), SourceEvent::progress(1, {1, 4}),
          plain(2, EventKind::Connected)},
         LinkKind::Syncing,
         {1},
         Progress{1, 4}},
        {"a source in its initial state syncs without any progress",
         {plain(0, EventKind::Connected), SourceEvent::set_state(2, state::initial)},
         LinkKind::Syncing,
         {2},
         Progress{0, 0}},
        {"all connected",
         {plain(0, EventKind::Connected), SourceEvent::synced(3, 7)},
         LinkKind::Connected,
         {0, 3},
         {}},
    };
    for (const Case& c : cases) {
        SourceTracker tracker;
        for (const SourceEvent& e : c.events)
            tracker.apply(e, t0);
        const auto s = tracker.summary(t0);
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->kind, c.kind) << c.name;
        EXPECT_EQ(s->affected, c.affected) << c.name;
        EXPECT_EQ(s->detail, c.detail) << c.name;
    }
}

TEST(SourceTracker, NothingToShowUntilASourceReportsAndAfterEveryReset) {
    SourceTracker tracker;
    EXPECT_FALSE(tracker.summary(t0));
    EXPECT_FALSE(tracker.next_wakeup(t0));
    // Ending a progress alone does not make a source known.
    tracker.apply(plain(0, EventKind::ProgressEnd), t0);
    EXPECT_FALSE(tracker.summary(t0));

    for (std::uint8_t i = 0; i < 4; ++i)
        tracker.apply(SourceEvent::progress(i, {0, 1}), t0);
    ASSERT_TRUE(tracker.summary(t0));
    for (std::uint8_t i = 0; i < 4; ++i)
        tracker.apply(plain(i, EventKind::Reset), t0);
    EXPECT_FALSE(tracker.summary(t0));
    // The held syncing summary went with them.
    EXPECT_FALSE(tracker.next_wakeup(t0));
}

TEST(SourceTracker, EventsForNoSlotOrAnUnknownStateChangeNothing) {
    SourceTracker tracker;
    tracker.apply(plain(4, EventKind::SignIn), t0);
    tracker.apply(SourceEvent::set_state(0, 6), t0);
    EXPECT_FALSE(tracker.summary(t0));
    SourceEvent odd = plain(1, EventKind::SignIn);
    odd.kind = static_cast<EventKind>(9);
    tracker.apply(odd, t0);
    EXPECT_FALSE(tracker.summary(t0));
}

TEST(SourceTracker, TheLargestLastSyncOfTheShownSources) {
    SourceTracker tracker;
    tracker.apply(SourceEvent::synced(0, 50), t0);
    tracker.apply(SourceEvent::synced(2, 90), t0);
    tracker.apply(SourceEvent::synced(3, -4), t0);
    tracker.apply(plain(2, EventKind::Reset), t0);
    auto s = tracker.summary(t0);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->has_last_sync);
    EXPECT_EQ(s->last_sync, 50);

    SourceTracker none;
    none.apply(plain(1, EventKind::Connected), t0);
    s = none.summary(t0);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->has_last_sync);
}

TEST(SourceTracker, AShortSyncOfAConnectedSourceIsNeverShown) {
    SourceTracker tracker;
    tracker.apply(SourceEvent::synced(0, 1), t0);
    tracker.apply(SourceEvent::progress(0, {1, 0}), at(milliseconds(0)));
    for (int ms : {0, 100, 299}) {
        EXPECT_EQ(tracker.summary(at(milliseconds(ms)))->kind, LinkKind::Connected) << ms;
        // The shell is woken when the activity would start to show.
        EXPECT_EQ(tracker.next_wakeup(at(milliseconds(ms))), milliseconds(500 - ms)) << ms;
    }
    tracker.apply(plain(0, EventKind::ProgressEnd), at(milliseconds(300)));
    for (int ms : {300, 500, 900})
        EXPECT_EQ(tracker.summary(at(milliseconds(ms)))->kind, LinkKind::Connected) << ms;
    EXPECT_FALSE(tracker.next_wakeup(at(milliseconds(900))));
}

TEST(SourceTracker, ALongSyncShowsAfterHalfASecondAndStaysForAtLeastEightTenths) {
    SourceTracker tracker;
    tracker.apply(plain(1, EventKind::Connected), t0);
    tracker.apply(SourceEvent::progress(1, {0, 3}), t0);
    EXPECT_EQ(tracker.summary(at(milliseconds(499)))->kind, LinkKind::Connected);
    auto s = tracker.summary(at(milliseconds(500)));
    EXPECT_EQ(s->kind, LinkKind::Syncing);
    EXPECT_EQ(s->detail, (std::variant<std::monostate, std::uint8_t, Progress>(Progress{0, 3})));
    // A later progress of the same run keeps its start.
    tracker.apply(SourceEvent::progress(1, {0, 9}), at(milliseconds(600)));
    EXPECT_EQ(tracker.summary(at(milliseconds(650)))->kind, LinkKind::Syncing);
    tracker.apply(plain(1, EventKind::ProgressEnd), at(milliseconds(700)));
    s = tracker.summary(at(milliseconds(700)));
    EXPECT_EQ(s->kind, LinkKind::Syncing);
    EXPECT_EQ(s->affected, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(s->detail, (std::variant<std::monostate, std::uint8_t, Progress>(Progress{0, 9})));
    EXPECT_EQ(tracker.next_wakeup(at(milliseconds(700))), milliseconds(600));
    EXPECT_EQ(tracker.summary(at(milliseconds(1299)))->kind, LinkKind::Syncing);
    EXPECT_EQ(tracker.summary(at(milliseconds(1300)))->kind, LinkKind::Connected);
    EXPECT_FALSE(tracker.next_wakeup(at(milliseconds(1300))));
}

TEST(SourceTracker, ProgressWaitingForTheLinkShowsAtOnceWhenItComesBack) {
    SourceTracker tracker;
    tracker.apply(plain(2, EventKind::Disconnected), t0);
    tracker.apply(SourceEvent::progress(2, {2, 1}), t0);
    EXPECT_EQ(tracker.summary(t0)->kind, LinkKind::Disconnected);
    const Instant back = at(milliseconds(5000));
    tracker.apply(plain(2, EventKind::Connected), back);
    EXPECT_EQ(tracker.summary(back)->kind, LinkKind::Syncing);
    // Urgent progress needs no wake-up of its own; the held summary does.
    EXPECT_EQ(tracker.next_wakeup(back), milliseconds(800));
    tracker.apply(plain(2, EventKind::ProgressEnd), back + milliseconds(100));
    EXPECT_EQ(tracker.summary(back + milliseconds(100))->kind, LinkKind::Syncing);
    EXPECT_EQ(tracker.next_wakeup(back + milliseconds(100)), milliseconds(700));
    EXPECT_EQ(tracker.summary(back + milliseconds(799))->kind, LinkKind::Syncing);
    EXPECT_EQ(tracker.next_wakeup(back + milliseconds(799)), milliseconds(1));
    EXPECT_EQ(tracker.summary(back + milliseconds(800))->kind, LinkKind::Connected);

    // A connected event to a source that was connected or new does not make its progress urgent.
    SourceTracker fresh;
    fresh.apply(SourceEvent::progress(0, {1, 1}), t0);
    fresh.apply(plain(0, EventKind::Connected), t0);
    EXPECT_EQ(fresh.summary(t0)->kind, LinkKind::Connected);
}

TEST(SourceTracker, ASourceWithoutSyncsForThreeStalePeriodsCountsAsDisconnected) {
    SourceTracker tracker;
    tracker.set_stale_after(0, seconds(60));
    tracker.apply(SourceEvent::synced(0, 11), t0);
    tracker.apply(plain(1, EventKind::Connected), t0);
    EXPECT_EQ(tracker.next_wakeup(t0), seconds(180) + milliseconds(1));
    EXPECT_EQ(tracker.summary(t0 + seconds(180))->kind, LinkKind::Connected);
    EXPECT_EQ(tracker.next_wakeup(t0 + seconds(180)), milliseconds(1));
    auto s = tracker.summary(t0 + seconds(180) + milliseconds(1));
    EXPECT_EQ(s->kind, LinkKind::Disconnected);
    EXPECT_EQ(s->affected, (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(s->last_sync, 11);
    EXPECT_FALSE(tracker.next_wakeup(t0 + seconds(181)));
    // A new sync makes it connected again; the setting outlives a reset.
    tracker.apply(SourceEvent::synced(0, 12), t0 + seconds(200));
    EXPECT_EQ(tracker.summary(t0 + seconds(200))->kind, LinkKind::Connected);
    tracker.apply(plain(0, EventKind::Reset), t0 + seconds(200));
    tracker.apply(SourceEvent::synced(0, 13), t0 + seconds(200));
    EXPECT_EQ(tracker.next_wakeup(t0 + seconds(200)), seconds(180) + milliseconds(1));
    // Running activity keeps a source from going stale.
    tracker.apply(SourceEvent::progress(0, {0, 1}), t0 + seconds(300));
    EXPECT_EQ(tracker.summary(t0 + seconds(900))->kind, LinkKind::Syncing);
}

TEST(SourceTracker, TheDominantProgressGoesByKindThenByTheLastSource) {
    struct Case {
        Progress a;
        Progress b;
        Progress dominant;
    };
    for (const Case& c : std::vector<Case>{{{2, 5}, {0, 0}, {2, 5}},
                                           {{1, 0}, {0, 0}, {1, 0}},
                                           {{0, 3}, {1, 7}, {1, 7}},
                                           {{1, 1}, {1, 2}, {1, 2}},
                                           {{2, 1}, {7, 9}, {2, 1}}}) {
        SourceTracker tracker;
        tracker.apply(SourceEvent::progress(0, c.a), t0);
        tracker.apply(SourceEvent::progress(3, c.b), t0);
        const auto s = tracker.summary(t0);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->affected, (std::vector<std::uint8_t>{0, 3}));
        EXPECT_EQ(s->detail, (std::variant<std::monostate, std::uint8_t, Progress>(c.dominant)))
            << c.a.kind << " " << c.b.kind;
    }
}

} // namespace
