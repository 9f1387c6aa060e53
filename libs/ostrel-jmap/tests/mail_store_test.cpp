// The mail data source over the engine against the same interface checks as the in-memory
// store, where the two are meant to behave alike, and the engine source's own duties: asking
// for bodies, waking the worker, announcing folder changes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_jmap/client/mail_store.hpp>
#include <test_support/expected.hpp>

namespace {

namespace cs = ostrel_core::store;
namespace e = ostrel_core::store::mail_error;
namespace s = ostrel_jmap::sync;
using ostrel_jmap::client::EngineMailStore;
using ostrel_jmap::client::Handle;
using test_support::FailsWith;
using test_support::HasValue;
using testing::ElementsAre;

// The id is repeated in the subject, so the search tests can find a single message by its text. It
// is read back from m.id because the parameter has been moved from.
cs::Message message(std::string id, std::string folder, std::int64_t seconds, bool unread) {
    cs::Message m;
    m.id = cs::MessageId(std::move(id));
    m.folder = cs::FolderId(std::move(folder));
    m.date = cs::Instant{seconds, 0};
    m.unread = unread;
    m.subject = "Subject " + m.id.str();
    m.from = ostrel_core::Address{"sender@example.com", "Sender"};
    return m;
}

// The name is what follows the slash: "acc/work" gives "work". The id is copied into the folder,
// not moved, because the name is cut from it afterwards.
cs::Folder folder(std::string id, cs::FolderRole role) {
    cs::Folder f;
    f.id = cs::FolderId(id);
    f.name = id.substr(id.find('/') + 1);
    f.role = role;
    f.account = cs::AccountId("acc");
    return f;
}

const std::vector<cs::Folder> kFolders = {
    folder("acc/inbox", cs::FolderRole::Inbox), folder("acc/drafts", cs::FolderRole::Drafts),
    folder("acc/trash", cs::FolderRole::Trash), folder("acc/archive", cs::FolderRole::Archive),
    folder("acc/work", cs::FolderRole::Other)};
// The dates deliberately do not follow the ids: in the inbox 300, 200 and 100 seconds give m2, m3,
// m1 when sorted newest first. Only m2 is unread.
const std::vector<cs::Message> kMessages = {
    message("acc/m1", "acc/inbox", 100, false), message("acc/m2", "acc/inbox", 300, true),
    message("acc/m3", "acc/inbox", 200, false), message("acc/m4", "acc/work", 50, false)};
const cs::Account kAccount{"Anna", "anna@example.org", cs::AccountId("acc")};

// Inserts the account first, then its folders, then the messages that refer to them.
std::shared_ptr<cs::MailStore> memory_source() {
    auto store = std::make_shared<cs::Store>();
    store->insert_account(kAccount);
    for (const cs::Folder& f : kFolders) {
        store->insert_folder(f);
    }
    for (const cs::Message& m : kMessages) {
        store->insert_message(m, {});
    }
    return store;
}

// Builds the same mailbox through the calls that take in server data, so the shared tests start
// from equal contents on both sides.
std::shared_ptr<EngineMailStore> engine_source() {
    auto handle = std::make_shared<Handle>(std::vector<cs::Account>{kAccount});
    {
        // The access to the engine lives only inside this block and has ended by the time the
        // store is handed out.
        auto engine = handle->change();
        std::vector<ostrel_jmap::model::FolderEntry> entries;
        for (const cs::Folder& f : kFolders) {
            ostrel_jmap::model::FolderEntry entry;
            entry.folder = f;
            // The server's counters, as they fit the messages.
            for (const cs::Message& m : kMessages) {
                // Worked out from the messages: the inbox gets total 3 and unread 1, the work
                // folder 1 and 0, the others stay at zero.
                if (m.folder == f.id) {
                    ++entry.folder.total;
                    entry.folder.unread += m.unread ? 1 : 0;
                }
            }
            // Every right is granted, so a refusal in the tests comes from the folder rules and
            // not from missing rights.
            entry.rights = ostrel_jmap::model::FolderRights{true, true, true, true, true};
            entries.push_back(entry);
        }
        // The folders have to be known before messages are stored into them.
        engine->apply_folder_list(cs::AccountId("acc"), "s1", entries);
        for (const cs::Message& m : kMessages) {
            engine->store_server_message(m);
        }
    }
    return std::make_shared<EngineMailStore>(handle);
}

std::vector<std::string> ids(const std::vector<cs::Message>& list) {
    std::vector<std::string> out;
    for (const cs::Message& m : list) {
        out.push_back(m.id.str());
    }
    return out;
}

// Each test gets a new source of its own, so changes made by one do not reach the next. The cast
// gives both branches of the choice the common base type.
class BothSources : public testing::TestWithParam<bool> {
protected:
    // true: the engine source.
    std::shared_ptr<cs::MailStore> source =
        GetParam() ? std::shared_ptr<cs::MailStore>(engine_source()) : memory_source();
};

// The suffix appears in the test names, so a failure tells which source broke.
INSTANTIATE_TEST_SUITE_P(MailSource, BothSources, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Engine" : "Memory"; });

} // namespace

TEST_P(BothSources, UnknownIdsGiveEmptyAnswers) {
    EXPECT_TRUE(source->folders(cs::AccountId("x")).empty());
    EXPECT_TRUE(source->folder_messages(cs::FolderId("x")).empty());
    // The list is dereferenced without a check: an unknown folder gives an empty list, not a null
    // one.
    EXPECT_TRUE(source->message_list(cs::FolderId("x"))->empty());
    EXPECT_FALSE(source->message(cs::MessageId("x")));
    EXPECT_FALSE(source->body(cs::MessageId("x")));
    EXPECT_FALSE(source->open_message(cs::MessageId("x")));
    EXPECT_FALSE(source->draft(cs::MessageId("x")));
    EXPECT_FALSE(source->folder(cs::FolderId("x")));
    EXPECT_FALSE(source->quota(cs::AccountId("x")));
    EXPECT_FALSE(source->vacation(cs::AccountId("x")));
    EXPECT_TRUE(source->identities(cs::AccountId("x")).empty());
    EXPECT_EQ(source->folder_actions(cs::FolderId("x")), cs::FolderActions{});
    // Unavailable rather than Pending, since no later answer could be expected for an unknown
    // message.
    EXPECT_EQ(source->attachment_data(cs::MessageId("x"), "1"),
              cs::AttachmentData(cs::attachment_data::Unavailable{}));
}

TEST_P(BothSources, AccountsFoldersAndMessagesInOrder) {
    EXPECT_THAT(source->accounts(), ElementsAre(kAccount));
    EXPECT_EQ(source->folder_with_role(cs::AccountId("acc"), cs::FolderRole::Trash)->id,
              cs::FolderId("acc/trash"));
    EXPECT_EQ(source->folder(cs::FolderId("acc/work"))->name, "work");
    EXPECT_THAT(ids(source->folder_messages(cs::FolderId("acc/inbox"))),
                ElementsAre("acc/m2", "acc/m3", "acc/m1"));
    // The same list until the folder changes.
    const cs::SharedList first = source->message_list(cs::FolderId("acc/inbox"));
    // The same shared list is handed out again, so a caller can tell by comparing handles that
    // nothing has changed.
    EXPECT_EQ(source->message_list(cs::FolderId("acc/inbox")), first);
    EXPECT_THAT(
        *source->folder_message_ids(cs::FolderId("acc/inbox")),
        ElementsAre(cs::MessageId("acc/m2"), cs::MessageId("acc/m3"), cs::MessageId("acc/m1")));
    const cs::MessageId m1("acc/m1");
    // The command takes a span, and a single id is passed as a span of length one.
    source->set_flagged(std::span(&m1, 1), true);
    const cs::SharedList second = source->message_list(cs::FolderId("acc/inbox"));
    EXPECT_NE(second, first);
    // Index 2 is m1, the oldest of the three. The change goes into a new list, and the earlier one
    // still shows the message unflagged.
    EXPECT_TRUE((*second)[2]->flagged);
    EXPECT_FALSE((*first)[2]->flagged); // handed-out lists stay as they were
}

TEST_P(BothSources, FlagsAndCategoriesApplyAtOnce) {
    const std::vector<cs::MessageId> both = {cs::MessageId("acc/m1"), cs::MessageId("acc/m2")};
    source->set_unread(both, true);
    source->set_categories(both, {"Rot", "Blau"});
    for (const cs::MessageId& id : both) {
        EXPECT_TRUE(source->message(id)->unread);
        EXPECT_THAT(source->message(id)->categories, ElementsAre("Rot", "Blau"));
    }
    // m2 was unread from the start, so the counter goes from 1 to 2 and not to 3.
    EXPECT_EQ(source->folder(cs::FolderId("acc/inbox"))->unread, 2u);
}

TEST_P(BothSources, TrashArchiveAndMovesStopAtTheFirstFailure) {
    // The false is the value of a successful result, not a failure: the message has moved, as the
    // next line shows.
    EXPECT_EQ(source->trash_message(cs::MessageId("acc/m1")), cs::R<bool>(false));
    EXPECT_EQ(source->message(cs::MessageId("acc/m1"))->folder, cs::FolderId("acc/trash"));
    EXPECT_TRUE(source->archive_message(cs::MessageId("acc/m2")));
    EXPECT_EQ(source->message(cs::MessageId("acc/m2"))->folder, cs::FolderId("acc/archive"));
    EXPECT_THAT(source->trash_message(cs::MessageId("ghost")),
                FailsWith(cs::MailSourceError(e::UnknownMessage{cs::MessageId("ghost")})));

    // The unknown id stands in the middle, so m3 comes before the failure and m4 after it.
    const std::vector<cs::MessageId> list = {cs::MessageId("acc/m3"), cs::MessageId("ghost"),
                                             cs::MessageId("acc/m4")};
    EXPECT_THAT(source->move_messages(list, cs::FolderId("acc/work")),
                FailsWith(cs::MailSourceError(e::UnknownMessage{cs::MessageId("ghost")})));
    // What was moved before the failure stays moved; there is no rollback.
    EXPECT_EQ(source->message(cs::MessageId("acc/m3"))->folder, cs::FolderId("acc/work"));
    // m4 was there from the beginning and m3 has joined it.
    EXPECT_EQ(source->folder(cs::FolderId("acc/work"))->total, 2u);
}

TEST_P(BothSources, FolderRules) {
    EXPECT_THAT(source->create_folder(cs::AccountId("acc"), cs::FolderId("acc/none"), "x"),
                FailsWith(cs::MailSourceError(e::UnknownFolder{cs::FolderId("acc/none")})));
    // Names are compared without surrounding blanks and without case, so " WORK " collides with
    // "work".
    EXPECT_THAT(source->create_folder(cs::AccountId("acc"), std::nullopt, " WORK "),
                FailsWith(cs::MailSourceError(e::FolderExists{})));
    EXPECT_THAT(source->rename_folder(cs::FolderId("acc/inbox"), "In"),
                FailsWith(cs::MailSourceError(e::ProtectedFolder{cs::FolderId("acc/inbox")})));
    // The blanks are trimmed from the stored name too.
    const auto made = source->create_folder(cs::AccountId("acc"), std::nullopt, " Projects ");
    ASSERT_THAT(made, HasValue());
    EXPECT_EQ(source->folder(*made)->name, "Projects");
    EXPECT_TRUE(source->folder_actions(*made).rename);
    EXPECT_FALSE(source->folder_actions(cs::FolderId("acc/inbox")).rename);
    const cs::MessageId m4("acc/m4");
    const auto copies = source->copy_messages(std::span(&m4, 1), cs::FolderId("acc/inbox"));
    ASSERT_THAT(copies, HasValue());
    ASSERT_EQ(copies->size(), 1u);
    // The copy has an id of its own, while its subject still names the original.
    EXPECT_EQ(source->message(copies->front())->folder, cs::FolderId("acc/inbox"));
    EXPECT_EQ(source->message(copies->front())->subject, "Subject acc/m4");
}

TEST(EngineMailStore, OpeningAsksForTheBodyAndCommandsWakeTheWorker) {
    auto source = engine_source();
    Handle& handle = *source->handle();
    std::vector<std::size_t> events;
    // Records only which kind of event arrived, as the index of the variant.
    handle.add_event_listener([&](const s::EngineEvent& ev) { events.push_back(ev.index()); });

    // There is no body yet, so the call returns nothing but puts the message into the priority
    // queue for fetching.
    EXPECT_FALSE(source->open_message(cs::MessageId("acc/m1")));
    EXPECT_THAT(handle.read()->state().body_queue_priority, ElementsAre(cs::MessageId("acc/m1")));
    // A zero timeout makes wait a plain question whether a wake is pending. It also uses the wake
    // up, so each later check sees only what happened since.
    EXPECT_TRUE(handle.wait(std::chrono::seconds(0))); // the worker was woken

    const cs::MessageId m1("acc/m1");
    source->set_flagged(std::span(&m1, 1), true);
    EXPECT_TRUE(handle.wait(std::chrono::seconds(0)));
    // The change is applied locally at once and also waits in the outbox to be sent to the server.
    EXPECT_EQ(handle.read()->state().outbox.size(), 1u);
    // A refused command wakes nobody.
    EXPECT_FALSE(source->create_folder(cs::AccountId("acc"), std::nullopt, "work"));
    EXPECT_FALSE(handle.wait(std::chrono::seconds(0)));
    // Neither the flag nor the refused folder is announced; events have to come from real folder
    // changes.
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(source->create_folder(cs::AccountId("acc"), std::nullopt, "Neu"));
    EXPECT_TRUE(handle.wait(std::chrono::seconds(0)));
    EXPECT_THAT(events, ElementsAre(0u)); // FoldersChanged
    // None of these commands reached a server, so the link is still in its first state.
    EXPECT_EQ(source->link_state(), cs::LinkState(cs::link_state::Connecting{}));
}

TEST_P(BothSources, LocalSearchAndUnknownAttachments) {
    const cs::SearchScope inbox = cs::search_scope::Folder{cs::FolderId("acc/inbox")};
    const cs::SearchScope account = cs::search_scope::Account{cs::AccountId("acc")};
    // The search ignores case: "subject" finds "Subject acc/m2" and the others, newest first.
    EXPECT_THAT(ids(source->search_messages(inbox, "subject")),
                ElementsAre("acc/m2", "acc/m3", "acc/m1"));
    EXPECT_THAT(ids(source->search_messages(account, "acc/m4")), ElementsAre("acc/m4"));
    EXPECT_TRUE(source->search_messages(account, "nowhere").empty());
    EXPECT_TRUE(std::holds_alternative<cs::attachment_data::Unavailable>(
        source->attachment_data(cs::MessageId("acc/m1"), "no-such-part")));
    // The raw message can be asked for only when the message itself is known; for m1 the engine
    // test further down gets Pending.
    EXPECT_TRUE(std::holds_alternative<cs::attachment_data::Unavailable>(
        source->attachment_data(cs::MessageId("acc/none"), "@raw-message")));
}

TEST(EngineMailStore, SearchAsksTheServerOnceAndListsItsHitsBesideLocalMatches) {
    auto source = engine_source();
    Handle& handle = *source->handle();
    const cs::SearchScope account = cs::search_scope::Account{cs::AccountId("acc")};

    EXPECT_THAT(ids(source->search_messages(account, "subject acc/m3")), ElementsAre("acc/m3"));
    EXPECT_TRUE(handle.wait(std::chrono::seconds(0))); // a new request wakes the worker
    // Takes the request as the worker would. It is kept because the results have to be handed in
    // together with the request they answer.
    const std::optional<s::SearchRequest> request = handle.change()->take_due_search();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->text, "subject acc/m3");
    // Nothing has arrived yet, and asking for the same text must not start a second request.
    EXPECT_TRUE(source->server_results(account, "subject acc/m3").empty());
    EXPECT_FALSE(handle.wait(std::chrono::seconds(0))); // the same request: no wake

