// The calendar page on the offscreen platform over a calendar held in memory: the module's keys
// and where they act, the header buttons, the sizes of hours and month lanes taken from the
// measured view, the first scroll before the working day, one read per visible range, and a
// drag from Monday to Tuesday with its preview, each by real key presses and mouse events.
#include "occurrences.hpp"
#include "widget_environment.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_calendar_ui/actions.hpp>
#include <ostrel_calendar_ui/convert.hpp>
#include <ostrel_calendar_ui/module.hpp>
#include <ostrel_calendar_ui/views.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/split_panes/split_panes.hpp>
#include <scheduler/month_view.hpp>
#include <scheduler/time_grid.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

using namespace calendar_test;
using ostrel_calendar_ui::ViewKind;
using ostrel_calendar_ui::WeekConfig;
namespace kit = ui_kit::widgets;
namespace module = ostrel_calendar_ui::module;
namespace views = ostrel_calendar_ui::views;
using module::CalendarModule;
using module::OpenRequest;
using ostrel_calendar_ui::CalendarError;

// Id of the only calendar in the source. Test events are filed under it, and requests for new
// appointments are expected to name it.
constexpr const char* kCalendar = "A/C1";

// The calendar data of one user in memory; counts the reads of each range.
struct MemorySource final : ostrel_calendar_ui::CalendarSource {
    std::vector<model::calendar::Calendar> calendar_list;
    std::vector<model::event::Event> events;
    // One entry per call of occurrences(), in call order and with repeats kept, so that a range
    // read twice counts twice in reads_of().
    std::vector<std::pair<Date, Date>> reads;

    // Sets up one default calendar whose owner matches identity(), so the page's user owns the
    // calendar that new appointments go to.
    MemorySource() {
        auto own = calendar(kCalendar, 0x3B82F6);
        own.owner = {"Anna", "anna@example.org"};
        own.is_default = true;
        calendar_list.push_back(own);
    }
    int reads_of(std::pair<Date, Date> range) const {
        return int(std::count(reads.begin(), reads.end(), range));
    }

    model::event::CalendarUser identity() override { return {"Anna", "anna@example.org"}; }
    std::vector<model::calendar::Calendar> calendars() override { return calendar_list; }
    // Logs the range before expanding it. The expansion works on the events as they are at this
    // moment, so a change made through update_event() shows up with the next read and not in
    // results already handed out.
    std::vector<model::recurrence::Occurrence> occurrences(const Date& first, const Date& last,
                                                           const TimeZone& zone) override {
        reads.emplace_back(first, last);
        return calendar_test::occurrences(events, first, last, zone);
    }
    // Returns a copy, so changing the result leaves the stored event as it was; a change has to
    // come back through update_event().
    std::optional<model::event::Event> event(std::string_view id) override {
        for (const auto& e : events)
            if (e.id == id)
                return e;
        return std::nullopt;
    }
    // Stores the event under the id it arrives with and returns that id; no new one is made up
    // here.
    std::expected<std::string, CalendarError> create_event(model::event::Event e) override {
        events.push_back(e);
        return e.id;
    }
    // Replaces the stored event with the same id in place, so the number of events stays the same.
    // An unknown id changes nothing and returns UnknownEvent.
    std::expected<void, CalendarError> update_event(model::event::Event e) override {
        for (auto& stored : events)
            if (stored.id == e.id) {
                stored = std::move(e);
                return {};
            }
        return std::unexpected(CalendarError::of(CalendarError::Kind::UnknownEvent));
    }
    // Succeeds for an unknown id too, since erasing no entry is not treated as an error.
    std::expected<void, CalendarError> delete_event(std::string_view id) override {
        std::erase_if(events, [&](const auto& e) { return e.id == id; });
        return {};
    }
    // Always refuses, and so does update_occurrence(). A drag that ends with new times in events
    // therefore got there through one of the methods that do write, not through this one.
    std::expected<void, CalendarError> move_event(std::string_view, const CivilDateTime&) override {
        return std::unexpected(CalendarError::of(CalendarError::Kind::UnknownEvent));
    }
    std::expected<void, CalendarError>
    update_occurrence(std::string_view, const CivilDateTime&,
                      const model::recurrence::OccurrencePatch&) override {
        return std::unexpected(CalendarError::of(CalendarError::Kind::NotRecurring));
    }
    std::expected<void, CalendarError> respond_to_invitation(std::string_view,
                                                             std::uint8_t) override {
        return std::unexpected(CalendarError::of(CalendarError::Kind::NotInvited));
    }
    std::expected<void, CalendarError> set_calendar_visible(std::string_view, bool) override {
        return {};
    }
    // An empty result whatever is asked; no test here depends on who is free or busy.
    ostrel_calendar_ui::Availability availability(const std::vector<std::string>&, const Date&,
                                                  const Date&, const TimeZone&,
                                                  const std::optional<std::string>&) override {
        return {};
    }
    std::vector<model::event::CalendarUser> search_people(std::string_view) override { return {}; }
    std::optional<std::string> event_id_for_uid(std::string_view) override { return std::nullopt; }
    std::expected<void, CalendarError> acknowledge_alert(std::string_view,
                                                         const model::time::Instant&) override {
        return {};
    }
    // Handed out once, as the store does.
    std::optional<model::source::DroppedWork> dropped;
    // std::exchange returns the note and empties the field in one step, so a second call finds
    // nothing and the same note cannot be reported twice.
    std::optional<model::source::DroppedWork> take_dropped_note() override {
        return std::exchange(dropped, std::nullopt);
    }
};

