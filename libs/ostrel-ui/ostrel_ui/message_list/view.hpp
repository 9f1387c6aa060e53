// The message list drawn: a focusable container (key context "MessageList") holding the painted
// virtual list of date-group headers and message rows, or the empty text when there are no rows.
// It follows the state's selection, cursor and keyboard focus, runs the 14 actions, opens the
// cursor row's context menu from the keyboard by the same pointer press a right click makes,
// fades new mail in and starts drags of the selected rows.
#pragma once

#include <QPointF>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_ui/message_list/state.hpp>
#include <string>
#include <ui_kit/animation_clock.hpp>
#include <ui_kit/widgets/view.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <unordered_map>

class QLabel;

namespace ui_kit::widgets {
class Root;
}

namespace ostrel_ui::message_list {

class MessageListView;

inline constexpr std::chrono::milliseconds kFadeIn{250};

// Where an owner puts the list: the state's view over its whole box.
struct MessageList {
    ui_kit::Handle<MessageListState> state;
    MessageListView* render(QWidget* parent = nullptr) const;
};

// A row's accessible label: the marks that apply (unread, flagged, attachment, importance, badge),
// each followed by ", ", then sender, subject and date.
std::string accessible_label(const MessageRow& row, const MessageListTexts& texts);

// The key of a fresh row's fade-in: it follows the message, not its position.
ui_kit::ElementId fade_id(const std::string& message_id);

class MessageListView final : public ui_kit::widgets::View<MessageListState>,
                              private ui_kit::widgets::VirtualListDelegate {
    Q_OBJECT
public:
    // `clock` (the App's when none is given) outlives the view.
    explicit MessageListView(ui_kit::Handle<MessageListState> state, QWidget* parent = nullptr,
                             ui_kit::AnimationClock* clock = nullptr);
    ~MessageListView() override;

    // The owner's reaction to a secondary press on a row (its context menu), after the row has
    // been made part of the selection; `global` is the pointer.
    void on_secondary_press(std::function<void(RowIndex row, QPointF global)> fn) {
        secondary_press_ = std::move(fn);
    }

    ui_kit::widgets::VirtualList* rows() const { return list_; }
    QLabel* empty_text() const { return empty_; }
    // The opacity a fresh row is painted with now.
    double fade_opacity(const std::string& message_id) const;
    // Opens the cursor row's context menu as a right press at a third of the list's width (at
    // most 248 px) from its start; the press is sent once the current event is over.
    void open_context_menu_at_cursor();

protected:
    void sync() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void prepare_range(ui_kit::widgets::ItemRange range) override;
    void paint_item(QPainter& painter, const ui_kit::widgets::PaintedItem& item) override;
    std::optional<ui_kit::ElementId> element_at(std::size_t index, QPointF point) const override;
    ui_kit::widgets::AccessibleItem accessible_item(std::size_t index) const override;
    std::optional<std::size_t> accessible_cursor() const override;
    std::vector<ui_kit::widgets::AccessibleAction>
    accessible_actions(std::size_t index) const override;
    void accessible_action(std::size_t index, ui_kit::widgets::AccessibleAction action) override;
    void mouse(QMouseEvent& event, std::optional<std::size_t> index) override;

    void paint_header(QPainter& painter, const QRectF& rect, std::uint64_t group) const;
    void paint_row(QPainter& painter, const QRectF& rect, const MessageRow& row, RowIndex index,
                   bool hovered) const;
    void record_bounds();
    void watch_root();
    void start_fades(ui_kit::widgets::ItemRange range);
    std::optional<RowIndex> row_of(std::optional<std::size_t> entry) const;

    ui_kit::widgets::VirtualList* list_;
    QLabel* empty_;
    QWidget* focus_ring_;
    ui_kit::AnimationClock* clock_;
    QPointer<ui_kit::widgets::Root> root_;
    std::function<void(RowIndex, QPointF)> secondary_press_;
    struct Press {
        RowIndex row;
        QPointF pos;
        QPointF origin; // the row's top left
    };
    std::optional<Press> press_;
    bool swallow_release_ = false;
    struct Fade {
        ui_kit::AnimationClock::Hold hold;
        bool done = false;
    };
    std::unordered_map<std::string, Fade> fades_; // by fade id
};

} // namespace ostrel_ui::message_list
