// The automatic reply from the dialog through the engine's source to the in-process JMAP server
// (the packaged Cyrus crashes on VacationResponse), on a virtual clock at 20 July 2026 in
// Europe/Berlin: saved with its period, switched off from the module's notice inside that
// period, and read back by an engine starting afresh. The engine's worker is stepped on the test
// thread, and its events reach the module as the program's drain hands them over.

#include "../../ostrel-jmap/tests/support/fake_mail_server.hpp"
#include "berlin_clock.hpp"
#include "engine_steps.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <date/tz.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <optional>
#include <ostrel_jmap/client/mail_store.hpp>
#include <ostrel_jmap/sync/worker.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_mail_ui/vacation.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace s = ostrel_jmap::sync;
namespace api = ostrel_jmap::mail::api;
namespace client = ostrel_jmap::client;
namespace kit = ui_kit::widgets;
namespace vac = ostrel_mail_ui::vacation;
using ostrel_mail_ui::module::MailModule;
using testing::ElementsAre;
using Value = client::json::Value;

using berlin_clock::berlin;

// Ten in the morning of summer time is 08:00 UTC. The period typed below starts twelve days later,
// so the reply is only scheduled until a test moves the clock.
const cs::Instant kJuly20 = berlin(2026, 7, 20, 10, 0);

using engine_steps::Engine;

ostrel_mail_ui::list::DisplaySettings berlin_display() {
    ostrel_mail_ui::list::DisplaySettings display;
    // named() yields something that has to be dereferenced, and it is taken here without a check,
    // so the zone database must know this name.
    display.time_zone = *ostrel_i18n::TimeZone::named("Europe/Berlin");
    display.locale = "de";
    // Both are minutes after midnight: 480 is 08:00 and 1020 is 17:00.
    display.work_start = 480;
    display.work_end = 1020;
    return display;
}

// The queue is run before the condition is tested on each try, because nothing else drives Qt on
// this thread while the test waits.
bool wait_for(const std::function<bool()>& done) {
    return test_support::eventually([&] {
        QCoreApplication::processEvents();
        return done();
    });
}

// The program's mail window as far as this needs: the module's view over an engine's source.
struct Program {
    // Members are initialised in this order: source reads engine.handle, so the engine has to come
    // first. Destruction runs backwards, which takes the window and the module down before the
    // engine they read from.
    Engine engine;
    std::shared_ptr<const cs::MailStore> source =
        std::make_shared<client::EngineMailStore>(engine.handle);
    std::optional<ui_kit::Handle<MailModule>> module;
    cs::Instant now = kJuly20;
    kit::WindowHandle window;

    // The engine gets a factory that keeps a reference to the server, so the server has to outlive
    // the Program.
    explicit Program(const ostrel_test::FakeMailServer& server)
        : engine([&server] { return server.client(); }, kJuly20.seconds) {
        // The first sync runs before the module exists, so the module starts on a store that
        // already holds the server's record.
        engine.until_idle();
        module = module_fixture::make_module(source, berlin_display());
        // The clock reads the member through this each time it is asked. Assigning now moves the
        // module's time, and a Program must stay at its address. The engine got its start time as
        // a number and does not follow.
        module->update(
            [&](MailModule& m, MailModule::Ctx&) { m.set_clock([this] { return now; }); });
        const auto handle = *module;
        window = kit::open_window({"velkMail", 1000, 700}, [&](kit::Root&) {
            return ostrel_mail_ui::module::module_view(handle);
        });
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        kit::testing::run_pending();
    }
    ~Program() {
        window.window()->close();
        kit::testing::run_pending();
    }

    // The worker runs until idle; its events reach the module as one batch.
    void sync() {
        // On a fatal failure the macro returns from sync() alone, which is why callers wrap sync()
        // in the same macro.
        ASSERT_NO_FATAL_FAILURE(engine.until_idle());
        // Without events the module is not told of a change, so a test cannot pass on a refresh
        // the engine gave no cause for.
        if (engine.events.empty())
            return;
        engine.events.clear();
        module->update(
            [&](MailModule& m, MailModule::Ctx& ctx) { m.engine_data_changed({}, ctx); });
        kit::testing::run_pending();
    }

    std::vector<std::string> notices() {
        return module_fixture::take_notice_texts(window.window()->root().notifications());
    }

    QAbstractButton* turn_off() {
        QWidget* notice =
            kit::testing::find(&window.window()->root(), ui_kit::ElementId("vacation-notice"));
        // A hidden notice counts as none, so nullptr covers both a notice that was not built and
        // one that is not shown.
        if (!notice || !notice->isVisibleTo(window.window()))
            return nullptr;
        return qobject_cast<QAbstractButton*>(
            kit::testing::find(notice, ui_kit::ElementId("vacation-turn-off")));
    }
};

void retype(QLineEdit* input, const char* text) {
    // Selecting everything first makes the keys replace the old value. No Enter follows, so the
    // typed text has to count without one.
    input->setFocus();
    input->selectAll();
    QTest::keyClicks(input, text);
}

