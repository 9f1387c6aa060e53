// The mail calls against the real Cyrus of tests/peers/up: a folder listed in pages and its
// changes after a flag set over IMAP, bodies capped in a batch and whole alone, a signed
// message without its signature part, downloads, replayed local changes, folder operations in
// rounds and the server search. Each test works in folders of its own; the one that reads the
// account's change log works in an account of its own.
#include "cyrus_peer.hpp"

#include <chrono>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_jmap/mail/bodies.hpp>
#include <ostrel_jmap/mail/folders.hpp>
#include <ostrel_jmap/mail/mailbox.hpp>
#include <ostrel_jmap/mail/replay.hpp>
#include <ostrel_jmap/mail/search.hpp>
#include <random>
#include <thread>

namespace client = ostrel_jmap::client;
namespace http = ostrel_jmap::http;
namespace api = ostrel_jmap::mail::api;
namespace folders = ostrel_jmap::mail::folders;
namespace message_op = ostrel_jmap::model::message_op;
namespace folder_op = ostrel_jmap::model::folder_op;
using ostrel_core::SharedString;
using ostrel_test::cyrus::env;
using ostrel_test::cyrus::server_part;
using Value = client::json::Value;

namespace {

// Members in any order: the server keeps its own order of keywords and mailboxes.
nlohmann::json unordered(const Value& v) {
    // The default nlohmann::json keeps object members sorted by key, so after the round trip
    // through text two objects compare equal whatever order their members came in. Arrays keep
    // their order.
    return nlohmann::json::parse(v.dump());
}

// Gives the kind as a number and the text of a MailError. Whatever else the result holds reads as
// "ok", so a success that lacks its expected new folder also shows "ok" in a failure message.
std::string error_text(const api::ReplayResult& r) {
    const auto* e = std::get_if<api::MailError>(&r);
    return e == nullptr ? std::string("ok")
                        : std::to_string(static_cast<int>(e->kind)) + " " + e->text;
}

// The subject is also the left part of the Message-ID, so each test puts `tag_` and a suffix into
// it to keep its messages distinct. The body is appended as given: the caller writes its CRLF line
// ends.
std::string message(const std::string& subject, const std::string& body,
                    const std::string& date = "Tue, 02 Jun 2026 10:00:00 +0000") {
    return "From: Bob <bob@example.com>\r\nTo: alice@example.com\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + subject + "@example.com>\r\nDate: " + date +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
}

// The fixture signs in as the peer's user, and a test may then go on as another one. The helpers
// take and return local ids of the form account/server id; `server_part` yields what goes into a
// raw JMAP call.
class CyrusMail : public ::testing::Test {
protected:
    // The IMAP side is asked for here too: tests make users of their own and work over IMAP.
    void SetUp() override {
        auto peer = ostrel_test::cyrus::require_peer({"OSTREL_CYRUS_IMAP"});
        if (!peer)
            return;
        peer_ = std::move(*peer);
        if (!go_on_as(peer_.user))
            return;
        // A random 64-bit number in decimal. Being digits only, it fits unchanged into folder
        // names, Message-IDs, keywords and search words, and it keeps repeated runs against the
        // same server apart.
        tag_ = std::to_string(std::mt19937_64(std::random_device{}())());
    }

    // The reference points into `mail_`, so it must not be kept across `go_on_as`, which replaces
    // that object.
    const client::Client& jmap() const { return mail_->client(); }

    // Goes on as `user` of the peer, in that user's mail account; false (and a failure) when
    // the sign-in fails.
    bool go_on_as(const std::string& user) {
        // Each sign-in starts from `peer_`, which stays as SetUp stored it. The three members
        // below change only after the sign-in succeeded, so a failure leaves the earlier user in
        // place, and they change together because `imap` acts as `user_` while the JMAP calls use
        // `account_`.
        auto signed_in = ostrel_test::cyrus::sign_in_as(peer_, user);
        if (!signed_in)
            return false;
        user_ = signed_in->peer.user;
        account_ = signed_in->account;
        mail_ = std::make_unique<api::MailClient>(std::move(signed_in->client));
        return true;
    }

