// Painting laid-out documents: a read-only host widget lays its document out at its width and
// paints it as the editor's text element does, rendered offscreen in both built-in themes at
// scales 1 and 2 and checked pixel by pixel. DejaVu Sans at 16 px.
// With RICH_TEXT_SHOTS set to a directory, every rendering is also saved there as a PNG.
#include "qt_environment.hpp"

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <rich_text/layout.hpp>
#include <rich_text/paint.hpp>
#include <rich_text/positions.hpp>
#include <rte_model/doc.hpp>
#include <rte_model/state.hpp>
#include <string>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <vector>

namespace {

using namespace rich_text::layout;
namespace doc = rte_model::doc;
using rte_model::state::Selection;
using ui_kit::Appearance;
using ui_kit::Theme;
using ui_kit::widgets::testing::grab;

// The host's decoding of an inline image: by its type, none for a type or bytes Qt cannot read.
QImage decode(const doc::InlineImage& image) {
    // rfind with position 0 looks at the very start of the type and nowhere else, so this is a
    // prefix test. Missing bytes or a type outside image/ give a null QImage, the same answer as
    // for bytes that fail to decode.
    if (!image.data || image.mime_type.rfind("image/", 0) != 0) {
        return {};
    }
    // The part after the six characters of "image/" becomes the format hint for Qt: "image/png"
    // gives "png".
    const std::string format = image.mime_type.substr(6);
    return QImage::fromData(image.data->data(), static_cast<int>(image.data->size()),
                            format.c_str());
}

// A document shown read-only, as compose shows one before the editor view takes over.
class DocumentView final : public QWidget {
public:
    // The font goes on the widget itself because paintEvent passes the widget to base_text_style.
    // Its size is set in pixels, so it doesn't depend on the screen's DPI. The 300 px width is
    // also the layout width, and the separator test probes x = 299 as the last column. The theme
    // is held by reference and has to outlive the view.
    DocumentView(std::vector<doc::Block> blocks, const Theme& theme)
        : document(doc::Document::from_blocks(std::move(blocks))), theme_(theme) {
        QFont font("DejaVu Sans");
        font.setPixelSize(16);
        setFont(font);
        resize(300, 240);
    }

    // The public fields down to scroll are inputs: a test sets them before rendering, and
    // paintEvent reads them afresh on each paint. The two after it are results that paintEvent
    // writes.
    doc::Document document;
    Selection selection;
    bool focused = true;
    // Painting combines this with focused, so the caret disappears as soon as either is false. The
    // selection doesn't depend on them.
    bool caret_visible = true;
    // Counted in bytes over the paragraphs joined with one separator between them, not within one
    // paragraph. After a first paragraph of 15 bytes, the second starts at 16.
    std::optional<MarkedRange> marked;
    std::vector<SpellingFinding> findings;
    float scroll = 0; // how far the text is scrolled up under the view
    // Empty until the first paint. It keeps the layout alive, so references into layout() stay
    // good until the view is painted again or destroyed.
    PaintedText painted;
    Hsla text_color; // the window's, as last painted

    EditorColors colors() const { return editor_colors(theme_); }
    // Dereferences the pointer left by the last paint, so the view must have been rendered first.
    // in_every_theme keeps that order by rendering before it runs the check.
    const DocumentLayout& layout() const { return *painted.layout; }

protected:
    // Lays the document out from scratch on each paint, so a changed field or size needs no
    // invalidation. The background goes down first because the translucent colours of bars,
    // selection and borders are expected to blend with it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const EditorColors c = colors();
        painter.fillRect(rect(), c.background.to_qcolor());
        const BaseTextStyle base = base_text_style({}, *this, theme_);
        text_color = base.text_color;
        // The width is in logical pixels, so scale 1 and scale 2 wrap the text alike. The layout
        // is shared because the prepared frame holds on to it.
        auto laid_out = std::make_shared<const DocumentLayout>(
            layout_document(document.blocks(), base, std::nullopt, text_system_,
                            static_cast<float>(width()), decode));
        // A fresh editor state per paint makes the selection field the single source of the
        // selection; nothing carries over from an earlier paint.
        rte_model::state::EditorState state(document);
        state.set_selection(selection);
        // Scrolling moves the origin up: with scroll at 100, the document's y = 100 lands on the
        // view's top row.
        const QPointF origin(0, -scroll);
        const EditorPrepaint frame = prepaint(laid_out, state, marked, findings, origin);
        // The rectangle is the whole document's, starting at the scrolled origin, and not the
        // visible part. It may therefore begin above the view and end below it.
        painted = paint_text(painter, frame, QRectF(origin, QSizeF(width(), laid_out->height)),
                             {c, base.text_color, focused && caret_visible});
    }

private:
    const Theme& theme_;
    TextSystem text_system_;
};

