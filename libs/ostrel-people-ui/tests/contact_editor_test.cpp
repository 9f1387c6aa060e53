// The contact editor in a real window over the real contacts store, opened by the people module
// as the user opens it: what a contact opens with, rows and their kinds, problems at their fields,
// the birthday rules, the duplicate warning, and what a save stores and shows.
#include "people_store.hpp"
#include "qt_app.hpp"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostrel_people_ui/contact_editor.hpp>
#include <ostrel_people_ui/people_module.hpp>
#include <ostrel_people_ui/people_view.hpp>
#include <ostrel_ui/form_field/form_field.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/dialog.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

// Registered while the globals are initialised, so the environment is set up before the first
// test. GoogleTest takes ownership of it, and nothing here may delete it.
testing::Environment* const env = testing::AddGlobalTestEnvironment(
    new qt_app::Environment("ostrel_people_ui_contact_editor_test"));

using namespace people_store;
namespace pm = ostrel_people_ui::module;
namespace ed = ostrel_people_ui::editor;
namespace kit = ui_kit::widgets;
using ed::ContactEditor;
using ed::FieldKey;
using ed::KeyTag;
using pm::PeopleModule;

// Settings for the German locale, used for the module and for the direct calls of the parsing
// functions. They stay the same when a test runs in English.
pm::PeopleSettings german() {
    ostrel_i18n::FormatSettings format;
    format.locale = "de-DE";
    return pm::PeopleSettings::from_format_settings(format);
}

// Shows the module's panes in a real window and drives the editor dialog in it with real mouse and
// key events. Each helper that acts on the dialog settles afterwards, so a test can read the
// result at once.
struct Editor : ::testing::Test {
    Store store;
    std::optional<ui_kit::Handle<PeopleModule>> module;
    std::unique_ptr<kit::Root> root;
    std::vector<pm::Notice> notices;
    std::vector<ui_kit::Subscription> subscriptions;

