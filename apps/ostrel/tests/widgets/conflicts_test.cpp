/*
 * Drives show_conflicts against a real window and clicks the notifications it puts up. A
 * ConflictFixture owns that window together with a resolver that writes down every choice, so a
 * test reads the outcome from two places: the window's notification list and the recorded pairs.
 * Entries are reached by position, and a click or dismissal shifts the later ones down, so the
 * order of the clicks matters. The tests cover wording in both languages, repeated reports, the
 * choice passed on, dismissal, and resolvers that cannot be called.
 */
#include "host_fixtures.hpp"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel/sources/host/conflicts.hpp>
#include <ostrel_i18n/translator.hpp>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <utility>
#include <vector>

namespace ostrel::sources::host {
namespace {

namespace kit = ui_kit::widgets;

using fixtures::Language;

// A window and a resolver that notes what the store would get, as (id, choice byte).
struct ConflictFixture {
    kit::WindowHandle window = kit::open_window({"velkMail", 900, 700});
    std::vector<std::pair<std::string, int>> resolved;
    // The lambda keeps a pointer to this fixture, so a resolver must not be called after the
    // fixture is gone, and a copied fixture would still record into the first one.
    Resolver resolver =
        std::make_shared<const std::function<void(const std::string&, ConflictChoice)>>(
            [this](const std::string& id, ConflictChoice choice) {
                resolved.emplace_back(id, int(choice));
            });

    ~ConflictFixture() { window.window()->close(); }

    kit::Notifications& list() { return window.window()->root().notifications(); }
    // The position must exist: ids().at throws beyond the end, and the looked-up entry is
    // dereferenced unchecked.
    const kit::Notification& at(std::size_t i) { return *list().find(list().ids().at(i)); }
    // A failed ASSERT leaves only this helper, not the calling test. Pending work runs after the
    // click, so the caller sees the list as the click left it.
    void click(std::size_t i, const char* button) {
        QWidget* widget = list().entry(list().ids().at(i))->button(ui_kit::ElementId(button));
        ASSERT_NE(widget, nullptr) << button;
        QTest::mouseClick(widget, Qt::LeftButton);
        kit::testing::run_pending();
    }
};

// The flag picks the sentence: true gives the "deleted" wording, false the "changed" one. Only the
// second entry is a deletion.
const std::vector<Conflict> kThree = {
    {"ev-1", "Planung Q3", false},
    {"ev-2", "Teamessen", true},
    {"ev-3", "Urlaub", false},
};

TEST(ConflictPrompts, ThreeConflictsGiveThreeNotificationsInListOrderAndARepeatedOneNone) {
    struct Case {
        const char* tag;
        std::string title, changed, deleted, keep, take;
    };
    const Case cases[] = {
        {"de", "Inzwischen anders geändert",
         "\u201ePlanung Q3\u201c wurde inzwischen an anderer Stelle geändert. Welche Fassung soll "
         "gelten?",
         "\u201eTeamessen\u201c wurde inzwischen an anderer Stelle gelöscht. Welche Fassung soll "
         "gelten?",
         "Meine Fassung behalten", "Serverfassung übernehmen"},
        {"en", "Changed elsewhere",
         "\u201cPlanung Q3\u201d was changed elsewhere in the meantime. Which version should "
         "apply?",
         "\u201cTeamessen\u201d was deleted elsewhere in the meantime. Which version should apply?",
         "Keep my version", "Use server version"},
    };
    for (const Case& c : cases) {
        // Set before the fixture, so the texts are built in this language and the window goes
        // before the language does.
        Language language(c.tag);
        ConflictFixture f;
        show_conflicts(kThree, f.resolver, f.window);
        ASSERT_EQ(f.list().size(), 3u);
        EXPECT_EQ(f.at(0).text, c.changed);
        EXPECT_EQ(f.at(1).text, c.deleted);
        EXPECT_NE(f.at(2).text.find("Urlaub"), std::string::npos);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(f.at(i).title, c.title);
            ASSERT_EQ(f.at(i).buttons.size(), 2u);
            EXPECT_EQ(f.at(i).buttons[0].id.str(), "conflict-keep-mine");
            EXPECT_EQ(f.at(i).buttons[0].label, c.keep);
            EXPECT_TRUE(f.at(i).buttons[0].primary);
            EXPECT_EQ(f.at(i).buttons[1].id.str(), "conflict-take-server");
            EXPECT_EQ(f.at(i).buttons[1].label, c.take);
            EXPECT_FALSE(f.at(i).buttons[1].primary);
        }

        // Reported again, with the others: each keeps its one place in the list.
        const auto ids = f.list().ids();
        show_conflicts({kThree[1]}, f.resolver, f.window);
        show_conflicts(kThree, f.resolver, f.window);
        // Comparing the ids covers count, order and identity at once: an entry removed and added
        // again under a new id would fail here.
        EXPECT_EQ(f.list().ids(), ids);
        EXPECT_TRUE(f.resolved.empty());
    }
}

TEST(ConflictPrompts, TakeServerPassesZeroAndKeepMinePassesOneAndEachClickRemovesItsEntry) {
    ConflictFixture f;
    show_conflicts(kThree, f.resolver, f.window);
    f.click(1, "conflict-take-server");
    // Removing position 1 moves the third conflict up, so "Urlaub" is found at position 1 below.
    ASSERT_EQ(f.resolved, (std::vector<std::pair<std::string, int>>{{"ev-2", 0}}));
    ASSERT_EQ(f.list().size(), 2u);
    EXPECT_NE(f.at(0).text.find("Planung Q3"), std::string::npos);
    EXPECT_NE(f.at(1).text.find("Urlaub"), std::string::npos);

    f.click(0, "conflict-keep-mine");
    EXPECT_EQ(f.resolved, (std::vector<std::pair<std::string, int>>{{"ev-2", 0}, {"ev-1", 1}}));
    ASSERT_EQ(f.list().size(), 1u);

    // Dismissed without a choice, a conflict stays in the store and comes back, once.
    QTest::mouseClick(f.list().entry(f.list().ids().at(0))->dismiss_button(), Qt::LeftButton);
    ASSERT_EQ(f.list().size(), 0u);
    show_conflicts({kThree[2]}, f.resolver, f.window);
    show_conflicts({kThree[2]}, f.resolver, f.window);
    EXPECT_EQ(f.list().size(), 1u);
    EXPECT_EQ(f.resolved.size(), 2u);
}

TEST(ConflictPrompts, WithoutAResolverOrWithAnEmptyOneAClickPassesNothingAndTheEntryStillGoes) {
    // The first is a null pointer, the second points to an empty std::function, whose call would
    // throw. A null check on the pointer alone would miss the second.
    const Resolver cases[] = {
        Resolver(),
        std::make_shared<const std::function<void(const std::string&, ConflictChoice)>>(),
    };
    for (const Resolver& resolver : cases) {
        ConflictFixture f;
        show_conflicts({kThree[0], kThree[1]}, resolver, f.window);
        f.click(0, "conflict-keep-mine");
        // Position 0 again: the first click has removed its entry, so this one hits the second
        // conflict.
        f.click(0, "conflict-take-server");
        EXPECT_EQ(f.list().size(), 0u);
        EXPECT_TRUE(f.resolved.empty());
    }
}

} // namespace
} // namespace ostrel::sources::host
