// The mail module's compose sessions over the in-memory store, started with the real keys in
// the module's view: a new message, replies and forwards from the selection, the sender they
// pick, and what closing, discarding and saving a session does to the store and the list.

#include "module_fixture.hpp"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <ostrel_mail_ui/compose_view.hpp>
#include <ostrel_mail_ui/date_groups.hpp>
#include <ostrel_mail_ui/file_window.hpp>
#include <ostrel_mail_ui/keys.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <ostrel_mail_ui/module_compose.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_mail_ui/texts.hpp>
#include <ostrel_ui/message_list/state.hpp>
#include <ostrel_ui/message_list/view.hpp>
#include <relay_store.hpp>
#include <rich_text/editor_view.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <variant>
#include <vector>

namespace {

namespace cs = ostrel_core::store;
namespace se = ostrel_mail_ui::session;
namespace mc = ostrel_mail_ui::module_compose;
namespace kit = ui_kit::widgets;
namespace ml = ostrel_ui::message_list;
using module_fixture::Mail;
using ostrel_mail_ui::module::MailModule;
using ostrel_mail_ui::module::MailModuleView;
using ostrel_mail_ui::sessions::SessionKind;

// The store with bodies held back for some messages and failures put into drafts' deletion.
class Store final : public mail_ui_test::RelayStore {
public:
    using RelayStore::RelayStore;
    // Ids in string form whose body() answers nullopt. The messages keep their rows and can still
    // be selected, so a case can forward one whose text has not been loaded.
    std::vector<std::string> unloaded;
    bool refuse_delete = false;
    bool refuse_save = false;
    bool refuse_send = false;
    bool queued = false; // sent messages stay in the outbox for a while
    // Drafts the base store accepted, in the order they went out. It is mutable because
    // send_message overrides a const method and still has to record here.
    mutable std::vector<cs::Draft> sent;

    // A refused send returns before the base store is reached, so it leaves neither an entry in
    // sent nor a change in the store. The sending cases read an empty sent as proof that nothing
    // went out.
    cs::R<cs::MessageId> send_message(const cs::Draft& d, cs::Instant now) const override {
        if (refuse_send)
            return std::unexpected(cs::MailSourceError{cs::mail_error::Offline{}});
        // Recorded after the base store answered, so a draft it turned down does not count as
        // sent.
        auto id = RelayStore::send_message(d, now);
        if (id)
            sent.push_back(d);
        return id;
    }
    // While queued is set, whatever id is asked about is reported as still sending. That is how a
    // case gets the "Sending …" notice where "Message sent" would come otherwise.
    std::optional<cs::SendState> send_state(const cs::MessageId& id) const override {
        if (queued)
            return cs::send_state::Sending{};
        return RelayStore::send_state(id);
    }

    std::optional<cs::MessageBody> body(const cs::MessageId& id) const override {
        if (std::find(unloaded.begin(), unloaded.end(), id.str()) != unloaded.end())
            return std::nullopt;
        return RelayStore::body(id);
    }
    // The refusal comes before the base store is touched, so the messages are still there
    // afterwards. The discard case relies on that when it looks the draft up again after the
    // error.
    cs::R<void> delete_messages(cs::Ids ids) const override {
        if (refuse_delete)
            return std::unexpected(cs::MailSourceError{cs::mail_error::Offline{}});
        return RelayStore::delete_messages(ids);
    }
    // Drafts as a server keeps them, with their attachments in the draft itself.
    std::map<std::string, cs::Draft> served;
    // An entry in served wins over what the base store holds for the same id. Deleting a message
    // does not take its entry out of the map, so such a draft keeps being answered until the case
    // removes it.
    std::optional<cs::Draft> draft(const cs::MessageId& id) const override {
        if (const auto it = served.find(id.str()); it != served.end())
            return it->second;
        return RelayStore::draft(id);
    }
    // As with sending and deleting, the flag is checked first: a refused save stores nothing and
    // the caller sees the Offline error.
    cs::R<cs::MessageId> save_draft(const cs::Draft& d, cs::Instant now) const override {
        if (refuse_save)
            return std::unexpected(cs::MailSourceError{cs::mail_error::Offline{}});
        return RelayStore::save_draft(d, now);
    }
};

// SetUp builds a store, a module and a window for each case. The helpers that select, press keys
// or touch a session run the pending work before they return, so a case can check the outcome on
// its next line. Cases address sessions by their index in entries(), which shifts when a session
// goes, or by the key, which stays.
class ModuleCompose : public testing::Test {
protected:
    // The order counts: the mail is complete, including a subclass's adjust(), before it is copied
    // into the store, and the store is filled before the module is made from it. Rows added later
    // by a case need a reload of the list or a change of folder to show up.
    void SetUp() override {
        module_fixture::use_language("en");
        // A function-local static is initialised once per process, so the texts and keys are
        // registered a single time although SetUp runs for each case and one case even calls it by
        // hand.
        static const bool keys = [] {
            ostrel_mail_ui::register_texts_and_keys(ui_kit::App::current());
            return true;
        }();
        (void)keys;
        Mail mail;
        // Scheduled messages wait there.
        mail.folders.push_back(
            module_fixture::folder("a/outbox", cs::FolderRole::Outbox, "Outbox"));
        mail.messages[0].to = {{"anna@example.org", "Anna"}};
        // This is a2. Dora stands in To and again in Cc in capitals with a trailing blank, so a
        // reply to all has to compare addresses without case and blanks to name her once. The Team
        // address belongs to an identity of the account, which makes that identity the sender of
        // the reply.
        mail.messages[1].to = {{"team@example.org", "Team"}, {"dora@example.org", std::nullopt}};
        mail.messages[1].cc = {{"DORA@example.org ", std::nullopt}, {"eve@example.org", "Eve"}};
        // Runs after the fixture's own changes, so a subclass has the last word on the mail, and
        // before the messages are inserted, so its changes reach the store.
        adjust(mail);
        cs::MessageBody body;
        body.text = "Hallo Anna\n> alt";
        body.attachments = {{"att-1", "plan.pdf", "application/pdf", std::nullopt, 2048, false}};
        // The cases put messages, limits and attachment bytes into inner, while the module is
        // given the Store around it. What goes into inner is visible through store, and the
        // refusals added in Store do not hinder the preparations.
        inner = std::make_shared<cs::Store>();
        for (const cs::Account& a : mail.accounts)
            inner->insert_account(a);
        for (const cs::Folder& f : mail.folders)
            inner->insert_folder(f);
        // Only a2 has text and an attachment. The other messages get an empty body, which counts
        // as loaded unless a case lists the id in unloaded.
        for (const cs::Message& m : mail.messages)
            inner->insert_message(m, m.id.str() == "a2" ? body : cs::MessageBody{});
        // Two identities on one account: the replies can then be checked for which one they pick,
        // and the compose view shows its From choice, which the Tab case walks through.
        inner->insert_identity({"Anna", "anna@example.org", cs::Id("i-anna"), cs::AccountId("a")});
        inner->insert_identity({"Team", "team@example.org", cs::Id("i-team"), cs::AccountId("a")});
        store = std::make_shared<Store>(inner);
        module = module_fixture::make_module(store);
        sessions = mc::ComposeSessions::install(*module);
        // The fixture does not delete the view: it hands it to the window and keeps view and root_
        // as plain pointers. They may be used as long as the window is open, and the next SetUp
        // overwrites them.
        window = kit::open_window({}, [&](kit::Root& root) {
            root_ = &root;
            view = new MailModuleView(*module);
            return view;
        });
        window.window()->resize(1200, 700);
        window.window()->activateWindow();
        kit::testing::run_pending();
        view->list()->setFocus();
        // The window system grants activation and focus with a delay, so this waits up to two
        // seconds. Cases that check where the focus goes need it to start from the list.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->list()->hasFocus(); }, 2000));
    }
    // The work left over from closing is run here, while the module, the sessions and the store
    // still exist. The table of replies and forwards also calls this by hand between its rows.
    void TearDown() override {
        if (window.is_open())
            window.window()->close();
        kit::testing::run_pending();
    }
    // A case's own change to the mail before the module starts.
    virtual void adjust(Mail&) {}
    // Clicks through the list's state instead of sending a mouse event. The id has to be a row of
    // the folder now shown; otherwise the assertion fails with the id. ASSERT_TRUE leaves just the
    // lambda, so the helper still runs the pending work and returns to the case.
    void select(const char* id) {
        module->read().message_list().update([&](ml::MessageListState& list, auto& ctx) {
            auto rows = list.source->find_rows({id});
            ASSERT_TRUE(rows.front()) << id;
            list.click_row(*rows.front(), ml::Click{true, false, false, 1}, ctx);
        });
        kit::testing::run_pending();
    }
    // A double click on the row: the list opens it.
    void open(const char* id) {
        module->read().message_list().update([&](ml::MessageListState& list, auto& ctx) {
            auto rows = list.source->find_rows({id});
            ASSERT_TRUE(rows.front()) << id;
            // The last value of the click is its count: 2 here, 1 in select().
            list.click_row(*rows.front(), ml::Click{true, false, false, 2}, ctx);
        });
        kit::testing::run_pending();
    }
    // The key goes to the list widget whatever has the focus, and Ctrl is held unless other
    // modifiers are given. So key(Qt::Key_Return) is Ctrl+Return, the key with which the draft
    // cases send.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
        QTest::keyClick(view->list(), k, mods);
        kit::testing::run_pending();
    }
    // Turns the index into the session's key and looks the session up by it. at() throws for an
    // index past the end, and the dereference needs a session that is still open.
    ui_kit::Handle<se::ComposeSession> session(std::size_t index) const {
        return *sessions->session(sessions->entries().at(index).key);
    }
    // Runs fn inside the session's update, with the context that its fields need for their own
    // updates. What reacts to the change has run by the time this returns.
    template <class F> void in_session(std::size_t index, F fn) {
        session(index).update([&](se::ComposeSession& s, se::ComposeSession::Ctx& c) { fn(s, c); });
        kit::testing::run_pending();
    }
    // Raises the event on the session itself, so that the module answers as it would to the view,
    // without a button having to be found and pressed.
    void tell(std::size_t index, se::ComposeEvent event) {
        in_session(index, [&](se::ComposeSession&, se::ComposeSession::Ctx& c) { c.emit(event); });
    }
    // Returns the texts in the order of the list and empties it. Cases also call it for that
    // effect alone, to drop older notices right before the step whose notice they check.
    std::vector<std::string> notices() {
        kit::Notifications& list = root_->notifications();
        std::vector<std::string> out;
        for (auto id : list.ids())
            out.push_back(list.find(id)->text);
        list.clear();
        return out;
    }
    // The subjects in the Drafts folder, one for each stored draft. The fixture's mail starts with
    // three, which is the number the cases count from.
    std::vector<std::string> draft_rows() const {
        std::vector<std::string> out;
        for (const cs::Message& m : store->folder_messages(cs::FolderId("a/drafts")))
            out.push_back(m.subject);
        return out;
    }
    // Reads the request for focus recorded in the To field's handle, not the focus widget of the
    // application, so the answer does not depend on the window being active.
    static bool to_focus_asked(const ui_kit::Handle<se::ComposeSession>& s) {
        return s.read().to_field.read().input.read().focus.focus_requested();
    }

