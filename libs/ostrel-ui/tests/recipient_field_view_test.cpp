/*
 * These tests drive a real recipient field in an active window with keys, mouse clicks and focus
 * changes, and compare the result with the shared state and the widgets. A fixture builds the
 * state first, then the window around it, and gives the input the focus; its helpers send input or
 * replace the list and then run the pending work, so a check on the next line sees the finished
 * result. Suggestions come from a list the test fills before it types. Counts of chips are read
 * from the state, while positions, colours and hover texts are read from the widgets, so the tests
 * also cover the way from one to the other.
 */
#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/recipient_field/recipient_field.hpp>
#include <string>
#include <test_support/eventually.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/overlay.hpp>
#include <ui_kit/widgets/tag.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>
#include <utility>
#include <vector>

namespace {

namespace rf = ostrel_ui::recipient_field;
namespace kit = ui_kit::widgets;
using ui_kit::ElementId;

// Action type for the owner's own escape handling. It is registered and bound by its name, which
// therefore has to be the same string in the key binding.
struct OwnerEscape {
    static constexpr std::string_view name = "test::OwnerEscape";
};

// A recipient with an address and no display name, for which the hover text is the address alone.
rf::Recipient bare(std::string address) {
    return {std::move(address), std::nullopt};
}

// Looks the colour up in the current theme, so pixel checks compare with whatever the theme holds
// instead of with fixed values.
QColor theme(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

// An owner that keeps Tab to its text fields, the field's input and one more, as a message's
// header does.
class TextOrder final : public QWidget {
public:
    // The widgets Tab moves between, in order. It stays empty until the field and the button
    // exist; with an empty order Tab falls back to Qt's own chain.
    std::vector<QWidget*> order;

protected:
    // Qt calls this when a Tab or shift-Tab was not used up further in. Returning true tells it
    // that the focus has been moved.
    bool focusNextPrevChild(bool next) override {
        const QWidget* focused = QApplication::focusWidget();
        // With nothing focused the loop body is never entered, and the default handling below
        // decides.
        for (std::size_t i = 0; focused != nullptr && i < order.size(); ++i) {
            // The focus may sit on a child of a listed widget, so an ancestor counts as a match
            // too.
            if (order[i] != focused && !order[i]->isAncestorOf(focused))
                continue;
            // The fixture lists two widgets, so the following one is also the preceding one and
            // the same step serves both directions: from index 1, (1 + 1) % 2 gives 0. The
            // direction is passed on in the focus reason.
            order[(i + 1) % order.size()]->setFocus(next ? Qt::TabFocusReason
                                                         : Qt::BacktabFocusReason);
            return true;
        }
        return QWidget::focusNextPrevChild(next);
    }
};

// A field of `width` px above a button in a window; the owner's "Compose" context binds escape.
// With `text_order` the owner keeps Tab to the field's input and the button.
struct Fixture {
    // Created before the window, because the field is constructed from it. Tests change the field
    // through this handle and read the outcome from it.
    ui_kit::Handle<rf::RecipientFieldState> state =
        rf::RecipientFieldState::create(ui_kit::App::current());
    // What the suggestion source returns, whatever the typed text is. A test has to fill it before
    // typing, since the source reads it when it is asked.
    std::vector<rf::Recipient> answers;
    // Counts the escapes that get past the field to the owner.
    int owner_escapes = 0;
    // The field and the button are set while the window's content is built and belong to that
    // widget tree; the fixture does not delete them.
    rf::RecipientField* field = nullptr;
    QPushButton* below = nullptr;
    kit::WindowHandle window;

    // When the constructor returns, the window is active, the input has the focus and no work from
    // the set-up is pending.
    explicit Fixture(int width = 320, Qt::LayoutDirection dir = Qt::LeftToRight,
                     bool text_order = false) {
        ostrel_ui::icons::install_icon_assets();
        auto& app = ui_kit::App::current();
        // The application object outlives a single fixture, so the action and its key binding are
        // added by the first one and found by those after it.
        if (!app.actions().contains(OwnerEscape::name)) {
            app.actions().add<OwnerEscape>();
            app.keymap().bind({{"escape", "Compose", std::string(OwnerEscape::name)}});
        }
        state.update([&](rf::RecipientFieldState& s, auto&) {
            // The field's name, the remove button's text and the text for an invalid address.
            // Tests find them again, as in "Entfernen: Bert" and "Ungültige Adresse: Nur Name <>".
            s.set_texts({"An", "Entfernen", "Ungültige Adresse"});
            // The callback refers to this fixture by address, so the fixture has to stay where it
            // was built.
            s.suggest_with([this](std::string_view) { return answers; });
        });
        // The 40 px extra are the layout's left and right margins: a field of 320 px gets a window
        // of 360, and 360 - 20 - 20 leaves exactly 320.
        window = kit::open_window({"velkMail", width + 40, 400}, [&](kit::Root& root) {
            root.setLayoutDirection(dir);
            auto* box = text_order ? new TextOrder : new QWidget;
            kit::set_key_context(box, "Compose");
            // In the bubble phase the inner widgets get the key first, so the count rises only for
            // an escape that the field let through.
            kit::on_action<OwnerEscape>(
                box, ui_kit::Phase::Bubble,
                [this](const auto&, ui_kit::KeyHandlerContext&) { ++owner_escapes; });
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(20, 10, 20, 10);
            field = new rf::RecipientField(state);
            field->setFixedWidth(width);
            below = new QPushButton("Betreff");
            layout->addWidget(field, 0, Qt::AlignLeading);
            layout->addWidget(below);
            layout->addStretch();
            // Both widgets exist only now, so the order cannot be given earlier. For a plain
            // QWidget the cast yields null and the step is skipped.
            if (auto* owner = dynamic_cast<TextOrder*>(box))
                owner->order = {field->input(), below};
            return box;
        });
        QApplication::setActiveWindow(window.window());
        // A widget reports hasFocus() only in the active window, so focusing the input before this
        // wait would make the focus checks unreliable.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        field->input()->setFocus();
        kit::testing::run_pending();
    }
    ~Fixture() { window.window()->close(); }

    // The key is addressed to the input. For a key meant for a remove button the tests call the
    // kit's press with that button instead.
    void press(const std::string& keystroke) {
        kit::testing::press(field->input(), keystroke);
        kit::testing::run_pending();
    }
    // Types ASCII text one keystroke at a time, running pending work after each one. "A b" becomes
    // shift-a, space, b. A character of several bytes would be split, so such text does not belong
    // here.
    void type(std::string_view keys) {
        for (char k : keys)
            press(k == ' ' ? std::string("space")
                  : std::isupper((unsigned char)k)
                      ? "shift-" + std::string(1, char(std::tolower(k)))
                      : std::string(1, k));
    }
    // Replaces the whole list from outside, as an owner does. The notify call is what tells
    // observers of the state that the list has changed.
    void set(std::vector<rf::Recipient> list) {
        state.update([&](rf::RecipientFieldState& s, auto& ctx) {
            s.with_recipients(std::move(list));
            ctx.notify();
        });
        kit::testing::run_pending();
    }
    // Counts the recipients in the state. The chip widgets are counted separately through the
    // field's own chips().
    std::size_t chips() const { return state.read().recipients.size(); }
    // Finds a part of chip or suggestion number i, counted from 0. The result can be null, so
    // tests check it before use where a missing part is a possible failure.
    QWidget* find(std::string_view name, std::size_t i) const {
        return kit::testing::find(&window.window()->root(), ElementId(name, i));
    }
    // The widget's rectangle in the box's coordinates, so that chips and input can be compared
    // with each other and with box()->rect().
    QRect in_box(QWidget* w) const { return {w->mapTo(field->box(), QPoint(0, 0)), w->size()}; }
    bool open() const { return field->suggestions()->isVisible(); }
};

// Comma and Enter both commit the typed text. Backspace first eats text and takes a chip only when
// it starts from an empty input.
TEST(RecipientFieldView, KeysMakeChipsAndBackspaceRemovesTheLastOnlyFromAnEmptyInput) {
    Fixture f;
    f.type("anna@example.org,");
    EXPECT_EQ(f.chips(), 1u);
    EXPECT_EQ(f.field->input()->text(), "");
    ASSERT_NE(f.find("recipient-label", 0), nullptr);

    // With "bo" typed, the first backspace leaves "b" and the second leaves nothing, both with the
    // chip untouched. The third finds the input empty and removes the chip.
    f.type("bo");
    f.press("backspace");
    EXPECT_EQ(f.field->input()->text(), "b");
    EXPECT_EQ(f.chips(), 1u);
    f.press("backspace");
    EXPECT_EQ(f.field->input()->text(), "");
    EXPECT_EQ(f.chips(), 1u);
    f.press("backspace");
    EXPECT_EQ(f.chips(), 0u);
    // One more backspace with neither text nor chip must change nothing.
    f.press("backspace");
    EXPECT_EQ(f.chips(), 0u);

    f.type("carl@example.org");
    f.press("enter");
    EXPECT_EQ(f.chips(), 1u);
    EXPECT_EQ(f.field->input()->text(), "");
}

TEST(RecipientFieldView, UpDownWrapAndEscapeClosesTheListThenReachesTheOwner) {
    struct Step {
        const char* key;
        std::size_t expected;
    };
    // Three suggestions have the indices 0 to 2 and the first starts highlighted, so up goes from
    // 0 round to 2 and down from 2 round to 0. The steps build on each other and end at 0.
    const Step steps[] = {{"up", 2}, {"down", 0}, {"down", 1}, {"down", 2}, {"down", 0}};
    Fixture f;
    f.answers = {bare("a1@x"), {"a2@x", "Anna Zwei"}, {"a3@x", "Berg, Anna"}};
    f.type("a");
    ASSERT_TRUE(f.open());
    for (const auto& s : steps) {
        f.press(s.key);
        EXPECT_EQ(f.state.read().highlighted, s.expected) << s.key;
    }
    // The name holds a comma, which also separates recipients, so it is put in quotes in the text
    // that is read out.
    auto* option = f.find("recipient-suggestion", 2);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->accessibleName(), "\"Berg, Anna\" <a3@x>");
    // The steps ended on index 0, so row 0 has to be reported as selected and row 1 not.
    auto* access = QAccessible::queryAccessibleInterface(f.find("recipient-suggestion", 0));
    EXPECT_EQ(access->role(), QAccessible::ListItem);
    EXPECT_TRUE(access->state().selected);
    EXPECT_FALSE(
        QAccessible::queryAccessibleInterface(f.find("recipient-suggestion", 1))->state().selected);

    // The first escape is used up by closing the list: the owner does not see it and the typed
    // text stays. With the list closed, the second one reaches the owner.
    f.press("escape");
    EXPECT_FALSE(f.open());
    EXPECT_EQ(f.owner_escapes, 0);
    EXPECT_EQ(f.field->input()->text(), "a");
    f.press("escape");
    EXPECT_EQ(f.owner_escapes, 1);
}

// If the press took the focus from the input, the field would count as left and the typed "an"
// would become a chip of its own beside the chosen one.
TEST(RecipientFieldView, PressingASuggestionKeepsTheFocusAndAddsOnlyIt) {
    Fixture f;
    f.answers = {{"anna@example.org", "Anna"}};
    f.type("an");
    ASSERT_TRUE(f.open());
    auto* row = f.find("recipient-suggestion", 0);
    ASSERT_NE(row, nullptr);
    // Press and release are sent separately and straight to the row, with the pending work run
    // only after both.
    QTest::mousePress(row, Qt::LeftButton, {}, row->rect().center());
    QTest::mouseRelease(row, Qt::LeftButton, {}, row->rect().center());
    kit::testing::run_pending();
    EXPECT_TRUE(f.field->input()->hasFocus());
    ASSERT_EQ(f.chips(), 1u);
    EXPECT_EQ(f.state.read().recipients[0].address, "anna@example.org");
    EXPECT_EQ(f.field->input()->text(), "");
    EXPECT_FALSE(f.open());
}

TEST(RecipientFieldView, TheRemoveButtonRemovesItsChipAndFocusesTheInput) {
    Fixture f;
    f.set({bare("a@example.org"), {"b@example.org", "Bert"}});
    // The focus is moved away first, so that finding it in the input afterwards proves the click
    // brought it there.
    f.below->setFocus();
    kit::testing::run_pending();
    auto* remove = static_cast<kit::Button*>(f.find("recipient-remove", 1));
    ASSERT_NE(remove, nullptr);
    // The button is named after the recipient's display name where there is one, so a listener can
    // tell the buttons apart.
    EXPECT_EQ(remove->toolTip(), "Entfernen: Bert");
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    kit::testing::run_pending();
    EXPECT_EQ(f.chips(), 1u);
    EXPECT_TRUE(f.field->input()->hasFocus());

    // A press into the box beside the chips focuses the input too.
    f.below->setFocus();
    kit::testing::run_pending();
    QRect chip = f.in_box(f.field->chips()[0]);
    // The click goes to the box itself, at a point 1 px below its top edge, not to the chip's
    // widget.
    QTest::mouseClick(f.field->box(), Qt::LeftButton, {}, QPoint(chip.left() + 1, 1));
    kit::testing::run_pending();
    EXPECT_TRUE(f.field->input()->hasFocus());
}

// Any chip, not only the last, goes by keyboard: shift-Tab from the input reaches the remove
// buttons from the last back to the first, and Enter or Space removes that one; also where the
// owner keeps Tab to its text fields.
TEST(RecipientFieldView, ShiftTabReachesEveryRemoveButtonAndEnterRemovesThatChip) {
    // The third round runs under an owner whose Tab order lists the input and the button below but
    // no remove button; the field has to lead the focus through its chips by itself there.
    for (const auto& [key, text_order] :
         {std::pair{"enter", false}, std::pair{"space", false}, std::pair{"enter", true}}) {
        SCOPED_TRACE(std::string(key) + (text_order ? " in a text order" : ""));
        Fixture f(320, Qt::LeftToRight, text_order);
        f.set({bare("a@example.org"), bare("b@example.org"), bare("c@example.org")});
        f.field->input()->setFocus();
        kit::testing::run_pending();
        // Counts an unsigned index down safely: the test compares before it decrements, so i is 2,
        // 1 and 0 in the body and the loop ends without using a wrapped value.
        for (std::size_t i = 3; i-- > 0;) {
            f.press("shift-tab");
            EXPECT_EQ(QApplication::focusWidget(), f.find("recipient-remove", i)) << i;
        }
        // The focus is on button 0 now, so the key goes to that button. Removing index 0 of a, b,
        // c has to leave b and c in their order.
        kit::testing::press(QApplication::focusWidget(), key);
        kit::testing::run_pending();
        ASSERT_EQ(f.chips(), 2u);
        EXPECT_EQ(f.state.read().recipients[0].address, "b@example.org");
        EXPECT_EQ(f.state.read().recipients[1].address, "c@example.org");
        EXPECT_TRUE(f.field->input()->hasFocus());
        // Tab from the first button goes through the rest in order and ends in the input.
        f.press("shift-tab");
        // Two chips are left, so two steps back from the input reach button 1 and then button 0.
        f.press("shift-tab");
        ASSERT_EQ(QApplication::focusWidget(), f.find("recipient-remove", 0));
        kit::testing::press(QApplication::focusWidget(), "tab");
        EXPECT_EQ(QApplication::focusWidget(), f.find("recipient-remove", 1));
        kit::testing::press(QApplication::focusWidget(), "tab");
        EXPECT_TRUE(f.field->input()->hasFocus());
    }
}

// Leaving the field commits what is still typed. The text holds two addresses parted by a
// semicolon and a space, so two chips result, the second one from the half that no separator
// ended.
TEST(RecipientFieldView, TabToAnotherFieldTurnsTheTextIntoChips) {
    Fixture f;
    f.type("anna@example.org; bert@example");
    f.press("tab");
    EXPECT_TRUE(f.below->hasFocus());
    EXPECT_EQ(f.chips(), 2u);
    EXPECT_EQ(f.field->input()->text(), "");
}

TEST(RecipientFieldView, AChipsHoverTextsShowANameThatLooksLikeMarkupAsWritten) {
    // A reply to this name hovered as "Chef", its address gone.
    Fixture f;
    // Qt shows a hover text as rich text when it looks like markup, and the tags would vanish. The
    // name starts with a tag so that it would be taken for markup if passed on unescaped.
    f.set({{"chef@example.com", "<b></b>Chef"}});
    // Compares what a user would see, not the raw string: the label shows name and address, the
    // remove button the name behind its own text.
    EXPECT_EQ(kit::testing::shown_hover_text(f.find("recipient-label", 0)->toolTip()).toStdString(),
              "\"<b></b>Chef\" <chef@example.com>");
    EXPECT_EQ(
        kit::testing::shown_hover_text(f.find("recipient-remove", 0)->toolTip()).toStdString(),
        "Entfernen: <b></b>Chef");
}

TEST(RecipientFieldView, ChipsAreDrawnByValidityAndTheBorderByFocus) {
    Fixture f;
    // The first recipient has an address and no name, the second a name and no address, which
    // makes it invalid.
    f.set({bare("anna@example.org"), {"", "Nur Name"}});
    auto* valid = f.field->chips()[0];
    auto* invalid = f.field->chips()[1];
    EXPECT_EQ(valid->style(), kit::Tag::Style::Secondary);
    EXPECT_EQ(invalid->style(), kit::Tag::Style::Warning);
    QImage shot = kit::testing::grab(f.field->box());
    // A sample point 6 px in from the chip's left edge at half its height, meant to hit the chip's
    // background.
    auto inner = [&](kit::Tag* chip) {
        QRect r = f.in_box(chip);
        return QPointF(r.left() + 6, r.center().y());
    };
    EXPECT_EQ(kit::testing::pixel(shot, inner(valid)), theme("secondary.background"));
    EXPECT_EQ(kit::testing::pixel(shot, inner(invalid)), theme("warning.background"));
    auto* icon = invalid->findChild<kit::Icon*>("recipient-invalid-icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->path(), "icons/tabler/outline/alert-triangle.svg");
    // The valid chip has the warning icon as a child as well, but hidden, so visibility is what
    // has to be checked.
    EXPECT_FALSE(valid->findChild<kit::Icon*>("recipient-invalid-icon")->isVisible());
    // An invalid recipient gets the reason in front of its usual text; the empty brackets show
    // that the address is missing.
    EXPECT_EQ(f.find("recipient-label", 1)->toolTip(), "Ungültige Adresse: Nur Name <>");
    EXPECT_EQ(f.find("recipient-label", 0)->toolTip(), "anna@example.org");

    // The middle of the box's top edge, half a pixel down, which is the centre of the first pixel
    // row and so lies on the border.
    QPointF edge(f.field->box()->width() / 2.0, 0.5);
    EXPECT_EQ(kit::testing::pixel(shot, edge), theme("ring"));
    f.below->setFocus();
    kit::testing::run_pending();
    // The earlier picture was taken while the input had the focus, so the box has to be grabbed
    // again to see the unfocused border.
    EXPECT_EQ(kit::testing::pixel(kit::testing::grab(f.field->box()), edge), theme("input.border"));
}

// The owner's placeholder invites the first address only: with a chip before the input it would
// read as if nothing had been entered. Each step leaves the field as the row says.
TEST(RecipientFieldView, ThePlaceholderShowsOnlyWhileThereIsNoChip) {
    Fixture f;
    // The placeholder belongs to the input's own state, which the field's state holds as a handle,
    // so that inner state is the one to update and notify.
    f.state.read().input.update([](kit::TextInputState& s, auto& ctx) {
        s.placeholder = "Namen oder Adressen der Teilnehmer";
        ctx.notify();
    });
    kit::testing::run_pending();
    const QString shown = "Namen oder Adressen der Teilnehmer";
    // One step with the number of chips and the placeholder expected after it. An empty QString
    // means that no placeholder is shown.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::size_t chips;
        QString placeholder;
    };
    // The steps run on one field and each starts where the one before ended: 0, 1, 1, 1, 2, 0, 1
    // and 0 chips. Moving or dropping a row changes what the later ones expect.
    const std::vector<Step> steps = {
        {"empty", [] {}, 0, shown},
        {"typed and separated", [&] { f.type("anna@example.org,"); }, 1, {}},
        {"focus leaves",
         [&] {
             f.below->setFocus();
             kit::testing::run_pending();
         },
         1,
         {}},
        {"focus comes back",
         [&] {
             f.field->input()->setFocus();
             kit::testing::run_pending();
         },
         1,
         {}},
        {"typed and committed by tab",
         [&] {
             f.type("bert@example.org");
             f.press("tab");
         },
         2,
         {}},
        {"both removed",
         [&] {
             // The tab of the step before left the field, so the focus comes back first. The input
             // is empty, so two backspaces take the two chips.
             f.field->input()->setFocus();
             kit::testing::run_pending();
             f.press("backspace");
             f.press("backspace");
         },
         0, shown},
        {"owner's list", [&] { f.set({bare("carla@example.org")}); }, 1, {}},
        {"owner's empty list", [&] { f.set({}); }, 0, shown},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(f.chips(), step.chips);
        EXPECT_EQ(f.field->input()->placeholderText().toStdString(),
                  step.placeholder.toStdString());
    }
    // The owner's text stays where the owner put it.
    EXPECT_EQ(f.state.read().input.read().placeholder, shown.toStdString());
}

TEST(RecipientFieldView, ChipsWrapTheInputKeeps120PxAndLongNamesStayInsideTheBox) {
    for (auto dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(dir == Qt::LeftToRight ? "ltr" : "rtl");
        Fixture f(300, dir);
        // Two short addresses share the first row. A name of 200 letters is far wider than the 300
        // px field, so its chip has to be cut to the box and wrapped.
        f.set({bare("a@x.org"), bare("b@x.org"), {"x@example.org", std::string(200, 'N')}});
        kit::testing::run_pending();
        QRect box = f.field->box()->rect();
        QRect first = f.in_box(f.field->chips()[0]);
        QRect second = f.in_box(f.field->chips()[1]);
        QRect longest = f.in_box(f.field->chips()[2]);
        QRect input = f.in_box(f.field->input());
        EXPECT_TRUE(box.contains(longest)) << "long chip inside the box";
        EXPECT_GT(longest.top(), first.top()) << "wrapped";
        EXPECT_GE(input.width(), 120);
        EXPECT_TRUE(box.contains(input));
        EXPECT_EQ(first.top(), second.top());
        // The long chip leaves less than the input's 120 px beside it, so the input moves to a row
        // of its own.
        EXPECT_GT(input.top(), longest.top()) << "no room beside the long chip";
        if (dir == Qt::LeftToRight) {
            EXPECT_EQ(first.left(), 4);
            EXPECT_LT(first.left(), second.left());
        } else {
            // QRect::right() is the last pixel inside, for the box as for the chip. In a box 300
            // px wide the chip ends at 299 - 4 = 295, which leaves 4 px free, as on the left side
            // in the other direction.
            EXPECT_EQ(first.right(), box.right() - 4);
            EXPECT_GT(first.left(), second.left());
        }
        EXPECT_EQ(f.chips(), 3u);
    }
}

// A reply to all of a large list: the chips are placed together, not each one as it is shown
// with every chip before it placed again (which moved the input once per chip).
class MoveCounter final : public QObject {
public:
    int moves = 0;

protected:
    // Counts and returns false, so the watched widget still receives its events.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move)
            ++moves;
        return false;
    }
};

