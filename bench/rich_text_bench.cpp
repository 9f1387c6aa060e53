// A frame of the rich-text editor over a 2,000-paragraph mixed document (plain text, bold and
// linked runs, bullet and numbered lists, quotes of depth 1 and 2, Hebrew among Latin): the
// document laid out at 600 px, prepared (caret, a selection) and painted into one 600 × 800
// window image, as the editor paints every frame (the paragraphs out of view are skipped).
//
// BM_FirstFrame starts from an empty shaping cache; BM_AfterOneLetter repaints after one letter
// of one paragraph changed, with every other piece already shaped and, as in the editor view,
// the other paragraphs' lines kept from the last frame by a layout cache. Both print ours beside
// the floor of Qt's own QTextLayout laying out the same paragraphs' plain text at the same widths
// and drawing those in view into the same image, and the ratio; after one letter, the floor
// keeps Qt's layouts of the other paragraphs from the last frame too and lays out the edited
// one alone.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <rich_text/layout.hpp>
#include <rich_text/paint.hpp>
#include <rich_text/positions.hpp>
#include <rte_model/doc.hpp>
#include <rte_model/state.hpp>
#include <string>
#include <ui_kit/theme.hpp>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace doc = rte_model::doc;
namespace rl = rich_text::layout;

constexpr float width = 600;
constexpr std::size_t paragraphs = 2000;
constexpr std::size_t edited = paragraphs / 2;

void ensure_app() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

const char* const sentences[] = {
    "The quarterly report covers the work of the team, the costs and the open points of the "
    "plan, so that everyone involved is on the same page before the review.",
    "Please send the signed copy back by Friday; the courier comes at noon.",
    "Meeting notes: budget approved, hiring paused, next review in March.",
    "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D, see the attached "
    "draft and the \xD7\xA1\xD7\x99\xD7\x9B\xD7\x95\xD7\x9D at the end.",
};

// Paragraph `i` of the mixed document; `word` is written into the edited paragraph.
doc::Block paragraph(std::size_t i, const std::string& word) {
    // Numbered, so that most pieces of text are not shaped twice in a frame.
    std::string text = std::string(sentences[i % 4]) + " (" + std::to_string(i) + ")";
    if (i == edited)
        text = "Edited " + word + " " + text;
    doc::Block block = doc::Block::plain(text);
    switch (i % 10) {
    case 1:
        block.set_mark(doc::Mark::Bold, true, 4, 20);
        block.set_link("https://example.org/report", 30, 45);
        break;
    case 2:
    case 3:
        block.list = doc::ListKind::Bullets;
        block.level = static_cast<std::uint8_t>(i % 2);
        break;
    case 4:
        block.list = doc::ListKind::Numbers;
        break;
    case 6:
        block.kind = doc::Quote{1};
        break;
    case 7:
        block.kind = doc::Quote{2};
        break;
    default:
        break;
    }
    return block;
}

doc::Document document(const std::string& word) {
    std::vector<doc::Block> blocks;
    for (std::size_t i = 0; i < paragraphs; ++i)
        blocks.push_back(paragraph(i, word));
    return doc::Document::from_blocks(std::move(blocks));
}

// A different word each frame, one letter from the last: never shaped before.
std::string word_for(std::uint64_t n) {
    std::string word = "w";
    do {
        word += static_cast<char>('a' + n % 26);
        n /= 26;
    } while (n > 0);
    return word;
}

rl::BaseTextStyle base_style() {
    rl::BaseTextStyle base;
    base.font.family = "DejaVu Sans";
    base.font_size = 16;
    base.text_color = rl::Hsla::from_rgb(0x1f1f1f);
    base.link_color = rl::Hsla::from_rgb(0x2060c0);
    base.muted_color = rl::Hsla::from_rgb(0x606060);
    base.background = rl::Hsla::from_rgb(0xffffff);
    return base;
}

// Our frame: layout (through `cache` when given), prepaint and paint; the layout's height. Adds
// the layout's own time to `laying_out`.
float our_frame(const rte_model::state::EditorState& state, rl::TextSystem& text_system,
                rl::LayoutCache* cache, const rl::PaintOptions& options, QImage& image,
                double& laying_out) {
    const auto start = Clock::now();
    auto layout = std::make_shared<const rl::DocumentLayout>(rl::layout_document(
        state.document().blocks(), base_style(), std::nullopt, text_system, width, {}, cache));
    laying_out += seconds(Clock::now() - start);
    const rl::EditorPrepaint frame = rl::prepaint(layout, state, std::nullopt, {}, QPointF(0, 0));
    QPainter painter(&image);
    const rl::PaintedText painted =
        rl::paint_text(painter, frame, QRectF(0, 0, width, 800), options);
    return painted.layout->height;
}

QFont floor_font() {
    QFont font("DejaVu Sans");
    font.setPixelSize(16);
    return font;
}

