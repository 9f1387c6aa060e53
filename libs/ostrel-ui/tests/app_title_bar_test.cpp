/*
 * These tests show an application title bar in a real Qt window, send it mouse events, and check
 * the window requests, geometry, element ownership and painted colours that result. The fixture's
 * `show` builds a fresh window around one bar value and installs a recording context, so a move or
 * maximise ends up in a list instead of moving anything. Tests then find the bar's parts by object
 * name and compare rectangles in the bar's coordinates. `show` or `show_full` has to run before
 * the other helpers, because they read the `root`, `bar` and `window` it sets. Parameterised
 * suites repeat the checks over points of the bar, rem sizes and layout directions.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <ostrel_ui/app_title_bar/app_title_bar.hpp>
#include <ostrel_ui/message_header/text_line.hpp>
#include <theme_setting.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/recording_window_context.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace kit = ui_kit::widgets;
using kit::testing::RecordingWindowContext;
using ostrel_ui::app_title_bar::AppTitleBar;
using ostrel_ui::app_title_bar::AppTitleBarWidget;
using Request = RecordingWindowContext::Request;
using ostrel_ui::theme_setting::set_choice;
using ostrel_ui::theme_setting::set_rem;

// An element that takes no input of its own, as an avatar or a label: a press on it would pass
// on to whatever lies behind.
QWidget* inert(const char* id, int width, int height = 28) {
    // Created without a parent. The element becomes a child of one of the bar's parts once a value
    // holding it is rendered or applied, and it is deleted along with that tree.
    auto* w = new QWidget;
    w->setObjectName(id);
    w->setFixedSize(width, height);
    return w;
}

class AppTitleBarTest : public ::testing::Test {
public:
    void TearDown() override {
        // The window goes first, so the rem and theme are reset with no bar left to react. Both
        // settings outlive the fixture, and without the reset the next test would start with this
        // one's values.
        root.reset();
        set_rem(16);
        set_choice(ui_kit::ThemeMode::Choice::System);
    }

    // The bar at the top of a shown root of `width`, the window's requests recorded.
    AppTitleBarWidget* show(const AppTitleBar& value, int width = 1200,
                            Qt::LayoutDirection direction = Qt::LeftToRight) {
        // A second call in the same test destroys the previous window with its bar and elements.
        // Pointers into the old tree dangle from here on, so callers need fresh elements for each
        // call.
        root = std::make_unique<kit::Root>();
        // Set on the root so that the content and the bar added below inherit the direction.
        root->setLayoutDirection(direction);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = value.render();
        layout->addWidget(bar);
        // The stretch takes the rest of the 200 px height; the bar keeps its own height at the
        // top.
        layout->addStretch();
        root->set_content(content);
        root->resize(width, 200);
        // Installed before the window is shown, so a request made while showing would be recorded
        // too.
        window = RecordingWindowContext::install(root.get());
        root->show();
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        kit::testing::run_pending();
        return bar;
    }

    // The full bar of the shell's case: a leading element, two start items (the second a
    // disabled button), a centre element narrower than its box, an end item and a button.
    AppTitleBarWidget* show_full(int width = 1200,
                                 Qt::LayoutDirection direction = Qt::LeftToRight) {
        AppTitleBar value("velkMail");
        value.leading = inert("leading", 32, 32);
        value.start_items = {inert("start-a", 40), disabled_button()};
        // The centre box is 480 px wide, so this 200 px element leaves 280 px of it uncovered for
        // the `CentreBoxBesideItsElement` spot.
        value.center = inert("center", 200, 32);
        auto* button = new kit::Button;
        button->setObjectName("end-button");
        button->set_label("Hilfe");
        // The lambda writes to the fixture, which outlives the button: `TearDown` destroys the
        // window while the fixture is still whole.
        QObject::connect(button, &QAbstractButton::clicked, [this] { ++end_clicks; });
        value.end_item(inert("end-a", 32, 32)).end_item(button);
        return show(value, width, direction);
    }
    static QWidget* disabled_button() {
        auto* button = new kit::Button;
        button->setObjectName("start-b");
        button->set_label("Aus");
        // A disabled button handles no click itself, yet a press on it must still not move the
        // window.
        button->setEnabled(false);
        return button;
    }

    QWidget* part(const char* id) { return kit::testing::find(root.get(), ui_kit::ElementId(id)); }
    // `w`'s rectangle in the bar's coordinates.
    QRect in_bar(QWidget* w) { return QRect(w->mapTo(bar, QPoint(0, 0)), w->size()); }
    // The id has to name an existing part, since the widget found is dereferenced unchecked.
    QRect in_bar(const char* id) { return in_bar(part(id)); }
    // Mouse events are sent to the root's window, so a point of the bar has to be mapped before it
    // is used.
    QPoint at(QPoint in_bar_point) { return bar->mapTo(root.get(), in_bar_point); }
    // A left press at `p` (in the root), the pointer moved by `by` in four steps, a release.
    void drag(QPoint p, QPoint by) {
        // The events go to the native window and not to a widget, so Qt's own hit testing picks
        // the receiver. The handle exists only once the window has been created, hence after
        // `show`.
        QWindow* w = root->windowHandle();
        QTest::mousePress(w, Qt::LeftButton, {}, p);
        // QPoint division rounds to the nearest integer: for `by` = (30, 20) the offsets are (8,
        // 5), (15, 10), (23, 15) and (30, 20). The last step lands exactly on `p + by`, where the
        // button is released.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(w, p + by * step / 4);
        QTest::mouseRelease(w, Qt::LeftButton, {}, p + by);
    }

    std::unique_ptr<kit::Root> root;
    // Owned by the widget tree under `root`; valid only until the next `show` or the reset in
    // `TearDown`.
    AppTitleBarWidget* bar = nullptr;
    std::shared_ptr<RecordingWindowContext> window;
    int end_clicks = 0;
};

// A point of the bar, from the laid-out parts.
struct Spot {
    // Also the suffix of the generated test name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    // A function and not a fixed point, because the position is known only after the bar has been
    // laid out in the running test.
    std::function<QPoint(AppTitleBarTest&)> point;
    // True where a drag or double click belongs to the window, false where it belongs to an
    // element or the part around it.
    bool moves;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `Spot`. Without it a failing case would print the struct's raw bytes.
void PrintTo(const Spot& spot, std::ostream* os) {
    *os << spot.name;
}

int mid_y(AppTitleBarTest& t) {
    return t.bar->height() / 2;
}

QPoint centre_of(AppTitleBarTest& t, const char* id) {
    return t.in_bar(id).center();
}

// Midway between the end of part `a` and the start of part `b`, in the row's direction.
QPoint between(AppTitleBarTest& t, const char* a, const char* b) {
    // Assumes that `a` lies to the left of `b`, which holds for the left-to-right bar of the spot
    // tests. At rem 16 `leading` covers x 12 to 43 and the title starts at 56, so the point is (43
    // + 56) / 2 = 49.
    return {(t.in_bar(a).right() + t.in_bar(b).left()) / 2, t.in_bar(a).center().y()};
}

// Title, spacers, padding and the gaps between parts count as window area. Gaps inside the start
// and end groups, and the centre box beside its element, count as the elements' area. A group
// claims only its own height: 2 px from the top, above `start-a`, still moves the window.
const Spot kSpots[] = {
    {"TitleText", [](auto& t) { return centre_of(t, "app-title-bar-title"); }, true},
    {"GapBeforeTitle", [](auto& t) { return between(t, "leading", "app-title-bar-title"); }, true},
    {"GapAfterTitle",
     [](auto& t) { return between(t, "app-title-bar-title", "app-title-bar-start"); }, true},
    {"FirstSpacer", [](auto& t) { return centre_of(t, "app-title-bar-spacer-0"); }, true},
    {"SecondSpacer", [](auto& t) { return centre_of(t, "app-title-bar-spacer-1"); }, true},
    {"AboveTheStartGroup", [](auto& t) { return QPoint(t.in_bar("start-a").center().x(), 2); },
     true},
    {"EndPadding", [](auto& t) { return QPoint(t.bar->width() - 4, mid_y(t)); }, true},
    {"LeadingElement", [](auto& t) { return centre_of(t, "leading"); }, false},
    {"StartItem", [](auto& t) { return centre_of(t, "start-a"); }, false},
    {"GapInsideTheStartGroup", [](auto& t) { return between(t, "start-a", "start-b"); }, false},
    {"DisabledStartButton", [](auto& t) { return centre_of(t, "start-b"); }, false},
    {"CentreElement", [](auto& t) { return centre_of(t, "center"); }, false},
    {"CentreBoxBesideItsElement",
     [](auto& t) {
         QRect box = t.in_bar("app-title-bar-center");
         return QPoint(box.right() - 10, box.center().y());
     },
     false},
    {"EndItem", [](auto& t) { return centre_of(t, "end-a"); }, false},
    {"GapInsideTheEndGroup", [](auto& t) { return between(t, "end-a", "end-button"); }, false},
    {"EndButton", [](auto& t) { return centre_of(t, "end-button"); }, false},
};

class AppTitleBarSpots : public AppTitleBarTest, public ::testing::WithParamInterface<Spot> {};

TEST_P(AppTitleBarSpots, DraggingMovesTheWindowOnlyOutsideTheElementsParts) {
    show_full();
    QPoint p = at(GetParam().point(*this));
    // A point outside the bar would record no request either, and the cases that expect none would
    // pass without testing anything.
    ASSERT_TRUE(bar->rect().contains(bar->mapFrom(root.get(), p)));
    drag(p, QPoint(30, 20));
    // The drag sends four moves, so a count of exactly 1 also shows that the request is not
    // repeated for later moves.
    EXPECT_EQ(window->count(Request::StartSystemMove), GetParam().moves ? 1U : 0U);
    EXPECT_EQ(window->count(Request::ToggleMaximized), 0U);
}

TEST_P(AppTitleBarSpots, ADoubleClickMaximisesOnlyOutsideTheElementsParts) {
    show_full();
    QPoint p = at(GetParam().point(*this));
    QTest::mouseDClick(root->windowHandle(), Qt::LeftButton, {}, p);
    EXPECT_EQ(window->count(Request::ToggleMaximized), GetParam().moves ? 1U : 0U);
    // The recorded window starts out not maximised, so one toggle leaves it maximised and none
    // leaves it as it was.
    EXPECT_EQ(window->maximized, GetParam().moves);
    if (!GetParam().moves) {
        // Rules out other requests as well, such as a system move started by one of the two
        // presses.
        EXPECT_TRUE(window->requests.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(AppTitleBar, AppTitleBarSpots, ::testing::ValuesIn(kSpots),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTitleBarTest, TheWindowMovesOnceThePointerLeavesTheDragDistanceWithTheLeftButton) {
    show_full();
    QWindow* w = root->windowHandle();
    QPoint title = at(in_bar("app-title-bar-title").center());
    // Taken from Qt and not written as a number, because the platform or the application can
    // change it.
    int far = QApplication::startDragDistance();

    QTest::mouseClick(w, Qt::LeftButton, {}, title);
    // One pixel short of the distance, so none of the four moves reaches it.
    drag(title, {far - 1, 0});
    QTest::mousePress(w, Qt::RightButton, {}, title);
    QTest::mouseMove(w, title + QPoint(far * 3, 0));
    QTest::mouseRelease(w, Qt::RightButton, {}, title + QPoint(far * 3, 0));
    EXPECT_TRUE(window->requests.empty()) << "a click, a short drag, a right drag";

    // The distance itself is enough to start the move. With a distance of 10 the moves are at 3,
    // 5, 8 and 10 px, and only the last one triggers the request.
    drag(title, {far, 0});
    EXPECT_EQ(window->requests, std::vector<Request>{Request::StartSystemMove});
    // Once per press, and not after the release.
    QTest::mouseMove(w, title + QPoint(far * 4, 0));
    EXPECT_EQ(window->requests.size(), 1U);
}

TEST_F(AppTitleBarTest, TheElementsGetTheirClicks) {
    show_full();
    QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, at(in_bar("end-button").center()));
    EXPECT_EQ(end_clicks, 1);
    EXPECT_TRUE(window->requests.empty());
}

struct RemCase {
    // The expected sizes are fractions of the rem: gap 0.75, start gap 0.25, title 1. So 16 gives
    // 12, 4 and 16, and 20 gives 15, 5 and 20.
    double rem;
    int gap;
    int start_gap;
    int title_px;
};

class AppTitleBarRem : public AppTitleBarTest, public ::testing::WithParamInterface<RemCase> {};

TEST_P(AppTitleBarRem, StaysFortyFourPxHighWhileGapsPaddingAndTitleScale) {
    const RemCase& c = GetParam();
    // Set before the bar is built, so this covers a bar created at that rem and not one that sees
    // the rem change.
    set_rem(c.rem);
    show_full();
    // The height does not follow the rem; scaled from 44 at rem 16 it would be 55 at rem 20.
    EXPECT_EQ(bar->height(), 44);
    EXPECT_EQ(bar->title()->text_font().pixelSize(), c.title_px);
    EXPECT_EQ(bar->title()->text_font().weight(), QFont::DemiBold);

    // In row order, each part starts one gap after the previous one ends.
    const char* order[] = {"leading",
                           "app-title-bar-title",
                           "app-title-bar-start",
                           "app-title-bar-spacer-0",
                           "app-title-bar-center",
                           "app-title-bar-spacer-1",
                           "app-title-bar-end"};
    // QRect::right() is the last pixel inside, left + width - 1, hence the extra - 1. With the
    // previous part ending at 43 and the next starting at 56, the gap is 56 - 43 - 1 = 12.
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_EQ(in_bar(order[i]).left() - in_bar(order[i - 1]).right() - 1, c.gap) << order[i];
    EXPECT_EQ(bar->width() - in_bar("app-title-bar-end").right() - 1, c.gap) << "end padding";
    // At rem 20 the end padding is 15 while this one is still 12, so the row is not padded evenly
    // there.
    EXPECT_EQ(in_bar("leading").left(), 12) << "the bar's start padding stays";
    // Start items stand closer together than end items, which use the row's own gap.
    EXPECT_EQ(in_bar("start-b").left() - in_bar("start-a").right() - 1, c.start_gap);
    EXPECT_EQ(in_bar("end-button").left() - in_bar("end-a").right() - 1, c.gap);
    // A fixed width in pixels: at rem 20 a scaled box would be 600.
    EXPECT_EQ(in_bar("app-title-bar-center").width(), 480);
}

INSTANTIATE_TEST_SUITE_P(AppTitleBar, AppTitleBarRem,
                         ::testing::Values(RemCase{16, 12, 4, 16}, RemCase{20, 15, 5, 20}),
                         [](const auto& info) {
                             // The rem is cut to an integer, so two cases such as 16 and 16.5
                             // would get the same name and clash.
                             return "Rem" + std::to_string(int(info.param.rem));
                         });

TEST_F(AppTitleBarTest, TheCentreStaysMidwayBetweenGroupsOfUnequalWidth) {
    for (int width : {1200, 900, 1500}) {
        SCOPED_TRACE(width);
        // Built anew in each round, because `show` destroys the previous round's elements together
        // with their window.
        AppTitleBar value("velkMail");
        value.start_items = {inert("start-a", 40), inert("start-c", 120)};
        value.center = inert("center", 480, 32);
        value.end_item(inert("end-a", 32));
        show(value, width);
        QRect start = in_bar("app-title-bar-start"), end = in_bar("app-title-bar-end");
        QRect center = in_bar("center");
        EXPECT_EQ(center.width(), 480);
        // The start group is 40 + 4 + 120 = 164 px wide and the end group 32, so the centre
        // belongs midway between the groups and not in the middle of the window. Both distances
        // are one larger than the pixels between the edges, which cancels out in the comparison.
        int before = center.left() - start.right(), after = end.left() - center.right();
        // An odd amount of free space cannot be split evenly, so one pixel of difference is
        // allowed.
        EXPECT_LE(std::abs(before - after), 1) << before << " vs " << after;
        EXPECT_EQ(end.right() + 1 + 12, bar->width()) << "the end group at the end";
    }
}

TEST_F(AppTitleBarTest, WithoutLeadingAndCentreFiveChildrenKeepTheirGaps) {
    show(AppTitleBar("velkMail"));
    // Only direct children are collected, since the groups hold elements of their own. The leading
    // and centre parts exist even when empty, but are hidden and so drop out of the list.
    std::vector<QString> shown;
    for (auto* child :
         part("app-title-bar-row")->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            shown.push_back(child->objectName());
    EXPECT_EQ(shown, (std::vector<QString>{"app-title-bar-title", "app-title-bar-start",
                                           "app-title-bar-spacer-0", "app-title-bar-spacer-1",
                                           "app-title-bar-end"}));
    EXPECT_EQ(in_bar("app-title-bar-title").left(), 12);
    // The empty groups still stand with a gap on each side, as do the spacers between them.
    EXPECT_EQ(in_bar("app-title-bar-start").left(), in_bar("app-title-bar-title").right() + 1 + 12);
    // Measured from the left edge of the start group, so this also shows that the empty group is 0
    // px wide.
    EXPECT_EQ(in_bar("app-title-bar-spacer-0").left(), in_bar("app-title-bar-start").left() + 12);
    EXPECT_EQ(in_bar("app-title-bar-spacer-1").left(),
              in_bar("app-title-bar-spacer-0").right() + 1 + 12);
    EXPECT_EQ(in_bar("app-title-bar-end").left(),
              in_bar("app-title-bar-spacer-1").right() + 1 + 12);
    EXPECT_EQ(in_bar("app-title-bar-spacer-0").width(), in_bar("app-title-bar-spacer-1").width());
}

class AppTitleBarShort : public AppTitleBarTest,
                         public ::testing::WithParamInterface<Qt::LayoutDirection> {};

TEST_P(AppTitleBarShort, AWindowNarrowerThanTheContentCutsOffTheRowsEnd) {
    bool rtl = GetParam() == Qt::RightToLeft;
    // Whether `part` starts at or beyond the bar's end edge.
    auto cut_off = [&](const char* part) {
        // In a right-to-left row the end edge is x = 0, so a part is cut off once its last pixel
        // is negative.
        QRect r = in_bar(part);
        return rtl ? r.right() < 0 : r.left() >= bar->width();
    };
    show_full(500, GetParam());
    // Makes sure the content really does not fit; otherwise the checks below would say nothing
    // about a short window. The 480 px centre box and the 32 px leading element alone make 512,
    // before title, groups and gaps.
    ASSERT_GT(bar->findChild<QWidget*>("app-title-bar-row")->minimumSizeHint().width(), 500 + 12);
    for (int width : {500, 300}) {
        SCOPED_TRACE(width);
        root->resize(width, 200);
        kit::testing::run_pending();
        EXPECT_EQ(root->width(), width) << "the bar sets no least width for the window";
        EXPECT_EQ(bar->width(), width);
        EXPECT_EQ(bar->height(), 44);
        // The spacers give up all their width before anything else does: the title and the centre
        // box below keep their full size.
        EXPECT_EQ(in_bar("app-title-bar-spacer-0").width(), 0);
        EXPECT_EQ(in_bar("app-title-bar-spacer-1").width(), 0);
        // The title is shown in full, without being shortened, even when the window is only 300 px
        // wide.
        EXPECT_EQ(bar->title()->shown_text(), "velkMail");
        EXPECT_EQ(bar->title()->width(), bar->title()->sizeHint().width());
        QRect leading = in_bar("leading");
        EXPECT_EQ(rtl ? bar->width() - 1 - leading.right() : leading.left(), 12)
            << "the start stays in place";
        EXPECT_EQ(in_bar("app-title-bar-center").width(), 480);
        EXPECT_TRUE(cut_off("app-title-bar-end"));
    }

    // Without the centre the row fits again, and the end group is back at the end.
    AppTitleBar fits("velkMail");
    fits.end_item(inert("end-a", 32, 32));
    // The same bar takes the new value, so this also covers recovery from the squeezed layout. The
    // window is then widened again, as the loop left it at 300 px.
    bar->apply(fits);
    root->resize(500, 200);
    kit::testing::run_pending();
    QRect end = in_bar("app-title-bar-end");
    EXPECT_EQ(rtl ? end.left() : bar->width() - 1 - end.right(), 12);
}

INSTANTIATE_TEST_SUITE_P(AppTitleBar, AppTitleBarShort,
                         ::testing::Values(Qt::LeftToRight, Qt::RightToLeft), [](const auto& info) {
                             return info.param == Qt::RightToLeft ? "RightToLeft" : "LeftToRight";
                         });

TEST_F(AppTitleBarTest, ANewValueKeepsElementsHandedOverAgainAndDropsTheOthers) {
    AppTitleBar first("velkMail");
    // A QPointer turns null when its widget is deleted, which lets the test ask afterwards which
    // elements survived.
    QPointer<QWidget> kept = inert("kept", 32);
    QPointer<QWidget> moved = inert("moved", 32);
    QPointer<QWidget> gone = inert("gone", 32);
    QPointer<QWidget> leading = inert("leading", 32);
    first.leading = leading;
    first.start_items = {kept, moved};
    first.center = gone;
    show(first);

    AppTitleBar second("velkMail – Kalender");
    second.start_items = {kept};
    second.end_item(moved);
    // `kept` stays in its group, `moved` changes from the start to the end group, and the other
    // two are no longer in the value.
    bar->apply(second);
    kit::testing::run_pending();
    // An ordinary pass over pending events can leave deferred deletions queued. Sending them
    // explicitly makes sure a dropped element is gone before its pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(bar->title()->text(), "velkMail – Kalender");
    // ASSERT, because the lines below dereference both pointers.
    ASSERT_TRUE(kept && moved);
    EXPECT_EQ(kept->parentWidget(), part("app-title-bar-start"));
    EXPECT_EQ(moved->parentWidget(), part("app-title-bar-end"));
    EXPECT_TRUE(kept->isVisible() && moved->isVisible());
    EXPECT_FALSE(gone) << "deleted";
    EXPECT_FALSE(leading) << "deleted";
    // The emptied parts are hidden, not removed, so they can still be found by name.
    EXPECT_FALSE(part("app-title-bar-leading")->isVisible());
    EXPECT_FALSE(part("app-title-bar-center")->isVisible());
}

TEST_F(AppTitleBarTest, AnElementTheOwnerHasTakenIntoAWidgetOfItsOwnIsNotDeleted) {
    AppTitleBar first("velkMail");
    QPointer<QWidget> search = inert("search", 200);
    first.center = search;
    show(first);
    QWidget elsewhere;
    // The bar's current value still names `search`, but the widget is no longer a child of its
    // centre part. The bar may delete a dropped element only while it still holds it.
    search->setParent(&elsewhere);

    bar->apply(AppTitleBar("velkMail"));
    // Run before the check, so that a deletion queued by mistake would show up here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(search);
    EXPECT_EQ(search->parentWidget(), &elsewhere);
    EXPECT_FALSE(part("app-title-bar-center")->isVisible());
}

TEST_F(AppTitleBarTest, AFocusedElementMovedToAnotherPartKeepsTheFocus) {
    auto* search = new QLineEdit;
    search->setObjectName("search");
    AppTitleBar first("velkMail");
    first.start_items = {search};
    show(first);
    // hasFocus() is true only in the active window, so the test waits for activation before it
    // sets the focus.
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    search->setFocus();
    ASSERT_TRUE(search->hasFocus());

    AppTitleBar second("velkMail");
    second.end_item(search);
    // Qt clears the focus of a widget that is given another parent, so it stays only if the bar
    // restores it after the move.
    bar->apply(second);
    kit::testing::run_pending();
    EXPECT_EQ(search->parentWidget(), part("app-title-bar-end"));
    EXPECT_TRUE(search->hasFocus());
}

TEST_F(AppTitleBarTest, RightToLeftMirrorsTheRow) {
    AppTitleBar value("velkMail");
    value.leading = inert("leading", 32, 32);
    value.center = inert("center", 480, 32);
    value.end_item(inert("end-a", 32));
    show(value, 1200, Qt::RightToLeft);
    // The 12 px start padding is now measured from the right edge.
    EXPECT_EQ(in_bar("leading").right() + 1 + 12, bar->width());
    EXPECT_LT(in_bar("app-title-bar-title").right(), in_bar("leading").left());
    EXPECT_EQ(in_bar("app-title-bar-end").left(), 12) << "the end padding at the left";
    QRect start = in_bar("app-title-bar-start"), end = in_bar("app-title-bar-end");
    QRect center = in_bar("center");
    // The mirrored form of the midway check: the start group lies right of the centre and the end
    // group left of it, with the same one pixel of tolerance.
    EXPECT_LE(std::abs((start.left() - center.right()) - (center.left() - end.right())), 1);
}

TEST_F(AppTitleBarTest, PaintsTheTitleBarColourWithTheTitleInTheChromesText) {
    for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
        // Chosen before `show`, so each round builds its bar under the theme whose colours are
        // read below.
        set_choice(choice);
        show(AppTitleBar("velkMail"));
        for (double scale : {1.0, 2.0}) {
            QImage image = kit::testing::grab(bar, scale);
            QColor fill = kit::theme_color("title_bar.background");
            // The title sits at the start of the row and there are no elements, so the middle and
            // the far corner show bare background.
            EXPECT_EQ(kit::testing::pixel(image, {bar->width() / 2.0, 22}), fill);
            EXPECT_EQ(kit::testing::pixel(image, {bar->width() - 2.0, 2}), fill);
            // The title's ink: the pixel farthest from the fill is the chrome's text colour.
            QRect title = in_bar("app-title-bar-title");
            // If no pixel differs from the fill, `ink` stays the fill colour, and the check fails
            // as long as the text colour is a different one.
            QColor ink = fill;
            int best = 0;
            for (int x = title.left(); x <= title.right(); ++x)
                for (int y = title.top(); y <= title.bottom(); ++y) {
                    // The half pixel aims at the middle of a logical pixel and not at its corner.
                    QColor c = kit::testing::pixel(image, {x + 0.5, y + 0.5});
                    // Sum of the channel differences. Smoothed glyph edges are blends of fill and
                    // text colour and so lie nearer to the fill than a fully covered pixel.
                    int d = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                            std::abs(c.blue() - fill.blue());
                    if (d > best) {
                        best = d;
                        ink = c;
                    }
                }
            // An exact match needs at least one pixel that is fully covered by a glyph.
            EXPECT_EQ(ink, kit::theme_color("sidebar.foreground"));
        }
    }
}

} // namespace