    // Dated 400 s against 200 s for m3, so the server's hit comes first in the merged list. It was
    // not stored locally before.
    cs::Message hit = message("acc/s9", "acc/archive", 400, false);
    hit.subject = "Subject acc/m3 on the server";
    ASSERT_TRUE(handle.change()->apply_search_results(*request, {hit}));
    EXPECT_THAT(ids(source->server_results(account, "subject acc/m3")), ElementsAre("acc/s9"));
    EXPECT_THAT(ids(source->search_messages(account, "subject acc/m3")),
                ElementsAre("acc/s9", "acc/m3"));
    EXPECT_EQ(source->server_results_shared(account, "subject acc/m3").size(), 1u);

    // Fewer than three characters end the request and its hits.
    EXPECT_TRUE(source->server_results(account, "ab").empty());
    // Checked before the longer text is asked for again, as that call could itself make a new
    // search due.
    EXPECT_FALSE(handle.read()->state().search_due);
    EXPECT_TRUE(source->server_results(account, "subject acc/m3").empty());
}

TEST(EngineMailStore, AttachmentBytesAreAskedForOnceAndHandedOutWhenThere) {
    auto source = engine_source();
    Handle& handle = *source->handle();
    const cs::MessageId m1("acc/m1");
    {
        // The body has to be stored first, because its attachment list is where "blob1" is known
        // from.
        ostrel_jmap::mail::mapping::FetchedBody fetched;
        fetched.body.text = "see attached";
        fetched.body.attachments = {
            cs::Attachment{"blob1", "a.pdf", "application/pdf", std::nullopt, 3, false}};
        handle.change()->store_fetched_body(m1, fetched);
    }
    (void)handle.wait(std::chrono::seconds(0));

    // The first question queues the download and wakes the worker; the second gives the same
    // answer and does neither.
    EXPECT_TRUE(
        std::holds_alternative<cs::attachment_data::Pending>(source->attachment_data(m1, "blob1")));
    EXPECT_TRUE(handle.wait(std::chrono::seconds(0)));
    EXPECT_TRUE(
        std::holds_alternative<cs::attachment_data::Pending>(source->attachment_data(m1, "blob1")));
    EXPECT_FALSE(handle.wait(std::chrono::seconds(0))); // already asked for
    // Takes the job as the worker would, with the attachment's details from the stored body.
    const std::optional<s::AttachmentJob> job = handle.change()->next_attachment_download();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->attachment.name, "a.pdf");

    auto bytes = std::make_shared<const std::vector<std::byte>>(3, std::byte{9});
    handle.change()->store_attachment(m1, "blob1", bytes);
    const cs::AttachmentData ready = source->attachment_data(m1, "blob1");
    ASSERT_TRUE(std::holds_alternative<cs::attachment_data::Ready>(ready));
    // Compares the shared pointers, so the stored buffer itself is handed out and not a copy.
    EXPECT_EQ(std::get<cs::attachment_data::Ready>(ready).bytes, bytes);
    // The whole message of a server message can be asked for too.
    EXPECT_TRUE(std::holds_alternative<cs::attachment_data::Pending>(
        source->attachment_data(m1, "@raw-message")));
}

