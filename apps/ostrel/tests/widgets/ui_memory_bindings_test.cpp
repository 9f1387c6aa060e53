// The remembered layout between the UI memory and the main window's parts: pane sizes restored
// into their own split and written back after a drag, the mail folders, the current module and
// the window's bounds, each burst ending in one write 800 ms after its last change.
#include "../log_env.hpp"
#include "event_loop.hpp"

#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <ostrel/shell/mail_slot.hpp>
#include <ostrel/shell/calendar_slot.hpp>
#include <ostrel/sources/calendar/proxy.hpp>
#include <ostrel/shell/shell.hpp>
#include <ostrel/ui_memory/bindings.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <ostrel_core/store/memory.hpp>
#include <ostrel_mail_ui/module_view.hpp>
#include <ostrel_ui/nav_tree/nav_tree.hpp>
#include <ostrel_ui/split_panes/split_panes.hpp>
#include <string>
#include <ui_kit/widgets/testing.hpp>
#include <ui_kit/widgets/tree_state.hpp>
#include <ui_kit/widgets/virtual_list.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace {

namespace kit = ui_kit::widgets;
namespace sp = ostrel_ui::split_panes;
namespace store = ostrel_core::store;
using namespace ostrel::ui_memory;
using ostrel::shell::ModuleKind;
using ostrel::shell::remembered_module;
using ostrel::shell::Shell;
using ostrel::shell::mail_slot::MailModule;
using ostrel::sources::calendar::CalendarProxy;

using ostrel::fixtures::settle;

// Each test starts from a memory loaded from a file, changes the layout through the real parts,
// moves the manual clock and looks at whether a file has appeared. Time passes for the save delay
// only through advance, so a write can be pinned to the millisecond.
class UiMemoryBindings : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto& window : windows)
            if (window.is_open())
                window.window()->close();
        settle();
    }

    std::filesystem::path path() const { return dir.path() / "ui-state.json"; }
    // The memory as a start finds it after the last run left `stored`.
    void start_with(const UiState& stored) {
        ASSERT_TRUE(write_ui_state(path(), stored));
        // Loading goes through the file, so the stored state takes the same way as in a real
        // start; a second call replaces the memory of the round before.
        memory.emplace(ui_kit::App::current().make<UiMemory>(UiMemory::load_from(path())));
        // The file is taken away after loading, so one that exists later can only come from a new
        // write.
        std::filesystem::remove(path());
    }
    // Each write is seen once: the file is taken away after it has been read.
    std::optional<UiState> take_write() {
        if (!std::filesystem::exists(path()))
            return std::nullopt;
        const std::string text = ostrel_test::read_file(path());
        std::filesystem::remove(path());
        auto read = parse_ui_state(text);
        EXPECT_TRUE(read) << text;
        // Text that cannot be parsed fails the check above but still counts as a write, with an
        // empty state, so the caller's test for a write is not misled.
        return read ? read->state : UiState{};
    }
    void advance(int ms) { ui_kit::App::current().manual().advance(ms); }

    kit::WindowHandle open(QWidget* content, int width = 1000, int height = 600) {
        windows.push_back(
            kit::open_window({"velkMail", width, height}, [&](kit::Root&) { return content; }));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(windows.back().window()));
        settle();
        return windows.back();
    }

    ostrel_test::TempDir dir;
    std::optional<ui_kit::Handle<UiMemory>> memory;
    std::vector<kit::WindowHandle> windows;
};

