// The form problems' texts, the panes of the availability split and the category toggle.
#include <gtest/gtest.h>
#include <ostrel_calendar_ui/context.hpp>
#include <ostrel_calendar_ui/texts.hpp>
#include <ostrel_i18n/translator.hpp>

namespace {

namespace context = ostrel_calendar_ui::context;
using ostrel_calendar_model::validate::EventProblem;
using ostrel_calendar_ui::event_window::FormProblem;

// Registers the texts before choosing German, and does so ahead of each test, so a test that ends
// in English, as the first one does, cannot change what the next one reads. The ASSERT stops a
// test whose language could not be set, since the German comparisons after it would only repeat
// that failure.
class Context : public ::testing::Test {
protected:
    void SetUp() override {
        ostrel_calendar_ui::texts::register_resources();
        ASSERT_TRUE(ostrel_i18n::set_language("de"));
    }
};

TEST_F(Context, EachFormProblemHasItsText) {
    struct Case {
        FormProblem problem;
        const char* german;
    };
    // The six model problems are wrapped in FormProblem::Model, while the last three kinds belong
    // to the form itself. Address carries what was typed, and its text quotes it: "x" comes back
    // as „x“.
    const std::vector<Case> cases = {
        {{FormProblem::Model{EventProblem::TitleMissing}}, "Bitte einen Titel eingeben."},
        {{FormProblem::Model{EventProblem::EndBeforeStart}}, "Das Ende liegt vor dem Beginn."},
        {{FormProblem::Model{EventProblem::RecurrenceWithoutOccurrence}},
         "Die Serie braucht mindestens einen Termin."},
        {{FormProblem::Model{EventProblem::RecurrenceEndsBeforeStart}},
         "Die Serie endet vor ihrem ersten Termin."},
        {{FormProblem::Model{EventProblem::TimeZoneMissing}}, "Dem Termin fehlt die Zeitzone."},
        {{FormProblem::Model{EventProblem::AttendeeAddressInvalid}},
         "Ein Teilnehmer hat keine gültige Adresse."},
        {{FormProblem::RepeatCount{}}, "Bitte eine Anzahl von 1 bis 999 eingeben."},
        {{FormProblem::UntilMissing{}}, "Bitte ein Datum wählen."},
        {{FormProblem::Address{"x"}}, "„x“ ist keine gültige Adresse."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(context::problem_text(c.problem), c.german);
    // The quotation marks belong to the translated text, not to the inserted value, so the same
    // problem kind shows „…“ in German and “…” in English.
    ASSERT_TRUE(ostrel_i18n::set_language("en"));
    EXPECT_EQ(context::problem_text({FormProblem::Address{"bob@"}}),
              "“bob@” is not a valid address.");
}

TEST_F(Context, TheFormFillsAndTheAvailabilityPaneHasItsLimits) {
    const auto panes = context::availability_panes();
    // Stops here on a wrong count, because the lines below index both panes.
    ASSERT_EQ(panes.size(), 2u);
    EXPECT_TRUE(panes[0].spec.fill);
    EXPECT_EQ(panes[0].spec.min, 480);
    EXPECT_EQ(panes[0].spec.max, std::nullopt);
    EXPECT_TRUE(panes[0].label.empty());
    EXPECT_FALSE(panes[1].spec.fill);
    EXPECT_EQ(panes[1].spec.default_width, 640);
    EXPECT_EQ(panes[1].spec.min, 360);
    EXPECT_EQ(panes[1].spec.max, std::nullopt);
    EXPECT_EQ(panes[1].label, "Breite der Verfügbarkeit");
    // The split state takes them as they are: the form fills, the divider controls the pane.
    ostrel_ui::split_panes::SplitPanesState state(panes);
    // Pane 0 takes the space that is left, so divider 0, between panes 0 and 1, has to resize pane
    // 1. That is also why only pane 1 has a default width and a label.
    EXPECT_EQ(state.fill_pane(), 0u);
    EXPECT_EQ(state.controlled_pane(0), 1u);
}

TEST_F(Context, ToggleCategory) {
    using Keywords = std::vector<std::string>;
    struct Case {
        Keywords before;
        const char* name;
        Keywords once, twice;
    };
    // Toggling twice does not always restore the list. Removal takes out the first exact match and
    // adding appends at the end, so {Reise, Kunde} becomes {Kunde} and then {Kunde, Reise}. With
    // Reise stored twice, each toggle removes one copy, leaving {Kunde}. The comparison is
    // case-sensitive: "reise" stays and "Reise" is added beside it.
    const std::vector<Case> cases = {
        {{}, "Reise", {"Reise"}, {}},
        {{"Kunde", "Planung"}, "Reise", {"Kunde", "Planung", "Reise"}, {"Kunde", "Planung"}},
        {{"Reise", "Kunde"}, "Reise", {"Kunde"}, {"Kunde", "Reise"}},
        {{"Reise", "Kunde", "Reise"}, "Reise", {"Kunde", "Reise"}, {"Kunde"}},
        {{"reise"}, "Reise", {"reise", "Reise"}, {"reise"}},
    };
    for (const auto& c : cases) {
        ostrel_calendar_model::event::Event e;
        e.title = "Termin";
        e.keywords = c.before;
        // The event is moved in and the result assigned back, so the second toggle below works on
        // the outcome of the first.
        e = context::toggle_category(std::move(e), c.name);
        EXPECT_EQ(e.keywords, c.once);
        e = context::toggle_category(std::move(e), c.name);
        EXPECT_EQ(e.keywords, c.twice);
        // Toggling must leave the rest of the event alone; the title stands in for it.
        EXPECT_EQ(e.title, "Termin");
    }
}

} // namespace
