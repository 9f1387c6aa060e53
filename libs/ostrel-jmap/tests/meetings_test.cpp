// The meeting service client: the request body and URLs, one retry after 401, the outcome of
// each status per operation, and the check of the join link.
#include "support/fakes.hpp"

#include <date/date.h>
#include <gtest/gtest.h>
#include <ostrel_jmap/meetings.hpp>

namespace meetings = ostrel_jmap::meetings;
namespace http = ostrel_jmap::http;
using meetings::MeetingError;
using namespace date::literals;
using namespace std::chrono_literals;

namespace {

// The values are chosen for their escapes: the quotes in the title for JSON, the slash and the
// blank in the uid for the URL path. recurrence_until stays unset, so a body built from this has
// no such member.
meetings::MeetingRequest request() {
    meetings::MeetingRequest r;
    r.uid = "evt/1 a";
    r.title = "Abstimmung \"Q3\"";
    // A local time without an offset: the body carries 2025-03-04T09:30:00 and names the zone in a
    // member of its own.
    r.start = date::local_days(2025_y / 3 / 4) + 9h + 30min;
    r.end = date::local_days(2025_y / 3 / 4) + 10h;
    r.time_zone = "Europe/Berlin";
    r.attendees = {"anna@example.org", "bert@example.org"};
    r.guests = true;
    return r;
}

// Transport and tokens are shared with the client, so a test can script answers and count calls
// after construction. They have to be declared before client, whose initializer reads both
// pointers.
struct Fixture {
    std::shared_ptr<ostrel_test::ScriptedTransport> transport =
        std::make_shared<ostrel_test::ScriptedTransport>();
    std::shared_ptr<ostrel_test::CountingTokens> tokens =
        std::make_shared<ostrel_test::CountingTokens>();
    // Blanks on both sides and a slash at the end: the URLs below must come out without the blanks
    // and with a single slash before "meetings".
    meetings::MeetingsClient client{transport, tokens, "  https://meet.example/api/  "};
};

// The link is padded with blanks; a decoded Meeting holds it trimmed.
const std::string kAnswer =
    R"({"id":"m1","uid":"evt/1 a","join_url":"  https://meet.example/r/abc  ",
        "display_name":"Abstimmung","guests":"lobby","room_id":"r7"})";

// Wraps one alternative in a MeetingError, so that expected values compare directly with what
// error() returns.
MeetingError err(MeetingError::Variant v) {
    return MeetingError{std::move(v)};
}

} // namespace

