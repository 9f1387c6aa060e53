/*
 * Draws the appointment window and carries the user's input back to its `EventWindow`, and works
 * out the people and free times for the attendees' availability. The constructor builds the
 * widgets once; afterwards `sync` copies the entity's state into them, and handlers change the
 * entity through a weak handle and ask for a redraw. With attendees and enough width,
 * `place_content` moves the form into the left of two panes and `sync_availability` fills the
 * right one. The calendar source's answers are kept under a key of people, day, excluded event and
 * change counter, so a redraw with the same key does not ask again.
 */
#include "ostrel_calendar_ui/event_view.hpp"

#include "ostrel_calendar_ui/actions.hpp"
#include "ostrel_calendar_ui/composed.hpp"
#include "ostrel_calendar_ui/event_ribbon.hpp"
#include "ostrel_calendar_ui/form_row.hpp"
#include "ostrel_calendar_ui/items.hpp"
#include "ostrel_calendar_ui/texts.hpp"
#include "ostrel_calendar_ui/widget_callbacks.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ostrel_calendar_model/availability.hpp>
#include <ostrel_core/text.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ostrel_ui/meeting_card/meeting_card.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/recipient_field/recipient_field.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <ostrel_ui/split_panes/split_panes.hpp>
#include <rich_text/editor_scroll.hpp>
#include <rich_text/editor_view.hpp>
#include <scheduler/availability_grid.hpp>
#include <scheduler/date_field.hpp>
#include <scheduler/time_field.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/flow_layout.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_calendar_ui::event_window {

namespace {

bool same_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto fold = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return fold(x) == fold(y);
           });
}

// Whole days from `a` to `b`, negative when `b` is earlier. Counting through `sys_days` takes
// month lengths and leap years into account: from 30 January to 2 February is 3. Both must be
// valid dates.
std::int64_t days_from(const model::time::Date& a, const model::time::Date& b) {
    using namespace std::chrono;
    const auto to_days = [](const model::time::Date& d) {
        return sys_days(year_month_day(year(d.year), month(d.month), day(d.day)));
    };
    return (to_days(b) - to_days(a)).count();
}

} // namespace

// The user comes first, then the required and the optional people. This order is kept by the
// address lists made from the result and matches the source's answers to the people by position.
std::vector<AvailabilityPerson> availability_people(CalendarSource& source, const EventForm& form) {
    const model::event::CalendarUser me = source.identity();
    std::vector<AvailabilityPerson> people{{me.name, PersonRole::Myself, me.address}};
    const auto add = [&](const std::vector<ostrel_ui::recipient_field::Recipient>& list,
                         PersonRole role) {
        for (const auto& r : list) {
            // The trimmed address is compared and kept, so blanks around it neither make a second
            // person nor reach the source.
            const std::string address(ostrel_core::text::trim(r.address));
            const bool listed = std::any_of(people.begin(), people.end(), [&](const auto& p) {
                return same_ascii(p.address, address);
            });
            // The first listing wins: the user stays `Myself` even when also entered as an
            // attendee, and someone in both fields stays required. A missing name becomes empty.
            if (!listed)
                people.push_back({r.name.value_or(""), role, address});
        }
    };
    // Required before optional matters for the duplicates: the other way round, a person in both
    // lists would count as optional.
    add(form.required, PersonRole::Required);
    add(form.optional, PersonRole::Optional);
    return people;
}

// A suggestion has to fit into one working day, so a longer appointment has none, nor has an
// all-day one. The functions below use this to spare the search and the question to the source.
bool suggestions_possible(const EventForm& form, const WeekConfig& settings) {
    // The length in minutes from the local dates and times. From 22:00 to 01:00 on the next day it
    // is 1 * 1440 + 60 - 1320 = 180; an end before the start counts as 0.
    const std::int64_t duration = std::max<std::int64_t>(
        0, days_from(form.start_date, form.end_date) * 1440 + form.end_minute - form.start_minute);
    return !form.all_day && settings.work_end - settings.work_start >= duration;
}

// The days the source is asked about for a search starting at `start`. The 14 must cover the
// `days` of the search request below; near the end of the date range, where no such day exists,
// the first day stands for both.
std::pair<model::time::Date, model::time::Date>
suggestion_days(const model::time::CivilDateTime& start) {
    const model::time::Date first = start.date();
    return {first, model::time::add_days(first, 14).value_or(first)};
}

// The search alone, on answers already at hand. The view calls it on each availability sync with
// its kept answers, so a changed length or time of day needs no new question to the source.
std::vector<SuggestedSlot> free_time_suggestions(const std::vector<AvailabilityPerson>& people,
                                                 const Availability& answers, const EventForm& form,
                                                 const WeekConfig& settings,
                                                 const model::time::CivilDateTime& start) {
    if (!suggestions_possible(form, settings))
        return {};
    // The check above bounds this by the length of the working day, so the narrowing to 32 bits
    // below loses nothing.
    const std::int64_t duration = std::max<std::int64_t>(
        0, days_from(form.start_date, form.end_date) * 1440 + form.end_minute - form.start_minute);
    std::vector<model::availability::Attendee> attendees;
    // Person and answer belong together by index. Should the source answer for fewer people than
    // asked, those beyond the end are left out of the search instead of being read past the list.
    for (std::size_t i = 0; i < std::min(people.size(), answers.size()); ++i)
        attendees.push_back({people[i].role == PersonRole::Optional, answers[i].second});

    // The search is limited to the settings' working days and hours and steps by half an hour. It
    // returns at most five slots, which is also the largest number of suggestion buttons.
    model::availability::SuggestionRequest request;
    request.weekdays = settings.work_days;
    request.duration = static_cast<std::uint32_t>(duration);
    request.work_start = settings.work_start;
    request.work_end = settings.work_end;
    request.step = 30;
    request.now = start;
    request.days = 14;
    request.max_count = 5;
    std::vector<SuggestedSlot> out;
    for (const auto& [from, to] : model::availability::suggest_times(attendees, request))
        out.push_back({from, to});
    return out;
}

