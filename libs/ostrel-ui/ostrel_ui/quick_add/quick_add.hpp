// The quick-add line: a framed single-line input with an icon in front, with which a module adds
// an item by typing its title. The state is an entity of its module; what confirmed text does is
// the owner's, who subscribes to the input's events. Read-only, it shows its text, refuses
// typing and mutes its icon.
#pragma once

#include <ostrel_ui/icons/app_icon.hpp>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/view.hpp>

namespace ui_kit::widgets {
class Icon;
}

namespace ostrel_ui::quick_add {

struct QuickAddState {
    ui_kit::Handle<ui_kit::widgets::TextInputState> input;
    icons::AppIcon icon = icons::AppIcon::Plus;
    bool read_only = false;
};

// The state's view: the frame, the icon and the kit's text input for `input`.
class QuickAddView final : public ui_kit::widgets::View<QuickAddState> {
    Q_OBJECT
public:
    explicit QuickAddView(ui_kit::Handle<QuickAddState> state, QWidget* parent = nullptr);

    ui_kit::widgets::Icon* icon() const { return icon_; }
    ui_kit::widgets::TextInput* input() const { return input_; }

protected:
    void sync() override;
    void paintEvent(QPaintEvent* event) override;

private:
    ui_kit::widgets::Icon* icon_;
    ui_kit::widgets::TextInput* input_;
};

// Renders a state at full width.
struct QuickAdd {
    ui_kit::Handle<QuickAddState> state;

    QuickAddView* render(QWidget* parent = nullptr) const;
};

} // namespace ostrel_ui::quick_add
