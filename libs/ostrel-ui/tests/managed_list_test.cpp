#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/managed_list/managed_list.hpp>
#include <string>
#include <ui_kit/widgets/button.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace ml = ostrel_ui::managed_list;
namespace kit = ui_kit::widgets;

void set_mode(ui_kit::ThemeMode::Choice choice) {
    ui_kit::App::current().theme_mode().update([&](ui_kit::ThemeMode& m, auto& ctx) {
        m.choice = choice;
        ctx.notify();
    });
}

bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

ml::ManagedListItem item(std::size_t i, bool selected = false) {
    ml::ManagedListItem out;
    out.key = "k" + std::to_string(i);
    out.name = "Signatur " + std::to_string(i);
    out.selected = selected;
    return out;
}

ml::ManagedList signatures(std::size_t n, std::size_t selected = 99) {
    ml::ManagedList list(ui_kit::ElementId("signature-list"));
    list.with_label("Signaturen");
    for (std::size_t i = 0; i < n; ++i)
        list.child(item(i, i == selected));
    return list;
}

// A field to Tab from, then the list, in a window 400 px wide.
struct Fixture {
    std::vector<std::string> clicks;
    QLineEdit* before = nullptr;
    ml::ManagedListWidget* list = nullptr;
    kit::WindowHandle window;

    explicit Fixture(const ml::ManagedList& value, Qt::LayoutDirection dir = Qt::LeftToRight) {
        ostrel_ui::icons::install_icon_assets();
        window = kit::open_window({"velkMail", 400, 400}, [&](kit::Root& root) {
            root.setLayoutDirection(dir);
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(20, 20, 20, 20);
            before = new QLineEdit;
            layout->addWidget(before);
            list = value.render();
            layout->addWidget(list);
            layout->addStretch();
            return box;
        });
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        before->setFocus();
    }
    ~Fixture() { window.window()->close(); }

    ml::RowHandler recorder() {
        return [this](const std::string& key, kit::WindowHandle w, ui_kit::App&) {
            EXPECT_TRUE(w.is_open());
            clicks.push_back(key);
        };
    }
};

QAccessible::Role role_of(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->role();
}

// Qt has no list role apart from the list box's, so a list without a handler is a group of texts.
TEST(ManagedList, WithAClickHandlerAListBoxOfOptionsWithoutOneAListToldAsAGroup) {
    Fixture f(signatures(3));
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(f.list);
    EXPECT_EQ(box->role(), QAccessible::Grouping);
    EXPECT_EQ(box->text(QAccessible::Name), "Signaturen");
    EXPECT_EQ(f.list->objectName(), "signature-list");
    for (auto* row : f.list->rows()) {
        EXPECT_FALSE(row->interactive());
        EXPECT_EQ(row->name_part()->focusPolicy(), Qt::NoFocus);
        EXPECT_NE(role_of(row->name_part()), QAccessible::ListItem);
    }
    QTest::mouseClick(f.list->rows()[1]->name_part(), Qt::LeftButton);
    EXPECT_TRUE(f.clicks.empty());

    f.list->apply(signatures(3).with_click(f.recorder()));
    EXPECT_EQ(role_of(f.list), QAccessible::List);
    ASSERT_EQ(f.list->rows().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        ml::ManagedRowWidget* row = f.list->rows()[i];
        EXPECT_TRUE(row->interactive());
        EXPECT_EQ(row->row().index, i);
        EXPECT_EQ(row->row().count, 3u);
        EXPECT_EQ(role_of(row->name_part()), QAccessible::ListItem);
    }
    QTest::mouseClick(f.list->rows()[1]->name_part(), Qt::LeftButton);
    EXPECT_EQ(f.clicks, std::vector<std::string>{"k1"});
    // Tab from the field reaches the first row.
    f.before->setFocus();
    QTest::keyClick(f.before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f.list->rows()[0]->name_part());

    f.list->apply(signatures(3));
    EXPECT_EQ(role_of(f.list), QAccessible::Grouping);
    EXPECT_FALSE(f.list->rows()[0]->interactive());
    EXPECT_NE(role_of(f.list->rows()[0]->name_part()), QAccessible::ListItem);
}