TEST(RecipientFieldView, ManyChipsArePlacedInOnePassAndWrapInOrder) {
    // The limit on moves is the same for 1, 60 and 240 chips, so work that grows with the list
    // shows up as a failure.
    for (std::size_t count : {std::size_t(1), std::size_t(60), std::size_t(240)}) {
        SCOPED_TRACE(count);
        Fixture f;
        MoveCounter counter;
        // Installed after the fixture has settled, so the moves of the first layout are not
        // counted.
        f.field->input()->installEventFilter(&counter);
        std::vector<rf::Recipient> list;
        for (std::size_t i = 0; i < count; ++i)
            list.push_back(bare("person" + std::to_string(i) + "@example.org"));
        f.set(list);
        kit::testing::run_pending();
        EXPECT_LE(counter.moves, 4) << "the input moved once per chip";
        ASSERT_EQ(f.field->chips().size(), count);
        QRect box = f.field->box()->rect();
        QRect previous;
        for (std::size_t i = 0; i < count; ++i) {
            QRect chip = f.in_box(f.field->chips()[i]);
            EXPECT_TRUE(chip.left() >= box.left() && chip.right() <= box.right()) << i;
            if (i > 0) {
                // Reading order: a chip stands in a lower row than the one before it, or in the
                // same row and wholly to its right.
                EXPECT_TRUE(chip.top() > previous.top() ||
                            (chip.top() == previous.top() && chip.left() > previous.right()))
                    << i;
            }
            previous = chip;
        }
        QRect input = f.in_box(f.field->input());
        EXPECT_TRUE(input.left() >= box.left() && input.right() <= box.right());
        // The input may share the last chip's row, so an equal top is allowed.
        EXPECT_GE(input.top(), previous.top());
    }
}