// Records what the page asks of the appointment windows.
struct RecordingOpener final : module::WindowOpener {
    std::vector<OpenRequest> opened;
    // The id is the number of requests recorded so far, so the first window gets 1 and no id is 0.
    // Clearing opened between steps starts the count at 1 again.
    std::optional<WindowId> open(OpenRequest request) override {
        opened.push_back(std::move(request));
        return WindowId(opened.size());
    }
    // Every window counts as still open, whatever its id, as this opener never closes one.
    bool exists(WindowId) override { return true; }
    void activate(WindowId) override {}
};

// Sunday 31 January 2027, 23:50 in UTC, the zone the page shows.
constexpr Date kToday{2027, 1, 31};
// A clock that stands still. The sum of days, hours and minutes counts in minutes since the epoch,
// hence the factor 60: for 23:50 that is 1430 minutes, or 85800 seconds, past midnight. The value
// is worked out once when the lambda is made, so each call returns the same instant.
module::Clock clock_at(int hour, int minute) {
    using namespace std::chrono;
    const auto at = sys_days{year{2027} / January / 31} + hours{hour} + minutes{minute};
    return [seconds = at.time_since_epoch().count() * 60] {
        return model::time::Instant{seconds, 0};
    };
}

// work_start is in minutes after midnight, so the default 480 is 08:00. The zone is UTC like the
// clock and the test events, so that the times in the assertions need no conversion.
WeekConfig week_config(std::int32_t work_start = 480) {
    WeekConfig week;
    week.display_zone = model::time::TimeZone::utc();
    week.work_start = work_start;
    return week;
}

class CalendarPage : public testing::Test {
protected:
    void SetUp() override {
        // The start registers the bindings once per process.
        static const bool bound = (ostrel_calendar_ui::bind_keys(ui_kit::App::current()), true);
        (void)bound;
        // Gives each test a page with no events. A test that needs events or another week calls
        // open() again, which replaces the window, the source, the opener and the module.
        open(week_config());
    }
    // The window is destroyed first and the pending work runs after it, so that whatever its
    // destruction queued is done before the next test starts.
    void TearDown() override {
        window.reset();
        kit::testing::run_pending();
    }

