/*
 * Checks how stored settings, portal answers and an environment variable become week rules, mail
 * display options, an attachment policy and a theme. The plain conversions are compared value by
 * value, week rules and labels through one table of cases. The loading calls run against a fixture
 * whose mail target appends what it receives to vectors, so a test can count deliveries as well as
 * inspect them. Such a test starts a load, settles the executor, then looks at the vectors and the
 * log.
 */
#include "log_env.hpp"

#include <gtest/gtest.h>
#include <ostrel/main/log.hpp>
#include <ostrel/settings_follow/follow.hpp>
#include <ostrel/settings_follow/prefs.hpp>
#include <ui_kit/app.hpp>

namespace ostrel::settings_follow {

// Readable failures: a label's bytes show whether white space was kept.
void PrintTo(const DisplayCategory& c, std::ostream* os) {
    *os << "{" << c.id << ", " << ::testing::PrintToString(c.name) << ", " << int(c.colour) << "}";
}

} // namespace ostrel::settings_follow

namespace {

using namespace ostrel::settings_follow;
using ostrel::shell::options::AccountSignatures;
using ostrel::shell::options::Settings;
using ostrel::shell::options::SettingsStore;
using ostrel::shell::options::Signature;
using ostrel::shell::options::ThemeChoice;
using ostrel::shell::options::WeekNumbering;
using ostrel_core::attachment_policy::AttachmentPolicy;
using ostrel_jmap::services::PortalAttachmentPolicy;
using ostrel_jmap::services::PortalCategory;
using ostrel_jmap::services::ServiceError;
using Choice = ui_kit::ThemeMode::Choice;

// Names stay in the order given, as pairs of language and label; that order decides which label
// wins when neither the display language nor English has one. Without a colour the category is
// blue, which the expectations show as index 5.
PortalCategory category(std::string keyword, std::vector<std::pair<std::string, std::string>> names,
                        std::string colour = "blue") {
    return {std::move(keyword), std::move(names), std::move(colour)};
}

// German week rules: Monday first, Monday to Friday, ISO weeks.
struct PrefsCase {
    const char* name = "";
    std::optional<std::uint8_t> first_weekday = {};
    std::optional<std::vector<std::uint8_t>> work_days = {};
    std::optional<WeekNumbering> numbering = {};
    // Selects category labels only. The week rules are built from a fixed "de" in the test, which
    // is why the en_GB row still expects Monday first.
    std::string language_tag = "de-DE";
    std::vector<PortalCategory> categories = {};
    std::map<std::string, std::vector<Signature>> server_signatures = {};
    std::uint8_t expect_first = 1;
    std::vector<std::uint8_t> expect_work_days = {1, 2, 3, 4, 5};
    bool expect_week_one_contains_jan1 = false;
    std::vector<DisplayCategory> expect_categories = {};
    std::map<std::string, AccountSignatureEntry> expect_signatures = {};
};

const Signature kServer{"srv", "Server", "<p>s</p>"};

// Work days are filtered, then ordered from the first weekday onwards: with 7 first, {6, 0, 2, 9,
// 7} loses 0 and 9 and, counted from 7 through 1 to 6, becomes {7, 2, 6}. Labels are tried in the
// order display language, English, first usable one. Language keys match in any case, so "DE"
// serves de-DE, but colour names do not: "red" is index 0 while "Red" gets kGrey.
const PrefsCase kPrefsCases[] = {
    {.name = "first weekday absent keeps the language's"},
    {.name = "first weekday out of range keeps the language's", .first_weekday = 8},
    {.name = "Wednesday first re-sorts the language's work days",
     .first_weekday = 3,
     .expect_first = 3,
     .expect_work_days = {3, 4, 5, 1, 2}},
    {.name = "stored work days replace the language's, bad values dropped",
     .first_weekday = 7,
     .work_days = std::vector<std::uint8_t>{6, 0, 2, 9, 7},
     .expect_first = 7,
     .expect_work_days = {7, 2, 6}},
    {.name = "firstday numbering",
     .numbering = WeekNumbering::FirstDay,
     .expect_week_one_contains_jan1 = true},
    {.name = "label of the display language, trimmed, any case",
     .categories = {category("k1", {{"en", "Customer"}, {"DE", "  Kunde "}}, "red")},
     .expect_categories = {{"k1", "Kunde", 0}}},
    {.name = "English when the language has none, default colour for an unknown name",
     .categories = {category("k1", {{"fr", "Client"}, {"en", "Customer"}}, "Red")},
     .expect_categories = {{"k1", "Customer", ostrel_mail_ui::categories::kGrey}}},
    {.name = "only French: the first usable label",
     .categories = {category("k1", {{"it", " "}, {"fr", "Client"}}, "teal")},
     .expect_categories = {{"k1", "Client", 4}}},
    {.name = "a blank label of the language falls back to English",
     .categories = {category("k1", {{"de", "\t"}, {"en", "Customer"}})},
     .expect_categories = {{"k1", "Customer", 5}}},
    {.name = "Unicode white space counts as blank and is trimmed",
     .categories = {category("k1", {{"de", "\u00A0"}, {"en", "Work"}}),
                    category("k2", {{"de", "\u3000Kunde\u3000"}}, "red")},
     .expect_categories = {{"k1", "Work", 5}, {"k2", "Kunde", 0}}},
    {.name = "no usable label and a repeated name are skipped",
     .language_tag = "en_GB",
     .categories = {category("none", {{"de", " "}}), category("k1", {{"en", "One"}}, "purple"),
                    category("k1", {{"en", "Again"}}, "green"),
                    category("k2", {{"en", "Two"}}, "yellow")},
     .expect_categories = {{"k1", "One", 6}, {"k2", "Two", 2}}},
    {.name = "an account with only server entries still gets an entry",
     .server_signatures = {{"acc-b", {kServer}}},
     .expect_signatures = {{"acc-a", {{{"sig", "Mine", "<p>m</p>"}}, "sig", std::nullopt, {}}},
                           {"acc-b", {{}, std::nullopt, std::nullopt, {kServer}}}}},
};

TEST(SettingsFollowPrefs, WeekRulesAndMailDisplayFollowTheSettings) {
    for (const auto& c : kPrefsCases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.calendar.first_weekday = c.first_weekday;
        settings.calendar.week_numbering = c.numbering;
        settings.mail.work_days = c.work_days;
        settings.signatures["acc-a"] =
            AccountSignatures{{{"sig", "Mine", "<p>m</p>"}}, "sig", std::nullopt};
        const auto week =
            apply_week_prefs(ostrel_i18n::FormatSettings::from_locale_tag("de"), settings);
        EXPECT_EQ(week.first_weekday, c.expect_first);
        EXPECT_EQ(week.work_days, c.expect_work_days);
        EXPECT_EQ(week.week_one_contains_jan1, c.expect_week_one_contains_jan1);

        MailHostState host{c.language_tag, "host", c.server_signatures, c.categories};
        const auto display = mail_prefs(host, settings);
        EXPECT_EQ(*display.categories, c.expect_categories);
        // acc-a is present in every row, so comparing with an empty expectation would fail; rows
        // that are not about signatures leave it empty and skip the check.
        if (!c.expect_signatures.empty()) {
            EXPECT_EQ(*display.signatures, c.expect_signatures);
        }
    }
}

TEST(SettingsFollowPrefs, MailDisplayCarriesTheMailOptions) {
    Settings settings;
    settings.mail.work_start = 420;
    settings.mail.work_end = 900;
    settings.mail.internal_domains = {"example.org"};
    // Both flags are true by default, so false in the display can only come from the settings
    // passed in.
    settings.mail.mark_read_on_open = false;
    settings.mail.mark_external = false;
    settings.mail.read_receipts = ostrel::shell::options::ReceiptPolicy::Never;
    const auto display = mail_prefs({"de", "host-text", {}, {}}, settings);
    EXPECT_EQ(display.host_text, "host-text");
    EXPECT_EQ(display.work_start, 420);
    EXPECT_EQ(display.work_end, 900);
    EXPECT_EQ(*display.internal_domains, std::vector<std::string>{"example.org"});
    EXPECT_FALSE(display.mark_read_on_open);
    EXPECT_FALSE(display.mark_external);
    EXPECT_EQ(display.read_receipts, ostrel::shell::options::ReceiptPolicy::Never);
}

TEST(SettingsFollowTheme, OnlyExactLightOrDarkFixTheTheme) {
    // A missing value and an unusable one differ: null gives no choice, which leaves room for the
    // stored theme, while text other than the two exact words, such as "Dark", is a choice of
    // System.
    EXPECT_EQ(theme_from_value(nullptr), std::nullopt);
    EXPECT_EQ(theme_from_value("light"), Choice::Light);
    EXPECT_EQ(theme_from_value("dark"), Choice::Dark);
    EXPECT_EQ(theme_from_value("Dark"), Choice::System);
    EXPECT_EQ(theme_from_value(""), Choice::System);
    EXPECT_EQ(theme_from_value(" dark"), Choice::System);
}

TEST(SettingsFollowTheme, TheEnvironmentWhenPresentElseTheStoredTheme) {
    auto app = ui_kit::App::for_tests();
    ostrel_test::Env env;
    Settings settings;
    settings.general.theme = ThemeChoice::Dark;
    env.set("OSTREL_THEME", std::nullopt);
    EXPECT_EQ(apply_initial_theme(*app, settings), Choice::Dark);
    EXPECT_EQ(app->theme_mode().read().choice, Choice::Dark);
    // The stored theme is still Dark here, so System shows that a present variable wins even when
    // its text matches neither word.
    env.set("OSTREL_THEME", "Dark");
    EXPECT_EQ(apply_initial_theme(*app, settings), Choice::System);
    EXPECT_EQ(app->theme_mode().read().choice, Choice::System);
    env.set("OSTREL_THEME", "light");
    EXPECT_EQ(apply_initial_theme(*app, settings), Choice::Light);
}

TEST(SettingsFollowTheme, ALaterChoiceIsAppliedAndStored) {
    auto app = ui_kit::App::for_tests();
    ostrel_test::TempDir dir;
    const auto path = dir.path() / "settings.json";
    auto settings = app->make<SettingsStore>(
        SettingsStore::load_from(path, ostrel_i18n::FormatSettings::from_locale_tag("de")));
    choose_theme(*app, settings, ThemeChoice::Dark);
    EXPECT_EQ(app->theme_mode().read().choice, Choice::Dark);
    EXPECT_EQ(ostrel::shell::options::read_settings_file(path).settings.general.theme,
              ThemeChoice::Dark);
    // Going back to System has to be written as well; otherwise Dark would return on the next
    // start.
    choose_theme(*app, settings, ThemeChoice::System);
    EXPECT_EQ(app->theme_mode().read().choice, Choice::System);
    EXPECT_EQ(ostrel::shell::options::read_settings_file(path).settings.general.theme,
              ThemeChoice::System);
}

// A mail module that records what it is handed.
class FollowTest : public ::testing::Test {
protected:
    // The log directory must be in the environment before logging starts, since the tests read the
    // log from there. follow gets only downgraded handles; the fixture's own members keep the
    // store and the mail target alive, which one test uses to make the target go away.
    void SetUp() override {
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        ostrel::main::init_logging();
        follow.settings = settings.downgrade();
        follow.mail = mail.downgrade();
    }
    std::string log() const { return ostrel_test::read_file(dir.path() / "logs" / "ostrel.log"); }
    // Runs queued work to the end on the test's own executor. Before that a started load has
    // delivered nothing, and assertions on the vectors would come too early.
    void settle() { app->manual().run_until_idle(); }

