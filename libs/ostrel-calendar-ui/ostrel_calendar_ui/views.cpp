/*
 * Builds the calendar page and keeps it in step with the module: side bar, header, reminders, and
 * a stack holding the time grid and the month view. Data flows one way. A sync reads the module
 * and hands the shown widget a freshly built description, while clicks, keys and drags go back as
 * updates of the module and do not touch the widgets themselves. Callbacks hold the module weakly
 * and do nothing once it is gone. The measured height of the stack feeds the next sync, since hour
 * height and month lanes depend on it.
 */
#include "ostrel_calendar_ui/views.hpp"

#include "ostrel_calendar_ui/actions.hpp"
#include "ostrel_calendar_ui/composed.hpp"
#include "ostrel_calendar_ui/convert.hpp"
#include "ostrel_calendar_ui/day_columns.hpp"
#include "ostrel_calendar_ui/dialogs.hpp"
#include "ostrel_calendar_ui/items.hpp"
#include "ostrel_calendar_ui/menus.hpp"
#include "ostrel_calendar_ui/reminder_popup.hpp"
#include "ostrel_calendar_ui/shared.hpp"
#include "ostrel_calendar_ui/sidebar.hpp"
#include "ostrel_calendar_ui/texts.hpp"
#include "ostrel_calendar_ui/view_key.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/split_panes/split_panes.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>

