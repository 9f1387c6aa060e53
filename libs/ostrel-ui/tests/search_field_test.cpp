#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <ostrel_ui/icons/icon_assets.hpp>
#include <ostrel_ui/search_field/search_field.hpp>
#include <string>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/overlay.hpp>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace sf = ostrel_ui::search_field;
namespace kit = ui_kit::widgets;

struct OwnerUp {
    static constexpr std::string_view name = "test::OwnerUp";
};

// "n" suggestions for any text: value "<text>-i", title "Titel i", detail "Detail i".
sf::SuggestionProvider provider_of(std::size_t n) {
    return [n](std::string_view text) {
        std::vector<sf::SearchSuggestion> out;
        for (std::size_t i = 0; i < n; ++i)
            out.push_back({std::string(text) + "-" + std::to_string(i),
                           "Titel " + std::to_string(i), "Detail " + std::to_string(i)});
        return out;
    };
}

QColor theme(const char* name) {
    return kit::qcolor(ui_kit::App::current().theme().color(name));
}

// A search field in a window above a button, with its events recorded; the owner's "Search"
// context binds "up" to an action of its own.
struct Fixture {
    ui_kit::Handle<sf::SearchFieldState> state =
        sf::SearchFieldState::create(ui_kit::App::current());
    std::vector<sf::SearchFieldEvent> events;
    ui_kit::Subscription subscription;
    sf::SearchField* field = nullptr;
    QPushButton* sibling = nullptr;
    int owner_ups = 0;
    kit::WindowHandle window;

    explicit Fixture(std::optional<std::size_t> suggestions,
                     Qt::LayoutDirection dir = Qt::LeftToRight) {
        ostrel_ui::icons::install_icon_assets();
        auto& app = ui_kit::App::current();
        if (!app.actions().contains(OwnerUp::name)) {
            app.actions().add<OwnerUp>();
            app.keymap().bind({{"up", "Search", std::string(OwnerUp::name)}});
        }
        if (suggestions)
            state.update([&](sf::SearchFieldState& s, auto&) {
                s.provider =
                    std::make_shared<const sf::SuggestionProvider>(provider_of(*suggestions));
                s.label = "Suchvorschläge";
            });
        subscription = ui_kit::subscribe<sf::SearchFieldEvent>(
            state, [this](const sf::SearchFieldEvent& e) { events.push_back(e); });
        window = kit::open_window({"velkMail", 400, 400}, [&](kit::Root& root) {
            root.setLayoutDirection(dir);
            auto* box = new QWidget;
            kit::set_key_context(box, "Search");
            kit::on_action<OwnerUp>(
                box, ui_kit::Phase::Bubble,
                [this](const auto&, ui_kit::KeyHandlerContext&) { ++owner_ups; });
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(30, 10, 30, 10);
            field = new sf::SearchField(state);
            field->setFixedWidth(220);
            sibling = new QPushButton("Darunter");
            sibling->setMinimumHeight(200);
            layout->addWidget(field, 0, Qt::AlignLeading);
            layout->addWidget(sibling);
            layout->addStretch();
            return box;
        });
        QApplication::setActiveWindow(window.window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
        field->input()->setFocus();
        kit::testing::run_pending();
    }
    ~Fixture() { window.window()->close(); }

    void type(const char* keys) {
        for (const char* k = keys; *k; ++k)
            kit::testing::press(field->input(), std::string(1, *k));
        kit::testing::run_pending();
    }
    void press(const char* keystroke) {
        kit::testing::press(field->input(), keystroke);
        kit::testing::run_pending();
    }
    std::vector<QWidget*> rows() const {
        std::vector<QWidget*> out;
        for (auto* row : field->suggestions()->findChildren<sf::SuggestionRowWidget*>())
            out.push_back(row);
        return out;
    }
    bool open() const { return field->suggestions()->isVisible(); }
    std::optional<std::size_t> highlighted() const { return state.read().highlighted; }
    QRect in_root(QWidget* w) {
        return {w->mapTo(&window.window()->root(), QPoint(0, 0)), w->size()};
    }
};

TEST(SearchField, AProviderOf25ShowsTenRowsAndTypingReportsEachQuery) {
    Fixture f(25);
    f.type("re");
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.state.read().suggestions.size(), 10u);
    EXPECT_EQ(f.rows().size(), 10u);
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_EQ(f.events[0], sf::SearchFieldEvent{sf::Query{"r"}});
    EXPECT_EQ(f.events[1], sf::SearchFieldEvent{sf::Query{"re"}});
    EXPECT_EQ(kit::testing::find(f.field->suggestions(), ui_kit::ElementId("search-suggestion", 9))
                  ->accessibleName(),
              "Titel 9 Detail 9");
}

