// A module's slot behind its data source: until the source is ready the source host's page stands
// in for the module's page and the Home tab has no commands; the shell's focus call goes to the
// page's list.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <ostrel/shell/module_views.hpp>
#include <ostrel/sources/host/source_host.hpp>
#include <ostrel/sources/host/state_view.hpp>
#include <ostrel_ui/ribbon/ribbon.hpp>
#include <string>
#include <type_traits>
#include <ui_kit/entity.hpp>
#include <utility>
#include <vector>

namespace ostrel::shell {

// `render(module, parent)` builds the module's page (a widget with `focus_list()`);
// `ribbon(module)` gives its Home tab groups.
template <class Module, class Render, class Ribbon>
void install_hosted_slot(ModuleViews& views, ModuleActionMap& actions, ModuleKind kind,
                         const ui_kit::Handle<Module>& module, std::string type_name,
                         const std::optional<ui_kit::Handle<sources::host::SourceHost>>& host,
                         Render render, Ribbon ribbon) {
    using Page = std::remove_pointer_t<
        std::invoke_result_t<Render&, const ui_kit::Handle<Module>&, QWidget*>>;
    // The page in the window, for the focus call.
    auto shown = std::make_shared<QPointer<Page>>();
    ModuleView view =
        module_view(module, std::move(type_name),
                    [host, shown, render = std::move(render)](const ui_kit::Handle<Module>& m,
                                                              QWidget* parent) -> QWidget* {
                        Page* page = render(m, host ? nullptr : parent);
                        *shown = page;
                        if (!host)
                            return page;
                        return new sources::host::SourceHostView(*host, page, parent);
                    });
    std::optional<ui_kit::Weak<sources::host::SourceHost>> weak_host;
    if (host)
        weak_host = host->downgrade();
    view.ribbon = [weak = module.downgrade(), weak_host,
                   ribbon = std::move(ribbon)](const WindowHandle&) {
        const auto m = weak.upgrade();
        if (!m)
            return std::vector<ostrel_ui::ribbon::RibbonGroup>{};
        // Nothing to act on while the source's page stands in for the module.
        if (weak_host) {
            const auto h = weak_host->upgrade();
            if (!h || h->read().state() != sources::host::SourceState::Ready)
                return std::vector<ostrel_ui::ribbon::RibbonGroup>{};
        }
        return ribbon(*m);
    };
    views.insert_or_assign(kind, std::move(view));

    ModuleActions slot;
    slot.place = [] { return std::optional<std::string>(); };
    slot.title_element = [] { return QPointer<QWidget>(); };
    slot.focus = [shown](const WindowHandle&) {
        if (*shown)
            (*shown)->focus_list();
    };
    actions.insert_or_assign(kind, std::move(slot));
}

} // namespace ostrel::shell
