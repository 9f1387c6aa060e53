// The full-text index fed by the running mail engine against the real Cyrus: a message already
// in the account is found once the index is attached, and one delivered over LMTP afterwards
// is found after the engine's next pass (Cyrus offers no push).
#include "../../libs/ostrel-store/tests/store_test_util.hpp"
#include "cyrus_peer.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <ostrel/main/index_location.hpp>
#include <ostrel/main/mail_start.hpp>
#include <ostrel/search_index/index_sink.hpp>
#include <ostrel/search_index/open_index.hpp>
#include <ostrel_jmap/client/engine_start.hpp>
#include <ostrel_jmap/client/mail_store.hpp>
#include <ostrel_search/index.hpp>
#include <random>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/app.hpp>
#include <vector>

namespace {

namespace client = ostrel_jmap::client;
namespace api = ostrel_jmap::mail::api;
using namespace std::chrono_literals;

// The condition runs again every 50 ms for up to 30 s, so it must be repeatable and free of side
// effects. With the engine's interval of 1 s set below, that leaves time for many passes.
bool eventually(const std::function<bool()>& done) {
    return test_support::eventually(done, 30s, 50ms);
}

// Letters only, so that the analyser keeps it one word.
std::string word(std::uint64_t n) {
    std::string w = "quitte";
    // Appends n in base 26, lowest digit first, so different numbers give different words: 26
    // becomes "quitteab" and 27 "quittebb". Zero adds nothing and leaves the bare stem.
    for (; n > 0; n /= 26) {
        w += static_cast<char>('a' + n % 26);
    }
    return w;
}

// The subject also forms the Message-ID, so it must be free of spaces and differ between messages.
std::string message_text(const std::string& subject, const std::string& body_word) {
    return "From: Bob <bob@example.com>\r\nTo: someone@example.com\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + subject +
           "@example.com>\r\nDate: Tue, 02 Jun 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nIm Garten steht " +
           body_word + ".\r\n";
}

// Keeps the index it is handed; the optional stays empty until then, which lets the test check
// that the handover took place.
class Module final : public ostrel::search_index::SearchIndexUser {
public:
    void set_search_index(ostrel_search::SearchIndex index) override { given = std::move(index); }
    std::optional<ostrel_search::SearchIndex> given;
};

// Hits carry only ids, so each subject is read from the mail store. A failed search or an id the
// store can't resolve adds nothing, which a polling caller sees as "not there yet".
std::vector<std::string> subjects_found(const ostrel_search::SearchIndex& index,
                                        const client::EngineMailStore& mail, const std::string& w) {
    ostrel_search::query::SearchRequest request;
    request.terms = {ostrel_core::search::term::Text{w, false, false, 0}};
    std::vector<std::string> subjects;
    if (auto result = index.search(request)) {
        for (const auto& hit : result->hits) {
            if (auto m = mail.message(hit.id)) {
                subjects.push_back(m->subject);
            }
        }
    }
    return subjects;
}

TEST(CyrusIndex, AMessageDeliveredOverLmtpIsFoundAfterTheNextPass) {
    auto peer = ostrel_test::cyrus::require_peer({"OSTREL_CYRUS_IMAP", "OSTREL_CYRUS_LMTP"});
    if (!peer)
        return;
    const std::uint64_t tag = std::mt19937_64(std::random_device{}())() % 1'000'000'000;
    const std::string user = ostrel_test::cyrus::fresh_user("index" + std::to_string(tag), {});
    ASSERT_FALSE(user.empty()) << "the peer refused a new user";
    // Even and odd numbers keep the two words apart for every tag: 13 gives word(26) and word(27).
    const std::string seeded = word(tag * 2), later = word(tag * 2 + 1);
    // Delivered before the engine starts, so this message is already in the account at the first
    // pass.
    ASSERT_TRUE(ostrel_test::cyrus::lmtp_deliver(
        user, message_text("vorher" + std::to_string(tag), seeded)));

    ostrel_store::test::TempDir dir;
    auto app = ui_kit::App::for_tests();
    auto sink = std::make_shared<ostrel::search_index::IndexSink>();
    client::EngineStart start;
    start.accounts = {ostrel_jmap::sync::Account{user, user, ostrel_jmap::sync::Id("~")}};
    start.config = ostrel::main::worker_config();
    start.config.interval = 1s;
    start.cache_file = dir.path / "postfach.sqlite";
    // The same sink is later given to open_in_background, which ties the engine's events to the
    // index.
    start.listener = sink;
    // Taken from start here because start is moved from when the engine is started.
    const auto location = ostrel::main::index_location(start.cache_file);
    auto tokens = std::make_shared<ostrel_test::cyrus::TestTokens>(peer->key, user, false);
    auto transport = ostrel_jmap::http::AgentTransport::create(std::chrono::seconds(30));
    // Captures by reference, so peer, transport and tokens must outlive the engine's use of it.
    client::AccessSource access = [&]() -> api::MailResult<client::SessionAccess> {
        return client::SessionAccess{peer->url, transport, tokens};
    };
    auto handle = client::start_engine(std::move(start), [&](std::weak_ptr<client::Handle> h) {
        return client::session_connector(access, std::move(h));
    });
    client::EngineMailStore mail(handle);

    auto module = std::make_shared<Module>();
    ostrel::search_index::open_in_background(location, sink, module);
    app->manual().run_until_idle();
    ASSERT_TRUE(module->given);
    const ostrel_search::SearchIndex index = *module->given;
    // Compares the whole list, so a second hit or a duplicate fails as well as a missing one.
    EXPECT_TRUE(eventually([&] {
        return subjects_found(index, mail, seeded) ==
               std::vector<std::string>{"vorher" + std::to_string(tag)};
    }));

    // Sent only after the wait for the first message, so the index is already attached and only a
    // later pass can bring this one in.
    ASSERT_TRUE(ostrel_test::cyrus::lmtp_deliver(
        user, message_text("danach" + std::to_string(tag), later)));
    EXPECT_TRUE(eventually([&] {
        return subjects_found(index, mail, later) ==
               std::vector<std::string>{"danach" + std::to_string(tag)};
    }));
    handle->close();
}

} // namespace
