/*
 * Builds the record of a small month calendar and paints it as a fixed grid of equal cells.
 * set_month stores the record, derives its weeks and drops the pointer state; painting and hit
 * testing then read those weeks through cell_rect, where row 0 is the header and column 0 the week
 * numbers. Mouse events turn points back into dates with day_at and keep them as the hovered and
 * pressed day. A date is reported through the record's callback when press and release meet on the
 * same day.
 */
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <fmt/format.h>
#include <scheduler/mini_month.hpp>
#include <ui_kit/widgets/window.hpp>

namespace scheduler::views::mini_month {

MiniMonth MiniMonth::create(std::string id, std::int32_t year, std::uint32_t month) {
    MiniMonth m;
    m.id = std::move(id);
    m.year = year;
    m.month = month;
    return m;
}

// Works on a temporary and hands it on by move, so calls chain from create; a named record must be
// moved into the chain.
MiniMonth MiniMonth::with_labels(SchedulerLabels set) && {
    labels = std::move(set);
    return std::move(*this);
}

MiniMonth MiniMonth::with_week_number(WeekNumberFn fn) && {
    // Shared and const, so copies of the record share one function object; a null pointer means no
    // function was given, which week_label tests.
    week_number = std::make_shared<const WeekNumberFn>(std::move(fn));
    return std::move(*this);
}

MiniMonth MiniMonth::with_select(SelectFn fn) && {
    on_select = std::make_shared<const SelectFn>(std::move(fn));
    return std::move(*this);
}

std::string MiniMonth::title() const {
    return fmt::format("{} {}", labels::month_name(labels, month).view(), year);
}

std::uint32_t MiniMonth::week_label(const Week& week) const {
    return week_number ? (*week_number)(week) : week.iso_week;
}

// Both ends count: 10 to 12 March matches the 10th, 11th and 12th. With the ends reversed no day
// can pass both comparisons.
bool MiniMonth::in_highlight(Date date) const {
    if (!highlight)
        return false;
    const date::sys_days d{date};
    return date::sys_days{highlight->first} <= d && d <= date::sys_days{highlight->second};
}

std::string MiniMonth::day_id(Date date) const {
    return fmt::format("{}-{}", id, date::format("%F", date));
}

namespace {

QFont sized(QFont font, int pixels, int weight) {
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

MiniMonthView::MiniMonthView(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is down, and hover would not
    // follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
}

// The weeks come from the record just stored, so the move must come first. The number of rows can
// change with the month, hence the geometry request besides the repaint.
void MiniMonthView::set_month(MiniMonth month) {
    month_ = std::move(month);
    weeks_ = month::month_weeks(month_.year, month_.month, month_.first_weekday);
    setObjectName(QString::fromStdString(month_.id));
    // Dates kept from the old grid may be absent from the new one.
    hovered_.reset();
    pressed_.reset();
    updateGeometry();
    update();
}

int MiniMonthView::title_height() const {
    // 0.875 rem text with 0.25 rem padding above and below.
    return QFontMetrics(sized(font(), 14, 600)).height() + 8;
}

// Eight columns of 28 px give 224; five weeks need six rows with the header, 144 px below the
// title.
QSize MiniMonthView::sizeHint() const {
    return {8 * cell_width, title_height() + int(weeks_.size() + 1) * cell_height};
}

// Right to left swaps columns about the middle: column 0 goes to slot 7, at x 196, and column 7 to
// slot 0.
QRect MiniMonthView::cell_rect(int row, int column) const {
    const int visual = layoutDirection() == Qt::RightToLeft ? 7 - column : column;
    return {visual * cell_width, title_height() + row * cell_height, cell_width, cell_height};
}

QRect MiniMonthView::day_rect(Date date) const {
    for (std::size_t r = 0; r < weeks_.size(); ++r)
        for (int c = 0; c < 7; ++c)
            if (weeks_[r].days[c] == date)
                return cell_rect(int(r) + 1, c + 1);
    return {};
}

// The inverse of day_rect over the same cells. Points in the title, header or week column match no
// cell and give no day.
std::optional<Date> MiniMonthView::day_at(QPoint point) const {
    for (std::size_t r = 0; r < weeks_.size(); ++r)
        for (int c = 0; c < 7; ++c)
            if (cell_rect(int(r) + 1, c + 1).contains(point))
                return weeks_[r].days[c];
    return std::nullopt;
}

void MiniMonthView::paintEvent(QPaintEvent*) {
    const ui_kit::Theme& theme = ui_kit::App::current().theme();
    const QColor text = ui_kit::widgets::qcolor(theme.color("foreground"));
    const QColor muted = ui_kit::widgets::qcolor(theme.color("muted.foreground"));
    QPainter p(this);
    p.fillRect(rect(), ui_kit::widgets::qcolor(theme.color("background")));

    p.setFont(sized(font(), 14, 600));
    p.setPen(text);
    p.drawText(QRect(0, 4, width(), title_height() - 8), Qt::AlignCenter,
               QString::fromStdString(month_.title()));

    const QFont cell_font = sized(font(), 12, 400);
    const QFont bold_font = sized(font(), 12, 700);
    p.setFont(cell_font);
    p.drawText(cell_rect(0, 0), Qt::AlignCenter, month_.labels.week.str().c_str());
    const auto header = labels::weekday_header(month_.labels, month_.first_weekday);
    for (int c = 0; c < 7; ++c)
        p.drawText(cell_rect(0, c + 1), Qt::AlignCenter, QString::fromUtf8(header[c].view()));
    // The header row's lower edge.
    p.fillRect(QRect(0, title_height() + cell_height - 1, 8 * cell_width, 1),
               ui_kit::widgets::qcolor(theme.color("border")));

    for (std::size_t r = 0; r < weeks_.size(); ++r) {
        const Week& week = weeks_[r];
        p.setFont(cell_font);
        p.setPen(muted);
        p.drawText(cell_rect(int(r) + 1, 0), Qt::AlignCenter,
                   QString::number(month_.week_label(week)));
        for (int c = 0; c < 7; ++c) {
            const Date day = week.days[c];
            const QRect cell = cell_rect(int(r) + 1, c + 1);
            const bool is_today = month_.today && *month_.today == day;
            QColor fg = day.month() == date::month{month_.month} ? text : muted;
            bool bold = month_.is_marked(day);
            // The first match wins: today, then the range, the press and the hover, so one cell
            // gets at most one fill.
            if (is_today) {
                p.fillRect(cell, ui_kit::widgets::qcolor(theme.color("primary.background")));
                fg = ui_kit::widgets::qcolor(theme.color("primary.foreground"));
                bold = true;
            } else if (month_.in_highlight(day)) {
                p.fillRect(cell, ui_kit::widgets::qcolor(theme.color("selection.background")));
            } else if (pressed_ == day) {
                p.fillRect(cell, ui_kit::widgets::qcolor(theme.color("list.active.background")));
            } else if (hovered_ == day) {
                p.fillRect(cell, ui_kit::widgets::qcolor(theme.color("list.hover.background")));
            }
            p.setFont(bold ? bold_font : cell_font);
            p.setPen(fg);
            p.drawText(cell, Qt::AlignCenter, QString::number(unsigned(day.day())));
        }
    }
}

void MiniMonthView::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<Date> day = day_at(event->position().toPoint());
    // Moves within one cell leave the day equal and cost no repaint.
    if (day != hovered_) {
        hovered_ = day;
        update();
    }
}

void MiniMonthView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = day_at(event->position().toPoint());
    update();
}

void MiniMonthView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Cleared before the comparison, so the press ends whether or not a day is selected.
    const std::optional<Date> pressed = std::exchange(pressed_, std::nullopt);
    update();
    // A press dragged onto another day selects nothing.
    if (pressed && pressed == day_at(event->position().toPoint()) && month_.on_select)
        (*month_.on_select)(*pressed);
}

void MiniMonthView::leaveEvent(QEvent*) {
    if (hovered_) {
        hovered_.reset();
        update();
    }
}

} // namespace scheduler::views::mini_month
