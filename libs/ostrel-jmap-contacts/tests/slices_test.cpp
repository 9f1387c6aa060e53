#include <atomic>
#include <gtest/gtest.h>
#include <ostrel_jmap_contacts/slices.hpp>
#include <set>
#include <thread>

namespace ostrel_jmap_contacts::slices {
namespace {

struct Piece {
    std::size_t number = 0;
    int done = 0;
    std::thread::id by;
};

// Every piece is worked on exactly once, whatever thread takes it, and comes back in the order it
// was added; a stream finished once takes pieces again (the load starts over after a retry).
TEST(Stream, EachPieceOnceAndInOrderAlsoAfterAFinish) {
    std::atomic<int> calls{0};
    Stream<Piece> stream([&](Piece& p) {
        ++p.done;
        p.by = std::this_thread::get_id();
        ++calls;
    });
    for (const std::size_t count : {std::size_t{0}, std::size_t{3}, std::size_t{500}}) {
        calls = 0;
        for (std::size_t i = 0; i < count; ++i) {
            auto piece = std::make_unique<Piece>();
            piece->number = i;
            stream.add(std::move(piece), 64); // 500 pieces of 64 items start the helpers
        }
        const auto pieces = stream.finish();
        ASSERT_EQ(pieces.size(), count);
        EXPECT_EQ(calls.load(), static_cast<int>(count));
        std::set<std::thread::id> threads;
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(pieces[i]->number, i);
            EXPECT_EQ(pieces[i]->done, 1) << i;
            threads.insert(pieces[i]->by);
        }
        EXPECT_LE(threads.size(), helpers_for(count * 64) + 1);
    }
}

TEST(Stream, HelpersOnlyForLongLists) {
    EXPECT_EQ(helpers_for(0), 0u);
    EXPECT_EQ(helpers_for(511), 0u);
    EXPECT_LE(helpers_for(100'000), 4u);
}

} // namespace
} // namespace ostrel_jmap_contacts::slices
