#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <html_view/view/container.hpp>
#include <html_view/view/hints.hpp>

namespace html_view::view {

namespace {

QColor qcolour(litehtml::web_color c) {
    return QColor(c.red, c.green, c.blue, c.alpha);
}

QColor with_rgb(Rgb c, int alpha) {
    return QColor(red(c), green(c), blue(c), alpha);
}

QRectF rect_of(const litehtml::position& p) {
    return QRectF(p.x, p.y, p.width, p.height);
}

QStringList families(const char* face) {
    QStringList out;
    const QString list = QString::fromUtf8(face ? face : "");
    for (QString name : list.split(u',', Qt::SkipEmptyParts)) {
        name = name.trimmed();
        if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\''))
            name = name.mid(1, name.size() - 2).trimmed();
        const QString lower = name.toLower();
        if (lower == u"sans-serif" || lower == u"system-ui")
            name = QStringLiteral("DejaVu Sans");
        else if (lower == u"serif")
            name = QStringLiteral("DejaVu Serif");
        else if (lower == u"monospace")
            name = QStringLiteral("DejaVu Sans Mono");
        if (!name.isEmpty())
            out.push_back(name);
    }
    out.push_back(QString::fromUtf8(default_font_family));
    return out;
}

} // namespace

Container::Container(std::shared_ptr<extract::ResourceProvider> provider, int width,
                     int viewport_height, double scale)
    : provider_(std::move(provider)), width_(width), viewport_height_(viewport_height),
      scale_(scale) {}

Container::~Container() = default;

void Container::begin_paint(QPainter* painter, std::optional<PaintAdaptation> adaptation) {
    painter_ = painter;
    adapt_ = std::move(adaptation);
    clips_ = 0;
}

void Container::end_paint() {
    while (clips_ > 0) {
        painter_->restore();
        --clips_;
    }
    painter_ = nullptr;
    adapt_.reset();
}

litehtml::uint_ptr Container::create_font(const litehtml::tchar_t* face, int size, int weight,
                                          litehtml::font_style italic, unsigned int decoration,
                                          litehtml::font_metrics* fm) {
    auto font = std::make_unique<ContainerFont>();
    font->font.setFamilies(families(face));
    font->font.setPixelSize(std::max(size, 1));
    font->font.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    font->font.setItalic(italic == litehtml::fontStyleItalic);
    font->font.setUnderline((decoration & litehtml::font_decoration_underline) != 0);
    font->font.setStrikeOut((decoration & litehtml::font_decoration_linethrough) != 0);
    font->font.setOverline((decoration & litehtml::font_decoration_overline) != 0);
    font->size = size;
    font->decoration = decoration;
    // Qt has no font below one pixel; text set at size 0 (the white space between inline blocks
    // of many mails) takes no room at all.
    const bool empty = size <= 0;
    const QFontMetrics metrics(font->font);
    font->ascent = empty ? 0 : metrics.ascent();
    if (fm != nullptr) {
        fm->ascent = font->ascent;
        fm->descent = empty ? 0 : metrics.descent();
        fm->height = empty ? 0 : metrics.height();
        fm->x_height = empty ? 0 : metrics.xHeight();
        fm->draw_spaces = decoration != 0;
    }
    fonts_.push_back(std::move(font));
    return reinterpret_cast<litehtml::uint_ptr>(fonts_.back().get());
}

litehtml::uint_ptr Container::empty_font(litehtml::font_metrics* fm) {
    if (empty_font_ == 0)
        empty_font_ =
            create_font(default_font_family, 0, 400, litehtml::fontStyleNormal, 0, nullptr);
    if (fm != nullptr)
        *fm = litehtml::font_metrics();
    return empty_font_;
}

void Container::delete_font(litehtml::uint_ptr font) {
    if (font == empty_font_)
        return;
    std::erase_if(fonts_, [font](const std::unique_ptr<ContainerFont>& f) {
        return reinterpret_cast<litehtml::uint_ptr>(f.get()) == font;
    });
}

int Container::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) {
    auto* f = reinterpret_cast<ContainerFont*>(font);
    if (f == nullptr || text == nullptr || f->size <= 0)
        return 0;
    const auto [at, added] = f->widths.try_emplace(text, 0);
    if (added)
        at->second =
            int(std::lround(QFontMetricsF(f->font).horizontalAdvance(QString::fromUtf8(text))));
    return at->second;
}

void Container::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text,
                          litehtml::uint_ptr font, litehtml::web_color color,
                          const litehtml::position& pos) {
    auto* painter = reinterpret_cast<QPainter*>(hdc);
    const auto* f = reinterpret_cast<const ContainerFont*>(font);
    if (painter == nullptr || f == nullptr || text == nullptr || f->size <= 0)
        return;
    painter->setFont(f->font);
    painter->setPen(text_colour(QPointF(pos.x + 1, pos.y + pos.height / 2.0), color));
    painter->drawText(QPointF(pos.x, pos.y + f->ascent), QString::fromUtf8(text));
}

int Container::pt_to_px(int pt) const {
    return int(std::lround(pt * 96.0 / 72.0));
}