    // Builds a fresh page showing today in the week view. The language is set to German each time,
    // so a test that wants another one has to set it after this call.
    void open(WeekConfig week, std::vector<model::event::Event> events = {}) {
        EXPECT_TRUE(ostrel_i18n::set_language("de"));
        // The old window, with the view in it, is destroyed while the handle still holds the old
        // module; only then are the source, the opener and the handle replaced.
        window.reset();
        source = std::make_shared<MemorySource>();
        source->events = std::move(events);
        opener = std::make_shared<RecordingOpener>();
        handle = CalendarModule::create(ui_kit::App::current(), source, week, kToday, opener,
                                        clock_at(23, 50));
        window = std::make_unique<kit::Root>();
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        // A place for the focus beside the calendar but in the same window, needed to show that
        // the module's keys do nothing there.
        outside = new QLineEdit;
        outside->setObjectName("outside");
        row->addWidget(outside);
        view = new views::CalendarView(*handle);
        // Stretch 1 gives the calendar the width that is left over, as the line edit has stretch
        // 0.
        row->addWidget(view, 1);
        window->set_content(content);
        window->resize(1280, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        // Key tests ask QApplication for the focus widget, and there is one only while a window of
        // the application is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
    }
    // Work done in one round can queue more, for example a model change that leads to a new render
    // and then to a new layout. Three rounds let such a chain finish before a test looks at the
    // result.
    void settle() {
        for (int round = 0; round < 3; ++round)
            kit::testing::run_pending();
    }
    // Changes the module through its handle, as an update from the application would, and settles
    // before returning, so the widgets can be checked right after the call.
    template <class F> void run(F&& f) {
        handle->update([&](CalendarModule& m, CalendarModule::Ctx& ctx) { f(m, ctx); });
        settle();
    }
    const CalendarModule& m() const { return handle->read(); }
    // Puts the focus inside the page first and then sends the keys to whichever widget has
    // received it. It can therefore not be used to test keys pressed outside the page.
    void press(const char* keys) {
        view->focus_list();
        settle();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        kit::testing::press(focus, keys);
        settle();
    }
    // The search covers the whole window. The cast gives null both for a missing id and for a
    // widget that is no button, and the failure message then names the id.
    void click(const char* id) {
        auto* button =
            dynamic_cast<QAbstractButton*>(kit::testing::find(window.get(), ui_kit::ElementId(id)));
        ASSERT_TRUE(button) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // Makes the area under the header `height` px high.
    void set_view_height(int height) {
        // The part of the window that is not the view area keeps its height when the window is
        // resized. If the window is 800 px and the area 740, the rest is 60, and asking for 500
        // makes the window 560 px high. The last assertion stops the helper from going on with a
        // height that the layout did not grant.
        const int rest = window->height() - view->view_area()->height();
        window->resize(1280, rest + height);
        settle();
        ASSERT_EQ(view->view_area()->height(), height);
    }

    // Shared with the module, so a test can change the data behind the page and read what the page
    // asked for.
    std::shared_ptr<MemorySource> source;
    std::shared_ptr<RecordingOpener> opener;
    // Empty until open() has run, since a module needs the source and the opener to be created.
    std::optional<ui_kit::Handle<CalendarModule>> handle;
    std::unique_ptr<kit::Root> window;
    // Both raw pointers belong to the widget tree of the window and are valid only until the next
    // open() or TearDown().
    QLineEdit* outside = nullptr;
    views::CalendarView* view = nullptr;
};

TEST_F(CalendarPage, TheRootCarriesItsIdContextAndParts) {
    EXPECT_EQ(view->objectName(), "calendar-module");
    EXPECT_EQ(view->panes()->objectName(), "calendar-panes");
    for (const char* id : {"calendar-sidebar", "calendar-header-today", "calendar-header-back",
                           "calendar-header-forward", "calendar-grid"})
        EXPECT_TRUE(kit::testing::find(view, ui_kit::ElementId(id))) << id;
    EXPECT_TRUE(view->grid()->isVisible());
    EXPECT_FALSE(view->month()->isVisible());
    auto* back = dynamic_cast<QAbstractButton*>(
        kit::testing::find(view, ui_kit::ElementId("calendar-header-back")));
    auto* forward = dynamic_cast<QAbstractButton*>(
        kit::testing::find(view, ui_kit::ElementId("calendar-header-forward")));
    auto* today = dynamic_cast<QAbstractButton*>(
        kit::testing::find(view, ui_kit::ElementId("calendar-header-today")));
    EXPECT_EQ(back->toolTip().toStdString(), "Zurück");
    EXPECT_EQ(forward->toolTip().toStdString(), "Vor");
    EXPECT_EQ(today->text().toStdString(), "Heute");
    // The week of Sunday 31 January 2027 runs from Monday the 25th, so today is its last column,
    // index 6.
    EXPECT_EQ(view->grid()->grid().days.size(), 7u);
    EXPECT_EQ(view->grid()->grid().gutter_width, 56);
    EXPECT_EQ(view->grid()->grid().min_duration, 30);
    // Saturday and Sunday are off days.
    EXPECT_EQ(view->grid()->grid().off_days, (std::vector<std::size_t>{5, 6}));
    // Minutes after midnight taken from the fixed clock, 1430.
    EXPECT_EQ(view->grid()->grid().now_minute, 23 * 60 + 50);
}

TEST_F(CalendarPage, TheModulesKeysActWhileTheFocusIsInsideThePage) {
    struct Row {
        ViewKind view;
        Date anchor;
        const char* key;
        ViewKind expected_view;
        Date expected_anchor;
    };
    // The month keys keep the day of the month and fall back to the month's last day if it does
    // not exist: from 31 March one month back is 28 February 2027, and from 31 January 2028, a
    // leap year, one month on is 29 February. The plain arrows move one day, and alt with up or
    // down moves seven.
    const Row rows[] = {
        {ViewKind::Week, day(2027, 1, 13), "ctrl-alt-1", ViewKind::Day, day(2027, 1, 13)},
        {ViewKind::Day, day(2027, 1, 13), "ctrl-alt-2", ViewKind::WorkWeek, day(2027, 1, 13)},
        {ViewKind::Day, day(2027, 1, 13), "ctrl-alt-3", ViewKind::Week, day(2027, 1, 13)},
        {ViewKind::Week, day(2027, 1, 13), "ctrl-alt-4", ViewKind::Month, day(2027, 1, 13)},
        {ViewKind::Month, day(2026, 6, 3), "ctrl-t", ViewKind::Month, kToday},
        {ViewKind::Week, day(2027, 1, 13), "left", ViewKind::Week, day(2027, 1, 12)},
        // One day also in the month view, across the month's end.
        {ViewKind::Month, day(2027, 1, 31), "right", ViewKind::Month, day(2027, 2, 1)},
        {ViewKind::Week, day(2027, 1, 13), "alt-up", ViewKind::Week, day(2027, 1, 6)},
        {ViewKind::Week, day(2027, 1, 13), "alt-down", ViewKind::Week, day(2027, 1, 20)},
        {ViewKind::Week, day(2027, 3, 31), "alt-pageup", ViewKind::Week, day(2027, 2, 28)},
        {ViewKind::Month, day(2027, 1, 31), "alt-pagedown", ViewKind::Month, day(2027, 2, 28)},
        {ViewKind::Day, day(2028, 1, 31), "alt-pagedown", ViewKind::Day, day(2028, 2, 29)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        // View and anchor are both set for each row, so no row depends on where the one before it
        // ended.
        run([&](CalendarModule& mod, auto& ctx) {
            mod.set_view(row.view, ctx);
            mod.set_anchor(row.anchor, ctx);
        });
        press(row.key);
        EXPECT_EQ(m().view(), row.expected_view);
        EXPECT_EQ(m().anchor(), row.expected_anchor);
        // Only the month has its own widget; day, work week and week share the time grid.
        EXPECT_EQ(view->month()->isVisible(), row.expected_view == ViewKind::Month);
    }
}

TEST_F(CalendarPage, NewAppointmentAndMeetingKeysOpenAtTheNextHalfHourOfToday) {
    // 23:50 with nothing selected and today shown: 23:30 today, not tomorrow.
    struct Row {
        const char* key;
        bool meeting;
    };
    // The two keys differ only in the meeting flag. The requests are cleared for each row, so that
    // the size of 1 counts this key press alone.
    for (const Row row : {Row{"ctrl-shift-a", false}, Row{"ctrl-shift-q", true}}) {
        SCOPED_TRACE(row.key);
        opener->opened.clear();
        press(row.key);
        ASSERT_EQ(opener->opened.size(), 1u);
        EXPECT_EQ(opener->opened[0].start, at(2027, 1, 31, 23, 30));
        EXPECT_EQ(opener->opened[0].calendar_id, kCalendar);
        EXPECT_EQ(opener->opened[0].meeting, row.meeting);
        // No event in the request means a new appointment and not an existing one to edit.
        EXPECT_FALSE(opener->opened[0].event);
    }
}

TEST_F(CalendarPage, LeftMovesTheDayOnlyWithTheFocusInsideThePage) {
    // Wednesday 13 January lies away from today, so a key that acted by mistake would show up as a
    // changed anchor.
    run([](CalendarModule& mod, auto& ctx) { mod.set_anchor(day(2027, 1, 13), ctx); });
    outside->setFocus(Qt::OtherFocusReason);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), outside);
    // Sent straight to the line edit, because press() would move the focus into the page first.
    kit::testing::press(outside, "left");
    settle();
    EXPECT_EQ(m().anchor(), day(2027, 1, 13));
    press("left");
    EXPECT_EQ(m().anchor(), day(2027, 1, 12));
    EXPECT_TRUE(view->isAncestorOf(QApplication::focusWidget()));
}

// Assistive technology listening while it lives: the type of each event and the name of what it
// is about.
class Listening {
public:
    // The list outlives each instance, so events of an earlier listener are dropped here.
    // Accessibility has to be active for Qt to pass updates on, and the handler that was installed
    // before is kept so that the destructor can put it back.
    Listening() {
        heard().clear();
        QAccessible::setActive(true);
        previous_ = QAccessible::installUpdateHandler(&record);
    }
    ~Listening() {
        QAccessible::installUpdateHandler(previous_);
        QAccessible::setActive(false);
    }
    // A copy would put the previous handler back a second time, while the other instance may still
    // be listening.
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

