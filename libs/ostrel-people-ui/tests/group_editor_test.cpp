// The contact-list editor in a real window, opened by the module: what a new and an existing
// list show, a blank name refused by button and by Enter until the next keystroke, members
// saved in the list's order, a member whose contact is gone counted but dropped, one of another
// account refused; and, against the fake contacts server with the real sync thread, a list made
// here arriving with its members.
#include "people_store.hpp"
#include "qt_app.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <contacts_test_server/fake_contacts_server.hpp>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostrel_people_ui/group_editor.hpp>
#include <ostrel_people_ui/people_module.hpp>
#include <ostrel_ui/form_field/form_field.hpp>
#include <test_support/eventually.hpp>
#include <thread>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

// The environment passes to googletest, which sets it up before the first test and deletes it at
// the end.
testing::Environment* const env = testing::AddGlobalTestEnvironment(
    new qt_app::Environment("ostrel_people_ui_group_editor_test"));

using namespace people_store;
namespace pm = ostrel_people_ui::module;
namespace ge = ostrel_people_ui::group_editor;
namespace kit = ui_kit::widgets;
using pm::PeopleModule;
using namespace std::chrono_literals;

// A window with the module's editors opening in it.
struct Window {
    std::unique_ptr<kit::Root> root = std::make_unique<kit::Root>();
    QWidget* content = new QWidget;

    Window() {
        root->set_content(content);
        root->resize(900, 700);
        root->show();
        QApplication::setActiveWindow(root.get());
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow. A window that fails to become active is reported and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(root.get()));
        kit::testing::run_pending();
    }
    ~Window() {
        // Dialogs are cancelled one after another until none is left, before the root they belong
        // to is destroyed. The loop relies on open_in no longer returning a dialog once it has
        // been cancelled.
        while (kit::Dialog* dialog = kit::Dialog::open_in(root.get()))
            dialog->cancel();
        root.reset();
        kit::testing::run_pending();
    }
    kit::Dialog* dialog() const { return kit::Dialog::open_in(root.get()); }
    // Finds the editor by object name inside the open dialog. The result is null when no dialog is
    // open, when it has no such child, or when that child is of another type, since dynamic_cast
    // passes a null pointer through.
    ge::GroupEditorView* editor() const {
        kit::Dialog* d = dialog();
        return d ? dynamic_cast<ge::GroupEditorView*>(d->findChild<QWidget*>("group-editor"))
                 : nullptr;
    }
};

// Holds the store, the module and the window of one test. SetUp sets just the language, so a test
// fills the store first and then calls start().
struct GroupEditorTest : ::testing::Test {
    Store store;
    std::optional<ui_kit::Handle<PeopleModule>> module;
    std::optional<Window> window;
    std::vector<pm::Notice> notices;
    std::vector<ui_kit::Subscription> subscriptions;

    void SetUp() override { qt_app::use_language("de"); }
    // The window goes first, while the module and the store that its dialogs work with are still
    // alive.
    void TearDown() override { window.reset(); }

