#include "ui_kit/widgets/text_input.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QFocusEvent>
#include <QIcon>
#include <QSignalBlocker>
#include <QToolButton>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {

namespace {
QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

constexpr const char* kDecorationProperty = "ui_kit_decoration";

// A decorating icon is a picture to assistive technology, not a button without a name.
QAccessibleInterface* decoration_accessible(const QString&, QObject* object) {
    if (!object->isWidgetType() || !object->property(kDecorationProperty).toBool())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
}
} // namespace

void input::bind_keys(App& app) {
    // The registered actions mark the application as done.
    if (app.actions().contains(MoveUp::name))
        return;
    app.actions().add<MoveUp>();
    app.actions().add<MoveDown>();
    app.actions().add<Escape>();
    app.actions().add<Backspace>();
    app.actions().add<Cut>();
    app.actions().add<Copy>();
    app.actions().add<Paste>();
    app.actions().add<SelectAll>();
    const std::string context(key_context);
    const auto bind = [&](const char* keys, std::string_view action) {
        return KeyBinding{keys, context, std::string(action)};
    };
    app.keymap().bind({
        bind("up", MoveUp::name),
        bind("down", MoveDown::name),
        bind("escape", Escape::name),
        bind("backspace", Backspace::name),
        bind("ctrl-x", Cut::name),
        bind("ctrl-c", Copy::name),
        bind("ctrl-v", Paste::name),
        bind("ctrl-a", SelectAll::name),
    });
}

void TextInputState::set_text(std::string value, UpdateContext<TextInputState>& ctx) {
    if (text == value)
        return;
    text = std::move(value);
    ctx.notify();
}

TextInput::TextInput(Handle<TextInputState> state, QWidget* parent)
    : QLineEdit(parent), state_(std::move(state)) {
    static const bool factory = (QAccessible::installFactory(decoration_accessible), true);
    (void)factory;
    input::bind_keys(App::current());
    setObjectName("text-input");
    state_.read().focus.track(this);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& value) {
        std::string text = value.toStdString();
        state_.update([&](TextInputState& s, auto& ctx) {
            s.text = text;
            ctx.emit(TextInputEvent{TextChanged{text}});
            ctx.notify();
        });
    });
    connect(this, &QLineEdit::returnPressed, this,
            [this] { send(EnterPressed{}, state_.read().focused); });
    // Synchronously: a caret or selection must not wait for a later turn.
    changed_ = observe(state_, [this] { sync(); });
    theme_ = observe(App::current().theme_mode(), [this] { apply_icon(); });
    sync();
}

void TextInput::set_icon(std::string path) {
    if (icon_ == path)
        return;
    icon_ = std::move(path);
    apply_icon();
}

void TextInput::apply_icon() {
    if (icon_.empty()) {
        delete icon_action_;
        icon_action_ = nullptr;
        return;
    }
    QColor color = theme_color("muted.foreground");
    double size = Metrics::px(1);
    QIcon icon;
    for (double scale : {1.0, 2.0})
        icon.addPixmap(Icons::pixmap(icon_, size, color, scale));
    if (!icon_action_) {
        icon_action_ = addAction(icon, QLineEdit::LeadingPosition);
        // Qt shows the icon as a tool button; it decorates the input and does nothing.
        for (QToolButton* shown : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
            if (shown->defaultAction() != icon_action_)
                continue;
            shown->setProperty(kDecorationProperty, true);
            // Showing the button may have made its interface already, as a button.
            if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(shown);
                made && made->role() != QAccessible::Graphic)
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
    } else {
        icon_action_->setIcon(icon);
    }
}

void TextInput::sync() {
    const TextInputState& s = state_.read();
    QString text = qstring(s.text);
    if (this->text() != text) {
        QSignalBlocker block(this);
        setText(text);
    }
    QString placeholder = qstring(s.placeholder);
    if (placeholderText() != placeholder)
        setPlaceholderText(placeholder);
    // Without a name of its own the input is named by its placeholder.
    if (accessibleName().isEmpty() || accessibleName() == placeholder_name_) {
        if (accessibleName() != placeholder)
            setAccessibleName(placeholder);
        placeholder_name_ = placeholder;
    }
}

void TextInput::send(TextInputEvent event, bool focused) {
    state_.update([&](TextInputState& s, auto& ctx) {
        if (s.focused != focused) {
            s.focused = focused;
            ctx.notify();
        }
        ctx.emit(std::move(event));
    });
}

void TextInput::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    send(FocusGained{}, true);
}

void TextInput::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A popup (the field's own context menu) hands the focus back when it closes: the field has
    // not been left.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    // Qt reports the window's deactivation as the focus leaving with that reason.
    bool still_active = event->reason() != Qt::ActiveWindowFocusReason || isActiveWindow();
    send(FocusLost{still_active}, false);
}

} // namespace ui_kit::widgets
