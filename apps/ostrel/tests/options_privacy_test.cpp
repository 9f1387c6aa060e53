/*
 * Checks the options for other programs' access to mail at three levels: the functions that turn
 * accounts, allow entries and log entries into German lines, the page entity that loads the access
 * log, and the settings file. The log's location comes from environment variables set through the
 * fixture, and the texts depend on the language chosen in SetUp. Loading is asynchronous: after
 * toggle_log the manual executor has to run until idle before the entries can be looked at.
 */
#include "log_env.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <ostrel/main/texts.hpp>
#include <ostrel/shell/options/privacy.hpp>
#include <ostrel/shell/options/read_access.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ui_kit/app.hpp>

namespace {

using namespace ostrel::shell::options;
using namespace ostrel::shell::options::mapi;
using ostrel::shell::AccountList;
using ostrel_test::Env;
using ostrel_test::TempDir;

// The second string of an account is the label offered as a choice, and the fourth is the address
// that a stored value is compared with. The second account has no name, so its label is the bare
// address.
const AccountList kTwo = {{"1", "Anna <anna@example.org>", "Anna", "anna@example.org"},
                          {"2", "team@example.org", "", "team@example.org"}};

class OptionsPrivacy : public ::testing::Test {
protected:
    void SetUp() override {
        ostrel::main::register_texts();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so German texts are not
        // compared under another language.
        ASSERT_TRUE(ostrel_i18n::set_language("de"));
    }
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    TempDir dir;
    Env env;
};

TEST_F(OptionsPrivacy, AccountChoicesAndTheValueShown) {
    struct Case {
        const char* name;
        AccountList accounts;
        std::optional<std::string> stored;
        // Two accounts are enough for the row, and so is any stored value, even a blank one. Only
        // one account with nothing stored goes without it.
        bool row;
        // An empty value means the first entry, whose own value is empty too.
        std::optional<std::string> current;
        std::string last_label;
    };
    const Case cases[] = {
        {"one account, none stored: no row", {kTwo[0]}, std::nullopt, false, std::nullopt,
         "Anna <anna@example.org>"},
        {"two accounts: the row, the first entry", kTwo, std::nullopt, true, std::nullopt,
         "team@example.org"},
        {"case and spaces: the account's own address", {kTwo[0]}, " ANNA@Example.org ", true,
         "anna@example.org", "Anna <anna@example.org>"},
        {"blank stored: the row, the first entry", {kTwo[0]}, "  ", true, std::nullopt,
         "Anna <anna@example.org>"},
        {"unknown: added at the end", kTwo, " old@example.org", true, "old@example.org",
         "old@example.org (nicht verfügbar)"},
        {"only ASCII letters ignore case", {{"3", "Ä", "", "ä@example.org"}}, "Ä@example.org",
         true, "Ä@example.org", "Ä@example.org (nicht verfügbar)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shows_account_row(c.accounts, c.stored), c.row);
        const AccountChoices choices = account_choices(c.accounts, c.stored);
        // The first entry and at least one account make two, so front and back below are different
        // entries.
        ASSERT_GE(choices.choices.size(), 2U);
        EXPECT_EQ(choices.choices.front().label, "Erstes Konto (eigenes Postfach)");
        EXPECT_EQ(choices.choices.front().value, std::nullopt);
        EXPECT_EQ(choices.choices.back().label, c.last_label);
        EXPECT_EQ(choices.current, c.current);
    }
}

TEST_F(OptionsPrivacy, AllowListAndLogLines) {
    UserAccess access;
    access.allowed = {{"/usr/bin/a", "ACME", std::nullopt, "   "},
                      {"/usr/bin/b", std::nullopt, std::nullopt, " me@example.org "}};
    const std::vector<ListLine> allowed = allow_list_lines(access);
    // The id is the position in the list. The account of three blanks adds no part to the first
    // line, and the second one appears without its outer spaces.
    EXPECT_EQ(allowed, (std::vector<ListLine>{
                           {"0", "/usr/bin/a", "Herausgeber: ACME"},
                           {"1", "/usr/bin/b", "Nicht signiert · Konto: me@example.org"},
                       }));

    LogEntry denied;
    denied.time = {1772359200, 0}; // 2026-03-01 10:00 UTC
    // The title keeps what follows the last separator, backslash or slash, on whichever platform
    // the test runs: tool.exe here and mutt below, while "bare" has no separator and stays whole.
    denied.program = "C:\\Programme\\Tool\\tool.exe";
    denied.publisher = "ACME";
    denied.function = "MAPIReadMail";
    denied.count = 1234;
    denied.reason = "account-unavailable";
    denied.account = "anna@example.org";
    LogEntry other = denied;
    other.program = "/usr/bin/mutt";
    other.publisher.reset();
    other.account.reset();
    other.reason = "user";
    // Copied from other, this entry still carries the reason "user". Its line nevertheless ends in
    // "zugelassen", so the allowed flag decides before the reason does.
    LogEntry allowed_entry = other;
    allowed_entry.allowed = true;
    allowed_entry.program = "bare";

    const auto settings = ostrel_i18n::FormatSettings::from_locale_tag("de");
    const auto formats = ostrel_i18n::Formats::for_settings(settings);
    const auto lines = log_lines({denied, other, allowed_entry}, *formats);
    ASSERT_EQ(lines.size(), 3U);
    // The expected time is made by the same formats object, so the comparison does not hang on how
    // or in which zone it is written.
    const std::string when = formats->format_timestamp(1772359200, 0);
    // The parts follow a fixed order: publisher, account, function, count, outcome. A part that is
    // absent takes its separator with it, as the next line shows.
    EXPECT_EQ(lines[0], (ListLine{"log-0", when + " · tool.exe",
                                  "ACME · Konto: anna@example.org · MAPIReadMail · 1234 Nachrichten"
                                  " · Konto nicht verfügbar"}));
    EXPECT_EQ(lines[1], (ListLine{"log-1", when + " · mutt", "MAPIReadMail · 1234 Nachrichten · abgelehnt"}));
    EXPECT_EQ(lines[2].title, when + " · bare");
    EXPECT_EQ(lines[2].detail, "MAPIReadMail · 1234 Nachrichten · zugelassen");
}

TEST_F(OptionsPrivacy, ShowingTheLogReadsTheNewest200OffTheMainThreadAndHidingDropsIt) {
    const auto log = dir.path() / "mapi-access.log";
    {
        std::ofstream out(log, std::ios::binary);
        // All lines carry the same time, so the order can only come from their place in the file.
        // Of p0 to p249 the last 200 are kept, newest first: p249 down to p50. The doubled braces
        // are fmt's escape for single ones.
        for (int i = 0; i < 250; ++i)
            out << fmt::format(R"({{"time": "2026-03-01T10:00:00Z", "program": "p{}", )"
                               R"("function": "f", "count": 1, "allowed": true}})",
                               i)
                << "\n";
    }
    env.set("OSTREL_MAPI_LOG", log.string());
    auto store = app->make<SettingsStore>(
        SettingsStore::load_from(std::nullopt, ostrel_i18n::FormatSettings::from_locale_tag("de")));
    auto page = app->make<MapiPage>(store);
    page.update([](MapiPage& p, MapiPage::Ctx& ctx) { p.toggle_log(ctx); });
    // The log is present as soon as it is switched on, before the executor has run; the entries
    // arrive with the load.
    ASSERT_TRUE(page.read().log());
    app->manual().run_until_idle();
    ASSERT_EQ(page.read().log()->size(), 200U);
    EXPECT_EQ(page.read().log()->front().program, "p249");
    EXPECT_EQ(page.read().log()->back().program, "p50");

    page.update([](MapiPage& p, MapiPage::Ctx& ctx) { p.toggle_log(ctx); });
    EXPECT_FALSE(page.read().log());

    // Shown again, the file is read again; without a path the log is empty.
    std::ofstream(log, std::ios::app) << R"({"time": "2026-03-01T11:00:00Z", "program": "new", )"
                                      << R"("function": "f", "count": 1, "allowed": true})" << "\n";
    page.update([](MapiPage& p, MapiPage::Ctx& ctx) { p.toggle_log(ctx); });
    app->manual().run_until_idle();
    // The appended line is the last in the file and therefore the first in the list.
    EXPECT_EQ(page.read().log()->front().program, "new");
    page.update([](MapiPage& p, MapiPage::Ctx& ctx) { p.toggle_log(ctx); });

    // Clearing the override alone could leave a path derived from the platform's folders, so those
    // two variables are cleared as well.
    env.set("OSTREL_MAPI_LOG", std::nullopt);
    env.set("LOCALAPPDATA", std::nullopt);
    env.set("XDG_STATE_HOME", std::nullopt);
    page.update([](MapiPage& p, MapiPage::Ctx& ctx) { p.toggle_log(ctx); });
    app->manual().run_until_idle();
    // Present but empty differs from hidden: the log is still switched on, and loading has ended
    // although there was nothing to read.
    ASSERT_TRUE(page.read().log());
    EXPECT_TRUE(page.read().log()->empty());
    EXPECT_FALSE(page.read().loading());
}

TEST_F(OptionsPrivacy, TheFirstEntryDropsTheAccountFromTheFile) {
    const auto path = dir.path() / "settings.json";
    auto store = app->make<SettingsStore>(
        SettingsStore::load_from(path, ostrel_i18n::FormatSettings::from_locale_tag("de")));
    store.update([](SettingsStore& s, SettingsStore::Context& ctx) {
        s.set_mapi_account(ctx, std::string("old@example.org"));
    });
    // The file is read right after the setter with no separate save, so the change has to be on
    // disk when the update returns.
    EXPECT_NE(ostrel_test::read_file(path).find("\"account\""), std::string::npos);
    const AccountChoices choices = account_choices(kTwo, store.read().settings.mapi.account);
    store.update([&](SettingsStore& s, SettingsStore::Context& ctx) {
        // The first entry's value is empty, and passing it on removes the key from the file
        // instead of storing a blank address.
        s.set_mapi_account(ctx, choices.choices.front().value);
    });
    EXPECT_EQ(ostrel_test::read_file(path).find("\"account\""), std::string::npos);
}

} // namespace
