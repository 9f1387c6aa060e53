// The JMAP client against a real Cyrus IMAP started by tests/peers/up: session discovery with
// its redirect, Mailbox/get, upload, Email/import, Email/query with Email/get by result
// reference, download, one 401 answered by a refresh and a retry, and an event source that
// answers 204 (no push: the loop only backs off).
#include "cyrus_peer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <ostrel_jmap/client/client.hpp>
#include <ostrel_jmap/client/event_source.hpp>
#include <ostrel_jmap/client/session_resource.hpp>
#include <ostrel_jmap/http.hpp>
#include <random>
#include <set>

namespace client = ostrel_jmap::client;
namespace http = ostrel_jmap::http;
using Value = client::json::Value;

using ostrel_test::cyrus::mint_jwt;
using ostrel_test::cyrus::TestTokens;

namespace {

// Both capabilities go into every request built below. JMAP refuses a method whose capability the
// request does not declare, and Mailbox/get and the Email methods belong to the mail one.
constexpr std::string_view kCore = "urn:ietf:params:jmap:core";
constexpr std::string_view kMail = "urn:ietf:params:jmap:mail";

// Passes every exchange on and notes the URL and status of each answer.
class RecordingTransport final : public http::Transport {
public:
    explicit RecordingTransport(std::shared_ptr<http::Transport> inner)
        : inner_(std::move(inner)) {}
    std::expected<http::HttpAnswer, http::TransportErrorKind>
    send(const http::HttpRequest& request) override {
        // The exchange runs before the lock is taken, so parallel sends do not wait for each
        // other. Entries therefore stand in the order the answers came back, not the order of
        // sending.
        auto answer = inner_->send(request);
        std::lock_guard lock(mutex_);
        // A transport failure is noted as status 0, which no HTTP answer carries, so the length of
        // the list counts failed attempts too.
        seen.emplace_back(request.url, answer ? answer->status : 0);
        return answer;
    }
    bool supports_streaming() const override { return inner_->supports_streaming(); }
    std::expected<http::StreamAnswer, http::TransportErrorKind>
    open_stream(std::string_view url, std::optional<std::string_view> token,
                std::chrono::milliseconds timeout) override {
        // Streams go through without an entry: seen holds only what passed through send().
        return inner_->open_stream(url, token, timeout);
    }
    // Tests read this without taking mutex_, so they may do so only while no send is running. It
    // is never cleared and grows over the whole test.
    std::vector<std::pair<std::string, std::uint16_t>> seen;

private:
    std::shared_ptr<http::Transport> inner_;
    std::mutex mutex_;
};

class CyrusJmap : public ::testing::Test {
protected:
    void SetUp() override {
        const auto peer = ostrel_test::cyrus::require_peer();
        // Without a peer the fixture stays empty and transport_ null, so connect() has nothing to
        // work with.
        if (!peer)
            return;
        url_ = peer->url;
        user_ = peer->user;
        key_ = peer->key;
        // Each test gets its own recorder, so seen starts empty and seen[0] is the first request
        // that connect() causes.
        transport_ = std::make_shared<RecordingTransport>(
            http::AgentTransport::create(std::chrono::seconds(30)));
    }

    std::optional<client::Client> connect(bool start_stale = false) {
        // Kept in the fixture, not only handed to the client, so that a test can read the counters
        // of the token source afterwards.
        tokens_ = std::make_shared<TestTokens>(key_, user_, start_stale);
        auto c = client::Client::fetch_session(transport_, tokens_, url_);
        if (!c) {
            ADD_FAILURE() << client::to_string(c.error());
            return std::nullopt;
        }
        return std::move(*c);
    }

    std::string account(const client::Client& c) {
        const auto accounts = c.mail_accounts();
        EXPECT_FALSE(accounts.empty());
        // The ASSERT macros need a void function, so an empty list is only noted by the EXPECT
        // above and has to be caught here: front() on an empty vector is undefined.
        return accounts.empty() ? std::string() : *accounts.front().id;
    }

    std::string mailbox_with_role(const client::Client& c, const std::string& account,
                                  const std::string& role) {
        client::Request r{kCore, kMail};
        // A null ids asks for all mailboxes of the account; the role is then picked out on this
        // side.
        const auto id = r.add_call("Mailbox/get", Value{{"accountId", account}, {"ids", nullptr}});
        auto raw = c.execute(r);
        EXPECT_TRUE(raw.has_value());
        auto got = client::decode_get<Value>(*raw, id);
        EXPECT_TRUE(got.has_value());
        for (const auto& box : got->list) {
            // A mailbox without a role yields null here, whether the member is missing or null,
            // and null equals no string, so ordinary folders are passed over.
            if (box.value("role", Value()) == role) {
                return box["id"].get<std::string>();
            }
        }
        ADD_FAILURE() << "no mailbox with role " << role;
        return {};
    }

