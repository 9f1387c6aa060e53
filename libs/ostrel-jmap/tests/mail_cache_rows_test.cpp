// Message rows of the mail cache: a row in the writer's form reads in one pass as the record
// written, a row in any other form as the document reader reads it, and a row with one fault is
// refused, on every thread count of the load.
#include "persist_records.hpp"

#include <gtest/gtest.h>
#include <map>
#include <ostrel_jmap/persist/message_row.hpp>
#include <ostrel_jmap/persist/rows.hpp>
#include <test_support/expected.hpp>

using namespace persist_test;
namespace fs = std::filesystem;
using namespace ostrel_jmap::persist::sqlite;
using ostrel_core::store::Importance;

namespace {

// Texts that need every kind of care: escapes the writer gives (quote, backslash, the named
// control characters), one it writes by code point, characters of two to four bytes, nothing.
const char* const kTexts[] = {
    "Rechnung für März",
    "Zitat: \"Angebot\" \\ C:\\Pfad/Datei",
    "Zeile\nZeile\tTab\rZurück\bSeite\f",
    "",
    "Emoji 😀, Note 𝄞, Euro €",
    "Steuer\x01zeichen\x1f",
    "\x7f",
    "ä",
};
constexpr std::size_t kTextCount = std::size(kTexts);

const char* text(std::size_t i) {
    return kTexts[i % kTextCount];
}

Address address(std::size_t i) {
    Address a;
    a.email = std::string("leute") + std::to_string(i % 7) + "@beispiel.de" + text(i % 3);
    if (i % 4 != 0)
        a.name = text(i + 1);
    return a;
}

Message varied(std::size_t i) {
    Message m;
    m.id = "a/m" + std::to_string(i) + (i % 9 == 0 ? std::string(text(i / 9)) : "");
    static const char* const folders[] = {"a/inbox", "a/Überordner", "a/\"zitiert\"", "b/f1"};
    m.folder = folders[i % 4];
    m.from = address(i);
    for (std::size_t k = 0; k < i % 4; ++k)
        m.to.push_back(address(i + k));
    for (std::size_t k = 0; k < i % 3; ++k)
        m.cc.push_back(address(i * 3 + k));
    m.subject = text(i);
    m.preview = text(i / 2);
    for (std::size_t k = 0; k < i % 3; ++k)
        m.categories.push_back(text(i + k));
    static const ostrel_core::store::Instant dates[] = {
        {1700000000, 0},   {1700000000, 500000000}, {0, 1},
        {-62198755200, 0}, {253402300800, 0},       {951782400, 999999999}};
    m.date = dates[i % std::size(dates)];
    m.date.seconds += static_cast<std::int64_t>(i);
    m.unread = i % 2 == 0;
    m.flagged = i % 3 == 0;
    m.has_attachment = i % 5 == 0;
    m.receipt_answered = i % 7 == 0;
    static const Importance levels[] = {Importance::Normal, Importance::Low, Importance::High};
    m.importance = levels[i % 3];
    return m;
}

// Message rows in forms other than the writer's; each reads as the document reader reads it.
std::vector<std::string> other_forms() {
    const auto written = [](const char* id) {
        Message m = varied(5);
        m.id = id;
        return encode(m);
    };
    std::vector<std::string> rows = {
        // Whitespace, another member order, a member given twice, an unknown member, nulls,
        // escapes by code point, missing members that have defaults.
        " " + written("a/x0") + "\n",
        R"({"folder":"a/inbox","id":"a/x1","subject":"s","preview":"p",)"
        R"("date":"2024-03-01T10:00:00+02:00","from":{"email":"x@y"}})",
        R"({"id":"a/x2","folder":"a/inbox","from":{"name":null,"email":"x@y"},"to":null,)"
        R"("cc":[],"subject":"\u00e4\u0041\ud83d\ude00","preview":"","date":"2024-03-01T10:00:00Z",)"
        R"("unread":false,"unread":true,"flagged":null,"has_attachment":false,)"
        R"("categories":[],"importance":"Wichtig","receipt_answered":false,"neu":[1,{"a":2}]})",
        R"({"id":"a/x3","folder":"a/inbox","from":{"email":"x@y","name":"N"},"to":[],"cc":[],)"
        R"("subject":"s","preview":"p","date":"2024-03-01 10:00:00.123456789123z",)"
        R"("unread":true,"flagged":false,"has_attachment":false,"categories":["a"],)"
        R"("importance":"High","receipt_answered":true})",
    };
    // The writer's form with one member in another valid form.
    const char* const ids[] = {"a/x4", "a/x5", "a/x6"};
    const std::pair<const char*, const char*> changes[] = {
        {R"("unread":false)", R"("unread" : false)"},
        {R"("subject":")", R"("subject":"\u0052)"},
        {R"("importance":"High")", R"("importance":"high")"},
    };
    for (std::size_t k = 0; k < std::size(changes); ++k) {
        std::string changed = written(ids[k]);
        const std::string_view from = changes[k].first;
        const auto at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            rows.push_back(changed.replace(at, from.size(), changes[k].second));
    }
    return rows;
}

// The writer's form of a message with one fault each: no reader takes it.
struct Fault {
    const char* name;
    const char* from;
    const char* to;
    bool damage; // a text column that is not UTF-8, which is damage as for any text column
};

Message fault_base() {
    Message m = varied(4); // no recipients, one copy, one category, a sender without a name
    m.date = {1709251200, 0};
    m.flagged = false;
    m.has_attachment = false;
    m.receipt_answered = false;
    return m;
}

const Fault kFaults[] = {
    {"a byte that is no UTF-8", R"("subject":")", "\"subject\":\"\xff", true},
    {"a truncated character", R"("subject":")", "\"subject\":\"\xc3", true},
    {"a raw control character", R"("subject":")", "\"subject\":\"\x01", false},
    {"a raw line break", R"("preview":")", "\"preview\":\"\n", false},
    {"an escape JSON does not know", R"("subject":")", R"("subject":"\q)", false},
    {"a lone surrogate", R"("subject":")", R"("subject":"\ud800)", false},
    {"a date that is no date", R"("date":"2024-03-01T00:00:00Z")",
     R"("date":"2024-02-30T00:00:00Z")", false},
    {"a flag misspelt", R"("flagged":false)", R"("flagged":fals)", false},
    {"a flag that is a number", R"("has_attachment":false)", R"("has_attachment":0)", false},
    {"a name that is a number", R"("name":null)", R"("name":5)", false},
    {"an address that is no object", R"("to":[])", R"("to":["x@y"])", false},
    {"a list not closed", R"("to":[])", R"("to":[)", false},
    {"a category that is no text", R"("categories":[)", R"("categories":[1,)", false},
    {"garbage after the record", R"("receipt_answered":false})", R"("receipt_answered":false}x)",
     false},
    {"a text not closed", R"("receipt_answered":false})", R"("receipt_answered":"x)", false},
    {"a required member missing", R"("subject":"Emoji 😀, Note 𝄞, Euro €",)", "", false},
};