// Qt's layout of one paragraph's plain text wrapped at `line_width`; its height.
qreal qt_lay_out(QTextLayout& layout, qreal line_width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(line_width);
        line.setPosition({0, y});
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// The floor: Qt's own layout of each paragraph's plain text, wrapped at the same width less the
// same indentation, drawn at the same place.
float qt_frame(const doc::Document& document, const rl::DocumentLayout& ours, QImage& image) {
    const QFont font = floor_font();
    QPainter painter(&image);
    painter.setPen(Qt::black);
    float height = 0;
    for (std::size_t i = 0; i < document.block_count(); ++i) {
        const auto& para = ours.paragraphs[i];
        QTextLayout layout(QString::fromStdString(document.block(i).text()), font);
        const qreal y = qt_lay_out(layout, width - para.x);
        // Drawn only in view, as ours is.
        if (para.y < 800 && para.y + y > 0)
            layout.draw(&painter, {para.x, para.y});
        height = para.y + static_cast<float>(y);
    }
    return height;
}

// Qt's layouts of every paragraph with their heights, kept from one frame to the next.
struct QtKept {
    QFont font = floor_font();
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    std::vector<qreal> heights;
};

QtKept qt_kept(const doc::Document& document, const rl::DocumentLayout& ours) {
    QtKept kept;
    for (std::size_t i = 0; i < document.block_count(); ++i) {
        kept.layouts.push_back(std::make_unique<QTextLayout>(
            QString::fromStdString(document.block(i).text()), kept.font));
        kept.heights.push_back(qt_lay_out(*kept.layouts.back(), width - ours.paragraphs[i].x));
    }
    return kept;
}

// The floor after one letter: the edited paragraph laid out again, the kept ones in view drawn.
float qt_frame_after_letter(const doc::Document& document, const rl::DocumentLayout& ours,
                            QtKept& kept, QImage& image) {
    auto& layout = kept.layouts[edited];
    layout = std::make_unique<QTextLayout>(QString::fromStdString(document.block(edited).text()),
                                           kept.font);
    kept.heights[edited] = qt_lay_out(*layout, width - ours.paragraphs[edited].x);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (std::size_t i = 0; i < kept.layouts.size(); ++i) {
        const auto& para = ours.paragraphs[i];
        if (para.y < 800 && para.y + kept.heights[i] > 0)
            kept.layouts[i]->draw(&painter, {para.x, para.y});
    }
    return ours.paragraphs.back().y + static_cast<float>(kept.heights.back());
}

void run(benchmark::State& state, bool warm) {
    ensure_app();
    const auto& theme = ui_kit::Theme::builtin(ui_kit::Appearance::Light);
    rl::PaintOptions options{rl::editor_colors(theme), rl::Hsla::from_rgb(0x1f1f1f), true};
    QImage image(static_cast<int>(width), 800, QImage::Format_ARGB32_Premultiplied);
    rl::TextSystem warm_system;
    rl::LayoutCache warm_cache;
    std::uint64_t n = 0;
    rte_model::state::EditorState editor(document(word_for(n)));
    editor.set_selection({{3, 5}, {5, 20}});
    if (warm) {
        double ignored = 0;
        our_frame(editor, warm_system, &warm_cache, options, image, ignored);
    }
    std::optional<QtKept> kept;
    if (warm) {
        rl::TextSystem probe;
        kept =
            qt_kept(editor.document(), rl::layout_document(editor.document().blocks(), base_style(),
                                                           std::nullopt, probe, width));
    }
    double ours = 0, floor = 0, laying_out = 0;
    float height = 0, qt_height = 0;
    std::size_t cached = 0;
    std::size_t laid_out = paragraphs;
    for (auto _ : state) {
        if (warm) {
            editor.replace_document(document(word_for(++n)));
            editor.set_selection({{3, 5}, {5, 20}});
        }
        image.fill(Qt::white);
        auto start = Clock::now();
        if (warm) {
            height = our_frame(editor, warm_system, &warm_cache, options, image, laying_out);
            cached = warm_system.cached();
            laid_out = warm_cache.laid_out();
        } else {
            rl::TextSystem cold;
            height = our_frame(editor, cold, nullptr, options, image, laying_out);
            cached = cold.cached();
        }
        benchmark::DoNotOptimize(image.constBits());
        const double took = seconds(Clock::now() - start);
        ours += took;
        state.SetIterationTime(took);

        // The same paragraphs at the same places, for Qt's layout (taken outside the floor).
        rl::TextSystem probe;
        const auto places = rl::layout_document(editor.document().blocks(), base_style(),
                                                std::nullopt, probe, width);
        image.fill(Qt::white);
        start = Clock::now();
        qt_height = warm ? qt_frame_after_letter(editor.document(), places, *kept, image)
                         : qt_frame(editor.document(), places, image);
        benchmark::DoNotOptimize(image.constBits());
        floor += seconds(Clock::now() - start);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["paragraphs"] = static_cast<double>(paragraphs);
    state.counters["height_px"] = height;
    state.counters["qt_height_px"] = qt_height;
    state.counters["shaped_pieces"] = static_cast<double>(cached);
    // Paragraphs broken into lines in the last frame: 1 after one letter.
    state.counters["laid_out_paragraphs"] = static_cast<double>(laid_out);
    state.counters["ours_ms"] = ours / frames * 1e3;
    state.counters["layout_ms"] = laying_out / frames * 1e3;
    state.counters["floor_ms"] = floor / frames * 1e3;
    state.counters["ratio"] = ours / floor;
}

void BM_FirstFrame(benchmark::State& state) {
    run(state, false);
}
void BM_AfterOneLetter(benchmark::State& state) {
    run(state, true);
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AfterOneLetter)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
