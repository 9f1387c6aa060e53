#pragma once

// What the appointment window draws: the 44 px top band with the window's title, the ribbon,
// and either the form alone in a scrolling column or, in a window at least 1160 px wide and
// with attendees, the form beside the availability area with its free-time suggestions. The
// field widgets are made once and kept, so typing, focus and the input method stay with them;
// every sync brings rows, notes, selects and problem lines to the window's state. Also the
// people the availability grid shows and the free-time search beside it. Main thread.

#include "ostrel_calendar_ui/event_availability.hpp"
#include "ostrel_calendar_ui/event_window.hpp"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <ostrel_ui/meeting_card/meeting_card.hpp>
#include <string>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/scroll_handle.hpp>
#include <ui_kit/widgets/view.hpp>
#include <vector>

class QCheckBox;
class QComboBox;
class QScrollArea;
class QVBoxLayout;

namespace ui_kit::widgets {
class Button;
class TextInput;
} // namespace ui_kit::widgets
namespace ostrel_ui::ribbon {
class RibbonWidget;
}
namespace ostrel_ui::split_panes {
class SplitPanes;
}
namespace ostrel_ui::text_line {
class TextLine;
}
namespace scheduler::views::availability_grid {
class AvailabilityGridView;
}

namespace ostrel_calendar_ui::event_window {

// One free time of the appointment's length, in the display zone.
struct SuggestedSlot {
    model::time::CivilDateTime start;
    model::time::CivilDateTime end;

    bool operator==(const SuggestedSlot&) const = default;
};

// The user first, then the required and the optional attendees; an address met before (ASCII
// case-insensitive, trimmed) is left out.
std::vector<AvailabilityPerson> availability_people(CalendarSource& source, const EventForm& form);

// Up to five slots within the next fourteen days' working time in which the user and every
// required attendee are free; none for an all-day appointment or one longer than the working
// day.
std::vector<SuggestedSlot> free_time_suggestions(CalendarSource& source, const EventForm& form,
                                                 const WeekConfig& settings,
                                                 const model::time::CivilDateTime& start,
                                                 const std::optional<std::string>& exclude);

// Whether the form can have suggestions at all: timed, and no longer than the working day.
bool suggestions_possible(const EventForm& form, const WeekConfig& settings);
// The fourteen days from the date of `start` that the search asks the source about: first day
// and the exclusive end.
std::pair<model::time::Date, model::time::Date>
suggestion_days(const model::time::CivilDateTime& start);
// The same search over answers already given for `people` and `suggestion_days`, paired in
// order.
std::vector<SuggestedSlot> free_time_suggestions(const std::vector<AvailabilityPerson>& people,
                                                 const Availability& answers, const EventForm& form,
                                                 const WeekConfig& settings,
                                                 const model::time::CivilDateTime& start);

} // namespace ostrel_calendar_ui::event_window

namespace ostrel_calendar_ui::event_view {

inline constexpr int kPanesMinWidth = 1160;

// Two panes at `width` logical px: wide enough, and at least one attendee.
bool shows_panes(int width, const event_window::EventForm& form);

class EventWindowView final : public ui_kit::widgets::View<event_window::EventWindow> {
    Q_OBJECT
public:
    EventWindowView(const ui_kit::Handle<event_window::EventWindow>& window, QWidget* parent);
    ~EventWindowView() override;

    bool two_panes() const { return panes_shown_; }
    ostrel_ui::ribbon::RibbonWidget* ribbon() const { return ribbon_; }
    scheduler::views::availability_grid::AvailabilityGridView* grid() const { return grid_; }

protected:
    void sync() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the source is asked about, and how many changes it had reported by then.
    struct AvailabilityKey {
        std::vector<std::string> addresses;
        model::time::Date day;
        std::optional<std::string> exclude;
        std::uint64_t source_changes = 0;
        bool operator==(const AvailabilityKey&) const = default;
    };
    // The search's fourteen days change only with its first day.
    struct SearchKey {
        std::vector<std::string> addresses;
        model::time::Date first;
        std::optional<std::string> exclude;
        std::uint64_t source_changes = 0;
        bool operator==(const SearchKey&) const = default;
    };

