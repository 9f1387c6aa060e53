// The entity behind the main window's launcher menu: the web applications of the user's portal
// and, with an "https://" start address, the portal's start page. The list is loaded off the
// main thread (one unnamed thread per load, its one result handed back through a one-slot
// channel), every hour and when the window becomes active again after 300 s or more; the last
// good list stays while loads fail, and each new failure is logged once.
//
// Every switch on or off raises the generation; a result of an older generation is dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostrel_core/portal.hpp>
#include <ostrel_jmap/services.hpp>
#include <ostrel_ui/app_launcher/app_launcher.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <string>
#include <string_view>
#include <ui_kit/app.hpp>
#include <ui_kit/channel.hpp>
#include <ui_kit/task.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::launcher {

namespace services = ostrel_jmap::services;

using LoadResult = services::ServiceResult<std::vector<services::PortalApp>>;
// Callable from any thread; blocking.
using Loader = std::function<LoadResult()>;
// Opens an address the user chose in the menu.
using OpenLink = std::function<void(const std::string&)>;

inline constexpr std::chrono::milliseconds kRefreshInterval{3'600'000};
inline constexpr std::chrono::milliseconds kReactivationAge{300'000};

// "tabler:mail" and its kin, compared exactly; anything else is the generic application icon.
ostrel_ui::icons::AppIcon icon_for(std::string_view name);

// The portal's apps as the launcher rows are built from them.
std::vector<ostrel_core::portal::PortalApp>
portal_apps(const std::vector<services::PortalApp>& apps);

// The menu row of one entry.
ostrel_ui::app_launcher::LauncherEntry row_of(const ostrel_core::portal::LauncherEntry& entry);

class Launcher {
public:
    using Ctx = ui_kit::UpdateContext<Launcher>;

    explicit Launcher(std::shared_ptr<const Loader> loader);
    Launcher(Launcher&&) = delete;

    // Builds the launcher, off and without a list, with its hourly refresh and the activation
    // observer on `window`; both end with the launcher. It does not load.
    static ui_kit::Handle<Launcher> create(ui_kit::App& app, std::shared_ptr<const Loader> loader,
                                           const ui_kit::widgets::WindowHandle& window);

    // On sign-in (true) and sign-out (false). A switch forgets `loaded_at`; on, it loads at once;
    // off, it forgets the list and the failure.
    void set_enabled(bool on, Ctx& ctx);
    // On, from the shell's start; nothing when already on.
    void enable(Ctx& ctx);
    void set_start_address(std::optional<std::string> address, Ctx& ctx);
    // Nothing unless on and idle.
    void load(Ctx& ctx);
    // Whenever the window's active state changes.
    void window_activation(bool active, Ctx& ctx);

    // The rows in menu order: the start page first, then the portal's apps.
    std::vector<ostrel_core::portal::LauncherEntry> entries() const;
    // The menu's button; none while off.
    std::optional<ostrel_ui::app_launcher::AppLauncher> render(OpenLink open) const;

    bool enabled() const { return enabled_; }
    bool loading() const { return loading_; }
    std::uint64_t generation() const { return generation_; }
    const ostrel_core::portal::LauncherState& state() const { return state_; }
    const std::optional<std::chrono::milliseconds>& loaded_at() const { return loaded_at_; }

private:
    struct InFlight;
    void switch_to(bool on, Ctx& ctx);
    void finish_load(std::uint64_t generation, LoadResult result, Ctx& ctx);
    void forget_load(std::uint64_t id);

    ostrel_core::portal::LauncherState state_;
    std::optional<std::string> start_address_;
    std::optional<std::chrono::milliseconds> loaded_at_;
    std::shared_ptr<const Loader> loader_;
    std::uint64_t generation_ = 0;
    bool enabled_ = false;
    bool loading_ = false;

    std::uint64_t last_load_id_ = 0;
    std::vector<std::unique_ptr<InFlight>> in_flight_;
    ui_kit::Task refresh_;
};

} // namespace ostrel::launcher
