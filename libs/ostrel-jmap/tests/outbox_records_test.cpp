// Outbox entries, snapshots, sync progress, local ids.

#include "model_samples.hpp"

#include <gtest/gtest.h>

namespace m = ostrel_jmap::model;
namespace s = ostrel_jmap::sync;
namespace op = ostrel_jmap::model::message_op;
using samples::keys;
using samples::parse;

namespace {

s::OutboxEntry full_entry() {
    s::OutboxEntry e;
    e.write = op::Folder{m::folder_op::Delete{{"acc/mb2"}, m::Id("acc/trash")}};
    e.before = samples::message();
    e.body = samples::body();
    e.outgoing = samples::draft();
    e.snapshot = s::OutboxSnapshot{{samples::folder_entry(), samples::folder_entry()},
                                   {samples::message()},
                                   {"acc/~o1", "acc/e1/~2"}};
    return e;
}

s::SyncProgress progress() {
    s::SyncProgress p;
    p.folders = "mstate";
    p.messages = "estate";
    p.progress.emplace("acc/mb1", s::FetchProgress{50, false});
    p.progress.emplace("acc/mb2", s::FetchProgress{18446744073709551615ull, true});
    return p;
}

} // namespace

TEST(OutboxEntry, RoundTrips) {
    const auto e = full_entry();
    EXPECT_EQ(m::from_json_map<s::OutboxEntry>(m::to_json_map(e)), e);
    EXPECT_EQ(m::from_json_text<s::OutboxEntry>(m::to_json_text(e)), e);
}

TEST(OutboxEntry, OnlyTheOperationSet) {
    s::OutboxEntry e;
    e.write = op::SetFlagged{"acc/e1", true};
    const auto j = m::to_json_map(e);
    EXPECT_EQ(keys(j),
              (std::vector<std::string>{"write", "before", "body", "outgoing", "snapshot"}));
    EXPECT_EQ(m::to_json_text(e),
              R"({"write":{"message":"acc/e1","flagged":true,"art":"SetFlagged"},)"
              R"("before":null,"body":null,"outgoing":null,"snapshot":null})");
    EXPECT_EQ(m::from_json_text<s::OutboxEntry>(m::to_json_text(e)), e);
}

TEST(OutboxEntry, ReaderEdgeCases) {
    const auto e = full_entry();
    m::Json j = m::to_json_map(e);
    j.erase("write");
    EXPECT_FALSE(m::from_json_map<s::OutboxEntry>(j));
    j = m::to_json_map(e);
    j["write"] = nullptr;
    EXPECT_FALSE(m::from_json_map<s::OutboxEntry>(j));
    j = m::to_json_map(e);
    j["write"] = parse(R"({"art": "Nope"})");
    EXPECT_FALSE(m::from_json_map<s::OutboxEntry>(j));
    j = m::to_json_map(e);
    j["before"] = parse(R"({"id": "x"})");
    EXPECT_FALSE(m::from_json_map<s::OutboxEntry>(j));
    j = m::to_json_map(e);
    j["body"] = parse(R"({"html": "x"})");
    EXPECT_FALSE(m::from_json_map<s::OutboxEntry>(j));
    j = m::to_json_map(e);
    j["outgoing"] = 5;
    EXPECT_FALSE(m::from_json_map<s::OutboxEntry>(j));
    j = m::to_json_map(e);
    j["unbekannt"] = parse(R"([1, 2])");
    EXPECT_EQ(m::from_json_map<s::OutboxEntry>(j), e);
    j = m::to_json_map(e);
    j.erase("snapshot");
    j.erase("before");
    const auto partial = m::from_json_map<s::OutboxEntry>(j);
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->snapshot);
    EXPECT_FALSE(partial->before);
    EXPECT_TRUE(partial->body);
}

TEST(OutboxEntry, TextThatIsNoObjectReadsAsNothing) {
    EXPECT_FALSE(m::from_json_text<s::OutboxEntry>("[]"));
    EXPECT_FALSE(m::from_json_text<s::OutboxEntry>("{"));
    EXPECT_FALSE(m::from_json_text<s::OutboxEntry>("null"));
}

TEST(OutboxSnapshot, Reader) {
    EXPECT_EQ(m::from_json_map<s::OutboxSnapshot>(parse("{}")), s::OutboxSnapshot{});
    EXPECT_FALSE(m::from_json_map<s::OutboxSnapshot>(parse(R"({"added": ["a", 1]})")));
    EXPECT_FALSE(m::from_json_map<s::OutboxSnapshot>(parse(R"({"folders": {}})")));
    EXPECT_FALSE(m::from_json_map<s::OutboxSnapshot>(parse(R"({"messages": [{}]})")));
    EXPECT_EQ(keys(m::to_json_map(s::OutboxSnapshot{})),
              (std::vector<std::string>{"folders", "messages", "added"}));
}

