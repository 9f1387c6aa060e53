// The main window's chrome as the shell builds it: the ribbon's tabs and groups, the theme menu,
// the module rail, the backstage with its information column, the link-status indicator and its
// last-sync time, the test-mode bar and the sign-in page.
#include "event_loop.hpp"
#include "language_fixture.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel/shell/chrome.hpp>
#include <ostrel_i18n/format.hpp>
#include <ostrel_i18n/translator.hpp>
#include <ostrel_ui/account_card/account_card.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <string>
#include <ui_kit/widgets/avatar.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::shell::chrome {
namespace {

namespace kit = ui_kit::widgets;
namespace testing = ui_kit::widgets::testing;
using link_status::LinkState;
using link_status::LinkView;
using ostrel_ui::icons::AppIcon;
using ui_kit::ElementId;

using fixtures::Language;

// The tests compare paths rather than enumerators, so a wrong mapping from icon to file fails as
// well, and a mismatch prints as readable text.
std::string icon_path(AppIcon icon) {
    return ostrel_ui::icons::path(icon);
}

using fixtures::settle;

// A window showing `content`, closed at the end of the test.
struct Shown {
    // Kept so that the destructor can close the window, and so that tests can compare its id with
    // the one a handler received.
    kit::WindowHandle window;
    // The widget given to the constructor. It is handed to the window through the builder, and
    // Shown itself does not delete it.
    QWidget* content = nullptr;

