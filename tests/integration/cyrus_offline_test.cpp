// The running mail engine against the real Cyrus of tests/peers/up, end to end and from the
// mail source's side: a fresh account mirrored into a new cache file; a second run with the
// server out of reach that reads folders, messages and a body from the file and flags and
// moves offline; the changes arriving on the server once it is back; a message delivered over
// LMTP found by the periodic pass (Cyrus offers no push); and a third run, offline again, that
// finds all of it in the file.
#include "../../libs/ostrel-store/tests/store_test_util.hpp"
#include "cyrus_peer.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <ostrel_jmap/client/engine_start.hpp>
#include <ostrel_jmap/client/mail_store.hpp>
#include <ostrel_jmap/mail/frame.hpp>
#include <random>
#include <string>
#include <test_support/eventually.hpp>
#include <thread>
#include <unistd.h>
#include <vector>

namespace client = ostrel_jmap::client;
namespace http = ostrel_jmap::http;
namespace api = ostrel_jmap::mail::api;
namespace cs = ostrel_core::store;
namespace s = ostrel_jmap::sync;
using ostrel_test::cyrus::env;
using Value = client::json::Value;
using namespace std::chrono_literals;

namespace {

// The real server is given longer than the fakes: at most 30 s, looked at every 50 ms.
bool eventually(const std::function<bool()>& done) {
    return test_support::eventually(done, 30s, 50ms);
}

std::string message_text(const std::string& subject) {
    return "From: Bob <bob@example.com>\r\nTo: someone@example.com\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + std::to_string(std::hash<std::string>{}(subject)) +
           "@example.com>\r\nDate: Tue, 02 Jun 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nText of " +
           subject + "\r\n";
}

// Standard error goes to a file while it lives; `text` reads what was written so far.
class StderrToFile {
public:
    explicit StderrToFile(std::filesystem::path path) : path_(std::move(path)) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrToFile() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    StderrToFile(const StderrToFile&) = delete;
    StderrToFile& operator=(const StderrToFile&) = delete;
    std::string text() const {
        std::fflush(stderr);
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path path_;
    int saved_ = -1;
};

class CyrusOffline : public ::testing::Test {
protected:
    void SetUp() override {
        auto peer = ostrel_test::cyrus::require_peer({"OSTREL_CYRUS_IMAP", "OSTREL_CYRUS_LMTP"});
        if (!peer)
            return;
        const std::string url = peer->url;
        key_ = peer->key;
        // An account of its own, so that what other tests do to theirs does not count here.
        tag_ = std::to_string(std::mt19937_64(std::random_device{}())() % 1'000'000'000);
        user_ = ostrel_test::cyrus::fresh_user("offline" + tag_, {"Archive"});
        ASSERT_FALSE(user_.empty()) << "the peer refused a new user";
        relay_ = std::make_unique<ostrel_test::TcpRelay>(url.substr(url.find("//") + 2));
        relay_->up();
        relay_url_ = "https://127.0.0.1:" + std::to_string(relay_->port());
        tokens_ = std::make_shared<ostrel_test::cyrus::TestTokens>(key_, user_, false);
        transport_ = http::AgentTransport::create(std::chrono::seconds(30));
        auto direct = client::Client::fetch_session(transport_, tokens_, url);
        ASSERT_TRUE(direct.has_value()) << client::to_string(direct.error());
        server_ = std::make_unique<api::MailClient>(std::move(*direct));
    }

    // One run of the program's mail side over the cache file, reaching the server through the
    // relay; passes every second so that the test need not wait for the usual four.
    struct Run {
        std::shared_ptr<client::Handle> handle;
        std::shared_ptr<client::EngineMailStore> store;
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<cs::MessageId> ready;

        ~Run() { handle->close(); }

        cs::AccountId account() const {
            const auto accounts = store->accounts();
            return accounts.size() == 1 ? accounts.front().id : cs::AccountId();
        }
        std::optional<cs::Folder> folder(cs::FolderRole role) const {
            return store->folder_with_role(account(), role);
        }
        // The messages of the folder with the role, by subject.
        std::map<std::string, cs::Message> messages(cs::FolderRole role) const {
            std::map<std::string, cs::Message> out;
            if (auto f = folder(role)) {
                for (const cs::Message& m : store->folder_messages(f->id)) {
                    out.emplace(m.subject, m);
                }
            }
            return out;
        }
    };

    // `cache`: the cache file, by default the one of the test's own directory; `trace`: the
    // start of the body-prefetch trace.
    std::unique_ptr<Run>
    start(std::optional<std::filesystem::path> cache = std::nullopt,
          std::optional<std::chrono::system_clock::time_point> trace = std::nullopt) {
        auto run = std::make_unique<Run>();
        client::EngineStart start;
        start.accounts = {s::Account{user_, user_, s::Id("~")}};
        start.config.interval = 1s;
        start.cache_file = cache.value_or(dir_.path / "postfach.sqlite");
        start.prefetch_trace = trace;
        start.log = [this](int, std::string_view line) {
            std::lock_guard lock(log_mutex_);
            log_.emplace_back(line);
        };
        client::AccessSource access = [this]() -> api::MailResult<client::SessionAccess> {
            return client::SessionAccess{relay_url_, transport_, tokens_};
        };
        run->handle = client::start_engine(std::move(start), [&](std::weak_ptr<client::Handle> h) {
            return client::session_connector(access, std::move(h));
        });
        run->handle->add_event_listener([r = run.get()](const s::EngineEvent& e) {
            if (const auto* b = std::get_if<s::engine_event::BodyReady>(&e)) {
                std::lock_guard lock(r->mutex);
                r->ready.push_back(b->message);
                r->cv.notify_all();
            }
        });
        run->store = std::make_shared<client::EngineMailStore>(run->handle);
        return run;
    }

    // The server's view of one Email.
    Value server_email(const std::string& id) {
        return ostrel_test::cyrus::email_on_server(server_->client(),
                                                   *server_->client().mail_accounts().front().id,
                                                   id, {"keywords", "mailboxIds"});
    }

    std::string key_;
    std::string tag_;
    std::string user_;
    std::unique_ptr<ostrel_test::TcpRelay> relay_;
    std::string relay_url_;
    std::shared_ptr<ostrel_test::cyrus::TestTokens> tokens_;
    std::shared_ptr<http::Transport> transport_;
    std::unique_ptr<api::MailClient> server_;
    ostrel_store::test::TempDir dir_;
    std::mutex log_mutex_;
    std::vector<std::string> log_;
};

TEST_F(CyrusOffline, MirrorsTheAccountWorksOfflineAndCatchesUpWhenTheServerIsBack) {
    const std::vector<std::string> subjects = {"first " + tag_, "second " + tag_, "third " + tag_};
    for (const std::string& subject : subjects)
        ASSERT_TRUE(ostrel_test::cyrus::lmtp_deliver(user_, message_text(subject)));

    // 1. Online: the account, its folders, the messages and their bodies reach the cache.
    {
        auto run = start();
        ASSERT_TRUE(eventually([&] {
            const auto inbox = run->messages(cs::FolderRole::Inbox);
            if (inbox.size() != subjects.size() ||
                !std::holds_alternative<cs::link_state::Ready>(run->store->link_state()))
                return false;
            for (const auto& [subject, m] : inbox)
                if (!run->store->body(m.id))
                    return false;
            return true;
        })) << "inbox: "
            << run->messages(cs::FolderRole::Inbox).size();
        EXPECT_EQ(run->account(), *server_->client().mail_accounts().front().id);
        EXPECT_TRUE(run->folder(cs::FolderRole::Archive).has_value());
    }
    ASSERT_TRUE(std::filesystem::exists(dir_.path / "postfach.sqlite"));

    // 2. The server out of reach: everything is read from the cache file.
    relay_->down();
    auto run = start();
    ASSERT_TRUE(eventually([&] {
        return run->messages(cs::FolderRole::Inbox).size() == subjects.size() &&
               std::holds_alternative<cs::link_state::Offline>(run->store->link_state());
    }));
    auto inbox = run->messages(cs::FolderRole::Inbox);
    const cs::Message first = inbox.at(subjects[0]);
    const cs::Message second = inbox.at(subjects[1]);
    EXPECT_EQ(first.from.email, "bob@example.com");
    // A body comes from the file, through the persistence thread when it is not in memory.
    if (!run->store->open_message(first.id)) {
        std::unique_lock lock(run->mutex);
        ASSERT_TRUE(run->cv.wait_for(lock, 10s, [&] {
            return std::ranges::find(run->ready, first.id) != run->ready.end();
        }));
    }
    const auto body = run->store->body(first.id);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->text.substr(0, body->text.find_last_not_of("\r\n") + 1),
              "Text of " + subjects[0]);

