// The mail module in the shell's mail slot: the account texts the chrome and the options show,
// the place text of the window title, the focus call, and the empty Home tab; over the real core
// store.
#include "event_loop.hpp"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel/shell/mail_slot.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_ui/message_list/view.hpp>
#include <string>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::shell::mail_slot {
namespace {

namespace kit = ui_kit::widgets;
namespace store = ostrel_core::store;
using fixtures::settle;

ui_kit::Handle<MailModule> module_over(std::shared_ptr<const store::MailStore> source) {
    return create(ui_kit::App::current(), std::move(source), display_settings(std::nullopt));
}

// Without a sign-in the engine lists one account with neither name nor address: it is no
// account of the user's, so it gets no label, no list entry and no card.
TEST(MailSlot, AccountsAreLabelledByNameAndAddressAndTheNamelessAddresslessOneIsLeftOut) {
    struct Case {
        const char* name;
        store::Account account;
        std::optional<std::string> label; // none: left out
    };
    const Case cases[] = {
        {"name and address",
         {"Anna Berger", "anna@example.org", "a"},
         "Anna Berger <anna@example.org>"},
        {"address only", {"", "ben@example.org", "b"}, "ben@example.org"},
        {"the address as name", {"carl@example.org", "carl@example.org", "c"}, "carl@example.org"},
        {"neither", {"", "", "~"}, std::nullopt},
        {"blanks only", {" ", "  ", "~"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_shared<store::Store>();
        s->insert_account(c.account);
        s->insert_folder({"Inbox", "inbox-" + c.account.id.str(), c.account.id.str(), std::nullopt,
                          0, 0, store::FolderRole::Inbox});
        auto mail = module_over(s);
        const std::vector<std::string> labels = account_labels(mail.read());
        const AccountList list = account_list(mail.read());
        if (!c.label) {
            EXPECT_TRUE(labels.empty());
            EXPECT_TRUE(list.empty());
            EXPECT_TRUE(mail.read().source_status().empty());
            continue;
        }
        EXPECT_EQ(labels, std::vector<std::string>{*c.label});
        ASSERT_EQ(list.size(), 1U);
        EXPECT_EQ(list[0],
                  (AccountListItem{c.account.id.str(), *c.label, c.account.name, c.account.email}));
    }
}

// The settings' week, working hours, reading options, the send-later suggestion, domains and
// signatures reach the mail views; without a settings store the defaults stand.
TEST(MailSlot, TheDisplaySettingsCarryTheSettingsOfTheMailViews) {
    namespace list = ostrel_mail_ui::list;
    const list::DisplaySettings defaults = display_settings(std::nullopt);
    EXPECT_EQ(defaults.work_start, list::kDefaultWorkStart);
    EXPECT_TRUE(defaults.signatures->empty());

    auto settings = ui_kit::App::current().make<options::SettingsStore>(
        options::SettingsStore::load_from(std::nullopt, ostrel_i18n::FormatSettings{}));
    // Sending later is suggested only once the user asks for it, with or without a store.
    EXPECT_FALSE(defaults.suggest_send_later);
    EXPECT_FALSE(display_settings(settings).suggest_send_later);
    settings.update([](options::SettingsStore& s, options::SettingsStore::Context& ctx) {
        s.update(ctx, [](options::Settings& value) {
            value.calendar.first_weekday = 7;
            value.mail.work_start = 420;
            value.mail.work_end = 960;
            value.mail.mark_read_on_open = false;
            value.mail.mark_external = false;
            value.mail.suggest_send_later = true;
            value.mail.read_receipts = options::ReceiptPolicy::Never;
            value.mail.internal_domains = {"example.org"};
            value.signatures["a"] = {{{"s1", "Gruß", "<p>Gruß</p>"}}, "s1", std::nullopt};
        });
    });
    const list::DisplaySettings d = display_settings(settings);
    EXPECT_EQ(d.first_weekday, 7);
    EXPECT_EQ(d.work_start, 420);
    EXPECT_EQ(d.work_end, 960);
    EXPECT_FALSE(d.mark_read_on_open);
    EXPECT_FALSE(d.mark_external);
    EXPECT_TRUE(d.suggest_send_later);
    EXPECT_EQ(d.read_receipts, list::ReadReceipts::Never);
    EXPECT_EQ(*d.internal_domains, std::vector<std::string>{"example.org"});
    ASSERT_TRUE(d.signatures->contains("a"));
    EXPECT_EQ(d.signatures->at("a"),
              (list::SignatureSettings{{{"s1", "Gruß", "<p>Gruß</p>"}}, "s1", std::nullopt}));
}

TEST(MailSlot, WithoutASourceTheModuleHasNoAccountsAndNoPlace) {
    auto mail = module_over(nullptr);
    EXPECT_TRUE(account_labels(mail.read()).empty());
    ModuleViews views;
    ModuleActionMap actions;
    install(views, actions, mail);
    EXPECT_EQ(actions.at(ModuleKind::Mail).place(), std::nullopt);
}

// The slot's view is the module's, with the module's Home tab groups; the place follows the
// current folder, and the focus call puts the keyboard focus into the message list.
TEST(MailSlot, TheSlotShowsTheModuleNamesItsFolderAndFocusesTheList) {
    auto s = std::make_shared<store::Store>();
    s->insert_account({"Anna", "anna@example.org", "a"});
    s->insert_folder({"Rechnungen", "a-bills", "a", std::nullopt, 0, 0, store::FolderRole::Other});
    auto mail = module_over(s);
    ModuleViews views;
    ModuleActionMap actions;
    views[ModuleKind::Mail].type_name = "earlier"; // replaced, not kept beside
    install(views, actions, mail);
    ASSERT_EQ(views.size(), 1U);
    const ModuleView& view = views.at(ModuleKind::Mail);
    EXPECT_EQ(view.type_name, "ostrel_mail_ui::module::MailModule");
    kit::WindowHandle window;
    EXPECT_EQ(view.ribbon(window).size(), mail.read().ribbon(window).size());
    EXPECT_FALSE(view.ribbon(window).empty());
    const ModuleActions& mail_actions = actions.at(ModuleKind::Mail);
    EXPECT_EQ(mail_actions.place(), std::optional<std::string>("Rechnungen"));
    // The title bar's middle holds the module's search field, the same widget each time.
    const QPointer<QWidget> search = mail_actions.title_element();
    ASSERT_FALSE(search.isNull());
    EXPECT_NE(kit::testing::find(search, ui_kit::ElementId("search-field")), nullptr);
    EXPECT_EQ(mail_actions.title_element(), search);

    QWidget* shown = nullptr;
    window = kit::open_window({"velkMail", 1000, 600}, [&](kit::Root&) {
        shown = view.make_widget(nullptr);
        return shown;
    });
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    settle();
    ASSERT_NE(dynamic_cast<ostrel_mail_ui::module::MailModuleView*>(shown), nullptr);
    // With the focus outside the module (nowhere), the call moves it to the list.
    if (QWidget* before = QApplication::focusWidget())
        before->clearFocus();
    mail_actions.focus(window);
    settle();
    QWidget* list = kit::testing::find(shown, ui_kit::ElementId("message-list"));
    ASSERT_NE(list, nullptr);
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused == list || list->isAncestorOf(focused))
        << (focused ? focused->objectName().toStdString() : "no focus");
    window.window()->close();
    settle();
}

} // namespace
} // namespace ostrel::shell::mail_slot
