// The working-time rows that end the mail section: the working days as seven toggles in the
// week's order, and the start and end of the working hours. The two time fields are made once,
// with the hours stored then; a change is stored only while the start lies before the end.
#pragma once

#include "ostrel/shell/options/settings_store.hpp"

#include <QObject>
#include <QPointer>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <scheduler/time_field.hpp>
#include <ui_kit/entity.hpp>
#include <vector>

namespace ostrel_ui::settings_view {
struct SettingsSection;
}
namespace ostrel_ui::toggle_chips {
class ToggleChipsWidget;
}

namespace ostrel::shell::options::worktime {

// The seven days from `first` on (1 Monday … 7 Sunday), wrapping from 7 to 1.
std::array<std::uint8_t, 7> week_days(std::uint8_t first);

class WorkTimePage {
public:
    using Ctx = ui_kit::UpdateContext<WorkTimePage>;
    using Field = ui_kit::Handle<scheduler::views::time_field::TimeFieldState>;

    WorkTimePage(ui_kit::Handle<SettingsStore> settings, Field start, Field end)
        : settings_(std::move(settings)), start_(std::move(start)), end_(std::move(end)) {}

    // "opt-work-start" and "opt-work-end" with the stored hours, each change of either handled
    // by `on_time_changed`.
    static ui_kit::Handle<WorkTimePage> create(ui_kit::App& app,
                                               ui_kit::Handle<SettingsStore> settings);

    // Stores both times when the start lies before the end; otherwise marks the order wrong and
    // keeps the stored pair.
    void on_time_changed(Ctx& ctx);
    // The day shown at `position` (0 … 6) switched on or off; the list is stored sorted.
    void toggle_day(std::size_t position, bool on, Ctx& ctx);

    const Field& start() const { return start_; }
    const Field& end() const { return end_; }
    bool order_error() const { return order_error_; }
    const ui_kit::Handle<SettingsStore>& settings() const { return settings_; }

private:
    ui_kit::Handle<SettingsStore> settings_;
    Field start_;
    Field end_;
    bool order_error_ = false;
    std::vector<ui_kit::Subscription> subscriptions_;
};

// The rows' widgets, kept from one render to the next. `rerender` is asked for a new render of
// the section when the order message comes or goes.
class WorkTimeRows final : public QObject {
public:
    WorkTimeRows(ui_kit::Handle<WorkTimePage> page, std::function<void()> rerender,
                 QObject* parent = nullptr);

    // Appends the three rows.
    void fill(ostrel_ui::settings_view::SettingsSection& section);

    const ui_kit::Handle<WorkTimePage>& page() const { return page_; }

private:
    ui_kit::Handle<WorkTimePage> page_;
    std::function<void()> rerender_;
    QPointer<ostrel_ui::toggle_chips::ToggleChipsWidget> days_;
    QPointer<scheduler::views::time_field::TimeField> start_;
    QPointer<scheduler::views::time_field::TimeField> end_;
    bool shown_error_ = false;
    ui_kit::Subscription watch_;
};

} // namespace ostrel::shell::options::worktime
