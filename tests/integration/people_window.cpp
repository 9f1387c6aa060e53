// The people slot in a real X window (run by xvfb-run-test under Xvfb with openbox), over the
// contacts server with the real sync behind the people source's host: widening the window
// through the window manager grows only the card pane. With OSTREL_PEOPLE_SCREENSHOTS set to a
// directory, the window is also shot there in German and English, light and dark.
#include "../../apps/ostrel/tests/fixed_token.hpp"
#include "../../apps/ostrel/tests/log_env.hpp"
#include "../../libs/ostrel-ui/tests/window/window_test.hpp"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <contacts_test_server/fake_contacts_server.hpp>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/link_status/link_status.hpp>
#include <ostrel/main/texts.hpp>
#include <ostrel/shell/people_slot.hpp>
#include <ostrel/sources/people/people_source_open.hpp>
#include <ostrel/sources/wiring.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_jmap/client/auth.hpp>
#include <ostrel_people_ui/people_view.hpp>
#include <string>
#include <ui_kit/widgets/window.hpp>

namespace {

using namespace std::chrono_literals;
namespace kit = ui_kit::widgets;
namespace shell = ostrel::shell;
namespace people_src = ostrel::sources::people;
namespace host = ostrel::sources::host;
using contacts_test_server::FakeContactsServer;
using Json = nlohmann::ordered_json;
using shell::people_slot::PeopleModule;
using window_test::eventually_in_loop;
using window_test::xdotool;

// Builds one contact card as ordered JSON. The full name is joined from the two parts, so "Anna"
// and "Arndt" give "Anna Arndt", and every card made here sits in address book "B1".
Json person(const std::string& uid, const std::string& given, const std::string& family,
            const std::string& email, const std::string& phone) {
    return Json::object(
        {{"@type", "Card"},
         {"kind", "individual"},
         {"uid", uid},
         {"addressBookIds", Json::object({{"B1", true}})},
         {"name",
          Json::object({{"components",
                         Json::array({Json::object({{"kind", "given"}, {"value", given}}),
                                      Json::object({{"kind", "surname"}, {"value", family}})})},
                        {"full", given + " " + family}})},
         {"emails",
          Json::object({{"e1", Json::object({{"@type", "EmailAddress"}, {"address", email}})}})},
         {"phones",
          Json::object({{"p1", Json::object({{"@type", "Phone"}, {"number", phone}})}})}});
}

// Members are made in the order written and destroyed in reverse, so the order matters: the module
// needs the proxy, and link, proxy and module exist before the constructor's body runs. The source
// is not opened there but by the first show().
struct PeopleWindow {
    // The contacts cache of this run alone, not the user's.
    ostrel_test::TempDir dir;
    ostrel_test::Env env;
    FakeContactsServer server;
    ui_kit::Handle<ostrel::link_status::LinkStatus> link =
        ostrel::link_status::LinkStatus::create(ui_kit::App::current());
    // The module gets this proxy while no source exists yet; open_source() later hands the same
    // object to the source, which is how the two ends meet.
    std::shared_ptr<people_src::PeopleProxy> proxy = std::make_shared<people_src::PeopleProxy>();
    ui_kit::Handle<PeopleModule> module = shell::people_slot::create(
        ui_kit::App::current(), proxy, shell::people_slot::people_settings(std::nullopt));
    // The source's notices go to a window of their own, which stays while the shown one is
    // opened again.
    kit::WindowHandle anchor = kit::open_window({"velkMail", 200, 100});
    // Not open until show() assigns it, and replaced by each further show().
    kit::WindowHandle window;
    // Empty until the first show(), then kept, so that later windows reuse the same source and the
    // contacts already loaded.
    std::optional<people_src::OpenedPeopleSource> opened;

