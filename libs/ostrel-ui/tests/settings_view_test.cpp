/*
 * Renders the settings view in real windows and checks what comes out: widgets, pixels, focus,
 * scroll positions and accessibility data. A test builds a value out of sections and rows, renders
 * it once, then drives it with keys, clicks or a newly applied value. The selection belongs to the
 * owner, so a pick only reaches a handler, and the shown section changes when that handler applies
 * a value with the new key. Two tests open their own window because they need a special parent
 * around the view; the others share one fixture, which plays the owner. Controls handed to a
 * section become the view's to keep, hide and delete.
 */
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <optional>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/settings_view/settings_view.hpp>
#include <string>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace kit = ui_kit::widgets;
namespace sv = ostrel_ui::settings_view;
using ostrel_ui::icons::AppIcon;

// Gives the colour as text such as "#rrggbb", the same form that the pixel checks get from
// QColor::name(), so a failed comparison prints both colours. Alpha is not part of that text.
QString theme(const char* name) {
    return kit::theme_color(name).name();
}

// Row labels are built from the key, so they tell which section is drawn: key "a" with two rows
// gives "a row 0" and "a row 1". Two sections with equal keys have equal labels and differ by
// title alone.
sv::SettingsSection section(std::string key, std::string title, int rows = 2) {
    sv::SettingsSection s(key, std::move(title), AppIcon::Settings);
    for (int i = 0; i < rows; ++i)
        s.row(sv::SettingsRow::row(key + " row " + std::to_string(i)));
    return s;
}

// The three-section value that many tests start from. No key is selected, so section "a" at index
// 0 is the one shown at first.
sv::SettingsView abc() {
    sv::SettingsView view(ui_kit::ElementId("options-content"));
    view.section(section("a", "General"))
        .section(section("b", "Mail"))
        .section(section("c", "Calendar"));
    return view;
}

// A field to Tab from, the view and a button after it, in an active window. The owner's handler
// records each key and, when `follow` is set, renders again with that key selected.
struct Fixture {
    // Keys in the order the handler received them. The list is never cleared, so a test compares
    // the whole history and would notice an extra pick.
    std::vector<std::string> picks;
    // The owner's current value. The handler changes its selection in place and applies it again,
    // so it must live as long as the view can still call back.
    sv::SettingsView value;
    bool follow = true;
    // These three widgets are owned by the window's widget tree; the fixture only points at them,
    // and the pointers are set while the window's content is being built.
    QLineEdit* before = nullptr;
    QPushButton* after = nullptr;
    sv::SettingsViewWidget* view = nullptr;
    kit::WindowHandle window;

    // The handler captures `this`, so a fixture must stay at the address where it was built and
    // must not be copied or moved. The handler has to be set before render() is called further
    // down; it reads `view` only when a pick arrives, by which time the pointer is filled in.
    explicit Fixture(sv::SettingsView v, Qt::LayoutDirection dir = Qt::LeftToRight,
                     bool handler = true)
        : value(std::move(v)) {
        ostrel_ui::icons::install_icon_assets();
        if (handler)
            value.with_on_select([this](const std::string& key, kit::WindowHandle w, ui_kit::App&) {
                EXPECT_TRUE(w.is_open());
                picks.push_back(key);
                if (follow) {
                    value.with_selected(key);
                    view->apply(value);
                }
            });
        window = kit::open_window({"velkMail", 1000, 600}, [&](kit::Root& root) {
            // Set on the root before the child widgets are made; Qt children inherit the layout
            // direction of their parent unless they set their own.
            root.setLayoutDirection(dir);
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            before = new QLineEdit;
            layout->addWidget(before);
            view = value.render();
            // The stretch of 1 gives the view the height that the field and the button leave over.
            layout->addWidget(view, 1);
            after = new QPushButton("Close");
            // tabs_from_last_entry() reports object names, so this name is how a test sees that
            // Tab has left the view.
            after->setObjectName("after");
            layout->addWidget(after);
            return box;
        });
        // Qt reports hasFocus() as true only inside the active window, so the keyboard tests
        // depend on this call and on the wait after it.
        QApplication::setActiveWindow(window.window());
        // An EXPECT, since gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        kit::testing::run_pending();
    }
    ~Fixture() {
        // Closing and draining happen in the destructor's body, while the members still exist. A
        // late callback into the handler therefore still finds `value`, `view` and `picks` alive.
        window.window()->close();
        kit::testing::run_pending();
    }

