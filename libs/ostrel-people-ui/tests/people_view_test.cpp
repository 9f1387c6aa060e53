// The people page on the offscreen platform over the real store: the three panes and how they
// widen, the status line, the search field with Escape, the navigation and the list driving the
// card, the rows' spoken names, and pictures in both themes, scales and languages.
#include "people_store.hpp"
#include "qt_app.hpp"

#include <QAbstractButton>
#include <QDir>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <ostrel_people_ui/card.hpp>
#include <ostrel_people_ui/people_view.hpp>
#include <ostrel_ui/grouped_list/grouped_list.hpp>
#include <ostrel_ui/grouped_list/grouped_list_state.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/section_nav/section_nav.hpp>
#include <ostrel_ui/split_panes/split_panes.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace panes = ostrel_people_ui::panes;
namespace module = ostrel_people_ui::module;
namespace nav = ostrel_people_ui::contact_list::nav;
namespace kit = ui_kit::widgets;
namespace fields = ostrel_jmap_contacts::fields;
using ostrel_ui::text_line::TextLine;

// Constructed during static initialisation, before main runs. GoogleTest takes ownership of the
// pointer and calls SetUp ahead of the first test and TearDown after the last, so one application
// serves every test in the program and state set on it carries over from test to test.
testing::Environment* const env =
    testing::AddGlobalTestEnvironment(new qt_app::Environment("ostrel_people_ui_people_view_test"));

// The format settings come from a fixed tag, not from the machine's locale, so the results are the
// same wherever the tests run. The display language is separate and is set with use_language.
module::PeopleSettings settings() {
    return module::PeopleSettings::from_format_settings(
        ostrel_i18n::FormatSettings::from_locale_tag("de-DE"));
}

// The favourite word keeps its separator even when nothing follows ("Favorit, "), while an empty
// detail drops its separator as well. An empty name is not skipped: with the detail "x" it leaves
// ", x".
TEST(RowSpokenLabel, FavouriteNameAndDetailJoinedBySeparator) {
    struct Case {
        const char* language;
        bool favorite;
        const char* name;
        const char* detail;
        const char* label;
    };
    for (const Case& c :
         std::vector<Case>{{"de", true, "Anna Berg", "Acme", "Favorit, Anna Berg, Acme"},
                           {"en", true, "Anna Berg", "Acme", "Favorite, Anna Berg, Acme"},
                           {"de", false, "Anna Berg", "", "Anna Berg"},
                           {"de", false, "Anna Berg", "Acme", "Anna Berg, Acme"},
                           {"de", true, "", "", "Favorit, "},
                           {"de", false, "", "x", ", x"}}) {
        // The favourite word is looked up in the current language, so the language has to be set
        // before the label is made.
        qt_app::use_language(c.language);
        EXPECT_EQ(panes::row_spoken_label(c.favorite, c.name, c.detail), c.label);
    }
}

// A query of blanks counts as no query: "  \t" with 1 gives "1 Kontakt", whereas " an " with 4
// gives "4 Treffer". Zero has its own wording in both forms instead of the digit.
TEST(StatusText, CountsContactsOrResultsByTheTrimmedQuery) {
    struct Case {
        const char* language;
        const char* query;
        std::size_t count;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{"de", "", 3, "3 Kontakte"},
                                           {"de", "  \t", 1, "1 Kontakt"},
                                           {"de", "", 0, "Keine Kontakte"},
                                           {"de", "an", 1, "1 Treffer"},
                                           {"de", " an ", 4, "4 Treffer"},
                                           {"de", "x", 0, "Keine Treffer"},
                                           {"en", "an", 1, "1 result"},
                                           {"en", "x", 0, "No results"},
                                           {"en", "", 2, "2 contacts"}}) {
        qt_app::use_language(c.language);
        EXPECT_EQ(panes::status_text(c.query, c.count), c.text) << c.query;
    }
}

