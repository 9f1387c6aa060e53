// The drag record as the owner drives it: a press, the quarter-hour positions the grid reports,
// then the preview and the outcome of the release.
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <scheduler/drag_model.hpp>
#include <string>
#include <vector>

namespace drag = scheduler::drag_model;
using drag::DropResult;
using drag::GridPoint;
using drag::PreviewPlace;
using drag::TimeGridDrag;

namespace scheduler::drag_model {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of the
// type it prints. A failing comparison then shows days and minutes since midnight instead of raw
// bytes.
void PrintTo(const PreviewPlace& p, std::ostream* os) {
    *os << "(day " << p.day << ", " << p.start << "-" << p.end << ")";
}
void PrintTo(const DropResult& r, std::ostream* os) {
    *os << "(delta " << r.day_delta << ", " << r.start << "-" << r.end << ")";
}
} // namespace scheduler::drag_model

namespace {

// Clock time as minutes since midnight: hm(23, 45) is 1425. The arguments are not range-checked,
// and the table writes ends past midnight as plain minutes, so 1455 is 00:15 on the following day.
constexpr std::int32_t hm(int h, int m) {
    return h * 60 + m;
}

// One drag from press to release. moves and redraws run in parallel and must have the same length.
struct Case {
    std::string name;
    TimeGridDrag press;
    std::vector<GridPoint> moves; // what the grid reports, in order
    std::vector<bool> redraws;    // drag_to's answer for each move
    PreviewPlace preview;         // after the last move
    // Empty when the release leaves the block where it was, which the owner sees as a click.
    std::optional<DropResult> drop;
};

// Keeps the parameter dump of a failing row down to its name.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// A function-local static is built on the first call, so the table does not depend on the
// initialization order of other globals.
const std::vector<Case>& cases() {
    // Positions snap down to their quarter. In the first row 10:20 counts as 10:15 and 13:05 as
    // 13:00, so the block moves by 2:45, from 10:00 to 12:45, and keeps its hour. A resize takes
    // the end of the pointer's quarter instead: 12:20 lies in 12:15-12:30, so the block ends at
    // 12:30. The first position normally redraws nothing, but the unaligned 10:05 start already
    // snaps to 10:00 there and expects true.
    static const std::vector<Case> table = {
        {"MoveKeepsDurationBetweenPointerQuarters",
         TimeGridDrag::pressed(1, hm(10, 0), hm(11, 0), false),
         {{1, hm(10, 20)}, {1, hm(13, 5)}},
         {false, true},
         {1, hm(12, 45), hm(13, 45)},
         DropResult{0, hm(12, 45), hm(13, 45)}},
        {"LateBlockStartsAt2345AtTheLatestAndEndsNextDay",
         TimeGridDrag::pressed(0, hm(23, 0), hm(23, 30), false),
         {{0, hm(23, 5)}, {0, hm(23, 50)}, {0, 5000}},
         {false, true, false},
         {0, hm(23, 45), 1455},
         DropResult{0, hm(23, 45), 1455}},
        {"FirstPositionAboveTheBlockStillStopsAt2345",
         TimeGridDrag::pressed(0, hm(23, 0), hm(23, 30), false),
         {{0, hm(22, 30)}, {0, hm(23, 50)}},
         {false, true},
         {0, hm(23, 45), 1455},
         DropResult{0, hm(23, 45), 1455}},
        {"ResizeAbovePressedBlockEndsAQuarterAfterStart",
         TimeGridDrag::pressed(2, hm(10, 0), hm(11, 0), true),
         {{2, hm(10, 55)}, {2, hm(9, 10)}},
         {false, true},
         {2, hm(10, 0), hm(10, 15)},
         DropResult{0, hm(10, 0), hm(10, 15)}},
        {"ResizeEndsAtEndOfPointerQuarterAndStaysInItsColumn",
         TimeGridDrag::pressed(0, hm(10, 0), hm(11, 0), true),
         {{0, hm(10, 50)}, {3, hm(12, 20)}},
         {false, true},
         {0, hm(10, 0), hm(12, 30)},
         DropResult{0, hm(10, 0), hm(12, 30)}},
        {"MoveInsideOneQuarterHourChangesNothing",
         TimeGridDrag::pressed(0, hm(10, 0), hm(11, 0), false),
         {{0, hm(10, 16)}, {0, hm(10, 29)}, {0, hm(10, 15)}},
         {false, false, false},
         {0, hm(10, 0), hm(11, 0)},
         std::nullopt},
        {"MoveToAnotherColumnKeepsTimes",
         TimeGridDrag::pressed(1, hm(9, 0), hm(9, 45), false),
         {{1, hm(9, 20)}, {3, hm(9, 25)}},
         {false, true},
         {3, hm(9, 0), hm(9, 45)},
         DropResult{2, hm(9, 0), hm(9, 45)}},
        {"MoveToEarlierColumnGivesNegativeDelta",
         TimeGridDrag::pressed(4, hm(9, 0), hm(10, 0), false),
         {{4, hm(9, 0)}, {1, hm(8, 0)}},
         {false, true},
         {1, hm(8, 0), hm(9, 0)},
         DropResult{-3, hm(8, 0), hm(9, 0)}},
        {"ReleaseWherePressedIsAClick",
         TimeGridDrag::pressed(0, hm(10, 0), hm(11, 0), false),
         {{0, hm(10, 20)}},
         {false},
         {0, hm(10, 0), hm(11, 0)},
         std::nullopt},
        {"DraggedAwayAndBackIsAClick",
         TimeGridDrag::pressed(0, hm(10, 0), hm(11, 0), false),
         {{0, hm(10, 20)}, {1, hm(14, 0)}, {0, hm(10, 25)}},
         {false, true, true},
         {0, hm(10, 0), hm(11, 0)},
         std::nullopt},
        {"ResizePressReleasedInPlaceIsAClick",
         TimeGridDrag::pressed(0, hm(10, 0), hm(11, 0), true),
         {{0, hm(10, 55)}},
         {false},
         {0, hm(10, 0), hm(11, 0)},
         std::nullopt},
        {"MovingAboveMidnightStopsAtZero",
         TimeGridDrag::pressed(0, hm(0, 30), hm(1, 30), false),
         {{0, hm(1, 0)}, {0, -40}},
         {false, true},
         {0, 0, hm(1, 0)},
         DropResult{0, 0, hm(1, 0)}},
        {"UnalignedStartSnapsToItsQuarterWhenMoved",
         TimeGridDrag::pressed(0, hm(10, 5), hm(10, 50), false),
         {{0, hm(10, 0)}, {0, hm(10, 30)}},
         {true, true},
         {0, hm(10, 30), hm(11, 15)},
         DropResult{0, hm(10, 30), hm(11, 15)}},
        {"MoveThatCannotGoLaterLeavesBlockInPlace",
         TimeGridDrag::pressed(0, hm(23, 45), 1440, false),
         {{0, hm(23, 30)}, {0, hm(23, 45)}},
         {false, false},
         {0, hm(23, 45), 1440},
         std::nullopt},
        {"NoPositionYetShowsTheBlockItself",
         TimeGridDrag::pressed(5, hm(8, 10), hm(8, 40), false),
         {},
         {},
         {5, hm(8, 10), hm(8, 40)},
         std::nullopt},
    };
    return table;
}

class DragModel : public testing::TestWithParam<Case> {};

TEST_P(DragModel, PreviewAndDropFollowThePointer) {
    const Case& c = GetParam();
    // Stops the test before the loop can index past the end of redraws.
    ASSERT_EQ(c.moves.size(), c.redraws.size()) << "table row is malformed";
    // drag_to changes the record and the parameter is const, so each run works on its own copy.
    TimeGridDrag record = c.press;
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
        // The answers depend on the positions before them, so the moves have to be replayed in
        // table order. A false means the preview stayed the same, as with 5000 after 23:50, both
        // of which end at 23:45.
        EXPECT_EQ(record.drag_to(c.moves[i].day, c.moves[i].minute), c.redraws[i]) << "move " << i;
    }
    // With no moves the loop is skipped, and this checks the record just as the press left it.
    EXPECT_EQ(record.preview_place(), c.preview);
    EXPECT_EQ(record.drop_result(), c.drop);
}

