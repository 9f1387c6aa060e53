// The people module's commands over the real store: one table of what the ribbon and the list's
// context menu show for each selection, what their clicks and choices do, and which key reaches
// which command through the dispatcher's context rules.

#include "people_store.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_people_ui/commands.hpp>
#include <ostrel_people_ui/menus.hpp>
#include <ostrel_people_ui/people_module.hpp>
#include <ostrel_people_ui/ribbon.hpp>
#include <ostrel_people_ui/texts.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/dispatcher.hpp>
#include <vector>

namespace {

using namespace people_store;
namespace pm = ostrel_people_ui::module;
namespace nav = pm::nav;
namespace commands = ostrel_people_ui::commands;
namespace kit = ui_kit::widgets;
using pm::PeopleModule;

// Runs the module without a window. What it sends out lands in the vectors below, so a test checks
// a click by their sizes and contents. Members are destroyed in reverse order: the subscriptions,
// whose callbacks capture this fixture and write to those vectors, go first, then the module, and
// the store and app last.
struct Fixture : ::testing::Test {
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    Store store;
    // Empty until open(), so that a test can fill the store first. The helpers below dereference
    // it without a check and therefore need open() to have run.
    std::optional<ui_kit::Handle<PeopleModule>> module;
    std::vector<pm::Notice> notices;
    std::vector<pm::ConfirmDeleteContact> contact_dialogs;
    std::vector<pm::ConfirmDeleteGroup> group_dialogs;
    std::vector<pm::FocusTarget> focus;
    std::vector<std::vector<pm::Recipient>> mails;
    std::vector<pm::ContactEditorRequest> editors;
    std::vector<pm::GroupEditorRequest> group_editors;
    std::vector<ui_kit::Subscription> subscriptions;

    // The language is set before a module exists because the expected labels and tooltips are
    // German. bind_keys fills the keymap that the key test later passes to the dispatcher.
    void SetUp() override {
        ostrel_people_ui::texts::register_resources();
        commands::bind_keys(*app);
        ASSERT_TRUE(ostrel_i18n::set_language("de").has_value());
    }
    void open() {
        // The opener stands in for the editors: a request is recorded and nothing opens, so tests
        // can compare the target the module asked for. These two vectors are filled by the opener
        // and not by a subscription, which matters once the subscriptions are dropped.
        pm::EditorOpener opener;
        opener.contact = [this](const pm::ContactEditorRequest& r) { editors.push_back(r); };
        opener.group = [this](const pm::GroupEditorRequest& r) { group_editors.push_back(r); };
        module = PeopleModule::create(*app, store.handle, {}, opener);
        auto& h = *module;
        subscriptions.push_back(ui_kit::subscribe<pm::Notice>(
            h, [this](const pm::Notice& e) { notices.push_back(e); }));
        subscriptions.push_back(ui_kit::subscribe<pm::ConfirmDeleteContact>(
            h, [this](const pm::ConfirmDeleteContact& e) { contact_dialogs.push_back(e); }));
        subscriptions.push_back(ui_kit::subscribe<pm::ConfirmDeleteGroup>(
            h, [this](const pm::ConfirmDeleteGroup& e) { group_dialogs.push_back(e); }));
        subscriptions.push_back(ui_kit::subscribe<pm::FocusRequest>(
            h, [this](const pm::FocusRequest& e) { focus.push_back(e.target); }));
        subscriptions.push_back(
            ui_kit::subscribe<pm::PeopleEvent>(h, [this](const pm::PeopleEvent& e) {
                // std::get throws on another alternative than SendMail, so an unexpected event
                // fails the test instead of being recorded as a mail.
                mails.push_back(std::get<pm::PeopleEvent::SendMail>(e.value).recipients);
            }));
    }
    const PeopleModule& m() const { return module->read(); }
    template <class F> void run(F&& f) {
        module->update([&](PeopleModule& mod, PeopleModule::Ctx& ctx) { f(mod, ctx); });
    }
    // With `select` false the selection is left to the module after the change of list. With
    // `select` true the given id is applied after set_nav, and nullopt then clears the selection
    // on purpose.
    void show(pm::NavEntry e, std::optional<std::string> id = std::nullopt, bool select = false) {
        run([&](auto& mod, auto& ctx) {
            mod.set_nav(std::move(e), ctx);
            if (select)
                mod.select(std::move(id), ctx);
        });
    }

