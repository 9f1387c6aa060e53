// The mail engine stepped by hand against the fake JMAP server, for the module's server tests:
// a worker clock that moves only by its own waits, and the engine's events kept until taken.
#pragma once

#include "../../ostrel-jmap/tests/support/fake_mail_server.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_jmap/client/mail_store.hpp>
#include <ostrel_jmap/sync/worker.hpp>
#include <variant>
#include <vector>

namespace engine_steps {

namespace s = ostrel_jmap::sync;
namespace api = ostrel_jmap::mail::api;
namespace client = ostrel_jmap::client;

// Wall time from `start` seconds on; stepping by hand never waits.
class ManualClock final : public s::WorkerClock {
public:
    explicit ManualClock(std::int64_t start) : start_(start) {}
    std::chrono::steady_clock::time_point mono{};
    std::chrono::steady_clock::time_point now() override { return mono; }
    s::Instant utc_now() override {
        return s::Instant{
            start_ +
                std::chrono::duration_cast<std::chrono::seconds>(mono.time_since_epoch()).count(),
            0};
    }
    bool wait(client::Handle&, std::chrono::nanoseconds timeout) override {
        mono += std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
        return false;
    }

private:
    std::int64_t start_;
};

// An engine connected to the server's account "A" through the client `make_client` gives.
struct Engine {
    std::shared_ptr<client::Handle> handle = std::make_shared<client::Handle>();
    s::WorkerState worker;
    std::vector<s::EngineEvent> events;

    Engine(std::function<client::Client()> make_client, std::int64_t start) {
        handle->add_event_listener([this](const s::EngineEvent& e) { events.push_back(e); });
        worker.handle = handle;
        worker.clock = std::make_shared<ManualClock>(start);
        worker.connect = [make_client =
                              std::move(make_client)]() -> api::MailResult<s::Connection> {
            return ostrel_test::connection_to_a(make_client());
        };
    }
    Engine(const Engine&) = delete;

    // Steps until one finds nothing to do; every step must succeed.
    void until_idle() {
        for (int i = 0; i < 50; ++i) {
            const s::StepOutcome o = s::run_step(worker);
            ASSERT_FALSE(std::holds_alternative<api::MailError>(o))
                << std::get<api::MailError>(o).text;
            if (std::holds_alternative<s::step::Idle>(o))
                return;
        }
        FAIL() << "the worker never ran out of work";
    }
};

} // namespace engine_steps
