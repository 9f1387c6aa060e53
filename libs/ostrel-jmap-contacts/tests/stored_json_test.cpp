// The cache's reader against the parse it stands in for, text by text and through a whole load.

#include "stored_json_samples.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostrel_core/text.hpp>
#include <ostrel_jmap/client/json.hpp>
#include <ostrel_jmap_contacts/persist.hpp>
#include <ostrel_jmap_contacts/stored_json.hpp>
#include <ostrel_store/file.hpp>
#include <unistd.h>

namespace ostrel_jmap_contacts::stored_json {
namespace {

namespace fs = std::filesystem;
using stored_json_samples::identical;

testing::AssertionResult reads_as_the_cache_parse(Reader& reader, std::string_view text) {
    const auto want = ostrel_jmap::client::json::parse(text);
    const auto got = reader.parse(text);
    if (!want && !got)
        return testing::AssertionSuccess();
    if (!want)
        return testing::AssertionFailure() << "read what the cache parse refuses: " << got->dump();
    if (!got)
        return testing::AssertionFailure() << "refused what the cache parse reads";
    return identical(*want, *got);
}

TEST(StoredJson, EveryTextReadsAsTheCacheParseReadsIt) {
    Reader reader;
    const auto texts = stored_json_samples::texts();
    for (const auto& text : texts)
        EXPECT_TRUE(reads_as_the_cache_parse(reader, text)) << text.substr(0, 200);
    // The same reader again, in the other order: kept buffers carry nothing over.
    for (auto it = texts.rbegin(); it != texts.rend(); ++it)
        EXPECT_TRUE(reads_as_the_cache_parse(reader, *it)) << it->substr(0, 200);
}

TEST(StoredJson, TheEdgesThemselves) {
    Reader reader;
    EXPECT_EQ(reader.parse(R"({"a":1,"b":2,"a":3})")->dump(), R"({"a":3,"b":2})");
    EXPECT_TRUE(reader.parse("-0")->is_number_unsigned());
    EXPECT_TRUE(reader.parse("18446744073709551616")->is_number_float());
    EXPECT_EQ(reader.parse(R"("\uD83D\uDE00")"), Json("😀"));
    EXPECT_FALSE(reader.parse(R"("\uD800\u0041")"));
    EXPECT_FALSE(reader.parse("\"\xed\xa0\x80\""));
    EXPECT_TRUE(reader.parse(stored_json_samples::nested(127, "[", "]")));
    EXPECT_FALSE(reader.parse(stored_json_samples::nested(128, "[", "]")));
    EXPECT_FALSE(reader.parse(""));
    EXPECT_FALSE(reader.parse("{} x"));
}

// A cache file whose card rows are the sample texts, good and bad, more of them than one thread
// reads at load: the load keeps exactly the rows the cache parse reads, with the same values. (The
// store takes a file with a row that is not UTF-8 for damaged as a whole, so those are left out.)
class StoredJsonLoad : public testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "ostrel-contacts.XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir = templ;
        path = dir / "kontakte.sqlite";
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    fs::path path;
};

TEST_F(StoredJsonLoad, KeepsTheCardsTheCacheParseReads) {
    std::vector<std::string> texts;
    for (auto& text : stored_json_samples::texts())
        if (ostrel_core::text::is_valid_utf8(text) && text.size() < 4096)
            texts.push_back(std::move(text));
    {
        auto store = ostrel_store::file::Store::open(path);
        ASSERT_TRUE(store);
        ostrel_store::file::WriteBatch b;
        b.meta.emplace_back("small", R"({"accounts":[{"id":"me","personal":true}]})");
        for (std::size_t i = 0; i < 2100; ++i)
            b.docs.push_back({"card", "me/c" + std::to_string(i), texts[i % texts.size()]});
        b.docs.push_back({"card", "no-slash", R"({"id":"x"})"});
        ASSERT_TRUE((*store)->write(b));
    }
    std::vector<state::CardEntry> want;
    {
        auto store = ostrel_store::file::Store::open(path);
        ASSERT_TRUE(store);
        const auto snap = (*store)->load();
        ASSERT_TRUE(snap);
        for (const auto& [id, text] : snap->docs_of_kind("card")) {
            const auto parts = state::split_key(id);
            auto raw = ostrel_jmap::client::json::parse(text);
            if (parts && raw)
                want.push_back({std::string(parts->first), std::string(parts->second),
                                std::move(*raw), nullptr});
        }
    }
    auto shared = std::make_shared<state::Shared>(std::vector<state::ContactsAccount>{}, false);
    ASSERT_EQ(persist::start(shared, path), persist::CacheStart::Applied);
    shared->writer()->shutdown();
    const auto loaded = shared->with_state([](state::ContactsState& s) { return s; });
    // The index laid out by the load is the one built from nothing.
    EXPECT_TRUE(loaded.search_cache.index == loaded.prepare_from_scratch());
    const auto& cards = loaded.cards;
    ASSERT_EQ(cards.size(), want.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i].key(), want[i].key());
        EXPECT_TRUE(identical(want[i].raw, cards[i].raw)) << want[i].key();
    }
}

} // namespace
} // namespace ostrel_jmap_contacts::stored_json
