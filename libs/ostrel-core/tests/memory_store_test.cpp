// The in-memory store's construction, queries, recount and listing cache.

#include <functional>
#include <gtest/gtest.h>
#include <ostrel_core/store/memory.hpp> // first on purpose: the header stands on its own
#include <store_fixture.hpp>

namespace s = ostrel_core::store;
using namespace store_fixture;

namespace {

// The list is built from a pointer to the id and a count of 1, so the id has to live as long as
// the list is used. A temporary passed within a call lasts until the end of that full expression.
s::Ids one(const s::MessageId& id) {
    return s::Ids(&id, 1);
}

// As the message-file window builds it.
std::shared_ptr<s::Store> file_store(const std::vector<s::Message>& messages) {
    // Account, folder and messages all go in through the insert functions, and the folder counters
    // are left to the store to work out from the messages.
    auto store = std::make_shared<s::Store>();
    store->insert_account(s::Account{"File", "", "file"});
    store->insert_folder(folder("file-folder", "File", s::FolderRole::Inbox, "file"));
    for (const auto& m : messages) {
        store->insert_message(m, s::MessageBody{});
    }
    return store;
}

} // namespace

TEST(MemoryStore, FileStoreHasOneAccountAndFolderWithCounts) {
    // The number is the date in seconds and the flag marks a message as unread. Two of the three
    // are unread, and the listing further down gives the newest first: c, b, a.
    auto store = file_store({message("a", "file-folder", 10, true), message("b", "file-folder", 20),
                             message("c", "file-folder", 30, true)});
    // The queries go through the MailStore interface, so they show what a caller sees that does
    // not know the store behind it.
    const std::shared_ptr<s::MailStore> source = store;
    const auto accounts = source->accounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].id, "file");
    const auto folders = source->folders("file");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].id, "file-folder");
    EXPECT_EQ(folders[0].role, s::FolderRole::Inbox);
    EXPECT_FALSE(folders[0].parent);
    EXPECT_EQ(folders[0].total, 3u);
    EXPECT_EQ(folders[0].unread, 2u);
    EXPECT_EQ(ids_of(source->folder_messages("file-folder")),
              (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(source->folder("file-folder")->name, "File");
    EXPECT_EQ(source->folder_with_role("file", s::FolderRole::Inbox)->id, "file-folder");
    // A role that no folder of the account has gives an empty answer, not some other folder.
    EXPECT_FALSE(source->folder_with_role("file", s::FolderRole::Trash));
    EXPECT_EQ(source->account("file")->name, "File");
    EXPECT_FALSE(source->account("nobody"));
}

TEST(MemoryStore, UnknownIdsGiveEmptyAnswers) {
    s::Store store;
    EXPECT_TRUE(store.accounts().empty());
    EXPECT_TRUE(store.folders("x").empty());
    EXPECT_TRUE(store.folder_messages("x").empty());
    // The list for an unknown folder is an empty list and not a null pointer, so callers may
    // dereference it unchecked.
    EXPECT_TRUE(store.message_list("x")->empty());
    EXPECT_FALSE(store.message("x"));
    EXPECT_FALSE(store.body("x"));
    EXPECT_FALSE(store.open_message("x"));
    EXPECT_FALSE(store.draft("x"));
    EXPECT_FALSE(store.folder("x"));
    EXPECT_FALSE(store.quota("x"));
    EXPECT_FALSE(store.vacation("x"));
    EXPECT_TRUE(store.identities("x").empty());
    EXPECT_EQ(store.folder_actions("x"), s::FolderActions{});
    // A missing attachment is reported as Unavailable, a regular state of the result, and not as
    // an error.
    EXPECT_EQ(store.attachment_data("x", "1"),
              s::AttachmentData(s::attachment_data::Unavailable{}));
}

TEST(MemoryStore, DefaultsOfTheInterface) {
    // These answers hold for a store without a server behind it: the link counts as ready,
    // searches on the server find nothing, and actions on failed sends return Unsupported.
    auto store = mailbox();
    EXPECT_EQ(store->link_state(), s::LinkState(s::link_state::Ready{}));
    EXPECT_TRUE(store->can_copy());
    EXPECT_FALSE(store->send_state("m1"));
    EXPECT_TRUE(store->server_results(s::search_scope::Folder{"inbox"}, "hello").empty());
    EXPECT_TRUE(store->server_results_shared(s::search_scope::Folder{"inbox"}, "hello").empty());
    EXPECT_EQ(store->edit_failed_send("m1"),
              s::R<s::MessageId>(std::unexpected(s::mail_error::Unsupported{})));
    EXPECT_EQ(store->retry_send("m1"), s::R<void>(std::unexpected(s::mail_error::Unsupported{})));
    // There is nothing to compare for this call or for request_bodies below. They just have to
    // return normally, the latter even with an unknown id in its list.
    store->sync_now();
    const std::vector<s::MessageId> wanted{"m2", "nope", "m1"};
    store->request_bodies(wanted);
    // The result follows the order of the ids asked for, not that of the folder, and leaves out
    // unknown ones without a gap. Three ids with "nope" in the middle therefore give two records.
    const auto found = store->messages_by_id(wanted);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->id, "m2");
    EXPECT_EQ(found[1]->id, "m1");
    // Folder ids come in the listing order, newest first, so m2 stands before m1.
    const auto ids = store->folder_message_ids("inbox");
    EXPECT_EQ(*ids, (std::vector<s::MessageId>{"m2", "m1"}));
    // Limits are given for an account id the store does not hold, so the answer does not depend on
    // the account.
    const auto limits = store->limits("anything");
    ASSERT_TRUE(limits);
    EXPECT_EQ(*limits, s::AccountLimits{});
}

