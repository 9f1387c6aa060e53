// The time field: its list of times, and the field in a window driven by real keys and clicks,
// rendered offscreen in both built-in themes at scales 1 and 2 and right to left, also inside a
// dialog. With TIME_FIELD_SHOTS set to a directory, renderings are also saved there as PNGs.
#include "widget_fixture.hpp"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <scheduler/time_field.hpp>
#include <string>
#include <string_view>
#include <ui_kit/widgets/assets.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace tf = scheduler::views::time_field;
namespace kit = ui_kit::widgets;
using scheduler_test::role;
using scheduler_test::set_appearance;
using tf::MinuteOfDay;
using ui_kit::Appearance;

// Given to the state as its formatter and also used to build the expected texts, so 550 shows as
// "09:10" on both sides: 550 / 60 = 9 and 550 % 60 = 10.
std::string hhmm(MinuteOfDay m) {
    return fmt::format("{:02}:{:02}", m / 60, m % 60);
}

// "H:MM" or "HH:MM" with any hour of one or two digits, so "25:00" reads as 1500 and the field
// has to refuse it; anything else reads as nothing.
std::optional<std::int32_t> read_hhmm(std::string_view text) {
    // The length test leaves exactly two characters after the colon: "8:05" has its colon at 1 and
    // 4 characters and passes, while "0:645" has 5 characters with the same colon and is refused.
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    std::int32_t hours = 0, minutes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == colon)
            continue;
        // Signs, spaces and a second colon fail here. The digits are gathered left and right of
        // the first colon: "10:45" builds hours 1, 10 and minutes 4, 45.
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        (i < colon ? hours : minutes) = (i < colon ? hours : minutes) * 10 + (text[i] - '0');
    }
    // Only the minutes have a limit here. "24:00" passes as 1440 and "25:00" as 1500, so the tests
    // can see the field itself turning down a number outside the day.
    if (minutes > 59)
        return std::nullopt;
    return hours * 60 + minutes;
}

// The one icon the field asks for, so that renderings show its chevron.
class ChevronAssets final : public kit::AssetSource {
public:
    std::expected<std::optional<QByteArray>, kit::AssetError> load(std::string_view path) override {
        // For another path the call succeeds with an empty optional, which tells "no such asset"
        // apart from a load error.
        if (path != "icons/chevron-down.svg")
            return std::optional<QByteArray>();
        return std::optional<QByteArray>(QByteArray(
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
            R"(fill="none" stroke="currentColor" stroke-width="2"><path d="M6 9l6 6l6 -6"/></svg>)"));
    }
    std::expected<std::vector<std::string>, kit::AssetError> list(std::string_view) override {
        return std::vector<std::string>{};
    }
};

