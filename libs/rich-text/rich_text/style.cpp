/*
 * Turns text and style settings into measured lines that can be painted and searched. Base styles
 * come from the editor, window and theme; run_text_style lays one run's settings over them,
 * shape_styled_text has TextSystem shape the text, and finish_line sets the fragments into a line
 * box. TextSystem caches shaping by text, font and size, while colours and decorations stay in the
 * ShapedLine around it, so runs that differ just in colour share one shaping. Offsets outside are
 * UTF-8 bytes and Qt counts UTF-16 units; ShapedText holds the map between them.
 */
#include "rich_text/style.hpp"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <compare>
#include <functional>
#include <ostrel_core/check.hpp>
#include <rte_model/doc/contrast.hpp>
#include <ui_kit/theme.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace rich_text::layout {

namespace detail {

// The text of one piece laid out by Qt as one line, with the map from UTF-16 units back to bytes.
struct ShapedText {
    // The bytes as given, even where they are ill-formed. Offsets into a line count in this
    // string, not in `qtext`.
    std::string text;
    QString qtext;
    // byte_of_unit[i]: the byte offset where UTF-16 unit i starts; one more entry for the end.
    std::vector<std::uint32_t> byte_of_unit;
    float font_size = 0;
    float width = 0;
    float ascent = 0;
    float descent = 0;
    QFont font;
    QTextLayout layout;
    // Worked out on first use: one Qt query per character cluster, which only bidirectional
    // reordering and moved glyphs need. Each query walks the whole text, so the layout shapes
    // long words in bounded pieces.
    mutable std::optional<std::vector<ShapedRun>> runs;

    // The line is invalid when nothing was laid out, as in the shared empty text; x_for_index and
    // index_for_x then answer 0.
    QTextLine line() const { return layout.lineAt(0); }

    // For characters of 1, 2, 4 and 1 bytes the map is 0, 1, 3, 3, 7, 8. Byte 2 gives unit 1, the
    // start of the second character. Byte 5 first gives unit 3, the low half of the pair, and then
    // unit 2. An offset past the end gives unit 5, the end of the text.
    int unit_of_byte(std::size_t byte) const {
        // First unit whose byte offset is at or after `byte`: the character `byte` falls into
        // when it lies inside one is the one before, so step back to that one's start.
        auto it = std::lower_bound(byte_of_unit.begin(), byte_of_unit.end(),
                                   static_cast<std::uint32_t>(byte));
        auto unit = static_cast<int>(it - byte_of_unit.begin());
        if (it == byte_of_unit.end() || *it != byte)
            --unit;
        // Never inside a surrogate pair.
        if (unit > 0 && unit < qtext.size() && qtext.at(unit).isLowSurrogate())
            --unit;
        return std::max(unit, 0);
    }
};

} // namespace detail

namespace {

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Rounds to the nearest step instead of cutting off: 0.5 becomes 127.5 and then 128.
std::uint32_t channel8(float v) {
    return static_cast<std::uint32_t>(std::lround(clamp01(v) * 255.0f));
}

// One channel as a function of hue: it climbs from `p` to `q`, holds, falls back and stays low,
// each change taking a sixth of the circle. Callers pass a hue from 0 to 1 shifted by at most a
// third, so a single wrap at either end is enough.
float hue_to_channel(float p, float q, float t) {
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0f / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5f)
        return q;
    if (t < 2.0f / 3)
        return p + (q - p) * (2.0f / 3 - t) * 6;
    return p;
}

