// The tasks page on the offscreen platform over the task sync against a real CalDAV server
// (Radicale behind the bearer-token TLS front of tests/peers): what the user does on the page
// with keys and clicks reaches the server, and what another client (curl) puts there shows after
// the next pass and the reload the store reports, as the program's task source makes it do.

#include "caldav_peer.hpp"

#include <QApplication>
#include <QFont>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostrel_caldav_tasks/lib.hpp>
#include <ostrel_caldav_tasks/mapping.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_tasks_ui/init.hpp>
#include <ostrel_tasks_ui/sidebar.hpp>
#include <ostrel_tasks_ui/task_row_view.hpp>
#include <ostrel_tasks_ui/tasks_view.hpp>
#include <ostrel_ui/grouped_list/grouped_list.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/init.hpp>
#include <ostrel_ui/quick_add/quick_add.hpp>
#include <ostrel_ui/section_nav/section_nav.hpp>
#include <stdlib.h>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

using namespace ostrel_caldav_tasks;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace caldav = ostrel_test::caldav;
namespace tm = ostrel_tasks_ui::module;
namespace kit = ui_kit::widgets;
using tm::TasksModule;
using tm::TasksView;

// Gives an empty string for an unset variable, since std::string must not be built from a null
// pointer; SetUp's empty() checks then cover both cases.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Holds the one Qt application that the widgets of all tests here need. GoogleTest calls SetUp
// before the first test and TearDown after the last.
class QtEnvironment final : public testing::Environment {
public:
    // The platform is set before the application is built, as Qt reads it at that point. The last
    // argument 0 keeps a value already in the environment, so a run can be shown on a real
    // display.
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Static because QApplication refers to argc and argv for as long as it lives, which is
        // longer than this function runs.
        static int argc = 1;
        static char name[] = "integration_tasks_page_radicale_test";
        static char* argv[] = {name, nullptr};
        kit::ApplicationOptions options;
        // Keeps the look of the page independent of the desktop the test runs on.
        options.follow_desktop_appearance = false;
        application_ = std::make_unique<kit::Application>(argc, argv, options);
        QApplication::setFont(QFont("DejaVu Sans"));
        ostrel_ui::icons::install_icon_assets();
        // The set-up calls from here on use App::current(), so they have to come after the
        // application is constructed.
        ostrel_ui::init(ui_kit::App::current());
        ostrel_tasks_ui::init(ui_kit::App::current());
    }
    // Ends the application here instead of leaving it to the destruction of static objects, when
    // parts it uses might already be gone.
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<kit::Application> application_;
};

// Registered while static objects are initialised, before the tests run. GoogleTest takes
// ownership of the environment, so it must not be deleted here.
testing::Environment* const qt_environment = testing::AddGlobalTestEnvironment(new QtEnvironment);

// Opens the token file at each request and keeps just its path, so a new token on disk is used
// without a restart; that is also why invalidate() has nothing to do.
class FileTokens final : public remote::TokenSource {
public:
    explicit FileTokens(std::string path) : path_(std::move(path)) {}
    std::expected<std::string, ostrel_jmap::client::AuthError> access_token() override {
        return caldav::first_line(path_);
    }
    void invalidate() override {}

private:
    std::string path_;
};

// Today in Berlin, the zone the store places dates in, so a task added in My Day is due on the
// day the server's copy says.
Date berlin_today() {
    // The zone matters around midnight: at 23:30 UTC on 14 March it is already 00:30 on 15 March
    // in Berlin, and the UTC date would be a day behind.
    const auto zone = TimeZone::named("Europe/Berlin");
    // Cut down to whole seconds, as the count goes into the seconds of an Instant; the fraction is
    // given as 0.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const auto local = mapping::local_time(Instant{now.time_since_epoch().count(), 0}, *zone);
    // A failed conversion gives a default Date instead of an error.
    return local ? Date{local->year, local->month, local->day} : Date{};
}