    // The module and the window, after the contacts are made.
    void start() {
        module = PeopleModule::create(ui_kit::App::current(), store.handle, {});
        // The subscription is kept in the fixture, so notices collects everything from start() to
        // the end of the test.
        subscriptions.push_back(ui_kit::subscribe<pm::Notice>(
            *module, [this](const pm::Notice& e) { notices.push_back(e); }));
        window.emplace();
        // The module opens its editors in this widget, so the window has to be built before this
        // call.
        module->update([&](PeopleModule& m, auto&) { m.set_window(window->content); });
    }
    // Runs an action on the module and then the work it queued, so a test can look at the dialog
    // or the store right after the call.
    void run(const std::function<void(PeopleModule&, PeopleModule::Ctx&)>& fn) {
        module->update([&](PeopleModule& m, PeopleModule::Ctx& ctx) { fn(m, ctx); });
        kit::testing::run_pending();
    }
    // Looks the editor up anew on each call, because every opening makes a new one and a saved
    // reference would dangle after closing. With no editor open it throws, which googletest
    // reports as a failure of the test, instead of following a null pointer.
    ge::GroupEditorView& editor() {
        ge::GroupEditorView* view = window->editor();
        if (!view)
            throw std::runtime_error("no group editor open");
        return *view;
    }
    // qobject_cast accepts null and returns null, so a widget that was not found gives an empty
    // string. The comparison then fails with a readable message. Check boxes and push buttons
    // share the second branch.
    std::string text(const QWidget* w) {
        if (const auto* label = qobject_cast<const QLabel*>(w))
            return label->text().toStdString();
        if (const auto* box = qobject_cast<const QAbstractButton*>(w))
            return box->text().toStdString();
        return {};
    }
    // The error line under the name; empty while it is hidden.
    std::string name_error() {
        // isVisible() is also false while a parent is hidden, so this reports what the user can
        // really see.
        auto* line = editor().name_field()->findChild<QWidget*>("form-field-error");
        if (!line || !line->isVisible())
            return {};
        return text(line->findChild<QLabel*>("form-field-error-text"));
    }
    std::vector<std::string> box_labels() {
        std::vector<std::string> out;
        for (QCheckBox* box : editor().member_boxes())
            out.push_back(text(box));
        return out;
    }
    // Follows the same order as box_labels(), so equal positions in the two lists mean the same
    // row.
    std::vector<bool> checked() {
        std::vector<bool> out;
        for (QCheckBox* box : editor().member_boxes())
            out.push_back(box->isChecked());
        return out;
    }
    // Sends a real press and release to the middle of the button, so the click passes through the
    // widget's event handling and a disabled button does not react.
    void click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        kit::testing::run_pending();
    }
    // On the indicator: a box takes clicks on its indicator and label only.
    void click_member(const std::string& label) {
        // The first box with the label is taken. Labels need not be unique, so a test that uses
        // this should give its contacts different names.
        for (QCheckBox* box : editor().member_boxes())
            if (text(box) == label) {
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
                kit::testing::run_pending();
                return;
            }
        // FAIL returns from this helper alone, and the test continues with the box unclicked.
        FAIL() << "no box " << label;
    }
    // Keys are added to what the field already holds: "T" typed after three spaces gives "   T".
    void type(const char* keys) {
        QTest::keyClicks(editor().name_input(), keys);
        kit::testing::run_pending();
    }
};

TEST_F(GroupEditorTest, ANewListStartsEmptyAndAListOpensWithItsNameAndMembers) {
    const std::string anna = store.person(kOwn, "Anna", "Berg");
    const std::string bernd = store.person(kOwn, "Bernd", "Both");
    const std::string team = store.group("Team", {bernd});
    start();
    struct Case {
        const char* language;
        bool existing;
        const char* title;
        const char* count;
        const char* button;
    };
    for (const Case& c :
         {Case{"en", false, "New Contact List", "No one selected", "Create"},
          Case{"de", false, "Neue Verteilerliste", "Niemand ausgewählt", "Anlegen"},
          Case{"en", true, "Edit Contact List", "1 member selected", "Save"},
          Case{"de", true, "Verteilerliste bearbeiten", "1 Mitglied ausgewählt", "Speichern"}}) {
        SCOPED_TRACE(std::string(c.language) + (c.existing ? " existing" : " new"));
        // The language is chosen before the editor opens, so each dialog is built with the texts
        // of its own round.
        qt_app::use_language(c.language);
        if (c.existing)
            run([&](PeopleModule& m, auto& ctx) { m.open_group_editor(store->group(team), ctx); });
        else
            run([](PeopleModule& m, auto& ctx) { m.new_group(ctx); });
        ASSERT_NE(window->dialog(), nullptr);
        // The dialog on screen and the one the module remembers have to be the same object.
        EXPECT_EQ(window->dialog(), module->read().editor());
        EXPECT_EQ(text(window->dialog()->findChild<QLabel*>("dialog-title")), c.title);
        EXPECT_EQ(editor().name_input()->text().toStdString(), c.existing ? "Team" : "");
        EXPECT_EQ(box_labels(), (std::vector<std::string>{"Berg, Anna", "Both, Bernd"}));
        // Bernd is the sole member of the list and stands second, so his box alone follows
        // c.existing.
        EXPECT_EQ(checked(), (std::vector<bool>{false, c.existing}));
        EXPECT_EQ(text(editor().count()), c.count);
        EXPECT_EQ(editor().save_button()->text().toStdString(), c.button);
        EXPECT_EQ(editor().member_boxes()[1]->objectName().toStdString(), "group-member-1");
        // The name has the focus once the dialog is drawn.
        ASSERT_TRUE(test_support::eventually(
            [&] {
                // The focus is set by queued work, so each probe has to run that work itself.
                // Waiting without it would just use up the five seconds.
                kit::testing::run_pending();
                return QApplication::focusWidget() == editor().name_input();
            },
            5s));
        // Cancel saves nothing.
        click(editor().cancel_button());
        EXPECT_EQ(window->dialog(), nullptr);
        EXPECT_EQ(store->groups().size(), 1u);
        // The members are compared too, because an unchanged number of lists would not show that
        // the existing one was altered.
        EXPECT_EQ(store->group(team)->members, std::vector<std::string>{bernd});
    }
    (void)anna;
}

