// Key contexts and action handlers on widgets, and the key filter that dispatches every key press
// through the keymap before the focus widget sees it. Text fields (line edits, text edits, spin
// boxes) add the context "TextInput" for themselves.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <string_view>
#include <ui_kit/dispatcher.hpp>
#include <ui_kit/keys.hpp>
#include <vector>

class QKeyEvent;
class QWidget;

namespace ui_kit::widgets {

void set_key_context(QWidget* widget, std::string_view context);

namespace detail {
void add_action_handler(QWidget* widget, ActionHandler handler);
} // namespace detail

// `fn(const A&, KeyHandlerContext&)` runs when a key bound to A is dispatched through `widget`.
template <class A, class F> void on_action(QWidget* widget, Phase phase, F fn) {
    detail::add_action_handler(widget,
                               ActionHandler{std::string(A::name), phase,
                                             [fn = std::move(fn)](const ActionValue& value,
                                                                  KeyHandlerContext& ctx) mutable {
                                                 if (const A* action = value.get<A>())
                                                     fn(*action, ctx);
                                             }});
}

// The keystroke of a key event; nothing for a lone modifier or a key without a name.
std::optional<Keystroke> keystroke_of(const QKeyEvent& event);

// A keystroke as the desktop writes it in a menu ("Ctrl+Shift+V"), in the kit's language.
QString key_hint(const Keystroke& keystroke);

// The dispatch path from the window's top widget down to `focus`.
std::vector<DispatchNode> dispatch_path(QWidget* focus);

// Installed on the QApplication by `Application`.
class KeyFilter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The field an input method composes in (a preedit shows), if any.
    QPointer<QObject> composing_in_;
};

} // namespace ui_kit::widgets
