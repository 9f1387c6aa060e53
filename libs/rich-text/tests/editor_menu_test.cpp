// The editor's context menu: its sections and which entries are enabled over real documents and
// the clipboard, what the size, spelling and command entries do, and the one menu the keyboard
// opens, offscreen with real key events on the virtual clock.

#include "editor_fixture.hpp"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyleFactory>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <rich_text/editor.hpp>
#include <rich_text/editor_actions.hpp>
#include <rich_text/editor_menu.hpp>
#include <rich_text/editor_view.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/clipboard.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>
#include <vector>

namespace {

using rich_text_test::block_of;
using rich_text_test::png_image;
using rich_text_test::text_run;

namespace doc = rte_model::doc;
namespace ed = rich_text::editor;
namespace kit = ui_kit::widgets;
using ed::RichTextEditor;
using rte_model::doc::Position;
using Ctx = RichTextEditor::Ctx;

// Static initialisation registers the environment before main() can run the tests, as googletest
// requires. googletest takes over the pointer and deletes it, so nothing here may free it.
testing::Environment* const widget_environment =
    testing::AddGlobalTestEnvironment(new rich_text_test::EditorWidgetEnvironment());

// The clipboard is not part of the fixture and keeps what an earlier test left in it. Tests that
// compare whether the paste entries are enabled therefore set its contents themselves first.
void clipboard_text(const QString& text) {
    auto item = std::make_unique<QMimeData>();
    item->setText(text);
    kit::clipboard().set_contents(std::move(item));
}

// Seven proposals for any word, asked off the main thread.
class SevenProposals final : public ed::SpellChecker {
public:
    // The result has the length of the input, one false per word.
    std::vector<bool> check_words(const std::vector<std::string>& words,
                                  const std::string&) const override {
        return std::vector<bool>(words.size(), false);
    }
    // Seven is two more than the menu shows, so a missing limit would be visible: "Tex" and "Ted"
    // must not appear.
    std::vector<std::string> suggestions(const std::string&, const std::string&) const override {
        return {"The", "Tea", "Ten", "Toe", "Tee", "Tex", "Ted"};
    }
};

// An entry as the menu shows it: "-" for a separator, the label with "(off)" when disabled.
std::vector<std::string> shown(const kit::Menu& menu) {
    std::vector<std::string> out;
    // An entry that is neither a separator nor a plain item adds nothing to the list, so a
    // comparison with an expected list does not notice it.
    for (const auto& entry : menu.entries()) {
        if (std::holds_alternative<kit::MenuSeparator>(entry))
            out.push_back("-");
        else if (const auto* item = std::get_if<kit::MenuItem>(&entry))
            out.push_back(item->label + (item->disabled ? " (off)" : ""));
    }
    return out;
}

// Each test gets its own app and editor. Members are built in the order they stand and destroyed
// in reverse: the editor needs the app, and the subscription writes into `events`, so it has to
// stand after both and goes first.
class EditorMenuTest : public testing::Test {
protected:
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    ui_kit::Handle<RichTextEditor> editor = RichTextEditor::create(*app);
    std::vector<ed::RichTextEvent> events;
    ui_kit::Subscription events_subscription = ui_kit::subscribe<ed::RichTextEvent>(
        editor, [this](const ed::RichTextEvent& e) { events.push_back(e); });

    // Puts the editor into a known state: new blocks, then a selection, then an empty event list.
    // A caret is a selection whose anchor and head are equal.
    void load(std::vector<doc::Block> blocks, Position anchor, Position head) {
        editor.update([&](RichTextEditor& e, Ctx& cx) {
            e.set_document(std::move(blocks), cx);
            // The selection comes second because its positions refer to the blocks just set.
            e.update_state(
                [&](rte_model::state::EditorState& s) {
                    s.set_selection({anchor, head});
                },
                cx);
        });
        // Whatever the loading itself reported is dropped, so a test can compare `events` with
        // exactly what its own step causes.
        events.clear();
    }

    // Builds the menu directly, without a view or popup. The proposals are absent by default,
    // which differs from an empty list: an empty list stands for a lookup that found nothing.
    kit::Menu build(const ed::ContextMenuContext& context,
                    std::optional<RichTextEditor::Proposals> proposals = std::nullopt) {
        kit::Menu menu;
        // The entries get a weak handle to the editor, while their labels and disabled flags are
        // worked out from its state now. After a change of state a new menu has to be built to see
        // the new flags.
        ed::build_context_menu(menu, editor.downgrade(), editor.read(), context, proposals);
        return menu;
    }