    std::shared_ptr<cs::Store> inner;
    std::shared_ptr<Store> store;
    // Empty until SetUp has run, since the handle exists only once the module is made from the
    // store. The same goes for sessions, which is installed on this module.
    std::optional<ui_kit::Handle<MailModule>> module;
    std::shared_ptr<mc::ComposeSessions> sessions;
    kit::WindowHandle window;
    kit::Root* root_ = nullptr;
    MailModuleView* view = nullptr;
};

// Ctrl+N comes back to the pending new message as long as nothing was entered in it. Once
// something was, the message is saved as a draft and stays open beside a fresh one, which becomes
// the pending message in its place.
TEST_F(ModuleCompose, CtrlNFocusesAnUntouchedNewMessageAndSavesATouchedOneBeforeAFreshOne) {
    // Something is selected first, so that the later check that no message is selected shows an
    // effect of Ctrl+N and not the state the module started in.
    select("a2");
    key(Qt::Key_N);
    ASSERT_EQ(sessions->entries().size(), 1u);
    const std::uint64_t first = sessions->entries()[0].key;
    EXPECT_EQ(sessions->entries()[0].kind, SessionKind::NewMessage);
    EXPECT_EQ(sessions->pending_new_message(), first);
    // The selection went, the new message is what the pane shows.
    EXPECT_EQ(module->read().selected_message(), std::nullopt);
    EXPECT_TRUE(module->read().open_response());
    EXPECT_TRUE(to_focus_asked(session(0)));
    EXPECT_EQ(session(0).read().snapshot().account, cs::AccountId("a"));

    key(Qt::Key_N);
    ASSERT_EQ(sessions->entries().size(), 1u);
    EXPECT_EQ(sessions->entries()[0].key, first);
    // Still the fixture's own three drafts: focusing the untouched message again stored nothing.
    EXPECT_TRUE(draft_rows().size() == 3u);

    // An address typed but not yet a chip counts: it is committed and saved.
    in_session(0, [](se::ComposeSession& s, auto&) {
        s.to_field.read().input.update(
            [](auto& input, auto& ic) { input.set_text("bert@example.org", ic); });
    });
    key(Qt::Key_N);
    // The first message is still listed at index 0 and the new one follows it, so index 0 below
    // keeps meaning the saved one.
    ASSERT_EQ(sessions->entries().size(), 2u);
    EXPECT_EQ(sessions->entries()[0].key, first);
    ASSERT_TRUE(sessions->entries()[0].draft);
    const auto stored = store->draft(*sessions->entries()[0].draft);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->to.size(), 1u);
    EXPECT_EQ(stored->to[0].email, "bert@example.org");
    // The record of the last save equals the present content, so the session now counts as
    // unchanged although it had been typed into. Closing it would have nothing new to save.
    EXPECT_EQ(session(0).read().saved_record(), session(0).read().snapshot());
    EXPECT_EQ(sessions->pending_new_message(), sessions->entries()[1].key);
    EXPECT_NE(sessions->entries()[1].key, first);
    // The kept session is found again through its draft.
    EXPECT_EQ(
        ostrel_mail_ui::sessions::find_session(sessions->entries(), *sessions->entries()[0].draft),
        first);

    // A fresh untouched one is dropped by the next Ctrl+N only after a change; untouched it
    // stays the one that is focused.
    key(Qt::Key_N);
    EXPECT_EQ(sessions->entries().size(), 2u);
}

