#include "log_env.hpp"

#include <gtest/gtest.h>
#include <ostrel/ui_memory/ui_state.hpp>
#include <ui_kit/app.hpp>

namespace {

using namespace ostrel::ui_memory;
using namespace std::chrono_literals;
using ostrel_test::read_file;

// Each write is seen once: the file is taken away after it has been read.
class UiMemoryTest : public ::testing::Test {
protected:
    std::filesystem::path path() const { return dir.path() / "ui-state.json"; }
    bool took_write() {
        if (!std::filesystem::exists(path()))
            return false;
        last_written = read_file(path());
        std::filesystem::remove(path());
        return true;
    }
    void advance(std::chrono::milliseconds ms) { app->manual().advance(ms); }
    template <class F> void change(F&& fn) {
        memory.update([&](UiMemory& m, UiMemory::Ctx& ctx) { fn(m, ctx); });
    }

    ostrel_test::TempDir dir;
    std::unique_ptr<ui_kit::App> app = ui_kit::App::for_tests();
    ui_kit::Handle<UiMemory> memory =
        ui_kit::Handle<UiMemory>::create_in(*app, UiMemory::load_from(path()));
    std::string last_written;
};

TEST_F(UiMemoryTest, DividerDragWritesOnce800MsAfterTheLastMove) {
    for (int step = 0; step < 3000 / 16; ++step) {
        change([&](UiMemory& m, UiMemory::Ctx& ctx) {
            m.set_panes("main.mail", {240.0f + static_cast<float>(step), 600}, ctx);
        });
        advance(16ms);
        ASSERT_FALSE(took_write()) << "during the drag, step " << step;
    }
    advance(800ms - 16ms - 1ms);
    EXPECT_FALSE(took_write());
    advance(1ms);
    ASSERT_TRUE(took_write());
    EXPECT_EQ(last_written, render_ui_state(memory.read().state));
    EXPECT_EQ(memory.read().state.panes.at("main.mail"),
              (std::vector<float>{240.0f + 3000 / 16 - 1, 600}));
    EXPECT_TRUE(memory.read().pending_save.is_empty());
    advance(5s);
    EXPECT_FALSE(took_write());
}

TEST_F(UiMemoryTest, WindowClosedWritesAPendingChangeAtOnce) {
    change([](UiMemory& m, UiMemory::Ctx& ctx) { m.set_module("people", ctx); });
    advance(100ms);
    EXPECT_FALSE(took_write());
    save_on_window_closed(memory);
    ASSERT_TRUE(took_write());
    EXPECT_NE(last_written.find(R"("module": "people")"), std::string::npos) << last_written;
    // The cancelled delay writes nothing more.
    advance(2s);
    EXPECT_FALSE(took_write());
    // Nothing changed since: closing another window writes nothing.
    save_on_window_closed(memory);
    EXPECT_FALSE(took_write());
}

TEST_F(UiMemoryTest, ChangeUndoneWithinTheDelayWritesNothing) {
    change([](UiMemory& m, UiMemory::Ctx& ctx) { m.set_notify_mail(false, ctx); });
    advance(300ms);
    change([](UiMemory& m, UiMemory::Ctx& ctx) { m.set_notify_mail(true, ctx); });
    EXPECT_FALSE(memory.read().pending_save.is_empty());
    advance(500ms);
    EXPECT_FALSE(took_write());
    EXPECT_TRUE(memory.read().pending_save.is_empty());
    advance(2s);
    EXPECT_FALSE(took_write());
}

TEST_F(UiMemoryTest, EachSetterChangesItsMemberAndIsWritten) {
    struct Case {
        const char* name;
        std::function<void(UiMemory&, UiMemory::Ctx&)> set;
        std::function<bool(const UiState&)> holds;
    };
    const std::vector<Case> cases = {
        {"notify_mail", [](UiMemory& m, UiMemory::Ctx& c) { m.set_notify_mail(false, c); },
         [](const UiState& s) { return !s.platform.notify_mail; }},
        {"notify_reminders",
         [](UiMemory& m, UiMemory::Ctx& c) { m.set_notify_reminders(false, c); },
         [](const UiState& s) { return !s.platform.notify_reminders; }},
        {"background", [](UiMemory& m, UiMemory::Ctx& c) { m.set_background(true, c); },
         [](const UiState& s) { return s.platform.background; }},
        {"start_minimized", [](UiMemory& m, UiMemory::Ctx& c) { m.set_start_minimized(false, c); },
         [](const UiState& s) { return !s.platform.start_minimized; }},
        {"module", [](UiMemory& m, UiMemory::Ctx& c) { m.set_module("tasks", c); },
         [](const UiState& s) { return s.module == "tasks"; }},
        {"expanded",
         [](UiMemory& m, UiMemory::Ctx& c) {
             m.set_expanded("mail", {{"f1", true}}, c);
         },
         [](const UiState& s) {
             return s.expanded.at("mail") == std::map<std::string, bool>{{"f1", true}};
         }},
        {"favorites",
         [](UiMemory& m, UiMemory::Ctx& c) {
             m.set_favorites("mail", {"b", "a"}, c);
         },
         [](const UiState& s) {
             return s.favorites.at("mail") == std::vector<std::string>{"b", "a"};
         }},
        {"windowed place",
         [](UiMemory& m, UiMemory::Ctx& c) {
             m.remember_window({WindowMode::windowed, 10, 20, 800, 600}, c);
         },
         [](const UiState& s) {
             return s.window == WindowPlace{10, 20, 800, 600, false};
         }},
        {"maximized keeps the restore bounds",
         [](UiMemory& m, UiMemory::Ctx& c) {
             m.remember_window({WindowMode::maximized, 30, 40, 900, 700}, c);
         },
         [](const UiState& s) {
             return s.window == WindowPlace{30, 40, 900, 700, true};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        change(c.set);
        EXPECT_TRUE(c.holds(memory.read().state));
        advance(800ms);
        ASSERT_TRUE(took_write());
        EXPECT_EQ(last_written, render_ui_state(memory.read().state));
        EXPECT_EQ(memory.read().saved, memory.read().state);
    }
}

TEST_F(UiMemoryTest, FullScreenAndEmptyTreeInputsKeepWhatIsStored) {
    change([](UiMemory& m, UiMemory::Ctx& ctx) {
        m.remember_window({WindowMode::windowed, 10, 20, 800, 600}, ctx);
        m.set_expanded("mail", {{"f1", true}}, ctx);
        m.set_favorites("mail", {"f1"}, ctx);
    });
    advance(800ms);
    ASSERT_TRUE(took_write());

    change([](UiMemory& m, UiMemory::Ctx& ctx) {
        m.remember_window({WindowMode::full_screen, 0, 0, 1920, 1080}, ctx);
        m.set_expanded("mail", {}, ctx);
        m.set_expanded("mail", {{"f1", true}}, ctx);
        m.set_favorites("other", {}, ctx);
    });
    EXPECT_TRUE(memory.read().pending_save.is_empty());
    advance(2s);
    EXPECT_FALSE(took_write());
    EXPECT_EQ(memory.read().state.window, (WindowPlace{10, 20, 800, 600, false}));
    EXPECT_FALSE(memory.read().state.favorites.contains("other"));

    // Leaving full screen stores the windowed bounds; an emptied favourite list replaces one.
    change([](UiMemory& m, UiMemory::Ctx& ctx) {
        m.remember_window({WindowMode::windowed, 50, 60, 1000, 700}, ctx);
        m.set_favorites("mail", {}, ctx);
    });
    advance(800ms);
    ASSERT_TRUE(took_write());
    EXPECT_EQ(memory.read().state.window, (WindowPlace{50, 60, 1000, 700, false}));
    EXPECT_EQ(memory.read().state.favorites.at("mail"), std::vector<std::string>{});
}

TEST_F(UiMemoryTest, FailedWriteIsSilentAndTheNextChangeTriesAgain) {
    const auto blocked = dir.path() / "blocked";
    std::ofstream(blocked) << "x";
    memory = ui_kit::Handle<UiMemory>::create_in(*app, UiMemory::load_from(blocked / "ui.json"));
    change([](UiMemory& m, UiMemory::Ctx& ctx) { m.set_module("tasks", ctx); });
    advance(800ms);
    EXPECT_TRUE(memory.read().pending_save.is_empty());
    EXPECT_NE(memory.read().saved, memory.read().state);

    std::filesystem::remove(blocked);
    change([](UiMemory& m, UiMemory::Ctx& ctx) { m.set_module("tasks", ctx); });
    advance(800ms);
    EXPECT_EQ(memory.read().saved, memory.read().state);
    EXPECT_EQ(read_file(blocked / "ui.json"), render_ui_state(memory.read().state));
}

TEST_F(UiMemoryTest, ReleasedMemoryWritesNothing) {
    change([](UiMemory& m, UiMemory::Ctx& ctx) { m.set_module("calendar", ctx); });
    memory = ui_kit::Handle<UiMemory>::create_in(*app, UiMemory::load_from(std::nullopt));
    advance(2s);
    EXPECT_FALSE(took_write());
}

} // namespace
