#include "log_env.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <ostrel/main/json_file.hpp>
#include <ostrel/main/log.hpp>
#include <ostrel/ui_memory/ui_state.hpp>
#include <sys/stat.h>

namespace {

using namespace ostrel::ui_memory;
using ostrel_test::read_file;

UiStateRead parsed(std::string_view text) {
    auto read = parse_ui_state(text);
    EXPECT_TRUE(read.has_value()) << text;
    return read ? *read : UiStateRead{};
}

TEST(UiStateWrite, DefaultsAndFullRecordByteForByte) {
    EXPECT_EQ(render_ui_state(UiState{}), R"({
  "version": 1,
  "window": null,
  "module": null,
  "panes": {},
  "favorites": {},
  "expanded": {},
  "platform": {
    "notify_mail": true,
    "notify_reminders": true,
    "background": false,
    "start_minimized": true
  }
})");
    UiState s;
    s.version = 7; // always written as 1
    s.window = WindowPlace{-10.5f, 0.0f, 1280.0f, 800.25f, true};
    s.module = "calendar";
    s.panes["main.mail"] = {0.1f, 240.0f, 1.0e-7f};
    s.favorites["mail"] = {"f2", "f1"};
    s.expanded["mail"] = {{"b", false}, {"a", true}};
    EXPECT_EQ(render_ui_state(s), R"({
  "version": 1,
  "window": {
    "x": -10.5,
    "y": 0.0,
    "width": 1280.0,
    "height": 800.25,
    "maximized": true
  },
  "module": "calendar",
  "panes": {
    "main.mail": [
      0.1,
      240.0,
      1e-07
    ]
  },
  "favorites": {
    "mail": [
      "f2",
      "f1"
    ]
  },
  "expanded": {
    "mail": {
      "a": true,
      "b": false
    }
  },
  "platform": {
    "notify_mail": true,
    "notify_reminders": true,
    "background": false,
    "start_minimized": true
  }
})");
    s.version = 1;
    EXPECT_EQ(parsed(render_ui_state(s)).state, s);
}

TEST(UiStateWrite, FloatsReadBackToTheSameValue) {
    for (float f : {0.1f, 1.0f / 3.0f, 16777217.0f, 3.4e38f, -1.17549435e-38f, 1234.5678f, 0.0f}) {
        UiState s;
        s.window = WindowPlace{f, 0, 480, 320, false};
        auto back = parsed(render_ui_state(s)).state.window;
        ASSERT_TRUE(back) << f;
        EXPECT_EQ(back->x, f) << f;
    }
}

TEST(UiStateWrite, NonFiniteSizesAreLeftOutSoTheFileStaysReadable) {
    UiState s;
    s.module = "tasks";
    s.window = WindowPlace{0, std::numeric_limits<float>::quiet_NaN(), 800, 600, false};
    s.panes["a"] = {1, std::numeric_limits<float>::infinity()};
    s.panes["b"] = {2};
    const auto back = parsed(render_ui_state(s));
    EXPECT_TRUE(back.clean);
    EXPECT_EQ(back.state.module, "tasks");
    EXPECT_EQ(back.state.window, std::nullopt);
    EXPECT_EQ(back.state.panes, (std::map<std::string, std::vector<float>>{{"b", {2}}}));
}

TEST(UiStateRead, Rules) {
    struct Case {
        const char* text;
        bool defaults; // the whole record falls back
    };
    const std::vector<Case> cases = {
        {R"({})", true},
        {R"({"window": {"x": 1, "y": 2}})", true},
        {R"({"window": {"x": 1, "y": 2, "width": 800}, "module": "tasks"})", true},
        {R"({"window": [1, 2, 800], "module": "tasks"})", true},
        {R"({"module": "mail", "module": "tasks"})", true},
        {R"({"window": {"x": 0, "x": 0, "y": 0, "width": 800, "height": 600}})", true},
        {R"({"platform": {"background": true, "background": false}})", true},
        {R"({"version": 2, "module": "tasks"})", true},
        {R"({"version": -1, "module": "tasks"})", true},
        {R"({"version": 1.5, "module": "tasks"})", true},
        {R"({"module": 5})", true},
        {R"({"panes": {"a": ["1"]}})", true},
        {R"({"panes": []})", true},
        {R"({"expanded": {"mail": {"x": 1}}})", true},
        {R"({"platform": {"background": null}})", true},
        {R"({"favorites": {"mail": [1]}})", true},
        {R"({"module": "tasks", "theme": "dark", "platform": {"sound": 1}})", false},
        {R"({"window": null, "module": "tasks"})", false},
        {R"({"version": 0, "module": "tasks"})", false},
    };
    for (const auto& c : cases) {
        auto read = parsed(c.text);
        EXPECT_EQ(read.state == UiState{}, c.defaults) << c.text;
        EXPECT_EQ(read.state.version, 1u);
    }
    // Inside the maps the last occurrence wins.
    EXPECT_EQ(
        parsed(R"({"panes": {"a": [1], "a": [2]}, "expanded": {"m": {"n": true, "n": false}}})")
            .state.panes.at("a"),
        std::vector<float>{2});
    auto platform = parsed(R"({"platform": {"background": true}})").state.platform;
    EXPECT_EQ(platform, (PlatformPrefs{true, true, true, true}));
    EXPECT_EQ(parsed(R"({"platform": [false, false]})").state.platform,
              (PlatformPrefs{false, false, false, true}));
    EXPECT_EQ(parsed(R"({"window": [1, 2, 800, 600]})").state.window,
              (WindowPlace{1, 2, 800, 600, false}));
    EXPECT_TRUE(parsed(R"({"module": "tasks"})").clean);
    EXPECT_FALSE(parsed(R"({"version": 2})").clean);
    EXPECT_FALSE(parse_ui_state("[]"));
    EXPECT_FALSE(parse_ui_state("{} x"));
}

