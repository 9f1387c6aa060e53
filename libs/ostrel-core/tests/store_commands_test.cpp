// Message commands, drafts and the send queue of the in-memory store, and the operations
// `MailStore` provides.

#include <cstdint>
#include <gtest/gtest.h>
#include <ostrel_core/store/source.hpp> // first on purpose: the header stands on its own
#include <store_fixture.hpp>
#include <test_support/expected.hpp>

namespace s = ostrel_core::store;
namespace e = ostrel_core::store::mail_error;
using namespace store_fixture;
using test_support::FailsWith;

namespace {

s::Ids one(const s::MessageId& id) {
    return s::Ids(&id, 1);
}

constexpr s::Instant now{1'700'000'000, 500'000'000};

s::Instant after(std::int64_t seconds, std::int32_t nanos = 0) {
    s::Instant t{now.seconds + seconds, now.nanoseconds + nanos};
    if (t.nanoseconds >= 1'000'000'000) {
        t.nanoseconds -= 1'000'000'000;
        ++t.seconds;
    } else if (t.nanoseconds < 0) {
        t.nanoseconds += 1'000'000'000;
        --t.seconds;
    }
    return t;
}

} // namespace

TEST(StoreCommands, FlagsAndCategories) {
    auto store = mailbox();
    const std::vector<s::MessageId> ids{"m1", "unknown", "m2"};
    store->set_flagged(ids, true);
    EXPECT_TRUE(store->message("m1")->flagged);
    EXPECT_TRUE(store->message("m2")->flagged);
    store->set_unread(ids, false);
    EXPECT_EQ(store->folder("inbox")->unread, 0u);
    store->set_categories(ids, {"Rot", "Blau"});
    EXPECT_EQ(store->message("m2")->categories, (std::vector<std::string>{"Rot", "Blau"}));
    store->set_categories(one(ids[0]), {});
    EXPECT_TRUE(store->message("m1")->categories.empty());
}

TEST(StoreCommands, ReadReceipts) {
    auto store = mailbox();
    store->set_receipt_answered("m1");
    EXPECT_TRUE(store->message("m1")->receipt_answered);
    store->set_receipt_answered("unknown");
    EXPECT_THAT(store->send_receipt("m2", s::ReceiptMode::Manual, {}),
                FailsWith(s::MailSourceError(e::Unsupported{})));
    EXPECT_FALSE(store->message("m2")->receipt_answered);

    s::AccountLimits limits;
    limits.read_receipts = true;
    store->set_limits(limits);
    EXPECT_THAT(store->send_receipt("x", s::ReceiptMode::Automatic, {}),
                FailsWith(s::MailSourceError(e::UnknownMessage{"x"})));
    EXPECT_TRUE(store->send_receipt("m2", s::ReceiptMode::Manual, {"s", "b"}));
    EXPECT_TRUE(store->message("m2")->receipt_answered);
}

TEST(StoreCommands, SetReceiptAnsweredMarksEveryCopyOfTheId) {
    auto store = mailbox();
    store->insert_message(message("m1", "archive", 5), {});
    store->set_receipt_answered("m1");
    for (const auto& f : {"inbox", "archive"}) {
        const auto list = store->folder_messages(f);
        for (const auto& m : list) {
            if (m.id == "m1") {
                EXPECT_TRUE(m.receipt_answered) << f;
            }
        }
    }
}

TEST(StoreCommands, MoveChecksInOrder) {
    auto store = mailbox();
    const s::MessageId m1("m1");
    EXPECT_THAT(store->move_messages(one(m1), "nowhere"),
                FailsWith(s::MailSourceError(e::UnknownFolder{"nowhere"})));
    const s::MessageId ghost("ghost");
    EXPECT_THAT(store->move_messages(one(ghost), "archive"),
                FailsWith(s::MailSourceError(e::UnknownMessage{"ghost"})));
    EXPECT_TRUE(store->move_messages(one(m1), "inbox")); // its own folder
    EXPECT_EQ(store->message("m1")->folder, "inbox");

    // Ids before the failure stay done, ids after it are not tried.
    const std::vector<s::MessageId> ids{"m1", "ghost", "m2"};
    EXPECT_THAT(store->move_messages(ids, "archive"),
                FailsWith(s::MailSourceError(e::UnknownMessage{"ghost"})));
    EXPECT_EQ(store->message("m1")->folder, "archive");
    EXPECT_EQ(store->message("m2")->folder, "inbox");
}

TEST(StoreCommands, RemoveDeletesForGood) {
    auto store = mailbox();
    s::MessageBody body;
    body.text = "x";
    store->insert_message(message("b", "inbox", 5), body);
    auto bytes = std::make_shared<const std::vector<std::byte>>(1, std::byte{1});
    store->insert_attachment("b", "1", bytes);
    const s::MessageId b("b");
    EXPECT_TRUE(store->delete_messages(one(b)));
    EXPECT_FALSE(store->message("b"));
    EXPECT_FALSE(store->body("b"));
    EXPECT_EQ(store->folder("inbox")->total, 2u);
    // Attachment bytes stay.
    EXPECT_EQ(store->attachment_data("b", "1"),
              s::AttachmentData(s::attachment_data::Ready{bytes}));
    EXPECT_THAT(store->delete_messages(one(b)),
                FailsWith(s::MailSourceError(e::UnknownMessage{"b"})));
}

TEST(StoreCommands, Copy) {
    auto store = mailbox();
    s::MessageBody body;
    body.text = "copied";
    auto src = message("src", "inbox", 7, true);
    src.flagged = true;
    src.categories = {"Rot"};
    store->insert_message(src, body);

    const std::vector<s::MessageId> ids{"src", "m2"};
    EXPECT_THAT(store->copy_messages(ids, "outbox"),
                FailsWith(s::MailSourceError(e::InvalidMove{})));
    EXPECT_THAT(store->copy_messages(ids, "nowhere"),
                FailsWith(s::MailSourceError(e::UnknownFolder{"nowhere"})));
    const auto copies = store->copy_messages(ids, "inbox"); // the same folder is allowed
    ASSERT_TRUE(copies);
    EXPECT_EQ(*copies, (std::vector<s::MessageId>{"lokal-1", "lokal-2"}));
    const auto copy = store->message("lokal-1");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->folder, "inbox");
    EXPECT_TRUE(copy->flagged);
    EXPECT_TRUE(copy->unread);
    EXPECT_EQ(copy->categories, src.categories);
    EXPECT_EQ(copy->date, src.date);
    EXPECT_EQ(store->body("lokal-1")->text, "copied");
    EXPECT_EQ(store->body("lokal-2"), std::optional<s::MessageBody>(s::MessageBody{}));
    EXPECT_EQ(store->folder("inbox")->total, 5u);

