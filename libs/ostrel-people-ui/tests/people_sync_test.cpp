// The people module over a contacts handle whose sync thread talks to the in-process JMAP
// contacts server through the real client: what the server holds is listed after a reload, and
// a deletion made in the module reaches the server.
#include <chrono>
#include <contacts_test_server/fake_contacts_server.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap_contacts/state.hpp>
#include <ostrel_people_ui/people_module.hpp>
#include <ostrel_people_ui/texts.hpp>
#include <test_support/eventually.hpp>
#include <thread>
#include <ui_kit/app.hpp>

namespace {

namespace st = ostrel_jmap_contacts::state;
namespace pm = ostrel_people_ui::module;
using contacts_test_server::ClientRemote;
using contacts_test_server::FakeContactsServer;
using pm::PeopleModule;
using st::Json;
using namespace std::chrono_literals;

// Builds an individual's card filed in book "B1". The uid comes from the given name alone, "Anna"
// giving "urn:Anna", so cards in one test need different given names; the deletion test finds
// Anna's card by this uid.
Json server_card(const std::string& given, const std::string& family, const std::string& email) {
    return Json::object(
        {{"@type", "Card"},
         {"kind", "individual"},
         {"uid", "urn:" + given},
         {"addressBookIds", Json::object({{"B1", true}})},
         {"name",
          Json::object({{"components",
                         Json::array({Json::object({{"kind", "given"}, {"value", given}}),
                                      Json::object({{"kind", "surname"}, {"value", family}})})}})},
         {"emails", Json::object({{"e1", Json::object({{"address", email}})}})}});
}

struct PeopleSync : ::testing::Test {
    FakeContactsServer server;
    std::shared_ptr<st::ContactsHandle> handle =
        std::make_shared<st::ContactsHandle>(std::vector<st::ContactsAccount>{}, false);
    std::thread thread;
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();

    void SetUp() override {
        ostrel_people_ui::texts::register_resources();
        ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
        {
            // The lock lives only in this block, so it is released before the sync thread starts
            // asking the server for cards.
            auto l = server.lock();
            server.put_card("A", server_card("Anna", "Berg", "anna@berg.de"));
            server.put_card("A", server_card("Bernd", "Both", "bernd@both.de"));
        }
        st::SyncSetup setup;
        // With an hour between timed rounds, a further round within the 20 s waits has to come
        // from a wake-up, not from the timer.
        setup.interval = 1h;
        setup.shared = handle->shared();
        setup.remote = std::make_unique<ClientRemote>(server.session_url());
        // The setup owns its remote through a unique_ptr and so can only be moved; the lambda is
        // mutable so that it can move its capture on into run_sync.
        thread =
            std::thread([setup = std::move(setup)]() mutable { st::run_sync(std::move(setup)); });
    }
    // Shutdown has to come before the join, which waits for run_sync to return. The thread is not
    // joinable if the language assertion in SetUp failed, since gtest still runs TearDown then.
    void TearDown() override {
        handle->shutdown();
        if (thread.joinable())
            thread.join();
    }
    std::uint64_t rounds() {
        return handle->shared()->with_state([](st::ContactsState& s) { return s.round; });
    }
    // Takes the server's lock for one count and releases it on return, so the server can go on
    // working between polls.
    std::size_t server_cards() {
        auto l = server.lock();
        return server.cards("A").size();
    }
};

TEST_F(PeopleSync, TheServersContactsAreListedAndADeletionReachesTheServer) {
    // Both cards must be in the handle before the module is created, as the first checks read its
    // list without a reload.
    ASSERT_TRUE(test_support::eventually([&] { return handle->all_contacts().size() == 2; }, 20s));
    auto module = PeopleModule::create(*app, handle, {});
    std::vector<pm::ConfirmDeleteContact> asked;
    std::vector<pm::Notice> notices;
    auto s1 = ui_kit::subscribe<pm::ConfirmDeleteContact>(
        module, [&](const pm::ConfirmDeleteContact& e) { asked.push_back(e); });
    auto s2 =
        ui_kit::subscribe<pm::Notice>(module, [&](const pm::Notice& e) { notices.push_back(e); });
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& id : module.read().listed_ids())
            out.push_back(module.read().row_models().at(id).name);
        return out;
    };
    EXPECT_EQ(module.read().nav(), pm::NavEntry{pm::nav::Book{"A/B1"}});
    EXPECT_EQ(names(), (std::vector<std::string>{"Berg, Anna", "Both, Bernd"}));

    // Another client adds a card; the next round brings it, and the source's reload shows it.
    {
        auto l = server.lock();
        server.put_card("A", server_card("Carla", "Adler", "carla@adler.de"));
    }
    // Read before the request: a quick round could otherwise be counted already, and the wait for
    // a higher number would time out.
    const auto before = rounds();
    handle->request_sync();
    ASSERT_TRUE(test_support::eventually([&] { return rounds() > before; }, 20s));
    module.update([](PeopleModule& m, auto& ctx) { m.reload(ctx); });
    EXPECT_EQ(names(), (std::vector<std::string>{"Adler, Carla", "Berg, Anna", "Both, Bernd"}));

    // Deleting Anna in the module: the store wakes the sync, which sends it to the server.
    const std::string anna = module.read().listed_ids()[1];
    module.update([&](PeopleModule& m, auto& ctx) {
        m.select(anna, ctx);
        // This only raises the confirmation event; the deletion itself follows with
        // delete_contact_confirmed below.
        m.ask_delete(ctx);
    });
    ASSERT_EQ(asked.size(), 1u);
    module.update(
        [&](PeopleModule& m, auto& ctx) { m.delete_contact_confirmed(asked[0].contact, ctx); });
    EXPECT_EQ(notices.back().text, "„Anna Berg“ wurde gelöscht.");
    // With Anna gone the list is Adler, Both: the selection moves to Bernd, who took her place at
    // index 1.
    EXPECT_EQ(module.read().selected(), module.read().listed_ids()[1]);
    // Three cards less one. The count is taken at the server because the sync thread sends the
    // deletion later.
    ASSERT_TRUE(test_support::eventually([&] { return server_cards() == 2; }, 20s));
    auto l = server.lock();
    // The count alone would not tell which card went.
    for (const auto& card : server.cards("A"))
        EXPECT_NE(card.value("uid", ""), "urn:Anna");
}

} // namespace
