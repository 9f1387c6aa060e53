#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <ui_kit/app.hpp>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/text_input.hpp>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace w = ui_kit::widgets;
using Choice = ui_kit::ThemeMode::Choice;

ui_kit::Rgba rgba(const QColor& c) {
    return {std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()), 255};
}

// `top` laid over `below` as a painter does.
QColor over(ui_kit::Rgba top, QColor below) {
    const double a = top.a / 255.0;
    auto mix = [a](int t, int b) { return int(std::lround(t * a + b * (1 - a))); };
    return QColor(mix(top.r, below.red()), mix(top.g, below.green()), mix(top.b, below.blue()));
}

bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A scroll bar that tells where the style puts its parts.
class Bar final : public QScrollBar {
public:
    explicit Bar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}
    QRect part(QStyle::SubControl control) const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
    }
    QRect slider() const { return part(QStyle::SC_ScrollBarSlider); }
    QRect groove() const { return part(QStyle::SC_ScrollBarGroove); }
};

class StyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::make_unique<w::Root>();
        root->resize(400, 300);
        root->show();
    }
    void TearDown() override {
        root.reset();
        use(Choice::Light);
    }
    static void use(Choice choice) {
        ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
            m.choice = choice;
            ctx.notify();
        });
        w::testing::run_pending();
    }
    static const ui_kit::Theme& theme() { return ui_kit::App::current().theme(); }

    std::unique_ptr<w::Root> root;
};

// The outline of a text field (the date and time fields are text fields with a button beside)
// and of a drop-down list stands out against both the field and the window behind it, in either
// theme: Fusion's own shade of the window colour is lost on the dark one.
TEST_F(StyleTest, InputOutlinesAreVisibleInBothThemes) {
    enum class Kind { Line, DropDown, Lines };
    struct Input {
        const char* name;
        bool focused;
        Kind kind;
    };
    const Input inputs[] = {
        {"plain", false, Kind::Line},
        {"focused", true, Kind::Line},
        {"drop-down", false, Kind::DropDown},
        {"focused drop-down", true, Kind::DropDown},
        {"multi-line", false, Kind::Lines},
        {"focused multi-line", true, Kind::Lines},
    };
    QApplication::setActiveWindow(root.get());
    for (Choice choice : {Choice::Light, Choice::Dark}) {
        use(choice);
        for (const Input& input : inputs) {
            SCOPED_TRACE(std::string(input.name) + (choice == Choice::Dark ? " dark" : " light"));
            QWidget* field = nullptr;
            switch (input.kind) {
            case Kind::Line:
                field =
                    new w::TextInput(ui_kit::App::current().make<w::TextInputState>(), root.get());
                break;
            case Kind::DropDown: {
                auto* select = new QComboBox(root.get());
                select->addItems({QStringLiteral("Arbeit"), QStringLiteral("Privat")});
                field = select;
                break;
            }
            case Kind::Lines:
                field = new QPlainTextEdit(root.get());
                break;
            }
            field->setGeometry(40, 40, 200, input.kind == Kind::Lines ? 80 : 30);
            field->show();
            if (input.focused) {
                field->setFocus(Qt::OtherFocusReason);
                ASSERT_TRUE(field->hasFocus());
            }
            const QImage image = w::testing::grab(root.get(), 1);
            const ui_kit::Rgba window = theme().color("background");
            const ui_kit::Rgba inside = rgba(field->palette().color(
                input.kind == Kind::DropDown ? QPalette::Button : QPalette::Base));
            // The start edge, the top edge and the bottom edge, each halfway along.
            const QRect box = field->geometry();
            for (QPointF at : {QPointF(box.left() + 0.5, box.center().y() + 0.5),
                               QPointF(box.left() + 100.5, box.top() + 0.5),
                               QPointF(box.left() + 100.5, box.bottom() + 0.5)}) {
                const ui_kit::Rgba outline = rgba(w::testing::pixel(image, at));
                EXPECT_GE(ui_kit::contrast(outline, window), 3.0)
                    << outline.hex() << " on the window's " << window.hex() << " at " << at.x()
                    << "," << at.y();
                EXPECT_GE(ui_kit::contrast(outline, inside), 3.0)
                    << outline.hex() << " beside the field's " << inside.hex();
            }
            delete field;
        }
    }
}

