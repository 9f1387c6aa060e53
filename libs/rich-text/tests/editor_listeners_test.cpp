// The editor's action listeners, driven by real key events through the application's key filter:
// an editing area (key context "RichText") inside a host view that binds Tab for itself. Time is
// the virtual clock of the test runtime.

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <rich_text/editor.hpp>
#include <rich_text/editor_actions.hpp>
#include <rte_html/import.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/clipboard.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <variant>
#include <vector>

namespace {

namespace doc = rte_model::doc;
namespace w = ui_kit::widgets;
using rich_text::editor::RichTextEditor;
using Ctx = RichTextEditor::Ctx;

// A QApplication with the key filter, and the runtime on the virtual clock.
class ListenerEnvironment final : public testing::Environment {
public:
    // The order matters: QApplication has to exist before a font is set, a filter is installed or
    // a widget is built, and bind_keys needs the App made just before it. The zero passed to
    // setenv keeps a platform already chosen in the environment, so offscreen is merely the
    // default.
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // QApplication holds on to argc by reference and to the argv array for its whole life, so
        // these are static rather than locals that would die when SetUp returns.
        static int argc = 1;
        static char name[] = "rich_text_listeners_test";
        static char* argv[] = {name, nullptr};
        qapp_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setFont(QFont("DejaVu Sans"));
        // Key events reach the bindings through this application-wide filter; without it the
        // presses in the tests would arrive as ordinary widget events and no action would run.
        qapp_->installEventFilter(new w::KeyFilter(qapp_.get()));
        app_ = ui_kit::App::for_tests();
        rich_text::editor::bind_keys(*app_);
    }
    // Taken down in reverse order of creation, so the App goes while the QApplication still
    // exists.
    void TearDown() override {
        app_.reset();
        qapp_.reset();
    }

private:
    std::unique_ptr<QApplication> qapp_;
    std::unique_ptr<ui_kit::App> app_;
};

// Registered during static initialisation, so googletest runs its SetUp once before the first test
// and the fixture may hold a QWidget as a plain member. googletest owns the object and deletes it;
// nothing here may.
testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new ListenerEnvironment);

// The host's own use of Tab: focus to its next field.
struct NextField {
    // The keymap refers to the action by this string, so it must stay equal to the
    // "host::NextField" in the bindings of the fixture.
    static constexpr std::string_view name = "host::NextField";
};

// The level stays at its default of 0, which the Tab test relies on when it expects 1 after one
// indent.
doc::Block list_item(std::string_view text, doc::ListKind kind) {
    doc::Block b = doc::Block::plain(text);
    b.list = kind;
    return b;
}

// The three bytes are no decodable PNG, so the size comes from the two fields alone. The run takes
// up three offsets of the block: {0,0} to {0,3} selects exactly the image, and text after it
// starts at offset 3.
doc::Block image_block(std::uint32_t width, std::uint32_t height) {
    doc::InlineImage image;
    image.mime_type = "image/png";
    image.data = doc::make_image_bytes({1, 2, 3});
    image.width = width;
    image.height = height;
    doc::Block b;
    b.runs.push_back(doc::Run::image_run(std::move(image)));
    return b;
}

// Counts since the last open(), which sets both back to zero. Other kinds of RichTextEvent, such
// as FilesPasted, are not counted here.
struct Events {
    int changed = 0;
    int selection = 0;
};

