// Reading a drawn colour out of anti-aliased icon and text edges, and comparing colours.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>

namespace ostrel_ui::pixels {

// Whether `a` and `b` differ by at most `tolerance` in each channel.
inline bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The share of `ink` in the most covered pixel inside `box` (logical) over `ground`, counting
// only pixels on the blend between the two: edges are anti-aliased, so the strongest pixel of a
// drawn icon or text lies on that blend.
inline double ink_share(const QImage& image, QRect box, QColor ink, QColor ground) {
    double scale = image.devicePixelRatio();
    double dr = ink.red() - ground.red(), dg = ink.green() - ground.green(),
           db = ink.blue() - ground.blue();
    double span = dr * dr + dg * dg + db * db, best = 0;
    for (int y = int(box.top() * scale); y < int((box.bottom() + 1) * scale); ++y)
        for (int x = int(box.left() * scale); x < int((box.right() + 1) * scale); ++x) {
            QColor p = image.pixelColor(x, y);
            double pr = p.red() - ground.red(), pg = p.green() - ground.green(),
                   pb = p.blue() - ground.blue();
            double t = (pr * dr + pg * dg + pb * db) / span;
            double off =
                std::max({std::abs(pr - t * dr), std::abs(pg - t * dg), std::abs(pb - t * db)});
            if (off <= 8)
                best = std::max(best, t);
        }
    return best;
}

} // namespace ostrel_ui::pixels
