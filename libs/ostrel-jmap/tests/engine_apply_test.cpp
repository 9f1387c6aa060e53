/*
 * Applies server answers to an `s::Engine` and checks what its state keeps, replaces or forgets.
 * Folder lists, listing pages and message changes go in through the apply methods, while local
 * drafts, sends and flag changes are queued and then settled by replay results. The thread through
 * these tests is identity: a message may have a local id and a different server id, and server
 * data has to land on the local record without a second copy appearing. Work that exists only
 * locally has to survive a reduced account list and a fresh listing. The last test bounds how the
 * cost grows with the size of an answer.
 */
#include "engine_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <test_support/fuzz.hpp>

using namespace engine_fixture;
using test_support::HasValue;
using testing::ElementsAre;

namespace {

// Ids in the order the state holds them, so the sorting test sees the engine's own order.
std::vector<std::string> folder_ids(const s::Engine& e) {
    std::vector<std::string> out;
    for (const m::FolderEntry& f : e.state().folders) {
        out.push_back(f.folder.id.str());
    }
    return out;
}

// Builds `n` messages numbered from `first`, so successive pages do not repeat ids. The state
// string also carries `first`, which lets a test tell which page's state the engine kept.
api::FolderPage page(std::size_t n, std::uint64_t total, std::size_t first = 0) {
    api::FolderPage p;
    p.state = "es" + std::to_string(first);
    p.total = total;
    for (std::size_t i = 0; i < n; ++i) {
        p.messages.push_back(msg("a/p" + std::to_string(first + i), "a/inbox"));
    }
    return p;
}

} // namespace

TEST(EngineServerData, AFolderListWithoutOutboxGetsTheLocalOne) {
    s::Engine e = engine();
    // The fixture's folder list has no outbox, so the engine adds one under a local id, with an
    // empty name and all rights.
    const m::FolderEntry* outbox = folder(e, "a/~postausgang");
    ASSERT_TRUE(outbox);
    EXPECT_EQ(outbox->folder.name, "");
    EXPECT_EQ(outbox->folder.role, m::FolderRole::Outbox);
    EXPECT_EQ(outbox->rights, (m::FolderRights{true, true, true, true, true}));
    EXPECT_EQ(e.sync_state(Id("a")).folders, std::optional<std::string>("fs1"));

    // Changes that add a server outbox leave the local one; a full list with one removes it.
    api::FolderChanges changes;
    changes.new_state = "fs9";
    changes.folders = {entry("a/out", m::FolderRole::Outbox)};
    // Changes are only partial, so they cannot prove that the local outbox is no longer needed;
    // the full list further down can.
    e.apply_folder_changes(Id("a"), changes);
    EXPECT_TRUE(folder(e, "a/~postausgang"));
    EXPECT_EQ(e.sync_state(Id("a")).folders, std::optional<std::string>("fs9"));
    std::vector<m::FolderEntry> list = folders_a();
    list.push_back(entry("a/out", m::FolderRole::Outbox));
    e.apply_folder_list(Id("a"), "fs10", list);
    EXPECT_FALSE(folder(e, "a/~postausgang"));
}

TEST(EngineServerData, FoldersSortByAccountSortOrderRoleAndName) {
    // Starts without folders, so the order seen comes only from the two lists applied here.
    // Account b is applied first yet sorts last.
    s::Engine e(accounts());
    e.apply_folder_list(Id("b"), "x", {entry("b/inbox", m::FolderRole::Inbox)});
    e.apply_folder_list(
        Id("a"), "x",
        {entry("a/z", m::FolderRole::Other, 0, "Zeta"), entry("a/trash", m::FolderRole::Trash),
         entry("a/out", m::FolderRole::Outbox), entry("a/sent", m::FolderRole::Sent),
         entry("a/A1", m::FolderRole::Other, 0, "alpha"),
         entry("a/A2", m::FolderRole::Other, 0, "Alpha"),
         entry("a/first", m::FolderRole::Other, 0, "Ärger"),
         entry("a/late", m::FolderRole::Inbox, 5)});
    // Sort order outranks role, which puts the inbox with 5 behind all folders with 0. Names
    // ignore case: "alpha" and "Alpha" tie and come before "Zeta". "Ärger" follows "Zeta", so no
    // language-specific collation is at work. Account b ends with the local outbox it was given.
    EXPECT_THAT(folder_ids(e), ElementsAre("a/sent", "a/out", "a/trash", "a/A1", "a/A2", "a/z",
                                           "a/first", "a/late", "b/inbox", "b/~postausgang"));
}

