// Loading the mail cache with its rows decoded on several threads, and the engine taking in the
// folder shown first before the others: the same records, lists and counters as one thread
// reading every row in order, bad rows included.
#include "persist_records.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <ostrel_jmap/sync/engine.hpp>
#include <span>

using namespace persist_test;
namespace fs = std::filesystem;
using namespace ostrel_jmap::persist::sqlite;

namespace {

constexpr int kMessages = 3000;
const char* const kFolders[] = {"a/inbox", "a/f2", "b/inbox", "b/f3"};

model::FolderEntry folder_of(const char* id, bool inbox) {
    model::FolderEntry f = folder(id);
    f.folder.account = std::string_view(id).substr(0, 1);
    f.folder.role = inbox ? model::FolderRole::Inbox : model::FolderRole::Other;
    f.folder.total = 750;
    f.folder.unread = 250;
    return f;
}

// Two accounts with two folders each; dates repeat, so equal dates are ordered by id.
WriteBatch fixture() {
    WriteBatch b;
    b.wipe = true;
    b.structure = Structure{{account("a"), account("b")},
                            {folder_of("a/f2", false), folder_of("a/inbox", true),
                             folder_of("b/inbox", true), folder_of("b/f3", false)},
                            {},
                            {},
                            7};
    for (int i = 0; i < kMessages; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "a/m%05d", i);
        Message m = message(id, 1700000000 + (i * 7) % 500);
        m.folder = kFolders[i % 4];
        m.unread = i % 3 == 0;
        b.message_changes.emplace_back(Id(id), m);
    }
    b.outgoing_changes = {{Id("a/~5"), draft("Entwurf")}};
    return b;
}

// The loaded rows taken in row order, a later row of an id in place of an earlier one.
std::map<Id, Message> table_of(const std::vector<Message>& rows) {
    std::map<Id, Message> table;
    for (const Message& m : rows)
        table.insert_or_assign(m.id, m);
    return table;
}

std::vector<Id> list_of(const std::map<Id, Message>& table, const Id& folder) {
    std::vector<Message> in;
    for (const auto& [id, m] : table)
        if (m.folder == folder)
            in.push_back(m);
    std::ranges::sort(in, [](const Message& x, const Message& y) {
        return x.date != y.date ? y.date < x.date : x.id < y.id;
    });
    std::vector<Id> ids;
    for (const Message& m : in)
        ids.push_back(m.id);
    return ids;
}

std::vector<Id> ids_of(const ostrel_core::store::SharedList& list) {
    std::vector<Id> ids;
    for (const auto& m : *list)
        ids.push_back(m->id);
    return ids;
}

// The engine holds exactly `table`, and every folder's list is its part of it in display order.
void expect_engine_holds(sync::Engine& engine, const std::map<Id, Message>& table,
                         const std::string& label) {
    const auto& held = engine.state().messages;
    EXPECT_EQ(held.size(), table.size()) << label;
    for (const auto& [id, m] : table) {
        const auto* found = held.find(id);
        ASSERT_TRUE(found) << label << " " << id.view();
        EXPECT_EQ(**found, m) << label << " " << id.view();
    }
    for (const char* folder : kFolders)
        EXPECT_EQ(ids_of(engine.message_list(Id(folder))), list_of(table, Id(folder)))
            << label << " " << folder;
}

struct Loaded {
    LoadResult result;
    bool set_aside = false;
};

Loaded load_copy(const fs::path& original, const fs::path& dir, std::size_t threads,
                 RowIntake* intake = nullptr) {
    const fs::path path = dir / ("threads-" + std::to_string(threads) + ".sqlite");
    fs::copy_file(original, path, fs::copy_options::overwrite_existing);
    auto cache = open_cache(path, 1 << 28, 1 << 28, Options{.decode_threads = threads});
    Loaded loaded{cache->load(intake), false};
    loaded.set_aside = fs::exists(cache->set_aside_path());
    return loaded;
}

} // namespace

