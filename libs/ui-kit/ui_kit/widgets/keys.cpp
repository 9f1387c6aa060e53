#include "ui_kit/widgets/keys.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {
namespace {

constexpr const char* kContextProperty = "ui_kit_key_context";

// The handlers of one widget, kept as its child so that they die with it.
class ActionHandlers final : public QObject {
public:
    using QObject::QObject;
    std::vector<ActionHandler> handlers;
};

ActionHandlers* handlers_of(QWidget* widget, bool create) {
    for (QObject* child : widget->children())
        if (auto* h = dynamic_cast<ActionHandlers*>(child))
            return h;
    return create ? new ActionHandlers(widget) : nullptr;
}

bool is_text_field(QWidget* w) {
    if (auto* edit = qobject_cast<QTextEdit*>(w))
        return !edit->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return !plain->isReadOnly();
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w);
}

struct NamedKey {
    int key;
    const char* name;
};
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Escape, "escape"}, {Qt::Key_Return, "enter"},        {Qt::Key_Enter, "enter"},
    {Qt::Key_Tab, "tab"},       {Qt::Key_Backspace, "backspace"}, {Qt::Key_Delete, "delete"},
    {Qt::Key_Insert, "insert"}, {Qt::Key_Home, "home"},           {Qt::Key_End, "end"},
    {Qt::Key_PageUp, "pageup"}, {Qt::Key_PageDown, "pagedown"},   {Qt::Key_Up, "up"},
    {Qt::Key_Down, "down"},     {Qt::Key_Left, "left"},           {Qt::Key_Right, "right"},
    {Qt::Key_Space, "space"},   {Qt::Key_Menu, "menu"},
};

// The digit row by its key code (the kernel's code plus 8, as xkb numbers them under X11 and
// Wayland), the same on every layout: Shift+7 gives "/" on a German layout and "&" on an English
// one, and either is the binding "ctrl-shift-7". 0 for any other key.
char digit_row_key(quint32 scan_code) {
    if (scan_code < 10 || scan_code > 19)
        return 0;
    return scan_code == 19 ? '0' : char('1' + (scan_code - 10));
}

} // namespace

void set_key_context(QWidget* widget, std::string_view context) {
    widget->setProperty(kContextProperty,
                        QString::fromUtf8(context.data(), qsizetype(context.size())));
}

void detail::add_action_handler(QWidget* widget, ActionHandler handler) {
    handlers_of(widget, true)->handlers.push_back(std::move(handler));
}

std::optional<Keystroke> keystroke_of(const QKeyEvent& event) {
    Keystroke k;
    Qt::KeyboardModifiers mods = event.modifiers();
    k.ctrl = mods & Qt::ControlModifier;
    k.alt = mods & Qt::AltModifier;
    k.shift = mods & Qt::ShiftModifier;
    k.super = mods & Qt::MetaModifier;
    int key = event.key();
    const char digit = digit_row_key(event.nativeScanCode());
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        k.key = std::string(1, char('a' + (key - Qt::Key_A)));
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        k.key = "f" + std::to_string(key - Qt::Key_F1 + 1);
    } else if (digit && k.shift) {
        k.key = std::string(1, digit);
    } else if (key == Qt::Key_Backtab) {
        k.key = "tab";
        k.shift = true;
    } else if (key > 0x20 && key < 0x7f) {
        const char c = char(key);
        k.key = std::string(1, k.shift ? unshifted_symbol(c) : c);
    } else {
        for (const auto& named : kNamedKeys)
            if (named.key == key)
                k.key = named.name;
    }
    if (k.key.empty())
        return std::nullopt;
    return k;
}

QString key_hint(const Keystroke& k) {
    int key = 0;
    const std::string& name = k.key;
    if (name.size() == 1) {
        const char c = name[0];
        key = c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : int(static_cast<unsigned char>(c));
    } else if (name.size() > 1 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9') {
        key = Qt::Key_F1 + std::stoi(name.substr(1)) - 1;
    } else {
        for (const auto& named : kNamedKeys)
            if (name == named.name) {
                key = named.key;
                break;
            }
    }
    int mods = 0;
    if (k.ctrl)
        mods |= Qt::ControlModifier;
    if (k.alt)
        mods |= Qt::AltModifier;
    if (k.shift)
        mods |= Qt::ShiftModifier;
    if (k.super)
        mods |= Qt::MetaModifier;
    return QKeySequence(key | mods).toString(QKeySequence::NativeText);
}

std::vector<DispatchNode> dispatch_path(QWidget* focus) {
    std::vector<QWidget*> chain;
    for (QWidget* w = focus; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.push_back(w);
    std::vector<DispatchNode> path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        QWidget* w = *it;
        DispatchNode node;
        node.context = w->property(kContextProperty).toString().toStdString();
        if (auto* h = handlers_of(w, false))
            node.handlers = h->handlers;
        bool text = is_text_field(w);
        if (text && node.context.empty()) {
            node.context = "TextInput";
            path.push_back(std::move(node));
        } else {
            path.push_back(std::move(node));
            if (text)
                path.push_back(DispatchNode{"TextInput", {}});
        }
    }
    return path;
}

namespace {

bool altgr_character(const QKeyEvent& key) {
    const QString text = key.text();
    if (text.isEmpty() || !text[0].isPrint())
        return false;
    if (key.key() <= 0 || key.key() > 0xFFFF)
        return true;
    return text[0].toLower() != QChar(static_cast<char16_t>(key.key())).toLower();
}

} // namespace

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::InputMethod:
        if (static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty())
            composing_in_ = nullptr;
        else
            composing_in_ = watched;
        break;
    case QEvent::FocusOut:
        // An input method that loses its field may never send the event that ends composing.
        if (watched == composing_in_)
            composing_in_ = nullptr;
        break;
    case QEvent::MouseButtonPress:
        if (auto* w = qobject_cast<QWidget*>(watched))
            if (Root* root = Root::of(w))
                root->set_last_input_keyboard(false);
        break;
    case QEvent::KeyPress: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !App::exists())
            break;
        // An ignored key travels up to the parents; it was dispatched at its first receiver.
        auto* key = static_cast<QKeyEvent*>(event);
        static const QEvent* last_event = nullptr;
        static QPointer<QWidget> last_receiver;
        static quint64 last_timestamp = 0;
        if (event == last_event && key->timestamp() == last_timestamp && last_receiver &&
            w != last_receiver && w->isAncestorOf(last_receiver))
            break;
        last_event = event;
        last_receiver = w;
        last_timestamp = key->timestamp();
        if (Root* root = Root::of(w))
            root->set_last_input_keyboard(true);
        // Keys go to the composing field while it composes; a key elsewhere means it ended.
        if (composing_in_ && composing_in_ == watched)
            break;
        composing_in_ = nullptr;
        auto keystroke = keystroke_of(*key);
        if (!keystroke)
            break;
        // AltGr typed a character: not a ctrl-alt binding. A key that still types its own
        // character (ctrl-alt-1 gives "1" under X11) is one.
        if (keystroke->ctrl && keystroke->alt && altgr_character(*key))
            break;
        auto result = dispatch(App::current().keymap(), dispatch_path(w), *keystroke);
        if (result.consumed()) {
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui_kit::widgets
