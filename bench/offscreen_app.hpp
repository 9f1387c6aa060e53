// The kit's application on the offscreen platform, for the benchmarks that draw real widgets:
// the desktop's appearance is not followed and the font is a known one, so that runs compare.
#pragma once

#include <QApplication>
#include <QFont>
#include <cstdlib>
#include <memory>
#include <ui_kit/widgets/application.hpp>

namespace bench_app {

class OffscreenApp {
public:
    OffscreenApp() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ui_kit::widgets::ApplicationOptions options;
        options.follow_desktop_appearance = false;
        app_ = std::make_unique<ui_kit::widgets::Application>(argc_, argv_, options);
        QApplication::setFont(QFont("DejaVu Sans"));
    }

private:
    int argc_ = 1;
    char name_[8] = "bench";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<ui_kit::widgets::Application> app_;
};

} // namespace bench_app
