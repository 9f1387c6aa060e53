// The delete confirmations and the module's keys in a real window: what the dialogs say, that
// cancel does nothing and confirm deletes once, and that Ctrl+F moves into the search field,
// where Delete edits text instead of deleting a contact.
#include "people_store.hpp"
#include "qt_app.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostrel_people_ui/commands.hpp>
#include <ostrel_people_ui/dialogs.hpp>
#include <ostrel_people_ui/people_module.hpp>
#include <ostrel_ui/grouped_list/grouped_list.hpp>
#include <ostrel_ui/grouped_list/grouped_list_state.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

// The initializer runs before main, and googletest takes ownership of the pointer, so nothing here
// deletes it. Its setup runs before the first test of this binary.
testing::Environment* const env =
    testing::AddGlobalTestEnvironment(new qt_app::Environment("ostrel_people_ui_dialogs_test"));

using namespace people_store;
namespace pm = ostrel_people_ui::module;
namespace kit = ui_kit::widgets;
namespace gl = ostrel_ui::grouped_list;
using pm::PeopleModule;

// Gives each test a fresh store, a module on it and a shown window. Members are destroyed in
// reverse order, so the subscriptions end before the notices their handlers write to, and before
// the module and the store.
struct PeopleDialogs : ::testing::Test {
    Store store;
    std::optional<ui_kit::Handle<PeopleModule>> module;
    std::unique_ptr<kit::Root> root;
    QWidget* content = nullptr;
    std::vector<pm::Notice> notices;
    std::vector<ui_kit::Subscription> subscriptions;

    void SetUp() override {
        qt_app::use_language("de");
        module = PeopleModule::create(ui_kit::App::current(), store.handle, {});
        // Subscribed before a test can act, so notices holds whatever the module reports during
        // the test. The handler keeps `this`, which is valid as long as the subscription lives in
        // the fixture.
        subscriptions.push_back(ui_kit::subscribe<pm::Notice>(
            *module, [this](const pm::Notice& e) { notices.push_back(e); }));
        root = std::make_unique<kit::Root>();
        content = new QWidget;
        root->set_content(content);
        root->resize(900, 600);
        root->show();
        QApplication::setActiveWindow(root.get());
        // Qt gives keyboard focus to widgets of the active window, and the Ctrl+F test depends on
        // QApplication::focusWidget(). Without this wait the focus checks would depend on timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        kit::testing::run_pending();
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave its dialog open. It is cancelled while
        // the window still exists.
        if (kit::Dialog* dialog = kit::Dialog::open_in(root.get()))
            dialog->cancel();
        root.reset();
        // Work queued by closing the window is run here, so that it does not spill into the next
        // test.
        kit::testing::run_pending();
    }
    // Collects the non-empty label texts of the open dialog. With no dialog the list is empty, so
    // a search for a text fails as an ordinary expectation and no null pointer is followed.
    std::vector<std::string> dialog_texts() const {
        std::vector<std::string> out;
        if (kit::Dialog* dialog = kit::Dialog::open_in(root.get()))
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    out.push_back(label->text().toStdString());
        return out;
    }
};

TEST_F(PeopleDialogs, TheContactDialogAsksCancelKeepsAndConfirmDeletesOnce) {
    const std::string anna = store.person(kOwn, "Anna", "Berg");
    // The contact was added after SetUp created the module, so the module has to read the store
    // again.
    module->update([](PeopleModule& m, auto& ctx) { m.reload(ctx); });
    // This is a copy, so it can still be handed to the function after the contact itself has been
    // deleted, as the last check does.
    const auto contact = *store->contact(anna);
    const std::string question =
        "„Anna Berg“ wird endgültig gelöscht und aus allen Verteilerlisten entfernt.";
    ASSERT_NE(ostrel_people_ui::dialogs::delete_contact_dialog(content, module->downgrade(),
                                                               contact, question),
              nullptr);
    kit::testing::run_pending();
    const auto texts = dialog_texts();
    EXPECT_NE(std::ranges::find(texts, "Kontakt löschen?"), texts.end());
    EXPECT_NE(std::ranges::find(texts, question), texts.end());
    // Cancel is tried first on the same contact. The second dialog then starts from an unchanged
    // store, and the single notice at the end must come from the confirmed deletion.
    kit::Dialog::open_in(root.get())->cancel_button()->click();
    kit::testing::run_pending();
    EXPECT_EQ(kit::Dialog::open_in(root.get()), nullptr);
    EXPECT_TRUE(store->contact(anna).has_value());

    ostrel_people_ui::dialogs::delete_contact_dialog(content, module->downgrade(), contact,
                                                     question);
    kit::testing::run_pending();
    kit::Dialog* dialog = kit::Dialog::open_in(root.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->ok_button()->text().toStdString(), "Löschen");
    dialog->ok_button()->click();
    kit::testing::run_pending();
    EXPECT_FALSE(store->contact(anna).has_value());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "„Anna Berg“ wurde gelöscht.");
    EXPECT_EQ(kit::Dialog::open_in(root.get()), nullptr);
    // Without a parent widget the function returns null. This runs last, when no other dialog is
    // open.
    EXPECT_EQ(ostrel_people_ui::dialogs::delete_contact_dialog(nullptr, module->downgrade(),
                                                               contact, question),
              nullptr);
}

