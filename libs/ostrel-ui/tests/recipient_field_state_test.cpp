#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <cctype>
#include <gtest/gtest.h>
#include <ostrel_ui/recipient_field/state.hpp>
#include <string>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace rf = ostrel_ui::recipient_field;
namespace kit = ui_kit::widgets;

rf::Recipient bare(std::string address) {
    return {std::move(address), std::nullopt};
}

// The state with a bare text input above a button in a window; the provider records its
// queries and answers `answers`; events are counted.
struct Fixture {
    ui_kit::Handle<rf::RecipientFieldState> state =
        rf::RecipientFieldState::create(ui_kit::App::current());
    std::vector<std::string> queries;
    std::vector<rf::Recipient> answers;
    int changes = 0;
    ui_kit::Subscription subscription;
    kit::TextInput* input = nullptr;
    QPushButton* other = nullptr;
    kit::WindowHandle window;

    Fixture() {
        state.update([&](rf::RecipientFieldState& s, auto&) {
            s.suggest_with([this](std::string_view q) {
                queries.emplace_back(q);
                return answers;
            });
        });
        subscription = ui_kit::subscribe<rf::RecipientsChanged>(
            state, [this](const rf::RecipientsChanged&) { ++changes; });
        window = kit::open_window({"velkMail", 400, 200}, [&](kit::Root&) {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            input = new kit::TextInput(state.read().input);
            other = new QPushButton("Weiter");
            layout->addWidget(input);
            layout->addWidget(other);
            return box;
        });
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        input->setFocus();
        kit::testing::run_pending();
    }
    ~Fixture() { window.window()->close(); }

    void type(std::string_view keys) {
        for (char k : keys)
            kit::testing::press(input, k == ' ' ? std::string("space")
                                       : std::isupper((unsigned char)k)
                                           ? "shift-" + std::string(1, char(std::tolower(k)))
                                           : std::string(1, k));
        kit::testing::run_pending();
    }
    template <class F> void with(F fn) {
        state.update([&](rf::RecipientFieldState& s, auto& ctx) { fn(s, ctx); });
        kit::testing::run_pending();
    }
    std::vector<std::string> addresses() const {
        std::vector<std::string> out;
        for (const auto& r : state.read().recipients)
            out.push_back(r.address);
        return out;
    }
    std::string text() const { return state.read().input.read().text; }
};

TEST(RecipientFieldState, ASeparatorTurnsTheTypedAddressIntoAnEntry) {
    Fixture f;
    f.type("anna@example.org,");
    EXPECT_EQ(f.addresses(), std::vector<std::string>{"anna@example.org"});
    EXPECT_EQ(f.text(), "");
    EXPECT_EQ(f.input->text(), "");
    EXPECT_EQ(f.changes, 1);

    f.queries.clear();
    f.type("bert@example.org, c");
    EXPECT_EQ(f.text(), "c");
    EXPECT_EQ(f.input->text(), "c");
    EXPECT_EQ(f.addresses(), (std::vector<std::string>{"anna@example.org", "bert@example.org"}));
    ASSERT_FALSE(f.queries.empty());
    EXPECT_EQ(f.queries.back(), "c");
}

TEST(RecipientFieldState, APasteAddsTheCompletedAddressesAndKeepsTheLastTyped) {
    Fixture f;
    f.input->insert(QString::fromUtf8(
        "Anna Berg <anna@example.org>; \"Berg, Carl\" <carl@example.org>\ndora@example.org"));
    kit::testing::run_pending();
    const auto& list = f.state.read().recipients;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (rf::Recipient{"anna@example.org", "Anna Berg"}));
    EXPECT_EQ(list[1], (rf::Recipient{"carl@example.org", "Berg, Carl"}));
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.text(), "dora@example.org");

    kit::testing::press(f.input, "enter");
    kit::testing::run_pending();
    EXPECT_EQ(f.addresses().back(), "dora@example.org");
    EXPECT_EQ(f.text(), "");
    EXPECT_EQ(f.changes, 2);
}

TEST(RecipientFieldState, DuplicatesDifferingOnlyInCaseAreRefusedWithoutAnEvent) {
    Fixture f;
    f.type("anna@example.org;");
    f.type("ANNA@Example.org;");
    EXPECT_EQ(f.addresses().size(), 1u);
    EXPECT_EQ(f.changes, 1);

    bool added = true;
    f.with([&](auto& s, auto& ctx) {
        added = s.add_recipient(bare("\xc3\x9c"
                                     "ber@example.org"),
                                ctx);
    });
    EXPECT_TRUE(added);
    f.with([&](auto& s, auto& ctx) {
        added = s.add_recipient(bare("\xc3\xbc"
                                     "ber@example.org"),
                                ctx);
    });
    EXPECT_FALSE(added);
    EXPECT_EQ(f.changes, 2);
}

