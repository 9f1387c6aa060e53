// The tasks module over the task sync against a real CalDAV server: Radicale behind the
// bearer-token TLS front of tests/peers. The module reads its store again after each change the
// store reports, as the program's task source makes it do. Another client is curl.

#include "caldav_peer.hpp"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostrel_caldav_tasks/lib.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_tasks_ui/details_form.hpp>
#include <ostrel_tasks_ui/tasks_module.hpp>
#include <ostrel_tasks_ui/texts.hpp>
#include <stdlib.h>
#include <ui_kit/app.hpp>

namespace {

using namespace ostrel_caldav_tasks;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace caldav = ostrel_test::caldav;
namespace tm = ostrel_tasks_ui::module;
using tm::TasksModule;

// Fixed, so that texts such as "Heute" and the expected dates stay the same on whatever day the
// test runs; the clocks passed to the module below fall on this same day in Berlin.
constexpr Date kToday{2025, 3, 14}; // a Friday

// An unset variable gives an empty string, because std::string must not be built from a null
// pointer. SetUp therefore treats unset and empty alike.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Reads the first line of the token file again at each request, so a token replaced on disk is
// picked up at the next call.
class FileTokens final : public remote::TokenSource {
public:
    explicit FileTokens(std::string path) : path_(std::move(path)) {}
    std::expected<std::string, ostrel_jmap::client::AuthError> access_token() override {
        return caldav::first_line(path_);
    }
    // No token is held between calls, so there is nothing to drop.
    void invalidate() override {}

private:
    std::string path_;
};

// One store per test against the shared server: each test gets its own cache directory, and the
// store's reports are counted in events_ so that until() can wait for them.
class TasksModuleRadicale : public ::testing::Test {
protected:
    void SetUp() override {
        url_ = env("OSTREL_CALDAV_URL");
        user_ = env("OSTREL_CALDAV_USER");
        token_file_ = env("OSTREL_CALDAV_TOKEN_FILE");
        ca_ = env("OSTREL_TEST_CA");
        if (url_.empty() || user_.empty() || token_file_.empty() || ca_.empty()) {
            // Without the four settings a test fails unless skipping was asked for, so a peer that
            // did not start is not mistaken for a pass. Both macros return from SetUp; GoogleTest
            // then leaves out the test body but still runs TearDown.
            if (!env("OSTREL_SKIP_PEER_TESTS").empty())
                GTEST_SKIP() << "real-server tests skipped as asked (OSTREL_SKIP_PEER_TESTS)";
            FAIL() << "Radicale peer not running (tests/peers/up); OSTREL_SKIP_PEER_TESTS=1 "
                      "skips the real-server tests";
        }
        ::setenv("SSL_CERT_FILE", ca_.c_str(), 1);
        // mkdtemp writes the generated name over the X's, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/ostrel-tasks-module-it-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        home_ = "/dav/cal/" + remote::percent_encode(user_) + "/";
        ostrel_tasks_ui::texts::register_resources();
        ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    }
    void TearDown() override {
        std::error_code ec;
        // dir_ is still empty when SetUp left early. The error_code overload keeps a failed
        // removal from throwing out of TearDown.
        if (!dir_.empty())
            fs::remove_all(dir_, ec);
    }

    caldav::Request dav() const { return {url_, ca_, token_file_, dir_}; }
    std::string curl(const std::string& method, const std::string& path, const std::string& body,
                     const std::string& type = "application/xml", const std::string& depth = "1") {
        return caldav::curl(dav(), method, path, body, type, depth);
    }
    std::string server_tasks(const std::string& list) { return caldav::server_tasks(dav(), list); }
    void empty_the_home() { caldav::empty_home(dav(), home_); }

    // Starts the sync with a cache file in the test's own directory, so no tasks or queued changes
    // carry over from an earlier test. SetUp must have run, as url_, user_ and dir_ come from
    // there.
    store::TaskStoreHandle start() {
        lib::TaskSyncSettings settings;
        settings.default_list_name = "Aufgaben";
        settings.cache_path = dir_ + "/aufgaben.sqlite";
        // Far longer than the 20 s that until() allows, so the tests ask for their passes
        // themselves.
        settings.interval = 1h;
        settings.time_zone = *TimeZone::named("Europe/Berlin");
        auto h = lib::start_task_sync(std::make_shared<FileTokens>(token_file_),
                                      url_ + "/jmap/session", user_, settings);
        // The callback holds this and counts under events_lock_, so the store must not report once
        // the fixture is gone.
        h.subscribe([this](const store::TaskStoreEvent&) {
            std::lock_guard l(events_lock_);
            ++events_;
            events_cv_.notify_all();
        });
        return h;
    }