// One rendering of a view: its theme, scale and image.
struct Shot {
    std::string name;
    QImage image;

    // The quarter keeps whole and half coordinates off the pixel edges. At scale 2, x = 3.5
    // becomes 3.75, the middle of device pixel 7; at scale 1 the same point lies in pixel 3. Steps
    // of 0.5 therefore reach each device pixel at scale 2 and probe each pixel twice at scale 1.
    QColor at(float x, float y) const {
        return ui_kit::widgets::testing::pixel(image, QPointF(x + 0.25, y + 0.25));
    }
    // At exactly that point: the middle of a shape at a fractional position.
    QColor exactly(float x, float y) const {
        return ui_kit::widgets::testing::pixel(image, QPointF(x, y));
    }
};

// Grabbing paints the widget, which also fills the view's layout and text colour for the checks
// that follow. The name carries theme and scale, as in "separator-dark-x2", so the renderings of
// one test don't overwrite each other. The scale is cut to an integer there, so scales need to be
// whole to stay distinct.
Shot render(DocumentView& view, const std::string& name, Appearance appearance, double scale) {
    Shot shot{name + (appearance == Appearance::Light ? "-light" : "-dark") + "-x" +
                  std::to_string(static_cast<int>(scale)),
              grab(&view, scale)};
    // Without the variable nothing is written. QImage::save doesn't create directories, so the one
    // named has to exist.
    if (const char* dir = std::getenv("RICH_TEXT_SHOTS")) {
        shot.image.save(QString::fromStdString(std::string(dir) + "/" + shot.name + ".png"));
    }
    return shot;
}

// `color` painted over `below`, as the painter blends it.
QColor over(const Hsla& below, const Hsla& color) {
    // The alpha of `below` is ignored, so it has to be an opaque colour such as the background.
    // Each channel is mixed by the alpha of `color` and rounded: black at alpha 0.4 over white
    // gives 255 × 0.6 = 153.
    const QColor b = below.to_qcolor();
    const QColor c = color.to_qcolor();
    const double a = c.alphaF();
    auto mix = [a](int x, int y) { return static_cast<int>(std::lround(x * (1 - a) + y * a)); };
    return QColor(mix(b.red(), c.red()), mix(b.green(), c.green()), mix(b.blue(), c.blue()));
}

::testing::AssertionResult near(const QColor& actual, const QColor& expected) {
    // The channel that is furthest off decides, and alpha isn't compared.
    const int d = std::max({std::abs(actual.red() - expected.red()),
                            std::abs(actual.green() - expected.green()),
                            std::abs(actual.blue() - expected.blue())});
    // A difference of 2 is allowed for rounding in the blending: 100 against 102 passes, 100
    // against 103 fails. Two colours this close in all three channels can't be told apart by a
    // probe, which matters when a theme's colours change.
    if (d <= 2) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << actual.name().toStdString() << " is not " << expected.name().toStdString();
}

// Every view is checked in both themes at both scales.
template <typename Check>
void in_every_theme(const std::vector<doc::Block>& blocks, const std::string& name,
                    const std::function<void(DocumentView&)>& set_up, Check check) {
    // A new view is built for each of the four combinations, so no painted state passes from one
    // to the next. A failing ASSERT inside the check leaves that one call, and the remaining
    // combinations still run.
    for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        for (double scale : {1.0, 2.0}) {
            DocumentView view(blocks, Theme::builtin(appearance));
            // Tests without special state pass {}, which makes an empty std::function; calling it
            // would throw.
            if (set_up) {
                set_up(view);
            }
            // Rendering has to come after set_up, which fills the inputs, and before the check,
            // which reads the layout that painting produced.
            const Shot shot = render(view, name, appearance, scale);
            SCOPED_TRACE(shot.name);
            check(view, shot, view.colors());
        }
    }
}

// The depth is the number of bars expected beside the paragraph: 1 gives a single bar, 3 gives
// three.
doc::Block quoted(std::string_view text, std::uint8_t depth) {
    auto block = doc::Block::plain(text);
    block.kind = doc::Quote{depth};
    return block;
}

