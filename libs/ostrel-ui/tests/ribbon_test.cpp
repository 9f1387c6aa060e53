/*
 * The first tests check the width arithmetic alone: from command widths and a space it decides
 * which commands stay in the bar, where dividers go and what overflows. The next ones check how
 * overflowing commands become menu entries. The rest show a real bar in a window of a given width,
 * read back its buttons, dividers and menus, and click them. These widget tests share a fixture
 * that holds one window at a time, so showing another bar destroys the one before. Expected
 * results are mostly written as short strings, such as "1.0|" for a command with a divider before
 * it.
 */
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <ostrel_ui/ribbon/ribbon_widget.hpp>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/menu.hpp>
#include <ui_kit/widgets/tab_bar.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace kit = ui_kit::widgets;
namespace fit = ostrel_ui::ribbon::fit;
using ostrel_ui::icons::AppIcon;
using ostrel_ui::ribbon::OverflowEntry;
using ostrel_ui::ribbon::Ribbon;
using ostrel_ui::ribbon::RibbonCommand;
using ostrel_ui::ribbon::RibbonGroup;
using ostrel_ui::ribbon::RibbonWidget;

// --- Fitting, without widgets -----------------------------------------------------------------

std::vector<std::string> shown_of(const fit::Fit& f) {
    // Turns a result into text that is easy to compare: "group.position", then "|" for a divider
    // before it and "~" for a command without its label. "1.0|~" is the first command of the
    // second group with both.
    std::vector<std::string> out;
    for (const auto& p : f.shown)
        out.push_back(std::to_string(p.group) + "." + std::to_string(p.position) +
                      (p.divider ? "|" : "") + (p.icon_only ? "~" : ""));
    return out;
}

// The same notation for overflowing commands, where "*" marks one that starts its group.
std::vector<std::string> overflow_of(const fit::Fit& f) {
    std::vector<std::string> out;
    for (const auto& o : f.overflow)
        out.push_back(std::to_string(o.group) + "." + std::to_string(o.position) +
                      (o.starts_group ? "*" : ""));
    return out;
}

// Commands are taken in order until one does not fit; from there on everything overflows. With
// 100, 250 and 40 in 300 px, the second would need 350 and stops the row, so the third goes too
// although 140 would fit.
TEST(RibbonFit, TheBarShowsThePrefixThatFitsAndOverflowsTheRestInOrder) {
    // One row of widths with the expected split. The first command of a later group costs 17 px
    // more for its divider: 100 + 17 + 100 = 217 fits in 217 and not in 216. A group counts as
    // later even when those before it are empty, so 17 + 100 needs 117.
    struct Case {
        const char* what;
        std::vector<std::vector<float>> groups;
        // No value means that the bar has not been measured, and then nothing overflows.
        std::optional<float> space;
        std::vector<std::string> shown, overflow;
    } cases[] = {
        {"a sum equal to the space fits", {{100, 100, 100}}, 300, {"0.0", "0.1", "0.2"}, {}},
        {"the third passes the space", {{100, 150, 100}}, 300, {"0.0", "0.1"}, {"0.2"}},
        {"a narrow one after an overflow overflows too",
         {{100, 250, 40}},
         300,
         {"0.0"},
         {"0.1", "0.2"}},
        {"no width: everything fits",
         {{1000, 1000}, {1000}},
         std::nullopt,
         {"0.0", "0.1", "1.0|"},
         {}},
        {"a later group's first command costs 17 more: it fits at 217",
         {{100}, {100}},
         217,
         {"0.0", "1.0|"},
         {}},
        {"and overflows at 216, without a divider", {{100}, {100}}, 216, {"0.0"}, {"1.0*"}},
        {"the same command first in its group costs nothing more",
         {{100, 100}},
         200,
         {"0.0", "0.1"},
         {}},
        {"an empty group still counts: the divider comes after it",
         {{100}, {}, {100}},
         217,
         {"0.0", "2.0|"},
         {}},
        {"an empty first group gives the first command a divider", {{}, {100}}, 117, {"1.0|"}, {}},
        {"an empty first group: 116 is too little", {{}, {100}}, 116, {}, {"1.0*"}},
        {"an overflow in mid-group marks only the later group's first command",
         {{100, 100, 100}, {50, 50}},
         200,
         {"0.0", "0.1"},
         {"0.2", "1.0*", "1.1"}},
        {"a negative space overflows everything", {{1}, {1}}, -10, {}, {"0.0*", "1.0*"}},
    };
    for (const auto& c : cases) {
        fit::Fit f = fit::fit(c.groups, c.space);
        // Both halves are compared, so a command that got lost or appeared twice would show up in
        // one of them.
        EXPECT_EQ(shown_of(f), c.shown) << c.what;
        EXPECT_EQ(overflow_of(f), c.overflow) << c.what;
    }
}

