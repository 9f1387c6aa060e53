/*
 * Checks the models behind the task list's rows, meaning their short facts, spoken label and
 * writability, and the title that goes with a selection or search. One test builds a model from a
 * single hand-made task, another turns the visible groups of a real store into models keyed by
 * href, and the last asks for titles alone. The cases sit in tables that a loop walks. The
 * language is set outside the calls under test, so a test chooses it before it asks for texts.
 */
#include "dates.hpp"
#include "task_store.hpp"

#include <gtest/gtest.h>
#include <ostrel_tasks_ui/task_row.hpp>
#include <vector>

namespace {

using namespace task_store;
namespace row = ostrel_tasks_ui::task_row;
namespace nav = ostrel_tasks_ui::module::nav;
namespace lp = ostrel_tasks_ui::list_pane;
using ostrel_tasks_ui::module::NavSelection;
using ostrel_tasks_ui::module::SmartView;
using ostrel_tasks_ui::module::SortOrder;
using row::MetaItem;
using row::MetaTone;

constexpr Date kToday{2025, 3, 14};
constexpr Date kYesterday{2025, 3, 13};

// Names the text and leaves the other members at their defaults, the look expected of a fact
// without emphasis.
MetaItem plain(std::string text) {
    return {std::move(text)};
}
// The look of a late date on an open task: flagged, in the danger tone and at weight 600.
MetaItem overdue(std::string text) {
    return {std::move(text), true, MetaTone::Danger, 600};
}

// task_of leaves the href empty, but the model's id must equal it, so it is put together here as
// Store::add does: list "/dav/cal/anna/a/" and id "t1" give "/dav/cal/anna/a/t1.ics".
Task make(const Item& item) {
    Task t = task_of(item);
    t.href = item.list + item.id + ".ics";
    return t;
}

TEST(TaskRowModel, FactsAndSpokenLabelFollowTheTask) {
    const auto de = dates::context("de-DE", "Europe/Berlin");
    const auto en = dates::context("en-US", "UTC");
    // Two of the three are done, which gives "2 von 3" in the facts and "2 von 3 Teilschritten
    // erledigt" in the spoken label.
    const std::vector<TaskStep> steps = {{"Bad", true}, {"Küche", true}, {"Flur", false}};
    struct Case {
        const char* name;
        Item item;
        std::optional<std::string> list;
        bool writable;
        std::vector<MetaItem> meta;
        const char* spoken_de;
        const char* spoken_en;
    };
    // The spoken label runs in a fixed order: completed, important, title, list, due date, steps,
    // recurrence, priority. Recurrence and priority are spoken but add nothing to meta. The two
    // tasks due yesterday differ in completion alone, and that turns "Überfällig: Gestern" into a
    // plain "Gestern".
    const std::vector<Case> cases = {
        {"nothing to tell", {"t1", kListA, "Milch"}, std::nullopt, true, {}, "Milch", "Milch"},
        {"open, due yesterday",
         {"t2", kListA, "Einkaufen", kYesterday},
         std::nullopt,
         true,
         {overdue("Überfällig: Gestern")},
         "Einkaufen, Überfällig: Gestern",
         "Einkaufen, Overdue: Yesterday"},
        {"completed, due yesterday",
         {"t3", kListA, "Einkaufen", kYesterday, TaskPriority::Normal, false, Instant{9, 0}},
         std::nullopt,
         true,
         {plain("Gestern")},
         "Erledigt, Einkaufen, Fällig: Gestern",
         "Completed, Einkaufen, Due: Yesterday"},
        {"open, due three days ago",
         {"t4", kListA, "Steuer", Date{2025, 3, 11}},
         std::nullopt,
         true,
         {overdue("Überfällig: Di., 11. März")},
         "Steuer, Überfällig: Di., 11. März",
         "Steuer, Overdue: Tue, Mar 11"},
        {"open, due today",
         {"t5", kListA, "Bericht", kToday},
         std::nullopt,
         true,
         {plain("Heute")},
         "Bericht, Fällig: Heute",
         "Bericht, Due: Today"},
        {"everything at once, in a smart view",
         {"t6",
          kListA,
          "Putzen",
          kToday,
          TaskPriority::High,
          true,
          Instant{9, 0},
          {},
          steps,
          TaskRecurrence::Weekly},
         "Aufgaben",
         true,
         {plain("Aufgaben"), plain("Heute"), plain("2 von 3")},
         "Erledigt, Wichtig, Putzen, Aufgaben, Fällig: Heute, 2 von 3 Teilschritten erledigt, "
         "Wiederkehrend, Priorität: Hoch",
         "Completed, Important, Putzen, Aufgaben, Due: Today, 2 of 3 steps completed, Recurring, "
         "Priority: High"},
        {"read-only, low priority",
         {"t7", kShared, "Fremd", std::nullopt, TaskPriority::Low},
         "Geteilt",
         false,
         {plain("Geteilt")},
         "Fremd, Geteilt, Priorität: Niedrig",
         "Fremd, Geteilt, Priority: Low"},
    };
    for (const Case& c : cases) {
        const Task task = make(c.item);
        // Must come before build, because the model holds finished texts; the previous round left
        // English set.
        dates::use_language("de");
        const auto model = row::TaskRowModel::build(task, c.list, c.writable, kToday, de);
        EXPECT_EQ(model.id, task.href) << c.name;
        EXPECT_EQ(model.title, c.item.title) << c.name;
        EXPECT_EQ(model.meta, c.meta) << c.name;
        EXPECT_EQ(model.spoken, c.spoken_de) << c.name;
        EXPECT_EQ(model.completed, c.item.completed.has_value()) << c.name;
        EXPECT_EQ(model.important, c.item.important) << c.name;
        EXPECT_EQ(model.recurring, c.item.recurrence != TaskRecurrence::None) << c.name;
        EXPECT_EQ(model.writable, c.writable) << c.name;
        EXPECT_EQ(model.priority, static_cast<std::uint8_t>(c.item.priority)) << c.name;
        dates::use_language("en");
        // The second build differs in language and date context, and its spoken label is the part
        // compared.
        EXPECT_EQ(row::TaskRowModel::build(task, c.list, c.writable, kToday, en).spoken,
                  c.spoken_en)
            << c.name;
    }
}

TEST(TaskRowModel, RowsNameTheirListOnlyWhereListsMeetAndAGoneListMakesThemReadOnly) {
    const Store s;
    s.three_lists();
    const std::string mine = s.add({"m", kListA, "Milch"});
    const std::string shared = s.add({"f", kShared, "Fremd"});
    // No list with this href is among the three, so the row has no name to show and is expected to
    // be read-only.
    const std::string orphan = s.add({"g", kHome + "gone/", "Verwaist"});
    const auto de = dates::context("de-DE", "Europe/Berlin");
    dates::use_language("de");
    const auto lists = s->lists();
    struct Case {
        NavSelection nav;
        const char* search;
        std::string href;
        bool writable;
        std::vector<MetaItem> meta;
    };
    // A smart view or a search can mix lists, so there the row names its list; a single selected
    // list does not. A search of blanks counts as none, as the last case shows, and "fremd" finds
    // "Fremd" in another list than the selected one.
    const std::vector<Case> cases = {
        {nav::View{SmartView::All}, "", mine, true, {plain("Aufgaben")}},
        {nav::View{SmartView::All}, "", shared, false, {plain("Geteilt")}},
        {nav::View{SmartView::All}, "", orphan, false, {}},
        {nav::List{kListA}, "", mine, true, {}},
        {nav::List{kShared}, "", shared, false, {}},
        {nav::List{kListA}, "fremd", shared, false, {plain("Geteilt")}},
        {nav::List{kListA}, "  ", mine, true, {}},
    };
    for (const Case& c : cases) {
        const auto groups =
            lp::visible_groups(*s, c.nav, c.search, true, true, SortOrder::Due, kToday, 1);
        const auto rows = row::row_models(groups, c.nav, c.search, lists, kToday, de);
        const auto it = rows.find(c.href);
        // Stops the test here, since the checks below dereference the iterator.
        ASSERT_NE(it, rows.end()) << c.href << " " << c.search;
        EXPECT_EQ(it->second.writable, c.writable) << c.href << " " << c.search;
        EXPECT_EQ(it->second.meta, c.meta) << c.href << " " << c.search;
        // The models are keyed by href, so equal counts mean that each visible task has its own
        // model and that no hidden task got one.
        std::size_t shown = 0;
        for (const auto& g : groups)
            shown += g.tasks.size();
        EXPECT_EQ(rows.size(), shown);
    }
}

TEST(ListTitle, SearchThenViewThenListName) {
    const std::vector<TaskList> lists = {{kListA, "Aufgaben", "anna", true, false},
                                         {kListB, "Einkauf", "anna", true, true}};
    struct Case {
        const char* search;
        NavSelection nav;
        const char* de;
        const char* en;
    };
    // A search wins over the selection once trimmed: "  milch\t" is quoted as "milch", while "   "
    // falls through to the view's name. View names are translated, list names stay as they are,
    // and a list that is not in the table gives an empty title.
    const std::vector<Case> cases = {
        {"milch", nav::List{kListB}, "Suche nach „milch“", "Search for “milch”"},
        {"  milch\t", nav::View{SmartView::MyDay}, "Suche nach „milch“", "Search for “milch”"},
        {"   ", nav::View{SmartView::MyDay}, "Mein Tag", "My Day"},
        {"", nav::View{SmartView::Important}, "Wichtig", "Important"},
        {"", nav::View{SmartView::Planned}, "Geplant", "Planned"},
        {"", nav::View{SmartView::All}, "Alle", "All"},
        {"", nav::View{SmartView::Completed}, "Erledigt", "Completed"},
        {" ", nav::List{kListB}, "Einkauf", "Einkauf"},
        {"", nav::List{kHome + "gone/"}, "", ""},
    };
    for (const Case& c : cases) {
        dates::use_language("de");
        EXPECT_EQ(row::list_title(c.search, c.nav, lists), c.de);
        dates::use_language("en");
        EXPECT_EQ(row::list_title(c.search, c.nav, lists), c.en);
    }
}

} // namespace
