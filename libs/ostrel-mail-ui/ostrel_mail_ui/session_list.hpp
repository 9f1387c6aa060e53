// The mail module's list of open compose sessions, in the order they were opened, so that a
// message whose reply or draft is already being written brings that session back instead of a
// second one, and a session that ended can be taken out.
#pragma once

#include <cstdint>
#include <optional>
#include <ostrel_core/store.hpp>
#include <ui_kit/entity.hpp>
#include <vector>

namespace ostrel_mail_ui::session {
class ComposeSession;
}

namespace ostrel_mail_ui::sessions {

enum class SessionKind : std::uint8_t { NewMessage = 0, Response = 1, OpenedDraft = 2 };

struct SessionEntry {
    // Does not keep the session alive.
    ui_kit::Weak<session::ComposeSession> handle;
    std::optional<ostrel_core::store::MessageId> source; // the message a response answers
    std::optional<ostrel_core::store::MessageId> draft;  // the stored draft being edited
    std::uint64_t key = 0; // given at registration, counted from 0, never reused
    SessionKind kind = SessionKind::NewMessage;
    bool forward = false; // a forward (an opened draft takes it from the draft)
};

// The first entry editing the draft `id`, else the first answering the message `id`: an opened
// draft wins over an earlier reply to the same message.
std::optional<std::uint64_t> find_session(const std::vector<SessionEntry>& sessions,
                                          const ostrel_core::store::MessageId& id);

// Takes out the first entry with `key`, the others keeping their order; none when there is none.
std::optional<SessionEntry> remove_session(std::vector<SessionEntry>& sessions, std::uint64_t key);

} // namespace ostrel_mail_ui::sessions