// Where typing goes once a key started a message: the To field for a new message and a
// forward, the body for replies. Tab then walks From, To, Subject and the body and round again,
// Shift+Tab back; a subject typed with spaces stays text and presses no command.
TEST_F(ModuleCompose, TheKeysThatStartAMessageFocusWhereTypingGoesAndTabWalksTheTextFields) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* message; // selected first; none for a new message
        bool to_first;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // The sessions stay open from row to row, so the entries grow by one each time and index
    // follows them. The rows use different messages because a second response to the same message
    // would find the open session instead of starting one.
    const Case cases[] = {
        {Qt::Key_N, ctrl, nullptr, true},
        {Qt::Key_R, ctrl, "a2", false},
        {Qt::Key_R, ctrl | Qt::ShiftModifier, "a1", false},
        {Qt::Key_F, ctrl, "a3", true},
    };
    const auto focused = [] {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName().toStdString() : std::string("nothing");
    };
    const auto focused_after = [](QWidget* w) {
        return w ? w->objectName().toStdString() : std::string("nothing");
    };
    std::size_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "new message");
        if (c.message)
            select(c.message);
        // The row before left the focus in a To field. The list takes it back first, so the focus
        // found after the key was put there by this row's key.
        view->list()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->list()->hasFocus(); }, 2000));
        key(c.key, c.mods);
        ASSERT_EQ(sessions->entries().size(), index + 1);
        const auto s = session(index++);
        // Replies, and only they, show the hint on answering inside the quote.
        EXPECT_EQ(s.read().reply, !c.to_first);
        QWidget* to = nullptr;
        QWidget* subject = nullptr;
        QWidget* body = nullptr;
        // A handle has no widget until the view behind it is built, so the three pointers are read
        // again in each round until all of them are there.
        ASSERT_TRUE(test_support::eventually([&] {
            kit::testing::run_pending();
            to = s.read().to_field.read().input.read().focus.widget();
            subject = s.read().subject.read().focus.widget();
            body = s.read().editor.read().focus_handle.widget();
            return to && subject && body;
        }));
        QWidget* first = c.to_first ? to : body;
        ASSERT_TRUE(test_support::eventually([&] {
            kit::testing::run_pending();
            return QApplication::focusWidget() == first;
        })) << focused();

        // Sends Tab to whatever has the focus and returns the widget that has it afterwards. Each
        // check below therefore starts where the one before ended, and their order cannot be
        // changed freely.
        const auto tab = [&](bool back) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                            back ? Qt::ShiftModifier : Qt::NoModifier);
            kit::testing::run_pending();
            return QApplication::focusWidget();
        };
        // Both ways end in the subject, where the typing goes on: forward from the To field, or
        // back from the body.
        if (c.to_first) {
            EXPECT_EQ(tab(false), subject) << focused();
        } else {
            EXPECT_EQ(tab(true), subject) << focused();
        }
        QTest::keyClicks(QApplication::focusWidget(), "Plan for the week");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        kit::testing::run_pending();
        // Replies and forwards already have their prefix in the subject, so only the end is
        // compared. The single Space pressed last does not show in subject_text(), and the check
        // holds with the text ending in "week".
        EXPECT_TRUE(s.read().subject_text().ends_with("Plan for the week"))
            << s.read().subject_text();
        // With two identities the From choice heads the fields; after the body Tab comes round.
        QWidget* from = nullptr;
        // The From choice is reached through the compose view, which is the nearest ancestor of
        // the To input of that type. If none is found, from stays null and the assertion below
        // stops the case.
        for (QWidget* w = to; w != nullptr && from == nullptr; w = w->parentWidget())
            if (auto* shown = qobject_cast<se::ComposeView*>(w))
                from = shown->controls().from.data();
        ASSERT_NE(from, nullptr);
        EXPECT_EQ(tab(false), body) << focused();
        EXPECT_EQ(tab(false), from) << focused();
        EXPECT_EQ(tab(false), to) << focused();
        // Back from the input, Shift+Tab first walks the remove buttons of the field's chips.
        const std::size_t chips = s.read().to_field.read().recipients.size();
        // Counts down and stops by itself at zero: with two chips it expects recipient-remove-1
        // and then recipient-remove-0, and for a new message, which has no chips, it expects
        // nothing and the next Shift+Tab goes straight to From.
        for (std::size_t i = chips; i-- > 0;)
            EXPECT_EQ(focused_after(tab(true)), "recipient-remove-" + std::to_string(i));
        EXPECT_EQ(tab(true), from) << focused();
        EXPECT_EQ(tab(true), body) << focused();
        EXPECT_EQ(tab(true), subject) << focused();
        EXPECT_EQ(tab(true), to) << focused();
        // Had one of the typed spaces pressed a send button, a draft could have gone out here.
        EXPECT_TRUE(store->sent.empty());
    }
}

// A notice closed with the pointer while a reply is being written leaves the focus in the body:
// the space typed next is text, and nothing is sent.
TEST_F(ModuleCompose, ANoticeClosedWhileWritingLeavesTheFocusInTheBodyAndASpaceIsText) {
    struct Case {
        const char* name;
        bool by_button; // the notice's own button, else its dismiss button
        // A message of its own for each row: the first reply is still open when the second row
        // starts, and answering the same message would bring that one back.
        const char* message;
    } cases[] = {{"dismissed", false, "a2"}, {"its button", true, "a3"}};
    std::size_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.message);
        view->list()->setFocus();
        key(Qt::Key_R);
        ASSERT_EQ(sessions->entries().size(), index + 1);
        const auto s = session(index++);
        QWidget* body = nullptr;
        ASSERT_TRUE(test_support::eventually([&] {
            kit::testing::run_pending();
            body = s.read().editor.read().focus_handle.widget();
            return body && QApplication::focusWidget() == body;
        }));
        QTest::keyClicks(body, "Gern");
        kit::testing::run_pending();
        const std::string before = s.read().editor.read().state.document().text();
        ASSERT_NE(before.find("Gern"), std::string::npos);

        kit::Notifications& list = root_->notifications();
        // The button's handler does nothing, so what happens to the focus comes from the click and
        // from the notice going away, not from the action behind the button.
        const auto id = list.push(kit::Notification::success("Draft saved")
                                      .button(ui_kit::ElementId("notice-open"), "Open", [] {}));
        kit::testing::run_pending();
        kit::NotificationEntry* entry = list.entry(id);
        ASSERT_NE(entry, nullptr);
        QWidget* close =
            c.by_button ? entry->button(ui_kit::ElementId("notice-open")) : entry->dismiss_button();
        // A real mouse click, since that is what could move the focus to the button. Both the
        // notice's own button and the dismiss button are expected to take the notice down.
        QTest::mouseClick(close, Qt::LeftButton);
        kit::testing::run_pending();
        ASSERT_FALSE(list.contains(id));

        QWidget* typing = QApplication::focusWidget();
        ASSERT_EQ(typing, body) << (typing ? typing->objectName().toStdString() : "nothing");
        QTest::keyClick(typing, Qt::Key_Space);
        QTest::keyClicks(typing, "Anna");
        kit::testing::run_pending();
        EXPECT_TRUE(store->sent.empty());
        // "Gern" was typed before the notice and a space and "Anna" after it. Finding them joined
        // shows that the cursor kept its place and that the space arrived as text.
        EXPECT_NE(s.read().editor.read().state.document().text().find("Gern Anna"),
                  std::string::npos)
            << s.read().editor.read().state.document().text();
    }
}

// Checks what each response takes over from its message: subject, recipients, attachments and
// sender. After that the response keys are pressed again on the same message, and the session
// already open has to be the only one.
TEST_F(ModuleCompose, RepliesAndForwardsStartFromTheSelectedMessageOnce) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* message;
        std::string subject;
        std::vector<std::string> to;
        std::vector<std::string> cc;
        // The number of attachments expected in the record: a reply leaves them behind, a forward
        // takes them along if the body that lists them is loaded.
        std::size_t attachments;
        std::string identity;
        bool forward;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Case cases[] = {
        {"reply goes to the sender, from the identity it was sent to",
         Qt::Key_R,
         ctrl,
         "a2",
         "RE: Betreff a2",
         {"carla@example.org"},
         {},
         0,
         "i-team",
         false},
        {"reply to all adds To and Cc once, own addresses left out",
         Qt::Key_R,
         ctrl | Qt::ShiftModifier,
         "a2",
         "RE: Betreff a2",
         {"carla@example.org", "dora@example.org"},
         {"eve@example.org"},
         0,
         "i-team",
         false},
        {"forward of a loaded body carries its attachments",
         Qt::Key_F,
         ctrl,
         "a2",
         "FW: Betreff a2",
         {},
         {},
         1,
         "i-team",
         true},
        {"forward without a loaded body: no attachments, still the prefix",
         Qt::Key_F,
         ctrl,
         "a3",
         "FW: Betreff a3",
         {},
         {},
         0,
         "i-anna",
         true},
        {"reply to a message sent to the account's address: that identity",
         Qt::Key_R,
         ctrl,
         "a1",
         "RE: Betreff a1",
         {"carla@example.org"},
         {},
         0,
         "i-anna",
         false},
    };
    store->unloaded = {"a3"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is rebuilt by hand for each row. Several rows use a2, and without a rebuild
        // the response still open from the row before would be found instead of a new one.
        TearDown();
        SetUp();
        // SetUp has just put a fresh Store in place, with nothing marked as unloaded, so the mark
        // has to be set again after it and before the message is selected.
        store->unloaded = {"a3"};
        select(c.message);
        key(c.key, c.mods);
        ASSERT_EQ(sessions->entries().size(), 1u);
        // A reference into the sessions' own list, used up before the keys below are pressed,
        // since those could change the list.
        const auto& e = sessions->entries()[0];
        EXPECT_EQ(e.kind, SessionKind::Response);
        EXPECT_EQ(e.source, cs::MessageId(c.message));
        EXPECT_EQ(e.forward, c.forward);
        const se::DraftRecord record = session(0).read().snapshot();
        EXPECT_EQ(record.subject, c.subject);
        std::vector<std::string> to, cc;
        for (const auto& r : record.to)
            to.push_back(r.address);
        for (const auto& r : record.cc)
            cc.push_back(r.address);
        EXPECT_EQ(to, c.to);
        EXPECT_EQ(cc, c.cc);
        EXPECT_EQ(record.attachments.size(), c.attachments);
        EXPECT_EQ(record.identity, cs::Id(c.identity));
        // The same keys again, and the other responses, find the open session.
        key(Qt::Key_R);
        key(Qt::Key_R, ctrl | Qt::ShiftModifier);
        key(Qt::Key_F);
        EXPECT_EQ(sessions->entries().size(), 1u);
    }
}