    // Searches the whole window, not just the view, and returns null when nothing carries the id.
    // Tests rely on that null to show that an element is absent.
    QWidget* find(const ui_kit::ElementId& id) const {
        return kit::testing::find(window.window(), id);
    }
    QWidget* entry(std::size_t i) const { return find(ui_kit::ElementId("settings-section", i)); }
    // An empty string stands for a missing, hidden or blank title alike. A null from find() passes
    // through qobject_cast as null and ends up here too.
    QString title() const {
        auto* label = qobject_cast<QLabel*>(find(ui_kit::ElementId("settings-title")));
        return label && label->isVisible() ? label->text() : QString();
    }
    // The row labels of the shown section, top to bottom.
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        // Stops at the first index without a visible row. Headings use up indexes of the same
        // counter, so a section that starts with a heading yields an empty list, and one with a
        // heading in the middle is cut short there.
        for (std::size_t i = 0;; ++i) {
            QWidget* row = find(ui_kit::ElementId("settings-row", i));
            if (!row || !row->isVisible())
                return out;
            out.push_back(row->findChild<QLabel*>("settings-row-label")->text().toStdString());
        }
    }
    // Reads the state that assistive technology gets rather than anything drawn. The entry must
    // exist, because the result of the lookup is dereferenced directly.
    bool selected(std::size_t i) const {
        return QAccessible::queryAccessibleInterface(entry(i))->state().selected;
    }
    // Moves a widget's rectangle into the view's coordinates so that widgets at different depths
    // can be compared. QRect::right() is left + width - 1, which is why equal right edges compare
    // without an offset.
    QRect in_view(QWidget* w) const { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); }
    // The scrolling pane carries the element id the view itself was given, so this works only for
    // values built with "options-content".
    QScrollArea* pane() const {
        return qobject_cast<QScrollArea*>(find(ui_kit::ElementId("options-content")));
    }
    // The object names of the widgets `count` Tabs from the last entry visit.
    std::vector<std::string> tabs_from_last_entry(int count) const {
        // Needs at least one section: with none, size() - 1 wraps around to a huge index and there
        // is no entry to focus.
        entry(value.sections.size() - 1)->setFocus(Qt::TabFocusReason);
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            // Each Tab goes to whichever widget has the focus at that moment, so the presses
            // continue from one stop to the next.
            kit::testing::press(QApplication::focusWidget(), "tab");
            out.push_back(QApplication::focusWidget()->objectName().toStdString());
        }
        return out;
    }
};

// Whether the view holds `widget` where nobody sees it.
bool kept_hidden(const Fixture& f, QWidget* widget) {
    // A QPointer whose widget was deleted arrives here as null and gives false, so a true result
    // also proves that the widget is still alive. Being visible anywhere, or hidden outside the
    // view, gives false as well.
    return widget && f.view->isAncestorOf(widget) && !widget->isVisible();
}

TEST(SettingsView, TheShownSectionIsTheFirstWithTheSelectedKeyElseTheFirstAndItsEntryIsMarked) {
    // `shown` is an index, which settles the duplicates: keys a, c, c with "c" selected give 1,
    // not 2. Keys compare by exact case, so "B" does not match "b" and falls back to 0, as
    // "missing" does.
    struct Case {
        std::vector<std::string> keys;
        std::optional<std::string> selected;
        std::size_t shown;
    } cases[] = {
        {{"a", "b", "c"}, std::nullopt, 0}, {{"a", "b", "c"}, "b", 1},
        {{"a", "b", "c"}, "missing", 0},    {{"a", "b", "a"}, "a", 0},
        {{"a", "c", "c"}, "c", 1},          {{"a", "b", "c"}, "B", 0},
    };
    for (const auto& c : cases) {
        // Titles are numbered by position, so they stay distinct even where keys repeat. For keys
        // a, b, a the title tells section 0 from section 2, which the row labels cannot do.
        sv::SettingsView value(ui_kit::ElementId("options-content"));
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            value.section(section(c.keys[i], "Section " + std::to_string(i)));
        if (c.selected)
            value.with_selected(*c.selected);
        std::string label = c.selected.value_or("(none)");
        // The choice is checked on the plain value first, then again on the rendered widgets, so a
        // failure shows whether the rule or the drawing is off.
        EXPECT_EQ(sv::shown_section(value), c.shown) << label;
        Fixture f(value);
        EXPECT_EQ(f.title(), QString("Section %1").arg(c.shown)) << label;
        std::string key = c.keys[c.shown];
        EXPECT_EQ(f.labels(), (std::vector<std::string>{key + " row 0", key + " row 1"})) << label;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(f.selected(i), i == c.shown) << label << i;
            QImage image = kit::testing::grab(f.entry(i), 1);
            // The fill is sampled 3 px down at mid-width, above the title's text, and the bar at
            // 1.5 px from the start edge, halfway down the 32 px entry.
            QString fill = kit::testing::pixel(image, {f.entry(i)->width() / 2.0, 3}).name();
            QString bar = kit::testing::pixel(image, {1.5, 16}).name();
            if (i == c.shown) {
                EXPECT_EQ(fill, theme("list.active.background")) << label << i;
                EXPECT_EQ(bar, theme("primary.background")) << label << i;
            } else {
                EXPECT_NE(fill, theme("list.active.background")) << label << i;
                EXPECT_NE(bar, theme("primary.background")) << label << i;
            }
        }
        EXPECT_TRUE(f.picks.empty()) << "showing a section is no pick";
    }
}

