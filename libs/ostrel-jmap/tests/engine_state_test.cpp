#include "engine_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>

using namespace engine_fixture;
using test_support::FailsWith;
using test_support::HasValue;
using testing::ElementsAre;

namespace {

std::vector<std::string> ids_of(const std::vector<m::Message>& list) {
    std::vector<std::string> out;
    for (const m::Message& x : list) {
        out.push_back(x.id.str());
    }
    return out;
}

std::vector<std::string> ids_of(const s::SharedList& list) {
    std::vector<std::string> out;
    for (const auto& x : *list) {
        out.push_back(x->id.str());
    }
    return out;
}

} // namespace

TEST(EngineLists, IncrementalListsEqualListsBuiltInOneGoOverRandomChangeSeries) {
    const std::vector<std::string> folders = {"a/inbox", "a/work", "a/archive", "a/trash"};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        s::Engine e = engine();
        std::vector<std::string> known;
        for (int round = 0; round < 12; ++round) {
            // Batches below, at and above the size where the lists switch to bulk updates.
            const int batch = std::uniform_int_distribution<int>(1, 150)(rng);
            for (int n = 0; n < batch; ++n) {
                const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
                const std::string folder = folders[rng() % folders.size()];
                const std::int64_t date = std::uniform_int_distribution<std::int64_t>(0, 30)(rng);
                if (kind == 0 || known.empty()) {
                    std::string id = "a/m" + std::to_string(known.size());
                    e.replace_message(std::nullopt, msg(id, folder, date));
                    known.push_back(id);
                    continue;
                }
                const Id id(known[rng() % known.size()]);
                std::optional<m::Message> stored = e.message(id);
                if (!stored) {
                    e.replace_message(std::nullopt, msg(id.str(), folder, date));
                } else if (kind == 1) {
                    m::Message moved = *stored;
                    moved.folder = Id(folder);
                    e.replace_message(stored, moved);
                } else if (kind == 2) {
                    m::Message redated = *stored;
                    redated.date = Instant{date, static_cast<std::int32_t>(rng() % 3)};
                    e.replace_message(stored, redated);
                } else {
                    e.replace_message(stored, std::nullopt);
                }
            }
            const std::string asked = folders[rng() % folders.size()];
            (void)e.message_list(Id(asked));
            for (const std::string& f : folders) {
                ASSERT_EQ(ids_of(e.message_list(Id(f))), ids_of(e.folder_messages(Id(f))))
                    << "seed " << seed << " round " << round << " folder " << f;
            }
            ostrel_jmap::cache::lists::Lists fresh;
            fresh.rebuild_all(e.state().messages.map());
            for (const std::string& f : folders) {
                ASSERT_EQ(ids_of(e.message_list(Id(f))), ids_of(fresh.get(Id(f))));
            }
        }
    }
}

TEST(EngineLists, AListIsHandedOutAgainUntilItsFolderChanges) {
    s::Engine e = engine({msg("a/1", "a/inbox", 5), msg("a/2", "a/work", 6)});
    const s::SharedList inbox = e.message_list(Id("a/inbox"));
    const s::SharedList work = e.message_list(Id("a/work"));
    EXPECT_EQ(e.message_list(Id("a/inbox")), inbox);

    e.replace_message(e.message(Id("a/2")), msg("a/2", "a/work", 7));
    EXPECT_EQ(e.message_list(Id("a/inbox")), inbox);
    EXPECT_NE(e.message_list(Id("a/work")), work);
    EXPECT_THAT(ids_of(work), ElementsAre("a/2")); // a handed-out list never changes
    EXPECT_TRUE(e.message_list(Id("a/nothing"))->empty());
    EXPECT_THAT(*e.folder_message_ids(Id("a/work")), ElementsAre(Id("a/2")));
}