// Kept groups are placed first and the other groups share what remains, yet the result stays in
// reading order.
TEST(RibbonFit, KeptGroupsTakeTheirRoomFirstAndTheOthersShareTheRestInOrder) {
    struct Case {
        const char* what;
        std::vector<std::vector<float>> groups;
        // Indices of the groups that take their room first. In 333 px the kept groups 0 and 2 use
        // 100 + 117 = 217; of the 116 left, group 1 would need 117 for its first command, so all
        // of it overflows.
        std::vector<std::size_t> kept;
        // The others stop at the first command that does not fit. In 300 px, 83 remain after the
        // kept groups; 67 go to the 50 px command with its divider, 200 is too much, and the 10 px
        // command after it overflows although 16 are left.
        std::optional<float> space;
        std::vector<std::string> shown, overflow;
        // Widths without labels, in the same shape as groups; when empty, no label is dropped. For
        // 200 px the kept group needs 17 + 100 + 100 = 217, so its last command shrinks to 40 and
        // the sum is 157. The first label can stay.
        std::vector<std::vector<float>> icon_only = {};
    } cases[] = {
        {"room for all: as without keeping",
         {{100}, {100}, {100}},
         {2},
         351,
         {"0.0", "1.0|", "2.0|"},
         {}},
        {"the last group stays, the middle one gives way",
         {{100}, {100, 100}, {100}},
         {0, 2},
         333,
         {"0.0", "2.0|"},
         {"1.0*", "1.1"}},
        {"the others fill what is left in order, then stop",
         {{100}, {50, 200, 10}, {100}},
         {0, 2},
         300,
         {"0.0", "1.0|", "2.0|"},
         {"1.1", "1.2"}},
        {"a kept group that does not fit overflows from its end",
         {{100}, {100, 100}},
         {1},
         217,
         {"1.0", "1.1"},
         {"0.0*"}},
        {"nothing fits", {{100}, {100}}, {1}, 10, {}, {"0.0*", "1.0*"}},
        {"no width: everything fits", {{1000}, {1000}}, {1}, std::nullopt, {"0.0", "1.0|"}, {}},
        {"a kept command too wide for the room left shows without its label before the others",
         {{60, 60}, {200}},
         {1},
         150,
         {"0.0", "1.0|~"},
         {"0.1"},
         {{40, 40}, {40}}},
        {"labels go from the last kept command back, only as many as needed",
         {{100}, {100, 100}},
         {1},
         200,
         {"1.0", "1.1~"},
         {"0.0*"},
         {{40}, {40, 40}}},
        {"with labels they all fit: none is dropped",
         {{100}, {100, 100}},
         {1},
         217,
         {"1.0", "1.1"},
         {"0.0*"},
         {{40}, {40, 40}}},
        {"a kept command that does not fit even so leaves the others no room",
         {{10}, {100}, {100}},
         {1, 2},
         100,
         {"1.0~"},
         {"0.0*", "2.0*"},
         {{10}, {40}, {40}}},
    };
    // In the row with 150 px the kept command shrinks from 200 to 40 and takes 57 with its
    // divider. Of the 93 left, the first 60 px command fits and the second does not.
    for (const auto& c : cases) {
        // In the last row even the short forms need 57 + 57 = 114 in 100 px. Once a kept command
        // overflows, the other groups get nothing, so the 10 px command goes too although 43 px
        // are free.
        fit::Fit f = fit::fit_keeping(c.groups, c.space, c.kept, c.icon_only);
        EXPECT_EQ(shown_of(f), c.shown) << c.what;
        EXPECT_EQ(overflow_of(f), c.overflow) << c.what;
    }
}

// 52 px of the bar are not available to commands, so 352 leaves 300 and 52 leaves 0. Narrower bars
// give a negative space, which must overflow everything and not be taken as unmeasured.
TEST(RibbonFit, ABarOf52PxOrLessLeavesNoRoomForAnyCommand) {
    // An unmeasured bar stays unmeasured; turning it into a number would make commands overflow
    // before the width is known.
    EXPECT_EQ(fit::space_for(std::nullopt), std::nullopt);
    EXPECT_EQ(fit::space_for(352.0f), 300.0f);
    // One icon-only command, 40 px wide, as the narrowest case.
    std::vector<std::vector<float>> groups{{fit::command_width({0, false, true})}};
    for (float width : {52.0f, 40.0f, 0.0f}) {
        fit::Fit f = fit::fit(groups, fit::space_for(width));
        EXPECT_TRUE(f.shown.empty()) << width;
        // The command must turn up in the overflow, not just disappear from the bar.
        EXPECT_EQ(f.overflow.size(), 1u) << width;
    }
    // The smallest command needs 40 px of room.
    EXPECT_EQ(fit::fit(groups, fit::space_for(92.0f)).shown.size(), 1u);
    // The limit from both sides: 92 - 52 = 40 is just enough, and 39.9 is not.
    EXPECT_EQ(fit::fit(groups, fit::space_for(91.9f)).shown.size(), 0u);
}

