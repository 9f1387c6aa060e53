// The date field in a real window on the offscreen platform: typing, Enter, the arrow keys and
// escape as real key presses, the popup opened and used with real mouse presses, and the
// rendering read back at scales 1 and 2, left to right and right to left, light and dark.
// With DATE_FIELD_SHOTS set to a directory, renderings are also saved there as PNGs.
#include "widget_fixture.hpp"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <charconv>
#include <cstdlib>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_core/text.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <scheduler/date_field.hpp>
#include <string>
#include <string_view>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/overlay.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>
#include <vector>

namespace {

namespace kit = ui_kit::widgets;
using namespace date::literals;
using scheduler::views::date_field::DateField;
using scheduler::views::date_field::DateFieldChanged;
using scheduler::views::date_field::DateFieldSetup;
using scheduler::views::date_field::DateFieldState;
using scheduler::views::date_field::OptionalDate;
using scheduler_test::role;
using scheduler_test::set_appearance;
using ui_kit::Appearance;
using ui_kit::widgets::testing::grab;
using ui_kit::widgets::testing::pixel;
using ui_kit::widgets::testing::run_pending;
using Date = date::year_month_day;

// A fixed day keeps the results independent of the clock. It lies in the same month as the default
// date, 10 March, but in another cell, so the rendering test can sample the selected day and today
// separately.
constexpr Date kToday = 2026_y / 3 / 18;

// Day and month are padded to two digits, so 5 July 2026 becomes "05.07.2026". The table relies on
// this to tell a committed, rewritten text from the raw typed one.
std::string format_date(Date d) {
    return fmt::format("{:02}.{:02}.{}", unsigned(d.day()), unsigned(d.month()), int(d.year()));
}

// "d.m.yyyy", or "d.m." and "d.m" in the reference date's year.
OptionalDate parse_date(std::string_view text, Date reference) {
    // The parts below are views into the caller's text, so they are valid only during this call.
    // Blank text trims to nothing and ends up as one empty part, which the count check rejects.
    const std::string_view t = ostrel_core::text::trim(text);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Each round cuts the piece before a dot; the piece after the last dot is added once the loop
    // ends. "5.7." therefore gives "5", "7" and an empty third part.
    for (std::size_t dot = t.find('.'); dot != std::string_view::npos; dot = t.find('.', start)) {
        parts.push_back(t.substr(start, dot - start));
        start = dot + 1;
    }
    parts.push_back(t.substr(start));
    // A trailing dot after the month leaves an empty third part. Dropping it makes "5.7." equal to
    // "5.7", and both then take the reference year.
    if (parts.size() == 3 && parts[2].empty())
        parts.pop_back();
    // The upper limit also keeps the index into the three numbers below within bounds.
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    // The year slot starts with the reference year and is overwritten only when a third part was
    // typed. "3.4" read against 1 January 2027 thus becomes 3 April 2027.
    int numbers[3] = {0, 0, int(reference.year())};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto [end, error] =
            std::from_chars(parts[i].data(), parts[i].data() + parts[i].size(), numbers[i]);
        // from_chars stops at the first character it can't use and reports no error if digits came
        // before it. Comparing the end with the part's end is what rejects a part such as "3x".
        if (parts[i].empty() || error != std::errc() || end != parts[i].data() + parts[i].size())
            return std::nullopt;
    }
    const Date d = date::year{numbers[2]} / date::month{unsigned(numbers[1])} /
                   date::day{unsigned(numbers[0])};
    // The parts may be numbers and still name no day: "31.2." gets this far as 31 February, fails
    // ok() and yields no date.
    return d.ok() ? OptionalDate(d) : std::nullopt;
}

// The texts are assigned by position, so their order must match the fields of the setup. Several
// of them are compared word for word in the tests, as tooltips or as the error message.
DateFieldSetup german_setup() {
    DateFieldSetup setup;
    setup.texts = {"Datum", "Kalender öffnen", "Vorheriger Monat",   "Nächster Monat",
                   "Heute", "Kein Datum",      "Kein gültiges Datum"};
    return setup;
}

// Compares red, green and blue separately and ignores alpha. The tolerance is inclusive; callers
// raise it where a sampled edge or a glyph may be blended with its surroundings.
bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Tells whether at least one pixel of a logical rectangle comes close to the colour, which suits
// text, where only some pixels carry it. An empty rectangle gives false.
bool has_colour(const QImage& image, const QRect& logical, double scale, const QColor& colour) {
    // QRect's bottom and right are inclusive, hence the added 1 before scaling. Logical rows 10 to
    // 11 at scale 2 cover device rows 20 to 23; without it the last logical row would be missed.
    for (int y = int(logical.top() * scale); y < int((logical.bottom() + 1) * scale); ++y)
        for (int x = int(logical.left() * scale); x < int((logical.right() + 1) * scale); ++x)
            if (near(image.pixelColor(x, y), colour, 40))
                return true;
    return false;
}