TEST(MailCacheThreads, RowsDecodedOnSeveralThreadsGiveWhatOneThreadGives) {
    struct Case {
        const char* name;
        const char* sql; // run on the written file
        bool damaged;    // the file is set aside
    };
    const Case cases[] = {
        {"good rows", "", false},
        {"an id twice, the later row in another folder",
         "INSERT INTO messages SELECT 'zz', replace(json, '\"a/inbox\"', '\"b/f3\"') "
         "FROM messages WHERE id = 'a/m01200';",
         false},
        {"an id twice within the first folder",
         "INSERT INTO messages SELECT 'zz', replace(json, 'Betreff', 'Zweit') "
         "FROM messages WHERE id = 'a/m00004';",
         false},
        {"a row that is no record", "UPDATE messages SET json = '[1]' WHERE id = 'a/m01500';",
         true},
        {"a row that is no text", "UPDATE messages SET json = X'7B7D' WHERE id = 'a/m02999';",
         true},
        {"invalid UTF-8 before a row that is no record",
         "UPDATE messages SET json = CAST(X'7B2269223A22FF227D' AS TEXT) WHERE id = 'a/m00700';"
         "UPDATE messages SET json = '{not json' WHERE id = 'a/m02100';",
         true},
        // Rows whose only fault is one member of a list or of the sender, in folders other
        // than the one shown first.
        {"a recipient that is no address",
         "UPDATE messages SET json = json_set(json, '$.to', json('[1]')) WHERE id = 'a/m01501';",
         true},
        {"a sender's name that is no text",
         "UPDATE messages SET json = json_set(json, '$.from.name', 5) WHERE id = 'a/m01502';",
         true},
        {"a category that is no text",
         "UPDATE messages SET json = json_set(json, '$.categories', json('[true]')) "
         "WHERE id = 'a/m02003';",
         true},
        {"copies that are no list",
         "UPDATE messages SET json = json_set(json, '$.cc', 'x') WHERE id = 'a/m02007';", true},
        {"a row that is no record before one that is no text",
         "UPDATE messages SET json = '{}' WHERE id = 'a/m00513';"
         "UPDATE messages SET json = X'7B7D' WHERE id = 'a/m02600';",
         true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto path = dir.path / "postfach.sqlite";
        {
            auto cache = open_cache(path);
            ASSERT_TRUE(cache->write(fixture())) << c.name;
        }
        if (*c.sql)
            sqlite3_cli(path, c.sql);
        const Loaded one = load_copy(path, dir.path, 1);
        EXPECT_EQ(one.result.reset, c.damaged) << c.name;
        const std::map<Id, Message> table =
            one.result.cache ? table_of(one.result.cache->messages) : std::map<Id, Message>{};
        sync::Engine reference({});
        if (one.result.cache) {
            reference.merge_loaded_cache(*one.result.cache, false);
            expect_engine_holds(reference, table, std::string(c.name) + ", 1");
        }
        for (const std::size_t threads : {2u, 4u}) {
            const std::string label = std::string(c.name) + ", " + std::to_string(threads);
            // As the program loads: the folder shown first taken in while the rows are read.
            sync::Engine engine({});
            const auto intake = engine.first_folder_intake(false);
            Loaded many = load_copy(path, dir.path, threads, intake.get());
            EXPECT_EQ(many.result.reset, one.result.reset) << label;
            EXPECT_EQ(many.result.error, one.result.error) << label;
            EXPECT_EQ(many.result.dropped, one.result.dropped) << label;
            EXPECT_EQ(many.set_aside, one.set_aside) << label;
            ASSERT_EQ(many.result.cache.has_value(), one.result.cache.has_value()) << label;
            if (!one.result.cache)
                continue;
            EXPECT_EQ(many.result.cache->messages, one.result.cache->messages) << label;
            EXPECT_EQ(many.result.cache->folders, one.result.cache->folders) << label;
            EXPECT_EQ(many.result.cache->accounts, one.result.cache->accounts) << label;
            EXPECT_EQ(many.result.cache->outgoing, one.result.cache->outgoing) << label;
            // The records of one folder share one buffer for its id across the threads.
            const auto& rows = many.result.cache->messages;
            for (std::size_t i = 4; i < rows.size(); ++i) {
                if (rows[i].folder == rows[i - 4].folder) {
                    ASSERT_TRUE(rows[i].folder.same_buffer(rows[i - 4].folder)) << label << i;
                }
            }

            if (!c.damaged) {
                EXPECT_TRUE(intake->holds(Id("a/inbox"), many.result.cache->messages)) << label;
            }
            sync::LoadedRest rest =
                engine.begin_loaded_cache(std::move(*many.result.cache), false, intake.get());
            EXPECT_TRUE(rest.taken) << label;
            engine.finish_loaded_cache(std::move(rest));
            expect_engine_holds(engine, table, label);
            EXPECT_EQ(engine.state().folders, reference.state().folders) << label;
        }
    }
}

TEST(MailCacheThreads, FolderShownFirstIsListedBeforeTheOtherMessagesComeIn) {
    TempDir dir;
    const auto path = dir.path / "postfach.sqlite";
    {
        auto cache = open_cache(path);
        ASSERT_TRUE(cache->write(fixture()));
    }
    // A later row of an inbox message in another folder moves it out of the first list.
    sqlite3_cli(path, "INSERT INTO messages SELECT 'zz', replace(json, '\"a/inbox\"', "
                      "'\"a/f2\"') FROM messages WHERE id = 'a/m00001';");
    // Taken in after the load, and while the rows are read.
    for (const bool early : {false, true}) {
        const std::string label = early ? "taken in while read" : "taken in after the load";
        sync::Engine engine({});
        const auto intake = engine.first_folder_intake(false);
        auto loaded = load_copy(path, dir.path, 4, early ? intake.get() : nullptr).result;
        ASSERT_TRUE(loaded.cache) << label;
        const std::map<Id, Message> table = table_of(loaded.cache->messages);
        std::map<Id, Message> first_only;
        for (const Message& m : loaded.cache->messages)
            if (m.folder == Id("a/inbox"))
                first_only.insert_or_assign(m.id, m);
        EXPECT_EQ(intake->holds(Id("a/inbox"), loaded.cache->messages), early) << label;

        sync::LoadedRest rest =
            engine.begin_loaded_cache(std::move(*loaded.cache), false, intake.get());
        ASSERT_EQ(engine.first_shown_folder(), std::optional(Id("a/inbox"))) << label;
        EXPECT_EQ(engine.state().messages.size(), first_only.size()) << label;
        EXPECT_EQ(ids_of(engine.message_list(Id("a/inbox"))), list_of(first_only, Id("a/inbox")))
            << label;
        EXPECT_TRUE(engine.message_list(Id("b/inbox"))->empty()) << label;
        engine.finish_loaded_cache(std::move(rest));
        expect_engine_holds(engine, table, label + ", after the rest");
    }
}

// What the intake took is used only when it was told of every row of the list taken in, in
// order; else the folder is taken in from the list, with the same result.
TEST(MailCacheThreads, FolderShownFirstTakenInWhileReadOnlyFromTheWholeList) {
    constexpr std::size_t kRows = 5000;
    constexpr std::size_t kChunk = 700;
    enum class Told { InOrder, ChunkLeftOut, TwoChunksSwapped, ChunkInPlaceOfNext, OtherList };
    struct Case {
        const char* name;
        Told told;
        bool one_row_later;  // the list taken in has a row the intake was not told of
        bool other_accounts; // the engine keeps its own accounts
        bool holds;
    };
    const Case cases[] = {
        {"every row told in order", Told::InOrder, false, false, true},
        {"a chunk not told", Told::ChunkLeftOut, false, false, false},
        {"two chunks told the other way round", Told::TwoChunksSwapped, false, false, false},
        {"a chunk told as the next one", Told::ChunkInPlaceOfNext, false, false, false},
        {"told of another list", Told::OtherList, false, false, false},
        {"a row more in the list", Told::InOrder, true, false, false},
        {"the engine's own accounts kept", Told::InOrder, false, true, false},
    };
    for (const Case& c : cases) {
        LoadedCache cache;
        cache.accounts.push_back(account("a"));
        cache.folders = {folder_of("a/f2", false), folder_of("a/inbox", true)};
        cache.messages.reserve(kRows + 1);
        for (std::size_t i = 0; i < kRows; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "a/m%05zu", i % (kRows - 10)); // a few ids twice
            Message m = message(id, 1700000000 + static_cast<std::int64_t>(i * 13 % 900));
            m.folder = i % 3 == 0 ? "a/f2" : "a/inbox";
            cache.messages.push_back(m);
        }
        const std::vector<Message> copy = cache.messages;
        sync::Engine engine(c.other_accounts ? std::vector{account("a")} : std::vector<Account>{});
        const auto intake = engine.first_folder_intake(c.other_accounts);
        intake->start(cache.accounts, cache.folders, kRows);
        const std::vector<Message>& told = c.told == Told::OtherList ? copy : cache.messages;
        std::vector<std::size_t> order; // the chunks' first rows, as told
        for (std::size_t at = 0; at < kRows; at += kChunk)
            order.push_back(at);
        if (c.told == Told::ChunkLeftOut)
            order.erase(order.begin() + 2);
        if (c.told == Told::TwoChunksSwapped)
            std::swap(order[2], order[3]);
        for (const std::size_t at : order) {
            // The rows of the chunk after, said to be this one's.
            const std::size_t rows_at =
                c.told == Told::ChunkInPlaceOfNext && at == 2 * kChunk ? at + kChunk : at;
            intake->placed(std::span(told).subspan(rows_at, std::min(kChunk, kRows - at)), at);
        }
        if (c.one_row_later)
            cache.messages.push_back(message("a/later", 1800000000));
        const std::map<Id, Message> table = table_of(cache.messages);
        EXPECT_EQ(intake->holds(Id("a/inbox"), cache.messages), c.holds) << c.name;

        sync::LoadedRest rest = engine.begin_loaded_cache(std::move(cache), false, intake.get());
        engine.finish_loaded_cache(std::move(rest));
        expect_engine_holds(engine, table, c.name);
    }
}