TEST(MemoryStore, NewStoreLimits) {
    s::Store store;
    const auto limits = store.limits("acc");
    ASSERT_TRUE(limits);
    // A size without a limit is an empty optional and not 0, while the send delay is a plain
    // number whose default is 0.
    EXPECT_FALSE(limits->max_attachment_size);
    EXPECT_FALSE(limits->max_total_size);
    EXPECT_EQ(limits->max_send_delay, 0u);
    EXPECT_FALSE(limits->read_receipts);
}

TEST(MemoryStore, MessagesInCanonicalOrder) {
    s::Store store;
    store.insert_account({"A", "", "acc"});
    store.insert_folder(folder("f", "F", s::FolderRole::Inbox));
    store.insert_message(message("m2", "f", 100), {});
    // With equal dates the id decides, compared as text: "m10" comes before "m2" because "1" sorts
    // before "2". The ids are inserted out of order so that the order of insertion cannot pass for
    // the right one.
    store.insert_message(message("m10", "f", 100), {});
    store.insert_message(message("m1", "f", 100), {});
    auto later = message("late", "f", 100);
    // One nanosecond is enough to count as newer and to move the message ahead of the three
    // others.
    later.date.nanoseconds = 1;
    store.insert_message(later, {});
    EXPECT_EQ(ids_of(store.folder_messages("f")),
              (std::vector<std::string>{"late", "m1", "m10", "m2"}));
}

TEST(MemoryStore, MessageListIsSharedAndPatched) {
    auto store = mailbox();
    // The variable keeps this list alive, so the later comparisons are between lists that exist at
    // the same time and not with a reused address.
    const s::SharedList first = store->message_list("inbox");
    EXPECT_EQ(store->message_list("inbox"), first); // same shared list

    // The date 1500 lies between those of m1 and m2, so the new message belongs in the middle and
    // not at either end.
    store->insert_message(message("m3", "inbox", 1500), {});
    const s::SharedList rebuilt = store->message_list("inbox");
    EXPECT_NE(rebuilt, first);
    ASSERT_EQ(rebuilt->size(), 3u);
    EXPECT_EQ((*rebuilt)[1]->id, "m3"); // canonical position
    // A list already handed out is a snapshot. Whoever holds it keeps seeing two messages while
    // the store gives out a new list.
    EXPECT_EQ(first->size(), 2u);

    const s::MessageId flagged("m3");
    // Changing a flag gives a new list in which just the touched record is new. The loop below
    // compares record pointers, not contents, so copying all records would fail the test.
    store->set_flagged(one(flagged), true);
    const s::SharedList patched = store->message_list("inbox");
    ASSERT_NE(patched, rebuilt);
    ASSERT_EQ(patched->size(), rebuilt->size());
    for (std::size_t i = 0; i < patched->size(); ++i) {
        if (i == 1) {
            EXPECT_NE((*patched)[i], (*rebuilt)[i]);
            EXPECT_TRUE((*patched)[i]->flagged);
        } else {
            EXPECT_EQ((*patched)[i], (*rebuilt)[i]); // the very same shared records
        }
    }
    EXPECT_FALSE((*rebuilt)[1]->flagged); // the list handed out earlier is unchanged
    // The patched list is itself cached, so asking again without a change returns the same one.
    EXPECT_EQ(store->message_list("inbox"), patched);
}

