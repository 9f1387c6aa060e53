// The tasks module in the real shell, in a real X window of 1280 × 800 (run by xvfb-run-test under
// Xvfb with openbox), over the program's task source on the CalDAV peer of tests/peers (Radicale
// behind its bearer-token TLS front), worked with the keyboard alone: the module reached from the
// rail, a list and a task typed, Enter on the task's row into its details, Tab through them, the
// task completed and the lists changed; the server holds what was typed.
#include "../../apps/ostrel/tests/log_env.hpp"
#include "../../libs/ostrel-ui/tests/window/window_test.hpp"
#include "caldav_peer.hpp"

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <ostrel/main/log.hpp>
#include <ostrel/main/texts.hpp>
#include <ostrel/shell/shell.hpp>
#include <ostrel/shell/shell_view.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <ostrel_caldav_tasks/lib.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_tasks_ui/tasks_module.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/init.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <stdlib.h>
#include <string>
#include <test_support/tls_server.hpp>
#include <ui_kit/element_id.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

using namespace std::chrono_literals;
namespace kit = ui_kit::widgets;
namespace shell = ostrel::shell;
namespace host = ostrel::sources::host;
namespace caldav = ostrel_test::caldav;
using ostrel_tasks_ui::module::TasksModule;
using window_test::eventually_in_loop;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The front's token as it stands when asked: the peer rotates it.
class FileTokens final : public ostrel_jmap::client::TokenSource {
public:
    explicit FileTokens(std::string path) : path_(std::move(path)) {}
    std::expected<std::string, ostrel_jmap::client::AuthError> access_token() override {
        return caldav::first_line(path_);
    }
    void invalidate() override {}

private:
    std::string path_;
};

// Keys through the X server to the focused window, e.g. "ctrl+n".
bool keys(const char* keystrokes) {
    return window_test::xdotool({"key", "--clearmodifiers", keystrokes}).has_value();
}

bool type(const QString& text) {
    return window_test::xdotool({"type", "--delay", "20", text}).has_value();
}

// Whether the keyboard focus is inside the part of this element id.
bool focus_in(QWidget* top, const char* id) {
    QWidget* part = kit::testing::find(top, ui_kit::ElementId(id));
    QWidget* focus = QApplication::focusWidget();
    return part != nullptr && focus != nullptr && (part == focus || part->isAncestorOf(focus));
}

// Whether the keyboard focus is on the widget named `name` or inside it: the sidebar's entries
// are named after their list ("list:" and its href), which is no element id.
bool focus_on_named(const std::string& name) {
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget())
        if (w->objectName().toStdString() == name)
            return true;
    return false;
}

// `key` pressed until the focus is inside the part named `name`, forty times at most.
bool move_focus_to(const std::string& name, const char* key = "Tab") {
    for (int i = 0; i < 40; ++i) {
        if (focus_on_named(name))
            return true;
        QWidget* before = QApplication::focusWidget();
        if (!keys(key) ||
            !eventually_in_loop([&] { return QApplication::focusWidget() != before; }))
            return false;
    }
    return focus_on_named(name);
}

std::string focus_name() {
    QWidget* w = QApplication::focusWidget();
    return w == nullptr ? "nothing" : w->objectName().toStdString();
}

class TasksWindow : public ::testing::Test {
protected:
    void SetUp() override {
        url_ = env("OSTREL_CALDAV_URL");
        user_ = env("OSTREL_CALDAV_USER");
        token_file_ = env("OSTREL_CALDAV_TOKEN_FILE");
        ca_ = env("OSTREL_TEST_CA");
        if (url_.empty() || user_.empty() || token_file_.empty() || ca_.empty()) {
            if (!env("OSTREL_SKIP_PEER_TESTS").empty())
                GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)";
            FAIL() << "Radicale peer not running (tests/peers/up); OSTREL_SKIP_PEER_TESTS=1 "
                      "skips the real-server tests";
        }
        ::setenv("SSL_CERT_FILE", ca_.c_str(), 1);
        ::setenv("OSTREL_LOG_DIR", (dir_.path() / "logs").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
        // The stores' caches of this run alone: a list an earlier run left in them is gone
        // from the emptied server and would stand in for the default list.
        ::unsetenv("OSTREL_CACHE");
        ::setenv("OSTREL_CACHE_DIR", (dir_.path() / "cache").c_str(), 1);
        ostrel::main::init_logging();
        ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
        home_ = "/dav/cal/" + ostrel_caldav_tasks::remote::percent_encode(user_) + "/";
        caldav::empty_home(dav(), home_);
    }
    void TearDown() override {
        if (window_.is_open())
            window_.window()->close();
        shell_.reset();
        memory_.reset();
        kit::testing::run_pending();
    }