    // The work is in start(), so a test can call TearDown() and start() again with another
    // language. The store is a member and keeps its contacts across such a restart.
    void SetUp() override { start("de"); }
    void start(const char* language) {
        // The language is chosen before the module and its panes are built, since their texts are
        // compared later.
        qt_app::use_language(language);
        module = PeopleModule::create(ui_kit::App::current(), store.handle, german());
        subscriptions.push_back(ui_kit::subscribe<pm::Notice>(
            *module, [this](const pm::Notice& e) { notices.push_back(e); }));
        root = std::make_unique<kit::Root>();
        root->set_content(ostrel_people_ui::panes::render_panes(*module));
        root->resize(1000, 800);
        root->show();
        QApplication::setActiveWindow(root.get());
        // Focus checks and typed keys need an active window, so the set-up stops here if the
        // window does not become one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        settle();
    }
    // An open dialog is cancelled while its window still exists; then the subscriptions and the
    // window go, and the pending work is run last. The module is not reset here: a following
    // start() replaces it.
    void TearDown() override {
        if (kit::Dialog* dialog = kit::Dialog::open_in(root.get()))
            dialog->cancel();
        subscriptions.clear();
        root.reset();
        kit::testing::run_pending();
    }
    // Work queued during one round gets its turn in the next. The fixed count ends the loop even
    // if something keeps queueing.
    static void settle() {
        for (int round = 0; round < 3; ++round)
            kit::testing::run_pending();
    }
    // Needed after a test has written to the store directly, so that the module sees the new
    // contacts.
    void reload() {
        module->update([](PeopleModule& m, auto& ctx) { m.reload(ctx); });
    }
    // The module's New contact or Edit of `key`, in the panes' window.
    ed::ContactEditorView* open_new() {
        module->update([](PeopleModule& m, auto& ctx) { m.new_contact(ctx); });
        // view() finds a dialog only once it is open, hence settle first. The returned pointer is
        // good until that dialog closes.
        settle();
        return view();
    }
    ed::ContactEditorView* open_existing(const std::string& key) {
        reload();
        // Selection and edit happen in one update, in this order, because edit_selected acts on
        // the selected contact.
        module->update([&](PeopleModule& m, auto& ctx) {
            m.select(key, ctx);
            m.edit_selected(ctx);
        });
        settle();
        return view();
    }
    // Returns null when no dialog is open. Tests use that to see whether a save went through, as a
    // refused save leaves the dialog open.
    ed::ContactEditorView* view() const {
        kit::Dialog* dialog = kit::Dialog::open_in(root.get());
        // The view has no meta object of its own: found by its name.
        return dialog ? dynamic_cast<ed::ContactEditorView*>(
                            dialog->findChild<QWidget*>("contact-editor"))
                      : nullptr;
    }
    // Dereferences view() without a check, so the dialog must be open. After a successful save use
    // saved() instead.
    const ContactEditor& editor() const { return view()->entity().read(); }
    template <class F> void edit(F fn) {
        view()->entity().update([&](ContactEditor& e, ContactEditor::Ctx& ctx) { fn(e, ctx); });
        settle();
    }
    // Goes from the key to the input's state, then to the widget that shows this very state. The
    // index counts current rows, so look the widget up again after adding or removing one. Null
    // means that there is no such row or no widget for it.
    kit::TextInput* input_of(FieldKey key) const {
        const auto input = editor().find_input(key);
        if (!input)
            return nullptr;
        for (auto* widget : view()->findChildren<kit::TextInput*>())
            if (widget->state() == *input)
                return widget;
        return nullptr;
    }
    // Real keys into the field, after what it holds.
    void type(FieldKey key, const char* text) {
        kit::TextInput* input = input_of(key);
        ASSERT_NE(input, nullptr);
        input->setFocus(Qt::OtherFocusReason);
        // Moves the cursor to the end without selecting, so keys are appended: "x" typed into
        // "kaputt@" gives "kaputt@x". Use clear() first to replace a text.
        input->end(false);
        QTest::keyClicks(input, QString::fromUtf8(text));
        settle();
    }
    void clear(FieldKey key) {
        kit::TextInput* input = input_of(key);
        ASSERT_NE(input, nullptr);
        input->setFocus(Qt::OtherFocusReason);
        // Removing the whole text with one key press is an edit like a user's, so the editor
        // reacts to it as it does to typing.
        input->selectAll();
        QTest::keyClick(input, Qt::Key_Backspace);
        settle();
    }
    // A null widget fails the test here instead of crashing in Qt. The overload by id relies on
    // this when it finds nothing.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    void click(const std::string& id) {
        click(kit::testing::find(root.get(), ui_kit::ElementId(id)));
    }
    void save() { click(view()->save_button()); }
    // Finds the form field that wraps the tag's first input and reads its error label. Visibility
    // is asked relative to the field, so a hidden label that still holds an old text counts as no
    // error. Problems of later rows are not found this way.
    std::string error_under(KeyTag tag) const {
        for (auto* field : view()->findChildren<ostrel_ui::form_field::FormFieldWidget*>())
            if (field->control() == input_of({tag, 0}))
                if (auto* text = field->findChild<QLabel*>("form-field-error-text");
                    text && text->isVisibleTo(field))
                    return text->text().toStdString();
        return {};
    }
    // Writes a problem as "tag:index:kind" with the enums as numbers, in the editor's order, so
    // that whole lists can be compared and a mismatch prints readably. key_text must build the
    // same form.
    std::vector<std::string> problem_keys() const {
        std::vector<std::string> out;
        for (const auto& p : editor().problems())
            out.push_back(std::to_string(int(p.key.tag)) + ":" + std::to_string(p.key.index) + ":" +
                          std::to_string(int(p.kind)));
        return out;
    }
    // Empty both when the label is missing and when it is hidden; the same holds for
    // error_notice().
    std::string duplicate_notice() const {
        auto* label = view()->findChild<QLabel*>("contact-editor-duplicates-text");
        return label && label->isVisibleTo(view()) ? label->text().toStdString() : "";
    }
    std::string error_notice() const {
        auto* label = view()->findChild<QLabel*>("contact-editor-error-text");
        return label && label->isVisibleTo(view()) ? label->text().toStdString() : "";
    }
    // The contact the last save stored: the module's selection after the dialog closed.
    std::optional<fields::ContactEntry> saved() {
        // A dialog that is still open means that the save was refused, so there is nothing to
        // return.
        if (view())
            return std::nullopt;
        return store->contact(module->read().selected().value_or(""));
    }
};

// The expected counterpart to problem_keys(): both must join tag, index and kind alike.
std::string key_text(KeyTag tag, std::size_t index, ed::ProblemKind kind) {
    return std::to_string(int(tag)) + ":" + std::to_string(index) + ":" + std::to_string(int(kind));
}