TEST(SettingsView, WithoutSectionsTheColumnIsEmptyAndThePaneHoldsNoTitleAndNoRows) {
    Fixture f(sv::SettingsView(ui_kit::ElementId("options-content")));
    EXPECT_EQ(f.entry(0), nullptr);
    EXPECT_TRUE(f.title().isEmpty());
    EXPECT_TRUE(f.labels().empty());
    auto* pane =
        QAccessible::queryAccessibleInterface(f.find(ui_kit::ElementId("options-content")));
    // With no section there is no tab for the pane to belong to, so it must not announce itself as
    // a tab's panel. The column still keeps its 248 px.
    EXPECT_NE(pane->role(), QAccessible::PropertyPage);
    EXPECT_EQ(f.view->navigation()->width(), 248);
}

TEST(SettingsView, DownAndUpMoveTheFocusAndPickTheEntryButNotPastEitherEnd) {
    Fixture f(abc());
    f.entry(0)->setFocus(Qt::TabFocusReason);
    // `picks` holds the history up to and including that step. The second "down" at index 2
    // repeats {"b", "c"}, which shows that a press at the end neither moves the focus nor calls
    // the handler again.
    struct Step {
        const char* key;
        std::size_t focus;
        std::vector<std::string> picks;
    } steps[] = {
        {"up", 0, {}},
        {"down", 1, {"b"}},
        {"down", 2, {"b", "c"}},
        {"down", 2, {"b", "c"}},
        {"up", 1, {"b", "c", "b"}},
        {"up", 0, {"b", "c", "b", "a"}},
        {"up", 0, {"b", "c", "b", "a"}},
    };
    for (const auto& step : steps) {
        kit::testing::press(QApplication::focusWidget(), step.key);
        EXPECT_TRUE(f.entry(step.focus)->hasFocus()) << step.key << step.focus;
        EXPECT_EQ(f.picks, step.picks) << step.key << step.focus;
        EXPECT_TRUE(f.selected(step.focus)) << "the owner's new selection is drawn";
    }

    // Without a new render the focus still moves; the selection stays the owner's.
    f.follow = false;
    kit::testing::press(f.entry(0), "down");
    EXPECT_TRUE(f.entry(1)->hasFocus());
    // The steps above ended with a pick of "a", so a last element of "b" can only come from this
    // press. Entry 0 stays selected because the handler no longer applies a value.
    EXPECT_EQ(f.picks.back(), "b");
    EXPECT_TRUE(f.selected(0));
}

TEST(SettingsView, UpAndDownInsideARowsControlAreTheControlsOwn) {
    auto* field = new QLineEdit;
    sv::SettingsView value = abc();
    // Added behind the two rows that section() made, so the field sits in the third row of the
    // section shown at the start.
    value.sections[0].row(sv::SettingsRow::row("Name", std::nullopt, field));
    Fixture f(value);
    field->setFocus();
    // Qt hands a key event that a widget ignores on to its parent, so presses in the field may
    // travel up through the view. They must not be taken there as moves between sections.
    kit::testing::press(field, "down");
    kit::testing::press(field, "up");
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(f.picks.empty());
}

TEST(SettingsView, AClickPicksTheEntrysKeyAndWithoutAHandlerDoesNothing) {
    {
        Fixture f(abc());
        QTest::mouseClick(f.entry(2), Qt::LeftButton, {}, f.entry(2)->rect().center());
        EXPECT_EQ(f.picks, std::vector<std::string>{"c"});
        // The new title comes from the handler applying the new selection. In the block below
        // there is no handler, and the same click leaves the title at "General".
        EXPECT_EQ(f.title(), "Calendar");
        EXPECT_EQ(f.entry(2)->cursor().shape(), Qt::PointingHandCursor);
    }
    {
        Fixture f(abc(), Qt::LeftToRight, false);
        QTest::mouseClick(f.entry(2), Qt::LeftButton, {}, f.entry(2)->rect().center());
        // The key path is tried as well as the click: from entry 2 an "up" would pick "b" if a
        // handler were set.
        kit::testing::press(f.entry(2), "up");
        EXPECT_EQ(f.title(), "General");
        EXPECT_TRUE(f.picks.empty());
    }
}

