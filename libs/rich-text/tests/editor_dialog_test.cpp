// The editor's link and alternative-text dialog offscreen, driven by real key and mouse events
// through the application's key filter, on the virtual clock: opening it from ctrl-k, what it is
// filled with, Enter, OK, Remove, Cancel, Escape and a press outside, where the panel goes, and
// what it paints in both themes at scales 1 and 2. With RICH_TEXT_SHOTS set to a directory, the
// windows with the dialog are saved there as PNGs.

#include "editor_fixture.hpp"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleFactory>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <rich_text/editor.hpp>
#include <rich_text/editor_actions.hpp>
#include <rich_text/editor_view.hpp>
#include <rich_text/positions.hpp>
#include <rte_model/doc.hpp>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

using rich_text_test::block_of;
using rich_text_test::png_image;
using rich_text_test::text_run;

namespace doc = rte_model::doc;
namespace ed = rich_text::editor;
namespace kit = ui_kit::widgets;
using ed::RichTextEditor;
using ed::RichTextEditorView;
using rte_model::doc::Position;
using Ctx = RichTextEditor::Ctx;

// Checks the dialog from two sides: the editor's state, read through its handle, and the widgets,
// looked up by object name in the window. A typical test calls open(), sets a selection, sends
// ctrl-k, then types, clicks or presses a key and compares the result. The dialog appears and goes
// through queued work, so settle() stands between an input and the expectations about it.
// Positions are a block and an offset in it; an inline image takes up three offsets, so one that
// follows "Logo " is selected from 5 to 8.
testing::Environment* const widget_environment =
    testing::AddGlobalTestEnvironment(new rich_text_test::EditorWidgetEnvironment());

// What the window around the editor does with Escape.
struct CloseHost {
    // Both the registration of the action and the Escape binding in open() go by this name.
    static constexpr std::string_view name = "host::Close";
};

