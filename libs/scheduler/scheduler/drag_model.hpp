#pragma once

// The record of one drag of an appointment block in the time grid: the owner creates it when a
// block (or its resize strip) is pressed, feeds it every quarter-hour position the grid reports,
// draws the preview where it says and, on release, applies its result. The record does the
// arithmetic only: snapping to quarter hours, keeping the start inside the day, and telling a
// click (released where it started) from a drag. It reads no clock and touches no widget.

#include <cstdint>
#include <optional>

namespace scheduler::drag_model {

// A pointer position: a time-grid column and a minute of that day.
struct GridPoint {
    std::int64_t day = 0;
    std::int32_t minute = 0;

    bool operator==(const GridPoint&) const = default;
};

// Where the block would be drawn now. `end` may pass 1440 (the duration is kept when a block is
// moved late in the day).
struct PreviewPlace {
    std::int64_t day = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;

    bool operator==(const PreviewPlace&) const = default;
};

// The change a release applies: columns moved, and the block's new start and end minute.
struct DropResult {
    std::int64_t day_delta = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;

    bool operator==(const DropResult&) const = default;
};

struct TimeGridDrag {
    std::optional<GridPoint> origin;  // first snapped position after the press
    std::optional<GridPoint> current; // latest snapped position
    std::int64_t day = 0;             // column of the pressed block
    std::int32_t start = 0;           // the block's minutes on that day
    std::int32_t end = 0;
    bool resize = false; // the resize strip was pressed: only the end follows the pointer

    // The record at the press: no position seen yet.
    static TimeGridDrag pressed(std::int64_t day, std::int32_t start, std::int32_t end,
                                bool resize);

    // Records a pointer position (the minute is clamped to 0 … 1439 and snapped to the start of
    // its quarter hour). True when the preview moved, so the owner redraws only then.
    bool drag_to(std::int64_t day, std::int32_t minute);

    // The block's own place until a position has been recorded. A move keeps the duration and
    // puts the start on a quarter hour between 00:00 and 23:45; a resize keeps day and start and
    // ends the block at the end of the pointer's quarter hour, at least 15 minutes after the start.
    PreviewPlace preview_place() const;

    // None when nothing has been dragged, when the pointer is back on the first position (the
    // owner treats the press as a click), or when the block would stay where it is.
    std::optional<DropResult> drop_result() const;

    bool operator==(const TimeGridDrag&) const = default;
};

} // namespace scheduler::drag_model