int Container::get_default_font_size() const {
    return default_font_size;
}

const litehtml::tchar_t* Container::get_default_font_name() const {
    return default_font_family;
}

void Container::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    auto* painter = reinterpret_cast<QPainter*>(hdc);
    if (painter == nullptr || marker.pos.width <= 0)
        return;
    const QRectF box = rect_of(marker.pos);
    const QColor colour = small_colour(box, marker.color);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (marker.marker_type) {
    case litehtml::list_style_type_circle:
        painter->setPen(QPen(colour, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    case litehtml::list_style_type_square:
        painter->fillRect(box, colour);
        break;
    case litehtml::list_style_type_none:
        break;
    default:
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        painter->drawEllipse(box);
        break;
    }
    painter->restore();
}

void Container::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t*, bool) {
    if (src == nullptr || provider_ == nullptr)
        return;
    const std::string url(src);
    if (images_.contains(url))
        return;
    QImage decoded;
    provider_->fetch(url, [&decoded](std::string_view, std::string_view bytes) {
        if (!bytes.empty())
            decoded.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                 qsizetype(bytes.size()));
    });
    images_.emplace(url, std::move(decoded));
}

const QImage* Container::image(const std::string& url) const {
    const auto it = images_.find(url);
    return it == images_.end() || it->second.isNull() ? nullptr : &it->second;
}

void Container::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*,
                               litehtml::size& sz) {
    const QImage* img = src ? image(src) : nullptr;
    if (img == nullptr && missing_size_) {
        sz = *missing_size_;
        return;
    }
    sz.width = img ? img->width() : 0;
    sz.height = img ? img->height() : 0;
}

std::shared_ptr<litehtml::element>
Container::create_element(const litehtml::tchar_t* tag, const litehtml::string_map&,
                          const std::shared_ptr<litehtml::document>& doc) {
    ++elements_;
    return create_hinted_element(tag ? tag : "", doc, quirks_);
}

void Container::draw_missing_picture(litehtml::uint_ptr hdc, const litehtml::position& box,
                                     const std::string& alt) {
    auto* painter = reinterpret_cast<QPainter*>(hdc);
    const QRectF rect = rect_of(box);
    if (painter == nullptr || rect.width() < 1 || rect.height() < 1)
        return;
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->fillRect(rect, fill_colour(rect, litehtml::web_color(0xec, 0xec, 0xec)));
    const QColor frame = small_colour(rect, litehtml::web_color(0xc4, 0xc4, 0xc4));
    painter->fillRect(QRectF(rect.left(), rect.top(), rect.width(), 1), frame);
    painter->fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), frame);
    painter->fillRect(QRectF(rect.left(), rect.top(), 1, rect.height()), frame);
    painter->fillRect(QRectF(rect.right() - 1, rect.top(), 1, rect.height()), frame);
    if (!alt.empty()) {
        QFont font;
        font.setFamilies(families("sans-serif"));
        font.setPixelSize(12);
        const QFontMetricsF metrics(font);
        painter->setFont(font);
        const QRectF inner = rect.adjusted(4, 3, -4, -3);
        // Word by word into the box, as many lines as fit; a word wider than the box is cut.
        const QStringList words = QString::fromStdString(alt).simplified().split(u' ');
        QString line;
        qreal y = inner.top();
        const auto flush = [&] {
            painter->setPen(text_colour(QPointF(inner.left() + 1, y + metrics.height() / 2),
                                        litehtml::web_color(0x5a, 0x5a, 0x5a)));
            painter->drawText(QPointF(inner.left(), y + metrics.ascent()), line);
            y += metrics.height();
            line.clear();
        };
        for (const QString& word : words) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > inner.width()) {
                flush();
                if (y + metrics.height() > inner.bottom() + metrics.descent())
                    break;
                line = word;
            } else {
                line = candidate;
            }
        }
        if (!line.isEmpty() && y < inner.bottom())
            flush();
    }
    painter->restore();
}

void Container::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
    auto* painter = reinterpret_cast<QPainter*>(hdc);
    if (painter == nullptr)
        return;
    const QRectF clip = rect_of(bg.clip_box);
    if (bg.color.alpha > 0 && !clip.isEmpty())
        painter->fillRect(clip, fill_colour(clip, bg.color));
    if (bg.image.empty())
        return;
    const QImage* img = image(bg.image);
    if (img == nullptr || bg.image_size.width <= 0 || bg.image_size.height <= 0)
        return;
    const QRectF target(bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height);
    if (adapt_) {
        const QRectF device = device_box(clip.intersected(target.united(clip)));
        if (device.width() > adapt_->small_fill && device.height() > adapt_->small_fill)
            adapt_->regions.push_back({device.left(), device.top(), device.right(), device.bottom(),
                                       BackgroundRegion::Kind::Image, 0, false});
    }
    painter->save();
    painter->setClipRect(clip, Qt::IntersectClip);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (bg.repeat == litehtml::background_repeat_no_repeat) {
        painter->drawImage(target, *img);
    } else {
        const QImage tile = img->scaled(bg.image_size.width, bg.image_size.height,
                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QBrush brush(tile);
        brush.setTransform(QTransform::fromTranslate(bg.position_x, bg.position_y));
        painter->fillRect(clip, brush);
    }
    painter->restore();
}