    const std::vector<s::MessageId> bad{"m1", "ghost"};
    EXPECT_THAT(store->copy_messages(bad, "archive"),
                FailsWith(s::MailSourceError(e::UnknownMessage{"ghost"})));
    EXPECT_EQ(store->folder("archive")->total, 1u); // m1's copy stays
}

TEST(StoreCommands, IdsComeFromOneCounter) {
    auto store = mailbox();
    const auto first = store->save_draft(draft_to("a@example.com"), now);
    const auto second = store->save_draft(draft_to("b@example.com"), now);
    const auto folder = store->create_folder("acc", std::nullopt, "Projekte");
    const auto fourth = store->save_draft(draft_to("c@example.com"), now);
    EXPECT_EQ(first, s::R<s::MessageId>("lokal-1"));
    EXPECT_EQ(second, s::R<s::MessageId>("lokal-2"));
    EXPECT_EQ(folder, s::R<s::FolderId>("ordner-3"));
    EXPECT_EQ(fourth, s::R<s::MessageId>("lokal-4"));
}

TEST(StoreCommands, NewIdsSkipIdsInUse) {
    auto store = mailbox();
    store->insert_message(message("lokal-1", "inbox", 1), {});
    store->insert_folder(folder("ordner-3", "Taken", s::FolderRole::Other));
    EXPECT_EQ(store->save_draft(draft_to("a@example.com"), now), s::R<s::MessageId>("lokal-2"));
    EXPECT_EQ(store->create_folder("acc", std::nullopt, "Neu"), s::R<s::FolderId>("ordner-4"));
}

