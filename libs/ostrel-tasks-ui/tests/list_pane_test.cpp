/*
 * Checks which tasks the list pane shows, and in which groups and order, against expected results
 * written out by hand. Most tests load one shared set of fifteen tasks into a real store, ask for
 * the visible groups and reduce each group to a line of short ids, so that a comparison covers
 * selection, grouping and sorting at once. Today's date and the first weekday are passed in, which
 * keeps the results independent of the clock. The remaining tests take the parts separately: due
 * buckets, title folding, sidebar counts and list roles, and the status line.
 */
#include "task_store.hpp"

#include <gtest/gtest.h>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_tasks_ui/list_pane.hpp>
#include <ostrel_tasks_ui/texts.hpp>
#include <string>
#include <vector>

namespace {

using namespace task_store;
namespace lp = ostrel_tasks_ui::list_pane;
namespace nav = ostrel_tasks_ui::module::nav;
using lp::GroupKind;
using ostrel_tasks_ui::module::NavSelection;
using ostrel_tasks_ui::module::SmartView;
using ostrel_tasks_ui::module::SortOrder;
using P = TaskPriority;

constexpr Date kToday{2025, 3, 12}; // a Wednesday
// Weekdays count from Monday as 1 to Sunday as 7; the bucket tests pass a bare 3 for Wednesday in
// the same numbering.
constexpr std::uint8_t kMonday = 1, kSunday = 7;

// Today Wednesday 12 March; with Sunday first this week ends on Saturday the 15th.
void fill(const Store& s) {
    // The lists go in before the tasks, which refer to them by href.
    s.three_lists();
    // The rows are built to collide. c1 and c2 share a completion instant, as do c3 and c4, so the
    // id has to decide. o3 to o6 share a due day and a priority, so the title has to decide. The
    // last pair of numbers is the creation instant; it rises down the table except for o11, whose
    // 50 makes it the oldest. Changing a row shifts expected lines and counts in several tests.
    const std::vector<Item> items = {
        {"o1", kListB, "Einkaufen", Date{2025, 3, 11}, P::Normal, false, {}, {100, 0}},
        {"o2", kListA, "Bericht", kToday, P::High, true, {}, {200, 0}},
        {"c1", kListA, "Rechnung", kToday, P::Normal, false, Instant{5000, 0}, {300, 0}},
        {"c2",
         kListA,
         "Altpapier",
         Date{2025, 3, 11},
         P::Normal,
         false,
         Instant{5000, 0},
         {400, 0}},
        {"o3", kListB, "Straße", Date{2025, 3, 16}, P::Normal, false, {}, {500, 0}},
        {"o4", kListB, "Strasse", Date{2025, 3, 16}, P::Normal, false, {}, {600, 0}},
        {"o5", kListA, "Strauch", Date{2025, 3, 16}, P::Normal, false, {}, {700, 0}},
        {"o6", kListA, "Strasbourg", Date{2025, 3, 16}, P::Normal, false, {}, {800, 0}},
        {"o7", kListA, "Zahnarzt", Date{2025, 3, 20}, P::High, false, {}, {900, 0}},
        {"o8", kListA, "Arzt", Date{2025, 3, 20}, P::Normal, true, {}, {1000, 0}},
        {"o9", kListB, "Arzt", Date{2025, 3, 20}, P::Normal, false, {}, {1100, 0}},
        {"o10", kShared, "Fremd", std::nullopt, P::Low, false, {}, {1200, 0}},
        {"o11", kListA, "Morgen", Date{2025, 3, 13}, P::Normal, false, {}, {50, 0}},
        {"c3", kListB, "Äpfel", std::nullopt, P::Normal, false, Instant{6000, 0}, {1300, 0}},
        {"c4", kListB, "apfel", std::nullopt, P::Normal, false, Instant{6000, 0}, {1400, 0}},
    };
    for (const Item& item : items)
        s.add(item);
}

// "overdue: o1" per group.
std::vector<std::string> shown(const std::vector<lp::TaskGroup>& groups) {
    // Groups and tasks keep the order they arrive in, so comparing these lines also checks the
    // sorting.
    std::vector<std::string> out;
    for (const lp::TaskGroup& g : groups) {
        // The group id is used rather than its title, so the lines do not depend on the language
        // that is set.
        std::string line(lp::group_id(g.kind));
        line += ':';
        for (const Task& t : g.tasks)
            line += ' ' + short_id(t.href);
        out.push_back(line);
    }
    return out;
}

// In the Sunday-first planned case, 16 March sorts as o6 o4 o3 o5: "strasbourg" comes before
// "strasse", which comes before "strauch". o4 and o3 share the key "strasse", so the bytes decide,
// and the "s" of "Strasse" (0x73) is below the first byte of "ß" (0xC3). On 20 March o7 leads by
// its high priority, and o8 and o9, equal in title and priority, fall back to their ids.
TEST(VisibleGroups, ViewsListsAndSearchSelectSortAndGroup) {
    const Store s;
    fill(s);
    // With `flat` the open tasks form a single "all" group, while completed ones keep their own
    // group after it.
    struct Case {
        const char* name;
        NavSelection nav;
        const char* search;
        bool flat;
        bool show_completed;
        SortOrder order;
        std::uint8_t first_weekday;
        std::vector<std::string> expected;
    };
    // Three rules meet in this table. My Day takes a completed task by its due date, so c1, due
    // today, is in and c2, due the day before, is out. The completed view lists its tasks even
    // when `show_completed` is false, but a search made there obeys the flag. A search also
    // overrides the chosen list: "strasse" with kListA chosen finds o4 and o3, which are both in
    // kListB.
    const std::vector<Case> cases = {
        {"my day: open up to today, completed only when due today",
         nav::View{SmartView::MyDay},
         "",
         false,
         true,
         SortOrder::Due,
         kSunday,
         {"overdue: o1", "today: o2", "completed: c1"}},
        {"my day without completed",
         nav::View{SmartView::MyDay},
         "",
         false,
         false,
         SortOrder::Due,
         kSunday,
         {"overdue: o1", "today: o2"}},
        {"important",
         nav::View{SmartView::Important},
         "",
         false,
         true,
         SortOrder::Due,
         kSunday,
         {"today: o2", "next-week: o8"}},
        {"planned, Sunday first: the coming Sunday is next week; equal days by priority, title, "
         "id; \"Straße\" as \"strasse\"",
         nav::View{SmartView::Planned},
         "",
         false,
         true,
         SortOrder::Due,
         kSunday,
         {"overdue: o1", "today: o2", "tomorrow: o11", "next-week: o6 o4 o3 o5 o7 o8 o9",
          "completed: c1 c2"}},
        {"planned, Monday first: the coming Sunday is this week",
         nav::View{SmartView::Planned},
         "",
         false,
         false,
         SortOrder::Due,
         kMonday,
         {"overdue: o1", "today: o2", "tomorrow: o11", "this-week: o6 o4 o3 o5",
          "next-week: o7 o8 o9"}},
        {"all by title, flat",
         nav::View{SmartView::All},
         "",
         true,
         false,
         SortOrder::Title,
         kSunday,
         {"all: o8 o9 o2 o1 o10 o11 o6 o4 o3 o5 o7"}},
        {"completed ignores show completed, latest first, equal instants by id",
         nav::View{SmartView::Completed},
         "",
         false,
         false,
         SortOrder::Due,
         kSunday,
         {"completed: c3 c4 c1 c2"}},
        {"a search in the completed view hides completed matches unless shown",
         nav::View{SmartView::Completed},
         "apfel",
         false,
         false,
         SortOrder::Due,
         kSunday,
         {}},
        {"a search shows completed matches when they are shown",
         nav::View{SmartView::Completed},
         " APFEL ",
         false,
         true,
         SortOrder::Due,
         kSunday,
         {"completed: c3 c4"}},
        {"a search reaches every list while one is chosen",
         nav::List{kListA},
         "strasse",
         false,
         true,
         SortOrder::Due,
         kSunday,
         {"next-week: o4 o3"}},
        {"a list by priority, flat",
         nav::List{kListB},
         "",
         true,
         true,
         SortOrder::Priority,
         kSunday,
         {"all: o1 o4 o3 o9", "completed: c3 c4"}},
        {"a list by creation, latest first",
         nav::List{kListA},
         "",
         true,
         false,
         SortOrder::Created,
         kSunday,
         {"all: o8 o7 o6 o5 o2 o11"}},
        {"a search of spaces is no search",
         nav::List{kShared},
         " \t ",
         false,
         true,
         SortOrder::Due,
         kSunday,
         {"no-date: o10"}},
        {"a list that is gone shows nothing",
         nav::List{kHome + "gone/"},
         "",
         false,
         true,
         SortOrder::Due,
         kSunday,
         {}},
    };
    for (const Case& c : cases) {
        // The search text goes in as typed, blanks and capitals included, because trimming and
        // folding are part of what is checked.
        const auto groups = lp::visible_groups(*s, c.nav, c.search, c.flat, c.show_completed,
                                               c.order, kToday, c.first_weekday);
        EXPECT_EQ(shown(groups), c.expected) << c.name;
    }
}

TEST(VisibleGroups, AnEmptyStoreShowsNoGroupsAndTheCacheGivesTheSameListBack) {
    {
        const Store empty;
        // Groups without tasks are left out altogether, so each view must return an empty list
        // rather than empty headings.
        for (SmartView v : ostrel_tasks_ui::module::smart_views)
            EXPECT_TRUE(lp::visible_groups(*empty, nav::View{v}, "", false, true, SortOrder::Due,
                                           kToday, kMonday)
                            .empty());
    }
    // Declared outside the block because it has to outlive the first store; the reloaded store is
    // compared with it.
    std::vector<lp::TaskGroup> before;
    TempDir dir;
    const auto path = dir.path / "aufgaben.sqlite";
    {
        const Store s;
        fill(s);
        before = lp::visible_groups(*s, nav::View{SmartView::Planned}, "", false, true,
                                    SortOrder::Due, kToday, kSunday);
        s->shutdown(); // waits for the writer's last write
        // The copy comes after the shutdown, so that the last tasks are in the file, and inside
        // the block, where `s` and its path still exist.
        std::filesystem::copy_file(s.path(), path);
    }
    // The written file read by a new store gives the same groups, although it hands its tasks
    // out in another order.
    const TaskStoreHandle again = TaskStoreHandle::create(config(path.string()));
    again.load_cache(path);
    // The planned view leaves out undated tasks such as o10, c3 and c4, so comparing the groups
    // alone would not show that one of them was lost. Eleven open and four completed tasks make
    // 15.
    EXPECT_EQ(again.all_tasks().size(), 15u);
    // Whole groups are compared here, not lines of ids, so the task contents must survive the
    // round trip too.
    EXPECT_EQ(lp::visible_groups(again, nav::View{SmartView::Planned}, "", false, true,
                                 SortOrder::Due, kToday, kSunday),
              before);
    again.shutdown();
}

// A due date is sorted relative to today: past dates are overdue, today and tomorrow have buckets
// of their own, and the rest depend on where the week ends. Tomorrow wins over the week it lies
// in.
TEST(DueBuckets, TheWeekStartsOnTheFirstWeekdayAndTheLastDateHasNoTomorrow) {
    struct Case {
        std::optional<Date> due;
        Date today;
        std::uint8_t first;
        GroupKind expected;
    };
    const Date last{9999, 12, 31};
    // With Monday first the current week is 10 to 16 March, the next one 17 to 23, and the 24th is
    // later. With Sunday first the weeks are 9 to 15 and 16 to 22, so the 16th changes buckets.
    // For 20 December 9999, a Monday, the following week would end in the year 10000; the end is
    // held at 31 December and that day counts as later.
    const std::vector<Case> cases = {
        {std::nullopt, kToday, kMonday, GroupKind::NoDate},
        {Date{2025, 3, 11}, kToday, kMonday, GroupKind::Overdue},
        {Date{1, 1, 1}, kToday, kMonday, GroupKind::Overdue},
        {kToday, kToday, kMonday, GroupKind::Today},
        {Date{2025, 3, 13}, kToday, kMonday, GroupKind::Tomorrow},
        {Date{2025, 3, 15}, kToday, kSunday, GroupKind::ThisWeek},
        {Date{2025, 3, 16}, kToday, kSunday, GroupKind::NextWeek},
        {Date{2025, 3, 22}, kToday, kSunday, GroupKind::NextWeek},
        {Date{2025, 3, 23}, kToday, kSunday, GroupKind::Later},
        {Date{2025, 3, 16}, kToday, kMonday, GroupKind::ThisWeek},
        {Date{2025, 3, 17}, kToday, kMonday, GroupKind::NextWeek},
        {Date{2025, 3, 24}, kToday, kMonday, GroupKind::Later},
        // Wednesday first: today opens the week, so the day after tomorrow is this week and a
        // week later the next.
        {Date{2025, 3, 18}, kToday, 3, GroupKind::ThisWeek},
        {Date{2025, 3, 19}, kToday, 3, GroupKind::NextWeek},
        {last, last, kMonday, GroupKind::Today},
        {Date{9999, 12, 30}, last, kMonday, GroupKind::Overdue},
        {last, Date{9999, 12, 30}, kMonday, GroupKind::Tomorrow},
        // A week end past the last date is the last date, which it then excludes.
        {last, Date{9999, 12, 20}, kMonday, GroupKind::Later},
    };
    // The message prints a due date as month times 100 plus day, so 16 March reads 316 and a
    // missing date -1. The weekday is converted to int because a uint8_t would be printed as a
    // character.
    for (const Case& c : cases)
        EXPECT_EQ(lp::DueBuckets(c.today, c.first).of(c.due), c.expected)
            << (c.due ? int(c.due->month) * 100 + c.due->day : -1) << " first " << int(c.first);

    struct Start {
        Date date;
        std::uint8_t first;
        Date expected;
    };
    // The start is the latest first weekday on or before the date. Wednesday the 12th with
    // Thursday first goes back six days to the 6th, and Saturday 1 March with Monday first crosses
    // into February.
    const std::vector<Start> starts = {
        {kToday, kMonday, Date{2025, 3, 10}},
        {kToday, kSunday, Date{2025, 3, 9}},
        {kToday, 3, kToday},
        {kToday, 4, Date{2025, 3, 6}},
        {Date{2025, 3, 16}, kMonday, Date{2025, 3, 10}},
        {Date{2025, 3, 1}, kMonday, Date{2025, 2, 24}},
    };
    for (const Start& c : starts)
        EXPECT_EQ(lp::week_start(c.date, c.first), c.expected) << int(c.first);
    // No day lies before the first one, so it starts its own week.
    for (std::uint8_t first = 1; first <= 7; ++first)
        EXPECT_EQ(lp::week_start(Date{-9999, 1, 1}, first), (Date{-9999, 1, 1}));
}

TEST(TitleOrder, KeysFoldCaseSharpSAccentsAndMarksAndTiesFallBackToTheBytes) {
    struct Key {
        const char* text;
        const char* expected;
    };
    // The literals with \xFF are split because a following "b" would be read as another hex digit
    // of the escape. The invalid byte itself becomes U+FFFD. The signs ÷ and × stay, although they
    // sit among the accented letters in Unicode.
    const std::vector<Key> keys = {
        {" Straße ", "strasse"},
        {"ÄPFEL", "apfel"},
        {"Œuvre", "oeuvre"},
        {"Æble", "aeble"},
        {"\u1E9E", "ss"}, // capital sharp s
        {"İstanbul", "istanbul"},
        {"e\u0301te\u0300", "ete"},
        {"Łódź Ș Ț Ğ Ř Ď Ñ Ÿ", "lodz s t g r d n y"},
        {"\t\u00A0Ärger\u3000", "arger"},
        {"ΟΔΟΣ", "οδος"},
        {"x÷y × 2", "x÷y × 2"},
        {"a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"   ", ""},
    };
    for (const Key& k : keys)
        EXPECT_EQ(lp::title_key(k.text), k.expected) << k.text;

    // Two tasks titled `a` and `b` listed by title: the one titled `a` first when it orders
    // before, equal titles by their ids, whichever id each has.
    struct Order {
        const char* a;
        const char* b;
        std::strong_ordering expected;
    };
    // Where two keys are equal the bytes of the titles decide: "Bericht" precedes "bericht"
    // because B is 0x42 and b is 0x62. "Äpfel" precedes "Apfelmus" because its key "apfel" is a
    // prefix of the other.
    const std::vector<Order> orders = {
        {"Strasse", "Straße", std::strong_ordering::less},
        {"Straße", "Strauch", std::strong_ordering::less},
        {"Strasbourg", "Straße", std::strong_ordering::less},
        {"apfel", "Äpfel", std::strong_ordering::less},
        {"Äpfel", "Apfelmus", std::strong_ordering::less},
        {"Bericht", "bericht", std::strong_ordering::less},
        {"Arzt", "Arzt", std::strong_ordering::equal},
    };
    for (const Order& o : orders) {
        // Each pair runs twice with the ids swapped, so an order that really came from the ids
        // would fail in one of the two rounds.
        for (const bool a_first_id : {true, false}) {
            // A fresh store per round, since both rounds use the ids t1 and t2.
            const Store s;
            s.three_lists();
            s.add({a_first_id ? "t1" : "t2", kListA, o.a});
            s.add({a_first_id ? "t2" : "t1", kListA, o.b});
            const auto groups = lp::visible_groups(*s, nav::List{kListA}, "", true, false,
                                                   SortOrder::Title, kToday, kMonday);
            // With equal titles the id decides, so `a` comes first exactly when it holds t1.
            // Otherwise the title order decides, whichever id it holds.
            const bool a_shown_first = o.expected == 0 ? a_first_id : o.expected < 0;
            // If `a` is shown first but holds t2, the line reads "all: t2 t1". For the two tasks
            // titled "Arzt" both rounds give "all: t1 t2".
            EXPECT_EQ(shown(groups),
                      std::vector<std::string>{a_shown_first == a_first_id ? "all: t1 t2"
                                                                           : "all: t2 t1"})
                << o.a << " " << o.b << (a_first_id ? "" : ", ids swapped");
        }
    }
    // Both arguments are folded, so the capital needle matches across the space. "strase" does not
    // match, because ß becomes two letters and a double s is not shortened.
    EXPECT_TRUE(lp::folded_contains("Die Straße fegen", "STRASSE F"));
    EXPECT_FALSE(lp::folded_contains("Die Straße fegen", "strase"));
}

TEST(VisibleGroups, EveryOrderEndsInTitleThenId) {
    const Store s;
    s.three_lists();
    // The tasks are added in reverse order of id, so the order of insertion cannot pass for the id
    // order.
    const std::vector<Item> items = {
        {"e", kListA, "Brot", std::nullopt, P::High, false, {}, {10, 0}},
        {"d", kListA, "Brot", std::nullopt, P::High, false, {}, {10, 0}},
        {"c", kListA, "apfel", Date{2025, 3, 2}, P::Low, false, {}, {10, 5}},
        {"b", kListA, "Zeitung", Date{2025, 3, 1}, P::Normal, false, {}, {9, 0}},
        {"a", kListA, "Milch", Date{2025, 3, 2}, P::High, false, {}, {11, 0}},
    };
    for (const Item& item : items)
        s.add(item);
    struct Case {
        SortOrder order;
        std::string expected;
    };
    // By due date b comes first, then a before c on the same day by priority, and the undated d
    // and e last. By priority the dated a precedes the undated d and e. By creation c precedes d
    // and e through the second part of its instant alone, 5 against 0. In all four orders d and e
    // differ only in their ids.
    const std::vector<Case> cases = {
        {SortOrder::Due, "all: b a c d e"},
        {SortOrder::Priority, "all: a d e b c"},
        {SortOrder::Title, "all: c d e a b"},
        {SortOrder::Created, "all: a c d e b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(lp::visible_groups(*s, nav::List{kListA}, "", true, false, c.order,
                                           kToday, kMonday)),
                  std::vector<std::string>{c.expected})
            << int(c.order);
}

TEST(NavModel, CountsOpenTasksPerViewAndListAndSeparatesSharedLists) {
    const Store s;
    fill(s);
    const lp::NavModel model = lp::nav_model(*s, kToday);
    // My Day counts o1 and o2, and Important o2 and o8. Planned counts every open task except the
    // undated o10. Completed is the one view that counts finished tasks.
    const std::array<lp::ViewCount, 5> views = {{{SmartView::MyDay, 2},
                                                 {SmartView::Important, 2},
                                                 {SmartView::Planned, 10},
                                                 {SmartView::All, 11},
                                                 {SmartView::Completed, 4}}};
    EXPECT_EQ(model.views, views);
    // The sizes are asserted, not just expected, because the lines below index into the lists.
    ASSERT_EQ(model.own.size(), 2u);
    EXPECT_EQ(model.own[0].list.href, kListA);
    EXPECT_EQ(model.own[0].role, lp::ListRole::Default);
    // Lists count open tasks only: kListA holds eight tasks, of which c1 and c2 are completed. The
    // counts 6, 4 and 1 add up to the 11 of the view of all tasks.
    EXPECT_EQ(model.own[0].count, 6u);
    EXPECT_EQ(model.own[1].list.name, "Einkauf");
    EXPECT_EQ(model.own[1].role, lp::ListRole::Own);
    EXPECT_EQ(model.own[1].count, 4u);
    ASSERT_EQ(model.shared.size(), 1u);
    EXPECT_EQ(model.shared[0].list.href, kShared);
    EXPECT_EQ(model.shared[0].role, lp::ListRole::Shared);
    EXPECT_EQ(model.shared[0].count, 1u);

    // The default list stays the user's own even where they cannot write to it.
    struct Role {
        bool writable, removable;
        lp::ListRole expected;
    };
    // A list that cannot be removed is the default one whatever its write flag says. Among
    // removable lists, the write flag separates own from shared.
    for (const Role& r : std::vector<Role>{{true, false, lp::ListRole::Default},
                                           {false, false, lp::ListRole::Default},
                                           {true, true, lp::ListRole::Own},
                                           {false, true, lp::ListRole::Shared}})
        EXPECT_EQ(lp::role_of(TaskList{"/l/", "L", "u", r.writable, r.removable}), r.expected);
}

TEST(StatusLine, CountsTheCompletedGroupApartInBothLanguages) {
    const Store s;
    fill(s);
    // The texts are registered before the first lookup, since the status line and the group titles
    // are read from them.
    ostrel_tasks_ui::texts::register_resources();
    // The groups are o1, o2 and the completed c1, which gives 2 open and 1 completed.
    const auto my_day = lp::visible_groups(*s, nav::View{SmartView::MyDay}, "", false, true,
                                           SortOrder::Due, kToday, kSunday);
    ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    EXPECT_EQ(lp::status_text(my_day), "2 offen · 1 erledigt");
    EXPECT_EQ(lp::status_text({}), "0 offen · 0 erledigt");
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
    EXPECT_EQ(lp::status_text(7, 0), "7 open · 0 completed");
    EXPECT_EQ(lp::group_id(GroupKind::NextWeek), "next-week");
    // The group function returns a text key that still has to be translated, unlike the id above,
    // which is fixed.
    EXPECT_EQ(ostrel_i18n::tr(std::string(lp::group_title_key(GroupKind::NoDate))), "No date");
    EXPECT_EQ(ostrel_i18n::tr(std::string(lp::group_title_key(GroupKind::All))), "Tasks");
}

} // namespace