// Without the variable nothing is written, so the tests don't depend on a writable place.
// QImage::save does not create the directory, so it has to exist.
void save(const QImage& image, const std::string& name) {
    if (const char* dir = std::getenv("DATE_FIELD_SHOTS"))
        image.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The setters change the object and return a reference to it, so a test can chain them on a
// temporary. That temporary lives only until the Window is constructed, so nothing may keep a
// reference to it afterwards.
struct Options {
    bool optional = false;
    OptionalDate date = 2026_y / 3 / 10;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    // Passed on to the state as it is; the value 6 makes the grid begin on Sunday, as the last
    // test shows.
    std::uint8_t first_weekday = 0;
    bool in_dialog = false;
    bool low = false; // at the window's bottom, the button above it


    Options& with_optional(bool value) {
        optional = value;
        return *this;
    }
    Options& with_date(OptionalDate value) {
        date = value;
        return *this;
    }
    Options& with_direction(Qt::LayoutDirection value) {
        direction = value;
        return *this;
    }
    Options& with_first_weekday(std::uint8_t value) {
        first_weekday = value;
        return *this;
    }
    Options& at_bottom() {
        low = true;
        return *this;
    }
    Options& with_dialog() {
        in_dialog = true;
        return *this;
    }
};

// A window with the field 40 px from its start edge and a button under it that the popup covers
// in part; with `in_dialog`, the field sits in an open dialog instead.
class Window {
public:
    // Builds everything a test needs in a fixed order: state, subscription, window, optional
    // dialog, then activation and focus. When it returns, the input has the focus and a key press
    // can follow at once.
    explicit Window(const Options& options) : state(make_state(options.date)) {
        // These settings are made before the subscription and before the field exists, so the
        // recorded events start with what the test itself does.
        state.update([&](DateFieldState& s, auto& ctx) {
            s.set_optional(options.optional, ctx);
            s.set_first_weekday(options.first_weekday, ctx);
        });
        // The callback holds a pointer to this object, so a Window must stay where it was
        // constructed and must not be copied.
        changed = ui_kit::subscribe<DateFieldChanged>(
            state, [this](const DateFieldChanged& e) { events.push_back(e.date); });
        // The builder sets members that the code after this call already uses, so it has to have
        // run by the time the window is returned.
        window = kit::open_window({"velkMail", 640, 480}, [&](kit::Root& root) {
            // Set on the root so that the widgets inside inherit it; the field and the layouts
            // need no direction of their own.
            root.setLayoutDirection(options.direction);
            auto* box = new QWidget;
            auto* column = new QVBoxLayout(box);
            // The side margins leave 640 - 40 - 40 = 560 px, just the width of the button. With no
            // spacing the button begins right under the field, so a popup opened there overlaps
            // it.
            column->setContentsMargins(40, 16, 40, 16);
            column->setSpacing(0);
            field = new DateField(state);
            field->setFixedWidth(260);
            below = new QPushButton("Unten");
            below->setFixedSize(560, 300);
            // The stretch comes first and pushes button and field down, with the field last. Too
            // little room is then left below the field for the popup, which forces it to open
            // upwards.
            if (options.low) {
                column->addStretch();
                column->addWidget(below, 0, Qt::AlignLeading);
                column->addWidget(field, 0, Qt::AlignLeading);
                return box;
            }
            // For a dialog the field stays without a parent here and gets one from the content
            // layout further down.
            if (!options.in_dialog)
                column->addWidget(field, 0, Qt::AlignLeading);
            column->addWidget(below, 0, Qt::AlignLeading);
            column->addStretch();
            return box;
        });
        // Counting clicks lets a test show both that the popup keeps a press from the button and
        // that a press outside the popup still gets to it.
        QObject::connect(below, &QPushButton::clicked, [this] { ++below_clicks; });
        // The dialog needs the root, so it can be made only after the window is open. It gets its
        // complete content before it is opened.
        if (options.in_dialog) {
            dialog = new kit::Dialog(root());
            dialog->set_title("Abwesenheit");
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(field);
            dialog->set_content(content);
            dialog->open();
        }
        // A widget reports the focus only in the active window, so the focus checks depend on this
        // wait. It is an EXPECT because the fatal ASSERT macros return from the function, which a
        // constructor doesn't allow.
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        // Key steps go to whatever has the focus. This line lets a case such as "Down steps a day
        // forward" begin with a key and no typing before it.
        field->input()->setFocus();
        run_pending();
    }
    // Runs while all members still exist. The table opens one window per case, so each has to be
    // closed before the next one asks to be active.
    ~Window() { window.window()->close(); }

    // Static because it runs in the initializer list, before the other members are set. The icons
    // are installed once, on the first call, however many windows follow.
    static ui_kit::Handle<DateFieldState> make_state(OptionalDate date) {
        // The program's icons, so that the buttons show theirs in the renderings.
        static const bool icons = (ostrel_ui::icons::install_icon_assets(), true);
        (void)icons;
        // "due" is the prefix of the ids the tests look up, such as "due-row" and "due-clear".
        // Formatting and parsing are the two functions above, so the expected texts follow from
        // this file alone.
        return DateFieldState::create(ui_kit::App::current(), "due", date, kToday, german_setup(),
                                      format_date, parse_date);
    }

    kit::Root& root() { return window.window()->root(); }
    // Brings a widget's rectangle into the root's logical coordinates, so that the field, the
    // popup and widgets from different parents can be compared.
    QRect in_root(QWidget* w) { return {w->mapTo(&root(), QPoint(0, 0)), w->size()}; }
    const DateFieldState& s() const { return state.read(); }
    // Searches from the root and not from the field, because the popup and its buttons hang under
    // the overlay layer.
    QWidget* find(const std::string& id) {
        return kit::testing::find(&root(), ui_kit::ElementId(id));
    }

    // Replaces the whole text as the user would: select it all, then type over it.
    void type(const std::string& text) {
        field->input()->setFocus();
        // With everything selected, the first key replaces the old text. Typing two blanks
        // therefore leaves exactly two blanks, as the required-date case expects.
        field->input()->selectAll();
        // Clicking the keys of an empty string would send nothing and leave the old text;
        // Backspace deletes the selection instead.
        if (text.empty())
            QTest::keyClick(field->input(), Qt::Key_Backspace);
        else
            QTest::keyClicks(field->input(), QString::fromStdString(text));
        run_pending();
    }
    // The key goes to the widget that has the focus now, not always to the input, so a test
    // decides by focus who is asked first. Some widget must have it.
    void key(std::string_view keystroke) {
        kit::testing::press(QApplication::focusWidget(), keystroke);
        run_pending();
    }
    // A click at a point of the root, delivered to what lies there.
    void click_at(QPoint at) {
        // Looks up the topmost widget at the point, as a real pointer would. Sending the click
        // straight to a known widget would succeed even if something covered it.
        QWidget* target = root().childAt(at);
        // In a helper an ASSERT leaves only the helper; the calling test goes on with the failure
        // recorded.
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&root(), at));
        run_pending();
    }
    // The click is aimed at the centre of the widget but goes to whatever covers that point, so it
    // works only for a widget that is visible and uncovered.
    void click(QWidget* w) { click_at(w->mapTo(&root(), w->rect().center())); }
    // Checks the state and the widget separately, since one could change without the other.
    void open_popup() {
        click(field->open_button());
        ASSERT_TRUE(s().open);
        ASSERT_TRUE(field->popup()->isVisible());
    }
    // The day's rectangle is in the month view's own coordinates and is mapped to the root first.
    // The popup must be open and its grid must show the day.
    void click_day(Date day) {
        click_at(field->month_view()->mapTo(&root(), field->month_view()->day_rect(day).center()));
    }

    ui_kit::Handle<DateFieldState> state;
    // Plain pointers without ownership: the widgets belong to their Qt parents and go away with
    // the window.
    DateField* field = nullptr;
    QPushButton* below = nullptr;
    kit::Dialog* dialog = nullptr;
    int below_clicks = 0;
    kit::WindowHandle window;
    std::vector<OptionalDate> events;
    // Declared last and so destroyed first, while the vector its callback writes to still exists.
    ui_kit::Subscription changed;
};

