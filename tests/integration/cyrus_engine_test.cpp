// The mail engine against the real Cyrus of tests/peers/up: a folder listed into the engine,
// changes made locally and replayed through the outbox in the server's ids, a refused change
// rolled back, and a draft saved twice and then sent, each settled with the server's answer.
#include "cyrus_peer.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <ostrel_jmap/mail/folders.hpp>
#include <ostrel_jmap/mail/mailbox.hpp>
#include <ostrel_jmap/mail/replay.hpp>
#include <ostrel_jmap/sync/engine.hpp>
#include <random>

namespace client = ostrel_jmap::client;
namespace api = ostrel_jmap::mail::api;
namespace m = ostrel_jmap::model;
namespace s = ostrel_jmap::sync;
using Value = client::json::Value;
using ostrel_test::cyrus::server_part;

namespace {

class CyrusEngine : public ::testing::Test {
protected:
    void SetUp() override {
        auto signed_in = ostrel_test::cyrus::sign_in();
        if (!signed_in)
            return;
        account_ = signed_in->account;
        mail_ = std::make_unique<api::MailClient>(std::move(signed_in->client));
        tag_ = std::to_string(std::mt19937_64(std::random_device{}())());
        engine_ = std::make_unique<s::Engine>(
            std::vector<s::Account>{s::Account{"Alice", signed_in->peer.user, m::Id(account_)}});
    }

    // Creates a folder on the server and lists the account's folders into the engine.
    std::string folder(const std::string& name) {
        const auto r = ostrel_jmap::mail::folders::apply_folder_operation(
            *mail_, m::folder_op::Create{m::Id(account_ + "/~o1"), std::nullopt, name});
        const auto* ok = std::get_if<api::ReplaySuccess>(&r);
        EXPECT_TRUE(ok && ok->new_folder);
        load_folders();
        return ok && ok->new_folder ? *ok->new_folder : std::string();
    }

    void load_folders() {
        auto list = api::get_mailboxes(*mail_, account_);
        ASSERT_TRUE(list.has_value()) << list.error().text;
        engine_->apply_folder_list(m::Id(account_), list->state, list->folders);
    }

    std::string role_folder(m::FolderRole role) const {
        for (const m::FolderEntry& e : engine_->state().folders)
            if (e.folder.role == role)
                return e.folder.id.str();
        ADD_FAILURE() << "no folder of role " << static_cast<int>(role);
        return {};
    }

    // Uploads and imports a message into the folder; the local id of the new Email.
    std::string import(const std::string& folder, const std::string& subject) {
        const std::string raw =
            "From: Bob <bob@example.com>\r\nTo: alice@example.com\r\nSubject: " + subject +
            "\r\nMessage-ID: <" + subject +
            "@example.com>\r\nDate: Tue, 02 Jun 2026 10:00:00 +0000\r\n"
            "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nHallo\r\n";
        auto blob = mail_->client().upload(account_, "message/rfc822", raw);
        EXPECT_TRUE(blob.has_value()) << client::to_string(blob.error());
        if (!blob)
            return {};
        Value email = Value::object();
        email["blobId"] = blob->blob_id;
        email["mailboxIds"] = Value{{server_part(folder), true}};
        email["keywords"] = Value::object();
        email["receivedAt"] = "2026-06-02T10:00:00Z";
        client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
        const auto call =
            r.add_call("Email/import", Value{{"accountId", account_}, {"emails", {{"m", email}}}});
        auto answer = mail_->client().execute(r);
        EXPECT_TRUE(answer.has_value()) << client::to_string(answer.error());
        if (!answer)
            return {};
        auto set = client::decode_set(*answer, call);
        EXPECT_TRUE(set.has_value()) << client::to_string(set.error());
        if (!set)
            return {};
        if (!set->created || !set->created->contains("m")) {
            ADD_FAILURE() << subject << " not imported: "
                          << set->error_for("m").value_or(Value(nullptr)).dump();
            return {};
        }
        return account_ + "/" + set->created->at("m")["id"].get<std::string>();
    }

    // The Email's members as the server has them now; null when it is gone.
    Value email(const std::string& id, std::initializer_list<const char*> properties) {
        return ostrel_test::cyrus::email_on_server(mail_->client(), account_, id, properties);
    }

    // Works the outbox off as the sync thread does; the results in order.
    std::vector<api::ReplayResult> replay_all() {
        std::vector<api::ReplayResult> results;
        while (std::optional<m::MessageOp> op = engine_->next_replay_operation()) {
            api::ReplayResult r = api::replay_outbox_operation(*mail_, *op);
            results.push_back(r);
            engine_->apply_replay_result(std::move(r));
        }
        return results;
    }

    static bool all_ok(const std::vector<api::ReplayResult>& results) {
        for (const auto& r : results)
            if (!std::holds_alternative<api::ReplaySuccess>(r))
                return false;
        return true;
    }

    std::string account_;
    std::string tag_;
    std::unique_ptr<api::MailClient> mail_;
    std::unique_ptr<s::Engine> engine_;
};

} // namespace

