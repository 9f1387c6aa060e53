// The floor of drawing a widget's frame: what the widget painted, read off once through a
// recording paint device (its filled rectangles, images and text runs at their final places, in
// their fonts and colours), then painted again from that ready data into an image of the same
// size with QPainter: fillRect, drawImage and drawStaticText of glyphs shaped beforehand. No
// layout, no eliding, no shaping; what is left between ours and this is what can still be gained.
#pragma once

#include <QBrush>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>
#include <QStaticText>
#include <QTransform>
#include <QWidget>
#include <algorithm>
#include <cstddef>
#include <vector>

namespace frame_floor {

struct Text {
    QPointF top_left;
    QFont font;
    QColor color;
    QStaticText glyphs;
};

struct Frame {
    std::vector<std::pair<QRectF, QColor>> fills;
    std::vector<std::pair<QRectF, QImage>> images;
    std::vector<Text> texts;
};

namespace detail {

// Keeps what is painted, in device coordinates; paths and polygons as their bounds.
class Recorder final : public QPaintEngine {
public:
    explicit Recorder(Frame& frame) : QPaintEngine(AllFeatures), frame_(frame) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState& s) override {
        if (s.state() & DirtyTransform)
            transform_ = s.transform();
        if (s.state() & DirtyBrush)
            brush_ = s.brush();
        if (s.state() & DirtyPen)
            pen_ = s.pen();
    }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i)
            fill(rects[i]);
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i)
            fill(QRectF(rects[i]));
    }
    void drawPath(const QPainterPath& path) override { fill(path.boundingRect()); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i)
            polygon.append(points[i]);
        fill(polygon.boundingRect());
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        std::vector<QPointF> f(points, points + count);
        drawPolygon(f.data(), count, mode);
    }
    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i)
            stroke(QRectF(lines[i].p1(), lines[i].p2()).normalized());
    }
    void drawLines(const QLine* lines, int count) override {
        for (int i = 0; i < count; ++i)
            stroke(QRectF(QPointF(lines[i].p1()), QPointF(lines[i].p2())).normalized());
    }
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        frame_.images.emplace_back(transform_.mapRect(r), pm.copy(sr.toRect()).toImage());
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                   Qt::ImageConversionFlags) override {
        frame_.images.emplace_back(transform_.mapRect(r), image.copy(sr.toRect()));
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF&) override {
        frame_.images.emplace_back(transform_.mapRect(r), pm.toImage());
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        Text t;
        t.font = item.font();
        t.color = pen_.color();
        t.glyphs = QStaticText(item.text());
        t.glyphs.setTextFormat(Qt::PlainText);
        t.glyphs.prepare(QTransform(), t.font);
        t.top_left = transform_.map(p) - QPointF(0, QFontMetricsF(t.font).ascent());
        frame_.texts.push_back(std::move(t));
    }

private:
    void fill(const QRectF& r) {
        if (brush_.style() != Qt::NoBrush)
            frame_.fills.emplace_back(transform_.mapRect(r), brush_.color());
        else if (pen_.style() != Qt::NoPen)
            stroke(r);
    }
    void stroke(const QRectF& r) {
        if (pen_.style() == Qt::NoPen)
            return;
        const double w = std::max(1.0, pen_.widthF());
        frame_.fills.emplace_back(transform_.mapRect(r.adjusted(0, 0, w, w)), pen_.color());
    }

    Frame& frame_;
    QTransform transform_;
    QBrush brush_;
    QPen pen_;
};

// A paint device of an image's size and resolution that only records.
class Device final : public QPaintDevice {
public:
    Device(QSize size, Frame& frame)
        : like_(size, QImage::Format_ARGB32_Premultiplied), engine_(frame) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return like_.width();
        case PdmHeight:
            return like_.height();
        case PdmWidthMM:
            return like_.widthMM();
        case PdmHeightMM:
            return like_.heightMM();
        case PdmNumColors:
            return like_.colorCount();
        case PdmDepth:
            return like_.depth();
        case PdmDpiX:
            return like_.logicalDpiX();
        case PdmDpiY:
            return like_.logicalDpiY();
        case PdmPhysicalDpiX:
            return like_.physicalDpiX();
        case PdmPhysicalDpiY:
            return like_.physicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QImage like_;
    mutable Recorder engine_;
};

} // namespace detail

// What `widget` paints when rendered into an image of `size`, read off once.
inline Frame record(QWidget& widget, QSize size) {
    Frame frame;
    detail::Device device(size, frame);
    widget.render(&device);
    return frame;
}

// The floor: the recorded frame painted from its ready data.
inline void paint(QImage& image, const Frame& frame) {
    QPainter p(&image);
    for (const auto& [rect, color] : frame.fills)
        p.fillRect(rect, color);
    for (const auto& [rect, picture] : frame.images)
        p.drawImage(rect, picture);
    for (const Text& t : frame.texts) {
        p.setFont(t.font);
        p.setPen(t.color);
        p.drawStaticText(t.top_left, t.glyphs);
    }
}

inline std::size_t items(const Frame& frame) {
    return frame.fills.size() + frame.images.size() + frame.texts.size();
}

} // namespace frame_floor
