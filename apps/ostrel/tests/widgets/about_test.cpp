#include "../log_env.hpp"
#include "host_fixtures.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/main/build_info.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/shell/about.hpp>
#include <ostrel/shell/desktop_open.hpp>
#include <ostrel_i18n/translator.hpp>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::shell::about {
namespace {

namespace kit = ui_kit::widgets;
namespace testing = ui_kit::widgets::testing;
using sources::host::fixtures::Language;

void set_mode(ui_kit::ThemeMode::Choice choice) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

std::string accessible_name(QWidget* widget) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    return a ? a->text(QAccessible::Name).toStdString() : std::string("(none)");
}

std::string mode_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "missing";
    std::ostringstream out;
    out << std::oct << (st.st_mode & 0777);
    return out.str();
}

// The pixel of `area` (logical, in `image`) that differs most from `background`.
QColor ink(const QImage& image, QRect area, const QColor& background) {
    const double scale = image.devicePixelRatio();
    QColor best = background;
    int most = -1;
    for (int y = int(area.top() * scale); y < int((area.bottom() + 1) * scale); ++y)
        for (int x = int(area.left() * scale); x < int((area.right() + 1) * scale); ++x) {
            QColor c = image.pixelColor(x, y);
            int d = std::abs(c.red() - background.red()) +
                    std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue());
            if (d > most) {
                most = d;
                best = c;
            }
        }
    return best;
}

// The logical columns of `area` that hold a pixel unlike `background`, as [first, last].
std::pair<int, int> ink_columns(const QImage& image, QRect area, const QColor& background) {
    const double scale = image.devicePixelRatio();
    int first = -1, last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y) {
            QColor c = image.pixelColor(int(x * scale), int(y * scale));
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) >
                60) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    return {first, last};
}

void expect_near(const QColor& a, const QColor& b, int tolerance, const char* what) {
    EXPECT_NEAR(a.red(), b.red(), tolerance) << what;
    EXPECT_NEAR(a.green(), b.green(), tolerance) << what;
    EXPECT_NEAR(a.blue(), b.blue(), tolerance) << what;
}

// A window, a recording opener and the places on disk in a directory of the test's own.
struct AboutFixture {
    ostrel_test::Env env;
    ostrel_test::TempDir dir;
    kit::WindowHandle window;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();

    explicit AboutFixture(Qt::LayoutDirection direction = Qt::LeftToRight) {
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        env.set("OSTREL_SETTINGS", (dir.path() / "settings.json").string());
        env.set("OSTREL_UI_STATE", (dir.path() / "ui-state.json").string());
        env.set("OSTREL_CACHE", "off");
        main::init_logging();
        // The program's key dispatch, which the widget tests' main leaves out.
        static const bool keys = (qApp->installEventFilter(new kit::KeyFilter(qApp)), true);
        (void)keys;
        window = kit::open_window({"velkMail", 900, 700}, [&](kit::Root& root) {
            root.setLayoutDirection(direction);
            return new QWidget;
        });
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
    }
    ~AboutFixture() {
        if (window.is_open())
            window.window()->close();
    }

    kit::Dialog* show(std::shared_ptr<const AboutInfo> info,
                      std::optional<std::string> running_on = std::nullopt) {
        kit::Dialog* dialog = show_about(window.window(), std::move(info), running_on, opener);
        testing::run_pending();
        return dialog;
    }
    QWidget* find(const ui_kit::ElementId& id) const { return testing::find(window.window(), id); }
    std::vector<std::string> lines() const {
        return ostrel_test::log_lines(dir.path() / "logs" / "ostrel.log");
    }
};

