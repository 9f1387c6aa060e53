// What the program hands the mail module beside its source: the people its sender check compares
// senders with (the address book through the people proxy) and what a notification click opens,
// as the shell and the hub's open action wire them. Over the real core store and the real
// contacts store.
#include "../../../../libs/ostrel-people-ui/tests/people_store.hpp"
#include "../log_env.hpp"
#include "event_loop.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/main/log.hpp>
#include <ostrel/shell/calendar_slot.hpp>
#include <ostrel/shell/mail_slot.hpp>
#include <ostrel/shell/module_opener.hpp>
#include <ostrel/shell/shell.hpp>
#include <ostrel/sources/calendar/proxy.hpp>
#include <ostrel/sources/people/people_proxy.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <ostrel/wiring/meeting_request.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_ui/message_list/state.hpp>
#include <string>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>

namespace ostrel::wiring {
namespace {

namespace cs = ostrel_core::store;
namespace risk = ostrel_core::sender_risk;
using fixtures::settle;
using shell::mail_slot::MailModule;

cs::Message message(const char* id, const char* folder, cs::Address from, std::int64_t at) {
    cs::Message m;
    m.id = cs::MessageId(id);
    m.folder = cs::FolderId(folder);
    m.from = std::move(from);
    m.subject = std::string("Betreff ") + id;
    m.date = {at, 0};
    return m;
}

std::shared_ptr<cs::Store> mailbox() {
    auto s = std::make_shared<cs::Store>();
    s->insert_account({"Anna", "anna@firma.de", cs::AccountId("a")});
    s->insert_folder({"Inbox", cs::FolderId("a/inbox"), cs::AccountId("a"), std::nullopt, 0, 0,
                      cs::FolderRole::Inbox});
    s->insert_folder({"Projekte", cs::FolderId("a/projekte"), cs::AccountId("a"), std::nullopt, 0,
                      0, cs::FolderRole::Other});
    s->insert_message(
        message("fake", "a/inbox", {"bernd.keller@post.example", "Dr. Keller, Bernd"}, 300), {});
    s->insert_message(message("real", "a/inbox", {"bernd.keller@firma.de", "Bernd Keller"}, 200),
                      {});
    s->insert_message(message("twin", "a/inbox", {"info@partnrefirma.de", "Info"}, 100), {});
    s->insert_message(message("p1", "a/projekte", {"x@firma.de", "X"}, 50), {});
    return s;
}

struct Wired {
    std::shared_ptr<cs::Store> store = mailbox();
    people_store::Store people{false};
    std::shared_ptr<sources::people::PeopleProxy> proxy =
        std::make_shared<sources::people::PeopleProxy>();
    ui_kit::Handle<MailModule> mail =
        shell::mail_slot::create(ui_kit::App::current(), store,
                                 shell::mail_slot::display_settings(std::nullopt));

    Wired() {
        people.person(people_store::kOwn, "Bernd", "Keller", "bernd.keller@firma.de");
        people.person(people_store::kOwn, "Paula", "Partner", "paula@partnerfirma.de");
        proxy->set_store(people.handle);
    }
    risk::SenderRisk check(const char* id) const {
        return mail.read().check_sender(*store->message(cs::MessageId(id)));
    }
};

// The shell over the mail store, as the program builds it, in a window of its own; its people
// proxy reads the contacts store.
struct ShellOver {
    ostrel_test::Env env;
    ostrel_test::TempDir dir;
    std::optional<ui_kit::Handle<ui_memory::UiMemory>> memory;
    ui_kit::widgets::WindowHandle window;
    std::optional<ui_kit::Handle<shell::Shell>> shell;

