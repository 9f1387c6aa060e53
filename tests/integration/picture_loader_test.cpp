// The picture loader against a real HTTPS server (Python's, tests/peers/picture-server) with
// the certificate of the test CA that tests/peers/up made.
#include "picture_server.hpp"

#include <QGuiApplication>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <html_view/fetch.hpp>
#include <html_view/view/html_view.hpp>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <test_support/eventually.hpp>
#include <ui_kit/app.hpp>
#include <unistd.h>

namespace {

using html_view::fetch::FetchError;
using html_view::fetch::FetchLimits;
using html_view::fetch::https_get;

// An unset variable and an empty one both give "", since a string must not be built from a null
// pointer.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

class PictureLoader : public ::testing::Test {
protected:
    // The skip request counts only when a peer variable is missing: with both set, the tests run
    // even if OSTREL_SKIP_PEER_TESTS is set. Without the peers and without that request the test
    // fails, so a forgotten setup is noticed.
    void SetUp() override {
        const std::string dir = env("OSTREL_PEERS_DIR");
        const std::string ca = env("OSTREL_TEST_CA");
        if (dir.empty() || ca.empty()) {
            if (!env("OSTREL_SKIP_PEER_TESTS").empty())
                GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)";
            FAIL() << "peers not running (tests/peers/up); OSTREL_SKIP_PEER_TESTS=1 skips the "
                      "real-server tests";
        }
        ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
        // Started after the CA path is in the environment and before the first request. Each test
        // gets a server of its own, so its counters start fresh.
        server_.emplace(dir);
        ASSERT_FALSE(server_->origin.empty()) << "the picture server did not start";
        origin_ = server_->origin;
    }
    std::string url(const char* path) const { return origin_ + path; }

    // Optional because the directory is known only in SetUp. It ends with the fixture, after
    // TearDown, so a view is gone before its server.
    std::optional<ostrel_test::PictureServer> server_;
    std::string origin_;
};

TEST_F(PictureLoader, LoadsOverVerifiedTlsAndRefusesWhatItMustNot) {
    auto logo = https_get(url("/hop/4"), FetchLimits{}); // five redirects
    ASSERT_TRUE(logo.has_value()) << logo.error().detail;
    // The first four bytes of the PNG signature; the hex escape ends at "P", which is no hex
    // digit.
    EXPECT_TRUE(logo->starts_with("\x89PNG"));

    // The answer's body is searched for header names. The search is case-sensitive and counts on
    // lower-case names.
    auto headers = https_get(url("/headers"), FetchLimits{});
    ASSERT_TRUE(headers.has_value());
    for (const char* name : {"cookie", "referer", "authorization"})
        EXPECT_EQ(headers->find(name), std::string::npos) << *headers;

    struct Case {
        const char* path;
        FetchError::Kind kind;
    };
    // Each path must fail for its own reason, not just fail. /hop/5 is one step beyond the /hop/4
    // that loaded above, so the pair marks the redirect limit from both sides.
    for (const Case& c : {Case{"/to-http", FetchError::Kind::NotHttps},
                          Case{"/hop/5", FetchError::Kind::TooManyRedirects},
                          Case{"/big", FetchError::Kind::TooLarge}}) {
        auto result = https_get(url(c.path), FetchLimits{});
        ASSERT_FALSE(result.has_value()) << c.path;
        EXPECT_EQ(result.error().kind, c.kind) << c.path << ": " << result.error().detail;
    }
}