TEST(AboutDialog, ShowsTheBuildThenThePlacesOnDiskInOrderWithADashForAMissingPath) {
    struct Case {
        const char* language;
        std::vector<std::string> labels;
        std::string data;
    };
    const Case cases[] = {
        {"de",
         {"Version", "Commit", "Gebaut am", "Daten", "Programm", "Einstellungen", "Fensterzustand",
          "Zwischenspeicher", "Protokolle"},
         "Postfach auf dem Server"},
        {"en",
         {"Version", "Commit", "Built on", "Data", "Program", "Settings", "Window state", "Cache",
          "Logs"},
         "Mailbox on the server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Language language(c.language);
        AboutFixture f;
        const main::BuildInfo& build = main::build_info();
        kit::Dialog* dialog = f.show(data_rows());
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->is_open());
        auto* title = dialog->panel()->findChild<QLabel*>("dialog-title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text().toStdString(), "velkMail " + std::string(build.version));
        const std::vector<std::string> values = {
            std::string(build.version),
            std::string(build.commit),
            std::string(build.date),
            c.data,
            std::filesystem::read_symlink("/proc/self/exe").string(),
            (f.dir.path() / "settings.json").string(),
            (f.dir.path() / "ui-state.json").string(),
            "–", // caching is off
            (f.dir.path() / "logs").string(),
        };
        ASSERT_EQ(c.labels.size(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(i);
            QWidget* label = f.find(ui_kit::ElementId("about-label", i));
            QWidget* value = f.find(ui_kit::ElementId("about-value", i));
            ASSERT_NE(label, nullptr);
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(accessible_name(label), c.labels[i]);
            EXPECT_EQ(accessible_name(value), values[i]);
        }
        EXPECT_EQ(f.find(ui_kit::ElementId("about-label", values.size())), nullptr);
        // The kit's pair gives way to the dialog's own two buttons.
        EXPECT_FALSE(dialog->ok_button()->isVisible());
        EXPECT_FALSE(dialog->cancel_button()->isVisible());
        EXPECT_TRUE(f.find(ui_kit::ElementId("about-open-logs"))->isVisible());
        EXPECT_TRUE(f.find(ui_kit::ElementId("about-close"))->isVisible());
    }
}

TEST(AboutDialog, TheLabelsAreA150PxColumnInTheMutedColourAtEitherScaleAndEitherTheme) {
    for (auto mode : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
        set_mode(mode);
        AboutFixture f;
        kit::Dialog* dialog = f.show(data_rows());
        const ui_kit::Theme& theme = ui_kit::App::current().theme();
        const QColor popover = kit::qcolor(theme.color("popover.background"));
        for (double scale : {1.0, 2.0}) {
            SCOPED_TRACE(scale);
            QImage image = testing::grab(dialog->panel(), scale);
            for (std::size_t i : {0u, 4u, 7u}) {
                SCOPED_TRACE(i);
                QWidget* label = f.find(ui_kit::ElementId("about-label", i));
                QWidget* value = f.find(ui_kit::ElementId("about-value", i));
                QRect l(label->mapTo(dialog->panel(), QPoint()), label->size());
                QRect v(value->mapTo(dialog->panel(), QPoint()), value->size());
                EXPECT_EQ(l.width(), 150);
                EXPECT_EQ(v.left(), l.left() + 150);
                EXPECT_GT(v.width(), 0);
                expect_near(ink(image, l, popover), kit::qcolor(theme.color("muted.foreground")),
                            24, "label");
                expect_near(ink(image, v, popover), kit::qcolor(theme.color("popover.foreground")),
                            24, "value");
            }
        }
    }
    set_mode(ui_kit::ThemeMode::Choice::Light);
}

TEST(AboutDialog, RightToLeftTheLabelColumnIsAtTheRightAndItsTextEndsThere) {
    AboutFixture f(Qt::RightToLeft);
    kit::Dialog* dialog = f.show(data_rows());
    const QColor popover = kit::qcolor(ui_kit::App::current().theme().color("popover.background"));
    QImage image = testing::grab(dialog->panel(), 1.0);
    QWidget* label = f.find(ui_kit::ElementId("about-label", 0));
    QWidget* value = f.find(ui_kit::ElementId("about-value", 0));
    QRect l(label->mapTo(dialog->panel(), QPoint()), label->size());
    QRect v(value->mapTo(dialog->panel(), QPoint()), value->size());
    EXPECT_EQ(l.width(), 150);
    EXPECT_EQ(l.right(), dialog->panel()->width() - 21);
    EXPECT_EQ(v.right() + 1, l.left());
    auto [first, last] = ink_columns(image, l, popover);
    ASSERT_GE(first, 0);
    EXPECT_GE(last, l.right() - 3);
    EXPECT_GT(first, l.left() + 12);
}

TEST(AboutDialog, ARunningOnTextIsOneMoreLineUnderTheRows) {
    AboutFixture f;
    f.show(data_rows(), "GNOME 46 unter Wayland");
    QWidget* line = f.find(ui_kit::ElementId("about-running-on"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(accessible_name(line), "GNOME 46 unter Wayland");
    QWidget* last = f.find(ui_kit::ElementId("about-label", 8));
    EXPECT_GE(line->geometry().top(), last->geometry().bottom());
    EXPECT_EQ(line->geometry().left(), last->geometry().left());

    f.show(data_rows());
    EXPECT_EQ(f.find(ui_kit::ElementId("about-running-on")), nullptr);
}

TEST(AboutDialog, OpenLogsCreatesAMissingFolderPrivateAndOpensExactlyIt) {
    AboutFixture f;
    auto info = std::make_shared<AboutInfo>(*data_rows());
    const std::filesystem::path logs = f.dir.path() / "neu" / "hovrin" / "logs";
    info->log_dir = logs;
    f.show(info);
    // Under the common mask, so that a folder made for everyone would show as 755.
    const mode_t mask = ::umask(022);
    QTest::mouseClick(f.find(ui_kit::ElementId("about-open-logs")), Qt::LeftButton);
    ::umask(mask);
    EXPECT_TRUE(std::filesystem::is_directory(logs));
    for (const auto& made : {f.dir.path() / "neu", f.dir.path() / "neu" / "hovrin", logs})
        EXPECT_EQ(mode_of(made), "700") << made;
    EXPECT_EQ(f.opener->paths, std::vector<std::filesystem::path>{logs});
    EXPECT_TRUE(f.opener->urls.empty());
    // The folder opens without closing the dialog.
    EXPECT_NE(kit::Dialog::open_in(f.window.window()), nullptr);
}

TEST(AboutDialog, OpenLogsOpensNothingWhereNoFolderCanBeOrIsKnown) {
    AboutFixture f;
    std::ofstream(f.dir.path() / "datei") << "x";
    auto info = std::make_shared<AboutInfo>(*data_rows());
    info->log_dir = f.dir.path() / "datei" / "logs";
    f.show(info);
    QTest::mouseClick(f.find(ui_kit::ElementId("about-open-logs")), Qt::LeftButton);
    EXPECT_TRUE(f.opener->paths.empty());
    ASSERT_FALSE(f.lines().empty());
    // The log shortens a long path with random letters, so only the message is compared.
    EXPECT_TRUE(
        f.lines().back().starts_with("WARN  Protokollordner konnte nicht angelegt werden: "))
        << f.lines().back();

    info->log_dir.reset();
    f.show(info);
    auto* button = f.find(ui_kit::ElementId("about-open-logs"));
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(f.opener->paths.empty());
}

TEST(AboutDialog, CloseAndEscapeCloseItAndShowingItAgainReusesTheOneDialog) {
    AboutFixture f;
    kit::Dialog* dialog = f.show(data_rows());
    QTest::mouseClick(f.find(ui_kit::ElementId("about-close")), Qt::LeftButton);
    EXPECT_FALSE(dialog->is_open());
    EXPECT_FALSE(dialog->isVisible());

    EXPECT_EQ(f.show(data_rows()), dialog);
    EXPECT_TRUE(dialog->is_open());
    testing::press(QApplication::focusWidget(), "escape");
    EXPECT_FALSE(dialog->is_open());
    EXPECT_EQ(f.window.window()->root().findChildren<kit::Dialog*>().size(), 1u);
}

TEST(CloseDialog, ClosesTheOpenDialogOfItsOwnWindowAndOtherwiseNothing) {
    AboutFixture f;
    AboutFixture other;
    int continued = 0;
    auto* closed = new kit::Dialog(f.window.window()->root());
    closed->open([&] { ++continued; });
    closed->cancel();
    kit::Dialog* elsewhere = other.show(data_rows());

    close_dialog(f.window.window());
    close_dialog(nullptr);
    EXPECT_FALSE(closed->is_open());
    EXPECT_EQ(continued, 0);
    EXPECT_TRUE(elsewhere->is_open());

    closed->open([&] { ++continued; });
    close_dialog(f.window.window()->root().content());
    EXPECT_FALSE(closed->is_open());
    EXPECT_EQ(continued, 0);
    EXPECT_TRUE(elsewhere->is_open());
}

} // namespace
} // namespace ostrel::shell::about