// a3 comes from a stranger whose name and subject look like markup.
class ModuleComposeStranger : public ModuleCompose {
protected:
    void adjust(Mail& mail) override {
        // Index 2 is the message a3. The name holds tags that a label taking it for rich text
        // would swallow, showing just "Chef".
        mail.messages[2].from = ostrel_core::Address{"chef@example.com", "<b></b>Chef"};
        mail.messages[2].subject = kit::testing::hostile_text();
    }
};

// Looks for text from the message that a widget could take for markup, in the chip, in its hover
// text and in both the main window and the window the chip sits in.
TEST_F(ModuleComposeStranger, TheMessageAndAReplyToItShowTheStrangersTextAsWritten) {
    select("a3");
    key(Qt::Key_R);
    ASSERT_EQ(sessions->entries().size(), 1u);
    const auto s = session(0);
    const QString chip = QString::fromStdString(ui_kit::ElementId("recipient-label", 0).str());
    QWidget* label = nullptr;
    // The chip is created after the reply is opened, and the To input may not have a widget yet
    // either. Both are looked up anew in each round until the chip is found.
    ASSERT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        QWidget* to = s.read().to_field.read().input.read().focus.widget();
        label = to ? to->window()->findChild<QWidget*>(chip) : nullptr;
        return label != nullptr;
    }));
    // A reply to "<b></b>Chef" hovered as "Chef", its address gone.
    EXPECT_EQ(kit::testing::shown_hover_text(label->toolTip()).toStdString(),
              "\"<b></b>Chef\" <chef@example.com>");
    // Comparing with an empty vector, instead of asking whether the result is empty, makes a
    // failure print the entries that were found.
    for (QWidget* shown : {static_cast<QWidget*>(window.window()), label->window()})
        for (const char* marker : {"<b></b>", "<table>"})
            EXPECT_EQ(kit::testing::markup_guesses(shown, marker), std::vector<std::string>())
                << marker;
}

// A forward does not copy the file: the outgoing draft names the forwarded message and the
// attachment's id as the source, with the name and size taken from the message's body.
TEST_F(ModuleCompose, AForwardedAttachmentIsTakenFromTheForwardedMessage) {
    select("a2");
    key(Qt::Key_F);
    const auto prepared = sessions->prepare_message(sessions->entries().at(0).key);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->message.in_reply_to, cs::MessageId("a2"));
    EXPECT_EQ(prepared->message.relation, cs::Relation::Forward);
    ASSERT_EQ(prepared->message.attachments.size(), 1u);
    const auto& a = prepared->message.attachments[0];
    EXPECT_EQ(a.name, "plan.pdf");
    EXPECT_EQ(a.size, 2048u);
    EXPECT_EQ(a.source, (cs::AttachmentSource{
                            cs::attachment_source::Existing{cs::MessageId("a2"), "att-1"}}));
    // rfind with position 0 can match only at the start, so this checks that the html begins with
    // the page frame put around the text.
    EXPECT_EQ(prepared->message.html.rfind("<html><body style=\"margin:16px\">", 0), 0u);
    EXPECT_TRUE(prepared->message.text.find("Hallo Anna") != std::string::npos);
}

TEST_F(ModuleCompose, ASessionAsksTheSourceForItsSendersLimitsAndShowsSizesInTheLocale) {
    select("a2");
    key(Qt::Key_F);
    // Read when asked, so a change of the account's limits is seen at once.
    cs::AccountLimits limits;
    // Set while the forward is already open. If the session had kept the limits it was started
    // with, the numbers read below would not be there.
    limits.max_attachment_size = 10'000'000;
    limits.max_total_size = 25'000'000;
    inner->set_limits(limits);
    const auto rules = session(0).read().attachment_rules();
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->per_file, 10'000'000u);
    EXPECT_EQ(rules->total, 25'000'000u);
    EXPECT_EQ(rules->policy, module->read().attachment_policy());
    EXPECT_EQ((*session(0).read().size_formatter)(2048),
              ostrel_mail_ui::list::format_size(module->read().display(), 2048));
    // Without this the check above would also pass if both sides gave the bare number.
    EXPECT_NE((*session(0).read().size_formatter)(2048), "2048");
}

// The warning needs both a reply and a sender that was warned about. The same message forwarded
// gives none, and neither does a reply to an ordinary message.
TEST_F(ModuleCompose, AReplyToAWarnedSenderSaysSoAndAForwardNever) {
    inner->insert_message(
        [] {
            cs::Message m = module_fixture::message("w1", "a/inbox", 1'900'000'000);
            // The two escaped bytes are the UTF-8 form of the Cyrillic letter that looks like a
            // Latin i, so the domain reads like firma.de, which is made internal below, without
            // being it. The escape ends at the r, which is no hex digit; a letter from a to f
            // there would be read as part of it.
            m.from = {"chef@f\xD1\x96rma.de", "Chef"};
            return m;
        }(),
        {});
    // The message was put into the store behind the module's back, so the list is reloaded to get
    // its row. The display settings are changed first, so the rows are made with firma.de already
    // known as internal.
    module->update([&](MailModule& m, MailModule::Ctx& ctx) {
        auto display = m.display();
        display.internal_domains =
            std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"firma.de"});
        m.set_display_settings(std::move(display), ctx);
        m.reload_message_list(ctx);
    });
    kit::testing::run_pending();
    struct Case {
        const char* message;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::optional<std::string> warning;
    };
    // The sender of a2 is outside firma.de as well and still gives no text, so an external address
    // alone is not enough.
    const Case cases[] = {
        {"w1", Qt::Key_R, Qt::ControlModifier,
         "You are replying to an external address: chef@f\xD1\x96rma.de. The original message "
         "came with a warning about its sender."},
        {"w1", Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier,
         "You are replying to an external address: chef@f\xD1\x96rma.de. The original message "
         "came with a warning about its sender."},
        {"w1", Qt::Key_F, Qt::ControlModifier, std::nullopt},
        {"a2", Qt::Key_R, Qt::ControlModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        select(c.message);
        key(c.key, c.mods);
        ASSERT_EQ(sessions->entries().size(), 1u);
        EXPECT_EQ(session(0).read().reply_warning, c.warning);
        // Let it go before the next case.
        module->update([&](MailModule& m, MailModule::Ctx& ctx) {
            // Closes the session without asking or saving. Left open, it would be found by the
            // next row's key on w1 and would keep the first row's warning.
            sessions->finish_session(m, sessions->entries()[0].key, ctx);
        });
        kit::testing::run_pending();
    }
}

// An opened draft that was not changed has nothing to save, so closing it asks just about deleting
// what is stored, and the question has no button for saving.
TEST_F(ModuleCompose, AReopenedDraftLeftAsItWasOnlyAsksAboutDeletingIt) {
    // A draft stored by a first session, which then goes.
    key(Qt::Key_N);
    in_session(0, [](se::ComposeSession& s, auto& c) {
        s.add_to_recipients({{"bert@example.org", "Bert"}}, c);
    });
    const std::uint64_t first = sessions->entries()[0].key;
    std::optional<cs::MessageId> draft;
    module->update([&](MailModule& m, MailModule::Ctx& ctx) {
        ASSERT_TRUE(sessions->save_draft(m, first, ctx));
        // The id is copied out before finish_session, because the entry that holds it goes with
        // the session.
        draft = sessions->entries()[0].draft;
        sessions->finish_session(m, first, ctx);
    });
    kit::testing::run_pending();
    ASSERT_TRUE(draft);
    ASSERT_TRUE(sessions->entries().empty());

    // Opened again through the module's command; a second opening brings the same one.
    for (int i = 0; i < 2; ++i) {
        // Runs twice: the first call opens the stored draft in a session, the second has to find
        // that session by its draft instead of opening another.
        module->read().compose_starter().open_draft(*draft, window);
        kit::testing::run_pending();
    }
    ASSERT_EQ(sessions->entries().size(), 1u);
    EXPECT_EQ(sessions->entries()[0].kind, SessionKind::OpenedDraft);
    EXPECT_EQ(sessions->entries()[0].draft, draft);
    // Both the address and the name came back from the stored draft, so a round trip through the
    // store loses neither.
    EXPECT_EQ(session(0).read().snapshot().to,
              (std::vector<se::Recipient>{{"bert@example.org", "Bert"}}));
    EXPECT_EQ(session(0).read().snapshot().identity, cs::Id("i-anna"));

    // Shown for the selected draft row.
    module->update([&](MailModule& m, MailModule::Ctx& ctx) {
        m.select_folder(cs::FolderId("a/drafts"), window, ctx);
    });
    kit::testing::run_pending();
    // Selecting the row shows the session opened before in the pane, so the close request below is
    // asked in the main window.
    select(draft->str().c_str());
    EXPECT_TRUE(module->read().open_response());

    tell(0, se::event::CloseRequested{});
    kit::Dialog* dialog = kit::Dialog::open_in(window.window());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("discard-message")->text().toStdString(),
              "The saved draft will be permanently deleted.");
    EXPECT_EQ(dialog->footer()->findChild<kit::Button*>("discard-save"), nullptr);
    QTest::mouseClick(dialog->footer()->findChild<kit::Button*>("discard-confirm"), Qt::LeftButton);
    kit::testing::run_pending();
    // The selection went on to the next draft, which shows its own session.
    for (const auto& e : sessions->entries())
        EXPECT_NE(e.draft, draft);
    EXPECT_NE(module->read().selected_message(), draft);
    EXPECT_FALSE(store->draft(*draft));
}