// Delivers the events straight to the widget, without looking up what lies at that point. The
// widget is used again for the release, so it must outlive its own press.
void send_press(QWidget* widget, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The button list is empty here because it tells what is still held after the event; for the
    // press it contains the left button.
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Holds one app and one editor per test, while open() may run several times and replace the
// window. Members are destroyed in reverse order, so the window goes first, then the subscription,
// then the event list it writes to, and the editor and app last.
class EditorDialogTest : public testing::Test {
protected:
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    ui_kit::Handle<RichTextEditor> editor = RichTextEditor::create(*app);
    std::vector<ed::RichTextEvent> events;
    ui_kit::Subscription events_subscription;
    std::unique_ptr<QWidget> window;
    // Owned by the window. It dangles after window.reset() until the next open() sets it again.
    RichTextEditorView* view = nullptr;
    int host_closes = 0;

    // A window (key context "Host", where Escape closes it) with the editor, focused and painted.
    void open(std::vector<doc::Block> blocks, QSize size = {480, 320}) {
        ed::bind_keys(*app);
        kit::input::bind_keys(*app);
        // The painting test calls open() four times on one app, so the action and its binding are
        // added on the first call alone.
        if (!app->actions().contains(CloseHost::name)) {
            app->actions().add<CloseHost>();
            app->keymap().bind({{"escape", "Host", std::string(CloseHost::name)}});
        }
        editor.update([&](RichTextEditor& e, Ctx& cx) { e.set_document(std::move(blocks), cx); });
        window = std::make_unique<QWidget>();
        kit::set_key_context(window.get(), "Host");
        // Sits on the outermost widget in the bubble phase, so it counts an Escape that nothing
        // further in has consumed.
        kit::on_action<CloseHost>(
            window.get(), ui_kit::Phase::Bubble,
            [this](const CloseHost&, ui_kit::KeyHandlerContext&) { ++host_closes; });
        window->resize(size);
        view = new RichTextEditorView(editor, window.get());
        // Leaves a margin of 20 pixels around the view: a 480 × 320 window gets a 440 × 280 view.
        // The test of a press outside needs that strip.
        view->setGeometry(QRect(QPoint(20, 20), size - QSize(40, 40)));
        window->show();
        // Qt gives keyboard focus to a widget in the active window only, so without this the
        // hasFocus() checks would fail.
        QApplication::setActiveWindow(window.get());
        view->setFocus();
        settle();
        // Subscribing comes last so that events from loading the document and from the first paint
        // are not recorded.
        events_subscription = ui_kit::subscribe<ed::RichTextEvent>(
            editor, [this](const ed::RichTextEvent& e) { events.push_back(e); });
    }

    // Runs pending work three times, since one round can queue work for the next, and then paints
    // the view so that its layout is up to date. Needs a view, so it works only after open() has
    // created one.
    void settle() {
        for (int i = 0; i < 3; ++i)
            kit::testing::run_pending();
        kit::testing::grab(view);
    }

    // Sets the selection through the editor's own state update. Equal positions give a caret; {0,
    // 6} to {0, 10} in "Hallo Welt" selects "Welt".
    void select(Position anchor, Position head) {
        editor.update([&](RichTextEditor& e, Ctx& cx) {
            e.update_state(
                [&](rte_model::state::EditorState& s) {
                    s.set_selection({anchor, head});
                },
                cx);
        });
        settle();
    }

    const RichTextEditor& e() const { return editor.read(); }
    // Looked up afresh on each call, as a panel exists only while a dialog is open. Null means
    // that it is gone from the window, not merely hidden.
    QWidget* panel() const { return window->findChild<QWidget*>("rich-text-dialog"); }
    // Null when the dialog does not offer that button, which is how the tests check that Remove is
    // absent.
    QWidget* button(const char* id) const { return window->findChild<QWidget*>(id); }
    // Fields in child order: for a link the address comes first and the displayed text second, for
    // an image there is just the alternative text. Empty without a panel. The pointers belong to
    // the panel and must not be used once it has closed.
    std::vector<kit::TextInput*> inputs() const {
        QWidget* p = panel();
        if (!p)
            return {};
        const auto found = p->findChildren<kit::TextInput*>();
        return {found.begin(), found.end()};
    }
    // Typing goes in at the cursor or replaces what is selected, so tests that correct a filled
    // field call selectAll() first.
    void type(QWidget* into, const QString& text) {
        QTest::keyClicks(into, text);
        settle();
    }
    void click(const char* id) {
        QWidget* b = button(id);
        // A failed ASSERT leaves this helper, not the calling test, so the expectations after the
        // click still run.
        ASSERT_NE(b, nullptr) << id;
        send_press(b, QPointF(b->width() / 2.0, b->height() / 2.0));
        settle();
    }
    // Closing has three parts that could fail separately: the editor's state, the panel widget,
    // and the focus going back to the view.
    void expect_closed() {
        EXPECT_FALSE(e().dialog);
        EXPECT_EQ(panel(), nullptr);
        EXPECT_TRUE(view->hasFocus());
    }
    // Run numbers follow the formatting: linking part of a run splits it, and removing the link
    // joins it again. An index past the last run throws.
    std::optional<std::string> link_of(std::size_t block, std::size_t run) const {
        return e().state.document().block(block).runs.at(run).style.link;
    }
};

TEST_F(EditorDialogTest, CtrlKOnAWordThenAnEmailAddressAndEnterMakesAMailtoLink) {
    open({doc::Block::plain("Hallo Welt")});
    select({0, 6}, {0, 10});
    kit::testing::press(view, "ctrl-k");
    settle();
    ASSERT_TRUE(e().dialog);
    EXPECT_EQ(e().dialog->kind, ed::EditorDialog::Kind::Link);
    // The selected word has no link yet, so the dialog is to create one; the missing Remove button
    // below follows from the same state.
    EXPECT_FALSE(e().dialog->editing_link);
    ASSERT_NE(panel(), nullptr);
    const auto fields = inputs();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0]->text(), "");
    // The displayed text is filled from the selection and left alone here, so the document's text
    // must come out unchanged.
    EXPECT_EQ(fields[1]->text(), "Welt");
    EXPECT_TRUE(fields[0]->hasFocus());
    EXPECT_EQ(button("rich-text-dialog-remove"), nullptr);
    EXPECT_NE(button("rich-text-dialog-cancel"), nullptr);

    type(fields[0], "anna@example.org");
    kit::testing::press(fields[0], "enter");
    settle();
    expect_closed();
    EXPECT_EQ(e().state.document().text(), "Hallo Welt");
    const auto& runs = e().state.document().block(0).runs;
    // The link splits the single run into "Hallo " and "Welt".
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].text, "Welt");
    // The address was typed without a scheme; the editor adds "mailto:" because it is an email
    // address.
    EXPECT_EQ(runs[1].style.link, "mailto:anna@example.org");
}

