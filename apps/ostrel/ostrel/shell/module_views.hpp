// What the shell knows of a module: its view (the entity behind it, the retained widget that
// shows it, the entity's type name), its ribbon groups for the Home tab, and the calls the shell
// makes into it (place text for the window title, title-bar element, focus). The shell keeps one
// entry per module kind and asks nothing else of the modules.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostrel/shell/module_kind.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <string>
#include <ui_kit/entity.hpp>
#include <ui_kit/widgets/window.hpp>
#include <vector>

namespace ostrel::shell {

using ui_kit::widgets::WindowHandle;

struct ModuleView {
    // Keeps the entity alive; the view and the callbacks reach it through their own handles.
    std::shared_ptr<const void> entity;
    // Makes the module's retained widget; called once per shell window, the widget is kept.
    std::function<QWidget*(QWidget* parent)> make_widget;
    std::string type_name;
    // The Home tab's groups; empty while the module cannot act (its source is not ready).
    std::function<std::vector<ostrel_ui::ribbon::RibbonGroup>(const WindowHandle&)> ribbon;
};

struct ModuleActions {
    // The place the window title names (for Mail, the selected folder); none: the module's name.
    std::function<std::optional<std::string>()> place;
    // The element for the middle of the title bar; the module keeps it, the shell only shows it.
    std::function<QPointer<QWidget>()> title_element;
    // Moves the keyboard focus into the module's main element.
    std::function<void(const WindowHandle&)> focus;
    // The module's key context and the installer of its key handlers on a widget: while the module
    // is shown its keys act in the title bar too (the search field, the launcher).
    std::string key_context;
    std::function<void(QWidget*)> take_keys;
};

using ModuleViews = std::map<ModuleKind, ModuleView>;
using ModuleActionMap = std::map<ModuleKind, ModuleActions>;

// A view over any entity whose retained widget `make(handle, parent)` builds.
template <class T, class Make>
ModuleView module_view(const ui_kit::Handle<T>& entity, std::string type_name, Make make) {
    auto keep = std::make_shared<ui_kit::Handle<T>>(entity);
    ModuleView view;
    view.entity = keep;
    view.make_widget = [keep, make = std::move(make)](QWidget* parent) -> QWidget* {
        return make(*keep, parent);
    };
    view.type_name = std::move(type_name);
    return view;
}

} // namespace ostrel::shell
