/*
 * Drives real widgets with synthetic key events and checks what a press turns into: an action,
 * text in a QLineEdit, or a keystroke string. The window tests share one pattern: register action
 * types, bind keystrokes to their names under a key context, open a window whose content has that
 * context and a counting handler, then press keys in a field inside it. Both the counter and the
 * field's text tell where a press went. Actions and bindings belong to the application object, not
 * to a window, so they outlast the window that used them.
 */
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace w = ui_kit::widgets;

// The keymap refers to an action by this string, so a binding has to spell it exactly as here.
struct Reply {
    static constexpr std::string_view name = "mail::Reply";
};
struct DeleteMessage {
    static constexpr std::string_view name = "mail::Delete";
};

TEST(Keys, CtrlRInATextFieldUnderMailRepliesWhileDeleteEditsTheText) {
    auto& app = ui_kit::App::current();
    app.actions().add<Reply>();
    app.actions().add<DeleteMessage>();
    // The second binding needs a MessageList inside Mail. The window below sets the Mail context
    // alone, so "delete" matches no binding there and is left to the text field.
    app.keymap().bind(
        {{"ctrl-r", "Mail", "mail::Reply"}, {"delete", "Mail > MessageList", "mail::Delete"}});

    int replies = 0, deletes = 0;
    // Filled in by the content builder, which captures it by reference; the layout's parent widget
    // owns the field.
    QLineEdit* field = nullptr;
    auto window = w::open_window({"velkMail", 300, 100}, [&](w::Root&) {
        auto* mail = new QWidget;
        w::set_key_context(mail, "Mail");
        w::on_action<Reply>(mail, ui_kit::Phase::Bubble,
                            [&](const Reply&, ui_kit::KeyHandlerContext&) { ++replies; });
        w::on_action<DeleteMessage>(
            mail, ui_kit::Phase::Bubble,
            [&](const DeleteMessage&, ui_kit::KeyHandlerContext&) { ++deletes; });
        auto* layout = new QVBoxLayout(mail);
        field = new QLineEdit("abc");
        layout->addWidget(field);
        return mail;
    });
    // Focus takes effect only in an active window, so activation is awaited before the field is
    // given the focus.
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    field->setFocus();
    // With the cursor before "abc", Delete removes the "a" and leaves "bc"; the "x" typed
    // afterwards lands in front and gives "xbc".
    field->setCursorPosition(0);

    w::testing::press(field, "ctrl-r");
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(field->text(), "abc");

    w::testing::press(field, "delete");
    EXPECT_EQ(deletes, 0);
    EXPECT_EQ(field->text(), "bc");

    w::testing::press(field, "x");
    EXPECT_EQ(field->text(), "xbc");
    EXPECT_TRUE(w::Root::of(field)->last_input_keyboard());
    window.window()->close();
}

TEST(Keys, KeyEventsBecomeTheKeystrokesBindingsName) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* expected;
    };
    const Case cases[] = {
        {Qt::Key_R, Qt::ControlModifier, "ctrl-r"},
        {Qt::Key_Ampersand, Qt::ControlModifier | Qt::ShiftModifier, "ctrl-shift-7"},
        {Qt::Key_Greater, Qt::ControlModifier | Qt::ShiftModifier, "ctrl-shift-."},
        {Qt::Key_F10, Qt::ShiftModifier, "shift-f10"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "shift-tab"},
        {Qt::Key_Escape, Qt::NoModifier, "escape"},
        {Qt::Key_Menu, Qt::NoModifier, "menu"},
    };
    for (const auto& c : cases) {
        // This constructor carries no native key code, so the expected names here have to come
        // from the Qt key and the modifiers alone.
        QKeyEvent event(QEvent::KeyPress, c.key, c.mods);
        auto k = w::keystroke_of(event);
        ASSERT_TRUE(k.has_value()) << c.expected;
        EXPECT_EQ(k->to_string(), c.expected);
    }
    // Shift pressed by itself is no keystroke yet, so the result is empty rather than "shift".
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(w::keystroke_of(shift).has_value());
}

// With Shift, a key of the digit row names its digit whatever the layout makes of it: "/" and "§"
// on a German layout, "&" on an English one. Key codes as X11 and Wayland give them.
TEST(Keys, ShiftedKeysOfTheDigitRowNameTheirDigitOnAnyLayout) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        // The native code names the physical key. In the rows below the digit is the code less 9:
        // 12 gives 3, 16 gives 7, and 19 gives 10, which stands for 0.
        quint32 code;
        const char* text;
        const char* expected;
    };
    const Qt::KeyboardModifiers ctrl_shift = Qt::ControlModifier | Qt::ShiftModifier;
    // The German and the English row with code 16 differ in key and text but share the result. The
    // rows with code 61 lie outside the digit row and keep the character Qt reports.
    const Case cases[] = {
        {Qt::Key_Slash, ctrl_shift, 16, "/", "ctrl-shift-7"},        // German
        {Qt::Key_Ampersand, ctrl_shift, 16, "&", "ctrl-shift-7"},    // English
        {Qt::Key_section, ctrl_shift, 12, "\u00a7", "ctrl-shift-3"}, // German "§"
        {Qt::Key_Equal, ctrl_shift, 19, "=", "ctrl-shift-0"},        // German
        {Qt::Key_7, Qt::ControlModifier, 16, "7", "ctrl-7"},
        {Qt::Key_Slash, Qt::ControlModifier, 61, "/", "ctrl-/"},   // the key beside the dot
        {Qt::Key_Underscore, ctrl_shift, 61, "_", "ctrl-shift--"}, // German Shift+"-"
    };
    for (const auto& c : cases) {
        // After the modifiers come the native scan code, virtual key and native modifiers; only
        // the scan code is filled in.
        QKeyEvent event(QEvent::KeyPress, c.key, c.mods, c.code, 0, 0, QString::fromUtf8(c.text));
        auto k = w::keystroke_of(event);
        ASSERT_TRUE(k.has_value()) << c.expected;
        EXPECT_EQ(k->to_string(), c.expected);
    }
}

