#include "rich_text/bidi_label.hpp"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <rte_model/unicode.hpp>
#include <ui_kit/widgets/metrics.hpp>

namespace rich_text::bidi {

namespace {

// The label's font size in pixels: the pixel size it was given, else its point size in pixels
// (or one rem when the font has neither).
double font_pixels(const QFont& font) {
    if (font.pixelSize() > 0)
        return font.pixelSize();
    if (font.pointSizeF() > 0)
        return QFontInfo(font).pixelSize();
    return ui_kit::widgets::Metrics::rem();
}

// Reading the glyphs back costs the square of the text's length, and no screen shows more than
// this of one line: a longer text (a title from an invitation, say) is cut at a character and
// ends in an ellipsis.
constexpr std::size_t kMaxShownBytes = 1024;

std::string shown_text(const std::string& text) {
    if (text.size() <= kMaxShownBytes)
        return text;
    const std::string_view window = std::string_view(text).substr(0, kMaxShownBytes + 32);
    // The last boundary within the bound (inside a character the break iterator starts a step
    // early).
    std::size_t cut = rte_model::unicode::previous_grapheme_boundary(window, kMaxShownBytes + 1);
    if (const std::size_t next = rte_model::unicode::next_grapheme_boundary(window, cut);
        next > cut && next <= kMaxShownBytes)
        cut = next;
    // One character longer than the bound stays whole: it is one query.
    if (cut == 0)
        cut = rte_model::unicode::next_grapheme_boundary(text, 0);
    return text.substr(0, cut) + "\u2026";
}

} // namespace

BidiLabel::BidiLabel(std::shared_ptr<const std::string> text, QWidget* parent)
    : QWidget(parent), text_(text ? std::move(text) : std::make_shared<const std::string>()) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    relayout();
}

void BidiLabel::set_text(std::shared_ptr<const std::string> text) {
    text_ = text ? std::move(text) : std::make_shared<const std::string>();
    relayout();
}

double BidiLabel::line_height() const {
    return QFontMetricsF(font()).lineSpacing();
}

QSize BidiLabel::sizeHint() const {
    double width = line_ ? line_->width : 0;
    return {int(std::ceil(width)), int(std::ceil(line_height()))};
}

void BidiLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        relayout();
    QWidget::changeEvent(event);
}

void BidiLabel::relayout() {
    QFont shaping_font = font();
    double pixels = font_pixels(shaping_font);
    shaping_font.setPixelSize(std::max(1, int(std::lround(pixels))));
    const std::string shown = shown_text(*text_);
    QTextLayout layout(QString::fromUtf8(shown.data(), qsizetype(shown.size())), shaping_font);
    // One line, no wrapping, and a left-to-right paragraph whatever the text's first letter.
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setPosition({0, 0});
    layout.endLayout();
    line_ = reorder_if_rtl(glyph_records(layout, shown, float(pixels)), shown);
    setFixedSize(sizeHint());
    updateGeometry();
    update();
}

void BidiLabel::paintEvent(QPaintEvent*) {
    if (!line_)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // The text's own height sits in the middle of the line height.
    double baseline =
        (line_height() - double(line_->ascent + line_->descent)) / 2 + double(line_->ascent);
    for (const ShapedRun& run : line_->runs) {
        QList<quint32> ids;
        QList<QPointF> positions;
        ids.reserve(qsizetype(run.glyphs.size()));
        positions.reserve(qsizetype(run.glyphs.size()));
        for (const ShapedGlyph& glyph : run.glyphs) {
            ids.push_back(glyph.id);
            positions.push_back({double(glyph.x), double(glyph.y)});
        }
        QGlyphRun glyphs;
        glyphs.setRawFont(run.font);
        glyphs.setGlyphIndexes(ids);
        glyphs.setPositions(positions);
        painter.drawGlyphRun({0, baseline}, glyphs);
    }
}

} // namespace rich_text::bidi