    // Goes on as a new user of the peer. The change log is the whole account's: on the shared
    // account other tests' changes fill its pages, and a folder deleted there makes Cyrus refuse
    // to work out any change since an earlier state.
    bool own_account(const std::string& local) {
        // Call this before the test creates folders or messages: ids made earlier carry the
        // previous account's prefix, and `mail_` is replaced on success.
        const std::string user = ostrel_test::cyrus::fresh_user(local, {});
        EXPECT_FALSE(user.empty()) << "the peer refused a new user";
        return !user.empty() && go_on_as(user);
    }

    // A new top-level folder (or a child of `parent`); its local id.
    std::string create_folder(const std::string& name,
                              std::optional<std::string> parent = std::nullopt) {
        std::optional<SharedString> parent_id;
        if (parent)
            parent_id = SharedString(*parent);
        // The id handed in is the same for each call and only names the folder until the server
        // has made it. The id to use afterwards is the one in `new_folder`; a failure is recorded
        // and returns an empty string.
        const auto r = folders::apply_folder_operation(
            *mail_, folder_op::Create{SharedString(account_ + "/~o1"), parent_id, name});
        const auto* ok = std::get_if<api::ReplaySuccess>(&r);
        EXPECT_TRUE(ok && ok->new_folder) << error_text(r);
        return ok && ok->new_folder ? *ok->new_folder : std::string();
    }

    // Takes the first folder whose role matches. A list that could not be fetched also ends at the
    // failure below, with an empty id.
    std::string role_folder(const std::string& role) {
        const auto list = api::get_mailboxes(*mail_, account_);
        EXPECT_TRUE(list.has_value());
        if (list)
            for (const auto& entry : list->folders)
                if (entry.folder.role == ostrel_jmap::mail::mapping::folder_role(role))
                    return entry.folder.id.str();
        ADD_FAILURE() << "no folder " << role;
        return {};
    }

    // Uploads and imports the message into the folder; the local id of the new Email.
    std::string import(const std::string& folder, const std::string& raw,
                       const std::string& received_at = "2026-06-02T10:00:00Z",
                       Value keywords = Value::object()) {
        // Import takes two steps: the raw bytes are uploaded as a blob, then Email/import makes an
        // Email from that blob in the folder. An empty id comes back when either step fails.
        auto blob = jmap().upload(account_, "message/rfc822", raw);
        // The streamed part of a gtest assertion runs only when the assertion fails, so `error()`
        // is not touched on a result that holds a value.
        EXPECT_TRUE(blob.has_value()) << client::to_string(blob.error());
        if (!blob)
            return {};
        Value email = Value::object();
        email["blobId"] = blob->blob_id;
        // JMAP writes membership as an object from mailbox id to true. The server knows only its
        // own ids, so the account prefix of the local id has to come off first.
        email["mailboxIds"] = Value{{server_part(folder), true}};
        email["keywords"] = std::move(keywords);
        // The received time is given so that a test can fix the order of its messages; imports
        // without it would be stamped by the server.
        email["receivedAt"] = received_at;
        client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
        const auto call =
            r.add_call("Email/import", Value{{"accountId", account_}, {"emails", {{"m", email}}}});
        auto answer = jmap().execute(r);
        EXPECT_TRUE(answer.has_value()) << client::to_string(answer.error());
        if (!answer)
            return {};
        auto set = client::decode_set(*answer, call);
        // "m" is the creation key sent in the request, and the server files the new Email under it
        // in `created`. A refused import has no such entry.
        EXPECT_TRUE(set && set->created && set->created->contains("m"));
        if (!set || !set->created || !set->created->contains("m"))
            return {};
        return account_ + "/" + set->created->at("m")["id"].get<std::string>();
    }