TEST(SearchField, UpAndDownWrapWhileOpenAndReachTheOwnersBindingWhileClosed) {
    struct Step {
        const char* key;
        std::optional<std::size_t> expected;
    };
    const Step steps[] = {{"up", 2}, {"up", 1}, {"down", 2}, {"down", 0}, {"up", 2}};
    Fixture f(3);
    f.type("a");
    ASSERT_TRUE(f.open());
    for (const auto& s : steps) {
        f.press(s.key);
        EXPECT_EQ(f.highlighted(), s.expected) << s.key;
    }
    EXPECT_EQ(f.owner_ups, 0);
    auto* row =
        kit::testing::find(f.field->suggestions(), ui_kit::ElementId("search-suggestion", 2));
    auto* access = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::ListItem);
    EXPECT_TRUE(access->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(f.rows()[0])->state().selected);

    f.press("escape");
    ASSERT_FALSE(f.open());
    f.press("up");
    EXPECT_EQ(f.owner_ups, 1);
    EXPECT_EQ(f.highlighted(), std::nullopt);

    // Down from no highlight takes the first.
    f.type("b");
    f.press("down");
    EXPECT_EQ(f.highlighted(), 0u);
}

TEST(SearchField, EnterTakesTheHighlightedValueElseOnlyClosesAndEscapeClosesThenCancels) {
    Fixture f(3);
    f.type("x");
    f.press("down");
    f.press("down");
    f.events.clear();
    f.press("enter");
    EXPECT_EQ(f.field->input()->text(), "x-1");
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0], sf::SearchFieldEvent{sf::Query{"x-1"}});
    EXPECT_EQ(f.state.read().suggestions.front().value, "x-1-0") << "refreshed for the value";

    f.events.clear();
    ASSERT_TRUE(f.open());
    f.press("enter");
    EXPECT_FALSE(f.open());
    EXPECT_TRUE(f.events.empty());
    EXPECT_EQ(f.field->input()->text(), "x-1");

    f.type("y");
    ASSERT_TRUE(f.open());
    f.events.clear();
    f.press("escape");
    EXPECT_FALSE(f.open());
    EXPECT_TRUE(f.events.empty());
    f.press("escape");
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0], sf::SearchFieldEvent{sf::Cancel{}});
}

TEST(SearchField, WithoutAProviderEveryChangeIsAQueryAndNoListOpens) {
    Fixture f(std::nullopt);
    f.type("abc");
    EXPECT_FALSE(f.open());
    EXPECT_FALSE(f.field->suggestions()->is_open());
    ASSERT_EQ(f.events.size(), 3u);
    EXPECT_EQ(f.events[2], sf::SearchFieldEvent{sf::Query{"abc"}});
}

TEST(SearchField, PressingARowChoosesItAndKeepsTheFocusInTheInput) {
    Fixture f(4);
    f.type("q");
    auto rows = f.rows();
    ASSERT_EQ(rows.size(), 4u);
    f.events.clear();
    QTest::mouseClick(rows[2], Qt::LeftButton, {}, rows[2]->rect().center());
    kit::testing::run_pending();
    EXPECT_TRUE(f.field->input()->hasFocus());
    EXPECT_EQ(f.field->input()->text(), "q-2");
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0], sf::SearchFieldEvent{sf::Query{"q-2"}});
    EXPECT_TRUE(f.open());

    // A stale index does nothing.
    f.events.clear();
    f.state.update([](sf::SearchFieldState& s, auto& ctx) { s.choose(7, ctx); });
    EXPECT_TRUE(f.events.empty());

    // Losing the focus closes the list.
    f.sibling->setFocus();
    kit::testing::run_pending();
    EXPECT_FALSE(f.open());
    EXPECT_TRUE(f.state.read().suggestions.empty());
}

TEST(SearchField, TheListOverlaysTheSiblingsUnmovedUnderTheFieldsStartAndIsAtLeast280Wide) {
    for (auto dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        Fixture f(3, dir);
        QRect sibling = f.in_root(f.sibling);
        f.type("s");
        ASSERT_TRUE(f.open());
        QRect list = f.in_root(f.field->suggestions());
        QRect field = f.in_root(f.field);
        EXPECT_EQ(f.in_root(f.sibling), sibling);
        EXPECT_GE(list.width(), 280);
        EXPECT_EQ(list.top(), field.bottom() + 1 + 4);
        if (dir == Qt::LeftToRight)
            EXPECT_EQ(list.left(), field.left());
        else
            EXPECT_EQ(list.right(), field.right());
        EXPECT_TRUE(list.intersects(sibling));
        EXPECT_EQ(f.field->suggestions()->accessibleName(), "Suchvorschläge");
        for (QWidget* row : f.rows())
            EXPECT_EQ(row->height(), 28);
    }
}

TEST(SearchField, TheHighlightedRowIsFilledAndAnotherOnlyUnderThePointer) {
    Fixture f(3);
    f.type("h");
    f.press("down");
    auto rows = f.rows();
    ASSERT_EQ(rows.size(), 3u);
    QImage first = kit::testing::grab(rows[0], 2);
    EXPECT_EQ(kit::testing::pixel(first, {rows[0]->width() - 3.0, 14}).name(),
              theme("list.active.background").name());
    QImage second = kit::testing::grab(rows[1], 1);
    EXPECT_EQ(kit::testing::pixel(second, {rows[1]->width() - 3.0, 14}).name(),
              theme("popover.background").name());
    QTest::mouseMove(rows[1], rows[1]->rect().center());
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(rows[1], &enter);
    second = kit::testing::grab(rows[1], 1);
    EXPECT_EQ(kit::testing::pixel(second, {rows[1]->width() - 3.0, 14}).name(),
              theme("list.hover.background").name());
}

} // namespace
