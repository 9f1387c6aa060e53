#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace w = ui_kit::widgets;
namespace input = w::input;

struct Fixture {
    ui_kit::Handle<w::TextInputState> state = ui_kit::App::current().make<w::TextInputState>();
    std::vector<w::TextInputEvent> events;
    ui_kit::Subscription subscription = ui_kit::subscribe<w::TextInputEvent>(
        state, [this](const w::TextInputEvent& e) { events.push_back(e); });
    w::TextInput* field = nullptr;
    QWidget* other = nullptr;
    w::WindowHandle window;

    Fixture() {
        window = w::open_window({"velkMail", 300, 100}, [&](w::Root&) {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            field = new w::TextInput(state);
            other = new QWidget;
            other->setFocusPolicy(Qt::StrongFocus);
            layout->addWidget(field);
            layout->addWidget(other);
            return box;
        });
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        field->setFocus();
    }
    ~Fixture() { window.window()->close(); }
};

TEST(TextInput, TypingReportsEachChangeAndTextSetOnTheStateShowsWithoutAnEvent) {
    Fixture f;
    f.events.clear();
    w::testing::press(f.field, "a");
    w::testing::press(f.field, "b");
    EXPECT_EQ(f.state.read().text, "ab");
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_EQ(f.events[0], w::TextInputEvent{w::TextChanged{"a"}});
    EXPECT_EQ(f.events[1], w::TextInputEvent{w::TextChanged{"ab"}});

    f.state.update([](w::TextInputState& s, auto& ctx) { s.set_text("Rechnung", ctx); });
    EXPECT_EQ(f.field->text(), "Rechnung");
    EXPECT_EQ(f.events.size(), 2u);
}

TEST(TextInput, ThePlaceholderNamesAnInputWithoutANameOfItsOwnAndTheIconIsAPicture) {
    Fixture f;
    auto name = [&] {
        return QAccessible::queryAccessibleInterface(f.field)->text(QAccessible::Name);
    };
    auto placeholder = [&](const char* text) {
        f.state.update([&](w::TextInputState& s, auto& ctx) {
            s.placeholder = text;
            ctx.notify();
        });
    };
    placeholder("Aufgaben suchen");
    EXPECT_EQ(name(), "Aufgaben suchen");
    placeholder("Suchen");
    EXPECT_EQ(name(), "Suchen");
    // A name the owner gives stays through later placeholders.
    f.field->setAccessibleName("Ordnername");
    placeholder("Neuer Ordner");
    EXPECT_EQ(name(), "Ordnername");

    f.field->set_icon("icons/search.svg");
    QAccessibleInterface* input = QAccessible::queryAccessibleInterface(f.field);
    int buttons = 0, pictures = 0;
    for (int i = 0; i < input->childCount(); ++i) {
        buttons += input->child(i)->role() == QAccessible::Button ? 1 : 0;
        pictures += input->child(i)->role() == QAccessible::Graphic ? 1 : 0;
    }
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(pictures, 1);
}

TEST(TextInput, EnterAndFocusChangesBecomeEventsAndLosingTheWindowIsTold) {
    Fixture f;
    EXPECT_TRUE(f.state.read().focused);
    ASSERT_FALSE(f.events.empty());
    EXPECT_EQ(f.events.back(), w::TextInputEvent{w::FocusGained{}});

    w::testing::press(f.field, "enter");
    EXPECT_EQ(f.events.back(), w::TextInputEvent{w::EnterPressed{}});

    f.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(f.events.back(), w::TextInputEvent{w::FocusLost{true}});
    EXPECT_FALSE(f.state.read().focused);

    f.field->setFocus();
    EXPECT_EQ(f.events.back(), w::TextInputEvent{w::FocusGained{}});
    auto second = w::open_window({"velkMail", 100, 100});
    QApplication::setActiveWindow(second.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(second.window()));
    EXPECT_EQ(f.events.back(), w::TextInputEvent{w::FocusLost{false}});
    second.window()->close();
}

// Each key names its action in the input; an owner's handler takes it, and without one the line
// edit edits as it always does.
TEST(TextInput, TheEightKeysReachTheOwnerAsActionsAndAreLeftToTheFieldOtherwise) {
    struct Case {
        const char* key;
        std::string_view action;
        const char* unhandled_text; // the field's text after the key, from "abc" at the end
    };
    const Case cases[] = {
        {"up", input::MoveUp::name, "abc"},     {"down", input::MoveDown::name, "abc"},
        {"escape", input::Escape::name, "abc"}, {"backspace", input::Backspace::name, "ab"},
        {"ctrl-x", input::Cut::name, "abc"},    {"ctrl-c", input::Copy::name, "abc"},
        {"ctrl-v", input::Paste::name, "abc!"}, {"ctrl-a", input::SelectAll::name, "abc"},
    };
    Fixture f;
    std::map<std::string, int> seen;
    bool handle = true;
    auto count = [&](std::string_view name) {
        return [&seen, &handle, name](const auto&, ui_kit::KeyHandlerContext& ctx) {
            if (!handle) {
                ctx.propagate();
                return;
            }
            ++seen[std::string(name)];
        };
    };
    w::on_action<input::MoveUp>(f.field, ui_kit::Phase::Bubble, count(input::MoveUp::name));
    w::on_action<input::MoveDown>(f.field, ui_kit::Phase::Bubble, count(input::MoveDown::name));
    w::on_action<input::Escape>(f.field, ui_kit::Phase::Bubble, count(input::Escape::name));
    w::on_action<input::Backspace>(f.field, ui_kit::Phase::Bubble, count(input::Backspace::name));
    w::on_action<input::Cut>(f.field, ui_kit::Phase::Bubble, count(input::Cut::name));
    w::on_action<input::Copy>(f.field, ui_kit::Phase::Bubble, count(input::Copy::name));
    w::on_action<input::Paste>(f.field, ui_kit::Phase::Bubble, count(input::Paste::name));
    w::on_action<input::SelectAll>(f.field, ui_kit::Phase::Bubble, count(input::SelectAll::name));
    for (const auto& c : cases) {
        QApplication::clipboard()->setText("!");
        f.state.update([](w::TextInputState& s, auto& ctx) { s.set_text("abc", ctx); });
        f.field->setCursorPosition(3);
        handle = true;
        w::testing::press(f.field, c.key);
        EXPECT_EQ(seen[std::string(c.action)], 1) << c.key;
        EXPECT_EQ(f.field->text().toStdString(), "abc") << c.key;
        handle = false;
        w::testing::press(f.field, c.key);
        EXPECT_EQ(seen[std::string(c.action)], 1) << c.key;
        EXPECT_EQ(f.field->text().toStdString(), c.unhandled_text) << c.key;
    }
    EXPECT_EQ(f.field->selectedText(), "abc");
}

TEST(TextInput, TheKeysAreBoundOnlyInTheTextInputContext) {
    Fixture f;
    int moves = 0;
    w::on_action<input::MoveUp>(f.other, ui_kit::Phase::Bubble,
                                [&](const auto&, ui_kit::KeyHandlerContext&) { ++moves; });
    f.other->setFocus();
    w::testing::press(f.other, "up");
    EXPECT_EQ(moves, 0);
    auto path = w::dispatch_path(f.field);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back().context, input::key_context);
}

} // namespace
