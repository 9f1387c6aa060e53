#include "engine_fixture.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace engine_fixture;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

namespace mp = ostrel_jmap::mail::mapping;

m::MessageBody body_text(std::string text) {
    m::MessageBody b;
    b.text = std::move(text);
    return b;
}

mp::FetchedBody fetched(std::string text) {
    mp::FetchedBody f;
    f.body = body_text(std::move(text));
    return f;
}

std::vector<std::string> strings(const std::vector<Id>& ids) {
    std::vector<std::string> out;
    for (const Id& id : ids) {
        out.push_back(id.str());
    }
    return out;
}

std::vector<std::string> strings(const std::deque<Id>& ids) {
    return strings(std::vector<Id>(ids.begin(), ids.end()));
}

} // namespace

TEST(EngineBodies, RequestOutcomes) {
    s::Engine e = engine({msg("a/1", "a/inbox"), msg("a/2", "a/inbox"), msg("a/3", "a/inbox"),
                          msg("a/~4", "a/drafts"), msg("a/5", "a/inbox")});
    const Id on_disk[] = {Id("a/1")};
    const Id stale[] = {Id("a/5")};
    e.note_cached_bodies(on_disk, stale);
    e.store_loaded_body(Id("a/5"), body_text("old"));

    // On disk: one load, nothing more while it is on its way.
    EXPECT_EQ(e.request_body(Id("a/1"), true), s::BodyRequest::LoadFromDisk);
    EXPECT_EQ(e.request_body(Id("a/1"), true), s::BodyRequest::Nothing);
    // Unknown messages and local ids the server does not know are never fetched.
    EXPECT_EQ(e.request_body(Id("a/404"), true), s::BodyRequest::Nothing);
    EXPECT_EQ(e.request_body(Id("a/~4"), true), s::BodyRequest::Nothing);
    // Normal, then priority moves it; a later normal request changes nothing.
    EXPECT_EQ(e.request_body(Id("a/2"), false), s::BodyRequest::Queued);
    EXPECT_EQ(e.request_body(Id("a/2"), false), s::BodyRequest::Nothing);
    EXPECT_EQ(e.request_body(Id("a/2"), true), s::BodyRequest::Queued);
    EXPECT_EQ(e.request_body(Id("a/2"), false), s::BodyRequest::Nothing);
    // A stale body in memory stays readable and is fetched again with priority, not loaded.
    EXPECT_EQ(e.body(Id("a/5"))->text, "old");
    EXPECT_EQ(e.request_body(Id("a/5"), true), s::BodyRequest::Queued);
    EXPECT_THAT(strings(e.state().body_queue_priority), ElementsAre("a/2", "a/5"));
    EXPECT_THAT(e.state().body_queue, IsEmpty());

    // The cache could not deliver: fetched from the server with priority.
    EXPECT_EQ(e.requeue_body_fetch(Id("a/1")), s::BodyRequest::Queued);
    EXPECT_EQ(*e.next_priority_body(), Id("a/2"));

    // A fresh body clears the stale mark; a fresh body in memory needs nothing.
    e.store_fetched_body(Id("a/5"), fetched("new"));
    EXPECT_EQ(e.body(Id("a/5"))->text, "new");
    EXPECT_FALSE(e.state().stale_bodies.contains(Id("a/5")));
    EXPECT_EQ(e.request_body(Id("a/5"), true), s::BodyRequest::Nothing);
    // A body for a message that is gone is dropped.
    e.store_fetched_body(Id("a/404"), fetched("x"));
    EXPECT_FALSE(e.body(Id("a/404")));
}

TEST(EngineBodies, TrimKeepsOnlyBodiesTheCacheFileHolds) {
    struct Case {
        std::size_t on_disk; // the first ones stored are on disk
        std::size_t left_in_memory;
    };
    for (const Case c : {Case{401, 300}, Case{50, 351}}) {
        std::vector<m::Message> messages;
        std::vector<Id> ids;
        for (int i = 0; i < 401; ++i) {
            const std::string id = fmt::format("a/{:03}", i);
            messages.push_back(msg(id, "a/inbox"));
            ids.push_back(Id(id));
        }
        s::Engine e = engine(messages);
        e.note_cached_bodies(std::span(ids).first(c.on_disk), {});
        // Loaded from disk first (oldest ticks), then fetched ones carrying change marks.
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (i < c.on_disk) {
                e.store_loaded_body(ids[i], body_text("x"));
            } else {
                e.store_fetched_body(ids[i], fetched("x"));
            }
        }
        SCOPED_TRACE(c.on_disk);
        EXPECT_EQ(e.state().bodies.size(), c.left_in_memory);
        const std::size_t gone = 401 - c.left_in_memory;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(e.state().bodies.contains(ids[i]), i >= gone) << i;
        }
        // Trimmed bodies are still on disk and are loaded again when opened.
        EXPECT_EQ(e.request_body(ids[0], true), s::BodyRequest::LoadFromDisk);
    }
}

TEST(EngineBodies, FetchBatchesHoldOneAccount) {
    s::Engine e = engine({msg("a/1", "a/inbox"), msg("b/1", "b/inbox"), msg("a/2", "a/inbox"),
                          msg("b/2", "b/inbox"), msg("a/3", "a/inbox")});
    for (const char* id : {"a/1", "b/1", "a/2", "b/2", "a/3"}) {
        e.request_body(Id(id), false);
    }
    EXPECT_THAT(strings(e.next_fetch_batch(2)), ElementsAre("a/1", "a/2"));
    EXPECT_THAT(strings(e.state().body_queue), ElementsAre("b/1", "b/2", "a/3"));
    // An id whose body arrived meanwhile leaves the queue.
    e.store_fetched_body(Id("b/1"), fetched("x"));
    EXPECT_THAT(strings(e.next_fetch_batch(25)), ElementsAre("b/2"));
    EXPECT_THAT(strings(e.next_fetch_batch(0)), IsEmpty());
    EXPECT_THAT(strings(e.state().body_queue), ElementsAre("a/3"));
}