    PeopleWindow() {
        env.set("OSTREL_CACHE", std::nullopt);
        env.set("OSTREL_CACHE_DIR", (dir.path() / "cache").string());
        // Held to the end of the constructor, so all five cards go in under one lock.
        auto l = server.lock();
        server.put_card("A", person("urn:1", "Anna", "Arndt", "anna@firma.de", "+49 30 1111"));
        server.put_card("A", person("urn:2", "Bert", "Brandt", "bert@firma.de", "+49 30 2222"));
        server.put_card("A", person("urn:3", "Carla", "Conrad", "carla@firma.de", "+49 30 3333"));
        server.put_card("A", person("urn:4", "Dieter", "Dahl", "dieter@firma.de", "+49 30 4444"));
        server.put_card(
            "A", Json::object({{"@type", "Card"},
                               {"kind", "group"},
                               {"uid", "urn:team"},
                               {"addressBookIds", Json::object({{"B1", true}})},
                               {"name", Json::object({{"full", "Team"}})},
                               {"members", Json::object({{"urn:1", true}, {"urn:3", true}})}}));
    }
    // The windows close first, then the source goes while the server, link, proxy and module it
    // was given still exist. The is_open() check covers a test that ended before it showed a
    // window.
    ~PeopleWindow() {
        for (auto* w : {&window, &anchor})
            if (w->is_open())
                w->window()->close();
        opened.reset();
    }

    // Opens the source against the test server and then wires its store to the module. The order
    // is fixed: the wiring needs opened->source, yet the source already wants a channels callback
    // when it is opened. The shared, still unfilled function bridges that, and the last statement
    // fills it in.
    void open_source(const kit::WindowHandle& target) {
        auto channels = std::make_shared<ostrel::sources::ChannelsFunction>();
        people_src::PeopleSourceInputs in;
        in.link = link.downgrade();
        // Captures this, so the source must not outlive the struct; the destructor's reset of
        // opened keeps to that.
        in.connect = [this]() -> std::expected<host::Connection, host::SourceState> {
            return host::Connection{server.session_url(), "ich@firma.de"};
        };
        in.tokens = std::make_shared<FixedToken>();
        in.transport = ostrel_jmap::http::AgentTransport::create(5s);
        // Names the same address and the same server as the connection above.
        in.account = {"ich@firma.de", host::url_origin(server.session_url())};
        in.channels = [channels] { return (*channels)(); };
        // Holds the module weakly: a reload that arrives after the module is gone does nothing,
        // and the source does not keep the module alive.
        in.reload = [weak = module.downgrade()] {
            if (const auto m = weak.upgrade())
                m->update([](PeopleModule& p, PeopleModule::Ctx& ctx) { p.reload(ctx); });
        };
        in.proxy = proxy;
        // The inputs are moved away here, but the channels callback shares ownership of its
        // function, so filling that in afterwards still reaches the source.
        opened = people_src::open_people_source(std::move(in), target, ui_kit::App::current());
        *channels =
            people_src::wire_people_store(opened->source, link.downgrade(),
                                          ostrel::sources::ModuleTarget<PeopleModule>{
                                              module.downgrade(), target,
                                              [](PeopleModule& m, PeopleModule::Ctx& ctx,
                                                 const kit::WindowHandle&) { m.reload(ctx); }});
    }

    // The slot's widget (the host's view around the panes) in a window of its own.
    ostrel_people_ui::panes::PeopleView* show(int width, int height) {
        // Both maps live only for this call and the builder below refers to them, so it has to run
        // inside open_window.
        shell::ModuleViews views;
        shell::ModuleActionMap actions;
        // The source is bound to the anchor window, not to the shown one, and is opened only once
        // however often show() is called.
        if (!opened)
            open_source(anchor);
        window = kit::open_window({"velkMail", width, height}, [&](kit::Root&) {
            shell::people_slot::install(views, actions, module, opened->host);
            return views.at(shell::ModuleKind::People).make_widget(nullptr);
        });
        // Null when the view is not found, which callers must check. The pointer belongs to the
        // window and is stale once that window closes, so ask again after each show().
        return window.window()->findChild<ostrel_people_ui::panes::PeopleView*>();
    }
};

// Gives -1 for a missing widget, so a wait for a width above 0 treats a pane that is not there yet
// like one without a layout.
int width_of(QWidget* root, const char* id) {
    auto* w = root->findChild<QWidget*>(id);
    return w ? w->width() : -1;
}

// The empty check guards front(). The expected 4 is the number of individuals the constructor puts
// in; the group "Team" is the fifth card and is not part of that number.
bool loaded(const PeopleModule& m) {
    return !m.summary().own_books.empty() && m.summary().own_books.front().second == 4;
}

TEST(PeopleWindow, WideningGrowsOnlyTheCardPane) {
    PeopleWindow w;
    auto* panes = w.show(1100, 700);
    ASSERT_NE(panes, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.window()));
    ASSERT_TRUE(eventually_in_loop([&] { return loaded(w.module.read()) && panes->isVisible(); }));
    // front() needs a filled list, hence the wait for the contacts before it. The selection comes
    // before measuring, because the card's width is one of the three values compared.
    w.module.update(
        [](PeopleModule& m, PeopleModule::Ctx& ctx) { m.select(m.listed_ids().front(), ctx); });
    ASSERT_TRUE(eventually_in_loop([&] { return width_of(panes, "people-card") > 0; }));