TEST(MeetingsClient, BodyAndUrls) {
    auto r = request();
    // With true the uid is written, as the last member; with false it is left out.
    EXPECT_EQ(
        meetings::request_body(r, true),
        R"({"title":"Abstimmung \"Q3\"","start":"2025-03-04T09:30:00","end":"2025-03-04T10:00:00",)"
        R"("time_zone":"Europe/Berlin","attendees":["anna@example.org","bert@example.org"],)"
        R"("guests":true,"uid":"evt/1 a"})");
    // 1767225599 is the last second of 2025 in UTC. Unlike start and end, this value is an instant
    // and is written with a Z.
    r.recurrence_until = ostrel_jmap::client::Instant{1'767'225'599, 0};
    // An empty attendee list and a false guests flag are still written, as [] and false, not
    // dropped.
    r.attendees.clear();
    r.guests = false;
    EXPECT_EQ(
        meetings::request_body(r, false),
        R"({"title":"Abstimmung \"Q3\"","start":"2025-03-04T09:30:00","end":"2025-03-04T10:00:00",)"
        R"("time_zone":"Europe/Berlin","attendees":[],"guests":false,)"
        R"("recurrence_until":"2025-12-31T23:59:59Z"})");
    // 250,000,000 nanoseconds come out as .25, without the trailing zeros.
    r.recurrence_until = ostrel_jmap::client::Instant{0, 250'000'000};
    EXPECT_NE(
        meetings::request_body(r, false).find(R"("recurrence_until":"1970-01-01T00:00:00.25Z")"),
        std::string::npos);

    Fixture f;
    EXPECT_EQ(f.client.collection_url(), "https://meet.example/api/meetings");
    // The slash has to become %2F, or the uid would split into two path segments; the blank
    // becomes %20.
    EXPECT_EQ(f.client.item_url("evt/1 a"), "https://meet.example/api/meetings/evt%2F1%20a");
    EXPECT_EQ(f.client.service_url(), "https://meet.example/api/");

    // Answers are used up in the order they are pushed, so the 201 goes to the create and the 200
    // to the update. Swapped, the update would fail, since it does not accept 201.
    f.transport->push(201, kAnswer);
    f.transport->push(200, kAnswer);
    ASSERT_TRUE(f.client.create_meeting(request()).has_value());
    ASSERT_TRUE(f.client.update_meeting(request()).has_value());
    const auto sent = f.transport->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, http::Method::Post);
    EXPECT_EQ(sent[0].url, "https://meet.example/api/meetings");
    // The create body carries the uid; the update body is the same without it.
    EXPECT_EQ(
        sent[0].body,
        R"({"title":"Abstimmung \"Q3\"","start":"2025-03-04T09:30:00","end":"2025-03-04T10:00:00",)"
        R"("time_zone":"Europe/Berlin","attendees":["anna@example.org","bert@example.org"],)"
        R"("guests":true,"uid":"evt/1 a"})");
    EXPECT_EQ(sent[0].content_type, std::optional<std::string_view>("application/json"));
    EXPECT_EQ(sent[0].bearer_token, std::optional<std::string>("token-1"));
    EXPECT_EQ(sent[1].method, http::Method::Put);
    EXPECT_EQ(sent[1].url, "https://meet.example/api/meetings/evt%2F1%20a");
    EXPECT_EQ(
        sent[1].body,
        R"({"title":"Abstimmung \"Q3\"","start":"2025-03-04T09:30:00","end":"2025-03-04T10:00:00",)"
        R"("time_zone":"Europe/Berlin","attendees":["anna@example.org","bert@example.org"],)"
        R"("guests":true})");
}

TEST(MeetingsClient, OneRetryAfterUnauthorized) {
    Fixture f;
    // The first request gets this 401, the repeated one the answer pushed next.
    f.transport->push(401);
    f.transport->push(200, kAnswer);
    auto got = f.client.get_meeting("m1");
    ASSERT_TRUE(got.has_value());
    ASSERT_TRUE(got->has_value());
    // Two layers: the outer one tells success from failure, the inner one whether the meeting
    // exists. The link is expected without the blanks of kAnswer.
    EXPECT_EQ(**got,
              (meetings::Meeting{"m1", "evt/1 a", "Abstimmung", "r7", "https://meet.example/r/abc",
                                 meetings::GuestAccess::Lobby}));
    EXPECT_EQ(f.tokens->invalidations, 1);
    // A different token on the second request shows that the retry asked for a fresh one after the
    // invalidation instead of sending token-1 again.
    EXPECT_EQ(f.transport->sent()[1].bearer_token, std::optional<std::string>("token-2"));

    // The fixture is kept, so the counts add up. Both refusals invalidate a token, which takes the
    // count from 1 to 3, and there is no third attempt, which leaves 2 + 2 = 4 requests.
    f.transport->push(401);
    f.transport->push(401);
    EXPECT_EQ(f.client.delete_meeting("m1").error(), err(MeetingError::SignIn{}));
    EXPECT_EQ(f.tokens->invalidations, 3);
    EXPECT_EQ(f.transport->sent().size(), 4u);

    // The token source itself fails here, so no answer is scripted; the caller sees the same
    // SignIn as after two refusals.
    f.tokens->failures.push_back(
        ostrel_jmap::client::AuthError::of(ostrel_jmap::client::AuthError::Kind::SignInRequired));
    EXPECT_EQ(f.client.create_meeting(request()).error(), err(MeetingError::SignIn{}));
    // The token failure was used up by the call before, so this one gets as far as the transport.
    f.transport->push_failure(http::TransportErrorKind::unreachable());
    EXPECT_EQ(f.client.create_meeting(request()).error(), err(MeetingError::Unreachable{}));
}