TEST(RibbonFit, ACommandCostsItsLabelPaddingIconCaretAndGap) {
    struct Case {
        // The values are the label's width, whether there is a caret and whether only the icon
        // shows. The last row has a label of 200 px that does not count, so 40 and 20 for the
        // caret make 60.
        fit::Measure measure;
        float width;
    } cases[] = {
        {{50, false, false}, 102}, // 50 + 48 + 4
        {{50, true, false}, 122},  // and 20 for the caret
        {{50, false, true}, 40},   // icon-only: the label does not count
        {{200, true, true}, 60},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fit::command_width(c.measure), c.width);
}

// --- The overflow menu, as entries ----------------------------------------------------------

std::shared_ptr<const OverflowEntry> entry(std::string label, bool starts_group,
                                           bool disabled = false,
                                           ostrel_ui::ribbon::MenuBuilder menu = {}) {
    // The entry is shared and constant, as the overflow list expects. A builder passed as menu
    // makes it appear as a submenu; without one it becomes a plain item.
    return std::make_shared<const OverflowEntry>(OverflowEntry{
        AppIcon::Mail, std::move(label), std::move(menu), {}, disabled, starts_group});
}

// "item:label", "item:label:disabled", "sep", "sub:label", "sub:label:disabled".
std::vector<std::string> describe(const kit::Menu& menu) {
    // Writes the menu's entries as text in their order, so a whole menu can be compared at once.
    std::vector<std::string> out;
    for (const auto& e : menu.entries()) {
        if (std::holds_alternative<kit::MenuSeparator>(e)) {
            out.push_back("sep");
        } else if (const auto* sub = std::get_if<kit::Submenu>(&e)) {
            out.push_back("sub:" + sub->label + (sub->disabled ? ":disabled" : ""));
        } else {
            const auto& item = std::get<kit::MenuItem>(e);
            // Checked here so that it holds for every item of every menu described: a command that
            // is selected in the bar carries no mark in the overflow menu.
            EXPECT_FALSE(item.checked.has_value()) << item.label << " carries a selected mark";
            out.push_back("item:" + item.label + (item.disabled ? ":disabled" : ""));
        }
    }
    return out;
}

// A separator stands before an entry that starts a group, except at the very top, and before the
// extra items when there are entries above them. So no menu begins with a separator and an empty
// one stays empty.
TEST(RibbonOverflowMenu, GroupsAreSeparatedAndTheExtraItemsComeLast) {
    // Stands for the items an owner adds at the end of the menu.
    auto extra = [](kit::Menu& m) { m.item(kit::MenuItem("Settings")); };
    // Contents for a command that opens a menu. The expected texts name only the submenu's own
    // label, not what is inside.
    auto sub = [](kit::Menu& m) { m.item(kit::MenuItem("Inner")); };
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<const OverflowEntry>> entries;
        bool with_extra;
        std::vector<std::string> expected;
    } cases[] = {
        {"the first entry gets no separator although it starts a group",
         {entry("Reply", true), entry("Forward", false), entry("Move", true, false, sub),
          entry("Delete", false, true)},
         true,
         {"item:Reply", "item:Forward", "sep", "sub:Move", "item:Delete:disabled", "sep",
          "item:Settings"}},
        {"an overflow in mid-group, then the next group",
         {entry("Forward", false), entry("Move", true)},
         false,
         {"item:Forward", "sep", "item:Move"}},
        {"a disabled command with a menu stays disabled",
         {entry("Move", false, true, sub)},
         false,
         {"sub:Move:disabled"}},
        {"only the extra items: no separator before them", {}, true, {"item:Settings"}},
        {"nothing", {}, false, {}},
    };
    for (const auto& c : cases) {
        kit::Menu menu;
        // An empty builder means that there are no extra items, so no separator for them may
        // appear either.
        ostrel_ui::ribbon::overflow_menu(
            menu, c.entries, c.with_extra ? kit::MenuBuilder(extra) : kit::MenuBuilder());
        EXPECT_EQ(describe(menu), c.expected) << c.what;
    }
}

// --- The real bar ---------------------------------------------------------------------------

struct Clicks {
    // The ids of the clicked commands in the order of the clicks, so a handler that runs twice
    // shows up as two entries.
    std::vector<std::string> commands;
    std::vector<std::size_t> tabs;
};

