#pragma once

// Widget tests of the HTML view: a QApplication on the offscreen platform with the program's key
// filter, and the UI runtime on a virtual clock, so watchdog and relayout delays are advanced
// by the test while the render worker runs on its real thread.

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleFactory>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <html_view/view/widget.hpp>
#include <memory>
#include <thread>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/keys.hpp>

namespace html_view_test {

class WidgetEnvironment final : public ::testing::Environment {
public:
    // `scale_factor`: the screens' scale (QT_SCALE_FACTOR), empty for the desktop's.
    explicit WidgetEnvironment(const char* scale_factor = nullptr) : scale_factor_(scale_factor) {}

    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (scale_factor_ != nullptr)
            ::setenv("QT_SCALE_FACTOR", scale_factor_, 1);
        static int argc = 1;
        static char name[] = "html-view-widget-test";
        static char* argv[] = {name, nullptr};
        qapp_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setFont(QFont("DejaVu Sans"));
        qapp_->installEventFilter(new ui_kit::widgets::KeyFilter(qapp_.get()));
        app_ = ui_kit::App::for_tests();
    }
    void TearDown() override {
        app_.reset();
        qapp_.reset();
    }

private:
    const char* scale_factor_;
    std::unique_ptr<QApplication> qapp_;
    std::unique_ptr<ui_kit::App> app_;
};

// Runs queued work (the UI runtime's and Qt's) until `done` holds or `timeout` passes.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        ui_kit::App::current().manual().run_until_idle();
        QCoreApplication::sendPostedEvents();
        ui_kit::App::current().manual().run_until_idle();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Whether the widget's queued sync has carried the view's scroll ranges and offsets to its bars,
// and the scroll area has shown or hidden them for those ranges (it does so in a queued call of
// its own): the render worker can finish between two pumps, so a settled view alone says nothing
// of the bars.
inline bool bars_follow(html_view::view::HtmlViewWidget* widget,
                        const html_view::view::HtmlView& v) {
    const auto follows = [](const QScrollBar* bar, float largest, float at) {
        const int maximum = int(std::ceil(largest));
        return bar->maximum() == maximum && bar->value() == int(std::lround(at)) &&
               bar->isVisible() == (maximum > bar->minimum()); // both bars show as needed
    };
    return follows(widget->horizontalScrollBar(), v.largest_offset_x(), v.scroll_x()) &&
           follows(widget->verticalScrollBar(), v.largest_offset(), v.scroll_y());
}

// A mouse event as the window system delivers it, with its own timestamp (clicks close in time
// and place count as double and triple clicks).
inline void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button,
                  Qt::MouseButtons held, quint64 timestamp,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, modifiers);
    event.setTimestamp(timestamp);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace html_view_test
