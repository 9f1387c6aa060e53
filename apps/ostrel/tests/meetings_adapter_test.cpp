// The meetings adapter: its address cache is filled by one lookup thread at a time, holds for
// 3599 whole seconds, is emptied by a sign-in change (a lookup of the old sign-in stores
// nothing) and by a refused new meeting; the service calls go to an HTTPS service in the test
// process.
#include "log_env.hpp"
#include "portal_server.hpp"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <ostrel/sources/meetings/meetings_adapter.hpp>
#include <test_support/eventually.hpp>

namespace meetings = ostrel::sources::meetings;
namespace jm = ostrel_jmap::meetings;
using test_support::eventually;

namespace {

// A lookup whose answer the test sets, and which waits while the test holds it.
struct Lookup {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<std::string> answer;
    bool held = false;
    int calls = 0;

    meetings::MeetingsAdapter::AddressFunction function() {
        return [this] {
            std::unique_lock lock(mutex);
            ++calls;
            cv.wait(lock, [&] { return !held; });
            return answer;
        };
    }
    void set(std::optional<std::string> a, bool hold = false) {
        std::lock_guard lock(mutex);
        answer = std::move(a);
        held = hold;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        cv.notify_all();
    }
    int call_count() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

struct FakeClock {
    std::shared_ptr<std::atomic<std::int64_t>> millis =
        std::make_shared<std::atomic<std::int64_t>>(0);
    meetings::MeetingsAdapter::Now function() const {
        return [m = millis] {
            return meetings::Clock::time_point(std::chrono::milliseconds(m->load()));
        };
    }
    void advance(std::chrono::milliseconds by) { *millis += by.count(); }
};

meetings::MeetingsAdapter::SessionFunction signed_in() {
    return [] { return ostrel_test::Portal::account(); };
}

bool settled(const meetings::MeetingsAdapter& adapter) {
    return eventually([&] { return !adapter.refreshing(); });
}

jm::MeetingRequest request() {
    jm::MeetingRequest r;
    r.uid = "termin-1";
    r.title = "Abstimmung";
    r.start = ostrel_core::meeting::CivilDateTime(std::chrono::hours(24 * 20000 + 9));
    r.end = r.start + std::chrono::hours(1);
    r.time_zone = "Europe/Berlin";
    return r;
}

} // namespace

TEST(MeetingsAdapter, TheAddressIsLookedUpOnceAndHoldsFor3599SecondsNot3600) {
    Lookup lookup;
    lookup.set("https://meet.example.org", true);
    FakeClock clock;
    meetings::MeetingsAdapter adapter(signed_in(), lookup.function(), std::nullopt,
                                      clock.function());

    // Until the first lookup ends: nothing known, and asking again starts no second one.
    ASSERT_TRUE(eventually([&] { return lookup.call_count() == 1; }));
    EXPECT_FALSE(adapter.is_available());
    EXPECT_FALSE(adapter.is_available());
    EXPECT_FALSE(adapter.is_meeting_link("https://meet.example.org/raum/1"));
    lookup.release();
    ASSERT_TRUE(settled(adapter));
    EXPECT_TRUE(adapter.is_available());
    EXPECT_TRUE(adapter.is_meeting_link("https://meet.example.org/raum/1"));
    EXPECT_FALSE(adapter.is_meeting_link("https://other.example.org/raum/1"));

    // Only whole seconds count: 3599.999 s is still 3599.
    for (const auto step : {std::chrono::milliseconds(3'599'000), std::chrono::milliseconds(999)}) {
        clock.advance(step);
        EXPECT_TRUE(adapter.is_available());
        EXPECT_FALSE(adapter.refreshing());
        ASSERT_TRUE(settled(adapter));
        EXPECT_EQ(lookup.call_count(), 1);
    }

    clock.advance(std::chrono::milliseconds(1));
    lookup.set(std::nullopt);
    adapter.is_available();
    ASSERT_TRUE(settled(adapter));
    EXPECT_EQ(lookup.call_count(), 2);
    // A lookup that finds nothing replaces the address too.
    EXPECT_FALSE(adapter.is_available());
    EXPECT_FALSE(adapter.is_meeting_link("https://meet.example.org/raum/1"));
}

// The lookup runs on a thread of its own, which has an alternate signal stack so that an overflow
// there still writes a crash report.
TEST(MeetingsAdapter, TheLookupThreadHasAnAlternateSignalStack) {
    auto seen = std::make_shared<std::atomic<int>>(-1);
    FakeClock clock;
    meetings::MeetingsAdapter adapter(
        signed_in(),
        [seen]() -> std::optional<std::string> {
            stack_t current{};
            *seen = ::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
            return std::nullopt;
        },
        std::nullopt, clock.function());
    ASSERT_TRUE(settled(adapter));
    ASSERT_TRUE(eventually([&] { return *seen != -1; }));
    EXPECT_EQ(*seen, 1);
}

TEST(MeetingsAdapter, ASignInChangeEmptiesTheCacheAndALookupOfTheOldSignInStoresNothing) {
    Lookup lookup;
    lookup.set("https://alt.example.org");
    auto generation = std::make_shared<std::atomic<std::uint64_t>>(7);
    meetings::MeetingsAdapter adapter(signed_in(), lookup.function(),
                                      [generation] { return generation->load(); });
    ASSERT_TRUE(settled(adapter));
    ASSERT_TRUE(adapter.is_available());

    // Another account: the cache empties and a lookup starts, held until the next change.
    lookup.set("https://alt.example.org", true);
    ++*generation;
    EXPECT_FALSE(adapter.is_available());
    ASSERT_TRUE(eventually([&] { return lookup.call_count() == 2; }));
    ++*generation;
    EXPECT_FALSE(adapter.is_available());
    lookup.set("https://neu.example.org");
    lookup.release();
    ASSERT_TRUE(settled(adapter));
    EXPECT_FALSE(adapter.is_meeting_link("https://alt.example.org/raum/1"));

    // Nothing was stored, so the next use looks up the new account's service.
    adapter.is_available();
    ASSERT_TRUE(settled(adapter));
    EXPECT_EQ(lookup.call_count(), 3);
    EXPECT_TRUE(adapter.is_meeting_link("https://neu.example.org/raum/1"));
}

TEST(MeetingsAdapter, TheServiceCallsNeedTheAddressAndTheSignInAndARefusalForgetsTheAddress) {
    ostrel_test::Portal service;
    Lookup lookup;
    lookup.set(service.base());
    bool session_asked = false;
    const meetings::MeetingsAdapter::SessionFunction signed_out = [&session_asked] {
        session_asked = true;
        return std::expected<ostrel_jmap::sign_in::AccountConnection,
                             ostrel_jmap::client::AuthError>(
            std::unexpected(ostrel_jmap::client::AuthError::of(
                ostrel_jmap::client::AuthError::Kind::SignInRequired)));
    };

    {
        Lookup nothing;
        meetings::MeetingsAdapter adapter(signed_out, nothing.function(), std::nullopt);
        ASSERT_TRUE(settled(adapter));
        const jm::MeetingError not_available{jm::MeetingError::NotAvailable{}};
        EXPECT_EQ(adapter.create_meeting(request()).error(), not_available);
        EXPECT_EQ(adapter.get_meeting("m1").error(), not_available);
        EXPECT_EQ(adapter.delete_meeting("m1").error(), not_available);
        EXPECT_FALSE(session_asked);
    }
    {
        meetings::MeetingsAdapter adapter(signed_out, lookup.function(), std::nullopt);
        ASSERT_TRUE(settled(adapter));
        EXPECT_EQ(adapter.update_meeting(request()).error(),
                  jm::MeetingError{jm::MeetingError::SignIn{}});
        EXPECT_TRUE(session_asked);
    }

    meetings::MeetingsAdapter adapter(signed_in(), lookup.function(), std::nullopt);
    ASSERT_TRUE(settled(adapter));
    service.set("/meetings/m1", 404);
    const auto missing = adapter.get_meeting("m1");
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());
    EXPECT_TRUE(adapter.is_available());

