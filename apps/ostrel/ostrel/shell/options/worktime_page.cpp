/*
 * Connects the working-time controls to the settings store. Creating the page builds two time
 * fields from the stored hours and subscribes to both; a change in either checks the pair and
 * stores it only if the order is right. Day toggles arrive as positions in the displayed week and
 * are translated to weekday numbers before storing. The rows observe the page and ask for a new
 * render only when the order message has to appear or vanish, reusing their widgets each time.
 */
#include "ostrel/shell/options/worktime_page.hpp"

#include "ostrel/settings_follow/prefs.hpp"
#include "ostrel/shell/options/time_fields.hpp"
#include "ostrel/shell/options/worktime.hpp"

#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/settings_view/settings_view.hpp>
#include <ostrel_ui/toggle_chips/toggle_chips.hpp>

namespace ostrel::shell::options::worktime {

namespace {

namespace tf = scheduler::views::time_field;

// The field formats and parses through hooks that carry their own copy of `week`, so both
// directions follow the same rules.
WorkTimePage::Field make_field(ui_kit::App& app, const ostrel_i18n::FormatSettings& week,
                               const char* id, std::uint16_t minutes) {
    TimeFieldHooks hooks = time_field_texts(week);
    tf::TimeFieldTexts texts{ostrel_i18n::tr("options-time-placeholder"),
                             ostrel_i18n::tr("options-time-open"),
                             ostrel_i18n::tr("options-time-invalid")};
    // A stored 1440 (end of the day) opens as 23:59.
    return tf::TimeFieldState::create(
        app, id, std::min<std::int64_t>(minutes, tf::minutes_per_day - 1), 30, std::move(texts),
        [format = std::move(hooks.format)](tf::MinuteOfDay m) { return format(m); },
        std::move(hooks.parse));
}

} // namespace

std::array<std::uint8_t, 7> week_days(std::uint8_t first) {
    std::array<std::uint8_t, 7> days{};
    // A value outside 1 to 7 falls back to Monday.
    const int start = first >= 1 && first <= 7 ? first : 1;
    for (int i = 0; i < 7; ++i)
        days[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((start - 1 + i) % 7 + 1);
    return days;
}

ui_kit::Handle<WorkTimePage> WorkTimePage::create(ui_kit::App& app,
                                                  ui_kit::Handle<SettingsStore> settings) {
    const WorkTime stored = WorkTime::render(settings);
    Field start = make_field(app, stored.week, stored.start.element_id.c_str(), stored.start.minutes);
    Field end = make_field(app, stored.week, stored.end.element_id.c_str(), stored.end.minutes);
    auto page = app.make<WorkTimePage>(std::move(settings), start, end);
    // The page owns the subscriptions made with this callback, so it captures the page weakly; a
    // strong handle would make the page keep itself alive.
    auto changed = [weak = page.downgrade()](const tf::TimeFieldChanged&) {
        if (auto handle = weak.upgrade())
            handle->update([](WorkTimePage& p, Ctx& ctx) { p.on_time_changed(ctx); });
    };
    // Subscribing needs the finished page, since the callback refers to it; the subscriptions are
    // then stored in the page to last as long as it does.
    page.update([&](WorkTimePage& p, Ctx&) {
        p.subscriptions_.push_back(ui_kit::subscribe<tf::TimeFieldChanged>(start, changed));
        p.subscriptions_.push_back(ui_kit::subscribe<tf::TimeFieldChanged>(end, changed));
    });
    return page;
}

void WorkTimePage::on_time_changed(Ctx& ctx) {
    const tf::MinuteOfDay start = start_.read().minutes;
    const tf::MinuteOfDay end = end_.read().minutes;
    // Both fields are read whichever one changed. 480 and 1020 are stored; 1020 and 1020 count as
    // an error, because equal times leave no working hours.
    order_error_ = start >= end;
    if (!order_error_)
        store_work_hours(settings_.downgrade(), static_cast<std::uint16_t>(start),
                         static_cast<std::uint16_t>(end));
    // Sent in both cases, so that observers also learn when an earlier error has been cleared.
    ctx.notify();
}

void WorkTimePage::toggle_day(std::size_t position, bool on, Ctx& ctx) {
    if (position >= 7)
        return;
    const SettingsStore& store = settings_.read();
    const auto week = settings_follow::apply_week_prefs(store.system_formats, store.settings);
    // The position counts from the first day of the week as `fill` lays out the chips: with a
    // first weekday of 7, position 1 is day 1, Monday. Both places must use the same week
    // preferences, or a click would switch a different day.
    const std::uint8_t day = week_days(week.first_weekday)[position];
    std::vector<std::uint8_t> days = toggle_work_day(week.work_days, day, on);
    settings_.update([&](SettingsStore& s, SettingsStore::Context& sctx) {
        s.set_work_days(sctx, std::move(days));
    });
    ctx.notify();
}

WorkTimeRows::WorkTimeRows(ui_kit::Handle<WorkTimePage> page, std::function<void()> rerender,
                           QObject* parent)
    : QObject(parent), page_(std::move(page)), rerender_(std::move(rerender)) {
    // A notification that leaves the error state unchanged, such as a day toggle or a valid time
    // change, causes no render. An empty `rerender` is allowed.
    watch_ = ui_kit::observe(page_, [this] {
        if (page_.read().order_error() != shown_error_ && rerender_)
            rerender_();
    });
}

void WorkTimeRows::fill(ostrel_ui::settings_view::SettingsSection& section) {
    namespace sv = ostrel_ui::settings_view;
    namespace chips = ostrel_ui::toggle_chips;
    const WorkTimePage& page = page_.read();
    const SettingsStore& store = page.settings().read();
    const auto week = settings_follow::apply_week_prefs(store.system_formats, store.settings);
    const auto formats = ostrel_i18n::Formats::for_settings(week);

    chips::ToggleChips value{.id = ui_kit::ElementId("opt-work-days"),
                             .label = ostrel_i18n::tr("options-work-days")};
    for (std::uint8_t day : week_days(week.first_weekday)) {
        const auto weekday = static_cast<ostrel_i18n::Weekday>(day);
        value.chips.push_back({formats->weekday_short(weekday), formats->weekday_name(weekday),
                               week.is_work_day(day)});
    }
    // The index passed on is the chip's place in the list built above, which is what `toggle_day`
    // expects.
    value.on_toggle = [weak = page_.downgrade()](std::size_t index, bool on) {
        if (auto handle = weak.upgrade())
            handle->update(
                [&](WorkTimePage& p, WorkTimePage::Ctx& ctx) { p.toggle_day(index, on, ctx); });
    };
    // The chips are updated in place when their widget still exists. The pointers are QPointers,
    // so a widget deleted elsewhere reads as null and is made again.
    if (days_)
        days_->apply(value);
    else
        days_ = value.render();
    if (!start_)
        start_ = new tf::TimeField(page.start());
    if (!end_)
        end_ = new tf::TimeField(page.end());

    // Records what this render shows, for the observer to compare the next change against.
    shown_error_ = page.order_error();
    section.row(sv::SettingsRow::row(ostrel_i18n::tr("options-work-days"),
                                     ostrel_i18n::tr("options-work-note"), days_.data()));
    section.row(sv::SettingsRow::row(ostrel_i18n::tr("options-work-start"), std::nullopt,
                                     start_.data()));
    section.row(sv::SettingsRow::row(
        ostrel_i18n::tr("options-work-end"),
        shown_error_ ? std::optional(ostrel_i18n::tr("options-work-order")) : std::nullopt,
        end_.data()));
}

} // namespace ostrel::shell::options::worktime
