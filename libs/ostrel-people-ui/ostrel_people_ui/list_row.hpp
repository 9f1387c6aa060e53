#pragma once

// One contact row of the list, painted by the grouped list's item renderer: the avatar (32 px,
// the initials on the colour of the avatar key), the name on the first line (bold when the row is
// selected) with the detail below it in small muted text, and the outline star at the end of a
// favourite. Start and end follow the list's layout direction. Main thread only.

#include "ostrel_people_ui/contact_list.hpp"

#include <ostrel_ui/grouped_list/grouped_list_state.hpp>

class QPainter;

namespace ostrel_people_ui::list_row {

inline constexpr double kInset = 12;      // px, for a rem of 16 px
inline constexpr double kAvatarSize = 32; // px
inline constexpr double kStarSize = 16;   // px
inline constexpr const char* kStarIcon = "icons/tabler/outline/star.svg";

void paint_row(QPainter& painter, const contact_list::RowModel& row,
               const ostrel_ui::grouped_list::ItemPaint& paint);

} // namespace ostrel_people_ui::list_row
