#include "ostrel_ui/avatar/person_avatar.hpp"

#include <QColor>
#include <ostrel_core/text.hpp>
#include <ostrel_ui/icons/app_icon.hpp>
#include <ui_kit/app.hpp>

namespace ostrel_ui::person_avatar {
namespace {

ui_kit::Rgba hsl(int hue, double saturation, double lightness) {
    QColor c = QColor::fromHslF(float(hue / 360.0), float(saturation), float(lightness));
    return {std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()), 255};
}

} // namespace

std::uint32_t fnv1a(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char b : bytes) {
        hash ^= b;
        hash *= 16777619u;
    }
    return hash;
}

std::optional<int> hue_of(std::string_view seed) {
    std::string_view trimmed = ostrel_core::text::trim(seed);
    if (trimmed.empty())
        return std::nullopt;
    return kHues[fnv1a(ostrel_core::text::to_lower(trimmed)) % 10];
}

ui_kit::widgets::Avatar::Colors colors_of(std::string_view seed, const ui_kit::Theme& theme) {
    auto hue = hue_of(seed);
    if (!hue)
        return ui_kit::widgets::Avatar::neutral_colors(theme);
    if (theme.appearance() == ui_kit::Appearance::Dark)
        return {hsl(*hue, 0.35, 0.24), hsl(*hue, 0.75, 0.86)};
    return {hsl(*hue, 0.60, 0.91), hsl(*hue, 0.65, 0.27)};
}

PersonAvatar PersonAvatar::with_seed(std::string seed) const {
    PersonAvatar copy = *this;
    copy.seed = std::move(seed);
    return copy;
}

PersonAvatar PersonAvatar::with_size(float px) const {
    PersonAvatar copy = *this;
    copy.size = px;
    return copy;
}

PersonAvatarWidget* PersonAvatar::render(QWidget* parent) const {
    return new PersonAvatarWidget(*this, parent);
}

PersonAvatarWidget::PersonAvatarWidget(const PersonAvatar& value, QWidget* parent)
    : Avatar(parent) {
    set_icon_path(icons::path(icons::AppIcon::User));
    apply(value);
}

void PersonAvatarWidget::apply(const PersonAvatar& value) {
    set_initials(QString::fromStdString(value.initials));
    set_diameter(value.size);
    if (seed_ != value.seed) {
        seed_ = value.seed;
        update();
    }
}

ui_kit::widgets::Avatar::Colors PersonAvatarWidget::colors() const {
    return colors_of(seed_, ui_kit::App::current().theme());
}

} // namespace ostrel_ui::person_avatar