    // Names of the focus events in the order they came. Entries with an empty name are left out,
    // which also drops the focus changes of whole widgets, see record().
    std::vector<std::string> focused() const {
        std::vector<std::string> out;
        for (const auto& [type, name] : heard())
            if (type == QAccessible::Focus && !name.empty())
                out.push_back(name);
        return out;
    }
    void clear() { heard().clear(); }

private:
    // Static because Qt takes a plain function pointer as the handler, which cannot carry an
    // instance. All listeners share this list, so only one should live at a time.
    static std::vector<std::pair<QAccessible::Event, std::string>>& heard() {
        static std::vector<std::pair<QAccessible::Event, std::string>> events;
        return events;
    }
    // The name is read during the event, while the interface can be asked. Only interfaces without
    // a QObject keep their name, that is parts a widget draws itself, such as a day column or a
    // month cell. Real widgets are recorded with an empty name.
    static void record(QAccessibleEvent* event) {
        QAccessibleInterface* about = event->accessibleInterface();
        heard().emplace_back(event->type(), about && about->object() == nullptr
                                                ? about->text(QAccessible::Name).toStdString()
                                                : std::string());
    }
    QAccessible::UpdateHandler previous_ = nullptr;
};

TEST_F(CalendarPage, AssistiveTechnologyReadsTheGridsAndHearsTheDayMove) {
    open(week_config(), {event("e1", "Planung", at(2027, 1, 25, 10), at(2027, 1, 25, 11),
                               TimeZone::utc(), kCalendar)});
    // Created after open(), so the events of building the page are not heard.
    Listening listening;
    QAccessibleInterface* body = QAccessible::queryAccessibleInterface(view->grid()->body());
    ASSERT_NE(body, nullptr);
    // The children come in a fixed order: 7 day columns, then 24 hours, then the appointments.
    // Hour 10 is therefore child 17 and the only appointment child 31.
    ASSERT_EQ(body->childCount(), 7 + 24 + 1);
    EXPECT_EQ(body->child(0)->text(QAccessible::Name), "Montag, 25. Januar 2027");
    EXPECT_EQ(body->child(6)->text(QAccessible::Name), "Sonntag, 31. Januar 2027, heute");
    EXPECT_EQ(body->child(7 + 10)->text(QAccessible::Name), "10:00");
    QAccessibleInterface* block = body->child(7 + 24);
    EXPECT_EQ(block->role(), QAccessible::Button);
    EXPECT_EQ(block->text(QAccessible::Name), "10:00–11:00, Planung");
    // The press action has to do what a click on the block does, which is to open the appointment.
    block->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0].event->id, "e1");

    // The keys move the day: the focus goes to its column, then in the month to its cell.
    run([](CalendarModule& mod, auto& ctx) { mod.set_anchor(day(2027, 1, 27), ctx); });
    // Setting the anchor may itself be announced; clearing leaves only what the key press causes.
    listening.clear();
    press("left");
    EXPECT_EQ(m().anchor(), day(2027, 1, 26));
    // The whole list is compared, so a day announced twice, or another one announced on the way,
    // fails as well.
    EXPECT_EQ(listening.focused(), std::vector<std::string>{"Dienstag, 26. Januar 2027"});
    run([](CalendarModule& mod, auto& ctx) {
        mod.set_anchor(day(2027, 1, 31), ctx);
        mod.set_view(ViewKind::Month, ctx);
    });
    QAccessibleInterface* today =
        view->month()->accessible_day(ostrel_calendar_ui::convert::date_to_widget(kToday));
    ASSERT_NE(today, nullptr);
    EXPECT_EQ(today->text(QAccessible::Name), "Sonntag, 31. Januar 2027, heute");
    listening.clear();
    // The step from 31 January to 1 February crosses the month's end, so the focus has to land on
    // a cell of the month that is then shown.
    press("right");
    EXPECT_EQ(m().anchor(), day(2027, 2, 1));
    EXPECT_EQ(listening.focused(), std::vector<std::string>{"Montag, 1. Februar 2027"});
}

// Another user's set-aside changes are shown as a warning in the calendar's window.
TEST_F(CalendarPage, SetAsideWorkIsShownAsAWarning) {
    auto& list = window->notifications();
    // Counted relative to the start, so notifications that are already there do no harm.
    const std::size_t before = list.size();
    source->dropped = model::source::DroppedWork{"bert@example.org", 3, 1};
    // The note was set after the page was built, so this call is what makes the module fetch it
    // from the source.
    run([](CalendarModule& mod, auto& ctx) { mod.on_source_changed(ctx); });
    ASSERT_EQ(list.size(), before + 1);
    // The newest notification is the last in ids().
    const auto* shown = list.find(list.ids().back());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->kind, kit::NotificationKind::Warning);
    EXPECT_EQ(shown->text, "Ungesendete Kalenderänderungen von bert@example.org auf diesem "
                           "Computer wurden beiseitegelegt und nicht gesendet (3 Änderungen, "
                           "1 Konflikte).");
}