    // Many messages in one Email/import (their uploads one by one); false on any failure.
    bool import_all(const std::string& folder, const std::vector<std::string>& raws) {
        Value emails = Value::object();
        for (std::size_t i = 0; i < raws.size(); ++i) {
            auto blob = jmap().upload(account_, "message/rfc822", raws[i]);
            if (!blob)
                return false;
            Value email = Value::object();
            email["blobId"] = blob->blob_id;
            email["mailboxIds"] = Value{{server_part(folder), true}};
            // Creation keys must differ within one call, hence m0, m1, m2 and so on. Without
            // keywords the Emails have no $seen, so they start out unread.
            emails["m" + std::to_string(i)] = std::move(email);
        }
        client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
        const auto call =
            r.add_call("Email/import", Value{{"accountId", account_}, {"emails", emails}});
        auto answer = jmap().execute(r);
        if (!answer)
            return false;
        auto set = client::decode_set(*answer, call);
        // Comparing the sizes turns a partly refused import into false: 250 created out of 251 is
        // a failure.
        return set && set->created && set->created->size() == raws.size();
    }

    // The Email's members as the server has them now; null when it is gone.
    Value email(const std::string& local_id, std::initializer_list<const char*> properties) {
        return ostrel_test::cyrus::email_on_server(jmap(), account_, local_id, properties);
    }

    std::size_t count_in(const std::string& folder, Value filter = Value::object()) {
        // Set last, so it replaces an `inMailbox` the caller might have given. It matches messages
        // directly in this folder and not those of its children, which the folder tests rely on.
        filter["inMailbox"] = server_part(folder);
        client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
        const auto call =
            r.add_call("Email/query", Value{{"accountId", account_}, {"filter", filter}});
        auto answer = jmap().execute(r);
        EXPECT_TRUE(answer.has_value());
        auto ids = answer ? client::decode_query(*answer, call)
                          : client::ClientResult<client::QueryResponse>();
        EXPECT_TRUE(ids.has_value());
        // The count is the number of ids in this one answer; no further page is asked for. A
        // failed query also gives 0 but has recorded a failure already.
        return ids ? ids->ids.size() : 0;
    }

    // One IMAP command in the mailbox, as the user: the admin signs in on the user's behalf, since
    // a user made by the test has no password.
    bool imap(const std::string& mailbox, const std::string& command) {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                 curl_easy_cleanup);
        if (!curl)
            return false;
        // The mailbox name becomes a URL path and must be percent-encoded: "Liste 12" turns into
        // "Liste%2012". The length is passed explicitly because the name is a std::string.
        std::unique_ptr<char, decltype(&curl_free)> escaped(
            curl_easy_escape(curl.get(), mailbox.data(), static_cast<int>(mailbox.size())),
            curl_free);
        const std::string url = "imap://" + env("OSTREL_CYRUS_IMAP") + "/" + escaped.get();
        const std::string password = env("OSTREL_CYRUS_PASSWORD");
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_USERNAME, "admin");
        curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, password.c_str());
        // The admin's name and password authenticate, while the authorization id makes the session
        // act as `user_`, so the mailbox in the URL is that user's. SASL PLAIN can carry both
        // names, which is why the login option below asks for it.
        curl_easy_setopt(curl.get(), CURLOPT_SASL_AUTHZID, user_.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN");
        // libcurl selects the mailbox named in the URL first and then sends this command in place
        // of its default one.
        curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, command.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
        // Swallows the server's answer, which libcurl would otherwise write to standard output. It
        // has to return the full byte count, since a smaller one aborts the transfer. The plus
        // sign makes the lambda a plain function pointer, as a variadic call needs.
        curl_easy_setopt(
            curl.get(), CURLOPT_WRITEFUNCTION,
            +[](char*, size_t size, size_t n, void*) { return size * n; });
        return curl_easy_perform(curl.get()) == CURLE_OK;
    }

    api::ReplayResult replay(ostrel_jmap::model::MessageOp op) {
        return api::replay_outbox_operation(*mail_, op);
    }

    ostrel_test::cyrus::Peer peer_;
    std::string user_;
    // The prefix of the local ids this fixture builds, as in account/server id.
    std::string account_;
    std::string tag_;
    std::unique_ptr<api::MailClient> mail_;
};

// A success without a new id. Copy and folder creation answer with an id, so their results are
// looked into instead of being compared with this.
const api::ReplayResult kOk = api::ReplaySuccess{};