// Usage: call open() with blocks and a selection, send keys with press(), then look at read(),
// events, host_tabs and the clipboard. open() may be called repeatedly in one test, which is how
// the tables run each row on a fresh editor.
class EditorListeners : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs before each test but the App is shared by them all, so the action and its
        // keys are registered through a static that is initialised once. It cannot move to
        // namespace scope, because App::current() needs the environment to be set up first.
        static const bool host_keys = [] {
            auto& app = ui_kit::App::current();
            app.actions().add<NextField>();
            app.keymap().bind(
                {{"tab", "Host", "host::NextField"}, {"shift-tab", "Host", "host::NextField"}});
            return true;
        }();
        (void)host_keys;
        w::set_key_context(&host, "Host");
        // Listening in the bubble phase on the parent lets the area have its say first: host_tabs
        // goes up when the editor has passed the key on.
        w::on_action<NextField>(
            &host, ui_kit::Phase::Bubble,
            [this](const NextField&, ui_kit::KeyHandlerContext&) { ++host_tabs; });
    }

    // A fresh editor on the area, its selection from `anchor` to `head`.
    void open(std::vector<doc::Block> blocks, doc::Position anchor = {}) {
        // Anchor and head are the same position, which makes the selection a caret. Without a
        // position it sits at the start of block 0.
        open(std::move(blocks), anchor, anchor);
    }
    void open(std::vector<doc::Block> blocks, doc::Position anchor, doc::Position head) {
        // A new area each time, as each editor view has its own.
        delete area;
        // The host owns the area as its Qt parent, so the last one is deleted along with the host
        // at the end of the test.
        area = new QWidget(&host);
        w::set_key_context(area, rich_text::editor::kKeyContext);
        events = {};
        editor = RichTextEditor::create(ui_kit::App::current(), std::move(blocks));
        // The selection is written straight into the state before the subscription below exists,
        // so setup does not show up in the counters and the tests can expect exact numbers.
        editor->update([&](RichTextEditor& e, Ctx&) { e.state.set_selection({anchor, head}); });
        // The listeners get a downgraded, weak handle. The fixture's own handle is what keeps the
        // editor alive, and KeysAfterTheEditorIsGoneDoNothing depends on that.
        rich_text::editor::add_action_listeners(area, editor->downgrade());
        events_subscription = ui_kit::subscribe<rich_text::editor::RichTextEvent>(
            *editor, [this](const rich_text::editor::RichTextEvent& event) {
                if (std::holds_alternative<rich_text::editor::Changed>(event))
                    ++events.changed;
                if (std::holds_alternative<rich_text::editor::SelectionChanged>(event))
                    ++events.selection;
            });
    }

    // Keys go to the area, not to the host, so the editor's context is the inner one and the
    // host's the outer one, as with real focus in the text.
    void press(const char* keys) { w::testing::press(area, keys); }
    // Moves the virtual clock by exactly this much without waiting, which makes a limit such as
    // 500 against 501 ms testable.
    void advance(int ms) { ui_kit::App::current().manual().advance(ms); }
    const RichTextEditor& read() const { return editor->read(); }
    // As another program would put it there.
    void put_on_clipboard(QMimeData* data) { clipboard.fill(std::unique_ptr<QMimeData>(data)); }
    // Dereferences the contents, so something must have been copied or put on the clipboard
    // before.
    std::string clipboard_text() const { return clipboard.contents()->text().toStdString(); }
    std::string text(std::size_t block = 0) const {
        return read().state.document().block(block).text();
    }

    // Declared first and therefore destroyed last, after the editor, the subscription and the
    // clipboard. The area goes with it.
    QWidget host;
    QWidget* area = nullptr;
    // Optional, so that open() can replace the editor and a test can drop it while the area and
    // its listeners live on.
    std::optional<ui_kit::Handle<RichTextEditor>> editor;
    ui_kit::Subscription events_subscription;
    Events events;
    // Not reset by open(), unlike events; a test that opens several editors has to clear it
    // itself.
    int host_tabs = 0;
    // Stands in for the application clipboard while the fixture lives: read_clipboard() and the
    // copy keys use it without being handed it. Its writes counter leaves out what a test puts
    // there through fill().
    w::testing::RecordingClipboard clipboard;
};