// Builds a command whose click records its id. The handler keeps the bare pointers, so the id has
// to be a string literal or live as long as the ribbon, and the log has to outlive the last click.
// With a null log the command gets no handler.
RibbonCommand command(const char* id, AppIcon icon, const char* label, Clicks* clicks) {
    RibbonCommand c(ui_kit::ElementId(id), icon, label);
    if (clicks)
        c.with_on_click([clicks, id](QWidget*) { clicks->commands.push_back(id); });
    return c;
}

// Three groups of a mail window: answer, file, mark.
Ribbon mail_ribbon(Clicks* clicks = nullptr) {
    // The common example for the bar tests. It has a command with a menu (Move), a selected one
    // (Archive), a disabled one (Delete) and an icon-only one (Flag), so a single bar covers these
    // states.
    Ribbon r(ui_kit::ElementId("ribbon"));
    r.group({command("rb-reply", AppIcon::Reply, "Reply", clicks),
             command("rb-reply-all", AppIcon::ReplyAll, "Reply all", clicks),
             command("rb-forward", AppIcon::Forward, "Forward", clicks)});
    r.group({command("rb-move", AppIcon::FolderMove, "Move", clicks).with_menu([](kit::Menu& m) {
                 m.item(kit::MenuItem("Inbox"));
             }),
             command("rb-archive", AppIcon::Archive, "Archive", clicks).with_selected(),
             command("rb-delete", AppIcon::Trash, "Delete", clicks).with_disabled()});
    r.group({command("rb-flag", AppIcon::Flag, "Flag", clicks).with_icon_only(),
             command("rb-read", AppIcon::MailOpened, "Mark as read", clicks)});
    return r;
}

// The ids in the order of the groups above. Tests compare with prefixes of this list, so a change
// to the ribbon has to be made here too.
const std::vector<std::string> kMailIds = {"rb-reply",   "rb-reply-all", "rb-forward", "rb-move",
                                           "rb-archive", "rb-delete",    "rb-flag",    "rb-read"};

// Holds the window for a bar test and finds its parts. Icons are installed before each test and
// taken out after it.
class RibbonTest : public ::testing::Test {
protected:
    void SetUp() override { ostrel_ui::icons::install_icon_assets(); }
    // The order matters: open popups are closed while their window still exists, then the window
    // goes, then pending work runs, and the icon assets are removed when no widget is left to draw
    // them.
    void TearDown() override {
        close_popups();
        root.reset();
        kit::testing::run_pending();
        kit::install_assets(nullptr);
    }

    // Shows a ribbon at the top of a new window of the given width. The window of an earlier call
    // is destroyed, so widgets got from it must not be used any more. No events are run here, so
    // the caller sees the state right after showing.
    RibbonWidget* show(const Ribbon& value, int width,
                       Qt::LayoutDirection direction = Qt::LeftToRight) {
        root = std::make_unique<kit::Root>();
        root->setLayoutDirection(direction);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        RibbonWidget* ribbon = value.render();
        layout->addWidget(ribbon);
        layout->addStretch();
        root->set_content(content);
        // The size is set before showing, so the bar gets its real width with the first layout.
        root->resize(width, 200);
        root->show();
        return ribbon;
    }

    // Finds a part in the current window by its id, or gives null. Some tests rely on the null to
    // show that a part does not exist.
    QWidget* part(const std::string& id) {
        return kit::testing::find(root.get(), ui_kit::ElementId(id));
    }

    // The ids of the command buttons shown in the row, in the row's reading order.
    static std::vector<std::string> shown(RibbonWidget* ribbon) {
        // Collects the buttons with their x positions and sorts by them, so the result is what a
        // reader sees and not the order in which the widgets were created. Hidden buttons are left
        // out.
        std::vector<std::pair<int, std::string>> found;
        for (auto* b : ribbon->command_row()->findChildren<kit::Button*>())
            if (b->isVisibleTo(ribbon))
                found.emplace_back(b->x(), b->objectName().toStdString());
        std::sort(found.begin(), found.end());
        // Right to left the first command has the largest x, so the sorted list is turned round.
        if (ribbon->layoutDirection() == Qt::RightToLeft)
            std::reverse(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& [x, id] : found)
            out.push_back(id);
        return out;
    }

    // Closes popups until none is active, because another one may become active when the top one
    // closes.
    static void close_popups() {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        kit::testing::run_pending();
    }

    // Owns the window and with it every widget in it.
    std::unique_ptr<kit::Root> root;
};