// A suggestion the duplicate check would refuse is not offered: accepting it would lose the
// typed text and add nothing.
TEST(RecipientFieldState, SuggestionsLeaveOutPresentAddressesUnderFullLowerCasing) {
    Fixture f;
    f.with([](auto& s, auto& ctx) {
        s.add_recipient(bare("\xc3\xbc"
                             "ber@example.org"),
                        ctx);
    });
    f.answers = {bare("\xc3\x9c"
                      "BER@example.org"),
                 bare("uta@example.org")};
    f.type("u");
    ASSERT_EQ(f.state.read().suggestions.size(), 1u);
    EXPECT_EQ(f.state.read().suggestions[0].address, "uta@example.org");
}

TEST(RecipientFieldState, AtMostEightSuggestionsAndAcceptingDropsTheTypedText) {
    Fixture f;
    for (int i = 0; i < 12; ++i)
        f.answers.push_back(bare("s" + std::to_string(i) + "@example.org"));
    f.type("s");
    EXPECT_EQ(f.state.read().suggestions.size(), rf::max_suggestions);
    int before = f.changes;
    f.with([](auto& s, auto& ctx) { s.accept_suggestion(2, ctx); });
    EXPECT_EQ(f.addresses(), std::vector<std::string>{"s2@example.org"});
    EXPECT_EQ(f.text(), "");
    EXPECT_TRUE(f.state.read().suggestions.empty());
    EXPECT_EQ(f.changes, before + 1);
    f.with([](auto& s, auto& ctx) { s.accept_suggestion(0, ctx); });
    EXPECT_EQ(f.addresses().size(), 1u) << "a stale index does nothing";
}

TEST(RecipientFieldState, CommittingAnEmptyInputChangesNothing) {
    Fixture f;
    f.with([](auto& s, auto& ctx) { s.commit_input(ctx); });
    EXPECT_EQ(f.changes, 0);
    EXPECT_TRUE(f.addresses().empty());
}

TEST(RecipientFieldState, BackspaceRemovesTheLastEntryOnlyFromAnEmptyInput) {
    Fixture f;
    bool handled = true;
    f.with([&](auto& s, auto& ctx) { handled = s.backspace(ctx); });
    EXPECT_FALSE(handled) << "no entries";
    f.type("a@example.org,b@example.org,x");
    f.with([&](auto& s, auto& ctx) { handled = s.backspace(ctx); });
    EXPECT_FALSE(handled) << "text typed";
    EXPECT_EQ(f.addresses().size(), 2u);
    f.with([](auto& s, auto&) { s.input.update([](auto& i, auto& c) { i.set_text({}, c); }); });
    f.with([&](auto& s, auto& ctx) { handled = s.backspace(ctx); });
    EXPECT_TRUE(handled);
    EXPECT_EQ(f.addresses(), std::vector<std::string>{"a@example.org"});
}

TEST(RecipientFieldState, HighlightWrapsBothWays) {
    struct Step {
        bool down;
        std::size_t expected;
    };
    const Step steps[] = {{false, 2}, {true, 0}, {true, 1}, {true, 2}, {true, 0}, {false, 2}};
    Fixture f;
    f.answers = {bare("a@x"), bare("b@x"), bare("c@x")};
    f.type("a");
    for (const auto& step : steps) {
        f.with([&](auto& s, auto& ctx) {
            if (step.down)
                s.highlight_next(ctx);
            else
                s.highlight_previous(ctx);
        });
        EXPECT_EQ(f.state.read().highlighted, step.expected);
    }
    kit::testing::press(f.input, "enter");
    kit::testing::run_pending();
    EXPECT_EQ(f.addresses(), std::vector<std::string>{"c@x"});
    EXPECT_EQ(f.text(), "");
}

TEST(RecipientFieldState, FocusToAnotherFieldCommitsAndAnInactiveWindowKeepsTheText) {
    Fixture f;
    f.answers = {bare("anna@example.org")};
    f.type("an");
    ASSERT_FALSE(f.state.read().suggestions.empty());
    f.with([](auto& s, auto& ctx) {
        s.on_input_event(kit::TextInputEvent{kit::FocusLost{false}}, ctx);
    });
    EXPECT_EQ(f.text(), "an");
    EXPECT_TRUE(f.state.read().suggestions.empty());
    EXPECT_TRUE(f.addresses().empty());

    f.other->setFocus(Qt::TabFocusReason);
    kit::testing::run_pending();
    EXPECT_EQ(f.addresses(), std::vector<std::string>{"an"});
    EXPECT_EQ(f.text(), "");
    EXPECT_EQ(f.changes, 1);
}

TEST(RecipientFieldState, TheOwnersListIsTakenAsGivenWithoutAnEvent) {
    Fixture f;
    f.with([](auto& s, auto&) { s.with_recipients({bare("a@x"), bare("A@x")}); });
    EXPECT_EQ(f.addresses().size(), 2u);
    EXPECT_EQ(f.changes, 0);
    f.with([](auto& s, auto& ctx) { s.remove_recipient(5, ctx); });
    EXPECT_EQ(f.changes, 0);
    f.with([](auto& s, auto& ctx) { s.remove_recipient(0, ctx); });
    EXPECT_EQ(f.addresses(), std::vector<std::string>{"A@x"});
    EXPECT_EQ(f.changes, 1);
}

} // namespace