TEST_F(EditorListeners, EachKeyRunsItsCommandOnTheEditor) {
    struct Row {
        const char* keys;
        doc::Position anchor;
        doc::Position head;
        std::function<bool(const RichTextEditor&)> holds;
        const char* what;
    };
    // Anchor and head are compared separately, so direction counts: shift-left from 3 must give
    // anchor 3 and head 2, and the same range the other way round would fail. Both offsets are
    // captured by value because the returned check outlives this call.
    const auto sel = [](std::size_t a, std::size_t h) {
        return [a, h](const RichTextEditor& e) {
            const auto& s = e.state.selection();
            return s.anchor == doc::Position{0, a} && s.head == doc::Position{0, h};
        };
    };
    // The explicit return type keeps this a reference into the document; a deduced one would copy
    // the block. Rows capture this lambda by reference, so it has to be declared before them.
    const auto first = [](const RichTextEditor& e) -> const doc::Block& {
        return e.state.document().block(0);
    };
    // In "Hallo Welt!" the space lies between offsets 5 and 6 and the end is 11. At caret 5,
    // backspace takes the "o" and delete takes the space, while enter leaves " Welt!" as block 1.
    // The sizes 11 and 9 are one step up and down from 10, the size unstyled text counts as.
    const std::vector<Row> rows = {
        {"left", {0, 1}, {0, 4}, sel(1, 1), "collapses to the start"},
        {"right", {0, 1}, {0, 4}, sel(4, 4), "collapses to the end"},
        {"shift-left", {0, 3}, {0, 3}, sel(3, 2), "extends left"},
        {"shift-right", {0, 3}, {0, 3}, sel(3, 4), "extends right"},
        {"ctrl-a", {0, 2}, {0, 2}, sel(0, 11), "selects everything"},
        {"backspace",
         {0, 5},
         {0, 5},
         [&](const auto& e) { return first(e).text() == "Hall Welt!"; },
         "deletes before the caret"},
        {"delete",
         {0, 5},
         {0, 5},
         [&](const auto& e) { return first(e).text() == "HalloWelt!"; },
         "deletes after the caret"},
        {"enter",
         {0, 5},
         {0, 5},
         [](const auto& e) { return e.state.document().block(1).text() == " Welt!"; },
         "splits the paragraph"},
        {"shift-enter",
         {0, 5},
         {0, 5},
         [&](const auto& e) { return first(e).text() == "Hallo\u2028 Welt!"; },
         "breaks the line"},
        {"ctrl-b",
         {0, 0},
         {0, 5},
         [&](const auto& e) { return first(e).runs[0].style.bold; },
         "bold"},
        {"ctrl-i",
         {0, 0},
         {0, 5},
         [&](const auto& e) { return first(e).runs[0].style.italic; },
         "italic"},
        {"ctrl-u",
         {0, 0},
         {0, 5},
         [&](const auto& e) { return first(e).runs[0].style.underline; },
         "underline"},
        {"ctrl-shift-x",
         {0, 0},
         {0, 5},
         [&](const auto& e) { return first(e).runs[0].style.strike; },
         "strike-through"},
        {"ctrl-]",
         {0, 0},
         {0, 5},
         [&](const auto& e) { return first(e).runs[0].style.font_size == 11; },
         "grows the font"},
        {"ctrl-[",
         {0, 0},
         {0, 5},
         [&](const auto& e) { return first(e).runs[0].style.font_size == 9; },
         "shrinks the font"},
        {"ctrl-shift-l",
         {0, 2},
         {0, 2},
         [&](const auto& e) { return first(e).list == doc::ListKind::Bullets; },
         "bullets"},
        {"ctrl-shift-7",
         {0, 2},
         {0, 2},
         [&](const auto& e) { return first(e).list == doc::ListKind::Numbers; },
         "numbers"},
        {"ctrl-t", {0, 2}, {0, 2}, [&](const auto& e) { return first(e).level == 1; }, "indents"},
        {"ctrl-e",
         {0, 2},
         {0, 2},
         [&](const auto& e) { return first(e).alignment == doc::Alignment::Center; },
         "centres"},
        {"ctrl-r",
         {0, 2},
         {0, 2},
         [&](const auto& e) { return first(e).alignment == doc::Alignment::End; },
         "aligns end"},
    };
    for (const Row& row : rows) {
        // Opened anew for each row, so that bold or a list from one key cannot make a later row
        // pass.
        open({doc::Block::plain("Hallo Welt!")}, row.anchor, row.head);
        press(row.keys);
        EXPECT_TRUE(row.holds(read())) << row.keys << ": " << row.what;
    }
}