// Three spaces are not an empty string, so the refusal must come from a check that ignores blanks.
// Both ways of saving, the button and Enter, have to pass through it.
TEST_F(GroupEditorTest, ABlankNameKeepsTheDialogOpenUntilOneCharacterIsTyped) {
    store.person(kOwn, "Anna", "Berg");
    start();
    for (const bool by_key : {false, true}) {
        SCOPED_TRACE(by_key ? "enter" : "button");
        run([](PeopleModule& m, auto& ctx) { m.new_group(ctx); });
        type("   ");
        if (by_key) {
            kit::testing::press(editor().name_input(), "enter");
            kit::testing::run_pending();
        } else {
            click(editor().save_button());
        }
        ASSERT_NE(window->dialog(), nullptr);
        EXPECT_EQ(name_error(), "Bitte einen Namen für die Liste angeben.");
        // The refused text stays as typed and is not trimmed in the field.
        EXPECT_EQ(editor().name_input()->text().toStdString(), "   ");
        EXPECT_TRUE(store->groups().empty());
        // The field now holds "   T". One keystroke hides the error without another attempt to
        // save.
        type("T");
        EXPECT_EQ(name_error(), "");
        window->dialog()->cancel();
        kit::testing::run_pending();
    }
    // A refusal is shown under the field and not as a notice of the module.
    EXPECT_TRUE(notices.empty());
}

TEST_F(GroupEditorTest, MembersAreSavedInListOrderAndTheNavigationShowsTheNewList) {
    const std::string anna = store.person(kOwn, "Anna", "Berg");
    const std::string bernd = store.person(kOwn, "Bernd", "Both");
    const std::string carla = store.person(kPrivate, "Carla", "Adler");
    start();
    run([](PeopleModule& m, auto& ctx) { m.new_group(ctx); });
    EXPECT_EQ(box_labels(),
              (std::vector<std::string>{"Adler, Carla", "Berg, Anna", "Both, Bernd"}));
    // The clicks come in the order Bernd, Carla, Anna, Anna. The second click on Anna unchecks her
    // again, which leaves two, and the saved order must be Carla, Bernd as in the list and not as
    // clicked.
    click_member("Both, Bernd");
    click_member("Adler, Carla");
    click_member("Berg, Anna");
    click_member("Berg, Anna");
    EXPECT_EQ(text(editor().count()), "2 Mitglieder ausgewählt");
    type("Team");
    // What the store was handed; it reads members back in its own order.
    std::vector<pm::GroupInfo> saved;
    // The event has to be caught before the click, because saving closes the editor. The group is
    // copied out of the event, and on_saved keeps the subscription alive until the end of the
    // test.
    auto on_saved = ui_kit::subscribe<ge::GroupEditorEvent::Saved>(
        editor().entity(), [&](const ge::GroupEditorEvent::Saved& e) { saved.push_back(e.group); });
    click(editor().save_button());

    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "Team");
    EXPECT_EQ(saved[0].members, (std::vector<std::string>{carla, bernd}));
    ASSERT_EQ(store->groups().size(), 1u);
    const auto group = store->groups().front();
    // The event carries the key under which the store filed the new list, which lets the module
    // navigate to it.
    EXPECT_EQ(group.key, saved[0].key);
    EXPECT_EQ(window->dialog(), nullptr);
    // The module must drop its pointer to the editor together with the dialog, or it would point
    // to a closed one.
    EXPECT_EQ(module->read().editor(), nullptr);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(),
              (pm::Notice{pm::NoticeKind::Success, "Die Liste „Team“ wurde angelegt."}));
    EXPECT_EQ(module->read().nav(), pm::NavEntry{pm::nav::Group{group.key}});
    const auto& listed = module->read().summary().groups;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first.name, "Team");
    // The second value of the pair is the number of members, which must agree with the number of
    // contacts the module lists for the group.
    EXPECT_EQ(listed[0].second, 2u);
    EXPECT_EQ(module->read().listed_count(), 2u);
    (void)anna;
}

