/*
 * Checks apply_with_retry on a manual clock: how often it asks for the invitation, how often it
 * offers it, and what ends the attempts. A Window supplies the three callbacks, recording what the
 * task does and steering what the callbacks answer. A test starts the task, runs the executor
 * until idle for the first attempt, then moves the clock for the later ones and compares the
 * counters.
 */
#include <gtest/gtest.h>
#include <ostrel/wiring/invitation_retry.hpp>
#include <ui_kit/app.hpp>

namespace {

using namespace ostrel::wiring;
using namespace std::chrono_literals;
namespace store = ostrel_core::store;

// The mail source's fetch, the shell's apply and the module's shown message, recorded.
struct Window {
    int fetches = 0;
    int failing_fetches = 0; // the first ones fail
    std::vector<std::string> offered;
    int handled_at = 0; // the offer that is taken; 0: none
    std::optional<std::string> shown = "m1";
    bool window_gone = false;

    // The callbacks capture this, so the Window must stay in place and outlive the task that holds
    // them.
    InvitationRetry retry() {
        InvitationRetry r;
        r.fetch = [this]() -> std::expected<InvitationData, store::MailSourceError> {
            // Counts the call before comparing: with failing_fetches 4, calls 1 to 4 fail and call
            // 5 delivers.
            if (++fetches <= failing_fetches) {
                return std::unexpected(store::mail_error::Offline{});
            }
            return std::make_shared<const std::string>("BEGIN:VCALENDAR");
        };
        r.apply = [this](const InvitationData& data) -> std::optional<bool> {
            if (window_gone) {
                return std::nullopt;
            }
            offered.push_back(*data);
            // The size is at least 1 here, so handled_at 0 never matches and the offer stays
            // untaken.
            return static_cast<int>(offered.size()) == handled_at;
        };
        r.shown_message = [this] { return shown; };
        r.message = "m1";
        return r;
    }
};

class InvitationRetryTest : public testing::Test {
protected:
    void advance(std::chrono::milliseconds ms) { app->manual().advance(ms); }
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
};

TEST_F(InvitationRetryTest, AttemptsEndAtTheLimitAtTheTakingOrWhenTheMessageIsGone) {
    struct Case {
        const char* name;
        int failing_fetches;
        int handled_at;
        int shown_until; // the message is replaced after this many offers; 0: stays
        int offers;
        int fetches;
        int attempts;
    };
    // In the fourth row, attempts 1 to 4 fail to fetch and attempt 5 fetches and offers; attempts
    // 6 to 10 offer the same data again. That makes 5 fetches, 6 offers and 10 attempts.
    const std::vector<Case> cases = {
        {"still shown: ten attempts and no more", 0, 0, 0, 10, 1, 10},
        {"the calendar takes the third offer", 0, 3, 0, 3, 1, 3},
        {"another message after the second offer", 0, 0, 2, 2, 1, 2},
        {"failed fetches count as attempts and are fetched again", 4, 0, 0, 6, 5, 10},
        {"every fetch fails", 10, 0, 0, 0, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.failing_fetches = c.failing_fetches;
        w.handled_at = c.handled_at;
        auto r = w.retry();
        if (c.shown_until > 0) {
            auto apply = r.apply;
            // Replaces the message during the offer, so this offer still counts and the next check
            // finds m2 instead of m1.
            r.apply = [&w, apply, c](const InvitationData& data) {
                auto handled = apply(data);
                if (static_cast<int>(w.offered.size()) == c.shown_until) {
                    w.shown = "m2";
                }
                return handled;
            };
        }
        // Held by the retry's callbacks; let go as soon as the last attempt is made.
        auto held = std::make_shared<int>(0);
        std::weak_ptr<int> weak_held = held;
        r.shown_message = [shown = std::move(r.shown_message), held = std::move(held)] {
            return shown();
        };
        auto task = apply_with_retry(std::move(r));
        app->manual().run_until_idle();
        EXPECT_EQ(w.fetches, 1);
        // The first attempt ran without a delay, so ten attempts need nine delays.
        advance(kInvitationRetryDelay * (c.attempts - 1));
        EXPECT_TRUE(weak_held.expired());
        // Another minute shows that no attempt follows the last one.
        advance(60s);
        EXPECT_EQ(static_cast<int>(w.offered.size()), c.offers);
        EXPECT_EQ(w.fetches, c.fetches);
    }
}

TEST_F(InvitationRetryTest, AttemptsAreTwoSecondsApart) {
    Window w;
    auto task = apply_with_retry(w.retry());
    app->manual().run_until_idle();
    ASSERT_EQ(w.offered.size(), 1U);
    advance(1'999ms);
    EXPECT_EQ(w.offered.size(), 1U);
    advance(1ms);
    EXPECT_EQ(w.offered.size(), 2U);
    // Eight more delays bring the count from 2 to the limit of 10.
    advance(16s);
    EXPECT_EQ(w.offered.size(), 10U);
}

TEST_F(InvitationRetryTest, AGoneWindowOrADroppedTaskEndsTheRetries) {
    Window gone;
    auto first = apply_with_retry(gone.retry());
    app->manual().run_until_idle();
    gone.window_gone = true;
    advance(60s);
    EXPECT_EQ(gone.offered.size(), 1U);

    Window dropped;
    auto second = apply_with_retry(dropped.retry());
    app->manual().run_until_idle();
    advance(2s);
    second.cancel();
    advance(60s);
    EXPECT_EQ(dropped.offered.size(), 2U);

    Window none_shown;
    // With no message shown, the first offer is still made; the retries end after it.
    none_shown.shown = std::nullopt;
    auto third = apply_with_retry(none_shown.retry());
    advance(60s);
    EXPECT_EQ(none_shown.offered.size(), 1U);
}

} // namespace
