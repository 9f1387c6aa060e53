#pragma once

// The reminders panel "calendar-reminders" inside the calendar module: its heading and one entry
// per due reminder with the title, how far the start is from now and the location, and the
// buttons that open, snooze or dismiss it. Hidden while nothing is due or the desktop shows the
// reminders instead.

#include "ostrel_calendar_ui/module.hpp"

#include <QWidget>
#include <memory>
#include <string>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/view.hpp>

class QLabel;

namespace ostrel_calendar_ui::reminder_popup {

// "in 2 minutes", "now" or "2 minutes ago" from `now` to the start, then " · " and the location
// when there is one.
std::string detail_text(const model::reminders::Reminder& reminder,
                        const module::CivilDateTime& now);

class RemindersPanel final : public ui_kit::widgets::View<module::CalendarModule> {
public:
    explicit RemindersPanel(const ui_kit::Handle<module::CalendarModule>& module,
                            QWidget* parent = nullptr);
    ~RemindersPanel() override;

    void sync() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Entry;
    void fit_entries(std::size_t count);

    QLabel* title_ = nullptr;
    QWidget* list_ = nullptr;
    std::vector<std::unique_ptr<Entry>> entries_;
};

} // namespace ostrel_calendar_ui::reminder_popup
