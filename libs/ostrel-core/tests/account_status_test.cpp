#include <gtest/gtest.h>
#include <limits>
#include <ostrel_core/portal.hpp>
#include <ostrel_core/quota.hpp>
#include <ostrel_core/vacation.hpp>

using namespace ostrel_core;
using portal::AppState;
using portal::LauncherEntry;
using portal::PortalApp;
using store::Instant;
using vacation::VacationProblem;

TEST(Quota, FractionAndWarning) {
    struct Case {
        std::uint64_t used, limit;
        double fraction;
        bool nearly_full;
    };
    const Case cases[] = {
        {5, 10, 0.5, false},
        {12, 10, 1.0, true},
        {89, 100, 0.89, false},
        {90, 100, 0.9, true},
        {0, 100, 0.0, false},
        {1, 0, 1.0, true},
        {0, 0, 0.0, false},
        {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max(), 1.0,
         true},
    };
    for (const auto& c : cases) {
        const store::Quota q{c.used, c.limit};
        EXPECT_DOUBLE_EQ(quota::usage_fraction(q), c.fraction) << c.used << "/" << c.limit;
        EXPECT_EQ(quota::is_nearly_full(q), c.nearly_full) << c.used << "/" << c.limit;
    }
}

TEST(Vacation, FormCheck) {
    const Instant now{1'000'000, 500};
    const Instant ten{now.seconds + 3600, 0};
    const Instant eleven{now.seconds + 7200, 0};
    auto form = [](std::optional<Instant> from, std::optional<Instant> until, std::string text,
                   bool enabled = true) {
        store::Vacation v;
        v.from = from;
        v.until = until;
        v.text = std::move(text);
        v.subject = "ignored";
        v.enabled = enabled;
        return v;
    };
    struct Case {
        store::Vacation v;
        std::optional<VacationProblem> expected;
    };
    const Case cases[] = {
        {form(std::nullopt, std::nullopt, "", false), std::nullopt},
        {form(ten, ten, "Away"), VacationProblem::EndNotAfterStart},
        {form(eleven, ten, "Away"), VacationProblem::EndNotAfterStart},
        {form(std::nullopt, Instant{now.seconds - 1, 500}, "Away"), VacationProblem::EndInPast},
        {form(std::nullopt, now, "Away"), VacationProblem::EndInPast},
        {form(std::nullopt, Instant{now.seconds, 501}, "Away"), std::nullopt},
        {form(std::nullopt, std::nullopt, " \t\xE3\x80\x80 "), VacationProblem::EmptyText},
        {form(Instant{now.seconds - 100, 0}, Instant{now.seconds - 200, 0}, "Away"),
         VacationProblem::EndNotAfterStart},
        {form(Instant{now.seconds - 100, 0}, eleven, "Away"), std::nullopt},
        {form(ten, eleven, ""), VacationProblem::EmptyText},
        {form(ten, std::nullopt, "Away"), std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(vacation::check_vacation(cases[i].v, now), cases[i].expected) << "case " << i;
    }
    EXPECT_EQ(vacation::problem_text(VacationProblem::EmptyText).key, "mail-vacation-empty-text");
    EXPECT_EQ(vacation::problem_text(VacationProblem::EndInPast).english,
              "The end lies in the past.");
    EXPECT_EQ(vacation::problem_text(VacationProblem::EndNotAfterStart).german,
              "Das Ende liegt nicht nach dem Beginn.");
}

TEST(Portal, AppStates) {
    EXPECT_EQ(portal::parse_app_state(" bereit "), AppState::Ready);
    EXPECT_EQ(portal::parse_app_state("gestoert"), AppState::Disturbed);
    EXPECT_EQ(portal::parse_app_state("einrichtung\n"), AppState::SettingUp);
    EXPECT_EQ(portal::parse_app_state("Bereit"), AppState::Other);
    EXPECT_EQ(portal::parse_app_state(""), AppState::Other);
}

namespace {
PortalApp app(std::string id, std::optional<std::string> url, AppState state,
              std::optional<std::string> hint = std::nullopt) {
    return {id,    "Name " + id, "Generic " + id, "icon-" + id, std::move(url), std::move(hint),
            false, state};
}
} // namespace

TEST(Portal, StartPage) {
    EXPECT_TRUE(portal::launcher_entries(std::nullopt, std::nullopt).empty());
    EXPECT_TRUE(portal::launcher_entries("http://portal.example.org", std::nullopt).empty());
    const auto entries =
        portal::launcher_entries("  https://portal.example.org/start ", std::nullopt);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (LauncherEntry{"start", "velkStart", "Startseite", "",
                                         "https://portal.example.org/start", std::nullopt, true}));
}

