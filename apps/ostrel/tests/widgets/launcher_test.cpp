// The app launcher on the virtual clock, with a scripted portal loader on real load threads: a
// switch drops the load in flight, a repeated failure is logged once, reactivation reloads only
// after 300 s, and only an "https://" start address gives the start-page row.
#include "../log_env.hpp"
#include "../portal_server.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <ostrel/adapters/fetchers.hpp>
#include <ostrel/launcher/launcher.hpp>
#include <ostrel/main/log.hpp>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/menu.hpp>

namespace ostrel::launcher {
namespace {

namespace kit = ui_kit::widgets;
namespace portal = ostrel_core::portal;
using test_support::eventually;

// Runs the launcher against loaders whose answers the test decides, and checks the entries,
// notifications, log lines and menu rows that result. `ScriptedLoader` hands out queued steps on
// the launcher's load threads; `LauncherFixture` joins it to a launcher, a window and a log in a
// temporary directory. `with` starts a load, the load thread takes the next step, and `settle`
// waits for the thread to end and then runs the main loop so the result is applied. Steps must be
// pushed before the load meant to take them. The last two tests check plain mapping functions
// without a launcher.
services::PortalApp app(std::string id, std::optional<std::string> hint = std::nullopt,
                        portal::AppState status = portal::AppState::Ready) {
    services::PortalApp a;
    a.id = id;
    a.product_name = "velk" + id;
    a.label = id;
    a.icon = "tabler:mail";
    a.url = "https://" + id + ".example.org";
    a.hint = std::move(hint);
    a.status = status;
    return a;
}

// Builds the real fetcher for the fake portal. The base address is taken once, here, and kept in
// the closure; the portal itself must outlive the loads.
Loader adapters_portal_apps(const ostrel_test::Portal& portal) {
    return ostrel::adapters::portal_apps_fetcher(
        [base = portal.base()] { return std::optional<std::string>(base); },
        [] { return ostrel_test::Portal::account(); });
}

// Without a status the failure carries no HTTP code; with 503 the log reads
// Unavailable(Some(503)).
LoadResult unavailable(std::optional<std::uint16_t> status) {
    return std::unexpected(services::ServiceError{services::ServiceError::Unavailable{status}});
}

// Answers in the order scripted; an answer marked held waits until the test releases it.
class ScriptedLoader {
public:
    struct Step {
        LoadResult result;
        bool held = false;
    };

    void push(LoadResult result, bool held = false) {
        std::lock_guard lock(mutex_);
        steps_.push_back({std::move(result), held});
    }
    // One call lets one held step go, since `next` resets the flag. The flag also stays set when
    // nobody is waiting, so a release ahead of time lets the next held step through at once.
    // Waking happens after the lock is gone, so the woken thread can take it straight away.
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }
    // Counts loads that have begun, including one still waiting on a held step.
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::shared_ptr<const Loader> loader() { return loader_; }

    void settle() { settle_loads(loader_); }

    // Every load thread of `loader` has ended and its result has reached the launcher.
    static void settle_loads(const std::shared_ptr<const Loader>& loader) {
        // Two references remain at rest: the owner's and the launcher's. A running load thread
        // holds a further one, so a count of two or less means the threads have ended. The
        // parameter is a reference to the pointer because a copy would raise the count itself. A
        // test that keeps another copy would make this wait fail.
        ASSERT_TRUE(eventually([&] { return loader.use_count() <= 2; }));
        // The thread's end only queues the result; running the loop is what applies it to the
        // launcher.
        ui_kit::App::current().manual().run_until_idle();
    }

private:
    // Runs on a load thread. The step leaves the queue before the wait, and the wait gives up the
    // lock, so a second load can take the following step while the first is held.
    LoadResult next() {
        std::unique_lock lock(mutex_);
        // Counted before the wait, so a test can tell that a held load has started.
        ++calls_;
        // An empty script answers with a failure instead of blocking, so a test that needs no list
        // can leave the queue empty.
        if (steps_.empty())
            return unavailable(std::nullopt);
        Step step = std::move(steps_.front());
        steps_.pop_front();
        if (step.held) {
            cv_.wait(lock, [&] { return released_; });
            // Uses up the release, so that the next held step waits for one of its own.
            released_ = false;
        }
        return std::move(step.result);
    }

