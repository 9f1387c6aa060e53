// What the list benchmarks share: the figures they print beside their floor, and the floor of a
// message list's paint, plain rectangles and three lines of text per row drawn straight with
// QPainter, without any of the widget's layout.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstddef>

namespace list_frame {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Per round: ours, the floor, their ratio, and our share of a frame of `frame_ms`.
inline void report(benchmark::State& state, double ours, double floor, int rounds,
                   double frame_ms) {
    state.counters["ours_ms"] = ours / rounds;
    state.counters["floor_ms"] = floor / rounds;
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
    state.counters["frame_share"] = ours / rounds / frame_ms;
}

// `rows` message rows of 72 px, one under the other from the top of `image`.
inline void paint_plain_rows(QImage& image, const QFont& font, std::size_t rows) {
    QPainter painter(&image);
    painter.setFont(font);
    double top = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        painter.fillRect(QRectF(0, top, 600, 72), QColor("#eef5d6"));
        painter.drawText(QPointF(56, top + 20), QStringLiteral("Absender 123"));
        painter.drawText(QPointF(56, top + 40), QStringLiteral("Rechnung 12345"));
        painter.drawText(QPointF(56, top + 60),
                         QStringLiteral("Sehr geehrte Damen und Herren, anbei"));
        top += 72;
    }
}

} // namespace list_frame