// The same status can mean different things. 404 is a success for Delete, which may thus be
// repeated, and for Get, which then has no meeting; it is NotFound for Update and NotAvailable for
// Create. 201 counts as success for Create but not for Update. A join link on another host, on
// port 8443 or with the bare path "/" gives LinkUnchecked, while a blank or absent one gives
// BadAnswer.
TEST(MeetingsClient, StatusesPerOperation) {
    enum class Op { Create, Update, Get, Delete };
    struct Case {
        Op op;
        std::uint16_t status;
        std::string body;
        std::optional<MeetingError> error; // none: success
    } cases[] = {
        {Op::Create, 200, kAnswer, std::nullopt},
        {Op::Create, 201, kAnswer, std::nullopt},
        {Op::Update, 201, kAnswer, err(MeetingError::Status{201})},
        {Op::Get, 204, "", err(MeetingError::Status{204})},
        {Op::Delete, 204, "", std::nullopt},
        {Op::Delete, 404, "", std::nullopt},
        {Op::Get, 404, "", std::nullopt},
        {Op::Create, 404, "", err(MeetingError::NotAvailable{})},
        {Op::Update, 404, "", err(MeetingError::NotFound{})},
        {Op::Create, 403, "", err(MeetingError::NotAvailable{})},
        {Op::Create, 400, R"({"reason":"zu lang"})", err(MeetingError::Rejected{"zu lang"})},
        {Op::Update, 400, "", err(MeetingError::Rejected{""})},
        {Op::Create, 409, "", err(MeetingError::Conflict{})},
        {Op::Update, 429, "", err(MeetingError::RateLimited{})},
        {Op::Delete, 500, "", err(MeetingError::Status{500})},
        {Op::Create, 200, "{}", err(MeetingError::BadAnswer{})},
        {Op::Create, 200, R"({"join_url":"   "})", err(MeetingError::BadAnswer{})},
        {Op::Create, 200, kAnswer + "x", err(MeetingError::BadAnswer{})},
        {Op::Get, 200, R"({"join_url":"https://evil.example/r/abc"})",
         err(MeetingError::LinkUnchecked{})},
        {Op::Get, 200, R"({"join_url":"https://meet.example:8443/r/abc"})",
         err(MeetingError::LinkUnchecked{})},
        {Op::Update, 200, R"({"join_url":"https://meet.example/"})",
         err(MeetingError::LinkUnchecked{})},
    };
    for (const auto& c : cases) {
        // A fresh fixture per case, so that neither leftover answers nor token state reach the
        // next one.
        Fixture f;
        f.transport->push(c.status, c.body);
        // Stays empty on success, which is how the table marks success too, so one comparison
        // covers both outcomes.
        std::optional<MeetingError> got;
        switch (c.op) {
        case Op::Create:
            if (auto r = f.client.create_meeting(request()); !r) {
                got = r.error();
            }
            break;
        case Op::Update:
            if (auto r = f.client.update_meeting(request()); !r) {
                got = r.error();
            }
            break;
        case Op::Get:
            if (auto r = f.client.get_meeting("m1"); !r) {
                got = r.error();
            } else {
                // Success alone does not tell the two apart: 200 has to carry a meeting and 404
                // has to carry none.
                EXPECT_EQ(r->has_value(), c.status == 200);
            }
            break;
        case Op::Delete:
            if (auto r = f.client.delete_meeting("m1"); !r) {
                got = r.error();
            }
            break;
        }
        EXPECT_EQ(got, c.error) << static_cast<int>(c.op) << " " << c.status << " " << c.body;
    }
}

// The value is matched exactly, without trimming or folding case, in contrast to the join link. A
// value that is not recognised reads as Unknown and does not fail the answer.
TEST(MeetingsClient, GuestAccess) {
    const std::pair<const char*, meetings::GuestAccess> cases[] = {
        {"lobby", meetings::GuestAccess::Lobby},
        {"off", meetings::GuestAccess::Off},
        {"Lobby", meetings::GuestAccess::Unknown},
        {" off", meetings::GuestAccess::Unknown},
    };
    for (const auto& [guests, access] : cases) {
        Fixture f;
        // The literal stops inside the opened string of "guests", and the suffix closes the string
        // and the object. The other members are left out, which shows that a link is enough for a
        // readable answer.
        f.transport->push(200, std::string(R"({"join_url":"https://meet.example/r/1","guests":")") +
                                   guests + "\"}");
        auto got = f.client.get_meeting("m1");
        ASSERT_TRUE(got.has_value() && got->has_value()) << guests;
        EXPECT_EQ((*got)->guests, access) << guests;
    }
}