TEST(EngineServerData, ListingPagesAdvanceTheFetchProgress) {
    struct Case {
        std::vector<std::size_t> pages;
        std::uint64_t total;
        std::uint64_t max;
        std::uint64_t fetched;
        bool done;
    };
    // Pages are asked for 50 at a time. Listing is done when the total is reached (50 + 50 + 20 =
    // 120), when the maximum is reached (100 of 120), or when a page comes back short: 10 records
    // end it although the total claims 120.
    const std::vector<Case> cases = {
        {{50}, 120, 1000, 50, false},
        {{50, 50, 20}, 120, 1000, 120, true},
        {{50, 50}, 120, 100, 100, true},
        {{10}, 120, 1000, 10, true}, // fewer records than asked for
    };
    for (const Case& c : cases) {
        s::Engine e = engine();
        std::size_t first = 0;
        for (std::size_t n : c.pages) {
            e.apply_listing_page(Id("a/inbox"), page(n, c.total, first), 50, c.max);
            first += n;
        }
        const s::FetchProgress p = e.sync_state(Id("a")).progress.at(Id("a/inbox"));
        EXPECT_EQ(p.fetched, c.fetched);
        EXPECT_EQ(p.done, c.done);
        // The state of the first page is kept, not that of the last, so changes made on the server
        // while later pages were being fetched can still be asked for.
        EXPECT_EQ(e.sync_state(Id("a")).messages, std::optional<std::string>("es0"));
        EXPECT_EQ(total(e, "a/inbox"), 0u); // counters come from the server's folder records
    }
    s::Engine e = engine();
    // The folder being listed decides: it is unknown here, so the page is dropped whole, although
    // its messages name the existing inbox.
    e.apply_listing_page(Id("a/gone"), page(3, 3), 50, 1000);
    EXPECT_TRUE(e.state().messages.empty());
    EXPECT_TRUE(e.sync_state(Id("a")).progress.empty());
}

// The send is queued at 100 for 9000, and the server then stores its copy among the drafts.
// Following that copy would move the waiting mail out of the outbox, so the local folder wins.
TEST(EngineServerData, AServerCopyOfAScheduledSendStaysInTheOutbox) {
    s::Engine e = engine();
    m::Draft later = draft();
    later.send_at = Instant{9000, 0};
    const auto id = e.queue_send(later, Instant{100, 0});
    ASSERT_TRUE(id);
    e.apply_replay_result(ok("a/S1"));
    api::MessageChanges changes;
    changes.new_state = "e2";
    changes.messages = {msg("a/S1", "a/drafts")};
    e.apply_message_changes(Id("a"), changes);
    EXPECT_EQ(e.message(*id)->folder, Id("a/~postausgang"));
    // The server id finds no record of its own, because the copy was matched to the local message
    // and not added beside it.
    EXPECT_FALSE(e.message(Id("a/S1")));
    EXPECT_EQ(e.sync_state(Id("a")).messages, std::optional<std::string>("e2"));
}

TEST(EngineServerData, ServerDestroysSparesLocalIdsWithOtherServerIds) {
    s::Engine e = engine({msg("a/1", "a/inbox"), msg("a/2", "a/inbox")});
    // From here on "a/1" is merely a local name, and the server knows the message as "a/S1". A
    // destroy of "a/1" therefore means something else and must not touch it, while "a/2" has no
    // other server id and goes.
    e.record_server_id(Id("a/1"), Id("a/S1"));
    api::MessageChanges changes;
    changes.destroyed = {"a/1", "a/2"};
    e.apply_message_changes(Id("a"), changes);
    EXPECT_TRUE(e.message(Id("a/1")));
    EXPECT_FALSE(e.message(Id("a/2")));
    changes.destroyed = {"a/S1"};
    e.apply_message_changes(Id("a"), changes);
    EXPECT_FALSE(e.message(Id("a/1")));
}