TEST_F(PeopleDialogs, TheGroupDialogDeletesTheListAsItWasWhenItOpened) {
    const std::string anna = store.person(kOwn, "Anna", "Berg");
    const std::string group = store.group("Team", {anna});
    // The list is made the current navigation entry, so deleting it removes what the module is
    // showing. The test later expects the module to fall back to the own address book.
    module->update([&](PeopleModule& m, auto& ctx) { m.set_nav(pm::nav::Group{group}, ctx); });
    ostrel_people_ui::dialogs::delete_group_dialog(content, module->downgrade(),
                                                   *store->group(group), "Die Liste „Team“ …");
    kit::testing::run_pending();
    const auto texts = dialog_texts();
    EXPECT_NE(std::ranges::find(texts, "Verteilerliste löschen?"), texts.end());
    // Renamed meanwhile: the dialog's copy still names the same list.
    ASSERT_TRUE(store.handle->update_group(group, "Neu", {anna}));
    kit::Dialog::open_in(root.get())->ok_button()->click();
    kit::testing::run_pending();
    EXPECT_FALSE(store->group(group).has_value());
    EXPECT_TRUE(store->contact(anna).has_value());
    EXPECT_EQ(module->read().nav(), pm::NavEntry{pm::nav::Book{kOwn}});
    ASSERT_EQ(notices.size(), 1u);
    // The notice says "Team" although the store calls the list "Neu" by now. The name comes from
    // the copy taken at opening, while the list itself is still found after the rename.
    EXPECT_EQ(notices[0].text, "Die Liste „Team“ wurde gelöscht.");
}

// The module's root with a search field and the grouped list inside, as the panes place them.
TEST_F(PeopleDialogs, CtrlFMovesIntoTheSearchWhereDeleteEditsTheText) {
    store.person(kOwn, "Anna", "Berg");
    module->update([](PeopleModule& m, auto& ctx) { m.reload(ctx); });
    auto* people = new QWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(people);
    // The actions are installed on the common parent of the search field and the list, so a key
    // pressed in either one can reach them.
    ostrel_people_ui::commands::install_actions(people, module->downgrade());
    auto* search = new QLineEdit("abc", people);
    auto state = ui_kit::App::current().make<gl::GroupedListState>();
    auto* list = new gl::GroupedList(state, people);
    auto* inner = new QVBoxLayout(people);
    inner->addWidget(search);
    inner->addWidget(list);
    std::size_t asked = 0;
    subscriptions.push_back(ui_kit::subscribe<pm::ConfirmDeleteContact>(
        *module, [&](const pm::ConfirmDeleteContact&) { ++asked; }));
    // The module only announces where the focus should go. This handler stands in for the pane
    // that owns the field and moves it there, so without it Ctrl+F would leave the focus in the
    // list.
    subscriptions.push_back(
        ui_kit::subscribe<pm::FocusRequest>(*module, [&](const pm::FocusRequest& e) {
            if (e.target == pm::FocusTarget::Search)
                search->setFocus();
        }));
    kit::testing::run_pending();
    list->setFocus();
    kit::testing::run_pending();
    // The focus may land on a child of the list instead of the list itself, so both are accepted.
    // The key presses go to the widget that really has it.
    ASSERT_TRUE(list->hasFocus() || list->isAncestorOf(QApplication::focusWidget()));

    kit::testing::press(QApplication::focusWidget(), "ctrl-f");
    kit::testing::run_pending();
    ASSERT_EQ(QApplication::focusWidget(), search);
    // Delete removes the character after the cursor. From position 0 "abc" becomes "bc", whereas
    // at the end the text would stay the same and prove nothing.
    search->setCursorPosition(0);
    kit::testing::press(search, "delete");
    kit::testing::run_pending();
    EXPECT_EQ(search->text(), "bc");
    EXPECT_EQ(asked, 0u);

    // In the list the same key asks to delete the selected contact.
    list->setFocus();
    kit::testing::run_pending();
    kit::testing::press(QApplication::focusWidget(), "delete");
    kit::testing::run_pending();
    EXPECT_EQ(asked, 1u);
}

