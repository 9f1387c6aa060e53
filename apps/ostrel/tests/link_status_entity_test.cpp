/*
 * Checks LinkStatus itself and the texts made from it. The main test feeds batches of reports into
 * a fresh status while a virtual clock moves, and compares the view after each step, then the
 * click, the label, the number of notifications and the new log lines. Further tests cover the
 * last sync, the retry actions and their order, tooltips, the window title and the presence of the
 * texts in German and English. Labels and tooltips use the current language, which has to be set
 * before they are compared.
 */
#include "log_env.hpp"

#include <gtest/gtest.h>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/link_status/texts.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/main/texts.hpp>
#include <ostrel/shell/window_title.hpp>
#include <ostrel_i18n/translator.hpp>
#include <sstream>

namespace ostrel::link_status {
// GoogleTest finds this through argument-dependent lookup, so it has to stand in the namespace of
// LinkState. Without it a failed comparison prints a raw value instead of the state's name.
void PrintTo(LinkState state, std::ostream* os) {
    *os << to_string(state);
}
} // namespace ostrel::link_status

namespace {

using namespace ostrel::link_status;
using ostrel::shell::ModuleKind;
namespace ev = link_event;
using std::chrono::seconds;

constexpr auto Mail = ModuleKind::Mail;
constexpr auto Calendar = ModuleKind::Calendar;
constexpr auto People = ModuleKind::People;
constexpr auto Tasks = ModuleKind::Tasks;

// ASSERT_TRUE leaves only this helper, not the calling test; the failure is still recorded.
void use_language(const char* language) {
    ostrel::main::register_texts();
    ASSERT_TRUE(ostrel_i18n::set_language(language).has_value()) << language;
}

class LinkStatusTest : public testing::Test {
protected:
    void SetUp() override {
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        ostrel::main::init_logging();
        // German is the language of the labels expected in the clock test.
        use_language("de");
    }
    std::vector<std::string> logged() const {
        return ostrel_test::link_lines(ostrel_test::read_file(dir.path() / "logs" / "ostrel.log"));
    }