    explicit Shown(QWidget* widget, int width = 900, int height = 600,
                   Qt::LayoutDirection direction = Qt::LeftToRight) {
        // The builder captures the constructor's parameters by reference, so it has to run before
        // the constructor returns. The direction is set on the root before the content is handed
        // over, so the content is laid out in that direction from the start.
        window = kit::open_window({"velkMail", width, height}, [&](kit::Root& root) {
            root.setLayoutDirection(direction);
            content = widget;
            return widget;
        });
        // Tests read geometry and send clicks straight after construction, so pending work has to
        // be finished here.
        settle();
    }
    // The closing is settled too, so a loop that opens one window per round starts the next round
    // without events left over from the last.
    ~Shown() {
        window.window()->close();
        settle();
    }
    // Null when nothing under the content has this id; several tests rely on that to check that an
    // element is absent.
    QWidget* find(const char* id) const { return testing::find(content, ElementId(id)); }
    // The cast also gives null when the element exists but is not a kit::Button, so a null result
    // alone does not tell the two cases apart.
    kit::Button* button(const char* id) const { return qobject_cast<kit::Button*>(find(id)); }
};

// Reduces a group to its command ids in order, so that whole ribbons can be compared with nested
// lists of strings.
std::vector<std::string> ids(const ostrel_ui::ribbon::RibbonGroup& group) {
    std::vector<std::string> out;
    for (const auto& command : group)
        out.push_back(command.id.str());
    return out;
}

// ---- ribbon ----------------------------------------------------------------------------------

TEST(ShellRibbon, TheTabsAreGermanAndEachSelectedTabShowsItsGroups) {
    // Has to come before the ribbon is built, since the expected labels are German. Tests without
    // this fixture expect the English texts.
    Language de("de");
    ostrel_ui::ribbon::RibbonGroup module_group{
        ostrel_ui::ribbon::RibbonCommand(ElementId("mail-new"), AppIcon::MailPlus, "Neu")};
    ostrel_ui::ribbon::RibbonCommand bell(ElementId("rb-test-notification"), AppIcon::Bell,
                                          "Test-Benachrichtigung");
    struct Case {
        std::uint8_t tab;
        std::vector<std::vector<std::string>> groups;
    };
    // Tabs 0 and 1 both show the module's groups. Tab 2 ignores them and shows the theme command,
    // and tab 3 shows the about command with the supplied help commands behind it in the same
    // group.
    const std::vector<Case> cases = {
        {0, {{"mail-new"}}},
        {1, {{"mail-new"}}},
        {2, {{"rb-theme"}}},
        {3, {{"rb-about", "rb-test-notification"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tab));
        RibbonInputs in;
        in.tab = c.tab;
        // Module groups and help commands are supplied for every tab, so the test also shows that
        // they stay out of the tabs they do not belong to.
        in.module_groups = {module_group};
        in.help_commands = {bell};
        const auto ribbon = shell_ribbon(in);
        EXPECT_EQ(ribbon.id.str(), "ribbon");
        EXPECT_EQ(ribbon.tabs, (std::vector<std::string>{"Datei", "Start", "Ansicht", "Hilfe"}));
        EXPECT_EQ(ribbon.selected_tab, c.tab);
        EXPECT_EQ(ribbon.more_label, "Weitere Befehle");
        std::vector<std::vector<std::string>> groups;
        for (const auto& group : ribbon.groups)
            groups.push_back(ids(group));
        EXPECT_EQ(groups, c.groups);
    }
}

// The tab is left at its default, which therefore cannot be 2 or 3: those two have commands of
// their own even without a module.
TEST(ShellRibbon, AModuleWithoutGroupsLeavesHomeEmpty) {
    RibbonInputs in;
    EXPECT_TRUE(shell_ribbon(in).groups.empty());
}

TEST(ShellRibbon, TheViewAndHelpCommandsCarryTheirIconsLabelsAndHandlers) {
    // The content does not matter here. The window is needed because the handlers report which
    // window they were called for.
    QWidget* blank = new QWidget;
    Shown shown(blank);
    std::vector<std::pair<ThemeChoice, std::uint64_t>> themes;
    std::vector<std::uint64_t> abouts;
    std::vector<std::pair<std::size_t, std::uint64_t>> tabs;
    RibbonInputs in;
    in.theme = ThemeChoice::Dark;
    // Each handler records the window's id next to its value, so a command that reports the right
    // choice for the wrong window fails.
    in.on_theme = [&](ThemeChoice choice, const WindowHandle& w) {
        themes.emplace_back(choice, w.id());
    };
    in.on_about = [&](const WindowHandle& w) { abouts.push_back(w.id()); };
    in.on_tab = [&](std::size_t tab, const WindowHandle& w) { tabs.emplace_back(tab, w.id()); };

    in.tab = 2;
    auto view = shell_ribbon(in);
    // A reference into view, which therefore has to stay a named local. Taken from a temporary
    // ribbon, the reference would dangle after this statement.
    const auto& theme = view.groups.at(0).at(0);
    EXPECT_EQ(icon_path(theme.icon), "icons/tabler/outline/sun-moon.svg");
    EXPECT_EQ(theme.label, "Theme");
    ASSERT_TRUE(theme.menu);
    // The menu is given the window because on_choose below takes no argument, yet the theme
    // handler is still expected to receive this window's id.
    kit::Menu menu(shown.window.window());
    theme.menu(menu);
    ASSERT_EQ(menu.entries().size(), 3u);
    // The first entry is the system setting, while the current theme is dark, so a menu that
    // reported the current choice instead of the chosen one would fail. std::get throws if the
    // entry is of another kind, such as a separator.
    std::get<kit::MenuItem>(menu.entries()[0]).on_choose();
    EXPECT_EQ(themes, (std::vector<std::pair<ThemeChoice, std::uint64_t>>{
                          {ThemeChoice::System, shown.window.id()}}));

    // The ribbon is a value made from the inputs at the time of the call, so changing the tab
    // takes another call and leaves view as it was.
    in.tab = 3;
    auto help = shell_ribbon(in);
    const auto& about = help.groups.at(0).at(0);
    EXPECT_EQ(icon_path(about.icon), "icons/tabler/outline/info-circle.svg");
    EXPECT_EQ(about.label, "About velkMail");
    about.on_click(shown.window.window());
    EXPECT_EQ(abouts, std::vector<std::uint64_t>{shown.window.id()});

    // Called while the ribbon shows tab 3 and asks for tab 0: the handler must get the requested
    // index, not the selected one.
    help.on_tab(0, shown.window.window());
    EXPECT_EQ(tabs, (std::vector<std::pair<std::size_t, std::uint64_t>>{{0, shown.window.id()}}));
}

TEST(ThemeMenu, ExactlyTheCurrentChoiceIsCheckedAndAChoiceCallsTheHandler) {
    // The order matters twice: it is the order expected in the menu, and it matches the
    // enumerators' values, which are used as positions below.
    const std::vector<ThemeChoice> all = {ThemeChoice::System, ThemeChoice::Light,
                                          ThemeChoice::Dark};
    for (ThemeChoice current : all) {
        SCOPED_TRACE(int(current));
        std::vector<ThemeChoice> chosen;
        kit::Menu menu;
        // theme_menu returns a function that fills a menu. It is called at once here, while the
        // ribbon keeps it in its command until the menu is wanted.
        theme_menu(current, [&](ThemeChoice c) { chosen.push_back(c); })(menu);
        ASSERT_EQ(menu.entries().size(), 3u);
        std::vector<std::string> labels;
        std::vector<bool> checked;
        for (const auto& entry : menu.entries()) {
            const auto& item = std::get<kit::MenuItem>(entry);
            labels.push_back(item.label);
            // An entry without any check state would count as unchecked here and go unnoticed, so
            // has_value is tested separately below.
            checked.push_back(item.checked.value_or(false));
            EXPECT_TRUE(item.checked.has_value());
            item.on_choose();
        }
        EXPECT_EQ(labels, (std::vector<std::string>{"Use system setting", "Light", "Dark"}));
        std::vector<bool> expected(3, false);
        // Relies on the enumerators being numbered in menu order. With ThemeChoice::Dark as the
        // current choice, the expected list is false, false, true.
        expected[std::size_t(current)] = true;
        EXPECT_EQ(checked, expected);
        // Every entry was chosen once, the checked one included, so choosing the theme already in
        // use must still reach the handler.
        EXPECT_EQ(chosen, all);
    }
}

TEST(ThemeMenu, TheRibbonsThemeCommandOpensItUnderItself) {
    // The popup lines up with the trigger's left edge in one direction and its right edge in the
    // other, so both are opened in turn.
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(int(direction));
        RibbonInputs in;
        in.tab = 2;
        // Inside the test screen, which the popup is kept in.
        Shown shown(shell_ribbon(in).render(), 700, 500, direction);
        auto* trigger = shown.find("rb-theme");
        ASSERT_NE(trigger, nullptr);
        QTest::mouseClick(trigger, Qt::LeftButton);
        settle();
        // The popup is looked up from the window and not through find, which searches the content.
        // Its object name is a fixed prefix followed by the id of the trigger.
        auto* popup = shown.window.window()->findChild<kit::MenuPopup*>("dropdown-menu:rb-theme");
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->entry_actions().size(), 3u);
        // The trigger's own geometry is relative to its parent, so its corner is mapped to the
        // screen before it is compared with the popup's frame.
        const QRect button(trigger->mapToGlobal(QPoint(0, 0)), trigger->size());
        const QRect menu = popup->frameGeometry();
        // QRect::bottom() is the last row inside the rectangle. For a button with top 40 and
        // height 60 it is 99, so a popup starting at 99 still passes, as does any gap below it.
        EXPECT_GE(menu.top(), button.bottom());
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(menu.left(), button.left());
        } else {
            EXPECT_EQ(menu.right(), button.right());
        }
        // Closed and settled while its window still exists, before Shown's destructor closes that
        // window at the end of the round.
        popup->close();
        settle();
    }
}

// ---- rail ------------------------------------------------------------------------------------

TEST(ShellRail, FourItemsInOrderWithExactlyTheCurrentOneSelected) {
    Language de("de");
    struct Item {
        std::string id;
        std::string icon;
        std::string label;
    };
    // Listed in the order the rail must show, which is also the numerical order of ModuleKind; the
    // selection check below depends on that.
    const std::vector<Item> expected = {
        {"rail-mail", "icons/tabler/outline/mail.svg", "E-Mail"},
        {"rail-calendar", "icons/tabler/outline/calendar.svg", "Kalender"},
        {"rail-people", "icons/tabler/outline/users.svg", "Personen"},
        {"rail-tasks", "icons/tabler/outline/circle-check.svg", "Aufgaben"},
    };
    for (ModuleKind current :
         {ModuleKind::Mail, ModuleKind::Calendar, ModuleKind::People, ModuleKind::Tasks}) {
        SCOPED_TRACE(int(current));
        std::vector<ModuleKind> selected;
        const auto rail = shell_rail(
            current, [&](ModuleKind kind, const WindowHandle&) { selected.push_back(kind); });
        // Stops the test on a wrong count, because the loop below indexes both lists up to 3.
        ASSERT_EQ(rail.items.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& item = rail.items[i];
            EXPECT_EQ(item.id.str(), expected[i].id);
            EXPECT_EQ(icon_path(item.icon), expected[i].icon);
            EXPECT_EQ(item.label, expected[i].label);
            // Compares a position with an enumerator's value. With ModuleKind::People as the
            // current module, index 2 must be selected and 0, 1 and 3 must not.
            EXPECT_EQ(item.selected, i == std::size_t(current));
            EXPECT_FALSE(item.disabled);
            ASSERT_TRUE(item.on_click);
            // Called directly, with no window open, which is why the handler above ignores its
            // window argument. The next test checks the window with a real click.
            item.on_click({}, ui_kit::App::current());
        }
        // The list is the same whichever module is current, so a click on the module already shown
        // must be reported too.
        EXPECT_EQ(selected, (std::vector<ModuleKind>{ModuleKind::Mail, ModuleKind::Calendar,
                                                     ModuleKind::People, ModuleKind::Tasks}));
    }
}