TEST(SyncProgress, RoundTripsAndHoldsAnArray) {
    const auto p = progress();
    const auto j = m::to_json_map(p);
    EXPECT_EQ(keys(j), (std::vector<std::string>{"folders", "messages", "progress"}));
    EXPECT_TRUE(j["progress"].is_array());
    EXPECT_EQ(m::from_json_text<s::SyncProgress>(m::to_json_text(p)), p);
    EXPECT_EQ(m::to_json_text(s::SyncProgress{}),
              R"({"folders":null,"messages":null,"progress":[]})");
    s::SyncProgress one;
    one.progress.emplace("f1", s::FetchProgress{3, true});
    EXPECT_EQ(m::to_json_text(one),
              R"({"folders":null,"messages":null,"progress":[["f1",{"fetched":3,"done":true}]]})");
}

TEST(SyncProgress, ReaderEdgeCases) {
    auto read = [](std::string_view text) { return m::from_json_text<s::SyncProgress>(text); };
    EXPECT_EQ(read(R"({"progress": []})"), s::SyncProgress{});
    EXPECT_EQ(read(R"({})"), s::SyncProgress{});
    const auto first = read(R"({"folders": "s1"})");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->folders, "s1");
    EXPECT_EQ(first->messages, std::nullopt);
    const auto no_done = read(R"({"progress": [["f1", {"fetched": 3}]]})");
    ASSERT_TRUE(no_done);
    EXPECT_EQ(no_done->progress.at("f1"), (s::FetchProgress{3, false}));
    EXPECT_EQ(read(R"({"progress": [["f1", {"fetched": 3, "done": null}]]})"), no_done);
    const auto mixed = read(R"({"folders": null, "messages": "e9"})");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->folders, std::nullopt);
    EXPECT_EQ(mixed->messages, "e9");
    for (const char* bad :
         {R"({"progress": [["f1", {"fetched": -1}]]})",
          R"({"progress": [["f1", {"fetched": 2.5}]]})", R"({"progress": [["f1"]]})",
          R"({"progress": [["f1", {}, 1]]})", R"({"progress": [[7, {"fetched": 1}]]})",
          R"({"progress": ["f1"]})", R"({"progress": [["f1", {}]]})",
          R"({"progress": [["f1", {"fetched": null}]]})",
          R"({"progress": [["f1", {"fetched": 1, "done": 0}]]})", R"({"progress": {}})",
          R"({"progress": [["f1", 5]]})", R"({"folders": 5})", R"({"messages": true})", "[]", "5",
          "{"}) {
        EXPECT_FALSE(read(bad)) << bad;
    }
    const auto twice =
        read(R"({"progress": [["f1", {"fetched": 1}], ["f1", {"fetched": 2, "done": true}]]})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->progress.size(), 1u);
    EXPECT_EQ(twice->progress.at("f1"), (s::FetchProgress{2, true}));
}

TEST(SyncProgress, ReadFetchProgress) {
    std::map<m::Id, s::FetchProgress> map;
    EXPECT_TRUE(s::read_fetch_progress(parse(R"([["a", {"fetched": 1}]])"), map));
    EXPECT_EQ(map.size(), 1u);
    EXPECT_FALSE(s::read_fetch_progress(parse(R"({})"), map));
    EXPECT_EQ(keys(m::to_json_map(s::FetchProgress{})),
              (std::vector<std::string>{"fetched", "done"}));
}

TEST(LocalIds, IsDerivedId) {
    EXPECT_TRUE(s::is_derived_id("acc/~1"));
    EXPECT_TRUE(s::is_derived_id("acc/e1/~2"));
    EXPECT_TRUE(s::is_derived_id("acc/~o3"));
    EXPECT_TRUE(s::is_derived_id("acc/~"));
    EXPECT_TRUE(s::is_derived_id("/~"));
    EXPECT_FALSE(s::is_derived_id("acc~/1"));
    EXPECT_FALSE(s::is_derived_id("acc/x~1"));
    EXPECT_FALSE(s::is_derived_id("acc/e1"));
    EXPECT_FALSE(s::is_derived_id("~"));
    EXPECT_FALSE(s::is_derived_id("/"));
    EXPECT_FALSE(s::is_derived_id(""));
}
