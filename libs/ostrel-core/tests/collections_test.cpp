#include <cstdint>
#include <gtest/gtest.h>
#include <ostrel_core/collections.hpp>
#include <ostrel_core/store.hpp>
#include <ostrel_core/store/send.hpp>
#include <string>
#include <vector>

using namespace ostrel_core;
using namespace ostrel_core::store;

namespace {

Address addr(std::string email) {
    return Address{std::move(email), std::nullopt};
}

} // namespace

TEST(Addresses, NormalizedAddress) {
    EXPECT_EQ(normalized_address("   ", " a@b "), (Address{" a@b ", std::nullopt}));
    EXPECT_EQ(normalized_address("\u00a0Max Muster\t", "m@x.de"),
              (Address{"m@x.de", "Max Muster"}));
}

TEST(Addresses, Fmt) {
    EXPECT_EQ(addr("a@b.c").fmt(), "a@b.c");
    EXPECT_EQ((Address{"a@b.c", "Muster, Max"}).fmt(), "Muster, Max <a@b.c>");
}

TEST(Addresses, Validity) {
    struct Case {
        const char* email;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"a@b.de", true},         {"jörg.müller@beispiel.de", true},
        {"user@localhost", true}, {"a-b@xn--mnchen-3ya.de", true},
        {"a@münchen.de", true},   {"ab.de", false},
        {"@b.de", false},         {"a@", false},
        {".a@b.de", false},       {"a.@b.de", false},
        {"a@.b.de", false},       {"a@b.de.", false},
        {"a..b@c.de", false},     {"a@b..de", false},
        {"a b@c.de", false},      {"a\u00a0b@c.de", false},
        {" a@b.de", false},       {"a@b@c.de", false},
        {"a@-b.de", false},       {"a@b.de-", false},
        {"a<b@c.de", false},      {"a\x7f@b.de", false},
        {"a\u0085@b.de", false},  {"a@b_c.de", false},
        {"a@b.de ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_address(addr(c.email)), c.valid) << c.email;
    }
}

TEST(Drafts, RecipientsAndSubject) {
    Draft d;
    d.to = {addr("t@x.de")};
    d.cc = {addr("c1@x.de"), addr("c2@x.de")};
    d.bcc = {addr("b@x.de")};
    std::vector<std::string> seen;
    for (const Address& a : recipients_iter(d)) {
        seen.push_back(a.email);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"t@x.de", "c1@x.de", "c2@x.de", "b@x.de"}));
    Draft only_bcc;
    only_bcc.bcc = {addr("b@x.de")};
    EXPECT_EQ(std::distance(recipients_iter(only_bcc).begin(), recipients_iter(only_bcc).end()), 1);
    // An iterator refers to the draft, so it stays valid after its range object is gone.
    auto it = recipients_iter(d).begin();
    EXPECT_EQ(it->email, "t@x.de");
    EXPECT_EQ((++it)->email, "c1@x.de");

    EXPECT_FALSE(has_subject(d));
    d.subject = " \u3000 ";
    EXPECT_FALSE(has_subject(d));
    d.subject = " x ";
    EXPECT_TRUE(has_subject(d));
}

