// SVG icons read through the installed asset source, drawn in one colour at a logical size for
// a device pixel ratio, and kept per path, size, colour and scale; `Icon` is a widget that shows
// one in a theme colour.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/assets.hpp>

namespace ui_kit::widgets {

class Icons {
public:
    // The icon as an image of `size` × `scale` device pixels with that ratio: the SVG's shape,
    // its coverage as alpha, every pixel in `color`. An error when the source fails, has no such
    // asset or the bytes are not an SVG.
    static std::expected<QImage, AssetError> render(std::string_view path, double size,
                                                    const QColor& color, double scale);
    // `render` once per path, size, colour and scale; a null pixmap (with one warning) for an
    // icon that cannot be drawn.
    static QPixmap pixmap(std::string_view path, double size, const QColor& color, double scale);
    // Forgets every drawn icon (a new asset source was installed).
    static void clear();
    // The device pixels per logical pixel that `painter` paints with: a widget rendered into an
    // image of ratio 2 reports a ratio of 1 itself, but its painter scales by 2.
    static double ratio_of(const QPainter& painter);
};

// An icon of fixed logical size, centred in the widget, in a theme colour (by the kit's colour
// name, "foreground" unless set) or a colour of its own; it repaints when the theme changes.
class Icon final : public QWidget {
    Q_OBJECT
public:
    explicit Icon(QWidget* parent = nullptr);

    void set_path(std::string path);
    const std::string& path() const { return path_; }
    // Width and height of the icon; the widget keeps this size.
    void set_icon_size(double px);
    double icon_size() const { return size_; }
    void set_color_name(std::string name);
    // A colour of its own wins over the colour name.
    void set_color(std::optional<Rgba> color);
    QColor current_color() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string path_;
    double size_ = 16;
    std::string color_name_ = "foreground";
    std::optional<Rgba> color_;
    Subscription theme_;
};

} // namespace ui_kit::widgets
