#include "ostrel_ui/avatar/initials_avatar.hpp"

#include <ostrel_ui/icons/app_icon.hpp>

namespace ostrel_ui::initials_avatar {

InitialsAvatarWidget* InitialsAvatar::render(QWidget* parent) const {
    return new InitialsAvatarWidget(*this, parent);
}

InitialsAvatarWidget::InitialsAvatarWidget(const InitialsAvatar& value, QWidget* parent)
    : Avatar(parent) {
    set_icon_path(icons::path(icons::AppIcon::User));
    apply(value);
}

void InitialsAvatarWidget::apply(const InitialsAvatar& value) {
    set_initials(QString::fromStdString(value.initials));
    set_diameter(value.size);
}

} // namespace ostrel_ui::initials_avatar
