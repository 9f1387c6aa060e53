// The compose pieces: the editor's texts in both languages, a recipient field's texts,
// recipients and suggestions, the show-row buttons, the importance toggles' clicks, the plain
// size text, and the attachment chip and option badge as drawn.

#include <QTest>
#include <compose_fixture.hpp>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/compose_widgets.hpp>
#include <ostrel_ui/recipient_field/recipient_field.hpp>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace se = ostrel_mail_ui::session;
namespace rf = ostrel_ui::recipient_field;
namespace kit = ui_kit::widgets;
using compose_fixture::use_language;

// The loop walks the list that fields() gives, so a text added there is checked in both languages
// without touching this test. Its key is "mail-editor-text-" plus the field's suffix.
TEST(ComposeEditorTexts, EveryFieldComesFromTheMailTextsOfTheLanguage) {
    const rich_text::editor::RichTextTexts english_defaults;
    for (const char* language : {"de", "en"}) {
        use_language(language);
        const rich_text::editor::RichTextTexts texts = se::compose_editor_texts();
        for (const auto& field : rich_text::editor::RichTextTexts::fields()) {
            const std::string key = "mail-editor-text-" + std::string(field.key_suffix);
            EXPECT_EQ(texts.*field.member, ostrel_i18n::tr(key)) << language << " " << key;
            // Equality with tr() alone would also hold if the lookup handed the key back, so a
            // text equal to its own key counts as missing.
            EXPECT_NE(texts.*field.member, key) << "missing text " << key;
        }
        if (std::string(language) == "de") {
            EXPECT_EQ(texts.cut, "Ausschneiden");
            // A default-constructed RichTextTexts holds the English words; German must differ from
            // them, or the mail texts were not filled in.
            EXPECT_NE(texts.link_address, english_defaults.link_address);
            EXPECT_EQ(texts.name, "Nachrichtentext");
        } else {
            // What a screen reader calls the editing area.
            EXPECT_EQ(texts.name, "Message text");
        }
    }
}

TEST(ComposePlainSize, WritesDigitsOnly) {
    EXPECT_EQ(se::plain_size(1536), "1536");
    EXPECT_EQ(se::plain_size(0), "0");
    // This is the largest 64-bit unsigned value, 2^64 - 1. A detour through a signed or floating
    // type would print a minus sign or rounded digits.
    EXPECT_EQ(se::plain_size(18446744073709551615ULL), "18446744073709551615");
}

TEST(ComposeRecipientField, CarriesTheMailTextsTheRecipientsAndTheSuggestions) {
    use_language("de");
    // Collects what the provider was asked. It is declared before the field because the provider
    // captures it by reference.
    std::vector<std::string> asked;
    auto field = se::make_recipient_field(
        ui_kit::App::current(), "An", {{"b@example.org", "Bea"}, {"a@example.org", std::nullopt}},
        [&asked](std::string_view typed) {
            asked.emplace_back(typed);
            return std::vector<rf::Recipient>{{"anna@example.org", "Anna"}};
        });
    // This reference serves the checks on the freshly made field; after typing, the state is read
    // anew through field.read().
    const rf::RecipientFieldState& state = field.read();
    EXPECT_EQ(state.texts.label, "An");
    EXPECT_EQ(state.texts.remove, "Entfernen");
    EXPECT_EQ(state.texts.invalid, "Ungültige Adresse");
    ASSERT_TRUE(state.menu_texts.has_value());
    EXPECT_EQ(state.menu_texts->cut, "Ausschneiden");
    EXPECT_EQ(state.menu_texts->copy, "Kopieren");
    EXPECT_EQ(state.menu_texts->paste, "Einfügen");
    EXPECT_EQ(state.menu_texts->select_all, "Alles markieren");
    // The order is the caller's: b stays before a, so nothing sorts the list. The second recipient
    // has no display name and is kept all the same.
    ASSERT_EQ(state.recipients.size(), 2u);
    EXPECT_EQ(state.recipients[0].address, "b@example.org");
    EXPECT_EQ(state.recipients[1].address, "a@example.org");

    // Typing into the real field asks the provider and offers its answer.
    kit::Root root;
    auto* view = new rf::RecipientField(field);
    root.set_content(view);
    root.resize(500, 200);
    root.show();
    kit::testing::run_pending();
    // The keys are sent to the inner input rather than to the field around it, so the focus goes
    // there first.
    view->input()->setFocus();
    QTest::keyClicks(view->input(), "an");
    kit::testing::run_pending();
    ASSERT_FALSE(asked.empty());
    // Just the last question is fixed: the provider may have been asked for "a" on the way to
    // "an". The assertion above keeps back() off an empty vector.
    EXPECT_EQ(asked.back(), "an");
    ASSERT_EQ(field.read().suggestions.size(), 1u);
    EXPECT_EQ(field.read().suggestions[0].address, "anna@example.org");
}

