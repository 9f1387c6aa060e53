#pragma once

// A contacts handle and its sync thread against the in-process JMAP contacts server, through a
// real JMAP client, with the events the listeners heard.

#include <chrono>
#include <contacts_test_server/fake_contacts_server.hpp>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <ostrel_jmap_contacts/state.hpp>
#include <test_support/eventually.hpp>
#include <thread>
#include <variant>

namespace ostrel_jmap_contacts::state {

namespace fs = std::filesystem;
using contacts_test_server::ClientRemote;
using contacts_test_server::FakeContactsServer;
using namespace std::chrono_literals;

inline Json server_card(std::string given, std::string book = "B1") {
    return Json::object({{"@type", "Card"},
                         {"kind", "individual"},
                         {"uid", "urn:" + given},
                         {"addressBookIds", Json::object({{book, true}})},
                         {"name", Json::object({{"full", given}})}});
}

class SyncFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "ostrel-sync.XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir = templ;
    }
    void TearDown() override {
        stop();
        fs::remove_all(dir);
    }

    void start(bool with_cache = true) {
        handle = std::make_unique<ContactsHandle>(std::vector<ContactsAccount>{}, false);
        handle->shared()->listeners.add([this](const ContactsEvent& e) {
            std::lock_guard lock(mutex);
            events.push_back(e);
        });
        SyncSetup setup;
        if (with_cache)
            setup.cache_path = dir / "kontakte.sqlite";
        setup.interval = 1h;
        setup.shared = handle->shared();
        setup.remote = std::make_unique<ClientRemote>(server.session_url());
        thread = std::thread([setup = std::move(setup)]() mutable { run_sync(std::move(setup)); });
    }

    void stop() {
        if (handle)
            handle->shutdown();
        if (thread.joinable())
            thread.join();
        handle.reset();
    }

    template <class P> bool eventually(P predicate, std::chrono::milliseconds limit = 20s) {
        return test_support::eventually(std::move(predicate), limit);
    }

    // Starts one more round and waits until a round has ended after its pull. A round that ends
    // offline is not counted, so the fake must answer.
    void next_round() {
        const auto before = rounds();
        handle->request_sync();
        ASSERT_TRUE(eventually([&] { return rounds() > before; }));
    }

    // Another client replaces the server's card `id` in account A by one named `given`.
    void rename_on_server(const std::string& id, std::string given) {
        auto l = server.lock();
        auto card = server_card(std::move(given));
        card["id"] = id;
        server.put_card("A", card);
    }

    // Runs `f` on the state without waking the sync thread.
    template <class F> decltype(auto) quietly(F&& f) {
        return handle->shared()->with_state(std::forward<F>(f));
    }
    std::size_t queue_size() {
        return quietly([](ContactsState& s) { return s.queue.size(); });
    }
    // Rounds that got through their pull.
    std::uint64_t rounds() {
        return quietly([](ContactsState& s) { return s.round; });
    }
    std::vector<std::string> problems() {
        std::vector<std::string> texts;
        for (const auto& e : heard())
            if (const auto* p = std::get_if<ContactsEvent::Problem>(&e.value))
                texts.push_back(p->text);
        return texts;
    }

    std::size_t card_count() {
        return handle->shared()->with_state([](ContactsState& s) { return s.cards.size(); });
    }
    std::vector<ContactsEvent> heard() {
        std::lock_guard lock(mutex);
        return events;
    }
    // How many events of the kind `Kind` (ContactsEvent::Changed, …) were heard.
    template <class Kind> std::size_t heard_count() {
        std::size_t n = 0;
        for (const auto& e : heard())
            n += std::holds_alternative<Kind>(e.value);
        return n;
    }

    fs::path dir;
    FakeContactsServer server;
    std::unique_ptr<ContactsHandle> handle;
    std::thread thread;
    std::mutex mutex;
    std::vector<ContactsEvent> events;
};

} // namespace ostrel_jmap_contacts::state