TEST(Drafts, SendTimeCountsWholeSecondsAheadUpToTheDelay) {
    using V = SendTimeVerdict;
    const Instant now{1'000, 600'000'000};
    struct Case {
        Instant when;
        std::uint64_t max;
        V verdict;
    };
    const Case cases[] = {
        {{1'001, 100'000'000}, 3'600, V::InPast}, // half a second ahead
        {{1'001, 600'000'000}, 3'600, V::Ok},     // exactly one second
        {{999, 0}, 3'600, V::InPast},
        {{4'600, 600'000'000}, 3'600, V::Ok},     // exactly the delay
        {{4'601, 600'000'000}, 3'600, V::TooFar}, // one second more
        {{4'601, 500'000'000}, 3'600, V::Ok},     // not yet a whole second more
        {{5'000, 0}, 0, V::Unavailable},          // no scheduled sending, whatever the time
        {{-5, 0}, 0, V::Unavailable},
        {{INT64_MAX, 0}, 3'600, V::TooFar},
        {{INT64_MIN, 0}, 3'600, V::InPast},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_send_time(c.when, now, c.max), c.verdict) << c.when.seconds;
    EXPECT_EQ(check_send_time({INT64_MAX, 0}, {INT64_MIN, 0}, 10), V::TooFar);
    EXPECT_EQ(check_send_time({INT64_MIN, 0}, {INT64_MAX, 0}, 10), V::InPast);
}

TEST(Drafts, CheckRecipients) {
    Draft d;
    EXPECT_EQ(check_recipients(d), SendProblem(send_problem::NoRecipient{}));
    d.bcc = {addr("b@x.de")};
    EXPECT_EQ(check_recipients(d), std::nullopt);
    d.cc = {addr("bad cc")};
    d.to = {addr("ok@x.de"), addr("bad-to")};
    EXPECT_EQ(check_recipients(d),
              SendProblem(send_problem::InvalidRecipients{{addr("bad-to"), addr("bad cc")}}));
}

TEST(Drafts, CheckSendable) {
    Draft d;
    d.attachments.push_back({"new", "a/b", 600, attachment_source::File{"/tmp/new"}});
    d.attachments.push_back({"old", "a/b", 900, attachment_source::Existing{"m", "1"}});
    d.inline_images.push_back({"cid", "image/png", "i.png", std::vector<std::byte>(300)});

    EXPECT_EQ(send::check_sendable(AccountLimits{}, d), std::nullopt);

    struct Case {
        std::optional<std::uint64_t> per_file;
        std::optional<std::uint64_t> total;
        std::optional<std::uint64_t> want;
    };
    const std::vector<Case> cases = {
        {600, std::nullopt, std::nullopt}, // equal passes; the taken-over 900 is not checked
        {599, std::nullopt, 599},          // the new file fails
        {std::nullopt, 1800, std::nullopt},
        {std::nullopt, 1799, 1799}, // 600 + 900 + 300: everything counts towards the total
        {700, 1000, 1000},
        {200, 100, 200}, // the per-file check comes first
    };
    for (const auto& c : cases) {
        AccountLimits limits;
        limits.max_attachment_size = c.per_file;
        limits.max_total_size = c.total;
        const auto got = send::check_sendable(limits, d);
        if (c.want) {
            EXPECT_EQ(got, SendProblem(send_problem::TooLarge{*c.want}));
        } else {
            EXPECT_EQ(got, std::nullopt);
        }
    }
    Draft images;
    images.inline_images.push_back({"cid", "image/png", "i.png", std::vector<std::byte>(301)});
    AccountLimits limits;
    limits.max_attachment_size = 300;
    EXPECT_EQ(send::check_sendable(limits, images), SendProblem(send_problem::TooLarge{300}));
}

TEST(Drafts, CheckSendDelay) {
    using send::SendDelay;
    const Instant now{1000, 500'000'000};
    struct Case {
        Instant at;
        std::uint64_t max;
        SendDelay want;
    };
    const std::vector<Case> cases = {
        {{2000, 0}, 0, SendDelay::NotAllowed},
        {{999, 0}, 60, SendDelay::NotInFuture},
        {{1001, 499'999'999}, 60, SendDelay::NotInFuture}, // 0.99 s truncates to 0
        {{1001, 500'000'000}, 60, SendDelay::Acceptable},
        {{1060, 500'000'000}, 60, SendDelay::Acceptable},
        {{1061, 499'999'999}, 60, SendDelay::Acceptable}, // 60.99 s truncates to 60
        {{1061, 500'000'000}, 60, SendDelay::TooFar},
        {{INT64_MIN, 0}, 60, SendDelay::NotInFuture},
        {{INT64_MAX, 999'999'999}, UINT64_MAX, SendDelay::Acceptable},
    };
    for (const Case& c : cases) {
        AccountLimits limits;
        limits.max_send_delay = c.max;
        EXPECT_EQ(send::check_send_delay(c.at, now, limits), c.want) << c.at.seconds;
    }
}

TEST(Attachments, ContentId) {
    Attachment a;
    EXPECT_FALSE(attachment_has_content_id(a, "x"));
    EXPECT_FALSE(attachment_referenced_in(a, "cid:x"));
    a.content_id = "img1@host";
    EXPECT_TRUE(attachment_has_content_id(a, "<IMG1@HOST>"));
    EXPECT_FALSE(attachment_has_content_id(a, "<>"));
    EXPECT_FALSE(attachment_has_content_id(a, "img1@hos"));
    EXPECT_TRUE(attachment_referenced_in(a, "<img src=\"CID:Img1@Host\">"));
    EXPECT_FALSE(attachment_referenced_in(a, "<img src=\"img1@host\">"));
    a.content_id = "<<>>";
    EXPECT_FALSE(attachment_referenced_in(a, "cid:"));
    EXPECT_FALSE(attachment_has_content_id(a, "<>"));
}

TEST(Collections, Addresses) {
    using namespace ostrel_core::collections;
    EXPECT_TRUE(is_central_address(" Zentral@firma.de "));
    EXPECT_FALSE(is_central_address("noreply@firma.de"));
    EXPECT_TRUE(is_system_address("NoReply@firma.de"));
    EXPECT_TRUE(is_system_address("zentral"));
    EXPECT_FALSE(is_system_address("zentrale@firma.de"));
    EXPECT_TRUE(is_personal_address("max@firma.de"));
    EXPECT_FALSE(is_personal_address("noreply@x"));

    EXPECT_FALSE(is_personal_owner("", "Zentral"));
    EXPECT_FALSE(is_personal_owner("Zentral", ""));
    EXPECT_TRUE(is_personal_owner("Zentral", "max@firma.de"));
    EXPECT_TRUE(is_personal_owner("Max", "  "));

    EXPECT_FALSE(is_central_collection(true, "zentral@firma.de"));
    EXPECT_TRUE(is_central_collection(false, "zentral@firma.de"));
    EXPECT_FALSE(is_central_collection(false, "max@firma.de"));
}

TEST(Collections, Names) {
    using namespace ostrel_core::collections;
    EXPECT_TRUE(is_trusted_senders_name("  Trusted_Senders "));
    EXPECT_TRUE(is_trusted_senders_name("trustedsenders"));
    EXPECT_FALSE(is_trusted_senders_name("trusted senders"));
    EXPECT_FALSE(is_trusted_senders_book("x", std::nullopt, "trusted senders"));
    EXPECT_TRUE(is_trusted_senders_book("x", std::nullopt, "Trusted Senders"));
    EXPECT_TRUE(is_trusted_senders_book("x", "TRUSTED-SENDERS", std::nullopt));

    EXPECT_TRUE(is_server_default_name("  Stalwart Calendar (Max) "));
    EXPECT_TRUE(is_server_default_name("Stalwart Address Book ()"));
    EXPECT_FALSE(is_server_default_name("Stalwart Calendar ("));
    EXPECT_FALSE(is_server_default_name("stalwart calendar (Max)"));
    EXPECT_FALSE(is_server_default_name("Stalwart Calendar (Max"));
}