std::string with_fault(const Fault& f, const Id& id = Id("a/m4")) {
    Message m = fault_base();
    m.id = id;
    std::string row = encode(m);
    const std::string_view from = f.from;
    const auto at = row.find(from);
    EXPECT_NE(at, std::string::npos) << f.name;
    return at == std::string::npos ? row : row.replace(at, from.size(), f.to);
}

void insert_rows(const fs::path& path,
                 const std::vector<std::pair<std::string, std::string>>& rows) {
    auto c = open_connection(path);
    ASSERT_THAT(c, test_support::HasValue());
    for (const auto& [id, json] : rows) {
        // A row of a written id keeps its place.
        auto st = c->prepare("INSERT INTO messages(id, json) VALUES (?1, ?2) "
                             "ON CONFLICT(id) DO UPDATE SET json = excluded.json");
        ASSERT_TRUE(st && st->bind_text(1, id) && st->bind_text(2, json) && st->run()) << id;
    }
    c->close();
}

constexpr std::size_t kRows = 1500; // beyond a few chunks of the decode threads

WriteBatch varied_batch() {
    WriteBatch b;
    b.wipe = true;
    b.structure = Structure{{account("a"), account("b")}, {folder("a/inbox")}, {}, {}, 3};
    for (std::size_t i = 0; i < kRows; ++i) {
        Message m = varied(i);
        b.message_changes.emplace_back(m.id, m);
    }
    b.outgoing_changes = {{Id("a/~1"), draft("Entwurf")}};
    return b;
}

LoadResult load_copy(const fs::path& original, const fs::path& dir, std::size_t threads) {
    const fs::path path = dir / ("threads-" + std::to_string(threads) + ".sqlite");
    fs::remove(path);
    fs::copy_file(original, path);
    return open_cache(path, 1 << 28, 1 << 28, Options{.decode_threads = threads})->load();
}

std::map<Id, Message> by_id(const std::vector<Message>& rows) {
    std::map<Id, Message> table;
    for (const Message& m : rows)
        EXPECT_TRUE(table.emplace(m.id, m).second) << m.id.view();
    return table;
}

} // namespace