TEST_F(CalendarPage, HeaderButtonsStepByTheViewsUnit) {
    struct Row {
        ViewKind view;
        Date anchor;
        const char* button;
        Date expected;
    };
    // The month buttons go to the first day of the neighbouring month, unlike the month keys:
    // forward from 31 January gives 1 February here, where alt-pagedown gives 28 February. Both
    // week-long views step by seven days, and the today button changes the date but not the view.
    const Row rows[] = {
        {ViewKind::Month, day(2027, 1, 31), "calendar-header-forward", day(2027, 2, 1)},
        {ViewKind::Month, day(2027, 3, 31), "calendar-header-back", day(2027, 2, 1)},
        {ViewKind::Day, day(2027, 1, 31), "calendar-header-forward", day(2027, 2, 1)},
        {ViewKind::Week, day(2027, 1, 13), "calendar-header-back", day(2027, 1, 6)},
        {ViewKind::NextSevenDays, day(2027, 1, 13), "calendar-header-forward", day(2027, 1, 20)},
        {ViewKind::Month, day(2026, 6, 3), "calendar-header-today", kToday},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button);
        run([&](CalendarModule& mod, auto& ctx) {
            mod.set_view(row.view, ctx);
            mod.set_anchor(row.anchor, ctx);
        });
        click(row.button);
        EXPECT_EQ(m().anchor(), row.expected);
        EXPECT_EQ(m().view(), row.view);
    }
}

TEST_F(CalendarPage, HoursAndMonthLanesFollowTheMeasuredHeight) {
    // Without a measured height there are fixed defaults, 48 px per hour and two lanes. A measured
    // height of 0 still leaves one lane.
    EXPECT_EQ(views::hour_height(std::nullopt), 48);
    EXPECT_EQ(views::month_lanes(std::nullopt, 35), 2u);
    EXPECT_EQ(views::month_lanes(600, 6), 1u);
    EXPECT_EQ(views::month_lanes(0, 42), 1u);
    struct GridRow {
        int height;
        float hour;
    };
    // At 500 and at 300 px an hour is 36 px high, so it stops shrinking there. The body then
    // measures 24 * 36 = 864 px, more than the area, and scrolls.
    for (const GridRow row : {GridRow{500, 36}, GridRow{1000, 84}, GridRow{300, 36}}) {
        SCOPED_TRACE(row.height);
        set_view_height(row.height);
        EXPECT_EQ(view->grid()->grid().hour_height, row.hour);
        EXPECT_EQ(view->grid()->body()->height(), int(24 * row.hour));
    }
    // August 2026 begins on a Saturday: six rows with Monday first.
    run([](CalendarModule& mod, auto& ctx) {
        mod.set_anchor(day(2026, 8, 10), ctx);
        mod.set_view(ViewKind::Month, ctx);
    });
    // Six rows of seven days. The lane numbers below hold for this row count only; with five rows,
    // 600 px leave room for two lanes.
    ASSERT_EQ(m().visible_days().size(), 42u);
    struct MonthRow {
        int height;
        std::uint64_t lanes;
    };
    for (const MonthRow row : {MonthRow{600, 1}, MonthRow{1000, 4}}) {
        SCOPED_TRACE(row.height);
        set_view_height(row.height);
        EXPECT_EQ(view->month()->view().max_lanes, row.lanes);
    }
}

TEST_F(CalendarPage, TheGridOpensOnceAnHourBeforeTheWorkingDayAndKeepsItsScroll) {
    struct Row {
        std::int32_t work_start;
        std::int32_t top_minute;
    };
    // The grid opens 60 minutes before the start of work: 480 gives 420, which is 07:00. A start
    // at 00:30 would give -30 and is held at midnight.
    for (const Row row : {Row{480, 420}, Row{30, 0}}) {
        SCOPED_TRACE(row.work_start);
        open(week_config(row.work_start));
        const float hour = view->grid()->grid().hour_height;
        ASSERT_EQ(hour, views::hour_height(view->view_area()->height()));
        QScrollBar* bar = view->grid()->scroll_area()->verticalScrollBar();
        // The scroll position is the minute turned into pixels: with hours of 36 px, minute 420
        // would be at 420 * 36 / 60 = 252.
        EXPECT_EQ(bar->value(), int(std::lround(row.top_minute * hour / 60)));
    }
    // Later renders keep the grid, its scroll area and where the user scrolled to.
    QScrollArea* area = view->grid()->scroll_area();
    // Stands in for the user scrolling by hand; 100 differs from the opening position 0 of the
    // last row, so a second automatic scroll would be noticed.
    area->verticalScrollBar()->setValue(100);
    settle();
    press("alt-down");
    press("ctrl-alt-4");
    press("ctrl-alt-3");
    // The same pointer shows that the scroll area was not built anew while the month was on
    // screen.
    EXPECT_EQ(view->grid()->scroll_area(), area);
    EXPECT_EQ(area->verticalScrollBar()->value(), 100);
    // The offset is that of the content, which moves up as the bar goes down, hence the minus
    // sign.
    EXPECT_EQ(-view->scroll().offset().y(), 100);
}

TEST_F(CalendarPage, SwitchingFromWeekToMonthReadsTheNewRangeOnce) {
    // Building the page and settling render it more than once at most from the cache: the range of
    // the first week has been read a single time.
    const auto week_range = m().visible_range();
    EXPECT_EQ(source->reads_of(week_range), 1);
    press("ctrl-alt-4");
    const auto month_range = m().visible_range();
    // The counts are kept per range, so they tell the two views apart only if the ranges differ.
    ASSERT_NE(month_range, week_range);
    EXPECT_EQ(source->reads_of(month_range), 1);
    // Another day of the same month shows the same range from the cache.
    press("left");
    EXPECT_EQ(m().visible_range(), month_range);
    EXPECT_EQ(source->reads_of(month_range), 1);
    // Back to the same week: read again, since the cache held the month.
    press("ctrl-alt-3");
    // The left key had moved the anchor to 30 January, so this goes back to the 31st. Both lie in
    // the week from 25 to 31 January, so the step itself needs no read and the count ends at 2.
    press("right");
    EXPECT_EQ(m().visible_range(), week_range);
    EXPECT_EQ(source->reads_of(week_range), 2);
}

