// The mail module's keys through real key events on the offscreen platform: delete in the
// message list and in the search field, ctrl-e, F9 with its notice by connection state, and the
// compose keys with and without a compose starter; the delete command's counts and next row.

#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <module_fixture.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_mail_ui/source_status.hpp>
#include <ostrel_ui/message_list/view.hpp>
#include <ostrel_ui/search_field/search_field.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace cs = ostrel_core::store;
namespace ls = ostrel_core::store::link_state;
namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::message_list;
using module_fixture::Mail;
using module_fixture::make_module;
using module_fixture::Relay;
using ostrel_mail_ui::module::MailModule;
using ostrel_mail_ui::module::MailModuleView;
using ostrel_mail_ui::module::ResponseKind;
using testing::ElementsAre;

// Builds the expected notice from the same translation key and count argument form, so the tests
// don't fix the wording or the plural form of a text.
std::string count_text(const char* key, std::uint64_t n) {
    return ostrel_i18n::tr_args(key, {{"count", ostrel_mail_ui::texts::count_arg(n)}});
}

// Drives the complete module view in a window. A test calls show() first, since the module, window
// and view don't exist before that, then uses select() and focus() to prepare for the keys.
class ModuleActions : public testing::Test {
protected:
    void SetUp() override {
        module_fixture::use_language("en");
        // The static makes the registration run once per process, though SetUp() runs for each
        // test. The language has to be set every time.
        static const bool keys = [] {
            ostrel_mail_ui::register_texts_and_keys(ui_kit::App::current());
            return true;
        }();
        (void)keys;
    }
    void TearDown() override {
        // Some tests close their window themselves, so it is closed here only while it is still
        // open.
        if (window.is_open())
            window.window()->close();
        kit::testing::run_pending();
    }

    // Replaces the module, window and view of an earlier call. Tests that loop over cases close
    // the old window before they come here again.
    void show(std::shared_ptr<const cs::MailStore> source) {
        module = make_module(std::move(source));
        window = kit::open_window({}, [&](kit::Root& root) {
            root_ = &root;
            view = new MailModuleView(*module);
            return view;
        });
        window.window()->resize(1200, 700);
        // Key events and focus need an active window. The pending work is then run so that the
        // rows are there when show() returns.
        window.window()->activateWindow();
        kit::testing::run_pending();
    }
    template <class F> void change(F fn) {
        // Each change is followed by running the pending work, so a test can check the result
        // directly after change() returns.
        module->update([&](MailModule& m, MailModule::Ctx& ctx) { fn(m, ctx); });
        kit::testing::run_pending();
    }
    void open(const char* folder) {
        change(
            [&](MailModule& m, auto& ctx) { m.select_folder(cs::FolderId(folder), window, ctx); });
    }
    void select(const std::vector<const char*>& ids) {
        module->read().message_list().update([&](ml::MessageListState& list, auto& ctx) {
            // The first click starts a new selection and the following ones extend it: for a2, a3
            // the first selects a2 alone and the second adds a3.
            bool first = true;
            for (const char* id : ids) {
                auto rows = list.source->find_rows({id});
                ASSERT_TRUE(rows.front()) << id;
                list.click_row(*rows.front(), ml::Click{true, false, !first, 1}, ctx);
                first = false;
            }
        });
        kit::testing::run_pending();
    }
    void focus(QWidget* widget) {
        widget->setFocus();
        // Focus may arrive only after some event handling, so this waits up to 2000 ms. A key sent
        // earlier could reach another widget.
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget->hasFocus(); }, 2000));
    }
    std::vector<std::string> row_ids() const {
        std::vector<std::string> out;
        // A module without loaded rows gives an empty list, the same as an empty folder.
        if (module->read().rows())
            for (const cs::SharedMessage& m : *module->read().rows())
                out.push_back(m->id.str());
        return out;
    }
    // The notices so far as (kind, text); the list is emptied.
    std::vector<std::pair<kit::NotificationKind, std::string>> notices() {
        kit::Notifications& list = window.window()->root().notifications();
        std::vector<std::pair<kit::NotificationKind, std::string>> out;
        for (auto id : list.ids())
            out.emplace_back(list.find(id)->kind, list.find(id)->text);
        // Emptying the list limits each call to what happened since the last one. Callers keep the
        // result in a variable when they check it more than once.
        list.clear();
        return out;
    }

    // An optional, because the module is made in show() and not together with the fixture.
    std::optional<ui_kit::Handle<MailModule>> module;
    kit::WindowHandle window;
    // Kept so that a test can attach handlers above the module's view or build the search field.
    kit::Root* root_ = nullptr;
    MailModuleView* view = nullptr;
};