// One user step of the table below.
struct Type {
    std::string text;
};
struct Key {
    std::string keystroke;
};
struct OpenPopup {};
struct ClickDay {
    Date day;
};
// A change made by the program: it goes through the state and not through the input, which is how
// the table shows that set_date emits no event.
struct SetDate {
    OptionalDate date;
};
// Moves the focus to the button under the field without a mouse press, so that only the loss of
// focus is tested.
struct FocusAway {};
using Step = std::variant<Type, Key, OpenPopup, ClickDay, SetDate, FocusAway>;

// Runs each case in a fresh window and compares the end state only. The events are compared as a
// whole list, so a missing, repeated or surplus event fails the case.
TEST(DateField, TypingKeysAndPicksCommitOnlyRealChanges) {
    const OptionalDate none;
    struct Case {
        const char* name;
        bool optional;
        OptionalDate initial;
        std::vector<Step> steps;
        // Expected events in order. Typing "1.1.2027" and pressing Up gives two: 1 January 2027
        // for the commit, then 31 December 2026 for the step.
        std::vector<OptionalDate> events;
        // The committed date, which rejected text leaves alone: after "31.2." and Enter it is
        // still 10 March.
        OptionalDate date;
        bool invalid;
        // What the input shows at the end: the formatted date after a commit, the typed text
        // unchanged while it is invalid or not yet committed.
        std::string text;
        bool open;
        // Written as the first day of the month, the form in which the state keeps the displayed
        // month.
        Date month;
    } const cases[] = {
        {"blanks and Enter clear an optional date",
         true,
         2026_y / 3 / 10,
         {Type{"  "}, Key{"enter"}},
         {none},
         none,
         false,
         "",
         false,
         2026_y / 3 / 1},
        {"blanks and Enter mark a required date invalid and keep it",
         false,
         2026_y / 3 / 10,
         {Type{"  "}, Key{"enter"}},
         {},
         2026_y / 3 / 10,
         true,
         "  ",
         false,
         2026_y / 3 / 1},
        {"an empty required field is invalid too",
         false,
         2026_y / 3 / 10,
         {Type{""}, FocusAway{}},
         {},
         2026_y / 3 / 10,
         true,
         "",
         false,
         2026_y / 3 / 1},
        {"unreadable text is kept for correction and not committed",
         true,
         2026_y / 3 / 10,
         {Type{"31.2."}, Key{"enter"}},
         {},
         2026_y / 3 / 10,
         true,
         "31.2.",
         false,
         2026_y / 3 / 1},
        {"a typed date moves the open popup before any commit",
         false,
         2026_y / 3 / 10,
         {OpenPopup{}, Type{"5.7."}},
         {},
         2026_y / 3 / 10,
         false,
         "5.7.",
         true,
         2026_y / 7 / 1},
        {"Enter commits the typed date and closes the popup",
         false,
         2026_y / 3 / 10,
         {OpenPopup{}, Type{"5.7."}, Key{"enter"}},
         {2026_y / 7 / 5},
         2026_y / 7 / 5,
         false,
         "05.07.2026",
         false,
         2026_y / 7 / 1},
        {"leaving the field commits",
         false,
         none,
         {Type{"1.4.2027"}, FocusAway{}},
         {2027_y / 4 / 1},
         2027_y / 4 / 1,
         false,
         "01.04.2027",
         false,
         2027_y / 4 / 1},
        {"the same date typed differently commits without an event",
         false,
         2026_y / 3 / 10,
         {Type{"10.3."}, Key{"enter"}},
         {},
         2026_y / 3 / 10,
         false,
         "10.03.2026",
         false,
         2026_y / 3 / 1},
        {"set_date never emits and restores invalid text",
         false,
         2026_y / 3 / 10,
         {Type{"morgen?"}, SetDate{2026_y / 3 / 10}},
         {},
         2026_y / 3 / 10,
         false,
         "10.03.2026",
         false,
         2026_y / 3 / 1},
        {"set_date to another date never emits",
         false,
         2026_y / 3 / 10,
         {SetDate{2026_y / 12 / 24}},
         {},
         2026_y / 12 / 24,
         false,
         "24.12.2026",
         false,
         2026_y / 12 / 1},
        {"Up commits the typed date, then steps a day back",
         false,
         2026_y / 3 / 10,
         {Type{"1.1.2027"}, Key{"up"}},
         {2027_y / 1 / 1, 2026_y / 12 / 31},
         2026_y / 12 / 31,
         false,
         "31.12.2026",
         false,
         2026_y / 12 / 1},
        {"Down steps a day forward",
         false,
         2026_y / 2 / 28,
         {Key{"down"}},
         {2026_y / 3 / 1},
         2026_y / 3 / 1,
         false,
         "01.03.2026",
         false,
         2026_y / 3 / 1},
        {"Up without a date commits the blank text but steps nothing",
         true,
         2026_y / 3 / 10,
         {Type{" "}, Key{"up"}},
         {none},
         none,
         false,
         "",
         false,
         2026_y / 3 / 1},
        {"Down on an empty field does nothing",
         true,
         none,
         {Key{"down"}},
         {},
         none,
         false,
         "",
         false,
         2026_y / 3 / 1},
        {"Up on invalid text steps nothing",
         false,
         2026_y / 3 / 10,
         {Type{"x"}, Key{"up"}},
         {},
         2026_y / 3 / 10,
         true,
         "x",
         false,
         2026_y / 3 / 1},
        {"picking the selected day only closes the popup",
         false,
         2026_y / 3 / 10,
         {OpenPopup{}, ClickDay{2026_y / 3 / 10}},
         {},
         2026_y / 3 / 10,
         false,
         "10.03.2026",
         false,
         2026_y / 3 / 1},
        {"picking the selected day wins over typed text",
         false,
         2026_y / 3 / 10,
         {OpenPopup{}, Type{"12.3."}, ClickDay{2026_y / 3 / 10}, FocusAway{}},
         {},
         2026_y / 3 / 10,
         false,
         "10.03.2026",
         false,
         2026_y / 3 / 1},
        {"picking another day commits it",
         true,
         none,
         {OpenPopup{}, ClickDay{2026_y / 3 / 31}},
         {2026_y / 3 / 31},
         2026_y / 3 / 31,
         false,
         "31.03.2026",
         false,
         2026_y / 3 / 1},
    };
    for (const Case& c : cases) {
        // Adds the name of the case to each failure message, as the checks below are shared by all
        // rows.
        SCOPED_TRACE(c.name);
        Window w(Options().with_optional(c.optional).with_date(c.initial));
        for (const Step& step : c.steps) {
            std::visit(
                [&](const auto& st) {
                    using S = std::decay_t<decltype(st)>;
                    if constexpr (std::is_same_v<S, Type>) {
                        w.type(st.text);
                    } else if constexpr (std::is_same_v<S, Key>) {
                        w.key(st.keystroke);
                    } else if constexpr (std::is_same_v<S, OpenPopup>) {
                        w.open_popup();
                    } else if constexpr (std::is_same_v<S, ClickDay>) {
                        w.click_day(st.day);
                    } else if constexpr (std::is_same_v<S, SetDate>) {
                        w.state.update(
                            [&](DateFieldState& s, auto& ctx) { s.set_date(st.date, ctx); });
                        run_pending();
                    } else {
                        // The last branch stands for FocusAway and takes whatever the others don't
                        // match, so a new kind of step needs its own branch before it.
                        w.below->setFocus();
                        run_pending();
                    }
                },
                step);
        }
        EXPECT_EQ(w.events, c.events);
        EXPECT_EQ(w.s().date, c.date);
        EXPECT_EQ(w.s().invalid, c.invalid);
        EXPECT_EQ(w.field->input()->text().toStdString(), c.text);
        EXPECT_EQ(w.s().open, c.open);
        EXPECT_EQ(w.field->popup()->isVisible(), c.open);
        EXPECT_EQ(w.s().displayed_month, c.month);
        // The month view is compared only while it can be seen; for a closed popup the state's
        // month is enough.
        if (c.open) {
            EXPECT_EQ(w.field->month_view()->month().year, int(c.month.year()));
            EXPECT_EQ(w.field->month_view()->month().month, unsigned(c.month.month()));
        }
        // A pick gives the focus to the input.
        if (std::holds_alternative<ClickDay>(c.steps.back())) {
            EXPECT_TRUE(w.field->input()->hasFocus());
        }
    }
}