TEST_F(CyrusEngine, LocalChangesReachTheServerAndARefusedOneIsRolledBack) {
    const std::string from = folder("Engine " + tag_);
    const std::string to = folder("Ziel " + tag_);
    const std::string first = import(from, "eins-" + tag_);
    const std::string second = import(from, "zwei-" + tag_);
    ASSERT_FALSE(first.empty() || second.empty());
    auto page = api::list_folder(*mail_, from, 0, 50);
    ASSERT_TRUE(page.has_value()) << page.error().text;
    engine_->apply_listing_page(m::Id(from), *page, 50, 1000);
    ASSERT_EQ(engine_->folder_messages(m::Id(from)).size(), 2u);
    EXPECT_TRUE(engine_->message(m::Id(first))->unread);

    ASSERT_TRUE(engine_->queue_set_unread(m::Id(first), false).has_value());
    ASSERT_TRUE(engine_->queue_set_flagged(m::Id(first), true).has_value());
    ASSERT_TRUE(engine_->queue_move(m::Id(second), m::Id(to)).has_value());
    EXPECT_TRUE(all_ok(replay_all()));
    const Value keywords = email(first, {"keywords"})["keywords"];
    EXPECT_TRUE(keywords.contains("$seen") && keywords.contains("$flagged")) << keywords.dump();
    EXPECT_EQ(email(second, {"mailboxIds"})["mailboxIds"], Value({{server_part(to), true}}));
    EXPECT_EQ(engine_->message(m::Id(second))->folder, m::Id(to));

    // The message goes on the server meanwhile: the change is refused and undone here.
    ASSERT_TRUE(std::holds_alternative<api::ReplaySuccess>(
        api::replay_outbox_operation(*mail_, m::message_op::Delete{m::Id(second)})));
    ASSERT_TRUE(engine_->queue_set_flagged(m::Id(second), true).has_value());
    const auto results = replay_all();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<api::MailError>(results[0]));
    EXPECT_EQ(std::get<api::MailError>(results[0]).kind, api::MailError::Kind::NotFound);
    EXPECT_FALSE(engine_->message(m::Id(second))->flagged);
    EXPECT_TRUE(engine_->state().outbox.empty());
}

TEST_F(CyrusEngine, ADraftSavedTwiceIsOneDraftOnTheServerAndIsSentFromTheOutbox) {
    load_folders();
    const std::string drafts = role_folder(m::FolderRole::Drafts);
    const std::string sent = role_folder(m::FolderRole::Sent);
    m::Draft d;
    d.account = m::Id(account_);
    d.to = {m::Address{"bob@example.com", "Bob"}};
    d.subject = "Entwurf " + tag_;
    d.text = "erste Fassung";
    // A send's Message-ID comes from its queue time and its local id, and a new engine numbers
    // its local ids from the start again: at a time an earlier run also used (a fixed one, or
    // the same second), this run's send would take the copy that run left in Sent for its own,
    // as a retry does, and send nothing.
    const auto now = ostrel_test::cyrus::now();
    const auto later = [&](std::int64_t seconds) {
        return m::Instant{now.seconds + seconds, now.nanoseconds};
    };
    const auto id = engine_->queue_save_draft(d, now);
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(all_ok(replay_all()));
    const m::Id first_copy = engine_->server_id(*id);
    EXPECT_NE(first_copy, *id);

    d.draft = *id;
    d.text = "zweite Fassung";
    ASSERT_EQ(engine_->queue_save_draft(d, later(60)), *id);
    ASSERT_TRUE(all_ok(replay_all()));
    const m::Id second_copy = engine_->server_id(*id);
    EXPECT_NE(second_copy, first_copy);
    EXPECT_EQ(email(first_copy.str(), {"id"}), Value(nullptr)); // replaced, not kept beside
    EXPECT_EQ(email(second_copy.str(), {"mailboxIds"})["mailboxIds"],
              Value({{server_part(drafts), true}}));
    EXPECT_EQ(engine_->draft_of(*id)->text, "zweite Fassung");

    const auto outgoing = engine_->queue_send(d, later(120));
    ASSERT_TRUE(outgoing.has_value());
    EXPECT_FALSE(engine_->message(*id));
    ASSERT_TRUE(all_ok(replay_all()));
    EXPECT_EQ(engine_->message(*outgoing)->folder, m::Id(sent));
    EXPECT_FALSE(engine_->delivery_state(*outgoing));
    EXPECT_FALSE(engine_->outgoing_draft(*outgoing));
    const m::Id on_server = engine_->server_id(*outgoing);
    EXPECT_NE(on_server, *outgoing);
    EXPECT_EQ(email(on_server.str(), {"subject"})["subject"], d.subject);
    EXPECT_EQ(email(second_copy.str(), {"id"}), Value(nullptr));
    // Listed again, the server's copy lands on the local record.
    engine_->store_server_message([&] {
        m::Message x = *engine_->message(*outgoing);
        x.id = on_server;
        return x;
    }());
    EXPECT_FALSE(engine_->message(on_server));
}