    // Runs the callback of the first entry whose label matches exactly. It does not look at the
    // disabled flag, so a test that cares about it must check shown() as well.
    void choose(const kit::Menu& menu, const std::string& label) {
        for (const auto& entry : menu.entries())
            if (const auto* item = std::get_if<kit::MenuItem>(&entry);
                item && item->label == label) {
                // A failed assertion here leaves this helper but not the calling test, which goes
                // on with its next line.
                ASSERT_TRUE(item->on_choose) << label;
                item->on_choose();
                return;
            }
        FAIL() << "no entry " << label;
    }
    const RichTextEditor& e() const { return editor.read(); }
};

// The range from 0 to 3 covers the image's placeholder and nothing else, which is what makes
// selected_image() find it afterwards.
TEST_F(EditorMenuTest, AnImageGivesItsSizesAndAlternativeTextBeforeTheCommands) {
    clipboard_text("x");
    load({block_of({doc::Run::image_run(png_image(301, 201))})}, {0, 0}, {0, 3});
    ed::ContextMenuContext context;
    context.image = Position{0, 0};
    // A mark under the pointer does not show beside an image.
    context.mark = rte_model::spell::SpellMark{0, 0, 3, "x", {}, {}, false};
    // Both a mark and a proposal "y" are passed along with the image, yet neither "y" nor "Ignore"
    // may show up in the list below.
    const kit::Menu menu = build(context, std::vector<std::string>{"y"});
    EXPECT_EQ(shown(menu),
              (std::vector<std::string>{"Size (off)", "25 %", "50 %", "75 %", "100 %", "-",
                                        "Alternative text…", "-", "Cut", "Copy", "Paste",
                                        "Paste text only", "-", "Select all", "-", "Link…"}));
    // Half of 301 by 201 is 150.5 by 100.5, and both halves round up to 151 by 101.
    choose(menu, "50 %");
    const auto image = e().state.selected_image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image->width, 151u);
    EXPECT_EQ(image->image->height, 101u);
    // The percentage counts from the size in the image data, not from the size it has now: a
    // quarter of 301 is 75.25 and gives 75, whereas a quarter of the current 151 would give 38.
    // The menu built before the first change still works for this second one.
    choose(menu, "25 %");
    EXPECT_EQ(e().state.selected_image()->image->width, 75u);  // 75.25
    EXPECT_EQ(e().state.selected_image()->image->height, 50u); // 50.25
}

// A percentage needs the size held in the image data. Where that cannot be read, the entry must
// leave the document as it is rather than scale the stored 40 to 20.
TEST_F(EditorMenuTest, AnImageWhoseDataGivesNoSizeKeepsItsSize) {
    doc::InlineImage broken = png_image(40, 30);
    // Four bytes that are no image format; the stored width and height of 40 by 30 stay in place
    // beside them.
    broken.data = doc::make_image_bytes({1, 2, 3, 4});
    load({block_of({doc::Run::image_run(broken)})}, {0, 0}, {0, 3});
    ed::ContextMenuContext context;
    context.image = Position{0, 0};
    // Taken after load(), which edits the document itself. An equal revision later shows that no
    // edit happened at all, not merely that the width came out the same.
    const auto revision = e().state.revision();
    choose(build(context), "50 %");
    EXPECT_EQ(e().state.revision(), revision);
    EXPECT_EQ(e().state.selected_image()->image->width, 40u);
}

// A quote can be read and copied but not changed, so the entries that would edit it are disabled
// while the list keeps its length and order.
TEST_F(EditorMenuTest, InAQuoteOnlyCopyAndSelectAllStayEnabled) {
    clipboard_text("pasted");
    doc::Block quote = doc::Block::plain("quoted words");
    quote.kind = doc::Quote{1};
    struct Case {
        const char* name;
        doc::Block block;
        std::vector<std::string> expected;
    };
    // Both cases share the text, the selection and the clipboard, so the kind of the block alone
    // accounts for the different flags.
    for (const Case& c :
         {Case{"plain",
               doc::Block::plain("quoted words"),
               {"Cut", "Copy", "Paste", "Paste text only", "-", "Select all", "-", "Link…"}},
          Case{"quote",
               quote,
               {"Cut (off)", "Copy", "Paste (off)", "Paste text only (off)", "-", "Select all", "-",
                "Link… (off)"}}}) {
        SCOPED_TRACE(c.name);
        // The range from 0 to 6 spans "quoted". Without a selection Cut and Copy would be off in
        // the plain case too.
        load({c.block}, {0, 0}, {0, 6});
        EXPECT_EQ(shown(build({})), c.expected);
    }
    // A caret cuts and copies nothing; an empty clipboard pastes nothing.
    kit::clipboard().set_contents(std::make_unique<QMimeData>());
    load({doc::Block::plain("words")}, {0, 2}, {0, 2});
    // "Link…" stays enabled at a bare caret, unlike Cut and Copy, because a link can be inserted
    // without a selection.
    EXPECT_EQ(shown(build({})),
              (std::vector<std::string>{"Cut (off)", "Copy (off)", "Paste (off)",
                                        "Paste text only (off)", "-", "Select all", "-", "Link…"}));
}