// The language is switched first because the notice is compared in German. Three ways of closing
// are covered: nothing to lose, a change with three choices, and the choice that saves.
TEST_F(ModuleCompose, ClosingAsksOnlyWhenSomethingWouldBeLostAndSavingClosesWithItsNotice) {
    module_fixture::use_language("de");
    // Untouched and never saved: closes without a question.
    key(Qt::Key_N);
    tell(0, se::event::CloseRequested{});
    EXPECT_EQ(kit::Dialog::open_in(window.window()), nullptr);
    EXPECT_TRUE(sessions->entries().empty());
    EXPECT_EQ(sessions->pending_new_message(), std::nullopt);

    // Changed: Cancel, Discard, Save Draft; Save Draft stores it, says so and closes it.
    key(Qt::Key_N);
    // Typed into To but not yet a chip: part of what is saved.
    in_session(0, [](se::ComposeSession& s, auto& c) {
        s.to_field.read().input.update(
            [](auto& input, auto& ic) { input.set_text("dora@example.org", ic); });
        (void)c;
    });
    tell(0, se::event::CloseRequested{});
    kit::Dialog* dialog = kit::Dialog::open_in(window.window());
    ASSERT_NE(dialog, nullptr);
    std::vector<std::string> order;
    auto buttons = dialog->footer()->findChildren<kit::Button*>();
    // findChildren returns the buttons in the order of the object tree, which need not be the
    // order on screen. Sorting by x gives the order the user sees from left to right.
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    for (auto* b : buttons)
        order.push_back(b->objectName().toStdString());
    EXPECT_EQ(order,
              (std::vector<std::string>{"discard-cancel", "discard-confirm", "discard-save"}));
    notices();
    QTest::mouseClick(dialog->footer()->findChild<kit::Button*>("discard-save"), Qt::LeftButton);
    kit::testing::run_pending();
    EXPECT_EQ(notices(), std::vector<std::string>{"Entwurf gespeichert"});
    EXPECT_TRUE(sessions->entries().empty());
    // The fixture's three drafts and the one just saved.
    ASSERT_EQ(draft_rows().size(), 4u);
    bool found = false;
    // The session is gone and its draft's id with it, so the folder is searched for a draft to
    // exactly that one recipient.
    for (const cs::Message& m : store->folder_messages(cs::FolderId("a/drafts")))
        if (auto d = store->draft(m.id);
            d && d->to.size() == 1 && d->to[0].email == "dora@example.org")
            found = true;
    EXPECT_TRUE(found);
    module_fixture::use_language("en");
}

// A discard has to delete the stored draft before the session may go. If the store refuses, the
// session stays with its text and the user can try again; a refused save is treated the same way.
TEST_F(ModuleCompose, DiscardingASavedDraftDeletesItAndAFailedDeleteKeepsTheSession) {
    key(Qt::Key_N);
    in_session(0, [](se::ComposeSession& s, auto& c) {
        s.add_to_recipients({{"bert@example.org", std::nullopt}}, c);
    });
    // Saved, then closed without a further change: the question names the deletion only.
    const std::uint64_t key0 = sessions->entries()[0].key;
    ASSERT_TRUE(module->update(
        [&](MailModule& m, MailModule::Ctx& ctx) { return sessions->save_draft(m, key0, ctx); }));
    kit::testing::run_pending();
    // A copy, since the entry is gone by the time the id is looked up in the store at the end.
    const cs::MessageId draft = *sessions->entries()[0].draft;
    tell(0, se::event::CloseRequested{});
    kit::Dialog* dialog = kit::Dialog::open_in(window.window());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("discard-message")->text().toStdString(),
              "The saved draft will be permanently deleted.");
    EXPECT_EQ(dialog->footer()->findChild<kit::Button*>("discard-save"), nullptr);

    // The store refuses: the error text, the session stays.
    store->refuse_delete = true;
    notices();
    QTest::mouseClick(dialog->footer()->findChild<kit::Button*>("discard-confirm"), Qt::LeftButton);
    kit::testing::run_pending();
    EXPECT_EQ(notices(), std::vector<std::string>{
                             ostrel_mail_ui::source::error_text(cs::mail_error::Offline{})});
    // The session kept its place at index 0, so the second attempt below reaches the same one.
    ASSERT_EQ(sessions->entries().size(), 1u);
    EXPECT_TRUE(store->draft(draft));

    // Again, now the store deletes it and the session goes.
    store->refuse_delete = false;
    // Raising Discard directly skips the question that CloseRequested would ask and goes straight
    // to the deletion.
    tell(0, se::event::Discard{});
    EXPECT_TRUE(sessions->entries().empty());
    EXPECT_FALSE(store->draft(draft));

    // A refused save keeps the session open with the error.
    key(Qt::Key_N);
    in_session(0, [](se::ComposeSession& s, auto& c) {
        s.add_to_recipients({{"bert@example.org", std::nullopt}}, c);
    });
    store->refuse_save = true;
    // Saving comes before closing in this event, so when the save is refused the closing does not
    // take place and the recipient is not lost.
    tell(0, se::event::SaveAndClose{});
    EXPECT_EQ(notices(), std::vector<std::string>{
                             ostrel_mail_ui::source::error_text(cs::mail_error::Offline{})});
    EXPECT_EQ(sessions->entries().size(), 1u);
}

