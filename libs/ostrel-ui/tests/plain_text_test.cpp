// The shared widgets fed a stranger's text that looks like markup, in an offscreen window: every
// label that holds it shows it as written, and every hover text shows it as written.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <ostrel_ui/confirm_dialog/confirm_dialog.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/notice_bar/notice_bar.hpp>
#include <ostrel_ui/recipient_field/recipient_field.hpp>
#include <ostrel_ui/toggle_chips/toggle_chips.hpp>
#include <ostrel_ui/welcome_page/welcome_page.hpp>
#include <string>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace kit = ui_kit::widgets;
namespace rf = ostrel_ui::recipient_field;
using Strings = std::vector<std::string>;

struct Case {
    const char* name;
    // The widget paints the text itself, as plain text, and names itself by it.
    bool painted;
    // Adds the widget showing `text` to `column`, the layout of `content` in a shown window 320 px
    // wide.
    std::function<void(QWidget* content, QVBoxLayout& column, const std::string& text)> build;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class StrangersText : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { ostrel_ui::icons::install_icon_assets(); }
    void TearDown() override { kit::install_assets(nullptr); }
};

TEST_P(StrangersText, EveryLabelAndHoverTextShowsItAsWritten) {
    const std::string text = kit::testing::hostile_text();
    QWidget* content = nullptr;
    kit::WindowHandle window = kit::open_window({"velkMail", 320, 400}, [&](kit::Root&) {
        content = new QWidget;
        return content;
    });
    QApplication::setActiveWindow(window.window());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
    auto* column = new QVBoxLayout(content);
    GetParam().build(content, *column, text);
    column->addStretch();
    kit::testing::run_pending();
    // The text is shown at all: whole in a label or in a hover text, or, where a widget paints
    // it as plain text itself, as its accessible name.
    const QString whole = QString::fromStdString(text);
    int holders = 0;
    for (QWidget* w : window.window()->findChildren<QWidget*>()) {
        auto* label = qobject_cast<QLabel*>(w);
        if ((label && label->text() == whole) ||
            kit::testing::shown_hover_text(w->toolTip()).contains(whole) ||
            (GetParam().painted && w->accessibleName() == whole))
            ++holders;
    }
    EXPECT_GT(holders, 0);
    for (const char* marker : {"<b></b>", "<table>"})
        EXPECT_EQ(kit::testing::markup_guesses(window.window(), marker), Strings()) << marker;
    window.window()->close();
}

INSTANTIATE_TEST_SUITE_P(
    PlainText, StrangersText,
    ::testing::Values(
        Case{"ConfirmDialog",
             /*painted=*/false,
             [](QWidget* content, QVBoxLayout&, const std::string& text) {
                 ASSERT_NE(ostrel_ui::confirm_dialog::open_confirm(
                               content, {text, text, "Löschen", "Abbrechen"}, "confirm-text", {}),
                           nullptr);
             }},
        Case{"NoticeReadWhole",
             /*painted=*/true,
             [](QWidget*, QVBoxLayout& column, const std::string& text) {
                 column.addWidget(
                     ostrel_ui::notice_bar::NoticeBar(ui_kit::ElementId("notice"), text).render());
             }},
        Case{"WelcomeTitle",
             /*painted=*/false,
             [](QWidget*, QVBoxLayout& column, const std::string& text) {
                 ostrel_ui::welcome_page::WelcomePage page;
                 page.title = text;
                 column.addWidget(page.render());
             }},
        Case{"ToggleChipHoverText",
             /*painted=*/false,
             [](QWidget*, QVBoxLayout& column, const std::string& text) {
                 ostrel_ui::toggle_chips::ToggleChips chips{
                     {{"Mo", text, false}}, ui_kit::ElementId("days"), "Tage", {}};
                 column.addWidget(chips.render());
             }},
        Case{"RecipientChip",
             /*painted=*/false,
             [](QWidget*, QVBoxLayout& column, const std::string& text) {
                 auto state = rf::RecipientFieldState::create(ui_kit::App::current());
                 state.update([&](rf::RecipientFieldState& s, auto& ctx) {
                     s.set_texts({"An", "Entfernen", "Ungültige Adresse"});
                     s.with_recipients({{"chef@example.com", text}, {text, std::nullopt}});
                     ctx.notify();
                 });
                 column.addWidget(new rf::RecipientField(state));
             }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
