// Opening messages and the rows of messages being answered, in the module's view with its compose
// sessions over the in-memory store: the context menu's "Open" does what a double click does,
// and a message with an open reply or forward reads "[Draft]" in the list until the reply ends.

#include "module_fixture.hpp"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_mail_ui/compose_session.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/module_compose.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_ui/message_list/state.hpp>
#include <ostrel_ui/message_list/view.hpp>
#include <rich_text/editor_view.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/tag.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>

namespace {

namespace cs = ostrel_core::store;
namespace mc = ostrel_mail_ui::module_compose;
namespace se = ostrel_mail_ui::session;
namespace list = ostrel_mail_ui::list;
namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::message_list;
using ostrel_mail_ui::module::MailModule;
using ostrel_mail_ui::module::MailModuleView;

class ModuleOpen : public testing::Test {
protected:
    void SetUp() override {
        module_fixture::use_language("en");
        static const bool keys = [] {
            ostrel_mail_ui::register_texts_and_keys(ui_kit::App::current());
            return true;
        }();
        (void)keys;
        module_fixture::Mail mail;
        store = mail.store();
        store->insert_identity({"Anna", "anna@example.org", cs::Id("i-anna"), cs::AccountId("a")});
        module = module_fixture::make_module(store);
        sessions = mc::ComposeSessions::install(*module);
        window = kit::open_window({}, [&](kit::Root&) {
            view = new MailModuleView(*module);
            return view;
        });
        window.window()->resize(1200, 700);
        window.window()->activateWindow();
        kit::testing::run_pending();
        view->list()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->list()->hasFocus(); }, 2000));
    }
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
        kit::testing::run_pending();
    }
    void select(const char* id) {
        module->read().message_list().update([&](ml::MessageListState& list, auto& ctx) {
            auto rows = list.source->find_rows({id});
            ASSERT_TRUE(rows.front()) << id;
            list.click_row(*rows.front(), ml::Click{true, false, false, 1}, ctx);
        });
        kit::testing::run_pending();
    }
    const kit::MenuItem* menu_item(kit::Menu& menu, const std::string& label) {
        module->read().message_menu(menu, window);
        for (const kit::MenuEntry& e : menu.entries())
            if (const auto* item = std::get_if<kit::MenuItem>(&e); item && item->label == label)
                return item;
        return nullptr;
    }
    QWidget* shown(const char* id) const {
        QWidget* w = kit::testing::find(window.window(), ui_kit::ElementId(id));
        return w != nullptr && w->isVisible() ? w : nullptr;
    }
    ui_kit::Handle<se::ComposeSession> session(std::size_t index) const {
        return *sessions->session(sessions->entries().at(index).key);
    }
    void display(const std::function<void(list::DisplaySettings&)>& change) {
        module->update([&](MailModule& m, MailModule::Ctx& ctx) {
            list::DisplaySettings d = m.display();
            change(d);
            m.set_display_settings(std::move(d), ctx);
        });
        kit::testing::run_pending();
    }
    std::optional<std::string> badge(const char* id) const {
        const ml::MessageListState& list = module->read().message_list().read();
        const auto rows = list.source->find_rows({id});
        EXPECT_TRUE(rows.front()) << id;
        return rows.front() ? list.source->row(*rows.front()).badge : std::nullopt;
    }

    std::shared_ptr<cs::Store> store;
    std::optional<ui_kit::Handle<MailModule>> module;
    std::shared_ptr<mc::ComposeSessions> sessions;
    kit::WindowHandle window;
    MailModuleView* view = nullptr;
};

// "Open" of a received message shows it and puts the focus into the reading pane; with a reply
// being written inline, opening the message from the list brings the reply's body forward.
TEST_F(ModuleOpen, TheMenusOpenShowsTheMessageAndFocusesTheReadingPane) {
    select("a2");
    kit::Menu menu(window.window());
    const kit::MenuItem* open = menu_item(menu, "Open");
    ASSERT_NE(open, nullptr);
    ASSERT_FALSE(open->disabled);
    ASSERT_TRUE(open->on_choose);
    // The selection moves before the choice: the message selected then is opened.
    select("a3");
    view->list()->setFocus();
    open->on_choose();
    kit::testing::run_pending();
    EXPECT_EQ(module->read().selected_message(), cs::MessageId("a3"));
    QWidget* body = module->read().body_focus().widget();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        QWidget* focused = QApplication::focusWidget();
        return focused != nullptr && (focused == body || body->isAncestorOf(focused));
    }));
}

TEST_F(ModuleOpen, AMessageWithAnOpenResponseReadsDraftUntilTheResponseEnds) {
    EXPECT_EQ(badge("a2"), std::nullopt);
    select("a2");
    QTest::keyClick(view->list(), Qt::Key_R, Qt::ControlModifier);
    kit::testing::run_pending();
    ASSERT_EQ(sessions->entries().size(), 1u);
    EXPECT_EQ(badge("a2"), std::optional<std::string>("[Draft]"));
    EXPECT_EQ(badge("a1"), std::nullopt);
    // The response ends: the mark goes with it.
    const std::uint64_t key = sessions->entries()[0].key;
    module->update([&](MailModule& m, MailModule::Ctx& ctx) { sessions->finish_session(m, key, ctx); });
    kit::testing::run_pending();
    EXPECT_TRUE(sessions->entries().empty());
    EXPECT_EQ(badge("a2"), std::nullopt);
}

