#pragma once

// Run styles and line boxes (part of rich_text::layout): the editor's base text style, the styled
// run a document run is drawn with (colours kept readable on dark backgrounds and highlights),
// shaping one piece of text as a single unwrapped line with Qt, and the box of one laid-out line.
// Main thread only.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <rich_text/bidi.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

class QPainter;
class QWidget;

namespace ui_kit {
class Theme;
}

namespace rich_text::layout {

// Hue, saturation, lightness and alpha, each 0..1.
struct Hsla {
    float h = 0;
    float s = 0;
    float l = 0;
    float a = 1;

    // An opaque 0xRRGGBB colour.
    static Hsla from_rgb(std::uint32_t rgb);
    static Hsla from_qcolor(const QColor& color);
    // 8-bit channels, each clamped to 0..1 and rounded; alpha dropped.
    std::uint32_t to_rgb() const;
    QColor to_qcolor() const;

    bool operator==(const Hsla&) const = default;
};

enum class FontStyle : std::uint8_t { Normal, Italic, Oblique };

struct FontDescription {
    std::string family;
    std::vector<std::string> fallbacks; // tried in order after `family`
    float weight = 400;                 // CSS weight, 1..1000
    FontStyle style = FontStyle::Normal;

    QFont to_qfont(float pixel_size) const;

    bool operator==(const FontDescription&) const = default;
};

struct Underline {
    float thickness = 1;
    Hsla color;
    bool wavy = false;

    bool operator==(const Underline&) const = default;
};

struct Strikethrough {
    float thickness = 1;
    Hsla color;

    bool operator==(const Strikethrough&) const = default;
};

// What the shaper and painter take for `len` bytes of text.
struct TextRun {
    std::size_t len = 0;
    FontDescription font;
    Hsla color;
    std::optional<Hsla> background;
    std::optional<Underline> underline;
    std::optional<Strikethrough> strikethrough;

    bool operator==(const TextRun&) const = default;
};

// Glyph and run records are those of the bidi module, which reorders them: a glyph's position is
// from the line's left edge and baseline, its byte index that of its character cluster.
using bidi::ShapedGlyph;
using bidi::ShapedRun;

namespace detail {
struct ShapedText;
}

// One piece of text in one style, shaped by Qt as a single line without wrapping. Copies share the
// shaped text. Qt lays a right-to-left stretch out in visual order itself; positions of byte
// offsets come from Qt's cursor functions, so they are right whichever order the glyphs are in.
class ShapedLine {
public:
    // An empty line.
    ShapedLine();

    float font_size() const;
    float width() const;
    float ascent() const;
    float descent() const;
    std::size_t len() const; // bytes of text
    const std::string& text() const;
    const TextRun& run() const;

    // The glyphs, in runs of one font, in the order Qt placed them (left to right), each tagged
    // with its cluster's byte index. Worked out from the shaped text on first use.
    const std::vector<ShapedRun>& runs() const;
    // A copy whose glyphs stand as given (reordered or moved); everything else stays as shaped.
    ShapedLine with_runs(std::vector<ShapedRun> runs) const;
    // True for a copy made by `with_runs`.
    bool glyphs_replaced() const;

    // The x of the caret before the character at byte `index` (clamped to the text; inside a
    // character, at that character's start). At the end: the line's width for left-to-right text.
    float x_for_index(std::size_t index) const;
    // The byte offset of the caret position nearest `x`.
    std::size_t index_for_x(float x) const;

    // Paints the line with its left end at `origin`, centred vertically in `line_height` (the
    // baseline at origin.y + (line_height - ascent - descent) / 2 + ascent).
    void paint(QPainter& painter, QPointF origin, float line_height) const;
    // Paints the line with its left end on the baseline at `baseline_origin`.
    void paint_at_baseline(QPainter& painter, QPointF baseline_origin) const;

private:
    friend class TextSystem;
    explicit ShapedLine(std::shared_ptr<const detail::ShapedText> shaped, TextRun run);

    std::shared_ptr<const detail::ShapedText> shaped_;
    TextRun run_;
    std::shared_ptr<const std::vector<ShapedRun>> replaced_runs_;
};

// Shapes single lines and keeps the results between frames, keyed by text, font and pixel size
// (colour and decorations are applied on top, so they cost no shaping). One per window or editor;
// the least recently used entries go once `capacity` is exceeded.
class TextSystem {
public:
    explicit TextSystem(std::size_t capacity = 8192);
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    // `run.len` must be `text.size()` (a broken invariant otherwise).
    ShapedLine shape_line(std::string_view text, float font_size, const TextRun& run);