// Adds the page to the store: show() builds the module, the window and the view over a started
// store, and the helpers then act on widgets and let pending work finish before the test looks at
// the result.
class TasksPageRadicale : public ::testing::Test {
protected:
    void SetUp() override {
        url_ = env("OSTREL_CALDAV_URL");
        user_ = env("OSTREL_CALDAV_USER");
        token_file_ = env("OSTREL_CALDAV_TOKEN_FILE");
        ca_ = env("OSTREL_TEST_CA");
        if (url_.empty() || user_.empty() || token_file_.empty() || ca_.empty()) {
            // A missing peer is a failure unless skipping was asked for. Either macro leaves SetUp
            // at once and GoogleTest does not run the test body, but TearDown still runs.
            if (!env("OSTREL_SKIP_PEER_TESTS").empty())
                GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)";
            FAIL() << "Radicale peer not running (tests/peers/up); OSTREL_SKIP_PEER_TESTS=1 "
                      "skips the real-server tests";
        }
        ::setenv("SSL_CERT_FILE", ca_.c_str(), 1);
        char tmpl[] = "/tmp/ostrel-tasks-page-it-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        home_ = "/dav/cal/" + remote::percent_encode(user_) + "/";
        ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    }
    void TearDown() override {
        // The window goes first, while module_, which its view reads, is still alive. Pending
        // events are then run so that nothing is left over for the next test. root_ is null if
        // show() was not reached.
        root_.reset();
        kit::testing::run_pending();
        std::error_code ec;
        if (!dir_.empty())
            fs::remove_all(dir_, ec);
    }

    caldav::Request dav() const { return {url_, ca_, token_file_, dir_}; }
    std::string curl(const std::string& method, const std::string& path, const std::string& body,
                     const std::string& type = "application/xml", const std::string& depth = "1") {
        return caldav::curl(dav(), method, path, body, type, depth);
    }

    store::TaskStoreHandle start() {
        // The cache lies in the test's fresh directory, so the store starts without earlier state,
        // and the interval of an hour is well beyond the 20 s of until(), which asks for passes
        // itself.
        lib::TaskSyncSettings settings;
        settings.default_list_name = "Aufgaben";
        settings.cache_path = dir_ + "/aufgaben.sqlite";
        settings.interval = 1h;
        settings.time_zone = *TimeZone::named("Europe/Berlin");
        auto h = lib::start_task_sync(std::make_shared<FileTokens>(token_file_),
                                      url_ + "/jmap/session", user_, settings);
        // Counts reports under events_lock_ and wakes until(). It holds this, so the fixture has
        // to outlive the store's reports.
        h.subscribe([this](const store::TaskStoreEvent&) {
            std::lock_guard l(events_lock_);
            ++events_;
            events_cv_.notify_all();
        });
        return h;
    }

    // Until `done` holds: asks for a pass and waits for the store's next report, 20 s at most.
    template <class F> bool until(const store::TaskStoreHandle& h, F done) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::unique_lock l(events_lock_);
            // Noted before the request, so a report that arrives before the wait begins still
            // counts: events_ then differs from seen and the wait ends at once.
            const std::size_t seen = events_;
            // The lock is given up for the call because the subscriber takes it to count a report;
            // holding it could block the two against each other.
            l.unlock();
            h.request_sync();
            l.lock();
            // A pass without changes sends no report, so the wait ends after 250 ms and done() is
            // checked again.
            events_cv_.wait_for(l, 250ms, [&] { return events_ != seen; });
        }
        return true;
    }
    // An empty queue means that no local change is still waiting to be sent; the tests check this
    // before they ask the server.
    static bool idle(const store::TaskStoreHandle& h) { return h.shared().lock()->queue.empty(); }

    void show(const store::TaskStoreHandle& h) {
        tm::DateContext context;
        context.formats = ostrel_i18n::FormatSettings::from_locale_tag("de-DE");
        context.working_days = {1, 2, 3, 4, 5};
        context.time_zone = *TimeZone::named("Europe/Berlin");
        // No clock is passed here, unlike the day, so the day has to be the real one in Berlin for
        // the two to agree.
        module_ =
            TasksModule::create(ui_kit::App::current(), std::make_shared<store::TaskStoreHandle>(h),
                                context, berlin_today());
        root_ = std::make_unique<kit::Root>();
        // Handed to root_ and not deleted by the fixture; view_ is a plain pointer for the helpers
        // and is not to be used after root_ is reset.
        view_ = new TasksView(*module_);
        root_->set_content(view_);
        // A fixed size that gives the list room for its rows, whose rectangles the clicks are
        // aimed at.
        root_->resize(1200, 700);
        root_->show();
        QApplication::setActiveWindow(root_.get());
        // Keyboard focus needs an active window, so typing has to wait for this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(root_.get()));
        kit::testing::run_pending();
    }
    // The store reported a change: the page reads it again, as the task source has it do.
    void reload() {
        module_->update([](TasksModule& m, TasksModule::Ctx& ctx) { m.reload_list(ctx); });
        // The view follows the module through pending work, so rows() is up to date only after
        // this.
        kit::testing::run_pending();
    }
    void click(const std::string& name) {
        // Entries are found by name, for example "smart:all" or "smart:my-day". ASSERT_NE needs a
        // function returning void, so the helper gives no result.
        QWidget* w = view_->sidebar()->entry(name);
        ASSERT_NE(w, nullptr) << name;
        QTest::mouseClick(w, Qt::LeftButton);
        kit::testing::run_pending();
    }
    // Types the text key by key and confirms it with Return, so the input's own handling is tested
    // and not just its setter. Text already in the input stays unless it is selected first.
    void type(QWidget* input, const QString& text) {
        input->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(input, text);
        QTest::keyClick(input, Qt::Key_Return);
        kit::testing::run_pending();
    }
    // The accessible labels of the page's rows, in order.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        // Copies each label, so the result stays valid when a reload replaces the items.
        for (const auto& item : view_->list_state().read().items)
            out.emplace_back(item.label.view());
        return out;
    }
    // A click on the completion toggle of the task's row.
    void click_done(std::string_view id) {
        const auto& state = view_->list_state().read();
        const auto item = state.index_of(id);
        ASSERT_TRUE(item);
        // Items and rows of the list are numbered separately, so the item's index has to be turned
        // into a row before its rectangle can be asked for.
        const auto row = state.row_of_item(*item);
        ASSERT_TRUE(row);
        auto* list = view_->list()->rows();
        ostrel_ui::grouped_list::ItemPaint paint;
        paint.rect = list->item_rect(*row);
        paint.height = float(paint.rect.height());
        paint.widget = list;
        // The toggle is painted and is no widget of its own, so the row is laid out again with the
        // list's rectangle to find where its Done part lies.
        const auto element =
            ostrel_tasks_ui::task_row::render_task_row(id, module_->downgrade(), paint);
        const auto* done = element.icon(ostrel_tasks_ui::task_row::RowPart::Done);
        ASSERT_NE(done, nullptr);
        // The layout started from item_rect, so the centre of the part is already in the list's
        // coordinates and needs no mapping.
        QTest::mouseClick(list, Qt::LeftButton, {}, done->rect.center().toPoint());
        kit::testing::run_pending();
    }
    void click_row(std::string_view id) {
        const auto& state = view_->list_state().read();
        const auto item = state.index_of(id);
        ASSERT_TRUE(item);
        const auto row = state.row_of_item(*item);
        ASSERT_TRUE(row);
        auto* list = view_->list()->rows();
        QTest::mouseClick(list, Qt::LeftButton, {}, list->item_rect(*row).center().toPoint());
        kit::testing::run_pending();
    }

    std::string url_, user_, token_file_, ca_, dir_, home_;
    std::mutex events_lock_;
    std::condition_variable events_cv_;
    std::size_t events_ = 0;
    // Empty until show() is called, as the module needs a started store.
    std::optional<ui_kit::Handle<TasksModule>> module_;
    std::unique_ptr<kit::Root> root_;
    TasksView* view_ = nullptr;
};

