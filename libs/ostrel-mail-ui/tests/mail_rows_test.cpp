/*
 * Checks how MailRows turns stored messages and the extra facts in RowData (settings, draft
 * folders, search hits, answered and fresh ids) into list rows, heights and keys. Test messages
 * pass through a real store in stored(); a MailRows is then built from the filled RowData and
 * asked by index or by key. Row texts come from the language set for the whole process, so tests
 * that compare translated texts set English first. The last test calls row_preview directly,
 * without any rows.
 */
#include <functional>
#include <gtest/gtest.h>
#include <list_fixture.hpp>
#include <memory>
#include <optional>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_mail_ui/category_menu.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/mail_rows.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <string>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace cat = ostrel_mail_ui::categories;
namespace ml = ostrel_ui::message_list;
using namespace ostrel_mail_ui::list;

// The assertion inside returns only from this helper, so a failed language switch marks the test
// as failed but lets the caller run on.
void use_english() {
    ostrel_mail_ui::texts::register_resources();
    ASSERT_TRUE(ostrel_i18n::set_language("en").has_value());
}

// Each category is given as key, shown name and colour index; the key and the name of the second
// differ ("c-red", "Rot"), which shows which of them a chip prints.
DisplaySettings settings_with_categories() {
    DisplaySettings settings;
    settings.categories = std::make_shared<const std::vector<cat::Category>>(
        std::vector<cat::Category>{{"projekt", "Projekt", 3}, {"c-red", "Rot", 0}});
    return settings;
}

// The records as the store hands them out, in the order given.
cs::SharedList stored(std::vector<cs::Message> messages) {
    auto store = std::make_shared<cs::Store>();
    for (const cs::Account& a : two_sources::accounts())
        store->insert_account(a);
    for (const cs::Folder& f : list_fixture::folders())
        store->insert_folder(f);
    std::vector<cs::MessageId> ids;
    for (cs::Message& m : messages) {
        // The id is copied before the next line moves the message away; read afterwards it could
        // be empty.
        ids.push_back(m.id);
        store->insert_message(std::move(m), {});
    }
    // The local store goes away on return, so the shared messages in the list are what keeps the
    // records usable for the rows.
    return std::make_shared<const std::vector<cs::SharedMessage>>(store->messages_by_id(ids));
}

