/*
 * Carries UI state between the live window and UiMemory in both directions. The bindings for panes
 * and mail folders first put the remembered values into the entity and then subscribe to its
 * changes, which they write back under a string key. The window's place has separate functions for
 * reading, restoring and following it. Most callbacks hold their entities weakly and reach them
 * through alive(), so an entity that is gone when a callback runs fails a check.
 */
#include "ostrel/ui_memory/bindings.hpp"

#include "ostrel/shell/shell.hpp"

#include <ostrel_core/check.hpp>
#include <ostrel_mail_ui/module.hpp>
#include <string_view>

namespace ostrel::ui_memory {

namespace {

using ostrel_mail_ui::module::MailModule;
using ostrel_ui::split_panes::SizesChanged;
using ostrel_ui::split_panes::SplitPanesState;

constexpr const char* kMailKey = "mail";

std::string_view module_key(shell::ModuleKind kind) {
    return shell::module_kind_name(kind);
}

// The glue's entities live as long as the window; one gone while its window is still there is a
// broken invariant.
template <class T> ui_kit::Handle<T> alive(const ui_kit::Weak<T>& weak) {
    auto handle = weak.upgrade();
    ostrel_core::check::that(handle.has_value(), "entity released");
    return *handle;
}

} // namespace

ui_kit::Subscription bind_split_panes(const ui_kit::Handle<UiMemory>& memory,
                                      const std::string& key,
                                      const ui_kit::Handle<SplitPanesState>& panes) {
    const auto& stored = memory.read().state.panes;
    // With nothing stored under the key, the panes keep the sizes they have.
    if (auto it = stored.find(key); it != stored.end())
        panes.update([sizes = it->second](SplitPanesState& s, SplitPanesState::Context& ctx) {
            s.restore_sizes(sizes, ctx);
        });
    return ui_kit::subscribe<SizesChanged>(
        panes, [memory = memory.downgrade(), panes = panes.downgrade(), key](const SizesChanged&) {
            // The event only says that something changed; the sizes are read from the panes
            // themselves, so what is stored is their state at this moment.
            auto sizes = alive(panes).read().sizes();
            alive(memory).update(
                [&](UiMemory& m, UiMemory::Ctx& ctx) { m.set_panes(key, std::move(sizes), ctx); });
        });
}

ui_kit::Subscription bind_mail_folders(const ui_kit::Handle<UiMemory>& memory,
                                       const ui_kit::Handle<MailModule>& mail) {
    const UiState& state = memory.read().state;
    const auto favorites = state.favorites.find(kMailKey);
    const auto expanded = state.expanded.find(kMailKey);
    // A missing entry and an empty one differ: a stored empty favourites list is applied to the
    // module, while a missing one leaves the module's own favourites alone. With neither entry the
    // module is not updated at all.
    if (favorites != state.favorites.end() || expanded != state.expanded.end())
        mail.update([&](MailModule& m, MailModule::Ctx& ctx) {
            if (expanded != state.expanded.end())
                m.set_expanded_folders(expanded->second, ctx);
            if (favorites != state.favorites.end())
                m.set_favourites(favorites->second, ctx);
        });
    // The notification does not say what changed in the module, so both the folders and the
    // favourites are written each time.
    return ui_kit::observe(mail, [memory = memory.downgrade(), mail = mail.downgrade()] {
        // Kept in a local because `now` refers into the module and is used until the end of the
        // callback.
        auto module = alive(mail);
        const MailModule& now = module.read();
        std::map<std::string, bool> open;
        // The flag is stored along with the id, so a folder recorded as closed stays distinct from
        // one without an entry.
        for (auto& [id, expanded_now] : now.expanded_folder_entries())
            open.emplace(std::move(id), expanded_now);
        alive(memory).update([&](UiMemory& m, UiMemory::Ctx& ctx) {
            m.set_expanded(kMailKey, std::move(open), ctx);
            m.set_favorites(kMailKey, now.favourite_ids(), ctx);
        });
    });
}

ui_kit::Subscription follow_shell_module(const ui_kit::Handle<shell::Shell>& shell,
                                         const ui_kit::Handle<UiMemory>& memory) {
    // Runs on any change of the shell, so set_module() may be given the key it already has.
    return ui_kit::observe(shell, [shell = shell.downgrade(), memory = memory.downgrade()] {
        const std::string_view key = module_key(alive(shell).read().module);
        alive(memory).update(
            [&](UiMemory& m, UiMemory::Ctx& ctx) { m.set_module(std::string(key), ctx); });
    });
}

WindowBounds window_bounds(const ui_kit::widgets::Window& window) {
    // Tested before maximized, since a Qt window can carry both states at once and full screen is
    // then the one in effect.
    if (window.isFullScreen())
        return {.mode = WindowMode::full_screen,
                .x = static_cast<float>(window.x()),
                .y = static_cast<float>(window.y()),
                .width = static_cast<float>(window.width()),
                .height = static_cast<float>(window.height())};
    if (window.isMaximized()) {
        // The window's own position and size are those of the maximized frame now; the normal
        // geometry is the place it returns to.
        const QRect normal = window.normal_frame_geometry();
        return {.mode = WindowMode::maximized,
                .x = static_cast<float>(normal.x()),
                .y = static_cast<float>(normal.y()),
                .width = static_cast<float>(normal.width()),
                .height = static_cast<float>(normal.height())};
    }
    // The frame's place, as the window is moved to; the size is the content's.
    return {.mode = WindowMode::windowed,
            .x = static_cast<float>(window.x()),
            .y = static_cast<float>(window.y()),
            .width = static_cast<float>(window.width()),
            .height = static_cast<float>(window.height())};
}

// Leaves the window where it is if no place was remembered.
void restore_window_place(ui_kit::widgets::Window& window, const UiState& state) {
    if (state.window)
        restore_window_place(window, *state.window);
}

// The casts cut toward zero, so a width of 899.6 becomes 899; whole pixel values come back
// unchanged.
void restore_window_place(ui_kit::widgets::Window& window, const WindowPlace& place) {
    // The remembered place is the frame's position and the content's size.
    window.resize(static_cast<int>(place.width), static_cast<int>(place.height));
    window.move(static_cast<int>(place.x), static_cast<int>(place.y));
    // Comes last, so that the size and position set above are what the window returns to when it
    // leaves the maximized state. The OR keeps the other state flags.
    if (place.maximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

// The bounds callback holds the memory weakly, the closing one strongly, so the memory is still
// there to be saved when the window closes.
void follow_window(const ui_kit::widgets::WindowHandle& window,
                   const ui_kit::Handle<UiMemory>& memory) {
    (void)window.on_bounds_changed([window = window, memory = memory.downgrade()] {
        (void)window.update([&](ui_kit::widgets::Window& w) {
            // Read inside the update, where the handle gives access to the window itself.
            const WindowBounds bounds = window_bounds(w);
            alive(memory).update(
                [&](UiMemory& m, UiMemory::Ctx& ctx) { m.remember_window(bounds, ctx); });
        });
    });
    (void)window.on_closed([memory] { save_on_window_closed(memory); });
}

} // namespace ostrel::ui_memory
