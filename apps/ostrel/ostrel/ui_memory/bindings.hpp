// The main window's remembered layout: pane sizes, the mail folders, the current module and the
// window's place, each restored when the shell is built (where it applies) and written back to
// the UI memory on every change, which saves 800 ms after the last one.
#pragma once

#include <ostrel/ui_memory/ui_state.hpp>
#include <ostrel_ui/split_panes/split_panes_state.hpp>
#include <string>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/window.hpp>

namespace ostrel::shell {
class Shell;
} // namespace ostrel::shell
namespace ostrel_mail_ui::module {
class MailModule;
}

namespace ostrel::ui_memory {

// The sizes stored under `key` go to the panes (a list of another length keeps the defaults);
// every later change of the sizes is stored under the same key.
ui_kit::Subscription
bind_split_panes(const ui_kit::Handle<UiMemory>& memory, const std::string& key,
                 const ui_kit::Handle<ostrel_ui::split_panes::SplitPanesState>& panes);

// The favourite and expanded folders stored under "mail" go to the mail module; after each of
// its notifies they are stored back (an unchanged state writes nothing).
ui_kit::Subscription
bind_mail_folders(const ui_kit::Handle<UiMemory>& memory,
                  const ui_kit::Handle<ostrel_mail_ui::module::MailModule>& mail);

// Every notification of the shell stores its current module ("mail", "calendar", "people",
// "tasks").
ui_kit::Subscription follow_shell_module(const ui_kit::Handle<shell::Shell>& shell,
                                         const ui_kit::Handle<UiMemory>& memory);

// The window's bounds as the window system reports them now.
WindowBounds window_bounds(const ui_kit::widgets::Window& window);

// Puts the window where `state` remembers it; before the window is shown, so that the window
// manager places its frame there.
void restore_window_place(ui_kit::widgets::Window& window, const UiState& state);
void restore_window_place(ui_kit::widgets::Window& window, const WindowPlace& place);

// Every move, resize and change of the maximised state goes to `remember_window`; full screen
// stores nothing. When the window closes, a change still waiting for the save delay is written
// at once. Lives as long as the window and keeps the memory until it closes.
void follow_window(const ui_kit::widgets::WindowHandle& window,
                   const ui_kit::Handle<UiMemory>& memory);

} // namespace ostrel::ui_memory