TEST(VacationServer, SavedWithItsPeriodSwitchedOffFromTheNoticeAndReadBackAfterARestart) {
    module_fixture::use_language("de");
    ostrel_test::FakeMailServer server;
    // Off with a blank text is what the form takes for a reply never written, which is why its box
    // is expected to be checked further down.
    server.vacation = Value{{"id", "singleton"}, {"isEnabled", false}, {"textBody", ""}};

    {
        Program program(server);
        ASSERT_TRUE(vac::backstage_entry(*program.module)) << "the server's record came in";
        // The QPointer turns null once the dialog is deleted, and the wait after the click on OK
        // relies on that.
        QPointer<kit::Dialog> dialog = vac::open_vacation_form(*program.module, program.window);
        ASSERT_TRUE(dialog);
        auto* form = qobject_cast<vac::VacationFormView*>(dialog->content());
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->enabled_box()->isChecked()) << "a reply never written opens on";
        form->period_box()->click();
        kit::testing::run_pending();
        retype(form->start_date()->input(), "01.08.2026");
        retype(form->start_time()->input(), "09:00");
        retype(form->end_date()->input(), "08.08.2026");
        retype(form->end_time()->input(), "17:00");
        form->text_area()->setFocus();
        QTest::keyClicks(form->text_area(), "Ich bin bis zum 8. August nicht im Buero.");
        QTest::mouseClick(dialog->ok_button(), Qt::LeftButton);
        ASSERT_TRUE(wait_for([&] { return dialog.isNull(); }));
        // The notice is expected before sync() steps the worker, so it reports the accepted save
        // and not the server's answer.
        EXPECT_THAT(program.notices(), ElementsAre("Automatische Antworten sind eingeschaltet."));

        ASSERT_NO_FATAL_FAILURE(program.sync());
        // The whole form has to arrive in a single request. The server counts on over restarts, so
        // the switch-off later makes it two.
        ASSERT_EQ(server.count("VacationResponse/set"), 1u);
        EXPECT_TRUE((*server.vacation)["isEnabled"].get<bool>());
        // Berlin is two hours ahead of UTC in August: 09:00 becomes 07:00Z, and the end at 17:00
        // becomes 15:00Z.
        EXPECT_EQ((*server.vacation)["fromDate"], "2026-08-01T07:00:00Z");
        EXPECT_EQ((*server.vacation)["toDate"], "2026-08-08T15:00:00Z");
        EXPECT_EQ((*server.vacation)["textBody"], "Ich bin bis zum 8. August nicht im Buero.");
        EXPECT_EQ(vac::backstage_entry(*program.module)->note,
                  "Geplant von Sa 01.08.2026 09:00 bis Sa 08.08.2026 17:00.");
        EXPECT_EQ(program.turn_off(), nullptr) << "no notice before the period";
    }

    // A restart: a new engine and module over the same server.
    {
        Program program(server);
        EXPECT_EQ(vac::backstage_entry(*program.module)->note,
                  "Geplant von Sa 01.08.2026 09:00 bis Sa 08.08.2026 17:00.");

        // Inside the period the notice offers the switch-off.
        program.now = berlin(2026, 8, 3, 12, 0);
        // Assigning now tells nobody. The notify makes the view ask the clock again and show the
        // notice.
        program.module->update([](MailModule&, MailModule::Ctx& ctx) { ctx.notify(); });
        kit::testing::run_pending();
        EXPECT_EQ(vac::backstage_entry(*program.module)->note,
                  "Ein bis Sa 08.08.2026 17:00: Absender erhalten Ihre Abwesenheitsnotiz.");
        QAbstractButton* off = program.turn_off();
        ASSERT_NE(off, nullptr);
        off->click();
        kit::testing::run_pending();
        EXPECT_THAT(program.notices(), ElementsAre("Automatische Antworten sind ausgeschaltet."));
        ASSERT_NO_FATAL_FAILURE(program.sync());
        EXPECT_EQ(server.count("VacationResponse/set"), 2u);
        EXPECT_FALSE((*server.vacation)["isEnabled"].get<bool>());
        EXPECT_EQ((*server.vacation)["fromDate"], "2026-08-01T07:00:00Z") << "all else kept";
        EXPECT_EQ((*server.vacation)["textBody"], "Ich bin bis zum 8. August nicht im Buero.");
        // The clock still stands inside the period, so the notice is gone because of the switch
        // alone.
        EXPECT_EQ(program.turn_off(), nullptr);
    }

    Program restarted(server);
    // With the clock inside the stored period, the line can read as off only if the switch itself
    // was saved on the server.
    restarted.now = berlin(2026, 8, 3, 12, 0);
    EXPECT_EQ(vac::backstage_entry(*restarted.module)->note,
              "Aus. Informieren Sie Absender, dass Sie nicht im B\u00fcro sind oder E-Mails nicht "
              "beantworten k\u00f6nnen.");
}

} // namespace