TEST(SettingsView, HeadingsAndRowsShareOneCounterAndOnlyRowsWithAControlHaveItsBox) {
    auto* first = new QPushButton("Change");
    auto* second = new QPushButton("Reset");
    sv::SettingsSection s("a", "General", AppIcon::Settings);
    // The items get indexes 0 to 4 in the order they are added: heading 0, rows 1 and 2, heading
    // 3, row 4. A control's box takes its row's index, so only boxes 1 and 4 exist.
    s.row(sv::SettingsRow::heading("Reading", "How messages open"))
        .row(sv::SettingsRow::row("Preview", "Show a preview pane", first))
        .row(sv::SettingsRow::row("Plain text only"))
        .row(sv::SettingsRow::heading("Sending"))
        .row(sv::SettingsRow::row("Undo", std::nullopt, second));
    // The 1000 px window leaves 752 px beside the 248 px column, so the row width of 640 px
    // measured below is a limit and not just the space at hand.
    Fixture f(sv::SettingsView(ui_kit::ElementId("options-content")).section(s));

    using ui_kit::ElementId;
    EXPECT_NE(f.find(ElementId("settings-heading", 0)), nullptr);
    EXPECT_NE(f.find(ElementId("settings-row", 1)), nullptr);
    EXPECT_NE(f.find(ElementId("settings-row", 2)), nullptr);
    EXPECT_NE(f.find(ElementId("settings-heading", 3)), nullptr);
    EXPECT_EQ(f.find(ElementId("settings-row-control", 0)), nullptr);
    EXPECT_EQ(f.find(ElementId("settings-row-control", 2)), nullptr);
    EXPECT_EQ(f.find(ElementId("settings-row-control", 3)), nullptr);
    // ASSERT rather than EXPECT, because the box is dereferenced from here on.
    QWidget* box = f.find(ElementId("settings-row-control", 1));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(first->parentWidget(), box);
    EXPECT_EQ(second->parentWidget(), f.find(ElementId("settings-row-control", 4)));

    // The box around a control takes the row's label as its accessible name, so a button that
    // reads "Change" is announced within "Preview".
    auto* group = QAccessible::queryAccessibleInterface(box);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "Preview");
    auto* heading = QAccessible::queryAccessibleInterface(f.find(ElementId("settings-heading", 0)));
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Name), "Reading");

    // The control keeps its own width at the row's end; without one the labels take the row.
    QWidget* with = f.find(ElementId("settings-row", 1));
    QWidget* without = f.find(ElementId("settings-row", 2));
    EXPECT_EQ(box->width(), first->sizeHint().width());
    EXPECT_EQ(f.in_view(box).right(), f.in_view(with).right());
    QWidget* text = without->findChild<QWidget*>("settings-row-text");
    EXPECT_EQ(text->width(), without->width());
    EXPECT_GE(with->height(), 52);
    EXPECT_GE(without->height(), 52);
    // The rows keep to 640 px at the start of the pane, after its 24 px padding.
    EXPECT_EQ(with->width(), 640);
    EXPECT_EQ(f.in_view(with).left(), 248 + 24);
    // The bottom line of a row.
    QImage image = kit::testing::grab(without, 1);
    // height - 0.5 lies in the last pixel row and height - 1.5 in the one above it. Border colour
    // in the first and not in the second makes the line exactly 1 px thick.
    EXPECT_EQ(kit::testing::pixel(image, {100, without->height() - 0.5}).name(), theme("border"));
    EXPECT_NE(kit::testing::pixel(image, {100, without->height() - 1.5}).name(), theme("border"));
}

TEST(SettingsView, SectionsAndRowsKeepTheOrderTheyWereAddedIn) {
    // Titles and labels are deliberately out of alphabetical order, so sorting them anywhere would
    // change the result.
    sv::SettingsSection s("x", "Zeta", AppIcon::Settings);
    for (const char* label : {"Third", "First", "Second"})
        s.row(sv::SettingsRow::row(label));
    sv::SettingsView value(ui_kit::ElementId("options-content"));
    value.section(s).section(section("y", "Alpha")).section(section("z", "Mu"));
    Fixture f(value);
    std::vector<QString> titles;
    for (std::size_t i = 0; i < 3; ++i)
        titles.push_back(
            QAccessible::queryAccessibleInterface(f.entry(i))->text(QAccessible::Name));
    EXPECT_EQ(titles, (std::vector<QString>{"Zeta", "Alpha", "Mu"}));
    EXPECT_EQ(f.labels(), (std::vector<std::string>{"Third", "First", "Second"}));
    // Index order alone would not prove the layout, so the entries' vertical positions are
    // compared too.
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_GT(f.entry(i)->y(), f.entry(i - 1)->y());
}

TEST(SettingsView, RolesAreTabListTabsAndTabPanel) {
    sv::SettingsView value = abc();
    value.with_navigation_label("Options").with_selected("b");
    Fixture f(value);
    auto* list = QAccessible::queryAccessibleInterface(f.view->navigation());
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    EXPECT_EQ(list->text(QAccessible::Name), "Options");
    auto* tab = QAccessible::queryAccessibleInterface(f.entry(1));
    EXPECT_EQ(tab->role(), QAccessible::PageTab);
    EXPECT_EQ(tab->text(QAccessible::Name), "Mail");
    EXPECT_TRUE(tab->state().focusable);
    EXPECT_EQ(f.entry(1)->focusPolicy(), Qt::StrongFocus);
    auto* panel =
        QAccessible::queryAccessibleInterface(f.find(ui_kit::ElementId("options-content")));
    EXPECT_EQ(panel->role(), QAccessible::PropertyPage);
    EXPECT_EQ(panel->text(QAccessible::Name), "Mail");
}