TEST_F(RibbonTest, AWideBarShowsEveryCommandAndNoOverflowButton) {
    RibbonWidget* ribbon = show(mail_ribbon(), 1000);
    EXPECT_EQ(shown(ribbon), kMailIds);
    EXPECT_TRUE(ribbon->overflow().empty());
    // The overflow button exists in a wide bar too; it is only hidden.
    EXPECT_FALSE(part("ribbon-overflow")->isVisible());
    // Three groups with commands have two borders between them.
    EXPECT_EQ(ribbon->dividers().size(), 2u);
}

TEST_F(RibbonTest, ANarrowBarShowsAPrefixInsideTheRowAndTheRestInTheOverflow) {
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        RibbonWidget* ribbon = show(mail_ribbon(), 320, direction);
        // Fitted before the first frame is painted: no event loop has run yet.
        std::vector<std::string> ids = shown(ribbon);
        ASSERT_FALSE(ids.empty());
        // Some commands have to be shown and some left out, otherwise the comparisons below would
        // prove nothing.
        ASSERT_LT(ids.size(), kMailIds.size());
        EXPECT_EQ(ids,
                  std::vector<std::string>(kMailIds.begin(), kMailIds.begin() + long(ids.size())));
        std::vector<std::string> rest;
        for (const auto& e : ribbon->overflow())
            rest.push_back(e->label);
        // The labels stand in the same order as the ids, so the number of shown buttons splits
        // both lists at the same place. With three shown, the overflow must run from "Move" to
        // "Mark as read".
        std::vector<std::string> labels = {"Reply",   "Reply all", "Forward", "Move",
                                           "Archive", "Delete",    "Flag",    "Mark as read"};
        EXPECT_EQ(rest, std::vector<std::string>(labels.begin() + long(ids.size()), labels.end()));
        EXPECT_TRUE(part("ribbon-overflow")->isVisible());

        QWidget* row = ribbon->command_row();
        for (const auto& id : ids) {
            QWidget* b = part(id);
            EXPECT_TRUE(row->rect().contains(b->geometry())) << id << " leaves the row";
        }
        // A divider only before a shown command that starts a later group; none at the end.
        std::size_t group_starts = 0;
        // Of the ids, rb-move and rb-flag are the first of a later group, so each of them that is
        // shown accounts for one divider.
        for (const auto& id : ids)
            group_starts += id == "rb-move" || id == "rb-flag";
        EXPECT_EQ(ribbon->dividers().size(), group_starts);
        for (QWidget* d : ribbon->dividers()) {
            bool before_a_button = false;
            for (const auto& id : ids) {
                QRect b = part(id)->geometry();
                // Looks for a shown button on the far side of the divider in reading direction. A
                // divider without one would stand at the end of the row.
                before_a_button |= direction == Qt::LeftToRight ? b.left() > d->geometry().right()
                                                                : b.right() < d->geometry().left();
            }
            EXPECT_TRUE(before_a_button);
        }
        // Right to left: the first command at the end nearest the start, the overflow button
        // beyond the row's end.
        QRect first = part(ids.front())->geometry();
        // The overflow button is not in the row, so its position is mapped to the row's parent,
        // where the row's own geometry is given as well.
        QRect more = QRect(part("ribbon-overflow")->mapTo(row->parentWidget(), QPoint()),
                           part("ribbon-overflow")->size());
        QRect row_box = row->geometry();
        if (direction == Qt::LeftToRight) {
            EXPECT_LE(first.left(), 1);
            EXPECT_GE(more.left(), row_box.right());
        } else {
            EXPECT_GE(first.right(), row->width() - 2);
            EXPECT_LE(more.right(), row_box.left());
        }
    }
}

TEST_F(RibbonTest, TheOverflowStartingAtAGroupsFirstCommandHasNoDividerBeforeIt) {
    // Widen until the first command of the second group is the first to overflow.
    for (int width = 200; width < 1000; ++width) {
        // Each width gets a new window, so the fit does not depend on the widths tried before.
        RibbonWidget* ribbon = show(mail_ribbon(), width);
        // Three shown commands are exactly the first group, whatever width the font needs for
        // that.
        if (shown(ribbon).size() != 3)
            continue;
        // The divider belongs to the command after it. As "Move" overflows, its divider goes with
        // it and none is left at the end of the row.
        EXPECT_TRUE(ribbon->dividers().empty());
        ASSERT_FALSE(ribbon->overflow().empty());
        EXPECT_EQ(ribbon->overflow().front()->label, "Move");
        EXPECT_TRUE(ribbon->overflow().front()->starts_group);
        return;
    }
    // Reached only when no width gave that split, so the test cannot pass without having checked
    // anything.
    FAIL() << "no width showed exactly the first group";
}

