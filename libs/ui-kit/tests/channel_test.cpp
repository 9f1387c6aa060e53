#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <ui_kit/channel.hpp>
#include <vector>

namespace {

struct Sink {
    std::vector<std::vector<int>> batches;
};

class ChannelTest : public ::testing::Test {
protected:
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
};

TEST_F(ChannelTest, BoundedChannelRefusesWhenFullDrainsInOneBatchAndClosesAfterItsLastSender) {
    auto owner = app->make<Sink>();
    auto [tx, rx] = ui_kit::Channel<int>::bounded(64);
    std::vector<std::vector<int>> batches;
    auto drain = rx.drain_on(owner, [&](std::vector<int>&& batch) { batches.push_back(batch); });

    {
        auto second = tx;
        std::thread producer([&, s = std::move(second)]() mutable {
            for (int i = 0; i < 64; ++i)
                EXPECT_TRUE(s.try_send(i));
        });
        producer.join();
    }
    EXPECT_FALSE(tx.try_send(64));
    EXPECT_TRUE(batches.empty()); // nothing runs before the main thread's turn

    app->manual().run_until_idle();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].size(), 64u);
    EXPECT_EQ(batches[0].front(), 0);
    EXPECT_EQ(batches[0].back(), 63);

    EXPECT_FALSE(rx.is_closed());
    { auto last = std::move(tx); }
    EXPECT_TRUE(rx.is_closed());
}

TEST_F(ChannelTest, DrainStopsWithItsTaskOrItsOwner) {
    auto [tx, rx] = ui_kit::Channel<int>::unbounded();
    int delivered = 0;
    {
        auto owner = app->make<Sink>();
        auto drain = rx.drain_on(owner, [&](std::vector<int>&& b) { delivered += int(b.size()); });
        ASSERT_TRUE(tx.try_send(1));
        app->manual().run_until_idle();
        EXPECT_EQ(delivered, 1);
        drain.detach();
    }
    ASSERT_TRUE(tx.try_send(2)); // the owner is gone: nothing is delivered
    app->manual().run_until_idle();
    EXPECT_EQ(delivered, 1);

    auto owner = app->make<Sink>();
    {
        auto dropped =
            rx.drain_on(owner, [&](std::vector<int>&& b) { delivered += int(b.size()); });
    }
    ASSERT_TRUE(tx.try_send(3));
    app->manual().run_until_idle();
    EXPECT_EQ(delivered, 1);
    // What no drain took waits for the next one.
    std::vector<int> left;
    {
        auto later = rx.drain_on(
            owner, [&](std::vector<int>&& b) { left.insert(left.end(), b.begin(), b.end()); });
        app->manual().run_until_idle();
    }
    EXPECT_EQ(left, (std::vector<int>{2, 3}));
}

TEST_F(ChannelTest, ADrainHearsOnceAfterItsLastBatchThatTheChannelClosed) {
    auto owner = app->make<Sink>();
    std::vector<std::string> seen;
    auto [tx, rx] = ui_kit::Channel<int>::unbounded();
    auto drain = rx.drain_on(
        owner, [&](std::vector<int>&& b) { seen.push_back("batch " + std::to_string(b.size())); },
        [&] { seen.push_back("closed"); });
    auto copy = tx;
    ASSERT_TRUE(tx.try_send(1));
    { auto last = std::move(tx); }
    app->manual().run_until_idle();
    EXPECT_EQ(seen, (std::vector<std::string>{"batch 1"})); // one sender is left

    ASSERT_TRUE(copy.try_send(2));
    { auto last = std::move(copy); }
    app->manual().run_until_idle();
    EXPECT_EQ(seen, (std::vector<std::string>{"batch 1", "batch 1", "closed"}));

    // A drain begun on a channel that is closed already hears it at its first turn.
    std::vector<std::string> late;
    auto [tx2, rx2] = ui_kit::Channel<int>::bounded(4);
    { auto gone = std::move(tx2); }
    auto drain2 = rx2.drain_on(
        owner, [&](std::vector<int>&&) { late.push_back("batch"); },
        [&] { late.push_back("closed"); });
    app->manual().run_until_idle();
    EXPECT_EQ(late, (std::vector<std::string>{"closed"}));
}

TEST_F(ChannelTest, SendingAfterShutdownOrWithoutReceiverIsANoOp) {
    auto [full_tx, full_rx] = ui_kit::Channel<int>::bounded(1);
    ASSERT_TRUE(full_tx.try_send(1));
    EXPECT_FALSE(full_tx.try_send(2));
    EXPECT_FALSE(full_tx.receiver_gone()); // full, not gone

    auto [tx, rx] = ui_kit::Channel<int>::unbounded();
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.try_send(1));
    EXPECT_TRUE(tx.receiver_gone());

    auto [tx2, rx2] = ui_kit::Channel<int>::unbounded();
    app->shutdown();
    EXPECT_FALSE(tx2.try_send(1));
    { auto gone = std::move(tx2); }
    EXPECT_TRUE(rx2.is_closed()); // no sender, and nothing was kept
}

} // namespace
