// The formatting commands inside a real ribbon, over the real editing state: buttons, clicks,
// drop-downs and the overflow menu as a user meets them.
#include "rich_text_editor_fixture.hpp"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <ostrel_ui/rich_text_ribbon/rich_text_ribbon.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace rtr = ostrel_ui::rich_text_ribbon;
namespace w = ui_kit::widgets;
using ostrel_ui::ribbon::Ribbon;
using ostrel_ui::ribbon::RibbonWidget;
using rich_text_fixture::StateEditor;

rtr::RichTextRibbonTexts texts() {
    auto tip = [](std::string text) {
        return [text](std::optional<std::uint16_t>) { return text; };
    };
    return {"Undo",      "Undo (Ctrl+Z)",      "Redo",          "Redo (Ctrl+Y)",
            "Smaller",   tip("Smaller"),       "Larger",        tip("Larger"),
            "Bold",      "Bold (Ctrl+B)",      "Italic",        "Italic (Ctrl+I)",
            "Underline", "Underline (Ctrl+U)", "Strikethrough", "Strikethrough (Ctrl+Shift+X)"};
}

class RichTextRibbonBar : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ostrel_ui::icons::install_icon_assets();
        ostrel_ui::theme::install_themes(ui_kit::App::current());
    }

    void open(int width) {
        window_ = w::open_window({"velkMail", width, 300}, [&](auto&) {
            auto* holder = new QWidget;
            auto* layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            ribbon_ = value().render();
            view_ = new QWidget;
            view_->setFocusPolicy(Qt::StrongFocus);
            view_->setMinimumHeight(100);
            layout->addWidget(ribbon_);
            layout->addWidget(view_);
            return holder;
        });
        QApplication::setActiveWindow(window_.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.window()));
        editor_->view = view_;
    }
    void TearDown() override {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        w::testing::run_pending();
        if (window_.window())
            window_.window()->close();
    }

    // What the compose window renders: its ribbon with the formatting commands of its editor.
    Ribbon value() const {
        Ribbon ribbon(ui_kit::ElementId("ribbon"));
        ribbon.with_groups(rtr::rich_text_commands("window", editor_, texts()));
        return ribbon;
    }
    void render_again() { ribbon_->apply(value()); }

    w::Button* button(const std::string& id) const {
        auto* found = qobject_cast<w::Button*>(w::testing::find(ribbon_, ui_kit::ElementId(id)));
        EXPECT_NE(found, nullptr) << id;
        return found;
    }

    std::shared_ptr<StateEditor> editor_ = std::make_shared<StateEditor>();
    w::WindowHandle window_;
    RibbonWidget* ribbon_ = nullptr;
    QWidget* view_ = nullptr;
};

TEST_F(RichTextRibbonBar, TheButtonsShowTheEditorsStatesAndFollowItWhenRenderedAgain) {
    open(1200);
    EXPECT_TRUE(ribbon_->overflow().empty());
    EXPECT_FALSE(button("window-undo")->isEnabled());
    EXPECT_FALSE(button("window-image-alt")->isEnabled());
    EXPECT_TRUE(button("window-align-start")->selected());
    EXPECT_FALSE(button("window-bold")->selected());
    EXPECT_TRUE(button("window-font")->caret());
    EXPECT_FALSE(button("window-bold")->caret());
    EXPECT_TRUE(button("window-bold")->text().isEmpty()) << "icon only";
    EXPECT_EQ(button("window-bold")->toolTip(), "Bold (Ctrl+B)");

    editor_->st.insert_text("a");
    render_again();
    EXPECT_TRUE(button("window-undo")->isEnabled());
    EXPECT_FALSE(button("window-redo")->isEnabled());
}

TEST_F(RichTextRibbonBar, AClickOnBoldMakesTheCaretBoldAndLeavesTheFocusInTheEditor) {
    open(1200);
    QTest::mouseClick(button("window-bold"), Qt::LeftButton);
    w::testing::run_pending();
    EXPECT_TRUE(editor_->st.current_style().bold);
    EXPECT_EQ(QApplication::focusWidget(), view_);
    render_again();
    EXPECT_TRUE(button("window-bold")->selected());

    QTest::mouseClick(button("window-align-center"), Qt::LeftButton);
    w::testing::run_pending();
    render_again();
    EXPECT_TRUE(button("window-align-center")->selected());
    EXPECT_FALSE(button("window-align-start")->selected());
    EXPECT_EQ(QApplication::focusWidget(), view_);
}

TEST_F(RichTextRibbonBar, TheFontButtonOpensItsDropDownAndAChoiceReachesTheEditor) {
    open(1200);
    QTest::mouseClick(button("window-font"), Qt::LeftButton);
    auto* popup = qobject_cast<w::MenuPopup*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), "dropdown-menu:window-font");
    QAction* georgia = nullptr;
    for (QAction* action : popup->entry_actions())
        if (action->text() == "Georgia")
            georgia = action;
    ASSERT_NE(georgia, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(georgia).center());
    w::testing::run_pending();
    EXPECT_EQ(editor_->st.current_style().font_family, "Georgia");
    EXPECT_EQ(QApplication::focusWidget(), view_);
}

TEST_F(RichTextRibbonBar, OverflowingColourMenusBecomeSubmenusAndDisabledCommandsStayDisabled) {
    open(320);
    ASSERT_FALSE(ribbon_->overflow().empty());
    QTest::mouseClick(button("ribbon-overflow"), Qt::LeftButton);
    auto* popup = qobject_cast<w::MenuPopup*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    QAction* text_color = nullptr;
    QAction* image_alt = nullptr;
    for (QAction* action : popup->entry_actions()) {
        if (action->text() == "Font color")
            text_color = action;
        if (action->text() == "Alternative text")
            image_alt = action;
    }
    ASSERT_NE(text_color, nullptr);
    ASSERT_NE(image_alt, nullptr);
    EXPECT_NE(text_color->menu(), nullptr);
    EXPECT_FALSE(image_alt->isEnabled());
    // Align left is selected in an empty editor; in the overflow it carries no mark.
    for (QAction* action : popup->entry_actions())
        EXPECT_FALSE(action->isCheckable()) << action->text().toStdString();

    popup->setActiveAction(text_color);
    w::MenuPopup* colours = popup->submenu_of(text_color);
    ASSERT_NE(colours, nullptr);
    Q_EMIT colours->aboutToShow();
    std::vector<std::string> seen;
    for (QAction* action : colours->entry_actions())
        seen.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(seen, (std::vector<std::string>{"Automatic", "-", "Red", "Orange", "Green", "Blue",
                                              "Purple", "Gray"}));
}

} // namespace
