/*
 * Checks how the message list's content is rebuilt from a mail source, and how the list state
 * takes it over. The fixture keeps the inputs of a reload as members; a test changes some of them,
 * reloads, and looks at the content or at the list state, whose notifications and selection events
 * are counted. A reload also writes back to the current folder and to the search's merge memory,
 * so the order of reloads within a test matters. Separate tests cover the merging of index and
 * server hits, the trace line, and the step from list rows to message ids.
 */
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <list_fixture.hpp>
#include <memory>
#include <optional>
#include <ostrel_core/search.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/list_reload.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/entity.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace ml = ostrel_ui::message_list;
using namespace ostrel_mail_ui::list;
using list_fixture::inbox_id;
using Strings = std::vector<std::string>;

std::vector<std::string> ids_of(const cs::SharedList& rows) {
    std::vector<std::string> out;
    for (const cs::SharedMessage& m : *rows)
        out.push_back(m->id.str());
    return out;
}

// The module's fields the reload reads, over one of the two sources, and its list state with
// its notifications and selection events counted.
class Reloads : public testing::TestWithParam<bool> {
protected:
    // The members below are initialised before this body runs. English is chosen because the tests
    // compare literal texts such as "[Draft]" and "Top Results".
    Reloads() {
        ostrel_mail_ui::texts::register_resources();
        EXPECT_TRUE(ostrel_i18n::set_language("en").has_value());
        // The id is the one the mailbox gives to messages 7, 17, 27 and 37, so their category is a
        // known one.
        display.categories =
            std::make_shared<const std::vector<ostrel_mail_ui::categories::Category>>(
                std::vector<ostrel_mail_ui::categories::Category>{{"projekt", "Projekt", 3}});
    }

    // Members are initialised in this order, and later ones use earlier ones: the source needs the
    // moment, the current folder needs the source, the list needs the app. The subscriptions come
    // last, so they are destroyed before the counters and the list they refer to.
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    std::int64_t now = list_fixture::now_seconds();
    // The test parameter picks the implementation: true is the engine, false the memory store.
    std::shared_ptr<cs::MailStore> source =
        GetParam() ? list_fixture::engine_source(now) : list_fixture::memory_source(now);
    DisplaySettings display;
    std::optional<cs::Folder> current = source->folder(cs::FolderId("a/inbox"));
    std::string search_text;
    bool all_folders = false;
    ListFilter filter = ListFilter::All;
    bool index = false;
    bool by_date = false;
    SearchState search;
    const ostrel_core::search::SearchQuery* query = nullptr;
    IdSet answered;

    ui_kit::Handle<ml::MessageListState> list = app->make<ml::MessageListState>();
    int notified = 0;
    int selection_events = 0;
    ui_kit::Subscription observed = ui_kit::observe(list, [this] { ++notified; });
    ui_kit::Subscription events =
        ui_kit::subscribe<ml::MessageListEvent>(list, [this](const ml::MessageListEvent& e) {
            if (std::holds_alternative<ml::MessageListEvent::SelectionChanged>(e.value))
                ++selection_events;
        });

    // Reads once and returns the result without touching the list state. The current folder and
    // the search state may still change, which several tests rely on.
    Reload run() {
        ListInputs in{.source = *source,
                      .display = display,
                      .current_folder = current,
                      .search_text = search_text,
                      .search_all_folders = all_folders,
                      .filter = filter,
                      .search_index = index,
                      .search_by_date = by_date,
                      .search = search,
                      .query = query,
                      .answered = answered};
        return reload_rows(in);
    }
    // As the module does: the content, when there is one, goes to the list state.
    void reload_list() {
        // Without content the list state is not updated at all, so a skipped reload causes no
        // notification.
        Reload r = run();
        if (r.content)
            list.update([&](ml::MessageListState& s, ml::MessageListState::Context& ctx) {
                show_content(*r.content, s, ctx);
            });
    }
    // Secondary clicks add to the selection instead of replacing it, so the rows given end up
    // selected together, with the cursor on the last one.
    void select(std::initializer_list<RowIndex> rows) {
        list.update([&](ml::MessageListState& s, ml::MessageListState::Context& ctx) {
            for (RowIndex r : rows)
                s.click_row(r, ml::Click{.secondary = true}, ctx);
        });
    }
    Strings selected() const { return list.read().selected_rows(); }
    // The key a reload accepts for the present inputs. Scope kind 0 goes with the folder's id,
    // kind 1 with the account's, so the inbox gives 0 and "a/inbox". It needs a current folder,
    // and it must be taken again after a change to the text, the scope or the order.
    SearchKey key() const {
        return SearchKey{search_text, std::uint8_t(all_folders ? 1 : 0),
                         all_folders ? current->account : current->id, by_date};
    }
    // The groups must cover the rows exactly, so this sum has to equal the number of rows.
    static std::size_t total(const ListContent& c) {
        std::size_t n = 0;
        for (std::size_t k : c.counts)
            n += k;
        return n;
    }
};

