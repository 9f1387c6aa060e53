// The chips of a tall message row: one per category, a dot in the category's colour (when it has
// one) before its name, and the attachment chip of the same shape with a paperclip. 1.25 rem
// high, 0.375 rem at both ends, 0.25 rem between parts, text 0.75 rem; painted, not widgets, as
// the rows that hold them.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>
#include <optional>
#include <ostrel_ui/message_list/state.hpp>
#include <string>

namespace ostrel_ui::message_list {

struct Chip {
    QString text;
    std::optional<QColor> dot;
    std::string icon; // an asset path, or empty
};

Chip category_chip(const MessageCategory& category);
Chip attachment_chip(const std::string& text);

// The chip's font, derived from `base`.
QFont chip_font(const QFont& base);
double chip_width(const Chip& chip, const QFont& base);
double chip_height();
// Paints the chip with its start edge at `start` (its left, or its right when `rtl`) and its top
// at `top`.
void paint_chip(QPainter& painter, const Chip& chip, const QFont& base, double start, double top,
                bool rtl);

} // namespace ostrel_ui::message_list