    ostrel_test::TempDir dir;
    ostrel_test::Env env;
    // Declared before the two handles because their initialisers call app->make, and members are
    // initialised in declaration order.
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    ui_kit::Handle<SettingsStore> settings = app->make<SettingsStore>(
        SettingsStore::load_from(std::nullopt, ostrel_i18n::FormatSettings::from_locale_tag("de")));
    // One entry per delivery, oldest first. The callbacks in mail write to these vectors through
    // the captured this, so they are declared before it and destroyed after it.
    std::vector<DisplaySettings> displays;
    std::vector<AttachmentPolicy> policies;
    ui_kit::Handle<MailTarget> mail = app->make<MailTarget>(
        MailTarget{[this](const DisplaySettings& d) { displays.push_back(d); },
                   [this](const AttachmentPolicy& p) { policies.push_back(p); }});
    MailFollow follow;
};

TEST_F(FollowTest, LateCategoriesUpdateTheDisplayWithTheSettingsAsTheyStand) {
    follow.host->language_tag = "de";
    // A change of the settings alone sends nothing through follow, as the empty vector shows. The
    // new hours go out when the categories arrive, and that single delivery carries both.
    settings.update(
        [](SettingsStore& s, SettingsStore::Context& ctx) { s.set_work_hours(ctx, 400, 1000); });
    settle();
    EXPECT_TRUE(displays.empty());

    auto task = load_categories(follow, [] {
        return ostrel_jmap::services::ServiceResult<Categories>(
            Categories{category("k", {{"de", "Kunde"}})});
    });
    settle();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].work_start, 400);
    EXPECT_EQ(*displays[0].categories, (std::vector<DisplayCategory>{{"k", "Kunde", 5}}));
}

