#include "engine_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace engine_fixture;
using test_support::HasValue;
using testing::ElementsAre;
namespace scope = ostrel_core::store::search_scope;

namespace {

const s::SearchScope kInbox = scope::Folder{Id("a/inbox")};
const s::SearchScope kAccount = scope::Account{Id("a")};

std::vector<std::string> ids_of(const std::vector<s::SharedMessage>& list) {
    std::vector<std::string> out;
    for (const auto& x : list) {
        out.push_back(x->id.str());
    }
    return out;
}

m::Message about(std::string id, std::string folder, std::string subject, std::int64_t date) {
    m::Message x = msg(std::move(id), std::move(folder), date);
    x.subject = std::move(subject);
    return x;
}

} // namespace

TEST(EngineSearch, TheRequestIsTheTrimmedTextOfAtLeastThreeCharacters) {
    struct Step {
        s::SearchScope scope;
        std::string text;
        bool changed;
        std::optional<std::string> request;
    };
    const std::vector<Step> steps = {
        {kInbox, "  ab  ", false, std::nullopt},
        {kInbox, " abc ", true, "abc"},
        {kInbox, "abc", false, "abc"},
        {kInbox, "\u3000abc\t", false, "abc"},
        {kAccount, "abc", true, "abc"},
        {scope::Folder{Id("a/work")}, "abc", true, "abc"},
        {kInbox, "äöü", true, "äöü"},          // three characters, six bytes
        {kInbox, "日本", false, std::nullopt}, // two characters
    };
    s::Engine e = engine();
    for (const Step& step : steps) {
        EXPECT_EQ(e.set_search(step.scope, step.text), step.changed) << step.text;
        if (step.request) {
            ASSERT_TRUE(e.state().search) << step.text;
            EXPECT_EQ(e.state().search->text, *step.request);
            EXPECT_EQ(e.state().search->scope, step.scope);
        } else {
            EXPECT_FALSE(e.state().search) << step.text;
            EXPECT_FALSE(e.state().search_due);
        }
    }
}

TEST(EngineSearch, ServerHitsFollowTheirRequestAndKeepAcrossARepeat) {
    s::Engine e = engine({about("a/1", "a/inbox", "invoice march", 10)});
    ASSERT_TRUE(e.set_search(kInbox, "invoice"));
    const std::optional<s::SearchRequest> request = e.take_due_search();
    ASSERT_TRUE(request);
    EXPECT_FALSE(e.take_due_search());

    EXPECT_TRUE(e.apply_search_results(*request, {about("a/S9", "a/inbox", "old invoice", 5),
                                                  about("a/1", "a/inbox", "server copy", 10),
                                                  about("a/S8", "a/work", "elsewhere", 7)}));
    EXPECT_EQ(e.message(Id("a/1"))->subject, "invoice march"); // the local record wins
    EXPECT_THAT(ids_of(e.search_hits(kInbox, " invoice ")), ElementsAre("a/S9", "a/1"));
    EXPECT_THAT(ids_of(e.search_hits(kAccount, "invoice")), ElementsAre());
    EXPECT_EQ(e.search_hit_messages(kInbox, "invoice").size(), 2u);
    EXPECT_FALSE(e.set_search(kInbox, "invoice"));
    EXPECT_EQ(e.state().search_hits.size(), 3u);

    // A failed or dropped answer makes the same request due again and keeps the hits.
    e.search_again(*request);
    EXPECT_TRUE(e.state().search_due);
    EXPECT_EQ(e.state().search_hits.size(), 3u);

    // An answer for a request replaced meanwhile is dropped.
    ASSERT_TRUE(e.set_search(kInbox, "march"));
    EXPECT_FALSE(e.apply_search_results(*request, {about("a/S7", "a/inbox", "x", 1)}));
    EXPECT_FALSE(e.message(Id("a/S7")));
    EXPECT_TRUE(e.state().search_hits.empty());
    e.search_again(*request);
    EXPECT_EQ(e.take_due_search(),
              std::optional<s::SearchRequest>(s::SearchRequest{kInbox, "march"}));
}

TEST(EngineSearch, LocalMatchesAndServerHitsAreListedOnceNewestFirst) {
    s::Engine e = engine(
        {about("a/b", "a/inbox", "Rechnung Mai", 20), about("a/a", "a/inbox", "Rechnung April", 20),
         about("a/c", "a/inbox", "Urlaub", 30), about("a/d", "a/work", "Rechnung Juni", 40),
         about("b/1", "b/inbox", "Rechnung", 50)});
    EXPECT_THAT(ids_of(e.search(kInbox, "rechnung")), ElementsAre("a/a", "a/b"));
    EXPECT_THAT(ids_of(e.search(kAccount, "rechnung")), ElementsAre("a/d", "a/a", "a/b"));

    ASSERT_TRUE(e.set_search(kAccount, "rechnung"));
    ASSERT_TRUE(e.apply_search_results(*e.take_due_search(),
                                       {about("a/old", "a/archive", "Rg. 2019", 1),
                                        about("a/a", "a/inbox", "Rechnung April", 20)}));
    EXPECT_THAT(ids_of(e.search(kAccount, "rechnung")), ElementsAre("a/d", "a/a", "a/b", "a/old"));
    EXPECT_THAT(ids_of(e.search_hits(kAccount, "rechnung")), ElementsAre("a/old", "a/a"));

    // A hit that left the scope or the engine is left out but stays listed.
    ASSERT_THAT(e.queue_move(Id("a/old"), Id("a/trash")), HasValue());
    e.forget_message(Id("a/a"));
    EXPECT_THAT(ids_of(e.search_hits(kAccount, "rechnung")), ElementsAre("a/old"));
    EXPECT_THAT(ids_of(e.search_hits(scope::Folder{Id("a/archive")}, "rechnung")), ElementsAre());
    EXPECT_EQ(e.state().search_hits.size(), 2u);
}

TEST(EngineSearch, LocalMatchesLookIntoCachedBodies) {
    s::Engine e = engine();
    m::Draft d = draft();
    d.subject = "Notiz";
    d.text = "Der Schlüssel liegt unter der Matte";
    const auto id = e.queue_save_draft(d, Instant{10, 0});
    ASSERT_THAT(id, HasValue());
    EXPECT_THAT(ids_of(e.search(scope::Folder{Id("a/drafts")}, "matte")), ElementsAre(id->str()));
    EXPECT_THAT(ids_of(e.search(scope::Folder{Id("a/drafts")}, "teppich")), ElementsAre());
}