TEST_F(EditorDialogTest, ARefusedAddressKeepsTheDialogOpenUntilItIsCorrected) {
    open({doc::Block::plain("Hallo Welt")});
    select({0, 0}, {0, 5});
    kit::testing::press(view, "ctrl-k");
    settle();
    auto fields = inputs();
    ASSERT_EQ(fields.size(), 2u);
    type(fields[0], "ftp://x");
    kit::testing::press(fields[0], "enter");
    settle();
    ASSERT_TRUE(e().dialog);
    // Enter on a refused address sets this flag instead of closing, and leaves the document
    // untouched.
    EXPECT_TRUE(e().dialog->invalid);
    auto* line = window->findChild<QLabel*>("rich-text-dialog-invalid");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text().toStdString(), e().texts.link_invalid);
    EXPECT_EQ(inputs()[0]->text(), "ftp://x");
    EXPECT_FALSE(link_of(0, 0));

    // Fetched again so that the test does not depend on the panel keeping its widgets across the
    // refused Enter.
    fields = inputs();
    fields[0]->selectAll();
    type(fields[0], "https://example.org");
    click("rich-text-dialog-apply");
    expect_closed();
    EXPECT_EQ(link_of(0, 0), "https://example.org");
}

TEST_F(EditorDialogTest, RemoveIsOfferedOnlyOnALinkAndRemovesIt) {
    doc::InlineImage logo = png_image(30, 20, "Logo");
    // Offsets in the first block: "see " is 0 to 4, the link "here" 4 to 8 and " ok" 8 to 11, so a
    // caret at 6 is within the link. The image has a block to itself.
    open({block_of({text_run("see "), text_run("here", "https://example.org"), text_run(" ok")}),
          block_of({doc::Run::image_run(logo)})});
    struct Case {
        const char* name;
        Position caret;
        bool image;
        bool remove;
        std::size_t fields;
    };
    // The order matters: removing the link rewrites the first block, and the image case after it
    // uses the second block.
    for (const Case& c : {Case{"plain text", {0, 1}, false, false, 2},
                          Case{"inside the link", {0, 6}, false, true, 2},
                          Case{"an image", {1, 0}, true, false, 1}}) {
        SCOPED_TRACE(c.name);
        if (c.image) {
            select({1, 0}, {1, 3});
            // No key opens this dialog, so the test calls the editor directly.
            editor.update(
                [](RichTextEditor& ed, Ctx& cx) { ed.open_alt_text_dialog(nullptr, cx); });
        } else {
            select(c.caret, c.caret);
            kit::testing::press(view, "ctrl-k");
        }
        settle();
        ASSERT_NE(panel(), nullptr);
        EXPECT_EQ(button("rich-text-dialog-remove") != nullptr, c.remove);
        EXPECT_EQ(inputs().size(), c.fields);
        if (c.remove) {
            // A caret inside the link is enough: the fields show the whole link, not a selected
            // part.
            EXPECT_EQ(inputs()[0]->text(), "https://example.org");
            EXPECT_EQ(inputs()[1]->text(), "here");
            click("rich-text-dialog-remove");
            expect_closed();
            // Once the link is gone the three runs have the same style and become one, "see here
            // ok".
            EXPECT_EQ(e().state.document().block(0).runs.size(), 1u);
            EXPECT_FALSE(link_of(0, 0));
        } else {
            click("rich-text-dialog-cancel");
            expect_closed();
        }
    }
}

