// The people slot of the shell: the people panes over the people proxy, inside the source host's
// view when there is one, its Home tab's groups only while the source is ready, the shell's focus
// call reaching the contact list; and end to end against the contacts server with the real sync:
// a card added there shows after the next sync, a favourite and a deletion made here reach it,
// and a list's send-mail names its members in order.
#include "../fixed_token.hpp"
#include "../log_env.hpp"
#include "event_loop.hpp"

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <contacts_test_server/fake_contacts_server.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/shell/module_sources.hpp>
#include <ostrel/shell/people_slot.hpp>
#include <ostrel/sources/people/people_proxy.hpp>
#include <ostrel/sources/people/people_source_open.hpp>
#include <ostrel/sources/wiring.hpp>
#include <ostrel_jmap_contacts/mapping.hpp>
#include <ostrel_people_ui/people_view.hpp>
#include <ostrel_ui/grouped_list/grouped_list.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <test_support/threads.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::shell {
namespace {

using namespace std::chrono_literals;
namespace kit = ui_kit::widgets;
namespace pm = ostrel_people_ui::module;
namespace people_src = sources::people;
namespace host = sources::host;
using contacts_test_server::FakeContactsServer;
using fixtures::settle;
using Json = nlohmann::ordered_json;
using people_slot::PeopleModule;

// Drives the people module first as widgets and ribbon commands put in place by install, then as
// live state over a contacts server running inside the test. In the end-to-end part one proxy is
// shared by module and source: the source attaches its store behind it and calls reload, on which
// the module builds its summary and rows anew. Edits run the other way, from act through the
// module to the server, whose cards are then polled under its lock. Replies need the main thread,
// so waits on the module go through module_shows, and a test has to call open before sync_now.
std::vector<std::string> ribbon_ids(const ModuleView& view) {
    std::vector<std::string> ids;
    for (const auto& group : view.ribbon(kit::WindowHandle{}))
        for (const auto& command : group)
            ids.push_back(command.id.str());
    return ids;
}

bool has(const std::vector<std::string>& ids, std::string_view id) {
    return std::ranges::find(ids, id) != ids.end();
}

// The proxy stands before the module because members are initialised in declaration order and the
// module is created over it. Both maps start empty; install fills them.
struct Slot {
    std::shared_ptr<people_src::PeopleProxy> proxy = std::make_shared<people_src::PeopleProxy>();
    ui_kit::Handle<PeopleModule> module = people_slot::create(
        ui_kit::App::current(), proxy, people_slot::people_settings(std::nullopt));
    ModuleViews views;
    ModuleActionMap actions;
};

TEST(PeopleSlot, ThePanesAndTheirRibbonWithoutAHostAndBehindOne) {
    {
        Slot s;
        people_slot::install(s.views, s.actions, s.module, std::nullopt);
        const ModuleView& view = s.views.at(ModuleKind::People);
        // The name is compared as text with its full namespace, so moving or renaming the class
        // fails here although everything still compiles.
        EXPECT_EQ(view.type_name, "ostrel_people_ui::module::PeopleModule");
        const auto ids = ribbon_ids(view);
        for (const char* id :
             {"people-new", "people-new-group", "people-edit", "people-delete", "people-mail"})
            EXPECT_TRUE(has(ids, id)) << id;
        // Built without a parent, the widget belongs to the unique_ptr. It is declared after the
        // slot, so it is deleted while the module still exists.
        std::unique_ptr<QWidget> page(view.make_widget(nullptr));
        EXPECT_EQ(page->objectName(), "people-module");
        ASSERT_TRUE(s.actions.contains(ModuleKind::People));
        EXPECT_EQ(s.actions.at(ModuleKind::People).place(), std::nullopt);
        EXPECT_TRUE(s.actions.at(ModuleKind::People).title_element().isNull());
    }
    {
        Slot s;
        const ModuleHosts hosts = make_module_hosts(ui_kit::App::current());
        people_slot::install(s.views, s.actions, s.module, hosts.people);
        const ModuleView& view = s.views.at(ModuleKind::People);
        // Signed out: the host's page, and nothing to act on.
        EXPECT_TRUE(ribbon_ids(view).empty());
        std::unique_ptr<QWidget> shown(view.make_widget(nullptr));
        // With a host the outermost widget is the host's, and the panes sit below it. They exist
        // even while signed out, which is why findChild, searching all descendants, finds them.
        EXPECT_NE(shown->objectName(), "people-module");
        EXPECT_NE(shown->findChild<QWidget*>("people-module"), nullptr);
    }
}

TEST(PeopleSlot, TheShellsFocusCallGoesToTheContactList) {
    Slot s;
    people_slot::install(s.views, s.actions, s.module, std::nullopt);
    QWidget* page = nullptr;
    kit::WindowHandle window = kit::open_window({"velkMail", 1200, 600}, [&](kit::Root&) {
        page = s.views.at(ModuleKind::People).make_widget(nullptr);
        return page;
    });
    QApplication::setActiveWindow(window.window());
    // Qt reports a focus widget only for the active window, so without this wait the focus check
    // below could see null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    settle();
    auto* view = dynamic_cast<ostrel_people_ui::panes::PeopleView*>(page);
    // A cast from null gives null, so this catches a page that was never built as well as one of
    // another type.
    ASSERT_NE(view, nullptr);
    s.actions.at(ModuleKind::People).focus(window);
    EXPECT_EQ(QApplication::focusWidget(), view->list());
    window.window()->close();
    settle();
}

// ---- end to end ---------------------------------------------------------------------------

Json card(const std::string& uid, const std::string& full, const std::string& email) {
    // The uid is what a list's members refer to, the full name is what the rows show, and the
    // address is what send-mail hands on. Each card lies in book B1.
    return Json::object(
        {{"@type", "Card"},
         {"kind", "individual"},
         {"uid", uid},
         {"addressBookIds", Json::object({{"B1", true}})},
         {"name", Json::object({{"full", full}})},
         {"emails",
          Json::object({{"e1", Json::object({{"@type", "EmailAddress"}, {"address", email}})}})}});
}

// Counts over the whole process, not for one source: a thread left behind by an earlier test would
// be counted too.
int sync_threads() {
    return test_support::threads_named("ostrel-contacts-sync");
}

class PeopleEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before any source is opened, so no store file is kept and the contacts a test sees
        // can only have come from its own server.
        env.set("OSTREL_CACHE", "off");
        auto l = server.lock();
        // put_card returns the server's id, which later lookups and store keys need; the list's
        // members use the uid instead. The two must not be mixed up.
        anna = server.put_card("A", card("urn:2-anna", "Anna Arndt", "anna@firma.de"));
        bert = server.put_card("A", card("urn:1-bert", "Bert Brandt", "bert@firma.de"));
        // The list names Anna before Bert, against the order of their uids: the list's own order
        // is the one its send-mail keeps.
        Json team =
            Json::object({{"@type", "Card"},
                          {"kind", "group"},
                          {"uid", "urn:team"},
                          {"addressBookIds", Json::object({{"B1", true}})},
                          {"name", Json::object({{"full", "Team"}})},
                          {"members", Json::object({{"urn:2-anna", true}, {"urn:1-bert", true}})}});
        team_id = server.put_card("A", std::move(team));
    }
    void TearDown() override {
        // The source goes first, while the window and module its reports reach are still there.
        // Its sync thread ends in its own time, hence the polling below instead of a single look.
        opened.reset();
        if (window.is_open())
            window.window()->close();
        settle();
        EXPECT_TRUE(test_support::eventually([] { return sync_threads() == 0; }));
    }

    // The people source as the shell opens it: over the module's proxy, its reports making the
    // module read the store again.
    void open() {
        // The source keeps this closure, so it holds the module weakly: a report that arrives
        // after the module is gone does nothing.
        auto reload = [weak = module.downgrade()] {
            if (const auto m = weak.upgrade())
                m->update([](PeopleModule& p, PeopleModule::Ctx& ctx) { p.reload(ctx); });
        };
        // Breaks a circle: the inputs need a channels function before opening, but the real one
        // can be made only from the opened source. The inputs get a shared box, filled right after
        // opening and before the main thread runs on to take the reply.
        auto channels = std::make_shared<sources::ChannelsFunction>();
        people_src::PeopleSourceInputs in;
        in.link = link.downgrade();
        // Called off the main thread, so it only reads the server's address and leaves the module
        // alone.
        in.connect = [this]() -> std::expected<host::Connection, host::SourceState> {
            return host::Connection{server.session_url(), "ich@firma.de"};
        };
        in.tokens = std::make_shared<FixedToken>();
        in.transport = ostrel_jmap::http::AgentTransport::create(5s);
        in.account = {"ich@firma.de", host::url_origin(server.session_url())};
        in.channels = [channels] { return (*channels)(); };
        in.reload = reload;
        // Must be the proxy the module was created over; with another one the store would attach
        // where the module never reads.
        in.proxy = proxy;
        opened = people_src::open_people_source(std::move(in), window, ui_kit::App::current());
        *channels = people_src::wire_people_store(
            opened->source, link.downgrade(),
            sources::ModuleTarget<PeopleModule>{module.downgrade(), window,
                                                [](PeopleModule& m, PeopleModule::Ctx& ctx,
                                                   const WindowHandle&) { m.reload(ctx); }});
    }

    // Runs the main thread until `done` holds of the module.
    template <class F> bool module_shows(F&& done) {
        // Each try first runs the main thread, since reloads happen there; sleeping alone would
        // never change what the module shows. The module is read afresh for each look.
        return test_support::eventually([&] {
            settle();
            return done(module.read());
        });
    }

    // Only asks for a sync and does not wait for its result, so callers follow it with
    // module_shows. The source must be open.
    void sync_now() { sources::people_store_ops(opened->source).retry.call(); }

    template <class F> void act(F&& f) {
        module.update([&](PeopleModule& m, PeopleModule::Ctx& ctx) { f(m, ctx); });
    }

    // Looks at the first own book only. No book and an empty book both give 0, so 0 does not tell
    // whether a store is attached.
    std::size_t book_count(const PeopleModule& m) const {
        return m.summary().own_books.empty() ? 0 : m.summary().own_books.front().second;
    }
    // Unlike book_count this keeps a missing list (nullopt) apart from a list without members (0).
    std::optional<std::size_t> team_count(const PeopleModule& m) const {
        for (const auto& [group, count] : m.summary().groups)
            if (group.name == "Team")
                return count;
        return std::nullopt;
    }
    std::optional<std::string> team_key(const PeopleModule& m) const {
        for (const auto& [group, count] : m.summary().groups)
            if (group.name == "Team")
                return group.key;
        return std::nullopt;
    }
    // The store's key of a card of the server's account "A".
    static std::string key_of(const std::string& id) { return "A/" + id; }
    // Follows the order of the listed ids, so it checks sorting as well as content, and depends on
    // where the module has been navigated. An id without a row makes at() throw.
    std::vector<std::string> names_listed(const PeopleModule& m) const {
        std::vector<std::string> names;
        for (const auto& id : m.listed_ids())
            names.push_back(m.row_models().at(id).name);
        return names;
    }

    // Declared first and so destroyed last: the source, declared at the end, is gone before the
    // server it talks to.
    FakeContactsServer server;
    ostrel_test::Env env;
    std::string anna, bert, team_id;
    kit::WindowHandle window = kit::open_window({"velkMail", 400, 300});
    ui_kit::Handle<link_status::LinkStatus> link =
        link_status::LinkStatus::create(ui_kit::App::current());
    std::shared_ptr<people_src::PeopleProxy> proxy = std::make_shared<people_src::PeopleProxy>();
    ui_kit::Handle<PeopleModule> module = people_slot::create(
        ui_kit::App::current(), proxy, people_slot::people_settings(std::nullopt));
    std::optional<people_src::OpenedPeopleSource> opened;
};

