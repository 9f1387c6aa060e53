/*
 * Looks up and removes entries in a list of compose sessions that the caller owns.
 */
#include "ostrel_mail_ui/session_list.hpp"

#include <algorithm>
#include <utility>

namespace ostrel_mail_ui::sessions {

// Two passes, because a draft match anywhere in the list must beat a source match that stands
// earlier. An unset `draft` or `source` never equals an id.
std::optional<std::uint64_t> find_session(const std::vector<SessionEntry>& sessions,
                                          const ostrel_core::store::MessageId& id) {
    for (const SessionEntry& entry : sessions)
        if (entry.draft == id)
            return entry.key;
    for (const SessionEntry& entry : sessions)
        if (entry.source == id)
            return entry.key;
    return std::nullopt;
}

std::optional<SessionEntry> remove_session(std::vector<SessionEntry>& sessions, std::uint64_t key) {
    const auto it = std::find_if(sessions.begin(), sessions.end(),
                                 [key](const SessionEntry& entry) { return entry.key == key; });
    if (it == sessions.end())
        return std::nullopt;
    // Moved out before `erase`, which destroys the element and invalidates `it`.
    SessionEntry removed = std::move(*it);
    sessions.erase(it);
    return removed;
}

} // namespace ostrel_mail_ui::sessions
