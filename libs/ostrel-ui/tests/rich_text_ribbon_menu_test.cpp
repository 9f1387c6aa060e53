#include "rich_text_editor_fixture.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/rich_text_ribbon/rich_text_ribbon.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <set>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace doc = rte_model::doc;
namespace rtr = ostrel_ui::rich_text_ribbon;
namespace w = ui_kit::widgets;
using rich_text_fixture::editor_of;
using rich_text_fixture::paragraph;
using rich_text_fixture::StateEditor;

rtr::RichTextRibbonTexts english_texts() {
    auto tip = [](std::string text) {
        return [text](std::optional<std::uint16_t> size) {
            return text + (size ? " · now " + std::to_string(*size) + " pt" : " · now default");
        };
    };
    return {"Undo",
            "Undo (Ctrl+Z)",
            "Redo",
            "Redo (Ctrl+Y)",
            "Decrease Font Size",
            tip("Decrease font size (Ctrl+[)"),
            "Increase Font Size",
            tip("Increase font size (Ctrl+])"),
            "Bold",
            "Bold (Ctrl+B)",
            "Italic",
            "Italic (Ctrl+I)",
            "Underline",
            "Underline (Ctrl+U)",
            "Strikethrough",
            "Strikethrough (Ctrl+Shift+X)"};
}

std::vector<ostrel_ui::ribbon::RibbonCommand>
flat(const std::vector<ostrel_ui::ribbon::RibbonGroup>& groups) {
    std::vector<ostrel_ui::ribbon::RibbonCommand> all;
    for (const auto& group : groups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

const ostrel_ui::ribbon::RibbonCommand&
command(const std::vector<ostrel_ui::ribbon::RibbonCommand>& all, const std::string& id) {
    for (const auto& c : all)
        if (c.id.str() == id)
            return c;
    ADD_FAILURE() << "no command " << id;
    std::abort();
}

// The entries of a built menu: labels, "-" for a separator, and the checked labels.
struct Shape {
    std::vector<std::string> labels;
    std::set<std::string> checked;
};

Shape shape_of(const w::Menu& menu) {
    Shape shape;
    for (const w::MenuEntry& entry : menu.entries()) {
        if (std::holds_alternative<w::MenuSeparator>(entry)) {
            shape.labels.push_back("-");
        } else if (const auto* item = std::get_if<w::MenuItem>(&entry)) {
            shape.labels.push_back(item->label);
            EXPECT_TRUE(item->checked.has_value()) << item->label << " carries a check state";
            EXPECT_TRUE(static_cast<bool>(item->paint)) << item->label << " draws itself";
            if (item->checked.value_or(false))
                shape.checked.insert(item->label);
        } else {
            shape.labels.push_back("submenu");
        }
    }
    return shape;
}

w::Menu build(const w::MenuBuilder& builder, QWidget* window = nullptr) {
    w::Menu menu(window);
    builder(menu);
    return menu;
}

const w::MenuItem& item_labelled(const w::Menu& menu, const std::string& label) {
    for (const w::MenuEntry& entry : menu.entries())
        if (const auto* item = std::get_if<w::MenuItem>(&entry); item && item->label == label)
            return *item;
    ADD_FAILURE() << "no item " << label;
    std::abort();
}

// Records the font of every piece of text painted on it.
class TextRecorder final : public QPaintDevice {
public:
    class Engine final : public QPaintEngine {
    public:
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override {
            fonts.push_back(item.font());
            texts.push_back(item.text());
        }
        Type type() const override { return QPaintEngine::User; }
        std::vector<QFont> fonts;
        std::vector<QString> texts;
    };

    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return 300;
        case PdmHeight:
            return 30;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 1;
        }
    }
    mutable Engine engine;
};

void set_mode(ui_kit::ThemeMode::Choice choice) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

class RichTextRibbonMenus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ostrel_ui::icons::install_icon_assets();
        ostrel_ui::theme::install_themes(ui_kit::App::current());
    }
    void TearDown() override { set_mode(ui_kit::ThemeMode::Choice::System); }
};