// Nothing is dispatched while an input method composes in the field; when the field loses the
// focus or goes without the input method's final event, keys elsewhere are dispatched again.
TEST(Keys, ComposingEndsWhenTheComposingFieldLosesFocusOrGoes) {
    auto& app = ui_kit::App::current();
    // The application is shared by the tests of this process, so the action and its binding are
    // added only if an earlier test has not done so. Run alone, this test still finds both.
    if (!app.actions().contains(Reply::name)) {
        app.actions().add<Reply>();
        app.keymap().bind({{"ctrl-r", "Mail", "mail::Reply"}});
    }
    // The first round moves the focus away from the composing field, the second deletes that field
    // while it composes.
    for (bool deleted : {false, true}) {
        SCOPED_TRACE(deleted);
        int replies = 0;
        QLineEdit* first = nullptr;
        QLineEdit* second = nullptr;
        auto window = w::open_window({"velkMail", 300, 100}, [&](w::Root&) {
            auto* mail = new QWidget;
            w::set_key_context(mail, "Mail");
            w::on_action<Reply>(mail, ui_kit::Phase::Bubble,
                                [&](const Reply&, ui_kit::KeyHandlerContext&) { ++replies; });
            auto* layout = new QVBoxLayout(mail);
            first = new QLineEdit;
            second = new QLineEdit;
            layout->addWidget(first);
            layout->addWidget(second);
            return mail;
        });
        QApplication::setActiveWindow(window.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
        first->setFocus();
        // A preedit text without a commit text leaves the composition open. No closing event
        // follows, so its end has to be noticed in another way.
        QInputMethodEvent preedit("ka", {});
        QApplication::sendEvent(first, &preedit);
        // The same keystroke is pressed before and after the composition ends, so a count of 0 and
        // then 1 is due to the composition and not to the binding.
        w::testing::press(first, "ctrl-r");
        EXPECT_EQ(replies, 0);
        if (deleted)
            delete first;
        else
            second->setFocus();
        // After the deletion, where the focus goes is left open; the next press names its target
        // itself.
        ASSERT_TRUE(second->hasFocus() || deleted);
        w::testing::press(second, "ctrl-r");
        EXPECT_EQ(replies, 1);
        window.window()->close();
    }
}

struct ShowDay {
    static constexpr std::string_view name = "calendar::ShowDay";
};

// Ctrl+Alt is AltGr on many layouts: a character AltGr types goes into the field, while a key that
// still types its own character under Ctrl+Alt is the binding.
TEST(Keys, CtrlAltBindsUnlessAltGrTypedAnotherCharacter) {
    auto& app = ui_kit::App::current();
    app.actions().add<ShowDay>();
    app.keymap().bind({{"ctrl-alt-1", "Calendar", "calendar::ShowDay"},
                       {"ctrl-alt-q", "Calendar", "calendar::ShowDay"}});
    int shown = 0;
    QLineEdit* field = nullptr;
    auto window = w::open_window({"velkMail", 300, 100}, [&](w::Root&) {
        auto* calendar = new QWidget;
        w::set_key_context(calendar, "Calendar");
        w::on_action<ShowDay>(calendar, ui_kit::Phase::Bubble,
                              [&](const ShowDay&, ui_kit::KeyHandlerContext&) { ++shown; });
        auto* layout = new QVBoxLayout(calendar);
        field = new QLineEdit;
        layout->addWidget(field);
        return calendar;
    });
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    field->setFocus();

    struct Case {
        Qt::Key key;
        QString text;
        // The running total after this row, not the presses of the row: the counter is not reset
        // between rows.
        int shown;
        QString typed;
    };
    // The field is not cleared between rows either. The "@" from the third row is therefore still
    // expected in the fourth, where the count rises from 2 to 3 and no text is added.
    const Case cases[] = {
        {Qt::Key_1, "1", 1, ""},       // X11's text for Ctrl+Alt+1
        {Qt::Key_1, "", 2, ""},        // no text at all
        {Qt::Key_Q, "@", 2, "@"},      // AltGr+Q on a German layout
        {Qt::Key_Q, "\x11", 3, "@"},  // Ctrl+Alt+Q: a control character
    };
    const Qt::KeyboardModifiers mods = Qt::ControlModifier | Qt::AltModifier;
    for (const auto& c : cases) {
        // Built by hand because the text is what decides here: Q with "@" goes into the field,
        // while the same key with a control character runs the action.
        QKeyEvent down(QEvent::KeyPress, c.key, mods, c.text);
        QApplication::sendEvent(field, &down);
        EXPECT_EQ(shown, c.shown) << c.key << " " << c.text.toStdString();
        EXPECT_EQ(field->text(), c.typed) << c.key << " " << c.text.toStdString();
    }
    window.window()->close();
}

} // namespace