TEST(MemoryStore, ListCacheAfterMovesAndUnknownFolders) {
    auto store = mailbox();
    // Both lists are fetched before the move so that both are cached. The move has to refresh the
    // source and the target folder; a stale cache on either side would show the old number of
    // messages.
    const auto inbox = store->message_list("inbox");
    const auto archive = store->message_list("archive");
    EXPECT_TRUE(archive->empty());
    ASSERT_TRUE(store->move_message("m1", "archive"));
    // This is the list from before the move and must still hold both messages.
    EXPECT_EQ(inbox->size(), 2u);
    EXPECT_EQ(store->message_list("inbox")->size(), 1u);
    const auto moved = store->message_list("archive");
    ASSERT_EQ(moved->size(), 1u);
    EXPECT_EQ((*moved)[0]->id, "m1");
    // Changing one message does not disturb another folder's cached list.
    const auto drafts = store->message_list("drafts");
    const s::MessageId m2("m2");
    store->set_unread(one(m2), true);
    // m2 lies in the inbox, so the drafts list has to be the very same object as before.
    EXPECT_EQ(store->message_list("drafts"), drafts);
}

TEST(MemoryStore, Recount) {
    auto store = mailbox();
    auto inbox = store->folder("inbox");
    EXPECT_EQ(inbox->total, 2u);
    EXPECT_EQ(inbox->unread, 1u);
    const std::vector<s::MessageId> both{"m1", "m2"};
    // m1 is unread already, so just one message changes and the count goes from 1 to 2. Adding one
    // per id in the list would give 3.
    store->set_unread(both, true);
    EXPECT_EQ(store->folder("inbox")->unread, 2u);
    ASSERT_TRUE(store->move_message("m1", "archive"));
    EXPECT_EQ(store->folder("inbox")->total, 1u);
    EXPECT_EQ(store->folder("archive")->total, 1u);
    // The unread state travels with the message, so the target folder gains one in both counters.
    EXPECT_EQ(store->folder("archive")->unread, 1u);
    EXPECT_EQ(store->folder("trash")->total, 0u);
}