    // Until `done` holds: asks for a pass and waits for the store's next report, at most
    // `limit` in all; a pass that changes nothing reports nothing, so each wait is short.
    template <class F> bool until(const store::TaskStoreHandle& h, F done) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::unique_lock l(events_lock_);
            // The count is taken before the pass is requested. A report that comes between the
            // request and the wait then already differs from it, and wait_for returns at once
            // instead of sleeping through it.
            const std::size_t seen = events_;
            // Released during the request, since the subscriber needs the same non-recursive mutex
            // to count a report.
            l.unlock();
            h.request_sync();
            l.lock();
            // After 250 ms without a report the loop goes round anyway, checks done() again and
            // asks for another pass. done() itself runs without events_lock_ held.
            events_cv_.wait_for(l, 250ms, [&] { return events_ != seen; });
        }
        return true;
    }
    // Looks at the queue of changes while holding the store's lock. The tests wait for it to be
    // empty before they read the server, as an edit shows locally before it is sent.
    static bool idle(const store::TaskStoreHandle& h) { return h.shared().lock()->queue.empty(); }

    std::string url_, user_, token_file_, ca_, dir_, home_;
    std::mutex events_lock_;
    std::condition_variable events_cv_;
    std::size_t events_ = 0;
};

TEST_F(TasksModuleRadicale, OtherClientsTasksQuickAddAndARepeatingTaskCompleted) {
    // The path that the default list "Aufgaben" is expected to have on the server. The home is
    // emptied before start(), so the tasks found there later come from this test.
    const std::string list = home_ + "aufgaben/";
    empty_the_home();
    auto app = ui_kit::App::for_tests();
    const store::TaskStoreHandle h = start();
    // The first pass has to bring the default list before tasks can be put into it.
    ASSERT_TRUE(until(h, [&] { return !h.lists().empty(); }));

    auto context = tm::DateContext{};
    context.formats = ostrel_i18n::FormatSettings::from_locale_tag("de-DE");
    context.working_days = {1, 2, 3, 4, 5};
    context.time_zone = *TimeZone::named("Europe/Berlin");
    const auto module =
        TasksModule::create(*app, std::make_shared<store::TaskStoreHandle>(h), context, kToday, [] {
            // 1'741'939'200 s is 08:00 UTC on 2025-03-14, which is 09:00 in Berlin and so on the
            // day of kToday.
            return Instant{1'741'939'200, 0};
        });
    const auto run = [&](auto f) {
        module.update([&](TasksModule& m, TasksModule::Ctx& ctx) { f(m, ctx); });
    };
    // Collects the titles over all groups and sorts them, so the checks do not depend on grouping
    // or order in the view. A completed task gets a suffix, which tells two occurrences with the
    // same title apart.
    const auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& g : module.read().groups())
            for (const Task& t : g.tasks)
                out.push_back(t.title + (t.is_completed() ? " (erledigt)" : ""));
        std::ranges::sort(out);
        return out;
    };
    run([](TasksModule& m, auto& ctx) { m.select_nav(tm::nav::View{tm::SmartView::All}, ctx); });
    EXPECT_TRUE(titles().empty());

    // Another client's task shows after the next pass and the reload it reports.
    const std::string put = curl("PUT", list + "fremd.ics",
                                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//curl//EN\r\n"
                                 "BEGIN:VTODO\r\nUID:fremd\r\nDTSTAMP:20250314T080000Z\r\n"
                                 "SUMMARY:Von nebenan\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
                                 "text/calendar", "0");
    EXPECT_THAT(put, testing::Not(testing::HasSubstr("curl:")));
    // This watches the store, not the module: titles() changes only after the reload_list that
    // follows.
    ASSERT_TRUE(until(h, [&] { return h.all_tasks().size() == 1; }));
    run([](TasksModule& m, auto& ctx) { m.reload_list(ctx); });
    EXPECT_EQ(titles(), std::vector<std::string>{"Von nebenan"});

    // Quick add lands on the server.
    run([](TasksModule& m, auto& ctx) {
        // My Day is chosen before the quick add because the view decides what the new task gets;
        // the repeat further down counts on a due date of today.
        m.select_nav(tm::nav::View{tm::SmartView::MyDay}, ctx);
        m.set_quick_add_text("Blumen gießen", ctx);
        m.submit_quick_add(ctx);
    });
    ASSERT_TRUE(module.read().selected().has_value());
    // Quick add leaves the new task selected, which is how the test learns its id. It is copied,
    // as later updates may change the selection.
    const std::string added = *module.read().selected();
    EXPECT_EQ(module.read().quick_add_text(), "");
    ASSERT_TRUE(until(h, [&] { return idle(h); }));
    EXPECT_THAT(server_tasks(list), testing::HasSubstr("SUMMARY:Blumen gießen"));

    // Made daily and completed: COMPLETED on the server, and the next one shows.
    run([&](TasksModule& m, auto& ctx) {
        // The repeat has to be set before the completion, since completing the task is what brings
        // up the next occurrence.
        m.apply_edit(added, ostrel_tasks_ui::commands::edit::SetRecurrence{TaskRecurrence::Daily},
                     ctx);
        m.select_nav(tm::nav::View{tm::SmartView::All}, ctx);
        // Selected again after the change of view, so the check below shows that completing a task
        // in this view keeps it selected.
        m.select_task(added, ctx);
        m.toggle_completed(added, ctx);
    });
    EXPECT_EQ(module.read().selected(), added); // completed ones are shown
    ASSERT_TRUE(until(h, [&] { return idle(h); }));
    const std::string both = server_tasks(list);
    EXPECT_THAT(both, testing::HasSubstr("STATUS:COMPLETED"));
    // The next occurrence: due 14 March and repeated daily gives 15 March, written as a date
    // without a time.
    EXPECT_THAT(both, testing::HasSubstr("DUE;VALUE=DATE:20250315"));
    run([](TasksModule& m, auto& ctx) { m.reload_list(ctx); });
    // Three entries: the completed task, its next occurrence and the other client's task. The
    // plain title sorts before the same title with the suffix.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Blumen gießen", "Blumen gießen (erledigt)",
                                                  "Von nebenan"}));
    h.shutdown();
}