namespace ostrel_calendar_ui::views {

namespace {

namespace kit = ui_kit::widgets;
namespace tg = scheduler::views::time_grid;
namespace mv = scheduler::views::month_view;
namespace icons = ostrel_ui::icons;
using model::time::Date;
using module::CalendarModule;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

int px(double px16) {
    return int(std::lround(kit::Metrics::scaled(px16)));
}

// Runs `fn(module, ctx)` in an update of the module while it lives.
template <class F> void act(const ui_kit::Weak<CalendarModule>& weak, F fn) {
    // The strong handle lives only for this call, so a callback kept by a widget does not keep the
    // module alive.
    if (const auto module = weak.upgrade())
        module->update([&](CalendarModule& m, CalendarModule::Ctx& ctx) { fn(m, ctx); });
}

template <class A, class F>
void on_key(QWidget* root, const ui_kit::Weak<CalendarModule>& weak, F fn) {
    // `fn` is stored in the handler and runs long after the binding call has returned, so it must
    // capture by value, as the small factories in `bind_actions` do.
    kit::on_action<A>(
        root, ui_kit::Phase::Bubble,
        [weak, fn = std::move(fn)](const A&, ui_kit::KeyHandlerContext&) { act(weak, fn); });
}

kit::Button* icon_button(const char* id) {
    auto* button = new kit::Button;
    button->setObjectName(id);
    button->set_variant(kit::ButtonVariant::Ghost);
    button->setFixedSize(px(32), px(32));
    return button;
}

// The view keys of the shown occurrences a private or secret event lies behind.
std::vector<std::string> private_keys(const module::ViewData& data) {
    // Built with `view_key`, the form in which the views name occurrences to the widgets; a plain
    // event id would not tell the occurrences of a series apart.
    std::vector<std::string> keys;
    for (const auto& occurrence : data.occurrences)
        if (occurrence.event().privacy != model::event::Privacy::Public)
            keys.push_back(view_key(occurrence));
    return keys;
}

} // namespace

// Fits the hour rows to the measured height in steps of 4, never below 36. A height of 800 gives
// (800 − 72) / 11 × 0.25 = 16.5, floored to 16, so 64; a height of 400 gives 28 and is raised to
// 36. Before the first measurement the result is 48.
float hour_height(std::optional<std::int32_t> measured) {
    if (!measured)
        return 48;
    const double fit = std::floor((double(*measured) - 72) / 11 * 0.25) * 4;
    return float(std::max(36.0, fit));
}

// How many lanes of items fit into one week row, at least one. With 42 days there are 6 rows; a
// height of 628 leaves 600, so 100 a row and 52 for lanes after the deduction, which is then
// divided by the lane height and rounded down.
std::uint64_t month_lanes(std::optional<std::int32_t> measured, std::size_t visible_days) {
    const std::size_t rows = visible_days / 7;
    // Fewer than seven days make no full row; returning here also keeps the division below away
    // from zero.
    if (rows == 0)
        return 1;
    const double area = measured ? double(*measured) - 28 : 572;
    // A very small height would make the area negative; it is held at 0 and the result still ends
    // at one lane.
    const double space = std::max(0.0, area / double(rows)) - 48;
    return std::uint64_t(std::max(1.0, std::floor(space / mv::MonthViewWidget::lane_height)));
}

// The order matters: `build_main` creates the header, reminder and stack widgets, and the closing
// `sync` uses them together with the side bar without checking for null.
CalendarView::CalendarView(const ui_kit::Handle<CalendarModule>& module, QWidget* parent)
    : View(module, parent) {
    setObjectName("calendar-module");
    kit::set_key_context(this, actions::kKeyContext);
    // The page paints its own background in `paintEvent`, from the theme.
    setAutoFillBackground(false);

    sidebar_ = new sidebar::SidebarView(module, nullptr);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    panes_ = new ostrel_ui::split_panes::SplitPanes(module.read().sidebar_panes(),
                                                    {sidebar_, build_main()});
    panes_->setObjectName("calendar-panes");
    layout->addWidget(panes_, 1);

    bind_actions();
    subscriptions_ = dialogs::follow_module(module, this);
    sync();
}

CalendarView::~CalendarView() = default;

QWidget* CalendarView::view_area() const {
    return stack_;
}

// Creates the right-hand pane and sets the member pointers that `sync`, `focus_list` and the event
// filter rely on. Labels, tooltips and arrow icons are left empty here, because `sync_header` sets
// them on each sync.
QWidget* CalendarView::build_main() {
    auto* main = new QWidget;
    main->setObjectName("calendar-main");
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto weak = entity().downgrade();

    auto* header_box = new QWidget;
    header_box->setObjectName("calendar-header");
    auto* header = new QHBoxLayout(header_box);
    header->setContentsMargins(px(16), px(8), px(16), px(8));
    header->setSpacing(px(4));
    today_ = new kit::Button;
    today_->setObjectName("calendar-header-today");
    today_->set_variant(kit::ButtonVariant::Ghost);
    today_->setFixedHeight(px(32));
    back_ = icon_button("calendar-header-back");
    forward_ = icon_button("calendar-header-forward");
    title_ = new ostrel_ui::text_line::TextLine(20, 600, "foreground",
                                                ostrel_ui::text_line::TextLine::Mode::Elide);
    title_->setObjectName("calendar-header-title");
    header->addWidget(today_, 0, Qt::AlignVCenter);
    header->addWidget(back_, 0, Qt::AlignVCenter);
    header->addWidget(forward_, 0, Qt::AlignVCenter);
    header->addSpacing(px(8));
    header->addWidget(title_, 1, Qt::AlignVCenter);
    column->addWidget(header_box);

    // The button is also the connection's context object, so the connection ends with it.
    QObject::connect(today_, &QAbstractButton::clicked, today_, [weak] {
        act(weak, [](CalendarModule& m, auto& ctx) { m.go_to_today(ctx); });
    });
    // How far a step goes depends on the view and is worked out at the click, not at the time of
    // binding. When `header_step` gives no date, the click changes nothing.
    const auto step = [weak](int direction) {
        act(weak, [direction](CalendarModule& m, auto& ctx) {
            if (const auto anchor = actions::header_step(m.view(), m.anchor(), direction))
                m.set_anchor(*anchor, ctx);
        });
    };
    QObject::connect(back_, &QAbstractButton::clicked, back_, [step] { step(-1); });
    QObject::connect(forward_, &QAbstractButton::clicked, forward_, [step] { step(1); });

    reminders_ = new reminder_popup::RemindersPanel(entity(), nullptr);
    column->addWidget(reminders_);

    stack_ = new QStackedWidget;
    stack_->setObjectName("calendar-view-area");
    // A click anywhere in the views puts the focus inside the page, so its keys apply.
    stack_->setFocusPolicy(Qt::StrongFocus);
    stack_->setAccessibleName(q(texts::text("calendar-panes-view")));
    // The stack's resize events reach `eventFilter`, which takes the height for the layout sums
    // from them.
    stack_->installEventFilter(this);
    grid_ = new tg::TimeGridView;
    month_ = new mv::MonthViewWidget;
    stack_->addWidget(grid_);
    stack_->addWidget(month_);
    column->addWidget(stack_, 1);
    return main;
}

// Binds the keyboard actions to the page itself. Unlike the header arrows, the day, week and month
// steps are fixed amounts whatever the view: a week is a shift by 7 days, a month goes through
// `shift_months`.
void CalendarView::bind_actions() {
    using namespace actions;
    const auto weak = entity().downgrade();
    const auto view = [](ViewKind kind) {
        // `kind` is captured by value because the factory has returned long before the key is
        // pressed; `days` and `months` below do the same with their number.
        return [kind](CalendarModule& m, auto& ctx) { m.set_view(kind, ctx); };
    };
    on_key<ShowDay>(this, weak, view(ViewKind::Day));
    on_key<ShowWorkWeek>(this, weak, view(ViewKind::WorkWeek));
    on_key<ShowWeek>(this, weak, view(ViewKind::Week));
    on_key<ShowMonth>(this, weak, view(ViewKind::Month));
    on_key<GoToday>(this, weak, [](CalendarModule& m, auto& ctx) { m.go_to_today(ctx); });
    const auto days = [](std::int64_t n) {
        return [n](CalendarModule& m, auto& ctx) { m.shift_days(n, ctx); };
    };
    on_key<PreviousDay>(this, weak, days(-1));
    on_key<NextDay>(this, weak, days(1));
    on_key<PreviousWeek>(this, weak, days(-7));
    on_key<NextWeek>(this, weak, days(7));
    const auto months = [](std::int32_t n) {
        return [n](CalendarModule& m, auto& ctx) { m.shift_months(n, ctx); };
    };
    on_key<PreviousMonth>(this, weak, months(-1));
    on_key<NextMonth>(this, weak, months(1));
    on_key<NewEvent>(this, weak, [](CalendarModule& m, auto& ctx) { m.new_event(false, ctx); });
    on_key<NewMeeting>(this, weak, [](CalendarModule& m, auto& ctx) { m.new_event(true, ctx); });
}

// Prefers the view on show. One that takes no focus would leave the page without it, so the stack,
// which accepts focus, takes over.
void CalendarView::focus_list() {
    if (QWidget* shown = stack_->currentWidget(); shown && shown->focusPolicy() != Qt::NoFocus)
        shown->setFocus(Qt::OtherFocusReason);
    else
        stack_->setFocus(Qt::OtherFocusReason);
}

bool CalendarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stack_ && event->type() == QEvent::Resize) {
        const std::int32_t height = stack_->height();
        // Only a new height matters, so a change of width alone causes no rebuild. `measured_`
        // starts empty and differs from any number, so the first resize counts too.
        if (measured_ != height) {
            measured_ = height;
            // Asks for a sync instead of running one in the middle of the resize.
            schedule_sync();
        }
    }
    // The event is only observed; it goes on to the base class, so the stack still handles its own
    // resize.
    return View::eventFilter(watched, event);
}