TEST(EngineQueries, FolderMessagesAreNewestFirstAndEqualDatesByIdBytes) {
    m::Message late = msg("a/0", "a/inbox", 101);
    m::Message sub = msg("a/z", "a/inbox", 100);
    sub.date.nanoseconds = 5;
    s::Engine e = engine({msg("a/b", "a/inbox", 100), msg("a/ab", "a/inbox", 100),
                          msg("a/a", "a/inbox", 100), late, sub, msg("a/x", "a/work", 200)});
    EXPECT_THAT(ids_of(e.folder_messages(Id("a/inbox"))),
                ElementsAre("a/0", "a/z", "a/a", "a/ab", "a/b"));
    EXPECT_TRUE(e.folder_messages(Id("a/unknown")).empty());
}

TEST(EngineQueries, FolderCountersSaturateAtZeroAndAtTheMaximum) {
    s::Engine e = engine();
    m::Message unread_mail = msg("a/1", "a/inbox", 1, true);
    e.replace_message(unread_mail, std::nullopt); // counters already 0
    EXPECT_EQ(unread(e, "a/inbox"), 0u);
    EXPECT_EQ(total(e, "a/inbox"), 0u);

    std::vector<m::FolderEntry> full = folders_a();
    full[0].folder.total = 4294967295u;
    full[0].folder.unread = 4294967295u;
    e.apply_folder_list(Id("a"), "fs", full);
    e.replace_message(std::nullopt, unread_mail);
    EXPECT_EQ(total(e, "a/inbox"), 4294967295u);
    EXPECT_EQ(unread(e, "a/inbox"), 4294967295u);
    e.replace_message(unread_mail, std::nullopt);
    EXPECT_EQ(total(e, "a/inbox"), 4294967294u);

    // A message of an unknown folder is stored all the same.
    e.replace_message(std::nullopt, msg("a/2", "a/gone", 1, true));
    EXPECT_TRUE(e.message(Id("a/2")));
}

TEST(EngineQueries, AttachmentDataQueuesAMissingAttachmentOnce) {
    s::Engine e = engine({msg("a/1", "a/inbox")});
    m::MessageBody body;
    body.attachments = {m::Attachment{"", "empty", "text/plain", std::nullopt, 1, false},
                        m::Attachment{"blob1", "a.pdf", "application/pdf", std::nullopt, 9, false}};
    // Bodies are stored by the sync loop; a local draft body goes the same way.
    m::Draft d = draft();
    d.attachments = {m::DraftAttachment{"a.pdf", "application/pdf", 9,
                                        m::attachment_source::Existing{Id("a/1"), "blob1"}}};
    const auto id = e.queue_save_draft(d, Instant{10, 0});
    ASSERT_THAT(id, HasValue());

    const s::AttachmentData first = e.attachment_data(*id, "blob1");
    EXPECT_TRUE(std::holds_alternative<s::attachment_state::Pending>(first.state));
    EXPECT_TRUE(first.queued);
    const s::AttachmentData second = e.attachment_data(*id, "blob1");
    EXPECT_TRUE(std::holds_alternative<s::attachment_state::Pending>(second.state));
    EXPECT_FALSE(second.queued);
    EXPECT_TRUE(
        std::holds_alternative<s::attachment_state::Unknown>(e.attachment_data(*id, "").state));
    EXPECT_TRUE(
        std::holds_alternative<s::attachment_state::Unknown>(e.attachment_data(*id, "nope").state));

    const auto job = e.next_attachment_download();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->attachment.name, "a.pdf");
    auto bytes = std::make_shared<const std::vector<std::byte>>(3, std::byte{7});
    e.store_attachment(*id, "blob1", bytes);
    const s::AttachmentData ready = e.attachment_data(*id, "blob1");
    ASSERT_TRUE(std::holds_alternative<s::attachment_state::Ready>(ready.state));
    EXPECT_EQ(std::get<s::attachment_state::Ready>(ready.state).bytes, bytes);
    EXPECT_EQ(e.state().attachments_to_persist.size(), 1u);
}