// "see " takes offsets 0 to 4 and "here" 4 to 8, so the caret at 6 stands inside the link. No
// selection is needed for the link entries to appear.
TEST_F(EditorMenuTest, InALinkItIsEditedRemovedOrOpened) {
    load({block_of({text_run("see "), text_run("here", "https://example.org")})}, {0, 6}, {0, 6});
    kit::Menu menu = build({});
    const auto labels = shown(menu);
    // The last three labels are compared and the rest left out, since the paste entries depend on
    // a clipboard that this test does not set.
    EXPECT_EQ(std::vector<std::string>(labels.end() - 3, labels.end()),
              (std::vector<std::string>{"Edit link…", "Remove link", "Open link"}));
    const auto before = e().state.document();
    choose(menu, "Open link");
    // Opening is left to the owner: the editor reports the address in a single event and does not
    // touch the document.
    EXPECT_EQ(events, (std::vector<ed::RichTextEvent>{ed::OpenLink{"https://example.org"}}));
    EXPECT_EQ(e().state.document(), before);
    choose(menu, "Remove link");
    // back() is right whether the run keeps its place or joins the one before it, since neither
    // may carry a link any more.
    EXPECT_FALSE(e().state.document().block(0).runs.back().style.link);
}

// The command entries name the actions whose keys the menu shows; the link entries without a
// key name none.
TEST_F(EditorMenuTest, TheCommandEntriesCarryTheirActionsForTheKeyHints) {
    // Writes "label=action". An entry without an action ends in "=", as "Remove link=" does, and
    // separators are skipped.
    auto actions = [](const kit::Menu& menu) {
        std::vector<std::string> out;
        for (const auto& entry : menu.entries())
            if (const auto* item = std::get_if<kit::MenuItem>(&entry))
                out.push_back(item->label + "=" + item->action);
        return out;
    };
    load({block_of({text_run("see "), text_run("here", "https://example.org")})}, {0, 6}, {0, 6});
    EXPECT_EQ(actions(build({})),
              (std::vector<std::string>{
                  "Cut=rich_text::Cut", "Copy=rich_text::Copy", "Paste=rich_text::Paste",
                  "Paste text only=rich_text::PastePlain", "Select all=rich_text::SelectAll",
                  "Edit link…=rich_text::InsertLink", "Remove link=", "Open link="}));
    // Outside a link the last entry has another label but names the same action, so the key hint
    // stays the same in both places.
    load({block_of({text_run("plain")})}, {0, 1}, {0, 1});
    EXPECT_EQ(actions(build({})).back(), "Link…=rich_text::InsertLink");
}