void CalendarView::paintEvent(QPaintEvent* event) {
    // Fills just the exposed part. The colour is read at each paint, so a changed theme shows with
    // the next one.
    QPainter(this).fillRect(event->rect(),
                            kit::qcolor(ui_kit::App::current().theme().color("background")));
}

// Brings the whole page to the module's present state. Of the two calendar views only the one to
// be shown is rebuilt; the other keeps its old content until a sync selects it.
void CalendarView::sync() {
    const CalendarModule& m = entity().read();
    sync_header(m);
    sidebar_->sync();
    reminders_->sync();
    if (m.view() == ViewKind::Month) {
        // Filled before it is made current, so the stack does not switch to outdated content.
        sync_month(m);
        stack_->setCurrentWidget(month_);
    } else {
        sync_grid(m);
        stack_->setCurrentWidget(grid_);
    }
}

// Texts are looked up again on each sync, which is how a change of language reaches the header.
void CalendarView::sync_header(const CalendarModule& m) {
    title_->set_text(q(texts::header_label(m.view(), m.anchor(), m.week())));
    today_->set_label(texts::text("calendar-today"));
    back_->set_tooltip(texts::text("calendar-back"));
    forward_->set_tooltip(texts::text("calendar-forward"));
    // The arrows point the way the days run.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double size = kit::Metrics::scaled(18);
    back_->set_icon(icons::path(rtl ? icons::AppIcon::ChevronRight : icons::AppIcon::ChevronLeft),
                    size);
    forward_->set_icon(
        icons::path(rtl ? icons::AppIcon::ChevronLeft : icons::AppIcon::ChevronRight), size);
}