TEST(ManagedList, WithoutItemsTheEmptyTextOrTheBareFrame) {
    struct Case {
        const char* name;
        std::size_t items;
        std::optional<std::string> empty_text;
        bool shows_text;
    };
    const std::vector<Case> cases = {
        {"no items, a text", 0, "Keine Signaturen", true},
        {"no items, no text", 0, std::nullopt, false},
        {"items and a text", 2, "Keine Signaturen", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ml::ManagedList value = signatures(c.items);
        if (c.empty_text)
            value.with_empty_text(*c.empty_text);
        Fixture f(value);
        EXPECT_EQ(f.list->rows().size(), c.items);
        EXPECT_EQ(f.list->empty_block() != nullptr, c.shows_text);
        EXPECT_EQ(f.list->width(), 360) << "as wide as its container";
        if (c.items == 0 && !c.empty_text) {
            EXPECT_EQ(f.list->height(), 2) << "only the border";
        }
        QImage image = kit::testing::grab(f.list, 1);
        QColor border = kit::theme_color("border");
        double mid_y = f.list->height() / 2.0;
        EXPECT_TRUE(near(kit::testing::pixel(image, {180, 0.5}), border));
        EXPECT_TRUE(near(kit::testing::pixel(image, {180, f.list->height() - 0.5}), border));
        if (f.list->height() > 12) {
            EXPECT_TRUE(near(kit::testing::pixel(image, {0.5, mid_y}), border));
            EXPECT_TRUE(near(kit::testing::pixel(image, {359.5, mid_y}), border));
        }
    }
}

// The pixels of the text: those far from the theme's background, within the box's border.
QRect text_bounds(const QImage& image, double width, double height) {
    QColor background = kit::theme_color("background");
    QRect bounds;
    for (int y = 2; y < int(height) - 2; ++y)
        for (int x = 2; x < int(width) - 2; ++x)
            if (!near(kit::testing::pixel(image, QPointF(x + 0.5, y + 0.5)), background, 60))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(ManagedList, TheEmptyTextIsMutedAndPaddedTwelvePixelsFromTheStartRightToLeftToo) {
    for (auto dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        Fixture f(signatures(0).with_empty_text("Keine Signaturen"), dir);
        QImage image = kit::testing::grab(f.list, 1);
        QRect text = text_bounds(image, f.list->width(), f.list->height());
        ASSERT_FALSE(text.isEmpty());
        EXPECT_GE(text.top(), 13);
        EXPECT_GE(f.list->height() - 1 - text.bottom(), 13);
        if (dir == Qt::LeftToRight) {
            EXPECT_GE(text.left(), 13);
            EXPECT_LE(text.left(), 15);
        } else {
            EXPECT_GE(f.list->width() - 1 - text.right(), 13);
            EXPECT_LE(f.list->width() - 1 - text.right(), 15);
        }
        // The text's darkest pixel is the muted colour.
        QColor darkest = kit::theme_color("background");
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x) {
                QColor c = kit::testing::pixel(image, QPointF(x + 0.5, y + 0.5));
                if (c.lightness() < darkest.lightness())
                    darkest = c;
            }
        EXPECT_TRUE(near(darkest, kit::theme_color("muted.foreground"), 24))
            << darkest.name().toStdString();
    }
}

TEST(ManagedList, TheRoundedCornersClipTheSelectedRowsFillAtScaleOneAndTwo) {
    Fixture f(signatures(2, 0).with_click([](auto&, auto, auto&) {}));
    for (double scale : {1.0, 2.0}) {
        QImage image = kit::testing::grab(f.list, scale);
        QColor active = kit::theme_color("list.active.background");
        EXPECT_TRUE(near(kit::testing::pixel(image, {180, 6}), active));
        // Inside the 1 px border but outside its 6 px curve.
        EXPECT_FALSE(near(kit::testing::pixel(image, {1.25, 1.25}), active));
        EXPECT_FALSE(near(kit::testing::pixel(image, {f.list->width() - 1.25, 1.25}), active));
        EXPECT_TRUE(near(kit::testing::pixel(image, {180, 0.5}), kit::theme_color("border")));
    }
}

TEST(ManagedList, ANewValueKeepsTheRowsByIndexAndDropsTheSurplus) {
    Fixture f(signatures(3).with_click([](auto&, auto, auto&) {}));
    std::vector<ml::ManagedRowWidget*> before = f.list->rows();
    before[1]->name_part()->setFocus(Qt::TabFocusReason);
    ml::ManagedList two = signatures(2, 1);
    two.on_click = [](auto&, auto, auto&) {};
    two.items[1].name = "Umbenannt";
    f.list->apply(two);
    ASSERT_EQ(f.list->rows().size(), 2u);
    EXPECT_EQ(f.list->rows()[0], before[0]);
    EXPECT_EQ(f.list->rows()[1], before[1]);
    EXPECT_EQ(f.list->rows()[1]->row().item.name, "Umbenannt");
    EXPECT_EQ(f.list->rows()[1]->row().count, 2u);
    EXPECT_EQ(QApplication::focusWidget(), before[1]->name_part());
    EXPECT_EQ(before[2]->parentWidget(), nullptr);
    EXPECT_LT(f.list->sizeHint().height(), 3 * 40);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.list->height() < 3 * 40; }, 2000));
}

TEST(ManagedList, ADarkThemeGivesTheRowsItsColours) {
    Fixture f(signatures(2, 1));
    set_mode(ui_kit::ThemeMode::Choice::Dark);
    kit::testing::run_pending();
    QImage image = kit::testing::grab(f.list, 1);
    ml::ManagedRowWidget* row = f.list->rows()[1];
    QPointF inside(180, row->geometry().center().y() + 1);
    EXPECT_TRUE(
        near(kit::testing::pixel(image, inside), kit::theme_color("list.active.background")))
        << kit::testing::pixel(image, inside).name().toStdString();
    set_mode(ui_kit::ThemeMode::Choice::Light);
}