// The mail module is current and another item is clicked, so the handler must be given the clicked
// module, not the current one.
TEST(ShellRail, AClickOnARenderedItemNamesItsModuleAndWindow) {
    std::vector<std::pair<ModuleKind, std::uint64_t>> selected;
    Shown shown(shell_rail(ModuleKind::Mail, [&](ModuleKind kind, const WindowHandle& w) {
                    selected.emplace_back(kind, w.id());
                }).render());
    QTest::mouseClick(shown.find("rail-people"), Qt::LeftButton);
    EXPECT_EQ(selected, (std::vector<std::pair<ModuleKind, std::uint64_t>>{
                            {ModuleKind::People, shown.window.id()}}));
}

TEST(ModuleMissing, ThePaddedMutedTextSaysTheModuleIsNotSetUp) {
    Shown shown(module_missing());
    auto* text = qobject_cast<ostrel_ui::text_line::TextLine*>(shown.find("module-missing-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "This module is not set up");
    // The name of a theme colour, not its value, so the check holds in the light and the dark
    // theme alike.
    EXPECT_EQ(text->color_name(), "muted.foreground");
    // The offset from the content's corner is the padding: 16 px on both axes at a root font size
    // of 16. The size test further down checks that it grows with that font size.
    EXPECT_EQ(text->mapTo(shown.content, QPoint(0, 0)), QPoint(16, 16));
}

// ---- backstage -------------------------------------------------------------------------------

struct BackstageCalls {
    // Counters rather than flags, so a handler that runs twice for one click is noticed.
    int back = 0;
    int options = 0;
    int sign_out = 0;
};

// The handlers keep a reference to calls, so it has to live as long as anything built from these
// inputs may still call them. Fields not set here keep their defaults.
BackstageInputs backstage_inputs(BackstageCalls& calls) {
    BackstageInputs in;
    in.on_back = [&calls](const WindowHandle&) { ++calls.back; };
    in.on_options = [&calls](const WindowHandle&) { ++calls.options; };
    in.on_sign_out = [&calls](const WindowHandle&) { ++calls.sign_out; };
    return in;
}

TEST(ShellBackstage, TheEntriesComeInOrderWithInfoSelectedAndOpenAndPrintDisabled) {
    Language de("de");
    BackstageCalls calls;
    BackstagePage page;
    auto value = page.backstage(backstage_inputs(calls));
    struct Entry {
        std::string id;
        std::string label;
        std::string icon;
        bool selected;
        bool disabled;
    };
    const std::vector<Entry> expected = {
        {"bs-info", "Informationen", "icons/tabler/outline/info-circle.svg", true, false},
        {"bs-open", "Öffnen und Exportieren", "icons/tabler/outline/folder-open.svg", false, true},
        {"bs-print", "Drucken", "icons/tabler/outline/printer.svg", false, true},
    };
    // Stops the test on a wrong count, since the loop indexes the items by the positions of the
    // expected list.
    ASSERT_EQ(value.items().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        const auto& item = value.items()[i];
        EXPECT_EQ(item.id.str(), expected[i].id);
        EXPECT_EQ(item.label, expected[i].label);
        EXPECT_EQ(icon_path(item.icon), expected[i].icon);
        EXPECT_EQ(item.selected, expected[i].selected);
        EXPECT_EQ(item.disabled, expected[i].disabled);
    }
    ASSERT_EQ(value.footer().size(), 1u);
    EXPECT_EQ(value.footer()[0].id.str(), "bs-options");
    EXPECT_EQ(value.footer()[0].label, "Optionen");
    EXPECT_EQ(icon_path(value.footer()[0].icon), "icons/tabler/outline/settings.svg");
    EXPECT_EQ(value.back_label(), "Zurück");
    // The value is never rendered into a window here, so the test deletes the content widgets
    // itself.
    for (QWidget* w : value.content())
        delete w;
}

TEST(ShellBackstage, OpenPrintAndOptionsWithoutSettingsDoNothingWhenClicked) {
    BackstageCalls calls;
    auto in = backstage_inputs(calls);
    // This disables the options button. The open and print entries are disabled with or without
    // settings.
    in.has_settings = false;
    BackstagePage page;
    Shown shown(page.backstage(std::move(in)).render());
    for (const char* id : {"bs-open", "bs-print", "bs-options"}) {
        SCOPED_TRACE(id);
        auto* button = shown.button(id);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled());
        // Qt gives a disabled button no click, so this checks through real input that the handlers
        // stay out of reach.
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The other counters are checked as well, so a button wired to the wrong handler cannot pass.
    EXPECT_EQ(calls.options, 0);
    EXPECT_EQ(calls.back, 0);
    EXPECT_EQ(calls.sign_out, 0);
}

TEST(ShellBackstage, WithSettingsOptionsAndBackCallTheirHandlers) {
    BackstageCalls calls;
    auto in = backstage_inputs(calls);
    // The counterpart of the test above: the same button is now enabled and its click arrives.
    in.has_settings = true;
    BackstagePage page;
    Shown shown(page.backstage(std::move(in)).render());
    auto* options = shown.button("bs-options");
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isEnabled());
    QTest::mouseClick(options, Qt::LeftButton);
    QTest::mouseClick(shown.find("backstage-back"), Qt::LeftButton);
    EXPECT_EQ(calls.options, 1);
    EXPECT_EQ(calls.back, 1);
}

TEST(ShellBackstage, CardsWinOverLabelRowsAndEachLabelRowHasItsAvatar) {
    using ostrel_ui::account_card::AccountCard;
    using ostrel_ui::account_card::AccountCardWidget;
    struct Case {
        const char* name;
        std::vector<AccountCard> cards;
        std::size_t card_count;
        std::size_t row_count;
    };
    const std::vector<AccountCard> two_cards = {
        AccountCard(ElementId("account-card", 0), "Ada Lovelace", "ada@example.org"),
        AccountCard(ElementId("account-card", 1), "Grace Hopper", "grace@example.org")};
    // Both cases get the same account labels below, so the rows disappear purely because there are
    // cards.
    const std::vector<Case> cases = {
        {"two cards", two_cards, 2, 0},
        {"no cards", {}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackstageCalls calls;
        auto in = backstage_inputs(calls);
        in.cards = c.cards;
        // A blank label gets no row.
        in.account_labels = {"Ada Lovelace <ada@example.org>", "  ", "grace@example.org"};
        BackstagePage page;
        Shown shown(page.backstage(std::move(in)).render());
        QWidget* column = shown.find("bs-account-info");
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->findChildren<AccountCardWidget*>().size(), qsizetype(c.card_count));
        std::vector<QWidget*> rows;
        // Rows are numbered by what is shown, not by the position of the label. The blank label in
        // the middle is skipped, so the third label becomes row 1; numbered by label it would be
        // row 2, this loop would miss it, and the count below would fail.
        for (std::size_t i = 0; i < 2; ++i) {
            if (QWidget* row = testing::find(column, ElementId("account-label-row", i)))
                rows.push_back(row);
        }
        ASSERT_EQ(rows.size(), c.row_count);
        // The first label has a name of two words and gives two letters. The second is a bare
        // address and gives one.
        const std::vector<QString> initials = {"AL", "G"};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto* avatar = rows[i]->findChild<kit::Avatar*>();
            ASSERT_NE(avatar, nullptr);
            EXPECT_EQ(avatar->initials(), initials[i]);
            // Drawn for the backstage's dark surface, not in the kit's neutral colours.
            EXPECT_EQ(testing::pixel(testing::grab(avatar), QPointF(avatar->width() / 2.0, 4)),
                      kit::theme_color("sidebar.accent.background"));
            auto* text = rows[i]->findChild<ostrel_ui::text_line::TextLine*>();
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text().toStdString(),
                      i == 0 ? "Ada Lovelace <ada@example.org>" : "grace@example.org");
        }
    }
}