// A 4 × 4 PNG of one colour.
std::vector<std::uint8_t> png(QColor color) {
    // RGB32 has no transparency and PNG is lossless, so the colour comes back unchanged and can be
    // compared with the painted pixels.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The braces hold two iterators, not two elements: an iterator doesn't convert to a byte, so
    // the vector's range constructor is chosen and the whole array is copied.
    return {bytes.begin(), bytes.end()};
}

// The image run follows the text, so the image's offset is the length of `before`. It takes three
// bytes of the paragraph: after "ab" it covers 2..5. Width and height are the displayed size and
// needn't match the pixels in the file, so a 4 × 4 PNG can be shown at 40 × 30.
doc::Block with_image(std::string_view before, std::vector<std::uint8_t> bytes, std::uint32_t w,
                      std::uint32_t h) {
    auto block = doc::Block::plain(before);
    doc::InlineImage image;
    image.mime_type = "image/png";
    image.data = doc::make_image_bytes(std::move(bytes));
    image.width = w;
    image.height = h;
    block.runs.push_back(doc::Run::image_run(image));
    return block;
}

// Counts pixels that differ from the background by more than the tolerance of near. They are
// device pixels, so the same glyph gives roughly four times the count at scale 2. Callers
// therefore compare with a small lower bound or with zero, which works at both scales.
int ink(const Shot& shot, const RangeRect& box, const QColor& background) {
    int count = 0;
    const double s = shot.image.devicePixelRatio();
    // Both ends are scaled and then cut to whole pixels, and the end is excluded. A box from 10.3
    // to 15.3 at scale 2 covers columns 20 to 29. The box has to lie inside the image, since
    // pixelColor has no valid colour beyond it.
    for (int y = static_cast<int>(box.y * s); y < static_cast<int>((box.y + box.height) * s); ++y)
        for (int x = static_cast<int>(box.x * s); x < static_cast<int>((box.x + box.width) * s);
             ++x)
            if (!near(shot.image.pixelColor(x, y), background))
                ++count;
    return count;
}

} // namespace

// Two stretches are checked: paragraphs 0 to 2, whose bar must also fill the gaps between them,
// and the single quote in paragraph 4. The plain paragraphs 3 and 5 are there to end the bars.
TEST(Paint, QuoteBarsRunOnThroughConsecutiveQuotedParagraphsAndStopAtTheirEnd) {
    const std::vector<doc::Block> blocks = {quoted("one", 1),   quoted("two", 1),
                                            quoted("three", 1), doc::Block::plain("after"),
                                            quoted("alone", 1), doc::Block::plain("end")};
    in_every_theme(blocks, "quote-bars", {},
                   [](DocumentView& view, const Shot& shot, const EditorColors& c) {
                       const auto& p = view.layout().paragraphs;
                       // The bar is the link colour at 70 % of its own alpha, blended with the
                       // background.
                       const QColor bar =
                           over(c.background, Hsla{c.link.h, c.link.s, c.link.l, c.link.a * 0.7f});
                       const QColor background = c.background.to_qcolor();
                       struct Stretch {
                           float top, bottom; // the bar's extent
                           float after_end;   // where background follows below it
                       };
                       for (const Stretch& s : {Stretch{p[0].y, p[2].y + p[2].height, p[3].y},
                                                Stretch{p[4].y, p[4].y + p[4].height, p[5].y}}) {
                           // The bar covers x from 2 up to 4. Probes at 2 and 3.5 are its first
                           // and last half pixel, while 1.5 and 4 lie just outside. Stepping y by
                           // 0.5 leaves no device row out at scale 2, so even a hairline break
                           // between paragraphs would fail.
                           for (float y = s.top; y < s.bottom; y += 0.5f) {
                               EXPECT_TRUE(near(shot.at(2, y), bar)) << "y " << y;
                               EXPECT_TRUE(near(shot.at(3.5f, y), bar)) << "y " << y;
                               EXPECT_TRUE(near(shot.at(1.5f, y), background)) << "y " << y;
                               EXPECT_TRUE(near(shot.at(4, y), background)) << "y " << y;
                           }
                           // From the bar's end to the top of the next paragraph the column must
                           // be clear, so a bar that runs on into the gap fails here.
                           for (float y = s.bottom; y < s.after_end; y += 0.5f) {
                               EXPECT_TRUE(near(shot.at(2, y), background)) << "y " << y;
                           }
                       }
                   });
}