// Without the variable nothing is written. The result of the write is not checked, so pictures are
// a by-product and do not decide whether a test passes.
void save(const QImage& image, const std::string& name) {
    if (const char* dir = std::getenv("TIME_FIELD_SHOTS"))
        image.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// Compares channel by channel and ignores alpha. The small default tolerance absorbs rounding in
// blended colours; callers looking for text or borders pass a larger one.
bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels in a logical rectangle that differ from `ground`.
int ink(const QImage& image, const QRectF& area, const QColor& ground) {
    // The area is in logical pixels but pixelColor() counts device pixels. At scale 2 a 100 x 28
    // area covers 200 x 56 image pixels, so the same text gives about four times the count;
    // callers therefore compare with a low minimum or with exactly 0.
    const double scale = image.devicePixelRatio();
    int count = 0;
    for (int y = int(area.top() * scale); y < int(area.bottom() * scale); ++y)
        for (int x = int(area.left() * scale); x < int(area.right() * scale); ++x)
            count += !near(image.pixelColor(x, y), ground, 40);
    return count;
}

// A time field ("start-time", 200 px wide) in a window above a tall button, with the field's
// events recorded; inside a kit dialog when asked.
struct Harness {
    // Members are destroyed in reverse order: the window handle goes first, and the subscription
    // goes before `changes`, the vector its callback writes to. Keep that order when adding
    // members.
    ui_kit::Handle<tf::TimeFieldState> state;
    std::vector<MinuteOfDay> changes;
    ui_kit::Subscription subscription;
    // Adding the field and the button to the layout makes them children of its widget, so Qt
    // deletes them with it and these pointers own nothing.
    tf::TimeField* field = nullptr;
    QPushButton* below = nullptr;
    int below_clicks = 0;
    // Stays null unless the harness was built with `in_dialog`, so only tests that ask for a
    // dialog may use it.
    kit::Dialog* dialog = nullptr;
    kit::WindowHandle window;

    // Minutes and step reach the state unchecked, so a test can start from 5000, -20 or a step of
    // 0 and watch the state bring them into range.
    Harness(std::int64_t minutes, std::int64_t step, Qt::LayoutDirection dir = Qt::LeftToRight,
            bool in_dialog = false)
        : state(tf::TimeFieldState::create(ui_kit::App::current(), "start-time", minutes, step, {},
                                           hhmm, read_hhmm)) {
        // The icon source has to be in place before the widgets are built and drawn; the
        // destructor takes it out again for the tests that follow.
        kit::install_assets(std::make_shared<ChevronAssets>());
        // This callback and the button's hold `this`, so a Harness must stay at the address where
        // it was built.
        subscription = ui_kit::subscribe<tf::TimeFieldChanged>(
            state, [this](const tf::TimeFieldChanged& c) { changes.push_back(c.minutes); });
        // With no spacing the button starts right under the field, where the list opens. It is at
        // least 320 px tall and the list 252, so a press up to 40 px below the list still lands on
        // the button (252 + 40 = 292). The button also fills the layout's width, so it lies to the
        // right of the 200 px field too.
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(0);
        field = new tf::TimeField(state);
        field->setFixedWidth(200);
        below = new QPushButton("Below");
        below->setMinimumHeight(320);
        QObject::connect(below, &QPushButton::clicked, [this] { ++below_clicks; });
        layout->addWidget(field, 0, Qt::AlignLeading);
        layout->addWidget(below);
        layout->addStretch();
        // The callback has to fill in `dialog` before open_window() returns, as the code below
        // uses it. With a dialog the box becomes the dialog's content and the window itself gets
        // an empty widget.
        window = kit::open_window({"velkMail", 420, 640}, [&](kit::Root& root) -> QWidget* {
            root.setLayoutDirection(dir);
            if (!in_dialog)
                return box;
            dialog = new kit::Dialog(root);
            dialog->set_title("Appointment");
            dialog->set_content(box);
            return new QWidget;
        });
        // Qt reports keyboard focus on a widget only in the active window, and the tests rely on
        // focus to commit text and to check hasFocus(). The check is an EXPECT because gtest's
        // fatal assertions cannot be used in a constructor.
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        if (dialog)
            dialog->open();
        // Focus is set last, after a dialog has opened, so that a test starts with the input
        // focused in both layouts.
        field->input()->setFocus();
        kit::testing::run_pending();
    }
    ~Harness() {
        window.window()->close();
        kit::install_assets(nullptr);
    }

    kit::Root& root() const { return window.window()->root(); }
    // Puts the focus back on the input before the key, since opening the list by its button moves
    // the focus there.
    void press(const char* keystroke) {
        field->input()->setFocus();
        kit::testing::press(field->input(), keystroke);
        kit::testing::run_pending();
    }
    // Selecting the old text first makes the typed text replace it. An empty string types no key
    // and leaves the old text standing, so emptying the field needs a backspace instead.
    void type(const char* text) {
        field->input()->setFocus();
        field->input()->selectAll();
        QTest::keyClicks(field->input(), text);
        kit::testing::run_pending();
    }
    // Clicks the button whether or not the list is open. With an open list the click ends with it
    // open again and scrolled back to the current time.
    void open_list() {
        QTest::mouseClick(field->open_button(), Qt::LeftButton);
        kit::testing::run_pending();
    }
    std::string text() const { return field->input()->text().toStdString(); }
    // mapTo() needs the root to be an ancestor of the widget. That holds for the field's parts,
    // and for the list because it sits in the root's overlay layer.
    QRect in_root(const QWidget* w) const { return {w->mapTo(&root(), QPoint(0, 0)), w->size()}; }
    // The list's box in the root's coordinates.
    QRect list_box() const {
        QRect box = field->list()->box();
        return box.translated(field->list()->mapTo(&root(), QPoint(0, 0)));
    }
    // Option `index`'s row in the root's coordinates.
    QRectF row(std::size_t index) const {
        // item_rect() already takes the scroll offset into account: row 17 has top 0 once the list
        // is scrolled by 17 rows. Ask for the rectangle again after scrolling.
        kit::VirtualList* rows = field->list()->rows();
        return rows->item_rect(index).translated(QPointF(rows->mapTo(&root(), QPoint(0, 0))));
    }
    // A press and release through the window, as the pointer gives them.
    void click_window(QPoint in_root_coordinates) {
        // The click goes to the native window handle, so Qt has to find the widget under the point
        // itself. Sent straight to a widget, it would skip the very routing that the outside-press
        // test checks.
        QPoint at = root().mapTo(window.window(), in_root_coordinates);
        QTest::mouseClick(window.window()->windowHandle(), Qt::LeftButton, {}, at);
        kit::testing::run_pending();
    }
};

// A step s gives the multiples of s below 1440: 30 gives 48 values, and 7 gives 206, the last
// being 205 * 7 = 1435. The current time adds one more only if it was asked for, lies in 0 to 1439
// and is off the grid, so 550 makes 49 with step 30 while 540 leaves 48.
TEST(TimeOptions, GridCurrentValueAndStepLimits) {
    struct Case {
        const char* name;
        std::int32_t step;
        bool include_current;
        MinuteOfDay current;
        std::size_t size;
        std::vector<MinuteOfDay> head; // the first values
        MinuteOfDay last;
    } const cases[] = {
        {"half hours", 30, false, 550, 48, {0, 30, 60}, 1410},
        {"half hours with 09:10", 30, true, 550, 49, {0, 30}, 1410},
        {"on the grid no duplicate", 30, true, 540, 48, {0, 30}, 1410},
        {"quarters", 15, true, 1439, 97, {0, 15}, 1439},
        {"step 1", 1, true, 550, 1440, {0, 1, 2}, 1439},
        {"step 0 acts as 1", 0, false, 0, 1440, {0, 1, 2}, 1439},
        {"negative step acts as 1", -7, false, 0, 1440, {0, 1}, 1439},
        {"step 1440", 1440, false, 0, 1, {0}, 0},
        {"step 2000 acts as 1440", 2000, true, 550, 2, {0, 550}, 550},
        {"no end of day", 7, false, 0, 206, {0, 7}, 1435},
        {"negative current stays out", 30, true, -10, 48, {0, 30}, 1410},
        {"1440 stays out", 30, true, 1440, 48, {0, 30}, 1410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MinuteOfDay> options =
            tf::time_options(c.step, c.include_current, c.current);
        // Fatal, because the next checks read `head.size()` values from the start and then the
        // last one, which needs the list to be long enough.
        ASSERT_EQ(options.size(), c.size);
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), options.begin()));
        EXPECT_EQ(options.back(), c.last);
        // Looks for a neighbour pair where the first is greater than or equal to the second.
        // Finding none proves in one go that the list ascends and holds no duplicate.
        EXPECT_TRUE(std::adjacent_find(options.begin(), options.end(), std::greater_equal<>()) ==
                    options.end());
    }
    const std::vector<MinuteOfDay> with = tf::time_options(30, true, 550);
    auto at = std::find(with.begin(), with.end(), 550);
    // Guards the two reads beside it; 550 lies between 540 and 570, so both neighbours exist.
    ASSERT_NE(at, with.end());
    EXPECT_EQ(*(at - 1), 540);
    EXPECT_EQ(*(at + 1), 570);
}