TEST(EngineMailStore, AnOutdatedBodyIsShownWhileItIsFetchedAgainFirst) {
    auto source = engine_source();
    Handle& handle = *source->handle();
    const cs::MessageId m1("acc/m1");
    cs::MessageBody old;
    old.text = "as it was";
    {
        auto engine = handle.change();
        const cs::MessageId stale[] = {m1};
        // m1 is noted as outdated before its cached body is loaded, so the engine knows at loading
        // time that this text is not current.
        engine->note_cached_bodies({}, stale);
        engine->store_loaded_body(m1, old);
    }
    (void)handle.wait(std::chrono::seconds(0));

    // The old text is returned at once, and the same call queues the message for fetching and
    // wakes the worker.
    EXPECT_EQ(source->open_message(m1), std::optional<cs::MessageBody>(old));
    EXPECT_THAT(handle.read()->state().body_queue_priority, ElementsAre(m1));
    EXPECT_TRUE(handle.wait(std::chrono::seconds(0)));
    // The plain read has no such effect.
    EXPECT_EQ(source->body(cs::MessageId("acc/m2")), std::nullopt);
    // m2 has no body either, yet reading it with body leaves m1 alone in the queue.
    EXPECT_THAT(handle.read()->state().body_queue_priority, ElementsAre(m1));
}
