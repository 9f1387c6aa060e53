#pragma once

// A QGuiApplication on the offscreen platform for tests that lay out text: fonts and image
// plugins need one.

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace html_view_test {

inline void ensure_app() {
    if (QCoreApplication::instance() != nullptr)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "html-view-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

inline std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(OSTREL_TEST_DATA) + "/mail/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace html_view_test

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

namespace html_view_test {

// Runs the main thread's event loop until `done` holds or `timeout` passes.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace html_view_test