// A reply moved into its own window leaves the reading pane to its message, which says where the
// reply is and brings its window forward.
TEST_F(ModuleOpen, APoppedOutReplyLeavesThePaneToItsMessageWithAButtonToItsWindow) {
    select("a2");
    QTest::keyClick(view->list(), Qt::Key_R, Qt::ControlModifier);
    kit::testing::run_pending();
    ASSERT_EQ(sessions->entries().size(), 1u);
    EXPECT_EQ(shown("show-compose-window"), nullptr);
    session(0).update([](se::ComposeSession&, se::ComposeSession::Ctx& c) {
        c.emit(se::ComposeEvent{se::event::PopOut{}});
    });
    kit::testing::run_pending();
    const auto own = sessions->session_window(sessions->entries()[0].key);
    ASSERT_TRUE(own && own->is_open());
    ASSERT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        return shown("show-compose-window") != nullptr;
    }));
    EXPECT_NE(shown("reading-header"), nullptr);
    auto* button = qobject_cast<kit::Button*>(shown("show-compose-window"));
    ASSERT_NE(button, nullptr);
    window.window()->activateWindow();
    QTest::mouseClick(button, Qt::LeftButton);
    kit::testing::run_pending();
    auto* editor = own->window()->findChild<rich_text::editor::RichTextEditorView*>();
    ASSERT_NE(editor, nullptr);
    // The reply's window is brought forward with its body focused.
    EXPECT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        QWidget* focused = own->window()->focusWidget();
        return focused != nullptr && (focused == editor || editor->isAncestorOf(focused));
    }));
    // Another message has no such row.
    select("a3");
    EXPECT_EQ(shown("show-compose-window"), nullptr);
    own->window()->close();
    kit::testing::run_pending();
}

// The header shows one chip per category, by its defined name, unknown ones as written, each
// once.
TEST_F(ModuleOpen, TheHeaderShowsTheMessagesCategories) {
    auto categorised = module_fixture::message("c1", "a/inbox", 1'800'000'400);
    categorised.categories = {"cat-red", "Privat", "cat-red"};
    store->insert_message(categorised, {});
    display([](list::DisplaySettings& d) {
        d.categories = std::make_shared<const std::vector<ostrel_mail_ui::categories::Category>>(
            std::vector<ostrel_mail_ui::categories::Category>{{"cat-red", "Dringend", 1}});
    });
    const auto chips = [&] {
        std::vector<std::string> out;
        if (QWidget* row = shown("reading-categories"))
            for (auto* tag : row->findChildren<kit::Tag*>())
                out.push_back(tag->text().toStdString());
        return out;
    };
    select("c1");
    EXPECT_EQ(chips(), (std::vector<std::string>{"Dringend", "Privat"}));
    select("a2");
    EXPECT_TRUE(chips().empty());
}

// Signatures changed in the options reach a session already open; identities added on the
// server reach the next session.
TEST_F(ModuleOpen, OpenSessionsFollowNewSignaturesAndNewSessionsNewIdentities) {
    QTest::keyClick(view->list(), Qt::Key_N, Qt::ControlModifier);
    kit::testing::run_pending();
    ASSERT_EQ(sessions->entries().size(), 1u);
    const auto first = session(0);
    EXPECT_FALSE(first.read().signature_settings->contains("a"));
    display([](list::DisplaySettings& d) {
        d.signatures = std::make_shared<const list::SignatureMap>(
            list::SignatureMap{{"a", {{{"s1", "Gruß", "<p>Gruß</p>"}}, "s1", std::nullopt}}});
    });
    ASSERT_TRUE(first.read().signature_settings->contains("a"));
    EXPECT_EQ(first.read().signature_settings->at("a").default_new, std::optional<std::string>("s1"));
    EXPECT_EQ(first.read().identities->size(), 2u); // Anna's, Bert's account

    store->insert_identity(
        {"Anna Team", "team@example.org", cs::Id("i-team"), cs::AccountId("a")});
    module->update([&](MailModule& m, MailModule::Ctx& ctx) { m.on_source_changed(window, ctx); });
    kit::testing::run_pending();
    view->list()->setFocus();
    select("a2");
    QTest::keyClick(view->list(), Qt::Key_R, Qt::ControlModifier);
    kit::testing::run_pending();
    ASSERT_FALSE(sessions->entries().empty());
    EXPECT_EQ(session(sessions->entries().size() - 1).read().identities->size(), 3u);
    // The first session keeps the list it was made with.
    EXPECT_EQ(first.read().identities->size(), 2u);
}

} // namespace
