// A round badge with a person's initials, coloured from a key of the person (the seed) so that
// the same person always gets the same colours: the seed, trimmed of Unicode white space and
// lower-cased, is hashed with 32-bit FNV-1a over its UTF-8 bytes; the hash modulo 10 picks one of
// ten hues, drawn light (background HSL(h, .60, .91), text HSL(h, .65, .27)) or dark (HSL(h, .35,
// .24), HSL(h, .75, .86)) by the mode of the current theme. A blank seed gives the neutral
// colours of the initials avatar. A render-once value; its retained widget takes each new value
// with `apply`.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <ui_kit/theme.hpp>
#include <ui_kit/widgets/avatar.hpp>

namespace ostrel_ui::person_avatar {

class PersonAvatarWidget;

// Hues in degrees, by palette index.
inline constexpr int kHues[10] = {212, 262, 292, 330, 4, 26, 46, 150, 174, 194};

// 32-bit FNV-1a (offset basis 2166136261, prime 16777619).
std::uint32_t fnv1a(std::string_view bytes);
// The hue of a seed in degrees; nothing for a seed that is empty after trimming.
std::optional<int> hue_of(std::string_view seed);
ui_kit::widgets::Avatar::Colors colors_of(std::string_view seed, const ui_kit::Theme& theme);

struct PersonAvatar {
    std::string initials; // shown as given; empty shows the user icon
    std::string seed;
    float size = 32; // diameter in px

    explicit PersonAvatar(std::string initials) : initials(std::move(initials)) {}
    PersonAvatar with_seed(std::string seed) const;
    PersonAvatar with_size(float px) const;

    // A new widget showing this value, owned by `parent` (by the caller without one).
    PersonAvatarWidget* render(QWidget* parent = nullptr) const;
    bool operator==(const PersonAvatar&) const = default;
};

class PersonAvatarWidget final : public ui_kit::widgets::Avatar {
    Q_OBJECT
public:
    explicit PersonAvatarWidget(const PersonAvatar& value, QWidget* parent = nullptr);
    void apply(const PersonAvatar& value);
    Colors colors() const override;

private:
    std::string seed_;
};

} // namespace ostrel_ui::person_avatar
