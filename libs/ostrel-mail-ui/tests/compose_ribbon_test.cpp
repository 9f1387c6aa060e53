// The compose ribbon's commands: ids by place, the send-later command as a menu or disabled
// with its explanation, the send-later menu's entries and what they hand on, the read-receipt
// toggle, and the formatting groups of a real editor with the mail texts.

#include <compose_fixture.hpp>
#include <gtest/gtest.h>
#include <map>
#include <ostrel_mail_ui/compose_ribbon.hpp>
#include <rich_text/editor.hpp>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace se = ostrel_mail_ui::session;
namespace rb = ostrel_ui::ribbon;
namespace kit = ui_kit::widgets;
namespace cs = ostrel_core::store;
using compose_fixture::use_language;

std::vector<std::string> menu_labels(const kit::MenuBuilder& build) {
    kit::Menu menu;
    build(menu);
    std::vector<std::string> out;
    for (const kit::MenuEntry& entry : menu.entries()) {
        if (const auto* item = std::get_if<kit::MenuItem>(&entry))
            out.push_back(item->label);
        else if (std::holds_alternative<kit::MenuSeparator>(entry))
            out.push_back("---");
    }
    return out;
}

void choose(const kit::MenuBuilder& build, std::size_t index) {
    kit::Menu menu;
    build(menu);
    std::get<kit::MenuItem>(menu.entries().at(index)).on_choose();
}

TEST(ComposeRibbonCommands, IdsCarryThePlacePrefix) {
    use_language("en");
    for (const char* prefix : {"inline", "window"}) {
        const std::string p(prefix);
        EXPECT_EQ(se::attach_command(prefix, {}).id.str(), p + "-attach");
        EXPECT_EQ(se::signature_command(prefix, {}).id.str(), p + "-signature");
        EXPECT_EQ(se::receipt_command(prefix, false, {}).id.str(), p + "-receipt");
        EXPECT_EQ(se::send_later_command(prefix, true, {}).id.str(), p + "-send-later");
    }
}

TEST(ComposeRibbonCommands, SendLaterIsAMenuWhenOfferedAndDisabledWithTheReasonOtherwise) {
    struct Case {
        const char* language;
        bool available;
        const char* tooltip;
    };
    const Case cases[] = {
        {"en", true,
         "The server sends the message at the chosen time, even if velkMail is closed then."},
        {"en", false, "The server does not offer scheduled sending."},
        {"de", false, "Der Server bietet kein geplantes Senden an."},
    };
    for (const Case& c : cases) {
        use_language(c.language);
        rb::RibbonCommand command =
            se::send_later_command("inline", c.available, se::send_later_menu({}, {}, {}));
        EXPECT_EQ(command.tooltip, std::optional<std::string>(c.tooltip)) << c.language;
        EXPECT_EQ(command.disabled, !c.available);
        EXPECT_EQ(static_cast<bool>(command.menu), c.available);
    }
}

TEST(ComposeRibbonCommands, SendLaterMenuHandsOnTheChosenTimeOrAsksForOne) {
    use_language("en");
    std::vector<cs::Instant> sent;
    int asked = 0;
    auto send_at = [&sent](cs::Instant at) { sent.push_back(at); };
    auto ask = [&asked] { ++asked; };

    EXPECT_EQ(menu_labels(se::send_later_menu({}, send_at, ask)),
              (std::vector<std::string>{"---", "Choose a time …"}));

    auto menu = se::send_later_menu(
        {{"Tomorrow 08:00", {1'800'000'000, 0}}, {"Monday 08:00", {1'800'200'000, 5}}}, send_at,
        ask);
    EXPECT_EQ(menu_labels(menu), (std::vector<std::string>{"Tomorrow 08:00", "Monday 08:00", "---",
                                                           "Choose a time …"}));
    choose(menu, 1);
    choose(menu, 3);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (cs::Instant{1'800'200'000, 5}));
    EXPECT_EQ(asked, 1);
}

TEST(ComposeRibbonCommands, ReceiptToggleShowsTheFlagAndReportsClicks) {
    use_language("de");
    bool requested = false;
    for (int click = 0; click < 2; ++click) {
        rb::RibbonCommand toggle =
            se::receipt_command("window", requested, [&requested] { requested = !requested; });
        EXPECT_EQ(toggle.selected, requested);
        EXPECT_EQ(toggle.label, "Lesebestätigung anfordern");
        toggle.on_click(nullptr);
    }
    EXPECT_FALSE(requested);
}

TEST(ComposeRibbonCommands, AttachRunsThePickerWithTheWindow) {
    use_language("de");
    QWidget window;
    QWidget* picked_in = nullptr;
    rb::RibbonCommand attach =
        se::attach_command("inline", [&picked_in](QWidget* w) { picked_in = w; });
    EXPECT_EQ(attach.label, "Anhängen");
    EXPECT_EQ(attach.tooltip,
              std::optional<std::string>("Dateien anhängen (auch per Ziehen oder Strg+V)"));
    attach.on_click(&window);
    EXPECT_EQ(picked_in, &window);
}

TEST(ComposeEditorRibbon, FormattingGroupsWithTheMailTexts) {
    struct Case {
        const char* language;
        const char* shrink_tip;
        const char* grow_tip;
        const char* bold_tip;
    };
    const Case cases[] = {
        {"en", "Decrease font size (Ctrl+[) · now default",
         "Increase font size (Ctrl+]) · now default", "Bold (Ctrl+B)"},
        {"de", "Schrift kleiner (Strg+[) · jetzt Standard",
         "Schrift größer (Strg+]) · jetzt Standard", "Fett (Strg+B)"},
    };
    for (const Case& c : cases) {
        use_language(c.language);
        auto editor = rich_text::editor::RichTextEditor::create(ui_kit::App::current());
        const auto groups = se::editor_ribbon("window", editor, nullptr);
        std::map<std::string, std::optional<std::string>> tips;
        for (const rb::RibbonGroup& group : groups)
            for (const rb::RibbonCommand& command : group)
                tips[command.id.str()] = command.tooltip;
        EXPECT_EQ(tips["window-shrink"], std::optional<std::string>(c.shrink_tip));
        EXPECT_EQ(tips["window-grow"], std::optional<std::string>(c.grow_tip));
        EXPECT_EQ(tips["window-bold"], std::optional<std::string>(c.bold_tip));
        const auto texts = se::editor_ribbon_texts();
        EXPECT_EQ(texts.shrink_tooltip(std::uint16_t(14)),
                  std::string(c.language) == "de" ? "Schrift kleiner (Strg+[) · jetzt 14 pt"
                                                  : "Decrease font size (Ctrl+[) · now 14 pt");
    }
    use_language("de");
    EXPECT_EQ(se::more_commands_label(), "Weitere Befehle");
}

} // namespace
