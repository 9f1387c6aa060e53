#include "support/fake_mail_server.hpp"

#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_jmap/client/token_source.hpp>
#include <ostrel_jmap/sync/worker.hpp>

namespace {

namespace s = ostrel_jmap::sync;
namespace api = ostrel_jmap::mail::api;
namespace client = ostrel_jmap::client;
using ostrel_core::SharedString;
using Value = ostrel_jmap::client::json::Value;
using namespace std::chrono_literals;
using ostrel_test::email_summary;
using testing::ElementsAre;

// Monotonic and UTC time that move only by the waits; each wait is recorded, is answered as
// woken where the script says so, and the worker is stopped after `stop_after` waits.
class FakeClock final : public s::WorkerClock {
public:
    std::chrono::steady_clock::time_point mono{};
    s::Instant utc{1'000'000, 0};
    std::vector<std::chrono::nanoseconds> waits;
    std::set<std::size_t> woken_at; // 1-based wait numbers answered as woken
    std::size_t stop_after = 10;

    std::chrono::steady_clock::time_point now() override { return mono; }
    s::Instant utc_now() override { return utc; }
    bool wait(client::Handle& handle, std::chrono::nanoseconds timeout) override {
        waits.push_back(timeout);
        const bool woken = woken_at.contains(waits.size());
        if (!woken) {
            mono += timeout;
            utc.seconds += std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        }
        if (waits.size() >= stop_after) {
            handle.stop();
        }
        return woken;
    }
};

std::vector<std::int64_t> seconds(const std::vector<std::chrono::nanoseconds>& waits) {
    std::vector<std::int64_t> out;
    for (auto w : waits) {
        out.push_back(std::chrono::duration_cast<std::chrono::seconds>(w).count());
    }
    return out;
}

s::WorkerState worker(std::shared_ptr<client::Handle> handle, std::shared_ptr<FakeClock> clock) {
    s::WorkerState w;
    w.handle = std::move(handle);
    w.clock = std::move(clock);
    return w;
}

} // namespace

TEST(WorkerTiming, BackoffAndPollPeriod) {
    const std::vector<std::pair<std::uint32_t, std::int64_t>> backoffs = {
        {0, 2}, {1, 4}, {2, 8}, {3, 16}, {4, 32}, {5, 60}, {6, 60}, {40, 60}};
    for (const auto& [failures, wait] : backoffs) {
        EXPECT_EQ(s::backoff(failures).count(), wait) << failures;
    }
    EXPECT_EQ(s::poll_period(4s, false), 4s);
    EXPECT_EQ(s::poll_period(4s, true), 60s);
    EXPECT_EQ(s::poll_period(60s, true), 60s);
    EXPECT_EQ(s::poll_period(90s, true), 90s);
    EXPECT_EQ(s::wait_after(s::step::Pause{}, 3), 200ms);
    EXPECT_EQ(s::wait_after(s::step::Continue{}, 3), std::nullopt);
    EXPECT_EQ(s::wait_after(s::step::PassDone{}, 3), std::nullopt);
}

TEST(WorkerLoop, FailuresBackOffUntilAWakeStartsAgain) {
    auto handle = std::make_shared<client::Handle>();
    auto clock = std::make_shared<FakeClock>();
    clock->woken_at = {7};
    clock->stop_after = 9;
    std::vector<s::LinkState> states;
    handle->add_event_listener([&](const s::EngineEvent& e) {
        if (const auto* c = std::get_if<s::engine_event::LinkStateChanged>(&e)) {
            states.push_back(c->state);
        }
    });
    s::WorkerState w = worker(handle, clock);
    int connects = 0;
    w.connect = [&]() -> api::MailResult<s::Connection> {
        ++connects;
        return std::unexpected(api::MailError::of(api::MailError::Kind::Offline));
    };
    s::run_worker(std::move(w));

    EXPECT_THAT(seconds(clock->waits), ElementsAre(2, 4, 8, 16, 32, 60, 60, 2, 4));
    EXPECT_EQ(connects, 9);
    // Offline since the first failure; later failures keep that moment.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], s::LinkState(s::link_state::Offline{s::Instant{1'000'000, 0}}));
}

TEST(WorkerLoop, WithoutAConnectionItWaitsThePollPeriod) {
    for (const bool push : {false, true}) {
        auto handle = std::make_shared<client::Handle>();
        handle->set_push_connected(push);
        auto clock = std::make_shared<FakeClock>();
        clock->stop_after = 3;
        s::run_worker(worker(handle, clock));
        const std::int64_t period = push ? 60 : 4;
        EXPECT_THAT(seconds(clock->waits), ElementsAre(period, period, period)) << push;
        EXPECT_EQ(handle->link_state(), s::LinkState(s::link_state::Connecting{}));
    }
}

TEST(WorkerLoop, StopEndsAWaitAtOnce) {
    auto handle = std::make_shared<client::Handle>();
    s::WorkerState w;
    w.handle = handle;
    w.config.interval = std::chrono::hours(1);
    auto done = std::async(std::launch::async,
                           [w = std::move(w)]() mutable { s::run_worker(std::move(w)); });
    EXPECT_EQ(done.wait_for(50ms), std::future_status::timeout); // it waits for the period
    handle->stop();
    EXPECT_EQ(done.wait_for(10s), std::future_status::ready);
}