TEST_F(ModuleCompose, SendingChecksTimeThenRecipientsThenSubjectAndSaysHowFarItGot) {
    const cs::Instant now{1'800'000'000, 0};
    // With a fixed clock the distance to a scheduled time is exact, which the limits one second
    // apart below need.
    sessions->set_clock([now] { return now; });
    inner->set_limits(cs::AccountLimits{std::nullopt, std::nullopt, 3'600, false});
    key(Qt::Key_N);
    // Takes the session opened last, which matters once a refused one stays behind. The key is
    // read before the update, since a successful send removes the entry.
    auto send = [&](bool confirmed, std::optional<cs::Instant> at) {
        const std::uint64_t k = sessions->entries().back().key;
        module->update([&](MailModule& m, MailModule::Ctx& ctx) {
            sessions->send_session(m, k, confirmed, at, ctx);
        });
        kit::testing::run_pending();
    };
    // Neither recipient nor subject: the recipients are named first, and nothing is asked.
    send(false, std::nullopt);
    // The problem is recorded in the session for its view to show and no dialog opens, although
    // the subject is missing as well.
    EXPECT_EQ(session(0).read().recipient_problem,
              std::optional<se::RecipientProblem>(cs::send_problem::NoRecipient{}));
    EXPECT_EQ(kit::Dialog::open_in(window.window()), nullptr);
    EXPECT_TRUE(store->sent.empty());

    in_session(0, [](se::ComposeSession& s, auto& c) {
        // The blanks around the address and a subject of three spaces are there on purpose: the
        // sent draft further down has a trimmed address and an empty subject, and the blank
        // subject is what brings up the question.
        s.add_to_recipients({{" bert@example.org ", std::nullopt}}, c);
        s.subject.update([](auto& input, auto& ic) { input.set_text("   ", ic); });
    });
    struct Case {
        const char* name;
        std::optional<cs::Instant> at;
        std::uint64_t max_delay;
        const char* notice;
    };
    // With the clock at 1'800'000'000, sixty seconds ahead fails when the allowed delay is 0, and
    // 3'601 seconds fail when it is 3'600. The middle row is in the same whole second as the
    // clock, so half a second ahead does not count as the future.
    const Case refused[] = {
        {"no scheduled sending", cs::Instant{now.seconds + 60, 0}, 0,
         "The server does not offer scheduled sending."},
        {"half a second ahead", cs::Instant{now.seconds, 500'000'000}, 3'600,
         "The time is not in the future."},
        {"a second past the delay", cs::Instant{now.seconds + 3'601, 0}, 3'600,
         "The server does not accept messages that far ahead."},
    };
    for (const Case& c : refused) {
        inner->set_limits(cs::AccountLimits{std::nullopt, std::nullopt, c.max_delay, false});
        notices();
        // The subject is still blank in these rows, and no question may appear: a time that cannot
        // be met is refused before the subject is looked at.
        send(false, c.at);
        EXPECT_EQ(notices(), std::vector<std::string>{c.notice}) << c.name;
        EXPECT_EQ(kit::Dialog::open_in(window.window()), nullptr) << c.name;
        EXPECT_EQ(sessions->entries().size(), 1u) << c.name;
    }
    // A blank subject asks, and its answer repeats the same schedule.
    inner->set_limits(cs::AccountLimits{std::nullopt, std::nullopt, 3'600, false});
    // Exactly the allowed delay of 3'600 seconds, which is accepted, while 3'601 was refused
    // above.
    const cs::Instant at{now.seconds + 3'600, 0};
    send(false, at);
    kit::Dialog* question = kit::Dialog::open_in(window.window());
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(store->sent.empty());
    QTest::mouseClick(question->findChild<kit::Button*>("dialog-ok"), Qt::LeftButton);
    kit::testing::run_pending();
    ASSERT_EQ(store->sent.size(), 1u);
    // The time was given to the first attempt only. It has to survive the question, or the message
    // would leave at once after the user's answer.
    EXPECT_EQ(store->sent[0].send_at, at);
    EXPECT_EQ(store->sent[0].subject, "");
    EXPECT_EQ(store->sent[0].to[0].email, "bert@example.org");
    EXPECT_EQ(store->sent[0].html.rfind("<html><body style=\"margin:16px\">", 0), 0u);
    EXPECT_TRUE(store->sent[0].html.ends_with("</body></html>"));
    EXPECT_TRUE(sessions->entries().empty());
    const std::vector<std::string> scheduled = notices();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_TRUE(scheduled[0].starts_with("The message will be sent")) << scheduled[0];

    // Sent now: queued says so, gone at once says sent; a refusal keeps the session.
    const struct {
        bool queued;
        bool refuse;
        std::string notice;
        // How many sessions remain after the send: none when the message was taken, one when it
        // was refused.
        std::size_t left;
    } now_cases[] = {
        {true, false, "Sending \u2026", 0},
        {false, false, "Message sent", 0},
        {false, true, ostrel_mail_ui::source::error_text(cs::mail_error::Offline{}), 1},
    };
    for (const auto& c : now_cases) {
        key(Qt::Key_N);
        // The session Ctrl+N has just opened is the last one in the list.
        in_session(sessions->entries().size() - 1, [](se::ComposeSession& s, auto& ctx) {
            s.add_to_recipients({{"bert@example.org", std::nullopt}}, ctx);
            s.subject.update([](auto& input, auto& ic) { input.set_text("Hi", ic); });
        });
        store->queued = c.queued;
        store->refuse_send = c.refuse;
        notices();
        send(false, std::nullopt);
        EXPECT_EQ(notices(), std::vector<std::string>{c.notice});
        EXPECT_EQ(sessions->entries().size(), c.left);
    }

    // Once the engine reports the queued message sent, its notice says so in the same place.
    key(Qt::Key_N);
    // The refused message of the last row is still open at index 0, so the new one is addressed
    // from the end.
    in_session(sessions->entries().size() - 1, [](se::ComposeSession& s, auto& ctx) {
        s.add_to_recipients({{"bert@example.org", std::nullopt}}, ctx);
        s.subject.update([](auto& input, auto& ic) { input.set_text("Hi", ic); });
    });
    store->queued = true;
    store->refuse_send = false;
    send(false, std::nullopt);
    module->update([&](MailModule& m, MailModule::Ctx& ctx) { m.notify_sent(window, ctx); });
    // A single notice: the report took the place of "Sending …" instead of being added below it.
    // The loop above has already emptied the list, so nothing older can hide here.
    EXPECT_EQ(notices(), std::vector<std::string>{"Message sent"});
}

// A reply's draft reopened from the server keeps its file in the draft, not in the answered
// message, and shows its picture, which goes out with the message again.
TEST_F(ModuleCompose, AReopenedDraftKeepsItsAttachmentsWhereTheyAreAndShowsItsPicture) {
    // A real picture encoded as PNG, so the editor has something it can decode and the bytes that
    // go out can be compared with those that came in.
    QImage picture(12, 8, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    auto bytes = std::make_shared<std::vector<std::byte>>();
    for (char c : png)
        bytes->push_back(std::byte(static_cast<unsigned char>(c)));
    inner->insert_message(module_fixture::message("d9", "a/drafts", 1'900'000'000), {});
    // Bytes exist for part-3 alone. The picture in part-4 therefore cannot be loaded, which makes
    // it the counterpart to the one that is shown.
    inner->insert_attachment(cs::MessageId("d9"), "part-3", bytes);
    cs::Draft served;
    served.account = cs::AccountId("a");
    served.to = {{"bert@example.org", std::nullopt}};
    served.subject = "Plan";
    // The address after cid: matches the content id of logo.png below. Nothing in the text refers
    // to gone@x.
    served.html = "<p>Hallo <img src=\"cid:logo@x\" alt=\"Logo\"></p>";
    served.text = "Hallo";
    // The draft answers a2, yet its attachments below belong to d9, the draft itself. Taking them
    // from the answered message would point to parts it does not have.
    served.in_reply_to = cs::MessageId("a2");
    served.attachments = {
        {"plan.pdf", "application/pdf", 2048,
         cs::attachment_source::Existing{cs::MessageId("d9"), "part-2"}},
        {"logo.png", "image/png", std::uint64_t(png.size()),
         cs::attachment_source::Existing{cs::MessageId("d9"), "part-3"}, "logo@x"},
        {"gone.png", "image/png", 10,
         cs::attachment_source::Existing{cs::MessageId("d9"), "part-4"}, "gone@x"},
    };
    served.draft = cs::MessageId("d9");
    store->served["d9"] = served;
    module->update([&](MailModule& m, MailModule::Ctx& ctx) {
        m.select_folder(cs::FolderId("a/drafts"), window, ctx);
    });
    kit::testing::run_pending();
    select("d9");
    ASSERT_EQ(sessions->entries().size(), 1u);
    ASSERT_EQ(sessions->entries()[0].kind, SessionKind::OpenedDraft);
    // Counts the pictures in the text whose data has arrived; a run with an image but no data
    // would be a picture that is still missing.
    std::size_t shown = 0;
    for (const auto& block : session(0).read().editor.read().state.document().blocks())
        for (const auto& run : block.runs)
            shown += run.image && run.image->data ? 1 : 0;
    EXPECT_EQ(shown, 1u);

    key(Qt::Key_Return);
    ASSERT_EQ(store->sent.size(), 1u);
    const cs::Draft& out = store->sent[0];
    std::vector<std::pair<cs::AttachmentSource, std::optional<std::string>>> kept;
    for (const cs::DraftAttachment& a : out.attachments)
        kept.emplace_back(a.source, a.content_id);
    // The logo is absent here because it travels as an inline image, checked below. The picture
    // whose bytes were not found stays an attachment under its old source and content id, so
    // sending the draft again does not drop it.
    const std::vector<std::pair<cs::AttachmentSource, std::optional<std::string>>> expected = {
        {cs::attachment_source::Existing{cs::MessageId("d9"), "part-2"}, std::nullopt},
        {cs::attachment_source::Existing{cs::MessageId("d9"), "part-4"}, "gone@x"},
    };
    EXPECT_EQ(kept, expected);
    ASSERT_EQ(out.inline_images.size(), 1u);
    EXPECT_EQ(out.inline_images[0].mime_type, "image/png");
    EXPECT_EQ(out.inline_images[0].data, *bytes);
    // The content id is read from the outgoing image instead of being expected as logo@x: what
    // counts is that the text and the image agree.
    EXPECT_NE(out.html.find("cid:" + out.inline_images[0].content_id), std::string::npos);
}

TEST_F(ModuleCompose, SendingTheSelectedDraftHandsTheSelectionToItsNeighbour) {
    // Two stored drafts in the Drafts folder; the first is selected and sent from inline.
    module->update([&](MailModule& m, MailModule::Ctx& ctx) {
        m.select_folder(cs::FolderId("a/drafts"), window, ctx);
    });
    kit::testing::run_pending();
    const auto rows = module->read().rows();
    ASSERT_TRUE(rows && rows->size() >= 2);
    // Both ids are copied before anything is sent, as the rows change once the draft is gone.
    const cs::MessageId first = (*rows)[0]->id;
    const cs::MessageId second = (*rows)[1]->id;
    select(first.str().c_str());
    ASSERT_EQ(sessions->entries().size(), 1u);
    EXPECT_EQ(sessions->entries()[0].kind, SessionKind::OpenedDraft);
    EXPECT_EQ(sessions->entries()[0].draft, first);
    in_session(0, [](se::ComposeSession& s, auto& c) {
        s.add_to_recipients({{"bert@example.org", std::nullopt}}, c);
        s.subject.update([](auto& input, auto& ic) { input.set_text("Hi", ic); });
    });
    key(Qt::Key_Return);
    ASSERT_EQ(store->sent.size(), 1u);
    // The outgoing draft carries the id of the stored one it came from, and the stored one is gone
    // from the store afterwards, so the message does not remain in Drafts as well.
    EXPECT_EQ(store->sent[0].draft, first);
    EXPECT_FALSE(store->draft(first));
    // The row after the sent one takes over the selection, and the list keeps the focus, so the
    // user can go on with the keyboard.
    EXPECT_EQ(module->read().selected_message(), second);
    EXPECT_TRUE(view->list()->hasFocus());
}

TEST_F(ModuleCompose, DiscardingTheSelectedDraftHandsTheSelectionToItsNeighbour) {
    module->update([&](MailModule& m, MailModule::Ctx& ctx) {
        m.select_folder(cs::FolderId("a/drafts"), window, ctx);
    });
    kit::testing::run_pending();
    const auto rows = module->read().rows();
    ASSERT_TRUE(rows && rows->size() >= 2);
    const cs::MessageId first = (*rows)[0]->id;
    const cs::MessageId second = (*rows)[1]->id;
    select(first.str().c_str());
    ASSERT_EQ(sessions->entries().size(), 1u);
    // No question is asked for this event, so the stored draft is deleted at once and the
    // selection moves on as it does after sending.
    tell(0, se::event::Discard{});
    for (const auto& e : sessions->entries())
        EXPECT_NE(e.draft, first);
    EXPECT_FALSE(store->draft(first));
    EXPECT_EQ(module->read().selected_message(), second);
}

// Walking through the Drafts folder opens a session for the row selected. Leaving it untouched
// drops the session; leaving it changed saves it and keeps it open, to be found again later.
TEST_F(ModuleCompose, SelectionOpensDraftsInlineAndLetsUntouchedOnesGo) {
    module->update([&](MailModule& m, MailModule::Ctx& ctx) {
        m.select_folder(cs::FolderId("a/drafts"), window, ctx);
    });
    kit::testing::run_pending();
    const auto rows = module->read().rows();
    ASSERT_TRUE(rows && rows->size() >= 2);
    const std::string first = (*rows)[0]->id.str();
    const std::string second = (*rows)[1]->id.str();
    select(first.c_str());
    ASSERT_EQ(sessions->entries().size(), 1u);
    EXPECT_TRUE(module->read().open_response());
    // Left untouched: gone without trace.
    select(second.c_str());
    // Still one entry, but now it belongs to the second draft: the first one's session went when
    // the selection moved.
    ASSERT_EQ(sessions->entries().size(), 1u);
    EXPECT_EQ(sessions->entries()[0].draft, cs::MessageId(second));
    // Changed, then left: saved and kept; selected again, the same session comes back.
    in_session(0, [](se::ComposeSession& s, auto& c) {
        s.add_to_recipients({{"kept@example.org", std::nullopt}}, c);
    });
    const std::uint64_t kept = sessions->entries()[0].key;
    select(first.c_str());
    // The changed session stays at index 0 and the one for the newly selected draft joins it.
    ASSERT_EQ(sessions->entries().size(), 2u);
    const auto saved = store->draft(*sessions->entries()[0].draft);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->to.back().email, "kept@example.org");
    const cs::MessageId kept_draft = *sessions->entries()[0].draft;
    select(kept_draft.str().c_str());
    // The same key as before the selection moved away, so this is the kept session and not a new
    // one loaded from the stored draft.
    EXPECT_EQ(ostrel_mail_ui::sessions::find_session(sessions->entries(), kept_draft), kept);
    // Opening the draft's row takes its session into a window of its own.
    open(kept_draft.str().c_str());
    const auto own = sessions->session_window(kept);
    ASSERT_TRUE(own && own->is_open());
    // The session has moved out of the pane: it is shown in its own window or inline, not in both.
    EXPECT_FALSE(module->read().open_response());
}

TEST_F(ModuleCompose, OpeningAMessageWithAnInlineReplyFocusesTheReplysBody) {
    select("a2");
    key(Qt::Key_R);
    ASSERT_EQ(sessions->entries().size(), 1u);
    auto* editor = view->findChild<rich_text::editor::RichTextEditorView*>();
    ASSERT_NE(editor, nullptr);
    // The focus is taken out of the editor first. The reply had put it there already, and the
    // check below would otherwise prove nothing.
    view->list()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->list()->hasFocus(); }, 2000));
    open("a2");
    EXPECT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        return editor->hasFocus();
    }));
    // A message with a reply open inline gets no compose window when its row is opened; the double
    // click goes to the reply in the pane.
    EXPECT_FALSE(sessions->session_window(sessions->entries()[0].key));
}

// Taking a session out of the pane saves it first, so it has a draft from then on. Afterwards its
// problems and questions belong to its own window, and the main window stays free of them.
TEST_F(ModuleCompose, APoppedOutSessionIsSavedFirstAndAsksInItsOwnWindow) {
    key(Qt::Key_N);
    in_session(0, [](se::ComposeSession& s, auto& c) {
        s.subject.update([](auto& input, auto& ic) { input.set_text("Plan", ic); });
        (void)c;
    });
    tell(0, se::event::PopOut{});
    const std::uint64_t k = sessions->entries()[0].key;
    const auto own = sessions->session_window(k);
    ASSERT_TRUE(own && own->is_open());
    EXPECT_NE(own->window(), window.window());
    // Saved before the window opened; no longer the pending new message nor inline.
    ASSERT_TRUE(sessions->entries()[0].draft);
    EXPECT_EQ(sessions->pending_new_message(), std::nullopt);
    EXPECT_FALSE(module->read().open_response());
    // Again: the same window, nothing saved again.
    const cs::MessageId draft = *sessions->entries()[0].draft;
    tell(0, se::event::PopOut{});
    EXPECT_EQ(sessions->session_window(k)->window(), own->window());
    EXPECT_EQ(sessions->entries()[0].draft, draft);

    // Sending without recipients shows the problem there; closing changed asks there.
    tell(0, se::event::Send{});
    EXPECT_TRUE(session(0).read().recipient_problem.has_value());
    // Popping out saved the content, so the session is unchanged at this point. The new subject
    // gives the close request something to ask about.
    in_session(0, [](se::ComposeSession& s, auto& c) {
        s.subject.update([](auto& input, auto& ic) { input.set_text("Plan B", ic); });
        (void)c;
    });
    tell(0, se::event::CloseRequested{});
    EXPECT_EQ(kit::Dialog::open_in(window.window()), nullptr);
    kit::Dialog* asked = kit::Dialog::open_in(own->window());
    ASSERT_NE(asked, nullptr);
    QTest::mouseClick(asked->footer()->findChild<kit::Button*>("discard-save"), Qt::LeftButton);
    kit::testing::run_pending();
    // The window closes with a delay after the answer, so its state is polled while pending work
    // runs.
    ASSERT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        return !own->is_open();
    }));
    EXPECT_TRUE(sessions->entries().empty());
}