    // "id (off) [on] tooltip" per command, groups split by "|".
    std::vector<std::string> ribbon() const {
        std::vector<std::string> out;
        // The groups are built anew from the module at each call, so two calls around a click show
        // the state before and after it.
        for (const auto& group : ostrel_people_ui::ribbon::ribbon_groups(*module)) {
            // The bar goes in front of a group once something has been written, so none leads or
            // ends the list. A pressed button gives, for example, "people-sort-given [on] Liste
            // nach Vornamen sortieren".
            if (!out.empty())
                out.push_back("|");
            for (const auto& c : group) {
                std::string line = c.id.str();
                if (c.disabled)
                    line += " (off)";
                if (c.selected)
                    line += " [on]";
                line += " " + c.tooltip.value_or("");
                out.push_back(line);
            }
        }
        return out;
    }
    // Runs the handler of the first command with this id, taken from freshly built groups. The
    // disabled flag is not consulted, so a test has to check that through ribbon(). An unknown id
    // is reported as a failure, and a failed ASSERT leaves this helper but not the calling test.
    void click(std::string_view id) {
        for (const auto& group : ostrel_people_ui::ribbon::ribbon_groups(*module))
            for (const auto& c : group)
                if (c.id.str() == id) {
                    ASSERT_TRUE(c.on_click) << id;
                    c.on_click(nullptr);
                    return;
                }
        ADD_FAILURE() << "no command " << id;
    }
    // "label (off) [x]" per entry, "-" a separator.
    std::vector<std::string> menu() const {
        kit::Menu menu;
        ostrel_people_ui::menus::context_menu(*module, menu);
        std::vector<std::string> out;
        for (const auto& e : menu.entries()) {
            if (std::holds_alternative<kit::MenuSeparator>(e)) {
                out.push_back("-");
                continue;
            }
            // An entry is a separator or an item; std::get would throw on a third kind.
            const auto& item = std::get<kit::MenuItem>(e);
            std::string line = item.label;
            if (item.disabled)
                line += " (off)";
            // `checked` has three states: unset adds no mark, false adds " [ ]" and true adds "
            // [x]". Hence "Bearbeiten" stands bare while "Favorit" carries a mark either way.
            if (item.checked)
                line += *item.checked ? " [x]" : " [ ]";
            out.push_back(line);
        }
        return out;
    }
    // Compares the raw label, without the marks menu() appends: "Favorit" finds the entry whether
    // it is checked or not.
    void choose(std::string_view label) {
        kit::Menu menu;
        ostrel_people_ui::menus::context_menu(*module, menu);
        for (const auto& e : menu.entries())
            if (const auto* item = std::get_if<kit::MenuItem>(&e); item && item->label == label) {
                ASSERT_TRUE(item->on_choose);
                item->on_choose();
                return;
            }
        ADD_FAILURE() << "no entry " << label;
    }
};

using PeopleCommands = Fixture;

// Each row pairs a selection with both the ribbon and the menu, so the two cannot drift apart
// unnoticed. Anna has an address, Bernd has none and Tina sits in a closed book; of the two
// groups, one has a member with an address and the other has not.
TEST_F(PeopleCommands, TheRibbonAndTheMenuFollowTheSelectionAndItsBook) {
    auto fav = fields::Contact{};
    fav.given = "Anna";
    fav.family = "Berg";
    fav.favorite = true;
    fav.emails.push_back({"anna@berg.de", fields::EmailKind::Work});
    const std::string anna = store.add(kOwn, fav);
    const std::string bernd = store.person(kOwn, "Bernd", "Both");
    const std::string tina = store.person(kTeam, "Tina", "Team", "tina@team.de");
    store.close(kTeam);
    const std::string group = store.group("Team", {anna, bernd});
    const std::string quiet = store.group("Still", {bernd});
    open();

    const std::vector<std::string> fixed_start = {
        "people-new Neuer Kontakt (Strg+N)",
        "people-new-group Neue Verteilerliste aus vorhandenen Kontakten", "|"};
    // Puts a case's two middle groups between the fixed first group and the sort buttons. The
    // default for `by_family` matches the order the module starts with.
    const auto with_sort = [&](std::vector<std::string> middle, bool by_family = true) {
        std::vector<std::string> all = fixed_start;
        all.insert(all.end(), middle.begin(), middle.end());
        all.push_back("|");
        all.push_back(std::string("people-sort-given") + (by_family ? "" : " [on]") +
                      " Liste nach Vornamen sortieren");
        all.push_back(std::string("people-sort-family") + (by_family ? " [on]" : "") +
                      " Liste nach Nachnamen sortieren");
        return all;
    };
    // An empty `selected` means that the selection is cleared, not that it goes unchecked.
    // `middle` holds two ribbon groups with the bar between them.
    struct Case {
        const char* what;
        pm::NavEntry shown;
        std::optional<std::string> selected;
        std::vector<std::string> middle;
        std::vector<std::string> menu;
    };
    // Mail depends on an address, the contact's own or one among the group's members. Edit and
    // delete depend on a writable book, while the favourite stays available in a read-only one.
    // Without a selection, edit and delete act on a shown group but are off in a book, and the
    // menu shrinks to one disabled line. The tooltip names the reason when a selected contact
    // blocks a command; without a selection the usual text stays.
    const std::vector<Case> cases = {
        {"a favourite with an address",
         nav::Book{kOwn},
         anna,
         {"people-edit Kontakt bearbeiten (Eingabe)", "people-delete Kontakt löschen (Entf)", "|",
          "people-mail Neue E-Mail an den Kontakt oder die Liste",
          "people-favorite [on] Aus den Favoriten entfernen"},
         {"E-Mail senden", "Bearbeiten", "Favorit [x]", "-", "Löschen"}},
        {"a contact without an address",
         nav::Book{kOwn},
         bernd,
         {"people-edit Kontakt bearbeiten (Eingabe)", "people-delete Kontakt löschen (Entf)", "|",
          "people-mail (off) Keine E-Mail-Adresse hinterlegt",
          "people-favorite Zu den Favoriten hinzufügen"},
         {"E-Mail senden (off)", "Bearbeiten", "Favorit [ ]", "-", "Löschen"}},
        {"a read-only contact",
         nav::Book{kTeam},
         tina,
         {"people-edit (off) Dieses Adressbuch ist schreibgeschützt",
          "people-delete (off) Dieses Adressbuch ist schreibgeschützt", "|",
          "people-mail Neue E-Mail an den Kontakt oder die Liste",
          "people-favorite Zu den Favoriten hinzufügen"},
         {"E-Mail senden", "Bearbeiten (off)", "Favorit [ ]", "-", "Löschen (off)"}},
        {"a group with nothing selected",
         nav::Group{group},
         std::nullopt,
         {"people-edit Namen und Mitglieder der Verteilerliste ändern",
          "people-delete Verteilerliste löschen; die Kontakte bleiben", "|",
          "people-mail Neue E-Mail an den Kontakt oder die Liste",
          "people-favorite (off) Zu den Favoriten hinzufügen"},
         {"Kein Kontakt ausgewählt (off)"}},
        {"a group whose members have no address",
         nav::Group{quiet},
         std::nullopt,
         {"people-edit Namen und Mitglieder der Verteilerliste ändern",
          "people-delete Verteilerliste löschen; die Kontakte bleiben", "|",
          "people-mail (off) Neue E-Mail an den Kontakt oder die Liste",
          "people-favorite (off) Zu den Favoriten hinzufügen"},
         {"Kein Kontakt ausgewählt (off)"}},
        {"nothing selected in a book",
         nav::Book{kPrivate},
         std::nullopt,
         {"people-edit (off) Kontakt bearbeiten (Eingabe)",
          "people-delete (off) Kontakt löschen (Entf)", "|",
          "people-mail (off) Neue E-Mail an den Kontakt oder die Liste",
          "people-favorite (off) Zu den Favoriten hinzufügen"},
         {"Kein Kontakt ausgewählt (off)"}},
    };
    for (const Case& c : cases) {
        show(c.shown, c.selected, true);
        // Stops here on a wrong selection, since both comparisons below would then fail for a
        // reason they do not show.
        ASSERT_EQ(m().selected(), c.selected) << c.what;
        EXPECT_EQ(ribbon(), with_sort(c.middle)) << c.what;
        EXPECT_EQ(menu(), c.menu) << c.what;
    }
    // Exactly one sort button is pressed, whichever order.
    click("people-sort-given");
    // The sort buttons are the last two entries, family after given, so back() and size() - 2
    // address them.
    EXPECT_EQ(ribbon().back(), "people-sort-family Liste nach Nachnamen sortieren");
    EXPECT_EQ(ribbon()[ribbon().size() - 2],
              "people-sort-given [on] Liste nach Vornamen sortieren");
}

// Steps build on each other, so the counts add up through the test. No step selects Anna: the
// module has her selected once it is open.
TEST_F(PeopleCommands, ClicksAndChoicesRunTheirOperations) {
    const std::string anna = store.person(kOwn, "Anna", "Berg", "anna@berg.de");
    const std::string group = store.group("Team", {anna});
    open();
    click("people-mail");
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0], (std::vector<pm::Recipient>{{"Anna Berg", "anna@berg.de"}}));
    click("people-edit");
    ASSERT_EQ(editors.size(), 1u);
    // Edit carries the key of the selected contact, New the key of the book that is to receive it.
    EXPECT_EQ(editors[0].target, pm::EditTarget{pm::target::Existing{anna}});
    click("people-new");
    ASSERT_EQ(editors.size(), 2u);
    EXPECT_EQ(editors[1].target, pm::EditTarget{pm::target::New{kOwn}});
    click("people-new-group");
    ASSERT_EQ(group_editors.size(), 1u);
    click("people-favorite");
    // Read back from the store, not from the ribbon. The click turns the favourite on and the menu
    // entry below turns it off again.
    EXPECT_TRUE(store->contact(anna)->favorite);
    choose("Favorit");
    EXPECT_FALSE(store->contact(anna)->favorite);
    choose("Löschen");
    ASSERT_EQ(contact_dialogs.size(), 1u);
    // Both routes only ask for confirmation. The contact is still there afterwards, which the mail
    // and edit steps below rely on.
    click("people-delete");
    EXPECT_EQ(contact_dialogs.size(), 2u);
    choose("E-Mail senden");
    EXPECT_EQ(mails.size(), 2u);
    choose("Bearbeiten");
    EXPECT_EQ(editors.size(), 3u);
    // A list without selection: edit and delete act on it.
    show(nav::Group{group});
    // The same command ids now reach the group's editor and dialog. Index 1 is this request, as
    // people-new-group already left one at index 0.
    click("people-edit");
    ASSERT_EQ(group_editors.size(), 2u);
    EXPECT_EQ(group_editors[1].group->key, group);
    click("people-delete");
    ASSERT_EQ(group_dialogs.size(), 1u);
    EXPECT_EQ(group_dialogs[0].group.key, group);
    click("people-sort-given");
    EXPECT_FALSE(m().sorted_by_family());
    click("people-sort-family");
    EXPECT_TRUE(m().sorted_by_family());
    // A handler outliving the module does nothing.
    const auto groups = ostrel_people_ui::ribbon::ribbon_groups(*module);
    // The handlers were taken while the module lived; the fixture now lets go of it. Clearing the
    // subscriptions does not hide a result, because `editors` is written by the opener.
    subscriptions.clear();
    module.reset();
    // The first command of the first group is people-new. Had it still run, `editors` would grow
    // from 3 to 4.
    groups[0][0].on_click(nullptr);
    EXPECT_EQ(editors.size(), 3u);
}