TEST(EngineQueries, TheWholeMessageOfALocalOnlyMessageIsUnknownUntilItHasAServerId) {
    s::Engine e = engine({msg("a/1", "a/inbox")});
    const auto id = e.queue_save_draft(draft(), Instant{10, 0});
    ASSERT_THAT(id, HasValue());
    EXPECT_TRUE(std::holds_alternative<s::attachment_state::Unknown>(
        e.attachment_data(*id, "@raw-message").state));
    e.record_server_id(*id, Id("a/server7"));
    EXPECT_TRUE(std::holds_alternative<s::attachment_state::Pending>(
        e.attachment_data(*id, "@raw-message").state));
    EXPECT_EQ(e.attachment_entry(Id("a/1"), "@raw-message")->name, "message.eml");

    e.store_attachment(Id("a/1"), "@raw-message",
                       std::make_shared<const std::vector<std::byte>>(1, std::byte{1}));
    EXPECT_TRUE(e.state().attachments_to_persist.empty()); // held in memory only
}

TEST(EngineQueries, ARewriteOfTheCacheKeepsAttachmentBytesButNotWholeMessages) {
    s::Engine e = engine({msg("a/1", "a/inbox"), msg("a/2", "a/inbox")});
    auto bytes = [](std::size_t n) {
        return std::make_shared<const std::vector<std::byte>>(n, std::byte{1});
    };
    e.store_attachment(Id("a/1"), "blob1", bytes(3));
    e.store_attachment(Id("a/1"), "@raw-message", bytes(40));
    e.store_attachment(Id("a/2"), "blob2", bytes(5));
    (void)e.build_snapshot();

    std::vector<s::AttachmentKey> keys = s::snapshot_attachment_keys(e.state().attachment_data);
    std::sort(keys.begin(), keys.end());
    EXPECT_THAT(keys, ElementsAre(s::AttachmentKey{Id("a/1"), "blob1"},
                                  s::AttachmentKey{Id("a/2"), "blob2"}));
    EXPECT_TRUE(s::snapshot_attachment_keys({}).empty());

    // The whole state written again: the attachments with their bytes, no exported message.
    const ostrel_jmap::persist::WriteBatch batch = e.take_snapshot();
    std::vector<std::pair<std::string, std::size_t>> written;
    for (const auto& w : batch.attachment_writes) {
        written.emplace_back(w.attachment, w.bytes.size());
    }
    std::sort(written.begin(), written.end());
    EXPECT_THAT(written, ElementsAre(std::pair<std::string, std::size_t>{"blob1", 3},
                                     std::pair<std::string, std::size_t>{"blob2", 5}));
}

TEST(EngineQueries, RecordingTheServerIdKeepsBothMapsInStep) {
    s::Engine e = engine();
    e.record_server_id(Id("a/~1"), Id("a/S1"));
    EXPECT_EQ(e.server_id(Id("a/~1")), Id("a/S1"));
    EXPECT_EQ(e.local_id(Id("a/S1")), Id("a/~1"));
    e.record_server_id(Id("a/~1"), Id("a/S2"));
    EXPECT_EQ(e.local_id(Id("a/S1")), Id("a/S1"));
    EXPECT_EQ(e.local_id(Id("a/S2")), Id("a/~1"));
    e.record_server_id(Id("a/~1"), Id("a/~1"));
    EXPECT_EQ(e.server_id(Id("a/~1")), Id("a/~1"));
    EXPECT_EQ(e.local_id(Id("a/S2")), Id("a/S2"));
    EXPECT_TRUE(e.state().server_ids.empty());
    EXPECT_TRUE(e.state().local_ids.empty());
}