TEST(ShellBackstage, SignOutIsOfferedOnlyWhenItCanSignOut) {
    for (bool can : {false, true}) {
        SCOPED_TRACE(can);
        BackstageCalls calls;
        auto in = backstage_inputs(calls);
        in.can_sign_out = can;
        BackstagePage page;
        Shown shown(page.backstage(std::move(in)).render());
        auto* button = shown.button("bs-sign-out");
        // Without the ability to sign out, the button must be missing altogether, unlike the
        // options button, which stays and is disabled.
        ASSERT_EQ(button != nullptr, can);
        if (!button)
            continue;
        EXPECT_EQ(button->text(), "Sign out");
        EXPECT_EQ(button->icon_path(), "icons/tabler/outline/logout.svg");
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(calls.sign_out, 1);
    }
}

TEST(ShellBackstage, TheHeadingAndInformationColumnComeFirstThenTheEntriesInTheirOrder) {
    BackstageCalls calls;
    auto in = backstage_inputs(calls);
    auto* first = new QWidget;
    // The two widgets have no content of their own; their object names are what identifies them in
    // the order check below.
    first->setObjectName("bs-vacation");
    auto* second = new QWidget;
    second->setObjectName("bs-portal");
    in.entries = {first, second};
    in.account_labels = {"ada@example.org"};
    BackstagePage page;
    auto value = page.backstage(std::move(in));
    std::vector<std::string> names;
    for (QWidget* w : value.content())
        names.push_back(w->objectName().toStdString());
    // The page puts its own heading and information column in front, then the caller's entries in
    // the order given.
    EXPECT_EQ(names, (std::vector<std::string>{"bs-heading", "bs-account-info", "bs-vacation",
                                               "bs-portal"}));
    auto* heading = qobject_cast<ostrel_ui::text_line::TextLine*>(value.content()[0]);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), "Account Information");
    // The heading must also be announced as one to assistive technology, which cannot tell from a
    // larger font that a text is a heading.
    QAccessibleInterface* heading_interface = QAccessible::queryAccessibleInterface(heading);
    ASSERT_NE(heading_interface, nullptr);
    EXPECT_EQ(heading_interface->role(), QAccessible::Heading);
    EXPECT_EQ(heading_interface->text(QAccessible::Name), "Account Information");
    EXPECT_EQ(heading->text_font().pixelSize(), 24);
    EXPECT_EQ(heading->text_font().weight(), QFont::DemiBold);
    // A fixed width in px, unlike the font size above, which follows the root font size.
    EXPECT_EQ(value.content()[1]->maximumWidth(), 640);
    // As the value is not rendered, the widgets are deleted here, the two entries made by this
    // test among them.
    for (QWidget* w : value.content())
        delete w;
}

// What a shell render hands the backstage while it is open: the same inputs, the same portal
// section.
struct OpenBackstage {
    BackstageCalls calls;
    // The portal button does not go through BackstageInputs, so it needs a counter of its own.
    int portal_opened = 0;
    // Kept between renders, because the page has to hand out the same widgets again for focus and
    // a held press to survive.
    BackstagePage page;
    // Built once and passed to every render. The handler captures this, so an OpenBackstage must
    // not be copied or moved while the section can still be clicked.
    QWidget* portal = portal_section("https://portal.example.org/",
                                     [this](const std::string&) { ++portal_opened; });

    // Makes new inputs with new handlers on each call, as a shell render would. What stays the
    // same between calls is the page, the portal widget and the counters.
    ostrel_ui::backstage::Backstage render() {
        auto in = backstage_inputs(calls);
        in.account_labels = {"Ada <ada@example.org>"};
        in.can_sign_out = true;
        in.has_settings = true;
        in.entries = {portal};
        return page.backstage(std::move(in));
    }
};