// Up goes to an earlier time and Down to a later one, as in the list. From a time off the grid the
// key goes to the nearest grid time in that direction instead of adding the step: 550 goes to 540
// or 570, not to 520 or 580. Where no grid time is left in the day, the value stays and `emitted`
// is empty.
TEST(TimeField, KeysStepOnTheGridWithoutWrappingAndEmitOnlyChanges) {
    struct Case {
        const char* name;
        std::int64_t start, step;
        const char* key;
        MinuteOfDay after;
        std::vector<MinuteOfDay> emitted;
    } const cases[] = {
        {"Up from 09:10 by 30", 550, 30, "up", 540, {540}},
        {"Down from 09:10 by 30", 550, 30, "down", 570, {570}},
        {"Up from 09:00 by 30", 540, 30, "up", 510, {510}},
        {"Up at 00:00", 0, 30, "up", 0, {}},
        {"Down at 23:30 by 30", 1410, 30, "down", 1410, {}},
        {"Down at 23:59 by 15", 1439, 15, "down", 1439, {}},
        {"Up at 23:59 by 15", 1439, 15, "up", 1425, {1425}},
        {"step 0 acts as 1", 550, 0, "up", 549, {549}},
        {"negative step acts as 1", 550, -3, "down", 551, {551}},
        {"step 2000 acts as 1440: Up", 550, 2000, "up", 0, {0}},
        {"step 2000 acts as 1440: Down", 550, 2000, "down", 550, {}},
        {"minutes clamped to the day", 5000, 30, "down", 1439, {}},
        {"negative minutes clamped", -20, 30, "down", 30, {30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(c.start, c.step);
        // The text is checked before the key as well, so the start value is seen clamped: 5000
        // shows as 23:59, and Down then has nowhere to go.
        EXPECT_EQ(h.text(), hhmm(tf::clamp_minutes(c.start)));
        h.press(c.key);
        EXPECT_EQ(h.state.read().minutes, c.after);
        EXPECT_EQ(h.text(), hhmm(c.after));
        EXPECT_EQ(h.changes, c.emitted);
    }
    // The limits are applied to the stored step itself, not just while stepping, so readers of the
    // state see 1440 for 2000 and 1 for 0.
    Harness clamped(550, 2000);
    EXPECT_EQ(clamped.state.read().step, 1440);
    Harness fine(550, 0);
    EXPECT_EQ(fine.state.read().step, 1);
}

TEST(TimeField, TypedTextCommitsOnEnterFocusLossAndKeysOnlyWhenItChanges) {
    Harness h(550, 30);
    h.type("10:45");
    // While typing, the readable text is only held as pending (10 * 60 + 45 = 645); the stored
    // minutes and the event wait for a commit.
    EXPECT_EQ(h.state.read().pending, std::optional<MinuteOfDay>(645));
    EXPECT_EQ(h.state.read().minutes, 550);
    EXPECT_TRUE(h.changes.empty());
    h.press("enter");
    EXPECT_EQ(h.state.read().minutes, 645);
    EXPECT_EQ(h.changes, std::vector<MinuteOfDay>{645});

    // The same time written another way: the text is put back, nothing is reported.
    h.type("0:645");
    // Three digits after the colon make this text unreadable to read_hhmm(), so it is marked
    // invalid. Typing a readable text afterwards lets Enter commit again.
    EXPECT_TRUE(h.state.read().invalid);
    h.type("10:45");
    h.press("enter");
    h.type("8:05");
    h.press("enter");
    EXPECT_EQ(h.changes, (std::vector<MinuteOfDay>{645, 485}));
    h.type("8:05");
    h.press("enter");
    EXPECT_EQ(h.text(), "08:05");
    EXPECT_EQ(h.changes.size(), 2u);

    // Up commits the typed value first, then steps from it: two events.
    h.type("11:10");
    h.press("up");
    // 11:10 is 670, and the grid time before it is 660.
    EXPECT_EQ(h.state.read().minutes, 660);
    EXPECT_EQ(h.changes, (std::vector<MinuteOfDay>{645, 485, 670, 660}));

    // Focus going elsewhere commits.
    h.type("12:00");
    h.below->setFocus();
    kit::testing::run_pending();
    EXPECT_EQ(h.state.read().minutes, 720);
    EXPECT_EQ(h.changes.back(), 720);

    // Programmatic changes never emit.
    const std::size_t before = h.changes.size();
    // A new value, the same value and one below the day, which is clamped to 0. The last one also
    // has to rewrite the text, still without an event.
    h.state.update([](tf::TimeFieldState& s, auto& ctx) { s.set_minutes(100, ctx); });
    h.state.update([](tf::TimeFieldState& s, auto& ctx) { s.set_minutes(100, ctx); });
    h.state.update([](tf::TimeFieldState& s, auto& ctx) { s.set_minutes(-5, ctx); });
    kit::testing::run_pending();
    EXPECT_EQ(h.state.read().minutes, 0);
    EXPECT_EQ(h.text(), "00:00");
    EXPECT_EQ(h.changes.size(), before);
}

// The first two texts are read as 1500 and 1440 and refused for lying outside the day; the other
// three are not read as a time at all. Both kinds must end in the same marked state.
TEST(TimeField, UnreadableTextIsMarkedAndNeverStored) {
    const struct { const char* text; } cases[] = {{"25:00"}, {"24:00"}, {"abc"}, {""}, {"   "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Harness h(550, 30);
        if (*c.text)
            h.type(c.text);
        else {
            h.field->input()->setFocus();
            h.field->input()->selectAll();
            // press() sets the focus again, but the input already has it, so the selection
            // survives and one backspace removes the whole text.
            h.press("backspace");
        }
        ASSERT_TRUE(h.state.read().invalid);
        // With nothing pending Enter has no value to commit, and Up and Down do not step from the
        // old 09:10 either while the text is unreadable.
        EXPECT_FALSE(h.state.read().pending);
        EXPECT_TRUE(h.field->message()->isVisible());
        EXPECT_EQ(h.field->message()->text(), "Not a valid time");
        h.press("enter");
        h.press("up");
        h.press("down");
        EXPECT_EQ(h.state.read().minutes, 550);
        EXPECT_TRUE(h.state.read().invalid);
        EXPECT_TRUE(h.changes.empty());
        // The typed text stays for correction.
        EXPECT_EQ(h.text(), c.text);

        // Setting the same value clears the mark and restores the text, without an event.
        h.state.update([](tf::TimeFieldState& s, auto& ctx) { s.set_minutes(550, ctx); });
        kit::testing::run_pending();
        EXPECT_FALSE(h.state.read().invalid);
        EXPECT_EQ(h.text(), "09:10");
        EXPECT_FALSE(h.field->message()->isVisible());
        EXPECT_TRUE(h.changes.empty());
    }
}

TEST(TimeField, ListHoldsTheCurrentTimeAndOpensWithItOnTheThirdRow) {
    Harness h(550, 30);
    h.open_list();
    ASSERT_TRUE(h.field->list_shown());
    tf::TimeList& list = *h.field->list();
    EXPECT_EQ(list.objectName(), "start-time-list");
    ASSERT_EQ(list.options().size(), 49u);
    EXPECT_EQ(list.options()[18], 540);
    EXPECT_EQ(list.options()[19], 550);
    EXPECT_EQ(list.options()[20], 570);
    // The current time is option 19 and should be the third row, so 19 - 2 = 17 rows of 28 px lie
    // above the view. Offsets are negative when scrolled down.
    EXPECT_EQ(h.state.read().list_scroll.offset().y(), -17.0 * 28);
    EXPECT_EQ(list.rows()->visible_range().begin, 17u);
    EXPECT_EQ(list.rows()->item_rect(17).top(), 0.0);
    // Row ids carry the minute, not the index: the top row is option 17, or 17 * 30 = 510. The y
    // of 14 is the middle of a 28 px row.
    EXPECT_EQ(list.rows()->hit_test(QPointF(10, 14)), ui_kit::ElementId("start-time-option-510"));
    EXPECT_EQ(list.rows()->hit_test(QPointF(10, 2 * 28 + 14)),
              ui_kit::ElementId("start-time-option-550"));

    // Directly below the field, from its left edge; at least 120 px wide, at most 252 px tall.
    const QRect field = h.in_root(h.field);
    const QRect box = h.list_box();
    EXPECT_EQ(box.top(), field.bottom() + 1);
    EXPECT_EQ(box.left(), field.left());
    EXPECT_GE(box.width(), 120);
    EXPECT_EQ(box.height(), 252);

    // Scrolled away, it comes back to the current time when the button is pressed again.
    h.state.read().list_scroll.set_offset(QPointF(0, -28.0 * 40));
    kit::testing::run_pending();
    EXPECT_EQ(list.rows()->visible_range().begin, 40u);
    h.open_list();
    ASSERT_TRUE(h.field->list_shown());
    EXPECT_EQ(list.rows()->visible_range().begin, 17u);

    // Near the end of the day the list stops at its last row.
    h.press("escape");
    h.state.update([](tf::TimeFieldState& s, auto& ctx) { s.set_minutes(1410, ctx); });
    h.open_list();
    const double viewport = list.rows()->height();
    // Option 47 as the third row would need an offset of 45 * 28 = 1260, but the 48 rows end
    // before that, so the offset stops where the last row meets the bottom of the viewport.
    EXPECT_EQ(h.state.read().list_scroll.offset().y(), -(48 * 28 - viewport));
    // Early times: no scrolling.
    h.press("escape");
    h.state.update([](tf::TimeFieldState& s, auto& ctx) { s.set_minutes(30, ctx); });
    h.open_list();
    EXPECT_EQ(list.rows()->visible_range().begin, 0u);

    Harness few(550, 2000);
    few.open_list();
    ASSERT_TRUE(few.field->list_shown());
    EXPECT_EQ(few.field->list()->options(), (std::vector<MinuteOfDay>{0, 550}));
    // Two rows of 28 px plus 4 px above and below and 2 px more make 66: a short list shrinks to
    // its rows instead of taking the full 252.
    EXPECT_EQ(few.list_box().height(), 2 * 28 + 2 * 4 + 2);
}

TEST(TimeField, PickingARowClosesFocusesAndEmitsOnlyForAnotherTime) {
    Harness h(550, 30);
    h.open_list();
    ASSERT_TRUE(h.field->list_shown());
    // The list button took the focus; a pick gives it back to the input.
    QTest::mouseClick(h.field->list()->rows(), Qt::LeftButton, {},
                      h.field->list()->rows()->item_rect(19).center().toPoint());
    kit::testing::run_pending();
    EXPECT_FALSE(h.field->list_shown());
    EXPECT_FALSE(h.state.read().open);
    EXPECT_TRUE(h.changes.empty());
    EXPECT_TRUE(h.field->input()->hasFocus());

    h.open_list();
    QTest::mouseClick(h.field->list()->rows(), Qt::LeftButton, {},
                      h.field->list()->rows()->item_rect(20).center().toPoint());
    kit::testing::run_pending();
    EXPECT_FALSE(h.field->list_shown());
    EXPECT_EQ(h.state.read().minutes, 570);
    EXPECT_EQ(h.text(), "09:30");
    EXPECT_EQ(h.changes, std::vector<MinuteOfDay>{570});
    EXPECT_TRUE(h.field->input()->hasFocus());
    // 09:10 was only in the list while it was the current time.
    h.open_list();
    EXPECT_EQ(h.field->list()->options().size(), 48u);
}

// QRect's right() and bottom() name the last pixel inside, so adding 1 gives the first one
// outside. The shadow counts as outside: a press there passes through to the button.
TEST(TimeField, APressOutsideTheListClosesItAndStillReachesWhatLiesUnder) {
    struct Case {
        const char* name;
        bool open_after;
        int clicks_below;
    };
    // Points relative to the list's box: its left and top edges are inside, right and bottom
    // outside.
    const auto cases = std::vector<std::pair<Case, std::function<QPoint(QRect)>>>{
        {{"top left corner", true, 0}, [](QRect b) { return b.topLeft(); }},
        {{"just below", false, 1}, [](QRect b) { return QPoint(b.left() + 20, b.bottom() + 1); }},
        {{"in the shadow", false, 1},
         [](QRect b) { return QPoint(b.left() + 20, b.bottom() + 4); }},
        {{"just right", false, 1}, [](QRect b) { return QPoint(b.right() + 1, b.top() + 40); }},
        {{"far away", false, 1}, [](QRect b) { return QPoint(b.left() + 20, b.bottom() + 40); }},
    };
    for (const auto& [c, point] : cases) {
        SCOPED_TRACE(c.name);
        Harness h(550, 30);
        h.open_list();
        ASSERT_TRUE(h.field->list_shown());
        h.click_window(point(h.list_box()));
        EXPECT_EQ(h.field->list_shown(), c.open_after);
        EXPECT_EQ(h.state.read().open, c.open_after);
        EXPECT_EQ(h.below_clicks, c.clicks_below);
    }
    // On the list button it closes and the button's click opens it again.
    Harness h(550, 30);
    h.open_list();
    // The press closes the list as an outside press, then the finished click on the button opens
    // it again, so the net result is an open list.
    h.click_window(h.in_root(h.field->open_button()).center());
    EXPECT_TRUE(h.field->list_shown());
    EXPECT_TRUE(h.state.read().open);
}

TEST(TimeField, InADialogTheListShowsAboveItAndEscapeClosesOnlyTheList) {
    Harness h(550, 30, Qt::LeftToRight, true);
    ASSERT_TRUE(h.dialog->is_open());
    ASSERT_TRUE(h.dialog->isAncestorOf(h.field));
    h.open_list();
    ASSERT_TRUE(h.field->list_shown());
    // The list hangs in the root's overlay layer instead of inside the dialog, which lets it show
    // above the dialog.
    EXPECT_EQ(h.field->list()->parentWidget(), h.root().overlay_layer());
    // The pointer and the eye find the list, not the dialog under it.
    const QPointF selected = h.row(19).topLeft() + QPointF(h.row(19).width() - 6, 14);
    QWidget* hit = h.root().childAt(selected.toPoint());
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == h.field->list() || h.field->list()->isAncestorOf(hit));
    const QImage image = kit::testing::grab(&h.root());
    save(image, "dialog-light");
    EXPECT_TRUE(near(kit::testing::pixel(image, selected), role("list.active.background")));

    h.field->input()->setFocus();
    // The first Escape is used up by the open list; the dialog gets only the second.
    h.press("escape");
    EXPECT_FALSE(h.field->list_shown());
    EXPECT_TRUE(h.dialog->is_open());
    h.press("escape");
    EXPECT_FALSE(h.dialog->is_open());
}

// The list is not a child of the dialog, so it does not vanish by itself when the dialog closes.
// Both the widget and the state's `open` have to follow.
TEST(TimeField, ClosingTheDialogTakesTheListWithIt) {
    Harness h(550, 30, Qt::LeftToRight, true);
    h.open_list();
    ASSERT_TRUE(h.field->list_shown());
    h.dialog->cancel();
    kit::testing::run_pending();
    EXPECT_FALSE(h.field->list_shown());
    EXPECT_FALSE(h.state.read().open);
}

// Runs its test once for each mix of theme, scale and direction. The appearance outlives a single
// test, so TearDown puts Light back for the tests that set none.
class TimeFieldLook
    : public testing::TestWithParam<std::tuple<Appearance, double, Qt::LayoutDirection>> {
protected:
    void SetUp() override { set_appearance(std::get<0>(GetParam())); }
    void TearDown() override { set_appearance(Appearance::Light); }
    double scale() const { return std::get<1>(GetParam()); }
    bool rtl() const { return std::get<2>(GetParam()) == Qt::RightToLeft; }
    // Builds a distinct file name per mix, such as "open-dark-x2-rtl", so that the runs do not
    // overwrite each other's pictures.
    std::string shot(const std::string& what) const {
        return what + (std::get<0>(GetParam()) == Appearance::Dark ? "-dark" : "-light") +
               (scale() == 2.0 ? "-x2" : "") + (rtl() ? "-rtl" : "");
    }
};

TEST_P(TimeFieldLook, OpenListRowsShadowAndInvalidBorder) {
    Harness h(550, 30, std::get<2>(GetParam()));
    h.open_list();
    ASSERT_TRUE(h.field->list_shown());
    // Taken before the pointer moves over a row; the checks of rows, border and shadow read this
    // picture, the hover check a second one.
    const QImage image = kit::testing::grab(&h.root(), scale());
    save(image, shot("open"));
    EXPECT_EQ(image.size(), h.root().size() * scale());

    const QRect field = h.in_root(h.field);
    const QRect box = h.list_box();
    // The box hangs from the field's start edge.
    if (rtl())
        EXPECT_EQ(box.right(), field.right());
    else
        EXPECT_EQ(box.left(), field.left());

    // The current time's row has the selected background; its neighbours the popover's. The
    // samples sit at the row's end, away from the text.
    const QRectF current = h.row(19);
    const double end_x = rtl() ? current.left() + 6 : current.right() - 6;
    EXPECT_TRUE(near(kit::testing::pixel(image, QPointF(end_x, current.center().y())),
                     role("list.active.background")));
    const QRectF next = h.row(20);
    EXPECT_TRUE(near(kit::testing::pixel(image, QPointF(end_x, next.center().y())),
                     role("popover.background")));
    // Text starts at the start side of the row.
    const QColor ground = role("popover.background");
    const QRectF start_half(rtl() ? next.center().x() : next.left(), next.top(), next.width() / 2,
                            next.height());
    const QRectF end_half(rtl() ? next.left() : next.center().x(), next.top(), next.width() / 2,
                          next.height());
    EXPECT_GT(ink(image, start_half, ground), 20);
    EXPECT_EQ(ink(image, end_half, ground), 0);

    // The row under the pointer has the hover background.
    kit::VirtualList* rows = h.field->list()->rows();
    QTest::mouseMove(rows, rows->item_rect(21).center().toPoint());
    kit::testing::run_pending();
    ASSERT_EQ(rows->hovered(), std::optional<std::size_t>(21));
    const QImage hovered = kit::testing::grab(&h.root(), scale());
    EXPECT_TRUE(near(kit::testing::pixel(hovered, QPointF(end_x, h.row(21).center().y())),
                     role("list.hover.background")));

    // The border in the border colour; just below the box its shadow darkens what lies under.
    EXPECT_TRUE(near(kit::testing::pixel(image, QPointF(box.center().x(), box.top() + 0.5)),
                     role("border"), 12));
    // bottom() + 1.5 is the middle of the first pixel row below the box. The same point is read
    // again with the list closed, so the test compares shadowed with bare and needs no fixed
    // shadow colour.
    const QPointF shadow(box.center().x(), box.bottom() + 1.5);
    const QColor under = kit::testing::pixel(image, shadow);
    h.press("escape");
    ASSERT_FALSE(h.field->list_shown());
    const QColor bare = kit::testing::pixel(kit::testing::grab(&h.root(), scale()), shadow);
    EXPECT_LT(under.red() + under.green() + under.blue(), bare.red() + bare.green() + bare.blue());

    // Unreadable text: the row gets the danger border, the message shows under it.
    h.type("25:00");
    const QImage invalid = kit::testing::grab(&h.root(), scale());
    save(invalid, shot("invalid"));
    const QRect row = h.in_root(h.field->row());
    EXPECT_TRUE(near(kit::testing::pixel(invalid, QPointF(row.center().x(), row.top() + 0.5)),
                     role("danger.background"), 40));
    const QRect message = h.in_root(h.field->message());
    EXPECT_GT(ink(invalid, QRectF(message), role("background")), 20);
}

// Two themes, two scales and two directions make 8 runs.
INSTANTIATE_TEST_SUITE_P(ThemesScalesDirections, TimeFieldLook,
                         testing::Combine(testing::Values(Appearance::Light, Appearance::Dark),
                                          testing::Values(1.0, 2.0),
                                          testing::Values(Qt::LeftToRight, Qt::RightToLeft)));

} // namespace
