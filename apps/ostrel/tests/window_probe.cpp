// Prints the colour at the centre of an X window as "#rrggbb", read with QScreen::grabWindow.
//   window_probe <window id>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2)
        return 64;
    QGuiApplication app(argc, argv);
    WId window = static_cast<WId>(std::stoull(argv[1]));
    QImage image = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    if (image.isNull())
        return 1;
    std::printf(
        "%s\n",
        image.pixelColor(image.width() / 2, image.height() / 2).name().toStdString().c_str());
    return 0;
}