TEST_F(EditorDialogTest, AlternativeTextIsStoredTrimmedAndCancelChangesNothing) {
    open({block_of({text_run("Logo "), doc::Run::image_run(png_image(30, 20, "old"))})});
    select({0, 5}, {0, 8});
    editor.update([](RichTextEditor& ed, Ctx& cx) { ed.open_alt_text_dialog(nullptr, cx); });
    settle();
    auto fields = inputs();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]->text(), "old");
    // Drops what selecting and opening may have reported, so the empty list further down speaks
    // for Cancel alone.
    events.clear();
    const auto revision = e().state.revision();
    click("rich-text-dialog-cancel");
    expect_closed();
    // An unchanged revision shows that Cancel made no edit at all, not even one that puts back the
    // same text.
    EXPECT_EQ(e().state.revision(), revision);
    EXPECT_TRUE(events.empty());

    editor.update([](RichTextEditor& ed, Ctx& cx) { ed.open_alt_text_dialog(nullptr, cx); });
    settle();
    fields = inputs();
    fields[0]->selectAll();
    // Blanks at both ends must go, while the space between the two words must stay.
    type(fields[0], "  Company logo \t");
    kit::testing::press(fields[0], "enter");
    settle();
    expect_closed();
    // The image is still the selected one after the edit, so it can be read back without selecting
    // again.
    EXPECT_EQ(e().state.selected_image()->image->alt, "Company logo");

    // Without a selected image there is nothing to describe.
    select({0, 0}, {0, 0});
    editor.update([](RichTextEditor& ed, Ctx& cx) { ed.open_alt_text_dialog(nullptr, cx); });
    settle();
    EXPECT_FALSE(e().dialog);
}

TEST_F(EditorDialogTest, EscapeClosesTheDialogAndReachesNothingBehindIt) {
    open({doc::Block::plain("Hallo Welt")});
    for (const char* from : {"address field", "cancel button"}) {
        SCOPED_TRACE(from);
        kit::testing::press(view, "ctrl-k");
        settle();
        ASSERT_NE(panel(), nullptr);
        QWidget* target = inputs()[0];
        if (std::string(from) == "cancel button") {
            target = button("rich-text-dialog-cancel");
            // Moves the focus off the address field, so that Escape is also tried from a button.
            target->setFocus();
        }
        kit::testing::press(target, "escape");
        settle();
        expect_closed();
        // The panel lies within the window, so an Escape that the dialog let through would bubble
        // up to the host and be counted.
        EXPECT_EQ(host_closes, 0);
    }
    // Behind a closed dialog Escape is the window's again.
    kit::testing::press(view, "escape");
    EXPECT_EQ(host_closes, 1);
}

TEST_F(EditorDialogTest, APressOutsideThePanelClosesItAndOneInsideKeepsIt) {
    open({doc::Block::plain("Hallo Welt")});
    kit::testing::press(view, "ctrl-k");
    settle();
    QWidget* p = panel();
    ASSERT_NE(p, nullptr);
    // Between the fields and the buttons, on the panel itself.
    const QRect inside = p->rect().adjusted(12, 12, -12, -12);
    send_press(p, QPointF(inside.left() + 4, inside.bottom() - 2));
    settle();
    ASSERT_TRUE(e().dialog);
    ASSERT_NE(panel(), nullptr);
    // The label of the first field.
    QLabel* label = nullptr;
    for (auto* l : panel()->findChildren<QLabel*>())
        if (l->text().toStdString() == e().texts.link_address)
            label = l;
    ASSERT_NE(label, nullptr);
    // The label is a child of the panel, and a press on a child has to count as inside too.
    send_press(label, QPointF(2, 2));
    settle();
    ASSERT_TRUE(e().dialog);

    events.clear();
    // Three pixels from the window's corner, which is in the margin around the view and clear of
    // the panel.
    send_press(window.get(), QPointF(window->width() - 3, window->height() - 3));
    settle();
    expect_closed();
    EXPECT_TRUE(events.empty()); // like Cancel
}