TEST_F(TasksModuleRadicale, ADismissedRemindersAlarmIsGoneOnTheServer) {
    const std::string list = home_ + "aufgaben/";
    empty_the_home();
    auto app = ui_kit::App::for_tests();
    const store::TaskStoreHandle h = start();
    ASSERT_TRUE(until(h, [&] { return !h.lists().empty(); }));

    auto context = tm::DateContext{};
    context.formats = ostrel_i18n::FormatSettings::from_locale_tag("de-DE");
    context.working_days = {1, 2, 3, 4, 5};
    context.time_zone = *TimeZone::named("Europe/Berlin");
    // 2025-03-14 09:30 in Berlin.
    const auto module =
        TasksModule::create(*app, std::make_shared<store::TaskStoreHandle>(h), context, kToday, [] {
            return Instant{1'741'941'000, 0};
        });
    // Declared before the subscription whose callback fills it, so it is destroyed after it.
    std::vector<tm::ReminderDue> due;
    const auto kept = ui_kit::subscribe<tm::ReminderDue>(
        module, [&](const tm::ReminderDue& e) { due.push_back(e); });
    const auto run = [&](auto f) {
        module.update([&](TasksModule& m, TasksModule::Ctx& ctx) { f(m, ctx); });
    };
    run([](TasksModule& m, auto& ctx) {
        m.set_quick_add_text("Steuer abgeben", ctx);
        m.submit_quick_add(ctx);
    });
    ASSERT_TRUE(module.read().selected().has_value());
    const std::string id = *module.read().selected();
    run([&](TasksModule& m, auto& ctx) {
        // 09:00 lies half an hour before the module's clock of 09:30, so the reminder is already
        // due at the first tick.
        m.apply_edit(
            id, ostrel_tasks_ui::commands::edit::Reminder{CivilDateTime{2025, 3, 14, 9, 0}}, ctx);
    });
    ASSERT_TRUE(until(h, [&] { return idle(h); }));
    EXPECT_THAT(server_tasks(list), testing::HasSubstr("BEGIN:VALARM"));

    run([](TasksModule& m, auto& ctx) { m.tick(m.now(), ctx); });
    // ASSERT rather than EXPECT, because due[0] is read next and must exist.
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].task_id, id);
    EXPECT_EQ(due[0].title, "Steuer abgeben");
    // German because SetUp sets the language to "de".
    EXPECT_EQ(due[0].due_text, "Heute");

    run([&](TasksModule& m, auto& ctx) { m.dismiss_reminder(id, ctx); });
    ASSERT_TRUE(until(h, [&] { return idle(h); }));
    const std::string after = server_tasks(list);
    // Shows that the task itself is still there; without this, a deleted task would also satisfy
    // the check for a missing VALARM.
    EXPECT_THAT(after, testing::HasSubstr("SUMMARY:Steuer abgeben"));
    EXPECT_THAT(after, testing::Not(testing::HasSubstr("VALARM")));
    // A second tick at the same fixed time: the dismissed reminder must not be reported again, so
    // the count stays at one.
    run([](TasksModule& m, auto& ctx) { m.tick(m.now(), ctx); });
    EXPECT_EQ(due.size(), 1u);
    h.shutdown();
}