TEST_P(Reloads, FolderModeSharesTheSourcesRecords) {
    Reload r = run();
    ASSERT_TRUE(r.content);
    const ListContent& c = *r.content;
    EXPECT_EQ(r.today, today(display));
    const cs::SharedList listing = source->message_list(cs::FolderId("a/inbox"));
    ASSERT_EQ(c.rows->size(), 40u);
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ((*c.rows)[i], (*listing)[i]) << i; // the same record, not a copy
        // Rows with an attachment (3, 13, 23, 33) or a category (7, 17, 27, 37) are tall.
        EXPECT_EQ(c.row_source->is_tall(i), i % 10 == 3 || i % 10 == 7) << i;
    }
    EXPECT_EQ(c.row_source->data().rows, c.rows);
    EXPECT_EQ(c.row_source->len(), 40u);
    // Three hours apart over five days: several date groups, covering every row in order.
    EXPECT_GE(c.labels.size(), 2u);
    EXPECT_EQ(c.labels.size(), c.counts.size());
    EXPECT_EQ(total(c), 40u);
    // The groups are computed a second time from the same rows and the same day, so the comparison
    // does not depend on when the test runs.
    const auto sections = date_groups(display, r.today, *c.rows);
    ASSERT_EQ(sections.size(), c.labels.size());
    for (std::size_t g = 0; g < sections.size(); ++g) {
        EXPECT_EQ(c.labels[g], sections[g].label);
        EXPECT_EQ(c.counts[g], sections[g].count);
    }
    // The draft folders of both accounts are listed although the current folder belongs to one of
    // them; the badge of a row depends on them.
    EXPECT_EQ(c.row_source->data().draft_folders,
              (std::vector<cs::FolderId>{cs::FolderId("a/drafts"), cs::FolderId("b/drafts")}));
}

TEST_P(Reloads, BlankSearchTextIsFolderMode) {
    // With the index on, only the blank text keeps this reload from being a search.
    index = true;
    search_text = "   ";
    search.key = key(); // even a state of that very text is not used
    Reload r = run();
    ASSERT_TRUE(r.content);
    EXPECT_EQ(ids_of(r.content->rows), ids_of(source->message_list(cs::FolderId("a/inbox"))));
    EXPECT_EQ(total(*r.content), 40u);
    // The merge was never entered, so a later search still counts as the first one.
    EXPECT_FALSE(search.merge.merged);
}

TEST_P(Reloads, FilterKeepsMatchingRowsInOrder) {
    struct Case {
        ListFilter filter;
        bool (*keeps)(int);
    };
    // The predicates repeat the rules by which the mailbox was filled; a change there must be made
    // here too. High importance, for example, keeps 5, 15, 25 and 35.
    const std::vector<Case> cases = {
        {ListFilter::All, [](int) { return true; }},
        {ListFilter::Unread, [](int i) { return i % 2 == 0; }},
        {ListFilter::Flagged, [](int i) { return i % 5 == 0; }},
        {ListFilter::HasAttachment, [](int i) { return i % 10 == 3; }},
        {ListFilter::HighImportance, [](int i) { return i % 10 == 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.filter));
        filter = c.filter;
        // Rising numbers are falling dates, so this loop yields the order of the list, newest
        // first.
        Strings expected;
        for (int i = 0; i < list_fixture::kInbox; ++i)
            if (c.keeps(i))
                expected.push_back(inbox_id(i));
        Reload r = run();
        ASSERT_TRUE(r.content);
        EXPECT_EQ(ids_of(r.content->rows), expected);
        EXPECT_EQ(total(*r.content), expected.size());
    }
}

