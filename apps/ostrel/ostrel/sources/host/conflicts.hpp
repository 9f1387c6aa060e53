// Sync conflicts put before the user: a change made offline met a server version that was
// changed or deleted elsewhere meanwhile. Each conflict becomes one entry of the window's
// notification list with two choices, keep my version or use the server's, handed back to the
// store through its resolver. An entry is keyed by its conflict, so a conflict reported again
// replaces its entry instead of adding a second.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <ui_kit/widgets/notifications.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::sources::host {

struct Conflict {
    std::string id;       // the store's key of the item
    std::string title;    // as the user knows the item
    bool deleted = false; // the server side deleted it (else changed it)
    friend bool operator==(const Conflict&, const Conflict&) = default;
};

// Passed to the store as one byte.
enum class ConflictChoice : std::uint8_t { TakeServer = 0, KeepMine = 1 };

// Shared by the entries of one batch; refers to its store weakly and does nothing once the
// store is gone. Main thread.
using Resolver = std::shared_ptr<const std::function<void(const std::string& id, ConflictChoice)>>;

// The entry of one conflict: titled `shell-conflict-title`, the text `shell-conflict-deleted` or
// `shell-conflict-changed` with the title, then "conflict-keep-mine" (primary) and
// "conflict-take-server"; a click removes the entry and passes the choice to `resolver`.
ui_kit::widgets::Notification conflict_content(const Conflict& conflict, Resolver resolver);

// One entry per conflict, in list order, into the window's notification list; nothing once the
// window has closed.
void show_conflicts(const std::vector<Conflict>& conflicts, const Resolver& resolver,
                    const ui_kit::widgets::WindowHandle& window);

} // namespace ostrel::sources::host