// Gives each test a fresh store with three contacts, a module over it and a shown view. Tests
// change the module or send input, call run_pending, and only then read the widgets, because the
// view catches up in that pending work.
class PeopleView : public testing::Test {
protected:
    void SetUp() override {
        // The language is process-wide and earlier tests may leave another one set; the StatusText
        // cases, for instance, end on English. It is set before the view is built so that its
        // first texts are already German.
        qt_app::use_language("de");
        // The returned strings are the contacts' ids, used later for select, set_favorite and list
        // lookups. Anna alone is given an e-mail address, which the navigation test expects to
        // find as the detail in her spoken label.
        anna = store.person(people_store::kOwn, "Anna", "Berg", "anna@berg.de");
        bernd = store.person(people_store::kOwn, "Bernd", "Both");
        clara = store.person(people_store::kOwn, "Clara", "Zwei");
        module_ = module::PeopleModule::create(ui_kit::App::current(), store.handle, settings());
        // render_panes hands back a raw pointer; the fixture takes it over and deletes the view in
        // TearDown.
        view = std::unique_ptr<panes::PeopleView>(panes::render_panes(*module_));
        // The 1200 by 700 size is the base for the width sums and for the picture sizes and sample
        // points below.
        view->resize(1200, 700);
        view->show();
        kit::testing::run_pending();
    }
    // The view goes first, while the module and the store it shows still exist. Work still queued
    // is then run before the members themselves are destroyed.
    void TearDown() override {
        view.reset();
        kit::testing::run_pending();
    }

