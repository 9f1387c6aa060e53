#include <QAccessible>
#include <QCloseEvent>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <ui_kit/widgets/window.hpp>

namespace {

namespace w = ui_kit::widgets;

std::vector<std::uint64_t> open_ids() {
    std::vector<std::uint64_t> ids;
    for (const auto& handle : w::open_windows())
        ids.push_back(handle.id());
    return ids;
}

// The program's last-window rule rests on these: a window leaves the list when it closes (not
// when it is only refused or minimised), and the reactions run after its own.
TEST(WindowList, AClosedWindowLeavesTheListBeforeTheReactionsRun) {
    auto first = w::open_window({"first", 200, 100});
    auto second = w::open_window({"second", 200, 100});
    auto refusing = w::open_window({"refusing", 200, 100});
    (void)refusing.on_should_close([] { return false; });

    std::vector<std::string> seen;
    (void)first.on_closed([&] { seen.push_back("own"); });
    std::vector<std::uint64_t> open_when_called;
    const auto reaction = w::on_window_closed([&] {
        seen.push_back("reaction");
        open_when_called = open_ids();
    });

    const auto first_id = first.id();
    first.window()->close();
    EXPECT_EQ(seen, (std::vector<std::string>{"own", "reaction"}));
    EXPECT_EQ(open_when_called, (std::vector<std::uint64_t>{second.id(), refusing.id()}));
    EXPECT_NE(open_when_called.front(), first_id);

    // Refused: still open, no reaction.
    refusing.window()->close();
    EXPECT_EQ(seen.size(), 2U);
    EXPECT_EQ(open_ids(), (std::vector<std::uint64_t>{second.id(), refusing.id()}));

    // Minimised stays open.
    second.window()->showMinimized();
    EXPECT_EQ(open_ids().size(), 2U);
    ASSERT_TRUE(second.activate());
    EXPECT_FALSE(second.window()->windowState() & Qt::WindowMinimized);

    second.window()->close();
    EXPECT_EQ(open_when_called, (std::vector<std::uint64_t>{refusing.id()}));
    (void)refusing.on_should_close({});
    refusing.window()->close();
    EXPECT_TRUE(open_when_called.empty());
    EXPECT_EQ(seen.size(), 4U);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first.is_open());
}

TEST(WindowList, AWindowIsAFrameNamedByItsTitle) {
    auto window = w::open_window({"Neue Nachricht", 200, 100});
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window.window());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Window);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Neue Nachricht");
    window.window()->close();
}

TEST(WindowList, AReactionEndsWithItsObject) {
    int calls = 0;
    auto window = w::open_window({"one", 200, 100});
    {
        const auto reaction = w::on_window_closed([&] { ++calls; });
    }
    window.window()->close();
    EXPECT_EQ(calls, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
