// One keystroke in the rich-text editor view over a 2,000-paragraph document, from the key event
// to the painted frame: the key passes the key filter, is typed into the document through the
// editor's text input, the view syncs (layout of the whole document, accessible text and status)
// and the visible part is painted. The view is 600 × 800 px with the caret in the sixth
// paragraph, so the edited line is in view.
//
// The floor is Qt's own editor doing the same: the same key sent to a QTextEdit of the same
// size holding the same paragraphs as plain text, then its viewport repainted. Printed: ours,
// the floor and the ratio, all per keystroke, and beside them layout_ms, what laying the whole
// document out once takes (measured apart, with every piece already shaped): the share of ours
// that the text engine's full layout costs.
#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <rich_text/editor.hpp>
#include <rich_text/editor_actions.hpp>
#include <rich_text/editor_view.hpp>
#include <rich_text/layout.hpp>
#include <rich_text/style.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace doc = rte_model::doc;
namespace ed = rich_text::editor;

constexpr std::size_t paragraphs = 2000;
constexpr std::size_t caret_paragraph = 5;

QApplication& application() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's input devices must not outlive their globals at exit.
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        QApplication::setFont(QFont("DejaVu Sans"));
        made->installEventFilter(new ui_kit::widgets::KeyFilter(made));
        return made;
    }();
    return *app;
}

const char* const sentences[] = {
    "The quarterly report covers the work of the team, the costs and the open points of the "
    "plan, so that everyone involved is on the same page before the review.",
    "Please send the signed copy back by Friday; the courier comes at noon.",
    "Meeting notes: budget approved, hiring paused, next review in March.",
};

std::vector<doc::Block> blocks() {
    std::vector<doc::Block> out;
    for (std::size_t i = 0; i < paragraphs; ++i) {
        doc::Block block =
            doc::Block::plain(std::string(sentences[i % 3]) + " (" + std::to_string(i) + ")");
        if (i % 10 == 1)
            block.set_mark(doc::Mark::Bold, true, 4, 20);
        if (i % 10 == 2)
            block.list = doc::ListKind::Bullets;
        out.push_back(std::move(block));
    }
    return out;
}

// Letters in turn, so the edited line is new text at every keystroke.
int key_for(std::uint64_t n) {
    return Qt::Key_A + static_cast<int>(n % 26);
}
QString text_for(std::uint64_t n) {
    return QString(QChar('a' + static_cast<int>(n % 26)));
}

double keystroke(QWidget* receiver, QWidget* painted, std::uint64_t n) {
    QKeyEvent press(QEvent::KeyPress, key_for(n), Qt::NoModifier, text_for(n));
    QKeyEvent release(QEvent::KeyRelease, key_for(n), Qt::NoModifier, text_for(n));
    const auto start = Clock::now();
    QApplication::sendEvent(receiver, &press);
    QApplication::sendEvent(receiver, &release);
    QCoreApplication::sendPostedEvents();
    painted->repaint();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_KeystrokeToFrame(benchmark::State& state) {
    application();
    auto app = ui_kit::App::for_tests();
    ed::bind_keys(*app);
    auto editor = ed::RichTextEditor::create(*app, blocks());
    editor.update([](ed::RichTextEditor& e, ed::RichTextEditor::Ctx&) {
        e.state.set_cursor(caret_paragraph, 10, false);
    });
    auto view = std::make_unique<ed::RichTextEditorView>(editor);
    view->resize(600, 800);
    view->show();
    QApplication::setActiveWindow(view.get());
    view->setFocus();
    QCoreApplication::sendPostedEvents();
    view->repaint();

    std::string plain;
    for (const auto& block : editor.read().state.document().blocks())
        plain += (plain.empty() ? "" : "\n") + block.text();
    QTextEdit qt_edit;
    qt_edit.setPlainText(QString::fromStdString(plain));
    qt_edit.resize(600, 800);
    qt_edit.show();
    QTextCursor cursor(qt_edit.document()->findBlockByNumber(caret_paragraph));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 10);
    qt_edit.setTextCursor(cursor);
    qt_edit.viewport()->repaint();

    const std::size_t before = editor.read().state.document().block(caret_paragraph).text().size();
    rich_text::layout::TextSystem probe_shapes;
    auto lay_out = [&] {
        const auto start = Clock::now();
        const auto laid = rich_text::layout::layout_document(
            editor.read().state.document().blocks(),
            rich_text::layout::base_text_style({}, *view, app->theme()), std::nullopt, probe_shapes,
            600);
        benchmark::DoNotOptimize(laid.height);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    lay_out();
    double ours = 0, floor = 0, laying_out = 0;
    std::uint64_t n = 0;
    for (auto _ : state) {
        const double took = keystroke(view.get(), view.get(), n);
        state.SetIterationTime(took);
        ours += took;
        floor += keystroke(&qt_edit, qt_edit.viewport(), n);
        laying_out += lay_out();
        ++n;
    }
    const std::string typed = editor.read().state.document().block(caret_paragraph).text();
    if (typed.size() != before + n)
        state.SkipWithError("the keystrokes did not reach the editor");
    const double keys = static_cast<double>(state.iterations());
    state.counters["paragraphs"] = static_cast<double>(paragraphs);
    state.counters["ours_ms"] = ours / keys * 1e3;
    state.counters["qtextedit_ms"] = floor / keys * 1e3;
    state.counters["ratio"] = ours / floor;
    state.counters["layout_ms"] = laying_out / keys * 1e3;
    view.reset();
}

BENCHMARK(BM_KeystrokeToFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