// The first half checks what a new contact starts with, the second what a stored one opens with.
// The stored address is of kind Home and not the default Work, so the last check can tell the two
// apart.
TEST_F(Editor, AContactWithoutRowsOpensWithOneEmptyRowEachTheExampleDateAndItsCategories) {
    ASSERT_NE(open_new(), nullptr);
    EXPECT_EQ(editor().title(), "Neuer Kontakt");
    ASSERT_EQ(editor().email_rows().size(), 1u);
    ASSERT_EQ(editor().phone_rows().size(), 1u);
    ASSERT_EQ(editor().address_rows().size(), 1u);
    EXPECT_EQ(editor().email_rows()[0].kind, fields::EmailKind::Work);
    EXPECT_EQ(editor().phone_rows()[0].kind, fields::PhoneKind::Mobile);
    EXPECT_EQ(editor().address_rows()[0].kind, fields::AddressKind::Work);
    // The example date is the placeholder and not a value: a new contact starts without a
    // birthday.
    EXPECT_EQ(input_of({KeyTag::Birthday, 0})->placeholderText().toStdString(), "31.05.1984");
    EXPECT_EQ(input_of({KeyTag::Email, 0})->text().toStdString(), "");
    EXPECT_EQ(editor().name_order(), std::nullopt);
    // Closes the first dialog, so that view() finds the second one.
    view()->cancel_button()->click();
    settle();

    fields::Contact anna;
    anna.given = "Anna";
    anna.categories = {"A", "B"};
    anna.birthday =
        fields::Birthday{std::chrono::year{1990}, std::chrono::month{2}, std::chrono::day{3}};
    anna.addresses = {{"Hauptstr. 1", "10115", "Berlin", "", "DE", fields::AddressKind::Home}};
    const std::string key = store.add(kOwn, anna);
    ASSERT_NE(open_existing(key), nullptr);
    EXPECT_EQ(editor().title(), "Kontakt bearbeiten");
    // The list is joined with a comma and a space, and the code "DE" below becomes a name in the
    // current language.
    EXPECT_EQ(editor().categories().read().text, "A, B");
    EXPECT_EQ(input_of({KeyTag::Birthday, 0})->text().toStdString(), "03.02.1990");
    EXPECT_EQ(input_of({KeyTag::Country, 0})->text().toStdString(), "Deutschland");
    EXPECT_EQ(editor().address_rows()[0].kind, fields::AddressKind::Home);
}

TEST_F(Editor, TheFieldsAreaIsTheViewportLessTwoHundredButNeverUnderOneHundredSixty) {
    // 300 less 200 is 100, which is raised to 160; 800 gives 600; 100 would be negative and gives
    // 160 as well. The subtraction takes over from a height of 360.
    EXPECT_EQ(ed::fields_max_height(300), 160);
    EXPECT_EQ(ed::fields_max_height(800), 600);
    EXPECT_EQ(ed::fields_max_height(100), 160);
    ASSERT_NE(open_new(), nullptr);
    EXPECT_EQ(view()->fields_area()->maximumHeight(), 600);
    EXPECT_EQ(view()->fields_area()->objectName(), "contact-editor-fields");
    // The open dialog has to follow the window: at a height of 300 the limit drops from 600 to 160
    // without reopening.
    root->resize(1000, 300);
    settle();
    EXPECT_EQ(view()->fields_area()->maximumHeight(), 160);
    EXPECT_LE(view()->fields_area()->height(), 160);
}