// The module's root handles the three actions; the keymap decides which key reaches which.
TEST_F(PeopleCommands, KeysReachTheirCommandsOnlyInTheirContexts) {
    // Anna is in a writable book and Tina in a closed one, so the delete key can be tried on both.
    const std::string anna = store.person(kOwn, "Anna", "Berg");
    const std::string tina = store.person(kTeam, "Tina", "Team");
    store.close(kTeam);
    open();
    // The path runs from the outer node to the inner one. The inner node has a context name but no
    // handlers, so an action matched there has to be handled by "People".
    const auto path = [&](const char* inner) {
        return std::vector<ui_kit::DispatchNode>{
            {"People", commands::action_handlers(module->downgrade())}, {inner, {}}};
    };
    const auto press = [&](const char* inner, const char* key) {
        // dispatch both runs the handler and returns the action's name, so a press leaves its
        // effects in the fixture's vectors. nullopt means that no action was found for the key in
        // this context.
        return ui_kit::dispatch(app->keymap(), path(inner), *ui_kit::Keystroke::parse(key)).action;
    };
    struct Case {
        const char* inner;
        const char* key;
        std::optional<std::string> action;
    };
    // The effects of all rows are counted together after the loop: one delete from the list gives
    // one dialog, and ctrl-n from two contexts gives two editor requests.
    const std::vector<Case> cases = {
        {"GroupedList", "delete", "people::DeleteContact"},
        {"TextInput", "delete", std::nullopt}, // deletes a character instead
        {"GroupedList", "ctrl-f", "people::FocusSearch"},
        {"GroupedList", "ctrl-e", "people::FocusSearch"},
        {"TextInput", "ctrl-f", "people::FocusSearch"},
        {"GroupedList", "ctrl-n", "people::NewContact"},
        {"TextInput", "ctrl-n", "people::NewContact"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(press(c.inner, c.key), c.action) << c.inner << " " << c.key;
    EXPECT_EQ(focus.back(), pm::FocusTarget::Search);
    EXPECT_EQ(contact_dialogs.size(), 1u);
    EXPECT_EQ(contact_dialogs[0].contact.key, anna);
    EXPECT_EQ(editors.size(), 2u);
    // Delete on a read-only contact is consumed and does nothing.
    show(nav::Book{kTeam});
    // show() selected nothing here, so the module itself picked the contact. Without one, the
    // delete below would prove nothing about read-only books.
    ASSERT_EQ(m().selected(), tina);
    // The action is still returned, which means the key was taken; the dialog count stays at 1 and
    // no notice appears.
    EXPECT_EQ(press("GroupedList", "delete"), "people::DeleteContact");
    EXPECT_EQ(contact_dialogs.size(), 1u);
    EXPECT_TRUE(notices.empty());
}

} // namespace