TEST_F(RichTextRibbonMenus, TheCommandsCarryPrefixedIdsIconOnlyAndEitherAHandlerOrAMenu) {
    auto editor = std::make_shared<StateEditor>();
    auto groups = rtr::rich_text_commands("window", editor, english_texts());
    const std::vector<std::string> ids = {
        "undo",      "redo",      "font",     "shrink",     "grow",        "bold",
        "italic",    "underline", "strike",   "text-color", "highlight",   "clear-formatting",
        "bullets",   "numbers",   "outdent",  "indent",     "align-start", "align-center",
        "align-end", "link",      "image-alt"};
    auto all = flat(groups);
    ASSERT_EQ(all.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto& c = all[i];
        EXPECT_EQ(c.id.str(), "window-" + ids[i]);
        EXPECT_TRUE(c.icon_only) << ids[i];
        bool menu = ids[i] == "font" || ids[i] == "text-color" || ids[i] == "highlight";
        EXPECT_EQ(static_cast<bool>(c.menu), menu) << ids[i];
        EXPECT_EQ(static_cast<bool>(c.on_click), !menu) << ids[i];
        EXPECT_FALSE(c.dropdown) << ids[i];
        EXPECT_FALSE(c.icon_color.has_value()) << ids[i];
        EXPECT_TRUE(c.tooltip.has_value()) << ids[i];
    }
    EXPECT_EQ(command(all, "window-bold").tooltip, "Bold (Ctrl+B)");
    EXPECT_EQ(command(all, "window-shrink").tooltip, "Decrease font size (Ctrl+[) · now default");
    EXPECT_EQ(command(all, "window-highlight").tooltip, "Text highlight color");
    EXPECT_TRUE(command(all, "window-undo").disabled);
    EXPECT_TRUE(command(all, "window-align-start").selected);

    auto signature = flat(rtr::rich_text_commands("opt-sig", editor, english_texts()));
    EXPECT_EQ(signature.front().id.str(), "opt-sig-undo");
    EXPECT_EQ(signature.back().id.str(), "opt-sig-image-alt");
}

TEST_F(RichTextRibbonMenus, CommandsAndMenuEntriesKeepTheEditorAliveUntilTheyAreDropped) {
    auto editor = std::make_shared<StateEditor>();
    std::weak_ptr<StateEditor> watch = editor;
    auto groups = rtr::rich_text_commands("event", editor, english_texts());
    editor.reset();
    ASSERT_FALSE(watch.expired());
    auto font_builder = groups[1][0].menu;
    w::Menu menu = build(font_builder);
    groups.clear();
    EXPECT_FALSE(watch.expired()) << "the font menu's builder still holds it";
    font_builder = {};
    EXPECT_FALSE(watch.expired()) << "the menu's entries still hold it";
    menu = w::Menu();
    EXPECT_TRUE(watch.expired());
}

TEST_F(RichTextRibbonMenus, TheFontMenuListsTheElevenWhenNoneIsInstalledAndMarksOnlyAnExactFamily) {
    const auto installed = QFontDatabase::families();
    for (const auto& family : rtr::default_format_texts().font_list)
        ASSERT_FALSE(installed.contains(QString::fromStdString(family), Qt::CaseInsensitive))
            << family << " is installed here; this case needs none of the list";

    const std::vector<std::string> all = {
        "Default font", "-",       "Arial",    "Calibri", "Cambria",         "Consolas",
        "Courier New",  "Georgia", "Segoe UI", "Tahoma",  "Times New Roman", "Trebuchet MS",
        "Verdana"};
    struct Case {
        const char* what;
        std::vector<doc::Block> blocks;
        std::optional<std::string> family;
        std::set<std::string> checked;
    };
    const std::vector<Case> cases = {
        {"default font", {paragraph("x")}, std::nullopt, {"Default font"}},
        {"a family of the list", {paragraph("x")}, "Georgia", {"Georgia"}},
        {"the list's family in other case", {paragraph("x")}, "arial", {}},
        {"a pasted family outside the list", {paragraph("x")}, "DejaVu Sans", {}},
    };
    for (const Case& c : cases) {
        auto editor = editor_of(c.blocks);
        if (c.family) {
            editor->st.set_font_family(c.family);
            ASSERT_EQ(editor->st.current_style().font_family, c.family) << c.what;
        }
        auto commands = flat(rtr::rich_text_commands("window", editor, english_texts()));
        Shape shape = shape_of(build(command(commands, "window-font").menu));
        EXPECT_EQ(shape.labels, all) << c.what;
        EXPECT_EQ(shape.checked, c.checked) << c.what;
    }
}

