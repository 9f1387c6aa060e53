// The picture loader against a real HTTPS server (Python's, tests/peers/picture-server) with
// the certificate of the test CA that tests/peers/up made.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <html_view/fetch.hpp>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using html_view::fetch::FetchError;
using html_view::fetch::FetchLimits;
using html_view::fetch::https_get;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

class PictureLoader : public ::testing::Test {
protected:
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
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            const std::string cert = dir + "/tls/server.pem";
            const std::string key = dir + "/tls/server.key";
            ::execl("/usr/bin/python3", "python3", OSTREL_PICTURE_SERVER, "--cert", cert.c_str(),
                    "--key", key.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* from = ::fdopen(out[0], "r");
        char line[32] = {};
        ASSERT_NE(std::fgets(line, sizeof line, from), nullptr)
            << "the picture server did not start";
        std::fclose(from);
        origin_ = "https://127.0.0.1:" + std::string(line, std::strcspn(line, "\n"));
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::string url(const char* path) const { return origin_ + path; }

    pid_t pid_ = -1;
    std::string origin_;
};

TEST_F(PictureLoader, LoadsOverVerifiedTlsAndRefusesWhatItMustNot) {
    auto logo = https_get(url("/hop/4"), FetchLimits{}); // five redirects
    ASSERT_TRUE(logo.has_value()) << logo.error().detail;
    EXPECT_TRUE(logo->starts_with("\x89PNG"));

    auto headers = https_get(url("/headers"), FetchLimits{});
    ASSERT_TRUE(headers.has_value());
    for (const char* name : {"cookie", "referer", "authorization"})
        EXPECT_EQ(headers->find(name), std::string::npos) << *headers;

    struct Case {
        const char* path;
        FetchError::Kind kind;
    };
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
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, FetchError::Kind::Timeout);
    EXPECT_GE(took, std::chrono::milliseconds(14'900));
    EXPECT_LT(took, std::chrono::seconds(20));
}

} // namespace