TEST_P(Reloads, EmptyFolderAndNoFolder) {
    // The archive exists but holds nothing. The result is content with no rows and no groups, not
    // missing content, so the list is really emptied.
    current = source->folder(cs::FolderId("a/archive"));
    Reload r = run();
    ASSERT_TRUE(r.content);
    EXPECT_TRUE(r.content->rows->empty());
    EXPECT_TRUE(r.content->counts.empty());

    // The same holds without a folder: a missing result would leave the old rows on show.
    current.reset();
    r = run();
    ASSERT_TRUE(r.content);
    EXPECT_TRUE(r.content->rows->empty());
    EXPECT_TRUE(r.content->row_source->is_empty());

    // A search without a folder keeps what the list shows.
    index = true;
    search_text = "Betreff";
    EXPECT_FALSE(run().content);
}

TEST_P(Reloads, CurrentFolderIsReadAgain) {
    // Message 0 is one of the 20 unread ones, so marking it read leaves 19.
    const cs::MessageId read(inbox_id(0));
    source->set_unread(std::span(&read, 1), false);
    // Only the effect on the current folder matters here, so the result is dropped.
    run();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->unread, 19u);

    // A folder the source no longer knows keeps its record.
    cs::Folder gone = *current;
    gone.id = cs::FolderId("a/gone");
    current = gone;
    Reload r = run();
    // The whole record is compared, so not even its counters may be reset. The rows are empty all
    // the same.
    EXPECT_EQ(current, gone);
    ASSERT_TRUE(r.content);
    EXPECT_TRUE(r.content->rows->empty());
}

// The two reasons for the badge are tried apart: first a message in a draft folder of the second
// account, then an inbox message whose id is in the answered set. The inbox row next to it shows
// that the others get none.
TEST_P(Reloads, DraftsOfAnyAccountAndAnsweredMessagesCarryTheBadge) {
    current = source->folder(cs::FolderId("b/drafts"));
    Reload r = run();
    ASSERT_TRUE(r.content && r.content->row_source->len() == 1);
    EXPECT_EQ(r.content->row_source->row(0).badge, "[Draft]");

    current = source->folder(cs::FolderId("a/inbox"));
    answered.insert(cs::MessageId(inbox_id(2)));
    r = run();
    EXPECT_EQ(r.content->row_source->row(2).badge, "[Draft]");
    EXPECT_EQ(r.content->row_source->row(1).badge, std::nullopt);
}

TEST_P(Reloads, SelectionSurvivesReloadsByMessageId) {
    reload_list();
    select({4, 9, 12});
    const Strings three = {inbox_id(4), inbox_id(9), inbox_id(12)};
    ASSERT_EQ(selected(), three);
    // Taken after the clicks, which raise events of their own.
    const int events = selection_events;
    const int notes = notified;
    reload_list();
    EXPECT_EQ(selected(), three);
    EXPECT_EQ(selection_events, events); // nothing changed for the user
    // The rows are replaced even when they are equal, so the list notifies once while the
    // selection stays quiet.
    EXPECT_EQ(notified, notes + 1);

    const cs::MessageId doomed(inbox_id(9));
    ASSERT_TRUE(source->delete_messages(std::span(&doomed, 1)).has_value());
    reload_list();
    EXPECT_EQ(selected(), (Strings{inbox_id(4), inbox_id(12)}));
    // Losing one of the three selected messages is a change for the user and raises exactly one
    // event.
    EXPECT_EQ(selection_events, events + 1);

    // Nine selected rows, then a row above them goes: all nine stay, one place higher.
    list.update([](ml::MessageListState& s, ml::MessageListState::Context& ctx) {
        // Messages 4 and 12 are still selected; the secondary clicks below would add to them and
        // give eleven rows.
        s.clear_selection(ctx);
    });
    select({1, 3, 5, 7, 10, 14, 20, 30, 38});
    const Strings nine = selected();
    ASSERT_EQ(nine.size(), 9u);
    const cs::MessageId first(inbox_id(0));
    ASSERT_TRUE(source->delete_messages(std::span(&first, 1)).has_value());
    reload_list();
    EXPECT_EQ(selected(), nine);
    // Each index drops by one, from 1 to 0 and from 38 to 37, while the ids stay the same.
    // Selection by index alone would have moved to the next message.
    EXPECT_EQ(list.read().selected, (std::set<RowIndex>{0, 2, 4, 6, 9, 13, 19, 29, 37}));
    // Row 38 was clicked last, so the cursor must have followed its message to row 37.
    EXPECT_EQ(selected_message(list.read()), cs::MessageId(nine.back()));
}