TEST(ShellBackstage, FocusAndAPressOnThePageSurviveAnotherRender) {
    for (const char* id : {"bs-sign-out", "bs-portal-action"}) {
        SCOPED_TRACE(id);
        OpenBackstage open;
        // The first render() builds the value, the second makes the widget from it. Later renders
        // stop at the value and are applied to this widget.
        auto* backstage = open.render().render();
        Shown shown(backstage);
        // QApplication::focusWidget() reports a widget only while the application has an active
        // window, so the window is activated and waited for before focus is set.
        QApplication::setActiveWindow(shown.window.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(shown.window.window()));
        // A QPointer becomes null when its widget is deleted, so a render that replaces the button
        // shows up as a failed check and not as a use of a dead pointer.
        QPointer<QWidget> button = shown.find(id);
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);

        backstage->apply(open.render());
        settle();
        // Two separate conditions: the button must be the same object as before, and it must not
        // have lost the keyboard focus during the update.
        EXPECT_EQ(shown.find(id), button.data());
        EXPECT_EQ(QApplication::focusWidget(), button.data());

        const QPoint centre = button->rect().center();
        // A click needs the press and the release on the same button. The render falls between
        // them, so a replaced or reset button would swallow the click.
        QTest::mousePress(button, Qt::LeftButton, {}, centre);
        backstage->apply(open.render());
        settle();
        // Checked again because the second render could have deleted the button, and the release
        // below is sent through it.
        ASSERT_NE(button, nullptr);
        QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
        // The sum works for both ids: each button reaches one of the two counters, so one click
        // must give 1, and a handler that ran twice would give 2.
        EXPECT_EQ(open.calls.sign_out + open.portal_opened, 1);
    }
}

TEST(ShellBackstage, TheInformationColumnFollowsEachRenderInPlace) {
    using ostrel_ui::account_card::AccountCard;
    using ostrel_ui::account_card::AccountCardWidget;
    struct Step {
        std::vector<std::string> labels;
        std::size_t cards;
        bool can_sign_out;
        std::vector<std::string> rows;
    };
    // The steps go from two rows to cards, to fewer cards, and back to a row, with the sign-out
    // button coming and going. Anything left over from the step before shows up as an extra row,
    // card or button.
    const std::vector<Step> steps = {
        {{"ada@example.org", "grace@example.org"},
         0,
         true,
         {"ada@example.org", "grace@example.org"}},
        {{"ada@example.org"}, 2, false, {}},
        {{"grace@example.org", "  "}, 1, true, {}},
        {{"grace@example.org"}, 0, false, {"grace@example.org"}},
    };
    // One page serves the whole sequence. A new page for each step would not show whether the
    // column is updated in place.
    BackstagePage page;
    ostrel_ui::backstage::BackstageWidget* backstage = nullptr;
    QWidget* column = nullptr;
    // The window can be opened only once the first step has rendered its widget, so it starts out
    // empty. It is declared after the page and is therefore closed before the page is destroyed.
    std::optional<Shown> shown;
    for (std::size_t step = 0; step < steps.size(); ++step) {
        SCOPED_TRACE(step);
        const Step& s = steps[step];
        BackstageCalls calls;
        auto in = backstage_inputs(calls);
        in.account_labels = s.labels;
        for (std::size_t i = 0; i < s.cards; ++i)
            in.cards.emplace_back(ElementId("account-card", i), "Ada", "ada@example.org");
        in.can_sign_out = s.can_sign_out;
        auto value = page.backstage(std::move(in));
        // The first step creates the widget and its window. The later ones apply their value to
        // that widget, which is the path under test.
        if (!backstage) {
            backstage = value.render();
            shown.emplace(backstage);
            column = shown->find("bs-account-info");
        } else {
            backstage->apply(value);
            settle();
        }
        ASSERT_NE(column, nullptr);
        // The column must be the very same widget in each step, with its contents changed inside
        // it.
        EXPECT_EQ(shown->find("bs-account-info"), column);
        EXPECT_EQ(column->findChildren<AccountCardWidget*>().size(), qsizetype(s.cards));
        std::vector<std::string> rows;
        // Looks one index further than the two rows expected at most, so that a surplus third row
        // would be found.
        for (std::size_t i = 0; i < 3; ++i) {
            if (QWidget* row = testing::find(column, ElementId("account-label-row", i)))
                rows.push_back(
                    row->findChild<ostrel_ui::text_line::TextLine*>()->text().toStdString());
        }
        // In the last step the cards go away and one label remains, so one row must return, with
        // the new label and not a text from the first step.
        EXPECT_EQ(rows, s.rows);
        EXPECT_EQ(shown->button("bs-sign-out") != nullptr, s.can_sign_out);
    }
}

// The name is the part before the opening bracket, and the address stands in when that part is
// missing or blank. An unclosed bracket still ends the name, so "Ada <Lovelace" gives A alone, and
// empty brackets give no initials at all.
TEST(AccountLabel, TheAvatarTakesItsInitialsFromTheNameBeforeTheAddress) {
    const std::vector<std::pair<std::string, QString>> cases = {
        {"Ada Lovelace <ada@example.org>", "AL"},
        {"ada@example.org", "A"},
        {"<ada@example.org>", "A"},
        {"   <ada@example.org>", "A"},
        {"<ada@example.org", "A"},
        {"Ada <Lovelace", "A"},
        {"<>", ""},
    };
    for (const auto& [label, initials] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(kit::Avatar::initials_of(avatar_name(label)), initials);
    }
}

TEST(PortalSection, TheButtonOpensTheAddressKnownWhenItWasBuilt) {
    Language de("de");
    std::string address = "https://portal.example.org/account";
    std::vector<std::string> opened;
    Shown shown(portal_section(address, [&](const std::string& a) { opened.push_back(a); }));
    // Changed after the section was built and before the click. A section that kept a reference to
    // the caller's string would report this address and fail below.
    address = "https://elsewhere.example.org/";
    auto* tile = shown.find("bs-portal");
    ASSERT_NE(tile, nullptr);
    // The tile's title is checked through its accessible name, so it must be available to
    // assistive technology and not just painted.
    EXPECT_EQ(tile->accessibleName(), "Konto und Sicherheit");
    auto* button = shown.button("bs-portal-action");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Im Portal verwalten");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{"https://portal.example.org/account"});
}

// ---- sizes -----------------------------------------------------------------------------------