// Each section adds its own separators, so the risk lies in how sections meet. The loops build 2 ×
// 2 × 3 × 4 = 48 menus and check the rule on each instead of comparing full lists.
TEST_F(EditorMenuTest, NoCombinationOfSectionsStartsEndsOrDoublesSeparators) {
    using Proposals = RichTextEditor::Proposals;
    // The two marks cover the same word. They differ in their proposal list, their message and the
    // final flag, which together make the menu treat the second as a finding.
    const rte_model::spell::SpellMark spelling{0, 0, 3, "Teh", {}, {}, false};
    const rte_model::spell::SpellMark finding{0, 0, 3, "Teh", {"The"}, "Use a capital", true};
    // The four states of a lookup: not asked, still running, finished without a result, and
    // finished with more proposals than the menu shows.
    const std::vector<std::optional<Proposals>> proposals = {
        std::nullopt, Proposals{RichTextEditor::ProposalsLoading{}},
        Proposals{std::vector<std::string>{}},
        Proposals{std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}}};
    for (bool link : {false, true})
        for (bool image : {false, true})
            for (int mark = 0; mark < 3; ++mark)
                for (const auto& p : proposals) {
                    SCOPED_TRACE(testing::Message() << link << image << mark);
                    if (link)
                        load({block_of({text_run("Teh "), text_run("here", "https://x.org")})},
                             {0, 6}, {0, 6});
                    else
                        load({doc::Block::plain("Teh cat")}, {0, 1}, {0, 1});
                    ed::ContextMenuContext context;
                    // The document holds no image at this position; the context alone asks for the
                    // image section.
                    if (image)
                        context.image = Position{0, 0};
                    if (mark == 1)
                        context.mark = spelling;
                    if (mark == 2)
                        context.mark = finding;
                    const auto labels = shown(build(context, p));
                    // front() and back() on an empty vector are undefined, so this check has to
                    // end the test and not just record a failure.
                    ASSERT_FALSE(labels.empty());
                    EXPECT_NE(labels.front(), "-");
                    EXPECT_NE(labels.back(), "-");
                    for (std::size_t i = 1; i < labels.size(); ++i)
                        EXPECT_FALSE(labels[i] == "-" && labels[i - 1] == "-") << i;
                }
}

// Follows one lookup through the real popup: the key opens it with a loading row, then the answer
// opens it again with proposals. "Ignore" is tried afterwards on a menu built directly.
TEST_F(EditorMenuTest, ASpellingMarkShowsLoadingThenAtMostFiveProposalsAndIgnoreDropsTheWord) {
    load({doc::Block::plain("Teh cat Teh")}, {0, 1}, {0, 1});
    const rte_model::spell::SpellMark first{0, 0, 3, "Teh", {}, {}, false};
    const rte_model::spell::SpellMark second{0, 8, 11, "Teh", {}, {}, false};
    // The marks are written by hand, at 0 to 3 and 8 to 11 for the two "Teh", so the test does not
    // depend on a checking pass having run.
    editor.update([&](RichTextEditor& ed, Ctx&) {
        ed.spell_checker = std::make_shared<SevenProposals>();
        ed.spell_marks = {first, second};
    });
    // The window owns the view as its child. As a local it is destroyed before the fixture's
    // editor, which the view shows.
    auto window = std::make_unique<QWidget>();
    window->resize(400, 300);
    auto* view = new ed::RichTextEditorView(editor, window.get());
    view->setGeometry(0, 0, 400, 300);
    // The bindings belong to the app, and the fixture makes a new app for each test, so they have
    // to be set here again.
    ed::bind_keys(*app);
    window->show();
    // Qt gives the keyboard focus to a widget in the active window, so this has to come before
    // setFocus() for the key press to reach the view.
    QApplication::setActiveWindow(window.get());
    view->setFocus();
    kit::testing::run_pending();
    kit::testing::grab(view);

    // Reads the labels from the popups that are visible. Hidden ones are skipped, because a popup
    // that was replaced may still be a child of the window.
    auto menu_entries = [&]() -> std::vector<std::string> {
        kit::testing::run_pending();
        const auto menus = window->findChildren<kit::MenuPopup*>();
        std::vector<std::string> labels;
        for (auto* m : menus)
            if (m->isVisible())
                for (QAction* a : m->actions())
                    labels.push_back(a->isSeparator() ? "-"
                                                      : a->text().toStdString() +
                                                            (a->isEnabled() ? "" : " (off)"));
        return labels;
    };
    // The caret at 1 lies within the first mark, which is how the keyboard menu comes to show that
    // word's section.
    kit::testing::press(view, "shift-f10");
    auto labels = menu_entries();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "Looking for suggestions… (off)");
    // The lookup comes back and the menu opens again with what it found.
    app->manual().run_until_idle();
    labels = menu_entries();
    ASSERT_GE(labels.size(), 6u);
    // Five of the seven proposals in the checker's order, then the separator that closes their
    // section.
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 6),
              (std::vector<std::string>{"The", "Tea", "Ten", "Toe", "Tee", "-"}));
    EXPECT_EQ(labels[6], "Ignore");
    EXPECT_EQ(labels[7], "Add to dictionary");

    ed::ContextMenuContext context;
    context.mark = first;
    choose(build(context, std::vector<std::string>{}), "Ignore");
    // The menu was built for the first mark, but the one at 8 to 11 has the same word and goes
    // too.
    EXPECT_TRUE(e().spell_marks.empty());
    EXPECT_TRUE(e().accepted_words.contains("Teh"));
}

