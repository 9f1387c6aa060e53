#include <QApplication>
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
    app.keymap().bind(
        {{"ctrl-r", "Mail", "mail::Reply"}, {"delete", "Mail > MessageList", "mail::Delete"}});

    int replies = 0, deletes = 0;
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
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    field->setFocus();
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
        QKeyEvent event(QEvent::KeyPress, c.key, c.mods);
        auto k = w::keystroke_of(event);
        ASSERT_TRUE(k.has_value()) << c.expected;
        EXPECT_EQ(k->to_string(), c.expected);
    }
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(w::keystroke_of(shift).has_value());
}

} // namespace