    // The service refuses new meetings: the address is forgotten, and the next use looks again.
    service.set("/meetings", 403);
    EXPECT_EQ(adapter.create_meeting(request()).error(),
              jm::MeetingError{jm::MeetingError::NotAvailable{}});
    EXPECT_FALSE(adapter.is_meeting_link(service.base() + "/raum/1"));
    const std::size_t sent = service.request_count();
    EXPECT_EQ(adapter.create_meeting(request()).error(),
              jm::MeetingError{jm::MeetingError::NotAvailable{}});
    EXPECT_EQ(service.request_count(), sent);
    adapter.is_available();
    ASSERT_TRUE(settled(adapter));
    EXPECT_TRUE(adapter.is_available());
}

TEST(MeetingsAdapter, TheDevelopmentServiceIsOnlyAnHttpsMeetingsVariable) {
    ostrel_test::Env env;
    const auto address = meetings::development_address();
    env.set("OSTREL_MEETINGS", "http://meet.example.org");
    EXPECT_EQ(address(), std::nullopt);
    env.set("OSTREL_MEETINGS", " https://meet.example.org ");
    EXPECT_EQ(address(), "https://meet.example.org");
}

TEST(MeetingsAdapter, TheStartsAdapterFollowsTheSignedInEndpointsOrInDevelopmentTheVariable) {
    // The discovery knows nothing of the domain, so the environment names the endpoints.
    ostrel_test::Portal discovery;
    ostrel_test::Env env;
    env.set("OSTREL_DISCOVERY", discovery.base());
    env.set("OSTREL_OIDC_ISSUER", "https://id.example.org");
    env.set("OSTREL_OIDC_CLIENT", "velkmail");
    env.set("OSTREL_JMAP_SESSION", "https://jmap.example.org/session");
    env.set("OSTREL_MEETINGS", "https://meet.example.org");

    auto adapter = meetings::make_meetings_adapter(ostrel_test::saved_sign_in(true), false);
    ASSERT_TRUE(settled(*adapter));
    EXPECT_TRUE(adapter->is_meeting_link("https://meet.example.org/raum/1"));

    // Signed in too, a plain-http or padded variable is no service of its own: the bearer
    // token must not go there, and the discovery gives none either.
    for (const char* value : {"http://meet.example.org", " http://meet.example.org "}) {
        env.set("OSTREL_MEETINGS", value);
        auto http = meetings::make_meetings_adapter(ostrel_test::saved_sign_in(true), false);
        ASSERT_TRUE(settled(*http));
        EXPECT_FALSE(http->is_available()) << value;
    }
    env.set("OSTREL_MEETINGS", " https://meet.example.org ");
    auto padded = meetings::make_meetings_adapter(ostrel_test::saved_sign_in(true), false);
    ASSERT_TRUE(settled(*padded));
    EXPECT_TRUE(padded->is_meeting_link("https://meet.example.org/raum/1"));
    env.set("OSTREL_MEETINGS", "https://meet.example.org");

    auto nobody = meetings::make_meetings_adapter(ostrel_test::saved_sign_in(false), false);
    ASSERT_TRUE(settled(*nobody));
    EXPECT_FALSE(nobody->is_available());

    // In development only the variable counts, signed in or not; the calls still need tokens.
    auto development = meetings::make_meetings_adapter(ostrel_test::saved_sign_in(false), true);
    ASSERT_TRUE(settled(*development));
    EXPECT_TRUE(development->is_available());
    EXPECT_EQ(development->delete_meeting("m1").error(),
              jm::MeetingError{jm::MeetingError::SignIn{}});
}
