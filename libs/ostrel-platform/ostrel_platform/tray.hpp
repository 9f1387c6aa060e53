// The tray item: an envelope with a red dot while there is unread mail, and a menu to open
// the window, write a new email or quit. A StatusNotifierItem with a dbusmenu menu on the
// session bus, served on the thread "ostrel-tray"; registering it waits on nothing on the main
// thread, and its outcome comes back there by callback.
#pragma once

#include "ostrel_platform/limit.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ostrel_platform::tray {

enum class TrayCommand : std::uint8_t { Open = 0, Compose = 1, Quit = 2 };

// Called on the thread "ostrel-tray".
using TraySink = std::shared_ptr<const std::function<void(TrayCommand)>>;

struct TrayModel {
    std::string title;
    std::string open_label;
    std::string compose_label;
    std::string quit_label;
    TraySink event_sink;
};

namespace tray_error {
struct Unavailable {
    PlatformLimit limit = PlatformLimit::NoTrayHost; // NoSessionBus or NoTrayHost
    bool operator==(const Unavailable&) const = default;
};
struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
};
} // namespace tray_error

struct TrayError {
    std::variant<tray_error::Unavailable, tray_error::Failed> value;

    // "Symbol im Infobereich nicht verfügbar: …" or "Symbol im Infobereich: …".
    std::string fmt() const;
    bool operator==(const TrayError&) const = default;
};

inline constexpr std::string_view service_ended_text = "Der Dienst des Symbols ist beendet";

struct MenuEntry {
    std::int32_t id = 0; // the dbusmenu id, 1 to 4
    bool separator = false;
    std::string label;
    std::string icon_name;
    std::optional<TrayCommand> command;

    bool operator==(const MenuEntry&) const = default;
};

// Open, new email, a separator, quit.
std::vector<MenuEntry> menu(const TrayModel& model);

// size·size pixels (size at least 1), row by row from the top, each 0xAARRGGBB; with the red
// dot while there is unread mail.
std::vector<std::uint32_t> envelope_icon(std::uint32_t size, bool unread);

class TrayItem;

// The running item; it ends with the handle.
class TrayHandle {
public:
    explicit TrayHandle(std::shared_ptr<TrayItem> item);
    ~TrayHandle();
    TrayHandle(TrayHandle&&) noexcept;
    TrayHandle& operator=(TrayHandle&&) noexcept;

    // The badge shows while `unread` is above zero; the title is the hub's text.
    std::expected<void, TrayError> update(std::uint64_t unread, std::string title);

private:
    std::shared_ptr<TrayItem> item_;
};

using SpawnDone = std::function<void(std::expected<TrayHandle, TrayError>)>;

// Registers the item with the desktop's status-notifier watcher; `done` is called on the main
// thread (which needs a running Qt event loop) with the handle, or why there is no item.
void spawn_tray(TrayModel model, SpawnDone done);

} // namespace ostrel_platform::tray
