// Task rows over the real store on the offscreen platform: what a row element holds for each kind
// of task (one table), the start-to-end order and its mirror, what the painted row shows in the
// theme's colours, and real clicks on the toggles of a grouped list's rows.

#include "dates.hpp"
#include "task_store.hpp"
#include "widget_environment.hpp"

#include <QApplication>
#include <QFont>
#include <QHelpEvent>
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_tasks_ui/init.hpp>
#include <ostrel_tasks_ui/task_row_view.hpp>
#include <ostrel_ui/grouped_list/grouped_list.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/init.hpp>
#include <ostrel_ui/theme/theme.hpp>
#include <string>
#include <ui_kit/widgets/application.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

using namespace task_store;
namespace tm = ostrel_tasks_ui::module;
namespace tr = ostrel_tasks_ui::task_row;
namespace gl = ostrel_ui::grouped_list;
namespace kit = ui_kit::widgets;
using ostrel_ui::icons::AppIcon;
using tm::TasksModule;
using tr::RowPart;

constexpr Date kToday{2025, 3, 12};
constexpr Date kYesterday{2025, 3, 11};
const Instant kDone{1741700000, 0};

// Looks the colour up in the theme of the moment, so a value fetched before set_dark still belongs
// to the former mode.
ui_kit::Rgba theme(const char* name) {
    return ui_kit::App::current().theme().color(name);
}

// Switches the mode for the whole application, not for one widget, so it outlasts the test that
// calls it.
void set_dark(bool dark) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& mode, auto& ctx) {
        mode.choice = dark ? ui_kit::ThemeMode::Choice::Dark : ui_kit::ThemeMode::Choice::Light;
        ctx.notify();
    });
    // Lets the work queued by the notification finish before the caller reads colours or renders
    // rows.
    kit::testing::run_pending();
}

// Holds a filled store, a module over it and a bare widget for rendering; tests name tasks by the
// hrefs that add returned.
class TaskRows : public testing::Test {
protected:
    // Language and theme come first because earlier tests may have left others set. The tasks are
    // added before the module is created; one added later needs a reload to be seen.
    void SetUp() override {
        dates::use_language("de");
        set_dark(false);
        store.three_lists();
        plain = store.add({"plain", kListA, "Zettel"});
        late = store.add({"late", kListA, "Einkaufen", kYesterday});
        late_done =
            store.add({"latedone", kListA, "Bank", kYesterday, TaskPriority::Normal, false, kDone});
        // The one task with both marks, Repeat and Priority, beside the two toggles; the tests of
        // order and tooltips rely on that.
        high = store.add({"high",
                          kListA,
                          "Steuer",
                          {},
                          TaskPriority::High,
                          true,
                          std::nullopt,
                          Instant{},
                          {},
                          TaskRecurrence::Weekly});
        low = store.add({"low", kListA, "Blumen", {}, TaskPriority::Low});
        // Sits in the read-only list with both toggles on, so a click that wrongly took effect
        // would show as a change.
        shared_done = store.add({"plan", kShared, "Plan", {}, TaskPriority::Normal, true, kDone});
        // The module gets a handle made from the fixture's own, and the click tests read what the
        // module changed back through the fixture's store.
        module = TasksModule::create(ui_kit::App::current(),
                                     std::make_shared<store::TaskStoreHandle>(*store),
                                     dates::context("de-DE", "Europe/Berlin"), kToday);
        show(tm::nav::List{kListA});
        host.setFont(QFont("DejaVu Sans"));
    }

    // Changes the module's selection and nothing else. A test with a grouped list must call fill()
    // afterwards to bring the new rows into it.
    void show(tm::NavSelection nav) {
        module->update(
            [&](TasksModule& m, TasksModule::Ctx& ctx) { m.select_nav(std::move(nav), ctx); });
    }

    // Renders into a fixed rectangle of 600 by 56 at the origin, without a list or window, so
    // positions can be compared with those two numbers.
    tr::TaskRowElement row(const std::string& id) const {
        return tr::render_task_row(id, module->downgrade(),
                                   gl::ItemPaint{QRectF(0, 0, 600, 56), false, 56, &host});
    }