// The light theme with a root font size of `px` for one test; the theme before it comes back
// (the kit's own has every colour at its default, as a set without colours has).
class RootSize {
public:
    explicit RootSize(double px) {
        auto& app = ui_kit::App::current();
        // The name is worth keeping only if the theme can be looked up by it again. Otherwise
        // previous_ stays empty, and the destructor falls back to a theme of 16 px.
        if (app.themes().find(app.themes().light().name()))
            previous_ = app.themes().light().name();
        use(px);
    }
    ~RootSize() {
        if (previous_) {
            // A non-fatal check, because gtest's fatal assertions cannot be used in a destructor.
            EXPECT_TRUE(ui_kit::App::current().themes().set_light(*previous_));
            notify();
        } else {
            use(16);
        }
    }
    // A copy would restore the theme a second time, possibly in the middle of another test.
    RootSize(const RootSize&) = delete;
    RootSize& operator=(const RootSize&) = delete;

private:
    // Builds a theme set in memory, with the root font size as its one setting, and makes it the
    // light theme. The name uses the whole part of px, so 20 gives "rem 20", and two sizes that
    // differ only in the fraction would share a name.
    static void use(double px) {
        auto& app = ui_kit::App::current();
        const std::string name = "rem " + std::to_string(int(px));
        const std::string set = R"({"name": "test", "themes": [{"name": ")" + name +
                                R"(", "mode": "light", "font.size": )" + std::to_string(px) + "}]}";
        // The set has to be loaded first, because set_light finds the theme by its name.
        EXPECT_TRUE(app.themes().load_set(set));
        EXPECT_TRUE(app.themes().set_light(name));
        notify();
    }
    // Switches to the light mode, as the themes here replace the light one and would have no
    // effect in dark mode. The notification is sent even if the mode was light already, since the
    // theme behind it has changed.
    static void notify() {
        ui_kit::App::current().theme_mode().update([](ui_kit::ThemeMode& m, auto& ctx) {
            m.choice = ui_kit::ThemeMode::Choice::Light;
            ctx.notify();
        });
        settle();
    }
    // Empty when the light theme could not be found by name at construction.
    std::optional<std::string> previous_;
};

TEST(ChromeSizes, RemSizesFollowTheRootFontSizeWhilePxSizesStay) {
    // Kept across both sizes, as the shell keeps it.
    BackstagePage backstage_page;
    for (int rem : {16, 20}) {
        SCOPED_TRACE(rem);
        // Declared before the windows of this round, so it is destroyed after them, and the old
        // theme returns once they are closed.
        RootSize size(rem);
        // Multiplies before dividing, to stay exact in whole numbers. At 20 px, 12 becomes 12 * 20
        // / 16 = 15, whereas dividing first would give 0. The values used here (4, 12, 16, 24 and
        // 32) all scale without a remainder.
        const auto scaled = [rem](int px16) { return px16 * rem / 16; };

        Shown missing(module_missing());
        EXPECT_EQ(missing.find("module-missing-text")->mapTo(missing.content, QPoint(0, 0)),
                  QPoint(scaled(16), scaled(16)));

        auto* bar = new TestModeBar;
        Shown test_mode(bar, 700, 60);
        // The texts are applied after the window is open, and the margins are read from the
        // layout, so the check does not depend on the width of any text.
        bar->apply(std::string("Hinweis"), true, [] {});
        const QMargins margins = bar->layout()->contentsMargins();
        EXPECT_EQ(margins, QMargins(scaled(16), scaled(4), scaled(16), scaled(4)));
        EXPECT_EQ(bar->layout()->spacing(), scaled(12));

        auto* status = new StatusBar;
        Shown status_shown(status, 600, 40);
        EXPECT_EQ(status->layout()->contentsMargins().left(), scaled(12));
        EXPECT_EQ(status->layout()->contentsMargins().right(), scaled(12));

        BackstageInputs in;
        in.account_labels = {"Ada Lovelace"};
        // In the second round the page has already made its widgets at 16 px, so this also checks
        // that they take on the new size.
        auto value = backstage_page.backstage(std::move(in));
        auto* heading = qobject_cast<ostrel_ui::text_line::TextLine*>(value.content()[0]);
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->text_font().pixelSize(), scaled(24));
        QWidget* column = value.content()[1];
        // The column's width and its spacing are fixed, while the rows inside it scale. At 20 px
        // the column keeps 640 and 12, and a row has a spacing of 15 and an avatar 40 wide.
        EXPECT_EQ(column->maximumWidth(), 640);
        EXPECT_EQ(column->layout()->spacing(), 12);
        QWidget* row = testing::find(column, ElementId("account-label-row", 0));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->layout()->spacing(), scaled(12));
        EXPECT_EQ(row->findChild<kit::Avatar*>()->width(), scaled(32));

        const auto page = sign_in_page(nullptr, false, {}, {});
        // The logo keeps its 64 px at both root sizes.
        EXPECT_EQ(page.header.at(0)->size(), QSize(64, 64));
        // The page is not rendered here, so its header widgets have no window to belong to and are
        // deleted by hand.
        for (QWidget* w : page.header)
            delete w;
    }
}

// ---- status bar ------------------------------------------------------------------------------

LinkView view_in(LinkState state, link_status::LinkDetail detail = link_status::link_detail::None{},
                 std::optional<std::int64_t> last_sync = std::nullopt) {
    LinkView view;
    view.state = state;
    view.detail = detail;
    view.last_sync = last_sync;
    return view;
}