TEST(EngineServerData, MessagesOfAVanishedFolderAreForgotten) {
    // The folder ids "nofolder" and "a/" match no folder, yet these messages must stay: only those
    // in the destroyed folder are forgotten, not everything whose folder cannot be found.
    s::Engine e = engine(
        {msg("a/1", "a/work"), msg("a/2", "a/inbox"), msg("odd", "nofolder"), msg("a/3", "a/")});
    // An empty page is enough to create a progress entry for the folder; without it the final
    // check would pass for no reason.
    e.apply_listing_page(Id("a/work"), page(0, 0), 50, 100);
    api::FolderChanges changes;
    changes.destroyed = {"a/work"};
    e.apply_folder_changes(Id("a"), changes);
    EXPECT_FALSE(e.message(Id("a/1")));
    EXPECT_TRUE(e.message(Id("a/2")));
    EXPECT_TRUE(e.message(Id("odd")));
    EXPECT_TRUE(e.message(Id("a/3")));
    EXPECT_FALSE(e.sync_state(Id("a")).progress.contains(Id("a/work")));
}

// Each rejected message fails for one reason: already read, sent by the account's own address,
// already known, lying in the trash, or in an unknown folder.
TEST(EngineServerData, NewMailIsUnreadForeignUnknownAndInMailFoldersOldestFirst) {
    s::Engine e = engine({msg("a/known", "a/inbox", 1, true)});
    m::Message own = msg("a/own", "a/inbox", 5, true);
    // Upper case in the sender shows that the own address is compared without regard to case.
    own.from.email = "ANNA@example.org";
    const std::vector<m::Message> fetched = {msg("a/late", "a/work", 30, true),
                                             msg("a/read", "a/inbox", 1, false),
                                             own,
                                             msg("a/known", "a/inbox", 1, true),
                                             msg("a/junk", "a/trash", 1, true),
                                             msg("a/early", "a/inbox", 10, true),
                                             msg("a/arch", "a/archive", 10, true),
                                             msg("a/lost", "a/unknown", 1, true)};
    std::vector<std::string> ids;
    for (const m::Message& x : e.new_mail(fetched)) {
        ids.push_back(x.id.str());
    }
    // The two messages at time 10 keep the order in which they were fetched; the one at 30 comes
    // last although it was first in the answer.
    EXPECT_THAT(ids, ElementsAre("a/early", "a/arch", "a/late"));
}

// Each setter returns true only when the stored value differs from the new one. Setting the same
// quota twice, or clearing one that is already gone, gives false.
TEST(EngineServerData, ExtrasReportWhetherTheyChanged) {
    s::Engine e = engine();
    EXPECT_TRUE(e.set_quota(Id("a"), s::Quota{1, 10}));
    EXPECT_FALSE(e.set_quota(Id("a"), s::Quota{1, 10}));
    EXPECT_TRUE(e.set_quota(Id("a"), s::Quota{2, 10}));
    EXPECT_TRUE(e.set_quota(Id("a"), std::nullopt));
    EXPECT_FALSE(e.set_quota(Id("a"), std::nullopt));

    const std::vector<m::Identity> ids = {m::Identity{"Anna", "anna@example.org", Id("i1")}};
    // An account without identities equals an empty list, so this first call changes nothing.
    EXPECT_FALSE(e.set_identities(Id("a"), {}));
    EXPECT_TRUE(e.set_identities(Id("a"), ids));
    EXPECT_FALSE(e.set_identities(Id("a"), ids));
    EXPECT_EQ(e.identities(Id("a")), ids);
    EXPECT_TRUE(e.set_identities(Id("a"), {}));
    EXPECT_TRUE(e.identities(Id("a")).empty());

    s::VacationReply reply{std::nullopt, std::nullopt, "s", "t", true};
    EXPECT_TRUE(e.set_server_vacation(Id("a"), reply));
    EXPECT_FALSE(e.set_server_vacation(Id("a"), reply));
    EXPECT_TRUE(e.set_server_vacation(Id("a"), std::nullopt));
}