// Rows are addressed in two ways: by index for their place in the form and by a lasting id for
// their controls. The test removes and re-kinds rows to see that the ids keep pointing at the
// right ones.
TEST_F(Editor, NewRowsTakeTheFirstFreeKindAndRowControlsKeepActingOnTheirOwnRow) {
    ASSERT_NE(open_new(), nullptr);
    const auto kinds = [&] {
        std::vector<fields::EmailKind> out;
        for (const auto& r : editor().email_rows())
            out.push_back(r.kind);
        return out;
    };
    using K = fields::EmailKind;
    for (int i = 0; i < 3; ++i)
        click("contact-add-email");
    // The first row is Work, and the added ones take Private, then Other. The last finds no kind
    // free and is Other again.
    EXPECT_EQ(kinds(), (std::vector{K::Work, K::Private, K::Other, K::Other}));
    // The new row's input has the focus.
    EXPECT_TRUE(input_of({KeyTag::Email, 3})->hasFocus());
    const std::uint64_t privat = editor().email_rows()[1].id;
    // Leaves Work, Other, Other. Private is then the first free kind, and the new row takes it at
    // the end of the list, not in the old place.
    click("contact-email-remove-" + std::to_string(privat));
    click("contact-add-email");
    EXPECT_EQ(kinds(), (std::vector{K::Work, K::Other, K::Other, K::Private}));

    // Re-kind the second row, remove the first: the former second keeps its kind and its own
    // controls.
    const std::uint64_t first = editor().email_rows()[0].id;
    const std::uint64_t second = editor().email_rows()[1].id;
    // Sets a kind that the first row already has: repeats are accepted when the kind is set
    // explicitly.
    edit([&](ContactEditor& e, auto& ctx) { e.set_email_kind(second, K::Work, ctx); });
    click("contact-email-remove-" + std::to_string(first));
    // The second row has moved to index 0 but kept its id. Typing by index and removing by id must
    // now both reach it.
    ASSERT_EQ(editor().email_rows()[0].id, second);
    EXPECT_EQ(editor().email_rows()[0].kind, K::Work);
    type({KeyTag::Email, 0}, "x");
    EXPECT_EQ(editor().email_rows()[0].input.read().text, "x");
    click("contact-email-remove-" + std::to_string(second));
    EXPECT_EQ(kinds(), (std::vector{K::Other, K::Private}));
}

TEST_F(Editor, TheKindMenuListsTheKindsWithTheRowsCheckedAndAHomePhoneIsNamedSo) {
    // The fixture has already started in German; this restarts it in English on the same store.
    TearDown();
    start("en");
    ASSERT_NE(open_new(), nullptr);
    const std::uint64_t id = editor().phone_rows()[0].id;
    // Home is neither the default nor the first entry, so the label and the check mark below
    // cannot be right by chance.
    edit([&](ContactEditor& e, auto& ctx) { e.set_phone_kind(id, fields::PhoneKind::Home, ctx); });
    const std::string select = "contact-phone-kind-" + std::to_string(id);
    auto* button =
        static_cast<kit::Button*>(kit::testing::find(root.get(), ui_kit::ElementId(select)));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text().toStdString(), "Home");
    EXPECT_EQ(button->width(), 160);
    EXPECT_EQ(button->height(), 32);
    // The accessible name and the tooltip are put together from the row's kind, which tells
    // several phone rows apart.
    EXPECT_EQ(input_of({KeyTag::Phone, 0})->accessibleName().toStdString(), "Home phone");
    auto* remove = static_cast<kit::Button*>(kit::testing::find(
        root.get(), ui_kit::ElementId("contact-phone-remove-" + std::to_string(id))));
    EXPECT_EQ(remove->toolTip().toStdString(), "Remove Home phone");

    click(button);
    // The popup may be a child of the window or a top-level widget of its own, so both places are
    // searched under the same name, which is made from the button's id.
    auto* popup = root->window()->findChild<kit::MenuPopup*>(
        QString::fromStdString("dropdown-menu:" + select));
    if (!popup)
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<kit::MenuPopup*>(top);
                p && p->objectName().toStdString() == "dropdown-menu:" + select)
                popup = p;
    ASSERT_NE(popup, nullptr);
    std::vector<std::pair<std::string, bool>> entries;
    for (QAction* action : popup->entry_actions())
        entries.emplace_back(action->text().toStdString(), action->isChecked());
    const std::vector<std::pair<std::string, bool>> want = {
        {"Mobile", false}, {"Work", false}, {"Home", true}, {"Fax", false}, {"Other", false}};
    EXPECT_EQ(entries, want);
    // Index 3 is Fax in the list just compared. The click goes to the middle of that entry, in the
    // popup's own coordinates.
    QTest::mouseClick(popup, Qt::LeftButton, {},
                      popup->actionGeometry(popup->entry_actions()[3]).center());
    settle();
    EXPECT_EQ(editor().phone_rows()[0].kind, fields::PhoneKind::Fax);
    // The same button object is read again: a change of kind updates it in place.
    EXPECT_EQ(button->text().toStdString(), "Fax");

    // The postal code keeps its width however wide the dialog is.
    auto* code = input_of({KeyTag::PostalCode, 0});
    ASSERT_NE(code, nullptr);
    // The width is set on the widget around the input, so the parent is measured. It stays 128
    // when the window shrinks from 1000 to 700.
    const int before = code->parentWidget()->width();
    EXPECT_EQ(before, 128);
    root->resize(700, 800);
    settle();
    EXPECT_EQ(code->parentWidget()->width(), 128);
}