    caldav::Request dav() const { return {url_, ca_, token_file_, dir_.path().string()}; }

    // The shell in its window on the calendar page; the tasks on the peer, the mail server's
    // calendar and address book out of reach.
    void open() {
        auto& app = ui_kit::App::current();
        memory_ = app.make<ostrel::ui_memory::UiMemory>(
            ostrel::ui_memory::UiMemory::load_from(dir_.path() / "ui-state.json"));
        const std::string session = "https://127.0.0.1:1/jmap/session";
        shell::ModuleSourceInputs in;
        in.connect = [this, session]() -> std::expected<host::Connection, host::SourceState> {
            return host::Connection{session, user_};
        };
        in.tokens = std::make_shared<FileTokens>(token_file_);
        in.transport = ostrel_jmap::http::AgentTransport::create(5s);
        in.tasks_server = url_ + "/jmap/session";
        in.account = {user_, host::url_origin(session)};
        in.cache_dir = dir_.path() / "cache";
        shell::ShellInputs inputs{
            .mail_source = nullptr,
            .engine = nullptr,
            .settings = std::nullopt,
            .ui_memory = *memory_,
            .launcher_loader = nullptr,
            .sign_in_view = {},
            .opener = nullptr,
            .about = nullptr,
            .initial_module = shell::ModuleKind::Calendar,
            .start_hub = {},
            .module_sources = [in] { return std::optional(in); },
            .mail_host = std::nullopt,
            .categories = {},
            .search_index = {},
            .attachment_policy = {},
        };
        window_ = kit::open_window({"velkMail", 1280, 800});
        shell_ = shell::Shell::create(std::move(inputs), window_, app);
        (void)window_.update(
            [&](kit::Window& w) { w.root().set_content(new shell::ShellView(*shell_, window_)); });
    }

    const TasksModule& tasks() const { return shell_->read().tasks->read(); }
    std::optional<ostrel_caldav_tasks::TaskList> list_named(const std::string& name) const {
        for (const auto& l : tasks().lists())
            if (l.name == name)
                return l;
        return std::nullopt;
    }
    // The title of the selected task; none without one.
    std::optional<std::string> selected_title() const {
        if (!tasks().selected())
            return std::nullopt;
        const auto t = tasks().store().task(*tasks().selected());
        return t ? std::optional(t->title) : std::nullopt;
    }
    std::optional<ostrel_caldav_tasks::Task> task_titled(const std::string& title) const {
        for (const auto& t : tasks().store().all_tasks())
            if (t.title == title)
                return t;
        return std::nullopt;
    }

    ostrel_test::TempDir dir_;
    std::string url_, user_, token_file_, ca_, home_;
    std::optional<ui_kit::Handle<ostrel::ui_memory::UiMemory>> memory_;
    std::optional<ui_kit::Handle<shell::Shell>> shell_;
    kit::WindowHandle window_;
};

