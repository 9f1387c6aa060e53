// The tasks source's two channels fed by the real task sync against Radicale (behind the
// bearer-token TLS front of tests/peers): a front that answers nothing puts 0 into the link
// feed, the server back 1, each with a Changed for the module; the UI runtime runs headless on
// the test's thread.
#include "../../apps/ostrel/tests/source_loads.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel/sources/host/events.hpp>
#include <ostrel_caldav_tasks/lib.hpp>
#include <test_support/eventually.hpp>
#include <ui_kit/app.hpp>

namespace {

using namespace ostrel::sources::host;
using namespace std::chrono_literals;
namespace tasks = ostrel_caldav_tasks;
namespace fs = std::filesystem;

// An unset variable comes out as an empty string, since a std::string must not be built from null;
// SetUp therefore treats unset and empty alike.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Opens the file anew on each call and takes its first line, so a token replaced on disk is used
// from the next call on. Nothing is cached, which leaves invalidate() with nothing to drop.
class FileTokens final : public tasks::remote::TokenSource {
public:
    explicit FileTokens(std::string path) : path_(std::move(path)) {}
    std::expected<std::string, ostrel_jmap::client::AuthError> access_token() override {
        std::ifstream in(path_);
        std::string token;
        std::getline(in, token);
        return token;
    }
    void invalidate() override {}

private:
    std::string path_;
};

class RadicaleTaskSource : public ::testing::Test {
protected:
    void SetUp() override {
        url_ = env("OSTREL_CALDAV_URL");
        user_ = env("OSTREL_CALDAV_USER");
        token_file_ = env("OSTREL_CALDAV_TOKEN_FILE");
        down_file_ = env("OSTREL_CALDAV_DOWN_FILE");
        const std::string ca = env("OSTREL_TEST_CA");
        // One missing variable is enough to stop here. The skip variable is read only in that
        // case, so with a complete environment the test runs even if it is set.
        if (url_.empty() || user_.empty() || token_file_.empty() || down_file_.empty() ||
            ca.empty()) {
            if (!env("OSTREL_SKIP_PEER_TESTS").empty())
                GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)";
            FAIL() << "Radicale peer not running (tests/peers/up); OSTREL_SKIP_PEER_TESTS=1 "
                      "skips the real-server tests";
        }
        ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
    }
    // Also runs after a SetUp that failed or skipped, when the path may still be empty. Removing
    // the file here keeps an ASSERT that ends the test early from leaving the front down for the
    // next one.
    void TearDown() override {
        if (!down_file_.empty())
            fs::remove(down_file_);
    }

    std::string url_, user_, token_file_, down_file_;
};

TEST_F(RadicaleTaskSource, LosingAndRegainingTheServerReachesTheLinkFeedWithAChangeForTheModule) {
    auto app = ui_kit::App::for_tests();
    tasks::lib::TaskSyncSettings settings;
    settings.default_list_name = "Aufgaben";
    // Far longer than the 20 s waits below, so the passes the test waits for come from
    // request_sync(), not from the timer.
    settings.interval = 1h;
    auto store = tasks::lib::start_task_sync(std::make_shared<FileTokens>(token_file_),
                                             url_ + "/jmap/session", user_, settings);
    auto [sink, feed] = event_channel();
    auto [sender, events] = EventChannel::unbounded();
    listen_to_tasks(store, std::move(sink), std::move(sender));

    std::vector<std::uint8_t> values;
    std::vector<SourceEvent> changes;
    // Asks for passes until the feed has carried `value`.
    const auto carried = [&](std::uint8_t value) {
        return test_support::eventually(
            [&] {
                store.request_sync();
                for (const auto v : ostrel_test::drained(feed, *app))
                    values.push_back(v);
                for (const auto e : ostrel_test::drained(events, *app))
                    changes.push_back(e);
                // Only the newest value ends the wait, while `values` keeps everything drained on
                // the way: a feed of 0, 1, 0 would satisfy carried(0) but fail the comparison with
                // {0} afterwards.
                return !values.empty() && values.back() == value;
            },
            20s, 100ms);
    };

    // The store reports changes of reachability only, so a first pass that reaches the server
    // says nothing.
    ASSERT_TRUE(test_support::eventually(
        [&] {
            store.request_sync();
            return !store.lists().empty();
        },
        20s, 100ms));
    EXPECT_EQ(ostrel_test::drained(feed, *app), std::vector<std::uint8_t>{});

    // The temporary stream closes at the end of this statement, so the file is complete before the
    // first poll.
    std::ofstream(down_file_) << "down";
    ASSERT_TRUE(carried(0));
    EXPECT_EQ(values, std::vector<std::uint8_t>{0});
    EXPECT_NE(std::find(changes.begin(), changes.end(), SourceEvent::Changed), changes.end());

    fs::remove(down_file_);
    // Without clearing, `values` would end as {0, 1}, and the Changed of the outage would satisfy
    // the last check without a new one.
    values.clear();
    changes.clear();
    ASSERT_TRUE(carried(1));
    EXPECT_EQ(values, std::vector<std::uint8_t>{1});
    EXPECT_NE(std::find(changes.begin(), changes.end(), SourceEvent::Changed), changes.end());

    store.shutdown();
}

} // namespace