TEST_F(UiMemoryBindings, ADividerDragOfThreeSecondsWritesOnce800MsAfterItsEnd) {
    start_with({});
    auto mail = ostrel::shell::mail_slot::create(
        ui_kit::App::current(), nullptr, ostrel::shell::mail_slot::display_settings(std::nullopt));
    auto binding = bind_split_panes(*memory, "main.mail", mail.read().panes());
    open(ostrel_mail_ui::module::module_view(mail, nullptr));
    auto* panes = dynamic_cast<sp::SplitPanes*>(
        kit::testing::find(windows.back().window(), ui_kit::ElementId("mail-panes")));
    ASSERT_NE(panes, nullptr);
    const std::vector<float> before = mail.read().panes().read().sizes();

    QWidget* handle = panes->handle(0);
    // The press is given in the handle's own coordinates, the moves in those of the split, hence
    // the two ways to name the same centre.
    const QPoint start = handle->geometry().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    // 3 s of moves, one a frame, wandering right and back.
    for (int step = 1; step <= 3000 / 16; ++step) {
        QTest::mouseMove(panes, start + QPoint((step % 120) - 20, 0));
        advance(16);
        // The steps are 16 ms apart, far less than the save delay, so a change keeps restarting it
        // before it runs out.
        ASSERT_FALSE(take_write()) << "during the drag, step " << step;
    }
    // The release lands at 100, away from the last move's 47, so it is one more change and starts
    // the delay again. A delay counted from the last move would end 784 ms from here, and the
    // check at 799 ms would find its file.
    QTest::mouseRelease(panes, Qt::LeftButton, {}, start + QPoint(100, 0));
    settle();
    const std::vector<float> after = mail.read().panes().read().sizes();
    ASSERT_NE(after, before);
    advance(kSaveDelayMs - 1);
    EXPECT_FALSE(take_write());
    advance(1);
    auto written = take_write();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->panes, (std::map<std::string, std::vector<float>>{{"main.mail", after}}));
    advance(5000);
    EXPECT_FALSE(take_write());
}