TEST(RecipientFieldView, TheListOverlaysWhatFollowsAndTheGroupIsNamed) {
    Fixture f;
    // Taken before the list opens. The button's geometry must be the same afterwards, which shows
    // that the list takes no room in the layout.
    QRect before = f.below->geometry();
    f.answers = {bare("a@x")};
    f.type("a");
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.below->geometry(), before);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.field->suggestions())->role(),
              QAccessible::List);
    auto* group = QAccessible::queryAccessibleInterface(f.field);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "An");
    EXPECT_EQ(f.field->input()->accessibleName(), "An");
    // Leaving the field closes the list, not only escape or a choice.
    f.below->setFocus();
    kit::testing::run_pending();
    EXPECT_FALSE(f.open());
}

// The menu takes the focus while it is open; the field has not been left, so what is half typed
// stays text.
TEST(RecipientFieldView, AContextMenuLeavesHalfTypedTextInTheInput) {
    Fixture f;
    // The menu appears only once its texts are set, so without this step there would be nothing to
    // open.
    f.state.update([](rf::RecipientFieldState& s, auto&) {
        s.set_menu_texts({"Ausschneiden", "Kopieren", "Einfügen", "Alles markieren"});
    });
    f.type("anna@exa");
    // The event is built by hand and needs the same point twice, in the input's coordinates and on
    // the screen.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                            f.field->input()->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(f.field->input(), &event);
    kit::testing::run_pending();
    // Null when no popup is open or when it is not a QMenu, which the check below catches before
    // the menu is used.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(f.chips(), 0u);
    EXPECT_EQ(f.field->input()->text(), "anna@exa");
    menu->close();
    kit::testing::run_pending();
    EXPECT_EQ(f.chips(), 0u);
    EXPECT_EQ(f.field->input()->text(), "anna@exa");
    // Leaving the field for another one still turns it into a chip.
    f.field->input()->setFocus();
    f.press("tab");
    EXPECT_EQ(f.chips(), 1u);
}

