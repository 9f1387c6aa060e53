#include <algorithm>
#include <ostrel_core/time.hpp>

namespace ostrel_core::time {
namespace {

// Howard Hinnant's civil-date algorithms on 64-bit day counts, so that every instant of the
// 64-bit seconds range has a date.
struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

Civil civil_from_days(std::int64_t z) {
    z += 719'468;
    const std::int64_t era = floor_div(z, 146'097);
    const auto doe = static_cast<std::uint64_t>(z - era * 146'097);
    const std::uint64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint64_t mp = (5 * doy + 2) / 153;
    const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    return {m <= 2 ? y + 1 : y, m, d};
}

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floor_div(y, 400);
    const auto yoe = static_cast<std::uint64_t>(y - era * 400);
    const std::uint64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::uint64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + static_cast<std::int64_t>(doe) - 719'468;
}

bool is_leap(std::int64_t y) {
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

} // namespace

store::Instant five_year_horizon(store::Instant reference) {
    const Civil c = civil_from_days(floor_div(reference.seconds, 86'400));
    const std::int64_t year = c.year + 5;
    const unsigned day = (c.month == 2 && c.day == 29 && !is_leap(year)) ? 28 : c.day;
    std::int64_t seconds = 0;
    if (__builtin_mul_overflow(days_from_civil(year, c.month, day), std::int64_t{86'400},
                               &seconds)) {
        return reference;
    }
    return {seconds, 0};
}

store::Instant clamp_series_end(store::Instant floor, std::optional<store::Instant> end,
                                store::Instant reference) {
    const store::Instant horizon = five_year_horizon(reference);
    const store::Instant m = end ? std::min(*end, horizon) : horizon;
    return std::max(floor, m);
}

std::uint8_t check_meeting_window(meeting::CivilDateTime start, meeting::CivilDateTime end,
                                  std::string_view zone) {
    const auto problem = meeting::check_meeting_span(start, end, zone);
    return problem ? static_cast<std::uint8_t>(*problem) : meeting_window_ok;
}

} // namespace ostrel_core::time