// The order matters: the folder tree and the first page are read before the flag is set, because
// their states are the starting point the changes are asked from.
TEST_F(CyrusMail, FolderListedInPagesAndAnImapFlagSeenAsAChange) {
    ASSERT_TRUE(own_account("liste" + tag_));
    const auto folder = create_folder("Liste " + tag_);
    ASSERT_FALSE(folder.empty());
    std::vector<std::string> ids;
    // Received on 1, 2 and 3 June, so ids[0] is the oldest. A folder lists the newest first: the
    // page of two holds ids[2] and ids[1], and the page starting at 2 holds ids[0] alone.
    for (int i = 1; i <= 3; ++i)
        ids.push_back(import(folder, message("liste-" + tag_ + "-" + std::to_string(i), "Text\r\n"),
                             "2026-06-0" + std::to_string(i) + "T10:00:00Z"));

    const auto tree = api::get_mailboxes(*mail_, account_);
    ASSERT_TRUE(tree.has_value()) << tree.error().text;
    const auto entry = std::find_if(tree->folders.begin(), tree->folders.end(),
                                    [&](const auto& e) { return e.folder.id == folder; });
    ASSERT_NE(entry, tree->folders.end());
    EXPECT_EQ(entry->folder.name, "Liste " + tag_);
    EXPECT_EQ(entry->folder.total, 3u);
    EXPECT_EQ(entry->folder.unread, 3u);

    const auto first = api::list_folder(*mail_, folder, 0, 2);
    ASSERT_TRUE(first.has_value()) << first.error().text;
    EXPECT_EQ(first->total, 3u);
    ASSERT_EQ(first->messages.size(), 2u);
    EXPECT_EQ(first->messages[0].id, ids[2]);
    EXPECT_EQ(first->messages[1].id, ids[1]);
    EXPECT_TRUE(first->messages[0].unread);
    const auto rest = api::list_folder(*mail_, folder, 2, 2);
    ASSERT_TRUE(rest.has_value()) << rest.error().text;
    ASSERT_EQ(rest->messages.size(), 1u);
    EXPECT_EQ(rest->messages[0].id, ids[0]);
    EXPECT_FALSE(rest->messages[0].flagged);

    // The oldest import is the folder's first IMAP message.
    ASSERT_TRUE(imap("Liste " + tag_, "UID STORE 1 +FLAGS (\\Flagged)"));
    // Both states date from before the IMAP command, so the flag change lies between them and now.
    const auto changes = api::fetch_changes(*mail_, account_, tree->state, first->state);
    ASSERT_TRUE(changes.has_value()) << changes.error().text;
    ASSERT_TRUE(changes->emails && *changes->emails) << (*changes->emails).error().text;
    const auto& emails = **changes->emails;
    // Looked up by id, so the test does not depend on the order or number of messages reported as
    // changed.
    const auto changed = std::find_if(emails.messages.begin(), emails.messages.end(),
                                      [&](const auto& m) { return m.id == ids[0]; });
    ASSERT_NE(changed, emails.messages.end());
    EXPECT_TRUE(changed->flagged);
    EXPECT_NE(emails.new_state, first->state);
    ASSERT_TRUE(changes->mailboxes && *changes->mailboxes) << (*changes->mailboxes).error().text;

    // A state the server never gave cannot be worked from.
    const auto stale = api::fetch_changes(*mail_, account_, std::nullopt, "no-such-state");
    // The call as a whole succeeds and the refusal sits in the email part alone. The two parts
    // carry results of their own, so both levels have to be checked.
    ASSERT_TRUE(stale.has_value());
    EXPECT_EQ(stale->emails->error(),
              api::MailError::of(api::MailError::Kind::CannotCalculateChanges));
}

