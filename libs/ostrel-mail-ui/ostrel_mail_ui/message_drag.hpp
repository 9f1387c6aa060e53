#pragma once

// Dragging messages out of the list: what the list's drag source carries (kind "mail-message",
// the dragged rows' ids) and the preview's plural text. The drop itself is the folder tree's
// (`folder_drops`): a move with "mail-notice-moved", a copy with the copy modifier.

#include <cstddef>
#include <ostrel_core/store.hpp>
#include <ostrel_ui/drag/drag.hpp>
#include <span>
#include <string>

namespace ostrel_mail_ui::module {

// "mail-drag-messages" for `count` messages, in the plural form the count asks for.
std::string message_drag_text(std::size_t count);

// The message list's drag source: kind "mail-message" and `message_drag_text` as its label.
ostrel_ui::drag::DragSource message_drag_source();

} // namespace ostrel_mail_ui::module