TEST_F(TasksPageRadicale, WhatTheUserDoesOnThePageReachesTheServerAndBack) {
    const std::string list = home_ + "aufgaben/";
    caldav::empty_home(dav(), home_);
    const store::TaskStoreHandle h = start();
    // The default list has to exist before the page is shown and tasks are added to it.
    ASSERT_TRUE(until(h, [&] { return !h.lists().empty(); }));
    show(h);
    click("smart:all");
    EXPECT_TRUE(rows().empty());

    // Another client's task shows after the next pass.
    const std::string put = curl("PUT", list + "fremd.ics",
                                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//curl//EN\r\n"
                                 "BEGIN:VTODO\r\nUID:fremd\r\nDTSTAMP:20250314T080000Z\r\n"
                                 "SUMMARY:Von nebenan\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
                                 "text/calendar", "0");
    EXPECT_THAT(put, testing::Not(testing::HasSubstr("curl:")));
    // Only the store knows the task at this point; the page shows it after reload().
    ASSERT_TRUE(until(h, [&] { return h.all_tasks().size() == 1; }));
    reload();
    ASSERT_EQ(rows().size(), 1u);
    // A substring check, because a row's accessible label may hold more than the title.
    EXPECT_THAT(rows()[0], testing::HasSubstr("Von nebenan"));

    // Typed into the quick-add line of My Day: on the server, due today, and the line empty.
    click("smart:my-day");
    type(view_->quick_add()->input(), "Blumen gießen");
    EXPECT_EQ(view_->quick_add()->input()->text(), "");
    ASSERT_TRUE(module_->read().selected().has_value());
    // Typing a task leaves it selected; its id is copied for the edit and the click below, which
    // come after other changes.
    const std::string added = *module_->read().selected();
    ASSERT_TRUE(until(h, [&] { return idle(h); }));
    EXPECT_THAT(caldav::server_tasks(dav(), list), testing::HasSubstr("SUMMARY:Blumen gießen"));

    // Made daily, then completed by its row's toggle: COMPLETED on the server, and the next one
    // shows.
    module_->update([&](TasksModule& m, TasksModule::Ctx& ctx) {
        // Set through the module rather than the page, and before the click, because the repeat
        // must be there when the task is completed.
        m.apply_edit(added, ostrel_tasks_ui::commands::edit::SetRecurrence{TaskRecurrence::Daily},
                     ctx);
    });
    // Back to the view of all tasks, so that the other client's row is counted below along with
    // the two occurrences.
    click("smart:all");
    click_done(added);
    // Checked before any wait: the click changes the local copy at once, and the server follows
    // with the next pass.
    ASSERT_TRUE((*h.task(added)).is_completed());
    ASSERT_TRUE(until(h, [&] { return idle(h); }));
    const std::string both = caldav::server_tasks(dav(), list);
    EXPECT_THAT(both, testing::HasSubstr("STATUS:COMPLETED"));
    EXPECT_THAT(both, testing::HasSubstr("RRULE:FREQ=DAILY"));
    reload();
    std::size_t blumen = 0;
    // Each comparison adds 0 or 1, so the sum is the number of rows whose label holds the title.
    for (const std::string& row : rows())
        blumen += row.find("Blumen gießen") != std::string::npos;
    EXPECT_EQ(blumen, 2u); // the completed one and the next
    // Two occurrences of the daily task and the one from the other client.
    EXPECT_EQ(rows().size(), 3u);

    // A new list typed into the sidebar, renamed in the header's input: both names reach the
    // server.
    QTest::mouseClick(view_->sidebar()->new_list_button()->button(), Qt::LeftButton);
    kit::testing::run_pending();
    ASSERT_TRUE(view_->sidebar()->new_list_input()->isVisibleTo(root_.get()));
    type(view_->sidebar()->new_list_input(), "Reisen");
    // The default list and the new one; the module has it before it has been sent.
    ASSERT_EQ(module_->read().lists().size(), 2u);
    ASSERT_TRUE(until(h, [&] { return idle(h); }));
    // With the default depth of "1" the answer covers the home and the collections directly in it,
    // so the new list's name is among them.
    EXPECT_THAT(curl("PROPFIND", home_, ""), testing::HasSubstr("Reisen"));
    // Takes no list, so it works on the one being shown; the test goes on straight from adding the
    // list for that reason.
    module_->update([](TasksModule& m, TasksModule::Ctx& ctx) { m.start_rename_list(ctx); });
    kit::testing::run_pending();
    ASSERT_TRUE(view_->rename_input()->isVisibleTo(root_.get()));
    // The input starts with text in it, so all of it is selected and the first key replaces it.
    view_->rename_input()->selectAll();
    type(view_->rename_input(), "Fernreisen");
    // Return ends the renaming, which hides the input again.
    EXPECT_FALSE(view_->rename_input()->isVisibleTo(root_.get()));
    ASSERT_TRUE(until(h, [&] { return idle(h); }));
    // The old name cannot satisfy this check, as "Reisen" does not contain "Fernreisen".
    EXPECT_THAT(curl("PROPFIND", home_, ""), testing::HasSubstr("Fernreisen"));
    h.shutdown();
}

} // namespace
