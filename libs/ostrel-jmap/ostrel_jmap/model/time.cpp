#include <cstdint>
#include <ostrel_jmap/model/time.hpp>

namespace ostrel_jmap::model {
namespace {

constexpr std::int64_t seconds_per_day = 86'400;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floor_div(y, 400);
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + static_cast<std::int64_t>(doe) - 719'468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

Civil civil_from_days(std::int64_t z) {
    z += 719'468;
    const std::int64_t era = floor_div(z, 146'097);
    const auto doe = static_cast<unsigned>(z - era * 146'097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool is_leap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned days_in_month(std::int64_t y, unsigned m) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

void append_digits(std::string& out, std::uint64_t v, int width) {
    char buf[24];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = n; i < width; ++i) {
        out.push_back('0');
    }
    while (n > 0) {
        out.push_back(buf[--n]);
    }
}

class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}

    bool at_end() const { return i_ == s_.size(); }
    char peek() const { return at_end() ? '\0' : s_[i_]; }

    bool take(char c) {
        if (peek() == c && !at_end()) {
            ++i_;
            return true;
        }
        return false;
    }

    // Exactly `n` ASCII digits.
    std::optional<unsigned> digits(int n) {
        unsigned v = 0;
        for (int k = 0; k < n; ++k) {
            const char c = peek();
            if (at_end() || c < '0' || c > '9') {
                return std::nullopt;
            }
            v = v * 10 + static_cast<unsigned>(c - '0');
            ++i_;
        }
        return v;
    }

    // One or more ASCII digits as a nanosecond fraction; digits beyond the ninth are dropped.
    std::optional<std::int32_t> fraction() {
        std::int32_t v = 0;
        int n = 0;
        while (!at_end() && peek() >= '0' && peek() <= '9') {
            if (n < 9) {
                v = v * 10 + (peek() - '0');
            }
            ++n;
            ++i_;
        }
        if (n == 0) {
            return std::nullopt;
        }
        for (int k = n; k < 9; ++k) {
            v *= 10;
        }
        return v;
    }

    // A year beyond four digits, as the writer produces it: sign and at least five digits.
    std::optional<std::int64_t> extended_year() {
        std::int64_t v = 0;
        int n = 0;
        while (!at_end() && peek() >= '0' && peek() <= '9') {
            if (n >= 12) {
                return std::nullopt;
            }
            v = v * 10 + (peek() - '0');
            ++n;
            ++i_;
        }
        if (n < 4) {
            return std::nullopt;
        }
        return v;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

} // namespace

std::string format_timestamp(const Instant& t) {
    std::int64_t secs = t.seconds;
    std::int64_t nanos = t.nanoseconds;
    // An instant outside the normal nanosecond range is written as the instant it denotes.
    if (nanos < 0 || nanos >= 1'000'000'000) {
        secs += floor_div(nanos, 1'000'000'000);
        nanos -= floor_div(nanos, 1'000'000'000) * 1'000'000'000;
    }
    std::int64_t days = secs / seconds_per_day;
    std::int64_t rem = secs % seconds_per_day;
    if (rem < 0) {
        --days;
        rem += seconds_per_day;
    }
    const Civil c = civil_from_days(days);

    std::string out;
    out.reserve(32);
    if (c.year < 0) {
        out.push_back('-');
        append_digits(out, static_cast<std::uint64_t>(-c.year), 4);
    } else if (c.year > 9999) {
        out.push_back('+');
        append_digits(out, static_cast<std::uint64_t>(c.year), 5);
    } else {
        append_digits(out, static_cast<std::uint64_t>(c.year), 4);
    }
    out.push_back('-');
    append_digits(out, c.month, 2);
    out.push_back('-');
    append_digits(out, c.day, 2);
    out.push_back('T');
    append_digits(out, static_cast<std::uint64_t>(rem / 3600), 2);
    out.push_back(':');
    append_digits(out, static_cast<std::uint64_t>(rem / 60 % 60), 2);
    out.push_back(':');
    append_digits(out, static_cast<std::uint64_t>(rem % 60), 2);
    if (nanos != 0) {
        std::uint64_t frac = static_cast<std::uint64_t>(nanos);
        int width = 9;
        while (frac % 10 == 0) {
            frac /= 10;
            --width;
        }
        out.push_back('.');
        append_digits(out, frac, width);
    }
    out.push_back('Z');
    return out;
}

std::optional<Instant> parse_timestamp(std::string_view text) {
    Cursor in(text);
    std::int64_t year = 0;
    if (in.peek() == '+' || in.peek() == '-') {
        // Signed years are not RFC 3339; accepted so that every written instant reads back.
        const bool negative = in.peek() == '-';
        in.take(in.peek());
        const auto y = in.extended_year();
        if (!y) {
            return std::nullopt;
        }
        year = negative ? -*y : *y;
    } else {
        const auto y = in.digits(4);
        if (!y) {
            return std::nullopt;
        }
        year = *y;
    }
    if (!in.take('-')) {
        return std::nullopt;
    }
    const auto month = in.digits(2);
    if (!month || !in.take('-')) {
        return std::nullopt;
    }
    const auto day = in.digits(2);
    if (!day || *month < 1 || *month > 12 || *day < 1 || *day > days_in_month(year, *month)) {
        return std::nullopt;
    }
    if (!in.take('T') && !in.take('t') && !in.take(' ')) {
        return std::nullopt;
    }
    const auto hour = in.digits(2);
    if (!hour || !in.take(':')) {
        return std::nullopt;
    }
    const auto minute = in.digits(2);
    if (!minute || !in.take(':')) {
        return std::nullopt;
    }
    const auto second = in.digits(2);
    // A leap second (:60) is read as the first instant of the following minute.
    if (!second || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    std::int32_t nanos = 0;
    if (in.take('.')) {
        const auto f = in.fraction();
        if (!f) {
            return std::nullopt;
        }
        nanos = *f;
    }
    std::int64_t offset = 0;
    if (in.take('Z') || in.take('z')) {
        offset = 0;
    } else if (in.peek() == '+' || in.peek() == '-') {
        const bool negative = in.peek() == '-';
        in.take(in.peek());
        const auto oh = in.digits(2);
        if (!oh || !in.take(':')) {
            return std::nullopt;
        }
        const auto om = in.digits(2);
        if (!om || *oh > 23 || *om > 59) {
            return std::nullopt;
        }
        offset = (static_cast<std::int64_t>(*oh) * 60 + *om) * 60;
        if (negative) {
            offset = -offset;
        }
    } else {
        return std::nullopt;
    }
    if (!in.at_end()) {
        return std::nullopt;
    }
    const std::int64_t days = days_from_civil(year, *month, *day);
    const std::int64_t time_of_day =
        (static_cast<std::int64_t>(*hour) * 60 + *minute) * 60 + *second - offset;
    // For dates before 1970 the day's start may lie below the range while the instant does not.
    const std::int64_t whole_days = days < 0 ? days + 1 : days;
    const std::int64_t within = days < 0 ? time_of_day - seconds_per_day : time_of_day;
    std::int64_t secs = 0;
    if (__builtin_mul_overflow(whole_days, seconds_per_day, &secs) ||
        __builtin_add_overflow(secs, within, &secs)) {
        return std::nullopt;
    }
    return Instant{secs, nanos};
}

} // namespace ostrel_jmap::model