    const module::PeopleModule& m() { return module_->read(); }
    // A missing id is recorded as a failure and null is returned, so the test carries on; callers
    // such as width_of use the result directly and need the id to exist.
    QWidget* find(const char* id) {
        QWidget* w = kit::testing::find(view.get(), ui_kit::ElementId(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    int width_of(const char* id) { return find(id)->width(); }
    std::string status() { return view->status()->text().toStdString(); }
    // Sends one key event per character, as a user would, and adds to what the field already
    // holds: type("b") followed by type("o") leaves "bo". Tests that want a new query press Escape
    // first.
    void type(const QString& text) {
        view->search_input()->setFocus();
        QTest::keyClicks(view->search_input(), text);
        kit::testing::run_pending();
    }

    // Declared before module_ so that it is destroyed after it; the module is created over this
    // store's handle.
    people_store::Store store;
    std::string anna, bernd, clara;
    // Optional because the module can only be created in SetUp, once the language is set and the
    // store is filled.
    std::optional<ui_kit::Handle<module::PeopleModule>> module_;
    std::unique_ptr<panes::PeopleView> view;
};

TEST_F(PeopleView, WideningTheWindowWidensOnlyTheCardPane) {
    EXPECT_NE(find("people-panes"), nullptr);
    const int nav_width = width_of("people-nav-pane");
    const int list_width = width_of("people-list-pane");
    const int card_width = width_of("people-card");
    EXPECT_EQ(nav_width, 248);
    EXPECT_EQ(list_width, 340);
    EXPECT_GE(card_width, 320);
    view->resize(1600, 700);
    kit::testing::run_pending();
    EXPECT_EQ(width_of("people-nav-pane"), nav_width);
    EXPECT_EQ(width_of("people-list-pane"), list_width);
    // The window grows by 1600 - 1200 = 400 pixels, and with the other two panes unchanged the
    // card has to take up all of it.
    EXPECT_EQ(width_of("people-card"), card_width + 400);
    // The card's scroll area is a Tab stop with a name.
    EXPECT_NE(find("people-card")->focusPolicy() & Qt::TabFocus, 0);
    EXPECT_EQ(find("people-card")->accessibleName().toStdString(), "Kontaktkarte");
    // The list pane's parts from top to bottom.
    const auto top = [&](const char* id) { return find(id)->mapTo(view.get(), QPoint(0, 0)).y(); };
    // The parts need not share a parent, so their positions are mapped into the view's coordinates
    // before they are compared.
    EXPECT_LT(top("people-search-header"), top("people-list"));
    EXPECT_LT(top("people-list"), top("people-status-line"));
    EXPECT_EQ(find("people-status-line")->height(), 28);
}

TEST_F(PeopleView, TheStatusLineFollowsTheListAndTheSearchAndEscapeEmptiesIt) {
    EXPECT_EQ(status(), "3 Kontakte");
    EXPECT_EQ(view->search_input()->accessibleName().toStdString(), "Kontakte suchen");
    // Select Bernd, then search.
    module_->update([&](module::PeopleModule& mod, auto& ctx) { mod.select(bernd, ctx); });
    kit::testing::run_pending();
    // The module keeps the blanks exactly as typed, but the status still counts contacts, since
    // only the trimmed query decides the wording.
    type("   ");
    EXPECT_EQ(m().query(), "   ");
    EXPECT_EQ(status(), "3 Kontakte");
    // Without this Escape the next keys would be added to the blanks and the query would be "
    // bo".
    QTest::keyClick(view->search_input(), Qt::Key_Escape);
    kit::testing::run_pending();
    // "bo" leaves one result, Bernd Both, who is also the selected contact. Neither searching nor
    // clearing the search may change the selection.
    type("bo");
    EXPECT_EQ(m().query(), "bo");
    EXPECT_EQ(status(), "1 Treffer");
    EXPECT_EQ(m().selected(), std::optional<std::string>(bernd));
    QTest::keyClick(view->search_input(), Qt::Key_Escape);
    kit::testing::run_pending();
    EXPECT_EQ(m().query(), "");
    EXPECT_EQ(view->search_input()->text().toStdString(), "");
    EXPECT_EQ(status(), "3 Kontakte");
    EXPECT_EQ(m().selected(), std::optional<std::string>(bernd));
    type("x");
    EXPECT_EQ(status(), "Keine Treffer");
    QTest::keyClick(view->search_input(), Qt::Key_Escape);
    kit::testing::run_pending();
    EXPECT_EQ(status(), "3 Kontakte");
    // The focus went back to the list.
    QWidget* focused = view->focusWidget();
    // The focus may sit on the list itself or on a widget inside it, so both count.
    EXPECT_TRUE(focused == view->list() || view->list()->isAncestorOf(focused))
        << (focused ? focused->metaObject()->className() : "none");
}

// A keystroke hands the list the items it had (the very same label texts); a changed contact
// and another language make the label again.
TEST_F(PeopleView, KeystrokesKeepTheListsItemsAndChangesMakeTheirLabelsAgain) {
    // Returns the SharedString itself and not a std::string, so that same_buffer can tell the very
    // same text from an equal one made again. A key that is not listed is reported and gives an
    // empty label.
    const auto label = [&](const std::string& key) -> ostrel_core::SharedString {
        for (const auto& item : view->list_state().read().items)
            if (item.id.view() == key)
                return item.label;
        ADD_FAILURE() << key << " is not listed";
        return {};
    };
    // Builds the label afresh from the module's row model, so the comparison checks that the list
    // and the model agree, whatever the row's detail happens to be.
    const auto expected = [&](const std::string& key) {
        const auto& row = m().row_models().at(key);
        return panes::row_spoken_label(row.favorite, row.name, row.detail);
    };
    type("b");
    const auto before = label(bernd);
    EXPECT_EQ(before, expected(bernd));
    // Each query typed here, "b", "bo" and later "bot", still matches Bernd Both, so his item
    // stays in the list and its label can be compared.
    type("o");
    EXPECT_EQ(m().query(), "bo");
    EXPECT_TRUE(label(bernd).same_buffer(before)) << "made again for a keystroke";

    // This writes to the store behind the module's back; the list learns of it through the reload
    // that follows.
    ASSERT_TRUE(store->set_favorite(bernd, true).has_value());
    module_->update([](module::PeopleModule& mod, auto& ctx) { mod.reload(ctx); });
    kit::testing::run_pending();
    EXPECT_TRUE(label(bernd).view().starts_with("Favorit, ")) << label(bernd).view();
    EXPECT_EQ(label(bernd), expected(bernd));

    qt_app::use_language("en");
    // Setting the language does not by itself go through the module. The keystroke causes the
    // update in which the label is made again in English.
    type("t");
    EXPECT_TRUE(label(bernd).view().starts_with("Favorite, ")) << label(bernd).view();
    // The language outlives the test, so German is put back for whatever runs next.
    qt_app::use_language("de");
}

TEST_F(PeopleView, NavigationAndListDriveTheCard) {
    // Only two of the three contacts join the group, so the count in the status line shows whether
    // the navigation really narrowed the list.
    const std::string group = store.group("Kunden", {anna, clara});
    module_->update([](module::PeopleModule& mod, auto& ctx) { mod.reload(ctx); });
    kit::testing::run_pending();
    // The first contact is selected and its card shows.
    ASSERT_TRUE(m().selected().has_value());
    EXPECT_TRUE(
        std::holds_alternative<ostrel_people_ui::card::ContactCard>(view->card()->content()));

    // The navigation's buttons are found by the section's id plus the entry's key, here "group:"
    // and the group's id. The cast gives null for a missing widget or one that is not a button,
    // which the assertion catches.
    auto* button = qobject_cast<QAbstractButton*>(
        kit::testing::find(view.get(), ui_kit::ElementId("section-nav", "group:" + group)));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    kit::testing::run_pending();
    EXPECT_EQ(m().nav(), std::optional<module::NavEntry>(nav::Group{group}));
    EXPECT_EQ(status(), "2 Kontakte");
    // In a group nothing is selected: the group card shows its members.
    EXPECT_EQ(m().selected(), std::nullopt);
    // Points into the card's current content, so it is used before the next click makes the card
    // show something else.
    const auto* shown = std::get_if<ostrel_people_ui::card::GroupCard>(&view->card()->content());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->members.size(), 2u);

    // A click on a row selects it and shows its card.
    auto* rows = view->list()->rows();
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->item_rect(1).center().toPoint());
    kit::testing::run_pending();
    ASSERT_TRUE(m().selected().has_value());
    const auto* contact =
        std::get_if<ostrel_people_ui::card::ContactCard>(&view->card()->content());
    ASSERT_NE(contact, nullptr);
    // Comparing the ids ties the card to the clicked row; checking the type alone would accept any
    // contact's card.
    EXPECT_EQ(contact->id, *m().selected());

    // The rows carry their spoken names.
    const auto& items = view->list_state().read().items;
    ASSERT_EQ(items.size(), 2u);
    // Anna is no favourite here, so the label starts with her name. The first comma belongs to the
    // family-first name; the second is the separator before the detail.
    EXPECT_EQ(std::string(items[0].label.view()), "Berg, Anna, anna@berg.de");
}

TEST_F(PeopleView, PicturesInBothThemesScalesAndLanguages) {
    ASSERT_TRUE(store->set_favorite(anna, true).has_value());
    module_->update([&](module::PeopleModule& mod, auto& ctx) {
        mod.reload(ctx);
        mod.select(anna, ctx);
    });
    // Two languages, two themes and two scales give eight files. They are there to be looked at;
    // the checks below use the image in memory.
    QDir().mkpath("/work/notes/pshots");
    for (const char* language : {"de", "en"}) {
        qt_app::use_language(language);
        for (bool dark : {false, true}) {
            ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& mode, auto& ctx) {
                mode.choice =
                    dark ? ui_kit::ThemeMode::Choice::Dark : ui_kit::ThemeMode::Choice::Light;
                ctx.notify();
            });
            // The language was changed outside the module, so the reload gives the view an update
            // before it is drawn.
            module_->update([](module::PeopleModule& mod, auto& ctx) { mod.reload(ctx); });
            kit::testing::run_pending();
            for (double scale : {1.0, 2.0}) {
                const QImage image = kit::testing::grab(view.get(), scale);
                // The scale multiplies the pixels and leaves the layout alone: 1200 by 700 becomes
                // 2400 by 1400 at scale 2.
                EXPECT_EQ(image.size(), QSize(int(1200 * scale), int(700 * scale)));
                image.save(QString("/work/notes/pshots/people-%1-%2-x%3.png")
                               .arg(language)
                               .arg(dark ? "dark" : "light")
                               .arg(int(scale)));
                // Reads the colour from the theme in force at the time of the call, so the same
                // two checks serve light and dark.
                const auto theme = [](const char* name) {
                    return kit::qcolor(ui_kit::App::current().theme().color(name));
                };
                // The navigation on the panel colour, the card on the background.
                EXPECT_EQ(kit::testing::pixel(image, QPointF(240, 690)), theme("muted.background"));
                EXPECT_EQ(kit::testing::pixel(image, QPointF(1190, 690)), theme("background"));
            }
        }
    }
    // The theme belongs to the shared application and SetUp does not set it, so it is put back to
    // light here.
    ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& mode, auto& ctx) {
        mode.choice = ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
}

} // namespace