TEST_F(EditorMenuTest, AFindingShowsItsMessageAndAMarkItsDictionaryEntry) {
    clipboard_text("x");
    load({doc::Block::plain("Teh cat")}, {0, 1}, {0, 1});
    // Set so that the event raised by "Add to dictionary" has a language to carry.
    editor.update([](RichTextEditor& ed, Ctx&) { ed.spell_language = "de"; });
    const rte_model::spell::SpellMark spelling{0, 0, 3, "Teh", {}, {}, false};
    const rte_model::spell::SpellMark finding{0, 0, 3, "Teh", {}, "Use a capital", true};
    // The tail common to both menus. The caret at 1 selects nothing, so Cut and Copy are off,
    // while the "x" on the clipboard keeps both paste entries on.
    const std::vector<std::string> commands = {
        "-", "Cut (off)",  "Copy (off)", "Paste", "Paste text only",
        "-", "Select all", "-",          "Link…"};
    auto with_commands = [&](std::vector<std::string> head) {
        head.insert(head.end(), commands.begin(), commands.end());
        return head;
    };
    // A finding has its message as a disabled heading and offers "Ignore" but no dictionary entry,
    // since it is not about an unknown word.
    EXPECT_EQ(shown(build({std::nullopt, finding}, std::vector<std::string>{"The"})),
              with_commands({"Use a capital (off)", "The", "-", "Ignore"}));
    // The empty list means the lookup is over, so the menu says so in a disabled row instead of
    // showing the loading text.
    const kit::Menu menu = build({std::nullopt, spelling}, std::vector<std::string>{});
    EXPECT_EQ(shown(menu),
              with_commands({"No suggestions (off)", "-", "Ignore", "Add to dictionary"}));
    choose(menu, "Add to dictionary");
    // The owner gets the word and the language to store; the editor accepts the word at once and
    // does not wait for an answer.
    EXPECT_EQ(events, (std::vector<ed::RichTextEvent>{ed::AddToDictionary{"Teh", "de"}}));
    EXPECT_TRUE(e().accepted_words.contains("Teh"));
    // A proposal replaces the word that still stands.
    choose(build({std::nullopt, spelling}, std::vector<std::string>{"The"}), "The");
    // The range 0 to 3 of the mark is replaced and " cat" after it stays.
    EXPECT_EQ(e().state.document().text(), "The cat");
}

// The editor keeps the open menu in one slot, `context_menu`. The test checks that a second
// opening replaces the popup there and that closing it from the popup's side empties the slot.
TEST_F(EditorMenuTest, TheKeyboardKeepsOneMenuAndItsClosingEmptiesTheSlot) {
    load({doc::Block::plain("Hallo Welt")}, {0, 3}, {0, 3});
    auto window = std::make_unique<QWidget>();
    window->resize(400, 300);
    auto* view = new ed::RichTextEditorView(editor, window.get());
    view->setGeometry(0, 0, 400, 300);
    ed::bind_keys(*app);
    window->show();
    QApplication::setActiveWindow(window.get());
    view->setFocus();
    kit::testing::run_pending();
    // Grabbing makes the view paint once. The checks below read the editor's layout and origin,
    // which must exist by then.
    kit::testing::grab(view);
    auto visible_menus = [&] {
        kit::testing::run_pending();
        int n = 0;
        for (auto* m : window->findChildren<kit::MenuPopup*>())
            n += m->isVisible() ? 1 : 0;
        return n;
    };
    kit::testing::press(view, "shift-f10");
    EXPECT_EQ(visible_menus(), 1);
    ASSERT_TRUE(e().context_menu);
    // The caret rectangle is relative to the layout, so the view's origin is added before the
    // comparison. The menu hangs from the lower edge of the caret: origin + top + height.
    const auto caret = rich_text::layout::caret_rect(*e().layout, {0, 3});
    EXPECT_FLOAT_EQ(e().context_menu->anchor.y(), e().bounds_origin->y() + caret.y + caret.height);
    QWidget* first = e().context_menu->popup;
    // The popup's position is global and has to be brought into window coordinates. It must keep 8
    // pixels from the left, right and bottom edges.
    const QPoint corner = window->mapFromGlobal(first->pos());
    EXPECT_GE(corner.x(), 8);
    EXPECT_LE(corner.x() + first->width(), window->width() - 8);
    EXPECT_LE(corner.y() + first->height(), window->height() - 8);
    // Focus is in the menu now; the second opening comes from the editor again.
    view->setFocus();
    kit::testing::press(view, "shift-f10");
    EXPECT_EQ(visible_menus(), 1);
    ASSERT_TRUE(e().context_menu);
    EXPECT_NE(e().context_menu->popup.data(), first);
    e().context_menu->popup->close();
    // Events are processed before the slot is read, so work queued by the closing has been done.
    kit::testing::run_pending();
    EXPECT_FALSE(e().context_menu);
    EXPECT_EQ(visible_menus(), 0);
}

