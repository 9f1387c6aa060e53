#include <algorithm>
#include <limits>
#include <scheduler/drag_model.hpp>

namespace scheduler::drag_model {

namespace {

constexpr std::int32_t last_minute = 1439;
constexpr std::int32_t quarter = 15;
constexpr std::int32_t last_quarter_start = 1425; // 23:45

// The start of m's quarter hour, m in 0 … 1439.
std::int32_t quarter_of(std::int32_t m) {
    return m - m % quarter;
}

// A multiple of 15 at or below x (towards minus infinity), never below 0.
std::int64_t floor15(std::int64_t x) {
    std::int64_t q = x / quarter;
    if (x % quarter < 0)
        --q;
    return std::max<std::int64_t>(q * quarter, 0);
}

// The owner's minutes are any 32-bit values; the shifted end is computed wide and kept in range
// rather than wrapping.
std::int32_t narrow(std::int64_t m) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        m, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

TimeGridDrag TimeGridDrag::pressed(std::int64_t day, std::int32_t start, std::int32_t end,
                                   bool resize) {
    return TimeGridDrag{
        .origin = std::nullopt,
        .current = std::nullopt,
        .day = day,
        .start = start,
        .end = end,
        .resize = resize,
    };
}

bool TimeGridDrag::drag_to(std::int64_t day_position, std::int32_t minute) {
    const GridPoint point{day_position, quarter_of(std::clamp(minute, 0, last_minute))};
    if (!origin)
        origin = point;
    const PreviewPlace before = preview_place();
    current = point;
    return preview_place() != before;
}

PreviewPlace TimeGridDrag::preview_place() const {
    if (!origin || !current)
        return {day, start, end};
    if (resize) {
        const std::int64_t pointer_end = std::int64_t{current->minute} + quarter;
        return {day, start, narrow(std::max(std::int64_t{start} + quarter, pointer_end))};
    }
    const std::int64_t moved =
        std::int64_t{current->minute} + std::int64_t{start} - std::int64_t{origin->minute};
    const std::int64_t s = std::min<std::int64_t>(floor15(moved), last_quarter_start);
    return {current->day, static_cast<std::int32_t>(s), narrow(std::int64_t{end} + (s - start))};
}

std::optional<DropResult> TimeGridDrag::drop_result() const {
    if (!origin || !current || *current == *origin)
        return std::nullopt;
    const PreviewPlace place = preview_place();
    // Columns are indices of the visible days, so their difference cannot overflow.
    const std::int64_t delta = place.day - day;
    if (delta == 0 && place.start == start && place.end == end)
        return std::nullopt;
    return DropResult{delta, place.start, place.end};
}

} // namespace scheduler::drag_model