// The counters are kept per change; after every kind of change they equal a count of the
// folder's messages.
TEST(MemoryStore, CountersEqualACountOfTheMessagesAfterEveryChange) {
    auto store = mailbox();
    // Compares the stored counters of each folder of the account with a fresh count over its
    // messages. The step name goes into the failure text, because one helper serves all steps.
    const auto expect_counted = [&](const std::string& step) {
        for (const s::Folder& f : store->folders("acc")) {
            std::uint32_t total = 0;
            std::uint32_t unread = 0;
            for (const s::Message& m : store->folder_messages(f.id)) {
                ++total;
                unread += m.unread ? 1 : 0;
            }
            EXPECT_EQ(f.total, total) << step << ": " << f.id.view();
            EXPECT_EQ(f.unread, unread) << step << ": " << f.id.view();
        }
    };
    s::Draft draft;
    draft.account = "acc";
    draft.subject = "Entwurf";
    // Set by the step that saves the draft first and read by the one that saves it again, so those
    // two have to stay in this order.
    std::optional<s::MessageId> saved;
    // The steps run in order on one store and build on each other: x1 enters "later" before that
    // folder exists, is copied once the folder is there, and is moved to the trash just before the
    // trash is emptied. The lambdas capture by reference and therefore act on the same store and
    // draft. Most results are discarded with (void), since what counts here is that the counters
    // agree afterwards, not what each call returns.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"message before its folder",
         [&] { store->insert_message(message("x1", "later", 10, true), {}); }},
        {"the folder comes",
         [&] { store->insert_folder(folder("later", "Later", s::FolderRole::Other)); }},
        {"a second folder of the same id",
         [&] { store->insert_folder(folder("later", "Again", s::FolderRole::Other)); }},
        {"a message with an id in use",
         [&] { store->insert_message(message("m1", "archive", 20, true), {}); }},
        {"unread", [&] { store->set_unread(one(s::MessageId("m2")), true); }},
        {"moved", [&] { (void)store->move_message("m2", "later"); }},
        {"copied", [&] { (void)store->copy_message("x1", "inbox"); }},
        {"receipt", [&] { store->set_receipt_answered("m1"); }},
        {"removed, every message of the id", [&] { (void)store->remove_message("m1"); }},
        {"draft saved",
         [&] {
             // The result is dereferenced at once, so this step relies on the save succeeding.
             saved = *store->save_draft(draft, s::Instant{30, 0});
         }},
        {"draft saved again",
         [&] {
             // With the id of the saved draft set, the save refers to the existing message, which
             // is a different kind of change for the counters than a new draft.
             draft.draft = saved;
             (void)store->save_draft(draft, s::Instant{40, 0});
         }},
        {"folder created", [&] { (void)store->create_folder("acc", std::nullopt, "Neu"); }},
        {"folder read", [&] { (void)store->mark_folder_read("later"); }},
        {"moved to trash", [&] { (void)store->move_message("x1", "trash"); }},
        {"trash emptied", [&] { (void)store->empty_folder("trash"); }},
    };
    // Checks the starting state first, so that a mismatch already present in the fixture is not
    // blamed on the first step.
    expect_counted("built");
    for (const auto& [name, step] : steps) {
        step();
        expect_counted(name);
    }
}

TEST(MemoryStore, BodiesAttachmentsAndSendState) {
    auto store = mailbox();
    s::MessageBody body;
    body.text = "hello";
    store->insert_message(message("b1", "inbox", 5), body);
    EXPECT_EQ(store->body("b1")->text, "hello");
    EXPECT_EQ(store->open_message("b1")->text, "hello");
    // The round brackets ask for three bytes of value 7. Braces could be read as a list of
    // elements.
    auto bytes = std::make_shared<const std::vector<std::byte>>(3, std::byte{7});
    // Attachments are stored under the message id together with the part id, so part "3" of the
    // same message stays unavailable.
    store->insert_attachment("b1", "2", bytes);
    EXPECT_EQ(store->attachment_data("b1", "2"),
              s::AttachmentData(s::attachment_data::Ready{bytes}));
    EXPECT_EQ(store->attachment_data("b1", "3"),
              s::AttachmentData(s::attachment_data::Unavailable{}));
    auto other = std::make_shared<const std::vector<std::byte>>(1, std::byte{1});
    // A second insert under the same ids replaces the first. The check compares the shared
    // pointers, so it tells the new buffer itself and not just equal bytes.
    store->insert_attachment("b1", "2", other);
    EXPECT_EQ(std::get<s::attachment_data::Ready>(store->attachment_data("b1", "2")).bytes, other);
}

TEST(MemoryStore, IdentitiesQuotaVacation) {
    auto store = mailbox();
    store->insert_identity({"Me", "me@example.com", "i1", "acc"});
    // Belongs to another account and is put between the two of "acc", so the query has to filter
    // by account and still keep the order of insertion: i1, then i3.
    store->insert_identity({"Other", "x@example.com", "i2", "other"});
    store->insert_identity({"Alias", "alias@example.com", "i3", "acc"});
    const auto entries = store->identities("acc");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, "i1");
    EXPECT_EQ(entries[1].id, "i3");
    store->insert_quota("acc", {10, 100});
    EXPECT_EQ(store->quota("acc"), (s::Quota{10, 100}));
    // A quota stored for one account does not answer for another.
    EXPECT_FALSE(store->quota("other"));
    s::Vacation v;
    v.subject = "Away";
    store->insert_vacation("acc", v);
    EXPECT_EQ(store->vacation("acc")->subject, "Away");
}

