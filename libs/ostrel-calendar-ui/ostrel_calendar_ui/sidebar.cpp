/*
 * Builds the calendar's side bar: two mini months above the user's own calendars and those of
 * others, each with a colour bar and a check box. Free functions turn the module's state into
 * plain records, and SidebarView::sync puts those records into the widgets. Clicks go the other
 * way, through a weak handle into a module update, and do not touch the records. Calendar rows are
 * rebuilt when the list itself changes and otherwise updated in place, so a check box normally
 * outlives the click it is handling.
 */
#include "ostrel_calendar_ui/sidebar.hpp"

#include "ostrel_calendar_ui/composed.hpp"
#include "ostrel_calendar_ui/convert.hpp"
#include "ostrel_calendar_ui/texts.hpp"
#include "ostrel_calendar_ui/widget_callbacks.hpp"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ui_kit/widgets/accessible_role.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_calendar_ui::sidebar {

namespace {

namespace kit = ui_kit::widgets;
namespace time = model::time;
using module::CalendarModule;
using ostrel_ui::text_line::TextLine;

int px(double px16) {
    return static_cast<int>(std::lround(kit::Metrics::scaled(px16)));
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The day after `d`; none after 31 December 9999.
std::optional<Date> next_day(const Date& d) {
    // Tries the day, then the month, then the year: 31 December 2023 fails the first two tests and
    // becomes 1 January 2024. The empty result at the last date ends the loop in covered_dates.
    if (d.day < time::days_in_month(d.year, d.month))
        return Date{d.year, d.month, static_cast<std::uint8_t>(d.day + 1)};
    if (d.month < 12)
        return Date{d.year, static_cast<std::uint8_t>(d.month + 1), 1};
    if (d.year < time::max_year)
        return Date{static_cast<std::int16_t>(d.year + 1), 1, 1};
    return std::nullopt;
}

// Returned in HSL form. QColor's comparison also looks at the form, so colours to be compared, as
// in ColorBar::set_color, should all come through here.
QColor to_color(std::uint32_t rgb) {
    return QColor::fromRgb(static_cast<int>((rgb >> 16) & 0xFF),
                           static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF))
        .toHsl();
}

// The calendar's colour as a small rounded bar.
class ColorBar final : public QWidget {
public:
    explicit ColorBar(QWidget* parent) : QWidget(parent) {
        setFixedSize(px(4), px(16));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set_color(const QColor& color) {
        // Runs on every sync, mostly with the same colour, so an unchanged one costs no repaint.
        if (color_ == color)
            return;
        color_ = color;
        update();
    }
    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // At most half the width, so that the corners of a narrow bar do not overlap.
        const double radius = std::min<double>(kit::Metrics::px(0.25), width() / 2.0);
        path.addRoundedRect(QRectF(rect()), radius, radius);
        p.fillPath(path, color_);
    }

private:
    QColor color_;
};

// A check box whose label is cut with an ellipsis when the pane is narrow; its accessible name
// stays the whole name.
class NameCheck final : public QCheckBox {
public:
    explicit NameCheck(QWidget* parent) : QCheckBox(parent) {
        QFont f = font();
        f.setPixelSize(px(14));
        setFont(f);
        // Ignoring the width hint keeps a long name from widening the pane; the layout decides the
        // width and the label is cut to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void set_name(const QString& name) {
        if (name_ == name)
            return;
        name_ = name;
        // Set explicitly, because the visible text may be the shortened one.
        setAccessibleName(name_);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QCheckBox::resizeEvent(event);
        fit();
    }

private:
    // Cuts from `name_`, not from text(), so a label shortened earlier grows back when the pane
    // widens.
    void fit() {
        // The box and the gap before the label take part of the width: with 120 pixels, a 16 pixel
        // box and a gap of 6, the label gets 98. Below zero it is held at 0.
        const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                              style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
        const QString shown =
            fontMetrics().elidedText(name_, Qt::ElideRight, std::max(0, width() - indicator));
        // Setting the same text again would ask for a needless new layout during a resize.
        if (text() != shown)
            setText(shown);
    }