TEST_F(RibbonTest, TheWidthIsKeptPerWindowAndAnUnchangedWidthFitsNothingAgain) {
    RibbonWidget* ribbon = show(mail_ribbon(), 320);
    // The number of fits done so far. Only the difference to this value matters, not how many the
    // first showing took.
    std::size_t fits = ribbon->fit_count();
    // The stored width belongs to a window and an id together, so the test can read it without
    // going through the widget.
    auto state = ostrel_ui::ribbon::measured_width(ribbon->window(), ui_kit::ElementId("ribbon"));
    ASSERT_TRUE(state.read().width.has_value());
    // Copied now, because the handle shows the new value after the next resize.
    float width = *state.read().width;

    // A resize of the window's height keeps the bar's width.
    root->resize(320, 300);
    EXPECT_EQ(ribbon->fit_count(), fits);
    root->resize(1200, 300);
    // The change of width has to cause exactly one new fit, not one for each layout step.
    EXPECT_EQ(ribbon->fit_count(), fits + 1);
    EXPECT_GT(*state.read().width, width);
    EXPECT_EQ(shown(ribbon), kMailIds);

    // A ribbon rebuilt under the same id finds the width at once; another id starts unmeasured.
    root->resize(320, 300);
    // Rendered straight into the content without a layout. It can overflow only because it finds
    // the 320 px bar's width under the same window and id.
    auto* again = mail_ribbon().render(root->content());
    EXPECT_FALSE(again->overflow().empty());
    Ribbon other = mail_ribbon();
    // No width is stored under this id, so everything counts as fitting and the overflow is empty.
    other.id = ui_kit::ElementId("inline-ribbon");
    auto* fresh = other.render(root->content());
    EXPECT_TRUE(fresh->overflow().empty());
    // Both extra ribbons are removed here, so that the window again holds just the one it was
    // shown with.
    delete again;
    delete fresh;
}

TEST_F(RibbonTest, StoringAWidthNotifiesOnlyOnAChange) {
    QWidget window;
    auto state = ostrel_ui::ribbon::measured_width(&window, ui_kit::ElementId("ribbon"));
    int notified = 0;
    auto sub = ui_kit::observe(state, [&] { ++notified; });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        // A width and whether storing it counts as a change. NaN is not equal to itself, so
        // storing it a second time is a change again, and so is the 301 after it.
        float width;
        bool changed;
    } steps[] = {{300, true}, {300, false}, {301, true}, {nan, true}, {nan, true}, {301, true}};
    int expected = 0;
    for (const auto& s : steps) {
        EXPECT_EQ(ostrel_ui::ribbon::store_width(state, s.width), s.changed) << s.width;
        // A change adds 1. Five of the six steps are changes, so five notifications are expected.
        expected += s.changed;
    }
    EXPECT_EQ(notified, expected);
    // Asking again with the same window and id gives the same state, not a new one.
    EXPECT_EQ(ostrel_ui::ribbon::measured_width(&window, ui_kit::ElementId("ribbon")), state);
}

TEST_F(RibbonTest, TheOverflowMenuOpensOnAClickAndRunsAChoiceOnceAfterClosing) {
    Clicks clicks;
    Ribbon value = mail_ribbon(&clicks);
    value.extra_menu = [&clicks](kit::Menu& m) {
        m.item(kit::MenuItem("Customise", [&clicks] { clicks.commands.push_back("extra"); }));
    };
    // Narrow enough for everything after "Reply" to overflow.
    RibbonWidget* ribbon = show(value, 200);
    // Everything below depends on this split; with a second button in the bar the expected menu
    // would be shorter.
    ASSERT_EQ(shown(ribbon), std::vector<std::string>{"rb-reply"});

    QWidget* more = part("ribbon-overflow");
    QTest::mouseClick(more, Qt::LeftButton);
    auto* popup = qobject_cast<kit::MenuPopup*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), "dropdown-menu:ribbon-overflow");

    // Each entry of the open menu as text, with marks for submenus and for disabled and checkable
    // entries.
    std::vector<std::string> seen;
    for (QAction* a : popup->entry_actions()) {
        std::string text = a->isSeparator() ? "sep" : a->text().toStdString();
        if (a->menu())
            text = "sub:" + text;
        if (!a->isEnabled())
            text += ":disabled";
        // Archive is selected in the ribbon, so a mark carried over into the menu would show here
        // as an extra suffix.
        if (a->isCheckable())
            text += ":checkable";
        seen.push_back(text);
    }
    // Flag shows only its icon in the bar but has its label in the menu. Separators stand where
    // the groups of the bar change and before the owner's extra item.
    EXPECT_EQ(seen, (std::vector<std::string>{"Reply all", "Forward", "sep", "sub:Move", "Archive",
                                              "Delete:disabled", "sep", "Flag", "Mark as read",
                                              "sep", "Customise"}));

    // Index 1 is "Forward", after "Reply all" at 0.
    QAction* forward = popup->entry_actions()[1];
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(forward).center());
    EXPECT_FALSE(popup->isVisible());
    // The popup is already closed while the command has not run yet: the choice is held back until
    // pending work is run, so a handler can open a window or dialog without the menu in its way.
    EXPECT_TRUE(clicks.commands.empty()) << "ran before the menu closed";
    kit::testing::run_pending();
    // Work is run twice before the check, so a second call of the handler would have had its
    // chance to show up in the list.
    kit::testing::run_pending();
    EXPECT_EQ(clicks.commands, std::vector<std::string>{"rb-forward"});
}