TEST(DateField, PickingFocusesTheInputWhereverTheFocusWas) {
    Window w(Options{});
    w.open_popup();
    // Focus set by code involves no press outside the popup, so this separates losing the focus
    // from clicking elsewhere.
    w.below->setFocus();
    ASSERT_FALSE(w.field->input()->hasFocus());
    // The focus left while the popup was open; it keeps its state.
    EXPECT_TRUE(w.s().open);
    // Picks the date the field already has, so the popup closes and the focus returns while no
    // event is recorded.
    w.click_day(2026_y / 3 / 10);
    EXPECT_FALSE(w.s().open);
    EXPECT_TRUE(w.field->input()->hasFocus());
    EXPECT_TRUE(w.events.empty());
}

TEST(DateField, InvalidTextShowsTheDangerFrameAndTheMessage) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Window w(Options{});
        QWidget* message = w.find("due-invalid");
        ASSERT_NE(message, nullptr);
        EXPECT_FALSE(message->isVisible());
        QWidget* row = w.find("due-row");
        ASSERT_NE(row, nullptr);
        // Measured while the text is valid and compared again afterwards, to show that the message
        // appears without moving or resizing the row.
        const QRect valid_row = w.in_root(row);
        // Half a pixel in from the left edge at mid height is the middle of the outermost logical
        // pixel, where the frame is drawn.
        const QPointF frame_left(valid_row.left() + 0.5, valid_row.center().y());
        EXPECT_FALSE(near(pixel(grab(&w.root(), scale), frame_left), role("danger.background")));

        // There is no day 32, so the parser refuses it. No Enter follows: typing alone has to
        // bring up the frame and the message.
        w.type("32.1.");
        ASSERT_TRUE(w.s().invalid);
        EXPECT_TRUE(message->isVisible());
        EXPECT_EQ(static_cast<QLabel*>(message)->text().toStdString(), "Kein gültiges Datum");
        EXPECT_EQ(static_cast<QLabel*>(message)->font().pixelSize(), 12);
        EXPECT_EQ(w.in_root(row), valid_row);
        const QImage image = grab(&w.root(), scale);
        save(image, fmt::format("invalid-x{}", scale));
        EXPECT_EQ(image.size(), w.root().size() * scale);
        // The wider tolerance allows for a blended edge. The second sample, on the top edge, shows
        // that the colour belongs to the frame and not just to its left side.
        EXPECT_TRUE(near(pixel(image, frame_left), role("danger.background"), 40));
        EXPECT_TRUE(near(pixel(image, QPointF(valid_row.center().x(), valid_row.top() + 0.5)),
                         role("danger.background"), 40));
        EXPECT_TRUE(has_colour(image, w.in_root(message), scale, role("danger.background")));

        // A readable date removes the message and the colour at once, again before any commit.
        w.type("3.1.");
        EXPECT_FALSE(message->isVisible());
        EXPECT_FALSE(near(pixel(grab(&w.root(), scale), frame_left), role("danger.background")));
    }
}