TEST(UiStateRead, ImplausibleWindowAndPanesAreDropped) {
    auto window = [](const char* w) {
        return parsed(std::string(R"({"module": "mail", "window": )") + w + "}").state;
    };
    EXPECT_EQ(window(R"({"x": 0, "y": 0, "width": 479, "height": 320})").window, std::nullopt);
    EXPECT_EQ(window(R"({"x": 0, "y": 0, "width": 480, "height": 319})").window, std::nullopt);
    EXPECT_EQ(window(R"({"x": 0, "y": 0, "width": 1e300, "height": 320})").window, std::nullopt);
    EXPECT_EQ(window(R"({"x": 0, "y": 0, "width": 480, "height": 320})").window,
              (WindowPlace{0, 0, 480, 320, false}));
    EXPECT_EQ(
        window(R"({"x": -5, "y": -7.5, "width": 480, "height": 320, "maximized": true})").window,
        (WindowPlace{-5, -7.5, 480, 320, true}));
    EXPECT_EQ(window(R"({"x": 0, "y": 0, "width": 479, "height": 320})").module, "mail");

    auto panes = parsed(R"({"panes": {"main.mail": [240, 10001], "main.tasks": [300, 0],
        "main.people": [-0.0, 10000], "neg": [-1], "huge": [1e38], "event.calendar": [350]}})")
                     .state.panes;
    std::vector<std::string> keys;
    for (const auto& [key, sizes] : panes)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"event.calendar", "main.people", "main.tasks"}));
}

class UiStateFile : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("OSTREL_LOG_DIR", (dir.path() / "logs").string());
        ostrel::main::init_logging();
    }
    std::filesystem::path path() const { return dir.path() / "cfg" / "ui-state.json"; }
    std::filesystem::path backup() const { return ostrel::main::with_suffix(path(), ".bak"); }
    void put(const std::string& text) {
        std::filesystem::create_directories(path().parent_path());
        std::ofstream(path(), std::ios::binary) << text;
    }
    std::string log() const { return read_file(dir.path() / "logs" / "ostrel.log"); }

    ostrel_test::TempDir dir;
    ostrel_test::Env env;
};

TEST_F(UiStateFile, NotAnObjectIsSetAsideWithOneWarnLine) {
    put("{\"module\": \"ma");
    std::ofstream(backup()) << "older";
    EXPECT_EQ(read_ui_state_file(path()).state, UiState{});
    EXPECT_EQ(read_file(backup()), "{\"module\": \"ma");
    EXPECT_FALSE(std::filesystem::exists(path()));
    const std::string lines = log();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1);
    EXPECT_NE(lines.find(" (ok), es gelten die Standardwerte\n"), std::string::npos) << lines;
}

TEST_F(UiStateFile, SaveWritesPrivateFileAndKeepsAnUncleanOneFirst) {
    const std::string newer = R"({"version": 2, "module": "tasks"})";
    put(newer);
    auto memory = UiMemory::load_from(path());
    EXPECT_EQ(memory.state, UiState{});
    ASSERT_TRUE(memory.save()); // nothing changed: nothing written
    EXPECT_EQ(read_file(path()), newer);
    EXPECT_FALSE(std::filesystem::exists(backup()));

    memory.state.module = "people";
    ASSERT_TRUE(memory.save());
    EXPECT_EQ(read_file(backup()), newer);
    EXPECT_EQ(read_file(path()), render_ui_state(memory.state));
    EXPECT_EQ(memory.saved, memory.state);
    EXPECT_FALSE(std::filesystem::exists(ostrel::main::with_suffix(path(), ".tmp")));
    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto next = UiMemory::load_from(path());
    EXPECT_EQ(next.state.module, "people");
    EXPECT_FALSE(next.keep_before_write);
}

TEST_F(UiStateFile, FailedSaveKeepsTheStateUnsaved) {
    std::ofstream(dir.path() / "cfg") << "x";
    auto memory = UiMemory::load_from(path());
    memory.state.module = "tasks";
    EXPECT_FALSE(memory.save());
    EXPECT_EQ(memory.saved, UiState{});
}

TEST(UiStatePath, EmptyVariableMeansTheDefaultLocation) {
    ostrel_test::Env env;
    env.set("XDG_CONFIG_HOME", "/x/config");
    env.set("OSTREL_UI_STATE", "");
    EXPECT_EQ(ui_state_path(), std::filesystem::path("/x/config/hovrin/ui-state.json"));
    env.set("OSTREL_UI_STATE", "/tmp/u.json");
    EXPECT_EQ(ui_state_path(), std::filesystem::path("/tmp/u.json"));
}

} // namespace