    // Declared before the module, so it is destroyed after it.
    Store store;
    std::string plain, late, late_done, high, low, shared_done;
    // Optional so that a test can drop the handle early and see what a weak reference does then.
    std::optional<ui_kit::Handle<TasksModule>> module;
    QWidget host;
};

// Keeps the order of the icons, so a comparison checks the sequence as well as the set.
std::vector<RowPart> parts(const tr::TaskRowElement& row) {
    std::vector<RowPart> out;
    for (const tr::RowIcon& icon : row.icons)
        out.push_back(icon.part);
    return out;
}

// Three ways to get nothing: an unknown id, a task outside the visible groups, and a module that
// is gone.
TEST_F(TaskRows, AnIdWithoutAModelOrAGoneModuleGivesTheEmptyElement) {
    EXPECT_TRUE(row(kListA + "nothing.ics").empty());
    // In the store, but not in the visible groups of list A.
    EXPECT_TRUE(row(shared_done).empty());
    EXPECT_FALSE(row(plain).empty());

    // Taken while the module still exists; after the reset it has nothing left to lead to.
    ui_kit::Weak<TasksModule> weak = module->downgrade();
    module.reset();
    EXPECT_TRUE(
        tr::render_task_row(plain, weak, gl::ItemPaint{QRectF(0, 0, 600, 56), false, 56, &host})
            .empty());
    // Painting the empty element draws nothing and a press on it does nothing.
    QImage image(600, 56, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the white that is checked below has to be put there
    // first.
    image.fill(Qt::white);
    QPainter painter(&image);
    tr::paint_task_row(painter, {});
    // Painting must have ended before the image is read.
    painter.end();
    EXPECT_EQ(image.pixelColor(20, 28), QColor(Qt::white));
    EXPECT_FALSE(tr::press_task_row({}, QPointF(24, 28), weak));
}

// Each kind of row: its parts in order, the icons and states of its toggles, the title's look
// and the meta line's runs.
TEST_F(TaskRows, EachKindOfTaskShowsItsParts) {
    // Resolved once for the whole table, which works because the mode stays light throughout this
    // test.
    const ui_kit::Rgba muted = theme("muted.foreground");
    const ui_kit::Rgba danger = theme("danger.background");
    const ui_kit::Rgba text = theme("foreground");
    struct Case {
        std::string name;
        tm::NavSelection nav;
        std::string id;
        std::vector<RowPart> parts;
        AppIcon done_icon;
        // One flag for both toggles, because both follow whether the list can be written.
        bool enabled;
        AppIcon star_icon;
        bool struck;
        ui_kit::Rgba title_color;
        std::vector<tr::MetaRun> meta;
    };
    // The separator is a run of its own in the muted colour, so two facts make three runs, as in
    // the smart view case.
    const std::string sep = " · ";
    // The same late task appears twice: in its own list the date stands alone, in a smart view
    // "Aufgaben" and the separator come before it. Priority and recurrence show up as marks and
    // leave the meta line empty.
    const std::vector<Case> cases = {
        {"plain: title line only",
         tm::nav::List{kListA},
         plain,
         {RowPart::Done, RowPart::Star},
         AppIcon::Circle,
         true,
         AppIcon::Star,
         false,
         text,
         {}},
        {"overdue open: the date in danger at 600",
         tm::nav::List{kListA},
         late,
         {RowPart::Done, RowPart::Star},
         AppIcon::Circle,
         true,
         AppIcon::Star,
         false,
         text,
         {{"Überfällig: Gestern", danger, 600}}},
        {"overdue once completed: plain date, struck muted title",
         tm::nav::List{kListA},
         late_done,
         {RowPart::Done, RowPart::Star},
         AppIcon::CircleCheckFilled,
         true,
         AppIcon::Star,
         true,
         muted,
         {{"Gestern", muted, 400}}},
        {"high, recurring, important",
         tm::nav::List{kListA},
         high,
         {RowPart::Done, RowPart::Repeat, RowPart::Priority, RowPart::Star},
         AppIcon::Circle,
         true,
         AppIcon::StarFilled,
         false,
         text,
         {}},
        {"low priority",
         tm::nav::List{kListA},
         low,
         {RowPart::Done, RowPart::Priority, RowPart::Star},
         AppIcon::Circle,
         true,
         AppIcon::Star,
         false,
         text,
         {}},
        {"completed in a shared read-only list",
         tm::nav::List{kShared},
         shared_done,
         {RowPart::Done, RowPart::Star},
         AppIcon::CircleCheckFilled,
         false,
         AppIcon::StarFilled,
         true,
         muted,
         {}},
        {"a smart view names the list",
         tm::nav::View{tm::SmartView::MyDay},
         late,
         {RowPart::Done, RowPart::Star},
         AppIcon::Circle,
         true,
         AppIcon::Star,
         false,
         text,
         {{"Aufgaben", muted, 400}, {sep, muted, 400}, {"Überfällig: Gestern", danger, 600}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to precede row(), since a task outside the selected view renders as the empty
        // element.
        show(c.nav);
        const tr::TaskRowElement r = row(c.id);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(parts(r), c.parts);
        const tr::RowIcon* done = r.icon(RowPart::Done);
        const tr::RowIcon* star = r.icon(RowPart::Star);
        // Both pointers are dereferenced below, so a missing toggle must end the test here.
        ASSERT_TRUE(done && star);
        EXPECT_EQ(done->icon, c.done_icon);
        EXPECT_EQ(done->enabled, c.enabled);
        EXPECT_EQ(star->icon, c.star_icon);
        EXPECT_EQ(star->enabled, c.enabled);
        // The id joins a prefix for the part with the task's href, for example
        // "task-done-/dav/cal/anna/a/plain.ics", which keeps the two toggles of a row apart.
        EXPECT_EQ(done->id.str(), "task-done-" + c.id);
        EXPECT_EQ(star->id.str(), "task-star-" + c.id);
        EXPECT_EQ(r.title_struck, c.struck);
        EXPECT_EQ(r.title_color, c.title_color);
        EXPECT_EQ(r.meta, c.meta);
        // The meta line is laid out only when there is one.
        EXPECT_EQ(r.meta_rect.isEmpty(), c.meta.empty());
    }
}

TEST_F(TaskRows, MarksAndTogglesCarryTheirTooltipsColoursAndIds) {
    struct Case {
        std::string id;
        RowPart part;
        std::string tooltip;
        AppIcon icon;
        const char* color;
    };
    // A toggle's tooltip names what a click would do, not the present state: an open task says
    // "Als erledigt markieren", a completed one "Wieder öffnen". A toggle that is on takes the
    // link colour, and of the marks the high priority alone takes the danger colour.
    const std::vector<Case> cases = {
        {plain, RowPart::Done, "Als erledigt markieren", AppIcon::Circle, "muted.foreground"},
        {late_done, RowPart::Done, "Wieder öffnen", AppIcon::CircleCheckFilled, "link.foreground"},
        {plain, RowPart::Star, "Als wichtig markieren", AppIcon::Star, "muted.foreground"},
        {high, RowPart::Star, "Wichtig-Markierung entfernen", AppIcon::StarFilled,
         "link.foreground"},
        {high, RowPart::Repeat, "Wiederkehrend", AppIcon::Repeat, "muted.foreground"},
        {high, RowPart::Priority, "Priorität: Hoch", AppIcon::ChevronsUp, "danger.background"},
        {low, RowPart::Priority, "Priorität: Niedrig", AppIcon::ArrowDown, "muted.foreground"},
    };
    const std::vector<std::pair<RowPart, std::string>> prefixes = {
        {RowPart::Done, "task-done-"},
        {RowPart::Star, "task-star-"},
        {RowPart::Repeat, "task-repeat-"},
        {RowPart::Priority, "task-priority-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tooltip);
        const tr::TaskRowElement r = row(c.id);
        const tr::RowIcon* icon = r.icon(c.part);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->tooltip, c.tooltip);
        EXPECT_EQ(icon->icon, c.icon);
        EXPECT_EQ(icon->color, theme(c.color));
        // Picks the prefix that belongs to this case's part; the table holds one entry for each of
        // the four.
        for (const auto& [part, prefix] : prefixes)
            if (part == c.part) {
                EXPECT_EQ(icon->id.str(), prefix + c.id);
            }
        // Compares pointers, so the hit test must return the very icon that the lookup by part
        // gave, not an equal one.
        EXPECT_EQ(r.icon_at(icon->rect.center()), icon);
    }
}

// Start to end: the completion toggle, the texts, the marks, the star; right to left mirrors it.
TEST_F(TaskRows, PartsRunFromTheStartEdgeAndMirrorRightToLeft) {
    // This row has all four icons, in the order Done, Repeat, Priority, Star, which is what the
    // indices below stand on.
    const tr::TaskRowElement ltr = row(high);
    ASSERT_EQ(ltr.icons.size(), 4u);
    const QRectF done = ltr.icons[0].rect, repeat = ltr.icons[1].rect, priority = ltr.icons[2].rect,
                 star = ltr.icons[3].rect;
    // From here on neighbours may touch but not overlap, and the last one must end within the
    // width of 600.
    EXPECT_LE(done.right(), ltr.title_rect.left());
    EXPECT_LE(ltr.title_rect.right(), repeat.left());
    EXPECT_LE(repeat.right(), priority.left());
    EXPECT_LE(priority.right(), star.left());
    EXPECT_LE(star.right(), 600);
    for (const tr::RowIcon& icon : ltr.icons)
        EXPECT_TRUE(QRectF(0, 0, 600, 56).contains(icon.rect));

    // The direction is read from the host during rendering, so it is switched for this one call
    // and put back for the rows rendered later.
    host.setLayoutDirection(Qt::RightToLeft);
    const tr::TaskRowElement rtl = row(high);
    host.setLayoutDirection(Qt::LeftToRight);
    ASSERT_EQ(rtl.icons.size(), 4u);
    EXPECT_TRUE(rtl.right_to_left);
    for (std::size_t i = 0; i < 4; ++i) {
        // Mirroring turns a right edge into a left one: an icon that ends at 592 would start at
        // 600 - 592 = 8. The height on the row stays the same.
        EXPECT_DOUBLE_EQ(rtl.icons[i].rect.left(), 600 - ltr.icons[i].rect.right());
        EXPECT_DOUBLE_EQ(rtl.icons[i].rect.top(), ltr.icons[i].rect.top());
    }
    EXPECT_DOUBLE_EQ(rtl.title_rect.right(), 600 - ltr.title_rect.left());

    // A long title is cut with an ellipsis inside its room.
    store.add({"long", kListA, std::string(400, 'x')});
    // The task went straight into the store, so the module has to read its list again before the
    // row can exist.
    module->update([](TasksModule& m, TasksModule::Ctx& ctx) { m.reload_list(ctx); });
    const tr::TaskRowElement cut = row(kListA + "long.ics");
    EXPECT_TRUE(cut.title.ends_with("…"));
    // Measured with the element's own font; the half pixel allows for rounding in the text widths.
    EXPECT_LE(QFontMetricsF(cut.title_font).horizontalAdvance(QString::fromStdString(cut.title)),
              cut.title_rect.width() + 0.5);
}

// Compares channel by channel and ignores alpha: with a tolerance of 40, reds of 200 and 240 still
// match, 200 and 241 do not.
bool near(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of `image` inside the logical `rect` close to `color`.
int ink_of(const QImage& image, QRectF rect, QColor color, int tolerance = 40) {
    int count = 0;
    // Rounds outwards to whole pixels. The right and bottom of a QRect are inclusive, hence the <=
    // in the loops: 10.2 to 15.2 becomes the columns 10 to 15.
    const QRect r = rect.toAlignedRect();
    // Takes one sample at the centre of each logical pixel whatever the scale, so the same
    // thresholds serve for scales 1 and 2.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (near(kit::testing::pixel(image, QPointF(x + 0.5, y + 0.5)), color, tolerance))
                ++count;
    return count;
}

QImage painted(const tr::TaskRowElement& row, double scale) {
    // At scale 2 this is 1200 by 112 real pixels; with the ratio set below, painting still uses
    // the logical 600 by 56 of the element.
    QImage image(QSize(600, 56) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // Uses the background of the current mode, so the mode must be set before this is called.
    image.fill(kit::qcolor(theme("background")));
    QPainter painter(&image);
    tr::paint_task_row(painter, row);
    return image;
}

// The painted rows in light and dark at scales 1 and 2: the overdue date in the danger colour,
// the completed one not; the completed title muted with a line through its middle; the high
// priority mark in the danger colour.
TEST_F(TaskRows, PaintedRowsShowTheirColours) {
    for (const bool dark : {false, true}) {
        for (const double scale : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + " x" + std::to_string(scale));
            // Comes before the colours and the rows, because an element carries colours already
            // resolved and would keep those of the other mode.
            set_dark(dark);
            const QColor danger = kit::qcolor(theme("danger.background"));
            const QColor muted = kit::qcolor(theme("muted.foreground"));

            const tr::TaskRowElement open = row(late);
            const QImage open_image = painted(open, scale);
            EXPECT_GT(ink_of(open_image, open.meta_rect, danger), 10);
            EXPECT_GT(ink_of(open_image, open.title_rect, kit::qcolor(theme("foreground"))), 10);

            const tr::TaskRowElement done = row(late_done);
            const QImage done_image = painted(done, scale);
            // The same date as in the open row, so a single danger pixel would mean that
            // completion did not change its colour.
            EXPECT_EQ(ink_of(done_image, done.meta_rect, danger), 0);
            EXPECT_GT(ink_of(done_image, done.meta_rect, muted, 30), 10);
            // The strike-out: across the title's middle, many more muted pixels than the same
            // title unstruck has there.
            const QFontMetricsF metrics(done.title_font);
            // Works out where the line falls for text centred in the title's rectangle: half the
            // height down from the centre, up by the descent to the baseline, then up by the
            // strike-out position. With centre 20, height 20, descent 5 and position 4 that is 20
            // + 10 - 5 - 4 = 21.
            const double mid = done.title_rect.center().y() + metrics.height() / 2 -
                               metrics.descent() - metrics.strikeOutPos();
            // Three pixels high to allow for rounding, and as wide as the text rather than the
            // title's room, since the line covers the text alone.
            const QRectF band(done.title_rect.left(), mid - 1.5,
                              metrics.horizontalAdvance(QString::fromStdString(done.title)), 3);
            // A copy that differs in this flag alone, so the letters' own pixels in the band count
            // equally on both sides.
            tr::TaskRowElement unstruck = done;
            unstruck.title_struck = false;
            // The surplus must exceed half the band's width: for a title 40 wide, more than 20
            // extra samples.
            EXPECT_GT(ink_of(done_image, band, muted, 60),
                      ink_of(painted(unstruck, scale), band, muted, 60) + band.width() / 2);

            const tr::TaskRowElement high_row = row(high);
            const QImage high_image = painted(high_row, scale);
            EXPECT_GT(ink_of(high_image, high_row.icon(RowPart::Priority)->icon_rect, danger), 5);
            // The neighbouring mark must stay free of the danger colour, so the colour belongs to
            // the priority and not to the row.
            EXPECT_EQ(ink_of(high_image, high_row.icon(RowPart::Repeat)->icon_rect, danger), 0);
        }
    }
    set_dark(false);
}

// A grouped list with task rows, shown in a window, clicked at the toggles.
class ClickedRows : public TaskRows {
protected:
    // The base fixture comes first because the list is filled from its module. The rows are
    // attached before the window is shown, and the window must be active before a test sends
    // clicks.
    void SetUp() override {
        TaskRows::SetUp();
        state = ui_kit::App::current().make<gl::GroupedListState>();
        // The same height that row() uses, so elements have equal proportions in both fixtures.
        state->update([](gl::GroupedListState& s, auto&) { s.item_height = 56; });
        fill();
        list = new gl::GroupedList(*state);
        tr::attach_task_rows(*list, module->downgrade());
        root = std::make_unique<kit::Root>();
        root->set_content(list);
        root->resize(600, 500);
        root->show();
        QApplication::setActiveWindow(root.get());
        // A fatal failure in SetUp keeps the test body from running, so no click is sent to a
        // window that never became active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        kit::testing::run_pending();
    }
    // Takes the window down while the state and the module still exist, then lets queued work run
    // before those go too.
    void TearDown() override {
        root.reset();
        kit::testing::run_pending();
    }

    // The module's groups into the list, as the page does after each refresh.
    void fill() {
        // The groups share one header, which is enough here because the tests find rows by the
        // item's id.
        gl::GroupedListState::Input input;
        for (const auto& group : module->read().groups()) {
            std::vector<gl::GroupedItem> items;
            for (const Task& task : group.tasks)
                items.push_back({task.href, task.title});
            input.emplace_back(gl::GroupHeader{"g", "Gruppe"}, std::move(items));
        }
        state->update([&](gl::GroupedListState& s, gl::GroupedListState::Context& ctx) {
            s.set_groups(std::move(input), ctx);
        });
    }

    // The element of `id` as the list lays it out now.
    tr::TaskRowElement shown(const std::string& id) {
        // Goes from id to item, from item to row and from row to rectangle. A function that
        // returns a value cannot use ASSERT, so a missing id is reported by EXPECT and the
        // fallback to 0 avoids reading an empty optional.
        kit::VirtualList* rows = list->rows();
        const auto item = state->read().index_of(id);
        EXPECT_TRUE(item.has_value());
        const auto r = state->read().row_of_item(item.value_or(0));
        const QRectF rect = rows->item_rect(r.value_or(0));
        // Rendered with the list's own row widget as host, so the rectangles are in its
        // coordinates and can serve directly as click positions.
        return tr::render_task_row(id, module->downgrade(),
                                   gl::ItemPaint{rect, false, float(rect.height()), rows});
    }

    // Renders the element afresh, so a second click on the same task meets its new state. A failed
    // ASSERT leaves this helper but not the calling test.
    void click(const std::string& id, RowPart part) {
        const tr::TaskRowElement element = shown(id);
        const tr::RowIcon* icon = element.icon(part);
        ASSERT_NE(icon, nullptr);
        QTest::mouseClick(list->rows(), Qt::LeftButton, {}, icon->rect.center().toPoint());
        kit::testing::run_pending();
        // The click changes the module and the store; the list's state gets the new groups from
        // here.
        fill();
        kit::testing::run_pending();
    }

    // Reads the store and not the module, so the checks see what was really written.
    std::optional<Task> task(const std::string& href) const { return (*store).task(href); }

    std::optional<ui_kit::Handle<gl::GroupedListState>> state;
    gl::GroupedList* list = nullptr;
    std::unique_ptr<kit::Root> root;
};

TEST_F(ClickedRows, TheStarOfAnUnselectedRowChangesThatTask) {
    // The list and the module hold their selections separately, so the same task is selected in
    // both.
    state->update([&](gl::GroupedListState& s, gl::GroupedListState::Context& ctx) {
        s.select_id(plain, ctx);
    });
    module->update([&](TasksModule& m, TasksModule::Ctx& ctx) { m.select_task(plain, ctx); });
    kit::testing::run_pending();

    // The clicked row is not the selected one: a toggle that acted on the selection would change
    // the other task.
    click(low, RowPart::Star);
    EXPECT_TRUE(task(low)->important);
    EXPECT_FALSE(task(plain)->important);
    // The press went to the toggle, not to the row's selection.
    EXPECT_EQ(state->read().selected_id(), std::optional<ostrel_core::SharedString>(plain));

    click(low, RowPart::Star);
    EXPECT_FALSE(task(low)->important);

    // Completing the task leaves it among the visible rows, which is what lets the next click find
    // it and open it again.
    click(low, RowPart::Done);
    EXPECT_TRUE(task(low)->is_completed());
    click(low, RowPart::Done);
    EXPECT_FALSE(task(low)->is_completed());
}

TEST_F(ClickedRows, ToggleOfAReadOnlyRowDoesNothingAndAPressBesideThemSelects) {
    show(tm::nav::List{kShared});
    fill();
    kit::testing::run_pending();
    // Both values are true from the start, so a click that got through would turn them false.
    click(shared_done, RowPart::Done);
    click(shared_done, RowPart::Star);
    EXPECT_TRUE(task(shared_done)->is_completed());
    EXPECT_TRUE(task(shared_done)->important);

    // On the title the press selects the row, as anywhere else on it.
    const tr::TaskRowElement element = shown(shared_done);
    QTest::mouseClick(list->rows(), Qt::LeftButton, {}, element.title_rect.center().toPoint());
    kit::testing::run_pending();
    EXPECT_EQ(state->read().selected_id(), std::optional<ostrel_core::SharedString>(shared_done));
}

TEST_F(ClickedRows, TooltipsNameTheIconUnderThePointer) {
    const tr::TaskRowElement element = shown(high);
    // The four tooltips of this row all differ, so a mix-up between neighbouring icons would be
    // noticed.
    for (const RowPart part : {RowPart::Done, RowPart::Repeat, RowPart::Priority, RowPart::Star}) {
        const tr::RowIcon* icon = element.icon(part);
        ASSERT_NE(icon, nullptr);
        const QPoint at = icon->rect.center().toPoint();
        // Carries the position in the row widget and on the screen. It is sent synchronously, so
        // the tooltip can be read right after.
        QHelpEvent help(QEvent::ToolTip, at, list->rows()->mapToGlobal(at));
        QApplication::sendEvent(list->rows(), &help);
        EXPECT_EQ(QToolTip::text().toStdString(), icon->tooltip);
        QToolTip::hideText();
    }
    // The texts carry none: the event goes on to the list, which shows nothing for it.
    const QPoint at = element.title_rect.center().toPoint();
    // A Qt event starts out accepted, so finding it not accepted afterwards shows that it was
    // passed on and ignored.
    QHelpEvent help(QEvent::ToolTip, at, list->rows()->mapToGlobal(at));
    QApplication::sendEvent(list->rows(), &help);
    EXPECT_FALSE(help.isAccepted());
}

// With OSTREL_TASKS_SHOTS set, the rows in both languages and themes at scales 1 and 2 are
// written there for a person to look at.
TEST_F(ClickedRows, ShotsOfTheRows) {
    const char* shots = std::getenv("OSTREL_TASKS_SHOTS");
    // The skip comes after SetUp has already built the window; without the variable no file is
    // written.
    if (!shots)
        GTEST_SKIP() << "OSTREL_TASKS_SHOTS not set";
    // Fills what the other rows leave out: a title too long for its room, and in the smart view a
    // meta line with list, date and steps, "1 von 2".
    store.add({"steps",
               kListA,
               "Umzug planen mit sehr langem Titel, der nicht mehr passt",
               kToday,
               TaskPriority::High,
               false,
               std::nullopt,
               Instant{},
               {{"Kartons", true}, {"Wagen", false}}});
    for (const char* language : {"de", "en"}) {
        for (const bool dark : {false, true}) {
            // Language and mode are set before the view is chosen and the list filled, so that the
            // picture shows both.
            dates::use_language(language);
            set_dark(dark);
            show(tm::nav::View{tm::SmartView::All});
            fill();
            root->update();
            kit::testing::run_pending();
            for (const double scale : {1.0, 2.0}) {
                const QImage image = kit::testing::grab(root.get(), scale);
                // Gives names such as "rows-de-dark-x2.png", eight in all. Saving does not create
                // the directory, so it has to exist.
                const auto path = std::filesystem::path(shots) /
                                  (std::string("rows-") + language + (dark ? "-dark" : "-light") +
                                   "-x" + std::to_string(int(scale)) + ".png");
                EXPECT_TRUE(image.save(QString::fromStdString(path.string())));
            }
        }
    }
    // Language and mode outlive the fixture, so both go back to the values that SetUp chooses.
    dates::use_language("de");
    set_dark(false);
}

} // namespace
