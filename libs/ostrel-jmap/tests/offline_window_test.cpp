// The offline window start (calendar months back, day clamped) and the attachment summary.
#include <date/date.h>
#include <gtest/gtest.h>
#include <ostrel_jmap/client/offline_window.hpp>

namespace client = ostrel_jmap::client;
using namespace date::literals;

namespace {

client::Instant at(date::year_month_day day, std::chrono::seconds time, std::int32_t nanos = 0) {
    return client::Instant{(date::sys_days(day).time_since_epoch() + time).count(), nanos};
}

} // namespace

TEST(OfflineWindow, MonthsBackWithTheDayClamped) {
    using std::chrono::hours, std::chrono::minutes, std::chrono::seconds;
    const auto time = hours(10) + minutes(15);
    const auto now = at(2025_y / 5 / 31, time, 500'000'000);
    struct Case {
        std::optional<std::uint32_t> months;
        std::optional<client::Instant> start;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {0u, now},
        {3u, at(2025_y / 2 / 28, time, 500'000'000)},
        {15u, at(2024_y / 2 / 29, time, 500'000'000)},
        {1u, at(2025_y / 4 / 30, time, 500'000'000)},
        {5u, at(2024_y / 12 / 31, time, 500'000'000)},
        {12u * 2025u + 4u, at(date::year(0) / 1 / 31, time, 500'000'000)},
        {12u * 2026u + 4u, at(date::year(-1) / 1 / 31, time, 500'000'000)},
        {12u * 12024u + 4u, at(date::year(-9999) / 1 / 31, time, 500'000'000)},
        {12u * 12024u + 5u, client::kEarliestInstant},
        {239'976u, client::kEarliestInstant},
        {4'000'000'000u, client::kEarliestInstant},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client::offline_window_start(c.months, now), c.start)
            << (c.months ? *c.months : 0u);
    }
    // 31 March minus one month in a leap year and in a common year.
    EXPECT_EQ(client::offline_window_start(1u, at(2024_y / 3 / 31, seconds(0))),
              at(2024_y / 2 / 29, seconds(0)));
    EXPECT_EQ(client::offline_window_start(1u, at(2100_y / 3 / 31, seconds(1))),
              at(2100_y / 2 / 28, seconds(1)));
    // Before 1970 too.
    EXPECT_EQ(client::offline_window_start(2u, at(1969_y / 12 / 31, seconds(59), 7)),
              at(1969_y / 10 / 31, seconds(59), 7));
}

TEST(AttachmentSummary, FromABodyPart) {
    client::BodyPart part;
    part.part_id = "3";
    part.blob_id = "b1";
    part.size = 1234;
    part.name = "Bericht.pdf";
    part.type = "application/pdf";
    part.disposition = "INLINE";
    part.cid = "  <part1@example>  ";
    part.sub_parts = std::vector<client::BodyPart>{};
    EXPECT_EQ(client::summarize_attachment(part),
              (client::AttachmentSummary{"b1", "Bericht.pdf", "application/pdf", "part1@example",
                                         1234, true}));

    client::BodyPart bare;
    bare.disposition = "inline ";
    bare.cid = " <<>> ";
    EXPECT_EQ(
        client::summarize_attachment(bare),
        (client::AttachmentSummary{"", "", "application/octet-stream", std::nullopt, 0, false}));
    bare.disposition = "attachment";
    bare.cid = "<a<b>>";
    EXPECT_EQ(client::summarize_attachment(bare).content_id, std::optional<std::string>("a<b"));
    EXPECT_FALSE(client::summarize_attachment(bare).is_inline);
}