// One message is far above the batch limit and one far below it, fetched in the same batch, so a
// capped body is shown not to spoil its neighbour.
TEST_F(CyrusMail, BodiesCappedInABatchWholeAloneAndDownloads) {
    const auto folder = create_folder("Inhalt " + tag_);
    std::string long_text;
    // The loop stops at the first length of 300000 or more, so the text runs over by less than one
    // line.
    while (long_text.size() < 300000)
        long_text += "Eine lange Zeile mit genug Text, um die Grenze zu sprengen. " + tag_ + "\r\n";
    const std::string big_raw = message("lang-" + tag_, long_text);
    const auto big = import(folder, big_raw);
    const std::string small_raw =
        "From: Bob <bob@example.com>\r\nTo: alice@example.com\r\nSubject: anhang-" + tag_ +
        "\r\nMessage-ID: <anhang-" + tag_ +
        "@example.com>\r\nDate: Tue, 02 Jun 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n\r\nSiehe Anhang.\r\n--b1\r\n"
        "Content-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment; filename=\"daten.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nAAECAwQFBgc=\r\n--b1--\r\n";
    const auto small = import(folder, small_raw);
    ASSERT_FALSE(big.empty());
    ASSERT_FALSE(small.empty());

    const auto batch = api::fetch_bodies(*mail_, {SharedString(big), SharedString(small)});
    ASSERT_TRUE(batch.has_value()) << static_cast<int>(batch.error().kind) << batch.error().text;
    ASSERT_EQ(batch->size(), 2u);
    // Results come in the order the ids were asked for: entry 0 is the long message and entry 1
    // the short one. A long body is reported as truncated here, and `fetch_body` below gets it
    // whole.
    EXPECT_TRUE(std::holds_alternative<api::body_fetch::Truncated>((*batch)[0].second));
    const auto* body = std::get_if<api::body_fetch::Body>(&(*batch)[1].second);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->body.body.text.substr(0, 13), "Siehe Anhang.");
    ASSERT_EQ(body->body.body.attachments.size(), 1u);
    // The copy is handed to `download_attachment` later, so the download works from what the body
    // fetch listed.
    const auto attachment = body->body.body.attachments[0];
    EXPECT_EQ(attachment.name, "daten.bin");

    const auto whole = api::fetch_body(*mail_, big);
    ASSERT_TRUE(whole.has_value()) << whole.error().text;
    ASSERT_TRUE(whole->has_value());
    EXPECT_FALSE((*whole)->body.truncated);
    // Carriage returns are dropped on both sides, so CRLF and LF line ends count as equal. Only
    // the lengths are compared, which keeps a failure message to two numbers.
    std::string expected = long_text;
    std::erase(expected, '\r');
    std::string got = (*whole)->body.text;
    std::erase(got, '\r');
    EXPECT_EQ(got.size(), expected.size());

    const auto bytes = api::download_attachment(*mail_, small, attachment);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().text;
    // The length 8 must be given: the first byte is zero, and a string built from the bare literal
    // would end there and be empty.
    EXPECT_EQ(*bytes, std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8));
    ostrel_core::store::Attachment raw;
    // With this id the call returns the message itself instead of one of its parts, and it must
    // equal the uploaded bytes exactly.
    raw.id = "@raw-message";
    const auto whole_message = api::download_attachment(*mail_, small, raw);
    ASSERT_TRUE(whole_message.has_value()) << whole_message.error().text;
    EXPECT_EQ(*whole_message, small_raw);
    // An id the server does not know is no error: the outer result succeeds and the inner optional
    // is empty.
    const auto gone = api::fetch_body(*mail_, account_ + "/Mnosuchmessage");
    ASSERT_TRUE(gone.has_value()) << gone.error().text;
    EXPECT_FALSE(gone->has_value());
    // Cyrus serves the full property list: the structure and header details came with it.
    EXPECT_FALSE(mail_->extended_headers_refused());
}