// Builds a complete new grid description and moves it into the widget at the end. What must
// survive a rebuild, such as the scroll position and the measured height, therefore lives in
// members of the page.
void CalendarView::sync_grid(const CalendarModule& m) {
    const module::ViewData& data = m.view_data();
    const WeekConfig& week = m.week();
    // A copy, which the callbacks below capture: the column index a widget reports is looked up in
    // the days this grid was built from, even if the module has moved on since.
    const std::vector<Date> days = m.visible_days();
    const auto columns =
        event_view::day_columns(days, data.occurrences, data.calendars, week, m.today());

    tg::TimeGrid grid = tg::TimeGrid::create("calendar-grid");
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto& column = columns[i];
        tg::TimeGridDay day{column.timed, column.all_day, column.label, column.is_today, {}, {}};
        for (const std::string& form : column.short_labels)
            day.short_labels.emplace_back(form);
        day.spoken = tg::SharedString(column.spoken);
        // With no column on the anchor's date, `focus_day` keeps the value it was created with.
        if (column.date == m.anchor())
            grid.focus_day = i;
        grid.days.push_back(std::move(day));
        // Off days are given as column indices, so `i` must stay the column's position in
        // `grid.days`.
        if (column.off_day)
            grid.off_days.push_back(i);
    }
    grid.hour_height = hour_height(measured_);
    grid.gutter_width = week.hour24 ? 56 : 76;
    grid.min_duration = 30;
    grid.work_start = week.work_start;
    grid.work_end = week.work_end;
    for (auto& key : private_keys(data))
        grid.private_ids.emplace_back(std::move(key));
    // True only while the module holds a drag.
    grid.drag_zones = m.drag().has_value();
    grid.now_minute = m.now_minute();
    if (const auto& slot = m.selected_slot()) {
        // A selected slot on a day outside the visible ones is not marked; otherwise its date
        // becomes a column index, 0 for the first visible day.
        if (const auto found = std::find(days.begin(), days.end(), slot->date); found != days.end())
            grid = std::move(grid).selected(std::size_t(found - days.begin()), slot->minute);
    }
    // The widget asks by hour and the formatter takes minutes of the day, so hour 9 becomes 540.
    // Capturing `week` copies the settings although it is a reference here, so the function does
    // not depend on the module's own object.
    grid = std::move(grid).hour_label(
        [week](int hour) { return tg::SharedString(texts::format_time_of_day(hour * 60, week)); });

    // A preview appears only once the pointer has left the place where the drag began; a mere
    // press draws none.
    if (const auto& drag = m.drag(); drag && drag->drag.origin && drag->drag.current &&
                                     drag->drag.current != drag->drag.origin) {
        const auto place = drag->drag.preview_place();
        // The day is signed and may lie outside the grid. The test for negative values must come
        // before the cast, which would turn −1 into a huge index.
        if (place.day >= 0 && std::size_t(place.day) < days.size()) {
            tg::PreviewBlock block;
            block.title = drag->title;
            // The label stops at 1440, the end of the day, while the block itself gets the end as
            // it stands: an end of 1500 is written as 1440.
            block.detail = tg::SharedString(
                texts::time_range_minutes(place.start, std::min(place.end, 1440), week));
            block.day = std::size_t(place.day);
            block.color = drag->color.toHsl();
            block.start = place.start;
            block.end = place.end;
            grid = std::move(grid).preview(std::move(block));
        }
    }

    // The first measured render opens at an hour before the working day.
    if (measured_ && !scrolled_) {
        scrolled_ = true;
        const double minute = std::max(0, week.work_start - 60);
        scroll_.set_offset(QPointF(0, -(minute * grid.hour_height / 60)));
    }
    // The same `scroll_` goes into each new grid, which carries the position from one sync to the
    // next.
    grid = std::move(grid).track_scroll(scroll_);

    const auto weak = entity().downgrade();
    const auto handle = entity();
    grid.on_header_click = tg::share<tg::TimeGrid::HeaderClickFn>(
        [weak, days](std::size_t day, const scheduler::ClickEvent&) {
            // `day` comes from the widget and is checked before it indexes the captured list.
            if (day < days.size())
                act(weak, [&](CalendarModule& mod, auto& ctx) { mod.show_day(days[day], ctx); });
        });
    grid.on_slot_click = tg::share<tg::TimeGrid::SlotClickFn>(
        [weak, days](std::size_t day, std::int32_t minute, const scheduler::ClickEvent& click) {
            if (day < days.size())
                act(weak, [&](CalendarModule& mod, auto& ctx) {
                    // At least one click is reported; the lower bound is applied before the cast
                    // to unsigned, where −1 would become 4294967295.
                    mod.click_slot(days[day], minute, std::uint32_t(std::max(1, click.click_count)),
                                   ctx);
                });
        });
    grid.on_event_click = tg::share<tg::TimeGrid::EventClickFn>(
        [weak](std::string_view id, const scheduler::ClickEvent&) {
            act(weak, [&](CalendarModule& mod, auto& ctx) { mod.ask_series_scope(id, ctx); });
        });
    // Starts the path of a drag: a press names the block and its column, `on_drag_over` reports
    // each place, and `on_drag_end` commits or drops the change. The module holds the drag in
    // between, so syncs during it can draw the preview.
    grid.on_event_press = tg::share<tg::TimeGrid::EventPressFn>(
        [weak](std::size_t day, std::string_view id, bool resize) {
            act(weak, [&](CalendarModule& mod, auto& ctx) {
                mod.press_block(id, resize, std::int64_t(day), ctx);
            });
        });
    grid.on_drag_over =
        tg::share<tg::TimeGrid::DragOverFn>([weak](std::size_t day, std::int32_t minute) {
            act(weak, [&](CalendarModule& mod, auto& ctx) {
                mod.drag_to(std::int64_t(day), minute, ctx);
            });
        });
    grid.on_drag_end = tg::share<tg::TimeGrid::DragEndFn>([weak](bool commit) {
        act(weak, [&](CalendarModule& mod, auto& ctx) { mod.release(commit, ctx); });
    });
    grid.event_menu =
        tg::share<tg::TimeGrid::EventMenuFn>([weak](std::string_view id, kit::Menu& menu) {
            // The menu is filled from the module's handle, without opening an update as `act`
            // does. Once the module is gone the menu stays as it came.
            if (const auto module = weak.upgrade())
                module::event_context_menu(*module, id, menu);
        });
    grid.slot_menu = tg::share<tg::TimeGrid::SlotMenuFn>(
        [weak, days](std::size_t day, std::int32_t minute, kit::Menu& menu) {
            const auto module = weak.upgrade();
            if (module && day < days.size())
                module::slot_context_menu(*module, days[day], minute, menu);
        });
    grid_->set_grid(std::move(grid));
}