// Enough rows for the first folder to be taken in stretches side by side: an id met again, in
// the same stretch or a later one, keeps its last row, as when every row is taken in order.
TEST(MailCacheThreads, FolderShownFirstFromManyRowsKeepsTheLastRowOfAnId) {
    constexpr int kRows = 40000;
    struct Case {
        const char* name;
        int again;          // the row whose id comes once more, -1: none
        int after;          // the row the later one follows
        const char* folder; // the later row's folder
    };
    const Case cases[] = {
        {"every id once", -1, 0, "a/inbox"},
        {"again in the same stretch", 2, 10, "a/inbox"},
        {"again in the last stretch", 4, kRows - 3, "a/inbox"},
        {"later in another folder", 6, kRows - 3, "a/f2"},
        {"later in the inbox", 3, kRows - 3, "a/inbox"},
    };
    for (const Case& c : cases) {
        LoadedCache cache;
        cache.accounts.push_back(account("a"));
        cache.folders = {folder_of("a/inbox", true), folder_of("a/f2", false)};
        for (int i = 0; i < kRows; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "a/m%05d", i);
            Message m = message(id, 1700000000 + (i * 7) % 500);
            m.folder = i % 2 == 0 ? "a/inbox" : "a/f2";
            cache.messages.push_back(m);
            if (i == c.after && c.again >= 0) {
                Message later = cache.messages[static_cast<std::size_t>(c.again)];
                later.folder = c.folder;
                later.subject = "später";
                later.date = {1800000000, 0};
                cache.messages.push_back(later);
            }
        }
        const std::map<Id, Message> table = table_of(cache.messages);
        std::map<Id, Message> first_only;
        for (const Message& m : cache.messages)
            if (m.folder == Id("a/inbox"))
                first_only.insert_or_assign(m.id, m);

        sync::Engine engine({});
        sync::LoadedRest rest = engine.begin_loaded_cache(std::move(cache), false);
        const auto& held = engine.state().messages;
        EXPECT_EQ(held.size(), first_only.size()) << c.name;
        for (const auto& [id, m] : first_only) {
            const auto* found = held.find(id);
            ASSERT_TRUE(found) << c.name << " " << id.view();
            EXPECT_EQ(**found, m) << c.name << " " << id.view();
        }
        EXPECT_EQ(ids_of(engine.message_list(Id("a/inbox"))), list_of(first_only, Id("a/inbox")))
            << c.name;
        engine.finish_loaded_cache(std::move(rest));
        expect_engine_holds(engine, table, std::string(c.name) + ", after the rest");
    }
}