// The same search for callers without answers: it asks the source first and hands over to the
// overload above. `exclude` is the appointment being edited, whose own time would otherwise count
// as busy.
std::vector<SuggestedSlot> free_time_suggestions(CalendarSource& source, const EventForm& form,
                                                 const WeekConfig& settings,
                                                 const model::time::CivilDateTime& start,
                                                 const std::optional<std::string>& exclude) {
    // Tested before the source is asked, although the other overload tests it again: a form that
    // can have no suggestions costs no query.
    if (!suggestions_possible(form, settings))
        return {};
    const std::vector<AvailabilityPerson> people = availability_people(source, form);
    std::vector<std::string> addresses;
    for (const auto& p : people)
        addresses.push_back(p.address);
    const auto [first, last] = suggestion_days(start);
    // The days and times are asked for in the display zone, and `start` must be meant there too,
    // since the search compares the two.
    const Availability answers =
        source.availability(addresses, first, last, settings.display_zone, exclude);
    return free_time_suggestions(people, answers, form, settings, start);
}

} // namespace ostrel_calendar_ui::event_window

namespace ostrel_calendar_ui::event_view {

namespace {

namespace kit = ui_kit::widgets;
namespace ew = event_window;
namespace rf = ostrel_ui::recipient_field;
namespace ag = scheduler::views::availability_grid;
using ew::EventWindow;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::text_line::TextLine;
using Ctx = EventWindow::Ctx;
using Weak = ui_kit::Weak<EventWindow>;

// Turns a design size into whole pixels at the current scale, rounding to the nearest. The fixed
// sizes below go through it so that they grow together with the text.
int px(double px16) {
    return static_cast<int>(std::lround(kit::Metrics::scaled(px16)));
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Unlike the ribbon's function of the same name, this one does not ask for a redraw: a callback
// that needs one calls `ctx.notify` itself. `fn` runs before the call returns, so it may capture
// by reference.
template <class F> void with_window(const Weak& weak, F fn) {
    if (auto h = weak.upgrade())
        h->update([&](EventWindow& w, Ctx& ctx) { fn(w, ctx); });
}

// A plain container with a vertical layout and no margins of its own, since Qt's default margins
// would push the fields out of line with each other. Callers may rely on the layout being a
// `QVBoxLayout`.
QWidget* column_box(QWidget* parent, int spacing) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

// The horizontal counterpart; several callers cast its layout to `QHBoxLayout` to add a stretch.
QWidget* row_box(QWidget* parent, int spacing) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

// Wraps instead of cutting off, because notes and errors can be longer than a narrow form is wide.
TextLine* small_line(const std::string& color, QWidget* parent, int weight = 400) {
    return new TextLine(12, weight, color, TextLine::Mode::Wrap, parent);
}

// The description's box: a 1 px border in the theme's border colour.
class BorderedBox final : public QWidget {
public:
    explicit BorderedBox(QWidget* parent) : QWidget(parent) {
        // A change of theme just asks for a repaint; the colour itself is looked up while
        // painting, so no colour has to be kept up to date here.
        theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(kit::theme_color("border"));
        // The line is centred on the rectangle's edge, so half a pixel of inset puts it on whole
        // pixels: at a width of 100 it runs from 0.5 to 99.5 and covers the first and the last
        // pixel column.
        painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
    }

private:
    ui_kit::Subscription theme_;
};

// The top band, in the title bar's colour like the main window's, which the ribbon's surround
// continues.
class Band final : public QWidget {
public:
    explicit Band(QWidget* parent) : QWidget(parent) {
        theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Filled over the full rectangle, so the band shows no gap where the title leaves room.
        painter.fillRect(rect(), kit::theme_color("title_bar.background"));
    }

private:
    ui_kit::Subscription theme_;
};

// A problem area's lines, made anew on every sync (they take no input).
void set_problems(QWidget* box, const std::vector<texts::ProblemLine>& lines) {
    // The cast relies on `box` coming from `column_box`, as the areas made by `with_problems` do.
    auto* layout = static_cast<QVBoxLayout*>(box->layout());
    // A layout item does not own its widget, so both are deleted. The loop takes the first item
    // until none is left, which also covers an area that was empty.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& line : lines) {
        // The danger colour's fill, as the kit's form fields use it: its foreground is meant for
        // text on that fill and vanishes on the form.
        auto* text =
            new TextLine(line.size_rem * 16, 400, "danger.background", TextLine::Mode::Wrap, box);
        text->set_text(qs(line.text));
        layout->addWidget(text);
    }
    // An empty area is hidden, otherwise the layout's spacing would leave a gap under the field.
    box->setVisible(!lines.empty());
}

// The field and, under it, its area's problem lines.
QWidget* with_problems(QWidget* field, QWidget*& problems) {
    // The box has no parent yet; the caller hands it to a form row at once. `problems` is an
    // output: it receives the area that `sync_form` later passes to `set_problems`, and it stays
    // hidden until then.
    auto* box = column_box(nullptr, px(4));
    field->setParent(box);
    box->layout()->addWidget(field);
    problems = column_box(box, px(2));
    problems->hide();
    box->layout()->addWidget(problems);
    return box;
}

// Brings a select box to the given entries and choice. An index outside the list, such as 3 with
// three labels, clears the choice instead of showing a wrong one.
void set_items(QComboBox* select, const std::vector<std::string>& labels, std::size_t index) {
    // Refilling changes the current index several times; the blocker keeps those steps from being
    // reported as if they were choices.
    const QSignalBlocker block(select);
    QStringList wanted;
    for (const auto& l : labels)
        wanted << qs(l);
    QStringList shown;
    for (int i = 0; i < select->count(); ++i)
        shown << select->itemText(i);
    // Refilled only when the texts differ. This runs on every sync, and clearing an unchanged list
    // would disturb a box the user has just opened.
    if (shown != wanted) {
        select->clear();
        select->addItems(wanted);
    }
    select->setCurrentIndex(index < labels.size() ? static_cast<int>(index) : -1);
}

bool has_attendees(const ew::EventForm& form) {
    return !form.required.empty() || !form.optional.empty();
}

} // namespace

// The availability pane has something to compare only with attendees, so width alone does not open
// it. Removing the last attendee closes it again.
bool shows_panes(int width, const ew::EventForm& form) {
    return width >= kPanesMinWidth && has_attendees(form);
}

// Builds the widgets in dependency order: the form and the availability area come first, since the
// split panes take the latter and `place_content` needs the form's scroll area and both of its
// possible places.
EventWindowView::EventWindowView(const ui_kit::Handle<EventWindow>& window, QWidget* parent)
    : View<EventWindow>(window, parent) {
    setObjectName("event-window");
    // The key context must be set for the window's key bindings to find the actions handled below.
    kit::set_key_context(this, actions::kEventKeyContext);
    const Weak weak = window.downgrade();
    kit::on_action<actions::SaveEvent>(
        this, ui_kit::Phase::Bubble, [weak](const actions::SaveEvent&, ui_kit::KeyHandlerContext&) {
            with_window(weak, [](EventWindow& w, Ctx& ctx) {
                w.save(ctx);
                ctx.notify();
            });
        });
    // Closing by shortcut and by Escape both go through `close_requested`, so neither gets past
    // the entity's check for whether it may close.
    kit::on_action<actions::CloseEvent>(
        this, ui_kit::Phase::Bubble,
        [this](const actions::CloseEvent&, ui_kit::KeyHandlerContext&) { close_requested(); });
    kit::on_action<kit::input::Escape>(
        this, ui_kit::Phase::Bubble,
        [this](const kit::input::Escape&, ui_kit::KeyHandlerContext&) { close_requested(); });

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    auto* band = new Band(this);
    band->setObjectName("event-title-band");
    band->setFixedHeight(px(44));
    auto* band_layout = new QHBoxLayout(band);
    band_layout->setContentsMargins(px(16), 0, px(16), 0);
    title_ = new TextLine(15, 600, "sidebar.foreground", TextLine::Mode::Elide, band);
    title_->setObjectName("event-title");
    band_layout->addWidget(title_, 1, Qt::AlignVCenter);
    column_->addWidget(band);

    // Left empty here: the first `sync` renders the ribbon into this box and later ones update it
    // in place.
    ribbon_box_ = new QWidget(this);
    auto* ribbon_layout = new QVBoxLayout(ribbon_box_);
    ribbon_layout->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(ribbon_box_);

    build_form();
    build_availability();

    // The form's place in a narrow window. It shares the column with the panes, and just one of
    // the two is visible at a time.
    body_ = column_box(this, 0);
    body_->setObjectName("event-body");
    column_->addWidget(body_, 1);

    left_ = column_box(nullptr, 0);
    // The panes' state belongs to the window's entity, so a moved divider is not tied to this
    // widget. The left pane starts empty until the form is moved there.
    panes_ = new ostrel_ui::split_panes::SplitPanes(window.read().panes,
                                                    {left_, availability_scroll_}, this);
    panes_->setObjectName("event-panes");
    panes_->hide();
    column_->addWidget(panes_, 1);
    // Puts the form into its first place; until then it is in neither the body nor the left pane.
    place_content();
}

EventWindowView::~EventWindowView() = default;

// Creates each field once and binds the text, date and recipient fields to the entity's own input
// objects. State that changes later is left to `sync_form`, which is why many widgets start hidden
// and without text.
void EventWindowView::build_form() {
    const EventWindow& w = entity().read();
    const Weak weak = entity().downgrade();

    form_scroll_ = new QScrollArea(this);
    // The form follows the width of the view, and as the horizontal bar is off, its contents have
    // to wrap or shrink.
    form_scroll_->setWidgetResizable(true);
    form_scroll_->setFrameShape(QFrame::NoFrame);
    form_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form_ = new QWidget;
    form_->setObjectName("event-form");
    auto* rows = new QVBoxLayout(form_);
    const int pad = px(24);
    rows->setContentsMargins(pad, pad, pad, pad);
    rows->setSpacing(px(12));
    form_scroll_->setWidget(form_);

    // Reusable lines for the notes at the top. `sync_form` fills them from the start and hides the
    // rest; a note beyond their number would not be shown, so this count must grow with the notes
    // there.
    for (int i = 0; i < 3; ++i) {
        auto* note = small_line("muted.foreground", form_);
        note->setObjectName("event-note");
        note->hide();
        rows->addWidget(note);
        notes_.push_back(note);
    }

    const auto label = [](std::string_view key) { return texts::text(key); };

    auto* title = new kit::TextInput(w.title_input);
    title->setObjectName("event-title-input");
    rows->addWidget(
        form_row(label("calendar-field-title"), with_problems(title, title_problems_), {}, form_));

    auto* required = new rf::RecipientField(w.required_field);
    required->setObjectName("event-required");
    required_ = required;
    rows->addWidget(form_row(label("calendar-field-required"),
                             with_problems(required, attendee_problems_), {}, form_));
    // Has no problem area of its own: problems of either attendee field appear under the required
    // one.
    auto* optional = new rf::RecipientField(w.optional_field);
    optional->setObjectName("event-optional");
    optional_ = optional;
    rows->addWidget(form_row(label("calendar-field-optional"), optional, {}, form_));

    namespace df = scheduler::views::date_field;
    namespace tf = scheduler::views::time_field;
    // Start: date, time, the all-day box; the zone hint under it. In a narrow form the box goes
    // under the fields instead of being pushed over them.
    auto* start = column_box(nullptr, px(4));
    auto* start_line = new QWidget(start);
    new kit::FlowLayout(start_line, px(8), px(4));
    auto* start_date = new df::DateField(w.start_date_field, start_line);
    start_date->setFixedWidth(px(176));
    start_date_ = start_date;
    start_time_ = new tf::TimeField(w.start_time_field, start_line);
    start_time_->setFixedWidth(px(120));
    all_day_ = new QCheckBox(qs(label("calendar-field-all-day")), start_line);
    all_day_->setObjectName("event-all-day");
    // Connected to `clicked`, which Qt emits for the user's click but not for `setChecked`. The
    // sync can therefore set the box without writing back to the form.
    connect(all_day_, &QCheckBox::clicked, this, [weak](bool on) {
        with_window(weak, [on](EventWindow& win, Ctx& ctx) {
            win.form.all_day = on;
            ctx.notify();
        });
    });
    start_line->layout()->addWidget(start_date);
    start_line->layout()->addWidget(start_time_);
    start_line->layout()->addWidget(all_day_);
    start->layout()->addWidget(start_line);
    zone_hint_ = small_line("muted.foreground", start);
    zone_hint_->setObjectName("event-zone-hint");
    start->layout()->addWidget(zone_hint_);
    rows->addWidget(form_row(label("calendar-field-start"), start, {}, form_));

    // The end row also carries the problems of the start, as both belong to the time area.
    auto* end_line = row_box(nullptr, px(8));
    auto* end_date = new df::DateField(w.end_date_field, end_line);
    end_date->setFixedWidth(px(176));
    end_date_ = end_date;
    end_time_ = new tf::TimeField(w.end_time_field, end_line);
    end_time_->setFixedWidth(px(120));
    end_line->layout()->addWidget(end_date);
    end_line->layout()->addWidget(end_time_);
    static_cast<QHBoxLayout*>(end_line->layout())->addStretch(1);
    rows->addWidget(
        form_row(label("calendar-field-end"), with_problems(end_line, time_problems_), {}, form_));

    // `activated` reports a choice by the user, not a change made by the sync. The slot tells the
    // entity which select box it was, and the index is the position in the list that `sync_form`
    // last filled in.
    const auto select_changed = [this, weak](QComboBox* select, ew::SelectSlot slot) {
        // A negative index means no entry. It has to be dropped before the cast, which would turn
        // -1 into a huge position.
        connect(select, &QComboBox::activated, this, [weak, slot](int index) {
            if (index < 0)
                return;
            with_window(weak, [slot, index](EventWindow& win, Ctx& ctx) {
                win.on_select_changed(slot, static_cast<std::size_t>(index), ctx);
            });
        });
    };

    auto* zone = column_box(nullptr, px(4));
    zone_select_ = new QComboBox(zone);
    zone_select_->setObjectName("event-zone-select");
    zone_select_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    select_changed(zone_select_, ew::SelectSlot::Zone);
    zone->layout()->addWidget(zone_select_);
    zone->layout()->setAlignment(zone_select_, Qt::AlignLeft);
    zone_note_ = small_line("muted.foreground", zone);
    zone->layout()->addWidget(zone_note_);
    // The whole row is kept, not just the select box, so that the label can be hidden with it.
    zone_row_ = form_row(label("calendar-field-time-zone"), zone, {}, form_);
    rows->addWidget(zone_row_);

    // Recurrence: frequency, then the end, then the until date or the count.
    auto* repeat_line = row_box(nullptr, px(8));
    // The widgets of this row are created up front and shown by the chosen frequency and end;
    // hidden ones take no room in the layout.
    frequency_select_ = new QComboBox(repeat_line);
    frequency_select_->setObjectName("event-frequency-select");
    frequency_select_->setFixedWidth(px(176));
    select_changed(frequency_select_, ew::SelectSlot::Frequency);
    auto* end_label = small_line("foreground", repeat_line);
    end_label->set_text(qs(label("calendar-field-repeat-end")));
    repeat_end_label_ = end_label;
    repeat_end_select_ = new QComboBox(repeat_line);
    repeat_end_select_->setObjectName("event-repeat-end-select");
    repeat_end_select_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    select_changed(repeat_end_select_, ew::SelectSlot::RepeatEnd);
    until_ = new df::DateField(w.until_field, repeat_line);
    until_->setFixedWidth(px(176));
    auto* count_label = small_line("foreground", repeat_line);
    count_label->set_text(qs(label("calendar-field-repeat-count")));
    count_label_ = count_label;
    auto* count = new kit::TextInput(w.repeat_count_input, repeat_line);
    count->setObjectName("event-repeat-count");
    count->setFixedWidth(px(72));
    count_input_ = count;
    for (QWidget* widget :
         {static_cast<QWidget*>(frequency_select_), repeat_end_label_,
          static_cast<QWidget*>(repeat_end_select_), until_, count_label_, count_input_})
        repeat_line->layout()->addWidget(widget);
    // The stretch takes the spare width, so the fields stay at the left whichever of them are
    // visible.
    static_cast<QHBoxLayout*>(repeat_line->layout())->addStretch(1);
    repeat_row_ = form_row(label("calendar-field-repeat"),
                           with_problems(repeat_line, repeat_problems_), {}, form_);
    rows->addWidget(repeat_row_);

    auto* location = new kit::TextInput(w.location_input);
    location->setObjectName("event-location");
    location_ = location;
    rows->addWidget(form_row(label("calendar-field-location"), location, {}, form_));

    // The online meeting as a card: heading and link, the join button for a link of the service
    // (any other is only named) and the note that applies; the last error under it, and the
    // guests switch as a row of its own.
    meeting_join_ = [weak] {
        // The handler is stored before the card is first rendered, since `meeting_card` passes it
        // to the card. It reads the link at the click, so it opens the one the form has then, not
        // the one drawn.
        const auto h = weak.upgrade();
        if (!h)
            return;
        const EventWindow& win = h->read();
        // Asked again at the click: only a link of the service itself is ever opened.
        if (win.form.meeting_link && win.meetings &&
            win.meetings->is_own_link(*win.form.meeting_link))
            QDesktopServices::openUrl(QUrl(qs(*win.form.meeting_link), QUrl::StrictMode));
    };
    meeting_ = meeting_card(w).render(form_);
    meeting_->hide();
    rows->addWidget(meeting_);
    // The theme's danger colour is a fill; as text it reads on the window's own background.
    meeting_error_ = small_line("danger.background", form_);
    // Shown while the form has a link; the note further down shows the same error when there is
    // none.
    meeting_error_->setObjectName("event-meeting-error");
    meeting_error_->hide();
    rows->addWidget(meeting_error_);
    guests_ = new QCheckBox(qs(label("calendar-meeting-guests")), form_);
    guests_->setObjectName("event-meeting-guests");
    // The entity decides what a click does, as the service has to be told. The redraw then sets
    // the box to the entity's value, whatever the click made it show.
    connect(guests_, &QCheckBox::clicked, this, [weak](bool on) {
        with_window(weak, [on](EventWindow& win, Ctx& ctx) {
            win.set_meeting_guests(on, ctx);
            ctx.notify();
        });
    });
    guests_->hide();
    rows->addWidget(guests_);
    meeting_note_ = small_line("danger.background", form_);
    meeting_note_->setObjectName("event-meeting-note");
    // Sits outside the card because the card is hidden without a link, for instance when creating
    // a meeting failed.
    meeting_note_->hide();
    rows->addWidget(meeting_note_);

    // Created without a parent and then moved into its row, whose stretch keeps the select box
    // from being drawn over the full width.
    calendar_select_ = new QComboBox;
    calendar_select_->setObjectName("event-calendar-select");
    calendar_select_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    select_changed(calendar_select_, ew::SelectSlot::Calendar);
    auto* calendar = row_box(nullptr, 0);
    calendar_select_->setParent(calendar);
    calendar->layout()->addWidget(calendar_select_);
    static_cast<QHBoxLayout*>(calendar->layout())->addStretch(1);
    rows->addWidget(form_row(label("calendar-field-calendar"), calendar, {}, form_));

    auto* description_label = small_line("muted.foreground", form_);
    description_label->set_text(qs(label("calendar-field-description")));
    rows->addWidget(description_label);
    auto* box = new BorderedBox(form_);
    box->setObjectName("event-description");
    // A minimum height keeps the editor usable in a low window, where the form scrolls instead of
    // squeezing it.
    box->setMinimumHeight(px(200));
    auto* box_layout = new QVBoxLayout(box);
    box_layout->setContentsMargins(px(12), px(12), px(12), px(12));
    auto* scroll = new rich_text::editor::RichTextEditorScroll(w.description_editor, box);
    scroll->setObjectName("event-description-scroll");
    // `sync_editable` looks the editor up by this name, so the two strings must agree.
    scroll->view()->setObjectName("event-description-editor");
    box_layout->addWidget(scroll);
    // The one row with a stretch: the description takes the height the other fields leave.
    rows->addWidget(box, 1);
}

// Builds the availability side: a header with day steps, the grid, a summary and the suggestions.
// It contains no data until `sync_availability` runs, and that happens only while the panes are
// shown.
void EventWindowView::build_availability() {
    const Weak weak = entity().downgrade();
    availability_scroll_ = new QScrollArea(this);
    availability_scroll_->setWidgetResizable(true);
    availability_scroll_->setFrameShape(QFrame::NoFrame);
    availability_ = new QWidget;
    availability_->setObjectName("event-availability");
    auto* column = new QVBoxLayout(availability_);
    const int pad = px(24);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(px(12));
    availability_scroll_->setWidget(availability_);

    auto* header = row_box(availability_, px(8));
    auto* heading = new TextLine(16, 600, "foreground", TextLine::Mode::Elide, header);
    heading->set_text(qs(texts::text("calendar-availability")));
    header->layout()->addWidget(heading);
    day_text_ = new TextLine(14, 400, "muted.foreground", TextLine::Mode::Elide, header);
    day_text_->setObjectName("event-availability-day");
    header->layout()->addWidget(day_text_);
    static_cast<QHBoxLayout*>(header->layout())->addStretch(1);
    // Makes one step button. The click handler copies `days`, as it outlives this function; the
    // header and the outer names are used by reference just during the building.
    const auto step = [&](const char* id, AppIcon icon, const char* tip, int days) {
        auto* button = new kit::Button(header);
        button->setObjectName(id);
        button->set_icon(ostrel_ui::icons::path(icon));
        button->set_tooltip(texts::text(tip));
        button->setFixedSize(px(32), px(32));
        connect(button, &QAbstractButton::clicked, this, [this, weak, days] {
            // Asks the next availability sync to scroll the grid to the relevant hour. It is set
            // before the update, so the redraw that follows already finds it.
            scroll_pending_ = true;
            with_window(weak, [days](EventWindow& w, Ctx& ctx) {
                // A signed distance that adds up over clicks: two steps back and one forward leave
                // -1.
                w.availability_offset += days;
                ctx.notify();
            });
        });
        header->layout()->addWidget(button);
    };
    step("event-availability-back", AppIcon::ChevronLeft, "calendar-availability-previous-day", -1);
    step("event-availability-forward", AppIcon::ChevronRight, "calendar-availability-next-day", 1);
    column->addWidget(header);

    grid_ = new ag::AvailabilityGridView(availability_);
    grid_->setObjectName("event-availability-grid");
    column->addWidget(grid_);
    summary_ = new TextLine(13, 400, "foreground", TextLine::Mode::Wrap, availability_);
    summary_->setObjectName("event-availability-summary");
    column->addWidget(summary_);

    auto* suggestions = new TextLine(14, 600, "foreground", TextLine::Mode::Elide, availability_);
    suggestions->set_text(qs(texts::text("calendar-suggestions")));
    column->addWidget(suggestions);
    suggestions_line_ = small_line("muted.foreground", availability_);
    suggestions_line_->setObjectName("event-suggestions-line");
    column->addWidget(suggestions_line_);
    // Filled with buttons by `sync_availability`; the flow layout breaks them into lines when the
    // pane is narrow.
    suggestions_box_ = new QWidget(availability_);
    new kit::FlowLayout(suggestions_box_, px(8), px(8));
    column->addWidget(suggestions_box_);
    column->addStretch(1);
}

// The one way by which the view closes its window.
void EventWindowView::close_requested() {
    with_window(entity().downgrade(), [](EventWindow& w, Ctx& ctx) {
        // The entity may refuse, and then nothing here has changed and the window stays open.
        if (!w.can_close(ctx))
            return;
        // Set before the close is queued, so the entity already counts as closing when the
        // window's close arrives.
        w.closing = true;
        // Queued instead of called here, so that closing does not run in the middle of the
        // entity's update. The operating system's window may be gone by then, hence the check.
        ctx.app().enqueue_effect([window = w.window] {
            if (auto* os = window.window())
                os->close();
        });
    });
}

// Decides between the single form and the two panes from the current width and attendees. It is
// called after each resize and on each sync and does nothing further when the arrangement already
// fits.
void EventWindowView::place_content() {
    const bool wide = shows_panes(width(), entity().read().form);
    if (!wide) {
        // Shown again later, the area asks afresh instead of showing what it knew before.
        availability_key_.reset();
        // Both keys must go: each guards its own stored answers, the shown day's and the search's.
        search_key_.reset();
    }
    // `placed_` lets the first call through even if the flag for the panes happens to agree, since
    // the form has no place before it.
    if (placed_ && wide == panes_shown_)
        return;
    // The form moves between the two places; whoever had the keyboard in it keeps it.
    QWidget* focus = QApplication::focusWidget();
    // Asked before the move, because giving a widget a new parent takes the keyboard focus from
    // its children.
    const bool focus_inside = focus && form_scroll_->isAncestorOf(focus);
    QWidget* target = wide ? left_ : body_;
    form_scroll_->setParent(target);
    target->layout()->addWidget(form_scroll_);
    // Qt hides a widget when its parent changes, so the form has to be shown again explicitly.
    form_scroll_->show();
    body_->setVisible(!wide);
    panes_->setVisible(wide);
    panes_shown_ = wide;
    placed_ = true;
    if (focus_inside && focus)
        focus->setFocus();
}

// A resize does not change the entity and so brings no sync by itself. When it opens the panes,
// one is scheduled to fill them; closing them needs no new data.
void EventWindowView::resizeEvent(QResizeEvent* event) {
    View<EventWindow>::resizeEvent(event);
    const bool was = panes_shown_;
    place_content();
    if (panes_shown_ && !was)
        schedule_sync();
}

// Brings the widgets to the entity's current state. The placing comes before the test of
// `panes_shown_`, since a first attendee can open the panes in this very sync and they must then
// be filled at once.
void EventWindowView::sync() {
    const EventWindow& w = entity().read();
    title_->set_text(qs(texts::window_title(w.form.title)));
    const ostrel_ui::ribbon::Ribbon ribbon = event_ribbon::window_ribbon(entity());
    // Rendered once and then updated in place, which keeps the ribbon's widgets instead of
    // replacing them on each draw.
    if (!ribbon_) {
        ribbon_ = ribbon.render(ribbon_box_);
        ribbon_box_->layout()->addWidget(ribbon_);
    } else {
        ribbon_->apply(ribbon);
    }
    place_content();
    sync_form();
    if (panes_shown_)
        sync_availability();
}

// Describes the card for the current state, both for its first rendering and for each update.
// Without a link it has an empty one and no join button; `sync_form` hides it then.
ostrel_ui::meeting_card::MeetingCard EventWindowView::meeting_card(const EventWindow& w) const {
    const std::optional<std::string>& link = w.form.meeting_link;
    ostrel_ui::meeting_card::MeetingCard card(ui_kit::ElementId("event-meeting"),
                                              texts::text("calendar-meeting-heading"),
                                              link.value_or(""));
    // Without an adapter no link counts as the service's own, so the card shows the link with a
    // note and offers no button.
    const bool own = link && w.meetings && w.meetings->is_own_link(*link);
    if (own)
        card.with_join(texts::text("calendar-meeting-join"), meeting_join_);
    // A link the program does not open is the first thing to say about it.
    if (link && !own)
        card.with_note(texts::text("calendar-meeting-link-unchecked"));
    else if (link && w.meeting_guests_shown() && w.guests_off)
        card.with_note(texts::text("calendar-meeting-guests-off"));
    return card;
}

// Writes the entity's state into the form's widgets. The typed texts are absent here, as those
// fields are bound to the entity's own inputs; what is left are notes, problems, visibility, check
// boxes and select boxes.
void EventWindowView::sync_form() {
    const EventWindow& w = entity().read();
    const ew::EventForm& form = w.form;

    std::vector<std::string> notes;
    // An invitation is left out here because it has a note of its own, which names the organiser.
    if (w.read_only && !w.invitation)
        notes.push_back(texts::text("calendar-note-read-only"));
    if (w.invitation && w.event && w.event->organizer) {
        const auto& organizer = *w.event->organizer;
        // An organiser without a name is shown by address, so the note is not left with a blank.
        notes.push_back(texts::text_with_args(
            "calendar-note-invitation",
            {{"organizer", organizer.name.empty() ? organizer.address : organizer.name}}));
    }
    // One occurrence changes only itself: the series note would say otherwise.
    if (w.event && w.event->recurrence && !w.editing_occurrence)
        notes.push_back(texts::text("calendar-note-series"));
    // Visits the lines beyond the notes as well, so that a note which no longer applies is hidden
    // and emptied.
    for (std::size_t i = 0; i < notes_.size(); ++i) {
        notes_[i]->setVisible(i < notes.size());
        notes_[i]->set_text(i < notes.size() ? qs(notes[i]) : QString());
    }

    const QColor danger = kit::theme_color("danger.background");
    set_problems(title_problems_, texts::problem_lines(w.problems, texts::FormArea::Title, danger));
    set_problems(attendee_problems_,
                 texts::problem_lines(w.problems, texts::FormArea::Attendees, danger));
    set_problems(time_problems_, texts::problem_lines(w.problems, texts::FormArea::Time, danger));
    set_problems(repeat_problems_,
                 texts::problem_lines(w.problems, texts::FormArea::Repeat, danger));

    {
        // The value comes from the entity, so the box must not report it back as a change.
        const QSignalBlocker block(all_day_);
        all_day_->setChecked(form.all_day);
    }
    kit::set_check_box_colors(all_day_);
    // An all-day appointment keeps its dates and loses the time fields; the times in the form
    // remain for when the box is unchecked.
    start_time_->setVisible(!form.all_day);
    end_time_->setVisible(!form.all_day);
    const std::string zone_label = texts::zone_label(form.zone, w.settings);
    // The hint names the zone while the zone row is closed. With the row open it would say the
    // same twice, and for an all-day appointment the zone does not matter.
    zone_hint_->setVisible(!form.all_day && !w.show_zone);
    zone_hint_->set_text(qs(zone_label));

    zone_row_->setVisible(w.show_zone && !form.all_day);
    std::vector<std::string> zones;
    for (const auto& z : w.zones)
        zones.push_back(texts::zone_label(z, w.settings));
    // The labels are made in the order of `zones`, so `zone_index` fits both lists and a chosen
    // position leads back to the right zone.
    set_items(zone_select_, zones, w.zone_index);
    zone_note_->set_text(
        qs(texts::text_with_args("calendar-note-time-zone", {{"zone", zone_label}})));

    const bool repeating = form.frequency != ew::no_frequency;
    // The row stays visible for a series even if the ribbon's command closed it, so a set
    // frequency is never hidden.
    repeat_row_->setVisible(repeating || w.show_recurrence);
    // The first entry means no repetition, so positions run one ahead of the frequencies: position
    // 1 is frequency 0 and position 4 is frequency 3.
    set_items(frequency_select_, ew::repeat_labels({ew::no_frequency, 0, 1, 2, 3}),
              w.frequency_index);
    // The order, never, count, until, is what `repeat_end_index` and the select box's handler
    // refer to, so an entry cannot be moved here alone.
    set_items(repeat_end_select_,
              {texts::text("calendar-repeat-end-never"), texts::text("calendar-repeat-end-count"),
               texts::text("calendar-repeat-end-until")},
              w.repeat_end_index);
    repeat_end_label_->setVisible(repeating);
    repeat_end_select_->setVisible(repeating);
    // At most one of the two end fields shows, according to the chosen end; with no end neither
    // does.
    until_->setVisible(repeating && form.repeat_end == ew::RepeatEnd::Until);
    count_label_->setVisible(repeating && form.repeat_end == ew::RepeatEnd::Count);
    count_input_->setVisible(repeating && form.repeat_end == ew::RepeatEnd::Count);

    const bool linked = form.meeting_link.has_value();
    meeting_->apply(meeting_card(w));
    meeting_->setVisible(linked);
    // The switch needs a link and a window that offers it. When the service has guests turned off,
    // the switch gives way to the note inside the card.
    const bool guests = linked && w.meeting_guests_shown();
    meeting_error_->setVisible(linked && w.meeting_error.has_value());
    meeting_error_->set_text(qs(w.meeting_error.value_or("")));
    guests_->setVisible(guests && !w.guests_off);
    {
        const QSignalBlocker block(guests_);
        guests_->setChecked(w.guests_allowed);
    }
    // Locked while an operation runs, so that the answer to one change arrives before the next can
    // be asked for.
    guests_->setEnabled(!w.meeting_busy);
    kit::set_check_box_colors(guests_);
    // The counterpart of `meeting_error_`: an error appears in one of the two lines, depending on
    // whether there is a link.
    meeting_note_->setVisible(!linked && w.meeting_error.has_value());
    meeting_note_->set_text(qs(w.meeting_error.value_or("")));

    set_items(calendar_select_, ew::calendar_names(w.calendars), w.calendar_index);
    sync_editable();
}

namespace {

// The recipient fields, the check box and the description draw no disabled state of their own
// (a select box does): disabled, they are drawn at half opacity, as a disabled kit button is.
void show_disabled(QWidget* widget, bool disabled) {
    // The effect itself serves as the memory of the state, so no flag is needed and repeated syncs
    // do not create it again.
    const bool faded = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()) != nullptr;
    if (disabled == faded)
        return;
    if (!disabled) {
        // Qt deletes the installed effect when it is replaced, here by none, so there is nothing
        // to free.
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.5);
    widget->setGraphicsEffect(effect);
}

} // namespace