TEST(MailCacheRows, WritersFormReadsInOnePassAsTheRecordWritten) {
    std::size_t by_code_point = 0;
    for (std::size_t i = 0; i < 200; ++i) {
        const Message m = varied(i);
        const std::string row = encode(m);
        EXPECT_EQ(decode<Message>(row), m) << row;
        EXPECT_EQ(model::from_json_text<Message>(row), m) << row;
        // Only a text the writer escapes by code point takes the document reader.
        if (has_code_point_escape(m)) {
            ++by_code_point;
            EXPECT_FALSE(decode_written(row)) << row;
        } else {
            EXPECT_EQ(decode_written(row), m) << row;
        }
    }
    EXPECT_GT(by_code_point, 0u);
    EXPECT_LT(by_code_point, 200u - by_code_point);
}

TEST(MailCacheRows, OtherFormsReadAsTheDocumentReaderReadsThem) {
    for (const std::string& row : other_forms()) {
        const auto expected = model::from_json_text<Message>(row);
        ASSERT_TRUE(expected) << row;
        EXPECT_EQ(decode<Message>(row), expected) << row;
        if (const auto written = decode_written(row)) {
            EXPECT_EQ(written, expected) << row;
        }
    }
}

TEST(MailCacheRows, RowInTheWritersFormWithOneFaultReadsAsNothing) {
    for (const Fault& f : kFaults) {
        const std::string row = with_fault(f);
        EXPECT_FALSE(decode_written(row)) << f.name;
        EXPECT_FALSE(decode<Message>(row)) << f.name;
        EXPECT_FALSE(model::from_json_text<Message>(row)) << f.name;
    }
}

// Through the file on one, two and four threads: the varied records come back as written, the
// rows in other forms as the document reader reads them.
TEST(MailCacheRows, VariedRowsLoadAsWrittenOnEveryThreadCount) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    ASSERT_TRUE(open_cache(path)->write(varied_batch()));
    std::map<Id, Message> expected = by_id([] {
        std::vector<Message> rows;
        for (std::size_t i = 0; i < kRows; ++i)
            rows.push_back(varied(i));
        return rows;
    }());
    std::vector<std::pair<std::string, std::string>> others;
    for (const std::string& row : other_forms()) {
        auto m = model::from_json_text<Message>(row);
        ASSERT_TRUE(m) << row;
        EXPECT_TRUE(expected.emplace(m->id, *m).second) << row;
        others.emplace_back(std::string(m->id.view()), row);
    }
    insert_rows(path, others);
    for (const std::size_t threads : {1u, 2u, 4u}) {
        const LoadResult r = load_copy(path, dir.path, threads);
        EXPECT_FALSE(r.reset) << threads;
        ASSERT_TRUE(r.cache) << threads;
        EXPECT_EQ(r.cache->messages.size(), expected.size()) << threads;
        EXPECT_EQ(by_id(r.cache->messages), expected) << threads;
        EXPECT_EQ(r.cache->outgoing.size(), 1u) << threads;
    }
}

// One faulty row among many, early or late: the file is set aside with its unsent mail carried
// over, the same on every thread count; a row that is no UTF-8 is damage of the file as any text
// column, any other fault an undecodable row.
TEST(MailCacheRows, FaultyRowInTheWritersFormSetsTheFileAsideOnEveryThreadCount) {
    TempDir written;
    const auto original = written.path / "postfach.sqlite";
    ASSERT_TRUE(open_cache(original)->write(varied_batch()));
    for (const Fault& f : kFaults) {
        for (const std::size_t at : {std::size_t{3}, kRows - 2}) {
            const std::string label = std::string(f.name) + " at " + std::to_string(at);
            TempDir dir;
            const auto path = dir.path / "postfach.sqlite";
            fs::copy_file(original, path);
            const Id id = varied(at).id;
            insert_rows(path, {{std::string(id.view()), with_fault(f, id)}});
            for (const std::size_t threads : {1u, 4u}) {
                const LoadResult r = load_copy(path, dir.path, threads);
                EXPECT_TRUE(r.reset) << label << ", " << threads;
                ASSERT_TRUE(r.error) << label << ", " << threads;
                EXPECT_TRUE(r.error->is_damage()) << label << ", " << threads;
                EXPECT_EQ(std::holds_alternative<StoreError::Corrupt>(r.error->value), !f.damage)
                    << label << ", " << threads;
                ASSERT_TRUE(r.cache) << label << ", " << threads;
                EXPECT_TRUE(r.cache->messages.empty()) << label << ", " << threads;
                EXPECT_EQ(r.cache->outgoing.size(), 1u) << label << ", " << threads;
            }
        }
    }
}