TEST(SettingsView, TheShownSectionsPanelLiesInsideItsTabInTheTabList) {
    sv::SettingsView value = abc();
    value.with_selected("b");
    Fixture f(value);
    // Looked up once, before the clicks: the same pane widget serves each section, and only its
    // place in the accessibility tree moves.
    QWidget* pane_widget = f.find(ui_kit::ElementId("options-content"));
    // The first pass clicks the section already shown and the second switches to another, so the
    // panel has to move from tab 1 to tab 2. The interfaces are queried again after each click.
    for (std::size_t shown : {1u, 2u}) {
        SCOPED_TRACE(shown);
        QTest::mouseClick(f.entry(shown), Qt::LeftButton, {}, f.entry(shown)->rect().center());
        auto* panel = QAccessible::queryAccessibleInterface(pane_widget);
        auto* tab = QAccessible::queryAccessibleInterface(f.entry(shown));
        ASSERT_TRUE(panel && tab);
        EXPECT_EQ(panel->parent(), tab);
        ASSERT_GT(tab->childCount(), 0);
        // The panel must come last among the tab's children, and child() and indexOfChild() must
        // agree on that, or walking the tree down and up would give different answers.
        EXPECT_EQ(tab->child(tab->childCount() - 1), panel);
        EXPECT_EQ(tab->indexOfChild(panel), tab->childCount() - 1);
        EXPECT_EQ(tab->parent()->role(), QAccessible::PageTabList);
        // The other tabs hold no panel, and the view lists it only once, inside the tab.
        auto* other = QAccessible::queryAccessibleInterface(f.entry(0));
        for (int i = 0; i < other->childCount(); ++i)
            EXPECT_NE(other->child(i), panel);
        // The pane is a descendant widget of the view, so the view has to leave it out of its own
        // list; otherwise a reader would meet it twice.
        auto* view = QAccessible::queryAccessibleInterface(f.view);
        for (int i = 0; i < view->childCount(); ++i)
            EXPECT_NE(view->child(i), panel);
    }
}

TEST(SettingsView, ALongTitleEndsInAnEllipsisWithinTheColumn) {
    sv::SettingsView value(ui_kit::ElementId("options-content"));
    value.section(section("a", "Short")).section(section("b", std::string(40, 'W')));
    Fixture f(value);
    QWidget* nav = f.view->navigation();
    EXPECT_EQ(nav->width(), 248);
    QWidget* entry = f.entry(1);
    EXPECT_EQ(entry->x(), 8);
    EXPECT_EQ(entry->width(), 248 - 16);
    EXPECT_EQ(entry->height(), 32);
    // Drawn at twice the size, so image coordinates are double the widget's: the 232 by 32 px
    // entry becomes 464 by 64. Entry 1 is not selected, which leaves a plain background.
    QImage image = kit::testing::grab(entry, 2);
    QColor background = kit::testing::pixel(image, {entry->width() - 2.0, 16});
    // The title's ink, past the icon: each column's topmost inked row.
    int lead = 2 * (12 + 16 + 8), last_ink = -1;
    // Starts at the image height, meaning no ink in that column. A blank column therefore passes
    // the final check, as does one that holds only a dot. `lead` is 72 image pixels, or 36 px of
    // padding, icon and gap.
    std::vector<int> top(std::size_t(image.width()), image.height());
    // The highest and lowest inked rows of the title. The final check wants ink only in about the
    // bottom third: with cap 20 and baseline 42 the limit is 20 + 22 * 2 / 3 = 34, so a dot that
    // starts at row 38 passes and a "W" that starts at 20 fails.
    int cap = image.height(), baseline = -1;
    for (int x = lead; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) != background) {
                top[std::size_t(x)] = std::min(top[std::size_t(x)], y);
                cap = std::min(cap, y);
                baseline = std::max(baseline, y);
                last_ink = x;
            }
    // Also catches a title without any ink, where last_ink is still -1 and the loop below would
    // index outside the vector.
    ASSERT_GT(last_ink, lead);
    EXPECT_LE(last_ink / 2.0, entry->width() - 12) << "never into the end padding";
    // The last 3 px hold the ellipsis's last dot, on the baseline; a cut "W" would reach the
    // cap height there.
    for (int x = last_ink - 6; x <= last_ink; ++x)
        EXPECT_GT(top[std::size_t(x)], cap + (baseline - cap) * 2 / 3) << x;
}