TEST(MemoryStore, FolderActionsByRole) {
    // The fixture has no folder with the role Other, which is what this one adds to the
    // comparison.
    auto store = mailbox();
    store->insert_folder(folder("own", "Own", s::FolderRole::Other));
    EXPECT_EQ(store->folder_actions("outbox"), s::FolderActions{});
    // The six flags are given by position, so reordering the fields of FolderActions would change
    // the meaning of these lines without a compile error. Among the folders checked here, the last
    // flag is set just for trash and junk, the first three just for the user's own folder, and the
    // outbox has none.
    EXPECT_EQ(store->folder_actions("trash"),
              (s::FolderActions{false, false, false, true, true, true}));
    EXPECT_EQ(store->folder_actions("junk"),
              (s::FolderActions{false, false, false, true, true, true}));
    EXPECT_EQ(store->folder_actions("inbox"),
              (s::FolderActions{false, false, false, true, true, false}));
    EXPECT_EQ(store->folder_actions("own"),
              (s::FolderActions{true, true, true, true, true, false}));
}

TEST(MemoryStore, DraftQuery) {
    auto store = mailbox();
    // The address differs from the sender of the draft below in upper and lower case, which is
    // what the identity check further down relies on.
    store->insert_identity({"Me", "ME@Example.com", "i1", "acc"});
    s::MessageBody body;
    body.text = "draft text";
    // Any receipt address in the body makes the draft ask for a read receipt. The address itself
    // is not compared in this test.
    body.receipt_to = ostrel_core::Address{"r@example.com", std::nullopt};
    auto m = message("d2", "drafts", 50, false, "Plan");
    m.from = {"me@example.com", "Me"};
    m.to = {{"to@example.com", std::nullopt}};
    m.importance = s::Importance::High;
    store->insert_message(m, body);

    const auto d = store->draft("d2");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->subject, "Plan");
    EXPECT_EQ(d->to, m.to);
    EXPECT_EQ(d->text, "draft text");
    EXPECT_EQ(d->html, "");
    EXPECT_TRUE(d->request_read_receipt);
    EXPECT_EQ(d->account, "acc");
    EXPECT_EQ(d->identity, std::optional<s::Id>("i1")); // ASCII case-insensitive
    // The draft names the message it was read from. Saving it with this id set rewrites that
    // message instead of adding a second one.
    EXPECT_EQ(d->draft, std::optional<s::MessageId>("d2"));
    EXPECT_EQ(d->importance, s::Importance::High);
    EXPECT_FALSE(d->send_at);
    EXPECT_TRUE(d->bcc.empty());

    // Without a stored body: empty texts. Outside Drafts: none, even with a saved draft.
    EXPECT_EQ(store->draft("d1")->text, "");
    EXPECT_FALSE(store->draft("m1"));
    // Moving a draft that save_draft itself stored shows that the folder decides, and not how the
    // message came into the store.
    auto saved = store->save_draft(draft_to("x@example.com"), {10, 0});
    ASSERT_TRUE(saved);
    ASSERT_TRUE(store->move_message(*saved, "inbox"));
    EXPECT_FALSE(store->draft(*saved));
}

TEST(MemoryStore, LocalSearchByScope) {
    // In the fixture m1 already matches "rechnung", so adding a1 to the archive gives one hit in
    // each of two folders.
    auto store = mailbox();
    s::MessageBody body;
    body.text = "Die Rechnung liegt bei";
    store->insert_message(message("a1", "archive", 3000, false, "Ablage"), body);
    // Account scope: every folder of the account, canonical order.
    EXPECT_EQ(ids_of(store->query_messages(s::search_scope::Account{"acc"}, "rechnung")),
              (std::vector<std::string>{"a1", "m1"}));
    // Folder scope: that folder only.
    EXPECT_EQ(ids_of(store->search_messages(s::search_scope::Folder{"inbox"}, "rechnung")),
              (std::vector<std::string>{"m1"}));
    // An empty query finds nothing, rather than listing the whole folder.
    EXPECT_TRUE(store->query_messages(s::search_scope::Folder{"inbox"}, "").empty());
    EXPECT_TRUE(store->query_messages(s::search_scope::Account{"nobody"}, "rechnung").empty());
    // The shared form gives pointers to the records and follows the same order, newest first.
    const auto shared = store->search_shared(s::search_scope::Account{"acc"}, "rechnung");
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0]->id, "a1");
}