TEST_F(EditorMenuTest, TheKeyboardMenuPaintsThePopoverColoursInBothThemes) {
    // Without this variable the test writes no files and checks colours alone.
    const char* shots = std::getenv("RICH_TEXT_SHOTS");
    for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
        // The notification tells observers of the theme that the choice changed; setting the field
        // alone would not.
        app->theme_mode().update([&](ui_kit::ThemeMode& m, auto& cx) {
            m.choice = choice;
            cx.notify();
        });
        const std::string theme = choice == ui_kit::ThemeMode::Choice::Light ? "light" : "dark";
        SCOPED_TRACE(theme);
        clipboard_text("x");
        // Offsets 6 to 10 select "Welt", so Cut and Copy are drawn enabled.
        load({doc::Block::plain("Hallo Welt, wie geht es dir heute?"),
              doc::Block::plain("Zweite Zeile")},
             {0, 6}, {0, 10});
        auto window = std::make_unique<QWidget>();
        window->resize(420, 320);
        auto* view = new ed::RichTextEditorView(editor, window.get());
        view->setGeometry(0, 0, 420, 320);
        ed::bind_keys(*app);
        window->show();
        QApplication::setActiveWindow(window.get());
        view->setFocus();
        kit::testing::run_pending();
        kit::testing::grab(view);
        kit::testing::press(view, "shift-f10");
        kit::testing::run_pending();
        ASSERT_TRUE(e().context_menu);
        QWidget* popup = e().context_menu->popup;
        ASSERT_NE(popup, nullptr);

        // Mostly the theme's popover background, with its text drawn in the popover foreground.
        const QImage image = kit::testing::grab(popup).convertToFormat(QImage::Format_RGB32);
        const QColor background = kit::qcolor(app->theme().color("popover.background"));
        const QColor foreground = kit::qcolor(app->theme().color("popover.foreground"));
        // Counts the pixels of each exact colour. The most frequent one is taken as the panel,
        // which works because the text covers far less area than the background.
        std::map<QRgb, int> counts;
        int near_foreground = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                ++counts[c.rgb()];
                // Smoothed text has few pixels of the exact colour, so near ones count too. The
                // three channel differences must add up to less than 60: 19 in each gives 57 and
                // counts, 20 in each gives 60 and does not.
                near_foreground += std::abs(c.red() - foreground.red()) +
                                               std::abs(c.green() - foreground.green()) +
                                               std::abs(c.blue() - foreground.blue()) <
                                           60
                                       ? 1
                                       : 0;
            }
        const auto most = std::max_element(counts.begin(), counts.end(),
                                           [](auto& a, auto& b) { return a.second < b.second; });
        // The style shades the panel a little (lighter by 8 % in the dark theme).
        const QColor panel(most->first);
        EXPECT_LE(std::abs(panel.red() - background.red()), 8) << panel.name().toStdString();
        EXPECT_LE(std::abs(panel.green() - background.green()), 8) << panel.name().toStdString();
        EXPECT_LE(std::abs(panel.blue() - background.blue()), 8) << panel.name().toStdString();
        // More than 20 such pixels show that text was drawn and not just an empty panel.
        EXPECT_GT(near_foreground, 20);

        if (shots) {
            // The popup is a window of its own and missing from the grab of the main one, so it is
            // painted in at its place.
            QImage shot = kit::testing::grab(window.get(), 2.0);
            QPainter painter(&shot);
            painter.drawImage(window->mapFromGlobal(popup->pos()), kit::testing::grab(popup, 2.0));
            painter.end();
            shot.save(QString::fromStdString(std::string(shots) + "/menu-" + theme + ".png"));
        }
        // Closed before the window goes at the end of the pass, so the next theme starts with an
        // empty slot.
        popup->close();
        kit::testing::run_pending();
        EXPECT_FALSE(e().context_menu);
    }
}

} // namespace
