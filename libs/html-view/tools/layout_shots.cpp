// Pictures of our layout beside headless Chromium's, light and dark, for looking at what the
// layout reference test measures. For each body it writes <name>-light.png and <name>-dark.png
// into the output directory: ours on the left, Chromium's on the right, both at 800 px. Dark is
// our colour adaptation on a dark view beside Chromium's automatic dark mode of pages.
//   cmake --build --preset debug --target html-view-layout-shots
//   build/debug/libs/html-view/html-view-layout-shots OUT_DIR
//   libs/html-view/tests/data/layout/*.html

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <html_view/view/render.hpp>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr float page_width = 800;
constexpr int gap = 8;
constexpr int caption = 24;
constexpr int chromium_ms = 180'000;

std::string read_file(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

QImage ours(const std::string& html, bool dark) {
    html_view::view::LayoutRequest request;
    request.generation = 1;
    request.html = std::make_shared<const std::string>(html);
    request.params = {page_width, 1};
    if (dark) {
        request.params.adapt_colours = true;
        request.params.background = {0x1e, 0x1e, 0x1e};
        request.params.text = {0xe6, 0xe6, 0xe6};
        request.params.link = {0x8a, 0xb4, 0xf8};
    }
    html_view::view::LayoutReady ready;
    const auto layout = html_view::view::Layout::create(request, ready);
    if (!layout)
        return {};
    return layout->paint_rows(0, layout->content_height());
}

// Chromium's picture of the body, through the test's script; a null image when it failed or did
// not finish in time.
QImage chromium(const QString& fixture, bool dark, const QString& dir) {
    const QString out = dir + (dark ? "/chromium-dark.png" : "/chromium-light.png");
    QStringList arguments{QStringLiteral(OSTREL_LAYOUT_SCRIPT), "screenshot", fixture, out};
    if (dark)
        arguments << "--dark";
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start("python3", arguments);
    if (!process.waitForFinished(chromium_ms)) {
        process.kill();
        process.waitForFinished(10'000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QImage(out);
}

QImage side_by_side(const QImage& left, const QImage& right, bool dark) {
    const int width = int(page_width) * 2 + gap;
    const int height = caption + std::max(left.height(), right.height());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(dark ? 0x50 : 0xa0, dark ? 0x50 : 0xa0, dark ? 0x50 : 0xa0));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, int(page_width), caption), Qt::AlignCenter, "ours");
    painter.drawText(QRect(int(page_width) + gap, 0, int(page_width), caption), Qt::AlignCenter,
                     "Chromium");
    painter.drawImage(0, caption, left);
    painter.drawImage(int(page_width) + gap, caption, right);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR BODY.html...\n", argv[0]);
        return 2;
    }
    const QString out_dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out_dir)) {
        std::fprintf(stderr, "%s: cannot be created\n", argv[1]);
        return 1;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const QString fixture = QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();
        const std::string html = read_file(fixture);
        QTemporaryDir dir;
        for (const bool dark : {false, true}) {
            const QImage mine = ours(html, dark);
            const QImage theirs = chromium(fixture, dark, dir.path());
            const QString name = out_dir + "/" + QFileInfo(fixture).completeBaseName() +
                                 (dark ? "-dark.png" : "-light.png");
            if (mine.isNull() || theirs.isNull() || !side_by_side(mine, theirs, dark).save(name)) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(name),
                             mine.isNull()     ? "our layout failed"
                             : theirs.isNull() ? "Chromium's picture failed"
                                               : "cannot be written");
                status = 1;
                continue;
            }
            std::printf("%s\n", qPrintable(name));
        }
    }
    return status;
}