// A query lends each message and body to the matching and takes them back: afterwards every
// record is as before, and a message without a body never matches with another one's text.
TEST(MemoryStore, LocalSearchLeavesTheRecordsAsTheyWere) {
    auto store = std::make_shared<s::Store>();
    store->insert_account(s::Account{"Me", "me@example.com", "acc"});
    store->insert_folder(folder("inbox", "Inbox", s::FolderRole::Inbox));
    s::MessageBody with_word;
    // "Angebot" stands in the text of this body and in the name of its attachment, and in no other
    // message here. A hit for b or c would mean that they were matched with a body that is not
    // theirs.
    with_word.text = "Das Angebot liegt bei";
    s::Attachment pdf;
    pdf.id = "a1";
    pdf.name = "angebot.pdf";
    with_word.attachments = {pdf};
    const s::Message a = message("a", "inbox", 100, false, "Eins");
    const s::Message b = message("b", "inbox", 200, true, "Zwei");
    store->insert_message(a, with_word);
    store->insert_message(b, s::MessageBody{}); // no stored body
    store->insert_message(message("c", "inbox", 300, false, "Drei"), {});
    const s::SearchScope scope = s::search_scope::Folder{"inbox"};
    // The second round repeats the queries on the records the first one has handled. A text that
    // was not put back, or was put back in the wrong place, would change the hits.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(ids_of(store->query_messages(scope, "Angebot")), (std::vector<std::string>{"a"}));
        EXPECT_EQ(ids_of(store->query_messages(scope, "Zwei")), (std::vector<std::string>{"b"}));
    }
    // The whole records are compared with the copies made before the insert, so a lost or swapped
    // field shows up even if no query depends on it.
    EXPECT_EQ(store->message("a"), a);
    EXPECT_EQ(store->message("b"), b);
    EXPECT_EQ(store->body("a"), with_word);
    EXPECT_EQ(store->body("b"), s::MessageBody{});
}

TEST(MemoryStore, LocalSearchSeesCopiesRewrittenDraftsAndNoRemovedMessages) {
    auto store = mailbox();
    s::MessageBody body;
    body.text = "Die Rechnung liegt bei";
    store->insert_message(message("r1", "inbox", 3000, false, "Ablage"), body);
    const s::SearchScope all = s::search_scope::Account{"acc"};
    // The copy has an id of its own but the same text, and the search in the archive has to find
    // it under the new id.
    auto copy = store->copy_message("r1", "archive");
    ASSERT_TRUE(copy);
    EXPECT_EQ(ids_of(store->query_messages(s::search_scope::Folder{"archive"}, "rechnung")),
              std::vector<std::string>{copy->str()});
    // After the deletion the folder is searched again, because a search text kept for a removed
    // message would still produce a hit.
    ASSERT_TRUE(store->delete_messages(s::Ids(&*copy, 1)));
    EXPECT_TRUE(store->query_messages(s::search_scope::Folder{"archive"}, "rechnung").empty());

    auto first = draft_to("x@example.com");
    first.subject = "Angebot";
    auto saved = store->save_draft(first, {10, 0});
    ASSERT_TRUE(saved);
    // The "betreff:" filter looks at the subject, which is the field the next save changes.
    EXPECT_EQ(ids_of(store->query_messages(all, "betreff:angebot")),
              std::vector<std::string>{saved->str()});
    auto second = first;
    second.subject = "Bestellung";
    // Names the draft to be rewritten. Without it the save would add a second message, and the old
    // subject would still be found.
    second.draft = *saved;
    ASSERT_TRUE(store->save_draft(second, {20, 0}));
    EXPECT_TRUE(store->query_messages(all, "betreff:angebot").empty());
    // Just the number of hits is checked, so the test does not depend on whether the rewritten
    // draft keeps its id.
    EXPECT_EQ(ids_of(store->query_messages(all, "betreff:bestellung")).size(), 1u);

    // Two messages with one id: both are searched with their own texts.
    store->insert_message(message("twin", "inbox", 50, false, "Erster"), {});
    store->insert_message(message("twin", "archive", 60, false, "Zweiter"), {});
    // Each query must give "twin" once: the word belongs to one of the two messages. Looking up
    // texts by id alone would search one of them twice and the other not at all.
    EXPECT_EQ(ids_of(store->query_messages(all, "zweiter")), std::vector<std::string>{"twin"});
    EXPECT_EQ(ids_of(store->query_messages(all, "erster")), std::vector<std::string>{"twin"});
}