// The row name becomes the test name suffix. GoogleTest accepts letters, digits and underscores
// there and needs each name to be unique.
INSTANTIATE_TEST_SUITE_P(Cases, DragModel, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The first drag_to after the press sets origin and the next one leaves it alone. Minute -7
// becomes 0, and 9999 becomes 23:45, the start of the last quarter, rather than 23:59.
TEST(DragModelRecord, PositionsAreClampedAndSnappedBeforeTheyAreKept) {
    TimeGridDrag record = TimeGridDrag::pressed(0, hm(10, 0), hm(11, 0), false);
    record.drag_to(0, -7);
    record.drag_to(2, 9999);
    EXPECT_EQ(record.origin, (GridPoint{0, 0}));
    EXPECT_EQ(record.current, (GridPoint{2, hm(23, 45)}));
}

TEST(DragModelRecord, OwnerTurnsResultIntoMinuteDeltas) {
    // A block crossing into the next column: 23:00–23:30 on day 0 dragged to 00:30 on day 1.
    TimeGridDrag record = TimeGridDrag::pressed(0, hm(23, 0), hm(23, 30), false);
    // This first position fixes the origin at 23:00. Without it the 00:30 position would become
    // the origin and the block would not move.
    record.drag_to(0, hm(23, 0));
    record.drag_to(1, hm(0, 30));
    const std::optional<DropResult> r = record.drop_result();
    // The optional is dereferenced below, so an empty result has to end the test here.
    ASSERT_TRUE(r.has_value());
    // Start: 1 * 1440 + (30 - 1380) = 90 minutes. The day delta makes up for the start having
    // wrapped to a smaller minute.
    EXPECT_EQ(r->day_delta * 1440 + (r->start - record.start), hm(1, 30));
    // End: 1 * 1440 + (60 - 1410) = 90 as well. Equal deltas for both ends mean the duration is
    // kept.
    EXPECT_EQ(r->day_delta * 1440 + (r->end - record.end), hm(1, 30));
}

} // namespace