    void build_form();
    void build_availability();
    void place_content();
    void sync_form();
    // The meeting card for the window as it stands now.
    ostrel_ui::meeting_card::MeetingCard meeting_card(const event_window::EventWindow& w) const;
    void sync_editable();
    void sync_availability();
    void close_requested();

    QVBoxLayout* column_ = nullptr;
    ostrel_ui::text_line::TextLine* title_ = nullptr;
    QWidget* ribbon_box_ = nullptr;
    ostrel_ui::ribbon::RibbonWidget* ribbon_ = nullptr;

    QWidget* body_ = nullptr;
    ostrel_ui::split_panes::SplitPanes* panes_ = nullptr;
    QWidget* left_ = nullptr;
    QScrollArea* form_scroll_ = nullptr;
    QWidget* form_ = nullptr;
    bool panes_shown_ = false;
    bool placed_ = false;

    // The form's rows and the widgets a sync changes.
    std::vector<ostrel_ui::text_line::TextLine*> notes_; // read-only, invitation, series
    QWidget* title_problems_ = nullptr;
    QWidget* location_ = nullptr;
    QWidget* required_ = nullptr;
    QWidget* optional_ = nullptr;
    QWidget* start_date_ = nullptr;
    QWidget* end_date_ = nullptr;
    QWidget* attendee_problems_ = nullptr;
    QWidget* time_problems_ = nullptr;
    QWidget* repeat_problems_ = nullptr;
    QWidget* start_time_ = nullptr;
    QWidget* end_time_ = nullptr;
    QCheckBox* all_day_ = nullptr;
    ostrel_ui::text_line::TextLine* zone_hint_ = nullptr;
    QWidget* zone_row_ = nullptr;
    QComboBox* zone_select_ = nullptr;
    ostrel_ui::text_line::TextLine* zone_note_ = nullptr;
    QWidget* repeat_row_ = nullptr;
    QComboBox* frequency_select_ = nullptr;
    QWidget* repeat_end_label_ = nullptr;
    QComboBox* repeat_end_select_ = nullptr;
    QWidget* until_ = nullptr;
    QWidget* count_label_ = nullptr;
    QWidget* count_input_ = nullptr;
    ostrel_ui::meeting_card::MeetingCardWidget* meeting_ = nullptr;
    std::function<void()> meeting_join_;
    ostrel_ui::text_line::TextLine* meeting_error_ = nullptr;
    QCheckBox* guests_ = nullptr;
    ostrel_ui::text_line::TextLine* meeting_note_ = nullptr;
    QComboBox* calendar_select_ = nullptr;

    // The availability area.
    QScrollArea* availability_scroll_ = nullptr;
    QWidget* availability_ = nullptr;
    ostrel_ui::text_line::TextLine* day_text_ = nullptr;
    scheduler::views::availability_grid::AvailabilityGridView* grid_ = nullptr;
    ostrel_ui::text_line::TextLine* summary_ = nullptr;
    ostrel_ui::text_line::TextLine* suggestions_line_ = nullptr;
    QWidget* suggestions_box_ = nullptr;
    std::vector<ui_kit::widgets::Button*> suggestion_buttons_;
    ui_kit::widgets::ScrollHandle grid_scroll_;
    // Consumed by the next sync that shows the grid: the window was built, or back or forward
    // or a suggestion was picked.
    bool scroll_pending_ = true;
    std::optional<AvailabilityKey> availability_key_;
    Availability answers_;
    std::optional<SearchKey> search_key_;
    Availability search_answers_;
    std::vector<event_window::SuggestedSlot> suggestions_;
};

} // namespace ostrel_calendar_ui::event_view
