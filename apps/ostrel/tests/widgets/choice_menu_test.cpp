// The options' choice menus for every kind of value they offer, and the select button that opens
// them: which item carries the check mark, which value a click hands on, and the button's label.
#include <QAction>
#include <QApplication>
#include <QTest>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel/shell/options/choice_menu.hpp>
#include <ostrel/shell/options/settings.hpp>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <vector>

namespace ostrel::shell::options {
namespace {

namespace kit = ui_kit::widgets;

// Checks the choice menus on two levels. expect_menu runs the builder from choice_menu on a plain
// Menu and calls the item's callback directly, which covers many value types without a window.
// ChoiceButtonTest then clicks a real button and its popup with the mouse. Both take the outcome
// from this Recorder, whose handler appends each value and the id of the window it came from; the
// handler keeps a pointer to the Recorder, which must therefore stay in place as long as a menu
// can call it.
template <class V> struct Recorder {
    std::vector<V> values;
    // Grows in step with values: entry i is the window in which value i was chosen.
    std::vector<std::uint64_t> windows;
    ChangeHandler<V> handler() {
        return std::make_shared<const std::function<void(const V&, const kit::WindowHandle&)>>(
            [this](const V& value, const kit::WindowHandle& window) {
                values.push_back(value);
                windows.push_back(window.id());
            });
    }
};

// Builds the menu as the kit does when it opens, checks the marks, then chooses item `click`.
template <class V>
void expect_menu(const char* option, std::vector<Choice<V>> choices, V current,
                 std::vector<bool> checked, std::size_t click, V chosen) {
    // Names the option in every failure, since one test calls this helper many times. A failed
    // ASSERT ends only this call, and the following cases still run.
    SCOPED_TRACE(option);
    Recorder<V> recorder;
    const auto build = choice_menu(choices, current, recorder.handler());
    // Built twice, as a menu opened twice: the builder keeps its choices.
    for (int opening = 0; opening < 2; ++opening) {
        // A new menu for each round, because the builder appends to the menu it is given.
        kit::Menu menu;
        build(menu);
        // Guards the indexing below. The caller must pass as many expected marks as there are
        // choices.
        ASSERT_EQ(menu.entries().size(), choices.size());
        for (std::size_t i = 0; i < choices.size(); ++i) {
            // std::get throws if the entry is of another kind, so a separator among the choices
            // would fail the test.
            const auto& item = std::get<kit::MenuItem>(menu.entries()[i]);
            EXPECT_EQ(item.label, choices[i].label);
            // An unchecked item must hold false, not an empty optional, so that every choice can
            // show a mark.
            ASSERT_TRUE(item.checked.has_value()) << i;
            EXPECT_EQ(*item.checked, checked[i]) << i;
        }
        // Building the menu must not call the handler; only a click may do that.
        EXPECT_TRUE(recorder.values.empty());
        std::get<kit::MenuItem>(menu.entries()[click]).on_choose();
        ASSERT_EQ(recorder.values.size(), 1u);
        EXPECT_EQ(recorder.values.front(), chosen);
        // Emptied so that the second opening again expects exactly one value.
        recorder.values.clear();
    }
}

TEST(ChoiceMenu, EveryValueKindChecksByItsRuleAndHandsOnTheChosenValue) {
    using Day = std::optional<std::uint8_t>;
    using Text = std::optional<std::string>;
    // The optional's empty state is a choice of its own here, so it has to be matched and handed
    // on like any day.
    const std::vector<Choice<Day>> week{
        {"As usual in the region", std::nullopt}, {"Monday", 1}, {"Saturday", 6}, {"Sunday", 7}};
    const std::vector<Choice<Text>> defaults{
        {"None", std::nullopt}, {"Büro", "buero"}, {"Privat", "privat"}};
    // Two entries differ only in the case of one letter, which separates an exact comparison from
    // one that ignores case.
    const std::vector<Choice<Text>> mapi{{"The first account", std::nullopt},
                                         {"anna", "anna@example.org"},
                                         {"Anna", "Anna@example.org"}};
    const std::vector<Choice<std::string>> accounts{{"anna", "anna@example.org"},
                                                    {"Anna", "Anna@example.org"}};

    // The arguments after the choices are the current value, the expected marks, the index to
    // click and the value expected from it: De marks the second item, and clicking index 2 hands
    // on En.
    expect_menu<LanguageChoice>("opt-language",
                                {{"Same as the system", LanguageChoice::System},
                                 {"Deutsch", LanguageChoice::De},
                                 {"English", LanguageChoice::En}},
                                LanguageChoice::De, {false, true, false}, 2, LanguageChoice::En);
    expect_menu<ThemeChoice>("opt-theme",
                             {{"Use system setting", ThemeChoice::System},
                              {"Light", ThemeChoice::Light},
                              {"Dark", ThemeChoice::Dark}},
                             ThemeChoice::Dark, {false, false, true}, 0, ThemeChoice::System);
    // Clicks the item that is already checked: index 1 is Never, the current value, and it must be
    // handed on all the same.
    expect_menu<ReceiptPolicy>("opt-receipts",
                               {{"Ask", ReceiptPolicy::Ask},
                                {"Never", ReceiptPolicy::Never},
                                {"Always", ReceiptPolicy::Always}},
                               ReceiptPolicy::Never, {false, true, false}, 1, ReceiptPolicy::Never);
    // 0 is an ordinary value here, the one behind "All", so it must be matched like the others and
    // not be taken for nothing set.
    const std::vector<Choice<std::uint32_t>> months{{"3 months", 3}, {"12 months", 12}, {"All", 0}};
    expect_menu<std::uint32_t>("opt-offline", months, 0, {false, false, true}, 0, 3);
    // A hand-edited value that no choice offers: nothing is checked, a pick writes the choice.
    expect_menu<std::uint32_t>("opt-offline, unknown value", months, 5, {false, false, false}, 1,
                               12);

    expect_menu<Day>("opt-week-start, as in the region", week, std::nullopt,
                     {true, false, false, false}, 1, 1);
    // Goes from a set day back to none: 7 marks the last item, and clicking the first hands on an
    // empty optional.
    expect_menu<Day>("opt-week-start, Sunday", week, 7, {false, false, false, true}, 0,
                     std::nullopt);
    // No choice offers 3, so the first item must stay unmarked too: an unknown day is not the same
    // as none set.
    expect_menu<Day>("opt-week-start, unknown day", week, 3, {false, false, false, false}, 2, 6);

    expect_menu<Text>("opt-mapi-account, the first", mapi, std::nullopt, {true, false, false}, 2,
                      "Anna@example.org");
    expect_menu<Text>("opt-mapi-account, letter case", mapi, "Anna@example.org",
                      {false, false, true}, 1, "anna@example.org");
    // Differs from both addresses in case alone, so nothing is marked, and that includes the entry
    // for the first account.
    expect_menu<Text>("opt-mapi-account, none listed", mapi, "ANNA@example.org",
                      {false, false, false}, 0, std::nullopt);

    expect_menu<Text>("opt-sig-default-new", defaults, "privat", {false, false, true}, 0,
                      std::nullopt);
    expect_menu<Text>("opt-sig-default-reply, none", defaults, std::nullopt, {true, false, false},
                      1, "buero");
    // The default names a signature that has since been deleted.
    expect_menu<Text>("opt-sig-default-new, deleted", defaults, "geloescht", {false, false, false},
                      2, "privat");
    expect_menu<Text>("opt-sig-default-reply, empty id", defaults, "", {false, false, false}, 1,
                      "buero");

    // Plain strings without an empty choice, so there is no entry that stands for nothing set.
    expect_menu<std::string>("opt-sig-account", accounts, "anna@example.org", {true, false}, 1,
                             "Anna@example.org");
    expect_menu<std::string>("opt-sig-account, letter case", accounts, "ANNA@example.org",
                             {false, false}, 0, "anna@example.org");
}

// Covers the two empty inputs, a list without choices and a null handler, with the builder called
// directly.
TEST(ChoiceMenu, AMenuWithoutHandlerOrChoicesDoesNothing) {
    kit::Menu menu;
    choice_menu<ThemeChoice>({}, ThemeChoice::Light, {})(menu);
    EXPECT_TRUE(menu.entries().empty());
    // Uses the same menu again: the first builder added nothing, so the single entry counted below
    // comes from this one.
    choice_menu<ThemeChoice>({{"Light", ThemeChoice::Light}}, ThemeChoice::Light, {})(menu);
    ASSERT_EQ(menu.entries().size(), 1u);
    // No handler: a click is harmless.
    std::get<kit::MenuItem>(menu.entries()[0]).on_choose();
}

// Holds the window that the button lives in, and cleans up popups that a test leaves open.
class ChoiceButtonTest : public ::testing::Test {
protected:
    void TearDown() override {
        // A loop, because closing one popup can make another the active one. Popups go before the
        // window, and the pending work of each step is run before the next.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        kit::testing::run_pending();
        if (window.is_open())
            window.window()->close();
        kit::testing::run_pending();
    }

