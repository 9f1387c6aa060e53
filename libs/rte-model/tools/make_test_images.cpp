// Writes the small real image files of the rte-model tests (tests/data/images) with Qt's image
// writers, and the GIF byte by byte. Run by hand after a change:
//   cmake --build --preset debug --target rte-model-make-test-images
//   build/debug/libs/rte-model/rte-model-make-test-images libs/rte-model/tests/data/images
// Sizes are odd on purpose, so that width and height cannot be confused.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cstdio>

namespace {

QImage picture(int width, int height, bool alpha) {
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(20, 90, 200, 128) : QColor(20, 90, 200));
    QPainter p(&image);
    p.setPen(QColor(240, 200, 30));
    p.drawLine(0, 0, width - 1, height - 1);
    p.drawEllipse(2, 2, width / 2, height / 2);
    return image;
}

bool write(const QString& path, const QImage& image, const char* format, int quality) {
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

// A 7 x 5 GIF89a of one colour: header, logical screen with a two-colour table, one image whose
// LZW data clears the table after every two pixels, so that every code stays three bits wide.
bool write_gif(const QString& path) {
    QByteArray out("GIF89a");
    const char screen[] = {7, 0, 5, 0, char(0x80), 0, 0};
    out.append(screen, sizeof screen);
    const char table[] = {char(0xFF), char(0xFF), char(0xFF), 0, 0, 0};
    out.append(table, sizeof table);
    const char descriptor[] = {0x2C, 0, 0, 0, 0, 7, 0, 5, 0, 0};
    out.append(descriptor, sizeof descriptor);
    out.append(char(2)); // minimum code size: clear = 4, end = 5

    QByteArray data;
    unsigned bits = 0;
    int count = 0;
    const auto code = [&](unsigned c) {
        bits |= c << count;
        count += 3;
        while (count >= 8) {
            data.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    int pixels = 7 * 5;
    while (pixels > 0) {
        code(4);
        for (int i = 0; i < 2 && pixels > 0; ++i, --pixels) {
            code(0);
        }
    }
    code(5);
    if (count > 0) {
        data.append(char(bits & 0xFF));
    }
    out.append(char(data.size()));
    out.append(data);
    out.append(char(0)); // block terminator
    out.append(char(0x3B));

    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        return 1;
    }
    bool ok = true;
    ok &= write(dir.filePath("picture.png"), picture(37, 23, false), "png", -1);
    ok &= write(dir.filePath("picture.jpg"), picture(41, 17, false), "jpeg", 80);
    ok &= write(dir.filePath("picture.bmp"), picture(19, 13, false), "bmp", -1);
    ok &= write(dir.filePath("lossy.webp"), picture(29, 31, false), "webp", 75);
    ok &= write(dir.filePath("lossless.webp"), picture(33, 11, false), "webp", 100);
    ok &= write(dir.filePath("alpha.webp"), picture(21, 27, true), "webp", 75);
    ok &= write_gif(dir.filePath("picture.gif"));
    // Every file must read back as what it claims to be.
    for (const QString& name : dir.entryList(QDir::Files)) {
        QImageReader reader(dir.filePath(name));
        const QImage back = reader.read();
        std::printf("%s %dx%d %s\n", qPrintable(name), back.width(), back.height(),
                    back.isNull() ? qPrintable(reader.errorString()) : "ok");
        ok &= !back.isNull();
    }
    return ok ? 0 : 1;
}
