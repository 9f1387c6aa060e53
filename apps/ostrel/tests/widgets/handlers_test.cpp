/*
 * Checks two shell click handlers through a RecordingOpener, whose paths and urls lists show what
 * each click asked to open. The first test pushes a crash notice into a real window's notification
 * list and clicks its button there; the second calls the returned handler directly and reads the
 * log for the address that is refused. The lists add up over clicks, so each case starts with a
 * new or cleared opener.
 */
#include "../log_env.hpp"
#include "host_fixtures.hpp"

#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel/main/log.hpp>
#include <ostrel/shell/desktop_open.hpp>
#include <ostrel/shell/handlers.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::shell {
namespace {

namespace kit = ui_kit::widgets;
using sources::host::fixtures::Language;

TEST(CrashOpenButton, OpensTheReportItWasMadeWithEvenWhenANewerOneIsWritten) {
    struct Case {
        const char* language;
        std::string label;
    };
    for (const Case& c : {Case{"de", "Bericht öffnen"}, Case{"en", "Open report"}}) {
        SCOPED_TRACE(c.language);
        // Switched before the texts and the button are made, because the button's label is
        // compared with this language's wording.
        Language language(c.language);
        ostrel_test::TempDir dir;
        kit::WindowHandle window = kit::open_window({"velkMail", 800, 600});
        auto opener = std::make_shared<RecordingOpener>();
        const std::filesystem::path first = dir.path() / "absturz-20261219-101500.txt";
        std::ofstream(first) << "erster Bericht";

        kit::Notification notice = kit::Notification::error(ostrel_i18n::tr("shell-crash-text"));
        notice.with_title(ostrel_i18n::tr("shell-crash-title"));
        std::filesystem::path report = first;
        notice.buttons.push_back(crash_open_button(report, opener));
        // The caller's path changing afterwards does not reach the button either.
        report = dir.path() / "anderer.txt";
        kit::Notifications& list = window.window()->root().notifications();
        kit::NotificationId id = list.push(std::move(notice));
        ASSERT_EQ(list.find(id)->buttons.size(), 1u);
        EXPECT_EQ(list.find(id)->buttons[0].id.str(), "crash-open-report");
        EXPECT_EQ(list.find(id)->buttons[0].label, c.label);

        // The second report's name sorts after the first (20261220 against 20261219), so a handler
        // that looked for the newest file at click time would open this one and fail the check
        // below.
        std::ofstream(dir.path() / "absturz-20261220-083000.txt") << "neuerer Bericht";
        QTest::mouseClick(list.entry(id)->button(ui_kit::ElementId("crash-open-report")),
                          Qt::LeftButton);
        kit::testing::run_pending();
        EXPECT_EQ(opener->paths, std::vector<std::filesystem::path>{first});
        EXPECT_TRUE(opener->urls.empty());
        EXPECT_FALSE(list.contains(id));
        window.window()->close();
    }
}

TEST(OpenTestModeSink, OpensTheSinkItHoldsOnlyWhenItIsAnHttpsAddress) {
    ostrel_test::Env env;
    ostrel_test::TempDir dir;
    // Set before init_logging(), so that the warning read back below is written under the
    // temporary directory.
    env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
    main::init_logging();
    auto opener = std::make_shared<RecordingOpener>();
    auto sink = std::make_shared<const std::string>("https://portal.example.org/abgefangen");
    auto click = open_test_mode_sink(sink, opener);
    click();
    // The handler can be called more than once: two clicks leave two equal entries, so the first
    // does not use up the address.
    click();
    EXPECT_EQ(opener->urls, (std::vector<std::string>{"https://portal.example.org/abgefangen",
                                                      "https://portal.example.org/abgefangen"}));

    // Still holds the two https entries; left in place they would make the emptiness check below
    // fail.
    opener->urls.clear();
    open_test_mode_sink(std::make_shared<const std::string>("http://portal.example.org/abgefangen"),
                        opener)();
    EXPECT_TRUE(opener->urls.empty());
    EXPECT_NE(ostrel_test::read_file(dir.path() / "logs" / "ostrel.log")
                  .find("WARN  Adresse nicht geöffnet, kein https: "
                        "http://portal.example.org/abgefangen"),
              std::string::npos);
    EXPECT_TRUE(opener->paths.empty());
}

} // namespace
} // namespace ostrel::shell
