// The kit's single-line text input: a QLineEdit over a `TextInputState` entity. What the user
// types goes into the entity and comes out as events; text set on the entity shows in the field.
// The keys of the input actions are bound in the key context "TextInput"; an owner handles them
// with `on_action` on the input, and a key nobody handles goes on to the line edit.
#pragma once

#include <QLineEdit>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/focus_handle.hpp>
#include <variant>

namespace ui_kit::widgets {

namespace input {
struct MoveUp {
    static constexpr std::string_view name = "input::MoveUp";
};
struct MoveDown {
    static constexpr std::string_view name = "input::MoveDown";
};
struct Escape {
    static constexpr std::string_view name = "input::Escape";
};
struct Backspace {
    static constexpr std::string_view name = "input::Backspace";
};
struct Cut {
    static constexpr std::string_view name = "input::Cut";
};
struct Copy {
    static constexpr std::string_view name = "input::Copy";
};
struct Paste {
    static constexpr std::string_view name = "input::Paste";
};
struct SelectAll {
    static constexpr std::string_view name = "input::SelectAll";
};

inline constexpr std::string_view key_context = "TextInput";

// Registers the eight actions and their keys, once per application.
void bind_keys(App& app);
} // namespace input

struct TextChanged {
    std::string text;
    bool operator==(const TextChanged&) const = default;
};
struct EnterPressed {
    bool operator==(const EnterPressed&) const = default;
};
struct FocusGained {
    bool operator==(const FocusGained&) const = default;
};
// Focus went elsewhere; `window_still_active` is false when the window itself lost activation. A
// popup taking the focus for a while (a context menu) is not a loss.
struct FocusLost {
    bool window_still_active = true;
    bool operator==(const FocusLost&) const = default;
};
using TextInputEvent = std::variant<TextChanged, EnterPressed, FocusGained, FocusLost>;

struct TextInputState {
    std::string text;
    std::string placeholder;
    bool focused = false;
    FocusHandle focus = FocusHandle::tab_stop();

    // Shows `value` in the field; no event, as the user did not type it.
    void set_text(std::string value, UpdateContext<TextInputState>& ctx);
};

class TextInput final : public QLineEdit {
    Q_OBJECT
public:
    explicit TextInput(Handle<TextInputState> state, QWidget* parent = nullptr);

    const Handle<TextInputState>& state() const { return state_; }
    // An asset path drawn before the text in the muted colour; empty for none.
    void set_icon(std::string path);
    const std::string& icon_path() const { return icon_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void sync();
    void apply_icon();
    void send(TextInputEvent event, bool focused);

    Handle<TextInputState> state_;
    std::string icon_;
    QAction* icon_action_ = nullptr;
    // The name the placeholder gave the input, kept until the owner names it otherwise.
    QString placeholder_name_;
    Subscription changed_;
    Subscription theme_;
};

} // namespace ui_kit::widgets