TEST(WorkerSteps, ConnectsListsThenPutsLocalWorkFirst) {
    ostrel_test::FakeMailServer server;
    const std::string older = server.add_email(email_summary("older", "2026-01-01T10:00:00Z"));
    const std::string newer = server.add_email(email_summary("newer", "2026-01-02T10:00:00Z"));
    auto handle = std::make_shared<client::Handle>();
    std::vector<std::size_t> events;
    handle->add_event_listener([&](const s::EngineEvent& e) { events.push_back(e.index()); });
    std::vector<s::Status> statuses;
    handle->add_status_observer([&](const s::Status& st) { statuses.push_back(st); });

    s::WorkerState w = worker(handle, std::make_shared<FakeClock>());
    w.connect = [&]() -> api::MailResult<s::Connection> {
        return ostrel_test::connection_to_a(server.client());
    };
    // Until there is nothing left to do.
    std::vector<std::size_t> outcomes;
    bool passed = false;
    for (int i = 0; i < 30; ++i) {
        s::StepOutcome o = s::run_step(w);
        outcomes.push_back(o.index());
        passed = passed || std::holds_alternative<s::step::PassDone>(o);
        EXPECT_FALSE(std::holds_alternative<api::MailError>(o)) << i;
        if (std::holds_alternative<s::step::Idle>(o)) {
            break;
        }
    }
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.back(), 1u); // Idle
    EXPECT_EQ(handle->link_state(), s::LinkState(s::link_state::Connected{}));
    // Folders first, then the first page of every folder, then the extras.
    const std::vector<std::string> methods = server.methods();
    ASSERT_GE(methods.size(), 3u);
    EXPECT_EQ(methods[0], "Mailbox/get");
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "Email/query"), 3);
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "Identity/get"), 1);
    {
        auto engine = handle->read();
        ASSERT_EQ(engine->folder_messages(SharedString("A/MI")).size(), 2u);
        EXPECT_EQ(engine->folder_messages(SharedString("A/MI"))[0].subject, "newer");
    }
    // The first pass asks for what changed meanwhile before it counts as up to date (the loop
    // reports the last sync when a pass is done), without waiting for the poll period.
    EXPECT_TRUE(passed);
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "Mailbox/changes"), 1);
    EXPECT_FALSE(std::any_of(statuses.begin(), statuses.end(), [](const s::Status& st) {
        return std::holds_alternative<s::status::LastSync>(st);
    }));

    // A queued operation goes before the opened message, which goes before everything else.
    const std::size_t before = server.methods().size();
    {
        auto engine = handle->change();
        ASSERT_TRUE(engine->queue_set_flagged(SharedString("A/" + older), true).has_value());
        EXPECT_EQ(engine->request_body(SharedString("A/" + newer), true), s::BodyRequest::Queued);
    }
    EXPECT_TRUE(std::holds_alternative<s::step::Continue>(s::run_step(w)));
    EXPECT_EQ(server.methods().at(before), "Email/set");
    EXPECT_TRUE(server.emails.at(older)["keywords"].value("$flagged", false));
    EXPECT_TRUE(handle->read()->state().outbox.empty());
    s::run_step(w);
    EXPECT_EQ(server.methods().at(before + 1), "Email/get");
    EXPECT_EQ(server.calls().back()[1]["ids"], Value::array({newer}));
}

TEST(WorkerLoop, ARefusedTokenRefreshSignsOutAndConnectsAfresh) {
    ostrel_test::FakeMailServer server;
    auto endpoint = std::make_shared<ostrel_test::ScriptedTransport>();
    endpoint->set_handler([](const ostrel_jmap::http::HttpRequest&) {
        return ostrel_jmap::http::HttpAnswer{R"({"error":"invalid_grant"})", {}, 400};
    });
    auto tokens = client::RefreshTokenSource::create(endpoint, "https://id.example/token", "velk",
                                                     std::string("r0"));
    auto handle = std::make_shared<client::Handle>();
    std::vector<s::LinkState> states;
    handle->add_event_listener([&](const s::EngineEvent& e) {
        if (const auto* c = std::get_if<s::engine_event::LinkStateChanged>(&e)) {
            states.push_back(c->state);
        }
    });
    auto clock = std::make_shared<FakeClock>();
    clock->stop_after = 2;
    s::WorkerState w = worker(handle, clock);
    int connects = 0;
    w.connect = [&]() -> api::MailResult<s::Connection> {
        ++connects;
        return ostrel_test::connection_to_a(
            client::Client(server.session(), server.transport, tokens));
    };
    s::run_worker(std::move(w));

    // Each session's first request is refused; the worker signs out and connects again.
    EXPECT_EQ(connects, 2);
    EXPECT_THAT(states, ElementsAre(s::LinkState(s::link_state::Syncing{}),
                                    s::LinkState(s::link_state::SignInRequired{}),
                                    s::LinkState(s::link_state::Syncing{}),
                                    s::LinkState(s::link_state::SignInRequired{})));
    EXPECT_EQ(handle->link_state(), s::LinkState(s::link_state::SignInRequired{}));
    // The connect in between succeeds, so each refusal waits the first back-off again.
    EXPECT_THAT(seconds(clock->waits), ElementsAre(2, 2));
    EXPECT_TRUE(server.calls().empty()); // nothing reached the mail server
}
