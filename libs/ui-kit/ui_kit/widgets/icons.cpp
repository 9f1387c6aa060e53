#include "ui_kit/widgets/icons.hpp"

#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <tuple>
#include <ui_kit/widgets/window.hpp>

namespace ui_kit::widgets {
namespace {

// Path, size and scale in hundredths of a pixel, colour as ARGB.
using CacheKey = std::tuple<std::string, long, QRgb, long>;

std::map<CacheKey, QPixmap, std::less<>>& cache() {
    static std::map<CacheKey, QPixmap, std::less<>> icons;
    return icons;
}

long hundredths(double v) {
    return std::lround(v * 100);
}

} // namespace

std::expected<QImage, AssetError> Icons::render(std::string_view path, double size,
                                                const QColor& color, double scale) {
    auto bytes = assets().load(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    if (!*bytes)
        return std::unexpected(AssetError{fmt::format("{} gibt es nicht", path)});
    // The shape in any opaque colour; the colour is laid over its coverage afterwards, so that
    // "currentColor", fills and strokes all come out alike.
    QByteArray svg = **bytes;
    svg.replace("currentColor", "#000000");
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return std::unexpected(AssetError{fmt::format("{} ist kein SVG", path)});
    int device = std::max(1, int(std::lround(size * scale)));
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, device, device));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(scale);
    return image;
}

QPixmap Icons::pixmap(std::string_view path, double size, const QColor& color, double scale) {
    App::current().assert_main_thread();
    auto& icons = cache();
    CacheKey key{std::string(path), hundredths(size), color.rgba(), hundredths(scale)};
    if (auto it = icons.find(key); it != icons.end())
        return it->second;
    QPixmap pixmap;
    if (auto image = render(path, size, color, scale))
        pixmap = QPixmap::fromImage(*image);
    else
        qWarning("Symbol kann nicht gezeichnet werden: %s", image.error().reason.c_str());
    icons.emplace(std::move(key), pixmap);
    return pixmap;
}

void Icons::clear() {
    cache().clear();
}

double Icons::ratio_of(const QPainter& painter) {
    const QTransform& t = painter.deviceTransform();
    return std::hypot(t.m11(), t.m12());
}

Icon::Icon(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    theme_ = observe(App::current().theme_mode(), [this] { update(); });
}

void Icon::set_path(std::string path) {
    if (path_ == path)
        return;
    path_ = std::move(path);
    update();
}

void Icon::set_icon_size(double px) {
    if (size_ == px)
        return;
    size_ = px;
    setFixedSize(sizeHint());
    update();
}

void Icon::set_color_name(std::string name) {
    if (color_name_ == name)
        return;
    color_name_ = std::move(name);
    update();
}

void Icon::set_color(std::optional<Rgba> color) {
    if (color_ == color)
        return;
    color_ = color;
    update();
}

QColor Icon::current_color() const {
    return qcolor(color_ ? *color_ : App::current().theme().color(color_name_));
}

QSize Icon::sizeHint() const {
    int side = int(std::ceil(size_));
    return {side, side};
}

void Icon::paintEvent(QPaintEvent*) {
    if (path_.empty())
        return;
    QPainter painter(this);
    QPixmap pixmap = Icons::pixmap(path_, size_, current_color(), Icons::ratio_of(painter));
    if (pixmap.isNull())
        return;
    QPointF origin((width() - size_) / 2, (height() - size_) / 2);
    painter.drawPixmap(origin, pixmap);
}

} // namespace ui_kit::widgets