    std::string url_, user_, key_;
    std::shared_ptr<RecordingTransport> transport_;
    std::shared_ptr<TestTokens> tokens_;
};

TEST_F(CyrusJmap, SessionThroughWellKnownRedirect) {
    auto c = connect();
    ASSERT_TRUE(c.has_value());
    // Guards the indexing below. The redirect and its target show up as two entries because each
    // hop goes through the transport as a send of its own.
    ASSERT_GE(transport_->seen.size(), 2u);
    EXPECT_EQ(transport_->seen[0].first, url_ + "/.well-known/jmap");
    EXPECT_EQ(transport_->seen[0].second, 301);
    EXPECT_EQ(transport_->seen[1].first, url_ + "/jmap");
    EXPECT_EQ(transport_->seen[1].second, 200);
    EXPECT_EQ(c->session().username, user_);
    // The API address differs from the session address above only by its trailing slash, so the
    // two are easily confused.
    EXPECT_EQ(c->session().api_url, url_ + "/jmap/");
    // JMAP makes the upload URL a template with a variable for the account, so only its origin is
    // compared, not the whole text.
    EXPECT_EQ(http::origin(c->session().upload_url), http::origin(url_));
    const auto accounts = c->mail_accounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(*accounts[0].id, user_);
    EXPECT_EQ(accounts[0].address, user_);
}

TEST_F(CyrusJmap, MailboxGetListsTheSpecialUseFolders) {
    auto c = connect();
    ASSERT_TRUE(c.has_value());
    const auto acc = account(*c);
    client::Request r{kCore, kMail};
    Value properties = Value::array();
    for (const auto p : client::MAILBOX_PROPERTIES) {
        properties.push_back(std::string(p));
    }
    const auto id = r.add_call(
        "Mailbox/get", Value{{"accountId", acc}, {"ids", nullptr}, {"properties", properties}});
    auto raw = c->execute(r);
    ASSERT_TRUE(raw.has_value()) << client::to_string(raw.error());
    auto got = client::decode_mailboxes(*raw, id);
    ASSERT_TRUE(got.has_value()) << client::to_string(got.error());
    EXPECT_FALSE(got->state.empty());
    std::set<std::string> roles;
    for (const auto& box : got->list) {
        if (box.role) {
            roles.insert(*box.role);
            EXPECT_TRUE(box.my_rights.has_value()) << *box.role;
        }
    }
    // Checks for a subset: further roles on the server do no harm, and each missing one is
    // reported by name.
    for (const char* role : {"inbox", "sent", "drafts", "trash", "junk", "archive"}) {
        EXPECT_TRUE(roles.contains(role)) << role;
    }
}

TEST_F(CyrusJmap, UploadImportQueryGetAndDownload) {
    auto c = connect();
    ASSERT_TRUE(c.has_value());
    const auto acc = account(*c);
    const auto inbox = mailbox_with_role(*c, acc, "inbox");
    ASSERT_FALSE(inbox.empty());

    std::mt19937_64 rng(std::random_device{}());
    // Nothing here deletes the imported message, so those of earlier runs may lie in the same
    // inbox. The random tag keeps subject and Message-ID apart from theirs.
    const std::string tag = std::to_string(rng());
    // The decoded form of the header below: in the encoded word =C3=BC is ü and =C3=9F is ß,
    // giving "Grüße", and the rest of the subject is plain text. The summary must later show this
    // form.
    const std::string subject = "Grüße aus dem Test " + tag;
    const std::string message = "From: Bob <bob@example.com>\r\nTo: " + user_ +
                                "\r\nSubject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= "
                                "aus dem Test " +
                                tag + "\r\nMessage-ID: <" + tag +
                                "@example.com>\r\n"
                                "Date: Tue, 02 Jun 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: text/plain; charset=utf-8\r\n\r\nHallo Alice.\r\n";

    auto blob = c->upload(acc, "message/rfc822", message);
    ASSERT_TRUE(blob.has_value()) << client::to_string(blob.error());
    EXPECT_EQ(blob->size, message.size());

    // The blob can be fetched before any Email refers to it. The comparison is byte for byte, so a
    // changed line ending would fail it.
    auto bytes = c->download(acc, blob->blob_id, "nachricht.eml", "message/rfc822");
    ASSERT_TRUE(bytes.has_value()) << client::to_string(bytes.error());
    EXPECT_EQ(*bytes, message);

    client::Request import{kCore, kMail};
    Value email = Value::object();
    email["blobId"] = blob->blob_id;
    email["mailboxIds"] = Value{{inbox, true}};
    // No keywords means no $seen either, so the message arrives unread.
    email["keywords"] = Value::object();
    // "k1" is a creation id chosen here; the server files its answer for this message under the
    // same key.
    const auto imp = import.add_call("Email/import",
                                     Value{{"accountId", acc}, {"emails", Value{{"k1", email}}}});
    auto imported = c->execute(import);
    ASSERT_TRUE(imported.has_value()) << client::to_string(imported.error());
    auto created = client::decode_submission_response(*imported, imp);
    ASSERT_TRUE(created.has_value()) << client::to_string(created.error());
    // Indexing a non-const JSON value gives null for a missing key instead of throwing. A refused
    // import thus ends in this assertion, with the server's answer printed, and not in an
    // exception.
    ASSERT_TRUE((*created)["created"]["k1"].is_object()) << created->dump();
    const std::string email_id = (*created)["created"]["k1"]["id"].get<std::string>();

    client::Request list{kCore, kMail};
    Value query = Value::object();
    query["accountId"] = acc;
    query["filter"] = Value{{"inMailbox", inbox}};
    // The import gave no receivedAt and the message has no Received header, so the server uses the
    // time of the import. Newest first then puts the message within the ten asked for, whatever
    // its Date header says.
    query["sort"] = Value::array({Value{{"property", "receivedAt"}, {"isAscending", false}}});
    query["limit"] = 10;
    const auto q = list.add_call("Email/query", std::move(query));
    Value get = Value::object();
    get["accountId"] = acc;
    // The leading # marks a reference: the server fills ids from the query's own result, which
    // saves a round trip. The query has to stand before this call in the request, as calls are
    // worked off in order.
    get["#ids"] = client::Request::result_reference(q, "Email/query", "/ids");
    get["properties"] = Value::array();
    for (const auto p : client::EMAIL_LIST_PROPERTIES) {
        get["properties"].push_back(std::string(p));
    }
    const auto g = list.add_call("Email/get", std::move(get));
    auto answer = c->execute(list);
    ASSERT_TRUE(answer.has_value()) << client::to_string(answer.error());
    auto ids = client::decode_query(*answer, q);
    ASSERT_TRUE(ids.has_value()) << client::to_string(ids.error());
    EXPECT_NE(std::find(ids->ids.begin(), ids->ids.end(), email_id), ids->ids.end());
    auto emails = client::decode_email_summaries(*answer, g);
    ASSERT_TRUE(emails.has_value()) << client::to_string(emails.error());
    // One summary for each id found: the reference was resolved and no Email was missing from the
    // answer.
    ASSERT_EQ(emails->list.size(), ids->ids.size());
    // The checks in the loop run only for the matching id. Without this flag a list lacking the
    // message would pass unnoticed.
    bool found = false;
    for (const auto& e : emails->list) {
        if (e.id == email_id) {
            found = true;
            EXPECT_EQ(e.subject, std::optional<std::string>(subject));
            ASSERT_TRUE(e.from.has_value());
            EXPECT_EQ(e.from->at(0).email, std::optional<std::string>("bob@example.com"));
            EXPECT_TRUE(e.mailbox_ids.contains(inbox));
            EXPECT_EQ(e.size, message.size());
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(CyrusJmap, RejectedTokenIsRefreshedOnceAndRetried) {
    auto c = connect(/*start_stale=*/true);
    ASSERT_TRUE(c.has_value());
    // The session fetch met the 401 and retried with a fresh token.
    EXPECT_EQ(tokens_->invalidations, 1);
    // /.well-known/jmap redirects without looking at the token; /jmap refuses it.
    ASSERT_EQ(transport_->seen.size(), 3u);
    EXPECT_EQ(transport_->seen[0].second, 301);
    EXPECT_EQ(transport_->seen[1], std::make_pair(url_ + "/jmap", std::uint16_t{401}));
    EXPECT_EQ(transport_->seen[2], std::make_pair(url_ + "/jmap", std::uint16_t{200}));

    // The same for a method call: a stale token again, then the refresh.
    auto stale = std::make_shared<TestTokens>(key_, user_, true);
    // Built from the session already fetched, so no discovery runs again. It shares the recorder
    // but has its own token source, whose counters start afresh.
    client::Client again(c->session(), transport_, stale);
    client::Request r{kCore, kMail};
    const auto id = r.add_call("Mailbox/get", Value{{"accountId", account(*c)}, {"ids", nullptr}});
    // Taken right before the call, so its two exchanges lie at before and before + 1 whatever was
    // recorded earlier.
    const auto before = transport_->seen.size();
    auto raw = again.execute(r);
    ASSERT_TRUE(raw.has_value()) << client::to_string(raw.error());
    EXPECT_TRUE(client::decode_get<Value>(*raw, id).has_value());
    EXPECT_EQ(stale->invalidations, 1);
    // One token for each attempt: the stale one, then another after the single invalidation.
    EXPECT_EQ(stale->calls, 2);
    ASSERT_EQ(transport_->seen.size(), before + 2);
    EXPECT_EQ(transport_->seen[before].second, 401);
    EXPECT_EQ(transport_->seen[before + 1].second, 200);
}

TEST_F(CyrusJmap, ForeignKeyTwiceIsUnauthorized) {
    class Forged final : public client::TokenSource {
    public:
        std::expected<std::string, client::AuthError> access_token() override {
            // Minted with a key other than the peer's key_, so the server refuses the signature.
            // As invalidate() does nothing, the retry brings an equally bad token, and the second
            // refusal must end in an error, not in another round.
            return mint_jwt(std::string(32, 'y'), "alice@example.com");
        }
        void invalidate() override {}
    };
    auto c = client::Client::fetch_session(transport_, std::make_shared<Forged>(), url_);
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(c.error(), client::ClientError(client::ClientError::Unauthorized{}));
}

TEST_F(CyrusJmap, EventSourceWithoutPushIsNoPushAndBacksOff) {
    auto c = connect();
    ASSERT_TRUE(c.has_value());
    auto conn = client::open_event_source(*c, ostrel_jmap::push::PushParams::defaults());
    ASSERT_TRUE(conn.has_value()) << ostrel_jmap::push::to_string(conn.error());

    // Counts the streams and stops the loop after the third.
    class Observer final : public ostrel_jmap::push::PushObserver {
    public:
        void connected(bool flag) override { connections.push_back(flag); }
        void changed() override { ++changes; }
        // Does not count by itself: streams is raised by the Counting transport below, through a
        // reference to this member.
        bool should_stop() override { return streams >= 3; }
        void on_item(const ostrel_jmap::push::SseItem&) override {}
        std::vector<bool> connections;
        int changes = 0;
        int streams = 0;
    } observer;
    // A single stream on the plain connection, before the counting transport exists, so streams is
    // still 0 when the loop starts.
    const auto one = ostrel_jmap::push::stream_events(*conn, observer);
    using End = ostrel_jmap::push::StreamEnd;
    EXPECT_EQ(one.end, End{End::Http{204}});
    EXPECT_FALSE(one.received);

    // One slot for the pauses before each stream, plus a last one for those after the final
    // stream. The first slot has to exist beforehand, because a pause is added to back().
    std::vector<std::chrono::milliseconds> waited{std::chrono::milliseconds(0)};
    class Counting final : public http::Transport {
    public:
        Counting(std::shared_ptr<http::Transport> inner, int& streams,
                 std::vector<std::chrono::milliseconds>& waited)
            : inner_(std::move(inner)), streams_(streams), waited_(waited) {}
        std::expected<http::HttpAnswer, http::TransportErrorKind>
        send(const http::HttpRequest& r) override {
            return inner_->send(r);
        }
        bool supports_streaming() const override { return true; }
        std::expected<http::StreamAnswer, http::TransportErrorKind>
        open_stream(std::string_view url, std::optional<std::string_view> token,
                    std::chrono::milliseconds timeout) override {
            // Counted before the attempt, so a stream that fails to open also brings the loop
            // nearer to its end.
            ++streams_;
            waited_.push_back(std::chrono::milliseconds(0));
            return inner_->open_stream(url, token, timeout);
        }

    private:
        std::shared_ptr<http::Transport> inner_;
        // References to locals of the test. Both are declared before counted, which owns this
        // transport, and so outlive it.
        int& streams_;
        std::vector<std::chrono::milliseconds>& waited_;
    };
    auto counted = *conn;
    counted.transport = std::make_shared<Counting>(conn->transport, observer.streams, waited);
    // The callback stands in for sleeping: it adds the pause to the current slot and returns at
    // once. Adding, not assigning, gives the right sum even if one pause arrives in several
    // pieces.
    ostrel_jmap::push::run_push_loop(counted, observer,
                                     [&](std::chrono::milliseconds d) { waited.back() += d; });
    EXPECT_EQ(observer.streams, 3);
    EXPECT_TRUE(observer.connections.empty()); // never connected: the sync keeps polling
    EXPECT_EQ(observer.changes, 0);
    // Traced: {0}, first stream {0, 0}, pause {0, 2s}, second stream {0, 2s, 0}, pause {0, 2s,
    // 4s}, third stream {0, 2s, 4s, 0}. The pause doubles, and after the third stream the loop
    // stops without waiting again.
    EXPECT_EQ(waited, (std::vector<std::chrono::milliseconds>{
                          std::chrono::milliseconds(0), std::chrono::seconds(2),
                          std::chrono::seconds(4), std::chrono::milliseconds(0)}));
}

} // namespace