TEST_F(CalendarPage, DraggingFromMondayToTuesdayPreviewsAndMovesTheAppointment) {
    open(week_config(), {event("e1", "Planung", at(2027, 1, 25, 10), at(2027, 1, 25, 11),
                               TimeZone::utc(), kCalendar)});
    auto* body = view->grid()->body();
    // The id is made of the column, 0 for Monday, and the key of the occurrence, event e1 with
    // index 0.
    const QRectF block = body->element_rect("calendar-grid-0-e1#0");
    ASSERT_FALSE(block.isEmpty());
    // Taken at its 10:00 quarter hour, so the pointer on 11:15 puts the start there.
    const QPointF grip(block.center().x(), block.top() + 4);
    // With hours of 36 px a quarter hour is 9 px high, so a point 4 px below the top is still in
    // the block's first quarter. The press alone starts the drag and shows the drop zones, before
    // the pointer has moved.
    QTest::mousePress(body, Qt::LeftButton, {}, grip.toPoint());
    settle();
    ASSERT_TRUE(m().drag());
    ASSERT_TRUE(view->grid()->grid().zones_shown());
    // The first position lies on the block itself: no preview yet.
    QTest::mouseMove(body, (grip + QPointF(0, 2)).toPoint());
    settle();
    EXPECT_FALSE(view->grid()->grid().preview_block);
    // Quarter hour 45 of Tuesday is 11:15.
    const QRectF zone = body->zone_rect(1, 45);
    QTest::mouseMove(body, zone.center().toPoint());
    settle();
    // A second move of 1 px stays in the same zone; the preview is looked at after both.
    QTest::mouseMove(body, (zone.center() + QPointF(0, 1)).toPoint());
    settle();
    const auto& preview = view->grid()->grid().preview_block;
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->title.view(), "Planung");
    ASSERT_TRUE(preview->detail);
    // The drag keeps the length of one hour, so a start at 11:15 ends at 12:15.
    EXPECT_EQ(preview->detail->view(), "11:15–12:15");
    EXPECT_EQ(preview->day, 1u);
    EXPECT_EQ(preview->color.spec(), QColor::Hsl);
    QTest::mouseRelease(body, Qt::LeftButton, {}, zone.center().toPoint());
    settle();
    EXPECT_FALSE(m().drag());
    // Still one event: the drag changes the stored one and does not leave a copy on Monday.
    ASSERT_EQ(source->events.size(), 1u);
    EXPECT_EQ(source->events[0].start, at(2027, 1, 26, 11, 15));
    EXPECT_EQ(source->events[0].end, at(2027, 1, 26, 12, 15));
    // Drawn there after the cache was dropped.
    EXPECT_FALSE(view->grid()->grid().preview_block);
    // The grid has to show the new data after the drop: one block on Tuesday at minute 675, and
    // nothing left on Monday.
    ASSERT_EQ(view->grid()->grid().days[1].timed.size(), 1u);
    EXPECT_EQ(view->grid()->grid().days[1].timed[0].start, 11 * 60 + 15);
    EXPECT_TRUE(view->grid()->grid().days[0].timed.empty());
}

TEST_F(CalendarPage, ClicksReachTheModule) {
    open(week_config(), {event("e1", "Planung", at(2027, 1, 25, 10), at(2027, 1, 25, 11),
                               TimeZone::utc(), kCalendar)});
    auto* body = view->grid()->body();
    // A slot on Wednesday at 14:00 is selected; a second click there opens a new appointment.
    const QRectF slot = body->slot_rect(2, 28);
    QTest::mouseClick(body, Qt::LeftButton, {}, slot.center().toPoint());
    settle();
    ASSERT_TRUE(m().selected_slot());
    // The module keeps the slot as a date and a minute, the grid as a column and a minute; the two
    // assertions check that they name the same place.
    EXPECT_EQ(*m().selected_slot(), (module::Slot{day(2027, 1, 27), 14 * 60}));
    EXPECT_EQ(view->grid()->grid().selection, (std::pair<std::size_t, std::int32_t>{2, 840}));
    // A click on the appointment opens it.
    const QRectF block = body->element_rect("calendar-grid-0-e1#0");
    QTest::mouseClick(body, Qt::LeftButton, {}, block.center().toPoint());
    settle();
    // Exactly one request, so the single click on the slot before it opened nothing.
    ASSERT_EQ(opener->opened.size(), 1u);
    ASSERT_TRUE(opener->opened[0].event);
    EXPECT_EQ(opener->opened[0].event->id, "e1");
    // A day heading shows that day alone.
    auto* head = view->grid()->head();
    // Heading 3 is Thursday, 28 January in this week.
    QTest::mouseClick(head, Qt::LeftButton, {}, head->head_rect(3).center().toPoint());
    settle();
    EXPECT_EQ(m().view(), ViewKind::Day);
    EXPECT_EQ(m().anchor(), day(2027, 1, 28));
    // A month cell too.
    run([](CalendarModule& mod, auto& ctx) { mod.set_view(ViewKind::Month, ctx); });
    auto* month = view->month();
    const QRect cell =
        month->day_rect(ostrel_calendar_ui::convert::date_to_widget(day(2027, 1, 5)));
    ASSERT_FALSE(cell.isEmpty());
    // A quarter of the height below the centre is the lower part of the cell. There is no
    // appointment on 5 January, so the click meets the day itself and not a bar.
    QTest::mouseClick(month, Qt::LeftButton, {}, cell.center() + QPoint(0, cell.height() / 4));
    settle();
    EXPECT_EQ(m().view(), ViewKind::Day);
    EXPECT_EQ(m().anchor(), day(2027, 1, 5));
}

