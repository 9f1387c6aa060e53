#pragma once

// The categories menu of the ribbon and of the message list's context menu, built from the menu
// data of the selection: the defined categories with their swatches and check marks, the other
// texts of the selection (so they can be removed), and "clear all categories". A chosen entry
// acts through the data's handle on the ids selected at that moment, then reloads the list; once
// the module is gone it does nothing.

#include <QColor>
#include <cstdint>
#include <optional>
#include <ostrel_mail_ui/categories.hpp>
#include <ui_kit/widgets/menu.hpp>

namespace ostrel_mail_ui::categories {

// The swatch of a palette index as a Qt colour (no index: grey).
QColor swatch_color(std::optional<std::uint8_t> index);

// Appends the entries to `menu`, the menu being built for its window.
void category_menu(const CategoryMenuData& data, ui_kit::widgets::Menu& menu);

} // namespace ostrel_mail_ui::categories