TEST(EnginePrefetch, PlanOrderSkipsAndRebuilds) {
    s::Engine e = engine({msg("a/old-in", "a/inbox", 100), msg("a/new-sent", "a/sent", 900),
                          msg("a/trash", "a/trash", 950), msg("a/new-in", "a/inbox", 500),
                          msg("a/~local", "a/drafts", 990), msg("b/in", "b/inbox", 50),
                          msg("a/failed", "a/work", 800), msg("a/work", "a/work", 300)});
    e.mark_body_failed(Id("a/failed"));
    // Inbox first, newest first; the other account waits its turn at the front.
    EXPECT_THAT(strings(e.next_prefetch_batch(3, std::nullopt)),
                ElementsAre("a/new-in", "a/old-in", "a/new-sent"));
    EXPECT_THAT(strings(e.state().prefetch.ids), ElementsAre("b/in", "a/work"));
    EXPECT_THAT(strings(e.next_prefetch_batch(3, std::nullopt)), ElementsAre("b/in"));
    // Given back after a failed fetch: first again.
    const Id back[] = {Id("b/in")};
    e.return_to_plan(back);
    EXPECT_THAT(strings(e.state().prefetch.ids), ElementsAre("b/in", "a/work"));

    // Another cutoff rebuilds: only what is new enough and still needs a body.
    e.store_fetched_body(Id("a/new-in"), fetched("x"));
    EXPECT_THAT(strings(e.next_prefetch_batch(25, Instant{400, 0})), ElementsAre("a/new-sent"));
    // One more message rebuilds as well; a paused prefetch yields nothing.
    e.replace_message(std::nullopt, msg("a/newest", "a/inbox", 2000));
    e.set_paused(true);
    EXPECT_THAT(strings(e.next_prefetch_batch(25, Instant{400, 0})), IsEmpty());
    e.set_paused(false);
    EXPECT_THAT(strings(e.next_prefetch_batch(25, Instant{400, 0})),
                ElementsAre("a/newest", "a/new-sent"));
    // Cleared back-off: failed bodies are tried again.
    e.clear_backoff();
    EXPECT_TRUE(e.state().compact);
    EXPECT_THAT(strings(e.next_prefetch_batch(25, Instant{400, 0})),
                ElementsAre("a/newest", "a/new-sent", "a/failed"));
}

TEST(EngineBodies, FetchedBodyInDraftsBecomesAnEditableDraftOnce) {
    m::Message d = msg("a/d1", "a/drafts");
    d.from = m::Address{"ANNA@example.org", std::nullopt};
    d.to = {m::Address{"carla@example.org", "Carla"}};
    d.importance = m::Importance::High;
    s::Engine e = engine({d, msg("a/orig", "a/inbox")});
    e.record_server_id(Id("a/orig"), Id("a/S-orig"));
    e.set_identities(Id("a"), {m::Identity{"Anna", "anna@example.org", Id("i1")}});

    mp::FetchedBody f = fetched("text");
    f.body.html = "<p>text</p>";
    f.body.receipt_to = m::Address{"anna@example.org", std::nullopt};
    f.body.attachments = {m::Attachment{"p1", "a.pdf", "application/pdf", std::nullopt, 10, false}};
    f.bcc = {m::Address{"hidden@example.org", std::nullopt}};
    f.related = std::pair{m::Relation::Forward, std::string("a/S-orig")};
    e.store_fetched_body(Id("a/d1"), f);

    const std::optional<m::Draft> made = e.outgoing_draft(Id("a/d1"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->identity, Id("i1"));
    EXPECT_EQ(made->to, d.to);
    EXPECT_EQ(made->bcc, f.bcc);
    EXPECT_EQ(made->html, "<p>text</p>");
    EXPECT_EQ(made->in_reply_to, Id("a/orig"));
    EXPECT_EQ(made->relation, m::Relation::Forward);
    EXPECT_TRUE(made->request_read_receipt);
    EXPECT_EQ(made->importance, m::Importance::High);
    ASSERT_EQ(made->attachments.size(), 1u);
    EXPECT_EQ(made->attachments[0].source,
              m::AttachmentSource(m::attachment_source::Existing{Id("a/d1"), "p1"}));

    // A second fetch leaves the draft alone.
    e.store_fetched_body(Id("a/d1"), fetched("other"));
    EXPECT_EQ(e.outgoing_draft(Id("a/d1"))->text, "text");
    // Outside Drafts no draft is made.
    e.store_fetched_body(Id("a/orig"), fetched("x"));
    EXPECT_FALSE(e.outgoing_draft(Id("a/orig")));
}

TEST(EnginePrefetch, TrashAndJunkAreNeverPrefetched) {
    s::Engine e = engine();
    std::vector<m::FolderEntry> folders = folders_a();
    folders.push_back(entry("a/junk", m::FolderRole::Junk));
    e.apply_folder_list(Id("a"), "fs3", folders);
    for (const char* folder : {"a/junk", "a/trash", "a/inbox", "a/archive"}) {
        e.replace_message(std::nullopt, msg(std::string(folder) + "-m", folder));
    }
    EXPECT_THAT(strings(e.next_prefetch_batch(25, std::nullopt)),
                ElementsAre("a/inbox-m", "a/archive-m"));
    // Opening one still fetches it.
    EXPECT_EQ(e.request_body(Id("a/junk-m"), true), s::BodyRequest::Queued);
}