// A scroll bar takes its groove and its handle from the theme: dark on the dark theme, light on
// the light one, the handle standing out from the groove.
TEST_F(StyleTest, ScrollBarsTakeTheThemesGrooveAndHandle) {
    for (Choice choice : {Choice::Light, Choice::Dark}) {
        use(choice);
        SCOPED_TRACE(choice == Choice::Dark ? "dark" : "light");
        auto* bar = new Bar(root.get());
        bar->setRange(0, 1000);
        bar->setPageStep(100);
        bar->setValue(0);
        bar->setGeometry(300, 10, 14, 280);
        bar->show();
        const QImage image = w::testing::grab(root.get(), 1);
        const QColor window = w::qcolor(theme().color("background"));
        const QColor groove = over(theme().color("scrollbar.background"), window);
        const QColor handle = over(theme().color("scrollbar.thumb.background"), groove);
        const QRect slider = bar->slider().translated(bar->pos());
        const QRect track = bar->groove().translated(bar->pos());
        ASSERT_GT(track.bottom(), slider.bottom() + 20);
        const QColor groove_seen =
            w::testing::pixel(image, QPointF(track.center().x() + 0.5, track.bottom() - 9.5));
        const QColor handle_seen =
            w::testing::pixel(image, QPointF(slider.center().x() + 0.5, slider.center().y() + 0.5));
        EXPECT_TRUE(near(groove_seen, groove))
            << groove_seen.name().toStdString() << " for " << groove.name().toStdString();
        EXPECT_TRUE(near(handle_seen, handle))
            << handle_seen.name().toStdString() << " for " << handle.name().toStdString();
        const double lum = rgba(groove_seen).luminance();
        if (choice == Choice::Dark)
            EXPECT_LT(lum, 0.1);
        else
            EXPECT_GT(lum, 0.6);
        EXPECT_GE(ui_kit::contrast(rgba(handle_seen), rgba(groove_seen)), 1.5);
        delete bar;
    }
}

// An unchecked check box shows its box in either theme, also where nobody set its colours (the
// automatic replies' dialog); a checked one its mark.
TEST_F(StyleTest, ACheckBoxIsVisibleInBothThemes) {
    for (Choice choice : {Choice::Light, Choice::Dark}) {
        use(choice);
        for (const bool checked : {false, true}) {
            SCOPED_TRACE(std::string(choice == Choice::Dark ? "dark" : "light") +
                         (checked ? " checked" : " unchecked"));
            auto* box = new QCheckBox(QStringLiteral("Automatische Antworten senden"), root.get());
            box->setChecked(checked);
            box->setGeometry(40, 40, 300, 30);
            box->show();
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect indicator =
                box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box)
                    .translated(box->pos());
            const QImage image = w::testing::grab(root.get(), 1);
            const ui_kit::Rgba window = theme().color("background");
            // The box's start edge, halfway down; with a mark, the darkest or lightest point
            // inside stands out as well.
            const ui_kit::Rgba edge = rgba(w::testing::pixel(
                image, QPointF(indicator.left() + 0.5, indicator.center().y() + 0.5)));
            EXPECT_GE(ui_kit::contrast(edge, window), 3.0) << edge.hex() << " on " << window.hex();
            if (checked) {
                double best = 1;
                for (int y = indicator.top() + 3; y < indicator.bottom() - 2; ++y)
                    for (int x = indicator.left() + 3; x < indicator.right() - 2; ++x)
                        best = std::max(best,
                                        ui_kit::contrast(rgba(w::testing::pixel(
                                                             image, QPointF(x + 0.5, y + 0.5))),
                                                         window));
                EXPECT_GE(best, 4.5);
            }
            delete box;
        }
    }
}