TEST_F(TasksWindow, ListsAndATaskByKeyboardAlone) {
    open();
    QWidget* top = window_.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    ASSERT_TRUE(window_test::xdotool({"windowactivate", "--sync", QString::number(top->winId())}));
    ASSERT_TRUE(eventually_in_loop([&] {
        return QApplication::activeWindow() == top && top->size() == QSize(1280, 800);
    })) << top->width()
        << "x" << top->height();

    // Tab to the rail's tasks button, Space: the tasks page, once the store has its default list.
    ASSERT_TRUE(move_focus_to("rail-tasks")) << "focus in " << focus_name();
    ASSERT_TRUE(keys("space"));
    ASSERT_TRUE(eventually_in_loop([&] {
        QWidget* page = kit::testing::find(top, ui_kit::ElementId("tasks-module"));
        return page != nullptr && page->isVisible() && !tasks().lists().empty();
    })) << "no tasks page with a list; the tasks source in state "
        << (shell_->read().module_hosts().tasks
                ? int(shell_->read().module_hosts().tasks->read().state())
                : -1);
    const auto first = tasks().lists().front();

    // The sidebar's new-list button, a name and Enter: the list on the server, and chosen.
    ASSERT_TRUE(move_focus_to("tasks-new-list")) << "focus in " << focus_name();
    ASSERT_TRUE(keys("space"));
    ASSERT_TRUE(eventually_in_loop([&] { return focus_in(top, "tasks-new-list-input"); }))
        << "focus in " << focus_name();
    ASSERT_TRUE(type("Reisen"));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(eventually_in_loop([&] { return list_named("Reisen").has_value(); }));
    const std::string reisen = list_named("Reisen")->href;
    ASSERT_TRUE(eventually_in_loop([&] {
        return caldav::curl(dav(), "PROPFIND", home_).find("Reisen") != std::string::npos;
    })) << "the new list never reached the server";

    // Ctrl+N, a title and Enter: a task of the chosen list, selected.
    ASSERT_TRUE(keys("ctrl+n"));
    ASSERT_TRUE(eventually_in_loop([&] { return focus_in(top, "tasks-quick-add"); }))
        << "focus in " << focus_name();
    ASSERT_TRUE(type("Koffer packen"));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(eventually_in_loop([&] { return task_titled("Koffer packen").has_value(); }));
    EXPECT_EQ(task_titled("Koffer packen")->list, reisen);
    ASSERT_TRUE(eventually_in_loop([&] { return selected_title() == "Koffer packen"; }));

    // Into the list, Down onto the row, Enter: the details' title has the keyboard; Tab goes on
    // through the details.
    ASSERT_TRUE(move_focus_to("tasks-list")) << "focus in " << focus_name();
    ASSERT_TRUE(keys("Down"));
    ASSERT_TRUE(eventually_in_loop([&] { return selected_title() == "Koffer packen"; }));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(eventually_in_loop([&] { return focus_in(top, "tasks-details-title"); }))
        << "focus in " << focus_name();
    // Tab goes on through the details, past the due date, the priority and the categories, to
    // the note, never leaving them.
    std::set<std::string> passed;
    for (int i = 0; i < 40 && !focus_in(top, "tasks-details-note-area"); ++i) {
        QWidget* before = QApplication::focusWidget();
        ASSERT_TRUE(keys("Tab"));
        ASSERT_TRUE(eventually_in_loop([&] { return QApplication::focusWidget() != before; }));
        ASSERT_TRUE(focus_in(top, "tasks-details")) << "Tab left the details for " << focus_name();
        for (const char* part :
             {"tasks-details-due", "tasks-details-priority", "tasks-details-categories-input"})
            if (focus_in(top, part))
                passed.insert(part);
    }
    EXPECT_TRUE(focus_in(top, "tasks-details-note-area")) << "focus in " << focus_name();
    EXPECT_EQ(passed.size(), 3u);

    // Ctrl+D completes it, on the server too.
    ASSERT_TRUE(keys("ctrl+d"));
    ASSERT_TRUE(eventually_in_loop([&] {
        const auto t = task_titled("Koffer packen");
        return t && t->is_completed();
    }));
    ASSERT_TRUE(eventually_in_loop([&] {
        const std::string held = caldav::server_tasks(dav(), reisen);
        return held.find("SUMMARY:Koffer packen") != std::string::npos &&
               held.find("STATUS:COMPLETED") != std::string::npos;
    })) << caldav::server_tasks(dav(), reisen);

    // Back to the first list by its sidebar entry and Space, then to "Reisen" again.
    const std::string first_entry = "list:" + first.href;
    ASSERT_TRUE(move_focus_to(first_entry, "shift+Tab")) << "focus in " << focus_name();
    ASSERT_TRUE(keys("space"));
    ASSERT_TRUE(eventually_in_loop([&] {
        return tasks().nav() == ostrel_tasks_ui::module::NavSelection{
                                    ostrel_tasks_ui::module::nav::List{first.href}};
    }));
    EXPECT_TRUE(tasks().visible_ids().empty());
    const std::string reisen_entry = "list:" + reisen;
    ASSERT_TRUE(move_focus_to(reisen_entry)) << "focus in " << focus_name();
    ASSERT_TRUE(keys("space"));
    ASSERT_TRUE(eventually_in_loop([&] {
        return tasks().nav() ==
               ostrel_tasks_ui::module::NavSelection{ostrel_tasks_ui::module::nav::List{reisen}};
    }));
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ui_kit::widgets::ApplicationOptions options;
    options.follow_desktop_appearance = false;
    ui_kit::widgets::Application application(argc, argv, options);
    QApplication::setFont(QFont("DejaVu Sans"));
    ostrel_ui::icons::install_icon_assets();
    ostrel_ui::init(application.app());
    ostrel::main::register_texts_and_keys(application.app());
    ostrel_ui::theme::install_themes(application.app());
    return RUN_ALL_TESTS();
}