    // Opens the menu by a real click and picks up the popup from QApplication, since the button
    // does not return it. It uses EXPECT because ASSERT cannot be used in a function that returns
    // a value; callers must check for null themselves.
    kit::MenuPopup* open(kit::Button* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        auto* popup = qobject_cast<kit::MenuPopup*>(QApplication::activePopupWidget());
        EXPECT_NE(popup, nullptr);
        if (popup) {
            // The popup's name is built from the button's id, so this helper fits only a button
            // called "opt-theme".
            EXPECT_EQ(popup->objectName(), "dropdown-menu:opt-theme");
        }
        return popup;
    }
    static std::vector<bool> marks(kit::MenuPopup* popup) {
        std::vector<bool> out;
        for (QAction* action : popup->entry_actions())
            out.push_back(action->isChecked());
        return out;
    }
    // Clicks the middle of the item's rectangle in the popup instead of triggering the action, so
    // the popup's own mouse handling is covered. The pending work is run afterwards, so the
    // handler has been called when this returns.
    static void choose(kit::MenuPopup* popup, std::size_t index) {
        QAction* action = popup->entry_actions().at(index);
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
        kit::testing::run_pending();
    }

    const std::vector<Choice<ThemeChoice>> themes{{"Use system setting", ThemeChoice::System},
                                                  {"Light", ThemeChoice::Light},
                                                  {"Dark", ThemeChoice::Dark}};
    kit::WindowHandle window = kit::open_window({"velkMail", 480, 320});
};

TEST_F(ChoiceButtonTest, TheButtonShowsTheCurrentChoiceAndItsMenuHandsOnThePick) {
    Recorder<ThemeChoice> recorder;
    // The window's root is the parent and owns the button, so the test does not delete it.
    kit::Button* button = choice_button(ui_kit::ElementId("opt-theme"), themes, ThemeChoice::Light,
                                        recorder.handler(), &window.window()->root());
    // No layout places the button, so it needs a size and has to be shown before a mouse click can
    // hit it.
    button->setGeometry(20, 20, 200, 32);
    button->show();
    EXPECT_EQ(button->objectName(), "opt-theme");
    EXPECT_EQ(button->text(), "Light");
    EXPECT_TRUE(button->caret());

    kit::MenuPopup* popup = open(button);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(marks(popup), (std::vector<bool>{false, true, false}));
    choose(popup, 2);
    EXPECT_EQ(recorder.values, std::vector<ThemeChoice>{ThemeChoice::Dark});
    // The handler must receive the window the click came from, not just any handle.
    EXPECT_EQ(recorder.windows, std::vector<std::uint64_t>{window.id()});

    // The next render's choices replace the menu and its handler; the old handler hears nothing.
    Recorder<ThemeChoice> next;
    // Updates the same button in place: label, marks and handler must all change together.
    set_choices(button, themes, ThemeChoice::Dark, next.handler());
    EXPECT_EQ(button->text(), "Dark");
    popup = open(button);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(marks(popup), (std::vector<bool>{false, false, true}));
    choose(popup, 0);
    // The count from the first pick is unchanged, so the replaced handler was not called again.
    EXPECT_EQ(recorder.values.size(), 1u);
    EXPECT_EQ(next.values, std::vector<ThemeChoice>{ThemeChoice::System});

    // A value no choice offers: no label, still a select.
    set_choices<ThemeChoice>(button, {themes[0], themes[1]}, ThemeChoice::Dark, next.handler());
    EXPECT_EQ(button->text(), "");
    EXPECT_TRUE(button->caret());
    popup = open(button);
    ASSERT_NE(popup, nullptr);
    // The popup stays open at the end of the test; TearDown closes it.
    EXPECT_EQ(marks(popup), (std::vector<bool>{false, false}));
}

} // namespace
} // namespace ostrel::shell::options
