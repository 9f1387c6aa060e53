#include <QAccessible>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/plain_text.hpp>
#include <ui_kit/widgets/tag.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace w = ui_kit::widgets;

// A reply to this name hovered as "Chef", its address gone.
const QString chef = QStringLiteral("<b></b>Chef <chef@example.com>");

// 16 nested tables: a title of 241 bytes that held the main thread for seconds as markup.
QString nested_tables() {
    return QStringLiteral("<table><tr><td>").repeated(16) + QStringLiteral("Termin");
}

struct HoverCase {
    const char* name;
    QString text;
};

void PrintTo(const HoverCase& c, std::ostream* os) {
    *os << c.name;
}

class HoverText : public ::testing::TestWithParam<HoverCase> {};

TEST_P(HoverText, TheTooltipShowsTheTextAsWritten) {
    const HoverCase& c = GetParam();
    EXPECT_EQ(w::testing::shown_hover_text(w::hover_text(c.text)).toStdString(),
              c.text.toStdString());
}

INSTANTIATE_TEST_SUITE_P(PlainText, HoverText,
                         ::testing::Values(HoverCase{"EmptyTagBeforeAName", chef},
                                           HoverCase{"NestedTables", nested_tables()},
                                           HoverCase{"EntityQtTakesForMarkup",
                                                     "&lt;b&gt; ist kein Fett"},
                                           HoverCase{"MarkupOverLinesAndSpaces",
                                                     "<i>eins</i>\nzwei  Leerzeichen\n\ndrei"},
                                           HoverCase{"ComparisonOverTwoLines", "a < b\n> c"},
                                           HoverCase{"PlainAddress", "Chef <chef@example.com>"},
                                           HoverCase{"Ampersand", "Speichern & schließen"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlainText, AHoverTextQtTakesAsPlainIsLeftAsItIs) {
    for (QString text :
         {QStringLiteral("Chef <chef@example.com>"), QStringLiteral("Speichern & schließen")})
        EXPECT_EQ(w::hover_text(text).toStdString(), text.toStdString());
}

TEST(PlainText, TheKitsLabelsAndHoverTextsShowAStrangersTextAsWritten) {
    w::Tag* tag = nullptr;
    w::Button* button = nullptr;
    w::WindowHandle window = w::open_window({"velkMail", 640, 420}, [&](w::Root&) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        tag = new w::Tag;
        tag->set_text(chef + nested_tables());
        button = new w::Button;
        button->set_tooltip((chef + nested_tables()).toStdString());
        column->addWidget(tag);
        column->addWidget(button);
        return content;
    });
    auto* dialog = new w::Dialog(window.window()->root());
    dialog->set_title((chef + nested_tables()).toStdString());
    dialog->set_content(new QWidget);
    dialog->open();

    for (const QString& marker : {QStringLiteral("<b></b>"), QStringLiteral("<table>")})
        EXPECT_EQ(w::testing::markup_guesses(window.window(), marker), std::vector<std::string>())
            << marker.toStdString();
    EXPECT_EQ(w::testing::shown_hover_text(button->toolTip()).toStdString(),
              (chef + nested_tables()).toStdString());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), (chef + nested_tables()).toStdString());
    window.window()->close();
}

TEST(PlainText, TheGuardFindsALabelOrHoverTextThatGuessesMarkup) {
    QWidget root;
    auto* guessing = new QLabel(chef, &root);
    guessing->setObjectName("guessing");
    w::plain(new QLabel(chef, &root));
    auto* hover = new QWidget(&root);
    hover->setObjectName("hover");
    hover->setToolTip(chef);
    auto* escaped = new QWidget(&root);
    w::set_hover_text(escaped, chef);
    EXPECT_EQ(w::testing::markup_guesses(&root, "<b></b>"),
              std::vector<std::string>({"QLabel guessing (label)", "QWidget hover (hover text)"}));
}

} // namespace
