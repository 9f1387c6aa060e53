// A round badge with a person's initials in the theme's neutral accent colours, for places where
// no key of the person is at hand to colour it by. A render-once value: the owner builds one per
// frame; its retained widget takes each new value with `apply`.
#pragma once

#include <QWidget>
#include <string>
#include <ui_kit/widgets/avatar.hpp>

namespace ostrel_ui::initials_avatar {

class InitialsAvatarWidget;

struct InitialsAvatar {
    // Shown as given (no trimming or upper-casing); empty shows the user icon.
    std::string initials;
    float size = 32; // diameter in px

    InitialsAvatar(std::string initials, float size) : initials(std::move(initials)), size(size) {}

    // A new widget showing this value, owned by `parent` (by the caller without one).
    InitialsAvatarWidget* render(QWidget* parent = nullptr) const;
    bool operator==(const InitialsAvatar&) const = default;
};

class InitialsAvatarWidget final : public ui_kit::widgets::Avatar {
    Q_OBJECT
public:
    explicit InitialsAvatarWidget(const InitialsAvatar& value, QWidget* parent = nullptr);
    void apply(const InitialsAvatar& value);
};

} // namespace ostrel_ui::initials_avatar
