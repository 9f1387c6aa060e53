/*
 * Checks the button from the outside: its size hints, what assistive technology reads, the pixels
 * it draws, and when it reports a click. Tests of looks grab the widget into an image and probe
 * single points chosen to hit the fill, the icon, the caret or the focus ring. Tests of focus and
 * keys open a real window and wait until it is active, because focus, shortcuts and key dispatch
 * depend on that. The fixture installs an icon source for the length of a test, and tests that
 * change the app's theme mode set it back.
 */
#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <ui_kit/widgets/assets.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace w = ui_kit::widgets;

// A filled square over the middle half of its box.
constexpr char kBlock[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
    R"(fill="currentColor"><path d="M6 6h12v12h-12z"/></svg>)";

// Its left edge falls at 4.25 px of a 16 px icon: covered in part at scale 1, whole at scale 2
// from 4.5 px on.
constexpr char kEdge[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
    R"(fill="currentColor"><path d="M6.375 6h11.25v12h-11.25z"/></svg>)";

class OneIcon final : public w::AssetSource {
public:
    // The caret's chevron is answered with the same block as the icon, so the middle of either is
    // a solid colour that one pixel can prove. Other paths give nullopt, an icon that does not
    // exist, rather than an error.
    std::expected<std::optional<QByteArray>, w::AssetError> load(std::string_view path) override {
        if (path == "icons/block.svg" || path == "icons/chevron-down.svg")
            return QByteArray(kBlock);
        if (path == "icons/edge.svg")
            return QByteArray(kEdge);
        return std::nullopt;
    }
    std::expected<std::vector<std::string>, w::AssetError> list(std::string_view) override {
        return std::vector<std::string>{};
    }
};

class Button : public ::testing::Test {
protected:
    // The asset source belongs to the process, not to a button, so it has to be in place before a
    // button draws and must be gone before tests of other suites run.
    void SetUp() override { w::install_assets(std::make_shared<OneIcon>()); }
    void TearDown() override { w::install_assets(nullptr); }
};

TEST_F(Button, SizesGiveTheHeightAndAnIconOnlyButtonIsSquare) {
    struct Case {
        w::ButtonSize size;
        int height;
    } cases[] = {
        {w::ButtonSize::Small, 24}, {w::ButtonSize::Medium, 32}, {w::ButtonSize::Large, 40}};
    for (const auto& c : cases) {
        w::Button icon_only;
        icon_only.set_size(c.size);
        icon_only.set_icon("icons/block.svg");
        EXPECT_TRUE(icon_only.icon_only());
        EXPECT_EQ(icon_only.sizeHint(), QSize(c.height, c.height));

        w::Button labelled;
        labelled.set_size(c.size);
        labelled.set_label("Antworten");
        EXPECT_EQ(labelled.sizeHint().height(), c.height);
        int plain = labelled.sizeHint().width();
        labelled.set_icon("icons/block.svg");
        int with_icon = labelled.sizeHint().width();
        // The icon adds more than its own width, since a gap parts it from the label. The caret
        // below is measured the same way, against the width that already includes the icon.
        EXPECT_GT(with_icon, plain + int(labelled.icon_size()));
        labelled.set_caret(true);
        EXPECT_GT(labelled.sizeHint().width(), with_icon + int(labelled.icon_size()));
    }
}

TEST_F(Button, TheLabelElseTheTooltipNamesTheButton) {
    w::Button icon_only;
    icon_only.set_icon("icons/block.svg");
    icon_only.set_tooltip("Schließen");
    w::Button labelled;
    labelled.set_label("Senden");
    labelled.set_tooltip("Die Nachricht senden");
    // The label comes after the tooltip, and goes again.
    w::Button relabelled;
    relabelled.set_icon("icons/block.svg");
    relabelled.set_tooltip("Ordner");
    relabelled.set_label("Posteingang");
    w::Button unlabelled;
    unlabelled.set_icon("icons/block.svg");
    unlabelled.set_label("Posteingang");
    unlabelled.set_tooltip("Ordner");
    unlabelled.set_label("");
    struct Case {
        w::Button* button;
        const char* name;
        const char* tooltip;
    } cases[] = {{&icon_only, "Schließen", "Schließen"},
                 {&labelled, "Senden", "Die Nachricht senden"},
                 {&relabelled, "Posteingang", "Ordner"},
                 {&unlabelled, "Ordner", "Ordner"}};
    for (const auto& c : cases) {
        // Qt owns and caches the interface of a widget, so it is not deleted here and ends with
        // its button.
        auto* accessible = QAccessible::queryAccessibleInterface(c.button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString(c.name));
        EXPECT_EQ(c.button->toolTip(), QString(c.tooltip));
    }
}

// A toggle or checkable button reads as a check box, and being selected then means checked. A
// plain button has no checked state: it reads as selectable only while it is selected, so an
// ordinary command is not announced as "not selected". A page tab is one of a group, so it reads
// as selectable even when it is not the one shown.
TEST_F(Button, AssistiveTechnologyReadsWhetherTheButtonIsSelectedOrOnAndMayPressIt) {
    struct Case {
        const char* name;
        bool toggle, checkable, selected;
        QAccessible::Role role;
        bool reads_checkable, reads_checked, reads_selectable, reads_selected;
    } cases[] = {
        {"a plain button", false, false, false, QAccessible::Button, false, false, false, false},
        {"the current module", false, false, true, QAccessible::Button, false, false, true, true},
        {"a toggle that is off", true, false, false, QAccessible::CheckBox, true, false, false,
         false},
        {"a toggle that is on", true, false, true, QAccessible::CheckBox, true, true, false, false},
        {"a checkable button", false, true, false, QAccessible::CheckBox, true, false, false,
         false},
        {"a page tab not shown", false, false, false, QAccessible::PageTab, false, false, true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w::Button button;
        button.set_label("Nachverfolgung");
        button.set_toggle(c.toggle);
        button.setCheckable(c.checkable);
        button.set_selected(c.selected);
        // The role is set by hand for the tab alone; in the other cases it has to follow from the
        // toggle and checkable settings.
        if (c.role == QAccessible::PageTab)
            button.set_accessible_role(c.role);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), c.role);
        EXPECT_EQ(accessible->text(QAccessible::Name), "Nachverfolgung");
        const QAccessible::State state = accessible->state();
        EXPECT_EQ(bool(state.checkable), c.reads_checkable);
        EXPECT_EQ(bool(state.checked), c.reads_checked);
        EXPECT_EQ(bool(state.selectable), c.reads_selectable);
        EXPECT_EQ(bool(state.selected), c.reads_selected);
        QAccessibleActionInterface* actions = accessible->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Made after the settings above, the spy counts the press alone. The count is read without
        // running the event loop, so the action has to click at once.
        QSignalSpy clicks(&button, &QAbstractButton::clicked);
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(clicks.count(), 1);
    }
}

TEST_F(Button, ColoursFollowVariantSelectionAndTheme) {
    struct Case {
        w::ButtonVariant variant;
        bool selected;
        const char* light;
        const char* dark;
    } cases[] = {
        {w::ButtonVariant::Primary, false, "#91b508", "#91b508"},
        {w::ButtonVariant::Ghost, false, "#ffffff", "#16232d"},
        {w::ButtonVariant::Ghost, true, "#e0e0e0", "#525252"},
        {w::ButtonVariant::Borderless, false, "#ffffff", "#16232d"},
        {w::ButtonVariant::Borderless, true, "#eef5d6", "#24330f"},
    };
    auto& mode = ui_kit::App::current().theme_mode();
    // The mode is shared by the whole app. Setting the field changes nothing by itself for those
    // who watch it; notify() tells them, so both belong in the same update.
    auto set_choice = [&](ui_kit::ThemeMode::Choice choice) {
        mode.update([choice](ui_kit::ThemeMode& m, auto& ctx) {
            m.choice = choice;
            ctx.notify();
        });
    };
    for (const auto& c : cases) {
        for (bool dark : {false, true}) {
            set_choice(dark ? ui_kit::ThemeMode::Choice::Dark : ui_kit::ThemeMode::Choice::Light);
            w::Root root;
            auto* button = new w::Button;
            button->set_variant(c.variant);
            button->set_selected(c.selected);
            button->set_label("Ok");
            root.set_content(button);
            root.resize(120, 32);
            for (double scale : {1.0, 2.0}) {
                QImage image = w::testing::grab(&root, scale);
                // The point (6, 16) lies in the 12 px padding left of the label, so it shows the
                // fill and no letter. An unselected ghost or borderless button has no fill of its
                // own, and the root's background shows through: white in light mode, #16232d in
                // dark.
                EXPECT_EQ(w::testing::pixel(image, {6, 16}).name(), dark ? c.dark : c.light)
                    << int(c.variant) << c.selected << dark << scale;
            }
        }
    }
    // The app outlives this test, so a dark mode left on would change the colours that later tests
    // expect.
    set_choice(ui_kit::ThemeMode::Choice::System);
}

TEST_F(Button, ColourNamesOfItsOwnReplaceTheVariantsTextAndHoverFillButNotTheSelectedFill) {
    w::Root root;
    auto* button = new w::Button;
    button->set_icon("icons/block.svg");
    // The first name is the text and icon colour, the second the fill under the pointer. At rest
    // the button stays without a fill, as the white below shows.
    button->set_colors({"danger.background", "info.background"});
    root.set_content(button);
    root.resize(32, 32);
    root.show();
    // Both helpers grab afresh, so they show the state at the time of the call. The 16 px icon
    // spans 8 to 24 of the 32 px button and its block 12 to 20: x = 3 is fill alone, x = 16 is
    // inside the block.
    auto fill = [&] { return w::testing::pixel(w::testing::grab(button), {3, 16}).name(); };
    auto icon = [&] { return w::testing::pixel(w::testing::grab(button), {16, 16}).name(); };
    EXPECT_EQ(button->text_color().name(), "#c62828");
    EXPECT_EQ(icon(), "#c62828");
    EXPECT_EQ(fill(), "#ffffff");
    // The event is sent straight to the button, so the result does not hang on where the real
    // pointer is. No leave event follows, so the button counts as hovered for the rest of the
    // test.
    QEnterEvent enter(QPointF(16, 16), QPointF(16, 16), QPointF(16, 16));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(fill(), "#038387");
    button->set_selected(true);
    // Selected wins over hovered, and its fill is the variant's own whatever names were set.
    EXPECT_EQ(fill(), "#e0e0e0");
    button->set_selected(false);
    button->set_colors({});
    EXPECT_EQ(fill(), "#e9eef2"); // the ghost's own hover fill
    EXPECT_EQ(icon(), "#16232d");
}

TEST_F(Button, ContentMayStartAtTheStartEdgeMirroredRightToLeft) {
    struct Case {
        bool start;
        Qt::LayoutDirection direction;
        double icon_middle; // of a 200 px button
    } cases[] = {
        {false, Qt::LeftToRight, 100},
        {true, Qt::LeftToRight, 12 + 8},
        {true, Qt::RightToLeft, 200 - 12 - 8},
    };
    for (const auto& c : cases) {
        w::Button button;
        button.setLayoutDirection(c.direction);
        button.set_icon("icons/block.svg");
        button.set_caret(true); // not icon-only, so the padding counts
        button.set_caret_size(1);
        // Red sets the icon apart from the caret, which keeps the text colour.
        button.set_icon_color(ui_kit::Rgba{0xff, 0, 0, 255});
        button.set_padding(12);
        button.set_content_start(c.start);
        button.resize(200, 32);
        QImage image = w::testing::grab(&button);
        // Centred content is the icon, a gap of 6 and a caret of 1, together 23 px. It starts at
        // (200 - 23) / 2 = 88.5, which puts the middle of the icon at 96.5.
        double middle = c.start ? c.icon_middle : (200 - 16 - 6 - 1) / 2.0 + 8;
        EXPECT_EQ(w::testing::pixel(image, {middle, 16}).name(), "#ff0000")
            << c.start << int(c.direction);
    }
}

TEST_F(Button, ARadiusOfItsOwnIsKeptToHalfTheHeight) {
    // A negative radius means the kit's own corner; a huge one is cut to half the height, here 20
    // px. With that, the corner's circle has its middle at (20, 20), and (4, 4) is about 22.6
    // away, so the window shows there. The point (20, 2) is filled in both cases, which proves
    // that the button was drawn.
    for (double radius : {-1.0, 9999.0}) {
        w::Root root;
        auto* button = new w::Button;
        button->set_size(w::ButtonSize::Large);
        button->set_label("Back");
        // The selected fill is what makes the corner visible against the white window.
        button->set_selected(true);
        button->set_radius(radius);
        root.set_content(button);
        root.resize(120, 40);
        QImage image = w::testing::grab(button);
        // (4, 4) lies inside the kit's 6 px corner but outside a 20 px one.
        EXPECT_EQ(w::testing::pixel(image, {4, 4}).name(), radius < 0 ? "#e0e0e0" : "#ffffff");
        EXPECT_EQ(w::testing::pixel(image, {20, 2}).name(), "#e0e0e0") << radius;
    }
}

TEST_F(Button, ADisabledButtonReportsNoClick) {
    w::Button button;
    button.set_label("Senden");
    button.resize(button.sizeHint());
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    // The click while enabled proves that the press lands on the button, so the unchanged count
    // below is due to the disabling.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

// An "&" in a label is text: Qt would make Alt and the next key a shortcut that clicks the button
// ("Speichern & schließen" on Alt+Space, the window menu's key).
TEST_F(Button, AnAmpersandInTheLabelMakesNoShortcut) {
    struct Case {
        const char* label;
        Qt::Key key;
    } cases[] = {{"Speichern & schließen", Qt::Key_Space}, {"Save &Close", Qt::Key_C}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QWidget window;
        auto* button = new w::Button(&window);
        button->set_label("Senden");
        // The label is set over an earlier one, so changing the text must not bring a shortcut in
        // either.
        button->set_label(c.label);
        button->resize(button->sizeHint());
        window.show();
        window.activateWindow();
        // Shortcuts fire in the active window alone. Without this wait the test would pass even if
        // the label had made one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_TRUE(button->shortcut().isEmpty());
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        QTest::keyClick(&window, c.key, Qt::AltModifier);
        EXPECT_EQ(clicks.count(), 0);
        // The text reads back as it was given, with no "&" doubled or dropped.
        EXPECT_EQ(button->text(), QString::fromUtf8(c.label));
    }
}

TEST_F(Button, TheIconSitsAtTheStartAndTheCaretAtTheEndMirroredRightToLeft) {
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        w::Button button;
        button.setLayoutDirection(direction);
        button.set_label("Ordner");
        button.set_icon("icons/block.svg");
        button.set_caret(true);
        button.set_icon_color(ui_kit::Rgba{0xff, 0, 0, 255});
        button.resize(button.sizeHint());
        QImage image = w::testing::grab(&button);
        double start = 12 + 8; // padding plus the middle of the 16 px icon
        double end = button.width() - 12 - 8;
        bool rtl = direction == Qt::RightToLeft;
        // With 12 px of padding and a 16 px icon, the middle of the icon is 20 px from its end of
        // the button, and so is the caret's. Right to left the two change places, which the two
        // colours tell apart.
        EXPECT_EQ(w::testing::pixel(image, {rtl ? end : start, 16}).name(), "#ff0000");
        EXPECT_EQ(w::testing::pixel(image, {rtl ? start : end, 16}).name(), "#16232d");
    }
}

TEST_F(Button, TheIconIsDrawnForTheRatioOfTheImageItIsGrabbedInto) {
    w::Button button;
    button.set_icon("icons/edge.svg");
    button.resize(button.sizeHint());
    // The 16 px icon sits at (8, 8) of the 32 px button; its edge at 8 + 4.25 px.
    QImage image = w::testing::grab(&button, 2);
    // At ratio 2 the edge falls at 12.25 × 2 = 24.5, so pixel 25 is covered whole and pixel 23 not
    // at all. An icon drawn at ratio 1 and scaled up would spread one partly covered pixel over 24
    // and 25, and 25 would be a blend.
    EXPECT_EQ(image.pixelColor(25, 32), button.text_color());
    EXPECT_NE(image.pixelColor(23, 32), button.text_color());
}

TEST_F(Button, TheFocusRingShowsAfterTabAndAClickLeavesTheFocusWhereItWas) {
    QWidget* first = nullptr;
    w::Button* button = nullptr;
    // The pointers are set while the window builds its content. The window owns these widgets, so
    // the pointers are good until it closes.
    auto window = w::open_window({"velkMail", 200, 60}, [&](w::Root&) {
        auto* content = new QWidget;
        auto* layout = new QHBoxLayout(content);
        first = new w::Button;
        button = new w::Button;
        static_cast<w::Button*>(first)->set_label("Eins");
        button->set_label("Zwei");
        layout->addWidget(first);
        layout->addWidget(button);
        return content;
    });
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    auto ring_shows = [&] {
        // Half a pixel below the top edge, in the middle of the width, is where the ring runs,
        // clear of corners and label.
        QImage image = w::testing::grab(button);
        return w::testing::pixel(image, {button->width() / 2.0, 0.5}).name() == "#557000";
    };

    // A click presses the button and leaves the focus where it was, so no command holds it
    // without its ring.
    first->setFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_FALSE(button->hasFocus());
    EXPECT_FALSE(ring_shows());

    w::testing::press(first, "tab");
    ASSERT_TRUE(button->hasFocus());
    EXPECT_TRUE(ring_shows());

    // The button has the focus from the Tab above, and a click on it takes the ring away again.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(ring_shows());
    window.window()->close();
}

// A button that holds the focus while the pointer was used since it took it shows no ring: the
// Space or Enter that follows shows the ring and presses nothing, the next one presses it.
TEST_F(Button, AButtonHoldingTheFocusUnseenIsNotPressedByTheKeyThatShowsItsRing) {
    struct Case {
        const char* how;
        const char* key;
    } cases[] = {{"clicked while focused", "space"},
                 {"clicked while focused", "enter"},
                 {"focused after a click elsewhere", "space"},
                 {"focused after a click elsewhere", "enter"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + c.key);
        w::Button* other = nullptr;
        w::Button* button = nullptr;
        auto window = w::open_window({"velkMail", 200, 60}, [&](w::Root&) {
            auto* content = new QWidget;
            auto* layout = new QHBoxLayout(content);
            other = new w::Button;
            button = new w::Button;
            other->set_label("Eins");
            button->set_label("Senden");
            layout->addWidget(other);
            layout->addWidget(button);
            return content;
        });
        QApplication::setActiveWindow(window.window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
        // Two ways to the same state, focus without a ring: the pointer is used on the button that
        // has the focus, or it is used elsewhere first and the focus arrives later without a key.
        if (std::string(c.how) == "clicked while focused") {
            button->setFocus(Qt::TabFocusReason);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            QTest::mouseClick(other, Qt::LeftButton);
            // As Qt passes the focus on when the widget holding it is hidden.
            button->setFocus(Qt::TabFocusReason);
        }
        ASSERT_TRUE(button->hasFocus());
        // Made after the clicks that set up the state, so that the count starts at zero for the
        // keys.
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        w::testing::press(button, c.key);
        EXPECT_EQ(clicks.count(), 0);
        w::testing::press(button, c.key);
        EXPECT_EQ(clicks.count(), 1);
        window.window()->close();
    }
}

// Enter and Space press the focused button, through the window's key dispatch as a user's keys
// go; Enter with a modifier is left to the bindings.
TEST_F(Button, EnterAndSpacePressTheFocusedButton) {
    w::Button* button = nullptr;
    auto window = w::open_window({"velkMail", 200, 60}, [&](w::Root&) {
        auto* content = new QWidget;
        auto* layout = new QHBoxLayout(content);
        button = new w::Button;
        button->set_label("Anmelden");
        layout->addWidget(button);
        return content;
    });
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    // No pointer was used in this window before, so the ring shows with the focus and the first
    // key presses at once instead of merely showing it.
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    struct Case {
        const char* key;
        // A running total, not the clicks of one key: "ctrl-enter" and "a" leave it at 3.
        int clicks;
    } cases[] = {{"enter", 1}, {"space", 2}, {"enter", 3}, {"ctrl-enter", 3}, {"a", 3}};
    for (const auto& c : cases) {
        w::testing::press(button, c.key);
        EXPECT_EQ(clicks.count(), c.clicks) << c.key;
    }
    // The keypad's Enter is a key code of its own and comes with the keypad modifier. It has to
    // press the button like the main one, so that modifier must not count as one that leaves Enter
    // to the bindings.
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks.count(), 4);
    window.window()->close();
}

} // namespace