TEST_F(RibbonTest, ACommandWithAMenuOpensItsDropDownAndNeverItsHandler) {
    Clicks clicks;
    // Counts how often the menu's contents are built.
    int built = 0;
    Ribbon value(ui_kit::ElementId("ribbon"));
    value.group(
        {command("rb-theme", AppIcon::SunMoon, "Theme", &clicks).with_menu([&built](kit::Menu& m) {
            ++built;
            m.item(kit::MenuItem("Dark"));
        })});
    show(value, 800);
    auto* button = qobject_cast<kit::Button*>(part("rb-theme"));
    ASSERT_NE(button, nullptr);
    // The caret tells the user that the button opens a menu.
    EXPECT_TRUE(button->caret());
    for (int round = 1; round <= 2; ++round) {
        QTest::mouseClick(button, Qt::LeftButton);
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->objectName(), "dropdown-menu:rb-theme");
        EXPECT_EQ(built, round) << "built anew at each opening";
        // Without closing it, the next round could take this popup for the one its own click
        // opened.
        close_popups();
    }
    // The command does have a click handler from the helper; the menu takes its place.
    EXPECT_TRUE(clicks.commands.empty());
}

TEST_F(RibbonTest, ButtonsShowTheCommandsStatesAndClicksReachTheOwner) {
    Clicks clicks;
    // Wide enough for all commands, so the buttons looked up below are the ones in the bar.
    RibbonWidget* ribbon = show(mail_ribbon(&clicks), 1200);
    (void)ribbon;
    auto* archive = qobject_cast<kit::Button*>(part("rb-archive"));
    auto* del = qobject_cast<kit::Button*>(part("rb-delete"));
    auto* flag = qobject_cast<kit::Button*>(part("rb-flag"));
    EXPECT_TRUE(archive->selected());
    EXPECT_FALSE(del->isEnabled());
    EXPECT_TRUE(flag->text().isEmpty());
    EXPECT_EQ(flag->toolTip(), "Flag") << "an icon-only command's hover text is its label";
    // A button that shows its label needs no hover text to repeat it.
    EXPECT_TRUE(archive->toolTip().isEmpty());
    EXPECT_EQ(archive->height(), 32);

    QTest::mouseClick(part("rb-reply"), Qt::LeftButton);
    // The click on the disabled button must leave no entry, so the list holds the reply alone.
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_EQ(clicks.commands, std::vector<std::string>{"rb-reply"});
}

TEST_F(RibbonTest, AKeptCommandShortOfRoomShowsItsIconWithItsLabelAsHoverText) {
    Ribbon value(ui_kit::ElementId("ribbon"));
    value.group({command("rb-bold", AppIcon::Flag, "Bold", nullptr),
                 command("rb-italic", AppIcon::Flag, "Italic", nullptr)});
    value.group({command("rb-importance", AppIcon::Flag,
                         "A rather long label for the importance of the message", nullptr)});
    // The second group is kept. Its one command has the long label and takes its room before the
    // two short ones.
    value.with_kept_groups({1});
    RibbonWidget* ribbon = show(value, 240);
    std::vector<std::string> ids = shown(ribbon);
    ASSERT_FALSE(ids.empty());
    // Even when placed first it keeps its position in reading order, behind any commands of the
    // first group that still fit.
    EXPECT_EQ(ids.back(), "rb-importance");
    auto* kept = qobject_cast<kit::Button*>(part("rb-importance"));
    EXPECT_TRUE(kept->text().isEmpty());
    EXPECT_EQ(kept->toolTip(), "A rather long label for the importance of the message");
    EXPECT_LE(kept->geometry().right(), ribbon->command_row()->width());

    // With room for its label it shows it again.
    root->resize(1200, 200);
    // Looked up again instead of reusing the pointer from before, since the new fit may have made
    // new buttons.
    auto* again = qobject_cast<kit::Button*>(part("rb-importance"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text().toStdString(),
              "A rather long label for the importance of the message");
    EXPECT_TRUE(again->toolTip().isEmpty());
}

TEST_F(RibbonTest, ACommandWithAnOnAndOffStateIsReadAsAToggleAndOthersAsPlainButtons) {
    // One command never gets a selected state, one is set to off and one to on. Off is not the
    // same as having no such state: it is read as a check box that is not checked.
    Ribbon r(ui_kit::ElementId("ribbon"));
    r.group({command("rb-reply", AppIcon::Reply, "Reply", nullptr),
             command("rb-follow-up", AppIcon::Flag, "Follow Up", nullptr).with_selected(false),
             command("rb-archive", AppIcon::Archive, "Archive", nullptr).with_selected()});
    show(r, 1000);
    struct Case {
        const char* id;
        bool checkable, checked;
    } cases[] = {
        {"rb-reply", false, false}, {"rb-follow-up", true, false}, {"rb-archive", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(part(c.id));
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), c.checkable ? QAccessible::CheckBox : QAccessible::Button);
        // The flags are one-bit fields in Qt's state, so they are turned into bool to compare with
        // the expected values.
        EXPECT_EQ(bool(accessible->state().checkable), c.checkable);
        EXPECT_EQ(bool(accessible->state().checked), c.checked);
    }
}