TEST(MailRows, RowsOfTheMessagesCases) {
    use_english();
    const std::int64_t now = list_fixture::now_seconds();
    struct Case {
        const char* name;
        // Edits the message and the row data before the message is stored; whatever it changes is
        // what MailRows gets to see.
        std::function<void(cs::Message&, RowData&)> given;
        std::function<void(MessageRow&)> expected; // changes to the plain row
        // Set for the cases with category chips or an attachment; badge, importance, flags and
        // search hits leave the row at its normal height.
        bool tall = false;
    };
    // The importance cases capture these two by reference, so they are declared before the table
    // and outlive it.
    const ml::Importance high{ml::Importance::Level::High, "High importance"};
    const ml::Importance low{ml::Importance::Level::Low, "Low importance"};
    const std::vector<Case> cases = {
        {"plain", [](cs::Message&, RowData&) {}, [](MessageRow&) {}},
        {"nameless sender shows the address", [](cs::Message& m, RowData&) { m.from.name.reset(); },
         [](MessageRow& r) { r.sender = "carla@example.org"; }},
        {"an empty name is a name", [](cs::Message& m, RowData&) { m.from.name = ""; },
         [](MessageRow& r) { r.sender = ""; }},
        {"sender and subject unchanged",
         [](cs::Message& m, RowData&) {
             m.from.name = "  \"Carla\" ";
             m.subject = "";
         },
         [](MessageRow& r) {
             r.sender = "  \"Carla\" ";
             r.subject = "";
         }},
        {"draft in the other account's drafts",
         [](cs::Message& m, RowData&) { m.folder = cs::FolderId("b/drafts"); },
         [](MessageRow& r) { r.badge = "[Draft]"; }},
        {"answered by an open compose session",
         [](cs::Message& m, RowData& d) { d.answered.insert(m.id); },
         [](MessageRow& r) { r.badge = "[Draft]"; }},
        {"high importance", [](cs::Message& m, RowData&) { m.importance = cs::Importance::High; },
         [&](MessageRow& r) { r.importance = high; }},
        {"low importance", [](cs::Message& m, RowData&) { m.importance = cs::Importance::Low; },
         [&](MessageRow& r) { r.importance = low; }},
        {"unknown category is a grey chip",
         [](cs::Message& m, RowData&) { m.categories = {"Urlaub"}; },
         [](MessageRow& r) {
             // A text that matches no configured category is still shown, under its own wording.
             r.categories = {{"Urlaub", cat::swatch_color(cat::kGrey)}};
         },
         true},
        {"two texts of one category give one chip",
         [](cs::Message& m, RowData&) {
             // "projekt" and "PROJEKT" both lead to the category "Projekt", so case is ignored and
             // three texts give two chips. "c-red" is matched by its key and printed as "Rot".
             m.categories = {"projekt", "PROJEKT", "c-red"};
         },
         [](MessageRow& r) {
             r.categories = {{"Projekt", cat::swatch_color(3)}, {"Rot", cat::swatch_color(0)}};
         },
         true},
        {"attachment makes a tall row", [](cs::Message& m, RowData&) { m.has_attachment = true; },
         [](MessageRow& r) { r.has_attachment = true; }, true},
        {"flags copied",
         [](cs::Message& m, RowData&) {
             m.unread = true;
             m.flagged = true;
         },
         [](MessageRow& r) {
             r.unread = true;
             r.flagged = true;
         }},
        {"search hit shows its snippet and highlights",
         [](cs::Message& m, RowData& d) {
             // Highlights are half-open byte ranges of the UTF-8 snippet. The leading "…" takes
             // three bytes and the space one, so "der" is 4 to 7 and "Bericht" 8 to 15.
             d.hits[m.id] = HitDetail{"… der Bericht …", {{4, 7}, {8, 15}}};
             // A second hit under a foreign id proves that the detail is looked up by the row's
             // own id.
             d.hits[cs::MessageId("other")] = HitDetail{"x", {{0, 1}}};
         },
         [](MessageRow& r) {
             r.preview = "… der Bericht …";
             r.highlights = {{4, 7}, {8, 15}};
         }},
        {"hit of another message leaves the preview",
         [](cs::Message&, RowData& d) {
             d.hits[cs::MessageId("other")] = HitDetail{"x", {}};
         },
         [](MessageRow&) {}},
        {"fresh hit", [](cs::Message& m, RowData& d) { d.fresh.insert(m.id); },
         [](MessageRow& r) { r.fresh = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cs::Message m = two_sources::message("a/m1", "a/inbox", now - 7200);
        m.preview = "Vorschau";
        RowData data;
        data.settings = settings_with_categories();
        // Worked out once and used for both the rows and the expected date, so a test running over
        // midnight cannot disagree with itself.
        data.today = today(data.settings);
        data.draft_folders = {cs::FolderId("a/drafts"), cs::FolderId("b/drafts")};
        // Runs after the defaults are set, so a case can override them, and before stored() takes
        // its copy of the message.
        c.given(m, data);
        data.rows = stored({m});
        const MailRows rows(data);

        // The row of the unchanged message; each case then alters just the fields it is about, so
        // every other field is checked for having stayed the same.
        MessageRow expected;
        expected.id = "a/m1";
        expected.sender = "Carla";
        expected.subject = "Betreff a/m1";
        expected.preview = "Vorschau";
        expected.date = row_date_text(data.settings, data.today, m.date);
        c.expected(expected);
        ASSERT_EQ(rows.len(), 1u);
        EXPECT_EQ(rows.row(0), expected);
        EXPECT_EQ(rows.is_tall(0), c.tall);
        EXPECT_EQ(rows.key(0), "a/m1");
    }
}

TEST(MailRows, TextsFollowTheLanguageAtBuildTime) {
    use_english();
    cs::Message m = two_sources::message("a/m1", "a/drafts", list_fixture::now_seconds());
    m.importance = cs::Importance::High;
    RowData data;
    data.draft_folders = {cs::FolderId("a/drafts")};
    data.rows = stored({m});
    // Built once, under English. The badge asked for again after the switch is German, so row()
    // looks its texts up on each call and the constructor does not fix them.
    const MailRows rows(data);
    EXPECT_EQ(rows.row(0).badge, "[Draft]");
    ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    EXPECT_EQ(rows.row(0).badge, "[Entwurf]");
    EXPECT_EQ(rows.row(0).importance->label, "Wichtigkeit: hoch");
    // The language outlasts the test, so it is set back for those that follow.
    use_english();
}

// Both lookups, the scan of up to 8 keys and the one pass for more, answer alike: the first row
// of each key, nothing for empty or unknown keys, a repeated key found at each of its places.
TEST(MailRows, PositionsOfKeys) {
    std::vector<cs::Message> messages;
    // The dates fall by one second per row, newest first, and the number in the id equals the row
    // index: "a/m05" is row 5.
    for (int i = 0; i < 20; ++i)
        messages.push_back(two_sources::message(list_fixture::inbox_id(i), "a/inbox", 1000 - i));
    RowData data;
    data.rows = stored(messages);
    const MailRows rows(data);
    using Found = std::vector<std::optional<RowIndex>>;
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        Found expected;
    };
    // Eight and nine keys sit on either side of the switch between the two lookups. In the last
    // case "a/m1" is only the beginning of existing ids such as "a/m10" and must find nothing.
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"few, unknown and empty", {"a/m05", "", "x", "a/m00"}, {5, {}, {}, 0}},
        {"few, repeated", {"a/m19", "a/m19"}, {19, 19}},
        {"eight",
         {"a/m07", "a/m06", "a/m05", "a/m04", "a/m03", "a/m02", "a/m01", "a/m00"},
         {7, 6, 5, 4, 3, 2, 1, 0}},
        {"nine",
         {"a/m07", "a/m06", "a/m05", "a/m04", "a/m03", "a/m02", "a/m01", "a/m00", "a/m19"},
         {7, 6, 5, 4, 3, 2, 1, 0, 19}},
        {"many, unknown, empty and repeated",
         {"", "a/m10", "zz", "a/m11", "a/m10", "a/m12", "a/m13", "a/m14", "a/m15", "", "a/m1"},
         {{}, 10, {}, 11, 10, 12, 13, 14, 15, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both functions have to give the same answer, one entry per key in the order of the keys.
        EXPECT_EQ(rows.positions_of(c.keys), c.expected);
        EXPECT_EQ(rows.find_rows(c.keys), c.expected);
    }
    EXPECT_EQ(rows.row_id(19), "a/m19");
    // Twenty rows end at index 19; the index just past them gives no id instead of reading beyond
    // the list.
    EXPECT_EQ(rows.row_id(20), std::nullopt);
}

TEST(MailRows, FirstRowOfADuplicateIdIsFound) {
    // Two sources may list one id twice (a search over folders); both paths take the first row.
    std::vector<cs::Message> messages = {two_sources::message("a/m1", "a/inbox", 3),
                                         two_sources::message("a/m2", "a/inbox", 2)};
    RowData data;
    auto list = stored(messages);
    // The list from stored() is const, so the repeated entry goes into a copy. The rows are then
    // a/m1, a/m2, a/m1, and the id a/m1 sits at 0 and 2.
    auto twice = std::make_shared<std::vector<cs::SharedMessage>>(*list);
    twice->push_back((*list)[0]);
    data.rows = twice;
    const MailRows rows(data);
    // Nine repeats and one more key make ten, enough for the one-pass lookup; the single key below
    // takes the scan. Both must say 0, not 2.
    std::vector<std::string> many(9, "a/m2");
    many.push_back("a/m1");
    EXPECT_EQ(rows.positions_of(std::vector<std::string>{"a/m1"}),
              (std::vector<std::optional<RowIndex>>{0}));
    EXPECT_EQ(rows.positions_of(many).back(), 0u);
}

TEST(MailRows, NoRows) {
    // With no rows, index 0 is already out of range: row, height and key answer with their empty
    // values, so a caller need not check the length first.
    const MailRows rows(RowData{});
    EXPECT_EQ(rows.len(), 0u);
    EXPECT_TRUE(rows.is_empty());
    EXPECT_EQ(rows.row(0), MessageRow{});
    EXPECT_FALSE(rows.is_tall(0));
    EXPECT_EQ(rows.key(0), "");
    EXPECT_EQ(rows.positions_of(std::vector<std::string>{"a"}),
              (std::vector<std::optional<RowIndex>>{std::nullopt}));
}

// A preview that is the source of an HTML-only message shows its text; plain previews, also
// with a lone "<", stay as they are.
TEST(MailRows, PreviewsOfMarkupShowTheirText) {
    struct Case {
        const char* preview;
        const char* shown;
    };
    // Tags act as gaps and runs of blanks shrink to one, hence the space before the comma in "Anna
    // ,". The contents of style, title, script and comments disappear, entities are decoded, and a
    // tag cut off at the end is dropped. Decoding comes after the tags are removed, so "&lt;b&gt;"
    // ends as a visible "<b>".
    const Case cases[] = {
        {"Hallo Anna, die Zahlen sind da.", "Hallo Anna, die Zahlen sind da."},
        {"a < b and c > d", "a < b and c > d"},
        {"<html><head><style>p{color:red}</style><title>T</title></head><body><p>Hallo "
         "<b>Anna</b>,</p><p>Fisch &amp; Chips&nbsp;heute</p>",
         "Hallo Anna , Fisch & Chips heute"},
        {"<div>Kurz<!-- versteckt --> und <br/>gut</div>", "Kurz und gut"},
        {"<p>Offen <b", "Offen"},
        {"<script>alert(1)</script>Text &lt;b&gt;", "Text <b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preview);
        EXPECT_EQ(row_preview(c.preview), c.shown);
    }
}

} // namespace
