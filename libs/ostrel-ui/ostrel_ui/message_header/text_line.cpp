#include "ostrel_ui/message_header/text_line.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <ostrel_ui/detail/contrast.hpp>
#include <ui_kit/widgets/metrics.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel_ui::text_line {
namespace {

namespace kit = ui_kit::widgets;

constexpr int kWrapFlags = Qt::TextWordWrap;

// More characters than a line of the widest screen holds in the narrowest glyphs: only so many
// are measured for a line that is cut.
constexpr qsizetype kLineChars = 2000;

// At most how many characters a line of `width` px holds: no glyph that takes room is narrower
// than an eighth of the font's pixel size.
qsizetype line_chars(int width, int pixel_size) {
    if (width < 0)
        return kLineChars;
    return std::min<qsizetype>(kLineChars, qsizetype(8.0 * width / std::max(1, pixel_size)) + 2);
}

QFont::Weight qt_weight(int css) {
    return css >= 600 ? QFont::DemiBold : css >= 500 ? QFont::Medium : QFont::Normal;
}

} // namespace

TextLine::TextLine(double px, int weight, std::string color_name, Mode mode, QWidget* parent)
    : QWidget(parent), px_(px), weight_(weight), color_name_(std::move(color_name)), mode_(mode) {
    if (mode == Mode::Wrap) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    } else if (mode == Mode::Elide) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    theme_ = ui_kit::observe(ui_kit::App::current().theme_mode(), [this] { update(); });
}

void TextLine::set_text(const QString& text) {
    if (text_ == text)
        return;
    text_ = text;
    setAccessibleName(text);
    changed();
}

void TextLine::changed() {
    ++version_;
    lines_cache_.reset();
    hint_cache_.reset();
    updateGeometry();
    update();
}

void TextLine::set_color_name(std::string name) {
    if (color_name_ == name)
        return;
    color_name_ = std::move(name);
    update();
}

void TextLine::set_min_contrast(std::string surface, double ratio) {
    surface_ = std::move(surface);
    min_contrast_ = ratio;
    update();
}

QColor TextLine::text_color() const {
    if (min_contrast_ <= 0)
        return kit::theme_color(color_name_);
    const ui_kit::Theme& theme = ui_kit::App::current().theme();
    return kit::qcolor(
        detail::readable_on(theme.color(color_name_), theme.color(surface_), min_contrast_));
}

void TextLine::set_weight(int weight) {
    if (weight_ == weight)
        return;
    weight_ = weight;
    changed();
}

QFont TextLine::text_font() const {
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(kit::Metrics::scaled(px_)))));
    f.setWeight(qt_weight(weight_));
    return f;
}

void TextLine::set_max_lines(int lines) {
    lines = std::max(0, lines);
    if (max_lines_ == lines)
        return;
    max_lines_ = lines;
    changed();
}

QString TextLine::measured(int lines, int width) const {
    const qsizetype most = lines * line_chars(width, text_font().pixelSize());
    if (lines <= 0 || text_.size() <= most)
        return text_;
    return text_.left(most);
}

const TextLine::Lines& TextLine::capped_lines(int width) const {
    QFont font = text_font();
    if (lines_cache_ && lines_cache_->version == version_ && lines_cache_->width == width &&
        lines_cache_->font == font)
        return lines_cache_->lines;
    const QString text = measured(max_lines_, std::max(1, width));
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const double room = std::max(1, width);
    Lines lines;
    std::vector<std::pair<int, int>> spans;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        spans.emplace_back(line.textStart(), line.textLength());
        lines.height += line.height();
        if (int(spans.size()) == max_lines_)
            break;
    }
    layout.endLayout();
    const QFontMetricsF metrics(font);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const auto [start, length] = spans[i];
        const bool last = i + 1 == spans.size();
        const bool more = start + length < text_.size();
        // The last line takes what is left of the measured text, cut where it reaches the end.
        lines.texts.push_back(last && more
                                  ? metrics.elidedText(text.mid(start), Qt::ElideRight, room)
                                  : text.mid(start, length));
    }
    lines_cache_ = CachedLines{version_, font, width, std::move(lines)};
    return lines_cache_->lines;
}

QString TextLine::shown_text() const {
    if (mode_ == Mode::Wrap && max_lines_ > 0) {
        QString shown;
        for (const QString& line : capped_lines(width()).texts)
            shown += line;
        return shown;
    }
    if (mode_ != Mode::Elide)
        return text_;
    return QFontMetricsF(text_font()).elidedText(measured(1, width()), Qt::ElideRight, width());
}

QSize TextLine::sizeHint() const {
    const QFont font = text_font();
    if (hint_cache_ && std::get<0>(*hint_cache_) == version_ && std::get<1>(*hint_cache_) == font)
        return std::get<2>(*hint_cache_);
    QFontMetricsF metrics(font);
    // A line's worth on the widest screen, for what is cut.
    const QString text = mode_ == Mode::Whole ? text_ : measured(1, -1);
    const QSize hint(int(std::ceil(metrics.horizontalAdvance(text))),
                     int(std::ceil(metrics.height())));
    hint_cache_ = std::tuple(version_, font, hint);
    return hint;
}

QSize TextLine::minimumSizeHint() const {
    if (mode_ == Mode::Whole)
        return sizeHint();
    return {0, int(std::ceil(QFontMetricsF(text_font()).height()))};
}

int TextLine::heightForWidth(int width) const {
    QFontMetricsF metrics(text_font());
    if (max_lines_ > 0)
        return std::max(int(std::ceil(capped_lines(width).height)),
                        int(std::ceil(metrics.height())));
    QRectF box = metrics.boundingRect(QRectF(0, 0, std::max(1, width), 1e6), kWrapFlags, text_);
    return std::max(int(std::ceil(box.height())), int(std::ceil(metrics.height())));
}

void TextLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(text_font());
    painter.setPen(text_color());
    Qt::Alignment start = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    if (mode_ == Mode::Wrap && max_lines_ > 0) {
        const double line = QFontMetricsF(text_font()).height();
        double y = 0;
        for (const QString& text : capped_lines(width()).texts) {
            painter.drawText(QRectF(0, y, width(), line),
                             int(start | Qt::AlignTop | Qt::TextSingleLine), text);
            y += line;
        }
        return;
    }
    if (mode_ == Mode::Wrap) {
        painter.drawText(rect(), int(start | Qt::AlignTop) | kWrapFlags, text_);
        return;
    }
    painter.drawText(rect(), int(start | Qt::AlignVCenter | Qt::TextSingleLine), shown_text());
}

} // namespace ostrel_ui::text_line