TEST(MemoryStore, LocalSearchWithFilters) {
    auto store = mailbox();
    EXPECT_EQ(ids_of(store->query_messages(s::search_scope::Account{"acc"}, "is:unread")),
              (std::vector<std::string>{"m1"}));
    // A shortened folder name is enough for the "in:" filter: "entw" leads to the message in the
    // drafts folder.
    EXPECT_EQ(ids_of(store->query_messages(s::search_scope::Account{"acc"}, "in:entw")),
              (std::vector<std::string>{"d1"}));
    EXPECT_EQ(ids_of(store->query_messages(s::search_scope::Account{"acc"}, "betreff:hello")),
              (std::vector<std::string>{"m2"}));
    s::MessageBody body;
    body.attachments.push_back(s::Attachment{"1", "bericht.pdf", "application/pdf", {}, 10, false});
    auto m = message("att", "inbox", 10);
    // The flag sits in the message and the attachment list in the body, so the test has to set
    // both for a consistent record.
    m.has_attachment = true;
    store->insert_message(m, body);
    // Part of the file name is enough: "bericht" finds "bericht.pdf".
    EXPECT_EQ(ids_of(store->query_messages(s::search_scope::Folder{"inbox"}, "anhang:bericht")),
              (std::vector<std::string>{"att"}));
}