    // Guards the steps, the flag and the counter, which test and load threads share.
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Step> steps_;
    bool released_ = false;
    int calls_ = 0;
    // The closure captures this object, so the object must outlive every load thread; the
    // fixture's destructor sees to that.
    std::shared_ptr<const Loader> loader_ =
        std::make_shared<const Loader>([this] { return next(); });
};

// The script is declared before the launcher and is therefore destroyed after it, which the
// loader's captured pointer relies on.
struct LauncherFixture : ::testing::Test {
    ostrel_test::Env env;
    ostrel_test::TempDir dir;
    ScriptedLoader script;
    kit::WindowHandle window = kit::open_window({"velkMail", 600, 400});
    std::optional<ui_kit::Handle<Launcher>> launcher;
    int notifies = 0;
    ui_kit::Subscription observer;

    LauncherFixture() {
        // The directory is set before logging starts, so the lines go to the temporary file that
        // `log_lines` reads.
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        main::init_logging();
        launcher = Launcher::create(ui_kit::App::current(), script.loader(), window);
        observer = ui_kit::observe(*launcher, [this] { ++notifies; });
    }
    ~LauncherFixture() override {
        // A test may stop early with a load still held, and `settle` would then wait in vain, so
        // the release comes first. Dropping the launcher next means late results have no launcher
        // to reach. The threads must be over before the script's members are destroyed.
        script.release();
        launcher.reset();
        script.settle();
        if (window.is_open())
            window.window()->close();
        ui_kit::App::current().manual().run_until_idle();
    }

    template <class F> void with(F&& f) {
        launcher->update([&](Launcher& l, Launcher::Ctx& ctx) { f(l, ctx); });
    }
    const Launcher& read() const { return launcher->read(); }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& e : read().entries())
            out.push_back(e.id);
        return out;
    }
    // sendEvent delivers at once, so the loading state can be checked right after this call.
    void activate() {
        QEvent event(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window.window(), &event);
    }
    // Counts every occurrence since the test began, so the expected numbers are running totals.
    // The temporary directory is new for each test.
    int log_lines(std::string_view text) const {
        const std::string log = ostrel_test::read_file(dir.path() / "logs" / "ostrel.log");
        int n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
};

TEST_F(LauncherFixture, ASwitchWhileALoadIsInFlightDropsItsResult) {
    // The first load is held and the second is free, so the newer result arrives before the older
    // one.
    script.push(std::vector{app("alt")}, true);
    script.push(std::vector{app("neu")});

    // Switching on twice starts one load.
    with([](Launcher& l, auto& ctx) { l.set_enabled(true, ctx); });
    with([](Launcher& l, auto& ctx) { l.enable(ctx); });
    // The first load must have taken the held step before the switch; otherwise the second load's
    // thread could take it and the two answers would swap.
    ASSERT_TRUE(eventually([&] { return script.calls() == 1; }));

    with([](Launcher& l, auto& ctx) { l.set_enabled(false, ctx); });
    with([](Launcher& l, auto& ctx) { l.set_enabled(true, ctx); });
    ASSERT_TRUE(eventually([&] { return script.calls() == 2; }));
    // `settle` cannot be used here: the held thread still keeps its reference to the loader, and
    // the count would stay above two.
    ASSERT_TRUE(eventually([&] {
        ui_kit::App::current().manual().run_until_idle();
        return !read().loading();
    }));
    EXPECT_EQ(ids(), std::vector<std::string>{"neu"});

    // The first load ends now: its result belongs to an older switch and is dropped.
    script.release();
    script.settle();
    EXPECT_EQ(ids(), std::vector<std::string>{"neu"});
    EXPECT_FALSE(read().loading());
    // Also proves that the second switching on at the start began no load: one call for each real
    // switch makes two.
    EXPECT_EQ(script.calls(), 2);
}