TEST_F(PeopleEndToEnd, ServerCardsShowAfterTheNextSyncAndFavouritesAndDeletionsReachTheServer) {
    // Both vectors stand before the subscriptions, whose callbacks hold references to them, so the
    // callbacks end first.
    std::vector<pm::PeopleEvent> mails;
    std::vector<pm::ConfirmDeleteContact> questions;
    auto on_mail = ui_kit::subscribe<pm::PeopleEvent>(
        module, [&](const pm::PeopleEvent& e) { mails.push_back(e); });
    auto on_question = ui_kit::subscribe<pm::ConfirmDeleteContact>(
        module, [&](const pm::ConfirmDeleteContact& q) { questions.push_back(q); });

    // Before the store is there the module shows nothing, then the server's two contacts.
    EXPECT_EQ(book_count(module.read()), 0u);
    open();
    // The server holds three cards in B1, yet the book counts 2, because the list's own card is no
    // contact. Waiting for both numbers keeps the checks below from running on a half-filled
    // module.
    ASSERT_TRUE(module_shows([&](const PeopleModule& m) {
        return book_count(m) == 2 && team_count(m) == std::optional<std::size_t>(2);
    }));
    // Sorted by name: by uid Bert (urn:1-bert) would stand before Anna (urn:2-anna).
    EXPECT_EQ(names_listed(module.read()), (std::vector<std::string>{"Anna Arndt", "Bert Brandt"}));

    // Another client adds a card; the next sync brings it, with the book's count.
    {
        // The lock lives in its own block so that it is released before the sync, whose requests
        // the server must be free to answer.
        auto l = server.lock();
        server.put_card("A", card("urn:carla", "Carla Conrad", "carla@firma.de"));
    }
    sync_now();
    ASSERT_TRUE(module_shows([&](const PeopleModule& m) { return book_count(m) == 3; }));
    EXPECT_EQ(names_listed(module.read()),
              (std::vector<std::string>{"Anna Arndt", "Bert Brandt", "Carla Conrad"}));

    // The list's send-mail names its members in the list's order.
    const auto team = team_key(module.read());
    // An assertion that stops the test, because the key is dereferenced here and again after the
    // deletion.
    ASSERT_TRUE(team);
    // No contact has been selected yet, so the mail goes to the whole list the module stands on.
    act([&](PeopleModule& m, auto& ctx) {
        m.set_nav(pm::nav::Group{*team}, ctx);
        m.send_mail(ctx);
    });
    settle();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(std::get<pm::PeopleEvent::SendMail>(mails.back().value).recipients,
              (std::vector<pm::Recipient>{{"Anna Arndt", "anna@firma.de"},
                                          {"Bert Brandt", "bert@firma.de"}}));

    // Anna and Bert become favourites here; the marks reach the server.
    const std::string anna_key = key_of(anna);
    const std::string bert_key = key_of(bert);
    // The command toggles, so it relies on both cards starting without the mark; run on a marked
    // contact it would take the mark away.
    for (const auto& key : {anna_key, bert_key})
        act([&](PeopleModule& m, auto& ctx) {
            m.select(key, ctx);
            m.toggle_favorite(ctx);
        });
    // Checked without a sync or a wait: the module counts its own change at once, and the server
    // gets it afterwards.
    EXPECT_EQ(module.read().summary().favorites, 2u);
    // Locks anew for each look, leaving the server free in between to take the change. A missing
    // card and a missing property both count as not marked.
    const auto favourite_on_server = [&](const std::string& id) {
        auto l = server.lock();
        const auto c = server.card("A", id);
        return c && c->value(ostrel_jmap_contacts::mapping::FAVORITE_PROPERTY, false);
    };
    EXPECT_TRUE(test_support::eventually(
        [&] { return favourite_on_server(anna) && favourite_on_server(bert); }));

    // Bert is deleted here, after the question; the server loses him and so does every list.
    act([&](PeopleModule& m, auto& ctx) {
        m.set_nav(pm::nav::Favorites{}, ctx);
        m.select(bert_key, ctx);
        // Only raises the question; the contact stays until the confirmation below hands the same
        // contact back.
        m.ask_delete(ctx);
    });
    settle();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions.front().contact.key, bert_key);
    act([&](PeopleModule& m, auto& ctx) {
        m.delete_contact_confirmed(questions.front().contact, ctx);
    });
    EXPECT_TRUE(test_support::eventually([&] {
        auto l = server.lock();
        return !server.card("A", bert).has_value();
    }));
    sync_now();
    // One contact fewer in both numbers: the book goes from 3 to 2 and the favourites from 2 to 1.
    ASSERT_TRUE(module_shows(
        [&](const PeopleModule& m) { return book_count(m) == 2 && m.summary().favorites == 1; }));
    // The module still stands on the favourites, so Carla, who was never marked, is rightly
    // absent.
    EXPECT_EQ(names_listed(module.read()), (std::vector<std::string>{"Anna Arndt"}));
    act([&](PeopleModule& m, auto& ctx) { m.set_nav(pm::nav::Group{*team}, ctx); });
    EXPECT_EQ(names_listed(module.read()), (std::vector<std::string>{"Anna Arndt"}));
    act([&](PeopleModule& m, auto& ctx) { m.send_mail(ctx); });
    settle();
    // The first mail is still in the vector, so the second is the newest and is read with back().
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(std::get<pm::PeopleEvent::SendMail>(mails.back().value).recipients,
              (std::vector<pm::Recipient>{{"Anna Arndt", "anna@firma.de"}}));
    // Only the book can show Carla, who is neither a favourite nor in the list. front() has an
    // element, since the wait above saw a count of 2.
    act([&](PeopleModule& m, auto& ctx) {
        m.set_nav(pm::nav::Book{module.read().summary().own_books.front().first.key}, ctx);
    });
    EXPECT_EQ(names_listed(module.read()),
              (std::vector<std::string>{"Anna Arndt", "Carla Conrad"}));
}

} // namespace
} // namespace ostrel::shell