// Switches the theme of the whole application, not of one window. The notify call tells observers
// of the change, and run_pending lets them react before a picture is taken.
void set_dark(bool dark) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& mode, auto& ctx) {
        mode.choice = dark ? ui_kit::ThemeMode::Choice::Dark : ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    kit::testing::run_pending();
}

// Logical pixels of `rect` whose colour is far from `background`.
int ink(const QImage& image, QRect rect, QColor background) {
    int count = 0;
    // QRect::bottom() and right() name the last row and column inside the rectangle, hence <= in
    // both loops. Adding 0.5 samples the middle of a logical pixel, whatever the scale of the
    // image.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = kit::testing::pixel(image, QPointF(x + 0.5, y + 0.5));
            // The distance is the sum of the three channel differences and must exceed 90. On a
            // white background (225, 225, 225) gives exactly 90 and does not count, while (224,
            // 225, 225) gives 91 and does. Faint smoothing at the edges of letters is left out
            // this way.
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) >
                90)
                ++count;
        }
    return count;
}

TEST_F(PeopleDialogs, PicturesOfTheContactDialogInBothThemesScalesAndLanguages) {
    const std::string anna = store.person(kOwn, "Anna", "Berg");
    const auto contact = *store->contact(anna);
    // Pictures to look at are written only when asked for, into that directory.
    const char* shots = std::getenv("OSTREL_PEOPLE_SHOTS");
    if (shots)
        QDir().mkpath(shots);
    for (const char* language : {"de", "en"}) {
        qt_app::use_language(language);
        // The dialog receives a finished sentence, so the question has to be built again after
        // each change of language.
        const std::string question = ostrel_i18n::tr_args(
            "people-delete-question", {{"name", pm::message_name(contact.display_name)}});
        for (bool dark : {false, true}) {
            set_dark(dark);
            for (double scale : {1.0, 2.0}) {
                ostrel_people_ui::dialogs::delete_contact_dialog(content, module->downgrade(),
                                                                 contact, question);
                kit::testing::run_pending();
                kit::Dialog* dialog = kit::Dialog::open_in(root.get());
                ASSERT_NE(dialog, nullptr);
                const QImage image = kit::testing::grab(root.get(), scale);
                // The picture grows with the scale while the window does not: 900 by 600 becomes
                // 1800 by 1200 at scale 2. The coordinates below stay in logical pixels for both.
                EXPECT_EQ(image.size(), root->size() * scale);
                if (shots)
                    image.save(QString("%1/delete-dialog-%2-%3-x%4.png")
                                   .arg(shots)
                                   .arg(language)
                                   .arg(dark ? "dark" : "light")
                                   .arg(int(scale)));
                // The question is drawn inside the panel, and the panel lies inside the window.
                const auto* message = dialog->findChild<QLabel*>("people-delete-question");
                ASSERT_NE(message, nullptr);
                const QRect text_rect(message->mapTo(root.get(), QPoint(0, 0)), message->size());
                // The background is sampled two logical pixels above the label's top left corner.
                // Taking it from the picture makes the same check work in the light and the dark
                // theme.
                const QColor panel = kit::testing::pixel(image, text_rect.topLeft() - QPoint(0, 2));
                EXPECT_GT(ink(image, text_rect, panel), 50) << language << dark << scale;
                EXPECT_TRUE(root->rect().contains(text_rect)) << language << dark << scale;
                // Each round opens its own dialog. This one has to be gone first, or open_in could
                // find a dialog with the former theme or language.
                dialog->cancel();
                kit::testing::run_pending();
            }
        }
    }
    // Theme and language outlive the fixture, so both are put back for the tests that run
    // afterwards.
    set_dark(false);
    qt_app::use_language("de");
}

} // namespace