TEST_F(CyrusMail, SignedMessageShowsNoSignatureAttachment) {
    const auto folder = create_folder("Signiert " + tag_);
    const auto id =
        import(folder,
               "From: Bob <bob@example.com>\r\nTo: alice@example.com\r\nSubject: signiert-" + tag_ +
                   "\r\nMessage-ID: <signiert-" + tag_ +
                   "@example.com>\r\nDate: Tue, 02 Jun 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/signed; micalg=pgp-sha256; "
                   "protocol=\"application/pgp-signature\"; boundary=\"s1\"\r\n\r\n--s1\r\n"
                   "Content-Type: text/plain; charset=utf-8\r\n\r\nUnterschrieben.\r\n--s1\r\n"
                   "Content-Type: application/pgp-signature; name=\"signature.asc\"\r\n"
                   "Content-Disposition: attachment; filename=\"signature.asc\"\r\n\r\n"
                   "-----BEGIN PGP SIGNATURE-----\r\niQEz\r\n-----END PGP SIGNATURE-----\r\n"
                   "--s1--\r\n");
    ASSERT_FALSE(id.empty());
    const auto body = api::fetch_body(*mail_, id);
    ASSERT_TRUE(body.has_value()) << body.error().text;
    ASSERT_TRUE(body->has_value());
    // The verdict says that a signature is there but was not checked, so the test needs no key.
    // The kind matches the PGP protocol named in the message's headers.
    EXPECT_EQ((*body)->body.signature, ostrel_core::store::Signature::signed_with(
                                           ostrel_core::store::SignatureVerdict::SignedUnverified,
                                           ostrel_core::store::SignatureKind::Pgp));
    // The signature part is marked as an attachment with a file name, yet it must not appear in
    // the list.
    EXPECT_TRUE((*body)->body.attachments.empty());
    EXPECT_EQ((*body)->body.text.substr(0, 14), "Unterschrieben");
}

// The steps build on each other: each one works on the state the previous one left on the same
// Email.
TEST_F(CyrusMail, ReplayedFlagCategoriesMoveCopyAndDelete) {
    const auto from = create_folder("Von " + tag_);
    const auto to = create_folder("Nach " + tag_);
    const auto id = import(from, message("replay-" + tag_, "Hallo\r\n"));
    ASSERT_FALSE(id.empty());
    const SharedString message_id(id);

    EXPECT_EQ(replay(message_op::SetFlagged{message_id, true}), kOk);
    EXPECT_EQ(replay(message_op::SetUnread{message_id, false}), kOk);
    // A category whose keyword holds "/" is one keyword, not a path below one.
    EXPECT_EQ(replay(message_op::SetCategories{message_id, {"Büro A/Nord"}, {}}), kOk);
    auto now = email(id, {"keywords", "mailboxIds"});
    // The category name turns into a keyword: "Büro A/Nord" becomes "$label:buero_a/nord", with ü
    // as ue, lower case, the space as an underscore and the slash kept. Comparing the whole object
    // also shows that no stray keyword was added.
    EXPECT_EQ(
        unordered(now["keywords"]),
        nlohmann::json::parse(R"({"$flagged":true,"$seen":true,"$label:buero_a/nord":true})"));
    // The second list holds the categories to add and the third those to remove, so this call
    // takes the one added above off again.
    EXPECT_EQ(replay(message_op::SetCategories{message_id, {}, {"Büro A/Nord"}}), kOk);
    EXPECT_FALSE(email(id, {"keywords"})["keywords"].contains("$label:buero_a/nord"));

    EXPECT_EQ(replay(message_op::Move{message_id, SharedString(from), SharedString(to)}), kOk);
    // Equality with the whole object shows that the message left the old folder as well as
    // reaching the new one.
    EXPECT_EQ(unordered(email(id, {"mailboxIds"})["mailboxIds"]),
              nlohmann::json({{server_part(to), true}}));

    // Cyrus refuses the same bytes again and names the Email that holds them: the copy is that
    // Email in the target folder as well.
    const auto copied =
        replay(message_op::Copy{SharedString(account_ + "/~1"), message_id, SharedString(from)});
    ASSERT_TRUE(std::holds_alternative<api::ReplaySuccess>(copied)) << error_text(copied);
    const auto copy_id = std::get<api::ReplaySuccess>(copied).new_message;
    ASSERT_TRUE(copy_id.has_value());
    EXPECT_EQ(unordered(email(*copy_id, {"mailboxIds"})["mailboxIds"]),
              nlohmann::json({{server_part(from), true}, {server_part(to), true}}));

    // Delete destroys the Email as a whole, even though it is in two folders by now: afterwards
    // the server no longer knows the id. A later change to it must report NotFound and not pass as
    // done.
    EXPECT_EQ(replay(message_op::Delete{message_id}), kOk);
    EXPECT_EQ(email(id, {"id"}), Value(nullptr));
    EXPECT_EQ(replay(message_op::SetFlagged{message_id, false}),
              api::ReplayResult(api::MailError::of(api::MailError::Kind::NotFound)));
}