TEST_F(Editor, ProblemsSitAtTheirFieldsAndTypingThereTakesThemAway) {
    struct Case {
        const char* what;
        KeyTag tag;
        const char* text;
        bool saves;
    };
    // A contact needs a name, a company or an e-mail address. A prefix or a job title alone does
    // not identify it.
    const std::vector<Case> cases = {
        {"prefix alone", KeyTag::Prefix, "Dr.", false},
        {"job title alone", KeyTag::JobTitle, "Chefin", false},
        {"company alone", KeyTag::Company, "Firma GmbH", true},
        {"address alone", KeyTag::Email, "solo@firma.de", true},
    };
    for (const Case& c : cases) {
        ASSERT_NE(open_new(), nullptr) << c.what;
        type({c.tag, 0}, c.text);
        save();
        // A save that succeeds has closed the dialog already; a refused one is cancelled at the
        // end of the round, so that the next case starts with an empty form.
        if (c.saves) {
            EXPECT_EQ(view(), nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(problem_keys(),
                  (std::vector{key_text(KeyTag::Given, 0, ed::ProblemKind::Identity)}))
            << c.what;
        EXPECT_EQ(error_under(KeyTag::Given),
                  "Bitte einen Namen, eine Firma oder eine E-Mail-Adresse angeben.")
            << c.what;
        EXPECT_TRUE(input_of({KeyTag::Given, 0})->hasFocus()) << c.what;
        view()->cancel_button()->click();
        settle();
    }

    // Valid, blank, invalid: the problem is at the third row, not at the record's second entry.
    ASSERT_NE(open_new(), nullptr);
    // The name is given so that the missing-name problem does not join the one looked for.
    type({KeyTag::Given, 0}, "Anna");
    type({KeyTag::Email, 0}, "anna@firma.de");
    click("contact-add-email");
    click("contact-add-email");
    type({KeyTag::Email, 2}, "kaputt@");
    save();
    // Index 2 counts the blank row in between, although a blank row adds no address to the record.
    EXPECT_EQ(problem_keys(), (std::vector{key_text(KeyTag::Email, 2, ed::ProblemKind::Email)}));
    EXPECT_EQ(editor().field_problem_text({KeyTag::Email, 2}),
              "Das ist keine gültige E-Mail-Adresse, zum Beispiel name@example.com.");
    EXPECT_TRUE(input_of({KeyTag::Email, 2})->hasFocus());
    // The row's message sits beside its input under the same parent. The pointer is used again
    // below, because the widget is hidden and not removed when the problem goes.
    auto* row =
        input_of({KeyTag::Email, 2})->parentWidget()->findChild<QWidget*>("contact-row-problem");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisibleTo(view()));
    // Typing in the company keeps the e-mail problem; typing in the row removes it.
    type({KeyTag::Company, 0}, "F");
    EXPECT_EQ(problem_keys().size(), 1u);
    type({KeyTag::Email, 2}, "x");
    EXPECT_TRUE(problem_keys().empty());
    EXPECT_FALSE(row->isVisibleTo(view()));

    // Two problems on one field read as their two texts with one space.
    edit([](ContactEditor& e, auto& ctx) {
        // Sets the problems directly, without a save. An e-mail problem at the given name merely
        // supplies a second text to join.
        e.show_problems({{{KeyTag::Given, 0}, ed::ProblemKind::Identity},
                         {{KeyTag::Given, 0}, ed::ProblemKind::Email}},
                        ctx);
    });
    EXPECT_EQ(error_under(KeyTag::Given),
              "Bitte einen Namen, eine Firma oder eine E-Mail-Adresse angeben. Das ist keine "
              "gültige E-Mail-Adresse, zum Beispiel name@example.com.");
}

// A date that cannot be read is reported before the check for a name: the name is missing too, but
// the first list holds just the date problem.
TEST_F(Editor, ABirthdayNeedsThreeRunsOfDigitsAndItsProblemComesAlone) {
    const std::string date_problem = "Bitte das Datum in der Form 31.05.1984 angeben.";
    ASSERT_NE(open_new(), nullptr);
    // Day and month alone, even where the year could be completed; and no name either.
    type({KeyTag::Birthday, 0}, "31.05.");
    save();
    EXPECT_EQ(problem_keys(), (std::vector{key_text(KeyTag::Birthday, 0, ed::ProblemKind::Date)}));
    EXPECT_EQ(error_under(KeyTag::Birthday), date_problem);
    EXPECT_TRUE(input_of({KeyTag::Birthday, 0})->hasFocus());
    // Three runs the locale cannot read.
    clear({KeyTag::Birthday, 0});
    // Three runs of digits are not enough: there is no month 13. The field was cleared first, as
    // type() appends.
    type({KeyTag::Birthday, 0}, "31.13.1984");
    save();
    EXPECT_EQ(error_under(KeyTag::Birthday), date_problem);
    // Fixed: now the missing name shows.
    clear({KeyTag::Birthday, 0});
    type({KeyTag::Birthday, 0}, "31.05.1984");
    save();
    // With the date in order the same form now reports the missing name, at the given name's
    // field.
    EXPECT_EQ(problem_keys(), (std::vector{key_text(KeyTag::Given, 0, ed::ProblemKind::Identity)}));
    type({KeyTag::Given, 0}, "Anna");
    save();
    const auto stored = saved();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->birthday, (fields::Birthday{std::chrono::year{1984}, std::chrono::month{5},
                                                  std::chrono::day{31}}));

    ASSERT_NE(open_new(), nullptr);
    type({KeyTag::Given, 0}, "Bernd");
    // Blanks alone count as no birthday: the save goes through and stores none.
    type({KeyTag::Birthday, 0}, "   ");
    save();
    const auto blank = saved();
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->birthday, std::nullopt);

    // Three runs in another order than the locale's are refused, while a month without its leading
    // zero is accepted.
    EXPECT_EQ(ed::parse_birthday("1984-05-31", german()), std::nullopt);
    EXPECT_TRUE(ed::parse_birthday("31.5.1984", german()).has_value());
}