TEST_P(Reloads, StaleSearchStateChangesNothing) {
    reload_list();
    index = true;
    search_text = "Betreff";
    // There is a hit to show, so only the key can hold the content back.
    search.hits = {cs::MessageId(inbox_id(1))};
    struct Case {
        const char* name;
        std::function<void(SearchKey&)> stale;
    };
    // Each case spoils one part of an otherwise matching key, which shows that all four parts are
    // compared, the text to the letter.
    const std::vector<Case> cases = {
        {"text differs by a space", [](SearchKey& k) { k.text += " "; }},
        {"other scope kind", [](SearchKey& k) { k.scope_kind = 1; }},
        {"other scope id", [](SearchKey& k) { k.scope_id = cs::Id("a/archive"); }},
        {"other order", [](SearchKey& k) { k.by_date = true; }},
    };
    // Compared by identity below: the list must keep the very same row source, not an equal one.
    const auto shown = list.read().source;
    const int notes = notified;
    const cs::MessageId read(inbox_id(0));
    // Done before the loop so that the folder has something new to read: 20 unread become 19.
    source->set_unread(std::span(&read, 1), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchKey k = key();
        c.stale(k);
        search.key = k;
        reload_list();
        EXPECT_EQ(list.read().source, shown);
        EXPECT_EQ(notified, notes);
        EXPECT_EQ(search.merge, MergeMemory{});
        EXPECT_EQ(current->unread, 19u); // the folder is read again all the same
    }
    // No key at all counts as stale too.
    search.key.reset();
    EXPECT_FALSE(run().content);

    // With the matching key the same hit is shown, which proves that the cases above failed on the
    // key alone.
    search.key = key();
    reload_list();
    EXPECT_NE(list.read().source, shown);
    EXPECT_EQ(notified, notes + 1);
    EXPECT_EQ(list.read().selected_rows(), Strings{});
    // Both labels are there although the server found nothing; the second group is just empty.
    EXPECT_EQ(list.read().group_labels, (Strings{"Top Results", "More Results from the Server"}));
}

TEST_P(Reloads, SearchHitsAreCheckedAgainstScopeAndFilter) {
    index = true;
    search_text = "Betreff";
    search.key = key();
    // The order is that of relevance, not of date. Two hits must drop out: "a/gone" is unknown to
    // the source, and message 5 is moved out of the folder below.
    search.hits = {cs::MessageId(inbox_id(6)), cs::MessageId(inbox_id(3)), cs::MessageId("a/gone"),
                   cs::MessageId(inbox_id(5)), cs::MessageId(inbox_id(8))};
    // The range counts bytes, not characters: the ellipsis takes three bytes in UTF-8 and the
    // space one, so the word starts at 4 and ends at 11.
    search.details[cs::MessageId(inbox_id(3))] = HitDetail{"… Betreff …", {{4, 11}}};
    const cs::MessageId moved(inbox_id(5));
    ASSERT_TRUE(source->move_messages(std::span(&moved, 1), cs::FolderId("a/archive")).has_value());

    Reload r = run();
    ASSERT_TRUE(r.content);
    EXPECT_EQ(ids_of(r.content->rows), (Strings{inbox_id(6), inbox_id(3), inbox_id(8)}));
    // Three hits from the index, none from the server.
    EXPECT_EQ(r.content->counts, (std::vector<std::size_t>{3, 0}));
    const MessageRow hit = r.content->row_source->row(1);
    EXPECT_EQ(hit.preview, "… Betreff …");
    EXPECT_EQ(hit.highlights, (std::vector<ml::ByteRange>{{4, 11}}));
    // A hit without details falls back to the message's own preview.
    EXPECT_EQ(r.content->row_source->row(0).preview, "Vorschau 6");
    EXPECT_FALSE(hit.fresh); // the first merge marks nothing

    // The whole account: the moved message is in scope again, and new since the last merge.
    all_folders = true;
    // The scope is part of the key, so without this line the reload would be skipped as stale.
    search.key = key();
    r = run();
    // Message 5 stands before 8 among the hits, but 6, 3 and 8 already have their places, so it
    // goes to the end.
    EXPECT_EQ(ids_of(r.content->rows),
              (Strings{inbox_id(6), inbox_id(3), inbox_id(8), inbox_id(5)}));
    EXPECT_TRUE(r.content->row_source->row(3).fresh);
    EXPECT_FALSE(r.content->row_source->row(0).fresh);

    // The filter narrows the hits, the merge keeps their places.
    filter = ListFilter::Unread;
    r = run();
    EXPECT_EQ(ids_of(r.content->rows), (Strings{inbox_id(6), inbox_id(8)}));
    // The memory still counts all four, so the filter works after the merge and hidden hits return
    // to their places when it is lifted.
    EXPECT_EQ(search.merge.order.size(), 4u);

    // The query's filters must still hold.
    filter = ListFilter::All;
    // The fixture keeps only a pointer to the query, so this object must live through the reload
    // below.
    const auto unread_only = ostrel_core::search::parse_query("is:unread");
    query = &unread_only;
    r = run();
    EXPECT_EQ(ids_of(r.content->rows), (Strings{inbox_id(6), inbox_id(8)}));
}