// WCAG relative luminance of an 8-bit colour.
double relative_luminance(std::uint32_t rgb) {
    auto linear = [](std::uint32_t c8) {
        double c = c8 / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear((rgb >> 16) & 0xff) + 0.7152 * linear((rgb >> 8) & 0xff) +
           0.0722 * linear(rgb & 0xff);
}

bool is_dark(const Hsla& background) {
    // The colour's alpha plays no part. Mid grey 0x808080 has a luminance of about 0.216 and is
    // not dark; 0x1f1f1f, at about 0.014, is.
    return relative_luminance(background.to_rgb()) < 0.18;
}

Hsla hsla_of(ui_kit::Rgba c) {
    Hsla h = Hsla::from_rgb((std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b);
    // from_rgb makes the colour opaque, so the alpha has to be set after it.
    h.a = c.a / 255.0f;
    return h;
}

// Maximum in the total order of floating-point numbers (a NaN is not silently dropped).
float total_max(float a, float b) {
    // In this order a positive NaN stands above every number and so wins from either side. With
    // std::max the result would depend on which argument it was.
    return std::strong_order(a, b) == std::strong_ordering::less ? b : a;
}

double default_dpi() {
    // Without a screen, 96 dpi is assumed, so that one pixel is 0.75 point.
    if (auto* screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96.0;
}

bool is_emoji(std::string_view text, std::size_t byte) {
    UChar32 c = 0;
    // Looks at the one character starting at `byte`. An ill-formed sequence decodes to a negative
    // value and is no emoji; neither are digits, which have emoji forms but are shown as text by
    // default.
    auto i = static_cast<std::int32_t>(byte);
    U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION);
}

// Glyph records from Qt's layout: per character cluster, the glyphs Qt drew for it, in left to
// right order of their positions.
std::vector<ShapedRun> glyph_runs_of(const detail::ShapedText& shaped) {
    struct Placed {
        QRawFont font;
        ShapedGlyph glyph;
    };
    std::vector<Placed> placed;
    QTextLine line = shaped.line();
    // Qt gives glyph positions from the top of the line. Taking off the ascent makes them relative
    // to the baseline, which is what paint_at_baseline expects of replaced glyphs.
    const float baseline = static_cast<float>(line.ascent());
    const int units = static_cast<int>(shaped.qtext.size());
    int p = 0;
    while (p < units) {
        // Steps by whole clusters, so a base letter and its combining marks are asked for together
        // and get the same byte offset. The guard below moves on by one unit if Qt does not
        // advance, which keeps the loop from hanging.
        int q = shaped.layout.nextCursorPosition(p, QTextLayout::SkipCharacters);
        if (q <= p)
            q = p + 1;
        const std::size_t byte = shaped.byte_of_unit[static_cast<std::size_t>(p)];
        const bool emoji = is_emoji(shaped.text, byte);
        // One cluster can give several runs, since its glyphs may come from different fonts.
        for (const QGlyphRun& run : line.glyphRuns(p, q - p)) {
            const auto ids = run.glyphIndexes();
            const auto positions = run.positions();
            for (qsizetype g = 0; g < ids.size() && g < positions.size(); ++g) {
                placed.push_back(
                    {run.rawFont(), ShapedGlyph{static_cast<float>(positions[g].x()),
                                                static_cast<float>(positions[g].y()) - baseline,
                                                byte, ids[g], emoji}});
            }
        }
        p = q;
    }
    // Clusters were visited in text order, which right-to-left text does not show from left to
    // right. The stable sort leaves glyphs at the same x in the order they were found.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.glyph.x < b.glyph.x; });
    std::vector<ShapedRun> runs;
    for (Placed& g : placed) {
        // A new run starts where the raw font changes, so text that needs a fallback font in the
        // middle gives three runs. Their order from left to right is kept.
        if (runs.empty() || !(runs.back().font == g.font))
            runs.push_back(ShapedRun{g.font, {}});
        runs.back().glyphs.push_back(g.glyph);
    }
    return runs;
}

std::shared_ptr<const detail::ShapedText> shape_text(std::string_view text, float font_size,
                                                     const FontDescription& font) {
    auto shaped = std::make_shared<detail::ShapedText>();
    shaped->text = std::string(text);
    shaped->font_size = font_size;

    // Decode by hand so the byte map agrees with the text Qt sees even for broken UTF-8 (each
    // ill-formed sequence becomes one U+FFFD).
    shaped->qtext.reserve(static_cast<qsizetype>(text.size()));
    shaped->byte_of_unit.reserve(text.size() + 1);
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const auto start = static_cast<std::uint32_t>(i);
        UChar32 c = 0;
        U8_NEXT(text.data(), i, length, c);
        if (c < 0)
            c = 0xFFFD;
        // Both halves of a surrogate pair get the same byte offset, so whichever unit Qt names
        // leads back to the start of the character.
        if (QChar::requiresSurrogates(static_cast<char32_t>(c))) {
            shaped->qtext.append(QChar(QChar::highSurrogate(static_cast<char32_t>(c))));
            shaped->qtext.append(QChar(QChar::lowSurrogate(static_cast<char32_t>(c))));
            shaped->byte_of_unit.push_back(start);
            shaped->byte_of_unit.push_back(start);
        } else {
            shaped->qtext.append(QChar(static_cast<char16_t>(c)));
            shaped->byte_of_unit.push_back(start);
        }
    }
    // The extra entry maps the cursor place behind the last character, which index_for_x may
    // reach.
    shaped->byte_of_unit.push_back(static_cast<std::uint32_t>(text.size()));

    shaped->font = font.to_qfont(font_size);
    shaped->layout.setText(shaped->qtext);
    shaped->layout.setFont(shaped->font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // The base direction is fixed and not guessed from the first letters. Right-to-left words are
    // still reordered within the line.
    option.setTextDirection(Qt::LeftToRight);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    shaped->layout.setTextOption(option);
    // With the cache on, Qt keeps the shaping after the layout ends. The cursor queries, glyph
    // queries and drawing that follow would otherwise have to shape the text again.
    shaped->layout.setCacheEnabled(true);
    shaped->layout.beginLayout();
    QTextLine line = shaped->layout.createLine();
    if (line.isValid()) {
        // A width far beyond real text leaves the whole piece on one line, which the use of just
        // the first line elsewhere depends on.
        line.setLineWidth(1e7);
        line.setPosition(QPointF(0, 0));
    }
    shaped->layout.endLayout();
    line = shaped->line();
    // Should Qt give no line, the width stays 0 and the font's own metrics supply the height.
    if (line.isValid()) {
        shaped->width = static_cast<float>(line.horizontalAdvance());
        shaped->ascent = static_cast<float>(line.ascent());
        shaped->descent = static_cast<float>(line.descent());
    } else {
        QFontMetricsF metrics(shaped->font);
        shaped->ascent = static_cast<float>(metrics.ascent());
        shaped->descent = static_cast<float>(metrics.descent());
    }
    return shaped;
}

void paint_decorations(QPainter& painter, const QFont& font, const TextRun& run, QPointF baseline,
                       float width) {
    if (!run.underline && !run.strikethrough)
        return;
    QFontMetricsF metrics(font);
    // The pen and brush set below must not reach the caller's next drawing.
    painter.save();
    painter.setPen(Qt::NoPen);
    if (run.underline) {
        const float t = run.underline->thickness;
        // Never across the baseline, whatever the font says.
        const double top = baseline.y() + std::max(1.0, metrics.underlinePos() - t / 2.0);
        const QColor color = run.underline->color.to_qcolor();
        if (run.underline->wavy) {
            QPainterPath wave;
            // Thin lines still get a wave of 1 px amplitude, with a period of 4 px. The curve
            // bends towards its control point and reaches half of that height.
            const double amplitude = std::max(1.0f, t);
            const double period = amplitude * 4;
            const double mid = top + amplitude;
            wave.moveTo(baseline.x(), mid);
            // Each step draws half a period, the even ones upwards, which is negative since y
            // grows downwards. With thickness 1 and width 5 the arches span 0 to 2, 2 to 4 and a
            // shortened 4 to 5.
            for (double x = 0; x < width; x += period / 2) {
                const double next = std::min<double>(x + period / 2, width);
                const double up = (static_cast<long>(x / (period / 2)) % 2 == 0) ? -1 : 1;
                wave.quadTo(baseline.x() + (x + next) / 2, mid + up * amplitude,
                            baseline.x() + next, mid);
            }
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(color, t));
            painter.drawPath(wave);
            painter.setPen(Qt::NoPen);
        } else {
            painter.fillRect(QRectF(baseline.x(), top, width, t), color);
        }
    }
    if (run.strikethrough) {
        const float t = run.strikethrough->thickness;
        // The font gives the strike position as a height above the baseline. Half the thickness is
        // taken off as well to centre the line on it.
        const double top = baseline.y() - metrics.strikeOutPos() - t / 2.0;
        painter.fillRect(QRectF(baseline.x(), top, width, t), run.strikethrough->color.to_qcolor());
    }
    painter.restore();
}

} // namespace