TEST_F(CyrusMail, FolderOperationsInRounds) {
    const auto parent = create_folder("Runden " + tag_);
    const auto child = create_folder("Kind", parent);
    std::vector<std::string> moved;
    for (int i = 0; i < 3; ++i)
        moved.push_back(
            import(parent, message("runde-" + tag_ + "-" + std::to_string(i), "x\r\n")));
    // The last message lies in the child folder. It shows that marking the parent as read does not
    // reach below it: 0 of 3 stay unread in the parent, and 1 in the child.
    moved.push_back(import(child, message("kind-" + tag_, "y\r\n")));

    EXPECT_EQ(folders::apply_folder_operation(*mail_, folder_op::MarkRead{SharedString(parent)}),
              kOk);
    EXPECT_EQ(count_in(parent, Value{{"notKeyword", "$seen"}}), 0u);
    EXPECT_EQ(count_in(parent), 3u);
    EXPECT_EQ(count_in(child, Value{{"notKeyword", "$seen"}}), 1u);
    // A rename keeps the folder's id, so `parent` stays valid for the deletion further down.
    EXPECT_EQ(folders::apply_folder_operation(
                  *mail_, folder_op::Rename{SharedString(parent), "Umbenannt " + tag_}),
              kOk);

    const auto emptied = create_folder("Leeren " + tag_);
    import(emptied, message("leer-" + tag_, "z\r\n"));
    EXPECT_EQ(folders::apply_folder_operation(*mail_, folder_op::Empty{SharedString(emptied)}),
              kOk);
    EXPECT_EQ(count_in(emptied), 0u);

    // Other tests share the trash: look for these messages there, not at its size.
    const auto trash = role_folder("trash");
    // The operation names the parent and its child together with the trash. The messages of both
    // must end up in the trash alone, and both folders must be gone from the tree.
    EXPECT_EQ(folders::apply_folder_operation(
                  *mail_, folder_op::Delete{{SharedString(parent), SharedString(child)},
                                            SharedString(trash)}),
              kOk);
    for (const auto& id : moved)
        EXPECT_EQ(unordered(email(id, {"mailboxIds"})["mailboxIds"]),
                  nlohmann::json({{server_part(trash), true}}))
            << id;
    const auto tree = api::get_mailboxes(*mail_, account_);
    ASSERT_TRUE(tree.has_value());
    for (const auto& entry : tree->folders) {
        EXPECT_NE(entry.folder.id, parent);
        EXPECT_NE(entry.folder.id, child);
    }
}

TEST_F(CyrusMail, MarkReadTakesTwoRoundsForMoreThan250Messages) {
    const auto folder = create_folder("Viele " + tag_);
    std::vector<std::string> raws;
    // 251 is one more than a round takes, so the rounds handle 250 messages and then 1.
    for (int i = 0; i < 251; ++i)
        raws.push_back(message("viele-" + tag_ + "-" + std::to_string(i), "v\r\n"));
    ASSERT_TRUE(import_all(folder, raws));
    // Counts the requests of the operation alone.
    class Counting final : public http::Transport {
    public:
        explicit Counting(std::shared_ptr<http::Transport> inner) : inner_(std::move(inner)) {}
        std::expected<http::HttpAnswer, http::TransportErrorKind>
        send(const http::HttpRequest& r) override {
            // Counted before sending, so a request that fails is counted too.
            ++requests;
            return inner_->send(r);
        }
        bool supports_streaming() const override { return false; }
        std::expected<http::StreamAnswer, http::TransportErrorKind>
        open_stream(std::string_view, std::optional<std::string_view>,
                    std::chrono::milliseconds) override {
            return std::unexpected(http::TransportErrorKind::other("no streams"));
        }
        int requests = 0;

    private:
        std::shared_ptr<http::Transport> inner_;
    };
    auto counting = std::make_shared<Counting>(jmap().transport());
    // The new client takes over the session and token source of the signed-in one, so no sign-in
    // request enters the count. The import above and the query below go through `mail_` and are
    // not counted either.
    api::MailClient counted(client::Client(jmap().session(), counting, jmap().token_source()));
    EXPECT_EQ(folders::apply_folder_operation(counted, folder_op::MarkRead{SharedString(folder)}),
              kOk);
    // Two rounds of two requests each and one request besides them make 5. A change in the size or
    // the steps of a round shows up here.
    EXPECT_EQ(counting->requests, 2 * 2 + 1);
    EXPECT_EQ(count_in(folder, Value{{"notKeyword", "$seen"}}), 0u);
}