    const cs::Folder archive = *run->folder(cs::FolderRole::Archive);
    run->store->set_flagged(std::vector<cs::MessageId>{first.id}, true);
    ASSERT_TRUE(run->store->move_messages(std::vector<cs::MessageId>{second.id}, archive.id));
    EXPECT_TRUE(run->store->message(first.id)->flagged);
    EXPECT_TRUE(run->messages(cs::FolderRole::Archive).contains(subjects[1]));
    EXPECT_FALSE(run->messages(cs::FolderRole::Inbox).contains(subjects[1]));

    // 3. Back online: the queued changes arrive on the server.
    relay_->up();
    run->store->sync_now();
    const std::string archive_box = ostrel_test::cyrus::server_part(archive.id.str());
    const std::string first_server = run->handle->read()->server_id(first.id).str();
    const std::string second_server = run->handle->read()->server_id(second.id).str();
    ASSERT_TRUE(eventually([&] {
        Value f = server_email(first_server);
        Value s2 = server_email(second_server);
        return f.is_object() && f["keywords"].contains("$flagged") && s2.is_object() &&
               s2["mailboxIds"].contains(archive_box) && s2["mailboxIds"].size() == 1;
    }));
    EXPECT_TRUE(eventually([&] { return run->handle->read()->state().outbox.entries.empty(); }));