TEST(EngineQueries, ForgettingAMessageRemovesEveryTraceButTheCounters) {
    s::Engine e = engine({msg("a/1", "a/inbox", 1, true)});
    e.record_server_id(Id("a/1"), Id("a/S1"));
    e.store_attachment(Id("a/1"), "blob", std::make_shared<const std::vector<std::byte>>());
    e.forget_message(Id("a/1"));
    EXPECT_FALSE(e.message(Id("a/1")));
    EXPECT_EQ(e.local_id(Id("a/S1")), Id("a/S1"));
    EXPECT_TRUE(e.state().attachment_data.empty());
    EXPECT_EQ(total(e, "a/inbox"), 1u);
    e.forget_message(Id("a/unknown"));
}

TEST(EngineQueries, VacationChangesKeepTheReplyShownBeforeTheFirstUnsavedChange) {
    s::Engine e = engine();
    EXPECT_THAT(e.set_vacation(Id("a"), s::VacationReply{}),
                FailsWith(m::Problem{m::mail_error::Unsupported{}}));
    EXPECT_FALSE(e.pending_vacation());

    s::VacationReply server{std::nullopt, std::nullopt, "away", "gone", false};
    EXPECT_TRUE(e.set_server_vacation(Id("a"), server));
    s::VacationReply first = server;
    first.enabled = true;
    s::VacationReply second = first;
    second.text = "really gone";
    ASSERT_THAT(e.set_vacation(Id("a"), first), HasValue());
    ASSERT_THAT(e.set_vacation(Id("a"), second), HasValue());
    EXPECT_EQ(e.vacation(Id("a")), second);
    EXPECT_EQ(e.state().vacation_before, server);
    // The server's value does not override the pending change.
    EXPECT_FALSE(e.set_server_vacation(Id("a"), server));
    EXPECT_EQ(e.vacation(Id("a")), second);

    e.finish_vacation(*e.pending_vacation(), false);
    EXPECT_EQ(e.vacation(Id("a")), server);
    EXPECT_FALSE(e.pending_vacation());
}

TEST(EngineQueries, AFailedVacationSaveAfterAFurtherEditKeepsTheEditPending) {
    s::Engine e = engine();
    s::VacationReply server{std::nullopt, std::nullopt, "s", "t", false};
    e.set_server_vacation(Id("a"), server);
    s::VacationReply first = server;
    first.enabled = true;
    ASSERT_THAT(e.set_vacation(Id("a"), first), HasValue());
    const s::VacationChange sent = *e.pending_vacation();
    s::VacationReply second = first;
    second.subject = "later";
    ASSERT_THAT(e.set_vacation(Id("a"), second), HasValue());

    e.finish_vacation(sent, true);
    ASSERT_TRUE(e.pending_vacation());
    EXPECT_EQ(e.pending_vacation()->reply, second);
    EXPECT_EQ(e.state().vacation_before, first);
    e.finish_vacation(*e.pending_vacation(), false);
    EXPECT_EQ(e.vacation(Id("a")), first); // back to what the server holds
}

TEST(EngineQueries, ResetKeepsTheOfflineWindowAndPauseAndStartsTheCountersAgain) {
    s::Engine e = engine({msg("a/1", "a/inbox")});
    EXPECT_EQ(e.derive_id("a"), Id("a/~1"));
    EXPECT_EQ(e.derive_id("a"), Id("a/~2"));
    EXPECT_TRUE(e.set_offline_window(3));
    EXPECT_TRUE(e.set_paused(true));
    e.reset({s::Account{"C", "c@example.org", Id("c")}});
    EXPECT_EQ(e.state().offline_window, std::optional<std::uint32_t>(3));
    EXPECT_TRUE(e.state().paused);
    EXPECT_TRUE(e.state().folders.empty());
    EXPECT_TRUE(e.state().messages.empty());
    EXPECT_TRUE(e.state().sync.empty());
    EXPECT_EQ(e.accounts().size(), 1u);
    EXPECT_EQ(e.derive_id("c"), Id("c/~1"));
}