// The session's account list names only the accounts that exist now. Under the rule of
// emptying the whole engine when one of them is missing, the other account's unsent mail,
// drafts and queued changes would be lost; only the vanished account's data goes.
TEST(EngineServerData, AnAccountLeavingTheSessionTakesOnlyItsOwnData) {
    s::Engine e = engine({msg("a/1", "a/inbox", 1, true), msg("b/1", "b/inbox", 1, true)});
    e.apply_listing_page(Id("b/inbox"), page(0, 0), 50, 100);
    const auto draft_a = e.queue_save_draft(draft("a"), Instant{10, 0});
    const auto sent_a = e.queue_send(draft("a"), Instant{10, 0});
    ASSERT_TRUE(draft_a && sent_a);
    // Replay results settle queued operations in the order of queueing: the first answers the
    // draft, the second the send. Both must be applied before the flag changes below are queued,
    // or they would answer the wrong operations.
    e.apply_replay_result(ok("a/D1"));
    e.apply_replay_result(refused()); // a failed send waits in a's outbox
    ASSERT_THAT(e.queue_set_unread(Id("a/1"), false), HasValue());
    ASSERT_THAT(e.queue_set_flagged(Id("b/1"), true), HasValue());
    ASSERT_TRUE(e.queue_save_draft(draft("b"), Instant{11, 0}));
    e.set_quota(Id("b"), s::Quota{1, 2});

    // Only account a remains in the list. Of the three operations still queued, b's flag change
    // and b's draft go with it.
    e.set_accounts({accounts()[0]});
    EXPECT_EQ(e.accounts().size(), 1u);
    EXPECT_TRUE(e.outgoing_draft(*draft_a));
    EXPECT_TRUE(e.failed_send(*sent_a));
    EXPECT_TRUE(e.message(Id("a/1")));
    EXPECT_EQ(e.state().outbox.size(), 1u); // a's SetUnread
    // The link from server id to local draft must outlive the cleanup, or the server's copy would
    // later appear as a second message.
    EXPECT_EQ(e.local_id(Id("a/D1")), *draft_a);
    EXPECT_FALSE(e.message(Id("b/1")));
    EXPECT_TRUE(e.state().bodies.changed().contains(Id("b/1"))); // its cached body row goes too
    EXPECT_FALSE(folder(e, "b/inbox"));
    EXPECT_FALSE(e.state().sync.contains(Id("b")));
    EXPECT_FALSE(e.quota(Id("b")));
    for (const auto& [id, d] : e.state().outgoing.map()) {
        EXPECT_EQ(d->account, Id("a"));
    }
    // Dropping one account must not mark the whole state for rewriting.
    EXPECT_FALSE(e.state().rewrite_all);

    // A session that lists no account at all is no reason to drop anything.
    e.set_accounts({});
    EXPECT_EQ(e.accounts().size(), 1u);
    EXPECT_TRUE(e.message(Id("a/1")));
    EXPECT_EQ(e.state().outbox.size(), 1u);

    // A new account changes nothing but the list.
    e.set_accounts(accounts());
    EXPECT_EQ(e.accounts().size(), 2u);
    EXPECT_TRUE(e.outgoing_draft(*draft_a));
}