TEST_F(EditorDialogTest, ThePanelOpensBelowTheSelectionAndStaysInsideTheWindow) {
    open({doc::Block::plain("Hallo Welt, a line that is long enough to reach the far side")});
    for (Position at : {Position{0, 0}, Position{0, 50}}) {
        SCOPED_TRACE(at.offset);
        select(at, at);
        kit::testing::press(view, "ctrl-k");
        settle();
        ASSERT_TRUE(e().dialog);
        const auto caret = rich_text::layout::caret_rect(*e().layout, at);
        // The caret rectangle is relative to the layout; adding the origin moves it to where the
        // view draws it. The panel starts 4 pixels below the caret.
        const QPointF expected = *e().bounds_origin + QPointF(caret.x, caret.y + caret.height + 4);
        // The anchor is the caret's place even when the panel itself has to be pushed sideways.
        EXPECT_FLOAT_EQ(e().dialog->anchor.x(), expected.x());
        EXPECT_FLOAT_EQ(e().dialog->anchor.y(), expected.y());
        QWidget* p = panel();
        ASSERT_NE(p, nullptr);
        // The panel proper, inside the room its shadow takes.
        const QRect box = p->geometry().adjusted(8, 8, -8, -8);
        EXPECT_EQ(box.width(), 340);
        EXPECT_GE(box.left(), 8);
        // QRect::right() is one less than left plus width, hence the 1. In a window 480 wide the
        // panel may reach 472, so its left edge is at most 132.
        EXPECT_LE(box.right() + 1, window->width() - 8);
        // The anchor may have a fraction, which the panel's whole-pixel position cuts off.
        EXPECT_EQ(box.top(), static_cast<int>(expected.y()));
        if (at.offset == 0)
            EXPECT_EQ(box.left(), static_cast<int>(expected.x()));
        else
            EXPECT_EQ(box.right() + 1, window->width() - 8); // pushed in from the right edge
        // Closes the dialog so that the next position starts from a fresh one.
        kit::testing::press(inputs()[0], "escape");
        settle();
    }
}

TEST_F(EditorDialogTest, InAKitWindowThePanelFloatsInTheOverlayLayerAboveTheContent) {
    ed::bind_keys(*app);
    kit::input::bind_keys(*app);
    editor.update([](RichTextEditor& ed, Ctx& cx) {
        ed.set_document({doc::Block::plain("Hallo Welt")}, cx);
    });
    // Uses the kit's own window in place of open(), so the fixture's window and view stay null and
    // settle() cannot be called; its steps are written out instead.
    auto root = std::make_unique<kit::Root>();
    root->resize(480, 320);
    auto* content = new QWidget;
    auto* area = new RichTextEditorView(editor, content);
    area->setGeometry(10, 10, 460, 300);
    root->set_content(content);
    root->show();
    QApplication::setActiveWindow(root.get());
    area->setFocus();
    for (int i = 0; i < 3; ++i)
        kit::testing::run_pending();
    // Paints once before ctrl-k, so the editor has a layout from which to place the panel.
    kit::testing::grab(area);
    kit::testing::press(area, "ctrl-k");
    for (int i = 0; i < 3; ++i)
        kit::testing::run_pending();
    auto* p = root->findChild<QWidget*>("rich-text-dialog");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->parentWidget(), root->overlay_layer());
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(root->overlay_layer()->isVisible());
    // What the window shows at the panel's middle is the panel's background, not the editor's.
    const QImage shot = kit::testing::grab(root.get());
    // Past the 8 pixels of shadow, then 5 to the right and 40 down: in the padding, left of the
    // fields.
    const QPoint inside = p->mapTo(root.get(), QPoint(8 + 5, 8 + 40));
    EXPECT_EQ(kit::testing::pixel(shot, inside),
              kit::qcolor(app->theme().color("popover.background")));
    kit::testing::press(p->findChild<kit::TextInput*>(), "escape");
    for (int i = 0; i < 3; ++i)
        kit::testing::run_pending();
    EXPECT_EQ(root->findChild<QWidget*>("rich-text-dialog"), nullptr);
    EXPECT_TRUE(area->hasFocus());
    // The layer must hide again once it is empty, not stay on top of the content.
    EXPECT_FALSE(root->overlay_layer()->isVisible());
}