class DateFieldPopup
    : public testing::TestWithParam<std::tuple<Appearance, double, Qt::LayoutDirection>> {
protected:
    // The appearance is set before the test body builds its window. TearDown puts Light back, so a
    // dark run doesn't affect the tests after it.
    void SetUp() override { set_appearance(std::get<0>(GetParam())); }
    void TearDown() override { set_appearance(Appearance::Light); }
    double scale() const { return std::get<1>(GetParam()); }
    Qt::LayoutDirection direction() const { return std::get<2>(GetParam()); }
    // Names the parameters in the file name so that runs don't overwrite each other: "popup"
    // becomes "popup-dark-x2-rtl" in one run and "popup-light" in another.
    std::string shot_name(const std::string& what) const {
        return what + (std::get<0>(GetParam()) == Appearance::Dark ? "-dark" : "-light") +
               (scale() == 2.0 ? "-x2" : "") + (direction() == Qt::RightToLeft ? "-rtl" : "");
    }
};

TEST_P(DateFieldPopup, OpensDirectlyBelowTheFieldWithItsButtonsAndMonth) {
    for (const bool optional : {false, true}) {
        SCOPED_TRACE(optional ? "optional" : "required");
        Window w(Options().with_optional(optional).with_direction(direction()));
        EXPECT_EQ(w.field->open_button()->toolTip().toStdString(), "Kalender öffnen");
        EXPECT_EQ(w.field->open_button()->icon_path(), "icons/calendar.svg");
        EXPECT_FALSE(w.field->popup()->isVisible());
        w.open_popup();
        QWidget* popup = w.find("due-calendar");
        ASSERT_EQ(popup, w.field->popup());
        // Being a child of the overlay layer lets the popup reach beyond the field and lie over
        // its neighbours.
        EXPECT_EQ(popup->parentWidget(), w.root().overlay_layer());
        const QRect field = w.in_root(w.field);
        const QRect panel = w.in_root(popup);
        // QRect's bottom is the last row inside, so the added 1 means touching without a gap: a
        // field ending at row 45 has its popup start at row 46.
        EXPECT_EQ(panel.top(), field.bottom() + 1);
        if (direction() == Qt::LeftToRight) {
            EXPECT_EQ(panel.left(), field.left());
        } else {
            EXPECT_EQ(panel.right(), field.right());
        }

        // The button exists for a required date as well and is merely hidden, so the lookup has to
        // succeed in both rounds.
        QWidget* clear = w.find("due-clear");
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->isVisible(), optional);
        for (const char* id : {"due-previous", "due-today", "due-next", "due-month"}) {
            QWidget* part = w.find(id);
            ASSERT_NE(part, nullptr) << id;
            EXPECT_TRUE(part->isVisible()) << id;
            EXPECT_TRUE(panel.contains(w.in_root(part))) << id;
        }
        auto* previous = static_cast<kit::Button*>(w.find("due-previous"));
        auto* next = static_cast<kit::Button*>(w.find("due-next"));
        EXPECT_EQ(previous->toolTip().toStdString(), "Vorheriger Monat");
        EXPECT_EQ(next->toolTip().toStdString(), "Nächster Monat");
        // The previous month lies towards the start edge, its chevron pointing there.
        const bool rtl = direction() == Qt::RightToLeft;
        EXPECT_EQ(previous->icon_path(),
                  rtl ? "icons/chevron-right.svg" : "icons/chevron-left.svg");
        EXPECT_EQ(rtl, w.in_root(previous).left() > w.in_root(next).left());
        // Padding 0.5 rem: the first button starts 8 px in from the panel's start edge.
        const QRect first = w.in_root(previous);
        EXPECT_EQ(rtl ? panel.right() - first.right() : first.left() - panel.left(), 8);
        EXPECT_EQ(first.top() - panel.top(), 8);

        const QImage image = grab(&w.root(), scale());
        save(image, shot_name(optional ? "popup-optional" : "popup"));
        EXPECT_EQ(image.size(), w.root().size() * scale());
        // The popover colour inside, the border colour on its top edge, the day of the date
        // highlighted and today in the accent.
        EXPECT_TRUE(near(pixel(image, QPointF(panel.center().x(), panel.top() + 4.5)),
                         role("popover.background")));
        EXPECT_TRUE(
            near(pixel(image, QPointF(panel.center().x(), panel.top() + 0.5)), role("border"), 12));
        auto cell = [&](Date day) {
            // Sampled 2.5 px in from the cell's corner, to hit its fill and stay away from the
            // number.
            const QRect r = w.field->month_view()->day_rect(day);
            return QPointF(w.field->month_view()->mapTo(&w.root(), r.topLeft())) +
                   QPointF(2.5, 2.5);
        };
        EXPECT_TRUE(near(pixel(image, cell(2026_y / 3 / 10)), role("selection.background")));
        EXPECT_TRUE(near(pixel(image, cell(kToday)), role("primary.background")));
        // The popup lies over the button below the field, which keeps its place.
        EXPECT_TRUE(panel.intersects(w.in_root(w.below)));
    }
}