TEST_F(UiMemoryBindings, StoredSizesReachOnlyTheSplitOfTheirKey) {
    // The calendar's two splits both have two panes, so a list of either fits the other.
    const std::vector<float> main_defaults = {248, 0};
    const std::vector<float> event_defaults = {0, 640};
    struct Case {
        const char* name;
        std::map<std::string, std::vector<float>> stored;
        std::vector<float> main;
        std::vector<float> event;
    };
    // A list is taken only when its key and its length of two both fit: {300, 0, 200} and {420}
    // leave the defaults in place.
    const std::vector<Case> cases = {
        {"the appointment split's sizes", {{"event.calendar", {0, 420}}}, main_defaults, {0, 420}},
        {"the main split's sizes", {{"main.calendar", {300, 0}}}, {300, 0}, event_defaults},
        {"a list too long", {{"main.calendar", {300, 0, 200}}}, main_defaults, event_defaults},
        {"a list too short", {{"event.calendar", {420}}}, main_defaults, event_defaults},
        {"another layout's key", {{"main.tasks", {300, 0}}}, main_defaults, event_defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiState stored;
        stored.panes = c.stored;
        start_with(stored);
        auto calendar =
            ostrel::shell::calendar_slot::create(ui_kit::App::current(),
                                                 std::make_shared<CalendarProxy>(),
                                                 ostrel::shell::calendar_slot::week_config({}));
        const auto main = calendar.read().sidebar_panes();
        const auto event = calendar.read().availability_panes();
        // The defaults are checked before binding, so sizes that differ afterwards were put there
        // by bind_split_panes.
        ASSERT_EQ(main.read().sizes(), main_defaults);
        ASSERT_EQ(event.read().sizes(), event_defaults);
        auto main_binding = bind_split_panes(*memory, "main.calendar", main);
        auto event_binding = bind_split_panes(*memory, "event.calendar", event);
        EXPECT_EQ(main.read().sizes(), c.main);
        EXPECT_EQ(event.read().sizes(), c.event);
        // Restoring is no change of the user's.
        advance(5000);
        EXPECT_FALSE(take_write());

        event.update([](sp::SplitPanesState& s, sp::SplitPanesState::Context& ctx) {
            s.set_sizes({0, 500}, ctx);
        });
        advance(kSaveDelayMs);
        auto written = take_write();
        ASSERT_TRUE(written);
        // The write carries the whole map, also entries that could not be applied. With the list
        // too long, main.calendar is still {300, 0, 200} beside event.calendar at {0, 500}; the
        // short {420} is replaced, since it has the changed key.
        auto expected = c.stored;
        expected["event.calendar"] = {0, 500};
        EXPECT_EQ(written->panes, expected);
        EXPECT_EQ(main.read().sizes(), c.main);
    }
}

void folder(store::Store& s, std::string name, std::string id, std::string account,
            std::optional<std::string> parent, store::FolderRole role = store::FolderRole::Other) {
    std::optional<store::FolderId> parent_id;
    if (parent)
        parent_id = store::FolderId(*parent);
    s.insert_folder({std::move(name), id, account, parent_id, 0, 0, role});
}

// Anna (Posteingang with Projekte below it, Entwürfe) and Ben (Inbox).
std::shared_ptr<store::Store> two_accounts() {
    auto s = std::make_shared<store::Store>();
    s->insert_account({"Anna Berger", "anna@example.org", "a"});
    s->insert_account({"", "ben@example.org", "b"});
    folder(*s, "Posteingang", "a-inbox", "a", std::nullopt, store::FolderRole::Inbox);
    // The parent is named by the inbox's id, which makes this the one nested folder and the inbox
    // a node that can open.
    folder(*s, "Projekte", "a-projects", "a", "a-inbox");
    folder(*s, "Entwürfe", "a-drafts", "a", std::nullopt, store::FolderRole::Drafts);
    folder(*s, "Inbox", "b-inbox", "b", std::nullopt, store::FolderRole::Inbox);
    return s;
}

// The module keeps the state of every node that can open, so what is written is the whole tree's
// expansion: the stored entries as they were, the toggled account closed.
TEST_F(UiMemoryBindings, MailFoldersAreRestoredAndTheUsersTogglesWrittenBack) {
    using Expanded = std::map<std::string, bool>;
    struct Case {
        const char* name;
        // No value means that no entry is stored at all, which the last check on favourites tells
        // apart from an empty list.
        std::optional<std::vector<std::string>> favorites;
        std::optional<Expanded> expanded;
    };
    const std::vector<Case> cases = {
        {"both stored", std::vector<std::string>{"a-drafts"}, Expanded{{"ordner:a-inbox", false}}},
        {"only expanded folders stored", std::nullopt, Expanded{{"ordner:a-inbox", true}}},
        {"nothing stored", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiState stored;
        if (c.favorites)
            stored.favorites["mail"] = *c.favorites;
        if (c.expanded)
            stored.expanded["mail"] = *c.expanded;
        start_with(stored);
        auto mail = ostrel::shell::mail_slot::create(
            ui_kit::App::current(), two_accounts(),
            ostrel::shell::mail_slot::display_settings(std::nullopt));
        auto binding = bind_mail_folders(*memory, mail);
        const auto expanded = [&] {
            Expanded out;
            for (const auto& [id, open] : mail.read().expanded_folder_entries())
                out.emplace(id, open);
            return out;
        };
        // Looks at the stored ids alone, since the module also reports nodes that were not stored.
        // An id that is missing becomes nullopt and fails the comparison instead of making at()
        // throw.
        const auto keeps_stored = [&](const Expanded& now) {
            for (const auto& [id, open] : c.expanded.value_or(Expanded{}))
                EXPECT_EQ(now.contains(id) ? std::optional(now.at(id)) : std::nullopt,
                          std::optional(open))
                    << id;
        };
        EXPECT_EQ(mail.read().favourite_ids(), c.favorites.value_or(std::vector<std::string>{}));
        keeps_stored(expanded());
        // Restoring is no change of the user's.
        advance(5000);
        EXPECT_FALSE(take_write());

        open(ostrel_mail_ui::module::module_view(mail, nullptr));
        auto* tree = dynamic_cast<ostrel_ui::nav_tree::NavTreeView*>(
            kit::testing::find(windows.back().window(), ui_kit::ElementId("nav-tree")));
        ASSERT_NE(tree, nullptr);
        // The row is looked up by id because its position depends on which folders above it are
        // open: an open inbox shows its child and pushes this account down by one.
        auto index = tree->entity().read().index_of("konto:b");
        ASSERT_TRUE(index);
        // The click goes to the centre of the toggle, taken from the row's own layout, since a
        // click elsewhere on the row need not toggle it.
        QTest::mouseClick(
            tree->rows(), Qt::LeftButton, Qt::NoModifier,
            tree->row_layout(*index, tree->rows()->item_rect(*index)).toggle.center().toPoint());
        settle();
        const Expanded after = expanded();
        ASSERT_TRUE(after.contains("konto:b"));
        // Closed after one click, so the account was open before, though nothing was stored for
        // it.
        EXPECT_FALSE(after.at("konto:b"));
        keeps_stored(after);
        advance(kSaveDelayMs);
        auto written = take_write();
        ASSERT_TRUE(written);
        EXPECT_EQ(written->expanded, (std::map<std::string, Expanded>{{"mail", after}}));
        // An empty favourite list adds no entry where none was stored.
        EXPECT_EQ(written->favorites, stored.favorites);
        windows.back().window()->close();
        settle();
    }
}

TEST_F(UiMemoryBindings, EveryModuleIsStoredByItsNameAndACloseRightAfterASwitchWritesIt) {
    const std::vector<std::pair<ModuleKind, std::string>> modules = {
        {ModuleKind::Calendar, "calendar"},
        {ModuleKind::People, "people"},
        {ModuleKind::Tasks, "tasks"},
        {ModuleKind::Mail, "mail"},
    };
    for (const auto& [kind, name] : modules) {
        SCOPED_TRACE(name);
        UiState stored;
        // The run starts from another module than the one it switches to, as picking the current
        // one again would be no change: mail starts from tasks, the others from mail.
        stored.module = kind == ModuleKind::Mail ? "tasks" : "mail";
        start_with(stored);
        auto window = open(new QWidget);
        // The program's own wiring: the shell binds the memory to the window it is built for.
        auto shell = Shell::create({.mail_source = nullptr,
                                    .engine = nullptr,
                                    .settings = std::nullopt,
                                    .ui_memory = *memory,
                                    .launcher_loader = nullptr,
                                    .sign_in_view = {},
                                    .opener = nullptr,
                                    .about = nullptr,
                                    .initial_module = remembered_module(stored.module),
                                    .start_hub = {},
                                    .module_sources = {},
                                    .mail_host = std::nullopt,
                                    .categories = {},
                                    .search_index = {},
                                    .attachment_policy = {},
                                    .picture_senders = std::nullopt},
                                   window, ui_kit::App::current());
        settle();
        advance(5000);
        ASSERT_FALSE(take_write()) << "written with nothing changed";

        ostrel::shell::select_module(shell.downgrade(), kind, window);
        // The memory knows the new module at once, while the file waits for the delay.
        EXPECT_EQ(memory->read().state.module, name);
        advance(100);
        EXPECT_FALSE(take_write());
        // 100 ms are gone of 800, so the file below can only come from the close. No settling or
        // clock step lies between, so the write has to happen inside close() itself.
        window.window()->close();
        auto written = take_write();
        ASSERT_TRUE(written) << "not written when the window closed";
        EXPECT_EQ(written->module, name);
        // The delay that was running writes nothing more.
        advance(5000);
        EXPECT_FALSE(take_write());
    }
}

TEST_F(UiMemoryBindings, TheWindowsMovesAndResizesWriteItsPlaceOnceTheyStop) {
    start_with({});
    auto window = open(new QWidget, 900, 600);
    follow_window(window, *memory);
    // Opening and placing the window may itself be noted, so that write is let out and thrown away
    // before the moves begin.
    advance(5000);
    (void)take_write();
    // Each step changes place and size and then waits 100 ms, too short for the delay, so ten
    // steps make one burst.
    for (int step = 1; step <= 10; ++step) {
        window.window()->move(40 + 10 * step, 30 + 5 * step);
        window.window()->resize(900 + 20 * step, 600 + 10 * step);
        settle();
        advance(100);
        ASSERT_FALSE(take_write()) << "step " << step;
    }
    // 100 ms have already passed since the last step, so these 700 complete the 800.
    advance(kSaveDelayMs - 100);
    auto written = take_write();
    ASSERT_TRUE(written);
    // Step 10 gives 40 + 100 = 140 and 30 + 50 = 80 for the place, 900 + 200 = 1100 and 600 + 100
    // = 700 for the size.
    EXPECT_EQ(written->window, (WindowPlace{140, 80, 1100, 700, false}));
    EXPECT_EQ(written->window->x, window.window()->pos().x());

    // A closed window tells nothing more.
    window.window()->close();
    settle();
    advance(5000);
    EXPECT_FALSE(take_write());
}

} // namespace