TEST_F(FollowTest, AFailedCategoryLoadIsLoggedAndKeepsTheList) {
    follow.host->categories = {category("k", {{"de", "Kunde"}})};
    // A failure delivers nothing: the earlier list stays in host, and the error goes to the log
    // with its status, 503.
    auto task = load_categories(follow, [] {
        return ostrel_jmap::services::ServiceResult<Categories>(
            std::unexpected(ServiceError{ServiceError::Unavailable{503}}));
    });
    settle();
    EXPECT_TRUE(displays.empty());
    EXPECT_EQ(follow.host->categories.size(), 1u);
    EXPECT_NE(log().find("Kategorien nicht geladen: Unavailable(Some(503))"), std::string::npos);
}

TEST_F(FollowTest, TheBuiltInPolicyOnlyUntilTheOrganisationsArrives) {
    using Result = ostrel_jmap::services::ServiceResult<
        std::optional<ostrel_jmap::services::PortalAttachmentPolicy>>;
    // The loads in this test share one follow, which is how the later ones know whether the
    // organisation's policy has already arrived. The running count of deliveries therefore goes 1,
    // 3, 4 and stays at 4 after the failure.
    auto none = load_attachment_policy(follow, [] { return Result(std::nullopt); });
    settle();
    ASSERT_EQ(policies.size(), 1u);
    EXPECT_EQ(policies[0], AttachmentPolicy::built_in());
    EXPECT_EQ(log().find("Anhang-Richtlinie"), std::string::npos);

    auto first = load_attachment_policy(follow, [] {
        // The second field becomes the save_only set and the third the allowed set, and their
        // sizes give the 1 and the 2 in the log line. The last field, true here, shows up as
        // macro_level SaveOnly.
        return Result(PortalAttachmentPolicy{4, {"zip"}, {"pdf", "odt"}, true});
    });
    settle();
    ASSERT_EQ(policies.size(), 3u); // the built-in again, then the document's
    EXPECT_EQ(policies[2].version, 4u);
    EXPECT_EQ(policies[2].allowed, (std::set<std::string>{"odt", "pdf"}));
    EXPECT_EQ(policies[2].save_only, std::set<std::string>{"zip"});
    EXPECT_EQ(policies[2].macro_level, ostrel_core::attachment_policy::AttachmentLevel::SaveOnly);
    EXPECT_NE(log().find("Anhang-Richtlinie Fassung 4 (2 öffnen, 1 nur speichern)"),
              std::string::npos);

    auto second = load_attachment_policy(follow, [] {
        return Result(PortalAttachmentPolicy{5, {}, {"pdf"}, false});
    });
    settle();
    ASSERT_EQ(policies.size(), 4u); // no built-in in between
    EXPECT_EQ(policies[3].version, 5u);

    // A failed load after a success must not fall back to the built-in policy; version 5 remains
    // the last one handed over.
    auto failed = load_attachment_policy(
        follow, [] { return Result(std::unexpected(ServiceError{ServiceError::Malformed{}})); });
    settle();
    EXPECT_EQ(policies.size(), 4u);
    EXPECT_NE(log().find("Anhang-Richtlinie nicht geladen: Malformed"), std::string::npos);
}

TEST_F(FollowTest, AGoneMailModuleGetsNothing) {
    auto task = load_categories(
        follow, [] { return ostrel_jmap::services::ServiceResult<Categories>(Categories{}); });
    // Replacing the handle after the load has started but before it is settled lets go of the old
    // target. Its callback would append to displays, so an empty vector means that follow's
    // downgraded handle no longer reached it.
    mail = app->make<MailTarget>(MailTarget{});
    settle();
    EXPECT_TRUE(displays.empty());
}

} // namespace
