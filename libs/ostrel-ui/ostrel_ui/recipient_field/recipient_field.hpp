// The recipient field's view: the entries as chips with a remove button each and the text input
// after them in one bordered box that wraps onto further lines, and the suggestion list in the
// overlay layer under the field while the input has the focus. Keys of the input reach the state
// first: Backspace always, Up, Down and Escape while the list shows.
#pragma once

#include <QLayout>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <ostrel_ui/recipient_field/state.hpp>
#include <string>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/view.hpp>
#include <vector>

class QLabel;

namespace ui_kit::widgets {
class Button;
class Overlay;
class Tag;
class TextInput;
} // namespace ui_kit::widgets

namespace ostrel_ui::recipient_field {

// The texts a chip shows, derived from its entry and the field's texts.
struct ChipTexts {
    std::string label;
    std::string tooltip;
    std::string remove_tooltip;
    bool valid = true;
};
ChipTexts chip_texts(const Recipient& recipient, const RecipientFieldTexts& texts);

// Chips from the start edge, wrapping; the last item (the input) takes the rest of its line, or
// a line of its own when less than `input_min` remains. No item is wider than the line.
class ChipFlowLayout final : public QLayout {
public:
    ChipFlowLayout(QWidget* parent, int spacing, int input_min);
    ~ChipFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    // Before the input, which stays last.
    void insert_chip(int index, QWidget* chip);
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
    int spacing_;
    int input_min_;
};

class SuggestionOptionWidget;

class RecipientField final : public ui_kit::widgets::View<RecipientFieldState> {
    Q_OBJECT
public:
    explicit RecipientField(ui_kit::Handle<RecipientFieldState> state, QWidget* parent = nullptr);

    ui_kit::widgets::TextInput* input() const { return input_; }
    QWidget* box() const { return box_; }
    ui_kit::widgets::Overlay* suggestions() const { return overlay_; }
    const std::vector<ui_kit::widgets::Tag*>& chips() const { return chips_; }
    QColor border_color() const;

protected:
    void sync() override;
    // Tab and Shift+Tab move through the chips' remove buttons and the input even where an
    // owner keeps Tab to its text fields; past either end the owner's order goes on.
    bool focusNextPrevChild(bool next) override;

private:
    void sync_chip(std::size_t index, const Recipient& recipient, const RecipientFieldTexts& texts);
    void open_context_menu(QPoint global);
    void focus_input();
    void show_placeholder();

    QWidget* box_;
    ChipFlowLayout* flow_;
    ui_kit::widgets::TextInput* input_;
    ui_kit::widgets::Overlay* overlay_;
    std::vector<ui_kit::widgets::Tag*> chips_;
    // What each chip shows, so that a keystroke in the input touches no chip.
    std::vector<Recipient> chip_recipients_;
    RecipientFieldTexts chip_texts_;
    std::vector<SuggestionOptionWidget*> rows_;
    ui_kit::Subscription input_changed_;
};

} // namespace ostrel_ui::recipient_field