TEST_F(Editor, AnAddressAnotherContactHasWarnsUntilSaveAnywayOrAnEmailEdit) {
    // Stored with capitals and blanks around it, while the form gets small letters and a blank at
    // the end. Both must count as the same address, so the comparison ignores case and outer
    // blanks.
    store.person(kOwn, "Bernd", "Both", " Anna@Firma.DE ");
    ASSERT_NE(open_new(), nullptr);
    type({KeyTag::Given, 0}, "Anna");
    type({KeyTag::Email, 0}, "anna@firma.de ");
    save();
    // The first save stores nothing: it keeps the dialog open with the warning and renames the
    // button.
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(duplicate_notice(), "„Bernd Both“ hat diese E-Mail-Adresse schon. „Trotzdem "
                                  "speichern“ legt den Kontakt dennoch an.");
    EXPECT_EQ(view()->save_button()->text().toStdString(), "Trotzdem speichern");
    // An edit of another field keeps the warning; one of the address brings the check back.
    type({KeyTag::Family, 0}, "Berg");
    EXPECT_NE(duplicate_notice(), "");
    // A single blank does not change the address, yet as an edit of that field it takes the
    // warning away and restores the button. The next save therefore checks again.
    type({KeyTag::Email, 0}, " ");
    EXPECT_EQ(duplicate_notice(), "");
    EXPECT_EQ(view()->save_button()->text().toStdString(), "Speichern");
    save();
    EXPECT_NE(duplicate_notice(), "");
    // Counted between the warning and the second save in a row, to show that exactly one contact
    // is added.
    const auto before = store->all_contacts().size();
    save(); // Save anyway: no second check
    EXPECT_EQ(view(), nullptr);
    EXPECT_EQ(store->all_contacts().size(), before + 1);

    // Editing that contact never reports itself; the other one still counts.
    const std::string anna = *module->read().selected();
    ASSERT_NE(open_existing(anna), nullptr);
    type({KeyTag::Suffix, 0}, "jr.");
    save();
    EXPECT_NE(duplicate_notice().find("Bernd Both"), std::string::npos);

    // One name is shown and the rest counted: three names give "A" and 2 others.
    EXPECT_EQ(ed::duplicate_text({"A", "B", "C"}),
              "„A“ und 2 weitere Kontakte haben diese E-Mail-Adresse schon. „Trotzdem speichern“ "
              "legt den Kontakt dennoch an.");
}