TEST(RecipientFieldView, AContextMenuOnlyWithMenuTextsAndCutCopyNeedASelection) {
    Fixture f;
    // Asks for the menu at a point inside the input and returns it, or null when none opened.
    auto request = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                                f.field->input()->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(f.field->input(), &event);
        kit::testing::run_pending();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    // Closes the menu and gives the focus back to the input, so that the next typing starts from a
    // settled field.
    auto close = [&](QMenu* menu) {
        menu->close();
        kit::testing::run_pending();
        f.field->input()->setFocus();
        kit::testing::run_pending();
    };
    f.type("ab");
    f.field->input()->selectAll();
    EXPECT_EQ(request(), nullptr);
    f.state.update([](rf::RecipientFieldState& s, auto&) {
        s.set_menu_texts({"Ausschneiden", "Kopieren", "Einfügen", "Alles markieren"});
    });
    QMenu* menu = request();
    ASSERT_NE(menu, nullptr);
    auto actions = menu->actions();
    // Four texts and one separator make five entries. The separator has index 3, so the last text
    // is found at 4.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), "Ausschneiden");
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isEnabled());
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->text(), "Alles markieren");
    close(menu);

    // All of "ab" was selected, so the typed letter replaces it and leaves no selection. Cut and
    // copy must then be off, while paste and select all stay on.
    f.type("c");
    menu = request();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    EXPECT_TRUE(menu->actions()[2]->isEnabled());
    EXPECT_TRUE(menu->actions()[4]->isEnabled());
    close(menu);
}

} // namespace