// The same key must act differently by focus: in the list it deletes the message, in the search
// field it edits the text. The relay counts sync requests, while the store behind it is read
// directly to see where messages are.
TEST_F(ModuleActions, DeleteActsInTheListOnlyAndCtrlEMovesIntoTheSearchField) {
    auto store = Mail{}.store();
    auto relay = std::make_shared<Relay>(store);
    show(relay);
    // The shell places the search field outside the module's panes.
    QWidget* search = ostrel_mail_ui::module::search_element(*module, root_);
    search->show();
    select({"a2"});
    focus(view->list());
    QTest::keyClick(view->list(), Qt::Key_Delete);
    kit::testing::run_pending();
    EXPECT_THAT(row_ids(), ElementsAre("a1", "a3"));
    // From the inbox, delete moves the message to the trash; it can still be found in the store by
    // its id.
    EXPECT_EQ(store->message(cs::MessageId("a2"))->folder, cs::FolderId("a/trash"));

    QTest::keyClick(view->list(), Qt::Key_E, Qt::ControlModifier);
    kit::testing::run_pending();
    auto* input = search->findChild<kit::TextInput*>();
    ASSERT_TRUE(input);
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasFocus(); }, 2000)) << "ctrl-e";

    // In the search field the key edits the text and leaves the messages alone.
    QTest::keyClicks(input, "xyz");
    QTest::keyClick(input, Qt::Key_Home);
    QTest::keyClick(input, Qt::Key_Delete);
    kit::testing::run_pending();
    EXPECT_EQ(module->read().search_field().read().input.read().text, "yz");
    EXPECT_EQ(store->message(cs::MessageId("a3"))->folder, cs::FolderId("a/inbox"));
    EXPECT_EQ(store->message(cs::MessageId("a1"))->folder, cs::FolderId("a/inbox"));

    // The module's other keys act in the field as well.
    QTest::keyClick(input, Qt::Key_F9);
    kit::testing::run_pending();
    EXPECT_EQ(relay->sync_requests.load(), 1);
}

// The request goes out in all four states; only the notice depends on the connection. Syncing
// counts as working, just like Ready.
TEST_F(ModuleActions, F9SynchronisesOnceAndSaysUpToDateOnlyOverAWorkingConnection) {
    struct Case {
        const char* name;
        cs::LinkState state;
        bool done; // "up to date"; else the state's text as a warning
    };
    const std::vector<Case> cases = {
        {"ready", ls::Ready{}, true},
        {"syncing", ls::Syncing{}, true},
        {"offline", ls::Offline{}, false},
        {"signed out", ls::SignedOut{}, false},
    };
    for (const Case& c : cases) {
        // A new relay per case starts the request count at zero, so the expected value is 1 each
        // time. Its state is set before show(), so the module finds it from the start.
        auto relay = std::make_shared<Relay>(Mail{}.store());
        relay->state = c.state;
        show(relay);
        // The focus is in the folder tree here, which shows that F9 isn't tied to the message
        // list.
        focus(view->tree());
        QTest::keyClick(view->tree(), Qt::Key_F9);
        kit::testing::run_pending();
        EXPECT_EQ(relay->sync_requests.load(), 1) << c.name;
        const auto shown = notices();
        ASSERT_EQ(shown.size(), 1u) << c.name;
        if (c.done) {
            EXPECT_EQ(shown.front().first, kit::NotificationKind::Info) << c.name;
            EXPECT_EQ(shown.front().second, ostrel_i18n::tr("mail-notice-sync-done")) << c.name;
        } else {
            // The expected text is formed by the module's own state function with its current
            // display settings, so this checks which text is chosen and not its wording.
            EXPECT_EQ(shown.front().first, kit::NotificationKind::Warning) << c.name;
            EXPECT_EQ(shown.front().second,
                      ostrel_mail_ui::source::state_text_full(c.state, module->read().display()))
                << c.name;
            EXPECT_NE(shown.front().second, ostrel_i18n::tr("mail-notice-sync-done")) << c.name;
        }
        window.window()->close();
        kit::testing::run_pending();
    }
}