// When the server cannot say what changed, the account is listed afresh. Dropping every
// message of its folders would throw away drafts, unsent and failed mail, which exist nowhere
// else; only what the server will list again goes.
TEST(EngineServerData, ListingAfreshKeepsLocalDraftsFailedSendsAndDerivedMessages) {
    // Three kinds of local mail are set up: the first result saves the draft, the second refuses
    // the first send, and the second send gets no result and stays pending.
    s::Engine e = engine({msg("a/1", "a/inbox"), msg("a/2", "a/work"), msg("b/1", "b/inbox")});
    e.apply_listing_page(Id("a/inbox"), page(0, 0), 50, 100);
    const auto saved = e.queue_save_draft(draft(), Instant{10, 0});
    const auto failed = e.queue_send(draft(), Instant{10, 0});
    const auto sending = e.queue_send(draft(), Instant{10, 0});
    ASSERT_TRUE(saved && failed && sending);
    e.apply_replay_result(ok("a/D1"));
    e.apply_replay_result(refused());

    e.drop_account_messages(Id("a"));
    EXPECT_FALSE(e.message(Id("a/1")));
    EXPECT_FALSE(e.message(Id("a/2")));
    EXPECT_TRUE(e.message(Id("b/1")));
    for (const Id& id : {*saved, *failed, *sending}) {
        EXPECT_TRUE(e.message(id)) << id.view();
        EXPECT_TRUE(e.outgoing_draft(id)) << id.view();
    }
    EXPECT_TRUE(e.failed_send(*failed));
    // Message state and progress are cleared so that listing starts over. The folder state stays,
    // because the folders themselves were not lost.
    EXPECT_FALSE(e.sync_state(Id("a")).messages);
    EXPECT_TRUE(e.sync_state(Id("a")).progress.empty());
    EXPECT_EQ(e.sync_state(Id("a")).folders, std::optional<std::string>("fs1"));

    // Listed again, the saved draft's server copy lands on the kept local record.
    api::FolderPage again = page(0, 1);
    // `page` supplies only the state and total here; its messages are replaced by the server's
    // copy of the draft.
    again.messages = {msg("a/D1", "a/drafts")};
    e.apply_listing_page(Id("a/drafts"), again, 50, 100);
    // The new subject proves that the server's record was merged into the local one, found through
    // the id "a/D1" recorded when the draft was saved.
    EXPECT_EQ(e.message(*saved)->subject, "Subject a/D1");
    EXPECT_FALSE(e.message(Id("a/D1")));
}

// Folder changes and new-mail candidates come from the server: their cost grows with the size
// of the answer, not with its square.
TEST(EngineServerData, MergingAnAnswerCostsTimeInStepWithItsSize) {
    // The contents of the input are irrelevant; its length says how many folders or messages to
    // build, which fits the text-based growth helper.
    const auto make = [](std::size_t n) { return std::string(n, 'x'); };
    const auto folder_changes = [](std::string_view input) {
        s::Engine e = engine();
        api::FolderChanges changes;
        for (std::size_t i = 0; i < input.size(); ++i) {
            // Seven different sort orders, repeated across the folders, make the engine really
            // sort them instead of just appending.
            changes.folders.push_back(entry("a/f" + std::to_string(i), m::FolderRole::Other,
                                            static_cast<std::uint32_t>(i % 7)));
            // These ids match no folder, so each one costs a full lookup without removing
            // anything.
            changes.destroyed.push_back("a/gone" + std::to_string(i));
        }
        e.apply_folder_changes(Id("a"), changes);
        // Every folder named again: replaced in place.
        e.apply_folder_changes(Id("a"), changes);
        // The second round must add nothing: n new folders plus the 10 that were there before.
        // Appending instead of replacing would give 2n + 10.
        ASSERT_EQ(e.state().folders.size(), input.size() + 10);
    };
    EXPECT_LT(test_support::fuzz::growth(make, folder_changes, 2'000), 24.0);

    // Every message lies in a folder of its own, so scanning the folder list once per message
    // would show up as quadratic growth.
    const auto new_mail = [](std::string_view input) {
        s::Engine e = engine();
        std::vector<m::FolderEntry> list = folders_a();
        std::vector<m::Message> records;
        for (std::size_t i = 0; i < input.size(); ++i) {
            list.push_back(entry("a/f" + std::to_string(i), m::FolderRole::Other));
            records.push_back(msg("a/m" + std::to_string(i), "a/f" + std::to_string(i),
                                  static_cast<std::int64_t>(i), true));
        }
        e.apply_folder_list(Id("a"), "fs", list);
        // All messages must count as new; if some were filtered out early, the measurement would
        // cover less work than intended.
        ASSERT_EQ(e.new_mail(records).size(), input.size());
    };
    EXPECT_LT(test_support::fuzz::growth(make, new_mail, 2'000), 24.0);
}