    QString name_;
};

// Runs `fn` inside a module update, or does nothing once the module is gone. The upgraded handle
// keeps the module alive until the update returns.
template <class F> void act(const ui_kit::Weak<CalendarModule>& weak, F fn) {
    if (const auto handle = weak.upgrade())
        handle->update([&](CalendarModule& m, CalendarModule::Ctx& ctx) { fn(m, ctx); });
}

} // namespace

// Collects every day an occurrence touches, once each. `within` includes its first date and
// excludes its second: with 1 May to 10 May, an occurrence from 28 April to 2 May adds 1 and 2
// May.
std::set<Date> covered_dates(const std::vector<model::recurrence::Occurrence>& occurrences,
                             const std::optional<std::pair<Date, Date>>& within) {
    std::set<Date> out;
    for (const auto& occurrence : occurrences) {
        std::optional<Date> day = occurrence.start.date();
        const Date last = time::last_covered_date(occurrence);
        // Starting at the range skips the days before it, which may be many for a long event. If
        // the occurrence ended earlier, the loop below does not run at all.
        if (within && *day < within->first)
            day = within->first;
        for (; day && *day <= last; day = next_day(*day)) {
            if (within && *day >= within->second)
                break;
            out.insert(*day);
        }
    }
    return out;
}

// From a week before the first mini month to 70 days after its start, the end excluded. For July
// that is 24 June up to, but not including, 9 September; two months have at most 62 days, so some
// days after them are covered too. Where the calendar has no such date, the first of the month
// stands in.
std::pair<Date, Date> marks_range(const Date& first_day_of_month) {
    return {time::add_days(first_day_of_month, -7).value_or(first_day_of_month),
            time::add_days(first_day_of_month, 70).value_or(first_day_of_month)};
}

// The user's own calendars first, then the shared ones, both in source order. `position` is the
// index in `calendars`, not in the returned list.
std::vector<CalendarRow> calendar_rows(const std::vector<model::calendar::Calendar>& calendars,
                                       const model::event::CalendarUser& identity) {
    std::vector<CalendarRow> mine;
    std::vector<CalendarRow> shared;
    for (std::size_t i = 0; i < calendars.size(); ++i) {
        const auto& calendar = calendars[i];
        // Ownership decides, not write access: a writable calendar with another owner counts as
        // shared.
        const Section section =
            identity.has_address(calendar.owner.address) ? Section::Mine : Section::Shared;
        CalendarRow row{i,
                        calendar.id,
                        texts::calendar_name(calendar),
                        to_color(calendar.color),
                        calendar.visible,
                        calendar.writable,
                        section};
        (section == Section::Mine ? mine : shared).push_back(std::move(row));
    }
    mine.insert(mine.end(), std::make_move_iterator(shared.begin()),
                std::make_move_iterator(shared.end()));
    return mine;
}

std::array<MiniMonth, 2> mini_months(ViewKind view, const Date& anchor, const Date& today,
                                     const WeekConfig& week, std::set<Date> marked,
                                     std::shared_ptr<const MiniMonth::SelectFn> on_select) {
    const auto months = texts::sidebar_months(view, anchor, week);
    std::optional<std::pair<scheduler::labels::Date, scheduler::labels::Date>> highlight;
    // The month view highlights exactly the anchor's month, so an anchor of 15 February 2024 gives
    // 1 to 29 February. Other views highlight from their first to their last visible date, and
    // none if they have no dates.
    if (view == ViewKind::Month) {
        const Date last{anchor.year, anchor.month, time::days_in_month(anchor.year, anchor.month)};
        highlight.emplace(convert::date_to_widget({anchor.year, anchor.month, 1}),
                          convert::date_to_widget(last));
    } else if (const auto days = texts::visible_dates(view, anchor, week); !days.empty()) {
        highlight.emplace(convert::date_to_widget(days.front()),
                          convert::date_to_widget(days.back()));
    }
    const auto labels = convert::scheduler_labels(week);
    const auto week_number = convert::mini_month_week_number(week);
    // One set behind both months.
    const auto marks = convert::mini_month_marked(std::move(marked));
    // The configuration counts weekdays from 1 to 7, the widget from 0 to 6. Clamping first keeps
    // a stray value in range: 0 gives 0 and 9 gives 6.
    const int first_weekday = std::clamp<int>(week.first_weekday, 1, 7) - 1;

    std::array<MiniMonth, 2> out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        MiniMonth m =
            MiniMonth::create(fmt::format("calendar-mini-{}", i), months[i].year, months[i].month);
        m.labels = labels;
        m.week_number = week_number;
        m.marked = marks;
        m.today = convert::date_to_widget(today);
        m.highlight = highlight;
        m.first_weekday = static_cast<std::uint8_t>(first_weekday);
        m.on_select = on_select;
        out[i] = std::move(m);
    }
    return out;
}

