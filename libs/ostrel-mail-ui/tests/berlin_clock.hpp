// Moments and days on the wall clock in Berlin, for the mail forms' tests that run on a virtual
// clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <date/tz.h>
#include <ostrel_core/store.hpp>
#include <ostrel_mail_ui/date_groups.hpp>

namespace berlin_clock {

// Each call gives a whole second: the nanoseconds part is zero, and plus() adds fractions where a
// test needs them.
inline ostrel_core::store::Instant berlin(int y, unsigned m, unsigned d, int hour, int minute,
                                          int second = 0) {
    const date::local_seconds local = date::local_days(date::year(y) / m / d) +
                                      std::chrono::hours(hour) + std::chrono::minutes(minute) +
                                      std::chrono::seconds(second);
    // The hour repeated in autumn is ambiguous, and choose::earliest takes its first pass, still
    // in summer time, instead of throwing. A time skipped in spring becomes the instant of the
    // change, so 02:30 on that day gives 01:00 UTC.
    const auto utc = date::locate_zone("Europe/Berlin")->to_sys(local, date::choose::earliest);
    return ostrel_core::store::Instant{utc.time_since_epoch().count(), 0};
}

inline ostrel_mail_ui::list::CivilDate day(int y, unsigned m, unsigned d) {
    return ostrel_mail_ui::list::CivilDate{date::year(y), date::month(m), date::day(d)};
}

inline ostrel_core::store::Instant plus(ostrel_core::store::Instant at, std::int64_t seconds,
                                        std::int32_t nanoseconds = 0) {
    ostrel_core::store::Instant out{at.seconds + seconds, at.nanoseconds + nanoseconds};
    // Borrows a second when the fraction turns negative: from 10 s and 0 ns, plus(at, 0, -1) gives
    // 9 s and 999,999,999 ns.
    if (out.nanoseconds < 0) {
        out.nanoseconds += 1'000'000'000;
        --out.seconds;
    }
    return out;
}

} // namespace berlin_clock
