#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostrel_ui/form_field/form_field.hpp>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/quick_add/quick_add.hpp>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/icons.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace kit = ui_kit::widgets;
using ostrel_ui::form_field::FormField;
using ostrel_ui::form_field::FormFieldWidget;
using ostrel_ui::quick_add::QuickAdd;
using ostrel_ui::quick_add::QuickAddState;
using ostrel_ui::quick_add::QuickAddView;

void set_choice(ui_kit::ThemeMode::Choice choice) {
    ui_kit::App::current().theme_mode().update([choice](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

QColor theme_color(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

// Whether some device pixel of the logical `area` is `color` (within a small tolerance per
// channel); grab at a large scale so that thin strokes have solid pixels.
bool has_color(const QImage& image, QRect area, const QColor& color) {
    double ratio = image.devicePixelRatio();
    QRect device(QPoint(int(area.left() * ratio), int(area.top() * ratio)),
                 QSize(int(area.width() * ratio), int(area.height() * ratio)));
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= 8 && std::abs(c.green() - color.green()) <= 8 &&
                std::abs(c.blue() - color.blue()) <= 8)
                return true;
        }
    return false;
}

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override { ostrel_ui::icons::install_icon_assets(); }
    void TearDown() override {
        set_choice(ui_kit::ThemeMode::Choice::System);
        kit::install_assets(nullptr);
    }

    // `w` laid out at `width` at the top of a root that paints the theme's background.
    void show(QWidget* w, int width, int height = 160,
              Qt::LayoutDirection direction = Qt::LeftToRight) {
        root = std::make_unique<kit::Root>();
        root->setLayoutDirection(direction);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(w);
        layout->addStretch();
        root->set_content(content);
        root->resize(width, height);
        root->show();
        kit::testing::run_pending();
    }
    QRect in_root(QWidget* w) { return {w->mapTo(root.get(), QPoint(0, 0)), w->size()}; }

    std::unique_ptr<kit::Root> root;
};

TEST_F(FormsTest, TheErrorLineReplacesTheHintAndNeitherLeavesNoLineUnderTheControl) {
    struct Case {
        std::optional<std::string> hint, error;
        bool hint_shown, error_shown;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, false},
        {"Wird im Kalender angezeigt", std::nullopt, true, false},
        {std::nullopt, "Der Name fehlt", false, true},
        {"Wird im Kalender angezeigt", "Der Name fehlt", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint.value_or("-") + " / " + c.error.value_or("-"));
        auto* control = new QLineEdit;
        FormField value("Name", control);
        value.hint = c.hint;
        value.error = c.error;
        FormFieldWidget* field = value.render();
        show(field, 320);
        auto* hint = field->findChild<QLabel*>("form-field-hint");
        auto* error = field->findChild<QWidget*>("form-field-error");
        auto* label = field->findChild<QLabel*>("form-field-label");
        EXPECT_EQ(hint->isVisible(), c.hint_shown);
        EXPECT_EQ(error->isVisible(), c.error_shown);
        QRect control_box = in_root(control);
        EXPECT_EQ(control_box.top(), in_root(label).bottom() + 1 + 4);
        if (!c.hint_shown && !c.error_shown) {
            EXPECT_EQ(field->height(), control_box.bottom() + 1 - in_root(field).top());
            continue;
        }
        QWidget* line = c.error_shown ? error : static_cast<QWidget*>(hint);
        EXPECT_EQ(in_root(line).top(), control_box.bottom() + 1 + 4);
        EXPECT_EQ(field->height(), in_root(line).bottom() + 1);
        QImage image = kit::testing::grab(root.get(), 4);
        if (c.error_shown) {
            auto* icon = field->findChild<kit::Icon*>("form-field-error-icon");
            EXPECT_EQ(icon->size(), QSize(16, 16));
            EXPECT_TRUE(has_color(image, in_root(icon), theme_color("danger.background")));
            auto* text = field->findChild<QLabel*>("form-field-error-text");
            EXPECT_EQ(text->text().toStdString(), *c.error);
            EXPECT_EQ(text->font().pixelSize(), 12);
            EXPECT_TRUE(has_color(image, in_root(text), theme_color("danger.background")));
        } else {
            EXPECT_EQ(hint->font().pixelSize(), 12);
            EXPECT_TRUE(has_color(image, in_root(hint), theme_color("muted.foreground")));
        }
    }
}