    // 4. New mail: the periodic pass finds it without being asked.
    const std::string fourth = "fourth " + tag_;
    ASSERT_TRUE(ostrel_test::cyrus::lmtp_deliver(user_, message_text(fourth)));
    ASSERT_TRUE(eventually([&] { return run->messages(cs::FolderRole::Inbox).contains(fourth); }));
    EXPECT_TRUE(std::holds_alternative<cs::link_state::Ready>(run->store->link_state()));
    run.reset();

    // 5. Offline again: the next run finds the new message and the settled changes in the file.
    relay_->down();
    run = start();
    ASSERT_TRUE(eventually([&] { return run->messages(cs::FolderRole::Inbox).size() == 3; }));
    inbox = run->messages(cs::FolderRole::Inbox);
    EXPECT_TRUE(inbox.contains(fourth));
    EXPECT_TRUE(inbox.at(subjects[0]).flagged);
    EXPECT_TRUE(run->messages(cs::FolderRole::Archive).contains(subjects[1]));
    EXPECT_TRUE(run->handle->read()->state().outbox.entries.empty());
    std::lock_guard lock(log_mutex_);
    EXPECT_TRUE(log_.empty()) << log_.front();
}

} // namespace

// The body-prefetch trace of the running engine: its lines on standard error when the program
// switched it on, none otherwise.
TEST_F(CyrusOffline, ThePrefetchTraceIsWrittenOnlyWhenSwitchedOn) {
    const std::vector<std::string> subjects = {"trace one " + tag_, "trace two " + tag_};
    for (const std::string& subject : subjects)
        ASSERT_TRUE(ostrel_test::cyrus::lmtp_deliver(user_, message_text(subject)));
    auto all_bodies = [&](const Run& run) {
        const auto inbox = run.messages(cs::FolderRole::Inbox);
        if (inbox.size() != subjects.size())
            return false;
        for (const auto& [subject, m] : inbox)
            if (!run.store->body(m.id))
                return false;
        return true;
    };

    {
        StderrToFile err(dir_.path / "untraced.txt");
        auto run = start(dir_.path / "untraced.sqlite");
        ASSERT_TRUE(eventually([&] { return all_bodies(*run); }));
        run->handle->close(); // whatever the sync thread was to write is written now
        EXPECT_EQ(err.text().find("vorabladen"), std::string::npos) << err.text();
    }

    StderrToFile err(dir_.path / "traced.txt");
    auto run = start(dir_.path / "traced.sqlite", std::chrono::system_clock::now());
    ASSERT_TRUE(eventually([&] {
        return all_bodies(*run) && err.text().find("vorabladen: fertig nach") != std::string::npos;
    })) << err.text();
    const std::string text = err.text();
    EXPECT_NE(text.find("vorabladen: Anfrage 1 mit "), std::string::npos) << text;
    EXPECT_NE(text.find(" s seit Start\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("vorabladen: fertig nach"), text.rfind("vorabladen: fertig nach")) << text;
}

// A folder destroyed on the server between two runs over one cache file: the second run takes
// it out of the mail module's list and the file, and a third run, offline, does not bring it
// back.
TEST_F(CyrusOffline, AFolderDestroyedBetweenRunsStaysGone) {
    const std::string account = *server_->client().mail_accounts().front().id;
    const auto mailbox_call = [&](const char* method, Value arguments) {
        arguments["accountId"] = account;
        client::Request r{"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail"};
        const auto call = r.add_call(method, std::move(arguments));
        auto answer = server_->client().execute(r);
        EXPECT_TRUE(answer.has_value()) << client::to_string(answer.error());
        if (answer)
            for (const client::MethodResponse& m : answer->method_responses)
                if (m.call_id == call)
                    return m.value();
        return Value(nullptr);
    };
    const Value made =
        mailbox_call("Mailbox/set", Value{{"create", {{"w", {{"name", "Work " + tag_}}}}}});
    ASSERT_TRUE(made["created"].contains("w")) << made.dump();
    const std::string work = account + "/" + made["created"]["w"]["id"].get<std::string>();
    const auto server_state = [&] {
        return mailbox_call("Mailbox/get", Value{{"ids", Value::array()}})["state"];
    };
    const auto shown = [](const Run& run, const std::string& id) {
        const auto folders = run.store->folders(run.account());
        return std::any_of(folders.begin(), folders.end(),
                           [&](const cs::Folder& f) { return f.id.str() == id; });
    };
    // Taken from the server: the changes since the stored state were applied.
    const auto caught_up = [](const Run& run, const Value& state) {
        const cs::AccountId account = run.account();
        auto engine = run.handle->read();
        const auto it = engine->state().sync.find(account);
        return state.is_string() && it != engine->state().sync.end() &&
               it->second.folders == state.get<std::string>();
    };

    {
        auto run = start();
        ASSERT_TRUE(eventually([&] { return shown(*run, work); }));
    }
    const Value gone =
        mailbox_call("Mailbox/set", Value{{"destroy", {ostrel_test::cyrus::server_part(work)}}});
    ASSERT_TRUE(gone["destroyed"].is_array() && gone["destroyed"].size() == 1) << gone.dump();
    {
        auto run = start();
        const Value state = server_state();
        ASSERT_TRUE(eventually([&] { return caught_up(*run, state); })) << state.dump();
        EXPECT_FALSE(shown(*run, work));
        EXPECT_TRUE(run->folder(cs::FolderRole::Archive).has_value());
    }
    relay_->down();
    auto run = start();
    ASSERT_TRUE(eventually([&] { return run->folder(cs::FolderRole::Archive).has_value(); }));
    EXPECT_FALSE(shown(*run, work));
}