TEST(ComposeShowRowButtons, NameTheRowAndReportEveryClick) {
    struct Case {
        se::HiddenRow row;
        const char* language;
        const char* id;
        const char* label;
        const char* tooltip;
    };
    // The ids and labels are the same in both languages; the tooltip is the part that gets
    // translated.
    const Case cases[] = {
        {se::HiddenRow::Cc, "de", "show-cc", "Cc", "Zeile „Cc“ einblenden"},
        {se::HiddenRow::Bcc, "de", "show-bcc", "Bcc", "Zeile „Bcc“ einblenden"},
        {se::HiddenRow::Cc, "en", "show-cc", "Cc", "Show the Cc line"},
        {se::HiddenRow::Bcc, "en", "show-bcc", "Bcc", "Show the Bcc line"},
    };
    for (const Case& c : cases) {
        use_language(c.language);
        // Declared before the parent, so the counter outlives the button whose callback writes to
        // it.
        int clicks = 0;
        QWidget parent;
        kit::Button* button = se::show_row_button(
            c.row, [&clicks] { ++clicks; }, &parent);
        parent.resize(200, 60);
        parent.show();
        EXPECT_EQ(button->objectName().toStdString(), c.id);
        EXPECT_EQ(button->text().toStdString(), c.label);
        EXPECT_EQ(button->toolTip().toStdString(), c.tooltip);
        EXPECT_EQ(button->button_size(), kit::ButtonSize::Small);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        // Two clicks must give two calls. A button that hid or disabled itself after the first
        // would stop at 1; showing the row is left to the caller.
        EXPECT_EQ(clicks, 2) << c.id;
    }
}

// Clicking the level that is set goes back to normal, and clicking the other level switches
// straight to it. The last case starts at low: low gives normal, high gives high, and low then
// gives low without passing through normal.
TEST(ComposeImportance, ClicksStepBetweenTheLevelAndNormal) {
    struct Case {
        std::uint8_t start;
        std::vector<std::uint8_t> clicks; // the toggle clicked each time
        std::vector<std::uint8_t> after;  // the importance after each click
    };
    const Case cases[] = {
        {se::kImportanceNormal,
         {se::kImportanceHigh, se::kImportanceHigh},
         {se::kImportanceHigh, se::kImportanceNormal}},
        {se::kImportanceHigh, {se::kImportanceLow}, {se::kImportanceLow}},
        {se::kImportanceLow,
         {se::kImportanceLow, se::kImportanceHigh, se::kImportanceLow},
         {se::kImportanceNormal, se::kImportanceHigh, se::kImportanceLow}},
    };
    use_language("en");
    for (const Case& c : cases) {
        std::uint8_t importance = c.start;
        for (std::size_t i = 0; i < c.clicks.size(); ++i) {
            // Built anew for every click, as every render of the ribbon does.
            auto command =
                se::importance_command("inline", c.clicks[i], importance,
                                       [&importance](std::uint8_t level) { importance = level; });
            // The handler is called directly with a null argument, so it has to work from what the
            // command was built with.
            command.on_click(nullptr);
            // The cast matters for the message: a std::uint8_t would be streamed as a character.
            EXPECT_EQ(importance, c.after[i]) << int(c.start) << " click " << i;
        }
    }
}

TEST(ComposeImportance, TogglesAreNamedAndSelectedByTheirLevel) {
    use_language("de");
    for (std::uint8_t current : {se::kImportanceLow, se::kImportanceNormal, se::kImportanceHigh}) {
        auto high = se::importance_command("window", se::kImportanceHigh, current, {});
        auto low = se::importance_command("window", se::kImportanceLow, current, {});
        // The first argument becomes the start of the id, so the same toggle can stand in several
        // places: "window" here gives "window-importance-high".
        EXPECT_EQ(high.id.str(), "window-importance-high");
        EXPECT_EQ(low.id.str(), "window-importance-low");
        EXPECT_EQ(high.label, "Wichtigkeit: hoch");
        EXPECT_EQ(low.label, "Wichtigkeit: niedrig");
        EXPECT_EQ(high.tooltip,
                  std::optional<std::string>(
                      "Als wichtig kennzeichnen. Der Empfänger sieht ein Ausrufezeichen."));
        EXPECT_EQ(low.tooltip, std::optional<std::string>("Als weniger wichtig kennzeichnen"));
        EXPECT_EQ(high.selected, current == se::kImportanceHigh);
        EXPECT_EQ(low.selected, current == se::kImportanceLow);
        // With normal importance both comparisons are false, so neither toggle is selected; both
        // at once must not happen at any level.
        EXPECT_FALSE(high.selected && low.selected);
        EXPECT_TRUE(high.icon_color.has_value());
        // A toggle without a setter ignores the click.
        high.on_click(nullptr);
    }
}