// The labels of the open popup menu's entries, separators left out.
std::vector<std::string> popup_labels() {
    // Stays empty if no popup is open or if it is no QMenu. In the text of a menu action the
    // shortcut follows a tab, so the part before the tab is the label alone.
    std::vector<std::string> out;
    if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        for (QAction* action : popup->actions())
            if (!action->isSeparator())
                out.push_back(action->text().section('\t', 0, 0).toStdString());
    return out;
}

// Does nothing without an open popup. A menu has to be closed before the next one is asked for, or
// popup_labels() could still read the old entries.
void close_popup() {
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

TEST_F(CalendarPage, ContextMenusOfAppointmentsAndSlotsComeFromTheCalendar) {
    open(week_config(), {event("e1", "Planung", at(2027, 1, 25, 10), at(2027, 1, 25, 11),
                               TimeZone::utc(), kCalendar)});
    auto* body = view->grid()->body();
    const QPoint on_block = body->element_rect("calendar-grid-0-e1#0").center().toPoint();
    // Sent directly with both the local and the global position, as a right click would give them.
    // Sending returns while the menu is still open, which is why its entries can be read in the
    // next step.
    QContextMenuEvent block_menu(QContextMenuEvent::Mouse, on_block, body->mapToGlobal(on_block));
    QApplication::sendEvent(body, &block_menu);
    const auto event_entries = popup_labels();
    close_popup();
    ASSERT_FALSE(event_entries.empty());
    EXPECT_EQ(event_entries.front(), "Öffnen");
    EXPECT_EQ(event_entries.back(), "Löschen");

    const QPoint on_slot = body->slot_rect(2, 28).center().toPoint();
    QContextMenuEvent slot_menu(QContextMenuEvent::Mouse, on_slot, body->mapToGlobal(on_slot));
    QApplication::sendEvent(body, &slot_menu);
    const auto slot_entries = popup_labels();
    close_popup();
    EXPECT_FALSE(slot_entries.empty());
    // The slot has a menu of its own, so the point under the pointer decides which entries appear.
    EXPECT_NE(slot_entries, event_entries);

    // The month's bar offers the appointment's menu too.
    run([](CalendarModule& mod, auto& ctx) { mod.set_view(ViewKind::Month, ctx); });
    auto* month = view->month();
    // Row 4 is the fifth week of January 2027 with Monday first: the rows start on 28 December,
    // then on 4, 11, 18 and 25 January.
    const QPoint on_bar = month->element_rect(month->view().bar_id(4, "e1#0")).center();
    ASSERT_FALSE(on_bar.isNull());
    // It opens at the right button's press.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Makes sure that the point really lies on the bar, so that a wrong menu below cannot come
    // from a missed click.
    EXPECT_EQ(month->hit_test(on_bar), month->view().bar_id(4, "e1#0"));
    QTest::mousePress(month, Qt::RightButton, {}, on_bar);
    EXPECT_EQ(popup_labels(), event_entries);
    close_popup();
}

TEST_F(CalendarPage, RightToLeftTheArrowsPointTheOtherWay) {
    // Cast to the kit's own button, since the icon path is asked of it and not of a general Qt
    // button.
    auto* back = dynamic_cast<kit::Button*>(
        kit::testing::find(view, ui_kit::ElementId("calendar-header-back")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->icon_path(), ostrel_ui::icons::path(ostrel_ui::icons::AppIcon::ChevronLeft));
    window->setLayoutDirection(Qt::RightToLeft);
    // Any change of the module would do here; it makes the page render again, so the icon is
    // checked after a render in the new direction.
    run([](CalendarModule& mod, auto& ctx) { mod.shift_days(1, ctx); });
    EXPECT_EQ(back->icon_path(), ostrel_ui::icons::path(ostrel_ui::icons::AppIcon::ChevronRight));
    window->setLayoutDirection(Qt::LeftToRight);
}

TEST_F(CalendarPage, AnOverfullMonthDayShowsHowManyMore) {
    std::vector<model::event::Event> events;
    // Six appointments of one hour on one day, starting from 08:00 to 13:00. They follow each
    // other without overlap, but in the month each takes a lane, so they exceed the two there are.
    for (int i = 0; i < 6; ++i)
        events.push_back(event("m" + std::to_string(i), "Termin " + std::to_string(i),
                               at(2027, 1, 13, 8 + i), at(2027, 1, 13, 9 + i), TimeZone::utc(),
                               kCalendar));
    open(week_config(), std::move(events));
    run([](CalendarModule& mod, auto& ctx) {
        mod.set_anchor(day(2027, 1, 13), ctx);
        mod.set_view(ViewKind::Month, ctx);
    });
    // Five rows of 600 px: two lanes.
    set_view_height(600);
    const auto& month = *view->month();
    ASSERT_EQ(month.view().max_lanes, 2u);
    // The label is a function of the count and is called here with counts of its own, to check the
    // plural and the singular form; neither is the number hidden on this day.
    EXPECT_EQ((*month.view().more_label)(5), "+5 weitere");
    EXPECT_EQ((*month.view().more_label)(1), "+1 weiterer");
    // The rectangle is not empty only if the day has a line for the hidden appointments.
    EXPECT_FALSE(
        month.more_rect(ostrel_calendar_ui::convert::date_to_widget(day(2027, 1, 13))).isEmpty());
}

TEST_F(CalendarPage, DayHeadingsStayReadableInNarrowColumns) {
    // Each heading shows its full form, else a shorter one, whole and inside its cell; German
    // weekday names are long.
    struct Row {
        const char* language;
        ViewKind kind;
        int width;
    };
    const Row rows[] = {
        {"de", ViewKind::Week, 1600}, {"de", ViewKind::Week, 1200}, {"de", ViewKind::Week, 800},
        {"en", ViewKind::Week, 1200}, {"en", ViewKind::Week, 800},  {"de", ViewKind::Day, 800},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.language) + " " + std::to_string(row.width));
        // Set before the module changes, so the render that follows takes the weekday names from
        // this language.
        ASSERT_TRUE(ostrel_i18n::set_language(row.language));
        run([&](CalendarModule& mod, auto& ctx) {
            mod.set_anchor(day(2027, 1, 27), ctx);
            mod.set_view(row.kind, ctx);
        });
        window->resize(row.width, 800);
        settle();
        const auto* head = view->grid()->head();
        const auto& days = view->grid()->grid().days;
        ASSERT_EQ(days.size(), row.kind == ViewKind::Week ? 7u : 1u);
        for (std::size_t d = 0; d < days.size(); ++d) {
            // The forms from longest to shortest: the full label at index 0, then the short ones.
            std::vector<QString> forms{QString::fromUtf8(days[d].label.view())};
            for (const auto& form : days[d].short_labels)
                forms.push_back(QString::fromUtf8(form.view()));
            // Whole, and in the same form as its neighbours.
            const QString shown = head->label_text(d);
            // label_level() is one value for the whole head, which keeps neighbours in the same
            // form. It is held to the last index for a day with fewer forms. Comparing with a
            // complete form also rules out a text cut off with dots.
            EXPECT_EQ(shown, forms[std::min(head->label_level(), forms.size() - 1)])
                << d << ": " << shown.toStdString();
            // Measured with the font of this very heading, since the font is asked for per day and
            // may differ between them.
            EXPECT_LE(QFontMetricsF(head->label_font(d)).horizontalAdvance(shown),
                      head->label_rect(d).width())
                << d << ": " << shown.toStdString();
        }
        // A single day has room for its full heading.
        if (row.kind == ViewKind::Day) {
            EXPECT_EQ(head->label_text(0).toStdString(), days[0].label.view());
        }
    }
}