TEST(Paint, DeeperQuotesShowABarPerLevel) {
    in_every_theme({quoted("deep", 3)}, "quote-depth-3", {},
                   [](DocumentView& view, const Shot& shot, const EditorColors& c) {
                       const auto& p = view.layout().paragraphs[0];
                       const float y = p.y + p.height / 2;
                       const QColor bar =
                           over(c.background, Hsla{c.link.h, c.link.s, c.link.l, c.link.a * 0.7f});
                       // Bars are 2 px wide and 14 px apart, the first at x = 2. For the one at
                       // 16, the probes at 16 and 17.5 are inside, and those at 15.5 and 18
                       // outside.
                       for (float left : {2.0f, 16.0f, 30.0f}) {
                           SCOPED_TRACE(left);
                           EXPECT_TRUE(near(shot.at(left, y), bar));
                           EXPECT_TRUE(near(shot.at(left + 1.5f, y), bar));
                           EXPECT_TRUE(near(shot.at(left - 0.5f, y), c.background.to_qcolor()));
                           EXPECT_TRUE(near(shot.at(left + 2, y), c.background.to_qcolor()));
                       }
                       EXPECT_TRUE(near(shot.at(38, y), c.background.to_qcolor()))
                           << "no fourth bar";
                   });
}

TEST(Paint, AQuoteHeaderAfterTextHasARuleAcrossTheEditor) {
    auto header = doc::Block::plain("Anna wrote:");
    header.kind = doc::QuoteHeader{};
    in_every_theme({doc::Block::plain("Thanks!"), header, quoted("Hi", 1)}, "separator", {},
                   [](DocumentView& view, const Shot& shot, const EditorColors& c) {
                       // The rule is 1 px thick and starts 13 px above the header paragraph's top,
                       // in the space after "Thanks!". The probes at +0 and +0.5 must hit it,
                       // those at −0.5 and +1 must miss it.
                       const float rule = view.layout().paragraphs[1].y - 13;
                       const QColor border = over(c.background, c.border);
                       const QColor background = c.background.to_qcolor();
                       // These are the first, a middle and the last column of the 300 px view: the
                       // rule spans the widget's width, not just that of the text.
                       for (float x : {0.0f, 150.0f, 299.0f}) {
                           SCOPED_TRACE(x);
                           EXPECT_TRUE(near(shot.at(x, rule), border));
                           EXPECT_TRUE(near(shot.at(x, rule + 0.5f), border));
                           EXPECT_TRUE(near(shot.at(x, rule - 0.5f), background));
                           EXPECT_TRUE(near(shot.at(x, rule + 1), background));
                       }
                   });
}

// The first image has an image type but bytes that are no complete PNG, so decode returns a null
// image and the layout still reserves the declared 40 × 30. The second decodes and is the control.
TEST(Paint, ImagesStandOnTheBaselineAndAnUndecodableOneIsAFramedPlaceholder) {
    const std::vector<doc::Block> blocks = {
        with_image("ab", {0x89, 'P', 'N', 'G', 1, 2, 3}, 40, 30),
        with_image("cd", png(QColor(255, 0, 0)), 40, 30)};
    in_every_theme(
        blocks, "images", {}, [](DocumentView& view, const Shot& shot, const EditorColors& c) {
            const auto boxes = image_boxes(view.layout());
            ASSERT_EQ(boxes.size(), 2u);
            const QColor border = over(c.background, c.border);
            const auto& broken = boxes[0];
            EXPECT_TRUE(near(shot.at(broken.x + broken.width / 2, broken.y + broken.height / 2),
                             over(c.background, c.placeholder)));
            // One probe per side of the frame: left, right, top, bottom. The frame lies inside the
            // box, so the right and bottom probes step back half a pixel from the far edge, and
            // the one at width + 1 further down must already be background.
            for (const auto& [x, y] : {std::pair{broken.x, broken.y + 10},
                                       std::pair{broken.x + broken.width - 0.5f, broken.y + 10},
                                       std::pair{broken.x + 10, broken.y},
                                       std::pair{broken.x + 10, broken.y + broken.height - 0.5f}}) {
                EXPECT_TRUE(near(shot.at(x, y), border)) << x << "," << y;
            }
            EXPECT_TRUE(near(shot.at(broken.x + broken.width + 1, broken.y + 10),
                             c.background.to_qcolor()));
            const auto& shown = boxes[1];
            // Opposite corners are both red, so the small picture is stretched over its full box
            // and has no frame when it isn't selected.
            for (const auto& [x, y] :
                 {std::pair{shown.x, shown.y},
                  std::pair{shown.x + shown.width - 0.5f, shown.y + shown.height - 0.5f}}) {
                EXPECT_TRUE(near(shot.at(x, y), QColor(255, 0, 0))) << x << "," << y;
            }
            EXPECT_TRUE(near(shot.at(shown.x - 0.5f, shown.y + 10), c.background.to_qcolor()));
        });
}