TEST_F(FormsTest, ANewValueKeepsTheFocusedControlAndNamesItByTheLabel) {
    auto* control = new QLineEdit;
    FormField value("Titel", control);
    FormFieldWidget* field = value.render();
    show(field, 320);
    QApplication::setActiveWindow(root.get());
    control->setFocus();
    control->setText("Wochenbericht");

    value.label = "Betreff";
    value.error = "Zu lang";
    field->apply(value);
    kit::testing::run_pending();
    EXPECT_EQ(field->control(), control);
    EXPECT_EQ(control->text(), "Wochenbericht");
    EXPECT_TRUE(control->hasFocus());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "Betreff");

    // Another control takes the old one's place under the label; the old one leaves at once.
    QPointer<QLineEdit> old = control;
    auto* other = new QLineEdit;
    value.control = other;
    field->apply(value);
    ASSERT_FALSE(old.isNull());
    EXPECT_EQ(old->parent(), nullptr);
    EXPECT_FALSE(old->isVisible());
    kit::testing::run_pending();
    EXPECT_EQ(field->control(), other);
    auto* label = field->findChild<QLabel*>("form-field-label");
    EXPECT_EQ(in_root(other).top(), in_root(label).bottom() + 1 + 4);
    EXPECT_EQ(in_root(field->findChild<QWidget*>("form-field-error")).top(),
              in_root(other).bottom() + 1 + 4);
}

TEST_F(FormsTest, TheLabelNamesTheInputInsideAControlNotItsContainerNorThePlaceholder) {
    auto& app = ui_kit::App::current();
    auto input_state = ui_kit::Handle<kit::TextInputState>::create_in(app);
    input_state.update([](kit::TextInputState& s, auto& ctx) {
        s.placeholder = "TT.MM.JJJJ";
        ctx.notify();
    });
    // A date field: a box with its text input and a button that opens the calendar.
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    auto* input = new kit::TextInput(input_state, box);
    row->addWidget(input);
    auto* open = new kit::Button(box);
    open->set_tooltip("Kalender öffnen");
    row->addWidget(open);
    FormField value("Fällig am", box);
    FormFieldWidget* field = value.render();
    show(field, 320);
    kit::testing::run_pending();
    auto name = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    EXPECT_EQ(name(input), "Fällig am");
    EXPECT_EQ(name(box), "");
    EXPECT_EQ(name(open), "Kalender öffnen");
    // A new label names it again.
    value.label = "Erinnerung";
    field->apply(value);
    EXPECT_EQ(name(input), "Erinnerung");
}

TEST_F(FormsTest, QuickAddMutesItsIconAndRefusesTypingOnlyWhenReadOnly) {
    for (bool read_only : {false, true}) {
        SCOPED_TRACE(read_only ? "read-only" : "editable");
        auto& app = ui_kit::App::current();
        auto input = ui_kit::Handle<kit::TextInputState>::create_in(app);
        auto state = ui_kit::Handle<QuickAddState>::create_in(
            app, QuickAddState{input, ostrel_ui::icons::AppIcon::Plus, read_only});
        QuickAddView* line = QuickAdd{state}.render();
        show(line, 400);
        QApplication::setActiveWindow(root.get());
        line->input()->setFocus();
        kit::testing::press(line->input(), "a");
        EXPECT_EQ(input.read().text, read_only ? "" : "a");

        EXPECT_GE(line->height(), 40);
        EXPECT_EQ(line->width(), 400);
        EXPECT_EQ(line->icon()->size(), QSize(20, 20));
        EXPECT_EQ(in_root(line->icon()).left(), 12);
        EXPECT_EQ(in_root(line->input()).left(), in_root(line->icon()).right() + 1 + 8);
        QColor icon = theme_color(read_only ? "muted.foreground" : "link.foreground");
        QColor other = theme_color(read_only ? "link.foreground" : "muted.foreground");
        QImage image = kit::testing::grab(root.get(), 4);
        EXPECT_TRUE(has_color(image, in_root(line->icon()), icon));
        EXPECT_FALSE(has_color(image, in_root(line->icon()), other));
        QColor frame = kit::testing::pixel(image, QPointF(200, in_root(line).top() + 0.5));
        EXPECT_EQ(frame, theme_color("border"));
    }
}

TEST_F(FormsTest, RightToLeftTheQuickAddIconStandsAtTheEnd) {
    auto& app = ui_kit::App::current();
    auto input = ui_kit::Handle<kit::TextInputState>::create_in(app);
    auto state = ui_kit::Handle<QuickAddState>::create_in(
        app, QuickAddState{input, ostrel_ui::icons::AppIcon::Plus, false});
    QuickAddView* line = QuickAdd{state}.render();
    show(line, 400, 160, Qt::RightToLeft);
    EXPECT_EQ(in_root(line->icon()).right(), 399 - 12);
    EXPECT_EQ(in_root(line->input()).right(), in_root(line->icon()).left() - 1 - 8);
}

} // namespace