TEST(Portal, Entries) {
    std::vector<PortalApp> apps = {
        app("mail", " https://mail.example.org/ ", AppState::Ready),
        app("down", "https://down.example.org/", AppState::Disturbed),
        app("new", "https://new.example.org/", AppState::SettingUp),
        app("hinted", "https://x.example.org/", AppState::SettingUp, " Wartung bis 12 Uhr "),
        app("hinted2", "https://x.example.org/", AppState::Disturbed, "Wartung bis 12 Uhr"),
        app("emptyurl", "", AppState::Ready),
        app("nourl", std::nullopt, AppState::Ready, "  "),
        app("httpurl", "http://plain.example.org/", AppState::Ready),
        app("other", "https://o.example.org/", AppState::Other),
    };
    PortalApp tool = app("tool", "https://tool.example.org/", AppState::Ready);
    tool.is_tool = true;
    apps.push_back(tool);
    PortalApp generic_only = app("files", "https://files.example.org/", AppState::Ready);
    generic_only.name = "  ";
    generic_only.generic_name = " Dateien ";
    apps.push_back(generic_only);
    PortalApp nameless = app("nameless", "https://n.example.org/", AppState::Ready);
    nameless.name = "";
    nameless.generic_name = " ";
    apps.push_back(nameless);

    const auto e = portal::launcher_entries(std::nullopt, apps);
    ASSERT_EQ(e.size(), 10u);
    EXPECT_EQ(e[0], (LauncherEntry{"mail", "Name mail", "Generic mail", "icon-mail",
                                   "https://mail.example.org/", std::nullopt, false}));
    const std::pair<std::size_t, std::string_view> statuses[] = {
        {1, "Zurzeit nicht erreichbar"}, {2, "Wird eingerichtet"},
        {3, "Wartung bis 12 Uhr"},       {4, "Wartung bis 12 Uhr"},
        {5, "Zurzeit nicht erreichbar"}, {6, "Zurzeit nicht erreichbar"},
        {7, "Zurzeit nicht erreichbar"}, {8, "Zurzeit nicht erreichbar"},
    };
    for (const auto& [i, status] : statuses) {
        EXPECT_EQ(e[i].url, std::nullopt) << i;
        EXPECT_EQ(e[i].status, std::string(status)) << i;
        EXPECT_FALSE(e[i].is_start);
    }
    EXPECT_EQ(e[9], (LauncherEntry{"files", "Dateien", "", "icon-files",
                                   "https://files.example.org/", std::nullopt, false}));

    const auto with_start = portal::launcher_entries("https://portal.example.org", apps);
    ASSERT_EQ(with_start.size(), 11u);
    EXPECT_TRUE(with_start[0].is_start);
    EXPECT_EQ(with_start[1].id, "mail");
}

TEST(Portal, LauncherState) {
    using namespace portal;
    LauncherState state;
    const std::vector<LauncherEntry> one =
        launcher_entries("https://portal.example.org", std::nullopt);
    EXPECT_EQ(state.apply(one), Applied(ListApplied{true}));
    EXPECT_EQ(state.apply(one), Applied(ListApplied{false}));

    auto changed = one;
    changed[0].status = "";
    EXPECT_EQ(state.apply(changed), Applied(ListApplied{true}));
    EXPECT_EQ(state.apply(std::vector<LauncherEntry>{}), Applied(ListApplied{true}));
    EXPECT_EQ(state.apply(std::vector<LauncherEntry>{}), Applied(ListApplied{false}));

    const LoadFailure status503 = load_failure::Unavailable{reason::HttpStatus{503}};
    const LoadFailure status502 = load_failure::Unavailable{reason::HttpStatus{502}};
    const LoadFailure transport = load_failure::Unavailable{reason::Transport{}};
    const LoadFailure malformed = load_failure::Malformed{};
    EXPECT_EQ(state.apply(status503), Applied(status503));
    EXPECT_EQ(state.apply(status503), Applied(std::monostate{}));
    EXPECT_EQ(state.apply(status502), Applied(status502));
    EXPECT_EQ(state.apply(transport), Applied(transport));
    EXPECT_EQ(state.apply(transport), Applied(std::monostate{}));
    EXPECT_EQ(state.apply(malformed), Applied(malformed));
    EXPECT_EQ(state.apply(malformed), Applied(std::monostate{}));
    // A failure keeps the list; a list clears the failure.
    ASSERT_TRUE(state.list);
    EXPECT_TRUE(state.list->empty());
    EXPECT_EQ(state.apply(std::vector<LauncherEntry>{}), Applied(ListApplied{false}));
    EXPECT_EQ(state.failure, std::nullopt);
    EXPECT_EQ(state.apply(malformed), Applied(malformed));
}