void EventWindowView::sync_editable() {
    const EventWindow& w = entity().read();
    // A read-only window keeps its fields as they were; one occurrence shows the fields its
    // patch cannot carry greyed out, so nothing typed there is lost at save.
    if (!w.editing_occurrence)
        return;
    using ew::FormPart;
    // Applies one part's state to its widgets. A null entry is skipped, since the description's
    // editor comes from a search by name that may find nothing.
    const auto set = [&](FormPart part, std::initializer_list<QWidget*> widgets) {
        for (QWidget* widget : widgets)
            if (widget) {
                widget->setEnabled(w.editable(part));
                // Select boxes draw their own disabled look, and the fading on top would dim them
                // twice.
                if (!qobject_cast<QComboBox*>(widget))
                    show_disabled(widget, !w.editable(part));
            }
    };
    set(FormPart::Location, {location_});
    set(FormPart::Times, {start_date_, end_date_, start_time_, end_time_});
    set(FormPart::Attendees, {required_, optional_});
    set(FormPart::AllDay, {all_day_});
    set(FormPart::Zone, {zone_select_});
    set(FormPart::Recurrence, {frequency_select_, repeat_end_select_, until_, count_input_});
    set(FormPart::Calendar, {calendar_select_});
    set(FormPart::Description, {findChild<QWidget*>(QStringLiteral("event-description-editor"))});
}