TEST(Paint, ASelectedImageHasAFrameAndFourHandlesCentredOnItsCorners) {
    // In the second paragraph "ab" takes bytes 0..2 and the image 2..5, so this selects the image
    // and nothing else. The paragraph above and the letters before it leave room inside the view
    // for the handles, which stick out 4 px past the corners.
    const auto set_up = [](DocumentView& view) { view.selection = {{1, 2}, {1, 5}}; };
    in_every_theme({doc::Block::plain("above"), with_image("ab", png(QColor(255, 0, 0)), 60, 40)},
                   "image-handles", set_up,
                   [](DocumentView& view, const Shot& shot, const EditorColors& c) {
                       const auto boxes = image_boxes(view.layout());
                       ASSERT_EQ(boxes.size(), 1u);
                       const auto& b = boxes[0];
                       // The colour is mixed over the background although the frame's edge lies on
                       // the red picture, so the probes on that edge match only while image_frame
                       // is opaque.
                       const QColor frame = over(c.background, c.image_frame);
                       const QColor background = c.background.to_qcolor();
                       const QColor red(255, 0, 0);
                       EXPECT_TRUE(near(shot.at(b.x, b.y + 20), frame));
                       EXPECT_TRUE(near(shot.at(b.x + 30, b.y + b.height - 0.5f), frame));
                       EXPECT_TRUE(near(shot.at(b.x + 30, b.y + 20), red));
                       // Each pair picks a corner by its signs: −1 is left or top, 1 is right or
                       // bottom. The same signs point outwards from the image, which the last two
                       // probes use.
                       for (const auto& [sx, sy] : {std::pair{-1, -1}, std::pair{1, -1},
                                                    std::pair{-1, 1}, std::pair{1, 1}}) {
                           const float cx = sx < 0 ? b.x : b.x + b.width;
                           const float cy = sy < 0 ? b.y : b.y + b.height;
                           SCOPED_TRACE(std::to_string(sx) + "," + std::to_string(sy));
                           // The handle [c − 4, c + 4): border outside, the background inside.
                           EXPECT_TRUE(near(shot.at(cx - 4, cy), frame));
                           EXPECT_TRUE(near(shot.at(cx + 3.5f, cy), frame));
                           EXPECT_TRUE(near(shot.at(cx, cy - 4), frame));
                           EXPECT_TRUE(near(shot.at(cx, cy + 3.5f), frame));
                           // Both sides of the corner show the background colour, so the handle is
                           // filled and hides the image beneath it.
                           EXPECT_TRUE(near(shot.at(cx - 2, cy - 2), background));
                           EXPECT_TRUE(near(shot.at(cx + 2, cy + 2), background));
                           // Five pixels outwards is past the handle and off the image; six pixels
                           // inwards is past the handle and on the image again. Together they
                           // bound the handle's size from both sides. At the top left corner these
                           // are (−5, −5) and (6, 6) from the corner.
                           EXPECT_TRUE(near(shot.at(cx + 5 * sx, cy + 5 * sy), background));
                           EXPECT_TRUE(near(shot.at(cx - 6 * sx, cy - 6 * sy), red));
                       }
                   });
}