TEST(ManagedList, EachRowIsAChildOfTheListNamedByItsNameAndDetail) {
    struct Case {
        const char* name;
        bool handler;
        QAccessible::Role row_role;
    };
    const std::vector<Case> cases = {
        {"inert", false, QAccessible::StaticText},
        {"with a click handler", true, QAccessible::ListItem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ml::ManagedList value = signatures(3);
        value.items[1].detail = "liest Mail";
        value.items[1].trailing.push_back({ui_kit::ElementId("revoke-access", std::uint64_t(1)),
                                           ostrel_ui::icons::AppIcon::Trash, "Entziehen", [] {}});
        if (c.handler)
            value.with_click([](auto&, auto, auto&) {});
        Fixture f(value);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(f.list);
        ASSERT_EQ(list->childCount(), 3);
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface* row = list->child(i);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->role(), c.row_role);
            EXPECT_EQ(row->text(QAccessible::Name), QString("Signatur %1").arg(i));
            EXPECT_EQ(row->parent(), list);
            EXPECT_EQ(list->indexOfChild(row), i);
        }
        QAccessibleInterface* second = list->child(1);
        EXPECT_EQ(second->text(QAccessible::Description), "liest Mail");
        ASSERT_EQ(second->childCount(), 1);
        EXPECT_EQ(second->child(0)->object()->objectName(), "revoke-access-1");
        EXPECT_EQ(second->indexOfChild(second->child(0)), 0);
        EXPECT_EQ(list->child(0)->childCount(), 0);
    }
    // Without items the empty text is what the list holds.
    Fixture empty(signatures(0).with_empty_text("Keine Signaturen"));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(empty.list);
    ASSERT_EQ(list->childCount(), 1);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), "Keine Signaturen");
}

// What the handler of the middle row's button saw while it ran, read after it returned.
struct Rerender {
    static inline bool closure_gone = false;
    static inline bool closure_gone_while_running = false;
    static inline bool button_gone_while_running = false;
    static inline QPointer<kit::Button> clicked;
};

struct Canary {
    ~Canary() { Rerender::closure_gone = true; }
};

ml::ManagedList with_delete_buttons(const std::vector<std::size_t>& keep) {
    ml::ManagedList list = signatures(0).with_click([](auto&, auto, auto&) {});
    for (std::size_t i : keep) {
        ml::ManagedListItem row = item(i);
        row.trailing.push_back({ui_kit::ElementId("delete-signature", std::uint64_t(i)),
                                ostrel_ui::icons::AppIcon::Trash, "Löschen", [] {}});
        list.child(std::move(row));
    }
    return list;
}

TEST(ManagedList, AButtonWhoseHandlerRendersTheListAgainAtOnceOutlivesItsClick) {
    auto value = std::make_unique<ml::ManagedList>(with_delete_buttons({0, 1, 2}));
    static ml::ManagedListWidget* widget = nullptr;
    value->items[1].trailing[0].on_click = [canary = std::make_shared<Canary>()] {
        // The owner drops the item and renders the list again before returning.
        widget->apply(with_delete_buttons({0, 2}));
        Rerender::closure_gone_while_running = Rerender::closure_gone;
        Rerender::button_gone_while_running = Rerender::clicked.isNull();
    };
    Fixture f(*value);
    value.reset();
    widget = f.list;
    Rerender::clicked = f.list->rows()[1]->findChild<kit::Button*>("delete-signature-1");
    ASSERT_TRUE(Rerender::clicked);
    QTest::mouseClick(Rerender::clicked, Qt::LeftButton);
    EXPECT_FALSE(Rerender::closure_gone_while_running);
    EXPECT_FALSE(Rerender::button_gone_while_running);
    ASSERT_EQ(f.list->rows().size(), 2u);
    EXPECT_EQ(f.list->rows()[1]->row().item.name, "Signatur 2");
    EXPECT_NE(f.list->rows()[1]->findChild<kit::Button*>("delete-signature-2"), nullptr);
    // Out of the row at once, deleted once its click is over.
    EXPECT_TRUE(Rerender::clicked.isNull() || Rerender::clicked->parentWidget() == nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Rerender::clicked.isNull());
    EXPECT_TRUE(Rerender::closure_gone);
}

TEST(ManagedList, TheEmptyTextTakesANewThemesSize) {
    Fixture f(signatures(0).with_empty_text("Keine Signaturen"));
    auto* text = f.list->findChild<QLabel*>("managed-list-empty");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->font().pixelSize(), 14);
    auto& themes = ui_kit::App::current().themes();
    auto load = [&](const char* set) {
        auto names = themes.load_set(set);
        ASSERT_TRUE(names.has_value());
        ASSERT_TRUE(themes.set_light(names->front()));
        set_mode(ui_kit::ThemeMode::Choice::Light);
    };
    load(R"({"name": "test", "themes": [{"name": "Large", "mode": "light", "font.size": 20}]})");
    // 0.875 rem of text and 12 px of padding at a rem of 16.
    EXPECT_EQ(text->font().pixelSize(), 18);
    EXPECT_EQ(text->contentsMargins().top(), 15);
    load(R"({"name": "test", "themes": [{"name": "Built-in again", "mode": "light"}]})");
    EXPECT_EQ(text->font().pixelSize(), 14);
}

} // namespace