TEST_F(RibbonTest, TabsShowOnlyWhenGivenAndAClickPassesItsIndex) {
    show(mail_ribbon(), 800);
    // Without tabs the row is not created at all, not merely hidden.
    EXPECT_EQ(part("ribbon-tabs"), nullptr);

    Clicks clicks;
    Ribbon value = mail_ribbon();
    // Tab 1 is selected at the start, and the click goes to another one, so the index passed on
    // cannot be mixed up with the selected one.
    value.with_tabs({"File", "Home", "View", "Help"})
        .with_selected_tab(1)
        .with_on_tab([&clicks](std::size_t i, QWidget*) { clicks.tabs.push_back(i); });
    show(value, 800);
    auto* tabs = qobject_cast<kit::TabBar*>(part("ribbon-tabs"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 4u);
    EXPECT_TRUE(tabs->tab(1)->selected());
    QTest::mouseClick(tabs->tab(2), Qt::LeftButton);
    EXPECT_EQ(clicks.tabs, std::vector<std::size_t>{2});

    // Applying a value without tabs removes the row.
    auto* ribbon = qobject_cast<RibbonWidget*>(part("ribbon"));
    // The new value is applied to the widget already shown, so parts that it no longer has must be
    // taken away.
    ribbon->apply(mail_ribbon());
    EXPECT_EQ(part("ribbon-tabs"), nullptr);
}

TEST_F(RibbonTest, CompactIsFortyPixelsWithoutAFrameAndScaleTwoDoublesTheImage) {
    for (bool compact : {false, true}) {
        Ribbon value = mail_ribbon();
        value.with_compact(compact);
        RibbonWidget* ribbon = show(value, 800);
        // The bar has no id used here, so it is reached as the parent of the overflow button.
        QWidget* bar = part("ribbon-overflow")->parentWidget();
        EXPECT_EQ(bar->height(), compact ? 40 : 44);
        QImage image = kit::testing::grab(ribbon, 1);
        // A point on the bar's left edge at half its height, away from the corners. With a frame
        // it lies on the border line, without one on the background.
        QPoint on_edge = bar->mapTo(ribbon, QPoint(0, bar->height() / 2));
        QColor edge = kit::testing::pixel(image, on_edge);
        QColor border = kit::qcolor(ui_kit::App::current().theme().color("border"));
        QColor plain = kit::qcolor(ui_kit::App::current().theme().color("background"));
        // A point 2 px from the ribbon's left side and 2 px above its bottom. In the full form the
        // bar is set in by 8 px, so this point lies outside it and shows the fill around it.
        QColor outside = kit::testing::pixel(image, QPointF(2, ribbon->height() - 2));
        if (compact) {
            EXPECT_EQ(bar->mapTo(ribbon, QPoint()).x(), 0);
            EXPECT_EQ(edge, plain) << "no frame";
            EXPECT_EQ(outside, plain) << "no fill";
        } else {
            EXPECT_EQ(bar->mapTo(ribbon, QPoint()).x(), 8);
            // The border colour is compared with some tolerance, as the drawn line may be blended
            // with what is beside it: the differences in red and green together must stay below
            // 40.
            EXPECT_LT(std::abs(edge.red() - border.red()) + std::abs(edge.green() - border.green()),
                      40);
            EXPECT_EQ(outside,
                      kit::qcolor(ui_kit::App::current().theme().color("title_bar.background")));
        }
        // The size in pixels has to grow in both directions with the scale, for the compact form
        // as for the full one.
        EXPECT_EQ(kit::testing::grab(ribbon, 2).size(), 2 * image.size());
    }
}

} // namespace
