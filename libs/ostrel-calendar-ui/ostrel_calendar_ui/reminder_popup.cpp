/*
 * Shows the calendar module's due reminders as a panel and passes the user's answers back to the
 * module. A sync reads the module, hides the panel when there is nothing to show, and otherwise
 * fits the list of entry widgets to the number of due reminders and refills their texts and
 * colours. Entries are reused from one sync to the next and hold no reminder data. Their buttons
 * know a weak module handle and the entry's position, and a click turns that position into a
 * reminder key from the due list as it stands at that moment.
 */
#include "ostrel_calendar_ui/reminder_popup.hpp"

#include "ostrel_calendar_ui/texts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <ostrel_i18n/translator.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/flow_layout.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_calendar_ui::reminder_popup {

namespace {

namespace kit = ui_kit::widgets;
using module::CalendarModule;

// In minutes, in the order the buttons appear. The length also sizes Entry::snooze, so a value
// added here gives every entry one more button; values must differ, since they are part of the
// buttons' object names.
constexpr std::array<std::int64_t, 3> kSnoozeMinutes{5, 15, 60};

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Layouts and fonts take whole pixels, so the scaled size is rounded to the nearest one instead of
// being cut: 4.6 becomes 5.
int px(double px16) {
    return int(std::lround(kit::Metrics::scaled(px16)));
}

// Reads the theme at the time of the call; a colour kept by a caller does not follow a later theme
// change.
QColor color(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

// Changes copies of the label's font and palette and sets them back, so attributes not named here
// survive. The colour is fixed until the next call, which is why sync calls this again for labels
// it has already styled.
void style_label(QLabel* label, double size, int weight, const char* color_name) {
    QFont font = label->font();
    font.setPixelSize(px(size));
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color(color_name));
    label->setPalette(palette);
}

kit::Button* button(QWidget* parent, kit::ButtonVariant variant) {
    auto* b = new kit::Button(parent);
    b->set_variant(variant);
    b->set_size(kit::ButtonSize::Small);
    return b;
}

// Runs `fn(module, ctx, key)` for the reminder at `index` while the module lives and still
// lists that many.
template <class F> void answer(const ui_kit::Weak<CalendarModule>& weak, std::size_t index, F fn) {
    const auto module = weak.upgrade();
    if (!module)
        return;
    module->update([&](CalendarModule& m, CalendarModule::Ctx& ctx) {
        // Position and key are resolved inside the update, so the bounds check and the lookup see
        // the same list.
        if (index < m.due().size())
            fn(m, ctx, module::reminder_key(m.due()[index]));
    });
}

} // namespace

std::string detail_text(const model::reminders::Reminder& reminder,
                        const module::CivilDateTime& now) {
    // Positive while the start lies ahead. With now at 10:02 and a start at 10:00 it is -2, and
    // the "ago" text gets the negated value, 2.
    const std::int64_t d = model::time::minutes_between(now, reminder.start);
    std::string out;
    if (d > 0)
        out = texts::text_with_args("calendar-reminder-in", {{"minutes", d}});
    else if (d == 0)
        out = texts::text("calendar-reminder-now");
    else
        out = texts::text_with_args("calendar-reminder-ago", {{"minutes", -d}});
    if (!reminder.location.empty())
        out += " · " + reminder.location;
    return out;
}

// The widgets of one reminder. All of them sit inside `box`, directly or in its button row, so
// deleting `box` frees them; the pointers here own nothing.
struct RemindersPanel::Entry {
    QWidget* box = nullptr;
    QLabel* title = nullptr;
    QLabel* detail = nullptr;
    kit::Button* open = nullptr;
    std::array<kit::Button*, kSnoozeMinutes.size()> snooze{};
    kit::Button* dismiss = nullptr;
};

