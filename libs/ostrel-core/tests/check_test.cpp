#include <cstdio>
#include <gtest/gtest.h>
#include <ostrel_core/check.hpp>

namespace {

void hook_says_where(std::string_view message, const std::source_location& where) noexcept {
    std::fprintf(stderr, "hook: %.*s at line %u\n", static_cast<int>(message.size()),
                 message.data(), static_cast<unsigned>(where.line()));
}

} // namespace

TEST(CheckDeathTest, FailedCheckEndsTheProcessWithItsMessage) {
    EXPECT_DEATH(ostrel_core::check::that(1 + 1 == 3, "arithmetic broke"), "arithmetic broke");
    EXPECT_DEATH(ostrel_core::check::unreachable("unknown kind 7"), "unknown kind 7");
}

TEST(CheckDeathTest, TheInstalledHookRunsFirstAndTheProcessStillEnds) {
    EXPECT_DEATH(
        {
            ostrel_core::check::set_fatal_hook(&hook_says_where);
            ostrel_core::check::fail("invariant");
        },
        "hook: invariant at line");
}

TEST(Check, HoldingConditionReturns) {
    ostrel_core::check::that(true, "never shown");
    SUCCEED();
}
