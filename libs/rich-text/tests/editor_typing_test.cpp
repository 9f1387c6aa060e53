// Writing in the editor's view with real key events, as a user types: undo steps of typed words,
// of deletions and of pauses, and Tab inside and outside lists. The view sits in a host that binds
// Tab for itself; time is the virtual clock of the test runtime.

#include <QApplication>
#include <QFont>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <rich_text/editor.hpp>
#include <rich_text/editor_actions.hpp>
#include <rich_text/editor_view.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <vector>

namespace {

namespace doc = rte_model::doc;
namespace w = ui_kit::widgets;
using rich_text::editor::RichTextEditor;
using rich_text::editor::RichTextEditorView;

// A QApplication with the key filter, and the runtime on the virtual clock.
class TypingEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "rich_text_typing_test";
        static char* argv[] = {name, nullptr};
        qapp_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setFont(QFont("DejaVu Sans"));
        qapp_->installEventFilter(new w::KeyFilter(qapp_.get()));
        app_ = ui_kit::App::for_tests();
        rich_text::editor::bind_keys(*app_);
        app_->actions().add<NextField>();
        app_->keymap().bind(
            {{"tab", "Host", "host::NextField"}, {"shift-tab", "Host", "host::NextField"}});
    }
    void TearDown() override {
        app_.reset();
        qapp_.reset();
    }

    // The host's own use of Tab: focus to its next field.
    struct NextField {
        static constexpr std::string_view name = "host::NextField";
    };

private:
    std::unique_ptr<QApplication> qapp_;
    std::unique_ptr<ui_kit::App> app_;
};

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new TypingEnvironment);

class EditorTyping : public ::testing::Test {
protected:
    void SetUp() override {
        w::set_key_context(&host, "Host");
        w::on_action<TypingEnvironment::NextField>(
            &host, ui_kit::Phase::Bubble,
            [this](const TypingEnvironment::NextField&, ui_kit::KeyHandlerContext&) {
                ++host_tabs;
            });
    }

    void open(std::vector<doc::Block> blocks = {}) {
        delete view;
        editor = RichTextEditor::create(ui_kit::App::current(), std::move(blocks));
        view = new RichTextEditorView(*editor, &host);
        host_tabs = 0;
    }

    void type(const char* text) { QTest::keyClicks(view, QString::fromUtf8(text)); }
    void press(const char* keys) { w::testing::press(view, keys); }
    void advance(int ms) { ui_kit::App::current().manual().advance(ms); }
    const RichTextEditor& read() const { return editor->read(); }
    std::string text() const { return read().state.to_plain_text(); }

    QWidget host;
    RichTextEditorView* view = nullptr;
    std::optional<ui_kit::Handle<RichTextEditor>> editor;
    int host_tabs = 0;
};

TEST_F(EditorTyping, TwoWordsTypedAtOnceAreUndoneByTwoUndos) {
    open();
    type("Hallo Welt");
    EXPECT_EQ(text(), "Hallo Welt");
    press("ctrl-z");
    EXPECT_NE(text(), "");
    press("ctrl-z");
    EXPECT_EQ(text(), "");
    EXPECT_EQ(read().state.document().block_count(), 1u);
}

TEST_F(EditorTyping, APauseOfMoreThanHalfASecondStartsANewUndoStep) {
    struct Row {
        const char* first; // typed, or a key to press
        int gap_ms;
        const char* second;
        std::vector<std::string> after_each_undo;
    };
    const std::vector<Row> rows = {
        // Two Backspace presses: together within half a second, apart after it.
        {"backspace", 200, "backspace", {"abcdef"}},
        {"backspace", 600, "backspace", {"abcde", "abcdef"}},
        // Typed text after a pause is a step of its own.
        {"g", 200, "h", {"abcdef"}},
        {"g", 600, "h", {"abcdefg", "abcdef"}},
    };
    for (const Row& row : rows) {
        open({doc::Block::plain("abcdef")});
        press("ctrl-a");
        press("right"); // the caret at the end
        const auto act = [&](const char* what) {
            if (std::string(what).size() == 1)
                type(what);
            else
                press(what);
        };
        act(row.first);
        advance(row.gap_ms);
        act(row.second);
        for (const std::string& expected : row.after_each_undo) {
            press("ctrl-z");
            EXPECT_EQ(text(), expected) << row.first << " " << row.gap_ms << " ms";
        }
    }
}

TEST_F(EditorTyping, TabIndentsInAListAndOtherwiseReachesTheHostUnchanged) {
    struct Row {
        const char* keys;
        bool bullet;
        std::uint8_t level_before;
        std::uint8_t level_after;
        int host_tabs;
    };
    const std::vector<Row> rows = {
        {"tab", false, 0, 0, 1},
        {"shift-tab", false, 0, 0, 1},
        {"tab", true, 0, 1, 0},
        {"shift-tab", true, 1, 0, 0},
    };
    for (const Row& row : rows) {
        doc::Block block = doc::Block::plain("Punkt");
        if (row.bullet)
            block.list = doc::ListKind::Bullets;
        block.level = row.level_before;
        open({block});
        press(row.keys);
        const doc::Block& now = read().state.document().block(0);
        EXPECT_EQ(now.level, row.level_after) << row.keys << " bullet " << row.bullet;
        EXPECT_EQ(now.text(), "Punkt") << row.keys;
        EXPECT_EQ(host_tabs, row.host_tabs) << row.keys << " bullet " << row.bullet;
        if (!row.bullet) {
            EXPECT_EQ(read().state.revision(), 0u) << row.keys;
        }
    }
}

} // namespace