    ostrel_test::TempDir dir;
    ostrel_test::Env env;
};

// One step on the virtual clock: the clock moves (timers fire on the way), then the reports
// arrive as one batch; the view is checked afterwards (absent: no view).
struct Step {
    int advance_ms = 0;
    std::vector<LinkEvent> events;
    std::optional<LinkState> shown;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<ModuleKind> parts; // of the last view
    LinkDetail detail;
    std::string label;
    std::vector<std::string> log;
    // Changes of the view that observers are told of. It can exceed the number of log lines, since
    // a new part in the same state notifies without a line.
    int notifies = 0;
    bool mail_stale_after_60s = false;
};

TEST_F(LinkStatusTest, ReportsTimeAndClicksOnAVirtualClock) {
    using enum LinkState;
    // A reported mail sync is enough to make mail connected; no separate online report is needed.
    const auto healthy_mail = std::vector<LinkEvent>{ev::synced(Mail, 1'700'000'000)};
    // Traced for the sync that stays: it starts at 0 ms and shows at 500 (499 + 1), because a
    // healthy part shows an activity only after half a second. It ends at 600, but stays on
    // display until 1300 (600 + 699 + 1), which is 800 ms after it appeared. A sync that ends at
    // 400 ms is therefore never seen. A part without an earlier report has no such delay, so the
    // sending rows show Syncing at once.
    const std::vector<Case> cases = {
        {"no part has reported; an ended activity alone is no report",
         {{0, {}, std::nullopt}, {10, {ev::activity_ended(Mail)}, std::nullopt}},
         {},
         link_detail::None{},
         "",
         {},
         0},
        {"mail needs a sign-in while calendar and tasks are ready",
         {{0,
           {ev::online(Calendar), ev::activity_ended(Calendar), ev::online(Tasks),
            ev::activity_ended(Tasks), ev::needs_sign_in(Mail)},
           SignInRequired}},
         {Mail},
         link_detail::None{},
         "Anmeldung nötig · Zum Anmelden anklicken",
         {"Verbindung: SignInRequired ([Mail])"},
         1},
        {"mail not configured and people failed: mail's flag comes first",
         {{0, {ev::problem(People, false), ev::problem(Mail, true)}, Failed}},
         {Mail, People},
         link_detail::Failure{true},
         "Fehler beim Abgleich · Die Verbindung zum Server ist nicht eingerichtet.",
         {"Verbindung: Failed ([Mail, People])"},
         1},
        {"a sync of 0.4 s on a healthy part never shows",
         {{0, healthy_mail, Connected},
          {0, {ev::activity(Mail, Phase::Syncing, 0)}, Connected},
          {400, {ev::activity_ended(Mail)}, Connected},
          {5000, {}, Connected}},
         {Mail},
         link_detail::None{},
         "Verbunden · Alle Ordner sind aktuell",
         {"Verbindung: Connected ([Mail])"},
         1},
        {"a shown sync stays 0.8 s and its timer alone ends it",
         {{0, healthy_mail, Connected},
          {0, {ev::activity(Mail, Phase::Syncing, 0)}, Connected},
          {499, {}, Connected},
          {1, {}, Syncing},
          {100, {ev::activity_ended(Mail)}, Syncing},
          {699, {}, Syncing},
          {1, {}, Connected}},
         {Mail},
         link_detail::None{},
         "Verbunden · Alle Ordner sind aktuell",
         {"Verbindung: Connected ([Mail])", "Verbindung: Syncing ([Mail])",
          "Verbindung: Connected ([Mail])"},
         3},
        {"back online while its sync runs, a part shows syncing at once",
         {{0, {ev::offline(Calendar), ev::activity(Calendar, Phase::Connecting, 0)}, Disconnected},
          {3000, {ev::online(Calendar)}, Syncing}},
         {Calendar},
         link_detail::Connecting{},
         "Wird abgeglichen … · Verbindung zum Server wird aufgebaut",
         {"Verbindung: Disconnected ([Calendar])", "Verbindung: Syncing ([Calendar])"},
         2},
        {"180 s without a mail sync: disconnected without a new report",
         {{0, healthy_mail, Connected},
          {0, {ev::online(Tasks)}, Connected},
          {180'000, {}, Connected},
          {1, {}, Disconnected}},
         {Mail},
         link_detail::None{},
         "Getrennt · Es gilt der gespeicherte Stand",
         {"Verbindung: Connected ([Mail])", "Verbindung: Disconnected ([Mail])"},
         3,
         true},
        {"mail sending three messages",
         {{0, {ev::activity(Mail, Phase::Sending, 3)}, Syncing}},
         {Mail},
         link_detail::Outbox{3},
         "Wird abgeglichen … · Postausgang: 3 Nachrichten",
         {"Verbindung: Syncing ([Mail])"},
         1},
        {"mail sending without a count",
         {{0, {ev::activity(Mail, Phase::Sending, 0)}, Syncing}},
         {Mail},
         link_detail::Outbox{0},
         "Wird abgeglichen … · Nachrichten werden gesendet",
         {"Verbindung: Syncing ([Mail])"},
         1},
        {"repeated reports log and notify once; a new part changes the view without a line",
         {{0, healthy_mail, Connected},
          {10, {ev::online(Mail)}, Connected},
          {10, {ev::online(People)}, Connected},
          {10, {ev::online(People)}, Connected}},
         {Mail, People},
         link_detail::None{},
         "Verbunden · Alle Ordner sind aktuell",
         {"Verbindung: Connected ([Mail])"},
         2},
        {"four resets take the view away without a line",
         {{0, {ev::online(Mail), ev::offline(Tasks)}, Disconnected},
          {0,
           {ev::reset(Mail), ev::reset(Calendar), ev::reset(People), ev::reset(Tasks)},
           std::nullopt}},
         {},
         link_detail::None{},
         "",
         {"Verbindung: Disconnected ([Tasks])"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one log file, so remember where this one's lines begin.
        const auto before = logged().size();
        // A new app and status for each case, so no timer, report or clock time carries over.
        auto app = ui_kit::App::for_tests();
        auto status = LinkStatus::create(*app);
        int notifies = 0;
        auto observation = ui_kit::observe(status, [&] { ++notifies; });
        // With 60 s set, mail still counts as connected at 180'000 ms and turns to disconnected
        // one millisecond later, with no report in between. Tasks, which also reported only once,
        // stays out of the affected parts. The case expects three notifications but two log lines,
        // as Tasks coming online changes only the parts.
        if (c.mail_stale_after_60s)
            status.update(
                [](LinkStatus& s, LinkStatus::Context&) { s.set_stale_after(seconds(60)); });
        std::vector<std::uint8_t> clicks;
        // Setting the handler must not count as a change of the view: the first case expects no
        // notification at all.
        status.update([&](LinkStatus& s, LinkStatus::Context&) {
            s.set_click_handler([&](std::uint8_t state) { clicks.push_back(state); });
        });

        // The clock moves before the reports, so a timer due in this step fires with the earlier
        // state. For the part coming back online, the activity has run for 3000 ms by then, past
        // the half second, and Syncing shows with the same batch.
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            app->manual().advance(step.advance_ms);
            // Steps without reports make no update at all, so a change in them comes from a timer
            // alone.
            if (!step.events.empty())
                status.update([&](LinkStatus& s, LinkStatus::Context& ctx) {
                    apply_link_events(s, step.events, ctx);
                });
            const auto& view = status.read().view();
            EXPECT_EQ(view ? std::optional(view->state) : std::nullopt, step.shown) << "step " << i;
        }
        status.read().click();
        const auto& view = status.read().view();
        ASSERT_EQ(clicks.size(), 1u);
        // 255 stands for no view; otherwise the handler gets the state's numeric value.
        EXPECT_EQ(clicks[0], view ? static_cast<std::uint8_t>(view->state) : 255);
        if (view) {
            EXPECT_EQ(view->parts, c.parts);
            EXPECT_EQ(view->detail, c.detail);
            EXPECT_EQ(label_text(*view), c.label);
        }
        EXPECT_EQ(notifies, c.notifies);
        const auto lines = logged();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
                  c.log);
    }
}

TEST_F(LinkStatusTest, TheLastSyncIsTheLatestOfAnyPartAndARefreshInBetweenKeepsTheDisplay) {
    auto app = ui_kit::App::for_tests();
    auto status = LinkStatus::create(*app);
    auto apply = [&](std::vector<LinkEvent> events) {
        status.update(
            [&](LinkStatus& s, LinkStatus::Context& ctx) { apply_link_events(s, events, ctx); });
    };
    apply({ev::online(Calendar), ev::synced(Mail, 1000)});
    ASSERT_TRUE(status.read().view());
    EXPECT_EQ(status.read().view()->last_sync, 1000);
    // Tasks has not reported before, so its activity shows at once, without the half second that a
    // connected part waits.
    apply({ev::synced(Mail, 1500), ev::activity(Tasks, Phase::Syncing, 0)});
    EXPECT_EQ(status.read().view()->state, LinkState::Syncing);
    EXPECT_EQ(status.read().view()->parts, std::vector<ModuleKind>{Tasks});
    // The view names only Tasks as syncing, but the last sync is still taken from Mail.
    EXPECT_EQ(status.read().view()->last_sync, 1500);
    EXPECT_EQ(status.read().view()->detail, LinkDetail(link_detail::None{}));

    // Tasks come online and the sync ends, but stays on display until 0.8 s have passed; a
    // refresh in between changes nothing.
    apply({ev::online(Tasks), ev::activity_ended(Tasks)});
    app->manual().advance(799);
    EXPECT_EQ(status.read().view()->state, LinkState::Syncing);
    // A refresh does not start the 0.8 s anew: one more millisecond, 799 + 1, ends the display.
    status.update([](LinkStatus& s, LinkStatus::Context& ctx) { s.refresh(ctx); });
    EXPECT_EQ(status.read().view()->state, LinkState::Syncing);
    app->manual().advance(1);
    EXPECT_EQ(status.read().view()->state, LinkState::Connected);
    // The order of the parts is fixed: Calendar reported before Mail but is listed after it.
    EXPECT_EQ(status.read().view()->parts, (std::vector<ModuleKind>{Mail, Calendar, Tasks}));
}

TEST_F(LinkStatusTest, RetryActionsRunInPartOrderAndCanBeRemoved) {
    auto app = ui_kit::App::for_tests();
    auto status = LinkStatus::create(*app);
    std::vector<std::string> ran;
    status.update([&](LinkStatus& s, LinkStatus::Context&) {
        // Added in an order unlike that of the parts, so that the result shows the sorting. The
        // second action for Calendar replaces the first, and People loses its action again.
        s.set_retry_action(Tasks, [&] { ran.push_back("tasks"); });
        s.set_retry_action(Mail, [&] { ran.push_back("mail"); });
        s.set_retry_action(Calendar, [&] { ran.push_back("old calendar"); });
        s.set_retry_action(Calendar, [&] { ran.push_back("calendar"); });
        s.set_retry_action(People, [&] { ran.push_back("people"); });
        s.remove_retry_action(People);
    });
    status.read().retry_all();
    EXPECT_EQ(ran, (std::vector<std::string>{"mail", "calendar", "tasks"}));
    EXPECT_FALSE(status.read().has_retry_action(People));
    EXPECT_TRUE(status.read().has_retry_action(Tasks));

    // A click without a handler does nothing; the handler decides between sign-in and retries.
    status.read().click();
    std::vector<std::uint8_t> clicks;
    status.update([&](LinkStatus& s, LinkStatus::Context& ctx) {
        s.set_click_handler([&](std::uint8_t state) { clicks.push_back(state); });
        // Handler and report share one update; the click below then hands over SignInRequired as
        // 4.
        apply_link_events(s, std::vector{ev::needs_sign_in(Mail)}, ctx);
    });
    status.read().click();
    EXPECT_EQ(clicks, std::vector<std::uint8_t>{4});
}

struct TipCase {
    const char* language;
    LinkView view;
    // The time as already formatted text; the number inside the view does not appear in the
    // tooltip, as the row with "today" shows.
    std::optional<std::string> last_sync;
    std::string tooltip;
};

TEST_F(LinkStatusTest, TooltipsNameTheAffectedPartsAndEndWithTheClickHint) {
    using enum LinkState;
    // A connected view names no affected parts; the others list them. The line on the last sync is
    // there only when a text for it is given, and the extra sentence on saved data belongs to
    // Disconnected. A view without a detail text, such as plain Syncing, goes straight from the
    // state to the next line. Count 1 uses the singular.
    const std::vector<TipCase> cases = {
        {"de",
         {std::nullopt, {Mail}, link_detail::None{}, SignInRequired},
         std::nullopt,
         "Anmeldung nötig. Zum Anmelden anklicken\nBetroffen: E-Mail\n"
         "Anklicken, um sich erneut anzumelden."},
        {"en",
         {1000, {Mail, Calendar, People, Tasks}, link_detail::None{}, Connected},
         "19.12.2026 10:00",
         "Connected. All folders are up to date\nLast sync: 19.12.2026 10:00\n"
         "Click to send and receive now."},
        {"en",
         {1000, {Calendar, Tasks}, link_detail::None{}, Disconnected},
         "today",
         "Disconnected. Working with the saved data\nAffected: Calendar, Tasks\nLast sync: today\n"
         "The program keeps working with the saved data and reconnects on its own.\n"
         "Click to send and receive now."},
        {"en",
         {std::nullopt, {People}, link_detail::Failure{false}, Failed},
         std::nullopt,
         "Sync error. Syncing did not work. It will be tried again automatically.\n"
         "Affected: People\nClick to send and receive now."},
        {"de",
         {std::nullopt, {Mail}, link_detail::None{}, Syncing},
         std::nullopt,
         "Wird abgeglichen …\nBetroffen: E-Mail\nAnklicken, um jetzt zu senden und zu empfangen."},
        {"en",
         {std::nullopt, {Mail}, link_detail::Outbox{1}, Syncing},
         std::nullopt,
         "Syncing …. Outbox: 1 message\nAffected: Mail\nClick to send and receive now."},
        {"de",
         {std::nullopt, {Mail}, link_detail::Outbox{1}, Syncing},
         std::nullopt,
         "Wird abgeglichen …. Postausgang: 1 Nachricht\nBetroffen: E-Mail\n"
         "Anklicken, um jetzt zu senden und zu empfangen."},
    };
    for (const TipCase& c : cases) {
        use_language(c.language);
        EXPECT_EQ(tooltip_text(c.view, c.last_sync), c.tooltip);
    }
}

TEST_F(LinkStatusTest, TheWindowTitleNamesThePlaceAfterTheBrand) {
    for (const auto& [language, mail] :
         std::vector<std::pair<const char*, const char*>>{{"de", "E-Mail"}, {"en", "Mail"}}) {
        use_language(language);
        // Without a place the title is the brand alone, with no dash.
        EXPECT_EQ(ostrel::shell::window_title(std::nullopt), "velkMail");
        EXPECT_EQ(ostrel::shell::window_title(ostrel_i18n::tr("shell-module-mail")),
                  std::string("velkMail \u2013 ") + mail);
        EXPECT_EQ(ostrel::shell::window_title("Posteingang"), "velkMail \u2013 Posteingang");
    }
}

TEST(LinkStatusTexts, EveryKeyOfTheIndicatorExistsInGermanAndEnglish) {
    ostrel_i18n::ResourceList resources;
    // Takes the shell texts as they are built in and makes separate translators from them, so this
    // test does not depend on the current language.
    for (const auto& text : ostrel::main::embedded_texts())
        if (text.area == "shell")
            resources.emplace_back(std::string(text.language), text.source);
    ASSERT_EQ(resources.size(), 2u);
    // These keys need no arguments; the outbox count does and is checked at the end.
    const char* keys[] = {"shell-link-state-connected",
                          "shell-link-state-syncing",
                          "shell-link-state-disconnected",
                          "shell-link-state-failed",
                          "shell-link-state-sign-in",
                          "shell-link-detail-connected",
                          "shell-link-detail-connecting",
                          "shell-link-detail-outbox-unknown",
                          "shell-link-detail-disconnected",
                          "shell-link-detail-sign-in",
                          "shell-link-failure-other",
                          "shell-link-failure-not-configured",
                          "shell-link-tip-sync",
                          "shell-link-tip-sign-in",
                          "shell-link-tip-disconnected",
                          "shell-module-mail",
                          "shell-module-calendar",
                          "shell-module-people",
                          "shell-module-tasks"};
    for (const char* language : {"de", "en"}) {
        auto t = ostrel_i18n::Translator::create(language, resources);
        ASSERT_TRUE(t.has_value()) << language;
        for (const char* key : keys) {
            const std::string text = t->tr(key);
            // If a lookup gives back the key itself, the text counts as missing.
            EXPECT_NE(text, key) << language;
            // A brace left in the text would mean a placeholder that was not filled.
            EXPECT_EQ(text.find('{'), std::string::npos) << language << " " << key;
        }
        // 12 needs the plural in both languages. Comparing with a std::string compares the
        // letters, not the pointers.
        EXPECT_EQ(t->tr_args("shell-link-detail-outbox", {{"count", std::int64_t{12}}}),
                  language == std::string("de") ? "Postausgang: 12 Nachrichten"
                                                : "Outbox: 12 messages");
    }
}

} // namespace