// The corner between two scroll bars is their groove, with no box of its own, in either theme.
TEST_F(StyleTest, TheCornerBetweenTwoBarsIsTheirGroove) {
    for (Choice choice : {Choice::Light, Choice::Dark}) {
        use(choice);
        SCOPED_TRACE(choice == Choice::Dark ? "dark" : "light");
        auto* area = new QScrollArea(root.get());
        auto* content = new QWidget;
        content->resize(900, 1200);
        area->setWidget(content);
        area->setGeometry(20, 20, 300, 200);
        area->show();
        const QImage image = w::testing::grab(root.get(), 1);
        const QScrollBar* across = area->horizontalScrollBar();
        const QScrollBar* down = area->verticalScrollBar();
        ASSERT_TRUE(across->isVisible() && down->isVisible());
        // The corner's square: right of the horizontal bar, below the vertical one.
        const QPoint across_at = across->mapTo(root.get(), QPoint(0, 0));
        const QPoint down_at = down->mapTo(root.get(), QPoint(0, 0));
        const QRect corner(down_at.x(), across_at.y(), down->width(), across->height());
        const QColor groove = w::testing::pixel(
            image, QPointF(across_at.x() + across->width() / 2 + 0.5, across_at.y() + 1.5));
        for (QPointF at : {QPointF(corner.left() + 0.5, corner.center().y() + 0.5),
                           QPointF(corner.center().x() + 0.5, corner.top() + 0.5),
                           QPointF(corner.center().x() + 0.5, corner.center().y() + 0.5)}) {
            const QColor seen = w::testing::pixel(image, at);
            EXPECT_TRUE(near(seen, groove)) << seen.name().toStdString() << " at " << at.x()
                                            << "," << at.y() << " for the groove's "
                                            << groove.name().toStdString();
        }
        delete area;
    }
}

// Pictures to look at: UI_KIT_STYLE_SHOTS=<directory>.
// Qt's own controls take their disabled look from the palette: a disabled field's and label's
// text is painted clearly fainter than an enabled one's, in either theme.
TEST_F(StyleTest, DisabledControlsLookDisabledInBothThemes) {
    for (Choice choice : {Choice::Light, Choice::Dark}) {
        use(choice);
        SCOPED_TRACE(choice == Choice::Light ? "light" : "dark");
        const QColor surface = w::qcolor(theme().color("background"));
        // The strongest ink of the widget against the window's surface.
        auto ink = [&](QWidget* widget) {
            const QImage image = w::testing::grab(widget, 1);
            int strongest = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor seen = image.pixelColor(x, y);
                    strongest =
                        std::max(strongest, std::abs(seen.lightness() - surface.lightness()));
                }
            return strongest;
        };
        auto* label = new QLabel("MMMM", root.get());
        label->setAutoFillBackground(true);
        label->resize(label->sizeHint());
        const int enabled_label = ink(label);
        label->setEnabled(false);
        const int disabled_label = ink(label);
        EXPECT_GT(enabled_label, 60);
        EXPECT_LT(disabled_label * 4, enabled_label * 3) << enabled_label << " " << disabled_label;
        const QPalette palette = QApplication::palette();
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            EXPECT_NE(palette.color(QPalette::Disabled, role),
                      palette.color(QPalette::Active, role));
        delete label;
    }
}

TEST_F(StyleTest, Screenshots) {
    const char* dir = std::getenv("UI_KIT_STYLE_SHOTS");
    if (!dir)
        GTEST_SKIP() << "set UI_KIT_STYLE_SHOTS to a directory";
    for (Choice choice : {Choice::Light, Choice::Dark}) {
        use(choice);
        auto* area = new QScrollArea(root.get());
        auto* content = new QWidget;
        content->resize(900, 1200);
        area->setWidget(content);
        area->setGeometry(20, 20, 300, 200);
        auto* field =
            new w::TextInput(ui_kit::App::current().make<w::TextInputState>(), root.get());
        field->setGeometry(20, 240, 180, 30);
        auto* select = new QComboBox(root.get());
        select->addItems({QStringLiteral("Arbeit"), QStringLiteral("Privat")});
        select->setGeometry(210, 240, 140, 30);
        area->show();
        field->show();
        select->show();
        const std::string name =
            std::string(dir) + "/style-" + (choice == Choice::Dark ? "dark" : "light") + ".png";
        EXPECT_TRUE(w::testing::grab(root.get(), 2).save(QString::fromStdString(name)));
        delete area;
        delete field;
        delete select;
    }
}

} // namespace