TEST_F(GroupEditorTest, AMemberWhoseContactIsGoneCountsButIsDroppedAndUncheckingAllSavesNone) {
    const std::string anna = store.person(kOwn, "Anna", "Berg");
    const std::string bernd = store.person(kOwn, "Bernd", "Both");
    const std::string team = store.group("Team", {anna, bernd});
    start();
    // As another device may leave it: a member id no contact has.
    auto stale = *store->group(team);
    // Only the copy is changed, and the store still has two members. The unknown id stands first,
    // so the test also shows that it does not shift the check marks of the others.
    stale.members = {"me/gone", anna, bernd};
    run([&](PeopleModule& m, auto& ctx) { m.open_group_editor(stale, ctx); });
    EXPECT_EQ(checked(), (std::vector<bool>{true, true}));
    // The count goes by member ids and not by checked boxes: three ids, but only two of them have
    // a row. Unchecking Bernd therefore leads to 2 and not to 1.
    EXPECT_EQ(text(editor().count()), "3 Mitglieder ausgewählt");
    click_member("Both, Bernd");
    EXPECT_EQ(text(editor().count()), "2 Mitglieder ausgewählt");
    click(editor().save_button());
    // Saving keeps the checked contacts that have a row. "me/gone" has none, so Anna alone is left
    // of the two that were counted.
    EXPECT_EQ(store->group(team)->members, std::vector<std::string>{anna});
    EXPECT_EQ(notices.back().text, "Die Liste „Team“ wurde gespeichert.");

    // Opened again from the store, where the unknown id is no longer present. The count therefore
    // reaches zero with a single click.
    run([&](PeopleModule& m, auto& ctx) { m.open_group_editor(store->group(team), ctx); });
    click_member("Berg, Anna");
    EXPECT_EQ(text(editor().count()), "Niemand ausgewählt");
    click(editor().save_button());
    EXPECT_EQ(window->dialog(), nullptr);
    // A list without members may be saved, whereas one without a name may not.
    EXPECT_TRUE(store->group(team)->members.empty());
}

TEST_F(GroupEditorTest, AContactOfAnotherAccountIsRefusedUnderTheNameAndEverythingStays) {
    store.person(kOwn, "Anna", "Berg");
    store.person(kTeam, "Tom", "Team");
    // Closing the book makes it read-only, yet its contact keeps a row in the editor and can be
    // checked there.
    store.close(kTeam);
    start();
    for (const char* language : {"de", "en"}) {
        qt_app::use_language(language);
        run([](PeopleModule& m, auto& ctx) { m.new_group(ctx); });
        // Read-only books are offered too.
        ASSERT_EQ(box_labels(), (std::vector<std::string>{"Berg, Anna", "Team, Tom"}));
        click_member("Team, Tom");
        click_member("Berg, Anna");
        type("Team");
        click(editor().save_button());
        ASSERT_NE(window->dialog(), nullptr);
        EXPECT_EQ(name_error(), std::string(language) == "de" ? "Den Kontakt gibt es nicht mehr."
                                                              : "This contact no longer exists.");
        // The refusal leaves the check marks and the name alone, so the user can correct the
        // choice without starting over.
        EXPECT_EQ(checked(), (std::vector<bool>{true, true}));
        EXPECT_EQ(editor().name_input()->text().toStdString(), "Team");
        EXPECT_TRUE(store->groups().empty());
        // Unchecking does not clear it; typing does.
        click_member("Team, Tom");
        EXPECT_NE(name_error(), "");
        // The save is tried again while the old error is still on display. The line is a message
        // and not a lock: with just Anna checked the store accepts the list.
        click(editor().save_button());
        EXPECT_EQ(window->dialog(), nullptr);
        ASSERT_EQ(store->groups().size(), 1u);
        // The list is removed so that the second language starts without one. Otherwise its check
        // for an empty store would fail.
        ASSERT_TRUE(store->delete_group(store->groups().front().key).has_value());
    }
}