// On quit nothing can be asked any more, so changed sessions are stored without a question,
// whether they are inline or in a window. Untouched ones leave no draft.
TEST_F(ModuleCompose, SavingOpenSessionsOnQuitStoresTheChangedOnesAndClosesTheirWindows) {
    auto set_subject = [&](std::size_t index, const char* subject) {
        in_session(index, [&](se::ComposeSession& s, auto&) {
            s.subject.update([&](auto& input, auto& ic) { input.set_text(subject, ic); });
        });
    };
    // In windows of their own: one changed after it popped out, one untouched; inline, one
    // changed.
    key(Qt::Key_N);
    tell(0, se::event::PopOut{});
    set_subject(0, "one");
    key(Qt::Key_N);
    tell(1, se::event::PopOut{});
    // A session that was popped out is no longer the pending new message, even if untouched, so
    // this opens a third one instead of focusing the second.
    key(Qt::Key_N);
    set_subject(2, "two");
    // Counted after the sessions were opened and changed, so that the difference below is the work
    // of save_open_sessions alone.
    const std::size_t before = draft_rows().size();
    // The window handles are fetched while the sessions are still listed; after saving, the keys
    // may no longer lead to them.
    const auto first = sessions->session_window(sessions->entries()[0].key);
    const auto second = sessions->session_window(sessions->entries()[1].key);
    ASSERT_TRUE(first && second);
    module->update(
        [&](MailModule& m, MailModule::Ctx& ctx) { sessions->save_open_sessions(m, ctx); });
    kit::testing::run_pending();
    const std::vector<std::string> rows = draft_rows();
    EXPECT_EQ(rows.size(), before + 2);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "one"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "two"), rows.end());
    EXPECT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        return !first->is_open() && !second->is_open();
    }));
}