// A field at the window's bottom opens its month above itself, whole, and its last week can be
// picked.
TEST_P(DateFieldPopup, AtTheWindowsBottomTheMonthOpensAboveTheField) {
    Window w(Options().at_bottom().with_direction(direction()));
    w.open_popup();
    const QRect field = w.in_root(w.field);
    const QRect panel = w.in_root(w.field->popup());
    // Makes sure that the popup really doesn't fit below the field; otherwise opening above would
    // prove nothing.
    ASSERT_GT(field.bottom() + 1 + panel.height(), w.root().height());
    // The mirrored form of the check for opening below: the row after the popup's last one is the
    // field's first.
    EXPECT_EQ(panel.bottom() + 1, field.top());
    EXPECT_TRUE(w.root().rect().contains(panel));
    save(grab(&w.root(), scale()), shot_name("popup-above"));
    // The 31st is in the bottom week, the one nearest the field. The click goes to the topmost
    // widget there, so it would miss the day if the field covered it.
    w.click_day(2026_y / 3 / 31);
    EXPECT_EQ(w.s().date, OptionalDate(2026_y / 3 / 31));
    EXPECT_FALSE(w.s().open);
}

TEST_P(DateFieldPopup, NavigationTodayAndClear) {
    // The date must be optional, or the clear button used further down would be hidden.
    Window w(Options().with_optional(true).with_direction(direction()));
    w.open_popup();
    // Two steps forward lead from March to May and one back to April. Browsing changes only the
    // displayed month: the popup stays open and no event is sent.
    w.click(w.find("due-next"));
    w.click(w.find("due-next"));
    EXPECT_EQ(w.s().displayed_month, 2026_y / 5 / 1);
    EXPECT_EQ(w.field->month_view()->month().month, 5u);
    w.click(w.find("due-previous"));
    EXPECT_EQ(w.s().displayed_month, 2026_y / 4 / 1);
    EXPECT_TRUE(w.s().open);
    EXPECT_TRUE(w.events.empty());
    // The calendar button brings back the month of the date.
    w.click(w.field->open_button());
    // The popup was already open. The press on the button closes it and the completed click opens
    // it again, now at the month of the date.
    EXPECT_TRUE(w.s().open);
    EXPECT_EQ(w.s().displayed_month, 2026_y / 3 / 1);

    w.click(w.find("due-today"));
    EXPECT_FALSE(w.s().open);
    EXPECT_EQ(w.s().date, kToday);
    EXPECT_EQ(w.events, std::vector<OptionalDate>{kToday});
    w.open_popup();
    w.click(w.find("due-clear"));
    EXPECT_FALSE(w.s().open);
    EXPECT_EQ(w.s().date, std::nullopt);
    EXPECT_EQ(w.field->input()->text(), "");
    // The extra parentheses are needed because the macro would otherwise take the comma inside the
    // braces as a separator between its arguments.
    EXPECT_EQ(w.events, (std::vector<OptionalDate>{kToday, std::nullopt}));
    // Without a date the popup opens on today's month.
    w.open_popup();
    EXPECT_EQ(w.s().displayed_month, 2026_y / 3 / 1);
    EXPECT_TRUE(w.field->input()->hasFocus());
}