TEST(StoreCommands, SaveDraft) {
    auto store = mailbox();
    store->insert_identity({"  Work  ", "work@example.com", "i1", "acc"});
    auto d = draft_to("a@example.com");
    d.bcc = {{"hidden@example.com", std::nullopt}};
    d.attachments.push_back(
        s::DraftAttachment{"a.pdf", "application/pdf", 3, s::attachment_source::File{"/tmp/a"}});

    d.account = "nobody";
    EXPECT_THAT(store->save_draft(d, now),
                FailsWith(s::MailSourceError(e::UnknownAccount{"nobody"})));
    d.account = "acc";
    const auto id = store->save_draft(d, now);
    ASSERT_TRUE(id);
    const auto m = store->message(*id);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->folder, "drafts");
    EXPECT_EQ(m->date, now);
    EXPECT_EQ(m->from, (ostrel_core::Address{"me@example.com", "Me"}));
    EXPECT_EQ(m->preview, "Body text");
    EXPECT_TRUE(m->has_attachment);
    EXPECT_FALSE(m->unread);
    const auto body = store->body(*id);
    EXPECT_EQ(body->text, "Body text");
    EXPECT_EQ(body->html, std::optional<std::string>("<p>Body text</p>"));
    EXPECT_TRUE(body->attachments.empty());
    const auto again = store->draft(*id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->draft, std::optional<s::MessageId>(*id));
    EXPECT_EQ(again->bcc, d.bcc);
    EXPECT_EQ(again->attachments, d.attachments);

    // Saved again with `draft` set: the same message, flag and categories kept.
    store->set_flagged(one(*id), true);
    store->set_categories(one(*id), {"Rot"});
    d.draft = *id;
    d.subject = "Second";
    d.identity = "i1";
    d.attachments.clear();
    EXPECT_EQ(store->save_draft(d, after(5)), s::R<s::MessageId>(*id));
    EXPECT_EQ(store->folder("drafts")->total, 2u);
    const auto resaved = store->message(*id);
    EXPECT_EQ(resaved->subject, "Second");
    EXPECT_TRUE(resaved->flagged);
    EXPECT_EQ(resaved->categories, (std::vector<std::string>{"Rot"}));
    EXPECT_EQ(resaved->from, (ostrel_core::Address{"work@example.com", "Work"}));
    EXPECT_FALSE(resaved->has_attachment);

    // A `draft` outside the Drafts folder gives a new id.
    d.draft = s::MessageId("m1");
    EXPECT_EQ(store->save_draft(d, now), s::R<s::MessageId>("lokal-2"));
}

TEST(StoreCommands, SaveDraftNeedsDraftsFolder) {
    s::Store store;
    store.insert_account({"A", "", "acc"});
    EXPECT_THAT(store.save_draft(draft_to("a@example.com"), now),
                FailsWith(s::MailSourceError(e::MissingFolder{"acc", s::FolderRole::Drafts})));
}

TEST(StoreCommands, SendNow) {
    auto store = mailbox();
    auto d = draft_to("a@example.com");
    const auto saved = store->save_draft(d, now);
    ASSERT_TRUE(saved);
    d.draft = *saved;
    const auto sent = store->send_message(d, after(1));
    ASSERT_TRUE(sent);
    EXPECT_NE(*sent, *saved);
    EXPECT_EQ(store->message(*sent)->folder, "sent");
    EXPECT_FALSE(store->send_state(*sent));
    EXPECT_FALSE(store->message(*saved)); // the originating draft is gone
    EXPECT_EQ(store->folder("sent")->total, 1u);
}

