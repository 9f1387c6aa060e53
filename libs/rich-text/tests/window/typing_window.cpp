// The editor in a real X window (run by xvfb-run-test under Xvfb with openbox): text typed on the
// keyboard of a German layout, umlauts and sharp s included, arrives in the document as typed.
#include "window_test.hpp"

#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <rich_text/editor.hpp>
#include <rich_text/editor_actions.hpp>
#include <rich_text/editor_view.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace ed = rich_text::editor;
namespace kit = ui_kit::widgets;
using window_test::eventually_in_loop;
using window_test::xdotool;

TEST(RichTextTypingWindow, TypedUmlautsAndSharpSArriveInTheDocument) {
    ui_kit::App& app = ui_kit::App::current();
    ed::bind_keys(app);
    auto editor = ed::RichTextEditor::create(app);
    ed::RichTextEditorView* view = nullptr;
    auto window = kit::open_window({"velkMail", 480, 240}, [&](kit::Root&) {
        view = new ed::RichTextEditorView(editor);
        return view;
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    window.window()->activateWindow();
    ASSERT_TRUE(eventually_in_loop([&] { return window.window()->isActiveWindow(); }));
    editor.read().focus(window.window());
    ASSERT_TRUE(eventually_in_loop([&] { return editor.read().focused; }));

    ASSERT_TRUE(xdotool({"type", "--delay", "30", "Grüße"}));
    EXPECT_TRUE(eventually_in_loop([&] {
        return editor.read().state.document().text() == "Grüße";
    })) << editor.read().state.document().text();
    EXPECT_EQ(editor.read().state.document().block_count(), 1u);
    window.window()->close();
}

} // namespace

int main(int argc, char** argv) {
    // A German layout has keys for ü and ß. Without one, xdotool remaps a spare key for a moment
    // and Qt, which reads the keymap later, sees a key without text.
    if (std::system("setxkbmap de") != 0) {
        std::fprintf(stderr, "typing_window: setxkbmap de failed\n");
        return 1;
    }
    return window_test::run_tests(argc, argv);
}