    std::size_t cached() const { return entries_.size(); }

private:
    struct Key {
        std::string text;
        FontDescription font;
        float font_size = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    using Lru = std::list<std::pair<Key, std::shared_ptr<const detail::ShapedText>>>;

    std::size_t capacity_;
    Lru entries_;
    std::unordered_map<Key, Lru::iterator, KeyHash> index_;
};

// The text style a window hands its content. A size is pixels, or rems of `rem_size` pixels.
struct FontSize {
    enum class Unit : std::uint8_t { Pixels, Rems };
    float value = 1;
    Unit unit = Unit::Rems;

    bool operator==(const FontSize&) const = default;
};

struct WindowTextStyle {
    FontDescription font;
    FontSize size;
    Hsla color;
    float rem_size = 16;

    // The widget's font (a pixel size when it has one, else one rem) in the theme's foreground
    // colour, with the theme's rem.
    static WindowTextStyle of(const QWidget& widget, const ui_kit::Theme& theme);

    bool operator==(const WindowTextStyle&) const = default;
};

// The editor's own font choice, set by its host.
struct EditorFont {
    std::optional<std::string> family;
    std::optional<float> size; // points

    bool operator==(const EditorFont&) const = default;
};

struct BaseTextStyle {
    Hsla text_color;
    Hsla link_color;
    Hsla muted_color;
    FontDescription font;
    float font_size = 16; // pixels
    bool adapt_colors = true;
    Hsla background;

    bool operator==(const BaseTextStyle&) const = default;
};

// Points to pixels at 96 dpi.
inline float points_to_pixels(float points) {
    return points * 96.0f / 72.0f;
}

// The base style of one layout pass: the window's text style, the editor's family and size in
// place of the window's when it has them, link, muted and background colours from the theme.
BaseTextStyle base_text_style(const EditorFont& editor, const WindowTextStyle& window,
                              const ui_kit::Theme& theme);
// The same for the text style of the window `widget` is in (`WindowTextStyle::of`).
BaseTextStyle base_text_style(const EditorFont& editor, const QWidget& widget,
                              const ui_kit::Theme& theme);

// The styled run for `len` bytes of a document run in `base`.
TextRun run_text_style(const BaseTextStyle& base, const rte_model::doc::RunStyle& style,
                       std::size_t len);

// Shapes `text` as one unwrapped line in one run of `style`, at the run's size or the base size.
ShapedLine shape_styled_text(TextSystem& text_system, const BaseTextStyle& base,
                             std::string_view text, const rte_model::doc::RunStyle& style);

// A piece of a line: shaped text in one style, or an inline image at its display size.
struct TextFragment {
    ShapedLine line;
    std::optional<Hsla> highlight; // the run's highlight colour
};

struct ImageFragment {
    rte_model::doc::InlineImage image;
    float width = 0; // display size
    float height = 0;
};

struct Fragment {
    std::variant<TextFragment, ImageFragment> kind;
    std::size_t start = 0; // bytes in the paragraph text
    std::size_t end = 0;
    float x = 0; // from the paragraph's left edge

    // The shaped width of text, the display width of an image.
    float width() const;
};

// One laid-out line of a paragraph.
struct LineBox {
    std::vector<Fragment> fragments; // visual order
    std::size_t start = 0;           // bytes in the paragraph text
    std::size_t end = 0;
    float y = 0; // from the paragraph's top; set when the lines are stacked
    float height = 0;
    float baseline = 0; // from the line's top
    float width = 0;    // right edge of the last fragment
    bool ends_with_soft_break = false;
};

// The box of the line [start, end) of `block` holding `fragments`: as tall as its tallest text or
// image (an empty or image-only line as tall as a space in the style at `start`), with the extra
// space split evenly above and below.
LineBox finish_line(TextSystem& text_system, const BaseTextStyle& base,
                    const rte_model::doc::Block& block, std::size_t start, std::size_t end,
                    std::vector<Fragment> fragments, bool ends_with_soft_break);

} // namespace rich_text::layout