TEST(StoreCommands, SendRecipientChecksComeFirst) {
    s::Store store; // no account, no folders
    s::Draft d;
    d.account = "acc";
    EXPECT_THAT(store.send_message(d, now),
                FailsWith(s::MailSourceError(e::NotSendable{s::send_problem::NoRecipient{}})));
    d.to = {{"good@example.com", std::nullopt}, {"bad address", std::nullopt}};
    EXPECT_THAT(store.send_message(d, now),
                FailsWith(s::MailSourceError(e::NotSendable{
                    s::send_problem::InvalidRecipients{{{"bad address", std::nullopt}}}})));
    d.to.pop_back();
    EXPECT_THAT(store.send_message(d, now),
                FailsWith(s::MailSourceError(e::UnknownAccount{"acc"})));
    store.insert_account({"A", "", "acc"});
    EXPECT_THAT(store.send_message(d, now),
                FailsWith(s::MailSourceError(e::MissingFolder{"acc", s::FolderRole::Sent})));
    d.send_at = after(60); // a new store cannot send later
    EXPECT_THAT(store.send_message(d, now), FailsWith(s::MailSourceError(e::Unsupported{})));
}

TEST(StoreCommands, SendLaterDelayBounds) {
    auto store = mailbox(3600);
    auto d = draft_to("a@example.com");
    const auto at = [&](s::Instant when) {
        d.send_at = when;
        return store->send_message(d, now);
    };
    EXPECT_THAT(at(after(0, 500'000'000)), FailsWith(s::MailSourceError(e::Rejected{})));
    EXPECT_THAT(at(after(0, 999'999'999)), FailsWith(s::MailSourceError(e::Rejected{})));
    EXPECT_THAT(at(after(-10)), FailsWith(s::MailSourceError(e::Rejected{})));
    EXPECT_TRUE(at(after(1)));
    EXPECT_TRUE(at(after(3600, 900'000'000)));
    EXPECT_THAT(at(after(3601)), FailsWith(s::MailSourceError(e::Rejected{})));
    EXPECT_THAT(at({INT64_MAX, 999'999'999}), FailsWith(s::MailSourceError(e::Rejected{})));
    EXPECT_THAT(at({INT64_MIN, 0}), FailsWith(s::MailSourceError(e::Rejected{})));
    EXPECT_EQ(store->folder("outbox")->total, 2u); // the refusals filed nothing
}

TEST(StoreCommands, ScheduledSendAndCancel) {
    auto store = mailbox(3600);
    auto d = draft_to("a@example.com");
    const auto saved = store->save_draft(d, now);
    ASSERT_TRUE(saved);
    d.draft = *saved;
    d.send_at = after(600);
    const auto queued = store->send_message(d, now);
    ASSERT_TRUE(queued);
    EXPECT_EQ(store->message(*queued)->folder, "outbox");
    EXPECT_FALSE(store->message(*saved));
    EXPECT_EQ(store->send_state(*queued), s::SendState(s::send_state::Scheduled{after(600)}));

    const s::MessageId q = *queued;
    EXPECT_THAT(store->move_messages(one(q), "archive"),
                FailsWith(s::MailSourceError(e::Unsupported{})));
    EXPECT_THAT(store->delete_messages(one(q)), FailsWith(s::MailSourceError(e::Unsupported{})));
    EXPECT_THAT(store->trash_message(q), FailsWith(s::MailSourceError(e::Unsupported{})));
    EXPECT_EQ(store->message(q)->folder, "outbox");

    EXPECT_EQ(store->cancel_scheduled(q), s::R<s::MessageId>(q));
    EXPECT_FALSE(store->send_state(q));
    EXPECT_EQ(store->message(q)->folder, "drafts");
    const auto back = store->draft(q);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->send_at);
    EXPECT_EQ(back->draft, std::optional<s::MessageId>(q));
    EXPECT_THAT(store->cancel_scheduled(q), FailsWith(s::MailSourceError(e::UnknownMessage{q})));
    EXPECT_EQ(store->folder("outbox")->total, 0u);

    EXPECT_TRUE(store->move_messages(one(q), "archive"));
    EXPECT_TRUE(store->delete_messages(one(q)));
}