void select_date(CalendarModule& module, const scheduler::labels::Date& date,
                 CalendarModule::Ctx& ctx) {
    // A date that does not convert is ignored and the anchor stays where it is.
    if (const auto converted = convert::date_from_widget(date))
        module.set_anchor(*converted, ctx);
}

SidebarView::SidebarView(const ui_kit::Handle<CalendarModule>& module, QWidget* parent)
    : QWidget(parent), module_(module) {
    setObjectName("calendar-sidebar");
    // One function behind every record, so a sync run from inside a click never destroys the
    // function being called.
    on_select_ = std::make_shared<const MiniMonth::SelectFn>([weak = module.downgrade()](
                                                                 scheduler::labels::Date date) {
        act(weak, [&](CalendarModule& m, CalendarModule::Ctx& ctx) { select_date(m, date, ctx); });
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The scroll area is the side bar's Tab stop.
    ui_kit::widgets::set_accessible_role(scroll, QAccessible::Pane);
    scroll->setAccessibleName(QString::fromStdString(ostrel_i18n::tr("calendar-panes-sidebar")));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so with horizontal scrolling off, long names are
    // shortened instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(px(4), px(8), px(4), px(8));
    column->setSpacing(px(8));
    for (auto*& mini : minis_) {
        mini = new scheduler::views::mini_month::MiniMonthView(content);
        column->addWidget(mini, 0, Qt::AlignHCenter);
    }

    // A section: its heading, then its rows, inset from the mini months' edge.
    const auto section = [&](const char* key, TextLine*& heading, QWidget*& rows) {
        auto* box = new QWidget(content);
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(px(4), 0, px(4), 0);
        lines->setSpacing(px(4));
        heading = new TextLine(12, 600, "muted.foreground", TextLine::Mode::Elide, box);
        heading->setObjectName(key);
        lines->addWidget(heading);
        rows = new QWidget(box);
        auto* list = new QVBoxLayout(rows);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        lines->addWidget(rows);
        column->addWidget(box);
        return box;
    };
    section("calendar-my-calendars", mine_heading_, mine_rows_);
    // The shared section's box is kept because sync hides it, heading included, when there are no
    // shared calendars.
    shared_section_ = section("calendar-shared-calendars", shared_heading_, shared_rows_);
    column->addStretch(1);
    scroll->setWidget(content);

    // Check box colours are set on the widgets, so a theme change has to set them again; the
    // background is read while painting and needs just a repaint.
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] {
        for (const RowWidgets& row : rows_)
            kit::set_check_box_colors(row.check);
        update();
    });
    // Comes last, as it fills the headings, mini months and row containers created above.
    sync();
}

SidebarView::~SidebarView() = default;

void SidebarView::sync() {
    const CalendarModule& m = module_.read();
    CalendarSource& source = m.source();
    const WeekConfig& week = m.week();

    const auto months = texts::sidebar_months(m.view(), m.anchor(), week);
    // Counted from the first mini month, which need not be the anchor's month.
    const auto range = marks_range({months[0].year, months[0].month, 1});
    // Asked for on every sync, apart from the module's cache of the visible range.
    auto marks =
        covered_dates(source.occurrences(range.first, range.second, week.display_zone), range);
    auto records = mini_months(m.view(), m.anchor(), m.today(), week, std::move(marks), on_select_);
    for (std::size_t i = 0; i < minis_.size(); ++i)
        minis_[i]->set_month(std::move(records[i]));

    mine_heading_->set_text(q(texts::text("calendar-my-calendars")));
    shared_heading_->set_text(q(texts::text("calendar-shared-calendars")));

    const auto rows = calendar_rows(source.calendars(), source.identity());
    // What decides the set of row widgets: which calendars, in what order and section, and whether
    // they have a lock. Name, colour and visibility are left out, so toggling a calendar goes
    // through update_row and keeps the check box that was clicked.
    std::vector<Shape> shape;
    shape.reserve(rows.size());
    for (const auto& row : rows)
        shape.push_back({row.calendar_id, row.section, row.writable});
    if (shape != shape_) {
        rebuild_rows(rows);
        shape_ = std::move(shape);
    }
    // Both lists have the same length and order here: either the shapes were equal or rebuild_rows
    // has just made one entry per row.
    for (std::size_t i = 0; i < rows.size(); ++i)
        update_row(rows_[i], rows[i]);
    const bool any_shared = std::any_of(rows.begin(), rows.end(), [](const CalendarRow& row) {
        return row.section == Section::Shared;
    });
    shared_section_->setVisible(any_shared);
}