TEST_F(LauncherFixture, EachNewFailureIsLoggedOnceAndTheLastGoodListStays) {
    // The first list belongs to switching on; the other five steps belong to the five loads in the
    // loop below.
    script.push(std::vector{app("mail")});
    script.push(unavailable(503));
    script.push(unavailable(503));
    script.push(std::unexpected(services::ServiceError{services::ServiceError::Malformed{}}));
    script.push(std::vector{app("mail")});
    script.push(unavailable(503));

    with([](Launcher& l, auto& ctx) { l.set_enabled(true, ctx); });
    script.settle();
    const int after_list = notifies;
    const std::string unavailable_503 = "Anwendungsliste nicht geladen: Unavailable(Some(503))";
    const std::string malformed = "Anwendungsliste nicht geladen: Malformed";
    struct Step {
        int lines_503;
        int lines_malformed;
    };
    // Running totals: the first 503 is logged, the second is the same failure and is not, and
    // Malformed differs and is. The good list adds no line but ends the run of failures, so the
    // 503 after it is logged again and makes two.
    for (const Step expected : {Step{1, 0}, Step{1, 0}, Step{1, 1}, Step{1, 1}, Step{2, 1}}) {
        with([](Launcher& l, auto& ctx) { l.load(ctx); });
        script.settle();
        EXPECT_EQ(log_lines(unavailable_503), expected.lines_503);
        EXPECT_EQ(log_lines(malformed), expected.lines_malformed);
        EXPECT_EQ(ids(), std::vector<std::string>{"mail"});
    }
    // Failures and the same list again notify nobody.
    EXPECT_EQ(notifies, after_list);
}