    const int nav = width_of(panes, "people-nav-pane");
    const int list = width_of(panes, "people-list-pane");
    const int card = width_of(panes, "people-card");
    ASSERT_GT(nav, 0);
    ASSERT_GT(list, 0);
    const int before = w.window.window()->width();
    // xdotool takes the window id as a decimal number.
    const QString id = QString::number(w.window.window()->winId());
    // With a start width of 1100 this asks for 1400 at the same height. --sync waits for the X
    // window to change size, but Qt learns of it only through its own event loop, so two more
    // waits follow: for the window's width and then for the panes' layout.
    ASSERT_TRUE(xdotool({"windowsize", "--sync", id, QString::number(before + 300), "700"}));
    ASSERT_TRUE(eventually_in_loop([&] { return w.window.window()->width() == before + 300; }));
    ASSERT_TRUE(eventually_in_loop([&] { return width_of(panes, "people-card") != card; }));
    EXPECT_EQ(width_of(panes, "people-nav-pane"), nav);
    EXPECT_EQ(width_of(panes, "people-list-pane"), list);
    // The whole 300 pixels must land here, since the other two panes kept their widths.
    EXPECT_EQ(width_of(panes, "people-card"), card + 300);
}

TEST(PeopleWindow, Screenshots) {
    const char* dir = std::getenv("OSTREL_PEOPLE_SCREENSHOTS");
    // Checked before the fixture is built, so a skipped run starts neither server nor windows.
    if (dir == nullptr)
        GTEST_SKIP() << "set OSTREL_PEOPLE_SCREENSHOTS to a directory";
    PeopleWindow w;
    for (const char* language : {"de", "en"}) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            // Language and theme are set before show(), so the new window is built with both
            // already in force.
            ASSERT_TRUE(ostrel_i18n::set_language(language));
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            // Nothing is open in the first round. Later rounds close only the shown window, while
            // module and source carry on.
            if (w.window.is_open())
                w.window.window()->close();
            auto* panes = w.show(1280, 800);
            ASSERT_NE(panes, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.window()));
            ASSERT_TRUE(
                eventually_in_loop([&] { return loaded(w.module.read()) && panes->isVisible(); }));
            w.module.update([](PeopleModule& m, PeopleModule::Ctx& ctx) {
                m.select(m.listed_ids().front(), ctx);
            });
            // A few turns for the syncs and the paint.
            for (int i = 0; i < 20; ++i) {
                // Twenty turns of 20 ms give at least 400 ms, each running Qt's events as well as
                // the kit's own pending work.
                QApplication::processEvents();
                kit::testing::run_pending();
                QTest::qWait(20);
            }
            // Reads the pixels from the screen, so the image shows what the X server displays and
            // not a fresh rendering of the widget.
            const QImage shot =
                w.window.window()->screen()->grabWindow(w.window.window()->winId()).toImage();
            // Four files result, such as people-de-light.png and people-en-dark.png. The directory
            // has to exist, because saving an image does not create it.
            const std::string name =
                std::string(dir) + "/people-" + language + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
            EXPECT_TRUE(shot.save(QString::fromStdString(name)));
        }
    }
}

} // namespace

// A main of its own, because the application object must exist before any test makes a widget.
// GoogleTest goes first and takes its own flags out of argv.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ui_kit::widgets::ApplicationOptions options;
    // The desktop's light or dark setting must not leak in; the screenshot test chooses the mode
    // itself.
    options.follow_desktop_appearance = false;
    ui_kit::widgets::Application application(argc, argv, options);
    // One named font keeps text widths from depending on the desktop's default font.
    QApplication::setFont(QFont("DejaVu Sans"));
    ostrel::main::register_texts_and_keys(ui_kit::App::current());
    return RUN_ALL_TESTS();
}