TEST_F(RichTextRibbonMenus, EachFamilyEntryIsDrawnInItsOwnFamilyAndTheDefaultInTheMenuFont) {
    auto editor = std::make_shared<StateEditor>();
    w::Menu menu =
        build(rtr::font_menu(editor, {"Courier New", "Georgia"}, std::nullopt, "Default font"));
    QFont menu_font("DejaVu Sans");
    menu_font.setPixelSize(14);
    for (const char* label : {"Default font", "Courier New", "Georgia"}) {
        TextRecorder device;
        {
            QPainter painter(&device);
            w::MenuItemLook look{menu_font, QColor(Qt::black), false, false};
            item_labelled(menu, label).paint(painter, QRectF(28, 0, 200, 30), look);
        }
        ASSERT_EQ(device.engine.texts.size(), 1u) << label;
        EXPECT_EQ(device.engine.texts[0], label);
        const QFont& used = device.engine.fonts[0];
        std::string expected = std::string(label) == "Default font" ? "DejaVu Sans" : label;
        EXPECT_EQ(used.families().value(0).toStdString(), expected) << label;
        EXPECT_EQ(used.pixelSize(), 14) << label;
    }
}

TEST_F(RichTextRibbonMenus, AColourEntryShowsItsSwatchAndTheNoneEntryAnEmptyFrame) {
    auto editor = std::make_shared<StateEditor>();
    auto groups = flat(rtr::rich_text_commands("window", editor, english_texts()));
    for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
        set_mode(choice);
        const QColor border = w::qcolor(ui_kit::App::current().theme().color("border"));
        struct Case {
            const char* menu;
            const char* label;
            std::optional<QColor> fill; // none: unfilled
        };
        for (Case c : {Case{"window-text-color", "Red", QColor(0xC0, 0x00, 0x00)},
                       Case{"window-text-color", "Gray", QColor(0x59, 0x59, 0x59)},
                       Case{"window-text-color", "Automatic", std::nullopt},
                       Case{"window-highlight", "Green", QColor(0xB7, 0xF0, 0xB1)},
                       Case{"window-highlight", "No highlight", std::nullopt}}) {
            w::Menu menu = build(command(groups, c.menu).menu);
            for (bool rtl : {false, true}) {
                QImage image(220, 30, QImage::Format_ARGB32_Premultiplied);
                const QColor paper(0x12, 0x34, 0x56);
                image.fill(paper);
                const QRectF content(28, 0, 176, 30);
                {
                    QPainter painter(&image);
                    painter.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
                    w::MenuItemLook look{QFont("DejaVu Sans"), QColor(Qt::white), false, false};
                    item_labelled(menu, c.label).paint(painter, content, look);
                }
                QRectF swatch = rtr::color_swatch_rect(content, rtl);
                EXPECT_EQ(swatch.size(), QSizeF(16, 16));
                EXPECT_EQ(swatch.center().y(), 15);
                EXPECT_EQ(rtl ? swatch.right() : swatch.left(), rtl ? 204 : 28);
                QColor centre = image.pixelColor(swatch.center().toPoint());
                EXPECT_EQ(centre, c.fill.value_or(paper)) << c.label << " rtl " << rtl;
                QColor edge = image.pixelColor(QPoint(int(swatch.center().x()), int(swatch.top())));
                EXPECT_NEAR(edge.red(), border.red(), 40) << c.label;
                EXPECT_NEAR(edge.green(), border.green(), 40) << c.label;
                EXPECT_NEAR(edge.blue(), border.blue(), 40) << c.label;
            }
        }
    }
}

