#pragma once

// The time-of-day entry field: a one-line input in which a time is typed, stepped with Up and
// Down on a grid of `step` minutes, or picked from a list of times that opens under the field in
// the window's overlay layer (above dialogs, so a field inside a dialog shows it). The owner hands
// in the texts and the format and parse functions; the field keeps the committed minutes, a
// pending typed value and an invalid mark, and reports user changes as `TimeFieldChanged`.
// Programmatic changes (`set_minutes`) never emit.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <scheduler/labels.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/scroll_handle.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/view.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <vector>

class QLabel;

namespace ui_kit::widgets {
class Button;
}

namespace scheduler::views::time_field {

using labels::MinuteOfDay;

inline constexpr MinuteOfDay minutes_per_day = 1440;
// Height of one row of the list, px; the list's scroll offsets are multiples of it.
inline constexpr int option_height = 28;

// English defaults; the owner replaces them with its own texts.
struct TimeFieldTexts {
    std::string placeholder = "Time";
    std::string open_times = "Show times"; // tooltip of the list button
    std::string invalid_message = "Not a valid time";

    bool operator==(const TimeFieldTexts&) const = default;
};

// A change the user made: typed and committed, stepped with a key, or picked from the list.
struct TimeFieldChanged {
    MinuteOfDay minutes = 0;
    bool operator==(const TimeFieldChanged&) const = default;
};

using FormatFn = std::function<std::string(MinuteOfDay)>;
// Any signed result; the field itself rejects one outside the day.
using ParseFn = std::function<std::optional<std::int32_t>(std::string_view)>;

MinuteOfDay clamp_minutes(std::int64_t minutes);
std::int32_t clamp_step(std::int64_t step);

// The ascending minutes the list shows: 0, s, 2s, … below 1440 for s = step limited to
// 1 … 1440, and with `include_current` also `current` at its place when it lies in the day and
// off the grid.
std::vector<MinuteOfDay> time_options(std::int32_t step, bool include_current, MinuteOfDay current);

struct TimeFieldState {
    using Ctx = ui_kit::UpdateContext<TimeFieldState>;

    std::string id; // prefix of the element ids
    TimeFieldTexts texts;
    ui_kit::Handle<ui_kit::widgets::TextInputState> input;
    ui_kit::widgets::ScrollHandle list_scroll; // kept between openings
    std::shared_ptr<const FormatFn> format;
    std::shared_ptr<const ParseFn> parse;
    MinuteOfDay minutes = 0; // committed, 0 … 1439
    std::int32_t step = 30;  // 1 … 1440
    std::optional<MinuteOfDay> pending;
    bool invalid = false;
    bool open = false;

    TimeFieldState(std::string id, MinuteOfDay minutes, std::int32_t step, TimeFieldTexts texts,
                   FormatFn format, ParseFn parse,
                   ui_kit::Handle<ui_kit::widgets::TextInputState> input);

    // A field following its own input. `minutes` is clamped to the day, `step` to 1 … 1440.
    static ui_kit::Handle<TimeFieldState> create(ui_kit::App& app, std::string id,
                                                 std::int64_t minutes, std::int64_t step,
                                                 TimeFieldTexts texts, FormatFn format,
                                                 ParseFn parse);

    // The owner's change: clamped, never emits; with the same value it only clears invalid text.
    void set_minutes(std::int64_t value, Ctx& ctx);
    // Takes a pending typed value over; emits when the minutes changed.
    void commit(Ctx& ctx);
    // A row of the list chosen: closes it, takes the value, focuses the input.
    void pick(std::int64_t value, Ctx& ctx);
    // Up (−1) or Down (+1): commits, then moves to the neighbouring multiple of the step; no
    // wrap-around at midnight, nothing while the text is invalid.
    void step_by(int direction, Ctx& ctx);
    // Opens the list (again) with the committed time on its third row when it can be.
    void open_list(Ctx& ctx);
    void close_list(Ctx& ctx);
    void on_input_event(const ui_kit::widgets::TextInputEvent& event, Ctx& ctx);

    // The rows the list shows now.
    std::vector<MinuteOfDay> options() const { return time_options(step, true, minutes); }
    std::string option_id(MinuteOfDay option) const;
    std::string format_minutes(MinuteOfDay value) const;

private:
    void put_text();
    // The committed value becomes `value`; false when it already was and nothing was invalid.
    bool take(MinuteOfDay value, Ctx& ctx);

    ui_kit::Subscription input_events_;
};

class TimeField;

// The open list: a box with the popup shadow in the overlay layer of the field's window, holding
// the painted rows. It takes no focus, so the input keeps it.
class TimeList final : public QWidget, public ui_kit::widgets::VirtualListDelegate {
    Q_OBJECT
public:
    explicit TimeList(TimeField& field);

    void set_options(std::vector<MinuteOfDay> options);
    const std::vector<MinuteOfDay>& options() const { return options_; }
    ui_kit::widgets::VirtualList* rows() const { return rows_; }
    // The box in this widget's coordinates; the rest of the widget is its shadow.
    QRect box() const;
    // Whether a point of this widget lies in the box: its left and top edges count as inside,
    // its right and bottom ones as outside.
    bool inside_box(QPointF point) const;
    // The box's size for the current options and theme.
    QSize box_size() const;
    // Space around the box that the shadow takes: left, top, right, bottom.
    static QMargins shadow_margins();

    void paint_item(QPainter& painter, const ui_kit::widgets::PaintedItem& item) override;
    std::optional<ui_kit::ElementId> element_at(std::size_t index, QPointF point) const override;
    ui_kit::widgets::AccessibleItem accessible_item(std::size_t index) const override;
    // The committed time's row: the field keeps the focus, and the keys that step the time move
    // this row, so it is told as the focus while the list is open.
    std::optional<std::size_t> accessible_cursor() const override;
    std::vector<ui_kit::widgets::AccessibleAction>
    accessible_actions(std::size_t index) const override;
    void accessible_action(std::size_t index, ui_kit::widgets::AccessibleAction action) override;
    void mouse(QMouseEvent& event, std::optional<std::size_t> index) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pick(std::size_t index);

    TimeField& field_;
    ui_kit::widgets::VirtualList* rows_;
    std::vector<MinuteOfDay> options_;
    std::optional<std::size_t> pressed_;
    QPointer<QWidget> passed_to_; // holds the grab until the release of a press on the shadow
    ui_kit::Subscription theme_;
};

class TimeField final : public ui_kit::widgets::View<TimeFieldState> {
    Q_OBJECT
public:
    explicit TimeField(ui_kit::Handle<TimeFieldState> state, QWidget* parent = nullptr);
    ~TimeField() override;

    ui_kit::widgets::TextInput* input() const { return input_; }
    ui_kit::widgets::Button* open_button() const { return open_; }
    QLabel* message() const { return message_; }
    // The row of input and button, which the invalid border surrounds.
    QWidget* row() const { return row_; }
    TimeList* list() const { return list_.data(); }
    bool list_shown() const;
    // The input or the list button has the focus: the open list's row stands for it.
    bool focus_in_field() const;

protected:
    void sync() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void show_list();
    void hide_list();
    void place_list();
    void watch(bool on);

    QWidget* row_;
    ui_kit::widgets::TextInput* input_;
    ui_kit::widgets::Button* open_;
    QWidget* frame_;
    QLabel* message_;
    QPointer<TimeList> list_;
    std::vector<QPointer<QWidget>> watched_;
    bool filtering_app_ = false;
};

} // namespace scheduler::views::time_field