// The name goes from the store into the notice unchanged, and no widget in the window may treat it
// as markup.
TEST_F(Editor, ADuplicatesNameThatLooksLikeMarkupShowsAsWritten) {
    const std::string hostile = kit::testing::hostile_text();
    store.person(kOwn, hostile, "Both", "anna@firma.de");
    ASSERT_NE(open_new(), nullptr);
    type({KeyTag::Email, 0}, "anna@firma.de");
    save();
    ASSERT_NE(view(), nullptr);
    // The display name is given plus family name, hence the added " Both".
    EXPECT_NE(duplicate_notice().find(hostile + " Both"), std::string::npos);
    for (const char* marker : {"<b></b>", "<table>"})
        EXPECT_EQ(kit::testing::markup_guesses(view()->window(), marker),
                  std::vector<std::string>())
            << marker;
}

// The addresses differ only in case and are spread over two books, so the check looks beyond the
// book of the new contact.
TEST_F(Editor, ThreeContactsWithTheAddressNameTheFirstAndCountTheOthers) {
    store.person(kOwn, "Carla", "Adler", "x@firma.de");
    store.person(kPrivate, "Dora", "Dach", "X@firma.de");
    store.person(kOwn, "Emil", "Eck", "x@FIRMA.de");
    ASSERT_NE(open_new(), nullptr);
    type({KeyTag::Email, 0}, "x@firma.de");
    save();
    EXPECT_EQ(editor().duplicates(),
              (std::vector<std::string>{"Carla Adler", "Emil Eck", "Dora Dach"}));
    EXPECT_EQ(duplicate_notice(), ed::duplicate_text({"Carla Adler", "Emil Eck", "Dora Dach"}));
}

TEST_F(Editor, ANewContactHiddenBySearchIsShownSelectedAndReported) {
    store.person(kOwn, "Bernd", "Both");
    reload();
    module->update([](PeopleModule& m, auto& ctx) {
        // The search for "both" would hide the contact about to be made, so the module has to
        // clear it after the save while staying in the same book.
        m.set_nav(pm::nav::Book{kPrivate}, ctx);
        m.set_query("both", ctx);
    });
    ASSERT_NE(open_new(), nullptr);
    type({KeyTag::Given, 0}, "Anna");
    type({KeyTag::Family, 0}, "Berg");
    type({KeyTag::Country, 0}, " de ");
    edit([](ContactEditor& e, auto& ctx) {
        // Sets the text on the input's state and then notifies the editor, as no key helper
        // reaches this field by a key.
        e.categories().update(
            [](kit::TextInputState& s, auto& c) { s.set_text(" b , a , , b", c); });
        ctx.notify();
    });
    save();
    EXPECT_EQ(view(), nullptr);
    EXPECT_EQ(module->read().nav(), pm::NavEntry{pm::nav::Book{kPrivate}});
    EXPECT_EQ(module->read().query(), "");
    const auto stored = saved();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->display_name, "Anna Berg");
    // The card keeps its categories as a set; what the editor handed over is in typed order.
    EXPECT_EQ(stored->categories, (std::vector<std::string>{"a", "b"}));
    // Calls the conversion directly to see the order before the store changes it. Splitting at the
    // commas gives "b", "a", a blank and "b" again; the blank and the repeat are dropped, leaving
    // "b", "a".
    ed::ContactFormValues typed;
    typed.given = "Anna";
    typed.categories = " b , a , , b";
    const auto record = ed::fields_from_form_values(typed, {}, german());
    ASSERT_TRUE(std::holds_alternative<ed::FormRecord>(record));
    EXPECT_EQ(std::get<ed::FormRecord>(record).fields.categories,
              (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(stored->addresses.at(0).country, "DE");
    EXPECT_EQ(stored->name_order, std::nullopt);
    EXPECT_EQ(module->read().selected(), stored->key);
    // back() needs an entry, so an empty list stops the test here.
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().text, "„Anna Berg“ wurde gespeichert.");
}