TEST(Paint, TheCaretShowsOnlyWithFocusInItsBlinkWhileTheSelectionAlwaysShows) {
    struct Case {
        const char* name;
        Selection selection;
        bool focused;
        bool visible;
        bool caret;
    };
    // The first row alone expects a caret. The next two switch off the blink and the focus in
    // turn, and the last shows that a range has no caret even when both are on.
    const Case cases[] = {
        {"focused caret", {{0, 5}, {0, 5}}, true, true, true},
        {"caret between blinks", {{0, 5}, {0, 5}}, true, false, false},
        {"caret without focus", {{0, 5}, {0, 5}}, false, true, false},
        {"selection without focus", {{0, 0}, {0, 5}}, false, true, false},
        {"selection with focus", {{0, 0}, {0, 5}}, true, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto set_up = [&](DocumentView& view) {
            view.selection = k.selection;
            view.focused = k.focused;
            view.caret_visible = k.visible;
        };
        in_every_theme({doc::Block::plain("hello world")}, std::string("focus-") + k.name, set_up,
                       [&](DocumentView& view, const Shot& shot, const EditorColors& c) {
                           // The place is computed from offset 5, whatever the selection is, so
                           // rows without a caret check the spot where one would stand. A space
                           // follows there, and the selected range ends there, so neither a letter
                           // nor the highlight can colour the probe.
                           const CaretRect caret = caret_rect(view.layout(), {0, 5});
                           const float mid = caret.y + caret.height / 2;
                           const QColor background = c.background.to_qcolor();
                           EXPECT_TRUE(near(shot.at(caret.x + 1, mid),
                                            k.caret ? over(c.background, c.caret) : background));
                           const auto selected = range_rects(view.layout(), {0, 0}, {0, 5});
                           ASSERT_EQ(selected.size(), 1u);
                           // One pixel below the top of the rectangle is above the letters, so the
                           // probe sees the plain selection colour and no glyph edge.
                           const QColor top = shot.at(selected[0].x + 10, selected[0].y + 1);
                           EXPECT_TRUE(near(top, k.selection.collapsed()
                                                     ? background
                                                     : over(c.background, c.selection)));
                       });
    }
}

// Offsets are UTF-8 bytes: each Hebrew letter takes two, so the four-letter words are 4..12 and
// 13..21, with a space at 12, and "xyz" is 22..25.
TEST(Paint, MixedDirectionTextHasInkInsideEveryWordsBox) {
    const std::string text = "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "
                             "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D xyz";
    in_every_theme(
        {doc::Block::plain(text)}, "bidi", {},
        [&](DocumentView& view, const Shot& shot, const EditorColors& c) {
            const QColor background = c.background.to_qcolor();
            struct Word {
                std::size_t start, end;
            };
            float hebrew_first = 0, hebrew_second = 0;
            for (const Word& w : {Word{0, 3}, Word{4, 12}, Word{13, 21}, Word{22, 25}}) {
                // The word's box: the fragment it is drawn in, the line's height.
                const auto& para = view.layout().paragraphs[0];
                const auto& line = para.lines[0];
                std::optional<RangeRect> box;
                // A fragment counts when it contains the whole word. The Hebrew words must come
                // from different fragments, since one shared fragment would give both the same x
                // and fail the comparison at the end.
                for (const auto& f : line.fragments)
                    if (f.start <= w.start && f.end >= w.end)
                        box = RangeRect{para.x + f.x, para.y + line.y, f.width(), line.height};
                ASSERT_TRUE(box) << w.start;
                EXPECT_GT(ink(shot, *box, background), 10) << "word at " << w.start;
                if (w.start == 4)
                    hebrew_first = box->x;
                if (w.start == 13)
                    hebrew_second = box->x;
            }
            EXPECT_LT(hebrew_second, hebrew_first) << "the second Hebrew word is drawn to the left";
        });
}

TEST(Paint, HighlightsLieUnderTheSelectionAndListMarkersHangLeftOfTheText) {
    // "plain " 0..6, "marked" 6..12 on yellow; "mar" is selected. Then a bulleted item.
    auto marked = doc::Block::plain("plain ");
    doc::RunStyle yellow;
    // The highlight is a plain RGB number without alpha, so it is expected to cover the background
    // fully.
    yellow.highlight = 0xffff00;
    marked.runs.push_back({"marked", yellow, std::nullopt});
    auto item = doc::Block::plain("item");
    item.list = doc::ListKind::Bullets;
    const auto set_up = [](DocumentView& view) { view.selection = {{0, 6}, {0, 9}}; };
    in_every_theme(
        {marked, item}, "highlight-marker", set_up,
        [](DocumentView& view, const Shot& shot, const EditorColors& c) {
            const auto& layout = view.layout();
            const auto& line = layout.paragraphs[0].lines[0];
            const float top = layout.paragraphs[0].y + line.y + 0.5f; // above the letters
            const float x_plain = caret_rect(layout, {0, 2}).x;
            // Halfway between the carets at 7 and 8 is the middle of the "a" in "marked", inside
            // the selected 6..9. The next line does the same for the "e" at 10, which is
            // highlighted but not selected.
            const float x_mar = (caret_rect(layout, {0, 7}).x + caret_rect(layout, {0, 8}).x) / 2;
            const float x_ked = (caret_rect(layout, {0, 10}).x + caret_rect(layout, {0, 11}).x) / 2;
            const Hsla highlight = Hsla::from_rgb(0xffff00);
            const QColor background = c.background.to_qcolor();
            EXPECT_TRUE(near(shot.at(x_plain, top), background));
            EXPECT_TRUE(near(shot.at(x_ked, top), highlight.to_qcolor()));
            // The order of mixing is the point: with the opaque highlight painted last, this spot
            // would be pure yellow.
            const QColor both = over(highlight, c.selection);
            EXPECT_TRUE(near(shot.at(x_mar, top), both));

            const auto& para = layout.paragraphs[1];
            const auto& first = para.lines[0];
            ASSERT_TRUE(para.marker.has_value());
            // The marker's x is relative to the paragraph, whose own x is where the text starts,
            // so the two are added.
            const RangeRect marker{para.x + para.marker_x, para.y + first.y, para.marker->width(),
                                   first.height};
            EXPECT_GT(ink(shot, marker, background), 4);
            // The strip from 7 to 1 px left of the text must be empty, which keeps the bullet from
            // touching the words.
            const RangeRect gap{para.x - 7, para.y + first.y, 6, first.height};
            EXPECT_EQ(ink(shot, gap, background), 0);
            // The bullet sits on the text's baseline: no ink below it.
            const float baseline = para.y + first.y + first.baseline;
            // Starts one pixel under the baseline, and its height is what remains of the line from
            // there.
            const RangeRect below{marker.x, baseline + 1, marker.width,
                                  para.y + first.y + first.height - baseline - 1};
            EXPECT_EQ(ink(shot, below, background), 0);
        });
}

TEST(Paint, ASelectionOnIntoTheNextParagraphShowsAStubAfterTheLine) {
    const auto set_up = [](DocumentView& view) { view.selection = {{0, 0}, {1, 3}}; };
    in_every_theme({doc::Block::plain("first"), doc::Block::plain("second")}, "stub", set_up,
                   [](DocumentView& view, const Shot& shot, const EditorColors& c) {
                       const auto& p = view.layout().paragraphs[0];
                       const auto& line = p.lines[0];
                       // The line's width is the text's alone, so this is where the stub begins,
                       // standing for the selected paragraph break.
                       const float end = p.x + line.width;
                       const float y = p.y + line.y + 1;
                       const QColor selected = over(c.background, c.selection);
                       // The stub is 6 px wide. The end of the text can fall between pixels, so
                       // the probes run from 0.5 to 5 px past it and the background is checked at
                       // 6.5, clear of both blended edges.
                       for (float x = end + 0.5f; x < end + 5.5f; x += 0.5f) {
                           EXPECT_TRUE(near(shot.at(x, y), selected)) << x;
                       }
                       EXPECT_TRUE(near(shot.at(end + 6.5f, y), c.background.to_qcolor()));
                   });
}

TEST(Paint, SpellingMarksAndComposingTextAreDrawnUnderTheirWords) {
    // "hello wrold nxt": kind 0 wavy, kind 1 doubled, kind 2 dotted; the next paragraph is being
    // composed.
    const auto set_up = [](DocumentView& view) {
        // A finding names its paragraph, the start and end bytes, the kind and the word. The word
        // has to match the text at that range, or no mark is drawn.
        view.findings = {{0, 0, 5, 0, "hello"}, {0, 6, 11, 1, "wrold"}, {0, 12, 15, 2, "nxt"}};
        // The first paragraph has 15 bytes and the separator one, so "compose" begins at 16 and
        // ends at 23.
        view.marked = MarkedRange{16, 23};
    };
    in_every_theme(
        {doc::Block::plain("hello wrold nxt"), doc::Block::plain("compose")}, "marks", set_up,
        [](DocumentView& view, const Shot& shot, const EditorColors& c) {
            const auto& layout = view.layout();
            const QColor background = c.background.to_qcolor();
            const auto wavy = underline_segments(layout, 0, 0, 5).at(0);
            // The segment's y is the baseline, so the wave is looked for from 1 to 3 px below it.
            // Its curve makes single pixels unpredictable, hence a count of ink rather than exact
            // probes.
            const RangeRect wave{wavy.x, wavy.y + 1, wavy.width, 2};
            EXPECT_GT(ink(shot, wave, background), 4);
            const auto doubled = underline_segments(layout, 0, 6, 11).at(0);
            const QColor link = over(c.background, c.link);
            const float mid = doubled.x + doubled.width / 2;
            // Two lines of 1 px with a gap of 1 px: probes in the middle of rows 1 and 3 below the
            // baseline hit them, rows 2 and 4 are clear. They use exactly() because an extra
            // quarter pixel could push them into a neighbouring row.
            EXPECT_TRUE(near(shot.exactly(mid, doubled.y + 1.5f), link));
            EXPECT_TRUE(near(shot.exactly(mid, doubled.y + 2.5f), background));
            EXPECT_TRUE(near(shot.exactly(mid, doubled.y + 3.5f), link));
            EXPECT_TRUE(near(shot.exactly(mid, doubled.y + 4.5f), background));
            const auto dotted = underline_segments(layout, 0, 12, 15).at(0);
            const QColor muted = over(c.background, c.muted);
            // Offsets 1 and 5 fall on dots and 3 in the gap between them, so a solid line would
            // fail.
            for (const auto& [dx, color] :
                 {std::pair{1.0f, muted}, std::pair{3.0f, background}, std::pair{5.0f, muted}}) {
                EXPECT_TRUE(near(shot.exactly(dotted.x + dx, dotted.y + 3), color)) << dx;
            }
            const auto composing = range_rects(layout, {1, 0}, {1, 7}).at(0);
            const float bottom = composing.y + composing.height;
            const QColor text = over(c.background, view.text_color);
            // The underline of composing text is measured from the bottom of the range, not from
            // the baseline: it covers the point 1.5 px above the bottom and leaves the last half
            // pixel clear. Probing 1 px from either end shows that it spans the word.
            EXPECT_TRUE(near(shot.exactly(composing.x + 1, bottom - 1.5f), text));
            EXPECT_TRUE(near(shot.exactly(composing.x + composing.width - 1, bottom - 1.5f), text));
            EXPECT_TRUE(near(shot.exactly(composing.x + 1, bottom - 0.5f), background));
        });
}

TEST(Paint, AScrolledLongDocumentShowsExactlyItsPartOfTheWholePainting) {
    // Paragraphs out of view are skipped; a quote bar that starts above the view still runs on
    // through it.
    std::vector<doc::Block> blocks;
    for (int i = 0; i < 60; ++i) {
        const std::string text = "Paragraph " + std::to_string(i) + " of the thread";
        // Depths alternate between 1 and 2 over the first 40 paragraphs, so the outermost bar runs
        // unbroken through them while the inner one comes and goes. The last 20 are plain.
        blocks.push_back(i < 40 ? quoted(text, 1 + i % 2) : doc::Block::plain(text));
    }
    for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        for (double scale : {1.0, 2.0}) {
            DocumentView whole(blocks, Theme::builtin(appearance));
            // Tall enough to show the document without scrolling; the assertion below guards this,
            // since rows beyond the view would never be painted.
            whole.resize(300, 2400);
            const Shot all = render(whole, "scroll-whole", appearance, scale);
            const auto& p = whole.layout().paragraphs;
            ASSERT_LT(p.back().y + p.back().height, 2400);
            // The first start cuts into a paragraph, the second has two quotes left before the
            // plain text, the third is unscrolled. They are rounded so that scroll times scale is
            // a whole number of device pixels; a fraction would shift the antialiasing and no crop
            // could match.
            for (float scroll : {std::round(p[20].y) + 3, std::round(p[38].y), 0.0f}) {
                DocumentView view(blocks, Theme::builtin(appearance));
                view.scroll = scroll;
                const Shot part =
                    render(view, "scroll-" + std::to_string(int(scroll)), appearance, scale);
                SCOPED_TRACE(part.name);
                // The crop is in device pixels: a scroll of 500 starts at row 1000 at scale 2.
                const QImage expected = all.image.copy(0, static_cast<int>(scroll * scale),
                                                       part.image.width(), part.image.height());
                // Pixels are compared exactly, without the tolerance of near, because both images
                // come from the same painting code and the same layout width.
                int differing = 0;
                for (int y = 0; y < part.image.height(); ++y)
                    for (int x = 0; x < part.image.width(); ++x)
                        if (part.image.pixel(x, y) != expected.pixel(x, y))
                            ++differing;
                EXPECT_EQ(differing, 0);
                const Hsla link = view.colors().link;
                EXPECT_TRUE(
                    near(part.at(2, 0.5f), over(view.colors().background,
                                                Hsla{link.h, link.s, link.l, link.a * 0.7f})))
                    << "the bar runs in from above";
            }
        }
    }
}
