// Fuzz driver for the mail cache's rows: every stored text reads back in linear time as its
// record or as nothing (message rows through each of their readers alike), a record that reads
// back is written and read again the same, and a cache file holding the text loads (or is set
// aside) without losing the unsent mail beside it.
#include "persist_records.hpp"

#include <gtest/gtest.h>
#include <ostrel_jmap/persist/message_row.hpp>
#include <ostrel_jmap/persist/rows.hpp>
#include <test_support/expected.hpp>
#include <test_support/fuzz.hpp>

namespace fuzz = test_support::fuzz;
using namespace persist_test;
namespace fs = std::filesystem;
using ostrel_jmap::persist::sqlite::decode;
using ostrel_jmap::persist::sqlite::decode_written;
using ostrel_jmap::persist::sqlite::encode;

namespace {

fuzz::Options row_options() {
    fuzz::Options options;
    options.tokens = {"\"",        ":",           ",",         "null",       "true",
                      "-1",        "1e999",       "\\u0000",   "\\ud800",    "\\\"",
                      "\"id\":",   "\"date\":",   "\"to\":",   "\"write\":", "\"progress\":",
                      "\"text\":", "\"folder\":", "\"kind\":", "\xff",       "\xc3\xa4"};
    return options;
}

std::vector<std::string> row_corpus() {
    sync::SyncProgress progress;
    progress.folders = "s1";
    progress.messages = "m-state";
    progress.progress[Id("a/f1")] = {3, false};
    Message m = message("a/m1");
    m.to = {m.from, m.from};
    m.categories = {"wichtig"};
    m.unread = true;
    // In the writer's form with every escape it gives and characters of several bytes.
    Message escaped = message("a/\"m2\"");
    escaped.from.name = "Jörg \"der Zweite\" \\ Müller";
    escaped.cc = {{"a@b", std::nullopt}, {"c@d", "😀"}};
    escaped.subject = "Zeile\nZeile\tTab\r\b\f\x01/€";
    escaped.importance = ostrel_core::store::Importance::High;
    std::vector<std::string> rows = {
        encode(m), encode(escaped), encode(escaped) + " ", encode(m) + "x",
        encode(draft("Entwurf mit Ümlaut")),
        encode(SendState{ostrel_core::store::send_state::Sending{}}), encode(body("Zeile\nZeile")),
        encode(outbox_entry("a/m1")), encode(account("a")), encode(folder("a/f1")),
        encode(progress), model::shared_string_to_json_text(Id("a/F9")),
        // A message row in another member order, with a member given twice, nulls and a
        // member the record does not know.
        R"({"unread":"x","preview":"p","subject":"s","folder":"a/f1","id":"a/m2",)"
        R"("date":"2024-03-01T10:00:00Z","from":{"email":"x@y","name":null},"cc":null,)"
        R"("unread":true,"extra":[1,{"a":2}],"to":[{"email":"z@y"}],"importance":"Low"})",
        "{}", "[]"};
    // The message row with one member changed each: the ways a member can fail to read.
    const std::string text = encode(m);
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {R"("unread":true)", R"("unread":1)"},
             {R"("flagged":false)", R"("flagged":null)"},
             {R"("cc":[])", R"("cc":{})"},
             {R"("cc":[])", R"("cc":[null])"},
             {R"("categories":["wichtig"])", R"("categories":[7])"},
             {R"("importance":"Normal")", R"("importance":2)"},
             {R"("importance":"Normal")", R"("importance":"High")"},
             {R"("subject":)", R"("subject":null,"x":)"},
             {R"("date":")", R"("date":"x)"},
             {R"("name":)", R"("name":3,"n":)"},
             {R"("from":{)", R"("from":"x","f":{)"},
         }) {
        std::string changed = text;
        const auto at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            rows.push_back(changed.replace(at, from.size(), to));
    }
    return rows;
}

// A text that reads back as a record reads back the same after writing that record again.
template <class T> void round_trips(std::string_view text) {
    const std::optional<T> first = decode<T>(text);
    if (!first)
        return;
    const std::optional<T> again = decode<T>(encode(*first));
    ASSERT_TRUE(again) << "its own text does not read back: " << encode(*first);
    EXPECT_EQ(*again, *first);
    if constexpr (std::is_same_v<T, Message>) {
        // The writer's text takes the one pass, unless a text needs an escape by code point.
        EXPECT_EQ(decode_written(encode(*first)).has_value(), !has_code_point_escape(*first))
            << encode(*first);
    }
}

} // namespace

TEST(PersistRowsFuzz, EveryRowReadsBackInLinearTimeAsItsRecordOrNothing) {
    EXPECT_TRUE(fuzz::run(row_corpus(), row_options(), [](std::string_view in) {
        // Message rows are read without a JSON tree; they read as the tree reader reads them,
        // also when the one pass over the writer's form takes them.
        const auto tree = model::from_json_text<Message>(in);
        EXPECT_EQ(decode<Message>(in), tree);
        if (const auto written = decode_written(in)) {
            EXPECT_EQ(written, tree);
        }
        round_trips<Message>(in);
        round_trips<Draft>(in);
        round_trips<SendState>(in);
        round_trips<MessageBody>(in);
        round_trips<Account>(in);
        round_trips<model::FolderEntry>(in);
        round_trips<sync::SyncProgress>(in);
        round_trips<sync::OutboxEntry>(in);
        if (auto id = model::parse_json_text(in)) {
            EXPECT_EQ(model::parse_json_text(model::shared_string_to_json_text(*id)), *id);
        }
    }));
}

// Through the file: a hostile row beside a sound draft either loads, or makes the load set the
// file aside and carry the draft; the draft is never lost and nothing crashes.
TEST(PersistRowsFuzz, HostileRowInTheFileNeverCostsTheUnsentMail) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    fuzz::Options options = row_options();
    options.inputs = 150;
    options.max_size = 16 * 1024;
    options.base_limit = std::chrono::milliseconds(1000);
    EXPECT_TRUE(fuzz::run(row_corpus(), options, [&](std::string_view in) {
        for (const char* suffix : {"", "-wal", "-shm", ".verworfen"})
            fs::remove(path.string() + suffix);
        auto cache = open_cache(path);
        ASSERT_TRUE(cache);
        WriteBatch b;
        b.outgoing_changes = {{Id("a/~1"), draft("Entwurf")}};
        ASSERT_THAT(cache->write(b), test_support::HasValue());
        auto c = sqlite::open_connection(path);
        ASSERT_THAT(c, test_support::HasValue());
        for (const char* sql : {"INSERT INTO messages(id, json) VALUES ('a/x', ?1)",
                                "INSERT INTO outgoing(id, json) VALUES ('a/~2', ?1)"}) {
            auto st = c->prepare(sql);
            ASSERT_TRUE(st && st->bind_text(1, in) && st->run());
        }
        c->close();
        auto loaded = cache->load();
        ASSERT_TRUE(loaded.cache);
        const auto& outgoing = loaded.cache->outgoing;
        EXPECT_TRUE(std::ranges::any_of(outgoing, [](const auto& d) {
            return d.first == Id("a/~1") && d.second == draft("Entwurf");
        }));
        EXPECT_EQ(loaded.reset, !decode<Message>(in) || !decode<Draft>(in));
        if (!loaded.reset) {
            EXPECT_EQ(loaded.cache->messages, std::vector{*decode<Message>(in)});
        }
    }));
}
