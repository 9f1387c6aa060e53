// The drop-down choices of the options pages: a button showing the current value whose menu
// lists every choice, the current one checked. The builders are made anew on every render, so a
// menu always shows the value of the last render.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ui_kit::widgets {
class Button;
}

namespace ostrel::shell::options {

template <class V> struct Choice {
    std::string label;
    V value;
};

// Called with the chosen value and the window of the menu.
template <class V>
using ChangeHandler =
    std::shared_ptr<const std::function<void(const V&, const ui_kit::widgets::WindowHandle&)>>;

// One item per choice, in order; an item is checked when its value equals `current` (for an
// optional value: both absent, or both present and equal; texts compare byte for byte).
template <class V>
ui_kit::widgets::MenuBuilder choice_menu(std::vector<Choice<V>> choices, V current,
                                         ChangeHandler<V> on_change);

// The select button: id `id`, the label of the first choice equal to `current` (none when no
// choice matches), a caret, and `choice_menu` as its menu.
template <class V>
ui_kit::widgets::Button* choice_button(const ui_kit::ElementId& id, std::vector<Choice<V>> choices,
                                       V current, ChangeHandler<V> on_change,
                                       QWidget* parent = nullptr);

} // namespace ostrel::shell::options

#include <ostrel/shell/options/choice_menu_impl.hpp>
