// The last-window rule: the program ends, and its temporary attachments go, only once no window
// is left open; a window minimised to the background still counts.
#include "../log_env.hpp"

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostrel/main/launch.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace fs = std::filesystem;
namespace kit = ui_kit::widgets;

TEST(LastWindow, OnlyTheLastClosedWindowCleansUpAndQuits) {
    // A process beside a running instance it could not reach leaves that one's attachments.
    for (const bool owns : {true, false}) {
        SCOPED_TRACE(owns ? "the running instance" : "a start beside it");
        ostrel_test::TempDir dir;
        ostrel_test::Env env;
        env.set("XDG_RUNTIME_DIR", dir.path().string());
        const fs::path attachments = dir.path() / "hovrin" / "anhaenge";
        fs::create_directories(attachments / "batch");
        std::ofstream(attachments / "batch" / "a.pdf") << "pdf";
        ostrel::main::set_owns_temp_dirs(owns);

        int quits = 0;
        const auto reaction =
            kit::on_window_closed([&] { ostrel::main::on_window_closed([&] { ++quits; }); });
        auto main_window = kit::open_window({"velkMail", 400, 300});
        auto message = kit::open_window({"message", 400, 300});
        auto hidden = kit::open_window({"hidden", 400, 300});
        hidden.window()->showMinimized();

        main_window.window()->close();
        message.window()->close();
        EXPECT_EQ(quits, 0);
        EXPECT_TRUE(fs::exists(attachments / "batch" / "a.pdf"));

        hidden.window()->close();
        EXPECT_EQ(quits, 1);
        EXPECT_TRUE(fs::exists(attachments));
        EXPECT_EQ(fs::exists(attachments / "batch" / "a.pdf"), !owns);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