TEST_F(ModuleActions, ComposeKeysPassOnWithoutAStarterAndReachItOnceInstalled) {
    show(Mail{}.store());
    std::vector<std::string> passed;
    // The two handlers sit on the root and listen in the bubble phase, so they see an action only
    // if the module's view, further in, lets it pass.
    kit::on_action<ostrel_mail_ui::mail::Reply>(
        root_, ui_kit::Phase::Bubble,
        [&](const auto&, ui_kit::KeyHandlerContext&) { passed.push_back("reply"); });
    kit::on_action<ostrel_mail_ui::mail::NewMail>(
        root_, ui_kit::Phase::Bubble,
        [&](const auto&, ui_kit::KeyHandlerContext&) { passed.push_back("new"); });
    select({"a2"});
    focus(view->list());
    QTest::keyClick(view->list(), Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(view->list(), Qt::Key_N, Qt::ControlModifier);
    kit::testing::run_pending();
    EXPECT_THAT(passed, ElementsAre("reply", "new"));

    std::vector<std::string> started;
    // Plays the part of an open reply window: start_response sets it, and the two queries below
    // report it back to the module.
    bool reply_open = false;
    change([&](MailModule& m, auto&) {
        ostrel_mail_ui::module::ComposeStarter starter;
        starter.new_message = [&](const kit::WindowHandle&) { started.push_back("new"); };
        // Logs the message id and the kind as a number, so "a2/1" is the response of kind 1 to a2.
        starter.start_response = [&](const cs::MessageId& id, ResponseKind kind,
                                     const kit::WindowHandle&) {
            started.push_back(id.str() + "/" + std::to_string(int(kind)));
            reply_open = true;
        };
        starter.open_response = [&](const std::optional<cs::MessageId>&) { return reply_open; };
        // The return value tells whether a response was brought forward. It is false for the first
        // reply, which therefore starts a new one.
        starter.focus_open_response = [&](const std::optional<cs::MessageId>&,
                                          const kit::WindowHandle&) {
            if (reply_open)
                started.push_back("forward");
            return reply_open;
        };
        m.set_compose_starter(std::move(starter));
    });
    // Forgets the two actions passed on earlier, so the check at the end covers only the keys
    // pressed with a starter installed.
    passed.clear();
    QTest::keyClick(view->list(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    // A second reply brings the open one forward instead.
    QTest::keyClick(view->list(), Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(view->list(), Qt::Key_N, Qt::ControlModifier);
    // While the reply is open, delete keeps the message it answers.
    QTest::keyClick(view->list(), Qt::Key_Delete);
    kit::testing::run_pending();
    // Ctrl-shift-r starts "a2/1" and opens the reply, ctrl-r then gives "forward" and starts no
    // second one, and ctrl-n gives "new" in spite of the open reply.
    EXPECT_THAT(started, ElementsAre("a2/1", "forward", "new"));
    EXPECT_TRUE(passed.empty());
    EXPECT_THAT(row_ids(), ElementsAre("a1", "a2", "a3"));
}

// Covers the count in the notice, the rows left and the row selected next, each through the
// command itself and not through a key.
TEST_F(ModuleActions, DeleteCountsTrashedAndDeletedForEverAndSelectsTheNeighbour) {
    struct Case {
        const char* name;
        const char* folder;
        std::vector<const char*> trashed_first; // moved to the Trash beforehand
        std::vector<const char*> selected;
        std::string notice;
        std::vector<std::string> left;
        // The id expected to be selected afterwards: the row after the last deleted one, else the
        // row before the first, else none because the list is empty.
        std::optional<std::string> next;
    };
    const std::vector<Case> cases = {
        {"three from the inbox",
         "a/inbox",
         {},
         {"a1", "a2", "a3"},
         count_text("mail-notice-trashed", 3),
         {},
         std::nullopt},
        {"the row after the last selected",
         "a/inbox",
         {},
         {"a1", "a2"},
         count_text("mail-notice-trashed", 2),
         {"a3"},
         "a3"},
        {"the last rows: the row before",
         "a/inbox",
         {},
         {"a2", "a3"},
         count_text("mail-notice-trashed", 2),
         {"a1"},
         "a1"},
        {"one in the trash",
         "a/trash",
         {"a1"},
         {"a1"},
         count_text("mail-notice-deleted-forever", 1),
         {},
         std::nullopt},
    };
    for (const Case& c : cases) {
        auto store = Mail{}.store();
        // Done in the store before the module is shown, so the trash already holds the message
        // when its folder is opened.
        for (const char* id : c.trashed_first)
            ASSERT_TRUE(
                store->move_messages(std::vector{cs::MessageId(id)}, cs::FolderId("a/trash")));
        show(store);
        open(c.folder);
        select(c.selected);
        change([&](MailModule& m, auto& ctx) { m.delete_selected(window, ctx); });
        EXPECT_EQ(row_ids(), c.left) << c.name;
        const auto shown = notices();
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown.front().first, kit::NotificationKind::Info) << c.name;
        EXPECT_EQ(shown.front().second, c.notice) << c.name;
        // Turns an empty selection into an empty optional and otherwise takes the first selected
        // id, so one comparison serves both outcomes.
        EXPECT_EQ(module->read().selected_message_ids().empty()
                      ? std::optional<std::string>()
                      : std::optional(module->read().selected_message_ids().front().str()),
                  c.next)
            << c.name;
        // The folder is a C string, so it is compared with a std::string to test the characters
        // and not the pointers.
        if (c.folder == std::string("a/trash")) {
            EXPECT_FALSE(store->message(cs::MessageId("a1"))) << "deleted for ever";
        }
        window.window()->close();
        kit::testing::run_pending();
    }
}

// The module's ribbon command `id`; nullptr when the groups hold none.
const ostrel_ui::ribbon::RibbonCommand*
command(const std::vector<ostrel_ui::ribbon::RibbonGroup>& groups, const char* id) {
    // The result points into `groups`, so it is valid only while the caller keeps that vector
    // unchanged. Callers hold the groups in a variable for this reason.
    for (const auto& group : groups)
        for (const auto& c : group)
            if (c.id.str() == id)
                return &c;
    return nullptr;
}

TEST_F(ModuleActions, TheRibbonFollowsTheSelectionAndItsCommandsActOnIt) {
    auto store = Mail{}.store();
    auto relay = std::make_shared<Relay>(store);
    show(relay);
    // The ribbon is a snapshot of the module's state at the time of the call. It is asked for
    // again after the selection or the messages change, or `disabled` would still tell the old
    // state.
    auto groups = module->read().ribbon(window);
    ASSERT_TRUE(command(groups, "rb-delete") && command(groups, "rb-sync"));
    EXPECT_TRUE(command(groups, "rb-delete")->disabled) << "nothing selected";
    EXPECT_TRUE(command(groups, "rb-new")->disabled) << "no compose starter";

    // Runs the same synchronisation as F9: one request and, over the relay's working connection,
    // the "done" notice.
    command(groups, "rb-sync")->on_click(window.window());
    kit::testing::run_pending();
    EXPECT_EQ(relay->sync_requests.load(), 1);
    EXPECT_EQ(notices(),
              (std::vector<std::pair<kit::NotificationKind, std::string>>{
                  {kit::NotificationKind::Info, ostrel_i18n::tr("mail-notice-sync-done")}}));

    select({"a2", "a3"});
    groups = module->read().ribbon(window);
    ASSERT_FALSE(command(groups, "rb-flag")->disabled);
    command(groups, "rb-flag")->on_click(window.window());
    kit::testing::run_pending();
    EXPECT_TRUE(store->message(cs::MessageId("a2"))->flagged);
    EXPECT_TRUE(store->message(cs::MessageId("a3"))->flagged);
    groups = module->read().ribbon(window);
    command(groups, "rb-delete")->on_click(window.window());
    kit::testing::run_pending();
    EXPECT_THAT(row_ids(), ElementsAre("a1"));
    // The sync notice was taken above, so the first notice here is from the later commands. That
    // it is the one about the trash shows that flagging put none before it.
    EXPECT_EQ(notices().front().second, count_text("mail-notice-trashed", 2));
}

TEST_F(ModuleActions, ShiftF10OpensTheMessageMenuAtTheFocusedRow) {
    show(Mail{}.store());
    select({"a2", "a3"});
    focus(view->list());
    QTest::keyClick(view->list(), Qt::Key_F10, Qt::ShiftModifier);
    kit::MenuPopup* popup = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The cast gives null while no popup, or one of another type, is active, and the wait
            // then goes on for up to 2000 ms.
            popup = qobject_cast<kit::MenuPopup*>(QApplication::activePopupWidget());
            return popup != nullptr;
        },
        2000));
    // Two selected: Open and the answers are off.
    const auto& actions = popup->entry_actions();
    ASSERT_FALSE(actions.empty());
    // Compared with the translated text, so a new wording doesn't break the test.
    EXPECT_EQ(actions.front()->text().toStdString(), ostrel_i18n::tr("mail-menu-open"));
    EXPECT_FALSE(actions.front()->isEnabled());
    popup->close();
    kit::testing::run_pending();
}

} // namespace
