// What the window tests share: waiting with the event loop running, driving the X server
// through xdotool, and the program's start.
#pragma once

#include <QApplication>
#include <QFont>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/testing.hpp>

namespace window_test {

// Polls with the event loop running, so that X events and queued syncs arrive.
template <class F> bool eventually_in_loop(F done) {
    return test_support::eventually([&] {
        QApplication::processEvents();
        ui_kit::widgets::testing::run_pending();
        return done();
    });
}

// xdotool's output, or nothing when it failed or did not end within 20 s.
inline std::optional<QString> xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Runs the tests in an application that keeps its own appearance whatever the desktop's, with
// the font the expected sizes are measured in.
inline int run_tests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ui_kit::widgets::ApplicationOptions options;
    options.follow_desktop_appearance = false;
    ui_kit::widgets::Application application(argc, argv, options);
    QApplication::setFont(QFont("DejaVu Sans"));
    return RUN_ALL_TESTS();
}

} // namespace window_test