// Writes pictures to look at and compares them with nothing; it fails only if a step or the saving
// of a file fails. Without the variable it is skipped.
TEST_F(CalendarPage, Screenshots) {
    const char* dir = std::getenv("OSTREL_CALENDAR_UI_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "set OSTREL_CALENDAR_UI_SCREENSHOTS to a directory";
    // Chosen to show different cases: b and c overlap on Tuesday from 12:00 to 12:45, and d has no
    // time zone and runs from midnight to midnight over 27 and 28 January.
    std::vector<model::event::Event> events = {
        event("a", "Wochenplanung", at(2027, 1, 25, 9), at(2027, 1, 25, 10), TimeZone::utc(),
              kCalendar),
        event("b", "Kundentermin Müller", at(2027, 1, 26, 11, 15), at(2027, 1, 26, 12, 45),
              TimeZone::utc(), kCalendar),
        event("c", "Mittagessen", at(2027, 1, 26, 12), at(2027, 1, 26, 13), TimeZone::utc(),
              kCalendar),
        event("d", "Messe", at(2027, 1, 27, 0), at(2027, 1, 29, 0), std::nullopt, kCalendar),
        event("e", "Zahnarzt", at(2027, 1, 28, 15, 30), at(2027, 1, 28, 16, 30), TimeZone::utc(),
              kCalendar),
    };
    // Five appointments on 13 January give the month view a crowded day.
    for (int i = 0; i < 5; ++i)
        events.push_back(event("f" + std::to_string(i), "Abstimmung " + std::to_string(i + 1),
                               at(2027, 1, 13, 8 + i), at(2027, 1, 13, 9 + i), TimeZone::utc(),
                               kCalendar));
    // Index 4 is the appointment with the id e, as the five added in the loop come after it.
    events[4].privacy = model::event::Privacy::Private;
    for (const char* language : {"de", "en"}) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            // A new page for each language and theme, with a copy of the events. It sets German
            // again, so the language is chosen only after it.
            open(week_config(), events);
            // Leaves the whole window to the calendar.
            outside->hide();
            EXPECT_TRUE(ostrel_i18n::set_language(language));
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& mode, auto& ctx) {
                mode.choice = choice;
                ctx.notify();
            });
            run([](CalendarModule& mod, auto& ctx) { mod.set_anchor(day(2027, 1, 27), ctx); });
            const std::string theme = choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light";
            // Three sizes and three views for each language and theme make 36 files. Only the
            // width goes into the name, which is enough because the three widths differ, for
            // example calendar-week-900-de-light.png.
            for (const QSize size : {QSize(900, 700), QSize(1200, 800), QSize(1600, 1000)}) {
                window->resize(size);
                settle();
                for (const auto& [kind, what] :
                     {std::pair{ViewKind::Week, "week"}, std::pair{ViewKind::Day, "day"},
                      std::pair{ViewKind::Month, "month"}}) {
                    run([&](CalendarModule& mod, auto& ctx) { mod.set_view(kind, ctx); });
                    const std::string name = std::string(dir) + "/calendar-" + what + "-" +
                                             std::to_string(size.width()) + "-" + language + "-" +
                                             theme + ".png";
                    EXPECT_TRUE(
                        kit::testing::grab(window.get(), 1).save(QString::fromStdString(name)));
                }
            }
        }
    }
    // The theme belongs to the application and not to the window, so it would stay dark for the
    // tests that follow in this process.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& mode, auto& ctx) {
        mode.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    EXPECT_TRUE(ostrel_i18n::set_language("de"));
}

} // namespace