// A known name is matched regardless of case and a code regardless of case and outer blanks: " de
// " becomes "DE". "England" matches neither and is kept as typed. Each save closes its dialog, and
// without an address the repeated name "Anna" raises no warning.
TEST_F(Editor, CountriesAreStoredAsCodesWhenKnownAndAsTypedOtherwise) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"deutschland", "DE"}, {" de ", "DE"}, {"England", "England"}, {"Österreich", "AT"}};
    for (const auto& [typed, stored] : cases) {
        ASSERT_NE(open_new(), nullptr);
        type({KeyTag::Given, 0}, "Anna");
        type({KeyTag::Country, 0}, typed);
        save();
        const auto contact = saved();
        ASSERT_TRUE(contact) << typed;
        EXPECT_EQ(contact->addresses.at(0).country, stored) << typed;
    }
}

TEST_F(Editor, AStoreErrorShowsAboveTheFormKeepsEverythingAndGoesAtTheNextKeystroke) {
    ASSERT_NE(open_new(), nullptr);
    type({KeyTag::Given, 0}, "Anna");
    type({KeyTag::Email, 0}, "anna@firma.de");
    // The book goes while the editor is open.
    store.handle->shared()->with_state([](ContactsState& s) {
        // Removes the book from the shared state behind the editor's back. kOwn has the form
        // account, slash, book id, so the same string is built for the comparison.
        std::erase_if(s.books, [](const auto& b) { return b.account + "/" + b.id == kOwn; });
    });
    save();
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(error_notice(), "Das Adressbuch gibt es nicht mehr.");
    EXPECT_EQ(input_of({KeyTag::Given, 0})->text().toStdString(), "Anna");
    EXPECT_EQ(input_of({KeyTag::Email, 0})->text().toStdString(), "anna@firma.de");
    // Another field than the ones filled in is enough to clear the message; the duplicate warning,
    // in contrast, stays until the address is edited.
    type({KeyTag::Department, 0}, "V");
    EXPECT_EQ(error_notice(), "");
}

TEST_F(Editor, AFavouriteSetMeanwhileSurvivesTheSave) {
    const std::string anna = store.person(kOwn, "Anna", "Berg");
    ASSERT_NE(open_existing(anna), nullptr);
    // Set after the editor opened, so the values it started with still say no favourite. The save
    // must not write that old state back.
    ASSERT_TRUE(store->set_favorite(anna, true).has_value());
    type({KeyTag::Company, 0}, "Firma");
    edit(
        [](ContactEditor& e, auto& ctx) { e.set_name_order(fields::NameOrder::FamilyGiven, ctx); });
    save();
    EXPECT_EQ(view(), nullptr);
    // Read by key straight from the store, which shows the edited fields and the later favourite
    // side by side.
    const auto stored = store->contact(anna);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name_order, fields::NameOrder::FamilyGiven);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->favorite);
    EXPECT_EQ(stored->company, "Firma");
}

TEST_F(Editor, Screenshots) {
    const char* dir = std::getenv("OSTREL_PEOPLE_SCREENSHOTS");
    // The test writes files, so it runs only when a target directory is named.
    if (!dir)
        GTEST_SKIP() << "set OSTREL_PEOPLE_SCREENSHOTS to a directory";
    // Added once for all four pictures, since the store outlives the restarts below.
    store.person(kOwn, "Bernd", "Both", "anna@firma.de");
    for (const char* language : {"en", "de"}) {
        for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
            // A language takes effect through start(), so the window is torn down and rebuilt for
            // each picture.
            TearDown();
            start(language);
            root->resize(1280, 800); // a usual window
            // The theme belongs to the app and not to the window, so it is set after the restart
            // and before the dialog opens.
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
                m.choice = choice;
                ctx.notify();
            });
            ASSERT_NE(open_new(), nullptr);
            type({KeyTag::Given, 0}, "Anna");
            type({KeyTag::Email, 0}, "anna@firma.de");
            click("contact-add-email");
            // The incomplete address keeps the dialog open through both saves, so that the picture
            // shows the form with its problem.
            type({KeyTag::Email, 1}, "kaputt@");
            save();
            save();
            settle();
            // Gives for example "contacted-en-light.png"; with two languages and two themes that
            // makes four files.
            const std::string name =
                std::string(dir) + "/contacted-" + language + "-" +
                (choice == ui_kit::ThemeMode::Choice::Dark ? "dark" : "light") + ".png";
            EXPECT_TRUE(kit::testing::grab(root.get(), 1).save(QString::fromStdString(name)));
        }
    }
    // The app is shared with the tests that follow, and the last round leaves it dark.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
}

} // namespace