TEST(MemoryStore, LocalSearchDatesAndPhrases) {
    auto store = mailbox();
    // Both texts contain the words "Rechnung" and "liegt", once next to each other in this order
    // and once the other way round. That is what separates a phrase from single words below.
    s::MessageBody in_order;
    in_order.text = "Die Rechnung liegt bei";
    s::MessageBody reversed;
    reversed.text = "Es liegt die Rechnung bei";
    // Mid-year, so the year holds them in any time zone.
    store->insert_message(message("y23", "archive", 1'688'169'600), in_order); // 2023-07-01
    store->insert_message(message("y01", "archive", 993'945'600), reversed);   // 2001-07-01
    store->insert_message(message("y23b", "inbox", 1'690'848'000), reversed);  // 2023-08-01
    const s::SearchScope all = s::search_scope::Account{"acc"};
    // Both messages from 2023 match across two folders, August before July. The one from 2001 does
    // not.
    EXPECT_EQ(ids_of(store->query_messages(all, "datum:2023")),
              (std::vector<std::string>{"y23b", "y23"}));
    // In quotes the words have to follow each other directly and in this order, which "liegt die
    // Rechnung" does not meet.
    EXPECT_EQ(ids_of(store->query_messages(all, "\"rechnung liegt\"")),
              (std::vector<std::string>{"y23"}));
    // Without quotes each word has to occur, in any order and place, so all three messages match.
    EXPECT_EQ(ids_of(store->query_messages(all, "rechnung liegt")),
              (std::vector<std::string>{"y23b", "y23", "y01"}));
    // All conditions have to hold together. The archive holds y23 and y01, and the year leaves
    // y01; "date:" works here like "datum:".
    EXPECT_EQ(ids_of(store->query_messages(all, "in:archiv date:2001 rechnung")),
              (std::vector<std::string>{"y01"}));
}

TEST(GuardedTable, ReadsShareWritesExclude) {
    s::guarded::Guarded<int> table("t", 1);
    {
        // Two read guards are held at the same time, and the sum 1 + 1 shows that both see the
        // value. The inner block ends them before the write below, which would otherwise abort.
        auto a = table.read();
        auto b = table.read();
        EXPECT_EQ(*a + *b, 2);
    }
    *table.write() = 5;
    // The write guard above is a temporary that ends with its statement, so reading is allowed
    // again here.
    EXPECT_EQ(*table.read(), 5);
}

TEST(GuardedTableDeathTest, ReadWhileWritingAborts) {
    // Each EXPECT_DEATH runs its statement in a child process, so the guards taken there do not
    // touch this table and all three cases can share it. The message text is a pattern looked for
    // in the error output, and the first case also checks that the table's name is in it.
    s::guarded::Guarded<int> table("t", 1);
    EXPECT_DEATH(
        {
            auto w = table.write();
            auto r = table.read();
        },
        "store table \"t\" read while it is being changed");
    // The order of the two guards matters: here the read is open first, so it is the write that
    // aborts, with a different message than in the case above.
    EXPECT_DEATH(
        {
            auto r = table.read();
            auto w = table.write();
        },
        "changed while it is being read");
    EXPECT_DEATH(
        {
            auto w = table.write();
            auto w2 = table.write();
        },
        "changed twice at once");
}

// Folders are found by id, and the same one as a look through the table finds, after every kind
// of change to the folder table; a folder of an account the store does not hold is not found.
TEST(MemoryStore, FolderLookupsFollowEveryChange) {
    using R = s::FolderRole;
    auto store = mailbox();
    // The folder is stored although its account is not, which sets up the check further down that
    // it cannot be found.
    store->insert_folder(folder("stray", "Stray", R::Other, "nobody"));
    // Finds a folder the slow way, by going through those the store lists for the account. It
    // serves as the measure for the direct lookup by id.
    const auto by_scan = [&](const char* id) -> std::optional<s::Folder> {
        for (const s::Folder& f : store->folders(s::AccountId("acc")))
            if (f.id == s::FolderId(id))
                return f;
        return std::nullopt;
    };
    const auto agree = [&](const char* step) {
        // The list includes ids that may not exist, for which both ways have to give an empty
        // answer. Comparing whole folders also covers name, parent and counters, not just whether
        // something was found.
        for (const char* id : {"inbox", "trash", "outbox", "a", "b", "c", "gone"})
            EXPECT_EQ(store->folder(s::FolderId(id)), by_scan(id)) << step << ": " << id;
        EXPECT_EQ(store->folder_with_role(s::AccountId("acc"), R::Trash), by_scan("trash"))
            << step;
    };
    agree("at first");
    EXPECT_FALSE(store->folder(s::FolderId("stray")));
    const auto a = store->create_folder(s::AccountId("acc"), std::nullopt, "A");
    ASSERT_TRUE(a);
    // Created below the first folder, so there is a parent link that the later steps can change.
    const auto b = store->create_folder(s::AccountId("acc"), *a, "B");
    ASSERT_TRUE(b);
    EXPECT_EQ(store->folder(*b)->parent, *a);
    agree("created");
    ASSERT_TRUE(store->rename_folder(*a, "A2"));
    EXPECT_EQ(store->folder(*a)->name, "A2");
    // Moved to the top level before its parent is deleted, so that the deletion concerns the first
    // folder alone and this one can still take a message afterwards.
    ASSERT_TRUE(store->move_folder(*b, std::nullopt));
    EXPECT_EQ(store->folder(*b)->parent, std::nullopt);
    ASSERT_TRUE(store->delete_folder(*a));
    EXPECT_FALSE(store->folder(*a));
    // Deleting a folder can shift the others in the table. The counter must still go up in the
    // right folder, which a position remembered from before the deletion would miss.
    ASSERT_TRUE(store->move_messages(std::vector<s::MessageId>{"m1"}, *b));
    EXPECT_EQ(store->folder(*b)->total, 1u);
    EXPECT_EQ(store->folder(s::FolderId("inbox"))->total, by_scan("inbox")->total);
    agree("changed");
}
