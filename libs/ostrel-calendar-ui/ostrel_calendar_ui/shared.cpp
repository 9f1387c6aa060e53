/*
 * Converts month entries and weekday names into what the widgets take, and compares attendee lists
 * for the appointment window.
 */
#include "ostrel_calendar_ui/shared.hpp"

#include "ostrel_calendar_ui/convert.hpp"

#include <QColor>
#include <algorithm>
#include <cmath>

namespace ostrel_calendar_ui::convert {

namespace {

// Splits 0xRRGGBB into channels from 0 to 1 and derives hue, saturation and lightness, each also
// from 0 to 1. 0xFF8000 has max 1 and min 0, so lightness is 0.5 and saturation 1; the hue is
// 0.502 / 6, about 0.084, an orange at 30 degrees.
QColor hsla_of(std::uint32_t rgb) {
    const double r = static_cast<double>((rgb >> 16) & 0xFF) / 255.0;
    const double g = static_cast<double>((rgb >> 8) & 0xFF) / 255.0;
    const double b = static_cast<double>(rgb & 0xFF) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;
    const double l = (max + min) / 2.0;
    double s = 0.0;
    // Black and white would divide zero by zero here; they keep saturation 0.
    if (l != 0.0 && l != 1.0)
        s = l < 0.5 ? d / (2.0 * l) : d / (2.0 - 2.0 * l);
    double h = 0.0;
    if (d != 0.0) {
        if (max == r) {
            // fmod keeps the sign, so reds leaning to blue come out negative: 0xFF0080 gives
            // -0.502, which becomes 5.498 and a hue of about 0.916.
            double sector = std::fmod((g - b) / d, 6.0);
            if (sector < 0.0)
                sector += 6.0;
            h = sector / 6.0;
        } else if (max == g) {
            h = ((b - r) / d + 2.0) / 6.0;
        } else {
            h = ((r - g) / d + 4.0) / 6.0;
        }
    }
    return QColor::fromHslF(static_cast<float>(h), static_cast<float>(s), static_cast<float>(l),
                            1.0f);
}

} // namespace

scheduler::views::month_view::MonthItem to_month_item(const views::MonthEntry& entry) {
    scheduler::views::month_view::MonthItem item;
    item.color = hsla_of(entry.color);
    item.id = entry.id;
    item.title = entry.title;
    item.start = date_to_widget(entry.start);
    item.end = date_to_widget(entry.end);
    item.emphasized = entry.emphasized;
    item.faded = entry.faded;
    return item;
}

std::array<std::string, 7> weekday_names(const WeekConfig& config) {
    std::array<std::string, 7> names;
    // Weekdays count from 1, the array from 0, so Monday lands at index 0 and Sunday at 6.
    for (int weekday = 1; weekday <= 7; ++weekday)
        names[static_cast<std::size_t>(weekday - 1)] = texts::weekday_name(weekday, config);
    return names;
}

} // namespace ostrel_calendar_ui::convert

namespace ostrel_calendar_ui::event_window {

bool same_attendees(const std::vector<ostrel_ui::recipient_field::Recipient>& a,
                    const std::vector<ostrel_ui::recipient_field::Recipient>& b) {
    // Given both ends, std::equal also answers false for lists of different lengths.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.name.value_or("") == y.name.value_or("") && x.address == y.address;
    });
}

} // namespace ostrel_calendar_ui::event_window