// The details pane's editors over the real store: a due date and a reminder date picked in its
// fields and a recurrence chosen in its menu reach the server as DUE, an absolute alarm (09:00
// in Berlin, the time a new reminder starts at) and RRULE.
TEST_F(TasksModuleRadicale, DatesReminderAndRecurrenceSetInTheDetailsPaneReachTheServer) {
    namespace df = scheduler::views::date_field;
    using namespace date::literals;
    const std::string list = home_ + "aufgaben/";
    empty_the_home();
    auto app = ui_kit::App::for_tests();
    const store::TaskStoreHandle h = start();
    ASSERT_TRUE(until(h, [&] { return !h.lists().empty(); }));

    auto context = tm::DateContext{};
    context.formats = ostrel_i18n::FormatSettings::from_locale_tag("de-DE");
    context.working_days = {1, 2, 3, 4, 5};
    context.time_zone = *TimeZone::named("Europe/Berlin");
    const auto module =
        TasksModule::create(*app, std::make_shared<store::TaskStoreHandle>(h), context, kToday, [] {
            return Instant{1'741'939'200, 0};
        });
    const auto run = [&](auto f) {
        module.update([&](TasksModule& m, TasksModule::Ctx& ctx) { f(m, ctx); });
    };
    run([](TasksModule& m, auto& ctx) {
        m.select_nav(tm::nav::View{tm::SmartView::All}, ctx);
        m.set_quick_add_text("Reifen wechseln", ctx);
        m.submit_quick_add(ctx);
    });
    ASSERT_TRUE(module.read().selected().has_value());
    // The form belongs to the selected task, so the quick add has to come first. The reference
    // points into the module and is used while that task stays selected.
    const ostrel_tasks_ui::details::DetailsForm& form = *module.read().details_form();
    // The date is picked on the field's own state with no call to the module, so the test covers
    // the way from the field to the store as well.
    form.due.update(
        [](df::DateFieldState& s, df::DateFieldState::Ctx& ctx) { s.pick(2025_y / 3 / 20, ctx); });
    // Only a day is picked here; the time of the alarm comes from the form.
    form.reminder_date.update(
        [](df::DateFieldState& s, df::DateFieldState::Ctx& ctx) { s.pick(2025_y / 3 / 20, ctx); });
    run([](TasksModule& m, auto& ctx) {
        // Takes no id: it acts on the selected task, the one just added.
        m.edit_selected(ostrel_tasks_ui::commands::edit::SetRecurrence{TaskRecurrence::Weekly},
                        ctx);
    });
    ASSERT_TRUE(until(h, [&] { return idle(h); }));
    const std::string ics = server_tasks(list);
    EXPECT_THAT(ics, testing::HasSubstr("SUMMARY:Reifen wechseln"));
    EXPECT_THAT(ics, testing::HasSubstr("DUE;VALUE=DATE:20250320"));
    EXPECT_THAT(ics, testing::HasSubstr("BEGIN:VALARM"));
    // 20 March is before the change to summer time, so Berlin is one hour ahead of UTC and 09:00
    // there is 08:00Z.
    EXPECT_THAT(ics, testing::HasSubstr("TRIGGER;VALUE=DATE-TIME:20250320T080000Z"));
    EXPECT_THAT(ics, testing::HasSubstr("RRULE:FREQ=WEEKLY"));
    h.shutdown();
}

} // namespace