void Container::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                             const litehtml::position& draw_pos, bool) {
    auto* painter = reinterpret_cast<QPainter*>(hdc);
    if (painter == nullptr)
        return;
    const QRectF box = rect_of(draw_pos);
    const auto side = [&](const litehtml::border& b, QRectF r) {
        if (b.width <= 0 || b.style == litehtml::border_style_none ||
            b.style == litehtml::border_style_hidden || b.color.alpha == 0 || r.isEmpty())
            return;
        painter->fillRect(r, small_colour(r, b.color));
    };
    side(borders.top, QRectF(box.left(), box.top(), box.width(), borders.top.width));
    side(borders.bottom, QRectF(box.left(), box.bottom() - borders.bottom.width, box.width(),
                                borders.bottom.width));
    side(borders.left, QRectF(box.left(), box.top(), borders.left.width, box.height()));
    side(borders.right,
         QRectF(box.right() - borders.right.width, box.top(), borders.right.width, box.height()));
}

void Container::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    QString s = QString::fromStdString(text);
    switch (tt) {
    case litehtml::text_transform_uppercase:
        s = s.toUpper();
        break;
    case litehtml::text_transform_lowercase:
        s = s.toLower();
        break;
    case litehtml::text_transform_capitalize:
        if (!s.isEmpty())
            s[0] = s[0].toUpper();
        break;
    default:
        return;
    }
    text = s.toStdString();
}

void Container::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool,
                         bool) {
    if (painter_ == nullptr)
        return;
    painter_->save();
    painter_->setClipRect(rect_of(pos), Qt::IntersectClip);
    ++clips_;
}

void Container::del_clip() {
    if (painter_ == nullptr || clips_ == 0)
        return;
    painter_->restore();
    --clips_;
}

void Container::get_client_rect(litehtml::position& client) const {
    client.x = 0;
    client.y = 0;
    client.width = width_;
    client.height = viewport_height_;
}

void Container::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    media.width = width_;
    media.height = viewport_height_;
    media.device_width = width_;
    media.device_height = viewport_height_;
    media.color = 8;
    media.color_index = 0;
    media.monochrome = 0;
    media.resolution = int(std::lround(96 * scale_));
}

void Container::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    language = "en";
    culture.clear();
}

QRectF Container::device_box(const QRectF& logical) const {
    return painter_ ? painter_->transform().mapRect(logical) : logical;
}

QColor Container::fill_colour(const QRectF& box, litehtml::web_color colour) {
    if (!adapt_)
        return qcolour(colour);
    const QRectF device = device_box(box);
    if (device.width() > adapt_->small_fill && device.height() > adapt_->small_fill) {
        const Rgb before = rgb(colour.red, colour.green, colour.blue);
        const Rgb after = adapt_background(before, adapt_->colours);
        if (colour.alpha >= 128)
            adapt_->regions.push_back({device.left(), device.top(), device.right(), device.bottom(),
                                       BackgroundRegion::Kind::Solid, after, after != before});
        return with_rgb(after, colour.alpha);
    }
    return small_colour(box, colour);
}

namespace {

const BackgroundRegion* region_at(const std::vector<BackgroundRegion>& regions, QPointF p) {
    for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
        if (it->left <= p.x() && p.x() < it->right && it->top <= p.y() && p.y() < it->bottom)
            return &*it;
    }
    return nullptr;
}

} // namespace

QColor Container::small_colour(const QRectF& box, litehtml::web_color colour) {
    if (!adapt_)
        return qcolour(colour);
    const QRectF device = device_box(box);
    if (std::min(device.width(), device.height()) < 0.5)
        return text_colour(box.center(), colour);
    const BackgroundRegion* region = region_at(adapt_->regions, device.center());
    if (region != nullptr && !region->changed)
        return qcolour(colour);
    const Rgb before = rgb(colour.red, colour.green, colour.blue);
    Rgb after = adapt_background(before, adapt_->colours);
    if (after == before) {
        const Rgb under = region ? region->colour : adapt_->colours.background;
        after = ensure_contrast(before, under, adapt_->colours, 4.5);
    }
    return with_rgb(after, colour.alpha);
}

QColor Container::text_colour(QPointF anchor, litehtml::web_color colour) {
    if (!adapt_)
        return qcolour(colour);
    const QPointF device = painter_ ? painter_->transform().map(anchor) : anchor;
    const BackgroundRegion* region = region_at(adapt_->regions, device);
    if (region != nullptr && (region->kind == BackgroundRegion::Kind::Image || !region->changed))
        return qcolour(colour);
    const Rgb under = region ? region->colour : adapt_->colours.background;
    return with_rgb(
        ensure_contrast(rgb(colour.red, colour.green, colour.blue), under, adapt_->colours, 4.5),
        colour.alpha);
}

} // namespace html_view::view
