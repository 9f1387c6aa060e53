// What the program hands the mail module beside its source: the people its sender check compares
// senders with (the address book through the people proxy) and what a notification click opens.
// Over the real core store and the real contacts store.
#include "../../../../libs/ostrel-people-ui/tests/people_store.hpp"
#include "event_loop.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/shell/calendar_slot.hpp>
#include <ostrel/shell/mail_slot.hpp>
#include <ostrel/shell/module_opener.hpp>
#include <ostrel/sources/people/people_proxy.hpp>
#include <ostrel/sources/calendar/proxy.hpp>
#include <ostrel/wiring/mail_opener.hpp>
#include <ostrel/wiring/meeting_request.hpp>
#include <ostrel/wiring/sender_directory.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_ui/message_list/state.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/window.hpp>
#include <string>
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

// A stranger using a colleague's name is told apart from the colleague; a domain that imitates a
// contact's domain is found through the contacts' addresses.
TEST(MailWiring, TheInstalledDirectoryFlagsBorrowedNamesAndLookAlikeDomains) {
    Wired w;
    EXPECT_FALSE(w.check("fake").finding) << "nothing is known before the directory";
    install_sender_directory(w.mail, w.proxy, nullptr);
    settle();

    const risk::SenderRisk fake = w.check("fake");
    ASSERT_TRUE(fake.finding);
    const auto* name = std::get_if<risk::finding::Name>(&*fake.finding);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->known, "bernd.keller@firma.de");
    EXPECT_TRUE(name->colleague);

    EXPECT_FALSE(w.check("real").finding);

    const risk::SenderRisk twin = w.check("twin");
    ASSERT_TRUE(twin.finding);
    const auto* domain = std::get_if<risk::finding::Domain>(&*twin.finding);
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(domain->similar, std::optional<std::string>("partnerfirma.de"));

    // A contact added later counts at the next message checked.
    w.people.person(people_store::kOwn, "Lena", "Linde", "lena@linde.example");
    w.store->insert_message(
        message("lena", "a/inbox", {"lena.linde@other.example", "Lena Linde"}, 400), {});
    const risk::SenderRisk lena = w.check("lena");
    ASSERT_TRUE(lena.finding);
    EXPECT_TRUE(std::holds_alternative<risk::finding::Name>(*lena.finding));
}

// A notification's message is revealed in its own folder and shown; an unknown one changes
// nothing.
TEST(MailWiring, ANotificationClickShowsItsMessage) {
    Wired w;
    shell::ModuleOpener opener;
    opener.mail = open_mail_message(w.mail);
    opener.open(shell::ModuleKind::Mail, "p1");
    settle();
    ASSERT_TRUE(w.mail.read().current_folder());
    EXPECT_EQ(w.mail.read().current_folder()->id, cs::FolderId("a/projekte"));
    EXPECT_EQ(w.mail.read().selected_message(), cs::MessageId("p1"));

    opener.open(shell::ModuleKind::Mail, "gone");
    settle();
    EXPECT_EQ(w.mail.read().selected_message(), cs::MessageId("p1"));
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
