// The definitions of the choice menus' templates; included by choice_menu.hpp.
#pragma once

#include <QObject>
#include <QString>
#include <algorithm>
#include <ostrel/shell/options/choice_menu.hpp>
#include <ui_kit/widgets/button.hpp>
#include <utility>

namespace ostrel::shell::options {

namespace choice_detail {

// The object whose connection opens a select button's menu; replaced with the choices.
inline constexpr const char* kLinkName = "choice-menu-link";

} // namespace choice_detail

template <class V>
ui_kit::widgets::MenuBuilder choice_menu(std::vector<Choice<V>> choices, V current,
                                         ChangeHandler<V> on_change) {
    return [choices = std::move(choices), current = std::move(current),
            on_change = std::move(on_change)](ui_kit::widgets::Menu& menu) {
        const ui_kit::widgets::WindowHandle window =
            ui_kit::widgets::WindowHandle::of(menu.window());
        for (const Choice<V>& choice : choices) {
            // The item keeps its own copy: the menu may outlive this render's choices.
            menu.item(
                ui_kit::widgets::MenuItem(choice.label, [on_change, value = choice.value, window] {
                    if (on_change && *on_change)
                        (*on_change)(value, window);
                }).with_checked(choice.value == current));
        }
    };
}

// Brings a select button made by `choice_button` to new choices and a new current value, so a
// view can keep the button (and its focus) from one render to the next.
template <class V>
void set_choices(ui_kit::widgets::Button* button, std::vector<Choice<V>> choices, V current,
                 ChangeHandler<V> on_change) {
    auto match = std::ranges::find_if(
        choices, [&](const Choice<V>& choice) { return choice.value == current; });
    button->set_label(match == choices.end() ? std::string() : match->label);
    button->set_caret(true);
    if (QObject* old = button->findChild<QObject*>(QString::fromLatin1(choice_detail::kLinkName),
                                                   Qt::FindDirectChildrenOnly)) {
        QObject::disconnect(button, nullptr, old, nullptr);
        old->setObjectName(QString());
        old->deleteLater();
    }
    auto* link = new QObject(button);
    link->setObjectName(QString::fromLatin1(choice_detail::kLinkName));
    QObject::connect(button, &QAbstractButton::clicked, link,
                     [button, build = choice_menu(std::move(choices), std::move(current),
                                                  std::move(on_change))] {
                         // The menu is never narrower than its button.
                         ui_kit::widgets::open_dropdown(button, build, button->width());
                     });
}

template <class V>
ui_kit::widgets::Button* choice_button(const ui_kit::ElementId& id, std::vector<Choice<V>> choices,
                                       V current, ChangeHandler<V> on_change, QWidget* parent) {
    auto* button = new ui_kit::widgets::Button(parent);
    button->setObjectName(QString::fromStdString(id.str()));
    button->set_variant(ui_kit::widgets::ButtonVariant::Ghost);
    set_choices(button, std::move(choices), std::move(current), std::move(on_change));
    return button;
}

} // namespace ostrel::shell::options