TEST(SettingsView, TheFocusRingShowsAfterTabOnlyAndTheBarMirrorsRightToLeft) {
    for (auto dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        Fixture f(abc(), dir);
        QWidget* entry = f.entry(0);
        // The same checks serve both directions by swapping the sample points: `start` is where
        // the bar belongs, and `end` must show the plain fill.
        double start = dir == Qt::LeftToRight ? 1.5 : entry->width() - 1.5;
        double end = dir == Qt::LeftToRight ? entry->width() - 1.5 : 1.5;
        QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
        // The reason given for the focus decides whether the ring is drawn. Entry 0 is the
        // selected one, so without a ring its top edge shows the active fill.
        entry->setFocus(Qt::MouseFocusReason);
        QImage clicked = kit::testing::grab(entry, 1);
        EXPECT_EQ(kit::testing::pixel(clicked, {entry->width() / 2.0, 0.5}).name(),
                  theme("list.active.background"));
        EXPECT_EQ(kit::testing::pixel(clicked, {start, 16}).name(), theme("primary.background"));
        EXPECT_EQ(kit::testing::pixel(clicked, {start, 6}).name(), theme("list.active.background"))
            << "the bar keeps 8 px from the top";
        EXPECT_EQ(kit::testing::pixel(clicked, {end, 16}).name(), theme("list.active.background"));

        // Leaves the entry first and comes back with a real Tab press, which also shows that the
        // first entry is the first stop in the view.
        f.before->setFocus();
        kit::testing::press(f.before, "tab");
        ASSERT_TRUE(entry->hasFocus());
        QImage ring = kit::testing::grab(entry, 1);
        EXPECT_EQ(kit::testing::pixel(ring, {entry->width() / 2.0, 0.5}).name(),
                  theme("primary.background"));
        // The ring covers the pixel rows at 0.5 and 1.5, so the sample at 2.5 is the first one
        // past it.
        EXPECT_EQ(kit::testing::pixel(ring, {entry->width() / 2.0, 2.5}).name(),
                  theme("list.active.background"))
            << "2 px wide";

        // The section title and the row labels start at the start edge.
        for (const char* id : {"settings-title", "settings-row-label"}) {
            QWidget* text = kit::testing::find(f.view, ui_kit::ElementId(id));
            QImage image = kit::testing::grab(text, 1);
            QColor ground = kit::testing::pixel(image, {0.5, 0.5});
            // These start values are swapped extremes: without ink `last` stays -1 and the ASSERT
            // stops the test. The limits further down leave a few pixels of slack, since a glyph
            // need not start exactly at its edge.
            int first = image.width(), last = -1;
            for (int x = 0; x < image.width(); ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (image.pixelColor(x, y) != ground) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            ASSERT_GE(last, 0) << id;
            if (dir == Qt::LeftToRight)
                EXPECT_LE(first, 3) << id;
            else
                EXPECT_GE(last, image.width() - 4) << id;
        }

        // The column sits at the start edge, its line at its end edge.
        QRect nav = f.in_view(f.view->navigation());
        // In a 1000 px view the column covers x 0 to 247 from left to right and 752 to 999 from
        // right to left. The samples at 247.5 and 752.5 hit the column's innermost pixel, where
        // its line is.
        QImage view = kit::testing::grab(f.view, 1);
        if (dir == Qt::LeftToRight) {
            EXPECT_EQ(nav.left(), 0);
            EXPECT_EQ(kit::testing::pixel(view, {247.5, 300}).name(), theme("border"));
        } else {
            EXPECT_EQ(nav.right(), f.view->width() - 1);
            EXPECT_EQ(kit::testing::pixel(view, {f.view->width() - 247.5, 300}).name(),
                      theme("border"));
        }
    }
}

// An owner that paints its own colour under the view.
class Painted final : public QWidget {
    // Qt paints a parent before its children, so this colour is left only where the view and its
    // pane paint nothing opaque over it.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(200, 0, 0)); }
};

TEST(SettingsView, TheOwnersBackgroundShowsThroughThePane) {
    ostrel_ui::icons::install_icon_assets();
    sv::SettingsView value = abc();
    QWidget* view = nullptr;
    kit::WindowHandle window = kit::open_window({"velkMail", 1000, 600}, [&](kit::Root&) {
        auto* box = new Painted;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        view = value.render();
        layout->addWidget(view);
        return box;
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    kit::testing::run_pending();
    QImage image = kit::testing::grab(window.window(), 1);
    // This point is to the right of the column and below the two rows of the shown section, so
    // nothing but background belongs there.
    EXPECT_EQ(kit::testing::pixel(image, {600, 560}).name(), QColor(200, 0, 0).name());
    window.window()->close();
}

TEST(SettingsView, AnUnselectedEntryFillsUnderThePointer) {
    Fixture f(abc());
    QWidget* entry = f.entry(1);
    // The event is sent straight to the entry, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(entry, &enter);
    QImage image = kit::testing::grab(entry, 1);
    EXPECT_EQ(kit::testing::pixel(image, {entry->width() / 2.0, 3}).name(),
              theme("list.hover.background"));
}

TEST(SettingsView, TheViewKeepsEveryControlItIsGivenAndDeletesOnlyThoseNoLongerNamed) {
    // A QPointer turns null when its widget is deleted, which lets the test ask whether the view
    // has destroyed a control without touching freed memory.
    QPointer<QLineEdit> name = new QLineEdit;
    QPointer<QPushButton> old_button = new QPushButton("Old");
    QPointer<QLabel> note = new QLabel("Extra");
    QPointer<QLabel> elsewhere = new QLabel("Other section");
    // Makes a new value on each call but names the same widgets, apart from the button passed in.
    // That is how an owner keeps its controls across renders.
    auto build = [&](QWidget* button, const char* selected, bool with_b = true) {
        sv::SettingsSection a("a", "General", AppIcon::Settings);
        a.row(sv::SettingsRow::row("Name", std::nullopt, name))
            .row(sv::SettingsRow::row("Action", std::nullopt, button))
            .with_extra({note.data()});
        sv::SettingsSection b("b", "Mail", AppIcon::Mail);
        b.with_extra({elsewhere.data()});
        sv::SettingsView value(ui_kit::ElementId("options-content"));
        value.section(a);
        if (with_b)
            value.section(b);
        return value.with_selected(selected);
    };
    // Qt delivers deleteLater() only when control returns to the event loop, which does not happen
    // inside a test body, so the deferred deletions are sent by hand.
    auto deferred = [] {
        kit::testing::run_pending();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    Fixture f(build(old_button, "a"));
    EXPECT_TRUE(kept_hidden(f, elsewhere)) << "another section's element is the view's too";
    // Typed text and focus are state that a replacement widget would not have, so finding them
    // later proves that this very field was kept.
    name->setText("typed");
    name->setFocus();
    ASSERT_TRUE(name->hasFocus());
    // The extra element comes below the rows.
    EXPECT_GT(f.in_view(note).top(),
              f.in_view(f.find(ui_kit::ElementId("settings-row", 1))).bottom());

    QPointer<QPushButton> new_button = new QPushButton("New");
    // Only the button differs from the value shown. The old one is no longer named and must go,
    // while the field in the row above must not even lose its focus.
    f.view->apply(build(new_button, "a"));
    deferred();
    EXPECT_TRUE(name->hasFocus());
    EXPECT_TRUE(old_button.isNull());
    EXPECT_EQ(new_button->parentWidget(), f.find(ui_kit::ElementId("settings-row-control", 1)));
    EXPECT_TRUE(new_button->isVisible());

    // Away and back, across turns and within one: the same widgets return to their places.
    auto shows_a = [&](const char* when) {
        EXPECT_EQ(f.title(), "General") << when;
        ASSERT_FALSE(name.isNull()) << when;
        EXPECT_EQ(name->parentWidget(), f.find(ui_kit::ElementId("settings-row-control", 0)))
            << when;
        EXPECT_TRUE(name->isVisible()) << when;
        EXPECT_EQ(name->text(), "typed") << when;
        ASSERT_FALSE(note.isNull()) << when;
        EXPECT_TRUE(note->isVisible()) << when;
        EXPECT_TRUE(kept_hidden(f, elsewhere)) << when;
    };
    // Section "a" is still in the value, merely not shown, so its widgets must be hidden and
    // survive the deferred deletions that follow.
    f.view->apply(build(new_button, "b"));
    deferred();
    EXPECT_EQ(f.title(), "Mail");
    EXPECT_TRUE(f.labels().empty());
    EXPECT_TRUE(kept_hidden(f, name));
    EXPECT_TRUE(kept_hidden(f, note));
    EXPECT_TRUE(kept_hidden(f, new_button));
    ASSERT_FALSE(elsewhere.isNull());
    EXPECT_TRUE(elsewhere->isVisible());
    f.view->apply(build(new_button, "a"));
    deferred();
    shows_a("a, b, a");
    // Both values are applied before any deferred deletion can run. Something that the first apply
    // scheduled must not destroy widgets that the second one puts back.
    f.view->apply(build(new_button, "b"));
    f.view->apply(build(new_button, "a"));
    deferred();
    shows_a("b then a in one turn");

    // A section no longer in the value takes its widgets with it.
    f.view->apply(build(new_button, "a", false));
    deferred();
    EXPECT_TRUE(elsewhere.isNull());
    EXPECT_FALSE(name.isNull());
}

TEST(SettingsView, AnOwnerThatMakesItsControlsAnewOnEveryRenderLeavesNoneBehind) {
    // Remembers each control ever made. The first value and five further renders make 6 * 3 = 18,
    // of which only the latest three may be alive at the end.
    std::vector<QPointer<QWidget>> made;
    auto build = [&] {
        sv::SettingsView value(ui_kit::ElementId("options-content"));
        for (const char* key : {"a", "b", "c"}) {
            made.push_back(new QLineEdit);
            sv::SettingsSection s(key, key, AppIcon::Settings);
            value.section(s.row(sv::SettingsRow::row("Name", std::nullopt, made.back())));
        }
        return value.with_selected("b");
    };
    Fixture f(build());
    for (int render = 0; render < 5; ++render) {
        f.view->apply(build());
        kit::testing::run_pending();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::size_t alive = 0;
        for (const auto& widget : made)
            if (widget) {
                ++alive;
                // The survivors include the controls of sections "a" and "c", which are not shown:
                // they must already be inside the view, or nobody would own them.
                EXPECT_TRUE(f.view->isAncestorOf(widget)) << render;
            }
        EXPECT_EQ(alive, 3U) << render;
    }
}

TEST(SettingsView, TabGoesFromTheLastEntryDownThePaneAsDrawnAlsoAfterASectionSwitch) {
    auto make = [](const char* name) {
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        return edit;
    };
    // Made once and named again by later values. `y` is missing from the first value, so it enters
    // the view after `x` although it is drawn above it.
    QLineEdit *x = make("x"), *y = make("y"), *z = make("z");
    QPushButton* extra = new QPushButton("More");
    extra->setObjectName("extra");
    auto build = [&](std::vector<QWidget*> controls, const char* selected) {
        sv::SettingsSection a("a", "General", AppIcon::Settings);
        for (QWidget* control : controls)
            a.row(sv::SettingsRow::row("Row", std::nullopt, control));
        a.with_extra({extra});
        sv::SettingsSection b("b", "Mail", AppIcon::Mail);
        b.row(sv::SettingsRow::row("Zed", std::nullopt, z));
        return sv::SettingsView(ui_kit::ElementId("options-content"))
            .section(a)
            .section(b)
            .with_selected(selected);
    };
    Fixture f(build({x}, "a"));
    // The first case puts the newcomer `y` before `x`, so the order in which widgets joined the
    // view would give the wrong answer. The second must skip the hidden controls of "a", and the
    // third returns to "a" with its rows swapped.
    struct Case {
        std::vector<QWidget*> controls;
        const char* selected;
        std::vector<std::string> visits;
    } cases[] = {
        {{y, x}, "a", {"y", "x", "extra", "after"}},
        {{y, x}, "b", {"z", "after"}},
        {{x, y}, "a", {"x", "y", "extra", "after"}},
    };
    for (const auto& c : cases) {
        f.view->apply(build(c.controls, c.selected));
        kit::testing::run_pending();
        EXPECT_EQ(f.tabs_from_last_entry(int(c.visits.size())), c.visits) << c.selected;
    }
}

TEST(SettingsView, TabIntoAScrolledPaneBringsTheFocusedControlIntoSight) {
    // Thirty rows of at least 52 px need 1560 px or more, far beyond the 600 px window, so the
    // pane is bound to have a scroll range.
    sv::SettingsSection s("a", "General", AppIcon::Settings);
    std::vector<QLineEdit*> edits;
    for (int i = 0; i < 30; ++i) {
        edits.push_back(new QLineEdit);
        s.row(sv::SettingsRow::row("Row " + std::to_string(i), std::nullopt, edits.back()));
    }
    Fixture f(sv::SettingsView(ui_kit::ElementId("options-content"))
                  .section(s)
                  .section(section("b", "Mail")));
    QScrollArea* pane = f.pane();
    ASSERT_NE(pane, nullptr);
    QScrollBar* bar = pane->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Scrolled to the end, the first row lies above the visible part. Tab from the last entry goes
    // to its field, so the pane has to scroll back for it.
    bar->setValue(bar->maximum());
    f.tabs_from_last_entry(1);
    ASSERT_TRUE(edits[0]->hasFocus());
    // In viewport coordinates a field scrolled out at the top has a negative y, so contains()
    // holds only when the whole field is in sight.
    QRect shown(edits[0]->mapTo(pane->viewport(), QPoint(0, 0)), edits[0]->size());
    EXPECT_TRUE(pane->viewport()->rect().contains(shown)) << shown.top();
}

TEST(SettingsView, AtEitherEndUpAndDownGoNoFurtherSoAnEnclosingPageStays) {
    ostrel_ui::icons::install_icon_assets();
    sv::SettingsView value = abc();
    std::vector<std::string> picks;
    // The handler refers to the local `picks`, so the window is closed and its pending work is run
    // at the end of the test, before that list is gone.
    value.with_on_select(
        [&](const std::string& key, kit::WindowHandle, ui_kit::App&) { picks.push_back(key); });
    QScrollArea* page = nullptr;
    sv::SettingsViewWidget* view = nullptr;
    kit::WindowHandle window = kit::open_window({"velkMail", 800, 400}, [&](kit::Root&) {
        page = new QScrollArea;
        page->setWidgetResizable(true);
        view = value.render();
        // Makes the view much taller than the 400 px window, so the surrounding page can scroll.
        // As the page resizes its widget, only a minimum height keeps the view from being shrunk
        // to fit.
        view->setMinimumHeight(1200);
        page->setWidget(view);
        return page;
    });
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    kit::testing::run_pending();
    QScrollBar* bar = page->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Each case starts where the page still has room to move in the key's direction: "down" at the
    // top, "up" at the bottom. From the opposite end the page could not scroll anyway and the
    // check would prove nothing.
    struct Case {
        std::size_t entry;
        const char* key;
        int scroll;
    } cases[] = {{2, "down", 0}, {0, "up", bar->maximum()}};
    for (const auto& c : cases) {
        bar->setValue(c.scroll);
        QWidget* entry = kit::testing::find(view, ui_kit::ElementId("settings-section", c.entry));
        entry->setFocus(Qt::TabFocusReason);
        kit::testing::press(entry, c.key);
        EXPECT_TRUE(entry->hasFocus()) << c.key;
        // A scroll area moves on Up and Down keys that its content ignores, so an unchanged
        // position means that the view consumed the key although it had nowhere to go.
        EXPECT_EQ(bar->value(), c.scroll) << c.key;
    }
    EXPECT_TRUE(picks.empty());
    window.window()->close();
    kit::testing::run_pending();
}

} // namespace
