// Writes the small real image files of the html-view tests (tests/data/images) with Qt's image
// writers, and the GIF (Qt has no GIF writer) byte by byte. Run by hand after a change:
//   cmake --build --preset debug --target html-view-make-test-images
//   build/debug/libs/html-view/html-view-make-test-images libs/html-view/tests/data/images
// Sizes differ per file and width differs from height, so that neither can be confused.

#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <cstdio>

namespace {

bool write(const QString& path, const QImage& image, const char* format) {
    QImageWriter writer(path, format);
    if (!writer.write(image)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

QImage picture(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    image.fill(QColor(20, 90, 200, 160));
    image.setPixelColor(0, 0, QColor(240, 200, 30));
    return image;
}

// A 1 x 1 GIF89a: header, logical screen with a two-colour table, one image of one LZW code.
constexpr unsigned char gif[] = {'G', 'I',  'F',  '8',  '9', 'a', 1, 0,    1,    0, 0x80, 0,
                                 0,   0xFF, 0xFF, 0xFF, 0,   0,   0, ',',  0,    0, 0,    0,
                                 1,   0,    1,    0,    0,   2,   2, 0x44, 0x01, 0, ';'};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + "/";
    bool ok = write(dir + "rgba-7x5.png", picture(7, 5, QImage::Format_RGBA8888), "png") &&
              write(dir + "rgb-9x4.jpg", picture(9, 4, QImage::Format_RGB32), "jpeg") &&
              write(dir + "rgba-6x3.webp", picture(6, 3, QImage::Format_ARGB32), "webp") &&
              write(dir + "rgb-5x8.bmp", picture(5, 8, QImage::Format_RGB888), "bmp");
    QFile file(dir + "pixel-1x1.gif");
    ok = ok && file.open(QIODevice::WriteOnly) &&
         file.write(reinterpret_cast<const char*>(gif), sizeof gif) == sizeof gif;
    return ok ? 0 : 1;
}