// After midnight the field's today moves on: the popup opens on the new day's month, the today
// button picks it and a typed day without a year is read in its year; the move sends nothing.
TEST(DateField, ANewTodayIsWhatTheTodayButtonAndTypingUse) {
    // Starts without a date, so the month the popup opens on can only come from today.
    Window w(Options().with_optional(true).with_date(std::nullopt));
    const Date next = 2027_y / 1 / 1;
    w.state.update([&](DateFieldState& s, auto& ctx) { s.set_today(next, ctx); });
    run_pending();
    EXPECT_TRUE(w.events.empty());
    w.open_popup();
    EXPECT_EQ(w.s().displayed_month, 2027_y / 1 / 1);
    w.click(w.find("due-today"));
    EXPECT_EQ(w.s().date, next);
    EXPECT_EQ(w.events, std::vector<OptionalDate>{next});
    // Clears the date picked above, so that the result at the end can come only from the typed
    // text.
    w.state.update([&](DateFieldState& s, auto& ctx) { s.set_date(std::nullopt, ctx); });
    // No year is typed. The result in 2027 shows that the new today is the reference and not the
    // 2026 day the state was created with.
    w.type("3.4");
    w.key("enter");
    EXPECT_EQ(w.s().date, 2027_y / 4 / 3);
}

TEST_P(DateFieldPopup, APressOutsideClosesItAndStillReachesWhatLiesThere) {
    Window w(Options().with_direction(direction()));
    w.open_popup();
    const QRect panel = w.in_root(w.field->popup());
    // Presses on the panel's start and top edges stay inside; just past its end or bottom edge
    // they are outside.
    const QPoint top_left = panel.topLeft();
    // The corner still belongs to the popup: it stays open, and the button beneath gets no click.
    w.click_at(top_left);
    EXPECT_TRUE(w.s().open);
    EXPECT_EQ(w.below_clicks, 0);

    const QPoint past_bottom(panel.center().x(), panel.bottom() + 1);
    // A precondition: the first row past the popup has to lie on the button, or the click count
    // below would say nothing.
    ASSERT_TRUE(w.in_root(w.below).contains(past_bottom));
    w.click_at(past_bottom);
    EXPECT_FALSE(w.s().open);
    EXPECT_FALSE(w.field->popup()->isVisible());
    EXPECT_EQ(w.below_clicks, 1);

    // On the calendar button: the press closes it, the click opens it again.
    w.open_popup();
    kit::Button* open = w.field->open_button();
    // Press and release are sent separately so the state can be checked in between. It is read
    // without running pending events, so the press itself has to close the popup.
    QTest::mousePress(open, Qt::LeftButton, {}, open->rect().center());
    EXPECT_FALSE(w.s().open);
    QTest::mouseRelease(open, Qt::LeftButton, {}, open->rect().center());
    run_pending();
    EXPECT_TRUE(w.s().open);
    EXPECT_TRUE(w.field->popup()->isVisible());
}