// The month counterpart of `sync_grid`: a new description each time, moved into the widget at the
// end. Its callbacks receive dates instead of column indices, so no list of days needs to be
// captured.
void CalendarView::sync_month(const CalendarModule& m) {
    const module::ViewData& data = m.view_data();
    const WeekConfig week = m.week();
    const Date anchor = m.anchor();
    auto view = mv::MonthView::create(
        "calendar-month", anchor.year, anchor.month,
        [week](mv::Date date) { return convert::month_day_label(date, week); },
        [](std::uint64_t count) {
            return texts::text_with_args("calendar-month-more",
                                         {{"count", texts::count_arg(count)}});
        });
    view = std::move(view).with_day_name([week](mv::Date date, bool today) {
        // A widget date the calendar cannot represent gives an empty name.
        const auto day = convert::date_from_widget(date);
        return day ? texts::day_to_read(*day, today, week) : std::string();
    });
    // The setting counts from 1 and the widget from 0, so 1 becomes 0 and 7 becomes 6. Clamping
    // first keeps a 0 from wrapping round to a huge unsigned number.
    view.first_weekday = std::uint32_t(std::clamp<int>(week.first_weekday, 1, 7) - 1);
    view.today = convert::date_to_widget(m.today());
    view.focus_date = convert::date_to_widget(m.anchor());
    view.weekday_labels = convert::weekday_names(week);
    for (const auto& entry : month_items(data.occurrences, data.calendars, week))
        view.items.push_back(convert::to_month_item(entry));
    // The number of visible days gives the number of week rows, so a month shown in 35 days has 5
    // taller rows and may fit more lanes than one in 42.
    view.max_lanes = month_lanes(measured_, m.visible_days().size());
    view.private_ids = private_keys(data);

    const auto weak = entity().downgrade();
    view =
        std::move(view)
            .with_day_click([weak](mv::Date date, const scheduler::ClickEvent&) {
                // A date that does not convert is ignored, so `show_day` gets only dates the
                // calendar can hold.
                if (const auto day = convert::date_from_widget(date))
                    act(weak, [&](CalendarModule& mod, auto& ctx) { mod.show_day(*day, ctx); });
            })
            .with_item_click([weak](std::string_view id, const scheduler::ClickEvent&) {
                act(weak, [&](CalendarModule& mod, auto& ctx) { mod.ask_series_scope(id, ctx); });
            })
            .with_item_menu([weak](std::string_view id, kit::Menu menu) {
                // This menu comes by value and must be returned in either case; without the module
                // it goes back unchanged.
                if (const auto module = weak.upgrade())
                    module::event_context_menu(*module, id, menu);
                return menu;
            });
    month_->set_view(std::move(view));
}

} // namespace ostrel_calendar_ui::views