TEST_F(EditorDialogTest, ThePanelPaintsThePopupColoursWithBorderAndShadowInBothThemesAndScales) {
    // Null when the variable is not set; the checks then run without writing pictures.
    const char* shots = std::getenv("RICH_TEXT_SHOTS");
    for (auto choice : {ui_kit::ThemeMode::Choice::Light, ui_kit::ThemeMode::Choice::Dark}) {
        app->theme_mode().update([&](ui_kit::ThemeMode& m, auto& cx) {
            m.choice = choice;
            cx.notify();
        });
        const std::string theme = choice == ui_kit::ThemeMode::Choice::Light ? "light" : "dark";
        for (const char* language : {"en", "de"}) {
            open({block_of({text_run("Hallo "), text_run("Welt", "https://example.org")})});
            if (std::string(language) == "de") {
                ed::RichTextTexts german;
                german.link_address = "Adresse";
                german.link_text = "Angezeigter Text";
                german.link_invalid =
                    "Geben Sie eine Webadresse (https://…) oder eine E-Mail-Adresse ein.";
                german.link_remove = "Link entfernen";
                german.apply = "OK";
                german.cancel = "Abbrechen";
                editor.update(
                    [&](RichTextEditor& ed, Ctx& cx) { ed.set_texts(std::move(german), cx); });
            }
            // The link covers 6 to 10, so this caret is inside it and the dialog opens for
            // editing, with its Remove button.
            select({0, 7}, {0, 7});
            kit::testing::press(view, "ctrl-k");
            settle();
            auto fields = inputs();
            ASSERT_EQ(fields.size(), 2u);
            fields[0]->selectAll();
            // A refused address brings up the error line, so that it is part of the saved
            // pictures.
            type(fields[0], "ftp://x");
            kit::testing::press(fields[0], "enter");
            settle();
            QWidget* p = panel();
            ASSERT_NE(p, nullptr);
            const QColor background = kit::qcolor(app->theme().color("popover.background"));
            const QColor border = kit::qcolor(app->theme().color("border"));
            // Sample points are the same for both scales, given in unscaled widget pixels.
            for (double scale : {1.0, 2.0}) {
                SCOPED_TRACE(theme + " " + language + " x" + std::to_string(int(scale)));
                const QImage image = kit::testing::grab(p, scale);
                // Inside the padding, left of the fields.
                EXPECT_EQ(kit::testing::pixel(image, {8 + 5, 8 + 40}), background);
                // The 1 px border half way down the left side.
                const QColor edge = kit::testing::pixel(image, {8.5, p->height() / 2.0});
                // The tolerance of 40 per channel allows for the thin line blending with its
                // neighbours.
                EXPECT_LE(std::abs(edge.red() - border.red()), 40);
                EXPECT_LE(std::abs(edge.green() - border.green()), 40);
                EXPECT_LE(std::abs(edge.blue() - border.blue()), 40);
                // A shadow under the bottom edge, none at the far top corner.
                EXPECT_GT(kit::testing::pixel(image, {p->width() / 2.0, p->height() - 6.5}).alpha(),
                          0);
                // The panel is grabbed by itself, so an unpainted corner stays fully transparent.
                EXPECT_EQ(kit::testing::pixel(image, {0.5, 0.5}).alpha(), 0);
                // Saves once per theme and language, not once per scale; the picture itself is
                // taken at scale 2, for example dialog-dark-de.png.
                if (shots && scale == 1.0)
                    kit::testing::grab(window.get(), 2.0)
                        .save(QString::fromStdString(std::string(shots) + "/dialog-" + theme + "-" +
                                                     language + ".png"));
            }
            window.reset();
            // Dropped before the next open(), which would otherwise record its own setup as
            // events.
            events_subscription = {};
        }
    }
}

} // namespace