// Tests the function that supplies the rows directly, with a store of its own and without a
// window.
TEST(GroupEditorCandidates, EveryContactOnceInTheListsOrderWithItsRowTitle) {
    qt_app::use_language("de");
    Store store;
    const std::string anna = store.person(kOwn, "Anna", "Berg");
    // Also filed in the second book: the store lists it twice.
    store.handle->shared()->with_state([&](ContactsState& s) {
        for (auto& card : s.cards)
            if (card.key() == anna) {
                card.raw["addressBookIds"]["b2"] = true;
                card.changed();
            }
        // The edit above writes straight into the card's data, past the store's own functions. The
        // card is told that it changed and the search cache is marked as outdated, so that later
        // reads see the second book.
        s.search_cache.current = false;
    });
    // Confirms the setup. If the store listed the contact once, the check for duplicates below
    // would pass without testing anything.
    ASSERT_EQ(std::ranges::count(store->all_contacts(), anna, &fields::ContactEntry::key), 2);
    // A different contact with the same name. It must keep its own row, so duplicates have to be
    // recognised by id and not by label.
    store.person(kPrivate, "Anna", "Berg");
    store.person(kOwn, "Carla", "Adler");
    store.person(kCentral, "Zoe", "");
    // Neither a first nor a last name is set, so the row title falls back to the company. Zoe
    // above has no family name and shows without a comma in either order.
    fields::Contact company;
    company.company = "Acme";
    store.add(kOwn, company);
    struct Case {
        bool by_family;
        std::vector<std::string> labels;
    };
    // The flag changes both the label and the order. By family name "Adler, Carla" comes before
    // "Berg, Anna", and by given name "Anna Berg" comes before "Carla Adler".
    for (const Case& c : {Case{true, {"Acme", "Adler, Carla", "Berg, Anna", "Berg, Anna", "Zoe"}},
                          Case{false, {"Acme", "Anna Berg", "Anna Berg", "Carla Adler", "Zoe"}}}) {
        const auto candidates = ge::member_candidates(*store, {}, c.by_family);
        std::vector<std::string> labels;
        std::set<std::string> ids;
        for (const auto& candidate : candidates) {
            labels.push_back(*candidate.label);
            ids.insert(candidate.id);
        }
        EXPECT_EQ(labels, c.labels) << c.by_family;
        // A set drops repeated ids, so equal sizes mean that no id occurs twice. The store lists
        // six entries here and five candidates remain.
        EXPECT_EQ(ids.size(), candidates.size());
    }
}

// ---- against the server ------------------------------------------------------------------

namespace st = ostrel_jmap_contacts::state;
using contacts_test_server::ClientRemote;
using contacts_test_server::FakeContactsServer;
using st::Json;

// Builds a contact card as the server stores it, filed in book "B1". The uid is made from the
// given name, "Anna" giving "urn:Anna", so given names have to differ within one test.
Json server_card(const std::string& given, const std::string& family) {
    return Json::object(
        {{"@type", "Card"},
         {"kind", "individual"},
         {"uid", "urn:" + given},
         {"addressBookIds", Json::object({{"B1", true}})},
         {"name", Json::object(
                      {{"components",
                        Json::array({Json::object({{"kind", "given"}, {"value", given}}),
                                     Json::object({{"kind", "surname"}, {"value", family}})})}})}});
}