TEST_F(PictureLoader, AStalledTransferEndsAfterFifteenSeconds) {
    const auto start = std::chrono::steady_clock::now();
    auto result = https_get(url("/stall"), FetchLimits{});
    // Taken right after the call, on a clock that changes of the system time do not move. The
    // lower bound leaves 100 ms of slack below the fifteen seconds.
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, FetchError::Kind::Timeout);
    EXPECT_GE(took, std::chrono::milliseconds(14'900));
    EXPECT_LT(took, std::chrono::seconds(20));
}

// The view of a mail body with many remote pictures, allowed, on the real loader: the server
// counts what reaches it.
class PictureLoaderView : public PictureLoader {
protected:
    using HtmlView = html_view::view::HtmlView;

    void SetUp() override {
        PictureLoader::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so without
        // this check the view would be built with no server behind it.
        if (IsSkipped() || HasFatalFailure())
            return;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Qt keeps referring to argc and argv for as long as the application lives, so they are
        // static like the application itself, which is made once per process.
        static int argc = 1;
        static char name[] = "picture-loader-test";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr)
            static QGuiApplication gui(argc, argv);
        app_ = ui_kit::App::for_tests();
        view_.emplace(HtmlView::create(""));
        update([](HtmlView& v, HtmlView::Context& c) {
            v.set_viewport(c, html_view::view::ViewGeometry{800, 600, 1, 800, 600});
            v.set_image_loader(c, html_view::fetch::https_loader());
        });
    }
    void TearDown() override {
        // The view goes before the app it was made under, the reverse of SetUp.
        view_.reset();
        app_.reset();
        PictureLoader::TearDown();
    }

    template <class F> void update(F&& fn) {
        view_->update([&](HtmlView& v, HtmlView::Context& c) { fn(v, c); });
    }
    const HtmlView& state() const { return view_->read(); }

    // Shows a body of `count` pictures under `path`, waits for its layout and allows them.
    void show_pictures(const std::string& path, int count) {
        // Every picture gets a URL of its own, from path + "0" up to path + (count - 1), so no two
        // of them can share one fetch.
        std::string html = "<body>";
        for (int i = 0; i < count; ++i)
            html +=
                "<img width=\"2\" height=\"2\" src=\"" + origin_ + path + std::to_string(i) + "\">";
        html += "</body>";
        update([&](HtmlView& v, HtmlView::Context& c) { v.set_html(c, std::move(html)); });
        ASSERT_TRUE(pump_until([&] {
            // Rendering on every turn drives the layout forward; the wait ends when it is current
            // and has counted all the pictures.
            update([](HtmlView& v, HtmlView::Context& c) { v.render(c); });
            return state().layout_current() &&
                   state().remote_image_count() == static_cast<std::uint64_t>(count);
        })) << "the layout did not come";
        update([](HtmlView& v, HtmlView::Context& c) { v.allow_remote_images(c); });
    }

    // Runs the view's queued work until `done` holds.
    template <class Done> bool pump_until(Done&& done) {
        return test_support::eventually(
            [&] {
                // The queued work runs only when asked to here, so each check of done() comes
                // after a full turn. The wait gives up after 60 seconds and returns false.
                app_->manual().run_until_idle();
                return done();
            },
            std::chrono::seconds(60));
    }

    // Reads "name value" pairs up to the first thing that does not fit. A failed request gives an
    // empty map, in which a looked-up name reads as 0.
    std::map<std::string, long> stats() const {
        std::map<std::string, long> out;
        auto text = https_get(url("/stats"), FetchLimits{});
        if (!text)
            return out;
        std::istringstream in(*text);
        std::string name;
        long value = 0;
        while (in >> name >> value)
            out[name] = value;
        return out;
    }

    // Declared before the view, so that even without TearDown it would be destroyed after it.
    std::unique_ptr<ui_kit::App> app_;
    std::optional<ui_kit::Handle<HtmlView>> view_;
};

TEST_F(PictureLoaderView, ManyPicturesAreFetchedAFewAtATimeAndCancelledWithTheMessage) {
    show_pictures("/pic/", 20'000);
    ASSERT_TRUE(pump_until(
        [&] { return state().fetches_busy() == 0 && state().fetching_pictures().empty(); }));
    auto seen = stats();
    // Of 20'000 allowed pictures only 200 are fetched, and the server never saw more than six at
    // once.
    EXPECT_EQ(seen["pic"], 200);
    EXPECT_LE(seen["most"], 6);
    EXPECT_EQ(state().pictures().totals().entries, 200u);
    EXPECT_TRUE(state().failed_pictures().empty());

    // The next message stalls its server; showing another one ends its open requests.
    show_pictures("/hold/", 20'000);
    // Stalled requests do not finish, so the count stays at six while the other pictures wait
    // their turn.
    ASSERT_TRUE(pump_until([&] { return stats()["open"] == 6; }));
    update([](HtmlView& v, HtmlView::Context& c) { v.set_html(c, "<p>Weiter</p>"); });
    ASSERT_TRUE(pump_until([&] {
        // open == 0 alone would also hold for the empty map of a failed request; ended == 6 shows
        // that the numbers really came.
        auto now = stats();
        return now["open"] == 0 && now["ended"] == 6;
    })) << "the server still holds requests";
    ASSERT_TRUE(pump_until([&] { return state().fetches_busy() == 0; }));
    seen = stats();
    // Still six: none of the waiting pictures was requested after the message changed.
    EXPECT_EQ(seen["hold"], 6);
    EXPECT_LE(seen["most"], 6);
}

TEST_F(PictureLoaderView, TransfersOfAClosedViewStillEndAtTheServer) {
    // A time limit far beyond the wait below: only the stop can end the transfers.
    html_view::view::HtmlViewOptions options;
    // Ten minutes against the 60 seconds of pump_until.
    options.limits.timeout = std::chrono::minutes(10);
    // Replaces the view from SetUp, so viewport and loader must be set again.
    view_.emplace(HtmlView::create("", std::move(options)));
    update([](HtmlView& v, HtmlView::Context& c) {
        v.set_viewport(c, html_view::view::ViewGeometry{800, 600, 1, 800, 600});
        v.set_image_loader(c, html_view::fetch::https_loader());
    });
    show_pictures("/hold/", 50);
    ASSERT_TRUE(pump_until([&] { return stats()["open"] == 6; }));
    // Destroys the view with six transfers open; the app stays, so pump_until can go on running
    // queued work.
    view_.reset();
    // Nobody waited for them, yet they see the stop and close their connections.
    ASSERT_TRUE(pump_until([&] {
        auto now = stats();
        return now["open"] == 0 && now["ended"] == 6;
    })) << "the server still holds requests";
    EXPECT_EQ(stats()["hold"], 6);
}

} // namespace