// Fills the right pane in two halves: the grid for the shown day, and the suggestions from a
// search over the following days. Each half has its own key and stored answers, since stepping
// through days changes the first more often than the second. Called just while the panes are
// visible.
void EventWindowView::sync_availability() {
    const EventWindow& w = entity().read();
    const model::time::Date day = w.availability_day();
    const std::vector<ew::AvailabilityPerson> people = ew::availability_people(*w.source, w.form);
    std::vector<std::string> addresses;
    for (const auto& p : people)
        addresses.push_back(p.address);
    // The appointment being edited is left out of the answers; otherwise its own saved time would
    // show as busy and rule itself out. A new one has no id to exclude.
    std::optional<std::string> exclude;
    if (w.event)
        exclude = w.event->id;

    // Asked only when the people or the day change or the source reported a change, not on
    // every draw.
    AvailabilityKey key{addresses, day, exclude, w.source_changes};
    // An empty stored key equals no key, so the first call and the one after the panes were closed
    // ask the source. The key is stored after the answers, together with which it is valid.
    if (key != availability_key_) {
        // The range runs to the next day. At the last date the calendar knows there is none, and
        // the day itself is used.
        const model::time::Date next = model::time::add_days(day, 1).value_or(day);
        answers_ = w.source->availability(addresses, day, next, w.settings.display_zone, exclude);
        availability_key_ = std::move(key);
    }
    // The appointment is converted to the display zone first, since the day, the answers and the
    // grid are all in that zone while the form may have another.
    const auto [span_start, span_end] = ew::form_span(w.form, w.settings.display_zone);
    event_availability::AvailabilityView view =
        event_availability::availability_view(day, people, answers_, span_start, span_end);

    const QColor block_color = kit::theme_color("base.blue");
    // Found on the way through the rows: one person with an emphasised subtitle is enough to make
    // the summary bold below.
    bool busy = false;
    for (auto& row : view.rows) {
        busy = busy || row.strong_subtitle;
        for (auto& block : row.blocks)
            block.color = block_color;
    }

    ag::AvailabilityGrid grid = ag::AvailabilityGrid::create("event-availability-grid");
    grid.rows = std::move(view.rows);
    grid.work_start = w.settings.work_start;
    grid.work_end = w.settings.work_end;
    // The settings count days from one and `weekday` from zero, so 0 is looked up as 1. A day
    // whose weekday cannot be told is drawn as a day off.
    const std::optional<int> weekday = model::time::weekday(day);
    grid.day_off = !weekday ||
                   std::find(w.settings.work_days.begin(), w.settings.work_days.end(),
                             static_cast<std::uint8_t>(*weekday + 1)) == w.settings.work_days.end();
    grid.hour_label = convert::availability_hour_label(w.settings);
    // The view keeps the scroll handle across syncs, so a new grid description does not lose the
    // position.
    grid.scroll_handle = grid_scroll_;
    grid.proposal = view.proposal;
    // The hours are wider when the settings are not on the 24-hour clock. The width also enters
    // the scroll offset below, which is therefore computed from it.
    grid.hour_width = w.settings.hour24 ? 48 : 72;
    grid.name_width = 192;
    grid.slot_minutes = 30;
    const Weak weak = entity().downgrade();
    grid.on_slot_click = ag::share<ag::AvailabilityGrid::SlotClickFn>(
        [weak, day](std::int32_t minute, const scheduler::ClickEvent&) {
            with_window(weak, [&](EventWindow& win, Ctx& ctx) {
                // Asked at the click, not when the handler was made, so it follows the window's
                // present state.
                if (win.read_only)
                    return;
                // The minute counts from the day's midnight: 570 becomes hour 9 and minute 30.
                const auto at =
                    model::time::CivilDateTime::at(day, static_cast<std::uint8_t>(minute / 60),
                                                   static_cast<std::uint8_t>(minute % 60));
                ew::set_draft_start(win.form, at, win.settings.display_zone);
                // The date and time fields hold their own values, so the new times have to be
                // pushed into them; setting the form alone would leave the old ones on screen.
                win.push_date_time_fields(win.form);
                // Earlier day steps are dropped together with the old start, so they are not
                // carried over to the new one.
                win.availability_offset = 0;
                ctx.notify();
            });
        });
    // Read out before the grid is moved into the widget on the next line; the scrolling below
    // still needs it.
    const float hour_width = grid.hour_width;
    grid_->set_grid(std::move(grid));

    // Scrolls once per request. Doing it on each sync would pull the grid back whenever the user
    // had scrolled by hand.
    if (scroll_pending_) {
        scroll_pending_ = false;
        // The goal is the appointment's start if it lies on the shown day, otherwise the beginning
        // of the working hours.
        const std::int32_t target = span_start.date() == day
                                        ? span_start.hour * 60 + span_start.minute
                                        : w.settings.work_start;
        // One hour of context is left before the goal, but not before midnight. A start at 10:00
        // gives 600 - 60 = 540 minutes, which at 48 pixels an hour is an offset of -432; a start
        // at 00:30 gives 0.
        const double offset = std::max(target - 60, 0);
        grid_scroll_.set_offset(QPointF(-offset * hour_width / 60.0, 0));
    }

    day_text_->set_text(qs(texts::format_date_long(day, w.settings)));
    summary_->set_text(qs(view.summary));
    summary_->set_weight(busy ? 600 : 400);

    // The search starts at the later of the shown day's midnight and the window's now.
    const model::time::CivilDateTime midnight = model::time::CivilDateTime::at(day);
    // Keeps past times out of the suggestions. With today shown at 14:10 the search starts at
    // 14:10; with tomorrow shown it starts at midnight. Both values must be in the display zone.
    const model::time::CivilDateTime search_start = std::max(midnight, w.now);
    // The search runs on every draw; the source is asked again only for other people or days.
    if (ew::suggestions_possible(w.form, w.settings)) {
        // Contains the date of the start, not its time: the answers cover whole days, so they
        // remain usable while the clock moves on within the day.
        SearchKey search_key{addresses, search_start.date(), exclude, w.source_changes};
        if (search_key != search_key_) {
            const auto [first, last] = ew::suggestion_days(search_start);
            search_answers_ =
                w.source->availability(addresses, first, last, w.settings.display_zone, exclude);
            search_key_ = std::move(search_key);
        }
        suggestions_ =
            ew::free_time_suggestions(people, search_answers_, w.form, w.settings, search_start);
    } else {
        // An appointment that cannot have suggestions drops the old ones, and the loop below then
        // removes their buttons. The stored answers stay for when it becomes shorter again.
        suggestions_.clear();
    }
    suggestions_line_->set_text(qs(texts::text(
        suggestions_.empty() ? "calendar-suggestions-none" : "calendar-suggestions-hint")));
    // Surplus buttons go from the end, so that button i keeps belonging to suggestion i. Deleting
    // a widget also takes it out of its layout.
    while (suggestion_buttons_.size() > suggestions_.size()) {
        delete suggestion_buttons_.back();
        suggestion_buttons_.pop_back();
    }
    for (std::size_t i = 0; i < suggestions_.size(); ++i) {
        // Existing buttons are used again and one is added just past the last. A handler is thus
        // connected once per button and has to look up its suggestion by position when clicked.
        if (i == suggestion_buttons_.size()) {
            auto* button = new kit::Button(suggestions_box_);
            button->set_size(kit::ButtonSize::Small);
            button->setObjectName(qs(ui_kit::ElementId("event-suggestion", i).str()));
            suggestions_box_->layout()->addWidget(button);
            connect(button, &QAbstractButton::clicked, this, [this, weak, i] {
                // The list may have become shorter since the button was drawn, so the position is
                // checked against the present one.
                if (i >= suggestions_.size())
                    return;
                // Copied before the update, so that the start no longer depends on the list if it
                // is refilled.
                const model::time::CivilDateTime start = suggestions_[i].start;
                with_window(weak, [this, start](EventWindow& win, Ctx& ctx) {
                    if (win.read_only)
                        return;
                    // Set inside the check for read-only: a click that changes nothing does not
                    // scroll the grid either.
                    scroll_pending_ = true;
                    ew::set_draft_start(win.form, start, win.settings.display_zone);
                    win.push_date_time_fields(win.form);
                    win.availability_offset = 0;
                    ctx.notify();
                });
            });
            suggestion_buttons_.push_back(button);
        }
        const auto& slot = suggestions_[i];
        // Renewed for old and new buttons alike, since a reused button still shows the time of an
        // earlier suggestion.
        suggestion_buttons_[i]->set_label(
            texts::day_and_time_range(slot.start.date(), {slot.start.hour, slot.start.minute},
                                      {slot.end.hour, slot.end.minute}, w.settings));
    }
}

} // namespace ostrel_calendar_ui::event_view