TEST(ComposeAttachmentChip, ShowsNameAndSizeAndRemovesThroughItsButton) {
    use_language("en");
    kit::Root root;
    // The number given to the chip ends up in the id of its remove button, "attachment-remove-2",
    // which tells the buttons of several chips apart.
    auto* chip = new se::AttachmentChip(2);
    int removed = 0;
    chip->set_values("report.pdf", "1536", [&removed] { ++removed; });
    root.set_content(chip);
    root.resize(320, 40);
    root.show();
    kit::testing::run_pending();
    EXPECT_EQ(chip->name_text(), "report.pdf");
    EXPECT_EQ(chip->size_text(), "1536");
    // The accessible name joins the name and the size, so a screen reader gets both from the chip
    // itself.
    EXPECT_EQ(chip->accessibleName(), "report.pdf, 1536");
    EXPECT_EQ(chip->remove_button()->objectName(), "attachment-remove-2");
    EXPECT_EQ(chip->remove_button()->toolTip(), "Remove attachment");
    QTest::mouseClick(chip->remove_button(), Qt::LeftButton);
    kit::testing::run_pending();
    // The chip reports the click through the callback given to set_values().
    EXPECT_EQ(removed, 1);

    // The border is drawn in the theme's border colour at the chip's edge.
    const QImage image = kit::testing::grab(chip);
    const ui_kit::Rgba border = ui_kit::App::current().theme().color("border");
    // Samples the middle of the top edge; y = 0.5 lies within the first row of pixels.
    const QColor edge = kit::testing::pixel(image, QPointF(chip->width() / 2.0, 0.5));
    // Up to 40 per channel is allowed, which leaves room for a border blended with what lies
    // behind it.
    EXPECT_NEAR(edge.red(), border.r, 40);
    EXPECT_NEAR(edge.green(), border.g, 40);
    EXPECT_NEAR(edge.blue(), border.b, 40);
}

// A file name comes from outside, and Qt widgets may take text that looks like markup for rich
// text. The name must come back unchanged, and the search through the whole root must find
// nothing, both by default and for "<table>".
TEST(ComposeAttachmentChip, AFileNameThatLooksLikeMarkupHoversAsWritten) {
    use_language("en");
    const std::string name = kit::testing::hostile_text() + ".pdf";
    kit::Root root;
    auto* chip = new se::AttachmentChip(0);
    chip->set_values(name, "1536", [] {});
    root.set_content(chip);
    root.resize(320, 40);
    root.show();
    kit::testing::run_pending();
    EXPECT_EQ(chip->name_text().toStdString(), name);
    EXPECT_EQ(kit::testing::markup_guesses(&root), std::vector<std::string>());
    EXPECT_EQ(kit::testing::markup_guesses(&root, "<table>"), std::vector<std::string>());
}

TEST(ComposeOptionBadge, IconAndLabelFourPixelsApart) {
    kit::Root root;
    auto* badge = new se::OptionBadge(ostrel_ui::icons::AppIcon::MailCheck, "Request read receipt");
    root.set_content(badge);
    root.show();
    kit::testing::run_pending();
    EXPECT_EQ(badge->text(), "Request read receipt");
    const auto* icon = badge->findChild<kit::Icon*>();
    ASSERT_NE(icon, nullptr);
    // The label is taken as the last widget below the badge, so a widget added after it would be
    // measured in its place.
    const QWidget* label = badge->findChildren<QWidget*>().last();
    EXPECT_EQ(icon->width(), 16);
    // QRect::right() is the last column inside the rectangle, hence the extra 1. An icon 16 wide
    // at 0 has its right at 15, and a label starting at 20 gives 20 - 15 - 1 = 4.
    EXPECT_EQ(label->geometry().left() - icon->geometry().right() - 1, 4);
}

} // namespace