TEST(LinkIndicator, EachStateHasItsIconColourAndLabel) {
    Language de("de");
    struct Case {
        LinkView view;
        std::string icon;
        std::string color;
        std::string label;
    };
    // Colours are given as names of theme colours. The syncing and failed states have a label in
    // one part, the other three add a hint after the dot.
    const std::vector<Case> cases = {
        {view_in(LinkState::Connected), "icons/tabler/outline/circle-check.svg",
         "success.background", "Verbunden \u00b7 Alle Ordner sind aktuell"},
        {view_in(LinkState::Syncing), "icons/tabler/outline/refresh.svg", "muted.foreground",
         "Wird abgeglichen …"},
        {view_in(LinkState::Disconnected), "icons/tabler/outline/cloud-off.svg",
         "warning.background", "Getrennt \u00b7 Es gilt der gespeicherte Stand"},
        {view_in(LinkState::Failed), "icons/tabler/outline/alert-triangle.svg", "danger.background",
         "Fehler beim Abgleich"},
        {view_in(LinkState::SignInRequired), "icons/tabler/outline/lock.svg", "warning.background",
         "Anmeldung nötig \u00b7 Zum Anmelden anklicken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The time arrives as finished text, so the indicator just places it in the tooltip.
        // Formatting it is checked in the next test.
        const Indicator shown = indicator(c.view, "1.2.2026, 10:00");
        EXPECT_EQ(icon_path(shown.icon), c.icon);
        EXPECT_EQ(shown.icon_color, c.color);
        EXPECT_EQ(shown.label, c.label);
        // Searched for and not compared as a whole, because the tooltip may hold other text
        // besides this line.
        EXPECT_NE(shown.tooltip.find("Letzter Abgleich: 1.2.2026, 10:00"), std::string::npos);
    }
}

TEST(LinkIndicator, TheLastSyncIsFormattedOnlyInsideTheDateRangeAndWithSettings) {
    const auto store =
        options::SettingsStore::load_from(std::nullopt, ostrel_i18n::FormatSettings::system());
    struct Case {
        std::optional<std::int64_t> at;
        bool with_settings;
        bool shown;
    };
    // Both ends of the range are included: -377'705'023'201 and 253'402'207'200 give a text, and
    // one further out on either side gives none. The last case has a time well inside the range
    // and still gives none, because the settings are missing.
    const std::vector<Case> cases = {
        {std::nullopt, true, false},    {-377'705'023'202, true, false},
        {-377'705'023'201, true, true}, {1'767'225'600, true, true},
        {253'402'207'200, true, true},  {253'402'207'201, true, false},
        {1'767'225'600, false, false},
    };
    for (const Case& c : cases) {
        // A missing time is traced as 0. This affects just the failure message, not the value
        // under test.
        SCOPED_TRACE(c.at.value_or(0));
        SCOPED_TRACE(c.with_settings);
        const auto text =
            last_sync_text(view_in(LinkState::Connected, link_status::link_detail::None{}, c.at),
                           c.with_settings ? &store : nullptr);
        ASSERT_EQ(text.has_value(), c.shown);
        if (text) {
            // The wording depends on the format settings of the system, so the test asks only that
            // there is some text.
            EXPECT_FALSE(text->empty());
        }
    }
}

// Changes the mode for the whole application, not for one window, so a test that uses it has to
// reset the mode before it ends.
void set_theme(ui_kit::ThemeMode::Choice choice) {
    ui_kit::App::current().theme_mode().update([choice](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
    settle();
}

TEST(StatusBar, TheIndicatorButtonShowsTheIndicatorAndFollowsTheTheme) {
    auto* bar = new StatusBar;
    Shown shown(bar, 600, 40);
    int clicks = 0;
    // No time of a last sync is given, and the tooltip must still not be empty.
    bar->apply(indicator(view_in(LinkState::Disconnected), std::nullopt), [&] { ++clicks; });
    auto* button = shown.button("link-status");
    ASSERT_EQ(button, bar->button());
    EXPECT_EQ(button->variant(), kit::ButtonVariant::Ghost);
    EXPECT_EQ(button->text(), "Disconnected \u00b7 Working with the saved data");
    EXPECT_EQ(button->icon_path(), "icons/tabler/outline/cloud-off.svg");
    EXPECT_FALSE(button->toolTip().isEmpty());
    // At the end of the row.
    EXPECT_GT(button->geometry().left(), bar->width() / 2);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    // The indicator is not applied again after the switch, so the button has to take its colour
    // from the theme when it paints. Going through both modes guarantees at least one real change,
    // whatever the mode was before.
    for (auto choice : {ui_kit::ThemeMode::Choice::Dark, ui_kit::ThemeMode::Choice::Light}) {
        set_theme(choice);
        const QImage image = testing::grab(button, 2);
        const QColor expected = kit::theme_color("warning.background");
        // Some pixel of the icon is drawn in the warning colour of the current theme.
        bool found = false;
        for (int y = 0; y < image.height() && !found; ++y) {
            for (int x = 0; x < image.width() && !found; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Allows a difference of 6 per channel, so an expected red of 200 accepts 194 to
                // 206. All three channels have to match in the same pixel.
                found = std::abs(c.red() - expected.red()) <= 6 &&
                        std::abs(c.green() - expected.green()) <= 6 &&
                        std::abs(c.blue() - expected.blue()) <= 6;
            }
        }
        EXPECT_TRUE(found) << int(choice);
    }
    // The mode is shared by the whole application, so it must not stay fixed to light for the
    // tests that follow.
    set_theme(ui_kit::ThemeMode::Choice::System);
}

// ---- test mode and sign-in -------------------------------------------------------------------

TEST(TestModeBar, TheSinkButtonIsThereOnlyWithASink) {
    // One bar goes through three states: a note without a sink, a sink without a note, and
    // neither. Leftovers from the state before would therefore be seen.
    auto* bar = new TestModeBar;
    Shown shown(bar, 700, 40);
    int opened = 0;
    // A handler is passed although there is no sink, so the button must depend on the flag and not
    // on whether a handler is set.
    bar->apply(std::string("Alles wird abgefangen"), false, [&] { ++opened; });
    settle();
    EXPECT_EQ(shown.find("test-mode-sink"), nullptr);
    auto* note = qobject_cast<ostrel_ui::text_line::TextLine*>(shown.find("test-mode-note"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Alles wird abgefangen");
    auto* text = qobject_cast<ostrel_ui::text_line::TextLine*>(shown.find("test-mode-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Test mode: e-mail is not delivered to the outside");
    // The point (2, 2) lies within the bar's margins, clear of the icon and the texts, so it shows
    // the plain background.
    EXPECT_EQ(testing::pixel(testing::grab(bar), QPointF(2, 2)),
              kit::theme_color("warning.background"));

    bar->apply(std::nullopt, true, [&] { ++opened; });
    settle();
    // Uses the pointer found earlier: without a text the note is hidden but stays in the bar,
    // whereas the sink button is not found at all when it is not wanted.
    EXPECT_FALSE(note->isVisible());
    auto* sink = shown.button("test-mode-sink");
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->text(), "View intercepted e-mail");
    QTest::mouseClick(sink, Qt::LeftButton);
    EXPECT_EQ(opened, 1);

    // An empty handler is accepted when there is no sink, and the button from the step before has
    // to go.
    bar->apply(std::nullopt, false, {});
    settle();
    EXPECT_EQ(shown.find("test-mode-sink"), nullptr);
}

TEST(TestModeBar, ANoteLongerThanTheBarIsCutWithAnEllipsisBeforeTheSink) {
    QString whole;
    // Twenty copies of 23 characters make 460, more than a bar 900 px wide can show.
    for (int i = 0; i < 20; ++i)
        whole += QStringLiteral("Alles wird abgefangen. ");
    for (bool has_sink : {false, true}) {
        SCOPED_TRACE(has_sink);
        auto* bar = new TestModeBar;
        Shown shown(bar, 900, 40);
        bar->apply(whole.toStdString(), has_sink, [] {});
        settle();
        auto* note = qobject_cast<ostrel_ui::text_line::TextLine*>(shown.find("test-mode-note"));
        ASSERT_NE(note, nullptr);
        // text() keeps the whole note, and shown_text() gives what is painted after the cut. The
        // two are checked separately so that shortening stays a matter of display.
        EXPECT_EQ(note->text(), whole);
        const QString painted = note->shown_text();
        EXPECT_TRUE(painted.endsWith(u'\u2026')) << painted.toStdString();
        EXPECT_LT(painted.size(), whole.size());
        EXPECT_LE(note->geometry().right(), bar->width());
        if (has_sink) {
            auto* sink = shown.button("test-mode-sink");
            ASSERT_NE(sink, nullptr);
            // The note has to give way to the button: it ends before the button starts, and the
            // button still lies inside the bar.
            EXPECT_GT(sink->geometry().left(), note->geometry().right());
            EXPECT_LE(sink->geometry().right(), bar->width());
        }
    }
}

// Right to left, each part sits as far from the start edge as left to right.
TEST(ChromeDirection, TheStatusBarTestModeBarAndRibbonMirrorRightToLeft) {
    struct Part {
        const char* id;
        bool in_start_half;
    };
    struct Case {
        const char* name;
        // A factory and not a finished widget, because each direction opens a window of its own
        // and needs a fresh widget for it.
        std::function<QWidget*()> make;
        QSize size;
        std::vector<Part> parts;
    };
    const std::vector<Case> cases = {
        {"status bar",
         [] {
             auto* bar = new StatusBar;
             bar->apply(indicator(view_in(LinkState::Connected), std::nullopt), [] {});
             return bar;
         },
         {600, 40},
         {{"link-status", false}}},
        {"test-mode bar",
         [] {
             auto* bar = new TestModeBar;
             bar->apply(std::string("Hinweis"), true, [] {});
             return bar;
         },
         {900, 40},
         {{"test-mode-icon", true}, {"test-mode-text", true}, {"test-mode-sink", false}}},
        {"ribbon",
         [] {
             RibbonInputs in;
             in.tab = 2;
             return static_cast<QWidget*>(shell_ribbon(in).render());
         },
         {900, 200},
         {{"rb-theme", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Indexed by the rtl flag: the first list is left to right, the second right to left.
        std::vector<int> from_start[2];
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            Shown shown(c.make(), c.size.width(), c.size.height(), direction);
            for (const Part& part : c.parts) {
                SCOPED_TRACE(part.id);
                QWidget* widget = shown.find(part.id);
                ASSERT_NE(widget, nullptr);
                const int left = widget->mapTo(shown.content, QPoint(0, 0)).x();
                const int width = shown.content->width();
                const bool rtl = direction == Qt::RightToLeft;
                // Right to left, the start edge is the right one. In a content 600 wide, a button
                // 200 wide at left 388 starts at 388; mirrored, it is at left 12 and starts at 600
                // - 12 - 200 = 388.
                const int start = rtl ? width - left - widget->width() : left;
                // Guards against a part that stands in the wrong half in both directions, which
                // the comparison of the two lists would not notice.
                EXPECT_EQ(start < width / 2, part.in_start_half);
                from_start[rtl].push_back(start);
            }
        }
        EXPECT_EQ(from_start[0], from_start[1]);
    }
}

TEST(SignInPage, TheOptionsLinkNeedsSettingsAndEachLinkCallsItsHandler) {
    struct Case {
        bool has_settings;
        std::vector<std::string> ids;
    };
    // The about link is there in both cases, and the options link goes in front of it when there
    // are settings.
    const std::vector<Case> cases = {
        {false, {"signin-about"}},
        {true, {"signin-options", "signin-about"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.has_settings);
        int options = 0, about = 0;
        auto* panel = new QWidget;
        panel->setObjectName("sign-in-panel");
        const auto page = sign_in_page(
            panel, c.has_settings, [&](const WindowHandle&) { ++options; },
            [&](const WindowHandle&) { ++about; });
        std::vector<std::string> ids;
        for (const auto& link : page.links)
            ids.push_back(link.id.str());
        EXPECT_EQ(ids, c.ids);
        // The panel must be passed on as the same widget and be the whole content, without a
        // wrapper around it.
        ASSERT_EQ(page.content, std::vector<QWidget*>{panel});
        Shown shown(page.render());
        for (const std::string& id : c.ids)
            QTest::mouseClick(shown.find(id.c_str()), Qt::LeftButton);
        // Each link shown was clicked once, so a count of 1 for both handlers also rules out that
        // the two are swapped or called twice.
        EXPECT_EQ(options, c.has_settings ? 1 : 0);
        EXPECT_EQ(about, 1);
    }
}

TEST(SignInPage, TheLogoIsDrawn64PxSquareFromTheEmbeddedImage) {
    const auto page = sign_in_page(new QWidget, false, {}, {});
    ASSERT_EQ(page.header.size(), 1u);
    // Taken before the page is rendered, so the check below is made on the widget that ends up in
    // the window.
    QWidget* logo = page.header[0];
    Shown shown(page.render());
    EXPECT_EQ(logo->size(), QSize(64, 64));
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const QImage image = testing::grab(logo, scale);
        // At scale 2 the image has to be 128 by 128, while the widget keeps its size of 64 by 64.
        EXPECT_EQ(image.size(), QSize(64, 64) * scale);
        // The mark fills its middle; an image that did not load leaves it transparent.
        EXPECT_EQ(testing::pixel(image, QPointF(32, 10)).alpha(), 255);
        EXPECT_EQ(testing::pixel(image, QPointF(32, 32)).alpha(), 255);
    }
}

} // namespace
} // namespace ostrel::shell::chrome