TEST_P(Reloads, SearchByDateGivesDateGroupsNewestFirst) {
    index = true;
    by_date = true;
    search_text = "Betreff";
    // The order is part of the key, so it has to be set first.
    search.key = key();
    // Given out of order on purpose: a higher number is an older message, so the rows must come as
    // 2, 17, 30.
    search.hits = {cs::MessageId(inbox_id(30)), cs::MessageId(inbox_id(2)),
                   cs::MessageId(inbox_id(17))};
    Reload r = run();
    ASSERT_TRUE(r.content);
    EXPECT_EQ(ids_of(r.content->rows), (Strings{inbox_id(2), inbox_id(17), inbox_id(30)}));
    // The labels are date groups here, in place of the two result groups.
    const auto sections = date_groups(display, r.today, *r.content->rows);
    ASSERT_EQ(r.content->labels.size(), sections.size());
    EXPECT_EQ(r.content->labels.front(), sections.front().label);
    EXPECT_EQ(total(*r.content), 3u);
}

INSTANTIATE_TEST_SUITE_P(BothSources, Reloads, testing::Bool(), two_sources::source_name);

TEST(MergeResults, PlacesKeepFirstAppearance) {
    auto msg = [](const char* id, std::int64_t seconds) {
        return std::make_shared<const cs::Message>(two_sources::message(id, "a/inbox", seconds));
    };
    // The times differ, so the date order is unambiguous: D (40), B (30), C (20), A (10).
    const auto a = msg("A", 10), b = msg("B", 30), c = msg("C", 20), d = msg("D", 40);
    using List = std::vector<cs::SharedMessage>;
    auto ids = [](const List& l) {
        Strings out;
        for (const auto& m : l)
            out.push_back(m->id.str());
        return out;
    };
    auto fresh = [](const IdSet& s) {
        Strings out;
        for (const auto& id : s)
            out.push_back(id.str());
        // Sorted so that the comparison does not depend on the order in which the set is walked.
        std::ranges::sort(out);
        return out;
    };
    // One merge: the hits going in from the index and the server, then the expected groups and the
    // ids expected to be marked as new.
    struct Step {
        List index, server;
        Strings best, more, fresh;
    };
    struct Case {
        const char* name;
        bool by_date;
        std::vector<Step> steps;
    };
    // In the case of the returning hit, A leaves in the second step and loses its place, so the
    // third gives B, A, C. Only C is fresh, because A has been seen before. In the server case D
    // stays in the second group, although the index now lists it first.
    const std::vector<Case> cases = {
        {"first merge marks nothing fresh", false, {{{a, b}, {d}, {"A", "B"}, {"D"}, {}}}},
        {"a result of both is an index hit", false, {{{a}, {a, d}, {"A"}, {"D"}, {}}}},
        {"gone hits leave, new ones are appended and fresh",
         false,
         {{{a, b}, {}, {"A", "B"}, {}, {}}, {{b, c}, {}, {"B", "C"}, {}, {"C"}}}},
        {"a server result stays in more when the index finds it later",
         false,
         {{{a}, {d}, {"A"}, {"D"}, {}}, {{d, a}, {}, {"A"}, {"D"}, {}}}},
        {"a hit that comes back is appended, not fresh",
         false,
         {{{a, b}, {}, {"A", "B"}, {}, {}},
          {{b}, {}, {"B"}, {}, {}},
          {{a, b, c}, {}, {"B", "A", "C"}, {}, {"C"}}}},
        {"date order: all hits newest first, nothing more",
         true,
         {{{a, c}, {d, b}, {"D", "B", "C", "A"}, {}, {}}}},
        {"nothing at all empties the memory",
         false,
         {{{a}, {}, {"A"}, {}, {}}, {{}, {}, {}, {}, {}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // One memory for all steps of a case, since each merge builds on the one before; a new one
        // for the next case.
        MergeMemory memory;
        for (std::size_t s = 0; s < k.steps.size(); ++s) {
            SCOPED_TRACE(s);
            const Step& step = k.steps[s];
            MergedHits merged = merge_results(memory, step.index, step.server, k.by_date);
            EXPECT_EQ(ids(merged.best), step.best);
            EXPECT_EQ(ids(merged.more), step.more);
            EXPECT_EQ(fresh(merged.fresh), step.fresh);
            // The memory keeps places only for present hits. With nothing found it shrinks to
            // zero.
            EXPECT_EQ(memory.order.size(), step.best.size() + step.more.size());
        }
    }
}

// The switch is read once per process, so each side runs in a child of its own.
TEST(ListTrace, LineOnlyWithTheSwitchPresentWhateverItsValue) {
    // In this style the child starts the test program afresh, so the switch cannot have been read
    // there before the statement sets it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto reload_and_exit = [] {
        auto app = ui_kit::App::for_tests();
        auto source = list_fixture::memory_source(list_fixture::now_seconds());
        DisplaySettings display;
        std::optional<cs::Folder> current = source->folder(cs::FolderId("a/inbox"));
        SearchState search;
        IdSet answered;
        ListInputs in{.source = *source,
                      .display = display,
                      .current_folder = current,
                      .search_text = "",
                      .search = search,
                      .answered = answered};
        Reload r = reload_rows(in);
        trace_reload(r.content->rows->size(), r.started);
        // The expected exit needs the child to end by itself; returning from the statement would
        // count as a failure.
        std::exit(0);
    };
    // The statement runs in the child, so the variable does not leak into this process. The text
    // is matched against the child's error output. An empty value is used because presence alone
    // must turn the trace on.
    EXPECT_EXIT(
        {
            setenv("OSTREL_LIST_TRACE", "", 1);
            reload_and_exit();
        },
        testing::ExitedWithCode(0),
        testing::ContainsRegex("Liste neu gelesen: 40 Nachrichten in [0-9]+\\.[0-9][0-9] ms\n"));
    // Removed explicitly, since the child would otherwise inherit the variable from the
    // environment the tests were started in.
    EXPECT_EXIT(
        {
            unsetenv("OSTREL_LIST_TRACE");
            reload_and_exit();
        },
        testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("Liste neu gelesen")));
}

TEST(ListEvents, SelectedAndActivatedMessages) {
    auto app = ui_kit::App::for_tests();
    auto list = app->make<ml::MessageListState>();
    // A new list has no rows, so there is no message under the cursor.
    EXPECT_EQ(selected_message(list.read()), std::nullopt);
    list.update([](ml::MessageListState& s, ml::MessageListState::Context& ctx) {
        std::vector<ml::MessageRow> rows(3);
        rows[0].id = "x";
        rows[1].id = "y";
        rows[2].id = "z";
        // One group label with a count of three, matching the three rows.
        s.replace_rows(std::make_shared<ml::RowList>(rows), {"Today"}, {3}, ctx);
        // A plain click moves the cursor to the second row, whose id the function must return.
        s.click_row(1, ml::Click{}, ctx);
    });
    EXPECT_EQ(selected_message(list.read()), cs::MessageId("y"));
    // A cursor beyond the rows after a shorter list counts as no selection.
    list.update([](ml::MessageListState& s, ml::MessageListState::Context&) { s.cursor = 7; });
    EXPECT_EQ(selected_message(list.read()), std::nullopt);
    EXPECT_EQ(activated_message("a/m1"), cs::MessageId("a/m1"));
}

} // namespace