void SidebarView::rebuild_rows(const std::vector<CalendarRow>& rows) {
    // The old rows may be the sender of the click being handled: they go once it has returned.
    for (const RowWidgets& old : rows_) {
        // Hidden and detached at once, so the old rows leave the layout before the new ones enter
        // it, even though their deletion waits for the event loop.
        old.row->hide();
        old.row->setParent(nullptr);
        old.row->deleteLater();
    }
    rows_.clear();
    const auto weak = module_.downgrade();
    for (const CalendarRow& row : rows) {
        QWidget* box = row.section == Section::Mine ? mine_rows_ : shared_rows_;
        RowWidgets w;
        w.row = new QWidget(box);
        w.row->setFixedHeight(px(28));
        auto* cells = new QHBoxLayout(w.row);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(px(8));
        w.bar = new ColorBar(w.row);
        cells->addWidget(w.bar, 0, Qt::AlignVCenter);
        auto* check = new NameCheck(w.row);
        check->setObjectName(q(fmt::format("calendar-visible-{}", row.position)));
        w.check = check;
        cells->addWidget(check, 1, Qt::AlignVCenter);
        // Without a lock the pointer stays null, which update_row tests.
        if (!row.writable) {
            w.lock = new kit::Icon(w.row);
            w.lock->set_path(ostrel_ui::icons::path(ostrel_ui::icons::AppIcon::Lock));
            w.lock->set_icon_size(16);
            w.lock->set_color_name("muted.foreground");
            w.lock->setObjectName(q(fmt::format("calendar-read-only-{}", row.position)));
            cells->addWidget(w.lock, 0, Qt::AlignVCenter);
        }
        // Listens to clicks rather than to every change of state, so setChecked does not report
        // back to the module. The id is copied because `rows` ends with the sync, and the
        // connection ends with its row.
        QObject::connect(check, &QCheckBox::clicked, w.row,
                         [weak, id = row.calendar_id](bool checked) {
                             act(weak, [&](CalendarModule& m, CalendarModule::Ctx& ctx) {
                                 m.set_calendar_visible(id, checked, ctx);
                             });
                         });
        box->layout()->addWidget(w.row);
        rows_.push_back(w);
    }
}

// The casts rely on rebuild_rows having put a ColorBar in `bar` and a NameCheck in `check`; change
// both places together.
void SidebarView::update_row(const RowWidgets& widgets, const CalendarRow& row) {
    static_cast<ColorBar*>(widgets.bar)->set_color(row.color);
    auto* check = static_cast<NameCheck*>(widgets.check);
    check->set_name(q(row.name));
    kit::set_check_box_colors(check);
    // The module has the last word: a box that toggled itself on a click is set back here if the
    // calendar's visibility did not follow.
    if (check->isChecked() != row.visible) {
        // Keeps this correction from being signalled as a change of the check box.
        const QSignalBlocker quiet(check);
        check->setChecked(row.visible);
    }
    if (widgets.lock) {
        const QString text = q(texts::text("calendar-read-only"));
        if (widgets.lock->toolTip() != text) {
            widgets.lock->setToolTip(text);
            widgets.lock->setAccessibleName(text);
        }
    }
}

void SidebarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The colour is looked up on each paint, so the update() in the theme observer is enough to
    // refresh it.
    painter.fillRect(rect(), kit::theme_color("background"));
}

} // namespace ostrel_calendar_ui::sidebar