Hsla Hsla::from_rgb(std::uint32_t rgb) {
    const float r = ((rgb >> 16) & 0xff) / 255.0f;
    const float g = ((rgb >> 8) & 0xff) / 255.0f;
    const float b = (rgb & 0xff) / 255.0f;
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float d = max - min;
    Hsla out;
    out.l = (max + min) / 2;
    // Pure black and pure white would make a divisor below zero. They have no saturation, so the
    // division is skipped.
    if (out.l <= 0 || out.l >= 1)
        out.s = 0;
    else
        out.s = out.l < 0.5f ? d / (2 * out.l) : d / (2 - 2 * out.l);
    if (d > 0) {
        float h = 0;
        // `max` is a copy of one of the three channels, so comparing with == is exact. Adding 6
        // before the remainder keeps the hue from going negative: 0xff00ff gives -1 + 6 = 5, a hue
        // of 5/6. For greys this block is skipped and the hue keeps its default.
        if (max == r)
            h = std::fmod((g - b) / d + 6, 6.0f);
        else if (max == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        out.h = h / 6;
    }
    out.a = 1;
    return out;
}

Hsla Hsla::from_qcolor(const QColor& color) {
    // The mask drops the top byte, where QRgb holds alpha; the real alpha is read from the colour
    // itself.
    const QRgb rgb = color.rgb();
    Hsla h = from_rgb(static_cast<std::uint32_t>(rgb) & 0xffffff);
    h.a = static_cast<float>(color.alphaF());
    return h;
}

std::uint32_t Hsla::to_rgb() const {
    // The hue is a circle and wraps, so 1.25 means 0.25 and -0.25 means 0.75. Saturation and
    // lightness are limits and are clamped instead.
    const float hue = h - std::floor(h);
    const float sat = clamp01(s);
    const float light = clamp01(l);
    float r = light, g = light, b = light;
    if (sat > 0) {
        // `q` is the highest and `p` the lowest channel, equally far from the lightness. Full
        // saturation at lightness 0.5 gives 1 and 0; without saturation the three channels simply
        // equal the lightness.
        const float q = light < 0.5f ? light * (1 + sat) : light + sat - light * sat;
        const float p = 2 * light - q;
        r = hue_to_channel(p, q, hue + 1.0f / 3);
        g = hue_to_channel(p, q, hue);
        b = hue_to_channel(p, q, hue - 1.0f / 3);
    }
    return (channel8(r) << 16) | (channel8(g) << 8) | channel8(b);
}

QColor Hsla::to_qcolor() const {
    const std::uint32_t rgb = to_rgb();
    QColor color(static_cast<int>((rgb >> 16) & 0xff), static_cast<int>((rgb >> 8) & 0xff),
                 static_cast<int>(rgb & 0xff));
    color.setAlphaF(clamp01(a));
    return color;
}

QFont FontDescription::to_qfont(float pixel_size) const {
    QFont font;
    QStringList families;
    // The order is the order of preference: the main family comes first, then the fallbacks.
    families.push_back(QString::fromStdString(family));
    for (const auto& fallback : fallbacks)
        families.push_back(QString::fromStdString(fallback));
    font.setFamilies(families);
    const float rounded = std::round(pixel_size);
    // QFont takes pixel sizes as whole numbers, so a fractional size goes in as points: 13.5 px at
    // 96 dpi is 10.125 pt. A size of zero or less leaves the default font size in place.
    if (pixel_size > 0 && std::abs(pixel_size - rounded) < 1e-4f)
        font.setPixelSize(static_cast<int>(rounded));
    else if (pixel_size > 0)
        font.setPointSizeF(pixel_size * 72.0 / default_dpi());
    // Qt accepts weights from 1 to 1000, so a value outside is brought to the nearer end.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(weight), 1, 1000)));
    switch (style) {
    case FontStyle::Normal:
        font.setStyle(QFont::StyleNormal);
        break;
    case FontStyle::Italic:
        font.setStyle(QFont::StyleItalic);
        break;
    case FontStyle::Oblique:
        font.setStyle(QFont::StyleOblique);
        break;
    }
    return font;
}

// ShapedLine

namespace {
// Shared by every empty line; never laid out, so it needs no fonts. Kept for the whole process.
const std::shared_ptr<const detail::ShapedText>& empty_shaped_text() {
    // The static pointer is set up once on first use. As the object behind it is not deleted, no
    // destructor runs for it at exit, when other statics may still hold empty lines.
    static const auto* empty = new std::shared_ptr<const detail::ShapedText>([] {
        auto shaped = std::make_shared<detail::ShapedText>();
        // Even an empty text needs the entry for its end, so that unit 0 maps to byte 0.
        shaped->byte_of_unit.push_back(0);
        return shaped;
    }());
    return *empty;
}
} // namespace

ShapedLine::ShapedLine() : ShapedLine(empty_shaped_text(), TextRun{}) {}

ShapedLine::ShapedLine(std::shared_ptr<const detail::ShapedText> shaped, TextRun run)
    : shaped_(std::move(shaped)), run_(std::move(run)) {}

float ShapedLine::font_size() const {
    return shaped_->font_size;
}
float ShapedLine::width() const {
    return shaped_->width;
}
float ShapedLine::ascent() const {
    return shaped_->ascent;
}
float ShapedLine::descent() const {
    return shaped_->descent;
}
std::size_t ShapedLine::len() const {
    return shaped_->text.size();
}
const std::string& ShapedLine::text() const {
    return shaped_->text;
}
const TextRun& ShapedLine::run() const {
    return run_;
}

const std::vector<ShapedRun>& ShapedLine::runs() const {
    // Replaced glyphs take precedence and leave the shared shaping untouched.
    if (replaced_runs_)
        return *replaced_runs_;
    // The result is stored in the shaped text and so serves every line that shares it. The store
    // is not locked, so such lines must be used from one thread.
    if (!shaped_->runs)
        shaped_->runs = glyph_runs_of(*shaped_);
    return *shaped_->runs;
}

ShapedLine ShapedLine::with_runs(std::vector<ShapedRun> runs) const {
    // The copy shares the shaped text and swaps just the glyphs. Width, ascent and the conversions
    // between x and offset still answer from the original shaping, so moved glyphs do not change
    // them.
    ShapedLine copy = *this;
    copy.replaced_runs_ = std::make_shared<const std::vector<ShapedRun>>(std::move(runs));
    return copy;
}

bool ShapedLine::glyphs_replaced() const {
    return replaced_runs_ != nullptr;
}

float ShapedLine::x_for_index(std::size_t index) const {
    QTextLine line = shaped_->line();
    if (!line.isValid())
        return 0;
    // An index past the end counts as the end, and one inside a character gives the x of that
    // character's start.
    const int unit = shaped_->unit_of_byte(std::min(index, shaped_->text.size()));
    return static_cast<float>(line.cursorToX(unit));
}

std::size_t ShapedLine::index_for_x(float x) const {
    QTextLine line = shaped_->line();
    if (!line.isValid())
        return 0;
    // Qt picks the nearest place between characters. The clamp keeps the unit within the byte map,
    // whose last entry is the end of the text.
    const int unit = std::clamp(line.xToCursor(x, QTextLine::CursorBetweenCharacters), 0,
                                static_cast<int>(shaped_->qtext.size()));
    return shaped_->byte_of_unit[static_cast<std::size_t>(unit)];
}

void ShapedLine::paint(QPainter& painter, QPointF origin, float line_height) const {
    // Spare height is split evenly above and below. For a line height of 30 with ascent 15 and
    // descent 5 the padding is 5, and the baseline lies 20 px under the origin.
    const float padding = (line_height - ascent() - descent()) / 2;
    paint_at_baseline(painter, QPointF(origin.x(), origin.y() + padding + ascent()));
}

void ShapedLine::paint_at_baseline(QPainter& painter, QPointF baseline_origin) const {
    // The background is filled first, so that the glyphs and decorations come on top of it.
    if (run_.background) {
        painter.fillRect(QRectF(baseline_origin.x(), baseline_origin.y() - ascent(), width(),
                                ascent() + descent()),
                         run_.background->to_qcolor());
    }
    painter.save();
    painter.setPen(run_.color.to_qcolor());
    // Replaced glyphs already carry positions relative to the baseline, so they are drawn from it
    // directly.
    if (replaced_runs_) {
        for (const ShapedRun& run : *replaced_runs_) {
            QList<quint32> ids;
            QList<QPointF> positions;
            ids.reserve(static_cast<qsizetype>(run.glyphs.size()));
            positions.reserve(static_cast<qsizetype>(run.glyphs.size()));
            for (const ShapedGlyph& glyph : run.glyphs) {
                ids.push_back(glyph.id);
                positions.push_back(QPointF(glyph.x, glyph.y));
            }
            QGlyphRun glyphs;
            glyphs.setRawFont(run.font);
            glyphs.setGlyphIndexes(ids);
            glyphs.setPositions(positions);
            painter.drawGlyphRun(baseline_origin, glyphs);
        }
    } else if (shaped_->line().isValid()) {
        // The Qt layout is drawn from the top of its line, one ascent above the baseline.
        shaped_->layout.draw(&painter,
                             QPointF(baseline_origin.x(), baseline_origin.y() - ascent()));
    }
    painter.restore();
    paint_decorations(painter, shaped_->font, run_, baseline_origin, width());
}

// TextSystem

std::size_t TextSystem::KeyHash::operator()(const Key& key) const {
    std::size_t h = std::hash<std::string>{}(key.text);
    // The running hash goes into each step, so the order of the parts counts: the same fallbacks
    // in another order are another font. The colour and decorations have no place in the key.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(key.font.family));
    for (const auto& fallback : key.font.fallbacks)
        mix(std::hash<std::string>{}(fallback));
    mix(std::hash<float>{}(key.font.weight));
    mix(static_cast<std::size_t>(key.font.style));
    mix(std::hash<float>{}(key.font_size));
    return h;
}

// At least one entry is kept, so that a repeat of the latest text finds it in the cache.
TextSystem::TextSystem(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

TextSystem::~TextSystem() = default;

ShapedLine TextSystem::shape_line(std::string_view text, float font_size, const TextRun& run) {
    ostrel_core::check::that(run.len == text.size(), "a shaped run covers its whole text");
    // The key leaves out the colour and decorations of the run. They are attached to the returned
    // line, so a hit still shows the run that was asked for.
    Key key{std::string(text), run.font, font_size};
    if (auto it = index_.find(key); it != index_.end()) {
        // Moves the entry to the front as the most recently used. Splicing relinks the list node
        // without copying it, so the iterators held by the index stay valid.
        entries_.splice(entries_.begin(), entries_, it->second);
        return ShapedLine(it->second->second, run);
    }
    auto shaped = shape_text(text, font_size, run.font);
    // The list entry must exist before the index can point at it. The key is copied into the list
    // here and moved into the index afterwards.
    entries_.emplace_front(key, shaped);
    index_.emplace(std::move(key), entries_.begin());
    // The back of the list is the entry unused for longest. Its key is read to clear the index
    // before the entry is removed, and lines already handed out keep their shaped text through
    // their own pointer.
    while (entries_.size() > capacity_) {
        index_.erase(entries_.back().first);
        entries_.pop_back();
    }
    return ShapedLine(std::move(shaped), run);
}

// Styles

WindowTextStyle WindowTextStyle::of(const QWidget& widget, const ui_kit::Theme& theme) {
    const QFont font = widget.font();
    WindowTextStyle style;
    const QStringList families = font.families();
    // A font may name no list of families, in which case its single family name is used and there
    // are no fallbacks.
    style.font.family = (families.isEmpty() ? font.family() : families.front()).toStdString();
    for (qsizetype i = 1; i < families.size(); ++i)
        style.font.fallbacks.push_back(families[i].toStdString());
    style.font.weight = static_cast<float>(font.weight());
    switch (font.style()) {
    case QFont::StyleNormal:
        style.font.style = FontStyle::Normal;
        break;
    case QFont::StyleItalic:
        style.font.style = FontStyle::Italic;
        break;
    case QFont::StyleOblique:
        style.font.style = FontStyle::Oblique;
        break;
    }
    // pixelSize is -1 for a font set in points. Such a window uses 1 rem, which is the theme's
    // font size.
    if (font.pixelSize() > 0)
        style.size = FontSize{static_cast<float>(font.pixelSize()), FontSize::Unit::Pixels};
    else
        style.size = FontSize{1, FontSize::Unit::Rems};
    style.color = hsla_of(theme.color("foreground"));
    style.rem_size = static_cast<float>(theme.font_size());
    return style;
}

BaseTextStyle base_text_style(const EditorFont& editor, const WindowTextStyle& window,
                              const ui_kit::Theme& theme) {
    BaseTextStyle base;
    // The editor's own family replaces just the main name below, so the window's fallbacks, weight
    // and slant remain.
    base.font = window.font;
    if (editor.family)
        base.font.family = *editor.family;
    // The editor's size in points comes first, then a window size in pixels, then rems: 1 rem with
    // a rem size of 16 is 16 px.
    if (editor.size)
        base.font_size = points_to_pixels(*editor.size);
    else if (window.size.unit == FontSize::Unit::Pixels)
        base.font_size = window.size.value;
    else
        base.font_size = window.size.value * window.rem_size;
    base.text_color = window.color;
    base.link_color = hsla_of(theme.color("link.foreground"));
    base.muted_color = hsla_of(theme.color("muted.foreground"));
    base.background = hsla_of(theme.color("background"));
    base.adapt_colors = true;
    return base;
}

BaseTextStyle base_text_style(const EditorFont& editor, const QWidget& widget,
                              const ui_kit::Theme& theme) {
    return base_text_style(editor, WindowTextStyle::of(widget, theme), theme);
}

TextRun run_text_style(const BaseTextStyle& base, const rte_model::doc::RunStyle& style,
                       std::size_t len) {
    TextRun run;
    run.len = len;
    run.font = base.font;
    if (style.font_family)
        run.font.family = *style.font_family;
    if (style.bold)
        run.font.weight = 700;
    if (style.italic)
        run.font.style = FontStyle::Italic;

    if (style.color && style.highlight) {
        // The author chose both; their choice stands even when it is hard to read.
        run.color = Hsla::from_rgb(*style.color);
    } else if (style.color) {
        // A colour chosen without a highlight is adjusted just against a dark background, and only
        // if the base style allows it. Otherwise it is used as chosen.
        if (base.adapt_colors && is_dark(base.background)) {
            run.color = Hsla::from_rgb(rte_model::doc::adjust_color_lightness(
                *style.color, base.background.to_rgb(), base.text_color.to_rgb(), 4.5f));
        } else {
            run.color = Hsla::from_rgb(*style.color);
        }
    } else if (style.highlight) {
        const std::uint32_t h = *style.highlight;
        // Weighs the channels by how bright they look, on a scale of 0 to 255. Yellow 0xffff00
        // comes to about 226 and gets dark text, while blue 0x0000ff comes to about 29 and gets
        // white.
        const double brightness =
            0.299 * ((h >> 16) & 0xff) + 0.587 * ((h >> 8) & 0xff) + 0.114 * (h & 0xff);
        run.color = Hsla::from_rgb(brightness > 140 ? 0x1f1f1f : 0xffffff);
    } else if (style.link) {
        // The link colour comes after a chosen colour and a highlight, so a coloured link is told
        // apart by its underline.
        run.color = base.link_color;
    } else {
        run.color = base.text_color;
    }

    const float size = style.font_size ? points_to_pixels(*style.font_size) : base.font_size;
    // Decorations grow with the text: 28 px text gets lines of 2 px, and text of 14 px or less
    // stays at 1 px.
    const float thickness = std::max(1.0f, size / 14.0f);
    // A link is underlined whether or not its style asks for it. The decorations copy the run's
    // colour, so this has to follow the choice of colour above.
    if (style.underline || style.link)
        run.underline = Underline{thickness, run.color, false};
    if (style.strike)
        run.strikethrough = Strikethrough{thickness, run.color};
    return run;
}

ShapedLine shape_styled_text(TextSystem& text_system, const BaseTextStyle& base,
                             std::string_view text, const rte_model::doc::RunStyle& style) {
    // The size goes to the shaper beside the run, and is worked out by the same rule as the size
    // that sets the decoration thickness.
    const float size = style.font_size ? points_to_pixels(*style.font_size) : base.font_size;
    return text_system.shape_line(text, size, run_text_style(base, style, text.size()));
}

// Line boxes

float Fragment::width() const {
    if (const auto* text = std::get_if<TextFragment>(&kind))
        return text->line.width();
    return std::get<ImageFragment>(kind).width;
}

LineBox finish_line(TextSystem& text_system, const BaseTextStyle& base,
                    const rte_model::doc::Block& block, std::size_t start, std::size_t end,
                    std::vector<Fragment> fragments, bool ends_with_soft_break) {
    float ascent = 0;
    float descent = 0;
    float image_height = 0;
    bool has_text = false;
    for (const Fragment& fragment : fragments) {
        if (const auto* text = std::get_if<TextFragment>(&fragment.kind)) {
            // The first text fragment sets the values and later ones can raise them, so the
            // starting zeros take no part in the maximum.
            ascent = has_text ? total_max(ascent, text->line.ascent()) : text->line.ascent();
            descent = has_text ? total_max(descent, text->line.descent()) : text->line.descent();
            has_text = true;
        } else {
            image_height = total_max(image_height, std::get<ImageFragment>(fragment.kind).height);
        }
    }
    // An empty line, or one holding just images, is measured by a space in the style at its start.
    // It thus has the height that text typed there would have.
    if (!has_text) {
        const ShapedLine space = shape_styled_text(text_system, base, " ", block.style_at(start));
        ascent = space.ascent();
        descent = space.descent();
    }

    LineBox box;
    // Ascent 15 and descent 5 give 1.25 * 20 = 25. With an image 40 px high the second term, 40 +
    // 5 + 4 = 49, is larger and wins. Rounding up gives a whole number of pixels.
    box.height = std::ceil(total_max(1.25f * (ascent + descent), image_height + descent + 4));
    const float top = total_max(ascent, image_height);
    // The room left over is split evenly above and below the content. In the examples the baseline
    // is 15 + 2.5 = 17.5 without the image and 40 + 2 = 42 with it.
    box.baseline = top + (box.height - top - descent) * 0.5f;
    // The width is the right edge of the last fragment, not a sum of widths, so the fragments must
    // come in visual order with their x already set.
    box.width = fragments.empty() ? 0 : fragments.back().x + fragments.back().width();
    // The place of the line within its paragraph is not known here, so it starts at 0.
    box.y = 0;
    box.start = start;
    box.end = end;
    box.ends_with_soft_break = ends_with_soft_break;
    box.fragments = std::move(fragments);
    return box;
}

} // namespace rich_text::layout