// As the mail view picks its first folder: the first account with folders, its inbox, else its
// first folder.
TEST(MailCacheThreads, FolderShownFirstIsTheFirstAccountsInboxElseItsFirstFolder) {
    struct Case {
        std::vector<const char*> accounts;
        std::vector<std::pair<const char*, bool>> folders; // id, inbox
        std::optional<const char*> first;
    };
    const Case cases[] = {
        {{"a", "b"}, {{"b/inbox", true}, {"a/f2", false}, {"a/inbox", true}}, "a/inbox"},
        {{"a", "b"}, {{"a/f2", false}, {"a/f3", false}, {"b/inbox", true}}, "a/f2"},
        {{"c", "b"}, {{"b/f2", false}, {"b/inbox", true}}, "b/inbox"},
        {{"a"}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        LoadedCache cache;
        for (const char* a : c.accounts)
            cache.accounts.push_back(account(a));
        for (const auto& [id, inbox] : c.folders)
            cache.folders.push_back(folder_of(id, inbox));
        sync::Engine engine({});
        engine.merge_loaded_cache(std::move(cache), false);
        const auto first = engine.first_shown_folder();
        EXPECT_EQ(first ? std::optional(std::string(first->view())) : std::nullopt,
                  c.first ? std::optional(std::string(*c.first)) : std::nullopt)
            << (c.first ? *c.first : "none");
    }
}

// Rows often come in the order of their dates, newest or oldest first; the first list is in
// display order either way, equal dates by id, and so it is for rows in no order.
TEST(MailCacheThreads, FolderShownFirstIsInDisplayOrderWhateverTheOrderOfTheRows) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::int64_t>> rows; // id, date
    };
    const Case cases[] = {
        {"newest first", {{"a/m4", 40}, {"a/m1", 30}, {"a/m2", 30}, {"a/m3", 10}}},
        {"oldest first", {{"a/m3", 10}, {"a/m2", 30}, {"a/m1", 30}, {"a/m4", 40}}},
        {"oldest first, ids not reversed",
         {{"a/m3", 10}, {"a/m1", 30}, {"a/m2", 30}, {"a/m4", 40}}},
        {"no order", {{"a/m2", 30}, {"a/m3", 10}, {"a/m4", 40}, {"a/m1", 30}}},
        {"one date", {{"a/m3", 5}, {"a/m1", 5}, {"a/m2", 5}}},
    };
    for (const Case& c : cases) {
        // Taken in after the load, and while the rows are read.
        for (const bool early : {false, true}) {
            LoadedCache cache;
            cache.accounts.push_back(account("a"));
            cache.folders.push_back(folder_of("a/inbox", true));
            std::map<Id, Message> table;
            for (const auto& [id, date] : c.rows) {
                cache.messages.push_back(message(id, date));
                table.insert_or_assign(Id(id), cache.messages.back());
            }
            sync::Engine engine({});
            const auto intake = engine.first_folder_intake(false);
            if (early) {
                intake->start(cache.accounts, cache.folders, cache.messages.size());
                intake->placed(cache.messages, 0);
                ASSERT_TRUE(intake->holds(Id("a/inbox"), cache.messages)) << c.name;
            }
            sync::LoadedRest rest =
                engine.begin_loaded_cache(std::move(cache), false, early ? intake.get() : nullptr);
            EXPECT_EQ(ids_of(engine.message_list(Id("a/inbox"))), list_of(table, Id("a/inbox")))
                << c.name << (early ? ", taken in while read" : "");
            engine.finish_loaded_cache(std::move(rest));
        }
    }
}