    explicit ShellOver(const Wired& w) {
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        main::init_logging();
        auto& app = ui_kit::App::current();
        memory = app.make<ui_memory::UiMemory>(ui_memory::UiMemory::load_from(std::nullopt));
        window = ui_kit::widgets::open_window({"velkMail", 1000, 700});
        shell::ShellInputs inputs{
            .mail_source = w.store,
            .engine = nullptr,
            .settings = std::nullopt,
            .ui_memory = *memory,
            .launcher_loader = nullptr,
            .sign_in_view = {},
            .opener = nullptr,
            .about = nullptr,
            .initial_module = shell::ModuleKind::Mail,
            .start_hub = {},
            .module_sources = {},
            .mail_host = std::nullopt,
            .categories = {},
            .search_index = {},
            .attachment_policy = {},
            .picture_senders = std::nullopt,
        };
        shell = shell::Shell::create(std::move(inputs), window, app);
        shell->read().people_proxy->set_store(w.people.handle);
        settle();
    }
    ~ShellOver() {
        window.window()->close();
        settle();
    }
    const ui_kit::Handle<MailModule>& mail() const { return *shell->read().mail; }
    risk::SenderRisk check(const Wired& w, const char* id) const {
        return mail().read().check_sender(*w.store->message(cs::MessageId(id)));
    }
};

// A stranger using a colleague's name is told apart from the colleague; a domain that imitates a
// contact's domain is found through the contacts' addresses.
TEST(MailWiring, TheShellsDirectoryFlagsBorrowedNamesAndLookAlikeDomains) {
    Wired w;
    EXPECT_FALSE(w.check("fake").finding) << "a module without the shell knows nobody";
    ShellOver f(w);

    const risk::SenderRisk fake = f.check(w, "fake");
    ASSERT_TRUE(fake.finding);
    const auto* name = std::get_if<risk::finding::Name>(&*fake.finding);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->known, "bernd.keller@firma.de");
    EXPECT_TRUE(name->colleague);

    EXPECT_FALSE(f.check(w, "real").finding);

    const risk::SenderRisk twin = f.check(w, "twin");
    ASSERT_TRUE(twin.finding);
    const auto* domain = std::get_if<risk::finding::Domain>(&*twin.finding);
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(domain->similar, std::optional<std::string>("partnerfirma.de"));

    // A contact added later counts at the next message checked.
    w.people.person(people_store::kOwn, "Lena", "Linde", "lena@linde.example");
    w.store->insert_message(
        message("lena", "a/inbox", {"lena.linde@other.example", "Lena Linde"}, 400), {});
    const risk::SenderRisk lena = f.check(w, "lena");
    ASSERT_TRUE(lena.finding);
    EXPECT_TRUE(std::holds_alternative<risk::finding::Name>(*lena.finding));
}

// A notification's message is revealed in its own folder and shown, through the open action the
// hub is given; an unknown one changes nothing.
TEST(MailWiring, ANotificationClickShowsItsMessage) {
    Wired w;
    ShellOver f(w);
    const auto open = main::open_item_action(main::module_opener(f.shell->read()));
    open(shell::ModuleKind::Mail, "p1", f.window);
    settle();
    ASSERT_TRUE(f.mail().read().current_folder());
    EXPECT_EQ(f.mail().read().current_folder()->id, cs::FolderId("a/projekte"));
    EXPECT_EQ(f.mail().read().selected_message(), cs::MessageId("p1"));

    open(shell::ModuleKind::Mail, "gone", f.window);
    settle();
    EXPECT_EQ(f.mail().read().selected_message(), cs::MessageId("p1"));
}

// "Reply with meeting" without a calendar to write to says so in the mail window.
TEST(MailWiring, AMeetingFromAMessageWithoutACalendarSaysWhy) {
    Wired w;
    auto window = ui_kit::widgets::open_window({"velkMail", 800, 600});
    w.mail.update([&](MailModule& m, MailModule::Ctx&) { m.set_window(window); });
    auto calendar = shell::calendar_slot::create(
        ui_kit::App::current(), std::make_shared<sources::calendar::CalendarProxy>(),
        shell::calendar_slot::week_config(std::nullopt));
    const auto followed = follow_meeting_requests(w.mail, calendar);
    w.mail.read().message_list().update(
        [](ostrel_ui::message_list::MessageListState& list, auto& ctx) {
            list.select_id("real", ctx);
        });
    settle();
    ASSERT_EQ(w.mail.read().selected_message(), cs::MessageId("real"));
    w.mail.update([](MailModule& m, MailModule::Ctx& ctx) { m.reply_with_meeting(ctx); });
    settle();
    auto* notices = ui_kit::widgets::Notifications::of(window.window());
    ASSERT_NE(notices, nullptr);
    std::vector<std::string> texts;
    for (const auto id : notices->ids())
        texts.push_back(notices->find(id)->text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_FALSE(texts[0].empty());
    EXPECT_FALSE(texts[0].starts_with("calendar-")) << "a text, not its key";
    window.window()->close();
    settle();
}

} // namespace
} // namespace ostrel::wiring