TEST_P(DateFieldPopup, EscapeClosesItOnlyWhileOpenAndOtherwiseReachesTheDialog) {
    Window w(Options().with_optional(true).with_direction(direction()).with_dialog());
    ASSERT_TRUE(w.dialog->is_open());
    w.open_popup();
    // Above the dialog's layer: the popup is what a press on it reaches, and what is painted.
    const QRect panel = w.in_root(w.field->popup());
    QWidget* hit = w.root().childAt(panel.center());
    ASSERT_NE(hit, nullptr);
    // childAt returns the deepest widget at the point, which may be the month view inside the
    // popup, so a descendant counts too.
    EXPECT_TRUE(hit == w.field->popup() || w.field->popup()->isAncestorOf(hit));
    const QImage image = grab(&w.root(), scale());
    save(image, shot_name("dialog"));
    EXPECT_TRUE(near(pixel(image, QPointF(panel.center().x(), panel.top() + 4.5)),
                     role("popover.background")));
    w.click_day(2026_y / 3 / 2);
    EXPECT_EQ(w.events, std::vector<OptionalDate>{2026_y / 3 / 2});
    // The popup lies outside the dialog's own widgets, yet a press on it must not count as one
    // that closes the dialog.
    EXPECT_TRUE(w.dialog->is_open());

    w.open_popup();
    // The open popup has to use up this first escape. If it also passed the key on, the dialog
    // would close with it and the check below would fail.
    w.key("escape");
    EXPECT_FALSE(w.s().open);
    EXPECT_FALSE(w.field->popup()->isVisible());
    EXPECT_TRUE(w.dialog->is_open());
    // With the popup closed, the same key has to get through the field to the dialog.
    w.key("escape");
    EXPECT_FALSE(w.dialog->is_open());
}

TEST_P(DateFieldPopup, SundayFirstStartsTheGridOnSunday) {
    Window w(Options().with_direction(direction()).with_first_weekday(6));
    w.state.update([](DateFieldState& s, auto& ctx) {
        // Adds 100 to the day that begins the week, which gives labels no ordinary week number
        // could have, so they can't be mistaken for the default ones.
        s.with_week_number(
            [](const scheduler::month::Week& week) { return 100 + unsigned(week.days[0].day()); },
            ctx);
    });
    w.open_popup();
    const auto& weeks = w.field->month_view()->weeks();
    ASSERT_FALSE(weeks.empty());
    // March 2026 begins on a Sunday, so the first week starts on the 1st with no days of February,
    // and its label is 100 + 1 = 101.
    EXPECT_EQ(weeks.front().days.front(), 2026_y / 3 / 1); // a Sunday
    EXPECT_EQ(date::weekday{date::sys_days{weeks.front().days.front()}}, date::Sunday);
    // The owner's week numbers replace the ISO ones.
    EXPECT_EQ(w.field->month_view()->month().week_label(weeks.front()), 101u);
    // Sunday in the first day column, next to the week numbers.
    const QRect sunday = w.field->month_view()->day_rect(2026_y / 3 / 1);
    const QRect monday = w.field->month_view()->day_rect(2026_y / 3 / 2);
    // With Monday first, the 1st would end one row and the 2nd begin the next; sharing a row shows
    // that Sunday leads the week.
    EXPECT_EQ(sunday.top(), monday.top());
    if (direction() == Qt::LeftToRight) {
        // The columns are 28 px wide and the first holds the week numbers, pixels 0 to 27, so
        // Sunday starts at 28. Right to left, that column lies at the right end, and Sunday ends
        // where seven columns do, at 7 * 28 - 1 = 195.
        EXPECT_EQ(sunday.left(), 28);
    } else {
        EXPECT_EQ(sunday.right(), 7 * 28 - 1);
    }
}

// Combines two appearances, two scales and two directions, so each TEST_P above runs 2 * 2 * 2 = 8
// times. A test with a fixed side or position therefore has to distinguish the directions itself.
INSTANTIATE_TEST_SUITE_P(ThemesScalesDirections, DateFieldPopup,
                         testing::Combine(testing::Values(Appearance::Light, Appearance::Dark),
                                          testing::Values(1.0, 2.0),
                                          testing::Values(Qt::LeftToRight, Qt::RightToLeft)));

} // namespace