TEST_F(LauncherFixture, ReactivationReloadsAt300SecondsNot299) {
    // Off, activation loads nothing.
    activate();
    EXPECT_EQ(script.calls(), 0);
    script.push(std::vector{app("mail")});
    script.push(std::vector{app("mail")});
    script.push(std::vector{app("mail")});
    with([](Launcher& l, auto& ctx) { l.set_enabled(true, ctx); });
    script.settle();
    ASSERT_EQ(script.calls(), 1);

    auto& clock = ui_kit::App::current().manual();
    // One second short of the limit, so activation starts nothing; the second added next makes it
    // exactly 300.
    clock.advance(std::chrono::seconds(299));
    activate();
    EXPECT_FALSE(read().loading());
    clock.advance(std::chrono::seconds(1));
    // The list is old enough by now, but losing the focus must not reload it; the activation that
    // follows does.
    QEvent away(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(window.window(), &away);
    EXPECT_FALSE(read().loading());
    activate();
    EXPECT_TRUE(read().loading());
    script.settle();
    EXPECT_EQ(script.calls(), 2);

    // The hourly refresh.
    clock.advance(std::chrono::seconds(3600 - 300));
    // 300 + 3300 seconds make 3600 since switching on. The refresh thus keeps its hour from there
    // and is not put off by the reload at 300; counted from that reload it would be due at 3900.
    EXPECT_TRUE(read().loading());
    script.settle();
    EXPECT_EQ(script.calls(), 3);
}

TEST_F(LauncherFixture, OnlyAnHttpsStartAddressGivesTheStartPageRow) {
    EXPECT_FALSE(read().render({}).has_value());
    // The script is empty, so this load fails and leaves no apps; each row below comes from the
    // start address alone.
    with([](Launcher& l, auto& ctx) { l.set_enabled(true, ctx); });
    script.settle();

    struct Case {
        std::optional<std::string> address;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {std::nullopt, {}},
        {"https://portal.example.org", {"start"}},
        {" https://portal.example.org/start ", {"start"}},
        {"http://portal.example.org", {}},
        {"nutzer@example.org", {}},
        {"https://", {}},
    };
    for (const Case& c : cases) {
        // No `settle` is needed: the address changes the rows directly, without a load.
        with([&](Launcher& l, auto& ctx) { l.set_start_address(c.address, ctx); });
        EXPECT_EQ(ids(), c.ids) << c.address.value_or("(none)");
    }

    // The menu: the empty text without rows; a chosen row opens its address.
    with([](Launcher& l, auto& ctx) { l.set_start_address("http://portal.example.org", ctx); });
    // Once switched on the launcher renders even without rows, unlike the switched-off state
    // checked at the start.
    auto rendered = read().render({});
    ASSERT_TRUE(rendered.has_value());
    EXPECT_EQ(rendered->label, "Applications");
    kit::Menu empty;
    rendered->menu(empty);
    ASSERT_EQ(empty.entries().size(), 1u);
    EXPECT_EQ(std::get<kit::MenuItem>(empty.entries()[0]).label,
              "The list of applications is not available right now.");

    with([](Launcher& l, auto& ctx) { l.set_start_address("https://portal.example.org", ctx); });
    // Declared before the menu, whose callback writes to it by reference.
    std::vector<std::string> opened;
    kit::Menu menu;
    read().render([&](const std::string& url) { opened.push_back(url); })->menu(menu);
    ASSERT_EQ(menu.entries().size(), 1u);
    std::get<kit::MenuItem>(menu.entries()[0]).on_choose();
    EXPECT_EQ(opened, std::vector<std::string>{"https://portal.example.org"});
}

TEST_F(LauncherFixture, TheSameListAgainDoesNotNotifyAChangedHintDoes) {
    // A disturbed app shows its hint.
    const auto down = portal::AppState::Disturbed;
    // The disturbed app has no hint at first; the third list differs from the other two in that
    // hint alone.
    script.push(std::vector{app("mail"), app("chat", std::nullopt, down)});
    script.push(std::vector{app("mail"), app("chat", std::nullopt, down)});
    script.push(std::vector{app("mail"), app("chat", "Wartung bis 12 Uhr", down)});
    with([](Launcher& l, auto& ctx) { l.set_enabled(true, ctx); });
    script.settle();
    const int first = notifies;
    with([](Launcher& l, auto& ctx) { l.load(ctx); });
    script.settle();
    EXPECT_EQ(notifies, first);
    with([](Launcher& l, auto& ctx) { l.load(ctx); });
    script.settle();
    // One more than after the first list: the identical second list added nothing and the new hint
    // exactly one.
    EXPECT_EQ(notifies, first + 1);
    EXPECT_EQ(read().entries().back().status, "Wartung bis 12 Uhr");

    // Off forgets the list and notifies.
    with([](Launcher& l, auto& ctx) { l.set_enabled(false, ctx); });
    ui_kit::App::current().manual().run_until_idle();
    EXPECT_EQ(notifies, first + 2);
    EXPECT_TRUE(ids().empty());
    EXPECT_FALSE(read().loaded_at().has_value());
}

TEST_F(LauncherFixture, OverTheHttpsPortalTwo503sLogOnceAndTheListFollows) {
    ostrel_test::Portal portal;
    portal.set("/v1/apps", 503);
    // This pointer and the launcher's copy are the two references `settle_loads` allows. The
    // fixture's own launcher stays off, so it adds no lines to the shared log.
    auto loader = std::make_shared<const Loader>(adapters_portal_apps(portal));
    auto over_portal = Launcher::create(ui_kit::App::current(), loader, window);
    // Switching on starts the first load by itself, so calling `load` as well would blur the
    // request count.
    const auto load = [&](bool first) {
        over_portal.update([&](Launcher& l, Launcher::Ctx& ctx) {
            first ? l.set_enabled(true, ctx) : l.load(ctx);
        });
        ScriptedLoader::settle_loads(loader);
    };
    const std::string line = "Anwendungsliste nicht geladen: Unavailable(Some(503))";

    load(true);
    load(false);
    EXPECT_EQ(log_lines(line), 1);
    // Two requests with one log line show that the second failure did happen and was merely not
    // repeated in the log.
    EXPECT_EQ(portal.request_count(), 2u);
    EXPECT_FALSE(over_portal.read().state().list.has_value());

    portal.set("/v1/apps", 200,
               R"({"apps":[{"kennung":"mail","name":"Mail","product_name":"velkMail",)"
               R"("url":"https://mail.example.org","icon":"tabler:mail","zustand":"bereit"}]})");
    load(false);
    ASSERT_EQ(over_portal.read().entries().size(), 1u);
    EXPECT_EQ(over_portal.read().entries()[0].url, "https://mail.example.org");
    portal.set("/v1/apps", 503);
    load(false);
    // The good list in between makes this 503 a new failure, while the entry from that list stays.
    EXPECT_EQ(log_lines(line), 2);
    EXPECT_EQ(over_portal.read().entries().size(), 1u);
}

// A load runs on a thread of its own; an overflow of its stack must still reach the crash
// handler, which runs on the thread's alternate signal stack.
TEST_F(LauncherFixture, ALoadThreadHasAnAlternateSignalStack) {
    // -1 means the loader has not run, 0 no alternate stack, 1 a usable one. It is atomic because
    // the load thread writes it while the test polls.
    std::atomic<int> seen{-1};
    auto loader = std::make_shared<const Loader>([&seen]() -> LoadResult {
        stack_t current{};
        // With a null first argument sigaltstack changes nothing and reports the calling thread's
        // current setting; SS_DISABLE in the flags means there is none. A failed call counts as 0.
        seen = ::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) ? 1 : 0;
        return std::vector<services::PortalApp>{};
    });
    auto own = Launcher::create(ui_kit::App::current(), loader, window);
    own.update([](Launcher& l, Launcher::Ctx& ctx) { l.enable(ctx); });
    ASSERT_TRUE(eventually([&] { return seen != -1; }));
    EXPECT_EQ(seen, 1);
    // Waits until the result has arrived as well, since the loader refers to local variables of
    // this test.
    ASSERT_TRUE(eventually([&] {
        ui_kit::App::current().manual().run_until_idle();
        return !own.read().loading();
    }));
}

TEST(LauncherRows, IconNamesMapExactly) {
    namespace icons = ostrel_ui::icons;
    // The match is on the whole string: a capital letter, a missing "tabler:" or a trailing blank
    // falls back to Apps, as does an empty name.
    const std::pair<std::string_view, icons::AppIcon> cases[] = {
        {"tabler:key", icons::AppIcon::Key},
        {"tabler:mail", icons::AppIcon::Mail},
        {"tabler:video", icons::AppIcon::Video},
        {"tabler:folder", icons::AppIcon::Folder},
        {"tabler:flask-2", icons::AppIcon::Lab},
        {"tabler:messages", icons::AppIcon::Chat},
        {"tabler:building", icons::AppIcon::Building},
        {"tabler:file-text", icons::AppIcon::FileText},
        {"tabler:Mail", icons::AppIcon::Apps},
        {"mail", icons::AppIcon::Apps},
        {"tabler:mail ", icons::AppIcon::Apps},
        {"", icons::AppIcon::Apps},
    };
    for (const auto& [name, icon] : cases)
        EXPECT_EQ(icon_for(name), icon) << name;
}

TEST(LauncherRows, ARowShowsTheStatusInsteadOfTheSubtitleAndIsEnabledOnlyWithAnAddress) {
    const portal::LauncherEntry ready{
        "mail", "velkMail", "Mail", "tabler:mail", "https://mail.example.org", std::nullopt, false};
    EXPECT_EQ(row_of(ready), (ostrel_ui::app_launcher::LauncherEntry{
                                 "velkMail", "Mail", ostrel_ui::icons::AppIcon::Mail, true}));
    // Has a status but no address: the status takes the place of "Chat" in the second line, and
    // the row is disabled.
    const portal::LauncherEntry down{
        "chat", "velkChat", "Chat", "tabler:messages", std::nullopt, "Zurzeit nicht erreichbar",
        false};
    EXPECT_EQ(row_of(down),
              (ostrel_ui::app_launcher::LauncherEntry{"velkChat", "Zurzeit nicht erreichbar",
                                                      ostrel_ui::icons::AppIcon::Chat, false}));
}

} // namespace
} // namespace ostrel::launcher