namespace {

// The open popup menu's entries, as shown.
std::vector<std::string> popup_entries() {
    // Without an open popup, or with one that is not a menu, the result is empty. A disabled entry
    // is marked with " (off)", so one comparison covers both text and state.
    std::vector<std::string> out;
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                out.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
    return out;
}

void close_popup() {
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    kit::testing::run_pending();
}

TEST_F(PeopleView, ARightClickOnTheEmptyListAreaOpensTheContextMenu) {
    // A fresh module starts with its first contact selected, so the selection has to be cleared to
    // get the menu for no contact.
    module_->update([](module::PeopleModule& mod, auto& ctx) { mod.select(std::nullopt, ctx); });
    kit::testing::run_pending();
    auto* rows = view->list()->rows();
    // Ten pixels above the lower edge of the rows' area, where the three contacts leave the list
    // empty.
    const QPoint below(rows->width() / 2, rows->height() - 10);
    QTest::mouseClick(rows, Qt::RightButton, {}, below);
    kit::testing::run_pending();
    EXPECT_EQ(popup_entries(), (std::vector<std::string>{"Kein Kontakt ausgewählt (off)"}));
    close_popup();
    // On a row, the selected contact's menu.
    QTest::mouseClick(rows, Qt::RightButton, {}, rows->item_rect(1).center().toPoint());
    kit::testing::run_pending();
    // More than one entry sets this menu apart from the single disabled entry shown without a
    // selection.
    EXPECT_GT(popup_entries().size(), 1u);
    close_popup();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

} // namespace

namespace {

TEST_F(PeopleView, CtrlFFocusesTheSearchWhereDeleteDeletesACharacter) {
    // Starts with the focus in the list, so that only the shortcut can have moved it to the search
    // field.
    view->focus_list();
    kit::testing::run_pending();
    kit::testing::press(view->list()->rows(), "ctrl-f");
    kit::testing::run_pending();
    EXPECT_EQ(view->focusWidget(), view->search_input());
    QTest::keyClicks(view->search_input(), "ab");
    // Home puts the cursor before the "a", so Delete removes that letter and leaves "b". At the
    // end of the text Delete would have nothing to remove.
    QTest::keyClick(view->search_input(), Qt::Key_Home);
    kit::testing::press(view->search_input(), "delete");
    kit::testing::run_pending();
    EXPECT_EQ(view->search_input()->text().toStdString(), "b");
    EXPECT_EQ(m().query(), "b");
    // No contact went.
    EXPECT_EQ(store->contacts_in_book(people_store::kOwn).size(), 3u);
}

TEST_F(PeopleView, ANewSelectionShowsTheCardFromItsTop) {
    fields::Contact long_note;
    long_note.given = "Dora";
    long_note.family = "Lang";
    // Sixty lines make the card far taller than the 700 pixel window, so the scroll bar gets a
    // range to move in.
    for (int i = 0; i < 60; ++i)
        long_note.note += "Zeile " + std::to_string(i) + "\n";
    const std::string dora = store.add(people_store::kOwn, long_note);
    module_->update([&](module::PeopleModule& mod, auto& ctx) {
        mod.reload(ctx);
        mod.select(dora, ctx);
    });
    kit::testing::run_pending();
    QScrollBar* bar = view->card_scroll()->verticalScrollBar();
    ASSERT_TRUE(
        std::holds_alternative<ostrel_people_ui::card::ContactCard>(view->card()->content()));
    EXPECT_GT(view->card()->sizeHint().height(), 1000);
    // A scroll bar clamps its value to its maximum; without this range setValue(200) would stop
    // short and the test would not start from a scrolled card.
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(200);
    module_->update([&](module::PeopleModule& mod, auto& ctx) { mod.select(anna, ctx); });
    kit::testing::run_pending();
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