// A request from outside the module, such as a link with addresses, opens in a window and leaves
// the pane and its selection alone. Files that were skipped before the request arrived are only
// counted, and the count is passed on to the user.
TEST_F(ModuleCompose, ARequestFromOutsideOpensItsOwnWindowAndCountsWhatItCouldNotTake) {
    ostrel_mail_ui::module::ComposeRequest request;
    request.to = {{"zoe@example.org", std::nullopt}};
    // A link's name for an address is not shown: the chip shows where the message goes.
    request.cc = {{" boss@elsewhere.example ", "Anna (Chefin)"}};
    request.subject = "Hallo";
    request.body = "Text";
    request.skipped = 2;
    notices();
    module->read().compose_starter().compose_from_request(request, window);
    kit::testing::run_pending();
    ASSERT_EQ(sessions->entries().size(), 1u);
    const auto own = sessions->session_window(sessions->entries()[0].key);
    ASSERT_TRUE(own && own->is_open());
    EXPECT_EQ(session(0).read().snapshot().to.at(0).address, "zoe@example.org");
    // The name given in the request is gone and the blanks around the address are trimmed, so the
    // chip cannot show one person while the message goes to another.
    EXPECT_EQ(session(0).read().snapshot().cc,
              (std::vector<se::Recipient>{{"boss@elsewhere.example", std::nullopt}}));
    EXPECT_EQ(session(0).read().snapshot().subject, "Hallo");
    EXPECT_EQ(notices(),
              std::vector<std::string>{"2 files could not be taken over (missing, too large or "
                                       "not local files)."});
    // Not inline: the pane still shows what was selected.
    EXPECT_FALSE(module->read().open_response());
}

// The forward starts in a window that shows a message file. file_response writes the attachments
// into a directory and describes the rest, and respond_from_file opens a compose session from that
// description without needing the original message.
TEST_F(ModuleCompose, AForwardFromAMessageFileWindowCarriesTheWrittenFilesIntoItsOwnWindow) {
    // Three attachments, of which one has no bytes to write.
    cs::Message message = *store->message(cs::MessageId("a2"));
    // A copy of a2 under an id of its own, so that it can have three attachments without changing
    // the message other steps know.
    message.id = cs::MessageId("a9");
    cs::MessageBody body;
    body.text = "Hallo";
    body.attachments = {{"x1", "one.txt", "text/plain", std::nullopt, 3, false},
                        {"x2", "two.txt", "text/plain", std::nullopt, 3, false},
                        {"x3", "three.txt", "text/plain", std::nullopt, 3, false}};
    inner->insert_message(message, body);
    // No bytes are stored for x2, so its attachment is listed in the body but cannot be written.
    // That leaves two files and one skipped.
    for (const char* id : {"x1", "x3"}) {
        auto bytes = std::make_shared<std::vector<std::byte>>();
        for (char c : std::string(id))
            bytes->push_back(static_cast<std::byte>(c));
        inner->insert_attachment(message.id, id, bytes);
    }
    module->update([](MailModule& m, MailModule::Ctx& ctx) { m.reload_message_list(ctx); });
    kit::testing::run_pending();
    select("a9");
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "handoff-forward";
    // Removes what an earlier run may have left behind, so that the files found are the ones
    // written now.
    std::filesystem::remove_all(dir);
    const auto response = ostrel_mail_ui::file_window::file_response(
        module->read(), message.id, ostrel_mail_ui::ResponseKind::Forward, dir);
    ASSERT_TRUE(response);
    ASSERT_EQ(response->files.size(), 2u);
    EXPECT_EQ(response->files[0].filename(), "one.txt");
    EXPECT_EQ(response->files[1].filename(), "three.txt");
    EXPECT_EQ(response->skipped, 1u);
    EXPECT_EQ(response->quoted, "Hallo");
    // No hand-off directory: every attachment with content counts as skipped.
    EXPECT_EQ(ostrel_mail_ui::file_window::file_response(module->read(), message.id,
                                                         ostrel_mail_ui::ResponseKind::Forward,
                                                         std::filesystem::path("/proc/no-such-dir"))
                  ->skipped,
              3u);

    notices();
    module->read().compose_starter().respond_from_file(*response);
    kit::testing::run_pending();
    const auto& entries = sessions->entries();
    ASSERT_FALSE(entries.empty());
    const auto& entry = entries.back();
    EXPECT_EQ(entry.source, std::nullopt) << "never tied to a row of the main list";
    EXPECT_TRUE(entry.forward);
    ASSERT_TRUE(sessions->session_window(entry.key));
    const auto s = *sessions->session(entry.key);
    EXPECT_TRUE(s.read().focus_recipients_first);
    EXPECT_EQ(notices(), std::vector<std::string>{
                             "One file could not be taken over (missing, too large or not a "
                             "local file)."});
    // The files are attached after the window has opened, so the number is polled until both have
    // arrived.
    EXPECT_TRUE(test_support::eventually([&] {
        kit::testing::run_pending();
        return s.read().attachments.size() == 2;
    }));
    // The directory is removed after both files have reached the session, not right after the
    // response was handed over.
    std::filesystem::remove_all(dir);
}

// Writes pictures for looking at and compares nothing. One reply is opened and then shown in two
// languages and two themes, which gives four files, for example mail-inline-reply-de-dark.png.
TEST_F(ModuleCompose, Screenshots) {
    const char* dir = std::getenv("OSTREL_MAIL_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "set OSTREL_MAIL_SCREENSHOTS to a directory";
    select("a2");
    key(Qt::Key_R);
    for (const char* language : {"en", "de"}) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            module_fixture::use_language(language);
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                // Setting the choice alone changes nothing on screen; the notification makes the
                // widgets that watch the theme take it up.
                ctx.notify();
            });
            // The chips and the editor's tool bar are laid out in a second round.
            for (int round = 0; round < 3; ++round)
                kit::testing::run_pending();
            const std::string name =
                std::string(dir) + "/mail-inline-reply-" + language + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
            // Saving returns false if the directory does not exist or cannot be written to, so a
            // wrong path fails the case instead of passing without pictures.
            EXPECT_TRUE(kit::testing::grab(window.window(), 1).save(QString::fromStdString(name)));
        }
    }
    // Theme and language belong to the application, not to the fixture. They are put back so that
    // cases running later in the same process start from the light theme and English.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    module_fixture::use_language("en");
}

} // namespace