TEST(GroupEditorSync, AListMadeHereArrivesWithItsMembers) {
    qt_app::use_language("de");
    FakeContactsServer server;
    {
        // The lock is held in a block of its own and is released before the sync thread starts to
        // talk to the server.
        auto l = server.lock();
        server.put_card("A", server_card("Anna", "Berg"));
        server.put_card("A", server_card("Bernd", "Both"));
        server.put_card("A", server_card("Carla", "Adler"));
    }
    // The handle starts without accounts, so each contact seen later must have arrived through the
    // sync thread.
    auto handle = std::make_shared<st::ContactsHandle>(std::vector<st::ContactsAccount>{}, false);
    st::SyncSetup setup;
    // One hour is far longer than the waits of 20 seconds below. The list has to be sent because
    // of the change itself and not by the next regular round.
    setup.interval = 1h;
    setup.shared = handle->shared();
    setup.remote = std::make_unique<ClientRemote>(server.session_url());
    // The setup owns the remote through a unique_ptr, so it is moved into the thread and not
    // copied. The lambda must be mutable because it moves the setup on from its own capture.
    std::thread thread([setup = std::move(setup)]() mutable { st::run_sync(std::move(setup)); });
    // Stops the sync thread on every way out, including a failed ASSERT, since destroying a thread
    // that is still joinable ends the program. The shutdown comes before join, which waits for the
    // thread to finish. The guard is declared after the server and the thread, so it is destroyed
    // before both.
    struct Stop {
        std::shared_ptr<st::ContactsHandle> handle;
        std::thread& thread;
        ~Stop() {
            handle->shutdown();
            thread.join();
        }
    } stop{handle, thread};
    // The module is created after the three contacts have arrived, so the editor can offer them at
    // once.
    ASSERT_TRUE(test_support::eventually([&] { return handle->all_contacts().size() == 3; }, 20s));

    auto module = PeopleModule::create(ui_kit::App::current(), handle, {});
    std::optional<Window> window(std::in_place);
    module.update([&](PeopleModule& m, auto& ctx) {
        m.set_window(window->content);
        m.new_group(ctx);
    });
    kit::testing::run_pending();
    ge::GroupEditorView* editor = window->editor();
    ASSERT_NE(editor, nullptr);
    // Clicked against the list's order, which is not the order of the server's uids either.
    for (const char* label : {"Both, Bernd", "Adler, Carla"})
        for (QCheckBox* box : editor->member_boxes())
            if (box->text() == label)
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QTest::keyClicks(editor->name_input(), "Team");
    kit::testing::run_pending();
    QTest::mouseClick(editor->save_button(), Qt::LeftButton, {},
                      editor->save_button()->rect().center());
    kit::testing::run_pending();
    ASSERT_EQ(window->dialog(), nullptr);

    std::optional<Json> sent;
    ASSERT_TRUE(test_support::eventually(
        [&] {
            // The lock is taken anew for each probe, so the server can answer the sync thread in
            // between. The card is copied while the lock is held and can be read freely
            // afterwards.
            auto l = server.lock();
            for (const Json& card : server.cards("A"))
                if (card.value("kind", "") == "group")
                    sent = card;
            return sent.has_value();
        },
        20s));
    EXPECT_EQ(sent->at("name").value("full", ""), "Team");
    std::vector<std::string> members;
    for (const auto& [uid, on] : sent->at("members").items()) {
        EXPECT_EQ(on, true);
        members.push_back(uid);
    }
    // The uids must come in the order of the editor's list, "Adler, Carla" before "Both, Bernd".
    // The comparison depends on Json keeping its keys in the order of insertion, because sorted
    // keys would put "urn:Bernd" first.
    EXPECT_EQ(members, (std::vector<std::string>{"urn:Carla", "urn:Bernd"}));
    window.reset();
}

// Saved when OSTREL_PEOPLE_SCREENSHOTS names a directory.
TEST_F(GroupEditorTest, Screenshots) {
    // Without the variable the test is reported as skipped and not as passed. The check stands
    // first, so no window is opened for nothing.
    const char* dir = std::getenv("OSTREL_PEOPLE_SCREENSHOTS");
    if (!dir)
        GTEST_SKIP() << "set OSTREL_PEOPLE_SCREENSHOTS to a directory";
    const std::string anna = store.person(kOwn, "Anna", "Berg");
    store.person(kOwn, "Bernd", "Both");
    store.person(kPrivate, "Carla", "Adler");
    store.person(kOwn, "Dora", "Dietrich-Oberhausen");
    store.person(kTeam, "Tom", "Team");
    store.close(kTeam);
    const std::string team = store.group("Projektteam", {anna});
    start();
    // Two languages, two themes and a new or existing list make eight pictures.
    for (const char* language : {"de", "en"})
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark})
            for (const bool existing : {false, true}) {
                qt_app::use_language(language);
                ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                    m.choice = choice;
                    ctx.notify();
                });
                if (existing) {
                    run([&](PeopleModule& m, auto& ctx) {
                        m.open_group_editor(store->group(team), ctx);
                    });
                    // The refused save, to show the error line.
                    click_member("Team, Tom");
                    // Tom belongs to another account, so the store refuses the list and the dialog
                    // stays open with its error, which is the state the picture should show.
                    click(editor().save_button());
                } else {
                    run([](PeopleModule& m, auto& ctx) { m.new_group(ctx); });
                }
                for (int round = 0; round < 3; ++round)
                    kit::testing::run_pending();
                // The name carries all three choices, so no picture overwrites another, for
                // example "groupedit-edit-de-dark.png".
                const std::string name =
                    std::string(dir) + "/groupedit-" + (existing ? "edit-" : "new-") + language +
                    "-" + (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
                EXPECT_TRUE(
                    kit::testing::grab(window->root.get(), 1).save(QString::fromStdString(name)));
                // Closes the dialog in each round, also after the refused save, so that the next
                // one opens in a window without dialogs.
                window->dialog()->cancel();
                kit::testing::run_pending();
            }
    // The theme belongs to the application and not to the fixture, so the light one is put back
    // for whatever runs next.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
}

} // namespace