// Builds the heading and an empty list and stays hidden; texts, fonts and entries arrive with the
// first sync that has something to show.
RemindersPanel::RemindersPanel(const ui_kit::Handle<CalendarModule>& module, QWidget* parent)
    : View(module, parent) {
    setObjectName("calendar-reminders");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(px(12), px(10), px(12), px(12));
    column->setSpacing(px(8));
    title_ = kit::plain(new QLabel(this));
    title_->setObjectName("calendar-reminders-title");
    column->addWidget(title_);
    list_ = new QWidget(this);
    auto* rows = new QVBoxLayout(list_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(px(12));
    column->addWidget(list_);
    setVisible(false);
}

// Defined here because destroying `entries_` needs the complete Entry, which the header only
// declares.
RemindersPanel::~RemindersPanel() = default;

// Adds and removes at the end, so the entries that stay keep the positions their click handlers
// captured.
void RemindersPanel::fit_entries(std::size_t count) {
    while (entries_.size() > count) {
        // Dropping the Entry alone would leave its widgets standing in the list, so the box is
        // deleted first, while the pointer to it is still at hand.
        delete entries_.back()->box;
        entries_.pop_back();
    }
    // Weak, so that the buttons' handlers do not keep the module alive.
    const auto weak = entity().downgrade();
    while (entries_.size() < count) {
        // The size before the new entry is appended is the position it will have, and so the index
        // into the module's due list.
        const std::size_t i = entries_.size();
        auto entry = std::make_unique<Entry>();
        entry->box = new QWidget(list_);
        auto* column = new QVBoxLayout(entry->box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(px(2));
        entry->title = kit::plain(new QLabel(entry->box));
        entry->title->setWordWrap(true);
        entry->detail = kit::plain(new QLabel(entry->box));
        entry->detail->setWordWrap(true);
        column->addWidget(entry->title);
        column->addWidget(entry->detail);
        auto* buttons = new QWidget(entry->box);
        auto* flow = new kit::FlowLayout(buttons, px(4), px(4));
        flow->setContentsMargins(0, px(4), 0, 0);
        const std::string index = std::to_string(i);
        entry->open = button(buttons, kit::ButtonVariant::Primary);
        entry->open->setObjectName(q("reminder-open-" + index));
        connect(entry->open, &QAbstractButton::clicked, this, [weak, i] {
            answer(weak, i, [](CalendarModule& m, auto& ctx, const std::string& key) {
                m.open_reminder(key, ctx);
            });
        });
        flow->addWidget(entry->open);
        for (std::size_t s = 0; s < kSnoozeMinutes.size(); ++s) {
            const std::int64_t minutes = kSnoozeMinutes[s];
            auto* snooze = button(buttons, kit::ButtonVariant::Ghost);
            snooze->setObjectName(q(fmt::format("reminder-snooze-{}-{}", i, minutes)));
            connect(snooze, &QAbstractButton::clicked, this, [weak, i, minutes] {
                answer(weak, i, [minutes](CalendarModule& m, auto& ctx, const std::string& key) {
                    m.snooze_reminder(key, minutes, ctx);
                });
            });
            flow->addWidget(snooze);
            entry->snooze[s] = snooze;
        }
        entry->dismiss = button(buttons, kit::ButtonVariant::Ghost);
        entry->dismiss->setObjectName(q("reminder-dismiss-" + index));
        connect(entry->dismiss, &QAbstractButton::clicked, this, [weak, i] {
            answer(weak, i, [](CalendarModule& m, auto& ctx, const std::string& key) {
                m.dismiss_reminder(key, ctx);
            });
        });
        flow->addWidget(entry->dismiss);
        column->addWidget(buttons);
        list_->layout()->addWidget(entry->box);
        // Made while the panel may already be shown.
        entry->box->show();
        entries_.push_back(std::move(entry));
    }
}

void RemindersPanel::sync() {
    const CalendarModule& m = entity().read();
    const auto& due = m.due();
    const bool shown = m.show_reminders() && !due.empty();
    // While hidden, the entries keep their old contents; the next sync that shows the panel fits
    // and refills them before it returns.
    setVisible(shown);
    if (!shown)
        return;
    title_->setText(q(texts::text("calendar-reminders-title")));
    style_label(title_, 15, QFont::DemiBold, "foreground");
    fit_entries(due.size());
    // The module gives the time as a minute of the day: 605 becomes 10 hours and 5 minutes.
    const auto now =
        model::time::CivilDateTime::at(m.today(), static_cast<std::uint8_t>(m.now_minute() / 60),
                                       static_cast<std::uint8_t>(m.now_minute() % 60));
    const std::string snooze = texts::text("calendar-reminder-snooze");
    for (std::size_t i = 0; i < due.size(); ++i) {
        Entry& entry = *entries_[i];
        entry.title->setText(q(due[i].title));
        style_label(entry.title, 14, QFont::DemiBold, "foreground");
        entry.detail->setText(q(detail_text(due[i], now)));
        style_label(entry.detail, 13, QFont::Normal, "muted.foreground");
        entry.open->set_label(texts::text("calendar-reminder-open"));
        for (std::size_t s = 0; s < kSnoozeMinutes.size(); ++s)
            entry.snooze[s]->set_label(snooze + " " +
                                       texts::text_with_args("calendar-reminder-snooze-minutes",
                                                             {{"minutes", kSnoozeMinutes[s]}}));
        entry.dismiss->set_label(texts::text("calendar-reminder-dismiss"));
    }
    // The panel's own background and border take their theme colours in paintEvent, so they need a
    // repaint as well.
    update();
}

void RemindersPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = kit::Metrics::scaled(8);
    QPainterPath path;
    // A pen one unit wide is centred on its path. Half a pixel of inset puts the stroke between 0
    // and 1 at the edge, where it would otherwise be half cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, color("muted.background"));
    p.setPen(QPen(color("border"), 1));
    p.drawPath(path);
}

} // namespace ostrel_calendar_ui::reminder_popup