TEST_F(RichTextRibbonMenus, AColourMenuMarksTheCaretsColourOnly) {
    struct Case {
        const char* what;
        std::optional<std::uint32_t> color;
        std::optional<std::uint32_t> highlight;
        std::set<std::string> text_checked;
        std::set<std::string> highlight_checked;
    };
    for (const Case& c : {
             Case{"no colours", std::nullopt, std::nullopt, {"Automatic"}, {"No highlight"}},
             Case{"green text", 0x2E7D32, std::nullopt, {"Green"}, {"No highlight"}},
             Case{"colours outside the tables", 0x123456, 0x2E7D32, {}, {}},
             Case{"highlight green", std::nullopt, 0xB7F0B1, {"Automatic"}, {"Green"}},
         }) {
        auto editor = std::make_shared<StateEditor>();
        editor->st.set_text_color(c.color);
        editor->st.set_highlight(c.highlight);
        auto all = flat(rtr::rich_text_commands("inline", editor, english_texts()));
        Shape text = shape_of(build(command(all, "inline-text-color").menu));
        Shape highlight = shape_of(build(command(all, "inline-highlight").menu));
        EXPECT_EQ(text.labels, (std::vector<std::string>{"Automatic", "-", "Red", "Orange", "Green",
                                                         "Blue", "Purple", "Gray"}))
            << c.what;
        EXPECT_EQ(highlight.labels,
                  (std::vector<std::string>{"No highlight", "-", "Yellow", "Green", "Turquoise",
                                            "Pink", "Gray"}))
            << c.what;
        EXPECT_EQ(text.checked, c.text_checked) << c.what;
        EXPECT_EQ(highlight.checked, c.highlight_checked) << c.what;
    }
}

// A window with the editor's widget, another focusable widget and a button that opens menus.
class RichTextRibbonChoices : public RichTextRibbonMenus {
protected:
    void SetUp() override {
        window_ = w::open_window({"velkMail", 500, 300}, [&](auto&) {
            auto* holder = new QWidget;
            auto* layout = new QVBoxLayout(holder);
            trigger_ = new w::Button;
            trigger_->setObjectName("window-font");
            other_ = new QWidget;
            other_->setFocusPolicy(Qt::StrongFocus);
            view_ = new QWidget;
            view_->setFocusPolicy(Qt::StrongFocus);
            layout->addWidget(trigger_);
            layout->addWidget(other_);
            layout->addWidget(view_);
            return holder;
        });
        QApplication::setActiveWindow(window_.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.window()));
        editor_->view = view_;
    }
    void TearDown() override {
        window_.window()->close();
        RichTextRibbonMenus::TearDown();
    }

    // Opens the command's menu under the trigger and clicks the entry labelled `label`.
    void choose(const std::string& id, const std::string& label) {
        other_->setFocus();
        auto all = flat(rtr::rich_text_commands("window", editor_, english_texts()));
        trigger_->setObjectName(QString::fromStdString(id));
        QPointer<w::MenuPopup> popup = w::open_dropdown(trigger_, command(all, id).menu);
        ASSERT_TRUE(popup);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        EXPECT_EQ(popup->objectName().toStdString(), "dropdown-menu:" + id);
        QAction* target = nullptr;
        for (QAction* action : popup->entry_actions())
            if (action->text().toStdString() == label)
                target = action;
        ASSERT_NE(target, nullptr) << label;
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(target).center());
        w::testing::run_pending();
        EXPECT_TRUE(!popup || !popup->isVisible());
    }

    w::WindowHandle window_;
    w::Button* trigger_ = nullptr;
    QWidget* other_ = nullptr;
    QWidget* view_ = nullptr;
    std::shared_ptr<StateEditor> editor_ = std::make_shared<StateEditor>();
};

