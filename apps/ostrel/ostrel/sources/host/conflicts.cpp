/*
 * Turns conflicts into warning notifications and hands the user's answer back. show_conflicts
 * walks the list inside one window update and builds each entry with conflict_content, whose two
 * buttons carry callbacks made by choose. The resolver travels into each callback, so an answer
 * can come after both functions have returned.
 */
#include "ostrel/sources/host/conflicts.hpp"

#include <ostrel_i18n/translator.hpp>

namespace ostrel::sources::host {
namespace {

namespace kit = ui_kit::widgets;

// One conflict never has two entries in the list.
constexpr std::string_view kConflictTag = "sync-conflict:";

std::function<void()> choose(const Resolver& resolver, const std::string& id,
                             ConflictChoice choice) {
    // Captured by value, because the click comes when the caller's references may no longer be
    // valid.
    return [resolver, id, choice] {
        // The pointer may be null and the function behind it may be empty; calling an empty
        // std::function would throw.
        if (resolver && *resolver)
            (*resolver)(id, choice);
    };
}

} // namespace

kit::Notification conflict_content(const Conflict& conflict, Resolver resolver) {
    const char* key = conflict.deleted ? "shell-conflict-deleted" : "shell-conflict-changed";
    kit::Notification n =
        kit::Notification::warning(ostrel_i18n::tr_args(key, {{"title", conflict.title}}));
    n.with_title(ostrel_i18n::tr("shell-conflict-title"));
    // A conflict with id "a1" gets the key "sync-conflict:a1".
    n.with_key(std::string(kConflictTag) + conflict.id);
    n.button(ui_kit::ElementId("conflict-keep-mine"), ostrel_i18n::tr("shell-conflict-keep-mine"),
             choose(resolver, conflict.id, ConflictChoice::KeepMine), true);
    n.button(ui_kit::ElementId("conflict-take-server"),
             ostrel_i18n::tr("shell-conflict-take-server"),
             choose(resolver, conflict.id, ConflictChoice::TakeServer));
    return n;
}

void show_conflicts(const std::vector<Conflict>& conflicts, const Resolver& resolver,
                    const kit::WindowHandle& window) {
    (void)window.update([&](kit::Window& w) {
        kit::Notifications& list = w.root().notifications();
        for (const Conflict& conflict : conflicts)
            list.push(conflict_content(conflict, resolver));
    });
}

} // namespace ostrel::sources::host