TEST_F(CyrusMail, ServerSearchFindsTheWordOnceIndexed) {
    const auto folder = create_folder("Suche " + tag_);
    // The random digits make the word unique to this run, so even the account-wide search can find
    // only this message.
    const std::string word = "zebra" + tag_;
    const auto id = import(folder, message("suche-" + tag_, "Ein " + word + " im Text.\r\n"));
    import(folder, message("andere-" + tag_, "Nichts davon.\r\n"));
    ASSERT_FALSE(id.empty());
    // Cyrus indexes in the background: ask until the answer holds a message.
    const auto search = [&](const ostrel_jmap::sync::SearchScope& scope, const std::string& text) {
        std::vector<ostrel_jmap::model::Message> hits;
        // Waits up to 60 seconds, asking again every 250 ms while the answer is empty. A failed
        // search ends the loop at once, because only an empty answer can mean that the index is
        // not ready.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (hits.empty() && std::chrono::steady_clock::now() < deadline) {
            auto found = api::search_messages(*mail_, scope, text, 200);
            EXPECT_TRUE(found.has_value()) << found.error().text;
            if (!found)
                break;
            hits = std::move(*found);
            if (hits.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return hits;
    };
    const auto hits = search(ostrel_core::store::search_scope::Folder{SharedString(folder)}, word);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].id, id);
    const auto unread = search(ostrel_core::store::search_scope::Account{SharedString(account_)},
                               word + " is:unread");
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].id, id);
    // Called directly and not through `search`: an empty answer is expected, and the loop would
    // wait out its full minute. The hits above already showed that the word is indexed.
    const auto read = api::search_messages(
        *mail_, ostrel_core::store::search_scope::Account{SharedString(account_)},
        word + " is:read", 200);
    ASSERT_TRUE(read.has_value()) << read.error().text;
    EXPECT_TRUE(read->empty());
}

TEST_F(CyrusMail, CategorySearchAsksForTheCategoryKeywords) {
    const auto folder = create_folder("Kategorie " + tag_);
    // The keyword form of the category searched for below: "Reise 12" becomes "reise_12". The
    // search must find it behind both prefixes, "$label:" and "velk_kat_".
    const std::string slug = "reise_" + tag_;
    const auto labelled = import(folder, message("label-" + tag_, "a\r\n"), "2026-06-02T10:00:00Z",
                                 Value{{"$label:" + slug, true}});
    const auto older = import(folder, message("alt-" + tag_, "b\r\n"), "2026-06-01T10:00:00Z",
                              Value{{"velk_kat_" + slug, true}});
    import(folder, message("ohne-" + tag_, "c\r\n"));
    // Asked once without waiting, since this search goes by keywords and not by words in the text.
    // The third message has neither keyword and must stay out.
    const auto found =
        api::search_messages(*mail_, ostrel_core::store::search_scope::Folder{SharedString(folder)},
                             "kategorie:\"Reise " + tag_ + "\"", 200);
    ASSERT_TRUE(found.has_value()) << found.error().text;
    ASSERT_EQ(found->size(), 2u);
    // The newest comes first: the message received on 2 June stands before the one of 1 June,
    // whichever prefix its keyword has.
    EXPECT_EQ((*found)[0].id, labelled);
    EXPECT_EQ((*found)[1].id, older);
}

} // namespace