TEST_F(RichTextRibbonChoices, AColourChoiceSetsOrRemovesTheColourAndFocusesTheEditor) {
    choose("window-text-color", "Red");
    EXPECT_EQ(editor_->st.current_style().color, 0xC00000u);
    EXPECT_EQ(QApplication::focusWidget(), view_);

    choose("window-highlight", "Green");
    EXPECT_EQ(editor_->st.current_style().highlight, 0xB7F0B1u);
    EXPECT_EQ(editor_->st.current_style().color, 0xC00000u);
    EXPECT_EQ(QApplication::focusWidget(), view_);

    choose("window-text-color", "Automatic");
    EXPECT_EQ(editor_->st.current_style().color, std::nullopt);
    EXPECT_EQ(editor_->st.current_style().highlight, 0xB7F0B1u);

    choose("window-highlight", "No highlight");
    EXPECT_EQ(editor_->st.current_style().highlight, std::nullopt);
    EXPECT_EQ(QApplication::focusWidget(), view_);
}

TEST_F(RichTextRibbonChoices, AFontChoiceSetsTheFamilyOfTheSelectionAndDefaultFontRemovesIt) {
    editor_->st.insert_text("word");
    editor_->st.select_all();
    choose("window-font", "Georgia");
    EXPECT_EQ(editor_->st.document().block(0).runs.at(0).style.font_family, "Georgia");
    EXPECT_EQ(QApplication::focusWidget(), view_);

    choose("window-font", "Default font");
    EXPECT_EQ(editor_->st.document().block(0).runs.at(0).style.font_family, std::nullopt);
    EXPECT_EQ(QApplication::focusWidget(), view_);
}

TEST_F(RichTextRibbonChoices, TheOpenMenuPutsTheSwatchAtTheStartEdgeInEitherDirection) {
    auto all = flat(rtr::rich_text_commands("window", editor_, english_texts()));
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        window_.window()->setLayoutDirection(direction);
        QPointer<w::MenuPopup> popup =
            w::open_dropdown(trigger_, command(all, "window-text-color").menu);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        QAction* red = nullptr;
        for (QAction* action : popup->entry_actions())
            if (action->text() == "Red")
                red = action;
        ASSERT_NE(red, nullptr);
        for (double scale : {1.0, 2.0}) {
            QImage image = w::testing::grab(popup, scale);
            const QRect row = popup->actionGeometry(red);
            std::vector<int> red_columns;
            for (int x = 0; x < popup->width(); ++x)
                if (w::testing::pixel(image, QPointF(x + 0.5, row.center().y() + 0.5)) ==
                    QColor(0xC0, 0x00, 0x00))
                    red_columns.push_back(x);
            ASSERT_FALSE(red_columns.empty()) << direction << " at " << scale;
            const int extent = red_columns.back() - red_columns.front() + 1;
            EXPECT_GE(extent, 12) << direction;
            EXPECT_LE(extent, 16) << direction;
            if (direction == Qt::LeftToRight)
                EXPECT_LT(red_columns.back(), popup->width() / 2) << scale;
            else
                EXPECT_GT(red_columns.front(), popup->width() / 2) << scale;
        }
        popup->close();
        w::testing::run_pending();
    }
}

TEST_F(RichTextRibbonChoices, AClickOnBoldMakesTheCaretBoldAndFocusesTheEditorButLinkDoesNot) {
    auto all = flat(rtr::rich_text_commands("window", editor_, english_texts()));
    other_->setFocus();
    command(all, "window-bold").on_click(window_.window());
    EXPECT_TRUE(editor_->st.current_style().bold);
    EXPECT_EQ(QApplication::focusWidget(), view_);
    auto again = flat(rtr::rich_text_commands("window", editor_, english_texts()));
    EXPECT_TRUE(command(again, "window-bold").selected);

    other_->setFocus();
    command(all, "window-link").on_click(window_.window());
    command(all, "window-image-alt").on_click(window_.window());
    EXPECT_EQ(editor_->link_dialogs, 1);
    EXPECT_EQ(editor_->alt_text_dialogs, 1);
    EXPECT_EQ(editor_->dialog_window, window_.window());
    EXPECT_EQ(QApplication::focusWidget(), other_);
}

} // namespace