// A keyboard sends the shifted symbol itself: ctrl-shift-> arrives as Key_Greater with shift.
TEST_F(EditorListeners, ShiftedSymbolsReachTheirBindingsAsAKeyboardSendsThem) {
    struct Row {
        Qt::Key key;
        std::function<bool(const doc::Block&)> holds;
        const char* what;
    };
    // The same results as ctrl-], ctrl-[ and ctrl-shift-7 in the table above, reached by the
    // symbols: on a US layout shift-7 is the ampersand.
    const std::vector<Row> rows = {
        {Qt::Key_Greater, [](const doc::Block& b) { return b.runs[0].style.font_size == 11; },
         "grows the font"},
        {Qt::Key_Less, [](const doc::Block& b) { return b.runs[0].style.font_size == 9; },
         "shrinks the font"},
        {Qt::Key_Ampersand, [](const doc::Block& b) { return b.list == doc::ListKind::Numbers; },
         "numbers"},
    };
    for (const Row& row : rows) {
        open({doc::Block::plain("Hallo Welt!")}, {0, 0}, {0, 5});
        // Sent through QTest rather than press(), because here the exact Qt key code with shift
        // still held is the point, not a key name to be parsed.
        QTest::keyClick(area, row.key, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(row.holds(read().state.document().block(0))) << row.what;
    }
}

TEST_F(EditorListeners, FormatRemovalAlignStartOutdentAndHistoryUndoWhatTheOtherKeysDid) {
    doc::Block block = doc::Block::plain("Hallo Welt!");
    block.runs[0].style.bold = true;
    block.runs[0].style.color = 0x336699;
    block.alignment = doc::Alignment::Center;
    block.level = 2;
    // The block is one run of 11 characters and the selection covers it whole, so runs[0] is still
    // the entire text after the format is removed.
    open({block}, {0, 0}, {0, 11});
    press("ctrl-space");
    EXPECT_FALSE(read().state.document().block(0).runs[0].style.bold);
    EXPECT_FALSE(read().state.document().block(0).runs[0].style.color);
    press("ctrl-l");
    EXPECT_EQ(read().state.document().block(0).alignment, doc::Alignment::Start);
    press("ctrl-shift-t");
    EXPECT_EQ(read().state.document().block(0).level, 1);
    // Three commands were run, so three undos are needed: first the outdent, then the alignment,
    // then the format removal.
    press("ctrl-z");
    press("ctrl-z");
    press("ctrl-z");
    // Compares the whole block, so the colour, the alignment and level 2 must all be back, not
    // just the bold.
    EXPECT_EQ(read().state.document().block(0), block);
    // Redo goes forward from the oldest undone step: ctrl-y brings back the format removal, then
    // ctrl-shift-z, the second redo key, brings back the alignment.
    press("ctrl-y");
    EXPECT_FALSE(read().state.document().block(0).runs[0].style.bold);
    press("ctrl-shift-z");
    EXPECT_EQ(read().state.document().block(0).alignment, doc::Alignment::Start);
}

TEST_F(EditorListeners, MovesReportAnUnchangedDocumentAndEditsAChangedOne) {
    open({doc::Block::plain("ab")});
    press("left"); // already at the start
    // A move that gets nowhere still reports SelectionChanged once.
    EXPECT_EQ(events.selection, 1);
    press("right");
    EXPECT_EQ(events.selection, 2);
    EXPECT_EQ(events.changed, 0);
    // The caret is at 1 after the move to the right, so this removes the "b".
    press("delete");
    EXPECT_EQ(text(), "a");
    EXPECT_EQ(events.changed, 1);
    press("ctrl-z");
    press("ctrl-z"); // nothing left to undo
    // The three presses since the last move add up to two Changed and one SelectionChanged: the
    // delete and the first undo are edits, while the undo that finds nothing reports like a move.
    EXPECT_EQ(events.changed, 2);
    EXPECT_EQ(events.selection, 3);
}

TEST_F(EditorListeners, TabIndentsOnlyInAListAndOtherwiseGoesToTheHost) {
    struct Row {
        const char* keys;
        std::vector<doc::Block> blocks;
        doc::Position anchor;
        doc::Position head;
        std::uint8_t level; // of the head's block afterwards
        // Presses expected to reach the host: 0 when the editor used the key itself, 1 when it
        // passed it on.
        int host_tabs;
    };
    const auto plain = doc::Block::plain("plain");
    // Level 1, so that shift-tab has a level to take away. The row expects 0 afterwards, with the
    // key kept from the host.
    auto nested = list_item("item", doc::ListKind::Numbers);
    nested.level = 1;
    const std::vector<Row> rows = {
        {"tab", {plain}, {0, 2}, {0, 2}, 0, 1},
        {"tab", {list_item("item", doc::ListKind::Bullets)}, {0, 2}, {0, 2}, 1, 0},
        // The head decides, wherever the selection began.
        {"tab", {plain, list_item("item", doc::ListKind::Bullets)}, {0, 1}, {1, 2}, 1, 0},
        {"tab", {list_item("item", doc::ListKind::Bullets), plain}, {0, 1}, {1, 2}, 0, 1},
        {"shift-tab", {plain}, {0, 2}, {0, 2}, 0, 1},
        {"shift-tab", {nested}, {0, 2}, {0, 2}, 0, 0},
    };
    for (const Row& row : rows) {
        open(row.blocks, row.anchor, row.head);
        // Needed per row, since open() clears just the event counters and a count from the
        // previous row would carry over.
        host_tabs = 0;
        // A copy taken before the press, as the document may change under it.
        const std::string before = text(row.head.block);
        press(row.keys);
        EXPECT_EQ(read().state.document().block(row.head.block).level, row.level) << row.keys;
        EXPECT_EQ(host_tabs, row.host_tabs) << row.keys;
        // A tab character is never typed.
        EXPECT_EQ(text(row.head.block), before) << row.keys;
        // A key passed to the host must leave no trace in the editor: no event, and a revision
        // still at the 0 a fresh state starts with.
        if (row.host_tabs == 1) {
            EXPECT_EQ(read().state.revision(), 0u) << row.keys;
            EXPECT_EQ(events.changed + events.selection, 0) << row.keys;
        }
    }
}

TEST_F(EditorListeners, DeletionsWithinHalfASecondAreUndoneTogether) {
    struct Row {
        const char* keys;
        // One gap per further press, so n gaps mean n + 1 deletions.
        std::vector<int> gaps_ms; // before each press after the first
        std::vector<std::string> after_each_undo;
    };
    // A gap of exactly 500 ms still joins, 501 starts a new step. With gaps of 300 and 800 the
    // text goes abcde, abcd, abc; the first two deletions are one step and the third its own, so
    // undo gives abcd and then abcdef. Three gaps of 400 span 1200 ms and still make one step,
    // because no single pause is over the limit.
    const std::vector<Row> rows = {
        {"backspace", {200}, {"abcdef"}},
        {"backspace", {600}, {"abcde", "abcdef"}},
        {"backspace", {500}, {"abcdef"}},
        {"backspace", {501}, {"abcde", "abcdef"}},
        // The pause counts from the previous press, not from the first.
        {"backspace", {300, 800}, {"abcd", "abcdef"}},
        {"backspace", {400, 400, 400}, {"abcdef"}},
        {"delete", {200}, {"abcdef"}},
        {"delete", {600}, {"bcdef", "abcdef"}},
    };
    for (const Row& row : rows) {
        const bool back = std::string(row.keys) == "backspace";
        // Backspace needs text before the caret and starts at the end, offset 6; delete starts at
        // 0.
        open({doc::Block::plain("abcdef")}, {0, back ? 6u : 0u});
        press(row.keys);
        for (int gap : row.gaps_ms) {
            advance(gap);
            press(row.keys);
        }
        for (const std::string& expected : row.after_each_undo) {
            press("ctrl-z");
            EXPECT_EQ(text(), expected) << row.keys << " gaps " << row.gaps_ms.front();
        }
    }
}

TEST_F(EditorListeners, ImageKeysStepTheSelectedImageByATenthAtLeastFourPixels) {
    struct Row {
        const char* keys;
        std::uint32_t width;
        std::uint32_t height;
        std::optional<float> laid_out_width; // nothing: never painted
        std::uint32_t new_width;
        std::uint32_t new_height;
    };
    // A tenth of 30 is 3, raised to the minimum of 4, hence 34 and 26; a tenth of 300 is 30, hence
    // 330. Height follows the final width: 590 + 59 = 649 is cut to 600, and 100 * 600 / 590 =
    // 101.7 rounds to 102. Likewise 418 is cut to 400 and gives 105, while a laid-out width of 700
    // leaves room for 418 and 110.
    const std::vector<Row> rows = {
        {"alt-shift-right", 30, 30, std::nullopt, 34, 34},
        {"alt-shift-right", 300, 200, std::nullopt, 330, 220},
        {"alt-shift-left", 30, 30, std::nullopt, 26, 26},
        {"alt-shift-left", 200, 100, std::nullopt, 180, 90},
        // Never wider than the text: 600 px before the first paint, else the laid-out width.
        {"alt-shift-right", 590, 100, std::nullopt, 600, 102},
        {"alt-shift-right", 380, 100, 400.0F, 400, 105},
        {"alt-shift-right", 380, 100, 700.0F, 418, 110},
    };
    for (const Row& row : rows) {
        open({image_block(row.width, row.height)}, {0, 0}, {0, 3});
        // Stands in for a paint: a layout with just its width filled in is enough for the limit.
        // Rows without a width leave the editor as if it had not been shown yet.
        if (row.laid_out_width)
            editor->update([&](RichTextEditor& e, Ctx&) {
                auto layout = std::make_shared<rich_text::layout::DocumentLayout>();
                layout->width = *row.laid_out_width;
                e.layout = layout;
            });
        press(row.keys);
        // The image must still be selected after the resize, so that the key can be pressed again
        // and again.
        const auto image = read().state.selected_image();
        ASSERT_TRUE(image) << row.width;
        EXPECT_EQ(image->image->width, row.new_width) << row.keys << " " << row.width;
        EXPECT_EQ(image->image->height, row.new_height) << row.keys << " " << row.width;
        // Width and height change together as one edit, reported once.
        EXPECT_EQ(events.changed, 1) << row.width;
        // One undo step.
        press("ctrl-z");
        EXPECT_EQ(read().state.document().block(0).runs[0].image->width, row.width);
    }
}

TEST_F(EditorListeners, ImageKeysWithoutASelectedImageDoNothing) {
    for (const char* keys : {"alt-shift-right", "alt-shift-left"}) {
        // A caret before the image, and a selection of the image with a letter.
        doc::Block block = image_block(100, 100);
        // The letter follows the image, at offsets 3 to 4, so a head at 4 covers both and the
        // selection is no longer the image alone.
        block.runs.push_back(doc::Run{"x", {}, std::nullopt});
        for (const doc::Position head : {doc::Position{0, 0}, doc::Position{0, 4}}) {
            open({block}, {0, 0}, head);
            press(keys);
            // The whole block is compared, so neither the image's size nor the letter may have
            // changed.
            EXPECT_EQ(read().state.document().block(0), block) << keys;
            EXPECT_EQ(events.changed + events.selection, 0) << keys;
        }
    }
}

TEST_F(EditorListeners, KeysAfterTheEditorIsGoneDoNothing) {
    open({doc::Block::plain("abc")}, {0, 3});
    // The subscription and the fixture's handle are both let go, so nothing here keeps the editor
    // alive. The area stays, with its listeners still attached.
    events_subscription.reset();
    editor.reset();
    // The listeners hold the editor weakly: nothing runs, and Tab is not handed on either.
    for (const char* keys : {"backspace", "ctrl-b", "tab", "alt-shift-right", "ctrl-z"})
        press(keys);
    // With a live editor, Tab in this plain paragraph would have reached the host once.
    EXPECT_EQ(host_tabs, 0);
}

// --- Copy, cut and plain paste over the application clipboard.

QString own_type() {
    // Data and size are passed explicitly, so the constant need not end in a null character.
    return QString::fromUtf8(rich_text::editor::kOwnHtmlType.data(),
                             rich_text::editor::kOwnHtmlType.size());
}

TEST_F(EditorListeners, CopyAndCutPutTheSelectionAsTextAndOwnHtmlAndCutRemovesIt) {
    doc::Block block = doc::Block::plain("Hallo Welt");
    block.runs[0].style.bold = true;
    for (const bool html_channel : {true, false}) {
        open({block}, {0, 0}, {0, 5});
        // This flag decides whether the HTML also goes out under the standard HTML type. The
        // private type and the plain text are written in both rounds.
        editor->update([&](RichTextEditor& e, Ctx&) { e.html_clipboard = html_channel; });
        press("ctrl-c");
        EXPECT_EQ(text(), "Hallo Welt");
        EXPECT_EQ(events.changed + events.selection, 0);
        const QMimeData* data = clipboard.contents();
        EXPECT_EQ(data->text().toStdString(), "Hallo");
        // The private type must carry a document that the importer recognises as the editor's own,
        // whatever the flag says.
        const std::string own = data->data(own_type()).toStdString();
        EXPECT_TRUE(rte_html::import::is_own_document(own)) << own;
        EXPECT_NE(own.find("Hallo"), std::string::npos);
        EXPECT_EQ(data->hasHtml(), html_channel);
        if (html_channel) {
            // The standard type holds the very same document, not a reduced version.
            EXPECT_EQ(data->html().toStdString(), own);
        }
        // What comes back from the clipboard is the editor's own HTML, bold and all.
        const auto content = rich_text::editor::read_clipboard(true);
        // Read with the channel on in both rounds: when no standard HTML was written, the private
        // type has to supply it.
        ASSERT_TRUE(content.html);
        EXPECT_TRUE(rte_html::import::import_html(*content.html).block(0).runs[0].style.bold);

        // Copying left the selection in place, so cut works on the same "Hallo" and removes it as
        // one change.
        press("ctrl-x");
        EXPECT_EQ(text(), " Welt");
        EXPECT_EQ(clipboard_text(), "Hallo");
        EXPECT_EQ(events.changed, 1);
    }
}

TEST_F(EditorListeners, CopyAndCutWithACaretLeaveClipboardAndDocumentAlone) {
    for (const char* keys : {"ctrl-c", "ctrl-x"}) {
        auto* before = new QMimeData;
        before->setText("vorher");
        put_on_clipboard(before);
        open({doc::Block::plain("Hallo")}, {0, 2});
        press(keys);
        EXPECT_EQ(clipboard_text(), "vorher") << keys;
        // An empty selection must not write at all; writing an empty text would wipe what the user
        // had there. The "vorher" above was put in through fill() and is not counted.
        EXPECT_EQ(clipboard.writes, 0) << keys;
        EXPECT_EQ(text(), "Hallo") << keys;
        EXPECT_EQ(read().state.revision(), 0u) << keys;
        EXPECT_EQ(events.changed + events.selection, 0) << keys;
    }
}

TEST_F(EditorListeners, ACopiedImageTravelsAsDataInTheHtmlAndAsItsAltTextInTheText) {
    doc::Block block = image_block(40, 20);
    block.runs[0].image->alt = "Logo";
    block.runs.push_back(doc::Run{" da", {}, std::nullopt});
    // Three offsets for the image and three for " da" make the 6 that select the whole block.
    open({block}, {0, 0}, {0, 6});
    press("ctrl-c");
    EXPECT_EQ(clipboard_text(), "[Logo] da");
    const std::string own = clipboard.contents()->data(own_type()).toStdString();
    // The image bytes are embedded in the HTML, so a paste does not depend on a file or on the
    // editor it came from.
    EXPECT_NE(own.find("src=\"data:image/png;base64,"), std::string::npos) << own;
}

TEST_F(EditorListeners, PastePlainTypesTheTextAsParagraphsAndIgnoresEverythingElse) {
    auto* data = new QMimeData;
    // The carriage return and line feed together make one paragraph break: the test expects two
    // blocks, not an empty one in between. The two brackets show where the caret was, with "["
    // before the first paragraph and "]" after the last.
    data->setText("eins\r\nzwei");
    data->setHtml("<p><b>fett</b></p>");
    data->setData(own_type(), QByteArray("<div data-ostrel=\"doc\"><b>x</b></div>"));
    put_on_clipboard(data);
    open({doc::Block::plain("[]")}, {0, 1});
    press("ctrl-shift-v");
    ASSERT_EQ(read().state.document().block_count(), 2u);
    EXPECT_EQ(text(0), "[eins");
    EXPECT_EQ(text(1), "zwei]");
    for (const doc::Block& b : read().state.document().blocks())
        for (const doc::Run& run : b.runs)
            EXPECT_FALSE(run.style.bold);
    // Two paragraphs typed, but one change reported.
    EXPECT_EQ(events.changed, 1);

    // Without text nothing happens at all.
    auto* image_only = new QMimeData;
    image_only->setData("image/png", QByteArray("\x89PNG", 4));
    put_on_clipboard(image_only);
    open({doc::Block::plain("[]")}, {0, 1});
    press("ctrl-shift-v");
    EXPECT_EQ(text(), "[]");
    EXPECT_EQ(events.changed + events.selection, 0);
}

TEST_F(EditorListeners, CtrlVPastesACopyBackWithItsFormattingAndHandsFilesToTheOwner) {
    doc::Block block = doc::Block::plain("Hallo Welt");
    block.runs[0].style.bold = true;
    block.runs[0].style.font_size = 14;
    open({block, doc::Block::plain("")}, {0, 0}, {0, 5});
    press("ctrl-c");
    // Moves the caret into the empty second block without touching the clipboard, so the paste
    // lands apart from its source.
    editor->update([](RichTextEditor& e, Ctx&) { e.state.set_cursor(1, 0, false); });
    press("ctrl-v");
    // A reference into the live document, good until the next edit or open(); it is not used after
    // the loop below begins.
    const doc::Block& pasted = read().state.document().block(1);
    EXPECT_EQ(pasted.text(), "Hallo");
    ASSERT_FALSE(pasted.runs.empty());
    EXPECT_TRUE(pasted.runs[0].style.bold);
    EXPECT_EQ(pasted.runs[0].style.font_size, 14);
    EXPECT_EQ(events.changed, 1);

    // A file copied in a file manager: its list also reads as text, which must not paste.
    std::vector<std::vector<std::string>> files;
    for (const bool accepts : {false, true}) {
        auto* item = new QMimeData;
        item->setUrls({QUrl::fromLocalFile("/tmp/Bericht.pdf")});
        put_on_clipboard(item);
        open({doc::Block::plain("x")}, {0, 1});
        editor->update([&](RichTextEditor& e, Ctx&) { e.accepts_files = accepts; });
        // A second subscription beside the fixture's, which ignores FilesPasted. It is kept in a
        // local so that it lasts through the press and ends with the round, before files goes
        // away.
        const auto sub = ui_kit::subscribe<rich_text::editor::RichTextEvent>(
            *editor, [&](const rich_text::editor::RichTextEvent& event) {
                if (const auto* pasted_files = std::get_if<rich_text::editor::FilesPasted>(&event))
                    files.push_back(pasted_files->paths);
            });
        press("ctrl-v");
        EXPECT_EQ(text(), "x") << accepts;
    }
    EXPECT_EQ(files, (std::vector<std::vector<std::string>>{{"/tmp/Bericht.pdf"}}));
}

TEST_F(EditorListeners, TheClipboardIsReadAsFilesOwnOrChannelHtmlTextAndTheFirstUsableImage) {
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray bmp;
    {
        // The inner scope closes the buffer before the bytes in bmp are used.
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "BMP");
    }
    // The data-ostrel attribute is what separates own HTML from foreign: the row with a bare
    // paragraph under the private type expects no HTML at all.
    const std::string own_html = "<div data-ostrel=\"doc\"><p>eigen</p></div>";
    struct Row {
        const char* what;
        std::function<void(QMimeData&)> fill;
        // The argument for read_clipboard(): whether the standard HTML type is looked at.
        bool html_channel;
        std::vector<std::string> paths;
        std::optional<std::string> html;
        std::optional<std::string> text;
        std::optional<std::string> image_type;
    };
    const auto own = [&](QMimeData& d) {
        d.setData(own_type(), QByteArray::fromStdString(own_html));
    };
    // Standard HTML wins over own HTML when the channel is used and its content is not blank;
    // otherwise the private type is tried. Text is reported beside HTML, not instead of it. For
    // images, WebP is passed over, PNG and GIF keep their type, and BMP comes out as PNG. Unset
    // values are expectations too: that part must be missing.
    const std::vector<Row> rows = {
        {"nothing", [](QMimeData&) {}, true, {}, {}, {}, {}},
        {"text", [](QMimeData& d) { d.setText("Grüße"); }, true, {}, {}, "Grüße", {}},
        {"foreign html, channel used",
         [](QMimeData& d) {
             d.setText("t");
             d.setHtml("<b>x</b>");
         },
         true,
         {},
         "<b>x</b>",
         "t",
         {}},
        {"foreign html, channel not used",
         [](QMimeData& d) { d.setHtml("<b>x</b>"); },
         false,
         {},
         {},
         {},
         {}},
        {"own html without the channel", own, false, {}, own_html, {}, {}},
        {"own html beside blank channel html",
         [&](QMimeData& d) {
             own(d);
             // HTML made of nothing but whitespace counts as none, so the own document is used.
             d.setHtml("  \n ");
         },
         true,
         {},
         own_html,
         {},
         {}},
        {"channel html over own html",
         [&](QMimeData& d) {
             own(d);
             d.setHtml("<i>y</i>");
         },
         true,
         {},
         "<i>y</i>",
         {},
         {}},
        {"foreign html under the private type",
         [](QMimeData& d) { d.setData(own_type(), QByteArray("<p>fremd</p>")); },
         false,
         {},
         {},
         {},
         {}},
        {"local files only",
         [](QMimeData& d) {
             // The web address is dropped and the order of the local files kept. QMimeData would
             // also offer this list as text, yet the row expects none.
             d.setUrls({QUrl::fromLocalFile("/tmp/a b.txt"), QUrl("https://example.org/x"),
                        QUrl::fromLocalFile("/tmp/c.pdf")});
         },
         true,
         {"/tmp/a b.txt", "/tmp/c.pdf"},
         {},
         {},
         {}},
        {"png",
         [](QMimeData& d) { d.setData("image/png", QByteArray("png")); },
         true,
         {},
         {},
         {},
         "image/png"},
        {"webp skipped, gif taken",
         [](QMimeData& d) {
             d.setData("image/webp", QByteArray("webp"));
             d.setData("image/gif", QByteArray("gif"));
         },
         true,
         {},
         {},
         {},
         "image/gif"},
        {"bmp converted",
         [&](QMimeData& d) { d.setData("image/bmp", bmp); },
         true,
         {},
         {},
         {},
         "image/png"},
        {"broken bmp skipped",
         [](QMimeData& d) { d.setData("image/bmp", QByteArray("BMx")); },
         true,
         {},
         {},
         {},
         {}},
    };
    for (const Row& row : rows) {
        auto* data = new QMimeData;
        // Filled before it is handed over, since the clipboard owns it from then on.
        row.fill(*data);
        put_on_clipboard(data);
        const auto content = rich_text::editor::read_clipboard(row.html_channel);
        EXPECT_EQ(content.paths, row.paths) << row.what;
        EXPECT_EQ(content.html, row.html) << row.what;
        EXPECT_EQ(content.text, row.text) << row.what;
        EXPECT_EQ(content.image ? std::optional(content.image->second) : std::nullopt,
                  row.image_type)
            << row.what;
    }
    // The converted picture is the BMP's.
    auto* data = new QMimeData;
    data->setData("image/bmp", bmp);
    put_on_clipboard(data);
    const auto content = rich_text::editor::read_clipboard(true);
    ASSERT_TRUE(content.image);
    QImage decoded;
    // The format is named explicitly, so this fails if the bytes are still a BMP under a PNG
    // label.
    ASSERT_TRUE(decoded.loadFromData(content.image->first.data(),
                                     static_cast<int>(content.image->first.size()), "PNG"));
    EXPECT_EQ(decoded.size(), QSize(3, 2));
    // A pixel in the middle of the second row, so the lower line of the picture must have survived
    // as well.
    EXPECT_EQ(decoded.pixelColor(1, 1), QColor(Qt::red));
}

} // namespace