namespace {

// Account "acc" with just this folder; sending later up to 60 s.
std::shared_ptr<s::Store> with_only(const s::Folder& only) {
    auto store = std::make_shared<s::Store>();
    store->insert_account({"A", "", "acc"});
    store->insert_folder(only);
    s::AccountLimits limits;
    limits.max_send_delay = 60;
    store->set_limits(limits);
    return store;
}

} // namespace

TEST(StoreCommands, SendLaterNeedsOutbox) {
    auto store = with_only(folder("sent", "Sent", s::FolderRole::Sent));
    auto d = draft_to("a@example.com");
    d.send_at = after(10);
    EXPECT_THAT(store->send_message(d, now),
                FailsWith(s::MailSourceError(e::MissingFolder{"acc", s::FolderRole::Outbox})));
}

TEST(StoreCommands, CancelNeedsDraftsFolder) {
    auto store = with_only(folder("outbox", "Outbox", s::FolderRole::Outbox));
    auto d = draft_to("a@example.com");
    d.send_at = after(10);
    const auto queued = store->send_message(d, now);
    ASSERT_TRUE(queued);
    EXPECT_THAT(store->cancel_scheduled(*queued),
                FailsWith(s::MailSourceError(e::MissingFolder{"acc", s::FolderRole::Drafts})));
    EXPECT_TRUE(store->send_state(*queued));
    EXPECT_THAT(store->cancel_scheduled("m1"),
                FailsWith(s::MailSourceError(e::UnknownMessage{"m1"})));
}

TEST(StoreCommands, SetVacationReplacesOnlyExisting) {
    auto store = mailbox();
    s::Vacation v;
    v.enabled = true;
    EXPECT_THAT(store->set_vacation("acc", v), FailsWith(s::MailSourceError(e::Unsupported{})));
    EXPECT_FALSE(store->vacation("acc"));
    store->insert_vacation("acc", s::Vacation{});
    EXPECT_TRUE(store->set_vacation("acc", v));
    EXPECT_EQ(store->vacation("acc"), v);
}

TEST(MailStoreOperations, TrashArchiveAndRoleFolder) {
    auto store = mailbox();
    const std::shared_ptr<s::MailStore> source = store;
    auto found = source->role_folder_of("m1", s::FolderRole::Archive);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first.id, "m1");
    EXPECT_EQ(found->second.id, "archive");
    EXPECT_THAT(source->role_folder_of("ghost", s::FolderRole::Trash),
                FailsWith(s::MailSourceError(e::UnknownMessage{"ghost"})));

    EXPECT_EQ(source->trash_message("m1"), s::R<bool>(false));
    EXPECT_EQ(source->message("m1")->folder, "trash");
    EXPECT_EQ(source->trash_message("m1"), s::R<bool>(true));
    EXPECT_FALSE(source->message("m1"));

    EXPECT_TRUE(source->archive_message("m2"));
    EXPECT_EQ(source->message("m2")->folder, "archive");

    store->insert_message(message("lost", "gone", 1), {});
    EXPECT_THAT(source->archive_message("lost"),
                FailsWith(s::MailSourceError(e::UnknownFolder{"gone"})));

    s::Store bare;
    bare.insert_account({"A", "", "acc"});
    bare.insert_folder(folder("inbox", "Inbox", s::FolderRole::Inbox));
    bare.insert_message(message("x", "inbox", 1), {});
    EXPECT_THAT(bare.trash_message("x"),
                FailsWith(s::MailSourceError(e::MissingFolder{"acc", s::FolderRole::Trash})));
}
