// What the program remembers about its own window from one run to the next, stored as
// "ui-state.json": the window's place, the module shown last, pane sizes, favourite and
// expanded folders, and four desktop preferences.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostrel_platform/io.hpp>
#include <string>
#include <string_view>
#include <ui_kit/entity.hpp>
#include <ui_kit/task.hpp>
#include <vector>

namespace ostrel::ui_memory {

struct WindowPlace {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    // x, y, width and height are then the bounds the window returns to.
    bool maximized = false;
    bool operator==(const WindowPlace&) const = default;
};

struct PlatformPrefs {
    bool notify_mail = true;
    bool notify_reminders = true;
    bool background = false; // closing the window only hides it
    bool start_minimized = true;
    bool operator==(const PlatformPrefs&) const = default;
};

// Floats compare as numbers: 0 equals -0, NaN equals nothing.
struct UiState {
    std::uint32_t version = 1;
    std::optional<WindowPlace> window;
    std::optional<std::string> module;               // "mail", "calendar", "people", "tasks"
    std::map<std::string, std::vector<float>> panes; // layout key → pane sizes
    std::map<std::string, std::vector<std::string>> favorites;
    std::map<std::string, std::map<std::string, bool>> expanded; // owner → node → expanded
    PlatformPrefs platform;
    bool operator==(const UiState&) const = default;
};

// The state and whether the file read cleanly (it did not when it was missing its content,
// damaged, newer or broke the read rules): the first write over it keeps it as "<name>.bak".
struct UiStateRead {
    UiState state;
    bool clean = true;
};

// `OSTREL_UI_STATE` taken literally when set and not empty, else "ui-state.json" in the
// configuration directory; none without a home directory.
std::optional<std::filesystem::path> ui_state_path();

// The state of a JSON text under the read rules; nothing when the text is not a JSON object.
std::optional<UiStateRead> parse_ui_state(std::string_view text);
// Never fails: the defaults where nothing usable is found. A damaged file is set aside.
UiStateRead read_ui_state_file(const std::filesystem::path& path);

// Two-space indentation, members in record order, floats in their shortest form (240.0, 0.1),
// no final line feed; always version 1.
std::string render_ui_state(const UiState& state);
ostrel_platform::IoStatus write_ui_state(const std::filesystem::path& path, const UiState& state);

enum class WindowMode { windowed, maximized, full_screen };

// The main window's bounds as the window system reports them; when maximized the rectangle is
// the one the window returns to.
struct WindowBounds {
    WindowMode mode = WindowMode::windowed;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// The remembered state of the running program, on the main thread. The setters change `state`
// and write it 800 ms after the last change that left it different from `saved`, so a burst
// (a divider drag, a window move) ends in one write.
struct UiMemory {
    using Ctx = ui_kit::UpdateContext<UiMemory>;

    UiState state;
    // What was last written or loaded; a save happens only when `state` differs.
    UiState saved;
    std::optional<std::filesystem::path> path; // none: never written
    bool keep_before_write = false;

    static UiMemory load();
    static UiMemory load_from(std::optional<std::filesystem::path> path);

    // Writes `state` when it differs from `saved` (keeping an unclean file as "<name>.bak"
    // first); `saved` follows only a successful write, so a failed one is tried again.
    ostrel_platform::IoStatus save();

    void set_notify_mail(bool on, Ctx& ctx);
    void set_notify_reminders(bool on, Ctx& ctx);
    void set_background(bool on, Ctx& ctx);
    void set_start_minimized(bool on, Ctx& ctx);
    void set_module(std::string module, Ctx& ctx);
    // An empty map keeps what is stored under the key.
    void set_expanded(const std::string& key, std::map<std::string, bool> nodes, Ctx& ctx);
    // An empty list replaces a stored one, but adds no entry where there was none.
    void set_favorites(const std::string& key, std::vector<std::string> items, Ctx& ctx);
    void set_panes(const std::string& key, std::vector<float> sizes, Ctx& ctx);
    // Full screen leaves the stored place alone.
    void remember_window(const WindowBounds& bounds, Ctx& ctx);

    // Restarts the delay when `state` differs from `saved`; otherwise a pending save stays.
    void schedule_save(Ctx& ctx);
    // A failed write stays silent: `saved` is unchanged, so the next change tries again.
    void save_if_changed();

    ui_kit::Task pending_save;
};

inline constexpr int kSaveDelayMs = 800;

// Called when a window closes, so that a change inside the delay is not lost.
void save_on_window_closed(const ui_kit::Handle<UiMemory>& memory);

} // namespace ostrel::ui_memory
